// The compass's marker and target layers: map markers as icons copied onto
// pages of 16, the characters round the centre as dots, the target's
// highlight, the player's arrow under north up and the quest marker.
#include "vx/ui/game/compass/compasstargets.h"

#include "vx/ui/game/compass/compass.h"
#include "vx/ui/game/compass/compasscanvas.h"
#include "vx/ui/game/map/wmcoord.h"
#include "vx/ui/game/map/wmlayers.h"
#include "vx/ui/uiart.h"
#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/agentview/avchar.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/programmer/constguild.h"
#include "vx/mission/mscli.h"
#include "vx/pref/pref.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/agent/agent.h"
#include "engine/frame/frdraw.h"
#include "engine/gr/grdynvtx.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grmodelops.h"
#include "engine/gr/grstage.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"

#include <math.h>

namespace ICompassLayers {

constexpr uint32_t SORT_GROUP = 6;
constexpr uint32_t COLOUR_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;
constexpr uint32_t ICON_FLAGS = 0x70 | GR_TEXTURE_BLIT_SOURCE;
constexpr uint32_t PAGE_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_SINGLE_LEVEL;
// A page is a 4 x 4 grid of 32-texel cells, 128 texels a side; the three constants must change
// together, as must the grid masks 3 and shift 2 in CopyIcon and CompassMarkersUpdate.
constexpr unsigned PAGE_ICONS = 16;
constexpr unsigned PAGE_TEXELS = 128;
constexpr unsigned ICON_TEXELS = 32;
constexpr unsigned MARKER_LAYER = 9;
constexpr unsigned DOT_LAYER = 4;
constexpr unsigned QUEST_LAYER = 8;
constexpr uint32_t MARKER_WHITE = 0x00FFFFFF;
constexpr float    DOT_V = 0.484375f;
constexpr uint32_t HIGHLIGHT_COLOUR = 0xFFFFFF00;
constexpr uint32_t ART_DOT = 50465;
constexpr uint32_t ART_HIGHLIGHT = 50466;
constexpr uint32_t ART_ARROW = 23867;
constexpr uint32_t ART_ARROW_OBSERVER = 158487;
constexpr uint32_t ART_QUEST = 111829;
// Marker icons and dots are tinted and faded by their vertices' colours;
// the highlight, arrow and quest marker by their model's colour, the
// highlight and quest marker also framed by their texture transform.
constexpr uint32_t GLOW_OP = 4;
constexpr uint32_t CLAMP_UV = GR_TEXFLAG_CLAMP_U | GR_TEXFLAG_CLAMP_V;
constexpr uint32_t MODEL_ALPHA = GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_CONST_ALPHA | CLAMP_UV;
constexpr uint32_t MODEL_TINT_FRAMED =
    GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_CONST_COLOR | GR_TEXFLAG_CONST_ALPHA | CLAMP_UV | GR_TEXFLAG_TRANSFORM;
// Two triangles over corners stored upper left, upper right, lower left, lower right, the order
// AddQuad writes.
const uint16_t QUAD_INDICES[6] = {0, 1, 2, 2, 1, 3};

// Copied byte for byte into the vertex buffer, so the fields must keep the order and sizes that
// COLOUR_FVF declares: position, diffuse colour, one texture coordinate pair.
struct ColourVertex {
    float    x, y, z;
    uint32_t colour;
    float    u, v;
};

void Close(HandleRecord* handle) {
    if (handle)
        HandleClose(handle);
}

float Side(const FrameRectF& dial) {
    const float w = dial.x1 - dial.x0, h = dial.y1 - dial.y0;
    return w < h ? w : h;
}

HGrModel QuadModel(uint32_t art, uint32_t texOp, uint32_t texFlags, const FrameRectF& uv,
                   const FrameRectF& quad = FrameRectF{-0.5f, -0.5f, 0.5f, 0.5f}) {
    // CompassQuadModel leaves the material with its caller, so it is closed here whether or not a
    // model came back.
    HGrMaterial material = UiArtFileMaterial(art, texOp, texFlags);
    HGrModel model = CompassQuadModel(material, uv, quad);
    Close(material);
    return model;
}

// Vertices into a dynamic set with two triangles a quad.
void Fill(HGrDynaset set, const TArray<ColourVertex>& vertices, const FrameRectF& dial) {
    if (!set)
        return;
    const unsigned n = vertices.Count();
    // An empty list must still be uploaded, or the quads of the frame before would stay in the
    // set.
    if (!n) {
        // An empty lock is held (with no storage) until its unlock.
        GrDynasetLockVertices(set, 0);
        GrDynasetUnlockVertices(set, GrVec3{0, 0, 0}, GrVec3{0, 0, 0});
        GrDynasetLockIndices(set, 0);
        GrDynasetUnlockIndices(set);
        return;
    }
    ColourVertex* v = (ColourVertex*)GrDynasetLockVertices(set, n);
    // Eight vertices make twelve indices; the second quad's are 4, 5, 6, 6, 5, 7. Indices are
    // 16-bit, hence the limit on the vertex count.
    uint16_t* index = GrDynasetLockIndices(set, n / 4 * 6);
    if (v && index && n <= 0xFFFF) {
        memcpy(v, vertices.Ptr(), n * sizeof(ColourVertex));
        for (unsigned q = 0; q < n / 4; ++q)
            for (unsigned k = 0; k < 6; ++k)
                index[q * 6 + k] = (uint16_t)(q * 4 + QUAD_INDICES[k]);
    }
    // Each lock that was taken is released, even when the other one failed. The dial rectangle
    // serves as the bounds: a rim icon reaches 0.40625 + 0.0625 = 0.46875 of a square dial from
    // its middle, inside the edge at 0.5.
    if (v)
        GrDynasetUnlockVertices(set, GrVec3{dial.x0, dial.y0, -1}, GrVec3{dial.x1, dial.y1, 1});
    if (index)
        GrDynasetUnlockIndices(set);
}

// A model of a dynamic set draws in the frame's units: its transform is the identity.
void PlaceAtOrigin(HGrModel model) {
    if (!model)
        return;
    IGrModelSetSortGroup(model, SORT_GROUP);
    // The model takes the transform on top of the world stack, so the identity is pushed for the
    // call and popped again.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void AddQuad(TArray<ColourVertex>* out, Vec2 at, float half, uint32_t colour, float u0, float v0, float u1, float v1) {
    // Frame y runs up and texture v down, so the upper corners get v0.
    out->Add({at.x - half, at.y + half, 0, colour, u0, v0});
    out->Add({at.x + half, at.y + half, 0, colour, u1, v0});
    out->Add({at.x - half, at.y - half, 0, colour, u0, v1});
    out->Add({at.x + half, at.y - half, 0, colour, u1, v1});
}

}  // namespace ICompassLayers
using namespace ICompassLayers;

