// talkres's screen layout templates, read the way the host reads them: the
// module loaded with LoadLibraryW, its RT_DIALOG resources enumerated, found
// and parsed as dialog templates.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "coredll/dialogs/moduledialogs.h"
#include "coredll/modules/elfsection.h"
#include "coredll/platform.h"
#include "coredll/resources/resfile.h"
#include "device/text.h"
#include "layoutcheck.h"
#include "testing/testsupport.h"

using layouts::Control;
using layouts::Screen;

namespace {

constexpr uint32_t kDsUsePixels = 0x8000;
constexpr uint32_t kDsSetFont = 0x40;
// A button type value in the low four bits, not a single flag, so it is compared after masking
// with 0xF.
constexpr uint32_t kBsOwnerDraw = 0xB;
constexpr uint32_t kWsTabStop = 0x00010000;
const char *const kNamed = "IDD_VELMOR_SIP_URI_PORT";

// The family of a template selects the header values expected of it and the reference template
// whose overlaps it may repeat. Frame has no reference, since its templates hold no controls.
enum Family { DialPad, Call, Alert, CallerList, ListView, Frame, Named };

// A template in the module without an entry in the table below fails the comparison of names, and
// an entry without a template stops ForEach.
struct Expected {
    const char *name;
    Family family;
    int w, h;
    size_t controls;
};

// Every template of the module with its size and item count.
const Expected kTemplates[] = {
    {"22509", DialPad, 240, 320, 36}, {"22510", DialPad, 320, 240, 35}, {"22511", DialPad, 240, 240, 21},
    {"8105", DialPad, 240, 320, 35},  {"8106", DialPad, 240, 320, 35},  {"8110", DialPad, 240, 320, 35},
    {"8107", DialPad, 320, 240, 33},  {"8108", DialPad, 320, 240, 33},  {"8109", DialPad, 320, 240, 33},
    {"8114", DialPad, 240, 320, 36},  {"8118", DialPad, 240, 320, 36},  {"8113", DialPad, 320, 240, 34},
    {"8121", DialPad, 800, 480, 34},  {"8132", DialPad, 480, 800, 41},  {"8137", DialPad, 480, 800, 41},
    {"8133", DialPad, 800, 480, 39},  {"8136", DialPad, 800, 480, 39},  {"22530", DialPad, 240, 320, 39},
    {"22531", DialPad, 320, 240, 37}, {"22500", Call, 240, 320, 40},    {"22507", Call, 320, 240, 40},
    {"22508", Call, 240, 240, 18},    {"8111", Call, 320, 240, 33},     {"8112", Call, 240, 320, 33},
    {"8115", Call, 320, 240, 35},     {"8116", Call, 240, 320, 35},     {"8119", Call, 320, 240, 38},
    {"8120", Call, 240, 320, 38},     {"8123", Call, 800, 480, 35},     {"8134", Call, 800, 480, 34},
    {"8135", Call, 480, 800, 34},     {"8130", Call, 800, 480, 17},     {"8131", Call, 480, 800, 16},
    {"22506", Alert, 240, 320, 10},   {"22523", Alert, 320, 240, 10},   {"8171", Alert, 480, 640, 10},
    {"8172", Alert, 640, 480, 10},    {"22544", Alert, 240, 320, 8},    {"22545", Alert, 320, 240, 8},
    {"22519", CallerList, 320, 240, 5}, {"22520", CallerList, 240, 320, 5}, {"22521", CallerList, 240, 240, 5},
    {"22525", ListView, 240, 320, 5}, {"22526", ListView, 320, 240, 5}, {"22527", ListView, 240, 240, 5},
    {"8138", Frame, 480, 696, 0},     {"8139", Frame, 800, 376, 0},     {"IDD_VELMOR_SIP_URI_PORT", Named, 1, 1, 1},
};

// One control as the module must hold it, compared field by field and in the order of the rows.
// cls is the readable class name even where the template stores an ordinal, as for BUTTON, EDIT,
// STATIC and COMBOBOX.
struct Row {
    uint32_t id;
    const char *cls;
    int x, y, w, h;
    uint32_t style;
    const char *text;
};

// The templates given row by row.
const std::vector<Row> k22509 = {
    {23057, "MS_PHONE_LAYOUTHELPER", -1, 0, 0, 0, 0x40000000, ""},
    {23056, "MS_PHONE_INVALIDPHONE", 6, 0, 228, 23, 0x50000000, ""},
    {23010, "MS_PHONE_BRANDING", 6, 0, 150, 23, 0x50000000, ""},
    {23009, "CUST_PHONE_STATUSICONS", 157, 4, 80, 17, 0x50000000, ""},
    {23022, "MS_PHONE_CALLSTATE", 6, 25, 123, 18, 0x50000000, ""},
    {23007, "MS_PHONE_ELAPSEDTIME", 133, 25, 60, 18, 0x50000000, ""},
    {23003, "MS_PHONE_CALLERIDINFO", 6, 49, 187, 28, 0x50000000, ""},
    {23038, "MS_PHONE_LAYOUTHELPER", -1, 0, 0, 0, 0x40000000, ""},
    {23008, "MS_PHONE_CONTACTPICTURE", 197, 25, 39, 52, 0x40000000, ""},
    {23002, "MS_PHONE_ACCUMULATOR", 6, 85, 153, 27, 0x50010000, ""},
    {23041, "MS_PHONE_BUTTON", 6, 119, 43, 28, 0x50000000, ""},
    {23042, "MS_PHONE_BUTTON", 59, 119, 43, 28, 0x50000000, ""},
    {23043, "MS_PHONE_BUTTON", 112, 119, 43, 28, 0x50000000, ""},
    {23044, "MS_PHONE_BUTTON", 6, 157, 43, 28, 0x50000000, ""},
    {23045, "MS_PHONE_BUTTON", 59, 157, 43, 28, 0x50000000, ""},
    {23046, "MS_PHONE_BUTTON", 112, 157, 43, 28, 0x50000000, ""},
    {23047, "MS_PHONE_BUTTON", 6, 195, 43, 28, 0x50000000, ""},
    {23048, "MS_PHONE_BUTTON", 59, 195, 43, 28, 0x50000000, ""},
    {23049, "MS_PHONE_BUTTON", 112, 195, 43, 28, 0x50000000, ""},
    {23051, "MS_PHONE_BUTTON", 6, 233, 43, 28, 0x50000000, ""},
    {23050, "MS_PHONE_BUTTON", 59, 233, 43, 28, 0x50000000, ""},
    {23052, "MS_PHONE_BUTTON", 112, 233, 43, 28, 0x50000000, ""},
    {23001, "MS_PHONE_BUTTON", 163, 81, 71, 28, 0x50000000, ""},
    {23012, "MS_PHONE_BUTTON", 163, 119, 71, 28, 0x50000000, ""},
    {23011, "MS_PHONE_BUTTON", 163, 157, 71, 28, 0x50000000, ""},
    {3001, "BUTTON", 163, 195, 71, 28, 0x5000000B, ""},
    {23014, "MS_PHONE_BUTTON", 163, 233, 71, 28, 0x50000000, ""},
    {23029, "MS_PHONE_BUTTON", 163, 233, 71, 28, 0x50000000, ""},
    {23030, "MS_PHONE_BUTTON", 241, 321, 90, 27, 0x50000000, ""},
    {3002, "VELMOR_SMARTDIAL_PLACEHOLDER", -100, -100, 1, 1, 0x50000000, ""},
    {3021, "BUTTON", 200, 0, 16, 16, 0x5000000B, ""},
    {3022, "BUTTON", 220, 0, 16, 16, 0x5000000B, ""},
    {3023, "BUTTON", 220, 0, 16, 16, 0x5000000B, ""},
    {3024, "BUTTON", 220, 0, 16, 16, 0x5000000B, ""},
    {3025, "BUTTON", 220, 0, 17, 17, 0x5000000B, ""},
    {23027, "MS_PHONE_BUTTON", 999, 999, 0, 0, 0x50000000, ""},
};

// The overlaps of this template become the allowed ones of the Call family, for example 23013,
// 23030 and 3009, which share the rectangle at (163, 195). Moving a control here and in the
// template therefore also changes what the other call screens may overlap.
const std::vector<Row> k22500 = {
    {23057, "MS_PHONE_LAYOUTHELPER", -1, 0, 0, 0, 0x40000000, ""},
    {23056, "MS_PHONE_INVALIDPHONE", 6, 0, 237, 23, 0x50000000, ""},
    {23010, "MS_PHONE_BRANDING", 6, 0, 150, 23, 0x50000000, ""},
    {23009, "CUST_PHONE_STATUSICONS", 157, 4, 80, 17, 0x50000000, ""},
    {23022, "MS_PHONE_CALLSTATE", 6, 25, 123, 18, 0x50000000, ""},
    {23007, "MS_PHONE_ELAPSEDTIME", 133, 25, 60, 18, 0x50000000, ""},
    {23003, "MS_PHONE_CALLERIDINFO", 6, 49, 114, 28, 0x50000000, ""},
    {23026, "MS_PHONE_CALLERLIST", 6, 86, 228, 55, 0x50000000, ""},
    {23053, "MS_PHONE_LAYOUTHELPER", -1, 0, 0, 0, 0x40000000, ""},
    {23038, "MS_PHONE_LAYOUTHELPER", -1, 0, 0, 0, 0x40000000, ""},
    {23008, "MS_PHONE_CONTACTPICTURE", 197, 25, 39, 52, 0x50000000, ""},
    {23033, "MS_PHONE_ACCUMULATOR", 120, 49, 114, 27, 0x50010000, ""},
    {3054, "BUTTON", 320, 320, 0, 0, 0x5000000B, ""},
    {3055, "STATIC", 320, 320, 0, 0, 0x50000000, ""},
    {3056, "STATIC", 320, 320, 0, 0, 0x50000000, ""},
    {3053, "STATIC", 320, 320, 0, 0, 0x50020000, ""},
    {23016, "MS_PHONE_BUTTON", 6, 195, 71, 28, 0x50000000, ""},
    {23031, "MS_PHONE_BUTTON", 83, 195, 71, 28, 0x50000000, ""},
    {23013, "MS_PHONE_BUTTON", 163, 195, 71, 28, 0x50000000, ""},
    {23014, "MS_PHONE_BUTTON", 163, 233, 71, 28, 0x50000000, ""},
    {23029, "MS_PHONE_BUTTON", 163, 233, 71, 28, 0x50000000, ""},
    {23030, "MS_PHONE_BUTTON", 163, 195, 71, 28, 0x50000000, ""},
    {23012, "MS_PHONE_BUTTON", 80, 231, 80, 37, 0x50000000, ""},
    {23027, "MS_PHONE_BUTTON", 83, 233, 71, 28, 0x50000000, ""},
    {23015, "MS_PHONE_BUTTON", 6, 233, 71, 28, 0x50000000, ""},
    {6512, "BUTTON", 0, 194, 240, 74, 0x4000000B, ""},
    {3010, "BUTTON", 163, 157, 71, 28, 0x5000000B, ""},
    {3007, "BUTTON", 3, 233, 30, 28, 0x5000000B, ""},
    {3003, "BUTTON", 35, 233, 30, 28, 0x5000000B, ""},
    {3004, "BUTTON", 67, 233, 30, 28, 0x5000000B, ""},
    {3005, "BUTTON", 99, 233, 30, 28, 0x5000000B, ""},
    {3006, "BUTTON", 131, 233, 30, 28, 0x5000000B, ""},
    {3009, "BUTTON", 163, 195, 71, 28, 0x5000000B, ""},
    {3008, "COMBOBOX", 0, 0, 60, 100, 0x50200003, ""},
    {3021, "BUTTON", 200, 0, 16, 16, 0x5000000B, ""},
    {3022, "BUTTON", 220, 0, 16, 16, 0x5000000B, ""},
    {3023, "BUTTON", 220, 0, 16, 16, 0x5000000B, ""},
    {3024, "BUTTON", 220, 0, 16, 16, 0x5000000B, ""},
    {3025, "BUTTON", 220, 0, 17, 17, 0x5000000B, ""},
    {3013, "BUTTON", 999, 999, 0, 0, 0x5000000B, ""},
};

// 23010 is parked by its x of 999 alone, with y left at 0. The controls at (320, 320) have no
// size, so they do not count as visible and the edge test passes over them.
const std::vector<Row> k22506 = {
    {23010, "MS_PHONE_BRANDING", 999, 0, 150, 23, 0x50000000, ""},
    {23009, "MS_PHONE_STATUSICONS", 144, 4, 80, 17, 0x50000000, ""},
    {23021, "MS_PHONE_SOLIDLINE", 0, 24, 240, 1, 0x50000000, ""},
    {23059, "MS_PHONE_TEXT", 4, 28, 144, 20, 0x50000000, ""},
    {23025, "MS_PHONE_CALERTCONTACT", 4, 54, 144, 76, 0x50000000, ""},
    {23039, "MS_PHONE_LAYOUTHELPER", -1, 0, 0, 0, 0x40000000, ""},
    {23040, "MS_PHONE_CONTACTPICTURE", 152, 28, 72, 96, 0x50000000, ""},
    {3051, "BUTTON", 320, 320, 0, 0, 0x5000000B, ""},
    {3052, "BUTTON", 320, 320, 0, 0, 0x5000000B, ""},
    {3053, "STATIC", 320, 320, 0, 0, 0x50020000, ""},
};

const std::vector<Row> k22519 = {
    {23036, "MS_PHONE_TEXT", 4, 4, 180, 20, 0x50000000, ""},
    {23021, "MS_PHONE_SOLIDLINE", 4, 28, 312, 1, 0x50000000, ""},
    {23037, "MS_PHONE_TEXT", 4, 32, 180, 15, 0x50000000, ""},
    {23026, "MS_PHONE_CALLERLIST", 4, 53, 312, 100, 0x50000000, ""},
    {23035, "BUTTON", 236, 158, 80, 20, 0x50010000, "Private"},
};

const std::vector<Row> k22525 = {
    {23054, "MS_PHONE_TEXT", 4, 4, 180, 20, 0x50000000, ""},
    {23021, "MS_PHONE_SOLIDLINE", 4, 28, 232, 1, 0x50000000, ""},
    {23055, "MS_PHONE_TEXT", 4, 32, 180, 15, 0x50000000, ""},
    {23034, "SysListView32", 4, 53, 232, 150, 0x5081480D, ""},
    {23035, "BUTTON", 156, 208, 80, 20, 0x50010000, "Register"},
};

const std::vector<Row> kSip = {
    {1050, "EDIT", 10, 10, 50, 50, 0x50810080, ""},
};

// The header values that go with a set of rows. A null face stands for a template without a font
// and is compared as an empty string; rows points to one of the constant vectors above.
struct GroundTruth {
    const char *name;
    const std::vector<Row> *rows;
    uint32_t style, ex_style;
    int point_size;
    const char *face;
};

// Font data goes with bit 0x40 of the style: 0x50008040 and 0x80008040 have a size and a face,
// while 0x00008000, 0x00C08000 and 0x80C08000 have neither.
const GroundTruth kGroundTruth[] = {
    {"22509", &k22509, 0x00008000, 0, 0, nullptr},
    {"22500", &k22500, 0x00008000, 0, 0, nullptr},
    {"22506", &k22506, 0x50008040, 0, 11, "Tahoma"},
    {"22519", &k22519, 0x00C08000, 0x80000000, 0, nullptr},
    {"22525", &k22525, 0x80C08000, 0x80000000, 0, nullptr},
    {"IDD_VELMOR_SIP_URI_PORT", &kSip, 0x80008040, 0, 10, "System"},
};

// The ground truth of each family: its overlaps are the ones allowed.
const char *GroundTruthOf(Family f)
{
    // Frame falls to the default and gives null, which must not reach S, where it would be turned
    // into a std::string. The caller therefore lists the families itself and leaves Frame out.
    switch (f) {
    case DialPad: return "22509";
    case Call: return "22500";
    case Alert: return "22506";
    case CallerList: return "22519";
    case ListView: return "22525";
    case Named: return kNamed;
    default: return nullptr;
    }
}

// What the check reports in the given rows themselves, and why it stands:
// 22500's invalid-phone indicator runs 3 pixels past the right edge, where
// the window clips it.
const std::set<std::string> kToleratedFindings = {
    "22500 23056 (6,0 237x23): visible and partly off the screen",
};

typedef std::set<uint32_t> Ids;

// A set drops order and repeats, so comparing two of them tells which ids occur but not how often.
// A repeated id shows up in the item count of kTemplates instead.
Ids IdsOf(const std::vector<Row> &rows)
{
    Ids s;
    for (const Row &r : rows)
        s.insert(r.id);
    return s;
}

// The first set comes by value and is changed as a copy, so entries of the map in ExpectedIds can
// be passed in and stay as they are.
Ids Plus(Ids a, const Ids &b)
{
    a.insert(b.begin(), b.end());
    return a;
}

// An id that a does not hold is passed over silently, so removing it has no effect and gives no
// message.
Ids Minus(Ids a, const Ids &b)
{
    for (uint32_t id : b)
        a.erase(id);
    return a;
}

const Ids kKeys = {23041, 23042, 23043, 23044, 23045, 23046, 23047, 23048, 23049, 23050, 23051, 23052};
// The ids by which a landscape dial pad differs from its portrait twin; removing them from a
// portrait set derives the landscape one.
const Ids kPortraitOnly = {23008, 23038};

// The control set of every template, derived the way the descriptions read.
std::map<std::string, Ids> ExpectedIds()
{
    // Entries build on earlier ones, so the order of the lines matters: operator[] gives an empty
    // set for a name not yet filled in, and whatever is derived from it would be wrong without a
    // message here.
    std::map<std::string, Ids> m;
    const Ids d22509 = IdsOf(k22509), d22500 = IdsOf(k22500), d22506 = IdsOf(k22506);
    m["22509"] = d22509;
    // 36 ids less 2 plus 1 gives the 35 controls of 22510 in kTemplates. The same sum works for
    // the lines below.
    m["22510"] = Plus(Minus(d22509, kPortraitOnly), {3013});
    m["22511"] = Plus(kKeys, {23057, 23056, 23010, 23009, 23002, 23001, 23012, 23011, 23014});
    m["8105"] = m["8106"] = m["8110"] = Minus(d22509, {23027});
    m["8107"] = m["8108"] = m["8109"] = Minus(m["8105"], kPortraitOnly);
    // 35 - 1 + 2 = 36: the placeholder 3002 leaves, and 23062 and 3012 come in.
    m["8114"] = m["8118"] = Plus(Minus(m["8105"], {3002}), {23062, 3012});
    m["8113"] = m["8121"] = Minus(m["8114"], kPortraitOnly);
    m["8132"] = m["8137"] = Plus(m["8114"], {23027, 3016, 3017, 23061, 3018});
    m["8133"] = m["8136"] = Minus(m["8132"], kPortraitOnly);
    m["22530"] = Plus(m["8114"], {23027, 3014, 3016});
    m["22531"] = Minus(m["22530"], kPortraitOnly);
    m["22500"] = m["22507"] = d22500;
    m["22508"] = {23057, 23056, 23010, 23009, 23022, 23007, 23003, 23026, 23038,
                  23053, 23033, 23008, 23016, 23031, 23013, 23014, 23027, 23015};
    // Seven ids leave the 40 of 22500, giving 33; the next four lines each put some of the seven
    // back.
    m["8111"] = m["8112"] = Minus(d22500, {23012, 6512, 3013, 3053, 3054, 3055, 3056});
    m["8115"] = m["8116"] = Plus(m["8111"], {23012, 6512});
    m["8119"] = m["8120"] = Plus(m["8111"], {23012, 3053, 3054, 3055, 3056});
    m["8123"] = Plus(m["8111"], {23012, 3013});
    m["8134"] = m["8135"] = Plus(m["8111"], {23012});
    // Written out in full, 17 ids; 8131 is the same set without 23003, hence 16.
    m["8130"] = {23057, 23056, 23009, 23022, 23007, 23026, 23003, 23033, 23053,
                 23014, 23038, 3008,  3021,  3022,  3024,  3023,  3025};
    m["8131"] = Minus(m["8130"], {23003});
    m["22506"] = m["22523"] = m["8171"] = m["8172"] = d22506;
    m["22544"] = m["22545"] = Plus(Minus(d22506, {3051, 3052, 3053}), {3011});
    m["22519"] = m["22520"] = m["22521"] = IdsOf(k22519);
    m["22525"] = m["22526"] = m["22527"] = IdsOf(k22525);
    m["8138"] = m["8139"] = {};
    m[kNamed] = {1050};
    return m;
}

// The control vocabulary: the class of every id, the same in every template
// (23009 aside).
std::map<uint32_t, std::string> Vocabulary()
{
    // An id given twice would keep the class of the later call. 23009 has no entry because its
    // class depends on the template, so a lookup has to deal with it beforehand.
    std::map<uint32_t, std::string> v;
    auto add = [&](std::initializer_list<uint32_t> ids, const char *cls) {
        for (uint32_t id : ids)
            v[id] = cls;
    };
    add({23041, 23042, 23043, 23044, 23045, 23046, 23047, 23048, 23049, 23050, 23051, 23052}, "MS_PHONE_BUTTON");
    add({23001, 23011, 23012, 23013, 23014, 23015, 23016, 23027, 23029, 23030, 23031}, "MS_PHONE_BUTTON");
    add({23002, 23033}, "MS_PHONE_ACCUMULATOR");
    add({23010}, "MS_PHONE_BRANDING");
    add({23056}, "MS_PHONE_INVALIDPHONE");
    add({23022}, "MS_PHONE_CALLSTATE");
    add({23007}, "MS_PHONE_ELAPSEDTIME");
    add({23003}, "MS_PHONE_CALLERIDINFO");
    add({23008, 23040}, "MS_PHONE_CONTACTPICTURE");
    add({23026}, "MS_PHONE_CALLERLIST");
    add({23025}, "MS_PHONE_CALERTCONTACT");
    add({23059, 23036, 23037, 23054, 23055}, "MS_PHONE_TEXT");
    add({23021}, "MS_PHONE_SOLIDLINE");
    add({23061}, "MS_PHONE_SMARTDIAL");
    add({23038, 23039, 23053, 23057, 23062}, "MS_PHONE_LAYOUTHELPER");
    add({3002}, "VELMOR_SMARTDIAL_PLACEHOLDER");
    add({3018}, "VELMOR_HTML_CONTAINER");
    add({23034}, "SysListView32");
    add({3001, 3003, 3004, 3005, 3006, 3007, 3009, 3010, 3013, 3014, 3021, 3022, 3023, 3024, 3025, 3051, 3052, 3054,
         6512, 23035},
        "BUTTON");
    add({3011, 3012, 3016, 3017, 3053, 3055, 3056}, "STATIC");
    add({3008}, "COMBOBOX");
    add({1050}, "EDIT");
    return v;
}

// The control styles that occur.
const std::set<uint32_t> kControlStyles = {0x50000000, 0x40000000, 0x50010000, 0x5000000B,
                                           0x4000000B, 0x50020000, 0x50020002, 0x4000000E,
                                           0x50200003, 0x5081480D, 0x50810080};

// Copies a parsed dialog into the plain form that the layout check and the tests work on, so that
// they need no resource types. Strings become UTF-8, and rectangles keep the template's own units,
// which are pixels when kDsUsePixels is set.
Screen ToScreen(const wince::ModuleDialog &d)
{
    Screen s;
    s.name = wince::ResNameText(d.name);
    s.language = d.language;
    const wince::DlgTemplate &t = d.dialog;
    s.extended = t.extended;
    s.style = t.style;
    s.ex_style = t.ex_style;
    s.x = t.x, s.y = t.y, s.w = t.cx, s.h = t.cy;
    s.menu = t.menu.present;
    s.window_class = t.window_class.present;
    s.title = device::ToUtf8(t.title);
    s.font = t.has_font;
    s.point_size = t.point_size;
    s.face = device::ToUtf8(t.face);
    for (const wince::DlgItem &it : t.items) {
        Control c;
        c.id = it.id;
        c.atom = it.window_class.is_ordinal;
        // An ordinal without a predefined name becomes # and its number. IsPredefined does not
        // know such a name, so the test of c.atom fails and its message shows the number.
        const char16_t *predefined = c.atom ? wince::PredefinedClassName(it.window_class.ordinal) : nullptr;
        c.cls = c.atom ? (predefined ? device::ToUtf8(predefined) : "#" + std::to_string(it.window_class.ordinal))
                       : device::ToUtf8(it.window_class.name);
        c.x = it.x, c.y = it.y, c.w = it.cx, c.h = it.cy;
        c.style = it.style;
        c.ex_style = it.ex_style;
        // A text given as an ordinal becomes # and the number, and an absent text becomes an empty
        // one, so absent and empty cannot be told apart afterwards.
        c.text = it.text.present ? (it.text.value.is_ordinal ? "#" + std::to_string(it.text.value.ordinal)
                                                             : device::ToUtf8(it.text.value.name))
                                 : "";
        c.creation_data = !it.creation_data.empty();
        s.items.push_back(c);
    }
    return s;
}

// The predefined classes that the vocabulary uses. Control::atom must agree with this in both
// directions: these names stored as ordinals, other names as strings.
bool IsPredefined(const std::string &cls) { return cls == "BUTTON" || cls == "EDIT" || cls == "STATIC" || cls == "COMBOBOX"; }

// Loads talkres for each test and keeps its dialogs in parsed form. SetUp fills names_ in the
// order of enumeration and screens_ by name; the tests then read screens through S or ForEach and
// use module_ for direct resource calls.
class LayoutsTest : public testing_support::FreshImageTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the module is loaded and, in TearDown, taken down
        // after the module has been freed.
        FreshImageTest::SetUp();
        module_ = LoadLibraryW(u"talkres.dll");
        ASSERT_NE(nullptr, module_);
        std::vector<wince::ModuleDialog> dialogs;
        ASSERT_TRUE(wince::ReadModuleDialogs(module_, &dialogs));
        for (const wince::ModuleDialog &d : dialogs) {
            // The name is stored before the parse check so that the failure message can give it.
            // names_ keeps the order and any repeats, both of which the map would lose.
            names_.push_back(wince::ResNameText(d.name));
            ASSERT_TRUE(d.parsed) << names_.back() << ": " << d.error;
            screens_[names_.back()] = ToScreen(d);
        }
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped at a failed assertion, and then the handle may be
        // null.
        if (module_)
            FreeLibrary(module_);
        FreshImageTest::TearDown();
    }
    // An unknown name makes at throw, which fails the test instead of adding an empty screen as
    // operator[] would.
    const Screen &S(const std::string &name) { return screens_.at(name); }
    // Each template of a family, with its expectation.
    void ForEach(const std::function<void(const Expected &, const Screen &)> &f)
    {
        // A failed ASSERT leaves just the function it stands in: inside the callback it ends the
        // work on one template and the loop goes on, whereas a missing template here ends the
        // whole walk.
        for (const Expected &e : kTemplates) {
            SCOPED_TRACE(e.name);
            auto it = screens_.find(e.name);
            ASSERT_NE(screens_.end(), it);
            f(e, it->second);
        }
    }
    HMODULE module_ = nullptr;
    std::vector<std::string> names_;
    std::map<std::string, Screen> screens_;
};

}  // namespace

