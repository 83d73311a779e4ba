// Players, monster classes, the agent display records and the display table.
#include "vx/char/cli/chclictx.h"

#include "vx/char/chardata.h"
#include "vx/mission/mscli.h"
#include "vx/uimsg/uimsg.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"

using namespace ICharCli;

namespace {

// Answers what an agent or player is called, which class data it has and how it looks, and stores
// the reports those answers come from. Agent getters go from the specific to the general: a
// display record's own value first, then the class record that the agent's class word points to.
// Players and monster classes sit in arrays indexed by id, which setters and some getters grow on
// demand, so a record pointer must not be kept across a call that can grow its array. Adding or
// removing a displayed agent also updates the parties of its team, and several setters broadcast a
// UI message once the new state is stored.
constexpr uint32_t TEXT_PLAYER_NAME = 2729;    // the player's name as a literal
constexpr uint32_t TEXT_UNKNOWN_AGENT = 3;
constexpr uint32_t ITEM_TYPE_BUNDLE = 6;
// A team has a handful of parties; the bound keeps a faulty answer finite.
constexpr unsigned TEAM_PARTIES_MAX = 64;

// Stands in for a class record that cannot be found, so ClassData can always return a readable
// block of zeros instead of null.
const uint32_t s_noInfo[CHAR_CLASS_INFO_WORDS] = {};

// Null means the id lies beyond the table. An id inside it can still belong to a player nobody has
// reported, whose record then holds only defaults.
CharPlayer* PlayerFind(uint32_t playerId) {
    TArray<CharPlayer>& players = Ctx()->players;
    return playerId < players.Count() ? &players[playerId] : nullptr;
}

CharMonsterClass* MonsterClassFind(uint32_t index) {
    TArray<CharMonsterClass>& classes = Ctx()->monsterClasses;
    return index < classes.Count() ? &classes[index] : nullptr;
}

CharMonsterClass* MonsterClassGrow(uint32_t index, const char* operation) {
    // The limit comes before the resize because the index sets the array's size: index 40 in a
    // table of 10 makes it 41 entries long.
    if (index >= CHAR_MONSTER_CLASS_LIMIT) {
        LogMsg(LOG_WARNING, "%s: monster class %u refused (limit %u)", operation, index, CHAR_MONSTER_CLASS_LIMIT);
        return nullptr;
    }
    TArray<CharMonsterClass>& classes = Ctx()->monsterClasses;
    // Growing may move the array, so pointers to monster classes taken before this call must be
    // fetched again.
    if (index >= classes.Count())
        classes.SetCount(index + 1);
    return &classes[index];
}

// The player's name both plain and as a coded string around it.
void PlayerNamesSet(CharPlayer* player, const wchar_t* name) {
    TextSet(&player->name, name);
    // An empty name gets no coded form at all, so readers of codedName find no text rather than a
    // code wrapped round nothing.
    if (name && *name)
        TextSet(&player->codedName, TextEncodeParams(TEXT_PLAYER_NAME, TEXT_PARAM_STR1, name, 0));
    else
        player->codedName.Free();
}

// Each party of the team, while the map is a game map.
template <class F> void ForEachTeamParty(uint32_t teamToken, F func) {
    const CharCliLinks& links = LinksGet<CharCliLinks>();
    // On any other kind of map the callback never runs, so adding and removing displayed agents
    // leaves the parties alone there.
    if (links.missionGetMap() != MISSION_MAP_GAME)
        return;
    for (unsigned n = 0; n < TEAM_PARTIES_MAX; ++n) {
        // Parties are asked for by position, and the first id of 0 ends the list.
        uint32_t party = links.missionTeamGetPartyId(teamToken, n);
        if (!party)
            break;
        func(party);
    }
}

// A coded name from the server: empty (no name) or valid to its end; a
// refusal is logged by the check.
bool CodedNameValid(const wchar_t* name) { return !name || !*name || TextValidateCoded(name); }

// Splits the class word into base bits, which choose the table, and index bits, which choose the
// record. `grow` matters only for players: it makes a record for an id not seen yet, while a
// monster class is only looked up. The result is never null.
const uint32_t* ClassData(uint32_t classWord, bool grow) {
    uint32_t index = classWord & CHAR_CLASS_INDEX_MASK;
    switch (classWord & CHAR_CLASS_BASE_MASK) {
        case CHAR_CLASS_MONSTER_BASE: {
            CharMonsterClass* monster = MonsterClassFind(index);
            return monster ? monster->info : s_noInfo;
        }
        case CHAR_CLASS_PLAYER_BASE: {
            CharPlayer* player = grow ? PlayerGrow(index, "CharCliClassGetData") : PlayerFind(index);
            return player ? player->info : s_noInfo;
        }
        default:
            // Class words come from the server's agent records.
            LogMsg(LOG_WARNING, "CharCliClassGetData: class word 0x%08X has no valid base", classWord);
            return s_noInfo;
    }
}

// A nonzero override replaces the agent's own class word; 0 means there is none.
uint32_t EffectiveClass(const CCharAgent* object) {
    return object->classOverride ? object->classOverride : object->classWord;
}

}  // namespace

