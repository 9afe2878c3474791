// The store under two processes: one registers video-call requests in a loop,
// the other tests and consumes them, on one image; then the writer or the
// tester is killed with SIGKILL at random moments and the image is checked;
// then the writer is stopped (SIGSTOP) at random moments while this process
// reads and writes; last, a copy of the image gets a damaged page, which the
// integrity check and the reads must report.
//
//   store_stress run [--seconds S] [--kills K] [--stops N] [--image DIR]   the whole run
//   store_stress register|test --seconds S --log FILE --summary FILE
//   store_stress check --logs FILE,FILE,...
//
// Every write is logged (its value, when it started and when it was
// acknowledged) to a side file, so the check can tell whether the stored value
// is one the writes can have left: no acknowledged write may have started
// after the write whose value is stored had ended. Values carry a check byte
// over their sequence number and their field, so a corrupted or misplaced
// value is recognised when it is read.
//
// While the writer is stopped every probe (a read, a write) runs under a
// watchdog: one that does not answer within its bound gets the writer a
// SIGCONT and the run a FAIL line, so a stall is reported, never a hang.
//
// The figures are printed; the exit status is 0 when every call succeeded,
// every value read was one some write stored and every check passed.

#include <windows.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ftw.h>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "device/eventlog.h"
#include "benchfiles.h"
#include "device/store.h"

extern char **environ;

