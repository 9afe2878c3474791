// The phone in-process, on the real screen, driven through automation as a
// user's input would be: the dial pad and its accumulator, Talk through the
// phone service and dialhook, the video-call key with camdial.exe, the
// smart-dial relay, an incoming call with the LED, the idle timer and the
// low-battery warning, the menu, and every device screen size.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "coredll/automation/automation.h"
#include "coredll/platform.h"
#include "coredll/shell/shell.h"
#include <commctrl.h>
#include "device/text.h"
#include "device/uirequests.h"
#include "hostclasses.h"
#include "phoneapp/phone.h"
#include "testing/hostfixture.h"

using namespace dialroad_testing;
using phoneapp::PhoneScreen;
using phoneapp::PhoneState;
using testing_support::ProcessResult;

namespace {

// Polls every 2 ms until the condition holds. The condition is tested before the deadline, so one
// that already holds succeeds even with a timeout of 0, and it runs on the caller's thread.
bool WaitUntil(const std::function<bool()> &done, int timeout_ms = 5000)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class PhoneTest : public testing_support::FreshImageTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, then the handset program fills the image; a test's own
        // settings come after both, so the forced init cannot undo them.
        FreshImageTest::SetUp();
        // The default device: dialhook registered, matchpad's class, the
        // contacts, the home network.
        ProcessResult r = testing_support::RunProgram("handset", {"image", "init", "--force"});
        ASSERT_EQ(0, r.exit_code) << r.output;
    }
    void TearDown() override
    {
        // The phone stops before the base fixture tears down what it runs on. A test may have
        // stopped it already, so this can be the second Stop.
        phone_.Stop();
        FreshImageTest::TearDown();
    }
    void Boot(const char *size = "240x320")
    {
        // The size has to be in the settings before Start for the phone to come up with it.
        SetSetting("screen.size", size);
        std::string why;
        ASSERT_TRUE(phone_.Start(&why)) << why;
    }
    PhoneState State()
    {
        PhoneState s;
        // A failed snapshot marks the test failed but still returns a default state, so a caller
        // inside a polling loop goes on.
        EXPECT_TRUE(phone_.Snapshot(&s));
        return s;
    }
    bool WaitState(const std::function<bool(const PhoneState &)> &pred, int timeout_ms = 5000)
    {
        // Each poll takes a new snapshot; the predicate sees one state as a whole, not fields read
        // at different times.
        return WaitUntil([&] { return pred(State()); }, timeout_ms);
    }
    // A control of the phone's screen (or its pop-up), by id.
    HWND Control(int id, HWND within = nullptr)
    {
        // The search is limited to the phone's window unless another is given. Controls of a
        // pop-up need the pop-up's own window passed in.
        return wince::FindUiWindow(wince::WindowQuery().Id(id).Within(within ? within : phone_.window()));
    }
    std::u16string TextOf(int id, HWND within = nullptr)
    {
        wince::ControlState st;
        HWND h = Control(id, within);
        // The marker keeps a missing control apart from an empty one: a check for u"" fails when
        // the control is not there.
        if (!h || !wince::ReadControl(h, &st))
            return u"<none>";
        return st.text;
    }
    void Press(UINT vk)
    {
        // The key goes to the window in front, so the same call reaches the dial pad, the menu or
        // the alert; the phone's window is the fallback when nothing is in front.
        HWND target = GetForegroundWindow();
        ASSERT_TRUE(wince::PressKey(target ? target : phone_.window(), (BYTE)vk)) << wince::LastAutomationError();
    }
    // Through the image's queue, as handset ui does.
    void Request(const device::UiRequest &r)
    {
        int64_t id = 0;
        std::string why;
        // This only queues the request. A test has to wait for its effect, with WaitState or
        // WaitUntil, before it checks the result.
        ASSERT_TRUE(device::SubmitUiRequest(device::Store::Get(), r, &id, &why)) << why;
    }
    // A soft key as the screen's owner delivers it: posted to the
    // foreground window's menu bar, then settled.
    void SoftKey(UINT vk)
    {
        HWND bar = wince::MenuBarOf(GetForegroundWindow());
        ASSERT_TRUE(bar) << "the foreground window has no menu bar";
        PostMessageW(bar, WM_KEYDOWN, vk, 1);
        // The lParam of a key release: repeat count 1, with bits 30 and 31 set for a key that was
        // down and is now going up.
        PostMessageW(bar, WM_KEYUP, vk, (LPARAM)0xC0000001u);
        // PostMessageW returns before the bar has handled the keys, so the helper waits for the
        // bar's thread; callers can then read the state at once.
        ASSERT_TRUE(wince::WaitForWindowThread(bar));
    }
    void Type(const char *digits)
    {
        // The characters 0 to 9 have the same values as their virtual keys ('4' is 0x34), so they
        // can be pressed as they are. Star and pound do not, and need VK_TSTAR and VK_TPOUND.
        for (const char *p = digits; *p; ++p)
            Press((UINT)(unsigned char)*p);
    }

    phoneapp::Phone phone_;
};

}  // namespace

