/*
 * Moves whole files between disk and memory: ReadInputFile fills a string in blocks, ending early
 * on a wrong start or an oversized input, and WriteFileReplacing swaps a complete new file in for
 * the old one. The InputKind constants tie a size limit to a start check, and ReadInputFile
 * repeats that check on the growing text until it gets a definite answer. WriteFileReplacing hands
 * the bytes to WriteAll, which can imitate a full disk when the image's settings ask for it.
 * Failures come back as false with a sentence in *why, built from an errno value kept at the point
 * of failure.
 */
#include "fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "device/store.h"
#include "regfile.h"

namespace handset {
namespace {

// Turns the .reg reader's own verdict into the 1, 0 and -1 that InputKind expects; on a refusal
// the reason is the one CheckStart wrote.
int RegStart(const std::string &head, std::string *why)
{
    switch (regfile::CheckStart(head, why)) {
    case regfile::StartCheck::Starts: return 1;
    case regfile::StartCheck::Refused: return 0;
    case regfile::StartCheck::Undecided: return -1;
    }
    return -1;
}

// A vCard file starts, after a UTF-8 byte order mark and blank lines, with
// BEGIN:VCARD (any case).
int VCardStart(const std::string &head, std::string *why)
{
    size_t i = head.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // strchr also matches the terminating NUL of its list, so the extra test of head[i] keeps a
    // NUL byte from being skipped as if it were blank.
    while (i < head.size() && strchr(" \t\r\n", head[i]) && head[i])
        ++i;
    static const char kBegin[] = "BEGIN:VCARD";
    // A head that matches but runs out, such as "BEGIN:VC", gives -1 so that the caller asks again
    // with more bytes. The cast is needed because toupper is undefined for negative char values.
    for (size_t n = 0; kBegin[n]; ++n, ++i) {
        if (i >= head.size())
            return -1;
        if (toupper((unsigned char)head[i]) != kBegin[n]) {
            *why = "not a vCard file: it must start with BEGIN:VCARD";
            return 0;
        }
    }
    return 1;
}

std::string MiB(size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// The fault that makes the writer fail as a full disk does.
bool WriteFaultSet()
{
    std::string dir = device::ImageDir();
    struct stat st;
    // Without a device.db there is no setting to look up, so the store is not asked for.
    if (stat((dir + "/device.db").c_str(), &st) != 0)
        return false;
    device::Store *store = device::Store::Get();
    return store && store->Setting("fault.handset.write", "") == "nospace";
}

// Writes in chunks of at most 4096 bytes. With the fault on, 10000 bytes give a threshold of 5001:
// the first chunk ends at 4096 and is written, the second would end at 8192 and fails with ENOSPC,
// leaving a partial file.
bool WriteAll(int fd, const std::string &data, bool fault, int *error)
{
    size_t done = 0;
    while (done < data.size()) {
        size_t chunk = std::min<size_t>(data.size() - done, 4096);
        if (fault && done + chunk >= data.size() / 2 + 1) {
            *error = ENOSPC;
            return false;
        }
        ssize_t n = write(fd, data.data() + done, chunk);
        // An interrupted call wrote nothing, so the same chunk is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes sets no errno and would loop forever, so it is reported as a full
        // disk.
        if (n <= 0) {
            *error = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += (size_t)n;
    }
    // Reached with the fault on only for empty data, which skips the loop.
    if (fault) {
        *error = ENOSPC;
        return false;
    }
    return true;
}

}  // namespace

const InputKind kRegInput = {".reg file", (size_t)64 << 20, RegStart};
const InputKind kVCardInput = {"vCard file", (size_t)16 << 20, VCardStart};

std::string SystemCause(int error) { return strerror(error); }

bool ReadInputFile(const std::string &path, const InputKind &kind, std::string *out, std::string *why)
{
    bool from_stdin = path == "-";
    FILE *f = from_stdin ? stdin : fopen(path.c_str(), "rb");
    if (!f) {
        *why = "cannot open " + path + ": " + SystemCause(errno);
        return false;
    }
    out->clear();
    bool ok = true, decided = !kind.check_start;
    char buf[65536];
    size_t n;
    while (ok && (n = fread(buf, 1, sizeof buf, f)) > 0) {
        // Tested before the append, so *out never grows past the limit; a file of exactly the
        // limit is accepted.
        if (out->size() + n > kind.limit) {
            *why = path + ": larger than " + MiB(kind.limit) + ", the most a " + kind.name + " may hold";
            ok = false;
            break;
        }
        out->append(buf, n);
        if (!decided) {
            std::string reason;
            // The check sees all bytes read so far, not just the last block. A file that ends
            // while the verdict is still -1 counts as read, and its content is left for the caller
            // to judge.
            int verdict = kind.check_start(*out, &reason);
            if (verdict == 0) {
                *why = path + ":1: " + reason;
                ok = false;
            }
            decided = verdict == 1;
        }
    }
    if (ok && ferror(f)) {
        *why = "cannot read " + path + ": " + SystemCause(errno);
        ok = false;
    }
    if (!from_stdin)
        fclose(f);
    if (!ok)
        out->clear();
    return ok;
}

bool WriteFileReplacing(const std::string &path, const std::string &data, std::string *why)
{
    size_t slash = path.rfind('/');
    // "a.reg" gives ".", "/a.reg" gives "/" and "out/a.reg" gives "out".
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) {
        *why = "cannot write " + path + ": the folder " + dir + " cannot be reached: " + SystemCause(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = "cannot write " + path + ": " + dir + " is not a folder";
        return false;
    }
    mode_t mode;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            *why = "cannot write " + path + ": it is a folder";
            return false;
        }
        mode = st.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is put back at once. A umask of 022
        // gives mode 0644.
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    std::string temp = path + ".handset-XXXXXX";
    // mkstemp writes the chosen name over the six X's, so temp afterwards holds the real path for
    // rename and unlink.
    int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        *why = "cannot write " + path + ": " + SystemCause(errno);
        return false;
    }
    int error = 0;
    bool ok = WriteAll(fd, data, WriteFaultSet(), &error);
    // mkstemp creates the file readable by its owner alone, so the wanted mode has to be set
    // before the rename. The cause is copied to error at each step because later calls may change
    // errno.
    if (ok && fchmod(fd, mode) != 0)
        ok = false, error = errno;
    if (ok && fsync(fd) != 0)
        ok = false, error = errno;
    // The descriptor is closed on failure too, but an earlier error is kept over one from close.
    if (close(fd) != 0 && ok)
        ok = false, error = errno;
    if (ok && rename(temp.c_str(), path.c_str()) != 0)
        ok = false, error = errno;
    if (!ok) {
        unlink(temp.c_str());
        *why = "cannot write " + path + ": " + SystemCause(error) + " (the file is as it was)";
        return false;
    }
    return true;
}

}  // namespace handset
