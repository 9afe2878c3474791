// Messages: sending on one thread and across threads, posting, retrieval
// and its filters, the quit request, a window or thread that goes away while
// a sender waits, idle detection and the message trace.

#include <windows.h>
#include <pthread.h>

#include <atomic>
#include <set>

#include "coredll/kernel/threadstop.h"
#include "msgsequence.h"

using msgseq::Latch;
using msgseq::Seen;
using msgseq::TheLog;
using msgseq::UiThread;
using Seq = std::vector<std::string>;

namespace {

// Sends and posts messages to windows whose procedure records what it receives, then checks
// answers, order and handling thread. Make creates such a window on the calling thread, SetHandler
// supplies the answers, and TheLog gathers the messages of the test's threads in one sequence.
// UiThread runs a message loop on a second thread, while Latch and WaitForThreadIdle put the steps
// of different threads in order. Handlers and thread bodies capture the test's locals by
// reference, so a local written on another thread is read only after a latch, a join, an answered
// send or an idle wait.
class MessageTest : public msgseq::UserTest {};

// The value is 0x400 + 100 = 0x464, the number to look for in the logged sequences; WM_PROBE + 1
// appears as 0x465.
constexpr UINT WM_PROBE = WM_USER + 100;

// Leaves out the system messages below WM_USER, such as those a window gets while it is created or
// destroyed.
bool Probe(const Seen &s) { return s.msg >= WM_USER; }

// Waits on this thread until a message sent from another thread is queued
// for it, without handling it.
bool WaitForIncomingSend(int ms = 5000)
{
    for (int i = 0; i < ms; ++i) {
        // The high word tells what is in the queue now, while the low word tells what has arrived
        // since the last call. Reading the high word lets the loop ask again without losing a
        // message that is still waiting.
        if (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE)
            return true;
        Sleep(1);
    }
    return false;
}

}  // namespace

