// The card-select control's cost per frame with 12 cards (character
// select's parameters) and the mouse over the row, so every card is ray
// tested each frame: a pass with the control against the same pass without
// it, on a device whose commands are dropped, and their ratio.
#include "benchframe.h"
#include "benchtime.h"

#include "engine/event/event.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/frinput.h"
#include "engine/gr/grbuild.h"
#include "vx/ui/uicardselect.h"

#include <stdio.h>

int main() {
    BenchFrameSession session;
    if (!session.device)
        return 1;
    const UiCardSelectParams params = {0.4f, 0.4f, 0, 1.0f, 1.0f, 8};
    const FrameId control = FrameCreate(0, 0x80, 0, UiCardSelectProc, (uintptr_t)&params, nullptr);
    FrameSetRect(control, Vec2{0, 0}, Vec2{1024, 768});
    HGrMaterial material = GrBuildColorMaterial(0xFF808080, 0, 0);
    for (int i = 0; i < 12; ++i) {
        const UiCardSelectAdd add = {1, material, 0, 0, 1, 1};
        FrameSendMsg(control, UI_CARDSEL_MSG_ADD, &add, nullptr);
    }
    // The mouse rests over the row (not at an edge, so the row holds still).
    EventMouse at = {EVENT_NO_BUTTON, 0, 0.5f, 0.5f, 0, 0};
    FrameMouseEvent(EVENT_MOUSE_MOVE, &at, sizeof(at));
    for (int i = 0; i < 120; ++i)
        BenchFramePass();
    const double with = BenchSecondsPerCall([](unsigned) { BenchFramePass(); });
    FrameShow(control, false);
    const double without = BenchSecondsPerCall([](unsigned) { BenchFramePass(); });
    printf("uicardselect: a pass with 12 cards and the mouse over them (ray tests included) %.2f us, without the "
           "control %.2f us; the control's own %.2f us a frame, ratio %.2f\n",
           with * 1e6, without * 1e6, (with - without) * 1e6, without > 0 ? with / without : 0.0);
    FrameDestroy(control);
    BenchFramePass();
    HandleClose(material);
    return 0;
}
