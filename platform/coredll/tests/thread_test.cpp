// Threads: creation, exit codes, cooperative termination and waits.

#include <windows.h>


#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "coredll/kernel/threadstop.h"
#include "coredll/platform.h"
#include "testing/testsupport.h"

using testing_support::Events;
using testing_support::FreshImageTest;

namespace {

// Tests here expect exactly one thread.end event for the thread they started, so the fixture must
// give each test an event log without those of earlier tests.
class ThreadTest : public FreshImageTest {};

// Polls until cond holds; false after about ten seconds.
template <typename Cond>
bool Eventually(Cond cond)
{
    // The condition is tested before the first sleep, so one that already holds costs no time. It
    // is called on the waiting thread while others run, and must read shared state through atomics
    // or thread-safe calls. The limit is 1000 sleeps of 10 ms.
    for (int i = 0; i < 1000; ++i) {
        if (cond())
            return true;
        Sleep(10);
    }
    // One last look, for a change made during the final sleep.
    return cond();
}

// Starts a thread and waits until ready() holds; its handle.
template <typename Ready>
HANDLE StartUntil(LPTHREAD_START_ROUTINE routine, LPVOID param, Ready ready, DWORD *tid = nullptr)
{
    // The checks here do not stop the test, so the handle is returned even when ready() never
    // held. The caller closes it, and param must stay alive until the thread has ended.
    HANDLE h = CreateThread(nullptr, 0, routine, param, 0, tid);
    EXPECT_NE(nullptr, h);
    EXPECT_TRUE(Eventually(ready));
    return h;
}

// The cast keeps the low 32 bits of the pointer, so a small number passed as the parameter comes
// back unchanged.
DWORD WINAPI ReturnsParameter(LPVOID p) { return (DWORD)(uintptr_t)p; }

// Runs a thread to its end; its exit code.
DWORD RunToEnd(LPTHREAD_START_ROUTINE routine, LPVOID param, HANDLE *handle = nullptr)
{
    HANDLE h = CreateThread(nullptr, 0, routine, param, 0, nullptr);
    EXPECT_NE(nullptr, h);
    // The handle given out is already closed when this function returns. It serves as a stale
    // value for tests and must not be closed again.
    if (handle)
        *handle = h;
    EXPECT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(h, INFINITE));
    // A value that the routines do not return, so a code that was never written stands out.
    DWORD code = 0xBAD;
    EXPECT_TRUE(GetExitCodeThread(h, &code));
    CloseHandle(h);
    return code;
}

// Shared between a test and its thread, hence the atomics. It usually lives on the test's stack,
// so the thread must be finished with it before the test leaves that scope.
struct Progress {
    std::atomic<int> before{0};
    std::atomic<int> after{0};
    std::atomic<DWORD> id{0};
};

DWORD WINAPI SleepsForever(LPVOID p)
{
    auto *pr = static_cast<Progress *>(p);
    // Stored before the flag: a test that has seen before == 1 can rely on id being set.
    pr->id = GetCurrentThreadId();
    pr->before = 1;
    Sleep(INFINITE);
    pr->after = 1;
    return 0;
}

TEST_F(ThreadTest, RunsItsRoutineAndKeepsTheResultAsExitCode)
{
    DWORD tid = 0;
    HANDLE h = CreateThread(nullptr, 0, ReturnsParameter, (LPVOID)(uintptr_t)1234, 0, &tid);
    ASSERT_NE(nullptr, h);
    EXPECT_NE(0u, tid);
    EXPECT_NE(GetCurrentThreadId(), tid);
    EXPECT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(h, INFINITE));
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(1234u, code);
    EXPECT_TRUE(CloseHandle(h));
    // The event is read after the wait, when the thread has ended. Its details must carry the id
    // that CreateThread reported and tell a plain return from a termination.
    auto ends = Events("thread.end");
    ASSERT_EQ(1u, ends.size());
    EXPECT_EQ("id=" + std::to_string(tid) + " code=1234 how=\"returned\"", ends[0].details);
}

