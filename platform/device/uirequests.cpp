/*
 * Keeps a queue of user-interface requests in the store's ui_requests table, shared by the
 * processes that have the image open. A submission is checked, inserted, logged and then announced
 * by a wake. A taker reads the oldest waiting rows and marks them taken in the same write, so a
 * request is handed out once. Waiting is a take, one sleep and a second take. Taken rows stay in
 * the table until pruning deletes them.
 */
#include "uirequests.h"

#include <unistd.h>

#include "eventlog.h"
#include "retention.h"
#include "sql.h"
#include "wake.h"

namespace device {
namespace {

// ReadRow reads these columns by position, 0 to 8, so a change of order here needs the same change
// there.
#define UI_COLUMNS "id, time, pid, process, kind, x, y, text, taken"

const char kInsert[] = "INSERT INTO ui_requests(time, pid, process, kind, x, y, text) VALUES(?,?,?,?,?,?,?)";
const char kSelectAll[] = "SELECT " UI_COLUMNS " FROM ui_requests ORDER BY id";
const char kSelectWaiting[] = "SELECT " UI_COLUMNS " FROM ui_requests WHERE taken=0 ORDER BY id LIMIT ?";
// Marking by the highest id is enough because kSelectWaiting returns the lowest waiting ids: no
// waiting row that was left out can lie below the last one returned.
const char kTakeUpTo[] = "UPDATE ui_requests SET taken=1 WHERE taken=0 AND id<=?";

// Retention through ui_requests_by_taken, as the input queue's.
const PruneStatements kPruneTaken = {
    nullptr,
    "SELECT count(*) FROM ui_requests WHERE taken=1",
    nullptr,
    "DELETE FROM ui_requests WHERE id IN (SELECT id FROM ui_requests WHERE taken=1 AND id<? ORDER BY id LIMIT ?) "
    "RETURNING id",
};
// The third statement finds the oldest waiting id to keep, counting back from the newest. With ids
// 1 to 5 waiting and an offset of 2 it yields 3, and deleting below 3 leaves 3, 4 and 5.
const PruneStatements kPruneWaiting = {
    "SELECT (SELECT min(id) FROM ui_requests), (SELECT max(id) FROM ui_requests)",
    "SELECT count(*) FROM ui_requests WHERE taken=0",
    "SELECT id FROM ui_requests WHERE taken=0 ORDER BY id DESC LIMIT 1 OFFSET ?",
    "DELETE FROM ui_requests WHERE id IN (SELECT id FROM ui_requests WHERE taken=0 AND id<? ORDER BY id LIMIT ?) "
    "RETURNING id",
};

// Indexed by the value of UiKind, so the order must follow the enum. The names are also what the
// kind column stores: renaming one would make existing rows unreadable as that kind.
const char *const kKindNames[] = {"key", "tap", "text", "sip", "rotate", "foreground", "call", "stop", "pen"};
constexpr int kKinds = (int)(sizeof kKindNames / sizeof kKindNames[0]);

// The device's screen sizes (a rotation asks for one of them).
const int kScreenSizes[][2] = {{240, 320}, {320, 240}, {240, 240}, {480, 640},
                               {640, 480}, {480, 800}, {800, 480}};

constexpr int64_t kMaxCoordinate = 32767;
// The text limits count UTF-8 bytes, not characters.
constexpr size_t kMaxText = 4096;
constexpr size_t kMaxName = 260;
constexpr size_t kMaxNumber = 80;

void ReadRow(Stmt &st, UiRequest *r)
{
    r->id = st.Int(0);
    r->time = st.Int(1);
    r->pid = st.Int(2);
    r->process = st.Text(3);
    // UiKindFromName leaves its output alone for an unknown name, so the starting value is what
    // such a row gets.
    UiKind kind = UiKind::Key;
    UiKindFromName(st.Text(4), &kind);
    r->kind = kind;
    r->x = st.Int(5);
    r->y = st.Int(6);
    r->text = st.Text(7);
    r->taken = st.Int(8) != 0;
}

// Appends to out and returns true only if the rows ran to their end. After a failure out may hold
// part of the result, which the callers clear.
bool ReadAll(Stmt &st, std::vector<UiRequest> *out)
{
    device::Step step;
    while ((step = st.Step()) == Step::Row) {
        UiRequest r;
        ReadRow(st, &r);
        out->push_back(std::move(r));
    }
    return step == Step::Done;
}

// The details every event of a request carries: its id, kind and fields.
void Describe(EventBuilder &ev, const UiRequest &r)
{
    // The id is not added here: callers that have one add it first, and a failed submission has
    // none.
    ev.Utf8("kind", UiKindName(r.kind));
    switch (r.kind) {
    case UiKind::Key:
        ev.Hex("vk", (uint32_t)r.x).Utf8("action", r.y == kUiKeyDown ? "down" : r.y == kUiKeyUp ? "up" : "press");
        break;
    case UiKind::Tap:
        ev.Num("x", r.x).Num("y", r.y);
        break;
    case UiKind::Pen:
        ev.Num("x", r.x).Num("y", r.y).Utf8("pen", r.text);
        break;
    case UiKind::Sip:
        ev.Utf8("sip", r.x ? "up" : "down");
        break;
    case UiKind::Rotate:
        ev.Num("width", r.x).Num("height", r.y);
        break;
    case UiKind::Text:
    case UiKind::Foreground:
    case UiKind::Call:
        ev.Utf8("text", r.text);
        break;
    case UiKind::Stop:
        break;
    }
}

// Fills why only on refusal; what opens the message, as in "a calling number of 1 to 80 bytes, not
// 81".
bool TextFits(const std::string &text, size_t limit, const char *what, std::string *why)
{
    if (text.empty() || text.size() > limit) {
        *why = std::string(what) + " of 1 to " + std::to_string(limit) + " bytes, not " +
               std::to_string(text.size());
        return false;
    }
    if (text.find('\0') != std::string::npos) {
        *why = std::string(what) + " without a NUL character";
        return false;
    }
    return true;
}

// Sets only the kind and its payload. The id, time, process and taken mark belong to the stored
// row and are filled in by ReadRow.
UiRequest Make(UiKind kind, int64_t x, int64_t y, const std::string &text)
{
    UiRequest r;
    r.kind = kind;
    r.x = x;
    r.y = y;
    r.text = text;
    return r;
}

}  // namespace

const char *UiKindName(UiKind kind)
{
    int i = (int)kind;
    return i >= 0 && i < kKinds ? kKindNames[i] : "?";
}

bool UiKindFromName(const std::string &name, UiKind *kind)
{
    for (int i = 0; i < kKinds; ++i)
        if (name == kKindNames[i]) {
            *kind = (UiKind)i;
            return true;
        }
    return false;
}

// The builders check nothing; SubmitUiRequest does that through CheckUiRequest. What x, y and text
// hold depends on the kind: here x is the virtual key and y the action.
UiRequest UiKeyRequest(uint32_t vk, UiKeyAction action) { return Make(UiKind::Key, vk, action, ""); }
UiRequest UiTapRequest(int x, int y) { return Make(UiKind::Tap, x, y, ""); }
UiRequest UiTextRequest(const std::string &utf8) { return Make(UiKind::Text, 0, 0, utf8); }
UiRequest UiSipRequest(bool up) { return Make(UiKind::Sip, up ? 1 : 0, 0, ""); }
UiRequest UiRotateRequest(int width, int height) { return Make(UiKind::Rotate, width, height, ""); }
UiRequest UiForegroundRequest(const std::string &application)
{
    return Make(UiKind::Foreground, 0, 0, application);
}
UiRequest UiCallRequest(const std::string &number) { return Make(UiKind::Call, 0, 0, number); }
UiRequest UiStopRequest() { return Make(UiKind::Stop, 0, 0, ""); }
UiRequest UiPenRequest(int x, int y, const std::string &phase) { return Make(UiKind::Pen, x, y, phase); }

bool CheckUiRequest(const UiRequest &r, std::string *why)
{
    // There is no default case: a number cast to UiKind that matches no case leaves the switch and
    // is refused at the end.
    switch (r.kind) {
    case UiKind::Key:
        if (r.x < 1 || r.x > 254) {
            *why = "a key needs a virtual key from 1 to 254, not " + std::to_string(r.x);
            return false;
        }
        if (r.y != kUiKeyPress && r.y != kUiKeyDown && r.y != kUiKeyUp) {
            *why = "a key is pressed, held down or let up, not action " + std::to_string(r.y);
            return false;
        }
        return true;
    case UiKind::Tap:
    case UiKind::Pen:
        // Both ends are allowed, so 0 and 32767 pass. The point is not compared with the current
        // screen size.
        if (r.x < 0 || r.y < 0 || r.x > kMaxCoordinate || r.y > kMaxCoordinate) {
            *why = std::string(r.kind == UiKind::Tap ? "a tap" : "the pen") +
                   " needs a point on the screen (0-32767), not " + std::to_string(r.x) + "," +
                   std::to_string(r.y);
            return false;
        }
        if (r.kind == UiKind::Pen && r.text != "down" && r.text != "move" && r.text != "up") {
            *why = "the pen goes down, moves or goes up, not '" + EscapeControls(r.text, true) + "'";
            return false;
        }
        return true;
    case UiKind::Text:
        return TextFits(r.text, kMaxText, "text", why);
    case UiKind::Sip:
        if (r.x != 0 && r.x != 1) {
            *why = "the soft keyboard goes up (1) or down (0), not " + std::to_string(r.x);
            return false;
        }
        return true;
    case UiKind::Rotate:
        // 0x0 is accepted although it is not in the size table, and is stored as it is.
        if (r.x == 0 && r.y == 0)
            return true;
        // Width and height must match in this order; the two orientations of a screen are separate
        // entries.
        for (const auto &size : kScreenSizes)
            if (r.x == size[0] && r.y == size[1])
                return true;
        *why = "the device has no " + std::to_string(r.x) + "x" + std::to_string(r.y) +
               " screen (240x320, 320x240, 240x240, 480x640, 640x480, 480x800, 800x480)";
        return false;
    case UiKind::Foreground:
        return TextFits(r.text, kMaxName, "an application name", why);
    case UiKind::Call:
        return TextFits(r.text, kMaxNumber, "a calling number", why);
    case UiKind::Stop:
        return true;
    }
    *why = "a request of kind " + std::to_string((int)r.kind) + ", which the screen does not take";
    return false;
}

bool SubmitUiRequest(Store *store, const UiRequest &request, int64_t *id, std::string *why)
{
    *id = 0;
    // Checked before the store is looked at, so a senseless request gets its own reason even when
    // there is no store. The id is already 0 for every failing return.
    if (!CheckUiRequest(request, why))
        return false;
    if (!store) {
        *why = "the device image cannot be opened";
        return false;
    }
    // Created before the insert because the row takes its time from the event, which gives both
    // the same time.
    EventBuilder ev("ui.request.submitted");
    int64_t new_id = 0;
    // Not registry data: every process's registry cache stays.
    bool ok = store->WriteUncounted([&](Store &s) {
        Stmt ins = Prepare(s, kInsert);
        ins.Bind(1, ev.time()).Bind(2, (int64_t)getpid()).Bind(3, ProcessName());
        ins.Bind(4, std::string(UiKindName(request.kind))).Bind(5, request.x).Bind(6, request.y);
        ins.Bind(7, request.text);
        if (!ins.Done())
            return false;
        // Read inside the write, before another insert on this store could change it.
        new_id = LastInsertId(s);
        return true;
    });
    if (!ok) {
        std::string cause = Store::LastFailure();
        *why = "the request cannot be written" + (cause.empty() ? std::string() : ": " + cause);
        ev.Utf8("failed", cause);
        Describe(ev, request);
        return false;
    }
    ev.Num("id", new_id);
    Describe(ev, request);
    ev.Emit();
    // The wake must follow the write. A waiter woken earlier could look, find nothing and sleep on
    // without noticing the new row.
    WakeAll(store);
    *id = new_id;
    return true;
}

// Takes up to max requests, oldest first; a max of 0 or less takes all that wait. Selecting and
// marking share one write, so two takers cannot both get a row.
Status TakeUiRequests(Store *store, int max, std::vector<UiRequest> *out)
{
    out->clear();
    bool ok = store && store->WriteUncounted([&](Store &s) {
        // Cleared again so that, should the function be run more than once, rows of an earlier run
        // are not returned twice.
        out->clear();
        Stmt st = Prepare(s, kSelectWaiting);
        // SQLite reads a negative LIMIT as no limit.
        st.Bind(1, max > 0 ? (int64_t)max : (int64_t)-1);
        if (!ReadAll(st, out))
            return false;
        // With nothing waiting there is nothing to mark, and back() below needs a non-empty list.
        if (out->empty())
            return true;
        Stmt up = Prepare(s, kTakeUpTo);
        // With 3, 5 and 8 waiting and max 2, the list holds 3 and 5, the update marks ids up to 5,
        // and 8 goes on waiting.
        up.Bind(1, out->back().id);
        return up.Done();
    });
    if (!ok) {
        // Rows that were read but not successfully marked are withheld, since a later call may
        // return them again.
        out->clear();
        return Status::Io;
    }
    for (UiRequest &r : *out) {
        // The rows were read before the update, so their copies still say waiting.
        r.taken = true;
        EventBuilder ev("ui.request.taken");
        ev.Num("id", r.id).Num("from", r.pid);
        Describe(ev, r);
    }
    return Status::Ok;
}

// Sleeps at most once. It can return Ok with an empty list, after the timeout or when another
// taker was quicker, so a caller that needs a request has to call again.
Status WaitForUiRequests(Store *store, int max, int timeout_ms, std::vector<UiRequest> *out)
{
    // The word is read before the look, so a submission between the look
    // and the sleep ends the sleep at once.
    uint32_t seen = WakeSeen(store);
    Status s = TakeUiRequests(store, max, out);
    if (s != Status::Ok || !out->empty())
        return s;
    if (!WaitForWake(store, seen, timeout_ms)) {
        // No wake word (no lock table): look once more after the time.
        usleep((useconds_t)(timeout_ms > 0 ? timeout_ms : 0) * 1000);
    }
    return TakeUiRequests(store, max, out);
}

// Returns waiting and taken requests alike, in id order, and marks nothing. A null store or a
// failed read gives Io and an empty list.
Status ListUiRequests(Store *store, std::vector<UiRequest> *out)
{
    out->clear();
    if (!store || !store->Read([&](Store &s) {
            Stmt st = Prepare(s, kSelectAll);
            return ReadAll(st, out);
        })) {
        out->clear();
        return Status::Io;
    }
    return Status::Ok;
}

// Drops taken requests first, keeping none, then the oldest waiting ones beyond keep_waiting. If
// the first step fails the second is skipped. dropped may be null; otherwise it is set even on
// failure, to the sum of what the steps reported.
Status PruneUiRequests(Store *store, int64_t keep_waiting, int64_t *dropped)
{
    int64_t taken = 0, waiting = 0;
    Status s = PruneOldest(store, kPruneTaken, 0, &taken);
    if (s == Status::Ok)
        s = PruneOldest(store, kPruneWaiting, keep_waiting, &waiting);
    if (dropped)
        *dropped = taken + waiting;
    return s;
}

}  // namespace device
