/*
 * Boots a phone inside this process and plays scenario steps on it in order, stopping at the first
 * that fails. PlayScenario opens the image, lets Player mark the end of the event log, boots Phone
 * and hands each step to Player::Play. Steps act through the automation calls, the registry or the
 * image's store, while conditions are polled by Await through Holds. The log mark and the set of
 * events already taken carry over from step to step. A failure travels up as false with a sentence
 * in why, which PlayScenario prints before it stops the phone.
 */
#include "player.h"

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <cstdio>
#include <thread>

#include "coredll/automation/automation.h"
#include "coredll/platform.h"
#include "device/devicestate.h"
#include "device/eventlog.h"
#include "device/png.h"
#include "device/store.h"
#include "device/text.h"
#include "device/uirequests.h"
#include "fileio.h"
#include "registryio.h"
#include "phoneapp/phone.h"

namespace handset {
namespace {

using Clock = std::chrono::steady_clock;

// How often a condition is looked at while a step waits for it.
constexpr int kPollMs = 10;
// How long a step waits for the control it acts on to be on the screen.
constexpr DWORD kControlWaitMs = wince::kAutomationTimeoutMs;

std::string U8(const std::u16string &s) { return device::ToUtf8(s); }
std::u16string U16(const std::string &s) { return device::ToUtf16(s); }
std::string Quoted(const std::string &s) { return "\"" + Listed(s) + "\""; }

// Whole seconds are told as seconds and the rest as milliseconds, so nothing is rounded: 5000
// gives "5 s", 1500 gives "1500 ms".
std::string Seconds(int ms)
{
    char buf[32];
    if (ms % 1000 == 0)
        snprintf(buf, sizeof buf, "%d s", ms / 1000);
    else
        snprintf(buf, sizeof buf, "%d ms", ms);
    return buf;
}

// Empty when the name cannot be had, for instance because the window has just been destroyed; such
// a window then matches no class in IsClass. The buffer cuts names longer than 63 characters.
std::u16string ClassOf(HWND h)
{
    WCHAR buf[64] = {};
    int n = GetClassNameW(h, buf, 64);
    return n > 0 ? std::u16string(buf, buf + n) : std::u16string();
}

bool IsClass(HWND h, const char16_t *name) { return device::Fold(ClassOf(h)) == device::Fold(name); }

// The kinds that Entries and ChooseIn can handle. A new kind must be added to all three, or Choose
// would pass over it or read it in the wrong way.
bool IsList(HWND h)
{
    return IsClass(h, u"ComboBox") || IsClass(h, u"ListBox") || IsClass(h, WC_LISTVIEWW);
}

// The entries of a combo box, list box or list view (a list view's by the
// text of their first column).
std::vector<std::u16string> Entries(HWND h)
{
    std::vector<std::u16string> out;
    if (IsClass(h, WC_LISTVIEWW)) {
        wince::ListViewState lv;
        // A row without columns still gives an empty entry, so that an entry's position here stays
        // the row's index, which Has and ChooseIn rely on. A list that cannot be read gives no
        // entries, the same as an empty one.
        if (wince::ReadListView(h, &lv, 1000))
            for (const auto &row : lv.rows)
                out.push_back(row.empty() ? std::u16string() : row[0]);
        return out;
    }
    wince::ControlState st;
    if (wince::ReadControl(h, &st, 1000))
        out = st.items;
    return out;
}

// An index of 0 or more chooses by position; a negative one means that the step names the entry by
// its text. List views have automation calls of their own.
bool ChooseIn(HWND h, const Step &s)
{
    if (IsClass(h, WC_LISTVIEWW))
        return s.index >= 0 ? wince::ChooseListViewItem(h, s.index) : wince::ChooseListViewItemText(h, U16(s.text));
    return s.index >= 0 ? wince::ChooseItem(h, s.index) : wince::ChooseItemText(h, U16(s.text));
}

// Empty texts are skipped and not counted. With most at 12, twelve texts are written out and a
// thirteenth non-empty one becomes ", ..." and ends the loop.
std::string Joined(const std::vector<std::u16string> &texts, size_t most)
{
    std::string out;
    size_t n = 0;
    for (const auto &t : texts) {
        if (t.empty())
            continue;
        if (n++ == most) {
            out += ", ...";
            break;
        }
        out += (out.empty() ? "" : ", ") + Quoted(U8(t));
    }
    return out.empty() ? "nothing" : out;
}

// Waits until the threads of the windows on the screen are idle (have
// painted what they were asked to).
void SettleUi()
{
    for (HWND h : wince::TopLevelWindows())
        wince::WaitForWindowThread(h);
}

// The phone as this process runs it (phoneapp::Phone: the screen, the
// host's UI thread with the worker window, the phone service, the phone's
// window), and the video-call options when a step opens them (on the
// host's UI thread, which stays in the sheet's modal loop meanwhile).
class Phone {
public:
    ~Phone() { Shutdown(); }

