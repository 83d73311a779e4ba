/*
 * Answers the world map's questions from the mission records: where a map lies, which locations
 * can be seen or travelled to, and where a quest marker goes. The location functions turn an id
 * into its record through Row and treat null as no location. Conversions between world and map
 * units read the loaded map's bounds at each call, so a result belongs to the map loaded at that
 * moment. The model builders at the end keep no state; the caller holds the model and passes it
 * back for a refit.
 */
#include "vx/ui/game/map/wmcoord.h"

#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/const.h"
#include "vx/const/constmission.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/mission/mscli.h"
#include "vx/ui/game/map/wmlinks.h"
#include "vx/ui/uiart.h"

#include "engine/gr/grfvf.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex.h"
#include "engine/map/map.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"

#include <limits>
#include <string.h>
#include <math.h>

// Row relies on this: with the table ending at 877, an id that passes its two tests, 0 to 876, is
// a valid index.
static_assert(WM_NO_MAP == CONST_MAPS, "the map table ends at the none map");

namespace {

constexpr uint32_t MAP_TYPE_NAMELESS = 2;    // shown, never named or reached
constexpr uint32_t MAP_TYPE_NOWHERE = 14;    // none of the three
constexpr uint32_t MAP_TYPE_UNSHOWN_A = 17;  // named, not reached, not shown
constexpr uint32_t MAP_TYPE_UNSHOWN_B = 18;
constexpr uint32_t FACTION_WORLD = 2;
constexpr uint32_t PORT_MAP_EXTRA = 857;     // a port reached from its world's other ports
constexpr unsigned UNLOCKED_MAPS = 5;        // the character's unlocked-map bit array
constexpr unsigned QUEST_MARK_RISE = 35;     // a quest marker stands this far north of its location

constexpr uint32_t SURROUND_RAMP = 32;
constexpr uint32_t QUAD_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;

struct QuadVertex {
    float x, y, z, u, v;
};

// The record of a map id that is a real map, null for the none map and
// past the table (logged).
const MissionClientData* Row(uint32_t mission) {
    if (mission == WM_NO_MAP)
        return nullptr;
    if (mission > WM_NO_MAP) {
        LogMsg(LOG_WARNING, "World map: map %u is past the map table", mission);
        return nullptr;
    }
    return LinksGet<WmLinks>().missionRow(mission);
}

bool RectIsZero(const uint32_t r[4]) { return !r[0] && !r[1] && !r[2] && !r[3]; }

WmRect ToRect(const uint32_t r[4]) { return {r[0], r[1], r[2], r[3]}; }

// The rectangle of a record: outposts prefer the outpost rectangle.
const uint32_t* RowRect(const MissionClientData* row) {
    const bool outpost = MissionCliGetMap() == MISSION_MAP_OUTPOST;
    const uint32_t* first = outpost ? row->worldMapRect : row->worldMapRect2;
    const uint32_t* second = outpost ? row->worldMapRect2 : row->worldMapRect;
    return RectIsZero(first) ? second : first;
}

bool Unlocked(uint32_t mission) { return CharCliCompletionBitsGet(UNLOCKED_MAPS).Test(mission); }

void AppendPort(TArray<uint32_t>* list, uint32_t port) {
    if (port != WM_NO_MAP && port < WM_NO_MAP)
        list->Add(port);
}

}  // namespace

WmPoint WmPointInfinite() {
    // Infinity minus infinity is NaN, so such a point fails WmPointIsFinite, which is how a caller
    // can tell it from a real place.
    const float inf = std::numeric_limits<float>::infinity();
    return {inf, inf};
}

WmPoint WmPointFromWorld(const WmRect& rect, Vec2 world) {
    if (WmRectIsEmpty(rect))
        return {(float)rect.x0, (float)rect.y0};
    MapRect map;
    MapGetRect(&map);
    // World y grows north and map y south, so y is measured down from the map's top edge y1. With
    // rect.y0 = 500 and map.y1 = 9600, a world y of 0 lands at 500 + 9600 / 96 = 600. The scale is
    // fixed; the rectangle's far corner does not stretch the result.
    return {(float)rect.x0 + (world.x - map.x0) / WM_WORLD_UNITS, (float)rect.y0 + (map.y1 - world.y) / WM_WORLD_UNITS};
}

Vec2 WmPointToWorld(const WmRect& rect, WmPoint point) {
    MapRect map;
    MapGetRect(&map);
    if (WmRectIsEmpty(rect))
        return {map.x0, map.y1};
    return {map.x0 + (point.x - (float)rect.x0) * WM_WORLD_UNITS, map.y1 - (point.y - (float)rect.y0) * WM_WORLD_UNITS};
}

