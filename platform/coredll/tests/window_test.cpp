// Windows and classes: creation and destruction sequences, the tree, window
// longs and subclassing, window text, and the refusal of stale handles.

#include <windows.h>

#include <thread>

#include "coredll/platform.h"
#include "msgsequence.h"

using msgseq::Seen;
using msgseq::TheLog;
using Seq = std::vector<std::string>;

namespace {

// Checks the window manager through its public calls: registering classes, creating windows,
// walking the tree, reading and replacing per-window data, and destroying. A typical test installs
// a handler or clears the log, makes the call, then compares the messages the recording procedure
// wrote to TheLog, with handles given readable names. Refusals are judged by the return value and
// GetLastError together, and the error is usually set to 0 first so that an old code cannot pass
// for a new one. Windows belong to the thread that created them, so a few tests start and join a
// second thread.
class WindowTest : public msgseq::UserTest {};

// The life-cycle messages only, so a sequence reads as creation and
// destruction steps.
bool Lifecycle(const Seen &s)
{
    return s.msg == WM_CREATE || s.msg == WM_DESTROY || s.msg == WM_NCDESTROY || s.msg == WM_SIZE ||
           s.msg == WM_MOVE;
}

// For classes whose messages should stay out of TheLog: everything goes straight to default
// handling.
LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

}  // namespace

