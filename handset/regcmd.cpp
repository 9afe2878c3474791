// handset reg: query, set, delete, import and export the device registry.

#include <algorithm>
#include <cstdio>

#include "cli.h"
#include "device/store.h"
#include "device/text.h"
#include "fileio.h"
#include "regfile.h"
#include "registryio.h"

namespace handset {
namespace {

// Pairs a registry type with its spelling. The one table serves printing and, through TypeText,
// the reading of a type given as an argument.
struct TypeName {
    uint32_t type;
    const char *name;
};

const TypeName kTypeNames[] = {
    {REG_NONE, "REG_NONE"},           {REG_SZ, "REG_SZ"},
    {REG_EXPAND_SZ, "REG_EXPAND_SZ"}, {REG_BINARY, "REG_BINARY"},
    {REG_DWORD, "REG_DWORD"},         {REG_DWORD_BIG_ENDIAN, "REG_DWORD_BIG_ENDIAN"},
    {REG_LINK, "REG_LINK"},           {REG_MULTI_SZ, "REG_MULTI_SZ"},
    {REG_QWORD, "REG_QWORD"},
};

// The types "reg set" writes.
const uint32_t kSettableTypes[] = {REG_SZ, REG_DWORD, REG_BINARY, REG_EXPAND_SZ, REG_MULTI_SZ};

// A type outside the table is shown by its number, so 8 gives "REG_TYPE_8" and the type column is
// never blank.
std::string TypeText(uint32_t type)
{
    for (const auto &t : kTypeNames)
        if (t.type == type)
            return t.name;
    return "REG_TYPE_" + std::to_string(type);
}

// Compares in upper case, so reg_dword is accepted, and only against kSettableTypes: REG_QWORD can
// be shown but is refused here. *type is written only on a match.
bool SettableType(const std::string &text, uint32_t *type)
{
    std::string upper;
    for (char c : text)
        upper += (char)toupper((unsigned char)c);
    for (uint32_t t : kSettableTypes) {
        if (upper == TypeText(t)) {
            *type = t;
            return true;
        }
    }
    return false;
}

std::string HexBytes(const std::string &data)
{
    std::string out;
    char buf[4];
    // Reading each byte as unsigned char keeps 0xFF at two digits; a negative char would be
    // widened to FFFFFFFF before printing.
    for (unsigned char b : data) {
        snprintf(buf, sizeof buf, "%02X", b);
        out += buf;
    }
    return out;
}

// The data as a person reads it, in the manner of the reg tool.
std::string DataText(uint32_t type, const std::string &data)
{
    // The bytes are stored lowest first, so 10 00 00 00 shows as "0x10 (16)". A REG_DWORD of
    // another length falls through to the hex form at the end.
    if (type == REG_DWORD && data.size() == 4) {
        uint32_t v = (unsigned char)data[0] | ((unsigned char)data[1] << 8) | ((unsigned char)data[2] << 16) |
                     ((uint32_t)(unsigned char)data[3] << 24);
        char buf[40];
        snprintf(buf, sizeof buf, "0x%x (%u)", v, v);
        return buf;
    }
    // An odd number of bytes cannot be whole UTF-16 units, so such a string is shown as hex
    // instead.
    if ((type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) && data.size() % 2 == 0) {
        std::u16string s = regfile::Utf16Units(data);
        // Drops the terminator, and for a list the closing NUL too, so that only the separators
        // between strings are left to show.
        while (!s.empty() && s.back() == 0)
            s.pop_back();
        // Each run between NULs converted whole, so a pair of surrogates
        // becomes one UTF-8 character.
        std::string out;
        size_t start = 0;
        // The index runs one past the last unit so that the final run, which has no NUL after it,
        // is written too. The units a, NUL, b, NUL, NUL were trimmed to a, NUL, b and come out as
        // a\0b.
        for (size_t i = 0; i <= s.size(); ++i) {
            if (i < s.size() && s[i] != 0)
                continue;
            out += Listed(device::ToUtf8(s.substr(start, i - start)));
            if (i < s.size())
                out += "\\0";
            start = i + 1;
        }
        return out;
    }
    return HexBytes(data);
}

std::string ShownName(const std::u16string &name) { return name.empty() ? "(Default)" : Listed(device::ToUtf8(name)); }

// Values in columns: name, type, data.
void PrintValues(const std::vector<regfile::Key::Value> &values)
{
    // The first pass measures and the second prints, both through ShownName and TypeText, so the
    // widths fit what is printed. Widths are counted in UTF-8 bytes, as printf pads, so names
    // outside ASCII may not line up on the screen.
    size_t name_width = 0, type_width = 0;
    for (const auto &v : values) {
        name_width = std::max(name_width, ShownName(v.name).size());
        type_width = std::max(type_width, TypeText(v.type).size());
    }
    for (const auto &v : values)
        printf("    %-*s  %-*s  %s\n", (int)name_width, ShownName(v.name).c_str(), (int)type_width,
               TypeText(v.type).c_str(), DataText(v.type, v.data).c_str());
}

// The key a command names: its first argument.
struct KeyArg {
    regfile::Root root = regfile::Root::LocalMachine;
    std::u16string path;
    std::string shown;  // HKLM\... for messages
    // A null subkey makes RegOpenKeyExW open the root itself. The pointer refers to path, so it
    // holds only while this KeyArg lives and its path is unchanged.
    LPCWSTR sub() const { return path.empty() ? nullptr : path.c_str(); }
};

// Checks the number of arguments and reads the key; false with the exit code.
bool KeyCommand(const Context &ctx, const Args &args, size_t min, size_t max, const char *usage, KeyArg *key,
                int *code)
{
    // The count is checked first because args[0] is read below, so callers must pass a min of at
    // least 1. *code is set only when the result is false.
    if (args.size() < min || args.size() > max) {
        *code = UsageError(ctx, usage);
        return false;
    }
    std::string why;
    if (!regfile::ParseKeyPath(device::ToUtf16(args[0]), &key->root, &key->path, &why)) {
        *code = UsageError(ctx, why);
        return false;
    }
    // Built from the parsed root and path, not from the argument's own text, so messages name the
    // key that is really used.
    key->shown = KeyDisplayName(key->root, key->path);
    return true;
}

std::string ValueShown(const std::string &name) { return name.empty() ? "(Default)" : "\"" + name + "\""; }

// "0102ff", "01,02,ff" or "01 02 ff".
bool ParseBinary(const std::string &text, std::string *out)
{
    // Digits are gathered for the whole text and paired afterwards. In "1,02" the comma turns the
    // lone 1 into 01, the digits become 0102 and the bytes are 01 02. Empty text gives no bytes
    // and succeeds.
    std::string digits;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == ',' || c == ' ') {
            // A separator ends a byte; a lone digit before it is the byte.
            if (digits.size() % 2)
                digits.insert(digits.size() - 1, 1, '0');
            continue;
        }
        if (!isxdigit((unsigned char)c))
            return false;
        digits += c;
    }
    // A run without separators must hold whole pairs: "01f" is refused.
    if (digits.size() % 2)
        return false;
    out->clear();
    for (size_t i = 0; i < digits.size(); i += 2)
        out->push_back((char)strtoul(digits.substr(i, 2).c_str(), nullptr, 16));
    return true;
}

