/*
 * Runs the screen that shows one world, as a state machine between a near view, at one map unit
 * per frame unit, and a far view fitted to the screen's shorter side. Size, centre and blend
 * determine the view rectangle, which is cached until one of them changes. The timing message
 * eases the centre, advances a zoom and places the location tags, player picture and inset from
 * that rectangle. These children are found by their codes when needed, not remembered. Travel,
 * from a tag or a dialog, ends in one request function that broadcasts it and starts the timer for
 * closing.
 */
#include "vx/ui/game/map/wmworld.h"

#include "vx/ui/game/map/wminfo.h"
#include "vx/ui/game/map/wmlinks.h"
#include "vx/ui/game/map/wmtags.h"
#include "vx/ui/game/map/wmview.h"
#include "vx/ui/game/map/wmwindow.h"
#include "vx/agentview/avapi.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/constmission.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/mission/mscli.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/game/gmcam.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uilanguage.h"
#include "vx/ui/uilinks.h"
#include "vx/uimsg/uimsg.h"

#include "engine/agent/agent.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grtrans.h"
#include "engine/text/text.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"

#include <math.h>
#include <string.h>

#include <string>

// Blends two views: b = 0 is the world's middle with the fitted scale, b = 1 is the given centre
// at 1:1. For a world 3000 high on a 1000 x 500 frame, fit is 3000 / 500 = 6, so the half sizes
// are 3000 x 1500 at b = 0, 1750 x 875 at b = 0.5 and 500 x 250 at b = 1.
WmRectF WmWorldViewRect(const WmRectF& w, Vec2 size, WmPoint centre, float b) {
    const float worldW = w.x1 - w.x0, worldH = w.y1 - w.y0;
    float fit = 1;
    // An empty size keeps the fit at 1, which avoids dividing by zero.
    if (size.x > 0 && size.y > 0)
        fit = size.y <= size.x ? worldH / size.y : worldW / size.x;
    const WmPoint m = {(w.x0 + w.x1) / 2, (w.y0 + w.y1) / 2};
    const WmPoint c = {m.x * (1 - b) + centre.x * b, m.y * (1 - b) + centre.y * b};
    const float hx = (size.x * b + size.x * fit * (1 - b)) / 2, hy = (size.y * b + size.y * fit * (1 - b)) / 2;
    return {c.x - hx, c.y - hy, c.x + hx, c.y + hy};
}

float WmWorldSmoothStep(float t) {
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return 3 * t * t - 2 * t * t * t;
}

