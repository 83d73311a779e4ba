/*
 * Keeps every preference in static tables held in memory and saves changes some time after they
 * are made. A public setter checks its number and hands over to a store function, which drops a
 * value equal to the current one, writes the table and, when its flush argument is true, calls
 * ScheduleFlush. A timer per location then writes the local profile or has PrefSendData send the
 * account or character data. Defaults and loaded data pass through the same stores with flush
 * false, so they do not mark anything dirty. PrefInitialize must run before the getters and
 * setters, and loads the profile over the defaults.
 */
#include "vx/pref/preflocal.h"

#include "base/rtl/err.h"
#include "base/os/win32/ossysdesc.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/profile.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/event/eventctx.h"
#include "engine/frame/frtree.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frinput.h"
#include "engine/gr/grdevice.h"
#include "vx/const/const.h"
#include "vx/const/programmer/constkey.h"
#include "vx/lang/lang.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/param/param.h"

#include <string.h>

// The default map is copied into s_keyMap with sizeof(s_keyMap), so a shorter default map would be
// read past its end.
static_assert(CONST_KEY_MAP_SIZE == KEYS, "the default key map covers every key code");

namespace {

// One value row whose stored form differs from the client's. The key is the row's stable key, not
// its number in the table.
struct MappingEntry {
    uint32_t key;
    uint32_t stored;
};

}  // namespace

static const wchar_t s_section[] = L"Prefs";
constexpr uint32_t PREF_PROFILE_FILE_ID = 3;
// Marks a location without a timer in s_flushDelay. As the largest uint32_t it never wins the
// minimum taken in ScheduleFlush, so the first delay goes through uncapped.
constexpr uint32_t NO_DELAY = 0xFFFFFFFF;

// Flush delays by volatility: windows move often and matter little.
static const uint32_t s_delay[] = {3000, 30000};
enum : unsigned { VOLATILITY_SETTING = 0, VOLATILITY_WINDOW = 1 };

static bool       s_initialized;
// Positions in each row's values array, not the mapped values. The local profile saves these
// positions too, so reordering a row's values changes the meaning of files already written.
static uint32_t   s_enumIndex[PREF_ENUMS];
// Kept as the caller passed them; only zero against nonzero counts when a store looks for a
// change.
static uint32_t   s_flags[PREF_FLAGS];
static wchar_t    s_strings[PREF_STRINGS][PREF_STRING_CHARS];
// The client's form of each value, after the row's clamp. The stored form is found through
// s_mappingList.
static uint32_t   s_values[PREF_VALUES];
static PrefWindow s_windows[PREF_WINDOWS];
static uint32_t   s_keyMap[KEYS];
// Holds only the values whose stored form differs; a key missing here means that both forms are
// the same.
static TArray<MappingEntry> s_mappingList(8);  // sorted by key

// One bit per location (1 << location). Dirty means unsaved changes; pending means that
// s_firstChange holds the time of the first change since the last timer flush. A failed profile
// write clears pending but leaves dirty set.
static uint32_t s_dirtyFlags;
static uint32_t s_pendingFlags;
static uint32_t s_firstChange[PREF_LOCATION_COUNT];
static uint32_t s_flushDelay[PREF_LOCATION_COUNT];

// The user interface's mappings; until it registers its own, client and
// stored values are the same.
static const PrefValueMapping s_identityMapping[] = {
    {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7},
    {8, 8}, {9, 9}, {10, 10}, {11, 11}, {12, 12}, {13, 13}, {14, 14}, {15, 15},
};
// Null until PrefSetValueMapping registers a table. The pointer is kept, not a copy of the pairs.
static const PrefValueMapping* s_mappings[PREF_VALUES];
static unsigned s_mappingCounts[PREF_VALUES];

static void OnFlushTimer(const EVENT_INFO* info, const void* data);

//============================================================================
// Helpers
//============================================================================

static bool CheckInit() {
    ASSERT(s_initialized);
    return s_initialized;
}

// An empty fail argument turns the returns into plain ones for void functions. The expression is
// tested again after the assertion, so a bad number still leaves the function if execution
// continues past it.
#define PREF_CHECK(expr, fail) \
    do { \
        if (!CheckInit()) \
            return fail; \
        ASSERT(expr); \
        if (!(expr)) \
            return fail; \
    } while (0)

static void Broadcast(uint32_t msgId, unsigned pref, uint32_t value) {
    PrefMsg msg = {pref, value};
    FrameMsgBroadcast(msgId, &msg, nullptr);
}

// The message points at the live record in s_windows, not at a copy, so a handler that keeps the
// pointer will see later changes.
static void BroadcastWindow(unsigned pref) {
    PrefMsgWindow msg = {pref, &s_windows[pref]};
    FrameMsgBroadcast(PREF_MSG_WINDOW, &msg, nullptr);
}

