/*
 * Computes how markers, dots and the quest target look on the dial, and runs the quest flash. The
 * marker and pose functions are pure calculations on dial offsets or frame points, while
 * CompassTargetsCollect reads the agent view and the quest functions create, move or destroy one
 * child frame. The flash holds no state here: each function finds it again by its child number, so
 * placing or ending it without a live flash does nothing.
 */
#include "vx/ui/game/compass/compasstargets.h"

#include "vx/ui/game/compass/compass.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uiart.h"

#include "vx/ui/game/map/wmlayers.h"
#include "vx/agentview/avapi.h"

#include "engine/frame/frplace.h"

#include <math.h>

// At g = 0.05 the inner ramp gives 0.05 * 158.1 / 0.1015625 = 77.8, cut to 77. The outer ramp ends
// at 191.25, cut to 191.
uint32_t CompassMarkerAlpha(float g, bool hover) {
    if (hover)
        return 255;
    float alpha;
    if (!(g <= COMPASS_DIAL_RADIUS))
        alpha = 191;  // outside, drawn on the rim (also a point that is not finite)
    else if (g > COMPASS_MARKER_FAR)
        alpha = 158.1f + (g - COMPASS_MARKER_FAR) / (COMPASS_DIAL_RADIUS - COMPASS_MARKER_FAR) * 33.15f;
    else if (g < COMPASS_MARKER_NEAR)
        alpha = g * 158.1f / COMPASS_MARKER_NEAR;
    else
        alpha = 158;
    return alpha < 0 ? 0 : alpha > 255 ? 255 : (uint32_t)alpha;
}

// For a dial 200 high the reach is 9.375 units: a spot 9 away gives 0.002025 and hits, one 10 away
// gives 0.0025 and misses. Equal distances keep the earlier spot. Entries with id 0 are skipped,
// and spotPoint is written only on a hit.
uint32_t CompassMarkerFindAt(const CompassMarkerSpot* spots, unsigned count, float dialHeight, Vec2 point,
                             Vec2* spotPoint) {
    if (!(dialHeight > 0))
        return 0;
    uint32_t found = 0;
    float best = COMPASS_MARKER_HIT;
    for (unsigned i = 0; i < count; ++i) {
        if (!spots[i].markerId)
            continue;
        const float dx = spots[i].point.x - point.x, dy = spots[i].point.y - point.y;
        const float d = (dx * dx + dy * dy) / (dialHeight * dialHeight);
        if (d < best) {
            best = d;
            found = spots[i].markerId;
            if (spotPoint)
                *spotPoint = spots[i].point;
        }
    }
    return found;
}

// With rotation {0, 1} an offset straight up gives direction 0 and one to the right gives minus a
// quarter turn. Only the direction is turned here; the returned offset is still unturned. At side
// 256 the rim arrow pulses between 22.4 and 25.6, the inner marker between 12.8 and 19.2.
CompassQuestPose CompassQuestMarkerPose(Vec2 rel, Vec2 r, float spin, float side) {
    CompassQuestPose pose = {};
    const Vec2 turned = {rel.x * r.y - rel.y * r.x, rel.x * r.x + rel.y * r.y};
    const float direction = atan2f(-turned.x, turned.y);
    const float squared = rel.x * rel.x + rel.y * rel.y, unit = 16 * side / 256;
    if (squared > COMPASS_DIAL_HIT) {
        pose.frame = 2;
        pose.alpha = 255;
        pose.offset = CompassDialClamp(rel, COMPASS_DIAL_RADIUS);
        pose.rotation = direction;
        pose.scale = (sinf(12 * spin) * 0.1f + 1.5f) * unit;
    } else {
        const float g = sqrtf(squared);
        pose.frame = 1;
        pose.alpha = g > COMPASS_MARKER_NEAR ? 255 : g * 255 / COMPASS_MARKER_NEAR;
        pose.offset = rel;
        pose.rotation = direction + spin;
        pose.scale = (sinf(8 * spin) * 0.2f + 1.0f) * unit;
    }
    return pose;
}

void CompassTargetsCollect(const FrameRectF& dial, Vec2 centre, Vec2 rotation, AgentId skip, TArray<CompassDot>* dots) {
    dots->Clear();
    TArray<AgentId> ids;
    for (unsigned group = 0; group < WM_AGENT_GROUPS; ++group) {
        const WmAgentGroup& g = WmAgentGroupAt(group);
        ids.Clear();
        AvManagerCollect(g.mask, &ids);
        for (AgentId agent : ids) {
            if (skip && agent == skip)
                continue;
            Vec2 xy = {0, 0};
            AgentGetPosition2d(&xy, agent);
            const Vec2 rel = CompassDialOffset(xy, centre);
            // Written as a negated comparison so that an offset that is not a number is dropped
            // too.
            if (!(rel.x * rel.x + rel.y * rel.y <= COMPASS_DIAL_HIT))
                continue;
            dots->Add(CompassDot{agent, CompassDialPoint(dial, rel, rotation), g.variant});
        }
    }
}

// The mask removes the bit each channel would shift into its neighbour, and alpha is kept:
// 0xFFC08040 becomes 0xFF604020.
uint32_t CompassDotColor(uint32_t colour, uint32_t variant) {
    return variant & 1 ? (colour & 0xFF000000) | (colour >> 1 & 0x007F7F7F) : colour;
}

void CompassQuestAnnounce(FrameId compass) {
    if (const FrameId old = FrameGetChild(compass, COMPASS_CHILD_QUEST_EFFECT))
        FrameDestroy(old);
    // Static because its address is handed to the new frame, and so stays valid after this
    // function returns.
    static const float size = COMPASS_QUEST_EFFECT_SIZE;
    const FrameId effect =
        FrameCreate(compass, 0, COMPASS_CHILD_QUEST_EFFECT, CompassQuestEffectProc, (uintptr_t)&size, nullptr);
    if (effect) {
        FrameSetDepthLayer(effect, 1);
        FrameSetRect(effect, Vec2{0, 0}, Vec2{size, size});
    }
    UiPlaySound(UiArtName(COMPASS_SOUND_QUEST).c_str(), 0);
}

// The rectangle is set by its lower corner, so half the size is taken off to centre it.
void CompassQuestEffectPlace(FrameId compass, Vec2 point) {
    if (const FrameId effect = FrameGetChild(compass, COMPASS_CHILD_QUEST_EFFECT))
        FrameSetRect(effect, Vec2{point.x - COMPASS_QUEST_EFFECT_SIZE / 2, point.y - COMPASS_QUEST_EFFECT_SIZE / 2},
                     Vec2{COMPASS_QUEST_EFFECT_SIZE, COMPASS_QUEST_EFFECT_SIZE});
}

void CompassQuestEnd(FrameId compass) {
    if (const FrameId effect = FrameGetChild(compass, COMPASS_CHILD_QUEST_EFFECT))
        FrameDestroy(effect);
}
