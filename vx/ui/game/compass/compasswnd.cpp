// The compass window: the dial's parts laid out on every paint and moved
// every frame with the followed character and the camera's facing; the
// flag ring's clicks, the armed flag dragged as the cursor and dropped on
// the dial, a marker or the world; flag keys armed after 0.2 s (a second
// press within it clears that flag); and the party's strokes and pings.
#include "vx/ui/game/compass/compass.h"

#include "vx/ui/game/compass/compasscanvas.h"
#include "vx/ui/game/compass/compassmap.h"
#include "vx/ui/game/compass/compassring.h"
#include "vx/ui/game/compass/compasstargets.h"
#include "vx/ui/game/gmcam.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uitip.h"
#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/mission/mscli.h"
#include "vx/pref/pref.h"

#include "base/rtl/err.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"

#include <math.h>

namespace ICompassWnd {

// The spare tenth of the height leaves room for the ring below the dial.
constexpr float    HEIGHT_PER_WIDTH = 1.1f;
constexpr uint32_t DRAG_KIND_FLAG = 0;
constexpr uint32_t DRAG_FLAGS = 1;
constexpr float    SMOOTH_TIME = 0.5f;
// Compared with the squared length, so it stands for a horizontal length of about 0.032.
constexpr float    FACING_MIN = 0.001f;
constexpr uint32_t MOUSE_FLAGS = 8;
constexpr float    TIP_OFFSET = 12;

bool NorthUp() { return PrefGetFlag(PREF_FLAG_COMPASS_NORTH_UP) != 0; }

// Hero flags 1 to 3 map to entries 0 to 2; a number outside that range falls back to the first
// hero's cursor.
uint32_t CursorArt(uint32_t flag) {
    if (flag == 0)
        return COMPASS_ART_CURSOR_PARTY;
    return COMPASS_ART_CURSOR_HERO[flag >= 1 && flag <= 3 ? flag - 1 : 0];
}

bool Finite(float x, float y) { return isfinite(x) && isfinite(y); }

}  // namespace ICompassWnd
using namespace ICompassWnd;

// Asks by message, so other parts can learn the armed flag from the frame alone. Without an answer
// the result is COMPASS_FLAG_NONE.
uint32_t CompassGetArmedFlag(FrameId compass) {
    uint32_t armed = COMPASS_FLAG_NONE;
    FrameSendMsg(compass, COMPASS_MSG_GET_ARMED_FLAG, nullptr, &armed);
    return armed;
}

// An infinite position means not placed. The position starts out infinite, so a flag whose hero
// does not exist also counts as not placed.
bool CompassIsFlagPlaced(uint32_t flag) {
    MapPoint position = {INFINITY, INFINITY, 0, nullptr};
    if (flag == 0) {
        CharCliMarkedPositionGet(&position);
    } else if (const CharHeroActive* hero = CompassFlagGetHero(flag)) {
        position = hero->point;
    }
    return isfinite(position.x) || isfinite(position.y);
}

namespace ICompassWnd {

// Reads the flag positions directly; the window needs no message to itself for this.
bool AnyPlaced() {
    for (uint32_t n = 0; n < AI_COMMAND_FLAGS; ++n)
        if (CompassIsFlagPlaced(n))
            return true;
    return false;
}

// Arming goes through three fields. A key press sets m_pending, the timer or a click on the ring
// turns that into m_armed, and m_startDrag asks the next Update to start the drag. The drag then
// ends in Drop, which places the flag, or in OnDragSourceEnd, which disarms when no target
// accepted it.
class Compass : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override;
    void OnDestroy() override;
    void OnPaint(const void* payload) override;
    void OnMeasure(const FrameMsgMeasure* measure) override;
    void OnPreRender(const void* payload) override;
    void OnHitTest(const FrameMsgHitTest* test) override;
    void OnButtonDown(const FrameMsgMouse* mouse) override;
    void OnHover(const void* payload) override;
    void OnMouseMove(const FrameMsgMouse* mouse) override;
    void OnButtonUp(const FrameMsgMouse* mouse) override;
    void OnDragSourceEnd(const FrameMsgDragSource* drag) override;
    void OnDragSourceMove(const FrameMsgDragSource* drag) override;
    void OnDrop(const FrameMsgDragTarget* drag) override;
    void OnDragOver(const FrameMsgDragTarget* drag) override;
    void OnTimer(const FrameMsgTimer* timer) override;
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

private:
    void Build(Vec2 size);
    void Update(float elapsed);
    void Disarm();
    void Invalidate() { FrameClearContent(frameId); }
    void ArmByKey(uint32_t flag);
    void ArmTimer();
    void Drop(const FrameMsgDragTarget* drag);
    void ClearTip();
    void Quest(uint32_t questId, float x, float y);
    void FlagChanged(AgentId hero, const MapPoint& position);

