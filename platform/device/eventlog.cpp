#include "eventlog.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>

#include "clock.h"
#include "sql.h"
#include "store.h"
#include "text.h"

namespace device {
namespace {

struct Pending {
    Store *store;
    Event event;
};

// The writer's state. It is never destroyed: the writer thread may still run
// while static destructors do at exit.
struct Writer {
    std::mutex mu;
    std::condition_variable wake, drained;
    std::deque<Pending> queue;
    uint64_t queued = 0, written = 0;
    bool idle = false;  // the writer waits for the first event of a batch
    int flushing = 0;   // callers of FlushEvents waiting: no gathering
    pid_t pid = 0;
    bool started = false;
};

// How long the writer gathers events after the first one of a batch.
constexpr auto kGatherTime = std::chrono::milliseconds(2);

Writer *g_writer = nullptr;
std::mutex g_writer_mu;
std::string *g_process_name = nullptr;

void WriteBatch(std::deque<Pending> &batch)
{
    while (!batch.empty()) {
        Store *store = batch.front().store;
        // Events are not registry data: writing them must not make every
        // process of the image drop its registry cache.
        store->WriteUncounted([&](Store &s) {
            while (!batch.empty() && batch.front().store == store) {
                const Event &e = batch.front().event;
                Stmt st = Prepare(s, "INSERT INTO events(time, pid, process, kind, details) VALUES(?,?,?,?,?)");
                st.Bind(1, e.time).Bind(2, e.pid).Bind(3, e.process).Bind(4, e.kind).Bind(5, e.details);
                // An event the store refuses is dropped: the log never
                // holds up the program that writes it.
                bool stored = st.Done();
                (void)stored;
                batch.pop_front();
            }
            return true;
        });
    }
}

void WriterLoop(Writer *w)
{
    std::unique_lock<std::mutex> lock(w->mu);
    for (;;) {
        w->idle = true;
        w->wake.wait(lock, [&] { return !w->queue.empty(); });
        w->idle = false;
        // Gather what follows for a moment: one transaction for many events
        // instead of one for each (and one wake-up of this thread for them).
        w->wake.wait_for(lock, kGatherTime, [&] { return w->flushing > 0; });
        std::deque<Pending> batch;
        batch.swap(w->queue);
        size_t n = batch.size();
        lock.unlock();
        WriteBatch(batch);
        lock.lock();
        w->written += n;
        w->drained.notify_all();
    }
}

Writer *TheWriter()
{
    std::lock_guard<std::mutex> lock(g_writer_mu);
    pid_t pid = getpid();
    if (!g_writer || g_writer->pid != pid) {
        // After a fork the parent's writer thread does not exist here.
        g_writer = new Writer();
        g_writer->pid = pid;
    }
    if (!g_writer->started) {
        g_writer->started = true;
        std::thread(WriterLoop, g_writer).detach();
        static bool registered = false;
        if (!registered) {
            registered = true;
            atexit(FlushEvents);
        }
    }
    return g_writer;
}

void AppendKey(std::string &details, const char *key)
{
    if (!details.empty())
        details += ' ';
    details += key;
    details += '=';
}

}  // namespace

std::string ProcessName()
{
    if (g_process_name)
        return *g_process_name;
    return program_invocation_short_name ? program_invocation_short_name : "?";
}

void SetProcessName(const std::string &name) { g_process_name = new std::string(name); }

std::string QuoteDetail(const std::string &s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buf[8];
                snprintf(buf, sizeof buf, "\\x%02x", c);
                out += buf;
            } else {
                out += (char)c;
            }
        }
    }
    out += '"';
    return out;
}

std::vector<std::pair<std::string, std::string>> ParseDetails(const std::string &s)
{
    std::vector<std::pair<std::string, std::string>> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ')
            ++i;
        size_t eq = s.find('=', i);
        if (eq == std::string::npos)
            break;
        std::string key = s.substr(i, eq - i);
        i = eq + 1;
        std::string value;
        if (i < s.size() && s[i] == '"') {
            for (++i; i < s.size() && s[i] != '"'; ++i) {
                if (s[i] != '\\' || i + 1 >= s.size()) {
                    value += s[i];
                    continue;
                }
                char c = s[++i];
                if (c == 'x' && i + 2 < s.size()) {
                    value += (char)strtol(s.substr(i + 1, 2).c_str(), nullptr, 16);
                    i += 2;
                } else {
                    value += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
                }
            }
            ++i;
        } else {
            size_t end = s.find(' ', i);
            if (end == std::string::npos)
                end = s.size();
            value = s.substr(i, end - i);
            i = end;
        }
        out.emplace_back(key, value);
    }
    return out;
}

EventBuilder::EventBuilder(const char *kind) : kind_(kind), time_(DeviceFileTimeNow()) {}

EventBuilder::~EventBuilder() { Emit(); }

EventBuilder &EventBuilder::Str(const char *key, const std::u16string &value)
{
    AppendKey(details_, key);
    details_ += QuoteDetail(ToUtf8(value));
    return *this;
}

