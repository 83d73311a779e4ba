/*
 * Covers a window with a frame by which the player moves and sizes it with the mouse or the arrow
 * keys, and stores the result in the window's preference. Synchronise puts the overlay over the
 * window; in the other direction Follow and OnKeyDown place the window, and Store records it.
 * PlacementRect reads a rectangle out of a placement, and UiCtlPlaceAnchors picks the anchors for
 * setting one. When the window has no size yet or its preference changed elsewhere, the overlay
 * catches up on the timing broadcast; a drag (m_handle) or its own store (m_storing) holds off the
 * catching up with the preference.
 */
#include "vx/ui/controls/uictlplace.h"

#include "base/rtl/err.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "vx/pref/pref.h"
#include "vx/ui/uictlbase.h"

#include <math.h>

namespace {

constexpr unsigned OVERLAY_LAYER_OUTLINE = 0, OVERLAY_LAYER_TITLE = 3;
constexpr uint32_t SOLID = 0xFFFFFFFF;
// A window more than this much smaller or larger than its overlay (squared
// differences of width and height) shows the overlay's own outline too.
constexpr float SIZE_MISMATCH = 64;
constexpr uint32_t KEY_DOWN = 28, KEY_LEFT = 29, KEY_RIGHT = 30, KEY_UP = 31;
// The mouse flag of a double click.
constexpr uint32_t NC_FLAG_DOUBLE = 0x1;

void AxisRect(bool low, bool high, float d0, float d1, float extent, float* pos, float* size);
// Coordinates 0 and 2 belong to x, 1 and 3 to y. As y grows upwards, the bottom is the low edge
// and the top the high one.
void PlacementRect(const FramePlacement& p, Vec2 parent, Vec2* pos, Vec2* size) {
    AxisRect(p.anchors & FRAME_ANCHOR_LEFT, p.anchors & FRAME_ANCHOR_RIGHT, p.coord[0], p.coord[2], parent.x, &pos->x,
             &size->x);
    AxisRect(p.anchors & FRAME_ANCHOR_BOTTOM, p.anchors & FRAME_ANCHOR_TOP, p.coord[1], p.coord[3], parent.y, &pos->y,
             &size->y);
}

// These handles move the left edge, so the right edge has to stay where it is when the window
// takes another width than proposed.
bool KeepsRight(int32_t h) { return h == FRAME_NC_TOP_LEFT || h == FRAME_NC_BOTTOM_LEFT || h == FRAME_NC_LEFT; }
// These handles move the top edge, so the bottom stays; for the others Follow keeps the top.
bool KeepsBottom(int32_t h) { return h == FRAME_NC_TOP_LEFT || h == FRAME_NC_TOP_RIGHT || h == FRAME_NC_TOP; }

// The handle squares' centres, FRAME_NC_TOP_LEFT first.
void HandlePoints(const FrameRectF& r, Vec2 out[8]) {
    // The order is tied to the FRAME_NC_* values, because OnHitTest turns index i into
    // FRAME_NC_TOP_LEFT + i: the corners clockwise from the top left, then the edge middles
    // clockwise from the top.
    const float mx = (r.x0 + r.x1) / 2, my = (r.y0 + r.y1) / 2;
    out[0] = {r.x0, r.y1};
    out[1] = {r.x1, r.y1};
    out[2] = {r.x1, r.y0};
    out[3] = {r.x0, r.y0};
    out[4] = {mx, r.y1};
    out[5] = {r.x1, my};
    out[6] = {mx, r.y0};
    out[7] = {r.x0, my};
}

FrameRectF Square(Vec2 c) {
    // The centres lie on the outline, so half of each square reaches outside the rectangle.
    const float h = UI_PLACE_HANDLE / 2;
    return FrameRectF{c.x - h, c.y - h, c.x + h, c.y + h};
}

class PlaceOverlay : public UiCtlBase {
    // True exactly while this frame is subscribed to the timing broadcast; Wait and Synchronise
    // change the two together.
    bool       m_waitingForClientPosition = false;
    int32_t    m_windowCode = 0;
    int32_t    m_handle = 0;  // being dragged: FRAME_NC_*, 0 none
    uint32_t   m_pref = 0;
    // The preference as it was when the overlay was created, for a double click to go back to.
    PrefWindow m_recorded = {};
    // Stays false when the create parameter is missing or its preference is out of range;
    // painting, hit tests, keys and drags then do nothing.
    bool       m_valid = false;
    bool       m_storing = false;  // our own change of the preference
    unsigned   m_passesToSkip = 0;

