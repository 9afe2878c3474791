#include "processinfo.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace device {

int64_t ProcessStart(int64_t pid)
{
    if (pid <= 0)
        return 0;
    char path[64];
    snprintf(path, sizeof path, "/proc/%lld/stat", (long long)pid);
    FILE *f = fopen(path, "r");
    if (!f)
        return 0;
    char buf[1024];
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    // The command name (field 2) is in parentheses and may hold spaces or
    // parentheses itself: the fields that follow start after the last ')'.
    const char *p = strrchr(buf, ')');
    if (!p)
        return 0;
    char state = 0;
    unsigned long long start = 0;
    // Field 3 is the state; 4 to 21 are skipped; 22 is the start time.
    if (sscanf(p + 1, " %c %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu", &state,
               &start) != 2)
        return 0;
    if (state == 'Z' || state == 'X')
        return 0;
    return (int64_t)start;
}

void SelfIdentity(int64_t *pid, int64_t *start)
{
    static pid_t cached_pid = 0;
    static int64_t cached_start = 0;
    pid_t now = getpid();
    if (now != cached_pid) {
        cached_start = ProcessStart(now);
        cached_pid = now;
    }
    *pid = now;
    *start = cached_start;
}

bool ProcessGone(int64_t pid, int64_t start)
{
    if (pid <= 0)
        return true;
    int64_t now = ProcessStart(pid);
    return now == 0 || now != start;
}

}  // namespace device
