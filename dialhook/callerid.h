// The caller-identity branch of the preprocessor.
#pragma once

#include <windows.h>
#include <phone.h>

// SendCallID value that turns the branch on.
#define SENDCALLID_ON 1

// Places the call with "*31#" when the request carries no prefix code,
// SendCallID is on and the number is a contact's; TRUE when it did (FALSE
// also when the placement failed).
BOOL PlaceWithCallerId(const PHONEMAKECALLINFO *pCall);
// Whether a number belongs to a contact.
BOOL IsContactNumber(LPCWSTR pszNumber);
