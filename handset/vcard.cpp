/*
 * Turns the text of a vCard file into contacts, all or nothing. The text is first cut into
 * unfolded lines, and each is then split into a name, parameters and a raw value. ParseVCards
 * walks these with at most one card open, filling it between BEGIN and END and turning it into a
 * contact at END. Values keep their escapes until the property is known, because a structured name
 * has to be cut at its semicolons first. The first error ends the parse, and contacts collect in a
 * local list that reaches the caller only after the last line has passed.
 */
#include "vcard.h"

#include <cctype>
#include <cstdint>

#include "device/text.h"

namespace handset {
namespace {

// One logical line (after unfolding) and the physical line it starts on.
struct Line {
    int number = 0;
    std::string text;
};

// "TYPE=CELL,WORK" makes one Param with two values, while "TYPE=CELL;TYPE=WORK" makes two with one
// each. Readers of the list have to loop over both levels.
struct Param {
    std::string name;                 // upper case; "TYPE" for a bare value
    std::vector<std::string> values;  // as written, quotes removed
};

struct ContentLine {
    std::string name;  // upper case, group removed
    std::vector<Param> params;
    std::string value;  // raw, escapes still in
};

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 sequences pass through
// untouched.
std::string Upper(std::string s)
{
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    return s;
}

// Returns false so that a caller can report and leave in one statement. error may be null when the
// caller does not want the reason.
bool Fail(VCardError *error, int line, const std::string &why)
{
    if (error) {
        error->line = line;
        error->why = why;
    }
    return false;
}

// The length of the UTF-8 sequence at s[i], 0 when it is not a valid one
// (overlong forms, surrogates and code points past U+10FFFF are invalid).
size_t Utf8Length(const std::string &s, size_t i)
{
    unsigned char c = (unsigned char)s[i];
    if (c < 0x80)
        return 1;
    size_t n;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
        n = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        cp = c & 0x07;
    } else {
        // A continuation byte (0x80 to 0xBF) in the lead position ends up here, as do 0xF8 and
        // above.
        return 0;
    }
    if (i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; ++k) {
        unsigned char cc = (unsigned char)s[i + k];
        if ((cc & 0xC0) != 0x80)
            return 0;
        // Each further byte adds six bits: E2 82 AC starts with 0x2, becomes 0x82 and then 0x20AC,
        // the euro sign.
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Indexed by the sequence length: the smallest code point that needs that many bytes. C0 80
    // decodes to 0, which is below 0x80, so it is refused as overlong.
    static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

// Splits the text into physical lines (CRLF, LF or CR), checks the UTF-8 of
// each and joins folded lines (a line starting with a space or a tab
// continues the previous one, without that first character).
bool LogicalLines(const std::string &text, std::vector<Line> *out, VCardError *error)
{
    size_t i = 0;
    // A leading byte order mark is skipped; otherwise it would become part of the first property
    // name and that line would be refused.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        i = 3;
    int number = 0;
    while (i < text.size()) {
        size_t end = text.find_first_of("\r\n", i);
        if (end == std::string::npos)
            end = text.size();
        std::string phys = text.substr(i, end - i);
        ++number;
        i = end;
        // CRLF counts as one line end, so line numbers match what an editor shows. Empty lines are
        // counted too.
        if (i < text.size())
            i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        // Checked before joining, so each physical line must be valid by itself: a character whose
        // bytes are split by a fold is refused.
        for (size_t k = 0; k < phys.size();) {
            size_t n = Utf8Length(phys, k);
            if (n == 0)
                return Fail(error, number, "the line is not valid UTF-8");
            if (n == 1 && (unsigned char)phys[k] < 0x20 && phys[k] != '\t')
                return Fail(error, number, "the line holds a control character");
            k += n;
        }
        if (!phys.empty() && (phys[0] == ' ' || phys[0] == '\t')) {
            if (out->empty())
                return Fail(error, number, "a continuation line with nothing to continue");
            // "FN:Jane" followed by " Doe" becomes "FN:JaneDoe"; a space meant for the text must
            // be there in addition to the folding one. The joined line keeps the number of its
            // first part for error messages.
            out->back().text += phys.substr(1);
            continue;
        }
        out->push_back({number, phys});
    }
    return true;
}

// name *(";" param) ":" value, with an optional "group." before the name.
bool SplitContentLine(const Line &line, ContentLine *out, VCardError *error)
{
    const std::string &s = line.text;
    size_t i = 0;
    size_t name_start = 0;
    while (i < s.size() && (isalnum((unsigned char)s[i]) || s[i] == '-' || s[i] == '.')) {
        // Each dot moves the start of the name behind it, so "item1.TEL" yields "TEL".
        if (s[i] == '.')
            name_start = i + 1;
        ++i;
    }
    out->name = Upper(s.substr(name_start, i - name_start));
    if (out->name.empty())
        return Fail(error, line.number, "the line has no property name");
    while (i < s.size() && s[i] == ';') {
        ++i;
        Param p;
        size_t ps = i;
        while (i < s.size() && (isalnum((unsigned char)s[i]) || s[i] == '-'))
            ++i;
        std::string pname = Upper(s.substr(ps, i - ps));
        if (pname.empty())
            return Fail(error, line.number, "a parameter without a name");
        if (i < s.size() && s[i] == '=') {
            p.name = pname;
            ++i;
            // One round per comma-separated value; the loop ends at the first character after a
            // value that is not a comma.
            for (;;) {
                std::string v;
                if (i < s.size() && s[i] == '"') {
                    // Inside quotes a comma, semicolon or colon is plain text, so the search goes
                    // straight to the closing quote.
                    size_t close = s.find('"', i + 1);
                    if (close == std::string::npos)
                        return Fail(error, line.number, "a quoted parameter value is not closed");
                    v = s.substr(i + 1, close - i - 1);
                    i = close + 1;
                } else {
                    size_t vs = i;
                    // Stops at a quote as well. A quote in the middle of a value therefore ends
                    // it, and the line then fails the ':' check below.
                    while (i < s.size() && s[i] != ',' && s[i] != ';' && s[i] != ':' && s[i] != '"')
                        ++i;
                    v = s.substr(vs, i - vs);
                }
                p.values.push_back(v);
                if (i < s.size() && s[i] == ',') {
                    ++i;
                    continue;
                }
                break;
            }
        } else {
            // A bare value ("TEL;CELL:") is taken as a type, as readers do.
            p.name = "TYPE";
            p.values.push_back(pname);
        }
        out->params.push_back(p);
    }
    // Also catches leftovers that neither loop accepts, such as a space before the colon.
    if (i >= s.size() || s[i] != ':')
        return Fail(error, line.number, "the line has no ':' after its property name");
    out->value = s.substr(i + 1);
    return true;
}

// A text value with its escapes resolved.
std::string Unescape(const std::string &v)
{
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) {
            char c = v[++i];
            // Any escaped character other than n or N stands for itself. A lone backslash at the
            // end of the value is kept as it is.
            out += (c == 'n' || c == 'N') ? '\n' : c;
        } else {
            out += v[i];
        }
    }
    return out;
}

// Splits a structured value at unescaped ';'.
std::vector<std::string> Components(const std::string &v)
{
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) {
            // Copies the backslash and its partner together so that an escaped ';' does not cut;
            // the escapes are resolved afterwards, part by part. "Doe\;X;Jo" gives "Doe;X" and
            // "Jo".
            parts.back() += v[i];
            parts.back() += v[++i];
        } else if (v[i] == ';') {
            parts.emplace_back();
        } else {
            parts.back() += v[i];
        }
    }
    for (auto &p : parts)
        p = Unescape(p);
    return parts;
}

