// The Advanced page: the extension settings as check boxes and the reject
// message, with the options that the device's switches leave out hidden.
// The page records where each control sits and scrolls them when they reach
// below it. In the host's large-button dialer mode it also closes the gap
// that a hidden one leaves by moving the later ones up a slot each.

#include "callprefsplus.h"
#include "commonui.h"

#define SCROLL_LINE 10
#define TEXT_CCH 260
#define NOISE_CHOICES 3

// Where the page places one control, in page coordinates at scroll
// position 0. An entry without a control has an
// empty rectangle and takes no part in the layout.
typedef struct tagLayoutEntry {
    int nId;
    HWND hwnd;
    RECT rc;
} LayoutEntry;

// The controls in the page's order, top to bottom.
static LayoutEntry s_LayoutTable[] = {
    {IDC_REJECT_ENABLE, NULL, {0, 0, 0, 0}},        {IDC_EDIT_THEN_SEND, NULL, {0, 0, 0, 0}},
    {IDC_MESSAGE, NULL, {0, 0, 0, 0}},              {IDC_ADD_NUMBER, NULL, {0, 0, 0, 0}},
    {IDC_CONNECTING_VIBRATION, NULL, {0, 0, 0, 0}}, {IDC_STYLUS_OPEN_NOTE, NULL, {0, 0, 0, 0}},
    {IDC_SPK_FACE_DOWN, NULL, {0, 0, 0, 0}},        {IDC_NOISE_LABEL, NULL, {0, 0, 0, 0}},
    {IDC_NOISE_CHOICE, NULL, {0, 0, 0, 0}},
};
#define LAYOUT_ENTRIES ((int)(sizeof(s_LayoutTable) / sizeof(s_LayoutTable[0])))

// Every entry once a page has recorded its layout.
static int s_nLayoutCount = 0;
// Large-button mode when the layout was recorded: the later controls close
// the gap a hidden one leaves. Outside it the template's places stay.
static BOOL s_bCloseGaps = FALSE;
// The page's height: the scroll bar's page and the page-up/down step.
static int s_nPageStep = 0;

static void SetCheck(HWND hwndPage, int nId, DWORD dwValue)
{
    HWND h = GetDlgItem(hwndPage, nId);
    if (h)
        SendMessageW(h, BM_SETCHECK, dwValue ? BST_CHECKED : BST_UNCHECKED, 0);
}

static void EnableControl(HWND hwndPage, int nId, BOOL bEnable)
{
    HWND h = GetDlgItem(hwndPage, nId);
    if (h)
        EnableWindow(h, bEnable);
}

// The message options apply only when calls are rejected with a message.
static void UpdateRejectControls(HWND hwndPage)
{
    if (SendDlgItemMessageW(hwndPage, IDC_REJECT_ENABLE, BM_GETCHECK, 0, 0) == BST_CHECKED) {
        EnableControl(hwndPage, IDC_EDIT_THEN_SEND, TRUE);
        EnableControl(hwndPage, IDC_MESSAGE, TRUE);
    } else {
        EnableControl(hwndPage, IDC_EDIT_THEN_SEND, FALSE);
        SetCheck(hwndPage, IDC_EDIT_THEN_SEND, 0);
        EnableControl(hwndPage, IDC_MESSAGE, FALSE);
    }
}

// Records the controls' places, from their screen rectangles less the
// page's own screen position, so the page can scroll them: in large-button
// mode always, outside it when they reach below the page on a short screen.
// Every page records afresh, so one of an earlier sheet leaves nothing
// behind.
static void RecordLayout(HWND hwndPage)
{
    POINT ptPage = {0, 0};
    ClientToScreen(hwndPage, &ptPage);
    for (int i = 0; i < LAYOUT_ENTRIES; ++i) {
        LayoutEntry *e = &s_LayoutTable[i];
        e->hwnd = GetDlgItem(hwndPage, e->nId);
        SetRectEmpty(&e->rc);
        if (!e->hwnd)
            continue;
        GetWindowRect(e->hwnd, &e->rc);
        OffsetRect(&e->rc, -ptPage.x, -ptPage.y);
    }
    s_nLayoutCount = LAYOUT_ENTRIES;
    s_bCloseGaps = IsLargeButtonMode();
}

