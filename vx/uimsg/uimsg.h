// UI messages: the broadcasts by which the game modules tell the windows what
// changed.  Every id is one row of the table vx/uimsg/uimsgtable.inc: its name
// and its payload struct, which sender and receiver share, so a payload that
// carries a text or a record carries a real pointer on both targets.  The
// game modules send with UiMsgBroadcast<id>, the windows subscribe with
// UiMsgSubscribe<id> and read with UiMsgPayload<id>; the compiler holds both
// to the row's payload type.  This module sits below the game modules: it
// names their records only by declaration and includes none of their headers.
#pragma once

#include "base/rtl/err.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr uint32_t UI_MSG_BASE = 0x10000000;

// ---- the agent view ----

struct UiMsgItem {
    uint32_t itemId;
};

// ---- characters and the selection ----

struct UiMsgAgentStatus {
    uint32_t agent;
    uint32_t status;
    uint32_t changed;  // the status bits that changed
};
struct UiMsgAgentMarker {
    uint32_t agent;
    uint32_t value;
};
struct UiMsgDamageTaken {
    uint32_t pointsLost;
    uint32_t skill;
};
struct UiMsgAgentMode {
    uint32_t agent;
    uint32_t level;
};
struct UiMsgAgentProfessions {
    uint32_t agent;
    uint32_t primary;
    uint32_t secondary;
};
struct UiMsgDamageHidden {
    uint32_t color;  // ARGB
    uint32_t one;    // 1
};
struct UiMsgAgentSkill {
    uint32_t agent;
    uint32_t skill;
};

struct UiMsgSkillTiming {
    uint32_t agent;
    uint32_t skill;
    float    hitTime;
    float    duration;
};

struct UiMsgAgentPulse {
    float    size;
    float    seconds;
    uint32_t agent;
};

struct UiMsgSelection {
    uint32_t shown, shownChanged;
    uint32_t automatic, automaticChanged;
    uint32_t manual, manualChanged;
};

struct UiMsgAgent {
    uint32_t agent;
};

// An agent's animation as the developers' monitor shows it: its name and
// the sequence and animation, each a coded text.
struct UiMsgAnimReport {
    uint32_t       agent;
    const wchar_t* name;
    const wchar_t* sequence;
    const wchar_t* animation;
};

struct UiMsgMarkerFollowed {
    uint32_t markerId;
    float    x, y;
    uint32_t words[2];  // the marker's further words, passed through
};

// Plate styles.
enum : int32_t {
    UI_PLATE_STYLE_HOVER  = -4,
    UI_PLATE_STYLE_TARGET = -5,
    UI_PLATE_STYLE_NORMAL = -6,
};

struct UiMsgAgentPlate {
    uint32_t       agent;
    uint32_t       full;      // 0: drawn faded (a passive plate)
    uint32_t       full2;
    const wchar_t* text;      // coded string
    int32_t        style;
    uint32_t       color;     // ARGB
    uint32_t       extra;     // the line's fifth word, passed through
    uint32_t       hover;     // 0x100 while hovered
    const wchar_t* text2;     // second line (coded), null when none
    uint32_t       color2;
    uint32_t       extra2;
};

// A name plate's record: the create record of the game view's plate frames
// and the update it forwards to one (UI_MSG_AGENT_PLATE_RECORD).
struct UiMsgPlateRecord {
    uint32_t       agent;
    uint32_t       background;
    uint32_t       clickable;
    const wchar_t* name;         // coded, required
    int32_t        depth;        // the plate's depth layer; -2 and above: the strong background
    uint32_t       nameColor;    // ARGB, applied when alpha is not 0
    int32_t        nameStyle;    // text style
    uint32_t       nameFormat;   // markup format flags
    const wchar_t* description;  // coded, null none
    uint32_t       descriptionColor;
    int32_t        descriptionStyle;
};

struct UiMsgAgentFloatText {
    uint32_t       agent;
    uint32_t       kind;
    const wchar_t* text;  // coded string
    uint32_t       color;
    float          size;
    uint32_t       flags;
};

struct UiMsgAgentFloatNumber {
    uint32_t       agent;
    uint32_t       flags;
    const wchar_t* skillName;  // coded string, null without a skill
    uint32_t       reserved0;
    uint32_t       kind;       // 7 with a skill name, else 0
    uint32_t       reserved1;
    uint32_t       skillId;
    uint32_t       display;    // with a skill: 2 while the game view's display is registered, else 1
    uint32_t       sourceAgent;
    float          amount;
    uint32_t       reserved2;
};

struct UiMsgAgentFloatMessage {
    uint32_t       agent;
    uint32_t       kind;
    const wchar_t* text;  // coded string
    uint32_t       color;
    float          size;
    uint32_t       reserved[5];
};

// ---- the character client ----

struct UiMsgPlayer {
    uint32_t playerId;
};

struct UiMsgAgentName {
    uint32_t       agent;
    const wchar_t* codedName;  // the module's copy; valid during the broadcast
};

