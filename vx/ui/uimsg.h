// UI messages: the broadcasts (FrameMsgBroadcast) by which the game modules
// tell the windows what changed, each id with its payload record.  Producers
// and windows share these structs, so a payload that carries a text or a
// record carries a real pointer on both targets.
#pragma once

#include <stdint.h>

constexpr uint32_t UI_MSG_BASE = 0x10000000;

// ---- the agent view ----

enum : uint32_t {
    UI_MSG_AGENT_ADDED              = 0x10000007,  // UiMsgAgent
    UI_MSG_AGENT_REMOVED            = 0x10000008,  // UiMsgAgent
    UI_MSG_AGENT_FLOAT_TEXT         = 0x1000000D,  // UiMsgAgentFloatText
    UI_MSG_AGENT_FLOAT_NUMBER       = 0x1000000F,  // UiMsgAgentFloatNumber
    UI_MSG_AGENT_FLOAT_MESSAGE      = 0x10000011,  // UiMsgAgentFloatMessage
    UI_MSG_AGENT_PLATE_SHOW         = 0x10000019,  // UiMsgAgentPlate
    UI_MSG_AGENT_PLATE_HIDE         = 0x1000001A,  // UiMsgAgent
    UI_MSG_AGENT_PLATE_UPDATE       = 0x1000001B,  // UiMsgAgentPlate
    UI_MSG_CONTROLLED_AGENT_CHANGED = 0x10000022,  // UiMsgAgent
    UI_MSG_MARKER_FOLLOWED          = 0x1000006F,  // UiMsgMarkerFollowed
    UI_MSG_ITEM_PICKED_UP           = 0x100000F4,  // UiMsgItem: the controlled agent picked it up
};

// ---- characters and the selection ----

enum : uint32_t {
    UI_MSG_AGENT_STATUS_FLAGS  = 0x10000009,  // UiMsgAgentWords {agent, status, changed bits}
    UI_MSG_AGENT_MARKER        = 0x1000000A,  // UiMsgAgentWords {agent, value}
    UI_MSG_AGENT_DAMAGE_TAKEN  = 0x1000000B,  // UiMsgAgentWords {points lost, skill}
    UI_MSG_AGENT_MODE_CHANGED  = 0x10000014,  // UiMsgAgentWords {agent, level}
    UI_MSG_AGENT_VIEW_GONE     = 0x10000016,  // UiMsgAgent
    UI_MSG_AGENT_INFO_CHANGED  = 0x1000001D,  // UiMsgAgentWords {agent, profession 0, profession 1}
    UI_MSG_AGENT_DAMAGE_HIDDEN = 0x1000001F,  // UiMsgAgentWords {colour, 1}
    UI_MSG_SELECTION_CHANGED   = 0x10000020,  // UiMsgSelection
    UI_MSG_AGENT_SKILL_USED    = 0x10000024,  // UiMsgAgentWords {agent, skill}
    UI_MSG_AGENT_SKILL_DONE    = 0x10000026,  // UiMsgAgentWords {agent, skill}
    UI_MSG_AGENT_SKILL_TIMING  = 0x10000027,  // UiMsgSkillTiming
    UI_MSG_AGENT_PULSE         = 0x10000072,  // UiMsgAgentPulse
    UI_MSG_OWN_AGENT_DIED      = 0x1000008B,  // no payload
    UI_MSG_OWN_AGENT_RISEN     = 0x1000008C,  // no payload
};

struct UiMsgAgentWords {
    uint32_t words[3];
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

struct UiMsgItem {
    uint32_t itemId;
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

enum : uint32_t {
    UI_MSG_AGENT_NAME_CHANGED    = 0x1000001E,  // UiMsgAgentName
    UI_MSG_HENCHMAN_ADDED        = 0x10000036,  // UiMsgAgent
    UI_MSG_HENCHMAN_REMOVED      = 0x10000037,  // UiMsgAgent
    UI_MSG_OBSERVER_LINK_CHANGED = 0x10000048,  // the player id is the payload (UiMsgIdPayload)
    UI_MSG_PLAYER_TITLE_CHANGED  = 0x10000064,  // UiMsgPlayerTitle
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

enum : uint32_t {
    // Quests, objectives and completion notices.
    UI_MSG_QUEST_ADDED            = 0x10000149,  // UiMsgQuest
    UI_MSG_QUEST_DESCRIPTION      = 0x1000014A,  // UiMsgQuest
    UI_MSG_QUEST_ACTIVE_CLEARED   = 0x1000014B,  // no payload
    UI_MSG_QUEST_ACTIVE_CHANGED   = 0x1000014C,  // UiMsgQuest
    UI_MSG_QUEST_REMOVED          = 0x1000014D,  // UiMsgWord {quest id}
    UI_MSG_QUEST_UPDATED          = 0x1000014E,  // UiMsgQuest
    UI_MSG_QUEST_MARKER_SET       = 0x1000014F,  // UiMsgQuest
    UI_MSG_MISSION_NOTICE_A       = 0x10000150,  // UiMsgNotice
    UI_MSG_MISSION_NOTICE_B       = 0x10000151,  // UiMsgNotice
    UI_MSG_MEDAL_NOTICE           = 0x10000152,  // UiMsgMedalNotice
    UI_MSG_MISSION_NOTICE_C       = 0x10000153,  // UiMsgNoticeC
    UI_MSG_CHAR_FLAG_SET          = 0x10000154,  // UiMsgNotice
    UI_MSG_OBJECTIVE_ADDED        = 0x10000155,  // UiMsgObjective
    UI_MSG_OBJECTIVE_DONE         = 0x10000156,  // UiMsgWord {objective id}
    UI_MSG_OBJECTIVE_TEXT_CHANGED = 0x10000157,  // UiMsgWord {objective id}

