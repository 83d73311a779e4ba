// The developer dialogs game masters open from the game view: the sound
// dialog tunes the 3D fall-off and the sound categories' levels while the
// game runs; the text dialog shows every text style and named text colour.
// Neither stores its values.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// Sound dialog children: label, slider and value text of each setting.
enum : int32_t {
    DLG_DEV_SOUND_FALLOFF = 1,
    DLG_DEV_SOUND_MIN = 4,
    DLG_DEV_SOUND_MAX = 7,
    DLG_DEV_SOUND_DISTANCE = 10,
    DLG_DEV_SOUND_MIN_TEXT = 12,
    DLG_DEV_SOUND_MAX_TEXT = 13,
    DLG_DEV_SOUND_CATEGORY_FIRST = 14,  // category k: label 14 + 3k, slider 15 + 3k, level 16 + 3k
};
constexpr uint32_t DLG_DEV_CLASS_FLAGS = 0x20;

// One sound dialog at a time: a second stays empty and logs why.  Its
// settings (fall-off in hundredths, minimum and maximum distance in percent,
// default distance in feet) last while the program runs.
int32_t DlgDevSoundProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
struct DlgDevSoundSettings {
    uint32_t falloff, minPercent, maxPercent, distanceFeet;
};
DlgDevSoundSettings DlgDevSoundGetSettings();
void                DlgDevSoundResetForTest();

// The text dialog: child 0, a scrolling view of two items per text style
// (a sample and its description) and one item per named colour.
constexpr int32_t  DLG_DEV_TEXT_VIEW = 0;
constexpr unsigned DLG_DEV_TEXT_COLORS = 15;
int32_t DlgDevTextProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The description of a text style: its name, font, effects, colour and line height.
void DlgDevTextDescribe(unsigned style, uint32_t font, uint32_t effects, uint32_t red, uint32_t green, uint32_t blue,
                        float lineHeight, wchar_t* out, unsigned outChars);
