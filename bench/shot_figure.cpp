// handset shot of a 480x800 screen, the whole process: this program owns the
// screen of a fresh image and keeps a screen-like frame (a title bar, lines of
// text-like strokes, a menu bar) published every 16 ms from a thread, as a
// running phone does, while `handset shot` runs RUNS times (default 50) as a
// process. Prints the median, the fastest and the slowest run and the PNG's
// size. Exits 1 when a run fails.
//
//   shot_figure [RUNS]

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "device/screen.h"
#include "device/store.h"

namespace {

int RemoveEntry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

// A frame that looks like a phone screen to the encoder: flat areas and
// short dark strokes where text would be; `salt` moves the strokes.
void Paint(std::vector<uint32_t> &px, int w, int h, uint32_t salt)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = 0xFFFFFF;
            if (y < 52 || y >= h - 52)
                c = 0x1F4F8F;
            int line = (y - 60) / 30, in_line = (y - 60) % 30;
            if (y >= 60 && y < h - 60 && in_line > 6 && in_line < 22) {
                uint32_t r = (uint32_t)(x / 3 + line * 131 + salt) * 2654435761u;
                if ((r >> 28) < 5)
                    c = 0x202020;
            }
            px[(size_t)y * w + x] = c;
        }
}

}  // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? atoi(argv[1]) : 50;
    char tmpl[] = "/tmp/shot_figure.XXXXXX";
    if (!mkdtemp(tmpl)) {
        perror("mkdtemp");
        return 1;
    }
    const std::string dir = tmpl;
    device::SwitchImage(dir);
    if (!device::Store::Get()) {
        fprintf(stderr, "shot_figure: cannot make an image in %s\n", dir.c_str());
        return 1;
    }
    std::string why;
    auto owner = device::ScreenOwner::Claim(dir, &why);
    if (!owner) {
        fprintf(stderr, "shot_figure: %s\n", why.c_str());
        return 1;
    }
    const int w = 480, h = 800;
    std::atomic<bool> stop{false};
    std::thread painter([&] {
        std::vector<uint32_t> px((size_t)w * h);
        const device::ScreenRect all = {0, 0, w, h};
        for (uint32_t n = 0; !stop; ++n) {
            Paint(px, w, h, n);
            std::string e;
            owner->Publish(px.data(), w * 4, w, h, &all, 1, &e);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = 0;
    std::string handset = std::string(self);
    handset = handset.substr(0, handset.rfind('/') + 1) + "handset";
    const std::string png = dir + "/shot.png";
    std::vector<double> ms;
    int status = 0;
    for (int i = 0; i < runs && status == 0; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execl(handset.c_str(), "handset", "--image", dir.c_str(), "shot", png.c_str(), (char *)nullptr);
            _exit(127);
        }
        int st = 0;
        waitpid(pid, &st, 0);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        if (!WIFEXITED(st) || WEXITSTATUS(st) != 0)
            status = 1;
    }
    stop = true;
    painter.join();
    struct stat st;
    long long png_bytes = stat(png.c_str(), &st) == 0 ? (long long)st.st_size : -1;
    std::sort(ms.begin(), ms.end());
    if (status == 0 && !ms.empty())
        printf("handset shot 480x800, %d runs: median %.1f ms, fastest %.1f ms, slowest %.1f ms, PNG %lld bytes\n",
               runs, ms[ms.size() / 2], ms.front(), ms.back(), png_bytes);
    else
        fprintf(stderr, "shot_figure: handset shot failed\n");
    owner.reset();
    nftw(dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    return status;
}
