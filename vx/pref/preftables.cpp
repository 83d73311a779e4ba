/*
 * Describes the preferences as constant tables, one for each kind: enums, flags, strings, values
 * and windows. Nothing here runs: the other preference code reads the rows through the extern
 * declarations in preflocal.h. A row's position is the preference's index, while its key is a
 * separate number that stays with the row if the table is rearranged. Some defaults are markers,
 * not values, and the reader has to replace them before use. The PREF_* counts size the tables, so
 * a surplus row fails to compile, but a missing one leaves a zeroed row at the end without any
 * error.
 */
#include "vx/pref/preflocal.h"

#include "vx/const/const.h"

// Each entry equals its own index here, so an index and a value can be mixed up without any
// visible effect. That does not hold for s_uiScales, so code that handles enum rows must keep the
// two apart.
static const uint32_t s_sortOrders[] = {0, 1, 2};
// Shared by MultiSample, ShadowQuality and TerrainQuality. Adding or removing a value changes the
// choices of all three at once; a change meant for one of them needs an array of its own.
static const uint32_t s_zeroToFour[] = {0, 1, 2, 3, 4};
// Shared by Reflections, ShaderQuality and FpsLimit, with the same consequence. ShaderQuality's
// default index of 3 is the last entry, so a shorter array would leave that default past the end.
static const uint32_t s_zeroToThree[] = {0, 1, 2, 3};
// The one list where index and value differ: the value is the index minus one in unsigned
// arithmetic, so index 0 gives 0xFFFFFFFF and index 3 gives 2. UiScale's default index of 1
// therefore means the value 0, not 1. A new value put in front would shift what that default
// selects.
static const uint32_t s_uiScales[] = {0xFFFFFFFF, 0, 1, 2};

// The count comes from arrsize of the same array the row points to, so the two agree when a list
// grows; name the same array in both places. The last column is an index into that array, not a
// value: ShaderQuality's 3 selects s_zeroToThree[3]. Reflections, ShadowQuality and TerrainQuality
// hold PREF_DEFAULT_DEVICE instead, which is far beyond any list and must be resolved before it is
// used as an index. Keys are distinct, and 4 is not used.
const PrefEnumRow g_prefEnumRows[PREF_ENUMS] = {
    {L"CharSortOrder", arrsize(s_sortOrders), s_sortOrders, 7, PREF_LOCATION_LOCAL, 0},
    {L"MultiSample", arrsize(s_zeroToFour), s_zeroToFour, 3, PREF_LOCATION_LOCAL, 0},
    {L"Reflections", arrsize(s_zeroToThree), s_zeroToThree, 0, PREF_LOCATION_LOCAL, PREF_DEFAULT_DEVICE},
    {L"ShaderQuality", arrsize(s_zeroToThree), s_zeroToThree, 6, PREF_LOCATION_LOCAL, 3},
    {L"ShadowQuality", arrsize(s_zeroToFour), s_zeroToFour, 2, PREF_LOCATION_LOCAL, PREF_DEFAULT_DEVICE},
    {L"TerrainQuality", arrsize(s_zeroToFour), s_zeroToFour, 1, PREF_LOCATION_LOCAL, PREF_DEFAULT_DEVICE},
    {L"UiScale", arrsize(s_uiScales), s_uiScales, 5, PREF_LOCATION_LOCAL, 1},
    {L"FpsLimit", arrsize(s_zeroToThree), s_zeroToThree, 8, PREF_LOCATION_LOCAL, 0},
};

