// The device file system: files and folders of the image's root/ as the
// device's "\", and the ROM in \Windows.
//
// Paths. A device path is split at backslashes (a forward slash inside a
// path separates too); a path without a leading backslash is taken from "\"
// (the device has no current folder). "." is dropped and ".." takes the
// previous component away, lexically; a ".." above "\" would leave the
// image and is refused with ERROR_ACCESS_DENIED, as is a path that starts
// with '/' (a host path) and a symbolic link inside root/ that leads
// outside it (or nowhere). Each component is found in its folder without
// regard to case (the exact spelling first). Names: an empty path or
// component-less name is ERROR_PATH_NOT_FOUND, a path of MAX_PATH units or
// more ERROR_FILENAME_EXCED_RANGE, a component holding a control character
// or one of < > : " | ? * ERROR_INVALID_NAME (the wildcards are allowed in
// the last component of FindFirstFileW only).
//
// The ROM. \Windows is root/Windows's own files plus the modules of the
// build folder (the .dll, .exe and .mui files) that the device setting
// rom.exclude does not leave out. A file of root/Windows with a module's
// name stands in for that module (as LoadLibraryW finds it first). ROM
// files are FILE_ATTRIBUTE_READONLY | SYSTEM | INROM | ROMMODULE, take their
// three times from the device setting rom.time (a UTC time) or else the
// module file's modification time, and cannot be written, truncated,
// deleted or renamed (ERROR_ACCESS_DENIED). \Windows itself is a folder even
// before root/Windows exists; creating a file in it makes root/Windows.
//
// Files of root/ are FILE_ATTRIBUTE_NORMAL (READONLY when the host file is
// not writable); their creation time is the host file's modification time
// (the host keeps no birth time), the last access and last write times the
// host's. Sharing follows the Win32 rule among this process's open handles
// of one file; deleting a file that is open is ERROR_SHARING_VIOLATION.

#include "kernel/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

#include "../device/store.h"
#include "../device/text.h"
#include "kernel/handles.h"
#include "kernel/threadstop.h"
#include "platform.h"

