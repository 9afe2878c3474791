// The launcher's argument splitter: the quote rule and the block it builds.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "args.h"

namespace {

// The path is 20 units long, 21 with its terminator, and stands as argument 0 in every list these
// tests build.
const char16_t kPath[] = u"\\Windows\\camdial.exe";

// Copies every argument into its own string before the block is freed, because the argv pointers
// point into that block. The checks are EXPECT, not ASSERT, since a gtest ASSERT cannot be used in
// a function that returns a value; a NULL list therefore needs its own early return.
std::vector<std::u16string> Split(const std::u16string &line, const char16_t *path = kPath)
{
    int argc = -1;
    LPWSTR *argv = BuildArgumentList(path, line.c_str(), &argc);
    EXPECT_NE(argv, nullptr);
    std::vector<std::u16string> out;
    if (!argv)
        return out;
    for (int i = 0; i < argc; ++i)
        out.emplace_back(argv[i]);
    EXPECT_EQ(argv[argc], nullptr);
    // LocalFree returns NULL on success, so a non-null result means the block was not released.
    EXPECT_EQ(LocalFree(argv), nullptr);
    return out;
}

// The name becomes the suffix of the generated test's name, so it must be unique in the list and
// hold only letters and digits.
struct SplitCase {
    const char *name;
    std::u16string line;
    std::vector<std::u16string> args;  // after argument 0
};

// gtest finds this overload by argument-dependent lookup and shows the name in place of a byte
// dump.
void PrintTo(const SplitCase &c, std::ostream *os) { *os << c.name; }

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, CutsTheLineByTheQuoteRule)
{
    const SplitCase &c = GetParam();
    // Argument 0 is put in front, so the one comparison also covers the path and the number of
    // arguments.
    std::vector<std::u16string> expect = {kPath};
    expect.insert(expect.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Split(c.line), expect);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SplitTest,
    ::testing::Values(
        SplitCase{"None", u"", {}},
        SplitCase{"WhiteSpaceOnly", u"  \t\r\n\v\f  ", {}},
        SplitCase{"QuotedEmptyPair", u"\"\"", {u""}},
        SplitCase{"QuotedEmptyPairsAndWord", u" \"\"  \"\" x", {u"", u"", u"x"}},
        SplitCase{"QuotedNumber", u"\"+49 30 12\"", {u"+49 30 12"}},
        SplitCase{"UnquotedNumber", u"+49 30 12", {u"+49", u"30", u"12"}},
        SplitCase{"QuotesInsideAnArgument", u"1\"2 3\"4 5", {u"12 34", u"5"}},
        SplitCase{"LeadingAndTrailingSpace", u"   +4930123   ", {u"+4930123"}},
        SplitCase{"TabsSeparate", u"+49\t30\t\t12", {u"+49", u"30", u"12"}},
        SplitCase{"TabKeptInsideQuotes", u"\"+49\t30\"", {u"+49\t30"}},
        // Characters outside ASCII that the platform classes as space.
        SplitCase{"NoBreakSpaceSeparates", u"+49\u00A030", {u"+49", u"30"}},
        SplitCase{"IdeographicSpaceSeparates", u"+49\u300030", {u"+49", u"30"}},
        SplitCase{"OtherUnicodeSpacesSeparate", u"a\u0085b\u1680c\u2000d\u200Ae\u2028f\u2029g\u202Fh\u205Fi",
                  {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i"}},
        SplitCase{"UnicodeSpacesKeptInsideQuotes", u"\"+49\u00A030\u300012\"", {u"+49\u00A030\u300012"}},
        // Zero-width and other format characters are not space.
        SplitCase{"ZeroWidthSpaceIsNoSeparator", u"+49\u200B30\uFEFF12", {u"+49\u200B30\uFEFF12"}},
        SplitCase{"UnbalancedQuoteRunsToTheEnd", u"\"+49 30 12", {u"+49 30 12"}},
        SplitCase{"UnbalancedQuoteAfterArgument", u"+49 30\" 12", {u"+49", u"30 12"}},
        SplitCase{"BackslashIsOrdinary", u"\\\"a b\\\" c\\\\", {u"\\a b\\", u"c\\\\"}},
        SplitCase{"NonAscii", u"\u260E+49 \U0001F4DE \u00E9\u4E2D", {u"\u260E+49", u"\U0001F4DE", u"\u00E9\u4E2D"}}),
    [](const ::testing::TestParamInfo<SplitCase> &info) { return std::string(info.param.name); });

TEST(ArgsTest, VeryLongLineKeepsItsFirstArgumentWhole)
{
    std::u16string number(6000, u'7');
    std::u16string rest;
    for (int i = 0; i < 2000; ++i)
        rest += u" a";
    std::vector<std::u16string> args = Split(number + rest);
    // The path, the number and 2000 short arguments make 2002, so index 2001 is the last one.
    ASSERT_EQ(args.size(), 2002u);
    EXPECT_EQ(args[1], number);
    EXPECT_EQ(args[2001], u"a");
}

TEST(ArgsTest, BlockHoldsPointersFirstThenTheStrings)
{
    int argc = 0;
    // The four arguments need 5 pointer slots and 21 + 3 + 1 + 2 = 27 units; the empty pair takes
    // up just its terminator.
    LPWSTR *argv = BuildArgumentList(kPath, u"ab \"\" c", &argc);
    ASSERT_NE(argv, nullptr);
    ASSERT_EQ(argc, 4);
    // Pointers, the null pointer, then each string with its terminator, in
    // order, and nothing after them.
    const BYTE *strings = (const BYTE *)(argv + 5);
    EXPECT_EQ((const BYTE *)argv[0], strings);
    EXPECT_EQ(argv[1], argv[0] + wcslen(kPath) + 1);
    EXPECT_EQ(argv[2], argv[1] + 3);
    EXPECT_EQ(argv[3], argv[2] + 1);
    EXPECT_EQ(LocalSize(argv), 5 * sizeof(LPWSTR) + (wcslen(kPath) + 1 + 3 + 1 + 2) * sizeof(WCHAR));
    EXPECT_EQ(LocalFree(argv), nullptr);
}

TEST(ArgsTest, NullCommandLineIsAnEmptyOne)
{
    int argc = 0;
    // With no arguments cut, the null pointer follows argument 0 directly, at index 1.
    LPWSTR *argv = BuildArgumentList(kPath, nullptr, &argc);
    ASSERT_NE(argv, nullptr);
    EXPECT_EQ(argc, 1);
    EXPECT_EQ(std::u16string(argv[0]), kPath);
    EXPECT_EQ(argv[1], nullptr);
    LocalFree(argv);
}

}  // namespace
