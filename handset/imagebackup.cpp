// The backup archive's writer and reader (see imagebackup.h).

#include "imagebackup.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>

namespace handset {
namespace {

// Headers take one block, and file data is padded with zeros to a whole number of them.
constexpr size_t kBlock = 512;
const char kFormatMember[] = "handset-backup";
const char kFormatLine[] = "handset image backup 1\n";
const char kSumsMember[] = "handset-backup.sums";
// That is 8589934591 bytes, one less than 8 GiB, and the largest value that the 12-byte size field
// holds beside its NUL.
constexpr uint64_t kMaxMemberSize = 077777777777ull;  // 11 octal digits

// The 64-bit FNV-1a hash: xor a byte, then multiply, with the product wrapping modulo 2 to the
// 64th. Its results are stored in archives, so a change here makes existing backups fail their
// sums. The unsigned char keeps bytes from 0x80 up from being sign-extended.
uint64_t Fnv1a64(const std::string &data)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : data) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

// Sixteen lower-case digits with leading zeros. The reader compares this text and not the number,
// so the form must stay fixed.
std::string HashText(const std::string &data)
{
    char buf[17];
    snprintf(buf, sizeof buf, "%016llx", (unsigned long long)Fnv1a64(data));
    return buf;
}

// 0644 in a field of 8 becomes "0000644" and a NUL. A value with more digits would lose its last
// ones, which is why AppendMember checks the size first.
void PutOctal(char *field, size_t width, uint64_t v)
{
    // width-1 digits and a NUL.
    snprintf(field, width, "%0*llo", (int)(width - 1), (unsigned long long)v);
}

// Splits a member name into ustar's prefix and name fields.
bool SplitName(const std::string &name, std::string *prefix, std::string *rest)
{
    if (name.size() <= 100) {
        prefix->clear();
        *rest = name;
        return true;
    }
    // Takes the first slash that leaves both halves short enough; the slash itself is not stored.
    // In a 150-byte name with slashes at 4 and 60, the first leaves 145 bytes and is passed over,
    // the second leaves 89 and is used. A folder's closing slash cannot be the split, as the name
    // field would be empty.
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
        if (slash <= 155 && name.size() - slash - 1 <= 100 && slash + 1 < name.size()) {
            *prefix = name.substr(0, slash);
            *rest = name.substr(slash + 1);
            return true;
        }
    }
    return false;
}

// Appends one header and, for a file, its padded data. The checks all come before the first
// append, so a refused member adds nothing to *out.
bool AppendMember(std::string *out, const std::string &name, bool folder, const std::string &data,
                  std::string *why)
{
    std::string stored = folder ? name + "/" : name;
    std::string prefix, rest;
    // A line break would split the member's line in the sums, and a NUL would end the name early
    // in its header field.
    if (name.find('\n') != std::string::npos || name.find('\0') != std::string::npos) {
        *why = "the file name '" + name + "' holds a line break or a NUL, which the archive cannot keep";
        return false;
    }
    if (!SplitName(stored, &prefix, &rest)) {
        *why = "the file name '" + name + "' is too long for the archive (255 bytes, parts of 100)";
        return false;
    }
    if (data.size() > kMaxMemberSize) {
        *why = "the file '" + name + "' is larger than the archive's 8 GiB per file";
        return false;
    }
    char h[kBlock];
    memset(h, 0, sizeof h);
    // A name of exactly 100 bytes fills the field and has no NUL after it; FieldText reads it back
    // by stopping at the width.
    memcpy(h, rest.data(), rest.size());
    PutOctal(h + 100, 8, folder ? 0755 : 0644);
    // Owner, group and, further down, the time are written as zero, so the same members in the
    // same order give the same bytes.
    PutOctal(h + 108, 8, 0);
    PutOctal(h + 116, 8, 0);
    PutOctal(h + 124, 12, folder ? 0 : data.size());
    PutOctal(h + 136, 12, 0);
    h[156] = folder ? '5' : '0';
    memcpy(h + 257, "ustar", 6);
    memcpy(h + 263, "00", 2);
    memcpy(h + 345, prefix.data(), prefix.size());
    // The checksum counts its own field as eight spaces, so this step must follow the last change
    // to the other fields. The sum is at most 512 times 255, or 377000 in octal, and so fits six
    // digits.
    memset(h + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : h)
        sum += c;
    snprintf(h + 148, 8, "%06o", sum);  // six digits, a NUL, and the space already there
    out->append(h, kBlock);
    if (!folder) {
        out->append(data);
        // 513 bytes of data get 511 zeros. The outer remainder turns a full block of padding into
        // none when the data ends on a block boundary or is empty.
        out->append((kBlock - data.size() % kBlock) % kBlock, '\0');
    }
    return true;
}

