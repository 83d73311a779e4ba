// The card-select control: a row of picture cards on a curved 3D track,
// picked with the mouse or the arrow keys.  Cards fly in one after another
// when the control is shown, grow when highlighted or chosen, carry a
// scrolling shine on the chosen card's border and a caption laid out from a
// coded text; a row longer than the track scrolls, also by holding the
// mouse near either edge.  Character select's selector and the creation
// pages use it.
//
// Indices in messages come from the caller: one past the cards is refused
// with an assertion and ignored.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/frame/frtree.h"
#include "engine/gr/grmat.h"

#include <stdint.h>

int32_t UiCardSelectProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The create parameter (copied).  Fewer than 3 visible cards leave a track
// without a shape (its one point's angle is 0 / 0): such a control is
// refused at creation with a log line and never holds a card.
struct UiCardSelectParams {
    float    cardWidth, cardHeight;
    float    endDepth;        // depth of the track at its two ends
    float    centreDepth;     // sets the bow, and where the caption scale is measured
    float    captionDivisor;  // the caption box size is divided by it
    uint32_t visibleCards;    // card places on the track
};

// Control messages.
enum : uint32_t {
    UI_CARDSEL_MSG_ADD            = 70,  // const UiCardSelectAdd*
    UI_CARDSEL_MSG_CLEAR          = 71,
    UI_CARDSEL_MSG_DISABLE        = 72,  // const uint32_t* index
    UI_CARDSEL_MSG_ENABLE         = 73,  // const uint32_t* index
    UI_CARDSEL_MSG_GET_SELECTED   = 74,  // reply: uint32_t, -1 none
    UI_CARDSEL_MSG_NEEDS_PICTURE  = 75,  // const uint32_t* index; reply: uint32_t 1 while on the track
    UI_CARDSEL_MSG_FLY_IN         = 76,
    UI_CARDSEL_MSG_SELECT         = 77,  // const uint32_t* index: without notification, scrolled into view
    UI_CARDSEL_MSG_SET_MATERIAL   = 78,  // const UiCardSelectMaterial*
    UI_CARDSEL_MSG_SET_CAPTION    = 79,  // const UiCardSelectCaption*
};
struct UiCardSelectAdd {
    uint32_t    selectable;
    HGrMaterial material;  // the control takes its own reference
    float       u0, v0, u1, v1;  // (u0, v0) at the picture's top-left corner
};
struct UiCardSelectMaterial {
    uint32_t    index;
    HGrMaterial material;
};
constexpr uint32_t UI_CARDSEL_CAPTION_VERTICAL = 0x1;
struct UiCardSelectCaption {
    uint32_t       index;
    uint32_t       flags;
    FrameId        frame;  // ignored
    const wchar_t* coded;  // copied
};

// Notifications: data points at a UiCardSelectNotify.
enum : uint32_t {
    UI_CARDSEL_NOTIFY_HIGHLIGHT    = 6,  // {under the mouse, index}
    UI_CARDSEL_NOTIFY_SELECT       = 7,  // {activate: 1 for a double click, index}
    UI_CARDSEL_NOTIFY_UNSELECTABLE = 8,  // {0, index}
};
struct UiCardSelectNotify {
    uint32_t flag;
    uint32_t index;
};

// UI sounds by archive file id.
constexpr uint32_t UI_CARDSEL_SOUND_FLY_IN = 175326, UI_CARDSEL_SOUND_HIGHLIGHT = 175324,
                   UI_CARDSEL_SOUND_SELECT = 175330;

// ---- The track's geometry (also for tests and the benchmark) ---------------

// The visibleCards - 1 points of the track at an aspect (width / height) and
// the vertical field of view it gives.
void  UiCardSelectTrack(const UiCardSelectParams& params, float aspect, TArray<Vec3>* points, float* fov);
// Card i of n at scroll s: its position along the track (0..1 on screen).
float UiCardSelectTrackPosition(uint32_t n, uint32_t visibleCards, uint32_t i, float s);
// The scroll's bound m (the scroll stays within -m..m when m >= 0 and there
// are more than visibleCards - 2 cards, else at 0).
float UiCardSelectScrollLimit(uint32_t n, uint32_t visibleCards);
// The point at t (0..1) of the uniform Catmull-Rom spline through the
// points and its derivative; false (nothing written) outside 0..1.
bool  UiCardSelectSpline(const Vec3* points, uint32_t count, float t, Vec3* position, Vec3* tangent);
// The camera's eye depth, and the card frame's shading texel (i, j) of 32.
constexpr float UI_CARDSEL_EYE_Z = -1.3032253f;
uint8_t UiCardSelectShade(uint32_t i, uint32_t j);

// ---- A live control's state (tests) ----------------------------------------

struct UiCardSelectCardState {
    uint32_t flags;  // UI_CARDSEL_CARD_*
    float    fade, scale, scaleTarget, shine;
    Vec3     position;  // on the spline, this frame
};
enum : uint32_t {
    UI_CARDSEL_CARD_SOUND_PLAYED = 0x1,
    UI_CARDSEL_CARD_SELECTABLE   = 0x2,
    UI_CARDSEL_CARD_HIGHLIGHTED  = 0x4,
    UI_CARDSEL_CARD_SELECTED     = 0x8,
    UI_CARDSEL_CARD_VERTICAL     = 0x10,
    UI_CARDSEL_CARD_DRAWN        = 0x20,
};
struct UiCardSelectState {
    uint32_t cards, selected;
    float    scroll, scrollTarget, fov, aspect;
    uint32_t trackPoints;
};
bool UiCardSelectGetState(FrameId frameId, UiCardSelectState* state);
bool UiCardSelectGetCard(FrameId frameId, uint32_t index, UiCardSelectCardState* card);
// The decoded caption of a card (null without one).
const wchar_t* UiCardSelectGetCaption(FrameId frameId, uint32_t index);
// The picture model's material and texture rectangle of a card.
HGrMaterial UiCardSelectGetMaterial(FrameId frameId, uint32_t index);
