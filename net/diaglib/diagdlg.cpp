// The diagnostic's dialog: six labels with their states and one button that
// cancels the run, then offers to view the results.
#include "net/diaglib/diag.h"
#include "base/rtl/err.h"
#include "base/os/win32/exe/exethread.h"
#include "base/rtl/program.h"
#include "base/rtl/str.h"

#include <windows.h>
#include <shellapi.h>

#include <string.h>

// The worker thread reports by posting these, so the controls and the dialog's state change on the
// dialog's own thread only.
enum : UINT {
    DIAG_MSG_CLOSE = WM_APP,      // end the dialog without viewing
    DIAG_MSG_TEST  = WM_APP + 1,  // wParam test, lParam done
    DIAG_MSG_STATE = WM_APP + 2,  // wParam DIAG_STATE_*
};

enum : unsigned {
    // The button moves running to cancelling; the worker's post sets done, even after a cancel
    // that came too late to stop the run.
    DIAG_STATE_RUNNING    = 0,
    DIAG_STATE_CANCELLING = 1,
    DIAG_STATE_DONE       = 2,
};

enum : int {
    // Windows sends IDCANCEL for Esc and the caption's close box too, so they take the same path
    // as the button.
    DIAG_ID_BUTTON = IDCANCEL,
    // Test i owns label 2000 + i and status 3000 + i.
    DIAG_ID_LABEL  = 2000,
    DIAG_ID_STATUS = 3000,
};

// Each of the 13 items takes 32 bytes, 416 in all; the header, the font and the program's name
// share the rest.
constexpr unsigned DLG_BYTES = 1024;

namespace {
// Lives on DiagRun's stack while the worker uses it, so the worker must end before the modal call
// returns; WM_DESTROY sees to that.
struct DiagDialog {
    unsigned state;
    HANDLE   cancel;
    void*    thread;
    HWND     window;
    wchar_t  reportPath[MAX_PATH];
};

// The template, written in place: DLGTEMPLATEEX and its items.
struct DiagTemplate {
    // Align() counts from dlgBase, so the base itself must be aligned for the items to land on
    // 4-byte addresses.
    alignas(4) BYTE dlgBase[DLG_BYTES];
    BYTE* dlgCurr;

    void Bytes(const void* data, unsigned bytes) {
        ASSERT_TEXT(dlgCurr + bytes < dlgBase + DLG_BYTES, "dlgCurr < dlgBase + DLG_BYTES");
        memcpy(dlgCurr, data, bytes);
        dlgCurr += bytes;
    }
    void Word(WORD w) { Bytes(&w, sizeof(w)); }
    void Dword(DWORD d) { Bytes(&d, sizeof(d)); }
    void Text(const wchar_t* text) { Bytes(text, (StrLen(text) + 1) * sizeof(wchar_t)); }
    // Windows expects each item on a 4-byte boundary. All writes are whole words, so at most one
    // zero word is added: offset 30 becomes 32.
    void Align() {
        while ((dlgCurr - dlgBase) & 3)
            Word(0);
    }
    // The order and widths of these writes are the layout of DLGITEMTEMPLATEEX and can't be
    // rearranged.
    void Item(int id, WORD atom, DWORD style, short x, short y, short cx, short cy) {
        Align();
        Dword(0);  // help id
        Dword(0);  // extended style
        Dword(WS_CHILD | WS_VISIBLE | style);
        for (short v : {x, y, cx, cy})
            Word((WORD)v);
        Dword((DWORD)id);
        // 0xFFFF says that a predefined class atom follows instead of a class name.
        Word(0xFFFF);
        Word(atom);
        Text(L"");  // texts are set when the dialog opens
        Word(0);    // no creation data
    }
};
}  // namespace

static void DiagBuildTemplate(DiagTemplate* t) {
    t->dlgCurr = t->dlgBase;
    // Version 1 and the 0xFFFF signature are how Windows tells an extended template from a plain
    // one.
    t->Word(1);
    t->Word(0xFFFF);
    t->Dword(0);
    t->Dword(0);
    t->Dword(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT);
    // Must equal the number of Item() calls below: one button and two labels for each test, 13 for
    // six tests.
    t->Word(2 * DIAG_TESTS + 1);
    for (short v : {0, 0, 190, 100})
        t->Word((WORD)v);
    t->Word(0);  // no menu
    t->Word(0);  // the dialog class
    t->Text(ProgramGetName());
    t->Word(11);  // points
    t->Word(FW_NORMAL);
    t->Word(1 << 8);  // not italic, default character set
    t->Text(L"MS Sans Serif");
    const WORD button = 0x80, label = 0x82;
    t->Item(DIAG_ID_BUTTON, button, WS_TABSTOP | BS_DEFPUSHBUTTON, 70, 80, 50, 12);
    for (unsigned i = 0; i < DIAG_TESTS; ++i) {
        // Rows are 10 units apart: test 0 at y 10, test 5 at y 60, which ends at 68, above the
        // button at 80.
        t->Item(DIAG_ID_LABEL + (int)i, label, SS_LEFT, 10, (short)(10 + 10 * i), 130, 8);
        t->Item(DIAG_ID_STATUS + (int)i, label, SS_LEFT, 140, (short)(10 + 10 * i), 170, 8);
    }
}

