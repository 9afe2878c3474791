/*
 * Turns the bytes of a .reg file into a list of registry operations, and turns keys with their
 * values back into such text. Parse decodes the bytes to UTF-16, splits them into lines, refuses
 * NULs and runs Parser, whose header step comes first because it sets the format that hex data is
 * read by. Key lines then set the root, path and section that later value lines rely on. The first
 * fault fills the error and stops the run, and the caller's File is filled only on success. Write
 * goes the other way, choosing a notation for each value by its type and bytes.
 */
#include "regfile.h"

#include <cstring>

#include "device/text.h"

namespace regfile {
namespace {

const char16_t kHeader4[] = u"REGEDIT4";
const char16_t kHeader5[] = u"Windows Registry Editor Version 5.00";

// These limits count UTF-16 units for names and levels for depth. The error messages repeat the
// numbers as plain text, so a change here needs the same change there.
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;
constexpr size_t kMaxKeyDepth = 512;

struct RootEntry {
    Root root;
    const char16_t *name;
    const char16_t *short_name;
};

// Read in both directions: ParseKeyPath looks up either name to get the root, and RootName and
// RootShortName look up the root to get a name. A new Root needs a row here, or it is written with
// an empty name.
const RootEntry kRoots[] = {
    {Root::ClassesRoot, u"HKEY_CLASSES_ROOT", u"HKCR"},
    {Root::CurrentUser, u"HKEY_CURRENT_USER", u"HKCU"},
    {Root::LocalMachine, u"HKEY_LOCAL_MACHINE", u"HKLM"},
    {Root::Users, u"HKEY_USERS", u"HKU"},
};

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t'; }

bool IsHex(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// The caller must have checked c with IsHex; any other character falls through to the last line
// and gives a meaningless number.
unsigned HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return c - u'A' + 10;
}

// Folds A to Z only, so a comparison does not depend on the locale and leaves other letters
// distinct.
char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? c + 32 : c; }

bool EqualsIgnoringAsciiCase(const std::u16string &a, const char16_t *b)
{
    size_t n = std::char_traits<char16_t>::length(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

// True when s at pos starts with the ASCII word (any case).
bool StartsWithWord(const std::u16string &s, size_t pos, const char *word)
{
    // Only s is folded, so word must be given in lower case. pos must not be past the end of s, or
    // the unsigned subtraction below wraps round.
    size_t n = strlen(word);
    if (s.size() - pos < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (AsciiLower(s[pos + i]) != (char16_t)word[i])
            return false;
    return true;
}

std::string Printable(char16_t c)
{
    // Keeps error messages in plain ASCII: a tab is shown as U+0009 and an accented letter by its
    // code, not as a raw character.
    if (c >= 0x20 && c < 0x7F)
        return std::string("'") + (char)c + "'";
    char buf[16];
    snprintf(buf, sizeof buf, "U+%04X", (unsigned)c);
    return buf;
}

bool HasUnpairedSurrogate(const std::u16string &s)
{
    // A high surrogate (D800 to DBFF) must be followed at once by a low one (DC00 to DFFF), and
    // the pair is stepped over together. A low one met on its own has no partner, so D83D DE00
    // passes and DE00 D83D does not.
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00) {
            if (i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
                ++i;
                continue;
            }
            return true;
        }
        if (c >= 0xDC00 && c < 0xE000)
            return true;
    }
    return false;
}

// --- Decoding the file ----------------------------------------------------

// Windows-1252 for 0x80..0x9F (the five unassigned bytes map to themselves).
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::u16string FromCp1252(const std::string &s)
{
    std::u16string out;
    out.reserve(s.size());
    // The loop variable is unsigned so that bytes from 0x80 up compare and index correctly.
    // Outside 0x80..0x9F the byte is the code point itself: 0xE9 becomes U+00E9, while 0x80 goes
    // through the table to U+20AC.
    for (unsigned char b : s)
        out += (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : (char16_t)b;
    return out;
}

// Strict UTF-8: what the platform's decoder reads back to the same bytes,
// without unpaired surrogates.
bool ValidUtf8(const std::string &s, std::u16string *out)
{
    // Validity is tested by a round trip: bytes that the decoder replaced or dropped do not come
    // back the same.
    std::u16string u = device::ToUtf16(s);
    if (device::ToUtf8(u) != s || HasUnpairedSurrogate(u))
        return false;
    if (out)
        *out = std::move(u);
    return true;
}

// Line breaks are CRLF, LF or a lone CR, in bytes and in text alike.
template <typename Str>
std::vector<Str> SplitLines(const Str &text)
{
    // There is one more line than there are line breaks, so empty text gives one empty line and a
    // final line break leaves an empty last line. "a\r\n\nb" gives "a", "" and "b". Decode and
    // Parse both split with this, which keeps their line numbers in step.
    std::vector<Str> lines;
    size_t start = 0, i = 0;
    while (i < text.size()) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    lines.push_back(text.substr(start));
    return lines;
}

// The line of the first byte that is not UTF-8.
int FirstBadUtf8Line(const std::string &bytes)
{
    // No multi-byte UTF-8 sequence contains a CR or LF byte, so splitting the raw bytes cannot
    // break a good sequence, and a sequence cut short by a line break makes its own line fail.
    auto lines = SplitLines(bytes);
    for (size_t i = 0; i < lines.size(); ++i)
        if (!ValidUtf8(lines[i], nullptr))
            return (int)i + 1;
    return (int)lines.size();
}

bool StartsWithBytes(const std::string &s, const char *prefix, size_t n)
{
    return s.size() >= n && memcmp(s.data(), prefix, n) == 0;
}

// True when the bytes start like one of the two header lines written in
// 8-bit text: the UTF-16 mark's text that is not UTF-16 gives itself away.
bool StartsLikeHeader8(const std::string &bytes, size_t from)
{
    // In real UTF-16LE the second byte of an ASCII letter is zero, so after the mark "R\0E\0"
    // matches only one character and gives false. "REGEDIT4" as plain bytes matches all eight and
    // gives true; eight is also enough to recognise "Windows ".
    for (const char16_t *header : {kHeader4, kHeader5}) {
        size_t n = 0;
        while (header[n] && from + n < bytes.size() && (unsigned char)bytes[from + n] == header[n])
            ++n;
        if (n >= 8 || (n > 0 && from + n == bytes.size()))
            return true;
    }
    return false;
}

const char kMarkWithoutUtf16[] =
    "the byte order mark says UTF-16, but the text after it is not UTF-16 (it reads as 8-bit text); "
    "save the file as UTF-16LE or UTF-8";

bool Decode(const std::string &bytes, std::u16string *text, Error *error)
{
    bool utf16 = false;
    size_t skip = 0;
    if (StartsWithBytes(bytes, "\xFF\xFE", 2)) {
        if (StartsLikeHeader8(bytes, 2)) {
            *error = {1, kMarkWithoutUtf16};
            return false;
        }
        utf16 = true;
        skip = 2;
    } else if (StartsWithBytes(bytes, "\xFE\xFF", 2)) {
        *error = {1, "the file is UTF-16 big-endian; save it as UTF-16LE or UTF-8"};
        return false;
    } else if (StartsWithBytes(bytes, "\xEF\xBB\xBF", 3)) {
        skip = 3;
    } else if (bytes.size() >= 2 && bytes[0] != 0 && bytes[1] == 0) {
        // Both headers begin with an ASCII letter, which in UTF-16LE is a nonzero byte followed by
        // a zero one.
        utf16 = true;  // UTF-16LE without its byte order mark
    }
    if (utf16) {
        *text = Utf16Units(bytes.substr(skip));
        // Utf16Units has already dropped the odd byte, so the last line of the decoded text is the
        // one where the file breaks off.
        if ((bytes.size() - skip) % 2) {
            *error = {(int)SplitLines(*text).size(), "the file ends in the middle of a UTF-16 character"};
            return false;
        }
        // Unpaired surrogates are not text (and no UTF-8 file can hold them).
        auto lines = SplitLines(*text);
        // Checked line by line only to get a line number. A CR or LF is not a surrogate, so
        // splitting does not separate a valid pair.
        for (size_t i = 0; i < lines.size(); ++i) {
            if (HasUnpairedSurrogate(lines[i])) {
                *error = {(int)i + 1, "the text is not valid UTF-16 (an unpaired surrogate)"};
                return false;
            }
        }
        return true;
    }
    std::string body = bytes.substr(skip);
    // UTF-8 is tried before ANSI, so a REGEDIT4 file whose bytes happen to be valid UTF-8 is read
    // as such: C3 A9 becomes one character, not two. A UTF-8 mark rules out the ANSI fallback,
    // since skip is then 3.
    if (ValidUtf8(body, text))
        return true;
    // A REGEDIT4 file without a byte order mark that is not UTF-8 is ANSI.
    if (skip == 0 && StartsWithBytes(body, "REGEDIT4", 8)) {
        *text = FromCp1252(body);
        return true;
    }
    *error = {FirstBadUtf8Line(body), "the text is not valid UTF-8"};
    return false;
}

// --- Parsing --------------------------------------------------------------

std::string Utf16String(const std::u16string &s) { return Utf16Bytes(s) + std::string(2, '\0'); }

// ANSI bytes of a REGEDIT4 string value (NULs included) as UTF-16LE bytes.
std::string AnsiToUtf16Bytes(const std::string &bytes)
{
    // Makes the same choice as Decode, UTF-8 first and Windows-1252 otherwise, but for the bytes
    // of one value on their own.
    std::u16string u;
    if (!ValidUtf8(bytes, &u))
        u = FromCp1252(bytes);
    return Utf16Bytes(u);
}

// Walks the lines once, with index_ as the cursor that Run and Hex both move. It keeps a reference
// and two pointers, so lines, file and error must outlive it. A failed run can leave operations in
// the file, which is why Parse gives it a local one.
class Parser {
public:
    Parser(const std::vector<std::u16string> &lines, File *file, Error *error)
        : lines_(lines), file_(file), error_(error)
    {
    }

    bool Run()
    {
        if (!Header())
            return false;
        // Index 0 was the header. index_ is a member because Hex moves it over continuation lines;
        // the increment here then steps to the first line after the value.
        for (index_ = 1; index_ < lines_.size(); ++index_) {
            line_no_ = (int)index_ + 1;
            const std::u16string &line = lines_[index_];
            size_t pos = SkipSpace(line, 0);
            if (pos == line.size() || line[pos] == u';')
                continue;
            bool ok;
            if (line[pos] == u'[')
                ok = KeyLine(line, pos);
            else if (line[pos] == u'"' || line[pos] == u'@')
                ok = ValueLine(line, pos);
            else
                ok = Fail("expected a [key] line, a \"name\"= or @= value line, or a ';' comment");
            if (!ok)
                return false;
        }
        return true;
    }

private:
    // The state between key lines and value lines: values are accepted only in Create, because
    // None has no key to put them in and Delete has just removed it.
    enum class Section { None, Create, Delete };

    bool Fail(const std::string &reason) { return FailAt(line_no_, reason); }

    // Returns false in every case, so a caller can report and leave with a single return
    // statement.
    bool FailAt(int line, const std::string &reason)
    {
        *error_ = {line, reason};
        return false;
    }

    // Returns s.size() when only white space is left, so callers compare the result with the size
    // before they index.
    static size_t SkipSpace(const std::u16string &s, size_t pos)
    {
        while (pos < s.size() && IsSpace(s[pos]))
            ++pos;
        return pos;
    }

    // Only white space and a ';' comment may follow.
    bool EndOfLine(const std::u16string &s, size_t pos, const char *what)
    {
        pos = SkipSpace(s, pos);
        if (pos == s.size() || s[pos] == u';')
            return true;
        return Fail(std::string("unexpected ") + Printable(s[pos]) + " after " + what);
    }

    bool Header()
    {
        line_no_ = 1;
        // Works on a copy with trailing spaces and tabs removed. Leading white space is kept and
        // the comparison is exact, so an indented header or one in other letter case is refused.
        std::u16string first = lines_.empty() ? std::u16string() : lines_[0];
        while (!first.empty() && IsSpace(first.back()))
            first.pop_back();
        if (first == kHeader4) {
            file_->format = Format::Regedit4;
            return true;
        }
        if (first == kHeader5) {
            file_->format = Format::Version5;
            return true;
        }
        return Fail("not a registry file: the first line must be REGEDIT4 or "
                    "Windows Registry Editor Version 5.00");
    }

    bool KeyLine(const std::u16string &line, size_t pos)
    {
        // The last ']' ends the name, so a key name may itself contain one: "[HKLM\a]b]" gives the
        // path "a]b".
        size_t close = line.rfind(u']');
        if (close == std::u16string::npos || close < pos)
            return Fail("the key name has no closing ']'");
        bool remove = pos + 1 < line.size() && line[pos + 1] == u'-';
        // Skips '[' and, for a deletion, the '-' as well. In "[-HKLM\A]" close is 8, so this takes
        // 6 characters from index 2, "HKLM\A". With remove set, close is at least pos + 2 and the
        // length cannot go below zero.
        std::u16string text = line.substr(pos + (remove ? 2 : 1), close - pos - (remove ? 2 : 1));
        Operation op;
        op.line = line_no_;
        std::string why;
        if (!ParseKeyPath(text, &op.root, &op.path, &why))
            return Fail(why);
        // "[-HKLM]" parses to an empty path, which would mean deleting everything under the root.
        if (remove && op.path.empty())
            return Fail("a root key cannot be deleted");
        if (!EndOfLine(line, close + 1, "the key name"))
            return false;
        op.kind = remove ? Operation::DeleteKey : Operation::CreateKey;
        // Remembered only after the whole line has passed. The value lines that follow copy this
        // root and path into their own operations, until the next key line replaces them.
        section_ = remove ? Section::Delete : Section::Create;
        root_ = op.root;
        path_ = op.path;
        file_->ops.push_back(std::move(op));
        return true;
    }

    // A quoted string from s[pos] == '"'; *end is past the closing quote.
    bool QuotedString(const std::u16string &s, size_t pos, std::u16string *out, size_t *end, const char *what)
    {
        out->clear();
        for (size_t i = pos + 1; i < s.size(); ++i) {
            char16_t c = s[i];
            // The first quote without a backslash ends the string, and the caller judges what
            // follows it. *end is written only here, so it must not be used after a failure.
            if (c == u'"') {
                *end = i + 1;
                return true;
            }
            if (c == u'\\') {
                // A backslash as the last character escapes nothing and does not continue the line
                // as it does in hex data, so this ends in the missing quote error.
                if (i + 1 == s.size())
                    break;
                char16_t next = s[++i];
                if (next != u'\\' && next != u'"')
                    return Fail("unknown escape: a backslash before " + Printable(next) + " in the " + what +
                                " (write \\\\ for a backslash, \\\" for a quote)");
                // The escaped character is stored without its backslash, so C:\\a in the file
                // becomes C:\a. Because it skips the quote test above, \" does not end the string.
                c = next;
            }
            *out += c;
        }
        return Fail(std::string("the ") + what + " has no closing quote");
    }

    bool ValueLine(const std::u16string &line, size_t pos)
    {
        if (section_ == Section::None)
            return Fail("a value before the first [key] line");
        if (section_ == Section::Delete)
            return Fail("a value in the section of a deleted key");
        Operation op;
        op.line = line_no_;
        op.root = root_;
        op.path = path_;
        if (line[pos] == u'@') {
            ++pos;
        } else {
            // pos goes in by value as the start and by address as the end. An empty name, ""=,
            // leaves op.name empty and so means the default value, just as @ does.
            if (!QuotedString(line, pos, &op.name, &pos, "value name"))
                return false;
            if (op.name.size() > kMaxValueName)
                return Fail("the value name is longer than 16383 characters");
        }
        pos = SkipSpace(line, pos);
        if (pos == line.size() || line[pos] != u'=')
            return Fail("expected '=' after the value name");
        pos = SkipSpace(line, pos + 1);
        if (pos == line.size())
            return Fail("the value has no data after '='");
        bool ok;
        if (line[pos] == u'"') {
            std::u16string str;
            // EndOfLine may run only if QuotedString succeeded, since pos is moved past the string
            // only then; the && also keeps the first error from being overwritten.
            ok = QuotedString(line, pos, &str, &pos, "string") && EndOfLine(line, pos, "the string");
            op.kind = Operation::SetValue;
            op.type = kSz;
            // Runs even when ok is false, which does no harm because the operation is then
            // dropped. Utf16String adds the two zero bytes of the terminator, so "a" is stored as
            // 61 00 00 00.
            op.data = Utf16String(str);
        } else if (line[pos] == u'-') {
            ok = EndOfLine(line, pos + 1, "'-'");
            op.kind = Operation::DeleteValue;
        } else if (StartsWithWord(line, pos, "dword:")) {
            op.kind = Operation::SetValue;
            op.type = kDword;
            ok = Dword(line, pos + 6, &op.data);
        } else if (StartsWithWord(line, pos, "hex")) {
            op.kind = Operation::SetValue;
            // The word is matched without its colon because a type in parentheses may come before
            // it; Hex checks for the colon itself. For dword: the colon is part of the match,
            // hence 6 there and 3 here.
            ok = Hex(line, pos + 3, &op.type, &op.data);
        } else {
            ok = Fail("unknown value data: expected \"string\", dword:, hex:, hex(N): or -");
        }
        if (!ok)
            return false;
        file_->ops.push_back(std::move(op));
        return true;
    }

    bool Dword(const std::u16string &line, size_t pos, std::string *data)
    {
        size_t start = pos;
        uint32_t v = 0;
        while (pos < line.size() && IsHex(line[pos])) {
            // Tested before the shift, so a ninth digit is refused and does not push the first one
            // out of the 32 bits.
            if (pos - start == 8)
                return Fail("dword: takes at most 8 hex digits");
            v = (v << 4) | HexValue(line[pos]);
            ++pos;
        }
        if (pos == start)
            return Fail("dword: needs 1 to 8 hex digits");
        if (!EndOfLine(line, pos, "the dword"))
            return false;
        data->resize(4);
        // Lowest byte first, whatever the machine's own byte order: dword:1a2b is stored as 2b 1a
        // 00 00.
        for (int i = 0; i < 4; ++i)
            (*data)[i] = (char)((v >> (8 * i)) & 0xFF);
        return true;
    }

    // hex: or hex(N): and its bytes, over the continuation lines.
    bool Hex(const std::u16string &line, size_t pos, uint32_t *type, std::string *data)
    {
        *type = kBinary;
        if (pos < line.size() && line[pos] == u'(') {
            // The type is read as hex, so hex(b) is type 11. Reading stops after 8 digits, which
            // fits 32 bits; a ninth digit is then found where ')' must stand and is refused.
            size_t start = ++pos;
            uint32_t t = 0;
            while (pos < line.size() && IsHex(line[pos]) && pos - start < 8)
                t = (t << 4) | HexValue(line[pos++]);
            if (pos == start || pos == line.size() || line[pos] != u')')
                return Fail("hex(N): needs the type as 1 to 8 hex digits in parentheses");
            *type = t;
            ++pos;
        }
        if (pos == line.size() || line[pos] != u':')
            return Fail("expected ':' after hex");
        ++pos;
        // Join the continuation lines; remember where each one starts.
        std::u16string text = line.substr(pos);
        // Pairs of an offset in the joined text and the file line that begins there, in joining
        // order, so that an error in the joined text can name its real line.
        std::vector<std::pair<size_t, int>> starts = {{0, line_no_}};
        for (;;) {
            // White space after the final backslash is tolerated. The backslash is cut off before
            // the next line is appended, and the loop ends at the first joined text that no longer
            // ends in one.
            size_t end = text.size();
            while (end > 0 && IsSpace(text[end - 1]))
                --end;
            if (end == 0 || text[end - 1] != u'\\')
                break;
            text.resize(end - 1);
            // Must come before the increment, since lines_[index_] is read straight after it. The
            // line reported is the last one that ended in a backslash, not the first line of the
            // value.
            if (OnlyBlankLinesAfter(index_))
                return FailAt((int)index_ + 1, "the file ends inside a continued value (its last line ends "
                                                   "in '\\', but no line follows)");
            ++index_;
            const std::u16string &next = lines_[index_];
            starts.push_back({text.size(), (int)index_ + 1});
            // The indentation goes, so "01,\" followed by "  02" joins to "01,02".
            text += next.substr(SkipSpace(next, 0));
        }
        auto line_of = [&](size_t at) {
            int l = starts.front().second;
            for (const auto &s : starts)
                if (s.first <= at)
                    l = s.second;
            return l;
        };
        std::string bytes;
        size_t i = SkipSpace(text, 0);
        // True between a comma and the byte that must follow it. It starts as false, so "hex:"
        // with nothing after it is accepted as a value of zero bytes.
        bool want_byte = false;
        while (i < text.size() && text[i] != u';') {
            size_t start = i;
            // Reads up to three digits so that a third one is seen and reported as too long, where
            // stopping at two would blame the next character.
            while (i < text.size() && IsHex(text[i]) && i - start < 3)
                ++i;
            if (i == start || i - start > 2)
                return FailAt(line_of(start), i == start ? "expected a hex byte (two hex digits)"
                                                          : "a hex byte has at most two digits");
            // A single digit is enough: "a" is the byte 0x0A.
            unsigned b = 0;
            for (size_t k = start; k < i; ++k)
                b = (b << 4) | HexValue(text[k]);
            bytes += (char)b;
            i = SkipSpace(text, i);
            want_byte = false;
            if (i < text.size() && text[i] == u',') {
                want_byte = true;
                i = SkipSpace(text, i + 1);
            } else if (i < text.size() && text[i] != u';') {
                return FailAt(line_of(i), "unexpected " + Printable(text[i]) + " in hex data");
            }
        }
        if (want_byte)
            return FailAt(line_of(i), "a byte is missing after the last ','");
        // Done on the complete data, after joining, because a multi-byte character may be spread
        // over two lines. With type 1 the ANSI bytes 61 00 become 61 00 00 00; data of other types
        // is kept byte for byte.
        if (file_->format == Format::Regedit4 && (*type == kSz || *type == kExpandSz || *type == kMultiSz))
            bytes = AnsiToUtf16Bytes(bytes);
        *data = std::move(bytes);
        return true;
    }

    // No line after `index`, or only blank ones: a continuation there has
    // nothing to continue with.
    bool OnlyBlankLinesAfter(size_t index) const
    {
        // The empty last line that SplitLines produces after a final line break counts as blank
        // here, so a file ending in "\" and a line break is caught too.
        for (size_t i = index + 1; i < lines_.size(); ++i)
            if (SkipSpace(lines_[i], 0) != lines_[i].size())
                return false;
        return true;
    }

    const std::vector<std::u16string> &lines_;
    File *file_;
    Error *error_;
    size_t index_ = 0;
    // Counts from 1 and stays at the first line of a value while Hex reads on, so op.line names
    // the line where the value starts; Hex reports its data errors through FailAt with the line it
    // worked out.
    int line_no_ = 1;
    Section section_ = Section::None;
    // This starting value is not used: while section_ is None, ValueLine refuses before it reads
    // root_ or path_.
    Root root_ = Root::LocalMachine;
    std::u16string path_;
};

// --- Writing ---------------------------------------------------------------

bool Writable(const std::u16string &s)
{
    // A CR or LF would split the line when it is read back, and Parse refuses a line that holds a
    // NUL; none of the three has an escape in QuotedString.
    for (char16_t c : s)
        if (c == 0 || c == u'\r' || c == u'\n')
            return false;
    return !HasUnpairedSurrogate(s);
}

std::string Quoted(const std::u16string &s)
{
    std::string out = "\"";
    // Works on UTF-8 bytes one at a time, which is sound because the bytes of a multi-byte
    // character are all 0x80 or above and cannot look like a backslash or a quote.
    for (char c : device::ToUtf8(s)) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// The string a REG_SZ value holds, when a quoted string carries it exactly.
bool AsQuotedString(const std::string &data, std::u16string *out)
{
    // The data must be whole UTF-16 units ending in one NUL, which is removed because the parser
    // adds it again. An inner NUL, or a second one at the end, stays in s and fails Writable, so
    // such a value goes out as hex(1).
    if (data.size() < 2 || data.size() % 2)
        return false;
    std::u16string s = Utf16Units(data);
    if (s.back() != 0)
        return false;
    s.pop_back();
    if (!Writable(s))
        return false;
    *out = std::move(s);
    return true;
}

void HexData(const std::string &prefix, const std::string &data, std::string *out)
{
    static const char kDigits[] = "0123456789abcdef";
    // The name and type count towards the first line's width. With "@=hex:" the column starts at 6
    // and each byte with its comma adds 3, so the line breaks after 24 bytes, at column 78; later
    // lines start at 2 and hold 25.
    size_t column = prefix.size();
    *out += prefix;
    for (size_t i = 0; i < data.size(); ++i) {
        unsigned char b = (unsigned char)data[i];
        *out += kDigits[b >> 4];
        *out += kDigits[b & 15];
        column += 2;
        // The last byte gets no comma, since the parser refuses one with nothing after it. Breaks
        // come only after a comma, so no byte is split and no backslash ends the data.
        if (i + 1 < data.size()) {
            *out += ',';
            ++column;
            // regedit's wrapping: lines of about 80 columns, continued with
            // a backslash and indented by two spaces.
            if (column > 76) {
                *out += "\\\r\n  ";
                column = 2;
            }
        }
    }
    *out += "\r\n";
}

}  // namespace

std::string Utf16Bytes(const std::u16string &s)
{
    std::string out;
    out.reserve(s.size() * 2);
    for (char16_t c : s) {
        // Low byte first, built by hand so that the machine's byte order does not matter: U+20AC
        // gives AC 20.
        out += (char)(c & 0xFF);
        out += (char)(c >> 8);
    }
    return out;
}

std::u16string Utf16Units(const std::string &bytes)
{
    std::u16string s(bytes.size() / 2, u'\0');
    // The casts to unsigned char keep bytes from 0x80 up from being sign-extended and spoiling the
    // other half of the unit.
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = (char16_t)((unsigned char)bytes[2 * i] | ((unsigned char)bytes[2 * i + 1] << 8));
    return s;
}

const char16_t *RootName(Root root)
{
    for (const auto &r : kRoots)
        if (r.root == root)
            return r.name;
    return u"";
}

const char16_t *RootShortName(Root root)
{
    for (const auto &r : kRoots)
        if (r.root == root)
            return r.short_name;
    return u"";
}

bool ParseKeyPath(const std::u16string &text, Root *root, std::u16string *path, std::string *why)
{
    // Without a backslash slash is npos, so the whole text is taken as the root and the path stays
    // empty, meaning the root key itself.
    size_t slash = text.find(u'\\');
    std::u16string first = text.substr(0, slash);
    const RootEntry *found = nullptr;
    for (const auto &r : kRoots)
        if (EqualsIgnoringAsciiCase(first, r.name) || EqualsIgnoringAsciiCase(first, r.short_name))
            found = &r;
    if (!found) {
        *why = "unknown root key '" + device::ToUtf8(first) +
               "' (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT, HKEY_USERS or HKLM, HKCU, HKCR, HKU)";
        return false;
    }
    path->clear();
    if (slash != std::u16string::npos) {
        size_t pos = slash + 1;
        // Checks every name before the path is copied as one piece. For "HKLM\Software\Velmor" it
        // sees "Software" at depth 1 and "Velmor" at depth 2, then stops. "HKLM\" leaves a name of
        // length zero and is refused, which keeps trailing backslashes out of the path.
        for (size_t depth = 1;; ++depth) {
            if (depth > kMaxKeyDepth) {
                *why = "the key is more than 512 levels deep below its root (the registry's limit)";
                return false;
            }
            size_t next = text.find(u'\\', pos);
            size_t len = (next == std::u16string::npos ? text.size() : next) - pos;
            if (len == 0) {
                *why = "empty key name in '" + device::ToUtf8(text) + "' (a doubled or trailing backslash)";
                return false;
            }
            if (len > kMaxKeyName) {
                *why = "a key name is longer than 255 characters";
                return false;
            }
            if (next == std::u16string::npos)
                break;
            pos = next + 1;
        }
        *path = text.substr(slash + 1);
    }
    *root = found->root;
    return true;
}

StartCheck CheckStart(const std::string &head, std::string *why)
{
    size_t from = 0;
    bool utf16 = false;
    // Tests the marks in the same order as Decode, so the two must be changed together.
    if (StartsWithBytes(head, "\xFF\xFE", 2)) {
        if (StartsLikeHeader8(head, 2)) {
            *why = kMarkWithoutUtf16;
            return StartCheck::Refused;
        }
        from = 2;
        utf16 = true;
    } else if (StartsWithBytes(head, "\xFE\xFF", 2)) {
        *why = "the file is UTF-16 big-endian; save it as UTF-16LE or UTF-8";
        return StartCheck::Refused;
    } else if (StartsWithBytes(head, "\xEF\xBB\xBF", 3)) {
        from = 3;
    } else if (head.size() >= 2 && head[0] != 0 && head[1] == 0) {
        utf16 = true;
    }
    // Compare what there is of the first line with the two headers.
    size_t step = utf16 ? 2 : 1;
    bool matches4 = true, matches5 = true;
    size_t n = 0;
    // Stops before half a UTF-16 unit at the end of head; n counts characters while i counts
    // bytes.
    for (size_t i = from; i + step <= head.size(); i += step, ++n) {
        char16_t c = utf16 ? (char16_t)((unsigned char)head[i] | ((unsigned char)head[i + 1] << 8))
                           : (char16_t)(unsigned char)head[i];
        if (c == u'\r' || c == u'\n')
            break;
        // Once false, a flag stays false, so both end up false at the first character that rules
        // out the second header as well. The bound on n comes first to keep the index inside the
        // header text.
        matches4 = matches4 && n < 8 && kHeader4[n] == c;
        matches5 = matches5 && n < 36 && kHeader5[n] == c;
        if (!matches4 && !matches5) {
            *why = "not a registry file: the first line must be REGEDIT4 or Windows Registry Editor Version 5.00";
            return StartCheck::Refused;
        }
        // Eight matching characters are all of "REGEDIT4" or the "Windows " of the other header.
        // The rest of the line is left for Parse to check.
        if (n + 1 >= 8)
            return StartCheck::Starts;
    }
    return StartCheck::Undecided;
}

bool Parse(const std::string &bytes, File *out, Error *error)
{
    *out = File();
    std::u16string text;
    if (!Decode(bytes, &text, error))
        return false;
    std::vector<std::u16string> lines = SplitLines(text);
    // Covers every line before parsing starts, comments included, so a NUL further down is
    // reported ahead of a syntax error above it.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(u'\0') != std::u16string::npos) {
            *error = {(int)i + 1, "the line holds a NUL character"};
            return false;
        }
    }
    // Parsed into a local so that the operations read before a fault do not reach the caller; *out
    // stays as it was reset above.
    File file;
    Parser parser(lines, &file, error);
    if (!parser.Run())
        return false;
    *out = std::move(file);
    return true;
}

bool Write(const std::vector<Key> &keys, std::string *out, std::string *why)
{
    // The 5.00 header matters to the data too: under REGEDIT4 the parser would take the bytes of
    // hex(1), hex(2) and hex(7) as ANSI and convert them a second time.
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
    for (const Key &key : keys) {
        // Nothing has been stored in *out at this point, so a refusal here or at a value name
        // leaves the caller's string unchanged.
        if (!Writable(key.path)) {
            *why = "the key " + device::ToUtf8(RootShortName(key.root)) + "\\" + device::ToUtf8(key.path) +
                   " has a name that a .reg file cannot hold";
            return false;
        }
        text += "[" + device::ToUtf8(RootName(key.root));
        if (!key.path.empty())
            text += "\\" + device::ToUtf8(key.path);
        text += "]\r\n";
        for (const auto &v : key.values) {
            if (!Writable(v.name)) {
                *why = "a value of " + device::ToUtf8(RootShortName(key.root)) + "\\" + device::ToUtf8(key.path) +
                       " has a name that a .reg file cannot hold";
                return false;
            }
            std::string name = v.name.empty() ? "@" : Quoted(v.name);
            std::u16string str;
            // The short notations are used only when they give the same bytes back. A string that
            // cannot be quoted and a dword that is not 4 bytes long drop to the last branch and
            // keep their type as hex(1) or hex(4).
            if (v.type == kSz && AsQuotedString(v.data, &str)) {
                text += name + "=" + Quoted(str) + "\r\n";
            } else if (v.type == kDword && v.data.size() == 4) {
                uint32_t d = 0;
                // Goes from the highest byte down, undoing the order Dword stores: 2b 1a 00 00 is
                // written as dword:00001a2b.
                for (int i = 3; i >= 0; --i)
                    d = (d << 8) | (unsigned char)v.data[i];
                char buf[16];
                snprintf(buf, sizeof buf, "dword:%08x", d);
                text += name + "=" + buf + "\r\n";
            } else if (v.type == kBinary) {
                HexData(name + "=hex:", v.data, &text);
            } else {
                char buf[24];
                // The type is written in hex because the parser reads it in hex; type 11 becomes
                // hex(b).
                snprintf(buf, sizeof buf, "=hex(%x):", v.type);
                HexData(name + buf, v.data, &text);
            }
        }
        text += "\r\n";
    }
    *out = std::move(text);
    return true;
}

// The two bytes in front are the mark by which Decode recognises UTF-16LE. Line ends are not
// touched, so the text must already have those wanted in the file.
std::string AsRegistryEditorFile(const std::string &text)
{
    return "\xFF\xFE" + Utf16Bytes(device::ToUtf16(text));
}

}  // namespace regfile
