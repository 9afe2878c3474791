// GetOpenFileNameEx: the extended file chooser, a modal dialog built in
// code and run with DialogBoxIndirectParamW on the caller's thread.
//
// The dialog fills the work area: the folder's path on top, a list box of
// its entries (".." first when the folder is not "\", then the folders as
// "name\", then the files that pass the filter, each group in name order),
// and OK and Cancel across the bottom. OK (or a double tap) on ".." or a
// folder moves there; on a file it ends the dialog with that file. With
// OFN_FILEMUSTEXIST a file that has gone meanwhile is not taken: the list
// is read again. Automation (coredll/automation/fileauto.cpp) finds the
// dialog by the ids of its path label and list.

#include <aygshell.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Automation finds the chooser by these two ids.
constexpr int kFolderId = 1121;
constexpr int kListId = 1120;

struct Entry {
    std::u16string name;
    bool folder;
    bool up;
};

struct Chooser {
    LPOPENFILENAMEEX ofn;
    std::u16string folder;  // "\" or "\A\B"
    std::vector<Entry> entries;
    std::vector<std::u16string> patterns;  // empty: every file
    std::u16string chosen;
};

std::u16string Lower(const std::u16string &s)
{
    std::u16string out(s);
    for (char16_t &c : out)
        c = (char16_t)towlower(c);
    return out;
}

std::u16string Join(const std::u16string &folder, const std::u16string &name)
{
    return folder == u"\\" ? u"\\" + name : folder + u"\\" + name;
}

// A folder path in the chooser's form: backslashes, no "." or "..", no
// trailing backslash, "\" for the root.
std::u16string Canonical(const std::u16string &path)
{
    std::vector<std::u16string> parts;
    std::u16string cur;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == u'\\' || path[i] == u'/') {
            if (cur == u"..") {
                if (!parts.empty())
                    parts.pop_back();
            } else if (!cur.empty() && cur != u".") {
                parts.push_back(cur);
            }
            cur.clear();
        } else {
            cur += path[i];
        }
    }
    std::u16string out;
    for (const std::u16string &p : parts)
        out += u"\\" + p;
    return out.empty() ? u"\\" : out;
}

bool IsFolder(const std::u16string &path)
{
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// The patterns of the chosen filter pair ("*.bmp;*.png").
std::vector<std::u16string> FilterPatterns(const OPENFILENAMEEX &ofn)
{
    std::vector<std::u16string> out;
    if (!ofn.lpstrFilter)
        return out;
    DWORD want = ofn.nFilterIndex ? ofn.nFilterIndex : 1;
    const WCHAR *p = ofn.lpstrFilter;
    for (DWORD index = 1; *p; ++index) {
        p += wcslen(p) + 1;  // the description
        const WCHAR *patterns = p;  // "*.bmp;*.png"
        p += wcslen(p) + 1;
        if (index != want && *p)
            continue;
        // The wanted pair, or the last one when the index is past the end.
        std::u16string s(patterns), cur;
        for (size_t i = 0; i <= s.size(); ++i) {
            if (i == s.size() || s[i] == u';') {
                size_t b = cur.find_first_not_of(u' '), e = cur.find_last_not_of(u' ');
                if (b != std::u16string::npos)
                    out.push_back(cur.substr(b, e - b + 1));
                cur.clear();
            } else {
                cur += s[i];
            }
        }
        break;
    }
    return out;
}

// The entries of a folder that FindFirstFileW gives for `pattern`: its
// folders or its files. The device's own wildcard matching decides.
void Find(const std::u16string &folder, const std::u16string &pattern, bool want_folders, std::vector<Entry> *out)
{
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW(Join(folder, pattern).c_str(), &d);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        const bool folder_entry = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (folder_entry == want_folders)
            out->push_back(Entry{d.cFileName, folder_entry, false});
    } while (FindNextFileW(h, &d));
    FindClose(h);
}

