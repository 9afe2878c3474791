// The requests of the forwarding dialogs: a query's results taken into the
// caller's record (against the real stand-in), an update built from the
// record by condition name, and the check for active conditions without a
// number.

#include <windows.h>

#include "forwarding/cfrequest.h"
#include "forwarding_test.h"

namespace {

using CFRequestTest = ForwardingTest;

// Drives a query from the forwarding dialogs end to end: the shared request g_CFQueryRequest is
// prepared, handed to the library, and its results are copied into a caller's VideoCFInfo once the
// result message has arrived. Other tests skip the library and write into the global requests
// themselves, to pin how fields pass between record and request in both directions. The requests
// are globals, so what one step leaves in them is what the next step sees.
class CFRequestQueryTest : public ForwardingTest {
protected:
    // Fills info only when the result code is CF_QUERY_DONE; with another code the record stays as
    // it was. Callers therefore assert the code before they look at a field.
    WPARAM Query(VideoCFInfo *info)
    {
        // Preparation comes first because it selects the four conditions and sets the message that
        // WaitForResult waits for.
        PrepareCFQuery(&g_CFQueryRequest, NotifyWindow());
        VTLib_GetCF(&g_CFQueryRequest);
        WPARAM code = WaitForResult();
        if (code == CF_QUERY_DONE)
            TakeCFQueryResult(&g_CFQueryRequest, info);
        return code;
    }
};

// The number is chosen per condition: busy has an empty network number, so "0123" comes from the
// store, while "+49 30 1" beats "stored". No-answer has a number in neither place and ends up
// empty.
TEST_F(CFRequestQueryTest, NetworkNumberWinsAndAMissingOneComesFromTheStore)
{
    reg::SetString(reg::kHKLM, u"Software\\Velmor\\VideoService", u"stbusy", u"0123");
    reg::SetString(reg::kHKLM, u"Software\\Velmor\\VideoService", u"stAllCall", u"stored");
    reg::SetString(reg::kHKLM, u"Software\\Velmor\\VideoService", u"stUnavailiable", u"0456");
    SetNetwork(vtnet::kBusy, true, u"");  // on, but the network gives no number
    SetNetwork(vtnet::kAllCall, true, u"+49 30 1");
    VideoCFInfo info;
    memset(&info, 0, sizeof info);
    // Nonzero start values make the outcome visible: bCancelled must be cleared by the take, while
    // the 7 in bNoAnsChanged would expose a flag that was reset or reduced to 1.
    info.bCancelled = 1;
    info.bBusyChanged = 1;
    info.bNoAnsChanged = 7;
    ASSERT_EQ((WPARAM)CF_QUERY_DONE, Query(&info));
    EXPECT_EQ(1u, info.bBusy);
    EXPECT_EQ(u"0123", std::u16string(info.szBusy));
    EXPECT_EQ(1u, info.bAllCall);
    EXPECT_EQ(u"+49 30 1", std::u16string(info.szAllCall));
    EXPECT_EQ(0u, info.bUnavailable);
    EXPECT_EQ(u"0456", std::u16string(info.szUnavailable));  // off: the network gave no number
    EXPECT_EQ(u"", std::u16string(info.szNoAns));
    EXPECT_EQ(1u, info.bDone);
    EXPECT_EQ(0u, info.bCancelled);
    // The changed flags are the caller's.
    EXPECT_EQ(1u, info.bBusyChanged);
    EXPECT_EQ(7u, info.bNoAnsChanged);
}

// The index counts five-second steps from zero, rounded down: seconds / 5 - 1. So 20 gives 3, 7
// gives 0, and anything below 5 gives -1, which is why the index has to be signed.
TEST_F(CFRequestQueryTest, NoAnswerTimeBecomesAnIndex)
{
    struct Case {
        uint32_t seconds;
        LONG index;
    } cases[] = {{20, 3}, {30, 5}, {7, 0}, {0, -1}, {60, 11}, {5, 0}, {4, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seconds);
        SetNoAnsTime(c.seconds);
        // A fresh record for each case keeps an index from the previous one from passing the
        // check.
        VideoCFInfo info;
        memset(&info, 0, sizeof info);
        ASSERT_EQ((WPARAM)CF_QUERY_DONE, Query(&info));
        EXPECT_EQ(c.index, info.nNoAnsDelay);
    }
}

// States are copied value for value, and a later query starts from what the
// previous one left in the request.
TEST_F(CFRequestQueryTest, StatesAreCopiedAsTheLibraryLeftThem)
{
    // The values 5 and 9 would show a copy that reduces states to 0 or 1. They are set before
    // PrepareCFQuery to prove that preparing does not clear them.
    g_CFQueryRequest.NoAns.bActive = 5;
    g_CFQueryRequest.Busy.bActive = 9;
    SetField(g_CFQueryRequest.Busy.szNumber, u"leftover");
    PrepareCFQuery(&g_CFQueryRequest, NotifyWindow());
    EXPECT_EQ(5u, g_CFQueryRequest.NoAns.bActive);
    EXPECT_EQ(u"leftover", std::u16string(g_CFQueryRequest.Busy.szNumber));
    // The AND is 1 only if the lowest bit is set in all four, so a single unselected condition
    // makes it fail.
    EXPECT_EQ(1u, g_CFQueryRequest.AllCall.bSelected & g_CFQueryRequest.Busy.bSelected &
                      g_CFQueryRequest.NoAns.bSelected & g_CFQueryRequest.Unavailable.bSelected);
    EXPECT_EQ((UINT)WM_CFRESULT, g_CFQueryRequest.uNotifyMsg);
    VideoCFInfo info;
    memset(&info, 0, sizeof info);
    TakeCFQueryResult(&g_CFQueryRequest, &info);
    EXPECT_EQ(5u, info.bNoAns);
    EXPECT_EQ(9u, info.bBusy);
}

// A number the library left without a terminator is cut at the field's end.
TEST_F(CFRequestTest, UnterminatedNumberFromTheLibraryStaysInItsField)
{
    // All CF_NUMBER_UNITS units are filled, leaving no room for a terminator. The copy must keep
    // one unit less and end the string itself, or reading szAllCall as a string would run past the
    // field.
    for (int i = 0; i < CF_NUMBER_UNITS; ++i)
        g_CFQueryRequest.AllCall.szNumber[i] = u'8';
    g_CFQueryRequest.Busy.bSelected = 1;  // what follows the number in the request is not zero
    VideoCFInfo info;
    memset(&info, 0, sizeof info);
    TakeCFQueryResult(&g_CFQueryRequest, &info);
    EXPECT_EQ(std::u16string(CF_NUMBER_UNITS - 1, u'8'), std::u16string(info.szAllCall));
}

// Each changed flag becomes bSelected, each state becomes bActive, and the numbers differ so that
// a mix-up between conditions shows.
TEST_F(CFRequestTest, UpdateIsBuiltByConditionName)
{
    VideoCFInfo info;
    memset(&info, 0, sizeof info);
    info.bAllCall = 1;
    info.bAllCallChanged = 1;
    SetField(info.szAllCall, u"1111");
    // An unchanged condition is not selected, yet its number "2222" is still carried into the
    // request.
    info.bNoAns = 0;
    info.bNoAnsChanged = 0;
    SetField(info.szNoAns, u"2222");
    info.bUnavailable = 1;
    info.bUnavailableChanged = 1;
    SetField(info.szUnavailable, u"3333");
    // Changed and off together ask for the condition to be switched off: selected 1, active 0.
    info.bBusy = 0;
    info.bBusyChanged = 1;
    SetField(info.szBusy, u"4444");
    // The reverse of the query's index: (2 + 1) * 5 gives 15 seconds.
    info.nNoAnsDelay = 2;
    HWND hwnd = NotifyWindow();
    PrepareCFSet(&g_CFSetRequest, hwnd, &info);
    const VideoCFRequest &r = g_CFSetRequest;
    EXPECT_EQ(hwnd, r.hwndNotify);
    EXPECT_EQ((UINT)WM_CFRESULT, r.uNotifyMsg);
    EXPECT_EQ(1u, r.AllCall.bSelected);
    EXPECT_EQ(1u, r.AllCall.bActive);
    EXPECT_EQ(u"1111", std::u16string(r.AllCall.szNumber));
    EXPECT_EQ(0u, r.NoAns.bSelected);
    EXPECT_EQ(u"2222", std::u16string(r.NoAns.szNumber));
    EXPECT_EQ(1u, r.Unavailable.bActive);
    EXPECT_EQ(u"3333", std::u16string(r.Unavailable.szNumber));
    EXPECT_EQ(1u, r.Busy.bSelected);
    EXPECT_EQ(0u, r.Busy.bActive);
    EXPECT_EQ(u"4444", std::u16string(r.Busy.szNumber));
    EXPECT_EQ(15u, r.dwNoAnsTime);

    // The index's range is not checked here: -1 gives 0 s, 11 gives 60 s.
    info.nNoAnsDelay = -1;
    PrepareCFSet(&g_CFSetRequest, hwnd, &info);
    EXPECT_EQ(0u, g_CFSetRequest.dwNoAnsTime);
    info.nNoAnsDelay = 11;
    PrepareCFSet(&g_CFSetRequest, hwnd, &info);
    EXPECT_EQ(60u, g_CFSetRequest.dwNoAnsTime);
}

// One condition that is on with an empty number is enough for 0. Any nonzero state counts as on,
// as the row with 2 shows, and bSelected plays no part.
TEST_F(CFRequestTest, RequestIsIncompleteWhenAnActiveConditionHasNoNumber)
{
    struct Case {
        const char *what;
        // The member pointer lets a row pick its condition; the other three stay zeroed, so they
        // are off and cannot affect the result.
        CFCondition VideoCFRequest::*condition;
        DWORD active;
        const char16_t *number;
        DWORD selected;
        int complete;
    } cases[] = {
        {"all off, no numbers", &VideoCFRequest::AllCall, 0, u"", 1, 1},
        {"allcall on without a number", &VideoCFRequest::AllCall, 1, u"", 1, 0},
        {"busy on without a number", &VideoCFRequest::Busy, 1, u"", 1, 0},
        {"noans on without a number, not selected", &VideoCFRequest::NoAns, 1, u"", 0, 0},
        {"unavailable 2 without a number", &VideoCFRequest::Unavailable, 2, u"", 1, 0},
        {"noans on with a number", &VideoCFRequest::NoAns, 1, u"0123", 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VideoCFRequest r;
        memset(&r, 0, sizeof r);
        (r.*c.condition).bActive = c.active;
        (r.*c.condition).bSelected = c.selected;
        SetField((r.*c.condition).szNumber, c.number);
        EXPECT_EQ(c.complete, IsCFRequestComplete(&r));
    }
}

}  // namespace
