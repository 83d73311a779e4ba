// The report dialog: offers to mail the report with the player's notes.
#include "base/os/win32/exe/errdump/errmail.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

#include <windows.h>
#include <string.h>

// Control ids shared by the template builder and the dialog procedure. ERR_TIMER is a timer id,
// matched against wParam of WM_TIMER, and never names a control.
enum : int {
    ERR_ID_TEXT1 = 1000,
    ERR_ID_TEXT2 = 1001,
    ERR_ID_NOTES_LABEL = 1002,
    ERR_ID_REPORT = 1003,
    ERR_ID_NOTES = 1004,
    ERR_ID_ADDRESS = 1005,
    ERR_ID_DETAILS = 1006,
    ERR_TIMER = 1,
};

namespace {
// Lives on the reporting thread's stack while the dialog runs.
struct ErrDialogParams {
    unsigned       attempts;
    // Stays null until sending starts, and also when CreateThread fails; the timer treats a null
    // sender as a failed attempt.
    HANDLE         sender;
    // A GetTickCount value. It is compared through a signed difference, so the counter may wrap
    // between start and deadline.
    DWORD          deadline;
    unsigned       secondsShown;
    const char*    kind;
    const char*    file;
    int            line;
    ErrReport*     report;
    char           program[MAX_PATH];
    HFONT          font;
    // Set before the result box opens. MessageBoxA pumps messages, so a timer message already
    // queued would otherwise enter ErrDialogTimer again and open a second box.
    bool           finishing;
};

// The dialog template, built in memory (no resource, no heap).
struct ErrTemplate {
    // Windows requires a dialog template to start on a DWORD boundary; ErrTplItem aligns its items
    // relative to this start.
    alignas(4) WORD words[4096];
    unsigned used;
};
}  // namespace

static void ErrTplWord(ErrTemplate* t, WORD w) {
    if (t->used < 4096)
        t->words[t->used++] = w;
}

static void ErrTplDword(ErrTemplate* t, DWORD d) {
    ErrTplWord(t, LOWORD(d));
    ErrTplWord(t, HIWORD(d));
}

// Appends text as zero-terminated UTF-16. Passing -1 makes the conversion count the terminator, so
// "OK" advances used by 3; null or empty text takes a single zero word.
static void ErrTplText(ErrTemplate* t, const char* text) {
    int space = 4096 - (int)t->used - 1;
    int n = text && *text && space > 0 ? MultiByteToWideChar(CP_ACP, 0, text, -1, (wchar_t*)t->words + t->used, space) : 0;
    if (n > 0)
        t->used += (unsigned)n;
    else
        ErrTplWord(t, 0);  // a text too long for the template shows empty
}

// Writes one item in the extended layout: help id, extended style, style, position and size, a
// 32-bit id, class, text, and a zero count of creation data.
static void ErrTplItem(ErrTemplate* t, int id, WORD atom, DWORD style, short x, short y, short cx, short cy,
                       const char* text) {
    // Items must start on a DWORD boundary, so an odd word count such as 37 is padded to 38. The
    // padding belongs before the item, not after the last one.
    if (t->used & 1)
        ErrTplWord(t, 0);
    ErrTplDword(t, 0);
    ErrTplDword(t, 0);
    ErrTplDword(t, WS_CHILD | style);
    for (short v : {x, y, cx, cy})
        ErrTplWord(t, (WORD)v);
    ErrTplDword(t, (DWORD)id);
    // 0xFFFF announces that the class follows as a predefined atom instead of a name string.
    ErrTplWord(t, 0xFFFF);
    ErrTplWord(t, atom);
    ErrTplText(t, text);
    ErrTplWord(t, 0);
}

static void ErrDialogBuild(ErrTemplate* t) {
    t->used = 0;
    // Version 1 followed by 0xFFFF marks the extended template. The order of the fields below is
    // fixed by that format.
    ErrTplWord(t, 1);
    ErrTplWord(t, 0xFFFF);
    ErrTplDword(t, 0);
    ErrTplDword(t, WS_EX_TOPMOST);
    ErrTplDword(t, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_MODALFRAME | DS_SETFOREGROUND |
                       DS_SETFONT);
    // Must equal the number of ErrTplItem calls below; change both together.
    ErrTplWord(t, 9);
    for (WORD v : {0, 0, 420, 122})
        ErrTplWord(t, v);
    ErrTplWord(t, 0);  // no menu
    ErrTplWord(t, 0);  // the dialog class
    ErrTplWord(t, 0);  // empty caption
    // The point size and the three font fields after it are expected because DS_SETFONT is in the
    // style.
    ErrTplWord(t, 8);
    ErrTplWord(t, 0);             // weight
    ErrTplWord(t, 1 << 8);        // not italic, default character set
    ErrTplText(t, "MS Shell Dlg");
    const WORD button = 0x80, edit = 0x81, label = 0x82;
    ErrTplItem(t, ERR_ID_TEXT1, label, WS_VISIBLE, 10, 3, 399, 24, ErrGetReportText(2));
    ErrTplItem(t, ERR_ID_TEXT2, label, WS_VISIBLE, 10, 30, 399, 16, ErrGetReportText(3));
    ErrTplItem(t, ERR_ID_DETAILS, button, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 10, 49, 66, 14, ErrGetReportText(9));
    ErrTplItem(t, IDOK, button, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 212, 49, 120, 14, ErrGetReportText(0));
    ErrTplItem(t, IDCANCEL, button, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 339, 49, 70, 14, ErrGetReportText(1));
    ErrTplItem(t, ERR_ID_ADDRESS, button, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 212, 64, 185, 10,
               ErrGetReportText(5));
    ErrTplItem(t, ERR_ID_NOTES_LABEL, label, WS_VISIBLE, 10, 73, 399, 8, ErrGetReportText(4));
    ErrTplItem(t, ERR_ID_NOTES, edit,
               WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL, 10, 84,
               399, 33, "");
    // Created hidden, at the lower edge of the 122-unit-high dialog. Its bottom is at 121 + 126 =
    // 247 and that of the notes at 84 + 33 = 117, so ErrDialogShowDetails enlarges the window by
    // about 130 units.
    ErrTplItem(t, ERR_ID_REPORT, edit, WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_READONLY, 10, 121, 399,
               126, "");
}

