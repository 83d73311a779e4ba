// Quests, mission objectives and completion notices: the quest log the
// server keeps, the completed-quest and character flag bits that outlive a
// map, and the four requests of the quest log.
#include "vx/char/cli/charmsg.h"
#include "vx/char/cli/chclictx.h"

#include "vx/uimsg/uimsg.h"

#include "base/rtl/log.h"
#include "engine/text/text.h"

#include <math.h>

using namespace ICharCli;

namespace {

// Holds the quests, objectives and rewards of the client's world state and passes changes on to
// the windows. Server message handlers look a record up by id in a sorted array, change it and
// then broadcast a payload built from it. The quest log's requests check that the quest is known
// before they send, except the one that clears the active quest. activeQuest is only an id shared
// by both directions, so it may name a quest that has no record. Rewards pile up until the medal
// notice hands them out and empties the list.
constexpr uint32_t NOTICE_ENTRY_KIND = 4;

CharCliWorld* World() { return &Ctx()->world; }

// The quiet lookup, for callers to whom a missing quest is no error. QuestKnown is the one that
// logs.
CharQuest* QuestFind(uint32_t questId) { return World()->quests.SortedFind(questId); }

// A quest the server names must be in the log; otherwise the message is
// logged and dropped.
CharQuest* QuestKnown(uint32_t questId, const char* operation) {
    CharQuest* quest = QuestFind(questId);
    if (!quest)
        LogMsg(LOG_WARNING, "%s: unknown quest %u", operation, questId);
    return quest;
}

// On a miss the search leaves the sorted position in at, and the new record goes there. The
// returned pointer points into the array, so finish with it before the next insert or removal.
CharQuest* QuestFindOrInsert(uint32_t questId, bool* inserted) {
    TArray<CharQuest>& quests = World()->quests;
    unsigned at = 0;
    if (CharQuest* quest = quests.SortedFind(questId, &at)) {
        *inserted = false;
        return quest;
    }
    CharQuest quest;
    quest.id = questId;
    quests.Insert(at, quest);
    *inserted = true;
    return &quests[at];
}

// A position counts as missing only when both coordinates are infinite. One finite coordinate is
// enough: (infinity, 5) still has a position.
bool HasPosition(const MapPoint& position) { return !isinf(position.x) || !isinf(position.y); }

// Copies the coordinates and plane but sets the last member to null, so a stored quest never keeps
// a pointer that came in with a message.
MapPoint Placed(const MapPoint& position) { return MapPoint{ position.x, position.y, position.plane, nullptr }; }

// The flags are a separate argument because CharCliQuestAdd announces the flags of the message,
// which can differ from those kept in the record.
template <uint32_t msgId>
void QuestBroadcast(const CharQuest& quest, uint32_t flags) {
    UiMsgQuest payload = { quest.id, quest.position.x, quest.position.y, quest.position.plane, 0, quest.mapId, flags };
    UiMsgBroadcast<msgId>(&payload);
}

// Leaves the description and the objectives text alone, so adding a known quest again does not
// wipe them.
void QuestTextsSet(CharQuest* quest, const wchar_t* name, const wchar_t* secondText, const wchar_t* thirdText,
                   uint32_t detailValue) {
    TextSet(&quest->name, CodedOrEmpty(name));
    TextSet(&quest->secondText, CodedOrEmpty(secondText));
    TextSet(&quest->thirdText, CodedOrEmpty(thirdText));
    quest->detailValue = detailValue;
}

// The limit is exclusive. This guards the paths that create a quest or set its completed bit,
// where the id does not have to be in the log already.
bool QuestIdValid(uint32_t questId, const char* operation) {
    if (questId < CHAR_QUEST_ID_LIMIT)
        return true;
    LogMsg(LOG_WARNING, "%s: quest id %u refused (limit %u)", operation, questId, CHAR_QUEST_ID_LIMIT);
    return false;
}

CharObjective* ObjectiveFind(uint32_t objectiveId) { return World()->objectives.SortedFind(objectiveId); }

// The entry is copied into the payload even when it is not listed; only the count and the list
// pointer tell the windows to read it. The pointer leads into the payload itself, so it is valid
// only during the broadcast.
template <uint32_t msgId>
void Notice(const UiMsgNoticeEntry& entry, bool listed) {
    UiMsgNotice payload = { 0, listed ? 1u : 0u, nullptr, entry };
    if (listed)
        payload.list = &payload.entry;
    UiMsgBroadcast<msgId>(&payload);
}

}  // namespace

