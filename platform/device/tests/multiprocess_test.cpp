// Several processes on one image: what one writes the other reads at once
// through its cache, case-insensitive names agree across processes, the
// device clock is shared, concurrent first opens and creates are safe, a
// writer killed in the middle leaves an image with everything it committed,
// and one that dies right after its commit leaves no other process with a
// stale cache.

#include <gtest/gtest.h>
#include <signal.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "device/text.h"
#include "peer/peer_process.h"
#include "testing/testsupport.h"

using testing_support::FreshImageTest;

namespace {

class MultiProcessTest : public FreshImageTest {
protected:
    void SetDword(const std::u16string &path, const std::u16string &name, DWORD v)
    {
        HKEY k;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, 0, nullptr, &k, nullptr));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, name.c_str(), 0, REG_DWORD, (const BYTE *)&v, 4));
        RegCloseKey(k);
    }
    // The value as "dword N" / "err N", in the peer's notation.
    std::string GetDword(const std::u16string &path, const std::u16string &name)
    {
        HKEY k;
        LONG r = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, 0, &k);
        if (r != ERROR_SUCCESS)
            return "err " + std::to_string(r);
        DWORD v = 0, size = 4;
        r = RegQueryValueExW(k, name.c_str(), nullptr, nullptr, (BYTE *)&v, &size);
        RegCloseKey(k);
        return r == ERROR_SUCCESS ? "dword " + std::to_string(v) : "err " + std::to_string(r);
    }
};

// The cache of each process is filled first, then the other process writes:
// the next read must see the write, in both directions.
TEST_F(MultiProcessTest, WritesOfOneProcessAreReadByTheOtherThroughItsCache)
{
    SetDword(u"Software\\Velmor\\Phone", u"CallNow", 1);
    PeerProcess peer;
    ASSERT_TRUE(peer.running());
    EXPECT_EQ("dword 1", peer.Ask("get HKLM\\Software\\Velmor\\Phone CallNow"));
    EXPECT_EQ("dword 1", peer.Ask("get HKLM\\Software\\Velmor\\Phone CallNow"));  // now from its cache
    EXPECT_EQ("err 2", peer.Ask("get HKLM\\Software\\Velmor\\Phone VTTimeStampH"));  // a cached miss

    SetDword(u"Software\\Velmor\\Phone", u"CallNow", 2);
    SetDword(u"Software\\Velmor\\Phone", u"VTTimeStampH", 9);
    EXPECT_EQ("dword 2", peer.Ask("get HKLM\\Software\\Velmor\\Phone CallNow"));
    EXPECT_EQ("dword 9", peer.Ask("get HKLM\\Software\\Velmor\\Phone VTTimeStampH"));

    // The other way round, with this process's cache warm.
    EXPECT_EQ("dword 2", GetDword(u"Software\\Velmor\\Phone", u"CallNow"));
    EXPECT_EQ("err 2", GetDword(u"Software\\Velmor\\Phone\\New", u"x"));
    EXPECT_EQ("ok opened", peer.Ask("set HKLM\\Software\\Velmor\\Phone CallNow 3"));
    EXPECT_EQ("ok created", peer.Ask("set HKLM\\Software\\Velmor\\Phone\\New x 4"));
    EXPECT_EQ("dword 3", GetDword(u"Software\\Velmor\\Phone", u"CallNow"));
    EXPECT_EQ("dword 4", GetDword(u"Software\\Velmor\\Phone\\New", u"x"));

    // A key deleted here is gone for the peer, which had it cached.
    EXPECT_EQ("dword 4", peer.Ask("get HKLM\\Software\\Velmor\\Phone\\New x"));
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone\\New"));
    EXPECT_EQ("err 2", peer.Ask("get HKLM\\Software\\Velmor\\Phone\\New x"));
    EXPECT_EQ(0, peer.Close());
}

