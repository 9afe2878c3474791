// coredll_peer: a second device process for the multi-process tests. It reads
// one command a line on standard input and answers each with one line on
// standard output, so a test can interleave its own calls with the peer's.
//
//   set KEY NAME DWORD      RegCreateKeyExW + RegSetValueExW (REG_DWORD)
//                           -> "ok created" / "ok opened" / "err N"
//   setsz KEY NAME TEXT     the same with REG_SZ (TEXT runs to the end of the line)
//   get KEY NAME            RegOpenKeyExW + RegQueryValueExW
//                           -> "dword N" / "sz TEXT" / "type T" / "err N"
//   delete KEY [NAME]       RegDeleteValueW of NAME in KEY, or without NAME
//                           RegDeleteKeyW of KEY -> "ok" / "err N"
//   flush KEY               RegFlushKey -> "ok" / "err N"
//   time                    GetSystemTime as a FILETIME count -> "N"
//   settime N               SetSystemTime to a FILETIME count -> "ok" / "err N"
//   count KEY N             writes the values v1..vN and after each the value
//                           "last" = i, answering "i" once both committed
//   log N                   OutputDebugStringW of "1" to "N", one at a time,
//                           answering "started" after the first; "done" once
//                           all are written to the log
//   load NAME               LoadLibraryW, kept loaded until the process exits
//                           -> "ok" / "err N"
//   hold                    begins a write transaction of the store (holding
//                           its write lock), answers "holding", and commits
//                           when the next line comes -> "released" / "err"
//   holdset KEY NAME DWORD  the same for a registry write (set, inside a write
//                           of the store that counts as a change): answers
//                           "holding" once set, commits when the next line comes
//   ownscreen               wince::OwnScreen -> "ok" / "refused WHY"
//   paint X Y CX CY RRGGBB  a window on a UI thread of its own at that place,
//                           painted in that colour, recording its input
//                           -> "ok" once its thread is idle
//   inputs                  what that window received, in order: "down:X,Y",
//                           "up:X,Y", "move:X,Y" (with the pen down), "key:VK", "keyup:VK", "char:C" separated
//                           by spaces -> "inputs ..."
//   exit
// KEY is HKLM\..., HKCU\... or HKCR\...; names and texts are UTF-8.

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "coredll/automation/automation.h"
#include "coredll/platform.h"

#include "device/eventlog.h"
#include "device/store.h"
#include "device/text.h"

namespace {

std::string Word(const std::string &line, size_t *pos)
{
    while (*pos < line.size() && line[*pos] == ' ')
        ++*pos;
    size_t start = *pos;
    while (*pos < line.size() && line[*pos] != ' ')
        ++*pos;
    return line.substr(start, *pos - start);
}

std::string Rest(const std::string &line, size_t *pos)
{
    if (*pos < line.size() && line[*pos] == ' ')
        ++*pos;
    return line.substr(*pos);
}

bool SplitKey(const std::string &key, HKEY *root, std::u16string *path)
{
    size_t i = key.find('\\');
    std::string r = key.substr(0, i);
    *path = i == std::string::npos ? std::u16string() : device::ToUtf16(key.substr(i + 1));
    if (r == "HKLM")
        *root = HKEY_LOCAL_MACHINE;
    else if (r == "HKCU")
        *root = HKEY_CURRENT_USER;
    else if (r == "HKCR")
        *root = HKEY_CLASSES_ROOT;
    else
        return false;
    return true;
}

std::string Err(LONG r) { return "err " + std::to_string(r); }

std::string Set(const std::string &key, const std::string &name, DWORD type, const void *data, DWORD size)
{
    HKEY root, k;
    std::u16string path;
    if (!SplitKey(key, &root, &path))
        return Err(ERROR_INVALID_PARAMETER);
    DWORD disp = 0;
    LONG r = RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, 0, nullptr, &k, &disp);
    if (r != ERROR_SUCCESS)
        return Err(r);
    std::u16string n = device::ToUtf16(name);
    r = RegSetValueExW(k, n.c_str(), 0, type, (const BYTE *)data, size);
    RegCloseKey(k);
    if (r != ERROR_SUCCESS)
        return Err(r);
    return disp == REG_CREATED_NEW_KEY ? "ok created" : "ok opened";
}