TEST_F(LayoutsTest, ModuleHoldsExactlyTheTemplates)
{
    // 47 ids in ascending order after the one name, each once, all 1033.
    std::vector<std::string> want = {kNamed};
    // Sorted as numbers, since as text 22500 would come before 8105.
    std::vector<int> ids;
    for (const Expected &e : kTemplates)
        if (e.family != Named)
            ids.push_back(atoi(e.name));
    std::sort(ids.begin(), ids.end());
    for (int id : ids)
        want.push_back(std::to_string(id));
    EXPECT_EQ(48u, want.size());
    // Comparing the whole lists checks names, order and repeats at once, which the map of screens
    // could not do.
    EXPECT_EQ(want, names_);
    for (auto &s : screens_)
        EXPECT_EQ(0x0409, s.second.language) << s.first;

    // The module's own section holds the dialogs and nothing else.
    std::vector<uint8_t> section;
    // The section is read from the file, so this part does not depend on the resource functions or
    // on the enumeration in SetUp.
    ASSERT_EQ(wince::ElfSectionResult::Found,
              wince::ReadElfSection(testing_support::BinDir() + "/talkres.dll", ".wince_rsrc", &section));
    std::vector<wince::ResEntry> entries;
    std::string error;
    ASSERT_TRUE(wince::ParseResFile(section.data(), section.size(), &entries, &error)) << error;
    EXPECT_EQ(48u, entries.size());
    for (const wince::ResEntry &e : entries) {
        // Type 5 is RT_DIALOG.
        EXPECT_TRUE(e.type.is_ordinal && e.type.ordinal == 5) << wince::ResNameText(e.name);
        EXPECT_EQ(0x0409, e.language);
    }
}