void Fill(HWND dlg, Chooser *c)
{
    c->entries.clear();
    std::vector<Entry> folders, files;
    Find(c->folder, u"*", true, &folders);
    if (c->patterns.empty())
        Find(c->folder, u"*", false, &files);
    for (const std::u16string &p : c->patterns)
        Find(c->folder, p, false, &files);
    auto by_name = [](const Entry &a, const Entry &b) { return Lower(a.name) < Lower(b.name); };
    std::sort(folders.begin(), folders.end(), by_name);
    std::sort(files.begin(), files.end(), by_name);
    // A file two of the filter's patterns match is listed once.
    auto same = [](const Entry &a, const Entry &b) { return Lower(a.name) == Lower(b.name); };
    files.erase(std::unique(files.begin(), files.end(), same), files.end());
    if (c->folder != u"\\")
        c->entries.push_back(Entry{u"..", true, true});
    c->entries.insert(c->entries.end(), folders.begin(), folders.end());
    c->entries.insert(c->entries.end(), files.begin(), files.end());

    SetDlgItemTextW(dlg, kFolderId, c->folder.c_str());
    HWND list = GetDlgItem(dlg, kListId);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const Entry &e : c->entries) {
        std::u16string text = e.up ? e.name : e.folder ? e.name + u"\\" : e.name;
        SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)text.c_str());
    }
    if (!c->entries.empty())
        SendMessageW(list, LB_SETCURSEL, 0, 0);
}

// The controls across the dialog's client area, in pixels; the device's
// large screens (480 wide and more) get twice the sizes.
void Layout(HWND dlg)
{
    RECT rc;
    GetClientRect(dlg, &rc);
    int s = GetSystemMetrics(SM_CXSCREEN) >= 480 && GetSystemMetrics(SM_CYSCREEN) >= 480 ? 2 : 1;
    int m = 4 * s, label = 16 * s, button = 22 * s;
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    MoveWindow(GetDlgItem(dlg, kFolderId), m, m, std::max(0, w - 2 * m), label, TRUE);
    int list_top = m + label + m, buttons_top = std::max(list_top, h - m - button);
    MoveWindow(GetDlgItem(dlg, kListId), m, list_top, std::max(0, w - 2 * m), std::max(0, buttons_top - m - list_top),
               TRUE);
    int bw = std::max(0, (w - 3 * m) / 2);
    MoveWindow(GetDlgItem(dlg, IDOK), m, buttons_top, bw, button, TRUE);
    MoveWindow(GetDlgItem(dlg, IDCANCEL), 2 * m + bw, buttons_top, bw, button, TRUE);
}

void FitWorkArea(HWND dlg)
{
    RECT work;
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
        SetRect(&work, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    MoveWindow(dlg, work.left, work.top, work.right - work.left, work.bottom - work.top, TRUE);
    Layout(dlg);
}

// OK or a double tap on the selected entry.
void Take(HWND dlg, Chooser *c)
{
    LRESULT sel = SendDlgItemMessageW(dlg, kListId, LB_GETCURSEL, 0, 0);
    if (sel < 0 || (size_t)sel >= c->entries.size())
        return;
    const Entry e = c->entries[(size_t)sel];
    if (e.up) {
        size_t cut = c->folder.find_last_of(u'\\');
        c->folder = cut == 0 ? u"\\" : c->folder.substr(0, cut);
        Fill(dlg, c);
        return;
    }
    std::u16string path = Join(c->folder, e.name);
    if (e.folder) {
        if (IsFolder(path))
            c->folder = path;
        Fill(dlg, c);
        return;
    }
    if ((c->ofn->Flags & OFN_FILEMUSTEXIST) && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        Fill(dlg, c);  // it went away meanwhile
        return;
    }
    c->chosen = path;
    EndDialog(dlg, IDOK);
}

INT_PTR CALLBACK ChooserProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Chooser *c = (Chooser *)GetWindowLongPtrW(dlg, DWLP_USER);
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dlg, DWLP_USER, lParam);
        c = (Chooser *)lParam;
        FitWorkArea(dlg);
        Fill(dlg, c);
        SetFocus(GetDlgItem(dlg, kListId));
        return FALSE;
    case WM_SIZE:
        Layout(dlg);
        return TRUE;
    case WM_SETTINGCHANGE:
        FitWorkArea(dlg);  // a rotation or the soft keyboard changed the work area
        return TRUE;
    case WM_COMMAND:
        if (!c)
            return FALSE;
        if (LOWORD(wParam) == IDOK || (LOWORD(wParam) == kListId && HIWORD(wParam) == LBN_DBLCLK)) {
            Take(dlg, c);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// The template: a popup with a caption and four items, laid out again in
// pixels when it opens.
void PutWord(std::vector<WORD> &t, WORD w) { t.push_back(w); }
void PutDword(std::vector<WORD> &t, DWORD d)
{
    t.push_back((WORD)(d & 0xFFFF));
    t.push_back((WORD)(d >> 16));
}
void PutText(std::vector<WORD> &t, const std::u16string &s)
{
    t.insert(t.end(), s.begin(), s.end());
    t.push_back(0);
}
void PutItem(std::vector<WORD> &t, DWORD style, WORD id, WORD atom, const std::u16string &text)
{
    if (t.size() % 2)
        t.push_back(0);  // items start on a DWORD
    PutDword(t, style | WS_CHILD | WS_VISIBLE);
    PutDword(t, 0);
    for (int i = 0; i < 4; ++i)
        PutWord(t, 10);
    PutWord(t, id);
    PutWord(t, 0xFFFF);
    PutWord(t, atom);
    PutText(t, text);
    PutWord(t, 0);
}

std::vector<WORD> Template(const std::u16string &title)
{
    std::vector<WORD> t;
    PutDword(t, WS_POPUP | WS_CAPTION | DS_MODALFRAME);
    PutDword(t, 0);
    PutWord(t, 4);
    for (int i = 0; i < 4; ++i)
        PutWord(t, i < 2 ? 0 : 100);
    PutWord(t, 0);  // no menu
    PutWord(t, 0);  // the dialog class
    PutText(t, title);
    PutItem(t, SS_LEFT | SS_NOPREFIX, kFolderId, 0x0082, u"");
    PutItem(t, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, kListId, 0x0083, u"");
    PutItem(t, BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, 0x0080, u"OK");
    PutItem(t, BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, 0x0080, u"Cancel");
    return t;
}

}  // namespace

