// What the animation pass drives besides the bones: the action points
// during the bone walk (children, attach slot positions, cloud emitters,
// streak directions), lights riding on bones, and after the walk the
// clouds, cloths, lightnings, streaks and animated lights.
#include "engine/model/mdlanim.h"

#include "base/rtl/err.h"
#include "engine/gr/grtrans.h"

#include <math.h>
#include <string.h>

namespace {

constexpr uint32_t W = GR_TRANSFORM_WORLD;
// Tested against the first word of a streak emitter record in IMdlStepStreaks. When it is clear,
// the colour loops on the model clock instead of following the playing sequence.
constexpr uint32_t STREAK_COLOR_FOLLOWS_SEQUENCE = 0x8;
// There are 100000 ticks in a second, so an elapsed value of 50000 becomes 0.5 seconds.
constexpr float    SECONDS_PER_TICK = 0.00001f;
// Added along positive z, which points down here: IMdlActionPoints takes (0, 0, -1) as a child's
// up.
constexpr float    GRAVITY = 980;

GrVec3 Vec(const uint8_t* p) { return {MdlReadF32(p), MdlReadF32(p + 4), MdlReadF32(p + 8)}; }

// A negative index in a cloud or streak record is mapped to m_transformCount, one past the
// numbered transforms: with 12 of them, -1 gives slot 12. The callers still ask IMdlModelHasSlot
// before loading it.
uint32_t EffectSlot(const CModelGeom* geom, int32_t index) {
    return index < 0 ? geom->m_transformCount : (uint32_t)index;
}

uint32_t EmitterPoint(const CModelGeom* geom, uint32_t emitter) {
    return geom->m_emitters[(uint64_t)emitter * MDL_EMITTER_BYTES + 16];
}

GrVec3 WorldPoint(GrVec3 p) {
    GrTransformPoints(W, false, 1, &p);
    return p;
}

GrVec3 WorldDirection(GrVec3 d) {
    GrTransformNormals(W, false, 1, &d);
    return d;
}

// Zeroed words for one step of the clouds or the streaks.  The array grows
// to the largest model seen and is kept, so a frame allocates nothing; the
// steps run on the render thread, one at a time.
uint32_t* ScratchWords(uint32_t count) {
    static TArray<uint32_t> s_words;
    if (s_words.Count() < count)
        s_words.SetCount(count);
    // Both callers count on the zeros: a cloud emitter that is skipped stays switched off, and the
    // streak counters start at 0.
    if (count)
        memset(s_words.Ptr(), 0, count * sizeof(uint32_t));
    return s_words.Ptr();
}

}  // namespace

