// The model combiner: one combined matrix per group slot of a model, made
// from the world transforms the group follows.  A world transform that some
// group follows alone is written straight into that group's slot (a direct
// placement); every other world transform has a slot of its own, and a flat
// list of instructions (averages of four, three and two slots, then copies)
// fills the remaining group slots after transforms change.
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmodelint.h"

#include <string.h>

namespace {

// Closes each section of the instruction list. It also stands for "no group found yet" in the keys
// and for "the whole list ran" from RunInstructions, so no slot or word index may ever reach this
// value.
constexpr uint32_t END = 0xFFFFFFFFu;
// Weight of one transform in a placement key (transforms * ALONE_KEY - slot). While slots stay
// below 2^24, a key at or below ALONE_KEY means the group follows a single transform.
constexpr uint32_t ALONE_KEY = 1u << 24;

// Null counts mean one transform for each group, and null indices mean transform 0. The indices of
// all groups lie one after another, so a reader has to step through them by the counts.
struct GroupTables {
    uint32_t        groups;
    const uint32_t* counts;
    const uint32_t* indices;
    uint32_t        transforms;
};

// A submodel with neither geoset nor dynamic geometry still gets one group, following transform 0.
GroupTables TablesOf(const GrSubmodel& submodel) {
    GroupTables t = {1, nullptr, nullptr, 1};
    if (submodel.geoset) {
        t.groups = IGrGeosetGetGroupCount(submodel.geoset);
        IGrGeosetGetGroupTransforms(submodel.geoset, &t.counts, &t.indices);
        t.transforms = IGrGeosetGetTransformCount(submodel.geoset);
    } else if (submodel.dynamic) {
        t.groups = submodel.dynamic->m_groupCount;
        submodel.dynamic->GetGroupTables(&t.counts, &t.indices);
        t.transforms = submodel.dynamic->m_transformSlotCount;
    }
    return t;
}

// Geometry from files may name more transforms a group than the four the
// instruction sections take: the group follows its first four.
uint32_t GroupCount(const GroupTables& t, uint32_t group, bool report = false) {
    uint32_t n = t.counts ? t.counts[group] : 1;
    if (n > 4) {
        if (report)
            LogMsg(LOG_WARNING, "GrCombiner: group %u follows %u transforms; the first 4 are used", group, n);
        return 4;
    }
    return n < 1 ? 1 : n;
}

// An index out of range falls back to transform 0, which keeps lookups in the key and slot tables
// inside their bounds.
uint32_t TransformIndex(const GroupTables& t, uint32_t at, uint32_t limit) {
    uint32_t w = t.indices ? t.indices[at] : 0;
    return w < limit ? w : 0;
}

// Holds the world transforms while IGrCombinerUpdate rebuilds a bad list. All combiners share it,
// so two updates must not run at the same time.
TArray<GrMatrix> s_scratch{64};

// Element by element mean of n matrices: x offsets 3, 6 and 9 sum to 18 and give 6. The result is
// built in a local, so dst may also be one of the sources.
void Average(GrMatrix* dst, const GrMatrix* const* sources, uint32_t n) {
    static const float s_scale[5] = {0, 1, 0.5f, 0.33333334f, 0.25f};
    GrMatrix result;
    result.flags = 0;
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 4; ++c) {
            float sum = 0;
            for (uint32_t k = 0; k < n; ++k)
                sum += sources[k]->m[r][c];
            result.m[r][c] = sum * s_scale[n];
        }
    // A rotation or scale in any one source must show in the result, because IGrCombinerUpdate
    // picks its cheap bounds path from these flags.
    for (uint32_t k = 0; k < n; ++k)
        result.flags |= sources[k]->flags;
    *dst = result;
}

