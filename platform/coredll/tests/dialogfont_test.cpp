// Dialog fonts: a DS_SETFONT template's font is made at the screen's dpi,
// given to the dialog and to every control before WM_INITDIALOG, answered
// by WM_GETFONT and deleted with the dialog; the controls draw in it.

#include <windows.h>

#include "coredll/dialogs/dlgbuilder.h"
#include "coredll/dialogs/dlgtemplate.h"
#include "coredll/platform.h"
#include "dialogtest.h"
#include "gdi_fixture.h"

namespace {

class DialogFontTest : public dlgtest::DialogTest {};

// What each control answered to WM_GETFONT when the dialog procedure got
// WM_INITDIALOG; the dialog's own answer first.
std::vector<HFONT> g_fonts_at_init;

INT_PTR CALLBACK FontsAtInit(HWND dlg, UINT msg, WPARAM, LPARAM)
{
    if (msg != WM_INITDIALOG)
        return FALSE;
    g_fonts_at_init.clear();
    g_fonts_at_init.push_back((HFONT)SendMessageW(dlg, WM_GETFONT, 0, 0));
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        g_fonts_at_init.push_back((HFONT)SendMessageW(c, WM_GETFONT, 0, 0));
    return TRUE;
}

int FontCount() { return wince::OpenHandles()["font"]; }

}  // namespace

TEST_F(DialogFontTest, TheTemplatesFontReachesTheDialogAndEveryControlBeforeInitDialog)
{
    struct Case {
        const char *what;
        const char *screen;
        int dialog;
        bool font;          // made at all
        LONG height;        // lfHeight: the em at the screen's dpi
        LONG weight;
        const char16_t *face;
    } cases[] = {
        {"Tahoma 8", "240x320", IDD_TAHOMA8, true, -11, FW_NORMAL, u"Tahoma"},
        {"Tahoma 10", "240x320", IDD_TAHOMA10, true, -13, FW_NORMAL, u"Tahoma"},
        {"the face asked for, though it is drawn in Tahoma", "240x320", IDD_COURIER10, true, -13, FW_NORMAL,
         u"Courier New"},
        {"an extended template's weight", "240x320", IDD_EXTENDED, true, -13, 700, u"Courier New"},
        {"Tahoma 8 at 192 dpi", "480x640", IDD_TAHOMA8, true, -21, FW_NORMAL, u"Tahoma"},
        {"no DS_SETFONT: the system font, no WM_SETFONT", "240x320", IDD_SYSTEMFONT, false, 0, 0, u""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        store()->SetSetting("screen.size", c.screen);
        HWND dlg = CreateDialogParamW(module(), MAKEINTRESOURCEW(c.dialog), nullptr, FontsAtInit, 0);
        ASSERT_NE(nullptr, dlg);
        ASSERT_GE(g_fonts_at_init.size(), 2u);
        HFONT font = g_fonts_at_init[0];
        for (HFONT f : g_fonts_at_init)
            EXPECT_EQ(font, f) << "every control had the dialog's font at WM_INITDIALOG";
        EXPECT_EQ(font, (HFONT)SendMessageW(dlg, WM_GETFONT, 0, 0));
        if (!c.font) {
            EXPECT_EQ(nullptr, font);
        } else {
            LOGFONTW lf = {};
            ASSERT_EQ((int)sizeof lf, GetObjectW(font, sizeof lf, &lf));
            EXPECT_EQ(c.height, lf.lfHeight);
            EXPECT_EQ(c.weight, lf.lfWeight);
            EXPECT_EQ(std::u16string(c.face), std::u16string(lf.lfFaceName));
        }
        DestroyWindow(dlg);
    }
}

TEST_F(DialogFontTest, TheDialogsFontIsDeletedWithTheDialogAndAFontGivenToItIsNot)
{
    const int before = FontCount();
    HWND dlg = CreateDialogParamW(module(), MAKEINTRESOURCEW(IDD_FORM), nullptr, dlgtest::RecordingDlgProc, 0);
    ASSERT_NE(nullptr, dlg);
    HFONT own = (HFONT)SendMessageW(dlg, WM_GETFONT, 0, 0);
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(before + 1, FontCount());
    DestroyWindow(dlg);
    EXPECT_EQ(before, FontCount()) << "no font left behind by a closed dialog";
    EXPECT_EQ(0u, GetObjectType(own));

    // A dialog that was given the program's font answers it, and leaves it
    // alone when it goes; its own is still deleted.
    LOGFONTW lf = {};
    lf.lfHeight = -20;
    wcscpy(lf.lfFaceName, u"Tahoma");
    HFONT mine = CreateFontIndirectW(&lf);
    dlg = CreateDialogParamW(module(), MAKEINTRESOURCEW(IDD_TAHOMA8), nullptr, dlgtest::RecordingDlgProc, 0);
    ASSERT_NE(nullptr, dlg);
    SendMessageW(dlg, WM_SETFONT, (WPARAM)mine, FALSE);
    EXPECT_EQ(mine, (HFONT)SendMessageW(dlg, WM_GETFONT, 0, 0));
    DestroyWindow(dlg);
    EXPECT_EQ((DWORD)OBJ_FONT, GetObjectType(mine));
    DeleteObject(mine);
    EXPECT_EQ(before, FontCount());
}

TEST_F(DialogFontTest, AModalDialogLeavesNoFontBehind)
{
    const int before = FontCount();
    dlgtest::UiRun ui([this] {
        return DialogBoxParamW(module(), MAKEINTRESOURCEW(IDD_FORM), nullptr, dlgtest::RecordingDlgProc, 0);
    });
    HWND dlg = dlgtest::WaitForDialog(ui.tid());
    ASSERT_NE(nullptr, dlg);
    ASSERT_TRUE(wince::Click(GetDlgItem(dlg, IDOK)));
    ASSERT_TRUE(ui.Wait());
    EXPECT_EQ(IDOK, ui.result());
    EXPECT_EQ(before, FontCount());
}

TEST_F(DialogFontTest, AStaticInALargerDialogFontDrawsTallerInk)
{
    auto ink_rows = [](WORD points) {
        wince::DlgTemplateBuilder b(WS_POPUP | WS_VISIBLE, 0, 0, 0, 120, 40, u"", u"Tahoma", points);
        b.Item(wince::kAtomStatic, IDC_PROBE, SS_LEFT | WS_CHILD | WS_VISIBLE, 2, 2, 110, 30, u"Hg");
        HWND dlg = CreateDialogIndirectParamW(nullptr, b.Template(), nullptr, dlgtest::RecordingDlgProc, 0);
        EXPECT_NE(nullptr, dlg);
        HWND probe = GetDlgItem(dlg, IDC_PROBE);
        RECT r;
        GetClientRect(probe, &r);
        DibDc d(r.right, r.bottom);
        SendMessageW(probe, WM_PRINTCLIENT, (WPARAM)d.dc(), PRF_CLIENT);
        const COLORREF back = d.At(r.right - 1, r.bottom - 1);
        int top = -1, bottom = -1;
        for (int y = 0; y < r.bottom; ++y)
            for (int x = 0; x < r.right; ++x)
                if (d.At(x, y) != back) {
                    if (top < 0)
                        top = y;
                    bottom = y + 1;
                }
        DestroyWindow(dlg);
        return top < 0 ? 0 : bottom - top;
    };
    const int small = ink_rows(8), large = ink_rows(12);
    EXPECT_GT(small, 0);
    EXPECT_GT(large, small + small / 4) << "8 pt: " << small << " rows, 12 pt: " << large;
}
