// MessageBoxW: a modal dialog that the platform builds from a template in
// memory: the icon of the style, the text (wrapped to the screen) and a row
// of the style's buttons, centred on the screen and owned by hWnd, which is
// disabled while the box is up.
//
// The buttons of each type, left to right: MB_OK OK; MB_OKCANCEL OK,
// Cancel; MB_ABORTRETRYIGNORE Abort, Retry, Ignore; MB_YESNOCANCEL Yes, No,
// Cancel; MB_YESNO Yes, No; MB_RETRYCANCEL Retry, Cancel. Each button's id
// is the answer it gives (IDOK 1 ... IDNO 7); MB_DEFBUTTON2 to 4 name the
// default one (the first when there is no such button). Esc (and closing
// the box) answers IDCANCEL when the box has a Cancel button, IDOK when it
// has only OK, and does nothing otherwise. Each box shown and answered is
// written to the event log (ui.messagebox).
//
// The text is the static control with id 0xFFFF, the icon the static with
// id 20 (its image id is the IDI_ icon of the style).

#include <windows.h>

#include <algorithm>

#include "../device/eventlog.h"
#include "dialogs/dialog.h"
#include "dialogs/dlgbuilder.h"
#include "dialogs/dlgtemplate.h"
#include "dialogs/fontmetrics.h"
#include "kernel/threadstop.h"
#include "user/screen.h"