// The chat languages: every language but 7 serves as a text language for chat.
static bool ChatLanguageOk(uint32_t language) { return language != 7; }

bool PrefIsInitialized() { return s_initialized; }

//============================================================================
// Flushing
//============================================================================

static void ScheduleFlush(unsigned location, unsigned volatility) {
    if (EventIsPlayback())
        return;
    if (NEVER(location >= PREF_LOCATION_COUNT) || NEVER(volatility >= arrsize(s_delay)))
        return;

    uint32_t now = TimeGetMs();
    uint32_t bit = 1u << location;
    uint32_t elapsed = 0;
    // The delay counts from the first unsaved change, so a stream of changes cannot postpone the
    // flush forever. A setting changed at 0 ms waits 3000 ms; another at 1000 ms has elapsed 1000
    // and waits the remaining 2000.
    if (s_pendingFlags & bit) {
        // Unsigned subtraction gives the right interval even when the millisecond clock has
        // wrapped past zero in between.
        elapsed = now - s_firstChange[location];
    } else {
        s_pendingFlags |= bit;
        s_firstChange[location] = now;
    }
    uint32_t delay = s_delay[volatility] > elapsed ? s_delay[volatility] - elapsed : 0;
    if (delay > s_flushDelay[location])
        delay = s_flushDelay[location];

    // Without a client context (start-up) the change waits for the next
    // scheduled flush or the shutdown.
    if (EventContextCurrent()) {
        // The earlier timer of this location goes first, so one timer at most is outstanding for
        // it.
        EventTimerRemove(OnFlushTimer, location);
        // Half a millisecond over, so the timer's truncation to whole
        // milliseconds never fires it early.
        EventTimerAdd(((float)delay + 0.5f) / 1000.0f, OnFlushTimer, location);
        s_flushDelay[location] = delay;
    }
    // Set even when no timer could be started, which is how PrefFlushLocal finds a local change
    // made without a client context.
    s_dirtyFlags |= bit;
}

// Builds a new profile from every local row rather than patching the old file, so it does not
// matter which preference changed. Returns false when the save fails, and the callers then keep
// the location dirty.
static bool WriteLocalProfile() {
    HProfile profile = ProfileCreate();
    for (unsigned i = 0; i < PREF_FLAGS; ++i) {
        // A flag row may have no name; such a flag is not saved, and LoadLocalProfile skips it by
        // the same test.
        const PrefFlagRow& row = g_prefFlagRows[i];
        if (row.location == PREF_LOCATION_LOCAL && row.name)
            ProfileSetUnsigned(profile, s_section, row.name, s_flags[i] ? 1 : 0, 0);
    }
    for (unsigned i = 0; i < PREF_ENUMS; ++i) {
        if (g_prefEnumRows[i].location == PREF_LOCATION_LOCAL)
            ProfileSetUnsigned(profile, s_section, g_prefEnumRows[i].name, s_enumIndex[i], 0);
    }
    for (unsigned i = 0; i < PREF_VALUES; ++i) {
        if (g_prefValueRows[i].location == PREF_LOCATION_LOCAL)
            ProfileSetUnsigned(profile, s_section, g_prefValueRows[i].name, s_values[i], 0);
    }
    for (unsigned i = 0; i < PREF_STRINGS; ++i) {
        if (g_prefStringRows[i].location == PREF_LOCATION_LOCAL)
            ProfileSetString(profile, s_section, g_prefStringRows[i].name, s_strings[i], 0);
    }
    wchar_t path[3];
    FileIdToPath(PREF_PROFILE_FILE_ID, path);
    int saved = ProfileSave(profile, path);
    // The handle is closed before the result is looked at, so a failed save does not leak it.
    HandleClose(profile);
    if (!saved)
        LOG_AT(LOG_WARNING, "Failed to write preferences file to archive.");
    return saved != 0;
}

// Runs when a location's delay is over; the location travels as the timer's parameter. Afterwards
// the location is back in its idle state, so the next change starts a new delay from zero.
static void OnFlushTimer(const EVENT_INFO*, const void* data) {
    EventTimerData timer;
    memcpy(&timer, data, sizeof(timer));
    unsigned location = (unsigned)timer.param;
    ASSERT(s_dirtyFlags != 0);
    uint32_t bit = 1u << location;
    bool written = true;
    switch (location) {
        case PREF_LOCATION_ACCT:
        case PREF_LOCATION_CHAR:
            if (s_dirtyFlags & bit)
                PrefSendData(location);
            break;
        case PREF_LOCATION_LOCAL:
            written = WriteLocalProfile();
            break;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'location'");
            return;
    }
    s_flushDelay[location] = NO_DELAY;
    s_pendingFlags &= ~bit;
    s_firstChange[location] = TimeGetMs();
    // A profile that could not be written stays dirty: the next flush or the
    // shutdown writes it.
    if (written)
        s_dirtyFlags &= ~bit;
}

