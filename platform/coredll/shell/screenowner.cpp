// The screen's owner (platform.h's OwnScreen): the claim on the image's
// framebuffer, the publisher thread, and the thread that takes the image's
// UI requests and keybd_event keys and delivers them through the UI
// threads' queues.
//
// Three threads of the platform's own: the shell thread (the shell's
// windows and their message loop), the publisher and the request taker.
// The UI threads' only publishing work is to record damage (the surface
// does) and to tell the publisher when they go to sleep in GetMessageW
// (NoteThreadBlocked: an atomic store and a wake-up).

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "../device/eventlog.h"
#include "../device/input.h"
#include "../device/screen.h"
#include "../device/store.h"
#include "../device/text.h"
#include "../device/uirequests.h"
#include "automation/automation.h"
#include "gdi/surface.h"
#include "platform.h"
#include "kernel/threadstop.h"
#include "shell/shell.h"
#include "user/msgqueue.h"
#include "user/paint.h"
#include "user/screen.h"
#include "user/window.h"

namespace wince {

namespace {

// The publisher publishes at least this often while there is damage.
constexpr auto kPublishPeriod = std::chrono::milliseconds(16);
// How long the request taker sleeps between looks at the input queue (keys
// from keybd_event do not wake the image).
constexpr int kRequestWaitMs = 20;

struct Owner {
    std::mutex mu;  // guards the fields below and the claim
    std::unique_ptr<device::ScreenOwner> screen;
    std::thread shell, publisher, requests;
    DWORD shell_tid = 0;
    std::atomic<bool> stop{false};

