// Start-up of short processes on an image with a long history, beside a
// freshly provisioned one (a timed tool run that prints its figures):
//
//   camdial.exe +4930123, handset reg set, handset reg query
//
// on a freshly provisioned image and on one that has imported 100,000
// contacts and logged 1,000,000 events (through the store's operations and
// the event log, in a process that then leaves the image). Prints the
// medians side by side with their ratio (goal: history at most 1.2 x fresh),
// the bytes and calls each start read and wrote (/proc/PID/io of the ended
// process), and the write-ahead log's size at the end and the largest seen
// while everything ran (goal: at most 4 MB).
//
//   startup_history [--runs N] [--contacts N] [--events N] [--bin DIR]
//
// The images lie under $BENCH_TMPDIR, else $TMPDIR, else /tmp, and are
// removed at the end.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "device/eventlog.h"
#include "device/store.h"
#include "pimstore/contacts.h"

extern char **environ;

namespace {

struct Io {
    long long rchar = 0, wchar = 0, syscr = 0, syscw = 0;
};

// The counters of an ended process that has not been reaped yet.
Io ReadIo(pid_t pid)
{
    Io io;
    std::string path = "/proc/" + std::to_string(pid) + "/io";
    FILE *f = fopen(path.c_str(), "r");
    if (!f)
        return io;
    char name[64];
    long long v;
    while (fscanf(f, "%63[^:]: %lld\n", name, &v) == 2) {
        if (!strcmp(name, "rchar"))
            io.rchar = v;
        else if (!strcmp(name, "wchar"))
            io.wchar = v;
        else if (!strcmp(name, "syscr"))
            io.syscr = v;
        else if (!strcmp(name, "syscw"))
            io.syscw = v;
    }
    fclose(f);
    return io;
}

// Runs a program with HANDSET_IMAGE=image, output to /dev/null; the wall time
// in ms (negative when it failed) and its I/O counters.
double RunOnce(const std::vector<std::string> &argv, const std::string &image, Io *io)
{
    std::vector<std::string> env_text = {"HANDSET_IMAGE=" + image};
    for (char **e = environ; *e; ++e)
        if (strncmp(*e, "HANDSET_IMAGE=", 14) != 0)
            env_text.push_back(*e);
    std::vector<char *> args, env;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string &e : env_text)
        env.push_back(const_cast<char *>(e.c_str()));
    env.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid;
    int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return -1;
    siginfo_t info;
    memset(&info, 0, sizeof info);
    waitid(P_PID, (id_t)pid, &info, WEXITED | WNOWAIT);
    auto t1 = std::chrono::steady_clock::now();
    *io = ReadIo(pid);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

long long FileSize(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : 0;
}

// Watches the size of the images' logs while the run goes on.
struct LogWatch {
    std::vector<std::string> paths;
    std::vector<std::atomic<long long>> max;
    std::atomic<bool> stop{false};
    std::thread thread;
    explicit LogWatch(const std::vector<std::string> &p) : paths(p), max(p.size())
    {
        thread = std::thread([this] {
            while (!stop) {
                for (size_t i = 0; i < paths.size(); ++i) {
                    long long s = FileSize(paths[i]);
                    if (s > max[i])
                        max[i] = s;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~LogWatch()
    {
        stop = true;
        thread.join();
    }
};

// Imports the contacts and logs the events into the image, in this process
// (a child of the tool's, which then exits and leaves the image). Batches
// keep each transaction small, as a device importing a book or logging for
// years writes in many transactions.
int FillHistory(const std::string &image, int contacts, int events)
{
    setenv("HANDSET_IMAGE", image.c_str(), 1);
    if (!device::Store::Get()) {
        fprintf(stderr, "startup_history: cannot open %s: %s\n", image.c_str(), device::Store::OpenError().c_str());
        return 1;
    }
    const int kContactBatch = 1000;
    for (int done = 0; done < contacts;) {
        int n = std::min(kContactBatch, contacts - done);
        std::vector<pim::Contact> book(n);
        for (int i = 0; i < n; ++i) {
            int k = done + i;
            std::string name = "Contact " + std::to_string(k);
            book[i].name = std::u16string(name.begin(), name.end());
            std::string num = "+49 30 " + std::to_string(1000000 + k);
            book[i].numbers.push_back({"mobile", std::u16string(num.begin(), num.end())});
        }
        if (pim::AddContacts(book).size() != (size_t)n) {
            fprintf(stderr, "startup_history: the contacts import failed at %d\n", done);
            return 1;
        }
        done += n;
    }
    const int kEventBatch = 5000;
    for (int i = 0; i < events; ++i) {
        device::LogEvent("call.submitted", "dest=\"+4930" + std::to_string(i) + "\" line=1 seq=" + std::to_string(i));
        if ((i + 1) % kEventBatch == 0)
            device::FlushEvents();
    }
    device::FlushEvents();
    return 0;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long long MedianOf(std::vector<long long> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv)
{
    int runs = 30, contacts = 100000, events = 1000000;
    std::string bin;
    {
        char self[4096];
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n > 0) {
            self[n] = 0;
            bin = self;
            bin = bin.substr(0, bin.rfind('/'));
        }
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--runs")
            runs = atoi(argv[i + 1]);
        else if (a == "--contacts")
            contacts = atoi(argv[i + 1]);
        else if (a == "--events")
            events = atoi(argv[i + 1]);
        else if (a == "--bin")
            bin = argv[i + 1];
        else {
            fprintf(stderr, "usage: startup_history [--runs N] [--contacts N] [--events N] [--bin DIR]\n");
            return 2;
        }
    }
    if (runs < 1)
        runs = 1;
    const char *base = getenv("BENCH_TMPDIR");
    if (!base || !*base)
        base = getenv("TMPDIR");
    std::string root = std::string(base && *base ? base : "/tmp") + "/startup-history-XXXXXX";
    if (!mkdtemp(&root[0])) {
        fprintf(stderr, "startup_history: cannot make a folder under %s\n", base ? base : "/tmp");
        return 1;
    }
    const std::string images[2] = {root + "/fresh", root + "/history"};
    std::string handset = bin + "/handset", camdial = bin + "/camdial.exe";
    int status = 0;
    Io io;
    for (const std::string &image : images) {
        if (RunOnce({handset, "--image", image, "image", "init"}, image, &io) < 0) {
            fprintf(stderr, "startup_history: handset image init failed for %s\n", image.c_str());
            return 1;
        }
    }
    LogWatch watch({images[0] + "/device.db-wal", images[1] + "/device.db-wal"});
    auto fill_start = std::chrono::steady_clock::now();
    pid_t filler = fork();
    if (filler == 0)
        exit(FillHistory(images[1], contacts, events));
    int fill_status = 0;
    waitpid(filler, &fill_status, 0);
    if (!WIFEXITED(fill_status) || WEXITSTATUS(fill_status) != 0) {
        fprintf(stderr, "startup_history: filling the history failed\n");
        return 1;
    }
    double fill_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - fill_start).count();
    long long wal_after_fill = FileSize(images[1] + "/device.db-wal");

    struct Command {
        const char *name;
        std::vector<std::string> argv;
        std::vector<double> ms[2];
        std::vector<long long> rchar[2], wchar[2], syscr[2], syscw[2];
    };
    std::vector<Command> cmds = {
        {"camdial.exe +4930123", {camdial, "+4930123"}, {}, {}, {}, {}, {}},
        {"handset reg set", {handset, "reg", "set", "HKLM\\Software\\Velmor\\Bench", "Counter", "REG_DWORD", "1"}, {},
         {}, {}, {}, {}},
        {"handset reg query", {handset, "reg", "query", "HKLM\\Software\\Velmor\\Bench", "Counter"}, {}, {}, {}, {},
         {}},
    };
    // One warm-up of each, then the runs, the images in turn so that a
    // change of the machine's load falls on both alike. Each reg set writes
    // a new number (an unchanged value is not written at all).
    for (Command &c : cmds)
        for (const std::string &image : images)
            RunOnce(c.argv, image, &io);
    for (int r = 0; r < runs; ++r) {
        cmds[1].argv.back() = std::to_string(r + 2);
        for (Command &c : cmds) {
            for (int i = 0; i < 2; ++i) {
                double ms = RunOnce(c.argv, images[i], &io);
                if (ms < 0) {
                    fprintf(stderr, "startup_history: %s failed on the %s image\n", c.name, i ? "history" : "fresh");
                    status = 1;
                    continue;
                }
                c.ms[i].push_back(ms);
                c.rchar[i].push_back(io.rchar);
                c.wchar[i].push_back(io.wchar);
                c.syscr[i].push_back(io.syscr);
                c.syscw[i].push_back(io.syscw);
            }
        }
    }

    printf("start-up on a fresh image and on one with %d contacts and %d events (filled in %.1f s), "
           "median of %d runs each\n", contacts, events, fill_s, runs);
    printf("  %-22s %10s %10s %7s   %-36s %s\n", "", "fresh ms", "history ms", "ratio",
           "fresh read/written (calls)", "history read/written (calls)");
    bool met = true;
    for (Command &c : cmds) {
        double f = Median(c.ms[0]), h = Median(c.ms[1]);
        double ratio = f > 0 ? h / f : 0;
        met = met && ratio <= 1.2;
        char fio[64], hio[64];
        snprintf(fio, sizeof fio, "%lld/%lld B (%lld/%lld)", MedianOf(c.rchar[0]), MedianOf(c.wchar[0]),
                 MedianOf(c.syscr[0]), MedianOf(c.syscw[0]));
        snprintf(hio, sizeof hio, "%lld/%lld B (%lld/%lld)", MedianOf(c.rchar[1]), MedianOf(c.wchar[1]),
                 MedianOf(c.syscr[1]), MedianOf(c.syscw[1]));
        printf("  %-22s %10.2f %10.2f %6.2fx   %-36s %s\n", c.name, f, h, ratio, fio, hio);
    }
    printf("  goal: history at most 1.2 x fresh: %s\n", met ? "met" : "NOT MET");
    long long wal_end = FileSize(images[1] + "/device.db-wal");
    long long wal_max = std::max(watch.max[0].load(), watch.max[1].load());
    printf("  write-ahead log of the history image: %lld B after the fill, %lld B at the end; "
           "largest seen %lld B (goal at most 4194304 B): %s\n", wal_after_fill, wal_end, wal_max,
           wal_max <= 4194304 ? "met" : "NOT MET");
    std::string rm = "rm -rf '" + root + "'";
    if (system(rm.c_str()) != 0)
        fprintf(stderr, "startup_history: could not remove %s\n", root.c_str());
    return status;
}
