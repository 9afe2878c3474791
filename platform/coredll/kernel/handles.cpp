#include "kernel/handles.h"

#include <deque>
#include <mutex>
#include <vector>

namespace wince {
namespace {

// Handle value: 0x40000000 | kind << 26 | generation << 16 | slot.
constexpr uintptr_t kTag = 0x40000000;
constexpr unsigned kSlotBits = 16, kGenBits = 10;
constexpr uintptr_t kSlotMask = (1u << kSlotBits) - 1;
constexpr uintptr_t kGenMask = (1u << kGenBits) - 1;
// A freed slot is reused only once more than kReuseAfter are free (or the
// table is full). The free slots are taken oldest first, so a slot is handed
// out again only after at least kReuseAfter others, and a handle value
// recurs only once its generation has wrapped: after 1024 * 16385, about
// 16.8 million handles (months for a process that opens and closes keys a
// hundred thousand times a day). The price is a table of at least 16385
// slots in a process that has made that many handles: 24 bytes each on 64
// bits, with the free list and the vector's spare room under a megabyte.
constexpr size_t kReuseAfter = 16384;
static_assert(kReuseAfter < kSlotMask / 2, "slot bits leave room for the free slots and as many live ones");

struct Slot {
    std::shared_ptr<void> object;
    uint32_t gen = 0;
    HandleKind kind = HandleKind::Other;
    bool live = false;
    bool permanent = false;
};

struct Table {
    std::mutex mu;
    std::vector<Slot> slots{1};  // slot 0 is never used
    std::deque<uint32_t> free;   // oldest freed slot first, so values recur late
};

Table &TheTable()
{
    static Table *t = new Table();  // never destroyed: threads may outlive statics
    return *t;
}

bool Decode(uintptr_t v, uint32_t *slot, uint32_t *gen, HandleKind *kind)
{
    // Handle values are below 0x80000000, so a 32-bit device value reaches
    // here unchanged whether it was zero- or sign-extended; anything above
    // 32 bits makes it a foreign value.
    if ((uint64_t)v > 0xFFFFFFFFu || (v & 0xC0000000u) != kTag)
        return false;
    *slot = (uint32_t)(v & kSlotMask);
    *gen = (uint32_t)((v >> kSlotBits) & kGenMask);
    *kind = (HandleKind)((v >> 26) & 0xF);
    return *slot != 0;
}

// The live slot a handle value of that kind names, or null; t.mu held.
Slot *LiveSlot(Table &t, uintptr_t value, HandleKind kind)
{
    uint32_t slot, gen;
    HandleKind k;
    if (!Decode(value, &slot, &gen, &k) || k != kind || slot >= t.slots.size())
        return nullptr;
    Slot &s = t.slots[slot];
    return s.live && s.gen == gen && s.kind == kind ? &s : nullptr;
}

}  // namespace

const char *HandleKindName(HandleKind k)
{
    switch (k) {
    case HandleKind::Key: return "key";
    case HandleKind::Module: return "module";
    case HandleKind::Thread: return "thread";
    case HandleKind::File: return "file";
    case HandleKind::Event: return "event";
    case HandleKind::Window: return "window";
    case HandleKind::Device: return "device";
    case HandleKind::Dc: return "dc";
    case HandleKind::Font: return "font";
    case HandleKind::Pen: return "pen";
    case HandleKind::Brush: return "brush";
    case HandleKind::Bitmap: return "bitmap";
    case HandleKind::Icon: return "icon";
    case HandleKind::Region: return "region";
    default: return "other";
    }
}

uintptr_t AllocHandle(HandleKind kind, std::shared_ptr<void> object, bool permanent)
{
    Table &t = TheTable();
    std::lock_guard<std::mutex> lock(t.mu);
    uint32_t idx;
    if (!t.free.empty() && (t.free.size() > kReuseAfter || t.slots.size() > kSlotMask)) {
        idx = t.free.front();
        t.free.pop_front();
    } else if (t.slots.size() <= kSlotMask) {
        idx = (uint32_t)t.slots.size();
        t.slots.emplace_back();
    } else {
        return 0;  // table full
    }
    Slot &s = t.slots[idx];
    s.gen = (s.gen + 1) & kGenMask;
    s.kind = kind;
    s.object = std::move(object);
    s.live = true;
    s.permanent = permanent;
    return kTag | ((uintptr_t)kind << 26) | ((uintptr_t)s.gen << kSlotBits) | idx;
}

std::shared_ptr<void> LookupHandle(uintptr_t value, HandleKind kind)
{
    Table &t = TheTable();
    std::lock_guard<std::mutex> lock(t.mu);
    Slot *s = LiveSlot(t, value, kind);
    return s ? s->object : nullptr;
}

bool PeekHandle(uintptr_t value, HandleKind kind, void (*f)(const void *object, void *context), void *context)
{
    Table &t = TheTable();
    std::lock_guard<std::mutex> lock(t.mu);
    Slot *s = LiveSlot(t, value, kind);
    if (!s || !s->object)
        return false;
    f(s->object.get(), context);
    return true;
}

bool FreeHandle(uintptr_t value, HandleKind kind)
{
    std::shared_ptr<void> dropped;  // released outside the lock
    Table &t = TheTable();
    {
        std::lock_guard<std::mutex> lock(t.mu);
        Slot *s = LiveSlot(t, value, kind);
        if (!s || s->permanent)
            return false;
        s->live = false;
        dropped = std::move(s->object);
        t.free.push_back((uint32_t)(s - &t.slots[0]));
    }
    return true;
}

bool HandleKindOf(uintptr_t value, HandleKind *kind)
{
    uint32_t slot, gen;
    HandleKind k;
    if (!Decode(value, &slot, &gen, &k))
        return false;
    Table &t = TheTable();
    std::lock_guard<std::mutex> lock(t.mu);
    if (slot >= t.slots.size() || !t.slots[slot].live || t.slots[slot].gen != gen)
        return false;
    *kind = t.slots[slot].kind;
    return true;
}

std::map<std::string, int> OpenHandleCounts()
{
    std::map<std::string, int> out;
    Table &t = TheTable();
    std::lock_guard<std::mutex> lock(t.mu);
    for (const Slot &s : t.slots)
        if (s.live && !s.permanent)
            ++out[HandleKindName(s.kind)];
    return out;
}

}  // namespace wince