// reg query /s KEY: the key and its whole subtree, each key's name and its
// values, a blank line between keys (read by the same walk as an export).
int QueryTree(const KeyArg &k)
{
    std::vector<regfile::Key> keys;
    // The tree is read completely before the first line is printed, so a failed read leaves stdout
    // empty.
    LONG r = ReadTree(k.root, k.path, &keys);
    if (r)
        return Fail("cannot read " + k.shown + ": " + RegistryErrorText(r));
    for (size_t i = 0; i < keys.size(); ++i) {
        printf("%s%s\n", i ? "\n" : "", Listed(KeyDisplayName(keys[i].root, keys[i].path)).c_str());
        PrintValues(keys[i].values);
    }
    return 0;
}

int Query(const Context &ctx, Args args)
{
    // Taken before the arguments are counted, because it lowers the maximum from 2 to 1: a value
    // name makes no sense for a whole subtree.
    bool subtree = TakeFlag(args, "/s");
    KeyArg k;
    int code;
    if (!KeyCommand(ctx, args, 1, subtree ? 1 : 2, "reg query takes a key and, optionally, a value name (not with /s)",
                    &k, &code))
        return code;
    if (subtree)
        return QueryTree(k);
    HKEY key;
    LONG r = RegOpenKeyExW(RootKey(k.root), k.sub(), 0, 0, &key);
    if (r)
        return Fail("cannot open " + k.shown + ": " + RegistryErrorText(r));
    int64_t id = 0;
    // From here on messages and output use the spelling StoredSpelling returns instead of the one
    // typed. The id it fills in is used below to look up one value in the store; 0 skips that
    // lookup.
    std::string shown = KeyDisplayName(k.root, StoredSpelling(k.root, k.path, &id));
    std::vector<regfile::Key::Value> values;
    std::vector<std::u16string> subkeys;
    if (args.size() == 2) {
        std::u16string name = device::ToUtf16(args[1]);
        DWORD type = 0, size = 0;
        // This call has no buffer and only asks for the size. An empty value name reads the key's
        // default value.
        r = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
        std::string data(size, '\0');
        // The value may grow between the two calls. ERROR_MORE_DATA then reports the size needed
        // in have, the buffer is enlarged and the read is tried again; other results end the loop.
        while (r == ERROR_SUCCESS) {
            DWORD have = (DWORD)data.size();
            r = RegQueryValueExW(key, name.c_str(), nullptr, &type, (LPBYTE)&data[0], &have);
            if (r == ERROR_MORE_DATA) {
                data.resize(have);
                r = ERROR_SUCCESS;
                continue;
            }
            // Cut to the bytes really delivered, since the value may also have become shorter
            // since its size was asked.
            data.resize(have);
            break;
        }
        // Closed before r is looked at, so the failure path does not leak the handle.
        RegCloseKey(key);
        if (r)
            return Fail("cannot read the value " + ValueShown(args[1]) + " of " + shown + ": " + RegistryErrorText(r));
        // Shown under the name as stored, which may be spelled otherwise
        // (that value alone is read again, not its siblings).
        std::u16string stored;
        uint32_t stored_type = 0;
        std::string stored_data;
        device::Store *store = device::Store::Get();
        // If there is no id or store, or the lookup fails, the name stays as typed. Only the
        // spelling is taken from here; the type and data printed are those read above.
        if (id && store &&
            store->GetValueData(id, name.data(), name.size(), &stored_type, &stored_data, &stored) == device::Status::Ok)
            name = stored;
        printf("%s\n", shown.c_str());
        PrintValues({{name, type, data}});
        return 0;
    }
    // Subkeys are read only if the values could be, so r holds the first error. Both lists are
    // complete before anything is printed.
    r = ReadValues(key, &values);
    if (!r)
        r = ReadSubkeyNames(key, &subkeys);
    RegCloseKey(key);
    if (r)
        return Fail("cannot read " + shown + ": " + RegistryErrorText(r));
    printf("%s\n", shown.c_str());
    PrintValues(values);
    if (!subkeys.empty()) {
        printf("\n");
        for (const auto &s : subkeys)
            printf("%s\\%s\n", shown.c_str(), device::ToUtf8(s).c_str());
    }
    return 0;
}