    // The flag the next drop places, or COMPASS_FLAG_NONE.
    uint32_t           m_armed = COMPASS_FLAG_NONE;
    // The camera's last usable horizontal direction, of length 1.
    Vec2               m_facing = {0, 1};
    bool               m_startDrag = false;
    // True just while FrameDragStart runs, so that OnDragSourceEnd can tell a replaced drag from
    // an abandoned one.
    bool               m_restarting = false;
    // The flag whose key was pressed and whose timer has not run out yet.
    uint32_t           m_pending = COMPASS_FLAG_NONE;
    // The marker the drag is over, or 0; it saves rebuilding the tip on every move.
    uint32_t           m_hoverMarker = 0;
    // m_centre is the world point in the middle of the dial. It lags behind m_target just for an
    // observer, and m_velocity carries the smoothing from one frame to the next.
    Vec2               m_centre = {0, 0}, m_target = {0, 0}, m_velocity = {0, 0};
    float              m_ringSide = 0;
    FrameRectF         m_dial = {};
    // The parts belong to the window and are made in Build once a size is known. The ring can stay
    // null long after the others exist, because it waits until the party flag is available.
    CompassAiControl*  m_ring = nullptr;
    CompassCanvas*     m_canvas = nullptr;
    CompassModel*      m_model = nullptr;
    CompassMap*        m_minimap = nullptr;
    CompassMarkers*    m_markers = nullptr;
    CompassTargets*    m_targets = nullptr;
    HFrameImageList    m_ringImages = nullptr;
    HFrameImageList    m_flagImages = nullptr;
};

// Loads the images and subscribes, but makes no parts, since these need the dial's rectangle.
void Compass::OnCreate(const FrameMsgCreate*) {
    // The 27 images cover 0 to 23 from CompassRingSlotImage and 24 to 26 for the clear button.
    m_ringImages = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, 7, 18, Coord2u{64, 64}, Coord2u{256, 512},
                                               UiArtName(COMPASS_ART_RING_IMAGES).c_str(), 27);
    m_flagImages = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, 7, 18, Coord2u{32, 32}, Coord2u{128, 64},
                                               UiArtName(COMPASS_ART_FLAG_IMAGES).c_str(), 8);
    FrameMsgSubscribe(frameId, FRAME_MSG_PRE_RENDER);
    UiMsgSubscribe<UI_MSG_COMPASS_DRAW>(frameId);
    UiMsgSubscribe<UI_MSG_COMPASS_POINT>(frameId);
    UiMsgSubscribe<UI_MSG_PARTY_CALLED_TARGET>(frameId);
    // This and the next four messages have no branch of their own in OnUiMsg. They reach its
    // closing Invalidate, and the repaint lets Build create a ring that was not available before.
    UiMsgSubscribe<UI_MSG_PARTY_HENCHMAN_ADD>(frameId);
    UiMsgSubscribe<UI_MSG_PARTY_HENCHMAN_REMOVE>(frameId);
    UiMsgSubscribe<UI_MSG_PARTY_HERO_ADD>(frameId);
    UiMsgSubscribe<UI_MSG_PARTY_HERO_REMOVE>(frameId);
    UiMsgSubscribe<UI_MSG_PARTY_FLAGS_CHANGED>(frameId);
    UiMsgSubscribe<UI_MSG_MAP_EXPLORED>(frameId);
    UiMsgSubscribe<UI_MSG_MARKER_CHANGED>(frameId);
    UiMsgSubscribe<UI_MSG_HERO_COMMAND_MOVE>(frameId);
    UiMsgSubscribe<UI_MSG_POSITION_MARKED>(frameId);
    UiMsgSubscribe<UI_MSG_QUEST_ADDED>(frameId);
    UiMsgSubscribe<UI_MSG_QUEST_ACTIVE_CLEARED>(frameId);
    UiMsgSubscribe<UI_MSG_QUEST_ACTIVE_CHANGED>(frameId);
    UiMsgSubscribe<UI_MSG_QUEST_REMOVED>(frameId);
    UiMsgSubscribe<UI_MSG_QUEST_UPDATED>(frameId);
    UiMsgSubscribe<UI_MSG_QUEST_MARKER_SET>(frameId);
    FrameSetMouseFlags(frameId, MOUSE_FLAGS, 0);
}

