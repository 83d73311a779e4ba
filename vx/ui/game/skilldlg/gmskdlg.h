// The dialogs through which the character gains skills, each a floating
// dialog of the game view opened on the server's offer (the offer is the
// create parameter; the game view checks it first, see GmSkillDlgOfferValid):
//   GmSkillCaptureProc  chooses a skill to capture from defeated bosses
//                       (UiMsgSkillCapture); capture sends 89, decline and
//                       any close 88;
//   GmSkillPlaceProc    puts a newly gained skill into a bar slot
//                       (UiMsgSkillPlace); equip sends 58 {slot}, any close
//                       58 {-1};
//   GmSkillTomeProc     learns one skill of a profession with a tome
//                       (UiMsgSkillTome {item, profession, elite}); learn
//                       uses the tome (107).
// The capture and place dialogs tell the server an outcome exactly once,
// however they end.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

enum : int32_t {
    GM_SKILL_CAPTURE_CHILD_CAPTURE = 0,
    GM_SKILL_CAPTURE_CHILD_DECLINE = 1,
    GM_SKILL_CAPTURE_CHILD_BOSSES = 2,
    GM_SKILL_CAPTURE_CHILD_SKILLS = 3,
    GM_SKILL_CAPTURE_CHILD_INTRO = 4,
    GM_SKILL_CAPTURE_CHILD_STATUS = 5,
};

enum : int32_t {
    GM_SKILL_PLACE_CHILD_TITLE = 0,
    GM_SKILL_PLACE_CHILD_LEARNED = 1,
    GM_SKILL_PLACE_CHILD_CARD = 2,
    GM_SKILL_PLACE_CHILD_NO_ROOM = 3,
    GM_SKILL_PLACE_CHILD_LATER = 4,
    GM_SKILL_PLACE_CHILD_EQUIP = 5,
    GM_SKILL_PLACE_CHILD_CANCEL = 6,
    GM_SKILL_PLACE_CHILD_BORDER = 7,
    GM_SKILL_PLACE_CHILD_MARKER = 8,
    GM_SKILL_PLACE_CHILD_ICON = 9,  // .. 16: the bar's slots 0 to 7
};
constexpr uint32_t GM_SKILL_PLACE_SLOTS = 8;

enum : int32_t {
    GM_SKILL_TOME_CHILD_LEARN = 0,
    GM_SKILL_TOME_CHILD_CANCEL = 1,
    GM_SKILL_TOME_CHILD_SKILLS = 2,
    GM_SKILL_TOME_CHILD_TEXT = 3,
};

struct UiMsgSkillCapture;
struct UiMsgSkillTome;

// Offers from the server are checked before a dialog opens: a capture needs
// a boss and skill ids inside the skill table, a tome a profession below
// CHAR_PROFESSIONS.  A refused offer logs one line.
bool GmSkillCaptureOfferValid(const UiMsgSkillCapture& offer);
bool GmSkillTomeOfferValid(const UiMsgSkillTome& offer);

int32_t GmSkillCaptureProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmSkillPlaceProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmSkillPlaceIconProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmSkillTomeProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
