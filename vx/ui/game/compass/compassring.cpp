/*
 * Turns points on the compass square into flag buttons, and flag state into button images and
 * tips. Hover and paint meet in one CompassAiControl: CompassRingHover classifies the point,
 * stores the result and clears the frame's content, and the next CompassRingPaint reads it back to
 * choose images and refresh the tip. Armed and placed state is not stored here; it is asked of the
 * window by message whenever needed, so the frame passed in must be one that answers
 * COMPASS_MSG_*. Geometry is worked out as fractions of the square, with the centre at 0.5, so one
 * set of bounds serves every size.
 */
#include "vx/ui/game/compass/compassring.h"

#include "vx/ui/game/compass/compass.h"
#include "vx/ui/game/compass/compasscanvas.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uitip.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/const/const.h"
#include "vx/mission/mscli.h"
#include "vx/party/cli/pycliapi.h"

#include "engine/frame/frplace.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grstage.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/text/codedstr.h"
#include "engine/text/text.h"
#include "base/rtl/err.h"

#include <math.h>

namespace ICompassRing {

// Kept squared so that CompassRingOnBand can compare u * u + v * v directly, without a root. Both
// ends are exclusive.
constexpr float BAND_INNER = 0.129150390625f;  // 0.359375 squared
constexpr float BAND_OUTER = 0.234619140625f;  // 0.484375 squared
// The bounds of c = u / |d| across the band, left to right: slots 0 to 3,
// then the clear button.
constexpr float BOUNDS[6] = {-0.520667f, -0.251113f, 0.0528229f, 0.337979f, 0.619561f, 0.887481f};
constexpr uint32_t BACKDROP_TEX_FLAGS = 16;
// The backdrop is placed by its texture transform, clamped at its edges.
constexpr uint32_t BACKDROP_LAYER_FLAGS = GR_TEXFLAG_TRANSFORM | GR_TEXFLAG_CLAMP_U | GR_TEXFLAG_CLAMP_V;
constexpr uint32_t RING_SORT = 6;
constexpr unsigned BACKDROP_LAYER = 4;
constexpr unsigned SLOT_LAYER = 5;
constexpr unsigned CLEAR_LAYER = 2;
// One past the highest tip state RefreshTip can form, which is 3 + slot 3 = 6.
constexpr uint32_t TIP_NONE = 7;
constexpr uint32_t TEXT_TIP_CLEAR = 24;
constexpr uint32_t TEXT_TIP_PLACED = 51741;
constexpr uint32_t TEXT_TIP_PARTY = 50495;
constexpr uint32_t TEXT_TIP_PARTY_FLAG7 = 51766;
constexpr uint32_t TEXT_TIP_HERO = 50496;

// The flag number travels in the payload pointer itself, not behind it, and the window casts it
// back. If nobody answers, placed stays 0 and the flag counts as not placed.
bool FlagPlaced(FrameId frameId, uint32_t flag) {
    uint32_t placed = 0;
    FrameSendMsg(frameId, COMPASS_MSG_IS_FLAG_PLACED, (const void*)(uintptr_t)flag, &placed);
    return placed != 0;
}

// Sends one message per flag until the first placed one.
bool AnyFlagPlaced(FrameId frameId) {
    for (uint32_t flag = 0; flag < AI_COMMAND_FLAGS; ++flag)
        if (FlagPlaced(frameId, flag))
            return true;
    return false;
}

}  // namespace ICompassRing
using namespace ICompassRing;

// The ring's state between paints. hoverSlot and clearHover are never both set, because
// CompassRingClassify reports the clear button only together with COMPASS_RING_NONE.
struct CompassAiControl {
    uint32_t        hoverSlot = COMPASS_RING_NONE;
    // What the current tip says, so that a repaint with the same hover need not build the text
    // again.
    uint32_t        tipState = TIP_NONE;
    HFrameImageList images = nullptr;
    bool            clearHover = false;
    Vec2            size = {0, 0};
    HGrModel        model = nullptr;
    // The image numbers of the last paint, slots first and the clear button in the last entry.
    uint32_t        shown[COMPASS_RING_SLOTS + 1] = {COMPASS_RING_NONE, COMPASS_RING_NONE, COMPASS_RING_NONE,
                                                     COMPASS_RING_NONE, COMPASS_RING_NONE};
};

// The negated comparisons also reject a size that is not a number, and keep the divisions below
// away from zero.
bool CompassRingOnBand(Vec2 point, Vec2 size) {
    if (!(size.x > 0) || !(size.y > 0))
        return false;
    const float u = point.x / size.x - 0.5f, v = point.y / size.y - 0.5f, d2 = u * u + v * v;
    return v < 0 && d2 > BAND_INNER && d2 < BAND_OUTER;
}