    bool Boot(std::string *why)
    {
        if (!phone_->Start(why))
            return false;
        // The first step may look at the screen at once, so the phone's windows get to finish
        // painting before Boot returns.
        SettleUi();
        return true;
    }

    // Opens the options sheet and returns once it is on the screen.
    bool OpenOptions(std::string *why)
    {
        // A joinable thread means that a sheet was opened before. If it has closed since, the
        // thread has to be joined here: assigning a new thread over a joinable one ends the
        // process.
        if (options_.joinable()) {
            if (!options_done_) {
                *why = "the options sheet is open already";
                return false;
            }
            options_.join();
        }
        // The results are reset before the new thread exists, so the wait below cannot take those
        // of an earlier sheet for its own.
        options_done_ = false;
        options_ok_ = false;
        options_why_.clear();
        // The call gets a thread of its own because it returns only when the sheet is closed.
        // options_done_ is set last: whoever sees it true can read options_ok_ and the plain
        // string options_why_ without a lock.
        options_ = std::thread([this] {
            options_ok_ = phone_->ui().OpenVideoCallOptions(&options_why_);
            options_done_ = true;
        });
        const auto deadline = Clock::now() + std::chrono::milliseconds(kControlWaitMs);
        while (Clock::now() < deadline) {
            // Looked at before each wait, so a sheet that failed to open is reported at once with
            // its cause instead of after the full wait. The window wait below is also the loop's
            // pause, kPollMs a turn.
            if (options_done_) {
                *why = options_ok_ ? "the options sheet closed at once" : options_why_;
                return false;
            }
            if (wince::WaitForUiWindow(wince::WindowQuery().Class(u"PropSheet"), kPollMs))
                return true;
        }
        *why = "the options sheet did not come up within " + Seconds(kControlWaitMs);
        return false;
    }

