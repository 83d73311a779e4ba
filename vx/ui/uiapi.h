// The user interface's entry layer: what the main client procedure starts
// once the splash and the connection layer are up, the top frame it creates
// once the sound device is chosen, and what its shutdown handler undoes.
//
// The interface itself (its context, the graphics device and display mode,
// the frame system with fonts, styles and forms, and the root frame "Root")
// is not part of this build yet.  Until it is, UiStartup answers that the
// client cannot go on, so the client tells the player and stops instead of
// running without a window; the other two have nothing to do.
#pragma once

struct LogQueueReader;
struct LOGIN_RECORD;

// 1 when the interface runs; 0 when the client cannot go on.  On 0 the main
// client procedure shows the alert that 3D output cannot start and stops.
// The record (the whole login record) is the caller's; an interface copies
// what it keeps.
int  UiStartup(LogQueueReader* startupLog, const LOGIN_RECORD* record);
// Undoes UiStartup; nothing when it started nothing.
void UiShutdown();
// The top frame "Root" under frame 0, with the form "SCREEN".
void UiRootCreate();
