// The registry of COREDLL over the device image's store, as the pack's code
// calls it: keys reached with RegCreateKeyExW / RegOpenKeyExW, typed values,
// case-insensitive names, checked handles and deleted keys.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "coredll/platform.h"
#include "device/store.h"
#include "device/text.h"
#include "testing/testsupport.h"

using testing_support::Events;
using testing_support::FreshImageTest;

namespace {

class RegistryTest : public FreshImageTest {
protected:
    HKEY Create(HKEY root, const std::u16string &path, DWORD *disposition = nullptr)
    {
        HKEY k = nullptr;
        EXPECT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, 0, nullptr, &k, disposition));
        return k;
    }
    LONG Open(HKEY root, const std::u16string &path, HKEY *k) { return RegOpenKeyExW(root, path.c_str(), 0, 0, k); }
    void SetDword(HKEY k, const std::u16string &name, DWORD v)
    {
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, name.c_str(), 0, REG_DWORD, (const BYTE *)&v, 4));
    }
    void SetString(HKEY k, const std::u16string &name, const std::u16string &s)
    {
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, name.c_str(), 0, REG_SZ, (const BYTE *)s.c_str(),
                                                (DWORD)((s.size() + 1) * 2)));
    }
    LONG QueryDword(HKEY k, const std::u16string &name, DWORD *v)
    {
        DWORD size = 4, type = 0;
        return RegQueryValueExW(k, name.c_str(), nullptr, &type, (BYTE *)v, &size);
    }
    // Every call that works on a key's contents answers `expected`.
    void ExpectEveryCallFails(HKEY h, LONG expected)
    {
        HKEY out;
        DWORD v = 1, size = 4, n = 16;
        WCHAR name[16];
        EXPECT_EQ(expected, RegCreateKeyExW(h, u"x", 0, nullptr, 0, 0, nullptr, &out, nullptr));
        EXPECT_EQ(expected, RegOpenKeyExW(h, u"x", 0, 0, &out));
        EXPECT_EQ(expected, RegQueryValueExW(h, u"CallNow", nullptr, nullptr, (BYTE *)&v, &size));
        EXPECT_EQ(expected, RegSetValueExW(h, u"CallNow", 0, REG_DWORD, (const BYTE *)&v, 4));
        EXPECT_EQ(expected, RegDeleteValueW(h, u"CallNow"));
        EXPECT_EQ(expected, RegDeleteKeyW(h, u"x"));
        EXPECT_EQ(expected, RegEnumKeyExW(h, 0, name, &n, nullptr, nullptr, nullptr, nullptr));
        n = 16;
        EXPECT_EQ(expected, RegEnumValueW(h, 0, name, &n, nullptr, nullptr, nullptr, nullptr));
    }
    // The names RegEnumKeyExW or RegEnumValueW lists, in its order.
    template <typename Enum>
    std::vector<std::u16string> Names(Enum next)
    {
        std::vector<std::u16string> out;
        for (DWORD i = 0;; ++i) {
            WCHAR name[256];
            DWORD n = 256;
            LONG r = next(i, name, &n);
            if (r != ERROR_SUCCESS) {
                EXPECT_EQ(ERROR_NO_MORE_ITEMS, r);
                break;
            }
            out.emplace_back(name, n);
        }
        return out;
    }
    std::vector<std::u16string> SubkeyNames(HKEY k)
    {
        return Names([k](DWORD i, WCHAR *name, DWORD *n) {
            return RegEnumKeyExW(k, i, name, n, nullptr, nullptr, nullptr, nullptr);
        });
    }
    std::vector<std::u16string> ValueNames(HKEY k)
    {
        return Names([k](DWORD i, WCHAR *name, DWORD *n) {
            return RegEnumValueW(k, i, name, n, nullptr, nullptr, nullptr, nullptr);
        });
    }
};

TEST_F(RegistryTest, CreateMakesMissingParentsAndReportsTheDisposition)
{
    DWORD disp = 0;
    HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone", &disp);
    EXPECT_EQ((DWORD)REG_CREATED_NEW_KEY, disp);
    SetDword(k, u"CallNow", 7);
    RegCloseKey(k);

    // The parents exist on their own now, and reaching the key again opens it.
    HKEY maker;
    ASSERT_EQ(ERROR_SUCCESS, Open(HKEY_LOCAL_MACHINE, u"Software\\Velmor", &maker));
    EXPECT_EQ(std::vector<std::u16string>{u"Phone"}, SubkeyNames(maker));
    disp = 0;
    HKEY again = Create(maker, u"Phone", &disp);
    EXPECT_EQ((DWORD)REG_OPENED_EXISTING_KEY, disp);
    DWORD v = 0;
    EXPECT_EQ(ERROR_SUCCESS, QueryDword(again, u"CallNow", &v));
    EXPECT_EQ(7u, v);
    RegCloseKey(again);
    // A new leaf below an existing parent is reported as created.
    disp = 0;
    HKEY leaf = Create(maker, u"Phone\\PhoneExtendSetting", &disp);
    EXPECT_EQ((DWORD)REG_CREATED_NEW_KEY, disp);
    RegCloseKey(leaf);
    RegCloseKey(maker);
}