// The parts go before the image lists, so that none outlives a list it was given. Each may still
// be null here, for instance when the window was never painted.
void Compass::OnDestroy() {
    FrameMsgUnsubscribe(frameId, FRAME_MSG_PRE_RENDER);
    FrameKillTimer(frameId, COMPASS_ARM_TIMER);
    CompassCanvasDestroy(m_canvas);
    CompassModelDestroy(m_model);
    CompassMapDestroy(m_minimap);
    CompassTargetsDestroy(m_targets);
    CompassMarkersDestroy(m_markers);
    CompassRingDestroy(m_ring);
    m_canvas = nullptr, m_model = nullptr, m_minimap = nullptr, m_targets = nullptr, m_markers = nullptr;
    m_ring = nullptr;
    if (m_ringImages)
        HandleClose(m_ringImages);
    if (m_flagImages)
        HandleClose(m_flagImages);
    m_ringImages = m_flagImages = nullptr;
}

// Shrinks the offered size to the fixed proportion. 200 x 200 is too low for its width and becomes
// about 181.8 x 200; 100 x 200 is too high and becomes 100 x 110. A size that already fits is
// returned unchanged, without rounding.
void Compass::OnMeasure(const FrameMsgMeasure* m) {
    if (!m || !m->result)
        return;
    const float w = m->width, h = m->height;
    if (h < w * HEIGHT_PER_WIDTH)
        *m->result = {h / HEIGHT_PER_WIDTH, h};
    else if (w < h / HEIGHT_PER_WIDTH)
        *m->result = {w, w * HEIGHT_PER_WIDTH};
    else
        *m->result = {w, h};
    Answer(0);
}

void Compass::OnPaint(const void*) {
    Vec2 pos = {0, 0}, size = {0, 0}, parent = {0, 0};
    uint32_t anchors = 0;
    FrameGetLayoutInfo(frameId, &pos, &size, &parent, &anchors);
    Build(size);
}

// The dial is the top square of the frame; the ring works in its own
// square from the origin.
void Compass::Build(Vec2 size) {
    // For a frame of 200 x 220, s is 200: the dial spans 20 to 220 in height, while the ring's
    // square spans 0 to 200 and so reaches 20 below the dial.
    const float w = size.x, h = size.y;
    if (!(w > 0) || !(h > 0))
        return;
    const float s = fminf(h / HEIGHT_PER_WIDTH, w);
    // When the proportion is exact, the width is used as it is instead of a quotient that could be
    // off by rounding.
    m_dial = {0, h - s, w * HEIGHT_PER_WIDTH == h ? w : h / HEIGHT_PER_WIDTH, h};
    m_ringSide = s;
    // Once made, the ring stays until the window is destroyed. If its flags become unavailable
    // later, its slots are painted with their unavailable images instead.
    if (m_ring)
        CompassRingSetSize(m_ring, Vec2{s, s});
    else if (CompassRingAvailable(0))  // the party flag's rule: off outposts, with heroes or henchmen
        m_ring = CompassRingCreate(Vec2{s, s}, m_ringImages);
    // Each remaining part is created on the first paint and afterwards just given the new
    // rectangle, so what it holds survives a repaint.
    if (m_markers)
        CompassMarkersSetDialRect(m_markers, m_dial);
    else
        m_markers = CompassMarkersCreate(m_dial);
    if (m_model)
        CompassModelSetDialRect(m_model, m_dial);
    else
        m_model = CompassModelCreate(m_dial);
    if (m_minimap)
        CompassMapSetDialRect(m_minimap, m_dial);
    else
        m_minimap = CompassMapCreate(m_dial);
    if (m_targets)
        CompassTargetsSetDialRect(m_targets, m_dial);
    else
        m_targets = CompassTargetsCreate(frameId, m_dial);
    if (m_canvas)
        CompassCanvasSetDialRect(m_canvas, m_dial);
    else
        m_canvas = CompassCanvasCreate(frameId, m_dial, m_flagImages);
    // Positions the parts before their models are added, so that newly made ones do not appear
    // unplaced. Zero elapsed time keeps a repaint from advancing the animation.
    Update(0);
    CompassRingPaint(m_ring, frameId);
    CompassMarkersAddModels(m_markers, frameId);
    CompassCanvasAddModels(m_canvas);
    CompassModelAddModels(m_model, frameId);
    CompassMapAddModels(m_minimap, frameId);
    CompassTargetsAddModels(m_targets, frameId);
}