// ---- Getters -------------------------------------------------------------------

AgentId CharCliAgentGetControlled() {
    uint32_t playerId = LinksGet<CharCliLinks>().missionGetPlayerId();
    return playerId ? CharCliPlayerGetAgentId(playerId) : 0;
}

AgentId CharCliPlayerGetAgentId(uint32_t playerId) {
    // This getter can add a record: an unseen id grows the table and yields agent 0 until
    // CharCliPlayerSetCharacter fills it in.
    CharPlayer* player = PlayerGrow(playerId, "CharCliPlayerGetAgentId");
    return player ? player->agent : 0;
}

const uint32_t* CharCliPlayerGetInfo(uint32_t playerId) {
    CharPlayer* player = PlayerGrow(playerId, "CharCliPlayerGetInfo");
    return player ? player->info : s_noInfo;
}

const wchar_t* CharCliPlayerGetName(uint32_t playerId) {
    CharCliContext* context = Ctx();
    // The separately stored name of the controlled character comes before the one in the player
    // table. The test for id 0 keeps an unset player id from matching an unset argument.
    if (playerId && playerId == LinksGet<CharCliLinks>().missionGetPlayerId() && context->controlledName.Count())
        return TextOf(context->controlledName);
    CharPlayer* player = PlayerFind(playerId);
    return player ? TextOf(player->codedName) : nullptr;
}

const wchar_t* CharCliPlayerGetCharName(uint32_t playerId) {
    CharPlayer* player = PlayerFind(playerId);
    return player ? TextOf(player->name) : nullptr;
}

const wchar_t* CharCliPlayerGetContactName(uint32_t playerId) { return CharCliPlayerGetCharName(playerId); }

uint32_t CharCliPlayerFindByName(const wchar_t* name) {
    if (!name)
        return 0;
    TArray<CharPlayer>& players = Ctx()->players;
    // Id 0 means no player, so the search starts at 1 and returns the lowest matching id.
    // CharCliPlayerRemove keeps names, so a player who has left can still be found.
    for (uint32_t id = 1; id < players.Count(); ++id) {
        if (players[id].name.Count() && !StrCmp(players[id].name.Ptr(), name))
            return id;
    }
    return 0;
}

// Takes two steps, from the player to the id it watches and from there to that player's own link.
// Null means it watches nobody or one of the records is missing; the CharCliObserverLink getters
// accept that null.
CharObserverLink* CharCliPlayerGetWatchedLink(uint32_t playerId) {
    CharPlayer* player = PlayerFind(playerId);
    CharPlayer* watched = player && player->watched ? PlayerFind(player->watched) : nullptr;
    return watched ? &watched->observers : nullptr;
}

uint32_t CharCliPlayerGetDisplayTitle(uint32_t playerId) {
    CharPlayer* player = PlayerFind(playerId);
    return player ? player->title : 0;
}

uint32_t CharCliIsPvpCharacter() {
    CharPlayer* player = PlayerFind(Ctx()->controlledPlayerId);
    return player && Ctx()->controlledPlayerId ? (player->info[CHAR_INFO_FLAGS] & CHAR_PLAYER_FLAG_PVP) != 0 : 0;
}

