// The program row of the heads-up notices' links.
#include "vx/ui/game/hud/gmnoticeint.h"

#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/cinematic/cli/cicliapi.h"
#include "vx/composite/cpsapi.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/mission/mscli.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/agentview/avapi.h"
#include "vx/ui/game/gmapi.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uilinks.h"

namespace gmnoticelinks {

// Adapts the client modules to the signatures in GmNoticeLinks, so that the notices reach
// missions, guilds, characters and models through one table. Functions whose signature already
// fits go into the row as they are; the small ones here supply fixed arguments, chain two lookups
// or turn out-parameters into a return value. GmHudPrint and GmHudTextureMaterial stand beside the
// table and are called directly.
const wchar_t* OwnTag() {
    const uint32_t guild = GuildCliGetPlayerGuildId();
    return guild ? GuildCliGetTag(guild) : nullptr;
}

// With no controlled agent the initial 0 stands, which the table defines as no skill.
uint32_t BarSkill(unsigned slot) {
    uint32_t skill = 0, copy = 0;
    const AgentId controlled = AvGetControlledAgent();
    if (controlled)
        CharCliSkillbarGetSlot(controlled, slot, &skill, &copy);
    return skill;
}

HModel Create(uint32_t fileId) {
    const float origin[3] = {0, 0, 0};
    return ModelCreate(UiArtName(fileId).c_str(), origin, 18, nullptr);
}

void Play(HModel model, uint32_t sequenceId) { ModelPlaySequence(model, sequenceId, 4); }

bool Seconds(HModel model, uint32_t sequenceId, float* seconds) {
    uint32_t count = 0, start = 0;
    // start means something only when count is not 0, so on false the caller's seconds stays
    // untouched.
    ModelFindSequences(model, sequenceId, &count, &start);
    if (!count)
        return false;
    ModelSequenceInfo info = {};
    ModelQuerySequence(model, start, &info);
    *seconds = info.duration;
    return true;
}

HModel Hero(uint32_t fileId) {
    const float origin[3] = {0, 0, 0};
    HModel model = nullptr;
    float scale = 1;
    HComposite composite = CpsMonsterCreateFromFile(fileId, 0, origin, &model, &scale);
    if (!composite)
        return nullptr;
    // The model keeps what it needs of its composite.
    HandleClose(composite);
    return model;
}

}  // namespace gmnoticelinks

// Filled by position: entries must follow the field order of GmNoticeLinks. Neighbours of one
// type, such as the two map getters, would swap without a compile error.
template <> const GmNoticeLinks TLinks<GmNoticeLinks>::program = {
    CinematicCliRequestSkip,
    MissionCliIsDeveloper,
    MissionCliGetMap,
    MissionCliGetMapId,
    GmMissionGetDisplayType,
    PartyCliGetMissionMode,
    GuildCliGetOwnName,
    gmnoticelinks::OwnTag,
    CharCliOptionEnum,
    gmnoticelinks::BarSkill,
    gmnoticelinks::Create,
    gmnoticelinks::Play,
    gmnoticelinks::Seconds,
    gmnoticelinks::Hero,
    GuildCliLocationGet,
};

void GmHudPrint(const wchar_t* coded) {
    if (coded)
        LinksGet<UiLinks>().commPrintCoded(GM_HUD_CHANNEL_NOTICE, coded);
}

HGrMaterial GmHudTextureMaterial(HGrTexture texture, uint32_t texOp) {
    const uint32_t stageFlags = 18, materialFlags = 992;
    return GrMaterialCreate(1, &texture, &texOp, &stageFlags, nullptr, nullptr, materialFlags, GR_SORT_DEFAULT);
}
