// The framebuffer of the image (screen.h): the owner's claim and frames, and
// the readers' snapshots.
//
//   the file     FramebufferHeader, Check (what a reader or a new owner
//                accepts of a header)
//   the owner    ScreenOwner::Claim (the lock, the file's size, the header),
//                Publish (the sequence lock's writer side)
//   readers      ScreenReader::Open / Read (the sequence lock's reader side,
//                bounded retries)

#include "screen.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>

#include "eventlog.h"
#include "processinfo.h"

namespace device {
namespace {

struct FramebufferHeader {
    uint32_t magic;
    uint32_t version;
    uint32_t header_size;
    uint32_t format;
    uint64_t capacity;
    uint64_t sequence;
    int32_t width, height, stride;
    uint32_t reserved;
    int64_t owner_pid;
    int64_t owner_start;
    char owner_name[32];
};
static_assert(offsetof(FramebufferHeader, capacity) == 16, "the file's layout");
static_assert(offsetof(FramebufferHeader, sequence) == 24, "the file's layout");
static_assert(offsetof(FramebufferHeader, width) == 32, "the file's layout");
static_assert(offsetof(FramebufferHeader, owner_pid) == 48, "the file's layout");
static_assert(offsetof(FramebufferHeader, owner_name) == 64, "the file's layout");
static_assert(sizeof(FramebufferHeader) <= kScreenHeaderBytes, "the header fits its area");

// Larger than any screen the device has, small enough that width * stride
// cannot overflow.
constexpr int32_t kMaxSide = 8192;
constexpr int kMaxTries = 10000;
constexpr int64_t kReadLimitNs = 1000000000;

std::string PathOf(const std::string &dir) { return dir + "/" + kScreenFileName; }

// The sequence's low 32 bits, the word the frame waiters sleep on (the
// file is little-endian, as every reader of it is). It moves with every
// frame.
uint32_t *SequenceWord(FramebufferHeader *h) { return reinterpret_cast<uint32_t *>(&h->sequence); }
const uint32_t *SequenceWord(const FramebufferHeader *h) { return reinterpret_cast<const uint32_t *>(&h->sequence); }

FramebufferHeader *HeaderOf(uint8_t *map) { return reinterpret_cast<FramebufferHeader *>(map); }
const FramebufferHeader *HeaderOf(const uint8_t *map) { return reinterpret_cast<const FramebufferHeader *>(map); }

template <typename T> T Load(const T &field) { return __atomic_load_n(&field, __ATOMIC_RELAXED); }
template <typename T> void Put(T &field, T value) { __atomic_store_n(&field, value, __ATOMIC_RELAXED); }

int64_t MonotonicNs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

std::string Hex(uint32_t v)
{
    char buf[16];
    snprintf(buf, sizeof buf, "0x%08x", v);
    return buf;
}

// The owner lock on the file's first byte: taken (F_WRLCK), dropped
// (F_UNLCK), or asked about (get: true when another open file holds it).
bool OwnerLock(int fd, short type)
{
    struct flock fl;
    memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

bool OwnerLockHeld(int fd)
{
    struct flock fl;
    memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return true;  // cannot tell: assume the owner lives
    return fl.l_type != F_UNLCK;
}

// "process 1234 (handset)" from the header's owner fields; "another
// process" when they name none (an owner between its lock and its header).
std::string OwnerText(const FramebufferHeader *h)
{
    int64_t pid = Load(h->owner_pid);
    if (pid <= 0)
        return "another process";
    char name[sizeof h->owner_name + 1];
    memcpy(name, h->owner_name, sizeof h->owner_name);
    name[sizeof h->owner_name] = 0;
    std::string text = "process " + std::to_string(pid);
    if (name[0])
        text += std::string(" (") + name + ")";
    return text;
}

// What is wrong with the fixed part of a header (magic, version, header
// size, format, capacity) for a file of file_size bytes; "" when nothing is.
std::string CheckFixed(const FramebufferHeader *h, size_t file_size)
{
    const std::string name = kScreenFileName;
    if (Load(h->magic) != kScreenMagic)
        return name + " is not a framebuffer (magic " + Hex(Load(h->magic)) + ")";
    if (Load(h->version) != kScreenVersion)
        return name + " has version " + std::to_string(Load(h->version)) + ", this build reads version " +
               std::to_string(kScreenVersion);
    if (Load(h->header_size) != kScreenHeaderBytes)
        return name + " has a header of " + std::to_string(Load(h->header_size)) + " bytes, expected " +
               std::to_string(kScreenHeaderBytes);
    if (Load(h->format) != kScreenFormatXrgb8888)
        return name + " has pixel format " + std::to_string(Load(h->format)) + ", this build reads XRGB8888 (1)";
    uint64_t capacity = Load(h->capacity);
    if (capacity > file_size - kScreenHeaderBytes)
        return name + " claims " + std::to_string(capacity) + " bytes of pixels but holds " +
               std::to_string(file_size - kScreenHeaderBytes);
    return std::string();
}

// What is wrong with a frame's size; "" when it fits the capacity.
std::string CheckSize(int32_t width, int32_t height, int64_t stride, uint64_t capacity)
{
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return "a screen of " + std::to_string(width) + "x" + std::to_string(height);
    if (stride < (int64_t)width * 4)
        return "rows of " + std::to_string(stride) + " bytes for " + std::to_string(width) + " pixels";
    if ((uint64_t)stride * (uint64_t)height > capacity)
        return "a " + std::to_string(width) + "x" + std::to_string(height) + " screen beyond the capacity of " +
               std::to_string(capacity) + " bytes";
    return std::string();
}

}  // namespace

// --- The owner -------------------------------------------------------------

std::unique_ptr<ScreenOwner> ScreenOwner::Claim(const std::string &dir, std::string *why)
{
    const std::string path = PathOf(dir);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        *why = "cannot open " + path + ": " + strerror(errno);
        return nullptr;
    }
    auto fail = [&](const std::string &reason) {
        *why = reason;
        close(fd);
        return nullptr;
    };
    if (!OwnerLock(fd, F_WRLCK)) {
        if (errno != EAGAIN && errno != EACCES)
            return fail("cannot lock " + path + ": " + strerror(errno));
        // Name the owner from its header when the file has one.
        struct stat st;
        std::string owner = "another process";
        if (fstat(fd, &st) == 0 && (size_t)st.st_size >= sizeof(FramebufferHeader)) {
            void *m = mmap(nullptr, sizeof(FramebufferHeader), PROT_READ, MAP_SHARED, fd, 0);
            if (m != MAP_FAILED) {
                owner = OwnerText(static_cast<const FramebufferHeader *>(m));
                munmap(m, sizeof(FramebufferHeader));
            }
        }
        return fail("the screen is owned by " + owner);
    }
    struct stat st;
    if (fstat(fd, &st) != 0)
        return fail("cannot read " + path + ": " + strerror(errno));
    const size_t wanted = kScreenHeaderBytes + kScreenCapacity;
    size_t size = (size_t)st.st_size;
    // A file that holds anything is ours only when its fixed part says so;
    // anything else is left as it is.
    if (size >= sizeof(uint32_t)) {
        uint32_t head[2] = {0, 0};
        ssize_t got = pread(fd, head, sizeof head, 0);
        if (got >= (ssize_t)sizeof(uint32_t) && head[0] != 0 && head[0] != kScreenMagic)
            return fail(path + " is not a framebuffer (magic " + Hex(head[0]) + "); it is left as it is");
        if (got == (ssize_t)sizeof head && head[0] == kScreenMagic && head[1] != kScreenVersion)
            return fail(path + " has version " + std::to_string(head[1]) + ", this build writes version " +
                        std::to_string(kScreenVersion) + "; it is left as it is");
    }
    if (size < wanted) {
        // Reserve the blocks: a mapping's write to a hole on a full disk
        // would end the process, a failed reservation is an answer.
        int rc = posix_fallocate(fd, 0, (off_t)wanted);
        if (rc != 0)
            return fail("cannot make room for the screen in " + path + ": " + strerror(rc));
        size = wanted;
    }
    void *m = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (m == MAP_FAILED)
        return fail("cannot map " + path + ": " + strerror(errno));
    std::unique_ptr<ScreenOwner> owner(new ScreenOwner());
    owner->fd_ = fd;
    owner->map_ = static_cast<uint8_t *>(m);
    owner->map_size_ = size;

