// Trapezoidal decomposition of one plane: segments inserted one at a time
// into a map of trapezoids with level tops and bottoms, the point-location
// graph updated in place (a sink becomes a Y node where a trapezoid is cut
// level, an X node where a segment cuts it).  Neighbour lists hold at most
// two entries, left to right; [1] only when [0] is set and differs.
#include "engine/map/path/pathbuild.h"

#include "base/rtl/log.h"
#include "engine/map/path/pathmap.h"

#include <math.h>
#include <stddef.h>

namespace {

// The comparison is exact on purpose. Subsegment ends are snapped to a vertex's stored position
// before insertion, so a corner that was already used to cut a trapezoid comes back with identical
// coordinates.
bool Same(const PathDVec& a, const PathDVec& b) { return a.x == b.x && a.y == b.y; }

// The error flag is sticky and only the first failure is logged. Nothing is unwound here: the
// current step may run on, and the insertion loops stop when they next test the flag.
void Fail(PathBuilder* b, const char* what) {
    if (!b->error)
        LogMsg(LOG_WARNING, "Path build: plane %u: %s", b->plane, what);
    b->error = 1;
}

}  // namespace

// ---- Vertex set ----
PathVertexSet::PathVertexSet() : table(offsetof(PathBuildVertex, hashLink)) {}

PathVertexSet::~PathVertexSet() {
    // The table member is destroyed after this body, so each vertex is unlinked before it is
    // deleted; otherwise the table would be left with links into freed memory.
    for (PathBuildVertex* v : vertices) {
        v->hashLink.Unlink();
        delete v;
    }
}

// Rounds each coordinate toward zero to a multiple of PATH_NEAR. If PATH_NEAR were 0.5, 1.7 would
// give 1.5, while -0.4 and 0.4 would both give 0, so the cell around zero is twice as wide as the
// others. Two close points on either side of a cell border still get different keys. The quotient
// has to fit an int64_t.
PathDVec PathVertexKey(const PathDVec& p) {
    return {(double)(int64_t)(p.x / PATH_NEAR) * PATH_NEAR, (double)(int64_t)(p.y / PATH_NEAR) * PATH_NEAR};
}

// Hashing raw bytes works only if equal keys have equal bytes. The trip through int64_t in
// PathVertexKey ensures this, because it turns a negative zero into a plain one.
static uint32_t VertexHash(const PathDVec& key) {
    const double words[2] = {key.x, key.y};
    return HashBytes(words, sizeof(words));
}

// Matches by cell, not by distance, so the vertex returned may have an exact position slightly off
// the point asked for.
PathBuildVertex* PathVertexSetFind(const PathVertexSet* set, const PathDVec& point) {
    const PathDVec key = PathVertexKey(point);
    return const_cast<PathVertexSet*>(set)->table.Find(
        VertexHash(key), [&](const PathBuildVertex* v) { return v->key.x == key.x && v->key.y == key.y; });
}

// The first point to reach a cell fixes the exact position for every later one; a repeat returns
// the existing vertex unchanged.
PathBuildVertex* PathVertexSetAdd(PathVertexSet* set, const PathDVec& point) {
    // Written as a negated "less than" so that a NaN coordinate is rejected too. It must come
    // before the lookup, which converts the coordinates to integers.
    if (!(fabs(point.x) < 1e12 && fabs(point.y) < 1e12))
        return nullptr;  // no vertex far out or at infinity
    if (PathBuildVertex* found = PathVertexSetFind(set, point))
        return found;
    auto* v = new PathBuildVertex;
    v->key = PathVertexKey(point);
    v->exact = point;
    // The index is the vertex's place in the array, so it has to be read before the vertex is
    // added.
    v->index = set->vertices.Count();
    set->vertices.Add(v);
    set->table.Add(v, VertexHash(v->key));
    return v;
}

// ---- Builder ----
PathExtentTable::PathExtentTable() : table(offsetof(PathPortalExtent, hashLink)) {}

// Same order as in the vertex set: unlink, then delete, because the table outlives this body.
PathExtentTable::~PathExtentTable() {
    for (PathPortalExtent* r : records) {
        r->hashLink.Unlink();
        delete r;
    }
}

// The extent table is borrowed: the destructor leaves it alone, so it may be shared beyond this
// builder.
PathBuilder::PathBuilder(uint32_t planeIndex, PathExtentTable* extentTable) : plane(planeIndex), extents(extentTable) {}

