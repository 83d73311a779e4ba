// Character animation sets: per model file, which model sequence answers an
// animation slot for a weapon kind, resolved once through the fallback
// chains and cached.  Sets are shared by name, reference counted, and kept
// idle for a minute or so after their last user leaves.
#include "vx/agentview/agentview.h"

#include "base/rtl/err.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/random.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"

#include <algorithm>
#include <new>

namespace {

// Hands out one shared table per model file name and answers which of the model's sequences plays
// for a weapon kind and an animation slot. CharAnimSetGet finds or builds the table,
// CharAnimSetLookup fills its cache cell by cell through Resolve, and CharAnimSetRelease parks it
// on the idle list once only the registry's reference is left. Idle sets are dropped by Purge,
// which runs from Get and Release and not on a timer, or by CharAnimSetShutdown.
constexpr uint32_t NONE = AV_SEQ_NONE;
constexpr uint32_t GIVEN = 0xFFFFFFFE;  // chosen by the caller: never an entry
// Purge scans at most once per interval and drops sets idle for more than IDLE_KEEP_MS, so under
// steady calls an idle set lives between 60 and roughly 75 seconds.
constexpr uint32_t PURGE_INTERVAL_MS = 15000;
constexpr uint32_t IDLE_KEEP_MS = 60000;
constexpr uint32_t NAME_CHARS = 260;
constexpr uint32_t CACHE_SLOTS = AV_WEAPON_KINDS * CHAR_ANIMATIONS;
// The cache holds entry index + 1, so no entry index is mistaken for a mark.
constexpr uint32_t CACHE_UNRESOLVED = 0;
// A failed search is cached too, so a slot the model cannot answer costs one walk of the fallback
// chains instead of one per lookup.
constexpr uint32_t CACHE_NO_MATCH = 0xFFFFFFFF;

struct WeaponKind {
    char    letter;
    uint8_t fallbacks[7];
};
// Fallbacks are indexes into this same table, best first: kind 0 ('u') falls back to 1 ('s'), then
// 9 ('d'). A row leaves out its own kind, which Resolve puts in front. Moving a row means
// renumbering every list.
const WeaponKind s_kinds[AV_WEAPON_KINDS] = {
    {'u', {1, 9, 5, 3, 4, 8, 7}}, {'s', {9, 5, 0, 3, 4, 8, 7}}, {'w', {1, 9, 5, 0, 3, 4, 7}},
    {'h', {4, 2, 1, 9, 0, 8, 7}}, {'b', {1, 2, 9, 0, 3, 8, 7}}, {'t', {1, 7, 8, 0, 4, 3, 9}},
    {'p', {3, 4, 0, 1, 8, 7, 9}}, {'r', {1, 2, 8, 9, 0, 4, 3}}, {'c', {7, 1, 2, 9, 0, 3, 4}},
    {'d', {1, 2, 5, 0, 3, 8, 4}}, {'y', {3, 8, 2, 1, 0, 7, 9}}, {'a', {5, 1, 8, 2, 7, 3, 9}},
};

// The character animations' base sequences: primary, fallback, and whether
// the first attempt tries only the requested kind.
struct SlotRow {
    uint32_t base[2];
    uint32_t exactFirst;
};
// Indexed by animation slot, so the order must match the slot numbers callers pass. Only slot 44
// sets exactFirst.
const SlotRow s_slots[CHAR_ANIMATIONS] = {
    {{0x33E48DF5, NONE}, 0},       {{0x33E48D3C, NONE}, 0},       {{0x33E46F23, NONE}, 0},
    {{0x3712868A, NONE}, 0},       {{0x372F7BDC, NONE}, 0},       {{0x370D234D, 0x33E3FEA7}, 0},
    {{0x33E46E31, NONE}, 0},       {{0x37128598, NONE}, 0},       {{0x31B7057B, NONE}, 0},
    {{0x372F7CCE, NONE}, 0},       {{0x300025FB, NONE}, 0},       {{0x370D243F, NONE}, 0},
    {{GIVEN, NONE}, 0},            {{GIVEN, NONE}, 0},            {{0x3001CE8E, NONE}, 0},
    {{0x30022D0D, NONE}, 0},       {{0x33BBD495, NONE}, 0},       {{0x365BE353, NONE}, 0},
    {{0x337428C9, NONE}, 0},       {{0x3712C1C2, NONE}, 0},       {{0x372C6088, NONE}, 0},
    {{0x365BD0E4, NONE}, 0},       {{0x37136D6F, NONE}, 0},       {{0x372D0C35, NONE}, 0},
    {{0x365BEA51, NONE}, 0},       {{0x304ED229, NONE}, 0},       {{0x304FEF53, NONE}, 0},
    {{0x371386DC, NONE}, 0},       {{0x372D25A2, NONE}, 0},       {{0x35A3BF31, 0}, 0},
    {{0x365BF223, 0x37316AC3}, 0}, {{0x36FF1A97, NONE}, 0},       {{0x304FEF10, NONE}, 0},
    {{0x35B1C59C, NONE}, 0},       {{0x33D7112B, 0x300F0B66}, 0}, {{0x3712868A, NONE}, 0},
    {{0x30321B82, NONE}, 0},       {{0x3158BD67, NONE}, 0},       {{0x36557AF2, NONE}, 0},
    {{0x3719E6E0, NONE}, 0},       {{0x305EA15B, NONE}, 0},       {{0x337C96C1, NONE}, 0},
    {{0x3001DCFE, NONE}, 0},       {{0x3011E7B1, NONE}, 0},       {{0x34D2901F, NONE}, 1},
    {{GIVEN, NONE}, 0},            {{0x34249693, NONE}, 0},       {{0x35621277, NONE}, 0},
    {{0x30398267, NONE}, 0},       {{0x3160244C, NONE}, 0},       {{0x305009BE, NONE}, 0},
    {{0x3176ABA3, NONE}, 0},       {{0x37306E37, 0x30500FF1}, 0}, {{0x338019B5, NONE}, 0},
    {{0x36738A6D, NONE}, 0},       {{0x338019B5, 0x36D2D133}, 0}, {{0x3001EFF5, NONE}, 0},
    {{0x33E47BF0, NONE}, 0},       {{0x33D7112B, 0x300F0B66}, 0}, {{GIVEN, NONE}, 0},
    {{GIVEN, NONE}, 0},            {{0x30213BC4, NONE}, 0},       {{0x30213BC4, NONE}, 0},
};

// Special sequences (idle variations a character picks at random), sorted.
const uint32_t s_specialIds[6] = {0x3036F616, 0x313AC9D1, 0x358F8A7B, 0x48A1B171, 0x5E4178FF, 0xBEC590C6};

struct Entry {
    uint32_t id;
    uint32_t first;  // index of its first model sequence
    uint32_t count;  // model sequences with this id
};

}  // namespace

