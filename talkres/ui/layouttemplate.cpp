// Re-layout of a dialog from a second template: the portrait and landscape
// templates of a page hold the same controls at other places. The template
// is read in the DLGTEMPLATE / DLGITEMTEMPLATE layout, every read bounded by
// the resource's size.

#include "ui.h"

#define ID_NONE 0xFFFF
#define CLASS_BUTTON 0x0080
#define CLASS_STATIC 0x0082
#define CLASS_LISTBOX 0x0083
#define CLASS_COMBOBOX 0x0085
// The first DWORD of an extended template (DLGTEMPLATEEX): version 1, 0xFFFF.
#define DLGTEMPLATEEX_SIGNATURE 0xFFFF0001

// A template field: an ordinal (0xFFFF and a word) or a zero-terminated
// string in the template.
typedef struct tagTemplateField {
    BOOL bOrdinal;
    WORD wOrdinal;
    LPCWSTR pszText;
} TemplateField;

// A cursor over the resource that never reads past its end.
typedef struct tagTemplateReader {
    const BYTE *pStart;
    DWORD cbSize;
    DWORD dwPos;
} TemplateReader;

static BOOL ReadWord(TemplateReader *r, WORD *pw)
{
    if (r->cbSize - r->dwPos < sizeof(WORD))
        return FALSE;
    memcpy(pw, r->pStart + r->dwPos, sizeof(WORD));
    r->dwPos += sizeof(WORD);
    return TRUE;
}

static BOOL ReadBytes(TemplateReader *r, void *pOut, DWORD cb)
{
    if (r->cbSize - r->dwPos < cb)
        return FALSE;
    memcpy(pOut, r->pStart + r->dwPos, cb);
    r->dwPos += cb;
    return TRUE;
}

static BOOL Skip(TemplateReader *r, DWORD cb)
{
    if (r->cbSize - r->dwPos < cb)
        return FALSE;
    r->dwPos += cb;
    return TRUE;
}

static BOOL AlignDword(TemplateReader *r)
{
    DWORD dwAligned = (r->dwPos + 3) & ~(DWORD)3;
    if (dwAligned > r->cbSize)
        return FALSE;
    r->dwPos = dwAligned;
    return TRUE;
}

// Reads an ordinal or a string whose terminator lies inside the resource.
static BOOL ReadField(TemplateReader *r, TemplateField *pField)
{
    WORD w = 0;
    pField->bOrdinal = FALSE;
    pField->wOrdinal = 0;
    pField->pszText = NULL;
    DWORD dwStart = r->dwPos;
    if (!ReadWord(r, &w))
        return FALSE;
    if (w == 0xFFFF) {
        pField->bOrdinal = TRUE;
        return ReadWord(r, &pField->wOrdinal);
    }
    while (w != 0) {
        if (!ReadWord(r, &w))
            return FALSE;
    }
    // Template fields start on WORD boundaries of a WORD-aligned resource.
    pField->pszText = (LPCWSTR)(const void *)(r->pStart + dwStart);
    return TRUE;
}

// Gives the control a new image from the module; the old one stays when the
// new one does not load.
static void RefreshImage(HINSTANCE hInst, HWND hwndCtrl, DWORD dwStyle, WORD wImageId)
{
    DWORD dwType = dwStyle & SS_TYPEMASK;
    if (dwType == SS_ICON) {
        HICON hIcon = LoadIconW(hInst, MAKEINTRESOURCEW(wImageId));
        if (!hIcon)
            return;
        HICON hOld = (HICON)SendMessageW(hwndCtrl, STM_GETIMAGE, IMAGE_ICON, 0);
        SendMessageW(hwndCtrl, STM_SETIMAGE, IMAGE_ICON, (LPARAM)hIcon);
        if (hOld && hOld != hIcon)
            DestroyIcon(hOld);
    } else if (dwType == SS_BITMAP) {
        HBITMAP hBitmap = LoadBitmapW(hInst, MAKEINTRESOURCEW(wImageId));
        if (!hBitmap)
            return;
        HBITMAP hOld = (HBITMAP)SendMessageW(hwndCtrl, STM_GETIMAGE, IMAGE_BITMAP, 0);
        SendMessageW(hwndCtrl, STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)hBitmap);
        if (hOld && hOld != hBitmap)
            DeleteObject(hOld);
    }
}

