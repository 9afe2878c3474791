// handset tour: a short tour of the device for a person. The handset plays
// the host phone application: it loads talkres.dll and calls its exports by
// name, as the host does, then records a video-call request (with the
// video-call key when camdial.exe is in the image, else with VTRegister) and
// consumes it, shows what the calls table and the input queue hold, and ends
// with the tail of the event log.
//
// An export that talkres does not have is shown as "not available", so the
// tour runs against whatever talkres exports today.

#include <cstdio>
#include <string>

#include "cli.h"
#include "coredll/platform.h"
#include "device/calls.h"
#include "device/eventlog.h"
#include "device/input.h"
#include "device/store.h"
#include "device/text.h"
#include "hostrecords.h"
#include "launch.h"

namespace handset {
namespace {

// One minute. Both IsVTRegistered calls in Request get this same value, so the second call differs
// from the first only in what the first one left behind.
constexpr DWORD kRequestAgeMs = 60000;
const char kTourNumber[] = "+49 30 1234567";
constexpr int kLogTail = 12;

// Looks at 260 characters at most, so a field that comes back without a terminator still ends
// there. A field shorter than 260 characters must hold a terminator.
std::string Text(const WCHAR *s) { return device::ToUtf8(s, wcsnlen(s, 260)); }

// Looks up and calls the exports of one loaded module. The module handle is borrowed: RunTour
// loads and frees it, so neither Settings nor Request may run after FreeLibrary. A null handle is
// allowed, and each lookup then comes back empty.
class Tour {
public:
    explicit Tour(HMODULE talkres) : talkres_(talkres) {}

    // The caller states the function type and nothing checks it against the export, so Fn must
    // match the real signature. A null result means that the module or the name is missing; each
    // caller tests for it before calling.
    template <typename Fn>
    Fn Export(const char *name)
    {
        if (!talkres_)
            return nullptr;
        // The UTF-16 name is a temporary that lives until the end of this statement, long enough
        // for the lookup. The step through void * keeps compilers from warning about a cast
        // between unrelated function types.
        return reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddressW(talkres_, device::ToUtf16(name).c_str())));
    }

    void NotAvailable(const char *name) { printf("  %-28s not available\n", name); }

