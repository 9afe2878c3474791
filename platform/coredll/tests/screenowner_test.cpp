// The screen's owner in a real second process (coredll_peer): it paints a
// window and this process sees the colour in the framebuffer at the
// window's place; a second claimer is refused with the owner named; UI
// requests submitted here reach the owner's window as input; a rotation
// republishes the whole frame at the new size. In-process: the shell's
// navigation bar, a screenshot of a window, and a request acted on as the
// owner acts on a queued one.

#include <windows.h>

#include <string>
#include <thread>

#include "coredll/automation/automation.h"
#include "coredll/platform.h"
#include "coredll/shell/shell.h"
#include "device/screen.h"
#include "device/uirequests.h"
#include "peer/peer_process.h"
#include "testing/testsupport.h"

namespace {

class ScreenOwnerTest : public testing_support::FreshImageTest {};

// Reads the framebuffer until pred holds for a frame (5 s at most).
template <class Pred>
bool WaitForFrame(Pred pred, device::ScreenImage *img)
{
    for (int i = 0; i < 500; ++i) {
        std::string why;
        if (device::ReadScreen(device::ImageDir(), img, &why) == device::ScreenRead::Ok && pred(*img))
            return true;
        Sleep(10);
    }
    return false;
}

uint32_t At(const device::ScreenImage &img, int x, int y) { return img.pixels[(size_t)y * img.width + x]; }

// Asks the peer for its window's input until it holds `want` (5 s at most).
std::string WaitForInputs(PeerProcess &peer, const std::string &want)
{
    std::string got;
    for (int i = 0; i < 500; ++i) {
        got = peer.Ask("inputs");
        if (got.find(want) != std::string::npos)
            return got;
        Sleep(10);
    }
    return got;
}

TEST_F(ScreenOwnerTest, APeerOwnsThePaintsAndTakesRequestsFromHere)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.running());
    ASSERT_EQ("ok", peer.Ask("ownscreen"));
    ASSERT_EQ("ok", peer.Ask("paint 20 60 80 40 00C000"));

    // The painted colour at the window's place, the shell's bar above it.
    device::ScreenImage img;
    ASSERT_TRUE(WaitForFrame([](const device::ScreenImage &f) { return At(f, 60, 80) == 0x00C000u; }, &img));
    EXPECT_EQ(240, img.width);
    EXPECT_EQ(320, img.height);
    EXPECT_NE(0x00C000u, At(img, 10, 80));  // beside the window: the desktop
    EXPECT_EQ(0x000080u, At(img, 2, 2));    // the navigation bar's caption blue

    // A second claimer is told who owns the screen.
    std::string why;
    EXPECT_FALSE(wince::OwnScreen(&why));
    EXPECT_NE(std::string::npos, why.find(std::to_string(peer.pid()))) << why;

    // A tap, a key and text from this process reach the owner's window.
    int64_t id;
    ASSERT_TRUE(device::SubmitUiRequest(store(), device::UiTapRequest(30, 70), &id, &why)) << why;
    ASSERT_TRUE(device::SubmitUiRequest(store(), device::UiKeyRequest('A', device::kUiKeyPress), &id, &why)) << why;
    ASSERT_TRUE(device::SubmitUiRequest(store(), device::UiTextRequest("hi"), &id, &why)) << why;
    EXPECT_EQ("inputs down:10,10 up:10,10 key:65 keyup:65 char:h char:i",
              WaitForInputs(peer, "char:i"));
    // A drag: the pen down, a move and the release, each a request.
    for (const auto &step : {device::UiPenRequest(30, 70, "down"), device::UiPenRequest(45, 78, "move"),
                             device::UiPenRequest(50, 80, "up")})
        ASSERT_TRUE(device::SubmitUiRequest(store(), step, &id, &why)) << why;
    EXPECT_NE(std::string::npos,
              WaitForInputs(peer, "up:30,20").find("char:i down:10,10 move:25,18 up:30,20"));
    // A key pressed through keybd_event reaches the focus window too.
    keybd_event('B', 0, 0, 0);
    EXPECT_NE(std::string::npos, WaitForInputs(peer, "key:66").find("key:66"));

    // A rotation: the whole frame at the new size, the window repainted.
    ASSERT_TRUE(device::SubmitUiRequest(store(), device::UiRotateRequest(0, 0), &id, &why)) << why;
    ASSERT_TRUE(WaitForFrame(
        [](const device::ScreenImage &f) { return f.width == 320 && f.height == 240 && At(f, 60, 80) == 0x00C000u; },
        &img));
    EXPECT_EQ(0x000080u, At(img, 300, 2));  // the bar spans the new width
    EXPECT_EQ(0, peer.Close());
}

