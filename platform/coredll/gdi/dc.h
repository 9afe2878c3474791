// Device contexts: what a DC draws on (the screen, a window's visible part
// of it, a memory DC's bitmap), its origin and clip, the objects selected
// into it and its text state. Also the two entry points the text layer and
// the screen publisher build on: a snapshot of a DC's target and a scoped
// cairo context with the DC's origin and clip applied.
//
// A DC is a checked handle of kind Dc. Its lock is recursive and is taken
// before its surface's, never after, so a drawing call made while a
// CairoDraw is alive on the same DC does not deadlock.
#pragma once

#include <windows.h>

#include <cairo.h>

#include <memory>
#include <mutex>
#include <vector>

#include "gdi/gdiobj.h"
#include "gdi/surface.h"

namespace wince {
namespace gdi {

// What SaveDC saves: the selected objects, the origin, the current
// position, the text state, the mixes and the clip the caller set.
struct DcState {
    std::shared_ptr<PenObject> pen;
    std::shared_ptr<BrushObject> brush;
    std::shared_ptr<FontObject> font;
    std::shared_ptr<BitmapObject> bitmap;  // memory DCs only
    HPEN hpen = nullptr;
    HBRUSH hbrush = nullptr;
    HFONT hfont = nullptr;
    HBITMAP hbitmap = nullptr;
    POINT viewport = {0, 0};
    POINT pos = {0, 0};
    COLORREF text = RGB(0, 0, 0);
    COLORREF bk = RGB(255, 255, 255);
    int bkmode = OPAQUE;
    UINT align = 0;
    int rop2 = R2_COPYPEN;
    int fill = ALTERNATE;
    bool has_clip = false;
    RectList clip;  // device coordinates (the viewport not applied)
};

enum class DcType : uint8_t { Screen, Window, Memory };

struct DcObject : GdiObject {
    DcObject() : GdiObject(HandleKind::Dc) {}
    std::recursive_mutex mu;
    DcType type = DcType::Screen;
    HWND hwnd = nullptr;  // window DCs
    std::shared_ptr<Surface> surface;
    POINT origin = {0, 0};  // the device's (0, 0) on the surface
    RectList vis;           // the surface's part the DC may touch
    RectList clip;          // vis and the caller's clip, surface coordinates
    int dpi = 96;
    int screen_cx = 240, screen_cy = 320;
    DcState st;
    std::vector<DcState> saved;

    // Logical (0, 0) on the surface.
    int ox() const { return origin.x + st.viewport.x; }
    int oy() const { return origin.y + st.viewport.y; }
    void RecomputeClip();
};

// The DC of a handle, or null with ERROR_INVALID_HANDLE.
std::shared_ptr<DcObject> DcOf(HDC hdc);
// OBJ_DC or OBJ_MEMDC; 0 when h is not a DC.
DWORD DcObjectType(HGDIOBJ h);

// A DC of a window clipped to its visible part and to client_limit (client
// coordinates): BeginPaint's, limited to the update region. Released with
// ReleaseDC.
HDC PaintDcOf(HWND hwnd, const RectList &client_limit);

// A snapshot of what a DC draws on, for the text layer.
struct DcTarget {
    std::shared_ptr<Surface> surface;
    POINT origin = {0, 0};  // logical (0, 0) on the surface
    RectList clip;          // surface coordinates
    COLORREF text = 0, bk = 0;
    int bkmode = OPAQUE;
    UINT align = 0;
    POINT pos = {0, 0};  // the current position, logical
    HFONT hfont = nullptr;
    LOGFONTW font = {};  // the selected font's
    int dpi = 96;
};
WINCE_PLATFORM_API bool GetDcTarget(HDC hdc, DcTarget *out);
// Moves a DC's current position (TA_UPDATECP); false when hdc is not a DC.
WINCE_PLATFORM_API bool SetDcPosition(HDC hdc, POINT logical);

// Draw on a DC with cairo: cr() has the DC's logical origin at (0, 0) and
// is clipped to the DC's clip (null when hdc is not a DC or nothing of it is
// visible). The DC and its surface stay locked while it lives; when it ends
// the pixels are in the DC's surface and the damage is recorded: the
// rectangle given to Touch (logical coordinates), or the whole clip.
// Surfaces cairo cannot draw on directly (16- and 24-bit, bottom-up or
// monochrome DIB sections) are drawn through an RGB24 copy of the clipped
// area.
class WINCE_PLATFORM_API CairoDraw {
public:
    explicit CairoDraw(HDC hdc);
    ~CairoDraw();
    CairoDraw(const CairoDraw &) = delete;
    CairoDraw &operator=(const CairoDraw &) = delete;
    cairo_t *cr() const { return cr_; }
    // The DC's state (text colours, selected objects), valid while cr() is.
    const DcState *state() const { return dc_ ? &dc_->st : nullptr; }
    int dpi() const { return dc_ ? dc_->dpi : 96; }
    void Touch(const RECT &logical);

private:
    std::shared_ptr<DcObject> dc_;
    std::unique_lock<std::recursive_mutex> dc_lock_, surface_lock_;
    cairo_surface_t *temp_ = nullptr;  // the copy, for surfaces drawn through one
    RECT temp_rect_ = {};             // its place on the surface
    cairo_t *cr_ = nullptr;
    RECT touched_ = {};
    bool touched_set_ = false;
};

}  // namespace gdi
}  // namespace wince