// Writes at once instead of waiting for the timer, and only for the local location; account and
// character changes are not sent from here. A failed write leaves the dirty bit set.
void PrefFlushLocal() {
    if (!s_initialized || !(s_dirtyFlags & (1u << PREF_LOCATION_LOCAL)) || EventIsPlayback())
        return;
    if (WriteLocalProfile())
        s_dirtyFlags &= ~(1u << PREF_LOCATION_LOCAL);
}

//============================================================================
// Stores
//============================================================================

static void EnumStoreIndex(unsigned pref, uint32_t index, bool flush) {
    if (s_enumIndex[pref] == index)
        return;
    s_enumIndex[pref] = index;
    if (flush)
        ScheduleFlush(g_prefEnumRows[pref].location, VOLATILITY_SETTING);
    Broadcast(PREF_MSG_ENUM, pref, index);
}

void PrefFlagStore(unsigned pref, uint32_t value, bool flush) {
    // Compares truth, not numbers: going from 1 to 2 is no change, so the old 1 stays and nothing
    // is broadcast or saved.
    if (!s_flags[pref] == !value)
        return;
    s_flags[pref] = value;
    if (flush)
        ScheduleFlush(g_prefFlagRows[pref].location, VOLATILITY_SETTING);
    Broadcast(PREF_MSG_FLAG, pref, value);
}

void PrefStringStore(unsigned pref, const wchar_t* text, bool flush) {
    const PrefStringRow& row = g_prefStringRows[pref];
    // The text is cut before the comparison. Otherwise an overlong string would differ from its
    // own stored, cut form and mark the location dirty each time it was set.
    wchar_t capped[PREF_STRING_CHARS];
    StrCopy(capped, text, PREF_STRING_MAX_CHARS + 1);
    // On a row with PREF_STRING_NOCASE a change of letter case alone counts as no change, and the
    // old spelling stays.
    int diff = (row.flags & PREF_STRING_NOCASE) ? StrCmpI(capped, s_strings[pref]) : StrCmp(capped, s_strings[pref]);
    if (!diff)
        return;
    StrCopy(s_strings[pref], capped, PREF_STRING_CHARS);
    if (flush)
        ScheduleFlush(row.location, VOLATILITY_SETTING);
}

// Falls back to the identity table, which reaches only 0 to 15. With no table registered, a mapped
// value of 20 is therefore not found and ClampValue turns it into 0.
const PrefValueMapping* PrefValueGetMapping(unsigned pref, unsigned* count) {
    if (s_mappings[pref]) {
        *count = s_mappingCounts[pref];
        return s_mappings[pref];
    }
    *count = arrsize(s_identityMapping);
    return s_identityMapping;
}

// Returns a value the row accepts, and changes nothing itself. ValueStore runs it for each row
// that has a clamp, and PrefSetValue calls it beforehand to learn whether to log.
static uint32_t ClampValue(unsigned pref, uint32_t value) {
    const PrefValueRow& row = g_prefValueRows[pref];
    switch (row.clamp) {
        case PREF_CLAMP_NONE:
        case PREF_CLAMP_ANY:
            return value;
        case PREF_CLAMP_RANGE:
            // A value outside the range becomes the lower bound, not the nearest one: with lo 1
            // and hi 10, both 0 and 15 give 1.
            return value >= row.lo && value <= row.hi ? value : row.lo;
        case PREF_CLAMP_LANGUAGE:
            // Languages 0 to 10 and 17 are taken as they are; 12, for example, is replaced by the
            // system's user language. The chat test follows, so 7 becomes 0 whether it was passed
            // in or came from the system.
            if (value != 17 && value > 10)
                value = (uint32_t)OsGetUserLanguage();
            return ChatLanguageOk(value) ? value : 0;
        case PREF_CLAMP_LANGUAGE_AUDIO: {
            if (LangIsValid(value))
                return value;
            // The system language may itself be unusable for audio, so it is tested as well before
            // falling back to 0.
            uint32_t user = (uint32_t)OsGetUserLanguage();
            return LangIsValid(user) ? user : 0;
        }
        case PREF_CLAMP_MAPPING: {
            unsigned count;
            const PrefValueMapping* table = PrefValueGetMapping(pref, &count);
            ASSERT(count);
            for (unsigned i = 0; i < count; ++i) {
                if (table[i].clientValue == value)
                    return value;
            }
            // A value not in the table becomes the table's first entry, so the order of a
            // registered table decides its fallback.
            return count ? table[0].clientValue : 0;
        }
    }
    return value;
}