// ---- Getters --------------------------------------------------------------------

uint32_t CharCliQuestEnum(unsigned* iterator) {
    ASSERT(iterator);
    const TArray<CharQuest>& quests = World()->quests;
    // Start with the iterator at 0. With two quests the calls return the first id, the second id
    // and then 0xFFFFFFFF, with the iterator left at 2. The iterator is a plain index, so removing
    // a quest between calls can make the walk skip one.
    if (!iterator || *iterator >= quests.Count())
        return 0xFFFFFFFF;
    return quests[(*iterator)++].id;
}

void CharCliQuestGetInfo(uint32_t questId, CharQuestInfo* info) {
    ASSERT(info);
    const CharQuest* ptr = QuestKnown(questId, "CharCliQuestGetInfo");
    // An unknown quest still fills info, with empty texts and flags 0, so the caller never reads
    // stale values.
    if (!info)
        return;
    *info = ptr ? CharQuestInfo{ TextOf(ptr->name), TextOf(ptr->secondText), ptr->flags } : CharQuestInfo{ L"", L"", 0 };
}

int CharCliQuestGetDetails(uint32_t questId, CharQuestDetails* details) {
    ASSERT(details);
    const CharQuest* ptr = QuestKnown(questId, "CharCliQuestGetDetails");
    // Until CharCliQuestSetDescription has set the flag there is nothing to show. The result is
    // then 0 and details is left untouched.
    if (!ptr || !details || !(ptr->flags & CHAR_CHALLENGE_FLAG_DESC_FILLED))
        return 0;
    *details = { TextOf(ptr->description), TextOf(ptr->objectivesText), TextOf(ptr->thirdText), ptr->detailValue };
    return 1;
}

int CharCliQuestGetActive(uint32_t* questId, MapPoint* position, uint32_t* mapId) {
    CharCliWorld* world = World();
    // The active id may have no record, for instance after CharCliQuestClearActive. The outputs
    // then get 0, CHAR_NO_POINT and CHAR_NO_MAP. Each output pointer may be null.
    const CharQuest* quest = QuestFind(world->activeQuest);
    if (questId)
        *questId = quest ? quest->id : 0;
    if (position)
        *position = quest ? quest->position : CHAR_NO_POINT;
    if (mapId)
        *mapId = quest ? quest->mapId : CHAR_NO_MAP;
    return quest ? 1 : 0;
}

// Returns a reference to the live bits, not a copy, so later server messages change what the
// caller sees.
const CBitArray& CharCliQuestGetCompletedBits() { return World()->completedQuests; }

uint32_t CharCliObjectiveEnum(unsigned* iterator) {
    ASSERT(iterator);
    const TArray<CharObjective>& objectives = World()->objectives;
    if (!iterator || *iterator >= objectives.Count())
        return 0xFFFFFFFF;
    return objectives[(*iterator)++].id;
}

void CharCliObjectiveGet(uint32_t objectiveId, CharObjectiveInfo* info) {
    ASSERT(info);
    const CharObjective* ptr = ObjectiveFind(objectiveId);
    Known(ptr, "CharCliObjectiveGet", "objective", objectiveId);
    if (info)
        *info = ptr ? CharObjectiveInfo{ TextOf(ptr->text), ptr->state } : CharObjectiveInfo{ L"", 0 };
}

// ---- Requests ----------------------------------------------------------------------

void CharCliQuestAbandon(uint32_t questId) {
    if (!QuestKnown(questId, "CharCliQuestAbandon"))
        return;
    // The record stays in the log; it goes when CharCliQuestRemove runs.
    CharMsgSend15(questId);
}

void CharCliQuestRequestDetails(uint32_t questId) {
    if (!QuestKnown(questId, "CharCliQuestRequestDetails"))
        return;
    CharMsgSend16(questId);
}

void CharCliQuestClearActive() {
    // The id changes before the broadcast, so a window that asks for the active quest while
    // handling it already sees the new state.
    World()->activeQuest = CHAR_QUEST_CLEARED;
    UiMsgBroadcast<UI_MSG_QUEST_ACTIVE_CLEARED>();
    CharMsgSend17();
}

