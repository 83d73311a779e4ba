// The frame system's placement: where frames go and how big they are.
//
// Index: placements and anchor bits; rectangles and insets; the measure,
// layout, resize and hit-test messages; the setters and getters of a
// frame's rectangle; the screen and coordinate mapping; layout passes;
// margins placement; forms; anchor rules.
#pragma once

#include "base/rtl/math.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

// ---- Placement ------------------------------------------------------------

// A frame's placement: its anchor bits and four coordinates in UI units.
struct FramePlacement {
    uint32_t anchors;
    float    coord[4];
};

// Anchor bits of a placement.  With FRAME_ANCHOR_FORM the frame's form control
// places it; otherwise LEFT/RIGHT and BOTTOM/TOP say which parent edges the
// coordinates are measured from (neither: from the parent's centre).
constexpr uint32_t FRAME_ANCHOR_FORM = 0x1;
constexpr uint32_t FRAME_ANCHOR_LEFT = 0x2;
constexpr uint32_t FRAME_ANCHOR_BOTTOM = 0x4;
constexpr uint32_t FRAME_ANCHOR_RIGHT = 0x8;
constexpr uint32_t FRAME_ANCHOR_TOP = 0x10;

// Screen rectangles in UI units, origin at the screen's lower left, y up.
struct FrameRectF {
    float x0, y0, x1, y1;
};

// Reply of FRAME_MSG_GET_INSETS (preset to zeros).
struct FrameInsets {
    float left, bottom, right, top;
};

// FRAME_MSG_MEASURE: the space available inside the insets; the procedure
// writes the size it wants to *result (preset to 0, 0).
struct FrameMsgMeasure {
    float width, height;
    Vec2* result;
};

// FRAME_MSG_LAYOUT: the client size and the frame rectangle relative to the
// client origin.
struct FrameMsgLayout {
    float     width, height;
    FrameRectF frame;
};

// FRAME_MSG_RESIZED: position relative to the parent's client origin, the
// frame's size and the parent's client size.  Sent at the first placement,
// when the rectangle changes, and when the frame comes into its parent's
// clip or leaves it (FrameIsClippedOut) without moving.
struct FrameMsgResized {
    float x, y;
    float width, height;
    float parentWidth, parentHeight;
};

// FRAME_MSG_HIT_TEST (point relative to the frame rectangle) and
// FRAME_MSG_HIT_TEST_CLIENT (relative to the client origin); the procedure
// may change *result (0 miss, 1 hit, other values its own).
struct FrameMsgHitTest {
    Vec2     point;
    Vec2     size;
    int32_t* result;
};

// Setters queue the frame for the next layout pass; nothing moves at once.
// Positions are relative to the parent's client origin.
void FrameSetRectAnchored(FrameId frameId, Vec2 pos, Vec2 size, uint32_t anchors);
void FrameSetRect(FrameId frameId, Vec2 pos, Vec2 size);  // anchored LEFT and BOTTOM
// FrameSetRect for frames placed on every pass: a frame already placed at
// that rectangle is not queued again (a frame sized by measuring is, when it
// says its size changed).  True when it was queued.
bool FrameMoveRect(FrameId frameId, Vec2 pos, Vec2 size);
void FrameSetPos(FrameId frameId, Vec2 pos);               // keeps the placed size
void FrameSetPlacement(FrameId frameId, const FramePlacement* placement);
void FrameGetPlacement(FrameId frameId, FramePlacement* placement);
// A negative width or height counts as 1; 0 means "measure".
void FrameSetWidth(FrameId frameId, float width);
void FrameSetHeight(FrameId frameId, float height);
void FrameSetSize(FrameId frameId, Vec2 size);
// Sizes in whole units, 0 to 65535 (larger values are cut); 0 = no limit /
// no override.
void FrameSetMaxSize(FrameId frameId, int32_t width, int32_t height);
void FrameGetMaxSize(FrameId frameId, int32_t* width, int32_t* height);
void FrameSetDefaultSize(FrameId frameId, int32_t width, int32_t height);
// The override, each zero component taken from the frame's form control.
void FrameGetDefaultSize(FrameId frameId, int32_t* width, int32_t* height);
// Scroll offset added to every child's position (rounded to whole units).
void FrameSetScroll(FrameId frameId, Vec2 offset);

