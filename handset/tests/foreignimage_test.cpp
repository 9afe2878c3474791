// The handset on an image folder whose device.db is not a device store (an
// SQLite database of another application, any other file, an empty file
// beside other files): each verb exits 1 naming the cause, and the folder is
// left as it was, byte for byte.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "testing/testsupport.h"

namespace {

using testing_support::ProcessResult;
using testing_support::RunOptions;
using testing_support::RunProgramWith;

namespace fs = std::filesystem;

// Every file of a folder (below it too) with its bytes.
std::map<std::string, std::string> Contents(const std::string &dir)
{
    std::map<std::string, std::string> files;
    for (const auto &e : fs::recursive_directory_iterator(dir)) {
        // A new stream for each entry matters: inserting an empty file's buffer sets failbit,
        // which would block later insertions. A folder is recorded with an empty string, so one
        // that appears or vanishes also changes the map.
        std::stringstream ss;
        if (e.is_regular_file())
            ss << std::ifstream(e.path(), std::ios::binary).rdbuf();
        files[fs::relative(e.path(), dir).string()] = ss.str();
    }
    return files;
}

// sqlite3_open creates the file when it is missing, and sqlite3_exec runs every statement in the
// string, so one call builds a whole database.
void Sql(const std::string &path, const char *sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql, nullptr, nullptr, nullptr)) << sqlite3_errmsg(db);
    // Closing the last connection to a write-ahead database normally folds the log back and
    // removes its -wal and -shm files. The database stays in that mode, so a later open may create
    // them again, which the comparison of folder contents would notice.
    sqlite3_close(db);
}

// Derives from the plain gtest fixture, so the folder starts empty and each case decides what
// device.db is.
class ForeignImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, hence a writable array, copied to dir_ only
        // afterwards.
        char tmpl[] = "/tmp/handset-foreign-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }
    ProcessResult Handset(std::vector<std::string> args)
    {
        // args is a copy, so putting --image in front leaves the caller's table of verbs unchanged
        // for the next round.
        args.insert(args.begin(), {"--image", dir_});
        RunOptions o;
        o.wait_limit_s = 60;  // a hang fails the test, not the whole run
        return RunProgramWith("handset", args, {}, o);
    }
    std::string dir_;
};

TEST_F(ForeignImageTest, VerbsOnAFolderThatIsNotAnImageExitOneNamingTheCause)
{
    struct File {
        const char *what;
        std::function<void(const std::string &dir)> make;
        const char *cause;
    } files[] = {
        {"another application's database in write-ahead logging",
         [](const std::string &dir) {
             // The id is set in decimal and reported in hex: 305419896 is 0x12345678.
             Sql(dir + "/device.db",
                 "PRAGMA journal_mode=WAL; CREATE TABLE notes(t TEXT); INSERT INTO notes VALUES('mine'); "
                 "PRAGMA application_id=305419896;");
         },
         "device.db is not a device store (the database of another application, application id 0x12345678)"},
        {"an unmarked database of another application",
         [](const std::string &dir) { Sql(dir + "/device.db", "CREATE TABLE notes(t TEXT); PRAGMA user_version=1;"); },
         "device.db is not a device store (an SQLite database without this store's schema)"},
        {"a text file",
         [](const std::string &dir) { std::ofstream(dir + "/device.db") << std::string(500, 'x'); },
         "device.db is not a device store (not an SQLite database)"},
        {"an empty file beside another file",
         [](const std::string &dir) {
             // Closing at once leaves a file of zero bytes; notes.txt is the other file that the
             // message must name.
             std::ofstream(dir + "/device.db").close();
             std::ofstream(dir + "/notes.txt") << "mine";
         },
         "device.db is not a device store (an empty file in a folder that holds other files: notes.txt)"},
    };
    // Both reading verbs and a writing one are tried, since reg set must be refused before it
    // stores anything.
    const std::vector<std::vector<std::string>> verbs = {
        {"image", "info"},
        {"reg", "query", "HKLM\\Software"},
        {"reg", "query", "HKLM\\Software", "/v", "Name"},
        {"reg", "set", "HKLM\\Software\\Velmor", "Name", "REG_DWORD", "1"},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.what);
        // Each case starts from an empty folder, so nothing from the previous one can influence
        // the cause reported.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        f.make(dir_);
        // Taken once per case, after make: the verbs run one after another on the same folder, and
        // each must leave it fit for the next.
        const auto before = Contents(dir_);
        for (const auto &verb : verbs) {
            SCOPED_TRACE(verb[0] + " " + verb[1]);
            ProcessResult r = Handset(verb);
            EXPECT_EQ(1, r.exit_code) << r.output;
            EXPECT_NE(std::string::npos, r.output.find(f.cause)) << r.output;
            // Names count as well as bytes, so a journal or lock file left beside device.db fails
            // here.
            EXPECT_EQ(before, Contents(dir_));
        }
    }
}

}  // namespace