// Runs the list; the word index of the first bad instruction, or END.
uint32_t RunInstructions(CIGrCombiner* c) {
    const uint32_t* words = c->m_instructions.Ptr();
    uint32_t size = c->m_instructions.Count();
    uint32_t slots = c->m_combined.Count();
    uint32_t pos = 0;
    // The section decides the instruction's length: a destination slot, then 4, 3, 2 or 1 source
    // slots. Order within the list doesn't affect the result, since the built list never reads a
    // slot that another instruction writes.
    for (uint32_t sources = 4; sources >= 1; --sources) {
        while (pos < size && words[pos] != END) {
            if (size - pos < sources + 1)
                return pos;
            // All words are checked before the destination is written. A misplaced END fails here
            // too, being larger than any slot.
            for (uint32_t k = 0; k <= sources; ++k)
                if (words[pos + k] >= slots)
                    return pos;
            GrMatrix* dst = &c->m_combined[words[pos]];
            if (sources == 1) {
                *dst = c->m_combined[words[pos + 1]];
            } else {
                const GrMatrix* from[4];
                for (uint32_t k = 0; k < sources; ++k)
                    from[k] = &c->m_combined[words[pos + 1 + k]];
                Average(dst, from, sources);
            }
            pos += sources + 1;
        }
        // The words ran out before this section's END, so the last word is reported, or 0 for an
        // empty list.
        if (pos >= size)
            return pos ? pos - 1 : 0;
        ++pos;
    }
    // Words left over after the fourth END also count as a bad list.
    return pos == size ? END : pos;
}

// Lists shorter than 8 words are logged whole, longer ones from the bad instruction on, 8 words at
// most: at 10 of 14, words 10 to 13 are shown.
void ReportBadInstruction(const CIGrCombiner* c, uint32_t at, uint32_t userData) {
    uint32_t size = c->m_instructions.Count();
    LogMsg(LOG_WARNING, "GrCombiner: Invalid combine instruction at %u of %u for model 0x%x", at, size, userData);
    char line[160];
    uint32_t first = size < 8 ? 0 : at;
    uint32_t end = size < 8 ? size : (at + 8 < size ? at + 8 : size);
    int used = StrPrintf(line, sizeof(line), "%s", size < 8 ? "GrCombiner: All instructions: " : "GrCombiner: Instructions: ");
    for (uint32_t i = first; i < end && used > 0 && (size_t)used < sizeof(line); ++i)
        used += StrPrintf(line + used, sizeof(line) - used, "%08x ", c->m_instructions[i]);
    LogMsg(LOG_WARNING, "%s", line);
}

}  // namespace

