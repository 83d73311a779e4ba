// The program's bindings of the agent view to the client modules around it:
// the module hooks the view modules do not fill themselves, and the services
// its character and object views ask for.  Tests of one module put their own
// tables in place; the program installs these once, at the client's start.
#include "vx/main/mainstart.h"

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "engine/map/mapapi.h"
#include "vx/agentview/agentview.h"
#include "vx/agentview/avchar.h"
#include "vx/agentview/avfx.h"
#include "vx/agentview/avobject.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/composite/cpsapi.h"
#include "vx/composite/cpstex.h"
#include "vx/const/programmer/constguild.h"
#include "vx/gadget/cli/gdcliapi.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/mission/msclicomp.h"
#include "vx/mission/mscli.h"
#include "vx/party/cli/pycliapi.h"

using namespace IAgentView;

namespace {

// ---- composites of the character views ----

// A view owns the model it is given, not the composite behind it, which the
// composite module keeps building (textures, worn parts) until it is closed:
// so the composites are kept here by agent, the base and the morph apart, and
// closed when the agent's next one is made, when its view is gone, or when
// the agent view stops.
struct ViewComposite {
    AgentId    agent;
    bool       morph;
    HComposite composite;
};
TArray<ViewComposite> s_composites;
bool                  s_installed;

void CompositesPurge(AgentId agent, bool morph) {
    for (unsigned i = s_composites.Count(); i-- > 0;) {
        const ViewComposite& entry = s_composites[i];
        if ((entry.agent == agent && entry.morph == morph) || !AvCharFind(entry.agent)) {
            HandleClose(entry.composite);
            s_composites.RemoveAt(i);
        }
    }
}

HComposite CompositeOf(AgentId agent, bool morph) {
    for (const ViewComposite& entry : s_composites)
        if (entry.agent == agent && entry.morph == morph)
            return entry.composite;
    return nullptr;
}

void CompositesCloseAll() {
    for (const ViewComposite& entry : s_composites)
        HandleClose(entry.composite);
    s_composites.Free();
}

bool IsControlled(AgentId agent) { return agent && agent == CharCliAgentGetControlled(); }

// Players are built from their appearance (the one the server shows for the
// agent, else their class record's), everyone else from the class's
// composite; a morph from the model the server names.  The controlled
// character and every character on a game map get the full resolution.
HComposite MakeComposite(AgentId agent, uint32_t classWord, uint32_t playerId, uint32_t morphModelId, HModel* model) {
    const float position[3] = {0.0f, 0.0f, 0.0f};
    float       scale = 1.0f;
    HComposite  composite = nullptr;
    *model = nullptr;
    if (morphModelId) {
        composite = CpsMonsterCreateFromFile(morphModelId, 0, position, model, &scale);
    } else if (playerId) {
        uint32_t appearance = 0;
        if (CharCliAgentIsDisplayed(agent))
            appearance = CharCliPlayerGetAppearance(agent);
        if (!appearance) {
            const uint32_t* info = CharCliClassGetData(classWord);
            appearance = info ? info[CHAR_INFO_APPEARANCE] : 0;
        }
        const bool     controlled = IsControlled(agent);
        const unsigned resolution = controlled || MissionCliGetMap() == MISSION_MAP_GAME ? 0u : 1u;
        const uint32_t flags = controlled ? (uint32_t)CPS_CREATE_FULL_DETAIL : 0u;
        composite = CpsPlayerCreate(flags, resolution, appearance, position, model, &scale);
    } else {
        composite = CpsMonsterCreate(agent, classWord, position, model, &scale);
    }
    if (!composite) {
        if (*model)
            HandleClose(*model);
        *model = nullptr;
        LogMsg(LOG_WARNING, "(AgentId=%u) no composite for class 0x%08X (morph %u)", agent, classWord, morphModelId);
    }
    return composite;
}

HModel CompositeCreate(AgentId agent, uint32_t classWord, uint32_t playerId, uint32_t morphModelId) {
    const bool morph = morphModelId != 0;
    CompositesPurge(agent, morph);
    HModel     model = nullptr;
    HComposite composite = MakeComposite(agent, classWord, playerId, morphModelId, &model);
    if (!composite)
        return nullptr;
    if (!morph && playerId && IsControlled(agent))
        CpsSetCurrent(composite);
    s_composites.Add(ViewComposite{agent, morph, composite});
    return model;
}

// A player's copy wears the items of the view's slots.
HModel PreviewCreate(AgentId agent, uint32_t classWord, uint32_t playerId, uint32_t morphModelId,
                     const uint16_t (&slots)[AV_CHAR_EQUIP_SLOTS], void** composite) {
    HModel     model = nullptr;
    HComposite made = MakeComposite(agent, classWord, playerId, morphModelId, &model);
    if (made && playerId && !morphModelId)
        for (unsigned slot = 0; slot < AV_CHAR_EQUIP_SLOTS; ++slot)
            if (slots[slot])
                CpsSetSlotItem(made, slot, slots[slot], 0);
    *composite = made;
    return model;
}

void CompositeSetSlot(AgentId agent, bool morph, uint32_t slot, uint16_t item) {
    if (HComposite composite = CompositeOf(agent, morph))
        CpsSetSlotItem(composite, slot, item, 0);
}

bool ClassGet(AgentId, uint32_t classWord, AvCharClass* out) {
    const uint32_t* info = CharCliClassGetData(classWord);
    if (!info)
        return false;
    out->flags = info[CHAR_INFO_FLAGS];
    out->defaultLevel = (uint8_t)info[CHAR_INFO_LEVEL];
    out->profession = (uint8_t)info[CHAR_INFO_PRIMARY];
    out->appearance6 = (uint8_t)CharCliAppearanceDecode(6, info[CHAR_INFO_APPEARANCE]);
    return true;
}

// Members of the player's own party (party index 0).
bool IsPartyMember(AgentId agent, uint32_t playerId, uint32_t) {
    return (playerId && PartyCliFindMemberByPlayer(0, playerId)) || PartyCliFindMemberByAgent(0, agent);
}

const ItemData* ItemOf(uint32_t itemId) { return itemId && ItemCliValidate(itemId) ? ItemCliGetData(itemId) : nullptr; }

// The item client keeps no attribute columns for the views (598, 587): they
// read as 0, the weapon tables' plain rows.
bool CharItemGet(uint16_t item, uint8_t* kind, uint32_t* attr598, uint32_t* attr587) {
    const ItemData* data = ItemOf(item);
    if (!data)
        return false;
    *kind = data->type;
    *attr598 = *attr587 = 0;
    return true;
}

// The water's level where the loaded map has water; +inf without.
float WaterLevel(const Vec3&, uint32_t* kind) {
    const uint32_t type = MapGetWaterType();
    if (kind)
        *kind = type;
    return type ? MapGetWaterLevel() : INFINITY;
}

uint32_t ColorArgb(uint32_t colorIndex, bool second) {
    return second ? ConstColorGetArgb2(colorIndex) : ConstColorGetArgb(colorIndex);
}

const AvCharOps s_charOps = {
    .classGet = ClassGet,
    .compositeCreate = CompositeCreate,
    .compositeSetSlot = CompositeSetSlot,
    .controlledPlayerId = MissionCliGetPlayerId,
    .isPartyMember = IsPartyMember,
    .itemGet = CharItemGet,
    .missionMapKind = MissionCliGetMap,
    .missionMapFlags = MissionCliGetMapFlags,
    .missionMapType = MissionCliGetMapType,
    .waterLevel = WaterLevel,
    .displayName = CharCliAgentGetName,
    .skillGet = nullptr,  // the skill table has no animation columns (custom sequences, streak) yet
    .colorArgb = ColorArgb,
    .present = AvCharPresent,
    .sendTarget = CharCliRequest191,
    .previewCreate = PreviewCreate,
};

// ---- gadgets and items ----

bool GadgetGet(uint32_t kindIndex, AvGadgetRecord* out) {
    if (kindIndex >= GadgetCliGetKindCount())
        return false;
    const GadgetKind* kind = GadgetCliGetKind(kindIndex);
    if (!kind)
        return false;
    out->modelFileId = kind->modelFileId;
    out->flags = kind->flags;
    out->scale = (uint8_t)(kind->scalePercent > 255 ? 255 : kind->scalePercent);
    return true;
}

const wchar_t* GadgetName(uint32_t kindIndex) {
    if (kindIndex >= GadgetCliGetKindCount())
        return nullptr;
    const GadgetKind* kind = GadgetCliGetKind(kindIndex);
    return kind ? kind->name : nullptr;
}

// A team's first party: its colour and tabard, which the party keeps in
// the composite's tabard words.
bool TeamParty(uint32_t team, uint32_t* party, uint32_t* colorId, bool* tabard) {
    *party = MissionCliTeamGetPartyId(team, 0);
    if (!*party)
        return false;
    *colorId = MissionCliPartyGetColor(*party);
    *tabard = MissionCliPartyGetTabard(*party) != nullptr;
    return true;
}

static_assert(sizeof(CpsTabard) == MISSION_TABARD_WORDS * sizeof(uint32_t), "tabard words");
void BlitTeamTexture(HGrTexture texture, uint32_t party, uint32_t colorId) {
    const uint32_t* words = MissionCliPartyGetTabard(party);
    if (!words)
        return;
    CpsTabard tabard;
    MemCopy(&tabard, words, sizeof(tabard));
    CpsBlitTeamTexture(texture, 0, &tabard, colorId);
}

bool ObjectItemGet(uint32_t itemId, AvItemRecord* out) {
    const ItemData* data = ItemOf(itemId);
    if (!data)
        return false;
    out->modelFileId = data->fileId;
    out->material = data->material;
    out->color = data->colour;
    out->type = data->type;
    out->flags = data->flags;
    return true;
}

const wchar_t* ItemName(uint32_t itemId, uint32_t mode) { return ItemOf(itemId) ? ItemCliGetName(itemId, mode, 0) : nullptr; }
const wchar_t* ItemDescription(uint32_t itemId) {
    return ItemOf(itemId) ? ItemCliGetDescription(itemId, 0, 0) : nullptr;
}

HModel ItemCompositeModel(uint32_t itemId, const Vec3& position) {
    const float at[3] = {position.x, position.y, position.z};
    return CpsCreateItemModel(itemId, at);
}

uint32_t CharEquipment(AgentId agent, uint32_t slot) {
    return slot < CHAR_DISPLAY_PARTS ? CharCliAgentGetEquipment(agent, slot) : 0;
}

AvObjectOps ObjectOps() {
    AvObjectOps ops = {};
    ops.gadgetGet = GadgetGet;
    ops.gadgetName = GadgetName;
    ops.teamParty = TeamParty;
    ops.blitTeamTexture = BlitTeamTexture;
    ops.itemGet = ObjectItemGet;
    ops.itemName = ItemName;
    ops.itemDescription = ItemDescription;
    ops.itemCompositeModel = ItemCompositeModel;
    ops.charName = CharCliAgentGetName;
    ops.charEquipment = CharEquipment;
    // Sounds, projectiles and flag ghosts through the effect modules; the
    // entries left null (models, mannequin composites, file requests, the
    // ray) are the archive's, the player composite module's, the download
    // client's and the map's by design.
    AvFxFillObjectOps(&ops);
    return ops;
}
const AvObjectOps s_objectOps = ObjectOps();

// ---- the manager's hooks of the client modules ----

bool IsOwnCharacter(AgentId agent) {
    const uint32_t player = MissionCliGetPlayerId();
    return agent && player && agent == CharCliPlayerGetAgentId(player);
}

bool MarkerGet(uint32_t markerId, Vec2* position, uint32_t words[2]) {
    CharMarker marker;
    if (!CharCliMarkerGet(markerId, &marker))
        return false;
    *position = {marker.position.x, marker.position.y};
    words[0] = marker.value1;
    words[1] = marker.value2;
    return true;
}

}  // namespace

void MainLinksInstall() {
    if (s_installed)
        MainLinksRemove();
    s_installed = true;
    AvModuleHooksReset();
    AvCharInstallHooks();
    AvObjectInstallHooks();
    AvFxInstallHooks();
    AvModuleHooks* h = AvModuleHooksGet();
    h->charAllegiance = CharCliAgentGetAllegiance;
    h->isOwnCharacter = IsOwnCharacter;
    h->missionIsObserving = MissionCliIsObserver;
    h->markerGet = MarkerGet;
    LinksSet<AvCharOps>(&s_charOps);
    LinksSet<AvObjectOps>(&s_objectOps);
    // The agent view runs from the client's start, so the characters the
    // server shows get views; each map entry starts it anew over the map.
    AvInitialize();
}

// Also when a failed start stopped the client before the links were in.
void MainLinksRemove() {
    if (!s_installed)
        return;
    s_installed = false;
    AvDestroy();
    CompositesCloseAll();
    LinksSet<AvCharOps>(nullptr);
    LinksSet<AvObjectOps>(nullptr);
    AvModuleHooksReset();
}
