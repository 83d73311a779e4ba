// What the download windows show their tests and the download layer's own
// code: the splash states, the installation seam and window access.
#pragma once

#include "base/rtl/links.h"

#include "vx/download/dnwindow.h"

#include <windows.h>

class DnDialog;

// States of the install form of the splash.
enum : unsigned {
    DOWNLOAD_INSTALL_START          = 0,
    DOWNLOAD_INSTALL_CONNECTING     = 1,
    DOWNLOAD_INSTALL_LOCATION       = 2,
    DOWNLOAD_INSTALL_CHECK          = 3,
    DOWNLOAD_INSTALL_DOWNLOADING    = 4,
    DOWNLOAD_INSTALL_CONNECT_FAILED = 5,
    DOWNLOAD_INSTALL_FAILED         = 6,
    DOWNLOAD_INSTALL_END            = 7,
};
// States of the patch form.
enum : unsigned {
    DOWNLOAD_PATCH_START   = 0,
    DOWNLOAD_PATCH_RUNNING = 1,
    DOWNLOAD_PATCH_FAILED  = 2,
    DOWNLOAD_PATCH_END     = 3,
};

// The installation steps of the install splash: the registered install path,
// the folder check (which tells the user itself when it fails) and the
// folder chooser.  A null member skips its step (no path, check passes,
// nothing chosen).
struct DownloadInstallHooks {
    bool (*getPath)(unsigned chars, wchar_t* path);
    bool (*checkFolder)(HWND owner, unsigned chars, wchar_t* folder);
    bool (*chooseFolder)(unsigned chars, wchar_t* folder);
};
// The program row (dnwindow.cpp) takes the real steps; tests put their own
// in its place (base/rtl/links.h).
template <> const DownloadInstallHooks TLinks<DownloadInstallHooks>::program;

// The connecting bar after elapsedMs of waiting: steps of 4096 whose cost
// starts at 4000/4096 ms and grows by 1/1024 with every step.
uint32_t DownloadConnectingBar(uint32_t elapsedMs);

unsigned DownloadSplashGetState(const DownloadSplash* splash);
DnDialog* DownloadSplashGetDialog(DownloadSplash* splash);
DnDialog* DownloadDiscWindowGetDialog(DownloadDiscWindow* window);
bool DownloadRepairIsShown();
