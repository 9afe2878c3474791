// handset-pictures DIR: the documentation's pictures of the device screen,
// each made by the real code: talkres's forwarding query dialog waiting for
// the network, its set dialog with the warning of a failed update, a
// message box of MessageBoxW, and the contact sheet of talkres's 48
// templates. Each dialog runs modally on a UI thread of its own against the
// video-telephony stand-in (Velmor3GVT.dll) and the image's simulated
// network, as the options sheet runs it, and is driven through automation;
// once its thread is idle, the screen's top-level windows of that thread are
// drawn into a memory DC (windowpicture.h), so nothing needs to own the
// device screen.
//
// A program of its own rather than a verb of handset: it carries talkres's
// forwarding code compiled in (as the forwarding tests do), whose
// module-wide requests are taken from the heap when the program starts.
//
//   handset-pictures DIR     (the image is $HANDSET_IMAGE, else the default)
//
// Writes DIR/query.png (the query dialog waiting for the network),
// DIR/set-warning.png (the set dialog under the warning of a refused
// update), DIR/messagebox.png (MessageBoxW), each of the image's screen
// size, DIR/contact-sheet.png (talkres's templates), and the options sheet
// of CreateVTOpt on the whole screen, which the program then owns:
// DIR/options-240x320.png, -320x240 and -480x800, DIR/options-sip-240x320.png
// (the soft keyboard up) and DIR/options-chooser-240x320.png (the picture
// chooser), the sheet's call-services page (DIR/callservices-240x320.png,
// -480x800) and the forwarding settings sheet it opens after the query
// (DIR/cfsettings-240x320.png, -480x800), the screen's size put back
// afterwards; the stand-in network's answers and conditions are put back
// afterwards. Then the phone settings
// control panel (controlpanel.dll with CallPrefsPlus's Advanced page) on the
// whole screen: DIR/controlpanel-advanced-240x320.png, -320x240 (where the
// page scrolls) and -480x800, the Advanced tab chosen and its first option
// ticked, then cancelled. Exit 0, 1 when a dialog does
// not come up or a file cannot be written (the cause named on stderr), 2
// for a wrong command line.

#include <windows.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "cli.h"
#include "device/uirequests.h"
#include "phoneapp/phone.h"
#include "coredll/platform.h"
#include "coredll/automation/automation.h"
#include "device/store.h"
#include "device/text.h"
#include "fileio.h"
#include "forwarding/forwarding.h"
#include "layoutpictures.h"
#include "network.h"
#include "panelhost.h"
#include "device/png.h"
#include "windowpicture.h"

