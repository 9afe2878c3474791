/*
 * Implements the forwarding tests' fixture: it resets the module's library binding and requests
 * around a test, edits the simulated network's stored state and collects completions. A completion
 * arrives as a window message, so it is seen only while the test's thread pumps messages:
 * WaitForResult dispatches, NotifyProc queues the code in g_results, and WaitForResult takes it
 * from there. NotifyWindow has to be called first, since it creates the receiving window and
 * empties that queue.
 */
#include "forwarding_test.h"

#include <fstream>
#include <vector>

namespace {

std::vector<WPARAM> g_results;

LRESULT CALLBACK NotifyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CFRESULT) {
        g_results.push_back(wParam);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

const char16_t kNotifyClass[] = u"ForwardingTestNotify";

}  // namespace

void ForwardingTest::SetUp()
{
    TalkresTest::SetUp();
    FreeVTLibrary();
    memset(&g_CFQueryRequest, 0, sizeof g_CFQueryRequest);
    memset(&g_CFSetRequest, 0, sizeof g_CFSetRequest);
    ASSERT_NE(nullptr, store());
    vtnet::SetDelay(store(), 20);
}

void ForwardingTest::TearDown()
{
    // Unloading the stand-in drops what is still outstanding, so nothing of
    // this test reaches the next one.
    FreeVTLibrary();
    if (notify_) {
        // The window goes first because Windows refuses to unregister a class that still has one.
        DestroyWindow(notify_);
        UnregisterClassW(kNotifyClass, nullptr);
    }
    TalkresTest::TearDown();
}

void ForwardingTest::ExcludeStandIn() { store()->SetSetting("rom.exclude", "Velmor3GVT.dll"); }

void ForwardingTest::Install(const std::string &built, const std::string &as)
{
    std::ifstream in(testing_support::BinDir() + "/" + built, std::ios::binary);
    ASSERT_TRUE(in.good()) << built;
    std::ofstream out(image_dir() + "/root/Windows/" + as, std::ios::binary);
    out << in.rdbuf();
    ASSERT_TRUE(out.good()) << as;
}

void ForwardingTest::SetNetwork(int condition, bool active, const std::u16string &number)
{
    // Loading the whole state and saving it back leaves the other conditions and the no-answer
    // time as they were.
    vtnet::NetworkState s = vtnet::LoadState(store());
    s.conditions[condition].active = active;
    s.conditions[condition].number = number;
    ASSERT_TRUE(vtnet::SaveState(store(), s));
}

void ForwardingTest::SetNoAnsTime(uint32_t seconds)
{
    vtnet::NetworkState s = vtnet::LoadState(store());
    s.noans_time = seconds;
    ASSERT_TRUE(vtnet::SaveState(store(), s));
}

size_t ForwardingTest::CountEvents(const std::string &kind, const std::string &detail)
{
    size_t n = 0;
    // The default empty detail is found in every string, so it counts all events of the kind.
    for (const auto &e : testing_support::Events(kind))
        if (e.details.find(detail) != std::string::npos)
            ++n;
    return n;
}

void SetField(WCHAR *field, const std::u16string &number)
{
    memset(field, 0, CF_NUMBER_UNITS * sizeof(WCHAR));
    // copy() writes no terminator; stopping one unit short keeps the last zero, so longer numbers
    // are cut.
    number.copy(field, CF_NUMBER_UNITS - 1);
}

HWND ForwardingTest::NotifyWindow()
{
    if (!notify_) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = NotifyProc;
        wc.lpszClassName = kNotifyClass;
        RegisterClassW(&wc);
        notify_ = CreateWindowExW(0, kNotifyClass, u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        // The queue outlives a test, so codes left by an earlier one are dropped here.
        g_results.clear();
    }
    return notify_;
}

WPARAM ForwardingTest::WaitForResult(DWORD ms)
{
    DWORD start = GetTickCount();
    for (;;) {
        MSG m;
        while (g_results.empty() && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&m);
        if (!g_results.empty()) {
            WPARAM code = g_results.front();
            g_results.erase(g_results.begin());
            return code;
        }
        // Unsigned subtraction stays right when the tick count wraps. With ms 5000 and 1200
        // elapsed, the next wait lasts at most 3800.
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= ms)
            return 0;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - elapsed, QS_ALLINPUT);
    }
}