struct UiMsgPlayerTitle {
    uint32_t playerId;
    uint32_t title;
};

// ---- the character client's world state ----

struct UiMsgQuestId {
    uint32_t questId;
};
struct UiMsgObjectiveId {
    uint32_t objectiveId;
};
struct UiMsgMarker {
    uint32_t markerId;
};
struct UiMsgCompletionMarked {
    uint32_t mapId;
    uint32_t value;
};
struct UiMsgStat {
    uint32_t stat;
};
struct UiMsgTitle {
    uint32_t title;  // the title's index
};
struct UiMsgVisFlags {
    uint32_t mask;
    uint32_t flags;  // the flags after the change
};
struct UiMsgFormation {
    uint32_t formation;
};
struct UiMsgHintId {
    uint32_t hintId;
};
struct UiMsgServerEventNotice {
    uint32_t reserved[2];  // 0
    uint32_t shown;        // 1
};
struct UiMsgSeed {
    uint32_t seed;
};

struct UiMsgQuest {
    uint32_t questId;
    float    x, y;
    uint32_t plane;
    uint32_t hint;   // always 0
    uint32_t mapId;  // UI_MSG_QUEST_DESCRIPTION: the quest's map id as well
    uint32_t flags;
};

// The list element of a notice: 4, then three values.
struct UiMsgNoticeEntry {
    uint32_t kind;
    uint32_t value[3];
};
// UI_MSG_MISSION_NOTICE_A and _B {4, a, c, b}; UI_MSG_CHAR_FLAG_SET
// {4, value 1, 0, value 2}.  list points at entry, null when count is 0.
struct UiMsgNotice {
    uint32_t                reserved;  // 0
    uint32_t                count;
    const UiMsgNoticeEntry* list;
    UiMsgNoticeEntry        entry;
};
// The entry {4, third, fifth, fourth}.
struct UiMsgNoticeC {
    uint32_t                reserved;  // 0
    uint32_t                count;     // 1 when the third or the fifth value is nonzero
    const UiMsgNoticeEntry* list;
    uint32_t                second;    // the second value & 3
    uint32_t                first;     // the first value & 3
    UiMsgNoticeEntry        entry;
};

struct UiMsgReward {
    uint32_t kind;
    uint32_t value[3];
};
struct UiMsgMedalNotice {
    const wchar_t*     codedText;
    uint32_t           rewardCount;
    const UiMsgReward* rewards;
    uint32_t           medal;  // below 4
};

struct UiMsgObjective {
    uint32_t       objectiveId;
    const wchar_t* codedText;
    uint32_t       state;
};

// Strokes and pings are in map units (96 world units), signed 16-bit on
// the wire and widened with their sign.
struct UiMsgCompassKnot {
    int32_t x, y;
};
struct UiMsgCompassDraw {
    uint32_t                a;
    uint32_t                b;
    uint32_t                knotCount;
    const UiMsgCompassKnot* knots;
};
struct UiMsgCompassPoint {
    int32_t  x, y;
    uint32_t value;
};

struct UiMsgScreenLabel {
    const wchar_t* codedText1;  // null when empty
    const wchar_t* text2;       // null when empty
    uint32_t       value1;
    float          minusOne;    // -1.0
    uint32_t       value2;
};
struct UiMsgScreenEffect {
    float    strength;
    uint32_t value;
};

struct UiMsgChatLine {
    uint32_t       channel;
    const wchar_t* codedText;
};
// The chat edit line's completion names: coded strings one after another,
// each with its terminator (units in all; names null when there are none).
struct UiMsgChatNameSet {
    const wchar_t* names;
    uint32_t       units;
};
// A plain text for the chat window's edit line.
struct UiMsgChatText {
    const wchar_t* text;
};
struct UiMsgChatLineAgent {
    uint32_t       channel;
    const wchar_t* codedText;
    const wchar_t* senderText;
    uint32_t       agent;
    uint32_t       reserved;  // 0
};
struct UiMsgChatLineNamed {
    uint32_t       channel;
    const wchar_t* codedText;
    const wchar_t* name;
    const wchar_t* extraText;
};
struct UiMsgChatLinePlayer {
    uint32_t       channel;
    const wchar_t* codedText;
    uint32_t       playerId;
};

struct UiMsgHintShow {
    uint32_t       hintId;
    const wchar_t* codedText;
    uint32_t       value1;
    uint32_t       displayMs;  // seconds * 1000 + 500
    uint32_t       value2;
};
constexpr uint32_t UI_HINT_ID_BIT_CLIENT = 0x10000000;  // hint ids the client makes
struct UiMsgHintShown {
    uint32_t kind;  // the shown hint's kind
};