TEST_F(RegistryTest, OpenFailsOnAMissingKeyAndCreatesNothing)
{
    HKEY k = (HKEY)(UINT_PTR)0x1234;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, Open(HKEY_LOCAL_MACHINE, u"System\\GDI\\Rotation", &k));
    EXPECT_EQ((HKEY)(UINT_PTR)0x1234, k) << "the out-parameter is left alone on failure";
    HKEY root = Create(HKEY_LOCAL_MACHINE, u"");
    EXPECT_TRUE(SubkeyNames(root).empty());
    RegCloseKey(root);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, Open(HKEY_LOCAL_MACHINE, u"System", &k));
}

TEST_F(RegistryTest, QueryReportsMissingValuesTooSmallBuffersAndSizes)
{
    HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone");
    const std::u16string pic = u"\\My Documents\\me.jpg";
    SetString(k, u"PicFileName", pic);

    DWORD type = 99, size = 64;
    BYTE buf[64];
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(k, u"Missing", nullptr, &type, buf, &size));

    // A null data pointer asks for the size (and the type).
    size = 0;
    type = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(k, u"PicFileName", nullptr, &type, nullptr, &size));
    EXPECT_EQ((DWORD)REG_SZ, type);
    EXPECT_EQ((pic.size() + 1) * 2, size);

    // One byte short: ERROR_MORE_DATA, the needed size, the buffer untouched.
    memset(buf, 0xAB, sizeof buf);
    DWORD small = size - 1;
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExW(k, u"PicFileName", nullptr, &type, buf, &small));
    EXPECT_EQ(size, small);
    EXPECT_EQ(0xAB, buf[0]);

    // Exactly fitting works and gives the exact bytes.
    DWORD exact = size;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(k, u"PicFileName", nullptr, &type, buf, &exact));
    EXPECT_EQ(pic, std::u16string((const char16_t *)buf));
    RegCloseKey(k);
}

// The settings readers query strings with a size of 259 bytes: 128 characters
// and the terminator (258 bytes) fit, 129 do not.
TEST_F(RegistryTest, StringOf129CharactersDoesNotFit259Bytes)
{
    HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone");
    struct Case {
        size_t chars;
        LONG expected;
    } cases[] = {{128, ERROR_SUCCESS}, {129, ERROR_MORE_DATA}};
    for (const Case &c : cases) {
        SetString(k, u"PicFileName", std::u16string(c.chars, u'x'));
        WCHAR buf[260] = {0};
        DWORD type = REG_SZ, size = 259;
        EXPECT_EQ(c.expected, RegQueryValueExW(k, u"PicFileName", nullptr, &type, (BYTE *)buf, &size))
            << c.chars;
        if (c.expected == ERROR_SUCCESS)
            EXPECT_EQ(c.chars, wcslen(buf));
        else
            EXPECT_EQ(0, buf[0]);
    }
    RegCloseKey(k);
}

TEST_F(RegistryTest, ValuesKeepTheirExactBytesAndType)
{
    HKEY k = Create(HKEY_CURRENT_USER, u"ControlPanel\\PhoneExtendFunction");
    const BYTE blob[] = {0, 1, 0, 0xFF, 0, 0};
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, u"Blob", 0, REG_BINARY, blob, sizeof blob));
    // A value of another type replaces the old one, type and all.
    SetDword(k, u"CSDISDNEnable", 1);
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, u"CSDISDNEnable", 0, REG_BINARY, blob, 2));
    // An empty value is a value.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, u"Empty", 0, REG_BINARY, nullptr, 0));

    BYTE buf[16];
    DWORD type = 0, size = sizeof buf;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(k, u"Blob", nullptr, &type, buf, &size));
    EXPECT_EQ((DWORD)REG_BINARY, type);
    EXPECT_EQ(std::string((const char *)blob, sizeof blob), std::string((const char *)buf, size));
    size = sizeof buf;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(k, u"CSDISDNEnable", nullptr, &type, buf, &size));
    EXPECT_EQ((DWORD)REG_BINARY, type);
    EXPECT_EQ(2u, size);
    size = sizeof buf;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(k, u"Empty", nullptr, &type, buf, &size));
    EXPECT_EQ(0u, size);
    RegCloseKey(k);
}

TEST_F(RegistryTest, NullAndEmptyValueNamesAreTheDefaultValue)
{
    HKEY k = Create(HKEY_CLASSES_ROOT, u"CLSID\\{B1AEBF6B-87A1-4451-8F28-C44995BECD20}\\InprocServer32");
    SetString(k, u"", u"\\Windows\\matchpad.dll");
    WCHAR buf[64];
    DWORD size = sizeof buf;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(k, nullptr, nullptr, nullptr, (BYTE *)buf, &size));
    EXPECT_EQ(std::u16string(u"\\Windows\\matchpad.dll"), std::u16string(buf));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(k, nullptr));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueW(k, u""));
    RegCloseKey(k);
}

