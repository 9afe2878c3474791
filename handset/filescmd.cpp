// handset files: the device's file system seen and provisioned from the
// workstation, through the device's own file API (CreateFileW, ReadFile,
// WriteFile, FindFirstFileW, DeleteFileW), so a path means here exactly
// what it means to the device's code: case-insensitive names, the ROM in
// \Windows, nothing outside the image's root/.

#include <windows.h>

#include <cstdio>
#include <string>

#include "cli.h"
#include "device/text.h"
#include "fileio.h"

namespace handset {
namespace {

// A device file put or got: up to 64 MiB, any content.
const InputKind kDeviceFileInput = {"device file", (size_t)64 << 20, nullptr};

// The device's error in words.
std::string Cause(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return "no such file";
    case ERROR_PATH_NOT_FOUND: return "no such folder";
    case ERROR_ACCESS_DENIED: return "access denied (read-only, a folder, or outside the device's file system)";
    case ERROR_SHARING_VIOLATION: return "the file is in use";
    case ERROR_FILE_EXISTS: case ERROR_ALREADY_EXISTS: return "it exists already";
    case ERROR_INVALID_NAME: return "not a valid device file name";
    case ERROR_FILENAME_EXCED_RANGE: return "the path is too long (260 characters at most)";
    case ERROR_DIR_NOT_EMPTY: return "the folder is not empty";
    case ERROR_DISK_FULL: return "the device is full";
    default: return "error " + std::to_string(error);
    }
}

// Returns what Fail returns, so a caller can report a device error and leave in one statement.
int FailDevice(const std::u16string &path, DWORD error)
{
    return Fail(Listed(device::ToUtf8(path)) + ": " + Cause(error));
}

// The Z is right because FileTimeToSystemTime keeps the time in UTC. A time that cannot be
// converted is shown as "-".
std::string TimeText(const FILETIME &ft)
{
    SYSTEMTIME st;
    if (!FileTimeToSystemTime(&ft, &st))
        return "-";
    char buf[64];
    snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02uZ", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
             st.wSecond);
    return buf;
}

// The folder attribute is tested first, so a folder that also has the ROM attribute is listed as
// dir. The type words are padded to four characters to keep the columns aligned.
void PrintEntry(const WIN32_FIND_DATAW &d)
{
    const char *type = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)   ? "dir "
                       : (d.dwFileAttributes & FILE_ATTRIBUTE_ROMMODULE) ? "rom "
                                                                         : "file";
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // A high half of 1 and a low half of 0 print as 4294967296.
    unsigned long long size = ((unsigned long long)d.nFileSizeHigh << 32) | d.nFileSizeLow;
    printf("%s %10llu %s %s\n", type, size, TimeText(d.ftLastWriteTime).c_str(),
           Listed(device::ToUtf8(d.cFileName)).c_str());
}

// Lists a folder's entries, or the one entry of a file: a file's path goes to FindFirstFileW
// unchanged, while a folder's gets a wildcard.
int List(const std::u16string &path)
{
    DWORD a = GetFileAttributesW(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES)
        return FailDevice(path, GetLastError());
    std::u16string pattern = path;
    if (a & FILE_ATTRIBUTE_DIRECTORY) {
        // Trailing separators go first so that exactly one precedes the star: "\Windows\" becomes
        // "\Windows\*", and the root "\" becomes empty and then "\*".
        while (!pattern.empty() && (pattern.back() == u'\\' || pattern.back() == u'/'))
            pattern.pop_back();
        pattern += u"\\*";
    }
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW(pattern.c_str(), &d);
    // The attributes were read just before, so the path is known to exist and not-found means that
    // nothing matched the pattern.
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : FailDevice(path, GetLastError());  // an empty folder
    // FindFirstFileW has already filled d with the first entry, so it is printed before the next
    // one is asked for.
    do
        PrintEntry(d);
    while (FindNextFileW(h, &d));
    FindClose(h);
    return 0;
}

