// The phone that handset serve boots in its own process: it owns the
// image's screen and runs the host phone application's UI thread, so the
// web view has a live phone to show and to drive.
#pragma once

#include <memory>
#include <string>

namespace handset {

class ServedPhone {
public:
    ServedPhone();
    ~ServedPhone();
    ServedPhone(const ServedPhone &) = delete;
    ServedPhone &operator=(const ServedPhone &) = delete;

    // Claims the screen and starts the phone. False with *why when another
    // process owns the screen or the phone cannot start.
    bool Start(std::string *why);
    // Ends the phone and lets the screen go.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace handset
