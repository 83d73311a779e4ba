/*
 * Draws the moving contents of the compass dial: freehand strokes, pings, a route and command flag
 * icons, and turns clicks into flag commands. CompassCanvas owns the models and records. Input
 * calls add strokes and pings, and CompassCanvasUpdate then ages them, projects them with the
 * latest centre and rotation, sends queued knots and rewrites the shared ribbon. Local drawing
 * runs Begin, Extend, End; its knots wait in one queue sent under the current stroke id, so a new
 * stroke cannot begin until that queue is empty. Flag placement sends a command, while the icons
 * change through CompassCanvasSetFlag.
 */
#include "vx/ui/game/compass/compasscanvas.h"

#include "vx/ui/game/compass/compass.h"
#include "vx/ui/game/compass/compassfill.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uiart.h"
#include "vx/agentview/avapi.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/char/cli/chcliworld.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdynvtx.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grmodelops.h"
#include "engine/gr/grstage.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/map/mapprops.h"

#include <math.h>
#include <string.h>

namespace ICompassCanvas {

constexpr uint32_t SORT_GROUP = 6;
// Must describe the same fields in the same order as TexVertex, as RIBBON_FVF must for
// RibbonVertex; change a format and its struct together.
constexpr uint32_t TEX_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
constexpr uint32_t RIBBON_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;
constexpr unsigned RIBBON_LAYER = 4;
constexpr unsigned ICON_LAYER = 8;
constexpr uint32_t STROKE_WHITE = 0xFFFFFFFF;
constexpr uint32_t ROUTE_COLOUR = 0xFFFFFF20;
constexpr float    RIBBON_HALF_WIDTH = 1.92f;  // on a 256-unit dial
// Also on a 256-unit dial: AnimatePings multiplies it by side / 256, so a dial 128 units across
// gives 9.6.
constexpr float    EDGE_SCALE = 19.2f;
constexpr uint32_t RIPPLE_SEGMENTS = 16;
// Strokes and pings glow over the minimap: added by their alpha, the ribbon
// tinted by its vertices' colours, the ping's parts by the model's colour
// (the ripple also moved and sized by its texture transform).
constexpr uint32_t GLOW_OP = 4;
constexpr uint32_t CLAMP_UV = GR_TEXFLAG_CLAMP_U | GR_TEXFLAG_CLAMP_V;
constexpr uint32_t EDGE_TEXFLAGS = GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_CONST_COLOR | GR_TEXFLAG_CONST_ALPHA | CLAMP_UV;
constexpr uint32_t RIPPLE_TEXFLAGS = EDGE_TEXFLAGS | GR_TEXFLAG_TRANSFORM;
// Size of the pool of reusable ids for the player's own strokes, ids 0 to 7; ids from 8 up come
// from a counter and are not returned to the pool.
constexpr unsigned FREE_IDS = 8;
// Two triangles over the vertex order of CompassQuadModel: 0 and 1 lie on the y1 edge, 2 and 3 on
// the y0 edge, and 1-2 is the shared diagonal.
const uint16_t     QUAD_INDICES[6] = {0, 1, 2, 2, 1, 3};

struct TexVertex {
    float x, y, z, u, v;
};
struct RibbonVertex {
    float    x, y, z;
    uint32_t colour;
    float    u, v;
};

// One knot. Within a stroke knots are appended at the end with age 0 and then age together, so the
// first is the oldest.
struct StrokePoint {
    uint32_t time;   // ms: when a received knot starts to show
    // Counts from when the knot was added, also for a received knot that is still waiting for its
    // time to show.
    float    age;    // seconds
    Vec2     world;
};
// Found by player and id together, since two players may use the same id.
struct Stroke {
    uint32_t            player;  // 0: the player's own; COMPASS_STROKE_ROUTE: the route
    uint32_t            id;
    uint32_t            colour;
    TArray<StrokePoint> points;
    // A party member's stroke, for the log line when it has faded.
    unsigned            received = 0;
    // Ends of the received knots, kept apart from points because those have faded by the time the
    // log line is written.
    Vec2                first = {0, 0}, last = {0, 0};
};
// Holds two model handles that RemovePing closes. The struct has no destructor, so dropping a Ping
// from the array without RemovePing leaks them.
struct Ping {
    float    age = 0;
    AgentId  agent = 0;  // followed in mode 1
    uint32_t colour = 0;
    HGrModel edge = nullptr;
    HGrModel ripple = nullptr;
    Vec2     world = {0, 0};
    bool     follows = false;
};
// A null model means no icon; world and shown then keep old values and must not be read as a
// placed flag.
struct FlagSlot {
    HGrModel model = nullptr;
    Vec2     world = {0, 0};
    Vec2     shown = {0, 0};  // frame point of the last update
};

void Close(HandleRecord* handle) {
    if (handle)
        HandleClose(handle);
}

// The shorter side, so the dial stays round and fits when its rectangle is not square.
float Side(const FrameRectF& dial) {
    const float w = dial.x1 - dial.x0, h = dial.y1 - dial.y0;
    return w < h ? w : h;
}

// The position that stands for no flag: sent as a command it clears one, and Placed answers false
// for it.
MapPoint Infinite() { return MapPoint{INFINITY, INFINITY, 0, nullptr}; }

bool Placed(const MapPoint& p) { return isfinite(p.x) || isfinite(p.y); }

// Rounds to the nearest map unit and clamps to -32767..32767. The negated comparison also catches
// NaN, which becomes -32767 instead of reaching the integer cast.
int32_t MapUnit(float world) {
    const float u = roundf(world / COMPASS_MAP_UNITS);
    return !(u > -32767) ? -32767 : u > 32767 ? 32767 : (int32_t)u;
}

}  // namespace ICompassCanvas
using namespace ICompassCanvas;

// Builds a textured quad with uv.y0 on the y1 edge, so v runs against y. Returns null for a null
// material or when the geometry cannot be made. The caller keeps its material handle and owns the
// returned model.
HGrModel CompassQuadModel(HGrMaterial material, const FrameRectF& uv, const FrameRectF& quad) {
    if (!material)
        return nullptr;
    const TexVertex v[4] = {{quad.x0, quad.y1, 0, uv.x0, uv.y0}, {quad.x1, quad.y1, 0, uv.x1, uv.y0},
                            {quad.x0, quad.y0, 0, uv.x0, uv.y1}, {quad.x1, quad.y0, 0, uv.x1, uv.y1}};
    HGrGeometry geometry = GrGeosetCreate(4, TEX_FVF, v, 6, QUAD_INDICES, 0);
    HGrModel model = geometry ? GrModelCreate(1, &geometry, &material, nullptr, nullptr) : nullptr;
    // The geometry handle taken here is released whether or not the model was made.
    Close(geometry);
    if (model)
        IGrModelSetSortGroup(model, SORT_GROUP);
    return model;
}

