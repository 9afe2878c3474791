// The video-call options record and the forwarding switches in the store.

#include "talkres.h"
#include "conventions.h"

static const WCHAR kRotationKeyPath[] = TEXT("System\\GDI\\Rotation");

void WINAPI GetVTOptSetting(VTOptSetting *pSetting)
{
    if (!pSetting)
        return;
    HKEY hMaker = NULL;
    if (SettingsCreateMakerKey(&hMaker) != ERROR_SUCCESS)
        return;

    HKEY hPhone = NULL;
    if (SettingsCreateKey(hMaker, g_szPhoneSubkey, &hPhone) == ERROR_SUCCESS) {
        pSetting->bShowCallTime = SettingsReadFlag(hPhone, TEXT("bShowCallTime"), 0);
        pSetting->bShowPhoneNum_Name = SettingsReadFlag(hPhone, TEXT("bShowPhoneNum_Name"), 0);
        pSetting->bMirrorCamera = SettingsReadFlag(hPhone, TEXT("bMirrorCamera"), 1);
        pSetting->bAcceptVideoCallMuteVideo = SettingsReadFlag(hPhone, TEXT("bAcceptVideoCallMuteVideo"), 1);
        pSetting->bMakeVideoCallMuteVideo = SettingsReadFlag(hPhone, TEXT("bMakeVideoCallMuteVideo"), 1);
        pSetting->MuteVideo = SettingsReadRaw(hPhone, TEXT("MuteVideo"), 0);
        pSetting->ViewMode = SettingsReadRaw(hPhone, TEXT("ViewMode"), 0);
        SettingsReadString(hPhone, TEXT("PicFileName"), TEXT(""), pSetting->PicFileName);
        SettingsCloseKey(hPhone);
    }

    // The display angle belongs to the platform: read only when its key is
    // there, otherwise the caller's Angle stays.
    HKEY hRotation = NULL;
    if (SettingsOpenKey(HKEY_LOCAL_MACHINE, kRotationKeyPath, &hRotation) == ERROR_SUCCESS) {
        pSetting->Angle = SettingsReadRaw(hRotation, TEXT("Angle"), 0);
        SettingsCloseKey(hRotation);
    }

    SettingsCloseKey(hMaker);
}

void WINAPI SetVTOptSetting(const VTOptSetting *pSetting)
{
    if (!pSetting)
        return;
    HKEY hMaker = NULL;
    HKEY hPhone = NULL;
    if (SettingsCreateMakerSubkey(g_szPhoneSubkey, &hMaker, &hPhone) != ERROR_SUCCESS)
        return;

    // The values are stored as they stand, not reduced to 0 or 1.
    SettingsWriteDword(hPhone, TEXT("bShowCallTime"), (DWORD)pSetting->bShowCallTime);
    SettingsWriteDword(hPhone, TEXT("bShowPhoneNum_Name"), (DWORD)pSetting->bShowPhoneNum_Name);
    SettingsWriteDword(hPhone, TEXT("bMirrorCamera"), (DWORD)pSetting->bMirrorCamera);
    SettingsWriteDword(hPhone, TEXT("bAcceptVideoCallMuteVideo"), (DWORD)pSetting->bAcceptVideoCallMuteVideo);
    SettingsWriteDword(hPhone, TEXT("bMakeVideoCallMuteVideo"), (DWORD)pSetting->bMakeVideoCallMuteVideo);
    SettingsWriteDword(hPhone, TEXT("MuteVideo"), pSetting->MuteVideo);
    SettingsWriteDword(hPhone, TEXT("ViewMode"), pSetting->ViewMode);

    // The path is written from a terminated copy, so a field the caller left
    // unterminated is never read past its end.
    WCHAR szPicFileName[MAX_PATH];
    size_t cch = wcsnlen(pSetting->PicFileName, MAX_PATH - 1);
    memcpy(szPicFileName, pSetting->PicFileName, cch * sizeof(WCHAR));
    szPicFileName[cch] = 0;
    SettingsWriteString(hPhone, TEXT("PicFileName"), szPicFileName);

    SettingsCloseMakerSubkey(hMaker, hPhone);
}

LONG WINAPI GetVideoCFSettings(VideoCFSettings *pSettings)
{
    if (!pSettings)
        return ERROR_INVALID_PARAMETER;
    HKEY hPhone = NULL;
    LONG lResult = SettingsCreatePhoneKey(&hPhone);
    if (lResult != ERROR_SUCCESS)
        return lResult;
    pSettings->SupportCF = SettingsReadFlag(hPhone, TEXT("SupportCF"), 1);
    pSettings->QueryVideoCFAsInit = SettingsReadFlag(hPhone, TEXT("QueryVideoCFAsInit"), 1);
    return SettingsCloseKey(hPhone);
}
