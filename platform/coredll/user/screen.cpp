// GetSystemMetrics and SystemParametersInfoW: the device screen and the
// shell's layout on it. The screen's size and orientation are a device
// setting (screen.size, which the handset changes when it rotates the
// screen), so every process sees the same screen.

#include "user/screen.h"

#include <cstdio>

#include "../device/store.h"
#include "shell/shell.h"

namespace wince {
namespace {

// Turns the device's size setting into a screen mode and derives the reported metrics and work
// area from it. Only the sizes in this table are accepted, and each brings its own dpi, which
// scales lengths given in 96 dpi pixels. Nothing is cached here: each query reads the setting
// again, so a rotation shows in the next call.
const ScreenMode kModes[] = {
    {240, 320, 96}, {320, 240, 96}, {240, 240, 96}, {480, 640, 192}, {640, 480, 192}, {480, 800, 192}, {800, 480, 192},
};

}  // namespace

// Matches width and height exactly, so each orientation needs its own row. On a miss `out` is left
// untouched, which CurrentScreen relies on to keep its default mode.
bool ScreenModeOf(int cx, int cy, ScreenMode *out)
{
    for (const ScreenMode &m : kModes) {
        if (m.cx == cx && m.cy == cy) {
            *out = m;
            return true;
        }
    }
    return false;
}

ScreenMode CurrentScreen()
{
    ScreenMode m;
    device::Store *s = device::Store::Get();
    if (!s)
        return m;
    std::string v = s->Setting("screen.size", "");
    int cx = 0, cy = 0;
    char extra = 0;
    // The trailing %c catches leftover text: "240x320" converts two fields and passes, "240x320a"
    // converts three and is refused, as is an empty setting.
    if (sscanf(v.c_str(), "%dx%d%c", &cx, &cy, &extra) == 2)
        ScreenModeOf(cx, cy, &m);
    return m;
}

// Multiplies before dividing, so the integer division drops only the final fraction: 26 gives 52
// at 192 dpi.
int ScaleForScreen(int px96) { return px96 * CurrentScreen().dpi / 96; }

int NavigationBarHeight() { return ScaleForScreen(26); }

}  // namespace wince

extern "C" {

int GetSystemMetrics(int nIndex)
{
    const wince::ScreenMode m = wince::CurrentScreen();
    // Scales from the mode already read, so one call neither reads the setting again nor mixes two
    // modes.
    auto scale = [&](int px96) { return px96 * m.dpi / 96; };
    switch (nIndex) {
    case SM_CXSCREEN: return m.cx;
    case SM_CYSCREEN: return m.cy;
    case SM_CXFULLSCREEN: return m.cx;
    // The height less the navigation bar's 26 scaled pixels: 294 on a 240x320 screen, 588 on
    // 480x640.
    case SM_CYFULLSCREEN: return m.cy - scale(26);
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return scale(13);
    case SM_CYCAPTION:
    case SM_CYMENU: return scale(26);
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return scale(3);
    case SM_CXEDGE:
    case SM_CYEDGE: return scale(2);
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return scale(32);
    case SM_CXSMICON:
    case SM_CYSMICON: return scale(16);
    case SM_CXICONSPACING:
    case SM_CYICONSPACING: return scale(75);
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return scale(4);
    case SM_DEBUG: return 0;
    // An unknown index yields 0 without setting the last error.
    default: return 0;
    }
}

BOOL SystemParametersInfoW(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni)
{
    (void)uiParam;
    (void)fWinIni;
    switch (uiAction) {
    case SPI_GETWORKAREA: {
        if (!pvParam) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        const wince::ScreenMode m = wince::CurrentScreen();
        RECT *r = static_cast<RECT *>(pvParam);
        r->left = 0;
        r->top = wince::NavigationBarHeight();
        r->right = m.cx;
        r->bottom = m.cy - wince::ShellReservedBottom();  // the menu bar's band and the soft keyboard
        return TRUE;
    }
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
}

}  // extern "C"
