/*
 * Checks the component model library from initialisation to instance creation, and the conversion
 * between GUIDs and text. The creation tests run on a fresh image with the test's thread already
 * initialised; they write a server name under a class's registry key and then create the class, so
 * registry lookup, module loading and factory are exercised together. The initialisation tests
 * work without an image, because that state belongs to the thread, and each must leave its count
 * balanced.
 */
#include <objbase.h>
#include <pimstore.h>

#include "testing/testsupport.h"

#include <thread>

using testing_support::FreshImageTest;

namespace {

// Writes the server name as the default value of the class's InprocServer32 key. Registering a
// class again replaces the name, which lets one test lead the same class to several servers. A
// failed ASSERT here ends only this helper, not the calling test.
void RegisterServer(REFCLSID clsid, const char16_t *server)
{
    WCHAR guid[40];
    StringFromGUID2(clsid, guid, 40);
    std::u16string key = std::u16string(u"CLSID\\") + guid + u"\\InprocServer32";
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, 0, nullptr, &k, nullptr));
    // The size is in bytes and includes the terminator: "pimstore.dll" is 12 characters, so (12 +
    // 1) * 2 = 26.
    RegSetValueExW(k, nullptr, 0, REG_SZ, (const BYTE *)server, (DWORD)(wcslen(server) + 1) * 2);
    RegCloseKey(k);
}

// {8C3A94D2-1F0B-4E55-9D7A-2B4C6E8F0A13}: a class no server serves.
constexpr CLSID kUnservedClass = {0x8C3A94D2, 0x1F0B, 0x4E55, {0x9D, 0x7A, 0x2B, 0x4C, 0x6E, 0x8F, 0x0A, 0x13}};

}  // namespace

class ComTest : public FreshImageTest {
protected:
    void SetUp() override
    {
        FreshImageTest::SetUp();
        ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    }
    // Undone in the reverse order of SetUp, so the image is still there when the thread's
    // initialisation ends.
    void TearDown() override
    {
        CoUninitialize();
        FreshImageTest::TearDown();
    }
};

TEST(ComInit, CountedPerThreadWithItsModel)
{
    EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    // The refused call adds nothing to the count, so the two calls of CoUninitialize below are
    // enough.
    EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    CoUninitialize();
    CoUninitialize();
    // Balanced: the next initialisation is a first one again.
    EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    CoUninitialize();
}

namespace {

// Two initialisations of one thread: only the model bit decides whether the
// second is a change of model; flags outside the defined ones are refused
// and initialise nothing.
struct InitCase {
    const char *name;
    DWORD first;
    // What the first call answers; when it is a failure, the second call is the thread's first
    // counted one and is expected to give S_OK.
    HRESULT first_hr;
    DWORD second;
    HRESULT second_hr;
};

// The multithreaded model is the value 0, the absence of the apartment bit. That is why kOptions
// by itself, as a second call, asks for the multithreaded model.
constexpr DWORD kMta = COINIT_MULTITHREADED;
constexpr DWORD kSta = COINIT_APARTMENTTHREADED;
constexpr DWORD kOptions = COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;

const InitCase kInitCases[] = {
    {"SameModel", kMta, S_OK, kMta, S_FALSE},
    {"SameModelOtherOptions", kMta, S_OK, kOptions, S_FALSE},
    {"ApartmentThenApartmentWithAnOption", kSta, S_OK, kSta | COINIT_DISABLE_OLE1DDE, S_FALSE},
    {"ApartmentWithAnOptionThenApartment", kSta | COINIT_SPEED_OVER_MEMORY, S_OK, kSta, S_FALSE},
    {"MultiThenApartment", kMta, S_OK, kSta, RPC_E_CHANGED_MODE},
    {"ApartmentThenMulti", kSta, S_OK, kMta, RPC_E_CHANGED_MODE},
    {"ApartmentThenMultiWithOptions", kSta | kOptions, S_OK, kOptions, RPC_E_CHANGED_MODE},
    {"UndefinedLowBit", 0x1, E_INVALIDARG, kSta, S_OK},
    {"UndefinedBitBesidesTheModel", kSta | 0x10, E_INVALIDARG, kMta, S_OK},
    {"UndefinedHighBitOnTheRepeat", kMta, S_OK, 0x80000000u, E_INVALIDARG},
};

class ComInitTest : public ::testing::TestWithParam<InitCase> {};

}  // namespace

