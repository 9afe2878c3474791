// Font files and realized fonts (font.h).
//
// Each font file is opened twice with FreeType: once for our own measuring
// (the cmap and hinted advances, under the file's lock) and once for cairo,
// which locks its own face while it rasterizes. Measuring and drawing never
// share an FT_Face, so neither waits for the other's size changes.

#include "gdi/font.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>

#include "../device/eventlog.h"

namespace wince {
namespace gdi {

namespace {

// The largest em we realize: bigger requests are drawn at this size.
constexpr int kMaxEm = 1024;

// cairo's faces come from one FreeType library that lives as long as the
// process: cairo may release a face after the FontLibrary that made it.
std::mutex g_cairo_ft_mu;
FT_Library CairoFreeType()
{
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0)
            l = nullptr;
        return l;
    }();
    return lib;
}

const cairo_user_data_key_t kFaceKey = {};

void DoneCairoFace(void *p)
{
    std::lock_guard<std::mutex> lock(g_cairo_ft_mu);
    FT_Done_Face((FT_Face)p);
}

// Outlines only: Wine's Tahoma carries bitmap strikes from 8 to 16 pixels
// whose advances differ from the outlines'; measuring and drawing both use
// the hinted outlines, so the antialiasing of lfQuality holds at every size.
constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP;

int Round(double v) { return (int)std::lround(v); }

}  // namespace

// The values of a font file's tables that GDI's metrics use, in font units;
// the defaults are Tahoma's, for a font realized without any file.
struct FaceTables {
    int upem = 2048;
    int win_ascent = 2049, win_descent = 423;
    int hhea_ascent = 2049, hhea_descent = -423, line_gap = 0;
    int avg_char_width = 1000, max_advance = 3000;
    int weight = 400;
    int first_char = 0x20, last_char = 0xFFFC;
    int underline_position = -141, underline_thickness = 141;
    int strikeout_position = 530, strikeout_size = 141;
};

// One opened font file and the values of its tables that GDI's metrics use.
class FaceFile {
public:
    static std::unique_ptr<FaceFile> Open(FT_Library lib, const std::string &path);
    ~FaceFile()
    {
        if (cairo_)
            cairo_font_face_destroy(cairo_);
        if (emboldened_)
            cairo_font_face_destroy(emboldened_);
        if (ft_)
            FT_Done_Face(ft_);
    }

    uint32_t Index(char32_t c)
    {
        std::lock_guard<std::mutex> lock(mu_);
        return FT_Get_Char_Index(ft_, c);
    }
    // The hinted advance of a glyph at an em, in whole pixels.
    int Advance(uint32_t index, int ppem)
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (ppem != size_) {
            if (FT_Set_Pixel_Sizes(ft_, 0, ppem) != 0)
                return (int)std::lround(ppem * 0.5);
            size_ = ppem;
        }
        if (FT_Load_Glyph(ft_, index, kLoadFlags) != 0)
            return (int)std::lround(ppem * 0.5);
        return (int)((ft_->glyph->advance.x + 32) >> 6);
    }
    cairo_font_face_t *cairo() const { return cairo_; }
    // The same outlines drawn emboldened (made on first use; null when it
    // cannot be made).
    cairo_font_face_t *EmboldenedCairo();
    // The width of the stem of 'l' as a share of the em (0 when the file has
    // no such glyph): how heavy the file's strokes are.
    double Stem();

    FaceTables tables;

private:
    FaceFile() = default;
    static cairo_font_face_t *MakeCairoFace(const std::string &path, bool embolden);
    std::string path_;
    FT_Face ft_ = nullptr;
    cairo_font_face_t *cairo_ = nullptr;
    cairo_font_face_t *emboldened_ = nullptr;
    bool emboldened_tried_ = false;
    std::mutex mu_;
    int size_ = 0;
};

