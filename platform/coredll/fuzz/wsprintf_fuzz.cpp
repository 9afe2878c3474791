// Fuzz target for wsprintfW's format parsing. Each input byte is one UTF-16
// unit of the format (so the corpus files are readable text). The call gets
// enough arguments for every conversion the format can hold: each is a
// pointer to a short string that also reads as an int and as a char string,
// so any format is a valid call. Checks: the output stays inside the
// formatter's 1024 units, is terminated where the result says, and the
// result is never negative.

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

const WCHAR kArg[] = {u'a', u'b', 0, 0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<WCHAR> fmt(data, data + size);
    fmt.push_back(0);
    size_t percents = 0;
    for (WCHAR c : fmt)
        percents += c == u'%';
    // Every conversion takes at most one argument; 16 are supplied.
    if (percents > 16)
        return 0;
    // Exactly the formatter's limit, on the heap, so an overrun is caught.
    WCHAR *out = new WCHAR[WSPRINTF_MAX_UNITS];
    const WCHAR *a = kArg;
    int n = wsprintfW(out, fmt.data(), a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a);
    if (n < 0 || n >= WSPRINTF_MAX_UNITS || out[n] != 0)
        abort();
    delete[] out;
    return 0;
}