    // Exploration, markers and completion.
    UI_MSG_MAP_EXPLORED       = 0x1000008E,  // no payload
    UI_MSG_MARKER_CHANGED     = 0x1000008F,  // the marker id is the payload
    UI_MSG_COMPASS_DRAW       = 0x1000009C,  // UiMsgCompassDraw
    UI_MSG_COMPASS_POINT      = 0x1000009D,  // UiMsgCompassPoint
    UI_MSG_POSITION_MARKED    = 0x1000009F,  // MapPoint
    UI_MSG_COMPLETION_MARKED  = 0x100000C0,  // UiMsgWords2 {map id, value}
    UI_MSG_COMPLETION_CHANGED = 0x100000C5,  // no payload

    // Statistics and titles.
    UI_MSG_CHAR_STAT_CHANGED      = 0x10000066,  // the statistic is the payload
    UI_MSG_FACTION_MAX_CHANGED_1  = 0x10000067,  // no payload
    UI_MSG_FACTION_MAX_CHANGED_3  = 0x10000068,
    UI_MSG_FACTION_MAX_CHANGED_11 = 0x10000069,
    UI_MSG_FACTION_MAX_CHANGED_5  = 0x1000006A,
    UI_MSG_VIS_FLAGS_CHANGED      = 0x1000006B,  // UiMsgWords2 {mask, new flags}
    UI_MSG_TITLE_CHANGED          = 0x10000065,  // the title index is the payload

