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

// A message whose payload "is the id" carries the 32-bit id in place of the
// payload pointer.
inline const void* UiMsgIdPayload(uint32_t id) { return (const void*)(uintptr_t)id; }
inline uint32_t UiMsgPayloadId(const void* payload) { return (uint32_t)(uintptr_t)payload; }
