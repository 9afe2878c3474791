// Dialog fonts: a DS_SETFONT template's font is made at the screen's dpi,
// given to the dialog and to every control before WM_INITDIALOG, answered
// by WM_GETFONT and deleted with the dialog; the controls draw in it.

#include <windows.h>

#include <algorithm>

#include "coredll/dialogs/dlgbuilder.h"
#include "coredll/dialogs/dlgtemplate.h"
#include "coredll/platform.h"
#include "dialogtest.h"
#include "gdi_fixture.h"

namespace {

// Creates dialogs whose templates ask for different fonts and checks them from two sides: the font
// handles with their LOGFONT, and the pixels that controls paint into a bitmap on WM_PRINTCLIENT.
// Templates come from the fixture's module or are built in place with DlgTemplateBuilder.
// FontsAtInit leaves its readings in g_fonts_at_init, which the test reads once creation has
// returned. FontCount is compared before and after a dialog's life to find fonts left behind,
// while InkOf and CheckBoxSide turn printed pixels into sizes. The screen size has to be set
// before a dialog is made.
class DialogFontTest : public dlgtest::DialogTest {};

// What each control answered to WM_GETFONT when the dialog procedure got
// WM_INITDIALOG; the dialog's own answer first.
std::vector<HFONT> g_fonts_at_init;

// Runs inside CreateDialogParamW on the caller's thread, so the plain global needs no lock. Each
// new dialog replaces the readings of the last.
INT_PTR CALLBACK FontsAtInit(HWND dlg, UINT msg, WPARAM, LPARAM)
{
    if (msg != WM_INITDIALOG)
        return FALSE;
    g_fonts_at_init.clear();
    g_fonts_at_init.push_back((HFONT)SendMessageW(dlg, WM_GETFONT, 0, 0));
    // Walks the direct children along the sibling chain.
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        g_fonts_at_init.push_back((HFONT)SendMessageW(c, WM_GETFONT, 0, 0));
    return TRUE;
}

// Only differences from an earlier count mean anything, since other fonts may be open.
int FontCount() { return wince::OpenHandles()["font"]; }

}  // namespace

