#include "phonewindow.h"

#include "device/eventlog.h"
#include "device/text.h"
#include "hostclasses.h"
#include "phoneapp/phone.h"

namespace phoneapp {
namespace {

const char16_t kPhoneClass[] = u"PhoneAppWindow";
// An incoming call for the UI thread: lParam a heap std::string it frees.
const UINT kIncomingCall = WM_APP + 20;

INT_PTR CALLBACK ScreenProc(HWND, UINT msg, WPARAM, LPARAM)
{
    return msg == WM_INITDIALOG ? FALSE : FALSE;
}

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

}  // namespace

PhoneWindow::PhoneWindow(Phone *phone) : phone_(phone) {}

PhoneWindow::~PhoneWindow()
{
    if (hwnd_) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    if (talkres_)
        FreeLibrary(talkres_);
}

bool PhoneWindow::Create(std::string *why)
{
    talkres_ = LoadLibraryW(u"talkres.dll");
    if (!talkres_) {
        *why = "talkres.dll is not in the image's \\Windows (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    if (!RegisterHostClasses() || !RegisterPhoneClass(Proc)) {
        *why = "the phone's window classes cannot be registered";
        return false;
    }
    RECT wa;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0);
    hwnd_ = CreateWindowExW(0, (LPCWSTR)kPhoneClass, u"Phone", WS_VISIBLE, wa.left, wa.top, wa.right - wa.left,
                            wa.bottom - wa.top, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd_) {
        *why = "the phone's window cannot be made (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, (LONG_PTR)this);
    if (!Show(PhoneScreen::DialPad, why))
        return false;
    SetForegroundWindow(hwnd_);
    return true;
}

void PhoneWindow::FitToWorkArea()
{
    RECT wa;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0);
    SetWindowPos(hwnd_, nullptr, wa.left, wa.top, wa.right - wa.left, wa.bottom - wa.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

bool PhoneWindow::Show(PhoneScreen which, std::string *why)
{
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    TemplateChoice choice;
    if (!ScreenTemplate(which, cx, cy, &choice)) {
        *why = "no template for the " + std::string(PhoneScreenName(which)) + " screen at " + std::to_string(cx) +
               "x" + std::to_string(cy);
        return false;
    }
    HWND made = CreateScreen(talkres_, choice, hwnd_, ScreenProc, 0, why);
    if (!made)
        return false;
    if (screen_)
        DestroyWindow(screen_);
    screen_ = made;
    current_ = which;
    ShowWindow(screen_, SW_SHOW);
    device::EventBuilder("phone.screen").Utf8("screen", PhoneScreenName(which)).Num("template", choice.id);
    return true;
}

void PhoneWindow::PostIncomingCall(const std::string &number)
{
    if (hwnd_)
        PostMessageW(hwnd_, kIncomingCall, 0, (LPARAM) new std::string(number));
}

LRESULT CALLBACK PhoneWindow::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto *self = (PhoneWindow *)GetWindowLongPtrW(hwnd, GWLP_USERDATA);
    if (msg == kIncomingCall) {
        std::unique_ptr<std::string> number((std::string *)lParam);
        return 0;
    }
    if (!self)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    return self->Handle(msg, wParam, lParam);
}

LRESULT PhoneWindow::Handle(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SETTINGCHANGE:
        // A rotation: the window over the new work area, the screen made
        // again from the template for the new size.
        FitToWorkArea();
        {
            std::string why;
            if (!Show(current_, &why))
                device::EventBuilder("phone.screen.failed").Utf8("why", why);
        }
        return 0;
    }
    return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

}  // namespace phoneapp