TEST_F(ThreadTest, TerminateEndsASleepAtOnceAndNothingAfterItRuns)
{
    Progress pr;
    DWORD tid = 0;
    HANDLE h = StartUntil(SleepsForever, &pr, [&] { return pr.before == 1; }, &tid);
    EXPECT_EQ(tid, pr.id.load());
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(h, &code));
    // While the thread runs, its exit code reads STILL_ACTIVE and a wait of zero times out; both
    // must change once it has been terminated.
    EXPECT_EQ((DWORD)STILL_ACTIVE, code);
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(h, 0));

    ASSERT_TRUE(TerminateThread(h, 77));
    // It has ended when TerminateThread returns.
    ASSERT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(77u, code);
    EXPECT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(h, 0));
    // Gives a thread that had survived the time to set its flag; without the pause the check could
    // pass too early.
    Sleep(50);
    EXPECT_EQ(0, pr.after.load());
    // Terminating an ended thread succeeds and keeps its code.
    EXPECT_TRUE(TerminateThread(h, 5));
    ASSERT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(77u, code);
    CloseHandle(h);
    auto ends = Events("thread.end");
    // Still a single event, although TerminateThread was called twice.
    ASSERT_EQ(1u, ends.size());
    EXPECT_NE(std::string::npos, ends[0].details.find("how=\"terminated\""));
}

DWORD WINAPI ExitsEarly(LPVOID p)
{
    static_cast<Progress *>(p)->before = 1;
    // ExitThread does not return, so the routine needs no return statement.
    ExitThread(42);
}

TEST_F(ThreadTest, ExitThreadEndsWithItsCode)
{
    Progress pr;
    EXPECT_EQ(42u, RunToEnd(ExitsEarly, &pr));
    EXPECT_EQ(1, pr.before.load());
}

struct SelfStop {
    std::atomic<HANDLE> self{nullptr};
    std::atomic<int> after{0};
};

DWORD WINAPI TerminatesItself(LPVOID p)
{
    auto *s = static_cast<SelfStop *>(p);
    // The thread can start running before CreateThread has returned its handle to the test, so it
    // waits until the test has stored it.
    while (!s->self.load())
        Sleep(1);
    TerminateThread(s->self.load(), 9);
    // Reached only if terminating itself returned to the caller; the test expects the flag to stay
    // 0.
    s->after = 1;
    return 0;
}

TEST_F(ThreadTest, ThreadCanTerminateItself)
{
    SelfStop s;
    HANDLE h = CreateThread(nullptr, 0, TerminatesItself, &s, 0, nullptr);
    s.self = h;
    ASSERT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(h, INFINITE));
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(9u, code);
    EXPECT_EQ(0, s.after.load());
    CloseHandle(h);
}

// The target must be set before the thread starts, because the routine loads it once. The result
// keeps 0xDEAD until the wait has returned, so a wait that was broken off can be told from one
// that ended.
struct Waiter {
    std::atomic<HANDLE> target{nullptr};
    std::atomic<int> waiting{0};
    std::atomic<DWORD> result{0xDEAD};
};

DWORD WINAPI WaitsForTarget(LPVOID p)
{
    auto *w = static_cast<Waiter *>(p);
    w->waiting = 1;
    w->result = WaitForSingleObject(w->target.load(), INFINITE);
    return 0;
}

TEST_F(ThreadTest, TerminateEndsAThreadWaitingForAnother)
{
    Progress sleeper;
    HANDLE target = CreateThread(nullptr, 0, SleepsForever, &sleeper, 0, nullptr);
    Waiter w;
    w.target = target;
    HANDLE waiter = StartUntil(WaitsForTarget, &w, [&] { return w.waiting == 1; });
    // The flag is set just before the wait begins, so this pause lets the thread get into it. The
    // test is about ending a blocked wait.
    Sleep(20);
    ASSERT_TRUE(TerminateThread(waiter, 3));
    EXPECT_EQ(0xDEADu, w.result.load());  // its wait never returned
    // The sleeper still runs, and a wait for it ends when it is terminated.
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(target, &code));
    EXPECT_EQ((DWORD)STILL_ACTIVE, code);
    // The sleeper has to be ended as well before the test returns, since it still uses an object
    // on this stack.
    ASSERT_TRUE(TerminateThread(target, 0));
    CloseHandle(waiter);
    CloseHandle(target);
}

