// The device API as the pack's code sees it on the workstation.
#pragma once

#include "windef.h"
#include "winerror.h"
#include "winbase.h"
#include "winreg.h"
#include "winuser.h"
#include "wingdi.h"
#include "winresource.h"
#include "wcs.h"

#include "windialog.h"
#include "winctrl.h"
#include "winuserdraw.h"
