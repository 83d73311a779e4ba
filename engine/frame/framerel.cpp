// Frame relations: parent and children, child and depth order, the code and
// name tables, popups and overlays.
#include "engine/frame/frameint.h"

#include "base/rtl/str.h"

namespace {

// Both tables are keyed by (parent id, code) or (parent id, name hash).
// They hold an entry for every coded or named frame, tens of thousands in a
// full skill list, so they grow past the default cap of 1,024 slots: held
// there, each child lookup walked chains of dozens.
constexpr unsigned REL_MAX_SLOTS = 1u << 17;
// The table is built on the first call, and every later call returns the same one. Entries hang on
// the node's own codeLink, so a frame sits here without a separate allocation, while its other
// links carry it in the name table and the lists.
THashTable<FrameRel>& CodeTable() {
    static THashTable<FrameRel> s_codeTable(offsetof(FrameRel, codeLink));
    // The comma expression ties the cap call to the initialiser of a static, so it runs once,
    // right after the table is built and before a caller can add to it.
    static const bool s_capped = (s_codeTable.SetMaxSlotCount(REL_MAX_SLOTS), true);
    (void)s_capped;
    return s_codeTable;
}
THashTable<FrameRel>& NameTable() {
    static THashTable<FrameRel> s_nameTable(offsetof(FrameRel, nameLink));
    static const bool s_capped = (s_nameTable.SetMaxSlotCount(REL_MAX_SLOTS), true);
    (void)s_capped;
    return s_nameTable;
}
// Popup order: the back first, the front popup last.
TList<FrameRel>& Popups() {
    static TList<FrameRel> s_popupTable(offsetof(FrameRel, popupLink));
    return s_popupTable;
}
TList<FrameRel>& Overlays() {
    static TList<FrameRel> s_overlayTable(offsetof(FrameRel, overlayLink));
    return s_overlayTable;
}

}  // namespace

constexpr int32_t CODE_TIP = FRAME_CHILD_CODE_TIP;
constexpr int32_t CODE_DRAG = FRAME_CHILD_CODE_DRAG;

// Each list is told which link of a child node it threads through. With separate links, one child
// stands in its parent's child order and depth order at once, and moving it in one leaves the
// other as it was.
FrameRel::FrameRel() : frame(nullptr), parent(nullptr), code(0), nameHash(0), name(nullptr), layer(0), childEdits(0) {
    childList.SetLinkOffset(offsetof(FrameRel, childLink));
    depthList.SetLinkOffset(offsetof(FrameRel, depthLink));
}

// The name is the copy FrameRelEnter made with StrDup; it belongs to this node and stays null for
// an unnamed frame.
FrameRel::~FrameRel() { MemFree(name); }

static void PopupActivate(FrameRel* node);

// Gives 0 both for no relation and for a marker, which has no frame. A frame without a parent is
// therefore keyed under parent id 0 in the tables.
static FrameId IdOf(const FrameRel* rel) { return rel && rel->frame ? rel->frame->msg.id : 0; }

// Child look-ups run many times a pass: the fast in-memory mix.
static uint32_t PairHash(FrameId parentId, uint32_t word) { return HashMix8(((uint64_t)parentId << 32) | word); }

// ---- entering and leaving ---------------------------------------------------

// Before the first child of a greater layer, or at the end.  Found from the
// end, where new children of the usual layers go, so many siblings cost no
// walk; markers are passed over as the walk from the front would.
static void DepthInsert(FrameRel* parent, FrameRel* rel) {
    // Example: with layers 0, 0, 5 a new child of layer 0 passes the 5, stops at the second 0 and
    // is linked before the 5. Equal layers so keep the order of arrival, the newest on top.
    TList<FrameRel>& list = parent->depthList;
    FrameRel* greater = nullptr;  // the first child of a greater layer seen so far
    for (FrameRel* r = list.Tail(); r; r = list.Prev(r)) {
        if (!r->frame)
            continue;
        if (r->layer <= rel->layer)
            break;
        greater = r;
    }
    // Null here means that no sibling has a greater layer, or that the list holds no frames, so
    // the end is the right place.
    if (greater)
        list.Link(rel, LIST_LINK_BEFORE, greater);
    else
        list.LinkTail(rel);
}

