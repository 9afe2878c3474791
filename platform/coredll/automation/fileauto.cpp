// Automation of the file chooser (GetOpenFileNameEx): waiting for it,
// reading its folder and entries, picking a file by its device path through
// taps on the list and OK, as a user walks the folders, and cancelling it.

#include "automation/automation.h"

#include "../device/text.h"

namespace wince {


namespace {

// The chooser of a thread (or any) that is up now: the dialog holding the
// folder label and the list.
HWND FindChooser(DWORD thread)
{
    for (HWND list : FindWindows(WindowQuery().Class(u"listbox").Id(kFileChooserListId).Thread(thread))) {
        HWND dlg = GetParent(list);
        if (dlg && GetDlgItem(dlg, kFileChooserFolderId))
            return dlg;
    }
    return nullptr;
}

bool ReadChooser(HWND dlg, FileChooserState *out, DWORD timeout_ms)
{
    ControlState folder, list;
    if (!ReadControl(GetDlgItem(dlg, kFileChooserFolderId), &folder, timeout_ms) ||
        !ReadControl(GetDlgItem(dlg, kFileChooserListId), &list, timeout_ms))
        return false;
    out->hwnd = dlg;
    out->folder = folder.text;
    out->entries = list.items;
    out->selection = list.selection;
    return true;
}

std::string Narrow(const std::u16string &s) { return device::ToUtf8(s); }

// Whether folder `prefix` is `path` or a folder above it, by folded names.
bool IsAtOrAbove(const std::u16string &prefix, const std::u16string &path)
{
    std::string p = device::Fold(prefix), s = device::Fold(path);
    if (p == "\\")
        return true;
    return s == p || (s.size() > p.size() && s.compare(0, p.size(), p) == 0 && s[p.size()] == '\\');
}

// Taps the entry with that text, then OK.
bool TapEntryAndOk(const FileChooserState &c, const std::u16string &text, DWORD timeout_ms)
{
    int index = -1;
    for (size_t i = 0; i < c.entries.size(); ++i)
        if (device::Fold(c.entries[i]) == device::Fold(text)) {
            index = (int)i;
            break;
        }
    if (index < 0)
        return FailAutomation("the chooser's folder " + Narrow(c.folder) + " has no entry \"" + Narrow(text) + "\"");
    return ChooseItem(GetDlgItem(c.hwnd, kFileChooserListId), index, timeout_ms) &&
           Click(GetDlgItem(c.hwnd, IDOK), timeout_ms);
}

}  // namespace

bool WaitForFileChooser(FileChooserState *out, DWORD timeout_ms, DWORD thread)
{
    DWORD start = GetTickCount();
    for (;;) {
        HWND dlg = FindChooser(thread);
        if (dlg && WaitForWindowThread(dlg, timeout_ms))
            return ReadChooser(dlg, out, timeout_ms);
        if (GetTickCount() - start >= timeout_ms)
            return FailAutomation("no file chooser came up in time");
        Sleep(2);
    }
}

bool PickFileInChooser(const std::u16string &device_path, DWORD timeout_ms, DWORD thread)
{
    size_t cut = device_path.find_last_of(u'\\');
    if (cut == std::u16string::npos || cut + 1 == device_path.size())
        return FailAutomation("a file is picked by its full device path, such as \\My Documents\\a.bmp");
    std::u16string folder = cut == 0 ? u"\\" : device_path.substr(0, cut);
    std::u16string name = device_path.substr(cut + 1);
    FileChooserState c;
    if (!WaitForFileChooser(&c, timeout_ms, thread))
        return false;
    // Up until the chooser shows the target's folder or one above it.
    while (!IsAtOrAbove(c.folder, folder)) {
        if (!TapEntryAndOk(c, u"..", timeout_ms) || !ReadChooser(c.hwnd, &c, timeout_ms))
            return false;
    }
    // Down, one folder at a time.
    while (device::Fold(c.folder) != device::Fold(folder)) {
        size_t from = c.folder == u"\\" ? 1 : c.folder.size() + 1;
        size_t to = folder.find(u'\\', from);
        std::u16string step = folder.substr(from, to == std::u16string::npos ? std::u16string::npos : to - from);
        std::u16string before = c.folder;
        if (!TapEntryAndOk(c, step + u"\\", timeout_ms) || !ReadChooser(c.hwnd, &c, timeout_ms))
            return false;
        if (c.folder == before)
            return FailAutomation("the chooser did not enter " + Narrow(step));
    }
    return TapEntryAndOk(c, name, timeout_ms);
}

bool CancelFileChooser(DWORD timeout_ms, DWORD thread)
{
    FileChooserState c;
    return WaitForFileChooser(&c, timeout_ms, thread) && Click(GetDlgItem(c.hwnd, IDCANCEL), timeout_ms);
}

}  // namespace wince
