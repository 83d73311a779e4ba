// The skeleton chunk of a stored model file (3001) into its expanded form
// (4001): sections checked and copied, key tracks decoded, sequence and
// sound records widened, sound effects bound to their sequences, and the
// sequences of the model's animation files merged in.
#include "engine/model/mdldecomp.h"

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/model/mdlcodec.h"
#include "engine/model/mdlfile.h"

#include <algorithm>

namespace {

constexpr unsigned NAME_CHARS = 260;
constexpr unsigned SEQ_STORED_BYTES = 22;
constexpr unsigned SEQ_BYTES = 23;

// A time range of a sequence lies inside its file's time table.
bool TimesFit(const uint8_t* sequence, uint32_t timeCount) {
    // The range is half open, so 3 and 7 name the four times 3 to 6, and an end equal to timeCount
    // is allowed. WriteSequences subtracts the two bytes without a check of its own and relies on
    // this test having passed.
    return sequence[13] <= sequence[14] && sequence[14] <= timeCount;
}

}  // namespace

// Walks an expanded chunk section by section, in the order MdlDecompExpandSkeleton writes them,
// and notes where the times and sequences lie. The entry then points into the chunk, so the chunk
// has to outlive it. The entry may be partly filled when the result is false.
bool MdlBloatCheckPartialSkeleton(const uint8_t* chunk, uint32_t bytes, MdlAnimEntry* entry) {
    if (!chunk || bytes < MDL_SKELETON_HEADER_BYTES)
        return false;
    const uint8_t* h = chunk;
    MdlStoredCursor c{chunk + MDL_SKELETON_HEADER_BYTES, chunk + bytes};
    // Steps over records made of a fixed head and a run of items, the item count being a 32-bit
    // word at countAt in the head. The 64-bit itemBytes keeps a large count from wrapping in the
    // product.
    auto records = [&](uint32_t count, unsigned headBytes, unsigned countAt, uint64_t itemBytes) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* head = c.Take(headBytes);
            if (!head || !c.Take(itemBytes * MdlRead32(head + countAt)))
                return false;
        }
        return true;
    };
    if (!c.Take(16ull * MdlRead32(h + 20)) || !c.Take(24ull * MdlRead32(h + 52)))
        return false;
    uint32_t bones = MdlRead32(h + 44);
    if (!c.Take(16ull * bones))
        return false;
    for (uint32_t i = 0; i < bones; ++i) {
        const uint8_t* counts = c.Take(6);
        // The middle of the three tracks has 20-byte keys, the outer two 16-byte keys. Counts of
        // 2, 3 and 1 need 16 * 3 + 20 * 3 = 108 bytes, the size ExpandAnims reserves for them.
        if (!counts || !c.Take(16ull * (MdlRead16(counts) + MdlRead16(counts + 4)) + 20ull * MdlRead16(counts + 2)))
            return false;
    }
    for (uint32_t i = 0, n = MdlRead32(h + 56); i < n; ++i) {
        const uint8_t* head = c.Take(12);
        if (!head)
            return false;
        if (MdlRead32(head + 4) > 0xFFFF) {
            LogMsg(LOG_WARNING, "PartialSkeleton decomp error");
            return false;
        }
        if (!c.Take(4ull * MdlRead32(head + 4)))
            return false;
    }
    entry->timeCount = MdlRead16(h + 60);
    // Five bytes per time are not interleaved: all the 4-byte words come first, then one byte for
    // each time.
    entry->times = c.Take(5ull * entry->timeCount);
    entry->sequenceCount = MdlRead32(h + 24);
    entry->sequences = c.Take((uint64_t)SEQ_BYTES * entry->sequenceCount);
    if (!entry->times || !entry->sequences)
        return false;
    for (uint32_t s = 0; s < entry->sequenceCount; ++s)
        if (!TimesFit(entry->sequences + SEQ_BYTES * s, entry->timeCount))
            return false;
    if (!records(MdlRead16(h + 82), 16, 12, 4))
        return false;
    // An effect takes 22 bytes, 4 for its sequence index and 18 for its record, which
    // BuildSoundEffects stores as two separate arrays.
    if (!c.Take(22ull * MdlRead32(h + 64) + 12ull * MdlRead32(h + 68)))
        return false;
    uint32_t texAnims = MdlRead32(h + 72);
    if (!c.Take(20ull * texAnims))
        return false;
    for (uint32_t i = 0; i < texAnims; ++i) {
        const uint8_t* counts = c.Take(4);
        if (!counts || !c.Take(16ull * (MdlRead16(counts) + MdlRead16(counts + 2))))
            return false;
    }
    if (!records(MdlRead16(h + 80), 8, 4, 8) || !records(h[84], 8, 4, 8) || !records(h[85], 8, 4, 8) ||
        !records(h[86], 8, 4, 5) || !records(h[87], 8, 4, 20) || !c.Take(12ull * MdlRead16(h + 62)))
        return false;
    entry->header = h;
    // Bytes left over fail the check as well, since they mean that the counts and the contents
    // disagree.
    return c.Left() == 0;
}