// The result of ErrMailSend becomes the thread's exit code, which ErrDialogTimer reads: 0 means
// sent.
static DWORD WINAPI ErrMailThread(void* param) { return ErrMailSend((const ErrMailParams*)param); }

static void ErrDialogShowCountdown(HWND dialog, ErrDialogParams* p) {
    int left = (int)(p->deadline - GetTickCount());
    // Rounds up, so 59950 ms shows 60 and the last millisecond still shows 1; 0 appears once the
    // deadline is reached.
    unsigned seconds = left > 0 ? ((unsigned)left + 999) / 1000 : 0;
    // The timer ticks every 50 ms; skipping an unchanged number avoids redrawing the button each
    // time.
    if (seconds == p->secondsShown)
        return;
    p->secondsShown = seconds;
    char caption[128];
    StrPrintf(caption, sizeof(caption), ErrGetReportText(8), seconds);
    SetDlgItemTextA(dialog, IDOK, caption);
}

// Only one attempt is ever made.
static void ErrDialogStartSending(HWND dialog, ErrDialogParams* p) {
    if (p->attempts++)
        return;
    SetTimer(dialog, ERR_TIMER, 50, nullptr);
    ShowWindow(GetDlgItem(dialog, ERR_ID_ADDRESS), SW_HIDE);
    ShowWindow(GetDlgItem(dialog, IDCANCEL), SW_HIDE);
    bool includeAddress = IsDlgButtonChecked(dialog, ERR_ID_ADDRESS) == BST_CHECKED;
    wchar_t notes[513];
    if (!GetDlgItemTextW(dialog, ERR_ID_NOTES, notes, 513))
        notes[0] = 0;
    // 512 UTF-16 units at no more than three UTF-8 bytes each, plus the terminator: 512 * 3 + 1.
    char notesUtf8[1537];
    StrWideToUtf8(notesUtf8, notes, sizeof(notesUtf8));
    EnableWindow(GetDlgItem(dialog, ERR_ID_NOTES), FALSE);
    // The block is completed before the thread exists, so the sender needs no lock. It lies inside
    // the report's memory, which must therefore outlive the sender.
    ErrMailParams* mail = ErrMailPrepare(p->report, p->kind, p->file, p->line, notesUtf8, includeAddress);
    p->sender = CreateThread(nullptr, 0, ErrMailThread, mail, 0, nullptr);
    // The sockets apply the same time-out to each single send and receive, so the thread can still
    // be running when this deadline passes.
    p->deadline = GetTickCount() + ErrMailTimeoutMs();
    // A value no real countdown reaches, which forces the first caption to be drawn.
    p->secondsShown = ~0u;
    ErrDialogShowCountdown(dialog, p);
}

static void ErrDialogTimer(HWND dialog, ErrDialogParams* p) {
    if (p->finishing)
        return;
    ErrDialogShowCountdown(dialog, p);
    bool passed = (int)(GetTickCount() - p->deadline) >= 0;
    // Keeps waiting only while the thread runs and the deadline lies ahead. A missing sender, an
    // ended one or a passed deadline goes on to the result.
    if (p->sender && WaitForSingleObject(p->sender, 0) == WAIT_TIMEOUT && !passed)
        return;
    p->finishing = true;
    KillTimer(dialog, ERR_TIMER);
    ShowWindow(GetDlgItem(dialog, IDOK), SW_HIDE);
    DWORD code = 1;
    // A thread still running reports STILL_ACTIVE as its code, so running past the deadline counts
    // as failure here.
    bool ended = p->sender && GetExitCodeThread(p->sender, &code) && code != STILL_ACTIVE;
    if (ended && code == 0) {
        MessageBoxA(nullptr, ErrGetReportText(6), p->program, MB_OK | MB_TASKMODAL);
        EndDialog(dialog, IDOK);
    } else {
        // The dialog stays open after a failure, so the report can still be read; closing it from
        // the title bar arrives as IDCANCEL.
        MessageBoxA(nullptr, ErrGetReportText(7), p->program, MB_OK | MB_TASKMODAL);
    }
}