// Finds the first entry whose key is not below the given one. That is either the key's own entry
// or the place where an insertion keeps the list sorted: 20 goes into 10, 30 at position 1.
static void MappingListSet(uint32_t key, bool present, uint32_t stored) {
    unsigned i = 0;
    while (i < s_mappingList.Count() && s_mappingList[i].key < key)
        ++i;
    bool found = i < s_mappingList.Count() && s_mappingList[i].key == key;
    if (!present) {
        if (found)
            s_mappingList.RemoveAt(i);
    } else if (found) {
        s_mappingList[i].stored = stored;
    } else {
        s_mappingList.Insert(i, MappingEntry{key, stored});
    }
}

// The mapping list's entry of a mapped value: present only when the stored
// value differs from the client's.
static void UpdateStoredValue(unsigned pref) {
    // Expects a value that ClampValue has passed, so that a pair exists. With the pair {1, 5},
    // value 1 puts 5 in the list; with {2, 2}, value 2 removes the row's entry. A value without a
    // pair also has its entry removed.
    uint32_t value = s_values[pref];
    unsigned count;
    const PrefValueMapping* table = PrefValueGetMapping(pref, &count);
    const PrefValueMapping* pair = nullptr;
    for (unsigned i = 0; i < count && !pair; ++i) {
        if (table[i].clientValue == value)
            pair = &table[i];
    }
    ASSERT_TEXT(pair, "mappingPtr != mappingTerm");
    MappingListSet(g_prefValueRows[pref].key, pair && pair->storedValue != value, pair ? pair->storedValue : 0);
}

// Sends no message; a caller that wants listeners told broadcasts afterwards. Defaults and the
// profile load do not.
static void ValueStore(unsigned pref, uint32_t value, bool flush) {
    const PrefValueRow& row = g_prefValueRows[pref];
    if (row.clamp != PREF_CLAMP_NONE)
        value = ClampValue(pref, value);
    if (value == s_values[pref])
        return;
    s_values[pref] = value;
    // The stored form depends on the value just written, so this has to follow the assignment.
    if (row.clamp == PREF_CLAMP_MAPPING)
        UpdateStoredValue(pref);
    if (flush)
        ScheduleFlush(row.location, VOLATILITY_SETTING);
}

// The way back from the stored form: with the pair {1, 5}, stored 5 gives client value 1. The
// first matching pair wins, and a stored value not in the table selects the first entry. The
// message goes out even when nothing changed.
void PrefValueStoreByStored(unsigned pref, uint32_t stored, bool flush) {
    const PrefValueRow& row = g_prefValueRows[pref];
    uint32_t value = stored;
    if (row.clamp == PREF_CLAMP_MAPPING) {
        unsigned count;
        const PrefValueMapping* table = PrefValueGetMapping(pref, &count);
        value = count ? table[0].clientValue : 0;
        for (unsigned i = 0; i < count; ++i) {
            if (table[i].storedValue == stored) {
                value = table[i].clientValue;
                break;
            }
        }
    }
    ValueStore(pref, value, flush);
    Broadcast(PREF_MSG_VALUE, pref, s_values[pref]);
}

void PrefWindowStore(unsigned pref, const PrefWindow& record, bool flush) {
    // Coordinates are compared after rounding, so a move from 9.6 to 10.4 is no change: both round
    // to 10, and the old record with its fraction stays.
    if (PrefWindowEqual(s_windows[pref], record))
        return;
    s_windows[pref] = record;
    if (flush)
        ScheduleFlush(g_prefWindowRows[pref].location, VOLATILITY_WINDOW);
    BroadcastWindow(pref);
}

// The map belongs to the account location. A changed map is passed to the frame code at once,
// whether or not a flush is asked for; no preference message is sent.
void PrefKeyMapStore(const uint32_t* map, bool flush) {
    if (!memcmp(s_keyMap, map, sizeof(s_keyMap)))
        return;
    memcpy(s_keyMap, map, sizeof(s_keyMap));
    if (flush)
        ScheduleFlush(PREF_LOCATION_ACCT, VOLATILITY_SETTING);
    FrameSetKeyRemap(KEYS, s_keyMap);
}

PrefWindow PrefWindowGetDefault(unsigned pref) {
    // 3 is PREF_WINDOW_OPEN with PREF_WINDOW_ANCHOR_0, 2 is the same anchor with the window
    // closed. All four coordinates start at zero.
    PrefWindow record = {g_prefWindowRows[pref].openByDefault ? 3u : 2u, 0, 0, 0, 0};
    return record;
}

//============================================================================
// Defaults and loading
//============================================================================