TEST_F(MessageTest, SendOnTheOwnerThreadIsADirectCallAndPostedMessagesWaitForRetrieval)
{
    HWND h = Make("w");
    // Starts as TRUE so that the FALSE expected later must come from the handler.
    BOOL in_send = TRUE;
    SetHandler([&](HWND, UINT msg, WPARAM w, LPARAM l, LRESULT *r) {
        if (msg < WM_USER)
            return false;
        in_send = InSendMessage();
        *r = (LRESULT)(w + l);
        return true;
    });
    // Drops what creating the window logged, so the sequences below hold just this test's
    // messages. The name is given again afterwards.
    TheLog().Clear();
    TheLog().Name(h, "w");
    // Posted before the send but handled after it: the send calls the window procedure directly
    // and does not go through the queue.
    EXPECT_TRUE(PostMessageW(h, WM_USER + 1, 1, 0));
    EXPECT_EQ(7, SendMessageW(h, WM_USER, 3, 4));
    EXPECT_FALSE(in_send);
    EXPECT_EQ((Seq{"w:0x400"}), TheLog().Sequence());  // the posted one waits
    MSG m;
    ASSERT_EQ(TRUE, GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(h, m.hwnd);
    EXPECT_EQ((UINT)WM_USER + 1, m.message);
    EXPECT_EQ(1u, m.wParam);
    EXPECT_EQ(m.time, GetMessageTime());
    // The handler answers w + l, here 1 + 0, and DispatchMessageW passes that answer back.
    EXPECT_EQ(1, DispatchMessageW(&m));
    EXPECT_EQ((Seq{"w:0x400", "w:0x401"}), TheLog().Sequence());
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageTest, RetrievalTakesTheMessagesItsFilterNamesInTheOrderPosted)
{
    HWND parent = Make("parent");
    HWND child = Make("child", WS_CHILD, parent);
    HWND other = Make("other");
    // The null window makes a thread message. WM_TIMER lies below WM_USER, so the range case can
    // show that it is left out although it was posted in between.
    struct Post {
        HWND hwnd;
        UINT msg;
    } posts[] = {{other, WM_USER + 1}, {child, WM_USER + 2}, {nullptr, WM_USER + 3}, {parent, WM_USER + 4},
                 {parent, WM_TIMER}, {other, WM_USER + 5}};
    // A min and max of 0 mean no range. The window value -1 selects only messages that belong to
    // no window.
    struct Case {
        const char *what;
        HWND filter;
        UINT min, max;
        std::vector<UINT> want;
    } cases[] = {
        {"everything", nullptr, 0, 0, {WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_USER + 4, WM_TIMER, WM_USER + 5}},
        {"a window and its children", parent, 0, 0, {WM_USER + 2, WM_USER + 4, WM_TIMER}},
        {"a child alone", child, 0, 0, {WM_USER + 2}},
        {"thread messages", (HWND)(LONG_PTR)-1, 0, 0, {WM_USER + 3}},
        {"a range", nullptr, WM_USER + 2, WM_USER + 4, {WM_USER + 2, WM_USER + 3, WM_USER + 4}},
        {"a range of one window", parent, WM_TIMER, WM_TIMER, {WM_TIMER}},
    };
    // Every case posts the whole set again, and the last loop empties what its filter passed over,
    // so the next case starts with an empty queue.
    for (const Case &c : cases) {
        for (const Post &p : posts)
            ASSERT_TRUE(PostMessageW(p.hwnd, p.msg, 0, 0));
        MSG m;
        // PM_NOREMOVE shows the first match and leaves it.
        ASSERT_TRUE(PeekMessageW(&m, c.filter, c.min, c.max, PM_NOREMOVE)) << c.what;
        EXPECT_EQ(c.want[0], m.message) << c.what;
        std::vector<UINT> got;
        while (PeekMessageW(&m, c.filter, c.min, c.max, PM_REMOVE))
            got.push_back(m.message);
        EXPECT_EQ(c.want, got) << c.what;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
}

TEST_F(MessageTest, QuitComesAfterThePostedMessagesAndEndsGetMessage)
{
    HWND h = Make("w");
    PostMessageW(h, WM_USER, 0, 0);
    PostQuitMessage(3);
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ((UINT)WM_USER, m.message);
    EXPECT_EQ(TRUE, GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ((UINT)WM_USER, m.message);
    // Looking with PM_NOREMOVE must not use up the quit request, or the GetMessageW below would
    // wait for ever.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));  // the quit request stays
    EXPECT_EQ((UINT)WM_QUIT, m.message);
    EXPECT_EQ(FALSE, GetMessageW(&m, h, 0, 0));  // whatever the window filter
    EXPECT_EQ((UINT)WM_QUIT, m.message);
    EXPECT_EQ(3u, m.wParam);
    // GetMessageW has taken the quit request, so the queue is now empty.
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));

    // A bad window filter fails at once instead of waiting for ever.
    HWND other_thread_window = nullptr;
    // The window handle is used right after this line, so the test relies on the constructor
    // returning only once the set-up callback has run on the new thread.
    UiThread ui([&] { other_thread_window = Make("theirs"); });
    SetLastError(0);
    // The error result is -1, which counts as true; a loop has to test for a value above 0, as
    // EndInsideHandler does.
    EXPECT_EQ(-1, GetMessageW(&m, other_thread_window, 0, 0));
    EXPECT_EQ((DWORD)ERROR_INVALID_WINDOW_HANDLE, GetLastError());
    EXPECT_EQ(-1, GetMessageW(nullptr, nullptr, 0, 0));
}

TEST_F(MessageTest, CrossThreadSendIsHandledInsideTheOwnersGetMessage)
{
    HWND h = nullptr;
    BOOL in_send = FALSE;
    SetHandler([&](HWND, UINT msg, WPARAM w, LPARAM l, LRESULT *r) {
        if (msg != WM_PROBE)
            return false;
        in_send = InSendMessage();
        *r = (LRESULT)(w * 10 + l);
        return true;
    });
    UiThread ui([&] { h = Make("worker", WS_POPUP); });
    // The owner must already be waiting in its loop, so that the send is handled inside its
    // GetMessageW and not earlier.
    ASSERT_TRUE(wince::WaitForThreadIdle(ui.tid(), 5000));
    // The answer is 1355 * 10 + 2 = 13552, so both parameters and the result have to cross between
    // the threads intact.
    EXPECT_EQ(1355 * 10 + 2, SendMessageW(h, WM_PROBE, 1355, 2));
    EXPECT_TRUE(in_send);
    auto seen = TheLog().All();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(ui.tid(), seen.back().tid);  // handled on the owner's thread
    EXPECT_EQ(ui.tid(), GetWindowThreadProcessId(h, nullptr));
    EXPECT_TRUE(wince::WaitForThreadIdle(ui.tid(), 5000));
    ui.Quit();
    EXPECT_FALSE(IsWindow(h));  // the thread's windows ended with it
}

TEST_F(MessageTest, CrossThreadSendIsHandledInsidePeekMessageWithAndWithoutRemoval)
{
    SetHandler([](HWND, UINT msg, WPARAM w, LPARAM, LRESULT *r) {
        *r = (LRESULT)w + 1;
        return msg == WM_PROBE;
    });
    for (UINT flags : {(UINT)PM_REMOVE, (UINT)PM_NOREMOVE}) {
        TheLog().Clear();
        std::atomic<bool> stop{false};
        std::atomic<int> peeked_posted{0};
        HWND h = nullptr;
        Latch ready;
        // The owner runs a bare PeekMessageW loop and dispatches nothing, so a probe can reach the
        // window only from inside the peek itself.
        std::thread owner([&] {
            h = Make("peeker");
            PostMessageW(h, WM_USER + 9, 0, 0);  // under PM_NOREMOVE it stays queued
            ready.Open();
            MSG m;
            while (!stop) {
                // With PM_REMOVE the posted message is found once; with PM_NOREMOVE it is found
                // again on later passes, which is why the count is only checked to be at least 1.
                if (PeekMessageW(&m, nullptr, 0, 0, flags) && m.message == WM_USER + 9)
                    peeked_posted++;
                Sleep(1);
            }
            DestroyWindow(h);
        });
        ASSERT_TRUE(ready.Wait());
        EXPECT_EQ(41, SendMessageW(h, WM_PROBE, 40, 0)) << flags;
        DWORD_PTR result = 0;
        EXPECT_TRUE(SendMessageTimeoutW(h, WM_PROBE, 76, 0, SMTO_NORMAL, 5000, &result)) << flags;
        EXPECT_EQ(77u, result);
        // Set after both sends have been answered. If the owner stopped peeking sooner, a send
        // would have nobody to handle it.
        stop = true;
        owner.join();
        EXPECT_GE(peeked_posted.load(), 1);
        auto probes = TheLog().Sequence([](const Seen &s) { return s.msg == WM_PROBE; });
        EXPECT_EQ((Seq{"peeker:0x464", "peeker:0x464"}), probes) << flags;
    }
}

TEST_F(MessageTest, TwoThreadsSendingToEachOtherDoNotDeadlock)
{
    constexpr int kRounds = 200;
    HWND wa = nullptr, wb = nullptr;
    Latch made_a, made_b;
    std::atomic<int> finished{0};
    // A message to one thread's window makes its handler send back to the
    // other thread's window, which must be handled while that one waits.
    SetHandler([&](HWND h, UINT msg, WPARAM w, LPARAM l, LRESULT *r) {
        if (msg == WM_PROBE) {
            // Example: thread a sends 5 to wb, whose handler sends 5 back to wa. Thread a handles
            // that while it waits and answers 10, and the first send returns 10 + 1 = 11.
            HWND back = h == wa ? wb : wa;
            *r = SendMessageW(back, WM_PROBE + 1, w, 0) + 1;
            return true;
        }
        if (msg == WM_PROBE + 1) {
            *r = (LRESULT)w * 2;
            return true;
        }
        return false;
    });
    auto body = [&](HWND *mine, Latch *made, Latch *other_made, HWND *theirs) {
        *mine = Make(mine == &wa ? "a" : "b");
        made->Open();
        // The other window's handle is written by the other thread, so it may be read only after
        // that thread's latch opens.
        other_made->Wait();
        int bad = 0;
        for (int i = 0; i < kRounds; ++i)
            if (SendMessageW(*theirs, WM_PROBE, (WPARAM)i, 0) != (LRESULT)i * 2 + 1)
                ++bad;
        EXPECT_EQ(0, bad);
        finished++;
        // Keep answering until the other thread is done too.
        MSG m;
        // Sent messages are handled inside PeekMessageW, so a thread that finished first and
        // stopped peeking would leave the other's sends unanswered.
        while (finished < 2)
            PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
        DestroyWindow(*mine);
    };
    std::thread a(body, &wa, &made_a, &made_b, &wb);
    std::thread b(body, &wb, &made_b, &made_a, &wa);
    a.join();
    b.join();
    // Two threads, 200 rounds and two messages in a round make 800, which is 200 * 4.
    EXPECT_EQ((size_t)kRounds * 4, TheLog().Sequence(Probe).size());
}

TEST_F(MessageTest, WindowDestroyedWhileAMessageToItWaitsAnswersZero)
{
    HWND h = nullptr;
    Latch ready, senders_back;
    std::atomic<int> back{0};
    std::thread owner([&] {
        h = Make("doomed");
        ready.Open();
        // Returns once the first send is queued. A sender that comes after the destruction is to
        // get the same zero answer.
        EXPECT_TRUE(WaitForIncomingSend());
        DestroyWindow(h);
        // The senders are released by the destruction, not by a later look
        // at the queue.
        EXPECT_TRUE(senders_back.Wait());
        MSG m;
        PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE);
    });
    ASSERT_TRUE(ready.Wait());
    // The starting values differ from the expected ones, so each check shows that the call wrote
    // its result.
    LRESULT plain = -1;
    DWORD_PTR timed = 99;
    BOOL timed_ok = TRUE;
    DWORD timed_error = 0;
    std::thread s1([&] {
        plain = SendMessageW(h, WM_PROBE, 0, 0);
        if (++back == 2)
            senders_back.Open();
    });
    std::thread s2([&] {
        timed_ok = (BOOL)SendMessageTimeoutW(h, WM_PROBE, 0, 0, SMTO_NORMAL, 10000, &timed);
        // Read on the sending thread, because the last error belongs to the thread that made the
        // call.
        timed_error = GetLastError();
        if (++back == 2)
            senders_back.Open();
    });
    s1.join();
    s2.join();
    owner.join();
    EXPECT_EQ(0, plain);
    EXPECT_FALSE(timed_ok);
    EXPECT_EQ(0u, timed);
    EXPECT_EQ((DWORD)ERROR_INVALID_WINDOW_HANDLE, timed_error);
    EXPECT_TRUE(TheLog().Sequence(Probe).empty());  // the window never saw them
}