// Handles the next count points of the walk, with their bone's frame on the world stack. Point and
// emitter numbers run on in walk from bone to bone, so the emitters must be stored in the order of
// their points. IMdlStepLightnings and IMdlStepStreaks read the positions and directions written
// here, so the walk has to come before them.
void IMdlActionPoints(CIModel* inst, uint32_t count, MdlWalk* walk) {
    const CModelSkel* skel = inst->m_skel;
    const CModelGeom* geom = inst->m_geom;
    for (uint32_t n = 0; n < count && walk->point < inst->m_attachCount; ++n, ++walk->point) {
        const uint32_t index = walk->point;
        const uint8_t* ap = skel->m_attachPoints + (uint64_t)index * MDL_ATTACH_POINT_BYTES;
        const GrVec3 offset = Vec(ap + 4);
        MdlAttachState& slot = inst->m_actionPoints[index];

        for (unsigned k = 0; slot.children && k < slot.children->Count(); ++k) {
            CIModel* child = (*slot.children)[k];
            // A child placed by the point gets a world position with forward and up vectors of its
            // own. The other kind gets the whole frame in slot 0 of its graphics model, and its
            // m_position holds the offset in the bone's space, not a world position.
            if (child->Flags() & MDL_INST_PLACED_BY_POINT) {
                const GrVec3 p = WorldPoint(offset), f = WorldDirection({0, 1, 0}), u = WorldDirection({0, 0, -1});
                memcpy(child->m_position, &p, 12);
                memcpy(child->m_forward, &f, 12);
                memcpy(child->m_up, &u, 12);
                child->Flags() |= MDL_INST_DIRTY | MDL_INST_ORIENTED;
                IMdlImpostorPlace(child);
            } else {
                GrTransformPush(W);
                GrTransformTranslate(W, offset.x, offset.y, offset.z);
                if (IMdlModelHasSlot(child->m_grModel, 0))
                    GrModelSetTransform(child->m_grModel, 0);
                GrTransformPop(W, 1);
                memcpy(child->m_position, &offset, 12);
            }
        }

        const GrVec3 world = WorldPoint(offset);
        memcpy(slot.position, &world, 12);
        slot.word = MdlRead32(ap);

        // Each cloud emitter of the point takes its frame in the space of
        // its cloud's transform, and leaves one level on the stack that the
        // file's pop counts climb (the bone's frame stays current).
        for (; walk->emitter < geom->m_emitterCount && EmitterPoint(geom, walk->emitter) == index; ++walk->emitter) {
            const uint32_t cloud = geom->m_emitterCloud[walk->emitter];
            // The push and the depth count come before the cloud is checked, so an emitter whose
            // cloud has no instance still leaves its level. Otherwise the file's pop counts would
            // take off one frame too many.
            GrTransformPush(W);
            ++walk->depth;
            if (cloud >= inst->m_clouds.Count())
                continue;
            const int32_t base = MdlReadI32(geom->m_sClouds + (uint64_t)cloud * MDL_CLOUD_BYTES + 4);
            GrMatrix emitter;
            // Taken now, because the load below replaces the top of the stack with the cloud's
            // base frame.
            GrMatrixPreTranslate(&emitter, *GrTransformGetMatrix(W), offset);
            GrTransformPush(W);
            const uint32_t baseSlot = EffectSlot(geom, base);
            if (IMdlModelHasSlot(inst->m_grModel, baseSlot)) {
                GrModelLoadTransform(inst->m_grModel, baseSlot);
                // Brings the emitter's world frame into the base frame: with neither turned, a
                // base at (10, 0, 0) and an emitter at (12, 0, 0) leave a local move of (2, 0, 0).
                GrMatrix inverse = *GrTransformGetMatrix(W);
                GrMatrixInvert(&inverse);
                GrMatrix local;
                GrMatrixMultiply(&local, inverse, emitter);
                GrTransformLoadMatrix(W, local);
            } else {
                GrTransformLoadMatrix(W, emitter);
            }
            GrCloudSetEmitterTransform(inst->m_clouds[cloud].cloud, geom->m_emitterOrdinal[walk->emitter]);
            // Takes off just the working level; the one counted in walk->depth stays.
            GrTransformPop(W, 1);
        }

        // Streak emitters starting at this point: their two directions.
        for (uint32_t e = 0; e < geom->m_streakCount; ++e) {
            const uint8_t* rec = geom->m_streaks + (uint64_t)e * MDL_STREAK_EMITTER_BYTES;
            // The records are searched in full for each point, so they need no order by point.
            if (MdlRead32(rec + 12) != index || (e + 1) * MDL_STREAK_EMITTER_WORDS > inst->m_streakWords.Count())
                continue;
            const GrVec3 a = WorldDirection(Vec(rec + 20)), b = WorldDirection(Vec(rec + 32));
            // Words 1 to 3 and 4 to 6 of the emitter's block take the directions. Word 0 is left
            // alone, as IMdlStepStreaks reads it as the colour track number.
            memcpy(&inst->m_streakWords[e * MDL_STREAK_EMITTER_WORDS + 1], &a, 12);
            memcpy(&inst->m_streakWords[e * MDL_STREAK_EMITTER_WORDS + 4], &b, 12);
        }

        const GrVec3 direction = WorldDirection({0, 1, 0});
        memcpy(slot.direction, &direction, 12);
    }
}

void IMdlBoneLight(CIModel* inst, MdlWalk* walk) {
    const CModelGeom* geom = inst->m_geom;
    // The number is used up even when the light is rejected below, so that later bones still get
    // their own lights.
    const uint32_t index = walk->light++;
    if (index >= geom->m_lightCount || index >= inst->m_lights.Count())
        return;
    const uint8_t* l = geom->m_lights + (uint64_t)index * MDL_LIGHT_BYTES;
    const GrVec3 v = Vec(l + 16);
    if (MdlLightIsDirectional(l))
        GrLightSetDirection(inst->m_lights[index], v, true);
    else
        GrLightSetPosition(inst->m_lights[index], v, true);
}

