// The forwarding settings page's two rules, compiled in: which conditions an
// edited record changes against the queried one, and the dial string a
// typed number is sent as.

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "forwarding_test.h"

namespace {

TEST(FilterDialStringTest, KeepsTheDialCharactersInTheirOrder)
{
    struct Case {
        std::u16string typed;
        std::u16string sent;
    } cases[] = {
        {u"(030) 123-45 67", u"0301234567"},
        {u"+49 (30) 1234567", u"+49301234567"},
        // A + after a service code is part of the number.
        {u"*21*+4930123#", u"*21*+4930123#"},
        {u"0301234p56", u"0301234p56"},
        // An upper-case P is the same pause: dropping it would dial 030123456.
        {u"0301234P56", u"0301234p56"},
        {u"0800-CALL-NOW", u"0800"},
        {u"0800-HELP", u"0800p"},
        {u"abc - ()", u""},
        {u"", u""},
        // Digits of other scripts are not dialled.
        {u"\u0661\u0662 \uff13", u""},
        // The longest number the number store reads back.
        {std::u16string(128, u'7'), std::u16string(128, u'7')},
        // Longer than the result holds: cut, never written past it.
        {u"+" + std::u16string(300, u'9'), u"+" + std::u16string(CF_DIALSTRING_UNITS - 2, u'9')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
        const WCHAR *sent = FilterDialString(c.typed.c_str());
        ASSERT_NE(nullptr, sent);
        EXPECT_EQ(c.sent, std::u16string(sent));
    }
    EXPECT_EQ(u"", std::u16string(FilterDialString(nullptr)));
}

TEST(FilterDialStringTest, AnEmptyResultIsNotTheBufferOfTheLastOne)
{
    const WCHAR *first = FilterDialString(u"0301");
    EXPECT_EQ(u"0301", std::u16string(first));
    const WCHAR *none = FilterDialString(u"none");
    EXPECT_EQ(u"", std::u16string(none));
    // The last result's buffer was cleared, not left holding "0301".
    EXPECT_EQ(u"", std::u16string(first));
}

// The queried record of every comparison: forwarding on no answer after 20 s
// and when busy, each to its number.
VideoCFInfo Queried()
{
    VideoCFInfo q;
    memset(&q, 0, sizeof q);
    q.bNoAns = 1;
    SetField(q.szNoAns, u"030 2222");
    q.bBusy = 1;
    SetField(q.szBusy, u"0303333");
    q.nNoAnsDelay = 3;
    return q;
}

TEST(CompareCFInfoTest, MarksTheConditionsThatDiffer)
{
    struct Case {
        const char *what;
        std::function<void(VideoCFInfo *queried, VideoCFInfo *edited)> change;
        int result;
        DWORD all, noans, unavailable, busy;  // the changed flags afterwards
    } cases[] = {
        {"nothing", [](VideoCFInfo *, VideoCFInfo *) {}, 1, 0, 0, 0, 0},
        {"only the delay", [](VideoCFInfo *, VideoCFInfo *e) { e->nNoAnsDelay = 5; }, 0, 0, 1, 0, 0},
        {"a queried state 2 against a checked box",
         [](VideoCFInfo *q, VideoCFInfo *) { q->bBusy = 2; }, 0, 0, 0, 0, 1},
        {"unconditional switched on", [](VideoCFInfo *, VideoCFInfo *e) { e->bAllCall = 1; }, 0, 1, 0, 0, 0},
        {"a number differing only in what the filter drops",
         [](VideoCFInfo *, VideoCFInfo *e) { SetField(e->szNoAns, u"0302222"); }, 0, 0, 1, 0, 0},
        {"a pause typed in the other case",
         [](VideoCFInfo *q, VideoCFInfo *e) {
             SetField(q->szUnavailable, u"0301p2");
             SetField(e->szUnavailable, u"0301P2");
         },
         0, 0, 0, 1, 0},
        {"a number and another state",
         [](VideoCFInfo *, VideoCFInfo *e) {
             SetField(e->szBusy, u"0304444");
             e->bUnavailable = 1;
         },
         0, 0, 0, 1, 1},
        // A mark already set stays: marks are never cleared.
        {"a mark set before", [](VideoCFInfo *, VideoCFInfo *e) { e->bAllCallChanged = 1; }, 1, 1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VideoCFInfo queried = Queried();
        VideoCFInfo edited = Queried();
        c.change(&queried, &edited);
        const VideoCFInfo before = queried;
        EXPECT_EQ(c.result, CompareCFInfo(&queried, &edited));
        EXPECT_EQ(c.all, edited.bAllCallChanged);
        EXPECT_EQ(c.noans, edited.bNoAnsChanged);
        EXPECT_EQ(c.unavailable, edited.bUnavailableChanged);
        EXPECT_EQ(c.busy, edited.bBusyChanged);
        EXPECT_EQ(0, memcmp(&before, &queried, sizeof before)) << "the queried record is only read";
    }
}

}  // namespace