TEST_P(ComInitTest, OnlyTheModelCounts)
{
    const InitCase &c = GetParam();
    // A thread of its own, so its initialisation starts at none.
    std::thread([&] {
        int counted = 0;
        HRESULT hr = CoInitializeEx(nullptr, c.first);
        EXPECT_EQ(c.first_hr, hr);
        // S_OK and S_FALSE both succeed and both need a CoUninitialize. SameModel counts 2,
        // MultiThenApartment only 1.
        counted += SUCCEEDED(hr);
        hr = CoInitializeEx(nullptr, c.second);
        EXPECT_EQ(c.second_hr, hr);
        counted += SUCCEEDED(hr);
        // Undoes exactly the counted calls. The check after it asks for the model opposite to the
        // first call's, which would be refused if a count were left over.
        while (counted-- > 0)
            CoUninitialize();
        // Balanced: the thread takes either model again.
        EXPECT_EQ(S_OK, CoInitializeEx(nullptr, c.first & kSta ? kMta : kSta));
        CoUninitialize();
    }).join();
}

// The case's name becomes part of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Flags, ComInitTest, ::testing::ValuesIn(kInitCases),
                         [](const ::testing::TestParamInfo<InitCase> &i) { return std::string(i.param.name); });

TEST_F(ComTest, CreatesThroughTheRegisteredServer)
{
    RegisterServer(CLSID_Application, u"pimstore.dll");
    IUnknown *unk = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, (void **)&unk));
    IPOutlookApp *app = nullptr;
    ASSERT_EQ(S_OK, unk->QueryInterface(IID_IPOutlookApp, (void **)&app));
    EXPECT_EQ(S_OK, app->Logon(0));
    // Both pointers lead to one object with a shared reference count: releasing app leaves the
    // reference of unk, and releasing that one leaves none.
    EXPECT_EQ(1u, app->Release());
    EXPECT_EQ(0u, unk->Release());
}

TEST_F(ComTest, FailuresOfTheComponentModel)
{
    // Starts as a non-null value, so the check for null proves that the failing call cleared it.
    void *p = (void *)1;
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(kUnservedClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p));
    EXPECT_EQ(nullptr, p);
    // A server module that does not exist.
    RegisterServer(kUnservedClass, u"nosuchserver.dll");
    EXPECT_EQ(CO_E_DLLNOTFOUND, CoCreateInstance(kUnservedClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p));
    // A module without DllGetClassObject.
    RegisterServer(kUnservedClass, u"aygshell.dll");
    EXPECT_EQ(CO_E_ERRORINDLL, CoCreateInstance(kUnservedClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p));
    // A server that refuses the class.
    RegisterServer(kUnservedClass, u"pimstore.dll");
    // Here the module loads and has its entry point; the error is the server's own answer, passed
    // through CoCreateInstance.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              CoCreateInstance(kUnservedClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p));
    EXPECT_EQ(nullptr, p);
}

TEST_F(ComTest, NotInitialisedOnAnotherThread)
{
    RegisterServer(CLSID_Application, u"pimstore.dll");
    HRESULT hr = S_OK;
    // The fixture initialised only the test's own thread. The class is registered properly, so the
    // missing initialisation is the one reason left to fail.
    std::thread([&] {
        void *p = nullptr;
        hr = CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p);
    }).join();
    EXPECT_EQ(CO_E_NOTINITIALIZED, hr);
}

TEST(Guid, StringRoundTrip)
{
    WCHAR buf[40];
    // The result counts the terminator: 38 characters and the null.
    ASSERT_EQ(39, StringFromGUID2(IID_IPOutlookApp, buf, 40));
    EXPECT_EQ(std::u16string(u"{05058F22-20BE-11D2-8F18-0000F87A4335}"), std::u16string(buf));
    CLSID back;
    ASSERT_EQ(S_OK, CLSIDFromString(buf, &back));
    EXPECT_TRUE(IsEqualGUID(back, IID_IPOutlookApp));
    // One digit short, so the length check refuses it.
    EXPECT_EQ(E_INVALIDARG, CLSIDFromString(u"{05058F22-20BE-11D2-8F18-0000F87A433}", &back));
    // Length, braces and dashes are right here; only the final G, no hexadecimal digit, makes it
    // fail.
    EXPECT_EQ(E_INVALIDARG, CLSIDFromString(u"{05058F22-20BE-11D2-8F18-0000F87A433G}", &back));
}
