/*
 * Keeps one process-wide table of install texts and hands them out as ANSI, as UTF-16 or straight
 * into a dialog. IInStrInitialize has to run first: it stores the pointers without copying and
 * converts the game name once. The other functions read that state, the dialog and wide versions
 * through IInStrGet.
 */
#include "base/os/win32/install/instring.h"
#include "base/rtl/err.h"
#include "base/rtl/osstr.h"

static const char* s_installStrings[INSTR_COUNT];
static wchar_t     s_gameName[MAX_PATH];

void IInStrInitialize(const char* const strings[INSTR_COUNT]) {
    ASSERT(strings);
    for (unsigned i = 0; i < INSTR_COUNT; ++i)
        s_installStrings[i] = strings[i] ? strings[i] : "";
    OsStrAnsiToWide(s_gameName, s_installStrings[INSTR_GAME_NAME], MAX_PATH);
}

const char* IInStrGet(unsigned index) {
    if (index >= INSTR_COUNT) {
        ErrAssertFail("index < arrsize(s_installStrings)", __FILE__, __LINE__);
    }
    // An entry is null only before IInStrInitialize, which turns null texts into empty ones.
    return s_installStrings[index] ? s_installStrings[index] : "";
}

wchar_t* IInStrGetWide(unsigned index, unsigned chars, wchar_t* buffer) {
    ASSERT(buffer);
    // With chars 0 the buffer comes back untouched, without even a terminator.
    if (chars)
        OsStrAnsiToWide(buffer, IInStrGet(index), chars);
    return buffer;
}

const wchar_t* IInStrGetLocalizedGameName() { return s_gameName; }

void IInStrSetDlgTexts(HWND dialog, unsigned count, const uint8_t* controlIds, const uint8_t* textIndexes) {
    ASSERT(dialog);
    for (unsigned i = 0; i < count; ++i) {
        HWND control = controlIds[i] ? GetDlgItem(dialog, controlIds[i]) : dialog;
        if (control)
            SetWindowTextA(control, IInStrGet(textIndexes[i]));
    }
}
