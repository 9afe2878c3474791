#include "wake.h"

#include <errno.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <climits>

#include "shmlock.h"
#include "store.h"

namespace device {
namespace {

uint32_t *WordOf(Store *store)
{
    ChangeTable *t = store ? store->lock_table() : nullptr;
    return t ? WakeWordOf(t) : nullptr;
}

// A shared futex: the word lies in a file mapping of every process of the
// image, so the kernel keys it by the file, not by this process's memory.
long Futex(uint32_t *word, int op, uint32_t value, const struct timespec *timeout)
{
    return syscall(SYS_futex, word, op, value, timeout, nullptr, 0);
}

int64_t MonotonicNs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

}  // namespace

uint32_t WakeSeen(Store *store)
{
    uint32_t *w = WordOf(store);
    return w ? __atomic_load_n(w, __ATOMIC_ACQUIRE) : 0;
}

void WakeAll(Store *store)
{
    uint32_t *w = WordOf(store);
    if (!w)
        return;
    __atomic_fetch_add(w, 1, __ATOMIC_SEQ_CST);
    Futex(w, FUTEX_WAKE, INT_MAX, nullptr);
}

bool WaitForWake(Store *store, uint32_t seen, int timeout_ms)
{
    uint32_t *w = WordOf(store);
    if (!w)
        return false;
    const int64_t deadline = MonotonicNs() + (int64_t)(timeout_ms > 0 ? timeout_ms : 0) * 1000000;
    for (;;) {
        if (__atomic_load_n(w, __ATOMIC_ACQUIRE) != seen)
            return true;
        const int64_t left = deadline - MonotonicNs();
        if (left <= 0)
            return true;
        struct timespec ts = {(time_t)(left / 1000000000), (long)(left % 1000000000)};
        // The kernel compares the word with `seen` and sleeps in one step: a
        // wake that moved it just before answers EAGAIN at once.
        if (Futex(w, FUTEX_WAIT, seen, &ts) == 0)
            return true;
        switch (errno) {
        case EAGAIN:
        case ETIMEDOUT:
            return true;
        case EINTR:
            continue;
        default: {
            // A futex the kernel refuses: sleep a little and look again, so
            // the caller's timeout still holds and nothing spins.
            struct timespec pause = {0, 10 * 1000000};
            nanosleep(&pause, nullptr);
        }
        }
    }
}

}  // namespace device
