// Typing into the interface's edit field (the engine's edit box with the
// edit box class: art background, caret material, text colours) against the
// engine's edit box alone: 1,000 characters typed one at a time, the field
// laid out and its content rebuilt after each, the text emptied again every
// 1,000 keys.  Processor time a key; goal: the UI field within 1.5 times.
// The built-in font; the art is the archive's (placeholders where there is
// none).  The device's commands are dropped.
#include "benchframe.h"
#include "benchtime.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/frame/framedrawint.h"
#include "engine/frame/frinput.h"
#include "vx/ui/controls/uictledit.h"

#include <stdio.h>

namespace {

constexpr unsigned TYPED = 1000;

double SecondsPerKey(FrameProc proc) {
    FrameId box = FrameCreate(0, 0, 1, proc, 0, nullptr);
    FrameSetRect(box, Vec2{100, 400}, Vec2{600, 24});
    CtlEditSetMaxChars(box, TYPED + 1);
    FrameSetFocus(box);
    // Art is decoded some passes after first use.
    for (int i = 0; i < 40; ++i) {
        FrameUpdatePass(16);
        FrameRenderPass(16);
    }
    const double seconds = BenchSecondsPerCall([&](unsigned i) {
        if (i % TYPED == 0)
            CtlEditSetText(box, L"");
        const FrameMsgChar typed = {(wchar_t)(L'a' + i % 26), 0, 0};
        FrameSendObj(FrameLookup(box), FRAME_MSG_CHAR, &typed, nullptr);
        FrameLayoutPass();
        FrameContentUpdate(0.016f);
    });
    FrameDestroy(box);
    return seconds;
}

}  // namespace

int main() {
    BenchFrameSession session;
    if (!session.device)
        return 1;
    const double ui = SecondsPerKey(UiCtlEditProc) * 1e6;
    const double engine = SecondsPerKey(CtlEditProc) * 1e6;
    const double ratio = engine > 0 ? ui / engine : 0;
    printf("Typing %u characters, one key laid out and drawn: UI edit field %7.2f us a key, engine edit box %7.2f us "
           "a key, ratio %.2f (goal within 1.5: %s)\n",
           TYPED, ui, engine, ratio, ratio <= 1.5 ? "met" : "NOT MET");
    return 0;
}