const uint32_t* CharCliClassGetData(uint32_t classWord) { return ClassData(classWord, true); }

// Follows the class override, so it describes what the agent currently appears as;
// CharCliAgentGetBaseClassInfo ignores the override. Both return null when the agent has no
// character object, unlike ClassData itself.
const uint32_t* CharCliAgentGetClassInfo(AgentId agent) {
    CCharAgent* object = CharAgentGet(agent);
    return object ? CharCliClassGetData(EffectiveClass(object)) : nullptr;
}

const uint32_t* CharCliAgentGetBaseClassInfo(AgentId agent) {
    CCharAgent* object = CharAgentGet(agent);
    return object ? CharCliClassGetData(object->classWord) : nullptr;
}

// Tries four sources in turn: the controlled character's name, the name in the display record, the
// name of the monster class or player, and last the text for an unknown agent. An empty name in
// the first two falls through to the next.
const wchar_t* CharCliAgentGetName(AgentId agent) {
    CharCliContext* context = Ctx();
    if (context->playerControlledChar && context->playerControlledChar->m_agent == agent &&
        context->controlledName.Count())
        return TextOf(context->controlledName);
    if (CharDisplayRecord* record = DisplayRecordFind(agent)) {
        if (record->name.Count())
            return TextOf(record->name);
    }
    CCharAgent* object = CharAgentFind(agent);
    if (!object)
        return TextEncode(TEXT_UNKNOWN_AGENT);
    // Reads the agent's own class word and not the override, so an agent with an override keeps
    // its name.
    uint32_t classWord = object->classWord;
    uint32_t index = classWord & CHAR_CLASS_INDEX_MASK;
    switch (classWord & CHAR_CLASS_BASE_MASK) {
        case CHAR_CLASS_MONSTER_BASE: {
            CharMonsterClass* monster = MonsterClassFind(index);
            return monster ? TextOf(monster->name) : L"";
        }
        case CHAR_CLASS_PLAYER_BASE: {
            CharPlayer* player = PlayerFind(index);
            return player ? TextOf(player->codedName) : L"";
        }
        default:
            return TextEncode(TEXT_UNKNOWN_AGENT);
    }
}

uint32_t CharCliAgentGetScale(AgentId agent) {
    if (CharDisplayRecord* record = DisplayRecordFind(agent)) {
        // A record's scale counts only when its top byte is nonzero: 0x64000000 is returned, while
        // 0x00000064 falls through to the scale of the class.
        if (record->scale & 0xFF000000)
            return record->scale;
    }
    const uint32_t* info = CharCliAgentGetClassInfo(agent);
    return info ? info[CHAR_INFO_SCALE] : 0;
}

uint32_t CharCliAgentGetLevel(AgentId agent) {
    if (CharDisplayRecord* record = DisplayRecordFind(agent)) {
        // Level 0 in the record means none was set, so the class supplies it.
        if (record->level)
            return record->level;
    }
    const uint32_t* info = CharCliAgentGetClassInfo(agent);
    return info ? info[CHAR_INFO_LEVEL] : 0;
}

uint32_t CharCliAgentGetEquipment(AgentId agent, unsigned part) {
    if (part >= CHAR_DISPLAY_PARTS) {
        LogMsg(LOG_WARNING, "CharCliAgentGetEquipment: part %u refused (limit %u)", part, CHAR_DISPLAY_PARTS);
        return 0;
    }
    CCharAgent* object = CharAgentGet(agent);
    return object ? object->equipment[part] : 0;
}

uint32_t CharCliAgentGetBundle(AgentId agent) {
    CCharAgent* object = CharAgentFind(agent);
    if (!object)
        return 0;
    // Only equipment slot 0 is examined, and its item is returned only if it has the bundle type;
    // any other item there gives 0.
    uint32_t item = object->equipment[0];
    return item && LinksGet<CharCliLinks>().itemGetType(item) == ITEM_TYPE_BUNDLE ? item : 0;
}

