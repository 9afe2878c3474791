// The tab control and the list view on their own: their messages, the
// notifications a tap brings, and how the tabs paint at both densities.

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "coredll/automation/automation.h"
#include "fixtures/sheetfixture.h"
#include "testing/testsupport.h"

namespace {

// Guards g_events, which HostProc fills on the dialog's UI thread while the test body empties it
// on its own thread.
std::mutex g_mu;
std::vector<std::string> g_events;
// HostProc's answer to TCN_SELCHANGING; nonzero keeps the old selection. SetUp puts it back to 0,
// so one test's refusal does not reach the next.
LRESULT g_refuse_selchanging = 0;

void Log(const std::string &e)
{
    std::lock_guard<std::mutex> lock(g_mu);
    g_events.push_back(e);
}

// Swapping under the lock hands over the log and empties it in one step, so each check sees just
// the events since the previous call.
std::vector<std::string> TakeEvents()
{
    std::lock_guard<std::mutex> lock(g_mu);
    std::vector<std::string> out;
    out.swap(g_events);
    return out;
}

INT_PTR CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG)
        return TRUE;
    if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        EndDialog(hwnd, IDCANCEL);
        return TRUE;
    }
    if (msg != WM_NOTIFY)
        return FALSE;
    const NMHDR *h = (const NMHDR *)lParam;
    if (h->code == LVN_ITEMCHANGED) {
        const NMLISTVIEW *n = (const NMLISTVIEW *)lParam;
        // The states are bit sets: LVIS_FOCUSED is 1 and LVIS_SELECTED is 2, so "0->3" means a row
        // gained both at once.
        Log("changed " + std::to_string(n->iItem) + " " + std::to_string(n->uOldState) + "->" +
            std::to_string(n->uNewState));
    } else if (h->code == NM_CLICK || h->code == NM_DBLCLK) {
        const NMITEMACTIVATE *n = (const NMITEMACTIVATE *)lParam;
        Log(std::string(h->code == NM_CLICK ? "click " : "dblclk ") + std::to_string(n->iItem));
    } else if (h->code == TCN_SELCHANGING) {
        Log("selchanging");
        // A dialog procedure's return value only says that the message was handled. The answer
        // itself travels in DWLP_MSGRESULT and counts only when TRUE is returned, so both lines
        // are needed.
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, g_refuse_selchanging);
        return TRUE;
    } else if (h->code == TCN_SELCHANGE) {
        // Asks the control instead of the notification, which carries no index. Choose stores the
        // new selection before it sends TCN_SELCHANGE, so this logs the tab just chosen.
        Log("selchange " + std::to_string(SendMessageW(h->hwndFrom, TCM_GETCURSEL, 0, 0)));
    }
    return TRUE;
}

// A dialog of the fixture on a UI thread of its own.
class ControlsTest : public testing_support::FreshImageTest {
protected:
    void SetUp() override
    {
        FreshImageTest::SetUp();
        module_ = LoadLibraryW(TEXT("sheetfixture.dll"));
        ASSERT_NE(module_, nullptr);
        LoadLibraryW(TEXT("commctrl.dll"));
        // Drops anything an earlier test left behind, before the new UI thread can log.
        TakeEvents();
        g_refuse_selchanging = 0;
        // DialogBoxParamW runs the dialog's message loop and returns only after EndDialog, so this
        // thread lives as long as the dialog does.
        ui_ = std::thread([this] { DialogBoxParamW(module_, MAKEINTRESOURCEW(IDD_LIST), nullptr, HostProc, 0); });
        dlg_ = wince::WaitForUiWindow(wince::WindowQuery().Text(u"List").TopLevel());
        ASSERT_NE(dlg_, nullptr);
        list_ = GetDlgItem(dlg_, IDC_LIST_VIEW);
        ASSERT_NE(list_, nullptr);
    }
    void TearDown() override
    {
        // IDCANCEL makes HostProc call EndDialog, which ends the UI thread's loop and lets the
        // join finish. The join comes before FreeLibrary because that thread runs a dialog from
        // the module.
        if (dlg_)
            PostMessageW(dlg_, WM_COMMAND, IDCANCEL, 0);
        if (ui_.joinable())
            ui_.join();
        FreeLibrary(module_);
        FreshImageTest::TearDown();
    }

