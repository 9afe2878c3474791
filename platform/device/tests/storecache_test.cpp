// This process's registry cache after its own writes: a value read back from
// the cache has the bytes just written and the name in the spelling of the
// value's first writer, whether the cache knew the value before or not. A
// read the cache answers does not wait for another thread's transaction (the
// event writer's commit).

#include <gtest/gtest.h>
#include <windows.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "device/store.h"
#include "device/text.h"
#include "testing/testsupport.h"

using testing_support::FreshImageTest;

namespace {

class StoreCacheTest : public FreshImageTest {};

TEST_F(StoreCacheTest, OwnWritesKeepTheFirstWritersSpelling)
{
    struct Case {
        const char *name;
        const char16_t *first;  // written first, by another connection; null: absent
        bool read_before;       // this process reads (and caches) the value before writing
        const char16_t *ours;   // then this process writes this spelling
        const char16_t *stored;
    } cases[] = {
        {"another's value, not cached", u"CallNow", false, u"CALLNOW", u"CallNow"},
        {"another's value, cached", u"CallNow", true, u"callnow", u"CallNow"},
        {"absent, cached as absent", nullptr, true, u"VTTimeStampH", u"VTTimeStampH"},
        {"absent, never read", nullptr, false, u"ViewMode", u"ViewMode"},
    };
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone", 0, nullptr, 0, 0, nullptr, &k, nullptr));
    int64_t id = 0;
    device::Store *s = store();
    ASSERT_EQ(device::Status::Ok, s->FindChild(device::kRootLocalMachine, u"Software", &id));
    ASSERT_EQ(device::Status::Ok, s->FindChild(id, u"Velmor", &id));
    ASSERT_EQ(device::Status::Ok, s->FindChild(id, u"Phone", &id));
    std::string error;
    std::unique_ptr<device::Store> other(device::Store::Open(image_dir(), &error));
    ASSERT_NE(nullptr, other) << error;
    DWORD n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        if (c.first) {
            DWORD v = 100;
            ASSERT_EQ(device::Status::Ok, other->SetValue(id, c.first, REG_DWORD, &v, 4));
        }
        if (c.read_before) {
            DWORD v = 0, size = 4;
            RegQueryValueExW(k, c.ours, nullptr, nullptr, (BYTE *)&v, &size);
        }
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, c.ours, 0, REG_DWORD, (const BYTE *)&n, 4));
        for (device::Store *from : {s, other.get()}) {  // this process's cache, then the database
            device::Value v;
            ASSERT_EQ(device::Status::Ok, from->GetValue(id, c.ours, &v));
            EXPECT_EQ(std::u16string(c.stored), v.name);
            EXPECT_EQ((uint32_t)REG_DWORD, v.type);
            EXPECT_EQ(std::string((const char *)&n, 4), v.data);
        }
    }
    RegCloseKey(k);
}

// Another thread holds a write transaction of the event log's kind open
// (it waits inside it for the reads, at most ten seconds); each read the
// cache can answer completes meanwhile, with the right answer. A read that
// waited for the connection would finish only after the ten seconds, once
// the transaction had given up waiting, and the test fails instead of
// hanging.
TEST_F(StoreCacheTest, ACachedReadDoesNotWaitForAnotherThreadsTransaction)
{
    device::Store *s = store();
    ASSERT_NE(nullptr, s);
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Phone", 0, nullptr, 0, 0, nullptr, &k, nullptr));
    DWORD one = 1;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, u"SendCallID", 0, REG_DWORD, (const BYTE *)&one, 4));
    ASSERT_TRUE(s->SetSetting("worker.answer.1355", "2"));
    int64_t phone = 0;
    struct Case {
        const char *name;
        std::function<bool()> read;  // true: the answer is right
    } cases[] = {
        {"a device setting", [&] { return s->SettingInt("worker.answer.1355", 0) == 2; }},
        {"a setting that is absent", [&] { return s->Setting("clock.frozen", "def") == "def"; }},
        {"a value on an open handle",
         [&] {
             DWORD v = 0, size = 4;
             return RegQueryValueExW(k, u"SendCallID", nullptr, nullptr, (BYTE *)&v, &size) == ERROR_SUCCESS && v == 1;
         }},
        {"a key by its path",
         [&] {
             int64_t cp = 0;
             return s->FindChild(device::kRootCurrentUser, u"ControlPanel", &cp) == device::Status::Ok &&
                    s->FindChild(cp, u"Phone", &phone) == device::Status::Ok && s->KeyExists(phone) == device::Status::Ok;
         }},
        {"a key and value by path (open, query, close)",
         [&] {
             HKEY h = nullptr;
             DWORD v = 0, size = 4;
             bool ok = RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Phone", 0, 0, &h) == ERROR_SUCCESS &&
                       RegQueryValueExW(h, u"SendCallID", nullptr, nullptr, (BYTE *)&v, &size) == ERROR_SUCCESS;
             if (h)
                 RegCloseKey(h);
             return ok && v == 1;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.read());  // cached now
        std::mutex mu;
        std::condition_variable cv;
        bool holding = false, read_done = false, done_while_held = false;
        std::thread writer([&] {
            s->WriteUncounted([&](device::Store &) {
                std::unique_lock<std::mutex> lock(mu);
                holding = true;
                cv.notify_all();
                done_while_held = cv.wait_for(lock, std::chrono::seconds(10), [&] { return read_done; });
                return true;
            });
        });
        {
            std::unique_lock<std::mutex> lock(mu);
            cv.wait(lock, [&] { return holding; });
        }
        bool right = c.read();
        {
            std::lock_guard<std::mutex> lock(mu);
            read_done = true;
        }
        cv.notify_all();
        writer.join();
        EXPECT_TRUE(right);
        EXPECT_TRUE(done_while_held) << "the read waited for the other thread's transaction";
    }
    RegCloseKey(k);
}

}  // namespace