// ---- Markers -----------------------------------------------------------------------------

struct CompassMarkerEntry {
    // Zero until the marker is first seen; after that the entry keeps its slot, even while the
    // marker is missing.
    uint32_t markerId;
    bool     visible;
    uint32_t slot;
    uint32_t icon, colour;
    // Frame point of the last update, infinite when the marker was not drawn; the hit test reads
    // it.
    Vec2     point;
};
struct CompassMarkerPage {
    HGrTexture           texture = nullptr;
    HGrDynaset           set = nullptr;
    HGrModel             model = nullptr;
    TArray<ColourVertex> vertices;
};

struct CompassMarkers {
    FrameRectF                dial = {};
    WmRect                    mission = {};
    // Indexed by marker id, with blank entries for ids not seen yet.
    TArray<CompassMarkerEntry> entries;
    TArray<CompassMarkerPage*> pages;
    // Only grows: a slot is never given to another marker.
    uint32_t                  nextSlot = 0;
    uint32_t                  hover = 0;
    unsigned                  drawn = 0;
};

namespace ICompassLayers {

bool MarkerVisible(const CompassMarkers* m, const CharMarker& marker) {
    // Bit 0 of value2 shows a marker regardless of exploration, and so does an empty set of map
    // bits.
    if ((marker.value2 & 1) || CharCliMapGetBits().Count() == 0)
        return true;
    return WmMarkerIsExplored(WmPointFromWorld(m->mission, Vec2{marker.position.x, marker.position.y}));
}

// Builds a page even when a texture, set or material could not be made: entries index the page
// list by slot, so a page must exist, and Fill and CompassMarkersAddModels pass over its null
// handles.
CompassMarkerPage* AddPage() {
    CompassMarkerPage* page = new CompassMarkerPage;
    page->texture = GrTextureCreateBlank(GR_FORMAT_ARGB8888, Coord2u{PAGE_TEXELS, PAGE_TEXELS}, 0, PAGE_FLAGS);
    page->set = GrDynasetCreate(COLOUR_FVF, 0);
    HGrMaterial material = UiArtMaterial(page->texture, UI_ART_TEX_OP, UI_ART_LAYER_VERTEX_TINT);
    if (material && page->set) {
        HGrGeometry geometry = page->set;
        page->model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        PlaceAtOrigin(page->model);
    }
    Close(material);
    return page;
}

void CopyIcon(CompassMarkerPage* page, uint32_t slot, uint32_t icon, uint32_t colour) {
    if (!icon || !page->texture)
        return;
    HGrTexture texture = GrTextureCreateFromFile(UiArtName(icon).c_str(), ICON_FLAGS);
    if (!texture)
        return;
    if (colour) {
        const ItemColorShift s = ConstColorGetRecord(colour);
        GrTextureAdjust(texture, s.brightness, s.contrast, s.hue, s.saturation, s.lightness);
    }
    const uint32_t cell = slot % PAGE_ICONS;
    // Slot 22 is cell 6 of page 1: column 2, row 1, copied to texel (64, 32).
    GrTextureCopy(page->texture, Coord2u{(cell & 3) * ICON_TEXELS, ((cell >> 2) & 3) * ICON_TEXELS}, texture, 0);
    HandleClose(texture);
}

}  // namespace ICompassLayers

