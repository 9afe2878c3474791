/*
 * Records what a dialog procedure receives, lets a test's handler answer first, and runs a modal
 * dialog on a second thread while the test thread drives it. A test sets its handler, starts a
 * UiRun, finds the dialog by the run's thread id, acts on it and waits for the result. Both
 * threads share the event list under a mutex; the handler has no lock, which is why it has to be
 * in place before the dialog's thread starts.
 */
#include "dialogtest.h"

#include <chrono>

namespace dlgtest {
namespace {

DlgHandler g_handler;

std::string CommandName(WPARAM id)
{
    switch (LOWORD(id)) {
    case IDOK: return "IDOK";
    case IDCANCEL: return "IDCANCEL";
    default: return std::to_string(LOWORD(id));
    }
}

std::mutex g_events_mu;
std::vector<std::string> g_events;

void Record(const std::string &e)
{
    std::lock_guard<std::mutex> lock(g_events_mu);
    g_events.push_back(e);
}

}  // namespace

INT_PTR CALLBACK RecordingDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG)
        Record("dlg:WM_INITDIALOG");
    else if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED)
        Record("dlg:" + CommandName(wParam));
    else if (msg >= WM_APP)
        Record("dlg:WM_APP+" + std::to_string(msg - WM_APP));
    INT_PTR answer = 0;
    // Recording comes first, so a message the handler answers is still in the event list; when it
    // returns false the defaults below apply.
    if (g_handler && g_handler(hwnd, msg, wParam, lParam, &answer))
        return answer;
    switch (msg) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(hwnd, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

std::vector<std::string> DialogEvents()
{
    std::lock_guard<std::mutex> lock(g_events_mu);
    return g_events;
}

void DialogTest::SetUp()
{
    msgseq::UserTest::SetUp();
    {
        std::lock_guard<std::mutex> lock(g_events_mu);
        g_events.clear();
    }
    module_ = LoadLibraryW(u"dlgfixture.dll");
    ASSERT_NE(nullptr, module_);
}

void DialogTest::TearDown()
{
    // The handler is a global, so one left set would answer messages in the next test.
    g_handler = nullptr;
    if (module_)
        FreeLibrary(module_);
    msgseq::UserTest::TearDown();
}

void DialogTest::SetDlgHandler(DlgHandler h) { g_handler = std::move(h); }

UiRun::UiRun(std::function<INT_PTR()> body)
{
    msgseq::Latch started;
    thread_ = std::thread([this, body, &started] {
        MSG m;
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);  // the thread has its queue now
        tid_ = GetCurrentThreadId();
        started.Open();
        result_ = body();
        // Set after result_, so a thread that sees done_ true can read the result.
        done_ = true;
    });
    started.Wait();
}

UiRun::~UiRun()
{
    // A dialog left running is ended by WM_QUIT, which ends its loop.
    if (!Wait(5000))
        PostThreadMessageW(tid_, WM_QUIT, 0, 0);
    if (thread_.joinable())
        thread_.join();
}

bool UiRun::Wait(int ms)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done_) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (thread_.joinable())
        thread_.join();
    return true;
}

HWND WaitForDialog(DWORD tid, int ms)
{
    return wince::WaitForUiWindow(wince::WindowQuery().Class(WC_DIALOG).TopLevel().Thread(tid), (DWORD)ms);
}

}  // namespace dlgtest
