// The window manager's side of painting: each window's update region and
// erase flag, what invalidates them, and the visible parts of windows on the
// screen that device contexts are clipped to.
//
// The device clips children and siblings always (as WS_CLIPCHILDREN and
// WS_CLIPSIBLINGS on every window): a window draws only on the part of the
// screen that is its own, never over a visible child or a sibling above it.
// So invalidating a parent invalidates the parent alone; its children keep
// their own update regions and paint themselves. What a change of the
// window tree exposes (a window hidden, moved, sized, destroyed or moved in
// the z-order, or shown) is invalidated in every window that is now visible
// there, children included (InvalidateScreenAreaLocked).
//
// Update regions are kept in client coordinates, clipped to the client area,
// and only for visible windows: a hidden window needs no paint (it is
// invalidated whole when it is shown), so it never keeps its thread from
// being idle. A window with an update region is listed in its thread's
// queue (MsgQueue::invalid), where GetMessageW / PeekMessageW find it.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

namespace wince {

struct Window;
struct MsgQueue;
struct MsgFilter;

using PaintRects = std::vector<RECT>;

// Under UserLock: the window's rectangle on the screen.
RECT ScreenRectLocked(const Window &w);
// Under UserLock: the part of the screen the window may draw on: its
// client area, inside the client area of every window it is in and the
// screen, less its visible children and every visible sibling above it or
// above one of its ancestors. Empty for a window that is not visible.
PaintRects VisiblePartLocked(const Window &w, const RECT &screen);
// Under UserLock: the same for the whole window, its own scroll bars
// included (VisiblePartLocked is the client area's): what GetWindowDC
// draws on and what an exposure reaches.
PaintRects FramePartLocked(const Window &w, const RECT &screen);
// Under UserLock: the window's own bars are to be painted again (the
// window is listed for WM_PAINT, which paints them first).
void InvalidateBarsLocked(const std::shared_ptr<Window> &w);
// Under UserLock: the same with its children counted as its own: the part
// of the screen the window and its descendants cover.
PaintRects CoverLocked(const Window &w, const RECT &screen);

// What the window and its descendants cover on the screen now (takes the
// lock); empty when it is not visible. Taken before and after a change of
// the tree, its union is what the change exposes and what it covers anew.
PaintRects CoverOf(HWND hwnd);

// Under UserLock: adds client rectangles to the window's update region
// (clipped to its client area; null: the whole client area), setting the
// erase flag when `erase`. Nothing for a window that is not visible.
void InvalidateLocked(const std::shared_ptr<Window> &w, const PaintRects *client, bool erase);
// Under UserLock: takes client rectangles out of the update region (null:
// all of it; the erase flag goes with the whole region).
void ValidateLocked(const std::shared_ptr<Window> &w, const PaintRects *client);
// Under UserLock: invalidates the screen area (screen coordinates) in every
// visible window that shows there, each for the part that is its own.
void InvalidateScreenAreaLocked(const PaintRects &area);
// The same, taking the lock.
void InvalidateScreenArea(const PaintRects &area);
// The whole screen, every window: after a rotation.
void InvalidateWholeScreen();
// Under UserLock: the window and its subtree lose their update regions (the
// window is hidden or goes away).
void DropUpdateLocked(const Window &w);

// Under the queue's lock: the first invalid window of the thread that the
// retrieval's filter takes, for a WM_PAINT.
bool NextPaintLocked(MsgQueue &q, const MsgFilter &f, HWND *out);

// DispatchMessageW's WM_PAINT: calls the window's procedure and, when the
// procedure neither began painting nor validated (nor invalidated again),
// validates the window itself, so a WM_PAINT handler that does not validate
// gets one WM_PAINT per invalidation instead of spinning its thread.
LRESULT DispatchPaint(const std::shared_ptr<Window> &w, WPARAM wParam, LPARAM lParam);

}  // namespace wince
