// GDI objects: the limit and the handle table's GDI kinds, stock objects,
// pens, brushes, fonts, system colours, GetObjectW, GetObjectType and
// DeleteObject.
//
// DeleteObject refuses (FALSE, ERROR_BUSY) an object that a DC holds, in its
// current state or a saved one, as the device does: the DC would otherwise
// draw with a freed object. The caller selects the old object back first.

#include <cstring>
#include <mutex>

#include "dialogs/fontmetrics.h"
#include "gdi/dc.h"
#include "gdi/gdiobj.h"
#include "user/screen.h"

namespace wince {
namespace gdi {
namespace {

// Counts the objects made through AllocObject and not yet freed through FreeObject. Stock objects
// and system brushes go in through Permanent, which bypasses this count, so they take nothing from
// kMaxGdiObjects.
std::atomic<int> g_live{0};

// The device's default scheme. The values are the classic ones of the
// device's display drivers, with the white dialog and static background of
// its shell (COLOR_STATIC).
const COLORREF kSysColors[] = {
    RGB(192, 192, 192),  // COLOR_SCROLLBAR
    RGB(255, 255, 255),  // COLOR_BACKGROUND
    RGB(0, 0, 128),      // COLOR_ACTIVECAPTION
    RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
    RGB(255, 255, 255),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(0, 0, 0),        // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(192, 192, 192),  // COLOR_ACTIVEBORDER
    RGB(192, 192, 192),  // COLOR_INACTIVEBORDER
    RGB(128, 128, 128),  // COLOR_APPWORKSPACE
    RGB(0, 0, 128),      // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(192, 192, 192),  // COLOR_BTNFACE
    RGB(128, 128, 128),  // COLOR_BTNSHADOW
    RGB(128, 128, 128),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(192, 192, 192),  // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(0, 0, 0),        // COLOR_3DDKSHADOW
    RGB(192, 192, 192),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    RGB(255, 255, 255),  // COLOR_STATIC
    RGB(0, 0, 0),        // COLOR_STATICTEXT
    RGB(0, 0, 128),      // COLOR_GRADIENTACTIVECAPTION
    RGB(128, 128, 128),  // COLOR_GRADIENTINACTIVECAPTION
};
// Taken from the table itself; it bounds the index checks below and sizes Stock::sys_brushes, so a
// colour added to the table gets its brush with no other change.
constexpr int kSysColorCount = (int)(sizeof(kSysColors) / sizeof(kSysColors[0]));

// The index of a system colour, with or without SYS_COLOR_INDEX_FLAG; -1
// when it names none.
int SysColorIndex(int n)
{
    // The flag is stripped before the range check, so COLOR_WINDOW and COLOR_WINDOW |
    // SYS_COLOR_INDEX_FLAG both give 5.
    int i = n & ~SYS_COLOR_INDEX_FLAG;
    return i >= 0 && i < kSysColorCount ? i : -1;
}

// Registers an object that DeleteObject must leave alone. The stock mark is set before the handle
// exists, so no thread can look the object up without it.
uintptr_t Permanent(std::shared_ptr<GdiObject> obj)
{
    obj->stock = true;
    // Read before the move: in one call expression the order of evaluating arguments is
    // unspecified, and obj might already be empty.
    HandleKind k = obj->kind;
    return AllocHandle(k, std::move(obj), true);
}

// Does not check the style; CreatePen does that before calling. The mask drops the colour's top
// byte, leaving the 24 bits of red, green and blue.
std::shared_ptr<GdiObject> NewPen(UINT style, int width, COLORREF c)
{
    auto p = std::make_shared<PenObject>();
    p->lp.lopnStyle = style;
    p->lp.lopnWidth.x = width;
    p->lp.lopnColor = c & 0xFFFFFF;
    return p;
}

// A hollow brush gets colour 0 whatever the caller passed, so BrushColor and GetObjectW report the
// same value for each of them.
std::shared_ptr<GdiObject> NewBrush(UINT style, COLORREF c)
{
    auto b = std::make_shared<BrushObject>();
    b->lb.lbStyle = style;
    b->lb.lbColor = style == BS_NULL ? 0 : c & 0xFFFFFF;
    return b;
}

// objects is indexed directly by the stock constants. Entries that TheStock does not fill, such as
// 9 to 12 between NULL_PEN and SYSTEM_FONT, stay 0, and StockObject hands them out as null.
struct Stock {
    uintptr_t objects[SYSTEM_FONT + 1] = {};
    uintptr_t sys_brushes[kSysColorCount] = {};
    uintptr_t default_bitmap = 0;
};

// Builds the whole set on first use. The language runs the initializer of a local static once,
// with other threads waiting for it, so no lock is needed here.
Stock &TheStock()
{
    static Stock *s = [] {
        Stock *st = new Stock();  // never destroyed: threads may outlive statics
        st->objects[WHITE_BRUSH] = Permanent(NewBrush(BS_SOLID, RGB(255, 255, 255)));
        st->objects[LTGRAY_BRUSH] = Permanent(NewBrush(BS_SOLID, RGB(192, 192, 192)));
        st->objects[GRAY_BRUSH] = Permanent(NewBrush(BS_SOLID, RGB(128, 128, 128)));
        st->objects[DKGRAY_BRUSH] = Permanent(NewBrush(BS_SOLID, RGB(64, 64, 64)));
        st->objects[BLACK_BRUSH] = Permanent(NewBrush(BS_SOLID, RGB(0, 0, 0)));
        st->objects[NULL_BRUSH] = Permanent(NewBrush(BS_NULL, 0));
        st->objects[WHITE_PEN] = Permanent(NewPen(PS_SOLID, 0, RGB(255, 255, 255)));
        st->objects[BLACK_PEN] = Permanent(NewPen(PS_SOLID, 0, RGB(0, 0, 0)));
        st->objects[NULL_PEN] = Permanent(NewPen(PS_NULL, 0, 0));
        auto f = std::make_shared<FontObject>();
        // With this mark LogFontOf works out the height from the dpi at each query, which is why
        // no height is set here.
        f->system = true;
        f->lf.lfWeight = FW_NORMAL;
        f->lf.lfCharSet = DEFAULT_CHARSET;
        const char16_t face[] = u"Tahoma";
        // sizeof counts the closing zero too: 7 units of 2 bytes, 14 bytes in all.
        memcpy(f->lf.lfFaceName, face, sizeof face);
        st->objects[SYSTEM_FONT] = Permanent(f);
        // Made once here, so GetSysColorBrush allocates nothing and callers may pass its brushes
        // to DeleteObject without effect.
        for (int i = 0; i < kSysColorCount; ++i)
            st->sys_brushes[i] = Permanent(NewBrush(BS_SOLID, kSysColors[i]));
        auto bm = std::make_shared<BitmapObject>();
        bm->surface = std::make_shared<Surface>(1, 1, PixelFormat::Mono1);
        st->default_bitmap = Permanent(bm);
        return st;
    }();
    return *s;
}

// Dc is left out on purpose of the lookup: ObjectOf then answers null for a DC handle, and
// GetObjectW and DeleteObject refuse it. A kind added here must be one whose object derives from
// GdiObject, because ObjectOf returns it as that type.
bool IsGdiKind(HandleKind k)
{
    return k == HandleKind::Font || k == HandleKind::Pen || k == HandleKind::Brush || k == HandleKind::Bitmap ||
           k == HandleKind::Icon || k == HandleKind::Region;
}

// The common ending of GetObjectW. A null dst asks for the size, and cb is not looked at then.
// Otherwise a short buffer gets the leading bytes: with a 16-byte structure and cb 10, 10 bytes
// are copied and 10 is returned.
int CopyOut(const void *src, int size, int cb, void *dst)
{
    if (!dst)
        return size;
    if (cb <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int n = cb < size ? cb : size;
    memcpy(dst, src, (size_t)n);
    return n;
}

}  // namespace

// Claims a place in the count first and gives it back on failure. Testing the count and adding
// afterwards would let two threads both take the last place. fetch_add returns the old value, so a
// call is refused once kMaxGdiObjects are already live.
uintptr_t AllocObject(std::shared_ptr<GdiObject> obj)
{
    if (g_live.fetch_add(1) >= kMaxGdiObjects) {
        g_live.fetch_sub(1);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    // Read before the move below empties obj, as in Permanent.
    HandleKind k = obj->kind;
    uintptr_t h = AllocHandle(k, std::move(obj));
    if (!h) {
        g_live.fetch_sub(1);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return h;
}

// The count falls only when FreeHandle succeeds, so a second attempt on the same handle does not
// lower it again. Handles from Permanent must not come here, since they were never counted.
bool FreeObject(uintptr_t h, HandleKind kind)
{
    if (!FreeHandle(h, kind))
        return false;
    g_live.fetch_sub(1);
    return true;
}

int LiveObjectCount() { return g_live.load(); }

// Finds the kind first, then looks the object up as that kind. The shared_ptr keeps the object
// alive for the caller even if another thread deletes the handle meanwhile.
std::shared_ptr<GdiObject> ObjectOf(HGDIOBJ h)
{
    HandleKind k;
    if (!HandleKindOf((uintptr_t)h, &k) || !IsGdiKind(k))
        return nullptr;
    return Lookup<GdiObject>((uintptr_t)h, k);
}

// Sets no last error; GetStockObject adds that for outside callers. The result is null for an
// index out of range and for a stock object that was not built.
HGDIOBJ StockObject(int index)
{
    if (index < 0 || index > SYSTEM_FONT)
        return nullptr;
    return (HGDIOBJ)TheStock().objects[index];
}

HBITMAP DefaultBitmap() { return (HBITMAP)TheStock().default_bitmap; }

// Works on a copy, so the stored font never takes on one screen's height. The sign is negative
// because GDI reads a negative lfHeight as the height of the em, and a positive one as that of the
// cell.
LOGFONTW LogFontOf(const FontObject &f, int dpi)
{
    LOGFONTW lf = f.lf;
    if (f.system)
        lf.lfHeight = -EmOfPoints(8, dpi);
    return lf;
}

// Finds the colour for either form of brush value. A hollow brush also succeeds, with colour 0, so
// callers must look at *hollow before they paint with *out.
bool BrushColor(HBRUSH h, COLORREF *out, bool *hollow)
{
    *hollow = false;
    // (HBRUSH)(COLOR_x + 1), with or without the index flag; no handle
    // value is that small (handles.h), so the two never meet.
    uintptr_t idx = (uintptr_t)h - 1;
    // For example (HBRUSH)(COLOR_WINDOW + 1) is 6, so idx is 5 and the result is white. A null
    // brush is kept off this path by the first test, since subtracting 1 from it wraps round.
    if (h && (idx & ~(uintptr_t)SYS_COLOR_INDEX_FLAG) < (uintptr_t)kSysColorCount) {
        *out = kSysColors[idx & ~(uintptr_t)SYS_COLOR_INDEX_FLAG];
        return true;
    }
    return Peek<BrushObject>((uintptr_t)h, HandleKind::Brush, [&](const BrushObject &b) {
        *hollow = b.lb.lbStyle == BS_NULL;
        *out = b.lb.lbColor;
    });
}

// Copies the whole LOGPEN out inside the callback, so the caller keeps no reference into the pen
// object.
bool PenOf(HPEN h, LOGPEN *out)
{
    return Peek<PenObject>((uintptr_t)h, HandleKind::Pen, [&](const PenObject &p) { *out = p.lp; });
}

}  // namespace gdi
}  // namespace wince

using namespace wince;
using namespace wince::gdi;

extern "C" {

HGDIOBJ GetStockObject(int fnObject)
{
    HGDIOBJ h = StockObject(fnObject);
    if (!h)
        SetLastError(ERROR_INVALID_PARAMETER);
    return h;
}

// Other styles are refused rather than drawn as solid. A negative width becomes 0, so a stored
// width is never below zero.
HPEN CreatePen(int style, int width, COLORREF color)
{
    if (style != PS_SOLID && style != PS_DASH && style != PS_NULL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return (HPEN)AllocObject(NewPen((UINT)style, width < 0 ? 0 : width, color));
}

// Goes through CreatePen for the same style and width checks. lopnWidth.y is ignored.
HPEN CreatePenIndirect(const LOGPEN *lp)
{
    if (!lp) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreatePen((int)lp->lopnStyle, lp->lopnWidth.x, lp->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF color) { return (HBRUSH)AllocObject(NewBrush(BS_SOLID, color)); }

HFONT CreateFontIndirectW(const LOGFONTW *lplf)
{
    if (!lplf) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto f = std::make_shared<FontObject>();
    f->lf = *lplf;
    f->lf.lfFaceName[LF_FACESIZE - 1] = 0;  // a face name without its end is cut, not read past
    return (HFONT)AllocObject(f);
}

// An unknown index gives 0, which is also black, and sets no last error, so the result alone does
// not tell the two apart.
DWORD GetSysColor(int nIndex)
{
    int i = SysColorIndex(nIndex);
    return i < 0 ? 0 : kSysColors[i];
}

HBRUSH GetSysColorBrush(int nIndex)
{
    int i = SysColorIndex(nIndex);
    if (i < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return (HBRUSH)TheStock().sys_brushes[i];
}

// Asks for the handle's kind directly instead of using ObjectOf, because DC handles must be
// answered here as well. For a DC the kind alone does not settle the type, so DcObjectType
// decides.
DWORD GetObjectType(HGDIOBJ h)
{
    HandleKind k;
    if (!HandleKindOf((uintptr_t)h, &k)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    switch (k) {
    case HandleKind::Pen: return OBJ_PEN;
    case HandleKind::Brush: return OBJ_BRUSH;
    case HandleKind::Font: return OBJ_FONT;
    case HandleKind::Bitmap: return OBJ_BITMAP;
    case HandleKind::Region: return OBJ_REGION;
    case HandleKind::Dc: return DcObjectType(h);
    default: SetLastError(ERROR_INVALID_HANDLE); return 0;
    }
}

// Builds the structure on the stack and lets CopyOut cut it to cb. Regions and icons pass ObjectOf
// but have no structure here, so they end in the default case.
int GetObjectW(HGDIOBJ h, int cb, LPVOID out)
{
    std::shared_ptr<GdiObject> obj = ObjectOf(h);
    if (!obj) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    switch (obj->kind) {
    case HandleKind::Pen: {
        LOGPEN lp = static_cast<PenObject &>(*obj).lp;
        return CopyOut(&lp, sizeof lp, cb, out);
    }
    case HandleKind::Brush: {
        LOGBRUSH lb = static_cast<BrushObject &>(*obj).lb;
        return CopyOut(&lb, sizeof lb, cb, out);
    }
    case HandleKind::Font: {
        LOGFONTW lf = LogFontOf(static_cast<FontObject &>(*obj), CurrentScreen().dpi);
        return CopyOut(&lf, sizeof lf, cb, out);
    }
    case HandleKind::Bitmap: {
        auto &b = static_cast<BitmapObject &>(*obj);
        // Zeroed first, so fields not filled below read as 0; a bitmap that is not a DIB section
        // therefore reports a null bmBits.
        DIBSECTION ds = {};
        ds.dsBm.bmWidth = b.surface->width;
        ds.dsBm.bmHeight = b.surface->height;
        ds.dsBm.bmWidthBytes = b.surface->stride;
        ds.dsBm.bmPlanes = 1;
        ds.dsBm.bmBitsPixel = (WORD)(b.source_bits ? b.source_bits : b.surface->bits_per_pixel());
        // A 10-pixel row at 1 bit gives (10 + 15) / 16 * 2 = 2 bytes, where the surface's own
        // stride is 4.
        if (b.source_bits)  // rows as the source's depth lays them out, padded to 16 bits
            ds.dsBm.bmWidthBytes = ((b.surface->width * b.source_bits + 15) / 16) * 2;
        if (b.dib) {
            ds.dsBm.bmBits = b.surface->bits;
            ds.dsBmih = b.bih;
            memcpy(ds.dsBitfields, b.masks, sizeof ds.dsBitfields);
            // A DIB section asked for with a smaller cb falls through to the plain BITMAP, still
            // with its bits pointer. This also decides which size a null out reports.
            if (cb >= (int)sizeof(DIBSECTION))
                return CopyOut(&ds, sizeof ds, cb, out);
        }
        return CopyOut(&ds.dsBm, sizeof ds.dsBm, cb, out);
    }
    default:
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
}

BOOL DeleteObject(HGDIOBJ h)
{
    std::shared_ptr<GdiObject> obj = ObjectOf(h);
    if (!obj) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Tested before held and before FreeObject: a stock object selected in a DC still answers
    // TRUE, and the live count is not lowered for an object it never included.
    if (obj->stock)
        return TRUE;  // stock objects live as long as the process
    if (obj->held.load() > 0) {
        SetLastError(ERROR_BUSY);
        return FALSE;
    }
    // Fails if another thread freed the handle after the lookup above. On success the object
    // itself lasts until its last shared_ptr goes, which includes obj here.
    if (!FreeObject((uintptr_t)h, obj->kind)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

}  // extern "C"
