// handset image: provisioning the default device, showing what an image
// holds, compacting a stopped image, and backing an image up and restoring
// it (one archive file, imagebackup.h).
//
// The default device lives in the repository, in handset/image/: .reg files
// applied in name order (the platform's keys, the pack's defaults, the
// registrations of the plug-ins) and root/, copied into the image's file
// system (root/Windows/... is the device's \Windows\...). The device settings
// that a new image starts with are the provisioned entries of the platform's
// settings catalogue (device/settingnames.cpp).

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli.h"
#include "device/clock.h"
#include "device/eventlog.h"
#include "device/schema.h"
#include "device/settingnames.h"
#include "device/shmlock.h"
#include "device/store.h"
#include "fileio.h"
#include "imagebackup.h"
#include "imagefiles.h"
#include "pimstore/contacts.h"
#include "regfile.h"
#include "registryio.h"
#include "vcard.h"

#ifndef HANDSET_PROVISION_DIR
#define HANDSET_PROVISION_DIR "handset/image"
#endif

namespace fs = std::filesystem;

namespace handset {
namespace {

// Makes dir and the folders above it that are missing, each recorded in
// *made (outermost first); false with the system's reason.
bool MakeFolders(const std::string &dir, std::vector<std::string> *made, std::string *why)
{
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos < dir.size() && dir[pos] != '/')
            continue;
        std::string part = dir.substr(0, pos);
        if (mkdir(part.c_str(), 0777) == 0) {
            made->push_back(part);
        } else if (errno != EEXIST) {
            *why = "cannot create the folder " + part + ": " + SystemCause(errno);
            return false;
        }
    }
    return true;
}

// Removes the outermost folder MakeFolders made, with whatever the failed
// open left in it.
void RemoveFolders(const std::vector<std::string> &made)
{
    std::error_code ec;
    if (!made.empty())
        std::filesystem::remove_all(made.front(), ec);
}

// The folders an image is built in beside its place: ".NAME.building-PID".
const char kBuildMark[] = ".building-";

// Removes the build folders of runs that died (killed, or the machine
// stopped) beside the image NAME in parent; a live run's folder is left.
void RemoveStaleBuilds(const std::string &parent, const std::string &base)
{
    const std::string prefix = "." + base + kBuildMark;
    std::error_code ec;
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        long pid = strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (pid <= 0 || (kill((pid_t)pid, 0) != 0 && errno == ESRCH))
            stale.push_back(it->path());
    }
    for (const auto &p : stale)
        fs::remove_all(p, ec);
}

// "NAME (pid N)" for a process of the machine, its name from /proc.
std::string ProcessLabel(int pid)
{
    std::string name;
    FILE *f = fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "r");
    if (f) {
        char buf[64] = {0};
        if (fgets(buf, sizeof buf, f))
            name = buf;
        fclose(f);
    }
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
        name.pop_back();
    return (name.empty() ? std::string("a process") : Listed(name)) + " (pid " + std::to_string(pid) + ")";
}

// The other processes that have the image of store open, named ("" when
// none, or when the store has no lock table to tell).
std::string ImageUsers(device::Store *store)
{
    std::vector<int> users;
    std::string names;
    if (store && store->lock_table() && device::OtherUsersOf(store->lock_table(), &users))
        for (int pid : users)
            names += (names.empty() ? "" : ", ") + ProcessLabel(pid);
    return names;
}

// A new image is built in a folder beside the old one and swapped in whole
// (SwapInImage), so a failure (a full disk, a kill) leaves the old image as
// it was; AbandonBuild takes the folders the run made away again.
struct BuildFolder {
    std::string path;
    std::vector<std::string> made;  // the folders above it that the run made
};

bool StartBuild(const std::string &image, BuildFolder *b, std::string *why)
{
    const std::string parent = fs::path(image).parent_path().string();
    const std::string base = fs::path(image).filename().string();
    if (!MakeFolders(parent, &b->made, why))
        return false;
    RemoveStaleBuilds(parent, base);
    b->path = parent + "/." + base + kBuildMark + std::to_string(getpid());
    if (mkdir(b->path.c_str(), 0777) != 0) {
        // Named as the image's folder: the one the user asked for.
        *why = "cannot create the folder " + image + ": " + SystemCause(errno);
        RemoveFolders(b->made);
        return false;
    }
    return true;
}

