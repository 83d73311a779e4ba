/*
 * Draws the borders between factions as textured ribbons. Control points, one a key, spread a
 * weight that falls with distance, and WmFrontierSampleAt combines these into a field that sets
 * one faction against the others. WmFrontierTrace follows the zero line of that field over a grid,
 * and RibbonBuilder turns the resulting chains into triangles. Setters that change something mark
 * every faction dirty, and the models are rebuilt only when WmFrontierGetModels is next called.
 * WmFrontierCreate syncs once; later changes of ownership need another WmFrontierSync.
 */
#include "vx/ui/game/map/wmfrontier.h"

#include "vx/ui/game/map/wmcoord.h"
#include "vx/ui/game/map/wmlinks.h"
#include "vx/const/constmission.h"
#include "vx/ui/uiart.h"

#include "engine/gr/grfvf.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"

#include <math.h>

namespace {

constexpr uint32_t FACTION_WORLD = 2;
constexpr float    POINT_EPSILON = 0.001f;   // moves below this change nothing
constexpr float    PARAM_EPSILON = 0.01f;
constexpr float    BIAS_EPSILON = 0.0001f;
constexpr float    GRADIENT_EPSILON = 1e-6f; // nearer than this a point gives no direction
constexpr float    U_WRAP = 1000.0f;
// Tiny and positive, so the vertex sides with the faction and Crossing puts the node practically
// on the vertex itself.
constexpr float    BALANCED = 1e-30f;         // the value a balanced vertex is traced with
constexpr uint32_t RIBBON_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;
// Indices are 16 bits wide, so a geoset must stay within this count; RibbonBuilder flushes before
// it would be passed.
constexpr uint32_t GEOSET_VERTICES_MAX = 65535;
constexpr uint32_t FALLBACK_TEX_OP = 7, FALLBACK_FLAGS = 0x142;
constexpr uint32_t STAGE_FLAGS = 0x10003E0;

// The key is unique within a frontier, since WmFrontierSetControlPoint updates a point it finds.
// Positions are drawing coordinates, with y already negated.
struct ControlPoint {
    uint32_t key;
    uint32_t faction;
    Vec2     position;
};

// Holds the open handles of its material and model. The material lasts until WmFrontierDestroy,
// while the model is closed and replaced at each rebuild.
struct FactionEntry {
    uint32_t    faction;
    HGrMaterial material = nullptr;
    float       uScale = 1.0f;
    HGrModel    model = nullptr;
    unsigned    geosets = 0;
    bool        dirty = true;
};

// The field order is the layout RIBBON_FVF announces: position, diffuse colour, one texture
// coordinate pair. Change both together.
struct RibbonVertex {
    float    x, y, z;
    uint32_t colour;
    float    u, v;
};

}  // namespace

struct WmFrontier {
    unsigned               world = 0;
    TArray<ControlPoint>   points;
    TArray<FactionEntry>   factions;
    float                  k = 0, start = 0, end = 0, bias = 0;
    // Derived from the line above by WmFrontierSetFalloff and read for each sample; setting start,
    // end or k anywhere else would leave these stale.
    float                  end2 = 0, w0 = 0, slope = 0, slopeEnd = 0;
    float                  cell = 100;
    float                  alphaLow = 0, alphaHigh = 0;
    unsigned               builds = 0;
};

