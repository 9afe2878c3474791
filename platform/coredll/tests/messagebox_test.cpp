// MessageBoxW: the buttons and answers of each style, the default button,
// Esc, the owner while the box is up, its layout on the screen and its
// entry in the event log.

#include <windows.h>

#include "dialogtest.h"

using dlgtest::UiRun;

namespace {

// Each box runs on a UI thread of its own, because MessageBoxW does not return until it is
// answered; the test thread meanwhile finds the box through the thread id, inspects it and answers
// it. The two atomics carry what the UI thread saw back to the test thread.
class MessageBoxTest : public dlgtest::DialogTest {
protected:
    // Shows a box on a UI thread, owned by a window made there.
    std::unique_ptr<UiRun> Show(const std::u16string &text, const std::u16string &caption, UINT type)
    {
        // Text and caption are captured by value because the lambda can still be running after
        // Show has returned and its references are gone. The captured this means the fixture has
        // to outlive the returned UiRun.
        return std::make_unique<UiRun>([this, text, caption, type]() -> INT_PTR {
            HWND owner = Make("owner", WS_POPUP | WS_VISIBLE);
            // Stored before the blocking call, so once a test has seen the box, owner_ already
            // names that box's owner.
            owner_ = owner;
            int r = MessageBoxW(owner, text.c_str(), caption.c_str(), type);
            // Taken on the UI thread straight after the box closes, so a test has to Wait() before
            // it reads the flag.
            owner_enabled_after_ = IsWindowEnabled(owner) != FALSE;
            return r;
        });
    }
    std::atomic<HWND> owner_{nullptr};
    std::atomic<bool> owner_enabled_after_{false};
};

struct Style {
    const char *name;
    UINT type;
    // In order from left to right; the first entry is also the default button expected when no
    // MB_DEFBUTTON flag is given.
    std::vector<int> buttons;
};

const Style kStyles[] = {
    {"MB_OK", MB_OK, {IDOK}},
    {"MB_OKCANCEL", MB_OKCANCEL, {IDOK, IDCANCEL}},
    {"MB_ABORTRETRYIGNORE", MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}},
    {"MB_YESNOCANCEL", MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}},
    {"MB_YESNO", MB_YESNO, {IDYES, IDNO}},
    {"MB_RETRYCANCEL", MB_RETRYCANCEL, {IDRETRY, IDCANCEL}},
};

}  // namespace

TEST_F(MessageBoxTest, EachStyleHasItsButtonsAndEachButtonGivesItsAnswer)
{
    const UINT icons[] = {MB_ICONWARNING, MB_ICONERROR, MB_ICONINFORMATION, MB_ICONQUESTION, 0};
    size_t shown = 0;
    for (const Style &s : kStyles) {
        // An answer closes the box, so each button needs a fresh one: 13 boxes over the six
        // styles.
        for (size_t i = 0; i < s.buttons.size(); ++i) {
            const int answer = s.buttons[i];
            // The icon moves on with every box, not every style, so the 13 boxes go through all
            // five entries. The 5 has to match the length of icons.
            const UINT type = s.type | icons[shown % 5];
            SCOPED_TRACE(std::string(s.name) + " answered " + std::to_string(answer));
            auto ui = Show(u"Text", u"Caption", type);
            wince::MessageBoxState box;
            ASSERT_TRUE(wince::WaitForMessageBox(&box, 5000, ui->tid()));
            EXPECT_EQ(s.buttons, box.buttons);
            EXPECT_EQ(s.buttons[0], box.default_button);
            EXPECT_EQ(type, box.style);
            EXPECT_EQ(owner_.load(), GetWindow(box.hwnd, GW_OWNER));
            EXPECT_FALSE(IsWindowEnabled(owner_));
            // Every button is there, labelled, in a row from left to right.
            int left = -1;
            for (int id : s.buttons) {
                wince::ControlState b;
                ASSERT_TRUE(wince::ReadControl(GetDlgItem(box.hwnd, id), &b));
                EXPECT_FALSE(b.text.empty());
                // Starting from -1 accepts a first button at 0; after that each button must begin
                // strictly further right than the one before.
                EXPECT_GT(b.window_rect.left, left);
                left = b.window_rect.left;
            }
            ASSERT_TRUE(wince::AnswerMessageBox(answer, 5000, ui->tid()));
            ASSERT_TRUE(ui->Wait());
            EXPECT_EQ(answer, ui->result());
            EXPECT_TRUE(owner_enabled_after_);
            ++shown;
        }
    }
    auto events = testing_support::Events("ui.messagebox");
    // Fatal on a mismatch, since events[0] is read next.
    ASSERT_EQ(shown, events.size());
    // The first box is MB_OK with icons[0], so the style is 0 | 0x30, and IDOK is 1.
    EXPECT_EQ("text=\"Text\" caption=\"Caption\" style=0x30 answer=1", events[0].details);
}