void AbandonBuild(const BuildFolder &b)
{
    std::error_code ec;
    fs::remove_all(b.path, ec);
    RemoveFolders(b.made);
}

struct ParsedFile {
    std::string path;
    regfile::File file;
};

int Init(const Context &ctx, Args args)
{
    bool force = TakeFlag(args, "--force");
    std::string from = HANDSET_PROVISION_DIR;
    bool missing;
    TakeOption(args, "--from", &from, &missing);
    if (missing)
        return UsageError(ctx, "--from needs a folder");
    if (!args.empty())
        return UsageError(ctx, "unexpected argument '" + args[0] + "'");

    struct stat st;
    if (stat(from.c_str(), &st) != 0)
        return Fail("cannot read the folder " + from + ": " + SystemCause(errno));
    if (!S_ISDIR(st.st_mode))
        return Fail(from + " is not a folder");
    // Every file is read and checked before the image is touched.
    std::vector<ParsedFile> files;
    for (const auto &path : RegFilesIn(from)) {
        std::string bytes, why;
        if (!ReadInputFile(path, kRegInput, &bytes, &why))
            return Fail(why);
        ParsedFile pf{path, regfile::File()};
        regfile::Error error;
        if (!regfile::Parse(bytes, &pf.file, &error))
            return Fail(path + ":" + std::to_string(error.line) + ": " + error.reason + "; the image is unchanged");
        files.push_back(std::move(pf));
    }
    if (files.empty())
        return Fail("no .reg files in " + from);
    // The sample address book, checked as well before anything is written.
    std::vector<pim::Contact> contacts;
    for (const auto &path : FilesIn(from, ".vcf")) {
        std::string bytes, why;
        if (!ReadInputFile(path, kVCardInput, &bytes, &why))
            return Fail(why);
        std::vector<pim::Contact> more;
        VCardError error;
        if (!ParseVCards(bytes, &more, &error))
            return Fail(path + ":" + std::to_string(error.line) + ": " + error.why + "; the image is unchanged");
        contacts.insert(contacts.end(), more.begin(), more.end());
    }

    const bool replacing = ImageHasStore(ctx.image);
    if (replacing) {
        device::Store *old = device::Store::Get();
        if (!force) {
            bool provisioned = old && !old->Setting("image.provisioned", "").empty();
            return Fail("the image at " + ctx.image +
                        (provisioned ? " is already provisioned" : " holds a device that was never provisioned") +
                        " (--force starts it afresh)");
        }
        // Replacing an image under a process that uses it would leave that
        // process on files that are gone.
        std::string users = ImageUsers(old);
        if (!users.empty())
            return Fail("the image at " + ctx.image + " is in use by " + users + "; end it before image init --force");
    }
    std::string why;
    BuildFolder folder;
    if (!StartBuild(ctx.image, &folder, &why))
        return Fail("cannot create the device image at " + ctx.image + ": " + why);
    const std::string build = folder.path;
    auto failed = [&](const std::string &message) {
        device::SwitchImage(ctx.image);
        AbandonBuild(folder);
        return Fail(message + "; the image at " + ctx.image + " is as it was");
    };
    device::SwitchImage(build);
    device::Store *store = device::Store::Get();
    if (!store)
        return failed("cannot create the device image: " + device::Store::OpenError());

    ImportCounts total;
    // One transaction: an image is provisioned whole or not at all.
    bool ok = store->Write([&](device::Store &s) {
        for (const auto &pf : files) {
            ImportCounts counts;
            if (!ApplyFile(pf.file, &counts, &why)) {
                why = pf.path + ": " + why;
                return false;
            }
            total.keys += counts.keys;
            total.values += counts.values;
        }
        if (!device::ProvisionSettings(&s)) {
            why = "cannot store the device settings: " + device::Store::LastFailure();
            return false;
        }
        // After the settings: the numbers' matching keys follow the home network.
        if (!contacts.empty() && pim::AddContacts(contacts).size() != contacts.size()) {
            why = "cannot store the contacts: " + device::Store::LastFailure();
            return false;
        }
        return s.SetSetting("image.provisioned",
                            device::FormatFileTime(device::HostFileTimeNow()) + " from " + from);
    });
    if (!ok)
        return failed("provisioning failed: " +
                      (why.empty() ? "the store refused it: " + device::Store::LastFailure() : why));
    // Everything in the database file itself before it moves, and the log
    // emptied (nobody else has the build folder open): device.db alone is
    // the new device, as a stopped image's is.
    std::vector<pid_t> others;
    if (store->Flush() != device::Status::Ok || store->Compact(&others, &why) != device::Status::Ok)
        return failed("provisioning failed: cannot write the device image: " +
                      (why.empty() ? device::Store::LastFailure() : why));
    int copied = CopyTreeFolded(from + "/root", build + "/root", &why);
    if (copied < 0)
        return failed("provisioning failed: " + why);
    device::SwitchImage(ctx.image);
    if (!SwapInImage(build, ctx.image, &why))
        return failed("provisioning failed: " + why);
    printf("provisioned %s: %d key sections and %d values from %zu files, %d files in root/", ctx.image.c_str(),
           total.keys, total.values, files.size(), copied);
    if (!contacts.empty())
        printf(", %zu contacts", contacts.size());
    printf("\n");
    return 0;
}