namespace {

// All factions go dirty together, because a point that is one faction's own counts as opposition
// in the field of the others.
void MarkDirty(WmFrontier* f) {
    for (FactionEntry& entry : f->factions)
        entry.dirty = true;
}

// The pointer leads into the array, so it must not be kept across an add or a remove.
ControlPoint* FindPoint(WmFrontier* f, uint32_t key) {
    for (ControlPoint& point : f->points)
        if (point.key == key)
            return &point;
    return nullptr;
}

HGrMaterial RibbonMaterial(uint32_t faction) {
    HGrTexture texture = GrTextureCreateFromFile(UiArtName(WM_FRONTIER_TEXTURE[faction]).c_str(), 0);
    if (!texture)
        return nullptr;
    const uint32_t bufferOp = 7, stageCount = 2;
    const uint32_t argMask[2] = {0x23, 8};
    const HGrTexture textures[2] = {texture, nullptr};
    const uint32_t colorOp[2] = {0, 0x10}, alphaOp[2] = {13, 13}, texFlags[2] = {256, 0};
    const int32_t  texArray[2] = {0, -1};
    HGrMaterial material = GrMaterialCreateStages(1, &bufferOp, &stageCount, 2, argMask, textures, colorOp, alphaOp,
                                                  texFlags, texArray, nullptr, STAGE_FLAGS, GR_SORT_DEFAULT);
    // Validation can reject a material that was created, so that one has to be closed before the
    // single-stage one takes its place.
    if (!material || !GrDeviceValidateMaterial(nullptr, material)) {
        // A device that cannot blend the two stages draws the ribbon alone.
        if (material)
            HandleClose(material);
        const uint32_t texOp = FALLBACK_TEX_OP, layerFlags = 0;
        material = GrMaterialCreate(1, &texture, &texOp, &layerFlags, nullptr, nullptr, FALLBACK_FLAGS, GR_SORT_DEFAULT);
    }
    HandleClose(texture);
    return material;
}

HGrMaterial SolidMaterial() {
    // The mask clears the random top byte before 0x80 is set there, so the colour varies but the
    // alpha is the same half strength each time.
    const uint32_t colour = (RandomGet() & 0x00FFFFFF) | 0x80000000;
    uint8_t** bits = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1, nullptr);
    if (!bits)
        return nullptr;
    for (unsigned i = 0; i < 16; ++i)
        ((uint32_t*)bits[0])[i] = colour;
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1, GR_TEXTURE_SINGLE_LEVEL);
    GrImageFree(bits);
    if (!texture)
        return nullptr;
    const uint32_t texOp = FALLBACK_TEX_OP, layerFlags = 0;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &texOp, &layerFlags, nullptr, nullptr, FALLBACK_FLAGS, GR_SORT_DEFAULT);
    HandleClose(texture);
    return material;
}

// The test is strict, and a NaN on either side compares as no difference.
bool Differs(float a, float b, float epsilon) { return fabsf(a - b) > epsilon; }

// ---- Tracing ---------------------------------------------------------------------------

struct Sample {
    float value;
    Vec2  gradient;
    float strength;
};

// Nodes are crossings of the zero line with grid edges, and links says which of them follow each
// other. links holds exactly two entries a node, so Add must grow both arrays together.
struct Graph {
    TArray<WmFrontierNode> nodes;
    TArray<int32_t>        links;  // two a node, -1 none
    int32_t Add(const WmFrontierNode& node) {
        links.Add(-1);
        links.Add(-1);
        return (int32_t)nodes.Add(node);
    }
    void Link(int32_t a, int32_t b) {
        if (a < 0 || b < 0 || a == b)
            return;
        int32_t* la = &links[(unsigned)a * 2];
        int32_t* lb = &links[(unsigned)b * 2];
        if ((la[0] >= 0 && la[1] >= 0) || (lb[0] >= 0 && lb[1] >= 0))
            return;  // an edge borders two cells: never more than two links
        la[la[0] < 0 ? 0 : 1] = b;
        lb[lb[0] < 0 ? 0 : 1] = a;
    }
    // 1 marks the end of an open chain, 2 a node inside a chain or loop, 0 a node joined to
    // nothing.
    unsigned Degree(unsigned n) const { return (links[n * 2] >= 0) + (links[n * 2 + 1] >= 0); }
};

