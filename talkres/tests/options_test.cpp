// The options sheet and its display options page, opened through talkres's
// CreateVTOpt on a UI thread of its own, as the host phone application opens
// it, on the screen this process owns; the test acts as the user through
// automation (taps, soft keys, the chooser, rotation, another application)
// and reads the record the sheet stored.

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "coredll/automation/automation.h"
#include "coredll/platform.h"
#include "coredll/user/msgqueue.h"
#include "sheethost.h"
#include "talkres_test.h"

namespace {

// True only when the control could be read and its state is exactly BST_CHECKED. A failed read and
// the indeterminate state therefore come out the same as an unchecked box.
bool Checked(HWND page, int id)
{
    wince::ControlState s;
    return wince::ReadControl(GetDlgItem(page, id), &s) && s.check == BST_CHECKED;
}

// Every test starts from the record SetUp stores, and the expected values below are measured
// against it: bShowCallTime, bMirrorCamera and MuteVideo are 1, ViewMode is 2 and the rest is
// zero. Changing a seed value changes what the sheet shows in all of them.
class OptionsSheetTest : public TalkresTest {
protected:
    void SetUp() override
    {
        // module_ and api_ are the base fixture's members, so its set-up runs before anything here
        // uses them.
        TalkresTest::SetUp();
        std::string why;
        ASSERT_TRUE(wince::OwnScreen(&why)) << why;
        create_ = (PFN_CreateVTOpt)(void *)GetProcAddressW(module_, u"CreateVTOpt");
        ASSERT_NE(nullptr, create_);
        // Zeroing the record first leaves bShowPhoneNum_Name at 0. The tests that end the sheet
        // without OK click its box, 1021, and rely on finding this 0 again.
        VTOptSetting s = {};
        s.bShowCallTime = 1;
        s.bMirrorCamera = 1;
        s.MuteVideo = 1;
        s.ViewMode = 2;
        api_.SetVTOptSetting(&s);
    }
    // Reads the record back through talkres's own reader, so a test compares what a caller would
    // get and not raw registry values. The record is zeroed first, so a field the call left alone
    // would read as 0.
    VTOptSetting Stored()
    {
        VTOptSetting s = {};
        api_.GetVTOptSetting(&s);
        return s;
    }
    // Uses EXPECT because gtest's ASSERT macros return without a value, which a function returning
    // HWND cannot do. After a failed read the caller gets whatever handle the state holds, with
    // the failure already recorded.
    HWND Page(HWND sheet)
    {
        wince::SheetState st;
        EXPECT_TRUE(wince::ReadSheet(sheet, &st)) << wince::LastAutomationError();
        return st.page;
    }
    // The font of the first section label of a sheet opened and cancelled.
    LOGFONTW HeadingFont()
    {
        // Each call opens a sheet of its own, so a caller can change the screen size or the
        // language between two calls and compare the fonts.
        SheetHost host(create_);
        HWND sheet = host.Sheet();
        HWND page = sheet ? Page(sheet) : nullptr;
        // A missing sheet or page gives a null font, and the description returned is then all
        // zeros, which fails the caller's comparison instead of crashing. The handle is not the
        // test's to keep, so the font is described while the sheet is still up.
        HFONT f = page ? (HFONT)SendMessageW(GetDlgItem(page, 1030), WM_GETFONT, 0, 0) : nullptr;
        LOGFONTW lf = {};
        if (f)
            GetObjectW(f, sizeof lf, &lf);
        if (sheet)
            wince::PressSoftKey(1, sheet);
        // The sheet has to be gone before the next one is opened, since CreateVTOpt called while
        // one is up opens nothing.
        host.Wait();
        return lf;
    }
    PFN_CreateVTOpt create_ = nullptr;
};

// Nothing is edited here. The expectations on the page's controls follow from the record stored in
// SetUp, and those on the tabs and soft keys from the sheet itself.
TEST_F(OptionsSheetTest, OpensTheDisplayPageFirstWithBottomTabsSoftKeysAndTheRecordShown)
{
    SheetHost host(create_);
    HWND sheet = host.Sheet();
    ASSERT_NE(nullptr, sheet);
    wince::SheetState st;
    ASSERT_TRUE(wince::ReadSheet(sheet, &st)) << wince::LastAutomationError();
    ASSERT_EQ(3u, st.tabs.size());
    EXPECT_EQ(0, st.current);
    EXPECT_EQ(u"Display", st.tabs[0]);
    EXPECT_EQ(u"About", st.tabs.back());
    EXPECT_TRUE(st.tabs_at_bottom);
    std::u16string left, right;
    ASSERT_TRUE(wince::ReadSoftKeys(sheet, &left, &right));
    EXPECT_EQ(u"OK", left);
    EXPECT_EQ(u"Cancel", right);
    HWND page = st.page;
    // bShowCallTime 1 shows as 1020 checked, and bShowPhoneNum_Name 0 as 1021 unchecked.
    EXPECT_TRUE(Checked(page, 1020));
    EXPECT_FALSE(Checked(page, 1021));
    EXPECT_FALSE(Checked(page, 7204));  // bMirrorCamera 1 shows unchecked
    // MuteVideo 1 selects item 1. The picture choice is item 2, so the path edit 7200 is disabled
    // below.
    EXPECT_EQ(1, SendMessageW(GetDlgItem(page, 1040), CB_GETCURSEL, 0, 0));
    EXPECT_EQ(4, SendMessageW(GetDlgItem(page, 1041), CB_GETCOUNT, 0, 0));
    // ViewMode is used as the index in the list: the stored 2 selects the third of the four items.
    EXPECT_EQ(2, SendMessageW(GetDlgItem(page, 1041), CB_GETCURSEL, 0, 0));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 7200)));
    // The limit holds back typing only. A path from the chooser is checked by the page against the
    // same 128, as the chooser test shows.
    EXPECT_EQ(128, SendMessageW(GetDlgItem(page, 7200), EM_GETLIMITTEXT, 0, 0));

    // A nested CreateVTOpt answers 1 at once and opens nothing.
    EXPECT_EQ(1, host.Nested());
    // The answer 1 alone would not tell, because a sheet that opened and was cancelled gives 1
    // too. Counting the PropSheet windows shows that the first sheet is still the only one.
    EXPECT_EQ(1u, wince::FindWindows(wince::WindowQuery().Class(u"PropSheet")).size());
    ASSERT_TRUE(wince::PressSoftKey(1, sheet)) << wince::LastAutomationError();
    ASSERT_TRUE(host.Wait());
    // Cancel gives 1 just as OK does, so the result never tells whether anything was stored. The
    // other tests look at the record for that.
    EXPECT_EQ(1, host.result());
}