namespace wince {
namespace {

constexpr WORD kTextId = 0xFFFF;
constexpr WORD kIconId = 20;

struct ButtonKind {
    int id;
    const char16_t *label;
};

const ButtonKind kButtonKinds[] = {
    {IDOK, u"OK"},       {IDCANCEL, u"Cancel"}, {IDABORT, u"Abort"}, {IDRETRY, u"Retry"},
    {IDIGNORE, u"Ignore"}, {IDYES, u"Yes"},     {IDNO, u"No"},
};

const char16_t *LabelOf(int id)
{
    for (const ButtonKind &k : kButtonKinds)
        if (k.id == id)
            return k.label;
    return u"";
}

bool ButtonsOf(UINT type, std::vector<int> *out)
{
    switch (type & MB_TYPEMASK) {
    case MB_OK: *out = {IDOK}; return true;
    case MB_OKCANCEL: *out = {IDOK, IDCANCEL}; return true;
    case MB_ABORTRETRYIGNORE: *out = {IDABORT, IDRETRY, IDIGNORE}; return true;
    case MB_YESNOCANCEL: *out = {IDYES, IDNO, IDCANCEL}; return true;
    case MB_YESNO: *out = {IDYES, IDNO}; return true;
    case MB_RETRYCANCEL: *out = {IDRETRY, IDCANCEL}; return true;
    default: return false;
    }
}

// The IDI_ icon of a style (0: none).
WORD IconOf(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return 32513;
    case MB_ICONQUESTION: return 32514;
    case MB_ICONEXCLAMATION: return 32515;
    case MB_ICONASTERISK: return 32516;
    default: return 0;
    }
}

// Breaks a text into lines no wider than `width`: at its line breaks, then
// between words, and inside a word too long for a line.
std::vector<std::u16string> WrapText(const FontMetrics &m, const std::u16string &text, int width)
{
    std::vector<std::u16string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos)
            end = text.size();
        std::u16string para = text.substr(start, end - start);
        if (!para.empty() && para.back() == u'\r')
            para.pop_back();
        std::u16string line;
        size_t i = 0;
        while (i < para.size()) {
            size_t j = para.find(u' ', i);
            if (j == std::u16string::npos)
                j = para.size();
            std::u16string word = para.substr(i, j - i);
            std::u16string tried = line.empty() ? word : line + u" " + word;
            if (TextWidth(m, tried.data(), tried.size()) <= width) {
                line = tried;
            } else {
                if (!line.empty())
                    lines.push_back(line);
                line.clear();
                // A word wider than a line is cut where it fills one.
                while (TextWidth(m, word.data(), word.size()) > width && word.size() > 1) {
                    size_t n = word.size() - 1;
                    while (n > 1 && TextWidth(m, word.data(), n) > width)
                        --n;
                    lines.push_back(word.substr(0, n));
                    word.erase(0, n);
                }
                line = word;
            }
            i = j + 1;
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

INT_PTR CALLBACK MessageBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    auto d = DialogOf(hwnd);
    if (!d || !d->box)
        return FALSE;
    const MessageBoxInfo &box = *d->box;
    switch (msg) {
    case WM_INITDIALOG:
        SendMessageW(hwnd, DM_SETDEFID, (WPARAM)box.default_button, 0);
        SetFocus(GetDlgItem(hwnd, box.default_button));
        return FALSE;
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        if (std::find(box.buttons.begin(), box.buttons.end(), id) != box.buttons.end())
            EndDialog(hwnd, id);
        else if (id == IDCANCEL && (box.style & MB_TYPEMASK) == MB_OK)
            EndDialog(hwnd, IDOK);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

}  // namespace

}  // namespace wince

extern "C" {

int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType)
{
    wince::StopPoint();
    auto info = std::make_shared<wince::MessageBoxInfo>();
    if (!wince::ButtonsOf(uType, &info->buttons)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (hWnd && !wince::CheckWindow(hWnd))
        return 0;
    info->text = lpText ? std::u16string(lpText, wcslen(lpText)) : std::u16string();
    info->caption = lpCaption ? std::u16string(lpCaption, wcslen(lpCaption)) : std::u16string(u"Error");
    info->style = uType;
    size_t def = (uType & MB_DEFMASK) >> 8;
    info->default_button = info->buttons[def < info->buttons.size() ? def : 0];

    // The layout, in pixels for the screen's dpi.
    const wince::ScreenMode screen = wince::CurrentScreen();
    auto px = [&](int v96) { return v96 * screen.dpi / 96; };
    const wince::FontMetrics m = wince::SystemFontMetrics();
    const WORD icon = wince::IconOf(uType);
    const int margin = px(8), gap = px(8), icon_size = icon ? GetSystemMetrics(SM_CXICON) : 0;
    const int button_h = px(22), button_gap = px(6), above_buttons = px(14);
    const int widest_box = screen.cx - px(8);
    const int text_left = margin + (icon ? icon_size + gap : 0);
    const int text_room = std::max(px(40), widest_box - text_left - margin);
    std::vector<std::u16string> lines = wince::WrapText(m, info->text, text_room);
    int text_w = 0;
    for (const auto &l : lines)
        text_w = std::max(text_w, wince::TextWidth(m, l.data(), l.size()));
    int text_h = (int)lines.size() * m.height;
    int button_w = px(56);
    for (int id : info->buttons) {
        std::u16string label = wince::LabelOf(id);
        button_w = std::max(button_w, wince::TextWidth(m, label.data(), label.size()) + 2 * px(12));
    }
    const int n = (int)info->buttons.size();
    const int row_w = n * button_w + (n - 1) * button_gap;
    const int body_h = std::max(text_h, icon_size);
    int box_w = std::max(text_left + text_w + margin, row_w + 2 * margin);
    box_w = std::min(std::max(box_w, px(120)), screen.cx);
    int box_h = std::min(margin + body_h + above_buttons + button_h + margin, screen.cy);
    const int text_top = margin + (body_h - text_h) / 2;
    const int buttons_top = box_h - margin - button_h;

    std::u16string wrapped;
    for (size_t i = 0; i < lines.size(); ++i)
        wrapped += (i ? u"\n" : u"") + lines[i];
    wince::DlgTemplateBuilder b(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_USEPIXELS | DS_ABSALIGN,
                                0, (short)((screen.cx - box_w) / 2), (short)((screen.cy - box_h) / 2), (short)box_w,
                                (short)box_h, info->caption, u"Tahoma", 8);
    if (icon)
        b.ImageItem(wince::kAtomStatic, wince::kIconId, SS_ICON | WS_VISIBLE, (short)margin,
                    (short)(margin + (body_h - icon_size) / 2), (short)icon_size, (short)icon_size, icon);
    b.Item(wince::kAtomStatic, wince::kTextId, SS_LEFT | SS_NOPREFIX | WS_VISIBLE | WS_GROUP, (short)text_left,
           (short)text_top, (short)text_w, (short)text_h, wrapped);
    int x = (box_w - row_w) / 2;
    for (int i = 0; i < n; ++i) {
        int id = info->buttons[(size_t)i];
        DWORD style = (id == info->default_button ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP | WS_VISIBLE |
                      (i == 0 ? WS_GROUP : 0);
        b.Item(wince::kAtomButton, (WORD)id, style, (short)x, (short)buttons_top, (short)button_w, (short)button_h,
               wince::LabelOf(id));
        x += button_w + button_gap;
    }

    std::shared_ptr<const wince::MessageBoxInfo> shown = info;
    INT_PTR answer = wince::RunModalDialog(nullptr, b.Template(), b.size(), hWnd, wince::MessageBoxProc, 0, shown);
    if (answer <= 0)
        return 0;
    device::EventBuilder("ui.messagebox")
        .Str("text", info->text)
        .Str("caption", info->caption)
        .Hex("style", uType)
        .Num("answer", answer);
    return (int)answer;
}

}  // extern "C"