TEST_F(RegistryTest, DeleteValue)
{
    HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone");
    SetDword(k, u"VTTimeStampH", 1);
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(k, u"vttimestamph"));
    DWORD v;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, QueryDword(k, u"VTTimeStampH", &v));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueW(k, u"VTTimeStampH"));
    RegCloseKey(k);
}

// Names compare by Unicode simple case folding, beyond ASCII too, and keep the
// spelling of the call that created them.
TEST_F(RegistryTest, NamesCompareWithoutRegardToCaseBeyondAscii)
{
    struct Case {
        std::u16string created, looked_up;
    } cases[] = {
        {u"SoftWare\\Velmor\\Phone", u"software\\VELMOR\\pHONE"},
        {u"\u00C4RGER", u"\u00E4rger"},                        // ÄRGER / ärger
        {u"\u212Aelvin", u"kELVIN"},                           // KELVIN SIGN / k
        {u"\u039F\u0394\u039F\u03A3", u"\u03BF\u03B4\u03BF\u03C2"},  // ΟΔΟΣ / οδος (final sigma)
        {u"\u03C3\u03BF\u03C6\u03BF\u03C3", u"\u03A3\u039F\u03A6\u039F\u03C2"},  // σοφοσ / ΣΟΦΟς
        {u"Stra\u1E9Ee", u"stra\u00DFe"},                      // capital sharp s / ß
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(device::ToUtf8(c.created));
        HKEY k = Create(HKEY_LOCAL_MACHINE, u"Names\\" + c.created);
        SetDword(k, c.created, 1);
        RegCloseKey(k);
        HKEY found;
        ASSERT_EQ(ERROR_SUCCESS, Open(HKEY_LOCAL_MACHINE, u"names\\" + c.looked_up, &found));
        DWORD v = 0;
        EXPECT_EQ(ERROR_SUCCESS, QueryDword(found, c.looked_up, &v));
        EXPECT_EQ(1u, v);
        // Writing through the other spelling changes the one value.
        SetDword(found, c.looked_up, 2);
        EXPECT_EQ(std::vector<std::u16string>{c.created}, ValueNames(found));
        RegCloseKey(found);
        DWORD disp = 0;
        HKEY again = Create(HKEY_LOCAL_MACHINE, u"NAMES\\" + c.looked_up, &disp);
        EXPECT_EQ((DWORD)REG_OPENED_EXISTING_KEY, disp);
        RegCloseKey(again);
    }
    // Different letters stay different: simple folding does not expand ß.
    HKEY names = Create(HKEY_LOCAL_MACHINE, u"Names");
    HKEY ss;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, Open(names, u"strasse", &ss));
    // Each key kept the spelling of its creator.
    auto subkeys = SubkeyNames(names);
    EXPECT_EQ(6u, subkeys.size());
    EXPECT_NE(subkeys.end(), std::find(subkeys.begin(), subkeys.end(), u"\u212Aelvin"));
    EXPECT_NE(subkeys.end(), std::find(subkeys.begin(), subkeys.end(), u"\u00C4RGER"));
    RegCloseKey(names);
}

TEST_F(RegistryTest, PredefinedRootsInBothExtendedFormsAndDistinct)
{
    const HKEY sign_extended_hklm = (HKEY)(UINT_PTR)(INT_PTR)(int32_t)0x80000002;
    HKEY k = Create(sign_extended_hklm, u"Software\\Velmor\\Phone");
    SetDword(k, u"CallNow", 3);
    RegCloseKey(k);
    ASSERT_EQ(ERROR_SUCCESS, Open(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone", &k));
    RegCloseKey(k);
    // The same path under the other roots is another key.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, Open(HKEY_CURRENT_USER, u"Software\\Velmor\\Phone", &k));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, Open(HKEY_CLASSES_ROOT, u"Software\\Velmor\\Phone", &k));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              Open((HKEY)(UINT_PTR)(INT_PTR)(int32_t)0x80000001, u"Software\\Velmor\\Phone", &k));
    // Closing a root is harmless.
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(HKEY_LOCAL_MACHINE));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(sign_extended_hklm));
}