TEST_F(ThreadTest, WaitTimesOutOnARunningThreadAndEndsWhenItEnds)
{
    Progress pr;
    HANDLE h = CreateThread(nullptr, 0, SleepsForever, &pr, 0, nullptr);
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(h, 30));
    Waiter w;
    w.target = h;
    HANDLE waiter = StartUntil(WaitsForTarget, &w, [&] { return w.waiting == 1; });
    // No pause is needed before this: a wait that begins after the target has ended succeeds just
    // as one already in progress does.
    TerminateThread(h, 1);
    // Waiting for the waiter first makes sure that it has stored its result.
    ASSERT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(waiter, INFINITE));
    EXPECT_EQ((DWORD)WAIT_OBJECT_0, w.result.load());
    CloseHandle(waiter);
    CloseHandle(h);
}

struct Writer {
    std::atomic<int> rounds{0};
};

DWORD WINAPI WritesTheRegistry(LPVOID p)
{
    auto *w = static_cast<Writer *>(p);
    // The value written starts at 0 and the count goes up after the write, so after 21 rounds the
    // registry holds 20. The loop has no exit; the thread ends by being terminated.
    for (DWORD i = 0;; ++i) {
        HKEY k;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Stress", 0, nullptr, 0, 0, nullptr, &k,
                            nullptr) == ERROR_SUCCESS) {
            RegSetValueExW(k, u"Round", 0, REG_DWORD, (const BYTE *)&i, 4);
            RegCloseKey(k);
        }
        OutputDebugStringW(u"round");
        ++w->rounds;
        // Gives the thread a place to be stopped between rounds, after the key is closed and the
        // round is counted.
        Sleep(0);
    }
}

TEST_F(ThreadTest, TerminatedThreadLeavesNoLockOfTheStoreHeld)
{
    // Repeated because the stop comes at a different moment of the loop each time. The counter
    // starts again at zero, and the new thread overwrites the old value.
    for (int attempt = 0; attempt < 5; ++attempt) {
        Writer w;
        HANDLE h = StartUntil(WritesTheRegistry, &w, [&] { return w.rounds > 20; });
        ASSERT_TRUE(TerminateThread(h, 0));
        CloseHandle(h);
        // The store, the event log and the handle table are all usable.
        HKEY k;
        // A lock left behind by the ended thread would make this call hang.
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Stress", 0, nullptr, 0, 0,
                                                 nullptr, &k, nullptr));
        // It stopped in the Sleep that follows a round, so its last write
        // is there.
        DWORD v = 0, size = 4;
        EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(k, u"Round", nullptr, nullptr, (BYTE *)&v, &size));
        EXPECT_EQ((DWORD)w.rounds.load() - 1, v);
        RegCloseKey(k);
        EXPECT_FALSE(Events("debug.output").empty());
    }
}

TEST_F(ThreadTest, NoThreadOrHandleIsLeftBehind)
{
    OutputDebugStringW(u"start the log writer first");
    // Logging starts a thread of its own. Having it running before the count keeps it from being
    // taken for one left behind.
    device::FlushEvents();
    int threads = wince::ProcessThreadCount();
    auto handles = wince::OpenHandles();
    for (int i = 0; i < 50; ++i) {
        Progress pr;
        HANDLE h = CreateThread(nullptr, 0, SleepsForever, &pr, 0, nullptr);
        ASSERT_NE(nullptr, h);
        // Odd rounds terminate a thread known to have reached its routine; even rounds may hit one
        // that is still starting. Neither may leak.
        if (i % 2) {
            ASSERT_TRUE(Eventually([&] { return pr.before == 1; }));
        }
        ASSERT_TRUE(TerminateThread(h, 0));
        ASSERT_TRUE(CloseHandle(h));
    }
    // A joined thread can still be listed by the kernel for a moment after
    // the join returns (the task is reaped after its id is cleared).
    EXPECT_TRUE(Eventually([&] { return wince::ProcessThreadCount() == threads; }))
        << wince::ProcessThreadCount() << " threads, " << threads << " before";
    // Handles are compared at once, without polling: closing one has to take effect immediately.
    EXPECT_EQ(handles, wince::OpenHandles());
}

