// Rectangular regions, kept as lists of disjoint rectangles: enough for the
// clips and update areas the controls build.

#include "gdi/gdiobj.h"

using namespace wince;
using namespace wince::gdi;

namespace {

// Sets the last error itself, so callers only return their own failure value.
std::shared_ptr<RegionObject> RegionOf(HRGN h)
{
    auto r = ObjectAs<RegionObject>(h, HandleKind::Region);
    if (!r)
        SetLastError(ERROR_INVALID_HANDLE);
    return r;
}

// Accepts corners in either order: (10, 0, 4, 5) becomes {4, 0, 10, 5}. A rectangle without area
// becomes an empty list, which RegionKind reports as NULLREGION.
RectList Normal(int l, int t, int r, int b)
{
    RECT rc = {l < r ? l : r, t < b ? t : b, l < r ? r : l, t < b ? b : t};
    return EmptyRect(rc) ? RectList{} : RectList{rc};
}

}  // namespace

extern "C" {

HRGN CreateRectRgn(int l, int t, int r, int b)
{
    auto rgn = std::make_shared<RegionObject>();
    rgn->rects = Normal(l, t, r, b);
    return (HRGN)AllocObject(rgn);
}

HRGN CreateRectRgnIndirect(const RECT *rc)
{
    if (!rc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom);
}

// Changes the existing object, so the handle stays valid and whoever shares the object sees the
// new shape.
BOOL SetRectRgn(HRGN h, int l, int t, int r, int b)
{
    auto rgn = RegionOf(h);
    if (!rgn)
        return FALSE;
    rgn->rects = Normal(l, t, r, b);
    return TRUE;
}

// dst must already be a region; its old contents matter only when it is also a source.
int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode)
{
    auto d = RegionOf(dst), a = RegionOf(src1);
    if (!d || !a)
        return ERROR;
    // Handled before src2 is looked up, so a copy may pass null for it.
    if (mode == RGN_COPY) {
        d->rects = a->rects;
        return RegionKind(d->rects);
    }
    auto b = RegionOf(src2);
    if (!b)
        return ERROR;
    // Built apart from d because dst may be one of the sources, which RGN_XOR reads twice. An
    // unknown mode also leaves dst unchanged this way.
    RectList out;
    switch (mode) {
    case RGN_AND: out = IntersectLists(a->rects, b->rects); break;
    case RGN_OR: out = UnionLists(a->rects, b->rects); break;
    case RGN_DIFF: out = SubtractList(a->rects, b->rects); break;
    case RGN_XOR: out = UnionLists(SubtractList(a->rects, b->rects), SubtractList(b->rects, a->rects)); break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return ERROR;
    }
    d->rects = std::move(out);
    return RegionKind(d->rects);
}

int GetRgnBox(HRGN h, LPRECT out)
{
    auto rgn = RegionOf(h);
    if (!rgn || !out) {
        // For a bad handle RegionOf has already set the error, so only a null out needs its own.
        if (rgn)
            SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR;
    }
    *out = BoundsOf(rgn->rects);
    return RegionKind(rgn->rects);
}

BOOL PtInRegion(HRGN h, int x, int y)
{
    auto rgn = RegionOf(h);
    if (!rgn)
        return FALSE;
    for (const RECT &r : rgn->rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return TRUE;
    return FALSE;
}

int OffsetRgn(HRGN h, int dx, int dy)
{
    auto rgn = RegionOf(h);
    if (!rgn)
        return ERROR;
    // Every rectangle moves by the same amount, so they stay disjoint and the region keeps its
    // kind.
    for (RECT &r : rgn->rects)
        OffsetRect(&r, dx, dy);
    return RegionKind(rgn->rects);
}

}  // extern "C"