TEST_F(DialogFontTest, TheTemplatesFontReachesTheDialogAndEveryControlBeforeInitDialog)
{
    struct Case {
        const char *what;
        const char *screen;
        int dialog;
        bool font;          // made at all
        // Points times dpi over 72, rounded and negated: 8 pt at 96 dpi is 10.67, so -11; 10 pt is
        // 13.33, so -13; 8 pt at 192 dpi is 21.33, so -21.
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
        // Set before the dialog is created, because the font's height is worked out then.
        store()->SetSetting("screen.size", c.screen);
        HWND dlg = CreateDialogParamW(module(), MAKEINTRESOURCEW(c.dialog), nullptr, FontsAtInit, 0);
        ASSERT_NE(nullptr, dlg);
        // The dialog and at least one control, so that the loop below compares something.
        ASSERT_GE(g_fonts_at_init.size(), 2u);
        HFONT font = g_fonts_at_init[0];
        // Without DS_SETFONT the dialog's answer is null, and the same loop then requires null
        // from every control.
        for (HFONT f : g_fonts_at_init)
            EXPECT_EQ(font, f) << "every control had the dialog's font at WM_INITDIALOG";
        EXPECT_EQ(font, (HFONT)SendMessageW(dlg, WM_GETFONT, 0, 0));
        if (!c.font) {
            EXPECT_EQ(nullptr, font);
        } else {
            LOGFONTW lf = {};
            // Gives back the face that was asked for, whichever one the text is drawn in.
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
    // Exactly one more: the controls share the dialog's font instead of having copies.
    EXPECT_EQ(before + 1, FontCount());
    DestroyWindow(dlg);
    EXPECT_EQ(before, FontCount()) << "no font left behind by a closed dialog";
    // A deleted handle has no object type, which shows that this very font went and not just some
    // font.
    EXPECT_EQ(0u, GetObjectType(own));

    // A dialog that was given the program's font answers it, and leaves it
    // alone when it goes; its own is still deleted.
    LOGFONTW lf = {};
    lf.lfHeight = -20;
    wcscpy(lf.lfFaceName, u"Tahoma");
    HFONT mine = CreateFontIndirectW(&lf);
    dlg = CreateDialogParamW(module(), MAKEINTRESOURCEW(IDD_TAHOMA8), nullptr, dlgtest::RecordingDlgProc, 0);
    ASSERT_NE(nullptr, dlg);
    // Replaces the font the dialog answers with, but does not hand over ownership: the test still
    // has to delete it.
    SendMessageW(dlg, WM_SETFONT, (WPARAM)mine, FALSE);
    EXPECT_EQ(mine, (HFONT)SendMessageW(dlg, WM_GETFONT, 0, 0));
    DestroyWindow(dlg);
    EXPECT_EQ((DWORD)OBJ_FONT, GetObjectType(mine));
    DeleteObject(mine);
    // Comes out even only if the dialog's own Tahoma 8 was deleted too, although WM_SETFONT had
    // taken its place.
    EXPECT_EQ(before, FontCount());
}

// Covers the other way out: here EndDialog and the modal loop destroy the dialog, and the count is
// read after Wait, when that is done.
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
    // Returns the height in pixels of the text a static control prints at the given point size, or
    // 0 if nothing was drawn.
    auto ink_rows = [](WORD points) {
        wince::DlgTemplateBuilder b(WS_POPUP | WS_VISIBLE, 0, 0, 0, 120, 40, u"", u"Tahoma", points);
        // "Hg" has both an ascender and a descender, so its ink covers nearly the font's full
        // height.
        b.Item(wince::kAtomStatic, IDC_PROBE, SS_LEFT | WS_CHILD | WS_VISIBLE, 2, 2, 110, 30, u"Hg");
        HWND dlg = CreateDialogIndirectParamW(nullptr, b.Template(), nullptr, dlgtest::RecordingDlgProc, 0);
        EXPECT_NE(nullptr, dlg);
        HWND probe = GetDlgItem(dlg, IDC_PROBE);
        RECT r;
        GetClientRect(probe, &r);
        DibDc d(r.right, r.bottom);
        SendMessageW(probe, WM_PRINTCLIENT, (WPARAM)d.dc(), PRF_CLIENT);
        // The far corner serves as the background colour, so the short, left-aligned text must not
        // reach it.
        const COLORREF back = d.At(r.right - 1, r.bottom - 1);
        int top = -1, bottom = -1;
        for (int y = 0; y < r.bottom; ++y)
            for (int x = 0; x < r.right; ++x)
                if (d.At(x, y) != back) {
                    if (top < 0)
                        top = y;
                    // One past the last inked row: ink on rows 3 to 12 gives top 3, bottom 13 and
                    // a height of 10.
                    bottom = y + 1;
                }
        DestroyWindow(dlg);
        return top < 0 ? 0 : bottom - top;
    };
    const int small = ink_rows(8), large = ink_rows(12);
    EXPECT_GT(small, 0);
    // 12 pt should be about half as tall again as 8 pt. Asking for just over a quarter leaves room
    // for rounding: 10 rows need at least 13.
    EXPECT_GT(large, small + small / 4) << "8 pt: " << small << " rows, 12 pt: " << large;
}

namespace {

// The ink a control prints over a colour it never uses: its bounding box.
RECT InkOf(HWND control, RECT *client)
{
    GetClientRect(control, client);
    // One pixel of margin on each side shows ink drawn outside the control.
    DibDc d(client->right + 2, client->bottom + 2);
    const COLORREF under = RGB(1, 2, 3);
    d.Clear(under);
    // Moves the control's own origin to pixel (1, 1) of the bitmap, inside the margin.
    SetViewportOrgEx(d.dc(), 1, 1, nullptr);
    SendMessageW(control, WM_PRINTCLIENT, (WPARAM)d.dc(), PRF_CLIENT);
    SetViewportOrgEx(d.dc(), 0, 0, nullptr);
    // Starts inside out, so the first inked pixel sets all four sides. If there is none, right
    // stays -1, which the caller checks.
    RECT ink = {1 << 20, 1 << 20, -1, -1};
    for (int y = 0; y < client->bottom + 2; ++y)
        for (int x = 0; x < client->right + 2; ++x)
            if (d.At(x, y) != under) {
                // Takes the margin off again. A pixel in bitmap column 0 gives left -1, outside
                // the control; right and bottom are exclusive, so x - 1 + 1 is just x.
                ink.left = std::min<LONG>(ink.left, x - 1), ink.top = std::min<LONG>(ink.top, y - 1);
                ink.right = std::max<LONG>(ink.right, x), ink.bottom = std::max<LONG>(ink.bottom, y);
            }
    return ink;
}

// The rows of a check box's box: the frame's colour in the first column.
int CheckBoxSide(HWND check)
{
    RECT c;
    GetClientRect(check, &c);
    DibDc d(c.right, c.bottom);
    d.Clear(RGB(1, 2, 3));
    SendMessageW(check, WM_PRINTCLIENT, (WPARAM)d.dc(), PRF_CLIENT);
    const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
    int rows = 0;
    // Counts rows with a frame pixel in the left third of the control, which keeps most of the
    // label out of the search. The break counts a row once, however many pixels match.
    for (int y = 0; y < c.bottom; ++y)
        for (int x = 0; x < c.right / 3; ++x)
            if (d.At(x, y) == frame) {
                ++rows;
                break;
            }
    return rows;
}

}  // namespace

TEST_F(DialogFontTest, AtEveryScreenEachControlsInkStaysInsideItAndTheMarksScale)
{
    wince::DlgTemplateBuilder b(WS_POPUP | WS_VISIBLE, 0, 0, 0, 150, 150, u"", u"Tahoma", 8);
    const DWORD child = WS_CHILD | WS_VISIBLE;
    // The ids run from 10 to 18 without a gap because the ink loop below visits the controls by
    // number.
    b.Item(wince::kAtomButton, 10, child | BS_PUSHBUTTON, 5, 5, 60, 14, u"Push");
    b.Item(wince::kAtomButton, 11, child | BS_AUTOCHECKBOX, 5, 22, 60, 12, u"Check");
    b.Item(wince::kAtomButton, 12, child | BS_AUTORADIOBUTTON, 5, 36, 60, 12, u"Radio");
    b.Item(wince::kAtomButton, 13, child | BS_GROUPBOX, 70, 5, 70, 40, u"Group");
    b.Item(wince::kAtomEdit, 14, child | WS_BORDER | ES_AUTOHSCROLL, 5, 50, 60, 12, u"Edit me");
    b.Item(wince::kAtomStatic, 15, child | SS_LEFT, 70, 50, 70, 10, u"Label");
    b.Item(wince::kAtomListBox, 16, child | WS_BORDER | WS_VSCROLL, 5, 66, 60, 40, u"");
    b.Item(wince::kAtomComboBox, 17, child | CBS_DROPDOWNLIST, 70, 66, 70, 60, u"");
    b.Item(wince::kAtomScrollBar, 18, child | SBS_HORZ, 5, 110, 60, 10, u"");
    int box_side[2] = {0, 0};
    const char *screens[] = {"240x320", "480x800"};
    // The same template is used at both screens; its sizes are in dialog units, so the controls
    // grow with the font.
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(screens[s]);
        store()->SetSetting("screen.size", screens[s]);
        HWND dlg = CreateDialogIndirectParamW(nullptr, b.Template(), nullptr, dlgtest::RecordingDlgProc, 0);
        ASSERT_NE(nullptr, dlg);
        for (LPCWSTR t : {u"first", u"second", u"third", u"fourth", u"fifth", u"sixth"}) {
            SendDlgItemMessageW(dlg, 16, LB_ADDSTRING, 0, (LPARAM)t);
            SendDlgItemMessageW(dlg, 17, CB_ADDSTRING, 0, (LPARAM)t);
        }
        // Selections and checks are set so that the highlight and the marks are painted and
        // measured as well.
        SendDlgItemMessageW(dlg, 16, LB_SETCURSEL, 1, 0);
        SendDlgItemMessageW(dlg, 17, CB_SETCURSEL, 2, 0);
        SendDlgItemMessageW(dlg, 11, BM_SETCHECK, BST_CHECKED, 0);
        SendDlgItemMessageW(dlg, 12, BM_SETCHECK, BST_CHECKED, 0);
        SetFocus(GetDlgItem(dlg, 14));  // the caret shows
        for (int id = 10; id <= 18; ++id) {
            SCOPED_TRACE(id);
            RECT client;
            const RECT ink = InkOf(GetDlgItem(dlg, id), &client);
            // Must hold before the four edges mean anything: with no ink, right and bottom are -1
            // and would pass the upper limits.
            ASSERT_GE(ink.right, 0) << "the control drew something";
            EXPECT_GE(ink.left, 0);
            EXPECT_GE(ink.top, 0);
            EXPECT_LE(ink.right, client.right);
            EXPECT_LE(ink.bottom, client.bottom);
        }
        box_side[s] = CheckBoxSide(GetDlgItem(dlg, 11));
        DestroyWindow(dlg);
    }
    EXPECT_GT(box_side[0], 0);
    // Twice the dpi should give twice the side, give or take two rows: a side of 13 would allow 24
    // to 28.
    EXPECT_NEAR(2 * box_side[0], box_side[1], 2) << "the check box's box at 96 and at 192 dpi";
}
