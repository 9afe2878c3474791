// The phone of handset serve (servephone.h): the host phone application's
// UI thread with its worker window, showing the video-call options sheet,
// opened again whenever it closes, so the screen always has the phone's
// UI on it.

#include "servephone.h"

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <thread>

#include "coredll/automation/automation.h"
#include "coredll/platform.h"
#include "device/eventlog.h"
#include "workerwindow.h"

namespace handset {

struct ServedPhone::Impl {
    phoneapp::HostUiThread host;
    std::thread sheets;
    std::atomic<bool> stopping{false};
    std::atomic<bool> sheets_ended{false};
    bool started = false;
};

ServedPhone::ServedPhone() : impl_(new Impl) {}

ServedPhone::~ServedPhone() { Stop(); }

bool ServedPhone::Start(std::string *why)
{
    Impl &p = *impl_;
    if (p.started)
        return true;
    if (!wince::OwnScreen(why))
        return false;
    if (!p.host.Start()) {
        wince::ReleaseScreen();
        *why = "the phone application's UI thread could not make its worker window";
        return false;
    }
    p.stopping = false;
    p.sheets_ended = false;
    p.sheets = std::thread([&p] {
        while (!p.stopping) {
            std::string reason;
            if (!p.host.OpenVideoCallOptions(&reason)) {
                device::EventBuilder("serve.phone.failed").Utf8("why", reason);
                break;
            }
        }
        p.sheets_ended = true;
    });
    p.started = true;
    return true;
}

void ServedPhone::Stop()
{
    Impl &p = *impl_;
    if (!p.started)
        return;
    p.stopping = true;
    // The sheet is modal on the host's thread: cancel it, as its Cancel
    // soft key would, until the thread that opens it has seen the stop.
    while (!p.sheets_ended) {
        for (HWND h : wince::TopLevelWindows(p.host.thread_id()))
            if (h != p.host.worker())
                PostMessageW(h, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    p.sheets.join();
    p.host.Stop();
    wince::ReleaseScreen();
    p.started = false;
}

}  // namespace handset