    std::mutex wake_mu;
    std::condition_variable wake;
    std::atomic<bool> blocked{false};  // a UI thread went to sleep since the publisher looked
    std::mutex publish_mu;             // one publication at a time
};

// Never destroyed: its threads may outlive statics.
Owner &TheOwner()
{
    static auto *o = new Owner();
    return *o;
}

std::atomic<IncomingCallHook> g_call_hook{nullptr};
std::atomic<StopRequestHook> g_stop_hook{nullptr};

void OnThreadBlocked()
{
    Owner &o = TheOwner();
    if (!o.blocked.exchange(true, std::memory_order_acq_rel))
        o.wake.notify_one();
}

// The threads that have windows.
std::set<uint32_t> UiThreadIds()
{
    std::set<uint32_t> tids;
    std::lock_guard<std::mutex> lock(UserLock());
    std::vector<HWND> all;
    for (HWND t : TopLevelLocked())
        CollectSubtreeLocked(t, &all);
    for (HWND h : all)
        if (auto w = WindowOf(h))
            tids.insert(w->tid);
    return tids;
}

// Whether every thread that has windows is idle.
bool UiThreadsIdle()
{
    for (uint32_t tid : UiThreadIds()) {
        auto q = QueueOfThread(tid);
        if (!q)
            continue;
        std::lock_guard<std::mutex> lock(q->mu);
        if (q->alive && !IdleLocked(*q))
            return false;
    }
    return true;
}

// Copies the screen's damage (or, after a rotation, the whole surface: the
// framebuffer's owner sees the new size) into the framebuffer.
void Publish(Owner &o)
{
    std::lock_guard<std::mutex> plock(o.publish_mu);
    if (!o.screen)
        return;
    std::vector<RECT> damage;
    auto surface = gdi::ScreenSurface();
    const bool resized = surface->width != o.screen->width() || surface->height != o.screen->height();
    if (!gdi::TakeScreenDamage(&damage) && !resized)
        return;
    std::vector<device::ScreenRect> rects;
    rects.reserve(damage.size() + 1);
    for (const RECT &r : damage)
        rects.push_back(device::ScreenRect{r.left, r.top, r.right, r.bottom});
    if (resized)
        rects.push_back(device::ScreenRect{0, 0, surface->width, surface->height});
    std::lock_guard<std::recursive_mutex> slock(surface->mu);
    std::string why;
    if (!o.screen->Publish((const uint32_t *)surface->bits, surface->stride, surface->width, surface->height,
                           rects.data(), (int)rects.size(), &why))
        device::EventBuilder("screen.publish.failed").Utf8("why", why);
}

void PublisherLoop(Owner &o)
{
    auto last = SteadyClock::now();
    while (!o.stop) {
        {
            std::unique_lock<std::mutex> lock(o.wake_mu);
            o.wake.wait_until(lock, last + kPublishPeriod, [&] { return o.stop || o.blocked.load(); });
        }
        const bool woken = o.blocked.exchange(false);
        // Asleep UI threads: publish what they drew now. Busy ones: at
        // least every period.
        if ((woken && UiThreadsIdle()) || SteadyClock::now() - last >= kPublishPeriod) {
            Publish(o);
            last = SteadyClock::now();
        }
    }
}

void Dropped(const device::UiRequest &r, const std::string &why)
{
    device::EventBuilder("ui.request.dropped").Num("id", r.id).Utf8("kind", device::UiKindName(r.kind)).Utf8("why", why);
}

void Settle(DWORD tid)
{
    if (tid && tid != CurrentThreadId())
        WaitForThreadIdle(tid, kAutomationTimeoutMs);
}

bool PostKey(UINT vk, bool down, bool up, std::string *why)
{
    DWORD tid = 0;
    HWND t = KeyTargetWindow(&tid);
    if (!t) {
        *why = "no application window has the screen";
        return false;
    }
    // The soft keys belong to the foreground window's menu bar.
    if (vk == VK_TSOFT1 || vk == VK_TSOFT2)
        if (HWND bar = MenuBarOf(GetForegroundWindow()))
            t = bar;
    if (down)
        PostMessageW(t, WM_KEYDOWN, vk, 1);
    if (up)
        PostMessageW(t, WM_KEYUP, vk, (LPARAM)0xC0000001u);
    Settle(tid);
    return true;
}

// A hit-tested tap (automation's TapAt): on a window's own scroll bar too.
bool Tap(int x, int y, std::string *why)
{
    if (TapAt(POINT{x, y}))
        return true;
    *why = LastAutomationError();
    return false;
}

// One step of a drag (automation's PenDown / PenMove / PenUp).
bool Pen(const std::string &phase, int x, int y, std::string *why)
{
    const POINT p{x, y};
    const bool ok = phase == "down" ? PenDown(p) : phase == "move" ? PenMove(p) : PenUp(p);
    if (!ok)
        *why = LastAutomationError();
    return ok;
}

bool Type(const std::string &utf8, std::string *why)
{
    DWORD tid = 0;
    HWND t = KeyTargetWindow(&tid);
    if (!t) {
        *why = "no application window has the screen";
        return false;
    }
    for (char16_t c : device::ToUtf16(utf8))
        PostMessageW(t, WM_CHAR, (WPARAM)c, 1);
    Settle(tid);
    return true;
}

bool Foreground(const std::string &name, std::string *why)
{
    const std::string want = device::FoldUtf8(name);
    HWND by_class = nullptr;
    for (HWND h : TopLevelWindows()) {
        if (IsShellWindow(h) || !IsWindowVisible(h))
            continue;
        if (device::Fold(TextOf(h)) == want) {
            SetForegroundWindow(h);
            return true;
        }
        WCHAR cls[256];
        int n = GetClassNameW(h, cls, 256);
        if (!by_class && n > 0 && device::Fold(std::u16string(cls, cls + n)) == want)
            by_class = h;
    }
    if (!by_class) {
        // None of ours: another application takes the screen.
        return OtherApplicationTakesScreen(name, kAutomationTimeoutMs, why);
    }
    SetForegroundWindow(by_class);
    return true;
}

bool Rotate(int cx, int cy, std::string *why)
{
    if (cx == 0 && cy == 0) {
        const ScreenMode m = CurrentScreen();
        cx = m.cy;
        cy = m.cx;
    }
    if (!SetScreenSize(cx, cy)) {
        *why = LastAutomationError();
        return false;
    }
    return true;
}

// Acts on a request as a user's input would; false with the reason when
// there is nothing to act on.
bool Act(const device::UiRequest &r, std::string *why)
{
    switch (r.kind) {
    case device::UiKind::Key:
        return PostKey((UINT)r.x, r.y != device::kUiKeyUp, r.y != device::kUiKeyDown, why);
    case device::UiKind::Tap: return Tap((int)r.x, (int)r.y, why);
    case device::UiKind::Pen: return Pen(r.text, (int)r.x, (int)r.y, why);
    case device::UiKind::Text: return Type(r.text, why);
    case device::UiKind::Sip:
        // Raises or lowers the soft keyboard: the setting, its window, the
        // work area and the broadcast.
        if (SetSoftKeyboard(r.x != 0))
            return true;
        *why = "the device setting could not be stored";
        return false;
    case device::UiKind::Rotate: return Rotate((int)r.x, (int)r.y, why);
    case device::UiKind::Foreground: return Foreground(r.text, why);
    case device::UiKind::Call:
        if (IncomingCallHook hook = g_call_hook.load())
            hook(r.text);
        else
            device::EventBuilder("ui.call.unhandled").Utf8("number", r.text);
        return true;
    case device::UiKind::Stop:
        if (StopRequestHook hook = g_stop_hook.load())
            hook();
        else
            device::EventBuilder("ui.stop.unhandled");
        return true;
    }
    *why = "a request of an unknown kind";
    return false;
}

void Deliver(const device::UiRequest &r)
{
    std::string why;
    if (!Act(r, &why))
        Dropped(r, why);
}

// Waits until every thread that has windows is idle at once.
bool SettleAll(DWORD timeout_ms)
{
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (UiThreadsIdle())
            return true;
        if (SteadyClock::now() >= deadline)
            return false;
        for (uint32_t tid : UiThreadIds()) {
            if (tid == CurrentThreadId())
                continue;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
            WaitForThreadIdle(tid, left > 0 ? (DWORD)left : 0);
        }
    }
}

void RequestLoop(Owner &o)
{
    device::Store *store = device::Store::Get();
    while (!o.stop) {
        std::vector<device::UiRequest> got;
        if (!store || device::WaitForUiRequests(store, 0, kRequestWaitMs, &got) != device::Status::Ok) {
            Sleep(kRequestWaitMs);
            store = device::Store::Get();
            continue;
        }
        for (const device::UiRequest &r : got)
            if (!o.stop)
                Deliver(r);
        std::vector<device::KeyRow> keys;
        if (device::TakeKeys(store, &keys) == device::Status::Ok) {
            std::string why;
            for (const device::KeyRow &k : keys) {
                const bool up = (k.flags & KEYEVENTF_KEYUP) != 0;
                if (!PostKey(k.vk, !up, up, &why))
                    device::EventBuilder("ui.key.dropped").Num("id", k.id).Hex("vk", k.vk).Utf8("why", why);
            }
        }
    }
}

void ShellLoop(Owner &o, std::promise<void> *ready)
{
    CreateShellWindows();
    o.shell_tid = CurrentThreadId();
    ready->set_value();
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    DestroyShellWindows();
}

}  // namespace

