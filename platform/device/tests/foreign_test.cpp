// The store opens only its own databases: another application's SQLite file
// at device.db is refused with the reason and left byte for byte as it was
// (no log files made beside it), an image made before the store marked its
// files is adopted and marked at its first write, and an empty device.db is
// an empty device only in a folder of its own.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "device/schema.h"
#include "device/store.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool Exists(const std::string &path) { return fs::exists(path); }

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
    std::string dir_, db_;
};

TEST_F(ForeignTest, AnotherApplicationsDatabaseIsRefusedAndLeftAsItWas)
{
    struct Case {
        const char *what;
        const char *sql;
        const char *reason;
    } cases[] = {
        {"no mark, no schema of ours", "CREATE TABLE notes(t TEXT); INSERT INTO notes VALUES('mine');",
         "an SQLite database without this store's schema"},
        {"no mark, a version in our range, other tables",
         "CREATE TABLE notes(t TEXT); PRAGMA user_version=1;", "an SQLite database without this store's schema"},
        {"another application's mark, in write-ahead logging",
         "PRAGMA journal_mode=WAL; CREATE TABLE notes(t TEXT); PRAGMA application_id=305419896;",
         "the database of another application, application id 0x12345678"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Sql(db_, c.sql);
        const std::string before = ReadAll(db_);
        std::string error;
        EXPECT_EQ(nullptr, Open(&error));
        EXPECT_NE(std::string::npos, error.find("device.db is not a device store")) << error;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
        EXPECT_EQ(before, ReadAll(db_));
        EXPECT_FALSE(Exists(db_ + "-wal"));
        EXPECT_FALSE(Exists(db_ + "-shm"));
    }
}

// An image of this store without the mark (made before it) opens, and its
// first write marks it; opening alone changes nothing.
TEST_F(ForeignTest, AnUnmarkedImageOfThisStoreIsAdoptedAndMarkedAtItsFirstWrite)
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

// A new image is marked from the start.
TEST_F(ForeignTest, ANewImageIsMarked)
{
    std::string error;
    auto s = Open(&error);
    ASSERT_NE(nullptr, s) << error;
    ASSERT_EQ(device::Status::Ok, s->Flush());
    EXPECT_EQ(device::kStoreApplicationId, HeaderApplicationId(db_));
}

TEST_F(ForeignTest, AnEmptyFileIsAnEmptyDeviceOnlyInAFolderOfItsOwn)
{
    std::ofstream(db_).close();
    std::ofstream(dir_ + "/notes.txt") << "mine";
    std::string error;
    EXPECT_EQ(nullptr, Open(&error));
    EXPECT_NE(std::string::npos, error.find("device.db is not a device store (an empty file in a folder that "
                                            "holds other files: notes.txt)"))
        << error;
    EXPECT_EQ(0u, fs::file_size(db_));

    fs::remove(dir_ + "/notes.txt");
    auto s = Open(&error);
    ASSERT_NE(nullptr, s) << error;
    EXPECT_TRUE(s->SetSetting("ui.language", "0407"));
    EXPECT_EQ("0407", s->Setting("ui.language"));
}

}  // namespace