struct UiMsgNpcDialogButton {
    uint32_t       icon;
    const wchar_t* label;
    uint32_t       buttonId;
    uint32_t       value;
};
struct UiMsgNpcDialogText {
    uint32_t       one;  // 1
    uint32_t       agent;
    const wchar_t* codedText;  // null: the dialogue closes
};
struct UiMsgSkillPlace {
    uint32_t skillId;
    uint32_t agent;
    uint32_t unlocked;
};
struct UiMsgOpenWindow {
    uint32_t id;
    uint32_t value[2];
};
struct UiMsgAgentSpeech {
    uint32_t       agent;
    const wchar_t* name;
    const wchar_t* codedText;
    uint32_t       reserved;  // 0
    uint32_t       value;
};
struct UiMsgAgentText {
    uint32_t       agent;
    const wchar_t* codedText;
};
struct UiMsgOption {
    const wchar_t* text;
    uint32_t       value;
};
struct UiMsgScoreSummary {
    uint32_t       a;
    const wchar_t* text1;
    uint32_t       b;
    const wchar_t* text2;
    uint32_t       c;
};
struct UiMsgVote {
    uint32_t       value;
    const wchar_t* name;
};

// ---- skills, attributes and professions (character client) ----

struct UiMsgAttributeRemoved {
    uint32_t agent;
    uint32_t attribute;
};
struct UiMsgAttributePoints {
    uint32_t agent;
    uint32_t points;
};
struct UiMsgProfessionBits {
    uint32_t agent;
    uint32_t bits;
};
struct UiMsgSkill {
    uint32_t skillId;
};
struct UiMsgHotKeyDisabled {
    uint32_t agent;
    uint32_t hotKey;
    uint32_t disabled;  // 0 or 1
};

struct CharAttrib;
struct UiMsgAttribute {
    uint32_t          agent;
    const CharAttrib* attrib;  // the module's record; read it during the broadcast
};

struct UiMsgSkillInventory {
    uint32_t skill;
    uint32_t highestCopy;  // copies - 1
    int32_t  reserved;     // -1
};

struct UiMsgSkillCopy {
    uint32_t skill;
    uint32_t copy;
};

struct UiMsgSkillAdrenalineGained {
    uint32_t agent;
    float    amount;  // 25: one strike's worth, for the bar's effect
};

struct UiMsgSkillState {
    uint32_t agent;
    uint32_t skill;
    uint32_t copy;
    uint32_t state;
};

struct UiMsgSkillRecharge {
    uint32_t agent;
    uint32_t skill;
    uint32_t copy;
    float    totalSeconds;  // +infinity while disabled
    float    leftSeconds;
};

// UI_MSG_SKILL_HOTKEY_CHANGED: hotKey names the one hot key that changed,
// with its skill and copy; 8 (CHAR_SKILL_HOTKEYS) means the whole bar, the
// other words then 0.
struct UiMsgSkillHotKey {
    uint32_t agent;
    uint32_t hotKey;
    uint32_t skill;
    uint32_t copy;
};

// ---- the character client's value channels ----

struct UiMsgAgentValue {
    uint32_t agent;
    uint32_t value;
};
struct UiMsgAgentEquipment {
    uint32_t agent;
    uint32_t bundleItemId;  // the new bundle's item
};
struct UiMsgEffectMonitor {
    uint32_t value1;
    uint32_t value2;
};

struct UiMsgCinematicValues {
    float f1, f2;
};
struct UiMsgViewPosition {
    float    f1, f2;
    float    x, y;
    uint32_t plane;
    uint32_t hint;  // 0
};

// ---- the character client's service data ----

struct UiMsgTransactionResult {
    uint32_t kind;
    uint32_t result;
};
struct UiMsgTransactionKind {
    uint32_t kind;
};
struct UiMsgUnlockItemValue {
    uint32_t kind;  // CHAR_TRANSACTION_UNLOCK_ITEM
    uint32_t value1;
    uint32_t value2;
};
struct UiMsgTradeQuote {
    uint32_t value1;
    uint32_t value2;
};
struct UiMsgScoreSlices {
    uint32_t count;
};

// Every UI_MSG_CHAR_ACCUM_LIST starts so; the kind tells which record follows.
struct UiMsgAccumHeader {
    uint32_t kind;
    uint32_t agent;  // the service character
    uint32_t value;
    uint32_t fresh;  // 1 for the first delivery since the character was turned to
};
struct UiMsgAccumList {  // server message 196
    UiMsgAccumHeader header;
    float            factor;  // 1.0
    uint32_t         count;   // the values after the first
    const uint32_t*  list;
    const wchar_t*   codedText;
    uint32_t         first;
};
struct UiMsgAccumValues {  // 198
    UiMsgAccumHeader header;
    uint32_t         count;
    const uint32_t*  values;
};
struct UiMsgAccumWords {  // 199 {a, b}, 200 {value}, 204 {a, b, c} or {a, b}
    UiMsgAccumHeader header;
    uint32_t         words[3];
};
struct UiMsgAccumScaled {  // 201
    UiMsgAccumHeader header;
    float            factor;
    uint32_t         count;
    const uint32_t*  list;
};
struct UiMsgSkillOffer {
    uint32_t skillId;
    uint32_t flag;
};
struct UiMsgAccumSkills {  // 202
    UiMsgAccumHeader       header;
    uint32_t               count;
    const UiMsgSkillOffer* pairs;
};
struct UiMsgAccumList0 {
    uint32_t        kind;
    uint32_t        count;
    const uint32_t* list;
};
struct UiMsgAccumPairs {
    uint32_t        kind;
    uint32_t        count;
    const uint32_t* list0;
    const uint32_t* list1;
};
struct UiMsgAccumBoth {
    uint32_t        kind;
    uint32_t        count0;
    const uint32_t* list0;
    uint32_t        count1;
    const uint32_t* list1;
};
struct UiMsgSkillCapture {
    uint32_t        count1;
    const uint32_t* list1;
    uint32_t        count0;
    const uint32_t* list0;
};
struct UiMsgHeroOfferEntry {
    uint32_t value[5];  // as the server sent them
};
struct UiMsgHeroOffer {
    uint32_t                   value;
    uint32_t                   count;
    const UiMsgHeroOfferEntry* entries;
};

