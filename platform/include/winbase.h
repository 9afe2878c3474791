// Kernel services of COREDLL: errors, time, modules, memory, debug output.
#pragma once

#include "windef.h"

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#define INFINITE 0xFFFFFFFF
// All bits set, not null. CreateFileW and FindFirstFileW report failure with this value, whereas
// CreateThread and LoadLibraryW report it with null, so the test has to match the function.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_TIMEOUT 0x00000102L
#define WAIT_FAILED 0xFFFFFFFF
// GetExitCodeThread gives this value, 259, for a running thread. A thread that itself exits with
// 259 looks as if it were still running.
#define STILL_ACTIVE 0x00000103L

#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_ZEROINIT 0x0040
// LMEM_FIXED is 0, so this is just the zero-fill bit; a fixed block's handle is also its pointer.
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5

// Biases are minutes, with UTC = local time + bias. The standard or daylight bias is added to
// Bias: Bias -60 and DaylightBias -60 give -120, a summer clock two hours ahead of UTC.
typedef struct _TIME_ZONE_INFORMATION {
    LONG Bias;
    WCHAR StandardName[32];
    SYSTEMTIME StandardDate;
    LONG StandardBias;
    WCHAR DaylightName[32];
    SYSTEMTIME DaylightDate;
    LONG DaylightBias;
} TIME_ZONE_INFORMATION, *LPTIME_ZONE_INFORMATION;

#define TIME_ZONE_ID_UNKNOWN 0
#define TIME_ZONE_ID_STANDARD 1

WINCE_BEGIN_C
#define WINCE_API __attribute__((visibility("default")))

WINCE_API DWORD GetLastError(void);
// The error value is kept per thread, so read it straight after the failing call, before another
// call can replace it.
WINCE_API void SetLastError(DWORD dwErrCode);

// Time.
WINCE_API void GetSystemTime(LPSYSTEMTIME lpSystemTime);
WINCE_API BOOL SetSystemTime(const SYSTEMTIME *lpSystemTime);
WINCE_API void GetLocalTime(LPSYSTEMTIME lpSystemTime);
WINCE_API BOOL SetLocalTime(const SYSTEMTIME *lpSystemTime);
WINCE_API BOOL SystemTimeToFileTime(const SYSTEMTIME *lpSystemTime, LPFILETIME lpFileTime);
WINCE_API BOOL FileTimeToSystemTime(const FILETIME *lpFileTime, LPSYSTEMTIME lpSystemTime);
WINCE_API BOOL FileTimeToLocalFileTime(const FILETIME *lpFileTime, LPFILETIME lpLocalFileTime);
WINCE_API BOOL LocalFileTimeToFileTime(const FILETIME *lpLocalFileTime, LPFILETIME lpFileTime);
WINCE_API DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION lpTimeZoneInformation);
// Milliseconds in 32 bits, wrapping after about 49.7 days. Subtract unsigned values rather than
// comparing them: from 0xFFFFFFF0 to 0x00000010 the difference is 0x20, or 32 ms.
WINCE_API DWORD GetTickCount(void);
WINCE_API void Sleep(DWORD dwMilliseconds);

// Modules.
WINCE_API HMODULE LoadLibraryW(LPCWSTR lpLibFileName);
// Modules are reference counted, so each successful LoadLibraryW needs one call here. Function
// pointers taken from the module must not be used once it is unloaded.
WINCE_API BOOL FreeLibrary(HMODULE hLibModule);
// Takes the export name as a wide string. GetProcAddress is mapped to this function below, so a
// narrow literal does not compile with either name.
WINCE_API FARPROC GetProcAddressW(HMODULE hModule, LPCWSTR lpProcName);
// nSize counts characters, not bytes.
WINCE_API DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
// Adds no reference, so its result must not be passed to FreeLibrary.
WINCE_API HMODULE GetModuleHandleW(LPCWSTR lpModuleName);
WINCE_API BOOL DisableThreadLibraryCalls(HMODULE hLibModule);
WINCE_API LPWSTR GetCommandLineW(void);

// Memory.
WINCE_API HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes);
// Returns null on success and the handle itself on failure, the reverse of the usual reading.
WINCE_API HLOCAL LocalFree(HLOCAL hMem);
WINCE_API SIZE_T LocalSize(HLOCAL hMem);

// Handles.
WINCE_API BOOL CloseHandle(HANDLE hObject);

// Debug output, into the device's event log.
WINCE_API void OutputDebugStringW(LPCWSTR lpOutputString);
WINCE_API void WINAPIV NKDbgPrintfW(LPCWSTR lpszFmt, ...);

#undef WINCE_API
WINCE_END_C

#define GetProcAddress GetProcAddressW

// The entry of a device program, called by the platform's main().
WINCE_EXTERN_C int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nShowCmd);

