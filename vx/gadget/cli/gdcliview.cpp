// The program's own links of the gadget client: the agent view's gadget
// entries and the map's props.
#include "vx/gadget/cli/gdclictx.h"

#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/composite/cpsapi.h"
#include "vx/composite/cpstex.h"
#include "vx/const/constitem.h"
#include "vx/const/programmer/constguild.h"
#include "vx/mission/msclicomp.h"

#include "base/rtl/mem.h"
#include "engine/gr/grtex.h"
#include "engine/map/mapprops.h"

namespace {

// The five floats go by position, and AdjustTexture passes the same shift in the same order, so a
// reordering must be made in both or props and textures of one colour id will differ.
void PropSetColor(uint32_t prop, uint32_t colorId) {
    ItemColorShift shift = ConstColorGetRecord(colorId);
    const float adjust[5] = { shift.brightness, shift.contrast, shift.hue, shift.saturation, shift.lightness };
    MapPropSetColorAdjust(prop, adjust);
}
void PropSetTextureCallback(uint32_t prop, uintptr_t teamToken, void (*proc)(HGrTexture, uintptr_t, uint32_t)) {
    MapPropSetTexturePainter(prop, teamToken, proc);
}
// The first party of the team: its colour and whether it shows a tabard.
bool TeamParty(uint32_t teamToken, uint32_t* colorId, bool* tabard) {
    // Only the party at index 0 is asked for. Party id 0 counts as no party: the answer is then
    // false and neither output is written, so callers must test the result before reading them.
    uint32_t party = MissionCliTeamGetPartyId(teamToken, 0);
    if (!party)
        return false;
    *colorId = MissionCliPartyGetColor(party);
    *tabard = MissionCliPartyGetTabard(party) != nullptr;
    return true;
}
// The team's tabard, as the team parties keep it, is the composite's.
static_assert(sizeof(CpsTabard) == MISSION_TABARD_WORDS * sizeof(uint32_t), "tabard words");
void BlitTeamTexture(HGrTexture texture, uint32_t teamToken, uint32_t colorId) {
    const uint32_t* words = MissionCliPartyGetTabard(MissionCliTeamGetPartyId(teamToken, 0));
    if (!words)
        return;
    CpsTabard tabard;
    // The copy takes sizeof(CpsTabard) bytes, which the assertion above ties to
    // MISSION_TABARD_WORDS words. A field added on one side alone stops the build instead of
    // reading past the words.
    MemCopy(&tabard, words, sizeof(tabard));
    CpsBlitTeamTexture(texture, 0, &tabard, colorId);
}
void AdjustTexture(HGrTexture texture, uint32_t colorId) {
    ItemColorShift shift = ConstColorGetRecord(colorId);
    GrTextureAdjust(texture, shift.brightness, shift.contrast, shift.hue, shift.saturation, shift.lightness);
}

}  // namespace

// Designated initialisers must keep the declaration order of GadgetCliLinks, and a pointer left
// out becomes null without a compile error unless the struct gives it a default. The lambdas
// capture nothing, so they convert to plain function pointers; they adapt arguments, as avSetFlag
// does in passing any non-zero flag, say 2, as true.
template <> const GadgetCliLinks TLinks<GadgetCliLinks>::program = {
    .avCreateView = AvCreateGadget,
    .avDestroyView = AvDestroyGadget,
    .avLaunch = AvGadgetPlayLaunch,
    .avSetColor = AvGadgetSetColour,
    .avSetTeam = AvGadgetSetTeam,
    .avActivate = AvGadgetActivate,
    .avDeactivate = AvGadgetDeactivate,
    .avSetFlag = [](AgentId agent, uint32_t flag) { AvGadgetSetInactive(agent, flag != 0); },
    .propPlaySequence = MapPropPlaySequence,
    .propSetColor = PropSetColor,
    .propRefreshBlitTexture = MapPropSetTexture,
    .propSetTextureCallback = PropSetTextureCallback,
    .propSetPortalFlag = [](uint32_t prop, uint32_t portal, bool set) { MapPropSetPathPlane(prop, portal, set); },
    .sightSetPropState = [](uint32_t prop, uint32_t state) { MapSetSightState((int32_t)prop, state); },
    .teamValid = MissionCliValidateTeam,
    .teamParty = TeamParty,
    .blitTeamTexture = BlitTeamTexture,
    .adjustTexture = AdjustTexture,
    .npcDialogButton = CharCliNpcDialogButton,
};
