// The windows of the download layer, drawn by the program on plain windows
// of 512 x 360 client pixels: the installed-location choice, the start-up
// splash (install and patch forms), the error window, the archive repair
// window and the disc window.  All run on the thread that pumps the plain
// windows; none of them starts or drives a download itself.
#pragma once

#include "net/file/filecli.h"

#include <stdint.h>

constexpr unsigned DOWNLOAD_WINDOW_WIDTH  = 512;
constexpr unsigned DOWNLOAD_WINDOW_HEIGHT = 360;

// Installed-location choice: 0 run from the installed location, 1 reinstall,
// 2 uninstall, 3 the window was closed.  With uninstall the "run" choice is
// left out.  Blocks, pumping the plain windows.
enum : int {
    DOWNLOAD_CHOICE_RUN       = 0,
    DOWNLOAD_CHOICE_REINSTALL = 1,
    DOWNLOAD_CHOICE_UNINSTALL = 2,
    DOWNLOAD_CHOICE_CLOSED    = 3,
};
int DownloadSplashRun(const wchar_t* installedPath, bool uninstall);

// The start-up splash.  installFolder (chars units, kept by the caller for
// the splash's life) is the folder the install form shows and lets the user
// change; the patch form ignores it.  Creating it does not begin progress
// tracking; destroying it ends it (DownloadTrackEnd).
struct DownloadSplash;
DownloadSplash* DownloadSplashCreate(bool install, wchar_t* installFolder, unsigned chars);
void DownloadSplashDestroy(DownloadSplash* splash);
// One step with the file client's state and progress: false once the window
// was closed or the flow must end.
bool DownloadSplashUpdate(DownloadSplash* splash, EFileCliState state, const FileCliProgress& progress);
// True when a downloaded program may now replace the running one.
bool DownloadSplashMayRestart(const DownloadSplash* splash);
// Shows the "Unable To Install" message (install form): the flow then only
// updates until the user closes it.
void DownloadSplashShowInstallFailure(DownloadSplash* splash);
void DownloadSplashRedraw(DownloadSplash* splash);

// Shows the text with an OK button and waits until OK or the window closes.
void DownloadError(const char* text);

// Progress of an archive being opened (a FileProgressProc): the repair window
// opens with the first report whose done count differs from the total and
// closes with the report where they are equal.
void DownloadRepairProgress(unsigned done, unsigned total);

// The disc install window.
struct DownloadDiscWindow;
DownloadDiscWindow* DownloadDiscWindowCreate();
void DownloadDiscWindowDestroy(DownloadDiscWindow* window);
// Asks for disc n and waits: true when OK was pressed or a device arrived (a
// disc inserted), false when the window was closed.  The copy layout is
// shown again afterwards.
bool DownloadDiscWindowPrompt(DownloadDiscWindow* window, unsigned disc);
// Copy progress at most every 500 ms: (done / total x this disc's bytes +
// bytes of the discs before) / the series' bytes as a percent, at most 100.
// False once the window was closed.
bool DownloadDiscWindowProgress(DownloadDiscWindow* window, uint64_t done, uint64_t total, uint64_t discBytes,
                                uint64_t bytesBefore, uint64_t seriesBytes);