// Unlocks come before the close of the handle they went through. The entry's sequence and time
// pointers may lead into the locked data, so nothing may read them after this call.
void MdlBloatReleaseAnimEntry(MdlAnimEntry* entry) {
    if (entry->riff) {
        RiffChunkUnlock(entry->riff, MDL_CHUNK_SKELETON);
        HandleClose(entry->riff);
    }
    if (entry->file) {
        if (entry->data)
            FileUnlock(entry->file, entry->data);
        HandleClose(entry->file);
    }
    delete entry;
}

// Takes over the entry only when it returns true; MdlDecompExpandSkeleton then releases it with
// the others. On false nothing in the gathering has changed and the entry is still the caller's.
// listedName must not be null.
bool MdlBloatAdmitAnimEntry(MdlAnimGathering& g, MdlAnimEntry* entry, const wchar_t* listedName) {
    const uint8_t* h = entry->header;
    const char* differs = MdlRead32(h + 12) != g.modelSignature ? "MdlBloat: Model signatures differ"
                          : MdlRead32(h + 44) != g.boneCount    ? "MdlBloat: Animation counts differ"
                          : MdlRead32(h + 16) != g.visSignature ? "MdlBloat: Vis signatures differ"
                                                                : nullptr;
    if (differs) {
        LogMsg(LOG_WARNING, "%s", differs);
        return false;
    }
    // Read before the Add, so the index is the entry's own place in the list. The model itself is
    // added first, which gives the first animation file index 1.
    entry->index = g.entries.Count();
    g.entries.Add(entry);
    ++g.files->count;
    // The end is tested after the append, so the terminating zero is stored too and separates the
    // packed names. A name of two characters adds 6 bytes.
    for (const wchar_t* p = listedName;; ++p) {
        uint16_t unit = (uint16_t)*p;
        MdlAppend(&g.files->names, &unit, 2);
        if (!unit)
            break;
    }
    return true;
}