static void SetLocationDefaults(unsigned location, const PrefGraphicsDefaults& gr) {
    for (unsigned i = 0; i < PREF_FLAGS; ++i) {
        const PrefFlagRow& row = g_prefFlagRows[i];
        if (row.location == location)
            PrefFlagStore(i, row.def == PREF_FLAG_DEFAULT_DEVICE ? gr.postProcess : row.def, false);
    }
    for (unsigned i = 0; i < PREF_ENUMS; ++i) {
        const PrefEnumRow& row = g_prefEnumRows[i];
        if (row.location != location)
            continue;
        uint32_t index = row.defaultIndex;
        if (index == PREF_DEFAULT_DEVICE) {
            uint32_t mapped = i == PREF_ENUM_REFLECTIONS ? gr.reflections
                              : i == PREF_ENUM_SHADOW_QUALITY ? gr.shadowQuality
                                                              : gr.terrainQuality;
            // The device rules give a mapped value, while the table keeps a position, so the row
            // is searched for it. No match leaves position 0, and with duplicates the last one
            // wins.
            index = 0;
            for (unsigned k = 0; k < row.count; ++k) {
                if (row.values[k] == mapped)
                    index = k;
            }
        }
        EnumStoreIndex(i, index, false);
    }
    for (unsigned i = 0; i < PREF_STRINGS; ++i) {
        if (g_prefStringRows[i].location == location)
            PrefStringStore(i, L"", false);
    }
    for (unsigned i = 0; i < PREF_VALUES; ++i) {
        const PrefValueRow& row = g_prefValueRows[i];
        if (row.location != location)
            continue;
        uint32_t value = row.def;
        if (value == PREF_DEFAULT_DEVICE) {
            value = gr.textureLod;
        } else if (value == PREF_DEFAULT_LANGUAGE) {
            value = (uint32_t)OsGetUserLanguage();
        } else if (value == PREF_DEFAULT_MAPPING) {
            // The default is the first entry of the table registered at this moment;
            // PrefSetValueMapping checks the value again when a table arrives later.
            unsigned count;
            const PrefValueMapping* table = PrefValueGetMapping(i, &count);
            value = count ? table[0].clientValue : 0;
        }
        ValueStore(i, value, false);
    }
    if (location == PREF_LOCATION_ACCT)
        PrefKeyMapStore(ConstKeyGetDefaultMap(), false);
}

// Each read passes the current value as its fallback, so a name missing from the file keeps its
// default, and a file that cannot be added changes nothing. This is why the defaults must be in
// place first.
static void LoadLocalProfile() {
    HProfile profile = ProfileCreate();
    wchar_t path[3];
    FileIdToPath(PREF_PROFILE_FILE_ID, path);
    if (ProfileAddFile(profile, path)) {
        for (unsigned i = 0; i < PREF_FLAGS; ++i) {
            const PrefFlagRow& row = g_prefFlagRows[i];
            if (row.location == PREF_LOCATION_LOCAL && row.name)
                PrefFlagStore(i, ProfileGetUnsigned(profile, s_section, row.name, s_flags[i], 0) ? 1 : 0, false);
        }
        for (unsigned i = 0; i < PREF_ENUMS; ++i) {
            const PrefEnumRow& row = g_prefEnumRows[i];
            if (row.location != PREF_LOCATION_LOCAL)
                continue;
            // An index past the table keeps the current choice.
            uint32_t index = ProfileGetUnsigned(profile, s_section, row.name, s_enumIndex[i], 0);
            if (index < row.count)
                EnumStoreIndex(i, index, false);
        }
        for (unsigned i = 0; i < PREF_VALUES; ++i) {
            const PrefValueRow& row = g_prefValueRows[i];
            if (row.location == PREF_LOCATION_LOCAL)
                ValueStore(i, ProfileGetUnsigned(profile, s_section, row.name, s_values[i], 0), false);
        }
        for (unsigned i = 0; i < PREF_STRINGS; ++i) {
            const PrefStringRow& row = g_prefStringRows[i];
            if (row.location == PREF_LOCATION_LOCAL)
                PrefStringStore(i, ProfileGetString(profile, s_section, row.name, s_strings[i], 0), false);
        }
    }
    HandleClose(profile);
}

void PrefInitialize() {
    if (s_initialized)
        return;
    // Set before the stores below, because they broadcast, and a handler that calls a getter would
    // otherwise fail CheckInit.
    s_initialized = true;
    for (unsigned location = 0; location < PREF_LOCATION_COUNT; ++location) {
        ASSERT(location < arrsize(s_flushDelay));
        s_flushDelay[location] = NO_DELAY;
        s_firstChange[location] = TimeGetMs();
    }
    s_dirtyFlags = 0;
    s_pendingFlags = 0;
    // Copied directly, so the account defaults below find the key map equal and do not send it to
    // the frame code.
    memcpy(s_keyMap, ConstKeyGetDefaultMap(), sizeof(s_keyMap));

    for (unsigned i = 0; i < PREF_WINDOWS; ++i)
        s_windows[i] = PrefWindowGetDefault(i);
    PrefGraphicsDefaults gr;
    PrefSetGraphicsDefaults(false, &gr);
    SetLocationDefaults(PREF_LOCATION_ACCT, gr);
    SetLocationDefaults(PREF_LOCATION_CHAR, gr);
    SetLocationDefaults(PREF_LOCATION_LOCAL, gr);

    if (!ParamGetFlag(PARAM_FLAG_PREFRESETLOCAL))
        LoadLocalProfile();
}