    FramebufferHeader *h = HeaderOf(owner->map_);
    int64_t previous = Load(h->owner_pid);
    bool sound = CheckFixed(h, size).empty();
    if (sound && Load(h->sequence) != 0)
        sound = CheckSize(Load(h->width), Load(h->height), Load(h->stride), size - kScreenHeaderBytes).empty();
    if (!sound) {
        // New, or damaged: set up afresh, the magic last, so a reader sees
        // either no framebuffer or one without a frame.
        Put(h->magic, 0u);
        __atomic_thread_fence(__ATOMIC_RELEASE);
        Put(h->version, kScreenVersion);
        Put(h->header_size, kScreenHeaderBytes);
        Put(h->format, kScreenFormatXrgb8888);
        Put(h->sequence, (uint64_t)0);
        Put(h->width, 0);
        Put(h->height, 0);
        Put(h->stride, 0);
        previous = 0;
    }
    // A larger file keeps its size: the capacity says what it holds.
    Put(h->capacity, (uint64_t)(size - kScreenHeaderBytes));
    int64_t pid, start;
    SelfIdentity(&pid, &start);
    Put(h->owner_pid, (int64_t)0);
    __atomic_thread_fence(__ATOMIC_RELEASE);
    Put(h->owner_start, start);
    char name[sizeof h->owner_name];
    memset(name, 0, sizeof name);
    strncpy(name, ProcessName().c_str(), sizeof name - 1);
    memcpy(h->owner_name, name, sizeof name);
    __atomic_store_n(&h->owner_pid, pid, __ATOMIC_RELEASE);
    __atomic_store_n(&h->magic, kScreenMagic, __ATOMIC_RELEASE);

