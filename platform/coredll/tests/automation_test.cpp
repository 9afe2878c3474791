// Automation: finding windows, reading controls with their own messages,
// and the user's actions (choosing entries, typing, tapping) delivered
// through the UI thread's queue, with what the dialog is told.

#include <windows.h>

#include <functional>

#include "dialogtest.h"

using dlgtest::DialogEvents;
using dlgtest::RecordingDlgProc;
using dlgtest::UiRun;
using dlgtest::WaitForDialog;

namespace {

// The form runs on UiRun's thread while the test body acts on it from outside, so notes_ is filled
// by one thread and read by the other under mu_. A test using the form starts it with RunForm,
// gets its window from WaitForDialog, acts, then ends the dialog with Escape or OK and waits for
// the thread.
class AutomationTest : public dlgtest::DialogTest {
protected:
    // Runs the form with its lists filled and records the notifications it
    // gets ("106/1": control 106, code 1).
    std::unique_ptr<UiRun> RunForm()
    {
        SetDlgHandler([this](HWND h, UINT msg, WPARAM w, LPARAM, INT_PTR *) {
            if (msg == WM_INITDIALOG) {
                for (const char16_t *s : {u"Always", u"When busy", u"No answer", u"Unreachable"})
                    SendDlgItemMessageW(h, IDC_COMBO, CB_ADDSTRING, 0, (LPARAM)s);
                // The strings must be in before this: index 1 then selects "When busy", the
                // starting point the combo tests count on.
                SendDlgItemMessageW(h, IDC_COMBO, CB_SETCURSEL, 1, 0);
                for (int i = 0; i < 12; ++i) {
                    // Gives "Entry A" to "Entry L", so index 10 is "Entry K".
                    std::u16string item = u"Entry " + std::u16string(1, (char16_t)(u'A' + i));
                    SendDlgItemMessageW(h, IDC_LIST, LB_ADDSTRING, 0, (LPARAM)item.c_str());
                }
            }
            if (msg == WM_APP)  // an action from the UI thread itself
                refused_ = !wince::Click(GetDlgItem(h, IDOK));
            // BN_CLICKED is 0 and is left out, so asking Notes for button clicks finds nothing.
            if (msg == WM_COMMAND && HIWORD(w) != BN_CLICKED) {
                std::lock_guard<std::mutex> lock(mu_);
                notes_.push_back(std::to_string(LOWORD(w)) + "/" + std::to_string(HIWORD(w)));
            }
            return false;
        });
        // Read here and captured by value, so the function handed to UiRun needs nothing from the
        // fixture.
        HMODULE m = module();
        return std::make_unique<UiRun>(
            [m] { return DialogBoxParamW(m, MAKEINTRESOURCEW(IDD_FORM), nullptr, RecordingDlgProc, 0); });
    }
    // The notifications of one control, of the given codes.
    std::vector<std::string> Notes(int id, std::initializer_list<int> codes)
    {
        // Walks the record on the outside and the codes on the inside, so the result keeps the
        // order of arrival whatever order the codes are given in. A code listed twice would return
        // its notes twice.
        std::lock_guard<std::mutex> lock(mu_);
        std::vector<std::string> out;
        for (const std::string &n : notes_)
            for (int c : codes)
                if (n == std::to_string(id) + "/" + std::to_string(c))
                    out.push_back(n);
        return out;
    }
    std::mutex mu_;
    std::vector<std::string> notes_;
    // Written on the UI thread by the WM_APP branch and read by the test body.
    std::atomic<bool> refused_{false};
};

// Builds the same "id/code" text that the dialog handler records, so expected lists compare
// directly with Notes.
std::string N(int id, int code) { return std::to_string(id) + "/" + std::to_string(code); }

}  // namespace