// The host finds each template through talkres's module handle, by its id
// (MAKEINTRESOURCE) or by its string name, with FindResourceW and RT_DIALOG,
// and reads it with LoadResource, LockResource and SizeofResource: it gets
// exactly the bytes of the module's section. An id that is no template
// finds nothing.
TEST_F(LayoutsTest, TheHostFindsEachTemplateByIdAndByName)
{
    // The entries read from the file serve as the expectation: what the resource functions return
    // is compared with an independent reading of the same section.
    std::vector<uint8_t> section;
    ASSERT_EQ(wince::ElfSectionResult::Found,
              wince::ReadElfSection(testing_support::BinDir() + "/talkres.dll", ".wince_rsrc", &section));
    std::vector<wince::ResEntry> entries;
    std::string error;
    ASSERT_TRUE(wince::ParseResFile(section.data(), section.size(), &entries, &error)) << error;
    ASSERT_EQ(48u, entries.size());
    std::vector<std::u16string> named;
    for (const wince::ResEntry &e : entries) {
        SCOPED_TRACE(wince::ResNameText(e.name));
        // A numeric name is passed as an integer packed in the pointer, a string name as a pointer
        // into the entry, which stays alive for the whole loop.
        LPCWSTR name = e.name.is_ordinal ? MAKEINTRESOURCEW(e.name.ordinal) : (LPCWSTR)e.name.name.c_str();
        if (!e.name.is_ordinal)
            named.push_back(e.name.name);
        HRSRC found = FindResourceW(module_, name, RT_DIALOG);
        ASSERT_NE(nullptr, found);
        HGLOBAL loaded = LoadResource(module_, found);
        ASSERT_NE(nullptr, loaded);
        const void *bytes = LockResource(loaded);
        ASSERT_NE(nullptr, bytes);
        // The sizes must agree before the bytes are compared, because memcmp reads e.size bytes
        // from both blocks. e.offset counts from the start of the section.
        ASSERT_EQ(e.size, SizeofResource(module_, found));
        EXPECT_EQ(0, memcmp(section.data() + e.offset, bytes, e.size));
    }
    EXPECT_EQ(std::vector<std::u16string>{u"IDD_VELMOR_SIP_URI_PORT"}, named);
    // 8117 lies among the used ids but belongs to no template, and the string on the next line is
    // the beginning of the real name, so a lookup that matched prefixes would be caught.
    EXPECT_EQ(nullptr, FindResourceW(module_, MAKEINTRESOURCEW(8117), RT_DIALOG));
    EXPECT_EQ(nullptr, FindResourceW(module_, u"IDD_VELMOR_SIP_URI", RT_DIALOG));
}

