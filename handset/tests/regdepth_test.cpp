// Deep and long keys: the .reg reader refuses keys deeper than the registry
// allows and names the line; a tree near the limit is exported, queried and
// deleted by walks that keep their state on the heap, so they run on a small
// stack.

#include <pthread.h>
#include <windows.h>

#include <fstream>
#include <functional>

#include "regfile.h"
#include "registryio.h"
#include "testing/testsupport.h"

namespace {

using testing_support::FreshImageTest;
using testing_support::ProcessResult;
using testing_support::RunProgram;

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// "d\d\...\d", `levels` names.
std::string Chain(int levels)
{
    std::string path;
    for (int i = 0; i < levels; ++i)
        path += i ? "\\d" : "d";
    return path;
}

// Runs f on a thread with a small stack: a walk that recursed once per level
// would overflow it long before 500 levels.
void OnSmallStack(const std::function<void()> &f)
{
#if defined(__SANITIZE_ADDRESS__)
    const size_t kStack = 512 * 1024;  // instrumented frames are several times larger
#else
    const size_t kStack = 64 * 1024;
#endif
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    ASSERT_EQ(0, pthread_attr_setstacksize(&attr, kStack));
    pthread_t t;
    auto run = [](void *p) -> void * {
        (*static_cast<const std::function<void()> *>(p))();
        return nullptr;
    };
    ASSERT_EQ(0, pthread_create(&t, &attr, run, const_cast<std::function<void()> *>(&f)));
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
}

TEST(RegDepthParseTest, KeysPastTheRegistrysLimitsAreRefusedNamingTheLine)
{
    const std::string head = "Windows Registry Editor Version 5.00\r\n\r\n";
    struct Case {
        std::string body;  // from line 3 on
        bool ok;
        std::string reason;
    } cases[] = {
        {"[HKLM\\" + Chain(512) + "]\r\n", true, ""},
        {"[HKLM\\" + Chain(513) + "]\r\n", false, "more than 512 levels deep"},
        {"[-HKLM\\" + Chain(513) + "]\r\n", false, "more than 512 levels deep"},
        {"[HKLM\\a\\" + std::string(256, 'k') + "]\r\n", false, "longer than 255 characters"},
        {"[HKLM\\a]\r\n\"" + std::string(16384, 'v') + "\"=dword:1\r\n", false, "longer than 16383 characters"},
    };
    for (const auto &c : cases) {
        regfile::File file;
        regfile::Error error;
        bool ok = regfile::Parse(head + c.body, &file, &error);
        EXPECT_EQ(c.ok, ok) << c.body.substr(0, 40);
        if (!c.ok) {
            EXPECT_EQ(c.body.find('"') == std::string::npos ? 3 : 4, error.line);
            EXPECT_TRUE(Has(error.reason, c.reason)) << error.reason;
            EXPECT_TRUE(file.ops.empty());
        }
    }
}

class RegDepthTest : public FreshImageTest {};

// 500 levels, each with a value: read whole by the export's walk (which
// `reg query /s` uses too) and deleted with its subtree, both on a 64 KiB
// stack.
TEST_F(RegDepthTest, ADeepTreeIsReadAndDeletedOnASmallStack)
{
    const int kLevels = 500;
    const std::u16string top = u"Software\\Deep";
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, top.c_str(), 0, nullptr, 0, 0, nullptr, &k, nullptr));
    for (int i = 0; i < kLevels; ++i) {
        DWORD v = (DWORD)i;
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, u"level", 0, REG_DWORD, (const BYTE *)&v, 4));
        HKEY sub = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(k, u"d", 0, nullptr, 0, 0, nullptr, &sub, nullptr));
        RegCloseKey(k);
        k = sub;
    }
    RegCloseKey(k);

    std::vector<regfile::Key> keys;
    LONG read = -1;
    OnSmallStack([&] { read = handset::ReadTree(regfile::Root::LocalMachine, top, &keys); });
    ASSERT_EQ(ERROR_SUCCESS, read);
    ASSERT_EQ((size_t)kLevels + 1, keys.size());
    // Depth first, the key before its subkey, each with its own value.
    for (int i = 0; i < kLevels; ++i) {
        EXPECT_EQ(top + testing_support::U16(i ? "\\" + Chain(i) : ""), keys[i].path);
        ASSERT_EQ(1u, keys[i].values.size());
        EXPECT_EQ(std::string((const char *)&i, 4), keys[i].values[0].data);
    }
    EXPECT_TRUE(keys.back().values.empty());

    LONG deleted = -1;
    OnSmallStack([&] { deleted = RegDeleteKeyW(HKEY_LOCAL_MACHINE, top.c_str()); });
    EXPECT_EQ(ERROR_SUCCESS, deleted);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, top.c_str(), 0, 0, &k));
    int64_t version = 0;
    std::vector<device::Store::TableRows> tables;
    ASSERT_EQ(device::Status::Ok, store()->Tables(&version, &tables));
    for (const auto &t : tables) {
        if (t.table == "vals") {
            EXPECT_EQ(0, t.rows);
        }
    }
}

// The handset program end to end: a file 513 levels deep is refused naming
// its line and imports nothing; one of 500 levels is imported, queried with
// /s, exported and deleted.
TEST_F(RegDepthTest, TheHandsetImportsQueriesExportsAndDeletesADeepTree)
{
    const std::string file = image_dir() + "/deep.reg", too_deep = image_dir() + "/toodeep.reg";
    std::ofstream(too_deep, std::ios::binary) << "REGEDIT4\r\n\r\n[HKLM\\Ok]\r\n\r\n[HKLM\\" << Chain(513) << "]\r\n";
    ProcessResult r = RunProgram("handset", {"reg", "import", too_deep});
    EXPECT_EQ(1, r.exit_code) << r.output;
    EXPECT_TRUE(Has(r.output, too_deep + ":5: the key is more than 512 levels deep")) << r.output;
    HKEY k;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Ok", 0, 0, &k));

    std::ofstream(file, std::ios::binary) << "REGEDIT4\r\n\r\n[HKLM\\" << Chain(500) << "]\r\n\"leaf\"=dword:2a\r\n";
    r = RunProgram("handset", {"reg", "import", file});
    ASSERT_EQ(0, r.exit_code) << r.output;
    r = RunProgram("handset", {"reg", "query", "/s", "HKLM\\d"});
    EXPECT_EQ(0, r.exit_code) << r.output.substr(0, 400);
    EXPECT_TRUE(Has(r.output, "HKLM\\" + Chain(500) + "\n    leaf  REG_DWORD  0x2a (42)\n")) << r.output.size();
    r = RunProgram("handset", {"reg", "query", "/s", "HKLM\\d", "leaf"});
    EXPECT_EQ(2, r.exit_code) << r.output;
    r = RunProgram("handset", {"reg", "export", "--utf8", "HKLM\\d", image_dir() + "/out.reg"});
    EXPECT_EQ(0, r.exit_code) << r.output;
    std::ifstream in(image_dir() + "/out.reg", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(Has(text, "[HKEY_LOCAL_MACHINE\\" + Chain(500) + "]\r\n\"leaf\"=dword:0000002a\r\n"));
    r = RunProgram("handset", {"reg", "delete", "HKLM\\d"});
    EXPECT_EQ(0, r.exit_code) << r.output;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"d", 0, 0, &k));
}

}  // namespace
