// The dialog manager: modal dialogs from compiled templates driven from
// another thread as the user would drive them, the dialog procedure
// protocol, the owner while the modal loop runs, messages arriving inside
// the loop, EndDialog under a nested message box, and the dialogs that
// cannot be made.

#include <windows.h>

#include "dialogtest.h"

using dlgtest::DialogEvents;
using dlgtest::RecordingDlgProc;
using dlgtest::UiRun;
using dlgtest::WaitForDialog;
using Seq = std::vector<std::string>;

namespace {

// Runs each modal dialog on a UI thread while the test thread plays the user. Run wraps
// DialogBoxParamW in a UiRun; the test finds the window with WaitForDialog, acts on it, then calls
// Wait before it reads result. A handler given to SetDlgHandler answers messages for
// RecordingDlgProc and must be in place before Run if it is to see WM_INITDIALOG. DialogEvents
// returns what the procedure received, in order. The atomics carry the owner's handle and final
// state from the UI thread to the test. Failing and modeless dialogs need no second thread and are
// made directly on the test thread.
class DialogTest : public dlgtest::DialogTest {
protected:
    // Runs a dialog of the fixture modally on a UI thread, owned by a
    // visible window made there first (when `with_owner`).
    std::unique_ptr<UiRun> Run(int id, LPARAM param = 0, bool with_owner = false)
    {
        // Fetched on the calling thread and captured by value like the other arguments, because
        // the lambda may still be running long after Run has returned.
        HMODULE m = module();
        return std::make_unique<UiRun>([this, m, id, param, with_owner]() -> INT_PTR {
            HWND owner = nullptr;
            if (with_owner) {
                // Made on the thread that will run the dialog, so the modal loop also serves the
                // owner's messages and SetActiveWindow acts on the right thread's queue.
                owner = Make("owner", WS_POPUP | WS_VISIBLE);
                // Stored before the dialog exists: once WaitForDialog has returned a window,
                // owner_ can be read.
                owner_ = owner;
                SetActiveWindow(owner);
            }
            INT_PTR r = DialogBoxParamW(m, MAKEINTRESOURCEW(id), owner, RecordingDlgProc, param);
            if (owner) {
                // Both samples are taken here because GetActiveWindow answers for the calling
                // thread only, and a thread's windows do not outlive it.
                owner_enabled_after_ = IsWindowEnabled(owner) != FALSE;
                owner_active_after_ = GetActiveWindow() == owner;
            }
            return r;
        });
    }
    std::atomic<HWND> owner_{nullptr};
    std::atomic<bool> owner_enabled_after_{false};
    std::atomic<bool> owner_active_after_{false};
};

// The log names these by offset: WM_TEST + 1 is recorded as "dlg:WM_APP+1".
constexpr UINT WM_TEST = WM_APP;

}  // namespace