DWORD WINAPI SetsFlagLater(LPVOID p)
{
    Sleep(30);
    static_cast<Progress *>(p)->after = 1;
    return 0;
}

TEST_F(ThreadTest, ClosingTheHandleLeavesTheThreadRunning)
{
    Progress pr;
    HANDLE h = CreateThread(nullptr, 0, SetsFlagLater, &pr, 0, nullptr);
    ASSERT_TRUE(CloseHandle(h));
    // There is no handle left to wait on, so the test polls. It must not return before the thread
    // has written to pr, which is on its stack.
    EXPECT_TRUE(Eventually([&] { return pr.after == 1; }));
    EXPECT_TRUE(Eventually([] { return !Events("thread.end").empty(); }));
}

TEST_F(ThreadTest, BadHandlesAndArgumentsFail)
{
    HANDLE closed = nullptr;
    RunToEnd(ReturnsParameter, nullptr, &closed);
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, nullptr, 0, 0, nullptr, &key, nullptr));
    // Besides null and the invalid value, the list has a handle that was valid until it was closed
    // and an open registry key, a handle of the wrong kind.
    const HANDLE bad[] = {nullptr, INVALID_HANDLE_VALUE, closed, (HANDLE)key, (HANDLE)(uintptr_t)0x12345678};
    for (HANDLE h : bad) {
        SCOPED_TRACE(testing::Message() << "handle " << h);
        // A refused call must leave the output alone, so 99 has to survive.
        DWORD code = 99;
        SetLastError(0);
        EXPECT_FALSE(GetExitCodeThread(h, &code));
        EXPECT_EQ((DWORD)ERROR_INVALID_HANDLE, GetLastError());
        EXPECT_EQ(99u, code);
        SetLastError(0);
        EXPECT_FALSE(TerminateThread(h, 0));
        EXPECT_EQ((DWORD)ERROR_INVALID_HANDLE, GetLastError());
        SetLastError(0);
        // With a timeout of zero, a handle that was wrongly accepted fails the test and does not
        // hang it.
        EXPECT_EQ((DWORD)WAIT_FAILED, WaitForSingleObject(h, 0));
        EXPECT_EQ((DWORD)ERROR_INVALID_HANDLE, GetLastError());
    }
    RegCloseKey(key);
    SetLastError(0);
    EXPECT_EQ(nullptr, CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
    // A flag that is not supported must be refused; ignoring it would start a thread that the
    // caller believes is suspended.
    EXPECT_EQ(nullptr, CreateThread(nullptr, 0, ReturnsParameter, nullptr, CREATE_SUSPENDED, nullptr));
    EXPECT_EQ((DWORD)ERROR_NOT_SUPPORTED, GetLastError());
}

struct Parked {
    std::atomic<wince::ThreadToken *> token{nullptr};
    std::atomic<int> go{0};
    std::atomic<int> wakes{0};
};

DWORD WINAPI ParksUntilGo(LPVOID p)
{
    auto *pk = static_cast<Parked *>(p);
    wince::ThreadToken self = wince::CurrentThreadToken();
    // The token is a local of this routine, and the pointer to it holds only until the routine
    // ends. That is why it is cleared before returning, and why the test copies the token.
    pk->token = &self;
    // Park can return for a reason other than go, so the flag is checked again after each return.
    while (!pk->go.load()) {
        if (wince::Park(INFINITE))
            ++pk->wakes;
    }
    pk->token = nullptr;
    return 7;
}

TEST_F(ThreadTest, ParkedThreadWakesOnUnparkAndOnStop)
{
    Parked pk;
    HANDLE h = StartUntil(ParksUntilGo, &pk, [&] { return pk.token.load() != nullptr; });
    // Copied before go is set: afterwards the routine may return at any time and take its local
    // token with it.
    wince::ThreadToken token = *pk.token.load();
    // The flag comes before the wake-up. In the reverse order the thread could wake, find go still
    // 0 and park again with nobody left to wake it.
    pk.go = 1;
    wince::Unpark(token);
    ASSERT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(h, INFINITE));
    DWORD code = 0;
    GetExitCodeThread(h, &code);
    EXPECT_EQ(7u, code);
    CloseHandle(h);

    Parked forever;
    h = StartUntil(ParksUntilGo, &forever, [&] { return forever.token.load() != nullptr; });
    ASSERT_TRUE(TerminateThread(h, 11));
    GetExitCodeThread(h, &code);
    EXPECT_EQ(11u, code);
    // Being stopped must not look like an Unpark: Park never returned true to this thread.
    EXPECT_EQ(0, forever.wakes.load());
    CloseHandle(h);
}

