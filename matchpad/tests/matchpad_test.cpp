// matchpad as the smart-dial user interface meets it: the class object from
// DllGetClassObject and through CoCreateInstance, the factory's and the
// object's interfaces and reference counts, and the three relays to the
// host's worker window, also from several threads at once.

#include <objbase.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "hostfixture.h"
#include "workerrelay.h"

using namespace dialroad_testing;

namespace {

// {8C3A94D2-1F0B-4E55-9D7A-2B4C6E8F0A13}: a class matchpad does not serve.
constexpr CLSID kOtherClass = {0x8C3A94D2, 0x1F0B, 0x4E55, {0x9D, 0x7A, 0x2B, 0x4C, 0x6E, 0x8F, 0x0A, 0x13}};

const std::u16string kNoWindow = u"fail to find DialStageWorkerCls window!";

class MatchpadTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        module_ = LoadLibraryW(u"matchpad.dll");
        ASSERT_NE(nullptr, module_);
        get_ = (LPFNGETCLASSOBJECT)GetProcAddressW(module_, u"DllGetClassObject");
        can_unload_ = (LPFNCANUNLOADNOW)GetProcAddressW(module_, u"DllCanUnloadNow");
        ASSERT_NE(nullptr, get_);
        ASSERT_NE(nullptr, can_unload_);
    }
    void TearDown() override
    {
        FreeLibrary(module_);
        HostTest::TearDown();
    }
    IClassFactory *Factory()
    {
        IClassFactory *f = nullptr;
        EXPECT_EQ(S_OK, get_(CLSID_WorkerRelay, IID_IClassFactory, (void **)&f));
        return f;
    }
    IWorkerRelay *Relay()
    {
        IClassFactory *f = Factory();
        IWorkerRelay *r = nullptr;
        if (f) {
            EXPECT_EQ(S_OK, f->CreateInstance(nullptr, IID_IWorkerRelay, (void **)&r));
            f->Release();
        }
        return r;
    }

    HMODULE module_ = nullptr;
    LPFNGETCLASSOBJECT get_ = nullptr;
    LPFNCANUNLOADNOW can_unload_ = nullptr;
};

}  // namespace

TEST_F(MatchpadTest, TheClassObjectIsAFactoryHeldOnlyByTheCaller)
{
    IClassFactory *f = nullptr;
    ASSERT_EQ(S_OK, get_(CLSID_WorkerRelay, IID_IClassFactory, (void **)&f));
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(2u, f->AddRef());
    EXPECT_EQ(1u, f->Release());
    EXPECT_EQ(0u, f->Release());

    IUnknown *u = nullptr;
    ASSERT_EQ(S_OK, get_(CLSID_WorkerRelay, IID_IUnknown, (void **)&u));
    EXPECT_EQ(0u, u->Release());
}

