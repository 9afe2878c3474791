// The phone in-process, on the real screen, driven through automation as a
// user's input would be: the dial pad and its accumulator, Talk through the
// phone service and dialhook, the video-call key with camdial.exe, the
// smart-dial relay, an incoming call with the LED, the idle timer and the
// low-battery warning, the menu, and every device screen size.

#include <windows.h>

#include <chrono>
#include <functional>
#include <thread>

#include "coredll/automation/automation.h"
#include "coredll/platform.h"
#include "coredll/shell/shell.h"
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

std::string Utf8(const std::u16string &s) { return device::ToUtf8(s); }

class PhoneTest : public testing_support::FreshImageTest {
protected:
    void SetUp() override
    {
        FreshImageTest::SetUp();
        // The default device: dialhook registered, matchpad's class, the
        // contacts, the home network.
        ProcessResult r = testing_support::RunProgram("handset", {"image", "init", "--force"});
        ASSERT_EQ(0, r.exit_code) << r.output;
    }
    void TearDown() override
    {
        phone_.Stop();
        FreshImageTest::TearDown();
    }
    void Boot(const char *size = "240x320")
    {
        SetSetting("screen.size", size);
        std::string why;
        ASSERT_TRUE(phone_.Start(&why)) << why;
    }
    PhoneState State()
    {
        PhoneState s;
        EXPECT_TRUE(phone_.Snapshot(&s));
        return s;
    }
    bool WaitState(const std::function<bool(const PhoneState &)> &pred, int timeout_ms = 5000)
    {
        return WaitUntil([&] { return pred(State()); }, timeout_ms);
    }
    // A control of the phone's screen (or its pop-up), by id.
    HWND Control(int id, HWND within = nullptr)
    {
        return wince::FindUiWindow(wince::WindowQuery().Id(id).Within(within ? within : phone_.window()));
    }
    std::u16string TextOf(int id, HWND within = nullptr)
    {
        wince::ControlState st;
        HWND h = Control(id, within);
        if (!h || !wince::ReadControl(h, &st))
            return u"<none>";
        return st.text;
    }
    void Press(UINT vk)
    {
        HWND target = GetForegroundWindow();
        ASSERT_TRUE(wince::PressKey(target ? target : phone_.window(), (BYTE)vk)) << wince::LastAutomationError();
    }
    // Through the image's queue, as handset ui does.
    void Request(const device::UiRequest &r)
    {
        int64_t id = 0;
        std::string why;
        ASSERT_TRUE(device::SubmitUiRequest(device::Store::Get(), r, &id, &why)) << why;
    }
    void Type(const char *digits)
    {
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

    phoneapp::Phone second;
    std::string why;
    EXPECT_FALSE(second.Start(&why));
    EXPECT_EQ("another phone runs in this process", why);

    HWND w = phone_.window();
    phone_.Stop();
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(wince::OwnsScreen());
    EXPECT_EQ(1u, EventsOf("phone.stopped").size());
}