TEST_F(MessageTest, AThreadThatEndsReleasesTheSendersWaitingOnIt)
{
    HWND h = nullptr;
    Latch ready;
    std::thread owner([&] {
        h = Make("leaving");
        ready.Open();
        EXPECT_TRUE(WaitForIncomingSend());
        Sleep(20);  // let the other senders queue up too
    });              // ends without looking at its queue
    ASSERT_TRUE(ready.Wait());
    std::vector<std::thread> senders;
    std::atomic<int> zero_answers{0};
    for (int i = 0; i < 3; ++i)
        senders.emplace_back([&] {
            if (SendMessageW(h, WM_PROBE, 0, 0) == 0)
                zero_answers++;
        });
    // The senders are joined before the owner, so they must be released by its ending and not by
    // anything this thread does.
    for (auto &s : senders)
        s.join();
    owner.join();
    EXPECT_EQ(3, zero_answers.load());
    EXPECT_FALSE(IsWindow(h));
    EXPECT_TRUE(TheLog().Sequence(Probe).empty());
    // A send to a window that is already gone fails at once, and the error tells this zero from a
    // handler's own zero.
    SetLastError(0);
    EXPECT_EQ(0, SendMessageW(h, WM_PROBE, 0, 0));
    EXPECT_EQ((DWORD)ERROR_INVALID_WINDOW_HANDLE, GetLastError());
}

