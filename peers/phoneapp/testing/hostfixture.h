// What the tests of the dial road share: a test that plays the host phone
// application in-process (its UI thread with the worker window, its phone
// service), the registrations the default image carries, and readers for the
// events the road leaves (worker messages, debug output, calls).
#pragma once

#include <objbase.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/calls.h"
#include "phoneservice.h"
#include "testing/testsupport.h"
#include "workerwindow.h"

namespace dialroad_testing {

// The key=value details of an event; strings unquoted and unescaped.
std::map<std::string, std::string> Details(const device::Event &e);

struct WorkerMessage {
    UINT code = 0;
    uint32_t wparam = 0;
    uint32_t lparam = 0;  // 1375: its value
    bool has_dial = false;
    std::u16string dial;  // 1355
    int32_t answer = 0;
};
// The messages the worker window received, oldest first; code 0: all of the
// six private ones.
std::vector<WorkerMessage> WorkerMessages(UINT code = 0);

// The debug output (OutputDebugStringW and NKDbgPrintfW), oldest first.
std::vector<std::u16string> DebugTexts();

// Every call in the calls table, oldest first (a table that cannot be read
// fails the test).
std::vector<device::CallRow> Calls();

// The details of the events of one kind ("call.dialled"), oldest first.
std::vector<std::map<std::string, std::string>> EventsOf(const std::string &kind);

// HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32 = server.
void RegisterInprocServer(REFCLSID clsid, const std::u16string &server);
// The registry value that names the dial-request preprocessor.
void RegisterPreprocessor(const std::u16string &module);
// HKCU\ControlPanel\Phone SendCallID as a REG_DWORD.
void SetSendCallId(DWORD value);
void SetSetting(const std::string &name, const std::string &value);

class HostTest : public testing_support::FreshImageTest {
protected:
    void TearDown() override;
    // The host's UI thread with the worker window.
    void StartWorker();
    void StopWorker();
    HWND worker() const { return ui_ ? ui_->worker() : nullptr; }

    std::unique_ptr<phoneapp::HostUiThread> ui_;
};

}  // namespace dialroad_testing