static void MoveEntry(const LayoutEntry *e, int nPos)
{
    SetWindowPos(e->hwnd, HWND_TOP, e->rc.left, e->rc.top - nPos, 0, 0, SWP_NOSIZE);
}

// Hides a control. In large-button mode every later control moves up into
// the slot before it, and the hidden one ends in the last slot; outside it
// the gap stays.
static void HideAndCloseGap(HWND hwndPage, int nId)
{
    HWND h = GetDlgItem(hwndPage, nId);
    if (!h)
        return;
    ShowWindow(h, SW_HIDE);
    if (!s_bCloseGaps)
        return;
    int k = -1;
    for (int i = 0; i < s_nLayoutCount; ++i) {
        if (s_LayoutTable[i].hwnd == h) {
            k = i;
            break;
        }
    }
    if (k < 0)
        return;
    int nPos = GetVScrollPos(hwndPage);
    for (int j = k + 1; j < s_nLayoutCount; ++j) {
        if (!s_LayoutTable[j].hwnd)
            continue;
        RECT rc;
        CopyRect(&rc, &s_LayoutTable[k].rc);
        CopyRect(&s_LayoutTable[k].rc, &s_LayoutTable[j].rc);
        CopyRect(&s_LayoutTable[j].rc, &rc);
        MoveEntry(&s_LayoutTable[j], nPos);
    }
}

// From the last entry to the first, so each control is also raised above
// its siblings.
static void MoveLayoutControls(int nPos)
{
    for (int i = s_nLayoutCount - 1; i >= 0; --i) {
        if (s_LayoutTable[i].hwnd)
            MoveEntry(&s_LayoutTable[i], nPos);
    }
}

// The lowest bottom of the controls that show: the hidden ones sit in the
// last slots, which are nothing to scroll to.
static int LayoutBottom(void)
{
    int nBottom = 0;
    for (int i = 0; i < s_nLayoutCount; ++i) {
        const LayoutEntry *e = &s_LayoutTable[i];
        if (e->hwnd && (GetWindowLongW(e->hwnd, GWL_STYLE) & WS_VISIBLE) && e->rc.bottom > nBottom)
            nBottom = e->rc.bottom;
    }
    return nBottom;
}

static void CloseNoiseDropDown(HWND hwndPage)
{
    HWND h = GetDlgItem(hwndPage, IDC_NOISE_CHOICE);
    if (h && SendMessageW(h, CB_GETDROPPEDSTATE, 0, 0))
        SendMessageW(h, CB_SHOWDROPDOWN, FALSE, 0);
}

static void OnInitDialog(HWND hwndPage)
{
    const PhoneExtendSettings *p = &g_PhoneExtendSettings;
    LoadPhoneExtendSettings();
    if (IsLargeButtonMode()) {
        SetCheck(hwndPage, IDC_CONNECTING_VIBRATION, p->ConnectingVibration);
        SetCheck(hwndPage, IDC_STYLUS_OPEN_NOTE, p->StylusOpenNote);
    } else {
        // These two are neither loaded nor saved outside large-button mode,
        // so they cannot be changed there either.
        EnableControl(hwndPage, IDC_CONNECTING_VIBRATION, FALSE);
        EnableControl(hwndPage, IDC_STYLUS_OPEN_NOTE, FALSE);
    }
    SetCheck(hwndPage, IDC_REJECT_ENABLE, p->RejectEnable);
    SetCheck(hwndPage, IDC_EDIT_THEN_SEND, p->EditThenSendMsg);
    SetCheck(hwndPage, IDC_ADD_NUMBER, p->AddNumber);
    SetCheck(hwndPage, IDC_SPK_FACE_DOWN, p->EnableSpkWithFaceDown);

    HWND hwndNoise = GetDlgItem(hwndPage, IDC_NOISE_CHOICE);
    if (hwndNoise) {
        for (int i = 0; i < NOISE_CHOICES; ++i) {
            WCHAR sz[TEXT_CCH];
            memset(sz, 0, sizeof(sz));
            LoadStringW(g_hInstance, IDS_NOISE_FIRST + i, sz, TEXT_CCH);
            SendMessageW(hwndNoise, CB_INSERTSTRING, (WPARAM)i, (LPARAM)sz);
        }
        SendMessageW(hwndNoise, CB_SETCURSEL, (WPARAM)p->ReduceNoiseInCall, 0);
    }

    // The store takes back at most 259 characters: typing stops there.
    SendDlgItemMessageW(hwndPage, IDC_MESSAGE, EM_LIMITTEXT, MESSAGE_CCH - 1, 0);
    SetDlgItemTextW(hwndPage, IDC_MESSAGE, p->Message);
    UpdateRejectControls(hwndPage);
    RecordLayout(hwndPage);

    if (ReadPageSwitch(TEXT("SupportOpenSPKInFaceDown")) == 0)
        HideAndCloseGap(hwndPage, IDC_SPK_FACE_DOWN);
    if (ReadPageSwitch(TEXT("AddMenuAdvancedPhoneSetting")) == 0) {
        HideAndCloseGap(hwndPage, IDC_NOISE_LABEL);
        HideAndCloseGap(hwndPage, IDC_NOISE_CHOICE);
    }
    if (GetDelayToDialer() != 0)
        HideAndCloseGap(hwndPage, IDC_ADD_NUMBER);
}

