// The installation: where the program is installed, the user's own folder,
// the chosen territory and campaigns, shell folders, the permission for
// machine-wide entries, and the install and uninstall runs.
//
// The facts live under the product's registry key "Software\Zyphora\<name>",
// machine-wide or per user.  InInstallInitialize runs once at start-up,
// before anything else here.
#pragma once

#include "base/os/win32/install/instring.h"

#include <windows.h>
#include <shellapi.h>

void InInstallInitialize(const char* const strings[INSTR_COUNT], const GUID& gameGuid);
const GUID& InInstallGetGameGuid();
// The product's registry key (below HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER).
const wchar_t* InInstallGetRegistryFolder();

// Scopes of an installation: where its registry entries live.
enum : unsigned {
    ININSTALL_SCOPE_NONE    = 0,
    ININSTALL_SCOPE_MACHINE = 1,
    ININSTALL_SCOPE_USER    = 2,
};

// A REG_SZ value of keyName: the current user's when it is not empty (scope
// 2), else the machine's (scope 1); empty with scope 0 when neither has it.
void InInstallReadValue(unsigned chars, wchar_t* dst, const wchar_t* keyName, const wchar_t* valueName, unsigned* scope);
// The installed program file ("Path") as a full path; false and empty when none.
bool InInstallGetPath(unsigned chars, wchar_t* dst);
// The same, from the machine-wide entries only: what a user's own entries say
// never decides which program file is run or replaced.
bool InInstallGetMachinePath(unsigned chars, wchar_t* dst);
void InInstallGetCdPath(wchar_t* dst, unsigned chars);
// The folder of the player's own files (screenshots, templates, chat logs).
unsigned InInstallGetDataDir(wchar_t* dst, unsigned chars);

// -1 when the product's key exists in neither hive.
int InInstallGetTerritory();
// Written in the hive where the installation was found; nothing without one.
void InInstallSetTerritory(unsigned territory);
void InInstallSetChapter(unsigned chapter);

// True when the program may write machine-wide entries.  When it may not and
// an elevated restart can help, the restart is arranged for the exit
// (InInstallRunPending) and the answer is false; a copy that was itself
// restarted that way shows the refusal instead of restarting again.
bool InInstallIsAdmin();
void InInstallRunPending();

bool InInstallGetFolderPath(int csidl, unsigned chars, wchar_t* dst);
// ShellExecuteEx for a request in UTF-16 (SEE_MASK_UNICODE set).
BOOL InInstallShellExecute(SHELLEXECUTEINFOW* request);

// Installs the program data as the program file at target (registry entries,
// shortcuts, the uninstall entry), then writes and starts it through the
// self-patch; false after a rollback when something required failed.
bool InInstallProgram(const void* data, unsigned length, const wchar_t* target, bool run);
// Removes the installation recorded under the product's key and says so.
void InInstallUninstall();