namespace {

constexpr uint32_t STYLE_CLOSE = 0x22100, STYLE_LEAVE = 0x20100, STYLE_MAP_BUTTON = 0x20100;
constexpr uint32_t STYLE_TITLE = 0x4100, STYLE_TAG = 0x100, STYLE_INSET = 0x1300;
constexpr uint32_t TEXT_CLOSE = 40, TEXT_LEAVE = 512, TEXT_MAP = 699, TEXT_TITLE = 688, TEXT_TITLE_OBSERVER = 689;
constexpr uint32_t TEXT_SEPARATOR = 2, TEXT_TITLE_TAIL = 698;
constexpr int32_t  TEXT_STYLE_TITLE = 8;
constexpr uint32_t ART_ARROW = 23867, ART_ZOOM_IN = 52793, ART_ZOOM_OUT = 52795, ART_DRAG = 89821;
constexpr uint32_t MAP_TYPE_GUILD_HALL = 4;
constexpr uint32_t TIMER_CLOSE = 0, TIMER_ZOOM_OUT = 1;
// The square of 3 frame units, so the drag test needs no square root.
constexpr float    CLICK_MOVE_SQUARED = 9;
constexpr float    SMOOTH_SECONDS = 0.25f;
constexpr float    EXPLORED_REFRESH = 52.083332f;
// In frame units; RefreshTags converts them to map units with the current scale.
constexpr float    MARGIN_X = 200, MARGIN_Y = 100;
constexpr float    PLAYER_SIDE = 32;
constexpr float    INSET_GAP = 28;
constexpr float    BUTTON_WIDTH = 120, EDGE = 4;
constexpr uint32_t BUTTON_LEFT = 1, BUTTON_RIGHT = 4;  // held-button bits 0 and 2
constexpr uint32_t MOUSE_FLAGS_OPEN = 0x15;
constexpr uint32_t PREF_FLAG_INSET = 70;
constexpr float    TAG_FADE_IN = 0.16f, TAG_FADE_OUT = 0.08f;

// States are compared by order as well as by equality: OnButtonUp acts on those below
// WM_WORLD_NEAR, and OnLayout culls tags in those below WM_WORLD_FAR. A new state must fit that
// order.
class MapWorld : public UiCtlBase {
public:
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        if (q->style)
            *q->style |= FRAME_STYLE_VIEW;
    }
    void OnCreate(const FrameMsgCreate* create) override {
        m_world = create ? (uint32_t)create->createParam : 0;
        m_view = WmViewInit(m_world, WM_VIEW_SCREEN);
        m_state = WM_WORLD_CREATED;
        m_phase = 3;
        m_t = 1;
        // An unknown world id leaves the rectangle at zero, which also makes the world not
        // zoomable.
        if (const WorldData* row = m_world < WORLDS ? ConstWorldGetData(m_world) : nullptr)
            m_worldRect = {(float)row->area[0], (float)row->area[1], (float)row->area[2], (float)row->area[3]};
        m_zoomable = m_worldRect.x1 - m_worldRect.x0 > WM_WORLD_ZOOMABLE_SIZE ||
                     m_worldRect.y1 - m_worldRect.y0 > WM_WORLD_ZOOMABLE_SIZE;
        FrameSetOwnOpacity(frameId, 1);
        // Comes last because it reads the view, the world rectangle and the zoomable flag set
        // above.
        Setup();
    }
    void OnDestroy() override {
        WmViewDestroy(m_view);
        m_view = nullptr;
    }
    // Just stored; Step hands it to the view with the next timing message.
    void OnOpacity(const float* opacity) override {
        if (opacity)
            m_opacity = *opacity;
    }
    void OnButtonDown(const FrameMsgMouse* m) override {
        if (!m)
            return;
        const Vec2 p = FramePoint({m->x, m->y});
        if (m_state == WM_WORLD_NEAR) {
            // A left press may become a click or a drag. The zoom out waits on a timer, so that
            // OnMouseMove can cancel it when the pointer travels far enough.
            if (m->button == 0) {
                // A drag of 3 units pans on any world; a click that is not
                // a drag zooms out only where the world zooms.
                if (m_zoomable)
                    FrameSetTimer(frameId, TIMER_ZOOM_OUT, WM_WORLD_CLICK_SECONDS);
                m_click = p;
                m_clickPending = true;
            } else if (m->button == 2) {
                StartPan();
            }
        } else if (m_state == WM_WORLD_FAR && m->button == 0) {
            // Must be read before the centre changes, while the far view rectangle still matches
            // what was clicked.
            const WmPoint target = PointFromFrame(p);
            m_state = WM_WORLD_ZOOMING_IN;
            m_t = 0;
            // Phase 2 keeps the far look on the tags until ZoomInStep changes it. State and phase
            // have to be set before the tags are updated, since the look depends on both.
            m_phase = 2;
            TagsLookAndEnable();
            // The centre can jump without a visible leap: the blend is still 0, and at 0 the
            // rectangle ignores the centre.
            SetCentre(target, true);
            const Vec2 s = m_size;
            // The visible rectangle goes straight to the 1:1 area around the clicked point instead
            // of shrinking along with the zoom.
            WmViewSetVisibleRect(m_view, {target.x - s.x / 2, target.y - s.y / 2, target.x + s.x / 2, target.y + s.y / 2});
            FadeTags(1, 0, TAG_FADE_IN);
        }
    }
    void OnMouseMove(const FrameMsgMouse* m) override {
        if (!m)
            return;
        const Vec2 p = FramePoint({m->x, m->y});
        // The first move has no predecessor; seeding both points makes its distance zero.
        if (!m_hoverValid) {
            m_click = m_hover = p;
            m_hoverValid = true;
        }
        // Measured from the press, so a slow drag adds up. An offset of (2, 2) gives 8 and is
        // still a click; (3, 0) gives 9 and starts a pan.
        const float dx = p.x - m_click.x, dy = p.y - m_click.y;
        if (m_state == WM_WORLD_NEAR && (m->buttonState & BUTTON_LEFT) && m_clickPending &&
            dx * dx + dy * dy >= CLICK_MOVE_SQUARED) {
            // Without this the timer would still be running during the pan and could zoom out
            // after it.
            FrameKillTimer(frameId, TIMER_ZOOM_OUT);
            m_clickPending = false;
            StartPan();
        }
        if (m_state == WM_WORLD_PANNING) {
            // Both points use the same view rectangle, and subtracting their difference keeps the
            // map under the pointer. StartPan just above falls into this branch, so the move that
            // begins the pan already shifts the map.
            const WmPoint a = PointFromFrame(p), b = PointFromFrame(m_hover);
            SetCentre({m_current.x - (a.x - b.x), m_current.y - (a.y - b.y)}, true);
            // Step places the player and inset in the near state but not while panning, so the pan
            // does it itself.
            ViewChanged();
            PlacePlayer();
            PlaceInset();
        }
        m_hover = p;
    }
    void OnButtonUp(const FrameMsgMouse* m) override {
        if (!m)
            return;
        // A pan ends when neither the left nor the right button is held. A plain click is still in
        // the near state here and is left to the timer.
        if (m_state < WM_WORLD_NEAR && !(m->buttonState & (BUTTON_LEFT | BUTTON_RIGHT))) {
            m_state = WM_WORLD_NEAR;
            TagsLookAndEnable();
            Cursor(m_zoomable ? ART_ZOOM_OUT : 0);
        }
    }
    void OnTimer(const FrameMsgTimer* t) override {
        if (!t)
            return;
        if (t->code == TIMER_CLOSE) {
            FrameNotify(frameId, WM_WORLD_NOTIFY_CLOSE, 0, 0);
        } else if (t->code == TIMER_ZOOM_OUT && m_state == WM_WORLD_NEAR && m_zoomable) {
            m_clickPending = false;
            StartZoomOut();
        }
    }
    void OnTiming(const void* payload) override {
        const float dt = payload ? *(const float*)payload : 0;
        Step(isfinite(dt) && dt > 0 ? dt : 0);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        // Ignoring empty layouts keeps m_size positive for the divisions elsewhere.
        if (!l || l->width <= 0 || l->height <= 0)
            return;
        const bool changed = l->width != m_size.x || l->height != m_size.y;
        m_size = {l->width, l->height};
        // The centre's limits depend on the frame size, so they are applied again. Using the
        // target ends a glide at its goal.
        if (changed) {
            m_valid = false;
            SetCentre(m_target, true);
        }
        const WmRectF r = ViewRect();
        WmViewSetDrawRect(m_view, r);
        WmViewSetMarkerScale(m_view, MarkerScale());
        if (m_state < WM_WORLD_FAR)
            WmViewSetVisibleRect(m_view, r);
        // The far view keeps the tags of the whole world; nearer states drop those well outside
        // the view.
        RefreshTags(m_state < WM_WORLD_FAR);
        PlaceTags();
        PlacePlayer();
        PlaceChildren();
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result)
            *m->result = {m->width, m->height};
    }
    void OnCacheDraw(const FrameMsgCacheDraw*) override {
        if (!m_view)
            return;
        // The view may change both transforms, so they are saved around its drawing and restored
        // in reverse order.
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        WmViewRender(m_view);
        WmViewDrawQuestMarker(m_view);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const int32_t code = n->controlId;
        // A tag's child code is the first tag code plus its mission id, so subtracting gives the
        // mission back.
        if (code >= WM_WORLD_CHILD_TAG_FIRST && code < WM_WORLD_CHILD_TAG_FIRST + (int32_t)WM_NO_MAP) {
            const uint32_t mission = (uint32_t)(code - WM_WORLD_CHILD_TAG_FIRST);
            if (n->notifyId == WM_TAG_NOTIFY_DOUBLE_CLICK)
                TravelToTag(mission);
            else if (n->notifyId == WM_TAG_NOTIFY_CLICK)
                OpenInfo(mission);
        } else if (code == WM_WORLD_CHILD_INFO && n->notifyId == WM_INFO_NOTIFY_TRAVEL) {
            TravelFromInfo(n->frameId);
        } else if (code == WM_WORLD_CHILD_TRAVEL_SOURCE && n->notifyId == WM_WORLD_NOTIFY_TRAVEL_SOURCE) {
            // Starts as no map, so the check after the query catches a source that gave no
            // destination.
            WmWorldTravel t = {WM_NO_MAP, 0, 0, 0};
            FrameSendMsg(n->frameId, WM_WORLD_MSG_TRAVEL_QUERY, nullptr, &t);
            ASSERT_TEXT(t.map != WM_NO_MAP, "travelDestination.mapId != MISSIONS");
            RequestTravel(t.map, t.territory, t.language, t.district);
        } else if (code == WM_WORLD_CHILD_CLOSE && n->notifyId == 6) {
            FrameNotify(frameId, WM_WORLD_NOTIFY_CLOSE, 0, 0);
        } else if (code == WM_WORLD_CHILD_LEAVE && n->notifyId == 6) {
            UiMsgBroadcast<UI_MSG_TRAVEL_TO_LAST_OUTPOST>();
        } else if (code == WM_WORLD_CHILD_MAP && n->notifyId == 6) {
            ToggleInset();
        } else if (code == WM_WORLD_CHILD_INSET && n->notifyId == 1) {
            // Reached when the inset reports its own closing. ToggleInset destroys the inset
            // directly and calls the same function, so both routes restore the player picture and
            // the preference.
            InsetClosed();
        }
    }
    void OnKeyDown(const FrameMsgKey* key) override {
        if (key && key->key == KEY_DEVELOPER_CLICK && (key->word2 & MODS_DEVELOPER) == MODS_DEVELOPER &&
            MissionCliIsDeveloper() && !MissionCliIsObserver()) {
            DeveloperClick();
            Answer(1);
        } else if (key && key->key == KEY_MAP && m_state == WM_WORLD_NEAR && m_insetAvailable) {
            ToggleInset();
            Answer(1);
        }
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (msgId == WM_WORLD_MSG_SHOW) {
            // The payload is a yes or no carried in the pointer, not an address; it must not be
            // dereferenced.
            if ((uintptr_t)payload)
                FrameSetMouseFlags(frameId, MOUSE_FLAGS_OPEN, 0);
            else
                FrameSetMouseFlags(frameId, 0, MOUSE_FLAGS_OPEN);
        } else if (msgId == WM_WORLD_MSG_INSPECT && reply) {
            WmWorldInfo* info = (WmWorldInfo*)reply;
            *info = {m_state, m_blend, m_t, m_zoomable, ViewRect(), m_current, 0};
            // Tags come and go with the view, so they are counted by probing the code of each
            // possible mission.
            for (uint32_t m = 0; m < WM_NO_MAP; ++m)
                info->tags += FrameGetChild(frameId, WM_WORLD_CHILD_TAG_FIRST + (int32_t)m) ? 1 : 0;
        } else {
            return 0;
        }
        *answered = true;
        return 1;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        switch (msgId) {
        case UI_MSG_MAP_EXPLORED: {
            // Refreshes a square reaching about 52 map units each way from the tracked point, not
            // the whole world.
            const WmPoint p = TrackedPoint();
            WmViewRefreshExplored(m_view, {p.x - EXPLORED_REFRESH, p.y - EXPLORED_REFRESH, p.x + EXPLORED_REFRESH,
                                           p.y + EXPLORED_REFRESH});
            break;
        }
        // The guild's hall decides which hall tag is wanted, so a change in it can add or remove
        // tags.
        case UI_MSG_GUILD_INFO:
        case UI_MSG_GUILD_RESET:
        case UI_MSG_GUILD_HALL_CHANGED: RefreshTags(false); break;
        case UI_MSG_MAP_LIST_CHANGED: WmViewRebuildFrontiers(m_view); break;
        case UI_MSG_QUEST_ADDED:
        case UI_MSG_QUEST_ACTIVE_CHANGED:
        case UI_MSG_QUEST_UPDATED: {
            const UiMsgQuest* q = (const UiMsgQuest*)payload;
            uint32_t active = 0, map = WM_NO_MAP;
            MapPoint position;
            const bool any = CharCliQuestGetActive(&active, &position, &map);
            // An update for a quest other than the active one is ignored; with none active, the
            // message's quest is taken. The position comes from the message, the map from the
            // active quest.
            if (q && (!any || q->questId == active))
                SetQuest(q->questId, map, q->x, q->y);
            break;
        }
        case UI_MSG_QUEST_ACTIVE_CLEARED: WmViewClearQuestMarker(m_view); m_questId = 0xFFFFFFFF; break;
        case UI_MSG_QUEST_REMOVED: {
            const UiMsgQuestId* q = UiMsgPayload<UI_MSG_QUEST_REMOVED>(msgId, payload);
            // Removing another quest must not clear the marker that is showing.
            if (q && q->questId == m_questId) {
                WmViewClearQuestMarker(m_view);
                m_questId = 0xFFFFFFFF;
            }
            break;
        }
        default: break;
        }
        return 0;
    }

