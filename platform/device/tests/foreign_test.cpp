// The store opens only its own databases: another application's SQLite file
// (or any other file) at device.db is refused with the reason and left byte
// for byte as it was, with no file made beside it; an image made before the
// store marked its files is adopted and marked at its first write; an empty
// device.db is an empty device only in a folder of its own.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "device/schema.h"
#include "device/store.h"
#include "peer/peer_process.h"
#include "testing/testsupport.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The names in a folder.
std::set<std::string> Names(const std::string &dir)
{
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// The application_id in a database file's header (offset 68, big-endian).
uint32_t HeaderApplicationId(const std::string &path)
{
    std::string h = ReadAll(path);
    if (h.size() < 72)
        return 0;
    const unsigned char *p = (const unsigned char *)h.data() + 68;
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// Runs SQL on a database with SQLite's own VFS, as another application would.
void Sql(const std::string &path, const std::string &sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
    char *err = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err)) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

class ForeignTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/store-foreign-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        dir_ = tmpl;
        db_ = dir_ + "/device.db";
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::unique_ptr<device::Store> Open(std::string *error)
    {
        return std::unique_ptr<device::Store>(device::Store::Open(dir_, error));
    }
    // An image of this store as it was before the mark: made, written,
    // unmarked by hand and copied back into device.db.
    void MakeUnmarkedImage()
    {
        std::string error;
        {
            auto s = Open(&error);
            ASSERT_NE(nullptr, s) << error;
            ASSERT_TRUE(s->SetSetting("ui.language", "0407"));
            ASSERT_EQ(device::Status::Ok, s->Flush());
        }
        Sql(db_, "PRAGMA application_id=0; PRAGMA wal_checkpoint(TRUNCATE);");
        ASSERT_EQ(0u, HeaderApplicationId(db_));
    }
    std::string dir_, db_;
};

