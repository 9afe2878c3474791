// matchpad's class and its one interface, IWorkerRelay, through which the
// smart-dial user interface reaches the host's worker window.
#pragma once

#include <objbase.h>

// {B1AEBF6B-87A1-4451-8F28-C44995BECD20}
inline constexpr CLSID CLSID_WorkerRelay = {0xB1AEBF6B, 0x87A1, 0x4451,
                                             {0x8F, 0x28, 0xC4, 0x49, 0x95, 0xBE, 0xCD, 0x20}};
// {BBB2623E-9871-443A-8667-806877AE0CCA}
inline constexpr IID IID_IWorkerRelay = {0xBBB2623E, 0x9871, 0x443A,
                                          {0x86, 0x67, 0x80, 0x68, 0x77, 0xAE, 0x0C, 0xCA}};

// The worker window's messages for the three relays.
#define WM_WORKERRELAY_PAIR (WM_USER + 365)    // 1389
#define WM_WORKERRELAY_BUFFER (WM_USER + 366)  // 1390
#define WM_WORKERRELAY_SIGNAL (WM_USER + 367)  // 1391

struct IWorkerRelay : public IUnknown {
    // Sends 1390 with wParam = dwValue and lParam = dwData; dwData must be non-zero.
    STDMETHOD(RelayBuffer)(DWORD dwData, DWORD dwUnused, DWORD dwValue) PURE;
    // Sends 1389 with wParam = dwFirst and lParam = dwSecond; both must be non-zero.
    STDMETHOD(RelayPair)(DWORD dwFirst, DWORD dwSecond) PURE;
    // Sends 1391 with no parameters.
    STDMETHOD(RelaySignal)() PURE;
};