// The host file is read completely before the device file is opened, because CREATE_ALWAYS empties
// an existing file. An unreadable or oversized input therefore leaves the device's file alone.
int Put(const std::string &host, const std::u16string &path)
{
    std::string data, why;
    if (!ReadInputFile(host, kDeviceFileInput, &data, &why))
        return Fail(why);
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return FailDevice(path, GetLastError());
    DWORD written = 0;
    // The size fits a DWORD because ReadInputFile stopped at 64 MiB.
    BOOL ok = WriteFile(h, data.data(), (DWORD)data.size(), &written, nullptr);
    // Taken before CloseHandle, which may change the last error.
    DWORD error = GetLastError();
    CloseHandle(h);
    if (!ok)
        return FailDevice(path, error);
    printf("put %s: %zu bytes\n", Listed(device::ToUtf8(path)).c_str(), data.size());
    return 0;
}

// Copies a device file to the host through memory, so the host file is replaced only after the
// device read has succeeded.
int Get(const std::u16string &path, const std::string &host)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return FailDevice(path, GetLastError());
    DWORD high = 0;
    DWORD size = GetFileSize(h, &high);
    // Checked before the buffer is allocated. A nonzero high half means 4 GiB or more, which the
    // low half alone would not show.
    if (high || size > kDeviceFileInput.limit) {
        CloseHandle(h);
        return Fail(Listed(device::ToUtf8(path)) + ": larger than 64 MiB, the most get copies");
    }
    std::string data(size, '\0');
    DWORD got = 0;
    BOOL ok = ReadFile(h, &data[0], size, &got, nullptr);
    DWORD error = GetLastError();
    CloseHandle(h);
    if (!ok)
        return FailDevice(path, error);
    // ReadFile may deliver fewer bytes than the size asked for earlier; the zeros left at the end
    // of the buffer must not reach the host file.
    data.resize(got);
    std::string why;
    if (!WriteFileReplacing(host, data, &why))
        return Fail(why);
    printf("got %s: %zu bytes\n", Listed(device::ToUtf8(path)).c_str(), data.size());
    return 0;
}

// Files and folders need different calls, so the attributes are read first. RemoveDirectoryW takes
// only an empty folder, so a tree has to be removed from the bottom up.
int Remove(const std::u16string &path)
{
    DWORD a = GetFileAttributesW(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES)
        return FailDevice(path, GetLastError());
    BOOL ok = (a & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
    if (!ok)
        return FailDevice(path, GetLastError());
    printf("removed %s\n", Listed(device::ToUtf8(path)).c_str());
    return 0;
}

}  // namespace

// Checks options, then the verb with its number of operands, and only then the image, so a
// mistyped command gets a usage error without an image being needed. When an image check fails,
// the exit code comes from code.
int RunFiles(const Context &ctx, Args args)
{
    if (args.empty())
        return UsageError(ctx, "files needs ls, put, get or rm");
    std::string stray = StrayOption(args);
    if (!stray.empty())
        return UsageError(ctx, "unknown option " + stray);
    std::string what = args[0];
    // From here args holds the operands alone, which the size tests below count.
    args.erase(args.begin());
    int code;
    if (what == "ls" && args.size() <= 1) {
        if (!RequireImage(ctx, &code))
            return code;
        // Without an operand the device's root folder is listed.
        return List(args.empty() ? u"\\" : device::ToUtf16(args[0]));
    }
    if ((what == "put" || what == "get") && args.size() == 2) {
        // put changes the image and so opens it for writing; get just needs it to be there.
        if (what == "put" ? !OpenImageForWriting(ctx, &code) : !RequireImage(ctx, &code))
            return code;
        // The source comes first in both verbs, so the device path is the second operand of put
        // and the first of get. Only the device path is converted to UTF-16.
        return what == "put" ? Put(args[0], device::ToUtf16(args[1])) : Get(device::ToUtf16(args[0]), args[1]);
    }
    if (what == "rm" && args.size() == 1) {
        if (!RequireImage(ctx, &code))
            return code;
        return Remove(device::ToUtf16(args[0]));
    }
    return UsageError(ctx, "files " + what + ": wrong arguments");
}

}  // namespace handset
