// The static control: text, icons and bitmaps, frames and rectangles.
//
// An icon or bitmap static made from a template whose title is an ordinal
// keeps that resource id and loads the image from the module that made it
// (an icon not found there is looked up among the system's, as a message
// box's is); STM_SETIMAGE / STM_SETICON replace it, and a bitmap given to an
// SS_BITMAP static without SS_CENTERIMAGE sizes the control to the bitmap. With SS_NOTIFY a click
// sends STN_CLICKED and enabling STN_ENABLE / STN_DISABLE.
//
// Painting: the background with WM_CTLCOLORSTATIC's brush, then the text
// (SS_LEFT wrapping at words, SS_CENTER, SS_RIGHT, SS_LEFTNOWORDWRAP on one
// line each, SS_NOPREFIX taking '&' as it is) in COLOR_GRAYTEXT when
// disabled; SS_BITMAP and SS_ICON draw their image at the top left, or
// centred with SS_CENTERIMAGE; the rectangles and frames of SS_BLACKRECT to
// SS_WHITEFRAME in their colours.

#include <windows.h>

#include "controls/controls.h"
#include "controls/paint.h"

namespace wince {
namespace {

struct StaticState : PaintedState {
    HANDLE image = nullptr;
    WPARAM image_type = IMAGE_ICON;
    WORD image_id = 0;  // the template's ordinal title
    HANDLE loaded = nullptr;  // the image loaded for that id, freed with the control
};

bool TakesImages(DWORD style)
{
    DWORD type = style & SS_TYPEMASK;
    return type == SS_ICON || type == SS_BITMAP;
}

void PaintImage(HDC dc, const RECT &c, HANDLE image, WPARAM type, DWORD style)
{
    if (!image)
        return;
    int w = 0, h = 0;
    if (type == IMAGE_BITMAP) {
        BITMAP bm = {};
        if (!GetObjectW(image, sizeof bm, &bm))
            return;
        w = bm.bmWidth, h = bm.bmHeight;
    } else {
        w = GetSystemMetrics(SM_CXICON), h = GetSystemMetrics(SM_CYICON);
    }
    int x = c.left, y = c.top;
    if (style & SS_CENTERIMAGE) {
        x = c.left + ((int)(c.right - c.left) - w) / 2;
        y = c.top + ((int)(c.bottom - c.top) - h) / 2;
    }
    if (type == IMAGE_ICON) {
        DrawIconEx(dc, x, y, (HICON)image, 0, 0, 0, nullptr, DI_NORMAL);
        return;
    }
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, image);
    BitBlt(dc, x, y, w, h, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
}

void Paint(HWND hwnd, const StaticState &s, WPARAM wParam)
{
    ControlPaint p(hwnd, s, wParam);
    HDC dc = p.dc();
    if (!dc)
        return;
    const DWORD style = StyleOf(hwnd);
    const DWORD type = style & SS_TYPEMASK;
    const RECT c = p.client();
    HBRUSH back = ControlColors(hwnd, dc, WM_CTLCOLORSTATIC);
    switch (type) {
    case SS_BLACKRECT:
    case SS_GRAYRECT:
    case SS_WHITERECT:
    case SS_BLACKFRAME:
    case SS_GRAYFRAME:
    case SS_WHITEFRAME: {
        static const int colors[] = {COLOR_WINDOWFRAME, COLOR_BTNSHADOW, COLOR_WINDOW};
        const bool frame = type >= SS_BLACKFRAME;
        const COLORREF col = GetSysColor(colors[(type - (frame ? SS_BLACKFRAME : SS_BLACKRECT)) % 3]);
        if (frame) {
            FillRect(dc, &c, back);
            Frame(dc, c, col, p.px(1));
        } else {
            FillSolid(dc, c, col);
        }
        return;
    }
    default:
        break;
    }
    FillRect(dc, &c, back);
    if (type == SS_ICON || type == SS_BITMAP) {
        PaintImage(dc, c, s.image, s.image_type, style);
        return;
    }
    GrayWhenDisabled(hwnd, dc);
    UINT format = DT_EXPANDTABS;
    switch (type) {
    case SS_CENTER: format |= DT_CENTER | DT_WORDBREAK; break;
    case SS_RIGHT: format |= DT_RIGHT | DT_WORDBREAK; break;
    case SS_SIMPLE:
    case SS_LEFTNOWORDWRAP: format |= DT_SINGLELINE; break;
    default: format |= DT_WORDBREAK; break;
    }
    if (style & SS_NOPREFIX)
        format |= DT_NOPREFIX;
    if ((style & SS_CENTERIMAGE) && (format & DT_SINGLELINE))
        format |= DT_VCENTER;
    RECT r = c;
    DrawLabel(dc, TextOf(hwnd), &r, format);
}

}  // namespace

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto s = EnsureState<StaticState>(hwnd);
    if (!s)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    LRESULT handled = 0;
    if (HandlePaintMessage(hwnd, *s, msg, wParam, lParam, &handled))
        return handled;
    const DWORD style = StyleOf(hwnd);
    switch (msg) {
    case WM_CREATE: {
        const CREATESTRUCTW *cs = (const CREATESTRUCTW *)lParam;
        if (cs && cs->lpszName && cs->lpszName[0] == 0xFFFF) {
            s->image_id = cs->lpszName[1];
            s->image_type = (style & SS_TYPEMASK) == SS_BITMAP ? IMAGE_BITMAP : IMAGE_ICON;
            StoreText(hwnd, std::u16string());
            const LPCWSTR name = MAKEINTRESOURCEW(s->image_id);
            if (s->image_type == IMAGE_BITMAP) {
                s->image = cs->hInstance ? LoadBitmapW(cs->hInstance, name) : nullptr;
            } else {
                s->image = cs->hInstance ? LoadIconW(cs->hInstance, name) : nullptr;
                if (!s->image)
                    s->image = LoadIconW(nullptr, name);
            }
            s->loaded = s->image;
        }
        return 0;
    }
    case WM_DESTROY:
        // The image loaded from the template is the control's; one given
        // with STM_SETIMAGE stays its owner's.
        if (s->loaded) {
            if (s->image_type == IMAGE_BITMAP)
                DeleteObject(s->loaded);
            else
                DestroyIcon((HICON)s->loaded);
            s->loaded = nullptr;
        }
        return 0;
    case WM_PAINT:
    case WM_PRINTCLIENT:
        Paint(hwnd, *s, wParam);
        return 0;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
        RedrawNow(hwnd);
        return r;
    }
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_LBUTTONDOWN:
        if ((style & SS_NOTIFY) && !(style & WS_DISABLED))
            NotifyParent(hwnd, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if ((style & SS_NOTIFY) && !(style & WS_DISABLED))
            NotifyParent(hwnd, STN_DBLCLK);
        return 0;
    case WM_ENABLE:
        if (style & SS_NOTIFY)
            NotifyParent(hwnd, wParam ? STN_ENABLE : STN_DISABLE);
        return 0;
    case STM_SETIMAGE:
    case STM_SETICON: {
        WPARAM type = msg == STM_SETICON ? IMAGE_ICON : wParam;
        HANDLE image = (HANDLE)(msg == STM_SETICON ? (LPARAM)wParam : lParam);
        if (!TakesImages(style) && type != IMAGE_ICON && type != IMAGE_BITMAP)
            return 0;
        HANDLE old = s->image_type == type ? s->image : nullptr;
        s->image = image;
        s->image_type = type;
        // A bitmap static takes its bitmap's size, as the device's does,
        // unless it centres the image in a size of its own.
        BITMAP bm = {};
        if (type == IMAGE_BITMAP && (style & SS_TYPEMASK) == SS_BITMAP && !(style & SS_CENTERIMAGE) && image &&
            GetObjectW(image, sizeof bm, &bm))
            SetWindowPos(hwnd, nullptr, 0, 0, bm.bmWidth, bm.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        RedrawNow(hwnd);
        return (LRESULT)old;
    }
    case STM_GETIMAGE:
        return wParam == s->image_type ? (LRESULT)s->image : 0;
    case STM_GETICON:
        return s->image_type == IMAGE_ICON ? (LRESULT)s->image : 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace wince
