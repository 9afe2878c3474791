// The dialog tests' fixture: the dialogs of dlgfixture.dll, a dialog
// procedure that records what it sees and does what a test asks, and a
// thread that runs a modal dialog (the UI thread) while the test acts on it
// through automation, as the user would.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <thread>

#include "coredll/automation/automation.h"
#include "fixtures/dlgfixture.h"
#include "msgsequence.h"

namespace dlgtest {

// A test's dialog behaviour: return true with *answer set to answer a
// message yourself. Without one (or for what it leaves), WM_INITDIALOG
// answers TRUE and WM_COMMAND IDOK / IDCANCEL end the dialog with that id.
using DlgHandler = std::function<bool(HWND, UINT, WPARAM, LPARAM, INT_PTR *)>;

INT_PTR CALLBACK RecordingDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The messages a dialog procedure saw: WM_INITDIALOG, the private ones
// ("dlg:WM_APP+1") and the commands (not the other notifications), by id
// ("dlg:IDOK", "dlg:103").
std::vector<std::string> DialogEvents();

class DialogTest : public msgseq::UserTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Set before the dialog's thread starts.
    void SetDlgHandler(DlgHandler h);
    HMODULE module() const { return module_; }

private:
    HMODULE module_ = nullptr;
};

// Runs `body` on a thread of its own (the UI thread) and keeps its result.
class UiRun {
public:
    explicit UiRun(std::function<INT_PTR()> body);
    ~UiRun();
    DWORD tid() const { return tid_; }
    // Waits for the body to return; false when it does not within the time.
    bool Wait(int ms = 5000);
    INT_PTR result() const { return result_; }

private:
    std::thread thread_;
    std::atomic<bool> done_{false};
    DWORD tid_ = 0;
    INT_PTR result_ = 0;
};

// The first window of the dialog class on a thread, once it is up.
HWND WaitForDialog(DWORD tid, int ms = 5000);

}  // namespace dlgtest
