// The name creator: a compound control for typing a character name, a guild
// name or a guild tag the servers will accept.  It offers the name modes of
// the player's home territory (the guild tag: the territory's native mode),
// lists the chosen mode's rules with a passed or failed icon each, marks the
// offending characters in the edit field and tells how many characters are
// left.  The rules are the game library's (gmname.h); this only shows their
// answers, and the servers check every name again.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// The create parameter is the creator type itself, a plain integer (0 when null).
enum : uint32_t {
    UI_NAME_CREATOR_CHARACTER = 0,
    UI_NAME_CREATOR_GUILD_NAME = 1,
    UI_NAME_CREATOR_GUILD_TAG = 2,
    UI_NAME_CREATOR_TYPES = 3,
};
int32_t UiNameCreatorProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

constexpr int32_t UI_NAME_CREATOR_CHILD_MODES = 0;        // drop list; item data the mode
constexpr int32_t UI_NAME_CREATOR_CHILD_EDIT = 1;
constexpr int32_t UI_NAME_CREATOR_CHILD_HINT = 2;         // the mode's hint
constexpr int32_t UI_NAME_CREATOR_CHILD_MODES_LABEL = 3;
constexpr int32_t UI_NAME_CREATOR_CHILD_LEFT = 4;         // characters left
constexpr int32_t UI_NAME_CREATOR_CHILD_RULE_FIRST = 5;   // rule line of check c: 5 + c
constexpr int32_t UI_NAME_CREATOR_CHILD_RULE_TERM = 11;

constexpr uint32_t UI_NAME_CREATOR_MSG_GET_NAME = 70;    // payload: buffer size with the terminator (value); reply: wchar_t*
constexpr uint32_t UI_NAME_CREATOR_MSG_GET_LENGTH = 71;  // reply: uint32_t*
constexpr uint32_t UI_NAME_CREATOR_MSG_IS_VALID = 72;    // reply: uint32_t*, 1 when every rule passes
constexpr uint32_t UI_NAME_CREATOR_NOTIFY_CHANGED = 6;   // the name or the mode changed (after validation)

// A rule line (children 5 to 10): an icon and the rule's text.  Create
// parameter a const UiNameRuleLineCreate*.
struct UiNameRuleLineCreate {
    uint32_t ruleCheck;    // 0 longest, 1 shortest, 2 characters, 3 native script, 4 two words, 5 blanks
    uint32_t creatorType;
};
constexpr uint32_t UI_NAME_RULE_CHECKS = 6;
constexpr uint32_t UI_NAME_RULE_MSG_SET_MODE = 70;    // payload: the name mode (NAME_MODES: none yet)
constexpr uint32_t UI_NAME_RULE_MSG_SET_PASSED = 71;  // payload: 0 or 1
constexpr int32_t  UI_NAME_RULE_CHILD_ICON = 0;
constexpr int32_t  UI_NAME_RULE_CHILD_TEXT = 1;
int32_t UiNameRuleLineProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