int Info(const Context &ctx, Args args)
{
    if (!args.empty())
        return UsageError(ctx, "image info takes no arguments");
    int code;
    device::Store *store = OpenImage(ctx, &code);
    if (!store)
        return code;
    device::FlushEvents();
    int64_t version = 0;
    std::vector<device::Store::TableRows> tables;
    if (store->Tables(&version, &tables) != device::Status::Ok)
        return FailStore("cannot read the tables of the device image");
    struct stat st;
    long long size = stat((ctx.image + "/device.db").c_str(), &st) == 0 ? (long long)st.st_size : 0;
    std::string provisioned = store->Setting("image.provisioned", "");
    printf("image        %s\n", ctx.image.c_str());
    printf("store        device.db, %lld bytes, schema %lld (this platform: %d)\n", size, (long long)version,
           device::kSchemaVersion);
    printf("provisioned  %s\n", provisioned.empty() ? "no (an empty device)" : provisioned.c_str());
    printf("file system  root/, %d files\n", CountFiles(ctx.image + "/root"));
    for (const auto &t : tables) {
        int64_t n = t.rows;
        // The predefined roots are rows of their own.
        if (t.table == "keys")
            n -= 4;
        printf("  %-16s %lld\n", t.table.c_str(), (long long)n);
    }
    return 0;
}