TEST_F(ScreenOwnerTest, TheNavigationBarShowsTheForegroundTitleAndAScreenshotSeesAWindow)
{
    std::string why;
    ASSERT_TRUE(wince::OwnScreen(&why)) << why;
    std::thread ui([] {
        HWND h = CreateWindowExW(0, WC_DIALOG, u"Forwarding", WS_POPUP | WS_VISIBLE, 0, 26, 240, 100, nullptr,
                                 nullptr, nullptr, nullptr);
        EXPECT_EQ(u"Forwarding", wince::NavigationBarTitle());
        MSG m;
        while (GetMessageW(&m, nullptr, 0, 0) > 0)
            DispatchMessageW(&m);
        DestroyWindow(h);
    });
    HWND dlg = wince::WaitForUiWindow(wince::WindowQuery().Text(u"Forwarding"));
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg, GetForegroundWindow());
    wince::Screenshot shot;
    ASSERT_TRUE(wince::TakeScreenshot(dlg, &shot)) << wince::LastAutomationError();
    EXPECT_EQ(240, shot.width);
    EXPECT_EQ(100, shot.height);
    EXPECT_EQ(0xFFFFFFu, shot.At(120, 50));  // the dialog's white
    // The bar repaints on the shell's own thread: let it finish first.
    ASSERT_TRUE(wince::WaitForWindowThread(wince::NavigationBarWindow()));
    EXPECT_EQ(RGB(0, 0, 128), wince::ScreenPixel(200, 5));
    EXPECT_EQ(CLR_INVALID, wince::ScreenPixel(-1, 5));
    const std::string png = image_dir() + "/dlg.png";
    ASSERT_TRUE(wince::SaveScreenshotPng(dlg, png)) << wince::LastAutomationError();
    FILE *f = fopen(png.c_str(), "rb");
    ASSERT_TRUE(f);
    unsigned char sig[8] = {};
    EXPECT_EQ(8u, fread(sig, 1, 8, f));
    fclose(f);
    EXPECT_EQ(0x89, sig[0]);
    EXPECT_EQ('P', sig[1]);
    EXPECT_FALSE(wince::SaveScreenshotPng(dlg, image_dir() + "/no/such/dir/x.png"));
    PostMessageW(dlg, WM_QUIT, 0, 0);
    ui.join();
    wince::ReleaseScreen();
}

// A window that records the input it gets, for the in-process requests.
std::string g_inputs;

LRESULT CALLBACK RecordingProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_LBUTTONDOWN)
        g_inputs += "down ";
    else if (msg == WM_KEYDOWN)
        g_inputs += "key:" + std::to_string(wp) + " ";
    else if (msg == WM_CHAR)
        g_inputs += std::string("char:") + (char)wp + " ";
    return DefWindowProcW(h, msg, wp, lp);
}

// ActOnUiRequest: a request acted on in this process the way the owner acts
// on a queued one, handled completely when the call returns.
TEST_F(ScreenOwnerTest, ARequestActedOnInProcessIsHandledWhenTheCallReturns)
{
    EXPECT_FALSE(wince::ActOnUiRequest(device::UiKeyRequest('A', device::kUiKeyPress)));
    EXPECT_EQ("this process does not own the screen", wince::LastAutomationError());
    std::string why;
    ASSERT_TRUE(wince::OwnScreen(&why)) << why;
    EXPECT_FALSE(wince::ActOnUiRequest(device::UiKeyRequest('A', device::kUiKeyPress)));
    EXPECT_EQ("no application window has the screen", wince::LastAutomationError());
    EXPECT_FALSE(wince::ActOnUiRequest(device::UiRotateRequest(100, 100)));
    EXPECT_NE(std::string::npos, wince::LastAutomationError().find("the device has no 100x100 screen"));

    g_inputs.clear();
    std::thread ui([] {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = u"RecordsInput";
        RegisterClassW(&wc);
        HWND h = CreateWindowExW(0, u"RecordsInput", u"Recorder", WS_POPUP | WS_VISIBLE, 0, 26, 240, 100, nullptr,
                                 nullptr, nullptr, nullptr);
        SetFocus(h);
        MSG m;
        while (GetMessageW(&m, nullptr, 0, 0) > 0)
            DispatchMessageW(&m);
        DestroyWindow(h);
    });
    HWND w = wince::WaitForUiWindow(wince::WindowQuery().Text(u"Recorder"));
    ASSERT_TRUE(w);
    EXPECT_TRUE(wince::ActOnUiRequest(device::UiTapRequest(30, 70))) << wince::LastAutomationError();
    EXPECT_TRUE(wince::ActOnUiRequest(device::UiKeyRequest('B', device::kUiKeyPress)))
        << wince::LastAutomationError();
    EXPECT_TRUE(wince::ActOnUiRequest(device::UiTextRequest("ok"))) << wince::LastAutomationError();
    EXPECT_EQ("down key:66 char:o char:k ", g_inputs);
    PostMessageW(w, WM_QUIT, 0, 0);
    ui.join();
    wince::ReleaseScreen();
}

}  // namespace
