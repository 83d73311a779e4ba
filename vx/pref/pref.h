// Preferences: every user setting of the client in five typed tables (enums,
// flags, strings, values, window records).  Each preference has a number
// within its table, a stable key and a location: local ones are kept in the
// profile section "Prefs" of archive file id 3, account and character ones
// travel to the servers as data blocks (prefdata) and come back at login and
// character selection.
//
// Every change of an enum, flag, value or window is broadcast as a UI message
// (PREF_MSG_*), and a change marks its location dirty and schedules a delayed
// flush on the client context: a location is saved at most 3 s (windows: 30 s)
// after its first unsaved change, however many changes follow.  During replay
// nothing is flushed.  All calls run on the client context's thread, after
// PrefInitialize; a number out of its table is an assertion failure.
#pragma once

#include <stdint.h>

enum : unsigned {
    PREF_LOCATION_ACCT  = 0,
    PREF_LOCATION_CHAR  = 1,
    PREF_LOCATION_LOCAL = 2,
    PREF_LOCATION_COUNT = 3,
};

enum : unsigned {
    PREF_ENUMS   = 8,
    PREF_FLAGS   = 93,
    PREF_STRINGS = 3,
    PREF_VALUES  = 41,
    PREF_WINDOWS = 102,
};

// A string keeps at most PREF_STRING_MAX_CHARS characters, so its length with
// the terminator always fits the data block's length byte.
constexpr unsigned PREF_STRING_CHARS     = 256;  // buffer, terminator included
constexpr unsigned PREF_STRING_MAX_CHARS = 254;

enum : unsigned {
    PREF_ENUM_CHAR_SORT_ORDER  = 0,
    PREF_ENUM_MULTI_SAMPLE     = 1,
    PREF_ENUM_REFLECTIONS      = 2,
    PREF_ENUM_SHADER_QUALITY   = 3,
    PREF_ENUM_SHADOW_QUALITY   = 4,
    PREF_ENUM_TERRAIN_QUALITY  = 5,
    PREF_ENUM_UI_SCALE         = 6,
    PREF_ENUM_FPS_LIMIT        = 7,
};

enum : unsigned {
    PREF_FLAG_AUTO_TOURN_ACTIVE_COLLAPSED = 0,  // the tournament parties' active group folded
    PREF_FLAG_AUTO_TOURN_ALL_COLLAPSED   = 1,  // and the group of all parties
    PREF_FLAG_CHAT_FILTER_NONE           = 2,  // with CHAT_FILTER_LIGHT: the chat filter level
    PREF_FLAG_CHAT_FILTER_LIGHT          = 3,
    PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT  = 19,
    PREF_FLAG_AUTO_HIDE_UI               = 20,
    PREF_FLAG_OBSERVE_CAMERA             = 24,  // the observer panel's camera box
    PREF_FLAG_OBSERVE_HIDE_UI            = 25,  // the observer panel's hide-UI toggle
    PREF_FLAG_OBSERVE_AUTO               = 26,  // auto-observe ticked
    PREF_FLAG_OBSERVE_COLLAPSED          = 27,  // to + 8: an observable-game group collapsed
    PREF_FLAG_SKILL_TEXT_OFFER           = 37,  // the concise skill texts are still to be offered
    PREF_FLAG_POST_PROCESS               = 44,
    PREF_FLAG_EMAIL_ADDRESS              = 45,
    PREF_FLAG_WINDOWED                   = 46,
    PREF_FLAG_SKILL_TEXT_CONCISE         = 50,
    PREF_FLAG_SOUND_EAX                  = 54,
    PREF_FLAG_SOUND_GLOBAL_FOCUS         = 55,
    PREF_FLAG_SOUND_HARDWARE_3D          = 56,
    PREF_FLAG_VERTICAL_SYNC              = 65,
    PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC = 67,
    PREF_FLAG_WARN_ON_URL_LAUNCH_WIKI    = 68,
    PREF_FLAG_MARKETPLACE_DELIST_WARNING = 71,
    PREF_FLAG_MARKETPLACE_OVERDRAFT      = 72,
    PREF_FLAG_SEALED_C0                  = 73,  // to SEALED_C0 + 4
    PREF_FLAG_SOUND_OPTIMIZE_STEREO      = 78,
    PREF_FLAG_PORTAL_AUTH                = 80,
    PREF_FLAG_DISABLE_PORTAL             = 81,
    PREF_FLAG_PLAYER_RESOLUTION          = 82,
    PREF_FLAG_WINDOWED_FULLSCREEN        = 83,
    PREF_FLAG_NO_LOD                     = 84,
    PREF_FLAG_ITEM_RARITY_TINT           = 88,  // item slots tinted by rarity
    PREF_FLAG_COMPASS_NORTH_UP           = 92,  // the compass stays north up instead of turning with the camera
};