namespace {

// The objects behind a HandleKind::File handle: an open file or a search.
enum class FileObjectType { Open, Search };

struct FileObject {
    explicit FileObject(FileObjectType t) : type(t) {}
    virtual ~FileObject() = default;
    FileObjectType type;
};

struct OpenFileObject;

struct OpenTable {
    std::mutex mu;
    std::vector<OpenFileObject *> opens;
};

OpenTable &Opens()
{
    static auto *t = new OpenTable();  // never destroyed: threads may outlive statics
    return *t;
}

struct OpenFileObject : FileObject {
    OpenFileObject() : FileObject(FileObjectType::Open) {}
    ~OpenFileObject() override
    {
        if (registered) {
            OpenTable &t = Opens();
            std::lock_guard<std::mutex> lock(t.mu);
            t.opens.erase(std::remove(t.opens.begin(), t.opens.end(), this), t.opens.end());
        }
        if (fd >= 0)
            close(fd);
    }
    int fd = -1;
    DWORD access = 0;
    DWORD share = 0;
    dev_t dev = 0;
    ino_t ino = 0;
    bool registered = false;
    std::mutex io;  // one read, write or seek at a time
};

struct FoundEntry {
    std::u16string name;
    WIN32_FIND_DATAW data;
};

struct SearchObject : FileObject {
    SearchObject() : FileObject(FileObjectType::Search) {}
    std::mutex mu;
    std::vector<FoundEntry> entries;
    size_t next = 0;
};

constexpr DWORD kRomAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_INROM | FILE_ATTRIBUTE_ROMMODULE;

bool Fail(DWORD error)
{
    SetLastError(error);
    return false;
}

std::string RootDir()
{
    device::Store *s = device::Store::Get();
    return (s ? s->dir() : device::ImageDir()) + "/root";
}

std::string RealPath(const std::string &p)
{
    char *r = realpath(p.c_str(), nullptr);
    if (!r)
        return "";
    std::string out = r;
    free(r);
    return out;
}

bool Within(const std::string &path, const std::string &root)
{
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

bool IsRomModuleName(const std::string &folded)
{
    auto ends = [&](const char *ext) {
        size_t n = strlen(ext);
        return folded.size() > n && folded.compare(folded.size() - n, n, ext) == 0;
    };
    return ends(".dll") || ends(".exe") || ends(".mui");
}

// rom.exclude names modules; a module's .mui files go with it.
bool ExcludedFromRom(const std::string &folded)
{
    device::Store *s = device::Store::Get();
    if (!s)
        return false;
    std::string list = device::FoldUtf8(s->Setting("rom.exclude", ""));
    size_t i = 0;
    while (i < list.size()) {
        size_t j = list.find_first_of(",; ", i);
        if (j == std::string::npos)
            j = list.size();
        if (j > i) {
            std::string name = list.substr(i, j - i);
            if (folded == name || (folded.size() > name.size() && folded.compare(0, name.size(), name) == 0 &&
                                   folded[name.size()] == '.'))
                return true;
        }
        i = j + 1;
    }
    return false;
}

FILETIME ToFileTime(const struct timespec &ts)
{
    uint64_t t = ((uint64_t)ts.tv_sec + 11644473600ull) * 10000000ull + (uint64_t)ts.tv_nsec / 100;
    return FILETIME{(DWORD)t, (DWORD)(t >> 32)};
}

bool RomTimeSetting(FILETIME *out)
{
    device::Store *s = device::Store::Get();
    return s && wince::ParseRomTime(s->Setting("rom.time", ""), out);
}

// What a device path names.
struct Resolved {
    enum Kind { Missing, Folder, File, RomFile } kind = Missing;
    std::string host;          // the host file or folder ("" for \Windows before root/Windows exists)
    std::string parent_host;   // Missing: the host folder it would be made in ("" as above)
    std::string name;          // the last component as the caller spelled it (UTF-8); "" for "\"
    std::u16string device;     // the path in canonical form, "\My Documents\a.txt"
    bool is_root = false;
    bool is_windows = false;   // the path is \Windows itself
    bool in_windows = false;   // the path's parent is \Windows
    struct stat st = {};
};

bool InvalidNameChar(char16_t c, bool wild_ok)
{
    if (c < 0x20)
        return true;
    switch (c) {
    case u'<': case u'>': case u':': case u'"': case u'|': return true;
    case u'?': case u'*': return !wild_ok;
    default: return false;
    }
}

// Finds `name` in the host folder `dir` without regard to case. Returns 0
// with *host set (empty when absent), or ERROR_ACCESS_DENIED for a link
// that leads out of the image's root.
DWORD FindEntry(const std::string &dir, const std::string &name, const std::string &real_root, std::string *host)
{
    host->clear();
    std::string found;
    struct stat st;
    if (lstat((dir + "/" + name).c_str(), &st) == 0) {
        found = dir + "/" + name;
    } else {
        std::string folded = device::FoldUtf8(name);
        DIR *d = opendir(dir.c_str());
        if (!d)
            return 0;
        while (struct dirent *e = readdir(d)) {
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..") && device::FoldUtf8(e->d_name) == folded) {
                found = dir + "/" + e->d_name;
                break;
            }
        }
        closedir(d);
        if (found.empty() || lstat(found.c_str(), &st) != 0)
            return 0;
    }
    if (S_ISLNK(st.st_mode)) {
        std::string real = RealPath(found);
        if (real.empty() || !Within(real, real_root))
            return ERROR_ACCESS_DENIED;
    }
    *host = found;
    return 0;
}

// The ROM module of that name, or "".
std::string RomModule(const std::string &name)
{
    std::string folded = device::FoldUtf8(name);
    if (!IsRomModuleName(folded) || ExcludedFromRom(folded))
        return "";
    std::string dir = wince::RomDir();
    std::string exact = dir + "/" + name;
    struct stat st;
    if (stat(exact.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return exact;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return "";
    std::string found;
    while (struct dirent *e = readdir(d))
        if (device::FoldUtf8(e->d_name) == folded) {
            found = dir + "/" + e->d_name;
            break;
        }
    closedir(d);
    return !found.empty() && stat(found.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? found : "";
}

// Splits and checks a device path (see the top of the file); 0 or the error.
DWORD SplitPath(LPCWSTR path, bool wild_last, std::vector<std::u16string> *parts)
{
    if (!path)
        return ERROR_INVALID_PARAMETER;
    size_t n = wcslen(path);
    if (n == 0)
        return ERROR_PATH_NOT_FOUND;
    if (n >= MAX_PATH)
        return ERROR_FILENAME_EXCED_RANGE;
    if (path[0] == u'/')
        return ERROR_ACCESS_DENIED;
    std::vector<std::u16string> raw;
    std::u16string cur;
    for (size_t i = 0; i <= n; ++i) {
        if (i == n || path[i] == u'\\' || path[i] == u'/') {
            raw.push_back(cur);
            cur.clear();
        } else {
            cur += path[i];
        }
    }
    parts->clear();
    for (size_t i = 0; i < raw.size(); ++i) {
        const std::u16string &c = raw[i];
        bool last = i + 1 == raw.size();
        if (c.empty() || c == u".")
            continue;
        if (c == u"..") {
            if (parts->empty())
                return ERROR_ACCESS_DENIED;
            parts->pop_back();
            continue;
        }
        for (char16_t ch : c)
            if (InvalidNameChar(ch, wild_last && last))
                return ERROR_INVALID_NAME;
        parts->push_back(c);
    }
    return 0;
}

// Resolves a path. 0 with *r filled (kind Missing when only the last
// component is absent), or the error: ERROR_PATH_NOT_FOUND when a folder on
// the way is absent or is a file.
DWORD Resolve(LPCWSTR path, Resolved *r)
{
    std::vector<std::u16string> parts;
    if (DWORD e = SplitPath(path, false, &parts))
        return e;
    *r = Resolved();
    std::string root = RootDir();
    std::string real_root = RealPath(root);
    if (real_root.empty())
        real_root = root;  // no root/ yet: an empty device
    r->device = u"\\";
    std::string cur = real_root;  // "" once we are in a \Windows that root/ lacks
    bool cur_exists = RealPath(root) != "";
    if (parts.empty()) {
        r->kind = Resolved::Folder;
        r->is_root = true;
        r->host = cur_exists ? cur : "";
        if (cur_exists)
            stat(cur.c_str(), &r->st);
        return 0;
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        bool last = i + 1 == parts.size();
        std::string name = device::ToUtf8(parts[i]);
        bool windows = i == 0 && device::FoldUtf8(name) == "windows";
        std::string host;
        if (cur_exists)
            if (DWORD e = FindEntry(cur, name, real_root, &host))
                return e;
        struct stat st = {};
        if (!host.empty() && stat(host.c_str(), &st) != 0)
            host.clear();
        std::u16string spelled = host.empty() ? parts[i] : device::ToUtf16(host.substr(host.find_last_of('/') + 1));
        if (windows)
            spelled = u"Windows";
        bool in_windows = i == 1 && r->is_windows;
        if (host.empty() && in_windows) {
            std::string rom = RomModule(name);
            if (!rom.empty()) {
                if (!last)
                    return ERROR_PATH_NOT_FOUND;
                r->kind = Resolved::RomFile;
                r->host = rom;
                stat(rom.c_str(), &r->st);
                r->name = name;
                r->in_windows = true;
                r->device += device::ToUtf16(rom.substr(rom.find_last_of('/') + 1));
                return 0;
            }
        }
        if (windows && (host.empty() || S_ISDIR(st.st_mode))) {
            // \Windows is a folder whether or not root/ has one.
            r->is_windows = true;
            r->device += spelled;
            if (last) {
                r->kind = Resolved::Folder;
                r->host = host;
                r->name = name;
                r->st = st;
                if (host.empty())
                    r->st.st_mode = S_IFDIR;
                return 0;
            }
            cur = host;
            cur_exists = !host.empty();
            r->device += u"\\";
            continue;
        }
        if (host.empty()) {
            if (!last)
                return ERROR_PATH_NOT_FOUND;
            r->kind = Resolved::Missing;
            r->parent_host = cur_exists ? cur : "";
            r->name = name;
            r->in_windows = in_windows;
            r->device += parts[i];
            return 0;
        }
        r->device += spelled;
        if (last) {
            r->kind = S_ISDIR(st.st_mode) ? Resolved::Folder : Resolved::File;
            r->host = host;
            r->name = name;
            r->in_windows = in_windows;
            r->st = st;
            return 0;
        }
        if (!S_ISDIR(st.st_mode))
            return ERROR_PATH_NOT_FOUND;
        cur = host;
        r->device += u"\\";
    }
    return 0;
}

DWORD AttributesOf(const Resolved &r)
{
    if (r.kind == Resolved::RomFile)
        return kRomAttributes;
    if (r.kind == Resolved::Folder)
        return FILE_ATTRIBUTE_DIRECTORY;
    DWORD a = 0;
    if (!(r.st.st_mode & S_IWUSR))
        a |= FILE_ATTRIBUTE_READONLY;
    return a ? a : FILE_ATTRIBUTE_NORMAL;
}

void FillTimes(const Resolved &r, FILETIME *created, FILETIME *accessed, FILETIME *written)
{
    if (r.kind == Resolved::RomFile) {
        FILETIME t;
        if (!RomTimeSetting(&t))
            t = ToFileTime(r.st.st_mtim);
        *created = *accessed = *written = t;
        return;
    }
    if (r.host.empty()) {  // \Windows before root/Windows exists: the ROM's time
        FILETIME t = {0, 0};
        struct stat st;
        if (!RomTimeSetting(&t) && stat(wince::RomDir().c_str(), &st) == 0)
            t = ToFileTime(st.st_mtim);
        *created = *accessed = *written = t;
        return;
    }
    *created = ToFileTime(r.st.st_mtim);
    *accessed = ToFileTime(r.st.st_atim);
    *written = ToFileTime(r.st.st_mtim);
}

void FillFindData(const Resolved &r, const std::u16string &name, WIN32_FIND_DATAW *d)
{
    memset(d, 0, sizeof *d);
    d->dwFileAttributes = AttributesOf(r);
    FillTimes(r, &d->ftCreationTime, &d->ftLastAccessTime, &d->ftLastWriteTime);
    uint64_t size = r.kind == Resolved::Folder ? 0 : (uint64_t)r.st.st_size;
    d->nFileSizeHigh = (DWORD)(size >> 32);
    d->nFileSizeLow = (DWORD)size;
    d->dwOID = (DWORD)r.st.st_ino;
    size_t n = std::min(name.size(), (size_t)MAX_PATH - 1);
    memcpy(d->cFileName, name.data(), n * sizeof(WCHAR));
    d->cFileName[n] = 0;
}

// Wildcard match of folded names: '*' any run, '?' one unit; "*.*" is "*".
bool Matches(const std::u16string &pattern, const std::u16string &name)
{
    std::u16string p = device::ToUtf16(device::Fold(pattern)), s = device::ToUtf16(device::Fold(name));
    if (p == u"*.*")
        p = u"*";
    size_t pi = 0, si = 0, star = std::u16string::npos, mark = 0;
    while (si < s.size()) {
        if (pi < p.size() && (p[pi] == u'?' || p[pi] == s[si])) {
            ++pi;
            ++si;
        } else if (pi < p.size() && p[pi] == u'*') {
            star = pi++;
            mark = si;
        } else if (star != std::u16string::npos) {
            pi = star + 1;
            si = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == u'*')
        ++pi;
    return pi == p.size();
}

bool Compatible(DWORD access, DWORD share, const OpenFileObject &other)
{
    auto allows = [](DWORD acc, DWORD sh) {
        return (!(acc & GENERIC_READ) || (sh & FILE_SHARE_READ)) && (!(acc & GENERIC_WRITE) || (sh & FILE_SHARE_WRITE));
    };
    return allows(access, other.share) && allows(other.access, share);
}

bool IsOpen(const struct stat &st)
{
    OpenTable &t = Opens();
    std::lock_guard<std::mutex> lock(t.mu);
    for (const OpenFileObject *o : t.opens)
        if (o->dev == st.st_dev && o->ino == st.st_ino)
            return true;
    return false;
}

DWORD ErrnoToError(int e)
{
    switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC: case EFBIG: case EDQUOT: return ERROR_DISK_FULL;
    case EMFILE: case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EACCES: case EPERM: case EISDIR: case ELOOP: case EINVAL: return ERROR_ACCESS_DENIED;
    default: return ERROR_GEN_FAILURE;
    }
}

// The host folder a missing entry is made in: root/ and root/Windows are
// made on demand. "" with *error when it cannot be.
std::string ParentForCreation(const Resolved &r, DWORD *error)
{
    if (!r.parent_host.empty())
        return r.parent_host;
    std::string root = RootDir();
    if (mkdir(root.c_str(), 0777) != 0 && errno != EEXIST) {
        *error = ErrnoToError(errno);
        return "";
    }
    if (!r.in_windows)
        return RealPath(root);
    std::string dir = RealPath(root) + "/Windows";
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        *error = ErrnoToError(errno);
        return "";
    }
    return dir;
}

std::shared_ptr<OpenFileObject> LookupOpen(HANDLE h)
{
    auto o = wince::Lookup<FileObject>((uintptr_t)h, wince::HandleKind::File);
    if (!o || o->type != FileObjectType::Open)
        return nullptr;
    return std::static_pointer_cast<OpenFileObject>(o);
}

std::shared_ptr<SearchObject> LookupSearch(HANDLE h)
{
    auto o = wince::Lookup<FileObject>((uintptr_t)h, wince::HandleKind::File);
    if (!o || o->type != FileObjectType::Search)
        return nullptr;
    return std::static_pointer_cast<SearchObject>(o);
}

// The entries of a folder (its host folder, and the ROM for \Windows).
void ListFolder(const Resolved &folder, const std::u16string &pattern, std::vector<FoundEntry> *out)
{
    std::vector<std::string> seen;  // folded names, so a shadowed ROM module is listed once
    std::string real_root = RealPath(RootDir());
    if (!folder.host.empty()) {
        if (DIR *d = opendir(folder.host.c_str())) {
            while (struct dirent *e = readdir(d)) {
                if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, ".."))
                    continue;
                std::string host = folder.host + "/" + e->d_name;
                struct stat st;
                if (lstat(host.c_str(), &st) != 0)
                    continue;
                if (S_ISLNK(st.st_mode)) {
                    std::string real = RealPath(host);
                    if (real.empty() || !Within(real, real_root) || stat(host.c_str(), &st) != 0)
                        continue;  // a link out of the image is not part of the device
                }
                if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
                    continue;
                std::u16string name = device::ToUtf16(e->d_name);
                seen.push_back(device::FoldUtf8(e->d_name));
                if (!Matches(pattern, name))
                    continue;
                Resolved r;
                r.kind = S_ISDIR(st.st_mode) ? Resolved::Folder : Resolved::File;
                r.host = host;
                r.st = st;
                FoundEntry f;
                f.name = name;
                FillFindData(r, name, &f.data);
                out->push_back(f);
            }
            closedir(d);
        }
    }
    if (folder.is_windows) {
        if (DIR *d = opendir(wince::RomDir().c_str())) {
            while (struct dirent *e = readdir(d)) {
                std::string folded = device::FoldUtf8(e->d_name);
                if (!IsRomModuleName(folded) || ExcludedFromRom(folded) ||
                    std::find(seen.begin(), seen.end(), folded) != seen.end())
                    continue;
                std::string host = wince::RomDir() + "/" + e->d_name;
                struct stat st;
                if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                    continue;
                std::u16string name = device::ToUtf16(e->d_name);
                if (!Matches(pattern, name))
                    continue;
                Resolved r;
                r.kind = Resolved::RomFile;
                r.host = host;
                r.st = st;
                FoundEntry f;
                f.name = name;
                FillFindData(r, name, &f.data);
                out->push_back(f);
            }
            closedir(d);
        }
    }
    std::sort(out->begin(), out->end(),
              [](const FoundEntry &a, const FoundEntry &b) { return device::Fold(a.name) < device::Fold(b.name); });
}

}  // namespace