TEST_F(LayoutsTest, EachIsAPlainPixelTemplateOfItsFamily)
{
    ForEach([](const Expected &e, const Screen &s) {
        EXPECT_FALSE(s.extended);
        EXPECT_TRUE(s.style & kDsUsePixels);
        EXPECT_EQ(e.controls, s.items.size());
        EXPECT_EQ(0, s.x);
        EXPECT_EQ(0, s.y);
        EXPECT_EQ(e.w, s.w);
        EXPECT_EQ(e.h, s.h);
        EXPECT_FALSE(s.menu);
        EXPECT_FALSE(s.window_class);
        EXPECT_EQ("", s.title);
        // The bit and the parser's result must agree: a template without the bit carries no size
        // or face.
        EXPECT_EQ(bool(s.style & kDsSetFont), s.font);
        struct {
            uint32_t style, ex_style;
            int point_size;
            const char *face;
        } want;
        // want is filled by family. The default covers Named and also Frame, whose empty templates
        // carry the same style and font.
        switch (e.family) {
        case DialPad:
        case Call: want = {0x00008000, 0, 0, ""}; break;
        case Alert: want = {0x50008040, 0, 11, "Tahoma"}; break;
        case CallerList: want = {0x00C08000, 0x80000000, 0, ""}; break;
        case ListView: want = {0x80C08000, 0x80000000, 0, ""}; break;
        default: want = {0x80008040, 0, 10, "System"}; break;
        }
        EXPECT_EQ(want.style, s.style);
        EXPECT_EQ(want.ex_style, s.ex_style);
        EXPECT_EQ(want.point_size, s.point_size);
        EXPECT_EQ(want.face, s.face);
        for (const Control &c : s.items) {
            EXPECT_EQ(0u, c.ex_style) << c.id;
            EXPECT_FALSE(c.creation_data) << c.id;
            // Whole style values are compared, not single bits, so a new combination has to be
            // entered in kControlStyles first.
            EXPECT_TRUE(kControlStyles.count(c.style)) << c.id << " style " << std::hex << c.style;
            EXPECT_EQ(IsPredefined(c.cls), c.atom) << c.id << " " << c.cls;
        }
    });
}