    EventBuilder ev("screen.claimed");
    if (previous > 0 && previous != pid)
        ev.Num("took_from", previous);
    ev.Num("capacity", (int64_t)(size - kScreenHeaderBytes));
    return owner;
}

ScreenOwner::~ScreenOwner()
{
    if (map_) {
        FramebufferHeader *h = HeaderOf(map_);
        // The frame stays for readers; the owner fields name nobody.
        __atomic_store_n(&h->owner_pid, (int64_t)0, __ATOMIC_RELEASE);
        Put(h->owner_start, (int64_t)0);
        munmap(map_, map_size_);
        LogEvent("screen.released", std::string());
    }
    if (fd_ >= 0) {
        OwnerLock(fd_, F_UNLCK);
        close(fd_);
    }
}

int ScreenOwner::width() const { return Load(HeaderOf(map_)->width); }
int ScreenOwner::height() const { return Load(HeaderOf(map_)->height); }

bool ScreenOwner::Publish(const uint32_t *pixels, int stride_bytes, int width, int height, const ScreenRect *rects,
                          int n, std::string *why)
{
    FramebufferHeader *h = HeaderOf(map_);
    const uint64_t capacity = map_size_ - kScreenHeaderBytes;
    // The published rows are packed: the frame's stride is width * 4.
    std::string bad = CheckSize(width, height, (int64_t)width * 4, capacity);
    if (bad.empty() && stride_bytes < width * 4)
        bad = "rows of " + std::to_string(stride_bytes) + " bytes for " + std::to_string(width) + " pixels";
    if (!bad.empty() || !pixels) {
        *why = "cannot publish " + (pixels ? bad : std::string("a frame without pixels"));
        return false;
    }
    const bool whole = whole_next_ || width != Load(h->width) || height != Load(h->height);
    if (!whole && (n <= 0 || !rects))
        return true;
    const int stride = width * 4;
    uint8_t *dst = map_ + kScreenHeaderBytes;
    const uint8_t *src = reinterpret_cast<const uint8_t *>(pixels);

    // Odd: a frame is being published. A sequence left odd by an owner that
    // died in a frame moves on by two, so it stays odd and moves.
    uint64_t seq = Load(h->sequence);
    uint64_t busy = (seq & 1) ? seq + 2 : seq + 1;
    Put(h->sequence, busy);
    __atomic_thread_fence(__ATOMIC_RELEASE);
    auto copy = [&](int left, int top, int right, int bottom) {
        const size_t bytes = (size_t)(right - left) * 4;
        for (int y = top; y < bottom; ++y)
            memcpy(dst + (size_t)y * stride + (size_t)left * 4, src + (size_t)y * stride_bytes + (size_t)left * 4,
                   bytes);
    };
    if (whole) {
        Put(h->width, (int32_t)width);
        Put(h->height, (int32_t)height);
        Put(h->stride, (int32_t)stride);
        copy(0, 0, width, height);
    } else {
        for (int i = 0; i < n; ++i) {
            int left = rects[i].left < 0 ? 0 : rects[i].left;
            int top = rects[i].top < 0 ? 0 : rects[i].top;
            int right = rects[i].right > width ? width : rects[i].right;
            int bottom = rects[i].bottom > height ? height : rects[i].bottom;
            if (left < right && top < bottom)
                copy(left, top, right, bottom);
        }
    }
    __atomic_store_n(&h->sequence, busy + 1, __ATOMIC_RELEASE);
    whole_next_ = false;
    // Wake the viewers of every process of the image (a shared futex: no
    // FUTEX_PRIVATE_FLAG). Without waiters it is a short system call.
    syscall(SYS_futex, SequenceWord(h), FUTEX_WAKE, INT32_MAX, nullptr, nullptr, 0);
    return true;
}

// --- Readers ---------------------------------------------------------------

namespace {

const char kNotPainted[] = "nothing has painted the screen of this image yet";

}  // namespace

ScreenReader::~ScreenReader()
{
    if (map_)
        munmap(const_cast<uint8_t *>(map_), map_size_);
    if (fd_ >= 0)
        close(fd_);
}

ScreenRead ScreenReader::Open(const std::string &dir, std::string *why)
{
    const std::string path = PathOf(dir);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            *why = kNotPainted;
            return ScreenRead::NotPainted;
        }
        *why = "cannot open " + path + ": " + strerror(errno);
        return ScreenRead::Io;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *why = "cannot read " + path + ": " + strerror(errno);
        close(fd);
        return ScreenRead::Io;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = path + " is not a framebuffer (not a regular file)";
        close(fd);
        return ScreenRead::Damaged;
    }
    if (st.st_size == 0) {
        // Made by an owner that has not set it up yet.
        *why = kNotPainted;
        close(fd);
        return ScreenRead::NotPainted;
    }
    if ((size_t)st.st_size < kScreenHeaderBytes) {
        *why = path + " is not a framebuffer (" + std::to_string((long long)st.st_size) +
               " bytes, shorter than its header)";
        close(fd);
        return ScreenRead::Damaged;
    }
    void *m = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_SHARED, fd, 0);
    if (m == MAP_FAILED) {
        *why = "cannot map " + path + ": " + strerror(errno);
        close(fd);
        return ScreenRead::Io;
    }
    fd_ = fd;
    map_ = static_cast<const uint8_t *>(m);
    map_size_ = (size_t)st.st_size;
    return ScreenRead::Ok;
}