// The program a process runs, for a person: the base name of its first
// argument, else its command name, else "?".
std::string ProgramOf(pid_t pid)
{
    // /proc files have no size to read by: read them as a stream.
    auto read = [](const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    std::string proc = "/proc/" + std::to_string(pid);
    std::string bytes = read(proc + "/cmdline");
    if (!bytes.empty() && bytes[0] != 0) {
        std::string argv0 = bytes.substr(0, bytes.find('\0'));
        return argv0.substr(argv0.find_last_of('/') + 1);
    }
    bytes = read(proc + "/comm");
    if (!bytes.empty())
        return bytes.substr(0, bytes.find('\n'));
    return "?";
}

// device.db and its write-ahead log, in bytes.
long long ImageBytes(const std::string &dir)
{
    long long total = 0;
    for (const char *name : {"/device.db", "/device.db-wal"}) {
        struct stat st;
        if (stat((dir + name).c_str(), &st) == 0)
            total += (long long)st.st_size;
    }
    return total;
}

// Compacts an image that no program has open: the free pages that pruning
// and clearing leave go back to the file system. Refused, naming the
// programs, while any has the image open.
int Compact(const Context &ctx, Args args)
{
    if (!args.empty())
        return UsageError(ctx, "image compact takes no arguments");
    int code;
    device::Store *store = OpenImage(ctx, &code);
    if (!store)
        return code;
    device::FlushEvents();
    long long before = ImageBytes(ctx.image);
    std::vector<pid_t> others;
    std::string why;
    if (store->Compact(&others, &why) != device::Status::Ok) {
        if (others.empty())
            return Fail("cannot compact the image at " + ctx.image + ": " + why);
        std::string names;
        for (pid_t pid : others)
            names += (names.empty() ? "" : ", ") + ProgramOf(pid) + "[" + std::to_string(pid) + "]";
        return Fail("the image at " + ctx.image + " is open in " + names + "; stop it and compact again");
    }
    printf("compacted %s: %lld bytes, now %lld\n", ctx.image.c_str(), before, ImageBytes(ctx.image));
    return 0;
}

// SQLite's integrity check of the image's store: "ok" and exit 0 for a sound
// image; for a damaged one the tables at fault and SQLite's findings, one a
// line, and exit 1.
int Check(const Context &ctx, Args args)
{
    if (!args.empty())
        return UsageError(ctx, "image check takes no arguments");
    int code;
    device::Store *store = OpenImage(ctx, &code);
    if (!store)
        return code;
    std::string report;
    std::vector<std::string> damaged;
    if (store->CheckIntegrity(&report, &damaged) != device::Status::Ok)
        return FailStore("cannot check the device image");
    if (report == "ok") {
        printf("ok\n");
        return 0;
    }
    std::string tables;
    for (const auto &t : damaged)
        tables += (tables.empty() ? "" : ", ") + Listed(t);
    printf("damaged tables: %s\n", tables.empty() ? "(none named)" : tables.c_str());
    size_t start = 0;
    while (start <= report.size()) {
        size_t end = report.find('\n', start);
        if (end == std::string::npos)
            end = report.size();
        printf("  %s\n", Listed(report.substr(start, end - start)).c_str());
        start = end + 1;
    }
    return Fail("the device image is damaged (" + (tables.empty() ? std::string("see above") : tables) + ")");
}

// The files and folders below dir/root (an image's file system) as archive
// members "root/...": each folder before what it holds, names in byte order.
bool CollectRoot(const std::string &dir, const std::string &name, std::vector<ArchiveMember> *out,
                 std::string *why)
{
    out->push_back({name, true, std::string()});
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    if (ec) {
        *why = "cannot read the folder " + dir + ": " + ec.message();
        return false;
    }
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry &a, const fs::directory_entry &b) { return a.path() < b.path(); });
    for (const auto &e : entries) {
        std::string child = name + "/" + e.path().filename().string();
        fs::file_status st = e.symlink_status(ec);
        if (!ec && fs::is_directory(st)) {
            if (!CollectRoot(e.path().string(), child, out, why))
                return false;
        } else if (!ec && fs::is_regular_file(st)) {
            std::ifstream in(e.path(), std::ios::binary);
            std::ostringstream data;
            data << in.rdbuf();
            if (!in.good() && !in.eof()) {
                *why = "cannot read " + e.path().string();
                return false;
            }
            out->push_back({child, false, data.str()});
        } else {
            *why = e.path().string() + " is neither a file nor a folder (links and devices are not backed up)";
            return false;
        }
    }
    return true;
}