// A missing, negative or non-finite frame time counts as zero, so it cannot upset the smoothing of
// the centre.
void Compass::OnPreRender(const void* payload) {
    const float dt = payload ? *(const float*)payload : 0;
    Update(isfinite(dt) && dt > 0 ? dt : 0);
}

// Runs every frame and once per paint. It starts a requested drag first, then finds the centre and
// the facing, and passes the same centre and rotation to the parts so that their layers line up.
void Compass::Update(float elapsed) {
    if (m_startDrag) {
        // Cleared before the drag starts, so one request starts one drag.
        m_startDrag = false;
        // A drag still running ends first: its end must not disarm the new flag.
        m_restarting = true;
        FrameDragStart(frameId, 0, DRAG_FLAGS, DRAG_KIND_FLAG, nullptr, 0);
        m_restarting = false;
        Invalidate();
    }
    // The parts are made together in Build, so the map stands for them here: before the first
    // paint there is nothing to move.
    if (!m_minimap)
        return;
    const AgentId focus = AvGetControlledAgent();
    CharMarker marker;
    // The controlled character comes first, then the followed marker. With neither, m_target keeps
    // its last value and the dial stays where it was.
    if (focus && AvValidate(focus)) {
        Vec3 at = {};
        AvGetPosition(&at, focus);
        m_target = {at.x, at.y};
    } else if (const uint32_t followed = AvGetFollowedMarker(); followed && CharCliMarkerGet(followed, &marker)) {
        m_target = {marker.position.x, marker.position.y};
    }
    // An observer's view may jump between characters, so there the centre glides towards the
    // target; otherwise it follows at once.
    if (MissionCliIsObserver())
        m_centre = MathSmoothDamp2d(m_centre, m_target, &m_velocity, SMOOTH_TIME, elapsed);
    else
        m_centre = m_target;
    float eye[3] = {}, target[3] = {}, fov = 0;
    GmCamGetView(eye, target, &fov);
    const float lx = target[0] - eye[0], ly = target[1] - eye[1], l2 = lx * lx + ly * ly;
    // A camera looking almost straight down has no usable horizontal direction, and dividing by
    // its length would give noise; the last facing is kept instead. A direction of (3, 4) gives k
    // = 0.2 and a facing of (0.6, 0.8).
    if (l2 > FACING_MIN && isfinite(l2)) {
        const float k = 1 / sqrtf(l2);
        m_facing = {lx * k, ly * k};
    }
    // {0, 1} leaves the dial unturned. The targets still receive the true facing as well, for the
    // player's arrow.
    const Vec2 rotation = NorthUp() ? Vec2{0, 1} : m_facing;
    CompassCanvasUpdate(m_canvas, m_centre, rotation);
    CompassModelUpdate(m_model, rotation);
    CompassMapUpdate(m_minimap, m_centre, rotation);
    CompassTargetsUpdate(m_targets, m_centre, rotation, m_facing, elapsed);
    CompassMarkersUpdate(m_markers, m_centre, rotation);
}

// The band and the markers claim the point before the canvas is asked. If neither matches and
// there is no canvas yet, the caller's result is left untouched.
void Compass::OnHitTest(const FrameMsgHitTest* test) {
    if (!test || !test->result)
        return;
    const Vec2 p = test->point;
    if ((m_ring && CompassRingOnBand(p, Vec2{m_ringSide, m_ringSide})) ||
        (m_markers && CompassMarkersFindAt(m_markers, p, nullptr)))
        *test->result = 1;
    else if (m_canvas)
        *test->result = CompassCanvasHitTest(m_canvas, p) ? 1 : 0;
    Answer(0);
}

