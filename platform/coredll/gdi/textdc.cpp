// The text functions on a device context: each takes the DC's selected font
// (realized at the DC's dpi), its text colour, background colour and mode
// and alignment, and hands the work to the text engine (gdi/text.h).
// Drawing goes through CairoDraw, so the DC's origin and clip apply and the
// damage reaches the screen's record.

#include <windows.h>

#include "gdi/dc.h"
#include "gdi/text.h"
#include "kernel/handles.h"

namespace wince {
namespace gdi {
namespace {

FontRequest RequestOf(const LOGFONTW &lf)
{
    FontRequest r;
    r.lfHeight = lf.lfHeight;
    r.lfWidth = lf.lfWidth;
    r.lfWeight = lf.lfWeight;
    r.lfItalic = lf.lfItalic;
    r.lfUnderline = lf.lfUnderline;
    r.lfStrikeOut = lf.lfStrikeOut;
    r.lfCharSet = lf.lfCharSet;
    r.lfQuality = lf.lfQuality;
    r.lfPitchAndFamily = lf.lfPitchAndFamily;
    size_t n = 0;
    while (n < LF_FACESIZE && lf.lfFaceName[n])
        ++n;
    r.lfFaceName.assign(reinterpret_cast<const char16_t *>(lf.lfFaceName), n);
    return r;
}

std::shared_ptr<const RealizedFont> FontOfState(const DcState &st, int dpi)
{
    if (!st.font)
        return nullptr;
    return RealizeFont(RequestOf(LogFontOf(*st.font, dpi)), dpi);
}

TextStyle StyleOf(const DcState &st)
{
    TextStyle s;
    s.text_color = st.text;
    s.back_color = st.bk;
    s.opaque = st.bkmode == OPAQUE;
    s.align = st.align;
    return s;
}

// The realized font of a DC for measuring (no drawing, no damage).
std::shared_ptr<const RealizedFont> FontOfDc(HDC hdc)
{
    std::shared_ptr<DcObject> dc = DcOf(hdc);
    if (!dc)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(dc->mu);
    return FontOfState(dc->st, dc->dpi);
}

}  // namespace
}  // namespace gdi
}  // namespace wince

using namespace wince::gdi;

int WINAPI DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format)
{
    if (!text || !rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char16_t *s = reinterpret_cast<const char16_t *>(text);
    if (format & DT_CALCRECT) {
        std::shared_ptr<const RealizedFont> f = FontOfDc(hdc);
        if (!f)
            return 0;
        return DrawTextLayout(nullptr, *f, TextStyle(), s, count, rect, format);
    }
    CairoDraw draw(hdc);
    if (!draw.state())
        return 0;  // not a DC (ERROR_INVALID_HANDLE is set)
    std::shared_ptr<const RealizedFont> f = FontOfState(*draw.state(), draw.dpi());
    if (!f)
        return 0;
    if (!draw.cr()) {
        // Nothing of the DC is visible: lay the text out for its height only.
        RECT r = *rect;
        return DrawTextLayout(nullptr, *f, StyleOf(*draw.state()), s, count, &r, format | DT_CALCRECT);
    }
    return DrawTextLayout(draw.cr(), *f, StyleOf(*draw.state()), s, count, rect, format);
}

BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT *rc, LPCWSTR text, UINT count, const INT *dx)
{
    if (!text && count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    CairoDraw draw(hdc);
    const DcState *st = draw.state();
    if (!st)
        return FALSE;
    std::shared_ptr<const RealizedFont> f = FontOfState(*st, draw.dpi());
    if (!f)
        return FALSE;
    POINT cp = st->pos;
    bool update_cp = (st->align & TA_UPDATECP) != 0;
    if (update_cp) {
        x = cp.x;
        y = cp.y;
    }
    if (!draw.cr())
        return TRUE;  // nothing of the DC is visible: nothing to draw
    bool ok = TextOutRun(draw.cr(), *f, StyleOf(*st), x, y, options, rc, reinterpret_cast<const char16_t *>(text),
                         count, dx, update_cp ? &cp : nullptr);
    if (ok && update_cp)
        SetDcPosition(hdc, cp);
    return ok ? TRUE : FALSE;
}

BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size)
{
    if (!size || count < 0 || (!text && count)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<const RealizedFont> f = FontOfDc(hdc);
    if (!f)
        return FALSE;
    *size = TextExtent(*f, reinterpret_cast<const char16_t *>(text), (size_t)count);
    return TRUE;
}

BOOL WINAPI GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int max_extent, INT *fit, INT *dx, LPSIZE size)
{
    if (!size || count < 0 || (!text && count)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<const RealizedFont> f = FontOfDc(hdc);
    if (!f)
        return FALSE;
    *size = TextExtentEx(*f, reinterpret_cast<const char16_t *>(text), (size_t)count, fit ? max_extent : -1, fit, dx);
    return TRUE;
}

BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW tm)
{
    if (!tm) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<const RealizedFont> f = FontOfDc(hdc);
    if (!f)
        return FALSE;
    *tm = f->metrics();
    return TRUE;
}