// The node's fields are filled before it is linked anywhere, because DepthInsert reads the layer
// and the table look-ups compare parent, code and name.
void FrameRelEnter(Frame* frame, Frame* parent, int32_t code, const wchar_t* name) {
    FrameRel* rel = &frame->relation;
    rel->frame = frame;
    rel->parent = parent ? &parent->relation : nullptr;
    rel->code = code;
    // Checked before this frame's own code is added, so a frame without a parent is expected only
    // while the table is empty, as the first one in.
    ASSERT_TEXT(rel->parent || CodeTable().IsEmpty(), "m_keyCode.m_parent || !s_codeTable.Head()");
    // A null or empty name leaves rel->name null, which keeps the frame out of the name table
    // below.
    if (name && *name) {
        rel->name = StrDup(name);
        rel->nameHash = StrHashI(name);
    }
    if (rel->parent) {
        // The count rises on each change to the parent's child list, so a caller of
        // FrameGetChildEdits can tell by comparing two readings that the children changed.
        ++rel->parent->childEdits;
        rel->parent->childList.LinkTail(rel);
        DepthInsert(rel->parent, rel);
    }
    FrameId parentId = IdOf(rel->parent);
    // Codes are not checked for duplicates: siblings that share a code all get an entry, and
    // FrameGetChild returns the one the table finds first.
    CodeTable().Add(rel, PairHash(parentId, (uint32_t)code));
    // The first of equally named siblings is the one found.  Names are
    // compared, not only their hashes, so a colliding name never stands in.
    if (rel->name && !FrameFindChildByName(parent, rel->name))
        NameTable().Add(rel, PairHash(parentId, rel->nameHash));
}

// Expects FrameRelLeaveTables to have run already, since that is where the next popup gets
// activated; the popup and overlay links are asserted to be free. They are unlinked here all the
// same, so that neither list keeps a pointer to a node that is going away.
void FrameRelLeave(Frame* frame) {
    FrameRel* rel = &frame->relation;
    ASSERT_TEXT(!rel->parent || rel->childLink.IsLinked(), "!m_keyCode.m_parent || m_keyCode.m_parent->m_childList.IsLinked(this)");
    ASSERT_TEXT(!rel->parent || rel->depthLink.IsLinked(), "!m_keyCode.m_parent || m_keyCode.m_parent->m_depthList.IsLinked(this)");
    ASSERT_TEXT(!rel->overlayLink.IsLinked(), "!s_overlayTable.Find(this)");
    ASSERT_TEXT(!rel->popupLink.IsLinked(), "!s_popupTable.Find(this)");
    rel->popupLink.Unlink();
    rel->overlayLink.Unlink();
    rel->codeLink.Unlink();
    rel->nameLink.Unlink();
    if (rel->parent)
        ++rel->parent->childEdits;
    rel->childLink.Unlink();
    rel->depthLink.Unlink();
    // Cleared last, as the edit count above is still reached through it.
    rel->parent = nullptr;
}

// The code table's hash holds the parent's id and the code, so the entry is taken out before
// either changes and added under the new pair. The new parent must not be null. The frame goes to
// the end of the child order but keeps its layer, which decides its depth place. A move within the
// same parent raises childEdits by two.
void FrameRelMove(Frame* frame, Frame* parent, int32_t code) {
    FrameRel* rel = &frame->relation;
    rel->codeLink.Unlink();
    if (rel->parent) {
        ++rel->parent->childEdits;
        rel->childLink.Unlink();
        rel->depthLink.Unlink();
    }
    rel->parent = &parent->relation;
    rel->code = code;
    ++rel->parent->childEdits;
    rel->parent->childList.LinkTail(rel);
    DepthInsert(rel->parent, rel);
    CodeTable().Add(rel, PairHash(IdOf(rel->parent), (uint32_t)code));
}