std::unique_ptr<FaceFile> FaceFile::Open(FT_Library lib, const std::string &path)
{
    std::unique_ptr<FaceFile> f(new FaceFile());
    if (!lib || FT_New_Face(lib, path.c_str(), 0, &f->ft_) != 0) {
        f->ft_ = nullptr;
        return nullptr;
    }
    FT_Face ft = f->ft_;
    if (!FT_IS_SCALABLE(ft))
        return nullptr;
    FaceTables &t = f->tables;
    t.upem = ft->units_per_EM ? ft->units_per_EM : 2048;
    if (auto *os2 = (TT_OS2 *)FT_Get_Sfnt_Table(ft, FT_SFNT_OS2)) {
        t.win_ascent = os2->usWinAscent;
        t.win_descent = os2->usWinDescent;
        t.avg_char_width = os2->xAvgCharWidth;
        t.weight = os2->usWeightClass;
        t.first_char = os2->usFirstCharIndex;
        t.last_char = os2->usLastCharIndex;
        t.strikeout_position = os2->yStrikeoutPosition;
        t.strikeout_size = os2->yStrikeoutSize;
    }
    if (auto *hhea = (TT_HoriHeader *)FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA)) {
        t.hhea_ascent = hhea->Ascender;
        t.hhea_descent = hhea->Descender;
        t.line_gap = hhea->Line_Gap;
        t.max_advance = hhea->advance_Width_Max;
    }
    if (auto *post = (TT_Postscript *)FT_Get_Sfnt_Table(ft, FT_SFNT_POST)) {
        t.underline_position = post->underlinePosition;
        t.underline_thickness = post->underlineThickness;
    }
    if (t.win_ascent + t.win_descent <= 0) {
        t.win_ascent = ft->ascender;
        t.win_descent = -ft->descender;
    }

    f->path_ = path;
    f->cairo_ = MakeCairoFace(path, false);
    if (!f->cairo_)
        return nullptr;
    return f;
}

// A cairo face over an FT_Face of its own; an emboldened one thickens every
// outline as it is rasterized (advances and metrics stay ours).
cairo_font_face_t *FaceFile::MakeCairoFace(const std::string &path, bool embolden)
{
    FT_Face for_cairo = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_cairo_ft_mu);
        if (!CairoFreeType() || FT_New_Face(CairoFreeType(), path.c_str(), 0, &for_cairo) != 0)
            return nullptr;
    }
    cairo_font_face_t *face = cairo_ft_font_face_create_for_ft_face(for_cairo, kLoadFlags);
    if (cairo_font_face_set_user_data(face, &kFaceKey, for_cairo, DoneCairoFace) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        DoneCairoFace(for_cairo);
        return nullptr;
    }
    if (embolden)
        cairo_ft_font_face_set_synthesize(face, CAIRO_FT_SYNTHESIZE_BOLD);
    return face;
}

cairo_font_face_t *FaceFile::EmboldenedCairo()
{
    std::lock_guard<std::mutex> lock(mu_);
    if (!emboldened_tried_) {
        emboldened_tried_ = true;
        emboldened_ = MakeCairoFace(path_, true);
    }
    return emboldened_;
}

