// The stylist (GmHairStyleProc, form "GmView-Hair"): the current
// character's face, hair style, hair colour, skin colour, size and
// optionally sex, chosen on picker strips of the character itself with a
// live preview, and sent as the new appearance word (client message 83)
// once the player confirms a makeover the account has left.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// Children (unique codes).
enum : int32_t {
    GM_HAIR_CHILD_APPLY = 0,
    GM_HAIR_CHILD_CANCEL = 1,
    GM_HAIR_CHILD_RANDOM = 3,
    GM_HAIR_CHILD_PREVIEW = 4,
    GM_HAIR_CHILD_COLOR_LABEL = 5,
    GM_HAIR_CHILD_STYLE_LABEL = 6,
    GM_HAIR_CHILD_SKIN_LABEL = 7,
    GM_HAIR_CHILD_SCALE_LABEL = 8,
    GM_HAIR_CHILD_FACE_LABEL = 9,
    GM_HAIR_CHILD_INFO = 10,
    GM_HAIR_CHILD_COST = 11,
    GM_HAIR_CHILD_GENDER = 12,
    GM_HAIR_CHILD_HELM = 13,
    GM_HAIR_CHILD_STYLE_PICKER = 14,
    GM_HAIR_CHILD_COLOR_PICKER = 15,
    GM_HAIR_CHILD_FACE_PICKER = 16,
    GM_HAIR_CHILD_SKIN_PICKER = 17,
    GM_HAIR_CHILD_SIZE = 18,
    GM_HAIR_CHILD_BOX = 19,
};

// The makeover kinds the account counts.
constexpr uint32_t GM_HAIR_FEATURE_MAKEOVER = 101;
constexpr uint32_t GM_HAIR_FEATURE_MAKEOVER_SEX = 102;
constexpr uint32_t GM_HAIR_SOUND_APPLY = 144759;

// The size slider's position and the size the appearance word stores:
// position 8 is the stored default 0.
constexpr uint32_t GM_HAIR_SIZE_LARGEST = 15;
inline uint32_t GmHairSizeStored(uint32_t position) { return (position - 8) & 15; }
inline uint32_t GmHairSizePosition(uint32_t stored) { return (stored - 8) & 15; }

// A uniform draw from the context's generator in [0, largest].
uint32_t GmHairRandomChoice(uint32_t largest);

// A picker (GmHairPickerProc, form "GmView-StylistOptions"): one icon per
// index from 0 to its largest, each the character with that index in the
// picker's appearance kind.  Notifies GM_HAIR_PICKER_NOTIFY_CHOSEN with the
// index clicked.
enum : uint32_t {
    GM_HAIR_PICKER_MSG_WORD = 84,     // const uint32_t*: the appearance word the icons vary
    GM_HAIR_PICKER_MSG_SELECT = 85,   // const uint32_t*: the index marked
    GM_HAIR_PICKER_MSG_LARGEST = 86,  // const uint32_t*: icons 0 to it
    GM_HAIR_PICKER_MSG_KIND = 87,     // const uint32_t*: the appearance kind
    GM_HAIR_PICKER_MSG_SCROLL = 88,   // the marked icon into view
};
constexpr uint32_t GM_HAIR_PICKER_NOTIFY_CHOSEN = 8;
constexpr uint32_t GM_HAIR_PICKER_ICONS_MAX = 64;  // a style index is six bits
int32_t GmHairPickerProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

int32_t GmHairStyleProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
