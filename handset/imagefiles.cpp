#include "imagefiles.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "device/text.h"

namespace fs = std::filesystem;

namespace handset {
namespace {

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
            fs::copy_file(e.path(), target, fs::copy_options::overwrite_existing, ec);
            if (ec) {
                *why = "cannot copy " + e.path().string() + " to " + target.string() + ": " + ec.message();
                return -1;
            }
            ++copied;
        }
    }
    return copied;
}

bool RemoveImage(const std::string &dir, std::string *why)
{
    std::error_code ec;
    for (const char *name : {"device.db", "device.db-wal", "device.db-shm", "device.db-locks", "device.gen"}) {
        fs::remove(fs::path(dir) / name, ec);
        if (ec) {
            *why = "cannot remove " + (fs::path(dir) / name).string() + ": " + ec.message();
            return false;
        }
    }
    fs::remove_all(fs::path(dir) / "root", ec);
    if (ec) {
        *why = "cannot remove " + (fs::path(dir) / "root").string() + ": " + ec.message();
        return false;
    }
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
