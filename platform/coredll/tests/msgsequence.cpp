/*
 * Records the messages that windows of the test class receive, and runs helper threads with
 * message loops of their own. RecordingProc adds a message to the one process-wide log before it
 * asks the test's handler, so a sequence also holds the messages a handler answers itself. The log
 * and the latch lock their own state, but the handler has no lock and must be set before other
 * threads' windows use it. TearDown removes windows, then queued messages, then the class.
 */
#include "msgsequence.h"

#include <cstdio>

namespace msgseq {
namespace {

Handler g_handler;

}  // namespace

const WCHAR kRecClass[] = u"RecWnd";

std::string MessageName(UINT msg)
{
    static const std::map<UINT, const char *> names = {
        {WM_NULL, "WM_NULL"},       {WM_CREATE, "WM_CREATE"},         {WM_DESTROY, "WM_DESTROY"},
        {WM_MOVE, "WM_MOVE"},       {WM_SIZE, "WM_SIZE"},             {WM_SETTEXT, "WM_SETTEXT"},
        {WM_GETTEXT, "WM_GETTEXT"}, {WM_GETTEXTLENGTH, "WM_GETTEXTLENGTH"}, {WM_CLOSE, "WM_CLOSE"},
        {WM_NCDESTROY, "WM_NCDESTROY"}, {WM_TIMER, "WM_TIMER"},       {WM_KEYDOWN, "WM_KEYDOWN"},
        {WM_CHAR, "WM_CHAR"},       {WM_COMMAND, "WM_COMMAND"},
        {WM_ACTIVATE, "WM_ACTIVATE"}, {WM_SETFOCUS, "WM_SETFOCUS"}, {WM_KILLFOCUS, "WM_KILLFOCUS"},
        {WM_ENABLE, "WM_ENABLE"},   {WM_SHOWWINDOW, "WM_SHOWWINDOW"}, {WM_SETTINGCHANGE, "WM_SETTINGCHANGE"},
        {WM_WINDOWPOSCHANGING, "WM_WINDOWPOSCHANGING"}, {WM_WINDOWPOSCHANGED, "WM_WINDOWPOSCHANGED"},
        {WM_INITDIALOG, "WM_INITDIALOG"}, {WM_VSCROLL, "WM_VSCROLL"},
    };
    auto it = names.find(msg);
    if (it != names.end())
        return it->second;
    // Sixteen bytes are enough: "0x", at most eight hex digits and the terminator make 11.
    char buf[16];
    snprintf(buf, sizeof buf, "0x%x", msg);
    return buf;
}

void Log::Add(const Seen &s)
{
    std::lock_guard<std::mutex> lock(mu_);
    seen_.push_back(s);
}

void Log::Name(HWND hwnd, const std::string &name)
{
    std::lock_guard<std::mutex> lock(mu_);
    names_[hwnd] = name;
}

// Names are looked up here and not in Add, so a window named after its creation still shows its
// WM_CREATE under that name. `keep` runs with the log locked and must not call the log.
std::vector<std::string> Log::Sequence(const std::function<bool(const Seen &)> &keep) const
{
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<std::string> out;
    for (const Seen &s : seen_) {
        if (keep && !keep(s))
            continue;
        auto it = names_.find(s.hwnd);
        out.push_back((it == names_.end() ? std::string("?") : it->second) + ":" + MessageName(s.msg));
    }
    return out;
}

std::vector<Seen> Log::All() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return seen_;
}

void Log::Clear()
{
    std::lock_guard<std::mutex> lock(mu_);
    seen_.clear();
    names_.clear();
}

Log &TheLog()
{
    static Log log;
    return log;
}

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    TheLog().Add(Seen{hwnd, msg, wParam, lParam, GetCurrentThreadId()});
    LRESULT r = 0;
    if (g_handler && g_handler(hwnd, msg, wParam, lParam, &r))
        return r;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void UserTest::SetUp()
{
    FreshImageTest::SetUp();
    WNDCLASSW wc = {};
    wc.lpfnWndProc = RecordingProc;
    wc.cbWndExtra = 32;
    wc.lpszClassName = kRecClass;
    ASSERT_NE(0, RegisterClassW(&wc));
}

void UserTest::TearDown()
{
    std::vector<HWND> mine;
    // The handles are collected first, so no window is destroyed during the enumeration. Only this
    // thread's windows count, because DestroyWindow cannot destroy another thread's.
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
            if (GetWindowThreadProcessId(h, nullptr) == GetCurrentThreadId())
                reinterpret_cast<std::vector<HWND> *>(p)->push_back(h);
            return TRUE;
        },
        (LPARAM)&mine);
    for (HWND h : mine)
        DestroyWindow(h);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    EXPECT_TRUE(UnregisterClassW(kRecClass, nullptr)) << "a window of the class outlived its test";
    // The handler stays until now, since destroying windows still sends messages through it;
    // whatever it uses for those must outlive the test body.
    g_handler = nullptr;
    TheLog().Clear();
    FreshImageTest::TearDown();
}

void UserTest::SetHandler(Handler h) { g_handler = std::move(h); }

HWND UserTest::Make(const std::string &name, DWORD style, HWND parent, int id)
{
    HWND h = CreateWindowExW(0, kRecClass, nullptr, style, 0, 0, 100, 50, parent, (HMENU)(INT_PTR)id, nullptr,
                             nullptr);
    if (h)
        TheLog().Name(h, name);
    return h;
}

UiThread::UiThread(std::function<void()> setup, std::function<void(const MSG &)> on_message)
{
    Latch started;
    thread_ = std::thread([this, setup, on_message, &started] {
        if (setup)
            setup();
        MSG m;
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);  // the thread has its queue now
        // Set before the latch opens, so the constructing thread can read it once its wait
        // succeeds.
        tid_ = GetCurrentThreadId();
        started.Open();
        BOOL r;
        while ((r = GetMessageW(&m, nullptr, 0, 0)) > 0) {
            if (on_message)
                on_message(m);
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        // GetMessageW returns 0 for WM_QUIT and -1 for an error. Read the exit code only after
        // Quit or Join.
        exit_code_ = r == 0 ? (int)m.wParam : -1;
    });
    started.Wait();
}

UiThread::~UiThread() { Quit(); }

void UiThread::Quit()
{
    // After a join this is false, so a second Quit or the destructor does nothing.
    if (!thread_.joinable())
        return;
    PostThreadMessageW(tid_, WM_QUIT, 0, 0);
    thread_.join();
}

void UiThread::Join()
{
    if (thread_.joinable())
        thread_.join();
}

void Latch::Open()
{
    std::lock_guard<std::mutex> lock(mu_);
    open_ = true;
    cv_.notify_all();
}

bool Latch::Wait(int ms)
{
    std::unique_lock<std::mutex> lock(mu_);
    // The predicate covers an Open that came before the wait as well as spurious wakeups; false
    // means the time ran out.
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return open_; });
}

bool Latch::IsOpen()
{
    std::lock_guard<std::mutex> lock(mu_);
    return open_;
}

}  // namespace msgseq