// A press on the band is left for OnButtonUp, where the ring acts on release. Elsewhere the first
// button begins a stroke on the canvas.
void Compass::OnButtonDown(const FrameMsgMouse* mouse) {
    if (!mouse || mouse->button != 0 || !Finite(mouse->x, mouse->y))
        return;
    const Vec2 p = {mouse->x, mouse->y};
    if (m_ring && CompassRingOnBand(p, Vec2{m_ringSide, m_ringSide}))
        return;
    CompassCanvasStrokeBegin(m_canvas, p);
}

// A null payload means the mouse has left; any other is ignored, since OnMouseMove keeps the hover
// up to date.
void Compass::OnHover(const void* payload) {
    if (payload)
        return;
    CompassRingLeave(m_ring, frameId);
    Invalidate();
}

void Compass::OnMouseMove(const FrameMsgMouse* mouse) {
    if (!mouse || !Finite(mouse->x, mouse->y))
        return;
    const Vec2 p = {mouse->x, mouse->y};
    CompassRingHover(m_ring, frameId, p);
    CompassCanvasStrokeExtend(m_canvas, p);
}

// Decides what a release on the ring does to the armed flag, then ends the stroke in every case,
// whether or not there is a ring.
void Compass::OnButtonUp(const FrameMsgMouse* mouse) {
    if (!mouse || !Finite(mouse->x, mouse->y))
        return;
    const Vec2 p = {mouse->x, mouse->y};
    // A click overrides a flag key still waiting for its timer, which would otherwise change the
    // armed flag just after it.
    m_pending = COMPASS_FLAG_NONE;
    FrameKillTimer(frameId, COMPASS_ARM_TIMER);
    if (m_ring) {
        bool clear = false;
        uint32_t slot = CompassRingClassify(p, Vec2{m_ringSide, m_ringSide}, AnyPlaced(), &clear);
        const bool refused = slot != COMPASS_RING_NONE && !CompassRingAvailable(slot);
        if (refused) {
            slot = COMPASS_FLAG_NONE;
        } else if (clear) {
            CompassCanvasClearFlags(m_canvas, COMPASS_FLAG_NONE);
            slot = COMPASS_FLAG_NONE;
        } else if (slot == COMPASS_RING_NONE) {
            FrameDragCancel();
            // From here on slot holds the new armed flag, so the ring's own "none" value must be
            // replaced by COMPASS_FLAG_NONE before it reaches m_armed.
            slot = COMPASS_FLAG_NONE;
        } else if (m_armed == COMPASS_FLAG_NONE) {
            // A drag is requested just when nothing was armed. With flag 1 armed and a release on
            // slot 2, m_armed changes to 2 and no new drag is requested.
            m_startDrag = true;
        }
        m_armed = slot;
        Invalidate();
    }
    CompassCanvasStrokeEnd(m_canvas, p);
}

// Resets m_hoverMarker along with the tip; otherwise the next drag over the same marker would find
// it unchanged and show no tip.
void Compass::ClearTip() {
    m_hoverMarker = 0;
    CompassMarkersSetHover(m_markers, 0);
    FrameClearTip(frameId);
}

void Compass::OnDragSourceEnd(const FrameMsgDragSource* drag) {
    if (!drag || drag->kind != DRAG_KIND_FLAG)
        return;
    FrameClearCursor(frameId);
    ClearTip();
    // An accepted drag leaves m_armed to Drop, which may have armed another flag. An end caused by
    // Update starting a new drag must not disarm either.
    if (!drag->accept && !m_restarting) {
        m_armed = COMPASS_FLAG_NONE;
        Invalidate();
    }
}

// Chosen again on every move, so the cursor follows a change of the armed flag during the drag.
// With no flag armed over an accepting target, art is 0 and the cursor stays as it is.
void Compass::OnDragSourceMove(const FrameMsgDragSource* drag) {
    if (!drag || drag->kind != DRAG_KIND_FLAG)
        return;
    const uint32_t art = !drag->accept ? COMPASS_ART_CURSOR_REFUSED
                         : m_armed < AI_COMMAND_FLAGS ? CursorArt(m_armed)
                                                     : 0;
    if (art)
        FrameSetCursorArtHotspot(frameId, UiArtName(art).c_str(), 0, 0);
}

