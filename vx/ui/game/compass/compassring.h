// The ring of command-flag buttons on the lower arc of the compass dial:
// four flag buttons (slot 0 the party flag, slots 1 to 3 heroes 1 to 3) and
// a clear button that counts only while some flag is placed.  The ring asks
// its window for the armed flag and the placed flags (COMPASS_MSG_*), draws
// the buttons, keeps the hover and the button tips, and says which button
// lies under a point of its square (s x s, UI units, y up).
#pragma once

#include "base/rtl/math.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr uint32_t COMPASS_RING_SLOTS = 4;
constexpr uint32_t COMPASS_RING_NONE = 8;
constexpr uint32_t COMPASS_ART_RING = 256680;
constexpr uint32_t COMPASS_RING_IMAGE_CLEAR = 24;
constexpr uint32_t COMPASS_RING_IMAGE_CLEAR_HOVER = 25;
constexpr uint32_t COMPASS_RING_IMAGE_CLEAR_NONE = 26;

struct CompassAiControl;

// The button under a point: a slot 0..3 or COMPASS_RING_NONE, and whether
// it is the clear button (only while anyPlaced; the slot is then NONE).
uint32_t CompassRingClassify(Vec2 point, Vec2 size, bool anyPlaced, bool* clear);
// Whether a point lies on the band (0.359375 to 0.484375 of the square from
// its centre, lower half).
bool     CompassRingOnBand(Vec2 point, Vec2 size);
// The image of slot i in its state.
uint32_t CompassRingSlotImage(uint32_t slot, bool available, bool hovered, bool armed, bool placed);
// Whether command flag n can be armed: never on an outpost; hero n while the
// player has n heroes; the party flag with any hero, or with the party's
// flag 7 and a henchman or hero in the party.
bool     CompassRingAvailable(uint32_t flag);

// images: the window's 27 ring images (duplicated).
CompassAiControl* CompassRingCreate(Vec2 size, HFrameImageList images);
void              CompassRingDestroy(CompassAiControl* ring);
void              CompassRingSetSize(CompassAiControl* ring, Vec2 size);
// Adds the backdrop and the buttons to the frame's content, and refreshes the tip.
void              CompassRingPaint(CompassAiControl* ring, FrameId frameId);
bool              CompassRingHitTest(const CompassAiControl* ring, FrameId frameId, Vec2 point);
// Moves the hover; invalidates the frame's content when it changed.
void              CompassRingHover(CompassAiControl* ring, FrameId frameId, Vec2 point);
void              CompassRingLeave(CompassAiControl* ring, FrameId frameId);
uint32_t          CompassRingGetHoverSlot(const CompassAiControl* ring);
// The image the last paint showed for button 0..3 (the slots) or 4 (the
// clear button); COMPASS_RING_NONE before the first paint.
uint32_t          CompassRingGetShownImage(const CompassAiControl* ring, uint32_t button);