std::string Get(const std::string &key, const std::string &name)
{
    HKEY root, k;
    std::u16string path;
    if (!SplitKey(key, &root, &path))
        return Err(ERROR_INVALID_PARAMETER);
    LONG r = RegOpenKeyExW(root, path.c_str(), 0, 0, &k);
    if (r != ERROR_SUCCESS)
        return Err(r);
    std::u16string n = device::ToUtf16(name);
    BYTE buf[4096];
    DWORD type = 0, size = sizeof buf;
    r = RegQueryValueExW(k, n.c_str(), nullptr, &type, buf, &size);
    RegCloseKey(k);
    if (r != ERROR_SUCCESS)
        return Err(r);
    if (type == REG_DWORD && size == 4) {
        DWORD v;
        memcpy(&v, buf, 4);
        return "dword " + std::to_string(v);
    }
    if (type == REG_SZ) {
        std::u16string s((const char16_t *)buf, size / 2);
        while (!s.empty() && s.back() == 0)
            s.pop_back();
        return "sz " + device::ToUtf8(s);
    }
    return "type " + std::to_string(type);
}

// The painted window of the paint command and what it received.
struct Painted {
    std::mutex mu;
    COLORREF colour = 0;
    std::string inputs;
    DWORD tid = 0;
};

Painted &ThePainted()
{
    static auto *p = new Painted();
    return *p;
}

LRESULT CALLBACK PaintedProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    Painted &p = ThePainted();
    char item[48] = "";
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        HBRUSH b = CreateSolidBrush(p.colour);
        FillRect(dc, &ps.rcPaint, b);
        DeleteObject(b);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN: snprintf(item, sizeof item, "down:%d,%d", (int)(short)LOWORD(lp), (int)(short)HIWORD(lp)); break;
    case WM_LBUTTONUP: snprintf(item, sizeof item, "up:%d,%d", (int)(short)LOWORD(lp), (int)(short)HIWORD(lp)); break;
    case WM_MOUSEMOVE:
        if (!(wp & MK_LBUTTON))
            return 0;
        snprintf(item, sizeof item, "move:%d,%d", (int)(short)LOWORD(lp), (int)(short)HIWORD(lp));
        break;
    case WM_KEYDOWN: snprintf(item, sizeof item, "key:%u", (unsigned)wp); break;
    case WM_KEYUP: snprintf(item, sizeof item, "keyup:%u", (unsigned)wp); break;
    case WM_CHAR: snprintf(item, sizeof item, "char:%c", (char)wp); break;
    default: return DefWindowProcW(h, msg, wp, lp);
    }
    std::lock_guard<std::mutex> lock(p.mu);
    p.inputs += (p.inputs.empty() ? "" : " ") + std::string(item);
    return 0;
}

std::string Paint(int x, int y, int cx, int cy, COLORREF colour)
{
    Painted &p = ThePainted();
    p.colour = colour;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = PaintedProc;
    wc.lpszClassName = u"peerpainted";
    RegisterClassW(&wc);
    std::atomic<DWORD> tid{0};
    std::thread([&tid, x, y, cx, cy] {
        CreateWindowExW(0, u"peerpainted", u"Peer", WS_POPUP | WS_VISIBLE, x, y, cx, cy, nullptr, nullptr, nullptr,
                        nullptr);
        tid = GetCurrentThreadId();
        MSG m;
        while (GetMessageW(&m, nullptr, 0, 0) > 0)
            DispatchMessageW(&m);
    }).detach();
    while (!tid)
        Sleep(1);
    p.tid = tid;
    return wince::WaitForThreadIdle(tid, 5000) ? "ok" : "err not idle";
}

