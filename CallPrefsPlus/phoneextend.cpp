// The Advanced page's settings in the store: loading them into the module
// record, saving the page's controls, and the cached DelayToDialer switch.
//
// The page reads its key as Software\Velmor\Phone\PhoneExtendSetting and
// writes it as SoftWare\...; key names compare without regard to case, so
// both name one key.

#include <aygshell.h>

#include "callprefsplus.h"
#include "commonui.h"

#define PHONE_KEY TEXT("Software\\Velmor\\Phone")
#define PHONEEXTEND_READ_KEY TEXT("Software\\Velmor\\Phone\\PhoneExtendSetting")
#define PHONEEXTEND_WRITE_KEY TEXT("SoftWare\\Velmor\\Phone\\PhoneExtendSetting")

// The English default reject message: stored as it stands, it is shown in
// the user's language (string 4002).
#define DEFAULT_MESSAGE TEXT("I am busy right now. I'll call you back later.")

// DelayToDialer reads that may fail before the setting counts as 0 for the
// library's life.
#define DELAYTODIALER_MAX_FAILURES 5
#define DELAYTODIALER_NOT_READ (-1)

PhoneExtendSettings g_PhoneExtendSettings;

// The stored Message exists but could not be read at the last load (longer
// than the edit takes, or not a string): a save then leaves it alone unless
// the user changed the edit.
static BOOL s_bMessageUnreadable = FALSE;

static LONG s_lDelayToDialer = DELAYTODIALER_NOT_READ;
static int s_nDelayToDialerFailures = 0;

static void ReadDword(LPCWSTR pszName, DWORD *pdwField)
{
    DWORD dw = 0;
    if (SUCCEEDED(RegistryGetDWORD(HKEY_LOCAL_MACHINE, PHONEEXTEND_READ_KEY, pszName, &dw)))
        *pdwField = dw;
}

void LoadPhoneExtendSettings(void)
{
    PhoneExtendSettings *p = &g_PhoneExtendSettings;
    if (IsLargeButtonMode()) {
        ReadDword(TEXT("ConnectingVibration"), &p->ConnectingVibration);
        ReadDword(TEXT("StylusOpenNote"), &p->StylusOpenNote);
    }
    ReadDword(TEXT("RejectEnable"), &p->RejectEnable);
    ReadDword(TEXT("EditThenSendMsg"), &p->EditThenSendMsg);
    ReadDword(TEXT("AddNumber"), &p->AddNumber);
    ReadDword(TEXT("EnableSpkWithFaceDown"), &p->EnableSpkWithFaceDown);
    ReadDword(TEXT("ReduceNoiseInCall"), &p->ReduceNoiseInCall);

    // An absent value leaves the zeroed buffer: the empty text.
    WCHAR szMessage[MESSAGE_CCH];
    memset(szMessage, 0, sizeof(szMessage));
    HRESULT hr = RegistryGetString(HKEY_LOCAL_MACHINE, PHONEEXTEND_READ_KEY, TEXT("Message"), szMessage, MESSAGE_CCH);
    s_bMessageUnreadable = FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (wcscmp(szMessage, DEFAULT_MESSAGE) == 0) {
        memset(szMessage, 0, sizeof(szMessage));
        LoadStringW(g_hInstance, IDS_DEFAULT_MESSAGE, szMessage, MESSAGE_CCH);
    }
    memcpy(p->Message, szMessage, sizeof(p->Message));
}

static HKEY CreateWriteKey(void)
{
    HKEY hKey = NULL;
    DWORD dwDisposition = 0;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, PHONEEXTEND_WRITE_KEY, 0, NULL, REG_OPTION_NON_VOLATILE, 0, NULL, &hKey,
                        &dwDisposition) != ERROR_SUCCESS)
        return NULL;
    return hKey;
}

static void WriteDword(LPCWSTR pszName, DWORD dwValue)
{
    HKEY hKey = CreateWriteKey();
    if (!hKey)
        return;
    RegSetValueExW(hKey, pszName, 0, REG_DWORD, (const BYTE *)&dwValue, sizeof(DWORD));
    RegCloseKey(hKey);
}