double FaceFile::Stem()
{
    std::lock_guard<std::mutex> lock(mu_);
    const FT_UInt index = FT_Get_Char_Index(ft_, 'l');
    if (index == 0 || FT_Load_Glyph(ft_, index, FT_LOAD_NO_SCALE) != 0 ||
        ft_->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return 0;
    FT_BBox box;
    FT_Outline_Get_CBox(&ft_->glyph->outline, &box);
    return (double)(box.xMax - box.xMin) / tables.upem;
}

RealizedFont::~RealizedFont()
{
    for (auto *sf : scaled_)
        if (sf)
            cairo_scaled_font_destroy(sf);
}

// GDI's metrics of a TrueType font: a negative height is the em, a positive
// one the cell (usWinAscent + usWinDescent) that the em is scaled to fit,
// zero the default 12 pixels at 96 dpi.
void RealizedFont::Measure(const FaceTables &t)
{
    const long long h = request_.lfHeight;
    const int cell_units = std::max(1, t.win_ascent + t.win_descent);
    double scale;
    if (h > 0) {
        const int cell = (int)std::min<long long>(h, (long long)kMaxEm * cell_units / t.upem);
        scale = (double)cell / cell_units;
        ppem_ = std::max(1, Round(t.upem * scale));
        tm_.tmAscent = Round(t.win_ascent * scale);
        tm_.tmDescent = cell - tm_.tmAscent;
    } else {
        long long em = h < 0 ? -h : Round(12.0 * dpi_ / 96.0);
        ppem_ = (int)std::min<long long>(std::max<long long>(em, 1), kMaxEm);
        scale = (double)ppem_ / t.upem;
        tm_.tmAscent = Round(t.win_ascent * scale);
        tm_.tmDescent = Round(t.win_descent * scale);
    }
    tm_.tmHeight = tm_.tmAscent + tm_.tmDescent;
    tm_.tmInternalLeading = std::max(0, (int)tm_.tmHeight - ppem_);
    const int gap = t.line_gap - ((t.win_ascent + t.win_descent) - (t.hhea_ascent - t.hhea_descent));
    tm_.tmExternalLeading = std::max(0, Round(gap * scale));
    tm_.tmAveCharWidth = std::max(1, Round(t.avg_char_width * scale));
    tm_.tmMaxCharWidth = std::max(1, Round(t.max_advance * scale));
    tm_.tmWeight = t.weight;
    tm_.tmOverhang = 0;
    tm_.tmDigitizedAspectX = dpi_;
    tm_.tmDigitizedAspectY = dpi_;
    tm_.tmFirstChar = (WCHAR)t.first_char;
    tm_.tmLastChar = (WCHAR)t.last_char;
    tm_.tmDefaultChar = (WCHAR)(t.first_char > 0 ? t.first_char - 1 : 0x1F);
    tm_.tmBreakChar = u' ';
    tm_.tmItalic = request_.lfItalic ? 255 : 0;
    tm_.tmUnderlined = request_.lfUnderline ? 255 : 0;
    tm_.tmStruckOut = request_.lfStrikeOut ? 255 : 0;
    // A variable pitch TrueType outline font of the Swiss family.
    tm_.tmPitchAndFamily = 0x20 | TMPF_TRUETYPE | TMPF_VECTOR | TMPF_FIXED_PITCH;
    tm_.tmCharSet = request_.lfCharSet == 1 ? 0 : request_.lfCharSet;

    underline_offset_ = std::max(1, Round(-t.underline_position * scale));
    underline_thickness_ = std::max(1, Round(t.underline_thickness * scale));
    strikeout_offset_ = -std::max(1, Round(t.strikeout_position * scale));
    strikeout_thickness_ = std::max(1, Round(t.strikeout_size * scale));
    oblique_ = request_.lfItalic ? 0.2 : 0;
}

// lfQuality to cairo's antialiasing: NONANTIALIASED draws bilevel glyphs,
// ANTIALIASED grey ones, CLEARTYPE subpixel ones (cairo's image surfaces
// render them on RGB24); the other qualities look like the device's
// default, grey antialiasing.
cairo_scaled_font_t *RealizedFont::MakeScaledFont(cairo_font_face_t *face) const
{
    if (!face)
        return nullptr;
    cairo_matrix_t font_matrix, ctm;
    cairo_matrix_init(&font_matrix, ppem_, 0, -oblique_ * ppem_, ppem_, 0, 0);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t *options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_DEFAULT);
    switch (request_.lfQuality) {
    case kNonAntialiasedQuality:
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
        break;
    case kClearTypeQuality:
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_SUBPIXEL);
        cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_RGB);
        break;
    default:
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        break;
    }
    cairo_scaled_font_t *sf = cairo_scaled_font_create(face, &font_matrix, &ctm, options);
    cairo_font_options_destroy(options);
    if (cairo_scaled_font_status(sf) != CAIRO_STATUS_SUCCESS) {
        cairo_scaled_font_destroy(sf);
        return nullptr;
    }
    return sf;
}

namespace {

constexpr uint64_t kFilled = 1ull << 63;

uint64_t Pack(const Glyph &g)
{
    return kFilled | ((uint64_t)(g.face & 1) << 62) | ((uint64_t)(uint16_t)(int16_t)g.advance << 32) | g.index;
}

Glyph Unpack(uint64_t v)
{
    Glyph g;
    g.index = (uint32_t)v;
    g.advance = (int16_t)(uint16_t)(v >> 32);
    g.face = (int)((v >> 62) & 1);
    return g;
}

}  // namespace

Glyph RealizedFont::Load(char32_t c) const
{
    Glyph g;
    FaceFile *primary = faces_[0], *fallback = faces_[1];
    uint32_t index = primary ? primary->Index(c) : 0;
    if (index == 0 && fallback) {
        uint32_t other = fallback->Index(c);
        if (other != 0) {
            g.face = 1;
            g.index = other;
            g.advance = fallback->Advance(other, ppem_);
            return g;
        }
    }
    g.index = index;
    g.advance = primary ? primary->Advance(index, ppem_) : Round(ppem_ * 0.5);
    return g;
}

Glyph RealizedFont::GlyphOf(char32_t c) const
{
    if (c < 256) {
        uint64_t v = latin1_[c].load(std::memory_order_acquire);
        if (v & kFilled)
            return Unpack(v);
        Glyph g = Load(c);
        latin1_[c].store(Pack(g), std::memory_order_release);
        return g;
    }
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = others_.find(c);
        if (it != others_.end())
            return it->second;
    }
    Glyph g = Load(c);
    std::lock_guard<std::mutex> lock(mu_);
    others_.emplace(c, g);
    return g;
}