// frameId 0: the root.  Any output may be null.
void      FrameGetLayoutInfo(FrameId frameId, Vec2* pos, Vec2* size, Vec2* parentSize, uint32_t* anchors);
FrameRectF FrameGetClipRect(FrameId frameId);
FrameInsets FrameGetInsets(FrameId frameId);
// Available size 0 or less in a dimension: unbounded.
Vec2      FrameMeasure(FrameId frameId, Vec2 available);
Vec2      FrameMeasureUnbounded(FrameId frameId);

// The screen in UI units: at least 792 x 536 units, one unit per pixel on
// larger windows.  Broadcasts FRAME_MSG_SCREEN_SIZE when the pixel size changed.
void  FrameSetScreenSize(uint32_t widthPixels, uint32_t heightPixels);
Vec2  FrameGetScreenSize();
float FrameGetPixelSize();

// Between the client coordinates of two frames (0: the root).
Vec2 FrameMapPoint(FrameId srcFrameId, Vec2 point, FrameId dstFrameId);
// -1..1 across the client area to client coordinates.
Vec2 FrameNormToLocal(FrameId frameId, Vec2 norm);
// Onto the pixel grid: up (values within 0.01 pixel of a line count as on
// it), edge by edge, and to the nearest line.
float     FrameRoundToPixel(float value);
FrameRectF FrameRoundRectToPixel(const FrameRectF& rect);
Vec2      FrameRoundPointToPixel(Vec2 point);

// ---- Layout ---------------------------------------------------------------

// FRAME_MSG_LAYOUT is sent on the next pass even if the size stays the same.
void FrameInvalidateLayout(FrameId frameId);
// The frame's desired size changed: parents that depend on it are told.
void FrameInvalidateSize(FrameId frameId);
// A number that changes at every layout pass and whenever a frame's desired
// size, its visibility or the drawing order may have changed: a measure
// taken under one number still holds while the number stays.
uint32_t FrameGetLayoutSerial();

// Placement flags of the margins calls (not the anchor bits).
constexpr uint32_t FRAME_MARGINS_BOTTOM = 0x1;
constexpr uint32_t FRAME_MARGINS_CENTER = 0x2;
constexpr uint32_t FRAME_MARGINS_LEFT = 0x4;
constexpr uint32_t FRAME_MARGINS_RIGHT = 0x8;
constexpr uint32_t FRAME_MARGINS_TOP = 0x10;
constexpr uint32_t FRAME_MARGINS_FILL_H = 0x20;
constexpr uint32_t FRAME_MARGINS_FILL_V = 0x40;
constexpr uint32_t FRAME_MARGINS_CONSUME_H = 0x80;
constexpr uint32_t FRAME_MARGINS_CONSUME_V = 0x100;
// Edge flags of FrameMarginsInset.
constexpr uint32_t FRAME_MARGINS_EDGE_FLAGS =
    FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT | FRAME_MARGINS_TOP;

struct FrameMarginsParams {
    enum : uint32_t {
        INPUT_WIDTH = 0x1,
        INPUT_WIDTH_MAX = 0x2,
        INPUT_WIDTH_MIN = 0x4,
        INPUT_HEIGHT = 0x8,
        INPUT_HEIGHT_MAX = 0x10,
        INPUT_HEIGHT_MIN = 0x20,
        INPUT_ILLEGAL_BIT_FIRST = 0x40,
    };
    uint32_t inputMask;
    float    width, height;  // in
    float    x, y;           // out: the rectangle computed
    float    outWidth, outHeight;
};

// Places the frame inside the margins and takes its extent off them.
void FrameMarginsPlace(FrameId frameId, uint32_t flags, FrameRectF* margins, FrameMarginsParams* params);
// The same without moving the frame; adds its extent to *occupiedDims.
void FrameMarginsMeasure(FrameId frameId, uint32_t flags, FrameRectF* margins, Vec2* occupiedDims,
                         FrameMarginsParams* params);
void FrameMarginsInset(float distance, uint32_t edges, FrameRectF* margins);
void FrameMarginsInsetAccum(float distance, uint32_t edges, FrameRectF* margins, Vec2* occupiedDims);
// One dimension of a margins placement: the margins' extent when filling,
// else the given extent, at most or at least it, or the measured one; bits
// are that dimension's three input bits (the width's, or the height's >> 3).
float FrameMarginsExtent(bool fill, uint32_t bits, float margins, float given, float measured);

// ---- Forms ----------------------------------------------------------------