namespace handset {
namespace {

// Runs a modal body on a thread with its own message queue.
class UiThread {
public:
    explicit UiThread(std::function<void()> body)
    {
        std::atomic<bool> started{false};
        thread_ = std::thread([this, body, &started] {
            MSG m;
            PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
            tid_ = GetCurrentThreadId();
            started = true;
            body();
            done_ = true;
        });
        while (!started)
            std::this_thread::yield();
    }
    ~UiThread()
    {
        // A body still running (a picture failed before its answer) is
        // asked to end through its windows, as a user closes them, for up
        // to five seconds; one that still runs is left to the process's end
        // rather than waited for.
        if (!thread_.joinable())
            return;
        for (int i = 0; i < 20 && !done_; ++i)
            Sleep(5);
        for (int i = 0; i < 100 && !done_; ++i) {
            for (HWND h : wince::TopLevelWindows(tid_))
                PostMessageW(h, WM_CLOSE, 0, 0);
            Sleep(50);
        }
        if (done_)
            thread_.join();
        else
            thread_.detach();
    }
    DWORD tid() const { return tid_; }

private:
    std::thread thread_;
    std::atomic<bool> done_{false};
    DWORD tid_ = 0;
};

const COLORREF kDesktop = RGB(0x40, 0x40, 0x40);

// The screen as the thread's top-level windows show on it, from the bottom
// of the z order up, each at its place.
bool ScreenOf(DWORD thread, Shot *out, std::string *why)
{
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    Picture pic(cx, cy);
    if (!pic.ok()) {
        *why = pic.why();
        return false;
    }
    RECT all = {0, 0, cx, cy};
    pic.Fill(all, kDesktop);
    std::vector<HWND> windows = wince::TopLevelWindows(thread);
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (!IsWindowVisible(*it))
            continue;
        POINT origin = {0, 0};
        ClientToScreen(*it, &origin);
        DrawWindowTree(pic.dc(), *it, origin.x, origin.y);
    }
    out->width = cx;
    out->height = cy;
    out->pixels.assign(pic.pixels(), pic.pixels() + (size_t)cx * cy);
    return true;
}

bool WriteShot(const std::string &dir, const std::string &name, const Shot &s, std::string *why)
{
    std::string png;
    // Kept in the repository: the smallest file.
    if (!device::EncodePng(s.pixels.data(), s.width, s.height, s.width * 4, &png, why, 9)) {
        *why = "cannot encode " + name + ": " + *why;
        return false;
    }
    return WriteFileReplacing(dir + "/" + name, png, why);
}

// The network's answers as they were, put back when the pictures are done.
class NetworkAsItWas {
public:
    explicit NetworkAsItWas(device::Store *store)
        : store_(store), before_(vtnet::LoadBehaviour(store)), state_(vtnet::LoadState(store))
    {
    }
    ~NetworkAsItWas()
    {
        vtnet::SetSilent(store_, before_.silent);
        vtnet::SetDelay(store_, before_.delay_ms);
        vtnet::SetFailNext(store_, false, before_.fail_next_set);
        vtnet::SaveState(store_, state_);
    }

private:
    device::Store *store_;
    vtnet::Behaviour before_;
    vtnet::NetworkState state_;
};

// The query dialog while the network has not answered yet.
bool QueryPicture(HINSTANCE talkres, device::Store *store, Shot *out, std::string *why)
{
    vtnet::SetSilent(store, true);
    VideoCFInfo info;
    memset(&info, 0, sizeof info);
    UiThread ui([&] { RunCFQueryDialog(nullptr, talkres, &info); });
    HWND dlg = wince::WaitForUiWindow(wince::WindowQuery().Class(WC_DIALOG).TopLevel().Thread(ui.tid()));
    if (!dlg) {
        *why = "the query dialog did not come up: " + wince::LastAutomationError();
        return false;
    }
    const bool ok = ScreenOf(ui.tid(), out, why);
    HWND cancel = wince::FindUiWindow(wince::WindowQuery().Within(dlg).Id(IDCANCEL));
    if (cancel)
        wince::Click(cancel);
    return ok;
}

// The set dialog under the warning of an update the network refused.
bool SetPicture(HINSTANCE talkres, device::Store *store, Shot *out, std::string *why)
{
    vtnet::SetSilent(store, false);
    vtnet::SetDelay(store, 50);
    vtnet::SetFailNext(store, false, 1);
    VideoCFInfo info;
    memset(&info, 0, sizeof info);
    info.bBusy = 1;
    info.bBusyChanged = 1;
    const char16_t number[] = u"+49 30 1234567";
    memcpy(info.szBusy, number, sizeof number);
    UiThread ui([&] { RunCFSetDialog(nullptr, talkres, &info); });
    wince::MessageBoxState box;
    if (!wince::WaitForMessageBox(&box, wince::kAutomationTimeoutMs, ui.tid())) {
        *why = "the set dialog's warning did not come up: " + wince::LastAutomationError();
        return false;
    }
    const bool ok = ScreenOf(ui.tid(), out, why);
    wince::AnswerMessageBox(IDCANCEL, wince::kAutomationTimeoutMs, ui.tid());
    return ok;
}

bool MessageBoxPicture(Shot *out, std::string *why)
{
    UiThread ui([] {
        MessageBoxW(nullptr, u"The forwarding settings were saved. They take effect with the next video call.",
                    u"Video call forwarding", MB_OK | MB_ICONINFORMATION);
    });
    wince::MessageBoxState box;
    if (!wince::WaitForMessageBox(&box, wince::kAutomationTimeoutMs, ui.tid())) {
        *why = "the message box did not come up: " + wince::LastAutomationError();
        return false;
    }
    const bool ok = ScreenOf(ui.tid(), out, why);
    wince::AnswerMessageBox(IDOK, wince::kAutomationTimeoutMs, ui.tid());
    return ok;
}

bool SheetPicture(HMODULE talkres, Shot *out, std::string *why)
{
    std::vector<wince::ModuleDialog> dialogs;
    if (!wince::ReadModuleDialogs(talkres, &dialogs)) {
        *why = "talkres.dll holds no dialog templates";
        return false;
    }
    std::vector<const wince::ModuleDialog *> drawn;
    for (const wince::ModuleDialog &d : dialogs)
        if (d.parsed)
            drawn.push_back(&d);
    std::vector<Shot> shots;
    return DrawTemplates(talkres, dialogs, drawn, &shots, why) && ContactSheet(shots, out, why);
}

typedef int(WINAPI *PFN_CreateVTOpt)(HWND);

// The screen as it shows, navigation bar, menu bar and soft keyboard
// included: this program owns the screen for the options sheet's pictures.
bool WholeScreen(Shot *out, std::string *why)
{
    wince::Screenshot shot;
    if (!wince::TakeScreenshot(nullptr, &shot)) {
        *why = "no screenshot: " + wince::LastAutomationError();
        return false;
    }
    out->width = shot.width;
    out->height = shot.height;
    out->pixels = shot.pixels;
    return true;
}

// What the options sheet's picture shows besides the display options page:
// the soft keyboard, the chooser, or the about page, the call-services page
// or the forwarding settings sheet that the call-services page opens instead.
enum class SheetExtra { None, SoftKeyboard, Chooser, About, CallServices, ForwardingSettings };

// The network the forwarding pictures show: forwarding on no answer after
// 20 seconds and when busy, each to its number, answered at once.
void ShowForwardingNetwork(device::Store *store)
{
    vtnet::NetworkState state;
    state.conditions[vtnet::kNoAns].active = true;
    state.conditions[vtnet::kNoAns].number = u"+493012345670";
    state.conditions[vtnet::kBusy].active = true;
    state.conditions[vtnet::kBusy].number = u"+491701234567";
    state.noans_time = 20;
    vtnet::SaveState(store, state);
    vtnet::SetSilent(store, false);
    vtnet::SetDelay(store, 0);
}

// The second property sheet of the UI thread: the forwarding settings sheet
// over the options sheet, once its thread is idle.
HWND WaitForSecondSheet(DWORD thread, DWORD timeout_ms)
{
    for (DWORD waited = 0; waited < timeout_ms; waited += 5) {
        std::vector<HWND> sheets = wince::FindWindows(wince::WindowQuery().Class(u"PropSheet").Thread(thread));
        if (sheets.size() >= 2 && wince::WaitForThreadIdle(thread, timeout_ms))
            return sheets[0];
        Sleep(5);
    }
    return nullptr;
}

// The options sheet of talkres's CreateVTOpt at a screen size: the display
// options page as it opens, with the soft keyboard up, or with the picture
// chooser that its Browse button opens.
bool OptionsPicture(HMODULE talkres, int cx, int cy, SheetExtra extra, Shot *out, std::string *why)
{
    PFN_CreateVTOpt create = (PFN_CreateVTOpt)(void (*)(void))GetProcAddressW(talkres, u"CreateVTOpt");
    if (!create) {
        *why = "talkres.dll has no CreateVTOpt";
        return false;
    }
    if (!wince::OwnScreen(why))
        return false;
    if (!wince::SetScreenSize(cx, cy)) {
        *why = "cannot turn the screen to " + std::to_string(cx) + "x" + std::to_string(cy) + ": " +
               wince::LastAutomationError();
        return false;
    }
    UiThread ui([create] { create(nullptr); });
    HWND sheet = wince::WaitForUiWindow(wince::WindowQuery().Class(u"PropSheet"));
    if (!sheet) {
        *why = "the options sheet did not come up: " + wince::LastAutomationError();
        return false;
    }
    bool ok = true;
    wince::SheetState st;
    if (extra == SheetExtra::SoftKeyboard) {
        // The picture's path (7200) typed: the mute-video choice with a picture first.
        ok = wince::ReadSheet(sheet, &st) && wince::ChooseItem(GetDlgItem(st.page, 1040), 2) &&
             wince::Click(GetDlgItem(st.page, 7200)) && wince::SetSoftKeyboardUp(true);
    } else if (extra == SheetExtra::Chooser) {
        wince::FileChooserState chooser;
        ok = wince::ReadSheet(sheet, &st) && wince::ChooseItem(GetDlgItem(st.page, 1040), 2) &&
             wince::Click(GetDlgItem(st.page, 7201)) && wince::WaitForFileChooser(&chooser);
    } else if (extra == SheetExtra::About) {
        ok = wince::ChooseTabText(sheet, u"About");
    } else if (extra == SheetExtra::CallServices) {
        // The service selected, as the user does before opening it.
        ok = wince::ChooseTabText(sheet, u"Call services") && wince::ReadSheet(sheet, &st) &&
             wince::ChooseItem(GetDlgItem(st.page, 7206), 0);
    }
    HWND settings = nullptr;
    if (extra == SheetExtra::ForwardingSettings) {
        ShowForwardingNetwork(device::Store::Get());
        ok = wince::ChooseTabText(sheet, u"Call services") && wince::ReadSheet(sheet, &st) &&
             wince::ChooseItem(GetDlgItem(st.page, 7206), 0) && wince::Click(GetDlgItem(st.page, 7205)) &&
             (settings = WaitForSecondSheet(GetWindowThreadProcessId(sheet, nullptr), wince::kAutomationTimeoutMs));
    }
    if (!ok)
        *why = "the options sheet did not take the user's steps: " + wince::LastAutomationError();
    ok = ok && WholeScreen(out, why);
    if (extra == SheetExtra::Chooser)
        wince::CancelFileChooser();
    if (extra == SheetExtra::SoftKeyboard)
        wince::SetSoftKeyboardUp(false);
    if (settings)
        PostMessageW(settings, WM_COMMAND, IDCANCEL, 0);
    wince::WaitForThreadIdle(GetWindowThreadProcessId(sheet, nullptr), wince::kAutomationTimeoutMs);
    PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
    return ok;
}

// The phone's screens (phoneapp::Phone owning the screen) at a size: the
// dial pad with a number typed, the call it dials, the incoming-call alert.
enum class PhoneStep { DialPad, Call, Alert };

bool PhonePicture(int cx, int cy, PhoneStep step, Shot *out, std::string *why)
{
    device::Store *store = device::Store::Get();
    if (!store || !store->SetSetting("screen.size", std::to_string(cx) + "x" + std::to_string(cy))) {
        *why = "cannot set the screen size";
        return false;
    }
    phoneapp::Phone phone;
    if (!phone.Start(why))
        return false;
    auto wait = [&](const std::function<bool(const phoneapp::PhoneState &)> &done) {
        for (int i = 0; i < 2500; i++) {
            phoneapp::PhoneState st;
            if (phone.Snapshot(&st) && done(st))
                return true;
            Sleep(2);
        }
        return false;
    };
    bool ok = true;
    for (const char *d = "0301234567"; *d && ok; ++d)
        ok = wince::PressKey(phone.window(), (BYTE)*d);
    if (ok && step == PhoneStep::Call)
        ok = wince::PressKey(phone.window(), VK_TTALK) && wait([](const phoneapp::PhoneState &st) { return st.in_call; });
    if (ok && step == PhoneStep::Alert) {
        ok = wince::PressKey(phone.window(), VK_TEND);
        if (ok && phone.ui().worker()) {
            int64_t id = 0;
            ok = device::SubmitUiRequest(store, device::UiCallRequest("+49 30 1234567"), &id, why) &&
                 wait([](const phoneapp::PhoneState &st) { return st.ringing; });
        }
    }
    if (ok)
        ok = wince::WaitForThreadIdle(phone.ui_thread(), wince::kAutomationTimeoutMs);
    if (!ok && why->empty())
        *why = "the phone did not take the steps: " + wince::LastAutomationError();
    ok = ok && WholeScreen(out, why);
    phone.Stop();
    return ok;
}

const InputKind kLogoInput = {"logo bitmap", (size_t)1 << 20, nullptr};

// The about page's logos: a fresh image has none, so the default device's
// are put in \Windows for the pictures and taken away again afterwards.
class AboutLogos {
public:
    AboutLogos()
    {
        for (const char *name : {"VELMORABOUTLOGO.BMP", "VELMORABOUTLOGO2.BMP"}) {
            const std::u16string device = u"\\Windows\\" + device::ToUtf16(name);
            if (GetFileAttributesW(device.c_str()) != INVALID_FILE_ATTRIBUTES)
                continue;
            std::string bytes, why;
            if (!ReadInputFile(std::string(HANDSET_PROVISION_DIR) + "/root/Windows/" + name, kLogoInput, &bytes,
                               &why))
                continue;
            HANDLE h = CreateFileW(device.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                   nullptr);
            if (h == INVALID_HANDLE_VALUE)
                continue;
            DWORD written = 0;
            WriteFile(h, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
            CloseHandle(h);
            added_.push_back(device);
        }
    }
    ~AboutLogos()
    {
        for (const std::u16string &device : added_)
            DeleteFileW(device.c_str());
    }

private:
    std::vector<std::u16string> added_;
};

const char16_t kLargeBtnKey[] = u"SoftWare\\Velmor\\DialStage\\LargeBtn";

// The dialer's large-button mode (DialerMode 5, LargeMode 12) for the about
// page's large-button pictures; the values as they were put back after.
class LargeButtonMode {
public:
    LargeButtonMode()
    {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kLargeBtnKey, 0, nullptr, 0, 0, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return;
        for (Value &v : values_) {
            DWORD size = sizeof v.before;
            v.had = RegQueryValueExW(key, v.name, nullptr, &v.type, (BYTE *)&v.before, &size) == ERROR_SUCCESS &&
                    v.type == REG_DWORD;
            RegSetValueExW(key, v.name, 0, REG_DWORD, (const BYTE *)&v.large, sizeof v.large);
        }
        RegCloseKey(key);
    }
    ~LargeButtonMode()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kLargeBtnKey, 0, 0, &key) != ERROR_SUCCESS)
            return;
        for (const Value &v : values_) {
            if (v.had)
                RegSetValueExW(key, v.name, 0, REG_DWORD, (const BYTE *)&v.before, sizeof v.before);
            else
                RegDeleteValueW(key, v.name);
        }
        RegCloseKey(key);
    }

