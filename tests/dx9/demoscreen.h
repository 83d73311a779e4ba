// The demo archive's login-like screen as frames: the fonts and text styles
// of the archive's font table, and the screen, its dialog and its login
// fields laid out by the archive's forms.  Free of the test framework: the
// golden test draws it, and the pre-game benchmark measures against it.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr uint32_t DEMO_SCREEN_W = 1024, DEMO_SCREEN_H = 768;
constexpr uint32_t DEMO_ID_FORMS = 96337;  // the interface's form file
constexpr uint32_t DEMO_ID_UI = 0x10011;   // the demo's font table

struct DemoFrames {
    FrameId screen, dialog, fields, login, remember;
};

// Fonts ([Font.set.scale.index]: Cell, Value, Ranges) and text styles
// ([TextStyle.n]: Font, Flags, Color) of the default archive's font table;
// false when the table cannot be read.
bool       DemoScreenRegisterFonts();
// The screen over the whole frame system screen; the dialog logs its
// children's notifications ("Demo: control %d notified %u").
DemoFrames DemoScreenBuild();
