// Menus: LoadMenuW on menus compiled by llvm-rc, the HMENU calls, and the
// parser refusing damaged resources.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/testsupport.h"

namespace wince {
HMENU MenuFromResource(const void *data, size_t size);
}

namespace {

class MenuTest : public testing_support::FreshImageTest {
protected:
    void SetUp() override
    {
        FreshImageTest::SetUp();
        module_ = LoadLibraryW(u"aygfixture.dll");
        ASSERT_NE(nullptr, module_);
    }
    void TearDown() override
    {
        if (module_)
            FreeLibrary(module_);
        FreshImageTest::TearDown();
    }
    std::u16string Text(HMENU m, UINT which, UINT flags)
    {
        WCHAR buf[64];
        int n = GetMenuStringW(m, which, buf, 64, flags);
        return std::u16string(buf, buf + n);
    }
    HMODULE module_ = nullptr;
};

TEST_F(MenuTest, TwoCommandsLoadWithTheirIdsAndTexts)
{
    HMENU m = LoadMenuW(module_, MAKEINTRESOURCEW(100));
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(2, GetMenuItemCount(m));
    EXPECT_EQ(2201u, GetMenuItemID(m, 0));
    EXPECT_EQ(2200u, GetMenuItemID(m, 1));
    EXPECT_EQ(u"OK", Text(m, 0, MF_BYPOSITION));
    EXPECT_EQ(u"Cancel", Text(m, 2200, MF_BYCOMMAND));
    EXPECT_EQ(nullptr, GetSubMenu(m, 0));
    // Out of range answers the failure values.
    EXPECT_EQ((UINT)-1, GetMenuItemID(m, 2));
    EXPECT_EQ(0, GetMenuStringW(m, 5, nullptr, 0, MF_BYPOSITION));
    // A short buffer is cut and terminated; a NULL buffer asks the length.
    WCHAR small[4] = {1, 1, 1, 1};
    EXPECT_EQ(3, GetMenuStringW(m, 1, small, 4, MF_BYPOSITION));
    EXPECT_EQ(u"Can", std::u16string(small));
    EXPECT_EQ(6, GetMenuStringW(m, 1, nullptr, 0, MF_BYPOSITION));
    EXPECT_TRUE(DestroyMenu(m));
    // A destroyed menu is no menu any more.
    EXPECT_FALSE(IsMenu(m));
    EXPECT_EQ(-1, GetMenuItemCount(m));
    EXPECT_EQ((DWORD)ERROR_INVALID_MENU_HANDLE, GetLastError());
    EXPECT_FALSE(DestroyMenu(m));
}

TEST_F(MenuTest, APopupHoldsItsItemsAndGoesWithItsMenu)
{
    HMENU m = LoadMenuW(module_, MAKEINTRESOURCEW(101));
    ASSERT_NE(nullptr, m);
    ASSERT_EQ(2, GetMenuItemCount(m));
    EXPECT_EQ(u"&Done", Text(m, 0, MF_BYPOSITION));
    EXPECT_EQ((UINT)-1, GetMenuItemID(m, 1));  // a popup has no command
    HMENU sub = GetSubMenu(m, 1);
    ASSERT_NE(nullptr, sub);
    EXPECT_EQ(3, GetMenuItemCount(sub));
    EXPECT_EQ(301u, GetMenuItemID(sub, 0));
    EXPECT_TRUE(GetMenuState(sub, 1, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_TRUE(GetMenuState(sub, 302, MF_BYCOMMAND) & MF_GRAYED);
    // By command, the submenu's items are found from the top menu.
    EXPECT_EQ(u"Two", Text(m, 302, MF_BYCOMMAND));
    EXPECT_EQ(MF_GRAYED, (UINT)EnableMenuItem(m, 302, MF_BYCOMMAND | MF_ENABLED));
    EXPECT_EQ(0u, GetMenuState(sub, 302, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_EQ(0u, CheckMenuItem(m, 301, MF_BYCOMMAND | MF_CHECKED));
    EXPECT_TRUE(GetMenuState(sub, 301, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_EQ((DWORD)-1, CheckMenuItem(m, 999, MF_BYCOMMAND));
    EXPECT_TRUE(DestroyMenu(m));
    EXPECT_FALSE(IsMenu(sub));
}

TEST_F(MenuTest, AMissingMenuIsRefused)
{
    EXPECT_EQ(nullptr, LoadMenuW(module_, MAKEINTRESOURCEW(999)));
    EXPECT_EQ((DWORD)ERROR_RESOURCE_NAME_NOT_FOUND, GetLastError());
    // A handle of another kind is no menu.
    EXPECT_EQ(-1, GetMenuItemCount((HMENU)module_));
}

// Each damaged resource is refused with ERROR_INVALID_DATA, never read past.
TEST(MenuParserTest, DamagedResourcesAreRefused)
{
    const std::vector<std::vector<uint16_t>> cases = {
        {},                                   // no header
        {0},                                  // half a header
        {1, 0, MF_END, 1, 'a', 0},            // a MENUEX header
        {0, 40, MF_END, 1, 'a', 0},           // items past the end
        {0, 0},                               // no item
        {0, 0, MF_END, 1},                    // no text
        {0, 0, MF_END, 1, 'a', 'b'},          // an unterminated text
        {0, 0, 0, 1, 'a', 0},                 // no MF_END
        {0, 0, MF_POPUP | MF_END, 'p', 0},    // a popup with nothing in it
        {0, 0, MF_END},                       // a command without its id
    };
    for (size_t i = 0; i < cases.size(); i++) {
        const std::vector<uint16_t> &c = cases[i];
        // The bytes on the heap, exactly as long as the case, so a read past
        // the end shows under the sanitizers.
        std::vector<uint8_t> bytes(c.size() * 2);
        for (size_t k = 0; k < c.size(); k++) {
            bytes[2 * k] = (uint8_t)c[k];
            bytes[2 * k + 1] = (uint8_t)(c[k] >> 8);
        }
        SetLastError(0);
        EXPECT_EQ(nullptr, wince::MenuFromResource(bytes.data(), bytes.size())) << "case " << i;
        EXPECT_EQ((DWORD)ERROR_INVALID_DATA, GetLastError()) << "case " << i;
    }
    // An odd last byte is not half a word to read.
    const uint8_t odd[] = {0, 0, 0, 0, MF_END, 0, 1, 0, 'a', 0, 0};
    EXPECT_EQ(nullptr, wince::MenuFromResource(odd, sizeof odd));
    // Popups nested past the limit are refused rather than recursed into.
    std::vector<uint8_t> deep = {0, 0, 0, 0};
    for (int i = 0; i < 40; i++)
        deep.insert(deep.end(), {MF_POPUP | MF_END, 0, 'p', 0, 0, 0});
    EXPECT_EQ(nullptr, wince::MenuFromResource(deep.data(), deep.size()));
    // And a whole one is taken.
    const uint8_t whole[] = {0, 0, 0, 0, MF_END, 0, 7, 0, 'a', 0, 0, 0};
    HMENU m = wince::MenuFromResource(whole, sizeof whole);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(7u, GetMenuItemID(m, 0));
    DestroyMenu(m);
}

}  // namespace