void FrameRelEnterTables(Frame* frame) {
    FrameRel* rel = &frame->relation;
    // The whole mask is compared, so a frame with only one of the two styles passes.
    ASSERT_TEXT((frame->style & FRAME_STYLE_TOP_LEVEL) != FRAME_STYLE_TOP_LEVEL,
                "A frame cannot be both a popup and an overlay.");
    if (frame->style & FRAME_STYLE_OVERLAY)
        Overlays().LinkTail(rel);
    if (frame->style & FRAME_STYLE_POPUP) {
        // Linked before it is activated: PopupActivate gives up on a node that is not in the list,
        // and its drag case counts on a new drag frame standing at the end.
        Popups().LinkTail(rel);
        PopupActivate(rel);
    }
}

// ---- popups -----------------------------------------------------------------

static bool IsRootChild(const FrameRel* rel, int32_t code) {
    // Only a direct child of the root counts. The same code on a deeper frame does not make it the
    // tip or the drag frame.
    return rel->code == code && rel->parent && !rel->parent->parent && rel->parent->frame == FrameGetRoot();
}

// The value travels in the pointer argument itself, 0 for deactivated and 1 for activated; a
// handler must not dereference it.
static void SendActivate(Frame* frame, uintptr_t value) {
    FrameSendObj(frame, FRAME_MSG_ACTIVATE, (const void*)value, nullptr);
}

// Tells the front popup it is inactive, moves the node to its place in the order, then tells the
// node it is active. With a null node only the first step happens, which leaves no popup active
// and the order as it was.
static void PopupActivate(FrameRel* node) {
    TList<FrameRel>& popups = Popups();
    // The frame pointer and id are copied before any message goes out. Afterwards the node's
    // memory may be gone, so the id is looked up and matched against the pointer before the node
    // is read again.
    Frame* nodeFrame = node ? node->frame : nullptr;
    FrameId nodeId = nodeFrame ? nodeFrame->msg.id : 0;
    if (FrameRel* front = popups.Tail())
        SendActivate(front->frame, 0);
    if (!node)
        return;
    // The deactivated popup's handler may have destroyed this one.
    if (FrameLookup(nodeId) != nodeFrame || !node->popupLink.IsLinked())
        return;

    // The neighbours are kept so that a move is judged by its outcome. In the order A, B, tip,
    // activating B links it after A again; both neighbours are the same and the cache is not
    // rebuilt.
    FrameRel* prevBefore = popups.Prev(node);
    FrameRel* nextBefore = popups.Next(node);
    if (IsRootChild(node, CODE_TIP)) {
        if (popups.Tail() != node)
            popups.LinkTail(node);
    } else if (IsRootChild(node, CODE_DRAG)) {
        // The drag frame comes in at the front; the popup that was in front
        // before it (often the tip) goes back in front of it.
        FrameRel* front = popups.Tail();
        // Example: A, tip, drag becomes A, drag, tip. If the drag frame is activated again in that
        // order, the tip is in front and the one behind it is the drag frame itself, so nothing
        // moves. A lone popup has nothing behind it.
        FrameRel* behind = front ? popups.Prev(front) : nullptr;
        if (behind && !IsRootChild(behind, CODE_DRAG))
            popups.LinkTail(behind);
    } else {
        // Finds the frontmost other popup that is neither tip nor drag and links the node after
        // it, so ordinary popups stay below those two: A, B, tip with A activated becomes B, A,
        // tip. If there is no such popup, the node keeps its place.
        for (FrameRel* r = popups.Tail(); r; r = popups.Prev(r)) {
            if (r == node || IsRootChild(r, CODE_TIP) || IsRootChild(r, CODE_DRAG))
                continue;
            popups.Link(node, LIST_LINK_AFTER, r);
            break;
        }
    }
    // Worked out before the message below, because the activation handler may destroy the node and
    // it must not be read after that.
    bool moved = popups.Prev(node) != prevBefore || popups.Next(node) != nextBefore;
    SendActivate(nodeFrame, 1);
    if (moved)
        FrameCacheRebuild();
}