TEST_F(AutomationTest, WindowsAreFoundByClassIdAndTextAmongTopLevelWindowsAndTheirDescendants)
{
    auto ui = RunForm();
    HWND dlg = WaitForDialog(ui->tid());
    ASSERT_NE(nullptr, dlg);
    using Q = wince::WindowQuery;
    EXPECT_EQ(GetDlgItem(dlg, IDOK), wince::FindUiWindow(Q().Class(u"BUTTON").Text(u"OK")));
    EXPECT_EQ(GetDlgItem(dlg, IDC_COMBO), wince::FindUiWindow(Q().Id(IDC_COMBO)));
    EXPECT_EQ(GetDlgItem(dlg, IDC_CAPEDIT), wince::FindUiWindow(Q().Class(WC_CAPEDIT).Within(dlg)));
    EXPECT_EQ(dlg, wince::FindUiWindow(Q().Text(u"Form").TopLevel()));
    // The OK button has this text but is a child, so TopLevel() must leave it out.
    EXPECT_EQ(nullptr, wince::FindUiWindow(Q().Text(u"OK").TopLevel()));
    EXPECT_EQ(nullptr, wince::FindUiWindow(Q().Class(u"no such class")));
    // Every button of the form, in creation order.
    std::vector<HWND> buttons = wince::FindWindows(Q().Class(WC_BUTTON).Within(dlg));
    // Stops here on a wrong count, since front() and back() need a vector that is not empty.
    ASSERT_EQ(8u, buttons.size());
    EXPECT_EQ(GetDlgItem(dlg, IDC_CHECK), buttons.front());
    EXPECT_EQ(GetDlgItem(dlg, IDCANCEL), buttons.back());
    EXPECT_EQ((std::vector<HWND>{dlg}), wince::TopLevelWindows(ui->tid()));
    // The combo box exists but belongs to another thread than the one asked for.
    EXPECT_EQ(nullptr, wince::FindUiWindow(Q().Id(IDC_COMBO).Thread(ui->tid() + 1)));
    ASSERT_TRUE(wince::PressKey(dlg, VK_ESCAPE));
    ASSERT_TRUE(ui->Wait());
    // Asked with Hidden(), so a combo box that had only been hidden when the dialog ended would
    // show up.
    EXPECT_EQ(nullptr, wince::FindUiWindow(Q().Id(IDC_COMBO).Hidden()));
}

TEST_F(AutomationTest, AControlsStateIsReadWithItsOwnMessages)
{
    auto ui = RunForm();
    HWND dlg = WaitForDialog(ui->tid());
    ASSERT_NE(nullptr, dlg);
    wince::ControlState s;
    ASSERT_TRUE(wince::ReadControl(GetDlgItem(dlg, IDC_COMBO), &s));
    EXPECT_EQ(std::u16string(u"combobox"), s.class_name);
    EXPECT_EQ(IDC_COMBO, s.id);
    EXPECT_EQ((std::vector<std::u16string>{u"Always", u"When busy", u"No answer", u"Unreachable"}), s.items);
    EXPECT_EQ(1, s.selection);
    // A drop-down list's text is that of its selected entry.
    EXPECT_EQ(std::u16string(u"When busy"), s.text);
    EXPECT_FALSE(s.dropped);
    EXPECT_TRUE(s.enabled);
    EXPECT_TRUE(s.visible);
    ASSERT_TRUE(wince::ReadControl(GetDlgItem(dlg, IDC_DISABLED), &s));
    EXPECT_FALSE(s.enabled);
    EXPECT_EQ(-1, s.check);  // a push button
    ASSERT_TRUE(wince::ReadControl(GetDlgItem(dlg, IDC_CHECK), &s));
    EXPECT_EQ(BST_UNCHECKED, s.check);
    ASSERT_TRUE(wince::ReadControl(GetDlgItem(dlg, IDC_LIST), &s));
    EXPECT_EQ(12u, s.items.size());
    EXPECT_EQ(-1, s.selection);
    // Rectangles: the control inside its dialog, on the screen.
    RECT dr;
    GetWindowRect(dlg, &dr);
    // s still holds the list box, the last control read.
    EXPECT_GE(s.window_rect.left, dr.left);
    EXPECT_LE(s.window_rect.right, dr.right);
    // A client rectangle starts at 0, so its right edge is its width; here it must equal the width
    // of the whole window.
    EXPECT_EQ(s.window_rect.right - s.window_rect.left, s.client_rect.right);
    ASSERT_TRUE(wince::PressKey(dlg, VK_ESCAPE));
    ASSERT_TRUE(ui->Wait());
    EXPECT_FALSE(wince::ReadControl(GetDlgItem(dlg, IDC_LIST), &s));
}