namespace {

// --- Values ----------------------------------------------------------------------

const LPCWSTR kFields[3] = {u"VTTimeStampH", u"VTTimeStampL", u"CallNow"};

uint8_t CheckByte(uint32_t seq, int field)
{
    uint32_t h = seq * 0x9E3779B1u ^ (uint32_t)(field + 1) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    return (uint8_t)(h | 1);  // never 0, so no tag is 0
}

uint32_t Tag(uint32_t seq, int field) { return (seq & 0xFFFFFF) | ((uint32_t)CheckByte(seq & 0xFFFFFF, field) << 24); }

// 0 (consumed) or a tag of this field.
bool ValidValue(uint32_t v, int field) { return v == 0 || (v >> 24) == CheckByte(v & 0xFFFFFF, field); }

int64_t NowNs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

// --- Write log ---------------------------------------------------------------------

struct LogRecord {
    uint8_t kind;  // 1: about to write, 2: the write returned
    uint8_t field;
    uint16_t unused;
    uint32_t value;
    int64_t time_ns;
    int32_t result;
    int32_t unused2;
};
static_assert(sizeof(LogRecord) == 24, "log record layout");

int g_log_fd = -1;

void LogWrite(uint8_t kind, int field, uint32_t value, int64_t t, LONG result)
{
    if (g_log_fd < 0)
        return;
    LogRecord r{kind, (uint8_t)field, 0, value, t, (int32_t)result, 0};
    // One small write() on an O_APPEND file: a SIGKILL never splits it.
    if (write(g_log_fd, &r, sizeof r) != (ssize_t)sizeof r)
        g_log_fd = -1;
}

// --- Counting calls ------------------------------------------------------------------

enum Op { kCreate, kOpen, kQuery, kSet, kClose, kOps };
const char *const kOpNames[kOps] = {"create", "open", "query", "set", "close"};

struct Counters {
    uint64_t calls[kOps] = {};
    std::map<std::pair<int, LONG>, uint64_t> failures;  // op, error -> count
    std::vector<uint32_t> latency_ns[kOps];
    uint64_t rounds = 0, reads = 0, corrupted = 0, wrong_type = 0, stale = 0, mixed = 0;
};

Counters g_c;

LONG Count(Op op, int64_t start, LONG r)
{
    int64_t d = NowNs() - start;
    ++g_c.calls[op];
    g_c.latency_ns[op].push_back((uint32_t)std::min<int64_t>(d, 0xFFFFFFFF));
    if (r != ERROR_SUCCESS)
        ++g_c.failures[{op, r}];
    return r;
}

LONG Create(HKEY root, LPCWSTR sub, HKEY *out)
{
    int64_t t = NowNs();
    return Count(kCreate, t, RegCreateKeyExW(root, sub, 0, (LPWSTR)u"", 0, 0, nullptr, out, nullptr));
}

LONG Open(HKEY root, LPCWSTR sub, HKEY *out)
{
    int64_t t = NowNs();
    return Count(kOpen, t, RegOpenKeyExW(root, sub, 0, 0, out));
}

LONG Close(HKEY k)
{
    int64_t t = NowNs();
    return Count(kClose, t, RegCloseKey(k));
}

LONG SetField(HKEY k, int field, DWORD v)
{
    int64_t t = NowNs();
    LogWrite(1, field, v, t, 0);
    LONG r = RegSetValueExW(k, kFields[field], 0, REG_DWORD, (const BYTE *)&v, 4);
    LogWrite(2, field, v, NowNs(), r);
    return Count(kSet, t, r);
}

LONG QueryField(HKEY k, int field, DWORD *v, DWORD *type, DWORD *size)
{
    int64_t t = NowNs();
    *size = 4;
    return Count(kQuery, t, RegQueryValueExW(k, kFields[field], nullptr, type, (BYTE *)v, size));
}

// The request writer's steps: maker key, then "Phone", create-access.
void WriteRequest(const DWORD values[3])
{
    HKEY maker, phone;
    if (Create(HKEY_LOCAL_MACHINE, u"Software\\Velmor", &maker) != ERROR_SUCCESS)
        return;
    if (Create(maker, u"Phone", &phone) == ERROR_SUCCESS) {
        for (int f = 0; f < 3; ++f)
            SetField(phone, f, values[f]);
        Close(phone);
    }
    Close(maker);
}

volatile sig_atomic_t g_stop = 0;
void OnTerm(int) { g_stop = 1; }

// --- Modes -----------------------------------------------------------------------------

struct Options {
    double seconds = 10;
    int kills = 20;
    int stops = 10;
    uint32_t first_seq = 1;
    std::string image, log, summary, logs;
};

void Register(const Options &o)
{
    int64_t end = NowNs() + (int64_t)(o.seconds * 1e9);
    for (uint32_t seq = o.first_seq; !g_stop && NowNs() < end; ++seq) {
        DWORD v[3] = {Tag(seq, 0), Tag(seq, 1), Tag(seq, 2)};
        WriteRequest(v);
        ++g_c.rounds;
    }
}

void Test(const Options &o)
{
    int64_t end = NowNs() + (int64_t)(o.seconds * 1e9);
    uint32_t last_seq[3] = {0, 0, 0};
    while (!g_stop && NowNs() < end) {
        // The request reader's steps: open-access, three queries.
        HKEY maker, phone;
        DWORD got[3] = {0, 0, 0};
        if (Open(HKEY_LOCAL_MACHINE, u"Software\\Velmor", &maker) == ERROR_SUCCESS) {
            if (Open(maker, u"Phone", &phone) == ERROR_SUCCESS) {
                for (int f = 0; f < 3; ++f) {
                    DWORD v = 0, type = 0, size = 0;
                    if (QueryField(phone, f, &v, &type, &size) != ERROR_SUCCESS)
                        continue;
                    ++g_c.reads;
                    if (type != REG_DWORD || size != 4) {
                        ++g_c.wrong_type;
                        continue;
                    }
                    if (!ValidValue(v, f)) {
                        ++g_c.corrupted;
                        fprintf(stderr, "test: %s read 0x%08x, which no write stored\n",
                                f == 0 ? "VTTimeStampH" : f == 1 ? "VTTimeStampL" : "CallNow", (unsigned)v);
                        continue;
                    }
                    got[f] = v;
                    // One writer counts up and only this process writes 0, so
                    // a request older than one already seen is a stale read.
                    uint32_t seq = v & 0xFFFFFF;
                    if (v && seq < last_seq[f])
                        ++g_c.stale;
                    if (v)
                        last_seq[f] = std::max(last_seq[f], seq);
                }
                Close(phone);
            }
            Close(maker);
        }
        uint32_t s0 = got[0] & 0xFFFFFF, s1 = got[1] & 0xFFFFFF, s2 = got[2] & 0xFFFFFF;
        if (s0 != s1 || s1 != s2)
            ++g_c.mixed;  // the test is not atomic over its three values
        DWORD zero[3] = {0, 0, 0};
        WriteRequest(zero);
        ++g_c.rounds;
    }
}

uint32_t Percentile(std::vector<uint32_t> &v, double p)
{
    if (v.empty())
        return 0;
    size_t i = std::min(v.size() - 1, (size_t)(p * (double)v.size()));
    std::nth_element(v.begin(), v.begin() + (long)i, v.end());
    return v[i];
}

void WriteSummary(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "w");
    if (!f)
        return;
    fprintf(f, "rounds %llu\nreads %llu\ncorrupted %llu\nwrong_type %llu\nstale %llu\nmixed %llu\n",
            (unsigned long long)g_c.rounds, (unsigned long long)g_c.reads, (unsigned long long)g_c.corrupted,
            (unsigned long long)g_c.wrong_type, (unsigned long long)g_c.stale, (unsigned long long)g_c.mixed);
    for (int op = 0; op < kOps; ++op) {
        auto &lat = g_c.latency_ns[op];
        uint32_t mx = lat.empty() ? 0 : *std::max_element(lat.begin(), lat.end());
        uint32_t p50 = Percentile(lat, 0.5), p99 = Percentile(lat, 0.99);
        fprintf(f, "calls %s %llu %u %u %u\n", kOpNames[op], (unsigned long long)g_c.calls[op], p50, p99, mx);
    }
    for (auto &kv : g_c.failures)
        fprintf(f, "failure %s %ld %llu\n", kOpNames[kv.first.first], (long)kv.first.second,
                (unsigned long long)kv.second);
    fclose(f);
}

// --- Check ---------------------------------------------------------------------------

struct Write {
    uint32_t value;
    int64_t start, end;  // end: INT64_MAX while it had not returned
    bool acked;
};

std::vector<Write> ReadLog(const std::string &path, int field, bool *failed_write)
{
    std::vector<Write> out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return out;
    LogRecord r;
    Write *open = nullptr;
    while (fread(&r, sizeof r, 1, f) == 1) {
        if (r.field != field)
            continue;
        if (r.kind == 1) {
            out.push_back(Write{r.value, r.time_ns, INT64_MAX, false});
            open = &out.back();
        } else if (r.kind == 2 && open && open->value == r.value) {
            if (r.result == ERROR_SUCCESS) {
                open->end = r.time_ns;
                open->acked = true;
            } else {
                *failed_write = true;
                out.pop_back();  // a failed write stored nothing
            }
            open = nullptr;
        }
    }
    fclose(f);
    return out;
}

