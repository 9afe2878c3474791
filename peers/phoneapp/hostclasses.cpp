#include "hostclasses.h"

namespace phoneapp {
namespace {

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT rc;
        GetClientRect(hwnd, &rc);
        FillRect(dc, &rc, (HBRUSH)GetStockObject(WHITE_BRUSH));
        WCHAR text[256];
        int n = GetWindowTextW(hwnd, text, 256);
        if (n > 0)
            DrawTextW(dc, text, n, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: return 1;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

const std::vector<std::u16string> &HostClassNames()
{
    static const std::vector<std::u16string> names = {
        u"MS_PHONE_ACCUMULATOR",   u"MS_PHONE_BRANDING",     u"MS_PHONE_BUTTON",       u"MS_PHONE_CALERTCONTACT",
        u"MS_PHONE_CALLERIDINFO",  u"MS_PHONE_CALLERLIST",   u"MS_PHONE_CALLSTATE",    u"MS_PHONE_CONTACTPICTURE",
        u"MS_PHONE_ELAPSEDTIME",   u"MS_PHONE_INVALIDPHONE", u"MS_PHONE_LAYOUTHELPER", u"MS_PHONE_SMARTDIAL",
        u"MS_PHONE_SOLIDLINE",     u"MS_PHONE_STATUSICONS",  u"MS_PHONE_TEXT",         u"CUST_PHONE_STATUSICONS",
        u"VELMOR_SMARTDIAL_PLACEHOLDER", u"VELMOR_HTML_CONTAINER",
    };
    return names;
}

bool RegisterHostClasses()
{
    bool all = true;
    for (const std::u16string &n : HostClassNames()) {
        WNDCLASSW wc = {};
        if (GetClassInfoW(nullptr, (LPCWSTR)n.c_str(), &wc))
            continue;
        wc.lpfnWndProc = HostProc;
        wc.lpszClassName = (LPCWSTR)n.c_str();
        if (!RegisterClassW(&wc) && !GetClassInfoW(nullptr, (LPCWSTR)n.c_str(), &wc))
            all = false;
    }
    return all;
}

}  // namespace phoneapp