// Every field ends up different from its value in SetUp's record, so a field the sheet failed to
// store would show as the old value.
TEST_F(OptionsSheetTest, EditingEveryControlAndPressingOkStoresTheRecordTwice)
{
    SheetHost host(create_);
    HWND sheet = host.Sheet();
    ASSERT_NE(nullptr, sheet);
    HWND page = Page(sheet);
    // A click toggles, so the outcome depends on what the page showed: 1020 goes from checked to
    // unchecked and the other four become checked. For 7204 that means bMirrorCamera goes from 1
    // to 0, since the box shows the opposite of the field.
    for (int id : {1020, 1021, 7204, 1022, 1023})
        ASSERT_TRUE(wince::Click(GetDlgItem(page, id))) << id;
    ASSERT_TRUE(wince::ChooseItem(GetDlgItem(page, 1041), 3));
    // The picture choice enables the path, which is typed.
    ASSERT_TRUE(wince::ChooseItem(GetDlgItem(page, 1040), 2));
    ASSERT_TRUE(IsWindowEnabled(GetDlgItem(page, 7200)));
    ASSERT_TRUE(IsWindowEnabled(GetDlgItem(page, 7201)));
    ASSERT_TRUE(wince::TypeText(GetDlgItem(page, 7200), u"\\My Documents\\me.jpg")) << wince::LastAutomationError();
    // Only the OK press and the closing are traced, so registry calls made while opening and
    // editing are not counted. Wait belongs inside, because CreateVTOpt's own store follows the
    // page's. An ASSERT that fails in the lambda leaves only the lambda, and the checks after it
    // still run.
    std::vector<RegCall> calls = Trace([&] {
        ASSERT_TRUE(wince::PressSoftKey(0, sheet)) << wince::LastAutomationError();
        ASSERT_TRUE(host.Wait());
    });
    EXPECT_EQ(1, host.result());
    for (const char *name : {"bShowCallTime", "bShowPhoneNum_Name", "bMirrorCamera", "bAcceptVideoCallMuteVideo",
                             "bMakeVideoCallMuteVideo", "MuteVideo", "ViewMode", "PicFileName"}) {
        int stores = 0;
        // The condition adds 1 for each matching call and 0 for the others. It compares the
        // value's name only, whatever key the call went to.
        for (const RegCall &c : calls)
            stores += c.op == "set" && c.value == name;
        EXPECT_EQ(2, stores) << name << ": the page's store, then CreateVTOpt's";
    }
    VTOptSetting s = Stored();
    EXPECT_EQ(0, s.bShowCallTime);
    EXPECT_EQ(1, s.bShowPhoneNum_Name);
    EXPECT_EQ(0, s.bMirrorCamera);  // 7204 checked
    EXPECT_EQ(1, s.bAcceptVideoCallMuteVideo);
    EXPECT_EQ(1, s.bMakeVideoCallMuteVideo);
    // The picture choice is stored as 2 because a path was given. With an empty path it would
    // become 3, as the chooser test checks.
    EXPECT_EQ(2u, s.MuteVideo);
    EXPECT_EQ(u"\\My Documents\\me.jpg", std::u16string((const char16_t *)s.PicFileName));
    EXPECT_EQ(3u, s.ViewMode);
}

