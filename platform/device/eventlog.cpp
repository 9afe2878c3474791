#include "eventlog.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

#include "clock.h"
#include "retention.h"
#include "sql.h"
#include "store.h"
#include "text.h"

namespace device {
namespace {

struct Pending {
    Store *store;
    Event event;
};

// A batch of events: the first `used` slots hold events, the others are
// slots kept from earlier batches. The writer and the callers pass two
// batches back and forth, so a caller's event is copied into a slot's
// strings where earlier events were (no allocation once they are large
// enough), and the writer never frees what callers allocated: a free from
// another thread takes the allocator's lock of the arena the callers
// allocate from, which the writer's bulk frees would make them wait for.
struct Batch {
    std::vector<Pending> slots;
    size_t used = 0;
};

// The writer's state. It is never destroyed: the writer thread may still run
// while static destructors do at exit.
struct Writer {
    std::mutex mu;
    std::condition_variable wake, drained;
    Batch queue;  // being filled by the callers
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

void WriteBatch(const Batch &batch)
{
    size_t i = 0;
    while (i < batch.used) {
        Store *store = batch.slots[i].store;
        // Events are not registry data: writing them must not make every
        // process of the image drop its registry cache.
        store->WriteUncounted([&](Store &s) {
            for (; i < batch.used && batch.slots[i].store == store; ++i) {
                const Event &e = batch.slots[i].event;
                Stmt st = Prepare(s, "INSERT INTO events(time, pid, process, kind, details) VALUES(?,?,?,?,?)");
                st.Bind(1, e.time).Bind(2, e.pid).Bind(3, e.process).Bind(4, e.kind).Bind(5, e.details);
                // An event the store refuses is dropped: the log never
                // holds up the program that writes it.
                bool stored = st.Done();
                (void)stored;
            }
            return true;
        });
        // Bounded by its settings; FlushEvents returns after this too, so
        // whoever flushed finds the bounds kept.
        ApplyRetention(store);
    }
}

void WriterLoop(Writer *w)
{
    Batch batch;  // the one being written; its slots go back to the callers
    std::unique_lock<std::mutex> lock(w->mu);
    for (;;) {
        w->idle = true;
        w->wake.wait(lock, [&] { return w->queue.used != 0; });
        w->idle = false;
        // Gather what follows for a moment: one transaction for many events
        // instead of one for each (and one wake-up of this thread for them).
        w->wake.wait_for(lock, kGatherTime, [&] { return w->flushing > 0; });
        std::swap(batch, w->queue);
        w->queue.used = 0;
        size_t n = batch.used;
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

const char *ProcessNameText()
{
    if (g_process_name)
        return g_process_name->c_str();
    return program_invocation_short_name ? program_invocation_short_name : "?";
}

void AppendKey(std::string &details, const char *key)
{
    if (!details.empty())
        details += ' ';
    details += key;
    details += '=';
}

}  // namespace

std::string ProcessName() { return ProcessNameText(); }

void SetProcessName(const std::string &name) { g_process_name = new std::string(name); }

std::string EscapeControls(const std::string &s, bool quotes_too)
{
    std::string out;
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += quotes_too ? "\\\"" : "\""; break;
        case '\\': out += quotes_too ? "\\\\" : "\\"; break;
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
    return out;
}

std::string QuoteDetail(const std::string &s) { return '"' + EscapeControls(s, true) + '"'; }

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
    Writer *w = TheWriter();
    std::lock_guard<std::mutex> lock(w->mu);
    Batch &q = w->queue;
    if (q.used == q.slots.size())
        q.slots.emplace_back();
    Pending &p = q.slots[q.used++];
    p.store = store;
    p.event.time = time;
    p.event.pid = getpid();
    p.event.process.assign(ProcessNameText());
    p.event.kind = kind;
    p.event.details = details;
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

#define EVENT_COLUMNS "seq, time, pid, process, kind, details"

// The whole log after a sequence number: ranges of the primary key.
const char kAfter[] = "SELECT " EVENT_COLUMNS " FROM events WHERE seq>? ORDER BY seq LIMIT ?";
const char kLastAfter[] = "SELECT " EVENT_COLUMNS " FROM events WHERE seq>? ORDER BY seq DESC LIMIT ?";
// One kind after a sequence number: ranges of events_by_kind_seq.
const char kKindAfter[] = "SELECT " EVENT_COLUMNS " FROM events WHERE kind=? AND seq>? ORDER BY seq LIMIT ?";
const char kKindLastAfter[] =
    "SELECT " EVENT_COLUMNS " FROM events WHERE kind=? AND seq>? ORDER BY seq DESC LIMIT ?";
// The kinds in a range of texts, one seek each.
const char kFirstKindFrom[] = "SELECT kind FROM events WHERE kind>=? AND kind<? ORDER BY kind LIMIT 1";
const char kNextKindAfter[] = "SELECT kind FROM events WHERE kind>? AND kind<? ORDER BY kind LIMIT 1";
const char kClear[] = "DELETE FROM events";
const char kCount[] = "SELECT count(*) FROM events";

// Retention of the log (retention.h): every event counts.
const PruneStatements kPrune = {
    "SELECT (SELECT min(seq) FROM events), (SELECT max(seq) FROM events)",
    kCount,
    "SELECT seq FROM events ORDER BY seq DESC LIMIT 1 OFFSET ?",
    "DELETE FROM events WHERE seq IN (SELECT seq FROM events WHERE seq<? ORDER BY seq LIMIT ?) RETURNING seq",
};

Event ReadEvent(Stmt &st)
{
    Event e;
    e.seq = st.Int(0);
    e.time = st.Int(1);
    e.pid = st.Int(2);
    e.process = st.Text(3);
    e.kind = st.Text(4);
    e.details = st.Text(5);
    return e;
}

// Appends the rows of a query; false when a step failed.
bool Collect(Stmt &st, std::vector<Event> *out)
{
    Step r;
    while ((r = st.Step()) == Step::Row)
        out->push_back(ReadEvent(st));
    return r == Step::Done;
}

// The kinds a prefix selects: the prefix itself and every kind that starts
// with the prefix and a dot. Those are the texts from "P." up to, not
// including, "P/" ('/' follows '.'), so "call" finds call.submitted and
// call.dialled but neither caller.x nor call2; one seek per kind found.
bool KindsOf(Store &s, const std::string &prefix, std::vector<std::string> *kinds)
{
    kinds->push_back(prefix);
    const std::string hi = prefix + '/';
    std::string at = prefix + '.';
    for (const char *sql = kFirstKindFrom;; sql = kNextKindAfter) {
        Stmt st = Prepare(s, sql);
        st.Bind(1, at).Bind(2, hi);
        switch (st.Step()) {
        case Step::Error:
            return false;
        case Step::Done:
            return true;
        case Step::Row:
            at = st.Text(0);
            kinds->push_back(at);
            break;
        }
    }
}

// The events after a sequence number with the kind filter, oldest first
// (newest first when `newest`), at most `limit` (-1: all). With a prefix,
// each kind it selects is read as its own range of (kind, seq), at most
// `limit` rows of each, and the ranges are merged by sequence number.
bool Query(Store &s, int64_t after_seq, const std::string &kind_prefix, int64_t limit, bool newest,
           std::vector<Event> *out)
{
    if (kind_prefix.empty()) {
        Stmt st = Prepare(s, newest ? kLastAfter : kAfter);
        st.Bind(1, after_seq).Bind(2, limit);
        return Collect(st, out);
    }
    std::vector<std::string> kinds;
    if (!KindsOf(s, kind_prefix, &kinds))
        return false;
    for (const std::string &kind : kinds) {
        Stmt st = Prepare(s, newest ? kKindLastAfter : kKindAfter);
        st.Bind(1, kind).Bind(2, after_seq).Bind(3, limit);
        if (!Collect(st, out))
            return false;
    }
    if (kinds.size() > 1) {
        std::sort(out->begin(), out->end(), [newest](const Event &a, const Event &b) {
            return newest ? a.seq > b.seq : a.seq < b.seq;
        });
        if (limit >= 0 && (int64_t)out->size() > limit)
            out->resize((size_t)limit);
    }
    return true;
}

std::vector<Event> ReadSome(Store *store, int64_t after_seq, const std::string &kind_prefix, int64_t limit,
                            bool newest, bool *ok)
{
    FlushEvents();
    std::vector<Event> out;
    bool read = store && store->Read([&](Store &s) { return Query(s, after_seq, kind_prefix, limit, newest, &out); });
    // Part of the log is not handed out as if it were all of it.
    if (!read)
        out.clear();
    if (ok)
        *ok = read;
    return out;
}

}  // namespace

std::vector<Event> ReadEvents(Store *store, int64_t after_seq, const std::string &kind_prefix, int64_t limit,
                              bool *ok)
{
    return ReadSome(store, after_seq, kind_prefix, limit, false, ok);
}

std::vector<Event> ReadLastEvents(Store *store, int64_t after_seq, const std::string &kind_prefix, int64_t limit,
                                  bool *ok)
{
    std::vector<Event> out = ReadSome(store, after_seq, kind_prefix, limit, true, ok);
    std::reverse(out.begin(), out.end());
    return out;
}

Status ClearEvents(Store *store, int64_t *removed)
{
    *removed = 0;
    // This process's own events so far go too; what any process queues from
    // now on lands after the clear (the sequence numbers go on).
    FlushEvents();
    int64_t n = 0;
    bool ok = store && store->WriteUncounted([&](Store &s) {
        Stmt count = Prepare(s, kCount);
        if (count.Step() != Step::Row)
            return false;
        n = count.Int(0);
        Stmt del = Prepare(s, kClear);
        return del.Done();
    });
    if (!ok)
        return Status::Io;
    *removed = n;
    return Status::Ok;
}

Status PruneEvents(Store *store, int64_t keep, int64_t *dropped) { return PruneOldest(store, kPrune, keep, dropped); }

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