// The two values must have opposite signs, which also keeps the divisor from being zero. Values of
// -0.2 and 0.6 give t = 0.2 / 0.8 = 0.25, a quarter of the way from a to b; gradient and strength
// are blended by the same t.
WmFrontierNode Crossing(Vec2 a, const Sample& sa, Vec2 b, const Sample& sb) {
    const float t = -sa.value / (sb.value - sa.value);
    return {{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t},
            {sa.gradient.x + (sb.gradient.x - sa.gradient.x) * t, sa.gradient.y + (sb.gradient.y - sa.gradient.y) * t},
            sa.strength + (sb.strength - sa.strength) * t};
}

void Walk(const Graph& graph, unsigned first, TArray<bool>* seen, WmFrontierChain* chain) {
    int32_t previous = -1, current = (int32_t)first;
    while (current >= 0 && !(*seen)[(unsigned)current]) {
        (*seen)[(unsigned)current] = true;
        chain->nodes.Add(graph.nodes[(unsigned)current]);
        const int32_t* l = &graph.links[(unsigned)current * 2];
        // Takes the first link unless it leads back or was visited, else the second, which the
        // line after next tests in turn. On a loop the walk ends beside its start without
        // repeating that node; the closed flag stands for the missing step.
        const int32_t next = l[0] != previous && l[0] >= 0 && !(*seen)[(unsigned)l[0]] ? l[0] : l[1];
        previous = current;
        current = next >= 0 && !(*seen)[(unsigned)next] ? next : -1;
    }
}

}  // namespace

// ---- Life ----------------------------------------------------------------------------------

WmFrontier* WmFrontierCreate(unsigned world) {
    WmFrontier* f = new WmFrontier;
    f->world = world;
    WmFrontierSetFalloff(f, 1.0f, 0, 1000, 0);
    // Other worlds get no faction entries, so WmFrontierGetModels has nothing to build or return
    // for them.
    if (world == FACTION_WORLD)
        for (uint32_t faction = 0; faction < WM_FRONTIER_FACTIONS; ++faction) {
            FactionEntry entry;
            entry.faction = faction;
            entry.material = RibbonMaterial(faction);
            entry.uScale = 0.5f;
            f->factions.Add(entry);
        }
    WmFrontierSetFalloff(f, 20, 500, 1000, 0);
    WmFrontierSetCellSize(f, 25);
    WmFrontierSetAlphaBand(f, 0.17f, 0.18f);
    WmFrontierSync(f);
    return f;
}

void WmFrontierDestroy(WmFrontier* f) {
    if (!f)
        return;
    for (FactionEntry& entry : f->factions) {
        if (entry.model)
            HandleClose(entry.model);
        if (entry.material)
            HandleClose(entry.material);
    }
    delete f;
}

void WmFrontierSync(WmFrontier* f) {
    if (!ALWAYS(f))
        return;
    unsigned count = 0;
    const uint32_t* missions = f->world < MISSION_WORLD_LISTS ? LinksGet<WmLinks>().worldMissions(f->world, &count) : nullptr;
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t mission = missions[i];
        const MissionClientData* row = LinksGet<WmLinks>().missionRow(mission);
        if (mission >= WM_NO_MAP || !row->worldMapPos[0] || !row->worldMapPos[1])
            continue;
        // Going through the setters means an unchanged mission dirties nothing, so a repeated sync
        // is cheap for the models. A location that has lost its faction is taken out here, and one
        // that changed sides keeps its key with the new faction.
        const uint32_t faction = WmLocationFaction(mission);
        if (faction == WM_FACTION_NONE)
            WmFrontierRemoveControlPoint(f, mission);
        else
            WmFrontierSetControlPoint(f, mission, faction, {(float)row->worldMapPos[0], -(float)row->worldMapPos[1]});
    }
}

