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
};

struct UiMsgAgent {
    uint32_t agent;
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
