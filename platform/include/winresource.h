// Resources of COREDLL: finding, loading and enumerating a module's
// resources, and its strings.
//
// A module's resources are its own section (the .res the build embedded into
// it) and, searched first, its localized resource module: the .res file
// <module file name>.<langid>.mui beside it (\Windows\talkres.dll.0409.mui),
// for the device's UI language, falling back to 0409. Enumeration lists the
// module's own section only. A null module handle names the running program.
#pragma once

#include "windef.h"

#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_FONTDIR MAKEINTRESOURCEW(7)
#define RT_FONT MAKEINTRESOURCEW(8)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_MESSAGETABLE MAKEINTRESOURCEW(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)
#define RT_HTML MAKEINTRESOURCEW(23)
#define RT_MANIFEST MAKEINTRESOURCEW(24)

#ifndef LANG_NEUTRAL
#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_ENGLISH_US 0x01
#define PRIMARYLANGID(lgid) ((WORD)(lgid) & 0x3ff)
#define SUBLANGID(lgid) ((WORD)(lgid) >> 10)
#endif

typedef BOOL(CALLBACK *ENUMRESNAMEPROCW)(HMODULE hModule, LPCWSTR lpType, LPWSTR lpName, LONG_PTR lParam);
typedef BOOL(CALLBACK *ENUMRESLANGPROCW)(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage,
                                         LONG_PTR lParam);

WINCE_BEGIN_C
#define WINCE_API __attribute__((visibility("default")))

// Names and types are ordinals (MAKEINTRESOURCEW), strings (compared without
// regard to case) or "#123" for the ordinal 123. FindResourceW prefers the UI
// language, then neutral, then 0409, then any language of the resource.
WINCE_API HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
// FindResourceExW looks for exactly wLanguage; 0 searches as FindResourceW.
WINCE_API HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage);
// The resource's data, read-only, valid while the module stays loaded.
WINCE_API HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
WINCE_API LPVOID LockResource(HGLOBAL hResData);
WINCE_API DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
// The module's own section only: each name once (strings first, then ordinals
// in ascending order); each language of one resource.
WINCE_API BOOL EnumResourceNamesW(HMODULE hModule, LPCWSTR lpType, ENUMRESNAMEPROCW lpEnumFunc, LONG_PTR lParam);
WINCE_API BOOL EnumResourceLanguagesW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName,
                                      ENUMRESLANGPROCW lpEnumFunc, LONG_PTR lParam);
// A string of the module's string tables (blocks of 16: block uID / 16 + 1).
// Copies at most cchBufferMax - 1 units and terminates; returns the units
// copied, 0 when the string is missing or empty. With cchBufferMax 0,
// lpBuffer receives a read-only pointer to the string itself (not
// terminated) and its length is returned.
WINCE_API int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);

#undef WINCE_API
WINCE_END_C

#define FindResource FindResourceW
#define FindResourceEx FindResourceExW
#define EnumResourceNames EnumResourceNamesW
#define EnumResourceLanguages EnumResourceLanguagesW
#define LoadString LoadStringW
