// The query dialog: asks the network for the four forwarding conditions
// before the forwarding settings page opens, and leaves the outcome in the
// caller's VideoCFInfo.
//
//   success                       bDone 1, bCancelled 0, states, numbers, delay
//   failure, Cancel in warning    bDone 0, bCancelled 1
//   Cancel while waiting          bCancelled 1, bDone untouched
//   the loop ends otherwise       both untouched, the query withdrawn

#include "cfdialog.h"
#include "cfrequest.h"
#include "cfwarning.h"

static VideoCFInfo *g_pQueryInfo = NULL;
static HINSTANCE g_hQueryModule = NULL;
static int g_nQueryState = CF_DIALOG_ENDED;

int RunCFQueryDialog(HWND hwndParent, HINSTANCE hModule, VideoCFInfo *pInfo)
{
    g_hQueryModule = hModule;
    return RunCFDialog(hwndParent, hModule, IDD_CFQUERY, CFQueryDlgProc, pInfo);
}

static void EndQuery(HWND hDlg, int nResult)
{
    g_nQueryState = CF_DIALOG_ENDED;
    EndDialog(hDlg, nResult);
}

static void OnQueryDone(HWND hDlg)
{
    TakeCFQueryResult(&g_CFQueryRequest, g_pQueryInfo);
    EndQuery(hDlg, 1);
}

static void OnQueryFailed(HWND hDlg)
{
    g_nQueryState = CF_DIALOG_WARNING;
    int nAnswer = ShowCFWarning(hDlg, g_hQueryModule, IDS_CFQUERYFAILED);
    if (nAnswer == IDRETRY) {
        g_pQueryInfo->bCancelled = 0;
        g_pQueryInfo->bDone = 0;
        g_nQueryState = CF_DIALOG_WAITING;
        // The same request again: all four conditions are still selected.
        VTLib_GetCF(&g_CFQueryRequest);
    } else {
        // Cancel, or a warning that could not be shown.
        g_pQueryInfo->bDone = 0;
        g_pQueryInfo->bCancelled = 1;
        EndQuery(hDlg, 1);
    }
}

INT_PTR CALLBACK CFQueryDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_INITDIALOG:
        g_pQueryInfo = (VideoCFInfo *)lParam;
        g_nQueryState = CF_DIALOG_WAITING;
        CenterOnScreen(hDlg);
        PrepareCFQuery(&g_CFQueryRequest, hDlg);
        VTLib_GetCF(&g_CFQueryRequest);
        return TRUE;
    case WM_WININICHANGE:
        CenterOnScreen(hDlg);
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) != IDCANCEL)
            return FALSE;
        // The library is told, so it writes nothing more into the request.
        VTLib_SSCancel();
        g_pQueryInfo->bCancelled = 1;
        EndQuery(hDlg, 0);
        return TRUE;
    case WM_DESTROY:
        // The dialog goes while its query is still outstanding: its modal
        // loop ended otherwise than through the dialog (WM_QUIT, or the
        // owner destroyed and the dialog with it). The library is told, so
        // it writes nothing more into the request and posts nothing to a
        // window that is gone. Every ending of the dialog's own has ended
        // the wait already.
        if (g_nQueryState == CF_DIALOG_WAITING) {
            VTLib_SSCancel();
            g_nQueryState = CF_DIALOG_ENDED;
        }
        return FALSE;
    case WM_CFRESULT:
        if (g_nQueryState != CF_DIALOG_WAITING)
            return TRUE;
        if (wParam == CF_QUERY_DONE)
            OnQueryDone(hDlg);
        else if (wParam == CF_QUERY_FAILED)
            OnQueryFailed(hDlg);
        return TRUE;
    }
    return FALSE;
}