// Splits the band by the cosine of the point's direction from the centre. With a 256 square, (85,
// 31) gives u = -0.168, v = -0.379 and c = -0.405, which lies between the first two bounds: slot
// 0. A point exactly on a bound belongs to no button.
uint32_t CompassRingClassify(Vec2 point, Vec2 size, bool anyPlaced, bool* clear) {
    *clear = false;
    if (!CompassRingOnBand(point, size))
        return COMPASS_RING_NONE;
    const float u = point.x / size.x - 0.5f, v = point.y / size.y - 0.5f;
    // The band test has already ensured a length above zero, so this cannot divide by zero.
    const float c = u / sqrtf(u * u + v * v);
    for (uint32_t slot = 0; slot < COMPASS_RING_SLOTS; ++slot)
        if (c > BOUNDS[slot] && c < BOUNDS[slot + 1])
            return slot;
    *clear = anyPlaced && c > BOUNDS[4] && c < BOUNDS[5];
    return COMPASS_RING_NONE;
}

// The images lie in blocks of four, one block per state. Slot 2 gives 2 plain, 6 hovered, 10
// placed, 14 hovered while armed or placed, 18 armed and 22 unavailable. The order of the tests is
// the priority: unavailable hides everything else, and armed wins over placed.
uint32_t CompassRingSlotImage(uint32_t slot, bool available, bool hovered, bool armed, bool placed) {
    if (!available)
        return slot + 20;
    if (hovered)
        return slot + (placed || armed ? 12 : 4);
    if (armed)
        return slot + 16;
    return placed ? slot + 8 : slot;
}

// With two heroes, flags 0, 1 and 2 are available and 3 is not. The range check comes before the
// hero comparison, so a large hero count cannot admit a flag past the last one.
bool CompassRingAvailable(uint32_t flag) {
    if (MissionCliGetMap() == MISSION_MAP_OUTPOST || flag >= AI_COMMAND_FLAGS)
        return false;
    const unsigned heroes = CharCliHeroGetCount();
    if (flag)
        return heroes >= flag;
    if (heroes)
        return true;
    const uint32_t party = PartyCliGetPartyId();
    return PartyCliGetFlag7() && (PartyCliGetHenchmanCount(party) || PartyCliGetHeroCount(party));
}

// A ring is returned even when the texture, material or model could not be made; it then has no
// backdrop and paints its buttons alone. The caller keeps its own image list handle and releases
// the ring with CompassRingDestroy.
CompassAiControl* CompassRingCreate(Vec2 size, HFrameImageList images) {
    CompassAiControl* ring = new CompassAiControl;
    ring->images = images ? (HFrameImageList)HandleDuplicate(images) : nullptr;
    HGrTexture texture = GrTextureCreateFromFile(UiArtName(COMPASS_ART_RING).c_str(), BACKDROP_TEX_FLAGS);
    if (texture) {
        const uint32_t op = UI_ART_TEX_OP, flags = BACKDROP_LAYER_FLAGS;
        HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, UI_ART_MATERIAL_FLAGS,
                                                RING_SORT);
        HandleClose(texture);
        if (material) {
            ring->model = GrBuildQuadModel(0, 0, 1, 1, 0, GR_BUILD_TEXCOORD_UNIT, material);
            HandleClose(material);
        }
    }
    if (ring->model) {
        // Flips the second texture axis, shifts by a half and scales by a half. The result is
        // given to the model before the pop, which puts the transform stack back as it was.
        GrTransformPush(GR_TRANSFORM_TEXTURE0);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
        const float a[4] = {1, 0, 0, 0.5f}, b[4] = {0, -1, 0, 0.5f}, c[4] = {0, 0, 1, 0};
        GrTransformMultiplyAxes(GR_TRANSFORM_TEXTURE0, a, b, c);
        GrTransformScaleUniform(GR_TRANSFORM_TEXTURE0, 0.5f);
        GrModelSetTextureTransform(ring->model, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE0, 1);
    }
    CompassRingSetSize(ring, size);
    return ring;
}

void CompassRingDestroy(CompassAiControl* ring) {
    if (!ring)
        return;
    if (ring->images)
        HandleClose(ring->images);
    if (ring->model)
        HandleClose(ring->model);
    delete ring;
}

