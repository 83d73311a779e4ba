// The start menu's items: their table, the rules that list and enable them,
// their keys, and the icons placed from their window preferences.
#include "vx/ui/game/hud/gmstartmenu.h"

#include "base/rtl/err.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/mission/mscli.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/pref/pref.h"

#include <math.h>

namespace {

// Visibility bits: an item failing one is not listed.
constexpr uint32_t SHOW_DEVELOPER = 0x1;
constexpr uint32_t SHOW_DEVELOPER_OR_GM = 0x2;
constexpr uint32_t SHOW_GAME_MAP = 0x10;
constexpr uint32_t SHOW_NOT_OBSERVER = 0x80;
constexpr uint32_t SHOW_OBSERVER = 0x100;
constexpr uint32_t SHOW_OUTPOST = 0x200;
// Enabling bits: a listed item failing one is greyed.
constexpr uint32_t ENABLE_NOT_TYPE_4 = 0x4;
constexpr uint32_t ENABLE_NOT_CHAPTER5_GAME = 0x8;
constexpr uint32_t ENABLE_NOT_OBSERVER = 0x40;
constexpr uint32_t ENABLE_OUTPOST = 0x400;
constexpr uint32_t ENABLE_SCORED_GAME = 0x800;
constexpr uint32_t ENABLE_NOT_FLAG_80000 = 0x1000;
constexpr uint32_t ENABLE_SCORES = 0x2000;

constexpr uint32_t MAP_FLAG_SCORED = 0x40000;
constexpr uint32_t MAP_FLAG_NO_PARTY_SEARCH = 0x80000;
constexpr uint32_t MAP_TYPE_4 = 4;
constexpr uint32_t ITEM_PARTY_SEARCH = 14;
constexpr uint32_t ITEM_DECK_BUILDER = 2;
constexpr uint32_t TEXT_DECK_BUILDER_CHAPTER5 = 78943;

// GmStartMenuIconIsPlaced tests this bit alone. PREF_PLACED is written both on placing and on
// removing, so it can't tell the two apart: the low two bits are 01 for a placed icon and 11 for a
// removed one.
constexpr uint32_t PREF_NOT_PLACED = 0x2;
constexpr uint32_t PREF_PLACED = 0x1;

struct Item {
    uint16_t key;
    uint32_t text;
    uint8_t  pref;
    // Visibility and enabling rules share this word, so a new bit must be free in both groups.
    // 0x480, for example, is ENABLE_OUTPOST with SHOW_NOT_OBSERVER: hidden from observers, and
    // greyed for others away from an outpost.
    uint32_t flags;
};
// The row index is the item number, which ITEM_PARTY_SEARCH, ITEM_DECK_BUILDER and
// g_gmStartMenuOrder rely on, so rows can't be reordered alone. Items 10 and 11 share key 194 and
// preference 45, items 13 and 14 key 191 and preference 47. Their visibility bits exclude each
// other, so at most one of a pair is listed, and the pair has a single stored icon place.
const Item s_items[START_MENU_ITEMS] = {
    {184, 843, 35, 0x48},     {138, 844, 36, 0x48},  {143, 35893, 37, 0x40}, {135, 846, 38, 0},
    {185, 847, 39, 0},        {186, 848, 40, 0},     {228, 69098, 41, 0},    {139, 849, 42, 0x48},
    {140, 850, 43, 0},        {182, 851, 44, 0x4},   {194, 852, 45, 0x480},  {194, 853, 45, 0x100},
    {141, 854, 46, 0},        {191, 855, 47, 0x10},  {191, 47732, 47, 0x1200}, {142, 856, 49, 0x40},
    {189, 1151, 50, 0x2000},
};

const GmStartMenuLinks& L() { return LinksGet<GmStartMenuLinks>(); }

bool Check(uint32_t item) { return ALWAYS_TEXT(item < START_MENU_ITEMS, "item < START_MENU_ITEMS"); }

bool InGameMap() { return L().missionGetMap() == MISSION_MAP_GAME; }
bool ScoredGame() { return InGameMap() && (L().missionGetMapFlags() & MAP_FLAG_SCORED); }

uint32_t ScoreEnum(unsigned* cursor) { return CharCliScoreEnumTeams(cursor); }

}  // namespace

// Each item appears once. The pairs 10, 11 and 13, 14 are adjacent, so whichever of the two is
// listed takes the same spot.
const uint8_t g_gmStartMenuOrder[GM_START_MENU_ROWS] = {
    3, 12, 6, START_MENU_ITEMS, 16, 13, 14, 5, 4, START_MENU_ITEMS, 10, 11, 9, 8, START_MENU_ITEMS, 15, 2, 0, 7, 1};