// The frame is still linked while the popup behind it is activated, so PopupActivate finds it at
// the end and sends it the deactivation. If it was the only popup, that message is all that
// happens. A popup that is not in front leaves without messages.
void FrameRelLeaveTables(Frame* frame) {
    FrameRel* rel = &frame->relation;
    if (rel->popupLink.IsLinked()) {
        if (Popups().Tail() == rel)
            PopupActivate(Popups().Prev(rel));
        rel->popupLink.Unlink();
    }
    rel->overlayLink.Unlink();
}

unsigned FramePopupCount() {
    unsigned count = 0;
    for (FrameRel* r = Popups().Head(); r; r = Popups().Next(r))
        ++count;
    return count;
}

Frame* FramePopupAt(unsigned index) {
    for (FrameRel* r = Popups().Head(); r; r = Popups().Next(r)) {
        // The index is tested before it is lowered: 2 is seen as 2, 1, 0 and hits the third popup
        // from the back. An index past the end runs out of the list and gives null.
        if (!index--)
            return r->frame;
    }
    return nullptr;
}

// Appends in the order the overlays entered and does not empty the array first.
void FrameOverlaysGet(TArray<Frame*>* overlays) {
    for (FrameRel* r = Overlays().Head(); r; r = Overlays().Next(r))
        overlays->Add(r->frame);
}

// Climbs from the frame itself to the nearest popup. If the climb ends at the root without one,
// null is passed on: the front popup is deactivated and none takes its place.
void FrameActivate(FrameId frameId) {
    Frame* frame = FrameGetObject(frameId);
    if (!frame)
        return;
    FrameRel* rel = &frame->relation;
    while (rel->parent && !(rel->frame->style & FRAME_STYLE_POPUP))
        rel = rel->parent;
    PopupActivate(rel->popupLink.IsLinked() ? rel : nullptr);
}

// ---- queries ----------------------------------------------------------------

static bool IsDepthRelation(unsigned relation) {
    return relation == FRAME_RELATION_DEPTH_FIRST || relation == FRAME_RELATION_DEPTH_NEXT ||
           relation == FRAME_RELATION_DEPTH_PREV || relation == FRAME_RELATION_DEPTH_LAST;
}

// The frame (not a marker) from r on, forwards or backwards.
static FrameRel* SkipMarkers(const TList<FrameRel>& list, FrameRel* r, bool forward) {
    while (r && !r->frame)
        r = forward ? list.Next(r) : list.Prev(r);
    return r;
}

// The first and last relations need no marker. The next and previous ones step from the marker's
// own link, so the caller must say whether it is linked in this very list; if it is not, the
// answer is null.
static FrameRel* Query(const Frame* frame, unsigned relation, const FrameRel* marker, bool markerLinked) {
    const FrameRel* rel = &frame->relation;
    const TList<FrameRel>& list = IsDepthRelation(relation) ? rel->depthList : rel->childList;
    switch (relation) {
    case FRAME_RELATION_DEPTH_FIRST:
    case FRAME_RELATION_CHILD_FIRST:
        return SkipMarkers(list, list.Head(), true);
    case FRAME_RELATION_CHILD_LAST:
    case FRAME_RELATION_DEPTH_LAST:
        return SkipMarkers(list, list.Tail(), false);
    case FRAME_RELATION_DEPTH_NEXT:
    case FRAME_RELATION_CHILD_NEXT:
    case FRAME_RELATION_DEPTH_PREV:
    case FRAME_RELATION_CHILD_PREV: {
        ASSERT_TEXT(marker && markerLinked, "node");
        if (!marker || !markerLinked)
            return nullptr;
        bool forward = relation == FRAME_RELATION_DEPTH_NEXT || relation == FRAME_RELATION_CHILD_NEXT;
        // The search starts at the marker's neighbour, so the marker itself is never the answer,
        // and other walks' markers on the way are passed over.
        return SkipMarkers(list, forward ? list.Next(marker) : list.Prev(marker), forward);
    }
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'relation'");
        return nullptr;
    }
}

