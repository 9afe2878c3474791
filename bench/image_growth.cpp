// How large an image grows with years of use under the default retention,
// and what the kind filter of the log costs on a large log. A timed tool run
// that prints its figures.
//
//   image_growth [--calls N] [--events N] [--log-events N] [--runs R]
//
//   - N calls (default 1,000,000), each submitted, claimed and dialled
//     through the calls table's operations (SubmitCall, ClaimNextCall,
//     SetCallState, which logs call.submitted), 1,000 to a transaction; then
//     N events (default 2,000,000) through LogEvent, the event writer
//     pruning as it goes. Prints the time of each phase, the rows left, the
//     image's size at the end (device.db and device.db-wal) and the largest
//     write-ahead log seen (sampled every 5 ms and after every batch).
//   - an image of N events (--log-events, default 1,000,000; retention set
//     above that) of a mix of kinds, and the wall
//     time of `handset log --kind call --limit 10` as a process: the median
//     of R runs (default 11), with the fastest and the slowest, beside
//     `handset log --limit 10` without a filter. The call events are few and
//     none is among the newest half, the case a filter without the index
//     reads the whole log for.
// Exits 1 when an operation of the store failed.
//
// The images lie under $BENCH_TMPDIR, else $TMPDIR, else /tmp.

#include <fcntl.h>
#include <ftw.h>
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

#include "device/calls.h"
#include "device/eventlog.h"
#include "device/store.h"

extern char **environ;

namespace {

int RemoveEntry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long long FileSize(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : 0;
}

std::string NewImage(const char *tag)
{
    const char *base = getenv("BENCH_TMPDIR");
    if (!base || !*base)
        base = getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/image_growth_" + tag + "_XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data()))
        return std::string();
    std::string dir = buf.data();
    setenv("HANDSET_IMAGE", dir.c_str(), 1);
    return dir;
}