// Every kind of file that is not a device store: the open names the cause
// and the folder stays exactly as it was (the file's bytes, and no log,
// index, lock table or root folder made beside it).
TEST_F(ForeignTest, WhatIsNotAStoreIsRefusedAndLeftAsItWas)
{
    struct Case {
        const char *what;
        std::function<void(const std::string &db)> make;
        const char *reason;
    } cases[] = {
        {"no mark, tables of another application",
         [](const std::string &db) { Sql(db, "CREATE TABLE notes(t TEXT); INSERT INTO notes VALUES('mine');"); },
         "an SQLite database without this store's schema"},
        {"no mark, a schema version in the store's range, other tables",
         [](const std::string &db) { Sql(db, "CREATE TABLE notes(t TEXT); PRAGMA user_version=1;"); },
         "an SQLite database without this store's schema"},
        {"no mark, in write-ahead logging, a version in the store's range",
         [](const std::string &db) {
             Sql(db, "PRAGMA journal_mode=WAL; CREATE TABLE notes(t TEXT); PRAGMA user_version=2;");
         },
         "an SQLite database without this store's schema"},
        {"no mark, no tables, a schema version",
         [](const std::string &db) { Sql(db, "PRAGMA user_version=7;"); },
         "an SQLite database without this store's schema"},
        {"another application's mark, in write-ahead logging",
         [](const std::string &db) {
             Sql(db, "PRAGMA journal_mode=WAL; CREATE TABLE notes(t TEXT); PRAGMA application_id=305419896;");
         },
         "the database of another application, application id 0x12345678"},
        {"another application's mark on the store's own tables",
         [](const std::string &db) {
             Sql(db, "CREATE TABLE keys(k); CREATE TABLE vals(v); CREATE TABLE settings(s); "
                     "PRAGMA user_version=1; PRAGMA application_id=-1;");
         },
         "the database of another application, application id 0xFFFFFFFF"},
        {"random bytes",
         [](const std::string &db) {
             std::string bytes(4096, '\0');
             unsigned x = 12345;
             for (char &c : bytes)
                 c = (char)((x = x * 1103515245u + 12345u) >> 16);
             std::ofstream(db, std::ios::binary) << bytes;
         },
         "not an SQLite database"},
        {"a cut header",
         [](const std::string &db) {
             std::ofstream(db, std::ios::binary) << std::string("SQLite format 3\0", 16) << std::string(34, '\0');
         },
         "not an SQLite database, 50 bytes"},
        {"an empty file beside a file of another program",
         [](const std::string &db) {
             std::ofstream(db).close();
             std::ofstream(fs::path(db).parent_path() / "notes.txt") << "mine";
         },
         "an empty file in a folder that holds other files: notes.txt"},
        {"a folder", [](const std::string &db) { fs::create_directory(db); }, "not a file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        c.make(db_);
        const std::set<std::string> names = Names(dir_);
        const std::string before = fs::is_regular_file(db_) ? ReadAll(db_) : std::string();
        std::string error;
        EXPECT_EQ(nullptr, Open(&error));
        EXPECT_EQ(db_ + " is not a device store (" + c.reason + ")", error);
        if (fs::is_regular_file(db_)) {
            EXPECT_EQ(before, ReadAll(db_));
        }
        EXPECT_EQ(names, Names(dir_));
    }
}

// An image of this store without the mark (made before it) opens, and its
// first write marks it; opening and reading alone change nothing.
TEST_F(ForeignTest, AnUnmarkedImageOfThisStoreIsAdoptedAndMarkedAtItsFirstWrite)
{
    MakeUnmarkedImage();
    std::string error;
    auto s = Open(&error);
    ASSERT_NE(nullptr, s) << error;
    EXPECT_EQ("0407", s->Setting("ui.language"));
    ASSERT_EQ(device::Status::Ok, s->Flush());
    EXPECT_EQ(0u, HeaderApplicationId(db_));
    ASSERT_TRUE(s->SetSetting("ui.language", "0409"));
    ASSERT_EQ(device::Status::Ok, s->Flush());
    EXPECT_EQ(device::kStoreApplicationId, HeaderApplicationId(db_));
    EXPECT_EQ("0409", s->Setting("ui.language"));
}

// A new image, and an empty device.db alone in its folder, are marked by
// the store's first write; another file of the store beside the empty one
// (a journal left by a creation that was cut short) does not make it foreign.
TEST_F(ForeignTest, ANewImageAndAnEmptyFileAloneAreEmptyDevicesAndMarked)
{
    struct Case {
        const char *what;
        std::function<void(const std::string &db)> make;
    } cases[] = {
        {"no file", [](const std::string &) {}},
        {"an empty file", [](const std::string &db) { std::ofstream(db).close(); }},
        {"an empty file and its journal",
         [](const std::string &db) {
             std::ofstream(db).close();
             std::ofstream(db + "-journal").close();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        c.make(db_);
        std::string error;
        auto s = Open(&error);
        ASSERT_NE(nullptr, s) << error;
        EXPECT_EQ("", s->Setting("ui.language"));
        ASSERT_TRUE(s->SetSetting("ui.language", "0407"));
        ASSERT_EQ(device::Status::Ok, s->Flush());
        EXPECT_EQ(device::kStoreApplicationId, HeaderApplicationId(db_));
        EXPECT_EQ("0407", s->Setting("ui.language"));
    }
}

// A device program on another application's database: its registry calls
// fail with ERROR_REGISTRY_IO_FAILED, and the database is untouched.
TEST_F(ForeignTest, ADeviceProgramsRegistryCallsFailOnAForeignDatabase)
{
    testing_support::ScopedImage image;
    std::string db = image.dir() + "/device.db";
    Sql(db, "PRAGMA journal_mode=WAL; CREATE TABLE notes(t TEXT); PRAGMA application_id=305419896;");
    const std::string before = ReadAll(db);
    {
        PeerProcess peer;
        const std::string failed = "err " + std::to_string(ERROR_REGISTRY_IO_FAILED);
        EXPECT_EQ(failed, peer.Ask("set HKLM\\Software\\Velmor\\Phone P 1"));
        EXPECT_EQ(failed, peer.Ask("get HKLM\\Software\\Velmor\\Phone P"));
    }
    EXPECT_EQ(before, ReadAll(db));
    EXPECT_EQ(std::set<std::string>{"device.db"}, Names(image.dir()));
}

}  // namespace