// Builds the transform on the world stack, from identity so that nothing already there leaks in,
// hands it to the model and pops the stack again. A null model is ignored.
void CompassPlaceModel(HGrModel model, Vec2 at, float angle, float scale) {
    if (!model)
        return;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, at.x, at.y, 0);
    if (angle != 0)
        GrTransformRotate(GR_TRANSFORM_WORLD, angle, GrVec3{0, 0, 1});
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, scale);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// State of one canvas. It owns the models, the dynaset, its duplicate of the image list and the
// Stroke objects, and CompassCanvasDestroy releases them.
struct CompassCanvas {
    FrameId          frameId = 0;
    FrameRectF       dial = {};
    HFrameImageList  flagImages = nullptr;
    FlagSlot         flags[AI_COMMAND_FLAGS];
    HGrDynaset       ribbon = nullptr;
    HGrModel         ribbonModel = nullptr;
    // A queue: TakeStrokeId takes from the front and DestroyStroke appends at the back, so a
    // released id rests as long as possible before it is used again.
    uint32_t         freeIds[FREE_IDS] = {};
    unsigned         freeCount = 0;
    uint32_t         nextId = FREE_IDS;
    uint32_t         lastPointTime = 0;
    uint32_t         lastFrameTime = 0;
    // True from CompassCanvasStrokeBegin to CompassCanvasStrokeEnd; it keeps the current stroke's
    // record alive when its knots have faded.
    bool             drawing = false;
    // False until the first update, which then counts no elapsed time.
    bool             started = false;
    TArray<Ping>     pings;
    // Id of the latest stroke begun. It stays set after the release, because Send still needs it
    // for the knots left in outgoing.
    uint32_t         currentId = 0;
    TArray<Stroke*>  strokes;
    // The knots here belong to the stroke currentId, oldest first.
    TArray<uint32_t> outgoing;  // packed knots
    uint32_t         sendCountdown = COMPASS_SEND_MS;
    Vec2             centre = {0, 0}, rotation = {0, 1};
    // Sizes of the last ribbon built, also reported by CompassCanvasInspect.
    unsigned         vertices = 0, indices = 0;
    // The ribbon's per-frame arrays, kept so a frame reuses their storage.
    TArray<Vec2>     ribbonPoints;
    TArray<uint32_t> ribbonColours;  // per knot
    TArray<unsigned> ribbonKnots;    // per drawn stroke
    bool             ribbonEmpty = false;  // the set was last filled with nothing
};