namespace {

// Thread body for pthread_create. The argument points to where the window handle goes and to the
// latch that announces it; both live on the test's stack, so the test joins the thread before it
// returns. The loop ends on a quit (0) and on an error (-1).
void *EndInsideHandler(void *arg)
{
    auto *made = static_cast<std::pair<HWND *, Latch *> *>(arg);
    *made->first = CreateWindowExW(0, msgseq::kRecClass, nullptr, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                   nullptr);
    made->second->Open();
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0)
        DispatchMessageW(&m);
    return nullptr;
}

}  // namespace

TEST_F(MessageTest, AThreadThatEndsInsideAHandlerReleasesItsSender)
{
    SetHandler([](HWND, UINT msg, WPARAM, LPARAM, LRESULT *) {
        // The thread ends in the middle of the sender's message, after it was taken from the queue
        // and before it has an answer.
        if (msg == WM_PROBE)
            pthread_exit(nullptr);  // as a stopped thread ends at its next platform call
        return false;
    });
    HWND h = nullptr;
    Latch made;
    std::pair<HWND *, Latch *> arg(&h, &made);
    pthread_t t;
    ASSERT_EQ(0, pthread_create(&t, nullptr, EndInsideHandler, &arg));
    ASSERT_TRUE(made.Wait());
    DWORD_PTR result = 5;
    EXPECT_FALSE(SendMessageTimeoutW(h, WM_PROBE, 0, 0, SMTO_NORMAL, 10000, &result));
    // This error, and not ERROR_TIMEOUT, shows that the end of the thread released the sender
    // before the ten seconds were up.
    EXPECT_EQ((DWORD)ERROR_INVALID_WINDOW_HANDLE, GetLastError());
    EXPECT_EQ(0u, result);
    pthread_join(t, nullptr);
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(MessageTest, SendMessageTimeoutGivesUpOnABusyThreadAndTheMessageIsNeverDelivered)
{
    Latch hold, release;
    SetHandler([&](HWND, UINT msg, WPARAM, LPARAM, LRESULT *) {
        if (msg == WM_USER + 1) {
            hold.Open();
            release.Wait();  // busy: not looking at its queue
        }
        return false;
    });
    HWND h = nullptr;
    UiThread ui([&] { h = Make("busy"); });
    PostMessageW(h, WM_USER + 1, 0, 0);
    // The owner must be inside its handler before the probe is sent, or it could still answer in
    // time.
    ASSERT_TRUE(hold.Wait());
    DWORD_PTR result = 1;
    SetLastError(0);
    EXPECT_FALSE(SendMessageTimeoutW(h, WM_PROBE, 0, 0, SMTO_NORMAL, 50, &result));
    EXPECT_EQ((DWORD)ERROR_TIMEOUT, GetLastError());
    EXPECT_EQ(0u, result);
    release.Open();
    // Once idle, the owner has worked through its queue, so a probe left there would have shown up
    // in the log.
    ASSERT_TRUE(wince::WaitForThreadIdle(ui.tid(), 5000));
    EXPECT_EQ((Seq{"busy:0x401"}), TheLog().Sequence(Probe));  // the timed-out message was withdrawn
}

TEST_F(MessageTest, ReplyMessageLetsTheSenderGoOnWhileTheHandlerRuns)
{
    // Opened by the test only after SendMessageW returns. The handler waits for it, so the test
    // passes only if ReplyMessage lets the sender go while the handler is still running.
    Latch sender_back;
    DWORD before = 0, after = 0;
    BOOL replied_twice = TRUE;
    SetHandler([&](HWND, UINT msg, WPARAM, LPARAM, LRESULT *r) {
        if (msg != WM_PROBE)
            return false;
        before = InSendMessageEx(nullptr);
        ReplyMessage(42);
        after = InSendMessageEx(nullptr);
        EXPECT_TRUE(sender_back.Wait());
        // The flag starts as TRUE and is cleared here, so it shows that the handler got past the
        // wait; ReplyMessage itself is called once.
        replied_twice = FALSE;
        *r = 7;  // too late: the sender has its answer
        return true;
    });
    HWND h = nullptr;
    UiThread ui([&] { h = Make("replier"); });
    // The answer is 42 from ReplyMessage and not the 7 stored later.
    EXPECT_EQ(42, SendMessageW(h, WM_PROBE, 0, 0));
    sender_back.Open();
    // Waits for the handler to finish, since it writes the values checked below on the other
    // thread.
    ASSERT_TRUE(wince::WaitForThreadIdle(ui.tid(), 5000));
    EXPECT_EQ((DWORD)ISMEX_SEND, before);
    EXPECT_EQ((DWORD)(ISMEX_SEND | ISMEX_REPLIED), after);
    EXPECT_FALSE(replied_twice);
    EXPECT_FALSE(ReplyMessage(1));  // not inside a sent message here
    EXPECT_EQ((DWORD)ISMEX_NOSEND, InSendMessageEx(nullptr));
}

TEST_F(MessageTest, ThreadMessagesAndQuitReachTheThreadsLoop)
{
    std::vector<UINT> taken;
    std::mutex mu;
    // There is no set-up, so this thread has no window from the test; the second callback gets the
    // messages its loop takes.
    UiThread ui({}, [&](const MSG &m) {
        std::lock_guard<std::mutex> lock(mu);
        taken.push_back(m.message);
        // The quit code travels in wParam: the 9 posted below becomes the thread's exit code.
        if (m.message == WM_USER + 2)
            PostQuitMessage((int)m.wParam);
    });
    EXPECT_TRUE(PostThreadMessageW(ui.tid(), WM_USER + 1, 0, 0));
    EXPECT_TRUE(PostThreadMessageW(ui.tid(), WM_USER + 2, 9, 0));
    // The loop ends through the thread's own quit request. After the join nothing else touches the
    // list, so it is read without the lock.
    ui.Join();  // it quits by itself
    EXPECT_EQ(9, ui.exit_code());
    EXPECT_EQ((std::vector<UINT>{WM_USER + 1, WM_USER + 2}), taken);

    SetLastError(0);
    EXPECT_FALSE(PostThreadMessageW(ui.tid(), WM_USER, 0, 0));  // it has ended
    EXPECT_EQ((DWORD)ERROR_INVALID_THREAD_ID, GetLastError());
    SetLastError(0);
    EXPECT_FALSE(PostThreadMessageW(0x7FFFFFF0u, WM_USER, 0, 0));
    EXPECT_EQ((DWORD)ERROR_INVALID_THREAD_ID, GetLastError());
}

TEST_F(MessageTest, WaitForThreadIdleReturnsOnceTheActionIsHandled)
{
    std::atomic<bool> handled{false};
    SetHandler([&](HWND, UINT msg, WPARAM, LPARAM, LRESULT *) {
        if (msg == WM_PROBE) {
            // The delays here and in the loop callback make the work take long enough for an idle
            // wait that returns too early to be noticed.
            Sleep(50);
            // A null window makes it a thread message, so it reaches the loop callback and not
            // this handler.
            PostMessageW(nullptr, WM_USER + 1, 0, 0);  // and a follow-up it posts itself
        }
        return false;
    });
    std::atomic<int> follow_ups{0};
    HWND h = nullptr;
    UiThread ui([&] { h = Make("ui"); },
                [&](const MSG &m) {
                    if (m.message == WM_USER + 1) {
                        Sleep(20);
                        follow_ups++;
                        handled = true;
                    }
                });
    ASSERT_TRUE(wince::WaitForThreadIdle(ui.tid(), 5000));
    PostMessageW(h, WM_PROBE, 0, 0);
    // The thread was idle a moment ago. This wait must not be satisfied by that earlier state, but
    // only after the posted message and its follow-up are done.
    ASSERT_TRUE(wince::WaitForThreadIdle(ui.tid(), 5000));
    EXPECT_TRUE(handled);
    EXPECT_EQ(1, follow_ups.load());

    // A thread that is not waiting for messages is not idle; nor is one
    // that does not exist or has ended.
    Latch release;
    DWORD busy_tid = 0;
    Latch started;
    // This thread looks at its queue once and then blocks on a latch. It has used messages but is
    // not waiting for them, so it must not count as idle.
    std::thread busy([&] {
        busy_tid = GetCurrentThreadId();
        MSG m;
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
        started.Open();
        release.Wait();
    });
    started.Wait();
    EXPECT_FALSE(wince::WaitForThreadIdle(busy_tid, 30));
    release.Open();
    busy.join();
    EXPECT_FALSE(wince::WaitForThreadIdle(busy_tid, 30));
    EXPECT_FALSE(wince::WaitForThreadIdle(0x7FFFFFF0u, 30));
}

TEST_F(MessageTest, EightSendersToOneWindowAreEachAnsweredAndSeenOnce)
{
    constexpr int kThreads = 8, kEach = 250;
    // The answer holds both parameters: i = 3 from sender 2 gives 3002. Sender numbers stay below
    // 1000, so no two sends share an answer, and one given to the wrong sender is counted.
    SetHandler([](HWND, UINT msg, WPARAM w, LPARAM l, LRESULT *r) {
        if (msg != WM_PROBE)
            return false;
        *r = (LRESULT)(w * 1000 + (WPARAM)l);
        return true;
    });
    HWND h = nullptr;
    UiThread ui([&] { h = Make("worker"); });
    std::vector<std::thread> senders;
    std::atomic<int> wrong{0};
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                if (SendMessageW(h, WM_PROBE, (WPARAM)i, t) != (LRESULT)i * 1000 + t)
                    wrong++;
        });
    for (auto &s : senders)
        s.join();
    EXPECT_EQ(0, wrong.load());
    // There are 8 * 250 = 2000 different pairs. With 2000 probes logged and 2000 pairs in the set,
    // no message was lost or handled twice.
    std::set<std::pair<WPARAM, LPARAM>> once;
    size_t probes = 0;
    for (const Seen &s : TheLog().All()) {
        if (s.msg != WM_PROBE)
            continue;
        ++probes;
        once.insert({s.wParam, s.lParam});
        EXPECT_EQ(ui.tid(), s.tid);
    }
    EXPECT_EQ((size_t)kThreads * kEach, probes);
    EXPECT_EQ((size_t)kThreads * kEach, once.size());
}