    void OnCreate(const FrameMsgCreate* create) override {
        const UiCtlPlaceCreate* c = create ? (const UiCtlPlaceCreate*)create->createParam : nullptr;
        // Checked before the preference number is used, and a refused overlay subscribes to
        // nothing.
        if (!ALWAYS_TEXT(c && c->pref < PREF_WINDOWS, "createParam"))
            return;
        m_valid = true;
        m_windowCode = c->windowCode;
        m_pref = c->pref;
        PrefGetWindow(m_pref, &m_recorded);
        const FrameId id = frameId;
        Synchronise();
        UiMsgSubscribe<UI_MSG_CUSTOMIZE_END>(id);
        UiMsgSubscribe<UI_MSG_CUSTOMIZE_MODE>(id);
        FrameMsgSubscribe(id, PREF_MSG_WINDOW);
    }

    // Looked up at each use instead of kept, so a window destroyed in the meantime is not touched
    // through an old id. Callers have to test for 0.
    FrameId Window() const { return FrameGetChild(FrameGetParent(frameId), m_windowCode); }

    // Over the window once it has been laid out; else again on each timing
    // pass.  Its rectangle is where it was last put, laid out yet or not.
    void Synchronise() {
        const FrameId id = frameId, window = Window();
        Vec2 pos = {0, 0}, size = {0, 0}, parent = {0, 0};
        if (window)
            FrameGetLayoutInfo(window, &pos, &size, &parent, nullptr);
        if (!window || !(size.x > 0) || !(size.y > 0)) {
            Wait();
            return;
        }
        if (m_waitingForClientPosition)
            FrameMsgUnsubscribe(id, FRAME_MSG_TIMING);
        m_waitingForClientPosition = false;
        FramePlacement placement = {};
        FrameGetPlacement(window, &placement);
        // A placement with the form anchor is not read as edge distances; the laid-out rectangle
        // stands for it.
        if (!(placement.anchors & FRAME_ANCHOR_FORM)) {
            Vec2 putPos, putSize;
            PlacementRect(placement, parent, &putPos, &putSize);
            // A placement that yields no positive size is passed over in favour of the laid-out
            // rectangle.
            if (putSize.x > 0 && putSize.y > 0)
                pos = putPos, size = putSize;
        }
        // The window's style can rule out centring, so it is asked for wherever anchors are
        // chosen.
        const bool centre = !FrameTestStyles(window, UI_PLACE_WINDOW_STYLE_NO_CENTER);
        FrameSetRectAnchored(id, pos, size, UiCtlPlaceAnchors(pos, size, parent, centre));
        FrameClearContent(id);
    }

    void OnTiming(const void*) override {
        if (!ALWAYS_TEXT(m_waitingForClientPosition, "m_waitingForClientPosition"))
            return;
        // With one pass to skip, the first pass only counts down and the second synchronises.
        if (m_passesToSkip) {
            --m_passesToSkip;
            return;
        }
        Synchronise();
    }