namespace {

// The record pointer leads into the data of an entry, so the entries must stay unreleased while
// these are in use.
struct SeqInfo {
    uint32_t       entry;
    uint32_t       id;
    const uint8_t* record;  // 23 bytes
};

// One sequence of every id, from the earliest file defining it.
void MergeSequences(const TArray<MdlAnimEntry*>& entries, TArray<SeqInfo>* infos) {
    for (const MdlAnimEntry* e : entries)
        for (uint32_t s = 0; s < e->sequenceCount; ++s) {
            const uint8_t* record = e->sequences + SEQ_BYTES * s;
            uint32_t id = MdlRead32(record + 1);
            // WriteSequences puts the entry index in the first byte, so a non-zero value in an
            // already merged chunk marks a sequence taken from another file. Those are passed
            // over, as are sequences with id 0.
            if (record[0] == 0 && id)
                infos->Add({e->index, id, record});
        }
    // Sorting by entry within an id puts the earliest file first, and the stable sort keeps
    // repeats within one file in their order. With id 5 in entries 0 and 1 and id 7 in entry 1,
    // the loop below keeps 5 from entry 0 and 7 from entry 1. BuildSoundEffects also needs the
    // order by id for its search.
    std::stable_sort(infos->begin(), infos->end(), [](const SeqInfo& a, const SeqInfo& b) {
        return a.id != b.id ? a.id < b.id : a.entry < b.entry;
    });
    unsigned kept = 0;
    for (unsigned i = 0; i < infos->Count(); ++i)
        if (!kept || (*infos)[kept - 1].id != (*infos)[i].id)
            (*infos)[kept++] = (*infos)[i];
    // The list is sorted by id, so the sequences cut off here are those with the highest ids.
    if (kept > MDL_MAX_MERGED_SEQUENCES) {
        LogMsg(LOG_WARNING, "skeleton exceeds maximum sequences after combination");
        kept = MDL_MAX_MERGED_SEQUENCES;
    }
    infos->SetCount(kept);
}

// The merged sequences and their times.  Time indices are bytes: a sequence
// whose times would run past 255 keeps none rather than wrap onto others.
void WriteSequences(const MdlAnimGathering& g, const TArray<SeqInfo>& infos, TArray<uint8_t>* sequences,
                    TArray<uint8_t>* times, uint32_t* timeCount) {
    // Words and bytes are gathered apart because the time block holds all words before all bytes,
    // and the final number of words is known only after the loop.
    TArray<uint8_t> words, bytes;
    uint32_t running = 0;
    for (const SeqInfo& info : infos) {
        const MdlAnimEntry* e = g.entries[info.entry];
        const uint8_t* r = info.record;
        uint32_t first = r[13], count = r[14] - r[13];
        // With 200 times written, a sequence of 60 would end at 260 and gets the empty range 200
        // to 200. The running total stays at 200, so a later sequence of 40 still fits as 200 to
        // 240.
        if (running + count > 255) {
            LogMsg(LOG_WARNING, "MdlBloat: sequence %u keeps no times: more than 255 after merging", info.id);
            count = 0;
        }
        uint8_t out[SEQ_BYTES];
        out[0] = (uint8_t)e->index;
        memcpy(out + 1, r + 1, 12);
        out[13] = (uint8_t)running;
        out[14] = (uint8_t)(running + count);
        memcpy(out + 15, r + 15, 8);
        MdlAppend(sequences, out, SEQ_BYTES);
        MdlAppend(&words, e->times + 4 * first, 4ull * count);
        // The byte part starts behind all the words of the source file, not behind the copied
        // ones. In a file of 10 times, time 3 has its word at offset 12 and its byte at offset 43.
        MdlAppend(&bytes, e->times + 4ull * e->timeCount + first, count);
        running += count;
    }
    MdlAppend(times, words.Ptr(), words.Count());
    MdlAppend(times, bytes.Ptr(), bytes.Count());
    *timeCount = running;
}

// The key is held twice: as a number for sorting, and as the first 4 bytes of the record that is
// written out.
struct Effect {
    uint32_t sequence;
    int32_t  key;
    uint8_t  record[18];
};

// Binds each sound effect to its sequence (the occurrence-th of its id) and
// appends them sorted by sequence, then by key.
void BuildSoundEffects(const wchar_t* name, uint32_t sequenceCount, const uint8_t* sequences, uint32_t effectWord,
                       const uint8_t* records, uint32_t keyedCount, const uint8_t* keyed, TArray<uint8_t>* dest,
                       unsigned base) {
    // The low 16 bits count the effects and bit 16 selects the wider record, whose occurrence
    // takes two bytes instead of one and moves what follows by a byte. 0x10003 means three records
    // of 21 bytes.
    uint32_t count = effectWord & 0xFFFF;
    bool wide = effectWord & 0x10000;
    unsigned size = wide ? 21 : 20;
    TArray<Effect> effects;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = records + (size_t)size * i;
        uint32_t id = MdlRead32(r + 4), occurrence = wide ? MdlRead16(r + 8) : r[8];
        uint32_t lo = 0, hi = sequenceCount;
        // Finds the first sequence whose id is not below the wanted one, which requires the
        // sequences to be in ascending order of id.
        while (lo < hi) {
            uint32_t mid = lo + (hi - lo) / 2;
            if (MdlRead32(sequences + SEQ_BYTES * mid + 1) < id)
                lo = mid + 1;
            else
                hi = mid;
        }
        // Repeats of an id lie side by side, so the occurrence is added to the first match and the
        // id compared again. With ids 4, 7, 7, 9, occurrence 1 of id 7 gives index 2, while
        // occurrence 2 reaches id 9 and does not bind.
        uint64_t index = (uint64_t)lo + occurrence;
        Effect e;
        e.key = MdlReadI32(r);
        if (index < sequenceCount && MdlRead32(sequences + SEQ_BYTES * index + 1) == id) {
            e.sequence = (uint32_t)index;
        } else if (id == MDL_SOUND_UNBOUND_SEQUENCE) {
            // Reached only when no sequence matched. Such effects share one reserved index and
            // lose their key, so they keep their stored order among themselves in the stable sort.
            e.sequence = MDL_SOUND_AMBIENT_INDEX;
            e.key = 0;
        } else {
            LogMsg(LOG_WARNING, "Model (%S): Sound effect missing sequence %u:%u", name, id, occurrence);
            continue;
        }
        // Copied from e.key and not from the stored record, so that the zeroed key of an unbound
        // effect is written as well.
        memcpy(e.record, &e.key, 4);
        uint32_t widened = wide ? r[10] : r[9];
        memcpy(e.record + 4, &widened, 4);
        memcpy(e.record + 8, r + (wide ? 11 : 10), 10);
        effects.Add(e);
    }
    std::stable_sort(effects.begin(), effects.end(), [](const Effect& a, const Effect& b) {
        return a.sequence != b.sequence ? a.sequence < b.sequence : a.key < b.key;
    });
    for (const Effect& e : effects)
        MdlAppend32(dest, e.sequence);
    for (const Effect& e : effects)
        MdlAppend(dest, e.record, 18);
    MdlAppend(dest, keyed, 12ull * keyedCount);
    // The header gets the number of effects that were bound, not the stored count, because effects
    // without a sequence were dropped above.
    uint32_t words[2] = {effects.Count(), keyedCount};
    MdlPatch(dest, base + 64, words, 8);
}

