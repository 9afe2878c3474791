// Threads: CreateThread, ExitThread, TerminateThread, GetExitCodeThread and
// WaitForSingleObject on a thread handle (the ids are in threadid.cpp).
//
// A platform thread is a POSIX thread running the start routine under a
// guard that records its end: the exit code (the routine's result, or the
// code ExitThread or TerminateThread chose), then wakes whoever waits for it.
// TerminateThread is cooperative (threadstop.h): it asks the thread to stop,
// waits until it has ended and reaps it, so when it returns everything the
// thread stored is visible and nothing after its last platform call has run.
// Every end is in the event log (thread.create, thread.end).

#include <windows.h>

#include <dirent.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "../device/eventlog.h"
#include "kernel/handles.h"
#include "kernel/threadstop.h"
#include "platform.h"

namespace {

struct ThreadObject {
    wince::ThreadToken token;
    uint32_t id = 0;
    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID param = nullptr;
    pthread_t pt{};
    bool created = false;

    std::mutex mu;
    bool ended = false;
    bool code_set = false;  // ExitThread or TerminateThread chose the exit code
    DWORD exit_code = STILL_ACTIVE;
    const char *how = "returned";
    std::vector<wince::ThreadToken> waiters;  // parked in a wait for the end

    std::mutex join_mu;
    bool joined = false;

    ~ThreadObject()
    {
        // Nobody waited for the end: let the system reap the thread itself.
        if (created && !joined)
            pthread_detach(pt);
    }
};

// The platform thread running on this thread, if any.
thread_local ThreadObject *t_self = nullptr;

// Records the end of the thread when its start routine returns or its stack
// unwinds (ExitThread, a stop request).
struct EndGuard {
    std::shared_ptr<ThreadObject> obj;
    DWORD result = 0;

    ~EndGuard()
    {
        std::vector<wince::ThreadToken> waiters;
        DWORD code;
        const char *how;
        {
            std::lock_guard<std::mutex> lock(obj->mu);
            if (!obj->code_set)
                obj->exit_code = result;
            obj->ended = true;
            waiters.swap(obj->waiters);
            code = obj->exit_code;
            how = obj->how;
        }
        // A wake-up it left registered would point into its ended frames.
        wince::ClearStopWakeup();
        device::EventBuilder("thread.end").Num("id", obj->id).Num("code", code).Utf8("how", how);
        for (const auto &w : waiters)
            wince::Unpark(w);
        t_self = nullptr;
    }
};

void *ThreadMain(void *arg)
{
    EndGuard guard;
    {
        auto *p = static_cast<std::shared_ptr<ThreadObject> *>(arg);
        guard.obj = std::move(*p);
        delete p;
    }
    wince::AdoptThreadToken(guard.obj->token);
    t_self = guard.obj.get();
    // Asked to stop before it ran a line of its own.
    wince::StopPoint();
    guard.result = guard.obj->start(guard.obj->param);
    return nullptr;
}

// Chooses the exit code unless ExitThread or an earlier TerminateThread did.
// False when the thread has already ended.
bool ChooseEnd(ThreadObject &t, DWORD code, const char *how)
{
    std::lock_guard<std::mutex> lock(t.mu);
    if (t.ended)
        return false;
    if (!t.code_set) {
        t.code_set = true;
        t.exit_code = code;
        t.how = how;
    }
    return true;
}

// Waits (interruptibly) until the thread has ended; false on timeout.
bool WaitEnded(const std::shared_ptr<ThreadObject> &t, DWORD ms)
{
    wince::ThreadToken self = wince::CurrentThreadToken();
    {
        std::lock_guard<std::mutex> lock(t->mu);
        if (t->ended)
            return true;
        t->waiters.push_back(self);
    }
    // Leaves the waiters when the wait ends, also when this thread is stopped
    // while it waits.
    struct Leave {
        ThreadObject &t;
        const wince::ThreadToken &self;
        ~Leave()
        {
            std::lock_guard<std::mutex> lock(t.mu);
            auto it = std::find(t.waiters.begin(), t.waiters.end(), self);
            if (it != t.waiters.end())
                t.waiters.erase(it);
        }
    } leave{*t, self};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(t->mu);
            if (t->ended)
                return true;
        }
        if (ms == INFINITE) {
            wince::Park(INFINITE);
            continue;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        wince::Park((uint32_t)std::min<int64_t>(left.count() + 1, INFINITE - 1));
    }
}