TEST_F(WindowTest, RegisterClassRefusesBadAndDuplicateClasses)
{
    WNDCLASSW wc = {};
    // With a valid procedure in place, the name clash is the only ground left for refusal.
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = u"recwnd";  // the fixture's class in other case
    SetLastError(0);
    EXPECT_EQ(0, RegisterClassW(&wc));
    EXPECT_EQ((DWORD)ERROR_CLASS_ALREADY_EXISTS, GetLastError());

    // Each row spoils one field and keeps the rest valid, so a failure points at a single check.
    // The first four values are style, procedure, class bytes and window bytes; the class name
    // comes last.
    struct Case {
        const char *what;
        WNDCLASSW wc;
    } cases[] = {
        {"no procedure", {0, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, u"BadA"}},
        {"no name", {0, PlainProc, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
        {"empty name", {0, PlainProc, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, u""}},
        {"negative window bytes", {0, PlainProc, 0, -4, nullptr, nullptr, nullptr, nullptr, nullptr, u"BadB"}},
        {"negative class bytes", {0, PlainProc, -1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, u"BadC"}},
    };
    for (const Case &c : cases) {
        SetLastError(0);
        EXPECT_EQ(0, RegisterClassW(&c.wc)) << c.what;
        EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError()) << c.what;
    }
    SetLastError(0);
    EXPECT_EQ(0, RegisterClassW(nullptr));
    EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
}

TEST_F(WindowTest, ClassesAreFoundByNameOrAtomAndUnregisteredWhenUnused)
{
    WNDCLASSW wc = {};
    wc.style = CS_HREDRAW;
    wc.lpfnWndProc = PlainProc;
    wc.cbWndExtra = 8;
    // An arbitrary value that is only compared, never used as a module. It decides below who may
    // unregister the class.
    wc.hInstance = (HINSTANCE)0x1234;
    // An integer resource packed into the pointer. It has to come back unchanged and must not be
    // read as a string.
    wc.lpszMenuName = MAKEINTRESOURCEW(2604);
    wc.lpszClassName = u"DialStageWorkerCls";
    ATOM atom = RegisterClassW(&wc);
    ASSERT_NE(0, atom);

    WNDCLASSW got = {};
    // Found in another case and with a null instance, although the class was registered under
    // 0x1234.
    ASSERT_TRUE(GetClassInfoW(nullptr, u"dialstageworkercls", &got));
    EXPECT_EQ((UINT)CS_HREDRAW, got.style);
    EXPECT_EQ(&PlainProc, got.lpfnWndProc);
    EXPECT_EQ(8, got.cbWndExtra);
    EXPECT_EQ((HINSTANCE)0x1234, got.hInstance);
    EXPECT_EQ(MAKEINTRESOURCEW(2604), got.lpszMenuName);

    // The atom travels in the low word of the name pointer, so this creation works without the
    // class name.
    HWND h = CreateWindowExW(0, MAKEINTATOM(atom), u"worker", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, h);
    WCHAR name[64];
    // The count leaves out the terminator, and the name comes back in the spelling it was
    // registered with, whatever was used to find the class.
    EXPECT_EQ(18, GetClassNameW(h, name, 64));
    EXPECT_EQ(std::u16string(u"DialStageWorkerCls"), std::u16string(name));
    EXPECT_EQ(4, GetClassNameW(h, name, 5));  // truncated, terminated
    EXPECT_EQ(std::u16string(u"Dial"), std::u16string(name));

    SetLastError(0);
    // A null instance passes the owner check, so the living window is what blocks this call.
    EXPECT_FALSE(UnregisterClassW(u"DialStageWorkerCls", nullptr));
    EXPECT_EQ((DWORD)ERROR_CLASS_HAS_WINDOWS, GetLastError());
    SetLastError(0);
    // The window is still alive here, yet the error is that the class does not exist: the instance
    // is matched before windows are counted.
    EXPECT_FALSE(UnregisterClassW(u"DialStageWorkerCls", (HINSTANCE)0x9999));  // another module's
    EXPECT_EQ((DWORD)ERROR_CLASS_DOES_NOT_EXIST, GetLastError());
    ASSERT_TRUE(DestroyWindow(h));
    EXPECT_TRUE(UnregisterClassW(u"DIALSTAGEWORKERCLS", (HINSTANCE)0x1234));
    SetLastError(0);
    EXPECT_FALSE(UnregisterClassW(u"DialStageWorkerCls", nullptr));
    EXPECT_EQ((DWORD)ERROR_CLASS_DOES_NOT_EXIST, GetLastError());

    SetLastError(0);
    EXPECT_EQ(nullptr, CreateWindowExW(0, u"DialStageWorkerCls", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                       nullptr));
    EXPECT_EQ((DWORD)ERROR_CANNOT_FIND_WND_CLASS, GetLastError());
}

TEST_F(WindowTest, CreationSendsCreateWithItsParametersThenSizeAndMove)
{
    CREATESTRUCTW seen = {};
    std::u16string seen_name, seen_class;
    SetHandler([&](HWND, UINT msg, WPARAM, LPARAM l, LRESULT *) {
        // Keeps the first WM_CREATE only. Once "Title" is stored the name is no longer empty, so
        // the child and the overlapped window made later do not overwrite it.
        if (msg == WM_CREATE && !seen_name.size()) {
            seen = *(CREATESTRUCTW *)l;
            // Copying the structure copies only its pointers, so both strings are taken while the
            // message is still being handled.
            seen_name = seen.lpszName;
            seen_class = seen.lpszClass;
        }
        return false;
    });
    int param = 0;
    HWND parent = CreateWindowExW(WS_EX_TOPMOST, msgseq::kRecClass, u"Title", WS_POPUP | WS_VISIBLE, 10, 20, 200,
                                  100, nullptr, nullptr, (HINSTANCE)0x42, &param);
    ASSERT_NE(nullptr, parent);
    // The messages were logged during creation, before the handle was known. Naming it now still
    // works because names are applied when a sequence is read.
    TheLog().Name(parent, "popup");
    EXPECT_EQ(&param, seen.lpCreateParams);
    EXPECT_EQ((HINSTANCE)0x42, seen.hInstance);
    EXPECT_EQ(10, seen.x);
    EXPECT_EQ(20, seen.y);
    EXPECT_EQ(200, seen.cx);
    EXPECT_EQ(100, seen.cy);
    EXPECT_EQ((LONG)(WS_POPUP | WS_VISIBLE), seen.style);
    EXPECT_EQ((DWORD)WS_EX_TOPMOST, seen.dwExStyle);
    EXPECT_EQ(std::u16string(u"Title"), seen_name);
    EXPECT_EQ(std::u16string(msgseq::kRecClass), seen_class);

    HWND child = Make("child", WS_CHILD, parent, 7);
    ASSERT_NE(nullptr, child);
    // An overlapped window gets its size when it is first shown.
    HWND overlapped = Make("overlapped", WS_OVERLAPPED);
    ASSERT_NE(nullptr, overlapped);
    EXPECT_EQ((Seq{"popup:WM_CREATE", "popup:WM_SIZE", "popup:WM_MOVE", "child:WM_CREATE", "child:WM_SIZE",
                   "child:WM_MOVE", "overlapped:WM_CREATE"}),
              TheLog().Sequence(Lifecycle));
    // The unfiltered log, so indexes 1 and 2 also show that nothing came between the pop-up's
    // WM_CREATE, WM_SIZE and WM_MOVE.
    auto all = TheLog().All();
    // The low word is the width and the high word the height: 200 is 0xC8 and 100 is 0x64, giving
    // 0x006400C8. WM_MOVE packs x and y the same way.
    EXPECT_EQ(MAKELPARAM(200, 100), all[1].lParam);
    EXPECT_EQ(MAKELPARAM(10, 20), all[2].lParam);
    EXPECT_EQ(7, GetWindowLongW(child, GWL_ID));
}

TEST_F(WindowTest, DestructionGoesOwnedFirstThenDestroyDownwardsAndNcDestroyUpwards)
{
    HWND parent = Make("parent");
    HWND child = Make("child", WS_CHILD, parent);
    HWND grandchild = Make("grandchild", WS_CHILD, child);
    HWND sibling = Make("sibling", WS_CHILD, parent);
    HWND owned = Make("owned", WS_POPUP, child);  // owned by child's top-level window: parent
    ASSERT_TRUE(parent && child && grandchild && sibling && owned);
    EXPECT_EQ(parent, GetWindow(owned, GW_OWNER));

    bool children_alive_at_destroy = false, children_gone_at_ncdestroy = false;
    // Samples the tree from inside the parent's own messages, the only moments when the
    // half-destroyed state can be seen. At WM_DESTROY the whole tree still answers to IsWindow; at
    // WM_NCDESTROY only the parent does.
    SetHandler([&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT *) {
        if (h == parent && msg == WM_DESTROY)
            children_alive_at_destroy = IsWindow(child) && IsWindow(grandchild) && IsWindow(sibling);
        if (h == parent && msg == WM_NCDESTROY)
            children_gone_at_ncdestroy = !IsWindow(child) && !IsWindow(grandchild) && IsWindow(parent);
        return false;
    });
    // Drops the creation messages, so the unfiltered sequence below holds nothing but the
    // destruction.
    TheLog().Clear();
    TheLog().Name(parent, "parent");
    TheLog().Name(child, "child");
    TheLog().Name(grandchild, "grandchild");
    TheLog().Name(sibling, "sibling");
    TheLog().Name(owned, "owned");
    ASSERT_TRUE(DestroyWindow(parent));
    // The owned window is finished completely before the parent hears anything. Then WM_DESTROY
    // visits each window before its children, and WM_NCDESTROY visits children before their
    // parent, so child gets its second message before sibling does.
    EXPECT_EQ((Seq{"owned:WM_DESTROY", "owned:WM_NCDESTROY", "parent:WM_DESTROY", "child:WM_DESTROY",
                   "grandchild:WM_DESTROY", "sibling:WM_DESTROY", "grandchild:WM_NCDESTROY", "child:WM_NCDESTROY",
                   "sibling:WM_NCDESTROY", "parent:WM_NCDESTROY"}),
              TheLog().Sequence());
    EXPECT_TRUE(children_alive_at_destroy);
    EXPECT_TRUE(children_gone_at_ncdestroy);
    for (HWND h : {parent, child, grandchild, sibling, owned})
        EXPECT_FALSE(IsWindow(h));
}

TEST_F(WindowTest, CreateAnsweredMinusOneFailsAndLeavesNothing)
{
    // Compared as a difference, so windows that were open before the test do not matter.
    auto before = wince::OpenHandles()["window"];
    // Returning true makes *r the answer to the message; returning false leaves the message to the
    // recording procedure's normal handling.
    SetHandler([&](HWND, UINT msg, WPARAM, LPARAM, LRESULT *r) {
        if (msg != WM_CREATE)
            return false;
        *r = -1;
        return true;
    });
    HWND h = CreateWindowExW(0, msgseq::kRecClass, nullptr, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                             nullptr);
    EXPECT_EQ(nullptr, h);
    // Just two messages: a window that refuses its own creation gets WM_NCDESTROY but no
    // WM_DESTROY.
    ASSERT_EQ(2u, TheLog().All().size());
    // Creation returned null, so the log is the only place to learn the handle the window had for
    // a moment.
    HWND made = TheLog().All()[0].hwnd;
    TheLog().Name(made, "refused");
    EXPECT_EQ((Seq{"refused:WM_CREATE", "refused:WM_NCDESTROY"}), TheLog().Sequence());
    EXPECT_FALSE(IsWindow(made));
    EXPECT_EQ(before, wince::OpenHandles()["window"]);
}

TEST_F(WindowTest, WindowDestroyedInsideCreateFailsTheCreation)
{
    // The handler does not answer -1 here. Creation has to notice by itself that the window is
    // gone once WM_CREATE returns.
    SetHandler([&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT *) {
        if (msg == WM_CREATE)
            DestroyWindow(h);
        return false;
    });
    EXPECT_EQ(nullptr, Make("self-destroying"));
}

TEST_F(WindowTest, ChildWithoutParentAndBadParentAreRefused)
{
    SetLastError(0);
    EXPECT_EQ(nullptr, Make("orphan", WS_CHILD));
    EXPECT_EQ((DWORD)ERROR_TLW_WITH_WSCHILD, GetLastError());
    // A handle that was valid once gives a different error from no parent at all.
    HWND gone = Make("gone");
    DestroyWindow(gone);
    SetLastError(0);
    EXPECT_EQ(nullptr, Make("child of gone", WS_CHILD, gone));
    EXPECT_EQ((DWORD)ERROR_INVALID_WINDOW_HANDLE, GetLastError());
}

TEST_F(WindowTest, GetWindowWalksSiblingsInCreationOrderChildrenAndOwners)
{
    HWND top1 = Make("top1", WS_OVERLAPPED);
    // For a pop-up the parent argument names an owner, so top2 is a top-level window and not a
    // child of top1.
    HWND top2 = Make("top2", WS_POPUP, top1);
    HWND a = Make("a", WS_CHILD, top1, 1);
    HWND b = Make("b", WS_CHILD, top1, 2);
    HWND c = Make("c", WS_CHILD, top1, 3);
    HWND inner = Make("inner", WS_CHILD, b);

    struct Case {
        HWND from;
        UINT cmd;
        HWND want;
    } cases[] = {
        {top1, GW_CHILD, a},     {a, GW_HWNDNEXT, b},    {b, GW_HWNDNEXT, c},   {c, GW_HWNDNEXT, nullptr},
        {c, GW_HWNDPREV, b},     {a, GW_HWNDPREV, nullptr}, {b, GW_HWNDFIRST, a}, {b, GW_HWNDLAST, c},
        {b, GW_CHILD, inner},    {inner, GW_CHILD, nullptr}, {a, GW_OWNER, nullptr}, {top2, GW_OWNER, top1},
        {top2, GW_HWNDNEXT, top1},  // the newer top-level window is above
    };
    for (const Case &cs : cases)
        EXPECT_EQ(cs.want, GetWindow(cs.from, cs.cmd)) << "cmd " << cs.cmd;
    SetLastError(0);
    // The window is valid and 99 is no GW command, so the error must be about the command.
    EXPECT_EQ(nullptr, GetWindow(a, 99));
    EXPECT_EQ((DWORD)ERROR_INVALID_GW_COMMAND, GetLastError());

    EXPECT_EQ(top1, GetParent(a));
    EXPECT_EQ(b, GetParent(inner));
    EXPECT_EQ(top1, GetParent(top2));     // a pop-up's owner
    EXPECT_EQ(nullptr, GetParent(top1));  // an overlapped window has none
    EXPECT_EQ(top1, (HWND)GetWindowLongPtrW(a, GWLP_HWNDPARENT));
    EXPECT_TRUE(IsChild(top1, inner));
    EXPECT_FALSE(IsChild(b, a));
    EXPECT_FALSE(IsChild(top1, top2));  // owned is not a child

    std::vector<HWND> order;
    // The callback has to be a plain function pointer, so the lambda captures nothing and the
    // vector travels through the LPARAM. Returning TRUE keeps the enumeration going.
    EnumChildWindows(
        top1,
        [](HWND h, LPARAM p) -> BOOL {
            reinterpret_cast<std::vector<HWND> *>(p)->push_back(h);
            return TRUE;
        },
        (LPARAM)&order);
    // Depth first: inner follows its parent b at once, before b's sibling c.
    EXPECT_EQ((std::vector<HWND>{a, b, inner, c}), order);

    // Removing the middle sibling must join its neighbours, so a's next becomes c.
    DestroyWindow(b);
    EXPECT_EQ(c, GetWindow(a, GW_HWNDNEXT));
}

TEST_F(WindowTest, FindWindowMatchesTopLevelWindowsByClassAndName)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = u"DialStageWorkerCls";
    ASSERT_NE(0, RegisterClassW(&wc));
    // Has no title, so only its class can find it.
    HWND worker = CreateWindowExW(0, u"DialStageWorkerCls", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                  nullptr);
    HWND named = CreateWindowExW(0, msgseq::kRecClass, u"Phone", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                 nullptr);
    // Shares the worker's class but is a child, which lets the searches below show that children
    // are skipped both by name and by class.
    HWND child = CreateWindowExW(0, u"DialStageWorkerCls", u"Inner", WS_CHILD, 0, 0, 0, 0, named, nullptr, nullptr,
                                 nullptr);
    ASSERT_TRUE(worker && named && child);

    EXPECT_EQ(worker, FindWindowW(u"DialStageWorkerCls", nullptr));
    EXPECT_EQ(worker, FindWindowW(u"dialstageworkercls", nullptr));
    EXPECT_EQ(named, FindWindowW(nullptr, u"phone"));
    EXPECT_EQ(named, FindWindowW(msgseq::kRecClass, u"Phone"));
    // Both names exist, but on different windows; class and title must match on the same one.
    EXPECT_EQ(nullptr, FindWindowW(u"DialStageWorkerCls", u"Phone"));
    EXPECT_EQ(nullptr, FindWindowW(nullptr, u"Inner"));  // children are not searched
    EXPECT_EQ(named, FindWindowW(nullptr, nullptr));       // the topmost window
    SetLastError(0);
    // An unregistered class sets an error of its own, unlike a known class that merely has no
    // matching window.
    EXPECT_EQ(nullptr, FindWindowW(u"NoSuchClass", nullptr));
    EXPECT_EQ((DWORD)ERROR_CANNOT_FIND_WND_CLASS, GetLastError());

    // Another thread finds it too, as the dial preprocessing does.
    HWND from_other = nullptr;
    std::thread([&] { from_other = FindWindowW(u"DialStageWorkerCls", nullptr); }).join();
    EXPECT_EQ(worker, from_other);

    DestroyWindow(worker);
    // The child "Inner" of this class is still alive, so null here shows that the class search
    // does not go down to children.
    EXPECT_EQ(nullptr, FindWindowW(u"DialStageWorkerCls", nullptr));
    // Takes the child with it. Without this the class would still have a window and could not be
    // unregistered.
    DestroyWindow(named);
    EXPECT_TRUE(UnregisterClassW(u"DialStageWorkerCls", nullptr));
}

