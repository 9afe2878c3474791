// The extended file chooser: GetOpenFileNameEx run on a UI thread of the
// test, driven through automation from the test's own thread as a user's
// taps would.

#include <aygshell.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "coredll/automation/automation.h"
#include "testing/testsupport.h"

using testing_support::FreshImageTest;

namespace {

// One chooser on a thread of its own, with an owner window.
class ChooserRun {
public:
    // The thread keeps the pointer, so the record and the buffers it names must outlive the run,
    // and a test reads them only after Wait has returned true.
    explicit ChooserRun(OPENFILENAMEEX *ofn)
    {
        // Started in the body rather than in the initialiser list: thread_ is the first member, so
        // the lambda could otherwise run before done_, owner_ and the rest are initialised.
        thread_ = std::thread([this, ofn] {
            // A window belongs to the thread that creates it, so the owner is made here to share
            // the chooser's thread.
            owner_ = CreateWindowExW(0, u"static", u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                     nullptr, nullptr);
            ofn->hwndOwner = owner_;
            tid_ = GetCurrentThreadId();
            // A marker value: the cancel test expects 0 afterwards, which proves that the call
            // itself reset the last error.
            SetLastError(12345);
            result_ = GetOpenFileNameEx(ofn);
            // The last error is kept per thread, so it is copied here for the test's thread, and
            // before DestroyWindow can change it.
            error_ = GetLastError();
            DestroyWindow(owner_);
            // Stored last: result_ and error_ are plain members, and this atomic store is what
            // makes them visible to a thread that has seen done_ true.
            done_ = true;
        });
    }
    ~ChooserRun()
    {
        // A failed ASSERT leaves the test with the chooser still open. Cancelling it lets
        // GetOpenFileNameEx return; otherwise the join below would block.
        if (!Wait())
            wince::CancelFileChooser(1000);
        thread_.join();
    }
    bool Wait()
    {
        // Gives up after 5000 sleeps of 1 ms, about five seconds or more, so a stuck chooser fails
        // the test instead of hanging it.
        for (int i = 0; i < 5000 && !done_; ++i)
            Sleep(1);
        return done_;
    }
    BOOL result() const { return result_; }
    DWORD error() const { return error_; }
    HWND owner() const { return owner_; }
    DWORD tid() const { return tid_; }

private:
    std::thread thread_;
    std::atomic<bool> done_{false};
    // Atomic, as is tid_, because the tests read them while the chooser is still open and its
    // thread running.
    std::atomic<HWND> owner_{nullptr};
    std::atomic<DWORD> tid_{0};
    BOOL result_ = FALSE;
    DWORD error_ = 0;
};

class FileChooserTest : public FreshImageTest {
protected:
    void SetUp() override
    {
        FreshImageTest::SetUp();
        ASSERT_TRUE(CreateDirectoryW(u"\\My Documents", nullptr));
        ASSERT_TRUE(CreateDirectoryW(u"\\My Documents\\My Pictures", nullptr));
        ASSERT_TRUE(CreateDirectoryW(u"\\Other", nullptr));
        for (const char16_t *f : {u"\\My Documents\\notes.txt", u"\\My Documents\\My Pictures\\sky.bmp",
                                  u"\\My Documents\\My Pictures\\sea.png", u"\\Other\\far.jpg"}) {
            // CREATE_NEW fails on an existing file, so the assertion also catches an image that
            // did not start fresh.
            HANDLE h = CreateFileW(f, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, h);
            CloseHandle(h);
        }
        memset(&ofn_, 0, sizeof ofn_);
        ofn_.lStructSize = sizeof ofn_;
        ofn_.lpstrFile = file_;
        ofn_.nMaxFile = MAX_PATH;
        ofn_.lpstrFileTitle = title_;
        ofn_.nMaxFileTitle = MAX_PATH;
        ofn_.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
        ofn_.ExFlags = 0x20002;
    }
    OPENFILENAMEEX ofn_;
    WCHAR file_[MAX_PATH] = {};
    WCHAR title_[MAX_PATH] = {};
};

TEST_F(FileChooserTest, OpensInMyDocumentsFoldersFirstAndPicksThroughTheFolders)
{
    ChooserRun run(&ofn_);
    wince::FileChooserState c;
    ASSERT_TRUE(wince::WaitForFileChooser(&c)) << wince::LastAutomationError();
    EXPECT_EQ(u"\\My Documents", c.folder);
    // The parent entry comes first, then folders, marked by a trailing backslash, then files.
    EXPECT_EQ((std::vector<std::u16string>{u"..", u"My Pictures\\", u"notes.txt"}), c.entries);
    // A modal dialog of the caller's thread, owned by hwndOwner, which it disables.
    EXPECT_EQ(run.tid(), GetWindowThreadProcessId(c.hwnd, nullptr));
    EXPECT_EQ(run.owner(), GetWindow(c.hwnd, GW_OWNER));
    EXPECT_FALSE(IsWindowEnabled(run.owner()));

    // The case differs from the created names on purpose: matching ignores it, and the result
    // below has the spelling on disk.
    ASSERT_TRUE(wince::PickFileInChooser(u"\\my documents\\my pictures\\SEA.PNG")) << wince::LastAutomationError();
    ASSERT_TRUE(run.Wait());
    EXPECT_TRUE(run.result());
    EXPECT_EQ(u"\\My Documents\\My Pictures\\sea.png", std::u16string(file_));
    EXPECT_EQ(u"sea.png", std::u16string(title_));
    // The offset is the index where the name starts: 1 + 12 + 1 + 11 + 1 = 26. The extension
    // starts four further on, past "sea.", at 30.
    EXPECT_EQ(std::u16string(u"\\My Documents\\My Pictures\\").size(), ofn_.nFileOffset);
    EXPECT_EQ(u"png", std::u16string(file_ + ofn_.nFileExtension));
    EXPECT_EQ(0x20002u, ofn_.ExFlags);
}

TEST_F(FileChooserTest, LeavesFoldersUpwardsAndHonoursTheFilter)
{
    ofn_.lpstrInitialDir = u"\\My Documents\\My Pictures";
    // Pairs of label and patterns, each ended by a null; the literal's own terminator supplies the
    // extra null that closes the list. The index counts from 1, so 2 selects Pictures.
    ofn_.lpstrFilter = u"Text\0*.txt\0Pictures\0*.BMP; *.jpg\0";
    ofn_.nFilterIndex = 2;
    ChooserRun run(&ofn_);
    wince::FileChooserState c;
    ASSERT_TRUE(wince::WaitForFileChooser(&c));
    // "*.BMP" matches sky.bmp whatever the case, while sea.png fits neither pattern and is left
    // out.
    EXPECT_EQ((std::vector<std::u16string>{u"..", u"sky.bmp"}), c.entries);
    // Far.jpg is reached by going up to the root and down again, and it passes the filter only
    // through the pattern after the semicolon and space.
    ASSERT_TRUE(wince::PickFileInChooser(u"\\Other\\far.jpg")) << wince::LastAutomationError();
    ASSERT_TRUE(run.Wait());
    EXPECT_TRUE(run.result());
    EXPECT_EQ(u"\\Other\\far.jpg", std::u16string(file_));
}

TEST_F(FileChooserTest, CancelAndAPathThatDoesNotFitReturnFalse)
{
    {
        ChooserRun run(&ofn_);
        ASSERT_TRUE(wince::CancelFileChooser()) << wince::LastAutomationError();
        ASSERT_TRUE(run.Wait());
        EXPECT_FALSE(run.result());
        EXPECT_EQ(0u, run.error());
    }
    {
        // Changed only after the block above has ended, since its ChooserRun joins the thread that
        // was using the record.
        ofn_.nMaxFile = 10;  // "\My Documents\notes.txt" needs 24
        ChooserRun run(&ofn_);
        ASSERT_TRUE(wince::PickFileInChooser(u"\\My Documents\\notes.txt"));
        ASSERT_TRUE(run.Wait());
        EXPECT_FALSE(run.result());
        EXPECT_EQ((DWORD)ERROR_INSUFFICIENT_BUFFER, run.error());
        // On this failure the first unit of the buffer holds the size needed, not a path: 23
        // characters and the terminator.
        EXPECT_EQ(24, file_[0]);
    }
    // A picked name that is not in the folder is refused with the cause.
    {
        ChooserRun run(&ofn_);
        EXPECT_FALSE(wince::PickFileInChooser(u"\\My Documents\\missing.txt"));
        EXPECT_NE(std::string::npos, wince::LastAutomationError().find("missing.txt"));
        // The refused pick left the chooser open, so it still has to be cancelled.
        EXPECT_TRUE(wince::CancelFileChooser());
    }
}

TEST_F(FileChooserTest, RefusesABadRecordWithoutOpening)
{
    // Each case spoils one field and keeps the other two valid: a size 4 bytes short, no buffer,
    // then a capacity of zero.
    struct Case {
        DWORD size;
        bool file;
        DWORD max;
    } cases[] = {{sizeof(OPENFILENAMEEX) - 4, true, MAX_PATH}, {sizeof(OPENFILENAMEEX), false, MAX_PATH},
                 {sizeof(OPENFILENAMEEX), true, 0}};
    for (const Case &c : cases) {
        ofn_.lStructSize = c.size;
        ofn_.lpstrFile = c.file ? file_ : nullptr;
        ofn_.nMaxFile = c.max;
        // Called directly on the test's thread, because a refusal returns at once without showing
        // a dialog.
        EXPECT_FALSE(GetOpenFileNameEx(&ofn_));
        EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
    }
    // The ordinal reaches the same function, as the device's callers find it.
    HMODULE ayg = LoadLibraryW(u"aygshell.dll");
    ASSERT_NE(nullptr, ayg);
    // GetProcAddressW takes an ordinal in place of a name when the pointer's value fits in the low
    // word.
    auto by_ordinal = (BOOL(*)(LPOPENFILENAMEEX))GetProcAddressW(ayg, (LPCWSTR)(uintptr_t)2042);
    ASSERT_NE(nullptr, by_ordinal);
    // The loop above left the same error code behind, so it is cleared to keep the check from
    // passing on a stale value.
    SetLastError(0);
    EXPECT_FALSE(by_ordinal(nullptr));
    EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
    FreeLibrary(ayg);
}

// The chooser fills the work area of the screen it opens on, its list
// between the folder line and the buttons.
TEST_F(FileChooserTest, FillsTheWorkAreaAtEachScreenSize)
{
    for (const char *size : {"240x320", "480x800"}) {
        SCOPED_TRACE(size);
        // Set before the run starts, so that the chooser opens on a screen of this size.
        ASSERT_TRUE(store()->SetSetting("screen.size", size));
        ChooserRun run(&ofn_);
        wince::FileChooserState c;
        ASSERT_TRUE(wince::WaitForFileChooser(&c));
        RECT work, dlg;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        GetWindowRect(c.hwnd, &dlg);
        EXPECT_TRUE(EqualRect(&work, &dlg));
        wince::ControlState list, ok, label;
        ASSERT_TRUE(wince::ReadControl(GetDlgItem(c.hwnd, wince::kFileChooserListId), &list));
        ASSERT_TRUE(wince::ReadControl(GetDlgItem(c.hwnd, IDOK), &ok));
        ASSERT_TRUE(wince::ReadControl(GetDlgItem(c.hwnd, wince::kFileChooserFolderId), &label));
        EXPECT_TRUE(list.visible && ok.visible && label.visible);
        // A rectangle's bottom edge is exclusive, so equal values mean that the controls touch
        // without overlapping.
        EXPECT_LE(label.window_rect.bottom, list.window_rect.top);
        EXPECT_LE(list.window_rect.bottom, ok.window_rect.top);
        EXPECT_LE(ok.window_rect.bottom, dlg.bottom);
        // Order alone would also pass with a list squeezed to nothing, so it must take more than
        // half the dialog's height.
        EXPECT_GT(list.window_rect.bottom - list.window_rect.top, (dlg.bottom - dlg.top) / 2);
        ASSERT_TRUE(wince::CancelFileChooser());
        ASSERT_TRUE(run.Wait());
    }
}

}  // namespace
