// The game view's program row: the map's view and passes, the agent view,
// the mission client's map.
#include "vx/ui/game/gmviewint.h"

#include "base/rtl/log.h"
#include "engine/frame/frinput.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "engine/map/mapprops.h"
#include "engine/map/mapview.h"
#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/agentview/avchar.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/cinematic/cli/cicliapi.h"
#include "vx/comm/commcli.h"
#include "vx/const/constskill.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/item/cli/itclireq.h"
#include "vx/mission/msclicomp.h"
#include "vx/mission/mscli.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/ui/game/gmchat.h"
#include "vx/ui/game/gmwalk.h"
#include "vx/ui/game/gmskhelpers.h"
#include "vx/ui/game/hud/gmcoreaction.h"
#include "vx/ui/game/hud/gmstartmenu.h"
#include "vx/ui/game/item/gmitemhelpers.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

namespace {

// A view made after a map load that failed has no map: its passes are
// skipped rather than asked of a map that is not there.
bool Loaded() {
    // The rectangle itself is thrown away. Only the success of the query matters, and it stands
    // for "a map is loaded" in the three wrappers below. It is asked afresh on each call, so
    // nothing here has to be reset when the map changes.
    MapRect rect;
    return MapGetRect(&rect);
}

void UpdateView(float dt, const float eye[3], const float target[3], const float up[3], float direction[3]) {
    // With no map the call returns without writing direction, so the caller's array keeps whatever
    // it held before.
    if (Loaded())
        MapUpdateView(dt, eye, target, up, direction);
}

void DrawReflection(float dt, uint32_t count, const HGrModel* models) {
    if (Loaded())
        MapDrawReflection(dt, count, models);
}

bool Draw(float dt, TArray<HGrModel>* models, TArray<HGrModel>* extra, uint32_t* clear, uint32_t* color) {
    // The short circuit means that with no map nothing is added to either model array and clear
    // and color are not written. A caller should give them values first or read them only after a
    // true result.
    return Loaded() && MapDraw(dt, models, extra, clear, color);
}


// Turns the view's one targeting call into the agent view's separate functions, handing the same
// mask to whichever is chosen.
AgentId Target(uint32_t how, uint32_t mask) {
    switch (how) {
    case GMVIEW_TARGET_NEXT: return AvTargetNext(mask);
    case GMVIEW_TARGET_PREVIOUS: return AvTargetPrevious(mask);
    case GMVIEW_TARGET_RIGHT: return AvTargetRight(mask);
    case GMVIEW_TARGET_LEFT: return AvTargetLeft(mask);
    }
    // Any value of how without a case above ends here, so a new targeting mode that is not given a
    // case silently acts as nearest.
    return AvTargetNearest(mask);
}

// Finds the prop under a screen point by casting a ray. The point is unprojected at both ends of
// the view depth, the difference gives the direction, and the map is asked what that ray meets. On
// false, name has been set to null, so a caller never sees a stale one.
bool PropAtScreenPoint(const Vec2& point, const wchar_t** name) {
    GrVec3 nearPoint = {}, farPoint = {};
    GrTransformUnproject(&nearPoint, point.x, point.y, false);
    GrTransformUnproject(&farPoint, point.x, point.y, true);
    Vec3        d = {farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
    const float length = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
    *name = nullptr;
    // Written as a negated comparison so that a NaN length fails too, since every ordered
    // comparison with NaN is false. Near and far points that coincide would otherwise divide by
    // zero below, and the finite test stops an overflowed length.
    if (!(length > 1e-6f) || !isfinite(length))
        return false;
    // Scales the direction to unit length: a difference of (0, 3, 4) has length 5 and becomes (0,
    // 0.6, 0.8).
    d = {d.x / length, d.y / length, d.z / length};
    float    distance = 25000;
    uint32_t prop = 0;
    if (!MapIntersectProps({nearPoint.x, nearPoint.y, nearPoint.z}, d, &distance, &prop))
        return false;
    *name = MapPropGetName(prop);
    return true;
}

// The character client's word: the server's flags of the controlled character.
bool ControlledIsDead() {
    const AgentId controlled = CharCliAgentGetControlled();
    // Having no controlled agent counts as dead, and that test comes first so the flags are never
    // asked for agent 0.
    return !controlled || (CharCliAgentGetServerFlags(controlled) & CHAR_SERVER_FLAG_DEAD);
}

void SendChat(const wchar_t* text) { CommCliSendChat(text, 0); }

uint32_t ItemFlags(uint32_t item) {
    const ItemData* data = ItemCliGetData(item);
    // An item without data reports 0, which a caller cannot tell from an item that has no flags
    // set.
    return data ? data->flags : 0;
}

uint32_t ProvidedBag(uint32_t item) {
    // The lookup's own result is not examined, so 21 is what the caller gets whenever the call
    // leaves slot unwritten. The bag is needed only to satisfy the call and is dropped.
    uint32_t slot = 21, bag = 0;
    ItemCliGetProvidedBag(item, &slot, &bag);
    return slot;
}

// Copies out just the two member fields the view needs. When the slot has no member, kind and id
// are left unwritten, so check the result before reading them.
bool PartySlot(uint32_t party, unsigned slot, uint32_t* kind, uint32_t* id) {
    const PartyMember* member = PartyCliGetMember(party, slot);
    if (!member)
        return false;
    *kind = member->kind;
    *id = member->id;
    return true;
}

unsigned MaxPartyFrames() { return MissionCliTeamGetPartyCount(); }

// The skill bar's rule picks the target (and the announce); the key's
// target is the view's guess only.
uint32_t SkillUse(AgentId agent, uint32_t slot, AgentId) { return GmSkillBarActivate(agent, slot); }

uint32_t HeroSkillGet(AgentId hero, uint32_t slot) {
    // Both start at zero so that a slot the call does not fill reads as skill 0. The copy value is
    // not passed on.
    uint32_t skill = 0, copy = 0;
    CharCliSkillbarGetSlot(hero, slot, &skill, &copy);
    return skill;
}

bool SkillNeedsTarget(uint32_t skill) { return ConstSkillGet(skill)->target != 0; }

void HeroSkillUse(AgentId hero, uint32_t slot, AgentId target) { CharCliSkillbarUse(hero, slot, target); }

AgentId PetOfOwner(AgentId owner) {
    unsigned cursor = 0;
    // The cursor carries the position between calls and must start at zero for each search. Agent
    // 0 ends the list.
    while (const AgentId pet = CharCliPetEnum(&cursor)) {
        CharPetInfo info = {};
        // A pet whose info cannot be read is passed over and the search goes on. The first pet
        // with a matching owner wins.
        if (CharCliPetGetInfo(pet, &info) && info.owner == owner)
            return pet;
    }
    return 0;
}

AgentId HeroGetAgent(uint32_t hero) {
    // Hero 0 is answered without a lookup, and both it and a hero without data give agent 0.
    const CharHeroData* data = hero ? CharCliHeroGetData(hero) : nullptr;
    return data ? data->agentId : 0;
}

// Every move goes through the item helpers' one rule; bag -1 names the
// first carried bag with room.
bool ItemMove(uint32_t item, uint32_t quantity, int bag, uint32_t slot) {
    if (bag < 0) {
        // The loop condition also tests bag, so the search stops at the first fit. Room means
        // fewer items than slots: with carried bags at 20 of 20 and 3 of 5, the second is chosen.
        // A full bag is skipped even if it holds a stack the item could join.
        for (int carried = (int)ITEM_BAG_SLOT_BASIC_FIRST; carried <= (int)ITEM_BAG_SLOT_BASIC_LAST && bag < 0; ++carried)
            if (ItemCliBagGetBagId(carried) && ItemCliBagGetItemCount(carried) < ItemCliBagGetSlotCount(carried))
                bag = carried;
        if (bag < 0) {
            LogMsg(LOG_WARNING, "Item %u not moved: no carried bag has room", item);
            return false;
        }
    }
    // A quantity of 0 means the whole stack. The cast is sound because bag can no longer be
    // negative here. The slot is passed on as given, even when the bag was picked above.
    GmItemMoveToBag(item, quantity ? quantity : ItemCliGetQuantity(item), (uint32_t)bag, slot);
    // True says only that the move was handed to the helper, not that the item has arrived.
    return true;
}

// Exists to swap the arguments: the link takes the agent first, the helper takes the item first.
void ItemGive(AgentId agent, uint32_t item) { GmItemGiveToAgent(item, agent); }

bool IsPvp() { return CharCliIsPvpCharacter() != 0; }

// Holding the announce key (the enemy highlight key's action) makes clicks
// announce their target to the party.
bool AnnounceKeyDown() { return GmChatIsAnnounceKeyDown(); }

}  // namespace

// Functions whose signatures already fit are linked directly, and the wrappers above adapt the
// rest. C++ requires designated initializers to follow the order in which the struct declares its
// fields, so put a new entry at its matching place. A field left out compiles without an error and
// gets its default, which for a plain function pointer is null.
template <> const GmViewLinks TLinks<GmViewLinks>::program = {
    .mapUpdateView = UpdateView,
    .mapDrawReflection = DrawReflection,
    .mapDraw = Draw,
    .avUpdate = AvUpdate,
    .avDraw = AvDraw,
    .avSetCamera = AvSetCamera,
    .avGetControlled = AvGetControlledAgent,
    .avPick = AvPick,
    .avSelectSetHover = AvSelectSetHover,
    .cinematicIsRunning = CinematicCliIsRunning,
    .missionGetMap = MissionCliGetMap,
    .missionIsObserver = MissionCliIsObserver,
    .missionGetDistrictNumber = MissionCliGetDistrictNumber,
    .missionGetDistrictLanguage = MissionCliGetDistrictLanguage,
    .gcGetTerritory = GcGetTerritory,
    .missionIsChapter5Map = MissionCliIsChapter5Map,
    .missionGetMapFlags = MissionCliGetMapFlags,
    .missionGetMapType = MissionCliGetMapType,
    .missionGetMapWorld = MissionCliGetMapWorld,
    .missionGetMapId = MissionCliGetMapId,
    .missionIsGameMaster = MissionCliIsGameMaster,
    .avValidate = AvValidate,
    .avGetType = AvGetType,
    .avGetFlags = AvGetFlags,
    .avGetAllegiance = AvCharGetAllegiance,
    .avGetPlayer = AvCharGetPlayer,
    .avMatches = AvMatchesFilter,
    .playerGetAgent = CharCliPlayerGetAgentId,
    .avGetHover = AvGetHoverAgent,
    .avSelectGetTarget = AvSelectGetTarget,
    .avSelectGetManual = AvSelectGetManual,
    .avSelectGetAuto = AvSelectGetAuto,
    .avSelectSetManual = AvSelectSetManual,
    .avTarget = Target,
    .avTargetClear = AvTargetClear,
    .propAtScreenPoint = PropAtScreenPoint,
    .avLogSaved = AvLogSaved,
    .agentResyncAll = AgentResyncAll,
    .charCancelAction = CharCliRequest38,
    .charDropItem = CharCliRequest42,
    .charDropGold = CharCliRequest45,
    .charGetGold = ItemCliGetGold,
    .charBundleDrop = CharCliBundleDrop,
    .charAgentCall = CharCliAgentCall,
    .charVoteSend = CharCliVoteSend,
    .charItemUseOnAgent = CharCliItemGiveToAgent,
    .charItemGive = ItemGive,
    .charSkillUse = SkillUse,
    .charIsPvp = IsPvp,
    .charIsDead = ControlledIsDead,
    .commSendChat = SendChat,
    .charWatchAgent = CharCliRequest64,
    .charWatchPlayer = CharCliRequest66,
    .heroSkillGet = HeroSkillGet,
    .skillNeedsTarget = SkillNeedsTarget,
    .heroSkillToggle = CharCliAgentHotKeyRequest,
    .heroSkillUse = HeroSkillUse,
    .petOfOwner = PetOfOwner,
    .heroGetAgent = HeroGetAgent,
    .itemValidate = ItemCliValidate,
    .itemGetQuantity = ItemCliGetQuantity,
    .itemGetFlags = ItemFlags,
    .itemGetProvidedBag = ProvidedBag,
    .itemDestroy = ItemCliDestroyItem,
    .itemMove = ItemMove,
    .itemSalvageCancel = ItemCliSalvageCancel,
    .itemSalvageConfirm = ItemCliSalvageConfirm,
    .itemSalvageProceed = ItemCliSalvageProceed,
    .partyGetId = PartyCliGetPartyId,
    .partyGetSlotCount = PartyCliGetMemberCount,
    .partyGetSlot = PartySlot,
    .partyGetMaxFrames = MaxPartyFrames,
    .coreActionOfAgent = GmCoreActionOfAgent,
    .coreActionRun = GmCoreActionRun,
    .startMenuIsAvailable = GmStartMenuItemIsAvailable,
    .announceKeyIsDown = AnnounceKeyDown,
};
