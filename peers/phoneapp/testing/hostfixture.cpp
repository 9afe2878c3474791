/*
 * Turns logged events into records the tests can compare, writes registry values and settings, and
 * runs the host's UI thread for a test. The event readers share Details, which makes a key/value
 * map of one event, and typed fields are parsed from that map. The registry writers report a
 * failure through gtest and return nothing to the caller. HostTest owns the UI thread object:
 * StartWorker makes it on first use, and TearDown stops and frees it before the base fixture
 * cleans up.
 */
#include "hostfixture.h"

#include <dialpreproc.h>

#include "device/text.h"

namespace dialroad_testing {

std::map<std::string, std::string> Details(const device::Event &e)
{
    std::map<std::string, std::string> out;
    for (auto &kv : device::ParseDetails(e.details))
        out[kv.first] = kv.second;
    return out;
}

std::vector<WorkerMessage> WorkerMessages(UINT code)
{
    std::vector<WorkerMessage> out;
    for (const auto &e : testing_support::Events("worker.message")) {
        auto d = Details(e);
        WorkerMessage m;
        m.code = (UINT)std::stoul(d["code"]);
        // With a code given, just that message is kept; with 0, everything from WM_USER (1024) up,
        // so 1355 stays and WM_TIMER (275) is dropped.
        if (code ? m.code != code : m.code < WM_USER)
            continue;
        m.wparam = (uint32_t)std::stoul(d["wparam"]);
        // An event with both fields gives its value; with neither, lparam stays 0.
        if (d.count("value"))
            m.lparam = (uint32_t)std::stoul(d["value"]);
        else if (d.count("lparam"))
            m.lparam = (uint32_t)std::stoul(d["lparam"]);
        if (d.count("dial")) {
            m.has_dial = true;
            m.dial = device::ToUtf16(d["dial"]);
        }
        m.answer = (int32_t)std::stol(d["answer"]);
        out.push_back(m);
    }
    return out;
}

std::vector<std::u16string> DebugTexts()
{
    std::vector<std::u16string> out;
    for (const auto &e : testing_support::Events("debug"))
        out.push_back(device::ToUtf16(Details(e)["text"]));
    return out;
}

std::vector<std::map<std::string, std::string>> EventsOf(const std::string &kind)
{
    std::vector<std::map<std::string, std::string>> out;
    for (const auto &e : testing_support::Events(kind))
        if (e.kind == kind)
            out.push_back(Details(e));
    return out;
}

std::vector<device::CallRow> Calls()
{
    std::vector<device::CallRow> out;
    EXPECT_EQ(device::Status::Ok, device::ListCalls(device::Store::Get(), &out));
    return out;
}

namespace {

void SetString(HKEY root, const std::u16string &path, LPCWSTR name, const std::u16string &data)
{
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, 0, nullptr, &k, nullptr));
    // The byte count includes the terminator: two characters give (2 + 1) * 2 = 6 bytes.
    EXPECT_EQ(ERROR_SUCCESS,
              RegSetValueExW(k, name, 0, REG_SZ, (const BYTE *)data.c_str(), (DWORD)(data.size() + 1) * 2));
    RegCloseKey(k);
}

}  // namespace

void RegisterInprocServer(REFCLSID clsid, const std::u16string &server)
{
    // A GUID in braces takes 38 characters, 39 with the terminator.
    WCHAR guid[40];
    StringFromGUID2(clsid, guid, 40);
    SetString(HKEY_CLASSES_ROOT, std::u16string(u"CLSID\\") + guid + u"\\InprocServer32", nullptr, server);
}

void RegisterPreprocessor(const std::u16string &module)
{
    SetString(HKEY_LOCAL_MACHINE, DIALPREPROC_KEY, DIALPREPROC_VALUE, module);
}

void SetSendCallId(DWORD value)
{
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Phone", 0, nullptr, 0, 0, nullptr, &k,
                                             nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(k, u"SendCallID", 0, REG_DWORD, (const BYTE *)&value, sizeof value));
    RegCloseKey(k);
}

void SetSetting(const std::string &name, const std::string &value)
{
    ASSERT_TRUE(device::Store::Get()->SetSetting(name, value));
}

void HostTest::StartWorker()
{
    // StopWorker keeps the object, so a later StartWorker starts the same one again.
    if (!ui_)
        ui_.reset(new phoneapp::HostUiThread());
    ASSERT_TRUE(ui_->Start());
}

void HostTest::StopWorker()
{
    if (ui_)
        ui_->Stop();
}

void HostTest::TearDown()
{
    StopWorker();
    ui_.reset();
    FreshImageTest::TearDown();
}

}  // namespace dialroad_testing