void CharCliQuestSetActive(uint32_t questId) {
    CharQuest* ptr = QuestKnown(questId, "CharCliQuestSetActive");
    if (!ptr)
        return;
    World()->activeQuest = questId;
    // The second argument of the message is 1 exactly when no position is held. The windows are
    // not told in that case, but since the quest is already active, a later CharCliQuestMove
    // announces it together with its position.
    if (HasPosition(ptr->position)) {
        QuestBroadcast<UI_MSG_QUEST_ACTIVE_CHANGED>(*ptr, ptr->flags);
        CharMsgSend18(questId, 0);
    } else {
        CharMsgSend18(questId, 1);
    }
}

// ---- Server messages -----------------------------------------------------------------

void CharCliQuestAdd(uint32_t questId, const MapPoint& position, uint32_t mapId, uint32_t flags, const wchar_t* name,
                     const wchar_t* secondText, const wchar_t* thirdText, uint32_t detailValue) {
    if (!QuestIdValid(questId, "CharCliQuestAdd"))
        return;
    bool inserted = false;
    CharQuest* quest = QuestFindOrInsert(questId, &inserted);
    // A known quest keeps its own flags, so a repeated add does not lose the mark that its
    // description has arrived. If that bit is set and the message brings flags 0, the record keeps
    // the bit while the broadcast carries 0.
    if (inserted)
        quest->flags = flags;
    QuestTextsSet(quest, name, secondText, thirdText, detailValue);
    quest->position = Placed(position);
    quest->mapId = mapId;
    // An added quest becomes the active one at once, unlike one from CharCliQuestAddUnplaced.
    World()->activeQuest = questId;
    QuestBroadcast<UI_MSG_QUEST_ADDED>(*quest, flags);
}

void CharCliQuestComplete(uint32_t questId) {
    if (!QuestIdValid(questId, "CharCliQuestComplete"))
        return;
    // The bit is set before the removal, whose broadcast then reaches windows that can already see
    // the quest as completed.
    World()->completedQuests.Set(questId);
    CharCliQuestRemove(questId);
}

void CharCliQuestSetCompletedBits(unsigned wordCount, const uint32_t* words) {
    // An oversized message is refused whole, not cut to fit.
    if (wordCount > CHAR_QUEST_BITS_WORDS) {
        LogMsg(LOG_WARNING, "CharCliQuestSetCompletedBits: %u words refused", wordCount);
        return;
    }
    // The size is given in bytes: 3 words are 12 bytes and cover quest ids 0 to 95.
    World()->completedQuests.SetBytes(words, wordCount * 4);
}

void CharCliQuestSetDescription(uint32_t questId, const wchar_t* description, const wchar_t* objectives) {
    CharQuest* ptr = QuestKnown(questId, "CharCliQuestSetDescription");
    if (!ptr)
        return;
    // This bit opens CharCliQuestGetDetails and CharCliQuestSetObjectivesText for the quest, even
    // when the texts that came are empty.
    ptr->flags |= CHAR_CHALLENGE_FLAG_DESC_FILLED;
    TextSet(&ptr->description, CodedOrEmpty(description));
    TextSet(&ptr->objectivesText, CodedOrEmpty(objectives));
    QuestBroadcast<UI_MSG_QUEST_DESCRIPTION>(*ptr, ptr->flags);
}

void CharCliQuestSetMarker(uint32_t questId, const MapPoint& position, uint32_t mapId) {
    CharQuest* ptr = QuestKnown(questId, "CharCliQuestSetMarker");
    if (!ptr)
        return;
    // Marks and places the quest without making it active; CharCliQuestActivate does that.
    ptr->flags |= CHAR_CHALLENGE_FLAG_MARKED;
    ptr->position = Placed(position);
    ptr->mapId = mapId;
    QuestBroadcast<UI_MSG_QUEST_MARKER_SET>(*ptr, ptr->flags);
}

void CharCliQuestAddUnplaced(uint32_t questId, uint32_t flags, const wchar_t* name, const wchar_t* secondText,
                             const wchar_t* thirdText, uint32_t detailValue) {
    // The description comes only with server message 75.
    if (flags & CHAR_CHALLENGE_FLAG_DESC_FILLED) {
        // Accepting the bit would let CharCliQuestGetDetails succeed for a new quest that has no
        // description yet.
        LogMsg(LOG_WARNING, "CharCliQuestAddUnplaced: quest %u with flags 0x%X refused", questId, flags);
        return;
    }
    if (!QuestIdValid(questId, "CharCliQuestAddUnplaced"))
        return;
    bool inserted = false;
    CharQuest* quest = QuestFindOrInsert(questId, &inserted);
    // Unlike CharCliQuestAdd, this overwrites the flags of a known quest too. The description bit
    // was refused above, so such a quest loses it, and its details stay closed until the next
    // description.
    quest->flags = flags;
    QuestTextsSet(quest, name, secondText, thirdText, detailValue);
    // A known quest also loses the position and map it had.
    quest->position = CHAR_NO_POINT;
    quest->mapId = CHAR_NO_MAP;
    QuestBroadcast<UI_MSG_QUEST_ADDED>(*quest, flags);
}