// Waits for the system thread itself to be gone, once it has ended.
void Reap(ThreadObject &t)
{
    std::lock_guard<std::mutex> lock(t.join_mu);
    if (!t.joined) {
        pthread_join(t.pt, nullptr);
        t.joined = true;
    }
}

// The thread of a live thread handle; null, with ERROR_INVALID_HANDLE, when
// it is not one.
std::shared_ptr<ThreadObject> LookupThread(HANDLE h)
{
    auto t = wince::Lookup<ThreadObject>((uintptr_t)h, wince::HandleKind::Thread);
    if (!t)
        SetLastError(ERROR_INVALID_HANDLE);
    return t;
}

}  // namespace

extern "C" {

HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, DWORD dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId)
{
    wince::StopPoint();
    if (!lpStartAddress) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The stack size is a hint, as on the device; a suspended start is not
    // offered (nothing resumes a thread here).
    if (dwCreationFlags & ~(DWORD)STACK_SIZE_PARAM_IS_A_RESERVATION) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    auto obj = std::make_shared<ThreadObject>();
    obj->token = wince::NewThreadToken();
    obj->id = wince::ThreadIdOf(obj->token);
    obj->start = lpStartAddress;
    obj->param = lpParameter;
    uintptr_t h = wince::AllocHandle(wince::HandleKind::Thread, obj);
    if (!h) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    device::EventBuilder("thread.create").Num("id", obj->id).Hex("handle", (uint32_t)h);
    auto *arg = new std::shared_ptr<ThreadObject>(obj);
    if (pthread_create(&obj->pt, nullptr, ThreadMain, arg) != 0) {
        delete arg;
        wince::FreeHandle(h, wince::HandleKind::Thread);
        device::EventBuilder("thread.end").Num("id", obj->id).Utf8("how", "not started");
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    obj->created = true;
    if (lpThreadId)
        *lpThreadId = obj->id;
    return (HANDLE)h;
}

void ExitThread(DWORD dwExitCode)
{
    if (t_self)
        ChooseEnd(*t_self, dwExitCode, "exited");
    wince::EndCurrentThread();
}

BOOL TerminateThread(HANDLE hThread, DWORD dwExitCode)
{
    wince::StopPoint();
    std::shared_ptr<ThreadObject> t = LookupThread(hThread);
    if (!t)
        return FALSE;
    if (t.get() == t_self) {
        ChooseEnd(*t, dwExitCode, "terminated");
        wince::EndCurrentThread();
    }
    if (ChooseEnd(*t, dwExitCode, "terminated")) {
        wince::RequestStop(t->token);
        WaitEnded(t, INFINITE);
    }
    Reap(*t);
    return TRUE;
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode)
{
    wince::StopPoint();
    std::shared_ptr<ThreadObject> t = LookupThread(hThread);
    if (!t)
        return FALSE;
    if (!lpExitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(t->mu);
    *lpExitCode = t->ended ? t->exit_code : (DWORD)STILL_ACTIVE;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds)
{
    wince::StopPoint();
    // Thread handles are the waitable objects so far.
    std::shared_ptr<ThreadObject> t = LookupThread(hHandle);
    if (!t)
        return WAIT_FAILED;
    if (!WaitEnded(t, dwMilliseconds))
        return WAIT_TIMEOUT;
    Reap(*t);
    return WAIT_OBJECT_0;
}

}  // extern "C"

int wince::ProcessThreadCount()
{
    int n = 0;
    if (DIR *d = opendir("/proc/self/task")) {
        while (struct dirent *e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}