    // Closes what the scenario left open (a message box with its default
    // button, the options sheet without OK) and stops the phone.
    void Shutdown()
    {
        // Makes a second call do nothing: PlayScenario shuts down itself and the destructor calls
        // this again. phone_ is null afterwards, so no other method may be used then.
        if (!phone_)
            return;
        wince::MessageBoxState box;
        // Answering one box may bring up the next, so up to ten are answered in turn; the bound
        // keeps a box that returns each time from holding up the end. A box without a default
        // button gets its first button, and one that lists none gets IDOK.
        for (int i = 0; i < 10 && wince::WaitForMessageBox(&box, 0); ++i)
            wince::AnswerMessageBox(box.default_button ? box.default_button : box.buttons.empty() ? IDOK
                                                                                                  : box.buttons[0]);
        if (options_.joinable()) {
            // Up to 500 turns of 10 ms, about 5 s. Cancel is posted, not sent, so this thread does
            // not block on the sheet's thread, and it is posted again each turn in case the sheet
            // could not act on it earlier.
            for (int i = 0; !options_done_ && i < 500; ++i) {
                if (HWND sheet = wince::FindUiWindow(wince::WindowQuery().Class(u"PropSheet").Hidden()))
                    PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
                Sleep(kPollMs);
            }
            if (!options_done_) {
                // A sheet that will not close keeps the host's thread in its
                // modal loop, and the phone cannot stop: both are left to
                // the process's end.
                options_.detach();
                // release() gives up the pointer without running the destructor, and the detach
                // above keeps the std::thread destructor from ending the process.
                phone_.release();
                return;
            }
            // The thread uses phone_, so it must have finished before the phone is stopped and
            // destroyed.
            options_.join();
        }
        phone_->Stop();
        phone_.reset();
    }

private:
    std::unique_ptr<phoneapp::Phone> phone_{new phoneapp::Phone()};
    std::thread options_;
    std::atomic<bool> options_done_{false};
    std::atomic<bool> options_ok_{false};
    // Written by the options thread; read it only after options_done_ is true.
    std::string options_why_;
};

// Carries out steps against the phone and the image. It keeps references to the context and the
// options and does not own the store, so all three must outlive it.
class Player {
public:
    Player(const Context &ctx, const PlayOptions &options, device::Store *store)
        : ctx_(ctx), options_(options), store_(store)
    {
    }

    // The log's end when the play starts: events are looked for after it.
    bool MarkLog(std::string *why)
    {
        // Events still waiting to be written are flushed first; otherwise they could land behind
        // the mark and count as events of this play.
        device::FlushEvents();
        bool ok = true;
        auto last = device::ReadLastEvents(store_, 0, "", 1, &ok);
        if (!ok) {
            *why = "the image's event log cannot be read";
            return false;
        }
        // An empty log gives 0, so the first event it ever gets already counts.
        start_ = last.empty() ? 0 : last.back().seq;
        return true;
    }

    // Plays one step; false with what went wrong.
    bool Play(const Step &s, Phone &phone, std::string *why)
    {
        // Steps for keys, taps and text go through the phone's input as UI requests. Battery and
        // setting steps only write to the store and pass once that is done; whether the phone has
        // reacted is for a later condition to find out.
        switch (s.kind) {
        case StepKind::Press:
            return Act(device::UiKeyRequest(s.vk, (device::UiKeyAction)s.action), why);
        case StepKind::TapPoint: return Act(device::UiTapRequest(s.x, s.y), why);
        case StepKind::Type: return Act(device::UiTextRequest(s.text), why);
        case StepKind::Rotate: return Act(device::UiRotateRequest(s.x, s.y), why);
        case StepKind::Sip: return Act(device::UiSipRequest(s.on), why);
        case StepKind::CallIn: return Act(device::UiCallRequest(s.text), why);
        case StepKind::TapId:
        case StepKind::TapText: {
            wince::WindowQuery q;
            if (s.kind == StepKind::TapId)
                q.Id(s.id);
            else
                q.Text(U16(s.text));
            // The control is waited for, then tapped by position and not by handle, so the tap
            // lands where a finger would.
            HWND h = Control(q, why);
            return h && TapVisiblePart(h, why);
        }
        case StepKind::TypeInto: {
            HWND h = Control(wince::WindowQuery().Id(s.id), why);
            return h && (wince::TypeText(h, U16(s.text)) || Failed(why));
        }
        case StepKind::Choose: return Choose(s, why);
        case StepKind::Tab: {
            HWND sheet = Control(wince::WindowQuery().Class(u"PropSheet"), why);
            if (!sheet)
                return false;
            bool ok = s.index >= 0 ? wince::ChooseTab(sheet, s.index) : wince::ChooseTabText(sheet, U16(s.text));
            return ok || Failed(why);
        }
        case StepKind::Battery:
            if (device::WriteBattery(store_, s.battery))
                return true;
            *why = "the battery cannot be written to the image: " + device::Store::LastFailure();
            return false;
        case StepKind::Network: {
            // A copy, because verb is cleared for this call alone and the context is shared with
            // the rest of the play.
            Context network = ctx_;
            network.verb = nullptr;
            if (RunNetwork(network, s.words) == 0)
                return true;
            *why = "the network did not take the change (see above)";
            return false;
        }
        case StepKind::Setting:
            if (store_->SetSetting(s.name, s.text))
                return true;
            *why = "cannot store " + s.name + ": " + device::Store::LastFailure();
            return false;
        case StepKind::RegSet: return RegSet(s, why);
        case StepKind::OpenOptions: return phone.OpenOptions(why);
        case StepKind::Wait: Sleep((DWORD)s.ms); return true;
        case StepKind::WaitUntil:
        case StepKind::Expect: return Await(s, why);
        case StepKind::Shot: return Shot(PicturePath(s.text), why);
        }
        *why = "a step of an unknown kind";
        return false;
    }