// Saves up elapsed time until MDL_CLOUD_STEP_TICKS are due, then sets the emitter switches and
// updates the clouds once with the whole sum. Returns false without clouds and true while time is
// being saved; after an update it is true if an emitter is on or a GrCloudUpdate call says so.
bool IMdlStepClouds(CIModel* inst, int32_t elapsed) {
    const CModelGeom* geom = inst->m_geom;
    if (!inst->m_clouds.Count())
        return false;
    const int64_t time = (int64_t)inst->m_cloudTime + elapsed;
    inst->m_cloudTime = time > INT32_MAX ? INT32_MAX : (int32_t)time;
    if (inst->m_cloudTime < MDL_CLOUD_STEP_TICKS)
        return true;
    // Emitter switches, cloud by cloud in emitter order.
    uint32_t first[256];
    uint32_t total = 0;
    // Bounded by the size of first; clouds past the 256th are not updated here.
    const uint32_t clouds = inst->m_clouds.Count() < 256 ? inst->m_clouds.Count() : 256;
    for (uint32_t c = 0; c < clouds; ++c) {
        // Running totals: clouds with 3, 2 and 4 emitters start at 0, 3 and 5 in the shared switch
        // array, and total ends at 9.
        first[c] = total;
        total += MdlRead32(geom->m_sClouds + (uint64_t)c * MDL_CLOUD_BYTES + 80);
    }
    uint32_t* on = ScratchWords(total);
    bool alive = false;
    for (uint32_t e = 0; e < geom->m_emitterCount; ++e) {
        const uint32_t cloud = geom->m_emitterCloud[e], ordinal = geom->m_emitterOrdinal[e];
        const uint32_t point = EmitterPoint(geom, e);
        // An ordinal beyond its cloud's count must not land in the next cloud's switches. With
        // starts 0, 3 and 5, ordinal 3 of cloud 0 gives 3, which is cloud 1's start, and is
        // skipped.
        if (cloud >= clouds || first[cloud] + ordinal >= total ||
            (cloud + 1 < clouds && first[cloud] + ordinal >= first[cloud + 1]))
            continue;
        const bool enabled = inst->m_clouds[cloud].word && point < inst->m_attachCount &&
                             inst->m_actionPoints[point].enabled;
        on[first[cloud] + ordinal] = enabled;
        alive |= enabled;
    }
    const float seconds = inst->m_cloudTime * SECONDS_PER_TICK;
    const GrVec3 wind = {IMdlWind()[0], IMdlWind()[1], IMdlWind()[2]};
    for (uint32_t c = 0; c < clouds; ++c) {
        const uint32_t count = (c + 1 < clouds ? first[c + 1] : total) - first[c];
        // The |= makes the call even when alive is already true; a || would leave later clouds
        // without their update.
        alive |= GrCloudUpdate(inst->m_clouds[c].cloud, seconds, &wind, count, count ? &on[first[c]] : nullptr);
    }
    inst->m_cloudTime = 0;
    return alive;
}