TEST_F(PhoneTest, BootShowsTheDialPadAndStopEndsItCleanly)
{
    Boot();
    PhoneState s = State();
    EXPECT_EQ(PhoneScreen::DialPad, s.screen);
    EXPECT_EQ(22509, s.template_id);
    EXPECT_EQ(u"Phone", wince::NavigationBarTitle());
    EXPECT_EQ(u"", TextOf(phoneapp::kIdAccumulator));
    EXPECT_EQ(1u, EventsOf("phone.started").size());
    // The preprocessor the device registers is loaded at the start.
    EXPECT_TRUE(phone_.service().preprocessor().loaded());

    // A second phone in the same process must be refused with a reason while the first one keeps
    // running.
    phoneapp::Phone second;
    std::string why;
    EXPECT_FALSE(second.Start(&why));
    EXPECT_EQ("another phone runs in this process", why);

    // The handle is kept from before Stop so the test can ask afterwards whether that window is
    // really gone.
    HWND w = phone_.window();
    phone_.Stop();
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(wince::OwnsScreen());
    EXPECT_EQ(1u, EventsOf("phone.stopped").size());
}

// Digits reach the accumulator from the keys, from typed text and from
// taps on the pad; Delete and End take them away again.
TEST_F(PhoneTest, DigitsFromKeysTextAndTapsFillTheAccumulator)
{
    Boot();
    Type("12");
    Press(VK_TSTAR);
    Press(VK_TPOUND);
    EXPECT_EQ(u"12*#", TextOf(phoneapp::kIdAccumulator));
    Request(device::UiTextRequest("+49"));
    // The text arrives through the queue, so the test waits for it here; otherwise the taps below
    // could land in front of +49.
    ASSERT_TRUE(WaitState([](const PhoneState &s) { return s.accumulator == u"12*#+49"; }));
    // Taps on the keys 0 and 5, then Delete.
    ASSERT_TRUE(wince::Click(Control(23050)));
    ASSERT_TRUE(wince::Click(Control(23045)));
    EXPECT_EQ(u"12*#+4905", TextOf(phoneapp::kIdAccumulator));
    // One digit goes by the Delete button and one by the key: 4905 becomes 490, then 49.
    ASSERT_TRUE(wince::Click(Control(phoneapp::kIdDelete)));
    Press(VK_BACK);
    EXPECT_EQ(u"12*#+49", TextOf(phoneapp::kIdAccumulator));
    // Letters and other characters are not digits.
    Request(device::UiTextRequest("a-b"));
    Press(VK_TEND);
    EXPECT_EQ(u"", TextOf(phoneapp::kIdAccumulator));
}

TEST_F(PhoneTest, TheAccumulatorStopsAtEightyDigits)
{
    Boot();
    Request(device::UiTextRequest(std::string(85, '7')));
    // Of the 85 digits sent, the first 80 are kept and the last five are dropped; the text is not
    // refused as a whole.
    ASSERT_TRUE(WaitState([](const PhoneState &s) { return s.accumulator.size() == 80; }));
    EXPECT_EQ(std::u16string(80, u'7'), TextOf(phoneapp::kIdAccumulator));
}

