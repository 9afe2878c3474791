// The warnings of the forwarding dialogs: a text and the common caption from
// the dialog's string module, with Retry and Cancel, owned by the dialog.
#pragma once

#include "forwarding.h"

// Shows the warning with the text of string uTextId; returns the answer,
// IDRETRY or IDCANCEL (anything else when the box could not be shown).
int ShowCFWarning(HWND hDlg, HINSTANCE hModule, UINT uTextId);