PathBuilder::~PathBuilder() {
    PathBspDestroy(bsp);
    for (PathPortalDef* d : portals)
        delete d;
    // Nodes, trapezoids and segments go a whole pool at a time, so no pointer to any of them may
    // be kept after the builder is gone.
    SpareFreeAll(&nodePool);
    SpareFreeAll(&trapPool);
    SpareFreeAll(&segmentPool);
}

static PathBuildNode* NewNode(PathBuilder* b, uint8_t type) {
    auto* n = (PathBuildNode*)SpareAlloc(&b->nodePool, sizeof(PathBuildNode), "IPath::IBuild::TQueryNodeContainer");
    memset((void*)n, 0, sizeof(*n));
    n->type = type;
    // Ids only count up and are not reused, while nodeCount falls again when a node is freed.
    // PathBuildLocate uses the live count as its step limit, so each allocation and free has to
    // keep it right.
    n->id = b->nextNodeId++;
    ++b->nodeCount;
    return n;
}

void PathBuildFreeNode(PathBuilder* b, PathBuildNode* n) {
    --b->nodeCount;
    SpareFree(&b->nodePool, n);
}

// A trapezoid is born with its own sink, each pointing at the other, and joins the end of the
// builder's list. Sides, bounds and neighbours start out null or zero and are the caller's to fill
// in.
static PathBuildTrap* NewTrap(PathBuilder* b) {
    auto* t = (PathBuildTrap*)SpareAlloc(&b->trapPool, sizeof(PathBuildTrap), "IPath::IBuild::Trapezoid");
    memset((void*)t, 0, sizeof(*t));
    t->id = b->nextTrapId++;
    t->portalLeft = t->portalRight = PATH_NO_PORTAL;
    t->sink = NewNode(b, SINK_NODE);
    t->sink->trapezoid = t;
    t->prev = b->tail;
    if (b->tail)
        b->tail->next = t;
    else
        b->head = t;
    b->tail = t;
    ++b->trapezoidCount;
    return t;
}

// The sink is not freed with the trapezoid. A split turns it into an inner node that stays in the
// graph, and Merge frees it separately. Neighbours that still list t must be relinked by the
// caller.
void PathBuildFreeTrap(PathBuilder* b, PathBuildTrap* t) {
    (t->prev ? t->prev->next : b->head) = t->next;
    (t->next ? t->next->prev : b->tail) = t->prev;
    --b->trapezoidCount;
    SpareFree(&b->trapPool, t);
}

// {t, t} and {null, t} both become {t, null}, which lets callers build a list without checking for
// gaps or repeats.
void PathBuildNormalise(PathBuildTrap* list[2]) {
    if (list[0] == list[1])
        list[1] = nullptr;
    if (!list[0]) {
        list[0] = list[1];
        list[1] = nullptr;
    }
}

// Replaces `from` in a neighbour list by a and b (either may be null).
static void Replace(PathBuilder* b, PathBuildTrap* list[2], const PathBuildTrap* from, PathBuildTrap* x,
                    PathBuildTrap* y) {
    // There is room for a third entry so that an overflow can be noticed. Replacing `from` in
    // {from, q} by x and y gives {x, y, q}: the build fails and q is dropped. The replacements go
    // in where `from` stood, which keeps the list in left to right order.
    PathBuildTrap* out[3] = {};
    uint32_t n = 0;
    for (int i = 0; i < 2; ++i) {
        if (!list[i])
            continue;
        if (list[i] != from) {
            out[n++] = list[i];
            continue;
        }
        if (x)
            out[n++] = x;
        if (y && n < 3)
            out[n++] = y;
    }
    if (n > 2)
        Fail(b, "a trapezoid with three neighbours");
    list[0] = out[0];
    list[1] = out[1];
    PathBuildNormalise(list);
}

static void SetList(PathBuildTrap* list[2], PathBuildTrap* a, PathBuildTrap* b) {
    list[0] = a;
    list[1] = b;
    PathBuildNormalise(list);
}

// Heights equal to an end return that end's x untouched, so corners carry no rounding error.
// Between them it interpolates: start (0, 10), vector (4, -8) and y = 6 give -4 / -8 * 4 + 0 = 2.
double PathSegmentXAtY(const PathBuildSegment& s, double y) {
    ASSERT_TEXT(s.vector.y != 0, "segment.vector.y");
    if (y == s.start.y)
        return s.start.x;
    if (y == s.end.y)
        return s.end.x;
    if (s.vector.y == 0)
        return s.start.x;
    return (y - s.start.y) / s.vector.y * s.vector.x + s.start.x;
}

