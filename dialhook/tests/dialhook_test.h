// The fixture of dialhook's tests: dialhook.dll loaded as the platform loads
// it (LoadLibraryW, so its entry point chains dpext.dll when the image's ROM
// has it), its exports looked up by name, the contacts object model
// registered as in the default image and one contact in the address book.
#pragma once

#include <dialpreproc.h>
#include <pimstore.h>

#include <string>

#include "hostfixture.h"

namespace dialhook_testing {

// A contact's number, and the same number in its national form.
constexpr const char16_t *kContactNumber = u"+49 30 1234567";
constexpr const char16_t *kContactNational = u"030 1234567";
constexpr const char16_t *kStranger = u"+49 89 7654321";

// A dial request: its record and the strings it points to.
struct Request {
    explicit Request(const std::u16string &number, const char16_t *prefix_code = nullptr);
    Request(const Request &) = delete;
    std::u16string dest;
    std::u16string prefix;
    PHONEMAKECALLINFO rec;
};

class DialhookTest : public dialroad_testing::HostTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Loads dialhook.dll (after the test has chosen the ROM) and its exports.
    void LoadHook();
    void UnloadHook();

    DWORD Preprocess(Request &r, DWORD first = 0x1001, DWORD third = 0x3003);

    HMODULE hook_ = nullptr;
    PFN_PREPROCESSDIALREQUESTEX preprocess_ = nullptr;
    PFN_ISIMMEDIATEDIALREQUESTREQUIRED immediate_ = nullptr;
    PFN_PHEXTFORMATPHONENUMBER format_ = nullptr;
};

}  // namespace dialhook_testing