    // Without a pictures folder the name stays as it is, relative to the current folder.
    std::string PicturePath(const std::string &name) const
    {
        return options_.pictures.empty() ? name : options_.pictures + "/" + name;
    }

    // Serves both the shot step and the picture of a failure. The screen is settled first so that
    // no half-painted window is caught, and the file is written only after the encoding has
    // worked, so a failed encoding leaves an older picture alone. A row is width * 4 bytes, 960
    // for a width of 240.
    bool Shot(const std::string &path, std::string *why)
    {
        SettleUi();
        wince::Screenshot shot;
        std::string png;
        if (!wince::TakeScreenshot(nullptr, &shot))
            return Failed(why);
        return (device::EncodePng(shot.pixels.data(), shot.width, shot.height, shot.width * 4, &png, why) &&
                WriteFileReplacing(path, png, why));
    }

private:
    // Returns false always, so that "call || Failed(why)" is true on success and otherwise false
    // with the cause filled in. It must follow the failed call directly, as it reads the last
    // automation error.
    static bool Failed(std::string *why)
    {
        *why = wince::LastAutomationError();
        return false;
    }

    static bool Act(const device::UiRequest &r, std::string *why)
    {
        return wince::ActOnUiRequest(r) || Failed(why);
    }

    // A user taps what is in view: the centre of the part of the control
    // that its parents and the screen leave visible, hit-tested there (so a
    // window over it, the soft keyboard say, takes the tap, as it would).
    static bool TapVisiblePart(HWND h, std::string *why)
    {
        RECT r;
        GetWindowRect(h, &r);
        // Only a child lies in its parent (GetParent of a pop-up is its owner).
        for (HWND c = h, p; (GetWindowLongW(c, GWL_STYLE) & WS_CHILD) && (p = GetParent(c)); c = p) {
            RECT client;
            GetClientRect(p, &client);
            POINT origin = {0, 0};
            ClientToScreen(p, &origin);
            OffsetRect(&client, origin.x, origin.y);
            IntersectRect(&r, &r, &client);
        }
        RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        if (!IntersectRect(&r, &r, &screen)) {
            *why = "the control is out of view (scrolled away or off the screen)";
            return false;
        }
        return Act(device::UiTapRequest((r.left + r.right) / 2, (r.top + r.bottom) / 2), why);
    }

    // The topmost visible window the query finds, waited for.
    static HWND Control(const wince::WindowQuery &q, std::string *why)
    {
        // The texts on the screen are gathered only after the wait has failed, so the message
        // shows what was there at the end of it.
        if (HWND h = wince::WaitForUiWindow(q, kControlWaitMs))
            return h;
        std::string what = q.match_id          ? "no control with id " + std::to_string(q.id)
                           : q.match_text      ? "no control with the text " + Quoted(U8(q.text))
                                               : "no " + U8(q.class_name) + " window";
        *why = what + " is on the screen (waited " + Seconds(kControlWaitMs) + "); the screen shows " +
               Joined(ScreenTexts(), 12);
        return nullptr;
    }