// Every way the sheet ends without OK stores nothing.
TEST_F(OptionsSheetTest, CancellingInEveryWayStoresNothing)
{
    // Each act makes one gesture and answers whether the gesture itself could be made. That the
    // sheet really ended is seen afterwards through host.Wait().
    struct Case {
        const char *how;
        std::function<bool(HWND sheet)> act;
    } cases[] = {
        {"the Cancel soft key", [](HWND sheet) { return wince::PressSoftKey(1, sheet); }},
        {"Esc", [](HWND sheet) { return wince::PressKey(sheet, VK_ESCAPE); }},
        {"another application taking the screen",
         [](HWND) { return wince::LetOtherApplicationTakeScreen("camera"); }},
    };
    // Each case opens a sheet of its own. As none of them may store anything, SetUp's record
    // serves as the starting point for all three.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        SheetHost host(create_);
        HWND sheet = host.Sheet();
        ASSERT_NE(nullptr, sheet);
        // This gives the sheet a change to lose. Without it, finding 0 in the record afterwards
        // would prove nothing.
        ASSERT_TRUE(wince::Click(GetDlgItem(Page(sheet), 1021)));
        ASSERT_TRUE(c.act(sheet)) << wince::LastAutomationError();
        ASSERT_TRUE(host.Wait());
        EXPECT_EQ(1, host.result());
        EXPECT_EQ(0, Stored().bShowPhoneNum_Name);
        // The first letter picks out the case of the other application: the other two descriptions
        // begin with 't' and 'E'. A new case whose text begins with a small 'a' would enter this
        // branch too. Bringing the owner back gives it the screen again after the other
        // application took it.
        if (c.how[0] == 'a') {
            EXPECT_TRUE(wince::BringWindowBack(host.owner())) << wince::LastAutomationError();
        }
    }
}

