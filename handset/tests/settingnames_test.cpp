// The settings catalogue (device/settingnames.h) against the source tree:
// every setting name the sources pass to the store's setting functions, or
// to `handset settings set|get`, is in the catalogue, and every entry of the
// catalogue is still used somewhere. Then handset settings over it.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

#include "device/clock.h"
#include "device/devicestate.h"
#include "device/retention.h"
#include "device/settingnames.h"
#include "device/store.h"
#include "testing/testsupport.h"

namespace {

using testing_support::FreshImageTest;
using testing_support::ProcessResult;
using testing_support::RunProgram;

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// ---------------------------------------------------------------------------
// Reading sources: comments dropped, each string literal replaced by "@N"
// (N its index), so the patterns below see code only.

struct Source {
    std::string code;
    std::vector<std::string> literals;
};

Source Lex(const std::string &text)
{
    Source out;
    size_t i = 0, n = text.size();
    while (i < n) {
        char c = text[i];
        if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            i = text.find('\n', i);
            i = i == std::string::npos ? n : i;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            i = text.find("*/", i + 2);
            i = i == std::string::npos ? n : i + 2;
            out.code += ' ';
        } else if (c == '\'') {
            // A character literal: kept out of the way of the quotes.
            size_t j = i + 1;
            while (j < n && text[j] != '\'' && text[j] != '\n')
                j += text[j] == '\\' ? 2 : 1;
            out.code += "' '";
            i = j + 1;
        } else if (c == '"') {
            bool raw = i > 0 && text[i - 1] == 'R';
            std::string lit;
            size_t j = i + 1;
            if (raw) {
                size_t open = text.find('(', j);
                std::string close = ")" + text.substr(j, open - j) + "\"";
                size_t end = text.find(close, open);
                end = end == std::string::npos ? n : end;
                lit = text.substr(open + 1, end - open - 1);
                j = end + close.size();
            } else {
                while (j < n && text[j] != '"' && text[j] != '\n') {
                    if (text[j] == '\\' && j + 1 < n) {
                        lit += text[j + 1] == '\\' ? '\\' : text[j + 1];
                        j += 2;
                        continue;
                    }
                    lit += text[j++];
                }
                ++j;
            }
            out.code += "\"@" + std::to_string(out.literals.size()) + "\"";
            out.literals.push_back(lit);
            i = j;
        } else {
            out.code += c;
            ++i;
        }
    }
    return out;
}

// The arguments of the call whose '(' is at open, split at top-level commas.
std::vector<std::string> CallArguments(const std::string &code, size_t open)
{
    std::vector<std::string> args;
    std::string cur;
    int depth = 0;
    for (size_t i = open + 1; i < code.size(); ++i) {
        char c = code[i];
        if ((c == ')' || c == ',') && depth == 0) {
            args.push_back(cur);
            if (c == ')')
                break;
            cur.clear();
            continue;
        }
        if (c == '(' || c == '{' || c == '[')
            ++depth;
        if (c == ')' || c == '}' || c == ']')
            --depth;
        cur += c;
    }
    return args;
}

