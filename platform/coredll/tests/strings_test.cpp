// The WCHAR string functions the pack's code uses (inline in the platform
// headers), the character classes and case mapping behind iswctype and
// _wcslwr, and wsprintfW.

#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <cstdarg>
#include <string>

namespace {

TEST(WcsTest, LengthCopyCompareAndSearch)
{
    EXPECT_EQ(0u, wcslen(TEXT("")));
    EXPECT_EQ(5u, wcslen(TEXT("Phone")));
    WCHAR buf[16];
    memset(buf, 0xFF, sizeof buf);
    EXPECT_EQ(buf, wcscpy(buf, TEXT("Velmor")));
    EXPECT_EQ(std::u16string(u"Velmor"), std::u16string(buf));
    EXPECT_EQ(0, buf[6]) << "the terminator is copied";

    EXPECT_EQ(0, wcscmp(TEXT("abc"), TEXT("abc")));
    EXPECT_LT(wcscmp(TEXT("ab"), TEXT("abc")), 0);
    EXPECT_GT(wcscmp(TEXT("abd"), TEXT("abc")), 0);
    // Units compare as unsigned 16-bit values.
    EXPECT_LT(wcscmp(TEXT("a"), TEXT("\xFFFF")), 0);
    EXPECT_GT(wcscmp(TEXT("\x00E4"), TEXT("z")), 0);

    const WCHAR *path = TEXT("\\my documents\\photo.jpg.png");
    EXPECT_EQ(path + 19, wcsstr(path, TEXT(".jpg")));
    EXPECT_EQ(path + 23, wcsstr(path, TEXT(".png")));
    EXPECT_EQ(nullptr, wcsstr(path, TEXT(".gif")));
    EXPECT_EQ(nullptr, wcsstr(path, TEXT(".PNG")));
    EXPECT_EQ(path, wcsstr(path, TEXT("")));
    // A partial match that restarts inside itself.
    const WCHAR *hay = TEXT("aaab");
    EXPECT_EQ(hay + 1, wcsstr(hay, TEXT("aab")));
    EXPECT_EQ(nullptr, wcsstr(TEXT("ab"), TEXT("abc")));
}

// iswctype's space class is Unicode's White_Space set.
TEST(CharClassTest, SpaceClassIsUnicodeWhiteSpace)
{
    const WCHAR spaces[] = {0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,
                            0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    for (WCHAR c : spaces)
        EXPECT_TRUE(iswctype(c, _SPACE)) << std::hex << (int)c;
    const WCHAR others[] = {0x0000, 0x0008, 0x000E, 0x001C, 0x001F, u'a', u'0', 0x00A1,
                            0x180E, 0x200B, 0x2060, 0xFEFF, 0x3001, 0xFFFF};
    for (WCHAR c : others)
        EXPECT_FALSE(iswctype(c, _SPACE)) << std::hex << (int)c;
    EXPECT_TRUE(iswspace((WCHAR)0x3000));
    EXPECT_TRUE(iswctype(u'7', _DIGIT));
    EXPECT_FALSE(iswctype(u' ', _DIGIT));
}

// Lower- and upper-casing use Unicode's simple case mappings. They are not
// the case folding the registry compares names by.
TEST(CharClassTest, CaseMappingIsUnicodeSimpleCaseMapping)
{
    struct Case {
        WCHAR c, lower, upper;
        bool is_upper, is_lower;
    } cases[] = {
        {u'A', u'a', u'A', true, false},
        {u'z', u'z', u'Z', false, true},
        {u'5', u'5', u'5', false, false},
        {0x00C4, 0x00E4, 0x00C4, true, false},  // Ä
        {0x00FF, 0x00FF, 0x0178, false, true},  // ÿ -> Ÿ
        {0x00B5, 0x00B5, 0x039C, false, true},  // MICRO SIGN stays itself
        {0x03BC, 0x03BC, 0x039C, false, true},  // μ -> Μ
        {0x03A3, 0x03C3, 0x03A3, true, false},  // Σ -> σ
        {0x03C2, 0x03C2, 0x03A3, false, true},  // final sigma stays itself
        {0x03B9, 0x03B9, 0x0399, false, true},  // ι -> Ι
        {0x017F, 0x017F, u'S', false, true},    // long s stays itself
        {0x00DF, 0x00DF, 0x00DF, false, true},  // ß has no simple upper case
        {0x1E9E, 0x00DF, 0x1E9E, true, false},  // capital sharp s
        {0x212A, u'k', 0x212A, true, false},    // KELVIN SIGN
        {0x0130, u'i', 0x0130, true, false},    // I with dot above
        {0x1FB3, 0x1FB3, 0x1FBC, false, true},  // α with ypogegrammeni
        {0x13A0, 0xAB70, 0x13A0, true, false},  // Cherokee capital A
        {0xAB70, 0xAB70, 0x13A0, false, true},  // Cherokee small a stays small
        {0x4E2D, 0x4E2D, 0x4E2D, false, false}, // no case
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.c));
        EXPECT_EQ(c.lower, towlower(c.c));
        EXPECT_EQ(c.upper, towupper(c.c));
        EXPECT_EQ(c.is_upper, iswctype(c.c, _UPPER) != 0);
        EXPECT_EQ(c.is_lower, iswctype(c.c, _LOWER) != 0);
    }
}