// ---- the character client's buffs, heroes, morale, pets and score ----

struct UiMsgBuff {
    uint32_t buffId;
};
struct UiMsgBuffSourceRemoved {
    uint32_t agent;
    uint32_t buffId;
};
struct UiMsgMorale {
    uint32_t agent;
    int32_t  morale;
};
struct UiMsgPetMode {
    uint32_t agent;
    uint32_t aiMode;
};
struct UiMsgPetTarget {
    uint32_t agent;
    uint32_t target;
};

struct CharBuffSource;
struct CharBuffTarget;
struct CharHeroData;
struct CharHeroActive;

// ---- the controlled character ----

struct UiMsgEffectAdded {
    uint32_t              agent;
    const CharBuffTarget* buff;
};
struct UiMsgEffectExtended {
    uint32_t buffId;
    uint32_t value;
    float    duration;
};
struct UiMsgBuffSourceAdded {
    uint32_t              agent;
    const CharBuffSource* buff;
};
struct UiMsgHeroCommandMove {
    uint32_t agent;
    float    x, y;
    uint32_t plane;
    uint32_t hint;
};
struct UiMsgTeamsRanked {
    uint32_t        count;
    const uint32_t* tokens;  // highest score first
};

// ---- the party client ----

struct UiMsgParty {
    uint32_t party;
};
struct UiMsgPartyClient {
    uint32_t party;  // as the server sent it
    uint32_t flag;
};
struct UiMsgPartyCalledTarget {
    uint32_t caller;         // the current caller, 0 when cleared
    uint32_t target;         // its target
    uint32_t clearedCaller;  // the caller whose call ended, else 0
};
struct UiMsgPartyFlag {
    uint32_t flag;
};
struct UiMsgPartyAgent {
    uint32_t party;
    uint32_t agent;
};
struct UiMsgPartyHeroRemoved {
    uint32_t party;
    uint32_t agent;
    uint32_t value;
    uint32_t owner;
};
struct UiMsgPartyPlayerRemoved {
    uint32_t party;
    uint32_t player;
};
struct UiMsgPartyLock {
    uint32_t locked;
};
struct UiMsgPartyState {
    uint32_t state;
};
struct UiMsgPartyListRemoved {
    uint32_t party;
    uint32_t list;  // 0 to 3
};
struct UiMsgPartyCount {
    uint32_t party;
    uint32_t count;
};
struct UiMsgSearch {
    uint32_t searchId;
};

struct PartyPlayer;
struct PartyHenchman;
struct PartyHero;
struct PartySearchEntry;

// A result code (below 80; 80: allowed) and its coded text, or null.
struct UiMsgPartyCode {
    uint32_t       code;
    const wchar_t* codedText;
};
struct UiMsgPartyPlayer {
    uint32_t           party;
    const PartyPlayer* player;
};
struct UiMsgPartyHenchman {
    uint32_t             party;
    const PartyHenchman* henchman;
};
struct UiMsgPartyHero {
    uint32_t         party;
    const PartyHero* hero;
};
struct UiMsgPartyMinion {
    uint32_t        party;
    const uint32_t* agent;
};
// 442: {text, flag, value}; 472: {text, value, 0}.
struct UiMsgPartyTextValue {
    const wchar_t* text;
    uint32_t       value[2];
};
struct UiMsgPartyServerList {
    uint32_t        count;
    const uint32_t* values;
};
// {code, 8 or a row index, coded text or the server's text}
struct UiMsgPartyText {
    uint32_t       code;
    uint32_t       kind;
    const wchar_t* text;
};
// change bits: 0 all values, 1 values 4 and 5, 4 category, 2 value 1.
struct UiMsgPartySearchChanged {
    const PartySearchEntry* entry;
    uint32_t                changed;
};

// ---- the guild client ----