std::string Trim(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// "prefix given additional family suffix", empty parts left out.
std::string NameFromN(const std::string &value)
{
    std::vector<std::string> c = Components(value);
    // Makes indexes 0 to 4 valid: missing parts become empty and extra ones are dropped.
    c.resize(5);
    std::string out;
    // N stores family, given, additional, prefix, suffix, so the indexes are reordered for
    // display: "Doe;Jane;;Dr.;" becomes "Dr. Jane Doe".
    for (int idx : {3, 1, 2, 0, 4}) {
        std::string part = Trim(c[(size_t)idx]);
        if (part.empty())
            continue;
        if (!out.empty())
            out += ' ';
        out += part;
    }
    return out;
}

bool HasEncoding(const ContentLine &cl)
{
    for (const auto &p : cl.params)
        if (p.name == "ENCODING")
            for (const auto &v : p.values)
                if (Upper(v) != "8BIT")
                    return true;
    return false;
}

std::string FieldOfTypes(const ContentLine &cl)
{
    // The flags are gathered over all parameters before one is chosen, so the order in the file
    // does not matter: "HOME,WORK" and "WORK,HOME" both give "work".
    bool cell = false, work = false, home = false;
    for (const auto &p : cl.params) {
        if (p.name != "TYPE")
            continue;
        for (const auto &v : p.values) {
            std::string t = Upper(Trim(v));
            cell |= t == "CELL";
            work |= t == "WORK";
            home |= t == "HOME";
        }
    }
    if (cell)
        return "mobile";
    if (work)
        return "work";
    if (home)
        return "home";
    return "mobile";
}

// What has been read of the open card so far. fn is already unescaped, while n stays raw because
// NameFromN must split it first.
struct Card {
    int begin_line = 0;
    bool has_version = false;
    std::string fn, n;
    int fn_line = 0, n_line = 0;
    std::vector<pim::ContactNumber> numbers;
};

}  // namespace