// The number after each row is its position, which differs from its key: row 0 has key 72. A row
// inserted in the middle shifts each later preference by one, so the trailing numbers must follow.
// All 93 keys are distinct, and a new row has to keep that so. In this table the rows with a name
// are exactly the local ones; those of the account or the character have null, so a reader must
// test the name before using it. PostProcess has the default 2, a marker that would pass for "on"
// if tested as a plain truth value.
const PrefFlagRow g_prefFlagRows[PREF_FLAGS] = {
    {nullptr, 72, PREF_LOCATION_ACCT, 0},  // 0
    {nullptr, 73, PREF_LOCATION_ACCT, 0},  // 1
    {nullptr, 17, PREF_LOCATION_ACCT, 0},  // 2
    {nullptr, 16, PREF_LOCATION_ACCT, 0},  // 3
    {nullptr, 31, PREF_LOCATION_ACCT, 0},  // 4
    {nullptr, 35, PREF_LOCATION_ACCT, 0},  // 5
    {nullptr, 18, PREF_LOCATION_ACCT, 0},  // 6
    {nullptr, 19, PREF_LOCATION_ACCT, 0},  // 7
    {nullptr, 20, PREF_LOCATION_ACCT, 0},  // 8
    {nullptr, 21, PREF_LOCATION_ACCT, 0},  // 9
    {nullptr, 22, PREF_LOCATION_ACCT, 0},  // 10
    {nullptr, 36, PREF_LOCATION_CHAR, 1},  // 11
    {nullptr, 58, PREF_LOCATION_CHAR, 1},  // 12
    {nullptr, 10, PREF_LOCATION_CHAR, 1},  // 13
    {nullptr, 11, PREF_LOCATION_CHAR, 1},  // 14
    {nullptr, 12, PREF_LOCATION_CHAR, 1},  // 15
    {nullptr, 13, PREF_LOCATION_CHAR, 1},  // 16
    {nullptr, 48, PREF_LOCATION_ACCT, 0},  // 17
    {nullptr, 76, PREF_LOCATION_ACCT, 1},  // 18
    {L"LanguageAudioMatchText", 49, PREF_LOCATION_LOCAL, 1},  // 19
    {L"AutoHideUi", 40, PREF_LOCATION_LOCAL, 0},  // 20
    {nullptr, 9, PREF_LOCATION_ACCT, 1},  // 21
    {nullptr, 5, PREF_LOCATION_ACCT, 0},  // 22
    {nullptr, 3, PREF_LOCATION_ACCT, 1},  // 23
    {nullptr, 47, PREF_LOCATION_ACCT, 1},  // 24
    {nullptr, 38, PREF_LOCATION_ACCT, 0},  // 25
    {nullptr, 37, PREF_LOCATION_ACCT, 0},  // 26
    {nullptr, 63, PREF_LOCATION_ACCT, 0},  // 27
    {nullptr, 64, PREF_LOCATION_ACCT, 0},  // 28
    {nullptr, 65, PREF_LOCATION_ACCT, 0},  // 29
    {nullptr, 66, PREF_LOCATION_ACCT, 0},  // 30
    {nullptr, 67, PREF_LOCATION_ACCT, 0},  // 31
    {nullptr, 68, PREF_LOCATION_ACCT, 0},  // 32
    {nullptr, 69, PREF_LOCATION_ACCT, 0},  // 33
    {nullptr, 70, PREF_LOCATION_ACCT, 0},  // 34
    {nullptr, 71, PREF_LOCATION_ACCT, 0},  // 35
    {nullptr, 30, PREF_LOCATION_ACCT, 0},  // 36
    {nullptr, 79, PREF_LOCATION_ACCT, 0},  // 37
    {nullptr, 53, PREF_LOCATION_ACCT, 0},  // 38
    {nullptr, 54, PREF_LOCATION_ACCT, 0},  // 39
    {nullptr, 55, PREF_LOCATION_ACCT, 0},  // 40
    {nullptr, 56, PREF_LOCATION_ACCT, 0},  // 41
    {nullptr, 57, PREF_LOCATION_ACCT, 0},  // 42
    {nullptr, 52, PREF_LOCATION_ACCT, 0},  // 43
    {L"PostProcess", 1, PREF_LOCATION_LOCAL, PREF_FLAG_DEFAULT_DEVICE},  // 44
    {L"EmailAddress", 15, PREF_LOCATION_LOCAL, 1},  // 45
    {L"Windowed", 2, PREF_LOCATION_LOCAL, 1},  // 46
    {nullptr, 4, PREF_LOCATION_ACCT, 1},  // 47
    {nullptr, 6, PREF_LOCATION_CHAR, 1},  // 48
    {nullptr, 7, PREF_LOCATION_CHAR, 0},  // 49
    {nullptr, 77, PREF_LOCATION_ACCT, 1},  // 50
    {nullptr, 43, PREF_LOCATION_ACCT, 0},  // 51
    {nullptr, 42, PREF_LOCATION_ACCT, 0},  // 52
    {nullptr, 50, PREF_LOCATION_ACCT, 0},  // 53
    {L"SoundEax", 34, PREF_LOCATION_LOCAL, 0},  // 54
    {L"SoundGlobalFocus", 39, PREF_LOCATION_LOCAL, 0},  // 55
    {L"SoundHardware3d", 33, PREF_LOCATION_LOCAL, 0},  // 56
    {nullptr, 60, PREF_LOCATION_ACCT, 1},  // 57
    {nullptr, 75, PREF_LOCATION_ACCT, 1},  // 58
    {nullptr, 14, PREF_LOCATION_ACCT, 1},  // 59
    {nullptr, 78, PREF_LOCATION_ACCT, 0},  // 60
    {nullptr, 25, PREF_LOCATION_ACCT, 1},  // 61
    {nullptr, 26, PREF_LOCATION_ACCT, 1},  // 62
    {nullptr, 27, PREF_LOCATION_ACCT, 1},  // 63
    {nullptr, 28, PREF_LOCATION_ACCT, 1},  // 64
    {L"VerticalSync", 29, PREF_LOCATION_LOCAL, 1},  // 65
    {nullptr, 8, PREF_LOCATION_ACCT, 0},  // 66
    {L"WarnOnUrlLaunchGeneric", 61, PREF_LOCATION_LOCAL, 1},  // 67
    {L"WarnOnUrlLaunchWiki", 62, PREF_LOCATION_LOCAL, 1},  // 68
    {nullptr, 41, PREF_LOCATION_ACCT, 0},  // 69
    {nullptr, 74, PREF_LOCATION_ACCT, 1},  // 70
    {L"MarketplaceDelistWarning", 80, PREF_LOCATION_LOCAL, 1},  // 71
    {L"MarketplaceOverdraftWarning", 81, PREF_LOCATION_LOCAL, 1},  // 72
    {L"SealedC0", 82, PREF_LOCATION_LOCAL, 1},  // 73
    {L"SealedC1", 83, PREF_LOCATION_LOCAL, 1},  // 74
    {L"SealedC2", 84, PREF_LOCATION_LOCAL, 1},  // 75
    {L"SealedC3", 85, PREF_LOCATION_LOCAL, 1},  // 76
    {L"SealedC4", 86, PREF_LOCATION_LOCAL, 1},  // 77
    {L"SoundOptimizeStereo", 87, PREF_LOCATION_LOCAL, 0},  // 78
    {nullptr, 88, PREF_LOCATION_ACCT, 1},  // 79
    {L"PortalAuth", 89, PREF_LOCATION_LOCAL, 0},  // 80
    {L"DisablePortal", 90, PREF_LOCATION_LOCAL, 0},  // 81
    {L"PlayerResolution", 91, PREF_LOCATION_LOCAL, 0},  // 82
    {L"WindowedFullscreen", 92, PREF_LOCATION_LOCAL, 0},  // 83
    {L"NoLod", 93, PREF_LOCATION_LOCAL, 0},  // 84
    {nullptr, 94, PREF_LOCATION_ACCT, 0},  // 85
    {nullptr, 95, PREF_LOCATION_ACCT, 0},  // 86
    {nullptr, 96, PREF_LOCATION_ACCT, 0},  // 87
    {nullptr, 97, PREF_LOCATION_ACCT, 0},  // 88
    {nullptr, 98, PREF_LOCATION_ACCT, 0},  // 89
    {nullptr, 99, PREF_LOCATION_ACCT, 0},  // 90
    {nullptr, 100, PREF_LOCATION_ACCT, 0},  // 91
    {nullptr, 101, PREF_LOCATION_ACCT, 0},  // 92
};

