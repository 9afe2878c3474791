// The LED1: stream device: opening, commands, refused requests and the
// device settings that take it away or hold it closed.

#include <windows.h>

#include <atomic>
#include <string>

#include "coredll/platform.h"
#include "device/devicestate.h"
#include "testing/testsupport.h"

using testing_support::Events;
using testing_support::FreshImageTest;

namespace {

// Opens the LED1: device, sends it 20-byte command records and checks the outcome from three
// sides: the return value with the last error, the state that device::LedState reads from the
// store, and the events logged. The fault.led setting changes what an open does, so a test sets it
// before opening. For opens that block, a second thread runs OpensTheLed on an Opener while the
// test polls the event log with WaitForEvent to learn how far that thread has come.
constexpr DWORD kLedCommand = 0x80020004;

class LedTest : public FreshImageTest {
protected:
    // The defaults share reading and writing, so several handles made this way can be open
    // together. A share of 0 makes the open exclusive. Failure is INVALID_HANDLE_VALUE, not null,
    // and the caller closes what it gets.
    HANDLE Open(DWORD access = GENERIC_READ | GENERIC_WRITE, DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE)
    {
        return CreateFileW(u"LED1:", access, share, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    std::string State() { return device::LedState(store()); }
    // A kind with no entry in the table counts as 0, so tests can compare the result with a plain
    // number.
    int DeviceHandles()
    {
        auto h = wince::OpenHandles();
        return h.count("device") ? h["device"] : 0;
    }
};

// Sends a command followed by zero words. The default of 20 bytes is the command and four more
// words; the array has a sixth word, so a size of up to 24 stays inside it.
BOOL Send(HANDLE h, DWORD command, DWORD size = 20)
{
    DWORD record[6] = {command, 0, 0, 0, 0, 0};
    return DeviceIoControl(h, kLedCommand, record, size, nullptr, 0, nullptr, nullptr);
}

TEST_F(LedTest, CommandsSetTheStateAndAreLoggedInOrder)
{
    EXPECT_EQ("off", State());
    HANDLE h = Open();
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // The LED goes back to off between the two blink commands, so each step changes the state and
    // a command that did nothing would be noticed.
    const std::pair<DWORD, const char *> steps[] = {
        {0x10000002, "blink1"}, {0x10000000, "off"}, {0x10000004, "blink2"}, {0x10000000, "off"}};
    for (const auto &step : steps) {
        // Starts at 99 so that the 0 expected below must have been written by the call.
        DWORD returned = 99;
        DWORD record[5] = {step.first, 0, 0, 0, 0};
        ASSERT_TRUE(DeviceIoControl(h, kLedCommand, record, sizeof record, nullptr, 0, &returned, nullptr));
        EXPECT_EQ(0u, returned);
        EXPECT_EQ(step.second, State());
    }
    EXPECT_EQ("off", State());
    ASSERT_TRUE(CloseHandle(h));
    auto commands = Events("led.command");
    ASSERT_EQ(4u, commands.size());
    EXPECT_EQ("command=0x10000002 state=\"blink1\"", commands[0].details);
    EXPECT_EQ("command=0x10000004 state=\"blink2\"", commands[2].details);
    EXPECT_LE(commands[0].time, commands[3].time);
    // The shorter name selects the whole family of led events: one open, four commands and one
    // close make 6.
    auto all = Events("led");
    ASSERT_EQ(6u, all.size());
    EXPECT_EQ("led.open", all.front().kind);
    EXPECT_EQ("led.close", all.back().kind);
}

TEST_F(LedTest, RefusedRequestsFailAndDoNothing)
{
    HANDLE h = Open();
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // The LED is set blinking first because the record used below says off. If a refused request
    // were carried out after all, the state would no longer be blink1.
    ASSERT_TRUE(Send(h, 0x10000002));
    // Gives a handle value that was once valid, a different case from null or
    // INVALID_HANDLE_VALUE.
    HANDLE closed = Open();
    CloseHandle(closed);
    DWORD record[5] = {0x10000000, 0, 0, 0, 0};
    // Each row spoils a single argument of a request that would otherwise work; 16 and 24 bytes
    // are one word short of and one word over the accepted 20.
    struct Case {
        const char *what;
        HANDLE handle;
        DWORD code;
        const void *in;
        DWORD size;
        DWORD error;
    } cases[] = {
        {"null handle", nullptr, kLedCommand, record, 20, ERROR_INVALID_HANDLE},
        {"invalid handle value", INVALID_HANDLE_VALUE, kLedCommand, record, 20, ERROR_INVALID_HANDLE},
        {"closed handle", closed, kLedCommand, record, 20, ERROR_INVALID_HANDLE},
        {"other code", h, 0x80020008, record, 20, ERROR_NOT_SUPPORTED},
        {"short record", h, kLedCommand, record, 16, ERROR_INVALID_PARAMETER},
        {"long record", h, kLedCommand, record, 24, ERROR_INVALID_PARAMETER},
        {"no record", h, kLedCommand, nullptr, 20, ERROR_INVALID_PARAMETER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError(0);
        EXPECT_FALSE(DeviceIoControl(c.handle, c.code, const_cast<void *>(c.in), c.size, nullptr, 0, nullptr,
                                     nullptr));
        EXPECT_EQ(c.error, GetLastError());
    }
    SetLastError(0);
    // The size is right here, but the command is not one the driver knows, so the value itself
    // must be checked.
    EXPECT_FALSE(Send(h, 0x10000001));
    EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
    OVERLAPPED ov = {};
    EXPECT_FALSE(DeviceIoControl(h, kLedCommand, record, 20, nullptr, 0, nullptr, &ov));
    // The single command event is the blink sent at the start, so the refused requests neither
    // changed the state nor logged a command.
    EXPECT_EQ("blink1", State());
    EXPECT_EQ(1u, Events("led.command").size());
    CloseHandle(h);
}

// The four words after the command are not read by the driver: a command
// with something in them is carried out, and its event names them.
TEST_F(LedTest, NonZeroExtraWordsAreReported)
{
    HANDLE h = Open();
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // The first row has only zeros and its event has no extra part. The others put one non-zero
    // word in each of the four places in turn, and then all four words are printed.
    struct Case {
        DWORD record[5];
        const char *state;
        const char *details;
    } cases[] = {
        {{0x10000002, 0, 0, 0, 0}, "blink1", "command=0x10000002 state=\"blink1\""},
        {{0x10000000, 7, 0, 0, 0}, "off", "command=0x10000000 state=\"off\" extra=0x7,0x0,0x0,0x0"},
        {{0x10000004, 0, 0x100, 0, 0}, "blink2", "command=0x10000004 state=\"blink2\" extra=0x0,0x100,0x0,0x0"},
        {{0x10000000, 0, 0, 0x1000000, 0}, "off", "command=0x10000000 state=\"off\" extra=0x0,0x0,0x1000000,0x0"},
        {{0x10000002, 0, 0, 0, 0x80000000}, "blink1",
         "command=0x10000002 state=\"blink1\" extra=0x0,0x0,0x0,0x80000000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.details);
        ASSERT_TRUE(DeviceIoControl(h, kLedCommand, const_cast<DWORD *>(c.record), 20, nullptr, 0, nullptr, nullptr));
        EXPECT_EQ(c.state, State());
        auto commands = Events("led.command");
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(c.details, commands.back().details);
    }
    CloseHandle(h);
}

// Every open of the device, made or refused, names its arguments.
TEST_F(LedTest, OpensRecordTheirArguments)
{
    // Stays open through the loop for reading and writing. The third row conflicts with it because
    // its share mode leaves out reading, which gives error 32, the sharing violation.
    HANDLE first = Open();
    ASSERT_NE(INVALID_HANDLE_VALUE, first);
    // Only its presence matters to the log, which writes security=1 for a pointer that is not
    // null.
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, FALSE};
    struct Case {
        DWORD access, share;
        LPSECURITY_ATTRIBUTES security;
        DWORD creation, flags;
        HANDLE templ;
        const char *outcome;  // "handle" or the error
        const char *args;
    } cases[] = {
        {GENERIC_READ | GENERIC_WRITE, 3, nullptr, OPEN_EXISTING, 0, nullptr, "handle",
         "access=0xc0000000 share=0x3 creation=3 flags=0x0 security=0 template=0"},
        {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, first, "handle",
         "access=0x80000000 share=0x3 creation=4 flags=0x80 security=1 template=1"},
        {GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr, "error=32",
         "access=0x40000000 share=0x2 creation=3 flags=0x0 security=0 template=0"},
        {GENERIC_READ | GENERIC_WRITE, 3, nullptr, CREATE_ALWAYS, 0, nullptr, "error=87",
         "access=0xc0000000 share=0x3 creation=2 flags=0x0 security=0 template=0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        HANDLE h = CreateFileW(u"LED1:", c.access, c.share, c.security, c.creation, c.flags, c.templ);
        auto opens = Events("led.open");
        ASSERT_FALSE(opens.empty());
        const std::string &details = opens.back().details;
        // The text before " access=" is the outcome and the rest is the arguments; adding 1 below
        // skips the space between them.
        size_t args_at = details.find(" access=");
        ASSERT_NE(std::string::npos, args_at) << details;
        EXPECT_EQ(c.args, details.substr(args_at + 1));
        if (std::string(c.outcome) == "handle") {
            ASSERT_NE(INVALID_HANDLE_VALUE, h);
            // The handle value is known only after the open, so the expected text is built here
            // and not in the table.
            char want[32];
            snprintf(want, sizeof want, "handle=0x%x", (unsigned)(uintptr_t)h);
            EXPECT_EQ(want, details.substr(0, args_at));
            // Closed at once, so that later rows meet only the sharing mode of the first handle.
            CloseHandle(h);
        } else {
            EXPECT_EQ(INVALID_HANDLE_VALUE, h);
            EXPECT_EQ(c.outcome, details.substr(0, args_at));
        }
    }
    CloseHandle(first);
}

TEST_F(LedTest, NamesDispositionsAndSharing)
{
    HANDLE lower = CreateFileW(u"led1:", GENERIC_READ | GENERIC_WRITE, 3, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, lower);
    // Opened while the other handle is still there: two opens that both share reading and writing
    // must not exclude one another.
    HANDLE second = Open();
    EXPECT_NE(INVALID_HANDLE_VALUE, second);
    CloseHandle(second);
    CloseHandle(lower);

    struct Case {
        const char16_t *name;
        DWORD disposition;
        DWORD error;
    } cases[] = {
        {u"LED2:", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {u"LED1", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},  // a file of "\\" that is not there
        {u"\\Windows\\VELMORABOUTLOGO.BMP", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {u"LED1:", CREATE_ALWAYS, ERROR_INVALID_PARAMETER},
        {nullptr, OPEN_EXISTING, ERROR_INVALID_PARAMETER},
    };
    for (const Case &c : cases) {
        SetLastError(0);
        EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileW(c.name, GENERIC_READ, 3, nullptr, c.disposition, 0, nullptr));
        EXPECT_EQ(c.error, GetLastError());
    }

    // An open that shares nothing keeps every other open out until it closes.
    HANDLE exclusive = Open(GENERIC_READ | GENERIC_WRITE, 0);
    ASSERT_NE(INVALID_HANDLE_VALUE, exclusive);
    SetLastError(0);
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open());
    EXPECT_EQ((DWORD)ERROR_SHARING_VIOLATION, GetLastError());
    CloseHandle(exclusive);
    HANDLE again = Open();
    EXPECT_NE(INVALID_HANDLE_VALUE, again);
    CloseHandle(again);
    // Counts after the refused opens as well, so an open that fails must not leave a device handle
    // behind.
    EXPECT_EQ(0, DeviceHandles());
}

TEST_F(LedTest, MissingDeviceCannotBeOpened)
{
    // A missing device gives the same error as a name that was never a device.
    ASSERT_TRUE(store()->SetSetting("fault.led", "missing"));
    SetLastError(0);
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open());
    EXPECT_EQ((DWORD)ERROR_FILE_NOT_FOUND, GetLastError());
    EXPECT_EQ(0, DeviceHandles());
}

// Carries the result from the opening thread to the test. It lives on the test's stack, so that
// thread must have ended, or been stopped, before the test returns.
struct Opener {
    std::atomic<HANDLE> result{nullptr};
    std::atomic<int> done{0};
};

DWORD WINAPI OpensTheLed(LPVOID p)
{
    auto *o = static_cast<Opener *>(p);
    o->result = CreateFileW(u"LED1:", GENERIC_READ | GENERIC_WRITE, 3, nullptr, OPEN_EXISTING, 0, nullptr);
    // Set after the result, so a reader that sees 1 can rely on the handle value.
    o->done = 1;
    return 0;
}

// Looks up to 1000 times with 10 ms between looks, about ten seconds in all, then gives up with
// false. An event logged earlier counts too, so the kind must be one that has not yet occurred in
// the test.
bool WaitForEvent(const std::string &kind)
{
    for (int i = 0; i < 1000; ++i) {
        if (!Events(kind).empty())
            return true;
        Sleep(10);
    }
    return false;
}

TEST_F(LedTest, HeldClosedOpenWaitsUntilReleased)
{
    ASSERT_TRUE(store()->SetSetting("fault.led", "closed"));
    Opener o;
    HANDLE t = CreateThread(nullptr, 0, OpensTheLed, &o, 0, nullptr);
    // Without this wait the setting could be removed before the thread reached the open, and
    // nothing would have been held.
    ASSERT_TRUE(WaitForEvent("led.open_wait"));
    // Gives an open that wrongly goes through the time to finish and set done.
    Sleep(30);
    EXPECT_EQ(0, o.done.load());
    ASSERT_TRUE(store()->DeleteSetting("fault.led"));
    ASSERT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(t, INFINITE));
    EXPECT_NE(INVALID_HANDLE_VALUE, o.result.load());
    EXPECT_TRUE(Send(o.result.load(), 0x10000004));
    CloseHandle(o.result.load());
    CloseHandle(t);
}

TEST_F(LedTest, ThreadStoppedWhileHeldClosedOpensNothing)
{
    ASSERT_TRUE(store()->SetSetting("fault.led", "closed"));
    Opener o;
    HANDLE t = CreateThread(nullptr, 0, OpensTheLed, &o, 0, nullptr);
    ASSERT_TRUE(WaitForEvent("led.open_wait"));
    // The thread is stopped inside CreateFileW, so done stays 0 and there must be no handle and no
    // led.open event, not even one for a failure.
    ASSERT_TRUE(TerminateThread(t, 0));
    EXPECT_EQ(0, o.done.load());
    EXPECT_EQ(0, DeviceHandles());
    EXPECT_EQ(1u, Events("led.open_wait").size());
    EXPECT_TRUE(Events("led.open").empty());
    CloseHandle(t);
}

}  // namespace