CompassMarkers* CompassMarkersCreate(const FrameRectF& dial) {
    CompassMarkers* m = new CompassMarkers;
    m->dial = dial;
    // Set before the refresh, whose visibility test converts marker positions with it.
    m->mission = WmMissionGetRect(MissionCliGetMapId());
    CompassMarkersRefresh(m);
    return m;
}

void CompassMarkersDestroy(CompassMarkers* m) {
    if (!m)
        return;
    for (CompassMarkerPage* page : m->pages) {
        Close(page->model);
        Close(page->set);
        Close(page->texture);
        delete page;
    }
    delete m;
}

void CompassMarkersSetDialRect(CompassMarkers* m, const FrameRectF& dial) {
    if (m)
        m->dial = dial;
}

// Runs in two passes: each marker of the table goes through CompassMarkersChange, then entries
// whose marker is gone are hidden but keep slot and icon for its return.
void CompassMarkersRefresh(CompassMarkers* m) {
    if (!m)
        return;
    unsigned iterator = 0;
    CharMarker marker;
    while (CharCliMarkerEnum(&iterator, &marker))
        CompassMarkersChange(m, marker.markerId);
    for (CompassMarkerEntry& e : m->entries)
        if (e.markerId && !CharCliMarkerGet(e.markerId, &marker))
            e.visible = false;
}

void CompassMarkersChange(CompassMarkers* m, uint32_t index) {
    if (!m)
        return;
    // The entry list grows up to the index, so this limit also bounds its size.
    if (index >= CHAR_MARKER_ID_LIMIT) {
        LogMsg(LOG_WARNING, "Compass: marker %u is past the marker table", index);
        return;
    }
    while (m->entries.Count() <= index)
        m->entries.Add(CompassMarkerEntry{0, false, 0, 0, 0, {INFINITY, INFINITY}});
    CharMarker marker;
    if (!CharCliMarkerGet(index, &marker)) {
        m->entries[index].visible = false;
        return;
    }
    // Taken after the loop above, since growing the list can move its entries.
    CompassMarkerEntry* e = &m->entries[index];
    const bool fresh = !e->markerId;
    if (fresh) {
        // Slots 0, 16, 32 and so on open a new page, which must exist before CopyIcon looks it up.
        if (m->nextSlot % PAGE_ICONS == 0)
            m->pages.Add(AddPage());
        e->markerId = marker.markerId;
        e->slot = m->nextSlot++;
    }
    e->visible = MarkerVisible(m, marker);
    if (fresh || e->icon != marker.value3 || e->colour != marker.value1) {
        e->icon = marker.value3;
        e->colour = marker.value1;
        CopyIcon(m->pages[e->slot / PAGE_ICONS], e->slot, e->icon, e->colour);
    }
}