ScreenRead ScreenReader::Read(ScreenImage *out, std::string *why)
{
    if (!map_) {
        *why = kNotPainted;
        return ScreenRead::NotPainted;
    }
    const FramebufferHeader *h = HeaderOf(map_);
    const int64_t deadline = MonotonicNs() + kReadLimitNs;
    for (int tries = 0; tries < kMaxTries; ++tries) {
        if (tries > 0) {
            // A frame is being copied in: let the owner finish it.
            if (tries < 8) {
                sched_yield();
            } else {
                if (MonotonicNs() > deadline)
                    break;
                struct timespec pause = {0, 100 * 1000};
                nanosleep(&pause, nullptr);
            }
        }
        const uint64_t before = __atomic_load_n(&h->sequence, __ATOMIC_ACQUIRE);
        if (Load(h->magic) == 0 && before == 0) {
            *why = kNotPainted;
            return ScreenRead::NotPainted;
        }
        if (before & 1)
            continue;
        std::string bad = CheckFixed(h, map_size_);
        if (bad.empty() && before == 0) {
            *why = kNotPainted;
            return ScreenRead::NotPainted;
        }
        const int32_t width = Load(h->width), height = Load(h->height), stride = Load(h->stride);
        if (bad.empty()) {
            bad = CheckSize(width, height, stride, Load(h->capacity));
            if (!bad.empty())
                bad = std::string(kScreenFileName) + " describes " + bad;
        }
        if (!bad.empty()) {
            // A size read in the middle of a frame may be half new: only a
            // header that stays as it is counts as damaged.
            __atomic_thread_fence(__ATOMIC_ACQUIRE);
            if (Load(h->sequence) != before)
                continue;
            *why = bad;
            return ScreenRead::Damaged;
        }
        out->pixels.resize((size_t)width * (size_t)height);
        const uint8_t *src = map_ + kScreenHeaderBytes;
        uint8_t *dst = reinterpret_cast<uint8_t *>(out->pixels.data());
        if (stride == width * 4) {
            memcpy(dst, src, (size_t)stride * (size_t)height);
        } else {
            for (int y = 0; y < height; ++y)
                memcpy(dst + (size_t)y * width * 4, src + (size_t)y * stride, (size_t)width * 4);
        }
        __atomic_thread_fence(__ATOMIC_ACQUIRE);
        if (Load(h->sequence) != before)
            continue;
        out->width = width;
        out->height = height;
        out->sequence = before;
        return ScreenRead::Ok;
    }
    // A dead owner that stopped in a frame leaves the sequence odd and its
    // lock free.
    if ((__atomic_load_n(&h->sequence, __ATOMIC_ACQUIRE) & 1) && !OwnerLockHeld(fd_))
        *why = "the screen's owner stopped in the middle of a frame; nothing has painted it since";
    else
        *why = "the screen is being redrawn continuously";
    return ScreenRead::Busy;
}