namespace ICompassCanvas {

// Returns null when there is no such stroke. The pointer is good until DestroyStroke deletes that
// stroke.
Stroke* FindStroke(CompassCanvas* c, uint32_t player, uint32_t id) {
    for (Stroke* s : c->strokes)
        if (s->player == player && s->id == id)
            return s;
    return nullptr;
}

Stroke* AddStroke(CompassCanvas* c, uint32_t player, uint32_t id, uint32_t colour) {
    Stroke* s = new Stroke;
    s->player = player;
    s->id = id;
    s->colour = colour;
    c->strokes.Add(s);
    return s;
}

// Removes by index, and later strokes move down one place, so a loop that goes on after this must
// look at the same index again.
void DestroyStroke(CompassCanvas* c, unsigned index) {
    Stroke* s = c->strokes[index];
    if (s->received)
        LOG_AT(LOG_NOTE, "Compass: stroke %u of player %u showed %u knots from (%.0f, %.0f) to (%.0f, %.0f)", s->id,
               s->player, s->received, s->first.x, s->first.y, s->last.x, s->last.y);
    // Gives back pool ids alone: other players' strokes and the route have another player value,
    // and ids of 8 or more were counted, not pooled.
    if (s->player == 0 && s->id < FREE_IDS && c->freeCount < FREE_IDS)
        c->freeIds[c->freeCount++] = s->id;
    delete s;
    c->strokes.RemoveAt(index);
}

// Takes the front of the pool, or counts on from 8 when it is empty. The first stroke gets 7, the
// next 6, as the canvas fills the pool in descending order.
uint32_t TakeStrokeId(CompassCanvas* c) {
    if (!c->freeCount)
        return c->nextId++;
    const uint32_t id = c->freeIds[0];
    memmove(c->freeIds, c->freeIds + 1, (c->freeCount - 1) * sizeof(uint32_t));
    --c->freeCount;
    return id;
}

// Counts knots of strokes that are not drawn too, such as those with a single knot.
unsigned KnotCount(const CompassCanvas* c) {
    unsigned n = 0;
    for (const Stroke* s : c->strokes)
        n += s->points.Count();
    return n;
}

// Keeps every stroke's knots together within one ribbon: the oldest knot
// (the first of the stroke whose first knot is oldest) goes first.
void CapKnots(CompassCanvas* c, unsigned adding) {
    // The cap is shared by the player's strokes, received ones and the route, so a long stroke
    // shortens older ones first. It bounds the ribbon to fewer than 8 vertices and 24 indices a
    // knot.
    unsigned total = KnotCount(c);
    while (total + adding > COMPASS_RIBBON_KNOTS && total) {
        Stroke* oldest = nullptr;
        // Comparing the first knots is enough, as a stroke's first knot is its oldest. The strict
        // comparison lets the stroke earlier in the list lose its knot on a tie.
        for (Stroke* s : c->strokes)
            if (s->points.Count() && (!oldest || s->points[0].age > oldest->points[0].age))
                oldest = s;
        if (!oldest)
            break;
        oldest->points.RemoveAt(0);
        --total;
    }
}

// Makes room before adding. That may drop the first knot of the same stroke, so don't hold a point
// index or reference across this call.
void AppendPoint(CompassCanvas* c, Stroke* s, uint32_t time, Vec2 world) {
    CapKnots(c, 1);
    s->points.Add(StrokePoint{time, 0, world});
}

// Rounds to map units for sending; the local stroke keeps the exact world position.
void Queue(CompassCanvas* c, Vec2 world) {
    c->outgoing.Add(CharCliCompassPack(MapUnit(world.x), MapUnit(world.y)));
}

// Uses the centre and rotation of the last update, the same view the player clicked on.
Vec2 WorldAt(const CompassCanvas* c, Vec2 point) { return CompassDialUnproject(c->dial, point, c->centre, c->rotation); }

// Returns false, with no sound or model, when COMPASS_PINGS are already showing. A part whose art
// fails to load stays null and is skipped later, while the ping itself still counts.
bool AddPing(CompassCanvas* c, Vec2 world, uint32_t colour, AgentId agent, bool follows) {
    if (c->pings.Count() >= COMPASS_PINGS)
        return false;
    Ping p;
    p.world = world;
    p.colour = colour;
    p.agent = agent;
    p.follows = follows;
    // Both parts take the ping's colour from the model (set every frame).
    if (HGrMaterial material = UiArtFileMaterial(COMPASS_ART_PING_EDGE, GLOW_OP, EDGE_TEXFLAGS)) {
        p.edge = CompassQuadModel(material, FrameRectF{0, 0, 1, 1});
        HandleClose(material);
    }
    // The ripple covers the dial; its texture transform shrinks the ring
    // texture onto the ping (clamped, so nothing shows beyond the ring).
    if (HGrMaterial material = UiArtFileMaterial(COMPASS_ART_PING_RIPPLE, GLOW_OP, RIPPLE_TEXFLAGS)) {
        p.ripple = GrBuildDiscModel(GrVec3{0, 0, 0}, COMPASS_DIAL_RADIUS, RIPPLE_SEGMENTS, GR_BUILD_TEXCOORD_UNIT,
                                    material);
        HandleClose(material);
        if (p.ripple)
            IGrModelSetSortGroup(p.ripple, SORT_GROUP);
    }
    c->pings.Add(p);
    // The ping is recorded on a hidden compass too; just the sound is left out.
    if (FrameIsVisible(c->frameId))
        UiPlaySound(UiArtName(COMPASS_SOUND_PING).c_str(), 0);
    FrameClearContent(c->frameId);
    return true;
}

// Closes the two models and moves the last ping into the gap. Order is not kept, and a caller
// walking forward must visit the same index again.
void RemovePing(CompassCanvas* c, unsigned index) {
    Close(c->pings[index].edge);
    Close(c->pings[index].ripple);
    c->pings[index] = c->pings[c->pings.Count() - 1];
    c->pings.SetCount(c->pings.Count() - 1);
}

// Replaces the top byte with alpha, clamped to 0..255 and truncated: 0xFFFFFF20 with 127.5 gives
// 0x7FFFFF20.
uint32_t WithAlpha(uint32_t colour, float alpha) {
    const float a = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
    return (colour & 0x00FFFFFF) | (uint32_t)a << 24;
}

// The ripple grows from the ping over each second (slower after the
// first), fading as it grows.  The disc's texture coordinates run 0..1
// across the dial's circle; the ring texture is scaled about its middle and
// moved so its middle lies on the ping.
void PlaceRipple(const CompassCanvas* c, const Ping& p, float f) {
    const float side = Side(c->dial), w = c->dial.x1 - c->dial.x0, h = c->dial.y1 - c->dial.y0;
    CompassPlaceModel(p.ripple, Vec2{c->dial.x0 + w / 2, c->dial.y0 + h / 2}, 0, side);
    // The floor keeps 1 / s finite when f is 0, at the start of each second. At f = 0.5 in the
    // first second s is 0.5; a second later it is 0.2.
    const float s = fmaxf(0.001f, f * (p.age > 1 ? 0.4f : 1.0f));
    const float dx = p.world.x - c->centre.x, dy = p.world.y - c->centre.y;
    // The offset from the centre, turned into the dial's axes and measured in COMPASS_RANGE. With
    // rotation (0, 1) and a ping half a range along x, u is -0.5 and v is 0.
    const float u = (dy * c->rotation.x - dx * c->rotation.y) / COMPASS_RANGE;
    const float v = (dx * c->rotation.x + dy * c->rotation.y) / COMPASS_RANGE;
    GrTransformPush(GR_TRANSFORM_TEXTURE0);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, 0.5f, 0.5f, 0);
    // Coordinates grow as the ring shrinks: s = 0.5 multiplies them by 2. The extra factor of 2
    // draws the ring of a following ping at half the size.
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE0, (1 / s) * (p.follows ? 2 : 1));
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, -0.5f, -0.5f, 0);
    // Halved because the coordinates span 1 across the diameter while u and v measure from the
    // centre: u = -0.5 shifts by -0.25.
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, u / 2, v / 2, 0);
    GrModelSetTextureTransform(p.ripple, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE0, 1);
    // Fades from the ping's own opacity by 1 - f * f, so three quarters of it is left halfway
    // through the second.
    GrModelSetColor(p.ripple, WithAlpha(p.colour, (float)(p.colour >> 24) * (1 - f * f)));
}

// Ages, moves and recolours the pings, and ends those that are too old or whose followed agent is
// gone.
void AnimatePings(CompassCanvas* c, float dt) {
    bool removed = false;
    for (unsigned i = 0; i < c->pings.Count();) {
        Ping& p = c->pings[i];
        p.age += dt;
        // The agent is checked before its position is read below, since it may have vanished since
        // the last frame.
        if (p.age > COMPASS_PING_SECONDS || (p.follows && !AvValidate(p.agent))) {
            RemovePing(c, i);
            removed = true;
            // No step forward here: RemovePing has put another ping at this index.
            continue;
        }
        if (p.follows) {
            Vec3 at = {};
            AvGetPosition(&at, p.agent);
            p.world = {at.x, at.y};
        }
        const float f = fmodf(p.age, 1), alpha = (float)(p.colour >> 24);
        const float side = Side(c->dial);
        if (p.edge) {
            const Vec2 at = CompassDialProject(c->dial, p.world, c->centre, c->rotation, COMPASS_STROKE_RADIUS);
            CompassPlaceModel(p.edge, at, 0, EDGE_SCALE * side / 256);
            // Steady for the first two seconds, then fading anew within each second like the
            // ripple.
            GrModelSetColor(p.edge, WithAlpha(p.colour, p.age > 2 ? alpha * (1 - f * f) : alpha));
        }
        if (p.ripple)
            PlaceRipple(c, p, f);
        ++i;
    }
    // Clears the content once after the loop, because the set of models to draw has changed.
    if (removed)
        FrameClearContent(c->frameId);
}