void WmFrontierSetFalloff(WmFrontier* f, float nearRadius, float start, float end, float bias) {
    ASSERT_TEXT(start < end, "falloffStartDistance < falloffEndDistance");
    // Written as negated comparisons so that a NaN is turned away as well.
    if (!ALWAYS(f) || !(start < end) || !(nearRadius > 0))
        return;
    // This comes to 1 / nearRadius, so a point's weight 1 / (k * d + 1) is one half at that
    // distance: with a radius of 20, k is 0.05 and d = 20 gives 0.5.
    const float k = 0.5f / (nearRadius * 0.5f);
    if (!Differs(k, f->k, PARAM_EPSILON) && !Differs(start, f->start, PARAM_EPSILON) &&
        !Differs(end, f->end, PARAM_EPSILON) && !Differs(bias, f->bias, BIAS_EPSILON))
        return;
    f->k = k;
    f->start = start;
    f->end = end;
    f->bias = bias;
    f->end2 = end * end;
    // The tail is a straight line that meets the curve at start and reaches 0 at end. For 20, 500
    // and 1000, w0 is 1 / 26 = 0.0385, slope is 0.0385 / 500, and slopeEnd is 0.0769; at 500 the
    // line gives 0.0769 - 0.0385, the same 0.0385.
    f->w0 = 1.0f / (k * start + 1.0f);
    f->slope = f->w0 / (end - start);
    f->slopeEnd = f->slope * end;
    MarkDirty(f);
}

void WmFrontierSetCellSize(WmFrontier* f, float cell) {
    // The cell must be positive because WmFrontierRasterBounds divides by it. A smaller cell
    // follows the border more closely, but halving it takes about four times the samples.
    if (!ALWAYS(f) || !ALWAYS(cell > 0) || !Differs(cell, f->cell, PARAM_EPSILON))
        return;
    f->cell = cell;
    MarkDirty(f);
}

void WmFrontierSetAlphaBand(WmFrontier* f, float low, float high) {
    if (!ALWAYS(f))
        return;
    if (!Differs(low, f->alphaLow, PARAM_EPSILON) && !Differs(high, f->alphaHigh, PARAM_EPSILON))
        return;
    f->alphaLow = low;
    f->alphaHigh = high;
    MarkDirty(f);
}

void WmFrontierSetControlPoint(WmFrontier* f, uint32_t key, uint32_t faction, Vec2 position) {
    if (!ALWAYS(f))
        return;
    ASSERT_TEXT(position.x == position.x, "!isnan(controlPoint->position.x)");
    ASSERT_TEXT(position.y == position.y, "!isnan(controlPoint->position.y)");
    // Infinite values are refused too: a single one would make the raster bounds non-finite and
    // leave every faction without a border.
    if (!isfinite(position.x) || !isfinite(position.y))
        return;
    ControlPoint* point = FindPoint(f, key);
    // The comparison is with the stored position, which small moves leave alone, so a slow drift
    // still registers once it adds up to more than the epsilon.
    if (point && point->faction == faction && !Differs(point->position.x, position.x, POINT_EPSILON) &&
        !Differs(point->position.y, position.y, POINT_EPSILON))
        return;
    if (point) {
        point->faction = faction;
        point->position = position;
    } else {
        f->points.Add({key, faction, position});
    }
    MarkDirty(f);
}

void WmFrontierRemoveControlPoint(WmFrontier* f, uint32_t key) {
    if (!ALWAYS(f))
        return;
    // An unknown key changes nothing and dirties nothing, which matters because WmFrontierSync
    // calls this for each neutral location.
    for (unsigned i = 0; i < f->points.Count(); ++i)
        if (f->points[i].key == key) {
            f->points.RemoveAt(i);
            MarkDirty(f);
            return;
        }
}

// ---- Field and raster ------------------------------------------------------------------

