#include <windows.h>

#include "testing/testsupport.h"

using testing_support::FreshImageTest;

class RegistryTest : public FreshImageTest {};

TEST_F(RegistryTest, CreateSetQueryRoundTrip)
{
    HKEY k;
    DWORD disp = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone", 0, nullptr, 0, 0,
                                             nullptr, &k, &disp));
    EXPECT_EQ((DWORD)REG_CREATED_NEW_KEY, disp);
    DWORD v = 7;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, u"CallNow", 0, REG_DWORD, (const BYTE *)&v, 4));
    RegCloseKey(k);
    HKEY k2;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SoftWare\\VELMOR\\phone", 0, 0, &k2));
    DWORD out = 0, size = 4, type = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(k2, u"callnow", nullptr, &type, (BYTE *)&out, &size));
    EXPECT_EQ(7u, out);
    EXPECT_EQ((DWORD)REG_DWORD, type);
    RegCloseKey(k2);
}