TEST_F(AutomationTest, ChoosingAComboEntryDropsTheListTapsTheEntryAndNotifies)
{
    auto ui = RunForm();
    HWND dlg = WaitForDialog(ui->tid());
    ASSERT_NE(nullptr, dlg);
    HWND combo = GetDlgItem(dlg, IDC_COMBO);
    // The selection starts at index 1, so choosing the last entry is a real change and
    // CBN_SELCHANGE is due.
    ASSERT_TRUE(wince::ChooseItemText(combo, u"Unreachable")) << wince::LastAutomationError();
    wince::ControlState s;
    ASSERT_TRUE(wince::ReadControl(combo, &s));
    EXPECT_EQ(3, s.selection);
    EXPECT_FALSE(s.dropped);
    EXPECT_TRUE(s.focused);
    // CBN_SELENDCANCEL is among the codes asked for but not among those expected: choosing an
    // entry must not report a cancel as well.
    EXPECT_EQ((std::vector<std::string>{N(IDC_COMBO, CBN_DROPDOWN), N(IDC_COMBO, CBN_SELCHANGE),
                                        N(IDC_COMBO, CBN_SELENDOK), N(IDC_COMBO, CBN_CLOSEUP)}),
              Notes(IDC_COMBO, {CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP, CBN_SELENDCANCEL}));
    // Three refusals: an index one past the four entries, a text no entry has, and a control that
    // has no entries.
    EXPECT_FALSE(wince::ChooseItem(combo, 4));
    EXPECT_FALSE(wince::ChooseItemText(combo, u"Never"));
    EXPECT_FALSE(wince::ChooseItem(GetDlgItem(dlg, IDC_NAME), 0));
    ASSERT_TRUE(wince::PressKey(dlg, VK_ESCAPE));
    ASSERT_TRUE(ui->Wait());
}