    // Each block stands alone: look up, zero the structure, call, print. A missing export costs
    // only its own lines, and a field that the export leaves alone prints as 0 or as an empty
    // string.
    void Settings()
    {
        if (auto get = Export<host::GetVTOptSettingFn>("GetVTOptSetting")) {
            host::VTOptSetting o = {};
            get(&o);
            printf("  %-28s video-call options\n", "GetVTOptSetting");
            printf("      bShowCallTime %u, bShowPhoneNum_Name %u, bMirrorCamera %u\n", o.bShowCallTime,
                   o.bShowPhoneNum_Name, o.bMirrorCamera);
            printf("      bAcceptVideoCallMuteVideo %u, bMakeVideoCallMuteVideo %u\n", o.bAcceptVideoCallMuteVideo,
                   o.bMakeVideoCallMuteVideo);
            printf("      MuteVideo %u, ViewMode %u, PicFileName \"%s\", Angle %u\n", o.MuteVideo, o.ViewMode,
                   Text(o.PicFileName).c_str(), o.Angle);
        } else {
            NotAvailable("GetVTOptSetting");
        }
        if (auto get = Export<host::GetVideoCFSettingsFn>("GetVideoCFSettings")) {
            host::VideoCFSettings cf = {};
            // The status is shown beside the fields but does not decide whether they are printed.
            DWORD status = get(&cf);
            printf("  %-28s SupportCF %u, QueryVideoCFAsInit %u (status %u)\n", "GetVideoCFSettings", cf.SupportCF,
                   cf.QueryVideoCFAsInit, status);
        } else {
            NotAvailable("GetVideoCFSettings");
        }
        if (auto get = Export<host::GetPhoneSettingsFn>("GetPhoneSettings")) {
            host::PhoneSettings p = {};
            get(&p);
            printf("  %-28s phone screens\n", "GetPhoneSettings");
            printf("      PartnerMaleIconPath \"%s\"\n", Text(p.PartnerMaleIconPath).c_str());
            printf("      PartnerFemaleIconPath \"%s\"\n", Text(p.PartnerFemaleIconPath).c_str());
            printf("      WaitingTone \"%s\", ColorKey %u, bShowHideAccum %u\n", Text(p.WaitingTone).c_str(),
                   p.ColorKey, p.bShowHideAccum);
            printf("      SetConferenceInvalidate %u, bSupport3rdCall %u, CallWaitingMsg %u\n",
                   p.SetConferenceInvalidate, p.bSupport3rdCall, p.CallWaitingMsg);
        } else {
            NotAvailable("GetPhoneSettings");
        }
        if (auto get = Export<host::GetPDPSettingsFn>("GetPDPSettings")) {
            host::PDPSettings pdp = {};
            DWORD status = get(&pdp);
            printf("  %-28s CheckConnection %u, ShowPDPMsg %u (status %u)\n", "GetPDPSettings", pdp.CheckConnection,
                   pdp.ShowPDPMsg, status);
        } else {
            NotAvailable("GetPDPSettings");
        }
        struct Word {
            const char *name, *meaning;
        };
        // Only exports that take no argument and return a DWORD belong here, because the loop
        // below calls each one through DwordFn. A new export of that shape needs just a row.
        static const Word kWords[] = {
            {"fnGetBrightnessPos", "brightness position, 1 to 5"},
            {"GetSimStatus", "1: SIM and radio usable"},
            {"GetMultiLineSettings", "1: two lines supported"},
            {"GetPumpkeySettings", "1: pump key supported"},
            {"GetCFUSettings", "unconditional forwarding state of the radio"},
            {"GetIncomingCallLine", "line of the ringing call"},
            {"GetCallSession", "video-call session"},
        };
        for (const auto &w : kWords) {
            if (auto get = Export<host::DwordFn>(w.name))
                printf("  %-28s %u  (%s)\n", w.name, get(), w.meaning);
            else
                NotAvailable(w.name);
        }
        if (auto get = Export<host::GetVideoCallForwardingStatusFn>("GetVideoCallForwardingStatus")) {
            DWORD usable = 0;
            // Called before the printf, not inside it: the order in which arguments are evaluated
            // is unspecified, so usable could be read before the call had filled it.
            DWORD on = get(&usable);
            printf("  %-28s %u  (video-call forwarding; phone usable %u)\n", "GetVideoCallForwardingStatus", on,
                   usable);
        } else {
            NotAvailable("GetVideoCallForwardingStatus");
        }
    }

    // Records a request in one of two ways, then asks for it twice. The key program is tried
    // first; VTRegister is the fallback when the program is absent, cannot be started or does not
    // end well.
    void Request()
    {
        std::string why;
        bool recorded = false;
        if (!wince::HostPathOf(u"\\Windows\\camdial.exe").empty()) {
            std::string line;
            // The number contains two spaces, so it is quoted to reach camdial.exe as one
            // argument.
            QuoteArgument(kTourNumber, &line);
            printf("  pressing the video-call key: \\Windows\\camdial.exe %s\n", line.c_str());
            Launch result;
            if (RunDeviceProgram(u"\\Windows\\camdial.exe", &line, &result, &why)) {
                printf("      camdial.exe exited with code %d\n", result.exit_code);
                // Judged by how the program ended, not by looking for the request. A nonzero code
                // or a signal leaves this false, and VTRegister is tried next.
                recorded = result.exit_code == 0 && !result.signal;
            } else {
                printf("      %s\n", why.c_str());
            }
        }
        if (!recorded) {
            if (auto reg = Export<host::VTRegisterFn>("VTRegister")) {
                reg(0);
                printf("  %-28s request recorded, CallNow 0\n", "VTRegister(0)");
            } else {
                NotAvailable("VTRegister");
            }
        }
        auto is_registered = Export<host::IsVTRegisteredFn>("IsVTRegistered");
        if (!is_registered) {
            NotAvailable("IsVTRegistered");
            return;
        }
        // Two identical calls: the first is to find the request and use it up, the second to show
        // that nothing is left. The text follows the return value, not the round, so if nothing
        // was recorded the first round already prints "gone".
        for (int i = 0; i < 2; ++i) {
            // A start value that stands out: if the export reported a request without setting
            // CallNow, the line would show 4294967295 instead of a believable 0 or 1.
            DWORD call_now = 0xFFFFFFFF;
            BOOL found = is_registered(kRequestAgeMs, &call_now);
            if (found)
                printf("  IsVTRegistered(%u)         %d  found, CallNow %u: the request is consumed\n",
                       kRequestAgeMs, found, call_now);
            else
                printf("  IsVTRegistered(%u)         %d  gone: a request never counts twice\n", kRequestAgeMs,
                       found);
        }
    }

private:
    HMODULE talkres_;
};