bool OwnScreen(std::string *why)
{
    Owner &o = TheOwner();
    std::lock_guard<std::mutex> lock(o.mu);
    if (o.screen)
        return true;
    std::string reason;
    o.screen = device::ScreenOwner::Claim(device::ImageDir(), &reason);
    if (!o.screen) {
        if (why)
            *why = reason;
        return false;
    }
    o.stop = false;
    SetThreadBlockedHook(OnThreadBlocked);
    std::promise<void> ready;
    o.shell = std::thread(ShellLoop, std::ref(o), &ready);
    ready.get_future().wait();
    o.publisher = std::thread(PublisherLoop, std::ref(o));
    o.requests = std::thread(RequestLoop, std::ref(o));
    return true;
}

void ReleaseScreen()
{
    Owner &o = TheOwner();
    std::lock_guard<std::mutex> lock(o.mu);
    if (!o.screen)
        return;
    o.stop = true;
    o.wake.notify_all();
    PostThreadMessageW(o.shell_tid, WM_QUIT, 0, 0);
    o.shell.join();
    o.requests.join();
    o.publisher.join();
    SetThreadBlockedHook(nullptr);
    Publish(o);
    o.screen.reset();
}

bool OwnsScreen()
{
    Owner &o = TheOwner();
    std::lock_guard<std::mutex> lock(o.mu);
    return o.screen != nullptr;
}

void PublishScreenNow() { Publish(TheOwner()); }

void SetIncomingCallHook(IncomingCallHook hook) { g_call_hook = hook; }
void SetStopRequestHook(StopRequestHook hook) { g_stop_hook = hook; }

bool ActOnUiRequest(const device::UiRequest &request, DWORD timeout_ms)
{
    if (!OwnsScreen())
        return FailAutomation("this process does not own the screen");
    std::string why;
    if (!device::CheckUiRequest(request, &why))
        return FailAutomation(why);
    if (!Act(request, &why))
        return FailAutomation(why);
    if (!SettleAll(timeout_ms))
        return FailAutomation("the UI threads did not become idle within " + std::to_string(timeout_ms) + " ms");
    return true;
}

bool CaretSteady()
{
    device::Store *s = device::Store::Get();
    return s && s->Setting("ui.caret.steady", "0") == "1";
}

}  // namespace wince