// refCount is the registry's one reference plus one per CharAnimSetGet, so 1 means idle and
// reaching 0 destroys the set. The entries must not change after Build, because the cache stores
// positions in them.
struct CharAnimSet {
    uint32_t              refCount = 0;
    wchar_t               name[NAME_CHARS];
    uint32_t              cache[CACHE_SLOTS];
    TArray<Entry>         entries;  // sorted by id
    TArray<uint32_t>      special;
    TArray<uint32_t>      attachKeys;  // sorted
    uint32_t              releasedAt = 0;
    CHashLink             hashLink;
    TLink<CharAnimSet>    idleLink;

    ~CharAnimSet() { ASSERT_TEXT(!refCount, "!m_refCount"); }
};

namespace {

struct Registry {
    THashTable<CharAnimSet> table{offsetof(CharAnimSet, hashLink)};
    TList<CharAnimSet>      idle{offsetof(CharAnimSet, idleLink)};
    uint32_t                lastPurge = 0;
    uint32_t                count = 0;
};
Registry& Reg() {
    static Registry s_registry;
    return s_registry;
}

// Both links are members of the set, so it has to leave the table and the idle list before the
// delete.
void Destroy(CharAnimSet* set) {
    set->hashLink.Unlink();
    set->idleLink.Unlink();
    --Reg().count;
    delete set;
}

void DropRef(CharAnimSet* set) {
    ASSERT(set->refCount);
    if (set->refCount && !--set->refCount)
        Destroy(set);
}

void Purge() {
    Registry& reg = Reg();
    const uint32_t now = TimeGetMs();
    // Unsigned subtraction keeps ages right when the millisecond clock wraps: lastPurge 0xFFFFFFF0
    // and now 5 give 21.
    if (reg.idle.IsEmpty() || now - reg.lastPurge < PURGE_INTERVAL_MS)
        return;
    reg.lastPurge = now;
    for (CharAnimSet* set = reg.idle.Head(); set;) {
        // Read first, because DropRef may free the set and its link with it.
        CharAnimSet* next = reg.idle.Next(set);
        if (now - set->releasedAt > IDLE_KEEP_MS) {
            set->idleLink.Unlink();
            DropRef(set);
        }
        set = next;
    }
}

const Entry* FindEntry(const CharAnimSet* set, uint32_t id) {
    const Entry* begin = set->entries.Ptr();
    const Entry* end = begin + set->entries.Count();
    const Entry* at = std::lower_bound(begin, end, id, [](const Entry& e, uint32_t v) { return e.id < v; });
    return at != end && at->id == id ? at : nullptr;
}

// The result has refCount 0 and is in no list; CharAnimSetGet registers it and takes the
// references.
CharAnimSet* Build(HModel model, const wchar_t* name, bool collectSpecial) {
    CharAnimSet* set = new CharAnimSet;
    StrCopy(set->name, name, NAME_CHARS);
    for (uint32_t& c : set->cache)
        c = CACHE_UNRESOLVED;

    TArray<uint32_t> ids;
    ModelGetSequenceIds(model, &ids);
    // Each run of equal ids becomes one entry: ids 5, 5, 9 give {5, 0, 2} and {9, 2, 1}. The array
    // pointers are fetched anew on each pass because Insert may move the storage.
    for (uint32_t i = 0; i < ids.Count();) {
        uint32_t run = 1;
        while (i + run < ids.Count() && ids[i + run] == ids[i])
            ++run;
        // Models keep their sequences sorted by id; a file that does not is
        // still answered, its first run of an id winning.
        Entry* begin = set->entries.Ptr();
        Entry* end = begin + set->entries.Count();
        Entry* at = std::lower_bound(begin, end, ids[i], [](const Entry& e, uint32_t v) { return e.id < v; });
        if (at == end || at->id != ids[i])
            set->entries.Insert((unsigned)(at - begin), {ids[i], i, run});
        i += run;
    }
    ASSERT_TEXT(set->entries.Count() < (1u << 16), "m_dataArray.Count() < (1 << 16)");

    // Only the call that builds the set decides this; a later CharAnimSetGet for the same name
    // shares the set as it stands.
    if (collectSpecial) {
        set->special.SetAlloc(6, 0);
        // The remainder test cheaply rejects most ids before the binary search. All six special
        // ids pass it: 0x3036F616 less 0x30000000 is 3601942, which is 23 * 156606 + 4. An id
        // added to s_specialIds has to pass it as well.
        for (const Entry& e : set->entries)
            if ((e.id - 0x30000000u) % 23 == 4 && std::binary_search(s_specialIds, s_specialIds + 6, e.id))
                set->special.Add(e.id);
    }

    ModelGetAttachKeys(model, &set->attachKeys);
    std::sort(set->attachKeys.begin(), set->attachKeys.end());
    return set;
}

// Searches by base, then by fallback attempt, then by weapon letter, so another weapon's version
// of the wanted animation beats a more distant animation for the right weapon. For kind 0 the
// letters run u, s, d, t, h, b, c, r, then the leftovers w, p, y, a.
uint32_t Resolve(const CharAnimSet* set, uint32_t kind, uint32_t slot) {
    const SlotRow& row = s_slots[slot];
    for (uint32_t base : row.base) {
        if (base == NONE)
            continue;
        for (uint32_t attempt = 0; attempt <= SEQ_FALLBACKS; ++attempt) {
            const uint32_t id = AvSeqFallback(base, attempt);
            if (id == NONE)
                continue;
            bool     tried[AV_WEAPON_KINDS] = {};
            uint32_t order[8] = {kind};
            for (uint32_t i = 0; i < 7; ++i)
                order[i + 1] = s_kinds[kind].fallbacks[i];
            // An exactFirst row tries just the requested letter on attempt 0, and the sweep over
            // leftover kinds below is skipped with it; later attempts try every kind.
            const uint32_t allowed = (attempt == 0 && (row.exactFirst & 1)) ? 1 : 8;
            for (uint32_t i = 0; i < allowed; ++i) {
                tried[order[i]] = true;
                if (const Entry* e = FindEntry(set, AvSeqLetterCode(id, s_kinds[order[i]].letter)))
                    return (uint32_t)(e - set->entries.Ptr()) + 1;
            }
            for (uint32_t k = 0; allowed > 1 && k < AV_WEAPON_KINDS; ++k) {
                if (tried[k])
                    continue;
                if (const Entry* e = FindEntry(set, AvSeqLetterCode(id, s_kinds[k].letter)))
                    return (uint32_t)(e - set->entries.Ptr()) + 1;
            }
        }
    }
    return CACHE_NO_MATCH;
}

}  // namespace