private:
    struct Value {
        const char16_t *name;
        DWORD large;
        DWORD before = 0;
        DWORD type = 0;
        bool had = false;
    };
    Value values_[2] = {{u"DialerMode", 5}, {u"LargeMode", 12}};
};

// The about page, in the normal presentation or the large-button one.
bool AboutPicture(HMODULE talkres, int cx, int cy, bool large, Shot *out, std::string *why)
{
    AboutLogos logos;
    std::unique_ptr<LargeButtonMode> mode(large ? new LargeButtonMode() : nullptr);
    return OptionsPicture(talkres, cx, cy, SheetExtra::About, out, why);
}

// The panel's plug-in value as it was, put back when the pictures are done:
// a fresh image has none, and the panel then shows its own page alone.
class PluginValueAsItWas {
public:
    PluginValueAsItWas()
    {
        HKEY key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"ControlPanel\\Phone", 0, 0, &key) == ERROR_SUCCESS) {
            had_ = RegQueryValueExW(key, u"PagesDll", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
            RegCloseKey(key);
        }
        if (had_)
            return;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"ControlPanel\\Phone", 0, nullptr, 0, 0, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return;
        const char16_t dll[] = u"CallPrefsPlus.dll";
        RegSetValueExW(key, u"PagesDll", 0, REG_SZ, (const BYTE *)dll, sizeof dll);
        RegCloseKey(key);
    }
    ~PluginValueAsItWas()
    {
        HKEY key;
        if (had_ || RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"ControlPanel\\Phone", 0, 0, &key) != ERROR_SUCCESS)
            return;
        RegDeleteValueW(key, u"PagesDll");
        RegCloseKey(key);
    }