// The largest write-ahead log seen while it lives.
class WalWatch {
public:
    explicit WalWatch(const std::string &dir) : path_(dir + "/device.db-wal")
    {
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                Sample();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~WalWatch()
    {
        stop_.store(true);
        thread_.join();
    }
    // The largest so far, and a new start for the next phase.
    long long Take()
    {
        Sample();
        return max_.exchange(0);
    }
    void Sample()
    {
        long long n = FileSize(path_), seen = max_.load();
        while (n > seen && !max_.compare_exchange_weak(seen, n)) {
        }
    }

private:
    std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<long long> max_{0};
    std::thread thread_;
};

void PrintRows(device::Store *store)
{
    int64_t version;
    std::vector<device::Store::TableRows> tables;
    if (store->Tables(&version, &tables) != device::Status::Ok)
        return;
    printf("rows         ");
    for (const auto &t : tables)
        if (t.table == "events" || t.table == "calls" || t.table == "input")
            printf(" %s %lld", t.table.c_str(), (long long)t.rows);
    printf("\n");
}

bool Growth(long calls, long events)
{
    std::string dir = NewImage("growth");
    device::Store *store = device::Store::Get();
    if (dir.empty() || !store) {
        fprintf(stderr, "image_growth: cannot make an image\n");
        return false;
    }
    std::string db = dir + "/device.db";
    bool ok = true;
    {
        WalWatch wal(dir);
        double t0 = NowMs();
        const long kBatch = 1000;
        for (long done = 0; done < calls && ok; done += kBatch) {
            ok = store->WriteUncounted([&](device::Store &) {
                for (long i = 0; i < kBatch && done + i < calls; ++i) {
                    device::CallRow call, claimed;
                    call.has_dest = true;
                    call.dest = u"+49 30 1234567";
                    call.size = 28;
                    int64_t id;
                    if (device::SubmitCall(store, call, &id) != device::Status::Ok ||
                        device::ClaimNextCall(store, &claimed) != device::Status::Ok ||
                        device::SetCallState(store, claimed.id, device::CallState::Dialled) != device::Status::Ok)
                        return false;
                }
                return true;
            });
            // The calls' events are written between the batches, as a
            // device's would be between its calls (else the writer, kept
            // from the store, writes them in one huge transaction).
            device::FlushEvents();
            wal.Sample();
        }
        device::FlushEvents();
        double t1 = NowMs();
        long long wal_calls = wal.Take();
        const std::string details = "text=\"" + std::string(60, 'x') + "\"";
        for (long i = 0; i < events && ok; ++i) {
            device::LogEvent("debug.output", details);
            // Back-pressure: the queue is not allowed to hold millions.
            if (i % 20000 == 19999) {
                device::FlushEvents();
                wal.Sample();
            }
        }
        device::FlushEvents();
        double t2 = NowMs();
        long long wal_events = wal.Take();
        printf("calls        %ld submitted, claimed and dialled in %.1f s (%.1f us each)\n", calls, (t1 - t0) / 1000,
               calls ? (t1 - t0) * 1000 / calls : 0.0);
        printf("events       %ld logged in %.1f s (%.2f us each), besides the calls' own\n", events, (t2 - t1) / 1000,
               events ? (t2 - t1) * 1000 / events : 0.0);
        PrintRows(store);
        printf("image        device.db %lld bytes, device.db-wal %lld bytes, together %.1f MB\n", FileSize(db),
               FileSize(db + "-wal"), (FileSize(db) + FileSize(db + "-wal")) / 1e6);
        printf("wal          largest seen %lld bytes (calls), %lld bytes (events)\n", wal_calls, wal_events);
    }
    if (!ok)
        fprintf(stderr, "image_growth: a store operation failed\n");
    nftw(dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    return ok;
}

std::string Handset()
{
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "handset";
    self[n] = 0;
    std::string path = self;
    return path.substr(0, path.find_last_of('/') + 1) + "handset";
}

// The wall time of one run of the handset, its output to /dev/null; -1 when
// it did not exit with 0.
double TimeRun(const std::vector<std::string> &args)
{
    std::string exe = Handset();
    std::vector<char *> argv;
    argv.push_back((char *)exe.c_str());
    for (const auto &a : args)
        argv.push_back((char *)a.c_str());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    double t0 = NowMs();
    pid_t pid;
    int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    double t = NowMs() - t0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

bool TimeLog(const std::vector<std::string> &args, int runs)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        double t = TimeRun(args);
        if (t < 0) {
            fprintf(stderr, "image_growth: handset failed\n");
            return false;
        }
        ms.push_back(t);
    }
    std::sort(ms.begin(), ms.end());
    std::string line = "handset";
    for (const auto &a : args)
        line += " " + a;
    printf("%-38s median %.1f ms (fastest %.1f, slowest %.1f, %d runs)\n", line.c_str(), ms[ms.size() / 2],
           ms.front(), ms.back(), runs);
    return true;
}

bool KindFilter(long events, int runs)
{
    std::string dir = NewImage("log");
    device::Store *store = device::Store::Get();
    if (dir.empty() || !store || !store->SetSetting("retention.events", std::to_string(events * 2))) {
        fprintf(stderr, "image_growth: cannot make an image\n");
        return false;
    }
    // Calls are rare and the newest lie far back: one event in 50 is a
    // call's in the first half of the log, none in the second (a long run
    // of debug output since), which an unindexed filter reads through.
    static const char *const kCalls[] = {"call.submitted", "call.dialled", "call.taken"};
    static const char *const kOthers[] = {"debug.output", "reg.query", "module.load", "key.event", "thread.create",
                                          "worker.message"};
    double t0 = NowMs();
    long call_events = 0;
    for (long i = 0; i < events; ++i) {
        bool call = i < events / 2 && i % 50 == 0;
        call_events += call;
        device::LogEvent(call ? kCalls[(i / 50) % 3] : kOthers[i % 6],
                         "id=" + std::to_string(i) + " text=\"some details of the event\"");
        if (i % 20000 == 19999)
            device::FlushEvents();
    }
    device::FlushEvents();
    printf("log          %ld events, %ld of them call.*, none in the newest half, in %.1f s\n", events, call_events,
           (NowMs() - t0) / 1000);
    bool ok = TimeLog({"log", "--kind", "call", "--limit", "10"}, runs) && TimeLog({"log", "--limit", "10"}, runs) &&
              TimeLog({"log", "--kind", "call.dialled", "--limit", "10"}, runs);
    nftw(dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    long calls = 1000000, events = 2000000, log_events = 1000000;
    int runs = 11;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        long v = strtol(argv[i + 1], nullptr, 10);
        if (a == "--calls")
            calls = v;
        else if (a == "--events")
            events = v;
        else if (a == "--log-events")
            log_events = v;
        else if (a == "--runs")
            runs = (int)std::max(1L, v);
        else {
            fprintf(stderr, "usage: image_growth [--calls N] [--events N] [--log-events N] [--runs R]\n");
            return 2;
        }
    }
    device::SetProcessName("image_growth");
    bool ok = Growth(calls, events);
    ok = KindFilter(log_events, runs) && ok;
    return ok ? 0 : 1;
}
