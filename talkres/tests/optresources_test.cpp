// The display options page's resources in talkres's localized module: both
// templates carry every control the page scrolls, with the check box at the
// bottom last; every text fits its control at the device's smallest screens
// beside the page's scroll bar; the soft-key menu; the page's strings.

#include <windows.h>

#include <string>
#include <vector>

#include "talkres_test.h"

namespace {

using OptionsResourcesTest = TalkresTest;

INT_PTR CALLBACK PlainDlgProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

std::u16string ClassOf(HWND h)
{
    WCHAR buf[64] = {};
    GetClassNameW(h, buf, 64);
    return std::u16string((const char16_t *)buf);
}

struct PageControl {
    int id;
    const char16_t *cls;
    bool hasText;  // a label or a check box whose text must fit
};
// The page's controls in the order the page scrolls them.
const PageControl kControls[] = {
    {1030, u"static", true},   {1040, u"combobox", false}, {7200, u"edit", false},    {7201, u"button", true},
    {1032, u"static", true},   {1041, u"combobox", false}, {1033, u"static", true},   {7204, u"button", true},
    {1022, u"button", true},   {1023, u"button", true},    {1034, u"static", true},   {1020, u"button", true},
    {1021, u"button", true},
};

TEST_F(OptionsResourcesTest, BothPageTemplatesHoldEveryScrolledControlAndTheirTextsFit)
{
    // Each template at the narrowest screen it is used on (portrait 240,
    // landscape 320; the 192-dpi screens double both the units and the font).
    struct Case {
        UINT id;
        int screen;
    } cases[] = {{7301, 320}, {7303, 240}};
    LOGFONTW lf = {};
    lf.lfHeight = -11;  // Tahoma 8 pt at 96 dpi, the templates' font
    wcscpy(lf.lfFaceName, u"Tahoma");
    HFONT font = CreateFontIndirectW(&lf);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    const int scrollBar = GetSystemMetrics(SM_CXVSCROLL);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        HWND host = CreateWindowExW(0, WC_DIALOG, u"", WS_POPUP, 0, 0, c.screen, 300, nullptr, nullptr, nullptr,
                                    nullptr);
        HWND page = CreateDialogParamW(module_, MAKEINTRESOURCEW(c.id), host, PlainDlgProc, 0);
        ASSERT_NE(nullptr, page);
        EXPECT_EQ(nullptr, GetDlgItem(page, 1035));
        int lowestTop = -1, lowestId = 0;
        for (const PageControl &pc : kControls) {
            SCOPED_TRACE(pc.id);
            HWND h = GetDlgItem(page, pc.id);
            ASSERT_NE(nullptr, h);
            EXPECT_EQ(std::u16string(pc.cls), ClassOf(h));
            RECT r = {};
            GetWindowRect(h, &r);
            MapWindowPoints(nullptr, page, (LPPOINT)&r, 2);
            EXPECT_LE(r.right, c.screen - scrollBar) << "beside the scroll bar";
            if (r.top > lowestTop) {
                lowestTop = r.top;
                lowestId = pc.id;
            }
            if (pc.hasText) {
                WCHAR text[260] = {};
                GetWindowTextW(h, text, 260);
                SIZE ext = {};
                GetTextExtentPoint32W(dc, text, (int)wcslen(text), &ext);
                const bool check = (GetWindowLongW(h, GWL_STYLE) & 0xF) == 3;
                const int room = (r.right - r.left) - (check ? 16 : 0);
                EXPECT_LE(ext.cx, room) << "text of " << pc.id;
                EXPECT_LE(ext.cy, r.bottom - r.top) << "text of " << pc.id;
            }
        }
        EXPECT_EQ(1021, lowestId);
        // The drop-down lists' items fit beside the arrow.
        struct List {
            int id;
            UINT strings[4];
        } lists[] = {{1040, {7442, 7401, 7402, 7403}}, {1041, {7407, 7406, 7405, 7404}}};
        for (const List &l : lists) {
            RECT r = {};
            GetWindowRect(GetDlgItem(page, l.id), &r);
            for (UINT sid : l.strings) {
                WCHAR text[260] = {};
                const int n = LoadStringW(module_, sid, text, 260);
                SIZE ext = {};
                GetTextExtentPoint32W(dc, text, n, &ext);
                EXPECT_LE(ext.cx, (r.right - r.left) - scrollBar - 6) << "item " << sid << " of " << l.id;
            }
        }
        DestroyWindow(host);
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(font);
}

// The menu resource's items as (flags, id) in order (a plain MENU: the
// version and header-size words, then items, the last flagged MF_END).
std::vector<std::pair<WORD, WORD>> MenuItems(const BYTE *p, DWORD size)
{
    std::vector<std::pair<WORD, WORD>> out;
    auto word = [&](DWORD at) { return (WORD)(p[at] | p[at + 1] << 8); };
    DWORD at = 4 + word(2);
    while (at + 4 <= size) {
        WORD flags = word(at), id = word(at + 2);
        out.push_back({flags, id});
        at += 4;
        while (at + 2 <= size && word(at) != 0)
            at += 2;
        at += 2;
        if (flags & 0x80)
            break;
    }
    return out;
}

TEST_F(OptionsResourcesTest, TheSoftKeyMenuIsOkThenCancel)
{
    HRSRC r = FindResourceW(module_, MAKEINTRESOURCEW(2604), RT_MENU);
    ASSERT_NE(nullptr, r);
    const BYTE *data = (const BYTE *)LockResource(LoadResource(module_, r));
    ASSERT_NE(nullptr, data);
    auto items = MenuItems(data, SizeofResource(module_, r));
    ASSERT_EQ(2u, items.size());
    EXPECT_EQ(2201, items[0].second);
    EXPECT_EQ(2200, items[1].second);
}

TEST_F(OptionsResourcesTest, ThePagesStringsAreThereAndFitTheirBuffers)
{
    for (UINT id : {7210u, 7401u, 7402u, 7403u, 7404u, 7405u, 7406u, 7407u, 7442u, 7443u, 7444u, 7600u}) {
        WCHAR buf[400] = {};
        const int n = LoadStringW(module_, id, buf, 400);
        EXPECT_GT(n, 0) << id;
        EXPECT_LT(n, 260) << id;
    }
}

}  // namespace
