// The skill image: one skill as a framed icon in the colour of its kind (in
// grey when it cannot be used), with every per-skill state a skill window
// shows on it: the recharge sweep with its blinking adrenaline end, the
// active ring, the hot key, the duration bar, the countdown clock, the mark
// of an icon still downloading, the combo and weapon requirements against
// the current target and weapon, and the capture flash.  Each state drawn
// over the icon is a child frame under a fixed child code (the effects,
// gmctlskimageeffect.cpp and gmctlskcapture.cpp); the control creates and
// destroys them and decides which of the overlapping ones show.
//
// Icons come from one texture cache shared by every skill image and held
// by the game UI while it runs (SkillImageCache*).  Values from the server
// (skill ids, times) are checked here: an id past the table shows no skill,
// a time that cannot be counted ends its effect at once.
#pragma once

#include "engine/frame/frtree.h"
#include "engine/gr/grmodel.h"

#include <stdint.h>

// Frame styles.
constexpr uint32_t GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME = 0x1000;  // frame cell and bar colour by skill type
// Follows the target and the weapon, and marks only requirements that fail.
constexpr uint32_t GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS = 0x2000;

// Control messages; the payload is the value itself unless a record is named.
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE = 70;
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_GET_DRAG_MODEL = 71;     // reply: GmCtlSkillImageDragModel*
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_AGENT = 72;          // agent id
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE = 73;       // const GmCtlSkillImageRecharge* or null
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER = 74;  // const float* seconds
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK = 75;
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED = 76;
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_DURATION = 77;       // const GmCtlSkillImageTime* or null
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SHOW_WASH = 78;
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SHOW_BORDER = 79;
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_HOTKEY = 80;         // key code; GM_CTL_SKILL_IMAGE_KEYS: none
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SHOW_GLOW = 81;
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SHOW_ACTIVE = 82;
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK2 = 83;
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_CLOCK = 84;          // const GmCtlSkillImageTime* or null
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SHOW_BORDER2 = 85;
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_IDLE_OVERLAY = 86;
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_SKILL = 87;          // skill id; 0: none

constexpr uint32_t GM_CTL_SKILL_IMAGE_KEYS = 117;  // the key count: no hot key

// Child codes of the effects.
enum : int32_t {
    GM_CTL_SKILL_IMAGE_CHILD_MARK = 0,
    GM_CTL_SKILL_IMAGE_CHILD_RECHARGE = 1,
    GM_CTL_SKILL_IMAGE_CHILD_CAPTURE = 2,
    GM_CTL_SKILL_IMAGE_CHILD_DURATION = 3,
    GM_CTL_SKILL_IMAGE_CHILD_WASH = 4,
    GM_CTL_SKILL_IMAGE_CHILD_BORDER = 5,
    GM_CTL_SKILL_IMAGE_CHILD_HOTKEY = 6,
    GM_CTL_SKILL_IMAGE_CHILD_PENDING = 7,
    GM_CTL_SKILL_IMAGE_CHILD_GLOW = 8,
    GM_CTL_SKILL_IMAGE_CHILD_ACTIVE = 9,
    GM_CTL_SKILL_IMAGE_CHILD_MARK2 = 10,
    GM_CTL_SKILL_IMAGE_CHILD_IDLE = 11,
    GM_CTL_SKILL_IMAGE_CHILD_CLOCK = 12,
    GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS = 13,
    GM_CTL_SKILL_IMAGE_CHILD_BORDER2 = 14,
};

// Payloads.
struct GmCtlSkillImageDragModel {
    HGrModel model;  // the caller's reference
    float    x, y, width, height;
};
struct GmCtlSkillImageRecharge {
    float current, total;  // shown as current / total; done once current reaches total
};
struct GmCtlSkillImageTime {
    float remaining, total;  // seconds
};

int32_t GmCtlSkillImageProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The icon cache's holders: every skill image class holds it, and the game
// UI from its start to its end.  Trim keeps at most 100 unreferenced icons;
// preloading makes the records of icon files without holding them.
void SkillImageCacheAddRef();
void SkillImageCacheRelease();
void SkillImageCacheTrim();
void SkillImagePreloadIcons(uint32_t count, const uint32_t* fileIds);
// The cache's record count (0 without a cache) and a file's references.
uint32_t SkillImageCacheGetCount();
uint32_t SkillImageCacheGetReferences(uint32_t fileId);
// One textured quad over rect {x0, y0, x1, y1} showing the material's
// texture from texPos to texPos + texSize (v downwards from the top edge),
// in the skill images' sort group: the monitors' icons fly in with it.  A
// new model the caller closes; null without a material.
HGrModel SkillImageBuildQuadModel(const float rect[4], HGrMaterial material, Vec2 texPos, Vec2 texSize);