TEST_F(MessageBoxTest, EscAnswersCancelOrTheOnlyOkAndNothingElse)
{
    struct Case {
        UINT type;
        int esc_answer;  // 0: the box stays up
    } cases[] = {
        {MB_OK, IDOK},          {MB_OKCANCEL, IDCANCEL}, {MB_YESNOCANCEL, IDCANCEL}, {MB_RETRYCANCEL, IDCANCEL},
        {MB_YESNO, 0},          {MB_ABORTRETRYIGNORE, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        auto ui = Show(u"Esc?", u"Keys", c.type);
        wince::MessageBoxState box;
        ASSERT_TRUE(wince::WaitForMessageBox(&box, 5000, ui->tid()));
        ASSERT_TRUE(wince::PressKey(box.hwnd, VK_ESCAPE));
        // 0 can serve as the marker because no button in these styles has that id.
        if (c.esc_answer) {
            ASSERT_TRUE(ui->Wait());
            EXPECT_EQ(c.esc_answer, ui->result());
        } else {
            EXPECT_TRUE(IsWindow(box.hwnd));
            // Esc left the box up, so it is closed with its last button, IDNO or IDIGNORE here;
            // otherwise Wait() would have no result to collect.
            ASSERT_TRUE(wince::AnswerMessageBox(box.buttons.back(), 5000, ui->tid()));
            ASSERT_TRUE(ui->Wait());
            EXPECT_EQ(box.buttons.back(), ui->result());
        }
    }
}

TEST_F(MessageBoxTest, TheDefaultButtonHasTheFocusAndAnswersReturn)
{
    struct Case {
        UINT type;
        int answer;
    } cases[] = {
        {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_RETRYCANCEL | MB_DEFBUTTON4, IDRETRY},  // no fourth button: the first
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        auto ui = Show(u"Sure?", u"Default", c.type);
        wince::MessageBoxState box;
        ASSERT_TRUE(wince::WaitForMessageBox(&box, 5000, ui->tid()));
        EXPECT_EQ(c.answer, box.default_button);
        wince::ControlState b;
        ASSERT_TRUE(wince::ReadControl(GetDlgItem(box.hwnd, c.answer), &b));
        EXPECT_TRUE(b.focused);
        // The mask drops the other style bits, leaving just the button type to compare.
        EXPECT_EQ((DWORD)BS_DEFPUSHBUTTON, b.style & BS_TYPEMASK);
        // The key goes to the box, not to a button, so the answer depends on which button is the
        // default.
        ASSERT_TRUE(wince::PressKey(box.hwnd, VK_RETURN));
        ASSERT_TRUE(ui->Wait());
        EXPECT_EQ(c.answer, ui->result());
    }
}

TEST_F(MessageBoxTest, ALongTextIsWrappedInsideTheScreenAndTheBoxIsCentred)
{
    std::u16string text =
        u"The forwarding settings could not be read from the network. Check that the phone is registered and try "
        u"again.\nSecond paragraph with an unbreakablewordthatislongerthananylineonthisscreenandmore";
    auto ui = Show(text, u"", MB_RETRYCANCEL | MB_ICONWARNING);
    wince::MessageBoxState box;
    ASSERT_TRUE(wince::WaitForMessageBox(&box, 5000, ui->tid()));
    // The box reports the text as passed in, without the line breaks that wrapping adds to the
    // text control.
    EXPECT_EQ(text, box.text);
    EXPECT_EQ(std::u16string(), box.caption);
    RECT r;
    GetWindowRect(box.hwnd, &r);
    EXPECT_GE(r.left, 0);
    EXPECT_LE(r.right, 240);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.bottom, 320);
    // Halving rounds to whole pixels, so one pixel of slack is allowed: edges 10 and 229 give 119
    // against the centre 120 of a 240 wide screen.
    EXPECT_LE(std::abs((r.left + r.right) / 2 - 120), 1);
    EXPECT_LE(std::abs((r.top + r.bottom) / 2 - 160), 1);
    wince::ControlState s;
    ASSERT_TRUE(wince::ReadControl(GetDlgItem(box.hwnd, 0xFFFF), &s));
    EXPECT_LE(s.window_rect.right, r.right);
    EXPECT_NE(std::u16string::npos, s.text.find(u'\n'));
    // The source text has a single line break, so at least two more must come from wrapping.
    EXPECT_GE(std::count(s.text.begin(), s.text.end(), u'\n'), 3);
    // The icon of the style is there.
    EXPECT_NE(nullptr, GetDlgItem(box.hwnd, 20));
    ASSERT_TRUE(wince::AnswerMessageBox(IDCANCEL, 5000, ui->tid()));
    ASSERT_TRUE(ui->Wait());
    EXPECT_EQ(IDCANCEL, ui->result());
}

