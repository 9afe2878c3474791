// How every verb of the handset reads the files it is given and writes the
// files it makes, so that a hostile or unlucky input or a full disk gets a
// clear answer instead of a hang, a process the size of the input, or a
// damaged file.
//
// Reading streams the file and stops early: at the first bytes that cannot
// start a file of the kind (/dev/zero is not a .reg file), and at the kind's
// size limit. Writing puts the data in a temporary file beside the target
// (same folder, so the rename stays on one file system), flushes it to the
// disk and renames it over the target only then: a failure leaves the old
// file as it was, and no partial file behind.
#pragma once

#include <cstddef>
#include <string>

namespace handset {

// What a verb reads: a name for messages, the most it takes, and the check of
// the first bytes (null: any start).
struct InputKind {
    const char *name;  // ".reg file", "vCard file"
    size_t limit;      // bytes
    // Starts (1), cannot start such a file (0, with *why), cannot tell yet (-1).
    int (*check_start)(const std::string &head, std::string *why);
};

// The .reg files of reg import and image init: up to 64 MiB.
extern const InputKind kRegInput;
// The vCard files of contacts import and image init: up to 16 MiB.
extern const InputKind kVCardInput;

// Reads a whole file ("-": standard input) of a kind. False with *why
// ("PATH: reason") when it cannot be opened or read, does not start as the
// kind does, or is larger than the kind's limit.
bool ReadInputFile(const std::string &path, const InputKind &kind, std::string *out, std::string *why);

// Writes data to path as described above, keeping the mode of a file that is
// there (a new file gets 0666 less the umask). False with *why naming the
// file and the system's reason ("No space left on device"). The test-only
// setting fault.handset.write=nospace makes the write fail as a full disk
// does, after part of the data.
bool WriteFileReplacing(const std::string &path, const std::string &data, std::string *why);

// The system's words for an errno value: "No space left on device".
std::string SystemCause(int error);

}  // namespace handset
