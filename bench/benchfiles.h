// Files of the timed tool runs: a folder for a run's images and a plain
// file copy (of an image's database, to work on a copy).
#pragma once

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace benchfiles {

// A new folder what-XXXXXX under $BENCH_TMPDIR, else $TMPDIR, else /tmp;
// "" when it cannot be made.
inline std::string MakeTempDir(const char *what)
{
    const char *base = getenv("BENCH_TMPDIR");
    if (!base || !*base)
        base = getenv("TMPDIR");
    if (!base || !*base)
        base = "/tmp";
    std::string t = std::string(base) + "/" + what + "-XXXXXX";
    return mkdtemp(&t[0]) ? t : std::string();
}

// Copies from to to; with missing_ok a file that is not there copies as
// nothing (an image's log that was never made). False when it failed.
inline bool CopyFile(const std::string &from, const std::string &to, bool missing_ok = false)
{
    FILE *in = fopen(from.c_str(), "rb");
    if (!in)
        return missing_ok && errno == ENOENT;
    FILE *out = fopen(to.c_str(), "wb");
    bool ok = out != nullptr;
    char buf[1 << 16];
    size_t got;
    while (ok && (got = fread(buf, 1, sizeof buf, in)) > 0)
        ok = fwrite(buf, 1, got, out) == got;
    fclose(in);
    if (out)
        ok = fclose(out) == 0 && ok;
    return ok;
}

}  // namespace benchfiles
