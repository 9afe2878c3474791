// The platform shell (AYGSHELL) as the pack uses it.
#pragma once

#include "windows.h"

WINCE_BEGIN_C
// Reads a REG_DWORD of 4 bytes; *pdwData keeps its preset when it cannot.
__attribute__((visibility("default"))) HRESULT RegistryGetDWORD(HKEY hKey, LPCWSTR pszSubKey,
    LPCWSTR pszValueName, DWORD *pdwData);
// Reads a REG_SZ into a buffer of cchData units, always terminated on success.
__attribute__((visibility("default"))) HRESULT RegistryGetString(HKEY hKey, LPCWSTR pszSubKey,
    LPCWSTR pszValueName, LPWSTR pszData, UINT cchData);
// A bitmap from a BMP file of the device (a device path); NULL when the file
// is missing (ERROR_FILE_NOT_FOUND) or is not a bitmap (ERROR_INVALID_DATA).
__attribute__((visibility("default"))) HBITMAP SHLoadDIBitmap(LPCWSTR szFileName);
WINCE_END_C

// The extended file chooser: a modal dialog on the caller's thread, owned
// by hwndOwner, listing the device's file system (folders first) from
// lpstrInitialDir, or \My Documents when that is NULL or no folder.
typedef UINT_PTR(CALLBACK *LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagOFNEXW {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCWSTR lpstrFilter;        // "Pictures\0*.bmp;*.png\0\0"; NULL lists every file
    LPWSTR lpstrCustomFilter;   // not used
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;         // 1-based; 0 takes the first pair
    LPWSTR lpstrFile;           // out: the chosen file's full device path
    DWORD nMaxFile;             // in units, with the terminator
    LPWSTR lpstrFileTitle;      // out: its name, cut to fit
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;         // the dialog's caption; NULL: "Open"
    DWORD Flags;                // OFN_FILEMUSTEXIST, OFN_PATHMUSTEXIST
    WORD nFileOffset;           // out: where the name starts in lpstrFile
    WORD nFileExtension;        // out: where the extension starts (the terminator when none)
    LPCWSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCWSTR lpTemplateName;
    DWORD dwSortOrder;
    DWORD ExFlags;              // kept, not used
} OPENFILENAMEEX, *LPOPENFILENAMEEX;

#if defined(__i386__) || defined(__arm__)
static_assert(sizeof(OPENFILENAMEEX) == 84, "OPENFILENAMEEX is 84 bytes on the device");
static_assert(offsetof(OPENFILENAMEEX, nFileOffset) == 56 && offsetof(OPENFILENAMEEX, ExFlags) == 80,
              "OPENFILENAMEEX layout");
#endif

#define OFN_READONLY 0x00000001
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000

WINCE_BEGIN_C
// TRUE when a file was chosen: its path is in lpstrFile. FALSE on cancel
// (last error 0), for a bad record (ERROR_INVALID_PARAMETER: lStructSize
// not sizeof(OPENFILENAMEEX), no lpstrFile or nMaxFile 0), and when the
// chosen path does not fit nMaxFile (ERROR_INSUFFICIENT_BUFFER; the first
// unit of lpstrFile then holds the units the path needs, terminator
// included, as the common dialogs' FNERR_BUFFERTOOSMALL does).
__attribute__((visibility("default"))) BOOL GetOpenFileNameEx(LPOPENFILENAMEEX lpofnex);
WINCE_END_C