int Set(const Context &ctx, Args args)
{
    KeyArg k;
    int code;
    // There is no upper limit because a REG_MULTI_SZ takes any number of strings; the other types
    // are held to one data argument below.
    if (!KeyCommand(ctx, args, 3, SIZE_MAX, "reg set takes a key, a value name, a type and the data", &k, &code))
        return code;
    uint32_t type;
    if (!SettableType(args[2], &type))
        return UsageError(ctx, "unknown type '" + args[2] +
                                   "' (REG_SZ, REG_DWORD, REG_BINARY, REG_EXPAND_SZ or REG_MULTI_SZ)");
    // May be empty, as three arguments are enough to get here. For REG_MULTI_SZ that stores an
    // empty list, just the closing NUL.
    Args data(args.begin() + 3, args.end());
    std::string bytes;
    if (type == REG_MULTI_SZ) {
        // Each argument is one string of the list.
        for (const auto &s : data) {
            if (s.empty())
                return UsageError(ctx, "a REG_MULTI_SZ string cannot be empty (an empty string ends the list)");
            bytes += regfile::Utf16Bytes(device::ToUtf16(s));
            bytes.append(2, '\0');
        }
        // The list ends with a NUL of its own after the last string's: "a" and "b" become 61 00 00
        // 00 62 00 00 00 00 00, ten bytes.
        bytes.append(2, '\0');
    } else {
        if (data.size() != 1)
            return UsageError(ctx, TypeText(type) + " takes exactly one data argument");
        if (type == REG_DWORD) {
            uint32_t v;
            if (!ParseUint32(data[0], &v))
                return UsageError(ctx, "bad REG_DWORD data '" + data[0] +
                                           "': a number from 0 to 4294967295, decimal or 0x hex");
            // Written lowest byte first by shifting, whatever the host's byte order: 0x01020304
            // becomes 04 03 02 01, the order DataText reads back.
            for (int i = 0; i < 4; ++i)
                bytes += (char)((v >> (8 * i)) & 0xFF);
        } else if (type == REG_BINARY) {
            if (!ParseBinary(data[0], &bytes))
                return UsageError(ctx, "bad REG_BINARY data '" + data[0] + "': hex bytes such as 01ff or 01,ff");
        } else {
            bytes = regfile::Utf16Bytes(device::ToUtf16(data[0]));
            // The terminator is part of the stored data and counts in its size, so "ab" is six
            // bytes.
            bytes.append(2, '\0');
        }
    }
    HKEY key;
    // All checks of the type and data come before this, so refused arguments do not leave a new,
    // empty key behind.
    LONG r = RegCreateKeyExW(RootKey(k.root), k.path.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr);
    if (r)
        return Fail("cannot create " + k.shown + ": " + RegistryErrorText(r));
    // An empty name argument sets the key's default value. The converted name is a temporary that
    // lives until the call returns, which is long enough.
    r = RegSetValueExW(key, device::ToUtf16(args[1]).c_str(), 0, type, (const BYTE *)bytes.data(),
                       (DWORD)bytes.size());
    RegCloseKey(key);
    if (r)
        return Fail("cannot set " + ValueShown(args[1]) + " in " + k.shown + ": " + RegistryErrorText(r));
    return 0;
}