TEST_F(PhoneTest, TypingRelaysTheAccumulatorThroughMatchpad)
{
    Boot();
    Type("45");
    Press(VK_BACK);
    Press(VK_BACK);
    // A digit: RelayBuffer (1390: wParam the new length, lParam the digit);
    // a deletion: RelayPair (1389: the old length, the new one); emptied:
    // RelaySignal (1391).
    auto m = WorkerMessages();
    // Four key presses give four messages: 4 makes length 1, 5 makes length 2, the first deletion
    // goes from 2 to 1, and the second leaves nothing.
    ASSERT_EQ(4u, m.size());
    EXPECT_EQ(1390u, m[0].code);
    EXPECT_EQ(1u, m[0].wparam);
    EXPECT_EQ((uint32_t)'4', m[0].lparam);
    EXPECT_EQ(1390u, m[1].code);
    EXPECT_EQ(2u, m[1].wparam);
    EXPECT_EQ((uint32_t)'5', m[1].lparam);
    EXPECT_EQ(1389u, m[2].code);
    EXPECT_EQ(2u, m[2].wparam);
    EXPECT_EQ(1u, m[2].lparam);
    EXPECT_EQ(1391u, m[3].code);
    size_t relays = 0;
    // Creating the object is logged under the same kind as its method calls, so it is left out of
    // the count; each remaining event adds 1.
    for (auto &e : EventsOf("smartdial.call"))
        relays += e["method"] != "CoCreateInstance";
    EXPECT_EQ(4u, relays);
}

TEST_F(PhoneTest, TalkDialsThroughThePhoneServiceAndEndEndsTheCall)
{
    Boot();
    Type("0301234");
    Press(VK_TTALK);
    // The dial passes through the phone service and the worker window before the call is up, so
    // the state is polled rather than read once.
    ASSERT_TRUE(WaitState([](const PhoneState &s) { return s.in_call; }));
    auto dialled = EventsOf("call.dialled");
    ASSERT_EQ(1u, dialled.size());
    EXPECT_EQ("0301234", dialled[0]["dest"]);
    EXPECT_EQ("1", dialled[0]["answer"]);  // dialhook let it through
    // The worker window must hear of the dial exactly once, with the digits unchanged.
    auto to_worker = WorkerMessages(1355);
    ASSERT_EQ(1u, to_worker.size());
    EXPECT_EQ(u"0301234", to_worker[0].dial);

    PhoneState s = State();
    EXPECT_EQ(PhoneScreen::Call, s.screen);
    EXPECT_EQ(22500, s.template_id);
    EXPECT_FALSE(s.video);
    EXPECT_TRUE(s.idle_timer);
    EXPECT_EQ(u"0301234", TextOf(phoneapp::kIdCallerIdInfo));
    EXPECT_EQ(u"Call", TextOf(phoneapp::kIdCallState));
    // The idle timer is reset as the call starts (talkres's AvoidSystemIdle).
    EXPECT_GE(EventsOf("power.idle_reset").size(), 1u);

    // End during a call hangs up and goes back to an empty dial pad. The idle timer stops with the
    // call, and the event records that the End key was the cause.
    Press(VK_TEND);
    s = State();
    EXPECT_FALSE(s.in_call);
    EXPECT_FALSE(s.idle_timer);
    EXPECT_EQ(PhoneScreen::DialPad, s.screen);
    EXPECT_EQ(u"", s.accumulator);
    auto ended = EventsOf("phone.call.ended");
    ASSERT_EQ(1u, ended.size());
    EXPECT_EQ("end", ended[0]["how"]);
}

TEST_F(PhoneTest, TalkWithoutDigitsPlacesNothing)
{
    Boot();
    // Both ways to dial, the key and the button on the pad, must do nothing while the accumulator
    // is empty.
    Press(VK_TTALK);
    ASSERT_TRUE(wince::Click(Control(phoneapp::kIdTalk)));
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(State().in_call);
}

