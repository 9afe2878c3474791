/*
 * Gives the tests their fixture and their view of the registry. SetUp loads talkres.dll into the
 * fresh image and fills api_, through which the tests call the exports. The reg helpers arrange
 * values before such a call and inspect them after it. Trace records the registry calls made
 * during a callback as RegCall entries, and Describe turns those into strings that can be
 * compared. The helpers use the ordinary registry functions, so values are arranged before FailKey
 * blocks their key.
 */
#include "talkres_test.h"

#include "device/eventlog.h"
#include "device/store.h"
#include "device/text.h"

// Relative to a root key, unlike the path FailKey takes, which starts with the root, as in
// HKLM\Software.
const std::u16string kPhoneKey = u"Software\\Velmor\\Phone";
const std::u16string kMakerKey = u"Software\\Velmor";

void TalkresTest::SetUp()
{
    FreshImageTest::SetUp();
    module_ = LoadLibraryW(u"talkres.dll");
    ASSERT_NE(nullptr, module_);
// Expands once per export in the list. decltype takes the pointer type from the declaration in
// talkres.h, and the assertion ends SetUp at the first name that is not exported.
#define TALKRES_EXPORT_RESOLVE(name)                                                          \
    api_.name = reinterpret_cast<decltype(&::name)>(reinterpret_cast<void *>(GetProcAddressW(module_, u## #name))); \
    ASSERT_NE(nullptr, api_.name) << #name;
    TALKRES_SETTINGS_EXPORTS(TALKRES_EXPORT_RESOLVE)
#undef TALKRES_EXPORT_RESOLVE
}

void TalkresTest::TearDown()
{
    // Null when loading failed, since TearDown runs even after a fatal failure in SetUp. The
    // module is freed before the base class takes the image down.
    if (module_)
        FreeLibrary(module_);
    FreshImageTest::TearDown();
}

// Holds one key at a time: a second call replaces the first.
void TalkresTest::FailKey(const std::string &key) { store()->SetSetting("fault.registry.key", key); }

std::vector<RegCall> TalkresTest::Trace(const std::function<void()> &f)
{
    // Writes out pending events first, so that the highest sequence number found below covers
    // everything that happened before f.
    device::FlushEvents();
    int64_t after = 0;
    for (const auto &e : testing_support::Events())
        after = e.seq;
    store()->SetSetting("trace.registry", "1");
    f();
    store()->SetSetting("trace.registry", "0");
    // Without this flush, events of f that are still buffered would be absent from the read below.
    device::FlushEvents();
    std::vector<RegCall> calls;
    for (const auto &e : device::ReadEvents(store(), after, "reg")) {
        RegCall c;
        // Drops the first four characters, the reg category and its separator, leaving a bare
        // operation such as open.
        c.op = e.kind.substr(4);
        for (const auto &kv : device::ParseDetails(e.details)) {
            if (kv.first == "key")
                c.key = kv.second;
            else if (kv.first == "value")
                c.value = kv.second;
            else if (kv.first == "cb")
                c.cb = kv.second;
            else if (kv.first == "result")
                c.result = std::stol(kv.second);
        }
        calls.push_back(c);
    }
    return calls;
}

std::string Describe(const RegCall &c)
{
    // Empty parts and a zero result are left out, so an open that fails with 2 reads as the
    // operation, the key and !2.
    std::string s = c.op + " " + c.key;
    if (!c.value.empty())
        s += " " + c.value;
    if (!c.cb.empty())
        s += " cb=" + c.cb;
    if (c.result != 0)
        s += " !" + std::to_string(c.result);
    return s;
}

std::vector<std::string> Describe(const std::vector<RegCall> &calls)
{
    // Keeps the order of the calls, so comparing two lists checks the sequence too.
    std::vector<std::string> out;
    for (const auto &c : calls)
        out.push_back(Describe(c));
    return out;
}

namespace reg {

const HKEY kHKLM = HKEY_LOCAL_MACHINE;
const HKEY kHKCU = HKEY_CURRENT_USER;

void CreateKey(HKEY root, const std::u16string &path)
{
    HKEY k;
    // A fatal assertion leaves only this helper, and the calling test goes on.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, 0, nullptr, &k, nullptr));
    RegCloseKey(k);
}

void Set(HKEY root, const std::u16string &path, const std::u16string &name, DWORD type, const void *data, DWORD size)
{
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, 0, nullptr, &k, nullptr));
    // Not fatal, so the key is closed even when the write fails. Type and size are passed on
    // unchecked, which lets a test store a REG_DWORD of 2 or 8 bytes.
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(k, name.c_str(), 0, type, (const BYTE *)data, size));
    RegCloseKey(k);
}

void SetDword(HKEY root, const std::u16string &path, const std::u16string &name, DWORD value)
{
    Set(root, path, name, REG_DWORD, &value, 4);
}

void SetString(HKEY root, const std::u16string &path, const std::u16string &name, const std::u16string &value)
{
    // The size is in bytes, two per UTF-16 unit plus the terminator: 3 characters take 8.
    Set(root, path, name, REG_SZ, value.c_str(), (DWORD)((value.size() + 1) * 2));
}

bool Get(HKEY root, const std::u16string &path, const std::u16string &name, StoredValue *out)
{
    HKEY k;
    if (RegOpenKeyExW(root, path.c_str(), 0, 0, &k) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = 0;
    // The first query passes no buffer and only learns the size; the second fetches the data.
    LONG r = RegQueryValueExW(k, name.c_str(), nullptr, &type, nullptr, &size);
    if (r == ERROR_SUCCESS) {
        std::string bytes(size, '\0');
        r = RegQueryValueExW(k, name.c_str(), nullptr, &type, (BYTE *)&bytes[0], &size);
        out->type = type;
        out->bytes = bytes.substr(0, size);
    }
    RegCloseKey(k);
    return r == ERROR_SUCCESS;
}

DWORD Dword(HKEY root, const std::u16string &path, const std::u16string &name)
{
    StoredValue v;
    bool found = Get(root, path, name, &v);
    // The fatal form cannot be used in a function that returns a value, hence the explicit return
    // below.
    EXPECT_TRUE(found) << "missing value " << device::ToUtf8(name);
    if (!found)
        return 0xDEADBEEF;
    EXPECT_EQ((DWORD)REG_DWORD, v.type);
    EXPECT_EQ(4u, v.bytes.size());
    DWORD d = 0;
    // Copies at most 4 bytes, so a value of the wrong size fails the checks above without
    // overrunning d.
    memcpy(&d, v.bytes.data(), v.bytes.size() < 4 ? v.bytes.size() : 4);
    return d;
}

bool HasValue(HKEY root, const std::u16string &path, const std::u16string &name)
{
    StoredValue v;
    return Get(root, path, name, &v);
}

bool KeyExists(HKEY root, const std::u16string &path)
{
    HKEY k;
    if (RegOpenKeyExW(root, path.c_str(), 0, 0, &k) != ERROR_SUCCESS)
        return false;
    RegCloseKey(k);
    return true;
}

// The names of the subkeys, or of the values, of a key.
static std::vector<std::u16string> Names(HKEY root, const std::u16string &path, bool values)
{
    std::vector<std::u16string> names;
    HKEY k;
    // A missing key gives the same empty list as a key without entries.
    if (RegOpenKeyExW(root, path.c_str(), 0, 0, &k) != ERROR_SUCCESS)
        return names;
    WCHAR name[256];
    for (DWORD i = 0;; ++i) {
        // Reset on each pass, because the call replaces it with the length of the name it
        // returned.
        DWORD cch = 256;
        LONG r = values ? RegEnumValueW(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr)
                        : RegEnumKeyExW(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (r != ERROR_SUCCESS)
            break;
        names.emplace_back(name, cch);
    }
    RegCloseKey(k);
    return names;
}

std::vector<std::u16string> SubkeyNames(HKEY root, const std::u16string &path) { return Names(root, path, false); }

std::vector<std::u16string> ValueNames(HKEY root, const std::u16string &path) { return Names(root, path, true); }

void Delete(HKEY root, const std::u16string &path, const std::u16string &name)
{
    HKEY k;
    // Opens rather than creates, so deleting under a missing key does not leave that key behind.
    if (RegOpenKeyExW(root, path.c_str(), 0, 0, &k) == ERROR_SUCCESS) {
        RegDeleteValueW(k, name.c_str());
        RegCloseKey(k);
    }
}

}  // namespace reg
