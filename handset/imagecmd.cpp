// handset image: provisioning the default device and showing what an image
// holds.
//
// The default device lives in the repository, in handset/image/: .reg files
// applied in name order (the platform's keys, the pack's defaults, the
// registrations of the plug-ins) and root/, copied into the image's file
// system (root/Windows/... is the device's \Windows\...). The device settings
// that a new image starts with are the provisioned entries of the platform's
// settings catalogue (device/settingnames.cpp).

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "cli.h"
#include "device/clock.h"
#include "device/eventlog.h"
#include "device/schema.h"
#include "device/settingnames.h"
#include "device/store.h"
#include "fileio.h"
#include "imagefiles.h"
#include "pimstore/contacts.h"
#include "regfile.h"
#include "registryio.h"
#include "vcard.h"

#ifndef HANDSET_PROVISION_DIR
#define HANDSET_PROVISION_DIR "handset/image"
#endif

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

    if (ImageHasStore(ctx.image)) {
        if (!force)
            return Fail("the image at " + ctx.image + " is already provisioned (--force starts it afresh)");
        std::string why;
        if (!RemoveImage(ctx.image, &why))
            return Fail(why);
    }
    // The folders the image needs are made here, so a failure names the
    // system's reason and takes away what this run made.
    std::vector<std::string> made;
    std::string why;
    device::Store *store = MakeFolders(ctx.image, &made, &why) ? device::Store::Get() : nullptr;
    if (!store) {
        if (why.empty())
            why = device::Store::OpenError();
        RemoveFolders(made);
        return Fail("cannot create the device image at " + ctx.image + ": " + why);
    }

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
            why = "cannot store the device settings";
            return false;
        }
        // After the settings: the numbers' matching keys follow the home network.
        if (!contacts.empty() && pim::AddContacts(contacts).size() != contacts.size()) {
            why = "cannot store the contacts";
            return false;
        }
        return s.SetSetting("image.provisioned",
                            device::FormatFileTime(device::HostFileTimeNow()) + " from " + from);
    });
    if (!ok)
        return Fail("provisioning failed: " + (why.empty() ? std::string("the store refused it") : why));
    int copied = CopyTreeFolded(from + "/root", ctx.image + "/root", &why);
    if (copied < 0)
        return Fail(why);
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
    if (cmd == "check")
        return Check(ctx, args);
    return UsageError(ctx, "unknown image command '" + cmd + "'");
}

}  // namespace handset