// Lays out the slots, writes the instructions and collects the model space bounds. All matrices
// end up zero, so the world transforms must be set or restored before the next update.
void IGrCombinerBuild(CIGrCombiner* c, uint32_t count, GrSubmodel* submodels) {
    // World transforms and group ranges.
    uint32_t worldCount = 0;
    // One entry more than there are submodels: with 3 and 2 groups it holds 0, 3, 5, and submodel
    // s owns the slots from entry s up to, but not including, entry s + 1.
    c->m_groupRange.SetCount(count + 1);
    c->m_groupRange[0] = 0;
    for (uint32_t s = 0; s < count; ++s) {
        GroupTables t = TablesOf(submodels[s]);
        if (t.transforms > worldCount)
            worldCount = t.transforms;
        c->m_groupRange[s + 1] = c->m_groupRange[s] + t.groups;
    }
    uint32_t combinedTransformRange = c->m_groupRange[count];
    ASSERT_TEXT(combinedTransformRange, "combinedTransformRange");

    // The best group of each world transform: the one with the fewest
    // transforms, the later slot between equals.
    TArray<uint32_t> keys;
    keys.SetCount(worldCount);
    c->m_worldToCombined.SetCount(worldCount);
    // A transform that no group follows keeps END as its key and so gets a slot of its own below.
    for (uint32_t w = 0; w < worldCount; ++w)
        keys[w] = c->m_worldToCombined[w] = END;
    uint32_t totalTransformCount = 0;
    for (uint32_t s = 0; s < count; ++s) {
        GroupTables t = TablesOf(submodels[s]);
        uint32_t at = 0;
        for (uint32_t g = 0; g < t.groups; ++g) {
            uint32_t slot = c->m_groupRange[s] + g;
            uint32_t n = GroupCount(t, g, true);
            // Alone at slot 5 gives 16777211 and alone at slot 9 gives 16777207, so slot 9 wins.
            // Two transforms at slot 5 give 33554427 and lose to both.
            uint32_t key = n * ALONE_KEY - slot;
            for (uint32_t k = 0; k < n; ++k) {
                uint32_t w = TransformIndex(t, at + k, worldCount);
                if (key < keys[w]) {
                    keys[w] = key;
                    c->m_worldToCombined[w] = slot;
                }
            }
            // Steps by the stored count, not the clamped one: a group of 6 uses 4 indices, but the
            // next group's indices start 6 further on.
            at += t.counts ? t.counts[g] : 1;
            totalTransformCount += n;
        }
    }

    // A world transform followed alone by some group lands in that group's
    // slot.  Every other gets a slot of its own: sharing the slot of a group
    // that averages several would let the average overwrite what was set,
    // and reading the transform back would give the average.
    uint32_t next = combinedTransformRange;
    uint32_t directPlacements = 0;
    for (uint32_t w = worldCount; w-- > 0;) {
        if (keys[w] <= ALONE_KEY)
            ++directPlacements;
        else
            c->m_worldToCombined[w] = next++;
    }
    c->m_combined.SetCount(next);
    memset(c->m_combined.Ptr(), 0, (size_t)next * sizeof(GrMatrix));
    ASSERT(combinedTransformRange >= directPlacements);
    ASSERT(totalTransformCount >= combinedTransformRange);

    // Each group would cost one word plus its transforms, a directly placed one costs none of its
    // two, and four ENDs follow. Groups following {0}, {1} and {0, 1} give 3 + 4 - 4 + 4 = 7
    // words.
    uint32_t instructionCount = combinedTransformRange + totalTransformCount - 2 * directPlacements + 4;
    c->m_instructions.SetCount(0);
    for (uint32_t pass = 4; pass >= 1; --pass) {
        for (uint32_t s = 0; s < count; ++s) {
            GroupTables t = TablesOf(submodels[s]);
            uint32_t at = 0;
            for (uint32_t g = 0; g < t.groups; ++g) {
                uint32_t slot = c->m_groupRange[s] + g;
                uint32_t n = GroupCount(t, g);
                // A group following one transform still needs a copy when that transform was
                // placed elsewhere: if slots 0 and 2 both follow transform 0, it lands in slot 2
                // and slot 0 gets the instruction "0, 2".
                bool direct = n == 1 && c->m_worldToCombined[TransformIndex(t, at, worldCount)] == slot;
                if (n == pass && !direct) {
                    c->m_instructions.Add(slot);
                    for (uint32_t k = 0; k < n; ++k)
                        c->m_instructions.Add(c->m_worldToCombined[TransformIndex(t, at + k, worldCount)]);
                }
                at += t.counts ? t.counts[g] : 1;
            }
        }
        // Added even when the section is empty, since RunInstructions tells the sections apart
        // only by counting ENDs.
        c->m_instructions.Add(END);
    }
    ASSERT_TEXT(c->m_instructions.Count() == instructionCount, "instruction == instructionCount");

    // Bounds in model space.
    c->m_combinedBound.SetCount(combinedTransformRange);
    c->m_combinedTransformedBound.SetCount(combinedTransformRange);
    c->m_dynasetToBound.SetCount(0);
    for (uint32_t s = 0; s < count; ++s) {
        uint32_t first = c->m_groupRange[s], end = c->m_groupRange[s + 1];
        if (submodels[s].geoset) {
            IGrGeosetGetGroupBounds(submodels[s].geoset, &c->m_combinedBound[first]);
        } else {
            for (uint32_t i = first; i < end; ++i)
                c->m_combinedBound[i] = submodels[s].dynamic ? submodels[s].dynamic->m_bound : GrBound{};
            if (submodels[s].dynamic)
                c->m_dynasetToBound.Add({submodels[s].dynamic, first});
        }
    }
    c->m_combinedDirty = 1;
}

// Returns what was set, not an average, because no instruction writes to a world transform's slot.
// The order is by world transform, so the copy stays usable after a rebuild changes the slots.
void IGrCombinerSaveTransforms(const CIGrCombiner* c, TArray<GrMatrix>* saved) {
    uint32_t count = c->m_worldToCombined.Count();
    saved->SetCount(count);
    for (uint32_t w = count; w-- > 0;)
        (*saved)[w] = c->m_combined[c->m_worldToCombined[w]];
}

// Surplus matrices are ignored, and transforms past count keep what their slots hold, which is
// zero right after a build.
void IGrCombinerRestoreTransforms(CIGrCombiner* c, uint32_t count, const GrMatrix* saved) {
    uint32_t n = count < c->m_worldToCombined.Count() ? count : c->m_worldToCombined.Count();
    for (uint32_t w = 0; w < n; ++w)
        c->m_combined[c->m_worldToCombined[w]] = saved[w];
    c->m_combinedDirty = 1;
}