bool ParseVCards(const std::string &text, std::vector<pim::Contact> *out, VCardError *error)
{
    out->clear();
    std::vector<Line> lines;
    if (!LogicalLines(text, &lines, error))
        return false;
    std::vector<pim::Contact> contacts;
    bool in_card = false;
    Card card;
    for (const Line &line : lines) {
        if (Trim(line.text).empty())
            continue;
        ContentLine cl;
        if (!SplitContentLine(line, &cl, error))
            return false;
        std::string value = cl.value;
        if (cl.name == "BEGIN") {
            if (Upper(Trim(value)) != "VCARD")
                return Fail(error, line.number, "BEGIN of something other than a VCARD");
            if (in_card)
                return Fail(error, line.number, "a card begins inside the card begun at line " +
                                                    std::to_string(card.begin_line));
            in_card = true;
            // Starts from a fresh Card, so no name, version or number carries over from the card
            // before.
            card = Card();
            card.begin_line = line.number;
            continue;
        }
        if (!in_card)
            return Fail(error, line.number, "content outside BEGIN:VCARD and END:VCARD");
        if (cl.name == "END") {
            if (Upper(Trim(value)) != "VCARD")
                return Fail(error, line.number, "END of something other than a VCARD");
            // Checked at END, so VERSION may stand anywhere in the card. No single line is at
            // fault, so the error points to the BEGIN line.
            if (!card.has_version)
                return Fail(error, card.begin_line, "the card has no VERSION (3.0 is read)");
            // An FN of blanks alone counts as missing, and N is used instead. A card without
            // numbers still becomes a contact.
            std::string name = !Trim(card.fn).empty() ? Trim(card.fn) : NameFromN(card.n);
            if (name.empty())
                return Fail(error, card.begin_line, "the card has no name (FN or N)");
            pim::Contact c;
            c.name = device::ToUtf16(name);
            c.numbers = card.numbers;
            contacts.push_back(std::move(c));
            in_card = false;
            continue;
        }
        if (cl.name == "VERSION") {
            if (Trim(value) != "3.0")
                return Fail(error, line.number, "version " + Trim(value) + " is not read (only 3.0)");
            card.has_version = true;
        } else if (cl.name == "FN" || cl.name == "N" || cl.name == "TEL") {
            // Asked only for the properties that are used, so an encoded photo, for example, does
            // not stop the import.
            if (HasEncoding(cl))
                return Fail(error, line.number, "encoded " + cl.name + " values are not read");
            if (cl.name == "FN") {
                // A repeated FN or N replaces the earlier one, whereas each TEL adds a number.
                card.fn = Unescape(value);
            } else if (cl.name == "N") {
                card.n = value;
            } else {
                std::string number = Trim(Unescape(value));
                // One digit is enough; signs, spaces and other characters stay in the stored
                // number.
                if (number.find_first_of("0123456789") == std::string::npos)
                    return Fail(error, line.number, "TEL without a number");
                card.numbers.push_back({FieldOfTypes(cl), device::ToUtf16(number)});
            }
        }
    }
    if (in_card)
        return Fail(error, card.begin_line, "the card has no END:VCARD");
    *out = std::move(contacts);
    return true;
}

}  // namespace handset