    void OnPaint(const void* payload) override {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        const FrameId id = frameId, window = Window();
        if (!p || !window || !m_valid)
            return;
        Vec2 own = {0, 0}, ownSize = {0, 0}, pos = {0, 0}, size = {0, 0};
        FrameGetLayoutInfo(id, &own, &ownSize, nullptr, nullptr);
        FrameGetLayoutInfo(window, &pos, &size, nullptr, nullptr);
        const bool focus = FrameGetFocus() == id;
        const uint32_t color = focus ? UI_PLACE_COLOR_FOCUS : FrameIsMouseOver(id) ? UI_PLACE_COLOR_HOVER : UI_PLACE_COLOR;
        const FrameRectF mine = {0, 0, ownSize.x, ownSize.y};
        if (p->layerFlags & (1u << OVERLAY_LAYER_OUTLINE)) {
            // The window's rectangle in the overlay's own coordinates: a window at x = 120 under
            // an overlay at x = 100 is outlined from 20 on.
            const FrameRectF shown = {pos.x - own.x, pos.y - own.y, pos.x - own.x + size.x, pos.y - own.y + size.y};
            FrameAddColorRect(FrameColorRect{id, shown, color, SOLID, OVERLAY_LAYER_OUTLINE, nullptr});
            const float dw = size.x - ownSize.x, dh = size.y - ownSize.y;
            // A window 6 wider and 6 higher gives 36 + 36 = 72 and the dashed outline appears; 5
            // and 6 give 61 and it does not.
            if (dw * dw + dh * dh > SIZE_MISMATCH)
                FrameAddColorRect(FrameColorRect{id, mine, color, UI_PLACE_DASHED, OVERLAY_LAYER_OUTLINE, nullptr});
            // The squares are shown only with the focus, though OnHitTest finds them without it
            // too.
            if (focus) {
                Vec2 points[8];
                HandlePoints(mine, points);
                for (const Vec2& c : points)
                    FrameAddColorRect(FrameColorRect{id, Square(c), color, SOLID, OVERLAY_LAYER_OUTLINE, nullptr});
            }
        }
        if (p->layerFlags & (1u << OVERLAY_LAYER_TITLE)) {
            const FrameRectF r = {mine.x0 + 1, mine.y0 + 1, mine.x1 + 1, mine.y1 + 1};
            FrameAddText(id, FrameGetTitleText(window), FRAME_TEXT_TO_END, r, 0, FRAME_TEXT_STYLE_DEFAULT, 0,
                         UI_PLACE_COLOR_FOCUS, nullptr, nullptr, OVERLAY_LAYER_TITLE);
        }
    }

    void OnHitTest(const FrameMsgHitTest* test) override {
        if (!test || !test->result || !m_valid)
            return;
        const FrameRectF r = {0, 0, test->size.x, test->size.y};
        Vec2 points[8];
        HandlePoints(r, points);
        // The squares overlap the inside and so are tested first. In a rectangle so small that
        // they overlap each other, the corners win over the edge middles, having the lower
        // indices.
        for (int32_t i = 0; i < 8; ++i) {
            const FrameRectF s = Square(points[i]);
            if (test->point.x >= s.x0 && test->point.x <= s.x1 && test->point.y >= s.y0 && test->point.y <= s.y1) {
                *test->result = FRAME_NC_TOP_LEFT + i;
                Answer(0);
                return;
            }
        }
        // Whatever is inside but on no square counts as the title, so the window can be dragged as
        // a whole from anywhere in it.
        const bool inside = test->point.x >= r.x0 && test->point.x <= r.x1 && test->point.y >= r.y0 &&
                            test->point.y <= r.y1;
        *test->result = inside ? FRAME_NC_TITLE : FRAME_NC_NONE;
        Answer(0);
    }

    void OnKeyDown(const FrameMsgKey* key) override {
        if (!key || !m_valid)
            return;
        const float px = FrameGetPixelSize();
        Vec2 d = {0, 0};
        switch (key->key) {
        // y grows upwards, so down is negative.
        case KEY_DOWN: d.y = -px; break;
        case KEY_LEFT: d.x = -px; break;
        case KEY_RIGHT: d.x = px; break;
        case KEY_UP: d.y = px; break;
        // Other keys leave before the answer is given and are not taken from anyone else.
        default: return;
        }
        Answer(0);
        const FrameId window = Window();
        if (!window)
            return;
        // From where the window was last put, laid out yet or not, so
        // every press counts.
        Vec2 pos = {0, 0}, size = {0, 0}, parent = {0, 0};
        FrameGetLayoutInfo(window, nullptr, nullptr, &parent, nullptr);
        FramePlacement placement = {};
        FrameGetPlacement(window, &placement);
        PlacementRect(placement, parent, &pos, &size);
        pos = {pos.x + d.x, pos.y + d.y};
        const bool centre = !FrameTestStyles(window, UI_PLACE_WINDOW_STYLE_NO_CENTER);
        const uint32_t anchors = UiCtlPlaceAnchors(pos, size, parent, centre);
        // Window and overlay get the same rectangle and anchors at once, so no synchronising has
        // to follow.
        FrameSetRectAnchored(window, pos, size, anchors);
        FrameSetRectAnchored(frameId, pos, size, anchors);
        Store(window);
    }