// Anchor letters of form controls (not the anchor bits of a placement).
constexpr uint32_t FRAME_FORM_BOTTOM = 0x1;   // B
constexpr uint32_t FRAME_FORM_LEFT = 0x2;     // L
constexpr uint32_t FRAME_FORM_RIGHT = 0x4;    // R
constexpr uint32_t FRAME_FORM_TOP = 0x8;      // T
constexpr uint32_t FRAME_FORM_SCREEN = 0x10;  // S: relative to the screen
constexpr uint32_t FRAME_FORM_CODE = 0x80000000;  // defined in code

// A control of a form defined in code; form coordinates are whole units with
// y growing down from the top-left corner.
struct FrameFormControl {
    int32_t  childCode;
    int32_t  x, y;
    int32_t  width, height;  // 0: measured
    uint32_t flags;          // FRAME_FORM_* letters
    int32_t  defWidth, defHeight;
};

// Adds the forms of a form file (UTF-16 profile text, one section a form).
void FrameLoadForms(const wchar_t* filename);
// Adds the form unless one of that name exists, then applies it (frame 0: the root).
void FrameDefineForm(FrameId frameId, const wchar_t* formName, int32_t width, int32_t height, unsigned controlCount,
                     const FrameFormControl* controls);
// Binds the frame's current children to the form's controls.
void FrameApplyForm(FrameId frameId, const wchar_t* formName);

// ---- Anchor rules -----------------------------------------------------------

constexpr uint32_t FRAME_ANCHOR_RULE_ABOVE = 0x1;
constexpr uint32_t FRAME_ANCHOR_RULE_RIGHT_OF = 0x2;
constexpr uint32_t FRAME_ANCHOR_RULE_LEFT_OF = 0x4;
constexpr uint32_t FRAME_ANCHOR_RULE_BELOW = 0x8;
constexpr uint32_t FRAME_ANCHOR_RULE_WIDEN = 0x10;
constexpr uint32_t FRAME_ANCHOR_RULE_GAP = 0x20;
constexpr uint32_t FRAME_ANCHOR_RULE_BOTTOM = 0x40;
constexpr uint32_t FRAME_ANCHOR_RULE_CENTER = 0x80;
constexpr uint32_t FRAME_ANCHOR_RULE_LEFT = 0x100;
constexpr uint32_t FRAME_ANCHOR_RULE_RIGHT = 0x200;
constexpr uint32_t FRAME_ANCHOR_RULE_TOP = 0x400;
constexpr uint32_t FRAME_ANCHOR_RULE_CELL = 0x800;
constexpr uint32_t FRAME_ANCHOR_RULE_FILL_W = 0x10000;
constexpr uint32_t FRAME_ANCHOR_RULE_FILL_H = 0x20000;
constexpr uint32_t FRAME_ANCHOR_RULE_NO_MEASURE_H = 0x40000;
constexpr uint32_t FRAME_ANCHOR_RULE_NO_MEASURE_W = 0x80000;
constexpr uint32_t FRAME_ANCHOR_RULE_SIBLING_SIZE = 0x100000;
constexpr uint32_t FRAME_ANCHOR_RULE_SIBLING_MAX = 0x200000;
constexpr uint32_t FRAME_ANCHOR_RULE_SIBLING_MIN = 0x400000;
constexpr uint32_t FRAME_ANCHOR_RULE_MAX = 0x800000;
constexpr uint32_t FRAME_ANCHOR_RULE_MIN = 0x1000000;
constexpr uint32_t FRAME_ANCHOR_RULE_OFFSET = 0x2000000;
constexpr uint32_t FRAME_ANCHOR_RULE_SKIP_INVISIBLE = 0x4000000;
constexpr int32_t  FRAME_ANCHOR_PREVIOUS = -1;  // sibling key: the item placed just before

// Places the child with code childKey by a rule run after every layout of
// the frame; the first rule of a frame always goes into a cell.
void FrameAddAnchor(FrameId frameId, int32_t childKey, uint32_t flags, int32_t siblingKey);
// The same with the rule's two pairs: `first` is the offset with
// FRAME_ANCHOR_RULE_OFFSET, else the minimum size with FRAME_ANCHOR_RULE_MIN,
// else the maximum with FRAME_ANCHOR_RULE_MAX, else the fixed size; `second`
// is the maximum when MAX and MIN are both set.  A zero component of a
// maximum does not limit.
void FrameAddAnchorSized(FrameId frameId, int32_t childKey, uint32_t flags, int32_t siblingKey, Vec2 first,
                         Vec2 second);
