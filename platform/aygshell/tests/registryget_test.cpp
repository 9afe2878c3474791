// AYGSHELL's one-call registry readers: RegistryGetDWORD and
// RegistryGetString open the key (creating nothing), read one value and leave
// the caller's word or buffer alone when it cannot be read.

#include <aygshell.h>
#include <gtest/gtest.h>

#include <string>

#include "testing/testsupport.h"

using testing_support::FreshImageTest;

namespace {

const WCHAR kKey[] = TEXT("Software\\Velmor\\Phone\\PhoneExtendSetting");

class RegistryGetTest : public FreshImageTest {
protected:
    void Set(const WCHAR *name, DWORD type, const void *data, DWORD size)
    {
        HKEY k;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, 0, nullptr, &k, nullptr));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, name, 0, type, (const BYTE *)data, size));
        RegCloseKey(k);
    }
    void SetString(const WCHAR *name, const std::u16string &s)
    {
        Set(name, REG_SZ, s.c_str(), (DWORD)((s.size() + 1) * 2));
    }
};

TEST_F(RegistryGetTest, GetDwordReadsAFourByteDword)
{
    DWORD v = 5;
    Set(TEXT("RejectEnable"), REG_DWORD, &v, 4);
    DWORD out = 0;
    EXPECT_EQ(S_OK, RegistryGetDWORD(HKEY_LOCAL_MACHINE, kKey, TEXT("rejectenable"), &out));
    EXPECT_EQ(5u, out);
}

// Whatever cannot be read leaves the preset word as it was.
TEST_F(RegistryGetTest, GetDwordKeepsThePresetWhenTheValueCannotBeRead)
{
    const BYTE eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Set(TEXT("Long"), REG_BINARY, eight, 8);
    Set(TEXT("Binary4"), REG_BINARY, eight, 4);
    SetString(TEXT("Text"), u"1");
    struct Case {
        const WCHAR *key, *value;
        HRESULT expected;
    } cases[] = {
        {TEXT("Software\\Missing"), TEXT("RejectEnable"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {kKey, TEXT("Missing"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {kKey, TEXT("Long"), HRESULT_FROM_WIN32(ERROR_MORE_DATA)},
        {kKey, TEXT("Binary4"), HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
        {kKey, TEXT("Text"), HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
    };
    for (const Case &c : cases) {
        DWORD out = 0xFFFFFFFF;
        EXPECT_EQ(c.expected, RegistryGetDWORD(HKEY_LOCAL_MACHINE, c.key, c.value, &out));
        EXPECT_EQ(0xFFFFFFFFu, out);
    }
    EXPECT_EQ(E_INVALIDARG, RegistryGetDWORD(HKEY_LOCAL_MACHINE, kKey, TEXT("Long"), nullptr));
    // Reading never creates the key.
    HKEY k;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, TEXT("Software\\Missing"), 0, 0, &k));
}

TEST_F(RegistryGetTest, GetStringReadsATerminatedString)
{
    SetString(TEXT("Message"), u"I am busy right now.");
    WCHAR buf[260] = {0};
    EXPECT_EQ(S_OK, RegistryGetString(HKEY_LOCAL_MACHINE, kKey, TEXT("Message"), buf, 260));
    EXPECT_EQ(std::u16string(u"I am busy right now."), std::u16string(buf));
    // Exactly fitting, terminator included.
    WCHAR exact[21];
    EXPECT_EQ(S_OK, RegistryGetString(HKEY_LOCAL_MACHINE, kKey, TEXT("Message"), exact, 21));
    EXPECT_EQ(std::u16string(u"I am busy right now."), std::u16string(exact));
    // A value stored without its terminator comes out terminated.
    Set(TEXT("Bare"), REG_SZ, u"abc", 6);
    WCHAR bare[8];
    for (WCHAR &c : bare)
        c = u'#';
    EXPECT_EQ(S_OK, RegistryGetString(HKEY_LOCAL_MACHINE, kKey, TEXT("Bare"), bare, 8));
    EXPECT_EQ(std::u16string(u"abc"), std::u16string(bare));
}

// A string that does not fit with its terminator fails with
// ERROR_INSUFFICIENT_BUFFER and leaves the buffer as it was, like every
// other failure (a zeroed buffer reads as the empty text).
TEST_F(RegistryGetTest, GetStringLeavesTheBufferAloneWhenItCannotRead)
{
    SetString(TEXT("Message"), u"0123456789");  // 10 characters
    Set(TEXT("Bare"), REG_SZ, u"0123456789", 20);  // no terminator
    DWORD one = 1;
    Set(TEXT("Number"), REG_DWORD, &one, 4);
    struct Case {
        const WCHAR *value;
        UINT cch;
        HRESULT expected;
    } cases[] = {
        {TEXT("Message"), 10, HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)},
        {TEXT("Message"), 5, HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)},
        {TEXT("Bare"), 10, HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)},
        {TEXT("Number"), 10, HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
        {TEXT("Missing"), 10, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
    };
    for (const Case &c : cases) {
        WCHAR buf[16];
        for (WCHAR &u : buf)
            u = u'#';
        EXPECT_EQ(c.expected, RegistryGetString(HKEY_LOCAL_MACHINE, kKey, c.value, buf, c.cch)) << c.cch;
        for (WCHAR u : buf)
            EXPECT_EQ(u'#', u);
    }
    WCHAR buf[4];
    EXPECT_EQ(E_INVALIDARG, RegistryGetString(HKEY_LOCAL_MACHINE, kKey, TEXT("Message"), buf, 0));
    EXPECT_EQ(E_INVALIDARG, RegistryGetString(HKEY_LOCAL_MACHINE, kKey, TEXT("Message"), nullptr, 4));
}

}  // namespace