int Delete(const Context &ctx, Args args)
{
    KeyArg k;
    int code;
    if (!KeyCommand(ctx, args, 1, 2, "reg delete takes a key and, optionally, a value name", &k, &code))
        return code;
    // One argument deletes the key itself; a second one limits the deletion to that value, with ""
    // standing for the default value.
    if (args.size() == 1) {
        if (k.path.empty())
            return UsageError(ctx, "a root key cannot be deleted");
        LONG r = RegDeleteKeyW(RootKey(k.root), k.path.c_str());
        if (r)
            return Fail("cannot delete " + k.shown + ": " + RegistryErrorText(r));
        return 0;
    }
    HKEY key;
    LONG r = RegOpenKeyExW(RootKey(k.root), k.sub(), 0, 0, &key);
    if (r)
        return Fail("cannot open " + k.shown + ": " + RegistryErrorText(r));
    r = RegDeleteValueW(key, device::ToUtf16(args[1]).c_str());
    RegCloseKey(key);
    if (r)
        return Fail("cannot delete the value " + ValueShown(args[1]) + " of " + k.shown + ": " + RegistryErrorText(r));
    return 0;
}

int Import(const Context &ctx, Args args)
{
    if (args.size() != 1)
        return UsageError(ctx, "reg import takes one file (- for standard input)");
    std::string bytes, why;
    if (!ReadInputFile(args[0], kRegInput, &bytes, &why))
        return Fail(why);
    regfile::File file;
    regfile::Error error;
    // The whole file is parsed before ApplyFile is called, so a syntax error in the last line
    // still leaves the registry unchanged.
    if (!regfile::Parse(bytes, &file, &error))
        return Fail(args[0] + ":" + std::to_string(error.line) + ": " + error.reason + "; nothing imported");
    ImportCounts counts;
    if (!ApplyFile(file, &counts, &why))
        return Fail(args[0] + ": " + why + "; nothing imported");
    printf("%s: %d key sections, %d values set, %d keys and %d values deleted\n", args[0].c_str(), counts.keys,
           counts.values, counts.keys_deleted, counts.values_deleted);
    return 0;
}

