// The sight tree build: gathers the placed objects with collision solids,
// sorts them by their ground extent into a 2-D tree over the map rectangle
// and writes models, placements and tree as the stored form reads them.
#include "engine/map/sight/sightint.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/map/props/props.h"
#include "engine/map/zones/zones.h"
#include "engine/map/services/mschunk.h"

#include <math.h>
#include <stddef.h>
#include <string.h>

namespace {

// A node holding this many placements splits when a further one fits a
// quarter of its region.
constexpr uint32_t ST_SPLIT_COUNT = 5;
// More planes than this in one solid leave its model out: finding the
// corners looks at every triple of planes.
constexpr uint32_t ST_MAX_SOLID_PLANES = 128;
// Marks an offset or index that has not been assigned yet. Zero cannot do this, because the first
// model, the first placement and the root node all get the value 0.
constexpr uint32_t ST_NO_OFFSET = ~0u;

// A point p is inside when normal . p + distance is at most 0 for every plane, so the normals
// point out of the solid.
struct BuildSolid {
    uint32_t               flags;
    TArray<ModelHullPlane> planes;
};

// One entry per model name, shared by all placements of that model. Only the name pointer is kept,
// so the string must outlive the Build. A model that was loaded but is not usable stays in the
// table, which keeps the source from being asked for it again.
struct ModelEntry {
    CHashLink          link;
    const wchar_t*     name;
    TArray<BuildSolid> solids;
    // Corners of all solids together, in model space; they serve only to find the ground extent of
    // a placement and are not written out.
    TArray<Vec3>       vertices;
    bool               loaded = false;    // the source was asked
    bool               usable = false;    // solids with corners
    uint32_t           byteOffset = ST_NO_OFFSET;
};

// A placement can be listed by several nodes, but it gets one stored record; index stays
// ST_NO_OFFSET until that record is written.
struct BuildPlacement {
    uint32_t          index = ST_NO_OFFSET;
    ModelEntry*       model;
    float             extent[4];  // min x, min y, max x, max y
    float             rows[3][4]; // model to world
    int32_t           key;
};

// Either both children are set or neither is. The region has the same order as a placement's
// extent, so axis and axis + 2 pick the low and high side in both.
struct Node {
    Node*                   children[2] = {};
    uint32_t                byteOffset = ST_NO_OFFSET;
    float                   split;
    float                   region[4];
    uint32_t                depth;
    TArray<BuildPlacement*> placements{64};
};

// Owns every entry, placement and node through the three lists. The hash table and the nodes only
// point at them, so a placement listed by two nodes is still deleted once.
struct Build {
    THashTable<ModelEntry>  models;
    TArray<ModelEntry*>     modelList;
    TArray<BuildPlacement*> placements;
    TArray<Node*>           nodes;
    Build() { models.Init(offsetof(ModelEntry, link)); }
    ~Build() {
        for (Node* node : nodes)
            delete node;
        for (BuildPlacement* p : placements)
            delete p;
        for (ModelEntry* m : modelList)
            delete m;
    }
};

// A rectangle of zero width or height is valid; a NaN on any side fails the comparison and makes
// it invalid.
bool RectIsValid(const float r[4]) { return r[0] <= r[2] && r[1] <= r[3]; }
double Area(const float r[4]) { return ((double)r[2] - r[0]) * ((double)r[3] - r[1]); }

// The corners of a convex solid: every point where three planes with
// independent normals meet and that lies inside all planes (within 0.01).
void SolidCorners(const BuildSolid& solid, TArray<Vec3>* corners) {
    const uint32_t n = solid.planes.Count();
    // A cube has 6 planes and thus 20 triples, of which 8 have independent normals and give its 8
    // corners. Where more than three planes meet, the same point is added several times, which
    // does no harm since only minima and maxima are taken from it. At 128 planes there are 341376
    // triples, each tested against up to 128 planes.
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = i + 1; j < n; ++j)
            for (uint32_t k = j + 1; k < n; ++k) {
                const float* a = solid.planes[i].normal;
                const float* b = solid.planes[j].normal;
                const float* c = solid.planes[k].normal;
                // Cramer's rule on a.p = -da, b.p = -db, c.p = -dc.
                const double bc[3] = {(double)b[1] * c[2] - (double)b[2] * c[1],
                                      (double)b[2] * c[0] - (double)b[0] * c[2],
                                      (double)b[0] * c[1] - (double)b[1] * c[0]};
                const double det = a[0] * bc[0] + a[1] * bc[1] + a[2] * bc[2];
                // For unit normals this is the volume they span: near 0 when two are almost
                // parallel or all three lie in one plane. The division below would then give a
                // far-off or infinite point.
                if (fabs(det) < 0.01)
                    continue;
                // These hold the distances with the sign already turned, that is the right-hand
                // sides of the three equations.
                const double da = -solid.planes[i].distance, db = -solid.planes[j].distance,
                             dc = -solid.planes[k].distance;
                const double ca[3] = {(double)c[1] * a[2] - (double)c[2] * a[1],
                                      (double)c[2] * a[0] - (double)c[0] * a[2],
                                      (double)c[0] * a[1] - (double)c[1] * a[0]};
                const double ab[3] = {(double)a[1] * b[2] - (double)a[2] * b[1],
                                      (double)a[2] * b[0] - (double)a[0] * b[2],
                                      (double)a[0] * b[1] - (double)a[1] * b[0]};
                double p[3];
                // With the planes x = 1, y = 2 and z = 3 (distances -1, -2, -3) det is 1 and the
                // point comes out as (1, 2, 3).
                for (int r = 0; r < 3; ++r)
                    p[r] = (da * bc[r] + db * ca[r] + dc * ab[r]) / det;
                bool inside = true;
                for (uint32_t q = 0; q < n && inside; ++q) {
                    const ModelHullPlane& pl = solid.planes[q];
                    // The point lies on three of these planes itself, so without the tolerance
                    // rounding could reject a true corner.
                    inside = pl.normal[0] * p[0] + pl.normal[1] * p[1] + pl.normal[2] * p[2] + pl.distance <= 0.01;
                }
                if (inside)
                    corners->Add({(float)p[0], (float)p[1], (float)p[2]});
            }
}