WmRect WmMissionGetRect(uint32_t mission) {
    const MissionClientData* row = Row(mission);
    return row ? ToRect(RowRect(row)) : WmRect{};
}

WmRect WmMissionGetViewRect(uint32_t mission) {
    const MissionClientData* row = Row(mission);
    if (!row)
        return WmRect{};
    const uint32_t* r = RowRect(row);
    if (!RectIsZero(r))
        return ToRect(r);
    // Without width or height WmRectIsEmpty holds for it, so WmPointFromWorld puts every world
    // point on this one position.
    return {row->worldMapPos[0], row->worldMapPos[1], row->worldMapPos[0], row->worldMapPos[1]};
}

bool WmViewShowsTrail(uint32_t mapKind, uint32_t mapFlags) {
    return mapKind != MISSION_MAP_OUTPOST && !(mapFlags & WM_MISSION_FLAG_OWN_IMAGE);
}

uint32_t WmLocationDestination(uint32_t mission) {
    const MissionClientData* row = Row(mission);
    // Only one link is followed: a linked map that is itself a redirect is returned as it stands.
    // An id without a record comes back unchanged.
    return row && (row->flags & WM_MISSION_FLAG_REDIRECT) ? row->linkedMap : mission;
}

uint32_t WmLocationStatus(uint32_t mission) {
    const MissionClientData* row = Row(mission);
    if (!row)
        return 0;
    // From here the record, the unlock test and the quest test all use the target; the redirect's
    // own type and hidden flag play no part.
    if (row->flags & WM_MISSION_FLAG_REDIRECT) {
        // A redirect stands for its target; one to no map is no location.
        mission = row->linkedMap;
        row = Row(mission);
        if (!row)
            return 0;
    }
    bool travel = true, named = true, shown = true;
    switch (row->mapType) {
    case MAP_TYPE_NAMELESS: travel = named = false; break;
    case MAP_TYPE_NOWHERE: travel = named = shown = false; break;
    case MAP_TYPE_UNSHOWN_A:
    case MAP_TYPE_UNSHOWN_B: travel = shown = false; break;
    default: break;
    }
    // Hidden by its flag, by being locked while not on the port list, or by lacking a position.
    // The last applies to named types and needs both coordinates to be zero.
    const bool hidden = (row->flags & WM_MISSION_FLAG_HIDDEN) ||
                        (!(row->flags & WM_MISSION_FLAG_PORT_LIST) && !Unlocked(mission)) ||
                        (named && !row->worldMapPos[0] && !row->worldMapPos[1]);
    uint32_t status = 0;
    if (travel && !hidden)
        status |= WM_LOCATION_TRAVEL;
    if (named && !hidden)
        status |= WM_LOCATION_NAMED;
    // The active quest's map shows even when hidden, without becoming named or reachable: of an
    // ordinary type it then gives 4, while an ordinary location that is not hidden gives 7.
    if (shown && (!hidden || mission == WmActiveQuestMap()))
        status |= WM_LOCATION_SHOWN;
    return status;
}

void WmPortList(unsigned world, TArray<uint32_t>* list) {
    ASSERT_TEXT(world < WORLDS, "sourceWorld < WORLDS");
    ASSERT_TEXT(list, "portList");
    if (world >= WORLDS || !list || MissionCliIsObserver())
        return;
    const unsigned first = list->Count();
    if (!CharCliIsPvpCharacter()) {
        const uint32_t mask = MissionCliGetPveChapterMask();
        // Chapter 0 is held back because its port depends on what this loop finds; stopping at 1
        // also keeps the unsigned counter from wrapping.
        for (unsigned chapter = CHAPTERS - 1; chapter >= 1; --chapter) {
            const MissionChapterData* data = ConstMissionGetChapterData(chapter);
            if ((mask & (1u << chapter)) && data && data->maps[0] < WM_NO_MAP && Unlocked(data->maps[0]))
                list->Add(data->maps[0]);
        }
        // Chapter 0's map joins only if this call found a port of another chapter, and without an
        // unlock test of its own.
        if (list->Count() > first)
            AppendPort(list, ConstMissionGetChapterData(0)->maps[0]);
    } else if (world != 3) {
        // Past the range check, this is the one place where the source world changes the result.
        AppendPort(list, ConstMissionGetChapterData(0)->maps[0]);
    }
    const uint32_t extraWorld = LinksGet<WmLinks>().missionRow(PORT_MAP_EXTRA)->regionKind;
    if (!Unlocked(PORT_MAP_EXTRA))
        return;
    // The extra port needs another port of its own world in this call's part of the list.
    // Returning right after the append adds it once and ends the loop before it reads the grown
    // list.
    for (unsigned i = first; i < list->Count(); ++i)
        if (LinksGet<WmLinks>().missionRow((*list)[i])->regionKind == extraWorld) {
            list->Add(PORT_MAP_EXTRA);
            return;
        }
}