TEST_F(MultiProcessTest, NamesFoldAlikeInEveryProcess)
{
    struct Case {
        const char *written, *read;
    } cases[] = {
        {"\xC3\x84RGER", "\xC3\xA4rger"},                      // ÄRGER / ärger
        {"\xE2\x84\xAA", "k"},                                 // KELVIN SIGN / k
        {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // ΟΔΟΣ / οδος
    };
    PeerProcess peer;
    DWORD n = 0;
    for (const Case &c : cases) {
        ++n;
        // The peer creates key and value in one spelling, this process reads
        // them in the other; then the reverse.
        std::string key = std::string("HKLM\\Names\\") + c.written;
        EXPECT_EQ("ok created", peer.Ask("set " + key + " " + c.written + " " + std::to_string(n)));
        std::u16string read_path = u"Names\\" + device::ToUtf16(c.read);
        EXPECT_EQ("dword " + std::to_string(n), GetDword(read_path, device::ToUtf16(c.read))) << c.read;
        SetDword(read_path, device::ToUtf16(c.read), n + 100);
        EXPECT_EQ("dword " + std::to_string(n + 100), peer.Ask("get " + key + " " + c.written));
    }
    // Each key exists once, in the spelling of its creator.
    HKEY names;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Names", 0, 0, &names));
    DWORD subkeys = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(names, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(3u, subkeys);
    WCHAR name[64];
    DWORD len = 64;
    bool found_kelvin = false;
    for (DWORD i = 0; RegEnumKeyExW(names, i, name, &len, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++i, len = 64)
        found_kelvin |= std::u16string(name) == u"\u212A";
    EXPECT_TRUE(found_kelvin);
    RegCloseKey(names);
}

// Another process changes a key in the middle of this process's pass over
// it (past the first batch): from then on index i is the i-th entry of the
// key as it is now, nothing skipped or listed twice.
TEST_F(MultiProcessTest, AKeyChangedByAnotherProcessMidPassIsListedAsItIsNow)
{
    struct Case {
        const char *what;
        bool subkeys;
        const char *command;  // for the peer, on the key HKLM\Pass<n>
        const char *added, *removed;
    } cases[] = {
        {"a value added before", false, "set KEY a 1", "a", nullptr},
        {"a value deleted before", false, "delete KEY e010", nullptr, "e010"},
        {"a value added after", false, "set KEY f 1", "f", nullptr},
        {"a subkey added before", true, "set KEY\\a x 1", "a", nullptr},
        {"a subkey deleted before", true, "delete KEY\\e000", nullptr, "e000"},
    };
    PeerProcess peer;
    ASSERT_TRUE(peer.running());
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = "Pass" + std::to_string(n++);
        HKEY k;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, device::ToUtf16(path).c_str(), 0, nullptr, 0,
                                                 0, nullptr, &k, nullptr));
        std::vector<std::string> now;  // the names in folded order (all lower case here)
        for (int i = 0; i < 200; i += 2) {
            char name[8];
            snprintf(name, sizeof name, "e%03d", i);
            std::u16string n16 = device::ToUtf16(name);
            if (c.subkeys) {
                HKEY sub;
                ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(k, n16.c_str(), 0, nullptr, 0, 0, nullptr, &sub, nullptr));
                RegCloseKey(sub);
            } else {
                DWORD v = (DWORD)i;
                ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, n16.c_str(), 0, REG_DWORD, (const BYTE *)&v, 4));
            }
            now.push_back(name);
        }
        auto at = [&](size_t i) {
            WCHAR name[64];
            DWORD len = 64;
            LONG r = c.subkeys ? RegEnumKeyExW(k, (DWORD)i, name, &len, nullptr, nullptr, nullptr, nullptr)
                               : RegEnumValueW(k, (DWORD)i, name, &len, nullptr, nullptr, nullptr, nullptr);
            return r == ERROR_SUCCESS ? device::ToUtf8(std::u16string(name, len)) : "err " + std::to_string(r);
        };
        auto expected = [&](size_t i) { return i < now.size() ? now[i] : "err 259"; };
        for (size_t i = 0; i < 70; ++i)
            ASSERT_EQ(expected(i), at(i)) << i;
        std::string command = c.command;
        command.replace(command.find("KEY"), 3, "HKLM\\" + path);
        ASSERT_EQ(0u, peer.Ask(command).rfind("ok", 0)) << command;
        if (c.added)
            now.insert(std::lower_bound(now.begin(), now.end(), std::string(c.added)), c.added);
        if (c.removed)
            now.erase(std::find(now.begin(), now.end(), std::string(c.removed)));
        for (size_t i = 70; i <= now.size(); ++i)
            ASSERT_EQ(expected(i), at(i)) << i;
        RegCloseKey(k);
    }
    EXPECT_EQ(0, peer.Close());
}

