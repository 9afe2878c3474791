// The message trace: with the device setting trace.messages=1, every
// SendMessageW (msg.send) and PostMessageW / PostThreadMessageW (msg.post)
// is written to the event log with the window, its class, its thread, the
// message and both parameters. Off by default: there are far too many.

#include <windows.h>

#include <atomic>
#include <cstdio>

#include "../device/eventlog.h"
#include "../device/store.h"
#include "user/window.h"

namespace wince {
namespace {

struct TraceConfig {
    std::mutex mu;
    device::Store *store = nullptr;
    uint64_t gen = ~0ull;
    bool on = false;
};

TraceConfig &Config()
{
    static auto *c = new TraceConfig();
    return *c;
}

// The setting, read again only when the store changed. It is read without
// the config's lock held, since the caller may hold the store's lock (a
// message sent inside a store transaction), as the registry's trace does.
bool TraceOn()
{
    device::Store *s = device::Store::Get();
    if (!s)
        return false;
    uint64_t gen = s->Generation();
    TraceConfig &c = Config();
    {
        std::lock_guard<std::mutex> lock(c.mu);
        if (c.store == s && c.gen == gen && gen != 0)
            return c.on;
    }
    bool on = s->SettingInt("trace.messages", 0) != 0;
    std::lock_guard<std::mutex> lock(c.mu);
    c.store = s;
    c.gen = gen;
    c.on = on;
    return on;
}

std::string HexWord(uint64_t v)
{
    char buf[24];
    snprintf(buf, sizeof buf, "0x%llx", (unsigned long long)v);
    return buf;
}

}  // namespace

void TraceMessage(const char *kind, HWND hwnd, uint32_t thread_id, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!TraceOn())
        return;
    std::u16string cls;
    if (auto w = WindowOf(hwnd))
        cls = w->cls->name;
    device::EventBuilder ev(kind);
    ev.Raw("hwnd", HexWord((uintptr_t)hwnd));
    if (hwnd)
        ev.Str("class", cls);
    ev.Num("thread", thread_id).Hex("msg", msg).Raw("wparam", HexWord(wParam)).Raw("lparam",
                                                                                  HexWord((uint64_t)lParam));
}

}  // namespace wince