    // Fills two columns, checking that each insertion returns the expected index. The number's
    // last digit is the row index, so row 1 gets "555-1"; that yields a digit for at most ten
    // rows.
    void AddRows(std::initializer_list<const char16_t *> rows)
    {
        LVCOLUMNW col = {};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.cx = 80;
        col.pszText = (LPWSTR)u"Name";
        ASSERT_EQ(SendMessageW(list_, LVM_INSERTCOLUMNW, 0, (LPARAM)&col), 0);
        col.pszText = (LPWSTR)u"Number";
        ASSERT_EQ(SendMessageW(list_, LVM_INSERTCOLUMNW, 1, (LPARAM)&col), 1);
        int i = 0;
        for (const char16_t *r : rows) {
            LVITEMW it = {};
            it.mask = LVIF_TEXT;
            it.iItem = i;
            it.pszText = (LPWSTR)r;
            ASSERT_EQ(SendMessageW(list_, LVM_INSERTITEMW, 0, (LPARAM)&it), i);
            std::u16string num = u"555-" + std::u16string(1, (char16_t)(u'0' + i));
            it.iSubItem = 1;
            it.pszText = (LPWSTR)num.c_str();
            ASSERT_TRUE(SendMessageW(list_, LVM_SETITEMTEXTW, (WPARAM)i, (LPARAM)&it));
            ++i;
        }
        wince::WaitForWindowThread(list_);
        // Filling the list may notify too; clearing the log leaves the tests only the events they
        // cause themselves.
        TakeEvents();
    }

    wince::ListViewState Read()
    {
        wince::ListViewState st;
        EXPECT_TRUE(wince::ReadListView(list_, &st)) << wince::LastAutomationError();
        return st;
    }

    HMODULE module_ = nullptr;
    std::thread ui_;
    HWND dlg_ = nullptr;
    HWND list_ = nullptr;
};

TEST_F(ControlsTest, ListViewHoldsItsRowsAndColumns)
{
    AddRows({u"Anna", u"Bert", u"Carl"});
    wince::ListViewState st = Read();
    EXPECT_EQ(st.columns, (std::vector<std::u16string>{u"Name", u"Number"}));
    ASSERT_EQ(st.rows.size(), 3u);
    EXPECT_EQ(st.rows[1], (std::vector<std::u16string>{u"Bert", u"555-1"}));
    EXPECT_EQ(st.selected, -1);

    // A short buffer gets what fits and its terminator.
    WCHAR buf[3];
    LVITEMW it = {};
    it.pszText = buf;
    // The size counts the terminator: of "Carl", two characters fit beside it, and the returned
    // length 2 leaves it out.
    it.cchTextMax = 3;
    EXPECT_EQ(SendMessageW(list_, LVM_GETITEMTEXTW, 2, (LPARAM)&it), 2);
    EXPECT_EQ(std::u16string((const char16_t *)buf), u"Ca");
    // Rows that are not there.
    EXPECT_EQ(SendMessageW(list_, LVM_GETITEMTEXTW, 9, (LPARAM)&it), 0);
    // A missing row must empty the buffer, or the "Ca" of the earlier call would pass for its
    // text.
    EXPECT_EQ(buf[0], 0);
    EXPECT_FALSE(SendMessageW(list_, LVM_SETITEMTEXTW, 9, (LPARAM)&it));
    EXPECT_EQ(SendMessageW(list_, LVM_GETITEMSTATE, 9, LVIS_SELECTED), 0);
    // An insertion past the end lands at the end.
    LVITEMW add = {};
    add.mask = LVIF_TEXT;
    add.iItem = 50;
    add.pszText = (LPWSTR)u"Dora";
    EXPECT_EQ(SendMessageW(list_, LVM_INSERTITEMW, 0, (LPARAM)&add), 3);

    EXPECT_TRUE(SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0));
    EXPECT_EQ(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(ControlsTest, ATapSelectsOneRowWithItsNotifications)
{
    AddRows({u"Anna", u"Bert", u"Carl"});
    ASSERT_TRUE(wince::ChooseListViewItem(list_, 1)) << wince::LastAutomationError();
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"changed 1 0->3", "click 1"}));
    ASSERT_TRUE(wince::ChooseListViewItemText(list_, u"Carl"));
    // The old row loses its state before the new one gains it, and the click comes last.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"changed 1 3->0", "changed 2 0->3", "click 2"}));
    wince::ListViewState st = Read();
    EXPECT_EQ(st.selected, 2);
    EXPECT_EQ(st.focused, 2);
    EXPECT_EQ(SendMessageW(list_, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED), 2);
    // The search begins after the given row, so starting at the selected row 2 finds nothing,
    // while -1 above starts before the first row.
    EXPECT_EQ(SendMessageW(list_, LVM_GETNEXTITEM, 2, LVNI_SELECTED), -1);
    ASSERT_TRUE(wince::ChooseListViewItem(list_, 2, true));
    // Row 2 is already selected and focused, so the double tap brings no "changed" entry.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"click 2", "dblclk 2"}));
}