WmFrontierSample WmFrontierSampleAt(const WmFrontier* f, uint32_t faction, Vec2 p) {
    float own = 0, other = 0;
    Vec2  gOwn = {0, 0}, gOther = {0, 0};
    for (const ControlPoint& c : f->points) {
        const float dx = p.x - c.position.x, dy = p.y - c.position.y;
        const float d2 = dx * dx + dy * dy;
        if (!(d2 < f->end2))
            continue;
        const float d = sqrtf(d2);
        float w, s;
        // s is how fast the weight falls with distance, as a positive number: constant on the
        // straight tail, and w * w * k on the curve, the derivative of 1 / (k * d + 1) without its
        // sign.
        if (d >= f->start) {
            w = f->slopeEnd - f->slope * d;
            s = f->slope;
        } else {
            w = 1.0f / (f->k * d + 1.0f);
            s = w * w * f->k;
        }
        Vec2 g = {0, 0};
        // On the point itself there is no direction and the division would be by zero, so the
        // point adds its weight but no gradient.
        if (d >= GRADIENT_EPSILON)
            g = {s / d * dx, s / d * dy};
        if (c.faction == faction) {
            own += w;
            gOwn = {gOwn.x + g.x, gOwn.y + g.y};
        } else {
            other += w;
            gOther = {gOther.x + g.x, gOther.y + g.y};
        }
    }
    WmFrontierSample sample;
    // Each sum is squeezed below 1, so many points close together cannot swamp the field: own = 1
    // against other = 0.25 gives 0.5 - 0.2 = 0.3, on the faction's side. Equal sums give 0 before
    // the bias.
    sample.value = own / (own + 1) - other / (other + 1) - f->bias;
    // This points the way the value falls, away from the faction's own points and towards the
    // others. RibbonBuilder's Offset depends on that sense.
    sample.gradient = {gOwn.x / (own + 1) - gOther.x / (other + 1), gOwn.y / (own + 1) - gOther.y / (other + 1)};
    // The plain sum of opposing weights, not squeezed; Alpha uses it to fade the ribbon where no
    // opponent is near.
    sample.strength = other;
    return sample;
}

WmFrontierRaster WmFrontierRasterBounds(const WmFrontier* f) {
    WmFrontierRaster r = {};
    if (f->points.IsEmpty())
        return r;
    const float end = f->end == f->end ? f->end : 1000.0f;
    const Vec2 first = f->points[0].position;
    float left = first.x, right = first.x, bottom = first.y, top = first.y;
    for (const ControlPoint& c : f->points) {
        // Each point reaches end units in every direction, so beyond these bounds no weight is
        // left to sample.
        left = fminf(left, c.position.x - end);
        right = fmaxf(right, c.position.x + end);
        bottom = fminf(bottom, c.position.y - end);
        top = fmaxf(top, c.position.y + end);
    }
    const float width = right - left, height = top - bottom;
    if (!isfinite(width) || !isfinite(height)) {
        LogMsg(LOG_FAILURE, "NaN from CalculateRasterBounds: %g, %g, %g, %g, %g, %g", left, right, bottom, top, width,
               height);
        return r;
    }
    // One point with end = 1000 and a cell of 25 spans 2000 units, which makes 80 columns and 80
    // rows.
    r = {left, bottom, right, top, (unsigned)ceilf(width / f->cell), (unsigned)ceilf(height / f->cell)};
    return r;
}

