#include "imagefiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "device/text.h"

namespace fs = std::filesystem;

namespace handset {
namespace {

// Copies one file in pieces; false with the system's words for what failed
// ("File too large", "No space left on device").
bool CopyOneFile(const std::string &from, const std::string &to, std::string *cause)
{
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *cause = strerror(errno);
        return false;
    }
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        *cause = strerror(errno);
        close(in);
        return false;
    }
    char buf[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = write(out, buf + done, (size_t)(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                ok = false;
            else
                done += w;
        }
        if (!ok)
            break;
    }
    if (!ok)
        *cause = strerror(errno);
    close(in);
    if (close(out) != 0 && ok) {
        *cause = strerror(errno);
        ok = false;
    }
    return ok;
}

// The entry of `dir` named `name` without regard to case, or `dir/name`.
fs::path FoldedChild(const fs::path &dir, const std::string &name)
{
    std::error_code ec;
    std::string folded = device::FoldUtf8(name);
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (device::FoldUtf8(it->path().filename().string()) == folded)
            return it->path();
    return dir / name;
}

}  // namespace

std::vector<std::string> RegFilesIn(const std::string &dir) { return FilesIn(dir, ".reg"); }

std::vector<std::string> FilesIn(const std::string &dir, const std::string &extension)
{
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path &p = it->path();
        if (p.extension() == extension && it->is_regular_file(ec))
            files.push_back(p.string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

int CopyTreeFolded(const std::string &from, const std::string &to, std::string *why)
{
    std::error_code ec;
    if (!fs::is_directory(from, ec))
        return 0;
    int copied = 0;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    if (ec) {
        *why = "cannot read " + from + ": " + ec.message();
        return -1;
    }
    fs::create_directories(to, ec);
    for (const auto &e : entries) {
        std::string name = e.path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        fs::path target = FoldedChild(to, name);
        if (e.is_directory(ec)) {
            int n = CopyTreeFolded(e.path().string(), target.string(), why);
            if (n < 0)
                return -1;
            copied += n;
        } else if (e.is_regular_file(ec)) {
            std::string cause;
            if (!CopyOneFile(e.path().string(), target.string(), &cause)) {
                *why = "cannot copy " + e.path().string() + " to " + target.string() + ": " + cause;
                return -1;
            }
            ++copied;
        }
    }
    return copied;
}

namespace {

// What makes a folder a device image: the store's files and root/.
bool IsImagePart(const std::string &name)
{
    for (const char *part : {"device.db", "device.db-wal", "device.db-shm", "device.db-locks", "device.gen", "root"})
        if (name == part)
            return true;
    return false;
}

}  // namespace

bool SwapInImage(const std::string &built, const std::string &dir, std::string *why)
{
    std::error_code ec;
    if (!fs::exists(dir, ec)) {
        if (rename(built.c_str(), dir.c_str()) != 0) {
            *why = "cannot move the new image to " + dir + ": " + std::string(strerror(errno));
            return false;
        }
        return true;
    }
    if (!fs::is_directory(dir, ec)) {
        *why = dir + " is not a folder";
        return false;
    }
    // One exchange: at every moment dir is the old image or the new one.
    std::string old = built;  // where the old folder ends up
    if (renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, dir.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) {
            *why = "cannot move the new image to " + dir + ": " + std::string(strerror(errno));
            return false;
        }
        // A file system without the exchange: the old image is set aside,
        // the new one moved in, and the old one put back if that fails.
        std::string aside = built + ".old";
        if (rename(dir.c_str(), aside.c_str()) != 0) {
            *why = "cannot move the old image aside: " + std::string(strerror(errno));
            return false;
        }
        if (rename(built.c_str(), dir.c_str()) != 0) {
            int e = errno;
            rename(aside.c_str(), dir.c_str());
            *why = "cannot move the new image to " + dir + ": " + std::string(strerror(e));
            return false;
        }
        old = aside;
    }
    // What the old folder held besides the image (files a person keeps
    // there) moves back; the rest of it goes.
    std::vector<std::string> kept;
    for (fs::directory_iterator it(old, ec), end; !ec && it != end; it.increment(ec))
        if (!IsImagePart(it->path().filename().string()))
            kept.push_back(it->path().filename().string());
    for (const auto &name : kept)
        rename((fs::path(old) / name).c_str(), (fs::path(dir) / name).c_str());
    fs::remove_all(old, ec);
    return true;
}

int CountFiles(const std::string &dir)
{
    std::error_code ec;
    int n = 0;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec))
            ++n;
    return n;
}

}  // namespace handset