// Every early return leaves usable false, and StBuild then leaves out all placements of the model.
// One bad solid is enough for that: a model is taken whole or not at all.
void LoadModel(ModelEntry* entry, StSolidSourceProc source, void* param) {
    entry->loaded = true;
    TArray<uint32_t> flags, planeCounts;
    TArray<ModelHullPlane> planes;
    // The source gives flags and a plane count per solid, and the planes of all solids end to end
    // in one array.
    if (!source(entry->name, &flags, &planeCounts, &planes, param))
        return;
    if (NEVER(flags.Count() != planeCounts.Count()) || !flags.Count())
        return;
    // Summed in 64 bits, so that huge counts cannot wrap round to the real number of planes and
    // send the copies below past the end.
    uint64_t total = 0;
    for (uint32_t count : planeCounts)
        total += count;
    if (total != planes.Count()) {
        LogMsg(LOG_WARNING, L"Sight: model '%s' gives %u planes for its solids' counts", entry->name,
               planes.Count());
        return;
    }
    uint32_t next = 0;
    for (uint32_t s = 0; s < flags.Count(); ++s) {
        BuildSolid& solid = entry->solids[entry->solids.Add(BuildSolid())];
        // A solid left with neither class bit is still stored, but no query can select it.
        solid.flags = flags[s] & SIGHT_SOLID_FLAGS;
        solid.planes.AddRange(planes.Ptr() + next, planeCounts[s]);
        // With plane counts 6 and 4, the first solid takes planes 0 to 5 and the second 6 to 9.
        next += planeCounts[s];
    }
    for (const BuildSolid& solid : entry->solids) {
        if (solid.planes.Count() > ST_MAX_SOLID_PLANES) {
            LogMsg(LOG_WARNING, L"Sight: model '%s' has a solid of %u planes", entry->name, solid.planes.Count());
            entry->vertices.Clear();
            return;
        }
        const uint32_t before = entry->vertices.Count();
        SolidCorners(solid, &entry->vertices);
        // No new corner means that the solid is empty or has no three planes meeting in a point. A
        // solid without planes ends here too, which keeps the rule of CheckModel that each solid
        // has at least one.
        if (entry->vertices.Count() == before) {
            entry->vertices.Clear();
            return;
        }
    }
    entry->usable = true;
}