std::string Trim(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t\r\n*&"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

bool LooksLikeSettingName(const std::string &s)
{
    static const std::regex kName("[a-z][a-z0-9_]*(\\.[a-z0-9_]+)*\\.?");
    return s.find('.') != std::string::npos && std::regex_match(s, kName);
}

// A setting name as the sources use it: whole, or the fixed start of a name
// that the code completes ("worker.answer." + message).
struct Use {
    std::string name;
    bool prefix = false;
    std::string where;  // file:line
    bool operator<(const Use &o) const { return std::tie(name, prefix, where) < std::tie(o.name, o.prefix, o.where); }
};

struct Scan {
    std::vector<Use> uses;
    // Every literal of a file, and those that start a concatenation, for
    // telling whether an entry is still used.
    std::map<std::string, std::set<std::string>> literals_by_file, prefixes_by_file;
};

int LineOf(const std::string &code, size_t pos) { return 1 + (int)std::count(code.begin(), code.begin() + pos, '\n'); }

// One file of C++. Setting functions are the store's (Setting, SettingInt,
// SetSetting, DeleteSetting) and any function whose name holds "Setting",
// plus the file's wrappers: functions that hand one of their parameters on
// as a setting name. The name argument is the first one that is a literal, a
// literal started concatenation, or a constant of the file holding a literal.
void ScanCpp(const std::string &file, const std::string &text, Scan *scan)
{
    Source src = Lex(text);
    const std::string &code = src.code;
    auto literal = [&](const std::string &arg, bool *prefix) -> const std::string * {
        static const std::regex kLiteral("^(?:std::string\\s*\\(\\s*)?\"@(\\d+)\"\\s*(\\))?\\s*(\\+)?");
        std::smatch m;
        if (!std::regex_search(arg, m, kLiteral))
            return nullptr;
        *prefix = m[3].matched;
        return &src.literals[std::stoul(m[1])];
    };
    // Constants: kName[] = "..."; name = "..."; name = new std::string("...");
    // tag = "fault." + driver (the start of a name).
    std::map<std::string, std::pair<std::string, bool>> constants;
    static const std::regex kConstant(
        "\\b(\\w+)\\s*(?:\\[\\s*\\])?\\s*=\\s*(?:new\\s+std::string\\s*\\()?\"@(\\d+)\"\\s*\\)?\\s*(\\+)?");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), kConstant); it != std::sregex_iterator(); ++it)
        constants[(*it)[1]] = {src.literals[std::stoul((*it)[2])], (*it)[3].matched};
    scan->literals_by_file[file].insert(src.literals.begin(), src.literals.end());
    static const std::regex kPrefix("\"@(\\d+)\"\\s*\\)?\\s*\\+");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), kPrefix); it != std::sregex_iterator(); ++it)
        scan->prefixes_by_file[file].insert(src.literals[std::stoul((*it)[1])]);

    static const std::regex kCall("\\b(\\w+)\\s*\\(");
    struct Call {
        std::string function;
        size_t pos;
        std::vector<std::string> args;
    };
    std::vector<Call> calls;
    for (auto it = std::sregex_iterator(code.begin(), code.end(), kCall); it != std::sregex_iterator(); ++it) {
        size_t open = it->position(0) + it->length(0) - 1;
        calls.push_back({(*it)[1], (size_t)it->position(0), CallArguments(code, open)});
    }
    // Which argument of which function names a setting.
    std::map<std::string, size_t> name_arg;
    auto is_setting_call = [](const std::string &f) { return f.find("Setting") != std::string::npos; };
    for (const auto &c : calls) {
        if (!is_setting_call(c.function) || c.args.empty())
            continue;
        std::string first = Trim(c.args[0]);
        // A wrapper: a function of this file with a parameter of that name.
        for (const auto &d : calls) {
            for (size_t k = 0; k < d.args.size(); ++k) {
                static const std::regex kParam("(?:const\\s+)?(?:char|std::string)\\s*[*&]?\\s*(\\w+)");
                std::smatch m;
                std::string param = Trim(d.args[k]);
                if (!is_setting_call(d.function) && std::regex_match(param, m, kParam) && m[1] == first)
                    name_arg[d.function] = k;
            }
        }
    }
    for (const auto &c : calls) {
        bool setting = is_setting_call(c.function);
        auto wrapped = name_arg.find(c.function);
        if (!setting && wrapped == name_arg.end())
            continue;
        size_t from = setting ? 0 : wrapped->second, to = setting ? c.args.size() : wrapped->second + 1;
        for (size_t k = from; k < to && k < c.args.size(); ++k) {
            std::string arg = Trim(c.args[k]);
            bool prefix = false;
            const std::string *name = literal(arg, &prefix);
            auto constant = constants.find(arg);
            if (!name && constant != constants.end()) {
                name = &constant->second.first;
                prefix = constant->second.second;
            }
            if (!name)
                continue;
            if (LooksLikeSettingName(*name))
                scan->uses.push_back({*name, prefix, file + ":" + std::to_string(LineOf(code, c.pos))});
            break;
        }
    }
    // Command lines given to the handset: {"settings", "set", "NAME", ...}.
    static const std::regex kCommand("\"@(\\d+)\"\\s*,\\s*\"@(\\d+)\"\\s*,\\s*\"@(\\d+)\"");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), kCommand); it != std::sregex_iterator(); ++it) {
        const std::string &verb = src.literals[std::stoul((*it)[1])], &cmd = src.literals[std::stoul((*it)[2])];
        if (verb == "settings" && (cmd == "set" || cmd == "get"))
            scan->uses.push_back({src.literals[std::stoul((*it)[3])], false,
                                  file + ":" + std::to_string(LineOf(code, it->position(0)))});
    }
}