// Here the marker is usually a real child, asked for its neighbour. It counts as linked only if it
// is in the list the relation uses and has this frame as parent; otherwise the step would run
// through another parent's children.
Frame* FrameRelQuery(const Frame* frame, unsigned relation, const FrameRel* marker) {
    bool linked = marker && (IsDepthRelation(relation) ? marker->depthLink.IsLinked() : marker->childLink.IsLinked()) &&
                  marker->parent == &frame->relation;
    FrameRel* r = Query(frame, relation, marker, linked);
    return r ? r->frame : nullptr;
}

Frame* FrameRelLastChild(const Frame* frame) { return FrameRelQuery(frame, FRAME_RELATION_CHILD_LAST, nullptr); }

// A marker id of 0 or of a frame that is gone becomes a null marker: first and last still work,
// next and previous give 0.
FrameId FrameGetRelation(FrameId frameId, unsigned relation, FrameId markerId) {
    Frame* frame = FrameGetObject(frameId);
    if (!frame)
        return 0;
    Frame* marker = markerId ? FrameLookup(markerId) : nullptr;
    Frame* found = FrameRelQuery(frame, relation, marker ? &marker->relation : nullptr);
    return found ? found->msg.id : 0;
}

FrameId FrameGetParent(FrameId frameId) {
    Frame* frame = FrameGetObject(frameId);
    return frame ? IdOf(frame->relation.parent) : 0;
}

// A parent id of 0 stands for the root. The code goes through the same cast as when it was added,
// so negative codes match too: -1 is 0xFFFFFFFF on both sides.
FrameId FrameGetChild(FrameId parentId, int32_t childCode) {
    Frame* parent = parentId ? FrameLookup(parentId) : FrameGetRoot();
    if (!parent)
        return 0;
    const FrameRel* parentRel = &parent->relation;
    FrameRel* found = CodeTable().Find(PairHash(parent->msg.id, (uint32_t)childCode), [&](const FrameRel* r) {
        return r->parent == parentRel && r->code == childCode;
    });
    return IdOf(found);
}

// Only differences between two readings mean anything. Depth layer changes are not counted, and an
// unknown frame gives 0, as does one that never had a child.
uint32_t FrameGetChildEdits(FrameId frameId) {
    Frame* frame = FrameGetObject(frameId);
    return frame ? frame->relation.childEdits : 0;
}

int32_t FrameGetChildCode(FrameId frameId) {
    Frame* frame = FrameGetObject(frameId);
    return frame ? frame->relation.code : 0;
}

// Case is ignored in both the hash and the comparison, and the two must agree or a name would be
// sought in the wrong chain. A null parent searches the frames that have none, which FrameRelEnter
// relies on for a named first frame.
Frame* FrameFindChildByName(const Frame* parent, const wchar_t* name) {
    if (!name || !*name)
        return nullptr;
    const FrameRel* parentRel = parent ? &parent->relation : nullptr;
    FrameRel* found = NameTable().Find(PairHash(IdOf(parentRel), StrHashI(name)), [&](const FrameRel* r) {
        return r->parent == parentRel && !StrCmpI(r->name, name);
    });
    return found ? found->frame : nullptr;
}

int FrameIsAncestor(FrameId frameId, FrameId otherId) {
    if (!otherId)
        return 0;
    Frame* other = FrameGetObject(otherId);
    if (!other)
        return 0;
    // The climb starts at the other frame itself, so a frame counts as its own ancestor.
    for (const FrameRel* r = &other->relation; r; r = r->parent) {
        if (r->frame && r->frame->msg.id == frameId)
            return 1;
    }
    return 0;
}

