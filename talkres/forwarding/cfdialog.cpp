/*
 * Loads a dialog template by hand and runs it modally, handing pInfo to the dialog procedure as
 * WM_INITDIALOG's lParam.
 */
#include "cfdialog.h"

int RunCFDialog(HWND hwndParent, HINSTANCE hModule, UINT uTemplateId, DLGPROC pfnDlgProc, VideoCFInfo *pInfo)
{
    HRSRC hResource = FindResourceW(hModule, MAKEINTRESOURCEW(uTemplateId), RT_DIALOG);
    if (!hResource)
        return -1;
    // The loaded resource belongs to the module, so no path here frees it.
    HGLOBAL hTemplate = LoadResource(hModule, hResource);
    LPCDLGTEMPLATEW pTemplate = hTemplate ? (LPCDLGTEMPLATEW)LockResource(hTemplate) : NULL;
    if (!pTemplate)
        return -1;
    return (int)DialogBoxIndirectParamW(hModule, pTemplate, hwndParent, pfnDlgProc, (LPARAM)pInfo);
}