void IMdlStepCloths(CIModel* inst, int32_t elapsed, bool mayChangeDetail) {
    const CModelGeom* geom = inst->m_geom;
    const uint32_t count = inst->m_iCloths.Count() < geom->m_clothCount ? inst->m_iCloths.Count() : geom->m_clothCount;
    if (!count)
        return;
    uint32_t& state = inst->m_state;
    // Detail levels 2 and 4 use the reduced cloth. MDL_STATE_CLOTH_REDUCED remembers the last
    // setting, so GrClothSetLod is called on a change and not on each step.
    const bool reduced = (state & MDL_STATE_LEVEL_MASK) == 2 || (state & MDL_STATE_LEVEL_MASK) == 4;
    if (mayChangeDetail && reduced != ((state & MDL_STATE_CLOTH_REDUCED) != 0)) {
        for (uint32_t i = 0; i < count; ++i)
            GrClothSetLod(inst->m_iCloths[i], reduced ? 1 : 0);
        state = reduced ? state | MDL_STATE_CLOTH_REDUCED : state & ~MDL_STATE_CLOTH_REDUCED;
    }
    const float* f = IMdlWind();
    const float seconds = elapsed * SECONDS_PER_TICK;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = geom->m_cloths[i].record;
        const uint8_t rigidness = r[17];
        const float weight = MdlReadF32(r + 13);
        ASSERT_TEXT(rigidness > 0 && rigidness < 32, "pCloth->rigidness > 0 && pCloth->rigidness < 32");
        // A weight that cannot divide leaves the force as it is.
        const bool divides = weight > 0 && isfinite(weight);
        // With weight 2 and wind (100, 0, 0) the force is (50, 0, 1960). The other branch passes
        // the wind alone, without gravity.
        const GrVec3 force = divides ? GrVec3{f[0] / weight, f[1] / weight, f[2] / weight + GRAVITY * weight}
                                     : GrVec3{f[0], f[1], f[2]};
        // Cloths are numbered after the geos and the clouds: with 5 geos and 2 clouds, cloth 1 is
        // 8.
        GrClothUpdate(inst->m_iCloths[i], seconds, rigidness, inst->m_grModel,
                      geom->m_geoCount + geom->m_cloudCount + i, force, weight);
    }
}

void IMdlStepLightnings(CIModel* inst, int32_t elapsed) {
    const CModelGeom* geom = inst->m_geom;
    // The records of the systems lie one after another, so these indices run on from system to
    // system; 64 bits keep the sums with the stored counts from wrapping.
    uint64_t source = 0, target = 0;
    const float seconds = elapsed * SECONDS_PER_TICK;
    const uint32_t count = inst->m_iLightnings.Count() < geom->m_lightningSystemCount ? inst->m_iLightnings.Count()
                                                                                     : geom->m_lightningSystemCount;
    for (uint32_t i = 0; i < count; ++i) {
        HGrLightning lightning = inst->m_iLightnings[i];
        ASSERT_TEXT(lightning, "m_iLightnings[i]");
        const uint8_t* s = geom->m_lightningSystems + (uint64_t)i * MDL_LIGHTNING_BYTES;
        const uint32_t flags = MdlRead32(s + 0), sources = MdlRead32(s + 40), targets = MdlRead32(s + 44);
        // Leaves the function instead of trying the next system, whose records start where this
        // one's counts end.
        if (!lightning || source + sources > geom->m_lightningSourceCount ||
            target + targets > geom->m_lightningTargetCount)
            return;
        GrVec3 first = {inst->m_lightningPoints[0][0], inst->m_lightningPoints[0][1], inst->m_lightningPoints[0][2]};
        GrVec3 second = {inst->m_lightningPoints[1][0], inst->m_lightningPoints[1][1], inst->m_lightningPoints[1][2]};
        GrTransformPoints(W, true, 1, &first);
        GrTransformPoints(W, true, 1, &second);
        uint32_t sourceMask = 0, targetMask = 0;
        // An end at its attach slot; the mask bit says whether the slot is on.
        auto end = [&](const uint8_t* r, uint32_t index, uint32_t* mask, GrVec3* p) {
            const uint32_t point = MdlRead32(r);
            // False drops the end: nothing is set for it and its mask bit stays 0, while the loops
            // still step past its record.
            if (point >= inst->m_attachCount)
                return false;
            const MdlAttachState& slot = inst->m_actionPoints[point];
            *p = {slot.position[0], slot.position[1], slot.position[2]};
            // The mask has 32 bits, so a later end is still placed but gets no bit; a shift by 32
            // or more would be undefined.
            if (slot.enabled && index < 32)
                *mask |= 1u << index;
            return true;
        };
        for (uint32_t j = 0; j < sources; ++j, ++source) {
            const uint8_t* r = geom->m_lightningSources + source * MDL_LIGHTNING_SOURCE_BYTES;
            const uint32_t kind = MdlRead32(r + 4);
            GrVec3 p;
            if (!end(r, j, &sourceMask, &p))
                continue;
            if (flags & 2)
                p = first;
            GrLightningSetSource(lightning, j, kind <= 2 ? kind : 0, MdlReadF32(r + 8),
                                 {MdlReadF32(r + 12), MdlReadF32(r + 16)}, p, MdlRead32(r + 20));
        }
        for (uint32_t k = 0; k < targets; ++k, ++target) {
            const uint8_t* r = geom->m_lightningTargets + target * MDL_LIGHTNING_TARGET_BYTES;
            const uint32_t kind = MdlRead32(r + 4);
            GrVec3 p;
            if (!end(r, k, &targetMask, &p))
                continue;
            // Flag 2 takes the second point whole; flag 1 keeps the slot's x and y and takes just
            // the z.
            if (flags & 2)
                p = second;
            else if (flags & 1)
                p.z = second.z;
            GrLightningSetTarget(lightning, k, kind <= 2 ? kind : 0, {MdlReadF32(r + 8), MdlReadF32(r + 12)}, p);
        }
        GrLightningUpdate(lightning, seconds, sourceMask, targetMask);
    }
}

