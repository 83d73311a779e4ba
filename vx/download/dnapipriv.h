// Between the parts of the download layer.
#pragma once

// The file client started (flushes, mode 0, progress tracking reads it) or
// stopped (the request lists are freed).
void DownloadApiStarted(bool started);
void DownloadApiReset();

// The start-up flow (DownloadStartClient runs it after starting the file
// client): true to go on, false to stop the program.
bool DownloadStartupRun(bool install, bool image, bool updateOrRepair, unsigned patchFlag);
