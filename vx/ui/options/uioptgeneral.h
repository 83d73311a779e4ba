// The general page of the options window: the text and audio languages, the
// chat filter, the clock, the floating-number scale, the camera's field of
// view and rotation speed, and a check box per interface switch.  Every
// change is stored at once in the preferences.
//
// Create parameter: non-zero for the page shown before a character is in
// the world (no chat filter choice there).
//
// The language lists show each language's name also in that language; they
// stay disabled until those names are decoded, or until
// UI_OPT_GENERAL_NAMES_SECONDS have passed (a string file that cannot be
// fetched), and then list the names that did arrive.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

enum : int32_t {
    UI_OPT_GENERAL_CHILD_LANGUAGES_TEXT = 0,
    UI_OPT_GENERAL_CHILD_AUDIO_TEXT = 1,
    UI_OPT_GENERAL_CHILD_FILTER_TEXT = 2,
    UI_OPT_GENERAL_CHILD_CLOCK_TEXT = 3,
    UI_OPT_GENERAL_CHILD_CLOCK = 4,
    UI_OPT_GENERAL_CHILD_COMPASS_LOCK = 5,
    UI_OPT_GENERAL_CHILD_RATINGS = 9,  // only for home territory 1
    UI_OPT_GENERAL_CHILD_FLOATER_LABEL = 26,
    UI_OPT_GENERAL_CHILD_FOV_LABEL = 27,
    UI_OPT_GENERAL_CHILD_ROTATE_LABEL = 28,
    UI_OPT_GENERAL_CHILD_HEADER = 29,
    UI_OPT_GENERAL_CHILD_LANGUAGES = 30,
    UI_OPT_GENERAL_CHILD_AUDIO = 31,
    UI_OPT_GENERAL_CHILD_FILTER = 32,
    UI_OPT_GENERAL_CHILD_FLOATER = 33,
    UI_OPT_GENERAL_CHILD_FOV = 34,
    UI_OPT_GENERAL_CHILD_ROTATE = 35,
};

// The audio list's item that follows the text language.
constexpr uint32_t UI_OPT_GENERAL_AUDIO_FOLLOW = 0xFFFF;
// The text languages whose names the lists wait for.
constexpr unsigned UI_OPT_GENERAL_LANGUAGES = 11;
constexpr float    UI_OPT_GENERAL_NAMES_SECONDS = 10;
// The message box telling why a language cannot be chosen (under the root).
constexpr int32_t  UI_OPT_GENERAL_CHILD_REFUSAL_BOX = 0x4F505447;

int32_t UiOptGeneralProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

