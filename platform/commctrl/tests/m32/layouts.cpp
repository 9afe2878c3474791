// Compiled for the 32-bit device: commctrl.h's records in their device
// layouts (the header asserts them), and the exports against the pointer
// types their callers use.
#include <windows.h>
#include <commctrl.h>

#include "../../../testing/callertakes.h"

typedef int(WINAPI *PropertySheetFn)(LPCPROPSHEETHEADERW);
typedef HPROPSHEETPAGE(WINAPI *CreatePageFn)(LPCPROPSHEETPAGEW);
typedef BOOL(WINAPI *DestroyPageFn)(HPROPSHEETPAGE);
CALLER_TAKES(PropertySheetFn, PropertySheetW);
CALLER_TAKES(CreatePageFn, CreatePropertySheetPageW);
CALLER_TAKES(DestroyPageFn, DestroyPropertySheetPage);

static_assert(sizeof(TCITEMW) == 28, "TCITEMW is 28 bytes on the device");
static_assert(sizeof(LVITEMW) == 40, "LVITEMW is 40 bytes on the device");
static_assert(sizeof(LVCOLUMNW) == 32, "LVCOLUMNW is 32 bytes on the device");
static_assert(sizeof(NMLISTVIEW) == 44, "NMLISTVIEW is 44 bytes on the device");
