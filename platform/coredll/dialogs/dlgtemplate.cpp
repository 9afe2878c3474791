/*
 * Turns the raw bytes of a dialog template into a DlgTemplate, refusing input that ends early. A
 * single Reader moves front to back over the bytes: ParseDialogTemplate takes the header, names
 * and font from it, then hands it to ParseItem once per item, so fields must be read in exactly
 * their stored order. Reads report a shortage by returning false, which the callers chain with &&
 * and turn into a message through Fail. The result is built in a local and handed over only when
 * the last item has parsed.
 */
#include "dialogs/dlgtemplate.h"

namespace wince {
namespace {

// Cursor over bytes that it borrows, so they must outlive it. The rule it keeps is pos_ <= size_:
// the checks compare size_ - pos_ with the need, and that unsigned difference would wrap if pos_
// ever passed the end.
class Reader {
public:
    Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    size_t pos() const { return pos_; }
    bool Byte(uint8_t *v)
    {
        if (size_ - pos_ < 1)
            return false;
        *v = data_[pos_++];
        return true;
    }
    bool Word(uint16_t *v)
    {
        if (size_ - pos_ < 2)
            return false;
        *v = (uint16_t)(data_[pos_] | data_[pos_ + 1] << 8);
        pos_ += 2;
        return true;
    }
    bool Short(int16_t *v)
    {
        uint16_t w;
        if (!Word(&w))
            return false;
        *v = (int16_t)w;
        return true;
    }
    bool Dword(uint32_t *v)
    {
        uint16_t lo, hi;
        // Asking for all 4 bytes first keeps a failed read from consuming just the low half.
        if (size_ - pos_ < 4 || !Word(&lo) || !Word(&hi))
            return false;
        *v = lo | (uint32_t)hi << 16;
        return true;
    }
    // The zero word that ends the string is consumed but not stored. If the bytes run out before
    // it, the result is false and s holds the part read so far.
    bool String(std::u16string *s)
    {
        s->clear();
        for (;;) {
            uint16_t c;
            if (!Word(&c))
                return false;
            if (c == 0)
                return true;
            s->push_back((char16_t)c);
        }
    }
    // 0x0000: absent; 0xFFFF and a WORD: an ordinal; otherwise a string.
    bool Field(DlgField *f)
    {
        uint16_t first;
        if (size_ - pos_ < 2)
            return false;
        // Looks at the word without moving on, because in the string case it is already the first
        // character and String must read it again.
        first = (uint16_t)(data_[pos_] | data_[pos_ + 1] << 8);
        if (first == 0) {
            pos_ += 2;
            *f = DlgField();
            return true;
        }
        f->present = true;
        if (first == 0xFFFF) {
            pos_ += 2;
            f->value.is_ordinal = true;
            f->value.name.clear();
            return Word(&f->value.ordinal);
        }
        f->value.is_ordinal = false;
        return String(&f->value.name);
    }
    bool Bytes(size_t n, std::vector<uint8_t> *out)
    {
        if (size_ - pos_ < n)
            return false;
        out->assign(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        return true;
    }
    bool AlignDword()
    {
        // Rounds up to a multiple of 4, so 21 becomes 24 and 24 stays. The offset counts from the
        // start of the template, not from a memory address.
        size_t a = (pos_ + 3) & ~(size_t)3;
        if (a > size_)
            return false;
        pos_ = a;
        return true;
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// Returns false so that a caller can report and leave in one statement; error must not be null.
bool Fail(std::string *error, const char *what, size_t at)
{
    *error = std::string(what) + " at offset " + std::to_string(at);
    return false;
}

// Expects the reader on the item's DWORD boundary. Messages give the offset where the item starts,
// not the field that failed.
bool ParseItem(Reader &r, bool ex, DlgItem *it, std::string *error)
{
    const size_t start = r.pos();
    uint16_t id16 = 0;
    // The two forms store the styles in opposite order: extended style first here, plain style
    // first below.
    bool ok = ex ? r.Dword(&it->help_id) && r.Dword(&it->ex_style) && r.Dword(&it->style)
                 : r.Dword(&it->style) && r.Dword(&it->ex_style);
    ok = ok && r.Short(&it->x) && r.Short(&it->y) && r.Short(&it->cx) && r.Short(&it->cy);
    if (ex)
        ok = ok && r.Dword(&it->id);
    else if ((ok = ok && r.Word(&id16)))
        it->id = id16;
    if (!ok)
        return Fail(error, "truncated item header", start);
    DlgField cls;
    if (!r.Field(&cls))
        return Fail(error, "truncated item class", start);
    if (!cls.present)
        return Fail(error, "item without a window class", start);
    it->window_class = cls.value;
    if (!r.Field(&it->text))
        return Fail(error, "truncated item text", start);
    uint16_t extra = 0;
    if (!r.Word(&extra))
        return Fail(error, "truncated creation data count", start);
    size_t n = extra;
    if (!ex && extra != 0) {
        // The plain form's count includes the count word itself.
        if (extra < 2)
            return Fail(error, "bad creation data count", start);
        // The count word has already been read, so a count of 6 leaves 4 bytes of data.
        n = extra - 2u;
    }
    if (!r.Bytes(n, &it->creation_data))
        return Fail(error, "creation data runs past the end", start);
    return true;
}

}  // namespace

const char16_t *PredefinedClassName(uint16_t atom)
{
    switch (atom) {
    case kAtomButton: return u"BUTTON";
    case kAtomEdit: return u"EDIT";
    case kAtomStatic: return u"STATIC";
    case kAtomListBox: return u"LISTBOX";
    case kAtomScrollBar: return u"SCROLLBAR";
    case kAtomComboBox: return u"COMBOBOX";
    default: return nullptr;
    }
}

// Matches the words 1 and 0xFFFF in little-endian order; the size test comes first so that short
// input is not read.
bool IsExtendedDialogTemplate(const uint8_t *data, size_t size)
{
    return size >= 4 && data[0] == 1 && data[1] == 0 && data[2] == 0xFF && data[3] == 0xFF;
}

bool ParseDialogTemplate(const uint8_t *data, size_t size, DlgTemplate *out, std::string *error)
{
    *out = DlgTemplate();
    if (!data)
        return Fail(error, "no data", 0);
    Reader r(data, size);
    DlgTemplate t;
    // This test moves no cursor, so the extended branch below still has to read the four signature
    // bytes to reach the help id.
    t.extended = IsExtendedDialogTemplate(data, size);
    uint16_t count = 0;
    bool ok;
    if (t.extended) {
        uint32_t signature;
        ok = r.Dword(&signature) && r.Dword(&t.help_id) && r.Dword(&t.ex_style) && r.Dword(&t.style);
    } else {
        ok = r.Dword(&t.style) && r.Dword(&t.ex_style);
    }
    ok = ok && r.Word(&count) && r.Short(&t.x) && r.Short(&t.y) && r.Short(&t.cx) && r.Short(&t.cy);
    if (!ok)
        return Fail(error, "truncated template header", 0);
    if (!r.Field(&t.menu) || !r.Field(&t.window_class) || !r.String(&t.title))
        return Fail(error, "truncated menu, class or title", r.pos());
    // Without this style bit the template holds no font fields, and the items follow the title
    // directly.
    if (t.style & kDsSetFont) {
        t.has_font = true;
        ok = r.Word(&t.point_size);
        if (t.extended)
            ok = ok && r.Word(&t.weight) && r.Byte(&t.italic) && r.Byte(&t.charset);
        if (!ok || !r.String(&t.face))
            return Fail(error, "truncated font", r.pos());
    }
    // Items count no more than the bytes could hold; refuse before reserving.
    if ((size_t)count * 20 > size)
        return Fail(error, "item count larger than the template", 0);
    // Even a plain item needs more than 20 bytes (18 of header, then class, text and count), so
    // the test above refuses nothing that fits, yet stops a tiny template from claiming 65535
    // items.
    t.items.resize(count);
    for (uint16_t i = 0; i < count; ++i) {
        // Strings and creation data can end off a boundary, so the gap is skipped before each
        // item; none is required after the last.
        if (!r.AlignDword())
            return Fail(error, "truncated before an item", r.pos());
        if (!ParseItem(r, t.extended, &t.items[i], error))
            return false;
    }
    *out = std::move(t);
    return true;
}

}  // namespace wince