TEST_F(PhoneTest, AContactsNumberWithSendCallIdIsPlacedOnceWithTheCode)
{
    // The setting is in the registry before the phone starts, so the first dial already falls
    // under it.
    SetSendCallId(1);
    Boot();
    // Anna Schmidt's mobile number in the default address book.
    Request(device::UiTextRequest("+49301234567"));
    // The plus sign and eleven digits make 12 characters; Talk is tapped only when the whole
    // number has arrived.
    ASSERT_TRUE(WaitState([](const PhoneState &s) { return s.accumulator.size() == 12; }));
    ASSERT_TRUE(wince::Click(Control(phoneapp::kIdTalk)));
    ASSERT_TRUE(WaitState([](const PhoneState &s) { return s.in_call; }));
    // One Talk leaves two rows: the request as first made, and the one placed in its stead. The
    // second can reach Dialled after the phone shows the call, hence the separate wait.
    ASSERT_TRUE(WaitUntil([] { return Calls().size() == 2 && Calls()[1].state == device::CallState::Dialled; }));
    auto calls = Calls();
    // The first row ends as Taken and has no prefix; the second carries the number with *31# kept
    // apart in its prefix field, not joined to the destination.
    EXPECT_EQ(device::CallState::Taken, calls[0].state);
    EXPECT_FALSE(calls[0].has_prefix);
    EXPECT_EQ(u"+49301234567", calls[1].dest);
    ASSERT_TRUE(calls[1].has_prefix);
    EXPECT_EQ(u"*31#", calls[1].prefix);
    // dialhook placed it itself: the worker window heard only of the call
    // that carries the code.
    auto to_worker = WorkerMessages(1355);
    ASSERT_EQ(1u, to_worker.size());
    EXPECT_EQ(std::to_string(calls[1].id), std::to_string(to_worker[0].wparam));
    // Two rows in the table still count as one call for the phone, and it shows the number without
    // the code.
    EXPECT_EQ(1u, EventsOf("phone.call.started").size());
    EXPECT_EQ(u"+49301234567", State().number);
}

TEST_F(PhoneTest, TheVideoCallKeyStartsCamdialAndTheCallIsAVideoCall)
{
    Boot();
    Type("0401112222");
    Press(phoneapp::kVideoCallKey);
    // The limit is 10 seconds instead of 5 because a separate program has to start and place the
    // call first.
    ASSERT_TRUE(WaitState([](const PhoneState &s) { return s.in_call; }, 10000));
    // The call can be up before camdial has ended, so its exit is awaited on its own before the
    // exit code is read.
    ASSERT_TRUE(WaitUntil([] { return !EventsOf("process.exit").empty(); }));
    auto start = EventsOf("process.start");
    ASSERT_EQ(1u, start.size());
    EXPECT_EQ("\\Windows\\camdial.exe", start[0]["name"]);
    EXPECT_EQ("0401112222", start[0]["cmdline"]);
    EXPECT_EQ("0", EventsOf("process.exit")[0]["code"]);
    // camdial placed the call from its own process.
    auto calls = Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("camdial.exe", calls[0].process);
    EXPECT_EQ(u"0401112222", calls[0].dest);
    // The host asked IsVTRegistered while setting the call up, which
    // consumed camdial's request.
    PhoneState s = State();
    EXPECT_TRUE(s.video);
    EXPECT_EQ(u"Video call", TextOf(phoneapp::kIdCallState));
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone", 0, 0, &k));
    // Preset to 1, so the check for 0 below cannot pass on a value that was not read.
    DWORD v = 1, size = sizeof v;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(k, u"VTTimeStampL", nullptr, nullptr, (BYTE *)&v, &size));
    EXPECT_EQ(0u, v);
    RegCloseKey(k);
}

TEST_F(PhoneTest, ACallDialledElsewhereIsNoVideoCall)
{
    Boot();
    // Another program places a call without a video-call request.
    PHONEMAKECALLINFO call = {};
    call.cbSize = sizeof call;
    call.dwFlags = PMCF_DEFAULT;
    call.pszDestAddress = u"0305550101";
    // The test process itself places this call, past the dial pad and camdial, so the phone learns
    // of it only through the phone service.
    ASSERT_EQ(0, PhoneMakeCall(&call));
    ASSERT_TRUE(WaitState([](const PhoneState &s) { return s.in_call; }));
    EXPECT_FALSE(State().video);
    EXPECT_EQ(u"0305550101", State().number);
}

// An incoming call: the alert and the blinking LED until it is answered or
// rejected, by the keys or the soft keys.
struct IncomingCase {
    const char *name;
    // Soft keys are delivered through the menu bar and the others as plain key presses; the test
    // chooses by this value.
    UINT key;
    // True when the key takes the call, false when it turns the call down.
    bool answered;
};

// Each outcome is reached by one hardware key and one soft key. The name becomes part of the
// test's name, so it must be unique and without spaces.
const IncomingCase kIncomingCases[] = {
    {"TalkAnswers", VK_TTALK, true},
    {"TheLeftSoftKeyAnswers", VK_TSOFT1, true},
    {"EndRejects", VK_TEND, false},
    {"TheRightSoftKeyRejects", VK_TSOFT2, false},
};

