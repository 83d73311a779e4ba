/*
 * Binds the character client's link table to the functions of the other client modules and of this
 * one. Where a module's signature or failure behaviour differs from what the table promises, a
 * small adapter stands between and turns a failed check into a neutral 0, null or ITEM_TYPES. The
 * mannequin adapters also check server-supplied indexes and counts before anything reaches the
 * view. Callers fetch the table through LinksGet, as the hero look code does, and need no
 * knowledge of the modules behind it. The adapters keep no state of their own.
 */
#include "vx/char/cli/chclictx.h"

#include "vx/comm/commcli.h"
#include "vx/composite/cpsapi.h"
#include "vx/friend/friendapi.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/item/itemtype.h"
#include "vx/mission/mscli.h"
#include "vx/mission/msclicomp.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/pref/pref.h"

#include "base/rtl/log.h"

namespace {

// Members of the player's own party (party index 0).
uint32_t PartyMemberPlayer(uint32_t playerId) { return PartyCliFindMemberByPlayer(0, playerId) != nullptr; }
uint32_t PartyMemberAgent(uint32_t agent) { return PartyCliFindMemberByAgent(0, agent) != nullptr; }
// Validation has to come first, because the record is dereferenced at once for its type.
uint32_t ItemTypeOf(uint32_t itemId) { return ItemCliValidate(itemId) ? ItemCliGetData(itemId)->type : ITEM_TYPES; }
uint32_t ItemQuantityOf(uint32_t itemId) { return ItemCliValidate(itemId) ? ItemCliGetQuantity(itemId) : 0; }
// The 0 returned here passes through the next two adapters: inventory 0 gives item 0, and item 0
// gives a null record, so a caller can chain the three and test only the end.
uint32_t PlayerInventory() { return ItemCliHasPlayerInventory() ? ItemCliGetPlayerInventoryId() : 0; }
uint32_t EquippedItem(uint32_t inventoryId, uint32_t position) {
    // The call wants somewhere to write this second result; the table's signature has no place for
    // it, so it is dropped.
    uint32_t active = 0;
    return inventoryId ? ItemCliGetEquipped(inventoryId, position, &active) : 0;
}
const ItemData* ItemDataOf(uint32_t itemId) { return itemId && ItemCliValidate(itemId) ? ItemCliGetData(itemId) : nullptr; }
void ChatPrint(uint32_t channel, const wchar_t* text) { CommCliPrintCoded(channel, text); }
// The current composite's appearance word (0 without one).
uint32_t CurrentSummary() {
    // The summary is left uninitialised and may be read only when the call reports success;
    // PetOwner treats its info the same way.
    CpsSummary summary;
    return CpsGetSummary(nullptr, &summary) ? summary.appearance : 0;
}
AgentId PetOwner(AgentId agent) {
    CharPetInfo info;
    return CharCliPetGetInfo(agent, &info) ? info.owner : 0;
}
bool SkillbarSlot(AgentId agent, uint32_t hotKey, uint32_t* skill, uint32_t* copy) {
    *skill = *copy = 0;
    // The outputs are zeroed beforehand so that a call that writes nothing reads as an empty slot.
    // Success is judged by the skill id, not by the call's result.
    CharCliSkillbarGetSlot(agent, hotKey, skill, copy);
    return *skill != 0;
}
uint32_t SkillbarRecharge(AgentId agent, uint32_t hotKey) { return CharCliSkillbarGetRecharge(agent, hotKey); }
// The server names mannequins by a byte; the agent view keeps
// CHAR_MANNEQUINS.
bool MannequinIndexValid(uint32_t index, const char* operation) {
    // The index is unsigned, so this one comparison covers the whole valid range from 0 to
    // CHAR_MANNEQUINS - 1.
    if (index < CHAR_MANNEQUINS)
        return true;
    LogMsg(LOG_WARNING, "%s: mannequin %u refused (limit %u)", operation, index, CHAR_MANNEQUINS);
    return false;
}
// Server message 134 carries the composite module's character summary in
// parts: its appearance word, the count of parts and the five composite
// ids as 32-bit words, then the parts' colours as 16-bit words and their
// material bytes.  A count beyond the five refuses the look; a part without
// a composite id is left out.
void MannequinLook(uint32_t index, const uint32_t (&words)[7], const uint32_t (&shorts)[5], const uint32_t (&bytes)[5]) {
    static const char s_op[] = "AvMannequinSetLook";
    if (!MannequinIndexValid(index, s_op))
        return;
    // The count must be checked before the loop: part i is read from words[2 + i], so five parts
    // end at words[6], the last of the seven. The whole look is refused, not cut down to fit.
    if (words[1] > CHAR_MANNEQUIN_PARTS) {
        LogMsg(LOG_WARNING, "%s: mannequin %u with %u parts refused (limit %u)", s_op, index, words[1],
               CHAR_MANNEQUIN_PARTS);
        return;
    }
    // Zeroing also starts look.count at 0, which the loop uses as its write index.
    CpsSummary look = {};
    look.appearance = words[0];
    for (uint32_t i = 0; i < words[1]; ++i) {
        // Reading goes by i and writing by look.count, so gaps close up while colour and material
        // stay with their part. With three parts and the second id 0, parts 0 and 2 land in
        // entries 0 and 1 and the count is 2.
        if (!words[2 + i]) {
            LogMsg(LOG_WARNING, "%s: mannequin %u part %u has no composite id", s_op, index, i);
            continue;
        }
        look.compositeId[look.count] = words[2 + i];
        look.color[look.count] = shorts[i];
        look.material[look.count] = bytes[i];
        ++look.count;
    }
    // A look with no parts is still passed on, carrying just its appearance word.
    ICharCli::ProgramMannequinLook(index, look);
}
void MannequinClear(uint32_t index) {
    if (MannequinIndexValid(index, "AvMannequinClear"))
        ICharCli::ProgramMannequinClear(index);
}
void MannequinPlace(uint32_t index, const Vec3& placement, const Vec2& position) {
    if (MannequinIndexValid(index, "AvMannequinSetPlacement"))
        ICharCli::ProgramMannequinPlace(index, placement, position);
}

}  // namespace

