// The archive of handset image backup and image restore: one file holding
// an image's database and its root/ folder.
//
// It is a POSIX tar file (ustar headers, 512-byte blocks), so ordinary tools
// can list and unpack it, written and read by the small writer and reader
// here. Its members, in this order:
//
//   handset-backup        the line "handset image backup 1" (the format)
//   device.db             the database as one moment left it (no log)
//   root/, root/...       the image's file system: folders and files
//   handset-backup.sums   a line "HASH SIZE NAME" for every file member
//                         before it (HASH: FNV-1a 64, 16 hex digits)
//
// and the two zero blocks that end a tar file. A reader takes nothing but
// this: an archive without the first member is foreign, one that ends
// before the sums and the end blocks is truncated, a member whose bytes do
// not match its sum is damaged; member names are device.db or lie below
// root/, never with "..", "." or empty parts; members are plain files and
// folders only.
#pragma once

#include <string>
#include <vector>

#include "fileio.h"

namespace handset {

struct ArchiveMember {
    std::string name;  // "device.db", "root/Windows/x.dll"; folders without the trailing '/'
    bool folder = false;
    std::string data;  // a file's bytes
};

// Archives up to 4 GiB are read (the whole archive is held in memory).
extern const InputKind kBackupInput;

// The archive of members (device.db first, then root/'s members, folders
// before what they hold): false with *why when a name cannot be stored
// (over 255 bytes or no place to split it, a line break in it).
bool WriteBackupArchive(const std::vector<ArchiveMember> &members, std::string *out, std::string *why);

// The members of an archive as described above; false with *why (what is
// wrong, and where) for anything else.
bool ReadBackupArchive(const std::string &bytes, std::vector<ArchiveMember> *members, std::string *why);

}  // namespace handset
