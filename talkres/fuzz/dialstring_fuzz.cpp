// libFuzzer target for FilterDialString, the filter that turns a typed
// forwarding number into the dial string sent to the network.
//
// Input: the number as UTF-16LE units (an odd last byte is dropped, a zero
// unit ends it as it would in an edit control's text). The result is
// checked against a one-pass model of the filter: never null, terminated
// within its buffer, exactly the kept characters of the number in their
// order (an upper-case P as p) up to the buffer's capacity, and empty when
// nothing is kept.
//
// Build and run (new findings go to the scratch folder; keep the ones worth
// keeping in talkres/fuzz/corpus/dialstring, which dialstring_corpus
// replays in every build):
//   cmake --preset fuzz && cmake --build build/fuzz --target dialstring_fuzz
//   mkdir -p /tmp/dialstring-corpus && build/fuzz/bin/dialstring_fuzz /tmp/dialstring-corpus talkres/fuzz/corpus/dialstring

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "forwarding/forwarding.h"

namespace {

[[noreturn]] void Fail(const char *what)
{
    fprintf(stderr, "dial string: %s\n", what);
    abort();
}

std::u16string Model(const std::u16string &number)
{
    std::u16string out;
    for (char16_t c : number) {
        if (out.size() == CF_DIALSTRING_UNITS - 1)
            break;
        if (c == u'P')
            c = u'p';
        if ((c >= u'0' && c <= u'9') || c == u'+' || c == u'*' || c == u'#' || c == u'p')
            out.push_back(c);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::u16string number;
    for (size_t i = 0; i + 1 < size; i += 2) {
        char16_t c = (char16_t)(data[i] | (data[i + 1] << 8));
        if (c == 0)
            break;
        number.push_back(c);
    }
    const WCHAR *result = FilterDialString(number.c_str());
    if (!result)
        Fail("null result");
    size_t n = 0;
    while (n < CF_DIALSTRING_UNITS && result[n])
        ++n;
    if (n == CF_DIALSTRING_UNITS)
        Fail("result not terminated inside its buffer");
    const std::u16string expect = Model(number);
    if (std::u16string(result, n) != expect)
        Fail("result differs from the kept characters");
    return 0;
}