struct UiMsgGuild {
    uint32_t guildId;
};
struct UiMsgGuildRank {
    uint32_t rank;
};
struct UiMsgValue {
    uint32_t value;
};
struct UiMsgFrame {
    uint32_t frameId;
};
struct UiMsgIndex {
    uint32_t index;
};
struct UiMsgMap {
    uint32_t mapId;
};
struct UiMsgGuildFaction {
    uint32_t faction;
    uint32_t points;
};
struct UiMsgGuildNotice {
    uint32_t tag;
    uint32_t result;
};
struct UiMsgGuildStatus {
    uint32_t guildId;
    uint32_t status;
};

struct GuildAllianceEntry;
struct GuildRecord;
struct GuildEvent;
struct GuildInvite;
struct GuildMember;

struct UiMsgGuildInfo {
    const wchar_t* name;
    const wchar_t* tag;
    uint32_t       tabard[7];
};
struct UiMsgGuildRecord {
    uint32_t           guildId;
    const GuildRecord* record;
};
// The time and online value from before the update.
struct UiMsgGuildMemberStatus {
    const GuildMember* member;
    uint32_t           previousMs;
    uint32_t           previousOnline;
};
// The author points at the empty announcement when there is none.
struct UiMsgGuildAnnouncement {
    const wchar_t* text;
    const wchar_t* author;
};

// ---- the item client ----

struct UiMsgInventory {
    uint32_t inventoryId;
};
struct UiMsgBagAdded {
    uint32_t inventoryId;
    uint32_t bagSlot;
    uint32_t bagItemId;  // 0 without an item
};
struct UiMsgBagSlot {
    uint32_t inventoryId;
    uint32_t bagSlot;
};
struct UiMsgBagSwap {
    uint32_t inventoryId;
    uint32_t bagSlot1;
    uint32_t bagSlot2;
};
struct UiMsgBagResized {
    uint32_t inventoryId;
    uint32_t bagSlot;
    uint32_t slotCount;
};
struct UiMsgEquipSet {
    uint32_t inventoryId;
    uint32_t set;
};
struct UiMsgGold {
    uint32_t inventoryId;
    uint32_t gold;
};
struct UiMsgItemSetMask {
    uint32_t inventoryId;
    uint32_t itemId;
    uint32_t mask;
};
struct UiMsgEquippedItemRemoved {
    uint32_t inventoryId;
    uint32_t itemId;
    uint32_t equipSlot;
};

// ---- the item protocol ----

struct UiMsgItemToAgent {
    uint32_t itemId;
    uint32_t agent;
};
struct UiMsgItemToolUse {
    uint32_t reserved;   // 0
    uint32_t mode;       // 0 to 3 by the component's flags
    uint32_t targetId;
    uint32_t componentId;
};
struct UiMsgDyeOpen {
    uint32_t dyeId;
    uint32_t targetId;
};
struct UiMsgItemMoveToBag {
    uint32_t itemId;
    uint32_t bagSlot;
    uint32_t slot;   // 255: any free slot
    uint32_t split;  // 1: ask how many first
};
struct UiMsgEquipSetNotice {
    uint32_t reserved;  // 0
    uint32_t value;
};
struct UiMsgValuePair {
    uint32_t value1;
    uint32_t value2;
};
struct UiMsgMarketList {
    uint32_t list;
};
struct UiMsgSkillTome {
    uint32_t itemId;
    uint32_t value1;
    uint32_t value2;
};

// The salvage or identify kit the player used, and its owner.
struct UiMsgSalvageTool {
    uint32_t tool;
    uint32_t agent;
};
// A window's offer of up to three entries for an item (0: none).
struct UiMsgItemChoices {
    uint32_t value;
    uint32_t itemId;
    uint32_t entries[3];
};

struct UiMsgBagItem {
    uint32_t inventoryId;
    uint32_t itemId;
    uint32_t bagSlot;
    uint32_t slot;
};
struct UiMsgEquippedItem {
    uint32_t inventoryId;
    uint32_t itemId;
    uint32_t equipSlot;
    uint32_t active;  // 0 or 1
};

// ---- the mission client: map entry ----

struct UiMsgCharCreateFailed {
    uint32_t code;
};
// Character creation's messages of one word.
struct UiMsgCrValue {
    uint32_t value;
};
struct UiMsgRosterState {
    uint32_t reserved;  // 0
    uint32_t open;      // 1 when the server's value is 2
};
struct UiMsgSummaryRequest {
    uint32_t mapId;
    uint32_t value1;
    uint32_t value2;
};
struct UiMsgDistrict {
    uint32_t district;
};
struct UiMsgDisconnected {
    uint32_t reason;
};
struct UiMsgConnecting {
    uint32_t mapId;  // the target map
    uint32_t stays;
    uint32_t announce;
};

// ---- the mission client: clock, counters, progress bars, notices, feats ----

struct UiMsgProgressBar {
    uint32_t barId;
};
struct UiMsgCounterIndex {
    uint32_t index;
};
struct UiMsgFeatureExpired {
    uint32_t listId;
    uint32_t subId;
};