// The backdrop is a unit quad, so scaling it by the shorter side keeps it square whatever the
// frame's shape. CompassRingCreate also ends here, so a new ring and a resized one are set up
// alike.
void CompassRingSetSize(CompassAiControl* ring, Vec2 size) {
    ASSERT_TEXT(ring, "ring");
    if (!ring)
        return;
    ring->size = size;
    if (!ring->model)
        return;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, size.x < size.y ? size.x : size.y);
    GrModelSetTransform(ring->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

namespace ICompassRing {

// States 0 to 3 are the clear button, a placed flag and the two party texts; 4 to 6 are heroes 1
// to 3, which is why state - 3 gives the hero number back. A placed flag's text takes precedence
// over the party and hero texts.
void RefreshTip(CompassAiControl* ring, FrameId frameId) {
    uint32_t state = TIP_NONE;
    if (ring->clearHover)
        state = 0;
    else if (ring->hoverSlot < COMPASS_RING_SLOTS)
        state = FlagPlaced(frameId, ring->hoverSlot) ? 1
                : ring->hoverSlot == 0               ? (PartyCliGetFlag7() ? 3 : 2)
                                                     : 3 + ring->hoverSlot;
    if (state == TIP_NONE) {
        ring->tipState = TIP_NONE;
        FrameClearTip(frameId);
        return;
    }
    // FrameHasTip is asked too, since the tip may have gone while the stored state stayed the
    // same.
    if (state == ring->tipState && FrameHasTip(frameId))
        return;
    ring->tipState = state;
    const wchar_t* text = nullptr;
    switch (state) {
    case 0: text = TextEncode(TEXT_TIP_CLEAR); break;
    case 1: text = TextEncode(TEXT_TIP_PLACED); break;
    case 2: text = TextEncode(TEXT_TIP_PARTY); break;
    case 3: text = TextEncode(TEXT_TIP_PARTY_FLAG7); break;
    default: {
        const wchar_t* name = CharCliAgentGetName(CompassFlagGetHeroAgent(state - 3));
        text = TextEncodeParams(TEXT_TIP_HERO, TEXT_PARAM_CODED1, name ? name : TextEncode(CONST_TEXT_NONE), 0);
        break;
    }
    }
    UiTipSetText(frameId, 0, text);
    const Vec2 origin = FrameMapPoint(frameId, Vec2{0, 0}, 0);
    // A frame starting beyond the first quarter of the screen's width gets a positive sideways
    // offset, otherwise a negative one. At side 256 the offset is 64 across and 25.6 up.
    const bool right = origin.x > FrameGetScreenSize().x * 0.25f;
    const Vec2 offset = {ring->size.x * 0.25f * (right ? 1 : -1), ring->size.y * 0.1f};
    FrameSetTipPlacement(frameId, right ? 3 : 5, right ? 12 : 10, offset);
}

}  // namespace ICompassRing

void CompassRingPaint(CompassAiControl* ring, FrameId frameId) {
    if (!ring)
        return;
    if (ring->model)
        FrameAddModels(frameId, 1, &ring->model, BACKDROP_LAYER);
    const uint32_t armed = CompassGetArmedFlag(frameId);
    // The button rectangles are laid out for a side of 256 and scaled by k. At side 128, slot 1
    // spans 42.5 to 74.5 across. Neighbouring rectangles overlap by half their width.
    const float k = ring->size.x / 256;
    bool anyPlaced = false;
    for (uint32_t slot = 0; slot < COMPASS_RING_SLOTS; ++slot) {
        const bool placed = FlagPlaced(frameId, slot);
        anyPlaced |= placed;
        const uint32_t image = CompassRingSlotImage(slot, CompassRingAvailable(slot), ring->hoverSlot == slot,
                                                    armed == slot, placed);
        ring->shown[slot] = image;
        const FrameRectF rect = {(53 + 32.0f * slot) * k, -k, (117 + 32.0f * slot) * k, 63 * k};
        if (ring->images)
            FrameAddImage(frameId, rect, ring->images, image, SLOT_LAYER, nullptr);
    }
    const uint32_t clear = !anyPlaced         ? COMPASS_RING_IMAGE_CLEAR_NONE
                           : ring->clearHover ? COMPASS_RING_IMAGE_CLEAR_HOVER
                                              : COMPASS_RING_IMAGE_CLEAR;
    ring->shown[COMPASS_RING_SLOTS] = clear;
    if (ring->images)
        FrameAddImage(frameId, FrameRectF{165 * k, 14 * k, 229 * k, 78 * k}, ring->images, clear, CLEAR_LAYER, nullptr);
    RefreshTip(ring, frameId);
}

// A held hover counts as a hit wherever the point is; without one, the band decides, gaps between
// buttons included.
bool CompassRingHitTest(const CompassAiControl* ring, FrameId, Vec2 point) {
    if (!ring)
        return false;
    return ring->hoverSlot != COMPASS_RING_NONE || ring->clearHover || CompassRingOnBand(point, ring->size);
}

void CompassRingHover(CompassAiControl* ring, FrameId frameId, Vec2 point) {
    if (!ring)
        return;
    const bool anyPlaced = AnyFlagPlaced(frameId);
    bool clear = false;
    const uint32_t slot = CompassRingClassify(point, ring->size, anyPlaced, &clear);
    // An unavailable slot leaves the earlier hover as it was.
    if (slot != COMPASS_RING_NONE && !CompassRingAvailable(slot))
        return;
    // This runs on every mouse move, so the content is dropped only when the hover really changed.
    if (slot == ring->hoverSlot && clear == ring->clearHover)
        return;
    ring->hoverSlot = slot;
    ring->clearHover = clear;
    FrameClearContent(frameId);
}

void CompassRingLeave(CompassAiControl* ring, FrameId frameId) {
    if (!ring)
        return;
    ring->hoverSlot = COMPASS_RING_NONE;
    ring->clearHover = false;
    FrameClearContent(frameId);
}

uint32_t CompassRingGetHoverSlot(const CompassAiControl* ring) { return ring ? ring->hoverSlot : COMPASS_RING_NONE; }

// The bound is inclusive because the clear button's entry follows the slots.
uint32_t CompassRingGetShownImage(const CompassAiControl* ring, uint32_t button) {
    return ring && button <= COMPASS_RING_SLOTS ? ring->shown[button] : COMPASS_RING_NONE;
}