TEST_F(MessageTest, BroadcastReachesEveryTopLevelWindowOfEveryThread)
{
    HWND mine = Make("mine");
    HWND child = Make("child", WS_CHILD, mine);
    HWND theirs = nullptr;
    UiThread ui([&] { theirs = Make("theirs"); });
    TheLog().Clear();
    TheLog().Name(mine, "mine");
    TheLog().Name(child, "child");
    TheLog().Name(theirs, "theirs");
    SendMessageW(HWND_BROADCAST, WM_PROBE, 0, 0);
    auto seq = TheLog().Sequence(Probe);
    // The order in which a broadcast visits the windows is not part of the test, so the log is
    // sorted. The child must be absent, as only top-level windows are reached.
    std::sort(seq.begin(), seq.end());
    EXPECT_EQ((Seq{"mine:0x464", "theirs:0x464"}), seq);
}

TEST_F(MessageTest, TranslateMessageTurnsKeysIntoCharacters)
{
    HWND h = Make("keys");
    struct Case {
        WPARAM vk;
        WCHAR ch;  // 0: no character
    } cases[] = {{'5', u'5'}, {'A', u'a'}, {VK_TSTAR, u'*'}, {VK_TPOUND, u'#'}, {VK_RETURN, u'\r'},
                 {VK_BACK, 0x08}, {VK_F3, 0}, {VK_TEND, 0}};
    for (const Case &c : cases) {
        // The key message is built by hand and not queued, so anything the peeks find was put
        // there by TranslateMessage.
        MSG key = {h, WM_KEYDOWN, c.vk, 1, 0, {0, 0}};
        // TRUE means that it was a key message, not that a character came out: VK_F3 gives TRUE as
        // well and queues nothing.
        EXPECT_TRUE(TranslateMessage(&key));
        MSG m;
        if (c.ch) {
            ASSERT_TRUE(PeekMessageW(&m, h, 0, 0, PM_REMOVE)) << c.vk;
            EXPECT_EQ((UINT)WM_CHAR, m.message);
            EXPECT_EQ((WPARAM)c.ch, m.wParam);
        }
        EXPECT_FALSE(PeekMessageW(&m, h, 0, 0, PM_REMOVE)) << c.vk;
    }
    MSG up = {h, WM_KEYUP, '5', 1, 0, {0, 0}};
    EXPECT_TRUE(TranslateMessage(&up));
    MSG other = {h, WM_USER, '5', 1, 0, {0, 0}};
    EXPECT_FALSE(TranslateMessage(&other));
}