CharAnimSet* CharAnimSetGet(HModel model, bool collectSpecial) {
    // Runs before the search, so the set found below cannot be freed by it. A set idle for too
    // long is dropped here and built again.
    Purge();
    wchar_t name[NAME_CHARS] = {};
    ModelGetFileName(model, NAME_CHARS, name);
    Registry&    reg = Reg();
    CharAnimSet* set = reg.table.FindStringI(name, [](const CharAnimSet* s) { return (const wchar_t*)s->name; });
    if (set) {
        // Back in use, so neither Purge nor CharAnimSetShutdown may find it on the idle list.
        set->idleLink.Unlink();
    } else {
        set = Build(model, name, collectSpecial);
        // The hash ignores case like the FindStringI search, so names differing only in case share
        // one set.
        reg.table.Add(set, StrHashI(set->name));
        set->refCount = 1;  // the registry's
        ++reg.count;
    }
    ++set->refCount;
    return set;
}

void CharAnimSetRelease(CharAnimSet* set) {
    if (NEVER(!set))
        return;
    // Runs while the caller's reference still counts and the set is not on the idle list, so it
    // cannot drop this set.
    Purge();
    DropRef(set);
    if (set->refCount == 1) {
        Reg().idle.LinkTail(set);
        set->releasedAt = TimeGetMs();
    }
}

