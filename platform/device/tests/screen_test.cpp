// The image's framebuffer: what the owner publishes is what a reader reads,
// header and pixels; files that are not a framebuffer of this format are
// refused with the reason; the file never shrinks; one owner at a time, a
// dead owner's screen taken over; a rotation changes the published size.

#include "device/screen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "device/eventlog.h"
#include "screenframes.h"
#include "testing/testsupport.h"

using device::ScreenImage;
using device::ScreenOwner;
using device::ScreenRead;
using device::ScreenRect;
using testing_support::FreshImageTest;

namespace {

constexpr size_t kFullFile = device::kScreenHeaderBytes + device::kScreenCapacity;

class ScreenTest : public FreshImageTest {
protected:
    std::string FbPath() const { return image_dir() + "/" + device::kScreenFileName; }
    off_t FileSize() const
    {
        struct stat st;
        return stat(FbPath().c_str(), &st) == 0 ? st.st_size : -1;
    }
    // A surface whose pixel at (x, y) tells where it is.
    static std::vector<uint32_t> Pattern(int w, int h, uint32_t salt)
    {
        std::vector<uint32_t> p((size_t)w * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                p[(size_t)y * w + x] = ((uint32_t)(y * 4096 + x) ^ salt) & 0xFFFFFF;
        return p;
    }
    template <typename T> T HeaderField(size_t offset) const
    {
        T v{};
        int fd = open(FbPath().c_str(), O_RDONLY);
        EXPECT_EQ((ssize_t)sizeof v, pread(fd, &v, sizeof v, (off_t)offset));
        close(fd);
        return v;
    }
    template <typename T> void PokeHeader(size_t offset, T v) const
    {
        int fd = open(FbPath().c_str(), O_RDWR);
        ASSERT_EQ((ssize_t)sizeof v, pwrite(fd, &v, sizeof v, (off_t)offset));
        close(fd);
    }
    // Publishes a whole w x h Pattern frame; the surface it published.
    std::vector<uint32_t> PublishPattern(ScreenOwner &owner, int w, int h, uint32_t salt)
    {
        std::vector<uint32_t> surface = Pattern(w, h, salt);
        const ScreenRect all = {0, 0, w, h};
        std::string why;
        EXPECT_TRUE(owner.Publish(surface.data(), w * 4, w, h, &all, 1, &why)) << why;
        return surface;
    }
    std::unique_ptr<ScreenOwner> Claim()
    {
        std::string why;
        auto owner = ScreenOwner::Claim(image_dir(), &why);
        EXPECT_TRUE(owner) << why;
        return owner;
    }
};

TEST_F(ScreenTest, WhatTheOwnerPublishesIsWhatAReaderReads)
{
    auto owner = Claim();
    ASSERT_TRUE(owner);
    const int w = 240, h = 320;
    std::vector<uint32_t> surface = PublishPattern(*owner, w, h, 0);
    std::string why;

    ScreenImage img;
    ASSERT_EQ(ScreenRead::Ok, device::ReadScreen(image_dir(), &img, &why)) << why;
    EXPECT_EQ(w, img.width);
    EXPECT_EQ(h, img.height);
    EXPECT_EQ(2u, img.sequence);
    EXPECT_EQ(surface, img.pixels);

    // The header as other programs find it in the file.
    EXPECT_EQ(device::kScreenMagic, HeaderField<uint32_t>(0));
    EXPECT_EQ(device::kScreenVersion, HeaderField<uint32_t>(4));
    EXPECT_EQ(device::kScreenHeaderBytes, HeaderField<uint32_t>(8));
    EXPECT_EQ(device::kScreenFormatXrgb8888, HeaderField<uint32_t>(12));
    EXPECT_EQ(device::kScreenCapacity, HeaderField<uint64_t>(16));
    EXPECT_EQ(w * 4, HeaderField<int32_t>(40));
    EXPECT_EQ((int64_t)getpid(), HeaderField<int64_t>(48));
    EXPECT_EQ((off_t)kFullFile, FileSize());

    // Only the damaged rectangles travel: the rest of the published frame
    // stays as it was, whatever the surface holds now.
    std::vector<uint32_t> next = Pattern(w, h, 0xABCDEF);
    const ScreenRect damaged[] = {{10, 20, 30, 25}, {-5, 300, 8, 400}, {50, 50, 50, 60}};
    ASSERT_TRUE(owner->Publish(next.data(), w * 4, w, h, damaged, 3, &why)) << why;
    ASSERT_EQ(ScreenRead::Ok, device::ReadScreen(image_dir(), &img, &why)) << why;
    EXPECT_EQ(4u, img.sequence);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool in = (x >= 10 && x < 30 && y >= 20 && y < 25) || (x < 8 && y >= 300);
            size_t i = (size_t)y * w + x;
            ASSERT_EQ(in ? next[i] : surface[i], img.pixels[i]) << x << "," << y;
        }
}

// A viewer sleeps on the sequence until the owner publishes, and the owner
// wakes it: the wait ends with the frame, long before its time runs out.
TEST_F(ScreenTest, AViewerWaitingForAFrameIsWokenByThePublication)
{
    auto owner = Claim();
    ASSERT_TRUE(owner);
    const int w = 240, h = 320;
    std::vector<uint32_t> surface = PublishPattern(*owner, w, h, 0);
    std::string why;
    device::ScreenReader reader;
    ASSERT_EQ(ScreenRead::Ok, reader.Open(image_dir(), &why)) << why;
    const uint64_t seen = reader.Sequence();
    EXPECT_EQ(2u, seen);
    EXPECT_FALSE(reader.WaitForFrame(seen, 20));  // nothing published meanwhile

    std::thread painter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::string w_why;
        const ScreenRect part = {0, 0, 10, 10};
        EXPECT_TRUE(owner->Publish(surface.data(), w * 4, w, h, &part, 1, &w_why)) << w_why;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(reader.WaitForFrame(seen, 60000));
    const auto waited = std::chrono::steady_clock::now() - start;
    painter.join();
    EXPECT_EQ(4u, reader.Sequence());
    // Woken, not timed out (a wait that missed the wake would last a minute).
    EXPECT_LT(waited, std::chrono::seconds(30));
    // A reader that has opened nothing waits its time and reports no frame.
    device::ScreenReader closed;
    EXPECT_EQ(0u, closed.Sequence());
    EXPECT_FALSE(closed.WaitForFrame(0, 1));
}

// A surface wider than the screen: rows are read stride_bytes apart.
TEST_F(ScreenTest, ASurfaceWithPaddedRowsIsPublishedPacked)
{
    auto owner = Claim();
    ASSERT_TRUE(owner);
    const int w = 100, h = 50, pitch = 128;
    std::vector<uint32_t> surface = Pattern(pitch, h, 7);
    const ScreenRect all = {0, 0, w, h};
    std::string why;
    ASSERT_TRUE(owner->Publish(surface.data(), pitch * 4, w, h, &all, 1, &why)) << why;
    ScreenImage img;
    ASSERT_EQ(ScreenRead::Ok, device::ReadScreen(image_dir(), &img, &why)) << why;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(surface[(size_t)y * pitch + x], img.pixels[(size_t)y * w + x]);
}

TEST_F(ScreenTest, NothingPaintedIsToldApartFromAFrame)
{
    ScreenImage img;
    std::string why;
    EXPECT_EQ(ScreenRead::NotPainted, device::ReadScreen(image_dir(), &img, &why));
    EXPECT_EQ("nothing has painted the screen of this image yet", why);
    auto owner = Claim();
    ASSERT_TRUE(owner);
    EXPECT_EQ(ScreenRead::NotPainted, device::ReadScreen(image_dir(), &img, &why));
    // An empty file, as an owner leaves it between its create and its set-up.
    owner.reset();
    ASSERT_EQ(0, truncate(FbPath().c_str(), 0));
    EXPECT_EQ(ScreenRead::NotPainted, device::ReadScreen(image_dir(), &img, &why));
}

TEST_F(ScreenTest, PublishRefusesASizeBeyondTheCapacity)
{
    auto owner = Claim();
    ASSERT_TRUE(owner);
    std::vector<uint32_t> surface(481 * 801);
    const ScreenRect all = {0, 0, 481, 801};
    struct Case {
        int stride, width, height;
        const char *reason;
    } cases[] = {
        {481 * 4, 481, 800, "beyond the capacity"},
        {4, 0, 10, "a screen of 0x10"},
        {40, 10, -1, "a screen of 10x-1"},
        {36, 10, 10, "rows of 36 bytes for 10 pixels"},
        {4, 1 << 30, 1, "a screen of"},
    };
    for (const Case &c : cases) {
        std::string why;
        EXPECT_FALSE(owner->Publish(surface.data(), c.stride, c.width, c.height, &all, 1, &why)) << c.width;
        EXPECT_NE(std::string::npos, why.find(c.reason)) << why;
    }
    std::string why;
    EXPECT_EQ(0, owner->width());
    ScreenImage img;
    EXPECT_EQ(ScreenRead::NotPainted, device::ReadScreen(image_dir(), &img, &why));
}

// A rotation: the next frame has the other size, and it is published whole
// whatever the damaged rectangles say; the file keeps its size.
TEST_F(ScreenTest, ARotationPublishesTheWholeFrameWithTheNewSize)
{
    auto owner = Claim();
    ASSERT_TRUE(owner);
    std::vector<uint32_t> portrait = Pattern(480, 800, 1), landscape = Pattern(800, 480, 2);
    const ScreenRect all = {0, 0, 480, 800}, corner = {0, 0, 1, 1};
    std::string why;
    ASSERT_TRUE(owner->Publish(portrait.data(), 480 * 4, 480, 800, &all, 1, &why)) << why;
    ASSERT_TRUE(owner->Publish(landscape.data(), 800 * 4, 800, 480, &corner, 1, &why)) << why;
    ScreenImage img;
    ASSERT_EQ(ScreenRead::Ok, device::ReadScreen(image_dir(), &img, &why)) << why;
    EXPECT_EQ(800, img.width);
    EXPECT_EQ(480, img.height);
    EXPECT_EQ(landscape, img.pixels);
    EXPECT_EQ(800 * 4, HeaderField<int32_t>(40));
    EXPECT_EQ((off_t)kFullFile, FileSize());
}

// Every way a file can fail to be a framebuffer this build reads, each
// refused with its reason and never read past its end.
TEST_F(ScreenTest, DamagedOrForeignFilesAreRefusedWithTheReason)
{
    struct Case {
        const char *name;
        size_t offset;  // where the damage goes (after a good frame)
        uint64_t value;
        int bytes;
        const char *reason;
    } cases[] = {
        {"magic", 0, 0x474E5089, 4, "is not a framebuffer (magic 0x474e5089)"},
        {"version", 4, 9, 4, "has version 9, this build reads version 1"},
        {"header size", 8, 512, 4, "a header of 512 bytes"},
        {"format", 12, 2, 4, "pixel format 2"},
        {"capacity", 16, device::kScreenCapacity * 2, 8, "bytes of pixels but holds"},
        {"width", 32, 100000, 4, "describes a screen of 100000x320"},
        {"height", 36, 0, 4, "describes a screen of 240x0"},
        {"stride", 40, 16, 4, "rows of 16 bytes for 240 pixels"},
        {"size beyond the capacity", 36, 8000, 4, "beyond the capacity"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unlink(FbPath().c_str());
        {
            auto owner = Claim();
            ASSERT_TRUE(owner);
            std::vector<uint32_t> s(240 * 320, 0x123456);
            const ScreenRect all = {0, 0, 240, 320};
            std::string why;
            ASSERT_TRUE(owner->Publish(s.data(), 240 * 4, 240, 320, &all, 1, &why));
        }
        if (c.bytes == 4)
            PokeHeader<uint32_t>(c.offset, (uint32_t)c.value);
        else
            PokeHeader<uint64_t>(c.offset, c.value);
        ScreenImage img;
        std::string why;
        EXPECT_EQ(ScreenRead::Damaged, device::ReadScreen(image_dir(), &img, &why));
        EXPECT_NE(std::string::npos, why.find(c.reason)) << why;
    }

    // A file shorter than a header, and a folder in its place.
    unlink(FbPath().c_str());
    int fd = open(FbPath().c_str(), O_CREAT | O_WRONLY, 0666);
    ASSERT_EQ(10, write(fd, "HSFB012345", 10));
    close(fd);
    ScreenImage img;
    std::string why;
    EXPECT_EQ(ScreenRead::Damaged, device::ReadScreen(image_dir(), &img, &why));
    EXPECT_NE(std::string::npos, why.find("shorter than its header")) << why;
    unlink(FbPath().c_str());
    ASSERT_EQ(0, mkdir(FbPath().c_str(), 0777));
    EXPECT_EQ(ScreenRead::Damaged, device::ReadScreen(image_dir(), &img, &why));
    EXPECT_NE(std::string::npos, why.find("not a regular file")) << why;
    rmdir(FbPath().c_str());
}

// An owner does not take over a file that is someone else's: it is left
// byte for byte as it was.
TEST_F(ScreenTest, AnOwnerLeavesAForeignFileAlone)
{
    struct Case {
        const char *content;
        const char *reason;
    } cases[] = {
        {"\x89PNG\r\n\x1a\n not a screen", "is not a framebuffer (magic 0x474e5089)"},
        {"HSFB\x07\0\0\0 a later build's", "has version 7, this build writes version 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        const std::string content(c.content, 8 + strlen(c.content + 8));
        int fd = open(FbPath().c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0666);
        ASSERT_EQ((ssize_t)content.size(), write(fd, content.data(), content.size()));
        close(fd);
        std::string why;
        EXPECT_FALSE(ScreenOwner::Claim(image_dir(), &why));
        EXPECT_NE(std::string::npos, why.find(c.reason)) << why;
        EXPECT_EQ((off_t)content.size(), FileSize());
    }
}

// Sized once for the largest screen: a smaller file of this format is
// grown, a larger one kept, and neither ever shrinks.
TEST_F(ScreenTest, TheFileIsGrownToTheLargestScreenAndNeverShrunk)
{
    {
        auto owner = Claim();
        ASSERT_TRUE(owner);
    }
    ASSERT_EQ(0, truncate(FbPath().c_str(), device::kScreenHeaderBytes + 1000));
    {
        auto owner = Claim();
        ASSERT_TRUE(owner);
        EXPECT_EQ((off_t)kFullFile, FileSize());
        EXPECT_EQ(device::kScreenCapacity, HeaderField<uint64_t>(16));
    }
    const off_t larger = (off_t)kFullFile + 65536;
    ASSERT_EQ(0, truncate(FbPath().c_str(), larger));
    {
        auto owner = Claim();
        ASSERT_TRUE(owner);
        std::vector<uint32_t> s(240 * 240, 5);
        const ScreenRect all = {0, 0, 240, 240};
        std::string why;
        ASSERT_TRUE(owner->Publish(s.data(), 240 * 4, 240, 240, &all, 1, &why));
    }
    EXPECT_EQ(larger, FileSize());
    EXPECT_EQ((uint64_t)(larger - device::kScreenHeaderBytes), HeaderField<uint64_t>(16));
    ScreenImage img;
    std::string why;
    EXPECT_EQ(ScreenRead::Ok, device::ReadScreen(image_dir(), &img, &why)) << why;
}

std::string PeerPath() { return testing_support::BinDir() + "/screen_peer"; }

// One owner at a time: a second process is refused, told who owns the
// screen; once the owner is killed its screen is taken over at once.
TEST_F(ScreenTest, ASecondOwnerIsRefusedAndADeadOnesScreenIsTakenOver)
{
    screen_frames::Child peer(PeerPath(), {"claim"});
    ASSERT_EQ("owned", peer.Line());
    std::string why;
    EXPECT_FALSE(ScreenOwner::Claim(image_dir(), &why));
    EXPECT_EQ("the screen is owned by process " + std::to_string(peer.pid()) + " (screen_peer)", why);

    // And the other way round: the peer is refused while this process owns it.
    const pid_t dead = peer.pid();
    peer.Kill();
    auto owner = Claim();
    ASSERT_TRUE(owner);
    {
        screen_frames::Child second(PeerPath(), {"claim"});
        EXPECT_EQ("refused: the screen is owned by process " + std::to_string(getpid()) + " (" +
                      device::ProcessName() + ")",
                  second.Line());
    }
    device::FlushEvents();
    bool ok = false;
    auto events = device::ReadEvents(store(), 0, "screen.claimed", -1, &ok);
    ASSERT_TRUE(ok);
    // (The killed peer's own event may have died queued with it.)
    ASSERT_FALSE(events.empty());
    EXPECT_EQ((int64_t)getpid(), events.back().pid);
    EXPECT_NE(std::string::npos, events.back().details.find("took_from=" + std::to_string(dead)))
        << events.back().details;

    // Released on close: the next claim in this process succeeds.
    owner.reset();
    EXPECT_TRUE(Claim());
}

}  // namespace
