// The static control: text, icons and bitmaps, frames and rectangles.
//
// An icon or bitmap static made from a template whose title is an ordinal
// keeps that resource id (its image is set with STM_SETIMAGE / STM_SETICON;
// until GDI loads images there is none). With SS_NOTIFY a click sends
// STN_CLICKED and enabling STN_ENABLE / STN_DISABLE.

#include <windows.h>

#include "controls/controls.h"

namespace wince {
namespace {

struct StaticState : ClassState {
    HANDLE image = nullptr;
    WPARAM image_type = IMAGE_ICON;
    WORD image_id = 0;  // the template's ordinal title
};

bool TakesImages(DWORD style)
{
    DWORD type = style & SS_TYPEMASK;
    return type == SS_ICON || type == SS_BITMAP;
}

}  // namespace

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto s = EnsureState<StaticState>(hwnd);
    if (!s)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    const DWORD style = StyleOf(hwnd);
    switch (msg) {
    case WM_CREATE: {
        const CREATESTRUCTW *cs = (const CREATESTRUCTW *)lParam;
        if (cs && cs->lpszName && cs->lpszName[0] == 0xFFFF) {
            s->image_id = cs->lpszName[1];
            s->image_type = (style & SS_TYPEMASK) == SS_BITMAP ? IMAGE_BITMAP : IMAGE_ICON;
            StoreText(hwnd, std::u16string());
        }
        return 0;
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