// s_flushDelay and s_firstChange are left as they are, since PrefInitialize sets both again.
void PrefResetForTest() {
    if (EventContextCurrent()) {
        for (unsigned location = 0; location < PREF_LOCATION_COUNT; ++location)
            EventTimerRemove(OnFlushTimer, location);
    }
    s_initialized = false;
    memset(s_enumIndex, 0, sizeof(s_enumIndex));
    memset(s_flags, 0, sizeof(s_flags));
    memset(s_strings, 0, sizeof(s_strings));
    memset(s_values, 0, sizeof(s_values));
    memset(s_windows, 0, sizeof(s_windows));
    memset(s_keyMap, 0, sizeof(s_keyMap));
    s_mappingList.Clear();
    memset(s_mappings, 0, sizeof(s_mappings));
    memset(s_mappingCounts, 0, sizeof(s_mappingCounts));
    s_dirtyFlags = 0;
    s_pendingFlags = 0;
}

// The local location keeps its values, its dirty bit and its timer. Window records return to their
// defaults without a message, while changed flags and enums are broadcast by their stores.
void PrefResetAccount() {
    if (!CheckInit())
        return;
    const uint32_t bits = (1u << PREF_LOCATION_ACCT) | (1u << PREF_LOCATION_CHAR);
    // Cleared together with the timers, so unsaved changes from before the reset are not sent
    // afterwards.
    s_dirtyFlags &= ~bits;
    s_pendingFlags &= ~bits;
    // Counts from ACCT to CHAR, which relies on the two having neighbouring numbers.
    for (unsigned location = PREF_LOCATION_ACCT; location <= PREF_LOCATION_CHAR; ++location) {
        s_flushDelay[location] = NO_DELAY;
        if (EventContextCurrent())
            EventTimerRemove(OnFlushTimer, location);
    }
    for (unsigned i = 0; i < PREF_WINDOWS; ++i)
        s_windows[i] = PrefWindowGetDefault(i);
    PrefGraphicsDefaults gr;
    PrefSetGraphicsDefaults(false, &gr);
    SetLocationDefaults(PREF_LOCATION_ACCT, gr);
    SetLocationDefaults(PREF_LOCATION_CHAR, gr);
}

//============================================================================
// Public getters and setters
//============================================================================

uint32_t PrefGetEnum(unsigned pref) {
    PREF_CHECK(pref < PREF_ENUMS, 0);
    return g_prefEnumRows[pref].values[s_enumIndex[pref]];
}

void PrefSetEnum(unsigned pref, uint32_t mappedValue) {
    PREF_CHECK(pref < PREF_ENUMS, );
    const PrefEnumRow& row = g_prefEnumRows[pref];
    unsigned tableCount = row.count;
    ASSERT(tableCount);
    uint32_t index = 0;
    for (unsigned i = 0; i < tableCount; ++i) {
        if (row.values[i] == mappedValue) {
            index = i;
            break;
        }
    }
    EnumStoreIndex(pref, index, true);
}

uint32_t PrefGetFlag(unsigned pref) {
    PREF_CHECK(pref < PREF_FLAGS, 0);
    return s_flags[pref];
}

void PrefSetFlag(unsigned pref, uint32_t value) {
    PREF_CHECK(pref < PREF_FLAGS, );
    PrefFlagStore(pref, value, true);
}

// Returns the table's own buffer, not a copy: a later store of the same preference changes the
// text behind the pointer.
const wchar_t* PrefGetString(unsigned pref) {
    PREF_CHECK(pref < PREF_STRINGS, L"");
    return s_strings[pref];
}

void PrefSetString(unsigned pref, const wchar_t* string) {
    PREF_CHECK(pref < PREF_STRINGS, );
    if (ALWAYS(string))
        PrefStringStore(pref, string, true);
}

uint32_t PrefGetValue(unsigned pref) {
    PREF_CHECK(pref < PREF_VALUES, 0);
    return s_values[pref];
}

void PrefSetValue(unsigned pref, uint32_t clientValue) {
    PREF_CHECK(pref < PREF_VALUES, );
    const PrefValueRow& info = g_prefValueRows[pref];
    // Only these rows log a bad value. For the others ValueStore clamps without a word.
    if (info.report) {
        ASSERT_TEXT(info.clamp != PREF_CLAMP_NONE, "info.clampProc");
        // A caller's mistake, not worth a crash: keep the clamped value.
        uint32_t clampedValue = ClampValue(pref, clientValue);
        if (clampedValue != clientValue) {
            LOG_AT(LOG_WARNING, "Pref: Client value out of range (pref: %u, value: %u, clamped: %u)", pref,
                   clientValue, clampedValue);
            clientValue = clampedValue;
        }
    }
    ValueStore(pref, clientValue, true);
    // Reads the table again instead of sending clientValue, because ValueStore may have clamped
    // it.
    Broadcast(PREF_MSG_VALUE, pref, s_values[pref]);
}