TEST_F(MatchpadTest, ClassesAndInterfacesThatAreNotServed)
{
    struct Case {
        const char *what;
        const CLSID &clsid;
        const IID &iid;
        HRESULT hr;
    } cases[] = {
        {"another class", kOtherClass, IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {"the object's interface from the factory", CLSID_WorkerRelay, IID_IWorkerRelay, E_NOINTERFACE},
        {"IDispatch", CLSID_WorkerRelay, IID_IDispatch, E_NOINTERFACE},
    };
    for (const auto &c : cases) {
        void *p = (void *)1;
        EXPECT_EQ(c.hr, get_(c.clsid, c.iid, &p)) << c.what;
        EXPECT_EQ(nullptr, p) << c.what;
    }
    // Nothing of this is written to the debug output.
    EXPECT_TRUE(DebugTexts().empty());
}

TEST_F(MatchpadTest, TheFactoryMakesObjectsWithoutAggregation)
{
    IClassFactory *f = Factory();
    ASSERT_NE(nullptr, f);
    struct Case {
        const char *what;
        IUnknown *outer;
        const IID &iid;
        HRESULT hr;
    } cases[] = {
        {"aggregation", (IUnknown *)f, IID_IWorkerRelay, CLASS_E_NOAGGREGATION},
        {"an interface not offered", nullptr, IID_IClassFactory, E_NOINTERFACE},
    };
    for (const auto &c : cases) {
        void *p = (void *)1;
        EXPECT_EQ(c.hr, f->CreateInstance(c.outer, c.iid, &p)) << c.what;
        EXPECT_EQ(nullptr, p) << c.what;
    }
    IWorkerRelay *r = nullptr;
    ASSERT_EQ(S_OK, f->CreateInstance(nullptr, IID_IWorkerRelay, (void **)&r));
    IUnknown *u = nullptr;
    ASSERT_EQ(S_OK, r->QueryInterface(IID_IUnknown, (void **)&u));
    EXPECT_EQ((void *)r, (void *)u);
    EXPECT_EQ(1u, u->Release());
    EXPECT_EQ(0u, r->Release());

    EXPECT_EQ(S_OK, f->LockServer(TRUE));
    EXPECT_EQ(S_OK, f->LockServer(FALSE));
    EXPECT_EQ(0u, f->Release());
    // The server never allows unloading, with objects or without.
    EXPECT_EQ(S_FALSE, can_unload_());
}

TEST_F(MatchpadTest, CreatedThroughTheComponentModelUnderEitherRegisteredName)
{
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    StartWorker();
    SetSetting("worker.answer.1391", "3");
    for (const char16_t *server : {u"\\Windows\\matchpad.dll", u"matchpad.dll"}) {
        RegisterInprocServer(CLSID_WorkerRelay, server);
        IWorkerRelay *r = nullptr;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_WorkerRelay, nullptr, CLSCTX_INPROC_SERVER, IID_IWorkerRelay,
                                         (void **)&r));
        EXPECT_EQ(3, r->RelaySignal());
        EXPECT_EQ(0u, r->Release());
    }
    CoUninitialize();
    EXPECT_EQ(2u, WorkerMessages(1391).size());
}

namespace {

struct RelayCase {
    const char *name;
    int method;  // 0 RelayPair, 1 RelayBuffer, 2 RelaySignal
    DWORD a, b, c;
    HRESULT result;
    UINT code;  // the message sent, 0 for none
    uint32_t wparam, lparam;
};

const RelayCase kRelayCases[] = {
    {"PairSendsFirstAndSecond", 0, 5, 6, 0, (HRESULT)0x80004005, 1389, 5, 6},
    {"PairWithSecondZero", 0, 5, 0, 0, E_INVALIDARG, 0, 0, 0},
    {"PairWithFirstZero", 0, 0, 6, 0, E_INVALIDARG, 0, 0, 0},
    {"BufferSendsValueAndData", 1, 9, 0xDEAD, 7, (HRESULT)0x80004005, 1390, 7, 9},
    {"BufferIgnoresItsSecondWord", 1, 9, 1, 7, (HRESULT)0x80004005, 1390, 7, 9},
    {"BufferWithDataZero", 1, 0, 1, 7, E_INVALIDARG, 0, 0, 0},
    {"Signal", 2, 0, 0, 0, (HRESULT)0x80004005, 1391, 0, 0},
};

class RelayTest : public MatchpadTest, public ::testing::WithParamInterface<RelayCase> {};

HRESULT Call(IWorkerRelay *r, const RelayCase &c)
{
    switch (c.method) {
    case 0: return r->RelayPair(c.a, c.b);
    case 1: return r->RelayBuffer(c.a, c.b, c.c);
    default: return r->RelaySignal();
    }
}

}  // namespace

// The window answers a failure code to everything: a relay hands it back
// unchanged; a zero argument is refused before anything is sent.
TEST_P(RelayTest, SendsItsMessageAndHandsTheAnswerBack)
{
    const RelayCase &c = GetParam();
    for (const char *code : {"1389", "1390", "1391"})
        SetSetting(std::string("worker.answer.") + code, "0x80004005");
    StartWorker();
    IWorkerRelay *r = Relay();
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(c.result, Call(r, c));
    auto seen = WorkerMessages();
    if (c.code) {
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(c.code, seen[0].code);
        EXPECT_EQ(c.wparam, seen[0].wparam);
        EXPECT_EQ(c.lparam, seen[0].lparam);
        EXPECT_TRUE(DebugTexts().empty());
    } else {
        EXPECT_TRUE(seen.empty());
        EXPECT_EQ((std::vector<std::u16string>{u"Invalid parameter!", u"\n"}), DebugTexts());
    }
    EXPECT_EQ(0u, r->Release());
}

