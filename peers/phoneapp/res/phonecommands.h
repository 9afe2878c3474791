// The phone application's menus and soft-key commands (phoneres.rc).
#pragma once

#define IDM_DIALPAD 100
#define IDM_CALL 101
#define IDM_ALERT 102
#define IDM_POPUP 103

#define IDC_PHONE_VIDEOCALL 40001
#define IDC_PHONE_MENU 40002
#define IDC_PHONE_END 40003
#define IDC_PHONE_ANSWER 40004
#define IDC_PHONE_IGNORE 40005
#define IDC_PHONE_SELECT 40006
#define IDC_PHONE_CANCEL 40007
