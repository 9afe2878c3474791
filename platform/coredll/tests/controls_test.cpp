// The standard controls, each on its own under a recording parent: their
// messages, the state they keep and the notifications they send, and
// subclassing one of them.

#include <windows.h>

#include "msgsequence.h"

using msgseq::Seen;
using msgseq::TheLog;

namespace {

// Controls are made as children of parent_ on the test's own thread and driven with SendMessageW,
// so each message has been handled when the call returns. What the parent was told is then read
// back from TheLog through Notes, with no waiting in between.
class ControlsTest : public msgseq::UserTest {
protected:
    void SetUp() override
    {
        msgseq::UserTest::SetUp();
        parent_ = Make("parent", WS_POPUP | WS_VISIBLE);
    }
    // Clears the log after creating the window, so Notes starts empty. This also drops what
    // earlier controls had sent: read their notes before making another control.
    HWND Control(LPCWSTR cls, DWORD style, int id = 7, LPCWSTR text = u"", int cx = 100, int cy = 60)
    {
        // For a child window the menu argument carries the control's id.
        HWND h = CreateWindowExW(0, cls, text, style | WS_CHILD | WS_VISIBLE, 0, 0, cx, cy, parent_,
                                 (HMENU)(INT_PTR)id, nullptr, nullptr);
        EXPECT_NE(nullptr, h);
        TheLog().Clear();
        return h;
    }
    // The notification codes the parent got from control `id`.
    std::vector<int> Notes(int id = 7)
    {
        std::vector<int> out;
        // The list covers everything since the log was last cleared, so it grows over a test. The
        // cast to short keeps negative codes negative: 0xFFFF reads as -1.
        for (const Seen &s : TheLog().All())
            if (s.hwnd == parent_ && s.msg == WM_COMMAND && LOWORD(s.wParam) == id)
                out.push_back((int)(short)HIWORD(s.wParam));
        return out;
    }
    void Tap(HWND h, int x, int y)
    {
        // The messages go straight to h in client coordinates, with no search for the window under
        // the point. Even a disabled window gets them and has to ignore them itself.
        SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
    void Type(HWND h, const std::u16string &text)
    {
        // Sends the characters alone, without the key messages that go around them, so keys such
        // as Delete have to be sent separately.
        for (char16_t c : text)
            SendMessageW(h, WM_CHAR, c, 1);
    }
    std::u16string Text(HWND h)
    {
        // Texts longer than 255 characters would be cut off.
        WCHAR buf[256];
        GetWindowTextW(h, buf, 256);
        return buf;
    }
    HWND parent_ = nullptr;
};

using Codes = std::vector<int>;

}  // namespace

TEST_F(ControlsTest, ButtonsKeepTheirCheckStateWithinTheirType)
{
    // Clicks change only the automatic types, and BM_SETCHECK is held to what a type can show. An
    // automatic check box set to 5 reads 1, a three-state one set to 7 reads 2, a manual two-state
    // box set to BST_INDETERMINATE reads 1, and a push button stays at 0.
    struct Case {
        const char *what;
        DWORD style;
        std::vector<int> after_clicks;  // BM_GETCHECK after each click
        WPARAM set;                     // then BM_SETCHECK with this
        int reads;
    } cases[] = {
        {"push button", BS_PUSHBUTTON, {0, 0}, BST_CHECKED, 0},
        {"manual check box", BS_CHECKBOX, {0, 0}, BST_INDETERMINATE, 1},
        {"automatic check box", BS_AUTOCHECKBOX, {1, 0, 1}, 5, 1},
        {"three states", BS_3STATE, {0}, BST_INDETERMINATE, 2},
        {"automatic three states", BS_AUTO3STATE, {1, 2, 0}, 7, 2},
        {"automatic radio button", BS_AUTORADIOBUTTON, {1, 1}, BST_UNCHECKED, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HWND b = Control(WC_BUTTON, c.style, 7, u"b", 40, 12);
        for (size_t i = 0; i < c.after_clicks.size(); ++i) {
            SendMessageW(b, BM_CLICK, 0, 0);
            EXPECT_EQ(c.after_clicks[i], SendMessageW(b, BM_GETCHECK, 0, 0)) << "click " << i;
        }
        // Parentheses, not braces: this makes as many copies of BN_CLICKED as there were clicks. A
        // click is notified even if it leaves the state alone.
        EXPECT_EQ(Codes(c.after_clicks.size(), BN_CLICKED), Notes());
        SendMessageW(b, BM_SETCHECK, c.set, 0);
        EXPECT_EQ(c.reads, SendMessageW(b, BM_GETCHECK, 0, 0));
        DestroyWindow(b);
    }
}

TEST_F(ControlsTest, AClickIsADownAndUpOnTheButtonAndNeverOnADisabledOneOrAGroupBox)
{
    // BS_NOTIFY is what makes the button report BN_SETFOCUS as well as clicks.
    HWND b = Control(WC_BUTTON, BS_PUSHBUTTON | BS_NOTIFY, 7, u"b", 40, 12);
    SendMessageW(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(BST_PUSHED | BST_FOCUS, SendMessageW(b, BM_GETSTATE, 0, 0));
    EXPECT_EQ(b, GetFocus());
    // The button is 40 wide, so x = 50 is outside it: the press is dropped and no BN_CLICKED
    // follows.
    SendMessageW(b, WM_LBUTTONUP, 0, MAKELPARAM(50, 5));  // released off the button
    EXPECT_EQ(BST_FOCUS, SendMessageW(b, BM_GETSTATE, 0, 0));
    EXPECT_EQ((Codes{BN_SETFOCUS}), Notes());
    Tap(b, 5, 5);
    SendMessageW(b, WM_KEYDOWN, VK_SPACE, 0);
    SendMessageW(b, WM_KEYUP, VK_SPACE, 0);
    // The list still holds the BN_SETFOCUS from the first press. The button has kept the focus
    // since, so the tap and the space bar add one click each and nothing else.
    EXPECT_EQ((Codes{BN_SETFOCUS, BN_CLICKED, BN_CLICKED}), Notes());

    EnableWindow(b, FALSE);
    EXPECT_EQ(nullptr, GetFocus());  // a disabled window keeps no focus
    // Drops whatever losing the focus has sent, so that the empty list below speaks for the tap
    // and BM_CLICK alone.
    TheLog().Clear();
    Tap(b, 5, 5);
    SendMessageW(b, BM_CLICK, 0, 0);
    EXPECT_EQ(Codes{}, Notes());
    HWND group = Control(WC_BUTTON, BS_GROUPBOX, 8, u"g");
    Tap(group, 5, 5);
    SendMessageW(group, BM_CLICK, 0, 0);
    EXPECT_EQ(Codes{}, Notes(8));
    // This code tells a dialog that the group box takes no input.
    EXPECT_EQ(DLGC_STATIC, SendMessageW(group, WM_GETDLGCODE, 0, 0));
    // A button without an area still takes BM_CLICK (the parked buttons of
    // the screen layouts).
    HWND parked = CreateWindowExW(0, WC_BUTTON, u"", BS_OWNERDRAW | WS_CHILD | WS_VISIBLE, 320, 320, 0, 0,
                                  parent_, (HMENU)9, nullptr, nullptr);
    // This button was not made through Control, so the log has to be cleared here.
    TheLog().Clear();
    SendMessageW(parked, BM_CLICK, 0, 0);
    EXPECT_EQ((Codes{BN_CLICKED}), Notes(9));
}

TEST_F(ControlsTest, AnAutomaticRadioButtonUnchecksTheOthersOfItsGroupOnly)
{
    // WS_GROUP opens a group that runs through the following siblings up to the next one with that
    // style: r1, r2 and manual are one group, other starts the second.
    HWND r1 = Control(WC_BUTTON, BS_AUTORADIOBUTTON | WS_GROUP, 1);
    HWND r2 = Control(WC_BUTTON, BS_AUTORADIOBUTTON, 2);
    HWND manual = Control(WC_BUTTON, BS_RADIOBUTTON, 3);
    HWND other = Control(WC_BUTTON, BS_AUTORADIOBUTTON | WS_GROUP, 4);
    // BM_SETCHECK changes just the button it is sent to, so two buttons of the first group can be
    // checked at once before the click.
    SendMessageW(r1, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(manual, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(other, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(r2, BM_CLICK, 0, 0);
    EXPECT_EQ(BST_UNCHECKED, SendMessageW(r1, BM_GETCHECK, 0, 0));
    EXPECT_EQ(BST_CHECKED, SendMessageW(r2, BM_GETCHECK, 0, 0));
    EXPECT_EQ(BST_CHECKED, SendMessageW(manual, BM_GETCHECK, 0, 0));  // not automatic: left alone
    EXPECT_EQ(BST_CHECKED, SendMessageW(other, BM_GETCHECK, 0, 0));   // another group
    EXPECT_EQ((UINT)(DLGC_BUTTON | DLGC_RADIOBUTTON), (UINT)SendMessageW(r2, WM_GETDLGCODE, 0, 0));
}

TEST_F(ControlsTest, AnEditSelectsTypesAndNotifiesAsItsStylesSay)
{
    HWND e = Control(WC_EDIT, ES_LEFT | WS_TABSTOP);
    SetWindowTextW(e, u"hello");
    EXPECT_EQ((Codes{EN_UPDATE, EN_CHANGE}), Notes());
    // Text set by the program is notified like typing but does not count as a modification.
    EXPECT_FALSE(SendMessageW(e, EM_GETMODIFY, 0, 0));

    // The text is "hello", 5 long. An end of -1 means the end of the text, reversed bounds are
    // swapped, and 100 is cut to 5. A start of -1 drops the selection and leaves the caret where
    // it was, at 4 from the case before, so the order of the cases matters. The last one leaves
    // "el" selected for the typing below.
    struct Sel {
        LPARAM start, end;
        DWORD want_start, want_end;
    } sels[] = {
        {0, -1, 0, 5}, {2, 1, 1, 2}, {3, 100, 3, 5}, {4, 4, 4, 4}, {-1, 0, 4, 4}, {1, 3, 1, 3},
    };
    for (const Sel &s : sels) {
        SendMessageW(e, EM_SETSEL, (WPARAM)s.start, s.end);
        // 99 lies outside the text, so a value that was not written shows up.
        DWORD a = 99, b = 99;
        LRESULT r = SendMessageW(e, EM_GETSEL, (WPARAM)&a, (LPARAM)&b);
        EXPECT_EQ(s.want_start, a) << s.start << "," << s.end;
        EXPECT_EQ(s.want_end, b) << s.start << "," << s.end;
        // The same bounds also come back packed into the result, start in the low word and end in
        // the high word.
        EXPECT_EQ(MAKELRESULT(a, b), r);
    }
    TheLog().Clear();
    Type(e, u"Y");  // replaces "el"
    EXPECT_EQ(std::u16string(u"hYlo"), Text(e));
    // The caret is behind the Y, so the two backspaces take the Y and then the h and leave it at
    // the start. Delete then takes the l after it.
    SendMessageW(e, WM_CHAR, 0x08, 1);
    SendMessageW(e, WM_CHAR, 0x08, 1);
    EXPECT_EQ(std::u16string(u"lo"), Text(e));
    SendMessageW(e, WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(std::u16string(u"o"), Text(e));
    EXPECT_TRUE(SendMessageW(e, EM_GETMODIFY, 0, 0));
    // Four edits, the typed letter, two backspaces and Delete, with one EN_UPDATE and EN_CHANGE
    // pair each.
    EXPECT_EQ((Codes{EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}),
              Notes());

    // The limit holds typing, not WM_SETTEXT.
    SendMessageW(e, EM_LIMITTEXT, 3, 0);
    EXPECT_EQ(3, SendMessageW(e, EM_GETLIMITTEXT, 0, 0));
    SetWindowTextW(e, u"12345");
    EXPECT_EQ(std::u16string(u"12345"), Text(e));
    // With everything selected the first letter replaces all five characters, which brings the
    // text back under the limit. "abc" fills it, and the d is refused with EN_MAXTEXT.
    SendMessageW(e, EM_SETSEL, 0, -1);
    Type(e, u"abcd");
    EXPECT_EQ(std::u16string(u"abc"), Text(e));
    EXPECT_EQ(EN_MAXTEXT, Notes().back());
    // A limit of 0 stands for the largest one, not for a field that takes nothing.
    SendMessageW(e, EM_LIMITTEXT, 0, 0);
    EXPECT_EQ(0x7FFFFFFE, SendMessageW(e, EM_GETLIMITTEXT, 0, 0));

    // Characters a style does not admit are dropped one by one and the rest stays. A return is
    // dropped by a single-line edit but stored as "\r\n" by a multi-line one with ES_WANTRETURN.
    // One literal is split after \x1b because the c that follows is a hexadecimal digit and would
    // become part of the escape.
    struct StyleCase {
        const char *what;
        DWORD style;
        std::u16string typed, result;
    } styles[] = {
        {"digits only", ES_NUMBER, u"1a2-3", u"123"},
        {"upper case", ES_UPPERCASE, u"abC", u"ABC"},
        {"lower case", ES_LOWERCASE, u"AbC", u"abc"},
        {"read only", ES_READONLY, u"abc", u""},
        {"control characters", 0, u"a\tb\x1b" u"c\r", u"abc"},
        {"multi-line with returns", ES_MULTILINE | ES_WANTRETURN, u"a\rb", u"a\r\nb"},
    };
    for (const StyleCase &c : styles) {
        SCOPED_TRACE(c.what);
        // Id 8 sets these edits apart from e, which still exists with id 7.
        HWND s = Control(WC_EDIT, c.style, 8);
        Type(s, c.typed);
        EXPECT_EQ(c.result, Text(s));
        DestroyWindow(s);
    }
}

TEST_F(ControlsTest, CapEditCapitalisesTheFirstLetterOrEveryWord)
{
    HWND c = Control(WC_CAPEDIT, 0);
    Type(c, u"hello world");
    EXPECT_EQ(std::u16string(u"Hello world"), Text(c));
    // Emptied first, so the next text starts again at a first letter.
    SetWindowTextW(c, u"");
    SendMessageW(c, CEM_UPCASEALLWORDS, TRUE, 0);
    Type(c, u"hello big world");
    EXPECT_EQ(std::u16string(u"Hello Big World"), Text(c));
    // It is an edit control for everything else.
    SendMessageW(c, EM_SETSEL, 0, 5);
    // Replaces the characters from 0 to 5, "Hello".
    SendMessageW(c, EM_REPLACESEL, 0, (LPARAM)u"Bye");
    EXPECT_EQ(std::u16string(u"Bye Big World"), Text(c));
    EXPECT_EQ((UINT)(DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS), (UINT)SendMessageW(c, WM_GETDLGCODE, 0, 0));
}

TEST_F(ControlsTest, AComboBoxKeepsItsItemsAndSelectionAndNotifiesOnlyTheUsersChoices)
{
    // The height of 120 is that of the dropped list with the field, not of the window.
    HWND c = Control(WC_COMBOBOX, CBS_DROPDOWNLIST | CBS_SORT, 7, u"", 100, 120);
    for (const char16_t *s : {u"pear", u"Apple", u"fig", u"apple"})
        SendMessageW(c, CB_ADDSTRING, 0, (LPARAM)s);
    std::vector<std::u16string> items;
    for (int i = 0; i < SendMessageW(c, CB_GETCOUNT, 0, 0); ++i) {
        WCHAR buf[16];
        LRESULT n = SendMessageW(c, CB_GETLBTEXT, i, (LPARAM)buf);
        // Both give the length without the terminating null.
        EXPECT_EQ(n, SendMessageW(c, CB_GETLBTEXTLEN, i, 0));
        items.push_back(buf);
    }
    // Sorted without regard to case: the two apples stand together and ahead of "fig", whatever
    // order they were added in.
    EXPECT_EQ((std::vector<std::u16string>{u"Apple", u"apple", u"fig", u"pear"}), items);
    // Valid indexes run from 0 to 3, so 4 is one past the end.
    EXPECT_EQ(CB_ERR, SendMessageW(c, CB_GETLBTEXTLEN, 4, 0));
    EXPECT_EQ(CB_ERR, SendMessageW(c, CB_GETLBTEXT, (WPARAM)-1, 0));
    EXPECT_EQ(CB_ERR, SendMessageW(c, CB_GETCURSEL, 0, 0));

    EXPECT_EQ(2, SendMessageW(c, CB_SETCURSEL, 2, 0));
    EXPECT_EQ(std::u16string(u"fig"), Text(c));
    // Insertions and deletions before it keep the same item selected.
    EXPECT_EQ(0, SendMessageW(c, CB_INSERTSTRING, 0, (LPARAM)u"kiwi"));
    // CB_INSERTSTRING puts "kiwi" at the index given despite CBS_SORT, which moves "fig" from 2 to
    // 3. Deleting "Apple" in front of it brings it back to 2; that call returns the number of
    // items left.
    EXPECT_EQ(3, SendMessageW(c, CB_GETCURSEL, 0, 0));
    EXPECT_EQ(4, SendMessageW(c, CB_DELETESTRING, 1, 0));
    EXPECT_EQ(2, SendMessageW(c, CB_GETCURSEL, 0, 0));
    // An index of -1 appends, giving kiwi, apple, fig, pear, lime; 9 is past the end and refused.
    EXPECT_EQ(4, SendMessageW(c, CB_INSERTSTRING, (WPARAM)-1, (LPARAM)u"lime"));
    EXPECT_EQ(CB_ERR, SendMessageW(c, CB_INSERTSTRING, 9, (LPARAM)u"nine"));
    // The search takes a prefix in any case, so "PE" finds "pear" at 3, while the exact search
    // needs the whole text.
    EXPECT_EQ(3, SendMessageW(c, CB_FINDSTRING, (WPARAM)-1, (LPARAM)u"PE"));
    EXPECT_EQ(CB_ERR, SendMessageW(c, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)u"pe"));
    EXPECT_EQ(Codes{}, Notes());  // nothing the program did is notified

    // An index past the end clears the selection.
    EXPECT_EQ(CB_ERR, SendMessageW(c, CB_SETCURSEL, 7, 0));
    EXPECT_EQ(CB_ERR, SendMessageW(c, CB_GETCURSEL, 0, 0));
    EXPECT_EQ(std::u16string(), Text(c));

    // With nothing selected the first Down goes to item 0, the second to item 1.
    SendMessageW(c, WM_KEYDOWN, VK_DOWN, 0);
    SendMessageW(c, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(1, SendMessageW(c, CB_GETCURSEL, 0, 0));
    EXPECT_TRUE(SendMessageW(c, CB_SHOWDROPDOWN, TRUE, 0));
    EXPECT_TRUE(SendMessageW(c, CB_GETDROPPEDSTATE, 0, 0));
    SendMessageW(c, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_FALSE(SendMessageW(c, CB_GETDROPPEDSTATE, 0, 0));
    // Opening and closing the list is notified even when messages from the program do it. Closing
    // it that way counts as a cancel, since no item was chosen.
    EXPECT_EQ((Codes{CBN_SELCHANGE, CBN_SELCHANGE, CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}), Notes());

    // A tap on the field drops the list; one on an item of the dropped
    // list's window chooses.
    TheLog().Clear();
    // An index of -1 asks for the height of the field, 0 for that of a list row; the two need not
    // be equal.
    const int field = (int)SendMessageW(c, CB_GETITEMHEIGHT, (WPARAM)-1, 0);
    const int item = (int)SendMessageW(c, CB_GETITEMHEIGHT, 0, 0);
    Tap(c, 10, field / 2);
    HWND list = FindWindowW(u"ComboLBox", nullptr);
    ASSERT_NE(nullptr, list);
    // Three full rows and a half: the middle of the row with index 3, as the list shows its items
    // from the first one on.
    Tap(list, 10, 3 * item + item / 2);
    EXPECT_FALSE(IsWindow(list)) << "the list goes when an item is chosen";
    EXPECT_EQ(3, SendMessageW(c, CB_GETCURSEL, 0, 0));
    // CBN_SETFOCUS appears only now: the keys above were sent straight to the control and did not
    // give it the focus, while a tap does.
    EXPECT_EQ((Codes{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}), Notes());
    EXPECT_EQ(CB_OKAY, SendMessageW(c, CB_RESETCONTENT, 0, 0));
    EXPECT_EQ(0, SendMessageW(c, CB_GETCOUNT, 0, 0));
    EXPECT_EQ(CB_ERR, SendMessageW(c, CB_GETCURSEL, 0, 0));
}

TEST_F(ControlsTest, AComboBoxWindowIsItsFieldAndItsListHangsBelow)
{
    HWND c = Control(WC_COMBOBOX, CBS_DROPDOWNLIST, 7, u"", 100, 120);
    RECT r, dropped;
    GetWindowRect(c, &r);
    const int field = (int)SendMessageW(c, CB_GETITEMHEIGHT, (WPARAM)-1, 0);
    // The 120 given at creation does not show in the window's own height.
    EXPECT_EQ(field, r.bottom - r.top);
    SendMessageW(c, CB_GETDROPPEDCONTROLRECT, 0, (LPARAM)&dropped);
    EXPECT_EQ(r.top, dropped.top);
    // The dropped rectangle starts at the top of the window, so its 120 include the field.
    EXPECT_EQ(120, dropped.bottom - dropped.top);
    // A move with another height changes the list's height, not the window's.
    MoveWindow(c, 5, 5, 80, 200, FALSE);
    GetWindowRect(c, &r);
    SendMessageW(c, CB_GETDROPPEDCONTROLRECT, 0, (LPARAM)&dropped);
    EXPECT_EQ(field, r.bottom - r.top);
    EXPECT_EQ(80, r.right - r.left);
    EXPECT_EQ(200, dropped.bottom - dropped.top);
}

TEST_F(ControlsTest, AListBoxNotifiesSelectionsOnlyWithLbsNotify)
{
    // The casts give both values one type, which the braced list needs.
    for (DWORD notify : {(DWORD)LBS_NOTIFY, (DWORD)0}) {
        SCOPED_TRACE(notify ? "LBS_NOTIFY" : "without LBS_NOTIFY");
        HWND l = Control(WC_LISTBOX, notify, 7, u"", 100, 60);
        for (const char16_t *s : {u"one", u"two", u"three", u"four", u"five", u"six"})
            SendMessageW(l, LB_ADDSTRING, 0, (LPARAM)s);
        EXPECT_EQ(LB_ERR, SendMessageW(l, LB_GETCURSEL, 0, 0));
        EXPECT_EQ(2, SendMessageW(l, LB_SETCURSEL, 2, 0));
        const int h = (int)SendMessageW(l, LB_GETITEMHEIGHT, 0, 0);
        // One row and a half down is the middle of index 1, as long as the list has not scrolled.
        Tap(l, 10, h + h / 2);  // the second item
        EXPECT_EQ(1, SendMessageW(l, LB_GETCURSEL, 0, 0));
        Tap(l, 10, h + h / 2);  // the same again: no change
        SendMessageW(l, WM_KEYDOWN, VK_END, 0);
        EXPECT_EQ(5, SendMessageW(l, LB_GETCURSEL, 0, 0));
        EXPECT_LT(0, SendMessageW(l, LB_GETTOPINDEX, 0, 0));  // scrolled to show it
        // The search starts behind the selected item 5 and wraps round to the top, where "two"
        // comes before "three".
        SendMessageW(l, WM_CHAR, u't', 0);
        EXPECT_EQ(1, SendMessageW(l, LB_GETCURSEL, 0, 0));  // the next item starting with t
        // The three changes are the first tap, End and the letter; LB_SETCURSEL and the repeated
        // tap send none. LBN_SETFOCUS does not depend on the style.
        if (notify)
            EXPECT_EQ((Codes{LBN_SETFOCUS, LBN_SELCHANGE, LBN_SELCHANGE, LBN_SELCHANGE}), Notes());
        else
            EXPECT_EQ((Codes{LBN_SETFOCUS}), Notes());
        WCHAR buf[16];
        EXPECT_EQ(3, SendMessageW(l, LB_GETTEXT, 1, (LPARAM)buf));
        EXPECT_EQ(std::u16string(u"two"), std::u16string(buf));
        EXPECT_EQ(LB_ERR, SendMessageW(l, LB_GETTEXT, 6, (LPARAM)buf));
        // -1 clears the selection and LB_ERR is the normal answer to it, so the result does not
        // tell success from failure.
        EXPECT_EQ(LB_ERR, SendMessageW(l, LB_SETCURSEL, (WPARAM)-1, 0));
        EXPECT_EQ(LB_ERR, SendMessageW(l, LB_GETCURSEL, 0, 0));
        EXPECT_TRUE(SendMessageW(l, LB_SETITEMDATA, 4, 77));
        EXPECT_EQ(77, SendMessageW(l, LB_GETITEMDATA, 4, 0));
        DestroyWindow(l);
    }
}

TEST_F(ControlsTest, ScrollPositionsAreClampedToTheRangeAndPage)
{
    HWND w = Make("scrolled", WS_POPUP | WS_VSCROLL);
    HWND bar = Control(WC_SCROLLBAR, SBS_VERT, 7, u"", 10, 100);
    // The highest position is max - page + 1, so 0 to 100 with a page of 10 ends at 91; without a
    // page it is max. A page is cut to the length of the range, 10 for 0 to 9, which leaves only
    // position 0. A reversed range keeps its minimum. The last case sets just the position and is
    // clamped by the range of the case before it, so it has to stay behind that one.
    struct Case {
        const char *what;
        UINT mask;
        int min, max;
        UINT page;
        int pos;
        int want_pos;
        UINT want_page;
    } cases[] = {
        {"inside", SIF_ALL, 0, 100, 10, 50, 50, 10},
        {"past the last page", SIF_ALL, 0, 100, 10, 95, 91, 10},
        {"no page", SIF_ALL, 0, 100, 0, 150, 100, 0},
        {"below the range", SIF_ALL, 10, 20, 0, -5, 10, 0},
        {"a page larger than the range", SIF_ALL, 0, 9, 50, 5, 0, 10},
        {"an empty range", SIF_ALL, 0, 0, 0, 7, 0, 0},
        {"a reversed range", SIF_ALL, 5, 1, 0, 7, 5, 0},
        {"position only, kept in the last range", SIF_POS, 0, 0, 0, 1000, 5, 0},
    };
    for (HWND target : {w, bar}) {
        const int kind = target == w ? SB_VERT : SB_CTL;
        SCOPED_TRACE(kind == SB_VERT ? "a window's bar" : "the control");
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            SCROLLINFO si = {sizeof si, c.mask, c.min, c.max, c.page, c.pos, 0};
            EXPECT_EQ(c.want_pos, SetScrollInfo(target, kind, &si, TRUE));
            // Filled with values no case expects, so a field that GetScrollInfo leaves alone is
            // noticed.
            SCROLLINFO got = {sizeof got, SIF_ALL, -1, -1, 99, -1, 0};
            ASSERT_TRUE(GetScrollInfo(target, kind, &got));
            EXPECT_EQ(c.want_pos, got.nPos);
            EXPECT_EQ(c.want_page, got.nPage);
            EXPECT_EQ(c.want_pos, GetScrollPos(target, kind));
        }
        // Leaves out SIF_POS, so the 5 from the last case stays and is what SetScrollPos returns.
        // The new limit is 50 - 10 + 1 = 41, which cuts 45.
        SCROLLINFO si = {sizeof si, SIF_RANGE | SIF_PAGE, 0, 50, 10, 0, 0};
        SetScrollInfo(target, kind, &si, FALSE);
        EXPECT_EQ(5, SetScrollPos(target, kind, 45, TRUE));  // the previous position
        EXPECT_EQ(41, GetScrollPos(target, kind));
    }
    // A window bar that was never set and has no style has no values; a bad
    // record is refused.
    HWND plain = Make("plain");
    SCROLLINFO si = {sizeof si, SIF_POS, 0, 0, 0, 0, 0};
    SetLastError(0);
    EXPECT_FALSE(GetScrollInfo(plain, SB_HORZ, &si));
    EXPECT_EQ((DWORD)ERROR_NO_SCROLLBARS, GetLastError());
    // Smaller than the structure, so both calls must turn it down.
    si.cbSize = 12;
    EXPECT_FALSE(GetScrollInfo(w, SB_VERT, &si));
    EXPECT_EQ(0, SetScrollInfo(w, SB_VERT, &si, TRUE));
    // Setting a range shows the bar when there is something to scroll.
    SCROLLINFO range = {sizeof range, SIF_RANGE | SIF_PAGE, 0, 10, 20, 0, 0};
    SetScrollInfo(w, SB_VERT, &range, TRUE);
    EXPECT_FALSE(GetWindowLongW(w, GWL_STYLE) & WS_VSCROLL);
    range.nPage = 5;
    SetScrollInfo(w, SB_VERT, &range, TRUE);
    EXPECT_TRUE(GetWindowLongW(w, GWL_STYLE) & WS_VSCROLL);
}

TEST_F(ControlsTest, AScrollBarTellsItsParentAndLeavesThePositionToIt)
{
    HWND bar = Control(WC_SCROLLBAR, SBS_VERT, 7, u"", 10, 100);
    SCROLLINFO si = {sizeof si, SIF_ALL, 0, 100, 10, 50, 0};
    SetScrollInfo(bar, SB_CTL, &si, FALSE);
    // A key counts as a complete action: the key down alone gives the scroll code and
    // SB_ENDSCROLL, with no key up sent.
    SendMessageW(bar, WM_KEYDOWN, VK_DOWN, 0);
    SendMessageW(bar, WM_KEYDOWN, VK_PRIOR, 0);
    Tap(bar, 5, 2);    // the top arrow
    Tap(bar, 5, 97);   // the bottom arrow
    // lParam holds the handle of a scroll bar control and is null for a window's own bar, so
    // comparing it with bar leaves the control's messages.
    std::vector<int> codes;
    for (const Seen &s : TheLog().All())
        if (s.hwnd == parent_ && s.msg == WM_VSCROLL && (HWND)s.lParam == bar)
            codes.push_back(LOWORD(s.wParam));
    EXPECT_EQ((std::vector<int>{SB_LINEDOWN, SB_ENDSCROLL, SB_PAGEUP, SB_ENDSCROLL, SB_LINEUP, SB_ENDSCROLL,
                                SB_LINEDOWN, SB_ENDSCROLL}),
              codes);
    // None of the requests has moved it from 50: the parent has to set the new position itself.
    EXPECT_EQ(50, GetScrollPos(bar, SB_CTL));
}

TEST_F(ControlsTest, AStaticNotifiesOnlyWithSsNotifyAndKeepsItsImage)
{
    // Two ids, so that Notes can tell the two controls apart.
    HWND quiet = Control(WC_STATIC, SS_LEFT, 7, u"label");
    HWND noisy = Control(WC_STATIC, SS_LEFT | SS_NOTIFY, 8, u"link");
    Tap(quiet, 2, 2);
    Tap(noisy, 2, 2);
    EXPECT_EQ(Codes{}, Notes(7));
    EXPECT_EQ((Codes{STN_CLICKED}), Notes(8));
    EXPECT_EQ(DLGC_STATIC, SendMessageW(quiet, WM_GETDLGCODE, 0, 0));
    EXPECT_EQ(std::u16string(u"label"), Text(quiet));
    HWND icon = Control(WC_STATIC, SS_ICON, 9, nullptr);
    // Made-up values are enough here, as the test checks only that the handles are kept and given
    // back.
    HANDLE first = (HANDLE)0x1234, second = (HANDLE)0x5678;
    EXPECT_EQ(0, SendMessageW(icon, STM_SETIMAGE, IMAGE_ICON, (LPARAM)first));
    // Setting an image returns the one before it, which is 0 the first time.
    EXPECT_EQ((LRESULT)first, SendMessageW(icon, STM_SETIMAGE, IMAGE_ICON, (LPARAM)second));
    EXPECT_EQ((LRESULT)second, SendMessageW(icon, STM_GETIMAGE, IMAGE_ICON, 0));
    // The control holds an icon, so asking for a bitmap gives nothing.
    EXPECT_EQ(0, SendMessageW(icon, STM_GETIMAGE, IMAGE_BITMAP, 0));
}

TEST_F(ControlsTest, ABitmapStaticTakesItsBitmapsSizeUnlessItCentresTheImage)
{
    // Both sides differ from the 100 by 60 that Control gives a window, so taking the bitmap's
    // size shows in each.
    HBITMAP bmp = CreateBitmap(109, 41, 1, 32, nullptr);
    ASSERT_NE(nullptr, bmp);
    // Only SS_BITMAP without SS_CENTERIMAGE resizes the window; a text static ignores the bitmap.
    struct Case {
        DWORD style;
        int cx, cy;
    } cases[] = {
        {SS_BITMAP, 109, 41},
        {SS_BITMAP | SS_CENTERIMAGE, 100, 60},
        {SS_LEFT, 100, 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        HWND h = Control(WC_STATIC, c.style, 9, nullptr);
        SendMessageW(h, STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)bmp);
        RECT r = {};
        GetClientRect(h, &r);
        EXPECT_EQ(c.cx, r.right);
        EXPECT_EQ(c.cy, r.bottom);
        DestroyWindow(h);
    }
    // One bitmap serves the three statics and outlives each of them, so it is deleted here, after
    // the last is destroyed.
    DeleteObject(bmp);
}

namespace {

// Globals, because a window procedure is a plain function and cannot capture anything from the
// test.
WNDPROC g_edit_proc;
int g_chars_seen;

LRESULT CALLBACK CountingEditProc(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    // Counted before the check for '!', so a swallowed character is included.
    if (msg == WM_CHAR)
        g_chars_seen++;
    if (msg == WM_CHAR && w == u'!')
        return 0;  // swallowed by the subclass
    // g_edit_proc must be set before the first message gets here.
    return CallWindowProcW(g_edit_proc, h, msg, w, l);
}

}  // namespace

TEST_F(ControlsTest, ASubclassedControlKeepsItsStateAndSeesItsMessagesFirst)
{
    HWND e = Control(WC_EDIT, 0);
    g_chars_seen = 0;
    // The window belongs to this thread, which sends it nothing between the exchange and the
    // assignment, so CountingEditProc does not run with the old procedure still unknown.
    g_edit_proc = (WNDPROC)SetWindowLongPtrW(e, GWLP_WNDPROC, (LONG_PTR)CountingEditProc);
    ASSERT_NE(nullptr, g_edit_proc);
    Type(e, u"ab!c");
    // Four characters arrive and three reach the edit, which never sees the '!'.
    EXPECT_EQ(4, g_chars_seen);
    EXPECT_EQ(std::u16string(u"abc"), Text(e));
    DWORD a = 0, b = 0;
    SendMessageW(e, EM_GETSEL, (WPARAM)&a, (LPARAM)&b);
    // Start and end are equal: nothing is selected and the caret is behind the third character.
    EXPECT_EQ(3u, a);
    EXPECT_EQ(3u, b);
    // The control's procedure refuses another window's state.
    HWND button = Control(WC_BUTTON, BS_AUTOCHECKBOX, 8);
    SendMessageW(button, BM_SETCHECK, BST_CHECKED, 0);
    // The edit's procedure is called with a button's handle. It must answer 0, where an edit would
    // give its limit, and leave the button's check state as it was.
    EXPECT_EQ(0, CallWindowProcW(g_edit_proc, button, EM_GETLIMITTEXT, 0, 0));
    EXPECT_EQ(BST_CHECKED, SendMessageW(button, BM_GETCHECK, 0, 0));
}

TEST_F(ControlsTest, TheStandardClassesAreFoundInAnyCaseAndReportTheirDeviceNames)
{
    // The asked names differ in case from the reported ones, and one class is asked for by atom in
    // place of a name.
    struct Case {
        LPCWSTR asked;
        const char16_t *reported;
    } cases[] = {
        {u"STATIC", u"static"}, {u"Button", u"button"}, {MAKEINTATOM(0x0081), u"edit"},
        {u"ListBox", u"listbox"}, {u"COMBOBOX", u"combobox"}, {u"ScrollBar", u"scrollbar"},
        {u"CAPEDIT", u"capedit"},
    };
    for (const Case &c : cases) {
        HWND h = CreateWindowExW(0, c.asked, u"", WS_CHILD, 0, 0, 10, 10, parent_, nullptr, nullptr, nullptr);
        // The message narrows the name character by character, which works because these names are
        // plain ASCII.
        ASSERT_NE(nullptr, h) << std::string(c.reported, c.reported + wcslen(c.reported));
        WCHAR name[32];
        GetClassNameW(h, name, 32);
        EXPECT_EQ(std::u16string(c.reported), std::u16string(name));
        DestroyWindow(h);
    }
    // A standard class belongs to the system, so a program cannot remove it.
    EXPECT_FALSE(UnregisterClassW(WC_STATIC, nullptr));
}
