// Message-sequence recording for the window system's tests: a window class
// whose procedure records every message it sees (window, message, thread)
// and then does what the test asks, a fixture that cleans the process's
// window state between tests, and a UI thread that runs a message loop.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "coredll/automation/automation.h"
#include "testing/testsupport.h"

namespace msgseq {

struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    DWORD tid;
};

// The name of a message for readable sequences ("WM_CREATE", "0x54b").
std::string MessageName(UINT msg);

// What the recording windows have seen, across threads.
class Log {
public:
    void Add(const Seen &s);
    // Names a window for the sequences ("parent", "child").
    void Name(HWND hwnd, const std::string &name);
    // "name:WM_X" for each message seen, optionally only those of a kind.
    std::vector<std::string> Sequence(const std::function<bool(const Seen &)> &keep = {}) const;
    std::vector<Seen> All() const;
    void Clear();

private:
    mutable std::mutex mu_;
    std::vector<Seen> seen_;
    std::map<HWND, std::string> names_;
};

Log &TheLog();

// A test's behaviour for the recording procedure: return true with *result
// set to answer a message yourself; false leaves it to DefWindowProcW.
using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT *)>;

// The recording class ("RecWnd", 32 extra window bytes).
extern const WCHAR kRecClass[];
LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Registers the recording class for a test and afterwards destroys the
// windows the test thread left, drains its queue and unregisters.
class UserTest : public testing_support::FreshImageTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Set before any thread that uses it starts.
    void SetHandler(Handler h);
    // A recording window, named in the log.
    HWND Make(const std::string &name, DWORD style = WS_POPUP, HWND parent = nullptr, int id = 0);
};

// A thread that runs `setup` (it creates its windows) and then a
// GetMessageW / TranslateMessage / DispatchMessageW loop until WM_QUIT,
// showing each message it takes to `on_message` first.
class UiThread {
public:
    explicit UiThread(std::function<void()> setup = {}, std::function<void(const MSG &)> on_message = {});
    ~UiThread();
    DWORD tid() const { return tid_; }
    // Posts WM_QUIT to the loop and waits for the thread to end.
    void Quit();
    // Waits for the thread to end by itself.
    void Join();
    int exit_code() const { return exit_code_; }

private:
    std::thread thread_;
    DWORD tid_ = 0;
    int exit_code_ = -1;
};

// A one-shot signal between threads.
class Latch {
public:
    void Open();
    bool Wait(int ms = 5000);
    bool IsOpen();

private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool open_ = false;
};

}  // namespace msgseq