// Icons are 32 units wide on a 256-unit dial, so 24 on one of 192. Slots without a model are
// skipped and keep their last shown point.
void PlaceFlagIcons(CompassCanvas* c) {
    const float side = Side(c->dial);
    for (FlagSlot& f : c->flags) {
        if (!f.model)
            continue;
        f.shown = CompassDialProject(c->dial, f.world, c->centre, c->rotation, COMPASS_DIAL_RADIUS);
        CompassPlaceModel(f.model, f.shown, 0, side * 32 / 256);
    }
}

// The countdown runs with an empty queue too, so the first knots of a stroke may go out sooner
// than a full period after they are queued.
void Send(CompassCanvas* c, uint32_t elapsed) {
    if (elapsed < c->sendCountdown) {
        c->sendCountdown -= elapsed;
        return;
    }
    // A stall longer than a period still sends at most one batch a frame,
    // 16 knots at a time; the rest waits for the next period.
    const uint32_t over = elapsed - c->sendCountdown;
    // Carries the overshoot into the next period to hold the average rate: with 10 ms left and 16
    // elapsed, the next wait is 6 ms shorter. An overshoot of a period or more is dropped.
    c->sendCountdown = COMPASS_SEND_MS - (over < COMPASS_SEND_MS ? over : 0);
    const unsigned count = c->outgoing.Count();
    if (!count)
        return;
    const unsigned batch = count < CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT ? count : CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT;
    CharCliCompassDrawSend(c->currentId, batch, c->outgoing.Ptr());
    const unsigned rest = count - batch;
    // Moves the unsent knots to the front so they go out in drawing order.
    memmove(c->outgoing.Ptr(), c->outgoing.Ptr() + batch, rest * sizeof(uint32_t));
    c->outgoing.SetCount(rest);
}

// Catmull-Rom through the knots, pairs of vertices either side of the
// curve; the normal keeps its side from one pair to the next.
struct RibbonWriter {
    RibbonVertex* v;
    RibbonVertex* end;
    Vec2          normal;
    Vec2          middle;
    float         clamp;  // squared radius the curve is pulled into
    float         halfWidth;
};

// Writes the two vertices either side of p and moves the writer on. Call it in order along the
// curve, with first set on a stroke's opening pair so that its normal is not compared with the
// previous stroke's.
void Pair(RibbonWriter* w, Vec2 p, Vec2 tangent, float u, uint32_t colour, bool first) {
    Vec2 n = {-tangent.y, tangent.x};
    const float length = sqrtf(n.x * n.x + n.y * n.y);
    // A tangent of zero length comes from coinciding knots, as when a stroke has just begun with
    // two equal ones; the previous normal then stands in.
    if (length > 1e-6f)
        n = {n.x / length, n.y / length};
    else
        n = w->normal;
    // Without this flip the two edges would swap sides at a sharp turn and the ribbon would cross
    // itself.
    if (!first && n.x * w->normal.x + n.y * w->normal.y < 0)
        n = {-n.x, -n.y};
    w->normal = n;
    ASSERT_TEXT(w->v + 2 <= w->end, "vb < vbTerm");
    // Repeats the assertion as a real bound, so a wrong vertex count drops pairs instead of
    // writing past the locked buffer.
    if (w->v + 2 > w->end)
        return;
    w->v[0] = {p.x + n.x * w->halfWidth, p.y + n.y * w->halfWidth, 0, colour, u, 0};
    w->v[1] = {p.x - n.x * w->halfWidth, p.y - n.y * w->halfWidth, 0, colour, u, 0.5f};
    w->v += 2;
}

// Scales a point outside the circle back onto it: at twice the radius d2 is 4 times clamp, so k is
// 0.5. Points inside, the middle included, return before the division.
Vec2 PullIn(const RibbonWriter* w, Vec2 p) {
    const float dx = p.x - w->middle.x, dy = p.y - w->middle.y, d2 = dx * dx + dy * dy;
    if (d2 <= w->clamp)
        return p;
    const float k = sqrtf(w->clamp / d2);
    return {w->middle.x + dx * k, w->middle.y + dy * k};
}