void IMdlStepStreaks(CIModel* inst, int32_t elapsed) {
    const CModelGeom* geom = inst->m_geom;
    const CModelSkel* skel = inst->m_skel;
    const uint32_t systems = inst->m_streaks.Count();
    if (!systems || geom->m_streakCount * MDL_STREAK_EMITTER_WORDS > inst->m_streakWords.Count())
        return;
    const float seconds = elapsed * SECONDS_PER_TICK;
    uint32_t* next = ScratchWords(systems);  // each system's emitters in order
    for (uint32_t k = 0; k < geom->m_streakCount; ++k) {
        const uint8_t* rec = geom->m_streaks + (uint64_t)k * MDL_STREAK_EMITTER_BYTES;
        const uint32_t system = MdlRead32(rec + 4), a = MdlRead32(rec + 12), b = MdlRead32(rec + 16);
        if (system >= systems)
            continue;
        // Counted before the points are checked, so a skipped emitter keeps its number: records of
        // systems 0, 1, 0 are emitters 0, 0 and 1.
        const uint32_t emitter = next[system]++;
        if (a >= inst->m_attachCount || b >= inst->m_attachCount)
            continue;
        const uint32_t slot =
            EffectSlot(geom, MdlReadI32(geom->m_streakSystems + (uint64_t)system * MDL_STREAK_SYSTEM_BYTES + 8));
        GrVec3 points[2] = {{inst->m_actionPoints[a].position[0], inst->m_actionPoints[a].position[1],
                             inst->m_actionPoints[a].position[2]},
                            {inst->m_actionPoints[b].position[0], inst->m_actionPoints[b].position[1],
                             inst->m_actionPoints[b].position[2]}};
        GrVec3 directions[2];
        memcpy(directions, &inst->m_streakWords[k * MDL_STREAK_EMITTER_WORDS + 1], sizeof(directions));
        GrTransformPush(W);
        if (IMdlModelHasSlot(inst->m_grModel, slot))
            GrModelLoadTransform(inst->m_grModel, slot);
        GrTransformPoints(W, true, 2, points);
        GrTransformNormals(W, true, 2, directions);
        GrStreakUpdateEmitter(inst->m_streaks[system], emitter, seconds, points[0], directions[0], points[1],
                              directions[1]);
        GrTransformPop(W, 1);

        // Track numbers count from 1; with 0 no colour is set.
        const uint32_t curve = inst->m_streakWords[k * MDL_STREAK_EMITTER_WORDS];
        if (curve && curve <= skel->m_colorTrackCount) {
            const MdlTrack& track = skel->m_colorTracks[curve - 1];
            int32_t time = inst->m_play.time;
            if (!(MdlRead32(rec + 0) & STREAK_COLOR_FOLLOWS_SEQUENCE) && track.count) {
                // Loops the model clock over the track's length: keys from 0 to 4000 and a clock
                // of 9500 give time 1500. A track without length, such as one with a single key,
                // stays at 0.
                const int64_t span = (int64_t)MdlReadI32(track.times + 4ull * (track.count - 1)) -
                                     MdlReadI32(track.times);
                time = span > 0 ? (int32_t)(IMdlModelTime() % span) : 0;
            }
            uint8_t c[4];
            IMdlEvalColor(track, time, inst->m_mtls.appliedAlpha / 255.0f, c);
            // Packed with alpha on top: c = {0x10, 0x20, 0x30, 0xFF} becomes 0xFF102030.
            GrStreakSetEmitterColor(inst->m_streaks[system], emitter,
                                    (uint32_t)c[3] << 24 | (uint32_t)c[0] << 16 | (uint32_t)c[1] << 8 | c[2]);
        }
    }
    for (HGrStreak s : inst->m_streaks)
        GrStreakUpdateBounds(s);
}