void Compass::OnDragOver(const FrameMsgDragTarget* drag) {
    if (!drag)
        return;
    // The answer is given for every drag, so that other kinds are refused rather than left
    // undecided.
    if (drag->accept)
        *drag->accept = drag->kind == DRAG_KIND_FLAG ? 1 : 0;
    if (drag->kind != DRAG_KIND_FLAG)
        return;
    const Vec2 p = {drag->x, drag->y};
    // Keeps the ring's buttons highlighted during a drag as they are during a plain mouse move.
    if (Finite(p.x, p.y))
        CompassRingHover(m_ring, frameId, p);
    const uint32_t marker = m_markers && Finite(p.x, p.y) ? CompassMarkersFindAt(m_markers, p, nullptr) : 0;
    CompassMarkersSetHover(m_markers, marker);
    if (marker == m_hoverMarker)
        return;
    m_hoverMarker = marker;
    CharMarker record;
    // No marker, one that can no longer be read, or one without a name: the old tip is removed.
    if (!marker || !CharCliMarkerGet(marker, &record) || !record.name) {
        FrameClearTip(frameId);
        return;
    }
    UiTipSetText(frameId, 0, record.name);
    const Vec2 origin = FrameMapPoint(frameId, Vec2{0, 0}, 0), screen = FrameGetScreenSize();
    // The tip is pushed towards the middle of the screen. A compass in the lower left gets flags
    // 10 - 7 = 3 and the offset (12, 12); one in the upper right gets 12 and (-12, -12).
    const bool left = origin.x < screen.x / 2, upper = origin.y > screen.y / 2;
    uint32_t flags = left ? 10 : 12;
    Vec2 offset = {left ? TIP_OFFSET : -TIP_OFFSET, upper ? -TIP_OFFSET : TIP_OFFSET};
    if (!upper)
        flags -= 7;
    FrameSetTipPlacement(frameId, 3, flags, offset);
}

void Compass::OnDrop(const FrameMsgDragTarget* drag) {
    if (drag)
        Drop(drag);
}

// The order of the tests is the priority: a refused slot, a double click, the clear button, a
// slot, a marker, and last the open dial. Every branch after the first check ends disarmed, except
// a drop on a different slot, which arms that one.
void Compass::Drop(const FrameMsgDragTarget* drag) {
    if (!m_ring || !Finite(drag->x, drag->y))
        return;
    const Vec2 p = {drag->x, drag->y};
    bool clear = false;
    const uint32_t slot = CompassRingClassify(p, Vec2{m_ringSide, m_ringSide}, AnyPlaced(), &clear);
    if (slot != COMPASS_RING_NONE && !CompassRingAvailable(slot)) {
        Disarm();
        return;  // a refused drop stops here
    }
    // A double click on a slot clears that slot's flag; anywhere else it clears them all.
    if (drag->doubleClick & 1) {
        CompassCanvasClearFlags(m_canvas, slot == COMPASS_RING_NONE ? COMPASS_FLAG_NONE : slot);
        Disarm();
        return;
    }
    if (clear) {
        CompassCanvasClearFlags(m_canvas, COMPASS_FLAG_NONE);
        Disarm();
        return;
    }
    if (slot != COMPASS_RING_NONE) {
        // Dropping a flag on its own button puts it away. Another button swaps to that flag and
        // requests a fresh drag, because this drop ends the current one.
        if (slot == m_armed) {
            m_armed = COMPASS_FLAG_NONE;
        } else {
            m_armed = slot;
            m_startDrag = true;
        }
        Invalidate();
        return;
    }
    CharMarker record;
    if (const uint32_t marker = m_markers ? CompassMarkersFindAt(m_markers, p, nullptr) : 0) {
        // The flag takes the marker's own position and plane, not the point under the cursor, so a
        // drop slightly off the icon still lands on the marker.
        if (m_armed < AI_COMMAND_FLAGS && CharCliMarkerGet(marker, &record))
            CompassFlagSend(m_armed, MapPoint{record.position.x, record.position.y, record.position.plane, nullptr});
        Disarm();
        return;
    }
    // Comes before Disarm: the call is given just the point, and the armed flag is still available
    // from the window while it runs.
    CompassCanvasPlaceAtDial(m_canvas, p);
    Disarm();
}

void Compass::Disarm() {
    m_armed = COMPASS_FLAG_NONE;
    Invalidate();
}

