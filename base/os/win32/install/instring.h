// The fifteen localised install texts: the installer's, the folder chooser's
// and the uninstaller's.  ANSI, as the plain dialogs that show them.
#pragma once

#include <windows.h>
#include <stdint.h>

enum : unsigned {
    INSTR_GAME_NAME      = 0,
    INSTR_LOCATION       = 1,
    INSTR_FOLDERS        = 2,
    INSTR_SELECT_FOLDER  = 3,
    INSTR_INVALID_FOLDER = 4,
    INSTR_CREATE_FAILED  = 5,
    INSTR_OK             = 6,
    INSTR_CANCEL         = 7,
    INSTR_PROGRAM_FILES  = 8,
    INSTR_WEB_NAME       = 9,
    INSTR_SUPPORT_NAME   = 10,
    INSTR_WEB_ADDRESS    = 11,
    INSTR_SUPPORT_ADDRESS = 12,
    INSTR_NO_SPACE       = 13,
    INSTR_UNINSTALLED    = 14,
    INSTR_COUNT          = 15,
};

// Keeps the texts (the caller's, which live for the whole run) and a UTF-16
// copy of the game name.
void IInStrInitialize(const char* const strings[INSTR_COUNT]);
const char* IInStrGet(unsigned index);
wchar_t* IInStrGetWide(unsigned index, unsigned chars, wchar_t* buffer);
const wchar_t* IInStrGetLocalizedGameName();
// Sets each control's text (id 0: the dialog's own caption) to its text.
void IInStrSetDlgTexts(HWND dialog, unsigned count, const uint8_t* controlIds, const uint8_t* textIndexes);
