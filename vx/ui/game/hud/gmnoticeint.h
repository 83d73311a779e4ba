// What the heads-up notices ask of the world: the mission, party, guild
// and character clients' getters, the cinematic's skip request and the
// model layer of the celebration.  The program row (gmnoticelinks.cpp) binds
// the modules; tests record them through their own row.
#pragma once

#include "base/rtl/links.h"
#include "engine/frame/frtree.h"
#include "engine/gr/grmat.h"
#include "engine/model/mdlapi.h"

#include <stdint.h>

struct CharOption;
struct GuildLocation;

struct GmNoticeLinks {
    void (*cinematicRequestSkip)();
    bool (*missionIsDeveloper)();
    uint32_t (*missionGetMap)();    // MISSION_MAP_OUTPOST, ...
    uint32_t (*missionGetMapId)();
    uint32_t (*missionGetDisplayType)(uint32_t mapId);
    bool (*partyGetMissionMode)();
    // The player's guild, null name when none.
    const wchar_t* (*guildGetOwnName)();
    const wchar_t* (*guildGetOwnTag)();
    int (*charOptionEnum)(unsigned* iterator, CharOption* option);
    // The skill in a slot of the controlled character's bar, 0 none.
    uint32_t (*skillBarGetSkill)(unsigned slot);
    // The celebration's model: made from an archive file, a sequence played,
    // the length of the first sequence of an id (false when it has none).
    HModel (*modelCreate)(uint32_t fileId);
    void (*modelPlay)(HModel model, uint32_t sequenceId);
    bool (*modelSequenceSeconds)(HModel model, uint32_t sequenceId, float* seconds);
    // A hero's figure from its model file (the hero's constant row), null
    // when it cannot be made.
    HModel (*heroModelCreate)(uint32_t fileId);
    // The guild holding a map, null when none does.
    const GuildLocation* (*guildLocationGet)(uint32_t mapId);
};
template <> const GmNoticeLinks TLinks<GmNoticeLinks>::program;

inline const GmNoticeLinks& GmNoticeL() { return LinksGet<GmNoticeLinks>(); }

// The label's own record (the message 0x10000029 carries the same fields).
struct GmLabelRecord {
    const wchar_t* title;
    const wchar_t* subtitle;
    int32_t        subtitleStyle;
    uint32_t       color;
    float          startDelay;
    float          fadeOutStart;
    float          fadeTime;
};
FrameId GmLabelCreateRecord(FrameId parent, int32_t code, const GmLabelRecord& record);

// The notices print to the chat log's notice channel.
constexpr uint32_t GM_HUD_CHANNEL_NOTICE = 10;
void GmHudPrint(const wchar_t* coded);

// A material of one texture drawn as art is (one layer, blended by alpha);
// the caller closes it.
HGrMaterial GmHudTextureMaterial(HGrTexture texture, uint32_t texOp = 7);
