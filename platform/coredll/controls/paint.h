// How the standard controls paint: the device's look, shared by every
// control so they stay consistent.
//
// The look is the plain one of the device's shell: white backgrounds
// (COLOR_STATIC behind static text and buttons, COLOR_WINDOW inside edit
// fields and lists), black Tahoma text, frames one line thick
// (COLOR_WINDOWFRAME) and the selection in COLOR_HIGHLIGHT. Lengths are
// given at 96 dpi and scaled with the DC's dpi, so a 192-dpi screen shows
// the same picture twice as large. A disabled control writes its text in
// COLOR_GRAYTEXT and frames in COLOR_BTNSHADOW. The focus is shown as on
// the device: buttons, check boxes and radio buttons get a dotted focus
// rectangle (DrawFocusRect) around their label; an edit field shows its
// caret, a list its selection; a focused push button also gets the thick
// frame of the default one.
//
// Every control paints in WM_PAINT (into wParam when it is an HDC, else
// between BeginPaint and EndPaint) and in WM_PRINTCLIENT (into wParam), and
// answers WM_ERASEBKGND itself (its painting covers its whole area).
#pragma once

#include <windows.h>

#include <string>

#include "user/window.h"

namespace wince {

// The state every painted control keeps: the font WM_SETFONT gave it.
struct PaintedState : ClassState {
    HFONT font = nullptr;
};

// WM_SETFONT (and its redraw), WM_GETFONT, WM_ERASEBKGND and
// WM_ENABLE's repaint; true with *result set for those.
bool HandlePaintMessage(HWND hwnd, PaintedState &s, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result);

// HandlePaintMessage, then WM_PAINT and WM_PRINTCLIENT through
// paint(hwnd, state, wParam); true with *result set for those.
template <class S, class F>
bool HandlePainting(HWND hwnd, S &s, UINT msg, WPARAM wParam, LPARAM lParam, F paint, LRESULT *result)
{
    if (HandlePaintMessage(hwnd, s, msg, wParam, lParam, result))
        return true;
    if (msg != WM_PAINT && msg != WM_PRINTCLIENT)
        return false;
    paint(hwnd, s, wParam);
    *result = 0;
    return true;
}

// The DC a control paints into: WM_PAINT's or WM_PRINTCLIENT's wParam when
// it is a DC, else BeginPaint's. The DC's state is saved and restored, and
// the control's font is selected into it.
class ControlPaint {
public:
    ControlPaint(HWND hwnd, const PaintedState &s, WPARAM wParam);
    ~ControlPaint();
    ControlPaint(const ControlPaint &) = delete;
    ControlPaint &operator=(const ControlPaint &) = delete;
    HDC dc() const { return dc_; }
    const RECT &client() const { return client_; }
    // A length at 96 dpi on this DC.
    int px(int v96) const { return v96 * dpi_ / 96; }
    int dpi() const { return dpi_; }

private:
    HWND hwnd_;
    HDC dc_ = nullptr;
    bool began_ = false;
    int saved_ = 0;
    PAINTSTRUCT ps_ = {};
    RECT client_ = {};
    int dpi_ = 96;
};

// Asks the parent for the control's colours (WM_CTLCOLORSTATIC, _BTN,
// _EDIT, _LISTBOX, _SCROLLBAR) with the DC; the parent sets the text colour
// and background mode on it and returns the brush to fill with. Without a
// parent, or when the parent answers no brush, the defaults of the kind
// (COLOR_STATIC behind COLOR_STATICTEXT, or COLOR_WINDOW behind
// COLOR_WINDOWTEXT for edit fields and lists) are set and returned.
HBRUSH ControlColors(HWND hwnd, HDC hdc, UINT ctlcolor);
// Writes COLOR_GRAYTEXT as the text colour when the control is disabled.
void GrayWhenDisabled(HWND hwnd, HDC hdc);

void FillSolid(HDC hdc, const RECT &r, COLORREF c);
// A frame `thick` pixels wide inside r.
void Frame(HDC hdc, const RECT &r, COLORREF c, int thick);
enum class Arrow { Up, Down, Left, Right };
// A filled triangle pointing `dir`, centred in r.
void DrawArrow(HDC hdc, const RECT &r, Arrow dir, COLORREF c);

// The text of a control through DrawTextW in the DC's font and colours;
// answers the height drawn.
int DrawLabel(HDC hdc, const std::u16string &text, RECT *r, UINT format);
// The width of n characters in the DC's font.
int TextWidthOn(HDC hdc, const char16_t *s, size_t n);
// The height of a line in the DC's font.
int LineHeightOn(HDC hdc);
// The height of a line in a font (null: the system font).
int FontLineHeight(HFONT font);

// Marks a control's whole client area for repainting after its state
// changed (InvalidateRect), so the screen follows the control.
void RedrawNow(HWND hwnd);

// A scroll bar's parts in a rectangle: two arrow squares at the ends, the
// thumb in the track between them for the values given.
struct ScrollParts {
    RECT up, down, track, thumb;
    bool has_thumb = false;
};
ScrollParts ScrollPartsOf(const RECT &r, bool vertical, int min, int max, UINT page, int pos);
void DrawScrollBar(HDC hdc, const RECT &r, bool vertical, int min, int max, UINT page, int pos, bool enabled,
                   int px1);

}  // namespace wince