// Interlocked arithmetic on 32-bit values (full barriers).
#ifdef __cplusplus
inline LONG InterlockedIncrement(LONG volatile *p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
// Returns the new value, so of several threads dropping a reference count exactly one sees it
// reach 0.
inline LONG InterlockedDecrement(LONG volatile *p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
// Returns the value held before the exchange, unlike the two functions above, which return the new
// one.
inline LONG InterlockedExchange(LONG volatile *p, LONG v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
// Stores v only if *p equals cmp, and returns what *p held before. With v = 9 and cmp = 5, a *p of
// 5 becomes 9 and 5 is returned; a *p of 7 stays and 7 is returned. The swap happened exactly when
// the result equals cmp.
inline LONG InterlockedCompareExchange(LONG volatile *p, LONG v, LONG cmp)
{
    // On a mismatch the builtin writes the current value into cmp; on a match cmp already equals
    // the old one, so returning cmp is right in both cases. The false asks for the strong form,
    // which does not fail spuriously.
    __atomic_compare_exchange_n(p, &cmp, v, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return cmp;
}
#endif

// Thread and process ids.
WINCE_BEGIN_C
__attribute__((visibility("default"))) DWORD GetCurrentThreadId(void);
__attribute__((visibility("default"))) DWORD GetCurrentProcessId(void);
WINCE_END_C

// Threads.
typedef DWORD (WINAPI *PTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;

#define CREATE_SUSPENDED 0x00000004
// With this flag dwStackSize in CreateThread is the stack's reserved size.
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000

// Files and stream devices.
#define GENERIC_READ 0x80000000
#define GENERIC_WRITE 0x40000000
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
// The creation dispositions differ in how they treat an existing file: CREATE_NEW fails on it,
// CREATE_ALWAYS empties it, and OPEN_ALWAYS keeps its contents. OPEN_EXISTING and
// TRUNCATE_EXISTING fail when there is none.
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_NORMAL 0x00000080

typedef struct _OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

// Power: the battery as the power manager reports it.
#define AC_LINE_OFFLINE 0x00
#define AC_LINE_ONLINE 0x01
#define AC_LINE_BACKUP_POWER 0x02
#define AC_LINE_UNKNOWN 0xFF
#define BATTERY_FLAG_HIGH 0x01
#define BATTERY_FLAG_LOW 0x02
#define BATTERY_FLAG_CRITICAL 0x04
#define BATTERY_FLAG_CHARGING 0x08
#define BATTERY_FLAG_NO_BATTERY 0x80
// Has all the bits set, so compare for equality with it before testing single flags; otherwise an
// unknown battery also reads as charging, critical and absent.
#define BATTERY_FLAG_UNKNOWN 0xFF
// 255 lies outside 0 to 100, so rule it out before using the percentage.
#define BATTERY_PERCENTAGE_UNKNOWN 0xFF
#define BATTERY_LIFE_UNKNOWN 0xFFFFFFFF

// The reserved bytes fill each group of byte fields up to four, which puts the 32-bit fields at
// offsets 4, 8, 16 and 20 and makes the total 24.
typedef struct _SYSTEM_POWER_STATUS_EX {
    BYTE ACLineStatus;
    BYTE BatteryFlag;
    BYTE BatteryLifePercent;
    BYTE Reserved1;
    DWORD BatteryLifeTime;
    DWORD BatteryFullLifeTime;
    BYTE Reserved2;
    BYTE BackupBatteryFlag;
    BYTE BackupBatteryLifePercent;
    BYTE Reserved3;
    DWORD BackupBatteryLifeTime;
    DWORD BackupBatteryFullLifeTime;
} SYSTEM_POWER_STATUS_EX, *PSYSTEM_POWER_STATUS_EX, *LPSYSTEM_POWER_STATUS_EX;

static_assert(sizeof(SYSTEM_POWER_STATUS_EX) == 24, "SYSTEM_POWER_STATUS_EX is 24 bytes");
static_assert(offsetof(SYSTEM_POWER_STATUS_EX, BatteryLifePercent) == 2 &&
                  offsetof(SYSTEM_POWER_STATUS_EX, BatteryLifeTime) == 4 &&
                  offsetof(SYSTEM_POWER_STATUS_EX, Reserved2) == 12 &&
                  offsetof(SYSTEM_POWER_STATUS_EX, BackupBatteryLifeTime) == 16,
              "SYSTEM_POWER_STATUS_EX layout");

WINCE_BEGIN_C
#define WINCE_API __attribute__((visibility("default")))

WINCE_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, DWORD dwStackSize,
                              LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter, DWORD dwCreationFlags,
                              LPDWORD lpThreadId);
// Ends the thread without letting it clean up: locks it holds stay held and its memory is not
// released. Letting the thread return by itself avoids this.
WINCE_API BOOL TerminateThread(HANDLE hThread, DWORD dwExitCode);

// The languages: the user interface's is the device setting ui.language
// (four hex digits; 0x0409 when unset or not a language id); the system's
// and the user's locale follow it.
WINCE_API LANGID GetUserDefaultUILanguage(void);
WINCE_API LANGID GetSystemDefaultUILanguage(void);
WINCE_API LANGID GetSystemDefaultLangID(void);
WINCE_API LANGID GetUserDefaultLangID(void);
WINCE_API LCID GetUserDefaultLCID(void);
WINCE_API LCID GetSystemDefaultLCID(void);
WINCE_API BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
WINCE_API __attribute__((noreturn)) void ExitThread(DWORD dwExitCode);
// A timeout of 0 polls without blocking. Check for WAIT_OBJECT_0 explicitly, since both
// WAIT_TIMEOUT and WAIT_FAILED are nonzero.
WINCE_API DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);

WINCE_API HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                             LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                             DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
WINCE_API BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                               LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                               LPOVERLAPPED lpOverlapped);

WINCE_API BOOL GetSystemPowerStatusEx(PSYSTEM_POWER_STATUS_EX pSystemPowerStatusEx, BOOL fUpdate);
// Restarts the idle countdown once and does not hold it off, so long work has to call this
// repeatedly.
WINCE_API void SystemIdleTimerReset(void);

#undef WINCE_API
WINCE_END_C

// The file system: the image's root/ as the device's "\", with the ROM's
// modules in \Windows beside root/Windows's own files.
#define FILE_SHARE_DELETE 0x00000004
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_INROM 0x00000040
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define FILE_ATTRIBUTE_ROMMODULE 0x00002000
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

typedef enum _GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard, GetFileExMaxInfoLevel } GET_FILEEX_INFO_LEVELS;

// The file size is split in two: nFileSizeHigh * 2^32 + nFileSizeLow. The 36 bytes asserted below
// require FILETIME to have 4-byte alignment; with 8-byte alignment padding would follow the
// attributes.
typedef struct _WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
} WIN32_FILE_ATTRIBUTE_DATA, *LPWIN32_FILE_ATTRIBUTE_DATA;

