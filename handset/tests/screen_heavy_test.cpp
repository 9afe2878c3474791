// The live screen read while another process paints it: every frame read is
// one of the painter's frames, never a mix of two. The painter publishes a
// frame of one colour, a new colour each time, as one rectangle and as
// bands by turns; 1,000 reads in this process and 20 runs of handset shot
// must each find a single colour. (Labelled heavy: the sanitizer run skips
// it.)

#include <cairo.h>
#include <gtest/gtest.h>

#include <string>

#include "device/screen.h"
#include "device/store.h"
#include "screenframes.h"
#include "testing/testsupport.h"

using testing_support::FreshImageTest;

namespace {

class LiveScreenTest : public FreshImageTest {
protected:
    void SetUp() override
    {
        FreshImageTest::SetUp();
        ASSERT_TRUE(store());  // handset shot reads an image that has a store
        painter_.reset(new screen_frames::Child(testing_support::BinDir() + "/screen_peer", {"publish", "480", "800"}));
        ASSERT_EQ("publishing", painter_->Line());
    }
    void TearDown() override
    {
        painter_.reset();
        FreshImageTest::TearDown();
    }
    std::unique_ptr<screen_frames::Child> painter_;
};

// The first pixel's colour when every pixel has it; else a mark of the tear.
std::string UniformColour(const uint32_t *pixels, size_t n, size_t stride_words, int width, int height)
{
    const uint32_t first = pixels[0] & 0xFFFFFF;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((pixels[(size_t)y * stride_words + x] & 0xFFFFFF) != first)
                return "torn at " + std::to_string(x) + "," + std::to_string(y);
    (void)n;
    return "uniform";
}

TEST_F(LiveScreenTest, AThousandReadsEachFindOneFrame)
{
    device::ScreenReader reader;
    std::string why;
    ASSERT_EQ(device::ScreenRead::Ok, reader.Open(image_dir(), &why)) << why;
    uint64_t last = 0;
    int frames_seen = 0;
    for (int i = 0; i < 1000; ++i) {
        device::ScreenImage img;
        ASSERT_EQ(device::ScreenRead::Ok, reader.Read(&img, &why)) << why;
        ASSERT_EQ(480, img.width);
        ASSERT_EQ(800, img.height);
        ASSERT_EQ("uniform", UniformColour(img.pixels.data(), img.pixels.size(), 480, 480, 800)) << "read " << i;
        ASSERT_EQ(0u, img.sequence & 1);
        frames_seen += img.sequence != last;
        last = img.sequence;
    }
    // The painter went on meanwhile: the reads met many frames.
    EXPECT_GT(frames_seen, 10);
}

TEST_F(LiveScreenTest, TwentyShotsEachDecodeToOneFrame)
{
    for (int i = 0; i < 20; ++i) {
        const std::string png = image_dir() + "/shot" + std::to_string(i) + ".png";
        auto r = testing_support::RunProgram("handset", {"shot", png});
        ASSERT_EQ(0, r.exit_code) << r.output;
        cairo_surface_t *s = cairo_image_surface_create_from_png(png.c_str());
        ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(s)) << png;
        ASSERT_EQ(480, cairo_image_surface_get_width(s));
        ASSERT_EQ(800, cairo_image_surface_get_height(s));
        cairo_surface_flush(s);
        const uint32_t *px = reinterpret_cast<const uint32_t *>(cairo_image_surface_get_data(s));
        std::string verdict =
            UniformColour(px, 0, (size_t)cairo_image_surface_get_stride(s) / 4, 480, 800);
        cairo_surface_destroy(s);
        ASSERT_EQ("uniform", verdict) << "shot " << i;
    }
}

}  // namespace
