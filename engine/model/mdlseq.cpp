// The sequence API of model instances: playing by id or index with the
// automatic crossfade, explicit blends, layers on the bones of deformer
// sets, children following their parent, the fallback table and the
// queries; and what a playing sequence triggers: sound emitters, timed
// attachments, and the per-frame update of the instance's sounds.
#include "engine/model/mdlanim.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/model/mdlload.h"
#include "engine/model/mdlsound.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Size of the name and path buffers below. ResolvePath is given no length, so this must not drop
// below what IMdlFileRelativePath can write.
constexpr uint32_t NAME_CHARS = 260;
// The second value is the first plus 0x2000; instance flag 0x8 chooses it in IMdlFireSounds.
constexpr uint32_t EVENT_SOUND_FLAGS = 0x801, EVENT_SOUND_FLAGS_PASSED = 0x2801;

// The table is set once: made blocks a second set until IMdlResetSequenceFallbacks. The pairs hold
// no id twice, and the binary search needs their order.
struct Fallbacks {
    bool                          made = false;
    TArray<ModelSequenceFallback> pairs;  // sorted by id
};

Fallbacks& F() {
    static Fallbacks s_fallbacks;
    return s_fallbacks;
}

// The first record not below the id.
uint32_t LowerBound(const CModelSkel* skel, uint32_t id) {
    // Needs the records sorted by id, where repeats are allowed. With ids 1, 4, 4, 9, a search for
    // 4 gives 1, for 5 gives 3, and for 10 gives 4, the count itself, so callers must check the
    // bound before reading.
    uint32_t lo = 0, hi = skel->m_seqCount;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (skel->m_sequences[mid].id < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

const MdlSequence* Find(const CModelSkel* skel, uint32_t id) {
    const uint32_t at = LowerBound(skel, id);
    return at < skel->m_seqCount && skel->m_sequences[at].id == id ? &skel->m_sequences[at] : nullptr;
}

// A pair holding MODEL_NO_FALLBACK counts the same as no pair. The output is written only when the
// result is true.
bool FallbackOf(uint32_t id, uint32_t* fallback) {
    const ModelSequenceFallback* pair = F().pairs.SortedFind(id);
    if (!pair || pair->fallback == MODEL_NO_FALLBACK)
        return false;
    *fallback = pair->fallback;
    return true;
}

// Tries the id, then its fallback, then settles for the first record. The fallback is followed one
// step and not chained. The skeleton must have at least one sequence, which callers check first;
// given that, the result is not null.
const MdlSequence* FindWithFallback(const CModelSkel* skel, uint32_t id) {
    if (const MdlSequence* q = Find(skel, id))
        return q;
    uint32_t fallback;
    if (FallbackOf(id, &fallback))
        if (const MdlSequence* q = Find(skel, fallback))
            return q;
    return &skel->m_sequences[0];
}

// Declared ahead because it and PlayRecord call each other: a child that follows its parent passes
// the change on to its own children.
void FollowParent(CIModel* parent, uint32_t id);

// Makes the record the primary sequence and decides what fades out as the secondary. Either the
// blend is cleared, or the old primary becomes the secondary, or a blend still at half weight or
// more is left running.
void PlayRecord(CIModel* inst, const MdlSequence* record, uint32_t playFlags) {
    uint32_t& flags = inst->Flags();
    // The same record with KEEP changes the flags alone. Its time, the blend and the children go
    // on undisturbed.
    if ((playFlags & MODEL_PLAY_KEEP) && inst->m_play.sequence == record) {
        inst->m_play.flags = playFlags;
        flags |= MDL_INST_DIRTY;
        return;
    }
    // The secondary's present share: its ratio times the ramp curve at the elapsed time. It reads
    // the blend fields when called, so it must be called before they are overwritten.
    const auto runningWeight = [&] {
        return inst->m_blendRatio *
               IMdlBlendWeight(inst->m_blendElapsed, inst->m_rampIn, inst->m_rampOut, inst->m_blendTime);
    };
    // Clears an explicit blend as well, so ModelBlendSequence is free to start another.
    if (playFlags & MODEL_PLAY_NO_CROSSFADE) {
        inst->m_blendRatio = 0;
        inst->m_blendElapsed = 0;
        inst->m_blendTime = 0;
        flags &= ~MDL_INST_EXPLICIT_BLEND;
    } else if (flags & MDL_INST_EXPLICIT_BLEND) {
        // The blended sequence gives way: the old primary fades out from
        // the blend's present weight.
        const float a = runningWeight();
        // At half weight or more the explicit blend is left as it is. With a at 0.3 the ratio
        // becomes 0.7 and the blend time 0.06 seconds in ticks.
        if (a < 0.5f) {
            inst->m_secondary = inst->m_play;
            inst->m_blendRatio = 1 - a;
            inst->m_blendTime = inst->m_rampOut = (int32_t)(a * 0.2f * MDL_TICKS_PER_SECOND);
            inst->m_rampIn = 0;
        }
    } else if (inst->m_blendElapsed >= inst->m_blendTime || runningWeight() < 0.5f) {
        // Reached when no fade is running or when the fading sequence is under half weight.
        // Otherwise the old secondary stays, since it still makes up most of the pose, and the
        // primary that had barely come in is replaced without joining the fade.
        inst->m_secondary = inst->m_play;
        inst->m_blendRatio = 1;
        inst->m_blendTime = MDL_CROSSFADE_TICKS;
        inst->m_rampIn = 0;
        inst->m_rampOut = MDL_CROSSFADE_TICKS;
        inst->m_blendElapsed = 0;
    }
    // Must come after the old m_play has been saved as the secondary. MODEL_PLAY_AT_END starts the
    // record on its last tick.
    inst->m_play = {playFlags, (playFlags & MODEL_PLAY_AT_END) ? record->endTime : record->startTime, record};
    flags |= MDL_INST_DIRTY;
    // Passes the id of the record in play, which after a fallback is not the id that was asked
    // for.
    FollowParent(inst, record->id);
}

// Goes down the tree through PlayRecord. Each following child looks the id up in its own skeleton,
// so it may end on its own fallback or first record.
void FollowParent(CIModel* parent, uint32_t id) {
    if (!parent->m_childCount)
        return;
    const CModelSkel* skel = parent->m_skel;
    for (uint32_t a = 0; a < parent->m_attachCount; ++a) {
        TArray<CIModel*>* children = parent->m_actionPoints[a].children;
        // The instance can have more attachment slots than its skeleton has points; those slots
        // get key 0. A point record is 24 bytes with its key in the first word.
        const uint32_t key =
            a < skel->m_attachPointCount ? MdlRead32(skel->m_attachPoints + 24ull * a) : 0;
        for (unsigned k = 0; children && k < children->Count(); ++k) {
            CIModel* child = (*children)[k];
            // The sequence count is tested here because FindWithFallback may return record 0.
            if (!(child->Flags() & MDL_INST_FOLLOW_SEQUENCE) || !child->m_skel || !child->m_skel->m_seqCount)
                continue;
            // The child goes on with its own play flags, not its parent's. The added KEEP stops a
            // child that is already on the chosen record from starting over.
            uint32_t flags = child->m_play.flags;
            if (key == MDL_FOLLOW_KEEP_KEY || (child->Flags() & MDL_INST_TRANSIENT))
                flags |= MODEL_PLAY_KEEP;
            PlayRecord(child, FindWithFallback(child->m_skel, id), flags);
        }
    }
}

// Null also when the model has no skeleton or no sequences, so the callers can use
// FindWithFallback and index the records.
CIModel* Sequenced(HModel model) {
    CIModel* inst = IModelFromHandle(model);
    return inst && inst->m_skel && inst->m_skel->m_seqCount ? inst : nullptr;
}

void LogName(const CIModel* inst, wchar_t* name) { IModelDisplayName(inst, name, NAME_CHARS); }

// The deformer set of (sequence id, key) in the skeleton: a list whose head
// words are the id, the key, a reserved word and the bone count.
const uint8_t* FindDeformers(const CModelSkel* skel, uint32_t id, uint32_t key) {
    // Needs the lists sorted by id and then by key. With (5,0), (5,2), (7,0), a search for (5,1)
    // stops at (5,2) and the final comparison turns that into null.
    uint32_t lo = 0, hi = skel->m_indexListCount;
    auto less = [&](uint32_t i) {
        const uint8_t* h = skel->m_indexLists[i];
        const uint32_t hid = MdlRead32(h), hkey = MdlRead32(h + 4);
        return hid < id || (hid == id && hkey < key);
    };
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (less(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == skel->m_indexListCount)
        return nullptr;
    const uint8_t* h = skel->m_indexLists[lo];
    return MdlRead32(h) == id && MdlRead32(h + 4) == key ? h : nullptr;
}

int CompareBones(const void* a, const void* b) {
    // Compared and not subtracted, since an unsigned difference may not fit the int result.
    const uint32_t x = ((const MdlLayerEntry*)a)->bone, y = ((const MdlLayerEntry*)b)->bone;
    return x < y ? -1 : x > y ? 1 : 0;
}

// A layer is stored as one entry per bone, all pointing at the same record. Adding a record that
// is already layered changes its flags and, without KEEP, its time; the weight given is not
// applied then, and ModelSetSequenceLayerWeight is the way to change it.
void AddLayer(CIModel* inst, const MdlSequence* record, uint32_t key, float weight, uint32_t playFlags) {
    weight = weight > 0 ? (weight < 1 ? weight : 1) : 0;  // NaN as 0
    bool found = false;
    // Runs through the whole list without stopping at a match, because the record has an entry for
    // each of its bones.
    for (MdlLayerEntry& e : inst->m_layers)
        if (e.play.sequence == record) {
            found = true;
            e.play.flags = playFlags;
            if (!(playFlags & MODEL_PLAY_KEEP))
                e.play.time = record->startTime;
        }
    if (found) {
        inst->Flags() |= MDL_INST_DIRTY;
        return;
    }
    // The set is looked up in the skeleton found for the record, while the bones are checked below
    // against the instance's own skeleton.
    const CModelSkel* skel = IMdlSequenceSkeleton(inst, record);
    const uint8_t* set = skel ? FindDeformers(skel, record->id, key) : nullptr;
    if (!set) {
        wchar_t name[NAME_CHARS];
        LogName(inst, name);
        LogMsg(LOG_FAILURE, L"model %s has no deformers for sequence 0x%x:%d", name, record->id, (int)key);
        return;
    }
    // The count is the fourth header word, so the bone numbers start at byte 16.
    const uint32_t count = MdlRead32(set + 12);
    for (uint32_t i = 0; i < count; ++i) {
        // Bones are stored counting from 1: a stored 3 means bone 2. A stored 0 wraps to
        // 0xFFFFFFFF and so fails the range test below.
        const uint32_t bone = MdlRead32(set + 16 + 4ull * i) - 1;
        // A bone the skeleton does not have moves nothing.
        if (bone < inst->m_skel->m_geoAnimCount)
            inst->m_layers.Add({{playFlags, record->startTime, record}, bone, weight});
    }
    // The new entries went in at the end, so the list is sorted again to keep the entries of one
    // bone side by side across layers.
    if (inst->m_layers.Count() > 1)
        qsort(inst->m_layers.Ptr(), inst->m_layers.Count(), sizeof(MdlLayerEntry), CompareBones);
    inst->Flags() |= MDL_INST_DIRTY;
}

// A sound or attachment path of the model's files: kept for an archive
// file id, else taken relative to the model's folder (unsafe or absolute
// names refused).
bool ResolvePath(const CIModel* inst, const wchar_t* path, wchar_t* out) {
    return IMdlFileRelativePath(inst->m_skel->m_name, path, out);
}

}  // namespace

// ---- triggers ----

void IMdlFireSounds(CIModel* inst, const MdlPlayState* state, int64_t from, int64_t to) {
    // Starts the sounds whose time lies in the window from up to but not including to, so windows
    // that meet end to end fire an emitter once. Emitters refer to records by index, so a record
    // from outside this skeleton's own array gives no sound.
    const CModelSkel* skel = inst->m_skel;
    const MdlSoundCalls* calls = IMdlSoundCalls();
    if (!calls || !skel->m_soundEmitterCount || (inst->Flags() & MDL_INST_NO_SOUND) || from >= to ||
        state->sequence < skel->m_sequences || state->sequence >= skel->m_sequences + skel->m_seqCount)
        return;
    const uint32_t s = (uint32_t)(state->sequence - skel->m_sequences);
    // Finds the first emitter of the sequence. m_soundSequences holds the record index for each
    // emitter in rising order, and a sequence may own a run of several.
    uint32_t lo = 0, hi = skel->m_soundEmitterCount;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (MdlRead32(skel->m_soundSequences + 4ull * mid) < s)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (uint32_t i = lo; i < skel->m_soundEmitterCount && MdlRead32(skel->m_soundSequences + 4ull * i) == s; ++i) {
        const uint8_t* e = skel->m_soundEmitters + (uint64_t)i * MDL_SOUND_EMITTER_BYTES;
        const int32_t time = MdlReadI32(e);
        // Ends the search, which relies on each run being sorted by time. For a window of 100 to
        // 200, an emitter at 100 fires and one at 200 waits for the next window.
        if (time >= to)
            break;
        if (time < from)
            continue;
        ASSERT_TEXT(MdlRead32(e + 4) < skel->m_soundPaths.count, "pathIndex<m_skel->m_soundPathCount");
        IMdlStartSound(inst, e, (inst->Flags() & 0x8) ? EVENT_SOUND_FLAGS_PASSED : EVENT_SOUND_FLAGS,
                       &inst->m_eventSounds);
    }
}

// Starts one sound and adds it to the list. On a bad path or a failed start it returns false and
// the list is unchanged. In the emitter record the path index is at byte 4, a float for play3d at
// 8 and three 16-bit offsets from 12.
bool IMdlStartSound(CIModel* inst, const uint8_t* emitter, uint32_t flags, TArray<MdlSound>* list) {
    const CModelSkel* skel = inst->m_skel;
    const MdlSoundCalls* calls = IMdlSoundCalls();
    const uint32_t path = MdlRead32(emitter + 4);
    wchar_t resolved[NAME_CHARS];
    if (!calls || path >= skel->m_soundPaths.count || !ResolvePath(inst, skel->m_soundPaths.strings[path], resolved))
        return false;
    MdlSound sound = {};
    // The cast restores the sign: a stored 0xFFFF is an offset of -1.
    for (int k = 0; k < 3; ++k)
        sound.offset[k] = (int16_t)MdlRead16(emitter + 12 + 2 * k);
    float world[3];
    IMdlPlacementToWorld(inst, sound.offset, world);
    sound.sound = calls->play3d(resolved, flags, world, MdlReadF32(emitter + 8));
    if (!sound.sound)
        return false;
    // The list holds the handle from here on, and IMdlUpdateSounds closes it. The offset is kept
    // with it so that the position can be worked out again as the model moves.
    list->Add(sound);
    // ModelSetSoundVar reaches the sounds running at that moment, so a new one is given the stored
    // variables here.
    for (const MdlSoundVar& v : inst->m_soundVars)
        calls->setScriptVar(sound.sound, v.key, v.value);
    inst->Flags() |= MDL_INST_SOUNDS;
    return true;
}

void IMdlFireAttachments(CIModel* inst, const MdlPlayState* state, int64_t from, int64_t to) {
    // The times and records come from the skeleton of the playing sequence, but the path index is
    // looked up in the instance's own path list.
    const CModelSkel* timeline = IMdlSequenceSkeleton(inst, state->sequence);
    const CModelSkel* own = inst->m_skel;
    if (!timeline || !timeline->m_timedAttachCount || from >= to)
        return;
    // Checks every entry, so the times need not be in order. Records whose first word is not zero
    // are passed over.
    for (uint32_t i = 0; i < timeline->m_timedAttachCount; ++i) {
        const int32_t t = MdlReadI32(timeline->m_timedAttachTimes + 4ull * i);
        const uint8_t* record = timeline->m_timedAttachments + (uint64_t)i * MDL_TIMED_ATTACH_BYTES;
        if (t < from || t >= to || MdlRead32(record))
            continue;
        const uint32_t path = MdlRead32(record + 4);
        wchar_t resolved[NAME_CHARS];
        if (path >= own->m_attachmentPaths.count || !ResolvePath(inst, own->m_attachmentPaths.strings[path], resolved))
            continue;
        static const float s_origin[3] = {0, 0, 0};
        HModel child = ModelCreatePlain(resolved, s_origin);
        CIModel* c = child ? IModelFromHandle(child) : nullptr;
        // The child names its own attachment point through its skeleton's link key. Key 0, or a
        // child without a skeleton, means it is not linked.
        const uint32_t key = c && c->m_skel ? c->m_skel->m_linkKey : 0;
        // An entry at MDL_PERMANENT_TIME is linked without the transient flag, and such a child is
        // linked even when it is not valid.
        const uint32_t linkFlags = t == MDL_PERMANENT_TIME ? 0u : (uint32_t)MODEL_LINK_TRANSIENT;
        // A file that did not load cannot be a transient child: it would
        // never end.  It is logged and dropped.
        if (key && (c->Valid() || !linkFlags)) {
            ModelLinkInstance(inst, key, c, linkFlags);
        } else if (key) {
            wchar_t name[NAME_CHARS];
            LogName(inst, name);
            LogMsg(LOG_WARNING, L"Model %s: attachment '%s' did not load; not linked", name, resolved);
        }
        // This handle is closed whether or not the child was linked, so a linked child lives on
        // through its link and not through this handle.
        if (child)
            HandleClose(child);
    }
}

// Moves the running sounds with the model and drops those that have ended. The flag is cleared
// first and set again by each sound that accepts its new position, so it ends up clear when none
// is left.
void IMdlUpdateSounds(CIModel* inst) {
    const MdlSoundCalls* calls = IMdlSoundCalls();
    inst->Flags() &= ~MDL_INST_SOUNDS;
    for (TArray<MdlSound>* list : {&inst->m_eventSounds, &inst->m_ambientSounds}) {
        for (unsigned i = 0; i < list->Count();) {
            MdlSound& s = (*list)[i];
            float world[3];
            IMdlPlacementToWorld(inst, s.offset, world);
            // A false result means the sound is over. With no sound calls in place, every sound in
            // both lists is closed and removed.
            if (calls && calls->setPosition(s.sound, world)) {
                inst->Flags() |= MDL_INST_SOUNDS;
                ++i;
            } else {
                HandleClose(s.sound);
                // The next sound moves into this slot, so i stays. The reference s must not be
                // used after this.
                list->RemoveAt(i);
            }
        }
    }
}

void IModelPlaySequenceId(CIModel* inst, uint32_t id, uint32_t playFlags) {
    // A model without a skeleton or sequences ignores the call, which keeps FindWithFallback off
    // an empty table.
    if (inst->m_skel && inst->m_skel->m_seqCount)
        PlayRecord(inst, FindWithFallback(inst->m_skel, id), playFlags);
}

// ---- the API ----

void ModelPlaySequence(HModel model, uint32_t sequenceId, uint32_t playFlags) {
    if (CIModel* inst = Sequenced(model))
        IModelPlaySequenceId(inst, sequenceId, playFlags);
}

void ModelPlaySequenceIndex(HModel model, uint32_t index, uint32_t playFlags) {
    CIModel* inst = Sequenced(model);
    if (!inst)
        return;
    // An index has no fallback: one out of range is reported and nothing changes.
    if (ALWAYS_TEXT(index < inst->m_skel->m_seqCount, "seqIndex < m_skel->m_seqCount"))
        PlayRecord(inst, &inst->m_skel->m_sequences[index], playFlags);
}

// Lays a sequence over the primary for a limited time, using the secondary slot. The call is
// refused while another explicit blend is marked on the instance, so the first one is not cut
// short.
int ModelBlendSequence(HModel model, uint32_t index, float startOffset, float blendTime, float rampIn,
                       float rampOut, float ratio) {
    CIModel* inst = IModelFromHandle(model);
    if (!inst)
        return 0;
    const int32_t offset = IMdlSecondsToTicks(startOffset), time = IMdlSecondsToTicks(blendTime);
    const int32_t in = IMdlSecondsToTicks(rampIn), out = IMdlSecondsToTicks(rampOut);
    // Written so that NaN fails both comparisons and is refused.
    const bool ratioOk = ratio > 0 && ratio <= 1.0f;
    // The sum is made in 64 bits, since two large ramps could overflow 32. Ramps of 0.2 and 0.3
    // seconds just fit a blend of 0.5.
    const bool rampsOk = in >= 0 && out >= 0 && (int64_t)in + out <= time;
    ASSERT_TEXT(ratioOk, "blendRatio > 0 && blendRatio <= 1.0f");
    ASSERT_TEXT(rampsOk, "rampInTime+rampOutTime<=blendTime");
    // The asserts above report bad values; this test is what turns the call away before anything
    // is changed.
    if (!ratioOk || !rampsOk || !inst->m_skel || !inst->m_skel->m_seqCount ||
        (inst->Flags() & MDL_INST_EXPLICIT_BLEND))
        return 0;
    if (!ALWAYS_TEXT(index < inst->m_skel->m_seqCount, "seqIndex < m_skel->m_seqCount"))
        return 0;
    const MdlSequence* record = &inst->m_skel->m_sequences[index];
    inst->m_blendTime = time;
    inst->m_blendRatio = ratio;
    inst->m_rampIn = in;
    inst->m_rampOut = out;
    inst->m_blendElapsed = 0;
    // Added in 64 bits and then held to the end. A start of 1000 with offset 500 and end 1200
    // gives 1500, which becomes 1200.
    const int64_t start = (int64_t)record->startTime + offset;
    inst->m_secondary = {0, (int32_t)(start < record->endTime ? start : record->endTime), record};
    // The explicit flag makes the next PlayRecord weigh this blend before it takes over the
    // secondary slot.
    inst->Flags() |= MDL_INST_DIRTY | MDL_INST_EXPLICIT_BLEND;
    FollowParent(inst, record->id);
    return 0;
}

void ModelAddSequenceLayer(HModel model, uint32_t sequenceId, float weight, uint32_t playFlags) {
    CIModel* inst = Sequenced(model);
    if (!inst)
        return;
    // Looks for the exact id. A fallback or the first record would put an unrelated layer on the
    // bones.
    const MdlSequence* record = Find(inst->m_skel, sequenceId);
    if (!record) {
        wchar_t name[NAME_CHARS];
        LogName(inst, name);
        LogMsg(LOG_FAILURE, L"model %s has no deformers for sequence 0x%x", name, sequenceId);
        return;
    }
    AddLayer(inst, record, 0, weight, playFlags);
}

namespace {

// Changes every layered entry of the first record with the id.
template <class F> void ChangeSequenceLayer(HModel model, uint32_t sequenceId, F change) {
    // If the id is repeated in the skeleton, only the first record with it is matched, the same
    // one ModelAddSequenceLayer uses.
    CIModel* inst = Sequenced(model);
    const MdlSequence* record = inst ? Find(inst->m_skel, sequenceId) : nullptr;
    if (!record)
        return;
    for (MdlLayerEntry& e : inst->m_layers)
        if (e.play.sequence == record)
            change(record, &e);
    inst->Flags() |= MDL_INST_DIRTY;
}

// Holds the value within 0 to 1; NaN fails the first comparison and gives 0.
float LayerFraction(float value) { return value > 0 ? (value < 1 ? value : 1) : 0; }

}  // namespace

void ModelSetSequenceLayerTime(HModel model, uint32_t sequenceId, float fraction) {
    fraction = LayerFraction(fraction);
    ChangeSequenceLayer(model, sequenceId, [fraction](const MdlSequence* record, MdlLayerEntry* e) {
        // With start 1000, end 3000 and fraction 0.25 the time becomes 1500. The length is taken
        // in 64 bits because the difference of two 32-bit times may not fit in 32.
        e->play.time = (int32_t)(record->startTime + (int64_t)(fraction * ((int64_t)record->endTime - record->startTime)));
    });
}

void ModelSetSequenceLayerWeight(HModel model, uint32_t sequenceId, float weight) {
    weight = LayerFraction(weight);
    ChangeSequenceLayer(model, sequenceId, [weight](const MdlSequence*, MdlLayerEntry* e) { e->weight = weight; });
}

void ModelRemoveSequenceLayer(HModel model, uint32_t sequenceId) {
    CIModel* inst = Sequenced(model);
    const MdlSequence* record = inst ? Find(inst->m_skel, sequenceId) : nullptr;
    if (!record)
        return;
    // Removes the layer's entry on each bone. RemoveAt brings the next entry into slot i, so i
    // advances only past an entry that is kept.
    for (unsigned i = 0; i < inst->m_layers.Count();) {
        if (inst->m_layers[i].play.sequence == record)
            inst->m_layers.RemoveAt(i);
        else
            ++i;
    }
    inst->Flags() |= MDL_INST_DIRTY;
}

// Gives the run of records sharing the id. With ids 1, 4, 4, 9, asking for 4 gives start 1 and
// count 2; asking for 5 gives count 0 and start 3, the place where it would go. Both outputs are
// left alone when the handle gives no instance.
void ModelFindSequences(HModel model, uint32_t sequenceId, uint32_t* count, uint32_t* startIndex) {
    CIModel* inst = IModelFromHandle(model);
    if (!ALWAYS_TEXT(count, "seqCount") || !ALWAYS_TEXT(startIndex, "seqStartIndex") || !inst)
        return;
    const CModelSkel* skel = inst->m_skel;
    uint32_t at = LowerBound(skel, sequenceId), n = 0;
    while (at + n < skel->m_seqCount && skel->m_sequences[at + n].id == sequenceId)
        ++n;
    *startIndex = at;
    *count = n;
}

void ModelQuerySequence(HModel model, uint32_t index, ModelSequenceInfo* data) {
    CIModel* inst = IModelFromHandle(model);
    if (!ALWAYS_TEXT(data, "data") || !inst)
        return;
    const CModelSkel* skel = inst->m_skel;
    *data = {};
    if (!skel->m_seqCount)
        return;
    // An index out of range is logged and answered with the first sequence, so the caller still
    // gets usable data. A model without sequences has already returned zeros.
    if (index >= skel->m_seqCount) {
        wchar_t name[NAME_CHARS];
        LogName(inst, name);
        LogMsg(LOG_WARNING, L"Attempt to query invalid sequence %d on model %s", (int)index, name);
        index = 0;
    }
    const MdlSequence& q = skel->m_sequences[index];
    data->id = q.id;
    // Ticks to seconds: a length of 250000 gives 2.5. The subtraction is done in 64 bits so that
    // it cannot overflow.
    data->duration = (float)((int64_t)q.endTime - q.startTime) * 0.00001f;
    data->speed = q.speed;
}

// The markers belong to the skeleton's record and are not copied, so the caller must not free them
// or use them after that record is emptied. The count is zeroed before the lookup, so a failed
// call leaves 0 with the null result.
const ModelMarker* ModelGetSequenceMarkers(HModel model, uint32_t index, uint32_t* count) {
    CIModel* inst = IModelFromHandle(model);
    if (!ALWAYS_TEXT(count, "count"))
        return nullptr;
    *count = 0;
    if (!inst || index >= inst->m_skel->m_seqCount)
        return nullptr;
    const MdlSequence& q = inst->m_skel->m_sequences[index];
    *count = q.markerCount;
    return q.markers;
}

// Appends to the array without clearing it. An id shared by several records appears once for each
// of them, in sorted order.
void ModelGetSequenceIds(HModel model, TArray<uint32_t>* ids) {
    CIModel* inst = IModelFromHandle(model);
    if (!ALWAYS_TEXT(ids, "sequenceArray") || !inst)
        return;
    const CModelSkel* skel = inst->m_skel;
    for (uint32_t i = 0; i < skel->m_seqCount; ++i)
        ids->Add(skel->m_sequences[i].id);
}

void ModelSetSequenceFallbacks(uint32_t count, const ModelSequenceFallback* pairs) {
    Fallbacks& f = F();
    // Missing pairs with a count above zero are refused before made is set, so a correct call can
    // still follow. A count of zero does use up the single call.
    if (!ALWAYS_TEXT(!f.made, "!s_fallback") || (count && !pairs))
        return;
    f.made = true;
    for (uint32_t i = 0; i < count; ++i) {
        // A repeated id keeps its first entry.
        unsigned at;
        // On a miss the search gives the place to insert, which keeps the pairs sorted. Pairs (5,
        // 1) and (5, 2) leave 5 falling back to 1.
        if (!f.pairs.SortedFind(pairs[i].id, &at))
            f.pairs.Insert(at, pairs[i]);
    }
}

// Clears the mark together with the pairs, so ModelSetSequenceFallbacks can be called again.
void IMdlResetSequenceFallbacks() {
    F().made = false;
    F().pairs.Free();
}

void ModelSetSoundVar(HModel model, uint32_t key, uint32_t value) {
    CIModel* inst = IModelFromHandle(model);
    if (!inst)
        return;
    unsigned at;
    if (MdlSoundVar* v = inst->m_soundVars.SortedFind(key, &at)) {
        // The running sounds were given this value when it was stored or when they started, so
        // there is nothing to send.
        if (v->value == value)
            return;
        v->value = value;
    } else {
        // Inserted at the place the search gave, because the next SortedFind relies on the order
        // by key.
        inst->m_soundVars.Insert(at, {key, value});
    }
    // The variable is already stored at this point, so without sound calls it still reaches sounds
    // started later.
    const MdlSoundCalls* calls = IMdlSoundCalls();
    if (!calls)
        return;
    // Event and ambient sounds are kept in separate lists, and both must hear of the change.
    for (const TArray<MdlSound>* list : {&inst->m_eventSounds, &inst->m_ambientSounds})
        for (const MdlSound& s : *list)
            calls->setScriptVar(s.sound, key, value);
}
