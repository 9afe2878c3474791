// CallPrefsPlusAddPages as a panel calls it, and the page it adds on a
// sheet of the test's own.

#include <windows.h>

#include <commctrl.h>

#include <thread>
#include <vector>

#include "panel_test.h"

namespace {

using AddPagesTest = PanelTest;

typedef BOOL(WINAPI *PFN_AddPages)(LPFNADDPROPSHEETPAGE, LPARAM);

struct Taken {
    std::vector<HPROPSHEETPAGE> pages;
    BOOL answer = TRUE;
};

BOOL CALLBACK Collect(HPROPSHEETPAGE page, LPARAM lParam)
{
    Taken *t = (Taken *)lParam;
    t->pages.push_back(page);
    return t->answer;
}

TEST_F(AddPagesTest, APageThePanelRefusesIsDestroyedAndTheAnswerIsAlwaysTrue)
{
    PFN_AddPages add = (PFN_AddPages)(void *)GetProcAddressW(plugin_, u"CallPrefsPlusAddPages");
    ASSERT_NE(nullptr, add);
    Taken refused;
    refused.answer = FALSE;
    EXPECT_TRUE(add(Collect, (LPARAM)&refused));
    ASSERT_EQ(1u, refused.pages.size());
    EXPECT_FALSE(DestroyPropertySheetPage(refused.pages[0])) << "the library destroyed it already";
    EXPECT_TRUE(add(nullptr, 0));

    Taken kept;
    EXPECT_TRUE(add(Collect, (LPARAM)&kept));
    ASSERT_EQ(1u, kept.pages.size());
    EXPECT_TRUE(DestroyPropertySheetPage(kept.pages[0])) << "a page the panel took is the panel's";
}

// On a sheet that does not ask for them, the page puts the tabs at the
// bottom when it is made; its tab is titled "Advanced".
TEST_F(AddPagesTest, ThePageMovesTheTabsOfAnySheetToTheBottom)
{
    PFN_AddPages add = (PFN_AddPages)(void *)GetProcAddressW(plugin_, u"CallPrefsPlusAddPages");
    ASSERT_NE(nullptr, add);
    Taken kept;
    ASSERT_TRUE(add(Collect, (LPARAM)&kept));
    ASSERT_EQ(1u, kept.pages.size());
    std::thread ui([&] {
        PROPSHEETHEADERW psh = {};
        psh.dwSize = sizeof psh;
        psh.pszCaption = u"Settings";
        psh.nPages = 1;
        psh.phpage = kept.pages.data();
        PropertySheetW(&psh);
    });
    HWND sheet = wince::WaitForUiWindow(wince::WindowQuery().Class(u"PropSheet"));
    ASSERT_NE(nullptr, sheet);
    wince::SheetState st;
    ASSERT_TRUE(wince::ReadSheet(sheet, &st)) << wince::LastAutomationError();
    EXPECT_TRUE(st.tabs_at_bottom);
    ASSERT_EQ(1u, st.tabs.size());
    EXPECT_EQ(u"Advanced", st.tabs[0]);
    EXPECT_NE(nullptr, GetDlgItem(st.page, 2700));
    PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
    ui.join();
}

}  // namespace