namespace wince {

bool ParseRomTime(const std::string &text, FILETIME *out)
{
    int y, mo, d, h = 0, mi = 0, s = 0;
    char tail[4] = {0};
    int n = sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%3s", &y, &mo, &d, &h, &mi, &s, tail);
    if (n < 6 || (n == 7 && strcmp(tail, "Z") != 0))
        return false;
    if (y < 1601 || y > 30827 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || h < 0 ||
        mi < 0 || s < 0)
        return false;
    SYSTEMTIME st = {(WORD)y, (WORD)mo, 0, (WORD)d, (WORD)h, (WORD)mi, (WORD)s, 0};
    return SystemTimeToFileTime(&st, out) != FALSE;
}

HANDLE CreateRegularFile(const std::u16string &path, DWORD access, DWORD share, DWORD creation, DWORD flags)
{
    (void)flags;  // FILE_ATTRIBUTE_NORMAL and the rest are taken and kept by nothing
    Resolved r;
    if (DWORD e = Resolve(path.c_str(), &r)) {
        SetLastError(e);
        return INVALID_HANDLE_VALUE;
    }
    if (creation < CREATE_NEW || creation > TRUNCATE_EXISTING ||
        (creation == TRUNCATE_EXISTING && !(access & GENERIC_WRITE)) ||
        (access & ~(GENERIC_READ | GENERIC_WRITE))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto fail = [](DWORD e) {
        SetLastError(e);
        return INVALID_HANDLE_VALUE;
    };
    if (r.kind == Resolved::Folder)
        return fail(ERROR_ACCESS_DENIED);
    bool exists = r.kind != Resolved::Missing;
    if (exists && creation == CREATE_NEW)
        return fail(ERROR_FILE_EXISTS);
    if (!exists && (creation == OPEN_EXISTING || creation == TRUNCATE_EXISTING))
        return fail(ERROR_FILE_NOT_FOUND);
    bool writes = (access & GENERIC_WRITE) || creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING;
    if (r.kind == Resolved::RomFile && writes)
        return fail(ERROR_ACCESS_DENIED);
    std::string host = r.host;
    if (!exists) {
        DWORD e = 0;
        std::string parent = ParentForCreation(r, &e);
        if (parent.empty())
            return fail(e ? e : ERROR_PATH_NOT_FOUND);
        host = parent + "/" + r.name;
    }
    int mode = (access & GENERIC_WRITE) ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
    int fd = open(host.c_str(), mode | O_CLOEXEC | (exists ? 0 : O_CREAT | O_EXCL), 0666);
    if (fd < 0)
        return fail(ErrnoToError(errno));
    struct stat st;
    fstat(fd, &st);
    auto file = std::make_shared<OpenFileObject>();
    file->fd = fd;
    file->access = access;
    file->share = share;
    file->dev = st.st_dev;
    file->ino = st.st_ino;
    {
        OpenTable &t = Opens();
        std::lock_guard<std::mutex> lock(t.mu);
        for (const OpenFileObject *o : t.opens)
            if (o->dev == st.st_dev && o->ino == st.st_ino && !Compatible(access, share, *o)) {
                file.reset();
                if (!exists)
                    unlink(host.c_str());
                return fail(ERROR_SHARING_VIOLATION);
            }
        t.opens.push_back(file.get());
        file->registered = true;
    }
    if (exists && (creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING) && ftruncate(fd, 0) != 0)
        return fail(ErrnoToError(errno));
    uintptr_t h = AllocHandle(HandleKind::File, file);
    if (!h)
        return fail(ERROR_TOO_MANY_OPEN_FILES);
    SetLastError(exists && (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS : 0);
    return (HANDLE)h;
}

}  // namespace wince

extern "C" {

DWORD GetFileAttributesW(LPCWSTR lpFileName)
{
    Resolved r;
    if (DWORD e = Resolve(lpFileName, &r)) {
        SetLastError(e);
        return INVALID_FILE_ATTRIBUTES;
    }
    if (r.kind == Resolved::Missing) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesOf(r);
}

BOOL GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation)
{
    if (fInfoLevelId != GetFileExInfoStandard || !lpFileInformation)
        return Fail(ERROR_INVALID_PARAMETER);
    Resolved r;
    if (DWORD e = Resolve(lpFileName, &r))
        return Fail(e);
    if (r.kind == Resolved::Missing)
        return Fail(ERROR_FILE_NOT_FOUND);
    WIN32_FILE_ATTRIBUTE_DATA d = {};
    d.dwFileAttributes = AttributesOf(r);
    FillTimes(r, &d.ftCreationTime, &d.ftLastAccessTime, &d.ftLastWriteTime);
    uint64_t size = r.kind == Resolved::Folder ? 0 : (uint64_t)r.st.st_size;
    d.nFileSizeHigh = (DWORD)(size >> 32);
    d.nFileSizeLow = (DWORD)size;
    memcpy(lpFileInformation, &d, sizeof d);
    return TRUE;
}

HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData)
{
    auto fail = [](DWORD e) {
        SetLastError(e);
        return INVALID_HANDLE_VALUE;
    };
    if (!lpFileName || !lpFindFileData)
        return fail(ERROR_INVALID_PARAMETER);
    std::vector<std::u16string> parts;
    if (DWORD e = SplitPath(lpFileName, true, &parts))
        return fail(e);
    size_t n = wcslen(lpFileName);
    if (n && (lpFileName[n - 1] == u'\\' || lpFileName[n - 1] == u'/'))
        return fail(ERROR_FILE_NOT_FOUND);  // a folder is found by its name, not "name\"
    std::u16string pattern = parts.empty() ? u"" : parts.back();
    auto search = std::make_shared<SearchObject>();
    if (pattern.find_first_of(u"*?") == std::u16string::npos) {
        Resolved r;
        if (DWORD e = Resolve(lpFileName, &r))
            return fail(e);
        if (r.kind == Resolved::Missing || r.is_root)
            return fail(ERROR_FILE_NOT_FOUND);
        FoundEntry f;
        f.name = r.device.substr(r.device.find_last_of(u'\\') + 1);
        FillFindData(r, f.name, &f.data);
        search->entries.push_back(f);
    } else {
        std::u16string folder_path = u"\\";
        for (size_t i = 0; i + 1 < parts.size(); ++i)
            folder_path += parts[i] + u"\\";
        Resolved folder;
        if (DWORD e = Resolve(folder_path.c_str(), &folder))
            return fail(e);
        if (folder.kind != Resolved::Folder)
            return fail(ERROR_PATH_NOT_FOUND);
        ListFolder(folder, pattern, &search->entries);
        if (search->entries.empty())
            return fail(ERROR_FILE_NOT_FOUND);
    }
    uintptr_t h = wince::AllocHandle(wince::HandleKind::File, search);
    if (!h)
        return fail(ERROR_TOO_MANY_OPEN_FILES);
    *lpFindFileData = search->entries[0].data;
    search->next = 1;
    return (HANDLE)h;
}

BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData)
{
    auto s = LookupSearch(hFindFile);
    if (!s)
        return Fail(ERROR_INVALID_HANDLE);
    if (!lpFindFileData)
        return Fail(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> lock(s->mu);
    if (s->next >= s->entries.size())
        return Fail(ERROR_NO_MORE_FILES);
    *lpFindFileData = s->entries[s->next++].data;
    return TRUE;
}

BOOL FindClose(HANDLE hFindFile)
{
    if (!LookupSearch(hFindFile))
        return Fail(ERROR_INVALID_HANDLE);
    return wince::FreeHandle((uintptr_t)hFindFile, wince::HandleKind::File) ? TRUE : Fail(ERROR_INVALID_HANDLE);
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped)
{
    wince::StopPoint();
    if (lpNumberOfBytesRead)
        *lpNumberOfBytesRead = 0;
    auto f = LookupOpen(hFile);
    if (!f)
        return Fail(ERROR_INVALID_HANDLE);
    if (lpOverlapped)
        return Fail(ERROR_NOT_SUPPORTED);  // no overlapped I/O on the device
    if (!lpBuffer && nNumberOfBytesToRead)
        return Fail(ERROR_INVALID_PARAMETER);
    if (!(f->access & GENERIC_READ))
        return Fail(ERROR_ACCESS_DENIED);
    std::lock_guard<std::mutex> lock(f->io);
    DWORD total = 0;
    while (total < nNumberOfBytesToRead) {
        ssize_t n = read(f->fd, (char *)lpBuffer + total, nNumberOfBytesToRead - total);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (lpNumberOfBytesRead)
                *lpNumberOfBytesRead = total;
            return Fail(ErrnoToError(errno));
        }
        if (n == 0)
            break;
        total += (DWORD)n;
    }
    if (lpNumberOfBytesRead)
        *lpNumberOfBytesRead = total;
    return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped)
{
    wince::StopPoint();
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = 0;
    auto f = LookupOpen(hFile);
    if (!f)
        return Fail(ERROR_INVALID_HANDLE);
    if (lpOverlapped)
        return Fail(ERROR_NOT_SUPPORTED);
    if (!lpBuffer && nNumberOfBytesToWrite)
        return Fail(ERROR_INVALID_PARAMETER);
    if (!(f->access & GENERIC_WRITE))
        return Fail(ERROR_ACCESS_DENIED);
    std::lock_guard<std::mutex> lock(f->io);
    DWORD total = 0;
    while (total < nNumberOfBytesToWrite) {
        ssize_t n = write(f->fd, (const char *)lpBuffer + total, nNumberOfBytesToWrite - total);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (lpNumberOfBytesWritten)
                *lpNumberOfBytesWritten = total;
            return Fail(n < 0 ? ErrnoToError(errno) : ERROR_DISK_FULL);
        }
        total += (DWORD)n;
    }
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = total;
    return TRUE;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod)
{
    auto f = LookupOpen(hFile);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    int whence = dwMoveMethod == FILE_BEGIN ? SEEK_SET : dwMoveMethod == FILE_CURRENT ? SEEK_CUR
                 : dwMoveMethod == FILE_END ? SEEK_END : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // Without the high word the distance is a signed 32-bit number.
    int64_t distance = lpDistanceToMoveHigh
                           ? (int64_t)(((uint64_t)(uint32_t)*lpDistanceToMoveHigh << 32) | (uint32_t)lDistanceToMove)
                           : (int64_t)lDistanceToMove;
    std::lock_guard<std::mutex> lock(f->io);
    off_t base = whence == SEEK_SET ? 0 : lseek(f->fd, 0, whence);
    if (base < 0 || (distance < 0 && base + distance < 0)) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    off_t pos = lseek(f->fd, base + distance, SEEK_SET);
    if (pos < 0) {
        SetLastError(ErrnoToError(errno));
        return INVALID_SET_FILE_POINTER;
    }
    if (lpDistanceToMoveHigh)
        *lpDistanceToMoveHigh = (LONG)((uint64_t)pos >> 32);
    SetLastError(0);  // so a position of 0xFFFFFFFF is told from a failure
    return (DWORD)pos;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh)
{
    auto f = LookupOpen(hFile);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    struct stat st;
    if (fstat(f->fd, &st) != 0) {
        SetLastError(ErrnoToError(errno));
        return INVALID_FILE_SIZE;
    }
    if (lpFileSizeHigh)
        *lpFileSizeHigh = (DWORD)((uint64_t)st.st_size >> 32);
    SetLastError(0);
    return (DWORD)st.st_size;
}

