// What the handset's fuzz targets share: a check that stops the run with the
// target's name and what failed, and the line count of a file's text (LF,
// CRLF or a lone CR ends a line) that a refusal's line number must lie in.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzcheck {

inline void Check(const char *target, bool ok, const char *what)
{
    if (!ok) {
        fprintf(stderr, "%s: %s\n", target, what);
        abort();
    }
}

inline int CountLines(const std::string &s)
{
    int n = 1;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '\n' || (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n')))
            ++n;
    return n;
}

}  // namespace fuzzcheck
