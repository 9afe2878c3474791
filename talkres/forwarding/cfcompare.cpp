// Which forwarding conditions the user changed: the edited record against
// what the query reported. The set dialog sends only the marked conditions.

#include "forwarding.h"

static void MarkIfDifferent(DWORD dwQueried, DWORD dwEdited, DWORD *pbChanged, BOOL *pbAny)
{
    if (dwQueried != dwEdited) {
        *pbChanged = 1;
        *pbAny = TRUE;
    }
}

static void MarkIfNumberDiffers(const WCHAR *pszQueried, const WCHAR *pszEdited, DWORD *pbChanged, BOOL *pbAny)
{
    if (wcscmp(pszQueried, pszEdited) != 0) {
        *pbChanged = 1;
        *pbAny = TRUE;
    }
}

int CompareCFInfo(const VideoCFInfo *pQueried, VideoCFInfo *pEdited)
{
    BOOL bAny = FALSE;
    // States as stored: a state the network reported as 2 differs from a
    // checked box's 1.
    MarkIfDifferent(pQueried->bAllCall, pEdited->bAllCall, &pEdited->bAllCallChanged, &bAny);
    MarkIfDifferent(pQueried->bNoAns, pEdited->bNoAns, &pEdited->bNoAnsChanged, &bAny);
    MarkIfDifferent(pQueried->bUnavailable, pEdited->bUnavailable, &pEdited->bUnavailableChanged, &bAny);
    MarkIfDifferent(pQueried->bBusy, pEdited->bBusy, &pEdited->bBusyChanged, &bAny);
    // The numbers as typed, before they are made dial strings.
    MarkIfNumberDiffers(pQueried->szAllCall, pEdited->szAllCall, &pEdited->bAllCallChanged, &bAny);
    MarkIfNumberDiffers(pQueried->szNoAns, pEdited->szNoAns, &pEdited->bNoAnsChanged, &bAny);
    MarkIfNumberDiffers(pQueried->szUnavailable, pEdited->szUnavailable, &pEdited->bUnavailableChanged, &bAny);
    MarkIfNumberDiffers(pQueried->szBusy, pEdited->szBusy, &pEdited->bBusyChanged, &bAny);
    MarkIfDifferent((DWORD)pQueried->nNoAnsDelay, (DWORD)pEdited->nNoAnsDelay, &pEdited->bNoAnsChanged, &bAny);
    return bAny ? 0 : 1;
}