static void ErrDialogShowDetails(HWND dialog) {
    RECT report, notes, window;
    GetWindowRect(GetDlgItem(dialog, ERR_ID_REPORT), &report);
    GetWindowRect(GetDlgItem(dialog, ERR_ID_NOTES), &notes);
    GetWindowRect(dialog, &window);
    // Both rectangles are in screen pixels, so the difference is how far the hidden report reaches
    // below the notes. Moving the window up by half of it makes the dialog grow equally upwards
    // and downwards.
    int grow = report.bottom - notes.bottom;
    MoveWindow(dialog, window.left, window.top - grow / 2, window.right - window.left,
               window.bottom - window.top + grow, TRUE);
    ShowWindow(GetDlgItem(dialog, ERR_ID_DETAILS), SW_HIDE);
    ShowWindow(GetDlgItem(dialog, ERR_ID_REPORT), SW_SHOW);
}

static INT_PTR CALLBACK ErrDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored the pointer; messages sent earlier, such as WM_SETFONT,
    // must not use it.
    ErrDialogParams* p = (ErrDialogParams*)GetWindowLongPtrW(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG: {
        p = (ErrDialogParams*)lParam;
        SetWindowLongPtrW(dialog, DWLP_USER, (LONG_PTR)p);
        SetWindowTextA(dialog, p->program);
        CheckDlgButton(dialog, ERR_ID_ADDRESS, BST_CHECKED);
        // Matches the 513-unit buffer in ErrDialogStartSending: 512 plus the terminator.
        SendDlgItemMessageW(dialog, ERR_ID_NOTES, EM_LIMITTEXT, 512, 0);
        p->font = CreateFontA(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, "Courier New");
        if (p->font)
            SendDlgItemMessageW(dialog, ERR_ID_REPORT, WM_SETFONT, (WPARAM)p->font, FALSE);
        SendDlgItemMessageW(dialog, ERR_ID_REPORT, EM_LIMITTEXT, 0, 0);
        SetDlgItemTextA(dialog, ERR_ID_REPORT, p->report->text);
        SetFocus(GetDlgItem(dialog, ERR_ID_NOTES));
        // FALSE keeps the focus set above; TRUE would let the dialog manager move it to its own
        // default control.
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case ERR_ID_DETAILS:
            ErrDialogShowDetails(dialog);
            return TRUE;
        case IDOK:
            // The same button sends on its first press and closes the dialog on a later one.
            if (!p->attempts)
                ErrDialogStartSending(dialog, p);
            else
                EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    case WM_TIMER:
        if (wParam == ERR_TIMER)
            ErrDialogTimer(dialog, p);
        return TRUE;
    }
    return FALSE;
}

bool ErrReportDialog(ErrReport* report, const char* kind, const char* file, int line) {
    ErrDialogParams params = {};
    params.kind = kind;
    params.file = file;
    params.line = line;
    params.report = report;
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A result equal to MAX_PATH means the path was cut, so the program name is left empty.
    if (n == 0 || n >= MAX_PATH)
        path[0] = 0;
    const char* slash = strrchr(path, '\\');
    StrCopy(params.program, slash ? slash + 1 : path, sizeof(params.program));

    // The game window owns the dialog only when it is ours; one that stays on
    // top would hide the dialog.
    HWND owner = FindWindowA("Zyphora_Dx_Window_Class", nullptr);
    // Stays 0 when no window is found. FindWindowA also sees other processes, so a second running
    // copy could supply the match.
    DWORD process = 0;
    if (owner)
        GetWindowThreadProcessId(owner, &process);
    if (process != GetCurrentProcessId())
        owner = nullptr;
    if (owner && (GetWindowLongW(owner, GWL_EXSTYLE) & WS_EX_TOPMOST)) {
        ShowWindow(owner, SW_HIDE);
        if (HWND next = GetWindow(owner, GW_HWNDNEXT))
            SetForegroundWindow(next);
    }
    // ShowCursor returns the new display count and the pointer shows from 0 upwards. A count of -3
    // takes three calls; the bound stops the loop if 0 is never reached.
    for (int i = 0; i < 16 && ShowCursor(TRUE) < 0; ++i) {
    }

    ErrTemplate* t = (ErrTemplate*)VirtualAlloc(nullptr, sizeof(ErrTemplate), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!t)
        return false;
    ErrDialogBuild(t);
    // Modal, so params on this stack stays valid for the dialog procedure. If the dialog cannot be
    // created, params.sender is still null and the function returns false.
    DialogBoxIndirectParamW(GetModuleHandleW(nullptr), (DLGTEMPLATE*)t->words, owner, ErrDialogProc, (LPARAM)&params);
    VirtualFree(t, 0, MEM_RELEASE);
    if (params.font)
        DeleteObject(params.font);
    // Never stopped by force: it may hold the socket layer's locks.  It ends
    // with the process, or by itself at its time-out.
    return params.sender && WaitForSingleObject(params.sender, 0) == WAIT_TIMEOUT;
}