template <> const GmStartMenuLinks TLinks<GmStartMenuLinks>::program = {
    .missionGetMap = MissionCliGetMap,
    .missionIsObserver = MissionCliIsObserver,
    .missionIsDeveloper = MissionCliIsDeveloper,
    .missionIsGameMaster = MissionCliIsGameMaster,
    .missionGetMapFlags = MissionCliGetMapFlags,
    .missionGetMapType = MissionCliGetMapType,
    .missionIsChapter5Map = MissionCliIsChapter5Map,
    .partyGetId = PartyCliGetPartyId,
    .scoreEnumTeams = ScoreEnum,
};

unsigned GmStartMenuItemGetPref(uint32_t item) {
    if (!ALWAYS_TEXT(item < START_MENU_ITEMS, "No valid case for switch variable 'item'"))
        return s_items[0].pref;
    return s_items[item].pref;
}

const wchar_t* GmStartMenuItemGetText(uint32_t item) {
    if (!Check(item))
        return TextEncode(0);
    // The chapter 5 test alone picks the other text, whereas the ENABLE_NOT_CHAPTER5_GAME rule
    // also requires the game map.
    if (item == ITEM_DECK_BUILDER && L().missionIsChapter5Map())
        return TextEncode(TEXT_DECK_BUILDER_CHAPTER5);
    return TextEncode(s_items[item].text);
}

bool GmStartMenuItemIsShown(uint32_t item) {
    if (!Check(item))
        return false;
    const GmStartMenuLinks& links = L();
    const uint32_t          flags = s_items[item].flags;
    if ((flags & SHOW_DEVELOPER) && !links.missionIsDeveloper())
        return false;
    if ((flags & SHOW_DEVELOPER_OR_GM) && !links.missionIsDeveloper() && !links.missionIsGameMaster())
        return false;
    if ((flags & SHOW_GAME_MAP) && links.missionGetMap() != MISSION_MAP_GAME)
        return false;
    if ((flags & SHOW_OUTPOST) && links.missionGetMap() != MISSION_MAP_OUTPOST)
        return false;
    if ((flags & SHOW_OBSERVER) && !links.missionIsObserver())
        return false;
    if ((flags & SHOW_NOT_OBSERVER) && links.missionIsObserver())
        return false;
    return true;
}

bool GmStartMenuItemIsEnabled(uint32_t item) {
    if (!Check(item))
        return false;
    const GmStartMenuLinks& links = L();
    const uint32_t          flags = s_items[item].flags;
    if ((flags & ENABLE_SCORED_GAME) && !ScoredGame())
        return false;
    if ((flags & ENABLE_OUTPOST) && links.missionGetMap() != MISSION_MAP_OUTPOST)
        return false;
    if ((flags & ENABLE_NOT_OBSERVER) && links.missionIsObserver())
        return false;
    if ((flags & ENABLE_NOT_TYPE_4) && links.missionGetMapType() == MAP_TYPE_4)
        return false;
    if ((flags & ENABLE_NOT_FLAG_80000) && (links.missionGetMapFlags() & MAP_FLAG_NO_PARTY_SEARCH))
        return false;
    // A scored game passes at once. Elsewhere a single enumeration step from cursor 0 decides, and
    // a zero reply greys the item.
    if ((flags & ENABLE_SCORES) && !ScoredGame()) {
        unsigned cursor = 0;
        if (!links.scoreEnumTeams(&cursor))
            return false;
    }
    if ((flags & ENABLE_NOT_CHAPTER5_GAME) && InGameMap() && links.missionIsChapter5Map())
        return false;
    return true;
}

bool GmStartMenuItemIsAvailable(uint32_t item) {
    if (!GmStartMenuItemIsShown(item) || !GmStartMenuItemIsEnabled(item))
        return false;
    // The shown and enabled checks ignore the party, so without one item 14 can pass both and
    // still be unavailable here.
    return item != ITEM_PARTY_SEARCH || L().partyGetId() != 0;
}

void GmStartMenuItemGetKey(uint32_t item, uint32_t* keyAction, uint32_t* osKey) {
    // An invalid item still fills the outputs, using item 0's key, so the caller isn't left with
    // unset values.
    if (!Check(item))
        item = 0;
    const uint32_t action = s_items[item].key;
    if (keyAction)
        *keyAction = action;
    if (!osKey)
        return;
    unsigned index = 0;
    uint32_t key = 0;
    *osKey = FrameEnumOsKeys(action, &index, &key) ? key : GM_START_MENU_NO_KEY;
}