// Caches the x of each corner. Sides, top and bottom must be set first. A missing side is
// infinitely far away; a nearly level side has no usable x at a given height, so the x of the top
// and bottom points stands in for it.
static void SetBounds(PathBuildTrap* t) {
    if (!t->left) {
        t->topLeft = t->bottomLeft = -INFINITY;
    } else if (PathNear(t->left->end.y, t->left->start.y)) {
        t->topLeft = t->top.x;
        t->bottomLeft = t->bottom.x;
    } else {
        t->topLeft = PathSegmentXAtY(*t->left, t->top.y);
        t->bottomLeft = PathSegmentXAtY(*t->left, t->bottom.y);
    }
    if (!t->right) {
        t->topRight = t->bottomRight = INFINITY;
    } else if (PathNear(t->right->end.y, t->right->start.y)) {
        t->topRight = t->top.x;
        t->bottomRight = t->bottom.x;
    } else {
        t->topRight = PathSegmentXAtY(*t->right, t->top.y);
        t->bottomRight = PathSegmentXAtY(*t->right, t->bottom.y);
    }
}

PathBuildTrap* PathBuildLocate(const PathBuilder* b, const PathDVec& p) {
    const PathBuildNode* n = b->root;
    // Every step goes one level down a graph without cycles; the bound only
    // guards against a damaged graph.
    for (uint32_t steps = 0; n && steps <= b->nodeCount; ++steps) {
        if (n->type == SINK_NODE)
            return n->trapezoid;
        if (n->type == Y_NODE) {
            // At equal heights the point with the larger x counts as higher, and the node's own
            // point counts as above itself. The other height tests here break ties by x as well,
            // so that vertices on one level still have an order.
            const bool above = n->point.y < p.y || (n->point.y == p.y && n->point.x <= p.x);
            n = n->child[above ? 0 : 1];
        } else {
            const PathBuildSegment& s = n->segment;
            // Segments run downward from start to end, so c <= 0 means left of the segment or on
            // it. With start (0, 10) and vector (0, -10), the point (3, 5) gives c = 30 and goes
            // right, and (-3, 5) gives -30 and goes left.
            const double c = (p.y - s.start.y) * s.vector.x - (p.x - s.start.x) * s.vector.y;
            n = n->child[c <= 0 ? 0 : 1];
        }
    }
    return nullptr;
}

