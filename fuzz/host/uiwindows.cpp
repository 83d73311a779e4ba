// The interface's controls, dialogs, sounds and game camera on the host, for
// the window walks (uistandin.h).  Each control is a frame of its own
// procedure that answers nothing; dialogs and message boxes are such frames
// too, made under the parent asked for; sounds and camera changes are told.  The real controls are walked by the
// control walks (ctlwalk, uictlwalk) and tested under Wine.
#include "fuzz/host/uistandin.h"

#include "engine/frame/frdraw.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictldropmenu.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/controls/uictlgroupheader.h"
#include "vx/ui/controls/uictlhideui.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/controls/uictlstat.h"
#include "vx/ui/controls/uictltab.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/controls/uictlbullet.h"
#include "vx/ui/game/controls/gmctlselection.h"
#include "vx/ui/game/gmcam.h"
#include "vx/ui/game/hud/gmgold.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uimappreview.h"
#include "vx/ui/uiscreen.h"
#include "vx/ui/uitabard.h"

namespace {

HostUiHook s_hook;
uint32_t   s_camera[16];

void Tell(FrameId frameId, uint32_t msgId) {
    if (s_hook)
        s_hook(frameId, msgId);
}

// What a window asks of its controls answers nothing and sets nothing off
// (the walk makes up the controls' notifications instead).
int32_t StandIn(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return FrameDefProc(hdr, payload, reply);
}

int32_t DialogProc(const FrameMsgHdr* hdr, const void* payload, void* reply) { return StandIn(hdr, payload, reply); }

FrameId MakeDialog(FrameId parent, int32_t childCode) {
    return FrameCreate(parent, 0, childCode, DialogProc, 0, nullptr);
}

}  // namespace

void HostUiSetHook(HostUiHook hook) { s_hook = hook; }
void HostUiResetCamera() {
    for (uint32_t& mode : s_camera)
        mode = 0;
}

// Distinct procedures: the windows tell their children apart by them.
#define HOST_STAND_IN(name) \
    int32_t name(const FrameMsgHdr* hdr, const void* payload, void* reply) { return StandIn(hdr, payload, reply); }
HOST_STAND_IN(UiCtlBtnProc)
HOST_STAND_IN(UiCtlTitleTextProc)
HOST_STAND_IN(UiCtlTabProc)
HOST_STAND_IN(UiCtlTipProc)
HOST_STAND_IN(UiCtlPanelSkinProc)
HOST_STAND_IN(UiCtlEditProc)
HOST_STAND_IN(UiCtlViewProc)
HOST_STAND_IN(UiCtlHideUiProc)
HOST_STAND_IN(UiCtlHoverFadeProc)
HOST_STAND_IN(UiCtlPlusButtonProc)
HOST_STAND_IN(UiCtlGroupHeaderProc)
HOST_STAND_IN(UiCtlDropMenuProc)
HOST_STAND_IN(UiCtlDropMenuToggleProc)
HOST_STAND_IN(UiTabardProc)
HOST_STAND_IN(UiMapPreviewProc)
HOST_STAND_IN(GmCtlSelectionProc)
HOST_STAND_IN(GmGoldProc)
#undef HOST_STAND_IN

FrameId UiDlgMsgCreate(FrameId parent, uint32_t, int32_t childCode) {
    return MakeDialog(parent, childCode);
}
FrameId UiMessageBoxCreate(FrameId parent, int32_t childCode, const wchar_t*, bool, bool) {
    return MakeDialog(parent, childCode);
}

HSound UiPlaySound(const wchar_t*, int) {
    Tell(0, HOST_UI_CALL_SOUND);
    return nullptr;
}

uint32_t GmGoldCharacter() { return 0; }

void GmCamSetMode(uint32_t mode, uint32_t value) {
    s_camera[mode % 16] = value;
    Tell(0, HOST_UI_CALL_CAMERA);
}
uint32_t GmCamGetMode(uint32_t mode) { return s_camera[mode % 16]; }

// No device: image lists are never made (their users hold none).
HFrameImageList FrameImageListCreateFromArt(GrFormat, uint32_t, uint32_t, Coord2u, Coord2u, const wchar_t*, uint32_t) {
    return nullptr;
}

bool HostUiIsStandIn(FrameId frameId) {
    static const FrameProc procs[] = {UiCtlBtnProc, UiCtlTitleTextProc, UiCtlTabProc, UiCtlTipProc, UiCtlPanelSkinProc,
                                      UiCtlEditProc, UiCtlViewProc, UiCtlHideUiProc, UiCtlHoverFadeProc,
                                      UiCtlPlusButtonProc, UiCtlGroupHeaderProc, UiCtlDropMenuProc,
                                      UiCtlDropMenuToggleProc, UiTabardProc, UiMapPreviewProc, GmCtlSelectionProc,
                                      GmGoldProc, DialogProc};
    for (FrameProc proc : procs)
        if (FrameHasClass(frameId, proc))
            return true;
    return false;
}
bool HostUiIsDialog(FrameId frameId) { return FrameHasClass(frameId, DialogProc); }
