// Test support: a fresh device image per test, running device programs as
// processes, and reading the event log.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "device/eventlog.h"
#include "device/store.h"

namespace testing_support {

// A new empty image folder, named by HANDSET_IMAGE while it lives.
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
    std::string output;  // stdout and stderr
    double wall_ms = 0;
};

// Runs a program of the build folder with the given host arguments and the
// current environment plus `env` ("NAME=value" entries).
ProcessResult RunProgram(const std::string &name, const std::vector<std::string> &args,
                         const std::vector<std::string> &env = {});

// The events of the current image, oldest first, with a kind prefix.
std::vector<device::Event> Events(const std::string &kind_prefix = "");

// A value of the current image's registry, read through the store.
std::u16string U16(const std::string &utf8);

}  // namespace testing_support