extern "C" {

BOOL GetOpenFileNameEx(LPOPENFILENAMEEX lpofnex)
{
    if (!lpofnex || lpofnex->lStructSize != sizeof(OPENFILENAMEEX) || !lpofnex->lpstrFile || !lpofnex->nMaxFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Chooser c;
    c.ofn = lpofnex;
    c.patterns = FilterPatterns(*lpofnex);
    c.folder = u"\\";
    if (lpofnex->lpstrInitialDir && IsFolder(Canonical(lpofnex->lpstrInitialDir)))
        c.folder = Canonical(lpofnex->lpstrInitialDir);
    else if (IsFolder(u"\\My Documents"))
        c.folder = u"\\My Documents";
    std::vector<WORD> tmpl = Template(lpofnex->lpstrTitle ? lpofnex->lpstrTitle : u"Open");
    INT_PTR r = DialogBoxIndirectParamW(lpofnex->hInstance, (LPCDLGTEMPLATEW)tmpl.data(), lpofnex->hwndOwner,
                                        ChooserProc, (LPARAM)&c);
    if (r != IDOK || c.chosen.empty()) {
        if (r != -1)
            SetLastError(0);
        return FALSE;
    }
    const std::u16string &path = c.chosen;
    if (path.size() + 1 > lpofnex->nMaxFile) {
        lpofnex->lpstrFile[0] = (WCHAR)std::min<size_t>(path.size() + 1, 0xFFFF);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    memcpy(lpofnex->lpstrFile, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
    size_t name = path.find_last_of(u'\\') + 1;
    size_t dot = path.find_last_of(u'.');
    lpofnex->nFileOffset = (WORD)name;
    lpofnex->nFileExtension = (WORD)(dot != std::u16string::npos && dot > name ? dot + 1 : path.size());
    if (lpofnex->lpstrFileTitle && lpofnex->nMaxFileTitle) {
        size_t n = std::min<size_t>(path.size() - name, lpofnex->nMaxFileTitle - 1);
        memcpy(lpofnex->lpstrFileTitle, path.c_str() + name, n * sizeof(WCHAR));
        lpofnex->lpstrFileTitle[n] = 0;
    }
    return TRUE;
}

// The chooser's ordinal, as the device's callers reach it.
__attribute__((visibility("default"))) BOOL Ordinal2042(LPOPENFILENAMEEX lpofnex) { return GetOpenFileNameEx(lpofnex); }

}  // extern "C"
