// How every export reaches the store, seen through the registry trace: create-
// or open-access, one- or two-step keys and their spelling, the sizes queries
// pass, the closing order, the attempts; the failure when the first key cannot
// be reached; and key names that compare without regard to case.

#include "talkres_test.h"

namespace {

// Runs the exports with registry tracing on and compares the recorded calls, rendered as text
// lines, with lists assembled by the small builders below. A list must match in full and in order,
// so an extra query, a missing close or a different key spelling fails the test. One table covers
// an empty store, a second covers a fault injected on a key, and the last tests look at the key
// names left behind. Both tables clear keys between rows, because many of the exports create the
// keys they touch.
class ConventionsTest : public TalkresTest {};

// These paths are compared as plain text, so their letter case matters here even though the
// registry ignores it.
const std::string M = "HKLM\\Software\\Velmor";
const std::string P = M + "\\Phone";
// Names the same key as P, but the capital W tells the two routes apart in a trace: P is reached
// through M and needs two creates and two closes, P1 is reached in one call.
const std::string P1 = "HKLM\\SoftWare\\Velmor\\Phone";  // the one-step spelling
const std::string kState = "HKLM\\System\\State\\Phone";
const std::string kRil = "HKLM\\Drivers\\BuiltIn\\RIL";
const std::string kCsd = "HKCU\\ControlPanel\\PhoneExtendFunction";

// The optional suffix is the error of a failed call, so Create(M, " !5") expects a create that was
// refused. Without it the call must have succeeded.
std::string Create(const std::string &k, const char *fail = "") { return "create " + k + fail; }
std::string Open(const std::string &k, const char *fail = "") { return "open " + k + fail; }
std::string Close(const std::string &k) { return "close " + k; }
// Queries of values that are missing (the store starts empty).
std::string Q4(const std::string &k, const std::string &v) { return "query " + k + " " + v + " cb=4 !2"; }
// The 259 is the size handed in by the caller, not the length of anything stored. Error 2 is
// ERROR_FILE_NOT_FOUND, the normal answer for a missing value.
std::string QS(const std::string &k, const std::string &v) { return "query " + k + " " + v + " cb=259 !2"; }
// The line carries no data, so these traces prove which values are written and in what order, not
// what is written to them.
std::string Set(const std::string &k, const std::string &v) { return "set " + k + " " + v; }
// A delete of a missing value reports error 2. The expected lists still hold all three deletes of
// a request, so a failed one must not stop those after it.
std::string Del(const std::string &k, const std::string &v) { return "delete_value " + k + " " + v + " !2"; }

// Writes out the attempts of the readers that try again: Repeat(5, {a, b}) gives a, b, a, b and so
// on, ten lines in all.
std::vector<std::string> Repeat(int n, const std::vector<std::string> &lines)
{
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.insert(out.end(), lines.begin(), lines.end());
    return out;
}

// Puts the parts one after the other, such as the read attempts of a registration check followed
// by the write that comes after them.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The trace of storing one request: high half, low half, then CallNow, with the subkey closed
// before its parent. Only the two time stamp names vary; CallNow is the same value for the VT and
// the ZentInt calls, so both families write to it.
std::vector<std::string> WriteRequest(const char *high, const char *low)
{
    return {Create(M), Create(P), Set(P, high), Set(P, low), Set(P, "CallNow"), Close(P), Close(M)};
}

// One export call and the complete trace it must leave in a store prepared by the loop below.
struct TraceCase {
    const char *name;
    std::function<void(TalkresExports &)> call;
    std::vector<std::string> expected;
};

TEST_F(ConventionsTest, EveryExportReachesItsKeysAsTheConventionsSay)
{
    // Output space shared by the rows through reference captures. Its contents are not checked
    // here, only the registry calls are.
    VTOptSetting vt;
    VideoCFSettings cf;
    PhoneSettings ps;
    PDPSettings pdp;
    DWORD word;
    WCHAR text[129];
    // In an empty store the first open already fails, so an attempt is a single line with nothing
    // to close. These readers open rather than create, which is why the key is still missing on
    // the fifth attempt.
    const std::vector<std::string> kReadRequest = Repeat(5, {Open(M, " !2")});

    // Many plain getters use create access, so merely reading leaves the key behind. The
    // exceptions, such as the Rotation key and the CSD value, use open and report error 2 when the
    // key is absent. In the two-step rows the maker key stays open until the work below it is
    // finished and is closed last.
    const TraceCase cases[] = {
        {"GetVTOptSetting", [&](TalkresExports &a) { a.GetVTOptSetting(&vt); },
         {Create(M), Create(P), Q4(P, "bShowCallTime"), Q4(P, "bShowPhoneNum_Name"), Q4(P, "bMirrorCamera"),
          Q4(P, "bAcceptVideoCallMuteVideo"), Q4(P, "bMakeVideoCallMuteVideo"), Q4(P, "MuteVideo"),
          Q4(P, "ViewMode"), QS(P, "PicFileName"), Close(P), Open("HKLM\\System\\GDI\\Rotation", " !2"),
          Close(M)}},
        {"SetVTOptSetting",
         [&](TalkresExports &a) {
             // This call reads the record, so it is given defined contents instead of whatever the
             // row before left in it.
             memset(&vt, 0, sizeof vt);
             a.SetVTOptSetting(&vt);
         },
         {Create(M), Create(P), Set(P, "bShowCallTime"), Set(P, "bShowPhoneNum_Name"), Set(P, "bMirrorCamera"),
          Set(P, "bAcceptVideoCallMuteVideo"), Set(P, "bMakeVideoCallMuteVideo"), Set(P, "MuteVideo"),
          Set(P, "ViewMode"), Set(P, "PicFileName"), Close(P), Close(M)}},
        {"GetVideoCFSettings", [&](TalkresExports &a) { a.GetVideoCFSettings(&cf); },
         {Create(P1), Q4(P1, "SupportCF"), Q4(P1, "QueryVideoCFAsInit"), Close(P1)}},
        {"GetPhoneSettings", [&](TalkresExports &a) { a.GetPhoneSettings(&ps); },
         {Create(M), Create(P), Q4(P, "bShowHideAccum"), Q4(P, "CallWaitingMsg"), Q4(P, "bSupport3rdCall"),
          QS(P, "PartnerMaleIconPath"), QS(P, "PartnerFemaleIconPath"), QS(P, "WaitingTone"),
          Q4(P, "SetConferenceInvalidate"), Close(P), Create(M + "\\DirectShow"),
          Q4(M + "\\DirectShow", "ColorKey"), Close(M + "\\DirectShow"), Close(M)}},
        {"fnGetBrightnessPos", [&](TalkresExports &a) { a.fnGetBrightnessPos(); },
         {Create(P1), Q4(P1, "BrightnessPos"), Close(P1)}},
        {"fnSetBrightnessPos", [&](TalkresExports &a) { a.fnSetBrightnessPos(3); },
         {Create(P1), Set(P1, "BrightnessPos"), Close(P1)}},
        {"GetPDPSettings", [&](TalkresExports &a) { a.GetPDPSettings(&pdp); },
         {Create(P1), Q4(P1, "CheckConnection"), Q4(P1, "ShowPDPMsg"), Close(P1)}},
        {"GetCSDValue", [&](TalkresExports &a) { a.GetCSDValue(&word); }, Repeat(5, {Open(kCsd, " !2")})},
        {"SetCSDValue", [&](TalkresExports &a) { a.SetCSDValue(1); },
         {Create(kCsd), Set(kCsd, "CSDISDNEnable"), Close(kCsd)}},
        {"GetSimStatus", [&](TalkresExports &a) { a.GetSimStatus(); },
         {Create(kState), Q4(kState, "status"), Close(kState)}},
        {"GetMultiLineSettings", [&](TalkresExports &a) { a.GetMultiLineSettings(); },
         {Create(P1), Q4(P1, "SupportMultiLine"), Close(P1)}},
        {"GetPumpkeySettings", [&](TalkresExports &a) { a.GetPumpkeySettings(); },
         {Create(P1), Q4(P1, "SupportPumpkey"), Close(P1)}},
        {"GetCFUSettings", [&](TalkresExports &a) { a.GetCFUSettings(); },
         {Create(kRil), Q4(kRil, "CFU_state"), Close(kRil)}},
        {"GetCFUSettings with state 2",
         [&](TalkresExports &a) {
             // Tracing is off while the value is planted, so that the setup does not appear among
             // the expected lines. It has to happen inside the call because the loop clears the
             // store just before. State 2 makes the export open the same key a second time for
             // ALSService; the inner handle is closed first, hence two equal close lines.
             store()->SetSetting("trace.registry", "0");
             reg::SetDword(reg::kHKLM, u"Drivers\\BuiltIn\\RIL", u"CFU_state", 2);
             store()->SetSetting("trace.registry", "1");
             a.GetCFUSettings();
         },
         {Create(kRil), "query " + kRil + " CFU_state cb=4", Open(kRil), Q4(kRil, "ALSService"), Close(kRil),
          Close(kRil)}},
        {"GetIncomingCallLine", [&](TalkresExports &a) { a.GetIncomingCallLine(); },
         {Create(kRil), Q4(kRil, "RingingAddressId"), Close(kRil)}},
        {"GetLine2Ringtone", [&](TalkresExports &a) { a.GetLine2Ringtone(text); },
         {Create(P1), QS(P1, "MultiLine2Ringtone"), Close(P1)}},
        {"SetOrientation", [&](TalkresExports &a) { a.SetOrientation(1); },
         {Create(M), Create(M + "\\Camera\\Common"), Set(M + "\\Camera\\Common", "RotateScreen"),
          Close(M + "\\Camera\\Common"), Close(M)}},
        {"SetCallSession", [&](TalkresExports &a) { a.SetCallSession(1); },
         {Create(M), Create(P), Set(P, "VTCallSession"), Close(P), Close(M)}},
        {"GetCallSession", [&](TalkresExports &a) { a.GetCallSession(); },
         {Create(P1), Q4(P1, "VTCallSession"), Close(P1)}},
        {"SetVideoCallForwardingStatus", [&](TalkresExports &a) { a.SetVideoCallForwardingStatus(1); },
         {Create(M), Create(P), Set(P, "callforwarding"), Close(P), Close(M)}},
        {"GetVideoCallForwardingStatus, phone not usable",
         [&](TalkresExports &a) { a.GetVideoCallForwardingStatus(&word); },
         {Create(kState), Q4(kState, "status"), Close(kState)}},
        {"GetVideoCallForwardingStatus, phone usable",
         [&](TalkresExports &a) {
             // A stored status of 0 lets the export go on to the forwarding value. In the row
             // before, the missing status ends it after the state key. The state key is closed
             // before the maker key is created, so the two are not held together.
             store()->SetSetting("trace.registry", "0");
             reg::SetDword(reg::kHKLM, u"System\\State\\Phone", u"status", 0);
             store()->SetSetting("trace.registry", "1");
             a.GetVideoCallForwardingStatus(&word);
         },
         {Create(kState), "query " + kState + " status cb=4", Close(kState), Create(M), Create(P),
          Q4(P, "callforwarding"), Close(P), Close(M)}},
        {"VTRegister", [&](TalkresExports &a) { a.VTRegister(1); }, WriteRequest("VTTimeStampH", "VTTimeStampL")},
        {"IsVTRegistered", [&](TalkresExports &a) { a.IsVTRegistered(5000, &word); },
         Join({kReadRequest, WriteRequest("VTTimeStampH", "VTTimeStampL")})},
        {"IsVTRegisteredEx", [&](TalkresExports &a) { a.IsVTRegisteredEx(5000, &word); },
         Join({kReadRequest, WriteRequest("VTTimeStampH", "VTTimeStampL")})},
        {"DeleteVTKeyValue", [&](TalkresExports &a) { a.DeleteVTKeyValue(); },
         {Create(M), Create(P), Del(P, "VTTimeStampH"), Del(P, "VTTimeStampL"), Del(P, "CallNow"), Close(P),
          Close(M)}},
        {"ZentIntRegister", [&](TalkresExports &a) { a.ZentIntRegister(1); },
         WriteRequest("ZentIntTimeStampH", "ZentIntTimeStampL")},
        {"IsZentIntRegistered", [&](TalkresExports &a) { a.IsZentIntRegistered(5000, &word); },
         Join({kReadRequest, WriteRequest("ZentIntTimeStampH", "ZentIntTimeStampL")})},
        {"DeleteZentIntKeyValue", [&](TalkresExports &a) { a.DeleteZentIntKeyValue(); },
         {Create(M), Create(P), Del(P, "ZentIntTimeStampH"), Del(P, "ZentIntTimeStampL"), Del(P, "CallNow"),
          Close(P), Close(M)}},
    };
    // Without clearing, rows would depend on their order: a key created by one row would let the
    // failing opens of IsVTRegistered succeed.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each export starts from an empty store.
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software");
        // The rows count on the keys beneath these roots being gone as well, not just their
        // values.
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"System");
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Drivers");
        RegDeleteKeyW(HKEY_CURRENT_USER, u"ControlPanel");
        // The cleanup above stays outside the traced call, so its deletes are not part of the
        // comparison.
        EXPECT_EQ(c.expected, Describe(Trace([&] { c.call(api_); })));
    }
}

