#include "screens.h"

#include <cstring>
#include <vector>

namespace phoneapp {
namespace {

struct Row {
    PhoneScreen screen;
    int cx, cy;
    TemplateChoice choice;
};

// Screen x device size -> template.
const Row kTable[] = {
    {PhoneScreen::DialPad, 240, 320, {22509, false, 0}},
    {PhoneScreen::DialPad, 320, 240, {22510, false, 0}},
    {PhoneScreen::DialPad, 240, 240, {22511, false, 0}},
    {PhoneScreen::DialPad, 480, 640, {22509, true, 0}},
    {PhoneScreen::DialPad, 640, 480, {22510, true, 0}},
    {PhoneScreen::DialPad, 480, 800, {22509, true, 0}},
    {PhoneScreen::DialPad, 800, 480, {22510, true, 0}},
    {PhoneScreen::Call, 240, 320, {22500, false, 0}},
    {PhoneScreen::Call, 320, 240, {22507, false, 0}},
    {PhoneScreen::Call, 240, 240, {22508, false, 0}},
    {PhoneScreen::Call, 480, 640, {22500, true, 0}},
    {PhoneScreen::Call, 640, 480, {22507, true, 0}},
    {PhoneScreen::Call, 480, 800, {8135, false, 0}},
    {PhoneScreen::Call, 800, 480, {8123, false, 0}},
};

// The offsets of a template's fields (plain and extended form).
bool IsExtended(const BYTE *t) { return ((const WORD *)t)[0] == 1 && ((const WORD *)t)[1] == 0xFFFF; }

}  // namespace

const char *PhoneScreenName(PhoneScreen s)
{
    switch (s) {
    case PhoneScreen::DialPad: return "dialpad";
    case PhoneScreen::Call: return "call";
    case PhoneScreen::CallAlert: return "alert";
    }
    return "?";
}

bool ScreenTemplate(PhoneScreen screen, int cx, int cy, TemplateChoice *out)
{
    for (const Row &r : kTable)
        if (r.screen == screen && r.cx == cx && r.cy == cy) {
            *out = r.choice;
            return true;
        }
    return false;
}

HWND CreateScreen(HMODULE talkres, const TemplateChoice &choice, HWND parent, DLGPROC proc, LPARAM param,
                  std::string *why)
{
    HRSRC res = FindResourceW(talkres, MAKEINTRESOURCEW(choice.id), RT_DIALOG);
    HGLOBAL mem = res ? LoadResource(talkres, res) : nullptr;
    const BYTE *tpl = mem ? (const BYTE *)LockResource(mem) : nullptr;
    const DWORD size = res ? SizeofResource(talkres, res) : 0;
    if (!tpl || size < 18) {
        *why = "talkres has no template " + std::to_string(choice.id);
        return nullptr;
    }
    // A copy whose style makes the dialog a child of the phone's window.
    std::vector<BYTE> copy(tpl, tpl + size);
    DWORD *style = (DWORD *)(copy.data() + (IsExtended(tpl) ? 12 : 0));
    DWORD s;
    memcpy(&s, style, sizeof s);
    s = (s & ~(WS_POPUP | WS_CAPTION)) | WS_CHILD;
    memcpy(style, &s, sizeof s);
    HWND dlg = CreateDialogIndirectParamW(talkres, (LPCDLGTEMPLATEW)copy.data(), parent, proc, param);
    if (!dlg) {
        *why = "template " + std::to_string(choice.id) + " does not make a dialog (error " +
               std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    SetWindowPos(dlg, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (choice.doubled) {
        // Every control at twice its place and size, except the parked ones
        // (x 999) and the layout helpers (x -1), which stay where they are.
        for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            RECT r;
            GetWindowRect(c, &r);
            POINT p = {r.left, r.top};
            ScreenToClient(dlg, &p);
            if (p.x == 999 || p.x == -1)
                continue;
            SetWindowPos(c, nullptr, p.x * 2, p.y * 2, (r.right - r.left) * 2, (r.bottom - r.top) * 2,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    return dlg;
}

}  // namespace phoneapp