// Records of an 8-byte head whose second word counts items of itemBytes.
bool CopyTracks(MdlStoredCursor& c, uint32_t count, uint64_t itemBytes, TArray<uint8_t>* out) {
    // The whole run is walked before it is copied in one piece, so a bad count leaves the output
    // untouched.
    const uint8_t* from = c.at;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* head = c.Take(8);
        if (!head || !c.Take(itemBytes * MdlRead32(head + 4)))
            return false;
    }
    MdlAppend(out, from, (uint64_t)(c.at - from));
    return true;
}

// Animations of a fixed head and key tracks: the heads first, then per
// animation its key counts and decoded tracks.
template <class Decode>
bool ExpandAnims(MdlStoredCursor& c, uint32_t count, unsigned headBytes, unsigned tracks, TArray<uint8_t>* out,
                 Decode decode) {
    // Every animation holds at least its head and key counts.
    if ((uint64_t)count * (headBytes + 2 * tracks) > c.Left())
        return false;
    // An offset is kept, not a pointer, because the output grows with every animation and its
    // storage may move before the later heads are filled in.
    unsigned headsAt = out->Count();
    MdlAppendZero(out, headBytes * count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* head = c.Take(headBytes + 2ull * tracks);
        if (!head)
            return false;
        MdlPatch(out, headsAt + headBytes * i, head, headBytes);
        uint32_t keys[3] = {0, 0, 0}, size = 0;
        for (unsigned t = 0; t < tracks; ++t)
            keys[t] = MdlRead16(head + headBytes + 2 * t);
        for (unsigned t = 0; t < tracks; ++t)
            size += keys[t] * (tracks == 3 && t == 1 ? 20 : 16);
        unsigned at = out->Count();
        MdlAppend(out, head + headBytes, 2ull * tracks);
        MdlAppendZero(out, size);
        // Taken only after both appends, which may move the storage. The decoders get the
        // addresses of this cursor and of the input position, so each track continues where the
        // one before it stopped.
        uint8_t* cursor = out->Ptr() + at + 2 * tracks;
        for (unsigned t = 0; t < tracks; ++t)
            if (!decode(t, &cursor, &c.at, c.end, keys[t]))
                return false;
    }
    return true;
}

}  // namespace