TEST_F(OptionsSheetTest, RotationReLaysThePageOutAndKeepsTheSheetOpen)
{
    // The starting size is set explicitly, so the first layout does not depend on the screen the
    // test was given.
    ASSERT_TRUE(wince::SetScreenSize(240, 320));
    SheetHost host(create_);
    HWND sheet = host.Sheet();
    ASSERT_NE(nullptr, sheet);
    HWND page = Page(sheet);
    // Reads the position in screen coordinates afresh at each call, so the same lambda serves
    // before and after a rotation. The page handle is kept throughout, which means the page has to
    // be laid out again and not replaced.
    auto top = [&](int id) {
        RECT r = {};
        GetWindowRect(GetDlgItem(page, id), &r);
        return r.top;
    };
    EXPECT_LT(top(1040), top(1041));  // portrait: one column
    ASSERT_TRUE(wince::SetScreenSize(320, 240));
    // False is the wanted answer: the sheet is still up when the short wait runs out.
    EXPECT_FALSE(host.Wait(50)) << "the sheet closed on rotation";
    EXPECT_EQ(top(1040), top(1041));  // landscape: the choices side by side
    // Turning back shows that the single column returns and that the landscape layout does not
    // stick.
    ASSERT_TRUE(wince::SetScreenSize(240, 320));
    EXPECT_FALSE(host.Wait(50));
    EXPECT_LT(top(1040), top(1041));
    ASSERT_TRUE(wince::PressSoftKey(1, sheet)) << wince::LastAutomationError();
    ASSERT_TRUE(host.Wait());
}

TEST_F(OptionsSheetTest, ScrollingMovesThePageClampedAtTheEnd)
{
    ASSERT_TRUE(wince::SetScreenSize(240, 320));
    // Without an owner: a tap's hit test counts the disabled owner of a
    // modal sheet as a window the page is in.
    SheetHost host(create_, false);
    HWND sheet = host.Sheet();
    ASSERT_NE(nullptr, sheet);
    HWND page = Page(sheet);
    SCROLLINFO si = {};
    ASSERT_TRUE(wince::ReadScrollInfo(page, SB_VERT, &si)) << wince::LastAutomationError();
    // Without a range to scroll, the steps below could not move the page and the clamping could
    // not be seen.
    ASSERT_GT(si.nMax, (int)si.nPage) << "the portrait page is taller than the sheet";
    // The last position a Win32 scroll bar can reach, with the final page just filling the view.
    // For example, nMax 299 and nPage 200 give 299 - 199 = 100. The max keeps a page size of 0
    // from adding 1 to nMax.
    const int maxPos = si.nMax - std::max((int)si.nPage - 1, 0);
    RECT before = {};
    GetWindowRect(GetDlgItem(page, 1030), &before);
    ASSERT_TRUE(wince::ScrollWindowBar(page, SB_VERT, wince::BarGesture::LineDown)) << wince::LastAutomationError();
    ASSERT_TRUE(wince::ReadScrollInfo(page, SB_VERT, &si));
    EXPECT_EQ(10, si.nPos);
    RECT after = {};
    GetWindowRect(GetDlgItem(page, 1030), &after);
    // One line is 10 pixels, and the contents move up as the position grows. Comparing the label's
    // screen position shows that the controls moved and not just the bar.
    EXPECT_EQ(before.top - 10, after.top);
    // The arrows move from where the page is: the bar's high word is 0 then.
    ASSERT_TRUE(wince::ScrollWindowBar(page, SB_VERT, wince::BarGesture::LineDown));
    ASSERT_TRUE(wince::ReadScrollInfo(page, SB_VERT, &si));
    EXPECT_EQ(20, si.nPos);
    ASSERT_TRUE(wince::ScrollWindowBar(page, SB_VERT, wince::BarGesture::LineUp));
    ASSERT_TRUE(wince::ReadScrollInfo(page, SB_VERT, &si));
    EXPECT_EQ(10, si.nPos);
    // From 10, one page step would pass the end, so the position has to stop at maxPos.
    ASSERT_TRUE(wince::ScrollWindowBar(page, SB_VERT, wince::BarGesture::PageDown));
    ASSERT_TRUE(wince::ReadScrollInfo(page, SB_VERT, &si));
    EXPECT_EQ(maxPos, si.nPos);  // clamped
    // A thumb drag names an absolute position, so this returns to the top from wherever the page
    // is.
    ASSERT_TRUE(wince::ScrollWindowBar(page, SB_VERT, wince::BarGesture::Thumb, 0));
    ASSERT_TRUE(wince::ReadScrollInfo(page, SB_VERT, &si));
    EXPECT_EQ(0, si.nPos);
    ASSERT_TRUE(wince::PressSoftKey(1, sheet)) << wince::LastAutomationError();
    ASSERT_TRUE(host.Wait());
}

