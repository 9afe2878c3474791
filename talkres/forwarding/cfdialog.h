// What the query and set dialogs share: running a dialog template of the
// caller's module, and the state a dialog is in while it waits.
#pragma once

#include "forwarding.h"

// A dialog waits for the library's completion, shows a warning (a nested
// modal loop), or has ended. Completions are taken only while it waits: a
// completion that comes during a warning or after the end (a network that
// answers twice) is stale and is dropped.
enum CFDialogState {
    CF_DIALOG_WAITING,
    CF_DIALOG_WARNING,
    CF_DIALOG_ENDED
};

// Runs dialog template uTemplateId of hModule modally; -1 when the template
// is missing (nothing runs then).
int RunCFDialog(HWND hwndParent, HINSTANCE hModule, UINT uTemplateId, DLGPROC pfnDlgProc, VideoCFInfo *pInfo);