// Returns 1 on success and 0 on malformed input, in which case dest may already hold part of the
// result. A missing chunk or one of at most 4 bytes counts as an empty skeleton: it returns 1 and
// appends nothing.
int MdlDecompExpandSkeleton(const uint8_t* data, const uint8_t* end, TArray<uint8_t>* dest, const wchar_t* name,
                            uint32_t* classFlags, uint32_t* cylinderCount, HRiff source,
                            TArray<uint8_t>* cylinders, MdlBloatAnimFiles* animFiles) {
    *classFlags = 0;
    *cylinderCount = 0;
    uint64_t size = data && end > data ? (uint64_t)(end - data) : 0;
    if (size <= 4)
        return 1;
    if (size < MDL_STORED_SKELETON_HEADER_BYTES)
        return 0;
    *classFlags = MdlRead32(data + 28);
    // dest may already hold other data, so header offsets are counted from here.
    unsigned base = dest->Count();
    MdlAppend(dest, data, MDL_STORED_SKELETON_HEADER_BYTES);
    // The added header bytes start at zero, so a section whose flag is not set leaves its count
    // there at zero.
    MdlAppendZero(dest, (unsigned)MDL_SKELETON_HEADER_BYTES - (unsigned)MDL_STORED_SKELETON_HEADER_BYTES);
    uint32_t flags = MdlRead32(data + 8), cylinderRecords = MdlRead32(data + 20), seqCount = MdlRead32(data + 24);
    // Keeps only the low 16 bits, so each count has to be checked against 0xFFFF before it gets
    // here.
    auto patch16 = [&](unsigned at, uint32_t value) {
        uint16_t v = (uint16_t)value;
        MdlPatch(dest, base + at, &v, 2);
    };
    auto patch32 = [&](unsigned at, uint32_t value) { MdlPatch(dest, base + at, &value, 4); };

    MdlStoredCursor c{data + MDL_STORED_SKELETON_HEADER_BYTES, end};
    const uint8_t* cylinderBytes = c.Take(16ull * cylinderRecords);
    if (!cylinderBytes)
        return 0;
    MdlAppend(dest, cylinderBytes, 16ull * cylinderRecords);
    MdlAppend(cylinders, cylinderBytes, 16ull * cylinderRecords);
    *cylinderCount = cylinderRecords;
    uint32_t n = 0, m = 0;
    if (flags & 0x8) {  // attach points
        const uint8_t* points = nullptr;
        if (!c.U32(&n) || !(points = c.Take(24ull * n)))
            return 0;
        MdlAppend(dest, points, 24ull * n);
        patch32(52, n);
    }
    // The expanded form orders the sections differently from the stored one, so these are
    // collected here and appended once all input has been read.
    TArray<uint8_t> bones, times, sequences, indexLists, texAnims, colours, scalars, byteTracks, vectors, timed,
        visTracks, cloudScales;
    uint32_t boneCount = 0, timeCount = 0;
    if (flags & 0x10) {
        if (!c.U32(&boneCount) || !c.U32(&m))
            return 0;
        bool ok = ExpandAnims(c, boneCount, 16, 3, &bones,
                              [](unsigned track, uint8_t** out, const uint8_t** at, const uint8_t* bound, uint32_t k) {
                                  // Track 1 holds rotations, the one track for which ExpandAnims
                                  // reserves 20 bytes per key.
                                  return track == 1 ? MdlDecompExpandRotationTrack(out, at, bound, k)
                                                    : MdlDecompExpandValueTrack(out, at, bound, k);
                              });
        if (!ok)
            return 0;
        patch32(44, boneCount);
        patch32(48, m);
    }
    if (flags & 0x100) {  // sequence times
        const uint8_t* block = nullptr;
        if (!c.U32(&timeCount) || timeCount > 0xFFFF || !(block = c.Take(5ull * timeCount)))
            return 0;
        MdlAppend(&times, block, 5ull * timeCount);
    }
    const uint8_t* stored = c.Take((uint64_t)SEQ_STORED_BYTES * seqCount);
    // A skeleton must have at least one sequence.
    if (!seqCount || !stored)
        return 0;
    for (uint32_t s = 0; s < seqCount; ++s) {
        const uint8_t* r = stored + SEQ_STORED_BYTES * s;
        uint8_t out[SEQ_BYTES];
        // Zero marks the sequence as the model's own and not one from an animation file.
        out[0] = 0;
        memcpy(out + 1, r, 12);
        out[13] = r[12];
        out[14] = r[13];
        // The last two words trade places: stored bytes 18 to 21 come first and 14 to 17 follow.
        memcpy(out + 15, r + 18, 4);
        memcpy(out + 19, r + 14, 4);
        // Without a time section timeCount is 0, and only the range 0 to 0 passes.
        if (!TimesFit(out, timeCount))
            return 0;
        MdlAppend(&sequences, out, SEQ_BYTES);
    }
    if (flags & 0x4000) {  // index lists
        if (!c.U32(&n) || n > 0xFFFF)
            return 0;
        const uint8_t* from = c.at;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* head = c.Take(16);
            if (!head || !c.Take(4ull * MdlRead32(head + 12)))
                return 0;
        }
        MdlAppend(&indexLists, from, (uint64_t)(c.at - from));
        patch16(82, n);
    }
    uint32_t effectWord = 0, keyedCount = 0;
    const uint8_t *effects = nullptr, *keyed = nullptr;
    // Only located here. The effects refer to sequences by index, and the indices are not final
    // until the animation files are merged.
    if (flags & 0x200) {
        if (!c.U32(&effectWord) || !c.U32(&keyedCount) ||
            !(effects = c.Take((uint64_t)(effectWord & 0xFFFF) * ((effectWord & 0x10000) ? 21 : 20))) ||
            !(keyed = c.Take(12ull * keyedCount)))
            return 0;
    }
    if (flags & 0x40) {  // colour tracks
        if (!c.U32(&n) || n > 0xFFFF || !CopyTracks(c, n, 8, &colours))
            return 0;
        patch16(80, n);
    }
    if (flags & 0x20) {  // texture animations
        if (!c.U32(&n) || !c.U32(&m))
            return 0;
        bool ok = ExpandAnims(c, n, 20, 2, &texAnims,
                              [](unsigned, uint8_t** out, const uint8_t** at, const uint8_t* bound, uint32_t k) {
                                  return MdlDecompExpandValueTrack(out, at, bound, k);
                              });
        if (!ok)
            return 0;
        patch32(72, n);
        patch32(76, m);
    }
    // Track counts the expanded header keeps in a byte.
    struct ByteCounted {
        uint32_t flag, itemBytes;
        TArray<uint8_t>* out;
        unsigned at;
    };
    // The rows follow the order of the sections in the stored chunk, which is not the order of the
    // flag bits.
    const ByteCounted tracks[3] = {{0x800, 8, &scalars, 85}, {0x2000, 5, &byteTracks, 86}, {0x1000, 20, &vectors, 87}};
    for (const ByteCounted& t : tracks)
        if (flags & t.flag) {
            if (!c.U32(&n) || n > 255 || !CopyTracks(c, n, t.itemBytes, t.out))
                return 0;
            (*dest)[base + t.at] = (uint8_t)n;
        }
    if (flags & 0x8000) {  // timed attachments
        const uint8_t* block = nullptr;
        if (!c.U32(&n) || n > 0xFFFF || !(block = c.Take(6ull * n)))
            return 0;
        // Stored as n words, then n bytes, then n more bytes; written as the n words followed by n
        // pairs of widened bytes. For n = 2 the 12 stored bytes become 8 of words and 16 of pairs,
        // 12 per attachment.
        MdlAppend(&timed, block, 4ull * n);
        for (uint32_t i = 0; i < n; ++i) {
            MdlAppend32(&timed, block[4ull * n + i]);
            MdlAppend32(&timed, block[5ull * n + i]);
        }
        patch16(62, n);
    }
    if (flags & 0x80) {  // visibility tracks
        if (!c.U32(&n))
            return 0;
        const uint8_t* from = c.at;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* head = c.Take(12);
            if (!head || !c.Take(4ull * MdlRead32(head + 4)))
                return 0;
        }
        MdlAppend(&visTracks, from, (uint64_t)(c.at - from));
        patch32(56, n);
    }
    if (flags & 0x400) {  // cloud scale tracks
        if (!c.U32(&n) || n > 255 || !CopyTracks(c, n, 8, &cloudScales))
            return 0;
        (*dest)[base + 84] = (uint8_t)n;
    }
    if (c.Left())
        return 0;

    // The model and its animation files.
    MdlAnimGathering g;
    g.topName = name;
    // The two signatures and the bone count are what MdlBloatAdmitAnimEntry compares each
    // animation file with.
    g.modelSignature = MdlRead32(data + 12);
    g.visSignature = MdlRead32(data + 16);
    g.boneCount = boneCount;
    g.files = animFiles;
    MdlAnimEntry* self = new MdlAnimEntry;
    StrCopy(self->name, name ? name : L"", NAME_CHARS);
    // These point into the local arrays, which must not grow while the entry is in use.
    self->sequences = sequences.Ptr();
    self->sequenceCount = seqCount;
    self->times = times.Ptr();
    self->timeCount = timeCount;
    // Being first in the list, the model wins over its animation files when both define the same
    // id.
    g.entries.Add(self);
    if (source && animFiles->gather)
        animFiles->gather(g, self->name, source, 0);

    MdlAppend(dest, bones.Ptr(), bones.Count());
    MdlAppend(dest, visTracks.Ptr(), visTracks.Count());
    const uint8_t* finalSequences = sequences.Ptr();
    uint32_t finalCount = seqCount;
    TArray<uint8_t> mergedSequences, mergedTimes;
    // A model without animation files keeps its sequences just as read, including repeated ids and
    // id 0, which merging would remove.
    if (g.entries.Count() == 1) {
        MdlAppend(dest, times.Ptr(), times.Count());
        MdlAppend(dest, sequences.Ptr(), sequences.Count());
        patch16(60, timeCount);
    } else {
        TArray<SeqInfo> infos;
        MergeSequences(g.entries, &infos);
        uint32_t mergedTimeCount = 0;
        WriteSequences(g, infos, &mergedSequences, &mergedTimes, &mergedTimeCount);
        MdlAppend(dest, mergedTimes.Ptr(), mergedTimes.Count());
        MdlAppend(dest, mergedSequences.Ptr(), mergedSequences.Count());
        patch16(60, mergedTimeCount);
        // Replaces the stored sequence count that was copied in with the header.
        patch32(24, infos.Count());
        finalSequences = mergedSequences.Ptr();
        finalCount = infos.Count();
    }
    MdlAppend(dest, indexLists.Ptr(), indexLists.Count());
    if (flags & 0x200)
        BuildSoundEffects(animFiles->displayName, finalCount, finalSequences, effectWord, effects, keyedCount, keyed, dest, base);
    // The merged sequences and times are copies, so the entries are no longer needed once the
    // sound effects are bound.
    for (MdlAnimEntry* e : g.entries)
        MdlBloatReleaseAnimEntry(e);

    // This order has to match the walk in MdlBloatCheckPartialSkeleton; the cloud scales, read
    // last, go before the three byte-counted sections.
    for (const TArray<uint8_t>* part : {&texAnims, &colours, &cloudScales, &scalars, &byteTracks, &vectors, &timed})
        MdlAppend(dest, part->Ptr(), part->Count());
    return 1;
}