// Designated initialisers must follow the order in which CharCliLinks declares its members. A
// member left out would be a null function pointer and fail only when called, so a new link needs
// its row here as well. Some rows lead back into the character client itself, such as
// heroSetLevel, so that tests can replace those calls too.
template <> const CharCliLinks TLinks<CharCliLinks>::program = {
    .avCharSetProfessions = ICharCli::ViewSetProfessions,
    .avCharSetClassOverride = ICharCli::ViewSetClassOverride,
    .avCharClearClassOverride = ICharCli::ViewClearClassOverride,
    .avCharForget = ICharCli::ViewForget,
    .avCallAfterTriggers = ICharCli::ViewCallAfterTriggers,
    .missionGetPlayerId = MissionCliGetPlayerId,
    .missionGetMap = MissionCliGetMap,
    .missionTeamGetPartyId = MissionCliTeamGetPartyId,
    .partyMinionAdd = PartyCliMinionAdd,
    .partyMinionRemove = PartyCliMinionRemove,
    .itemGetType = ItemTypeOf,
    .avCharShowExperience = ICharCli::ViewShowExperience,
    .avCharShowFactionPoints = ICharCli::ViewShowFactionPoints,
    .commPrintCoded = ChatPrint,
    .friendIsIgnored = FriendIsIgnored,
    .downloadRequestFile = ICharCli::ProgramRequestFile,
    .prefSetValue = PrefSetValue,
    .prefSetFlag = PrefSetFlag,
    .prefSetCharacterData = PrefSetCharacterData,
    .skillIsUnlocked = ICharCli::SkillIsUnlocked,
    .gameSend = ICharCli::ProgramGameSend,
    .modelPreload = ICharCli::ModelPreload,
    .avCharOp = ICharCli::ViewCharOp,
    .heroSetLevel = CharCliHeroSetLevel,
    .sndPlay3d = ICharCli::ProgramPlay3d,
    .sndIsPlaying = SndIsPlaying,
    .sndRelease = ICharCli::ProgramSoundRelease,
    .partyFindMemberByPlayer = PartyMemberPlayer,
    .partyFindMemberByAgent = PartyMemberAgent,
    .petGetOwner = PetOwner,
    .itemGetQuantity = ItemQuantityOf,
    .skillbarGetSlot = SkillbarSlot,
    .skillbarGetRecharge = SkillbarRecharge,
    .skillPendingAdd = CharCliSkillPendingAdd,
    .scoreSetAll = CharCliScoreSetAll,
    .scoreAddSlice = CharCliScoreAddSlice,
    .avCharCreate = ICharCli::ViewCharCreate,
    .avCharDestroy = ICharCli::ViewCharDestroy,
    .avCharSetAllegiance = ICharCli::ViewSetAllegiance,
    .avSetFocusAgent = ICharCli::ViewSetFocusAgent,
    .avSetFocusMarker = ICharCli::ViewSetFocusMarker,
    .avSelectSetManual = ICharCli::ViewSelectSetManual,
    .avSelectGetManual = ICharCli::ViewSelectGetManual,
    .avGetFlags = ICharCli::ViewGetFlags,
    .cpsGetSummary = CurrentSummary,
    .mapGetRect = MapGetRect,
    .avMannequinSetLook = MannequinLook,
    .avMannequinClear = MannequinClear,
    .avMannequinSetPlacement = MannequinPlace,
    .avPointerQueueAction = ICharCli::ProgramPointerAction,
    .partySetCalledTarget = PartyCliSetCalledTarget,
    .itemGetPlayerInventory = PlayerInventory,
    .itemGetEquipped = EquippedItem,
    .itemGetData = ItemDataOf,
};