    static bool Choose(const Step &s, std::string *why)
    {
        const std::string entry = "entry " + (s.index >= 0 ? std::to_string(s.index) : Quoted(s.text));
        if (s.in_control) {
            HWND h = Control(wince::WindowQuery().Id(s.id), why);
            if (!h)
                return false;
            if (!IsList(h)) {
                *why = "the control with id " + std::to_string(s.id) + " is a " + U8(ClassOf(h)) +
                       ", not a combo box, list box or list view";
                return false;
            }
            // Only the control is waited for; its entries are read once. Checking them before
            // choosing lets the message say what the list does hold.
            std::vector<std::u16string> entries = Entries(h);
            if (!Has(entries, s)) {
                *why = "the list with id " + std::to_string(s.id) + " has no " + entry + "; it holds " +
                       Joined(entries, 12);
                return false;
            }
            return ChooseIn(h, s) || Failed(why);
        }
        // The topmost list that has the entry.
        const auto deadline = Clock::now() + std::chrono::milliseconds(kControlWaitMs);
        std::vector<std::u16string> seen;
        // The lists are searched at least once, and seen is cleared each pass so that the message
        // tells of the last one. With an index, the first list long enough is taken: index 2
        // passes over a list of two entries and takes one of three.
        do {
            seen.clear();
            for (HWND h : wince::FindWindows(wince::WindowQuery())) {
                if (!IsList(h))
                    continue;
                std::vector<std::u16string> entries = Entries(h);
                seen.insert(seen.end(), entries.begin(), entries.end());
                if (Has(entries, s))
                    return ChooseIn(h, s) || Failed(why);
            }
            Sleep(kPollMs);
        } while (Clock::now() < deadline);
        *why = "no list on the screen has " + entry + " (waited " + Seconds(kControlWaitMs) + "); the lists hold " +
               Joined(seen, 12);
        return false;
    }

    // An index must lie inside the list; a text must equal a whole entry, unlike a text condition,
    // which is content with a part.
    static bool Has(const std::vector<std::u16string> &entries, const Step &s)
    {
        if (s.index >= 0)
            return s.index < (int)entries.size();
        for (const auto &e : entries)
            if (e == U16(s.text))
                return true;
        return false;
    }

    // Waits until the step's condition holds; false with what was seen.
    bool Await(const Step &s, std::string *why)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(s.ms);
        std::string seen;
        // The condition is tested before the clock, so it is looked at even when s.ms is 0, and
        // once more after the last sleep. The first time it holds ends the wait: "no text" passes
        // as soon as the text is absent, not when it has stayed away.
        for (;;) {
            if (Holds(s.condition, &seen))
                return true;
            if (Clock::now() >= deadline)
                break;
            Sleep(kPollMs);
        }
        *why = Expected(s.condition) + " (" + (s.kind == StepKind::Expect ? "looked for " : "waited ") +
               Seconds(s.ms) + "); " + seen;
        return false;
    }

    static std::string Expected(const Condition &c)
    {
        switch (c.kind) {
        case ConditionKind::Text: return "expected the text " + Quoted(c.text) + " on the screen";
        case ConditionKind::NoText: return "expected no text " + Quoted(c.text) + " on the screen";
        case ConditionKind::Event: {
            std::string d;
            for (const auto &kv : c.details)
                d += " " + kv.first + "=" + Quoted(kv.second);
            return "expected an event " + c.text + d;
        }
        case ConditionKind::Led: return "expected the LED " + c.text;
        case ConditionKind::Reg:
            return "expected " + KeyDisplayName(c.root, c.key) + " " + Quoted(c.value) + " to be " + Quoted(c.text);
        case ConditionKind::Checked: return "expected the control with id " + std::to_string(c.id) + " checked";
        case ConditionKind::Unchecked:
            return "expected the control with id " + std::to_string(c.id) + " unchecked";
        }
        return "expected something unknown";
    }