// A dropped list holds its thread's capture: a tap at a screen point
// outside it closes it, whatever lies there (the dialog's background, which
// takes no focus, the field, another control), choosing nothing and taking
// the press; a tap on one of its items chooses it. Once it is closed, taps
// reach the windows under them again.
TEST_F(AutomationTest, ATapOutsideADroppedListClosesItAndGoesNowhereElse)
{
    auto ui = RunForm();
    HWND dlg = WaitForDialog(ui->tid());
    ASSERT_NE(nullptr, dlg);
    HWND combo = GetDlgItem(dlg, IDC_COMBO), check = GetDlgItem(dlg, IDC_CHECK);
    auto centre = [](HWND h) {
        RECT r = {};
        GetWindowRect(h, &r);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    RECT form = {};
    GetWindowRect(dlg, &form);
    RECT cancel = {};
    GetWindowRect(GetDlgItem(dlg, IDCANCEL), &cancel);
    // The point is worked out from the windows' own rectangles, and the assertion after it stops
    // the test if a changed layout puts a control there.
    const POINT background = {form.right - 8, cancel.top - 8};  // right of the group, above the buttons
    ASSERT_EQ(dlg, WindowFromPoint(background));
    struct Case {
        const char *what;
        // A function and not a point, because the last case needs the list's rectangle and the
        // list exists only once it has dropped.
        std::function<POINT(HWND list)> at;
        bool chosen;
    } cases[] = {
        {"the dialog's background", [&](HWND) { return background; }, false},
        {"the combo box's field", [&](HWND) { return centre(combo); }, false},
        {"a check box", [&](HWND) { return centre(check); }, false},
        {"the list's last item",
         [&](HWND list) {
             RECT r = {};
             GetWindowRect(list, &r);
             // Four pixels above the bottom edge is inside the last row, index 3.
             return POINT{(r.left + r.right) / 2, r.bottom - 4};
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The lock has a block of its own because the UI thread takes mu_ to record
            // notifications; holding it during the taps below would block that thread while this
            // one waits for it.
            std::lock_guard<std::mutex> lock(mu_);
            notes_.clear();
        }
        ASSERT_EQ(combo, WindowFromPoint(centre(combo)));
        ASSERT_TRUE(wince::TapAt(centre(combo))) << wince::LastAutomationError();
        // The dropped list is a top-level window of its own and not a child of the dialog, so it
        // is looked up by class.
        HWND list = FindWindowW(u"ComboLBox", nullptr);
        ASSERT_NE(nullptr, list) << "the tap on the field drops the list";
        wince::ControlState before;
        // Read with the list open but before the second tap, so it holds the selection that a
        // cancel must leave alone.
        ASSERT_TRUE(wince::ReadControl(combo, &before));
        ASSERT_TRUE(wince::TapAt(c.at(list))) << wince::LastAutomationError();
        wince::ControlState s;
        ASSERT_TRUE(wince::ReadControl(combo, &s));
        EXPECT_FALSE(s.dropped);
        // The list is destroyed on closing, not hidden, so each round finds a new one.
        EXPECT_FALSE(IsWindow(list));
        // The first three rounds keep index 1; the last one, which taps the bottom row, moves to
        // 3.
        EXPECT_EQ(c.chosen ? 3 : before.selection, s.selection);
        EXPECT_TRUE(s.focused) << "the press went to the list, not to the window under it";
        // CBN_SELCHANGE is not asked for, since it depends on whether an entry was chosen; without
        // it one list with a single varying code fits both outcomes.
        EXPECT_EQ((std::vector<std::string>{N(IDC_COMBO, CBN_DROPDOWN),
                                            N(IDC_COMBO, c.chosen ? CBN_SELENDOK : CBN_SELENDCANCEL),
                                            N(IDC_COMBO, CBN_CLOSEUP)}),
                  Notes(IDC_COMBO, {CBN_DROPDOWN, CBN_SELENDOK, CBN_SELENDCANCEL, CBN_CLOSEUP}));
        wince::ControlState box;
        ASSERT_TRUE(wince::ReadControl(check, &box));
        // This matters most in the third round, where the tap lands on the check box itself and
        // must still not toggle it.
        EXPECT_EQ(BST_UNCHECKED, box.check);
    }
    // With the list closed the capture is gone: the check box takes its tap.
    ASSERT_TRUE(wince::TapAt(centre(check))) << wince::LastAutomationError();
    wince::ControlState box;
    ASSERT_TRUE(wince::ReadControl(check, &box));
    EXPECT_EQ(BST_CHECKED, box.check);
    ASSERT_TRUE(wince::PressKey(dlg, VK_ESCAPE));
    ASSERT_TRUE(ui->Wait());
}

TEST_F(AutomationTest, ChoosingAListEntryOutOfViewScrollsToIt)
{
    auto ui = RunForm();
    HWND dlg = WaitForDialog(ui->tid());
    ASSERT_NE(nullptr, dlg);
    HWND list = GetDlgItem(dlg, IDC_LIST);
    ASSERT_TRUE(wince::ChooseItem(list, 10)) << wince::LastAutomationError();
    wince::ControlState s;
    ASSERT_TRUE(wince::ReadControl(list, &s));
    EXPECT_EQ(10, s.selection);
    // Showing item 10 has scrolled the list down, so this choice has to scroll it back up.
    ASSERT_TRUE(wince::ChooseItem(list, 0));
    ASSERT_TRUE(wince::ReadControl(list, &s));
    EXPECT_EQ(0, s.selection);
    // One notification for each of the two choices; the scrolling adds none.
    EXPECT_EQ((std::vector<std::string>{N(IDC_LIST, LBN_SELCHANGE), N(IDC_LIST, LBN_SELCHANGE)}),
              Notes(IDC_LIST, {LBN_SELCHANGE}));
    ASSERT_TRUE(wince::PressKey(dlg, VK_ESCAPE));
    ASSERT_TRUE(ui->Wait());
}

TEST_F(AutomationTest, TypingReplacesAnEditsTextAndTellsTheDialog)
{
    auto ui = RunForm();
    HWND dlg = WaitForDialog(ui->tid());
    ASSERT_NE(nullptr, dlg);
    HWND name = GetDlgItem(dlg, IDC_NAME);
    ASSERT_TRUE(wince::TypeText(name, u"0123"));
    ASSERT_TRUE(wince::TypeText(name, u"+49 30 12"));
    wince::ControlState s;
    ASSERT_TRUE(wince::ReadControl(name, &s));
    EXPECT_EQ(std::u16string(u"+49 30 12"), s.text);
    // One EN_CHANGE per character: 4 for "0123" and 9 for "+49 30 12". Replacing the old text must
    // not send one of its own, which would make 14.
    EXPECT_EQ(13u, Notes(IDC_NAME, {EN_CHANGE}).size());
    ASSERT_TRUE(wince::TypeText(GetDlgItem(dlg, IDC_CAPEDIT), u"anna"));
    ASSERT_TRUE(wince::ReadControl(GetDlgItem(dlg, IDC_CAPEDIT), &s));
    EXPECT_EQ(std::u16string(u"Anna"), s.text);
    ASSERT_TRUE(wince::Click(GetDlgItem(dlg, IDOK)));
    ASSERT_TRUE(ui->Wait());
    // The result is the button's id, which shows that the dialog ended through OK.
    EXPECT_EQ(IDOK, ui->result());
}

TEST_F(AutomationTest, WhatAUserCouldNotDoIsRefused)
{
    auto ui = RunForm();
    HWND dlg = WaitForDialog(ui->tid());
    ASSERT_NE(nullptr, dlg);
    EXPECT_FALSE(wince::Click(GetDlgItem(dlg, IDC_DISABLED)));
    // The reason is read right after the refused call, before another action can replace it.
    EXPECT_EQ("the window is disabled", wince::LastAutomationError());
    ShowWindow(GetDlgItem(dlg, IDC_LABEL), SW_HIDE);
    EXPECT_FALSE(wince::Click(GetDlgItem(dlg, IDC_LABEL)));
    EXPECT_EQ("the window is not visible", wince::LastAutomationError());
    EXPECT_FALSE(wince::Click(nullptr));
    // On the UI thread itself an action cannot wait for it to be idle.
    SendMessageW(dlg, WM_APP, 0, 0);
    // SendMessageW returns only after the dialog's handler has run, so refused_ is already set. It
    // starts false, so true means that Click was tried there and returned false.
    EXPECT_TRUE(refused_);
    // Had that click on OK gone through, the dialog would be closing.
    EXPECT_TRUE(IsWindow(dlg));
    ASSERT_TRUE(wince::PressKey(dlg, VK_ESCAPE));
    ASSERT_TRUE(ui->Wait());
    // The dialog has ended, so dlg is now the handle of a destroyed window.
    EXPECT_FALSE(wince::Click(dlg));
}

TEST_F(AutomationTest, WaitingForAThreadThatNeverIdlesEndsAtTheTimeout)
{
    msgseq::Latch release;
    std::atomic<DWORD> tid{0};
    std::thread busy([&] {
        MSG m;
        // Gives the thread a message queue before its id is published, so the wait below meets a
        // thread that has a queue but never goes idle.
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
        tid = GetCurrentThreadId();
        // The limit lets the thread end by itself if the latch is never opened.
        release.Wait(5000);  // busy: never waits for a message
    });
    // Zero stands for "not started yet"; a real thread id is not zero.
    while (!tid)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(wince::WaitForThreadIdle(tid, 50));
    auto took = std::chrono::steady_clock::now() - start;
    // Generous against the 50 ms asked for, so a slow machine passes, yet well under the 5 seconds
    // after which the thread would end by itself. A wait that ignored its timeout would fail here.
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_EQ(nullptr, wince::WaitForUiWindow(wince::WindowQuery().Class(u"no such class"), 20));
    EXPECT_FALSE(wince::WaitForMessageBox(nullptr, 20));
    // Opened before the join, which would otherwise last until the thread's own limit runs out.
    release.Open();
    busy.join();
}