void WmFrontierTrace(const WmFrontier* f, uint32_t faction, TArray<WmFrontierChain>* chains) {
    ASSERT_TEXT(chains, "chainHooks");
    if (!chains)
        return;
    const WmFrontierRaster r = WmFrontierRasterBounds(f);
    const unsigned cols = r.columns, rows = r.rows;
    if (!cols || !rows)
        return;
    auto at = [&](unsigned c, unsigned row) -> Vec2 {
        // Vertex 0 lies one cell inside the left and bottom edges, and the last one reaches or
        // passes the far edge because the counts are rounded up.
        return {r.left + (float)(c + 1) * f->cell, r.bottom + (float)(row + 1) * f->cell};
    };
    // Two rows of samples and of the crossings on the edges they bound:
    // vertical[c] on the edge from the row below up to this one, horizontal[c]
    // on the edge from column c - 1 to c.
    TArray<Sample> below, here;
    TArray<int32_t> belowH, hereH, vertical;
    below.SetCount(cols);
    here.SetCount(cols);
    belowH.SetCount(cols);
    hereH.SetCount(cols);
    vertical.SetCount(cols);
    Graph graph;
    for (unsigned row = 0; row < rows; ++row) {
        for (unsigned c = 0; c < cols; ++c) {
            const WmFrontierSample s = WmFrontierSampleAt(f, faction, at(c, row));
            // A balanced vertex inside both influences counts as the
            // faction's: a line running exactly through grid vertices would
            // otherwise cross no edge and vanish.  Vertices out of every
            // influence stay zero and cross nothing.
            const float value = s.value == 0 && s.strength > 0 ? BALANCED : s.value;
            here[c] = {value, s.gradient, s.strength};
        }
        for (unsigned c = 0; c < cols; ++c) {
            hereH[c] = -1;
            vertical[c] = -1;
            // Only a strict change of sign is a crossing, so a vertex of value zero crosses
            // nothing on any of its edges.
            if (c && here[c - 1].value * here[c].value < 0)
                hereH[c] = graph.Add(Crossing(at(c - 1, row), here[c - 1], at(c, row), here[c]));
            if (row && below[c].value * here[c].value < 0)
                vertical[c] = graph.Add(Crossing(at(c, row - 1), below[c], at(c, row), here[c]));
        }
        // Each cell links the crossings on its sides: bottom, right, top, left.
        for (unsigned c = 1; row && c < cols; ++c) {
            // The order runs round the cell, so neighbouring entries share a corner; the saddle
            // case below depends on it.
            const int32_t side[4] = {belowH[c], vertical[c], hereH[c], vertical[c - 1]};
            int32_t present[4];
            unsigned n = 0;
            for (int32_t s : side)
                if (s >= 0)
                    present[n++] = s;
            if (n == 4) {
                // A saddle: the cell's centre decides which corners join.
                const float centre = (below[c - 1].value + below[c].value + here[c - 1].value + here[c].value) / 4;
                // With 0.4 bottom left, -0.2 bottom right, 0.3 top right and -0.1 top left, the
                // centre is 0.1. It sides with the bottom left, so the two positive corners stay
                // joined and each negative one is cut off.
                if ((centre > 0) == (below[c - 1].value > 0)) {
                    graph.Link(side[0], side[1]);  // the bottom-right corner is cut off
                    graph.Link(side[2], side[3]);
                } else {
                    graph.Link(side[0], side[3]);
                    graph.Link(side[1], side[2]);
                }
            } else if (n >= 2) {
                graph.Link(present[0], present[1]);
            }
        }
        // The row just sampled becomes the lower row of the next pass. vertical is not exchanged,
        // since each pass rewrites it before the cells read it.
        TArray<Sample> swap = std::move(below);
        below = std::move(here);
        here = std::move(swap);
        here.SetCount(cols);
        TArray<int32_t> swapH = std::move(belowH);
        belowH = std::move(hereH);
        hereH = std::move(swapH);
        hereH.SetCount(cols);
    }
    TArray<bool> seen;
    seen.SetCount(graph.nodes.Count());
    for (bool& s : seen)
        s = false;
    for (unsigned pass = 0; pass < 2; ++pass)
        for (unsigned n = 0; n < graph.nodes.Count(); ++n) {
            // Open chains from their ends first, then the loops left over.
            if (seen[n] || (pass == 0 && graph.Degree(n) != 1))
                continue;
            WmFrontierChain chain;
            // Nodes with one link were used up in the first pass, so a node still unseen with two
            // links lies on a loop. One without links yields a single node and is dropped below.
            chain.closed = pass == 1 && graph.Degree(n) == 2;
            Walk(graph, n, &seen, &chain);
            if (chain.nodes.Count() >= 2)
                chains->Add(std::move(chain));
        }
}

// ---- Ribbons -------------------------------------------------------------------------------