TEST_F(WindowTest, WindowLongsAndExtraBytes)
{
    HWND h = Make("w", WS_POPUP);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(0, GetWindowLongPtrW(h, 24));  // zeroed
    // The return value is the previous content, here the zero the bytes started with, so 0 does
    // not mean failure.
    EXPECT_EQ(0, SetWindowLongPtrW(h, 24, (LONG_PTR)0x1122334455667788ll));
    EXPECT_EQ((LONG_PTR)0x1122334455667788ll, GetWindowLongPtrW(h, 24));
    EXPECT_EQ(0x55667788, GetWindowLongW(h, 24));  // the low word, little-endian
    // Writes four bytes only, at the other end of the extra bytes from the value stored at 24.
    EXPECT_EQ(0, SetWindowLongW(h, 0, -5));
    EXPECT_EQ(-5, GetWindowLongW(h, 0));

    // The limit is 32 bytes. Eight bytes at 24 end exactly there, while eight at 25 or four at 29
    // would end at 33, and 32 is already past the end. The negative indexes are none of the named
    // GWL values.
    struct Bad {
        int index;
        bool ptr;
    } bad[] = {{29, false}, {25, true}, {32, false}, {-100, true}, {-1, false}};
    for (const Bad &b : bad) {
        SetLastError(0);
        EXPECT_EQ(0, b.ptr ? GetWindowLongPtrW(h, b.index) : GetWindowLongW(h, b.index)) << b.index;
        EXPECT_EQ((DWORD)ERROR_INVALID_INDEX, GetLastError()) << b.index;
    }
    if (sizeof(LONG_PTR) > sizeof(LONG)) {
        // A procedure does not fit the 32-bit form on a 64-bit build.
        SetLastError(0);
        EXPECT_EQ(0, GetWindowLongW(h, GWL_WNDPROC));
        EXPECT_EQ((DWORD)ERROR_INVALID_INDEX, GetLastError());
    }

    EXPECT_EQ((LONG)WS_POPUP, GetWindowLongW(h, GWL_STYLE));
    SetWindowLongW(h, GWL_STYLE, (LONG)(WS_POPUP | WS_VISIBLE));
    EXPECT_EQ((DWORD)(WS_POPUP | WS_VISIBLE), (DWORD)GetWindowLongW(h, GWL_STYLE));
    SetWindowLongW(h, GWL_EXSTYLE, WS_EX_CAPTIONOKBTN);
    EXPECT_EQ((DWORD)WS_EX_CAPTIONOKBTN, (DWORD)GetWindowLongW(h, GWL_EXSTYLE));
    SetWindowLongPtrW(h, GWLP_ID, 2200);
    EXPECT_EQ(2200, GetWindowLongPtrW(h, GWLP_ID));
    int data = 0;
    SetWindowLongPtrW(h, GWLP_USERDATA, (LONG_PTR)&data);
    EXPECT_EQ((LONG_PTR)&data, GetWindowLongPtrW(h, GWLP_USERDATA));
    EXPECT_EQ((LONG_PTR)&msgseq::RecordingProc, GetWindowLongPtrW(h, GWLP_WNDPROC));
}

