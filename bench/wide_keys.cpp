// Every handset registry verb on a wide key, each as a handset process: a
// key with N subkeys (20,000 by default), one of which holds a value, is
// built through the registry functions on a fresh image, then
//
//   reg query KEY\CHILD VALUE   one value of one of the siblings
//   reg query KEY               the key, listing its N subkeys
//   reg query /s KEY            the whole subtree
//   reg export KEY FILE         the subtree to a .reg file
//   reg delete KEY              the parent and its N subkeys (last: it is
//                               timed once per fresh copy of the image)
//
// are run a few times each and the median wall time printed. A verb whose
// cost grows faster than the key's size shows here as seconds, not ms.
//
//   wide_keys [--subkeys N] [--runs R]

#include <windows.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ftw.h>
#include <string>
#include <vector>

#include "benchfiles.h"
#include "device/store.h"

extern char **environ;

namespace {

const char *const kParent = "HKLM\\Software\\Velmor\\Wide";

// Runs a handset command with its output thrown away: its exit status, or -1
// when it could not be started.
int RunHandset(const std::string &handset, const std::string &image, std::vector<std::string> args)
{
    args.insert(args.begin(), {handset, "--image", image});
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, handset.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    if (rc != 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int RemoveEntry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }


// The parent key and its n subkeys Child00000 ..., the middle one holding a
// DWORD value Counter: one transaction of the store, so it takes a moment.
bool Build(int n)
{
    device::Store *store = device::Store::Get();
    if (!store)
        return false;
    bool ok = store->Write([n](device::Store &) {
        HKEY parent;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Wide", 0, nullptr, 0, 0, nullptr, &parent,
                            nullptr) != ERROR_SUCCESS)
            return false;
        bool good = true;
        for (int i = 0; i < n && good; ++i) {
            char name[32];
            snprintf(name, sizeof name, "Child%05d", i);
            std::u16string wname(name, name + strlen(name));
            HKEY child;
            good = RegCreateKeyExW(parent, wname.c_str(), 0, nullptr, 0, 0, nullptr, &child, nullptr) ==
                   ERROR_SUCCESS;
            if (good && i == n / 2) {
                DWORD v = 42;
                good = RegSetValueExW(child, u"Counter", 0, REG_DWORD, (const BYTE *)&v, 4) == ERROR_SUCCESS;
            }
            if (good)
                RegCloseKey(child);
        }
        RegCloseKey(parent);
        return good;
    });
    return ok && store->Flush() == device::Status::Ok;
}


}  // namespace

int main(int argc, char **argv)
{
    int n = 20000, runs = 5;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--subkeys") && i + 1 < argc)
            n = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = atoi(argv[++i]);
        else
            n = -1;
    }
    if (n < 1 || runs < 1) {
        fprintf(stderr, "usage: wide_keys [--subkeys N] [--runs R]\n");
        return 2;
    }
    char self[4096];
    ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string bin = len > 0 ? std::string(self, (size_t)len) : std::string(argv[0]);
    bin = bin.substr(0, bin.rfind('/'));
    std::string handset = bin + "/handset";
    std::string image = benchfiles::MakeTempDir("wide-keys"), work = benchfiles::MakeTempDir("wide-keys-work");
    if (image.empty() || work.empty()) {
        fprintf(stderr, "wide_keys: cannot make a folder\n");
        return 1;
    }
    if (RunHandset(handset, image, {"image", "init"}) != 0) {
        fprintf(stderr, "wide_keys: handset image init failed for %s\n", image.c_str());
        return 1;
    }
    device::SwitchImage(image);
    auto b0 = std::chrono::steady_clock::now();
    if (!Build(n)) {
        fprintf(stderr, "wide_keys: cannot build the key: %s\n", device::Store::LastFailure().c_str());
        return 1;
    }
    double build_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - b0).count();
    device::SwitchImage(work);  // lets go of the image, so each verb opens it as a fresh process would
    printf("wide_keys: %s with %d subkeys (built in %.2f s), median of %d runs per verb\n", kParent, n, build_s,
           runs);

    std::string child = std::string(kParent) + "\\Child" + [n] {
        char s[16];
        snprintf(s, sizeof s, "%05d", n / 2);
        return std::string(s);
    }();
    struct Verb {
        const char *name;
        std::vector<std::string> args;
    };
    const Verb verbs[] = {
        {"reg query KEY\\CHILD VALUE", {"reg", "query", child, "Counter"}},
        {"reg query KEY (lists the subkeys)", {"reg", "query", kParent}},
        {"reg query /s KEY", {"reg", "query", "/s", kParent}},
        {"reg export KEY FILE", {"reg", "export", kParent, work + "/wide.reg"}},
    };
    int failures = 0;
    for (const auto &v : verbs) {
        std::vector<double> ms;
        int bad = 0;
        for (int r = 0; r < runs; ++r) {
            auto t = std::chrono::steady_clock::now();
            if (RunHandset(handset, image, v.args) != 0)
                ++bad;
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count());
        }
        printf("  %-36s %9.1f ms%s\n", v.name, Median(ms), bad ? "  FAILED" : "");
        failures += bad;
    }
    // The delete takes the key away, so each run works on a fresh copy of the
    // image as built.
    std::vector<double> ms;
    int bad = 0;
    for (int r = 0; r < runs; ++r) {
        std::string copy = work + "/copy" + std::to_string(r);
        mkdir(copy.c_str(), 0755);
        for (const char *f : {"/device.db", "/device.db-wal"})
            if (!benchfiles::CopyFile(image + f, copy + f, true))
                ++bad;
        auto t = std::chrono::steady_clock::now();
        if (RunHandset(handset, copy, {"reg", "delete", kParent}) != 0 ||
            RunHandset(handset, copy, {"reg", "query", kParent}) == 0)
            ++bad;
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count());
    }
    printf("  %-36s %9.1f ms%s (with a query that finds it gone)\n", "reg delete KEY", Median(ms),
           bad ? "  FAILED" : "");
    failures += bad;
    printf("result: %s\n", failures ? "FAIL" : "PASS");
    if (!failures) {
        nftw(work.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
        nftw(image.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    } else {
        printf("kept for inspection: %s, %s\n", image.c_str(), work.c_str());
    }
    return failures ? 1 : 0;
}