// A header's numeric field: octal digits, with leading spaces, ended by a
// NUL or a space (or the field's end).
bool ReadOctal(const char *field, size_t width, uint64_t *out)
{
    size_t i = 0;
    while (i < width && field[i] == ' ')
        ++i;
    uint64_t v = 0;
    size_t digits = 0;
    for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i, ++digits) {
        // Tested before the multiplication, which would otherwise push the top three bits out
        // unnoticed.
        if (v > (UINT64_MAX >> 3))
            return false;
        v = v * 8 + (uint64_t)(field[i] - '0');
    }
    // A field without digits is refused, and so is one with a stray character after them, such as
    // "644x".
    if (digits == 0 || (i < width && field[i] != '\0' && field[i] != ' '))
        return false;
    *out = v;
    return true;
}

std::string FieldText(const char *field, size_t width)
{
    size_t n = 0;
    while (n < width && field[n])
        ++n;
    return std::string(field, n);
}

bool AllZero(const char *p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i])
            return false;
    return true;
}

// device.db, root, or a name below root/ without empty, "." or ".." parts.
bool SafeName(const std::string &name)
{
    if (name == "device.db" || name == "root")
        return true;
    if (name.compare(0, 5, "root/") != 0)
        return false;
    // Starts just after "root/" and looks at one part per turn. "root/a//b" and "root/a/" both
    // fail on an empty part. A backslash is refused because it separates folders in a device path
    // and would make several parts out of one.
    size_t start = 5;
    for (;;) {
        size_t end = name.find('/', start);
        std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string::npos)
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

// The first header must be the format member: anything else is no backup.
int CheckBackupStart(const std::string &head, std::string *why)
{
    // The decision needs the whole first header. A shorter file stays undecided here, and
    // ReadBackupArchive then reports it as truncated.
    if (head.size() < kBlock)
        return -1;
    if (FieldText(head.data(), 100) != kFormatMember || memcmp(head.data() + 257, "ustar", 5) != 0) {
        *why = "not a handset image backup (no handset-backup member at its start)";
        return 0;
    }
    return 1;
}

}  // namespace

const InputKind kBackupInput = {"image backup", (size_t)4 << 30, CheckBackupStart};

// Writes the format member, the given members in their order, the sums and two zero blocks; the
// reader insists on the first and last of these places. After a failure *out may hold part of an
// archive.
bool WriteBackupArchive(const std::vector<ArchiveMember> &members, std::string *out, std::string *why)
{
    out->clear();
    std::string sums;
    if (!AppendMember(out, kFormatMember, false, kFormatLine, why))
        return false;
    for (const auto &m : members) {
        if (!AppendMember(out, m.name, m.folder, m.data, why))
            return false;
        // The name comes last because it may contain spaces. An empty file root/a gives
        // "cbf29ce484222325 0 root/a". Folders get no line, having no data to check.
        if (!m.folder)
            sums += HashText(m.data) + " " + std::to_string(m.data.size()) + " " + m.name + "\n";
    }
    if (!AppendMember(out, kSumsMember, false, sums, why))
        return false;
    out->append(2 * kBlock, '\0');
    return true;
}