static void OnSize(HWND hwndPage)
{
    CloseNoiseDropDown(hwndPage);
    RECT rcPage;
    GetWindowRect(hwndPage, &rcPage);
    s_nPageStep = rcPage.bottom - rcPage.top;

    SCROLLINFO si;
    memset(&si, 0, sizeof(si));
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // The large-button page scrolls over its options; the standard one
    // only where they reach below it (a short screen), else it has no range.
    si.nMax = LayoutBottom();
    if (!s_bCloseGaps && si.nMax <= s_nPageStep)
        si.nMax = 0;
    si.nPage = (UINT)s_nPageStep;
    si.nPos = 0;
    SetScrollInfo(hwndPage, SB_VERT, &si, TRUE);
    MoveLayoutControls(GetVScrollPos(hwndPage));
}

static void OnVScroll(HWND hwndPage, WPARAM wParam)
{
    // The bar gives a position with the thumb's requests only; the others
    // move from where the page is.
    int nPos = GetVScrollPos(hwndPage);
    switch (LOWORD(wParam)) {
    case SB_LINEUP: nPos -= SCROLL_LINE; break;
    case SB_LINEDOWN: nPos += SCROLL_LINE; break;
    case SB_PAGEUP: nPos -= s_nPageStep; break;
    case SB_PAGEDOWN: nPos += s_nPageStep; break;
    case SB_THUMBTRACK: nPos = (int)(WORD)HIWORD(wParam); break;
    default: return;
    }
    SetVScrollPos(hwndPage, nPos);
    MoveLayoutControls(GetVScrollPos(hwndPage));
}

static void OnCommand(HWND hwndPage, WPARAM wParam)
{
    switch (LOWORD(wParam)) {
    case IDM_PAGE_OK:
        // The sheet's OK then applies, which saves once more.
        SavePhoneExtendSettings(hwndPage);
        PostMessageW(GetParent(hwndPage), PSM_PRESSBUTTON, PSBTN_OK, 0);
        break;
    case IDM_PAGE_CANCEL:
        PostMessageW(GetParent(hwndPage), PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        break;
    case IDC_REJECT_ENABLE:
        UpdateRejectControls(hwndPage);
        break;
    default:
        break;
    }
}

INT_PTR CALLBACK AdvancedPageProc(HWND hwndPage, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_INITDIALOG:
        OnInitDialog(hwndPage);
        break;
    case WM_COMMAND:
        OnCommand(hwndPage, wParam);
        break;
    case WM_NOTIFY: {
        const NMHDR *pnm = (const NMHDR *)lParam;
        if (pnm && pnm->code == (UINT)PSN_APPLY)
            SavePhoneExtendSettings(hwndPage);
        break;
    }
    case WM_SIZE:
        OnSize(hwndPage);
        break;
    case WM_VSCROLL:
        OnVScroll(hwndPage, wParam);
        break;
    default:
        break;
    }
    return FALSE;
}
