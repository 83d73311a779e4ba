// The windows the download flow shows, reached through one table so that
// the flow runs (and is tested) before and without them.  A missing entry
// behaves as described beside it.
#pragma once

#include "net/file/filecli.h"
#include <stdint.h>
#include <wchar.h>

struct DownloadFlowWindows {
    // The start-up splash: the install form or the patch form.  Missing: no
    // splash, and a flow that can only wait for the user ends at once.
    // installFolder (the flow's, kept for the splash's life) is the folder
    // the install form shows and lets the player change.
    void (*splashCreate)(bool install, wchar_t* installFolder, unsigned chars);
    // False once the window was closed or the flow must end.
    bool (*splashUpdate)(EFileCliState state, const FileCliProgress& progress);
    // Whether a downloaded program may now replace the running one (missing: yes).
    bool (*splashMayRestart)();
    void (*splashInstallFailed)();
    void (*splashDestroy)();
    // The error window with an embedded text; the argument fills its "%S".
    // Returns when OK is pressed or the window closes (missing: logged only).
    void (*error)(unsigned text, const wchar_t* argument);
    // The disc window and its prompt "Please insert disc %u."; the prompt
    // answers false when the window was closed (missing: false).
    void (*discOpen)();
    void (*discClose)();
    bool (*discPrompt)(unsigned disc);
    // The copy's progress on the disc window (the window shows it as a
    // share of the whole series); false once the window is closed (missing: true).
    bool (*discProgress)(uint64_t done, uint64_t total, uint64_t discBytes, uint64_t bytesBefore,
                         uint64_t seriesBytes);
    // Progress of an archive repair during the opening.
    void (*repairProgress)(unsigned done, unsigned total);
};

// The table stays in force until replaced; null restores the program's own
// windows (DownloadFlowWindowsNone: none at all).
void DownloadSetFlowWindows(const DownloadFlowWindows* windows);
const DownloadFlowWindows& DownloadFlowWin();
// The program's own windows, for a table that watches them.
const DownloadFlowWindows& DownloadFlowWindowsProgram();
extern const DownloadFlowWindows DownloadFlowWindowsNone;
