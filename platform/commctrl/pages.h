// Property sheet pages: the copies of their descriptions that page handles
// name, and the templates the sheet makes them from.
#pragma once

#include "commctrl_internal.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace commctrl {

// The smallest dwSize a description may give: the device's 40 bytes. A
// size between that and sizeof(PROPSHEETPAGEW) (a device-sized count in a
// workstation build) means the whole record; more, the record followed by
// the caller's own data, which is copied along (up to kMaxPageBytes).
constexpr DWORD kDevicePageBytes = 40;
constexpr DWORD kMaxPageBytes = 64 * 1024;

// A page's description as copied: the record (and the caller's bytes after
// it) with its template name and title pointing into strings of its own.
class PageRecord {
public:
    // Null for a description that is missing or whose size is refused.
    static std::unique_ptr<PageRecord> Copy(LPCPROPSHEETPAGEW psp);
    ~PageRecord();
    PROPSHEETPAGEW *psp() { return reinterpret_cast<PROPSHEETPAGEW *>(bytes_.data()); }
    // The page callback, when the description asks for one; 1 otherwise.
    UINT Callback(HWND sheet, UINT msg);

private:
    PageRecord() = default;
    std::vector<uint64_t> bytes_;  // 8-aligned
    std::u16string template_name_;
    std::u16string title_;
};

// The stride of a page array whose first record gives `dwSize`, 0 when
// that size is refused.
size_t PageStride(DWORD dwSize);

// Page handles: live records, looked up by handle value (a closed one is
// never mistaken for a new one).
HPROPSHEETPAGE AddPageHandle(std::unique_ptr<PageRecord> rec);
PageRecord *PageOfHandle(HPROPSHEETPAGE h);
// Takes the record out of the table; null for a handle that is not live.
std::unique_ptr<PageRecord> TakePageHandle(HPROPSHEETPAGE h);

// A page's template ready to make the page from: a copy with the child
// styles forced (WS_CHILD, DS_CONTROL) and the popup, caption, frame and
// visible bits stripped, and its caption. False when it cannot be found or
// is not a dialog template.
struct PageTemplate {
    std::vector<uint32_t> words;  // DWORD aligned bytes
    std::u16string caption;
    const DLGTEMPLATE *get() const { return reinterpret_cast<const DLGTEMPLATE *>(words.data()); }
};
bool LoadPageTemplate(const PROPSHEETPAGEW &psp, PageTemplate *out);

// The style a page's template is given.
DWORD PageStyle(DWORD template_style);

}  // namespace commctrl
