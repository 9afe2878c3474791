// handset sip up|down acting on a phone that owns the screen in another
// process (the peer): the request reaches the owner, which raises the real
// keyboard (the setting, and its keys in the published frame).

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "device/screen.h"
#include "peer/peer_process.h"
#include "testing/testsupport.h"

namespace {

class SipOwnerTest : public testing_support::FreshImageTest {};

uint32_t Pixel(int x, int y)
{
    device::ScreenImage img;
    std::string why;
    if (device::ReadScreen(device::ImageDir(), &img, &why) != device::ScreenRead::Ok)
        return 0xFFFFFFFFu;
    return img.pixels[(size_t)y * img.width + x];
}

TEST_F(SipOwnerTest, HandsetSipRaisesAndLowersTheRunningOwnersKeyboard)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.running());
    ASSERT_EQ("ok", peer.Ask("ownscreen"));
    // The keyboard's place at 240x320 without a menu bar: 0,240 - 240,320.
    uint32_t desktop = 0xFFFFFFFFu;
    for (int i = 0; i < 500 && (desktop = Pixel(1, 241)) == 0xFFFFFFFFu; i++)
        Sleep(10);
    auto r = testing_support::RunProgram("handset", {"--image", image_dir(), "sip", "up"});
    EXPECT_EQ(0, r.exit_code) << r.output;
    EXPECT_EQ("1", store()->Setting("sip.up", ""));
    uint32_t now = desktop;
    for (int i = 0; i < 500 && (now = Pixel(1, 241)) == desktop; i++)
        Sleep(10);
    EXPECT_NE(desktop, now);  // a key's frame where the desktop was
    r = testing_support::RunProgram("handset", {"--image", image_dir(), "sip", "down"});
    EXPECT_EQ(0, r.exit_code) << r.output;
    EXPECT_EQ("0", store()->Setting("sip.up", ""));
    r = testing_support::RunProgram("handset", {"--image", image_dir(), "sip", "sideways"});
    EXPECT_EQ(2, r.exit_code) << r.output;
}

}  // namespace