private:
    bool had_ = false;
};

// The phone settings control panel at a screen size, its Advanced tab
// chosen and "Reject call with text message" ticked (the sheet is then
// cancelled, so nothing is stored).
bool AdvancedPicture(int cx, int cy, Shot *out, std::string *why)
{
    if (!wince::OwnScreen(why))
        return false;
    if (!wince::SetScreenSize(cx, cy)) {
        *why = "cannot turn the screen to " + std::to_string(cx) + "x" + std::to_string(cy) + ": " +
               wince::LastAutomationError();
        return false;
    }
    PluginValueAsItWas plugin;
    std::string panel_why;
    UiThread ui([&panel_why] { controlpanel::OpenPhoneSettings(nullptr, &panel_why); });
    HWND sheet = wince::WaitForUiWindow(wince::WindowQuery().Class(u"PropSheet"));
    if (!sheet) {
        *why = "the phone settings did not come up: " + wince::LastAutomationError() + " " + panel_why;
        return false;
    }
    wince::SheetState st;
    bool ok = wince::ChooseTabText(sheet, u"Advanced") && wince::ReadSheet(sheet, &st) &&
              wince::Click(GetDlgItem(st.page, 2700));
    if (!ok)
        *why = "the phone settings did not take the user's steps: " + wince::LastAutomationError();
    ok = ok && WholeScreen(out, why);
    PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
    return ok;
}

}  // namespace