TEST_F(WindowTest, DialogWordsFitTheDialogExtraBytes)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = PlainProc;
    // The DWLP indexes are ordinary offsets into the extra bytes, so a class that does not ask for
    // this room would have them refused as out of range.
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.lpszClassName = u"DlgLike";
    ASSERT_NE(0, RegisterClassW(&wc));
    HWND h = CreateWindowExW(0, u"DlgLike", nullptr, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, h);
    SetWindowLongPtrW(h, DWLP_MSGRESULT, 2);
    SetWindowLongPtrW(h, DWLP_USER, (LONG_PTR)&wc);
    // Read back only after both values were written, so slots that overlapped would show up as a
    // spoiled first value.
    EXPECT_EQ(2, GetWindowLongPtrW(h, DWLP_MSGRESULT));
    EXPECT_EQ((LONG_PTR)&wc, GetWindowLongPtrW(h, DWLP_USER));
    DestroyWindow(h);
    UnregisterClassW(u"DlgLike", nullptr);
}

namespace {

// Filled from the return value of the call that installs SubclassProc, so the window must get no
// message between the two steps.
WNDPROC g_original;
// Points at a local vector of the running test, so the subclass has to come off before that test
// ends.
std::vector<std::string> *g_sub_log;

// Shows the three things a subclass can do: answer a message without passing it on, pass it on
// unchanged, and change the result on the way back. The log entry is made before the original
// procedure runs.
LRESULT CALLBACK SubclassProc(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    if (msg == WM_USER + 1) {
        g_sub_log->push_back("sub:swallowed");
        return 11;
    }
    g_sub_log->push_back("sub:" + msgseq::MessageName(msg));
    LRESULT r = CallWindowProcW(g_original, h, msg, w, l);
    return msg == WM_USER + 2 ? r + 100 : r;
}

}  // namespace