TEST_F(MessageTest, MessageTraceLogsSendsAndPostsWhenTurnedOn)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = msgseq::RecordingProc;
    wc.lpszClassName = u"DialStageWorkerCls";
    ASSERT_NE(0, RegisterClassW(&wc));
    HWND worker = nullptr;
    UiThread ui([&] {
        worker = CreateWindowExW(0, u"DialStageWorkerCls", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                 nullptr);
    });
    // Sent while the trace is off; the count of 3 further down would also give it away if it were
    // logged late.
    SendMessageW(worker, WM_USER + 331, 5, 0);
    device::FlushEvents();
    EXPECT_TRUE(testing_support::Events("msg").empty());  // off by default

    // The setting takes effect on a thread and a window that already exist.
    ASSERT_TRUE(store()->SetSetting("trace.messages", "1"));
    SendMessageW(worker, WM_USER + 331, 7, (LPARAM)0x1234);
    PostMessageW(worker, WM_USER + 341, 0, 0);
    PostThreadMessageW(ui.tid(), WM_USER + 1, 2, 3);
    device::FlushEvents();
    auto events = testing_support::Events("msg");
    // One send, one window post and one thread post. The numbers are logged in hex: WM_USER + 331
    // is 0x54b and WM_USER + 341 is 0x555.
    ASSERT_EQ(3u, events.size());
    char hwnd[32];
    snprintf(hwnd, sizeof hwnd, "0x%llx", (unsigned long long)(uintptr_t)worker);
    std::string thread = std::to_string(ui.tid());
    EXPECT_EQ("msg.send", events[0].kind);
    EXPECT_EQ(std::string("hwnd=") + hwnd + " class=\"DialStageWorkerCls\" thread=" + thread +
                  " msg=0x54b wparam=0x7 lparam=0x1234",
              events[0].details);
    EXPECT_EQ("msg.post", events[1].kind);
    EXPECT_EQ(std::string("hwnd=") + hwnd + " class=\"DialStageWorkerCls\" thread=" + thread +
                  " msg=0x555 wparam=0x0 lparam=0x0",
              events[1].details);
    EXPECT_EQ("msg.post", events[2].kind);
    // A thread message has no window, so the handle is 0 and the class part is left out.
    EXPECT_EQ("hwnd=0x0 thread=" + thread + " msg=0x401 wparam=0x2 lparam=0x3", events[2].details);
    // The thread and its window must be gone first, because a class that still has a window cannot
    // be unregistered.
    ui.Quit();
    EXPECT_TRUE(UnregisterClassW(u"DialStageWorkerCls", nullptr));
}