EventBuilder &EventBuilder::Str(const char *key, const char16_t *value)
{
    if (!value) {
        AppendKey(details_, key);
        details_ += "null";
        return *this;
    }
    size_t n = 0;
    while (value[n])
        ++n;
    return Str(key, std::u16string(value, n));
}

EventBuilder &EventBuilder::Utf8(const char *key, const std::string &value)
{
    AppendKey(details_, key);
    details_ += QuoteDetail(value);
    return *this;
}

EventBuilder &EventBuilder::Num(const char *key, int64_t value)
{
    AppendKey(details_, key);
    details_ += std::to_string(value);
    return *this;
}

EventBuilder &EventBuilder::Hex(const char *key, uint32_t value)
{
    char buf[16];
    snprintf(buf, sizeof buf, "0x%x", value);
    AppendKey(details_, key);
    details_ += buf;
    return *this;
}

EventBuilder &EventBuilder::Raw(const char *key, const std::string &value)
{
    AppendKey(details_, key);
    details_ += value;
    return *this;
}

namespace {

void Queue(int64_t time, const std::string &kind, const std::string &details)
{
    Store *store = Store::Get();
    if (!store)
        return;
    Pending p{store, Event()};
    p.event.time = time;
    p.event.pid = getpid();
    p.event.process = ProcessName();
    p.event.kind = kind;
    p.event.details = details;
    Writer *w = TheWriter();
    std::lock_guard<std::mutex> lock(w->mu);
    w->queue.push_back(std::move(p));
    ++w->queued;
    if (w->idle) {
        w->idle = false;
        w->wake.notify_one();
    }
}

}  // namespace

void EventBuilder::Emit()
{
    if (emitted_)
        return;
    emitted_ = true;
    Queue(time_, kind_, details_);
}

void LogEvent(const std::string &kind, const std::string &details) { Queue(DeviceFileTimeNow(), kind, details); }

void FlushEvents()
{
    Writer *w;
    {
        std::lock_guard<std::mutex> lock(g_writer_mu);
        w = g_writer;
        if (!w || w->pid != getpid() || !w->started)
            return;
    }
    std::unique_lock<std::mutex> lock(w->mu);
    uint64_t target = w->queued;
    ++w->flushing;
    w->wake.notify_one();
    w->drained.wait_for(lock, std::chrono::seconds(30), [&] { return w->written >= target; });
    --w->flushing;
}

namespace {

// The events of one query whose parameters are (after_seq, the kind prefix
// four times, limit).
std::vector<Event> QueryEvents(Store *store, const char *sql, int64_t after_seq, const std::string &kind_prefix,
                               int64_t limit, bool *ok)
{
    FlushEvents();
    std::vector<Event> out;
    Step r = Step::Error;  // also without a store
    if (store) {
        store->Read([&](Store &s) {
            Stmt st = Prepare(s, sql);
            st.Bind(1, after_seq).Bind(2, kind_prefix).Bind(3, kind_prefix).Bind(4, kind_prefix);
            st.Bind(5, kind_prefix).Bind(6, limit);
            while ((r = st.Step()) == Step::Row) {
                Event e;
                e.seq = st.Int(0);
                e.time = st.Int(1);
                e.pid = st.Int(2);
                e.process = st.Text(3);
                e.kind = st.Text(4);
                e.details = st.Text(5);
                out.push_back(std::move(e));
            }
            return true;
        });
    }
    // Part of the log is not handed out as if it were all of it.
    if (r != Step::Done)
        out.clear();
    if (ok)
        *ok = r == Step::Done;
    return out;
}

#define EVENTS_WHERE                                                           \
    "SELECT seq, time, pid, process, kind, details FROM events WHERE seq>? AND " \
    "(?='' OR kind=? OR substr(kind,1,length(?)+1)=?||'.') "

}  // namespace

std::vector<Event> ReadEvents(Store *store, int64_t after_seq, const std::string &kind_prefix, int64_t limit,
                              bool *ok)
{
    return QueryEvents(store, EVENTS_WHERE "ORDER BY seq LIMIT ?", after_seq, kind_prefix, limit, ok);
}

std::vector<Event> ReadLastEvents(Store *store, int64_t after_seq, const std::string &kind_prefix, int64_t limit,
                                  bool *ok)
{
    std::vector<Event> out =
        QueryEvents(store, EVENTS_WHERE "ORDER BY seq DESC LIMIT ?", after_seq, kind_prefix, limit, ok);
    std::reverse(out.begin(), out.end());
    return out;
}

std::string FormatFileTime(int64_t ft)
{
    int64_t unix100 = ft - kUnixEpochAsFileTime;
    time_t secs = (time_t)(unix100 >= 0 ? unix100 / 10000000 : (unix100 - 9999999) / 10000000);
    int ms = (int)((unix100 - (int64_t)secs * 10000000) / 10000);
    struct tm tm;
    gmtime_r(&secs, &tm);
    char buf[64];
    snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
             tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    return buf;
}

std::string FormatEvent(const Event &e)
{
    std::string line = FormatFileTime(e.time);
    line += ' ';
    line += e.process;
    line += '[' + std::to_string(e.pid) + "] ";
    line += e.kind;
    if (!e.details.empty()) {
        line += ' ';
        line += e.details;
    }
    return line;
}

}  // namespace device
