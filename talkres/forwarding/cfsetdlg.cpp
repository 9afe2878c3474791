// The set dialog: sends the conditions the user changed to the network once
// the forwarding settings page is accepted, and leaves the outcome in the
// caller's VideoCFInfo.
//
//   success                                 bDone 1, bCancelled 0
//   failure, Cancel in warning              bDone 0, bCancelled 1
//   Cancel while waiting                    both untouched (the update is not withdrawn)
//   active condition without a number       both untouched, after Cancel in the warning
//
// The changed numbers are stored before the network is asked, whatever the
// outcome.

#include "cfdialog.h"
#include "cfrequest.h"
#include "cfwarning.h"
#include "talkres.h"

static VideoCFInfo *g_pSetInfo = NULL;
static HINSTANCE g_hSetModule = NULL;
static HWND g_hSetDlg = NULL;
static int g_nSetState = CF_DIALOG_ENDED;

int RunCFSetDialog(HWND hwndParent, HINSTANCE hModule, VideoCFInfo *pInfo)
{
    g_hSetModule = hModule;
    return RunCFDialog(hwndParent, hModule, IDD_CFSET, CFSetDlgProc, pInfo);
}

static void EndSet(int nResult)
{
    g_nSetState = CF_DIALOG_ENDED;
    EndDialog(g_hSetDlg, nResult);
}

static void OnSetDone(void)
{
    g_pSetInfo->bDone = 1;
    g_pSetInfo->bCancelled = 0;
    SetVideoCallForwardingStatus(g_pSetInfo->bAllCall);
    EndSet(1);
}

static void OnSetFailed(void)
{
    g_pSetInfo->bDone = 0;
    g_pSetInfo->bCancelled = 0;
    g_nSetState = CF_DIALOG_WARNING;
    int nAnswer = ShowCFWarning(g_hSetDlg, g_hSetModule, IDS_CFSETFAILED);
    if (nAnswer == IDRETRY) {
        g_pSetInfo->bCancelled = 0;
        g_nSetState = CF_DIALOG_WAITING;
        // The same update again.
        VTLib_SetCF(&g_CFSetRequest);
    } else {
        g_pSetInfo->bCancelled = 1;
        EndSet(0);
    }
}

// The request was refused for an active condition without a number: the
// warning comes back on every Retry until the user cancels.
static void OnSetIncomplete(void)
{
    g_nSetState = CF_DIALOG_WARNING;
    int nAnswer = ShowCFWarning(g_hSetDlg, g_hSetModule, IDS_CFSETFAILED);
    if (nAnswer == IDRETRY)
        PostMessageW(g_hSetDlg, WM_CFINCOMPLETE, 0, 0);
    else
        EndSet(0);
}

INT_PTR CALLBACK CFSetDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_INITDIALOG:
        g_hSetDlg = hDlg;
        CenterOnScreen(hDlg);
        g_pSetInfo = (VideoCFInfo *)lParam;
        g_nSetState = CF_DIALOG_WAITING;
        PrepareCFSet(&g_CFSetRequest, hDlg, g_pSetInfo);
        WriteCFNumbers(g_pSetInfo);
        if (IsCFRequestComplete(&g_CFSetRequest))
            VTLib_SetCF(&g_CFSetRequest);
        else
            PostMessageW(hDlg, WM_CFINCOMPLETE, 0, 0);
        return TRUE;
    case WM_WININICHANGE:
        CenterOnScreen(hDlg);
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) != IDCANCEL)
            return FALSE;
        EndSet(0);
        return TRUE;
    case WM_CFRESULT:
        if (g_nSetState != CF_DIALOG_WAITING)
            return TRUE;
        if (wParam == CF_SET_DONE)
            OnSetDone();
        else if (wParam == CF_SET_FAILED)
            OnSetFailed();
        return TRUE;
    case WM_CFINCOMPLETE:
        if (g_nSetState != CF_DIALOG_ENDED)
            OnSetIncomplete();
        return FALSE;
    }
    return FALSE;
}