// Start with *iterator at 0 and call until it returns false. Only agents whose effective class is
// a monster have composites, so an override to a monster class makes them available for a player's
// agent too.
bool CharCliCharacterEnumCompositeData(AgentId agent, unsigned* iterator, uint32_t* compositeId) {
    CCharAgent* object = CharAgentGet(agent);
    if (!object)
        return false;
    uint32_t classWord = EffectiveClass(object);
    if ((classWord & CHAR_CLASS_BASE_MASK) != CHAR_CLASS_MONSTER_BASE)
        return false;
    CharMonsterClass* monster = MonsterClassFind(classWord & CHAR_CLASS_INDEX_MASK);
    if (!monster)
        return false;
    const TArray<uint32_t>& ids = monster->composites;
    while (*iterator < ids.Count()) {
        unsigned i = (*iterator)++;
        // A set bit hides the entry: with mask 0b101 and three ids, only ids[1] is returned. The
        // remainder keeps the shift below 32, so entry 32 shares bit 0 with entry 0. The iterator
        // has already advanced, so a hidden entry is not tested again.
        if (!(object->compositeMask & (1u << (i % 32)))) {
            *compositeId = ids[i];
            return true;
        }
    }
    return false;
}

bool CharCliAgentIsDisplayed(AgentId agent) { return DisplayFind(agent) != nullptr; }

// Reads the class word stored when the agent was put on display, not the one in its character
// object, so a class override has no effect here.
const uint32_t* CharCliAgentGetDisplayClass(AgentId agent) {
    CharDisplayEntry* display = DisplayFind(agent);
    if (!Known(display, "CharCliAgentGetDisplayClass", "displayed agent", agent))
        return nullptr;
    ASSERT(display->agent == agent);
    // The class word is the server's: another base is logged, not asserted.
    uint32_t baseClass = display->classWord & CHAR_CLASS_BASE_MASK;
    if (baseClass != CHAR_CLASS_MONSTER_BASE) {
        LogMsg(LOG_WARNING, "CharCliAgentGetDisplayClass: agent %u is displayed with class word 0x%08X", agent,
               display->classWord);
        return nullptr;
    }
    return ClassData(display->classWord, false);
}

// Start with *iterator at 0; a result of 0 marks the end and leaves the iterator where it is.
AgentId CharCliHenchmanEnum(unsigned* iterator) {
    TArray<AgentId>& henchmen = Ctx()->henchmen;
    return *iterator < henchmen.Count() ? henchmen[(*iterator)++] : 0;
}

uint32_t CharCliTeamTokenGet() { return Ctx()->playerTeamToken; }

unsigned CharCliObserverLinkGetCount(const CharObserverLink* link) { return link ? link->watchers.Count() : 0; }

uint32_t CharCliObserverLinkGetPlayer(const CharObserverLink* link, unsigned index) {
    return link && index < link->watchers.Count() ? link->watchers[index] : 0;
}

// ---- Appearance of the display records ------------------------------------------------

uint32_t CharCliAppearanceEncode(unsigned slot, uint32_t value) { return CharDataAppearanceEncode(slot, value); }

uint32_t CharCliAppearanceDecode(unsigned slot, uint32_t word) { return CharDataAppearanceDecode(slot, word); }

void CharCliExperienceGetLevelRange(uint32_t experience, uint32_t* levelStart, uint32_t* nextLevelStart) {
    CharDataExperienceGetLevelRange(experience, levelStart, nextLevelStart);
}

uint32_t CharCliSkillGetPrice(uint32_t index) { return CharDataSkillGetPrice(index); }

// The display record a window asks about, and the entry within it.
static CharDisplayRecord* DisplayRecordKnown(AgentId agent, unsigned id, const char* operation) {
    // Callers index the record's arrays with this id as soon as they get a record, so the limit is
    // tested before the lookup.
    if (id >= CHAR_EQUIP_ENTRIES) {
        LogMsg(LOG_WARNING, "%s: entry %u refused (limit %u)", operation, id, CHAR_EQUIP_ENTRIES);
        return nullptr;
    }
    CharDisplayRecord* record = DisplayRecordFind(agent);
    return Known(record, operation, "agent", agent) ? record : nullptr;
}

uint32_t CharCliPlayerGetAppearance(AgentId agent) {
    // The appearance is one value for the whole record; entry 0 is passed only to satisfy the
    // range check.
    CharDisplayRecord* record = DisplayRecordKnown(agent, 0, "CharCliPlayerGetAppearance");
    return record ? record->appearance : 0;
}

