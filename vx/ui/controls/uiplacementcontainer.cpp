/*
 * Holds child frames at one edge, corner or centre of a container and picks that spot again as the
 * container moves. Creation stores an anchor word; a move replaces it when the nearest-edge choice
 * differs and asks for a new layout; layout turns the word into margin flags and applies them to
 * the children in turn. Items are made, destroyed and looked up by child code through control
 * messages. The anchor word is the one piece of state kept here, as the children live in the frame
 * tree.
 */
#include "vx/ui/controls/uiplacementcontainer.h"

#include "base/rtl/err.h"
#include "engine/frame/frinput.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uictlbase.h"

namespace {

constexpr uint32_t ANCHORS_H = FRAME_ANCHOR_LEFT | FRAME_ANCHOR_RIGHT;
constexpr uint32_t ANCHORS_V = FRAME_ANCHOR_BOTTOM | FRAME_ANCHOR_TOP;

// The margins placement of the anchor word: an axis without a bit centres.
uint32_t PlaceFlags(uint32_t anchors) {
    // Left wins over right and bottom over top when both bits of an axis are set.
    uint32_t flags = 0;
    if (anchors & FRAME_ANCHOR_LEFT)
        flags |= FRAME_MARGINS_LEFT;
    else if (anchors & FRAME_ANCHOR_RIGHT)
        flags |= FRAME_MARGINS_RIGHT;
    if (anchors & FRAME_ANCHOR_BOTTOM)
        flags |= FRAME_MARGINS_BOTTOM;
    else if (anchors & FRAME_ANCHOR_TOP)
        flags |= FRAME_MARGINS_TOP;
    // One centre flag serves both axes: left alone gives left plus centre, left with top gives no
    // centre flag, and 0 gives centre alone.
    if (!(anchors & ANCHORS_H) || !(anchors & ANCHORS_V))
        flags |= FRAME_MARGINS_CENTER;
    return flags;
}

class PlacementContainer : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        // A word, never a pointer: a procedure standing on the container
        // hands it 0 unless it means an anchor word.
        m_anchors = create ? (uint32_t)create->createParam & (ANCHORS_H | ANCHORS_V) : 0;
        FrameSetMouseFlags(frameId, 0, ~0u);
    }
    void OnMoved(const FrameMsgResized* r) override {
        if (!r)
            return;
        const uint32_t anchors = UiChooseAnchor(Vec2{r->x, r->y}, Vec2{r->width, r->height},
                                                Vec2{r->parentWidth, r->parentHeight}, false);
        // A move that keeps the same nearest edges needs no new layout.
        if (anchors == m_anchors)
            return;
        m_anchors = anchors;
        FrameInvalidateLayout(frameId);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        // Copied because the member cannot be read once a placement has ended the container.
        const FrameId id = frameId;
        const uint32_t flags = PlaceFlags(m_anchors);
        for (FrameId child = FrameGetRelation(id, FRAME_RELATION_CHILD_FIRST, 0); child;) {
            // Placing measures the child, which may end it: find the next one first.
            const FrameId next = FrameGetRelation(id, FRAME_RELATION_CHILD_NEXT, child);
            // Rebuilt for each child, so whatever a placement does to the rectangle cannot shift
            // the next item.
            FrameRectF m = {0, 0, l->width, l->height};
            FrameMarginsPlace(child, flags, &m, nullptr);
            if (!FrameIsValid(id))
                return;
            child = next && FrameIsValid(next) ? next : 0;
        }
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        // Takes the offered size as it is; the items have no say in it.
        if (m && m->result)
            *m->result = Vec2{m->width, m->height};
        Answer(0);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        switch (msgId) {
        case UI_PLACEMENT_MSG_CREATE_ITEM: {
            *answered = true;
            const UiPlacementItem* item = (const UiPlacementItem*)payload;
            if (!ALWAYS_TEXT(item, "item"))
                return 0;
            const FrameId made = FrameCreate(frameId, item->style | UI_PLACEMENT_ITEM_STYLE, item->childCode,
                                             item->proc, item->createParam, nullptr);
            if (reply)
                *(FrameId*)reply = made;
            return 0;
        }
        case UI_PLACEMENT_MSG_DESTROY_ITEM: {
            *answered = true;
            // The payload is the child code itself cast to a pointer, so it must not be
            // dereferenced.
            const FrameId item = FrameGetChild(frameId, (int32_t)(intptr_t)payload);
            if (ALWAYS_TEXT(item, "itemFrame"))
                FrameDestroy(item);
            return 0;
        }
        case UI_PLACEMENT_MSG_GET_ITEM: {
            *answered = true;
            const FrameId item = FrameGetChild(frameId, (int32_t)(intptr_t)payload);
            ASSERT_TEXT(item, "itemFrame");
            if (reply)
                *(FrameId*)reply = item;
            return 0;
        }
        default:
            return 0;
        }
    }

private:
    uint32_t m_anchors = 0;
};

}  // namespace

int32_t UiPlacementContainerProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<PlacementContainer>(hdr, payload, reply);
}
