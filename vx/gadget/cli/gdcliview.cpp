// The program's own links of the gadget client: the agent view's gadget
// entries and the map's props.
#include "vx/gadget/cli/gdclictx.h"

#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/constitem.h"
#include "vx/const/programmer/constguild.h"

#include "engine/gr/grtex.h"
#include "engine/map/mapprops.h"

namespace {

// The map keeps no sight states or colour records of props, and the
// mission client keeps no teams yet: those answer neutrally.
void PropSetColor(uint32_t prop, uint32_t colorId) {
    ItemColorShift shift = ConstColorGetRecord(colorId);
    const float adjust[5] = { shift.brightness, shift.contrast, shift.hue, shift.saturation, shift.lightness };
    MapPropSetColorAdjust(prop, adjust);
}
void PropSetTextureCallback(uint32_t prop, uintptr_t teamToken, void (*proc)(HGrTexture, uintptr_t, uint32_t)) {
    MapPropSetTexturePainter(prop, teamToken, proc);
}
void AdjustTexture(HGrTexture texture, uint32_t colorId) {
    ItemColorShift shift = ConstColorGetRecord(colorId);
    GrTextureAdjust(texture, shift.brightness, shift.contrast, shift.hue, shift.saturation, shift.lightness);
}

const GadgetCliLinks s_default = {
    AvCreateGadget,
    AvDestroyGadget,
    AvGadgetPlayLaunch,
    AvGadgetSetColour,
    AvGadgetSetTeam,
    AvGadgetActivate,
    AvGadgetDeactivate,
    [](AgentId agent, uint32_t flag) { AvGadgetSetInactive(agent, flag != 0); },
    MapPropPlaySequence,
    PropSetColor,
    [](uint32_t, uint32_t) {},
    PropSetTextureCallback,
    [](uint32_t prop, uint32_t portal, bool set) { MapPropSetPathPlane(prop, portal, set); },
    [](uint32_t, uint32_t) {},
    [](uint32_t teamToken) { return teamToken != 0; },
    [](uint32_t, uint32_t*, bool*) { return false; },
    [](HGrTexture, uint32_t, uint32_t) {},
    AdjustTexture,
    CharCliNpcDialogButton,
};

}  // namespace

const GadgetCliLinks& IGadgetCli::ProgramLinks() { return s_default; }