    // Looks once, without waiting, and leaves in seen what it found for Await's message. An event
    // condition is more than a look: when it holds, it uses up the event.
    bool Holds(const Condition &c, std::string *seen)
    {
        switch (c.kind) {
        case ConditionKind::Text:
        case ConditionKind::NoText: {
            std::vector<std::u16string> texts = ScreenTexts();
            bool found = false;
            // A part of a text is enough: "Call" is found in "Calling". NoText is the same search
            // with the answer turned round.
            for (const auto &t : texts)
                found = found || t.find(U16(c.text)) != std::u16string::npos;
            *seen = "the screen shows " + Joined(texts, 24);
            return found == (c.kind == ConditionKind::Text);
        }
        case ConditionKind::Event: return EventHolds(c, seen);
        case ConditionKind::Led: {
            std::string led = device::LedState(store_);
            *seen = "the LED is " + led;
            return led == c.text;
        }
        case ConditionKind::Reg: return RegHolds(c, seen);
        case ConditionKind::Checked:
        case ConditionKind::Unchecked: {
            HWND h = wince::FindUiWindow(wince::WindowQuery().Id(c.id));
            wince::ControlState st;
            if (!h || !wince::ReadControl(h, &st, 1000)) {
                *seen = "no control with id " + std::to_string(c.id) + " is on the screen";
                return false;
            }
            // A negative state means that the control has none, so both conditions fail for it.
            // Any state other than BST_CHECKED, an indeterminate one included, counts as
            // unchecked.
            if (st.check < 0) {
                *seen = "it is a " + U8(st.class_name) + ", which is not checked or unchecked";
                return false;
            }
            *seen = st.check == BST_CHECKED ? "it is checked" : "it is unchecked";
            return (st.check == BST_CHECKED) == (c.kind == ConditionKind::Checked);
        }
        }
        return false;
    }

    // Each event counts once: an event condition takes the earliest event
    // since the play started that matches and that no earlier condition
    // took. The events one action causes may so be expected in any order,
    // and a second expect of an event needs a second event.
    bool EventHolds(const Condition &c, std::string *seen)
    {
        device::FlushEvents();
        bool ok = true;
        std::vector<device::Event> events = device::ReadEvents(store_, start_, c.text, -1, &ok);
        if (!ok) {
            *seen = "the event log cannot be read";
            return false;
        }
        // The pointers lead into events, which must not change while they are used.
        std::vector<const device::Event *> of_kind;
        bool taken_before = false;
        for (const device::Event &e : events) {
            if (e.kind != c.text)
                continue;
            of_kind.push_back(&e);
            auto details = device::ParseDetails(e.details);
            // Each wanted pair must be among the event's details with the same value; further
            // details do not matter. A condition without details matches any event of its kind.
            bool all = true;
            for (const auto &want : c.details) {
                bool one = false;
                for (const auto &d : details)
                    one = one || (d.first == want.first && d.second == want.second);
                all = all && one;
            }
            // insert() both asks and takes: it fails for an event already in the set. With
            // matching events 41 and 42, the first condition takes 41, the second 42, and a third
            // fails. The && keeps an event that does not match from being taken.
            if (all && taken_.insert(e.seq).second)
                return true;
            // A match that gets here had been taken before, which the message then says.
            taken_before = taken_before || all;
        }
        if (of_kind.empty()) {
            auto last = device::ReadLastEvents(store_, start_, "", 3, &ok);
            *seen = "no " + c.text + " event came; the newest events are";
            for (const auto &e : last)
                *seen += "\n    " + e.kind + " " + e.details;
            if (last.empty())
                *seen = "no " + c.text + " event came, nor any other";
            return false;
        }
        *seen = "the " + c.text + " events that came are" +
                (taken_before ? std::string(" (each counts once: earlier lines took those that match)") : "");
        // Only the newest three are listed: of five events, those at 2, 3 and 4.
        size_t from = of_kind.size() > 3 ? of_kind.size() - 3 : 0;
        for (size_t i = from; i < of_kind.size(); ++i)
            *seen += "\n    " + of_kind[i]->kind + " " + of_kind[i]->details;
        return false;
    }