uint32_t CharCliPlayerGetEquipItem(AgentId agent, unsigned id) {
    CharDisplayRecord* record = DisplayRecordKnown(agent, id, "CharCliPlayerGetEquipItem");
    return record ? record->equipItem[id] : 0;
}

uint32_t CharCliPlayerGetEquipDye(AgentId agent, unsigned id) {
    CharDisplayRecord* record = DisplayRecordKnown(agent, id, "CharCliPlayerGetEquipDye");
    return record ? record->equipDye[id] : 0;
}

void CharCliAgentSetAppearance(AgentId agent, uint32_t appearance) {
    if (CharDisplayRecord* record = DisplayRecordGrow(agent, "CharCliAgentSetAppearance"))
        record->appearance = appearance;
}

// Entry `id` of the visible equipment or of the dyes.
static void EquipEntrySet(AgentId agent, unsigned id, uint32_t value, bool dye, const char* operation) {
    // Tested before the record is fetched, so a refused entry does not create a record for the
    // agent.
    if (id >= CHAR_EQUIP_ENTRIES) {
        LogMsg(LOG_WARNING, "%s: entry %u refused", operation, id);
        return;
    }
    if (CharDisplayRecord* record = DisplayRecordGrow(agent, operation))
        (dye ? record->equipDye : record->equipItem)[id] = value;
}

void CharCliAgentSetEquipItem(AgentId agent, unsigned id, uint32_t item) {
    EquipEntrySet(agent, id, item, false, "CharCliAgentSetEquipItem");
}

void CharCliAgentSetEquipDye(AgentId agent, unsigned id, uint32_t dye) {
    EquipEntrySet(agent, id, dye, true, "CharCliAgentSetEquipDye");
}

void CharCliAgentSetLevel(AgentId agent, uint32_t level) {
    if (CharDisplayRecord* record = DisplayRecordGrow(agent, "CharCliAgentSetLevel"))
        record->level = level;
}

// ---- State operations ----------------------------------------------------------------

void CharCliAgentRemove(AgentId agent) {
    CharCliContext* context = Ctx();
    unsigned at = 0;
    if (CharDisplayEntry* entry = context->display.SortedFind(agent, &at)) {
        // The team token is copied out while the entry still exists; it leads to the same parties
        // that CharCliAgentDisplayAdd joined.
        uint32_t token = entry->teamToken;
        ForEachTeamParty(token, [agent](uint32_t party) { LinksGet<CharCliLinks>().partyMinionRemove(party, agent); });
        context->display.RemoveAt(at);
    }
    LinksGet<CharCliLinks>().avCharForget(agent);
    // The record is reset in place, which drops the name, scale, level and equipment set for this
    // agent, so they cannot carry over if the id is used again.
    if (CharDisplayRecord* record = DisplayRecordFind(agent))
        *record = CharDisplayRecord();
    for (unsigned i = 0; i < context->henchmen.Count(); ++i) {
        // CharCliHenchmanAdd refuses duplicates, so the loop can stop at the first match.
        if (context->henchmen[i] == agent) {
            context->henchmen.RemoveAt(i);
            UiMsgAgent payload = { agent };
            UiMsgBroadcast<UI_MSG_HENCHMAN_REMOVED>(&payload);
            break;
        }
    }
}

// The block must hold at least as many words as the record's info array, since that many are
// copied.
void CharCliMonsterClassSet(uint32_t index, const uint32_t* block, const wchar_t* name) {
    CharMonsterClass* record = MonsterClassGrow(index, "CharCliMonsterClassSet");
    if (!record)
        return;
    memcpy(record->info, block, sizeof(record->info));
    // A name that fails the check is stored as no name, while the class data is kept.
    TextSet(&record->name, CodedNameValid(name) ? name : nullptr);
    // A new description drops the old composite list, so CharCliMonsterClassSetComposite has to be
    // called after this one.
    record->composites.Free();
}

