// talkres's video-call forwarding: the record the forwarding dialogs pass
// around, and the functions of the library binding, the number store and the
// query and set dialogs. The request record and the completion protocol of
// the video-telephony library are in velmor3gvt.h.
#pragma once

#include <windows.h>
#include <velmor3gvt.h>

// Posted by the set dialog to itself while a request is refused for an
// active condition without a number.
#define WM_CFINCOMPLETE (WM_CFRESULT + 1)

// Dialog templates and strings of the forwarding dialogs, in the localized
// resource module beside talkres.
#define IDD_CFQUERY 7310
#define IDD_CFSET 7311
#define IDS_CFQUERYFAILED 7439
#define IDS_CFWARNINGCAPTION 7440
#define IDS_CFSETFAILED 7441

// The forwarding settings record the dialogs pass around. Its conditions
// stand in another order than the request's; copies go by name.
typedef struct tagVideoCFInfo {
    DWORD bAllCall;
    DWORD bNoAns;
    DWORD bUnavailable;
    DWORD bBusy;
    DWORD bAllCallChanged;      // the condition differs from what the network reported
    DWORD bNoAnsChanged;        // (state, number, and for NoAns the delay)
    DWORD bUnavailableChanged;
    DWORD bBusyChanged;
    DWORD bDone;       // the last query or update completed successfully
    DWORD bCancelled;  // the user cancelled, or gave up after a failure
    WCHAR szAllCall[CF_NUMBER_UNITS];
    WCHAR szNoAns[CF_NUMBER_UNITS];
    WCHAR szUnavailable[CF_NUMBER_UNITS];
    WCHAR szBusy[CF_NUMBER_UNITS];
    LONG nNoAnsDelay;  // 0..5: 5, 10, ... 30 seconds
} VideoCFInfo;

static_assert(sizeof(VideoCFInfo) == 10 * 4 + 4 * 512 + 4, "VideoCFInfo has no gaps");
static_assert(offsetof(VideoCFInfo, szAllCall) == 40 && offsetof(VideoCFInfo, nNoAnsDelay) == 2088,
              "VideoCFInfo layout");

// The binding of the video-telephony services library (bound on first use).
// Each wrapper returns the export's result, or 0 when the library cannot be
// bound (the export is then not called).
int LoadVTLibrary(void);
void FreeVTLibrary(void);
int VTLib_SSCancel(void);
int VTLib_GetCF(VideoCFRequest *pRequest);
int VTLib_SetCF(VideoCFRequest *pRequest);
int VTLib_GetVersion(void);

// The last forwarding number sent for each condition, under
// HKLM\Software\Velmor\VideoService.
void ReadCFNumbers(VideoCFInfo *pInfo);
void WriteCFNumbers(const VideoCFInfo *pInfo);

// The two module-wide requests the library writes into: one for queries,
// one for updates, zero at load. They outlive the dialogs and talkres itself
// (the library may answer after talkres is unloaded).
extern VideoCFRequest &g_CFQueryRequest;
extern VideoCFRequest &g_CFSetRequest;

// 0 when some condition is active without a number, otherwise 1.
int IsCFRequestComplete(const VideoCFRequest *pRequest);
// Moves a window to the centre of the screen, keeping its size.
BOOL CenterOnScreen(HWND hwnd);

// The query and set progress dialogs, modal on the caller's thread. Their
// outcome is left in *pInfo (bDone, bCancelled and, for a query, the
// conditions); the result is the dialog's end result. The procedures answer
// TRUE or FALSE, as dialog procedures do (INT_PTR is the platform's DLGPROC
// result; on the device it is the same 32 bits as BOOL).
int RunCFQueryDialog(HWND hwndParent, HINSTANCE hModule, VideoCFInfo *pInfo);
int RunCFSetDialog(HWND hwndParent, HINSTANCE hModule, VideoCFInfo *pInfo);
INT_PTR CALLBACK CFQueryDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK CFSetDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

// Marks in *pEdited the conditions whose state or number differs from
// *pQueried (the no-answer condition also for its delay), comparing the
// numbers as typed. Marks are only ever set, never cleared. 1 when nothing
// differs, else 0.
int CompareCFInfo(const VideoCFInfo *pQueried, VideoCFInfo *pEdited);

// The dial string of a typed number: its characters of "+p0123456789*#" in
// their order, an upper-case P taken as the pause p, everything else
// dropped; at most CF_DIALSTRING_UNITS - 1 characters. The result is a
// module-wide buffer that the next call overwrites, or a constant "" when no
// character of the number is kept (a null number included).
#define CF_DIALSTRING_UNITS 260
const WCHAR *FilterDialString(const WCHAR *pszNumber);