TEST_F(DialogTest, InitDialogGetsTheInitParameterAndTheFocusAnswerPlacesTheFocus)
{
    struct Case {
        const char *what;
        bool answer_true;
        int focused;
    } cases[] = {
        {"TRUE: the first control that takes the focus", true, IDC_NAME},
        {"FALSE: where the procedure put it", false, IDCANCEL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Written by the handler on the UI thread and read by the test thread, hence atomic.
        std::atomic<LPARAM> param{0};
        std::atomic<HWND> suggested{nullptr};
        SetDlgHandler([&](HWND h, UINT msg, WPARAM w, LPARAM l, INT_PTR *r) {
            // Returning false leaves the message to RecordingDlgProc, which is how the Esc at the
            // end of the case still closes the dialog.
            if (msg != WM_INITDIALOG)
                return false;
            param = l;
            suggested = (HWND)w;
            // Three characters, so a full selection reads back as 0 to 3.
            SetDlgItemTextW(h, IDC_NAME, u"abc");
            if (!c.answer_true)
                SetFocus(GetDlgItem(h, IDCANCEL));
            *r = c.answer_true;
            // The return value says that the handler dealt with the message; *r is the procedure's
            // own answer. The FALSE case therefore still returns true.
            return true;
        });
        auto ui = Run(IDD_FORM, 0x1234);
        HWND dlg = WaitForDialog(ui->tid());
        ASSERT_NE(nullptr, dlg);
        EXPECT_EQ(0x1234, param.load());
        // The same control is suggested in both cases, since wParam is chosen before the procedure
        // gives its answer.
        EXPECT_EQ(GetDlgItem(dlg, IDC_NAME), suggested.load());
        wince::ControlState s;
        ASSERT_TRUE(wince::ReadControl(GetDlgItem(dlg, c.focused), &s));
        EXPECT_TRUE(s.focused);
        if (c.focused == IDC_NAME) {
            // The dialog manager selects an edit control's text.
            EXPECT_EQ(0u, s.sel_start);
            EXPECT_EQ(3u, s.sel_end);
        }
        // The dialog must end within the iteration: the handler holds references to param and
        // suggested, which go out of scope here.
        ASSERT_TRUE(wince::PressKey(dlg, VK_ESCAPE));
        ASSERT_TRUE(ui->Wait());
        EXPECT_EQ(IDCANCEL, ui->result());
    }
}

// The owner's state is looked at from the test thread while the dialog runs, and from the UI
// thread once DialogBoxParamW has returned.
TEST_F(DialogTest, TheOwnerIsDisabledWhileTheDialogRunsAndActiveAgainAfterIt)
{
    auto ui = Run(IDD_PROGRESS, 0, true);
    HWND dlg = WaitForDialog(ui->tid());
    ASSERT_NE(nullptr, dlg);
    HWND owner = owner_;
    EXPECT_EQ(owner, GetWindow(dlg, GW_OWNER));
    EXPECT_FALSE(IsWindowEnabled(owner));
    EXPECT_TRUE(IsWindowVisible(dlg));
    wince::ControlState cancel;
    ASSERT_TRUE(wince::ReadControl(GetDlgItem(dlg, IDCANCEL), &cancel));
    EXPECT_TRUE(cancel.focused);

    // The owner cannot be used meanwhile.
    EXPECT_FALSE(wince::Click(owner));
    ASSERT_TRUE(wince::Click(GetDlgItem(dlg, IDCANCEL)));
    ASSERT_TRUE(ui->Wait());
    EXPECT_EQ(IDCANCEL, ui->result());
    // These two were stored before the UI thread's function returned, so they are valid only after
    // Wait.
    EXPECT_TRUE(owner_enabled_after_);
    EXPECT_TRUE(owner_active_after_);
    EXPECT_FALSE(IsWindow(dlg));
    // Disabled before the dialog took the activation, enabled before it went.
    auto owner_msgs = msgseq::TheLog().Sequence([&](const msgseq::Seen &s) {
        // WM_ACTIVATE carries the other window in lParam. Requiring it drops the owner's first
        // activation, made before there was a dialog, and leaves disable, deactivate, enable,
        // activate.
        return s.hwnd == owner && (s.msg == WM_ENABLE || (s.msg == WM_ACTIVATE && s.lParam));
    });
    EXPECT_EQ((Seq{"owner:WM_ENABLE", "owner:WM_ACTIVATE", "owner:WM_ENABLE", "owner:WM_ACTIVATE"}), owner_msgs);
}

// The choice of dialog matters for the keys: IDD_FORM opens with the focus in its edit control and
// IDD_PROGRESS with it on Cancel, so Return gives IDOK in the first and IDCANCEL in the second.
TEST_F(DialogTest, TheDefaultCommandsReachTheDialogProcedure)
{
    struct Case {
        const char *what;
        int dialog;
        std::function<bool(HWND)> act;
        INT_PTR result;
    } cases[] = {
        {"the OK button", IDD_FORM, [](HWND d) { return wince::Click(GetDlgItem(d, IDOK)); }, IDOK},
        {"the Cancel button", IDD_FORM, [](HWND d) { return wince::Click(GetDlgItem(d, IDCANCEL)); }, IDCANCEL},
        {"Esc", IDD_FORM, [](HWND d) { return wince::PressKey(d, VK_ESCAPE); }, IDCANCEL},
        {"Return in the edit control: the default button", IDD_FORM,
         [](HWND d) { return wince::PressKey(d, VK_RETURN); }, IDOK},
        {"Return on a focused push button: that button", IDD_PROGRESS,
         [](HWND d) { return wince::PressKey(d, VK_RETURN); }, IDCANCEL},
        {"the space key on the focused Cancel button", IDD_PROGRESS,
         [](HWND d) { return wince::PressKey(d, VK_SPACE); }, IDCANCEL},
        // The dialog may already be gone when the post returns; the wait for
        // its end below is what tells that WM_CLOSE was handled.
        {"WM_CLOSE", IDD_FORM, [](HWND d) { return PostMessageW(d, WM_CLOSE, 0, 0) != FALSE; }, IDCANCEL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // No handler is set, so the result is the command id with which RecordingDlgProc itself
        // ended the dialog.
        auto ui = Run(c.dialog);
        HWND dlg = WaitForDialog(ui->tid());
        ASSERT_NE(nullptr, dlg);
        ASSERT_TRUE(c.act(dlg)) << wince::LastAutomationError();
        ASSERT_TRUE(ui->Wait());
        EXPECT_EQ(c.result, ui->result());
    }
}

// The handler claims IDCANCEL without calling EndDialog, so the first Esc is recorded but closes
// nothing. IDOK is not claimed and ends the dialog at the last step.
TEST_F(DialogTest, ADialogEndsOnlyWhenItsProcedureCallsEndDialog)
{
    SetDlgHandler([](HWND h, UINT msg, WPARAM w, LPARAM, INT_PTR *) {
        if (msg == WM_COMMAND && LOWORD(w) == IDCANCEL)
            return true;  // handled, but not ended
        // Cancel is disabled from the dialog's own thread, on request of the test.
        if (msg == WM_TEST)
            EnableWindow(GetDlgItem(h, IDCANCEL), FALSE);
        return false;
    });
    auto ui = Run(IDD_FORM);
    HWND dlg = WaitForDialog(ui->tid());
    ASSERT_NE(nullptr, dlg);
    ASSERT_TRUE(wince::PressKey(dlg, VK_ESCAPE));
    EXPECT_TRUE(IsWindow(dlg));
    // With its Cancel button disabled neither Esc nor WM_CLOSE sends IDCANCEL.
    ASSERT_TRUE(PostMessageW(dlg, WM_TEST, 0, 0));
    // PostMessageW only queues. Without this wait the next Esc could find Cancel still enabled and
    // log a second IDCANCEL.
    ASSERT_TRUE(wince::WaitForWindowThread(dlg));
    ASSERT_TRUE(wince::PressKey(dlg, VK_ESCAPE));
    ASSERT_TRUE(PostMessageW(dlg, WM_CLOSE, 0, 0));
    // Gives WM_CLOSE time to be handled; otherwise IsWindow could pass simply because the message
    // was still in the queue.
    ASSERT_TRUE(wince::WaitForWindowThread(dlg));
    EXPECT_TRUE(IsWindow(dlg));
    ASSERT_TRUE(wince::Click(GetDlgItem(dlg, IDOK)));
    ASSERT_TRUE(ui->Wait());
    EXPECT_EQ(IDOK, ui->result());
    // One IDCANCEL only, from the first Esc: the second Esc and the WM_CLOSE leave no entry.
    EXPECT_EQ((Seq{"dlg:WM_INITDIALOG", "dlg:IDCANCEL", "dlg:WM_APP+0", "dlg:IDOK"}), DialogEvents());
}

TEST_F(DialogTest, PostedAndSentMessagesReachTheDialogInsideTheModalLoop)
{
    SetDlgHandler([](HWND h, UINT msg, WPARAM w, LPARAM, INT_PTR *r) {
        switch (msg) {
        case WM_TEST + 1:  // answered through DWLP_MSGRESULT
            // For an ordinary message the procedure's return value only says whether it was
            // handled; the sender's result has to go through DWLP_MSGRESULT.
            SetWindowLongPtrW(h, DWLP_MSGRESULT, 42);
            *r = TRUE;
            return true;
        case WM_TEST + 2:  // TRUE without a result: DWLP_MSGRESULT was reset to 0
            *r = TRUE;
            return true;
        case WM_TEST + 3:  // a completion, as the network library posts it
            // The message's wParam becomes the dialog's result, so the posted 43 comes back from
            // DialogBoxParamW.
            EndDialog(h, (INT_PTR)w);
            *r = TRUE;
            return true;
        default:
            return false;
        }
    });
    auto ui = Run(IDD_PROGRESS);
    HWND dlg = WaitForDialog(ui->tid());
    ASSERT_NE(nullptr, dlg);
    EXPECT_EQ(42, SendMessageW(dlg, WM_TEST + 1, 0, 0));
    // Sent right after the message that answered 42, so a value left over from that call would
    // show here.
    EXPECT_EQ(0, SendMessageW(dlg, WM_TEST + 2, 0, 0));
    // Left to DefDlgProcW: its default answer.
    EXPECT_EQ(MAKELRESULT(0, 0), SendMessageW(dlg, WM_TEST + 4, 0, 0));
    // The low word is the default button's id and the high word the flag that there is one.
    EXPECT_EQ(MAKELRESULT(IDOK, DC_HASDEFID), SendMessageW(dlg, DM_GETDEFID, 0, 0));
    // Posted, not sent, and last: it ends the dialog, so the checks that need a live window have
    // to come before it.
    ASSERT_TRUE(PostMessageW(dlg, WM_TEST + 3, 43, 0));
    ASSERT_TRUE(ui->Wait());
    EXPECT_EQ(43, ui->result());
    EXPECT_EQ((Seq{"dlg:WM_INITDIALOG", "dlg:WM_APP+1", "dlg:WM_APP+2", "dlg:WM_APP+4", "dlg:WM_APP+3"}),
              DialogEvents());
}

// MessageBoxW runs its own loop inside the dialog procedure, so the handler is entered a second
// time, for WM_TEST + 1, while its first call is still waiting for the box.
TEST_F(DialogTest, EndDialogUnderANestedMessageBoxOnlyMarksTheDialog)
{
    std::atomic<int> box_answer{0};
    std::atomic<bool> alive_after_box{false};
    SetDlgHandler([&](HWND h, UINT msg, WPARAM, LPARAM, INT_PTR *r) {
        if (msg == WM_TEST) {
            box_answer = MessageBoxW(h, u"The query failed.", u"Forwarding", MB_RETRYCANCEL | MB_ICONWARNING);
            // Taken after the box has closed but before the dialog's loop gets control back: the
            // window must still exist and be visible although EndDialog has been called.
            alive_after_box = IsWindow(h) && IsWindowVisible(h);
            *r = TRUE;
            return true;
        }
        if (msg == WM_TEST + 1) {
            // Records 9 as the result. DialogBoxParamW cannot return it until the outer handler
            // call has unwound.
            EndDialog(h, 9);
            *r = TRUE;
            return true;
        }
        return false;
    });
    auto ui = Run(IDD_PROGRESS);
    HWND dlg = WaitForDialog(ui->tid());
    ASSERT_NE(nullptr, dlg);
    ASSERT_TRUE(PostMessageW(dlg, WM_TEST, 0, 0));
    wince::MessageBoxState box;
    ASSERT_TRUE(wince::WaitForMessageBox(&box));
    EXPECT_EQ(dlg, GetWindow(box.hwnd, GW_OWNER));
    EXPECT_FALSE(IsWindowEnabled(dlg));

    // Reaches the dialog through the message box's loop.
    ASSERT_TRUE(PostMessageW(dlg, WM_TEST + 1, 0, 0));
    // After this the EndDialog call has run, so the next checks see a dialog that is marked but
    // not yet gone.
    ASSERT_TRUE(wince::WaitForWindowThread(dlg));
    EXPECT_TRUE(IsWindow(dlg));
    EXPECT_TRUE(IsWindow(box.hwnd));
    // A short wait that is expected to run out, because the modal call is still held up by the
    // box.
    EXPECT_FALSE(ui->Wait(50));

    // Unwinds the nesting: MessageBoxW returns IDRETRY, the handler returns, and the dialog's loop
    // then finds the mark and ends with 9.
    ASSERT_TRUE(wince::AnswerMessageBox(IDRETRY));
    ASSERT_TRUE(ui->Wait());
    EXPECT_EQ(9, ui->result());
    EXPECT_EQ(IDRETRY, box_answer.load());
    EXPECT_TRUE(alive_after_box);
    EXPECT_FALSE(IsWindow(dlg));
}

// WM_QUIT must not be swallowed by the dialog: the modal loop ends on it and posts it again for
// the loop around it.
TEST_F(DialogTest, QuitEndsTheModalLoopAndReachesTheLoopOutside)
{
    // Starts at -1, so a quit that never reached the outer loop cannot pass for an exit code.
    std::atomic<int> quit_code{-1};
    HMODULE m = module();
    // Built directly instead of through Run because the UI thread has to go on reading messages
    // after the dialog has returned.
    UiRun ui([&]() -> INT_PTR {
        INT_PTR r = DialogBoxParamW(m, MAKEINTRESOURCEW(IDD_PROGRESS), nullptr, RecordingDlgProc, 0);
        MSG msg;
        // GetMessageW returns FALSE only for WM_QUIT. Had the quit been lost, this call would
        // block and Wait would fail.
        if (GetMessageW(&msg, nullptr, 0, 0) == FALSE)
            quit_code = (int)msg.wParam;
        return r;
    });
    ASSERT_NE(nullptr, WaitForDialog(ui.tid()));
    ASSERT_TRUE(PostThreadMessageW(ui.tid(), WM_QUIT, 5, 0));
    ASSERT_TRUE(ui.Wait());
    // Nobody called EndDialog, so there is no result but 0; the code 5 travels in the quit message
    // alone.
    EXPECT_EQ(0, ui.result());
    EXPECT_EQ(5, quit_code.load());
}

// A modal dialog destroyed by someone else than its loop (its owner goes,
// taking its owned windows with it) ends the loop, even when the thread
// then has nothing more to take.
TEST_F(DialogTest, DestroyingTheOwnerEndsTheModalLoop)
{
    auto ui = Run(IDD_PROGRESS, 0, true);
    HWND dlg = WaitForDialog(ui->tid());
    ASSERT_NE(nullptr, dlg);
    HWND owner = owner_;
    ASSERT_EQ(owner, GetWindow(dlg, GW_OWNER));
    SendMessageW(owner, WM_CLOSE, 0, 0);  // the owner's default handling destroys it
    // SendMessageW returned only after the owner's thread had handled the close, so both windows
    // can be checked without waiting.
    EXPECT_FALSE(IsWindow(owner));
    EXPECT_FALSE(IsWindow(dlg));
    ASSERT_TRUE(ui->Wait());
    EXPECT_EQ(0, ui->result());
}

TEST_F(DialogTest, AClosedDialogsHandleIsRefusedAndNeverNamesTheNextDialog)
{
    auto first = Run(IDD_PROGRESS);
    HWND old = WaitForDialog(first->tid());
    ASSERT_NE(nullptr, old);
    ASSERT_TRUE(wince::Click(GetDlgItem(old, IDCANCEL)));
    ASSERT_TRUE(first->Wait());

    // The same template again, which would bring out a handle that is simply reused.
    auto second = Run(IDD_PROGRESS);
    HWND now = WaitForDialog(second->tid());
    ASSERT_NE(nullptr, now);
    EXPECT_NE(old, now);
    EXPECT_FALSE(IsWindow(old));
    // Cleared so that the error read below can only come from PostMessageW.
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(old, WM_TEST, 0, 0));  // a late completion is lost
    EXPECT_EQ((DWORD)ERROR_INVALID_WINDOW_HANDLE, GetLastError());
    EXPECT_EQ(0, SendMessageW(old, DM_GETDEFID, 0, 0));
    EXPECT_EQ(nullptr, GetDlgItem(old, IDCANCEL));
    EXPECT_FALSE(EndDialog(old, 1));
    EXPECT_FALSE(MapDialogRect(old, nullptr));
    // Lets the new dialog work off its queue first, so a message that had strayed to it would be
    // in the log checked below.
    ASSERT_TRUE(wince::WaitForWindowThread(now));
    ASSERT_TRUE(wince::Click(GetDlgItem(now, IDCANCEL)));
    ASSERT_TRUE(second->Wait());
    for (const std::string &e : DialogEvents())
        EXPECT_NE("dlg:WM_APP+0", e);
}

// None of these calls gets as far as a modal loop, so they can run on the test thread without
// blocking it.
TEST_F(DialogTest, ADialogThatCannotBeMadeFailsAtOnceAndLeavesTheOwnerEnabled)
{
    HWND owner = Make("owner", WS_POPUP | WS_VISIBLE);
    HWND stale = Make("stale");
    // Leaves a handle that was valid once, for the last case.
    DestroyWindow(stale);
    struct Case {
        const char *what;
        std::function<INT_PTR()> run;
        // The two kinds of failure differ: -1 when the dialog cannot be made, 0 when the owner's
        // handle is not valid.
        INT_PTR result;
        DWORD error;
    } cases[] = {
        {"no such template",
         [&] { return DialogBoxParamW(module(), MAKEINTRESOURCEW(999), owner, RecordingDlgProc, 0); }, -1,
         ERROR_RESOURCE_NAME_NOT_FOUND},
        {"a control of a class nobody registered",
         [&] { return DialogBoxParamW(module(), MAKEINTRESOURCEW(IDD_BADCLASS), owner, RecordingDlgProc, 0); },
         -1, ERROR_CANNOT_FIND_WND_CLASS},
        {"no template at all",
         [&] { return DialogBoxIndirectParamW(module(), nullptr, owner, RecordingDlgProc, 0); }, -1,
         ERROR_INVALID_PARAMETER},
        {"an owner that is gone",
         [&] { return DialogBoxParamW(module(), MAKEINTRESOURCEW(IDD_FORM), stale, RecordingDlgProc, 0); }, 0,
         ERROR_INVALID_WINDOW_HANDLE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError(0);
        EXPECT_EQ(c.result, c.run());
        EXPECT_EQ(c.error, GetLastError());
        EXPECT_TRUE(IsWindowEnabled(owner));
        // Hidden windows are searched too, so a half-made dialog that was never shown would also
        // be found.
        EXPECT_EQ(nullptr, wince::FindUiWindow(wince::WindowQuery().Class(WC_DIALOG).Hidden()));
    }
    // The procedure was not called at all, not even in the case that fails over one of the
    // dialog's controls.
    EXPECT_EQ(Seq{}, DialogEvents());
}

TEST_F(DialogTest, AModelessDialogIsShownByItsTemplateAndHiddenByEndDialog)
{
    // Returns as soon as the dialog is made, so the test thread owns the window and can call
    // everything directly.
    HWND dlg = CreateDialogParamW(module(), MAKEINTRESOURCEW(IDD_FORM), nullptr, RecordingDlgProc, 0);
    ASSERT_NE(nullptr, dlg);
    WCHAR cls[32];
    GetClassNameW(dlg, cls, 32);
    EXPECT_EQ(std::u16string(u"Dialog"), std::u16string(cls));
    EXPECT_FALSE(IsWindowVisible(dlg));  // the template has no WS_VISIBLE
    EXPECT_EQ(IDC_COMBO, GetDlgCtrlID(GetDlgItem(dlg, IDC_COMBO)));
    EXPECT_EQ(0, GetDlgCtrlID(dlg));
    WCHAR caption[16];
    GetWindowTextW(dlg, caption, 16);
    EXPECT_EQ(std::u16string(u"Form"), std::u16string(caption));
    ShowWindow(dlg, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(dlg));
    EXPECT_EQ(dlg, GetActiveWindow());
    // There is no modal loop to pick up the result 3: EndDialog only hides the window, and
    // DestroyWindow has to follow.
    EXPECT_TRUE(EndDialog(dlg, 3));
    EXPECT_FALSE(IsWindowVisible(dlg));
    EXPECT_TRUE(IsWindow(dlg));
    DestroyWindow(dlg);
}

TEST_F(DialogTest, TabSkipsWhatCannotTakeTheFocusAndArrowsWalkARadioGroup)
{
    auto ui = Run(IDD_TABS);
    HWND dlg = WaitForDialog(ui->tid());
    ASSERT_NE(nullptr, dlg);
    // Captures dlg by reference, so it goes on working when dlg is set to the second dialog below.
    auto focused = [&](int id) {
        wince::ControlState s;
        return wince::ReadControl(GetDlgItem(dlg, id), &s) && s.focused;
    };
    EXPECT_TRUE(focused(IDC_TAB_A));
    ASSERT_TRUE(wince::PressKey(dlg, VK_TAB));
    // The control between A and C is passed over, and the next Tab wraps from C back to A.
    EXPECT_TRUE(focused(IDC_TAB_C));
    ASSERT_TRUE(wince::PressKey(dlg, VK_TAB));
    EXPECT_TRUE(focused(IDC_TAB_A));
    EXPECT_EQ(GetDlgItem(dlg, IDC_TAB_A), GetNextDlgTabItem(dlg, GetDlgItem(dlg, IDC_TAB_C), FALSE));
    // TRUE asks for the previous control, and going back from the first one wraps to the last.
    EXPECT_EQ(GetDlgItem(dlg, IDC_TAB_C), GetNextDlgTabItem(dlg, GetDlgItem(dlg, IDC_TAB_A), TRUE));
    ASSERT_TRUE(wince::PressKey(dlg, VK_ESCAPE));
    ASSERT_TRUE(ui->Wait());

    auto form = Run(IDD_FORM);
    dlg = WaitForDialog(form->tid());
    ASSERT_NE(nullptr, dlg);
    ASSERT_TRUE(wince::Click(GetDlgItem(dlg, IDC_RADIO1)));
    // Starts a full round: Right moves the check from 1 to 2, and the next two presses move it to
    // 3 and back to 1.
    ASSERT_TRUE(wince::PressKey(dlg, VK_RIGHT));
    EXPECT_EQ((UINT)BST_UNCHECKED, IsDlgButtonChecked(dlg, IDC_RADIO1));
    EXPECT_EQ((UINT)BST_CHECKED, IsDlgButtonChecked(dlg, IDC_RADIO2));
    EXPECT_TRUE(focused(IDC_RADIO2));
    ASSERT_TRUE(wince::PressKey(dlg, VK_RIGHT));
    ASSERT_TRUE(wince::PressKey(dlg, VK_RIGHT));  // wraps round inside the group
    EXPECT_EQ((UINT)BST_CHECKED, IsDlgButtonChecked(dlg, IDC_RADIO1));
    // The checked radio button is its group's tab stop.
    EXPECT_TRUE(GetWindowLongW(GetDlgItem(dlg, IDC_RADIO1), GWL_STYLE) & WS_TABSTOP);
    // The tab stop moved along with the check, so button 2 has lost the one it had when it was
    // checked.
    EXPECT_FALSE(GetWindowLongW(GetDlgItem(dlg, IDC_RADIO2), GWL_STYLE) & WS_TABSTOP);
    ASSERT_TRUE(wince::PressKey(dlg, VK_ESCAPE));
    ASSERT_TRUE(form->Wait());
    // A click and three arrows: each a BN_CLICKED.
    int clicks = 0;
    // The ids are logged as numbers. RADIO1 by the click, then 2, 3 and 1 by the arrows give 4.
    for (const std::string &e : DialogEvents())
        for (int id : {IDC_RADIO1, IDC_RADIO2, IDC_RADIO3})
            clicks += e == "dlg:" + std::to_string(id) ? 1 : 0;
    EXPECT_EQ(4, clicks);
}

TEST_F(DialogTest, DialogItemsAreReadAndWrittenThroughTheirControls)
{
    HWND dlg = CreateDialogParamW(module(), MAKEINTRESOURCEW(IDD_FORM), nullptr, RecordingDlgProc, 0);
    ASSERT_NE(nullptr, dlg);
    // The whole text must be a number that fits. Unsigned ends at 4294967295 and refuses a minus
    // sign; signed runs from -2147483648, returned as 0x80000000, to one below 2147483648. Failure
    // gives 0 with ok FALSE.
    struct IntCase {
        const char16_t *text;
        BOOL is_signed;
        BOOL ok;
        UINT value;
    } ints[] = {
        {u"42", FALSE, TRUE, 42},          {u"  -17 ", TRUE, TRUE, (UINT)-17}, {u"-17", FALSE, FALSE, 0},
        {u"12abc", TRUE, FALSE, 0},        {u"", TRUE, FALSE, 0},             {u"4294967295", FALSE, TRUE, 4294967295u},
        {u"4294967296", FALSE, FALSE, 0},  {u"2147483648", TRUE, FALSE, 0},   {u"-2147483648", TRUE, TRUE, 0x80000000u},
    };
    for (const IntCase &c : ints) {
        SCOPED_TRACE(std::string(c.text, c.text + wcslen(c.text)));
        SetDlgItemTextW(dlg, IDC_NAME, c.text);
        // Neither TRUE nor FALSE, so the comparison below also shows that the call wrote its
        // answer.
        BOOL ok = -1;
        EXPECT_EQ(c.value, GetDlgItemInt(dlg, IDC_NAME, &ok, c.is_signed));
        EXPECT_EQ(c.ok, ok);
    }
    // The signed flag decides the text: the same bits taken as unsigned would read 4294967291.
    EXPECT_TRUE(SetDlgItemInt(dlg, IDC_NAME, (UINT)-5, TRUE));
    WCHAR buf[16];
    EXPECT_EQ(2u, GetDlgItemTextW(dlg, IDC_NAME, buf, 16));
    EXPECT_EQ(std::u16string(u"-5"), std::u16string(buf));
    // buf still holds "-5" from the call before, so the check that follows shows that a missing
    // control empties it.
    EXPECT_EQ(0u, GetDlgItemTextW(dlg, 4242, buf, 16));
    EXPECT_EQ(0, buf[0]);
    EXPECT_TRUE(CheckDlgButton(dlg, IDC_CHECK, BST_CHECKED));
    EXPECT_EQ((UINT)BST_CHECKED, IsDlgButtonChecked(dlg, IDC_CHECK));
    // Checks the third button and clears the others of the range.
    EXPECT_TRUE(CheckRadioButton(dlg, IDC_RADIO1, IDC_RADIO3, IDC_RADIO3));
    EXPECT_EQ((UINT)BST_CHECKED, IsDlgButtonChecked(dlg, IDC_RADIO3));
    EXPECT_EQ((UINT)BST_UNCHECKED, IsDlgButtonChecked(dlg, IDC_RADIO1));
    // The first string added gets index 0. The 0 on the next line is the answer for a control that
    // does not exist.
    EXPECT_EQ(0, SendDlgItemMessageW(dlg, IDC_COMBO, CB_ADDSTRING, 0, (LPARAM)u"x"));
    EXPECT_EQ(0, SendDlgItemMessageW(dlg, 4242, CB_GETCOUNT, 0, 0));
    DestroyWindow(dlg);
}

namespace {

// Lives on the test's stack and is shared with the thread, so it must outlast it. A tid of 0 means
// the thread has not started yet.
struct StoppedRun {
    HMODULE module;
    std::atomic<DWORD> tid{0};
};

DWORD WINAPI RunProgressDialog(LPVOID p)
{
    auto *run = static_cast<StoppedRun *>(p);
    // Stored before the modal call, which does not return in this test.
    run->tid = GetCurrentThreadId();
    return (DWORD)DialogBoxParamW(run->module, MAKEINTRESOURCEW(IDD_PROGRESS), nullptr, RecordingDlgProc, 0);
}

}  // namespace

// Uses a bare thread because it is killed in the middle of DialogBoxParamW, where no code of its
// own can clean up.
TEST_F(DialogTest, AThreadStoppedInsideItsModalLoopTakesItsDialogWithIt)
{
    StoppedRun run{module()};
    HANDLE thread = CreateThread(nullptr, 0, RunProgressDialog, &run, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    while (!run.tid)
        Sleep(1);
    HWND dlg = WaitForDialog(run.tid);
    ASSERT_NE(nullptr, dlg);
    ASSERT_TRUE(TerminateThread(thread, 7));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(7u, code);
    // Checked without a wait: the dialog must be gone by the time TerminateThread has returned.
    EXPECT_FALSE(IsWindow(dlg));
    EXPECT_EQ(0, SendMessageW(dlg, DM_GETDEFID, 0, 0));
    EXPECT_EQ(nullptr, wince::FindUiWindow(wince::WindowQuery().Class(WC_DIALOG).Hidden()));
    CloseHandle(thread);
}