// First ages the knots and gathers visible strokes into flat arrays, then sizes the buffers
// exactly and writes the curves. Ageing happens here alone, so it must run once per update, even
// when the ribbon could not be created.
void RebuildRibbon(CompassCanvas* c, uint32_t now, float dt) {
    TArray<Vec2>& points = c->ribbonPoints;
    TArray<uint32_t>& colours = c->ribbonColours;
    TArray<unsigned>& knots = c->ribbonKnots;
    points.Clear();
    colours.Clear();
    knots.Clear();
    for (unsigned i = 0; i < c->strokes.Count();) {
        Stroke* s = c->strokes[i];
        for (unsigned k = 0; k < s->points.Count();) {
            StrokePoint& p = s->points[k];
            p.age += dt;
            if (p.age > COMPASS_STROKE_SECONDS) {
                // Knots expire from the front because they are stored oldest first; an expired one
                // further back would mean that order was broken.
                ASSERT_TEXT(!k, "!index");
                s->points.RemoveAt(k);
                continue;
            }
            ++k;
        }
        if (!s->points.Count()) {
            // The stroke being drawn keeps its record until the release.
            if (!(c->drawing && s->player == 0 && s->id == c->currentId)) {
                DestroyStroke(c, i);
                continue;
            }
        }
        // One knot makes no curve. Such a stroke stays in the list undrawn until it gains a second
        // knot or fades.
        if (s->points.Count() >= 2) {
            for (const StrokePoint& p : s->points) {
                float k;
                // The signed difference stays right when the millisecond clock wraps. The player's
                // own knots carry time 0, which is no clock value, so they are kept out of this
                // test.
                if (s->player != 0 && (int32_t)(p.time - now) > 0)
                    k = (float)(p.time - now) / COMPASS_STROKE_SAMPLE_MS;
                else
                    k = (p.age / COMPASS_STROKE_SECONDS) * (p.age / COMPASS_STROKE_SECONDS);
                const float intensity = fmaxf(0, 1 - k);
                points.Add(CompassDialProject(c->dial, p.world, c->centre, c->rotation, COMPASS_STROKE_RADIUS));
                colours.Add(WithAlpha(s->colour, intensity * 255));
            }
            knots.Add(s->points.Count());
        }
        ++i;
    }
    const unsigned n = points.Count(), strokes = knots.Count();
    ASSERT_TEXT(colours.Count() == points.Count(), "m_intensities.Count() == m_points.Count()");
    // A stroke of k knots has 4 pairs for each knot but the last, which has 1: 8k - 6 vertices,
    // and 4 quads a span, 24(k - 1) indices. Three knots give 18 vertices and 48 indices. These
    // must match the writing loops below.
    c->vertices = 8 * n - 6 * strokes;
    c->indices = 24 * (n - strokes);
    if (!c->ribbon)
        return;
    if (!strokes) {
        if (c->ribbonEmpty)
            return;  // still empty: nothing to write this frame
        // The ribbon must be emptied once, or the last stroke would stay on the dial; the flag
        // spares later frames the same work.
        c->ribbonEmpty = true;
        GrDynasetLockVertices(c->ribbon, 0);
        GrDynasetUnlockVertices(c->ribbon, {0, 0, 0}, {0, 0, 0});
        GrDynasetLockIndices(c->ribbon, 0);
        GrDynasetUnlockIndices(c->ribbon);
        return;
    }
    c->ribbonEmpty = false;
    RibbonVertex* v = (RibbonVertex*)GrDynasetLockVertices(c->ribbon, c->vertices);
    uint16_t* index = GrDynasetLockIndices(c->ribbon, c->indices);
    if (!v || !index) {
        // One lock may have succeeded without the other, so whichever is held is released with
        // nothing in it.
        if (v)
            GrDynasetUnlockVertices(c->ribbon, {0, 0, 0}, {0, 0, 0});
        if (index)
            GrDynasetUnlockIndices(c->ribbon);
        c->vertices = c->indices = 0;
        return;
    }
    const float side = Side(c->dial), w = c->dial.x1 - c->dial.x0, h = c->dial.y1 - c->dial.y0;
    const float radius = COMPASS_STROKE_RADIUS * side;
    RibbonWriter out = {v, v + c->vertices, {1, 0}, {c->dial.x0 + w / 2, c->dial.y0 + h / 2}, radius * radius,
                        RIBBON_HALF_WIDTH * side / 256};
    uint16_t* ib = index;
    uint16_t* ibEnd = index + c->indices;
    unsigned base = 0;
    uint32_t vertex = 0;
    for (unsigned s = 0; s < strokes; ++s) {
        const unsigned count = knots[s];
        ASSERT_TEXT(count >= 2, "knotCount >= 2");
        const Vec2* P = points.Ptr() + base;
        for (unsigned i = 0; i < count; ++i) {
            // The end knots have no neighbour on one side, so the knot itself, or the last one, is
            // used again in its place.
            const Vec2 p0 = P[i ? i - 1 : i], p1 = P[i];
            const Vec2 p2 = P[i + 1 < count ? i + 1 : i], p3 = P[i + 2 < count ? i + 2 : (i + 1 < count ? i + 1 : i)];
            // Coefficients of the cubic from p1 at t = 0 to p2 at t = 1. For evenly spaced knots
            // 0, 10, 20, 30 on one axis, a and b are 0 and cc is 10, so t = 0.5 gives 15.
            const Vec2 a = {(3 * p1.x + p3.x - p0.x - 3 * p2.x) / 2, (3 * p1.y + p3.y - p0.y - 3 * p2.y) / 2};
            const Vec2 b = {2 * p2.x + p0.x - (5 * p1.x + p3.x) / 2, 2 * p2.y + p0.y - (5 * p1.y + p3.y) / 2};
            const Vec2 cc = {(p2.x - p0.x) / 2, (p2.y - p0.y) / 2};
            // The texture's ends fall on the first and last knots; what lies between stays at
            // 0.25.
            const float u = i == 0 ? 0.0f : i + 1 == count ? 0.5f : 0.25f;
            const uint32_t colour = colours[base + i];
            Pair(&out, p1, cc, u, colour, i == 0);
            const unsigned pairs = i + 1 < count ? 4 : 1;
            if (i + 1 < count)
                for (float t : {0.25f, 0.5f, 0.75f}) {
                    const Vec2 at = {((a.x * t + b.x) * t + cc.x) * t + p1.x, ((a.y * t + b.y) * t + cc.y) * t + p1.y};
                    const Vec2 tangent = {3 * a.x * t * t + 2 * b.x * t + cc.x, 3 * a.y * t * t + 2 * b.y * t + cc.y};
                    // The curve can swing outside the circle between two knots on its rim, so
                    // these points are pulled in; the knots were already projected with the same
                    // radius.
                    Pair(&out, PullIn(&out, at), tangent, 0.25f, colour, false);
                }
            // The last knot starts no quads, which also keeps one stroke from being joined to the
            // next.
            if (i + 1 < count)
                for (unsigned q = 0; q < pairs; ++q) {
                    ASSERT_TEXT(ib + 6 <= ibEnd, "ib < ibTerm");
                    if (ib + 6 > ibEnd)
                        break;
                    // Joins pair q to the one after it; for q = 3 that is the next knot's own
                    // pair, written on the next turn of the loop. With vertex 0 and q 0 the
                    // triangles are 0, 2, 1 and 1, 2, 3.
                    const uint16_t k = (uint16_t)(vertex + 2 * q);
                    const uint16_t tri[6] = {k, (uint16_t)(k + 2), (uint16_t)(k + 1), (uint16_t)(k + 1),
                                             (uint16_t)(k + 2), (uint16_t)(k + 3)};
                    memcpy(ib, tri, sizeof(tri));
                    ib += 6;
                }
            // Must advance by what Pair wrote for this knot: 8 vertices, or 2 for the last.
            vertex += 2 * pairs;
        }
        base += count;
    }
    // Passes the dial's rectangle as the bounds, with some depth around the flat ribbon.
    GrDynasetUnlockVertices(c->ribbon, {c->dial.x0, c->dial.y0, -1}, {c->dial.x1, c->dial.y1, 1});
    GrDynasetUnlockIndices(c->ribbon);
}

HGrModel FlagIconModel(const CompassCanvas* c, uint32_t slot, bool onMarker) {
    if (!c->flagImages)
        return nullptr;
    // Slots 0 to 3 have images of their own and 4 to 7 share image 1; the marker versions lie 4
    // further on. Slot 3 on a marker is image 7, slot 5 on a marker is image 5.
    const uint32_t image = (slot < 4 ? slot : 1) + (onMarker ? 4 : 0);
    Vec2 dims = {0, 0}, pos = {0, 0};
    HGrMaterial material = FrameImageListGetImage(c->flagImages, image, &dims, &pos);
    HGrModel model = CompassQuadModel(material, FrameRectF{pos.x, pos.y, pos.x + dims.x, pos.y + dims.y});
    Close(material);
    return model;
}

