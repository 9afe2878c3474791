// The web view's side of the screen: it watches the image's framebuffer
// (device/screen.h) and answers a page's frame requests with the newest
// frame there is, never a queue of old ones. A page says which frame it
// has; when that frame is still known here and has the same size, the
// answer is only the rectangle that changed since (a PNG of that part),
// else the whole screen.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "device/screen.h"

namespace handset {

// One answer to a frame request.
struct FramePart {
    uint64_t seq = 0;       // the frame it brings the page to
    int width = 0, height = 0;  // the screen's size in that frame
    int x = 0, y = 0, w = 0, h = 0;  // the part the PNG covers (w, h 0: nothing changed)
    std::string png;
};

class ScreenFeed {
public:
    ScreenFeed() = default;
    ~ScreenFeed() { Stop(); }
    ScreenFeed(const ScreenFeed &) = delete;
    ScreenFeed &operator=(const ScreenFeed &) = delete;

    // Starts watching the framebuffer of the image folder `dir` (one that
    // nothing has painted yet is watched until something does).
    void Start(const std::string &dir);
    void Stop();

    // The sequence of the newest frame published (0: none yet).
    uint64_t Latest();
    // Sleeps until the newest frame is not `seen`, `*stop` is set or
    // timeout_ms pass; the newest sequence.
    uint64_t WaitForNewer(uint64_t seen, int timeout_ms, const bool *stop);
    // Wakes every WaitForNewer (the view is stopping).
    void WakeAll();

    // The newest frame for a page that has frame `have` (0: none): the
    // changed part when `have` is one of the frames kept here, else the
    // whole screen. False with *why when there is no frame to read.
    bool Frame(uint64_t have, FramePart *out, std::string *why);

private:
    void Watch();

    std::string dir_;
    std::thread watcher_;
    std::mutex mu_;  // guards what follows
    std::condition_variable changed_;
    bool stop_ = false;
    uint64_t latest_ = 0;

    // Frame requests: the reader they use, the frames read for pages (the
    // newest last, a few kept as the bases of the changed parts) and the
    // last answer made, which a second page with the same frame gets as it
    // is.
    std::mutex frames_mu_;
    device::ScreenReader frame_reader_;
    bool frame_reader_open_ = false;
    std::deque<device::ScreenImage> kept_;
    uint64_t answered_have_ = 0;
    FramePart answered_;
};

// The smallest rectangle holding every pixel where two frames of one size
// differ; false when they are the same.
bool ChangedRect(const device::ScreenImage &a, const device::ScreenImage &b, int *x, int *y, int *w, int *h);

}  // namespace handset
