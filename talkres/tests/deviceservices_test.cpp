// The device services of talkres, called through talkres.dll as the host
// calls them: the blink thread and its LED commands, the battery, the idle
// timer procedure and the camera's low-power state.

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "coredll/platform.h"
#include "device/devicestate.h"
#include "settings/deviceservices.h"
#include "talkres_test.h"

using testing_support::Events;

namespace {

#define TALKRES_DEVICE_EXPORTS(X) \
    X(TurnOnLED)                  \
    X(TurnOffLED)                 \
    X(GetBattery)                 \
    X(AvoidSystemIdle)            \
    X(IsPowerLow)

struct DeviceExports {
#define DEVICE_EXPORT_FIELD(name) decltype(&::name) name = nullptr;
    TALKRES_DEVICE_EXPORTS(DEVICE_EXPORT_FIELD)
#undef DEVICE_EXPORT_FIELD
};

constexpr uint32_t kOff = 0x10000000, kFirst = 0x10000002, kSecond = 0x10000004;

class DeviceServicesTest : public TalkresTest {
protected:
    void SetUp() override
    {
        TalkresTest::SetUp();
        Resolve();
    }
    void TearDown() override
    {
        if (module_)
            dev_.TurnOffLED();
        TalkresTest::TearDown();
    }
    void Resolve()
    {
#define DEVICE_EXPORT_RESOLVE(name)                                                                              \
    dev_.name = reinterpret_cast<decltype(&::name)>(reinterpret_cast<void *>(GetProcAddressW(module_, u## #name))); \
    ASSERT_NE(nullptr, dev_.name) << #name;
        TALKRES_DEVICE_EXPORTS(DEVICE_EXPORT_RESOLVE)
#undef DEVICE_EXPORT_RESOLVE
    }
    void Reload()
    {
        module_ = LoadLibraryW(u"talkres.dll");
        ASSERT_NE(nullptr, module_);
        Resolve();
    }

    HANDLE TurnOnLED() { return dev_.TurnOnLED(); }
    BOOL TurnOffLED() { return dev_.TurnOffLED(); }

    // The commands the LED carried out, in order.
    static std::vector<device::Event> Commands() { return Events("led.command"); }
    static uint32_t CommandOf(const device::Event &e)
    {
        size_t at = e.details.find("command=");
        return at == std::string::npos ? 0 : (uint32_t)strtoul(e.details.c_str() + at + 8, nullptr, 16);
    }
    // Polls until the log holds n events of a kind; false after ten seconds.
    static bool WaitForEvents(const std::string &kind, size_t n)
    {
        for (int i = 0; i < 1000; ++i) {
            if (Events(kind).size() >= n)
                return true;
            Sleep(10);
        }
        return false;
    }
    static int Handles(const char *kind)
    {
        auto h = wince::OpenHandles();
        return h.count(kind) ? h[kind] : 0;
    }
    static int64_t SeqOf(const std::vector<device::Event> &all, const std::string &kind, size_t nth = 0)
    {
        for (const auto &e : all)
            if (e.kind == kind && nth-- == 0)
                return e.seq;
        return -1;
    }

    DeviceExports dev_;
};

TEST_F(DeviceServicesTest, BlinksInItsCycleUntilTurnedOff)
{
    HANDLE thread = TurnOnLED();
    ASSERT_NE(nullptr, thread);
    // Two whole cycles: first, off, second, off, first, off, second, off.
    ASSERT_TRUE(WaitForEvents("led.command", 8));
    EXPECT_TRUE(TurnOffLED());

    auto commands = Commands();
    ASSERT_GE(commands.size(), 9u);
    const uint32_t cycle[] = {kFirst, kOff, kSecond, kOff};
    // The last command is TurnOffLED's off; everything before it the thread's.
    for (size_t i = 0; i + 1 < commands.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cycle[i % 4], CommandOf(commands[i]));
        // Each blink state is held for its 300 ms before the off command; the
        // off command and the next blink state follow one another.
        if (CommandOf(commands[i]) != kOff && i + 1 < commands.size() - 1) {
            int64_t held_ms = (commands[i + 1].time - commands[i].time) / 10000;
            EXPECT_GE(held_ms, 250);
        }
    }
    EXPECT_EQ(kOff, CommandOf(commands.back()));
    EXPECT_EQ("off", device::LedState(store()));

    auto all = Events();
    // The thread ended, then the off command, then the device was closed.
    EXPECT_LT(SeqOf(all, "thread.end"), commands.back().seq);
    EXPECT_GT(SeqOf(all, "led.close"), commands.back().seq);
    EXPECT_EQ(0, Handles("thread"));
    EXPECT_EQ(0, Handles("device"));
    // The returned handle is closed.
    DWORD code;
    EXPECT_FALSE(GetExitCodeThread(thread, &code));
}

// The device is opened as the driver expects it (read and write access,
// shared both ways, an existing device, nothing else), and every command,
// the thread's and TurnOffLED's, leaves the four words after it zero.
TEST_F(DeviceServicesTest, OpensTheLedAsExpectedAndSendsCleanRecords)
{
    ASSERT_NE(nullptr, TurnOnLED());
    ASSERT_TRUE(WaitForEvents("led.command", 4));
    EXPECT_TRUE(TurnOffLED());

    auto opens = Events("led.open");
    ASSERT_EQ(1u, opens.size());
    const std::string &open = opens[0].details;
    ASSERT_EQ(0u, open.find("handle=")) << open;
    EXPECT_EQ("access=0xc0000000 share=0x3 creation=3 flags=0x0 security=0 template=0",
              open.substr(open.find(' ') + 1));

    auto commands = Commands();
    ASSERT_GE(commands.size(), 5u);
    for (const auto &c : commands)
        EXPECT_EQ(std::string::npos, c.details.find("extra=")) << c.details;
}

TEST_F(DeviceServicesTest, TurningOnAgainStopsTheFirstBlinkBeforeTheSecond)
{
    HANDLE first = TurnOnLED();
    ASSERT_NE(nullptr, first);
    ASSERT_TRUE(WaitForEvents("led.command", 1));
    HANDLE second = TurnOnLED();
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    DWORD code;
    EXPECT_FALSE(GetExitCodeThread(first, &code));
    ASSERT_TRUE(GetExitCodeThread(second, &code));
    EXPECT_EQ((DWORD)STILL_ACTIVE, code);
    ASSERT_TRUE(WaitForEvents("led.open", 2));

    // In the log: the first thread ends, its device is switched off and
    // closed, and only then does the second thread start and open it.
    auto all = Events();
    int64_t first_end = SeqOf(all, "thread.end", 0);
    int64_t first_close = SeqOf(all, "led.close", 0);
    int64_t second_create = SeqOf(all, "thread.create", 1);
    int64_t second_open = SeqOf(all, "led.open", 1);
    ASSERT_GT(first_end, 0);
    EXPECT_LT(SeqOf(all, "led.open", 0), first_end);
    EXPECT_LT(first_end, first_close);
    EXPECT_LT(first_close, second_create);
    EXPECT_LT(second_create, second_open);
    EXPECT_EQ(1, Handles("thread"));
    EXPECT_EQ(1, Handles("device"));

    EXPECT_TRUE(TurnOffLED());
    EXPECT_EQ(0, Handles("thread"));
    EXPECT_EQ(0, Handles("device"));
}

TEST_F(DeviceServicesTest, TurnOffWithoutTurnOnDoesNothingVisible)
{
    ASSERT_TRUE(device::SetLedState(store(), "blink2"));
    EXPECT_FALSE(TurnOffLED());
    EXPECT_TRUE(Events("thread").empty());
    EXPECT_TRUE(Events("led").empty());  // the off command went nowhere
    EXPECT_EQ("blink2", device::LedState(store()));
}

TEST_F(DeviceServicesTest, MissingLedDeviceBlinksNothing)
{
    ASSERT_TRUE(store()->SetSetting("fault.led", "missing"));
    HANDLE thread = TurnOnLED();
    ASSERT_NE(nullptr, thread);
    ASSERT_TRUE(WaitForEvents("led.open", 1));
    Sleep(50);
    // The device handle it kept is the failed open's: closing it fails.
    EXPECT_FALSE(TurnOffLED());
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ("off", device::LedState(store()));
    EXPECT_EQ(0, Handles("thread"));
    EXPECT_EQ(0, Handles("device"));
}

TEST_F(DeviceServicesTest, ThreadStoppedBeforeItsOpenLeavesNoDevice)
{
    ASSERT_TRUE(store()->SetSetting("fault.led", "closed"));
    ASSERT_NE(nullptr, TurnOnLED());
    ASSERT_TRUE(WaitForEvents("led.open_wait", 1));
    EXPECT_FALSE(TurnOffLED());
    auto ends = Events("thread.end");
    ASSERT_EQ(1u, ends.size());
    EXPECT_NE(std::string::npos, ends[0].details.find("how=\"terminated\""));
    EXPECT_TRUE(Events("led.open").empty());
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(0, Handles("device"));

    // Once the device is released, the next blink opens it as usual.
    ASSERT_TRUE(store()->DeleteSetting("fault.led"));
    ASSERT_NE(nullptr, TurnOnLED());
    ASSERT_TRUE(WaitForEvents("led.command", 1));
    EXPECT_TRUE(TurnOffLED());
}

TEST_F(DeviceServicesTest, UnloadingStopsABlinkStillRunning)
{
    ASSERT_NE(nullptr, TurnOnLED());
    ASSERT_TRUE(WaitForEvents("led.command", 1));
    ASSERT_TRUE(FreeLibrary(module_));
    module_ = nullptr;
    EXPECT_EQ(1u, Events("thread.end").size());
    EXPECT_EQ("off", device::LedState(store()));
    EXPECT_EQ(0, Handles("thread"));
    EXPECT_EQ(0, Handles("device"));
    Reload();
}

TEST_F(DeviceServicesTest, GetBatteryReportsThePercentageAndFlags)
{
    struct Case {
        int percent, flags;
        DWORD want_percent, want_flags;
    } cases[] = {
        {100, BATTERY_FLAG_HIGH, 100, BATTERY_FLAG_HIGH},
        {14, BATTERY_FLAG_LOW, 14, BATTERY_FLAG_LOW},
        {3, BATTERY_FLAG_CRITICAL | BATTERY_FLAG_CHARGING, 3, 0x0C},
        {255, BATTERY_FLAG_NO_BATTERY, 255, BATTERY_FLAG_NO_BATTERY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.percent);
        ASSERT_TRUE(device::WriteBattery(store(), {(uint8_t)c.percent, (uint8_t)c.flags, false}));
        DWORD percent = 0xDEAD, flags = 0xDEAD;
        EXPECT_TRUE(dev_.GetBattery(&percent, &flags));
        EXPECT_EQ(c.want_percent, percent);
        EXPECT_EQ(c.want_flags, flags);
    }
    // A failed reading gives no battery information.
    store()->SetSetting("fault.power", "fail");
    DWORD percent = 0, flags = 0;
    EXPECT_FALSE(dev_.GetBattery(&percent, &flags));
    EXPECT_EQ(255u, percent);
    EXPECT_EQ(0xFFu, flags);
}

// The host's window that runs the idle timer: it keeps the low-battery
// notifications it gets, and ends the message loop of a test.
struct TimerHost {
    static std::vector<std::pair<WPARAM, LPARAM>> *notified;
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        if (msg == WM_LOWBATTERY && notified)
            notified->emplace_back(wParam, lParam);
        if (msg == WM_TIMER && wParam == kGiveUpTimer)
            PostQuitMessage(0);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    static constexpr UINT_PTR kGiveUpTimer = 99;

    TimerHost()
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = WndProc;
        wc.lpszClassName = u"IdleTimerHost";
        RegisterClassW(&wc);
        hwnd = CreateWindowExW(0, u"IdleTimerHost", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        notified = &received;
    }
    ~TimerHost()
    {
        DestroyWindow(hwnd);
        UnregisterClassW(u"IdleTimerHost", nullptr);
        notified = nullptr;
    }
    HWND hwnd = nullptr;
    std::vector<std::pair<WPARAM, LPARAM>> received;
};
std::vector<std::pair<WPARAM, LPARAM>> *TimerHost::notified = nullptr;

TEST_F(DeviceServicesTest, IdleTimerTickResetsTheIdleTimerAndWarnsBelowFifteenPercent)
{
    TimerHost host;
    ASSERT_NE(nullptr, host.hwnd);
    struct Case {
        uint8_t percent, flags;
        bool warns;
    } cases[] = {
        {14, BATTERY_FLAG_LOW, true},      {0, BATTERY_FLAG_CRITICAL, true}, {15, BATTERY_FLAG_LOW, false},
        {100, BATTERY_FLAG_HIGH, false},   {255, BATTERY_FLAG_NO_BATTERY, false},
    };
    size_t resets = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.percent);
        ASSERT_TRUE(device::WriteBattery(store(), {c.percent, c.flags, false}));
        host.received.clear();
        // Two ticks, as the timer would call it: each one warns again.
        dev_.AvoidSystemIdle(host.hwnd, WM_TIMER, 1, GetTickCount());
        dev_.AvoidSystemIdle(host.hwnd, WM_TIMER, 1, GetTickCount());
        resets += 2;
        EXPECT_EQ(resets, Events("power.idle_reset").size());
        std::vector<std::pair<WPARAM, LPARAM>> want;
        if (c.warns)
            want.assign(2, {c.percent, 0});
        EXPECT_EQ(want, host.received);
    }
    // A timer without a window: the idle timer is reset, nobody is told.
    ASSERT_TRUE(device::WriteBattery(store(), {14, BATTERY_FLAG_LOW, false}));
    host.received.clear();
    dev_.AvoidSystemIdle(nullptr, WM_TIMER, 1, GetTickCount());
    EXPECT_EQ(resets + 1, Events("power.idle_reset").size());
    EXPECT_TRUE(host.received.empty());
}

TEST_F(DeviceServicesTest, IdleTimerProcedureIgnoresOtherMessages)
{
    TimerHost host;
    ASSERT_TRUE(device::WriteBattery(store(), {14, BATTERY_FLAG_LOW, false}));
    const UINT others[] = {0, WM_PAINT, WM_TIMER + 1, WM_LOWBATTERY, WM_USER};
    for (UINT msg : others)
        dev_.AvoidSystemIdle(host.hwnd, msg, 1, GetTickCount());
    EXPECT_TRUE(Events("power.idle_reset").empty());
    EXPECT_TRUE(host.received.empty());
}

TEST_F(DeviceServicesTest, HostTimerRunsTheIdleTimerProcedure)
{
    TimerHost host;
    ASSERT_TRUE(device::WriteBattery(store(), {14, BATTERY_FLAG_LOW, false}));
    ASSERT_NE(0u, SetTimer(host.hwnd, 7, 10, dev_.AvoidSystemIdle));
    // If the timer never fires, this one ends the loop and the test fails.
    ASSERT_NE(0u, SetTimer(host.hwnd, TimerHost::kGiveUpTimer, 10000, nullptr));
    MSG msg;
    while (host.received.size() < 3 && GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    KillTimer(host.hwnd, 7);
    KillTimer(host.hwnd, TimerHost::kGiveUpTimer);
    ASSERT_EQ(3u, host.received.size());
    for (const auto &n : host.received)
        EXPECT_EQ(std::make_pair((WPARAM)14, (LPARAM)0), n);
    EXPECT_GE(Events("power.idle_reset").size(), 3u);
}

TEST_F(DeviceServicesTest, IsPowerLowOnlyWhenTheCameraIsDisabledWithExactlyOne)
{
    const std::u16string vpd = u"software\\drivers\\vpd";
    // A store without the key: not low, and the key is left behind, reached
    // with create-access and closed.
    std::vector<RegCall> calls = Trace([&] { EXPECT_FALSE(dev_.IsPowerLow()); });
    EXPECT_EQ((std::vector<std::string>{"create HKLM\\software\\drivers\\vpd",
                                        "query HKLM\\software\\drivers\\vpd DisableCamera cb=4 !2",
                                        "close HKLM\\software\\drivers\\vpd"}),
              Describe(calls));
    EXPECT_TRUE(reg::KeyExists(reg::kHKLM, u"Software\\Drivers\\VPD"));

    struct Case {
        DWORD type;
        uint64_t value;
        DWORD size;
        BOOL low;
    } cases[] = {
        {REG_DWORD, 1, 4, TRUE},   {REG_DWORD, 2, 4, FALSE},  {REG_DWORD, 0, 4, FALSE},
        {REG_BINARY, 1, 4, TRUE},  // four bytes: the type is not examined
        {REG_QWORD, 1, 8, FALSE},  // does not fit the 4-byte query
        {REG_DWORD, 0x101, 4, FALSE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " value " << c.value);
        reg::Set(reg::kHKLM, vpd, u"DisableCamera", c.type, &c.value, c.size);
        EXPECT_EQ(c.low, dev_.IsPowerLow());
    }
    // The key cannot be reached: not low.
    reg::SetDword(reg::kHKLM, vpd, u"DisableCamera", 1);
    FailKey("HKLM\\software\\drivers\\vpd");
    EXPECT_FALSE(dev_.IsPowerLow());
}

}  // namespace
