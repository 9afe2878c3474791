// The fixture of the talkres tests: a fresh device image per test with
// talkres.dll loaded and its exports resolved by name, as the host phone
// application does; registry helpers that work below the exports; and the
// registry trace of what an export did.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "talkres.h"
#include "testing/testsupport.h"

// Every export of talkres that the tests call, by name.
#define TALKRES_SETTINGS_EXPORTS(X) \
    X(GetVTOptSetting)               \
    X(SetVTOptSetting)               \
    X(GetVideoCFSettings)            \
    X(GetPhoneSettings)              \
    X(fnGetBrightnessPos)            \
    X(fnSetBrightnessPos)            \
    X(GetPDPSettings)                \
    X(GetCSDValue)                   \
    X(SetCSDValue)                   \
    X(GetSimStatus)                  \
    X(GetMultiLineSettings)          \
    X(GetPumpkeySettings)            \
    X(GetCFUSettings)                \
    X(GetIncomingCallLine)           \
    X(GetLine2Ringtone)              \
    X(SetOrientation)                \
    X(SetCallSession)                \
    X(GetCallSession)                \
    X(SetVideoCallForwardingStatus)  \
    X(GetVideoCallForwardingStatus)  \
    X(VTRegister)                    \
    X(IsVTRegistered)                \
    X(IsVTRegisteredEx)              \
    X(DeleteVTKeyValue)              \
    X(ZentIntRegister)               \
    X(IsZentIntRegistered)           \
    X(DeleteZentIntKeyValue)

struct TalkresExports {
#define TALKRES_EXPORT_FIELD(name) decltype(&::name) name = nullptr;
    TALKRES_SETTINGS_EXPORTS(TALKRES_EXPORT_FIELD)
#undef TALKRES_EXPORT_FIELD
};

// One registry call of the trace.
struct RegCall {
    std::string op;     // create, open, query, set, delete_value, close, ...
    std::string key;    // HKLM\Software\Velmor\Phone, as spelled by the caller
    std::string value;  // value name, when the call has one
    std::string cb;     // the buffer size a query passed
    long result = 0;
};

// "query HKLM\Software\Velmor\Phone CallNow cb=4 !2": the operation, the key,
// the value, the size a query passed and a failing result.
std::string Describe(const RegCall &c);
std::vector<std::string> Describe(const std::vector<RegCall> &calls);

// A registry value as stored.
struct StoredValue {
    DWORD type = 0;
    std::string bytes;
};

class TalkresTest : public testing_support::FreshImageTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes reaching the key (and every key below it) fail, e.g. "HKLM\\Software\\Velmor".
    void FailKey(const std::string &key);
    // The registry calls that f makes.
    std::vector<RegCall> Trace(const std::function<void()> &f);

    HMODULE module_ = nullptr;
    TalkresExports api_;
};

// Registry helpers for arranging and inspecting the store; they reach keys
// through COREDLL like any caller.
namespace reg {

extern const HKEY kHKLM;
extern const HKEY kHKCU;

void Set(HKEY root, const std::u16string &path, const std::u16string &name, DWORD type, const void *data,
         DWORD size);
void SetDword(HKEY root, const std::u16string &path, const std::u16string &name, DWORD value);
// A REG_SZ with its terminator.
void SetString(HKEY root, const std::u16string &path, const std::u16string &name, const std::u16string &value);
void CreateKey(HKEY root, const std::u16string &path);
// Deletes a value; nothing when it or its key is missing.
void Delete(HKEY root, const std::u16string &path, const std::u16string &name);
// False when the key or the value is missing.
bool Get(HKEY root, const std::u16string &path, const std::u16string &name, StoredValue *out);
// The REG_DWORD of 4 bytes stored; fails the test when it is anything else.
DWORD Dword(HKEY root, const std::u16string &path, const std::u16string &name);
bool HasValue(HKEY root, const std::u16string &path, const std::u16string &name);
bool KeyExists(HKEY root, const std::u16string &path);
// The names of the subkeys and of the values of a key, as spelled.
std::vector<std::u16string> SubkeyNames(HKEY root, const std::u16string &path);
std::vector<std::u16string> ValueNames(HKEY root, const std::u16string &path);

}  // namespace reg

// The phone key and the maker key as the tests spell them.
extern const std::u16string kPhoneKey;  // Software\Velmor\Phone
extern const std::u16string kMakerKey;  // Software\Velmor
