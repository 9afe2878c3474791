// camdial.exe carries its application icon: icon group 101 and the icon
// images it names, compiled from camdial.rc into the program's resource
// section.

#include <elf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "testing/testsupport.h"

namespace {

constexpr uint16_t kRtIcon = 3;
constexpr uint16_t kRtGroupIcon = 14;

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The bytes of a named section of a 64-bit ELF file.
std::string Section(const std::string &elf, const char *name)
{
    if (elf.size() < sizeof(Elf64_Ehdr) || memcmp(elf.data(), ELFMAG, SELFMAG) != 0)
        return "";
    Elf64_Ehdr eh;
    memcpy(&eh, elf.data(), sizeof eh);
    auto header = [&](size_t i) {
        Elf64_Shdr sh{};
        size_t off = eh.e_shoff + i * eh.e_shentsize;
        if (off + sizeof sh <= elf.size())
            memcpy(&sh, elf.data() + off, sizeof sh);
        return sh;
    };
    Elf64_Shdr names = header(eh.e_shstrndx);
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh = header(i);
        if (names.sh_offset + sh.sh_name < elf.size() &&
            strcmp(elf.c_str() + names.sh_offset + sh.sh_name, name) == 0 && sh.sh_offset + sh.sh_size <= elf.size())
            return elf.substr(sh.sh_offset, sh.sh_size);
    }
    return "";
}

struct Resource {
    uint16_t type, id;
    std::string data;
};

// The numbered resources of a .res stream.
std::vector<Resource> ParseRes(const std::string &res)
{
    std::vector<Resource> out;
    size_t pos = 0;
    auto u32 = [&](size_t at) {
        uint32_t v;
        memcpy(&v, res.data() + at, 4);
        return v;
    };
    while (pos + 8 <= res.size()) {
        uint32_t data_size = u32(pos), header_size = u32(pos + 4);
        if (header_size < 16 || pos + header_size + data_size > res.size())
            break;
        uint16_t words[4];
        memcpy(words, res.data() + pos + 8, 8);
        // Type and name as 0xFFFF and an id; named ones are not used here.
        if (words[0] == 0xFFFF && words[2] == 0xFFFF)
            out.push_back(Resource{words[1], words[3], res.substr(pos + header_size, data_size)});
        pos += header_size + ((data_size + 3) & ~3u);
    }
    return out;
}

TEST(CamdialResourcesTest, IconGroup101NamesIconImagesOfTheProgram)
{
    std::string res = Section(ReadFile(testing_support::BinDir() + "/camdial.exe"), ".wince_rsrc");
    ASSERT_FALSE(res.empty());
    std::map<uint16_t, std::string> icons;
    const Resource *group = nullptr;
    std::vector<Resource> all = ParseRes(res);
    for (const Resource &r : all) {
        if (r.type == 0)
            continue;  // the empty entry that opens every .res
        if (r.type == kRtIcon)
            icons[r.id] = r.data;
        else if (r.type == kRtGroupIcon && r.id == 101)
            group = &r;
        else
            ADD_FAILURE() << "unexpected resource type " << r.type << " id " << r.id;
    }
    ASSERT_NE(group, nullptr);
    // GRPICONDIR: reserved, type 1, count; then 14-byte entries ending in the
    // RT_ICON id.
    const std::string &g = group->data;
    ASSERT_GE(g.size(), 6u);
    uint16_t head[3];
    memcpy(head, g.data(), 6);
    EXPECT_EQ(head[1], 1);
    ASSERT_EQ(g.size(), 6u + 14u * head[2]);
    std::vector<int> sizes;
    for (int i = 0; i < head[2]; ++i) {
        const char *e = g.data() + 6 + 14 * i;
        uint32_t bytes;
        uint16_t id;
        memcpy(&bytes, e + 8, 4);
        memcpy(&id, e + 12, 2);
        ASSERT_TRUE(icons.count(id)) << id;
        EXPECT_EQ(icons[id].size(), bytes);
        // Each image is a bitmap with its header: 32 bits per pixel.
        int32_t width;
        uint16_t bits;
        memcpy(&width, icons[id].data() + 4, 4);
        memcpy(&bits, icons[id].data() + 14, 2);
        EXPECT_EQ(bits, 32);
        sizes.push_back(width);
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 32}));
}

}  // namespace