namespace {

bool Level(const PathBuildSegment& s) { return PathNear(s.start.y, s.end.y); }

// The tolerance lets a segment through a shared corner count as meeting the trapezoids on both
// sides of it.
bool WithinX(double x, double lo, double hi) {
    return (x <= hi || PathNear(x, hi)) && (x >= lo || PathNear(x, lo));
}

// The start must be higher than the bottom point and the end lower, with x deciding at equal
// heights, and the crossing must fall between the bottom corners. A segment from (0, 10) to (0, 0)
// passes a bottom at height 4 if x = 0 lies within it.
bool ThroughBottom(const PathBuildSegment& s, const PathBuildTrap* t) {
    if (Level(s))
        return false;
    const double c = t->bottom.y, bx = t->bottom.x;
    if (c != s.start.y ? s.start.y < c : bx >= s.start.x)
        return false;
    if (c != s.end.y ? c < s.end.y : bx <= s.end.x)
        return false;
    return WithinX(PathSegmentXAtY(s, c), t->bottomLeft, t->bottomRight);
}

bool ThroughTop(const PathBuildSegment& s, const PathBuildTrap* t) {
    if (Level(s))
        return false;
    const double c = t->top.y, tx = t->top.x;
    if (c != s.end.y ? s.start.y < c : tx <= s.end.x)
        return false;
    if (c != s.start.y ? c < s.end.y : tx >= s.end.x)
        return false;
    return WithinX(PathSegmentXAtY(s, c), t->topLeft, t->topRight);
}

// A start at the top's height is outside, and one at the bottom's height is inside only from
// bottom.x rightward. A start lying exactly on the left or right side counts as inside.
bool StartInside(const PathBuildSegment& s, const PathBuildTrap* t) {
    if (Level(s))
        return false;
    if (s.start.y >= t->top.y)
        return false;
    if (s.start.y != t->bottom.y ? s.start.y < t->bottom.y : t->bottom.x > s.start.x)
        return false;
    if (const PathBuildSegment* l = t->left)
        if ((s.start.y - l->start.y) * l->vector.x - (s.start.x - l->start.x) * l->vector.y < 0)
            return false;
    if (const PathBuildSegment* r = t->right)
        if ((s.start.y - r->start.y) * r->vector.x - (s.start.x - r->start.x) * r->vector.y > 0)
            return false;
    return true;
}

typedef bool (*PathTrapTest)(const PathBuildSegment&, const PathBuildTrap*);

// The neighbour of a pair (above or below) that the subsegment meets: a lone
// one by any test, else by the near side's test, the far side's, then the
// start, each tried on both; null when none.
PathBuildTrap* Met(const PathBuildSegment& s, PathBuildTrap* const pair[2], PathTrapTest nearSide,
                   PathTrapTest farSide) {
    if (!pair[0])
        return nullptr;
    if (!pair[1])
        return ThroughTop(s, pair[0]) || ThroughBottom(s, pair[0]) || StartInside(s, pair[0]) ? pair[0] : nullptr;
    // A segment through the corner between two neighbours can pass the same test for both; the
    // left one is then taken, since it is tried first.
    for (PathTrapTest test : {nearSide, farSide, StartInside})
        for (int i = 0; i < 2; ++i)
            if (test(s, pair[i]))
                return pair[i];
    return nullptr;
}

// A neighbour above touches t with its bottom, so the bottom is the near side here; MetBelow swaps
// the two tests.
PathBuildTrap* MetAbove(const PathBuildSegment& s, PathBuildTrap* t) {
    return Met(s, t->above, ThroughBottom, ThroughTop);
}

PathBuildTrap* MetBelow(const PathBuildSegment& s, PathBuildTrap* t) {
    return Met(s, t->below, ThroughTop, ThroughBottom);
}

// Cuts t level at p: the upper part runs from t's top to p, the lower from p
// to t's bottom; t's sink becomes the Y node of p.
}  // namespace

// t is freed before this returns, so the caller must go on with one of the two outputs. p has to
// lie between t's top and bottom, and both halves keep t's side segments.
void PathBuildSplitAtVertex(PathBuilder* b, PathBuildTrap* t, const PathDVec& p, PathBuildTrap** upperOut,
                            PathBuildTrap** lowerOut) {
    PathBuildTrap* upper = NewTrap(b);
    PathBuildTrap* lower = NewTrap(b);
    upper->left = lower->left = t->left;
    upper->right = lower->right = t->right;
    upper->top = t->top;
    upper->bottom = p;
    lower->top = p;
    lower->bottom = t->bottom;
    SetBounds(upper);
    SetBounds(lower);
    SetList(upper->above, t->above[0], t->above[1]);
    SetList(upper->below, lower, nullptr);
    SetList(lower->above, upper, nullptr);
    SetList(lower->below, t->below[0], t->below[1]);
    for (PathBuildTrap* a : t->above)
        if (a)
            Replace(b, a->below, t, upper, nullptr);
    for (PathBuildTrap* d : t->below)
        if (d)
            Replace(b, d->above, t, lower, nullptr);
    // The sink is changed in place rather than replaced because several X nodes may point at it
    // after a merge; this way all of them see the cut without being searched for.
    PathBuildNode* node = t->sink;
    node->type = Y_NODE;
    node->trapezoid = nullptr;
    node->point = p;
    node->child[0] = upper->sink;
    node->child[1] = lower->sink;
    PathBuildFreeTrap(b, t);
    *upperOut = upper;
    *lowerOut = lower;
}