uint32_t PrefGetStoredValue(unsigned pref) {
    PREF_CHECK(pref < PREF_VALUES, 0);
    uint32_t key = g_prefValueRows[pref].key;
    for (const MappingEntry& entry : s_mappingList) {
        if (entry.key == key)
            return entry.stored;
    }
    return s_values[pref];
}

// May be called before PrefInitialize; the table is then simply in place when the defaults are
// set.
void PrefSetValueMapping(unsigned pref, const PrefValueMapping* table, unsigned count) {
    ASSERT(pref < PREF_VALUES);
    ASSERT(table && count);
    if (pref >= PREF_VALUES || !table || !count)
        return;
    ASSERT(g_prefValueRows[pref].clamp == PREF_CLAMP_MAPPING);
    s_mappings[pref] = table;
    s_mappingCounts[pref] = count;
    // The current value may not be in the new table, and its stored form may differ.
    if (s_initialized) {
        // Written straight to the table, so a value replaced here neither sends a message nor
        // schedules a flush.
        s_values[pref] = ClampValue(pref, s_values[pref]);
        UpdateStoredValue(pref);
    }
}

void PrefGetWindow(unsigned pref, PrefWindow* out) {
    PREF_CHECK(pref < PREF_WINDOWS, );
    if (ALWAYS(out))
        *out = s_windows[pref];
}

// Uses the rounded comparison, so a window moved by 0.3 from its default still counts as default.
bool PrefGetWindowDefault(unsigned pref) {
    PREF_CHECK(pref < PREF_WINDOWS, false);
    return PrefWindowEqual(s_windows[pref], PrefWindowGetDefault(pref));
}

bool PrefGetWindowVisible(unsigned pref) {
    PREF_CHECK(pref < PREF_WINDOWS, false);
    return (s_windows[pref].flags & PREF_WINDOW_OPEN) != 0;
}

void PrefSetWindow(unsigned pref, const PrefWindow& record) {
    PREF_CHECK(pref < PREF_WINDOWS, );
    PrefWindowStore(pref, record, true);
}

void PrefSetWindowVisible(unsigned pref, bool visible) {
    PREF_CHECK(pref < PREF_WINDOWS, );
    // Works on a copy, since PrefWindowStore has to compare the new record with the unchanged
    // stored one.
    PrefWindow record = s_windows[pref];
    record.flags = visible ? record.flags | PREF_WINDOW_OPEN : record.flags & ~PREF_WINDOW_OPEN;
    PrefWindowStore(pref, record, true);
}

void PrefResetWindow(unsigned pref) {
    PREF_CHECK(pref < PREF_WINDOWS, );
    PrefWindowStore(pref, PrefWindowGetDefault(pref), true);
}

bool PrefWindowEqual(const PrefWindow& a, const PrefWindow& b) {
    return a.flags == b.flags && MathRoundToInt(a.a) == MathRoundToInt(b.a) &&
           MathRoundToInt(a.b) == MathRoundToInt(b.b) && MathRoundToInt(a.c) == MathRoundToInt(b.c) &&
           MathRoundToInt(a.d) == MathRoundToInt(b.d);
}

// Record flag bits against the placement's anchor bits.
static const uint32_t s_anchorBits[][2] = {
    {PREF_WINDOW_ANCHOR_0, 0x01}, {PREF_WINDOW_ANCHOR_1, 0x02}, {PREF_WINDOW_ANCHOR_2, 0x04},
    {PREF_WINDOW_ANCHOR_3, 0x08}, {PREF_WINDOW_ANCHOR_4, 0x10},
};

// A placement does not say whether the window is open, so that bit comes from the stored record.
// Anchors 0x05 become 0x02 and 0x20, which makes the flags 0x22, or 0x23 when open. The result is
// only returned; PrefSetWindow stores it.
void PrefWindowFromPlacement(unsigned pref, const FramePlacement* placement, PrefWindow* window) {
    PREF_CHECK(pref < PREF_WINDOWS, );
    if (NEVER(!window) || NEVER(!placement))
        return;
    window->flags = s_windows[pref].flags & PREF_WINDOW_OPEN;
    for (const auto& bits : s_anchorBits) {
        if (placement->anchors & bits[1])
            window->flags |= bits[0];
    }
    // The record's order is coordinates 0, 3, 2, 1. PrefWindowToPlacement must use the same order,
    // or saved windows would come back with two coordinates swapped.
    window->a = placement->coord[0];
    window->b = placement->coord[3];
    window->c = placement->coord[2];
    window->d = placement->coord[1];
}

