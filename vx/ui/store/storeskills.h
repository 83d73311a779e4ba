// The skill list page of a skill product: per profession a header and every
// listed skill of the product's chapter (and of the core chapter for the
// three full products), two to a row with icon and name.  Names are decoded
// asynchronously; a section is sorted by name only once all its names have
// arrived, so until then it shows its skills in table order.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// Payload: the store row as the value; reply: an optional StoreSkillCounts*.
// Rebuilds the list; a row that is not a skill product empties it.
constexpr uint32_t STORE_SKILLS_MSG_SHOW = 70;
struct StoreSkillCounts {
    uint32_t core;  // skills of the core chapter listed (rows 27 to 29), else 0
    uint32_t own;   // skills of the product's own chapter listed
};
enum : int32_t {
    STORE_SKILLS_CHILD_VIEW = 0,  // a scrolling view whose page is the frame list
    STORE_SKILLS_CHILD_CAPTION = 1,
};
int32_t StoreSkillListProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

constexpr unsigned STORE_SKILL_CHAPTERS = 6, STORE_SKILL_PROFESSIONS = 11;
constexpr unsigned STORE_SKILL_NAME_CHARS = 128;
struct StoreSkillEntry {
    uint32_t chapter;  // the section's
    uint32_t profession;
    wchar_t  name[STORE_SKILL_NAME_CHARS];  // empty until decoded
    uint32_t skillId;
};
// The decode key of a skill's name in a section.
constexpr uint32_t StoreSkillNameKey(uint32_t chapter, uint32_t profession, uint32_t skill) {
    return (chapter * 256 + profession) * 65536 + skill;
}

// The list's items.  A header: create parameter the profession.  A row:
// STORE_SKILL_ROW_MSG_SET with a const StoreSkillEntry[2] (the second's
// skill id 0 for a row of one); STORE_SKILL_ROW_MSG_GET answers the two
// skill ids into a uint32_t[2].
constexpr uint32_t STORE_SKILL_ROW_MSG_SET = 70;
constexpr uint32_t STORE_SKILL_ROW_MSG_GET = 71;
enum : int32_t {
    STORE_SKILL_ROW_CHILD_NAME = 0,  // .. 1
    STORE_SKILL_HEADER_CHILD_CAPTION = 0,
    STORE_SKILL_HEADER_CHILD_PICTURE = 1,
};
constexpr uint32_t STORE_SKILL_NAME_GOLD = 0xFFE6B932, STORE_SKILL_NAME_PLAIN = 0xFFF0F0F0;
int32_t StoreSkillListHeaderProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t StoreSkillListRowProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
