// The colour picker: a grid of swatches made at run time by recolouring one
// swatch shape for each colour of a palette (dyes, or guild colours), of
// which the player picks one.  Each swatch is a small button that grows
// when hovered or focused and carries the animated selection ring while it
// is the checked one.  The PvP item creation and guild windows use it.
#pragma once

#include "engine/frame/frplace.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr uint32_t GM_CTL_COLOR_PICK_PALETTE_GUILD = 1;  // otherwise item dye colours
constexpr uint32_t GM_CTL_COLOR_PICK_NONE = 0xFFFFFFFF;  // selects no swatch

// The create record; the colours are read during the call only.
struct GmCtlColorPickCreate {
    const uint32_t* colors;
    uint32_t        paletteKind;
    uint32_t        firstIsEmpty;  // swatch 0 shows no colour
    uint32_t        count;
    uint32_t        rows;
    uint32_t        selected;
};
// Message 72: new colours (the picker's count of them) and the selection.
struct GmCtlColorPickColors {
    const uint32_t* colors;
    uint32_t        selected;
};

constexpr uint32_t GM_CTL_COLOR_PICK_MSG_GET_SELECTED = 70;  // reply: uint32_t
constexpr uint32_t GM_CTL_COLOR_PICK_MSG_CLICK = 71;         // payload: the index, below the count
constexpr uint32_t GM_CTL_COLOR_PICK_MSG_SET_COLORS = 72;    // const GmCtlColorPickColors*
// To the parent: a swatch was picked (data: its index).
constexpr uint32_t GM_CTL_COLOR_PICK_NOTIFY_PICKED = 6;

int32_t GmCtlColorPickProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The swatch (child code = its colour's index); the picker hands it its image.
int32_t GmCtlColorSwatchProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The rectangle of swatch `index` in a picker of width x height (y up):
// ceiling(count / rows) columns, square cells as large as fit, row by row
// from the top, left to right.  False for an empty size, no rows or no
// colours, or an index past the count.
bool GmCtlColorPickCell(uint32_t count, uint32_t rows, float width, float height, uint32_t index, FrameRectF* out);

// The swatch's size spring: critically damped towards target with the
// given time constant.
constexpr float GM_CTL_COLOR_SWATCH_PERIOD = 0.075f;
constexpr float GM_CTL_COLOR_SWATCH_REST = 0.85f;
constexpr float GM_CTL_COLOR_SWATCH_GROWN = 1.0f;
void GmCtlColorSwatchSpring(float* scale, float* velocity, float target, float period, float dt);
