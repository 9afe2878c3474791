/*
 * Builds dial requests whose record points into strings the request itself owns, and brings
 * dialhook.dll up and down around a test. SetUp leaves the library unloaded, so a test arranges
 * registry and settings first and then calls LoadHook; Preprocess needs the pointer that LoadHook
 * fills in.
 */
#include "dialhook_test.h"

#include "pimstore/contacts.h"

namespace dialhook_testing {

Request::Request(const std::u16string &number, const char16_t *prefix_code) : dest(number)
{
    memset(&rec, 0, sizeof(rec));
    // Distinct words, so a copy that loses or moves one shows.
    rec.cbSize = 28;
    rec.dwFlags = 0x5;
    // Borrows dest's buffer: changing dest or destroying the request leaves this pointer dangling.
    rec.pszDestAddress = dest.c_str();
    rec.dwPlatform1 = 0x12345678;
    rec.dwPlatform2 = 0x9ABCDEF0;
    rec.dwPlatform3 = 0x0BADF00D;
    if (prefix_code) {
        prefix = prefix_code;
        rec.pszPrefixCode = prefix.c_str();
    }
}

void DialhookTest::SetUp()
{
    HostTest::SetUp();
    dialroad_testing::RegisterInprocServer(CLSID_Application, u"pimstore.dll");
    ASSERT_NE(0, pim::AddContact(u"Anna", {{"mobile", kContactNumber}}));
}

void DialhookTest::TearDown()
{
    UnloadHook();
    HostTest::TearDown();
}

void DialhookTest::LoadHook()
{
    hook_ = LoadLibraryW(u"dialhook.dll");
    // A fatal assertion returns from LoadHook only, not from the test that called it.
    ASSERT_NE(nullptr, hook_);
    preprocess_ = (PFN_PREPROCESSDIALREQUESTEX)GetProcAddressW(hook_, u"PreprocessDialRequestEx");
    immediate_ = (PFN_ISIMMEDIATEDIALREQUESTREQUIRED)GetProcAddressW(hook_, u"IsImmediateDialRequestRequired");
    format_ = (PFN_PHEXTFORMATPHONENUMBER)GetProcAddressW(hook_, u"PhExtFormatPhoneNumber");
    ASSERT_NE(nullptr, preprocess_);
    ASSERT_NE(nullptr, immediate_);
    ASSERT_NE(nullptr, format_);
}

void DialhookTest::UnloadHook()
{
    if (hook_)
        FreeLibrary(hook_);
    // Cleared so that TearDown can follow a test's own UnloadHook without freeing the library
    // twice.
    hook_ = nullptr;
    preprocess_ = nullptr;
    immediate_ = nullptr;
    format_ = nullptr;
}

DWORD DialhookTest::Preprocess(Request &r, DWORD first, DWORD third)
{
    return preprocess_(first, r.dest.c_str(), third, &r.rec);
}

}  // namespace dialhook_testing