// The file as the registry editors write it (UTF-16LE with a byte order
// mark, CRLF), or with --utf8 the same text in UTF-8, for diffing; the
// same bytes to a file or to stdout.
int Export(const Context &ctx, Args args)
{
    // Taken out first, so that the check for stray options below does not report --utf8 itself.
    bool utf8 = TakeFlag(args, "--utf8");
    std::string stray = StrayOption(args);
    if (!stray.empty())
        return UsageError(ctx, "unknown option " + stray + " for reg export (--utf8)");
    KeyArg k;
    int code;
    if (!KeyCommand(ctx, args, 1, 2, "reg export takes a key and, optionally, a file", &k, &code))
        return code;
    std::vector<regfile::Key> keys;
    LONG r = ReadTree(k.root, k.path, &keys);
    if (r)
        return Fail("cannot export " + k.shown + ": " + RegistryErrorText(r));
    std::string text, why;
    // The full text is built in memory before the output file is touched, so a key that cannot be
    // read or written as text leaves an existing file as it was.
    if (!regfile::Write(keys, &text, &why))
        return Fail(why);
    if (!utf8)
        text = regfile::AsRegistryEditorFile(text);
    if (args.size() == 2) {
        if (!WriteFileReplacing(args[1], text, &why))
            return Fail(why);
        return 0;
    }
    // Written by length and not as a C string: UTF-16 text has a zero byte in every ASCII
    // character, and printing would stop at the first.
    fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

// One row per command; RunReg looks the name up here, prepares the image as the row asks and then
// calls run.
struct SubVerb {
    const char *name;
    int (*run)(const Context &, Args);
    bool needs_image;  // only reads or removes: no point in making an empty device
};

const SubVerb kSubVerbs[] = {
    {"query", Query, true}, {"set", Set, false},        {"delete", Delete, true},
    {"import", Import, false}, {"export", Export, true},
};

}  // namespace

void PrintRegHelp()
{
    printf("\nreg import reads REGEDIT4 and Windows Registry Editor Version 5.00 files, UTF-16LE or UTF-8.\n"
           "reg export writes version 5.00 files as the registry editors do: UTF-16LE with a byte order\n"
           "mark and CRLF line ends; --utf8 writes the same text in UTF-8, for diffing.\n");
}

int RunReg(const Context &ctx, Args args)
{
    if (args.empty())
        return UsageError(ctx, "reg needs a command");
    for (const auto &sv : kSubVerbs) {
        // The match is exact, so "Query" is unknown although type names are accepted in either
        // case.
        if (args[0] == sv.name) {
            // The command's own name is removed, so each handler finds its key or file in args[0].
            args.erase(args.begin());
            int code;
            // Whichever check runs sets code when it fails. It comes before the handler sees its
            // arguments, so "reg set" opens the image for writing even when its arguments are then
            // refused.
            if (sv.needs_image ? !RequireImage(ctx, &code) : !OpenImageForWriting(ctx, &code))
                return code;
            return sv.run(ctx, args);
        }
    }
    return UsageError(ctx, "unknown reg command '" + args[0] + "'");
}

}  // namespace handset