BOOL DeleteFileW(LPCWSTR lpFileName)
{
    Resolved r;
    if (DWORD e = Resolve(lpFileName, &r))
        return Fail(e);
    if (r.kind == Resolved::Missing)
        return Fail(ERROR_FILE_NOT_FOUND);
    if (r.kind != Resolved::File)
        return Fail(ERROR_ACCESS_DENIED);  // a folder, or the ROM
    if (IsOpen(r.st))
        return Fail(ERROR_SHARING_VIOLATION);
    if (unlink(r.host.c_str()) != 0)
        return Fail(ErrnoToError(errno));
    return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes)
{
    (void)lpSecurityAttributes;  // the device ignores them
    Resolved r;
    if (DWORD e = Resolve(lpPathName, &r))
        return Fail(e);
    if (r.kind != Resolved::Missing)
        return Fail(ERROR_ALREADY_EXISTS);
    DWORD e = 0;
    std::string parent = ParentForCreation(r, &e);
    if (parent.empty())
        return Fail(e ? e : ERROR_PATH_NOT_FOUND);
    if (mkdir((parent + "/" + r.name).c_str(), 0777) != 0)
        return Fail(ErrnoToError(errno));
    return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR lpPathName)
{
    Resolved r;
    if (DWORD e = Resolve(lpPathName, &r))
        return Fail(e);
    if (r.kind == Resolved::Missing)
        return Fail(ERROR_FILE_NOT_FOUND);
    if (r.kind != Resolved::Folder)
        return Fail(ERROR_DIRECTORY);
    if (r.is_root || r.is_windows)
        return Fail(ERROR_ACCESS_DENIED);
    if (rmdir(r.host.c_str()) != 0)
        return Fail(ErrnoToError(errno));
    return TRUE;
}

BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName)
{
    Resolved from, to;
    if (DWORD e = Resolve(lpExistingFileName, &from))
        return Fail(e);
    if (from.kind == Resolved::Missing)
        return Fail(ERROR_FILE_NOT_FOUND);
    if (from.kind == Resolved::RomFile || from.is_root || from.is_windows)
        return Fail(ERROR_ACCESS_DENIED);
    if (DWORD e = Resolve(lpNewFileName, &to))
        return Fail(e);
    if (to.kind != Resolved::Missing)
        return Fail(ERROR_ALREADY_EXISTS);
    // A folder cannot move into itself.
    if (from.kind == Resolved::Folder) {
        std::u16string a = device::ToUtf16(device::Fold(from.device)) + u"\\";
        std::u16string b = device::ToUtf16(device::Fold(to.device));
        if (b.compare(0, a.size(), a) == 0)
            return Fail(ERROR_ACCESS_DENIED);
    }
    DWORD e = 0;
    std::string parent = ParentForCreation(to, &e);
    if (parent.empty())
        return Fail(e ? e : ERROR_PATH_NOT_FOUND);
    if (rename(from.host.c_str(), (parent + "/" + to.name).c_str()) != 0)
        return Fail(ErrnoToError(errno));
    return TRUE;
}

}  // extern "C"