enum : unsigned {
    PREF_STRING_EMAIL                   = 0,
    PREF_STRING_SLOT_ORDER              = 1,
    PREF_STRING_SECURITY_CHARACTER_NAME = 2,
};

enum : unsigned {
    PREF_VALUE_AUTO_TOURN_PARTY_SORT     = 0,
    PREF_VALUE_CHAT_STATE                = 1,
    PREF_VALUE_CHAT_TAB                  = 2,
    PREF_VALUE_DISTRICT_LANGUAGE         = 3,  // and 4, 5, 6: last district visited
    PREF_VALUE_FLOATER_SCALE             = 7,
    PREF_VALUE_FULLSCREEN_GAMMA          = 8,
    PREF_VALUE_INVENTORY_BAG             = 9,
    PREF_VALUE_LANGUAGE                  = 10,
    PREF_VALUE_LANGUAGE_AUDIO            = 11,
    PREF_VALUE_LAST_DEVICE               = 12,
    PREF_VALUE_REFRESH                   = 13,
    PREF_VALUE_SCREEN_SIZE_X             = 14,
    PREF_VALUE_SCREEN_SIZE_Y             = 15,
    PREF_VALUE_SKILL_LIST_FILTER_RARITY  = 16,
    PREF_VALUE_SKILL_LIST_SORT_METHOD    = 17,
    PREF_VALUE_SKILL_LIST_VIEW_MODE      = 18,
    PREF_VALUE_SOUND_QUALITY             = 19,
    PREF_VALUE_STORAGE_BAG_PAGE          = 20,
    PREF_VALUE_TERRITORY                 = 21,
    PREF_VALUE_TEXTURE_LOD               = 22,
    PREF_VALUE_TEX_FILTER_MODE           = 23,
    PREF_VALUE_VOL_BACKGROUND            = 24,
    PREF_VALUE_VOL_DIALOG                = 25,
    PREF_VALUE_VOL_EFFECT                = 26,
    PREF_VALUE_VOL_MUSIC                 = 27,
    PREF_VALUE_VOL_UI                    = 28,
    PREF_VALUE_VOTE                      = 29,
    PREF_VALUE_WINDOW_POS_X              = 30,
    PREF_VALUE_WINDOW_POS_Y              = 31,
    PREF_VALUE_WINDOW_SIZE_X             = 32,
    PREF_VALUE_WINDOW_SIZE_Y             = 33,
    PREF_VALUE_SEALED_SEED               = 34,
    PREF_VALUE_SEALED_COUNT              = 35,
    PREF_VALUE_CAMERA_FOV                = 36,
    PREF_VALUE_CAMERA_ROTATION_SPEED     = 37,
    PREF_VALUE_SCREEN_BORDERLESS         = 38,
    PREF_VALUE_VOL_MASTER                = 39,
    PREF_VALUE_CLOCK_MODE                = 40,
};

// A window record: flags and four placement coordinates, compared after
// rounding to whole units.
struct PrefWindow {
    uint32_t flags;
    float    a, b, c, d;
};

enum : uint32_t {
    PREF_WINDOW_OPEN = 0x01,
    // 0x02, 0x04, 0x20, 0x10 and 0x08 carry the placement's anchor bits
    // 0x01, 0x02, 0x04, 0x08 and 0x10.
    PREF_WINDOW_ANCHOR_0 = 0x02,
    PREF_WINDOW_ANCHOR_1 = 0x04,
    PREF_WINDOW_ANCHOR_4 = 0x08,
    PREF_WINDOW_ANCHOR_3 = 0x10,
    PREF_WINDOW_ANCHOR_2 = 0x20,
};

constexpr unsigned PREF_WINDOW_CHARACTER = 93;  // closed when a character block arrives

