// The contact lookup through the component model: its failures, each written
// to the debug output and counted as no match, and the per-thread
// initialisation, which every lookup balances.

#include "dialhook_test.h"

#include <thread>

using dialhook_testing::DialhookTest;
using dialhook_testing::Request;
using namespace dialroad_testing;

namespace {

struct LookupFailure {
    const char *name;
    const char16_t *server;  // registered for the contacts class; nullptr: none
    const char *fault;       // fakepim.fault
    std::vector<std::u16string> texts;  // the lookup's debug output
};

const LookupFailure kFailures[] = {
    {"ClassNotRegistered", nullptr, "", {u"Fail to CoCreateInstance, error code:0x80040154"}},
    {"ServerMissing", u"nosuchpim.dll", "", {u"Fail to CoCreateInstance, error code:0x800401f8"}},
    {"NoOutlookAppInterface", u"fakepim.dll", "qi", {u"Fail to QueryInterface, error code:0x80004002"}},
    {"LogonFails", u"fakepim.dll", "logon", {u"Fail to Logon, error code:0x80004005"}},
    // A well-behaved application object of another contacts server.
    {"ForeignApplication", u"fakepim.dll", "", {u"Not FindMatchingContact!"}},
    // A foreign application object: FindMatchingContact refuses it, and
    // both releases report the negative count.
    {"ReleaseAnswersNegative", u"fakepim.dll", "release",
     {u"Not FindMatchingContact!", u"Release() fail.", u"Release() fail."}},
};

class LookupFailureTest : public DialhookTest, public ::testing::WithParamInterface<LookupFailure> {};

// The debug output before the request's own entry text.
std::vector<std::u16string> LookupTexts()
{
    std::vector<std::u16string> out;
    for (const auto &t : DebugTexts()) {
        if (t == u"\nPreprocessDialRequestEx : ")
            break;
        out.push_back(t);
    }
    return out;
}

}  // namespace

TEST_P(LookupFailureTest, IsWrittenAndCountsAsNoMatch)
{
    const LookupFailure &c = GetParam();
    if (c.server)
        RegisterInprocServer(CLSID_Application, c.server);
    else
        ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_CLASSES_ROOT, u"CLSID"));
    SetSetting("fakepim.fault", c.fault);
    SetSendCallId(1);
    LoadHook();
    Request r(dialhook_testing::kContactNumber);
    EXPECT_EQ((DWORD)DPEF_ALLOW_DIAL_REQUEST, Preprocess(r));
    EXPECT_EQ(c.texts, LookupTexts());
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(1u, EventsOf("dpext.preprocess").size());
}

INSTANTIATE_TEST_SUITE_P(Failures, LookupFailureTest, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<LookupFailure> &i) { return std::string(i.param.name); });

// FindMatchingContact answers E_FAIL for an application object that is not
// pimstore's, even one built without RTTI and logged on, and searches nothing.
TEST_F(DialhookTest, FindMatchingContactRefusesAForeignApplication)
{
    RegisterInprocServer(CLSID_Application, u"fakepim.dll");
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    IPOutlookApp *app = nullptr;
    ASSERT_EQ(S_OK,
              CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp, (void **)&app));
    ASSERT_EQ(S_OK, app->Logon(0));
    IItem *item = nullptr;
    CEPROPID prop = 0;
    EXPECT_EQ(E_FAIL, FindMatchingContact(app, dialhook_testing::kContactNumber, FMCF_ALLPHONEFIELDS | FMCF_FINDFIRST,
                                          &item, &prop));
    EXPECT_EQ(nullptr, item);
    EXPECT_EQ(0u, prop);
    EXPECT_TRUE(EventsOf("contacts.match").empty());
    app->Release();
    CoUninitialize();
}

// A thread in the other model cannot take the lookup's initialisation.
TEST_F(DialhookTest, AThreadOfTheApartmentModelFailsTheInitialisation)
{
    SetSendCallId(1);
    LoadHook();
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    Request r(dialhook_testing::kContactNumber);
    EXPECT_EQ((DWORD)DPEF_ALLOW_DIAL_REQUEST, Preprocess(r));
    EXPECT_EQ((std::vector<std::u16string>{u"Fail to CoInitializeEx, error code:0x80010106"}), LookupTexts());
    // Its own initialisation is untouched: one CoUninitialize balances it.
    CoUninitialize();
    EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    CoUninitialize();
}

// Every lookup, found or not, leaves the thread's count as it found it: a
// thread that never initialised is uninitialised again, and one that had
// initialised keeps its one count.
TEST_F(DialhookTest, EveryLookupBalancesItsInitialisation)
{
    SetSendCallId(1);
    LoadHook();
    std::thread([&] {
        for (int i = 0; i < 5; ++i) {
            Request found(dialhook_testing::kContactNumber);
            Request stranger(dialhook_testing::kStranger);
            EXPECT_EQ((DWORD)DPEF_DIAL_REQUEST_TAKEN, Preprocess(found));
            EXPECT_EQ((DWORD)DPEF_ALLOW_DIAL_REQUEST, Preprocess(stranger));
        }
        EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) << "the count did not return to 0";
        CoUninitialize();
    }).join();
    std::thread([&] {
        ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        Request found(dialhook_testing::kContactNumber);
        EXPECT_EQ((DWORD)DPEF_DIAL_REQUEST_TAKEN, Preprocess(found));
        CoUninitialize();
        EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) << "the count did not return to 0";
        CoUninitialize();
    }).join();
    EXPECT_EQ(11u, EventsOf("contacts.match").size());
}