class IncomingCallTest : public PhoneTest, public ::testing::WithParamInterface<IncomingCase> {};

TEST_P(IncomingCallTest, TheAlertBlinksTheLedUntilAnsweredOrRejected)
{
    const IncomingCase &c = GetParam();
    Boot();
    Request(device::UiCallRequest("+44 20 7946 0018"));
    ASSERT_TRUE(WaitState([](const PhoneState &s) { return s.ringing; }));
    PhoneState s = State();
    EXPECT_EQ(PhoneScreen::CallAlert, s.screen);
    EXPECT_EQ(22506, s.template_id);
    EXPECT_TRUE(s.led_on);
    EXPECT_EQ(u"+44 20 7946 0018", TextOf(phoneapp::kIdCallAlertContact));
    EXPECT_EQ(u"Incoming call", TextOf(phoneapp::kIdAlertText));
    // One command could just switch the LED on; at least three show that it goes on changing while
    // the phone rings.
    ASSERT_TRUE(WaitUntil([] { return EventsOf("led.command").size() >= 3; }));

    if (c.key == VK_TSOFT1 || c.key == VK_TSOFT2) {
        SoftKey(c.key);
    } else {
        Press(c.key);
    }
    s = State();
    EXPECT_FALSE(s.ringing);
    EXPECT_FALSE(s.led_on);
    // The expectations follow from the one flag: TalkAnswers wants the call screen, one answered
    // event and no rejected one, and EndRejects the dial pad and the reverse counts.
    EXPECT_EQ(c.answered, s.in_call);
    EXPECT_EQ(c.answered ? PhoneScreen::Call : PhoneScreen::DialPad, s.screen);
    EXPECT_EQ(c.answered ? 1u : 0u, EventsOf("phone.call.answered").size());
    EXPECT_EQ(c.answered ? 0u : 1u, EventsOf("phone.call.rejected").size());
    // The LED device was closed and left off.
    EXPECT_EQ(1u, EventsOf("led.close").size());
    EXPECT_EQ("off", EventsOf("led.command").back()["state"]);
}

INSTANTIATE_TEST_SUITE_P(Roads, IncomingCallTest, ::testing::ValuesIn(kIncomingCases),
                         [](const ::testing::TestParamInfo<IncomingCase> &i) { return i.param.name; });

TEST_F(PhoneTest, ASecondIncomingCallFindsThePhoneBusy)
{
    Boot();
    Request(device::UiCallRequest("111"));
    ASSERT_TRUE(WaitState([](const PhoneState &s) { return s.ringing; }));
    Request(device::UiCallRequest("222"));
    // The refusal changes nothing in the phone's state, so the busy event is the sign that the
    // second request was handled. The first caller's number must still be there afterwards.
    ASSERT_TRUE(WaitUntil([] { return EventsOf("phone.call.busy").size() == 1; }));
    EXPECT_EQ(u"111", State().number);
}

// During a call the idle timer keeps the device awake, and a battery under
// 15 % shows the warning; the figure is the battery's.
struct BatteryCase {
    const char *name;
    // Passed as it stands to the handset program's battery command; none stands for a device
    // without a battery.
    const char *battery;
    int warned;  // -1: no warning
};

// 14 and 15 lie on either side of the limit: 14 warns, 15 does not. A missing battery must not be
// taken for an empty one.
const BatteryCase kBatteryCases[] = {
    {"Fourteen", "14", 14},
    {"Fifteen", "15", -1},
    {"NoBattery", "none", -1},
};

class BatteryTest : public PhoneTest, public ::testing::WithParamInterface<BatteryCase> {};