// Every function refuses a closed or made-up handle with ERROR_INVALID_HANDLE.
TEST_F(RegistryTest, ClosedAndForeignHandlesAreRefused)
{
    HKEY closed = Create(HKEY_LOCAL_MACHINE, u"Software\\Velmor");
    ASSERT_EQ(ERROR_SUCCESS, RegCloseKey(closed));
    // A handle that is reused for a new key must not bring the old one back.
    HKEY live = Create(HKEY_LOCAL_MACHINE, u"Software\\Other");
    EXPECT_NE(live, closed);

    HMODULE module = LoadLibraryW(u"testbase.dll");
    ASSERT_NE(nullptr, module);
    const HKEY bad[] = {
        closed,
        nullptr,
        (HKEY)(UINT_PTR)0x80000005,                          // not a root of the device
        (HKEY)(UINT_PTR)0x12345678,                          // never handed out
        (HKEY)module,                                        // a handle of another kind
        (HKEY)(UINT_PTR)(0x100000000ull | (UINT_PTR)live),   // a live value with garbage above 32 bits
        (HKEY)&closed,                                       // a pointer
    };
    for (HKEY h : bad) {
        SCOPED_TRACE((UINT_PTR)h);
        ExpectEveryCallFails(h, ERROR_INVALID_HANDLE);
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegFlushKey(h));
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(h));
    }
    // The module handle still works as one.
    EXPECT_NE(nullptr, GetProcAddressW(module, u"BaseOnly"));
    FreeLibrary(module);
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(live));
}

// A closed handle stays closed however many handles come after it: a
// settings reader opens and closes several keys per call, for as long as the
// device runs.
TEST_F(RegistryTest, AClosedHandleStaysInvalidAfterManyOpens)
{
    HKEY closed = Create(HKEY_LOCAL_MACHINE, u"Software\\Velmor");
    ASSERT_EQ(ERROR_SUCCESS, RegCloseKey(closed));
    HKEY other = Create(HKEY_LOCAL_MACHINE, u"Software\\Other");
    SetDword(other, u"CallNow", 1);
    ASSERT_EQ(ERROR_SUCCESS, RegCloseKey(other));
    int aliased = 0, first = 0;
    for (int i = 1; i <= 100000; ++i) {
        HKEY k = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, Open(HKEY_LOCAL_MACHINE, u"Software\\Other", &k));
        DWORD v = 0;
        if (k == closed || QueryDword(closed, u"CallNow", &v) != ERROR_INVALID_HANDLE) {
            if (!aliased++)
                first = i;
        }
        ASSERT_EQ(ERROR_SUCCESS, RegCloseKey(k));
    }
    EXPECT_EQ(0, aliased) << "the closed handle was live again from open " << first << " on";
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(closed));
}

// A handle to a key that was deleted (with its parent) answers
// ERROR_KEY_DELETED, also after a key of the same name is created again.
TEST_F(RegistryTest, HandlesToDeletedKeysAnswerKeyDeleted)
{
    HKEY phone = Create(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone");
    SetDword(phone, u"CallNow", 1);
    HKEY deep = Create(phone, u"PhoneExtendSetting\\Deeper");
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Velmor"));
    HKEY recreated = Create(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone");

    for (HKEY h : {phone, deep}) {
        ExpectEveryCallFails(h, ERROR_KEY_DELETED);
        HKEY out;
        EXPECT_EQ(ERROR_KEY_DELETED, RegCreateKeyExW(h, u"", 0, nullptr, 0, 0, nullptr, &out, nullptr));
        EXPECT_EQ(ERROR_KEY_DELETED, RegOpenKeyExW(h, u"x\\y", 0, 0, &out));
        EXPECT_EQ(ERROR_KEY_DELETED, RegOpenKeyExW(h, nullptr, 0, 0, &out));
        EXPECT_EQ(ERROR_KEY_DELETED, RegDeleteKeyW(h, u"x\\y"));
        // Closing still works.
        EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(h));
    }
    // The new key is empty: nothing of the old subtree survived.
    DWORD v;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, QueryDword(recreated, u"CallNow", &v));
    EXPECT_TRUE(SubkeyNames(recreated).empty());
    RegCloseKey(recreated);
}

TEST_F(RegistryTest, DeleteKeyTakesTheWholeSubtree)
{
    HKEY a = Create(HKEY_LOCAL_MACHINE, u"Tree\\A\\B\\C");
    SetDword(a, u"x", 1);
    RegCloseKey(a);
    HKEY keep = Create(HKEY_LOCAL_MACHINE, u"Tree\\Keep");
    RegCloseKey(keep);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Tree\\Missing"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Tree\\Missing\\Deeper"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"tree\\a"));
    HKEY out;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, Open(HKEY_LOCAL_MACHINE, u"Tree\\A", &out));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, Open(HKEY_LOCAL_MACHINE, u"Tree\\A\\B\\C", &out));
    HKEY tree;
    ASSERT_EQ(ERROR_SUCCESS, Open(HKEY_LOCAL_MACHINE, u"Tree", &tree));
    EXPECT_EQ(std::vector<std::u16string>{u"Keep"}, SubkeyNames(tree));
    RegCloseKey(tree);
    // No values of the subtree are left behind in the store.
    int64_t version = 0, rows = -1;
    std::vector<device::Store::TableRows> tables;
    ASSERT_EQ(device::Status::Ok, store()->Tables(&version, &tables));
    for (const auto &t : tables)
        if (t.table == "vals")
            rows = t.rows;
    EXPECT_EQ(0, rows);
}