// Rescans the table on each call and keeps no state but *index, which starts at 0. For key 191 the
// calls return item 13 with *index 1, then item 14 with *index 2, then 17 with *index left at 2.
// Visibility and enabling aren't checked here, so that is left to the caller.
uint32_t GmStartMenuItemFromKey(uint32_t keyAction, unsigned* index) {
    if (!ALWAYS_TEXT(index, "enumIndex"))
        return START_MENU_ITEMS;
    unsigned count = 0;
    for (uint32_t item = 0; item < START_MENU_ITEMS; ++item) {
        if (s_items[item].key != keyAction)
            continue;
        if (count++ == *index) {
            ++*index;
            return item;
        }
    }
    return START_MENU_ITEMS;
}

bool GmStartMenuIconIsPlaced(uint32_t item) {
    if (!Check(item))
        return false;
    PrefWindow stored = {};
    PrefGetWindow(GmStartMenuItemGetPref(item), &stored);
    return !(stored.flags & PREF_NOT_PLACED);
}

// Restores whatever place is stored without looking at PREF_NOT_PLACED, and writes nothing back to
// the preference.
void GmStartMenuCreateIcon(uint32_t item, FrameId parent, int32_t code) {
    if (!Check(item) || !ALWAYS_TEXT(parent, "parent"))
        return;
    if (const FrameId old = FrameGetChild(parent, code))
        FrameDestroy(old);
    const FrameId icon = FrameCreate(parent, 0, code, GmStartMenuIconProc, item, nullptr);
    if (!icon)
        return;
    PrefWindow stored = {};
    PrefGetWindow(GmStartMenuItemGetPref(item), &stored);
    FramePlacement placement = {};
    PrefWindowToPlacement(&stored, &placement);
    FrameSetPlacement(icon, &placement);
}

// Each axis is judged by itself. For a 24 wide icon in an 800 wide parent, x 190 is 190 from the
// left edge with its centre 198 from the middle, so it anchors left; x 200 gives 200 and 188, so
// that axis gets no anchor.
uint32_t GmStartMenuNearestAnchors(Vec2 pos, Vec2 size, Vec2 parentSize) {
    uint32_t anchors = 0;
    const struct {
        float    at, extent, whole;
        uint32_t low, high;
    } axes[2] = {{pos.x, size.x, parentSize.x, FRAME_ANCHOR_LEFT, FRAME_ANCHOR_RIGHT},
                 {pos.y, size.y, parentSize.y, FRAME_ANCHOR_BOTTOM, FRAME_ANCHOR_TOP}};
    for (const auto& a : axes) {
        const float low = fabsf(a.at), high = fabsf(a.at + a.extent - a.whole);
        const float nearer = low <= high ? low : high;
        // The comparison is strict, so a tie keeps the edge: a size that exactly fills the parent
        // gives 0 for all three distances and anchors left or bottom.
        if (fabsf(a.at + a.extent / 2 - a.whole / 2) < nearer)
            continue;
        anchors |= low <= high ? a.low : a.high;
    }
    return anchors;
}

void GmStartMenuCreateButton(uint32_t item, FrameId parent, int32_t code, Vec2 point) {
    if (!Check(item) || !ALWAYS_TEXT(parent, "parent"))
        return;
    if (const FrameId old = FrameGetChild(parent, code))
        FrameDestroy(old);
    const FrameId icon = FrameCreate(parent, 0, code, GmStartMenuIconProc, item, nullptr);
    if (!icon)
        return;
    Vec2 parentSize = {0, 0};
    FrameGetLayoutInfo(parent, nullptr, &parentSize, nullptr, nullptr);
    const Vec2 size = FrameMeasureUnbounded(icon);
    FrameSetRectAnchored(icon, point, size, GmStartMenuNearestAnchors(point, size, parentSize));
    // Read back only after the anchored rectangle is set, so the preference records the frame's
    // resulting placement, which GmStartMenuCreateIcon later restores.
    FramePlacement placement = {};
    FrameGetPlacement(icon, &placement);
    const unsigned pref = GmStartMenuItemGetPref(item);
    PrefWindow     stored = {};
    PrefWindowFromPlacement(pref, &placement, &stored);
    // Clearing PREF_NOT_PLACED is what makes GmStartMenuIconIsPlaced true; the other flag bits
    // from the conversion are kept.
    stored.flags = (stored.flags & ~PREF_NOT_PLACED) | PREF_PLACED;
    PrefSetWindow(pref, stored);
}

void GmStartMenuRemoveButton(uint32_t item, FrameId parent, int32_t code) {
    if (!Check(item))
        return;
    // A null parent or an absent icon skips only the destruction; the preference is still marked
    // as not placed.
    if (const FrameId icon = parent ? FrameGetChild(parent, code) : 0)
        FrameDestroy(icon);
    // The zeros discard the old position. For a paired item this clears the partner's place too,
    // since both use the same preference.
    PrefSetWindow(GmStartMenuItemGetPref(item), PrefWindow{PREF_PLACED | PREF_NOT_PLACED, 0, 0, 0, 0});
}