void CompassMarkersUpdate(CompassMarkers* m, Vec2 centre, Vec2 rotation) {
    if (!m)
        return;
    ASSERT_TEXT(m->dial.x1 > m->dial.x0 && m->dial.y1 > m->dial.y0, "MathRectIsValid(rect)");
    for (CompassMarkerPage* page : m->pages)
        page->vertices.Clear();
    // An icon spans an eighth of the shorter side, 32 units on a 256-unit dial, and a quarter of
    // the page's width.
    const float half = Side(m->dial) * 16 / 256, step = (float)ICON_TEXELS / PAGE_TEXELS;
    m->drawn = 0;
    for (CompassMarkerEntry& e : m->entries) {
        CharMarker marker;
        // Reset before the skip, so that a marker not drawn now cannot be hit at its old place.
        e.point = {INFINITY, INFINITY};
        if (!e.markerId || !e.visible || !CharCliMarkerGet(e.markerId, &marker))
            continue;
        Vec2 rel = CompassDialOffset(Vec2{marker.position.x, marker.position.y}, centre);
        // Measured before clamping: past the rim all icons sit at one radius, and the fade is
        // given the true distance.
        const float g = sqrtf(rel.x * rel.x + rel.y * rel.y);
        rel = CompassDialClamp(rel, COMPASS_DIAL_RADIUS);
        const uint32_t alpha = CompassMarkerAlpha(g, e.markerId == m->hover);
        e.point = CompassDialPoint(m->dial, rel, rotation);
        const uint32_t cell = e.slot % PAGE_ICONS;
        const float u0 = (cell & 3) * step, v0 = ((cell >> 2) & 3) * step;
        AddQuad(&m->pages[e.slot / PAGE_ICONS]->vertices, e.point, half, MARKER_WHITE | alpha << 24, u0, v0, u0 + step,
                v0 + step);
        ++m->drawn;
    }
    for (CompassMarkerPage* page : m->pages)
        Fill(page->set, page->vertices, m->dial);
}

void CompassMarkersAddModels(CompassMarkers* m, FrameId frameId) {
    if (!m)
        return;
    for (CompassMarkerPage* page : m->pages)
        if (page->model)
            FrameAddModels(frameId, 1, &page->model, MARKER_LAYER);
}

uint32_t CompassMarkersFindAt(const CompassMarkers* m, Vec2 point, Vec2* spotPoint) {
    if (!m)
        return 0;
    TArray<CompassMarkerSpot> spots;
    CharMarker marker;
    // Tests the points of the last update, so the hit matches what is on the dial. Both
    // coordinates turn infinite together, so x alone is checked.
    for (const CompassMarkerEntry& e : m->entries)
        if (e.markerId && e.visible && isfinite(e.point.x) && CharCliMarkerGet(e.markerId, &marker))
            spots.Add(CompassMarkerSpot{e.markerId, e.point});
    return CompassMarkerFindAt(spots.Ptr(), spots.Count(), m->dial.y1 - m->dial.y0, point, spotPoint);
}

void CompassMarkersSetHover(CompassMarkers* m, uint32_t markerId) {
    if (m)
        m->hover = markerId;
}

uint32_t CompassMarkersFlagOnMarker(const CompassMarkers* m, Vec2 world) {
    if (!m || !isfinite(world.x) || !isfinite(world.y))
        return 0;
    uint32_t found = 0;
    float best = COMPASS_MARKER_HIT;
    CharMarker marker;
    for (const CompassMarkerEntry& e : m->entries) {
        if (!e.markerId || !e.visible || !CharCliMarkerGet(e.markerId, &marker))
            continue;
        // The marker serves as centre, so the length is the distance between the two in dial
        // units, without rotation or rim clamping. COMPASS_MARKER_HIT is compared with a squared
        // length; on a tie the later marker wins.
        const Vec2 d = CompassDialOffset(world, Vec2{marker.position.x, marker.position.y});
        const float d2 = d.x * d.x + d.y * d.y;
        if (d2 <= best) {
            best = d2;
            found = e.markerId;
        }
    }
    return found;
}

unsigned CompassMarkersGetDrawn(const CompassMarkers* m) { return m ? m->drawn : 0; }

// ---- Targets -----------------------------------------------------------------------------

struct CompassTargets {
    FrameId            frameId = 0;
    FrameRectF         dial = {};
    HGrDynaset         dots = nullptr;
    HGrModel           dotModel = nullptr, highlight = nullptr, arrow = nullptr, quest = nullptr;
    TArray<CompassDot> collected;
    TArray<ColourVertex> vertices;
    uint32_t           questId = COMPASS_NO_QUEST;
    // Infinite while there is no quest, which is what makes the update skip the marker.
    Vec2               questPoint = {INFINITY, INFINITY};
    // Kept from 0 up to a full turn, in radians.
    float              spin = 0;
    CompassTargetsInfo info = {};
};