// A complete request ends the reading after one pass instead of five. The check then writes a
// request of its own in either case, so asking whether something is registered also changes the
// store.
TEST_F(ConventionsTest, RequestReadWithEverythingPresentTakesOneAttempt)
{
    // Called outside Trace, so its writes are not in the compared list. It provides the three
    // values that the read below must find.
    api_.VTRegister(7);
    std::vector<std::string> read = {Open(M),
                                     Open(P),
                                     "query " + P + " VTTimeStampH cb=4",
                                     "query " + P + " VTTimeStampL cb=4",
                                     "query " + P + " CallNow cb=4",
                                     Close(P),
                                     Close(M)};
    EXPECT_EQ(Join({read, WriteRequest("VTTimeStampH", "VTTimeStampL")}),
              Describe(Trace([&] { api_.IsVTRegistered(5000, nullptr); })));
}

// The stored text "ring" takes 10 bytes with its terminator, yet the query still passes 259: the
// size is fixed and is not first asked from the registry.
TEST_F(ConventionsTest, StringQueriesPassTheSize259WhateverIsStored)
{
    // With the value present the query line carries no error suffix, unlike the lines built by QS.
    reg::SetString(reg::kHKLM, kPhoneKey, u"MultiLine2Ringtone", u"ring");
    WCHAR text[129];
    EXPECT_EQ((std::vector<std::string>{Create(P1), "query " + P1 + " MultiLine2Ringtone cb=259", Close(P1)}),
              Describe(Trace([&] { api_.GetLine2Ringtone(text); })));
}