TEST_F(WindowTest, SubclassingThroughWndProcChainsWithCallWindowProc)
{
    HWND h = Make("w");
    std::vector<std::string> sub;
    g_sub_log = &sub;
    // Acts inside the original procedure, so its answer of 5 is what SubclassProc gets back from
    // CallWindowProcW.
    SetHandler([](HWND, UINT msg, WPARAM, LPARAM, LRESULT *r) {
        if (msg != WM_USER + 2)
            return false;
        *r = 5;
        return true;
    });
    g_original = (WNDPROC)SetWindowLongPtrW(h, GWLP_WNDPROC, (LONG_PTR)SubclassProc);
    EXPECT_EQ(&msgseq::RecordingProc, g_original);
    TheLog().Clear();
    TheLog().Name(h, "orig");

    EXPECT_EQ(11, SendMessageW(h, WM_USER + 1, 0, 0));
    // The original answers 5 and the subclass adds 100 on the way back. In the logs the message
    // reads 0x402, since WM_USER is 0x400.
    EXPECT_EQ(105, SendMessageW(h, WM_USER + 2, 0, 0));
    MSG m;
    PostMessageW(h, WM_USER + 3, 0, 0);
    ASSERT_TRUE(PeekMessageW(&m, h, 0, 0, PM_REMOVE));
    DispatchMessageW(&m);  // dispatch uses the current procedure too
    EXPECT_EQ((Seq{"sub:swallowed", "sub:0x402", "sub:0x403"}), sub);
    EXPECT_EQ((Seq{"orig:0x402", "orig:0x403"}), TheLog().Sequence());

    // Restoring the original procedure ends the subclass.
    EXPECT_EQ((LONG_PTR)SubclassProc, SetWindowLongPtrW(h, GWLP_WNDPROC, (LONG_PTR)g_original));
    sub.clear();
    // The plain 5 without the added 100 shows that the subclass is out of the path.
    EXPECT_EQ(5, SendMessageW(h, WM_USER + 2, 0, 0));
    EXPECT_TRUE(sub.empty());
    // A null procedure gives 0 and is not called.
    EXPECT_EQ(0, CallWindowProcW(nullptr, h, WM_USER, 0, 0));
    SetLastError(0);
    EXPECT_EQ(0, SetWindowLongPtrW(h, GWLP_WNDPROC, 0));  // a window always has a procedure
    EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
}

