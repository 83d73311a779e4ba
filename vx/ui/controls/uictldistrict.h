// District selection: the selector (a drop list of the districts of one map:
// its instances as far as the populations are known, the territory's other
// languages, the way between the international district and the player's
// region, and "choose", which opens the selection dialog) and the dialog
// (region, language and instance lists).  Both report to their parent by
// notification; the selector in travel mode asks for a confirmation and
// broadcasts UI_MSG_TRAVEL_TO_DISTRICT instead.
//
// A district (UiDistrict of uimsg.h) has none values: map MISSIONS,
// territory 7, language 18, instance -1; instance 0 is "any".  Instances the
// server reports are capped at UI_DISTRICT_INSTANCE_MAX before they fill a
// list or an entry word.
#pragma once

#include "engine/frame/frtree.h"
#include "vx/uimsg/uimsg.h"

#include <stdint.h>

constexpr uint32_t UI_DISTRICT_NO_MAP = 877;
constexpr int32_t  UI_DISTRICT_NO_TERRITORY = 7;
constexpr int32_t  UI_DISTRICT_NO_LANGUAGE = 18;
constexpr int32_t  UI_DISTRICT_NO_INSTANCE = -1;
constexpr int32_t  UI_DISTRICT_INTERNATIONAL = -2;
constexpr int32_t  UI_DISTRICT_INSTANCE_MAX = 255;  // fits the entry word's 12 bits
constexpr uint32_t UI_DISTRICT_REGIONS = 6;         // also the none region
constexpr uint32_t UI_DISTRICT_REGION_INTERNATIONAL = 5;

inline UiDistrict UiDistrictNone() {
    return {UI_DISTRICT_NO_MAP, UI_DISTRICT_NO_TERRITORY, UI_DISTRICT_NO_LANGUAGE, UI_DISTRICT_NO_INSTANCE};
}
inline bool UiDistrictEqual(const UiDistrict& a, const UiDistrict& b) {
    return a.mapId == b.mapId && a.territory == b.territory && a.language == b.language && a.instance == b.instance;
}

// ---- uictldistrictdata.cpp: the tables both windows share ----

// The region of a territory (0 to 6, -2); UI_DISTRICT_REGIONS for any other.
uint32_t UiDistrictTerritoryRegion(int32_t territory);
// The territory a region and the language shown with it stand for (the
// inverse of the two tables); UI_DISTRICT_NO_TERRITORY when none does.
int32_t  UiDistrictRegionTerritory(uint32_t region, int32_t shownLanguage);
// The language shown with a district: fixed for most territories, the
// district's own for 0 and 2; UI_DISTRICT_NO_LANGUAGE for the international
// district or a territory out of range.
int32_t  UiDistrictShownLanguage(int32_t territory, int32_t language);
// The region's text, and the district's label: the region text alone for
// the international region, else the region with its shown language's name.
uint32_t       UiDistrictRegionText(uint32_t region);
const wchar_t* UiCtlDistrictGetLabel(int32_t territory, int32_t language);
// How many instances (mission, territory, language) has as far as the
// populations are known: at least 1, at most UI_DISTRICT_INSTANCE_MAX.
int32_t UiDistrictInstanceCount(uint32_t mission, int32_t territory, int32_t language);
// The district with instance 0 when its language is known to have nobody.
UiDistrict UiDistrictAdjusted(const UiDistrict& district);

// A list entry's data word: territory (bits 24-31) and language (16-23) as
// signed bytes, kind (12-15), instance (0-11).  Every entry word is made
// and read by these two.
enum : uint32_t {
    UI_DISTRICT_ENTRY_ANY = 0,       // a territory and language, any instance
    UI_DISTRICT_ENTRY_FURTHER = 1,   // the same, then the dialog
    UI_DISTRICT_ENTRY_CHOOSE = 2,    // "choose": the dialog
    UI_DISTRICT_ENTRY_INSTANCE = 3,  // one instance
    UI_DISTRICT_ENTRY_NONE = 4,      // no entry
};
struct UiDistrictEntry {
    uint32_t kind;
    int32_t  territory;
    int32_t  language;
    int32_t  instance;  // 0 to UI_DISTRICT_INSTANCE_MAX
};
uint32_t        UiCtlDistrictEntryPack(const UiDistrictEntry& entry);
UiDistrictEntry UiCtlDistrictEntryUnpack(uint32_t word);
// The "choose" entry's word.
constexpr uint32_t UI_DISTRICT_ENTRY_CHOOSE_WORD = 0x07122000;

// ---- the selector (uictldistrict.cpp) ----

// Styles: the list takes the frame's full width; travel mode.
constexpr uint32_t UI_CTL_DISTRICT_STYLE_FULL_WIDTH = 0x1000;
constexpr uint32_t UI_CTL_DISTRICT_STYLE_TRAVEL = 0x2000;
// Children.
constexpr int32_t UI_CTL_DISTRICT_CHILD_LIST = 0;
constexpr int32_t UI_CTL_DISTRICT_CHILD_DIALOG = 1;
constexpr int32_t UI_CTL_DISTRICT_CHILD_CONFIRM = 2;
// Sets the district (payload const UiDistrict*), to the selector and the dialog.
constexpr uint32_t UI_CTL_DISTRICT_MSG_SET = 70;
// To the parent: the player chose a district (data: const UiDistrict*).
constexpr uint32_t UI_CTL_DISTRICT_NOTIFY_CHOSEN = 6;
int32_t UiCtlDistrictProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- the selection dialog (uictldistrictdlg.cpp) ----

constexpr int32_t UI_CTL_DISTRICT_DLG_CHILD_OK = 0;
constexpr int32_t UI_CTL_DISTRICT_DLG_CHILD_CANCEL = 1;
constexpr int32_t UI_CTL_DISTRICT_DLG_CHILD_INSTANCES = 2;
constexpr int32_t UI_CTL_DISTRICT_DLG_CHILD_LANGUAGES = 3;
constexpr int32_t UI_CTL_DISTRICT_DLG_CHILD_REGIONS = 4;
// To the parent (data: const UiDistrict* with every field set, but cancel).
constexpr uint32_t UI_CTL_DISTRICT_DLG_NOTIFY_OK = 70;
constexpr uint32_t UI_CTL_DISTRICT_DLG_NOTIFY_CANCEL = 71;
constexpr uint32_t UI_CTL_DISTRICT_DLG_NOTIFY_CHANGED = 72;
int32_t UiCtlDistrictDialogProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