struct FontLibrary::Files {
    FT_Library lib = nullptr;
    std::unique_ptr<FaceFile> regular, bold, fallback, fallback_bold;
    // Whether the bold cut of Tahoma, and of the fallback, has heavier
    // strokes than the regular one. Wine's Tahoma Bold carries the bold
    // advances over the regular outlines, so heavy weights drawn with it
    // alone would not look bold.
    bool bold_heavier = false, fallback_bold_heavier = false;
    ~Files()
    {
        regular.reset();
        bold.reset();
        fallback.reset();
        fallback_bold.reset();
        if (lib)
            FT_Done_FreeType(lib);
    }
};

namespace {

// Whether a bold file's stems are clearly wider than the regular file's; a
// bold file without a regular one to compare with is taken at its word.
bool Heavier(FaceFile *bold, FaceFile *regular)
{
    if (!bold)
        return false;
    if (!regular)
        return true;
    const double b = bold->Stem(), r = regular->Stem();
    return b == 0 || r == 0 || b > r * 1.15;
}

}  // namespace

FontLibrary::FontLibrary(const FontPaths &paths) : paths_(paths) {}

FontLibrary::~FontLibrary()
{
    cache_.clear();
    files_.reset();
}

FontLibrary &FontLibrary::Default()
{
    static FontLibrary *lib = new FontLibrary(FontPaths());
    return *lib;
}

void FontLibrary::Open()
{
    std::call_once(opened_, [this] {
        files_.reset(new Files());
        if (FT_Init_FreeType(&files_->lib) != 0)
            files_->lib = nullptr;
        auto open = [this](const std::string &path) {
            auto f = FaceFile::Open(files_->lib, path);
            if (!f)
                device::LogEvent("gdi.font.missing", "path=" + device::QuoteDetail(path));
            return f;
        };
        files_->regular = open(paths_.regular);
        files_->bold = open(paths_.bold);
        files_->fallback = open(paths_.fallback);
        files_->fallback_bold = open(paths_.fallback_bold);
        files_->bold_heavier = Heavier(files_->bold.get(), files_->regular.get());
        files_->fallback_bold_heavier = Heavier(files_->fallback_bold.get(), files_->fallback.get());
    });
}

bool FontLibrary::HasTahoma() const { return files_ && files_->regular; }

std::shared_ptr<const RealizedFont> FontLibrary::Realize(const FontRequest &request, int dpi)
{
    Open();
    if (dpi <= 0)
        dpi = 96;
    auto key = std::make_pair(request, dpi);
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = cache_.find(key);
        if (it != cache_.end())
            return it->second;
    }

    std::shared_ptr<RealizedFont> f(new RealizedFont());
    f->request_ = request;
    f->dpi_ = dpi;
    const bool bold = request.lfWeight >= 600;
    FaceFile *tahoma = bold && files_->bold ? files_->bold.get() : files_->regular.get();
    FaceFile *dejavu = bold && files_->fallback_bold ? files_->fallback_bold.get() : files_->fallback.get();
    if (!dejavu)
        dejavu = files_->fallback.get() ? files_->fallback.get() : files_->fallback_bold.get();
    // A heavy weight whose file has no heavier strokes than the regular cut
    // (or is the regular cut) is emboldened as it is drawn, as GDI
    // synthesizes bold; its metrics stay the file's.
    const bool embolden_tahoma = bold && !(tahoma == files_->bold.get() && files_->bold_heavier);
    const bool embolden_dejavu = bold && !(dejavu == files_->fallback_bold.get() && files_->fallback_bold_heavier);
    f->faces_[0] = tahoma ? tahoma : dejavu;
    f->faces_[1] = tahoma ? dejavu : nullptr;
    const bool embolden[2] = {tahoma ? embolden_tahoma : embolden_dejavu, embolden_dejavu};

    const FaceTables none;
    const FaceTables &t = f->faces_[0] ? f->faces_[0]->tables : none;
    f->Measure(t);
    for (int i = 0; i < 2; ++i) {
        if (!f->faces_[i])
            continue;
        cairo_font_face_t *face = embolden[i] ? f->faces_[i]->EmboldenedCairo() : nullptr;
        f->scaled_[i] = f->MakeScaledFont(face ? face : f->faces_[i]->cairo());
    }

    std::lock_guard<std::mutex> lock(mu_);
    auto it = cache_.emplace(key, f).first;
    return it->second;
}

std::shared_ptr<const RealizedFont> RealizeFont(const FontRequest &request, int dpi)
{
    return FontLibrary::Default().Realize(request, dpi);
}

}  // namespace gdi
}  // namespace wince
