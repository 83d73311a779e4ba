// Preference internals shared by the module and its data blocks.
#pragma once

#include "vx/pref/pref.h"

#include "base/rtl/array.h"

#include <stdint.h>

// preftables.cpp

// How a value row keeps its values within range.
enum PrefClamp : uint8_t {
    PREF_CLAMP_NONE,            // no procedure
    PREF_CLAMP_ANY,             // every value passes
    PREF_CLAMP_RANGE,           // lo..hi, unsigned; anything else becomes lo
    PREF_CLAMP_LANGUAGE,        // the text language rule
    PREF_CLAMP_LANGUAGE_AUDIO,  // the audio language rule
    PREF_CLAMP_MAPPING,         // a client value of the row's mapping, else the first
};

// Defaults not fixed by the table.
enum : uint32_t {
    PREF_DEFAULT_DEVICE   = 0xFFFFFFF0,  // from PrefSetGraphicsDefaults
    PREF_DEFAULT_LANGUAGE = 0xFFFFFFF1,  // the user's language
    PREF_DEFAULT_MAPPING  = 0xFFFFFFF2,  // the row's first mapping
};
constexpr uint8_t PREF_FLAG_DEFAULT_DEVICE = 2;

struct PrefEnumRow {
    const wchar_t*  name;
    unsigned        count;
    const uint32_t* values;
    uint32_t        key;
    uint8_t         location;
    uint32_t        defaultIndex;  // or PREF_DEFAULT_DEVICE
};

struct PrefFlagRow {
    const wchar_t* name;  // null: not in the profile
    uint32_t       key;
    uint8_t        location;
    uint8_t        def;   // 0, 1 or PREF_FLAG_DEFAULT_DEVICE
};

enum : uint8_t { PREF_STRING_NOCASE = 0x01 };

struct PrefStringRow {
    const wchar_t* name;
    uint8_t        flags;
    uint32_t       key;
    uint8_t        location;
};

struct PrefValueRow {
    const wchar_t* name;
    bool           report;  // report out-of-range client values
    uint32_t       key;
    uint8_t        location;
    PrefClamp      clamp;
    uint32_t       lo, hi;
    uint32_t       def;     // or PREF_DEFAULT_*
};

struct PrefWindowRow {
    uint32_t key;
    uint8_t  location;
    uint8_t  openByDefault;
};

extern const PrefEnumRow   g_prefEnumRows[PREF_ENUMS];
extern const PrefFlagRow   g_prefFlagRows[PREF_FLAGS];
extern const PrefStringRow g_prefStringRows[PREF_STRINGS];
extern const PrefValueRow  g_prefValueRows[PREF_VALUES];
extern const PrefWindowRow g_prefWindowRows[PREF_WINDOWS];

// The user interface's mapping of a value row, or the built-in one.
const PrefValueMapping* PrefValueGetMapping(unsigned pref, unsigned* count);

// pref.cpp: setters for loading and applying data; they broadcast like the
// public setters and schedule a flush only when asked.
void PrefFlagStore(unsigned pref, uint32_t value, bool flush);
void PrefStringStore(unsigned pref, const wchar_t* text, bool flush);
void PrefValueStoreByStored(unsigned pref, uint32_t stored, bool flush);
void PrefWindowStore(unsigned pref, const PrefWindow& record, bool flush);
void PrefKeyMapStore(const uint32_t* map, bool flush);
PrefWindow PrefWindowGetDefault(unsigned pref);
bool PrefIsInitialized();

// prefdata.cpp
constexpr uint16_t PREF_DATA_VERSION_ACCT = 8;
constexpr uint16_t PREF_DATA_VERSION_CHAR = 5;
constexpr uint32_t PREF_DATA_MAX_BYTES    = 2048;  // the login layer's limit for the account block

// Builds the block of the location's current preferences.
void PrefBuildData(unsigned location, TArray<uint8_t>* out);
// Applies a received block of the location; a malformed part ends it.
void PrefApplyData(unsigned location, uint32_t bytes, const void* data);
// Builds the block and hands it to the network layer.
void PrefSendData(unsigned location);