// Replaces the slot's icon, closing the old one first. It is placed at once so that the new model
// has a transform before the next update.
void ShowFlag(CompassCanvas* c, uint32_t slot, const MapPoint& position, bool onMarker) {
    FlagSlot& f = c->flags[slot];
    Close(f.model);
    f.model = FlagIconModel(c, slot, onMarker);
    f.world = {position.x, position.y};
    PlaceFlagIcons(c);
}

}  // namespace ICompassCanvas

// Counts through the hero list anew on each call, so a flag number names whoever holds that place
// now. Returns null for flag 0, numbers past 7 and places with no hero.
const CharHeroActive* CompassFlagGetHero(uint32_t flag) {
    if (flag == 0 || flag >= AI_COMMAND_FLAGS)
        return nullptr;
    unsigned cursor = 0;
    for (uint32_t i = 1; const CharHeroActive* hero = CharCliHeroEnum(&cursor); ++i)
        if (i == flag)
            return hero;
    return nullptr;
}

// Returns 0 where CompassFlagGetHero finds no hero, so also for the party flag.
AgentId CompassFlagGetHeroAgent(uint32_t flag) {
    ASSERT_TEXT(flag < AI_COMMAND_FLAGS, "commandFlag < AI_COMMAND_FLAGS");
    const CharHeroActive* hero = CompassFlagGetHero(flag);
    return hero ? hero->agent : 0;
}

// Sends the order for a flag; an infinite position clears it. No icon changes here. A hero flag
// needs an existing hero, and without one nothing is sent.
void CompassFlagSend(uint32_t flag, const MapPoint& position) {
    if (flag == 0) {
        CharCliCommandPositionAll(position);
        return;
    }
    if (flag >= AI_COMMAND_FLAGS)
        return;
    const AgentId hero = CompassFlagGetHeroAgent(flag);
    ASSERT_TEXT(hero, "hero");
    if (hero)
        CharCliCommandPosition(hero, position);
}

// Duplicates flagImages, so the caller keeps its own handle; null is allowed and leaves flags
// without icons. Flags already placed are shown from the start, without the sound
// CompassCanvasSetFlag plays.
CompassCanvas* CompassCanvasCreate(FrameId frameId, const FrameRectF& dial, HFrameImageList flagImages) {
    CompassCanvas* c = new CompassCanvas;
    c->frameId = frameId;
    c->dial = dial;
    c->flagImages = flagImages ? (HFrameImageList)HandleDuplicate(flagImages) : nullptr;
    for (unsigned i = 0; i < FREE_IDS; ++i)
        c->freeIds[i] = FREE_IDS - 1 - i;
    c->freeCount = FREE_IDS;
    c->ribbon = GrDynasetCreate(RIBBON_FVF, 0);
    if (c->ribbon) {
        if (HGrMaterial material = UiArtFileMaterial(COMPASS_ART_RIBBON, GLOW_OP, UI_ART_LAYER_VERTEX_TINT)) {
            // The model draws straight from the dynaset, so the canvas keeps both handles: one to
            // refill the geometry, one to show it.
            HGrGeometry geometry = c->ribbon;
            c->ribbonModel = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
            HandleClose(material);
            // The ribbon's vertices are frame points: the identity transform.
            if (c->ribbonModel) {
                IGrModelSetSortGroup(c->ribbonModel, SORT_GROUP);
                CompassPlaceModel(c->ribbonModel, Vec2{0, 0}, 0, 1);
            }
        }
    }
    c->lastFrameTime = TimeGetMs();
    MapPoint party = Infinite();
    CharCliMarkedPositionGet(&party);
    if (Placed(party))
        ShowFlag(c, 0, party, false);
    unsigned cursor = 0;
    // Slots follow the order of the hero enumeration, as in CompassFlagGetHero; the two must agree
    // or icons and commands would name different heroes.
    for (uint32_t slot = 1; const CharHeroActive* hero = CharCliHeroEnum(&cursor); ++slot) {
        if (slot >= AI_COMMAND_FLAGS)
            break;
        if (Placed(hero->point))
            ShowFlag(c, slot, hero->point, false);
    }
    return c;
}

void CompassCanvasDestroy(CompassCanvas* c) {
    if (!c)
        return;
    for (FlagSlot& f : c->flags)
        Close(f.model);
    while (c->pings.Count())
        RemovePing(c, c->pings.Count() - 1);
    // Deleted directly, as the log line and the id pool no longer matter.
    for (Stroke* s : c->strokes)
        delete s;
    Close(c->ribbonModel);
    Close(c->ribbon);
    Close(c->flagImages);
    delete c;
}

// Only stores the rectangle; models already placed move at the next update.
void CompassCanvasSetDialRect(CompassCanvas* c, const FrameRectF& dial) {
    if (c)
        c->dial = dial;
}

// Lists the models that exist now. After one is added, replaced or closed the frame's content must
// be cleared, as AddPing and CompassCanvasSetFlag do.
void CompassCanvasAddModels(CompassCanvas* c) {
    if (!c)
        return;
    if (c->ribbonModel)
        FrameAddModels(c->frameId, 1, &c->ribbonModel, RIBBON_LAYER);
    for (const Ping& p : c->pings) {
        if (p.ripple)
            FrameAddModels(c->frameId, 1, &p.ripple, ICON_LAYER);
        if (p.edge)
            FrameAddModels(c->frameId, 1, &p.edge, ICON_LAYER);
    }
    for (const FlagSlot& f : c->flags)
        if (f.model)
            FrameAddModels(c->frameId, 1, &f.model, ICON_LAYER);
}

// Call once a frame. The view is stored first because the steps after it project with it.
void CompassCanvasUpdate(CompassCanvas* c, Vec2 centre, Vec2 rotation) {
    if (!c)
        return;
    c->centre = centre;
    c->rotation = rotation;
    const uint32_t now = TimeGetMs();
    // Time between creation and the first update is not counted. The unsigned difference stays
    // right when the clock wraps.
    const uint32_t elapsed = c->started ? now - c->lastFrameTime : 0;
    c->started = true;
    const float dt = elapsed / 1000.0f;
    AnimatePings(c, dt);
    PlaceFlagIcons(c);
    Send(c, elapsed);
    c->lastFrameTime = now;
    RebuildRibbon(c, now, dt);
}