// Names are compared without regard to case, so the hash used for adding must ignore case as well.
// A new entry comes back unloaded; the caller loads it.
ModelEntry* FindModel(Build& b, const wchar_t* name) {
    if (ModelEntry* found = b.models.FindStringI(name, [](const ModelEntry* m) { return m->name; }))
        return found;
    ModelEntry* entry = new ModelEntry;
    entry->name = name;
    b.modelList.Add(entry);
    b.models.Add(entry, StrHashI(name));
    return entry;
}

Node* NewNode(Build& b, const float region[4], uint32_t depth) {
    Node* node = new Node;
    memcpy(node->region, region, sizeof(node->region));
    node->depth = depth;
    // Even depths split x and odd depths split y. The axis is not stored: Walk derives it from the
    // depth in the same way, so both must change together. A root region of 0, 0, 100, 80 splits
    // at x = 50, and its children at y = 40.
    node->split = depth & 1 ? (region[1] + region[3]) * 0.5f : (region[0] + region[2]) * 0.5f;
    b.nodes.Add(node);
    return node;
}

void Insert(Build& b, Node* node, BuildPlacement* p);

// Sorts by the extent along the node's axis alone and does not look at the region, so a placement
// outside the map rectangle still lands in the child on its side. One that straddles the split
// goes to both children; the query stamps keep it from being tested twice.
void HandDown(Build& b, Node* node, BuildPlacement* p) {
    ASSERT_TEXT(node->children[0] && node->children[1], "node->children[0] && node->children[1]");
    const uint32_t axis = node->depth & 1;
    const float low = p->extent[axis], high = p->extent[axis + 2];
    // An extent that only touches the split goes to one side. One of zero width lying exactly on
    // it satisfies both tests and goes to child 1, as this test comes first.
    if (low >= node->split) {
        Insert(b, node->children[1], p);
    } else if (high <= node->split) {
        Insert(b, node->children[0], p);
    } else {
        Insert(b, node->children[0], p);
        Insert(b, node->children[1], p);
    }
}

// Only small enough placements go down; a node at the depth limit keeps
// everything, so any number of placements at one spot ends the descent.
bool GoesDown(const Node* node, const BuildPlacement* p) {
    // In a region of 100 by 100 the limit is 2500: an extent of 50 by 50 goes down, one of 60 by
    // 50 stays. Only the area counts, so a long thin extent goes down and may end up in many
    // nodes. The deepest node has depth 39, which is the deepest that CheckTree accepts.
    return node->depth + 1 < SIGHT_MAX_DEPTH && Area(p->extent) <= Area(node->region) / 4;
}

void Insert(Build& b, Node* node, BuildPlacement* p) {
    ASSERT_TEXT(RectIsValid(node->region) && RectIsValid(p->extent), "MathRectIsValid(rect)");
    // A placement stays if it is too large to go down, or if the node has no children and fewer
    // than five placements. Large ones do not cause a split, so a list can grow beyond five.
    if (!(node->children[0] || node->placements.Count() >= ST_SPLIT_COUNT) || !GoesDown(node, p)) {
        node->placements.Add(p);
        return;
    }
    if (!node->children[0]) {
        const uint32_t axis = node->depth & 1;
        float low[4], high[4];
        memcpy(low, node->region, sizeof(low));
        memcpy(high, node->region, sizeof(high));
        // Each half keeps the other axis whole, and the two share the split line as an edge.
        low[axis + 2] = node->split;
        high[axis] = node->split;
        node->children[0] = NewNode(b, low, node->depth + 1);
        node->children[1] = NewNode(b, high, node->depth + 1);
        // The node's own placements go down too, but those covering more
        // than a quarter of its region stay with it.
        TArray<BuildPlacement*> own = std::move(node->placements);
        // The list is taken out first because the loop adds to node->placements while it runs over
        // the old entries. HandDown touches only the children, never this node's list.
        node->placements = TArray<BuildPlacement*>(64);
        for (BuildPlacement* q : own) {
            if (GoesDown(node, q))
                HandDown(b, node, q);
            else
                node->placements.Add(q);
        }
    }
    HandDown(b, node, p);
}

