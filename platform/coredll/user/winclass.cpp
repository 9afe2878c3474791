// Window classes: one table per process. A class is named by its name, which
// compares without regard to case, or by the atom RegisterClassW returned;
// one name is one class, whichever module registered it.

#include <windows.h>

#include <map>

#include "../device/text.h"
#include "user/window.h"

namespace wince {
namespace {

// Generated atoms run from 0xC000 to 0xFFFF, so they fit in 16 bits and IS_INTRESOURCE can tell
// them from a name pointer.
constexpr ATOM kFirstAtom = 0xC000;
constexpr int kMaxExtraBytes = 4096;

struct ClassTable {
    // Both maps share the same WindowClass objects, so an entry must be added to or erased from
    // both under one hold of the lock.
    std::map<std::string, std::shared_ptr<WindowClass>> by_name;  // folded name
    std::map<ATOM, std::shared_ptr<WindowClass>> by_atom;
    ATOM next_atom = kFirstAtom;
};

// Under UserLock; never destroyed (threads may outlive statics).
ClassTable &Classes()
{
    static auto *t = new ClassTable();
    return *t;
}

// Under UserLock. The search resumes after the last atom given, wraps from 0xFFFF to 0xC000 and
// skips atoms in use. After 0x4000 tries the whole range has been seen, and 0 means it is full.
ATOM NextAtomLocked()
{
    ClassTable &t = Classes();
    for (unsigned n = 0; n < 0x4000; ++n) {
        ATOM a = t.next_atom;
        t.next_atom = a == 0xFFFF ? kFirstAtom : (ATOM)(a + 1);
        if (!t.by_atom.count(a))
            return a;
    }
    return 0;
}

// A fixed_atom of 0 asks for a generated atom; any other value marks a platform class. The object
// is filled in before the lock is taken, so the lock covers just the duplicate check and the
// insertion.
ATOM Register(const WNDCLASSW *wc, ATOM fixed_atom)
{
    if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !wc->lpszClassName[0] ||
        !wc->lpfnWndProc || wc->cbClsExtra < 0 || wc->cbWndExtra < 0 || wc->cbClsExtra > kMaxExtraBytes ||
        wc->cbWndExtra > kMaxExtraBytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto c = std::make_shared<WindowClass>();
    c->name.assign(wc->lpszClassName, wcslen(wc->lpszClassName));
    c->folded = device::Fold(c->name);
    c->wc = *wc;
    // The struct copy still holds the caller's pointers. The names are pointed at the class's own
    // strings, so the caller may free its buffers after registering; an integer menu resource
    // stays as copied.
    c->wc.lpszClassName = c->name.c_str();
    if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) {
        c->menu_name_text.assign(wc->lpszMenuName, wcslen(wc->lpszMenuName));
        c->wc.lpszMenuName = c->menu_name_text.c_str();
    }
    c->class_extra.assign((size_t)wc->cbClsExtra, 0);
    c->system = fixed_atom != 0;

    std::lock_guard<std::mutex> lock(UserLock());
    ClassTable &t = Classes();
    if (t.by_name.count(c->folded) || (fixed_atom && t.by_atom.count(fixed_atom))) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    c->atom = fixed_atom ? fixed_atom : NextAtomLocked();
    if (!c->atom) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    t.by_name[c->folded] = c;
    t.by_atom[c->atom] = c;
    return c->atom;
}

}  // namespace

// Sets no error; that is left to the callers. A value such as 0xC001 is looked up as an atom,
// anything larger is read as a string and folded the way Register folds it.
std::shared_ptr<WindowClass> FindClassLocked(LPCWSTR name_or_atom)
{
    if (!name_or_atom)
        return nullptr;
    ClassTable &t = Classes();
    if (IS_INTRESOURCE(name_or_atom)) {
        auto it = t.by_atom.find((ATOM)(uintptr_t)name_or_atom);
        return it == t.by_atom.end() ? nullptr : it->second;
    }
    auto it = t.by_name.find(device::Fold(name_or_atom, wcslen(name_or_atom)));
    return it == t.by_name.end() ? nullptr : it->second;
}

// Atom 0 is refused here because Register would take it as a request for an ordinary,
// unregisterable class.
ATOM RegisterSystemClass(const WNDCLASSW *wc, ATOM atom) { return atom ? Register(wc, atom) : 0; }

}  // namespace wince

using wince::UserLock;

extern "C" {

ATOM RegisterClassW(const WNDCLASSW *lpWndClass) { return wince::Register(lpWndClass, 0); }

BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance)
{
    std::lock_guard<std::mutex> lock(UserLock());
    auto c = wince::FindClassLocked(lpClassName);
    // A module unregisters its own classes; a null instance names any.
    if (!c || c->system || (hInstance && c->wc.hInstance && hInstance != c->wc.hInstance)) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // CreateWindowExW raises this count and ReleaseWindowLocked lowers it.
    if (c->windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    wince::ClassTable &t = wince::Classes();
    // The local reference c keeps the class alive past the first erase, so its atom can still be
    // read for the second.
    t.by_name.erase(c->folded);
    t.by_atom.erase(c->atom);
    return TRUE;
}

BOOL GetClassInfoW(HINSTANCE hInstance, LPCWSTR lpClassName, LPWNDCLASSW lpWndClass)
{
    if (!lpWndClass) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(UserLock());
    auto c = wince::FindClassLocked(lpClassName);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *lpWndClass = c->wc;
    // As on the device: the name the caller asked by.
    lpWndClass->lpszClassName = lpClassName;
    return TRUE;
}

int GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount)
{
    auto w = wince::CheckWindow(hWnd);
    if (!w)
        return 0;
    if (!lpClassName || nMaxCount <= 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const std::u16string &name = w->cls->name;  // a class's name never changes
    // One place is kept for the terminator: with nMaxCount 5, "Button" gives "Butt" and returns 4;
    // with 1 it gives an empty string and 0.
    size_t n = name.size() < (size_t)nMaxCount - 1 ? name.size() : (size_t)nMaxCount - 1;
    memcpy(lpClassName, name.data(), n * sizeof(WCHAR));
    lpClassName[n] = 0;
    return (int)n;
}

}  // extern "C"
