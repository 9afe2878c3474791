// The platform's contacts object model (PIMSTORE) as the pack uses it: the
// contacts application object, its IPOutlookApp interface and
// FindMatchingContact.
#pragma once

#include "objbase.h"

typedef DWORD CEPROPID;
typedef LONG CEOID;

// {05058F23-20BE-11D2-8F18-0000F87A4335}
inline constexpr CLSID CLSID_Application = {0x05058F23, 0x20BE, 0x11D2,
                                             {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
// {05058F22-20BE-11D2-8F18-0000F87A4335}
inline constexpr IID IID_IPOutlookApp = {0x05058F22, 0x20BE, 0x11D2,
                                          {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
// {BBD1F1C4-4E5A-4AF7-9E5F-6B2A1C3D0F11}: a contact item.
inline constexpr IID IID_IItem = {0xBBD1F1C4, 0x4E5A, 0x4AF7, {0x9E, 0x5F, 0x6B, 0x2A, 0x1C, 0x3D, 0x0F, 0x11}};

// A contact item found by FindMatchingContact.
struct IItem : public IDispatch {
    STDMETHOD(get_Oid)(CEOID *poid) PURE;
    STDMETHOD(get_DisplayName)(BSTR *pbstr) PURE;
};

// The contacts application. Logon is the first method after IDispatch's.
struct IPOutlookApp : public IDispatch {
    STDMETHOD(Logon)(LONG hWnd) PURE;
    STDMETHOD(Logoff)() PURE;
    STDMETHOD(get_Version)(BSTR *pVersion) PURE;
};

// Property identifiers of the phone fields a number can match.
#define PIMPR_MOBILE_TELEPHONE_NUMBER 0x3A1C001F
#define PIMPR_HOME_TELEPHONE_NUMBER 0x3A09001F
#define PIMPR_BUSINESS_TELEPHONE_NUMBER 0x3A08001F

// FindMatchingContact flags: the first match, over every phone field.
#define FMCF_FINDFIRST 0x00000001
#define FMCF_ALLPHONEFIELDS 0x80000000

WINCE_BEGIN_C
// PIMSTORE ordinal 10: finds the contact a phone number belongs to, with the
// matching rules of the phone (formatting ignored; international, national
// and local forms of one number match). S_OK and the item when found;
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when no contact has the number;
// HRESULT_FROM_WIN32(ERROR_READ_FAULT) when the contacts cannot be read;
// E_FAIL when the application object is another server's or not logged on;
// E_INVALIDARG for a null argument.
__attribute__((visibility("default"))) HRESULT FindMatchingContact(IPOutlookApp *pPOOM, LPCWSTR pszNumber,
    DWORD dwFlags, IItem **ppItem, CEPROPID *ppropid);
WINCE_END_C
