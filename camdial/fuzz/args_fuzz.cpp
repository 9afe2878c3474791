// libFuzzer target for the launcher's argument splitter.
//
// Input: the first byte is the length of the program path in UTF-16 units
// (modulo 64); the path and then the command line follow as UTF-16LE units
// (an odd last byte is dropped, a zero unit ends the string as it would on
// the device). The block is checked against the splitter's contract:
// argument 0 is the path, the arguments are those of a one-pass model of the
// quote rule, every pointer and string lies inside the block, the strings
// follow the pointers without overlap, and the block is exactly as large as
// its contents.
//
// Build and run (new findings go to the scratch folder; keep the ones worth
// keeping in camdial/fuzz/corpus, which camdial_tests replays):
//   cmake --preset fuzz && cmake --build build/fuzz --target camdial_args_fuzz
//   mkdir -p /tmp/args-corpus && build/fuzz/bin/camdial_args_fuzz /tmp/args-corpus camdial/fuzz/corpus

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "args.h"

namespace {

[[noreturn]] void Fail(const char *what)
{
    fprintf(stderr, "argument list: %s\n", what);
    abort();
}

std::u16string Units(const uint8_t *data, size_t n)
{
    std::u16string s;
    for (size_t i = 0; i + 1 < n; i += 2) {
        char16_t c = (char16_t)(data[i] | (data[i + 1] << 8));
        if (c == 0)
            break;
        s.push_back(c);
    }
    return s;
}

// The quote rule written as one pass over the line.
std::vector<std::u16string> Model(const std::u16string &line)
{
    std::vector<std::u16string> out;
    bool in_arg = false, quoted = false;
    for (char16_t c : line) {
        bool space = iswctype(c, _SPACE) != 0;
        if (!in_arg) {
            if (space)
                continue;
            in_arg = true;
            quoted = false;
            out.emplace_back();
        }
        if (c == u'"')
            quoted = !quoted;
        else if (space && !quoted)
            in_arg = false;
        else
            out.back().push_back(c);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    size_t path_units = data[0] % 64;
    size_t path_bytes = path_units * 2 < size - 1 ? path_units * 2 : (size - 1) & ~(size_t)1;
    std::u16string path = Units(data + 1, path_bytes);
    std::u16string line = Units(data + 1 + path_bytes, size - 1 - path_bytes);

    int argc = -1;
    LPWSTR *argv = BuildArgumentList(path.c_str(), line.c_str(), &argc);
    if (!argv)
        Fail("no block for a small line");
    std::vector<std::u16string> expect = Model(line);
    if (argc != (int)expect.size() + 1)
        Fail("argument count");
    if (argv[argc] != nullptr)
        Fail("no null pointer after the last argument");

    const BYTE *begin = (const BYTE *)argv;
    const BYTE *end = begin + LocalSize(argv);
    const BYTE *strings = (const BYTE *)(argv + argc + 1);
    const BYTE *cursor = strings;
    for (int i = 0; i < argc; ++i) {
        const BYTE *s = (const BYTE *)argv[i];
        // Strings follow the pointers, in order, without gaps or overlap.
        if (s != cursor || s < strings || s >= end)
            Fail("string outside the block or out of order");
        size_t n = 0;
        while ((const BYTE *)(argv[i] + n) < end && argv[i][n])
            ++n;
        if ((const BYTE *)(argv[i] + n) >= end)
            Fail("string not terminated inside the block");
        std::u16string got(argv[i], n);
        if (got != (i == 0 ? path : expect[(size_t)i - 1]))
            Fail(i == 0 ? "argument 0 is not the path" : "argument differs from the quote rule");
        cursor = (const BYTE *)(argv[i] + n + 1);
    }
    if (cursor != end)
        Fail("block size does not match its contents");
    LocalFree(argv);
    return 0;
}