// The device's layout: the object id after the sizes, no alternate name.
typedef struct _WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwOID;
    // The bare name without its directory, which the caller must put in front to open the file. It
    // starts at 40 and takes 260 units of 2 bytes, giving the asserted 560.
    WCHAR cFileName[MAX_PATH];
} WIN32_FIND_DATAW, *PWIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;

static_assert(sizeof(WIN32_FILE_ATTRIBUTE_DATA) == 36, "WIN32_FILE_ATTRIBUTE_DATA is 36 bytes");
static_assert(sizeof(WIN32_FIND_DATAW) == 560 && offsetof(WIN32_FIND_DATAW, dwOID) == 36 &&
                  offsetof(WIN32_FIND_DATAW, cFileName) == 40,
              "WIN32_FIND_DATAW layout");

WINCE_BEGIN_C
#define WINCE_API __attribute__((visibility("default")))
WINCE_API DWORD GetFileAttributesW(LPCWSTR lpFileName);
// The untyped buffer must be a WIN32_FILE_ATTRIBUTE_DATA for GetFileExInfoStandard; the compiler
// cannot check this.
WINCE_API BOOL GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation);
// Already delivers the first match, so a loop handles that entry before calling FindNextFileW. The
// handle is closed with FindClose, not CloseHandle.
WINCE_API HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
// FALSE ends the listing normally when GetLastError gives ERROR_NO_MORE_FILES; another code is a
// real failure.
WINCE_API BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
WINCE_API BOOL FindClose(HANDLE hFindFile);
// At the end of a file this succeeds with zero bytes read, so a read loop must check the count as
// well as the result.
WINCE_API BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                        LPOVERLAPPED lpOverlapped);
WINCE_API BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                         LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
// With a high part supplied, 0xFFFFFFFF can be a valid low half of the new position, so
// GetLastError must decide whether the call failed. GetFileSize has the same ambiguity.
WINCE_API DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod);
WINCE_API DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
WINCE_API BOOL DeleteFileW(LPCWSTR lpFileName);
WINCE_API BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
WINCE_API BOOL RemoveDirectoryW(LPCWSTR lpPathName);
WINCE_API BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName);
#undef WINCE_API
WINCE_END_C

#ifdef __cplusplus
inline PVOID InterlockedExchangePointer(PVOID volatile *p, PVOID v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
// As with the 32-bit version, the new value comes before the expected one, and the old pointer is
// returned. Both are PVOID, so the compiler does not notice them swapped.
inline PVOID InterlockedCompareExchangePointer(PVOID volatile *p, PVOID v, PVOID cmp)
{
    __atomic_compare_exchange_n(p, &cmp, v, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return cmp;
}
#endif