bool CompassCanvasHitTest(const CompassCanvas* c, Vec2 point) { return c && CompassDialHit(c->dial, point); }

void CompassCanvasStrokeBegin(CompassCanvas* c, Vec2 point) {
    // Refuses while knots of the previous stroke still wait: Send labels the queue with currentId,
    // so a new id would put them in the wrong stroke.
    if (!c || c->outgoing.Count() || !CompassDialHit(c->dial, point))
        return;
    // A stroke whose release was never seen ends here.
    if (Stroke* old = c->drawing ? FindStroke(c, 0, c->currentId) : nullptr)
        if (!old->points.Count())
            for (unsigned i = 0; i < c->strokes.Count(); ++i)
                if (c->strokes[i] == old)
                    DestroyStroke(c, i);
    c->currentId = TakeStrokeId(c);
    Stroke* s = FindStroke(c, 0, c->currentId);
    if (!s)
        s = AddStroke(c, 0, c->currentId, STROKE_WHITE);
    const Vec2 world = WorldAt(c, point);
    // Two equal knots: the first holds the start, the second follows the cursor until the next
    // sample.
    AppendPoint(c, s, 0, world);
    AppendPoint(c, s, 0, world);
    c->lastPointTime = TimeGetMs();
    c->drawing = true;
}

// Within a sample period the last knot just follows the cursor; after it, a new knot is added and
// queued. Nothing happens if the stroke's knots have all faded.
void CompassCanvasStrokeExtend(CompassCanvas* c, Vec2 point) {
    if (!c || !c->drawing)
        return;
    Stroke* s = FindStroke(c, 0, c->currentId);
    if (!s || !s->points.Count())
        return;
    const uint32_t now = TimeGetMs();
    const Vec2 world = WorldAt(c, point);
    if (now - c->lastPointTime > COMPASS_STROKE_SAMPLE_MS) {
        c->lastPointTime = now;
        // The start is not queued at the press, so the first sample queues it ahead of its own
        // knot. Until then the stroke may still turn out to be a tap.
        if (!c->outgoing.Count() && s->points.Count() == 2)
            Queue(c, s->points[0].world);
        AppendPoint(c, s, 0, world);
        Queue(c, world);
    } else {
        s->points[s->points.Count() - 1].world = world;
    }
}

// Puts the last knot at the release point and queues that point, or turns a short press into a
// ping.
void CompassCanvasStrokeEnd(CompassCanvas* c, Vec2 point) {
    if (!c || !c->drawing)
        return;
    c->drawing = false;
    Stroke* s = FindStroke(c, 0, c->currentId);
    if (!s)
        return;
    const Vec2 world = WorldAt(c, point);
    if (s->points.Count())
        s->points[s->points.Count() - 1].world = world;
    Queue(c, world);
    // Two knots at most and one queued knot, the release, mean a tap. It shows a ping here, and
    // the lone knot still goes out, which CompassCanvasStrokeAdd in turn shows as a ping.
    if (s->points.Count() <= 2 && c->outgoing.Count() == 1) {
        AddPing(c, world, COMPASS_PING_RED, 0, false);
        for (unsigned i = 0; i < c->strokes.Count(); ++i)
            if (c->strokes[i] == s) {
                DestroyStroke(c, i);
                break;
            }
    }
}

// Takes map units, as sent between players. The colour's top byte is the ping's opacity.
void CompassCanvasPingPoint(CompassCanvas* c, int32_t mapX, int32_t mapY, uint32_t colour) {
    const Vec2 world = {mapX * COMPASS_MAP_UNITS, mapY * COMPASS_MAP_UNITS};
    if (c && AddPing(c, world, colour, 0, false))
        LOG_AT(LOG_NOTE, "Compass: ping at (%.0f, %.0f) in colour %08X", world.x, world.y, colour);
}

// Ignores a missing or invalid agent. The ping then follows the agent through AnimatePings and
// ends early if it vanishes.
void CompassCanvasPingAgent(CompassCanvas* c, AgentId agent) {
    if (!c || !agent || !AvValidate(agent))
        return;
    Vec3 at = {};
    AvGetPosition(&at, agent);
    AddPing(c, Vec2{at.x, at.y}, COMPASS_PING_RED, agent, true);
}

// Adds a received batch to its stroke, making the stroke on the first batch. Knots beyond the
// batch limit are ignored.
void CompassCanvasStrokeAdd(CompassCanvas* c, uint32_t player, uint32_t strokeId, unsigned count,
                            const UiMsgCompassKnot* knots) {
    if (!c || !count || !knots)
        return;
    if (count > CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT)
        count = CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT;
    Stroke* s = FindStroke(c, player, strokeId);
    // A single knot for an unknown stroke is a tap; for a known stroke it is just the next knot.
    if (!s && count == 1) {
        CompassCanvasPingPoint(c, knots[0].x, knots[0].y, COMPASS_PING_RED);
        return;
    }
    if (!s)
        s = AddStroke(c, player, strokeId, STROKE_WHITE);
    const uint32_t now = TimeGetMs();
    for (unsigned i = 0; i < count; ++i) {
        const Vec2 world = {knots[i].x * COMPASS_MAP_UNITS, knots[i].y * COMPASS_MAP_UNITS};
        // A batch arrives at once but is played back at the rate it was drawn: three knots show
        // one, two and three sample periods from now.
        AppendPoint(c, s, now + COMPASS_STROKE_SAMPLE_MS * (i + 1), world);
        if (!s->received++)
            s->first = world;
        s->last = world;
    }
}

// Replaces the shown route; a count of 0 or null points just removes it. The route fades like a
// stroke, and one longer than COMPASS_RIBBON_KNOTS keeps its last points.
void CompassCanvasShowRoute(CompassCanvas* c, unsigned count, const Vec2* points) {
    if (!c)
        return;
    for (unsigned i = 0; i < c->strokes.Count(); ++i)
        if (c->strokes[i]->player == COMPASS_STROKE_ROUTE && c->strokes[i]->id == COMPASS_STROKE_ROUTE) {
            DestroyStroke(c, i);
            break;
        }
    if (!count || !points)
        return;
    Stroke* s = AddStroke(c, COMPASS_STROKE_ROUTE, COMPASS_STROKE_ROUTE, ROUTE_COLOUR);
    const uint32_t now = TimeGetMs();
    for (unsigned i = 0; i < count; ++i)
        if (isfinite(points[i].x) && isfinite(points[i].y))
            AppendPoint(c, s, now, points[i]);
}