namespace ICompassLayers {

// The quest model's two frames side by side: frame 1 the target, 2 the arrow.
void SetQuestFrame(HGrModel model, uint32_t frame) {
    GrTransformPush(GR_TRANSFORM_TEXTURE0);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
    // Halves the texture width and shifts it: frame 2 reads u 0.5 to 1, other frames 0 to 0.5. The
    // transform goes through the stack, so it is popped once the model has it.
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, frame == 2 ? 0.5f : 0, 0, 0);
    GrTransformScale(GR_TRANSFORM_TEXTURE0, 0.5f, 1, 1);
    GrModelSetTextureTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE0, 1);
}

}  // namespace ICompassLayers

CompassTargets* CompassTargetsCreate(FrameId frameId, const FrameRectF& dial) {
    CompassTargets* t = new CompassTargets;
    t->frameId = frameId;
    t->dial = dial;
    t->dots = GrDynasetCreate(COLOUR_FVF, 0);
    if (HGrMaterial material = UiArtFileMaterial(ART_DOT, UI_ART_TEX_OP, UI_ART_LAYER_VERTEX_TINT)) {
        HGrGeometry geometry = t->dots;
        if (t->dots)
            t->dotModel = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        HandleClose(material);
        PlaceAtOrigin(t->dotModel);
    }
    t->highlight = QuadModel(ART_HIGHLIGHT, GLOW_OP, MODEL_TINT_FRAMED, FrameRectF{0, 0, 1, 1});
    if (t->highlight)
        GrModelSetColor(t->highlight, HIGHLIGHT_COLOUR);
    const float a = 0.015625f, b = 0.984375f;
    // The art is chosen once, at creation. The quad reaches 20.5 up and 11.5 down from the origin
    // it turns about, so the pivot lies 4.5 below its middle.
    t->arrow = QuadModel(MissionCliIsObserver() ? ART_ARROW_OBSERVER : ART_ARROW, UI_ART_TEX_OP, MODEL_ALPHA,
                         FrameRectF{a, a, b, b},
                         FrameRectF{-16, -11.5f, 16, 20.5f});
    t->quest = QuadModel(ART_QUEST, UI_ART_TEX_OP, MODEL_TINT_FRAMED, FrameRectF{0, 0, 1, 1});
    for (HGrModel model : {t->highlight, t->arrow, t->quest})
        if (model)
            GrModelSetVisible(model, 0);
    uint32_t active = 0, mapId = 0;
    MapPoint position = {};
    // A quest already active is taken over without the announcement.
    if (CharCliQuestGetActive(&active, &position, &mapId) && isfinite(position.x) && isfinite(position.y))
        CompassTargetsSetQuest(t, active, Vec2{position.x, position.y}, false);
    return t;
}

void CompassTargetsDestroy(CompassTargets* t) {
    if (!t)
        return;
    for (HGrModel model : {t->dotModel, t->highlight, t->arrow, t->quest})
        Close(model);
    Close(t->dots);
    delete t;
}

void CompassTargetsSetDialRect(CompassTargets* t, const FrameRectF& dial) {
    if (t)
        t->dial = dial;
}