std::string Command(const std::string &line)
{
    size_t pos = 0;
    std::string cmd = Word(line, &pos);
    if (cmd == "set") {
        std::string key = Word(line, &pos), name = Word(line, &pos);
        DWORD v = (DWORD)strtoul(Word(line, &pos).c_str(), nullptr, 0);
        return Set(key, name, REG_DWORD, &v, 4);
    }
    if (cmd == "setsz") {
        std::string key = Word(line, &pos), name = Word(line, &pos);
        std::u16string text = device::ToUtf16(Rest(line, &pos));
        return Set(key, name, REG_SZ, text.c_str(), (DWORD)((text.size() + 1) * 2));
    }
    if (cmd == "get") {
        std::string key = Word(line, &pos), name = Word(line, &pos);
        return Get(key, name);
    }
    if (cmd == "delete") {
        HKEY root, k;
        std::u16string path;
        if (!SplitKey(Word(line, &pos), &root, &path))
            return Err(ERROR_INVALID_PARAMETER);
        std::u16string name = device::ToUtf16(Word(line, &pos));
        LONG r;
        if (name.empty()) {
            r = RegDeleteKeyW(root, path.c_str());
        } else if ((r = RegOpenKeyExW(root, path.c_str(), 0, 0, &k)) == ERROR_SUCCESS) {
            r = RegDeleteValueW(k, name.c_str());
            RegCloseKey(k);
        }
        return r == ERROR_SUCCESS ? "ok" : Err(r);
    }
    if (cmd == "flush") {
        HKEY root, k;
        std::u16string path;
        if (!SplitKey(Word(line, &pos), &root, &path))
            return Err(ERROR_INVALID_PARAMETER);
        LONG r = RegOpenKeyExW(root, path.c_str(), 0, 0, &k);
        if (r == ERROR_SUCCESS) {
            r = RegFlushKey(k);
            RegCloseKey(k);
        }
        return r == ERROR_SUCCESS ? "ok" : Err(r);
    }
    if (cmd == "time") {
        SYSTEMTIME st;
        FILETIME ft;
        GetSystemTime(&st);
        SystemTimeToFileTime(&st, &ft);
        return std::to_string(((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime);
    }
    if (cmd == "settime") {
        uint64_t v = strtoull(Word(line, &pos).c_str(), nullptr, 0);
        FILETIME ft = {(DWORD)v, (DWORD)(v >> 32)};
        SYSTEMTIME st;
        if (!FileTimeToSystemTime(&ft, &st) || !SetSystemTime(&st))
            return Err((LONG)GetLastError());
        return "ok";
    }
    if (cmd == "count") {
        std::string key = Word(line, &pos);
        unsigned long n = strtoul(Word(line, &pos).c_str(), nullptr, 0);
        for (DWORD i = 1; i <= n; ++i) {
            std::string r = Set(key, "v" + std::to_string(i), REG_DWORD, &i, 4);
            if (r.compare(0, 2, "ok") == 0)
                r = Set(key, "last", REG_DWORD, &i, 4);
            if (r.compare(0, 2, "ok") != 0)
                return r;
            printf("%u\n", (unsigned)i);
            fflush(stdout);
        }
        return "done";
    }
    if (cmd == "log") {
        unsigned long n = strtoul(Word(line, &pos).c_str(), nullptr, 0);
        for (unsigned long i = 1; i <= n; ++i) {
            OutputDebugStringW(device::ToUtf16(std::to_string(i)).c_str());
            if (i == 1) {
                device::FlushEvents();
                printf("started\n");
                fflush(stdout);
            }
        }
        device::FlushEvents();
        return "done";
    }
    if (cmd == "load") {
        std::u16string name = device::ToUtf16(Word(line, &pos));
        return LoadLibraryW(name.c_str()) ? "ok" : Err((LONG)GetLastError());
    }
    if (cmd == "hold") {
        device::Store *s = device::Store::Get();
        bool ok = s && s->WriteUncounted([](device::Store &) {
            printf("holding\n");
            fflush(stdout);
            char b[256];
            return fgets(b, sizeof b, stdin) != nullptr;
        });
        return ok ? "released" : "err";
    }
    if (cmd == "holdset") {
        std::string key = Word(line, &pos), name = Word(line, &pos);
        DWORD v = (DWORD)strtoul(Word(line, &pos).c_str(), nullptr, 0);
        device::Store *s = device::Store::Get();
        std::string r = "err";
        bool ok = s && s->Write([&](device::Store &) {
            r = Set(key, name, REG_DWORD, &v, 4);
            printf("%s\n", r.compare(0, 2, "ok") == 0 ? "holding" : r.c_str());
            fflush(stdout);
            char b[256];
            return r.compare(0, 2, "ok") == 0 && fgets(b, sizeof b, stdin) != nullptr;
        });
        return ok ? "released" : "err";
    }
    if (cmd == "ownscreen") {
        std::string why;
        return wince::OwnScreen(&why) ? "ok" : "refused " + why;
    }
    if (cmd == "paint") {
        int x = atoi(Word(line, &pos).c_str()), y = atoi(Word(line, &pos).c_str());
        int cx = atoi(Word(line, &pos).c_str()), cy = atoi(Word(line, &pos).c_str());
        unsigned long rgb = strtoul(Word(line, &pos).c_str(), nullptr, 16);
        return Paint(x, y, cx, cy, RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
    }
    if (cmd == "inputs") {
        std::lock_guard<std::mutex> lock(ThePainted().mu);
        return "inputs " + ThePainted().inputs;
    }
    return "err unknown command";
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    char buf[8192];
    while (fgets(buf, sizeof buf, stdin)) {
        std::string line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (line == "exit") {
            wince::ReleaseScreen();
            break;
        }
        printf("%s\n", Command(line).c_str());
        fflush(stdout);
    }
    return 0;
}
