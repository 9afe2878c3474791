// Reads one named section out of an ELF file: how the resource loader finds
// the .res that the build embedded into a module as its section .wince_rsrc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#ifndef WINCE_PLATFORM_API
#define WINCE_PLATFORM_API __attribute__((visibility("default")))
#endif

namespace wince {

enum class ElfSectionResult {
    Found,
    NoSection,  // a valid ELF file without that section
    NotElf,     // unreadable, not ELF, or a header or table out of bounds
};

// The bytes of the section `name` of the ELF file at host_path (32- or
// 64-bit, little-endian). Every offset is checked against the file's size.
WINCE_PLATFORM_API ElfSectionResult ReadElfSection(const std::string &host_path, const char *name, std::vector<uint8_t> *out);

}  // namespace wince