TEST_F(LayoutsTest, GroundTruthTemplatesCarryTheirRowsInOrder)
{
    for (const GroundTruth &g : kGroundTruth) {
        SCOPED_TRACE(g.name);
        const Screen &s = S(g.name);
        EXPECT_EQ(g.style, s.style);
        EXPECT_EQ(g.ex_style, s.ex_style);
        EXPECT_EQ(g.point_size, s.point_size);
        EXPECT_EQ(g.face ? g.face : "", s.face);
        // The loop below indexes both lists by the same position, so their lengths must match
        // first.
        ASSERT_EQ(g.rows->size(), s.items.size());
        for (size_t i = 0; i < s.items.size(); ++i) {
            const Row &r = (*g.rows)[i];
            const Control &c = s.items[i];
            SCOPED_TRACE(r.id);
            EXPECT_EQ(r.id, c.id);
            EXPECT_EQ(r.cls, c.cls);
            EXPECT_EQ(r.x, c.x);
            EXPECT_EQ(r.y, c.y);
            EXPECT_EQ(r.w, c.w);
            EXPECT_EQ(r.h, c.h);
            EXPECT_EQ(r.style, c.style);
            EXPECT_EQ(r.text, c.text);
        }
    }
}

TEST_F(LayoutsTest, ControlSetsVocabularyAndTexts)
{
    const auto ids = ExpectedIds();
    const auto vocabulary = Vocabulary();
    int cust_status = 0;
    ForEach([&](const Expected &e, const Screen &s) {
        Ids got;
        for (const Control &c : s.items)
            got.insert(c.id);
        EXPECT_EQ(ids.at(e.name), got);
        for (const Control &c : s.items) {
            SCOPED_TRACE(c.id);
            // The only texts are the push button's two captions.
            EXPECT_EQ(c.id != 23035 ? "" : e.family == CallerList ? "Private" : "Register", c.text);
            // 23009 is handled before the lookup and skips the rest, because the assertion below
            // would fail for an id without a vocabulary entry.
            if (c.id == 23009) {
                const bool ms = e.family == Alert || s.name == "22508" || s.name == "22511";
                EXPECT_EQ(ms ? "MS_PHONE_STATUSICONS" : "CUST_PHONE_STATUSICONS", c.cls);
                // Adds 1 for a CUST_PHONE_STATUSICONS control and 0 for the other class; the total
                // is checked after the walk.
                cust_status += !ms;
                continue;
            }
            // at would throw on an unknown id; the assertion ends this template's callback
            // instead, with the id in the trace.
            ASSERT_TRUE(vocabulary.count(c.id));
            EXPECT_EQ(vocabulary.at(c.id), c.cls);
            // Roles: owner-drawn buttons, the push button, the statics.
            if (c.cls == "BUTTON") {
                // 0x5000000B & 0xF is 0xB, an owner-drawn button; 0x50010000 & 0xF is 0, a plain
                // push button.
                EXPECT_EQ(c.id == 23035 ? 0u : kBsOwnerDraw, c.style & 0xF);
            }
            if (c.id == 23035) {
                EXPECT_TRUE(c.style & kWsTabStop);
            }
            // These controls lack the visible bit and have no size, so Visible rejects them on
            // both counts and the layout check ignores their x of -1.
            if (vocabulary.at(c.id) == "MS_PHONE_LAYOUTHELPER") {
                EXPECT_EQ(-1, c.x);
                EXPECT_EQ(0, c.y);
                EXPECT_EQ(0, c.w);
                EXPECT_EQ(0, c.h);
                EXPECT_EQ(0x40000000u, c.style);
            }
            // With a size of 1 x 1 and the visible bit, as in 22509, this control counts as
            // visible, so the layout check passes it just because ParkedPosition knows this id at
            // exactly this position.
            if (c.id == 3002) {
                EXPECT_EQ(-100, c.x);
                EXPECT_EQ(-100, c.y);
                EXPECT_EQ(1, c.w);
                EXPECT_EQ(1, c.h);
            }
            if (c.id == 3008) {
                EXPECT_EQ(0, c.x);
                EXPECT_EQ(0, c.y);
                EXPECT_EQ(60, c.w);
                EXPECT_EQ(100, c.h);
                EXPECT_EQ(0x50200003u, c.style);
            }
            if (c.id == 3012) {
                // The right-aligned field across the top.
                EXPECT_EQ(0x50020002u, c.style);
                EXPECT_EQ(0, c.x);
                EXPECT_EQ(s.w, c.w);
                // On a screen 320 high the field must start at y 40 or less, on one 800 high at y
                // 100 or less.
                EXPECT_LE(c.y, s.h / 8);
                // The controls that may stand beside or over the field. Anything else that is
                // visible and fully inside the screen must start at the field's lower edge or
                // below it; hidden and parked controls are exempt.
                const Ids top_line = {23056, 23010, 23009, 3021, 3022, 3023, 3024, 3025, 3012};
                for (const Control &o : s.items) {
                    if (!top_line.count(o.id) && layouts::Visible(o) && layouts::Inside(o, s)) {
                        EXPECT_GE(o.y, c.y + c.h) << o.id << " above 3012";
                    }
                }
            }
            if (c.id == 3016) {
                // Both values lack the visible bit, so 3016 is hidden in each template that has
                // it; they differ in the low four bits.
                EXPECT_EQ(s.name == "22530" || s.name == "22531" ? 0x4000000Eu : 0x40000000u, c.style);
            }
        }
    });
    // 18 of the 19 dial pads and 13 of the 14 call screens use the CUST_PHONE_STATUSICONS class;
    // 22511, 22508 and the alerts use the other one.
    EXPECT_EQ(31, cust_status);
}