// Walks the archive once, checking the headers and collecting the members, then compares the files
// with the sums. Members are added as they are met, so *members can be partly filled after a
// failure and is meant for use only after true.
bool ReadBackupArchive(const std::string &bytes, std::vector<ArchiveMember> *members, std::string *why)
{
    members->clear();
    size_t pos = 0;
    bool format_seen = false, sums_seen = false, db_seen = false;
    std::map<std::string, size_t> files;  // name -> index in *members
    std::string sums;
    auto truncated = [&](const std::string &where) {
        *why = "the archive is truncated (it ends " + where + ")";
        return false;
    };
    for (;;) {
        // pos is kept at or below the size by the check after each member, so this subtraction
        // cannot wrap.
        if (bytes.size() - pos < kBlock)
            return truncated(sums_seen ? "before its end blocks" : "before its last member");
        const char *h = bytes.data() + pos;
        // A zero block ends the archive. The sums must have come before it and at least one more
        // zero block must follow; further zeros are accepted, any other byte is not.
        if (AllZero(h, kBlock)) {
            if (!sums_seen) {
                *why = "the archive ends without its handset-backup.sums member";
                return false;
            }
            if (bytes.size() - pos < 2 * kBlock)
                return truncated("inside its end blocks");
            if (!AllZero(h, bytes.size() - pos)) {
                *why = "the archive goes on after its end blocks";
                return false;
            }
            break;
        }
        std::string at = "at byte " + std::to_string(pos);
        if (sums_seen) {
            *why = "the archive holds a member after handset-backup.sums (" + at + ")";
            return false;
        }
        uint64_t stored_sum = 0, size = 0;
        unsigned sum = 0;
        // Adds up the header as the writer did, with the checksum's own eight bytes taken as
        // spaces. This precedes any use of the name and type, so a damaged header is reported as
        // such.
        for (size_t i = 0; i < kBlock; ++i)
            sum += (i >= 148 && i < 156) ? ' ' : (unsigned char)h[i];
        if (memcmp(h + 257, "ustar", 5) != 0 || !ReadOctal(h + 148, 8, &stored_sum) || stored_sum != sum ||
            !ReadOctal(h + 124, 12, &size)) {
            *why = "the archive is damaged: a member header " + at + " does not check";
            return false;
        }
        std::string prefix = FieldText(h + 345, 155), name = FieldText(h, 100);
        // Puts back the slash that SplitName left out.
        if (!prefix.empty())
            name = prefix + "/" + name;
        char type = h[156];
        bool folder = type == '5';
        // Removes the slash that AppendMember adds to folders, so "root/" is compared as "root".
        if (folder && !name.empty() && name.back() == '/')
            name.pop_back();
        if (!format_seen && name != kFormatMember) {
            *why = "not a handset image backup (no handset-backup member at its start)";
            return false;
        }
        // A NUL type is the older tar mark for an ordinary file. Links and devices are refused.
        if (type != '0' && type != '\0' && type != '5') {
            *why = "the member '" + name + "' is neither a file nor a folder";
            return false;
        }
        // A folder has no data blocks, whatever its size field says.
        if (folder)
            size = 0;
        // Subtracts from what is left instead of adding to pos, so a huge size in the header
        // cannot wrap round and pass.
        if (size > bytes.size() - pos - kBlock)
            return truncated("inside the member '" + name + "'");
        std::string data = bytes.substr(pos + kBlock, size);
        // Rounds the data up to whole blocks: a size of 513 moves pos by 512 for the header and
        // 1024 for the data. The check that follows catches an archive cut off inside the padding.
        pos += kBlock + (size + kBlock - 1) / kBlock * kBlock;
        if (pos > bytes.size())
            return truncated("inside the member '" + name + "'");
        if (!format_seen) {
            // The first 21 characters are the line without its number. A match here with a
            // difference later means a backup of another format, which gets its own message.
            if (data.compare(0, 21, kFormatLine, 21) != 0) {
                *why = "not a handset image backup (its first member is not the format line)";
                return false;
            }
            if (data != kFormatLine) {
                *why = "a backup of another format (" + data.substr(0, data.find('\n')) +
                       "): made by a newer handset?";
                return false;
            }
            format_seen = true;
            continue;
        }
        if (name == kSumsMember && !folder) {
            // Kept for after the loop, when the list of files is complete.
            sums = data;
            sums_seen = true;
            continue;
        }
        // SafeName judges the name alone, so the two fixed names are also held to their type:
        // device.db must be a file and root a folder.
        if (!SafeName(name) || (folder && name == "device.db") || (!folder && name == "root")) {
            *why = "the member '" + name + "' has no place in an image (device.db and root/ only)";
            return false;
        }
        for (const auto &m : *members) {
            if (m.name == name) {
                *why = "the member '" + name + "' comes twice";
                return false;
            }
        }
        db_seen = db_seen || name == "device.db";
        // Recorded before the push, when the size is still the index the new member will get.
        if (!folder)
            files[name] = members->size();
        members->push_back({name, folder, std::move(data)});
    }
    if (!db_seen) {
        *why = "the archive holds no device.db";
        return false;
    }
    // Every file once in the sums, with its size and hash.
    for (size_t start = 0; start < sums.size();) {
        size_t end = sums.find('\n', start);
        if (end == std::string::npos) {
            *why = "the archive is damaged: handset-backup.sums ends inside a line";
            return false;
        }
        std::string line = sums.substr(start, end - start);
        start = end + 1;
        // Splits at the first two spaces and takes the rest as the name, so "root/a b" stays
        // whole. When there is no first space, b is npos as well and one test covers both.
        size_t a = line.find(' '), b = a == std::string::npos ? a : line.find(' ', a + 1);
        if (b == std::string::npos) {
            *why = "the archive is damaged: a line of handset-backup.sums cannot be read";
            return false;
        }
        std::string hash = line.substr(0, a), size = line.substr(a + 1, b - a - 1), name = line.substr(b + 1);
        auto it = files.find(name);
        if (it == files.end()) {
            *why = "the archive is damaged: handset-backup.sums lists '" + name + "', which it does not hold";
            return false;
        }
        const std::string &data = (*members)[it->second].data;
        // The size is compared as text, so "012" does not match 12 bytes.
        if (size != std::to_string(data.size()) || hash != HashText(data)) {
            *why = "the archive is damaged: the member '" + name + "' does not match its sum";
            return false;
        }
        // A file leaves the map once its line has matched. A second line for it is then refused as
        // unknown, and whatever remains at the end had no line at all.
        files.erase(it);
    }
    if (!files.empty()) {
        *why = "the archive is damaged: handset-backup.sums does not list every file";
        return false;
    }
    return true;
}

}  // namespace handset