// Depth-first from the root, a node before its subtrees and child 1's
// subtree before child 0's.
void WalkOrder(Node* root, TArray<Node*>* order) {
    // A parent comes before its children in this order, so writing the nodes in it gives every
    // child a larger offset than its parent, as CheckTree demands. Child 0 is pushed first and
    // therefore popped last.
    TArray<Node*> stack;
    stack.Add(root);
    while (stack.Count()) {
        Node* node = stack.Last();
        stack.SetCount(stack.Count() - 1, stack.Count() - 1);
        order->Add(node);
        if (node->children[0])
            stack.Add(node->children[0]);
        if (node->children[1])
            stack.Add(node->children[1]);
    }
}

// The bytes go out in the machine's own order, just as ReadU32 and ReadF32 take them back in.
void Put32(TArray<uint8_t>* out, uint32_t v) { out->AddRange((const uint8_t*)&v, 4); }
void PutF(TArray<uint8_t>* out, float v) { out->AddRange((const uint8_t*)&v, 4); }
void Patch32(TArray<uint8_t>* out, uint32_t at, uint32_t v) { memcpy(out->Ptr() + at, &v, 4); }

// Writes the solid count, a table with one offset per solid, then each solid as flags, plane count
// and four floats per plane. Offsets count from the start of the whole models array, not from this
// model. Every item is 4 bytes, so everything stays aligned. A first model with one solid of 6
// planes takes 4 + 4 + 8 + 96 = 112 bytes, and the next begins at 112.
void WriteModel(ModelEntry* model, TArray<uint8_t>* out) {
    ASSERT_TEXT(model->solids.Count(), "model.solids.Count()");
    model->byteOffset = out->Count();
    Put32(out, model->solids.Count());
    const uint32_t table = out->Count();
    for (uint32_t s = 0; s < model->solids.Count(); ++s)
        Put32(out, 0);
    for (uint32_t s = 0; s < model->solids.Count(); ++s) {
        const BuildSolid& solid = model->solids[s];
        ASSERT_TEXT(solid.planes.Count(), "solid.planes.Count()");
        // The solid's position is known only now, after the planes of the earlier ones, so it
        // replaces the zero reserved in the table.
        Patch32(out, table + 4 * s, out->Count());
        Put32(out, solid.flags);
        Put32(out, solid.planes.Count());
        for (const ModelHullPlane& plane : solid.planes) {
            for (float n : plane.normal)
                PutF(out, n);
            PutF(out, plane.distance);
        }
    }
}

// The world-to-model matrix: the exact inverse of the placement's affine
// transform; a (near) singular one is written unchanged.
void Inverse(const float rows[3][4], float m[12]) {
    double a[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            a[r][c] = rows[r][c];
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    // A mirrored placement has a negative determinant and a good inverse.
    if (!(fabs(det) > 1e-8)) {
        // The test is written as "not greater" so that a NaN determinant ends here too.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                m[r * 4 + c] = rows[r][c];
        return;
    }
    double inv[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Taking the indices in a cycle gives each cofactor its sign without a separate
            // factor, and using c for the rows and r for the columns transposes the result, as an
            // inverse needs.
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inv[r][c] = (a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1]) / det;
        }
    for (int r = 0; r < 3; ++r) {
        // The last column is minus the inverse times the position. With a scale of 2 and a
        // position of x = 10, the row becomes 0.5 and -5, so world x = 12 maps back to 0.5 * 12 -
        // 5 = 1.
        double t = 0;
        for (int c = 0; c < 3; ++c) {
            m[r * 4 + c] = (float)inv[r][c];
            t -= inv[r][c] * rows[c][3];
        }
        m[r * 4 + 3] = (float)t;
    }
}

}  // namespace