TEST_F(LayoutsTest, PortraitAndLandscapeVariantsDifferRegularly)
{
    // Dial pads: the portrait variants hold 23008 and 23038, the landscape
    // ones do not; the square one is reduced.
    ForEach([](const Expected &e, const Screen &s) {
        if (e.family != DialPad)
            return;
        // The square 22511 is not portrait by this test, since 240 > 240 is false, and so must
        // lack both ids.
        const bool portrait = e.h > e.w;
        EXPECT_EQ(portrait, s.Find(23008) != nullptr);
        EXPECT_EQ(portrait, s.Find(23038) != nullptr);
    });
    const std::pair<const char *, const char *> twins[] = {
        {"22509", "22510"}, {"8105", "8107"}, {"8106", "8108"},  {"8110", "8109"},
        {"8114", "8113"},   {"8132", "8133"}, {"8137", "8136"},  {"22530", "22531"},
    };
    for (auto &t : twins) {
        // Both sets come from the loaded screens and not from ExpectedIds, so the twins are held
        // against each other directly.
        Ids portrait, landscape;
        for (const Control &c : S(t.first).items)
            portrait.insert(c.id);
        for (const Control &c : S(t.second).items)
            landscape.insert(c.id);
        // 22510 is the one landscape twin with an id that its portrait twin lacks.
        Ids extra = std::string(t.first) == "22509" ? Ids{3013} : Ids{};
        EXPECT_EQ(Plus(Minus(portrait, kPortraitOnly), extra), landscape) << t.first << "/" << t.second;
    }
    // 8171 and 8172 are 22506 and 22523 doubled, parked x positions kept;
    // 8171's status icons are 260 wide and keep the doubled right edge.
    const std::pair<const char *, const char *> doubled[] = {{"8171", "22506"}, {"8172", "22523"}};
    for (auto &d : doubled) {
        const Screen &big = S(d.first), &small = S(d.second);
        EXPECT_EQ(small.style, big.style);
        EXPECT_EQ(small.point_size, big.point_size);
        // Controls are paired by position, so both lists need the same length here and the same
        // order of ids below.
        ASSERT_EQ(small.items.size(), big.items.size());
        for (size_t i = 0; i < big.items.size(); ++i) {
            const Control &b = big.items[i], &c = small.items[i];
            SCOPED_TRACE(std::string(d.first) + " " + std::to_string(b.id));
            EXPECT_EQ(c.id, b.id);
            EXPECT_EQ(c.cls, b.cls);
            EXPECT_EQ(c.style, b.style);
            // -1 and 999 are marks rather than positions and stay as they are in x. The parking
            // place (320, 320) is doubled with the rest and becomes (640, 640), the one that
            // ParkedPosition accepts on 480x640 and 640x480.
            int x = c.x == 999 || c.x == -1 ? c.x : 2 * c.x, w = 2 * c.w;
            // In 22506 the icons start at 144 and are 80 wide, so their right edge is 224, doubled
            // 448. With a width of 260 the control must start at 448 - 260 = 188.
            if (b.id == 23009 && std::string(d.first) == "8171") {
                w = 260;
                x = 2 * (c.x + c.w) - w;
            }
            EXPECT_EQ(x, b.x);
            EXPECT_EQ(2 * c.y, b.y);
            EXPECT_EQ(w, b.w);
            EXPECT_EQ(2 * c.h, b.h);
        }
    }
}