uint32_t WmLocationFaction(uint32_t mission) {
    const MissionClientData* row = Row(mission);
    if (!row || row->regionKind != FACTION_WORLD)
        return WM_FACTION_NONE;
    // Word 11 names the faction; 4 with a threshold in word 10 follows the
    // faction value the guild client holds.
    if (row->carried1 != WM_FACTION_NONE)
        return row->carried1;
    if (row->carried0)
        return GuildCliLocationGetValue() < row->carried0 ? 1 : 0;
    return WM_FACTION_NONE;
}

uint32_t WmFactionColor(uint32_t faction) {
    switch (faction) {
    case 0: return 1;
    case 1: return 2;
    default: return 5;
    }
}

uint32_t WmActiveQuestMap() {
    uint32_t questId = 0, mapId = WM_NO_MAP;
    MapPoint position;
    if (!CharCliQuestGetActive(&questId, &position, &mapId))
        return WM_NO_MAP;
    return mapId;
}

WmPoint WmQuestLocationPoint(const WmRect& rect, uint32_t mission) {
    const MissionClientData* row = Row(mission);
    if (!row || WmRectIsEmpty(rect) || row->regionKind != MissionCliGetMapWorld())
        return WmPointInfinite();
    // A position wins over the rectangle. North is smaller y, so a location at (400, 300) puts its
    // marker at (400, 265).
    if (row->worldMapPos[0] || row->worldMapPos[1])
        return {(float)row->worldMapPos[0], (float)row->worldMapPos[1] - QUEST_MARK_RISE};
    const uint32_t* r = RowRect(row);
    if (RectIsZero(r))
        return WmPointInfinite();
    return {(float)((r[0] + r[2]) / 2), (float)((r[1] + r[3]) / 2)};
}

// ---- Models ------------------------------------------------------------------------------

HGrModel WmGridModel(const WmBox& box, unsigned columns, unsigned rows, Coord2u texDims, bool overlap,
                     const HGrMaterial* materials) {
    if (!ALWAYS(columns && rows && texDims.x && texDims.y) || !ALWAYS(materials))
        return nullptr;
    // The scale comes from the width alone and serves both axes, so box.bottom does not limit the
    // grid. It is taken before the overlap is cut: two 256-texel columns over a width of 512 give
    // 1 unit a texel, and with overlap the tiles are 255 wide and end at 510.
    const float perTexel = (box.right - box.left) / (float)(columns * texDims.x);
    const float cut = overlap ? 1.0f : 0.0f;
    const float tileW = ((float)texDims.x - cut) * perTexel, tileH = ((float)texDims.y - cut) * perTexel;
    const float u0 = 0.5f / (float)texDims.x, u1 = 1 - u0, v0 = 0.5f / (float)texDims.y, v1 = 1 - v0;
    static const uint16_t INDICES[6] = {0, 1, 2, 2, 1, 3};
    const unsigned count = columns * rows;
    TArray<HGrGeometry> geometries;
    geometries.SetCount(count);
    for (unsigned row = 0; row < rows; ++row)
        for (unsigned column = 0; column < columns; ++column) {
            const float left = box.left + (float)column * tileW, top = box.top - (float)row * tileH;
            const QuadVertex v[4] = {{left, top, 0, u0, v0},
                                     {left + tileW, top, 0, u1, v0},
                                     {left, top - tileH, 0, u0, v1},
                                     {left + tileW, top - tileH, 0, u1, v1}};
            // Stored row by row so that geometry i meets materials[i] in the model; the caller
            // must order its materials the same way.
            geometries[row * columns + column] = GrGeosetCreate(4, QUAD_FVF, v, 6, INDICES, 0);
        }
    HGrModel model = GrModelCreate(count, geometries.Ptr(), materials, nullptr, nullptr);
    for (HGrGeometry geometry : geometries)
        if (geometry)
            HandleClose(geometry);
    return model;
}

uint8_t WmSurroundRampAlpha(unsigned row) {
    if (row >= SURROUND_RAMP)
        return 0;
    // Dividing by 31 makes both ends exact: row 0 gives 255, row 31 gives 0, and row 1 gives 255 -
    // floor(8.2) = 247.
    return (uint8_t)(255 - (unsigned)floorf((float)row / (SURROUND_RAMP - 1) * 255.0f));
}

