// The device file system: paths in the image's root/, the ROM as \Windows,
// finding files, and reading and writing them.

#include <windows.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "coredll/platform.h"
#include "device/settingnames.h"
#include "testing/testsupport.h"

using testing_support::FreshImageTest;

namespace {

// Drives the Win32 file calls against an image folder made for the test and checks results, last
// errors and effects on the host. Files and links are laid out directly on the host under root/,
// then looked at through device paths, so both views of one file can be compared. Most checks are
// tables: a path, pattern or creation disposition with the outcome it must have. GetLastError is
// read straight after the call it belongs to, because a later call may replace it. Settings
// changed through the store take effect on the following calls within the same test.
class FilesTest : public FreshImageTest {
protected:
    // The base class goes first, and root/ is then placed in the image folder. The result of mkdir
    // is not looked at, so a folder that already exists will do.
    void SetUp() override
    {
        FreshImageTest::SetUp();
        root_ = image_dir() + "/root";
        mkdir(root_.c_str(), 0777);
    }
    // Writes on the host without going through the code under test. The path uses forward slashes
    // and its folder must exist. The stream is a temporary, so the file is closed and its data
    // written before the function returns.
    void HostFile(const std::string &rel, const std::string &data)
    {
        std::ofstream(root_ + "/" + rel, std::ios::binary) << data;
    }
    // Makes one level, so a parent has to be made before its child.
    void HostFolder(const std::string &rel) { mkdir((root_ + "/" + rel).c_str(), 0777); }
    // Gives the names in the order the search reports them. When the search cannot start, the list
    // is empty and *error is set; otherwise *error is not touched, so callers start it at 0.
    std::vector<std::u16string> Find(const std::u16string &pattern, DWORD *error = nullptr)
    {
        std::vector<std::u16string> names;
        WIN32_FIND_DATAW d;
        HANDLE h = FindFirstFileW(pattern.c_str(), &d);
        if (h == INVALID_HANDLE_VALUE) {
            if (error)
                *error = GetLastError();
            return names;
        }
        // FindFirstFileW has already filled in the first match, so the name is taken before asking
        // for the next.
        do
            names.push_back(d.cFileName);
        while (FindNextFileW(h, &d));
        // Checked before FindClose, which could change the last error. It shows that the loop
        // ended because the matches ran out and not through a failure.
        EXPECT_EQ((DWORD)ERROR_NO_MORE_FILES, GetLastError());
        EXPECT_TRUE(FindClose(h));
        return names;
    }
    std::string root_;
};

// Joins the halves into one count of 100-nanosecond steps. The high half is widened before the
// shift, since shifting a 32-bit value by 32 is undefined.
uint64_t Ticks(const FILETIME &ft) { return ((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime; }

// Each path with the attributes it resolves to, or the error it fails with.
TEST_F(FilesTest, PathsResolveCaseInsensitivelyAndNeverLeaveTheRoot)
{
    HostFolder("My Documents");
    HostFolder("My Documents/Sub");
    HostFile("My Documents/Sub/Note.TXT", "x");
    HostFile("top.txt", "y");
    // These links lead out of the root, one to a folder and one to a file. Both the link itself
    // and a path through it must be refused.
    symlink("/etc", (root_ + "/out").c_str());
    symlink("/etc/passwd", (root_ + "/My Documents/pw").c_str());
    // A relative link whose target stays inside the root is followed like an ordinary file.
    symlink("Sub/Note.TXT", (root_ + "/My Documents/inside").c_str());
    // The target would lie inside the root but does not exist. The link is still refused with
    // access denied, not reported as a missing file.
    symlink((root_ + "/nowhere").c_str(), (root_ + "/dangling").c_str());
    // One backslash and MAX_PATH letters make 261 characters, over the limit of 260.
    const std::u16string too_long = u"\\" + std::u16string(MAX_PATH, u'a');
    struct Case {
        std::u16string path;
        DWORD attributes;  // INVALID_FILE_ATTRIBUTES: fails with error
        DWORD error;
    } cases[] = {
        {u"\\my documents\\sub\\note.txt", FILE_ATTRIBUTE_NORMAL, 0},
        {u"\\MY DOCUMENTS\\SUB", FILE_ATTRIBUTE_DIRECTORY, 0},
        {u"\\My Documents\\.\\Sub\\..\\Sub\\Note.txt", FILE_ATTRIBUTE_NORMAL, 0},
        {u"\\My Documents\\..\\top.txt", FILE_ATTRIBUTE_NORMAL, 0},
        {u"top.txt", FILE_ATTRIBUTE_NORMAL, 0},
        {u"\\", FILE_ATTRIBUTE_DIRECTORY, 0},
        {u"\\My Documents\\inside", FILE_ATTRIBUTE_NORMAL, 0},
        {u"\\..\\etc\\passwd", INVALID_FILE_ATTRIBUTES, ERROR_ACCESS_DENIED},
        {u"\\My Documents\\..\\..\\x", INVALID_FILE_ATTRIBUTES, ERROR_ACCESS_DENIED},
        {u"/etc/passwd", INVALID_FILE_ATTRIBUTES, ERROR_ACCESS_DENIED},
        {u"\\out\\passwd", INVALID_FILE_ATTRIBUTES, ERROR_ACCESS_DENIED},
        {u"\\out", INVALID_FILE_ATTRIBUTES, ERROR_ACCESS_DENIED},
        {u"\\My Documents\\pw", INVALID_FILE_ATTRIBUTES, ERROR_ACCESS_DENIED},
        {u"\\dangling", INVALID_FILE_ATTRIBUTES, ERROR_ACCESS_DENIED},
        {u"\\missing.txt", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
        {u"\\missing\\a.txt", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
        {u"\\top.txt\\a.txt", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
        {u"", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
        {u"\\a<b", INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
        {u"\\a*", INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
        {u"\\C:\\x", INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
        {std::u16string(u"\\a\x01"), INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
        {too_long, INVALID_FILE_ATTRIBUTES, ERROR_FILENAME_EXCED_RANGE},
    };
    for (const Case &c : cases) {
        // Narrowing each unit to a char is good enough for a trace message; the calls below get
        // the original path.
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        // Keeps an error left by the previous case from passing as this one's.
        SetLastError(0);
        DWORD a = GetFileAttributesW(c.path.c_str());
        EXPECT_EQ(c.attributes, a);
        if (c.attributes == INVALID_FILE_ATTRIBUTES) {
            EXPECT_EQ(c.error, GetLastError());
        }
        // Opening must agree with the attributes: ordinary files open, while folders and refused
        // paths do not.
        HANDLE h = CreateFileW(c.path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (c.attributes == FILE_ATTRIBUTE_NORMAL) {
            EXPECT_NE(INVALID_HANDLE_VALUE, h);
            CloseHandle(h);
        } else {
            EXPECT_EQ(INVALID_HANDLE_VALUE, h);
        }
    }
    // Nothing outside the root was made by a refused create.
    EXPECT_EQ(INVALID_HANDLE_VALUE,
              CreateFileW(u"\\..\\escaped.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
    // The folder above root/ is the image folder, so that is where an escaping create would have
    // left its file.
    EXPECT_NE(0, access((image_dir() + "/escaped.txt").c_str(), F_OK));
    EXPECT_FALSE(CreateDirectoryW(u"\\out\\made", nullptr));
    EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
}

TEST_F(FilesTest, RomModulesAreInWindowsReadOnlyWithTheRomTime)
{
    WIN32_FILE_ATTRIBUTE_DATA d;
    ASSERT_TRUE(GetFileAttributesExW(u"\\WINDOWS\\COREDLL.DLL", GetFileExInfoStandard, &d));
    EXPECT_EQ((DWORD)(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_INROM | FILE_ATTRIBUTE_ROMMODULE),
              d.dwFileAttributes);
    // The host's own view of the module file, for comparing size and time. Unix time counts from
    // 1970 and FILETIME from 1601, 11644473600 seconds earlier, so the expected value adds that,
    // multiplies by 10,000,000 steps a second and adds the nanoseconds divided by 100.
    struct stat st;
    ASSERT_EQ(0, stat((wince::RomDir() + "/coredll.dll").c_str(), &st));
    EXPECT_EQ((DWORD)st.st_size, d.nFileSizeLow);
    // Without rom.time: the module file's own modification time.
    EXPECT_EQ(((uint64_t)st.st_mtim.tv_sec + 11644473600ull) * 10000000ull + st.st_mtim.tv_nsec / 100,
              Ticks(d.ftCreationTime));

    ASSERT_TRUE(store()->SetSetting("rom.time", "2025-12-31T23:30:00Z"));
    // Asked again because d still holds the answer from before the setting.
    ASSERT_TRUE(GetFileAttributesExW(u"\\Windows\\coredll.dll", GetFileExInfoStandard, &d));
    // The third field is the day of the week, which SystemTimeToFileTime ignores, so 0 will do; 31
    // is the day.
    SYSTEMTIME want = {2025, 12, 0, 31, 23, 30, 0, 0};
    FILETIME ft;
    SystemTimeToFileTime(&want, &ft);
    // The setting replaces all three times, not just the creation time.
    EXPECT_EQ(Ticks(ft), Ticks(d.ftCreationTime));
    EXPECT_EQ(Ticks(ft), Ticks(d.ftLastWriteTime));
    EXPECT_EQ(Ticks(ft), Ticks(d.ftLastAccessTime));

    // The ROM cannot be written, truncated, deleted or renamed; it can be read.
    for (DWORD creation : {(DWORD)OPEN_EXISTING, (DWORD)CREATE_ALWAYS, (DWORD)TRUNCATE_EXISTING}) {
        // CREATE_ALWAYS must be refused as well: it may not empty the module or put a new file in
        // its place.
        EXPECT_EQ(INVALID_HANDLE_VALUE,
                  CreateFileW(u"\\Windows\\coredll.dll", GENERIC_WRITE, 0, nullptr, creation, 0, nullptr));
        EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
    }
    EXPECT_FALSE(DeleteFileW(u"\\Windows\\coredll.dll"));
    EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
    // The target name is free and in a writable folder, so the refusal comes from the source being
    // in the ROM.
    EXPECT_FALSE(MoveFileW(u"\\Windows\\coredll.dll", u"\\x.dll"));
    EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
    HANDLE h = CreateFileW(u"\\Windows\\coredll.dll", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    char head[4];
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(h, head, 4, &got, nullptr));
    EXPECT_EQ(4u, got);
    // The modules are ELF files on the host. The literal is in two pieces because E is a hex digit
    // and would otherwise be taken into the \x7f escape.
    EXPECT_EQ(0, memcmp(head, "\x7f" "ELF", 4));
    EXPECT_TRUE(CloseHandle(h));

    // A module rom.exclude leaves out is not there; a file of root/Windows
    // with a module's name stands in for it and is an ordinary file.
    ASSERT_TRUE(store()->SetSetting("rom.exclude", "phone.dll"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(u"\\Windows\\phone.dll"));
    EXPECT_EQ((DWORD)ERROR_FILE_NOT_FOUND, GetLastError());
    HostFolder("Windows");
    HostFile("Windows/PIMSTORE.DLL", "mine");
    // The host name is in capitals and the query in small letters. Plain NORMAL attributes,
    // without the read-only and ROM bits, show that the file was found and not the module.
    EXPECT_EQ((DWORD)FILE_ATTRIBUTE_NORMAL, GetFileAttributesW(u"\\Windows\\pimstore.dll"));
    auto names = Find(u"\\Windows\\*.dll");
    // The listing merges the folder with the ROM. The name appears once, in the file's own
    // spelling, and the module it hides is not listed beside it.
    EXPECT_EQ(1, std::count(names.begin(), names.end(), u"PIMSTORE.DLL"));
    EXPECT_EQ(0, std::count(names.begin(), names.end(), u"pimstore.dll"));
    EXPECT_EQ(0, std::count(names.begin(), names.end(), u"phone.dll"));
    EXPECT_EQ(1, std::count(names.begin(), names.end(), u"coredll.dll"));
    // Test programs without an extension are no part of the ROM.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(u"\\Windows\\coredll_peer"));
}

TEST_F(FilesTest, RomTimeSettingIsAUtcTime)
{
    struct Case {
        const char *given;
        bool ok;
        // The normalised text, with two-digit fields and a final Z: 2026-1-3T4:05:06 is kept as
        // 2026-01-03T04:05:06Z. It is null where the value is refused, as for 30 February, a date
        // without a time or an offset other than Z.
        const char *stored;
    } cases[] = {
        {"2026-01-31T12:00:00Z", true, "2026-01-31T12:00:00Z"},
        {"2026-1-3T4:05:06", true, "2026-01-03T04:05:06Z"},
        {"", true, ""},
        {"2026-02-30T00:00:00Z", false, nullptr},
        {"2026-01-31", false, nullptr},
        {"2026-01-31T12:00:00+01", false, nullptr},
        {"yesterday", false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given);
        std::string stored, why;
        const device::SettingInfo *info = nullptr;
        // The catalogue ends with an entry whose name is null.
        for (const device::SettingInfo *e = device::SettingCatalogue(); e->name; ++e)
            if (std::string(e->name) == "rom.time")
                info = e;
        ASSERT_NE(nullptr, info);
        EXPECT_EQ(c.ok, info->check(c.given, &stored, &why)) << why;
        // A refused case has a null expected text, which must not be compared with a string.
        if (c.ok) {
            EXPECT_EQ(c.stored, stored);
        }
    }
}

TEST_F(FilesTest, FindTakesWildcardsInTheLastComponentFoldersIncluded)
{
    HostFolder("Pics");
    HostFolder("Pics/Old");
    for (const char *f : {"a.bmp", "B.JPG", "c.png", "readme", "ab.bmp.txt"})
        HostFile(std::string("Pics/") + f, "z");
    struct Case {
        std::u16string pattern;
        // The order counts, because whole vectors are compared: names sort without regard to case,
        // so B.JPG stands between ab.bmp.txt and c.png. The pattern *.* also finds names without a
        // dot, such as readme, while ?.* wants exactly one character before the dot. Wildcards in
        // an earlier component are an invalid name.
        std::vector<std::u16string> names;  // empty: fails with error
        DWORD error;
    } cases[] = {
        {u"\\pics\\*", {u"a.bmp", u"ab.bmp.txt", u"B.JPG", u"c.png", u"Old", u"readme"}, 0},
        {u"\\pics\\*.*", {u"a.bmp", u"ab.bmp.txt", u"B.JPG", u"c.png", u"Old", u"readme"}, 0},
        {u"\\pics\\*.bmp", {u"a.bmp"}, 0},
        {u"\\pics\\*.jpg", {u"B.JPG"}, 0},
        {u"\\pics\\?.*", {u"a.bmp", u"B.JPG", u"c.png"}, 0},
        {u"\\pics\\a*", {u"a.bmp", u"ab.bmp.txt"}, 0},
        {u"\\PICS\\OLD", {u"Old"}, 0},
        {u"\\pics\\*.gif", {}, ERROR_FILE_NOT_FOUND},
        {u"\\pics\\", {}, ERROR_FILE_NOT_FOUND},
        {u"\\nope\\*", {}, ERROR_PATH_NOT_FOUND},
        {u"\\p*\\*", {}, ERROR_INVALID_NAME},
        {u"\\..\\*", {}, ERROR_ACCESS_DENIED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pattern.begin(), c.pattern.end()));
        // Stays 0 when the search succeeds, which is what those rows expect.
        DWORD error = 0;
        EXPECT_EQ(c.names, Find(c.pattern, &error));
        EXPECT_EQ(c.error, error);
    }
    WIN32_FIND_DATAW d;
    // Without a wildcard or a final backslash, the pattern finds the folder itself and not what is
    // in it.
    HANDLE h = FindFirstFileW(u"\\Pics\\Old", &d);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    EXPECT_EQ((DWORD)FILE_ATTRIBUTE_DIRECTORY, d.dwFileAttributes);
    // A find handle is checked: closed once, then refused.
    EXPECT_TRUE(FindClose(h));
    EXPECT_FALSE(FindClose(h));
    EXPECT_EQ((DWORD)ERROR_INVALID_HANDLE, GetLastError());
    // The closed handle must be refused here too, rather than carry on with the old search.
    EXPECT_FALSE(FindNextFileW(h, &d));
    EXPECT_EQ((DWORD)ERROR_INVALID_HANDLE, GetLastError());
    // \Windows is a folder of "\" even when root/ has none.
    auto top = Find(u"\\*");
    EXPECT_NE(top.end(), std::find(top.begin(), top.end(), u"Pics"));
    EXPECT_EQ((DWORD)FILE_ATTRIBUTE_DIRECTORY, GetFileAttributesW(u"\\Windows"));
}

TEST_F(FilesTest, CreateWriteReadSeekDeleteRoundTrip)
{
    ASSERT_TRUE(CreateDirectoryW(u"\\My Documents", nullptr));
    // Differs from the existing folder in case alone, so it counts as the same name.
    EXPECT_FALSE(CreateDirectoryW(u"\\my documents", nullptr));
    EXPECT_EQ((DWORD)ERROR_ALREADY_EXISTS, GetLastError());
    // The folder \a does not exist, and parents are not made along the way.
    EXPECT_FALSE(CreateDirectoryW(u"\\a\\b", nullptr));
    EXPECT_EQ((DWORD)ERROR_PATH_NOT_FOUND, GetLastError());

    const std::u16string path = u"\\My Documents\\note.txt";
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // The failed call above left ERROR_PATH_NOT_FOUND, so 0 shows that a successful create resets
    // the last error.
    EXPECT_EQ(0u, GetLastError());
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
    EXPECT_EQ(11u, n);
    // Starts at a value other than 0, so the check below proves that the call wrote the high half.
    DWORD high = 7;
    EXPECT_EQ(11u, GetFileSize(h, &high));
    EXPECT_EQ(0u, high);
    // Byte 6 is the w of "hello world". The read below asks for 16 bytes and gets the 5 that are
    // left.
    EXPECT_EQ(6u, SetFilePointer(h, 6, nullptr, FILE_BEGIN));
    char buf[16] = {};
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(std::string("world"), std::string(buf, n));
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));  // at the end: TRUE, nothing read
    EXPECT_EQ(0u, n);
    // The file has 11 bytes, so 20 back from the end would be position -9.
    EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(h, -20, nullptr, FILE_END));
    EXPECT_EQ((DWORD)ERROR_NEGATIVE_SEEK, GetLastError());
    // 9 is none of the three ways to seek, so the call is refused even with a distance of 0.
    EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(h, 0, nullptr, 9));
    EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
    // 11 - 6 = 5; a seek back from the end works as long as the result is not negative.
    EXPECT_EQ(5u, SetFilePointer(h, -6, nullptr, FILE_END));

    // Sharing among this process's handles, and no delete while open.
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                0, nullptr));
    EXPECT_EQ((DWORD)ERROR_SHARING_VIOLATION, GetLastError());
    // The handle h is still open and was opened without sharing, so the delete has to wait until
    // it is closed.
    EXPECT_FALSE(DeleteFileW(path.c_str()));
    EXPECT_EQ((DWORD)ERROR_SHARING_VIOLATION, GetLastError());
    EXPECT_TRUE(CloseHandle(h));
    // A second close is refused, and so is a read through the closed handle.
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ((DWORD)ERROR_INVALID_HANDLE, GetLastError());
    EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));
    EXPECT_EQ((DWORD)ERROR_INVALID_HANDLE, GetLastError());

    // The creation dispositions on a file that exists, and one that does not.
    struct Case {
        DWORD creation;
        bool exists;
        bool opens;
        // An open that succeeds can still set an error: OPEN_ALWAYS and CREATE_ALWAYS report
        // ERROR_ALREADY_EXISTS when the file was there, and 0 when OPEN_ALWAYS made it.
        DWORD error;  // the last error after the call
        DWORD size;   // after it
    } cases[] = {
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, 11},
        {OPEN_EXISTING, true, true, 0, 11},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, 11},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, 0},
        {TRUNCATE_EXISTING, true, true, 0, 0},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, 0},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, 0},
        {OPEN_ALWAYS, false, true, 0, 0},
        {0, false, false, ERROR_INVALID_PARAMETER, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.creation);
        const std::u16string p = c.exists ? u"\\My Documents\\note.txt" : u"\\My Documents\\new.txt";
        // Clears away what an earlier case made, so that the file really is absent. It also
        // matters after the loop: the last case removes the file OPEN_ALWAYS made and creates
        // none, and otherwise the folder could not be removed at the end. The call may fail when
        // there is nothing to delete.
        DeleteFileW(u"\\My Documents\\new.txt");
        if (c.exists) {
            // Filled again for each case, because CREATE_ALWAYS and TRUNCATE_EXISTING leave the
            // file empty and the next case may expect 11 bytes.
            HANDLE w = CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            ASSERT_TRUE(WriteFile(w, "hello world", 11, &n, nullptr));
            CloseHandle(w);
        }
        HANDLE o = CreateFileW(p.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.creation, 0, nullptr);
        EXPECT_EQ(c.opens, o != INVALID_HANDLE_VALUE);
        // Read before GetFileSize and CloseHandle below can replace it.
        EXPECT_EQ(c.error, GetLastError());
        if (o != INVALID_HANDLE_VALUE) {
            EXPECT_EQ(c.size, GetFileSize(o, nullptr));
            CloseHandle(o);
        }
    }
    EXPECT_TRUE(MoveFileW(path.c_str(), u"\\My Documents\\moved.txt"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));
    // The moved file is still inside, so the folder stays until that has been deleted.
    EXPECT_FALSE(RemoveDirectoryW(u"\\My Documents"));
    EXPECT_EQ((DWORD)ERROR_DIR_NOT_EMPTY, GetLastError());
    EXPECT_TRUE(DeleteFileW(u"\\My Documents\\moved.txt"));
    EXPECT_FALSE(DeleteFileW(u"\\My Documents\\moved.txt"));
    EXPECT_EQ((DWORD)ERROR_FILE_NOT_FOUND, GetLastError());
    EXPECT_TRUE(RemoveDirectoryW(u"\\My Documents"));
    // Neither the opens that failed nor the handles closed above may leave a file handle counted
    // as open.
    EXPECT_EQ(0, wince::OpenHandles()["file"]);
}

TEST_F(FilesTest, FilesInWindowsGoToRootWindowsAndFoldersAreNotOpened)
{
    // The ROM's modules in this folder are read-only, but the folder itself takes new files.
    HANDLE h = CreateFileW(u"\\Windows\\mine.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    DWORD n;
    EXPECT_FALSE(ReadFile(h, &n, 1, &n, nullptr));  // opened for writing only
    EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
    CloseHandle(h);
    // The new file is on the host under root/Windows, a folder this test did not make itself.
    EXPECT_EQ(0, access((root_ + "/Windows/mine.bin").c_str(), F_OK));
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileW(u"\\Windows", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
    // Refused although root/Windows now exists on the host as an ordinary folder.
    EXPECT_FALSE(RemoveDirectoryW(u"\\Windows"));
    EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
    // The path exists but is a file, which gives a different error from a missing path.
    EXPECT_FALSE(RemoveDirectoryW(u"\\Windows\\mine.bin"));
    EXPECT_EQ((DWORD)ERROR_DIRECTORY, GetLastError());
    // The stream devices are still devices.
    HANDLE led = CreateFileW(u"LED1:", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // A colon makes a file path such as \C:\x invalid, so this name has to be recognised as a
    // device before the file rules apply.
    EXPECT_NE(INVALID_HANDLE_VALUE, led);
    CloseHandle(led);
}

}  // namespace