// Shows or removes a flag's icon on the dial and in the view. Hero 0 means the party flag; a
// position that is not finite in x or y removes the flag.
void CompassCanvasSetFlag(CompassCanvas* c, AgentId hero, const MapPoint& position, bool onMarker) {
    if (!c)
        return;
    uint32_t slot = 0;
    if (hero) {
        unsigned cursor = 0;
        slot = AI_COMMAND_FLAGS;
        for (uint32_t i = 1; const CharHeroActive* h = CharCliHeroEnum(&cursor); ++i)
            if (h->agent == hero) {
                slot = i;
                break;
            }
        if (slot >= AI_COMMAND_FLAGS)
            return;  // not one of the player's heroes (or past the seven flags)
    }
    if (Placed(position)) {
        ShowFlag(c, slot, position, onMarker);
        UiPlaySound(UiArtName(COMPASS_SOUND_FLAG).c_str(), 0);
        AvFlagSet(slot, position);
    } else {
        AvFlagClear(slot);
        Close(c->flags[slot].model);
        c->flags[slot].model = nullptr;
    }
    FrameClearContent(c->frameId);
}

// Sends clear orders for one flag, or for all eight with COMPASS_FLAG_NONE. The icons are left for
// CompassCanvasSetFlag.
void CompassCanvasClearFlags(CompassCanvas* c, uint32_t flag) {
    if (!c)
        return;
    for (uint32_t n = 0; n < AI_COMMAND_FLAGS; ++n) {
        if (flag != COMPASS_FLAG_NONE && n != flag)
            continue;
        uint32_t placed = 0;
        // Asks the compass window, with the flag number itself in place of a payload pointer.
        // Unplaced flags are skipped, so no needless order goes out.
        FrameSendMsg(c->frameId, COMPASS_MSG_IS_FLAG_PLACED, (const void*)(uintptr_t)n, &placed);
        if (placed)
            CompassFlagSend(n, Infinite());
    }
}

void CompassCanvasPlaceAtDial(CompassCanvas* c, Vec2 point) {
    if (!c || !CompassDialHit(c->dial, point))
        return;
    // COMPASS_FLAG_NONE equals AI_COMMAND_FLAGS, so this one test covers no armed flag as well.
    const uint32_t armed = CompassGetArmedFlag(c->frameId);
    if (armed >= AI_COMMAND_FLAGS)
        return;
    const Vec2 world = WorldAt(c, point);
    CompassFlagSend(armed, MapPoint{world.x, world.y, 0, nullptr});
}

// Casts a ray through the screen point, x and y in -1..1, and places the armed flag where it meets
// the map. A ray that meets nothing sends no order.
void CompassCanvasPlaceAtScreen(CompassCanvas* c, Vec2 screen) {
    if (!c)
        return;
    const uint32_t armed = CompassGetArmedFlag(c->frameId);
    if (armed >= AI_COMMAND_FLAGS)
        return;
    GrVec3 nearPoint = {}, farPoint = {};
    GrTransformUnproject(&nearPoint, screen.x, screen.y, false);
    GrTransformUnproject(&farPoint, screen.x, screen.y, true);
    Vec3 direction = {farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
    // Written as a negation so that NaN is refused along with a zero length, which could not be
    // normalised.
    if (!(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z > 0))
        return;
    MathNormalize3(&direction);
    Vec3 hit = {};
    uint32_t plane = 0;
    // Unlike the dial, the ray also yields the plane it hit, which goes into the order.
    if (MapIntersectLine(Vec3{nearPoint.x, nearPoint.y, nearPoint.z}, direction, &hit, &plane))
        CompassFlagSend(armed, MapPoint{hit.x, hit.y, plane, nullptr});
}

// Needs both coordinates finite, since an infinite position would clear the flag instead of
// placing it.
void CompassCanvasPlaceAtWorld(CompassCanvas* c, Vec2 world) {
    if (!c || !isfinite(world.x) || !isfinite(world.y))
        return;
    const uint32_t armed = CompassGetArmedFlag(c->frameId);
    if (armed < AI_COMMAND_FLAGS)
        CompassFlagSend(armed, MapPoint{world.x, world.y, 0, nullptr});
}

CompassCanvasInfo CompassCanvasInspect(const CompassCanvas* c) {
    CompassCanvasInfo info = {};
    if (!c)
        return info;
    info.pings = c->pings.Count();
    info.strokes = c->strokes.Count();
    info.queued = c->outgoing.Count();
    info.vertices = c->vertices;
    info.indices = c->indices;
    // One bit per slot with an icon: the party flag and hero 3 give 1 + 8 = 9.
    for (uint32_t n = 0; n < AI_COMMAND_FLAGS; ++n)
        if (c->flags[n].model)
            info.flagIcons |= 1u << n;
    info.strokeId = c->currentId;
    return info;
}

// Each output may be null. Indices shift when a ping ends, as RemovePing moves the last one into
// the gap.
bool CompassCanvasGetPing(const CompassCanvas* c, unsigned index, Vec2* world, float* age, uint32_t* colour) {
    if (!c || index >= c->pings.Count())
        return false;
    const Ping& p = c->pings[index];
    if (world)
        *world = p.world;
    if (age)
        *age = p.age;
    if (colour)
        *colour = p.colour;
    return true;
}

// Copies at most capacity knots but returns the full count, so a result above capacity means the
// copy was cut short. An unknown stroke gives 0.
unsigned CompassCanvasGetStroke(const CompassCanvas* c, uint32_t player, uint32_t strokeId, Vec2* points,
                                unsigned capacity) {
    if (!c)
        return 0;
    for (const Stroke* s : c->strokes)
        if (s->player == player && s->id == strokeId) {
            for (unsigned i = 0; i < s->points.Count() && i < capacity; ++i)
                points[i] = s->points[i].world;
            return s->points.Count();
        }
    return 0;
}

// Gives the icon's frame point from the last placing, or false when the slot has no icon.
bool CompassCanvasGetFlagPoint(const CompassCanvas* c, uint32_t flag, Vec2* point) {
    if (!c || flag >= AI_COMMAND_FLAGS || !c->flags[flag].model)
        return false;
    *point = c->flags[flag].shown;
    return true;
}
