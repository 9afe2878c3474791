/*
 * Runs the phone's visible side: one top-level window holding a screen built from a dialog
 * template in talkres.dll, with at most one pop-up or framed alert over it. Keys, buttons and soft
 * keys come in through Proc and ScreenProc and end in the call functions, which change the state
 * fields first and then redraw with Show or Refresh. Those fields have no lock and belong to the
 * window's thread; other threads queue into the inbox and post a message. Talk and VideoCall only
 * ask for a call: the call screen comes up from a queued outcome or an answered alert.
 */
#include "phonewindow.h"

#include <aygshell.h>
#include <commctrl.h>
#include <phone.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "coredll/automation/automation.h"
#include "coredll/platform.h"
#include "coredll/shell/shell.h"
#include "device/eventlog.h"
#include "device/text.h"
#include "hostclasses.h"
#include "optionshost.h"
#include "panelhost.h"
#include "phoneapp/phone.h"
#include "res/phonecommands.h"
#include "smartdial.h"

namespace phoneapp {
namespace {

const char16_t kPhoneClass[] = u"PhoneAppWindow";

// The phone window's own messages.
const UINT kInbox = WM_APP + 20;    // what other threads asked for waits in the inbox
// Posted to the window itself rather than handled on the spot, so that a burst of changes ends in
// one layout (see Handle).
const UINT kRelayout = WM_APP + 22;      // the screen or the work area changed
// The low-battery notification of talkres's idle-timer procedure: wParam
// the battery percentage.
const UINT kLowBattery = WM_USER + 250;

const UINT_PTR kIdleTimer = 1;     // AvoidSystemIdle, while a call is up
const UINT_PTR kElapsedTimer = 2;  // the call's elapsed time, once a second
// How often the idle timer is reset during a call: well inside the
// device's shortest idle timeout (one minute).
const UINT kIdleTickMs = 10000;
// How old a video-call request may be when the call it asked for is set
// up: camdial records it just before it places the call.
const DWORD kVideoRequestAgeMs = 30000;
// The longest number the accumulator takes (a calling number's limit).
const size_t kMaxDigits = 80;


// These exports of talkres.dll are looked up by name at run time, so the compiler cannot notice
// when a signature here differs from the DLL's.
typedef HANDLE(WINAPI *PFN_TurnOnLED)(void);
typedef BOOL(WINAPI *PFN_TurnOffLED)(void);
typedef BOOL(WINAPI *PFN_IsVTRegistered)(DWORD, DWORD *);

// While this is null, MenuChoice opens the platform's own panel. Atomic, so that it can be set
// from a thread other than the window's.
std::atomic<PhoneWindow::SettingsOpener> g_settings_opener{nullptr};

// The menu's entries, in order.
enum MenuEntry { kMenuVideoOptions, kMenuPhoneSettings, kMenuEntries };
// Indexed by MenuEntry, and the list's rows have the same order, so a chosen row is used directly
// as the index. A new entry needs both its enumerator before kMenuEntries and its text here, or
// Command reads past the end of this array.
const char16_t *const kMenuTexts[] = {u"Video call options", u"Phone settings"};

// Null when the module is not loaded or has no such export; each caller tests for that and does
// without the function. The cast goes through a plain function pointer because GetProcAddressW
// returns a generic one.
template <typename F>
F Export(HMODULE m, const char16_t *name)
{
    return m ? (F)(void (*)(void))GetProcAddressW(m, (LPCWSTR)name) : nullptr;
}

// True as well when the class exists already, as for a second phone started later in the same
// process. That is fine because Proc finds its object through the window's user data and not
// through the class. The last check covers another thread registering it in between.
bool RegisterPhoneClass(WNDPROC proc)
{
    WNDCLASSW wc = {};
    if (GetClassInfoW(nullptr, (LPCWSTR)kPhoneClass, &wc))
        return true;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = (LPCWSTR)kPhoneClass;
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    return RegisterClassW(&wc) != 0 || GetClassInfoW(nullptr, (LPCWSTR)kPhoneClass, &wc);
}

// The template of a screen at the screen's size now.
bool TemplateNow(PhoneScreen which, TemplateChoice *choice, std::string *why)
{
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    if (ScreenTemplate(which, cx, cy, choice))
        return true;
    *why = "no template for the " + std::string(PhoneScreenName(which)) + " screen at " + std::to_string(cx) + "x" +
           std::to_string(cy);
    return false;
}

RECT WorkArea()
{
    RECT wa = {0, 0, 0, 0};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0);
    return wa;
}

// A client rectangle starts at 0,0, so right and bottom are the width and height. It stays 0 by 0
// when the rectangle cannot be read.
SIZE ClientSize(HWND hwnd)
{
    RECT rc = {0, 0, 0, 0};
    GetClientRect(hwnd, &rc);
    return SIZE{rc.right, rc.bottom};
}

// A control that the template does not have is skipped, which lets Prepare hand one list of ids to
// every screen.
void Hide(HWND dlg, int id)
{
    if (HWND c = GetDlgItem(dlg, id))
        ShowWindow(c, SW_HIDE);
}

std::string Utf8(const std::u16string &s) { return device::ToUtf8(s); }

// The menu's list view keeps the arrows; the phone's other keys (Esc,
// Enter, Talk, End, the digits) go on to the pop-up, as the host wants them.
std::atomic<WNDPROC> g_list_proc{nullptr};

// Takes the place of the list view's own window procedure. Every key press but Up and Down, and
// every character, goes to the dialog that holds the list, where OnScreenMessage handles it;
// without this the list would keep Esc and Enter to itself while it has the focus.
LRESULT CALLBACK ListKeysProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WNDPROC prev = g_list_proc.load();
    if ((msg == WM_KEYDOWN && wParam != VK_UP && wParam != VK_DOWN) || msg == WM_CHAR)
        return SendMessageW(GetParent(hwnd), msg, wParam, lParam);
    return prev ? CallWindowProcW(prev, hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Minutes are not folded into hours: 65000 ms gives "1:05" and 3725000 ms gives "62:05". The
// largest DWORD gives "71582:47", which fits the buffer.
std::u16string Elapsed(DWORD ms)
{
    const unsigned s = ms / 1000;
    char buf[16];
    snprintf(buf, sizeof buf, "%u:%02u", s / 60, s % 60);
    return device::ToUtf16(buf);
}

}  // namespace

void PhoneWindow::SetSettingsOpener(SettingsOpener opener) { g_settings_opener = opener; }

PhoneWindow::PhoneWindow(Phone *phone) : phone_(phone) {}

// The order matters. The timer and the LED need the window and talkres, so they stop first; the
// user data is cleared before the window is destroyed, so that its last messages no longer reach
// this object; the libraries go last, since the screens and the timer procedure come from them.
PhoneWindow::~PhoneWindow()
{
    StopIdleTimer();
    if (led_)
        Led(false);
    ClosePopup();
    if (hwnd_) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    relay_.reset();
    if (res_)
        FreeLibrary(res_);
    if (talkres_)
        FreeLibrary(talkres_);
}

// On failure the members made so far stay set and the destructor releases them, so a phone window
// whose Create failed can only be destroyed. GetLastError is read right after the failing call,
// before anything else can change it.
bool PhoneWindow::Create(std::string *why)
{
    talkres_ = LoadLibraryW(u"talkres.dll");
    if (!talkres_) {
        *why = "talkres.dll is not in the image's \\Windows (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    res_ = LoadLibraryW(u"phoneres.dll");
    if (!res_) {
        *why = "phoneres.dll is not in the image's \\Windows (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    InitCommonControls();
    if (!RegisterHostClasses() || !RegisterPhoneClass(Proc)) {
        *why = "the phone's window classes cannot be registered";
        return false;
    }
    const RECT wa = WorkArea();
    hwnd_ = CreateWindowExW(0, (LPCWSTR)kPhoneClass, u"Phone", WS_VISIBLE, wa.left, wa.top, wa.right - wa.left,
                            wa.bottom - wa.top, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd_) {
        *why = "the phone's window cannot be made (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    // Until this line Proc finds no object and leaves the messages of the window's creation to the
    // default procedure.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, (LONG_PTR)this);
    if (!Show(PhoneScreen::DialPad, why))
        return false;
    SetForegroundWindow(hwnd_);
    SetFocus(hwnd_);
    published_ = Compute();
    return true;
}

// The screen below stays in s.screen while a pop-up is open, but the template and frame ids are
// then the pop-up's. During a call the accumulator field holds the digits typed in the call, not
// the number dialled.
PhoneState PhoneWindow::Compute() const
{
    PhoneState s;
    s.screen = current_;
    s.has_popup = popup_ != nullptr;
    s.popup = popup_kind_;
    s.template_id = popup_ ? popup_choice_.id : choice_.id;
    s.frame_id = popup_ ? popup_choice_.frame : 0;
    s.accumulator = in_call_ ? tones_ : accumulator_;
    s.number = number_;
    s.in_call = in_call_;
    s.ringing = ringing_;
    s.video = video_;
    s.led_on = led_;
    s.idle_timer = idle_timer_;
    s.low_battery = low_battery_;
    return s;
}

// ---------------------------------------------------------------------------
// Screens

void PhoneWindow::FitToWorkArea()
{
    const RECT wa = WorkArea();
    SetWindowPos(hwnd_, nullptr, wa.left, wa.top, wa.right - wa.left, wa.bottom - wa.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void PhoneWindow::SetMenuBar(HWND owner, int menu)
{
    // The phone's window keeps its bar while its keys stay (a new bar
    // changes the work area for a moment).
    if (owner == hwnd_) {
        if (bar_menu_ == menu)
            return;
        bar_menu_ = menu;
    }
    // The bar's layout comes from phoneres.dll, while the screens come from talkres.dll.
    SHMENUBARINFO mbi = {};
    mbi.cbSize = sizeof mbi;
    mbi.hwndParent = owner;
    mbi.nToolBarId = (UINT)menu;
    mbi.hInstRes = (HINSTANCE)res_;
    // A missing bar is logged but not fatal: the hardware keys reach the window without it.
    if (!SHCreateMenuBar(&mbi))
        device::EventBuilder("phone.screen.failed").Utf8("why", "the menu bar cannot be made").Num("menu", menu);
}

// Replaces the phone's own screen. A framed template goes to OpenPopup instead, and then screen_,
// current_ and choice_ keep describing the screen below it. When the new screen cannot be made,
// the old one stays up with its state unchanged.
bool PhoneWindow::Show(PhoneScreen which, std::string *why)
{
    TemplateChoice choice;
    if (!TemplateNow(which, &choice, why))
        return false;
    // The alert in a frame is a window of its own over the dial pad or the
    // call below it.
    if (choice.frame)
        return OpenPopup(which, why);
    const int menu = which == PhoneScreen::CallAlert ? IDM_ALERT : which == PhoneScreen::Call ? IDM_CALL : IDM_DIALPAD;
    // The bar comes first because it can change the work area; the window is then fitted to what
    // is left, and the controls are laid out for the window's final size.
    SetMenuBar(hwnd_, menu);
    FitToWorkArea();
    HWND made = CreateFromTemplate(talkres_, choice.id, hwnd_, true, ScreenProc, (LPARAM)this, why);
    if (!made)
        return false;
    // The old screen is destroyed only after the new one is shown, so the window is never seen
    // empty between the two.
    HWND old = screen_;
    screen_ = made;
    current_ = which;
    choice_ = choice;
    Prepare(which);
    FitControls(screen_, choice.scale, ClientSize(hwnd_));
    ShowWindow(screen_, SW_SHOW);
    if (old)
        DestroyWindow(old);
    Refresh();
    // The focus belongs to the top-level window and not to the screen inside it, because Handle is
    // what acts on the phone's keys. An open pop-up keeps its focus.
    if (!popup_)
        SetFocus(hwnd_);
    device::EventBuilder("phone.screen").Utf8("screen", PhoneScreenName(which)).Num("template", choice.id);
    return true;
}

// Opens a pop-up in place of the one that is up. A framed template makes two windows, the frame on
// top and the content within it; otherwise one window is both. If the content cannot be made, the
// frame is destroyed again and no pop-up is left.
bool PhoneWindow::OpenPopup(PhoneScreen which, std::string *why)
{
    TemplateChoice choice;
    if (!TemplateNow(which, &choice, why))
        return false;
    // Command fills menu_ before it calls this, and ClosePopup empties it, so the entries are
    // carried across the close for Prepare to list.
    std::vector<std::u16string> entries = menu_;
    ClosePopup();
    menu_ = entries;
    const int menu = which == PhoneScreen::CallAlert ? IDM_ALERT : IDM_POPUP;
    HWND top = nullptr, content = nullptr;
    if (choice.frame) {
        top = CreateFromTemplate(talkres_, choice.frame, hwnd_, false, ScreenProc, (LPARAM)this, why);
        if (!top)
            return false;
        content = CreateFromTemplate(talkres_, choice.id, top, true, ScreenProc, (LPARAM)this, why);
        if (!content) {
            DestroyWindow(top);
            return false;
        }
    } else {
        top = content = CreateFromTemplate(talkres_, choice.id, hwnd_, false, ScreenProc, (LPARAM)this, why);
        if (!top)
            return false;
    }
    SetWindowTextW(top, which == PhoneScreen::CallerList ? u"Callers" : which == PhoneScreen::ListView ? u"Menu"
                                                                                                         : u"Phone");
    // popup_ is the window whose controls are looked up. frame_ is set only when another window
    // lies around it, and is then the one to destroy and to give the focus.
    frame_ = choice.frame ? top : nullptr;
    popup_ = content;
    popup_kind_ = which;
    popup_choice_ = choice;
    SetMenuBar(top, menu);
    // Read after the pop-up's own menu bar is made, since that bar can change the work area.
    const RECT wa = WorkArea();
    SetWindowPos(top, HWND_TOP, wa.left, wa.top, wa.right - wa.left, wa.bottom - wa.top, SWP_NOACTIVATE);
    if (content != top)
        SetWindowPos(content, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
    Prepare(which);
    FitControls(content, choice.scale, ClientSize(top));
    ShowWindow(content, SW_SHOW);
    ShowWindow(top, SW_SHOW);
    SetForegroundWindow(top);
    SetFocus(top);
    Refresh();
    device::EventBuilder("phone.screen")
        .Utf8("screen", PhoneScreenName(which))
        .Num("template", choice.id)
        .Num("frame", choice.frame);
    return true;
}

// Asks the other top-level windows of this thread to cancel. The message is posted, so each dialog
// ends in its own message loop and not inside this function.
void PhoneWindow::CancelDialogs()
{
    for (HWND h : wince::TopLevelWindows(GetCurrentThreadId())) {
        if (h == hwnd_ || h == popup_ || h == frame_ || wince::MenuBarOf(hwnd_) == h)
            continue;
        PostMessageW(h, WM_COMMAND, IDCANCEL, 0);
    }
}

// Also used when no pop-up may be open: then it only empties menu_ and leaves the focus alone. The
// members are cleared before the window is destroyed, so messages sent during the destruction no
// longer find a pop-up. Destroying the frame takes its content along.
void PhoneWindow::ClosePopup()
{
    HWND top = frame_ ? frame_ : popup_;
    frame_ = popup_ = nullptr;
    menu_.clear();
    if (top) {
        DestroyWindow(top);
        if (hwnd_) {
            SetForegroundWindow(hwnd_);
            SetFocus(hwnd_);
        }
    }
}

void PhoneWindow::Relayout()
{
    // Every screen made again from its template for the new size or work
    // area: the phone's own screen, then the pop-up or the framed alert.
    std::string why;
    const bool had_popup = popup_ != nullptr;
    const PhoneScreen popup_kind = popup_kind_;
    std::vector<std::u16string> menu = menu_;
    if (had_popup)
        ClosePopup();
    PhoneScreen base = current_;
    // A framed alert leaves current_ at the screen below it, so the alert has to be asked for by
    // ringing_.
    if (ringing_ && base != PhoneScreen::CallAlert)
        base = PhoneScreen::CallAlert;
    if (!Show(base, &why))
        device::EventBuilder("phone.screen.failed").Utf8("why", why);
    // An alert is not opened here, because the Show above has already done so.
    if (had_popup && popup_kind != PhoneScreen::CallAlert) {
        if (!OpenPopup(popup_kind, &why))
            device::EventBuilder("phone.screen.failed").Utf8("why", why);
    }
}

// The texts and the controls this host shows on each screen; the ones it
// does not use are hidden (the template keeps them for hosts that do).
void PhoneWindow::Prepare(PhoneScreen which)
{
    // Show and OpenPopup set screen_ or popup_ before they call this. The alert can be either,
    // depending on whether its template has a frame.
    HWND d = IsPopup(which) || (which == PhoneScreen::CallAlert && popup_) ? popup_ : screen_;
    if (!d)
        return;
    for (int id : {3021, 3022, 3023, 3024, 3025, 3002, 3013, 23029, 23030, 23057, 23038, 23053, 23039, 23062})
        Hide(d, id);
    switch (which) {
    case PhoneScreen::DialPad:
        for (int id : {23027, 23008, 23007, 3012, 3014, 3016, 3017, 23061, 3018})
            Hide(d, id);
        break;
    case PhoneScreen::Call:
        // One set of buttons: rows A and B; the small owner-drawn ones, the
        // middle Talk, the drop-down list and the cover are not used.
        for (int id : {23012, 3003, 3004, 3005, 3006, 3007, 3008, 3009, 3010, 6512, 3054, 3055, 3056, 3053, 23030})
            Hide(d, id);
        break;
    case PhoneScreen::CallAlert:
        // The alerts park the branding line (x 999).
        for (int id : {3051, 3052, 3053, 3011, (int)kIdBranding})
            Hide(d, id);
        SetText(kIdAlertText, u"Incoming call", d);
        break;
    case PhoneScreen::CallerList:
        SetText(kIdPopupTitle, u"Callers", d);
        SetText(kIdPopupSubtitle, u"Calls on this line", d);
        if (HWND b = GetDlgItem(d, kIdPopupButton))
            EnableWindow(b, FALSE);  // a private talk needs a second call
        break;
    case PhoneScreen::ListView: {
        SetText(kIdListTitle, u"Menu", d);
        SetText(kIdListSubtitle, u"Choose an entry", d);
        Hide(d, kIdPopupButton);
        HWND lv = GetDlgItem(d, kIdListView);
        if (lv) {
            // Each list is a new window, so its procedure is replaced every time. The check below
            // keeps ListKeysProc from being stored as its own predecessor, which would make it
            // call itself without end.
            WNDPROC prev = (WNDPROC)SetWindowLongPtrW(lv, GWLP_WNDPROC, (LONG_PTR)ListKeysProc);
            if (prev != ListKeysProc)
                g_list_proc = prev;
            // In report view a list shows no rows until it has a column; this one takes the whole
            // width and has no heading text.
            LVCOLUMNW col = {};
            col.mask = LVCF_WIDTH;
            RECT rc;
            GetClientRect(lv, &rc);
            col.cx = rc.right;
            SendMessageW(lv, LVM_INSERTCOLUMNW, 0, (LPARAM)&col);
            for (size_t i = 0; i < menu_.size(); i++) {
                LVITEMW it = {};
                it.mask = LVIF_TEXT;
                it.iItem = (int)i;
                it.pszText = (LPWSTR)menu_[i].c_str();
                SendMessageW(lv, LVM_INSERTITEMW, 0, (LPARAM)&it);
            }
            // The first entry chosen, as a menu opens.
            LVITEMW sel = {};
            sel.stateMask = sel.state = LVIS_SELECTED | LVIS_FOCUSED;
            if (!menu_.empty())
                SendMessageW(lv, LVM_SETITEMSTATE, 0, (LPARAM)&sel);
        }
        break;
    }
    }
    // This control carries the battery text, so it is visible only when a percentage is known (-1
    // means none) and a call is up.
    if (HWND inv = GetDlgItem(d, kIdInvalidPhone))
        ShowWindow(inv, low_battery_ >= 0 && in_call_ ? SW_SHOW : SW_HIDE);
}

// Writes only when the text differs, because Refresh runs every second during a call and rewriting
// equal text would repaint the control each time. A null window means the phone's own screen, and
// a control that is missing there is ignored.
void PhoneWindow::SetText(int id, const std::u16string &text, HWND within)
{
    HWND d = within ? within : screen_;
    if (HWND c = d ? GetDlgItem(d, id) : nullptr) {
        WCHAR buf[512];
        int n = GetWindowTextW(c, buf, 512);
        if (std::u16string(buf, buf + std::max(n, 0)) != text)
            SetWindowTextW(c, (LPCWSTR)text.c_str());
    }
}

// The texts of the screen that is up, from the phone's state.
void PhoneWindow::Refresh()
{
    // The alert's texts go to the framed pop-up or to the full screen, whichever is up; with
    // neither, d is null and this part is skipped.
    HWND alert = popup_ && popup_kind_ == PhoneScreen::CallAlert ? popup_ : nullptr;
    HWND d = current_ == PhoneScreen::CallAlert ? screen_ : alert;
    SetText(kIdBranding, u"Velmor");
    if (d) {
        SetText(kIdBranding, u"Velmor", d);
        SetText(kIdCallAlertContact, number_, d);
    }
    if (current_ == PhoneScreen::DialPad) {
        SetText(kIdAccumulator, accumulator_);
        SetText(kIdCallState, u"");
        SetText(kIdCallerIdInfo, u"");
    } else if (current_ == PhoneScreen::Call) {
        std::u16string state = video_ ? u"Video call" : u"Call";
        if (held_)
            state += u", on hold";
        else if (muted_)
            state += u", muted";
        if (speaker_)
            state += u", speaker";
        SetText(kIdCallState, state);
        SetText(kIdCallerIdInfo, number_);
        SetText(kIdCallAccumulator, tones_);
        // The unsigned difference stays right when the tick count wraps around to 0 during a call.
        SetText(kIdElapsedTime, Elapsed(GetTickCount() - call_start_));
        SetText(kIdCallerList, number_ + (held_ ? u"  on hold" : u"  active"));
        SetText(kIdHold, held_ ? u"Resume" : u"Hold");
        SetText(kIdMute, muted_ ? u"Unmute" : u"Mute");
    }
    if (low_battery_ >= 0 && in_call_)
        SetText(kIdInvalidPhone, u"Battery low: " + device::ToUtf16(std::to_string(low_battery_)) + u"%");
    // The pop-up has its own control with this id, hence the explicit window; without it the text
    // would go to the call screen below.
    if (popup_ && popup_kind_ == PhoneScreen::CallerList)
        SetText(kIdCallerList, in_call_ ? number_ + (held_ ? u"  on hold" : u"  active") : u"No calls", popup_);
}

// ---------------------------------------------------------------------------
// The roads

void PhoneWindow::Relay(char16_t added, size_t before, size_t after)
{
    // The smart-dial user interface runs inside the phone application: as
    // digits are typed it tells matchpad's relay (and through it the worker
    // window) what the accumulator holds. A digit: RelayBuffer(the digit,
    // the new length); a deletion: RelayPair(the old length, the new one);
    // an accumulator emptied: RelaySignal.
    if (!relay_) {
        // Opened at the first change of the number and tried once only: when it fails, one event
        // is logged and typing goes on without the relay.
        relay_.reset(new smartdial::RelayClient());
        relay_open_ = SUCCEEDED(relay_->Open());
        if (!relay_open_)
            device::EventBuilder("phone.smartdial").Utf8("state", "unavailable");
    }
    if (!relay_open_)
        return;
    // Typing 5 after "12" sends Buffer('5', 3). Deleting it again sends Pair(3, 2), and deleting
    // the last digit left sends Signal. Clearing a number that was already empty sends nothing.
    if (added)
        relay_->Buffer((DWORD)added, (DWORD)after);
    else if (after > 0)
        relay_->Pair((DWORD)before, (DWORD)after);
    else if (before > 0)
        relay_->Signal();
}

// In a call the digit joins tones_ and is not relayed; otherwise it extends the number to dial.
// Either stops at 80 digits and drops the rest without a message, and digits typed while the phone
// rings are dropped too.
void PhoneWindow::Digit(char16_t c)
{
    if (in_call_) {
        if (tones_.size() < kMaxDigits) {
            tones_.push_back(c);
            Refresh();
        }
        return;
    }
    if (ringing_ || accumulator_.size() >= kMaxDigits)
        return;
    const size_t before = accumulator_.size();
    accumulator_.push_back(c);
    Refresh();
    Relay(c, before, accumulator_.size());
}

void PhoneWindow::Backspace()
{
    if (in_call_ || ringing_ || accumulator_.empty())
        return;
    const size_t before = accumulator_.size();
    accumulator_.pop_back();
    Refresh();
    Relay(0, before, accumulator_.size());
}

// One key for two things: it answers while the phone rings and otherwise dials the number typed.
// It does not touch in_call_, and the typed number stays, because the call screen waits for the
// outcome to come back through the inbox.
void PhoneWindow::Talk()
{
    if (ringing_) {
        Answer();
        return;
    }
    if (in_call_)
        return;
    if (accumulator_.empty())
        return;
    // Placed as every program places a call: the phone service takes it up
    // and runs the dial-request preprocessor (dialhook) on it.
    PHONEMAKECALLINFO call;
    memset(&call, 0, sizeof call);
    call.cbSize = sizeof call;
    call.dwFlags = PMCF_DEFAULT;
    call.pszDestAddress = (LPCWSTR)accumulator_.c_str();
    const LONG rc = PhoneMakeCall(&call);
    device::EventBuilder("phone.talk").Str("number", accumulator_).Num("result", rc);
}

void PhoneWindow::VideoCall()
{
    if (in_call_ || ringing_)
        return;
    // The video-call key's program, with the number to call (or without
    // one: it presses Talk). It runs as a process of its own; a thread of
    // this process waits for it, so the phone keeps taking its keys.
    std::string line = Utf8(accumulator_);
    // Points into line, which has to live until StartDeviceProgram returns.
    const std::string *cmd = accumulator_.empty() ? nullptr : &line;
    int pid = 0;
    std::string why;
    if (!wince::StartDeviceProgram(u"\\Windows\\camdial.exe", cmd, &pid, &why)) {
        device::EventBuilder("phone.videocall.failed").Utf8("why", why);
        return;
    }
    // The thread holds a copy of the pid and nothing of this object, so it may go on after the
    // window is gone.
    std::thread([pid] {
        wince::ProgramEnd end;
        wince::WaitForDeviceProgram(u"\\Windows\\camdial.exe", pid, &end);
    }).detach();
}

// Runs for each finished request that the inbox brings. A dialled call replaces one that is
// already up, which is ended first so that its event and length are logged before the new call
// starts.
void PhoneWindow::CallOutcome(const std::u16string &dest, const std::u16string &prefix, bool taken)
{
    if (taken) {
        // The preprocessor took the request over (dialhook places it again
        // with the caller-ID code; that call comes as a new one).
        device::EventBuilder("phone.call.taken").Str("number", dest);
        return;
    }
    if (ringing_)
        return;  // the alert keeps the screen; the network has the call
    if (in_call_)
        CallEnds("replaced");
    // Setting the call up: was it asked for with the video-call key?
    DWORD call_now = 0;
    auto is_vt = Export<PFN_IsVTRegistered>(talkres_, u"IsVTRegistered");
    // Without the export in talkres the call is shown as an ordinary one.
    const bool video = is_vt && is_vt(kVideoRequestAgeMs, &call_now);
    (void)prefix;
    CallStarts(dest, false, video);
}

// The state is complete before Show, since Prepare and Refresh read it to choose the controls and
// texts. ringing_ and in_call_ are never both set: this clears the one as it sets the other, and
// IncomingCall refuses a call while either is set.
void PhoneWindow::CallStarts(const std::u16string &number, bool incoming, bool video)
{
    in_call_ = true;
    ringing_ = false;
    incoming_ = incoming;
    video_ = video;
    muted_ = held_ = speaker_ = false;
    number_ = number;
    tones_.clear();
    call_start_ = GetTickCount();
    std::string why;
    ClosePopup();
    if (!Show(PhoneScreen::Call, &why))
        device::EventBuilder("phone.screen.failed").Utf8("why", why);
    SetTimer(hwnd_, kElapsedTimer, 1000, nullptr);
    // Comes after Show because its first tick can report a low battery at once, and that text
    // belongs on the call screen. For an answered call the timer is already running from the
    // ringing, and this does nothing.
    StartIdleTimer();
    device::EventBuilder("phone.call.started")
        .Str("number", number)
        .Raw("direction", incoming ? "in" : "out")
        .Raw("video", video ? "1" : "0");
}

// Does nothing without a call. The number is logged before it is cleared, and in_call_ is false
// before Show, so the dial pad comes up empty and without the battery text.
void PhoneWindow::CallEnds(const char *how)
{
    if (!in_call_)
        return;
    const DWORD length = GetTickCount() - call_start_;
    in_call_ = false;
    KillTimer(hwnd_, kElapsedTimer);
    StopIdleTimer();
    device::EventBuilder("phone.call.ended").Str("number", number_).Raw("how", how).Num("ms", length);
    number_.clear();
    tones_.clear();
    accumulator_.clear();
    low_battery_ = -1;
    ClosePopup();
    std::string why;
    if (!Show(PhoneScreen::DialPad, &why))
        device::EventBuilder("phone.screen.failed").Utf8("why", why);
}

// Closes a menu or caller list first and then still acts on what lies below: it rejects a ringing
// call, ends the current one, or clears the typed number. One press with the menu open during a
// call therefore does both.
void PhoneWindow::End()
{
    if (popup_ && popup_kind_ != PhoneScreen::CallAlert)
        ClosePopup();
    if (ringing_) {
        Reject();
        return;
    }
    if (in_call_) {
        CallEnds("end");
        return;
    }
    const size_t before = accumulator_.size();
    accumulator_.clear();
    Refresh();
    Relay(0, before, 0);
}

// The typed number is kept while the phone rings, so the dial pad shows it again after a
// rejection. An open pop-up is closed first, to leave the alert as the only window over the
// screen.
void PhoneWindow::IncomingCall(const std::u16string &number)
{
    if (ringing_ || in_call_) {
        // One call at a time: the network hears busy.
        device::EventBuilder("phone.call.busy").Str("number", number);
        return;
    }
    ringing_ = true;
    number_ = number;
    ClosePopup();
    std::string why;
    if (!Show(PhoneScreen::CallAlert, &why))
        device::EventBuilder("phone.screen.failed").Utf8("why", why);
    Refresh();
    Led(true);
    StartIdleTimer();
    device::EventBuilder("phone.call.incoming").Str("number", number);
}

// Leaves the idle timer running and the battery percentage in place, since both carry over into
// the call. An answered call is always shown as a plain one, not as video.
void PhoneWindow::Answer()
{
    if (!ringing_)
        return;
    Led(false);
    device::EventBuilder("phone.call.answered").Str("number", number_);
    ringing_ = false;
    const std::u16string number = number_;
    ClosePopup();
    CallStarts(number, true, false);
}

// Unlike Answer, it stops the idle timer and forgets the battery percentage, because no call
// follows.
void PhoneWindow::Reject()
{
    if (!ringing_)
        return;
    Led(false);
    StopIdleTimer();
    device::EventBuilder("phone.call.rejected").Str("number", number_);
    ringing_ = false;
    number_.clear();
    low_battery_ = -1;
    ClosePopup();
    std::string why;
    if (!Show(PhoneScreen::DialPad, &why))
        device::EventBuilder("phone.screen.failed").Utf8("why", why);
}

// TurnOnLED's handle is used only to tell whether the blinking started. When it did not, led_
// stays false and the destructor has nothing to turn off.
void PhoneWindow::Led(bool on)
{
    if (on) {
        auto turn_on = Export<PFN_TurnOnLED>(talkres_, u"TurnOnLED");
        HANDLE thread = turn_on ? turn_on() : nullptr;
        led_ = thread != nullptr;
        device::EventBuilder("phone.led").Raw("state", led_ ? "blinking" : "failed");
    } else {
        auto turn_off = Export<PFN_TurnOffLED>(talkres_, u"TurnOffLED");
        if (turn_off)
            turn_off();
        led_ = false;
        device::EventBuilder("phone.led").Raw("state", "off");
    }
}

// Safe to repeat: a timer that runs is left alone. Without the export no timer is set and
// idle_timer_ stays false.
void PhoneWindow::StartIdleTimer()
{
    if (idle_timer_)
        return;
    // talkres's timer procedure resets the idle timer and, while the
    // battery is low, sends the low-battery notification to this window.
    auto proc = Export<TIMERPROC>(talkres_, u"AvoidSystemIdle");
    if (!proc)
        return;
    idle_timer_ = SetTimer(hwnd_, kIdleTimer, kIdleTickMs, proc) != 0;
    // The first tick at once, so the call starts with the timer reset.
    if (idle_timer_)
        proc(hwnd_, WM_TIMER, kIdleTimer, GetTickCount());
}

void PhoneWindow::StopIdleTimer()
{
    if (!idle_timer_)
        return;
    KillTimer(hwnd_, kIdleTimer);
    idle_timer_ = false;
}

// The timer procedure can report the same percentage at each tick, so only a changed value is
// logged and drawn. A value that comes while the phone rings is kept but hidden; Prepare shows it
// once the call is answered.
void PhoneWindow::LowBattery(int percent)
{
    const bool first = low_battery_ != percent;
    low_battery_ = percent;
    if (first) {
        device::EventBuilder("phone.battery.low").Num("percent", percent);
        HWND d = screen_;
        if (HWND inv = d ? GetDlgItem(d, kIdInvalidPhone) : nullptr)
            ShowWindow(inv, in_call_ ? SW_SHOW : SW_HIDE);
        Refresh();
    }
}

// The menu closes first, so that a panel opens over the phone's window and not over the pop-up. An
// index outside the table only closes the menu. At the end the phone's window takes the foreground
// back for its keys.
void PhoneWindow::MenuChoice(int index)
{
    ClosePopup();
    if (index < 0 || index >= kMenuEntries)
        return;
    device::EventBuilder("phone.menu").Str("entry", kMenuTexts[index]);
    std::string why;
    bool ok = true;
    if (index == kMenuVideoOptions) {
        ok = RunVideoCallOptions(hwnd_, &why);
    } else if (index == kMenuPhoneSettings) {
        // The platform's phone settings control panel, with the plug-in's
        // Advanced page, owned by the phone's window.
        SettingsOpener open = g_settings_opener.load();
        ok = open ? open(hwnd_, &why) : controlpanel::OpenPhoneSettings(hwnd_, &why);
    }
    if (!ok) {
        device::EventBuilder("phone.menu.failed").Str("entry", kMenuTexts[index]).Utf8("why", why);
        MessageBoxW(hwnd_, (LPCWSTR)device::ToUtf16(why).c_str(), u"Phone", MB_OK | MB_ICONWARNING);
    }
    SetForegroundWindow(hwnd_);
    SetFocus(hwnd_);
}

void PhoneWindow::Command(int id)
{
    // KeyDigit gives 0 for an id that is not a dial-pad key, and such ids go on to the switch.
    if (char16_t d = KeyDigit(id)) {
        Digit(d);
        return;
    }
    std::string why;
    switch (id) {
    case kIdDelete: Backspace(); break;
    case kIdTalk: Talk(); break;
    case IDC_PHONE_END:
    case kIdEnd: End(); break;
    case IDC_PHONE_VIDEOCALL:
    case kIdVideo: VideoCall(); break;
    case IDC_PHONE_ANSWER: Answer(); break;
    case IDC_PHONE_IGNORE: Reject(); break;
    // Hold, mute and speaker only flip a flag that the call screen's texts show; CallStarts clears
    // all three for the next call.
    case kIdHold:
        held_ = !held_;
        Refresh();
        break;
    case kIdMute:
        muted_ = !muted_;
        Refresh();
        break;
    case kIdSpeaker:
        speaker_ = !speaker_;
        Refresh();
        break;
    case kIdCallers:
        if (!OpenPopup(PhoneScreen::CallerList, &why))
            device::EventBuilder("phone.screen.failed").Utf8("why", why);
        break;
    case kIdMenuButton:
    case kIdCallMenu:
    case IDC_PHONE_MENU:
        // The entries have to be in menu_ before OpenPopup, which lists them while it builds the
        // pop-up.
        menu_.assign(kMenuTexts, kMenuTexts + kMenuEntries);
        if (!OpenPopup(PhoneScreen::ListView, &why))
            device::EventBuilder("phone.screen.failed").Utf8("why", why);
        break;
    case IDC_PHONE_SELECT:
    case IDOK: {
        // In the menu, a selected entry is chosen. With nothing selected, IDOK closes the menu
        // while the Select key leaves it open. Any other pop-up closes on both, except the alert,
        // which waits for Answer or Reject.
        if (popup_ && popup_kind_ == PhoneScreen::ListView) {
            HWND lv = GetDlgItem(popup_, kIdListView);
            const int sel = lv ? (int)SendMessageW(lv, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED) : -1;
            if (sel >= 0)
                MenuChoice(sel);
            else if (id == IDOK)
                ClosePopup();
        } else if (popup_ && popup_kind_ != PhoneScreen::CallAlert) {
            ClosePopup();
        }
        break;
    }
    case IDC_PHONE_CANCEL:
    case IDCANCEL:
        // The alert does not close on Cancel, or the phone would go on ringing with nothing on the
        // screen to answer.
        if (popup_ && popup_kind_ != PhoneScreen::CallAlert)
            ClosePopup();
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Messages

void PhoneWindow::PostIncomingCall(const std::string &number)
{
    {
        // The entry is in the inbox before the message is posted, so the message always finds it.
        // The lock is released first, so the window's thread does not wait for it.
        std::lock_guard<std::mutex> lock(inbox_mu_);
        inbox_.push_back(Posted{true, device::ToUtf16(number), u"", false});
    }
    PostMessageW(hwnd_, kInbox, 0, 0);
}

void PhoneWindow::PostCallOutcome(const std::u16string &dest, const std::u16string &prefix, bool taken)
{
    {
        std::lock_guard<std::mutex> lock(inbox_mu_);
        inbox_.push_back(Posted{false, dest, prefix, taken});
    }
    PostMessageW(hwnd_, kInbox, 0, 0);
}

// Takes everything queued in one swap and handles it in order without the lock, so other threads
// can post meanwhile. One drain may serve several messages; the later ones then find the inbox
// empty and do nothing.
void PhoneWindow::DrainInbox()
{
    std::vector<Posted> got;
    {
        std::lock_guard<std::mutex> lock(inbox_mu_);
        got.swap(inbox_);
    }
    for (const Posted &p : got) {
        if (p.incoming)
            IncomingCall(p.number);
        else
            CallOutcome(p.number, p.prefix, p.taken);
    }
}

// Serves every screen, pop-up and frame. The object comes with WM_INITDIALOG and is kept in the
// dialog's user slot; messages before that are left to the default handling. FALSE for
// WM_INITDIALOG keeps the dialog from setting the focus itself.
INT_PTR CALLBACK PhoneWindow::ScreenProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        return FALSE;
    }
    auto *self = (PhoneWindow *)GetWindowLongPtrW(hwnd, DWLP_USER);
    INT_PTR result = FALSE;
    if (!self)
        return FALSE;
    Busy busy(self);
    if (self->OnScreenMessage(hwnd, msg, wParam, lParam, &result))
        return result;
    return FALSE;
}

bool PhoneWindow::OnScreenMessage(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR *result)
{
    switch (msg) {
    case WM_COMMAND:
        // The screens' buttons and the pop-ups' soft keys.
        Command(LOWORD(wParam));
        *result = TRUE;
        return true;
    case WM_NOTIFY: {
        const NMHDR *n = (const NMHDR *)lParam;
        // A tap on a menu entry chooses it.
        if (n && n->idFrom == (UINT_PTR)kIdListView && n->code == NM_CLICK && popup_kind_ == PhoneScreen::ListView) {
            const NMITEMACTIVATE *a = (const NMITEMACTIVATE *)lParam;
            // Posted, because choosing an entry destroys the list, which is still in the middle of
            // sending this notification. A tap beside the entries has the index -1 and is ignored.
            if (a->iItem >= 0)
                PostMessageW(hwnd_, WM_COMMAND, IDC_PHONE_SELECT, 0);
        }
        return false;
    }
    case WM_KEYDOWN:
    case WM_CHAR:
        // A pop-up (or its list) that has the focus passes the phone's keys on.
        if (dlg == popup_ || dlg == frame_) {
            // One press of Enter arrives as a key and then as a character. Passed on to Handle,
            // the character would press Talk and place a call.
            if (msg == WM_CHAR && (wParam == u'\r' || wParam == 0x1B)) {
                // Enter and Esc acted as keys already.
            } else if (msg == WM_KEYDOWN && wParam == VK_ESCAPE) {
                Command(IDCANCEL);
            } else if (msg == WM_KEYDOWN && wParam == VK_RETURN) {
                Command(IDC_PHONE_SELECT);
            } else if (msg == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN) &&
                       popup_kind_ == PhoneScreen::ListView) {
                HWND lv = GetDlgItem(popup_, kIdListView);
                int sel = (int)SendMessageW(lv, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
                const int count = (int)SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0);
                // Stops at the ends of the list. With two entries, Down on row 1 gives min(1, 2) =
                // 1 and Up on row 0 gives max(0, -1) = 0; with nothing selected (-1), either key
                // picks row 0.
                sel = wParam == VK_UP ? std::max(0, sel - 1) : std::min(count - 1, sel + 1);
                LVITEMW it = {};
                it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
                it.state = LVIS_SELECTED | LVIS_FOCUSED;
                SendMessageW(lv, LVM_SETITEMSTATE, (WPARAM)sel, (LPARAM)&it);
            } else {
                // Talk, End, the video key and the digits act as if the phone's window had the
                // focus itself.
                Handle(msg, wParam, lParam);
            }
            *result = TRUE;
            return true;
        }
        return false;
    case WM_DRAWITEM: {
        // The owner-drawn buttons this host shows: the dial pad's menu
        // button.
        const DRAWITEMSTRUCT *di = (const DRAWITEMSTRUCT *)lParam;
        if (!di)
            return false;
        const bool down = (di->itemState & ODS_SELECTED) != 0;
        HBRUSH face = CreateSolidBrush(down ? RGB(0x9C, 0xA8, 0xB8) : RGB(0xE4, 0xE7, 0xEC));
        RECT rc = di->rcItem;
        // White first and the face one pixel inside it, which leaves a thin white border around
        // the button.
        FillRect(di->hDC, &rc, (HBRUSH)GetStockObject(WHITE_BRUSH));
        InflateRect(&rc, -1, -1);
        FillRect(di->hDC, &rc, face);
        DeleteObject(face);
        LOGFONTW lf = {};
        // A negative height asks for the size of the characters without the extra leading. A
        // button 30 pixels high is 28 after the border, which gives 28 * 4 / 10 = 11; a very small
        // one still gets 6.
        lf.lfHeight = -std::max(6, (int)(rc.bottom - rc.top) * 4 / 10);
        lf.lfQuality = ANTIALIASED_QUALITY;
        memcpy(lf.lfFaceName, u"Tahoma", sizeof(u"Tahoma"));
        HFONT font = CreateFontIndirectW(&lf);
        HGDIOBJ old = SelectObject(di->hDC, font);
        SetBkMode(di->hDC, TRANSPARENT);
        SetTextColor(di->hDC, RGB(0x10, 0x10, 0x10));
        const std::u16string label = di->CtlID == (UINT)kIdMenuButton ? u"Menu" : u"";
        DrawTextW(di->hDC, (LPCWSTR)label.c_str(), (int)label.size(), &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        // The old font goes back before the new one is deleted, since a font must not be deleted
        // while it is selected.
        SelectObject(di->hDC, old);
        DeleteObject(font);
        *result = TRUE;
        return true;
    }
    default: return false;
    }
}

LRESULT CALLBACK PhoneWindow::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto *self = (PhoneWindow *)GetWindowLongPtrW(hwnd, GWLP_USERDATA);
    if (!self)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    Busy busy(self);
    return self->Handle(msg, wParam, lParam);
}

LRESULT PhoneWindow::Handle(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SETTINGCHANGE:
        // A rotation, the soft keyboard or a menu bar changed the screen or
        // the work area: laid out again once the change is complete.
        PostMessageW(hwnd_, kRelayout, 0, 0);
        return 0;
    case kRelayout: {
        MSG m;
        // Takes out the relayout messages that are already waiting, so one pass serves them all.
        while (PeekMessageW(&m, hwnd_, kRelayout, kRelayout, PM_REMOVE)) {
        }
        const RECT wa = WorkArea();
        RECT now;
        GetWindowRect(hwnd_, &now);
        TemplateChoice want;
        ScreenTemplate(current_, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), &want);
        const SIZE have = ClientSize(screen_);
        // Rebuilds only when the window, the template, its scale or the screen's size no longer
        // fits. A rebuild can itself change the work area and bring another WM_SETTINGCHANGE; once
        // everything fits, this test ends the cycle.
        if (memcmp(&wa, &now, sizeof wa) != 0 || want.id != choice_.id || want.scale != choice_.scale ||
            have.cx != wa.right - wa.left || have.cy != wa.bottom - wa.top)
            Relayout();
        return 0;
    }
    case WM_TIMER:
        // Only the elapsed-time timer comes here. The idle timer was set with talkres's procedure,
        // which gets its ticks directly.
        if (wParam == kElapsedTimer) {
            Refresh();
            return 0;
        }
        break;
    case kInbox:
        DrainInbox();
        return 0;
    case kLowBattery:
        LowBattery((int)wParam);
        return 0;
    case WM_COMMAND:
        Command(LOWORD(wParam));
        return 0;
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_TTALK: Talk(); return 0;
        case VK_TEND: End(); return 0;
        case kVideoCallKey: VideoCall(); return 0;
        case VK_ESCAPE: Command(IDCANCEL); return 0;
        default: break;
        }
        break;
    // Digits, Backspace and Enter act on the character and not on the key press, so one press
    // counts once. Other characters are swallowed.
    case WM_CHAR: {
        const char16_t c = (char16_t)wParam;
        if ((c >= u'0' && c <= u'9') || c == u'*' || c == u'#' || c == u'+')
            Digit(c);
        else if (c == 0x08)
            Backspace();
        else if (c == u'\r')
            Talk();
        return 0;
    }
    default: break;
    }
    return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

}  // namespace phoneapp