int Pictures(const std::string &dir)
{
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
        return Fail("cannot make the folder " + dir + ": " + SystemCause(errno));
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Fail(dir + " is not a folder");
    Context ctx;
    ctx.image = device::ImageDir();
    int code = 0;
    device::Store *store = OpenImageForWriting(ctx, &code);
    if (!store)
        return code;
    HMODULE talkres = LoadLibraryW(u"talkres.dll");
    if (!talkres)
        return Fail("talkres.dll is not in the image's \\Windows");
    std::string why;
    bool ok = true;
    // The options sheet's pictures turn the screen; it is put back after.
    const int screen_cx = GetSystemMetrics(SM_CXSCREEN), screen_cy = GetSystemMetrics(SM_CYSCREEN);
    {
        NetworkAsItWas restore(store);
        const struct {
            const char *file;
            std::function<bool(Shot *, std::string *)> make;
        } pictures[] = {
            {"query.png", [&](Shot *s, std::string *w) { return QueryPicture(talkres, store, s, w); }},
            {"set-warning.png", [&](Shot *s, std::string *w) { return SetPicture(talkres, store, s, w); }},
            {"messagebox.png", [&](Shot *s, std::string *w) { return MessageBoxPicture(s, w); }},
            {"contact-sheet.png", [&](Shot *s, std::string *w) { return SheetPicture(talkres, s, w); }},
            // The phone owns the screen while it runs.
            {"phone-dialpad-240x320.png",
             [&](Shot *s, std::string *w) { return PhonePicture(240, 320, PhoneStep::DialPad, s, w); }},
            {"phone-call-240x320.png",
             [&](Shot *s, std::string *w) { return PhonePicture(240, 320, PhoneStep::Call, s, w); }},
            {"phone-alert-240x320.png",
             [&](Shot *s, std::string *w) { return PhonePicture(240, 320, PhoneStep::Alert, s, w); }},
            {"phone-dialpad-480x800.png",
             [&](Shot *s, std::string *w) { return PhonePicture(480, 800, PhoneStep::DialPad, s, w); }},
            {"phone-call-480x800.png",
             [&](Shot *s, std::string *w) { return PhonePicture(480, 800, PhoneStep::Call, s, w); }},
            {"phone-alert-480x800.png",
             [&](Shot *s, std::string *w) { return PhonePicture(480, 800, PhoneStep::Alert, s, w); }},
            // The options sheet owns the screen, so its pictures come last.
            {"options-240x320.png",
             [&](Shot *s, std::string *w) { return OptionsPicture(talkres, 240, 320, SheetExtra::None, s, w); }},
            {"options-320x240.png",
             [&](Shot *s, std::string *w) { return OptionsPicture(talkres, 320, 240, SheetExtra::None, s, w); }},
            {"options-sip-240x320.png",
             [&](Shot *s, std::string *w) { return OptionsPicture(talkres, 240, 320, SheetExtra::SoftKeyboard, s, w); }},
            {"options-chooser-240x320.png",
             [&](Shot *s, std::string *w) { return OptionsPicture(talkres, 240, 320, SheetExtra::Chooser, s, w); }},
            {"about-240x320.png", [&](Shot *s, std::string *w) { return AboutPicture(talkres, 240, 320, false, s, w); }},
            {"callservices-240x320.png",
             [&](Shot *s, std::string *w) { return OptionsPicture(talkres, 240, 320, SheetExtra::CallServices, s, w); }},
            {"cfsettings-240x320.png",
             [&](Shot *s, std::string *w) {
                 return OptionsPicture(talkres, 240, 320, SheetExtra::ForwardingSettings, s, w);
             }},
            {"about-320x240.png", [&](Shot *s, std::string *w) { return AboutPicture(talkres, 320, 240, false, s, w); }},
            {"controlpanel-advanced-240x320.png",
             [&](Shot *s, std::string *w) { return AdvancedPicture(240, 320, s, w); }},
            {"controlpanel-advanced-320x240.png",
             [&](Shot *s, std::string *w) { return AdvancedPicture(320, 240, s, w); }},
            // Last: once a sheet has opened on a 192-dpi screen, the pages
            // keep their doubled fonts for the process's life.
            {"options-480x800.png",
             [&](Shot *s, std::string *w) { return OptionsPicture(talkres, 480, 800, SheetExtra::None, s, w); }},
            {"about-480x800.png", [&](Shot *s, std::string *w) { return AboutPicture(talkres, 480, 800, false, s, w); }},
            {"callservices-480x800.png",
             [&](Shot *s, std::string *w) { return OptionsPicture(talkres, 480, 800, SheetExtra::CallServices, s, w); }},
            {"cfsettings-480x800.png",
             [&](Shot *s, std::string *w) {
                 return OptionsPicture(talkres, 480, 800, SheetExtra::ForwardingSettings, s, w);
             }},
            {"about-large-480x800.png",
             [&](Shot *s, std::string *w) { return AboutPicture(talkres, 480, 800, true, s, w); }},
            {"about-large-800x480.png",
             [&](Shot *s, std::string *w) { return AboutPicture(talkres, 800, 480, true, s, w); }},
            {"controlpanel-advanced-480x800.png",
             [&](Shot *s, std::string *w) { return AdvancedPicture(480, 800, s, w); }},
        };
        for (const auto &p : pictures) {
            Shot shot;
            if (!p.make(&shot, &why) || !WriteShot(dir, p.file, shot, &why)) {
                ok = false;
                break;
            }
            printf("%s/%s: %dx%d\n", dir.c_str(), p.file, shot.width, shot.height);
        }
    }
    if (GetSystemMetrics(SM_CXSCREEN) != screen_cx || GetSystemMetrics(SM_CYSCREEN) != screen_cy)
        wince::SetScreenSize(screen_cx, screen_cy);
    FreeLibrary(talkres);
    return ok ? 0 : Fail(why);
}

}  // namespace handset

int main(int argc, char **argv)
{
    if (argc != 2 || argv[1][0] == '-') {
        fprintf(stderr, "usage: handset-pictures DIR\n");
        return handset::kExitUsage;
    }
    device::SwitchImage(device::ImageDir());
    char *self = realpath("/proc/self/exe", nullptr);
    wince::RegisterProgram(self ? self : argv[0], std::u16string());
    free(self);
    int code = handset::Pictures(argv[1]);
    fflush(stdout);
    wince::FlushEventLog();
    return code;
}
