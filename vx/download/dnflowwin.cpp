/*
 * Supplies the program's own entries of the window table and decides which table is in force. The
 * entries keep at most one splash and one disc window in two file-level pointers, set by the
 * create calls and cleared by the destroy calls. The flow gets the table from DownloadFlowWin and
 * calls through it, so another table can take over without a change to the flow.
 */
#include "vx/download/dnflowwin.h"
#include "base/rtl/str.h"
#include "vx/const/consttext.h"
#include "vx/download/dnwindow.h"
#include <windows.h>

namespace {

DownloadSplash*     s_splash;
DownloadDiscWindow* s_disc;
void SplashCreate(bool install, wchar_t* installFolder, unsigned chars) {
    if (!s_splash)
        s_splash = DownloadSplashCreate(install, installFolder, chars);
}
bool SplashUpdate(EFileCliState state, const FileCliProgress& progress) {
    return s_splash && DownloadSplashUpdate(s_splash, state, progress);
}
bool SplashMayRestart() { return DownloadSplashMayRestart(s_splash); }
void SplashInstallFailed() {
    if (s_splash)
        DownloadSplashShowInstallFailure(s_splash);
}
void SplashDestroy() {
    if (s_splash)
        DownloadSplashDestroy(s_splash);
    // Cleared so that a second destroy does nothing and a later create makes a new window.
    s_splash = nullptr;
}
void Error(unsigned text, const wchar_t* argument) {
    char message[1024];
    StrPrintf(message, sizeof(message), ConstTextEmbGet(text), argument ? argument : L"");
    DownloadError(message);
}
void DiscOpen() {
    if (!s_disc)
        s_disc = DownloadDiscWindowCreate();
}
void DiscClose() {
    if (s_disc)
        DownloadDiscWindowDestroy(s_disc);
    s_disc = nullptr;
}
bool DiscPrompt(unsigned disc) { return s_disc && DownloadDiscWindowPrompt(s_disc, disc); }
bool DiscProgress(uint64_t done, uint64_t total, uint64_t discBytes, uint64_t bytesBefore, uint64_t seriesBytes) {
    // Without a disc window the copy goes on, whereas DiscPrompt above answers false, since nobody
    // could respond to it.
    return !s_disc || DownloadDiscWindowProgress(s_disc, done, total, discBytes, bytesBefore, seriesBytes);
}

// Entries are matched by position, so their order must follow the struct's members.
const DownloadFlowWindows s_program = {SplashCreate, SplashUpdate,   SplashMayRestart, SplashInstallFailed,
                                       SplashDestroy, Error,         DiscOpen,         DiscClose,
                                       DiscPrompt,    DiscProgress, DownloadRepairProgress};

const DownloadFlowWindows* s_windows = &s_program;

}  // namespace

const DownloadFlowWindows DownloadFlowWindowsNone = {};

void DownloadSetFlowWindows(const DownloadFlowWindows* windows) { s_windows = windows ? windows : &s_program; }

const DownloadFlowWindows& DownloadFlowWin() { return *s_windows; }

const DownloadFlowWindows& DownloadFlowWindowsProgram() { return s_program; }