TEST_P(BatteryTest, TheLowBatteryWarningShowsDuringACall)
{
    const BatteryCase &c = GetParam();
    // The level is set before the phone starts, so it is in place when the call is answered and
    // the state is read.
    ProcessResult r = testing_support::RunProgram("handset", {"battery", c.battery});
    ASSERT_EQ(0, r.exit_code) << r.output;
    Boot();
    Request(device::UiCallRequest("0301111"));
    ASSERT_TRUE(WaitState([](const PhoneState &s) { return s.ringing; }));
    Press(VK_TTALK);
    PhoneState s = State();
    ASSERT_TRUE(s.in_call);
    // low_battery holds the percentage shown, or -1 without a warning, so it compares directly
    // with the row's figure.
    EXPECT_EQ(c.warned, s.low_battery);
    auto warnings = EventsOf("phone.battery.low");
    if (c.warned < 0) {
        EXPECT_TRUE(warnings.empty());
        EXPECT_FALSE(IsWindowVisible(Control(phoneapp::kIdInvalidPhone)));
    } else {
        ASSERT_EQ(1u, warnings.size());
        EXPECT_EQ(std::to_string(c.warned), warnings[0]["percent"]);
        EXPECT_TRUE(IsWindowVisible(Control(phoneapp::kIdInvalidPhone)));
        // The literal suits the one row that warns; a row with another warned figure needs its own
        // text here.
        EXPECT_EQ(u"Battery low: 14%", TextOf(phoneapp::kIdInvalidPhone));
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, BatteryTest, ::testing::ValuesIn(kBatteryCases),
                         [](const ::testing::TestParamInfo<BatteryCase> &i) { return i.param.name; });

namespace {

// Atomic because the opener may run on the phone's thread while the test reads the value on its
// own.
std::atomic<HWND> g_opened_for{nullptr};
// Stands in for the control panel: it notes which window asked and reports success, so no sheet
// opens and the menu goes on at once.
bool RecordingOpener(HWND owner, std::string *)
{
    g_opened_for = owner;
    return true;
}

}  // namespace

TEST_F(PhoneTest, TheMenuListsItsEntriesAndEscapeClosesIt)
{
    Boot();
    SoftKey(VK_TSOFT2);
    PhoneState s = State();
    ASSERT_TRUE(s.has_popup);
    EXPECT_EQ(PhoneScreen::ListView, s.popup);
    // While a pop-up is open, template_id is that of the pop-up (22525), not of the dial pad
    // behind it (22509).
    EXPECT_EQ(22525, s.template_id);
    // The list belongs to the pop-up, a window of its own, so a search within the phone's window
    // would not be the right one.
    HWND top = GetForegroundWindow();
    EXPECT_EQ(u"Menu", wince::NavigationBarTitle());
    wince::ControlState lv;
    ASSERT_TRUE(wince::ReadControl(Control(phoneapp::kIdListView, top), &lv));
    EXPECT_TRUE(lv.visible);
    Press(VK_ESCAPE);
    EXPECT_FALSE(State().has_popup);
    EXPECT_EQ(u"Phone", wince::NavigationBarTitle());
}

TEST_F(PhoneTest, PhoneSettingsOpensTheControlPanelWithItsAdvancedPage)
{
    Boot();
    SoftKey(VK_TSOFT2);
    // Down moves from the first entry, the video call options, to the second, the phone settings.
    Press(VK_DOWN);
    std::vector<std::u16string> tabs;
    // The sheet may hold up the key press below until it is closed, so another thread has to wait
    // for it, read its tabs and cancel it. It starts before the key is pressed.
    std::thread closer([&] {
        HWND sheet = wince::WaitForUiWindow(wince::WindowQuery().Class(u"PropSheet"));
        wince::SheetState st;
        if (sheet && wince::ReadSheet(sheet, &st))
            tabs = st.tabs;
        if (sheet)
            PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
    });
    Press(VK_RETURN);
    // Only after the join may the test read tabs, which the other thread fills. If no sheet came
    // up, the list is empty and the check below fails.
    closer.join();
    EXPECT_NE(tabs.end(), std::find(tabs.begin(), tabs.end(), u"Advanced"));
    auto chosen = EventsOf("phone.menu");
    ASSERT_EQ(1u, chosen.size());
    EXPECT_EQ("Phone settings", chosen[0]["entry"]);
    EXPECT_TRUE(EventsOf("phone.menu.failed").empty());
}

TEST_F(PhoneTest, PhoneSettingsSaysWhyWhenThePanelIsMissing)
{
    // Leaves the panel's module out of the device; set before the start so that the phone meets a
    // device without it.
    SetSetting("rom.exclude", "controlpanel.dll");
    Boot();
    SoftKey(VK_TSOFT2);
    Press(VK_DOWN);
    wince::MessageBoxState box;
    // The message box has to be answered from a second thread, as the key press may not return
    // while the box is open.
    std::thread chooser([&] {
        if (wince::WaitForMessageBox(&box))
            wince::AnswerMessageBox(IDOK);
    });
    Press(VK_RETURN);
    chooser.join();
    auto failed = EventsOf("phone.menu.failed");
    ASSERT_EQ(1u, failed.size());
    EXPECT_EQ("Phone settings", failed[0]["entry"]);
    EXPECT_NE(std::string::npos, failed[0]["why"].find("controlpanel.dll")) << failed[0]["why"];
    // The user and the event log must be given the same reason, word for word.
    EXPECT_EQ(device::ToUtf16(failed[0]["why"]), box.text);
    EXPECT_FALSE(State().has_popup);
}

TEST_F(PhoneTest, AnotherSettingsOpenerTakesThePanelsPlace)
{
    Boot();
    phoneapp::PhoneWindow::SetSettingsOpener(RecordingOpener);
    SoftKey(VK_TSOFT2);
    Press(VK_DOWN);
    Press(VK_RETURN);
    // The opener is set for the class, not for one phone, so it is put back to null; otherwise
    // later tests in this process would get the recorder too.
    phoneapp::PhoneWindow::SetSettingsOpener(nullptr);
    // The owner passed on is the phone's main window, not the menu pop-up the choice was made in.
    EXPECT_EQ(phone_.window(), g_opened_for.load());
}

TEST_F(PhoneTest, TheMenuOpensTheVideoCallOptions)
{
    Boot();
    SoftKey(VK_TSOFT2);
    HWND top = GetForegroundWindow();
    HWND lv = Control(phoneapp::kIdListView, top);
    ASSERT_TRUE(lv);
    // A tap on the first entry chooses it: the options sheet comes up on
    // the phone's thread; its Cancel soft key closes it.
    std::u16string title;
    std::thread closer([&] {
        // The menu and the phone's window have titles of their own, so a third title on a
        // foreground window with a menu bar means the sheet is up. The title is kept for the check
        // after the join.
        WaitUntil([&] {
            HWND sheet = GetForegroundWindow();
            title = wince::NavigationBarTitle();
            return sheet && wince::MenuBarOf(sheet) && title != u"Menu" && title != u"Phone";
        });
        SoftKey(VK_TSOFT2);
    });
    RECT r;
    GetWindowRect(lv, &r);
    // The tap lands in the middle of the list's width and 8 pixels below its top edge, which is on
    // the first entry.
    ASSERT_TRUE(wince::TapAt(POINT{(r.left + r.right) / 2, r.top + 8})) << wince::LastAutomationError();
    closer.join();
    EXPECT_EQ(u"Video call options", title);
    // The event may be written after the sheet has closed, so it is awaited rather than read at
    // once.
    ASSERT_TRUE(WaitUntil([&] { return EventsOf("phone.menu").size() == 1; }));
    EXPECT_EQ("Video call options", EventsOf("phone.menu")[0]["entry"]);
    ASSERT_TRUE(WaitUntil([] { return wince::NavigationBarTitle() == u"Phone"; }));
    EXPECT_TRUE(EventsOf("phone.menu.failed").empty());
}

// Every device size: each screen is made from the template the table names
// and every control it shows lies inside the window it is shown in.
struct SizeCase {
    const char *name;
    int cx, cy;
    // The expected template ids, with 0 for a screen without a frame. They are written out here
    // and not taken from ScreenTemplate, so a change to that table fails the test until this one
    // is changed as well.
    int dialpad, call, alert, alert_frame, menu, menu_frame;
};

const SizeCase kSizeCases[] = {
    {"Portrait", 240, 320, 22509, 22500, 22506, 0, 22525, 0},
    {"Landscape", 320, 240, 22510, 22507, 22523, 0, 22526, 0},
    {"Square", 240, 240, 22511, 22508, 22506, 0, 22527, 0},
    {"VgaPortrait", 480, 640, 22509, 22500, 8171, 0, 22525, 0},
    {"VgaLandscape", 640, 480, 22510, 22507, 8172, 0, 22526, 0},
    {"WvgaPortrait", 480, 800, 22509, 8135, 22506, 8138, 22525, 8138},
    {"WvgaLandscape", 800, 480, 22510, 8134, 22523, 8139, 22526, 8139},
};

class ScreenSizeTest : public PhoneTest, public ::testing::WithParamInterface<SizeCase> {
protected:
    // The visible controls of the window (and its children's) that reach
    // past the window's client area.
    static std::vector<int> CutOff(HWND window)
    {
        std::vector<int> out;
        RECT area;
        GetClientRect(window, &area);
        // Moves the client area to screen coordinates, the same ones GetWindowRect gives, by
        // treating the rectangle as two points. Without it the bars above the window would shift
        // each comparison.
        MapWindowPoints(window, nullptr, (POINT *)&area, 2);
        for (HWND c : wince::FindWindows(wince::WindowQuery().Within(window))) {
            RECT r;
            GetWindowRect(c, &r);
            // A control without width or height shows nothing, so it cannot be cut off.
            if (r.right <= r.left || r.bottom <= r.top)
                continue;
            // Touching the edge is allowed: with an area 240 wide starting at 0, a right side of
            // 240 fits and 241 is reported.
            if (r.left < area.left || r.top < area.top || r.right > area.right || r.bottom > area.bottom)
                out.push_back(GetDlgCtrlID(c));
        }
        return out;
    }
    void ExpectFits(const char *what, HWND window)
    {
        // Compared with an empty list instead of a flag, so that a failure prints the ids of the
        // controls that stick out.
        EXPECT_EQ(std::vector<int>(), CutOff(window)) << what;
    }
};

TEST_P(ScreenSizeTest, EveryScreenComesFromItsTemplateAndFits)
{
    const SizeCase &c = GetParam();
    Boot();
    // The phone has started at 240x320 and is resized while it runs, so this also covers laying
    // the screens out anew.
    ASSERT_TRUE(wince::SetScreenSize(c.cx, c.cy)) << wince::LastAutomationError();
    ASSERT_TRUE(WaitState([&](const PhoneState &s) { return s.template_id == c.dialpad; }));
    ExpectFits("dial pad", phone_.window());
    EXPECT_TRUE(IsWindowVisible(Control(23052)));

    SoftKey(VK_TSOFT2);
    PhoneState s = State();
    ASSERT_TRUE(s.has_popup);
    EXPECT_EQ(c.menu, s.template_id);
    EXPECT_EQ(c.menu_frame, s.frame_id);
    ExpectFits("menu", GetForegroundWindow());
    // The menu is closed first, so that the alert and not the pop-up is in front when the call
    // comes in.
    Press(VK_ESCAPE);

    Request(device::UiCallRequest("0301234"));
    ASSERT_TRUE(WaitState([](const PhoneState &st) { return st.ringing; }));
    s = State();
    EXPECT_EQ(c.alert, s.template_id);
    EXPECT_EQ(c.alert_frame, s.frame_id);
    ExpectFits("alert", GetForegroundWindow());
    EXPECT_EQ(u"0301234", TextOf(phoneapp::kIdCallAlertContact, GetForegroundWindow()));

    Press(VK_TTALK);
    s = State();
    ASSERT_TRUE(s.in_call);
    EXPECT_EQ(c.call, s.template_id);
    // The call screen is a child of the phone's window, so that window is measured, not the one in
    // front as for the menu.
    ExpectFits("call", phone_.window());
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenSizeTest, ::testing::ValuesIn(kSizeCases),
                         [](const ::testing::TestParamInfo<SizeCase> &i) { return i.param.name; });

TEST_F(PhoneTest, RotationLaysTheCallAndThePopUpOutAgain)
{
    Boot();
    Type("0301234");
    Press(VK_TTALK);
    ASSERT_TRUE(WaitState([](const PhoneState &s) { return s.in_call; }));
    SoftKey(VK_TSOFT2);
    ASSERT_TRUE(State().has_popup);
    Request(device::UiRotateRequest(0, 0));
    // 22526 is the 320x240 list; with the pop-up open, template_id tells of the menu, so this
    // shows that the pop-up was rebuilt.
    ASSERT_TRUE(WaitState([](const PhoneState &s) { return s.template_id == 22526; }));
    PhoneState s = State();
    EXPECT_TRUE(s.in_call);
    EXPECT_EQ(PhoneScreen::Call, s.screen);
    EXPECT_EQ(u"0301234", TextOf(phoneapp::kIdCallerIdInfo));
    Press(VK_ESCAPE);
    // With the menu gone, the id is that of the call screen, which must have changed from 22500 to
    // 22507 behind it.
    EXPECT_EQ(22507, State().template_id);
}