// A wait on a condition variable of its own, made stoppable by a wake-up.
struct OwnWait {
    std::mutex mu;
    std::condition_variable cv;
    std::atomic<int> registered{0};
};

// Taking and releasing the mutex closes a gap. The thread checks for a stop and begins to wait
// under the same mutex, so it has either not checked yet and will see the stop, or is already
// waiting and gets the notification. Without the lock, the notification could fall between the two
// and be lost.
void WakeOwnWait(void *context)
{
    auto *w = static_cast<OwnWait *>(context);
    { std::lock_guard<std::mutex> lock(w->mu); }
    w->cv.notify_all();
}

DWORD WINAPI WaitsOnItsOwnCondition(LPVOID p)
{
    auto *w = static_cast<OwnWait *>(p);
    // Registered before the test is told, so that TerminateThread finds the wake-up in place.
    wince::SetStopWakeup(WakeOwnWait, w);
    w->registered = 1;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(w->mu);
            if (!wince::StopRequested())
                w->cv.wait(lock);
        }
        // Stands outside the block on purpose: the mutex is released by then, so a thread that
        // ends here does not hold it.
        wince::StopPoint();
    }
}

TEST_F(ThreadTest, StopWakesAWaitOnTheThreadsOwnCondition)
{
    OwnWait w;
    DWORD tid = 0;
    HANDLE h = StartUntil(WaitsOnItsOwnCondition, &w, [&] { return w.registered == 1; }, &tid);
    ASSERT_TRUE(TerminateThread(h, 4));
    DWORD code = 0;
    GetExitCodeThread(h, &code);
    EXPECT_EQ(4u, code);
    // The ended thread's wake-up is gone with it.
    EXPECT_FALSE(wince::WakeForStop(tid));
    CloseHandle(h);
}

// What a thread owns is released by thread-local destructors; the thread's
// id is still its own there, also when it was stopped.
struct EndOfThread {
    // Stays null in threads that do not ask for a record, and the destructor then writes nothing.
    std::atomic<DWORD> *id_at_end = nullptr;
    ~EndOfThread()
    {
        if (id_at_end)
            *id_at_end = GetCurrentThreadId();
    }
};
thread_local EndOfThread t_end_of_thread;

struct IdAtEnd {
    std::atomic<DWORD> id{0};
    std::atomic<int> started{0};
};

DWORD WINAPI RecordsItsIdAtItsEnd(LPVOID p)
{
    auto *r = static_cast<IdAtEnd *>(p);
    // Each thread has its own copy of this object, so the pointer is set from within the thread,
    // before the test is told that it may terminate it.
    t_end_of_thread.id_at_end = &r->id;
    r->started = 1;
    Sleep(INFINITE);
    return 0;
}

TEST_F(ThreadTest, ThreadLocalDestructorsStillSeeTheThreadsId)
{
    IdAtEnd r;
    DWORD tid = 0;
    HANDLE h = StartUntil(RecordsItsIdAtItsEnd, &r, [&] { return r.started == 1; }, &tid);
    ASSERT_TRUE(TerminateThread(h, 0));
    // Read without any waiting: the destructors must have run by the time TerminateThread returns.
    EXPECT_EQ(tid, r.id.load());
    CloseHandle(h);
}

TEST_F(ThreadTest, UnparkBeforeParkIsNotLost)
{
    wince::ThreadToken self = wince::CurrentThreadToken();
    // An early wake-up is kept for the next Park, which returns true at once; if it were lost, the
    // endless Park would hang. It is good for one Park, so the second finds nothing and times out
    // after 1 ms with false.
    wince::Unpark(self);
    EXPECT_TRUE(wince::Park(INFINITE));
    EXPECT_FALSE(wince::Park(1));
}

}  // namespace