// What the programs left in the image's calls table and input queue (the
// video-call key's camdial.exe submits its call there, or presses Talk).
void ShowQueues(device::Store *store)
{
    std::vector<device::CallRow> calls;
    if (device::ListCalls(store, &calls) != device::Status::Ok) {
        printf("  the calls table cannot be read\n");
    } else if (calls.empty()) {
        printf("  calls table: empty\n");
    } else {
        // The last row is taken as the newest, which relies on ListCalls returning the oldest
        // first. The empty case is handled above because back() needs at least one row.
        const device::CallRow &c = calls.back();
        printf("  calls table: %zu, the newest %s %s from %s\n", calls.size(),
               c.has_dest ? device::ToUtf8(c.dest).c_str() : "(none)", device::CallStateName(c.state),
               c.process.c_str());
    }
    std::vector<device::KeyRow> keys;
    if (device::ListKeys(store, &keys) != device::Status::Ok)
        printf("  the input queue cannot be read\n");
    else
        printf("  input queue: %zu key event(s)\n", keys.size());
}

}  // namespace

// Fails only for stray arguments or an image that cannot be opened. After that each step prints
// its own trouble and the tour goes on, so the result is 0 even without talkres.dll.
int RunTour(const Context &ctx, Args args)
{
    if (!args.empty())
        return UsageError(ctx, "tour takes no arguments");
    int code;
    // code has no value of its own before this call and is read only when the store is null.
    device::Store *store = OpenImage(ctx, &code);
    if (!store)
        return code;
    std::string provisioned = store->Setting("image.provisioned", "");
    printf("The device image at %s\n", ctx.image.c_str());
    // The joined string is a temporary that lives until printf returns, so its c_str() may be
    // passed directly.
    printf("  %s\n\n", provisioned.empty() ? "not provisioned: an empty device"
                                           : ("provisioned " + provisioned).c_str());

    printf("1. What the host phone application reads, through talkres.dll's exports\n");
    HMODULE talkres = LoadLibraryW(u"talkres.dll");
    // The error is read straight after the load, before another call can replace it. The tour
    // continues with the null handle.
    if (!talkres)
        printf("  talkres.dll: not available (error %u)\n", GetLastError());
    Tour tour(talkres);
    tour.Settings();

    printf("\n2. A video-call request, recorded and consumed\n");
    tour.Request();
    // Freed only after Request, the last user of the exports' addresses. What follows reads the
    // store alone.
    if (talkres)
        FreeLibrary(talkres);

    ShowQueues(store);

    printf("\n3. The event log, newest last (handset log shows all of it)\n");
    // Read last, so that events logged during the steps above can appear in the tail.
    for (const auto &e : device::ReadLastEvents(store, 0, "", kLogTail))
        printf("  %s\n", device::FormatEvent(e).c_str());
    return 0;
}

}  // namespace handset