TEST(CharClassTest, WcslwrLowersInPlace)
{
    struct Case {
        std::u16string in, out;
    } cases[] = {
        {u"\\My Documents\\Photo.JPG", u"\\my documents\\photo.jpg"},
        {u"\u00C4RGER", u"\u00E4rger"},
        {u"\u039F\u0394\u039F\u03A3 \u03BF\u03B4\u03BF\u03C2", u"\u03BF\u03B4\u03BF\u03C3 \u03BF\u03B4\u03BF\u03C2"},
        {u"5\u00B5m \u212A", u"5\u00B5m k"},
        {u"", u""},
    };
    for (const Case &c : cases) {
        std::u16string s = c.in;
        EXPECT_EQ(&s[0], _wcslwr(&s[0]));
        EXPECT_EQ(c.out, s);
    }
}

std::u16string Fmt(const WCHAR *fmt, ...)
{
    WCHAR buf[WSPRINTF_MAX_UNITS + 8];
    for (WCHAR &c : buf)
        c = 0xFFFF;
    va_list ap;
    va_start(ap, fmt);
    int n = wvsprintfW(buf, fmt, ap);
    va_end(ap);
    EXPECT_GE(n, 0);
    EXPECT_LT(n, WSPRINTF_MAX_UNITS);
    EXPECT_EQ(0, buf[n]) << "terminated where the result says";
    EXPECT_EQ(0xFFFF, buf[WSPRINTF_MAX_UNITS]) << "nothing written past the limit";
    return std::u16string(buf, (size_t)n);
}

// The formats the pack uses, and the conversions, flags and widths around them.
TEST(WsprintfTest, ConversionsFlagsAndWidths)
{
    EXPECT_EQ(u"Software\\Velmor", Fmt(TEXT("Software\\%s"), TEXT("Velmor")));
    EXPECT_EQ(u"07:41:02 VTAPP: start", Fmt(TEXT("%02d:%02d:%02d VTAPP: %s"), 7, 41, 2, TEXT("start")));
    EXPECT_EQ(u"error code:0x80040154", Fmt(TEXT("error code:0x%08x"), 0x80040154u));
    EXPECT_EQ(u"0x0000001f", Fmt(TEXT("0x%08x"), 0x1f));

    EXPECT_EQ(u"-2147483648 4294967295 ffffffff ABC 5", Fmt(TEXT("%d %u %x %X %i"), INT_MIN, -1, -1, 0xabc, 5));
    EXPECT_EQ(u"   42|42   |-0042|42   |", Fmt(TEXT("%5d|%-5d|%05d|%-05d|"), 42, 42, -42, 42));
    EXPECT_EQ(u"0xff 0XFF 0 0x001f", Fmt(TEXT("%#x %#X %#x %#06x"), 255, 255, 0, 0x1f));
    EXPECT_EQ(u"A|  A|b", Fmt(TEXT("%c|%3c|%C"), u'A', u'A', 'b'));
    EXPECT_EQ(u"ab|  abc|abc  |(null)", Fmt(TEXT("%.2s|%5s|%-5s|%s"), TEXT("abcdef"), TEXT("abc"), TEXT("abc"),
                                            (const WCHAR *)nullptr));
    EXPECT_EQ(u"narrow|hs|ls", Fmt(TEXT("%S|%hs|%ls"), "narrow", "hs", TEXT("ls")));
    EXPECT_EQ(u"100% %", Fmt(TEXT("100%% %%")));
    EXPECT_EQ(u"", Fmt(TEXT("")));
}

// Zero padding fills the whole width, however wide.
TEST(WsprintfTest, ZeroPaddingFillsWideFields)
{
    EXPECT_EQ(std::u16string(29, u'0') + u"1", Fmt(TEXT("%030d"), 1));
    EXPECT_EQ(u"-" + std::u16string(38, u'0') + u"7", Fmt(TEXT("%040d"), -7));
    EXPECT_EQ(u"0x" + std::u16string(37, u'0') + u"f", Fmt(TEXT("%#040x"), 15));
    EXPECT_EQ(std::u16string(49, u' ') + u"1", Fmt(TEXT("%50d"), 1));
}

// A precision on a number is its least count of digits, as in printf.
TEST(WsprintfTest, PrecisionOfNumbersIsTheLeastNumberOfDigits)
{
    EXPECT_EQ(u"005|  -005|0x0000ff|42", Fmt(TEXT("%.3d|%6.3d|%#.6x|%.1d"), 5, -5, 255, 42));
}

// h takes the low 16 bits, as a short for %hd; %C and %hc take a char.
TEST(WsprintfTest, ShortAndNarrowArguments)
{
    EXPECT_EQ(u"-32768 32768 2345 -1", Fmt(TEXT("%hd %hu %hx %hd"), 0x18000, 0x18000, 0x12345, 0xFFFF));
    EXPECT_EQ(u"ää", Fmt(TEXT("%C%hc"), (char)0xE4, (char)0xE4));
    // A precision bounds how much of a char string is read.
    const char unterminated[3] = {'a', 'b', 'c'};
    EXPECT_EQ(u"abc", Fmt(TEXT("%.3S"), unterminated));
}

// The output stops at 1024 units with the terminator, whatever asks for more.
TEST(WsprintfTest, OutputStopsAt1024UnitsWithTheTerminator)
{
    std::u16string big(3000, u'a');
    EXPECT_EQ(std::u16string(1023, u'a'), Fmt(TEXT("%s"), big.c_str()));
    EXPECT_EQ(std::u16string(1023, u'a'), Fmt(big.c_str()));
    EXPECT_EQ(std::u16string(1023, u' '), Fmt(TEXT("%2000d"), 5));
    std::u16string huge_width = Fmt(TEXT("%99999999999d|%.99999999999d"), 1, 2);
    EXPECT_EQ(1023u, huge_width.size());
    std::u16string edge = Fmt(TEXT("%1022s%s"), TEXT("x"), TEXT("yz"));
    EXPECT_EQ(std::u16string(1021, u' ') + u"xy", edge);
}

}  // namespace