static void WriteString(LPCWSTR pszName, LPCWSTR pszValue)
{
    HKEY hKey = CreateWriteKey();
    if (!hKey)
        return;
    RegSetValueExW(hKey, pszName, 0, REG_SZ, (const BYTE *)pszValue, (DWORD)((wcslen(pszValue) + 1) * sizeof(WCHAR)));
    RegCloseKey(hKey);
}

static DWORD CheckOf(HWND hwndPage, int nId)
{
    return SendDlgItemMessageW(hwndPage, nId, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

void SavePhoneExtendSettings(HWND hwndPage)
{
    // The module record stays as loaded.
    PhoneExtendSettings s = g_PhoneExtendSettings;
    if (IsLargeButtonMode()) {
        WriteDword(TEXT("ConnectingVibration"), CheckOf(hwndPage, IDC_CONNECTING_VIBRATION));
        WriteDword(TEXT("StylusOpenNote"), CheckOf(hwndPage, IDC_STYLUS_OPEN_NOTE));
    }
    s.RejectEnable = CheckOf(hwndPage, IDC_REJECT_ENABLE);
    s.EditThenSendMsg = CheckOf(hwndPage, IDC_EDIT_THEN_SEND);
    s.AddNumber = CheckOf(hwndPage, IDC_ADD_NUMBER);
    s.EnableSpkWithFaceDown = CheckOf(hwndPage, IDC_SPK_FACE_DOWN);
    // Without the choice (the shipped template), or with nothing chosen,
    // the value last loaded is written back.
    HWND hwndNoise = GetDlgItem(hwndPage, IDC_NOISE_CHOICE);
    if (hwndNoise) {
        LRESULT lSel = SendMessageW(hwndNoise, CB_GETCURSEL, 0, 0);
        if (lSel != CB_ERR)
            s.ReduceNoiseInCall = (DWORD)lSel;
    }
    memset(s.Message, 0, sizeof(s.Message));
    GetDlgItemTextW(hwndPage, IDC_MESSAGE, s.Message, MESSAGE_CCH);
    // A stored message the page could not show is kept unless the user
    // typed a new one.
    BOOL bWriteMessage =
        !s_bMessageUnreadable || SendDlgItemMessageW(hwndPage, IDC_MESSAGE, EM_GETMODIFY, 0, 0) != 0;

    WriteDword(TEXT("RejectEnable"), s.RejectEnable);
    WriteDword(TEXT("EditThenSendMsg"), s.EditThenSendMsg);
    WriteDword(TEXT("AddNumber"), s.AddNumber);
    if (bWriteMessage)
        WriteString(TEXT("Message"), s.Message);
    WriteDword(TEXT("EnableSpkWithFaceDown"), s.EnableSpkWithFaceDown);
    WriteDword(TEXT("ReduceNoiseInCall"), s.ReduceNoiseInCall);
}

DWORD ReadPageSwitch(LPCWSTR pszName)
{
    DWORD dw = 0;
    if (FAILED(RegistryGetDWORD(HKEY_LOCAL_MACHINE, PHONEEXTEND_READ_KEY, pszName, &dw)))
        return 0;
    return dw;
}

DWORD GetDelayToDialer(void)
{
    if (s_lDelayToDialer != DELAYTODIALER_NOT_READ)
        return (DWORD)s_lDelayToDialer;
    s_lDelayToDialer = 0;
    if (s_nDelayToDialerFailures >= DELAYTODIALER_MAX_FAILURES)
        return 0;
    DWORD dw = 0;
    if (SUCCEEDED(RegistryGetDWORD(HKEY_LOCAL_MACHINE, PHONE_KEY, TEXT("DelayToDialer"), &dw))) {
        s_lDelayToDialer = (LONG)dw;
        return dw;
    }
    s_lDelayToDialer = DELAYTODIALER_NOT_READ;
    ++s_nDelayToDialerFailures;
    return 0;
}