TEST_F(MessageTest, MsgWaitForMultipleObjectsWakesForInputThatCameSinceTheLastLook)
{
    HWND h = Make("w");
    MSG m;
    // Looks at the queue once, so that whatever is there already no longer counts as new input.
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
    // With no handles to wait on, a return of WAIT_OBJECT_0 + 0 stands for input, so WAIT_OBJECT_0
    // below means that a message came.
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT));

    std::thread poster([&] {
        Sleep(20);
        PostMessageW(h, WM_USER, 0, 0);
    });
    EXPECT_EQ((DWORD)WAIT_OBJECT_0, MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_POSTMESSAGE));
    poster.join();
    // The wait itself does not count as a look: the posted message is still new, and even a zero
    // timeout reports it.
    EXPECT_EQ((DWORD)WAIT_OBJECT_0, MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT));
    // Once the thread has looked, a message it left queued is not new.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT));
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_TIMER));
    PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE);

    SetTimer(h, 1, 10, nullptr);
    EXPECT_EQ((DWORD)WAIT_OBJECT_0, MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_TIMER));
    KillTimer(h, 1);

    // A null entry in the handle array makes the call fail at once, with no wait for input.
    HANDLE none = nullptr;
    SetLastError(0);
    EXPECT_EQ((DWORD)WAIT_FAILED, MsgWaitForMultipleObjects(1, &none, FALSE, 0, QS_ALLINPUT));
    EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
}