// What a move may have spoiled: texts and images of buttons and statics, the
// selection of list boxes and combo boxes. Only items whose class is an
// ordinal are refreshed.
static void RefreshTemplateItem(HINSTANCE hInst, HWND hwndCtrl, const DLGITEMTEMPLATE *pItem,
                                const TemplateField *pClass, const TemplateField *pTitle)
{
    if (!pClass->bOrdinal)
        return;
    switch (pClass->wOrdinal) {
    case CLASS_BUTTON:
    case CLASS_STATIC:
        if (!pTitle->bOrdinal)
            SetWindowTextW(hwndCtrl, pTitle->pszText);
        else
            RefreshImage(hInst, hwndCtrl, pItem->style, pTitle->wOrdinal);
        break;
    case CLASS_LISTBOX: {
        LRESULT lSel = SendMessageW(hwndCtrl, LB_GETCURSEL, 0, 0);
        if (lSel != LB_ERR)
            SendMessageW(hwndCtrl, LB_SETCURSEL, (WPARAM)lSel, 0);
        break;
    }
    case CLASS_COMBOBOX: {
        LRESULT lSel = SendMessageW(hwndCtrl, CB_GETCURSEL, 0, 0);
        if (lSel != CB_ERR)
            SendMessageW(hwndCtrl, CB_SETCURSEL, (WPARAM)lSel, 0);
        break;
    }
    default:
        break;
    }
}

// The dialog's k-th child without an id (0xFFFF), counting from 0 in creation
// order, or NULL.
static HWND NthIdlessChild(HWND hwndDlg, int k)
{
    for (HWND h = GetWindow(hwndDlg, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
        if ((WORD)GetWindowLongW(h, GWL_ID) != ID_NONE)
            continue;
        if (k == 0)
            return h;
        --k;
    }
    return NULL;
}

BOOL ApplyLayoutTemplate(HINSTANCE hInst, HWND hwndDlg, UINT uTemplateId)
{
    HRSRC hRes = FindResourceW(hInst, MAKEINTRESOURCEW(uTemplateId), RT_DIALOG);
    if (!hRes)
        return FALSE;
    HGLOBAL hData = LoadResource(hInst, hRes);
    const BYTE *pData = hData ? (const BYTE *)LockResource(hData) : NULL;
    if (!pData)
        return FALSE;
    TemplateReader r;
    r.pStart = pData;
    r.cbSize = SizeofResource(hInst, hRes);
    r.dwPos = 0;

    DLGTEMPLATE dt;
    if (!ReadBytes(&r, &dt, sizeof(dt)))
        return FALSE;
    if (dt.style == DLGTEMPLATEEX_SIGNATURE)
        return FALSE;
    TemplateField field;
    if (!ReadField(&r, &field) || !ReadField(&r, &field) || !ReadField(&r, &field))
        return FALSE;  // menu, class, caption
    if (dt.style & DS_SETFONT) {
        WORD wPointSize = 0;
        if (!ReadWord(&r, &wPointSize) || !ReadField(&r, &field))
            return FALSE;
    }

    HDWP hdwp = BeginDeferWindowPos(dt.cdit);
    if (!hdwp)
        return FALSE;
    BOOL bResult = TRUE;
    int cIdless = 0;      // id-less items placed
    int nIdlessItem = 0;  // id-less items met, which pairs each with its child
    for (WORD i = 0; i < dt.cdit; ++i) {
        DLGITEMTEMPLATE item;
        TemplateField fClass, fTitle;
        WORD cbExtra = 0;
        if (!AlignDword(&r) || !ReadBytes(&r, &item, sizeof(item)) || !ReadField(&r, &fClass) ||
            !ReadField(&r, &fTitle) || !ReadWord(&r, &cbExtra)) {
            bResult = FALSE;  // the template ends early
            break;
        }
        // The count includes its own word; 0 means the word alone.
        BOOL bExtraOk = cbExtra == 0 || (cbExtra >= sizeof(WORD) && Skip(&r, cbExtra - sizeof(WORD)));

        HWND hwndCtrl = item.id == ID_NONE ? NthIdlessChild(hwndDlg, nIdlessItem++) : GetDlgItem(hwndDlg, item.id);
        if (!hwndCtrl) {
            bResult = FALSE;
        } else {
            RECT rc;
            SetRect(&rc, item.x, item.y, item.x + item.cx, item.y + item.cy);
            if (!MapDialogRect(hwndDlg, &rc)) {
                bResult = FALSE;
            } else {
                HDWP hNext = DeferWindowPos(hdwp, hwndCtrl, NULL, rc.left, rc.top, rc.right - rc.left,
                                            rc.bottom - rc.top, SWP_NOZORDER);
                if (hNext)
                    hdwp = hNext;
                else
                    bResult = FALSE;
                RefreshTemplateItem(hInst, hwndCtrl, &item, &fClass, &fTitle);
                if (item.id == ID_NONE)
                    ++cIdless;
            }
        }
        if (!bExtraOk) {
            bResult = FALSE;
            break;
        }
    }
    if (!EndDeferWindowPos(hdwp))
        bResult = FALSE;
    // A layout with two or more id-less items is not one the pages rely on.
    if (cIdless >= 2)
        return FALSE;
    return bResult;
}