TEST_F(ControlsTest, SetItemStateKeepsOneSelectionAndAnnouncesIt)
{
    AddRows({u"Anna", u"Bert"});
    LVITEMW it = {};
    it.state = LVIS_SELECTED;
    // Only the selected bit is in the mask, so focus stays as it was and the log shows 2 where a
    // tap gives 3.
    it.stateMask = LVIS_SELECTED;
    ASSERT_TRUE(SendMessageW(list_, LVM_SETITEMSTATE, 0, (LPARAM)&it));
    ASSERT_TRUE(SendMessageW(list_, LVM_SETITEMSTATE, 1, (LPARAM)&it));
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"changed 0 0->2", "changed 0 2->0", "changed 1 0->2"}));
    EXPECT_EQ(SendMessageW(list_, LVM_GETITEMSTATE, 1, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED);
    // Setting what is there already changes nothing and says nothing.
    ASSERT_TRUE(SendMessageW(list_, LVM_SETITEMSTATE, 1, (LPARAM)&it));
    EXPECT_TRUE(TakeEvents().empty());
    // Clearing every row.
    it.state = 0;
    ASSERT_TRUE(SendMessageW(list_, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&it));
    // The index -1 addresses every row, but only row 1 had a bit to lose, hence a single
    // notification.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"changed 1 2->0"}));
    EXPECT_EQ(Read().selected, -1);
}

TEST_F(ControlsTest, EnsureVisibleScrollsARowIntoView)
{
    AddRows({u"0", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9"});
    const int per = (int)SendMessageW(list_, LVM_GETCOUNTPERPAGE, 0, 0);
    // If all ten rows fitted on a page, nothing would scroll and the check below would prove
    // nothing.
    ASSERT_LT(per, 10);
    ASSERT_TRUE(wince::ChooseListViewItem(list_, 9));
    // Row 9 becomes the last visible row: with 4 rows per page, for example, the top row is 6.
    EXPECT_EQ(SendMessageW(list_, LVM_GETTOPINDEX, 0, 0), 10 - per);
    EXPECT_EQ(Read().selected, 9);
}

// A tab control on the dialog, made by the test's UI thread.
HWND MakeTabs(HWND dlg, DWORD style)
{
    // The window belongs to the thread that calls this, here the test body's, so that thread's
    // SendMessageW calls run TabWndProc directly. For a child window the menu argument is its id,
    // 77.
    return CreateWindowExW(0, WC_TABCONTROLW, TEXT(""), WS_CHILD | WS_VISIBLE | style, 0, 70, 200, 40, dlg,
                           (HMENU)77, nullptr, nullptr);
}

TEST_F(ControlsTest, TabControlNotifiesATapAndMayRefuseIt)
{
    // The control belongs to the test's thread, its parent to the UI
    // thread: the notifications reach the parent as sent messages.
    HWND tab = MakeTabs(dlg_, TCS_BOTTOM);
    ASSERT_NE(tab, nullptr);
    for (const char16_t *t : {u"One", u"Two", u"Three"}) {
        TCITEMW it = {};
        it.mask = TCIF_TEXT;
        it.pszText = (LPWSTR)t;
        // The current count as the index appends each tab.
        SendMessageW(tab, TCM_INSERTITEMW, SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0), (LPARAM)&it);
    }
    EXPECT_EQ(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0), 3);
    // The first insertion selects tab 0; the later ones land behind it and leave the selection
    // alone.
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 0);
    RECT r0, r1;
    ASSERT_TRUE(SendMessageW(tab, TCM_GETITEMRECT, 0, (LPARAM)&r0));
    ASSERT_TRUE(SendMessageW(tab, TCM_GETITEMRECT, 1, (LPARAM)&r1));
    EXPECT_EQ(r0.right, r1.left);
    EXPECT_EQ(r0.bottom, 40);  // TCS_BOTTOM: the strip along the bottom
    RECT area = {0, 0, 200, 40};
    SendMessageW(tab, TCM_ADJUSTRECT, FALSE, (LPARAM)&area);
    EXPECT_EQ(area.top, 0);
    // Both sides agree even if the strip needs more than the 40 available: the strip is capped at
    // the control's height, and TCM_ADJUSTRECT stops the bottom at the top, so both give 0.
    EXPECT_EQ(area.bottom, r0.top);
    EXPECT_EQ(SendMessageW(tab, TCM_SETCURSEL, 2, 0), 0);
    // An index out of range returns -1 and leaves tab 2 selected, so the tap on tab 1 below is a
    // real change.
    EXPECT_EQ(SendMessageW(tab, TCM_SETCURSEL, 7, 0), -1);
    EXPECT_TRUE(TakeEvents().empty());  // TCM_SETCURSEL tells nobody

    // A tap, sent directly since the control is this thread's.
    SendMessageW(tab, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((r1.left + r1.right) / 2, (r1.top + r1.bottom) / 2));
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"selchanging", "selchange 1"}));
    g_refuse_selchanging = TRUE;
    SendMessageW(tab, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((r0.left + r0.right) / 2, (r0.top + r0.bottom) / 2));
    // Choose returns as soon as the parent refuses, so no "selchange" follows and tab 1 stays
    // selected.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"selchanging"}));
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 1);
    // Only the thread that created a window can destroy it, so this happens here, before TearDown
    // has the UI thread close the parent.
    DestroyWindow(tab);
}

}  // namespace
