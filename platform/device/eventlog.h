// The device's event log: what the platform did, one event a line, for people
// and for tests. The vocabulary of kinds is in EVENTS.md beside this file.
//
// Events are queued and written by a background writer in batches, so a hot
// path never waits for a commit; the queue is flushed at process exit and
// before the log is read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store.h"

namespace device {

struct Event {
    int64_t seq = 0;
    int64_t time = 0;  // device UTC time, 100 ns units since 1601 (a FILETIME)
    int64_t pid = 0;
    std::string process;
    std::string kind;
    std::string details;  // key=value pairs, strings quoted with C escapes
};

// Builds the details of one event and queues it when it goes out of scope
// (or at Emit).
class EventBuilder {
public:
    explicit EventBuilder(const char *kind);
    ~EventBuilder();
    EventBuilder &Str(const char *key, const std::u16string &value);
    EventBuilder &Str(const char *key, const char16_t *value);  // null: key=null
    EventBuilder &Utf8(const char *key, const std::string &value);
    EventBuilder &Num(const char *key, int64_t value);
    EventBuilder &Hex(const char *key, uint32_t value);
    EventBuilder &Raw(const char *key, const std::string &value);
    void Emit();
    // The event's device time, taken when the builder was made.
    int64_t time() const { return time_; }

private:
    std::string kind_;
    std::string details_;
    int64_t time_;
    bool emitted_ = false;
};

// Queues an event for the current image.
void LogEvent(const std::string &kind, const std::string &details);
// Writes everything queued so far; returns when it is in the store.
void FlushEvents();

// Quotes a string for the details: "..." with \n, \t, \", \\ and \xNN escapes.
std::string QuoteDetail(const std::string &utf8);
// The same escapes without the quotes: control characters as \n, \t, \xNN;
// " and \ escaped only when quotes_too (listings keep them readable).
std::string EscapeControls(const std::string &utf8, bool quotes_too);
// The key=value pairs of an event's details, in order, quoted strings
// unquoted and unescaped (the inverse of the builder's writing).
std::vector<std::pair<std::string, std::string>> ParseDetails(const std::string &details);

// Events after a sequence number, oldest first; kind_prefix filters by kind:
// the kind itself and every kind below it ("call" matches call and
// call.submitted, not caller.x or call2), empty for all. A kind filter
// reads ranges of the (kind, seq) index, one per kind it selects, so a page
// or a tail costs the rows it returns (times the kinds), not the log's size. When the log cannot be
// read the answer is empty and *ok (when given) is false.
std::vector<Event> ReadEvents(Store *store, int64_t after_seq, const std::string &kind_prefix,
                              int64_t limit = -1, bool *ok = nullptr);
// The newest `limit` events after a sequence number, oldest first (the tail
// of the log), with the same kind filter and failure.
std::vector<Event> ReadLastEvents(Store *store, int64_t after_seq, const std::string &kind_prefix, int64_t limit,
                                  bool *ok = nullptr);
// Empties the log (after writing this process's queue). Other processes
// may write meanwhile: what is queued after the clear lands after it, with
// sequence numbers that go on from the old ones. *removed gets the events
// deleted. Ok or Io.
Status ClearEvents(Store *store, int64_t *removed);
// Keeps the newest `keep` events once more than keep + keep / 10 are
// stored (retention.h; the event writer calls it after each batch). Events
// still queued in a process are not touched. Ok or Io.
Status PruneEvents(Store *store, int64_t keep, int64_t *dropped = nullptr);

// One line: 2026-12-21T07:41:02.123Z camdial.exe[1234] call.submitted dest="..."
std::string FormatEvent(const Event &e);
std::string FormatFileTime(int64_t filetime);

// The name of this process as the log shows it.
std::string ProcessName();
void SetProcessName(const std::string &name);

}  // namespace device
