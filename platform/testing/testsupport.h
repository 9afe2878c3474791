// Test support: a fresh device image per test, running device programs as
// processes, and reading the event log.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "device/eventlog.h"
#include "device/store.h"

namespace testing_support {

// A new empty image folder, the process's image (device::SwitchImage) while
// it lives; the programs a test starts get it as HANDSET_IMAGE.
class ScopedImage {
public:
    ScopedImage();
    ~ScopedImage();
    const std::string &dir() const { return dir_; }
    device::Store *store() const { return device::Store::Get(); }

private:
    std::string dir_;
    std::string previous_;
    bool had_previous_ = false;
};

// Every test of a fixture derived from this gets its own image.
class FreshImageTest : public ::testing::Test {
protected:
    void SetUp() override { image_ = new ScopedImage(); }
    void TearDown() override
    {
        device::FlushEvents();
        delete image_;
    }
    device::Store *store() const { return image_->store(); }
    const std::string &image_dir() const { return image_->dir(); }
    ScopedImage *image_ = nullptr;
};

// The folder of the built binaries.
std::string BinDir();

struct ProcessResult {
    int exit_code = -1;  // -1 when it did not exit normally
    int signal = 0;
    bool killed = false;  // still running at the wait limit, and killed
    std::string output;  // stdout and stderr
    double wall_ms = 0;
};

// Runs a program of the build folder with the given host arguments and the
// current environment plus `env` ("NAME=value" entries).
ProcessResult RunProgram(const std::string &name, const std::vector<std::string> &args,
                         const std::vector<std::string> &env = {});

// How RunProgramWith starts a program.
struct RunOptions {
    // As the unprivileged user (uid and gid 65534) when the test runs as
    // root, for whom file modes do not count; as the test's own user
    // otherwise.
    bool unprivileged = false;
    // A program still running after this many seconds is killed (0: no
    // limit), so a hang fails the test instead of stopping the run.
    int wait_limit_s = 0;
    // The largest file the program may write (RLIMIT_FSIZE, bytes; 0: no
    // limit): a write past it fails with EFBIG, as on a full disk.
    long long file_size_limit = 0;
    // Called with the program's process id before it starts (the child
    // waits for it to return), so a test can name the process in a device
    // setting (fault.store.write) before it runs.
    std::function<void(pid_t)> before_start;
};
ProcessResult RunProgramWith(const std::string &name, const std::vector<std::string> &args,
                             const std::vector<std::string> &env, const RunOptions &options);
// Why an unprivileged run (RunOptions) cannot start `name` or reach `folder`
// (which must be traversable by that user); "" when it can.
std::string UnprivilegedRunBlocker(const std::string &name, const std::string &folder);

// An image provisioned by `handset image init` in a folder of its own that
// every user can reach (a fresh image's folder is private), which Seal()
// makes unwritable; removed at the end. The test's own image (HANDSET_IMAGE)
// is left alone.
class UnwritableImage {
public:
    UnwritableImage();
    ~UnwritableImage();
    const std::string &dir() const { return dir_; }  // the image folder
    bool ok() const { return ok_; }
    // Clears every write bit of the image's folders and files; Unseal()
    // gives the owner's back.
    void Seal();
    void Unseal();

private:
    std::string top_, dir_;
    bool ok_ = false;
};

// The image at dir opened as a new process opens it and checked
// (Store::CheckIntegrity): "ok", the check's report, or why it cannot open.
std::string CheckImage(const std::string &dir);

// The events of the current image, oldest first, with a kind prefix.
std::vector<device::Event> Events(const std::string &kind_prefix = "");

// A value of the current image's registry, read through the store.
std::u16string U16(const std::string &utf8);

}  // namespace testing_support
