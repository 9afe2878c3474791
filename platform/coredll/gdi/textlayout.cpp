// DrawTextW's layout: prefixes, line ends, word breaks, ellipses, alignment
// (DrawTextLayout in text.h).
//
// The & prefix underlines the character after it and && stands for one &;
// a lone & at the end is dropped. Without DT_SINGLELINE, \r\n, \n and \r end
// lines; DT_WORDBREAK then breaks lines at spaces (the spaces at a break are
// neither drawn nor measured) and a word wider than the line by character.
// DT_END_ELLIPSIS and DT_WORD_ELLIPSIS both cut a line that is too wide at
// the character where it would have been cut, so that the kept text and
// "..." fit the width; with DT_WORDBREAK a word too long for its line is
// ellipsized instead of broken, and text below the rectangle's bottom is cut
// with "..." on the last line that fits.

#include <cairo.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gdi/textrun.h"

namespace wince {
namespace gdi {

namespace {

struct Line {
    std::u16string text;
    std::vector<size_t> marks;  // units of text underlined by a prefix
    std::vector<int> advances;
    int width = 0;
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

struct Layout {
    const RealizedFont &f;
    UINT format;
    int tab_stop;
    std::u16string visible;
    std::vector<bool> marked;

    void Measure(Line &l) const
    {
        l.advances.resize(l.text.size());
        RunAdvances(f, l.text.data(), l.text.size(), tab_stop, l.advances.data());
        long long w = 0;
        for (int a : l.advances)
            w += a;
        l.width = (int)std::min<long long>(w, 1 << 28);
    }

    Line Make(size_t begin, size_t end) const
    {
        Line l;
        l.text.assign(visible, begin, end - begin);
        for (size_t i = begin; i < end; ++i)
            if (marked[i])
                l.marks.push_back(i - begin);
        Measure(l);
        return l;
    }

    // The lines of the paragraph [a, b) of the visible text.
    void Wrap(size_t a, size_t b, int width, std::vector<Line> *out) const
    {
        const bool keep_long_words = format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS);
        size_t pos = a;
        bool first = true;
        while (pos < b || first) {
            if (!first)
                while (pos < b && IsBlank(visible[pos]))
                    ++pos;
            if (pos >= b && !first)
                break;
            first = false;
            const size_t start = pos;
            long long x = 0;
            size_t brk = 0;  // the last place after a word where the line can end
            size_t end = b, next = b;
            for (size_t k = start; k < b; ++k) {
                const char16_t c = visible[k];
                if (IsBlank(c) && k > start && !IsBlank(visible[k - 1]))
                    brk = k;
                // Advances are taken as the line grows, so a long paragraph
                // costs its length, not its length times its lines.
                if (IsLow(c) && k > start && IsHigh(visible[k - 1]))
                    continue;
                size_t units;
                const char32_t cp = CodePointAt(visible.data(), b, k, &units);
                if (cp == u'\t' && tab_stop > 0)
                    x = (x / tab_stop + 1) * tab_stop;
                else
                    x += f.GlyphOf(cp).advance;
                if (IsBlank(c) || x <= width)
                    continue;
                if (brk > start) {
                    end = brk;
                    next = brk;
                } else if (keep_long_words) {
                    size_t w = k;
                    while (w < b && !IsBlank(visible[w]))
                        ++w;
                    end = next = w;
                } else {
                    size_t cut = k;
                    if (cut < b && IsLow(visible[cut]) && cut > start)
                        --cut;
                    if (cut == start)
                        cut = start + ((start + 1 < b && IsLow(visible[start + 1])) ? 2 : 1);
                    end = next = cut;
                }
                break;
            }
            while (end > start && IsBlank(visible[end - 1]))
                --end;
            out->push_back(Make(start, end));
            pos = next;
        }
    }