    // The step's condition holds the key and the value's name, s.vk the registry type and s.text
    // the data. The key is created when it does not exist yet; an empty key path means the root
    // itself.
    static bool RegSet(const Step &s, std::string *why)
    {
        const Condition &c = s.condition;
        HKEY key;
        LONG r = RegCreateKeyExW(RootKey(c.root), c.key.empty() ? nullptr : (LPCWSTR)c.key.c_str(), 0, nullptr, 0, 0,
                                 nullptr, &key, nullptr);
        if (r != ERROR_SUCCESS) {
            *why = "the key cannot be reached: " + RegistryErrorText(r);
            return false;
        }
        std::u16string name = U16(c.value);
        uint32_t number = 0;
        std::u16string text = U16(s.text);
        if (s.vk == REG_DWORD) {
            ParseUint32(s.text, &number);
            r = RegSetValueExW(key, (LPCWSTR)name.c_str(), 0, REG_DWORD, (const BYTE *)&number, sizeof number);
        } else {
            // The size is in bytes and includes the closing zero: "on" is (2 + 1) * 2 = 6 bytes.
            r = RegSetValueExW(key, (LPCWSTR)name.c_str(), 0, REG_SZ, (const BYTE *)text.c_str(),
                               (DWORD)((text.size() + 1) * sizeof(char16_t)));
        }
        RegCloseKey(key);
        if (r != ERROR_SUCCESS)
            *why = "the value cannot be written: " + RegistryErrorText(r);
        return r == ERROR_SUCCESS;
    }

    static bool RegHolds(const Condition &c, std::string *seen)
    {
        HKEY key;
        LONG r = RegOpenKeyExW(RootKey(c.root), c.key.empty() ? nullptr : (LPCWSTR)c.key.c_str(), 0, 0, &key);
        if (r != ERROR_SUCCESS) {
            *seen = "the key cannot be opened: " + RegistryErrorText(r);
            return false;
        }
        std::u16string name = U16(c.value);
        BYTE data[1024];
        // Values of more than 1022 bytes make the query fail and are reported as unreadable.
        DWORD type = 0, size = sizeof data - 2;
        r = RegQueryValueExW(key, (LPCWSTR)name.c_str(), nullptr, &type, data, &size);
        RegCloseKey(key);
        if (r != ERROR_SUCCESS) {
            *seen = "the value cannot be read: " + RegistryErrorText(r);
            return false;
        }
        if (type == REG_DWORD && size == 4) {
            uint32_t v;
            // Copied because a byte array need not be aligned for a uint32_t.
            memcpy(&v, data, 4);
            *seen = "it is " + std::to_string(v);
            int64_t want;
            // The wanted number is read as signed and then cut to 32 bits, so -1 equals a stored
            // 4294967295.
            return ParseInt64(c.text, &want) && (uint32_t)want == v;
        }
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            std::u16string text((const char16_t *)data, size / 2);
            // Stored strings normally carry their closing zero, as those from RegSet do; it must
            // go before the comparison, or no text would be equal.
            while (!text.empty() && text.back() == 0)
                text.pop_back();
            *seen = "it is " + Quoted(U8(text));
            return U8(text) == c.text;
        }
        *seen = "it is of type " + std::to_string(type) + ", which is compared only as REG_DWORD or a string";
        return false;
    }

    const Context &ctx_;
    const PlayOptions &options_;
    device::Store *store_;
    int64_t start_ = 0;          // the log's last event when the play started
    std::set<int64_t> taken_;    // the events conditions took
};