// Documentation: "handset settings set NAME" in the text.
void ScanText(const std::string &file, const std::string &text, Scan *scan)
{
    static const std::regex kCommand("handset settings (?:set|get) ([^\\s`'\"]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kCommand); it != std::sregex_iterator(); ++it)
        scan->uses.push_back({(*it)[1], false, file + ":" + std::to_string(LineOf(text, it->position(0)))});
}

bool EndsWith(const std::string &s, const std::string &end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The files below dir (relative to root), skipping the build folders.
void ScanTree(const std::string &root, const std::string &dir, const std::set<std::string> &skip, Scan *scan)
{
    DIR *d = opendir((root + "/" + dir).c_str());
    if (!d)
        return;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name[0] == '.' || name == "build")
            continue;
        std::string rel = dir.empty() ? name : dir + "/" + name;
        struct stat st;
        if (stat((root + "/" + rel).c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            ScanTree(root, rel, skip, scan);
        else if (skip.count(rel))
            continue;
        else if (EndsWith(name, ".cpp") || EndsWith(name, ".h"))
            ScanCpp(rel, ReadFile(root + "/" + rel), scan);
        else if (EndsWith(name, ".md"))
            ScanText(rel, ReadFile(root + "/" + rel), scan);
    }
    closedir(d);
}

// The catalogue itself and this file, whose fixtures name settings that do
// not exist.
const std::set<std::string> kNotScanned = {"platform/device/settingnames.cpp", "platform/device/settingnames.h",
                                           "handset/tests/settingnames_test.cpp"};

// Names the tests use on purpose to show what becomes of a setting the
// catalogue does not have.
const std::set<std::string> kUnknownOnPurpose = {"future.thing", "screen.colour"};

// The uses that the catalogue does not cover, one "file:line: name" a line.
std::string Missing(const Scan &scan)
{
    std::string out;
    for (const Use &u : scan.uses) {
        if (kUnknownOnPurpose.count(u.name))
            continue;
        bool known = false;
        // A start of a name is known when some entry goes on from it.
        for (const device::SettingInfo *s = device::SettingCatalogue(); s->name && !known; ++s)
            known = u.prefix ? strlen(s->name) > u.name.size() && strncmp(s->name, u.name.c_str(), u.name.size()) == 0
                             : device::MatchesSetting(*s, u.name);
        if (!known)
            out += u.where + ": " + u.name + (u.prefix ? "..." : "") + "\n";
    }
    return out;
}

bool IsTestFile(const std::string &file)
{
    return Has("/" + file, "/tests/") || Has("/" + file, "/testing/");
}

// Whether a file uses the entry: by its whole name, or (a pattern or a name
// completed by code) by its fixed start with the rest as literals.
bool UsedIn(const device::SettingInfo &s, const Scan &scan, const std::string &file)
{
    std::string name = s.name;
    for (const Use &u : scan.uses)
        if (u.where.compare(0, file.size() + 1, file + ":") == 0 && !u.prefix && device::MatchesSetting(s, u.name))
            return true;
    auto lits = scan.literals_by_file.find(file);
    auto prefixes = scan.prefixes_by_file.find(file);
    if (prefixes == scan.prefixes_by_file.end())
        return false;
    size_t open = name.find('<');
    for (const std::string &p : prefixes->second) {
        if (name.compare(0, p.size(), p) != 0 || p.size() >= name.size())
            continue;
        if (open != std::string::npos) {
            std::string tail = name.substr(name.find('>') + 1);
            if (p.size() == open && (tail.empty() || (lits != scan.literals_by_file.end() && lits->second.count(tail))))
                return true;
            continue;
        }
        // "fault." + a driver's tag: the rest is a literal of some file.
        std::string rest = name.substr(p.size());
        for (const auto &kv : scan.literals_by_file)
            if (kv.second.count(rest))
                return true;
    }
    return false;
}

// The entries no file uses; an entry the platform reads (not one only for
// tests) must be used outside the tests.
std::string Unused(const Scan &scan)
{
    std::set<std::string> files;
    for (const auto &kv : scan.literals_by_file)
        files.insert(kv.first);
    std::string out;
    for (const device::SettingInfo *s = device::SettingCatalogue(); s->name; ++s) {
        bool used = false;
        for (const std::string &f : files)
            used = used || ((s->test_only || !IsTestFile(f)) && UsedIn(*s, scan, f));
        if (!used)
            out += std::string(s->name) + "\n";
    }
    return out;
}

// ---------------------------------------------------------------------------

TEST(SettingsCatalogue, EverySettingTheSourcesUseIsInIt)
{
    Scan scan;
    ScanTree(HANDSET_SOURCE_TREE, "", kNotScanned, &scan);
    // The scan found the readers it must find, so an empty result means something.
    std::set<std::string> found;
    for (const Use &u : scan.uses)
        found.insert(u.name);
    for (const char *name : {"trace.messages", "vtnet.noans.time", "dpext.answer.preprocess", "fault.store.exit",
                             "worker.answer.", "timezone.bias"})
        EXPECT_TRUE(found.count(name)) << name << " was not found by the scan";
    EXPECT_EQ("", Missing(scan)) << "setting names used in the sources but missing from device/settingnames.cpp";
}

TEST(SettingsCatalogue, EveryEntryIsUsed)
{
    Scan scan;
    ScanTree(HANDSET_SOURCE_TREE, "", kNotScanned, &scan);
    EXPECT_EQ("", Unused(scan)) << "entries of device/settingnames.cpp that no source uses";
}

TEST(SettingsCatalogue, TheScanCatchesEachWayANameIsUsed)
{
    struct Case {
        const char *source;
        const char *missing;  // what Missing reports
    } cases[] = {
        {"v = s->Setting(\"trace.nothing\", \"\");", "x.cpp:1: trace.nothing\n"},
        {"ok = s->SetSetting(\"rom.exclude\", \"dpext.dll\");", ""},
        {"// s->Setting(\"in.comment\")\n/* SettingInt(\"in.block\", 0) */", ""},
        {"const char kName[] = \"vtnet.other\";\n\nn = store->SettingInt(kName, 0);", "x.cpp:3: vtnet.other\n"},
        {"static const std::string *name = new std::string(\"fault.other\");\nv = Setting(*name);",
         "x.cpp:2: fault.other\n"},
        {"DWORD Answer(const char *setting, DWORD def) { return s->SettingInt(setting, def); }\n"
         "a = Answer(\"dpext.answer.other\", 1);",
         "x.cpp:2: dpext.answer.other\n"},
        {"v = Uint32Setting(store, kMissing, 20);", ""},
        {"v = s->SettingInt(\"worker.answer.\" + std::to_string(m), 0);", ""},
        {"v = s->SettingInt(\"worker.answer.1389\", 0);", ""},
        {"v = s->SettingInt(\"worker.answer.x\", 0);", "x.cpp:1: worker.answer.x\n"},
        {"s.SetSetting(std::string(\"nothing.\") + tag, \"1\");", "x.cpp:1: nothing....\n"},
        {"r = Handset({\"settings\", \"set\", \"ui.colour\", \"1\"});", "x.cpp:1: ui.colour\n"},
        {"r = Handset({\"settings\", \"set\", \"vtnet.busy.active\", \"1\"});", ""},
    };
    for (const auto &c : cases) {
        Scan scan;
        ScanCpp("x.cpp", c.source, &scan);
        EXPECT_EQ(c.missing, Missing(scan)) << c.source;
    }
    Scan doc;
    ScanText("README.md", "run `handset settings set bogus.name 1` first", &doc);
    EXPECT_EQ("README.md:1: bogus.name\n", Missing(doc));
}

TEST(SettingsCatalogue, AnEntryNoFileUsesIsReported)
{
    Scan scan;
    ScanCpp("platform/a.cpp", "v = s->Setting(\"ui.language\", \"0409\");", &scan);
    ScanCpp("platform/tests/a_test.cpp", "s->SetSetting(\"timezone.bias\", \"60\");", &scan);
    std::string unused = Unused(scan);
    EXPECT_FALSE(Has(unused, "ui.language\n")) << unused;
    // Set by a test only, read by nothing: dead.
    EXPECT_TRUE(Has(unused, "timezone.bias\n")) << unused;
    // A name the code completes counts with its rest.
    ScanCpp("peers/n.cpp", "std::string A(int c) { return std::string(\"vtnet.\") + kNames[c] + \".active\"; }",
            &scan);
    unused = Unused(scan);
    EXPECT_FALSE(Has(unused, "vtnet.<condition>.active\n")) << unused;
    EXPECT_TRUE(Has(unused, "vtnet.<condition>.number\n")) << unused;
}

TEST(SettingsCatalogue, PatternsMatchTheirInstancesOnly)
{
    struct Case {
        const char *name;
        const char *entry;  // null: not in the catalogue
    } cases[] = {
        {"worker.answer.1355", "worker.answer.<message>"},
        {"worker.answer.", nullptr},
        {"worker.answer.13a5", nullptr},
        {"worker.answer.12345678901", nullptr},
        {"vtnet.noans.active", "vtnet.<condition>.active"},
        {"vtnet.noans.time", "vtnet.noans.time"},
        {"vtnet.other.active", nullptr},
        {"vtnet..active", nullptr},
        {"trace.registry", "trace.registry"},
        {"trace.registryx", nullptr},
    };
    for (const auto &c : cases) {
        const device::SettingInfo *s = device::FindSetting(c.name);
        EXPECT_EQ(c.entry ? std::string(c.entry) : "(none)", s ? std::string(s->name) : "(none)") << c.name;
    }
}

TEST(SettingsCatalogue, EachSettableEntryHasACheckAndEachKeptOneItsKeeper)
{
    for (const device::SettingInfo *s = device::SettingCatalogue(); s->name; ++s) {
        EXPECT_NE(s->check == nullptr, s->kept_by == nullptr) << s->name;
        // A plain entry is found by its name; a pattern is no instance of itself.
        EXPECT_EQ(device::IsSettingPattern(*s) ? nullptr : s, device::FindSetting(s->name)) << s->name;
        std::string stored, why;
        // Its own fallback is a value it takes (empty means "not set" for a list).
        if (s->check && *s->fallback) {
            EXPECT_TRUE(s->check(s->fallback, &stored, &why)) << s->name << ": " << why;
        }
    }
}

// ---------------------------------------------------------------------------
// handset settings over the catalogue.

class SettingsVerbTest : public FreshImageTest {
protected:
    void SetUp() override
    {
        FreshImageTest::SetUp();
        ASSERT_NE(nullptr, store());
    }
    ProcessResult Handset(const std::vector<std::string> &args) { return RunProgram("handset", args); }
};

// Every numeric setting's check takes exactly what its reader uses: the
// last value on each side is taken, the next one refused (a value the
// reader would ignore must never be stored). Where the reader can be asked
// here, it gives the accepted value back.
TEST_F(SettingsVerbTest, EachNumericSettingTakesItsReadersRangeAndNotOneMore)
{
    const int64_t now = device::HostFileTimeNow();
    const int64_t margin = 10000000000LL;  // 1000 s: the clock moves while the test runs
    auto battery = [](device::Store *s) { return std::to_string(device::ReadBattery(s).percent); };
    auto flags = [](device::Store *s) { return std::to_string(device::ReadBattery(s).flags); };
    auto bias = [](device::Store *) { return std::to_string(device::TimeZoneBias()); };
    auto frozen = [](device::Store *) { return std::to_string(device::DeviceFileTimeNow()); };
    auto events = [](device::Store *s) { return std::to_string(device::RetentionOf(s).events); };
    using Reader = std::function<std::string(device::Store *)>;
    struct Case {
        std::string name;
        std::vector<std::string> taken, refused;
        Reader reader;  // null: not callable here
    } cases[] = {
        {"timezone.bias", {"-840", "720"}, {"-841", "721", "0xFFFFFFFFFFFFFFC4"}, bias},
        {"clock.frozen", {"0", std::to_string(device::kMaxSystemFileTime)},
         {"-1", std::to_string(device::kMaxSystemFileTime + 1)}, frozen},
        {"clock.offset", {std::to_string(-now + margin), std::to_string(device::kMaxSystemFileTime - now - margin)},
         {std::to_string(-now - margin), std::to_string(device::kMaxSystemFileTime - now + margin),
          "9223372036854775807"},
         nullptr},
        {"battery.percent", {"0", "100", "255"}, {"-1", "101", "254", "256"}, battery},
        {"battery.flags", {"0", "255"}, {"-1", "256"}, flags},
        {"retention.events", {"1", "1000000000"}, {"0", "1000000001"}, events},
        {"retention.calls", {"1", "1000000000"}, {"0", "1000000001"}, nullptr},
        {"retention.input", {"1", "1000000000"}, {"0", "1000000001"}, nullptr},
        {"worker.answer.1355", {"-2147483648", "4294967295"}, {"-2147483649", "4294967296"}, nullptr},
        {"dpext.answer.preprocess", {"-2147483648", "4294967295"}, {"-2147483649", "4294967296"}, nullptr},
        {"dpext.answer.immediate", {"-2147483648", "4294967295"}, {"-2147483649", "4294967296"}, nullptr},
        {"fault.store.exit", {"1", "2147483647"}, {"0", "2147483648", "9999999999"}, nullptr},
    };
    for (const auto &c : cases) {
        const device::SettingInfo *entry = device::FindSetting(c.name);
        ASSERT_TRUE(entry && entry->check) << c.name;
        for (const auto &v : c.taken) {
            std::string stored, why;
            EXPECT_TRUE(entry->check(v, &stored, &why)) << c.name << "=" << v << ": " << why;
            if (c.reader && !stored.empty()) {
                ASSERT_TRUE(store()->SetSetting(c.name, stored));
                EXPECT_EQ(std::to_string(store()->SettingInt(c.name, -1)), c.reader(store())) << c.name << "=" << v;
                ASSERT_TRUE(store()->DeleteSetting(c.name));
            }
        }
        for (const auto &v : c.refused) {
            std::string stored, why;
            EXPECT_FALSE(entry->check(v, &stored, &why)) << c.name << "=" << v << " taken as " << stored;
        }
    }
    // Through the verb, as found: the offset past the clock's range.
    ProcessResult r = Handset({"settings", "set", "clock.offset", "9223372036854775807"});
    EXPECT_EQ(1, r.exit_code) << r.output;
    r = Handset({"settings", "set", "fault.store.exit", "9999999999"});
    EXPECT_EQ(1, r.exit_code) << r.output;
}


TEST_F(SettingsVerbTest, EveryReadSettingCanBeSetAndPatternsToo)
{
    struct Case {
        const char *name, *given, *stored;
    } cases[] = {
        {"trace.messages", "1", "1"},
        {"worker.answer.1389", "0x7", "7"},
        {"worker.answer.1355", "-1", "-1"},
        {"fault.store.exit", "4242", "4242"},
        {"fakepim.fault", "logon", "logon"},
        {"battery.flags", "9", "0x09"},
    };
    for (const auto &c : cases) {
        ProcessResult r = Handset({"settings", "set", c.name, c.given});
        EXPECT_EQ(0, r.exit_code) << c.name << ": " << r.output;
        EXPECT_EQ(c.stored, store()->Setting(c.name)) << c.name;
        EXPECT_EQ(std::string(c.stored) + "\n", Handset({"settings", "get", c.name}).output) << c.name;
    }
    // A pattern's fallback for an instance that is not set.
    EXPECT_EQ("0\n", Handset({"settings", "get", "worker.answer.1391"}).output);
}

TEST_F(SettingsVerbTest, WrongNamesAndValuesAreRefusedAndNothingIsStored)
{
    struct Case {
        const char *name, *value, *message;
    } cases[] = {
        {"trace.messages", "on", "bad value 'on' for trace.messages: the value is 0 (off) or 1 (on)"},
        {"worker.answer.1389", "0x100000000", "a 32-bit number"},
        {"worker.answer.abc", "1", "unknown device setting 'worker.answer.abc'"},
        {"worker.answer.<message>", "1", "unknown device setting"},
        {"vtnet.silent", "1", "vtnet.silent is kept by handset network"},
        {"vtnet.busy.active", "1", "vtnet.busy.active is kept by handset network"},
        {"led.state", "blink1", "kept by the LED driver"},
        {"fault.store.exit", "me", "a process id is a whole number from 1 to 2147483647"},
        {"fault.registry.key", "HKLM\\a\\\\b", "empty key name"},
    };
    for (const auto &c : cases) {
        ProcessResult r = Handset({"settings", "set", c.name, c.value});
        EXPECT_EQ(1, r.exit_code) << c.name << ": " << r.output;
        EXPECT_TRUE(Has(r.output, c.message)) << c.name << ": " << r.output;
    }
    std::vector<std::pair<std::string, std::string>> all;
    ASSERT_TRUE(store()->AllSettings(&all));
    EXPECT_TRUE(all.empty());
}

TEST_F(SettingsVerbTest, ListAndHelpShowTheCatalogue)
{
    store()->SetSetting("worker.answer.1389", "7");
    store()->SetSetting("vtnet.busy.number", "0123");
    std::string list = Handset({"settings", "list"}).output;
    std::string help = Handset({"help", "settings"}).output;
    for (const device::SettingInfo *s = device::SettingCatalogue(); s->name; ++s) {
        EXPECT_TRUE(Has(list, s->name)) << s->name;
        EXPECT_TRUE(Has(help, std::string("  ") + s->name + " ")) << s->name;
    }
    // Stored instances of a pattern are listed under it, not as unknown.
    size_t pattern = list.find("worker.answer.<message>"), instance = list.find("worker.answer.1389");
    EXPECT_LT(pattern, instance) << list;
    EXPECT_FALSE(Has(list.substr(instance, list.find('\n', instance) - instance), "not a setting")) << list;
    EXPECT_TRUE(Has(list, "vtnet.busy.number")) << list;
    EXPECT_TRUE(Has(list, "(tests) what the contacts stand-in")) << list;
    EXPECT_TRUE(Has(help, "<part>: allcall|busy|noans|unavailable")) << help;
}

}  // namespace