TEST_F(MultiProcessTest, TheDeviceClockIsSharedByEveryProcess)
{
    // 2031-05-06 07:08:09 UTC.
    SYSTEMTIME st = {2031, 5, 0, 6, 7, 8, 9, 0};
    ASSERT_TRUE(SetSystemTime(&st));
    PeerProcess peer;
    uint64_t peer_now = strtoull(peer.Ask("time").c_str(), nullptr, 10);
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    uint64_t set = ((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
    EXPECT_GE(peer_now, set);
    EXPECT_LT(peer_now, set + 600ull * 10000000ull) << "the peer reads the clock that was set, not the host's";

    // The peer sets it back to 2001; this process sees that.
    SYSTEMTIME old = {2001, 1, 0, 2, 3, 4, 5, 0};
    ASSERT_TRUE(SystemTimeToFileTime(&old, &ft));
    EXPECT_EQ("ok", peer.Ask("settime " + std::to_string(((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime)));
    SYSTEMTIME now;
    GetSystemTime(&now);
    EXPECT_EQ(2001, now.wYear);
    EXPECT_EQ(1, now.wMonth);
}

// Processes that open a brand-new image at the same moment (the switch to
// write-ahead logging and the schema creation race) and create one key: all
// succeed, and exactly one of them created the key.
TEST_F(MultiProcessTest, ConcurrentFirstOpensAndCreatesOfANewImage)
{
    constexpr int kPeers = 6;
    std::vector<std::unique_ptr<PeerProcess>> peers;
    for (int i = 0; i < kPeers; ++i)
        peers.push_back(std::make_unique<PeerProcess>());
    for (int i = 0; i < kPeers; ++i)
        peers[i]->Send("set HKLM\\Software\\Velmor\\Phone P" + std::to_string(i) + " " + std::to_string(i));
    int created = 0;
    for (int i = 0; i < kPeers; ++i) {
        std::string answer = peers[i]->Line();
        EXPECT_EQ("ok", answer.substr(0, 2)) << answer;
        created += answer == "ok created";
    }
    EXPECT_EQ(1, created);
    for (int i = 0; i < kPeers; ++i)
        EXPECT_EQ("dword " + std::to_string(i), GetDword(u"Software\\Velmor\\Phone", u"P" + device::ToUtf16(std::to_string(i))));
}

// A writer killed with SIGKILL while it writes: the image opens, is intact,
// and holds every write that the writer reported committed.
TEST_F(MultiProcessTest, AKilledWriterLeavesEverythingItCommitted)
{
    int64_t reported = 0;
    {
        PeerProcess peer;
        peer.Send("count HKLM\\Software\\Count 100000");
        for (int i = 0; i < 200; ++i) {
            std::string line = peer.Line();
            ASSERT_NE("<eof>", line);
            reported = strtoll(line.c_str(), nullptr, 10);
        }
        peer.Kill();
    }
    ASSERT_GE(reported, 200);
    // A new connection opens the image as a new process would.
    std::string error;
    std::unique_ptr<device::Store> s(device::Store::Open(image_dir(), &error));
    ASSERT_NE(nullptr, s) << error;
    std::string check;
    EXPECT_EQ(device::Status::Ok, s->CheckIntegrity(&check));
    EXPECT_EQ("ok", check);

    std::string last = GetDword(u"Software\\Count", u"last");
    ASSERT_EQ("dword", last.substr(0, 5)) << last;
    int64_t n = strtoll(last.c_str() + 6, nullptr, 10);
    EXPECT_GE(n, reported);
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Count", 0, 0, &k));
    for (int64_t i = 1; i <= n; ++i) {
        DWORD v = 0, size = 4;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegQueryValueExW(k, (u"v" + device::ToUtf16(std::to_string(i))).c_str(), nullptr, nullptr,
                                   (BYTE *)&v, &size))
            << i;
        ASSERT_EQ((DWORD)i, v);
    }
    RegCloseKey(k);
}

// The peer's write is in flight (begun, not yet committed) while this
// process reads the value, from the database into its cache; then the peer
// dies, either killed before its commit or right after it, before its write
// counts as ended (fault.store.exit makes it end exactly there). The next
// reads here must see what the database holds, and once the dead writer is
// found caching goes on.
TEST_F(MultiProcessTest, AWriterDyingInItsWriteLeavesNoStaleCache)
{
    for (bool committed : {false, true}) {
        SCOPED_TRACE(committed ? "died after its commit" : "killed before its commit");
        DWORD before = committed ? 3 : 1, written = before + 1;
        SetDword(u"Software\\Velmor\\Phone", u"CallNow", before);
        std::string was = "dword " + std::to_string(before);
        std::string now = "dword " + std::to_string(committed ? written : before);
        {
            PeerProcess peer;
            ASSERT_TRUE(peer.running());
            if (committed) {
                ASSERT_TRUE(store()->SetSetting("fault.store.exit", std::to_string(peer.pid())));
            }
            ASSERT_EQ("holding",
                      peer.Ask("holdset HKLM\\Software\\Velmor\\Phone CallNow " + std::to_string(written)));
            EXPECT_EQ(was, GetDword(u"Software\\Velmor\\Phone", u"CallNow"));  // not committed yet
            if (committed) {
                EXPECT_EQ("<eof>", peer.Ask("commit"));
                EXPECT_EQ(3, peer.Close()) << "the peer did not end where the fault setting ends it";
            } else {
                peer.Kill();
            }
        }
        EXPECT_EQ(now, GetDword(u"Software\\Velmor\\Phone", u"CallNow"));
        EXPECT_EQ(now, GetDword(u"Software\\Velmor\\Phone", u"CallNow"));
        EXPECT_NE(0u, store()->Generation()) << "the dead writer's write still counts as in flight";
        // The setting goes before another peer starts: it could get the dead
        // one's process id.
        ASSERT_TRUE(store()->DeleteSetting("fault.store.exit"));
    }
    // Cached again: another process's write is seen at once, as always.
    EXPECT_EQ("dword 4", GetDword(u"Software\\Velmor\\Phone", u"CallNow"));
    PeerProcess next;
    EXPECT_EQ("ok opened", next.Ask("set HKLM\\Software\\Velmor\\Phone CallNow 9"));
    EXPECT_EQ("dword 9", GetDword(u"Software\\Velmor\\Phone", u"CallNow"));
}

}  // namespace