    void OnFocus(uintptr_t) override { FrameClearContent(frameId); }
    void OnHover(const void*) override { FrameClearContent(frameId); }

    void OnNcState(const FrameMsgNcState* state) override {
        if (!state || !m_valid)
            return;
        const FrameId id = frameId;
        // Compared with the handle held so far, so a repeated report of the same press neither
        // takes the focus again nor restores twice.
        if (state->click && state->click != m_handle) {
            FrameSetFocus(id);
            // A double click on the whole puts the window back where it was
            // when customising began, as it is shown now.
            if ((state->flags & NC_FLAG_DOUBLE) && state->click == FRAME_NC_TITLE) {
                PrefWindow back = m_recorded;
                // The open bit comes from the present visibility and not from the old record, so
                // going back in place does not open or close the window.
                back.flags = (back.flags & ~PREF_WINDOW_OPEN) | (PrefGetWindowVisible(m_pref) ? (uint32_t)PREF_WINDOW_OPEN : 0u);
                // m_storing is left false here, so this change is not passed over as the overlay's
                // own, unlike one made by Store.
                PrefSetWindow(m_pref, back);
            }
        }
        // Set last, because the comparison above needs the previous handle.
        m_handle = state->click;
        if (FrameIsValid(id))
            FrameClearContent(id);
    }

    // The overlay was dragged: the window follows.
    void OnMoved(const FrameMsgResized* moved) override {
        // Without a held handle the move came from the overlay being placed by Synchronise or a
        // key press, and passing it on would push the window in return.
        if (!moved || !m_valid || m_waitingForClientPosition || !m_handle)
            return;
        Follow(Vec2{moved->x, moved->y}, Vec2{moved->width, moved->height}, Vec2{moved->parentWidth, moved->parentHeight});
    }

    // The window takes the overlay's proposed rectangle, as wide and high
    // as it can be there, keeping the edges opposite the handle.
    void Follow(Vec2 proposedPos, Vec2 proposedSize, Vec2 parent) {
        const FrameId window = Window();
        if (!window)
            return;
        Vec2 size = proposedSize;
        // Moving the whole keeps the size, so the window is measured only when an edge or corner
        // is dragged.
        if (m_handle != FRAME_NC_TITLE) {
            const Vec2 measured = FrameMeasure(window, proposedSize);
            // A measure of zero or less leaves the proposed size in force, for each axis by
            // itself.
            if (measured.x > 0)
                size.x = measured.x;
            if (measured.y > 0)
                size.y = measured.y;
        }
        // With the left handle, proposed x = 100 and width 200, a measured width of 240 gives x =
        // 100 + 200 - 240 = 60; the right edge stays at 300.
        const float x = KeepsRight(m_handle) ? proposedPos.x + proposedSize.x - size.x : proposedPos.x;
        // When the top is kept, proposed y = 50 and height 100 with a measured height of 80 give y
        // = 70, and the top stays at 150.
        const float y = KeepsBottom(m_handle) ? proposedPos.y : proposedPos.y + proposedSize.y - size.y;
        const Vec2 pos = {x, y};
        const bool centre = !FrameTestStyles(window, UI_PLACE_WINDOW_STYLE_NO_CENTER);
        FrameSetRectAnchored(window, pos, size, UiCtlPlaceAnchors(pos, size, parent, centre));
        FrameClearContent(frameId);
    }

    void OnNcTrackEnd() override { DragEnded(); }
    void OnNcHoverEnd() override { DragEnded(); }
    // The last step of a drag may not be laid out yet: the window follows
    // where the overlay was put, is stored there, and the overlay snaps to
    // it on the next timing pass.
    void DragEnded() {
        // Both end messages lead here; whichever comes second finds no handle and does nothing.
        if (!m_valid || !m_handle)
            return;
        const FrameId id = frameId, window = Window();
        // While the overlay is still waiting, its rectangle is not the window's, so nothing is
        // applied or stored and only the handle is let go.
        if (window && !m_waitingForClientPosition) {
            FramePlacement placement = {};
            FrameGetPlacement(id, &placement);
            Vec2 parent = {0, 0};
            FrameGetLayoutInfo(id, nullptr, nullptr, &parent, nullptr);
            Vec2 pos, size;
            PlacementRect(placement, parent, &pos, &size);
            Follow(pos, size, parent);
            // Follow needed the handle to know which edges to keep. It is cleared before
            // Synchronise, so the overlay's snap is not taken for another step of the drag.
            m_handle = 0;
            Store(window);
            Synchronise();
        }
        m_handle = 0;
    }
    // passesToSkip: timing passes to let go by first.
    void Wait(unsigned passesToSkip = 0) {
        if (!m_waitingForClientPosition)
            FrameMsgSubscribe(frameId, FRAME_MSG_TIMING);
        m_waitingForClientPosition = true;
        m_passesToSkip = passesToSkip;
    }