void CharCliQuestMove(uint32_t questId, const MapPoint& position, uint32_t mapId) {
    CharQuest* ptr = QuestKnown(questId, "CharCliQuestMove");
    if (!ptr)
        return;
    ptr->position = Placed(position);
    ptr->mapId = mapId;
    // Only a move of the active quest is announced. Other quests take the new position silently.
    if (World()->activeQuest == questId)
        QuestBroadcast<UI_MSG_QUEST_ACTIVE_CHANGED>(*ptr, ptr->flags);
}

void CharCliQuestRemove(uint32_t questId) {
    CharCliWorld* world = World();
    unsigned at = 0;
    // The broadcast below goes out even when the quest was not in the log, as can happen through
    // CharCliQuestComplete. activeQuest is cleared only when it named this quest, so removing
    // another one leaves the selection alone.
    if (world->quests.SortedFind(questId, &at)) {
        world->quests.RemoveAt(at);
        if (world->activeQuest == questId)
            world->activeQuest = 0;
    }
    UiMsgQuestId payload = { questId };
    UiMsgBroadcast<UI_MSG_QUEST_REMOVED>(&payload);
}

void CharCliQuestActivate(uint32_t questId, const MapPoint& position, uint32_t mapId) {
    CharQuest* ptr = QuestKnown(questId, "CharCliQuestActivate");
    if (!ptr)
        return;
    ptr->position = Placed(position);
    ptr->mapId = mapId;
    // The server made this choice, so nothing is sent back, in contrast to CharCliQuestSetActive.
    World()->activeQuest = questId;
    QuestBroadcast<UI_MSG_QUEST_UPDATED>(*ptr, ptr->flags);
}

void CharCliQuestSetObjectivesText(uint32_t questId, const wchar_t* text) {
    CharQuest* ptr = QuestKnown(questId, "CharCliQuestSetObjectivesText");
    // An unknown quest is logged, but a text that arrives before the description is dropped
    // without a log line.
    if (!ptr || !(ptr->flags & CHAR_CHALLENGE_FLAG_DESC_FILLED))
        return;
    TextSet(&ptr->objectivesText, CodedOrEmpty(text));
    QuestBroadcast<UI_MSG_QUEST_DESCRIPTION>(*ptr, ptr->flags);
}

void CharCliObjectiveAdd(uint32_t objectiveId, uint32_t state, const wchar_t* text) {
    TArray<CharObjective>& objectives = World()->objectives;
    unsigned at = 0;
    // The first add wins. A repeated id changes neither state nor text and sends no broadcast.
    if (objectives.SortedFind(objectiveId, &at))
        return;
    CharObjective objective;
    objective.id = objectiveId;
    objective.state = state;
    TextSet(&objective.text, CodedOrEmpty(text));
    objectives.Insert(at, objective);
    // The text is read from the record now in the array, not from the coded argument.
    UiMsgObjective payload = { objectiveId, TextOf(objectives[at].text), state };
    UiMsgBroadcast<UI_MSG_OBJECTIVE_ADDED>(&payload);
}

void CharCliObjectiveDone(uint32_t objectiveId) {
    CharObjective* objective = ObjectiveFind(objectiveId);
    if (!objective)
        return;
    // Only the done bit is added and the other state bits stay. A second call broadcasts again.
    objective->state |= CHAR_OBJECTIVE_DONE;
    UiMsgObjectiveId payload = { objectiveId };
    UiMsgBroadcast<UI_MSG_OBJECTIVE_DONE>(&payload);
}

void CharCliObjectiveSetText(uint32_t objectiveId, const wchar_t* text) {
    CharObjective* objective = ObjectiveFind(objectiveId);
    if (!objective)
        return;
    TextSet(&objective->text, CodedOrEmpty(text));
    // The payload carries just the id; a window gets the new text through CharCliObjectiveGet.
    UiMsgObjectiveId payload = { objectiveId };
    UiMsgBroadcast<UI_MSG_OBJECTIVE_TEXT_CHANGED>(&payload);
}