TEST_F(OptionsSheetTest, TheSoftKeyboardBringsTheFocusedControlOfThePageIntoView)
{
    ASSERT_TRUE(wince::SetScreenSize(240, 320));
    SheetHost host(create_, false);
    HWND sheet = host.Sheet();
    ASSERT_NE(nullptr, sheet);
    HWND page = Page(sheet);
    HWND box = GetDlgItem(page, 1021);
    SCROLLINFO si = {};
    ASSERT_TRUE(wince::ReadScrollInfo(page, SB_VERT, &si));
    // nMax is at or past the last position the page can take, so this asks for the very end. The
    // lowest control has to be in view before it can be tapped.
    ASSERT_TRUE(wince::ScrollWindowBar(page, SB_VERT, wince::BarGesture::Thumb, si.nMax)) << wince::LastAutomationError();
    ASSERT_TRUE(wince::Click(box)) << wince::LastAutomationError();  // the lowest control, focused
    ASSERT_TRUE(wince::SetSoftKeyboardUp(true));
    // The page answers the keyboard on its own thread. Rectangles read before that thread is idle
    // could still be those of the old layout.
    ASSERT_TRUE(wince::WaitForThreadIdle(GetWindowThreadProcessId(page, nullptr), 5000));
    RECT rp = {}, rb = {};
    GetWindowRect(page, &rp);
    GetWindowRect(box, &rb);
    EXPECT_GE(rb.top, rp.top);
    EXPECT_LE(rb.bottom, rp.bottom) << "1021 stays in view above the keyboard";
    // With the two checks above, this puts the box above the keyboard. Being inside the page would
    // not be enough if the keyboard covered the page's lower part.
    EXPECT_LE(rp.bottom, wince::ReadSoftKeyboard().rect.top);
    ASSERT_TRUE(wince::SetSoftKeyboardUp(false));

    // A focus outside the page (the sheet's tab control, below it) leaves
    // the page where its re-layout put it.
    HWND tab = (HWND)SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0);
    // SetFocus works only for windows of the calling thread, so it has to run on the tab control's
    // thread.
    ASSERT_TRUE(wince::RunOnWindowThread(tab, [&]() -> LRESULT { return (LRESULT)SetFocus(tab); }, 5000));
    ASSERT_TRUE(wince::SetSoftKeyboardUp(true));
    ASSERT_TRUE(wince::WaitForThreadIdle(GetWindowThreadProcessId(page, nullptr), 5000));
    ASSERT_TRUE(wince::ReadScrollInfo(page, SB_VERT, &si)) << wince::LastAutomationError();
    // The re-layout puts the page at its top. With the focus outside the page nothing scrolls it
    // down again, although 1021 had the focus before.
    EXPECT_EQ(0, si.nPos);
    ASSERT_TRUE(wince::SetSoftKeyboardUp(false));
    ASSERT_TRUE(wince::PressSoftKey(1, sheet)) << wince::LastAutomationError();
    ASSERT_TRUE(host.Wait());
}