// "tests/call.txt" gives "call". Only the last extension goes, and a name that starts with its
// only dot, such as ".call", stays whole.
std::string BaseName(const std::string &path)
{
    size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.rfind('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

}  // namespace

// Gathers the texts that text conditions search and failure messages list, window by window, then
// the two soft keys. A window that cannot be read, perhaps because it has just closed, is skipped.
std::vector<std::u16string> ScreenTexts()
{
    std::vector<std::u16string> out;
    for (HWND h : wince::FindWindows(wince::WindowQuery())) {
        wince::ControlState st;
        if (!wince::ReadControl(h, &st, 1000))
            continue;
        if (!st.text.empty())
            out.push_back(st.text);
        // A closed combo box shows only its selected item, so the others count as on the screen
        // only while it is dropped down. A selection outside the items, such as -1 for none, adds
        // nothing.
        if (IsClass(h, u"ComboBox")) {
            if (st.dropped)
                out.insert(out.end(), st.items.begin(), st.items.end());
            else if (st.selection >= 0 && st.selection < (int)st.items.size())
                out.push_back(st.items[(size_t)st.selection]);
        } else if (IsClass(h, u"ListBox")) {
            out.insert(out.end(), st.items.begin(), st.items.end());
        } else if (IsClass(h, WC_LISTVIEWW)) {
            // All columns count here, whereas Entries takes only the first.
            wince::ListViewState lv;
            if (wince::ReadListView(h, &lv, 1000))
                for (const auto &row : lv.rows)
                    out.insert(out.end(), row.begin(), row.end());
        } else if (IsClass(h, u"PropSheet")) {
            wince::SheetState sheet;
            if (wince::ReadSheet(h, &sheet, 1000))
                out.insert(out.end(), sheet.tabs.begin(), sheet.tabs.end());
        }
    }
    std::u16string left, right;
    if (wince::ReadSoftKeys(nullptr, &left, &right)) {
        out.push_back(left);
        out.push_back(right);
    }
    return out;
}

int PlayScenario(const Context &ctx, const std::vector<Step> &steps, const PlayOptions &options)
{
    int code;
    device::Store *store = OpenImage(ctx, &code);
    if (!store)
        return code;
    std::string why;
    Player player(ctx, options, store);
    // Marked before the phone boots, so events logged during the boot can also meet a condition.
    if (!player.MarkLog(&why))
        return Fail(options.file + ": " + why);
    Phone phone;
    if (!phone.Boot(&why))
        return Fail(options.file + ": cannot boot the phone: " + why);
    // Taken after the boot, so the total printed at the end leaves the boot out but includes the
    // shutdown.
    const auto started = Clock::now();
    for (const Step &s : steps) {
        if (options.on_step)
            options.on_step(s.line);
        const auto t0 = Clock::now();
        const bool ok = player.Play(s, phone, &why);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
        if (options.verbose) {
            printf("%s:%d: %s (%s, %lld ms)\n", options.file.c_str(), s.line, s.source.c_str(), ok ? "ok" : "failed",
                   (long long)ms);
            // Flushed for each step, so the lines of finished steps are not lost if the process is
            // ended during a later one.
            fflush(stdout);
        }
        if (!ok) {
            std::string picture;
            if (!options.pictures.empty()) {
                std::string path = player.PicturePath(BaseName(options.file) + "-line" + std::to_string(s.line) + ".png");
                std::string ignored;
                if (player.Shot(path, &ignored))
                    picture = "\n  the screen then: " + path;
            }
            // Said before the phone stops, so nothing that goes wrong then
            // can hide it.
            Fail(options.file + ":" + std::to_string(s.line) + ": " + s.source + ": " + why + picture);
            fflush(stderr);
            phone.Shutdown();
            return kExitFailed;
        }
    }
    phone.Shutdown();
    const auto total = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    printf("%s: %zu steps passed (%lld ms)\n", options.file.c_str(), steps.size(), (long long)total);
    return 0;
}

}  // namespace handset
