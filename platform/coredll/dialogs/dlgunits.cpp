// Dialog units. A dialog's horizontal base unit is the average width of the
// 52 letters in its font, its vertical one the font's height; x dialog
// units are x * base_x / 4 pixels, y units y * base_y / 8. A dialog without
// DS_SETFONT uses the system font; a DS_USEPIXELS dialog (the device's
// screen layout templates) takes its units as pixels.

#include <windows.h>

#include <cmath>

#include "dialogs/dialog.h"
#include "dialogs/fontmetrics.h"
#include "user/screen.h"

namespace wince {
namespace {

// a * b / c rounded half away from zero, as MulDiv does.
int MulDivRound(int a, int b, int c)
{
    if (c == 0)
        return -1;
    long long p = (long long)a * b;
    long long q = p / c, r = p % c;
    if (2 * std::llabs(r) >= std::llabs((long long)c))
        q += ((p < 0) != (c < 0)) ? -1 : 1;
    return (int)q;
}

void BaseUnitsOfMetrics(const FontMetrics &m, int *x, int *y)
{
    *x = (m.alphabet_width / 26 + 1) / 2;
    *y = m.height;
}

}  // namespace

void BaseUnitsOfFont(const std::u16string &face, int points, int weight, int *x, int *y)
{
    if (face.empty()) {
        BaseUnitsOfMetrics(SystemFontMetrics(), x, y);
        return;
    }
    const int dpi = CurrentScreen().dpi;
    BaseUnitsOfMetrics(MetricsOfFont(face, -EmOfPoints(points, dpi), weight, dpi), x, y);
}

void DialogUnitsToPixels(const DialogState &d, RECT *r)
{
    if (d.use_pixels)
        return;
    r->left = MulDivRound(r->left, d.base_x, 4);
    r->right = MulDivRound(r->right, d.base_x, 4);
    r->top = MulDivRound(r->top, d.base_y, 8);
    r->bottom = MulDivRound(r->bottom, d.base_y, 8);
}

}  // namespace wince

extern "C" {

LONG GetDialogBaseUnits(void)
{
    int x, y;
    wince::BaseUnitsOfFont(std::u16string(), 0, 0, &x, &y);
    return MAKELONG(x, y);
}

BOOL MapDialogRect(HWND hDlg, LPRECT lpRect)
{
    auto d = wince::DialogOf(hDlg);
    if (!d) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!lpRect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    wince::DialogUnitsToPixels(*d, lpRect);
    return TRUE;
}

}  // extern "C"