// Unlike the flags, the account row SlotOrder has a name too, so a name does not show that a
// string is local; only the location column does. PREF_STRING_NOCASE is set for the slot order and
// the character name but not for Email. There is no default column.
const PrefStringRow g_prefStringRows[PREF_STRINGS] = {
    {L"Email", 0, 0, PREF_LOCATION_LOCAL},
    {L"SlotOrder", PREF_STRING_NOCASE, 1, PREF_LOCATION_ACCT},
    {L"SecurityCharacterName", PREF_STRING_NOCASE, 2, PREF_LOCATION_LOCAL},
};

// Short forms that keep the wide value rows on one line each. They are undefined right after the
// table, so such common names cannot replace identifiers further down; the window table spells the
// locations out.
#define ACC PREF_LOCATION_ACCT
#define LOC PREF_LOCATION_LOCAL
// Limits count only for PREF_CLAMP_RANGE; the zeros in other rows do not confine them to 0. An
// out-of-range value becomes lo, not the nearer limit: a CameraFov of 120 turns into 50, not 100.
// Comparison is unsigned, so a WindowPosX of -1 is 0xFFFFFFFF, exceeds 0x7FFFFFFF and becomes 0.
// TextureLod's default is a marker outside its range 0 to 2; clamped before being resolved, it
// would end as 0. Names repeat, as with DistrictLastVisitedLanguage under keys 29 and 30, so a
// name alone does not identify a row. Keys 0 to 40 are each used once.
const PrefValueRow g_prefValueRows[PREF_VALUES] = {
    {L"AutoTournPartySort", false, 27, ACC, PREF_CLAMP_MAPPING, 0, 0, PREF_DEFAULT_MAPPING},
    {L"ChatState", false, 16, LOC, PREF_CLAMP_ANY, 0, 0, 0},
    {L"ChatTab", false, 14, LOC, PREF_CLAMP_ANY, 0, 0, 0},
    {L"DistrictLastVisitedLanguage", false, 29, ACC, PREF_CLAMP_NONE, 0, 0, 18},
    {L"DistrictLastVisitedLanguage", false, 30, ACC, PREF_CLAMP_NONE, 0, 0, 7},
    {L"DistrictLastVisitedNonInternationalLanguage", false, 31, ACC, PREF_CLAMP_NONE, 0, 0, 18},
    {L"DistrictLastVisitedNonInternationalLanguage", false, 32, ACC, PREF_CLAMP_NONE, 0, 0, 7},
    {L"FloaterScale", true, 21, LOC, PREF_CLAMP_RANGE, 0, 100, 50},
    {L"FullscreenGamma", false, 15, LOC, PREF_CLAMP_RANGE, 0, 0x38000, 0},
    {L"InventoryBag", true, 12, LOC, PREF_CLAMP_RANGE, 0, 5, 1},
    {L"Language", true, 0, LOC, PREF_CLAMP_LANGUAGE, 0, 0, PREF_DEFAULT_LANGUAGE},
    {L"LanguageAudio", true, 20, LOC, PREF_CLAMP_LANGUAGE_AUDIO, 0, 0, PREF_DEFAULT_LANGUAGE},
    {L"LastDevice", true, 13, LOC, PREF_CLAMP_RANGE, 0, 0xFFFF, 0},
    {L"Refresh", false, 1, LOC, PREF_CLAMP_ANY, 0, 0, 0},
    {L"ScreenSizeX", false, 2, LOC, PREF_CLAMP_RANGE, 640, 0xFFFFFFFF, 1024},
    {L"ScreenSizeY", false, 3, LOC, PREF_CLAMP_RANGE, 480, 0xFFFFFFFF, 768},
    {L"SkillListFilterRarity", false, 24, ACC, PREF_CLAMP_MAPPING, 0, 0, PREF_DEFAULT_MAPPING},
    {L"SkillListSortMethod", false, 25, ACC, PREF_CLAMP_MAPPING, 0, 0, PREF_DEFAULT_MAPPING},
    {L"SkillListViewMode", false, 26, ACC, PREF_CLAMP_MAPPING, 0, 0, PREF_DEFAULT_MAPPING},
    {L"SoundQuality", true, 17, LOC, PREF_CLAMP_RANGE, 0, 4, 2},
    {L"StorageBagPage", false, 23, LOC, PREF_CLAMP_RANGE, 0, 7, 0},
    {L"Territory", false, 22, LOC, PREF_CLAMP_RANGE, 0, 6, 0},
    {L"TextureLod", false, 4, LOC, PREF_CLAMP_RANGE, 0, 2, PREF_DEFAULT_DEVICE},
    {L"TexFilterMode", false, 28, LOC, PREF_CLAMP_ANY, 0, 0, 0},
    {L"VolBackground", true, 9, LOC, PREF_CLAMP_RANGE, 0, 100, 75},
    {L"VolDialog", true, 18, LOC, PREF_CLAMP_RANGE, 0, 100, 75},
    {L"VolEffect", true, 10, LOC, PREF_CLAMP_RANGE, 0, 100, 75},
    {L"VolMusic", true, 11, LOC, PREF_CLAMP_RANGE, 0, 100, 75},
    {L"VolUi", true, 19, LOC, PREF_CLAMP_RANGE, 0, 100, 75},
    {L"Vote", false, 33, ACC, PREF_CLAMP_ANY, 0, 0, 0},
    {L"WindowPosX", false, 5, LOC, PREF_CLAMP_RANGE, 0, 0x7FFFFFFF, 0},
    {L"WindowPosY", false, 6, LOC, PREF_CLAMP_RANGE, 0, 0x7FFFFFFF, 0},
    {L"WindowSizeX", false, 7, LOC, PREF_CLAMP_RANGE, 20, 0xFFFFFFFF, 1024},
    {L"WindowSizeY", false, 8, LOC, PREF_CLAMP_RANGE, 20, 0xFFFFFFFF, 768},
    {L"SealedSeed", false, 34, LOC, PREF_CLAMP_ANY, 0, 0, 0},
    {L"SealedCount", false, 35, LOC, PREF_CLAMP_ANY, 0, 0, 0},
    {L"CameraFov", false, 36, LOC, PREF_CLAMP_RANGE, 50, 100, 75},
    {L"CameraRotationSpeed", false, 37, LOC, PREF_CLAMP_RANGE, 25, 175, 100},
    {L"ScreenBorderless", false, 38, LOC, PREF_CLAMP_ANY, 0, 0, 2},
    {L"VolMaster", true, 39, LOC, PREF_CLAMP_ANY, 0, 0, 100},
    {L"ClockMode", true, 40, ACC, PREF_CLAMP_RANGE, 0, 2, 0},
};
#undef ACC
#undef LOC