// What an export leaves when the first key it reaches cannot be reached:
// records and out-words as the caller left them, its failure result, and no
// call beyond the failing reach (the readers that try again repeat it).
struct FailureCase {
    const char *name;
    // The fault also covers keys below the named one and ignores case: a fault on
    // HKLM\Software\Velmor refuses the one-step create of SoftWare\Velmor\Phone as well.
    const char *fault;
    // Call and checks share one function because the record to inspect lives only inside it.
    std::function<void(TalkresExports &)> call_and_check;
    std::vector<std::string> expected;
};

TEST_F(ConventionsTest, FirstKeyUnreachableLeavesEverythingAsItWas)
{
    const char *kDenied = " !5";  // ERROR_ACCESS_DENIED from the fault
    // The rows marked subkey fail at the second step instead. There the maker key is already open,
    // so the expected list ends with its close; a missing close would be a leaked handle. A
    // refused first step has nothing to close.
    const FailureCase cases[] = {
        {"GetVTOptSetting", "HKLM\\Software\\Velmor",
         [](TalkresExports &a) {
             // The 0x5A fill makes a write of zeros or defaults as visible as any other when the
             // record is compared with its copy.
             VTOptSetting s, before;
             memset(&s, 0x5A, sizeof s);
             before = s;
             a.GetVTOptSetting(&s);
             EXPECT_EQ(0, memcmp(&s, &before, sizeof s));
         },
         {Create(M, kDenied)}},
        {"SetVTOptSetting", "HKLM\\Software\\Velmor",
         [](TalkresExports &a) {
             VTOptSetting s = {};
             a.SetVTOptSetting(&s);
         },
         {Create(M, kDenied)}},
        {"GetVideoCFSettings", "HKLM\\Software\\Velmor",
         [](TalkresExports &a) {
             // Two different nonzero values would reveal a cleared or swapped field. The export
             // hands back the registry's own error code rather than a plain failure flag.
             VideoCFSettings s = {7, 8};
             EXPECT_EQ(ERROR_ACCESS_DENIED, a.GetVideoCFSettings(&s));
             EXPECT_EQ(7, s.SupportCF);
             EXPECT_EQ(8, s.QueryVideoCFAsInit);
         },
         {Create(P1, kDenied)}},
        {"GetPhoneSettings", "HKLM\\Software\\Velmor",
         [](TalkresExports &a) {
             // The DirectShow colour is reached through the same maker key, so one refused create
             // leaves the whole record untouched, ColorKey included.
             PhoneSettings s, before;
             memset(&s, 0x5A, sizeof s);
             before = s;
             a.GetPhoneSettings(&s);
             EXPECT_EQ(0, memcmp(&s, &before, sizeof s));
         },
         {Create(M, kDenied)}},
        {"fnGetBrightnessPos", "HKLM\\Software\\Velmor",
         [](TalkresExports &a) { EXPECT_EQ(2u, a.fnGetBrightnessPos()); }, {Create(P1, kDenied)}},
        {"fnSetBrightnessPos", "HKLM\\Software\\Velmor",
         [](TalkresExports &a) { EXPECT_EQ(ERROR_ACCESS_DENIED, a.fnSetBrightnessPos(4)); },
         {Create(P1, kDenied)}},
        {"GetPDPSettings", "HKLM\\Software\\Velmor",
         [](TalkresExports &a) {
             // Both fields keep their values on failure, so a caller that ignores the result works
             // with what it put there itself.
             PDPSettings s = {7, 8};
             EXPECT_EQ(ERROR_ACCESS_DENIED, a.GetPDPSettings(&s));
             EXPECT_EQ(7, s.CheckConnection);
             EXPECT_EQ(8, s.ShowPDPMsg);
         },
         {Create(P1, kDenied)}},
        {"GetCSDValue", "HKCU\\ControlPanel",
         [](TalkresExports &a) {
             // This out-word does not keep its value: it starts at 0 and holds 0xFFFFFFFF after
             // the five refused attempts. A caller can recognise the failure by that value.
             DWORD w = 0;
             a.GetCSDValue(&w);
             EXPECT_EQ(0xFFFFFFFFu, w);
         },
         Repeat(5, {Open(kCsd, kDenied)})},
        {"SetCSDValue", "HKCU\\ControlPanel", [](TalkresExports &a) { a.SetCSDValue(1); }, {Create(kCsd, kDenied)}},
        {"GetSimStatus", "HKLM\\System\\State\\Phone", [](TalkresExports &a) { EXPECT_EQ(0, a.GetSimStatus()); },
         {Create(kState, kDenied)}},
        {"GetMultiLineSettings", "HKLM\\Software\\Velmor",
         [](TalkresExports &a) { EXPECT_EQ(0, a.GetMultiLineSettings()); }, {Create(P1, kDenied)}},
        {"GetPumpkeySettings", "HKLM\\Software\\Velmor",
         [](TalkresExports &a) { EXPECT_EQ(0, a.GetPumpkeySettings()); }, {Create(P1, kDenied)}},
        {"GetCFUSettings", "HKLM\\Drivers\\BuiltIn\\RIL", [](TalkresExports &a) { EXPECT_EQ(0u, a.GetCFUSettings()); },
         {Create(kRil, kDenied)}},
        {"GetIncomingCallLine", "HKLM\\Drivers\\BuiltIn\\RIL",
         [](TalkresExports &a) { EXPECT_EQ(0u, a.GetIncomingCallLine()); }, {Create(kRil, kDenied)}},
        {"GetLine2Ringtone", "HKLM\\Software\\Velmor",
         [](TalkresExports &a) {
             // The buffer is not even emptied on failure, so a caller needs to put a usable string
             // in it beforehand.
             WCHAR text[129] = u"kept";
             a.GetLine2Ringtone(text);
             EXPECT_EQ(u"kept", std::u16string(text));
         },
         {Create(P1, kDenied)}},
        {"SetOrientation", "HKLM\\Software\\Velmor", [](TalkresExports &a) { a.SetOrientation(1); },
         {Create(M, kDenied)}},
        {"SetOrientation, subkey", "HKLM\\Software\\Velmor\\Camera", [](TalkresExports &a) { a.SetOrientation(1); },
         {Create(M), Create(M + "\\Camera\\Common", kDenied), Close(M)}},
        {"SetCallSession", "HKLM\\Software\\Velmor", [](TalkresExports &a) { a.SetCallSession(1); },
         {Create(M, kDenied)}},
        {"GetCallSession", "HKLM\\Software\\Velmor", [](TalkresExports &a) { EXPECT_EQ(0u, a.GetCallSession()); },
         {Create(P1, kDenied)}},
        {"SetVideoCallForwardingStatus, subkey", "HKLM\\Software\\Velmor\\Phone",
         [](TalkresExports &a) { a.SetVideoCallForwardingStatus(1); }, {Create(M), Create(P, kDenied), Close(M)}},
        {"GetVideoCallForwardingStatus", "HKLM\\System\\State\\Phone",
         [](TalkresExports &a) {
             // The result is 0 and the out-word keeps its 9, so the word means nothing unless the
             // result is checked first.
             DWORD w = 9;
             EXPECT_EQ(0, a.GetVideoCallForwardingStatus(&w));
             EXPECT_EQ(9u, w);
         },
         {Create(kState, kDenied)}},
        {"VTRegister", "HKLM\\Software\\Velmor", [](TalkresExports &a) { a.VTRegister(1); }, {Create(M, kDenied)}},
        {"IsVTRegistered", "HKLM\\Software\\Velmor",
         [](TalkresExports &a) { EXPECT_EQ(0, a.IsVTRegistered(5000, nullptr)); },
         Join({Repeat(5, {Open(M, kDenied)}), {Create(M, kDenied)}})},
        {"IsZentIntRegistered, subkey", "HKLM\\Software\\Velmor\\Phone",
         [](TalkresExports &a) { EXPECT_EQ(0, a.IsZentIntRegistered(5000, nullptr)); },
         Join({Repeat(5, {Open(M), Open(P, kDenied), Close(M)}), {Create(M), Create(P, kDenied), Close(M)}})},
        {"DeleteVTKeyValue", "HKLM\\Software\\Velmor", [](TalkresExports &a) { a.DeleteVTKeyValue(); },
         {Create(M, kDenied)}},
        {"DeleteZentIntKeyValue, subkey", "HKLM\\Software\\Velmor\\Phone",
         [](TalkresExports &a) { a.DeleteZentIntKeyValue(); }, {Create(M), Create(P, kDenied), Close(M)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing Software is enough here. The rows that put their fault on System, Drivers or
        // ControlPanel are refused at the first reach and create nothing there.
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software");
        // The trailing backslash matches only faults below the maker key. For those the maker key
        // must exist already, or the readers that open it would stop there with error 2 and never
        // get to the refused subkey.
        if (std::string(c.fault).find("\\Velmor\\") != std::string::npos)
            reg::CreateKey(reg::kHKLM, kMakerKey);
        // Set after the preparation, so that the fault cannot hit the setup's own calls.
        FailKey(c.fault);
        EXPECT_EQ(c.expected, Describe(Trace([&] { c.call_and_check(api_); })));
        // Lifted again so that the next row can delete and create keys freely.
        FailKey("");
    }
}

// The write goes through Software and the read through SoftWare. Both must land on one key, or a
// value stored by one export would be invisible to another.
TEST_F(ConventionsTest, KeyNamesCompareWithoutRegardToCase)
{
    // Written through the two-step spelling, read through the one-step one.
    api_.SetCallSession(0x51);
    EXPECT_EQ(0x51u, api_.GetCallSession());
    // A single entry shows that the differently spelled read did not add a second key beside the
    // first.
    EXPECT_EQ(std::vector<std::u16string>{u"Velmor"}, reg::SubkeyNames(reg::kHKLM, u"Software"));

    // Stored under any spelling, found by both kinds of reader.
    reg::SetDword(reg::kHKLM, u"SOFTWARE\\velmor\\PHONE", u"BRIGHTNESSPOS", 4);
    // Value names ignore case too: bshowcalltime is found as bShowCallTime. This value is read by
    // a two-step reader, the brightness by a one-step one.
    reg::SetDword(reg::kHKLM, u"software\\VELMOR\\phone", u"bshowcalltime", 1);
    EXPECT_EQ(4u, api_.fnGetBrightnessPos());
    // Starting from zero, the 1 checked below can only have come from the store.
    VTOptSetting s = {};
    api_.GetVTOptSetting(&s);
    EXPECT_EQ(1, s.bShowCallTime);

    // The keys keep the spelling of the call that created them; readers add none.
    EXPECT_EQ(std::vector<std::u16string>{u"Software"}, reg::SubkeyNames(reg::kHKLM, u""));
    EXPECT_EQ(std::vector<std::u16string>{u"Phone"}, reg::SubkeyNames(reg::kHKLM, u"SoftWare\\Velmor"));
}

// The counterpart of the test before: here a one-step getter comes first, and since it creates
// what it reads, the root key is named SoftWare and keeps that name when GetPhoneSettings asks for
// Software.
TEST_F(ConventionsTest, KeysAreCreatedWithTheSpellingOfTheirFirstReader)
{
    api_.GetMultiLineSettings();
    EXPECT_EQ(std::vector<std::u16string>{u"SoftWare"}, reg::SubkeyNames(reg::kHKLM, u""));
    // A null record must be survived. The checks that follow do not tell whether this call touched
    // the store, since the next one reaches the same keys.
    api_.GetPhoneSettings(nullptr);
    PhoneSettings ps;
    api_.GetPhoneSettings(&ps);
    EXPECT_EQ(std::vector<std::u16string>{u"SoftWare"}, reg::SubkeyNames(reg::kHKLM, u""));
    // Phone was created first but is expected second, so the names are not listed in order of
    // creation.
    EXPECT_EQ((std::vector<std::u16string>{u"DirectShow", u"Phone"}), reg::SubkeyNames(reg::kHKLM, u"Software\\Velmor"));
}

}  // namespace