uint64_t ScreenReader::Sequence() const
{
    return map_ ? __atomic_load_n(&HeaderOf(map_)->sequence, __ATOMIC_ACQUIRE) : 0;
}

bool ScreenReader::WaitForFrame(uint64_t seen, int timeout_ms) const
{
    if (!map_) {
        struct timespec pause = {timeout_ms / 1000, (long)(timeout_ms % 1000) * 1000000L};
        nanosleep(&pause, nullptr);
        return false;
    }
    const FramebufferHeader *h = HeaderOf(map_);
    const int64_t deadline = MonotonicNs() + (int64_t)timeout_ms * 1000000;
    for (;;) {
        if (Sequence() != seen)
            return true;
        const int64_t left = deadline - MonotonicNs();
        if (left <= 0)
            return false;
        struct timespec wait = {(time_t)(left / 1000000000), (long)(left % 1000000000)};
        // Returns at once when the word no longer holds the seen value; a
        // wake, a signal or the time running out all lead to the look above.
        syscall(SYS_futex, SequenceWord(h), FUTEX_WAIT, (uint32_t)seen, &wait, nullptr, 0);
    }
}

ScreenRead ReadScreen(const std::string &dir, ScreenImage *out, std::string *why)
{
    ScreenReader reader;
    ScreenRead r = reader.Open(dir, why);
    return r == ScreenRead::Ok ? reader.Read(out, why) : r;
}

}  // namespace device
