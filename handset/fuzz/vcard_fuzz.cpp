// Fuzz target of the vCard reader: any bytes are either refused with a line
// number inside the file and a reason, leaving no contacts, or read into
// contacts that each have a name and only numbers with a digit.
//
// The ordinary build replays the corpus through VCardFuzzInput (the .reg
// target owns the fuzzer entry point there); the fuzz build defines the
// entry point with HANDSET_VCARD_FUZZ_ENTRY.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzzcheck.h"
#include "vcard.h"

namespace {

void Check(bool ok, const char *what) { fuzzcheck::Check("vcard_fuzz", ok, what); }

using fuzzcheck::CountLines;

}  // namespace

int VCardFuzzInput(const uint8_t *data, size_t size)
{
    std::string text((const char *)data, size);
    std::vector<pim::Contact> contacts;
    handset::VCardError error;
    if (!handset::ParseVCards(text, &contacts, &error)) {
        Check(error.line >= 1 && error.line <= CountLines(text), "an error outside the file's lines");
        Check(!error.why.empty(), "an error without a reason");
        Check(contacts.empty(), "a refused file left contacts behind");
        return 0;
    }
    for (const auto &c : contacts) {
        Check(!c.name.empty(), "a contact without a name");
        for (const auto &n : c.numbers) {
            bool digit = false;
            for (char16_t ch : n.number)
                digit = digit || (ch >= u'0' && ch <= u'9');
            Check(digit, "a number without a digit");
            Check(n.field == "mobile" || n.field == "home" || n.field == "work", "a number of an unknown field");
        }
    }
    return 0;
}

#ifdef HANDSET_VCARD_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return VCardFuzzInput(data, size); }
#endif