void CharCliMonsterClassSetComposite(uint32_t index, unsigned count, const uint32_t* ids) {
    if (count > MONSTER_COMPOSITE_MAX_DWORDS) {
        LogMsg(LOG_WARNING, "CharCliMonsterClassSetComposite: %u composite ids refused", count);
        return;
    }
    CharMonsterClass* record = MonsterClassGrow(index, "CharCliMonsterClassSetComposite");
    if (record)
        record->composites.Assign(ids, count);
}

void CharCliPlayerSetName(uint32_t playerId, const wchar_t* name) {
    CharPlayer* player = PlayerGrow(playerId, "CharCliPlayerSetName");
    if (!player)
        return;
    // With only a name known, any earlier agent and class data are dropped.
    // CharCliPlayerSetCharacter fills them in and must therefore come later.
    player->agent = 0;
    memset(player->info, 0, sizeof(player->info));
    PlayerNamesSet(player, name);
}

void CharCliPlayerSetCharacter(uint32_t playerId, AgentId agent, const uint32_t* block, const wchar_t* name) {
    if (!AgentIdValid(agent, "CharCliPlayerSetCharacter"))
        return;
    CharPlayer* player = PlayerGrow(playerId, "CharCliPlayerSetCharacter");
    if (!player)
        return;
    player->agent = agent;
    memcpy(player->info, block, sizeof(player->info));
    // Set after the copy, which would overwrite it. Players known only by name have zeroed info,
    // so this flag tells the two kinds apart.
    player->info[CHAR_INFO_FLAGS] |= CHAR_PLAYER_FLAG_CHARACTER;
    PlayerNamesSet(player, name);
    if (agent)
        LinksGet<CharCliLinks>().avCharSetProfessions(agent, block[CHAR_INFO_PRIMARY], block[CHAR_INFO_SECONDARY]);
}

void CharCliPlayerRemove(uint32_t playerId) {
    CharPlayer* player = PlayerGrow(playerId, "CharCliPlayerRemove");
    if (!player)
        return;
    // Runs while the record still holds the agent id, because the reset below clears it.
    if (AgentId agent = player->agent)
        CharCliAgentRemove(agent);
    // A player who left keeps a name for chat lines and lists.
    player = &Ctx()->players[playerId];
    // The names are moved out before the record is reset and moved back afterwards; everything
    // else returns to its default.
    CharText codedName = std::move(player->codedName);
    CharText name = std::move(player->name);
    *player = CharPlayer();
    player->codedName = std::move(codedName);
    player->name = std::move(name);
}

void CharCliHenchmanAdd(AgentId agent) {
    if (!AgentIdValid(agent, "CharCliHenchmanAdd"))
        return;
    TArray<AgentId>& henchmen = Ctx()->henchmen;
    unsigned at = 0;
    // The list stays sorted by agent id, and adding the same henchman twice neither changes it nor
    // sends a message.
    if (henchmen.SortedFind(agent, &at))
        return;
    henchmen.Insert(at, agent);
    UiMsgAgent payload = { agent };
    UiMsgBroadcast<UI_MSG_HENCHMAN_ADDED>(&payload);
}

void CharCliAgentSetScale(AgentId agent, uint32_t scale) {
    if (CharDisplayRecord* record = DisplayRecordGrow(agent, "CharCliAgentSetScale"))
        record->scale = scale;
}

void CharCliAgentSetName(AgentId agent, const wchar_t* codedName) {
    // A malformed name is refused as a whole, so the agent keeps the name it had.
    if (!AgentIdValid(agent, "CharCliAgentSetName") || !CodedNameValid(codedName))
        return;
    const wchar_t* name = codedName ? codedName : L"";
    CharDisplayRecord* record = DisplayRecordFind(agent);
    // Compared before the new text is written over the old one. An agent without a stored name
    // counts as changed.
    bool changed = !record || !record->name.Count() || StrCmp(record->name.Ptr(), name);
    record = DisplayRecordGrow(agent, "CharCliAgentSetName");
    TextSet(&record->name, name);
    // The name is stored for any agent, but windows are told only about agents on display.
    if (changed && DisplayFind(agent)) {
        UiMsgAgentName payload = { agent, TextOf(record->name) };
        UiMsgBroadcast<UI_MSG_AGENT_NAME_CHANGED>(&payload);
    }
}

