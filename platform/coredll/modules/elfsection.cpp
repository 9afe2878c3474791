/*
 * Finds a section by name in an ELF file and copies out its bytes. ReadElfSection checks the
 * identification bytes, takes the section table's position from the 32- or 64-bit header, loads
 * the section name table, then scans the headers in order until a name matches. File contents come
 * in through File::Read, which refuses ranges outside the size taken from fstat, so f.size must be
 * set before the first read.
 */
#include "modules/elfsection.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace wince {
namespace {

// Resource sections are small; anything larger is refused rather than read.
constexpr uint64_t kMaxSection = 64u << 20;

struct File {
    int fd = -1;
    uint64_t size = 0;
    ~File()
    {
        if (fd >= 0)
            close(fd);
    }
    bool Read(uint64_t offset, void *buf, uint64_t n) const
    {
        // Subtracting avoids the wrap that offset + n could suffer: with size 100 and offset 90, n
        // = 20 fails because 20 > 10.
        if (offset > size || n > size - offset)
            return false;
        uint8_t *p = static_cast<uint8_t *>(buf);
        // pread may return fewer bytes than asked, so the loop continues; end of file here counts
        // as failure.
        while (n > 0) {
            ssize_t r = pread(fd, p, n, (off_t)offset);
            if (r <= 0)
                return false;
            p += r;
            offset += (uint64_t)r;
            n -= (uint64_t)r;
        }
        return true;
    }
};

struct Section {
    uint32_t name = 0;
    uint32_t type = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t link = 0;
};

bool ReadSection(const File &f, bool is64, uint64_t at, Section *s)
{
    if (is64) {
        Elf64_Shdr h;
        if (!f.Read(at, &h, sizeof h))
            return false;
        *s = {h.sh_name, h.sh_type, h.sh_offset, h.sh_size, h.sh_link};
    } else {
        Elf32_Shdr h;
        if (!f.Read(at, &h, sizeof h))
            return false;
        *s = {h.sh_name, h.sh_type, h.sh_offset, h.sh_size, h.sh_link};
    }
    return true;
}

}  // namespace

ElfSectionResult ReadElfSection(const std::string &host_path, const char *name, std::vector<uint8_t> *out)
{
    out->clear();
    File f;
    f.fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (f.fd < 0 || fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return ElfSectionResult::NotElf;
    f.size = (uint64_t)st.st_size;
    unsigned char ident[EI_NIDENT];
    // Headers are read straight into structs without byte swapping, hence little-endian only.
    if (!f.Read(0, ident, sizeof ident) || memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_DATA] != ELFDATA2LSB)
        return ElfSectionResult::NotElf;
    const bool is64 = ident[EI_CLASS] == ELFCLASS64;
    if (!is64 && ident[EI_CLASS] != ELFCLASS32)
        return ElfSectionResult::NotElf;
    uint64_t shoff;
    uint32_t shentsize, shnum, shstrndx;
    if (is64) {
        Elf64_Ehdr h;
        if (!f.Read(0, &h, sizeof h))
            return ElfSectionResult::NotElf;
        shoff = h.e_shoff, shentsize = h.e_shentsize, shnum = h.e_shnum, shstrndx = h.e_shstrndx;
    } else {
        Elf32_Ehdr h;
        if (!f.Read(0, &h, sizeof h))
            return ElfSectionResult::NotElf;
        shoff = h.e_shoff, shentsize = h.e_shentsize, shnum = h.e_shnum, shstrndx = h.e_shstrndx;
    }
    const uint32_t need = is64 ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
    if (shoff == 0)
        return ElfSectionResult::NoSection;
    // Larger entries are accepted: shentsize is the stride, while only the known header is read
    // from each.
    if (shentsize < need)
        return ElfSectionResult::NotElf;
    // Large section counts and string table indexes live in section 0.
    Section zero;
    if (!ReadSection(f, is64, shoff, &zero))
        return ElfSectionResult::NotElf;
    // A count above 0xFFFFFF becomes 0, which the check below refuses.
    if (shnum == 0)
        shnum = zero.size > 0xFFFFFF ? 0 : (uint32_t)zero.size;
    if (shstrndx == SHN_XINDEX)
        shstrndx = zero.link;
    // With 1000 bytes, shoff 900 and two 64-byte headers, 128 > 100 is refused.
    if (shnum == 0 || shstrndx >= shnum || (uint64_t)shnum * shentsize > f.size - (shoff > f.size ? f.size : shoff))
        return ElfSectionResult::NotElf;
    Section strtab;
    if (!ReadSection(f, is64, shoff + (uint64_t)shstrndx * shentsize, &strtab) || strtab.size > kMaxSection)
        return ElfSectionResult::NotElf;
    // The extra zero byte ends the last name even if the table lacks its terminator, so strlen
    // below stays inside the buffer.
    std::vector<char> names(strtab.size + 1, 0);
    if (!f.Read(strtab.offset, names.data(), strtab.size))
        return ElfSectionResult::NotElf;
    const size_t name_len = strlen(name);
    // Entry 0 is the reserved null section, never a match.
    for (uint32_t i = 1; i < shnum; ++i) {
        Section s;
        if (!ReadSection(f, is64, shoff + (uint64_t)i * shentsize, &s))
            return ElfSectionResult::NotElf;
        if (s.name >= strtab.size || strlen(&names[s.name]) != name_len || memcmp(&names[s.name], name, name_len) != 0)
            continue;
        // SHT_NOBITS sections occupy no file bytes, so there is nothing to copy. The first match
        // decides the result; later sections are not tried.
        if (s.type == SHT_NOBITS || s.size > kMaxSection)
            return ElfSectionResult::NotElf;
        out->resize(s.size);
        if (!f.Read(s.offset, out->data(), s.size)) {
            out->clear();
            return ElfSectionResult::NotElf;
        }
        return ElfSectionResult::Found;
    }
    return ElfSectionResult::NoSection;
}

}  // namespace wince
