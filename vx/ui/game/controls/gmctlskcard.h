// The skill card: the details panel under a skill list.  It shows the
// selected skill's icon, name, an optional tag ("new" or the like, by the
// entry's flags), its description at the agent's level and its stats, and
// the player can drag the skill from it.  Its texts follow the agent's
// attribute, the skill's title and the concise-descriptions preference.
//
// A skill id past the table shows the card of no skill (logged).
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

enum : int32_t {
    GM_CTL_SKILL_CARD_CHILD_ICON = 0,   // "ImgIcon"
    GM_CTL_SKILL_CARD_CHILD_COST = 1,   // "SkillStat2": energy or adrenaline
    GM_CTL_SKILL_CARD_CHILD_ACTIVATION = 2,  // "SkillStat3"
    GM_CTL_SKILL_CARD_CHILD_RECHARGE = 3,    // "SkillStat4"
    GM_CTL_SKILL_CARD_CHILD_UPKEEP = 4,      // "SkillStat1": upkeep, sacrifice or shown value
    GM_CTL_SKILL_CARD_CHILD_DESCRIPTION = 5, // "TxtDesc": a scrolling view of a markup text
    GM_CTL_SKILL_CARD_CHILD_TAG = 6,         // "TxtTag"
    GM_CTL_SKILL_CARD_CHILD_NAME = 7,        // "TxtName"
};

// Control messages; the payload is the value.
constexpr uint32_t GM_CTL_SKILL_CARD_MSG_SET_AGENT = 70;
constexpr uint32_t GM_CTL_SKILL_CARD_MSG_SET_FLAGS = 71;  // entry flags below
constexpr uint32_t GM_CTL_SKILL_CARD_MSG_SET_SKILL = 72;  // 0: none

// Entry flags.
constexpr uint32_t GM_CTL_SKILL_CARD_FLAG_DESATURATED = 0x1;
constexpr uint32_t GM_CTL_SKILL_CARD_FLAG_TAG_A = 0x2;  // tag text 903
constexpr uint32_t GM_CTL_SKILL_CARD_FLAG_TAG_B = 0x4;  // tag text 904

// The forms the card applies, without and with its tag.
constexpr const wchar_t* GM_CTL_SKILL_CARD_FORM = L"GmCtlSkList-Description-NoTag";
constexpr const wchar_t* GM_CTL_SKILL_CARD_FORM_TAG = L"GmCtlSkList-Description-Tag";

// Notifications to the parent when the player starts dragging the skill;
// notifyData points at the typed reply, preset as shown.  7 comes first: a
// drag starts only when the parent sets allowed.
constexpr uint32_t GM_CTL_SKILL_CARD_NOTIFY_DRAG_SIZE = 6;
constexpr uint32_t GM_CTL_SKILL_CARD_NOTIFY_MAY_DRAG = 7;
struct GmCtlSkillDragSize {
    float width = 56, height = 56;
};
struct GmCtlSkillMayDrag {
    uint32_t allowed = 0;
};
// The drag's kind and data (the skill drags of every skill window).
constexpr uint32_t GM_CTL_SKILL_DRAG_KIND = 8;
struct GmCtlSkillDragData {
    uint32_t skill;
    uint32_t agent;
    uint32_t kind;  // GM_CTL_SKILL_DRAG_KIND
};

int32_t GmCtlSkillCardProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