// Opens the image afresh, checks the database and that every field holds a
// value the logged writes can have left, and that a write goes through.
int Check(const Options &o)
{
    std::vector<std::string> logs;
    for (size_t i = 0; i < o.logs.size();) {
        size_t j = o.logs.find(',', i);
        if (j == std::string::npos)
            j = o.logs.size();
        if (j > i)
            logs.push_back(o.logs.substr(i, j - i));
        i = j + 1;
    }
    int bad = 0;
    device::Store *store = device::Store::Get();
    if (!store) {
        printf("check: the image does not open\n");
        return 1;
    }
    std::string integrity;
    if (store->CheckIntegrity(&integrity) != device::Status::Ok)
        integrity = "cannot be run";
    if (integrity != "ok") {
        printf("check: integrity: %s\n", integrity.c_str());
        ++bad;
    }
    HKEY phone;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone", 0, 0, &phone) != ERROR_SUCCESS) {
        printf("check: the phone key does not open\n");
        return 1;
    }
    for (int f = 0; f < 3; ++f) {
        DWORD v = 0, type = 0, size = 4;
        LONG r = RegQueryValueExW(phone, kFields[f], nullptr, &type, (BYTE *)&v, &size);
        bool failed_write = false;
        std::vector<Write> writes;
        for (const auto &l : logs) {
            auto w = ReadLog(l, f, &failed_write);
            writes.insert(writes.end(), w.begin(), w.end());
        }
        int64_t last_acked_start = INT64_MIN;
        for (const auto &w : writes)
            if (w.acked)
                last_acked_start = std::max(last_acked_start, w.start);
        bool found = false;
        for (const auto &w : writes)
            if (w.value == v && w.end >= last_acked_start)
                found = true;
        if (r != ERROR_SUCCESS || type != REG_DWORD || size != 4 || !found) {
            printf("check: %s holds 0x%08x (result %ld), which the acknowledged writes cannot have left\n",
                   f == 0 ? "VTTimeStampH" : f == 1 ? "VTTimeStampL" : "CallNow", (unsigned)v, (long)r);
            ++bad;
        }
        if (failed_write) {
            printf("check: a logged write of field %d failed\n", f);
            ++bad;
        }
    }
    // No lock is left behind: a lock the dead process still held would make
    // this write wait out the store's busy timeout and fail. How long it took
    // is a figure for the report, not a pass mark.
    int64_t t = NowNs();
    DWORD one = 1;
    LONG w = RegSetValueExW(phone, u"StressCheck", 0, REG_DWORD, (const BYTE *)&one, 4);
    double ms = (double)(NowNs() - t) / 1e6;
    if (w != ERROR_SUCCESS) {
        printf("check: a write after the kill took %.1f ms (result %ld)\n", ms, (long)w);
        ++bad;
    }
    RegCloseKey(phone);
    printf("check-write-ms %.3f\n", ms);
    return bad ? 1 : 0;
}

// --- Driver --------------------------------------------------------------------------

std::string g_self;