// Rows 0 to 50 are open by default and rows 51 to 101 are closed. All belong to the account except
// row 70, which is local, and row 93, which belongs to the character. The keys are distinct but
// leave out 2 and 41 and run up to 103, past the last position of 101, so a key must never serve
// as an index into this table: finding a row by key takes a search.
const PrefWindowRow g_prefWindowRows[PREF_WINDOWS] = {
    {49, PREF_LOCATION_ACCT, 1},  // 0
    {50, PREF_LOCATION_ACCT, 1},  // 1
    {55, PREF_LOCATION_ACCT, 1},  // 2
    {44, PREF_LOCATION_ACCT, 1},  // 3
    {3, PREF_LOCATION_ACCT, 1},  // 4
    {58, PREF_LOCATION_ACCT, 1},  // 5
    {103, PREF_LOCATION_ACCT, 1},  // 6
    {0, PREF_LOCATION_ACCT, 1},  // 7
    {77, PREF_LOCATION_ACCT, 1},  // 8
    {78, PREF_LOCATION_ACCT, 1},  // 9
    {7, PREF_LOCATION_ACCT, 1},  // 10
    {82, PREF_LOCATION_ACCT, 1},  // 11
    {5, PREF_LOCATION_ACCT, 1},  // 12
    {48, PREF_LOCATION_ACCT, 1},  // 13
    {56, PREF_LOCATION_ACCT, 1},  // 14
    {76, PREF_LOCATION_ACCT, 1},  // 15
    {54, PREF_LOCATION_ACCT, 1},  // 16
    {53, PREF_LOCATION_ACCT, 1},  // 17
    {57, PREF_LOCATION_ACCT, 1},  // 18
    {59, PREF_LOCATION_ACCT, 1},  // 19
    {10, PREF_LOCATION_ACCT, 1},  // 20
    {6, PREF_LOCATION_ACCT, 1},  // 21
    {60, PREF_LOCATION_ACCT, 1},  // 22
    {4, PREF_LOCATION_ACCT, 1},  // 23
    {45, PREF_LOCATION_ACCT, 1},  // 24
    {61, PREF_LOCATION_ACCT, 1},  // 25
    {29, PREF_LOCATION_ACCT, 1},  // 26
    {62, PREF_LOCATION_ACCT, 1},  // 27
    {11, PREF_LOCATION_ACCT, 1},  // 28
    {13, PREF_LOCATION_ACCT, 1},  // 29
    {12, PREF_LOCATION_ACCT, 1},  // 30
    {8, PREF_LOCATION_ACCT, 1},  // 31
    {63, PREF_LOCATION_ACCT, 1},  // 32
    {9, PREF_LOCATION_ACCT, 1},  // 33
    {1, PREF_LOCATION_ACCT, 1},  // 34
    {14, PREF_LOCATION_ACCT, 1},  // 35
    {15, PREF_LOCATION_ACCT, 1},  // 36
    {28, PREF_LOCATION_ACCT, 1},  // 37
    {18, PREF_LOCATION_ACCT, 1},  // 38
    {19, PREF_LOCATION_ACCT, 1},  // 39
    {20, PREF_LOCATION_ACCT, 1},  // 40
    {90, PREF_LOCATION_ACCT, 1},  // 41
    {21, PREF_LOCATION_ACCT, 1},  // 42
    {22, PREF_LOCATION_ACCT, 1},  // 43
    {23, PREF_LOCATION_ACCT, 1},  // 44
    {47, PREF_LOCATION_ACCT, 1},  // 45
    {24, PREF_LOCATION_ACCT, 1},  // 46
    {25, PREF_LOCATION_ACCT, 1},  // 47
    {80, PREF_LOCATION_ACCT, 1},  // 48
    {26, PREF_LOCATION_ACCT, 1},  // 49
    {27, PREF_LOCATION_ACCT, 1},  // 50
    {68, PREF_LOCATION_ACCT, 0},  // 51
    {69, PREF_LOCATION_ACCT, 0},  // 52
    {70, PREF_LOCATION_ACCT, 0},  // 53
    {31, PREF_LOCATION_ACCT, 0},  // 54
    {17, PREF_LOCATION_ACCT, 0},  // 55
    {39, PREF_LOCATION_ACCT, 0},  // 56
    {81, PREF_LOCATION_ACCT, 0},  // 57
    {32, PREF_LOCATION_ACCT, 0},  // 58
    {33, PREF_LOCATION_ACCT, 0},  // 59
    {93, PREF_LOCATION_ACCT, 0},  // 60
    {89, PREF_LOCATION_ACCT, 0},  // 61
    {34, PREF_LOCATION_ACCT, 0},  // 62
    {42, PREF_LOCATION_ACCT, 0},  // 63
    {35, PREF_LOCATION_ACCT, 0},  // 64
    {46, PREF_LOCATION_ACCT, 0},  // 65
    {36, PREF_LOCATION_ACCT, 0},  // 66
    {91, PREF_LOCATION_ACCT, 0},  // 67
    {51, PREF_LOCATION_ACCT, 0},  // 68
    {65, PREF_LOCATION_ACCT, 0},  // 69
    {66, PREF_LOCATION_LOCAL, 0},  // 70
    {85, PREF_LOCATION_ACCT, 0},  // 71
    {30, PREF_LOCATION_ACCT, 0},  // 72
    {16, PREF_LOCATION_ACCT, 0},  // 73
    {84, PREF_LOCATION_ACCT, 0},  // 74
    {86, PREF_LOCATION_ACCT, 0},  // 75
    {87, PREF_LOCATION_ACCT, 0},  // 76
    {88, PREF_LOCATION_ACCT, 0},  // 77
    {79, PREF_LOCATION_ACCT, 0},  // 78
    {37, PREF_LOCATION_ACCT, 0},  // 79
    {64, PREF_LOCATION_ACCT, 0},  // 80
    {38, PREF_LOCATION_ACCT, 0},  // 81
    {92, PREF_LOCATION_ACCT, 0},  // 82
    {52, PREF_LOCATION_ACCT, 0},  // 83
    {83, PREF_LOCATION_ACCT, 0},  // 84
    {71, PREF_LOCATION_ACCT, 0},  // 85
    {72, PREF_LOCATION_ACCT, 0},  // 86
    {73, PREF_LOCATION_ACCT, 0},  // 87
    {74, PREF_LOCATION_ACCT, 0},  // 88
    {75, PREF_LOCATION_ACCT, 0},  // 89
    {40, PREF_LOCATION_ACCT, 0},  // 90
    {67, PREF_LOCATION_ACCT, 0},  // 91
    {43, PREF_LOCATION_ACCT, 0},  // 92
    {94, PREF_LOCATION_CHAR, 0},  // 93
    {95, PREF_LOCATION_ACCT, 0},  // 94
    {96, PREF_LOCATION_ACCT, 0},  // 95
    {97, PREF_LOCATION_ACCT, 0},  // 96
    {98, PREF_LOCATION_ACCT, 0},  // 97
    {99, PREF_LOCATION_ACCT, 0},  // 98
    {100, PREF_LOCATION_ACCT, 0},  // 99
    {101, PREF_LOCATION_ACCT, 0},  // 100
    {102, PREF_LOCATION_ACCT, 0},  // 101
};