namespace {

HGrGeometry SurroundGeoset(const WmBox& a, float m, const WmBox& b) {
    // These are the centres of the first and last texel rows, 0.015625 and 0.984375, so filtering
    // at either end blends in no neighbouring row. u can stay at 0.5 because each row has one
    // alpha throughout.
    const float opaque = 0.5f / SURROUND_RAMP, clear = 1 - opaque;
    // 0-3 the bounds' corners, 4-11 the inner points two an edge, 12-15 the
    // outer corners; corners run top-left, top-right, bottom-right, bottom-left.
    const float il = a.left + m, ir = a.right - m, it = a.top - m, ib = a.bottom + m;
    const QuadVertex v[16] = {
        {a.left, a.top, 0, 0.5f, opaque},    {a.right, a.top, 0, 0.5f, opaque},
        {a.right, a.bottom, 0, 0.5f, opaque}, {a.left, a.bottom, 0, 0.5f, opaque},
        {il, it, 0, 0.5f, clear}, {ir, it, 0, 0.5f, clear},  // top edge
        {ir, it, 0, 0.5f, clear}, {ir, ib, 0, 0.5f, clear},  // right edge
        {ir, ib, 0, 0.5f, clear}, {il, ib, 0, 0.5f, clear},  // bottom edge
        {il, ib, 0, 0.5f, clear}, {il, it, 0, 0.5f, clear},  // left edge
        {b.left, b.top, 0, 0.5f, opaque},    {b.right, b.top, 0, 0.5f, opaque},
        {b.right, b.bottom, 0, 0.5f, opaque}, {b.left, b.bottom, 0, 0.5f, opaque},
    };
    uint16_t indices[16 * 3];
    unsigned n = 0;
    auto quad = [&](uint16_t p, uint16_t q, uint16_t r, uint16_t s) {  // p q along one side, s r the other
        const uint16_t t[6] = {p, q, s, s, q, r};
        for (uint16_t i : t)
            indices[n++] = i;
    };
    // Edge 0, the top, joins corners 0 and 1 to inner points 5 and 4, then to outer corners 12 and
    // 13. Edge 3 wraps round to corner 0 with inner points 11 and 10. No quad covers the middle,
    // so the map stays visible there.
    for (uint16_t edge = 0; edge < 4; ++edge) {
        const uint16_t c0 = edge, c1 = (uint16_t)((edge + 1) % 4);
        quad(c0, c1, (uint16_t)(4 + 2 * edge + 1), (uint16_t)(4 + 2 * edge));  // the fade band
        quad((uint16_t)(12 + c0), (uint16_t)(12 + c1), c1, c0);                 // the opaque strip
    }
    return GrGeosetCreate(16, QUAD_FVF, v, n, indices, 0);
}

}  // namespace

HGrModel WmSurroundModel(const WmBox& bounds, float margin, const WmBox& outer) {
    uint8_t** bits = GrImageAlloc(GR_FORMAT_A8, Coord2u{SURROUND_RAMP, SURROUND_RAMP}, 1, nullptr);
    if (!bits)
        return nullptr;
    for (unsigned row = 0; row < SURROUND_RAMP; ++row)
        memset(bits[0] + row * SURROUND_RAMP, WmSurroundRampAlpha(row), SURROUND_RAMP);
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_A8, Coord2u{SURROUND_RAMP, SURROUND_RAMP}, 1,
                                         GR_TEXTURE_SINGLE_LEVEL);
    GrImageFree(bits);
    if (!texture)
        return nullptr;
    const uint32_t texOp = UI_ART_TEX_OP, texFlags = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &texOp, &texFlags, nullptr, nullptr, MATERIAL_FLAGS,
                                            GR_SORT_DEFAULT);
    HandleClose(texture);
    HGrGeometry geometry = SurroundGeoset(bounds, margin, outer);
    // Either part may be null here. The model is made only from both, and whichever part exists is
    // closed below in every case.
    HGrModel model = material && geometry ? GrModelCreate(1, &geometry, &material, nullptr, nullptr) : nullptr;
    if (geometry)
        HandleClose(geometry);
    if (material)
        HandleClose(material);
    return model;
}

void WmSurroundRefit(HGrModel model, const WmBox& bounds, float margin, const WmBox& outer) {
    if (!ALWAYS(model))
        return;
    // If this fails the model keeps its old geometry. Slot 0 is the only one, as WmSurroundModel
    // builds with a single geometry.
    HGrGeometry geometry = SurroundGeoset(bounds, margin, outer);
    if (!geometry)
        return;
    GrModelSetGeometry(model, 0, geometry);
    HandleClose(geometry);
}