// ---- The rules, for the windows that show the same kinds -----------------------

constexpr uint32_t GM_CTL_SKILL_IMAGE_GEOSETS = 12;   // frame cells of the atlas
constexpr uint32_t GM_CTL_SKILL_COMBO_NONE = 6;       // combo kinds 0 to 5
constexpr uint32_t GM_CTL_SKILL_WEAPON_NONE = 9;      // weapon kinds 0 to 8

// The atlas cell of a skill (0: no skill) under the control's styles.
uint32_t GmCtlSkillImageGeoset(uint32_t skill, uint32_t styles);
// The duration bar's colour (ARGB).
uint32_t GmCtlSkillImageDurationColor(uint32_t skill, uint32_t styles);
// The combo kind the first of the required bits names (0x1F of the skill's
// requirement word); GM_CTL_SKILL_COMBO_NONE for none.
uint32_t GmCtlSkillImageComboKind(uint32_t requiredBits);
// The weapon kind of a requirement mask; GM_CTL_SKILL_WEAPON_NONE for none.
uint32_t GmCtlSkillImageWeaponKind(uint32_t mask);
// The requirement bit an equipped item type satisfies (0: none).
uint32_t GmCtlSkillImageWeaponBit(uint32_t itemType);
// The combo kind the skill itself offers.
uint32_t GmCtlSkillImageProvidedCombo(uint32_t skill);

// Requirements as the marks child takes them (its message 71).
struct GmCtlSkillRequirements {
    uint32_t provided;       // combo kind, GM_CTL_SKILL_COMBO_NONE for none
    uint32_t requiredCombo;  // combo kind
    uint32_t requiredWeapon; // weapon kind, GM_CTL_SKILL_WEAPON_NONE for none
    uint32_t failed;         // 0 or 1
};

// What the requirements are judged against: whether the image's agent is
// the controlled character, the target (valid, of allegiance 2 or 3: its
// combo marker and agent flags) and the weapon in hand (known for the
// controlled character outside observer mode: its requirement bit).
struct GmCtlSkillJudgeState {
    bool     controlled;
    bool     targetHostile;
    uint8_t  targetMarker;
    uint32_t targetFlags;
    bool     weaponJudged;
    uint32_t weaponBit;
};
// The marks of a skill for an image with an agent (or none) under its
// styles: without the warn style the required combo and never a failure;
// with it only what fails.
GmCtlSkillRequirements GmCtlSkillImageJudge(uint32_t skill, uint32_t styles, bool agent,
                                            const GmCtlSkillJudgeState& state);

// The effects' procedures, by child code (for the windows' tests and the
// control itself).
int32_t GmCtlSkillImageEffectProc(const FrameMsgHdr* hdr, const void* payload, void* reply);  // the image overlays
int32_t GmCtlSkillRechargeProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmCtlSkillActiveProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmCtlSkillWashProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmCtlSkillHotkeyProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmCtlSkillPendingProc(const FrameMsgHdr* hdr, const void* payload, void* reply);  // param: the file id
int32_t GmCtlSkillDurationProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmCtlSkillClockProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmCtlSkillRequirementsProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmCtlSkillCaptureProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// Effect messages (sent by the control).
constexpr uint32_t GM_CTL_SKILL_EFFECT_MSG_SET = 70;     // recharge: float fraction; duration: ARGB; hotkey: key;
                                                         // clock: const GmCtlSkillImageTime*; requirements: reply failed
constexpr uint32_t GM_CTL_SKILL_EFFECT_MSG_SET2 = 71;    // recharge: float adrenaline seconds; duration:
                                                         // const GmCtlSkillImageTime*; requirements:
                                                         // const GmCtlSkillRequirements*, reply changed
constexpr uint32_t GM_CTL_SKILL_EFFECT_NOTIFY_DONE = 6;  // the clock ran out

// The recharge sweep's adrenaline blink: the time to the next toggle once
// `remaining` seconds are left.
float GmCtlSkillBlinkStep(float remaining);
// The capture flash's brightness (0 to 1) at elapsed seconds.
float GmCtlSkillCaptureBrightness(float elapsed);
constexpr float GM_CTL_SKILL_CAPTURE_SECONDS = 3;
