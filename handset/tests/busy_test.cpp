// A writer stopped (SIGSTOP, Ctrl-Z) in the middle of its transaction: the
// handset's reading verbs finish as if it were not there, a writing verb says
// who holds the image and gives up after store.busy_timeout_ms, a device
// program's registry write answers ERROR_BUSY, and once the writer goes on
// everything it and the others did is there and the image is sound.

#include <signal.h>
#include <windows.h>

#include <string>

#include "device/store.h"
#include "peer/peer_process.h"
#include "testing/testsupport.h"

namespace {

using testing_support::FreshImageTest;
using testing_support::ProcessResult;
using testing_support::RunProgramWith;

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

class BusyTest : public FreshImageTest {
protected:
    ProcessResult Handset(const std::vector<std::string> &args)
    {
        testing_support::RunOptions o;
        o.wait_limit_s = 60;  // a hang fails the test, not the whole run
        return RunProgramWith("handset", args, {}, o);
    }
};

// Goes on with a stopped process however the test ends.
struct Resume {
    pid_t pid;
    ~Resume() { kill(pid, SIGCONT); }
};

TEST_F(BusyTest, AStoppedWriterStopsNoReaderAndWritersGiveUpSayingWhoHoldsTheImage)
{
    // Longer than the second after which a waiting writer speaks up, short
    // enough for a test.
    ASSERT_TRUE(store()->SetSetting("store.busy_timeout_ms", "1500"));
    const std::string language = store()->Setting("ui.language");
    ASSERT_EQ(0, Handset({"reg", "set", "HKLM\\Software\\Busy", "Before", "REG_DWORD", "1"}).exit_code);

    PeerProcess holder;
    ASSERT_TRUE(holder.running());
    ASSERT_EQ("holding", holder.Ask("holdset HKLM\\Software\\Busy Held 7"));
    ASSERT_EQ(0, kill(holder.pid(), SIGSTOP));
    Resume resume{holder.pid()};

    // Readers: opening the image and reading take no write lock.
    const std::vector<std::vector<std::string>> readers = {
        {"settings", "get", "store.busy_timeout_ms"},
        {"image", "info"},
        {"log"},
        {"contacts", "list"},
        {"reg", "query", "HKLM\\Software\\Busy", "Before"},
    };
    for (const auto &args : readers) {
        ProcessResult r = Handset(args);
        EXPECT_EQ(0, r.exit_code) << args[0] << " " << args[1 % args.size()] << ": " << r.output;
        EXPECT_FALSE(Has(r.output, "busy")) << r.output;
    }
    // What the stopped writer has not committed is not seen.
    ProcessResult held = Handset({"reg", "query", "HKLM\\Software\\Busy", "Held"});
    EXPECT_EQ(1, held.exit_code) << held.output;

    // Writers: the handset names the holder and gives up.
    const std::string who = "the device image is busy: process " + std::to_string(holder.pid()) + " is writing";
    const std::vector<std::vector<std::string>> writers = {
        {"reg", "set", "HKLM\\Software\\Busy", "Lost", "REG_DWORD", "2"},
        {"settings", "set", "ui.language", "0407"},
    };
    for (const auto &args : writers) {
        ProcessResult r = Handset(args);
        EXPECT_EQ(1, r.exit_code) << r.output;
        EXPECT_FALSE(r.killed);
        EXPECT_TRUE(Has(r.output, who)) << r.output;
        EXPECT_TRUE(Has(r.output, "gave up after store.busy_timeout_ms")) << r.output;
    }
    // A device program's registry write gives up with ERROR_BUSY; its reads
    // go on.
    {
        PeerProcess other;
        ASSERT_TRUE(other.running());
        EXPECT_EQ("err " + std::to_string(ERROR_BUSY), other.Ask("set HKLM\\Software\\Busy Lost 3"));
        EXPECT_EQ("dword 1", other.Ask("get HKLM\\Software\\Busy Before"));
    }

    ASSERT_EQ(0, kill(holder.pid(), SIGCONT));
    EXPECT_EQ("released", holder.Ask("go on"));

    ProcessResult after = Handset({"reg", "set", "HKLM\\Software\\Busy", "After", "REG_DWORD", "4"});
    EXPECT_EQ(0, after.exit_code) << after.output;
    for (const auto &[name, there] : std::vector<std::pair<std::string, bool>>{
             {"Before", true}, {"Held", true}, {"After", true}, {"Lost", false}}) {
        ProcessResult r = Handset({"reg", "query", "HKLM\\Software\\Busy", name});
        EXPECT_EQ(there ? 0 : 1, r.exit_code) << name << ": " << r.output;
    }
    EXPECT_EQ(language, store()->Setting("ui.language"));
    ProcessResult check = Handset({"image", "check"});
    EXPECT_EQ(0, check.exit_code) << check.output;
}

}  // namespace