// COMPASS_FLAG_NONE cancels whatever is armed. A first press of a flag's key just starts the
// timer, and ArmTimer does the arming, which leaves time for a second press to mean clear.
void Compass::ArmByKey(uint32_t flag) {
    if (flag == COMPASS_FLAG_NONE) {
        FrameKillTimer(frameId, COMPASS_ARM_TIMER);
        if (m_armed != COMPASS_FLAG_NONE) {
            Disarm();
            FrameDragCancel();
            m_pending = COMPASS_FLAG_NONE;
        }
        return;
    }
    if (!m_ring)
        return;
    ASSERT_TEXT(flag < AI_COMMAND_FLAGS, "aiFlag < AI_COMMAND_FLAGS");
    if (flag >= AI_COMMAND_FLAGS || !CompassRingAvailable(flag))
        return;
    // Stopped before either outcome, so a press of another key starts the wait afresh for that
    // flag.
    FrameKillTimer(frameId, COMPASS_ARM_TIMER);
    // The second press of the same key. It clears the flag if it is placed; if not, the two
    // presses cancel out and nothing is armed.
    if (flag == m_pending) {
        if (CompassIsFlagPlaced(flag)) {
            CompassCanvasClearFlags(m_canvas, flag);
            Disarm();
            FrameDragCancel();
        }
        m_pending = COMPASS_FLAG_NONE;
        return;
    }
    FrameSetTimer(frameId, COMPASS_ARM_TIMER, COMPASS_ARM_SECONDS);
    m_pending = flag;
}

// Toggles the waiting flag: pressing the key of the armed flag puts it away, any other replaces
// it. With flag 1 armed and 2 waiting, m_armed becomes 2 and the running drag goes on; a drag is
// requested just when nothing was armed.
void Compass::ArmTimer() {
    FrameKillTimer(frameId, COMPASS_ARM_TIMER);
    if (m_pending == COMPASS_FLAG_NONE)
        return;
    if (m_armed == m_pending) {
        Disarm();
        FrameDragCancel();
    } else {
        if (m_armed == COMPASS_FLAG_NONE)
            m_startDrag = true;
        m_armed = m_pending;
        Invalidate();
    }
    m_pending = COMPASS_FLAG_NONE;
}

void Compass::OnTimer(const FrameMsgTimer* timer) {
    if (timer && timer->code == COMPASS_ARM_TIMER)
        ArmTimer();
}

// Sets *answered for the messages it knows and returns early for the rest, so that those still
// count as unhandled. Replies are optional: a null reply is skipped.
int32_t Compass::OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) {
    uint32_t* out = (uint32_t*)reply;
    switch (msgId) {
    case COMPASS_MSG_PLACE_FLAG_AT_SCREEN: {
        const bool armed = m_armed != COMPASS_FLAG_NONE;
        // Reports whether a flag was armed before the placement disarms it, so the sender can tell
        // whether its point was used.
        if (out)
            *out = armed;
        if (armed && payload) {
            // The placement runs while m_armed still names the flag, since the call is not told
            // which one to place.
            CompassCanvasPlaceAtScreen(m_canvas, *(const Vec2*)payload);
            m_armed = COMPASS_FLAG_NONE;
            Invalidate();
        }
        break;
    }
    case COMPASS_MSG_PLACE_FLAG_AT:
        if (m_armed != COMPASS_FLAG_NONE && payload) {
            CompassCanvasPlaceAtWorld(m_canvas, *(const Vec2*)payload);
            m_armed = COMPASS_FLAG_NONE;
            Invalidate();
        }
        break;
    case COMPASS_MSG_IS_FLAG_ARMED:
        if (out)
            *out = m_armed != COMPASS_FLAG_NONE;
        break;
    case COMPASS_MSG_SHOW_ROUTE:
        if (const CompassRoute* route = (const CompassRoute*)payload)
            CompassCanvasShowRoute(m_canvas, route->count, route->points);
        break;
    case COMPASS_MSG_ARM_FLAG:
        if (payload)
            ArmByKey(*(const uint32_t*)payload);
        break;
    case COMPASS_MSG_CLEAR_FLAGS:
        CompassCanvasClearFlags(m_canvas, COMPASS_FLAG_NONE);
        m_armed = COMPASS_FLAG_NONE;
        Invalidate();
        FrameDragCancel();
        break;
    case COMPASS_MSG_GET_ARMED_FLAG:
        if (out)
            *out = m_armed;
        break;
    case COMPASS_MSG_IS_FLAG_PLACED:
        // The payload is the flag number itself, matching how the ring sends it.
        if (out)
            *out = CompassIsFlagPlaced((uint32_t)(uintptr_t)payload);
        break;
    case COMPASS_MSG_GET_PARTS:
        // Lends out the parts' pointers. They still belong to the window, and any of them may be
        // null before Build has made it.
        if (reply)
            *(CompassParts*)reply = {m_ring, m_canvas, m_markers, m_targets};
        break;
    default: return 0;
    }
    *answered = true;
    return 0;
}