struct UiMsgMissionClock {
    uint32_t       flag0;  // the clock's flag bits 0 and 1, each 0 or 1
    uint32_t       flag1;
    const wchar_t* codedText;  // "" when the server sent none
};
struct UiMsgCounterValues {
    uint32_t       flags;  // bit 1: the counter has a clock; bit 3: it runs
    uint32_t       value1;  // the clock's duration in ms, 0: counts up
    const wchar_t* codedText1;  // null for none
    uint32_t       value2;
    const wchar_t* codedText2;
    uint32_t       value3;
    uint32_t       byte1;
    uint32_t       byte2;
};
struct UiMsgCounterSet {
    uint32_t                  index;
    const UiMsgCounterValues* values;
};

struct UiMsgMissionConnectResult {
    uint32_t result;
    uint32_t words[6];  // the connection layer's answer, passed through
    uint32_t extra;
};
struct UiMsgMissionLoadMap {
    const wchar_t* mapFile;  // the archive file's path string
    uint32_t       mapId;
    uint32_t       mapKind;
    float          x, y;
    float          rotation;  // radians, 0 to 2 pi
    uint32_t       extra;
};
struct UiMsgCharCreated {
    uint32_t       key[4];
    const wchar_t* name;
    uint32_t       value;
    uint32_t       count;  // summary bytes
    const uint8_t* bytes;
};

// ---- the mission client: observable matches and tournaments ----

struct UiMsgTournamentRound {
    uint32_t tournamentId;
    uint32_t round;
};

// All zero: the reminder shown before is taken back.
struct UiMsgTournamentNotice {
    const wchar_t* text;  // coded
    uint32_t       category;
    uint32_t       tournamentId;
    uint32_t       secondsLeft;
};

// The mission's downloads brought skill icon files (for the skill-image cache).
struct UiMsgSkillFiles {
    uint32_t        count;
    const uint32_t* fileIds;
};

// ---- the account client and the template store ----

struct UiMsgTemplate {
    uint32_t templateId;
};
struct UiMsgTemplateType {
    uint32_t type;
};
struct UiMsgHero {
    uint32_t heroId;
};
struct UiMsgUnlockIndex {
    uint32_t unlockIndex;
};

struct UiMsgAccountFeature {
    uint32_t featureId;
    uint32_t total;
    uint32_t used;
};
struct UiMsgAccountHero {
    uint32_t heroId;
    uint32_t value;       // passed on as the server sent them
    uint32_t appearance[2];
};
struct UiMsgAccountPvpUnlock {
    uint32_t       unlockIndex;
    const wchar_t* name;         // coded texts, valid during the broadcast
    const wchar_t* description;
    uint32_t       rowWord;      // the first word of the upgrade's constant row
};

// ---- the cinematic client ----

struct UiMsgSkipCount {
    uint32_t votes;
    uint32_t players;
};
struct UiMsgCinematicStart {
    uint32_t received;  // 1 for a script the server sent, 0 for one of the map's
};
struct UiMsgCinematicBars {
    uint32_t on;
};

struct UiMsgCameraQuery {  // replies preset to +infinity by the sender
    float* position;  // 3 floats
    float* fov;
    float* lookAt;    // 3 floats
};
struct UiMsgCameraEffect {
    float amount;
    float scale;
    float seconds;
};
struct UiMsgCinematicSubtitle {
    const wchar_t* text;  // valid during the broadcast
    uint32_t       ms;
};
struct UiMsgCinematicTitle {
    const wchar_t* title;
    const wchar_t* subtitle;
    uint32_t       ms;
};
struct UiMsgCinematicFadeIn {
    float seconds;
};
struct UiMsgCinematicFadeOut {
    float    seconds;
    uint32_t argb;
    uint32_t mode;
};

// ---- the friend list ----

struct UiMsgFriendId {
    uint32_t friendId;  // the freed id
};

struct FriendRecord;

struct UiMsgFriendRenameResult {
    const wchar_t* friendName;  // the reply's name, valid during the broadcast
    uint32_t       result;      // 0 done, else the login server's result code
};
struct UiMsgFriendChanged {
    const FriendRecord* record;
    uint32_t            oldCategory;  // as they were before this change
    uint32_t            oldStatus;
};

// ---- the trade session ----

struct UiMsgTradeOpened {
    uint32_t byPartner;  // 1: the partner opened it
    uint32_t partner;
};
struct UiMsgCount {
    uint32_t count;
};

// ---- the interface's own: the Root and Game frames ----

struct UiMsgGameExit {
    uint32_t entering;  // 1: the player enters play, 0: leaves it
    uint32_t value;     // passed on as sent
};
struct UiMsgLogoutState {
    uint32_t loggingOut;  // 1: a log-out begins
    uint32_t flag;        // 1: back to the pre-game screens (the Game frame's state flag 4), 0: quitting
};
struct UiMsgCharSelectPrompt {
    uint32_t show;  // non-zero: show the prompt; the word is kept
};

// ---- the UI context: district populations ----

struct UiMsgDistrictCounts {
    uint32_t mission;
    int32_t  territory;
};

// ---- the skill lists' remembered groups ----