// Runs on the worker. It posts instead of sending, since a send would block for good once the
// dialog thread waits for the worker in WM_DESTROY.
static void DiagProgress(uintptr_t user, unsigned test, bool done) {
    PostMessageW((HWND)user, DIAG_MSG_TEST, test, done);
}

static unsigned DiagThreadProc(ThreadRecord* thread) {
    DiagDialog* dialog = (DiagDialog*)thread->param;
    bool complete = DiagRunTests(dialog->reportPath, dialog->cancel, DiagProgress, (uintptr_t)dialog->window);
    // A finished run keeps the dialog open for viewing; a cancelled one closes it.
    if (complete)
        PostMessageW(dialog->window, DIAG_MSG_STATE, DIAG_STATE_DONE, 0);
    else
        PostMessageW(dialog->window, DIAG_MSG_CLOSE, 0, 0);
    return 0;
}

static void DiagSetState(HWND window, DiagDialog* dialog, unsigned state) {
    HWND button = GetDlgItem(window, DIAG_ID_BUTTON);
    switch (state) {
    case DIAG_STATE_RUNNING:
        SetWindowTextW(button, L"&Cancel");
        EnableWindow(button, TRUE);
        break;
    case DIAG_STATE_CANCELLING:
        SetWindowTextW(button, L"Canceling");
        EnableWindow(button, FALSE);
        break;
    case DIAG_STATE_DONE:
        SetWindowTextW(button, L"&View results");
        EnableWindow(button, TRUE);
        SetFocus(button);
        break;
    default:
        // An unknown state returns before the store below, so the old state stays in force.
        ASSERT_TEXT(false, "No valid case for switch variable 'state'");
        return;
    }
    dialog->state = state;
}

static INT_PTR CALLBACK DiagDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG stores it; messages that arrive earlier must not use it.
    DiagDialog* dialog = (DiagDialog*)GetWindowLongPtrW(window, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG: {
        dialog = (DiagDialog*)lParam;
        SetWindowLongPtrW(window, DWLP_USER, (LONG_PTR)dialog);
        // Must be set before the thread starts, which posts to this window.
        dialog->window = window;
        DiagSetState(window, dialog, DIAG_STATE_RUNNING);
        for (unsigned i = 0; i < DIAG_TESTS; ++i)
            SetDlgItemTextA(window, DIAG_ID_LABEL + (int)i, DiagGetTestLabel(i));
        if (HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1)))
            SetClassLongPtrW(window, GCLP_HICON, (LONG_PTR)icon);
        // Manual reset: once set it stays set, so both a running command and the check between
        // tests see it.
        dialog->cancel = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ASSERT_TEXT(dialog->cancel, "s_cancelEvent");
        dialog->thread = ThreadCreate(DiagThreadProc, dialog, L"Diag");
        if (!dialog->thread)
            EndDialog(window, 0);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) != DIAG_ID_BUTTON)
            break;
        // While cancelling, a command does nothing; the dialog stays up until the worker posts
        // DIAG_MSG_CLOSE or the done state.
        if (dialog->state == DIAG_STATE_RUNNING) {
            SetEvent(dialog->cancel);
            DiagSetState(window, dialog, DIAG_STATE_CANCELLING);
        } else if (dialog->state == DIAG_STATE_DONE) {
            EndDialog(window, 1);
        }
        return TRUE;
    case DIAG_MSG_TEST:
        if (wParam < DIAG_TESTS)
            SetDlgItemTextW(window, DIAG_ID_STATUS + (int)wParam, lParam ? L"Complete" : L"Testing...");
        return TRUE;
    case DIAG_MSG_STATE:
        DiagSetState(window, dialog, (unsigned)wParam);
        return TRUE;
    case DIAG_MSG_CLOSE:
        EndDialog(window, 0);
        return TRUE;
    case WM_DESTROY:
        // The order matters: setting the event cuts a running test short, the wait lets the worker
        // finish with the dialog and the event, and only then is the handle closed. Without a
        // thread only the event is released.
        if (dialog && dialog->cancel) {
            SetEvent(dialog->cancel);
            if (dialog->thread)
                ThreadWaitAndClose(dialog->thread);
            dialog->thread = nullptr;
            CloseHandle(dialog->cancel);
            dialog->cancel = nullptr;
        }
        return FALSE;
    }
    return FALSE;
}

void DiagRun(const wchar_t* reportPath) {
    ASSERT(reportPath);
    DiagDialog dialog = {};
    StrCopy(dialog.reportPath, reportPath, MAX_PATH);
    DiagTemplate* t = new DiagTemplate();
    DiagBuildTemplate(t);

    HWND active = GetActiveWindow();
    if (active)
        ShowWindow(active, SW_HIDE);
    // Returns after WM_DESTROY, so the worker is gone by then. The result is 1 only when the
    // button was pressed in the done state; a cancel, a failed thread start or a failed dialog
    // gives another value and opens nothing.
    INT_PTR view = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), (DLGTEMPLATE*)t->dlgBase, nullptr,
                                           DiagDialogProc, (LPARAM)&dialog);
    delete t;
    if (active)
        ShowWindow(active, view == 1 ? SW_SHOWMINIMIZED : SW_SHOW);
    // The report is the file this run wrote: opening it is the point.
    if (view == 1)
        ShellExecuteW(nullptr, L"open", dialog.reportPath, nullptr, nullptr, SW_SHOWNORMAL);
}
