// The binding of the video-telephony library: bound once by name, every
// export required, a failed binding released so that a library installed
// later is picked up.

#include <windows.h>

#include "forwarding_test.h"

namespace {

using VTBindingTest = ForwardingTest;

const char kLib[] = "Velmor3GVT.dll";

// How many times the lacking test libraries were called into.
DWORD LackingCalls()
{
    return reg::HasValue(reg::kHKLM, u"Software\\VTLacks", u"calls")
               ? reg::Dword(reg::kHKLM, u"Software\\VTLacks", u"calls")
               : 0;
}

// Every wrapper once; the sum of their results.
int CallEveryWrapper()
{
    VideoCFRequest request;
    memset(&request, 0, sizeof request);
    return VTLib_GetVersion() + VTLib_GetCF(&request) + VTLib_SetCF(&request) + VTLib_SSCancel();
}

TEST_F(VTBindingTest, PresentLibraryIsBoundOnceAndKept)
{
    vtnet::SetVersion(store(), 25);
    EXPECT_EQ(25, VTLib_GetVersion());
    EXPECT_EQ(25, VTLib_GetVersion());
    EXPECT_EQ(0, VTLib_SSCancel());  // nothing outstanding
    EXPECT_EQ(1, LoadVTLibrary());
    EXPECT_EQ(1u, CountEvents("module.load", kLib));
    EXPECT_EQ(0u, CountEvents("module.unload", kLib));
    EXPECT_NE(nullptr, GetModuleHandleW(u"Velmor3GVT.dll"));
}

TEST_F(VTBindingTest, MissingLibraryGivesZeroUntilOneIsInstalled)
{
    ExcludeStandIn();
    EXPECT_EQ(0, CallEveryWrapper());
    EXPECT_EQ(0, LoadVTLibrary());
    // Every call tried again.
    EXPECT_EQ(5u, CountEvents("module.missing", kLib));
    EXPECT_EQ(nullptr, GetModuleHandleW(u"Velmor3GVT.dll"));

    Install("Velmor3GVT.dll", "Velmor3GVT.dll");
    vtnet::SetVersion(store(), 3);
    EXPECT_EQ(3, VTLib_GetVersion());
    EXPECT_NE(nullptr, GetModuleHandleW(u"Velmor3GVT.dll"));
}

TEST_F(VTBindingTest, LibraryLackingAnExportIsReleasedAfterEveryAttempt)
{
    for (const char *lacks : {"getversion", "getcf", "setcf", "sscancel"}) {
        SCOPED_TRACE(lacks);
        size_t loads = CountEvents("module.load", kLib);
        size_t unloads = CountEvents("module.unload", kLib);
        ExcludeStandIn();
        Install(std::string("vtlacks_") + lacks + ".dll", "Velmor3GVT.dll");
        EXPECT_EQ(0, CallEveryWrapper());
        EXPECT_EQ(0, CallEveryWrapper());
        EXPECT_EQ(0u, LackingCalls());
        EXPECT_EQ(nullptr, GetModuleHandleW(u"Velmor3GVT.dll"));
        EXPECT_EQ(8u, CountEvents("module.load", kLib) - loads);
        EXPECT_EQ(8u, CountEvents("module.unload", kLib) - unloads);
    }
    // The complete library, installed over the partial one, is picked up.
    Install("Velmor3GVT.dll", "Velmor3GVT.dll");
    EXPECT_EQ(vtnet::kDefaultVersion, VTLib_GetVersion());
}

// The exports are looked up in a fixed order and the first one missing ends
// the lookups: the loader's trace shows the names asked for, the last one
// not found.
TEST_F(VTBindingTest, ExportsAreLookedUpInOrderUntilTheFirstMissingOne)
{
    struct Case {
        const char *lacks;
        std::vector<std::string> lookups;
    } cases[] = {
        {"sscancel", {"Velmor3GVT_SSCancel 0"}},
        {"getcf", {"Velmor3GVT_SSCancel 1", "Velmor3GVT_GetCF 0"}},
        {"setcf", {"Velmor3GVT_SSCancel 1", "Velmor3GVT_GetCF 1", "Velmor3GVT_SetCF 0"}},
        {"getversion",
         {"Velmor3GVT_SSCancel 1", "Velmor3GVT_GetCF 1", "Velmor3GVT_SetCF 1", "Velmor3GVT_GetVersion 0"}},
    };
    store()->SetSetting("trace.modules", "1");
    ExcludeStandIn();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lacks);
        Install(std::string("vtlacks_") + c.lacks + ".dll", "Velmor3GVT.dll");
        device::FlushEvents();
        size_t before = testing_support::Events("module.proc").size();
        EXPECT_EQ(0, LoadVTLibrary());
        std::vector<std::string> lookups;
        std::vector<device::Event> events = testing_support::Events("module.proc");
        for (size_t i = before; i < events.size(); ++i) {
            std::string name, proc, found;
            for (const auto &kv : device::ParseDetails(events[i].details)) {
                if (kv.first == "name")
                    name = kv.second;
                else if (kv.first == "proc")
                    proc = kv.second;
                else if (kv.first == "found")
                    found = kv.second;
            }
            if (name == "\\Windows\\Velmor3GVT.dll")
                lookups.push_back(proc + " " + found);
        }
        EXPECT_EQ(c.lookups, lookups);
    }
}