// The matrices match the current transforms only after IGrCombinerUpdate has run. The pointer
// leads into the combiner's own array, so fetch it again after a rebuild.
const GrMatrix* IGrCombinerGetRange(const CIGrCombiner* c, uint32_t submodel, uint32_t* count) {
    uint32_t offset = c->m_groupRange[submodel];
    *count = c->m_groupRange[submodel + 1] - offset;
    ASSERT(offset + *count <= c->m_combinedBound.Count());
    return c->m_combined.Ptr() + offset;
}

// Call only when transforms have changed or there is dynamic geometry. Matrices come first, then
// the sphere of each group, then the world bound of each submodel, each step reading the one
// before.
void IGrCombinerUpdate(CIGrCombiner* c, uint32_t count, GrSubmodel* submodels, uint32_t userData) {
    ASSERT(c->m_combinedDirty || c->m_dynasetToBound.Count());
    if (c->m_combinedDirty) {
        c->m_combinedDirty = 0;
        uint32_t bad = RunInstructions(c);
        if (bad != END) {
            // A corrupt list is never run past the bad word: it is reported,
            // rebuilt with the world transforms kept, and run again.
            ReportBadInstruction(c, bad, userData);
            IGrCombinerSaveTransforms(c, &s_scratch);
            IGrCombinerBuild(c, count, submodels);
            IGrCombinerRestoreTransforms(c, s_scratch.Count(), s_scratch.Ptr());
            // Restoring set the flag again, but the run that follows brings the slots up to date.
            c->m_combinedDirty = 0;
            RunInstructions(c);
        }
    }
    // Done even when no transform changed, as dynamic geometry can change its bound by itself.
    for (const CIGrCombiner::DynBound& entry : c->m_dynasetToBound)
        c->m_combinedBound[entry.slot] = entry.geometry->m_bound;
    ASSERT_TEXT(c->m_combinedTransformedBound.Count(), "m_combinedTransformedBound.Count()");
    ASSERT_TEXT(c->m_combinedTransformedBound.Count() == c->m_combinedBound.Count(),
                "m_combinedTransformedBound.Count() == m_combinedBound.Count()");
    for (uint32_t i = c->m_combinedBound.Count(); i-- > 0;) {
        const GrBound& b = c->m_combinedBound[i];
        const GrMatrix& m = c->m_combined[i];
        GrSphere& out = c->m_combinedTransformedBound[i];
        // A matrix that only moves leaves the radius alone, so adding the offset to the centre is
        // enough.
        if (!(m.flags & (GR_MATRIX_ROTATE | GR_MATRIX_SCALE))) {
            out = {b.centre.x + m.m[0][3], b.centre.y + m.m[1][3], b.centre.z + m.m[2][3], b.m_sphereRadius};
        } else {
            GrVec3 p = GrMatrixTransformPoint(m, b.centre);
            // The largest scale keeps the sphere around its contents under uneven scaling: radius
            // 2 with scales 1, 3 and 1 becomes 6.
            out = {p.x, p.y, p.z, b.m_sphereRadius * GrMatrixGetMaxScale(m)};
        }
    }
    for (uint32_t s = 0; s < count; ++s) {
        uint32_t first = c->m_groupRange[s], n = c->m_groupRange[s + 1] - first;
        GrBound& bound = submodels[s].worldBound;
        const GrMatrix& m = c->m_combined[first];
        // A single group that is only moved keeps its whole bound with a shifted centre, instead
        // of one rebuilt from a sphere.
        if (n == 1 && !(m.flags & (GR_MATRIX_ROTATE | GR_MATRIX_SCALE))) {
            bound = c->m_combinedBound[first];
            bound.centre = {bound.centre.x + m.m[0][3], bound.centre.y + m.m[1][3], bound.centre.z + m.m[2][3]};
        } else if (n) {
            // The cast reads each GrSphere as four floats, centre then radius, so that layout must
            // not change. A submodel without groups keeps its old worldBound.
            GrBoundFromSpheres(&bound, n, (const float (*)[4])&c->m_combinedTransformedBound[first]);
        }
    }
}
