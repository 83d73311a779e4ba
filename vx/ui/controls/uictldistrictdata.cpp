// The district tables both district windows read: regions, shown languages,
// labels, instance counts and the entry words.
#include "vx/ui/controls/uictldistrict.h"

#include "base/rtl/err.h"
#include "engine/text/text.h"
#include "vx/lang/lang.h"
#include "vx/ui/uicontext.h"

namespace {

// Answers both windows' questions about a district from two constant tables and the population
// counts kept elsewhere. Territory lookups go through Row, which treats the international district
// as one extra table row and gives null for an unknown territory, so callers return a none value
// instead of indexing out of bounds. No state is kept here.
constexpr uint32_t TEXT_LABEL = 68160;
constexpr int32_t  TERRITORIES = 7;

// By territory 0 to 6, then the international district.
struct TerritoryRow {
    uint32_t region;
    int32_t  shownLanguage;  // -1: the district's own
};
// Regions 0, 1, 2 and 4 have one territory each; region 3 has territories 1, 3 and 4, which only
// their shown languages 1, 6 and 8 keep apart. UiDistrictRegionTerritory relies on those being
// distinct.
constexpr TerritoryRow s_territories[TERRITORIES + 1] = {
    {0, -1}, {3, 1}, {4, -1}, {3, 6}, {3, 8}, {2, 7}, {1, 7}, {UI_DISTRICT_REGION_INTERNATIONAL, UI_DISTRICT_NO_LANGUAGE},
};
constexpr uint32_t s_regionTexts[UI_DISTRICT_REGIONS] = {68161, 68162, 68162, 68162, 68163, 68164};

const TerritoryRow* Row(int32_t territory) {
    if (territory == UI_DISTRICT_INTERNATIONAL)
        return &s_territories[TERRITORIES];
    return territory >= 0 && territory < TERRITORIES ? &s_territories[territory] : nullptr;
}

}  // namespace

uint32_t UiDistrictTerritoryRegion(int32_t territory) {
    const TerritoryRow* row = Row(territory);
    return row ? row->region : UI_DISTRICT_REGIONS;
}

int32_t UiDistrictRegionTerritory(uint32_t region, int32_t shownLanguage) {
    if (region == UI_DISTRICT_REGION_INTERNATIONAL)
        return UI_DISTRICT_INTERNATIONAL;
    if (shownLanguage < 0 || shownLanguage >= UI_DISTRICT_NO_LANGUAGE)
        return UI_DISTRICT_NO_TERRITORY;
    // A region of several territories tells them apart by the language.
    int32_t only = UI_DISTRICT_NO_TERRITORY, matching = UI_DISTRICT_NO_TERRITORY;
    unsigned territories = 0;
    for (int32_t t = 0; t < TERRITORIES; ++t) {
        if (s_territories[t].region != region)
            continue;
        ++territories;
        only = t;
        if (matching == UI_DISTRICT_NO_TERRITORY && s_territories[t].shownLanguage == shownLanguage)
            matching = t;
    }
    // Region 0 with language 4 gives territory 0, as a single territory needs no match. Region 3
    // with language 6 gives territory 3, but with language 2, which none of its rows shows, the
    // none territory.
    return territories == 1 ? only : matching;
}

int32_t UiDistrictShownLanguage(int32_t territory, int32_t language) {
    const TerritoryRow* row = Row(territory);
    if (!row)
        return UI_DISTRICT_NO_LANGUAGE;
    return row->shownLanguage < 0 ? language : row->shownLanguage;
}

uint32_t UiDistrictRegionText(uint32_t region) {
    return region < UI_DISTRICT_REGIONS ? s_regionTexts[region] : 0;
}

const wchar_t* UiCtlDistrictGetLabel(int32_t territory, int32_t language) {
    // The territory is the server's (the map entry's district): one this
    // table does not know has no label.
    const uint32_t region = UiDistrictTerritoryRegion(territory);
    if (region >= UI_DISTRICT_REGIONS)
        return TextEncode(0);
    const wchar_t* regionText = TextEncode(UiDistrictRegionText(region));
    const int32_t shown = UiDistrictShownLanguage(territory, language);
    // Territories 0 and 2 pass the district's own language through, so it may be out of range here
    // and must not reach LangGetName.
    if (region == UI_DISTRICT_REGION_INTERNATIONAL || shown < 0 || shown >= UI_DISTRICT_NO_LANGUAGE)
        return regionText;
    return TextEncodeParams(TEXT_LABEL, TEXT_PARAM_CODED1, regionText, TEXT_PARAM_CODED1 + 1,
                            TextEncode(LangGetName((TextLanguage)shown)), 0);
}

int32_t UiDistrictInstanceCount(uint32_t mission, int32_t territory, int32_t language) {
    if (language < 0 || language >= (int32_t)UI_DISTRICT_LANGUAGES || !DistrictCountsHasAnswer(mission, territory))
        return 1;
    // The server's count, capped before it becomes list entries.
    const uint32_t count = DistrictCountsGet(mission, territory, (uint32_t)language);
    if (!count)
        return 1;
    return count > (uint32_t)UI_DISTRICT_INSTANCE_MAX ? UI_DISTRICT_INSTANCE_MAX : (int32_t)count;
}

UiDistrict UiDistrictAdjusted(const UiDistrict& district) {
    UiDistrict adjusted = district;
    // Only a known count of zero changes the instance; without an answer, or with a language
    // outside the counts, the district comes back as it was.
    if (district.language >= 0 && district.language < (int32_t)UI_DISTRICT_LANGUAGES &&
        DistrictCountsHasAnswer(district.mapId, district.territory) &&
        !DistrictCountsGet(district.mapId, district.territory, (uint32_t)district.language))
        adjusted.instance = 0;
    return adjusted;
}

uint32_t UiCtlDistrictEntryPack(const UiDistrictEntry& entry) {
    // An instance of -1 would be masked to 4095 and read back as a real one, so callers replace
    // the none instance before packing.
    ASSERT(entry.instance >= 0 && entry.instance <= 0xFFF);
    return (uint32_t)(uint8_t)(int8_t)entry.territory << 24 | (uint32_t)(uint8_t)(int8_t)entry.language << 16 |
           (entry.kind & 0xF) << 12 | ((uint32_t)entry.instance & 0xFFF);
}

UiDistrictEntry UiCtlDistrictEntryUnpack(uint32_t word) {
    // The int8_t casts restore the sign: kind 3, territory -2, language 1 and instance 5 pack to
    // 0xFE013005, and the top byte 0xFE reads back as -2.
    return {word >> 12 & 0xF, (int8_t)(word >> 24), (int8_t)(word >> 16), (int32_t)(word & 0xFFF)};
}