void CompassTargetsUpdate(CompassTargets* t, Vec2 centre, Vec2 rotation, Vec2 facing, float elapsed) {
    if (!t)
        return;
    const float side = Side(t->dial), half = side * 6 / 256;
    const bool northUp = PrefGetFlag(PREF_FLAG_COMPASS_NORTH_UP) != 0;
    const AgentId focus = AvGetControlledAgent();
    const AgentId highlighted = MissionCliIsObserver() ? focus : AvSelectGetTarget();
    t->info = {};
    // Hidden first and shown again only if the highlighted agent is among the dots.
    if (t->highlight)
        GrModelSetVisible(t->highlight, 0);
    CompassTargetsCollect(t->dial, centre, rotation, northUp ? focus : 0, &t->collected);
    t->vertices.Clear();
    for (const CompassDot& d : t->collected) {
        uint32_t colour = 0xFF00FF00;
        AvGetNameColor(&colour, d.agent, false);
        colour = CompassDotColor(colour, d.variant);
        // Bit 1 of the variant picks the right half of the texture.
        const float u = d.variant & 2 ? 0.5f : 0;
        AddQuad(&t->vertices, d.point, half, colour, u, 0, u + 0.5f, DOT_V);
        // The zero test keeps a dot from matching when nothing is highlighted. The highlight is
        // three times a dot's width: 36 against 12 on a 256-unit dial.
        if (d.agent == highlighted && highlighted && t->highlight) {
            CompassPlaceModel(t->highlight, d.point, 0, 3 * half * 2);
            GrModelSetVisible(t->highlight, 1);
            t->info.highlighted = highlighted;
        }
    }
    // Fill draws by fours, so a missing vertex would shift every later quad.
    ASSERT_TEXT(t->vertices.Count() == t->collected.Count() * 4, "v == vertex + targetCount * 4");
    Fill(t->dots, t->vertices, t->dial);
    t->info.dots = t->collected.Count();
    // The player's arrow on a north-up dial, pointing along the camera.
    bool arrow = false;
    if (northUp && focus && AvValidate(focus) && t->arrow) {
        Vec3 at = {};
        AvGetPosition(&at, focus);
        const Vec2 point = CompassDialProject(t->dial, Vec2{at.x, at.y}, centre, rotation, COMPASS_DIAL_RADIUS);
        // Facing (0, 1) gives angle 0 and facing (1, 0) minus a quarter turn, which is clockwise
        // with y up. On a 256-unit dial the 32-unit quad is drawn 19.2 wide.
        CompassPlaceModel(t->arrow, point, atan2f(-facing.x, facing.y), side * 0.6f / 256);
        arrow = true;
    }
    // Set in both cases, so the arrow goes away when north up is switched off.
    if (t->arrow)
        GrModelSetVisible(t->arrow, arrow);
    t->info.arrow = arrow;
    // From here on there is only quest work; a step that does not need a quest belongs above.
    if (!isfinite(t->questPoint.x) || !isfinite(t->questPoint.y) || !t->quest)
        return;
    const float turn = 2 * 3.14159265f;
    // One turn per 16 of elapsed time, backwards. fmodf keeps the sign, so a step from 0 by 1
    // gives -0.39, which is moved up to 5.89.
    t->spin = fmodf(t->spin - elapsed * turn / 16, turn);
    if (t->spin < 0)
        t->spin += turn;
    // The offset goes in unclamped; where the marker is drawn follows from the pose.
    const CompassQuestPose pose =
        CompassQuestMarkerPose(CompassDialOffset(t->questPoint, centre), rotation, t->spin, side);
    const Vec2 point = CompassDialPoint(t->dial, pose.offset, rotation);
    SetQuestFrame(t->quest, pose.frame);
    CompassPlaceModel(t->quest, point, pose.rotation, pose.scale);
    GrModelSetAlpha(t->quest, (uint32_t)pose.alpha);
    GrModelSetVisible(t->quest, 1);
    CompassQuestEffectPlace(t->frameId, point);
    t->info.quest = true;
    t->info.questFrame = pose.frame;
}

// Hidden models are added as well, since the visibility flag alone decides what shows.
void CompassTargetsAddModels(CompassTargets* t, FrameId frameId) {
    if (!t)
        return;
    if (t->dotModel)
        FrameAddModels(frameId, 1, &t->dotModel, DOT_LAYER);
    if (t->highlight)
        FrameAddModels(frameId, 1, &t->highlight, DOT_LAYER);
    if (t->quest)
        FrameAddModels(frameId, 1, &t->quest, QUEST_LAYER);
    if (t->arrow)
        FrameAddModels(frameId, 1, &t->arrow, QUEST_LAYER);
}

void CompassTargetsSetQuest(CompassTargets* t, uint32_t questId, Vec2 point, bool announce) {
    if (!t)
        return;
    t->questId = questId;
    t->questPoint = point;
    if (t->quest)
        GrModelSetVisible(t->quest, 1);
    if (announce)
        CompassQuestAnnounce(t->frameId);
}

void CompassTargetsClearQuest(CompassTargets* t) {
    if (!t)
        return;
    t->questId = COMPASS_NO_QUEST;
    // Hiding alone would not last: the update shows the marker again whenever this point is
    // finite.
    t->questPoint = {INFINITY, INFINITY};
    if (t->quest)
        GrModelSetVisible(t->quest, 0);
    CompassQuestEnd(t->frameId);
}

uint32_t CompassTargetsGetQuestId(const CompassTargets* t) { return t ? t->questId : COMPASS_NO_QUEST; }

CompassTargetsInfo CompassTargetsInspect(const CompassTargets* t) { return t ? t->info : CompassTargetsInfo{}; }