TEST_F(LayoutsTest, TopLineButtonsAndKeySizes)
{
    ForEach([](const Expected &e, const Screen &s) {
        // A template without one of these buttons is passed over; the comparison with ExpectedIds
        // is what requires them to be there.
        for (uint32_t id = 3021; id <= 3025; ++id) {
            const Control *c = s.Find(id);
            if (!c)
                continue;
            SCOPED_TRACE(id);
            EXPECT_EQ(0, c->y);
            EXPECT_EQ(0x5000000Bu, c->style);
            // The size follows the template's width: 240 and 320 take 16, or 17 for 3025, and
            // other widths take 32 for all five.
            int size = e.w == 240 || e.w == 320 ? (id == 3025 ? 17 : 16) : 32;
            EXPECT_EQ(size, c->w);
            EXPECT_EQ(size, c->h);
        }
    });
    // Four of these templates give their keys no size. Such keys must still exist, and KeyParked
    // does not count them as parked for it, so CheckGrid examines their positions as well.
    const struct {
        const char *name;
        int w, h;
    } keys[] = {{"22509", 43, 28}, {"8105", 70, 32}, {"8106", 78, 35}, {"8110", 78, 35}, {"8107", 100, 27},
                {"8108", 78, 28},  {"8109", 78, 28}, {"8118", 80, 31}, {"8132", 0, 0},   {"8137", 0, 0},
                {"8133", 0, 0},    {"8136", 0, 0}};
    for (auto &k : keys)
        for (uint32_t id : kKeys) {
            const Control *c = S(k.name).Find(id);
            ASSERT_NE(nullptr, c);
            EXPECT_EQ(k.w, c->w) << k.name << " " << id;
            EXPECT_EQ(k.h, c->h) << k.name << " " << id;
        }
}

TEST_F(LayoutsTest, WhatTheTemplatesSayOfParkedAndSpecialControls)
{
    // Accepts a control that is hidden, has no size or lies clear of the screen, which is tested
    // as an overlap with a control of the screen's own rectangle. Unlike CheckLayout it does not
    // ask for one of the fixed parking places.
    auto parked = [](const Screen &s, const Control &c) {
        return !layouts::Visible(c) || !layouts::Overlap(c, Control{0, "", false, 0, 0, s.w, s.h, 0, 0, "", false});
    };
    // The accumulator is parked where 3012 stands in for it, visible in 22530/1.
    for (const char *n : {"8114", "8118", "8113", "8121", "8132", "8137", "8133", "8136"})
        EXPECT_TRUE(parked(S(n), *S(n).Find(23002))) << n;
    for (const char *n : {"22530", "22531"})
        EXPECT_TRUE(layouts::Visible(*S(n).Find(23002)) && layouts::Inside(*S(n).Find(23002), S(n))) << n;
    // 8121 is the one screen that parks its keys; every other pad shows all twelve.
    ForEach([](const Expected &e, const Screen &s) {
        if (e.family != DialPad)
            return;
        for (uint32_t id : kKeys) {
            ASSERT_NE(nullptr, s.Find(id)) << id;
            // The comparison demands both halves: KeyParked must be true for each key of 8121 and
            // false for each key of the other pads.
            EXPECT_EQ(s.name == "8121", layouts::KeyParked(*s.Find(id), s)) << id;
        }
    });
    // In the rows of 22506 these three stand at (320, 320) with no size, so parked accepts them as
    // not visible.
    for (const char *n : {"22506", "22523", "8171", "8172"})
        for (uint32_t id : {3051u, 3052u, 3053u})
            EXPECT_TRUE(parked(S(n), *S(n).Find(id))) << n << " " << id;
    const Control *parked3013 = S("22510").Find(3013);
    EXPECT_EQ(999, parked3013->x);
    EXPECT_EQ(999, parked3013->y);
    const Control *shown3013 = S("8123").Find(3013);
    EXPECT_TRUE(layouts::Visible(*shown3013) && layouts::Inside(*shown3013, S("8123")));
    EXPECT_EQ(267, shown3013->w);
    EXPECT_EQ(58, shown3013->h);
    // 3011 is a visible line under 23059.
    for (const char *n : {"22544", "22545"}) {
        const Control *line = S(n).Find(3011), *text = S(n).Find(23059);
        EXPECT_TRUE(layouts::Visible(*line));
        // Touching is enough: a line that starts exactly at the lower edge of the text passes.
        EXPECT_GE(line->y, text->y + text->h) << n;
    }
    // The smart-dial list and the HTML container start at (0, 83) under 3012;
    // 8137's area is taller than 8132's.
    for (const char *n : {"8132", "8137", "8133", "8136"}) {
        const Control *list = S(n).Find(23061), *html = S(n).Find(3018), *field = S(n).Find(3012);
        EXPECT_EQ(0, list->x);
        EXPECT_EQ(83, list->y);
        EXPECT_EQ(0, html->x);
        EXPECT_EQ(83, html->y);
        // The edges may meet: a field that ends at 83 leaves the list's first pixel row free.
        EXPECT_LE(field->y + field->h, 83) << n;
    }
    EXPECT_GT(S("8137").Find(23061)->h, S("8132").Find(23061)->h);
    // 6512 is hidden and covers the lower button rows.
    for (const char *n : {"22500", "22507", "8115", "8116"}) {
        // In 22500 the cover spans x 0 to 240 and y 194 to 268, and 23012 at y 231 with height 37
        // ends at exactly 268. Since 6512 lacks the visible bit, covering these buttons yields no
        // overlap finding.
        const Control *cover = S(n).Find(6512);
        EXPECT_EQ(0x4000000Bu, cover->style);
        for (uint32_t id : {23016u, 23031u, 23013u, 23015u, 23027u, 23014u, 23012u}) {
            const Control *c = S(n).Find(id);
            EXPECT_TRUE(c->x >= cover->x && c->y >= cover->y && c->x + c->w <= cover->x + cover->w &&
                        c->y + c->h <= cover->y + cover->h)
                << n << " " << id;
        }
    }
    // 23014 and 23029 share one rectangle wherever both are.
    ForEach([](const Expected &, const Screen &s) {
        // Templates that hold just one of the two, such as 22511, pass without a comparison.
        if (s.Find(23014) && s.Find(23029)) {
            EXPECT_TRUE(layouts::SameRect(*s.Find(23014), *s.Find(23029)));
        }
    });
}