    // The overlay is over the window already: its own store needs no catching up.
    void Store(FrameId window) {
        FramePlacement placement = {};
        FrameGetPlacement(window, &placement);
        PrefWindow record = {};
        // The record is made from the window's placement, not the overlay's, so the size the
        // window really took is what gets stored.
        PrefWindowFromPlacement(m_pref, &placement, &record);
        // Covers just the call below, so a preference message arriving during it does not make the
        // overlay wait.
        m_storing = true;
        PrefSetWindow(m_pref, record);
        m_storing = false;
    }

    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        const FrameId id = frameId;
        // The overlay ends itself here; after the destruction no member is read any more.
        if (msgId == UI_MSG_CUSTOMIZE_END) {
            FrameDestroy(id);
        } else if (const UiMsgCustomizeMode* mode = UiMsgPayload<UI_MSG_CUSTOMIZE_MODE>(msgId, payload)) {
            FrameShow(id, mode->on ? 1 : 0);
        } else if (msgId == PREF_MSG_WINDOW && payload) {
            // The window follows its preference and is laid out in the pass
            // after it heard it: catch up with it on the timing after that.
            const PrefMsgWindow* changed = (const PrefMsgWindow*)payload;
            // Another window's preference, a wait under way, a held handle and the overlay's own
            // store are each a reason to stay put.
            if (changed->pref == m_pref && m_valid && !m_waitingForClientPosition && !m_handle && !m_storing)
                Wait(1);
        }
        return 0;
    }
};

// A placement's rectangle in a parent of that size: the frame system's
// distances from the anchored edges read back.
void AxisRect(bool low, bool high, float d0, float d1, float extent, float* pos, float* size) {
    // In a parent 800 wide: both edges with 10 and 20 give position 10, size 770; low with 10 and
    // 210 gives 10 and 200; high with 210 and 10 gives 590 and 200; neither, with 100 and 100
    // about the middle, gives 300 and 200.
    if (low && high) {
        *pos = d0;
        *size = extent - d0 - d1;
    } else if (low) {
        *pos = d0;
        *size = d1 - d0;
    } else if (high) {
        *pos = extent - d0;
        *size = d0 - d1;
    } else {
        *pos = extent / 2 - d0;
        *size = d0 + d1;
    }
}

uint32_t AxisAnchor(float pos, float size, float parent, bool centre, uint32_t low, uint32_t high) {
    const float mid = pos + size / 2;
    // Centring needs the middle in the parent's middle third and the span across its centre line.
    // In a parent of 900, position 350 and size 200 qualify; position 460 and size 100 have their
    // middle at 510 but start past 450, so they do not.
    if (centre && mid > parent / 3 && mid < parent * 2 / 3 && pos < parent / 2 && pos + size > parent / 2)
        return 0;
    // The nearer edge wins: 460 before and 340 after gives the high edge. Equal gaps go to the low
    // one.
    return pos <= parent - (pos + size) ? low : high;
}

}  // namespace

uint32_t UiCtlPlaceAnchors(Vec2 pos, Vec2 size, Vec2 parent, bool centre) {
    // The axes are decided separately, so a window can be centred on one and tied to an edge on
    // the other; 0 means centred on both.
    return AxisAnchor(pos.x, size.x, parent.x, centre, FRAME_ANCHOR_LEFT, FRAME_ANCHOR_RIGHT) |
           AxisAnchor(pos.y, size.y, parent.y, centre, FRAME_ANCHOR_BOTTOM, FRAME_ANCHOR_TOP);
}

int32_t UiCtlPlaceProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<PlaceOverlay>(hdr, payload, reply);
}