    // Cuts a line wider than width so that what is kept and "..." fit.
    void Ellipsize(Line &l, int width, bool always) const
    {
        if (!always && l.width <= width)
            return;
        int dots[3];
        RunAdvances(f, u"...", 3, 0, dots);
        int ell = dots[0] + dots[1] + dots[2];
        size_t ndots = 3;
        while (ndots > 0 && ell > width)
            ell -= dots[--ndots];
        size_t keep = 0;
        long long x = 0;
        for (size_t i = 0; i < l.text.size();) {
            size_t units = (i + 1 < l.text.size() && IsLow(l.text[i + 1])) ? 2 : 1;
            long long a = l.advances[i] + (units == 2 ? l.advances[i + 1] : 0);
            if (x + a + ell > width)
                break;
            x += a;
            i += units;
            keep = i;
        }
        l.text.resize(keep);
        l.text.append(ndots, u'.');
        l.marks.erase(std::remove_if(l.marks.begin(), l.marks.end(), [&](size_t m) { return m >= keep; }),
                      l.marks.end());
        Measure(l);
    }
};

}  // namespace

int DrawTextLayout(cairo_t *cr, const RealizedFont &f, const TextStyle &style, const char16_t *s, int n, RECT *r,
                   UINT format, char16_t *modify)
{
    if (!s || !r || (!cr && !(format & DT_CALCRECT))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t len = 0;
    if (n < 0)
        while (s[len])
            ++len;
    else
        len = (size_t)n;

    const TEXTMETRICW &tm = f.metrics();
    Layout lay{f, format, (format & DT_EXPANDTABS) ? 8 * (int)tm.tmAveCharWidth : 0, {}, {}};
    lay.visible.reserve(len);
    lay.marked.reserve(len);
    for (size_t i = 0; i < len; ++i) {
        char16_t c = s[i];
        if (c == u'&' && !(format & DT_NOPREFIX)) {
            if (i + 1 == len)
                break;
            c = s[++i];
            lay.visible.push_back(c);
            lay.marked.push_back(c != u'&');
            continue;
        }
        lay.visible.push_back(c);
        lay.marked.push_back(false);
    }

    const int width = std::max(0, (int)(r->right - r->left));
    const bool single = format & DT_SINGLELINE;
    std::vector<Line> lines;
    if (single) {
        if (!lay.visible.empty())
            lines.push_back(lay.Make(0, lay.visible.size()));
    } else {
        const size_t total = lay.visible.size();
        size_t a = 0;
        while (a < total) {
            size_t b = a;
            while (b < total && lay.visible[b] != u'\r' && lay.visible[b] != u'\n')
                ++b;
            if (format & DT_WORDBREAK)
                lay.Wrap(a, b, width, &lines);
            else
                lines.push_back(lay.Make(a, b));
            if (b < total && lay.visible[b] == u'\r' && b + 1 < total && lay.visible[b + 1] == u'\n')
                ++b;
            a = b + 1;
        }
    }

    const int line_height = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
    const bool ellipsis = format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS);
    bool modified = false;
    if (ellipsis) {
        // Lines below the bottom are cut off; the last one kept ends in "...".
        if (!single && !(format & DT_CALCRECT) && line_height > 0) {
            const int room = std::max(1, (int)((r->bottom - r->top) / line_height));
            if ((int)lines.size() > room) {
                lines.resize(room);
                lay.Ellipsize(lines.back(), width, true);
                modified = true;
            }
        }
        for (Line &l : lines) {
            if (l.width > width) {
                lay.Ellipsize(l, width, false);
                modified = true;
            }
        }
    }
    if (modified && modify && (format & DT_MODIFYSTRING) && !lines.empty()) {
        const std::u16string &shown = lines.front().text;
        size_t k = std::min(shown.size(), len + 3);
        std::copy(shown.begin(), shown.begin() + k, modify);
        modify[k] = 0;
    }

    const int height = (int)lines.size() * line_height;
    int widest = 0;
    for (const Line &l : lines)
        widest = std::max(widest, l.width);
    if (format & DT_CALCRECT) {
        r->right = r->left + widest;
        r->bottom = r->top + height;
        return height;
    }
    if (!f.drawable()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }

    int top = r->top;
    if (single && (format & DT_BOTTOM))
        top = r->bottom - height;
    else if (single && (format & DT_VCENTER))
        top = r->top + (r->bottom - r->top - height) / 2;

    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    if (!(format & DT_NOCLIP)) {
        cairo_rectangle(cr, r->left, r->top, width, std::max(0, (int)(r->bottom - r->top)));
        cairo_clip(cr);
    }
    int y = top;
    for (const Line &l : lines) {
        int x = r->left;
        if (format & DT_CENTER)
            x = r->left + (width - l.width) / 2;
        else if (format & DT_RIGHT)
            x = r->right - l.width;
        const int baseline = y + tm.tmAscent;
        DrawRunAt(cr, f, style, x, baseline, l.text.data(), l.text.size(), l.advances.data(), l.width);
        for (size_t m : l.marks) {
            int left = x;
            for (size_t i = 0; i < m; ++i)
                left += l.advances[i];
            const int under = baseline + f.underline_offset();
            FillBox(cr, style.text_color, left, under, left + l.advances[m], under + f.underline_thickness());
        }
        y += line_height;
    }
    cairo_restore(cr);

    if (single && (format & (DT_VCENTER | DT_BOTTOM)))
        return top + height - r->top;
    return height;
}

}  // namespace gdi
}  // namespace wince