TEST_F(OptionsSheetTest, LargeButtonModeOffersTwoLayoutsAndTheShortCallerText)
{
    // Both values are written before the sheet opens, because the page fills its list and picks
    // its caller text from them while it is being set up.
    reg::SetDword(reg::kHKLM, u"SoftWare\\Velmor\\DialStage\\LargeBtn", u"DialerMode", 5);
    reg::SetDword(reg::kHKLM, u"SoftWare\\Velmor\\DialStage\\LargeBtn", u"LargeMode", 12);
    SheetHost host(create_);
    HWND sheet = host.Sheet();
    ASSERT_NE(nullptr, sheet);
    HWND page = Page(sheet);
    EXPECT_EQ(2, SendMessageW(GetDlgItem(page, 1041), CB_GETCOUNT, 0, 0));
    EXPECT_EQ(CB_ERR, SendMessageW(GetDlgItem(page, 1041), CB_GETCURSEL, 0, 0));  // the stored 2 is not offered
    WCHAR text[100] = {};
    GetWindowTextW(GetDlgItem(page, 1021), text, 100);
    EXPECT_EQ(std::u16string(u"Show number and name"), std::u16string((const char16_t *)text));
    // OK is pressed with nothing selected in 1041. What must reach the record is its own 2, not
    // the -1 of CB_ERR.
    ASSERT_TRUE(wince::PressSoftKey(0, sheet)) << wince::LastAutomationError();
    ASSERT_TRUE(host.Wait());
    EXPECT_EQ(2u, Stored().ViewMode) << "a list without a selection keeps the record's value";
}

