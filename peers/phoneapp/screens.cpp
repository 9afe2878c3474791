#include "screens.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace phoneapp {
namespace {

struct Row {
    PhoneScreen screen;
    int cx, cy;
    TemplateChoice choice;
};

// The table: screen x device screen size -> talkres template.
//
// Dial pad: 22509, 22510 and 22511 are the pads with their twelve keys. At
// 480x640 and 640x480 talkres has no pad; the 480x800 and 800x480 pads
// (8132, 8137, 8121, 8133, 8136) park their keys and accumulator for a host
// that shows the digits in 3012, which this host does not, so the 240x320
// and 320x240 pads are drawn at twice their size there.
// Call screens: 22500, 22507, 22508; none at 480x640 / 640x480 (22500 and
// 22507 doubled); 8135 at 480x800 and 8134 at 800x480 (as 8111 with 23012).
// Alert: 22506, 22523, 8171 and 8172; the square screen takes the portrait
// alert (its controls end at y 130); none at 480x800 / 800x480, where the
// 240x320 / 320x240 alert is drawn at twice its size inside the frame.
// Pop-ups: the caller lists 22520, 22519, 22521 and the list views 22525,
// 22526, 22527; at 192 dpi the 96-dpi ones doubled, inside the frames at
// 480x800 and 800x480.
// A doubled template that would reach below the work area (the landscape
// ones under the bars) gives up height only and keeps its doubled width
// (FitControls).
const Row kTable[] = {
    {PhoneScreen::DialPad, 240, 320, {22509, 1, 0}},
    {PhoneScreen::DialPad, 320, 240, {22510, 1, 0}},
    {PhoneScreen::DialPad, 240, 240, {22511, 1, 0}},
    {PhoneScreen::DialPad, 480, 640, {22509, 2, 0}},
    {PhoneScreen::DialPad, 640, 480, {22510, 2, 0}},
    {PhoneScreen::DialPad, 480, 800, {22509, 2, 0}},
    {PhoneScreen::DialPad, 800, 480, {22510, 2, 0}},

    {PhoneScreen::Call, 240, 320, {22500, 1, 0}},
    {PhoneScreen::Call, 320, 240, {22507, 1, 0}},
    {PhoneScreen::Call, 240, 240, {22508, 1, 0}},
    {PhoneScreen::Call, 480, 640, {22500, 2, 0}},
    {PhoneScreen::Call, 640, 480, {22507, 2, 0}},
    {PhoneScreen::Call, 480, 800, {8135, 1, 0}},
    {PhoneScreen::Call, 800, 480, {8134, 1, 0}},

    {PhoneScreen::CallAlert, 240, 320, {22506, 1, 0}},
    {PhoneScreen::CallAlert, 320, 240, {22523, 1, 0}},
    {PhoneScreen::CallAlert, 240, 240, {22506, 1, 0}},
    {PhoneScreen::CallAlert, 480, 640, {8171, 1, 0}},
    {PhoneScreen::CallAlert, 640, 480, {8172, 1, 0}},
    {PhoneScreen::CallAlert, 480, 800, {22506, 2, 8138}},
    {PhoneScreen::CallAlert, 800, 480, {22523, 2, 8139}},

    {PhoneScreen::CallerList, 240, 320, {22520, 1, 0}},
    {PhoneScreen::CallerList, 320, 240, {22519, 1, 0}},
    {PhoneScreen::CallerList, 240, 240, {22521, 1, 0}},
    {PhoneScreen::CallerList, 480, 640, {22520, 2, 0}},
    {PhoneScreen::CallerList, 640, 480, {22519, 2, 0}},
    {PhoneScreen::CallerList, 480, 800, {22520, 2, 8138}},
    {PhoneScreen::CallerList, 800, 480, {22519, 2, 8139}},

    {PhoneScreen::ListView, 240, 320, {22525, 1, 0}},
    {PhoneScreen::ListView, 320, 240, {22526, 1, 0}},
    {PhoneScreen::ListView, 240, 240, {22527, 1, 0}},
    {PhoneScreen::ListView, 480, 640, {22525, 2, 0}},
    {PhoneScreen::ListView, 640, 480, {22526, 2, 0}},
    {PhoneScreen::ListView, 480, 800, {22525, 2, 8138}},
    {PhoneScreen::ListView, 800, 480, {22526, 2, 8139}},
};

bool IsExtended(const BYTE *t) { return ((const WORD *)t)[0] == 1 && ((const WORD *)t)[1] == 0xFFFF; }

// A control the template parks out of sight, or a layout helper: it keeps
// its place.
bool Parked(const RECT &r, SIZE tpl)
{
    return r.left == 999 || r.left == -1 || r.left == -100 || r.left >= tpl.cx || r.top >= tpl.cy ||
           r.right <= r.left || r.bottom <= r.top;
}

}  // namespace

