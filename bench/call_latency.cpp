// How fast the phone service takes up a call placed in another process, and
// what it costs while it waits for one. Three processes on one fresh image:
// this one, a phone service (call_latency serve) and a program placing calls
// (call_latency submit), as camdial.exe places them.
//
//   call_latency [--calls N] [--gap-ms G] [--idle-seconds S]
//
// Prints
//   - the time from PhoneMakeCall in the placing process to the service's
//     call.dialled, over N calls (default 400) placed G ms apart (default 4,
//     so the service sleeps before each): median, 99th percentile, maximum;
//   - the service process's CPU time (utime + stime from /proc/PID/stat)
//     over S seconds (default 10) with no calls, as a share of one core;
//   - the time from asking the service to stop to its process's exit.
// Exits 1 when a call was not taken up or a process failed.
//
// The image lies under $BENCH_TMPDIR, else $TMPDIR, else /tmp.

#include <phone.h>

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device/clock.h"
#include "device/eventlog.h"
#include "device/store.h"
#include "phoneservice.h"

namespace {

int RemoveEntry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The service: starts, says "ready", and stops when its standard input ends.
int Serve()
{
    device::SetProcessName("call_latency.serve");
    phoneapp::PhoneService service;
    service.Start();
    printf("ready\n");
    fflush(stdout);
    char buf[64];
    while (read(0, buf, sizeof buf) > 0) {
    }
    service.Stop();
    device::FlushEvents();
    return 0;
}

// The placing process: each call's destination is the device time just
// before PhoneMakeCall, which the service's call.dialled repeats.
int Submit(int calls, int gap_ms)
{
    device::SetProcessName("call_latency.submit");
    for (int i = 0; i < calls; ++i) {
        std::string start = std::to_string(device::DeviceFileTimeNow());
        std::u16string dest(start.begin(), start.end());
        PHONEMAKECALLINFO call;
        memset(&call, 0, sizeof call);
        call.cbSize = 28;
        call.dwFlags = PMCF_DEFAULT;
        call.pszDestAddress = dest.c_str();
        if (PhoneMakeCall(&call) != ERROR_SUCCESS) {
            fprintf(stderr, "call_latency: PhoneMakeCall failed\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
    }
    device::FlushEvents();
    return 0;
}

// Starts this program with one more argument; *to_child (when given) is the
// child's standard input, *from_child its standard output.
pid_t Spawn(const std::vector<std::string> &args, int *to_child, int *from_child)
{
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if ((to_child && pipe(in) != 0) || (from_child && pipe(out) != 0))
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        if (to_child)
            dup2(in[0], 0);
        if (from_child)
            dup2(out[1], 1);
        for (int fd : {in[0], in[1], out[0], out[1]})
            if (fd >= 0)
                close(fd);
        std::vector<char *> argv;
        static char self[] = "/proc/self/exe";
        argv.push_back(self);
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(self, argv.data());
        _exit(127);
    }
    if (to_child) {
        close(in[0]);
        *to_child = in[1];
    }
    if (from_child) {
        close(out[1]);
        *from_child = out[0];
    }
    return pid;
}

// utime + stime of a process, in clock ticks; -1 when it cannot be read.
long long CpuTicks(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t paren = stat.rfind(')');
    if (paren == std::string::npos)
        return -1;
    // After the name: state (field 3) ... utime is field 14, stime 15.
    std::istringstream rest(stat.substr(paren + 2));
    std::string field;
    long long utime = -1, stime = -1;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = atoll(field.c_str());
        if (i == 15)
            stime = atoll(field.c_str());
    }
    return utime < 0 || stime < 0 ? -1 : utime + stime;
}

bool Exited0(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Percentile(const std::vector<double> &sorted, double p)
{
    size_t i = (size_t)(p * (double)(sorted.size() - 1) + 0.5);
    return sorted[std::min(i, sorted.size() - 1)];
}

int Run(int calls, int gap_ms, int idle_s)
{
    const char *base = getenv("BENCH_TMPDIR");
    if (!base || !*base)
        base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/call-latency-XXXXXX";
    if (!mkdtemp(&tmpl[0])) {
        fprintf(stderr, "call_latency: cannot make an image folder under %s\n", base ? base : "/tmp");
        return 1;
    }
    setenv("HANDSET_IMAGE", tmpl.c_str(), 1);
    device::Store *store = device::Store::Get();
    if (!store) {
        fprintf(stderr, "call_latency: cannot open the image: %s\n", device::Store::OpenError().c_str());
        return 1;
    }
    int status = 0;
    int to_service = -1, from_service = -1;
    pid_t service = Spawn({"serve"}, &to_service, &from_service);
    char ready[16] = {};
    if (service < 0 || read(from_service, ready, sizeof ready - 1) <= 0 || strncmp(ready, "ready", 5) != 0) {
        fprintf(stderr, "call_latency: the service did not start\n");
        return 1;
    }
    printf("call_latency: the phone service in process %d, calls from another process\n", (int)service);

    // Idle: nothing submitted, the service sleeps.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    long long before = CpuTicks(service);
    std::this_thread::sleep_for(std::chrono::seconds(idle_s));
    long long after = CpuTicks(service);
    double share = 100.0 * (double)(after - before) / (double)sysconf(_SC_CLK_TCK) / idle_s;
    printf("  idle service over %d s: %.2f%% of one core (%lld ticks of 1/%ld s; goal at most 1%%)\n", idle_s,
           share, after - before, sysconf(_SC_CLK_TCK));

    // Calls, one at a time, the service asleep before each.
    pid_t submitter = Spawn({"submit", std::to_string(calls), std::to_string(gap_ms)}, nullptr, nullptr);
    if (submitter < 0 || !Exited0(submitter)) {
        fprintf(stderr, "call_latency: the placing process failed\n");
        status = 1;
    }
    std::vector<device::Event> dialled;
    for (double until = NowMs() + 30000; NowMs() < until; std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
        dialled = device::ReadEvents(store, 0, "call.dialled");
        if ((int)dialled.size() >= calls)
            break;
    }
    std::vector<double> ms;
    for (const auto &e : dialled) {
        for (const auto &kv : device::ParseDetails(e.details))
            if (kv.first == "dest")
                ms.push_back((double)(e.time - atoll(kv.second.c_str())) / 10000.0);
    }
    if ((int)ms.size() != calls) {
        fprintf(stderr, "call_latency: %zu of %d calls were dialled\n", ms.size(), calls);
        status = 1;
    }
    if (!ms.empty()) {
        std::sort(ms.begin(), ms.end());
        printf("  PhoneMakeCall -> call.dialled over %zu calls %d ms apart: median %.3f ms, p99 %.3f ms, "
               "max %.3f ms (goal: median at most 2 ms)\n",
               ms.size(), gap_ms, Percentile(ms, 0.5), Percentile(ms, 0.99), ms.back());
    }

    double stop_start = NowMs();
    close(to_service);
    if (!Exited0(service)) {
        fprintf(stderr, "call_latency: the service did not end cleanly\n");
        status = 1;
    }
    printf("  stop: %.1f ms from the request to the service process's exit\n", NowMs() - stop_start);
    close(from_service);
    nftw(tmpl.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    return status;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && strcmp(argv[1], "serve") == 0)
        return Serve();
    if (argc == 4 && strcmp(argv[1], "submit") == 0)
        return Submit(atoi(argv[2]), atoi(argv[3]));
    int calls = 400, gap_ms = 4, idle_s = 10;
    for (int i = 1; i < argc; ++i) {
        int *target = !strcmp(argv[i], "--calls")          ? &calls
                      : !strcmp(argv[i], "--gap-ms")       ? &gap_ms
                      : !strcmp(argv[i], "--idle-seconds") ? &idle_s
                                                           : nullptr;
        if (!target || i + 1 >= argc || atoi(argv[i + 1]) <= 0) {
            fprintf(stderr, "usage: call_latency [--calls N] [--gap-ms G] [--idle-seconds S]\n");
            return 2;
        }
        *target = atoi(argv[++i]);
    }
    signal(SIGPIPE, SIG_IGN);
    return Run(calls, gap_ms, idle_s);
}
