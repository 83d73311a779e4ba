// Self-patching: a new program file is written beside the running one as
// ".tmp" and started; the fresh copy copies itself over the ".exe", starts
// that and stops; the next start as ".exe" clears the leftovers.  The named
// mutex "ZY-Mutex-OsPatch" keeps two copies from doing this at once.
#pragma once

#include <stdint.h>

// Takes the patch mutex (waits while another copy holds it).
void OsPatchLock();
// Gives it back: for a process that goes on after handing over (the program
// itself stops instead and the mutex goes with it).
void OsPatchUnlock();
// 1 when the program may go on starting, 0 when it has handed over to the
// freshly written ".exe" and must stop.  Early in start-up.
int OsPatchApply();
// Writes the buffer as the target's ".tmp" (or ".000", ".001"... when that is
// locked) and starts it; without bytes starts the target as it is.  The
// target is installedPath when that file exists, else the running program.
// Failures are fatal: "Unable to write patch file '%S'", "Unable to execute
// patch file '%S'".
void OsPatchWriteAndRun(const void* buffer, unsigned bytes, const wchar_t* installedPath, bool image);
// Starts a program with the arguments of the current command line but the
// password (and " -image" with the image flag); non-zero on success.
int OsPatchStartProcess(const wchar_t* programPath, bool image);
// Writes the whole buffer as the file at path, waiting up to timeoutMs for a
// file another program has open; true when every byte was written.
bool OsPatch(const wchar_t* path, const void* buffer, unsigned bytes, unsigned timeoutMs);
// Moves an existing file out of the way to the first side name ".000" to
// ".099" that it can take (deleting what was there); true when it moved.
bool OsPatchMoveAside(const wchar_t* path);
// Starts the Media Center shell on a Media Center edition of Windows.
void OsLaunchMediaCenter();

// Whether a program file written by the installer may be started: today only
// a file that this process itself wrote through OsPatch.  The one place that
// decides; the download flow adds its signature check here.
bool OsPatchIsTrusted(const wchar_t* path);

// Replaces how OsPatchWriteAndRun starts the written program (null: the
// system's, OsPatchStartProcess).  Tests only.
void OsPatchSetStartProc(int (*start)(const wchar_t* programPath, bool image));

// The arguments of a command line after the program name (quoted or not),
// from the first blank on, the blank included; "" when there are none.
const wchar_t* OsPatchCommandArguments(const wchar_t* commandLine);
// The arguments after the program name that another process of the program
// is given: each one but the password option and its value, separated by
// single blanks ("" when none).  Arguments that do not fit are left off,
// never cut.
void OsPatchForwardArguments(const wchar_t* commandLine, wchar_t* dst, unsigned chars);
