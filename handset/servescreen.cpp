// The web view's frames (servescreen.h).

#include "servescreen.h"

#include <cstring>

#include "device/png.h"

namespace handset {
namespace {

// Frames kept as bases of changed parts: a page is at most a frame or two
// behind, two pages rarely more.
constexpr size_t kKeptFrames = 4;
// How often a watcher without a framebuffer looks for one.
constexpr int kLookAgainMs = 200;

}  // namespace

bool ChangedRect(const device::ScreenImage &a, const device::ScreenImage &b, int *x, int *y, int *w, int *h)
{
    const int width = a.width, height = a.height;
    int top = -1, bottom = -1;
    for (int row = 0; row < height; ++row) {
        if (memcmp(&a.pixels[(size_t)row * width], &b.pixels[(size_t)row * width], (size_t)width * 4) != 0) {
            if (top < 0)
                top = row;
            bottom = row;
        }
    }
    if (top < 0)
        return false;
    int left = width, right = -1;
    for (int row = top; row <= bottom; ++row) {
        const uint32_t *pa = &a.pixels[(size_t)row * width], *pb = &b.pixels[(size_t)row * width];
        for (int col = 0; col < left; ++col)
            if (pa[col] != pb[col]) {
                left = col;
                break;
            }
        for (int col = width - 1; col > right; --col)
            if (pa[col] != pb[col]) {
                right = col;
                break;
            }
    }
    *x = left;
    *y = top;
    *w = right - left + 1;
    *h = bottom - top + 1;
    return true;
}

void ScreenFeed::Start(const std::string &dir)
{
    if (watcher_.joinable())
        return;
    dir_ = dir;
    stop_ = false;
    watcher_ = std::thread([this] { Watch(); });
}

void ScreenFeed::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        stop_ = true;
    }
    changed_.notify_all();
    if (watcher_.joinable())
        watcher_.join();
}

void ScreenFeed::Watch()
{
    device::ScreenReader reader;
    bool open = false;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (stop_)
                return;
        }
        std::string why;
        if (!open && reader.Open(dir_, &why) != device::ScreenRead::Ok) {
            std::unique_lock<std::mutex> lock(mu_);
            changed_.wait_for(lock, std::chrono::milliseconds(kLookAgainMs), [this] { return stop_; });
            continue;
        }
        open = true;
        const uint64_t seq = reader.Sequence();
        // An odd sequence is a frame on its way: the even one follows.
        if (!(seq & 1)) {
            std::lock_guard<std::mutex> lock(mu_);
            if (seq != latest_) {
                latest_ = seq;
                changed_.notify_all();
            }
        }
        // Sleeps in the kernel until the owner publishes (the futex the
        // owner wakes), never on a fixed period; the timeout only lets the
        // watcher see Stop.
        reader.WaitForFrame(seq, kLookAgainMs);
    }
}

uint64_t ScreenFeed::Latest()
{
    std::lock_guard<std::mutex> lock(mu_);
    return latest_;
}

uint64_t ScreenFeed::WaitForNewer(uint64_t seen, int timeout_ms, const bool *stop)
{
    std::unique_lock<std::mutex> lock(mu_);
    changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                      [&] { return stop_ || (stop && *stop) || latest_ != seen; });
    return latest_;
}

void ScreenFeed::WakeAll()
{
    std::lock_guard<std::mutex> lock(mu_);
    changed_.notify_all();
}

bool ScreenFeed::Frame(uint64_t have, FramePart *out, std::string *why)
{
    std::lock_guard<std::mutex> lock(frames_mu_);
    if (!frame_reader_open_) {
        if (frame_reader_.Open(dir_, why) != device::ScreenRead::Ok)
            return false;
        frame_reader_open_ = true;
    }
    // A new frame is read only when the screen moved since the last one read.
    if (kept_.empty() || frame_reader_.Sequence() != kept_.back().sequence) {
        device::ScreenImage img;
        if (frame_reader_.Read(&img, why) != device::ScreenRead::Ok) {
            if (kept_.empty())
                return false;
        } else if (kept_.empty() || img.sequence != kept_.back().sequence) {
            kept_.push_back(std::move(img));
            if (kept_.size() > kKeptFrames)
                kept_.pop_front();
        }
    }
    const device::ScreenImage &now = kept_.back();
    if (have != 0 && have == answered_have_ && answered_.seq == now.sequence) {
        *out = answered_;
        return true;
    }
    FramePart part;
    part.seq = now.sequence;
    part.width = now.width;
    part.height = now.height;
    const device::ScreenImage *base = nullptr;
    for (const auto &k : kept_)
        if (have != 0 && k.sequence == have && k.width == now.width && k.height == now.height)
            base = &k;
    if (base) {
        if (!ChangedRect(*base, now, &part.x, &part.y, &part.w, &part.h))
            part.w = part.h = 0;
    } else {
        part.w = now.width;
        part.h = now.height;
    }
    if (part.w > 0 &&
        !device::EncodePng(&now.pixels[(size_t)part.y * now.width + part.x], part.w, part.h, now.width * 4, &part.png,
                           why))
        return false;
    answered_have_ = have;
    answered_ = part;
    *out = std::move(part);
    return true;
}

}  // namespace handset