INSTANTIATE_TEST_SUITE_P(Relays, RelayTest, ::testing::ValuesIn(kRelayCases),
                         [](const ::testing::TestParamInfo<RelayCase> &i) { return std::string(i.param.name); });

// Without a worker window the object is made all the same; each relay
// looks again and answers S_OK until the window is there.
TEST_F(MatchpadTest, AWindowThatComesLaterIsFoundByTheNextRelay)
{
    IWorkerRelay *r = Relay();
    ASSERT_NE(nullptr, r);
    EXPECT_EQ((std::vector<std::u16string>{kNoWindow, u"\n"}), DebugTexts());
    EXPECT_EQ(S_OK, r->RelaySignal());
    EXPECT_EQ(S_OK, r->RelayPair(1, 2));
    EXPECT_EQ(S_OK, r->RelayBuffer(1, 0, 2));
    EXPECT_EQ(8u, DebugTexts().size());

    SetSetting("worker.answer.1391", "4");
    StartWorker();
    EXPECT_EQ(4, r->RelaySignal());
    EXPECT_EQ(1u, WorkerMessages(1391).size());
    EXPECT_EQ(8u, DebugTexts().size());
    EXPECT_EQ(0u, r->Release());
}

// A handle once found is kept: a window that went away is not looked up
// again, its message fails and the failure (0) comes back as S_OK.
TEST_F(MatchpadTest, AWindowThatWentAwayIsNotLookedUpAgain)
{
    SetSetting("worker.answer.1391", "4");
    StartWorker();
    IWorkerRelay *r = Relay();
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(4, r->RelaySignal());
    StopWorker();
    StartWorker();  // a new window of the class
    EXPECT_EQ(S_OK, r->RelaySignal());
    EXPECT_EQ(1u, WorkerMessages(1391).size());
    EXPECT_EQ(0u, r->Release());
}

// Several threads share one object and its factory: every relay is
// answered with the window's answer, every message reaches the window once,
// and the reference counts come out exact.
TEST_F(MatchpadTest, ThreadsShareObjectsWithExactCounts)
{
    const int kThreads = 8, kCalls = 300;
    SetSetting("worker.answer.1389", "0x7");
    StartWorker();
    IClassFactory *f = Factory();
    ASSERT_NE(nullptr, f);
    IWorkerRelay *shared = nullptr;
    ASSERT_EQ(S_OK, f->CreateInstance(nullptr, IID_IWorkerRelay, (void **)&shared));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                f->AddRef();
                shared->AddRef();
                IWorkerRelay *own = nullptr;
                if (FAILED(f->CreateInstance(nullptr, IID_IWorkerRelay, (void **)&own)))
                    ++wrong;
                IWorkerRelay *r = (i % 2) ? own : shared;
                if (r->RelayPair((DWORD)t + 1, (DWORD)i + 1) != 7)
                    ++wrong;
                if (own->Release() != 0)
                    ++wrong;
                shared->Release();
                f->Release();
            }
        });
    }
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_EQ(2u, shared->AddRef());
    EXPECT_EQ(1u, shared->Release());
    EXPECT_EQ(0u, shared->Release());
    EXPECT_EQ(2u, f->AddRef());
    EXPECT_EQ(1u, f->Release());
    EXPECT_EQ(0u, f->Release());
    std::set<std::pair<uint32_t, uint32_t>> pairs;
    auto seen = WorkerMessages(1389);
    for (const auto &m : seen)
        pairs.insert({m.wparam, m.lparam});
    EXPECT_EQ((size_t)kThreads * kCalls, seen.size());
    EXPECT_EQ((size_t)kThreads * kCalls, pairs.size());
}
