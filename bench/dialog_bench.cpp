// The dialog manager's costs: making and destroying a dialog of fifteen
// controls, one automation action on a modal dialog of another thread (a
// tap delivered through its queue and the wait until it is idle), and a
// message box shown, answered through automation and logged.

#include <windows.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "coredll/automation/automation.h"
#include "coredll/dialogs/dlgbuilder.h"
#include "coredll/dialogs/dlgtemplate.h"

namespace {

// A form like the options pages: labels, edits, check boxes, a combo box,
// a list box and the two buttons.
wince::DlgTemplateBuilder Form()
{
    wince::DlgTemplateBuilder b(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 0, 160, 200, u"Form", u"Tahoma", 8);
    const DWORD child = WS_CHILD | WS_VISIBLE;
    // Three rows, 30 units apart, give nine of the fifteen controls. For i = 2 the label is 102 at
    // y 65, with edit 112 and check box 122 at y 75.
    for (WORD i = 0; i < 3; ++i) {
        b.Item(wince::kAtomStatic, (WORD)(100 + i), child | SS_LEFT, 5, (short)(5 + 30 * i), 60, 8, u"Label");
        b.Item(wince::kAtomEdit, (WORD)(110 + i), child | WS_TABSTOP | ES_AUTOHSCROLL, 5, (short)(15 + 30 * i),
               100, 12, u"");
        b.Item(wince::kAtomButton, (WORD)(120 + i), child | WS_TABSTOP | BS_AUTOCHECKBOX, 110,
               (short)(15 + 30 * i), 45, 10, u"On");
    }
    b.Item(wince::kAtomComboBox, 130, child | WS_TABSTOP | CBS_DROPDOWNLIST, 5, 100, 100, 60, u"");
    b.Item(wince::kAtomListBox, 131, child | WS_TABSTOP | LBS_NOTIFY, 5, 120, 100, 40, u"");
    b.Item(wince::kAtomScrollBar, 132, child | SBS_VERT, 150, 5, 8, 100, u"");
    b.Item(wince::kAtomButton, 133, child | BS_GROUPBOX, 110, 100, 45, 40, u"Group");
    b.Item(wince::kAtomButton, IDOK, child | WS_TABSTOP | BS_DEFPUSHBUTTON, 30, 175, 45, 14, u"OK");
    b.Item(wince::kAtomButton, IDCANCEL, child | WS_TABSTOP, 85, 175, 45, 14, u"Cancel");
    return b;
}

INT_PTR CALLBACK FormProc(HWND h, UINT msg, WPARAM w, LPARAM)
{
    if (msg == WM_INITDIALOG)
        return TRUE;
    // Escape arrives here as IDCANCEL too, which is how a modal run is closed. A check box's own
    // WM_COMMAND falls through, so taps leave the dialog open.
    if (msg == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
        EndDialog(h, LOWORD(w));
        return TRUE;
    }
    return FALSE;
}

void BM_CreateAndDestroyForm(benchmark::State &state)
{
    // Built once, outside the loop, so that the timing covers only making and destroying the
    // windows.
    wince::DlgTemplateBuilder b = Form();
    for (auto _ : state) {
        HWND dlg = CreateDialogIndirectParamW(nullptr, b.Template(), nullptr, FormProc, 0);
        if (!dlg) {
            state.SkipWithError("the dialog could not be made");
            break;
        }
        DestroyWindow(dlg);
    }
}
BENCHMARK(BM_CreateAndDestroyForm);

// A check box of a modal dialog on another thread, tapped through automation.
void BM_TapThroughAutomation(benchmark::State &state)
{
    wince::DlgTemplateBuilder b = Form();
    std::atomic<DWORD> tid{0};
    std::thread ui([&] {
        MSG m;
        // Makes the thread's message queue exist before its id is published, since a message
        // posted to a thread without a queue is lost.
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
        tid = GetCurrentThreadId();
        DialogBoxIndirectParamW(nullptr, b.Template(), nullptr, FormProc, 0);
    });
    // Zero means not started yet: no running thread has that id.
    while (!tid)
        std::this_thread::yield();
    HWND dlg = wince::WaitForUiWindow(wince::WindowQuery().Class(WC_DIALOG).Thread(tid));
    // 120 is the check box of the form's first row.
    HWND check = dlg ? GetDlgItem(dlg, 120) : nullptr;
    for (auto _ : state) {
        if (!check || !wince::Click(check)) {
            state.SkipWithError(wince::LastAutomationError().c_str());
            break;
        }
    }
    // The dialog must end before the join, or the join would never return. Escape makes FormProc
    // call EndDialog; if no dialog was found, WM_QUIT breaks the modal loop instead.
    if (dlg)
        wince::PressKey(dlg, VK_ESCAPE);
    else
        PostThreadMessageW(tid, WM_QUIT, 0, 0);
    ui.join();
}
// The tap is handled on the other thread, so this thread's CPU time alone would leave out much of
// the cost.
BENCHMARK(BM_TapThroughAutomation)->UseRealTime();

void BM_MessageBoxShownAndAnswered(benchmark::State &state)
{
    std::atomic<bool> stop{false};
    std::atomic<DWORD> tid{0};
    std::thread ui([&] {
        MSG m;
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
        tid = GetCurrentThreadId();
        // Each answered box is followed by a new one, so every iteration below has its own box to
        // answer.
        while (!stop)
            MessageBoxW(nullptr, u"The query failed. Try again?", u"Forwarding", MB_RETRYCANCEL | MB_ICONWARNING);
    });
    while (!tid)
        std::this_thread::yield();
    for (auto _ : state) {
        if (!wince::AnswerMessageBox(IDRETRY, 5000, tid)) {
            state.SkipWithError(wince::LastAutomationError().c_str());
            break;
        }
    }
    // Set before the last answer: the other way round, the thread could open one more box after
    // it, with nobody left to answer, and the join would hang.
    stop = true;
    wince::AnswerMessageBox(IDCANCEL, 5000, tid);
    ui.join();
}
BENCHMARK(BM_MessageBoxShownAndAnswered)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    char dir[] = "/tmp/dialog_bench.XXXXXX";
    // An image folder the caller has set is kept, and no temporary one is made. mkdtemp writes the
    // final name into dir itself, which is why dir is a writable array.
    if (!getenv("HANDSET_IMAGE") && mkdtemp(dir))
        setenv("HANDSET_IMAGE", dir, 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
