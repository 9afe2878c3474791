// Dialog units: the base units of a dialog's font (or the system font), the
// placement of controls and MapDialogRect agreeing with it, DS_USEPIXELS,
// and the screen's dpi.

#include <windows.h>

#include "coredll/dialogs/dlgbuilder.h"
#include "coredll/dialogs/dlgtemplate.h"
#include "dialogtest.h"

namespace {

// Creates dialogs from templates, measures where a probe control lands in client pixels, and
// compares that with expected numbers and with MapDialogRect. A horizontal unit is a quarter of
// the base width and a vertical unit an eighth of the base height, so the dialog's font and the
// screen size decide the results. Each case stores the screen size first and makes the dialog or
// asks for the base units afterwards. The last test checks a template built in memory against its
// compiled twin.
class DialogUnitsTest : public dlgtest::DialogTest {};

// GetWindowRect answers in screen coordinates. Mapping from the null window to the dialog treats
// the RECT as two points and makes both corners relative to the dialog's client area.
RECT ProbeRect(HWND dlg)
{
    RECT r;
    GetWindowRect(GetDlgItem(dlg, IDC_PROBE), &r);
    MapWindowPoints(nullptr, dlg, (LPPOINT)&r, 2);
    return r;
}

// Lets a rectangle be compared with a table string and printed readably when it differs.
std::string Str(const RECT &r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

}  // namespace

TEST_F(DialogUnitsTest, ControlsArePlacedThroughTheirDialogsFont)
{
    // The probe is at 10, 20 and 40 x 12 dialog units in every dialog; a
    // dialog is 100 x 50.
    struct Case {
        const char *what;
        const char *screen;
        int dialog;
        // For Tahoma 8, left is 10 * 6 / 4 = 15, top 20 * 13 / 8 = 32.5, rounded to 33, right 50 *
        // 6 / 4 = 75 and bottom 32 * 13 / 8 = 52. The bottom is the mapped edge, not the top plus
        // a rounded height, which would give 53.
        const char *probe;  // in the dialog's client area
        // The template's size is that of the client area: 100 * 6 / 4 = 150 and 50 * 13 / 8 =
        // 81.25, rounded to 81.
        int width, height;  // of the dialog
    } cases[] = {
        {"Tahoma 8 (6 x 13)", "240x320", IDD_TAHOMA8, "15,33,75,52", 150, 81},
        {"Tahoma 10 (7 x 16)", "240x320", IDD_TAHOMA10, "18,40,88,64", 175, 100},
        // Courier New is drawn in Tahoma, so it has Tahoma's units.
        {"Courier New 10: Tahoma 10 (7 x 16)", "240x320", IDD_COURIER10, "18,40,88,64", 175, 100},
        {"the system font: Tahoma 8", "240x320", IDD_SYSTEMFONT, "15,33,75,52", 150, 81},
        {"the extended template's bold Courier New: Tahoma Bold 10 (8 x 16)", "240x320", IDD_EXTENDED, "20,40,100,64",
         200, 100},
        {"DS_USEPIXELS", "240x320", IDD_PIXELS, "10,20,50,32", 100, 50},
        {"Tahoma 8 at 192 dpi (12 x 25)", "480x640", IDD_TAHOMA8, "30,63,150,100", 300, 156},
        {"DS_USEPIXELS at 192 dpi", "480x640", IDD_PIXELS, "10,20,50,32", 100, 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Stored before the dialog is created, so that its layout is worked out for this screen.
        store()->SetSetting("screen.size", c.screen);
        HWND dlg = CreateDialogParamW(module(), MAKEINTRESOURCEW(c.dialog), nullptr, dlgtest::RecordingDlgProc, 0);
        ASSERT_NE(nullptr, dlg);
        EXPECT_EQ(c.probe, Str(ProbeRect(dlg)));
        // The probe's edges in dialog units: 10 + 40 = 50 and 20 + 12 = 32. With DS_USEPIXELS they
        // must come back unchanged.
        RECT mapped = {10, 20, 50, 32};
        ASSERT_TRUE(MapDialogRect(dlg, &mapped));
        EXPECT_EQ(c.probe, Str(mapped));
        RECT client;
        // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
        GetClientRect(dlg, &client);
        EXPECT_EQ(c.width, client.right);
        EXPECT_EQ(c.height, client.bottom);
        DestroyWindow(dlg);
    }
}

TEST_F(DialogUnitsTest, TheSystemBaseUnitsFollowTheScreen)
{
    struct Case {
        const char *screen;
        int x, y;
    } cases[] = {{"240x320", 6, 13}, {"320x240", 6, 13}, {"480x800", 12, 25}, {"nonsense", 6, 13}};
    // Turning the screen on its side changes nothing, and a value that is no size gives the same
    // units as 240x320.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screen);
        store()->SetSetting("screen.size", c.screen);
        // One LONG carries both units, the horizontal one in the low word and the vertical one in
        // the high word.
        LONG units = GetDialogBaseUnits();
        EXPECT_EQ(c.x, LOWORD(units));
        EXPECT_EQ(c.y, HIWORD(units));
    }
}

TEST_F(DialogUnitsTest, MapDialogRectRefusesAWindowThatIsNoDialog)
{
    HWND plain = Make("plain");
    RECT r = {1, 2, 3, 4};
    // Cleared first, so the error checked below must come from this call.
    SetLastError(0);
    EXPECT_FALSE(MapDialogRect(plain, &r));
    EXPECT_EQ((DWORD)ERROR_INVALID_WINDOW_HANDLE, GetLastError());
    // A refused call leaves the caller's rectangle as it was.
    EXPECT_EQ("1,2,3,4", Str(r));
}

TEST_F(DialogUnitsTest, ATemplateInMemoryIsMadeLikeACompiledOne)
{
    // The compiled IDD_TAHOMA8 and the same dialog written in memory.
    wince::DlgTemplateBuilder b(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 0, 100, 50, u"",
                                u"Tahoma", 8);
    // Same class, id, style and place as the compiled probe, since both the rectangle and the
    // style are compared below.
    b.Item(wince::kAtomStatic, IDC_PROBE, SS_LEFT | WS_CHILD | WS_VISIBLE | WS_GROUP, 10, 20, 40, 12, u"Probe");
    HWND mem = CreateDialogIndirectParamW(nullptr, b.Template(), nullptr, dlgtest::RecordingDlgProc, 0);
    HWND res = CreateDialogParamW(module(), MAKEINTRESOURCEW(IDD_TAHOMA8), nullptr, dlgtest::RecordingDlgProc, 0);
    ASSERT_NE(nullptr, mem);
    ASSERT_NE(nullptr, res);
    // The two dialogs are compared with each other rather than with fixed numbers, so this holds
    // whatever the base units are.
    EXPECT_EQ(Str(ProbeRect(res)), Str(ProbeRect(mem)));
    EXPECT_EQ(GetWindowLongW(GetDlgItem(res, IDC_PROBE), GWL_STYLE),
              GetWindowLongW(GetDlgItem(mem, IDC_PROBE), GWL_STYLE));
    DestroyWindow(mem);
    DestroyWindow(res);
}