// A complete binding is never released, not even when talkres is unloaded:
// the library stays loaded, and a request still outstanding then completes
// to its window, a query writing its results into talkres's query request
// first (which must still be there). Through talkresprobe.dll, talkres built
// again from its own sources with exports that start an update or a query
// as the set and query dialogs do.
TEST_F(VTBindingTest, LibraryOutlivesTalkresAndAnOutstandingRequestCompletes)
{
    typedef int(WINAPI * PFN_ProbeStartUpdate)(HWND hwndNotify, LPCWSTR pszNumber);
    typedef int(WINAPI * PFN_ProbeStartQuery)(HWND hwndNotify);
    struct Case {
        const char *op;
        WPARAM result;
        const char *written;
    } cases[] = {
        {"set", CF_SET_DONE, "written=0"},
        {"query", CF_QUERY_DONE, "written=1"},
    };
    SetNetwork(vtnet::kBusy, true, u"+49 40 55");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        ASSERT_EQ(nullptr, GetModuleHandleW(u"Velmor3GVT.dll"));
        device::FlushEvents();
        std::vector<device::Event> earlier = testing_support::Events();
        const int64_t before = earlier.empty() ? 0 : earlier.back().seq;
        HMODULE probe = LoadLibraryW(u"talkresprobe.dll");
        ASSERT_NE(nullptr, probe);
        auto update = reinterpret_cast<PFN_ProbeStartUpdate>(
            reinterpret_cast<void *>(GetProcAddressW(probe, u"ProbeStartUpdate")));
        auto query = reinterpret_cast<PFN_ProbeStartQuery>(
            reinterpret_cast<void *>(GetProcAddressW(probe, u"ProbeStartQuery")));
        ASSERT_TRUE(update && query);
        // Answered well after the module is gone.
        vtnet::SetDelay(store(), 500);
        ASSERT_EQ(1, std::string(c.op) == "set" ? update(NotifyWindow(), u"+49 30 1234") : query(NotifyWindow()));
        ASSERT_TRUE(FreeLibrary(probe));  // its detach runs
        EXPECT_EQ(nullptr, GetModuleHandleW(u"talkresprobe.dll"));
        HMODULE lib = GetModuleHandleW(u"Velmor3GVT.dll");
        EXPECT_NE(nullptr, lib);

        EXPECT_EQ(c.result, WaitForResult());
        // The answer came after the unload, and the library was never unloaded.
        int64_t unloaded = -1, answered = -1;
        std::string answer;
        // The library logs its answer just after posting it: wait for the
        // line (briefly) rather than race it.
        std::vector<device::Event> events;
        for (int tries = 0; tries < 200; ++tries) {
            events = testing_support::Events();
            bool logged = false;
            for (const auto &e : events)
                logged = logged || (e.seq > before && e.kind == "vt.answer");
            if (logged)
                break;
            Sleep(10);
        }
        for (const auto &e : events) {
            if (e.seq <= before)
                continue;
            if (e.kind == "module.unload" && e.details.find("talkresprobe.dll") != std::string::npos)
                unloaded = e.seq;
            if (e.kind == "vt.answer") {
                answered = e.seq;
                answer = e.details;
            }
            EXPECT_FALSE(e.kind == "module.unload" && e.details.find(kLib) != std::string::npos);
            EXPECT_NE("vt.drop", e.kind);
        }
        ASSERT_GT(unloaded, 0);
        EXPECT_GT(answered, unloaded);
        EXPECT_NE(std::string::npos, answer.find(c.written)) << answer;

        // The reference the unloaded module kept is this test's to drop, so
        // the library does not stay loaded into the next case.
        if (lib)
            FreeLibrary(lib);
    }
    vtnet::NetworkState net = vtnet::LoadState(store());
    EXPECT_TRUE(net.conditions[vtnet::kAllCall].active);
    EXPECT_EQ(u"+49 30 1234", net.conditions[vtnet::kAllCall].number);
}

}  // namespace
