// What the character client asks of the agent view on the host: there are
// no views, so nothing keeps the professions or has data to forget; there is
// no download client, no game connection and no model layer either.
#include "vx/char/cli/chclictx.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "vx/download/download.h"

void ICharCli::ViewSetProfessions(AgentId, uint32_t, uint32_t) {}
void ICharCli::ViewForget(AgentId) {}
void ICharCli::ViewShowExperience(AgentId, uint32_t) {}
void ICharCli::ViewShowFactionPoints(AgentId, uint32_t, uint32_t) {}
// What the program's entries ask of their ids is asserted all the same.
void ICharCli::ProgramRequestFile(uint32_t fileId) {
    ASSERT_TEXT(DownloadRequestIsSound(1, &fileId, DOWNLOAD_FLAG_HIGH_PRIORITY | DOWNLOAD_FLAG_NO_DEPENDENCIES),
                "DownloadRequestIsSound(1, &fileId, flags)");
}
void ICharCli::ProgramGameSend(uint32_t, const void*) {}
void ICharCli::ModelPreload(uint32_t fileId) { ASSERT_TEXT(FileIdHasPath(fileId), "FileIdHasPath(fileId)"); }
HSound ICharCli::ProgramPlay3d(uint32_t fileId, const MapPoint&) {
    ASSERT_TEXT(FileIdHasPath(fileId), "FileIdHasPath(fileId)");
    return nullptr;
}
void ICharCli::ProgramSoundRelease(HSound, uint32_t) {}
void ICharCli::ViewCharCreate(AgentId, uint32_t, uint32_t) {}
void ICharCli::ViewCharDestroy(AgentId) {}
void ICharCli::ViewSetAllegiance(AgentId, uint32_t) {}
void ICharCli::ViewSetFocusAgent(AgentId) {}
void ICharCli::ViewSetFocusMarker(uint32_t) {}
void ICharCli::ViewSelectSetManual(AgentId) {}
AgentId ICharCli::ViewSelectGetManual() { return 0; }
uint32_t ICharCli::ViewGetFlags(AgentId) { return 0; }
void ICharCli::ProgramMannequinLook(uint32_t, const CpsSummary&) {}
void ICharCli::ProgramMannequinClear(uint32_t) {}
void ICharCli::ProgramMannequinPlace(uint32_t, const Vec3&, const Vec2&) {}
void ICharCli::ProgramPointerAction(const MapPoint&, AgentId, uint32_t, uint32_t, uint32_t) {}
// No view shows the presentations or a class in place of another.
void ICharCli::ViewCharOp(const CharAvOp&) {}
void ICharCli::ViewSetClassOverride(AgentId, uint32_t) {}
void ICharCli::ViewClearClassOverride(AgentId) {}
// No view runs triggers, so nothing is called after them.
void ICharCli::ViewCallAfterTriggers(void (*)()) {}

// The links' appearance of the player: there is no composite player on the host.
#include "vx/composite/cpsapi.h"

bool CpsGetSummary(HComposite, CpsSummary* summary) {
    ASSERT_TEXT(summary, "summary");
    if (summary)
        *summary = {};
    return false;
}

// The gadget client's links: no props or teams on the host (odd team tokens
// stand for known teams, so both paths run).  The views are only counted:
// the agent view makes one for every id below the agents' limit, refuses a
// second, and asserts that the entries after it name one.
#include "vx/gadget/cli/gdclictx.h"

#include <set>

namespace {

std::set<AgentId> s_gadgetViews;

void GadgetViewAssert(AgentId agent) { ASSERT_TEXT(s_gadgetViews.count(agent), "ptr"); }

}  // namespace

template <> const GadgetCliLinks TLinks<GadgetCliLinks>::program = {
    .avCreateView = [](AgentId agent, uint32_t) {
        ASSERT_TEXT(!s_gadgetViews.count(agent), "!ManagerFindAgent(agent)");
        if (agent < AGENT_ID_LIMIT)
            s_gadgetViews.insert(agent);
    },
    .avDestroyView = [](AgentId agent) { s_gadgetViews.erase(agent); },
    .avLaunch = [](AgentId) {},
    .avSetColor = [](AgentId agent, uint32_t) { GadgetViewAssert(agent); },
    .avSetTeam = [](AgentId agent, uint32_t) { GadgetViewAssert(agent); },
    .avActivate = [](AgentId agent, uint32_t) { GadgetViewAssert(agent); },
    .avDeactivate = [](AgentId agent, uint32_t) { GadgetViewAssert(agent); },
    .avSetFlag = [](AgentId agent, uint32_t) { GadgetViewAssert(agent); },
    .propPlaySequence = [](uint32_t, uint32_t, uint32_t) {},
    .propSetColor = [](uint32_t, uint32_t) {},
    .propRefreshBlitTexture = [](uint32_t, uint32_t) {},
    .propSetTextureCallback = [](uint32_t, uintptr_t token, void (*proc)(HGrTexture, uintptr_t, uint32_t)) {
        if (proc)
            proc(nullptr, token, 1);
    },
    .propSetPortalFlag = [](uint32_t, uint32_t, bool) {},
    .sightSetPropState = [](uint32_t, uint32_t) {},
    .teamValid = [](uint32_t token) { return (token & 1) != 0; },
    .teamParty = [](uint32_t token, uint32_t* color, bool* tabard) {
        *color = token & 0xFF;
        *tabard = (token & 2) != 0;
        return (token & 4) != 0;
    },
    .blitTeamTexture = [](HGrTexture, uint32_t, uint32_t) {},
    .adjustTexture = [](HGrTexture, uint32_t) {},
    .npcDialogButton = [](uint32_t, const wchar_t*, uint32_t, uint32_t) {},
};
