// Fonts of GDI: the font files (Tahoma and its bold cut, DejaVu Sans for the
// glyphs Tahoma lacks), opened by path with FreeType, and realized fonts: a
// font request (the LOGFONTW fields) at a dpi turned into pixel metrics as
// GDI computes them for TrueType, integer hinted advances per glyph and
// cairo scaled fonts to draw with.
//
// Every face name maps to Tahoma (the device has no other face); the
// realized font keeps the name asked for. Weights of 600 and above take the
// bold file, every other weight the regular one; a bold file whose strokes
// are no heavier than the regular file's (Wine's Tahoma Bold), or the
// regular file standing in for a missing bold one, is drawn emboldened, with
// the file's own metrics. lfItalic is drawn as a synthetic oblique; lfWidth,
// escapement and orientation are ignored.
//
// A font file that cannot be opened is logged once (event gdi.font.missing).
// Without Tahoma the fallback face serves alone; without any file a font
// has metrics in Tahoma's proportions, every glyph is half an em wide and
// nothing is drawn (the draw functions fail with ERROR_FILE_NOT_FOUND).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>

#ifndef WINCE_PLATFORM_API
#define WINCE_PLATFORM_API __attribute__((visibility("default")))
#endif

typedef struct _cairo_scaled_font cairo_scaled_font_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace wince {
namespace gdi {

// What a LOGFONTW asks for (its fields, by their LOGFONTW names).
struct FontRequest {
    LONG lfHeight = 0;
    LONG lfWidth = 0;
    LONG lfWeight = 400;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 1;  // DEFAULT_CHARSET
    BYTE lfQuality = 0;  // DEFAULT_QUALITY
    BYTE lfPitchAndFamily = 0;
    std::u16string lfFaceName;

    auto Key() const
    {
        return std::tie(lfHeight, lfWidth, lfWeight, lfItalic, lfUnderline, lfStrikeOut, lfCharSet, lfQuality,
                        lfPitchAndFamily, lfFaceName);
    }
    bool operator<(const FontRequest &o) const { return Key() < o.Key(); }
};

// The lfQuality values.
enum : BYTE {
    kDefaultQuality = 0,
    kDraftQuality = 1,
    kProofQuality = 2,
    kNonAntialiasedQuality = 3,
    kAntialiasedQuality = 4,
    kClearTypeQuality = 5,
};

// Where the font files are.
struct FontPaths {
    std::string regular = "/usr/share/wine/fonts/tahoma.ttf";
    std::string bold = "/usr/share/wine/fonts/tahomabd.ttf";
    std::string fallback = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::string fallback_bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
};

class FaceFile;
struct FaceTables;

// One glyph of a realized font: which face draws it (0 the primary, 1 the
// fallback), its index in that face and its advance in whole pixels.
struct Glyph {
    uint32_t index = 0;
    int advance = 0;
    int face = 0;
};

class WINCE_PLATFORM_API RealizedFont {
public:
    ~RealizedFont();
    RealizedFont(const RealizedFont &) = delete;
    RealizedFont &operator=(const RealizedFont &) = delete;

    const FontRequest &request() const { return request_; }
    const TEXTMETRICW &metrics() const { return tm_; }
    int em() const { return ppem_; }
    int dpi() const { return dpi_; }
    // False when no font file could be opened: nothing can be drawn.
    bool drawable() const { return faces_[0] != nullptr; }

    // The glyph of a code point (cached; thread-safe). A code point neither
    // face has is drawn as the primary face's missing-glyph box.
    Glyph GlyphOf(char32_t c) const;
    // The cairo font to draw glyphs of face 0 or 1 with (null when that face
    // is not there).
    cairo_scaled_font_t *ScaledFont(int face) const { return scaled_[face]; }

    // Lines drawn by lfUnderline, lfStrikeOut and the & prefix: offset below
    // the baseline (negative: above) of the line's top row, and thickness.
    int underline_offset() const { return underline_offset_; }
    int underline_thickness() const { return underline_thickness_; }
    int strikeout_offset() const { return strikeout_offset_; }
    int strikeout_thickness() const { return strikeout_thickness_; }

private:
    friend class FontLibrary;
    RealizedFont() = default;
    Glyph Load(char32_t c) const;
    void Measure(const FaceTables &t);
    cairo_scaled_font_t *MakeScaledFont(cairo_font_face_t *face) const;

    FontRequest request_;
    int dpi_ = 96;
    int ppem_ = 12;
    double oblique_ = 0;
    TEXTMETRICW tm_ = {};
    int underline_offset_ = 1, underline_thickness_ = 1;
    int strikeout_offset_ = -3, strikeout_thickness_ = 1;
    FaceFile *faces_[2] = {nullptr, nullptr};
    cairo_scaled_font_t *scaled_[2] = {nullptr, nullptr};

    // Latin-1 is looked up without a lock: bit 63 marks a filled entry.
    mutable std::atomic<uint64_t> latin1_[256] = {};
    mutable std::mutex mu_;
    mutable std::unordered_map<char32_t, Glyph> others_;
};

// The font files and the cache of realized fonts. The process has one
// (Default(), never destroyed); tests make their own over other paths.
class WINCE_PLATFORM_API FontLibrary {
public:
    explicit FontLibrary(const FontPaths &paths);
    ~FontLibrary();
    FontLibrary(const FontLibrary &) = delete;
    FontLibrary &operator=(const FontLibrary &) = delete;

    static FontLibrary &Default();

    // The realized font of a request at a dpi (96 or 192); the same object
    // for the same request and dpi. Never null.
    std::shared_ptr<const RealizedFont> Realize(const FontRequest &request, int dpi);
    // Whether the regular Tahoma file could be opened.
    bool HasTahoma() const;

private:
    void Open();
    FontPaths paths_;
    std::once_flag opened_;
    struct Files;
    std::unique_ptr<Files> files_;
    std::mutex mu_;
    std::map<std::pair<FontRequest, int>, std::shared_ptr<const RealizedFont>> cache_;
};

// The realized font of a request from the process's library.
WINCE_PLATFORM_API std::shared_ptr<const RealizedFont> RealizeFont(const FontRequest &request, int dpi);

}  // namespace gdi
}  // namespace wince
