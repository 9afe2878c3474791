// Checked handles. A handle value names a slot of the process's handle table
// and carries the slot's generation and the object's kind, so a closed handle,
// a handle of another kind or a made-up value is recognised and refused with
// the documented failure, never followed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace wince {

enum class HandleKind : uint8_t {
    Key = 1,
    Module = 2,
    Thread = 3,
    File = 4,
    Event = 5,
    Window = 6,
    Device = 7,  // an open stream device (LED1:)
    // GDI objects (gdi/): device contexts and the objects selected into them.
    Dc = 8,
    Font = 9,
    Pen = 10,
    Brush = 11,
    Bitmap = 12,
    Icon = 13,
    Region = 14,
    Other = 15,
};

const char *HandleKindName(HandleKind k);

// Registers an object; returns its handle value (never 0, never a predefined
// registry root, always below 0x80000000 so it fits the device's 32 bits).
// A permanent handle (a stock GDI object) is never freed and is left out of
// the open-handle report, so a test's before-and-after counts do not depend
// on which stock objects happen to exist yet.
uintptr_t AllocHandle(HandleKind kind, std::shared_ptr<void> object, bool permanent = false);
// The object of a live handle of that kind, or null.
std::shared_ptr<void> LookupHandle(uintptr_t value, HandleKind kind);
template <typename T>
std::shared_ptr<T> Lookup(uintptr_t value, HandleKind kind)
{
    return std::static_pointer_cast<T>(LookupHandle(value, kind));
}
// Runs f(object, context) on the object of a live handle of that kind while
// the table is locked, without taking a reference; false (f not run) when it
// is not one. For reading a few fields on a hot path: f must be short and
// must not call into the handle table.
bool PeekHandle(uintptr_t value, HandleKind kind, void (*f)(const void *object, void *context), void *context);
template <typename T, typename F>
bool Peek(uintptr_t value, HandleKind kind, F f)
{
    return PeekHandle(value, kind, [](const void *o, void *ctx) { (*(F *)ctx)(*(const T *)o); }, &f);
}
// Closes a live handle of that kind; false when it is not one (or is
// permanent).
bool FreeHandle(uintptr_t value, HandleKind kind);
// The kind of a live handle; false when it is not one.
bool HandleKindOf(uintptr_t value, HandleKind *kind);
// Open handles by kind name, for tests and the handset.
std::map<std::string, int> OpenHandleCounts();

}  // namespace wince