// UI messages of changes.
enum : uint32_t {
    PREF_MSG_ENUM   = 0x1000013E,  // PrefMsg {pref, new index}
    PREF_MSG_FLAG   = 0x1000013F,  // PrefMsg {pref, new value}
    PREF_MSG_VALUE  = 0x10000140,  // PrefMsg {pref, current value}; sent on every PrefSetValue
    PREF_MSG_WINDOW = 0x10000141,  // PrefMsgWindow
};

struct PrefMsg {
    uint32_t pref;
    uint32_t value;
};

struct PrefMsgWindow {
    uint32_t          pref;
    const PrefWindow* window;
};

// A value's mapping between what the client uses and what the blocks store.
struct PrefValueMapping {
    uint32_t clientValue;
    uint32_t storedValue;
};

// What PrefSetGraphicsDefaults derives from the device or adapter.
struct PrefGraphicsDefaults {
    uint32_t multiGpu;        // word 0
    uint32_t postProcess;     // PREF_FLAG_POST_PROCESS
    uint32_t reflections;     // PREF_ENUM_REFLECTIONS
    uint32_t shadowQuality;   // PREF_ENUM_SHADOW_QUALITY
    uint32_t terrainQuality;  // PREF_ENUM_TERRAIN_QUALITY
    uint32_t textureLod;      // PREF_VALUE_TEXTURE_LOD
};

// Once per process, after the data archive is open: defaults, then the local
// profile unless the prefresetlocal parameter is set.
void PrefInitialize();

uint32_t PrefGetEnum(unsigned pref);  // the mapped value
// A value not in the enum's table selects its first entry.
void     PrefSetEnum(unsigned pref, uint32_t mappedValue);

uint32_t PrefGetFlag(unsigned pref);
void     PrefSetFlag(unsigned pref, uint32_t value);

const wchar_t* PrefGetString(unsigned pref);
void           PrefSetString(unsigned pref, const wchar_t* text);

uint32_t PrefGetValue(unsigned pref);
// A value its row reports as out of range is clamped and logged; every value
// passes its row's clamp before it is stored.  Always broadcasts PREF_MSG_VALUE.
void     PrefSetValue(unsigned pref, uint32_t value);
// The value as the data blocks store it (through the row's mapping).
uint32_t PrefGetStoredValue(unsigned pref);
// The user interface's table for a value row that maps (AutoTournPartySort
// and the three skill-list values); the table must outlive its use.
void     PrefSetValueMapping(unsigned pref, const PrefValueMapping* table, unsigned count);

void PrefGetWindow(unsigned pref, PrefWindow* out);
bool PrefGetWindowDefault(unsigned pref);  // the record equals its default
bool PrefGetWindowVisible(unsigned pref);
void PrefSetWindow(unsigned pref, const PrefWindow& record);
void PrefSetWindowVisible(unsigned pref, bool visible);
void PrefResetWindow(unsigned pref);
bool PrefWindowEqual(const PrefWindow& a, const PrefWindow& b);
struct FramePlacement;
void PrefWindowFromPlacement(unsigned pref, const FramePlacement* placement, PrefWindow* out);
void PrefWindowToPlacement(const PrefWindow* record, FramePlacement* placement);

const uint32_t* PrefGetKeyMap();  // KEYS words
void            PrefSetKeyMap(unsigned count, const uint32_t* map);

// 0 (none) to 3 (strictest).
unsigned PrefGetChatFilterLevel();
void     PrefSetChatFilterLevel(unsigned level);

// With a device: its metrics; without: the adapter description.
void PrefSetGraphicsDefaults(bool useDevice, PrefGraphicsDefaults* out);
// The rules alone, from the capability word, video memory in bytes and the two counts.
void PrefGraphicsDefaultsFrom(uint32_t caps, uint64_t memoryBytes, int32_t countA, int32_t countB,
                              PrefGraphicsDefaults* out);

// At login: account and character preferences back to their defaults, their
// pending flushes dropped.
void PrefResetAccount();
// At shutdown: writes the local profile when it has unsaved changes.
void PrefFlushLocal();

// Received data blocks (prefdata.cpp).
void PrefSetAccountData(uint32_t bytes, const void* data);
void PrefSetCharacterData(uint32_t bytes, const void* data);

// Tests: forget everything, as before PrefInitialize.
void PrefResetForTest();
