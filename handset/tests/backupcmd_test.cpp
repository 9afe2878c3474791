// handset image backup and image restore as processes: a backup taken while
// another process writes is one consistent moment of the image; a restore
// brings back the registry, the settings, the contacts and root/; an archive
// that is truncated, damaged or foreign is refused with its reason and the
// image stays byte for byte as it was; an image another program has open is
// not replaced.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "device/store.h"
#include "device/text.h"
#include "imagebackup.h"
#include "peer/peer_process.h"
#include "testing/testsupport.h"

namespace fs = std::filesystem;
using testing_support::ProcessResult;

namespace {

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string &path, const std::string &data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

// What an image holds, path by path: the database and root/ (the lock table
// and the index are the processes' state).
std::map<std::string, std::string> ImageFiles(const std::string &dir)
{
    std::map<std::string, std::string> files;
    for (const auto &e : fs::recursive_directory_iterator(dir)) {
        std::string name = fs::relative(e.path(), dir).string();
        if (e.is_regular_file() && name != "device.db-shm" && name != "device.db-locks")
            files[name] = ReadAll(e.path().string());
    }
    return files;
}

class BackupCmdTest : public testing_support::FreshImageTest {
protected:
    void SetUp() override
    {
        FreshImageTest::SetUp();
        image_ = image_dir() + "/img";
        other_ = image_dir() + "/other";
        archive_ = image_dir() + "/img.backup";
        ProcessResult r = Handset({"--image", image_, "image", "init"});
        ASSERT_EQ(0, r.exit_code) << r.output;
    }
    ProcessResult Handset(const std::vector<std::string> &args)
    {
        testing_support::RunOptions o;
        o.wait_limit_s = 60;
        return testing_support::RunProgramWith("handset", args, {}, o);
    }
    // What the verbs show of an image: the registry, the settings, the
    // contacts, and a file of root/.
    std::string Shown(const std::string &image)
    {
        std::string out;
        for (const auto &verb : std::vector<std::vector<std::string>>{
                 {"reg", "export", "--utf8", "HKEY_LOCAL_MACHINE"}, {"settings", "list"}, {"contacts", "list"}}) {
            std::vector<std::string> args = {"--image", image};
            args.insert(args.end(), verb.begin(), verb.end());
            ProcessResult r = Handset(args);
            EXPECT_EQ(0, r.exit_code) << verb[0] << ": " << r.output;
            out += r.output;
        }
        return out + ReadAll(image + "/root/Windows/notes/today.txt");
    }
    std::string image_, other_, archive_;
};

TEST_F(BackupCmdTest, ARestoreBringsBackRegistrySettingsContactsAndFiles)
{
    fs::create_directories(image_ + "/root/Windows/notes");
    WriteAll(image_ + "/root/Windows/notes/today.txt", std::string("call back\0\xff", 11));
    ASSERT_EQ(0, Handset({"--image", image_, "reg", "set", "HKLM\\Software\\Kept", "Note", "REG_SZ", "stays"}).exit_code);
    ASSERT_EQ(0, Handset({"--image", image_, "settings", "set", "timezone.bias", "-60"}).exit_code);
    ASSERT_EQ(0, Handset({"--image", image_, "contacts", "add", "Ida Kept", "+49301234"}).exit_code);
    const std::string before = Shown(image_);
    ASSERT_NE(std::string::npos, before.find("Ida Kept"));

    ProcessResult r = Handset({"--image", image_, "image", "backup", archive_});
    ASSERT_EQ(0, r.exit_code) << r.output;
    EXPECT_EQ(0u, r.output.find("backed up ")) << r.output;
    // Nothing left beside the archive.
    for (const auto &e : fs::directory_iterator(image_dir()))
        EXPECT_TRUE(e.path().filename() == "img" || e.path().filename() == "img.backup") << e.path();

    // Into the same image after it was started afresh, and into a new one.
    ASSERT_EQ(0, Handset({"--image", image_, "image", "init", "--force"}).exit_code);
    fs::remove_all(image_ + "/root/Windows/notes");
    ASSERT_NE(before, Shown(image_));
    for (const std::string &into : {image_, other_}) {
        r = Handset({"--image", into, "image", "restore", archive_});
        ASSERT_EQ(0, r.exit_code) << into << ": " << r.output;
        EXPECT_EQ(before, Shown(into)) << into;
        EXPECT_EQ(0, Handset({"--image", into, "image", "check"}).exit_code) << into;
    }
}

// The peer counts v1, v2, ... into the image while the backup runs: the
// archive holds every value acknowledged before the backup started, and is
// one moment of the count (its "last" value has all values up to it).
TEST_F(BackupCmdTest, ABackupWhileAnotherProcessWritesIsConsistent)
{
    device::SwitchImage(image_);
    PeerProcess peer;
    ASSERT_TRUE(peer.running());
    const int kCount = 4000;
    peer.Send("count HKLM\\Software\\Live " + std::to_string(kCount));
    long acknowledged = 0;
    while (acknowledged < 300) {
        std::string line = peer.Line();
        ASSERT_NE("<eof>", line);
        acknowledged = strtol(line.c_str(), nullptr, 10);
    }
    ProcessResult r = Handset({"--image", image_, "image", "backup", archive_});
    ASSERT_EQ(0, r.exit_code) << r.output;
    for (std::string line = peer.Line(); line != "done" && line != "<eof>"; line = peer.Line()) {
    }
    peer.Close();
    device::SwitchImage(image_dir());

    r = Handset({"--image", other_, "image", "restore", archive_});
    ASSERT_EQ(0, r.exit_code) << r.output;
    std::string error, check;
    std::unique_ptr<device::Store> s(device::Store::Open(other_, &error));
    ASSERT_NE(nullptr, s) << error;
    ASSERT_EQ(device::Status::Ok, s->CheckIntegrity(&check));
    EXPECT_EQ("ok", check);
    int64_t software = 0, live = 0;
    ASSERT_EQ(device::Status::Ok, s->FindChild(device::kRootLocalMachine, u"Software", &software));
    ASSERT_EQ(device::Status::Ok, s->FindChild(software, u"Live", &live));
    auto dword = [&](const std::u16string &name) -> long {
        device::Value v;
        if (s->GetValue(live, name, &v) != device::Status::Ok || v.data.size() != 4)
            return -1;
        uint32_t n;
        memcpy(&n, v.data.data(), 4);
        return (long)n;
    };
    long last = dword(u"last");
    EXPECT_GE(last, acknowledged);
    for (long i = 1; i <= last; ++i)
        ASSERT_EQ(i, dword(u"v" + device::ToUtf16(std::to_string(i)))) << i;
    // v(last+1) may be written already (the peer writes it before "last"),
    // never one after it.
    EXPECT_EQ(-1, dword(u"v" + device::ToUtf16(std::to_string(last + 2))));
}

TEST_F(BackupCmdTest, ADamagedTruncatedOrForeignArchiveIsRefusedAndTheImageStays)
{
    ProcessResult r = Handset({"--image", image_, "image", "backup", archive_});
    ASSERT_EQ(0, r.exit_code) << r.output;
    const std::string good = ReadAll(archive_);
    ASSERT_GT(good.size(), 4096u);
    // An archive whose members check out but whose device.db is no database.
    std::string not_a_db;
    std::string why;
    ASSERT_TRUE(handset::WriteBackupArchive({{"device.db", false, std::string(4096, 'x')}}, &not_a_db, &why)) << why;
    std::string escapes;
    ASSERT_TRUE(handset::WriteBackupArchive({{"device.db", false, "x"}}, &escapes, &why));
    escapes.replace(escapes.find("device.db", 512), 9, "root/../x");  // its header no longer checks
    std::string flipped = good;
    flipped[512 * 3 + 100] ^= 0x20;  // a byte of device.db's data (after the format member and its header)

    struct Case {
        const char *what;
        std::string bytes;
        const char *reason;
    } cases[] = {
        {"empty", "", "truncated"},
        {"cut inside the first header", good.substr(0, 300), "truncated"},
        {"cut inside device.db", good.substr(0, 512 * 3 + 2000), "ends inside the member 'device.db'"},
        {"cut before the end blocks", good.substr(0, good.size() - 1024), "truncated"},
        {"cut inside the end blocks", good.substr(0, good.size() - 512), "truncated"},
        {"a byte of device.db changed", flipped, "'device.db' does not match its sum"},
        {"a header changed", escapes, "does not check"},
        {"a text file", "HKLM\\Software\nnot an archive at all\n" + std::string(600, ' '), "not a handset image backup"},
        {"device.db is no database", not_a_db, "the archive's database cannot be used"},
    };
    const auto before = ImageFiles(image_);
    const std::string bad = image_dir() + "/bad.backup";
    for (const auto &c : cases) {
        WriteAll(bad, c.bytes);
        r = Handset({"--image", image_, "image", "restore", bad});
        EXPECT_EQ(1, r.exit_code) << c.what << ": " << r.output;
        EXPECT_NE(std::string::npos, r.output.find(c.reason)) << c.what << ": " << r.output;
        EXPECT_NE(std::string::npos, r.output.find("the image at " + image_ + " is as it was")) << c.what;
        EXPECT_TRUE(before == ImageFiles(image_)) << c.what;
        for (const auto &e : fs::directory_iterator(image_dir()))
            EXPECT_EQ(std::string::npos, e.path().filename().string().find(".building-")) << c.what;
    }
    // The good archive still restores.
    r = Handset({"--image", image_, "image", "restore", archive_});
    EXPECT_EQ(0, r.exit_code) << r.output;
}

TEST_F(BackupCmdTest, ARestoreIsRefusedWhileAnotherProgramHasTheImageOpen)
{
    ASSERT_EQ(0, Handset({"--image", image_, "image", "backup", archive_}).exit_code);
    ASSERT_EQ(0, Handset({"--image", image_, "settings", "set", "timezone.bias", "-120"}).exit_code);
    std::string error;
    std::unique_ptr<device::Store> mine(device::Store::Open(image_, &error));
    ASSERT_NE(nullptr, mine) << error;
    ProcessResult r = Handset({"--image", image_, "image", "restore", archive_});
    EXPECT_EQ(1, r.exit_code) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("in use by handset_tests (pid " + std::to_string(getpid()) + ")"))
        << r.output;
    EXPECT_EQ("-120", mine->Setting("timezone.bias"));
    mine.reset();
    EXPECT_EQ(0, Handset({"--image", image_, "image", "restore", archive_}).exit_code);
    EXPECT_EQ("0", Handset({"--image", image_, "settings", "get", "timezone.bias"}).output.substr(0, 1));
}

}  // namespace