TEST_F(MessageBoxTest, ABoxThatCannotBeShownAnswersZeroAndIsNotLogged)
{
    HWND stale = Make("stale");
    DestroyWindow(stale);
    // Cleared first, so that the code checked afterwards must come from this call.
    SetLastError(0);
    EXPECT_EQ(0, MessageBoxW(nullptr, u"x", u"y", 6));  // no such button set
    EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
    SetLastError(0);
    EXPECT_EQ(0, MessageBoxW(stale, u"x", u"y", MB_OK));
    EXPECT_EQ((DWORD)ERROR_INVALID_WINDOW_HANDLE, GetLastError());
    // Checked before the box below is shown, as an answered box does get an entry.
    EXPECT_TRUE(testing_support::Events("ui.messagebox").empty());

    // Without an owner and without a caption.
    UiRun ui([] { return (INT_PTR)MessageBoxW(nullptr, nullptr, nullptr, MB_OK); });
    wince::MessageBoxState box;
    ASSERT_TRUE(wince::WaitForMessageBox(&box, 5000, ui.tid()));
    // A null caption becomes "Error", whereas the empty one in the layout test stays empty.
    EXPECT_EQ(std::u16string(u"Error"), box.caption);
    EXPECT_EQ(nullptr, GetWindow(box.hwnd, GW_OWNER));
    ASSERT_TRUE(wince::AnswerMessageBox(IDOK, 5000, ui.tid()));
    EXPECT_FALSE(wince::AnswerMessageBox(IDOK, 50, ui.tid()));  // nothing up any more
    ASSERT_TRUE(ui.Wait());
    EXPECT_EQ(IDOK, ui.result());
}

TEST_F(MessageBoxTest, AnswerMessageBoxRefusesAButtonTheBoxDoesNotHave)
{
    auto ui = Show(u"Yes or no?", u"Ask", MB_YESNO | MB_ICONQUESTION);
    // IDOK is not among Yes and No. The refusal must leave the box up, because the same box is
    // answered with IDNO below.
    EXPECT_FALSE(wince::AnswerMessageBox(IDOK, 5000, ui->tid()));
    EXPECT_NE(std::string::npos, wince::LastAutomationError().find("no button"));
    ASSERT_TRUE(wince::AnswerMessageBox(IDNO, 5000, ui->tid()));
    ASSERT_TRUE(ui->Wait());
    EXPECT_EQ(IDNO, ui->result());
}