// While some quest is active, news about any other is ignored; when none is reported as active,
// the given quest is taken. A position that is not finite means there is no place to show, so the
// marker is removed.
void Compass::Quest(uint32_t questId, float x, float y) {
    if (!m_targets)
        return;
    uint32_t active = 0;
    MapPoint position = {};
    uint32_t mapId = 0;
    if (CharCliQuestGetActive(&active, &position, &mapId) && active != questId)
        return;
    if (Finite(x, y))
        CompassTargetsSetQuest(m_targets, questId, Vec2{x, y}, true);
    else
        CompassTargetsClearQuest(m_targets);
}

// hero is 0 for the party flag. Whether the flag stands on a visible marker is worked out here,
// because the canvas does not hold the markers.
void Compass::FlagChanged(AgentId hero, const MapPoint& position) {
    const bool onMarker =
        m_markers && CompassMarkersFlagOnMarker(m_markers, Vec2{position.x, position.y}) != 0;
    CompassCanvasSetFlag(m_canvas, hero, position, onMarker);
    Invalidate();
}

// UiMsgPayload gives a pointer just for its own message, so the chain works as a switch with typed
// payloads. The order matters at the end: whatever matches no earlier branch is treated as a party
// change and repaints the window.
int32_t Compass::OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) {
    if (const UiMsgCompassDraw* m = UiMsgPayload<UI_MSG_COMPASS_DRAW>(msgId, payload))
        CompassCanvasStrokeAdd(m_canvas, m->a, m->b, m->knotCount, m->knots);
    else if (const UiMsgCompassPoint* m = UiMsgPayload<UI_MSG_COMPASS_POINT>(msgId, payload))
        CompassCanvasPingPoint(m_canvas, m->x, m->y, m->value);
    else if (const UiMsgPartyCalledTarget* m = UiMsgPayload<UI_MSG_PARTY_CALLED_TARGET>(msgId, payload))
        CompassCanvasPingAgent(m_canvas, m->target);
    else if (const UiMsgHeroCommandMove* m = UiMsgPayload<UI_MSG_HERO_COMMAND_MOVE>(msgId, payload))
        FlagChanged(m->agent, MapPoint{m->x, m->y, m->plane, nullptr});
    else if (const MapPoint* m = UiMsgPayload<UI_MSG_POSITION_MARKED>(msgId, payload))
        FlagChanged(0, *m);
    else if (msgId == UI_MSG_MAP_EXPLORED)
        CompassMarkersRefresh(m_markers);
    else if (const UiMsgMarker* m = UiMsgPayload<UI_MSG_MARKER_CHANGED>(msgId, payload))
        CompassMarkersChange(m_markers, m->markerId);
    else if (msgId == UI_MSG_QUEST_ADDED || msgId == UI_MSG_QUEST_ACTIVE_CHANGED || msgId == UI_MSG_QUEST_UPDATED ||
             msgId == UI_MSG_QUEST_MARKER_SET) {
        if (const UiMsgQuest* q = (const UiMsgQuest*)payload)
            Quest(q->questId, q->x, q->y);
    } else if (msgId == UI_MSG_QUEST_ACTIVE_CLEARED)
        CompassTargetsClearQuest(m_targets);
    else if (const UiMsgQuestId* m = UiMsgPayload<UI_MSG_QUEST_REMOVED>(msgId, payload)) {
        // Removing a quest other than the one shown must leave the marker alone.
        if (m_targets && CompassTargetsGetQuestId(m_targets) == m->questId)
            CompassTargetsClearQuest(m_targets);
    } else
        Invalidate();  // the party changed: the ring's buttons may have
    return 0;
}

}  // namespace ICompassWnd

// The frame procedure for the window; it hands each message to the frame's Compass instance, whose
// On... methods do the work.
int32_t CompassProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Compass>(hdr, payload, reply);
}
