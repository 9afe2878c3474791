// A device image with a damaged page: every verb that reads a listing from
// it fails with the store's reason and exit code 1 instead of printing part
// of its rows, and `image check` says what is damaged.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "device/calls.h"
#include "device/eventlog.h"
#include "device/sql.h"
#include "pimstore/contacts.h"
#include "testing/testsupport.h"

namespace {

using testing_support::FreshImageTest;
using testing_support::ProcessResult;
using testing_support::RunProgram;

namespace fs = std::filesystem;

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

uint32_t Be32(const unsigned char *p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | p[2] << 8 | p[3]; }

class DamageTest : public FreshImageTest {
protected:
    // The root page of a table, and the page size.
    int64_t Int(const std::string &sql)
    {
        int64_t v = -1;
        EXPECT_TRUE(store()->Read([&](device::Store &s) {
            device::Stmt st = device::Prepare(s, sql.c_str());
            if (st.Step() != device::Step::Row)
                return false;
            v = st.Int(0);
            return true;
        })) << sql;
        return v;
    }

    // Overwrites a page in the middle of a table's b-tree with garbage: a
    // child of its root (an interior page once the table holds enough rows),
    // so a listing reads the rows before it and then meets the damage.
    void DamageTable(const std::string &db, const std::string &table)
    {
        const int64_t page_size = Int("PRAGMA page_size");
        const int64_t root = Int("SELECT rootpage FROM sqlite_master WHERE type='table' AND name='" + table + "'");
        ASSERT_GT(root, 1) << table;
        int fd = open(db.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        std::vector<unsigned char> page(page_size);
        ASSERT_EQ(page_size, pread(fd, page.data(), page_size, (root - 1) * page_size));
        ASSERT_EQ(0x05, page[0]) << table << " fits one page: it needs more rows";  // an interior table page
        unsigned cells = page[3] << 8 | page[4];
        ASSERT_GE(cells, 2u);
        unsigned cell = page[12 + 2 * (cells / 2)] << 8 | page[13 + 2 * (cells / 2)];
        uint32_t child = Be32(&page[cell]);
        std::vector<unsigned char> garbage(page_size, 0xA5);
        ASSERT_EQ(page_size, pwrite(fd, garbage.data(), page_size, (int64_t)(child - 1) * page_size));
        close(fd);
    }
};

TEST_F(DamageTest, ListingsOfADamagedImageFailWithTheReasonAndCheckSaysSo)
{
    // Enough rows in each table for its b-tree to have interior pages.
    std::vector<pim::Contact> contacts;
    for (int i = 0; i < 400; ++i)
        contacts.push_back({0, testing_support::U16("Person " + std::to_string(i) + std::string(60, 'x')),
                            {{"mobile", testing_support::U16("+49301" + std::to_string(100000 + i))}}});
    ASSERT_EQ(contacts.size(), pim::AddContacts(contacts).size());
    for (int i = 0; i < 400; ++i) {
        device::CallRow call;
        call.size = 28;
        call.has_dest = true;
        call.dest = testing_support::U16("+4930" + std::to_string(i) + std::string(60, '0'));
        int64_t id;
        ASSERT_EQ(device::Status::Ok, device::SubmitCall(store(), call, &id));
    }
    for (int i = 0; i < 400; ++i)
        device::EventBuilder("test.filler").Num("i", i).Raw("pad", std::string(60, 'p'));
    device::FlushEvents();
    ASSERT_EQ(device::Status::Ok, store()->Flush());

    const std::string sound = image_dir() + "/sound", damaged = image_dir() + "/damaged";
    for (const auto &dir : {sound, damaged}) {
        fs::create_directories(dir);
        fs::copy_file(image_dir() + "/device.db", dir + "/device.db");
    }
    for (const char *table : {"contacts", "events", "calls"})
        DamageTable(damaged + "/device.db", table);

    ProcessResult r = RunProgram("handset", {"--image", sound, "image", "check"});
    EXPECT_EQ(0, r.exit_code) << r.output;
    EXPECT_TRUE(Has(r.output, "ok")) << r.output;

    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"contacts", "list"}, "cannot read the contacts of the device image: database disk image is malformed"},
        {{"log"}, "cannot read the event log of the image: database disk image is malformed"},
        {{"phone", "calls"}, "the image's calls table cannot be read: database disk image is malformed"},
        {{"image", "info"}, "cannot read the tables of the device image: database disk image is malformed"},
        {{"image", "check"}, "the device image is damaged (calls, contacts, events)"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"--image", damaged};
        args.insert(args.end(), c.args.begin(), c.args.end());
        r = RunProgram("handset", args);
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        EXPECT_EQ(1, r.exit_code) << r.output;
        EXPECT_TRUE(Has(r.output, "handset: " + c.message)) << r.output;
    }
}

}  // namespace