const char *PhoneScreenName(PhoneScreen s)
{
    switch (s) {
    case PhoneScreen::DialPad: return "dialpad";
    case PhoneScreen::Call: return "call";
    case PhoneScreen::CallAlert: return "alert";
    case PhoneScreen::CallerList: return "callers";
    case PhoneScreen::ListView: return "list";
    }
    return "?";
}

bool IsPopup(PhoneScreen s) { return s == PhoneScreen::CallerList || s == PhoneScreen::ListView; }

bool ScreenTemplate(PhoneScreen screen, int cx, int cy, TemplateChoice *out)
{
    for (const Row &r : kTable)
        if (r.screen == screen && r.cx == cx && r.cy == cy) {
            *out = r.choice;
            return true;
        }
    return false;
}

HWND CreateFromTemplate(HMODULE talkres, int id, HWND parent, bool child, DLGPROC proc, LPARAM param,
                        std::string *why)
{
    HRSRC res = FindResourceW(talkres, MAKEINTRESOURCEW(id), RT_DIALOG);
    HGLOBAL mem = res ? LoadResource(talkres, res) : nullptr;
    const BYTE *tpl = mem ? (const BYTE *)LockResource(mem) : nullptr;
    const DWORD size = res ? SizeofResource(talkres, res) : 0;
    if (!tpl || size < 18) {
        *why = "talkres has no template " + std::to_string(id);
        return nullptr;
    }
    // A copy with the style the host shows it with: a child of the phone's
    // window, or a pop-up of its own without the caption.
    std::vector<BYTE> copy(tpl, tpl + size);
    BYTE *at = copy.data() + (IsExtended(tpl) ? 12 : 0);
    DWORD style;
    memcpy(&style, at, sizeof style);
    style &= ~(WS_POPUP | WS_CHILD | WS_CAPTION | WS_VISIBLE);
    style |= child ? WS_CHILD : WS_POPUP;
    memcpy(at, &style, sizeof style);
    HWND dlg = CreateDialogIndirectParamW(talkres, (LPCDLGTEMPLATEW)copy.data(), parent, proc, param);
    if (!dlg) {
        *why = "template " + std::to_string(id) + " does not make a dialog (error " +
               std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    return dlg;
}

double FitControls(HWND dlg, double scale, SIZE area)
{
    RECT tr;
    GetClientRect(dlg, &tr);
    const SIZE tpl = {tr.right, tr.bottom};
    struct Place {
        HWND hwnd;
        RECT r;
        bool parked;
    };
    std::vector<Place> places;
    LONG right = 0, bottom = 0;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        RECT r;
        GetWindowRect(c, &r);
        POINT p = {r.left, r.top};
        ScreenToClient(dlg, &p);
        RECT local = {p.x, p.y, p.x + (r.right - r.left), p.y + (r.bottom - r.top)};
        const bool parked = Parked(local, tpl);
        places.push_back(Place{c, local, parked});
        if (!parked && (GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE)) {
            right = std::max(right, std::min(local.right, tpl.cx));
            bottom = std::max(bottom, std::min(local.bottom, tpl.cy));
        }
    }
    // Each direction is made smaller on its own: a doubled landscape
    // template under the bars of a wide screen keeps its full width and
    // gives up only height, so its keys stay as wide as the screen allows.
    double fx = scale, fy = scale;
    if (right > 0 && right * fx > area.cx)
        fx = (double)area.cx / right;
    if (bottom > 0 && bottom * fy > area.cy)
        fy = (double)area.cy / bottom;
    SetWindowPos(dlg, nullptr, 0, 0, area.cx, area.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    if (fx == 1.0 && fy == 1.0)
        return 1.0;
    for (const Place &p : places) {
        if (p.parked)
            continue;
        const int x = (int)(p.r.left * fx), y = (int)(p.r.top * fy);
        const int w = (int)(p.r.right * fx) - x, h = (int)(p.r.bottom * fy) - y;
        SetWindowPos(p.hwnd, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return std::min(fx, fy);
}

}  // namespace phoneapp