namespace {

struct RibbonBuilder {
    const WmFrontier*      frontier = nullptr;
    const FactionEntry*    entry = nullptr;
    TArray<RibbonVertex>   vertices;
    TArray<uint16_t>       indices;
    TArray<HGrGeometry>    geosets;

    // Vertices and indices are cleared together, so the next geoset numbers its vertices from 0
    // again.
    void Flush() {
        if (!indices.IsEmpty()) {
            HGrGeoset geoset = GrGeosetCreate(vertices.Count(), RIBBON_FVF, vertices.Ptr(), indices.Count(),
                                              indices.Ptr(), 0);
            if (geoset)
                geosets.Add(geoset);
        }
        vertices.Clear();
        indices.Clear();
    }
    uint32_t Alpha(float strength) const {
        const float low = frontier->alphaLow, high = frontier->alphaHigh;
        // The two early returns also cover low equal to high, which would otherwise divide by
        // zero. With the band 0.17 to 0.18 and k = 0.05, a lone opposing point leaves the ribbon
        // opaque within about 91 units and gone beyond about 98.
        if (strength <= low)
            return 0;
        if (strength >= high)
            return 255;
        return (uint32_t)floorf((strength - low) / (high - low) * 255.0f);
    }
    static Vec2 Offset(const WmFrontierNode& n) {
        const float length = sqrtf(n.gradient.x * n.gradient.x + n.gradient.y * n.gradient.y);
        // Without a direction the ribbon narrows to nothing at this node instead of dividing by
        // zero.
        if (!(length > 0))
            return {0, 0};
        return {n.gradient.x / length * -WM_FRONTIER_RIBBON_WIDTH, n.gradient.y / length * -WM_FRONTIER_RIBBON_WIDTH};
    }
    void Pair(const WmFrontierNode& n, uint32_t alpha, float u) {
        const Vec2 o = Offset(n);
        const uint32_t colour = alpha << 24 | 0x00FFFFFF;
        // The offset edge comes first with v = 1, then the border line itself with v = 0. The
        // triangle indices in Chain count on this order.
        vertices.Add({n.position.x + o.x, n.position.y + o.y, 0, colour, u, 1});
        vertices.Add({n.position.x, n.position.y, 0, colour, u, 0});
    }
    void Chain(const WmFrontierChain& chain) {
        // A closed chain visits its first node again at the end: 5 nodes give a count of 6, and
        // index 5 wraps to node 0.
        const unsigned count = chain.nodes.Count() + (chain.closed ? 1 : 0);
        auto node = [&](unsigned i) -> const WmFrontierNode& { return chain.nodes[i % chain.nodes.Count()]; };
        float u = 0;
        bool  restart = true;
        for (unsigned i = 1; i < count; ++i) {
            const WmFrontierNode &a = node(i - 1), &b = node(i);
            const Vec2 oa = Offset(a), ob = Offset(b);
            const Vec2 ma = {a.position.x + oa.x / 2, a.position.y + oa.y / 2};
            const Vec2 mb = {b.position.x + ob.x / 2, b.position.y + ob.y / 2};
            const float across = sqrtf(((oa.x + ob.x) / 2) * ((oa.x + ob.x) / 2) + ((oa.y + ob.y) / 2) * ((oa.y + ob.y) / 2));
            const float along = sqrtf((mb.x - ma.x) * (mb.x - ma.x) + (mb.y - ma.y) * (mb.y - ma.y));
            // Taking off a whole 1000 keeps u small enough for float precision and leaves a
            // repeating texture in step. The restart is needed because the vertices already
            // written carry the old u.
            if (u > U_WRAP) {
                u -= U_WRAP;
                restart = true;
            } else if (u < -U_WRAP) {
                u += U_WRAP;
                restart = true;
            }
            const float uA = u;
            // u advances by length over width, measured along the middle of the ribbon, so the
            // picture keeps its proportions: 30 along and 15 across at a scale of 0.5 adds 1.
            u += across > 0 ? along / across * entry->uScale : 0;
            const uint32_t alphaA = Alpha(a.strength), alphaB = Alpha(b.strength);
            // u has already advanced, so the pattern does not shift after an invisible stretch.
            // The next visible segment must write both of its ends.
            if (!alphaA && !alphaB) {
                restart = true;
                continue;
            }
            // A segment adds at most four vertices, two pairs after a restart and one pair
            // otherwise.
            if (vertices.Count() + 4 > GEOSET_VERTICES_MAX) {
                Flush();
                restart = true;
            }
            if (restart) {
                Pair(a, alphaA, uA);
                restart = false;
            }
            Pair(b, alphaB, u);
            const uint16_t n = (uint16_t)vertices.Count();
            // The last four vertices are the pairs of a and b. After the first segment n is 4,
            // giving triangles 0, 1, 2 and 2, 1, 3.
            const uint16_t tri[6] = {(uint16_t)(n - 4), (uint16_t)(n - 3), (uint16_t)(n - 2),
                                     (uint16_t)(n - 2), (uint16_t)(n - 3), (uint16_t)(n - 1)};
            indices.AddRange(tri, 6);
        }
    }
};

void BuildFaction(WmFrontier* f, FactionEntry* entry) {
    if (entry->model) {
        HandleClose(entry->model);
        entry->model = nullptr;
    }
    entry->geosets = 0;
    // The substitute is stored in the entry, so its random colour stays the same over later
    // rebuilds.
    if (!entry->material)
        entry->material = SolidMaterial();
    if (!f->points.IsEmpty() && entry->material) {
        TArray<WmFrontierChain> chains;
        WmFrontierTrace(f, entry->faction, &chains);
        RibbonBuilder builder;
        builder.frontier = f;
        builder.entry = entry;
        for (const WmFrontierChain& chain : chains)
            builder.Chain(chain);
        builder.Flush();
        if (!builder.geosets.IsEmpty()) {
            TArray<HGrMaterial> materials;
            // One ribbon can fill several geosets, and each needs a material slot; all of them
            // share this one.
            for (unsigned i = 0; i < builder.geosets.Count(); ++i)
                materials.Add(entry->material);
            entry->model = GrModelCreate(builder.geosets.Count(), builder.geosets.Ptr(), materials.Ptr(), nullptr,
                                         nullptr);
            entry->geosets = entry->model ? builder.geosets.Count() : 0;
        }
        for (HGrGeometry geoset : builder.geosets)
            HandleClose(geoset);
    }
    // Cleared even when no model came out, so a faction without a border is not traced again at
    // each call. It waits for the next change.
    entry->dirty = false;
    ++f->builds;
}

}  // namespace

void WmFrontierGetModels(WmFrontier* f, TArray<HGrModel>* models) {
    ASSERT_TEXT(models, "frontierModels");
    if (!ALWAYS(f) || !models)
        return;
    ASSERT_TEXT(models->IsEmpty(), "!frontierModels->Count()");
    for (FactionEntry& entry : f->factions) {
        if (entry.dirty)
            BuildFaction(f, &entry);
        // The caller receives a handle of its own and must close it; the entry keeps the original
        // for later calls.
        if (entry.model)
            models->Add((HGrModel)HandleDuplicate(entry.model));
    }
}

unsigned WmFrontierBuildCount(const WmFrontier* f) { return f ? f->builds : 0; }

bool WmFrontierIsDirty(const WmFrontier* f, uint32_t faction) {
    for (const FactionEntry& entry : f->factions)
        if (entry.faction == faction)
            return entry.dirty;
    return false;
}

// Tells the result of the last build, so after a change it stays at the old count until
// WmFrontierGetModels runs. An unknown faction gives 0.
unsigned WmFrontierGeosetCount(const WmFrontier* f, uint32_t faction) {
    for (const FactionEntry& entry : f->factions)
        if (entry.faction == faction)
            return entry.geosets;
    return 0;
}