TEST_F(RegistryTest, EnumerationListsEveryEntryOnceAndReportsSmallBuffers)
{
    HKEY k = Create(HKEY_LOCAL_MACHINE, u"Enum");
    for (const char16_t *n : {u"Zeta", u"alpha", u"Mid"}) {
        RegCloseKey(Create(k, n));
        SetDword(k, n, 5);
    }
    auto keys = SubkeyNames(k);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ((std::vector<std::u16string>{u"Mid", u"Zeta", u"alpha"}), keys);
    EXPECT_EQ(3u, ValueNames(k).size());

    WCHAR name[4];
    DWORD n = 4;  // "alpha" needs 6 units with its terminator
    DWORD idx = 0;
    for (; idx < 3; ++idx) {
        WCHAR probe[16];
        DWORD pn = 16;
        ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyExW(k, idx, probe, &pn, nullptr, nullptr, nullptr, nullptr));
        if (std::u16string(probe) == u"alpha")
            break;
    }
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyExW(k, idx, name, &n, nullptr, nullptr, nullptr, nullptr));
    // Value data that does not fit reports its size.
    WCHAR vname[16];
    DWORD vn = 16, type = 0, size = 2;
    BYTE data[4];
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumValueW(k, 0, vname, &vn, nullptr, &type, data, &size));
    EXPECT_EQ(4u, size);
    vn = 16;
    size = 4;
    EXPECT_EQ(ERROR_SUCCESS, RegEnumValueW(k, 0, vname, &vn, nullptr, &type, data, &size));
    EXPECT_EQ((DWORD)REG_DWORD, type);
    EXPECT_EQ(wcslen(vname), vn);
    n = 16;
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumKeyExW(k, 3, vname, &n, nullptr, nullptr, nullptr, nullptr));
    RegCloseKey(k);
}

// The entries of a key as a pass over it must list them: folded names in
// byte order, each with its spelling and data.
using Listing = std::map<std::string, std::pair<std::u16string, std::string>>;

// RegEnumValueW at one index: "name=data" (data as bytes), or "err N".
std::string EnumValueAt(HKEY k, DWORD i)
{
    WCHAR name[64];
    DWORD n = 64, type = 0, size = 0;
    LONG r = RegEnumValueW(k, i, name, &n, nullptr, &type, nullptr, &size);
    if (r != ERROR_SUCCESS)
        return "err " + std::to_string(r);
    std::string data(size, '\0');
    n = 64;
    r = RegEnumValueW(k, i, name, &n, nullptr, &type, (BYTE *)&data[0], &size);
    if (r != ERROR_SUCCESS)
        return "err " + std::to_string(r);
    return device::ToUtf8(std::u16string(name, n)) + "=" + data;
}

std::string EnumKeyAt(HKEY k, DWORD i)
{
    WCHAR name[64];
    DWORD n = 64;
    LONG r = RegEnumKeyExW(k, i, name, &n, nullptr, nullptr, nullptr, nullptr);
    return r == ERROR_SUCCESS ? device::ToUtf8(std::u16string(name, n)) : "err " + std::to_string(r);
}

// What index i must answer for a listing (values with their data).
std::string Expected(const Listing &l, size_t i, bool with_data)
{
    if (i >= l.size())
        return "err " + std::to_string(ERROR_NO_MORE_ITEMS);
    auto it = std::next(l.begin(), (long)i);
    return device::ToUtf8(it->second.first) + (with_data ? "=" + it->second.second : std::string());
}

// Keys larger than one batch of the enumeration, by count and by the bytes
// of their values: every pass lists each entry once, in folded order (so
// "item007" and "Item008" interleave, and "Äpfel" comes after ASCII),
// with its data, and ends with ERROR_NO_MORE_ITEMS; indexes asked out of
// order answer the same.
TEST_F(RegistryTest, PassesOverKeysLargerThanABatchListEachEntryOnceInFoldedOrder)
{
    const struct {
        const char *what;
        int count;
        size_t size;
        bool subkeys;
    } cases[] = {
        {"many small values and subkeys", 150, 4, true},
        {"values of more bytes than a batch holds", 12, 100000, false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        HKEY k = Create(HKEY_LOCAL_MACHINE, u"Big" + device::ToUtf16(std::to_string(n++)));
        Listing values, subkeys;
        for (int i = 0; i < c.count; ++i) {
            char buf[16];
            snprintf(buf, sizeof buf, i % 2 ? "Item%03d" : "item%03d", i);
            std::u16string name = device::ToUtf16(i == 5 ? "\xC3\x84pfel" : buf);
            std::string data(c.size, (char)('a' + i % 26));
            ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, name.c_str(), 0, REG_BINARY, (const BYTE *)data.data(),
                                                    (DWORD)data.size()));
            values[device::Fold(name)] = {name, data};
            if (c.subkeys) {
                RegCloseKey(Create(k, name));
                subkeys[device::Fold(name)] = {name, ""};
            }
        }
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t i = 0; i <= values.size() + 1; ++i)
                ASSERT_EQ(Expected(values, i, true), EnumValueAt(k, (DWORD)i)) << "value " << i;
            for (size_t i = 0; i <= subkeys.size() + 1; ++i)
                ASSERT_EQ(Expected(subkeys, i, false), EnumKeyAt(k, (DWORD)i)) << "subkey " << i;
        }
        for (size_t i : {values.size() - 1, (size_t)3, values.size() / 2, (size_t)0, values.size() - 2})
            EXPECT_EQ(Expected(values, i, true), EnumValueAt(k, (DWORD)i)) << "value " << i;
        RegCloseKey(k);
    }
}