void CharCliAgentDisplayAdd(AgentId agent, uint32_t teamToken, uint32_t classWord) {
    if (!AgentIdValid(agent, "CharCliAgentDisplayAdd"))
        return;
    TArray<CharDisplayEntry>& display = Ctx()->display;
    unsigned at = 0;
    // An agent already on display keeps its first team and class word. CharCliAgentRemove relies
    // on the stored token to take it out of the parties it was added to.
    if (display.SortedFind(agent, &at))
        return;
    display.Insert(at, CharDisplayEntry{ agent, teamToken, classWord });
    ForEachTeamParty(teamToken, [agent](uint32_t party) { LinksGet<CharCliLinks>().partyMinionAdd(party, agent); });
}

void CharCliAgentSetClassOverride(AgentId agent, uint32_t monsterClass) {
    if (monsterClass >= CHAR_MONSTER_CLASS_LIMIT) {
        LogMsg(LOG_WARNING, "CharCliAgentSetClassOverride: monster class %u refused (limit %u)", monsterClass,
               CHAR_MONSTER_CLASS_LIMIT);
        return;
    }
    CCharAgent* character = CharAgentFind(agent);
    if (!character) {
        LogMsg(LOG_WARNING, "CharCliAgentSetClassOverride: agent %u is no character", agent);
        return;
    }
    if (monsterClass) {
        // Adding the base turns the plain index into a full class word, the form ClassData takes
        // apart again. Index 0 cannot be chosen as an override because it means clear.
        character->classOverride = CHAR_CLASS_MONSTER_BASE + monsterClass;
        LinksGet<CharCliLinks>().avCharSetClassOverride(agent, character->classOverride);
    } else {
        character->classOverride = 0;
        LinksGet<CharCliLinks>().avCharClearClassOverride(agent);
    }
}

void CharCliControlledNameSet(const wchar_t* codedName) {
    if (CodedNameValid(codedName))
        TextSet(&Ctx()->controlledName, codedName);
}

void CharCliPlayerSetWatched(uint32_t playerId, uint32_t watchedId) {
    if (!PlayerIdValid(watchedId, "CharCliPlayerSetWatched"))
        return;
    CharPlayer* player = PlayerGrow(playerId, "CharCliPlayerSetWatched");
    // Watching the same player again stops here; going on would send a needless message.
    if (!player || player->watched == watchedId)
        return;
    TArray<CharPlayer>& players = Ctx()->players;
    if (uint32_t old = player->watched) {
        if (old < players.Count())
            CharCliObserverListRemove(&players[old].observers, playerId);
    }
    // Written before the next PlayerGrow, which may move the table and leave `player` pointing at
    // old memory. When player 3 switches from 5 to 8, it leaves the list of 5, stores 8 and then
    // joins the list of 8. A watchedId of 0 only leaves the old list.
    player->watched = watchedId;
    if (watchedId) {
        // The watched player's record, made when it is new to this client.
        CharPlayer* watched = PlayerGrow(watchedId, "CharCliPlayerSetWatched");
        CharCliObserverListAdd(&watched->observers, playerId);
    }
    UiMsgBroadcast<UI_MSG_OBSERVER_LINK_CHANGED>({ playerId });
}

void CharCliTeamTokenSet(uint32_t token) { Ctx()->playerTeamToken = token; }

void CharCliPlayerSetDisplayTitle(uint32_t playerId, uint32_t title) {
    CharPlayer* player = PlayerGrow(playerId, "CharCliPlayerSetDisplayTitle");
    if (!player)
        return;
    // The message goes out even when the title is the same as before.
    player->title = title;
    UiMsgPlayerTitle payload = { playerId, title };
    UiMsgBroadcast<UI_MSG_PLAYER_TITLE_CHANGED>(&payload);
}

// Tells the per-agent modules to drop their entries. The display entry, display record and
// henchman list are handled by CharCliAgentRemove, which is not called from here.
void CharCliAgentForget(AgentId agent) {
    // The effect display entry of the agent goes with its module.
    CharCliAttribRemoveAgent(agent);
    CharCliProfessionsRemoveAgent(agent);
    CharCliSkillbarRemoveAgent(agent);
    SubsRemoveAgent(agent);
}
