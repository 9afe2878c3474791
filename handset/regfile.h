// The .reg file format: reading "REGEDIT4" and "Windows Registry Editor
// Version 5.00" files into a list of registry operations, and writing keys
// and values back in the 5.00 format.
//
// Reading takes the whole file first and refuses it, with the line number and
// the reason, at its first fault, so a caller applies a file either whole or
// not at all. Accepted:
//   - the header line first: REGEDIT4 or Windows Registry Editor Version 5.00;
//   - UTF-16LE with a byte order mark (what regedit writes), UTF-8 with or
//     without one; a REGEDIT4 file that is not valid UTF-8 is read as
//     Windows-1252 (its ANSI code page);
//   - CRLF, LF or CR line ends, blank lines, comment lines starting with ';';
//   - [ROOT\path] (create) and [-ROOT\path] (delete with the whole subtree),
//     roots HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT,
//     HKEY_USERS or their short forms HKLM, HKCU, HKCR, HKU;
//   - "name"= or @= (the default value) followed by "string" (escapes \\ and
//     \"), dword:xxxxxxxx (1 to 8 hex digits), hex:bytes (REG_BINARY),
//     hex(N):bytes (type N, in hex), or - (delete the value). Hex data may go
//     on over several lines, each but the last ending in a backslash.
//     hex(1), hex(2) and hex(7) hold UTF-16LE bytes in a 5.00 file and ANSI
//     bytes in a REGEDIT4 file (converted to UTF-16LE, as the registry keeps
//     every string in UTF-16);
//   - after a value or a key line, white space and a ';' comment.
//
// Writing produces the 5.00 format in UTF-8 without a byte order mark and
// with CRLF line ends, and AsRegistryEditorFile turns that text into the
// form the device's and the desktop's registry editors write: UTF-16LE with
// a byte order mark. Reading either back yields the same keys, names, types
// and bytes. Strings that a quoted string cannot carry exactly (no terminator,
// inner NULs, line breaks, unpaired surrogates) are written as hex(1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace regfile {

enum class Root { ClassesRoot, CurrentUser, LocalMachine, Users };

enum class Format { Regedit4, Version5 };

// The registry value types this module names; any other number is allowed.
constexpr uint32_t kSz = 1, kExpandSz = 2, kBinary = 3, kDword = 4, kMultiSz = 7;

// UTF-16LE bytes of a string (no terminator added), and the UTF-16 units of
// such bytes (an odd last byte is dropped).
std::string Utf16Bytes(const std::u16string &s);
std::u16string Utf16Units(const std::string &bytes);

// The full name of a root, "HKEY_LOCAL_MACHINE", and its short form, "HKLM".
const char16_t *RootName(Root root);
const char16_t *RootShortName(Root root);

// Splits "HKLM\Software\Velmor" or "HKEY_LOCAL_MACHINE\Software\Velmor" into
// the root and the path below it (without leading or trailing backslashes).
// Roots compare without regard to case. False with a reason when the root is
// unknown, a name in the path is empty or longer than 255 characters, or the
// path is more than 512 names deep (the registry's limits).
bool ParseKeyPath(const std::u16string &text, Root *root, std::u16string *path, std::string *why);

struct Operation {
    enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue };
    Kind kind = CreateKey;
    int line = 0;  // the line of the file it comes from
    Root root = Root::LocalMachine;
    std::u16string path;  // below the root; empty for the root itself
    std::u16string name;  // value name; empty for the default value
    uint32_t type = 0;
    std::string data;  // the exact bytes of the value
};

struct File {
    Format format = Format::Version5;
    std::vector<Operation> ops;  // in the order of the file
};

struct Error {
    int line = 0;
    std::string reason;
};

// Reads a whole file. False (and *error) at the first fault; *out is then
// left empty.
bool Parse(const std::string &bytes, File *out, Error *error);

// Whether the first bytes of a file can start a .reg file, so a reader can
// refuse something else (a device, a picture) before it reads all of it:
// Refused with the reason, Starts once the first characters are those of a
// header line, Undecided while there are too few bytes to tell.
enum class StartCheck { Starts, Refused, Undecided };
StartCheck CheckStart(const std::string &head, std::string *why);

// One key as the writer takes it.
struct Key {
    Root root = Root::LocalMachine;
    std::u16string path;
    struct Value {
        std::u16string name;
        uint32_t type = 0;
        std::string data;
    };
    std::vector<Value> values;
};

// Writes keys in the given order in the 5.00 format. False (with the reason)
// when a key or value name cannot be written in a .reg file (it holds a line
// break, a NUL or an unpaired surrogate).
bool Write(const std::vector<Key> &keys, std::string *out, std::string *why);

// The UTF-8 text of Write as UTF-16LE behind the byte order mark FF FE.
std::string AsRegistryEditorFile(const std::string &text);

}  // namespace regfile
