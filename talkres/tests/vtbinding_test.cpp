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

}  // namespace