// A key changed in the middle of a pass (past the first batch): from then on
// index i is the i-th entry of the key as it is now, so nothing is skipped or
// listed twice relative to the current key; a change elsewhere in the
// registry leaves the pass as it was.
TEST_F(RegistryTest, APassOverAKeyChangedMidwayListsTheKeyAsItIsNow)
{
    struct Case {
        const char *what;
        bool subkeys;
        std::function<void(HKEY other, Listing *now)> change;
    };
    auto set = [](HKEY k, const char *name, const std::string &data, Listing *now) {
        std::u16string n = device::ToUtf16(name);
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, n.c_str(), 0, REG_BINARY, (const BYTE *)data.data(),
                                                (DWORD)data.size()));
        (*now)[device::Fold(n)] = {n, data};
    };
    auto unset = [](HKEY k, const char *name, Listing *now) {
        std::u16string n = device::ToUtf16(name);
        ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueW(k, n.c_str()));
        now->erase(device::Fold(n));
    };
    auto add_key = [this](HKEY k, const char *name, Listing *now) {
        std::u16string n = device::ToUtf16(name);
        RegCloseKey(Create(k, n));
        (*now)[device::Fold(n)] = {n, ""};
    };
    auto delete_key = [](HKEY k, const char *name, Listing *now) {
        std::u16string n = device::ToUtf16(name);
        ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(k, n.c_str()));
        now->erase(device::Fold(n));
    };
    // The key holds e000, e002, ... e198; the pass has read indexes 0-69
    // (up to e138) when the change comes.
    const Case cases[] = {
        {"a value added before", false, [&](HKEY k, Listing *now) { set(k, "E001", "new", now); }},
        {"a value added after", false, [&](HKEY k, Listing *now) { set(k, "e141", "new", now); }},
        {"a value deleted before", false, [&](HKEY k, Listing *now) { unset(k, "e010", now); }},
        {"the value just read deleted", false, [&](HKEY k, Listing *now) { unset(k, "e138", now); }},
        {"a value deleted after", false, [&](HKEY k, Listing *now) { unset(k, "e150", now); }},
        {"a later value rewritten", false, [&](HKEY k, Listing *now) { set(k, "e160", "rewritten", now); }},
        {"values added before and deleted after", false,
         [&](HKEY k, Listing *now) {
             set(k, "a", "1", now);
             set(k, "b", "2", now);
             unset(k, "e180", now);
         }},
        {"a value of another key written", false,
         [&](HKEY, Listing *) {
             HKEY other = Create(HKEY_LOCAL_MACHINE, u"Elsewhere");
             SetDword(other, u"x", 1);
             RegCloseKey(other);
         }},
        {"a subkey added before", true, [&](HKEY k, Listing *now) { add_key(k, "E001", now); }},
        {"a subkey added after", true, [&](HKEY k, Listing *now) { add_key(k, "e199", now); }},
        {"a subkey deleted before", true, [&](HKEY k, Listing *now) { delete_key(k, "e000", now); }},
        {"a subkey deleted after", true, [&](HKEY k, Listing *now) { delete_key(k, "e140", now); }},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::u16string path = u"Pass" + device::ToUtf16(std::to_string(n++));
        HKEY k = Create(HKEY_LOCAL_MACHINE, path);
        Listing now;
        for (int i = 0; i < 200; i += 2) {
            char name[8];
            snprintf(name, sizeof name, "e%03d", i);
            if (c.subkeys)
                add_key(k, name, &now);
            else
                set(k, name, std::string(1, (char)i), &now);
        }
        auto at = [&](size_t i) { return c.subkeys ? EnumKeyAt(k, (DWORD)i) : EnumValueAt(k, (DWORD)i); };
        for (size_t i = 0; i < 70; ++i)
            ASSERT_EQ(Expected(now, i, !c.subkeys), at(i)) << i;
        HKEY other;
        ASSERT_EQ(ERROR_SUCCESS, Open(HKEY_LOCAL_MACHINE, path, &other));
        c.change(other, &now);
        RegCloseKey(other);
        for (size_t i = 70; i <= now.size(); ++i)
            ASSERT_EQ(Expected(now, i, !c.subkeys), at(i)) << i;
        RegCloseKey(k);
    }
}