TEST_F(LayoutsTest, LayoutCheckFindsNothingUnexpected)
{
    // Each family's allowed pairs come from its loaded reference screen. An overlap added to a
    // reference is therefore accepted here; the comparison of that template with its rows is what
    // catches it.
    std::map<Family, layouts::PairSet> allowed;
    // Frame is left out because GroundTruthOf has no name for it. allowed[Frame] is then created
    // empty during the walk, which suffices for templates without controls.
    for (Family f : {DialPad, Call, Alert, CallerList, ListView, Named})
        allowed[f] = layouts::OverlappingPairs(S(GroundTruthOf(f)));
    // The ground truth's own overlaps are the ones named: stacked top-line
    // buttons, the invalid-phone indicator over the branding line, shared
    // rectangles.
    EXPECT_TRUE(allowed[DialPad].count({3022, 3023}) && allowed[DialPad].count({23010, 23056}) &&
                allowed[DialPad].count({23014, 23029}));
    std::vector<std::string> findings;
    ForEach([&](const Expected &e, const Screen &s) {
        if (e.family == Named)
            return;  // a 1x1 frame that the host sizes; its edit lies beyond it
        // Findings are tolerated by their full text, position and size included, so a finding for
        // the same control at another place or size is reported.
        for (const std::string &f : layouts::CheckLayout(s, allowed[e.family]))
            if (!kToleratedFindings.count(f))
                findings.push_back(f);
    });
    // Comparing with an empty list, rather than testing for emptiness, prints the findings when
    // the test fails.
    EXPECT_EQ(std::vector<std::string>(), findings);
}

TEST(LayoutCheckTest, FlagsWhatADesignerWouldNot)
{
    Screen s;
    s.name = "t";
    s.w = 240, s.h = 320;
    auto ctl = [](uint32_t id, int x, int y, int w, int h, uint32_t style = 0x50000000) {
        return Control{id, "MS_PHONE_BUTTON", false, x, y, w, h, style, 0, "", false};
    };
    // Control 1 ends at 230 + 20 = 250, past the width of 240. Control 3 passes on its x of 999
    // alone. Control 4 spans 10 to 60 and 5 starts at 40, in x as in y, so they overlap. Control 7
    // has no size and does not count as visible.
    s.items = {ctl(1, 230, 10, 20, 10),           // partly off the screen
               ctl(2, 500, 10, 20, 10),           // off the screen, not at a parking place
               ctl(3, 999, 10, 20, 10),           // parked
               ctl(4, 10, 10, 50, 50),            // overlaps 5
               ctl(5, 40, 40, 50, 50),
               ctl(6, 10, 10, 50, 50, 0x40000000),  // hidden: never an overlap
               ctl(7, 100, 100, 0, 0)};
    auto f = layouts::CheckLayout(s, {});
    // The findings are indexed next, so their number has to be right first.
    ASSERT_EQ(3u, f.size());
    // The edge findings come before the overlaps, in the order of the items. The blank after the
    // id keeps 1 from matching an id such as 10.
    EXPECT_NE(std::string::npos, f[0].find("t 1 "));
    EXPECT_NE(std::string::npos, f[1].find("t 2 "));
    EXPECT_NE(std::string::npos, f[2].find("overlaps 5"));
    // The pair is given with the smaller id first, as CheckLayout looks it up; the two edge
    // findings remain.
    EXPECT_EQ(2u, layouts::CheckLayout(s, {{4, 5}}).size());  // an allowed pair
}

TEST(LayoutCheckTest, DialPadKeysAreAllShownOrAllParked)
{
    // A 240x320 pad of 43 x 28 keys, changed by each case.
    const uint32_t rows[4][3] = {{23041, 23042, 23043}, {23044, 23045, 23046}, {23047, 23048, 23049}, {23051, 23050, 23052}};
    // Builds a regular pad and passes each key through change before adding it. A change that sets
    // the id to 0 leaves the key out.
    auto pad = [&](const std::function<void(Control &)> &change) {
        Screen s;
        s.name = "p";
        s.w = 240, s.h = 320;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) {
                // Keys are 43 wide at steps of 53 and 28 high at steps of 38, which leaves gaps of
                // 10. The middle key of the second row, 23045, thus starts out at (59, 157), hence
                // the 157 in its expected finding.
                Control k{rows[r][c], "MS_PHONE_BUTTON", false, 6 + 53 * c, 119 + 38 * r, 43, 28, 0x50000000, 0, "", false};
                change(k);
                if (k.id)
                    s.items.push_back(k);
            }
        return s;
    };
    // Whole findings are compared, so these texts have to change along with Where and CheckGrid.
    const struct {
        const char *what;
        std::function<void(Control &)> change;
        std::vector<std::string> findings;
    } cases[] = {
        {"a whole pad", [](Control &) {}, {}},
        {"every key parked at x 999", [](Control &k) { k.x = 999; }, {}},
        {"every key hidden", [](Control &k) { k.style &= ~layouts::kWsVisible; }, {}},
        {"one key parked at x 999", [](Control &k) { k.x = k.id == 23045 ? 999 : k.x; },
         {"p 23045 (999,157 43x28): parked while the other keys are shown"}},
        {"one key hidden", [](Control &k) { k.style = k.id == 23052 ? 0x40000000 : k.style; },
         {"p 23052 (112,233 43x28): parked while the other keys are shown"}},
        {"one key missing", [](Control &k) { k.id = k.id == 23048 ? 0 : k.id; },
         {"p 23048: a key of the dial pad is missing"}},
        {"one key missing, the others parked",
         [](Control &k) {
             // With 11 keys present and 11 parked, no key is parked while others are shown, so
             // just the missing one is reported.
             k.x = 999;
             k.id = k.id == 23041 ? 0 : k.id;
         },
         {"p 23041: a key of the dial pad is missing"}},
        {"a key out of its row", [](Control &k) { k.y += k.id == 23050 ? 3 : 0; },
         {"p 23050 (59,236 43x28): not in line with its row"}},
    };
    // No pair is allowed here, yet parked keys that lie on one another give no finding, because
    // CheckLayout compares just controls inside the screen. The key moved down by 3 is the middle
    // one of the last row, so neither its row's reference nor a key below it is disturbed and one
    // finding results.
    for (const auto &c : cases)
        EXPECT_EQ(c.findings, layouts::CheckLayout(pad(c.change), {})) << c.what;
}

TEST_F(LayoutsTest, OwnStringsComeFromTheLocalizedModule)
{
    // talkres's own strings live in talkres.dll.0409.mui, not in its section.
    WCHAR title[260];
    int n = LoadStringW(module_, 3098, title, 260);
    EXPECT_GT(n, 0);
    EXPECT_EQ(u"Video call options", std::u16string(title, n));
    EXPECT_EQ(nullptr, FindResourceExW(module_, RT_DIALOG, MAKEINTRESOURCEW(3098), 0x0409));
    // The setting is changed first and the module then loaded afresh, so the lookup below runs on
    // a handle opened under the new setting. module_ takes that handle, and TearDown frees it.
    store()->SetSetting("ui.language", "0407");
    FreeLibrary(module_);
    module_ = LoadLibraryW(u"talkres.dll");
    n = LoadStringW(module_, 3098, title, 260);
    // A count of 0 gives an empty string, so a failed lookup shows up as a plain mismatch; the
    // clamp also keeps a negative count from turning into a huge length.
    EXPECT_EQ(u"Video call options", std::u16string(title, n > 0 ? n : 0));  // the 0409 fallback
}