pid_t Spawn(const std::vector<std::string> &args, const std::string &out_file)
{
    std::vector<std::string> all = {g_self};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &a : all)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (!out_file.empty())
        posix_spawn_file_actions_addopen(&fa, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, g_self.c_str(), &fa, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// Waits for a child; false when it had to be killed after the timeout.
bool WaitChild(pid_t pid, double timeout_s, int *status)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    for (;;) {
        pid_t r = waitpid(pid, status, WNOHANG);
        if (r == pid)
            return true;
        if (r < 0)
            return false;
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

struct Summary {
    bool present = false;
    std::map<std::string, uint64_t> n;
    std::map<std::string, std::vector<uint64_t>> calls;  // op -> count, p50, p99, max (ns)
    std::vector<std::string> failures;
};

Summary ReadSummary(const std::string &path)
{
    Summary s;
    FILE *f = fopen(path.c_str(), "r");
    if (!f)
        return s;
    s.present = true;
    char line[256];
    while (fgets(line, sizeof line, f)) {
        char a[64], b[64];
        unsigned long long x, y, z, w;
        if (sscanf(line, "calls %63s %llu %llu %llu %llu", a, &x, &y, &z, &w) == 5)
            s.calls[a] = {x, y, z, w};
        else if (sscanf(line, "failure %63s %63s %llu", a, b, &x) == 3)
            s.failures.push_back(std::string(a) + ": error " + b + " x" + std::to_string(x));
        else if (sscanf(line, "%63s %llu", a, &x) == 2)
            s.n[a] = x;
    }
    fclose(f);
    return s;
}

off_t FileSize(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// The highest sequence number a writer logged, so the next writer counts on
// from there and a tester never sees the requests go back.
uint32_t MaxLoggedSeq(const std::string &path)
{
    uint32_t mx = 0;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    LogRecord r;
    while (fread(&r, sizeof r, 1, f) == 1)
        if (r.kind == 1 && r.value)
            mx = std::max(mx, r.value & 0xFFFFFF);
    fclose(f);
    return mx;
}

int RemoveEntry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }


void PrintProcess(const char *name, const Summary &s)
{
    printf("  %s: %llu rounds;", name, (unsigned long long)(s.n.count("rounds") ? s.n.at("rounds") : 0));
    for (int op = 0; op < kOps; ++op) {
        auto it = s.calls.find(kOpNames[op]);
        if (it != s.calls.end() && it->second[0])
            printf(" %s %llu", kOpNames[op], (unsigned long long)it->second[0]);
    }
    printf("; failures: %s\n", s.failures.empty() ? "none" : "");
    for (const auto &f : s.failures)
        printf("    %s\n", f.c_str());
    for (int op = 0; op < kOps; ++op) {
        auto it = s.calls.find(kOpNames[op]);
        if (it != s.calls.end() && it->second[0])
            printf("    %-6s latency p50 %.1f us, p99 %.1f us, max %.1f us\n", kOpNames[op], it->second[1] / 1e3,
                   it->second[2] / 1e3, it->second[3] / 1e3);
    }
}

// --- A stopped writer ------------------------------------------------------------

// The busy timeout the run sets on its image: a write of this process waits
// this long for the stopped writer, so a stop lasts less.
const int kStressBusyTimeoutMs = 3000;

struct StopFigures {
    int rounds = 0, bad = 0;
    int waited = 0, busy = 0;  // writes that waited for the SIGCONT, writes that gave up
    uint64_t reads = 0;
    double worst_read_ms = 0, worst_write_ms = 0;
};

// One stop: the writer is stopped at a random moment of its loop; this
// process reads the request values for a while (a reader never waits for a
// writer, even one stopped inside its transaction), then writes a probe value
// from a second thread while the writer is still stopped, and lets the writer
// go on after stop_ms. The write must succeed (at once, or once the writer
// went on) or answer ERROR_BUSY within the busy timeout. *probe_acked is the
// probe value of the latest acknowledged write.
// A read while the writer is stopped answers within this bound, a write
// within the busy timeout and this bound; past it the watchdog lets the
// writer go on (SIGCONT), so the probe returns and the round fails.
const int kProbeBoundMs = 3000;
// A probe that has not returned this long after the watchdog let the writer
// go never will: the run fails at once rather than hang.
const int kStuckExitMs = 30000;

// Watches one stop's probes from its own thread. A probe marks its start
// (Begin) and its end (End); one that does not end within its bound gets the
// writer a SIGCONT, and a "probe stalled" line with the figure at the end.
class ProbeWatchdog {
public:
    ProbeWatchdog(pid_t writer) : writer_(writer), thread_([this] { Run(); }) {}
    ~ProbeWatchdog()
    {
        done_ = true;
        thread_.join();
    }
    void Begin(const char *what, int bound_ms)
    {
        what_ = what;
        bound_ms_ = bound_ms;
        started_ns_ = NowNs();
    }
    void End() { started_ns_ = 0; }
    // Whether it had to let the writer go, and the probe that made it.
    bool Fired() const { return fired_; }
    const char *FiredOn() const { return fired_on_.load(); }

private:
    void Run()
    {
        while (!done_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            int64_t t = started_ns_;
            if (!t)
                continue;
            int64_t waited_ms = (NowNs() - t) / 1000000;
            if (!fired_ && waited_ms > bound_ms_) {
                fired_on_ = what_.load();
                fired_ = true;
                kill(writer_, SIGCONT);
            } else if (fired_ && waited_ms > bound_ms_ + kStuckExitMs) {
                printf("  FAIL: a %s while the writer was stopped has not returned %lld ms after the writer went "
                       "on\nresult: FAIL\n",
                       fired_on_.load(), (long long)(waited_ms - bound_ms_));
                fflush(stdout);
                kill(writer_, SIGKILL);
                _exit(1);
            }
        }
    }

    pid_t writer_;
    std::atomic<bool> done_{false}, fired_{false};
    std::atomic<int64_t> started_ns_{0};
    std::atomic<int> bound_ms_{0};
    std::atomic<const char *> what_{""}, fired_on_{""};
    std::thread thread_;
};

void StopOnce(pid_t writer, int stop_ms, DWORD probe, DWORD *probe_acked, StopFigures *fig)
{
    ++fig->rounds;
    ProbeWatchdog watchdog(writer);
    auto t_stop = std::chrono::steady_clock::now();
    kill(writer, SIGSTOP);
    auto ms_since = [](std::chrono::steady_clock::time_point t) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
    };
    // Reads for a third of the stop.
    while (ms_since(t_stop) < stop_ms / 3.0) {
        auto t = std::chrono::steady_clock::now();
        watchdog.Begin("read", kProbeBoundMs);
        HKEY phone;
        LONG r = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone", 0, 0, &phone);
        bool opened = r == ERROR_SUCCESS;
        for (int f = 0; f < 3 && r == ERROR_SUCCESS; ++f) {
            DWORD v = 0, type = 0, size = 4;
            r = RegQueryValueExW(phone, kFields[f], nullptr, &type, (BYTE *)&v, &size);
            if (r == ERROR_SUCCESS && (type != REG_DWORD || size != 4 || !ValidValue(v, f)))
                r = ERROR_INVALID_DATA;
        }
        if (opened)
            RegCloseKey(phone);
        watchdog.End();
        fig->worst_read_ms = std::max(fig->worst_read_ms, ms_since(t));
        if (r != ERROR_SUCCESS) {
            printf("  stop %d: a read while the writer was stopped failed (result %ld)\n", fig->rounds, (long)r);
            ++fig->bad;
            break;
        }
        ++fig->reads;
    }
    LONG wr = ERROR_SUCCESS;
    double write_ms = 0;
    bool done_before_cont = false;
    std::atomic<bool> write_done{false};
    watchdog.Begin("write", kStressBusyTimeoutMs + kProbeBoundMs);
    std::thread writer_thread([&] {
        auto t = std::chrono::steady_clock::now();
        HKEY phone;
        wr = Create(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone", &phone);
        if (wr == ERROR_SUCCESS) {
            wr = RegSetValueExW(phone, u"StopProbe", 0, REG_DWORD, (const BYTE *)&probe, 4);
            RegCloseKey(phone);
        }
        write_ms = ms_since(t);
        write_done = true;
    });
    while (ms_since(t_stop) < stop_ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    done_before_cont = write_done;
    kill(writer, SIGCONT);
    writer_thread.join();
    watchdog.End();
    if (watchdog.Fired()) {
        printf("  stop %d: FAIL: a %s did not answer within its bound while the writer was stopped; the watchdog "
               "sent SIGCONT\n",
               fig->rounds, watchdog.FiredOn());
        ++fig->bad;
    }
    fig->worst_write_ms = std::max(fig->worst_write_ms, write_ms);
    if (!done_before_cont)
        ++fig->waited;
    if (wr == ERROR_SUCCESS) {
        *probe_acked = probe;
    } else if (wr == ERROR_BUSY) {
        ++fig->busy;
    } else {
        printf("  stop %d: a write while the writer was stopped failed (result %ld)\n", fig->rounds, (long)wr);
        ++fig->bad;
    }
    // Waiting past the busy timeout (with a second for a loaded machine) is
    // a write that does not give up.
    if (write_ms > kStressBusyTimeoutMs + 1000) {
        printf("  stop %d: a write waited %.0f ms, past the busy timeout\n", fig->rounds, write_ms);
        ++fig->bad;
    }
}

// --- A damaged page ----------------------------------------------------------------

const int kBulkValues = 400;

// V000 ... V399
std::u16string BulkName(int i)
{
    return u"V" + std::u16string(1, (char16_t)(u'0' + i / 100)) + (char16_t)(u'0' + i / 10 % 10) +
           (char16_t)(u'0' + i % 10);
}

std::string BulkData(int i)
{
    char head[32];
    snprintf(head, sizeof head, "BULK-MARKER-%04d:", i);
    std::string s = head;
    while (s.size() < 200)
        s += (char)('a' + (i + (int)s.size()) % 26);
    return s;
}


// Overwrites one leaf page holding the bulk values, the one nearest the
// middle of the file, with bytes no page has; its number, or 0.
uint32_t DamageMiddlePage(const std::string &db)
{
    FILE *f = fopen(db.c_str(), "r+b");
    if (!f)
        return 0;
    unsigned char hdr[100];
    uint32_t page_size = 0;
    if (fread(hdr, 1, sizeof hdr, f) == sizeof hdr)
        page_size = ((uint32_t)hdr[16] << 8 | hdr[17]) == 1 ? 65536 : ((uint32_t)hdr[16] << 8 | hdr[17]);
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    if (page_size < 512 || size < (long)page_size) {
        fclose(f);
        return 0;
    }
    uint32_t pages = (uint32_t)(size / page_size), best = 0;
    std::vector<char> page(page_size);
    for (uint32_t p = 2; p <= pages; ++p) {
        fseek(f, (long)(p - 1) * page_size, SEEK_SET);
        if (fread(page.data(), 1, page_size, f) != page_size)
            break;
        // A leaf page (type 10 of a table without rowids, 13 of one with)
        // with a bulk value in it.
        bool marked = (page[0] == 10 || page[0] == 13) && std::search(page.begin(), page.end(), "BULK-MARKER-", "BULK-MARKER-" + 12) !=
                                           page.end();
        auto dist = [pages](uint32_t x) { return x > pages / 2 ? x - pages / 2 : pages / 2 - x; };
        if (marked && (!best || dist(p) < dist(best)))
            best = p;
    }
    if (best) {
        std::fill(page.begin(), page.end(), (char)0xA5);
        fseek(f, (long)(best - 1) * page_size, SEEK_SET);
        if (fwrite(page.data(), 1, page_size, f) != page_size)
            best = 0;
    }
    if (fclose(f) != 0)
        best = 0;
    return best;
}

// Writes the bulk values, checkpoints, copies the database file, damages a
// page of the copy and opens it: the integrity check must find the damage,
// and every read of a bulk value must give the value as written or fail
// with a reason; at least one must fail (those on the damaged page). The
// original image is current again at the end.
int DamagedCopy(const std::string &image, const std::string &work)
{
    int bad = 0;
    device::Store *store = device::Store::Get();
    bool wrote = store && store->Write([](device::Store &) {
        HKEY bulk;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Bulk", 0, nullptr, 0, 0, nullptr, &bulk,
                            nullptr) != ERROR_SUCCESS)
            return false;
        bool good = true;
        for (int i = 0; i < kBulkValues && good; ++i) {
            std::string d = BulkData(i);
            std::u16string name = BulkName(i);
            good = RegSetValueExW(bulk, name.c_str(), 0, REG_BINARY, (const BYTE *)d.data(), (DWORD)d.size()) ==
                   ERROR_SUCCESS;
        }
        RegCloseKey(bulk);
        return good;
    });
    device::FlushEvents();
    std::string copy = work + "/damaged";
    if (!wrote || store->Flush() != device::Status::Ok || mkdir(copy.c_str(), 0755) != 0 ||
        !benchfiles::CopyFile(image + "/device.db", copy + "/device.db")) {
        printf("  damage: cannot write, checkpoint or copy the image: %s\n", device::Store::LastFailure().c_str());
        return 1;
    }
    uint32_t page = DamageMiddlePage(copy + "/device.db");
    if (!page) {
        printf("  damage: no page of the bulk values in the checkpointed database\n");
        return 1;
    }
    device::SwitchImage(copy);
    device::Store *damaged = device::Store::Get();
    std::string report;
    if (!damaged) {
        printf("  damage: the damaged copy does not open: %s\n", device::Store::OpenError().c_str());
        device::SwitchImage(image);
        return 1;
    }
    device::Status cs = damaged->CheckIntegrity(&report);
    bool reported = cs != device::Status::Ok || (report != "ok" && !report.empty());
    // The first finding, past SQLite's "*** in database main ***" heading.
    std::string first_line = "cannot be run: " + device::Store::LastFailure();
    for (size_t at = 0; cs == device::Status::Ok && at < report.size();) {
        size_t end = std::min(report.find('\n', at), report.size());
        first_line = report.substr(at, end - at);
        if (first_line.compare(0, 3, "***") != 0)
            break;
        at = end + 1;
    }
    if (!reported) {
        printf("  damage: the integrity check finds nothing wrong with page %u\n", (unsigned)page);
        ++bad;
    }
    int good_reads = 0, failed_reads = 0, wrong = 0;
    std::string reason;
    HKEY bulk;
    LONG r = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Bulk", 0, 0, &bulk);
    if (r != ERROR_SUCCESS) {
        ++failed_reads;  // the key's own row may sit on the damaged page
        reason = device::Store::LastFailure();
        if (reason.empty())
            ++wrong;
    }
    for (int i = 0; i < kBulkValues && r == ERROR_SUCCESS; ++i) {
        std::string want = BulkData(i), got(want.size() + 16, '\0');
        std::u16string name = BulkName(i);
        DWORD type = 0, size = (DWORD)got.size();
        LONG q = RegQueryValueExW(bulk, name.c_str(), nullptr, &type, (BYTE *)&got[0], &size);
        if (q == ERROR_SUCCESS) {
            if (type == REG_BINARY && got.substr(0, size) == want)
                ++good_reads;
            else
                ++wrong;  // data that is not what was written
        } else {
            ++failed_reads;
            std::string why = device::Store::LastFailure();
            if (why.empty())
                ++wrong;  // a failure that does not say why
            else if (reason.empty())
                reason = why;
        }
    }
    if (r == ERROR_SUCCESS)
        RegCloseKey(bulk);
    printf("damaged page: page %u of a checkpointed copy; integrity check: %s\n", (unsigned)page,
           reported ? first_line.c_str() : "ok (missed)");
    printf("  bulk values read intact %d, failed with a reason %d (\"%s\"), wrong or without a reason %d\n",
           good_reads, failed_reads, reason.c_str(), wrong);
    if (wrong || !failed_reads) {
        printf("  FAIL: reads of the damaged page %s\n", wrong ? "returned wrong data or no reason" : "all succeeded");
        ++bad;
    }
    device::SwitchImage(image);
    return bad;
}

int Run(const Options &o)
{
    bool own_image = o.image.empty();
    std::string image = own_image ? benchfiles::MakeTempDir("store-stress") : o.image;
    std::string work = benchfiles::MakeTempDir("store-stress-logs");
    if (image.empty() || work.empty()) {
        fprintf(stderr, "store_stress: cannot make a folder\n");
        return 1;
    }
    device::SwitchImage(image);
    int failures = 0;

    // The request values exist before the processes start; this write is
    // logged like theirs.
    std::vector<std::string> logs = {work + "/provision.log"};
    g_log_fd = open(logs[0].c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    DWORD zero[3] = {0, 0, 0};
    WriteRequest(zero);
    close(g_log_fd);
    g_log_fd = -1;
    if (!g_c.failures.empty()) {
        fprintf(stderr, "store_stress: cannot provision the image %s\n", image.c_str());
        return 1;
    }
    // A write of this run waits at most this long for the stopped writer.
    if (!device::Store::Get() ||
        !device::Store::Get()->SetSetting("store.busy_timeout_ms", std::to_string(kStressBusyTimeoutMs))) {
        fprintf(stderr, "store_stress: cannot set store.busy_timeout_ms on %s\n", image.c_str());
        return 1;
    }
    device::FlushEvents();

    auto join = [](const std::vector<std::string> &v) {
        std::string s;
        for (const auto &x : v)
            s += (s.empty() ? "" : ",") + x;
        return s;
    };
    auto check = [&](const std::string &tag, double *write_ms) {
        std::string out = work + "/check-" + tag + ".out";
        pid_t c = Spawn({"check", "--logs", join(logs)}, out);
        int status = 0;
        bool ok = c > 0 && WaitChild(c, 60, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        FILE *f = fopen(out.c_str(), "r");
        char line[512];
        while (f && fgets(line, sizeof line, f)) {
            double ms;
            if (sscanf(line, "check-write-ms %lf", &ms) == 1)
                *write_ms = ms;
            else
                printf("    %s", line);
        }
        if (f)
            fclose(f);
        return ok;
    };

    // 1. Both processes for the whole time.
    std::string secs = std::to_string(o.seconds);
    logs.push_back(work + "/register.log");
    logs.push_back(work + "/test.log");
    auto t0 = std::chrono::steady_clock::now();
    pid_t w = Spawn({"register", "--seconds", secs, "--log", logs[1], "--summary", work + "/register.sum"}, "");
    pid_t t = Spawn({"test", "--seconds", secs, "--log", logs[2], "--summary", work + "/test.sum"}, "");
    int sw = 0, st = 0;
    bool w_ok = w > 0 && WaitChild(w, o.seconds + 60, &sw) && WIFEXITED(sw) && WEXITSTATUS(sw) == 0;
    bool t_ok = t > 0 && WaitChild(t, o.seconds + 60, &st) && WIFEXITED(st) && WEXITSTATUS(st) == 0;
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    uint32_t next_seq = MaxLoggedSeq(logs[1]) + 1;
    Summary rs = ReadSummary(work + "/register.sum"), ts = ReadSummary(work + "/test.sum");
    printf("stress: %.1f s, a writer and a tester on one image (%s)\n", took, image.c_str());
    PrintProcess("register", rs);
    PrintProcess("test", ts);
    uint64_t reads = ts.n["reads"], corrupted = ts.n["corrupted"], wrong = ts.n["wrong_type"], stale = ts.n["stale"];
    printf("  values read %llu: corrupted %llu, wrong type or size %llu, stale %llu; requests seen half-written "
           "%llu (the test is not atomic over its three values)\n",
           (unsigned long long)reads, (unsigned long long)corrupted, (unsigned long long)wrong,
           (unsigned long long)stale, (unsigned long long)ts.n["mixed"]);
    if (!w_ok || !t_ok || !rs.present || !ts.present) {
        printf("  FAIL: a process did not finish normally\n");
        ++failures;
    }
    if (!rs.failures.empty() || !ts.failures.empty() || corrupted || wrong || stale || !reads) {
        printf("  FAIL: failed calls or bad values\n");
        ++failures;
    }
    double write_ms = 0;
    if (!check("stress", &write_ms)) {
        printf("  FAIL: the image after the run does not hold what was written\n");
        ++failures;
    } else {
        printf("  the image holds the acknowledged values\n");
    }

    // 2. Kills at random moments, alternately of the writer and the tester.
    std::mt19937 rng((unsigned)NowNs());
    int passed = 0, survivor_bad = 0;
    double worst_write_ms = 0, worst_stop_ms = 0;
    for (int k = 0; k < o.kills; ++k) {
        bool kill_writer = k % 2 == 0;
        std::string n = std::to_string(k);
        std::string wl = work + "/register" + n + ".log", tl = work + "/test" + n + ".log";
        logs.push_back(wl);
        logs.push_back(tl);
        pid_t kw = Spawn({"register", "--seconds", "60", "--log", wl, "--summary", work + "/register" + n + ".sum",
                          "--first-seq", std::to_string(next_seq)},
                         "");
        pid_t kt = Spawn({"test", "--seconds", "60", "--log", tl, "--summary", work + "/test" + n + ".sum"}, "");
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 250000)(rng)));
        pid_t victim = kill_writer ? kw : kt, survivor = kill_writer ? kt : kw;
        kill(victim, SIGKILL);
        int vs = 0, ss = 0;
        WaitChild(victim, 10, &vs);
        (void)vs;
        // The survivor must get on with its work after the kill (a lock left
        // by the victim would hold it up): wait for a write it acknowledges,
        // then let it finish its round and stop.
        auto s0 = std::chrono::steady_clock::now();
        const std::string &sl = kill_writer ? tl : wl;
        off_t at_kill = FileSize(sl);
        bool progressed = false;
        while (!progressed && std::chrono::steady_clock::now() - s0 < std::chrono::seconds(30) &&
               waitpid(survivor, &ss, WNOHANG) == 0) {
            progressed = FileSize(sl) >= at_kill + 2 * (off_t)sizeof(LogRecord);
            if (!progressed)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!progressed)
            printf("  kill %d: the survivor made no progress after the kill\n", k);
        kill(survivor, SIGTERM);
        bool s_ok = progressed && WaitChild(survivor, 60, &ss) && WIFEXITED(ss) && WEXITSTATUS(ss) == 0;
        double stop_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s0).count();
        worst_stop_ms = std::max(worst_stop_ms, stop_ms);
        next_seq = std::max(next_seq, MaxLoggedSeq(wl) + 1);
        Summary sv = ReadSummary(work + (kill_writer ? "/test" : "/register") + n + ".sum");
        if (!s_ok || !sv.present || !sv.failures.empty() || sv.n["corrupted"] || sv.n["wrong_type"] ||
            sv.n["stale"]) {
            ++survivor_bad;
            printf("  kill %d (%s): the survivor failed\n", k, kill_writer ? "writer" : "tester");
            if (sv.present)
                PrintProcess(kill_writer ? "test" : "register", sv);
        }
        double ms = 0;
        if (check(n, &ms))
            ++passed;
        else
            printf("  kill %d (%s): the image does not hold what was written\n", k,
                   kill_writer ? "writer" : "tester");
        worst_write_ms = std::max(worst_write_ms, ms);
    }
    if (o.kills > 0) {
        printf("kills: %d (writer and tester in turn, at random moments in the first 250 ms)\n", o.kills);
        printf("  image opened, passed the integrity check and held every acknowledged value: %d of %d\n", passed,
               o.kills);
        printf("  survivors that went on writing, without failed calls or bad values: %d of %d; slowest to go on "
               "and stop %.1f ms; "
               "slowest write after a kill %.1f ms\n",
               o.kills - survivor_bad, o.kills, worst_stop_ms, worst_write_ms);
        if (passed != o.kills || survivor_bad)
            ++failures;
    }

    // 3. The writer stopped at random moments while this process reads and
    // writes.
    if (o.stops > 0) {
        std::string wl = work + "/register-stops.log";
        logs.push_back(wl);
        pid_t sw = Spawn({"register", "--seconds", "300", "--log", wl, "--summary", work + "/register-stops.sum",
                          "--first-seq", std::to_string(next_seq)},
                         "");
        auto s0 = std::chrono::steady_clock::now();
        while (sw > 0 && FileSize(wl) < 2 * (off_t)sizeof(LogRecord) &&
               std::chrono::steady_clock::now() - s0 < std::chrono::seconds(30))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        StopFigures fig;
        DWORD acked = 0;
        for (int i = 0; i < o.stops && sw > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 50000)(rng)));
            StopOnce(sw, std::uniform_int_distribution<int>(200, kStressBusyTimeoutMs / 2)(rng), (DWORD)i + 1, &acked,
                     &fig);
        }
        if (sw > 0)
            kill(sw, SIGTERM);
        int ss = 0;
        bool w_done = sw > 0 && WaitChild(sw, 60, &ss) && WIFEXITED(ss) && WEXITSTATUS(ss) == 0;
        Summary sv = ReadSummary(work + "/register-stops.sum");
        if (!w_done || !sv.present || !sv.failures.empty()) {
            printf("  stops: the stopped writer failed\n");
            if (sv.present)
                PrintProcess("register", sv);
            ++fig.bad;
        }
        // This process is the only writer of the probe: the stored probe is
        // the latest acknowledged one.
        HKEY phone;
        DWORD v = 0, type = 0, size = 4;
        LONG r = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone", 0, 0, &phone);
        if (r == ERROR_SUCCESS) {
            r = RegQueryValueExW(phone, u"StopProbe", nullptr, &type, (BYTE *)&v, &size);
            RegCloseKey(phone);
        }
        if (acked && (r != ERROR_SUCCESS || v != acked)) {
            printf("  stops: the probe holds %u (result %ld), the latest acknowledged write was %u\n", (unsigned)v,
                   (long)r, (unsigned)acked);
            ++fig.bad;
        }
        double ms = 0;
        if (!check("stops", &ms)) {
            printf("  stops: the image does not hold what was written\n");
            ++fig.bad;
        }
        printf("stops: %d of the writer (SIGSTOP for 200 to %d ms, store.busy_timeout_ms %d)\n", fig.rounds,
               kStressBusyTimeoutMs / 2, kStressBusyTimeoutMs);
        printf("  reads meanwhile %llu, slowest %.1f ms; writes meanwhile %d: waited for the SIGCONT %d, "
               "answered ERROR_BUSY %d, slowest %.1f ms; failures %d\n",
               (unsigned long long)fig.reads, fig.worst_read_ms, fig.rounds, fig.waited, fig.busy,
               fig.worst_write_ms, fig.bad);
        if (fig.bad)
            ++failures;
    }

    // 4. A damaged page in a copy of the image.
    if (DamagedCopy(image, work))
        ++failures;

    printf("result: %s\n", failures ? "FAIL" : "PASS");
    if (!failures) {
        nftw(work.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
        if (own_image)
            nftw(image.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    } else {
        printf("kept for inspection: %s, %s\n", image.c_str(), work.c_str());
    }
    return failures ? 1 : 0;
}

bool ParseOptions(int argc, char **argv, Options *o)
{
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        bool has = i + 1 < argc;
        if (a == "--seconds" && has)
            o->seconds = atof(argv[++i]);
        else if (a == "--kills" && has)
            o->kills = atoi(argv[++i]);
        else if (a == "--stops" && has)
            o->stops = atoi(argv[++i]);
        else if (a == "--image" && has)
            o->image = argv[++i];
        else if (a == "--log" && has)
            o->log = argv[++i];
        else if (a == "--summary" && has)
            o->summary = argv[++i];
        else if (a == "--logs" && has)
            o->logs = argv[++i];
        else if (a == "--first-seq" && has)
            o->first_seq = (uint32_t)strtoul(argv[++i], nullptr, 10);
        else
            return false;
    }
    return o->seconds > 0 && o->kills >= 0 && o->stops >= 0;
}

}  // namespace

int main(int argc, char **argv)
{
    Options o;
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode.empty() || !ParseOptions(argc, argv, &o)) {
        fprintf(stderr,
                "usage: store_stress run [--seconds S] [--kills K] [--stops N] [--image DIR]\n"
                "       store_stress register|test --seconds S --log FILE --summary FILE\n"
                "       store_stress check --logs FILE,...\n");
        return 2;
    }
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    g_self = n > 0 ? std::string(self, (size_t)n) : std::string(argv[0]);
    if (mode == "run")
        return Run(o);
    if (mode == "check")
        return Check(o);
    if (mode != "register" && mode != "test") {
        fprintf(stderr, "store_stress: unknown mode %s\n", mode.c_str());
        return 2;
    }
    signal(SIGTERM, OnTerm);
    if (!o.log.empty())
        g_log_fd = open(o.log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    for (auto &v : g_c.latency_ns)
        v.reserve(1 << 16);
    if (mode == "register")
        Register(o);
    else
        Test(o);
    if (!o.summary.empty())
        WriteSummary(o.summary);
    return 0;
}