// Starts from the light record's own values and overrides those that have a curve. Behind the head
// of an animation lie four groups, colour, intensity, near and far, each stored as n times
// followed by n values.
void IMdlStepLights(CIModel* inst, int32_t time) {
    const CModelGeom* geom = inst->m_geom;
    for (uint32_t i = 0; i < geom->m_lightAnimCount; ++i) {
        const uint8_t* head = geom->m_lightAnims[i];
        // Light ids count from 1, so 0 is an error and id - 1 is the index.
        const uint32_t id = MdlRead32(head);
        if (!ALWAYS_TEXT(id, "anim->lightId") ||
            !ALWAYS_TEXT(id - 1 < geom->m_lightCount, "lightIndex<m_geom->m_lightCount") ||
            id - 1 >= inst->m_lights.Count())
            continue;
        const uint8_t* l = geom->m_lights + (uint64_t)(id - 1) * MDL_LIGHT_BYTES;
        uint8_t rgb[3] = {l[1], l[2], l[3]};
        float values[3] = {MdlReadF32(l + 4), MdlReadF32(l + 8), MdlReadF32(l + 12)};  // intensity, near, far
        const uint8_t* p = head + MDL_LIGHT_ANIM_HEAD_BYTES;
        for (uint32_t group = 0; group < 4; ++group) {
            const uint32_t n = MdlRead32(head + 8 + 4 * group);
            const uint32_t valueBytes = group ? 4 : 3;
            // Blending reads key k and the one after it, so a group needs two keys; with fewer,
            // the record's value stands.
            if (n >= 2) {
                uint32_t k;
                float f;
                IMdlKeyLookup(p, n, time, &k, &f);
                const uint8_t* v = p + 4ull * n + (uint64_t)valueBytes * k;
                if (!group) {
                    for (int c = 0; c < 3; ++c)
                        rgb[c] = (uint8_t)(v[c] + f * (v[3 + c] - v[c]));
                } else {
                    const float v0 = MdlReadF32(v), v1 = MdlReadF32(v + 4);
                    values[group - 1] = v0 + f * (v1 - v0);
                }
            }
            // Steps over the group whether it was used or not: two colour keys take 2 * (4 + 3) =
            // 14 bytes.
            p += (4ull + valueBytes) * n;
        }
        HGrLight light = inst->m_lights[id - 1];
        GrLightSetColor(light, rgb[0], rgb[1], rgb[2], values[0]);
        if (values[2] != 0 && !MdlLightIsDirectional(l))
            GrLightSetRange(light, values[1], values[2]);
    }
}

// Works through the instance's clouds and, by recursion, its attached children, and returns the
// largest value GrCloudRemoveEmitters gave: 1.5 and 0.4 here and 2.0 from a child make 2.0.
// Without clouds it is 0. The stop argument decides just whether the instances are marked
// MDL_INST_STOPPING.
float IMdlStopEmission(CIModel* inst, bool stop) {
    if (stop)
        inst->Flags() |= MDL_INST_STOPPING;
    float longest = 0;
    for (MdlCloudEntry& c : inst->m_clouds) {
        const float left = GrCloudRemoveEmitters(c.cloud);
        if (left > longest)
            longest = left;
    }
    for (uint32_t a = 0; a < inst->m_attachCount; ++a)
        if (TArray<CIModel*>* children = inst->m_actionPoints[a].children)
            for (CIModel* child : *children) {
                const float left = IMdlStopEmission(child, stop);
                if (left > longest)
                    longest = left;
            }
    return longest;
}
