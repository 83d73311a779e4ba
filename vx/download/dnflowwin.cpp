#include "vx/download/dnflowwin.h"

static const DownloadFlowWindows s_none = {};
static const DownloadFlowWindows* s_windows = &s_none;

void DownloadSetFlowWindows(const DownloadFlowWindows* windows) { s_windows = windows ? windows : &s_none; }

const DownloadFlowWindows& DownloadFlowWin() { return *s_windows; }