TEST_F(WindowTest, TextIsKeptByTheDefaultProcedureAndTruncatedToTheBuffer)
{
    HWND h = CreateWindowExW(0, msgseq::kRecClass, u"Initial", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(nullptr, h);
    WCHAR buf[32];
    EXPECT_EQ(7, GetWindowTextW(h, buf, 32));
    EXPECT_EQ(std::u16string(u"Initial"), std::u16string(buf));
    ASSERT_TRUE(SetWindowTextW(h, u"Video call forwarding"));
    // The length leaves out the terminator: 5 + 1 + 4 + 1 + 10 characters make 21.
    EXPECT_EQ(21, GetWindowTextLengthW(h));
    // A buffer of 6 holds five characters and the terminator, and the return value counts the
    // five.
    EXPECT_EQ(5, GetWindowTextW(h, buf, 6));
    EXPECT_EQ(std::u16string(u"Video"), std::u16string(buf));
    // With no room even for a terminator the call ends early and sends no WM_GETTEXT, which is why
    // the sequence below has no entry for it.
    EXPECT_EQ(0, GetWindowTextW(h, buf, 0));
    ASSERT_TRUE(SetWindowTextW(h, nullptr));
    // A marker, so the check below proves that a terminator is written even when the text is
    // empty.
    buf[0] = u'x';
    EXPECT_EQ(0, GetWindowTextW(h, buf, 32));
    EXPECT_EQ(u'\0', buf[0]);
    // The text goes through the window's own messages.
    TheLog().Name(h, "w");
    // The three text messages have consecutive numbers, so a range picks them out. The title given
    // at creation does not appear, as it is stored without a WM_SETTEXT.
    auto seq = TheLog().Sequence([](const Seen &s) { return s.msg >= WM_SETTEXT && s.msg <= WM_GETTEXTLENGTH; });
    EXPECT_EQ((Seq{"w:WM_GETTEXT", "w:WM_SETTEXT", "w:WM_GETTEXTLENGTH", "w:WM_GETTEXT", "w:WM_SETTEXT",
                   "w:WM_GETTEXT"}),
              seq);
}

TEST_F(WindowTest, CloseDestroysThroughTheDefaultProcedure)
{
    HWND h = Make("w");
    TheLog().Clear();
    TheLog().Name(h, "w");
    // The window belongs to this thread, so the whole destruction has run by the time SendMessageW
    // returns.
    SendMessageW(h, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ((Seq{"w:WM_CLOSE", "w:WM_DESTROY", "w:WM_NCDESTROY"}), TheLog().Sequence());
    EXPECT_EQ(0, DefWindowProcW(h, WM_USER + 5, 1, 2));
}

TEST_F(WindowTest, RectanglesAreKeptRelativeToTheParent)
{
    HWND parent = CreateWindowExW(0, msgseq::kRecClass, nullptr, WS_POPUP, 5, 6, 240, 320, nullptr, nullptr,
                                  nullptr, nullptr);
    HWND child = CreateWindowExW(0, msgseq::kRecClass, nullptr, WS_CHILD, 10, 20, 30, 40, parent, nullptr, nullptr,
                                 nullptr);
    HWND inner = CreateWindowExW(0, msgseq::kRecClass, nullptr, WS_CHILD, 1, 2, -3, 4, child, nullptr, nullptr,
                                 nullptr);
    RECT r;
    ASSERT_TRUE(GetWindowRect(child, &r));
    // Screen coordinates: the parent's 5, 6 plus the child's 10, 20 give 15, 26, and the size 30
    // by 40 puts the far corner at 45, 66.
    EXPECT_EQ((std::vector<LONG>{15, 26, 45, 66}), (std::vector<LONG>{r.left, r.top, r.right, r.bottom}));
    ASSERT_TRUE(GetClientRect(child, &r));
    EXPECT_EQ((std::vector<LONG>{0, 0, 30, 40}), (std::vector<LONG>{r.left, r.top, r.right, r.bottom}));
    ASSERT_TRUE(GetWindowRect(inner, &r));  // a negative size is empty
    // Offsets add up through every level: 15 + 1 is 16 and 26 + 2 is 28. The width of -3 counts as
    // 0, so right equals left, while the height of 4 still gives 32.
    EXPECT_EQ((std::vector<LONG>{16, 28, 16, 32}), (std::vector<LONG>{r.left, r.top, r.right, r.bottom}));
}

TEST_F(WindowTest, StaleForeignAndMadeUpHandlesAreRefused)
{
    HWND gone = Make("gone");
    ASSERT_TRUE(DestroyWindow(gone));
    // A live handle of another kind: it is open, so only a check of its type can refuse it as a
    // window.
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velmor", 0, nullptr, 0, 0, nullptr, &key,
                                             nullptr));
    // A destroyed window, a handle of another kind and values never handed out.
    HWND bad[] = {gone, (HWND)key, (HWND)0x12345678, (HWND)(LONG_PTR)-5};
    WCHAR buf[8];
    RECT r;
    MSG m;
    // Wraps each function so that 0 means failure, which lets one loop check them all. GetMessageW
    // reports failure as -1 and is mapped to fit. Output goes to the buffers above, captured by
    // reference.
    struct Call {
        const char *name;
        std::function<LONG_PTR(HWND)> call;
    } calls[] = {
        {"DestroyWindow", [](HWND h) { return (LONG_PTR)DestroyWindow(h); }},
        {"SendMessageW", [](HWND h) { return (LONG_PTR)SendMessageW(h, WM_USER, 1, 2); }},
        {"PostMessageW", [](HWND h) { return (LONG_PTR)PostMessageW(h, WM_USER, 1, 2); }},
        {"GetWindowLongW", [](HWND h) { return (LONG_PTR)GetWindowLongW(h, GWL_STYLE); }},
        {"SetWindowLongPtrW", [](HWND h) { return SetWindowLongPtrW(h, GWLP_USERDATA, 1); }},
        {"GetWindow", [](HWND h) { return (LONG_PTR)GetWindow(h, GW_CHILD); }},
        {"GetParent", [](HWND h) { return (LONG_PTR)GetParent(h); }},
        {"GetClassNameW", [&](HWND h) { return (LONG_PTR)GetClassNameW(h, buf, 8); }},
        {"GetWindowTextW", [&](HWND h) { return (LONG_PTR)GetWindowTextW(h, buf, 8); }},
        {"SetWindowTextW", [](HWND h) { return (LONG_PTR)SetWindowTextW(h, u"x"); }},
        {"GetWindowThreadProcessId", [](HWND h) { return (LONG_PTR)GetWindowThreadProcessId(h, nullptr); }},
        {"GetWindowRect", [&](HWND h) { return (LONG_PTR)GetWindowRect(h, &r); }},
        {"SetTimer", [](HWND h) { return (LONG_PTR)SetTimer(h, 1, 10, nullptr); }},
        {"KillTimer", [](HWND h) { return (LONG_PTR)KillTimer(h, 1); }},
        {"PeekMessageW", [&](HWND h) { return (LONG_PTR)PeekMessageW(&m, h, 0, 0, PM_REMOVE); }},
        {"GetMessageW", [&](HWND h) { return (LONG_PTR)(GetMessageW(&m, h, 0, 0) == -1 ? 0 : 1); }},
    };
    for (HWND h : bad) {
        for (const Call &c : calls) {
            SetLastError(0);
            EXPECT_EQ(0, c.call(h)) << c.name << " " << h;
            EXPECT_EQ((DWORD)ERROR_INVALID_WINDOW_HANDLE, GetLastError()) << c.name << " " << h;
        }
        EXPECT_FALSE(IsWindow(h));
    }
    RegCloseKey(key);
}

TEST_F(WindowTest, OnlyTheOwnerThreadDestroysAWindow)
{
    HWND h = Make("w");
    // Starts as TRUE, so the check below passes only if the other thread's call really returned
    // FALSE.
    BOOL ok = TRUE;
    DWORD err = 0;
    std::thread([&] {
        ok = DestroyWindow(h);
        // The last error is kept per thread, so it has to be read here, before the thread ends.
        err = GetLastError();
    }).join();
    EXPECT_FALSE(ok);
    EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, err);
    EXPECT_TRUE(IsWindow(h));
    DWORD pid = 0;
    // The failed attempt from the other thread must leave the ownership as it was.
    EXPECT_EQ(GetCurrentThreadId(), GetWindowThreadProcessId(h, &pid));
    EXPECT_EQ(GetCurrentProcessId(), pid);
}
