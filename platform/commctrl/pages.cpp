// Property sheet pages (pages.h): copying descriptions, the page handles,
// CreatePropertySheetPageW and DestroyPropertySheetPage, and the page
// templates.

#include "pages.h"

#include <cstring>
#include <map>
#include <mutex>

#include "commctrl_internal.h"
#include "dialogs/dlgtemplate.h"

namespace commctrl {
namespace {

// Guards the handle table and g_next_handle, but not the records the table points to.
std::mutex g_handles_mu;
// Live pages by handle value. Values only grow, so a destroyed page's
// handle never names a later one.
std::map<uintptr_t, std::unique_ptr<PageRecord>> &Handles()
{
    return ModuleObject<std::map<uintptr_t, std::unique_ptr<PageRecord>>>();
}
uintptr_t g_next_handle = 0x50500010;

// A template in memory whose size nobody gives is read up to this far at
// most; the parser stops at its end.
constexpr size_t kUnboundedTemplate = 64 * 1024;

// The bytes a well-formed template takes: the smallest length the parser
// accepts (it never reads past the template's own end, so the search reads
// only the template's bytes).
size_t TemplateLength(const uint8_t *data, size_t limit)
{
    wince::DlgTemplate t;
    std::string why;
    // Trying the full limit first proves that some length is accepted, which the search below
    // relies on; 0 means no valid template.
    if (!wince::ParseDialogTemplate(data, limit, &t, &why))
        return 0;
    size_t lo = 1, hi = limit;
    // `hi` is always an accepted length, and those below `lo` are refused. With limit 8 and a
    // template of 5 bytes: 4 fails, 6 passes, 5 passes, and the result is 5.
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (wince::ParseDialogTemplate(data, mid, &t, &why))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

}  // namespace

// Copy and the walk over a page array both take the size from here, so they agree on where a
// record ends.
size_t PageStride(DWORD dwSize)
{
    if (dwSize < kDevicePageBytes || dwSize > kMaxPageBytes)
        return 0;
    return dwSize < sizeof(PROPSHEETPAGEW) ? sizeof(PROPSHEETPAGEW) : dwSize;
}

std::unique_ptr<PageRecord> PageRecord::Copy(LPCPROPSHEETPAGEW psp)
{
    if (!psp)
        return nullptr;
    size_t n = PageStride(psp->dwSize);
    if (!n)
        return nullptr;
    std::unique_ptr<PageRecord> rec(new PageRecord());
    // Rounded up to whole 8-byte units: 44 bytes take (44 + 7) / 8 = 6 units.
    rec->bytes_.assign((n + 7) / 8, 0);
    memcpy(rec->bytes_.data(), psp, n);
    PROPSHEETPAGEW *p = rec->psp();
    // An indirect template or an integer id is no string and stays as given. A name is copied, so
    // the caller may free its own.
    if (!(p->dwFlags & PSP_DLGINDIRECT) && p->pszTemplate && !IS_INTRESOURCE(p->pszTemplate)) {
        rec->template_name_ = (const char16_t *)p->pszTemplate;
        p->pszTemplate = (LPCWSTR)rec->template_name_.c_str();
    }
    if ((p->dwFlags & PSP_USETITLE) && p->pszTitle && !IS_INTRESOURCE(p->pszTitle)) {
        rec->title_ = (const char16_t *)p->pszTitle;
        p->pszTitle = (LPCWSTR)rec->title_.c_str();
    }
    // Counted only once the copy has succeeded; the destructor takes it back.
    if ((p->dwFlags & PSP_USEREFPARENT) && p->pcRefParent)
        ++*p->pcRefParent;
    return rec;
}

PageRecord::~PageRecord()
{
    PROPSHEETPAGEW *p = psp();
    // A count already at 0 is left there rather than wrapping around.
    if ((p->dwFlags & PSP_USEREFPARENT) && p->pcRefParent && *p->pcRefParent)
        --*p->pcRefParent;
}

// The 1 without a callback lets creation go ahead, as 0 for PSPCB_CREATE refuses the page. The
// callback gets the record's own copy, so what it changes there stays.
UINT PageRecord::Callback(HWND sheet, UINT msg)
{
    PROPSHEETPAGEW *p = psp();
    if (!(p->dwFlags & PSP_USECALLBACK) || !p->pfnCallback)
        return 1;
    return p->pfnCallback(sheet, msg, p);
}

HPROPSHEETPAGE AddPageHandle(std::unique_ptr<PageRecord> rec)
{
    std::lock_guard<std::mutex> lock(g_handles_mu);
    uintptr_t h = g_next_handle;
    g_next_handle += 0x10;
    Handles()[h] = std::move(rec);
    return (HPROPSHEETPAGE)h;
}

// The table still owns the record; the pointer is good until TakePageHandle removes it and its new
// owner lets it go.
PageRecord *PageOfHandle(HPROPSHEETPAGE h)
{
    std::lock_guard<std::mutex> lock(g_handles_mu);
    auto it = Handles().find((uintptr_t)h);
    return it == Handles().end() ? nullptr : it->second.get();
}

std::unique_ptr<PageRecord> TakePageHandle(HPROPSHEETPAGE h)
{
    std::lock_guard<std::mutex> lock(g_handles_mu);
    auto it = Handles().find((uintptr_t)h);
    if (it == Handles().end())
        return nullptr;
    // Moved out before the erase, so the record is not destroyed with its entry and outlives the
    // lock.
    std::unique_ptr<PageRecord> rec = std::move(it->second);
    Handles().erase(it);
    return rec;
}

DWORD PageStyle(DWORD style)
{
    style &= ~(DWORD)(WS_POPUP | WS_CAPTION | WS_VISIBLE | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME |
                      WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    return style | WS_CHILD | DS_CONTROL;
}

bool LoadPageTemplate(const PROPSHEETPAGEW &psp, PageTemplate *out)
{
    const uint8_t *data = nullptr;
    size_t size = 0;
    if (psp.dwFlags & PSP_DLGINDIRECT) {
        data = reinterpret_cast<const uint8_t *>(psp.pResource);
        // An indirect template comes without a size, so it is found by parsing.
        size = data ? TemplateLength(data, kUnboundedTemplate) : 0;
    } else if (psp.pszTemplate) {
        HRSRC res = FindResourceW(psp.hInstance, psp.pszTemplate, RT_DIALOG);
        HGLOBAL g = res ? LoadResource(psp.hInstance, res) : nullptr;
        data = g ? static_cast<const uint8_t *>(LockResource(g)) : nullptr;
        size = data ? SizeofResource(psp.hInstance, res) : 0;
    }
    if (!data || !size) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return false;
    }
    wince::DlgTemplate t;
    std::string why;
    if (!wince::ParseDialogTemplate(data, size, &t, &why)) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    // Copied because the style is changed below, and the source belongs to the caller or the
    // module. 50 bytes take (50 + 3) / 4 = 13 words.
    out->words.assign((size + 3) / 4, 0);
    memcpy(out->words.data(), data, size);
    // The style is the first DWORD, or the fourth of the extended form.
    uint8_t *bytes = reinterpret_cast<uint8_t *>(out->words.data());
    // In the extended form the version and signature, the help id and the extended style come
    // first, 4 bytes each.
    size_t at = t.extended ? 12 : 0;
    DWORD style;
    memcpy(&style, bytes + at, 4);
    style = PageStyle(style);
    memcpy(bytes + at, &style, 4);
    out->caption = t.title;
    return true;
}

}  // namespace commctrl

extern "C" {

HPROPSHEETPAGE WINAPI CreatePropertySheetPageW(LPCPROPSHEETPAGEW lppsp)
{
    std::unique_ptr<commctrl::PageRecord> rec = commctrl::PageRecord::Copy(lppsp);
    if (!rec) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return commctrl::AddPageHandle(std::move(rec));
}

BOOL WINAPI DestroyPropertySheetPage(HPROPSHEETPAGE hpage)
{
    // Out of the table before the callback runs, so the handle is no longer live by then. The
    // record itself lasts until the return, after the callback has used it.
    std::unique_ptr<commctrl::PageRecord> rec = commctrl::TakePageHandle(hpage);
    if (!rec) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    rec->Callback(nullptr, PSPCB_RELEASE);
    return TRUE;
}

}  // extern "C"