private:
    static constexpr uint32_t KEY_MAP = 182;
    static constexpr uint32_t KEY_DEVELOPER_CLICK = 0x54, MODS_DEVELOPER = 0x6;  // control and shift
    static constexpr uint32_t KEY_FLAGS_DEVELOPER = FRAME_KEY_PRIORITY | FRAME_KEY_MOD_CONTROL | FRAME_KEY_MOD_SHIFT;

    // ---- Coordinates ----

    WmRectF ViewRect() {
        // Whatever changes the size, centre or blend has to clear m_valid, or callers keep getting
        // the old rectangle. Use this function rather than reading m_viewRect.
        if (!m_valid) {
            m_viewRect = WmWorldViewRect(m_worldRect, m_size, m_current, m_blend);
            m_valid = true;
        }
        return m_viewRect;
    }
    // Maps -1 to 1 onto 0 to the frame size, with y still growing up: 0.5 on a width of 800 is
    // 600.
    Vec2 FramePoint(Vec2 normalised) const {
        return {(normalised.x + 1) / 2 * m_size.x, (normalised.y + 1) / 2 * m_size.y};
    }
    // Frame y grows up while map y grows down, hence the 1 minus. With a view of 0..1000 by 0..500
    // on a frame of that size, map (250, 100) lands at (250, 400). An empty view gives 0.
    Vec2 PointToFrame(WmPoint p) {
        const WmRectF r = ViewRect();
        const float w = r.x1 - r.x0, h = r.y1 - r.y0;
        return {w > 0 ? (p.x - r.x0) / w * m_size.x : 0, h > 0 ? (1 - (p.y - r.y0) / h) * m_size.y : 0};
    }
    // The inverse of PointToFrame: (250, 400) in the same view returns (250, 100).
    WmPoint PointFromFrame(Vec2 f) {
        const WmRectF r = ViewRect();
        const float fx = m_size.x > 0 ? f.x / m_size.x : 0, fy = m_size.y > 0 ? f.y / m_size.y : 0;
        return {r.x0 + fx * (r.x1 - r.x0), r.y0 + (1 - fy) * (r.y1 - r.y0)};
    }
    // Map units per frame unit, capped at 1: a view 600 wide on a 1200 frame gives 0.5, while a
    // far view at 6 gives 1.
    float MarkerScale() {
        const WmRectF r = ViewRect();
        const float ratio = m_size.x > 0 ? (r.x1 - r.x0) / m_size.x : 1;
        return ratio < 1 ? ratio : 1;
    }
    // Limits each axis so that the 1:1 view stays inside the world, or uses the world's middle
    // when the frame is at least as large. For a world from 0 to 4000 and a frame 1000 wide, x is
    // held to 500..3500. The limits use the frame size, not the blended view.
    void SetCentre(WmPoint target, bool immediate) {
        const float worldW = m_worldRect.x1 - m_worldRect.x0, worldH = m_worldRect.y1 - m_worldRect.y0;
        if (worldW <= m_size.x)
            target.x = (m_worldRect.x0 + m_worldRect.x1) / 2;
        else
            target.x = fminf(fmaxf(target.x, m_worldRect.x0 + m_size.x / 2), m_worldRect.x1 - m_size.x / 2);
        if (worldH <= m_size.y)
            target.y = (m_worldRect.y0 + m_worldRect.y1) / 2;
        else
            target.y = fminf(fmaxf(target.y, m_worldRect.y0 + m_size.y / 2), m_worldRect.y1 - m_size.y / 2);
        m_target = target;
        // An immediate move also zeroes the velocity, or the smoothing would carry on from the old
        // motion. Otherwise Step eases the current centre towards the target.
        if (immediate) {
            m_current = target;
            m_velocity = {0, 0};
        }
        m_valid = false;
    }
    WmPoint MissionPoint(uint32_t mission) const {
        const MissionClientData* row = mission < WM_NO_MAP ? LinksGet<WmLinks>().missionRow(mission) : nullptr;
        if (!row)
            return {0, 0};
        // A mission's own map position wins; (0, 0) counts as none and falls back to the middle of
        // its rectangle. An unknown mission yields (0, 0).
        if (row->worldMapPos[0] || row->worldMapPos[1])
            return {(float)row->worldMapPos[0], (float)row->worldMapPos[1]};
        const WmRect r = WmMissionGetRect(mission);
        return {((float)r.x0 + (float)r.x1) / 2, ((float)r.y0 + (float)r.y1) / 2};
    }
    WmPoint TrackedPoint() {
        // Setup takes (0, 0) to mean that there is nothing to centre on.
        if (MissionCliIsObserver())
            return {0, 0};
        // The character's place has no spot on this world's picture, so the mission's map position
        // stands in for it.
        if (m_offWorld)
            return MissionPoint(MissionCliGetMapId());
        // The last point stays while the character is gone.
        const AgentId agent = CharCliAgentGetControlled();
        if (agent && AgentIsValid(agent)) {
            Vec2 xy = {0, 0};
            AgentGetPosition2d(&xy, agent);
            m_tracked = WmPointFromWorld(m_missionRect, xy);
        }
        return m_tracked;
    }

    // ---- Set-up ----

    void Setup() {
        // The mission rectangle and the off-world flag must be known before TrackedPoint is
        // called, since it converts with one and branches on the other.
        const uint32_t map = MissionCliGetMapId();
        const MissionClientData* row = map < WM_NO_MAP ? LinksGet<WmLinks>().missionRow(map) : nullptr;
        const bool observer = MissionCliIsObserver();
        std::wstring title;
        bool trail = false;
        if (!observer && row) {
            m_missionRect = WmMissionGetViewRect(map);
            trail = WmViewShowsTrail(MissionCliGetMap(), MissionCliGetMapFlags());
            const std::wstring name = TextEncode(row->nameText);
            title = TextEncodeParams(TEXT_TITLE, TEXT_PARAM_CODED1, name.c_str(), 0);
            // Map y grows down, so this means the mission's rectangle lies wholly below the
            // world's. The inset is offered for such a map if it also has a position of its own.
            m_offWorld = (float)m_missionRect.y0 > m_worldRect.y1;
            m_insetAvailable = m_offWorld && (row->worldMapPos[0] || row->worldMapPos[1]);
        } else {
            title = TextEncode(observer ? TEXT_TITLE_OBSERVER : TEXT_TITLE);
        }
        const WmPoint p = TrackedPoint();
        // A point needs both coordinates away from zero to count.
        const bool point = fabsf(p.x) >= 0.0001f && fabsf(p.y) >= 0.0001f;
        // A large world with no point to show opens in the far view. Otherwise the near view
        // opens, on the point or, lacking one, on the world's middle.
        if (m_zoomable && !point) {
            m_state = WM_WORLD_FAR;
            m_blend = 0;
            Cursor(ART_ZOOM_IN);
        } else {
            m_state = WM_WORLD_NEAR;
            m_blend = 1;
            SetCentre(point ? p : WmPoint{(m_worldRect.x0 + m_worldRect.x1) / 2, (m_worldRect.y0 + m_worldRect.y1) / 2},
                      true);
            if (m_zoomable)
                Cursor(ART_ZOOM_OUT);
        }
        if (m_view) {
            WmViewSetDetail(m_view, m_blend);
            WmViewSetMarkerScale(m_view, 1);
            WmViewSetMissionRect(m_view, m_missionRect);
            WmViewSetTrail(m_view, trail);
            uint32_t questId = 0, questMap = WM_NO_MAP;
            MapPoint position;
            if (CharCliQuestGetActive(&questId, &position, &questMap))
                SetQuest(questId, questMap, position.x, position.y);
        }
        CreateChildren(title);
        if (MissionCliIsDeveloper())
            FrameRegisterKey(frameId, KEY_DEVELOPER_CLICK, KEY_FLAGS_DEVELOPER);
        FrameMsgSubscribe(frameId, FRAME_MSG_TIMING);
        UiMsgSubscribe<UI_MSG_MAP_EXPLORED>(frameId);
        UiMsgSubscribe<UI_MSG_GUILD_INFO>(frameId);
        UiMsgSubscribe<UI_MSG_GUILD_RESET>(frameId);
        UiMsgSubscribe<UI_MSG_GUILD_HALL_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_MAP_LIST_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_QUEST_ADDED>(frameId);
        UiMsgSubscribe<UI_MSG_QUEST_ACTIVE_CLEARED>(frameId);
        UiMsgSubscribe<UI_MSG_QUEST_ACTIVE_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_QUEST_UPDATED>(frameId);
        UiMsgSubscribe<UI_MSG_QUEST_REMOVED>(frameId);
        // Left to the end because opening the inset hides the player picture, which must exist by
        // then, and places itself with the finished view.
        if (m_insetAvailable && PrefGetFlag(PREF_FLAG_INSET))
            OpenInset();
    }
    void CreateChildren(const std::wstring& title) {
        HGrMaterial arrow = UiArtFileMaterial(ART_ARROW);
        const CtlImgTexture image = {arrow, {1, 1}, {0, 0}, {PLAYER_SIDE, PLAYER_SIDE}};
        if (const FrameId player = FrameCreate(frameId, 0, WM_WORLD_CHILD_PLAYER, CtlImgProc, (uintptr_t)&image, nullptr)) {
            // Depth layers order the children: tags at 0, player and inset at 1, title at 2,
            // travel dialog at 3.
            FrameSetDepthLayer(player, 1);
            // Clearing the mouse flags keeps the picture from catching clicks meant for the map or
            // a tag beneath it.
            FrameSetMouseFlags(player, 0, ~0u);
            FrameShow(player, !WmRectIsEmpty(m_missionRect));
        }
        if (arrow)
            HandleClose(arrow);
        std::wstring text = title;
        text += TextEncode(TEXT_SEPARATOR);
        text += TextEncode(TEXT_TITLE_TAIL);
        if (const FrameId t = FrameCreate(frameId, STYLE_TITLE, WM_WORLD_CHILD_TITLE, CtlTextProc, (uintptr_t)text.c_str(),
                                          nullptr)) {
            FrameSetTextStyle(t, TEXT_STYLE_TITLE);
            FrameSetDepthLayer(t, 2);
        }
        FrameCreate(frameId, STYLE_CLOSE, WM_WORLD_CHILD_CLOSE, UiCtlBtnProc, (uintptr_t)TextEncode(TEXT_CLOSE), nullptr);
        if (MissionCliGetMapType() == MAP_TYPE_GUILD_HALL)
            FrameCreate(frameId, STYLE_LEAVE, WM_WORLD_CHILD_LEAVE, UiCtlBtnProc, (uintptr_t)TextEncode(TEXT_LEAVE),
                        nullptr);
        if (m_insetAvailable)
            FrameCreate(frameId, STYLE_MAP_BUTTON, WM_WORLD_CHILD_MAP, UiCtlBtnProc, (uintptr_t)TextEncode(TEXT_MAP),
                        nullptr);
    }
    // Lays the buttons out from the right edge along the top, which is at high y. On a 1000 wide
    // frame, a close button measuring 80 is widened to 120, sits at x 876 and leaves the next
    // right edge at 872. A missing leave button takes no room.
    void PlaceChildren() {
        float right = m_size.x - EDGE;
        for (int32_t code : {WM_WORLD_CHILD_CLOSE, WM_WORLD_CHILD_LEAVE})
            if (const FrameId b = FrameGetChild(frameId, code)) {
                const Vec2 s = FrameMeasureUnbounded(b);
                const float w = fmaxf(s.x, BUTTON_WIDTH);
                FrameSetRect(b, Vec2{right - w, m_size.y - EDGE - s.y}, Vec2{w, s.y});
                right -= w + EDGE;
            }
        if (const FrameId t = FrameGetChild(frameId, WM_WORLD_CHILD_TITLE)) {
            const Vec2 s = FrameMeasureUnbounded(t);
            float y = m_size.y - EDGE - s.y;
            // Compares the centred title's right end with the space left by the buttons: a title
            // 800 wide ends at 900, past 872, and drops a row.
            if ((m_size.x + s.x) / 2 > right)
                y -= s.y + EDGE;  // below the buttons when it would run into them
            FrameSetRect(t, Vec2{(m_size.x - s.x) / 2, y}, s);
        }
        if (const FrameId b = FrameGetChild(frameId, WM_WORLD_CHILD_MAP)) {
            const Vec2 s = FrameMeasureUnbounded(b);
            FrameSetRect(b, Vec2{EDGE, EDGE}, Vec2{fmaxf(s.x, BUTTON_WIDTH), s.y});
        }
    }
    void Cursor(uint32_t art) {
        // The hotspot depends on the picture: 6 for the drag cursor, 11 for the zoom cursors. Art
        // 0 removes the cursor.
        if (art)
            FrameSetCursorArtHotspot(frameId, UiArtName(art).c_str(), art == ART_DRAG ? 6 : 11, art == ART_DRAG ? 6 : 11);
        else
            FrameClearCursor(frameId);
    }

    // ---- States ----

    void StartPan() {
        // The travel dialog is placed once beside its location and would not follow the map, so a
        // pan closes it.
        if (const FrameId info = FrameGetChild(frameId, WM_WORLD_CHILD_INFO))
            FrameDestroy(info);
        m_state = WM_WORLD_PANNING;
        TagsLookAndEnable();
        Cursor(ART_DRAG);
    }
    void StartZoomOut() {
        m_state = WM_WORLD_ZOOMING_OUT;
        // Hidden, not destroyed; ZoomInStep shows them again when the near view is reached.
        for (int32_t code : {WM_WORLD_CHILD_INSET, WM_WORLD_CHILD_MAP})
            if (const FrameId child = FrameGetChild(frameId, code))
                FrameShow(child, 0);
        m_t = 0;
        m_phase = 0;
        // Creates the tags of the whole world before the fade, so that the ones outside the near
        // view take part in the zoom too.
        RefreshTags(false);
        TagsLookAndEnable();
        FadeTags(1, 0, TAG_FADE_OUT);
        if (const FrameId player = FrameGetChild(frameId, WM_WORLD_CHILD_PLAYER))
            FrameFadeOpacity(player, 1, 0, TAG_FADE_OUT, 0);
        if (const FrameId info = FrameGetChild(frameId, WM_WORLD_CHILD_INFO)) {
            FrameFadeOpacity(info, 1, 0, TAG_FADE_OUT, 0);
            // The dialog fades but still exists, so it is disabled to stop a travel request during
            // the zoom.
            FrameEnable(info, 0);
        }
    }
    // The order is centre, view rectangle, state, then the map view, so that the children and the
    // drawing use this frame's centre. Once the centre equals its target the smoothing is skipped.
    void Step(float dt) {
        if (m_current.x != m_target.x || m_current.y != m_target.y) {
            m_valid = false;
            const Vec2 c = MathSmoothDamp2d({m_current.x, m_current.y}, {m_target.x, m_target.y}, &m_velocity,
                                            SMOOTH_SECONDS, dt);
            m_current = {c.x, c.y};
        }
        if (!m_valid)
            ViewChanged();
        if (m_state == WM_WORLD_NEAR) {
            PlacePlayer();
            PlaceInset();
        } else if (m_state == WM_WORLD_ZOOMING_IN) {
            ZoomInStep(dt);
        } else if (m_state == WM_WORLD_ZOOMING_OUT) {
            ZoomOutStep(dt);
        }
        if (m_view) {
            WmViewUpdate(m_view, dt);
            WmViewSetTransparency(m_view, m_opacity);
        }
    }
    void ViewChanged() {
        const WmRectF r = ViewRect();
        WmViewSetVisibleRect(m_view, r);
        WmViewSetDrawRect(m_view, r);
        // Refreshing first makes tags for locations that came into range and removes those that
        // left; the rest then move to their new places.
        RefreshTags(true);
        PlaceTags();
    }
    void SetBlend(float blend) {
        // An unchanged blend keeps the cached rectangle. The detail passed on is limited to 0..1.
        if (blend != m_blend)
            m_valid = false;
        m_blend = blend;
        WmViewSetDetail(m_view, blend < 0 ? 0 : blend > 1 ? 1 : blend);
    }
    void TransitionTail() {
        // Asking for the marker scale recomputes the cached rectangle. A change of blend alone
        // therefore doesn't reach ViewChanged in the next step, which would cull tags in the
        // middle of a zoom.
        WmViewSetMarkerScale(m_view, MarkerScale());
        PlaceTags();
        PlacePlayer();
        PlaceInset();
        WmViewSetDrawRect(m_view, ViewRect());
    }
    // m_t runs from 0 to 1 over the transition. The tags, faded out at the click, take the near
    // look at 0.4 and fade back in with the player at 0.8. The tests follow one another, so one
    // long step can pass both marks without losing either.
    void ZoomInStep(float dt) {
        m_t += dt / WM_WORLD_TRANSITION_SECONDS;
        if (m_phase == 2 && m_t >= 0.4f) {
            m_phase = 1;
            TagsLookAndEnable();
        }
        if (m_phase == 1 && m_t >= 0.8f) {
            FadeTags(0, 1, TAG_FADE_OUT);
            if (const FrameId player = FrameGetChild(frameId, WM_WORLD_CHILD_PLAYER))
                FrameFadeOpacity(player, 0, 1, TAG_FADE_OUT, 0);
            m_phase = 0;
            TagsLookAndEnable();
        }
        if (m_t < 1) {
            SetBlend(WmWorldSmoothStep(m_t));
        } else {
            m_state = WM_WORLD_NEAR;
            for (int32_t code : {WM_WORLD_CHILD_INSET, WM_WORLD_CHILD_MAP})
                if (const FrameId child = FrameGetChild(frameId, code))
                    FrameShow(child, 1);
            // The blend must reach 1 before the refresh, because culling uses the view rectangle;
            // it removes the far view's tags that lie outside the near one.
            SetBlend(1);
            RefreshTags(true);
            TagsLookAndEnable();
            Cursor(ART_ZOOM_OUT);
        }
        TransitionTail();
    }
    // The reverse of ZoomInStep with its own marks: the far look at 0.2, the tags back after 0.6.
    // The blend is read backwards, so m_t = 0.25 gives 0.84375. The player picture stays faded
    // out.
    void ZoomOutStep(float dt) {
        m_t += dt / WM_WORLD_TRANSITION_SECONDS;
        if (m_phase == 0 && m_t >= 0.2f) {
            m_phase = 1;
            TagsLookAndEnable();
        }
        if (m_phase == 1 && m_t > 0.6f) {
            FadeTags(0, 1, TAG_FADE_IN);
            m_phase = 2;
            TagsLookAndEnable();
        }
        if (m_t < 1) {
            SetBlend(WmWorldSmoothStep(1 - m_t));
        } else {
            m_state = WM_WORLD_FAR;
            SetBlend(0);
            TagsLookAndEnable();
            Cursor(ART_ZOOM_IN);
        }
        TransitionTail();
    }

    // ---- Tags ----

    bool FarLook() const {
        // Phases count down while zooming in and up while zooming out. Phase 1 means the near look
        // on the way in but the far look on the way out, so the state has to be tested with it.
        return m_state == WM_WORLD_FAR || (m_state == WM_WORLD_ZOOMING_IN && m_phase == 2) ||
               (m_state == WM_WORLD_ZOOMING_OUT && (m_phase == 1 || m_phase == 2));
    }
    // Tags take no input during a pan or a zoom, when they move under the pointer.
    bool TagsEnabled() const {
        return m_state == WM_WORLD_NEAR || m_state == WM_WORLD_FAR || m_state == WM_WORLD_CREATED;
    }
    // Visits the world's missions that have a tag at the moment; missions without one are skipped.
    template <class F> void ForEachTag(F f) {
        unsigned count = 0;
        const uint32_t* missions = LinksGet<WmLinks>().worldMissions(m_world, &count);
        for (unsigned i = 0; missions && i < count; ++i)
            if (missions[i] < WM_NO_MAP)
                if (const FrameId tag = FrameGetChild(frameId, WM_WORLD_CHILD_TAG_FIRST + (int32_t)missions[i]))
                    f(tag, missions[i]);
    }
    // Has to run after a change of state or phase, since both answers derive from them and the
    // tags don't ask by themselves.
    void TagsLookAndEnable() {
        const uintptr_t look = FarLook() ? 1 : 0;
        const int enable = TagsEnabled() ? 1 : 0;
        ForEachTag([&](FrameId tag, uint32_t) {
            FrameSendMsg(tag, WM_TAG_MSG_SET_LOOK, (const void*)look, nullptr);
            FrameEnable(tag, enable);
        });
    }
    void FadeTags(float from, float to, float seconds) {
        ForEachTag([&](FrameId tag, uint32_t) { FrameFadeOpacity(tag, from, to, seconds, 0); });
    }
    // Brings the set of tags in line with what should show: missing ones are created, unwanted
    // ones destroyed, and existing wanted ones left as they are, so repeated calls do no harm.
    // With cull set, a location must also lie within the view plus its margin.
    void RefreshTags(bool cull) {
        if (m_size.x <= 0 || m_size.y <= 0)
            return;
        const WmRectF r = ViewRect();
        // Map units per frame unit. At 1:1 the side margin is 200 map units, at a scale of 6 it is
        // 1200, so it looks equally wide on screen.
        const float scale = (r.x1 - r.x0) / m_size.x;
        const WmRectF margin = {r.x0 - MARGIN_X * scale, r.y0 - MARGIN_Y * scale, r.x1 + MARGIN_X * scale,
                                r.y1 + MARGIN_Y * scale};
        const uint32_t hall = GuildCliGetHallMapId();
        TArray<uint32_t> ports;
        WmPortList(m_world, &ports);
        // In world 3, a character that is not a PvP one and has no ports sees guild hall tags and
        // no others.
        const bool restricted = m_world == 3 && !CharCliIsPvpCharacter() && ports.IsEmpty();
        unsigned count = 0;
        const uint32_t* missions = LinksGet<WmLinks>().worldMissions(m_world, &count);
        for (unsigned i = 0; missions && i < count; ++i) {
            const uint32_t m = missions[i];
            if (m >= WM_NO_MAP)
                continue;
            const MissionClientData* row = LinksGet<WmLinks>().missionRow(m);
            const WmPoint p = MissionPoint(m);
            bool wanted = row != nullptr;
            if (wanted) {
                const uint32_t* a = row->worldMapPos;
                const uint32_t* b = row->worldMapRect;
                const uint32_t* c = row->worldMapRect2;
                // A mission whose position and both rectangles are all zero has no place on the
                // map and gets no tag.
                const bool placed = a[0] || a[1] || b[0] || b[1] || b[2] || b[3] || c[0] || c[1] || c[2] || c[3];
                // Also required: some port for a mission flagged for the port list, the guild's
                // own hall if it is a hall, and a status of named or shown.
                wanted = placed && (!(row->flags & WM_MISSION_FLAG_PORT_LIST) || !ports.IsEmpty()) &&
                         (!restricted || row->mapType == MAP_TYPE_GUILD_HALL) &&
                         (row->mapType != MAP_TYPE_GUILD_HALL || m == hall) &&
                         (WmLocationStatus(m) & (WM_LOCATION_NAMED | WM_LOCATION_SHOWN)) != 0;
            }
            if (wanted && cull)
                wanted = p.x >= margin.x0 && p.x < margin.x1 && p.y >= margin.y0 && p.y < margin.y1;
            const int32_t code = WM_WORLD_CHILD_TAG_FIRST + (int32_t)m;
            const FrameId tag = FrameGetChild(frameId, code);
            if (wanted && !tag) {
                if (const FrameId created = FrameCreate(frameId, STYLE_TAG, code, MapLocationTagProc, m, nullptr)) {
                    FrameSetDepthLayer(created, 0);
                    // TagsLookAndEnable reaches the tags that exist when it runs, so a new one
                    // must be given the current look and input state here.
                    FrameSendMsg(created, WM_TAG_MSG_SET_LOOK, (const void*)(uintptr_t)(FarLook() ? 1 : 0), nullptr);
                    FrameEnable(created, TagsEnabled() ? 1 : 0);
                    PlaceTag(created, m);
                }
            } else if (!wanted && tag) {
                FrameDestroy(tag);
            }
        }
    }
    // Centres the tag on its location: one measuring 80 x 20 at (300, 200) gets its corner at
    // (260, 190).
    void PlaceTag(FrameId tag, uint32_t mission) {
        const Vec2 at = PointToFrame(MissionPoint(mission));
        const Vec2 s = FrameMeasureUnbounded(tag);
        FrameSetRect(tag, Vec2{at.x - s.x / 2, at.y - s.y / 2}, s);
    }
    void PlaceTags() {
        ForEachTag([&](FrameId tag, uint32_t mission) { PlaceTag(tag, mission); });
    }
    void PlacePlayer() {
        // The view gets the player's point even when there is no picture to place.
        WmViewSetPlayerPoint(m_view, TrackedPoint());
        const FrameId player = FrameGetChild(frameId, WM_WORLD_CHILD_PLAYER);
        if (!player || WmRectIsEmpty(m_missionRect))
            return;
        const Vec2 at = PointToFrame(TrackedPoint());
        FrameSetRect(player, Vec2{at.x - PLAYER_SIDE / 2, at.y - PLAYER_SIDE / 2}, Vec2{PLAYER_SIDE, PLAYER_SIDE});
        float d[3] = {0, 1, 0};
        GmCamGetDirection(d, false);
        const float length = sqrtf(d[0] * d[0] + d[1] * d[1]);
        // Looking straight up or down leaves no horizontal direction; north is used instead of
        // dividing by zero.
        const float fx = length > 0 ? d[0] / length : 0, fy = length > 0 ? d[1] / length : 1;
        // Turned about the picture's centre: (0.5, 0.5) stays where it is.
        const CtlImgTexTransform turn = {0, {{fy, fx, 0, (1 - fy - fx) / 2}, {-fx, fy, 0, (fx + 1 - fy) / 2}, {0, 0, 1, 0}}};
        // Looking east, (1, 0), the rows above give u' = v and v' = 1 - u, a quarter turn that
        // leaves (0.5, 0.5) in place.
        const CtlImgTransforms transforms = {1, &turn};
        FrameSendMsg(player, CTL_IMG_MSG_SET_TRANSFORMS, &transforms, nullptr);
    }

    // ---- The inset ----

    WmRectF InsetRect() {
        // The inset takes the mission rectangle's size in map units and stands 28 units from the
        // mission's point, on the left or upper side when the point is past half the world's
        // extent. With a world 4000 wide, a point at x 3000 and a width of 500, it spans 2472 to
        // 2972.
        const uint32_t map = MissionCliGetMapId();
        const WmRect r = WmMissionGetRect(map);
        const float w = (float)(r.x1 - r.x0), h = (float)(r.y1 - r.y0);
        const WmPoint p = MissionPoint(map);
        const float top = p.y >= (m_worldRect.y1 - m_worldRect.y0) / 2 ? p.y - h - INSET_GAP : p.y + INSET_GAP;
        const float left = p.x >= (m_worldRect.x1 - m_worldRect.x0) / 2 ? p.x - w - INSET_GAP : p.x + INSET_GAP;
        return {left, top, left + w, top + h};
    }
    void PlaceInset() {
        const FrameId inset = FrameGetChild(frameId, WM_WORLD_CHILD_INSET);
        if (!inset)
            return;
        // The anchor is in this frame's coordinates, as the inset expects a point in its parent.
        // It moves with the view, so it is sent again with each placement.
        const Vec2 anchor = PointToFrame(MissionPoint(MissionCliGetMapId()));
        FrameSendMsg(inset, WM_WINDOW_MSG_SET_ANCHOR, &anchor, nullptr);
        const WmRectF r = InsetRect();
        // The y flip makes map corner (x0, y1) the lower left in the frame, which is the origin
        // that FrameSetRect is given.
        const Vec2 a = PointToFrame({r.x0, r.y1}), b = PointToFrame({r.x1, r.y0});
        FrameSetRect(inset, a, Vec2{b.x - a.x, b.y - a.y});
    }
    void OpenInset() {
        // The inset draws an arrow of its own, so the player picture on the world is hidden while
        // it is open.
        if (const FrameId player = FrameGetChild(frameId, WM_WORLD_CHILD_PLAYER))
            FrameShow(player, 0);
        if (const FrameId inset = FrameCreate(frameId, STYLE_INSET, WM_WORLD_CHILD_INSET, MapWindowProc, 0, nullptr)) {
            FrameAddClass(inset, UiCtlDlgProc, 7);
            FrameSetDepthLayer(inset, 1);
        }
        PlaceInset();
        // Remembered so that Setup opens the inset again next time.
        PrefSetFlag(PREF_FLAG_INSET, 1);
        const WmRectF r = InsetRect(), v = ViewRect();
        const WmPoint middle = {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
        // The view glides to the inset if its middle is out of sight; otherwise the player's view
        // is left alone.
        const bool outside = middle.x < v.x0 || middle.x > v.x1 || middle.y < v.y0 || middle.y > v.y1;
        if (outside && (middle.x != m_current.x || middle.y != m_current.y))
            SetCentre(middle, false);
    }
    void ToggleInset() {
        if (const FrameId inset = FrameGetChild(frameId, WM_WORLD_CHILD_INSET)) {
            FrameDestroy(inset);
            InsetClosed();
        } else {
            OpenInset();
        }
    }
    void InsetClosed() {
        if (const FrameId player = FrameGetChild(frameId, WM_WORLD_CHILD_PLAYER))
            FrameShow(player, 1);
        PrefSetFlag(PREF_FLAG_INSET, 0);
    }

    // ---- Quest and travel ----

    void SetQuest(uint32_t questId, uint32_t questMap, float x, float y) {
        m_questId = questId;
        // Coordinates that are not finite become the infinite point instead of going through the
        // conversion.
        const bool finite = isfinite(x) && isfinite(y);
        const WmPoint converted = finite ? WmPointFromWorld(m_missionRect, {x, y}) : WmPointInfinite();
        // For a quest on another map the marker gets the converted target and, as its last point,
        // that map's location. On the current map the target itself is the last point and the
        // other is infinite.
        if (questMap != WM_NO_MAP && questMap != MissionCliGetMapId())
            WmViewSetQuestMarker(m_view, questId, converted, WmQuestLocationPoint(m_missionRect, questMap));
        else
            WmViewSetQuestMarker(m_view, questId, WmPointInfinite(), converted);
        RefreshTags(false);
    }
    // The travel dialog of a location, 28 units beside its point towards
    // the middle of the screen.
    void OpenInfo(uint32_t mission) {
        if (!(WmLocationStatus(mission) & WM_LOCATION_TRAVEL))
            return;
        // One travel dialog at a time: the old one must go before its child code is used again.
        if (const FrameId old = FrameGetChild(frameId, WM_WORLD_CHILD_INFO))
            FrameDestroy(old);
        const Vec2 at = PointToFrame(MissionPoint(mission));
        // A local passed by address, so it is valid just until this function returns.
        const WmInfoCreate record = {mission, at};
        const FrameId info = FrameCreate(frameId, 0, WM_WORLD_CHILD_INFO, MapInfoProc, (uintptr_t)&record, nullptr);
        if (!info)
            return;
        FrameSetDepthLayer(info, 3);
        const Vec2 s = FrameMeasureUnbounded(info);
        // On a frame 1000 wide, a location at x 700 with a dialog 300 wide puts the dialog at 372,
        // to the left; a location left of the middle gets it on the right.
        const float x = at.x >= m_size.x / 2 ? at.x - s.x - INSET_GAP : at.x + INSET_GAP;
        const float y = at.y >= m_size.y / 2 ? at.y - s.y - INSET_GAP : at.y + INSET_GAP;
        FrameSetRect(info, Vec2{x, y}, s);
    }
    void TravelFromInfo(FrameId info) {
        // Starts as no map, so that a dialog that fills in nothing names no destination.
        WmTravelChoice choice = {0, 0, WM_NO_MAP, 0};
        FrameSendMsg(info, WM_INFO_MSG_GET_CHOICE, nullptr, &choice);
        RequestTravel(WmLocationDestination(choice.map), choice.territory, choice.language, choice.district);
        // The request may have closed the screen already.
        if (FrameIsValid(info))
            FrameDestroy(info);
    }
    // The developer's click: the world point under the pointer on the
    // current map.
    void DeveloperClick() {
        // A key press carries no pointer position, so the last one seen by OnMouseMove is used.
        const WmPoint w = PointFromFrame(m_hover);
        const Vec2 world = WmPointToWorld(WmMissionGetRect(MissionCliGetMapId()), w);
        LinksGet<UiLinks>().charMapPoint(world.x, world.y);
    }
    void TravelToTag(uint32_t mission) {
        // A double click must meet the same status test as the dialog, because it goes straight to
        // the request.
        if (!(WmLocationStatus(mission) & WM_LOCATION_TRAVEL))
            return;
        int32_t territory = 0;
        uint32_t language = 0;
        UiGetMissionTerritoryLanguage(mission, &territory, &language);
        RequestTravel(WmLocationDestination(mission), territory, language, 0);
    }
    // A map flagged for the port list, map 877 and a redirect to it send
    // nothing; a guild hall travels by the hall's key.
    void RequestTravel(uint32_t map, int32_t territory, uint32_t language, int32_t district) {
        const MissionClientData* row = map < WM_NO_MAP ? LinksGet<WmLinks>().missionRow(map) : nullptr;
        // Checked before the row is read; the id can come from a child frame and may name no
        // mission.
        if (!row) {
            LogMsg(LOG_WARNING, "World map: no travel to map %u", map);
            return;
        }
        if (row->flags & WM_MISSION_FLAG_PORT_LIST)
            return;
        if (row->mapType == MAP_TYPE_GUILD_HALL) {
            UiMsgTravelKey key = {};
            if (const uint8_t* location = GuildCliGetHallLocation())
                memcpy(key.key, location, sizeof(key.key));
            UiMsgBroadcast<UI_MSG_TRAVEL_BY_KEY>(&key);
        } else {
            const UiDistrict d = {map, territory, (int32_t)language, district};
            UiMsgBroadcast<UI_MSG_TRAVEL_TO_DISTRICT>(&d);
        }
        // Reached after a broadcast, not after the early returns, so a request that sends nothing
        // leaves the screen open. OnTimer then asks the parent to close it.
        FrameSetTimer(frameId, TIMER_CLOSE, WM_WORLD_CLOSE_SECONDS);
    }

    WmView*  m_view = nullptr;
    uint32_t m_world = 0, m_state = WM_WORLD_CREATED, m_phase = 3;
    // m_t is the progress of a zoom, m_blend the view between far (0) and near (1).
    float    m_t = 1, m_blend = 1, m_opacity = 1;
    bool     m_zoomable = false, m_offWorld = false, m_insetAvailable = false, m_valid = false;
    bool     m_hoverValid = false, m_clickPending = false;
    // The size starts at 1 x 1 rather than zero, so conversions made before the first layout have
    // something to divide by. The click and hover points are in frame units.
    Vec2     m_click = {0, 0}, m_hover = {0, 0}, m_size = {1, 1}, m_velocity = {0, 0};
    WmPoint  m_current = {0, 0}, m_target = {0, 0}, m_tracked = {0, 0};
    WmRectF  m_worldRect = {0, 0, 0, 0}, m_viewRect = {0, 0, 0, 0};
    WmRect   m_missionRect = {0, 0, 0, 0};
    // All ones means that no quest marker is set.
    uint32_t m_questId = 0xFFFFFFFF;
};

}  // namespace

int32_t MapWorldProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<MapWorld>(hdr, payload, reply);
}