// Each handle that enumerates keeps a cursor; closing the handle frees it.
TEST_F(RegistryTest, AClosedHandleFreesItsEnumerationCursors)
{
    HKEY k = Create(HKEY_LOCAL_MACHINE, u"Cursors");
    SetDword(k, u"v", 1);
    RegCloseKey(Create(k, u"sub"));
    size_t before = device::EnumCursor::Live();
    HKEY a, b;
    ASSERT_EQ(ERROR_SUCCESS, Open(HKEY_LOCAL_MACHINE, u"Cursors", &a));
    ASSERT_EQ(ERROR_SUCCESS, Open(HKEY_LOCAL_MACHINE, u"Cursors", &b));
    EXPECT_EQ(before, device::EnumCursor::Live());  // none until a handle enumerates
    EXPECT_EQ("v=" + std::string("\1\0\0\0", 4), EnumValueAt(a, 0));
    EXPECT_EQ("sub", EnumKeyAt(a, 0));
    EXPECT_EQ("v=" + std::string("\1\0\0\0", 4), EnumValueAt(b, 0));
    EXPECT_EQ(before + 3, device::EnumCursor::Live());
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(a));
    EXPECT_EQ(before + 1, device::EnumCursor::Live());
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(b));
    EXPECT_EQ(before, device::EnumCursor::Live());
    RegCloseKey(k);
}

TEST_F(RegistryTest, BadArgumentsAreRefused)
{
    HKEY k = Create(HKEY_LOCAL_MACHINE, u"Args");
    DWORD v = 1;
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegCreateKeyExW(k, u"x", 0, nullptr, 0, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegOpenKeyExW(k, u"x", 0, 0, nullptr));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegSetValueExW(k, u"x", 0, REG_DWORD, nullptr, 4));
    SetDword(k, u"x", 1);
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryValueExW(k, u"x", nullptr, nullptr, (BYTE *)&v, nullptr));
    // Key names are at most 255 characters.
    HKEY out;
    std::u16string longname(256, u'k');
    EXPECT_EQ(ERROR_INVALID_PARAMETER,
              RegCreateKeyExW(k, longname.c_str(), 0, nullptr, 0, 0, nullptr, &out, nullptr));
    longname.pop_back();
    out = Create(k, longname);
    RegCloseKey(out);
    // Deleting needs a subkey: the key itself is not deleted through "".
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegDeleteKeyW(k, u""));
    RegCloseKey(k);
}

// The registry's limits: a tree 512 levels deep below its root, key names of
// 255 characters, value names of 16,383. A call past them is refused and
// makes nothing, whether the depth comes from the path alone or from the
// handle it starts at.
TEST_F(RegistryTest, KeysDeeperThan512LevelsAndOverLongNamesAreRefused)
{
    auto chain = [](int levels) {
        std::u16string path;
        for (int i = 0; i < levels; ++i)
            path += (i ? u"\\" : u"") + std::u16string(u"d");
        return path;
    };
    HKEY out = nullptr;
    EXPECT_EQ(ERROR_INVALID_PARAMETER,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, chain(513).c_str(), 0, nullptr, 0, 0, nullptr, &out, nullptr));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, Open(HKEY_LOCAL_MACHINE, u"d", &out));
    HKEY deepest = Create(HKEY_LOCAL_MACHINE, chain(512));
    ASSERT_NE(nullptr, deepest);
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegCreateKeyExW(deepest, u"e", 0, nullptr, 0, 0, nullptr, &out, nullptr));
    // Doubled backslashes are no level of their own.
    HKEY mid = Create(HKEY_LOCAL_MACHINE, u"\\" + chain(300) + u"\\\\");
    EXPECT_EQ(ERROR_INVALID_PARAMETER,
              RegCreateKeyExW(mid, (chain(212) + u"\\x").c_str(), 0, nullptr, 0, 0, nullptr, &out, nullptr));
    HKEY again = Create(mid, chain(212));
    // The deepest key holds values and is reached again; nothing was made below it.
    SetDword(again, u"v", 7);
    DWORD v = 0;
    EXPECT_EQ(ERROR_SUCCESS, QueryDword(deepest, u"v", &v));
    EXPECT_EQ(7u, v);
    EXPECT_TRUE(SubkeyNames(deepest).empty());

    std::u16string value_name(16384, u'v');
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegSetValueExW(deepest, value_name.c_str(), 0, REG_DWORD, (const BYTE *)&v, 4));
    value_name.pop_back();
    SetDword(deepest, value_name, 1);
    std::u16string key_name(256, u'k');
    EXPECT_EQ(ERROR_INVALID_PARAMETER,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, (u"a\\" + key_name).c_str(), 0, nullptr, 0, 0, nullptr, &out,
                              nullptr));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, Open(HKEY_LOCAL_MACHINE, u"a", &out));
    for (HKEY k : {deepest, mid, again})
        RegCloseKey(k);
}