// ---- changing the orders ----------------------------------------------------

void FrameSetDepthLayer(FrameId frameId, int32_t layer) {
    Frame* frame = FrameGetObject(frameId);
    // Setting the same layer again returns early, which keeps the frame's place among its equals
    // and spares a cache rebuild.
    if (!frame || frame->relation.layer == layer)
        return;
    FrameRel* rel = &frame->relation;
    rel->layer = layer;
    if (rel->parent) {
        // Unlinked first, so that DepthInsert compares the frame with its siblings and not with
        // itself. It lands on top of its new layer.
        rel->depthLink.Unlink();
        DepthInsert(rel->parent, rel);
    }
    FrameCacheRebuild();
}

// Puts the frame right after the sibling for where 0 and right before it for where 1. Only the
// child order changes; the depth order stays, so the cache is not rebuilt.
void FrameMoveSibling(FrameId frameId, unsigned where, FrameId siblingId) {
    Frame* frame = FrameGetObject(frameId);
    Frame* sibling = siblingId ? FrameGetObject(siblingId) : nullptr;
    if (!frame || (siblingId && !sibling))
        return;
    FrameRel* parent = frame->relation.parent;
    ASSERT(parent);
    ASSERT_TEXT(!sibling || sibling->relation.parent == parent, "!sibling || sibling->relation.GetParent() == parent");
    if (!parent || (sibling && sibling->relation.parent != parent) || sibling == frame)
        return;
    FrameRel* sib = sibling ? &sibling->relation : nullptr;
    ++parent->childEdits;
    if (where == 0)
        parent->childList.Link(&frame->relation, LIST_LINK_AFTER, sib);
    else if (where == 1)
        parent->childList.Link(&frame->relation, LIST_LINK_BEFORE, sib);
}

// ---- walks with a marker ----------------------------------------------------

Frame* FrameChildWalk::Step(unsigned relation) {
    // The marker is linked into the parent's list beside the frame last returned, so the walk
    // holds its place without pointing at that frame. With A, B, C and the marker after B, B may
    // be destroyed during its visit and the next step still finds C.
    bool depth = IsDepthRelation(relation);
    TList<FrameRel>& list = depth ? m_parent->relation.depthList : m_parent->relation.childList;
    CBaseLink& link = depth ? m_marker.depthLink : m_marker.childLink;
    bool start = relation == FRAME_RELATION_DEPTH_FIRST || relation == FRAME_RELATION_CHILD_FIRST ||
                 relation == FRAME_RELATION_CHILD_LAST || relation == FRAME_RELATION_DEPTH_LAST;
    // A start relation drops the old place, so a walk can be begun again at any time.
    if (start)
        link.Unlink();
    ASSERT_TEXT(start || link.IsLinked(), "marker");
    if (!start && !link.IsLinked())
        return nullptr;
    FrameRel* r = Query(m_parent, relation, &m_marker, true);
    if (!r)
        return nullptr;
    bool after = relation == FRAME_RELATION_DEPTH_FIRST || relation == FRAME_RELATION_CHILD_FIRST ||
                 relation == FRAME_RELATION_DEPTH_NEXT || relation == FRAME_RELATION_CHILD_NEXT;
    // Forward steps put the marker after the frame and backward steps before it, so the next step
    // the same way goes beyond it. Turning round returns the same frame once more: from A, marker,
    // B a previous step gives A.
    list.Link(&m_marker, after ? LIST_LINK_AFTER : LIST_LINK_BEFORE, r);
    return r->frame;
}

// Running off the end leaves the marker in the list, so it is taken out here. Both links are
// cleared because a walk may have used either order.
void FrameChildWalk::End() {
    m_marker.childLink.Unlink();
    m_marker.depthLink.Unlink();
}
