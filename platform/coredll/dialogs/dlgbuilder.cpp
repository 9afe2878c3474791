/*
 * Gathers a dialog's description through chained calls and writes it out as a DLGTEMPLATE in
 * memory. The constructor and the item calls only record values; the layout is written when
 * Template or size first needs it. Class and the item calls clear built_, so the next request
 * rebuilds everything from the records. The template is composed as 16-bit words in words_, then
 * copied to aligned_, which callers get a pointer into.
 */
#include "dialogs/dlgbuilder.h"

namespace wince {
namespace {

void PutDword(std::vector<uint16_t> &w, DWORD d)
{
    w.push_back((uint16_t)(d & 0xFFFF));
    w.push_back((uint16_t)(d >> 16));
}

// The terminating zero goes in even for an empty string, so an empty title still takes one word.
void PutString(std::vector<uint16_t> &w, const std::u16string &s)
{
    w.insert(w.end(), s.begin(), s.end());
    w.push_back(0);
}

}  // namespace

DlgTemplateBuilder::DlgTemplateBuilder(DWORD style, DWORD ex_style, short x, short y, short cx, short cy,
                                       const std::u16string &title, const std::u16string &face, WORD points)
    : style_(face.empty() ? style : (style | DS_SETFONT)), ex_style_(ex_style), x_(x), y_(y), cx_(cx), cy_(cy),
      title_(title), face_(face), points_(points)
{
}

DlgTemplateBuilder &DlgTemplateBuilder::Class(const std::u16string &name)
{
    class_ = name;
    built_ = false;
    return *this;
}

DlgTemplateBuilder &DlgTemplateBuilder::Item(WORD atom, WORD id, DWORD style, short x, short y, short cx, short cy,
                                             const std::u16string &text, DWORD ex_style)
{
    ItemRec it{style, ex_style, x, y, cx, cy, id, Field{true, atom, {}}, Field{false, 0, text}};
    items_.push_back(it);
    built_ = false;
    return *this;
}

DlgTemplateBuilder &DlgTemplateBuilder::Item(const std::u16string &cls, WORD id, DWORD style, short x, short y,
                                             short cx, short cy, const std::u16string &text, DWORD ex_style)
{
    ItemRec it{style, ex_style, x, y, cx, cy, id, Field{false, 0, cls}, Field{false, 0, text}};
    items_.push_back(it);
    built_ = false;
    return *this;
}

DlgTemplateBuilder &DlgTemplateBuilder::ImageItem(WORD atom, WORD id, DWORD style, short x, short y, short cx,
                                                  short cy, WORD image_id)
{
    ItemRec it{style, 0, x, y, cx, cy, id, Field{true, atom, {}}, Field{true, image_id, {}}};
    items_.push_back(it);
    built_ = false;
    return *this;
}

// Starts from an empty words_ each time, so a rebuild never appends to an earlier template. The
// order of the writes is the format itself: a reader finds each variable-length field only by
// walking past the ones before it.
void DlgTemplateBuilder::Build()
{
    std::vector<uint16_t> &w = words_;
    w.clear();
    PutDword(w, style_);
    PutDword(w, ex_style_);
    w.push_back((uint16_t)items_.size());
    for (short v : {x_, y_, cx_, cy_})
        w.push_back((uint16_t)v);
    w.push_back(0);  // no menu
    if (class_.empty())
        w.push_back(0);
    else
        PutString(w, class_);
    PutString(w, title_);
    // Tests the style, not the face, because a reader expects the point size and face exactly when
    // DS_SETFONT is set.
    if (style_ & DS_SETFONT) {
        w.push_back(points_);
        PutString(w, face_);
    }
    for (const ItemRec &it : items_) {
        if (w.size() % 2)
            w.push_back(0);  // items start on DWORD boundaries
        PutDword(w, it.style);
        PutDword(w, it.ex_style);
        for (short v : {it.x, it.y, it.cx, it.cy})
            w.push_back((uint16_t)v);
        w.push_back(it.id);
        for (const Field *f : {&it.cls, &it.text}) {
            // An ordinal is two words with no terminator: atom 0x0080 becomes FFFF 0080.
            if (f->ordinal) {
                w.push_back(0xFFFF);
                w.push_back(f->id);
            } else {
                PutString(w, f->text);
            }
        }
        w.push_back(0);  // no creation data
    }
    // Rounds up to whole DWORDs: 27 words take 14, the last half staying zero. The uint32_t
    // storage gives the alignment that a vector of words does not promise.
    aligned_.assign((w.size() + 1) / 2, 0);
    memcpy(aligned_.data(), w.data(), w.size() * sizeof(uint16_t));
    built_ = true;
}

const DLGTEMPLATE *DlgTemplateBuilder::Template()
{
    if (!built_)
        Build();
    return reinterpret_cast<const DLGTEMPLATE *>(aligned_.data());
}

// Counts the words written, without the padding in aligned_: 27 words give 54 bytes although 56
// are held.
size_t DlgTemplateBuilder::size()
{
    if (!built_)
        Build();
    return words_.size() * sizeof(uint16_t);
}

}  // namespace wince