void CharCliMissionNoticeA(uint32_t a, uint32_t b, uint32_t c) {
    // The last two values change places in the entry: (1, 2, 3) is stored as { 1, 3, 2 }. With all
    // three 0 the notice still goes out, with a count of 0 and no list.
    Notice<UI_MSG_MISSION_NOTICE_A>(UiMsgNoticeEntry{ NOTICE_ENTRY_KIND, { a, c, b } }, a || b || c);
}

void CharCliMissionNoticeB(uint32_t a, uint32_t b, uint32_t c) {
    Notice<UI_MSG_MISSION_NOTICE_B>(UiMsgNoticeEntry{ NOTICE_ENTRY_KIND, { a, c, b } }, a || b || c);
}

void CharCliMissionNoticeC(const uint32_t (&values)[5]) {
    // Only values 2 and 4 decide whether the entry is listed. For { 5, 2, 0, 7, 0 } the two masked
    // fields become 2 and 1, since 5 & 3 is 1, and the count is 0 although the 7 is in the entry.
    bool listed = values[2] || values[4];
    UiMsgNoticeC payload = { 0, listed ? 1u : 0u, nullptr, values[1] & 3, values[0] & 3,
                             UiMsgNoticeEntry{ NOTICE_ENTRY_KIND, { values[2], values[4], values[3] } } };
    if (listed)
        payload.list = &payload.entry;
    UiMsgBroadcast<UI_MSG_MISSION_NOTICE_C>(&payload);
}

void CharCliRewardAdd(uint32_t kind, uint32_t value1, uint32_t value2, uint32_t value3) {
    TArray<CharReward>& rewards = World()->rewards;
    // At the limit the rewards that came first are kept and the new one is dropped.
    if (rewards.Count() >= CHAR_REWARDS_MAX) {
        LogMsg(LOG_WARNING, "CharCliRewardAdd: more than %u rewards, kind %u dropped", CHAR_REWARDS_MAX, kind);
        return;
    }
    rewards.Add(CharReward{ kind, { value1, value2, value3 } });
}

void CharCliMedalNotice(uint32_t medal, const wchar_t* codedText) {
    TArray<CharReward>& rewards = World()->rewards;
    // The cast below needs both structs to have the same layout. This checks only the size, so
    // change the order of fields in both together.
    static_assert(sizeof(CharReward) == sizeof(UiMsgReward), "reward records go to the windows as they are");
    // A medal out of range is logged and sent as 0 instead of being dropped, so the collected
    // rewards still reach the windows and the list is still emptied.
    if (medal >= CHAR_MISSION_MEDALS)
        LogMsg(LOG_WARNING, "CharCliMedalNotice: medal %u is not one of %u", medal, CHAR_MISSION_MEDALS);
    UiMsgMedalNotice payload = { CodedOrEmpty(codedText), rewards.Count(), (const UiMsgReward*)rewards.Ptr(),
                                 medal < CHAR_MISSION_MEDALS ? medal : 0 };
    UiMsgBroadcast<UI_MSG_MEDAL_NOTICE>(&payload);
    // The payload points into this array, so it can be freed only after the broadcast. A window
    // has to copy what it wants to keep.
    rewards.Free();
}

void CharCliCharFlagsSet(unsigned wordCount, const uint32_t* words) {
    if (wordCount > CHAR_FLAG_BITS_WORDS) {
        LogMsg(LOG_WARNING, "CharCliCharFlagsSet: %u words refused", wordCount);
        return;
    }
    World()->charFlags.SetBytes(words, wordCount * 4);
}

void CharCliCharFlagSet(uint32_t flagId, uint32_t value1, uint32_t value2) {
    if (flagId >= CHAR_FLAG_BITS_WORDS * 32 * 64) {
        LogMsg(LOG_WARNING, "CharCliCharFlagSet: flag %u refused", flagId);
        return;
    }
    World()->charFlags.Set(flagId);
    // The entry is always listed here, even when both values are 0, because the flag itself is the
    // news.
    Notice<UI_MSG_CHAR_FLAG_SET>(UiMsgNoticeEntry{ NOTICE_ENTRY_KIND, { value1, 0, value2 } }, true);
}

// ---- Reset ---------------------------------------------------------------------------

void ICharCli::QuestReset(CharCliWorld* world) {
    // completedQuests and charFlags are left out on purpose of this reset, and no window is told
    // about the emptied lists.
    world->quests.Free();
    world->activeQuest = 0;
    world->objectives.Free();
    world->rewards.Free();
}