TEST_F(MessageTest, AStopWakeUpWithdrawsAQueuedSendButWaitsForOneBeingHandled)
{
    // The first pair of latches keeps the receiver away from its queue, the second holds it inside
    // the probe's handler. They set up the two moments at which a stop can meet a send.
    Latch busy, unbusy, handling, finish;
    SetHandler([&](HWND, UINT msg, WPARAM, LPARAM, LRESULT *r) {
        if (msg == WM_USER + 1) {  // keeps the receiver from its queue
            busy.Open();
            unbusy.Wait();
        }
        if (msg == WM_PROBE + 1) {
            handling.Open();
            finish.Wait();
            *r = 5;
            return true;
        }
        return false;
    });
    HWND receiver = nullptr;
    UiThread ui([&] { receiver = Make("receiver"); });

    // The sender's own thread, with a window of its own.
    HWND sender_window = nullptr;
    DWORD sender_tid = 0;
    Latch sender_ready, withdrawn_back;
    LRESULT withdrawn = -1, handled = -1;
    std::atomic<bool> handled_back{false};
    // Posted before the sender starts, so its first probe stays in the queue and can still be
    // withdrawn.
    PostMessageW(receiver, WM_USER + 1, 0, 0);
    ASSERT_TRUE(busy.Wait());
    std::thread sender([&] {
        sender_window = Make("sender");
        sender_tid = GetCurrentThreadId();
        sender_ready.Open();
        withdrawn = SendMessageW(receiver, WM_PROBE, 0, 0);  // not taken yet
        withdrawn_back.Open();
        handled = SendMessageW(receiver, WM_PROBE + 1, 0, 0);
        handled_back = true;
        DestroyWindow(sender_window);
    });
    ASSERT_TRUE(sender_ready.Wait());
    EXPECT_TRUE(wince::WakeForStop(sender_tid));
    ASSERT_TRUE(withdrawn_back.Wait());
    EXPECT_EQ(0, withdrawn);
    // Only now does the receiver return to its queue. The first probe is gone, so the next one it
    // takes is WM_PROBE + 1.
    unbusy.Open();

    ASSERT_TRUE(handling.Wait());
    EXPECT_TRUE(wince::WakeForStop(sender_tid));
    // Time for a wrongly released sender to set its flag before the check below.
    Sleep(30);
    EXPECT_FALSE(handled_back);  // the receiver may still use the sender's data
    // Meanwhile what is sent to the stopping sender is answered 0 unhandled.
    LRESULT to_sender = -1;
    // Joined at once, so the answer must come while the sender is still blocked in its own send;
    // waiting for it to handle the message would hang here.
    std::thread([&] { to_sender = SendMessageW(sender_window, WM_PROBE + 2, 0, 0); }).join();
    EXPECT_EQ(0, to_sender);
    finish.Open();
    sender.join();
    EXPECT_EQ(5, handled);
    ASSERT_TRUE(wince::WaitForThreadIdle(ui.tid(), 5000));
    TheLog().Name(receiver, "receiver");
    // The withdrawn 0x464 and the 0x466 sent to the stopping sender are both missing, so neither
    // reached a window procedure.
    EXPECT_EQ((Seq{"receiver:0x401", "receiver:0x465"}), TheLog().Sequence(Probe));
    EXPECT_FALSE(wince::WakeForStop(0x7FFFFFF0u));
}