// The picture chooser: which chosen files the page takes.
TEST_F(OptionsSheetTest, TheChooserTakesPicturesByTheirExtensionAnywhereInTheirPath)
{
    // CreateDirectoryW fails for a directory that already exists, so the test needs a file system
    // without these three. The same goes for the files, which are made with CREATE_NEW.
    ASSERT_TRUE(CreateDirectoryW(u"\\My Documents", nullptr));
    // The directory's name holds a picture extension, so a text file inside it has ".png" in the
    // middle of its path. The page takes that file.
    ASSERT_TRUE(CreateDirectoryW(u"\\My Documents\\a.png.old", nullptr));
    // The prefix has 14 characters, so this path has 134, and with "\\far.png" the file's path has
    // 142, past the limit of 128.
    std::u16string longDir = u"\\My Documents\\" + std::u16string(120, u'd');
    ASSERT_TRUE(CreateDirectoryW(longDir.c_str(), nullptr));
    struct Case {
        std::u16string path;
        bool taken;
        bool warned;
    } cases[] = {
        {u"\\My Documents\\SEA.JPG", true, false},
        {u"\\My Documents\\sky.gif", true, false},
        {u"\\My Documents\\sun.bmp", true, false},
        {u"\\My Documents\\a.png.old\\notes.txt", true, false},
        {u"\\My Documents\\notes.txt", false, true},
        {longDir + u"\\far.png", false, true},
    };
    for (const Case &c : cases) {
        HANDLE h = CreateFileW(c.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        CloseHandle(h);
    }
    // Choice 2 is stored before the sheet opens, so that the path edit and the chooser button 7201
    // are enabled from the start.
    VTOptSetting s = Stored();
    s.MuteVideo = 2;
    wcscpy(s.PicFileName, u"\\old.png");
    api_.SetVTOptSetting(&s);

    SheetHost host(create_);
    HWND sheet = host.Sheet();
    ASSERT_NE(nullptr, sheet);
    HWND page = Page(sheet);
    HWND edit = GetDlgItem(page, 7200);
    ASSERT_TRUE(IsWindowEnabled(edit));
    // All cases run on one open sheet, so their order matters: the text one case leaves in the
    // edit is what the next one starts from.
    for (const Case &c : cases) {
        // The paths are plain ASCII, so narrowing them unit by unit loses nothing.
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        WCHAR before[300] = {};
        GetWindowTextW(edit, before, 300);
        ASSERT_TRUE(wince::Click(GetDlgItem(page, 7201)));
        wince::FileChooserState fc;
        ASSERT_TRUE(wince::WaitForFileChooser(&fc)) << wince::LastAutomationError();
        ASSERT_TRUE(wince::PickFileInChooser(c.path)) << wince::LastAutomationError();
        wince::MessageBoxState mb;
        // A warning that is due gets a long wait, which ends as soon as the box appears. Where
        // none is due the whole wait is spent, so it is short.
        const bool warned = wince::WaitForMessageBox(&mb, c.warned ? 3000 : 200);
        EXPECT_EQ(c.warned, warned);
        if (warned) {
            EXPECT_NE(std::u16string::npos, mb.text.find(u"128 characters"));
            ASSERT_TRUE(wince::AnswerMessageBox(IDOK));
        }
        WCHAR now[300] = {};
        GetWindowTextW(edit, now, 300);
        // There are three outcomes. A taken path is shown in the edit. A refused path longer than
        // 128 (far.png, 142) leaves the edit as it was. A refused path that would fit (notes.txt,
        // 23) empties it.
        if (c.taken)
            EXPECT_EQ(c.path, std::u16string((const char16_t *)now));
        else if (c.path.size() > 128)
            EXPECT_EQ(std::u16string((const char16_t *)before), std::u16string((const char16_t *)now));
        else
            EXPECT_EQ(u"", std::u16string((const char16_t *)now));
        EXPECT_FALSE(host.Wait(20)) << "the chooser closed the sheet";
    }
    // The chooser cancelled: nothing changes.
    ASSERT_TRUE(wince::Click(GetDlgItem(page, 7201)));
    wince::FileChooserState fc;
    ASSERT_TRUE(wince::WaitForFileChooser(&fc));
    ASSERT_TRUE(wince::CancelFileChooser());
    // The edit is empty by now: the plain notes.txt cleared it, and neither the overlong path nor
    // the cancelled chooser filled it. OK therefore stores choice 2 without a picture.
    ASSERT_TRUE(wince::PressSoftKey(0, sheet)) << wince::LastAutomationError();
    ASSERT_TRUE(host.Wait());
    EXPECT_EQ(3u, Stored().MuteVideo) << "choice 2 without a picture is stored as 3";
}

TEST_F(OptionsSheetTest, ScreenScaleStaysTwoOnceASheetOpenedOnA192DpiScreen)
{
    auto headingHeight = [&]() { return HeadingFont().lfHeight; };
    ASSERT_TRUE(wince::SetScreenSize(240, 320));
    // The order of the three sizes is the test. The 13 holds only while no sheet has opened on the
    // large screen; that screen doubles it to 26, and the small screen then keeps the 26.
    EXPECT_EQ(13, headingHeight());
    ASSERT_TRUE(wince::SetScreenSize(480, 800));
    EXPECT_EQ(26, headingHeight());
    ASSERT_TRUE(wince::SetScreenSize(240, 320));
    EXPECT_EQ(26, headingHeight());
}

// The sheet cancels itself when it is moved with SWP_NOOWNERZORDER (as the
// shell moves a window another one pushed aside) while no page announced a
// window of its own; after a rotation such moves are the shell's refitting
// and the sheet stays open.
TEST_F(OptionsSheetTest, AMoveNoPageAnnouncedCancelsTheSheetUnlessARotationCameFirst)
{
    struct Case {
        const char *what;
        bool rotate_first;
        bool closes;
    } cases[] = {{"a move out of the blue", false, true}, {"a move after a rotation", true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The size is set back before the sheet opens, so the rotation left by an earlier case
        // does not count as one for this sheet.
        ASSERT_TRUE(wince::SetScreenSize(240, 320));
        SheetHost host(create_);
        HWND sheet = host.Sheet();
        ASSERT_NE(nullptr, sheet);
        ASSERT_TRUE(wince::Click(GetDlgItem(Page(sheet), 1021)));
        if (c.rotate_first) {
            ASSERT_TRUE(wince::SetScreenSize(320, 240));
        }
        RECT r = {};
        GetWindowRect(sheet, &r);
        // The move runs on the sheet's own thread. One pixel down makes it a real change of
        // position, SWP_NOSIZE makes the zero width and height ignored, and SWP_NOOWNERZORDER is
        // the flag the sheet reacts to.
        ASSERT_TRUE(wince::RunOnWindowThread(
            sheet,
            [&]() -> LRESULT {
                return SetWindowPos(sheet, nullptr, r.left, r.top + 1, 0, 0,
                                    SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
            },
            5000));
        // A sheet expected to close gets a long wait that ends when it does. One expected to stay
        // is watched only briefly.
        EXPECT_EQ(c.closes, host.Wait(c.closes ? 5000 : 100));
        if (!c.closes) {
            ASSERT_TRUE(wince::PressSoftKey(1, sheet)) << wince::LastAutomationError();
        }
        // For the case that closed by itself this is a second Wait on a finished sheet, which has
        // to answer true again.
        ASSERT_TRUE(host.Wait());
        EXPECT_EQ(1, host.result());
        EXPECT_EQ(0, Stored().bShowPhoneNum_Name) << "nothing stored";
    }
}

// With the bDBMUI flag set the section labels keep the page's dialog font;
// without it they get the page's bold heading font.
TEST_F(OptionsSheetTest, TheBdbmuiFlagKeepsTheLabelsInTheDialogFont)
{
    for (DWORD flag : {0u, 1u}) {
        SCOPED_TRACE(flag);
        reg::SetDword(reg::kHKLM, u"SoftWare\\Velmor\\Phone", u"bDBMUI", flag);
        SheetHost host(create_);
        HWND sheet = host.Sheet();
        ASSERT_NE(nullptr, sheet);
        HWND page = Page(sheet);
        const HFONT dialogFont = (HFONT)SendMessageW(page, WM_GETFONT, 0, 0);
        // WM_GETFONT gives null for a window that uses the system font. The comparisons below need
        // a real dialog font to compare with.
        ASSERT_NE(nullptr, dialogFont);
        for (int id : {1030, 1032, 1033, 1034}) {
            SCOPED_TRACE(id);
            HFONT f = (HFONT)SendMessageW(GetDlgItem(page, id), WM_GETFONT, 0, 0);
            LOGFONTW lf = {};
            ASSERT_EQ((int)sizeof lf, GetObjectW(f, sizeof lf, &lf));
            // The handles themselves are compared: with the flag set a label must have the very
            // same font object as the page, not just one that looks alike.
            if (flag) {
                EXPECT_EQ(dialogFont, f);
            } else {
                EXPECT_NE(dialogFont, f);
                // In hex, 0x2D8 | 0x190 is 0x3D8, which is 984. Adding the two would give 1128.
                EXPECT_EQ(984, lf.lfWeight);  // 728 ORed into the page DC's 400
            }
        }
        ASSERT_TRUE(wince::PressSoftKey(1, sheet)) << wince::LastAutomationError();
        ASSERT_TRUE(host.Wait());
    }
}

// The heading font's quality follows the UI language as talkres read it
// the first time a font was made: a language changed later is seen only by
// talkres loaded afresh.
TEST_F(OptionsSheetTest, HeadingFontQualityFollowsTheUiLanguageReadOncePerLoadOfTalkres)
{
    // lfQuality is a BYTE, which gtest would print as a character, so it is widened to int.
    auto headingQuality = [&]() { return (int)HeadingFont().lfQuality; };
    // The check that the module is gone matters, because one more reference would keep talkres
    // loaded together with the language it has already read. create_ points into the unloaded
    // module and has to be fetched again. module_ is cleared first, so a failure here does not
    // leave a freed handle in the fixture.
    auto reload = [&]() {
        FreeLibrary(module_);
        module_ = nullptr;
        ASSERT_EQ(nullptr, GetModuleHandleW(u"talkres.dll")) << "talkres stays loaded";
        module_ = LoadLibraryW(u"talkres.dll");
        ASSERT_NE(nullptr, module_);
        create_ = (PFN_CreateVTOpt)(void *)GetProcAddressW(module_, u"CreateVTOpt");
        ASSERT_NE(nullptr, create_);
    };
    // The language is set before talkres is loaded afresh, so the first font that load makes,
    // inside headingQuality, is made under it.
    store()->SetSetting("ui.language", "0804");
    reload();
    EXPECT_EQ(ANTIALIASED_QUALITY, headingQuality());
    store()->SetSetting("ui.language", "0409");
    EXPECT_EQ(ANTIALIASED_QUALITY, headingQuality()) << "kept for the module's life";
    reload();
    EXPECT_EQ(CLEARTYPE_QUALITY, headingQuality());
}

}  // namespace