// Writes one archive of the image (imagebackup.h): the database as one
// moment left it, through SQLite's backup API, while other programs go on
// writing, and root/ as it is just after. The archive is written beside FILE
// and renamed over it once complete.
int Backup(const Context &ctx, Args args)
{
    if (args.size() != 1)
        return UsageError(ctx, "image backup takes the archive's file name");
    const std::string file = args[0];
    int code;
    device::Store *store = OpenImage(ctx, &code);
    if (!store)
        return code;
    device::FlushEvents();
    fs::path target(file);
    std::string snapshot = (target.has_parent_path() ? target.parent_path().string() + "/" : std::string()) + "." +
                           target.filename().string() + ".db-" + std::to_string(getpid());
    std::string why;
    std::vector<ArchiveMember> members(1);
    members[0].name = "device.db";
    bool ok = store->Snapshot(snapshot, &why) == device::Status::Ok;
    if (ok) {
        std::ifstream in(snapshot, std::ios::binary);
        std::ostringstream data;
        data << in.rdbuf();
        members[0].data = data.str();
        ok = in.good() || in.eof();
        if (!ok)
            why = "cannot read the copy " + snapshot;
    }
    unlink(snapshot.c_str());
    if (!ok)
        return Fail("cannot back up the image at " + ctx.image + ": " + why);
    std::string archive;
    if (!CollectRoot(ctx.image + "/root", "root", &members, &why) || !WriteBackupArchive(members, &archive, &why) ||
        !WriteFileReplacing(file, archive, &why))
        return Fail("cannot back up the image at " + ctx.image + ": " + why);
    printf("backed up %s to %s: %zu bytes (device.db %zu bytes, %zu files and folders in root/)\n",
           ctx.image.c_str(), file.c_str(), archive.size(), members[0].data.size(), members.size() - 1);
    return 0;
}

// Puts an image back from an archive of image backup: built beside the image
// and swapped in whole, after the archive and its database checked out; an
// archive that is damaged, truncated or foreign is refused with the reason,
// and so is an image that another program has open.
int Restore(const Context &ctx, Args args)
{
    if (args.size() != 1)
        return UsageError(ctx, "image restore takes the archive's file name");
    const std::string file = args[0];
    const std::string unchanged = "; the image at " + ctx.image + " is as it was";
    std::string bytes, why;
    if (!ReadInputFile(file, kBackupInput, &bytes, &why))
        return Fail(why + unchanged);
    std::vector<ArchiveMember> members;
    if (!ReadBackupArchive(bytes, &members, &why))
        return Fail(file + ": " + why + unchanged);
    bytes.clear();
    if (ImageHasStore(ctx.image)) {
        std::string users = ImageUsers(device::Store::Get());
        if (!users.empty())
            return Fail("the image at " + ctx.image + " is in use by " + users + "; end it before image restore");
    }
    BuildFolder folder;
    if (!StartBuild(ctx.image, &folder, &why))
        return Fail("cannot restore the image at " + ctx.image + ": " + why);
    auto failed = [&](const std::string &message) {
        AbandonBuild(folder);
        return Fail("cannot restore the image at " + ctx.image + ": " + message + unchanged);
    };
    size_t files = 0;
    for (const auto &m : members) {
        std::string path = folder.path + "/" + m.name;
        if (m.folder) {
            std::error_code ec;
            fs::create_directories(path, ec);
            if (ec)
                return failed("cannot create the folder " + path + ": " + ec.message());
        } else if (!WriteFileReplacing(path, m.data, &why)) {
            return failed(why);
        } else {
            ++files;
        }
    }
    {
        // The database opens as an image's (migrated when it is older) and
        // checks out; closing it leaves it without a log.
        std::string check;
        std::unique_ptr<device::Store> built(device::Store::Open(folder.path, &why));
        if (!built)
            return failed("the archive's database cannot be used: " + why);
        if (built->CheckIntegrity(&check) != device::Status::Ok || check != "ok")
            return failed("the archive's database is damaged: " +
                          (check.empty() ? device::Store::LastFailure() : check.substr(0, check.find('\n'))));
    }
    if (!SwapInImage(folder.path, ctx.image, &why))
        return failed(why);
    printf("restored %s from %s: device.db and %zu files in root/\n", ctx.image.c_str(), file.c_str(), files - 1);
    return 0;
}

}  // namespace

int RunImage(const Context &ctx, Args args)
{
    if (args.empty())
        return UsageError(ctx, "image needs a command");
    std::string cmd = args[0];
    args.erase(args.begin());
    if (cmd == "init")
        return Init(ctx, args);
    if (cmd == "info")
        return Info(ctx, args);
    if (cmd == "compact")
        return Compact(ctx, args);
    if (cmd == "check")
        return Check(ctx, args);
    if (cmd == "backup")
        return Backup(ctx, args);
    if (cmd == "restore")
        return Restore(ctx, args);
    return UsageError(ctx, "unknown image command '" + cmd + "'");
}

}  // namespace handset
