// What the edit box and the input-method windows use of the OS layer, the
// event layer and the graphics device.
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlint.h"

#include "base/os/win32/osclipboard.h"
#include "base/os/win32/osinput.h"
#include "engine/event/event.h"
#include "engine/gr/grdevice.h"
#include "engine/frame/frinput.h"

namespace {

bool ImeCommand(uint32_t operation, uint32_t arg1, uint32_t arg2) {
    return GrDeviceImeCommand(nullptr, operation, arg1, arg2);
}

void SetImeStatus(uint32_t language, uint32_t mode) {
    // The event layer keeps the mode word first and the language second, as
    // the OS layer's state records carry them.
    EventImeState state = {mode, language};
    EventOsSetImeState(&state);
}

void PageKey(bool down) {
    if (down)
        OsInputPageDown();
    else
        OsInputPageUp();
}

const CtlEditOs s_system = {OsClipboardGetText, OsClipboardSetText, OsInputSetText, OsInputSetSelection,
                            OsInputSetTextRect, ImeCommand,         SetImeStatus,   FrameGetAsyncKeyState,
                            PageKey};

}  // namespace

const CtlEditOs* CtlEditSystemOs() { return &s_system; }