struct UiMsgSkillListGroup {
    uint32_t agent;
    uint32_t prefType;
    uint32_t sortMethod;
    uint32_t groupCode;
    uint32_t expanded;  // the group's state now
};
// The sealed-deck preferences (SealedSeed, SealedCount, the flags SealedC0
// to SealedC4) and the value chosen in the menu.
struct UiMsgSealedDeckOptions {
    uint32_t seed;
    uint32_t count;
    uint32_t flags[5];
    uint32_t value;
};

// ---- the Game frame's requests ----

struct UiMsgRetryDialog {
    uint32_t       value;
    const wchar_t* text;  // coded; null: no dialog
};
struct UiMsgTravelKey {
    uint8_t key[16];  // an instance's or a guild hall's key
};
// A district of a map: the payload of UI_MSG_TRAVEL_TO_DISTRICT.
struct UiDistrict {
    uint32_t mapId;
    int32_t  territory;  // 0 to 6, -2 international, -3 any
    int32_t  language;   // -1 any
    int32_t  instance;   // the district number
};

// ---- the chat log ----

// A template's code dialog asked for (a clicked chat link, a summary's code
// button, the storage menu): the game view opens the code dialog of the
// type (skill type 0, equipment 1) with the code, or with the agent's build.
struct UiMsgTemplateRequest {
    uint32_t       agent;  // 0: show the code
    uint32_t       templateType;
    const wchar_t* code;   // null or empty: none
    const wchar_t* name;   // plain text; null: none
};

// ---- the options window ----

struct UiMsgChatFilter {
    uint32_t level;  // 0 (none) to 3 (strictest)
};
struct UiMsgCustomizeMode {
    uint32_t on;  // 1: the interface's windows show their placement overlays
};
// A movable window of the game view, as its answer to
// UI_MSG_CUSTOMIZE_WINDOWS lists it.
constexpr uint32_t UI_CUSTOMIZE_WINDOW_UNLISTED = 0x1;  // no visibility check box
struct UiCustomizeWindow {
    int32_t  childCode;  // under the answer's parent
    uint32_t pref;       // its window preference
    uint32_t flags;      // UI_CUSTOMIZE_WINDOW_*
};
// The reply of UI_MSG_CUSTOMIZE_WINDOWS, preset to zeros by the sender: the
// windows' parent, the first child code free for overlays under it, and the
// windows (count at most UI_CUSTOMIZE_WINDOWS_MAX).
constexpr unsigned UI_CUSTOMIZE_WINDOWS_MAX = 64;
struct UiMsgCustomizeWindows {
    FrameId           parent;
    int32_t           firstFreeCode;
    uint32_t          count;
    UiCustomizeWindow windows[UI_CUSTOMIZE_WINDOWS_MAX];
};

// ---- the game view's actions ----

// UI_MSG_GMVIEW_ACTION names an agent, UI_MSG_GMVIEW_PLAYER_ACTION a player
// (in the agent word); flags are the view's select flags, 4 for a key.
struct UiMsgGmViewAction {
    uint32_t flags;
    uint32_t agent;
};
struct AccountTemplateDataSkill;
struct AccountTemplateDataEquip;
// The template dialogs' requests: a value (which dialog of the pair: a type,
// 1 equipment, 0 skills) and the character they are for; the save dialog
// without an agent stores the record of the type given here.
struct UiMsgTemplateOpen {
    uint32_t                        value;
    uint32_t                        agent;
    const AccountTemplateDataSkill* skill = nullptr;
    const AccountTemplateDataEquip* equip = nullptr;
};

// ---- the table ----

struct CharAccountName;
struct MapPoint;

// The payload of a message without one; a broadcast passes no pointer.
struct UiMsgNone;

enum : uint32_t {
#define UI_MSG_ROW(name, id, payload) UI_MSG_##name = id,
#include "vx/uimsg/uimsgtable.inc"
#undef UI_MSG_ROW
};

// The character client's camera effect and the cinematic's are one message.
constexpr uint32_t UI_MSG_CAMERA_EFFECT_SET = UI_MSG_CINEMATIC_VALUES;

// The row of an id.  An id without a row has no definition, and two rows of
// one id define it twice: both fail to compile.
template <uint32_t Id>
struct UiMsgDef;
#define UI_MSG_ROW(name_, id, payload)                 \
    template <>                                        \
    struct UiMsgDef<id> {                              \
        using Payload = payload;                       \
        static constexpr const char* name = #name_;    \
    };
#include "vx/uimsg/uimsgtable.inc"
#undef UI_MSG_ROW

