// Another process of an image for the screen's tests: it owns the screen,
// publishes frames, waits for UI requests or writes an event, as told by its
// arguments, and says what it did on stdout, one line. It runs until its
// standard input closes (or it is killed), so a test decides when it ends.
//
//   screen_peer claim                 claims the screen: "owned" or "refused: WHY"
//   screen_peer publish W H           claims and publishes frames, each one
//                                     colour (frame_colour(n)), as one
//                                     rectangle and as bands by turns:
//                                     "publishing" after the first
//   screen_peer wait-ui               "ready", then waits for UI requests and
//                                     prints "took KIND X Y TEXT" for the first
//   screen_peer event KIND            logs an event and keeps running: "logged"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device/eventlog.h"
#include "device/screen.h"
#include "device/store.h"
#include "device/uirequests.h"
#include "screenframes.h"

namespace {

// True once standard input has closed (the test is done with us).
bool StdinClosed(int wait_ms)
{
    struct pollfd p = {0, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0)
        return false;
    char c;
    return read(0, &c, 1) <= 0;
}

void Say(const std::string &line)
{
    printf("%s\n", line.c_str());
    fflush(stdout);
}

int Publish(int width, int height)
{
    std::string why;
    auto owner = device::ScreenOwner::Claim(device::ImageDir(), &why);
    if (!owner) {
        Say("refused: " + why);
        return 1;
    }
    std::vector<uint32_t> surface((size_t)width * height);
    // Bands: four rectangles that cover the screen together.
    std::vector<device::ScreenRect> bands;
    for (int i = 0; i < 4; ++i)
        bands.push_back({0, height * i / 4, width, height * (i + 1) / 4});
    const device::ScreenRect whole = {0, 0, width, height};
    for (uint32_t n = 0;; ++n) {
        const uint32_t colour = screen_frames::FrameColour(n);
        for (auto &p : surface)
            p = colour;
        bool ok = (n % 2) ? owner->Publish(surface.data(), width * 4, width, height, bands.data(), (int)bands.size(), &why)
                          : owner->Publish(surface.data(), width * 4, width, height, &whole, 1, &why);
        if (!ok) {
            Say("failed: " + why);
            return 1;
        }
        if (n == 0)
            Say("publishing");
        if (StdinClosed(1))
            return 0;
    }
}

}  // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return 2;
    device::SetProcessName("screen_peer");
    if (args[0] == "claim") {
        std::string why;
        auto owner = device::ScreenOwner::Claim(device::ImageDir(), &why);
        Say(owner ? "owned" : "refused: " + why);
        while (!StdinClosed(1000)) {
        }
        return owner ? 0 : 1;
    }
    if (args[0] == "publish" && args.size() == 3)
        return Publish(atoi(args[1].c_str()), atoi(args[2].c_str()));
    if (args[0] == "wait-ui") {
        device::Store *store = device::Store::Get();
        std::vector<device::UiRequest> got;
        Say("ready");
        for (int i = 0; i < 100 && got.empty(); ++i)
            if (device::WaitForUiRequests(store, 1, 100, &got) != device::Status::Ok)
                break;
        if (got.empty()) {
            Say("nothing");
            return 1;
        }
        const auto &r = got[0];
        Say(std::string("took ") + device::UiKindName(r.kind) + " " + std::to_string(r.x) + " " +
            std::to_string(r.y) + " " + r.text);
        device::FlushEvents();
        while (!StdinClosed(1000)) {
        }
        return 0;
    }
    if (args[0] == "event" && args.size() == 2) {
        device::LogEvent(args[1], "from=peer");
        Say("logged");
        while (!StdinClosed(1000)) {
        }
        return 0;
    }
    return 2;
}
