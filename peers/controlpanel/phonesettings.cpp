// The phone settings control panel (controlpanel.h): the sheet, its Phone
// page and the plug-in's pages.

#include "controlpanel.h"

#include <aygshell.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "device/eventlog.h"

namespace {

// Set at process attach. The page template, the caption string and the menu bar are looked up
// through it, so it has to be this DLL's handle, not that of the program that loaded it.
HINSTANCE g_instance = nullptr;

const char16_t kSendCallIdValue[] = u"SendCallID";

typedef BOOL(WINAPI *PFN_AddPages)(LPFNADDPROPSHEETPAGE pfnAddPage, LPARAM lParam);

// Just a stored 1 counts as on: a missing value, a failed read or another number such as 2 leaves
// the box unchecked.
bool SendCallIdOn()
{
    DWORD v = 0;
    return SUCCEEDED(RegistryGetDWORD(HKEY_CURRENT_USER, CONTROLPANEL_PHONE_KEY, kSendCallIdValue, &v)) && v == 1;
}

void StoreSendCallId(bool on)
{
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, CONTROLPANEL_PHONE_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE, 0, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    DWORD v = on ? 1 : 0;
    RegSetValueExW(key, kSendCallIdValue, 0, REG_DWORD, (const BYTE *)&v, sizeof v);
    RegCloseKey(key);
}

// The check box is filled from the registry when the page is made and written back at PSN_APPLY
// alone, so cancelling the sheet leaves the stored setting as it was.
INT_PTR CALLBACK PhonePageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG:
        SendDlgItemMessageW(page, IDC_SEND_CALLER_ID, BM_SETCHECK, SendCallIdOn() ? BST_CHECKED : BST_UNCHECKED, 0);
        return TRUE;
    // PSM_PRESSBUTTON is posted, not sent, so this handler returns before the sheet, the page's
    // parent, begins to close.
    case WM_COMMAND:
        // The soft keys, which the sheet hands to the page that shows.
        if (LOWORD(wParam) == IDM_PANEL_OK)
            PostMessageW(GetParent(page), PSM_PRESSBUTTON, PSBTN_OK, 0);
        else if (LOWORD(wParam) == IDM_PANEL_CANCEL)
            PostMessageW(GetParent(page), PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        return TRUE;
    case WM_NOTIFY: {
        const NMHDR *n = (const NMHDR *)lParam;
        if (n && n->code == (UINT)PSN_APPLY) {
            StoreSendCallId(SendDlgItemMessageW(page, IDC_SEND_CALLER_ID, BM_GETCHECK, 0, 0) == BST_CHECKED);
            // TRUE tells the dialog manager just that the message was handled; the sheet reads the
            // page's real answer from DWLP_MSGRESULT, so both are needed.
            SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

// Acts once the sheet's window exists: the tabs go to the bottom edge, and the menu bar gets the
// sheet as its parent, which is how soft-key commands reach PhonePageProc.
int CALLBACK SheetCallback(HWND sheet, UINT msg, LPARAM lParam)
{
    if (msg != PSCB_INITIALIZED)
        return 0;
    HWND tabs = GetDlgItem(sheet, IDC_PROPSHEET_TABCONTROL);
    if (tabs)
        SetWindowLongW(tabs, GWL_STYLE, GetWindowLongW(tabs, GWL_STYLE) | TCS_BOTTOM);
    SHMENUBARINFO mbi;
    memset(&mbi, 0, sizeof mbi);
    mbi.cbSize = sizeof mbi;
    mbi.hwndParent = sheet;
    // With this flag nToolBarId names a menu resource, not a toolbar.
    mbi.dwFlags = SHCMBF_HMENU;
    mbi.nToolBarId = IDM_PANEL_MENUBAR;
    mbi.hInstRes = g_instance;
    SHCreateMenuBar(&mbi);
    return 0;
}

// The pages the sheet shows, in order; the plug-in adds through AddPage.
struct Pages {
    std::vector<HPROPSHEETPAGE> handles;
};

// The plug-in calls this once per page, with the Pages pointer passed back in lParam. The panel's
// own page is already in the list and counts towards MAXPROPPAGES. A refused page is not stored,
// so the clean-up in RunPhoneSettings does not destroy it.
BOOL CALLBACK AddPage(HPROPSHEETPAGE page, LPARAM lParam)
{
    Pages *pages = (Pages *)lParam;
    if (!pages || !page || pages->handles.size() >= MAXPROPPAGES)
        return FALSE;
    pages->handles.push_back(page);
    return TRUE;
}

// Loads the plug-in the registry names and lets it add its pages; the
// module (null without one) stays loaded while the sheet runs.
HMODULE AddPluginPages(Pages *pages)
{
    WCHAR name[MAX_PATH] = {};
    device::EventBuilder ev("controlpanel.plugin");
    if (FAILED(RegistryGetString(HKEY_LOCAL_MACHINE, CONTROLPANEL_PHONE_KEY, CONTROLPANEL_PAGES_VALUE, name,
                                 MAX_PATH))) {
        ev.Raw("dll", "none");
        return nullptr;
    }
    ev.Str("dll", std::u16string((const char16_t *)name));
    HMODULE plugin = LoadLibraryW(name);
    if (!plugin) {
        ev.Utf8("error", "not in \\Windows (error " + std::to_string(GetLastError()) + ")");
        return nullptr;
    }
    PFN_AddPages add = (PFN_AddPages)(void (*)(void))GetProcAddressW(plugin, u"CallPrefsPlusAddPages");
    if (!add) {
        ev.Utf8("error", "no CallPrefsPlusAddPages");
        FreeLibrary(plugin);
        return nullptr;
    }
    // The size before the call separates the plug-in's pages from the panel's: 1 before and 3
    // after logs 2.
    const size_t before = pages->handles.size();
    // The answer is logged but decides nothing: pages added before a FALSE stay in the sheet.
    const BOOL answer = add(AddPage, (LPARAM)pages);
    ev.Num("answer", answer).Num("pages", (int64_t)(pages->handles.size() - before));
    return plugin;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        g_instance = instance;
    return TRUE;
}

__attribute__((visibility("default"))) int WINAPI RunPhoneSettings(HWND owner)
{
    Pages pages;
    PROPSHEETPAGEW own;
    memset(&own, 0, sizeof own);
    own.dwSize = sizeof own;
    own.hInstance = g_instance;
    own.pszTemplate = MAKEINTRESOURCEW(IDD_PHONE_PAGE);
    own.pfnDlgProc = PhonePageProc;
    HPROPSHEETPAGE mine = CreatePropertySheetPageW(&own);
    if (mine)
        pages.handles.push_back(mine);
    // Called after the panel's own page is in the list, so that page stays the first tab.
    HMODULE plugin = AddPluginPages(&pages);

    WCHAR title[MAX_PATH] = {};
    LoadStringW(g_instance, IDS_PANEL_TITLE, title, MAX_PATH);
    PROPSHEETHEADERW psh;
    memset(&psh, 0, sizeof psh);
    psh.dwSize = sizeof psh;
    psh.dwFlags = PSH_USECALLBACK | PSH_MAXIMIZE;
    psh.hwndParent = owner;
    psh.hInstance = g_instance;
    psh.pszCaption = title;
    // Count and array are taken after the last push_back, which may move the vector's storage.
    psh.nPages = (UINT)pages.handles.size();
    psh.phpage = pages.handles.data();
    psh.pfnCallback = SheetCallback;
    const int result = pages.handles.empty() ? -1 : PropertySheetW(&psh);
    device::EventBuilder("controlpanel.sheet").Num("pages", (int64_t)pages.handles.size()).Num("result", result);

    // A sheet that could not start leaves its pages with the panel; the
    // handles of a sheet that ran are gone already.
    for (HPROPSHEETPAGE h : pages.handles)
        DestroyPropertySheetPage(h);
    // The plug-in's dialog procedures live in its module, so it is unloaded after the sheet has
    // returned and the handles are dealt with.
    if (plugin)
        FreeLibrary(plugin);
    return result;
}

}  // extern "C"