// What a message's receivers write back through the reply; void for none.
template <uint32_t Id>
struct UiMsgReply {
    using Type = void;
};
template <>
struct UiMsgReply<UI_MSG_QUERY_CHAR_SELECT_PROMPT> {
    using Type = uint32_t;  // the kept prompt word
};
template <>
struct UiMsgReply<UI_MSG_MISSION_LOAD_MAP> {
    using Type = uint32_t;  // non-zero once a receiver has loaded the map
};
template <>
struct UiMsgReply<UI_MSG_QUERY_UI_STATE> {
    using Type = uint32_t;  // the UI state
};
template <>
struct UiMsgReply<UI_MSG_CR_QUERY_CANCELLED> {
    using Type = uint32_t;
};
template <>
struct UiMsgReply<UI_MSG_CR_QUERY_PENDING> {
    using Type = uint32_t;
};
template <>
struct UiMsgReply<UI_MSG_QUERY_ACTIONS_SUPPRESSED> {
    using Type = uint32_t;  // 1 while the view holds actions back
};
template <>
struct UiMsgReply<UI_MSG_QUERY_DECK_BUILDER_AGENT> {
    using Type = uint32_t;  // the deck builder's agent, 0 while it is closed
};
template <>
struct UiMsgReply<UI_MSG_TEMPLATE_QUERY_OPEN> {
    using Type = uint32_t;  // non-zero: the kind's dialog is open
};
template <>
struct UiMsgReply<UI_MSG_AUTO_TOURN_QUERY_SHOWN> {
    using Type = uint32_t;  // 1 while the auto-tournament dialog is open
};
template <>
struct UiMsgReply<UI_MSG_PARTY_SEARCH_QUERY_OPEN> {
    using Type = uint32_t;  // 1 while the party search is open
};
template <>
struct UiMsgReply<UI_MSG_ITEM_EQUIP_AGENT_QUERY> {
    using Type = uint32_t;  // the agent an item used from the bags is given to
};
template <>
struct UiMsgReply<UI_MSG_HERO_COMMANDER_QUERY_OPEN> {
    using Type = uint32_t;  // non-zero: the agent's commander is open
};
template <>
struct UiMsgReply<UI_MSG_PET_COMMANDER_QUERY_OPEN> {
    using Type = uint32_t;  // non-zero: the pet's commander is open
};
template <>
struct UiMsgReply<UI_MSG_PET_QUERY_NUMBER> {
    using Type = uint32_t;  // the pet's display number
};
template <>
struct UiMsgReply<UI_MSG_CUSTOMIZE_WINDOWS> {
    using Type = UiMsgCustomizeWindows;  // the game view's movable windows
};

template <uint32_t Id>
using UiMsgPayloadOf = typename UiMsgDef<Id>::Payload;

// Sends a message with its payload to every subscribed frame.  The payload's
// type is deduced, so neither another type nor a null pointer gets through.
template <uint32_t Id, class P>
inline void UiMsgBroadcast(const P* payload) {
    static_assert(__is_same(P, UiMsgPayloadOf<Id>), "the payload type of the message's row");
    FrameMsgBroadcast(Id, payload, nullptr);
}
// The same with the payload in place: UiMsgBroadcast<UI_MSG_GOLD_CHANGED>({ inventory, gold }).
template <uint32_t Id>
inline void UiMsgBroadcast(const UiMsgPayloadOf<Id>& payload) {
    UiMsgBroadcast<Id>(&payload);
}
template <uint32_t Id>
inline void UiMsgBroadcast() {
    static_assert(__is_same(UiMsgPayloadOf<Id>, UiMsgNone), "this message carries a payload");
    FrameMsgBroadcast(Id, nullptr, nullptr);
}
// A message whose receivers answer through the reply, which the sender presets.
template <uint32_t Id, class P>
inline void UiMsgBroadcast(const P* payload, typename UiMsgReply<Id>::Type* reply) {
    static_assert(__is_same(P, UiMsgPayloadOf<Id>), "the payload type of the message's row");
    FrameMsgBroadcast(Id, payload, reply);
}

// Whether the row of an id names payload type T (false for an id of no row).
template <class T>
constexpr bool UiMsgCarries(uint32_t msgId) {
    switch (msgId) {
#define UI_MSG_ROW(name, id, payload) \
    case id: return __is_same(payload, T);
#include "vx/uimsg/uimsgtable.inc"
#undef UI_MSG_ROW
    }
    return false;
}

// For a sender that picks one of several ids of one payload type at run
// time: an id whose row names another type is a fault of the sender, and the
// message does not go out.
template <class T>
inline void UiMsgBroadcastAs(uint32_t msgId, const T* payload) {
    if (NEVER(!UiMsgCarries<T>(msgId)))
        return;
    FrameMsgBroadcast(msgId, payload, nullptr);
}

// A frame hears the message from now on (a window does it in OnCreate).
template <uint32_t Id>
inline void UiMsgSubscribe(FrameId frame) {
    static_assert(sizeof(UiMsgDef<Id>) > 0, "an id of the table");
    FrameMsgSubscribe(frame, Id);
}
// The payload of a received message as its row's type; null when the message
// is another one (or carries none).
template <uint32_t Id>
inline const UiMsgPayloadOf<Id>* UiMsgPayload(uint32_t msgId, const void* payload) {
    return msgId == Id ? (const UiMsgPayloadOf<Id>*)payload : nullptr;
}