namespace {

// The lower trapezoid takes over the one above it.
void Merge(PathBuilder* b, PathBuildTrap* lower, PathBuildTrap* upper) {
    SetList(lower->above, upper->above[0], upper->above[1]);
    lower->topLeft = upper->topLeft;
    lower->topRight = upper->topRight;
    lower->top = upper->top;
    for (PathBuildTrap* a : upper->above)
        if (a)
            Replace(b, a->below, upper, lower, nullptr);
    PathBuildFreeNode(b, upper->sink);
    PathBuildFreeTrap(b, upper);
}

// One trapezoid crossed by the subsegment, with the two parts that replace it. The chain is
// ordered from the segment's lower end to its upper end.
struct ChainItem {
    PathBuildTrap* orig;
    PathBuildTrap* left;
    PathBuildTrap* right;
};

// An edge narrower than this is a point, such as the tip of a triangle, and has no neighbours
// across it. An open side makes the width infinite, which passes.
bool HasTopWidth(const PathBuildTrap* t) { return t->topRight - t->topLeft > PATH_NEAR; }
bool HasBottomWidth(const PathBuildTrap* t) { return t->bottomRight - t->bottomLeft > PATH_NEAR; }

// The links of the top element's parts above, and of the old neighbours
// above to them.
void LinkTop(PathBuilder* b, const ChainItem& c) {
    PathBuildTrap* o = c.orig;
    const bool lw = HasTopWidth(c.left), rw = HasTopWidth(c.right);
    SetList(c.left->above, nullptr, nullptr);
    SetList(c.right->above, nullptr, nullptr);
    // When both parts have a top edge, two old neighbours are shared out one each, and a single
    // one is listed by both parts. When only one part has an edge, it takes them all.
    if (lw && rw) {
        SetList(c.left->above, o->above[0], nullptr);
        SetList(c.right->above, o->above[1] ? o->above[1] : o->above[0], nullptr);
    } else if (rw) {
        SetList(c.right->above, o->above[0], o->above[1]);
    } else if (lw) {
        SetList(c.left->above, o->above[0], o->above[1]);
    }
    for (PathBuildTrap* a : o->above) {
        if (!a)
            continue;
        // A neighbour now lists whichever parts list it: both, one, or neither, in which case o
        // simply drops out of its list.
        PathBuildTrap* x = c.left->above[0] == a || c.left->above[1] == a ? c.left : nullptr;
        PathBuildTrap* y = c.right->above[0] == a || c.right->above[1] == a ? c.right : nullptr;
        Replace(b, a->below, o, x, y);
    }
}

void LinkBottom(PathBuilder* b, const ChainItem& c) {
    PathBuildTrap* o = c.orig;
    const bool lw = HasBottomWidth(c.left), rw = HasBottomWidth(c.right);
    SetList(c.left->below, nullptr, nullptr);
    SetList(c.right->below, nullptr, nullptr);
    if (lw && rw) {
        SetList(c.left->below, o->below[0], nullptr);
        SetList(c.right->below, o->below[1] ? o->below[1] : o->below[0], nullptr);
    } else if (rw) {
        SetList(c.right->below, o->below[0], o->below[1]);
    } else if (lw) {
        SetList(c.left->below, o->below[0], o->below[1]);
    }
    for (PathBuildTrap* d : o->below) {
        if (!d)
            continue;
        PathBuildTrap* x = c.left->below[0] == d || c.left->below[1] == d ? c.left : nullptr;
        PathBuildTrap* y = c.right->below[0] == d || c.right->below[1] == d ? c.right : nullptr;
        Replace(b, d->above, o, x, y);
    }
}

// Cuts each trapezoid of the chain along the subsegment. The new trapezoids keep the pointer
// `sub`, so it must live as long as they do, while the X nodes hold a copy of `clipped`. All parts
// are made before any linking, because each link refers to the parts of the next item.
void SplitChain(PathBuilder* b, TArray<ChainItem>& chain, const PathBuildSegment* sub,
                const PathBuildSegment& clipped) {
    const uint32_t n = chain.Count();
    for (ChainItem& c : chain) {
        c.left = NewTrap(b);
        c.right = NewTrap(b);
        c.left->left = c.orig->left;
        c.left->right = sub;
        c.right->left = sub;
        c.right->right = c.orig->right;
        c.left->top = c.right->top = c.orig->top;
        c.left->bottom = c.right->bottom = c.orig->bottom;
        SetBounds(c.left);
        SetBounds(c.right);
    }
    for (uint32_t i = 0; i + 1 < n; ++i) {
        ChainItem& c = chain[i];
        ChainItem& next = chain[i + 1];
        PathBuildTrap* o = c.orig;
        // The segment leaves through the left neighbour above, so a second neighbour, if there is
        // one, lies wholly to its right and belongs to the right part alone.
        if (o->above[0] == next.orig) {
            SetList(c.left->above, next.left, nullptr);
            SetList(c.right->above, next.right, o->above[1]);
            if (o->above[1])
                Replace(b, o->above[1]->below, o, c.right, nullptr);
        } else {
            if (o->above[1] != next.orig)
                Fail(b, "orig->above[1] == next.orig");
            // The mirrored case: the segment leaves through the right neighbour, and the left one
            // stays with the left part.
            SetList(c.left->above, o->above[0], next.left);
            SetList(c.right->above, next.right, nullptr);
            if (o->above[0])
                Replace(b, o->above[0]->below, o, c.left, nullptr);
        }
        PathBuildTrap* no = next.orig;
        // The same choice seen from the upper item looking down. It is made separately because o
        // may be the left or right neighbour below regardless of which side next was on above.
        if (no->below[0] == o) {
            SetList(next.left->below, c.left, nullptr);
            SetList(next.right->below, c.right, no->below[1]);
            if (no->below[1])
                Replace(b, no->below[1]->above, no, next.right, nullptr);
        } else {
            if (no->below[1] != o)
                Fail(b, "orig->below[1] == prev.orig");
            SetList(next.left->below, no->below[0], c.left);
            SetList(next.right->below, c.right, nullptr);
            if (no->below[0])
                Replace(b, no->below[0]->above, no, next.left, nullptr);
        }
    }
    // Only the two ends of the chain still lack links outward, since the loop above joined the
    // items to each other.
    LinkTop(b, chain[n - 1]);
    LinkBottom(b, chain[0]);

    // Sinks into X nodes, merging parts between the same two segments.
    PathBuildTrap* curLeft = chain[0].left;
    PathBuildTrap* curRight = chain[0].right;
    for (uint32_t i = 0; i < n; ++i) {
        // The sink has to be read before its trapezoid is freed. As in a level cut, the node is
        // reused so that its parents stay valid.
        PathBuildNode* node = chain[i].orig->sink;
        PathBuildFreeTrap(b, chain[i].orig);
        node->type = X_NODE;
        node->trapezoid = nullptr;
        node->segment = clipped;
        node->child[0] = curLeft->sink;
        node->child[1] = curRight->sink;
        if (i + 1 == n)
            break;
        PathBuildTrap* nextLeft = chain[i + 1].left;
        PathBuildTrap* nextRight = chain[i + 1].right;
        // Segments are compared by pointer. If three trapezoids are crossed and the level cuts
        // between them come from vertices on the right, the three left parts become one and the
        // right ones stay apart: six parts shrink to four. The three X nodes then share one left
        // sink, so the graph is not a tree.
        if (nextLeft->left == curLeft->left && nextLeft->right == curLeft->right)
            Merge(b, curLeft, nextLeft);
        else
            curLeft = nextLeft;
        if (nextRight->left == curRight->left && nextRight->right == curRight->right)
            Merge(b, curRight, nextRight);
        else
            curRight = nextRight;
    }
}

void InsertSubsegment(PathBuilder* b, const PathBuildSegment* sub, const PathBuildSegment& clipped) {
    const PathBuildSegment& s = *sub;
    // The search uses a point a tenth of the way along, because the start itself may be a corner
    // where several trapezoids meet and would not show which one the segment enters.
    PathBuildTrap* t = PathBuildLocate(b, {s.start.x + 0.1 * s.vector.x, s.start.y + 0.1 * s.vector.y});
    if (!t)
        return Fail(b, "no trapezoid under a segment");
    // The probe may have landed below cuts that lie between it and the start. For a start at
    // height 10 and a probe at 9, a cut at 9.5 means one step up. The count only stops a walk
    // round damaged links.
    for (uint32_t guard = 0; guard <= b->trapezoidCount; ++guard) {
        PathBuildTrap* a = MetAbove(s, t);
        if (!a)
            break;
        const bool move = a->bottom.y == s.start.y ? s.start.x > a->bottom.x : a->bottom.y < s.start.y;
        if (!move)
            break;
        t = a;
    }
    PathBuildTrap *upper, *lower;
    // No cut is needed when the start is already the top point; cutting there would leave a
    // trapezoid of no height.
    if (!Same(s.start, t->top))
        PathBuildSplitAtVertex(b, t, s.start, &upper, &lower);

    // Located afresh, since the cut above may have freed t, and the end may lie in the new lower
    // half. The probe again sits a tenth of the way in, and the walk then goes down toward the
    // end.
    t = PathBuildLocate(b, {s.end.x - 0.1 * s.vector.x, s.end.y - 0.1 * s.vector.y});
    if (!t)
        return Fail(b, "no trapezoid under a segment");
    for (uint32_t guard = 0; guard <= b->trapezoidCount; ++guard) {
        PathBuildTrap* d = MetBelow(s, t);
        if (!d)
            break;
        const bool stay = d->top.y != s.end.y ? d->top.y < s.end.y : s.end.x >= d->top.x;
        if (stay)
            break;
        t = d;
    }
    if (!Same(s.end, t->bottom)) {
        PathBuildSplitAtVertex(b, t, s.end, &upper, &lower);
        // The segment lies above its own end, so the chain begins with the upper half.
        t = upper;
    }

    TArray<ChainItem> chain;
    for (;;) {
        chain.Add({t, nullptr, nullptr});
        // Climbs until a trapezoid's top reaches the start. The cut made there earlier guarantees
        // a top at exactly that point.
        if (t->top.y > s.start.y || (t->top.y == s.start.y && t->top.x >= s.start.x))
            break;
        if (!t->above[0] || chain.Count() > b->trapezoidCount)
            return Fail(b, "trapezoid->above[0]");
        // The right neighbour is taken only when the clipped segment misses the bottom of the left
        // one; with a single neighbour there is no choice to make.
        t = t->above[1] && !ThroughBottom(clipped, t->above[0]) ? t->above[1] : t->above[0];
    }
    SplitChain(b, chain, sub, clipped);
}

}  // namespace

