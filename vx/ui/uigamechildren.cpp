// The Game frame's child table: one procedure per child code.  The screens
// are later windows'; until each lands its row is a stub that is a plain
// frame.  The network wait is the interface's own.  The boxes (children 14,
// 16, 17) are the interface's own message and error boxes and have no row.
#include "vx/ui/uigame.h"

#include "base/rtl/err.h"
#include "vx/ui/account/actcreate.h"
#include "vx/ui/account/actedit.h"
#include "vx/ui/account/actfrlogin.h"
#include "vx/ui/char/uipregame.h"
#include "vx/ui/dialog/dlgnetcancel.h"
#include "vx/ui/game/charcreate/crframe.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/loading/ldframe.h"
#include "vx/ui/store/store.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uireconnect.h"
#include "vx/ui/uiscreen.h"
#include "vx/uimsg/uimsg.h"

#include <stddef.h>

namespace {

// The loading screen is created with the connecting message's three words.
static_assert(sizeof(UiMsgConnecting) == sizeof(LdFrameCreateParam) &&
                  offsetof(UiMsgConnecting, mapId) == offsetof(LdFrameCreateParam, mapId) &&
                  offsetof(UiMsgConnecting, stays) == offsetof(LdFrameCreateParam, useScene) &&
                  offsetof(UiMsgConnecting, announce) == offsetof(LdFrameCreateParam, hideEstimate),
              "the loading screen's creation record");

int32_t StubProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return FrameDefProc(hdr, payload, reply);
}

const FrameProc s_program[UI_GAME_CHILDREN] = {
    /* 0  loading screen        */ LdFrameProc,
    /* 1  account creation      */ UiActCreateProc,
    /* 2  account window        */ UiActEditProc,
    /* 3  character creation    */ CrFrameProc,
    /* 4  store                 */ StoreBaseProc,
    /* 5  pre-game scene        */ UiPregameProc,
    /* 6  game view             */ GmViewProc,
    /* 7  concise-skill-text    */ ActDlgConciseProc,
    /* 8  pre-game wait         */ StubProc,
    /* 9  reconnect dialog      */ UiReconnectProc,
    /* 10 reconnect dialog      */ UiReconnectProc,
    /* 11 server text dialog    */ UiServerTextDlgProc,
    /* 12 retry dialog          */ UiRetryDlgProc,
    /* 13 network wait          */ DlgNetCancelProc,
    /* 14 message box           */ nullptr,
    /* 15 log-out dialog        */ nullptr,
    /* 16 error box             */ nullptr,
    /* 17 message boxes         */ nullptr,
};

const FrameProc* s_procs;

}  // namespace

const FrameProc* UiGameChildProcsDefault() { return s_program; }

const FrameProc* UiGameChildProcsSet(const FrameProc* procs) {
    const FrameProc* previous = s_procs ? s_procs : s_program;
    s_procs = procs;
    return previous;
}

FrameProc UiGameChildProc(int32_t code) {
    if (!ALWAYS(code >= 0 && code < UI_GAME_CHILDREN))
        return nullptr;
    return (s_procs ? s_procs : s_program)[code];
}
