// serve_painter: a screen owner for the web view's streaming figure. It
// claims the framebuffer of an image and publishes a frame `--fps` times a
// second for `--seconds`, at WIDTHxHEIGHT: with --scroll the whole screen
// moves by three rows each frame (a list being scrolled: every row
// changes), otherwise a band of 120 rows changes (an animation). It prints
// "painting" once it owns the screen and, every second, the frames
// published and the framebuffer's sequence ("seq N"), for the figure to
// compare with what the page shows.
//
//   serve_painter IMAGE [--fps 30] [--seconds 12] [--size 480x800] [--scroll]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "device/screen.h"

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: serve_painter IMAGE [--fps N] [--seconds N] [--size WxH] [--scroll]\n");
        return 2;
    }
    const std::string image = argv[1];
    int fps = 30, seconds = 12, w = 480, h = 800;
    bool scroll = false;
    for (int i = 2; i < argc; ++i) {
        if (!strcmp(argv[i], "--fps") && i + 1 < argc)
            fps = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--size") && i + 1 < argc)
            sscanf(argv[++i], "%dx%d", &w, &h);
        else if (!strcmp(argv[i], "--scroll"))
            scroll = true;
    }
    std::string why;
    auto owner = device::ScreenOwner::Claim(image, &why);
    if (!owner) {
        fprintf(stderr, "serve_painter: %s\n", why.c_str());
        return 1;
    }
    // Content that looks like a screen: bands of flat colour with text-like
    // runs of dark pixels.
    auto paint = [&](std::vector<uint32_t> &px, int shift, int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const int row = y + shift;
            const uint32_t band = (row / 40) % 2 ? 0x00F4F6F8u : 0x00FFFFFFu;
            for (int x = 0; x < w; ++x) {
                const bool ink = (row % 40) > 12 && (row % 40) < 26 && ((x / 7 + row / 40) % 5) != 0 && (x % 7) < 5;
                px[(size_t)y * w + x] = ink ? 0x00202830u : band;
            }
        }
    };
    std::vector<uint32_t> px((size_t)w * h);
    paint(px, 0, 0, h);
    device::ScreenRect all = {0, 0, w, h};
    owner->Publish(px.data(), w * 4, w, h, &all, 1, &why);
    printf("painting %dx%d at %d frames a second (%s)\n", w, h, fps, scroll ? "the whole screen scrolls" : "a band changes");
    fflush(stdout);
    device::ScreenReader reader;
    reader.Open(image, &why);
    const auto period = std::chrono::microseconds(1000000 / fps);
    auto next = std::chrono::steady_clock::now();
    auto report = next + std::chrono::seconds(1);
    long frames = 0;
    for (int i = 1; i <= fps * seconds; ++i) {
        next += period;
        std::this_thread::sleep_until(next);
        device::ScreenRect r = all;
        if (scroll) {
            paint(px, i * 3, 0, h);
        } else {
            r = {0, h / 2 - 60, w, h / 2 + 60};
            paint(px, i * 3, r.top, r.bottom);
        }
        if (!owner->Publish(px.data(), w * 4, w, h, &r, 1, &why)) {
            fprintf(stderr, "serve_painter: %s\n", why.c_str());
            return 1;
        }
        ++frames;
        if (std::chrono::steady_clock::now() >= report) {
            printf("frames %ld seq %llu\n", frames, (unsigned long long)reader.Sequence());
            fflush(stdout);
            report += std::chrono::seconds(1);
        }
    }
    printf("done frames %ld seq %llu\n", frames, (unsigned long long)reader.Sequence());
    return 0;
}