// The reverse of PrefWindowFromPlacement. The open bit has no place in a placement and is dropped;
// only the anchors and the four coordinates are written.
void PrefWindowToPlacement(const PrefWindow* window, FramePlacement* position) {
    if (NEVER(!window) || NEVER(!position))
        return;
    position->anchors = 0;
    for (const auto& bits : s_anchorBits) {
        if (window->flags & bits[0])
            position->anchors |= bits[1];
    }
    position->coord[0] = window->a;
    position->coord[3] = window->b;
    position->coord[2] = window->c;
    position->coord[1] = window->d;
}

// Returns the live table, so the pointer shows later changes. It is returned even when the
// initialization check fails.
const uint32_t* PrefGetKeyMap() {
    CheckInit();
    return s_keyMap;
}

void PrefSetKeyMap(unsigned count, const uint32_t* map) {
    if (!CheckInit())
        return;
    ASSERT(count == KEYS);
    ASSERT(map);
    if (count == KEYS && map)
        PrefKeyMapStore(map, true);
}

// Two flags carry three levels: the first gives 2, the second 0, neither gives 1. If both are set
// the first wins.
unsigned PrefGetChatFilterLevel() {
    if (!CheckInit())
        return 1;
    // Home territories 5 and 6 get level 3 whatever the flags say.
    int territory = GcGetHomeTerritory();
    if (territory == 5 || territory == 6)
        return 3;
    if (s_flags[PREF_FLAG_CHAT_FILTER_NONE])
        return 2;
    if (s_flags[PREF_FLAG_CHAT_FILTER_LIGHT])
        return 0;
    return 1;
}

// Clears one flag while setting the other, so both are never left set. Level 3 has no flag of its
// own: storing it clears both, and it reads back as 1 outside territories 5 and 6.
void PrefSetChatFilterLevel(unsigned level) {
    if (!CheckInit())
        return;
    PrefFlagStore(PREF_FLAG_CHAT_FILTER_NONE, level == 2, true);
    PrefFlagStore(PREF_FLAG_CHAT_FILTER_LIGHT, level == 0, true);
}

//============================================================================
// Graphics defaults
//============================================================================

void PrefGraphicsDefaultsFrom(uint32_t cap, uint64_t memoryBytes, int32_t count20, int32_t count21,
                              PrefGraphicsDefaults* out) {
    // Bytes to whole megabytes, rounded to the nearest: 63.5 MB counts as 64 and passes the test
    // for postProcess.
    uint64_t m = (memoryBytes + 0x80000) >> 20;
    bool p = (cap & 0x100) != 0;
    // Both bits of 0x808000 must be set; a plain nonzero test would accept either one.
    out->multiGpu = (cap & 0x808000) == 0x808000 && count20 > 1;
    out->postProcess = (cap & 0x8000) && m >= 64 && (cap & 0x800000) && count20 > 0;
    // Exactly 32 MB is enough here but not for shadowQuality 2, which needs more than 32. With cap
    // 0x808100, 64 MB and both counts 1, the results are multiGpu 0, postProcess 1, reflections 2,
    // shadowQuality 2, terrainQuality 3 and textureLod 0.
    if (!p || m < 32)
        out->reflections = 0;
    else
        out->reflections = count21 > 1 ? 3 : count21 == 1 ? 2 : 1;
    out->shadowQuality = m > 32 && count21 > 0 ? 2 : 1;
    if (m > 15 && p && (count20 || count21))
        out->terrainQuality = m > 32 && (cap & 0x8000) ? 3 : 2;
    else
        out->terrainQuality = 1;
    // A larger number goes with less memory: up to 8 MB gives 2, 9 to 16 gives 1, more gives 0.
    out->textureLod = m <= 8 ? 2 : m <= 16 ? 1 : 0;
}

void PrefSetGraphicsDefaults(bool useDevice, PrefGraphicsDefaults* out) {
    if (NEVER(!out))
        return;
    uint32_t cap;
    uint64_t memory;
    // The adapter description does not supply the two counts, so they stay 1 without a device. On
    // that path multiGpu is therefore 0 and reflections reach 2 at most.
    int32_t count20 = 1;
    int32_t count21 = 1;
    if (useDevice) {
        cap = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
        memory = GrDeviceGetMetric(nullptr, GR_METRIC_VIDMEM);
        count20 = (int32_t)GrDeviceGetMetric(nullptr, GR_METRIC_SHADER_LEVEL_A);
        count21 = (int32_t)GrDeviceGetMetric(nullptr, GR_METRIC_SHADER_LEVEL_B);
    } else {
        uint32_t videoMemory;
        GrDeviceGetAdapterInfo(0, 0, 0, nullptr, &cap, &videoMemory);
        memory = videoMemory;
    }
    PrefGraphicsDefaultsFrom(cap, memory, count20, count21, out);
}