// RegFlushKey checkpoints: what was written is in the main database file, so
// it does not depend on the write-ahead log any more.
TEST_F(RegistryTest, FlushPutsWhatWasWrittenIntoTheDatabaseFile)
{
    HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone");
    SetDword(k, u"VTCallSession", 42);
    ASSERT_EQ(ERROR_SUCCESS, RegFlushKey(k));
    RegCloseKey(k);

    testing_support::ScopedImage copy;
    {
        std::ifstream in(image_dir() + "/device.db", std::ios::binary);
        std::ofstream out(copy.dir() + "/device.db", std::ios::binary);
        out << in.rdbuf();
    }
    // The copy has no -wal file; the value must be in the database itself.
    ASSERT_EQ(ERROR_SUCCESS, Open(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone", &k));
    DWORD v = 0;
    EXPECT_EQ(ERROR_SUCCESS, QueryDword(k, u"VTCallSession", &v));
    EXPECT_EQ(42u, v);
    RegCloseKey(k);
}

TEST_F(RegistryTest, TraceSettingWritesOneEventPerCall)
{
    ASSERT_TRUE(store()->SetSetting("trace.registry", "1"));
    HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone");
    SetDword(k, u"CallNow", 0);
    DWORD v;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, QueryDword(k, u"Missing", &v));
    RegCloseKey(k);
    auto events = Events("reg");
    ASSERT_EQ(4u, events.size());
    EXPECT_EQ("reg.create", events[0].kind);
    EXPECT_NE(std::string::npos, events[0].details.find("key=\"HKLM\\\\Software\\\\Velmor\\\\Phone\""))
        << events[0].details;
    EXPECT_NE(std::string::npos, events[0].details.find("disposition=1"));
    EXPECT_EQ("reg.set", events[1].kind);
    EXPECT_NE(std::string::npos, events[1].details.find("value=\"CallNow\""));
    EXPECT_EQ("reg.query", events[2].kind);
    EXPECT_NE(std::string::npos, events[2].details.find("result=2"));
    EXPECT_EQ("reg.close", events[3].kind);
}

TEST_F(RegistryTest, FaultSettingsMakeCallsFail)
{
    HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone");
    RegCloseKey(k);
    ASSERT_TRUE(store()->SetSetting("fault.registry.key", "HKLM\\Software\\Velmor"));
    HKEY out;
    EXPECT_NE(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\velmor", 0, nullptr, 0, 0, nullptr,
                                             &out, nullptr));
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone", 0, 0, &out));
    // Other keys, and keys that merely start with the same letters, are reached.
    out = Create(HKEY_LOCAL_MACHINE, u"Software\\VelmorX");
    RegCloseKey(out);
    out = Create(HKEY_LOCAL_MACHINE, u"Software");
    // Reaching the faulty key relative to its parent fails too.
    HKEY inner;
    EXPECT_NE(ERROR_SUCCESS, RegCreateKeyExW(out, u"Velmor", 0, nullptr, 0, 0, nullptr, &inner, nullptr));
    RegCloseKey(out);

    ASSERT_TRUE(store()->SetSetting("fault.registry", "all"));
    EXPECT_NE(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"Anything", 0, nullptr, 0, 0, nullptr, &out,
                                             nullptr));
    ASSERT_TRUE(store()->DeleteSetting("fault.registry"));
    ASSERT_TRUE(store()->DeleteSetting("fault.registry.key"));
    out = Create(HKEY_LOCAL_MACHINE, u"Software\\Velmor");
    RegCloseKey(out);
}

// Several threads of one process reaching one new key: it is made once.
TEST_F(RegistryTest, ConcurrentCreatesMakeTheKeyOnce)
{
    constexpr int kThreads = 8;
    const int keys_before = wince::OpenHandles()["key"];
    std::vector<std::thread> threads;
    std::atomic<int> created{0}, failed{0};
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            HKEY k;
            DWORD disp = 0;
            if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone", 0, nullptr, 0, 0, nullptr, &k,
                                &disp) != ERROR_SUCCESS) {
                ++failed;
                return;
            }
            if (disp == REG_CREATED_NEW_KEY)
                ++created;
            DWORD v = (DWORD)i;
            RegSetValueExW(k, (u"T" + std::u16string(1, (char16_t)(u'0' + i))).c_str(), 0, REG_DWORD,
                           (const BYTE *)&v, 4);
            RegCloseKey(k);
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(0, failed.load());
    EXPECT_EQ(1, created.load());
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, Open(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone", &k));
    EXPECT_EQ((size_t)kThreads, ValueNames(k).size());
    RegCloseKey(k);
    EXPECT_EQ(keys_before, wince::OpenHandles()["key"]);
}

}  // namespace