// Sorts all placements into the tree first, then writes in a fixed order: models, placements,
// nodes, child links. Each step stores offsets or indices that the step before it has assigned.
// Only what some node lists is written.
void StBuild(const MapRect& rect, const StBuildInput* inputs, uint32_t count, StSolidSourceProc source,
             void* sourceParam, TArray<uint8_t>* tree, TArray<uint8_t>* placements, TArray<uint8_t>* models) {
    Build b;
    const float region[4] = {rect.x0, rect.y0, rect.x1, rect.y1};
    // All three outputs stay empty then; the import accepts an empty tree, and every query on it
    // misses.
    if (!RectIsValid(region))
        return;
    // The root is written first and so lies at offset 0, where Walk starts. No child can lie
    // there, which leaves 0 free to mean "no child".
    Node* root = NewNode(b, region, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const StBuildInput& in = inputs[i];
        if (!in.name)
            continue;
        ModelEntry* model = FindModel(b, in.name);
        if (!model->loaded)
            LoadModel(model, source, sourceParam);
        if (!model->usable)
            continue;
        BuildPlacement* p = new BuildPlacement;
        p->model = model;
        p->key = in.key;
        StPlacementFrame(in.position, in.forward, in.up, in.scale, p->rows);
        // Starts inside out, so that the first corner sets all four sides. fminf and fmaxf pass
        // over a NaN, so if every coordinate is NaN the infinities remain and the finite check
        // below catches them.
        float e[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
        for (const Vec3& v : model->vertices) {
            // An affine transform takes corners to corners, so their bounds are the bounds of the
            // convex solids. Height is left out because the tree is 2-D.
            const float x = p->rows[0][0] * v.x + p->rows[0][1] * v.y + p->rows[0][2] * v.z + p->rows[0][3];
            const float y = p->rows[1][0] * v.x + p->rows[1][1] * v.y + p->rows[1][2] * v.z + p->rows[1][3];
            e[0] = fminf(e[0], x);
            e[1] = fminf(e[1], y);
            e[2] = fmaxf(e[2], x);
            e[3] = fmaxf(e[3], y);
        }
        memcpy(p->extent, e, sizeof(e));
        // Added before the finite check, so that a placement skipped there is still freed with the
        // Build.
        b.placements.Add(p);
        // A placement whose numbers are not finite cannot be sorted.
        if (!(isfinite(e[0]) && isfinite(e[1]) && isfinite(e[2]) && isfinite(e[3]))) {
            LogMsg(LOG_WARNING, L"Sight: placement of '%s' is not a finite shape", in.name);
            continue;
        }
        Insert(b, root, p);
    }

    TArray<Node*> order;
    WalkOrder(root, &order);
    // Models go first because each placement record holds its model's offset. A shared model is
    // written once, at the first placement that uses it.
    for (Node* node : order)
        for (BuildPlacement* p : node->placements)
            if (p->model->byteOffset == ST_NO_OFFSET)
                WriteModel(p->model, models);
    for (Node* node : order)
        for (BuildPlacement* p : node->placements) {
            // A placement that straddled a split turns up in several nodes; the later ones reuse
            // the index of its one record.
            if (p->index != ST_NO_OFFSET)
                continue;
            ASSERT_TEXT(placements->Count() % sizeof(StPlacement) == 0,
                        "buffer->Count() % sizeof(StPlacement) == 0");
            ASSERT_TEXT(p->model->byteOffset != ST_NO_OFFSET, "placement.model->byteOffset != (unsigned)-1");
            p->index = placements->Count() / sizeof(StPlacement);
            StPlacement record;
            record.model = p->model->byteOffset;
            Inverse(p->rows, record.m);
            record.key = p->key;
            placements->AddRange((const uint8_t*)&record, sizeof(record));
        }
    for (Node* node : order) {
        ASSERT_TEXT(node->byteOffset == ST_NO_OFFSET, "node->byteOffset == (unsigned)-1");
        // A node takes 16 bytes plus 4 per listed placement: a root listing 3 takes 28, and the
        // next node in the order starts at 28.
        node->byteOffset = tree->Count();
        // Two zeros hold the place of the child offsets, which are not known until the children
        // are written.
        Put32(tree, 0);
        Put32(tree, 0);
        PutF(tree, node->split);
        Put32(tree, node->placements.Count());
        for (BuildPlacement* p : node->placements) {
            ASSERT_TEXT(p->index != ST_NO_OFFSET, "node.models[i]->index != (unsigned)-1");
            Put32(tree, p->index);
        }
    }
    // A node without children keeps its zeros, which Walk and CheckTree read as no child.
    for (Node* node : order)
        for (uint32_t c = 0; c < 2; ++c)
            if (const Node* child = node->children[c]) {
                ASSERT_TEXT(child->byteOffset != ST_NO_OFFSET, "node->byteOffset != (unsigned)-1");
                Patch32(tree, node->byteOffset + 4 * c, child->byteOffset);
            }
}

// The stripped chunk supplies only the header, which is checked and copied. The geometry comes
// from the props and zones, through StBuild, in the layout that ImportData reads. Nothing is added
// to the buffer unless the chunk passes its checks.
bool SightExpand(const MapRect& rect, uint32_t bytes, const void* data, const Props* props,
                 const ZonePlacement* zones, uint32_t zoneCount, MapProgress*, TArray<uint8_t>* buffer) {
    ASSERT_TEXT(data || !bytes, "stripData || !stripDataLength");
    if ((!data && bytes) || NEVER(!buffer))
        return false;
    const uint8_t* cur = (const uint8_t*)data;
    const uint8_t* end = cur + bytes;
    uint32_t header[2] = {};
    if (bytes >= 8)
        memcpy(header, cur, 8);
    if (bytes < 8 || header[0] != SIGHT_MAGIC || header[1] != SIGHT_VERSION) {
        LogMsg(LOG_WARNING, "Sight: stripped chunk has a wrong signature or version");
        return false;
    }
    cur += 8;
    if (!MsChunkReadHeader(MAP_STAGE_STRIP, &cur, end, MS_CHUNK_TAG_END, nullptr)) {
        LogMsg(LOG_WARNING, "Sight: stripped chunk has no end tag");
        return false;
    }

    TArray<StBuildInput> inputs;
    TArray<PropSightRecord> records;
    if (props)
        PropsGetSightRecords(props, &records);
    for (const PropSightRecord& r : records) {
        // Props with this bit set get no placement, so they block no query.
        if (r.flags & 0x80)
            continue;
        StBuildInput& in = inputs[inputs.Add(StBuildInput())];
        in.name = r.modelName;
        memcpy(in.position, r.position, sizeof(in.position));
        memcpy(in.forward, r.forward, sizeof(in.forward));
        memcpy(in.up, r.up, sizeof(in.up));
        in.scale = r.scale;
        in.key = r.key;
    }
    for (uint32_t i = 0; zones && i < zoneCount; ++i) {
        StBuildInput& in = inputs[inputs.Add(StBuildInput())];
        in.name = zones[i].modelName;
        memcpy(in.position, zones[i].position, sizeof(in.position));
        in.forward[0] = 0;
        in.forward[1] = 1;
        in.forward[2] = 0;
        memcpy(in.up, zones[i].up, sizeof(in.up));
        in.scale = zones[i].scale;
        // The import files no key for -1, so SightSetPlacementState cannot reach these placements.
        // Their state stays 0, and solids that need state 1 or 2 never count for them.
        in.key = -1;
    }
    TArray<uint8_t> tree, placements, models;
    StBuild(rect, inputs.Ptr(), inputs.Count(), StModelSolids, nullptr, &tree, &placements, &models);

    buffer->AddRange((const uint8_t*)header, 8);
    const TArray<uint8_t>* parts[3] = {&tree, &placements, &models};
    // The position in parts is also the chunk tag: tree 0, placements 1, models 2. ImportData asks
    // for them in just this order, and an empty part still gets its header.
    for (uint32_t tag = 0; tag < 3; ++tag) {
        MsChunkWriteHeader(MAP_STAGE_BLOAT, tag, parts[tag]->Count(), nullptr, buffer);
        buffer->AddRange(parts[tag]->Ptr(), parts[tag]->Count());
    }
    MsChunkWriteHeader(MAP_STAGE_BLOAT, MS_CHUNK_TAG_END, 0, nullptr, buffer);
    return true;
}