bool CharAnimSetLookup(CharAnimSet* set, uint32_t kind, uint32_t slot, uint32_t* sequenceId,
                       uint32_t* sequenceIndex) {
    ASSERT(set);
    ASSERT(kind < AV_WEAPON_KINDS);
    ASSERT_TEXT(slot < CHAR_ANIMATIONS, "animation < CHAR_ANIMATIONS");
    ASSERT(sequenceId && sequenceIndex);
    if (!set || kind >= AV_WEAPON_KINDS || slot >= CHAR_ANIMATIONS || !sequenceId || !sequenceIndex)
        return false;
    // One cell per kind and slot: with twelve kinds, kind 2 of slot 3 is cell 38.
    uint32_t& c = set->cache[kind + AV_WEAPON_KINDS * slot];
    if (c == CACHE_UNRESOLVED)
        c = Resolve(set, kind, slot);
    if (c == CACHE_NO_MATCH) {
        *sequenceId = NONE;
        *sequenceIndex = 0;
        return false;
    }
    // The cache keeps the entry, not the sequence, so each lookup draws afresh among the
    // variations: first 10 and count 3 give 10, 11 or 12.
    const Entry& e = set->entries[c - 1];
    *sequenceId = e.id;
    *sequenceIndex = e.count >= 2 ? e.first + RandomGet() % e.count : e.first;
    return true;
}

bool CharAnimSetFindByKind(CharAnimSet* set, uint32_t kind, uint32_t baseId, uint32_t* sequenceIndex) {
    if (NEVER(!set) || NEVER(kind >= AV_WEAPON_KINDS) || NEVER(!sequenceIndex))
        return false;
    // A shorter search than Resolve: the kind's own letter, its first two fallbacks, then 'u',
    // without AvSeqFallback, cache or random choice. Kind 5 tries t, s, r, u.
    const char letters[4] = {s_kinds[kind].letter, s_kinds[s_kinds[kind].fallbacks[0]].letter,
                             s_kinds[s_kinds[kind].fallbacks[1]].letter, 'u'};
    for (char letter : letters) {
        if (const Entry* e = FindEntry(set, AvSeqLetterCode(baseId, letter))) {
            *sequenceIndex = e->first;
            return true;
        }
    }
    *sequenceIndex = 0;
    return false;
}

uint32_t CharAnimSetRandomSpecial(CharAnimSet* set) {
    if (NEVER(!set) || !set->special.Count())
        return NONE;
    return set->special[RandomGet() % set->special.Count()];
}

bool CharAnimSetHasAttachKey(CharAnimSet* set, uint32_t key) {
    ASSERT(set);
    return set && std::binary_search(set->attachKeys.begin(), set->attachKeys.end(), key);
}

void CharAnimSetShutdown() {
    Registry& reg = Reg();
    // The set is unlinked before the count test, so the loop ends even if a set is not dropped.
    while (CharAnimSet* set = reg.idle.Head()) {
        ASSERT_TEXT(set->refCount == 1, "ptr->GetRefCount() == 1");
        set->idleLink.Unlink();
        if (set->refCount == 1)  // one still in use stays with its users
            DropRef(set);
    }
}

uint32_t CharAnimSetGetCount() { return Reg().count; }
