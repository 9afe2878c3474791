// Pictures of windows without the screen: a window tree drawn into a memory
// DC, as each window paints itself (WM_ERASEBKGND and WM_PRINTCLIENT with the
// memory DC), so it works for hidden windows and while another process owns
// the device screen. Also the labelled placeholders that stand in for the
// host phone application's window classes until its screens draw them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace handset {

// A memory DC with a 32-bit top-down DIB section selected: the pixels are
// XRGB words (0x00RRGGBB), width * 4 bytes a row, for EncodePng.
class Picture {
public:
    // ok() is false (and why() says so) when GDI refuses the DC or the
    // bitmap, for instance when the process has run out of GDI objects.
    Picture(int width, int height);
    ~Picture();
    Picture(const Picture &) = delete;
    Picture &operator=(const Picture &) = delete;

    bool ok() const { return dc_ != nullptr; }
    const std::string &why() const { return why_; }
    HDC dc() const { return dc_; }
    int width() const { return width_; }
    int height() const { return height_; }
    const uint32_t *pixels() const { return bits_; }
    uint32_t At(int x, int y) const { return bits_[(size_t)y * width_ + x]; }
    void Fill(const RECT &r, COLORREF colour);
    // Encodes the picture (device/png.h); false with *why.
    bool Png(std::string *out, std::string *why) const;

private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    uint32_t *bits_ = nullptr;
    std::string why_;
};

// Draws hwnd and its descendants with WS_VISIBLE into dc, hwnd's client
// origin at (x, y): hwnd's background (the brush its WM_CTLCOLORDLG answer
// names, for a dialog), then WM_ERASEBKGND and WM_PRINTCLIENT to each window,
// parents before children and each sibling list from the bottom of the z
// order up, every window clipped to its own rectangle and to its parent's.
// hwnd itself is drawn whether it is visible or not. The messages are sent,
// so a window of another thread paints on its own thread.
void DrawWindowTree(HDC dc, HWND hwnd, int x, int y);

// One line of text in Tahoma of the given pixel height (the character
// height) and colour, centred in r, transparent over what is there; made
// smaller (to two thirds at most) when it is wider than r, then cut with an
// ellipsis.
void DrawLabel(HDC dc, const RECT &r, const std::u16string &text, int pixel_height, COLORREF colour);

// The class names that the placeholders stand in for: those of `names`
// that no window class of the process answers to (the host phone
// application's classes, which the handset does not implement yet).
std::vector<std::u16string> UnregisteredClasses(const std::vector<std::u16string> &names);

// Registers a placeholder window class for each name: a window of it paints
// a tinted box with a frame and, legibly, its class name (without the MS_
// prefix) and control id, on WM_PAINT (into wParam when it is a DC, else
// through BeginPaint) and WM_PRINTCLIENT. A name already registered is left
// alone. Returns how many it registered.
int RegisterPlaceholderClasses(const std::vector<std::u16string> &names);

}  // namespace handset
