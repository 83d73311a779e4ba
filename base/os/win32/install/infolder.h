// The install folder: its default, the chooser dialog and the check that the
// folder can be made and written and that its disk has room.
#pragma once

#include <windows.h>

// The default install folder (an installation's own, the program's own, or a
// tested place under Program Files or Documents).
void InFolderGetDefault(unsigned chars, wchar_t* folder);
// The modal chooser; true with the chosen folder after OK, false (folder
// unchanged) after Cancel.
bool InFolderChoose(unsigned chars, wchar_t* folder);
// Tells the player (a message box) when the folder cannot hold the game;
// true, with the folder's full path, when it can.
bool InFolderCheck(HWND owner, unsigned chars, wchar_t* folder);
// 0 when the folder can be created and written, else a system error code.
// testedPath receives the full path that was created for the test (empty when
// none), which the caller removes again.
DWORD InFolderTest(unsigned chars, wchar_t* folder, wchar_t* testedPath);

// The chooser's dialog and controls.
enum : unsigned {
    INFOLDER_DIALOG      = 102,
    INFOLDER_LABEL_PLACE = 101,
    INFOLDER_LABEL_TREE  = 102,
    INFOLDER_EDIT        = 103,
    INFOLDER_TREE        = 104,
};