    // Account name, server texts, dialogue and window commands.
    UI_MSG_ACCOUNT_NAME_SET         = 0x1000002A,  // const CharAccountName* (vx/char/cli/chcliworld.h)
    UI_MSG_ACCOUNT_NAME_CHANGED     = 0x1000002B,  // const CharAccountName*
    UI_MSG_ACCOUNT_VALUES_CHANGED   = 0x1000002C,  // const CharAccountName*
    UI_MSG_ANNOUNCEMENT             = 0x10000028,  // the text (const wchar_t*) is the payload
    UI_MSG_SCREEN_LABEL             = 0x10000029,  // UiMsgScreenLabel
    UI_MSG_SCREEN_EFFECT            = 0x10000034,  // UiMsgScreenEffect
    UI_MSG_FORMATION_CHANGED        = 0x10000035,  // UiMsgWord
    UI_MSG_CHAT_LINE                = 0x1000007E,  // UiMsgChatLine
    UI_MSG_CHAT_LINE_AGENT          = 0x1000007F,  // UiMsgChatLineAgent
    UI_MSG_CHAT_LINE_NAMED          = 0x10000080,  // UiMsgChatLineNamed
    UI_MSG_CHAT_LINE_PLAYER         = 0x10000081,  // UiMsgChatLinePlayer
    UI_MSG_CHAT_NAME_SET            = 0x1000007D,  // UiMsgChatNameSet
    UI_MSG_HINT_SHOW                = 0x100000DF,  // UiMsgHintShow
    UI_MSG_HINT_HIDE                = 0x100000E0,  // UiMsgWord {hint id}
    UI_MSG_NPC_DIALOG_BUTTON        = 0x100000A1,  // UiMsgNpcDialogButton
    UI_MSG_NPC_DIALOG_TEXT          = 0x100000A4,  // UiMsgNpcDialogText (null text: close)
    UI_MSG_NPC_DIALOG_BODY          = 0x100000A2,  // UiMsgNpcDialogText {0, agent, text} (a gadget's)
    UI_MSG_SKILL_PLACE              = 0x100000A3,  // UiMsgSkillPlace
    UI_MSG_OPEN_INV_ACCOUNT         = 0x10000040,  // UiMsgOpenWindow {id, flags & 1, flags & 2}
    UI_MSG_OPEN_AUTO_TOURN          = 0x10000041,  // UiMsgOpenWindow {id}
    UI_MSG_OPEN_FEAT_BOARD          = 0x10000042,  // UiMsgOpenWindow {id, flags}
    UI_MSG_OPEN_HAIR_STYLE          = 0x10000043,  // no payload
    UI_MSG_OPEN_MERCENARY_ROSTER    = 0x10000044,  // no payload
    UI_MSG_OPEN_CHAR_SELECT_PROMPT  = 0x10000045,  // no payload
    UI_MSG_AGENT_SPEECH             = 0x1000000C,  // UiMsgAgentSpeech
    UI_MSG_AGENT_TEXT               = 0x10000017,  // UiMsgAgentText
    UI_MSG_SERVER_EVENT_NOTICE      = 0x10000146,  // UiMsgWords3 {0, 0, 1}
    UI_MSG_OPTION_ADDED             = 0x10000147,  // UiMsgOption
    UI_MSG_OPTION_LIST_CLEARED      = 0x10000148,  // no payload
    UI_MSG_AGENT_INIT_REPORTING     = 0x10000013,  // no payload
    UI_MSG_SCORE_SUMMARY            = 0x10000158,  // UiMsgScoreSummary
    UI_MSG_SEALED_DECK_SEED         = 0x10000061,  // the seed is the payload
    UI_MSG_SKILL_HOTKEY_CHANGED     = 0x1000005E,  // UiMsgSkillHotKey (below)
    UI_MSG_VOTE                     = 0x1000006D,  // UiMsgVote
};

struct UiMsgWord {
    uint32_t value;
};
struct UiMsgWords2 {
    uint32_t value[2];
};
struct UiMsgWords3 {
    uint32_t value[3];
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

struct UiMsgCompassKnot {
    uint32_t x, y;
};
struct UiMsgCompassDraw {
    uint32_t                a;
    uint32_t                b;
    uint32_t                knotCount;
    const UiMsgCompassKnot* knots;
};
struct UiMsgCompassPoint {
    uint32_t x, y;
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

enum : uint32_t {
    UI_MSG_ATTRIBUTE_REMOVED              = 0x1000002D,  // UiMsgAgentWords {agent, attribute}
    UI_MSG_ATTRIBUTE_POINTS_CHANGED       = 0x1000002E,  // UiMsgAgentWords {agent, points}
    UI_MSG_ATTRIBUTE_POINTS_TOTAL_CHANGED = 0x1000002F,  // UiMsgAgentWords {agent, points total}
    UI_MSG_ATTRIBUTE_CHANGED              = 0x10000030,  // UiMsgAttribute
    UI_MSG_AGENT_PROFESSION_BITS_CHANGED  = 0x1000004D,  // UiMsgAgentWords {agent, bits}
    UI_MSG_AGENT_PROFESSIONS_CHANGED      = 0x1000004E,  // UiMsgAgentWords {agent, primary, secondary}
    UI_MSG_SKILL_INVENTORY_CHANGED        = 0x10000051,  // UiMsgSkillInventory
    UI_MSG_SKILL_REPLACED                 = 0x10000054,  // the target skill is the payload (UiMsgIdPayload)
    UI_MSG_SKILL_ADRENALINE_GAINED        = 0x10000058,  // UiMsgSkillAdrenalineGained
    UI_MSG_SKILL_ADRENALINE_CHANGED       = 0x10000059,  // UiMsgAgent
    UI_MSG_SKILL_HOTKEY_DISABLED          = 0x1000005A,  // UiMsgAgentWords {agent, hot key, flag}
    UI_MSG_SKILL_PENDING_CHANGED          = 0x1000005B,  // UiMsgSkillState {.., 1 added, 0 released}
    UI_MSG_SKILL_ACTIVE_CHANGED           = 0x1000005C,  // UiMsgSkillState {.., 1 now active, 0 left}
    UI_MSG_SKILL_RECHARGE_CHANGED         = 0x1000005D,  // UiMsgSkillRecharge
    UI_MSG_SKILL_LEARNED_BITS_CHANGED     = 0x1000005F,  // no payload
    UI_MSG_SKILL_COPY_REMOVED             = 0x10000060,  // UiMsgSkillCopy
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

enum : uint32_t {
    UI_MSG_AGENT_VALUE_48          = 0x10000025,  // UiMsgWords2 {agent, value}
    UI_MSG_AGENT_EQUIPMENT_CHANGED = 0x10000031,  // UiMsgWords2 {agent, the new bundle's item id}
    UI_MSG_AGENT_BUNDLE_DROPPED    = 0x10000032,  // UiMsgAgent
    UI_MSG_EFFECT_DISPLAY_CHANGED  = 0x10000046,  // UiMsgWords2 {agent, value}
    UI_MSG_EFFECT_MONITOR_CHANGED  = 0x1000006C,  // UiMsgWords2 {a, b}
    UI_MSG_CINEMATIC_VALUES        = 0x10000070,  // UiMsgCinematicValues
    UI_MSG_VIEW_POSITION           = 0x10000073,  // UiMsgViewPosition
    // Server message 69 is UI_MSG_AGENT_PULSE {f1, f2, agent}; UI_MSG_AGENT_ADDED
    // carries UiMsgAgent when the controlled character's look is rebuilt.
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

enum : uint32_t {
    UI_MSG_CHAR_ACCUM_LIST         = 0x100000B3,  // UiMsgAccumHeader and the delivery's words (below)
    UI_MSG_CHAR_TRANSACTION_RESULT = 0x100000B4,  // UiMsgWords2 {kind, result}
    UI_MSG_HERO_OFFER              = 0x100000B5,  // UiMsgHeroOffer
    UI_MSG_ACCUM_LIST_0            = 0x100000B6,  // UiMsgAccumList0
    UI_MSG_ACCUM_LIST_PAIRS        = 0x100000B7,  // UiMsgAccumPairs
    UI_MSG_ACCUM_LIST_BOTH         = 0x100000B8,  // UiMsgAccumBoth
    UI_MSG_CHAR_TRANSACTION_DONE   = 0x100000B9,  // UiMsgWord {kind}
    UI_MSG_UNLOCK_ITEM_VALUE       = 0x100000BA,  // UiMsgWords3 {15, a, b}
    UI_MSG_TRADE_QUOTE             = 0x100000BB,  // UiMsgWords2 {a, b}
    UI_MSG_SKILL_CAPTURE           = 0x10000052,  // UiMsgSkillCapture
    UI_MSG_SKILL_CAPTURE_END       = 0x10000053,  // no payload
    UI_MSG_SCORE_HISTORY_RESET     = 0x10000159,  // no payload
    UI_MSG_SCORE_SLICE_ADDED       = 0x1000015A,  // UiMsgWord {the slice count}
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

struct CharBuffSource;
struct CharBuffTarget;
struct CharHeroData;
struct CharHeroActive;

enum : uint32_t {
    UI_MSG_EFFECT_ADDED          = 0x10000055,  // UiMsgEffectAdded
    UI_MSG_EFFECT_EXTENDED       = 0x10000056,  // UiMsgEffectExtended
    UI_MSG_EFFECT_REMOVED        = 0x10000057,  // the buff id is the payload
    UI_MSG_BUFF_SOURCE_ADDED     = 0x10000062,  // UiMsgBuffSourceAdded
    UI_MSG_BUFF_SOURCE_REMOVED   = 0x10000063,  // UiMsgWords2 {agent, buff id}
    UI_MSG_HERO_ACTIVATED        = 0x10000038,  // const CharHeroActive*
    UI_MSG_HERO_ADDED            = 0x10000039,  // const CharHeroData*
    UI_MSG_HERO_AI_MODE_CHANGED  = 0x1000003A,  // const CharHeroActive*
    UI_MSG_HERO_DATA_CHANGED     = 0x1000003B,  // const CharHeroActive* (a copy of the record removed)
    UI_MSG_HERO_DISABLED         = 0x1000003C,  // const CharHeroData*
    UI_MSG_HERO_ENABLED          = 0x1000003D,  // const CharHeroData*
    UI_MSG_HERO_APPEARANCE_CHANGED = 0x1000003E,  // const CharHeroData*
    UI_MSG_HERO_TARGET_CHANGED   = 0x1000003F,  // const CharHeroActive*
    UI_MSG_HERO_COMMAND_MOVE     = 0x1000009E,  // UiMsgHeroCommandMove
    UI_MSG_MORALE_CHANGED        = 0x10000047,  // UiMsgWords2 {agent, morale (signed)}
    UI_MSG_PET_ADDED             = 0x10000049,  // UiMsgWords2 {agent, ai mode}
    UI_MSG_PET_REMOVED           = 0x1000004A,  // the agent id is the payload
    UI_MSG_PET_AI_MODE_CHANGED   = 0x1000004B,  // UiMsgWords2 {agent, mode}
    UI_MSG_PET_TARGET_CHANGED    = 0x1000004C,  // UiMsgWords2 {agent, target}
    UI_MSG_PET_RENAMED           = 0x100000AB,  // the agent id is the payload
    UI_MSG_OBSERVED_TEAMS_RANKED = 0x1000010C,  // UiMsgTeamsRanked
};

// ---- the controlled character ----

enum : uint32_t {
    UI_MSG_CONTROLLED_CHANGED = 0x10000021,  // UiMsgWord: the player id
    UI_MSG_CONTROLLED_STOPPED = 0x1000004F,  // no payload
};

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

struct PartyPlayer;
struct PartyHenchman;
struct PartyHero;
struct PartySearchEntry;

enum : uint32_t {
    UI_MSG_PARTY_CLIENT_CHANGED       = 0x10000112,  // UiMsgWords2 {party as sent, flag}
    UI_MSG_PARTY_CALLED_TARGET        = 0x10000113,  // UiMsgWords3 {current caller, its target, cleared caller}
    UI_MSG_TOURNAMENT_LIST_CHANGED    = 0x10000114,  // no payload
    UI_MSG_PARTY_LAUNCH_RESULT        = 0x10000115,  // UiMsgPartyCode
    UI_MSG_PARTY_STATE_CHANGED        = 0x10000116,  // the flag (6 set) is the payload
    UI_MSG_PARTY_NOTICE               = 0x10000117,  // UiMsgPartyCode
    UI_MSG_PARTY_MISSION_MODE         = 0x10000118,  // the flag is the payload
    UI_MSG_PARTY_HENCHMAN_ADD         = 0x10000119,  // UiMsgPartyHenchman
    UI_MSG_PARTY_HENCHMAN_REMOVE      = 0x1000011A,  // UiMsgWords2 {party, agent}
    UI_MSG_PARTY_HENCHMAN_CLEAR       = 0x1000011B,  // the party is the payload
    UI_MSG_PARTY_HERO_ADD             = 0x1000011C,  // UiMsgPartyHero
    UI_MSG_PARTY_HERO_REMOVE          = 0x1000011D,  // UiMsgPartyWords {party, agent, value, owner}
    UI_MSG_PARTY_FIRST_LIST_ADD       = 0x1000011E,  // the party is the payload
    UI_MSG_PARTY_SECOND_LIST_ADD      = 0x1000011F,  // the party is the payload
    UI_MSG_PARTY_FLAGS_CHANGED        = 0x10000120,  // no payload
    UI_MSG_PARTY_PLAYER_ADD           = 0x10000121,  // UiMsgPartyPlayer
    UI_MSG_PARTY_PLAYER_BIT2_CLEARED  = 0x10000122,  // UiMsgPartyPlayer
    UI_MSG_PARTY_PLAYER_BIT2_SET      = 0x10000123,  // UiMsgPartyPlayer
    UI_MSG_PARTY_PLAYER_BIT0_SET      = 0x10000124,  // UiMsgPartyPlayer
    UI_MSG_PARTY_PLAYER_BIT0_CLEARED  = 0x10000125,  // UiMsgPartyPlayer
    UI_MSG_PARTY_PLAYER_REMOVE        = 0x10000126,  // UiMsgWords2 {party, player}
    UI_MSG_PARTY_PLAYER_BIT1_CHANGED  = 0x10000127,  // UiMsgPartyPlayer
    UI_MSG_PARTY_MEMBERSHIP_LOCKED    = 0x10000128,  // the lock state is the payload
    UI_MSG_PARTY_FLAG8_SET            = 0x10000129,  // no payload
    UI_MSG_PARTY_REQUEST_RESULT       = 0x1000012A,  // UiMsgPartyCode
    UI_MSG_PARTY_TEXT_VALUE           = 0x1000012B,  // UiMsgPartyTextValue
    UI_MSG_PARTY_SERVER_LIST          = 0x1000012C,  // UiMsgPartyServerList
    UI_MSG_PARTY_FLAG5_SET            = 0x1000012D,  // no payload
    UI_MSG_PARTY_STATE_ACTIVE         = 0x1000012E,  // the state (active) is the payload
    UI_MSG_PARTY_LIST_REMOVE          = 0x1000012F,  // UiMsgWords2 {party, 0 to 3}
    UI_MSG_PARTY_EXTRA_COUNT          = 0x10000130,  // UiMsgWords2 {party, count}
    UI_MSG_PARTY_SEARCH_ADDED         = 0x10000131,  // const PartySearchEntry* as the payload
    UI_MSG_PARTY_SEARCH_OWN           = 0x10000132,  // the own search id is the payload
    UI_MSG_PARTY_SEARCH_REMOVED       = 0x10000133,  // the search id is the payload
    UI_MSG_PARTY_SEARCH_CHANGED       = 0x10000134,  // UiMsgPartySearchChanged
    UI_MSG_PARTY_SEARCH_REQUEST_IN    = 0x10000135,  // the other search id is the payload
    UI_MSG_PARTY_SEARCH_REQUEST_CLEARED = 0x10000136,  // the other search id is the payload
    UI_MSG_PARTY_SEARCH_REQUEST_OUT   = 0x10000137,  // the other search id is the payload
    UI_MSG_PARTY_TEXT                 = 0x10000138,  // UiMsgPartyText
    UI_MSG_PARTY_MINION_ADDED         = 0x10000139,  // UiMsgPartyMinion
    UI_MSG_PARTY_MINION_REMOVED       = 0x1000013A,  // UiMsgWords2 {party, agent}
    UI_MSG_PARTY_TABLE_TEXT           = 0x100001A4,  // UiMsgPartyCode {row, text}
};

// A result code (below 80; 80: allowed) and its coded text, or null.
struct UiMsgPartyCode {
    uint32_t       code;
    const wchar_t* codedText;
};
struct UiMsgPartyWords {
    uint32_t value[4];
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

struct GuildAllianceEntry;
struct GuildRecord;
struct GuildEvent;
struct GuildInvite;
struct GuildMember;

enum : uint32_t {
    UI_MSG_GUILD_ALLIANCE_CLEARED  = 0x100000C6,  // no payload
    UI_MSG_GUILD_ALLIANCE_REMOVED  = 0x100000C7,  // the guild id is the payload
    UI_MSG_GUILD_ALLIANCE_CHANGED  = 0x100000C8,  // const GuildAllianceEntry* as the payload
    UI_MSG_GUILD_INFO              = 0x100000C9,  // UiMsgGuildInfo
    UI_MSG_GUILD_RESET             = 0x100000CA,  // no payload
    UI_MSG_MAP_LIST_CHANGED        = 0x100000CB,  // no payload
    UI_MSG_GUILD_DATA_READY        = 0x100000CC,  // no payload
    UI_MSG_GUILD_STATUS_CHANGED    = 0x100000CD,  // the rank is the payload
    UI_MSG_GUILD_VALUE285_CHANGED  = 0x100000CE,  // the value is the payload
    UI_MSG_GUILD_EVENT_ADDED       = 0x100000CF,  // const GuildEvent* as the payload
    UI_MSG_GUILD_RECORD_CHANGED    = 0x100000D0,  // UiMsgGuildRecord
    UI_MSG_GUILD_MEMBER_UPDATED    = 0x100000D1,  // UiMsgGuildRecord (the full form)
    UI_MSG_GUILD_FACTION_CHANGED   = 0x100000D2,  // UiMsgWords2 {faction, points}
    UI_MSG_GUILD_INVITE_ADDED      = 0x100000D3,  // const GuildInvite* as the payload
    UI_MSG_GUILD_INVITE_REMOVED    = 0x100000D4,  // the index is the payload
    UI_MSG_GUILD_VALUE292_CHANGED  = 0x100000D5,  // the value is the payload
    UI_MSG_GUILD_MEMBER_ADDED      = 0x100000D6,  // const GuildMember* as the payload
    UI_MSG_GUILD_MEMBER_REMOVED    = 0x100000D7,  // the index is the payload
    UI_MSG_GUILD_MEMBER_STATUS     = 0x100000D8,  // UiMsgGuildMemberStatus
    UI_MSG_GUILD_HALL_CHANGED      = 0x100000D9,  // the map id is the payload
    UI_MSG_GUILD_ANNOUNCEMENT      = 0x100000DA,  // UiMsgGuildAnnouncement
    UI_MSG_GUILD_VALUE303_CHANGED  = 0x100000DB,  // the value is the payload
    UI_MSG_GUILD_NOTICE            = 0x100000DC,  // UiMsgWords2 {tag, result}
    UI_MSG_GUILD_WINDOW_NOTICE     = 0x100000DD,  // no payload
    UI_MSG_GUILD_VALUE_CHANGED     = 0x100000DE,  // UiMsgWords2 {guild, status}
};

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

enum : uint32_t {
    UI_MSG_BAG_ADDED                   = 0x100000E1,  // UiMsgWords3 {inventory, bag slot, bag item id}
    UI_MSG_BAG_COMPACTED               = 0x100000E2,  // UiMsgWords2 {inventory, bag slot}
    UI_MSG_BAG_SLOTS_SWAPPED           = 0x100000E3,  // UiMsgWords3 {inventory, bag slot 1, bag slot 2}
    UI_MSG_BAG_REMOVED                 = 0x100000E4,  // UiMsgWords2 {inventory, bag slot}
    UI_MSG_BAG_RESIZED                 = 0x100000E5,  // UiMsgWords3 {inventory, bag slot, slot count}
    UI_MSG_EQUIP_SET_CURRENT_CHANGED   = 0x100000E7,  // UiMsgWords2 {inventory, set}
    UI_MSG_EQUIP_SET_CHANGED           = 0x100000E9,  // UiMsgWords2 {inventory, set}
    UI_MSG_GOLD_CHANGED                = 0x100000EA,  // UiMsgWords2 {inventory, gold}
    UI_MSG_STORAGE_GOLD_CHANGED        = 0x100000EB,  // UiMsgWords2 {inventory, storage gold}
    UI_MSG_BAG_ITEM_ADDED              = 0x100000EC,  // UiMsgBagItem
    UI_MSG_EQUIPPED_ITEM_ADDED         = 0x100000ED,  // UiMsgEquippedItem
    UI_MSG_ITEM_EQUIP_SET_MASK_CHANGED = 0x100000EE,  // UiMsgWords3 {inventory, item, mask}
    UI_MSG_BAG_ITEM_REMOVED            = 0x100000EF,  // UiMsgBagItem
    UI_MSG_EQUIPPED_ITEM_REMOVED       = 0x100000F0,  // UiMsgWords3 {inventory, item, equipment slot}
    UI_MSG_EQUIP_LOADOUT_RECEIVED         = 0x100000F8,  // UiMsgWord {inventory}
    UI_MSG_ITEM_CHANGED                = 0x10000104,  // UiMsgItem
};

// ---- the item protocol ----

enum : uint32_t {
    UI_MSG_EQUIP_SET_NOTICE   = 0x100000E8,  // UiMsgWords2 {0, value}
    UI_MSG_BOOK_CHANGED       = 0x100000F1,  // UiMsgWord {value}
    UI_MSG_BOOK_OPEN          = 0x100000F2,  // UiMsgWords2 {value 1, value 2}
    UI_MSG_MARKET_LIST_CHANGED = 0x100000F3,  // UiMsgWord {list}
    UI_MSG_ITEM_ACKNOWLEDGED  = 0x100000F5,  // UiMsgWord {item}
    UI_MSG_ITEM_CREATED       = 0x100000F6,  // UiMsgWord {item}
    UI_MSG_ITEM_DESTROYED     = 0x100000F7,  // UiMsgWord {item}
    UI_MSG_ITEM_UNCHANGED     = 0x100000F9,  // UiMsgWord {item}
    UI_MSG_SALVAGE_OPEN       = 0x100000FB,  // UiMsgItemChoices
    UI_MSG_SALVAGE_CLOSE      = 0x100000FC,  // none
    UI_MSG_ITEM_NOTICE_356    = 0x100000FD,  // none
    UI_MSG_ITEM_NOTICE_357    = 0x100000FE,  // none
    UI_MSG_ITEM_NOTICE_358    = 0x100000FF,  // UiMsgWord {value}
    UI_MSG_SKILL_TOME_OPEN    = 0x10000101,  // UiMsgWords3 {item, value 1, value 2}
    UI_MSG_ITEM_FILES_READY   = 0x10000105,  // UiMsgWord {item}
    UI_MSG_ITEM_NOTICE_361    = 0x10000106,  // UiMsgItemChoices
    UI_MSG_UPGRADE_OPEN       = 0x10000107,  // UiMsgWords2 {value 1, value 2}
    UI_MSG_UPGRADE_CLOSE      = 0x10000108,  // none
    UI_MSG_ITEM_NOTICE_363    = 0x10000109,  // none
    UI_MSG_ITEM_NOTICE_364    = 0x1000010A,  // UiMsgWord {value}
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

enum : uint32_t {
    UI_MSG_MISSION_PRIVILEGES      = 0x1000008A,  // no payload
    UI_MSG_CHAR_CREATE_READY       = 0x10000093,  // no payload
    UI_MSG_CHAR_CREATED            = 0x10000094,  // UiMsgCharCreated
    UI_MSG_CHAR_CREATE_FAILED      = 0x10000095,  // UiMsgWord {code}
    UI_MSG_MISSION_LOAD_MAP        = 0x10000096,  // UiMsgMissionLoadMap; reply: uint32_t, non-zero when loaded
    UI_MSG_MISSION_PROMPT          = 0x10000097,  // UiMsgWord {value}
    UI_MSG_MERCENARY_ROSTER_STATE  = 0x10000098,  // UiMsgWords2 {0, value == 2}
    UI_MSG_CHAR_SUMMARY_REQUEST    = 0x10000099,  // UiMsgWords3 {map id, value, value}
    UI_MSG_SERVER_TEXT_DIALOG      = 0x100000A8,  // the text (const wchar_t*) is the payload
    UI_MSG_DISTRICT_CHANGED        = 0x100000C3,  // UiMsgWord {district}
    UI_MSG_MISSION_DISCONNECTED    = 0x1000010E,  // UiMsgWord {reason}
    UI_MSG_MISSION_CONNECTING      = 0x1000010F,  // UiMsgWords3 {target map id, stays, announce}
    UI_MSG_MISSION_CONNECT_RESULT  = 0x10000110,  // UiMsgMissionConnectResult
};

// ---- the mission client: clock, counters, progress bars, notices, feats ----

enum : uint32_t {
    UI_MSG_MISSION_CLOCK_REMOVED = 0x10000091,  // no payload
    UI_MSG_MISSION_CLOCK_CHANGED = 0x10000092,  // UiMsgMissionClock
    UI_MSG_PROGRESS_ADDED        = 0x100000AC,  // UiMsgWord {bar id}
    UI_MSG_PROGRESS_REMOVED      = 0x100000AD,  // UiMsgWord {bar id}
    UI_MSG_PROGRESS_CHANGED      = 0x100000AE,  // UiMsgWord {bar id}
    UI_MSG_COUNTER_SET           = 0x100000AF,  // UiMsgCounterSet
    UI_MSG_COUNTER_REMOVED       = 0x100000B0,  // UiMsgWord {index}
    UI_MSG_MISSION_TEXT          = 0x100000A0,  // the coded text (const wchar_t*) is the payload
    UI_MSG_FEATURE_EXPIRED       = 0x10000084,  // UiMsgWords2 {list id, sub id}
    // Mission notices go out as UI_MSG_SCREEN_LABEL {text, second text or
    // null, 0, -1.0, colour}.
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

enum : uint32_t {
    UI_MSG_OBSERVE_LIST_CHANGED     = 0x1000010D,  // no payload
    UI_MSG_TOURNAMENT_NOTICE        = 0x1000013B,  // UiMsgTournamentNotice
    UI_MSG_TOURNAMENTS_UPDATED      = 0x1000015B,  // no payload
    UI_MSG_TOURNAMENT_ROUND_CHANGED = 0x1000015C,  // UiMsgWords2 {tournament id, round}
};

// All zero: the reminder shown before is taken back.
struct UiMsgTournamentNotice {
    const wchar_t* text;  // coded
    uint32_t       category;
    uint32_t       tournamentId;
    uint32_t       secondsLeft;
};

// The mission's downloads brought skill icon files (for the skill-image cache).
enum : uint32_t {
    UI_MSG_SKILL_FILES_LOADED = 0x10000111,  // UiMsgSkillFiles
};
struct UiMsgSkillFiles {
    uint32_t        count;
    const uint32_t* fileIds;
};

// A message whose payload "is the id" carries the 32-bit id in place of the
// payload pointer.
inline const void* UiMsgIdPayload(uint32_t id) { return (const void*)(uintptr_t)id; }
inline uint32_t UiMsgPayloadId(const void* payload) { return (uint32_t)(uintptr_t)payload; }

// ---- the account client and the template store ----

enum : uint32_t {
    UI_MSG_ACCOUNT_UNLOCK_CHANGED     = 0x10000001,  // UiMsgAccountFeature
    UI_MSG_TEMPLATE_ADDED             = 0x10000002,  // the template id is the payload
    UI_MSG_TEMPLATE_REMOVED           = 0x10000003,  // the template id is the payload
    UI_MSG_TEMPLATES_LOADED           = 0x10000004,  // the template type is the payload
    UI_MSG_TEMPLATE_CHANGED           = 0x10000005,  // the template id is the payload
    UI_MSG_ACCOUNT_HERO_LOCKED        = 0x100000A5,  // the hero id is the payload
    UI_MSG_ACCOUNT_PVP_UNLOCK_REMOVED = 0x100000A6,  // the unlock index is the payload
    UI_MSG_ACCOUNT_SKILL_LOCKED       = 0x100000A7,  // the skill id is the payload
    UI_MSG_ACCOUNT_HERO_UNLOCKED      = 0x100000BC,  // UiMsgAccountHero
    UI_MSG_ACCOUNT_HEROES_CHANGED     = 0x100000BD,  // no payload
    UI_MSG_ACCOUNT_PVP_UNLOCK_ADDED   = 0x100000BE,  // UiMsgAccountPvpUnlock
    UI_MSG_SKILL_UNLOCKED             = 0x100000C1,  // the skill id is the payload
    UI_MSG_ACCOUNT_SKILLS_CHANGED     = 0x100000C2,  // no payload
    UI_MSG_ACCOUNT_TEXT               = 0x100000C4,  // const wchar_t*: the server's text
    UI_MSG_ACCOUNT_PVP_UNLOCKS_LOADED = 0x100000FA,  // no payload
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

enum : uint32_t {
    UI_MSG_CAMERA_QUERY           = 0x1000006E,  // UiMsgCameraQuery: the game view fills the replies
    // One message with the character client's (same id, same payload).
    UI_MSG_CAMERA_EFFECT_SET      = UI_MSG_CINEMATIC_VALUES,  // UiMsgCinematicValues {strength, seconds}
    UI_MSG_CAMERA_EFFECT_START    = 0x10000071,  // UiMsgCameraEffect
    UI_MSG_CINEMATIC_SKIP_COUNT   = 0x10000074,  // UiMsgWords2 {votes, players}
    UI_MSG_CINEMATIC_START        = 0x10000075,  // null, or the value 1 for a received script
    UI_MSG_CINEMATIC_SUBTITLE     = 0x10000076,  // UiMsgCinematicSubtitle
    UI_MSG_CINEMATIC_TITLE        = 0x10000077,  // UiMsgCinematicTitle
    UI_MSG_CINEMATIC_END          = 0x10000079,  // no payload
    UI_MSG_CINEMATIC_SKIP_DISABLE = 0x1000007A,  // no payload
    UI_MSG_CINEMATIC_FADE_IN      = 0x1000007B,  // UiMsgCinematicFadeIn
    UI_MSG_CINEMATIC_FADE_OUT     = 0x1000007C,  // UiMsgCinematicFadeOut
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

struct FriendRecord;
enum : uint32_t {
    UI_MSG_FRIEND_ADDED          = 0x10000085,  // const FriendRecord*: the new record
    UI_MSG_FRIEND_REQUEST_FAILED = 0x10000086,  // no payload
    UI_MSG_FRIEND_REMOVED        = 0x10000087,  // the freed friend id is the payload
    UI_MSG_FRIEND_RENAME_RESULT  = 0x10000088,  // UiMsgFriendRenameResult
    UI_MSG_FRIEND_CHANGED        = 0x10000089,  // UiMsgFriendChanged
};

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

enum : uint32_t {
    UI_MSG_TRADE_ITEM_OFFERED     = 0x10000102,  // the item id is the payload
    UI_MSG_TRADE_ITEM_WITHDRAWN   = 0x10000103,  // the item id is the payload
    UI_MSG_TRADE_CANCELLED        = 0x1000015D,  // no payload
    UI_MSG_TRADE_PARTNER_GOLD     = 0x1000015E,  // no payload
    UI_MSG_TRADE_COMPLETED        = 0x1000015F,  // no payload
    UI_MSG_TRADE_OPENED           = 0x10000160,  // UiMsgWords2 {opened by the partner (1) or not (0), partner}
    UI_MSG_TRADE_PARTNER_ACCEPTED = 0x10000161,  // no payload
    UI_MSG_TRADE_PARTNER_CHANGED  = 0x10000162,  // no payload
    UI_MSG_TRADE_LOCKED           = 0x10000163,  // no payload
    UI_MSG_TRADE_OFFER_COUNT      = 0x10000164,  // the value is the payload
    UI_MSG_TRADE_REQUEST_REFUSED  = 0x10000165,  // no payload
    UI_MSG_TRADE_REQUEST_DONE     = 0x10000166,  // no payload
};

// ---- the interface's own ----

enum : uint32_t {
    UI_MSG_QUERY_UI_STATE = 0x10000170,  // no payload; reply: a uint32_t preset to UI_STATE_NONE
};

// ---- the UI context: district populations ----

enum : uint32_t {
    UI_MSG_DISTRICT_COUNTS_UPDATED = 0x1000016E,  // UiMsgDistrictCounts: counts arrived, were refused or cannot be asked
};

struct UiMsgDistrictCounts {
    uint32_t mission;
    int32_t  territory;
};
