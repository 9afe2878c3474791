// This process's registry cache after its own writes: a value read back from
// the cache has the bytes just written and the name in the spelling of the
// value's first writer, whether the cache knew the value before or not.

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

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

}  // namespace