void PathBuildInsertSegment(PathBuilder* b, const PathBuildSegment& segment) {
    if (b->error)
        return;
    PathBuildSegment clipped;
    PathBspSplitSegment(b->bsp, segment, &clipped, &b->splits);
    // An overflow marks the plane as failed; the loop that inserts the pieces then does not run.
    if (b->bsp->overflow)
        b->error = 1;
    if (!b->splits.Count())
        return;
    // A point at a vertex the plane has takes that vertex's exact position:
    // the same corner reached along two segments is one point, not two a
    // rounding apart (which would leave slivers of no height between them).
    b->points.SetCount(0);
    for (const PathBspSplit& e : b->splits) {
        // The ends are taken as they are instead of being computed from t, which could shift them
        // by a rounding.
        PathDVec p = e.t == 0 ? segment.start
                   : e.t == 1 ? segment.end
                              : PathDVec{e.t * segment.vector.x + segment.start.x, e.t * segment.vector.y + segment.start.y};
        if (const PathBuildVertex* v = PathVertexSetAdd(&b->vertices, p))
            p = v->exact;
        b->points.Add(p);
    }
    // Each pair of consecutive points makes one piece, so n points give n - 1 pieces and a single
    // point gives none.
    for (uint32_t i = 0; i + 1 < b->points.Count() && !b->error; ++i) {
        // Pieces stay in the pool until the builder is destroyed, because trapezoids point at them
        // as their sides.
        auto* sub = (PathBuildSegment*)SpareAlloc(&b->segmentPool, sizeof(PathBuildSegment), "IPath::Subsegment");
        sub->start = b->points[i];
        sub->end = b->points[i + 1];
        sub->vector = {sub->end.x - sub->start.x, sub->end.y - sub->start.y};
        sub->plane = segment.plane;
        sub->portal = clipped.portal;
        // Two split points in the same vertex cell snap to one position and leave a piece of no
        // length, which has no direction to cut along.
        if (sub->vector.x == 0 && sub->vector.y == 0)
            continue;
        InsertSubsegment(b, sub, clipped);
    }
}

// Starts from one trapezoid that covers the whole plane. Its bounds are set by hand, as it has
// neither sides nor finite corners.
void PathBuildInsertAll(PathBuilder* b, const PathBuildSegment* segments, uint32_t count) {
    PathBuildTrap* t = NewTrap(b);
    t->top = {INFINITY, INFINITY};
    t->bottom = {-INFINITY, -INFINITY};
    t->topLeft = t->bottomLeft = -INFINITY;
    t->topRight = t->bottomRight = INFINITY;
    // The root never has to be updated later: this sink turns into an inner node in place when its
    // trapezoid is first cut.
    b->root = t->sink;
    b->bsp = PathBspCreate(b->plane);
    for (uint32_t i = 0; i < count && !b->error; ++i)
        PathBuildInsertSegment(b, segments[i]);
    PathBspDestroy(b->bsp);
    // Cleared because the destructor destroys bsp as well. PathBuildInsertSegment reads it, so
    // segments can be inserted only while this function runs its loop.
    b->bsp = nullptr;
}
