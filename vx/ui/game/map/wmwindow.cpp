#include "vx/ui/game/map/wmwindow.h"

#include "vx/ui/game/map/wmcoord.h"
#include "vx/ui/game/map/wmlinks.h"
#include "vx/ui/game/map/wmview.h"
#include "vx/ui/game/map/wmviewport.h"
#include "vx/agentview/avapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/mission/mscli.h"
#include "vx/ui/game/gmcam.h"
#include "vx/const/const.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

#include "engine/agent/agent.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "engine/text/text.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"

#include <math.h>

#include <string>

namespace {

constexpr uint32_t MOUSE_FLAGS_CREATE = 0x22, MOUSE_FLAGS_READY = 0x8;
constexpr uint32_t BUTTON_PAN = 1, BUTTON_ZOOM = 2;
constexpr uint32_t MOD_DEVELOPER = 0x2 | 0x4;
constexpr float    ZOOM_PER_HEIGHT = 0.25f;        // a drag over the whole height adds 0.5
constexpr float    EXPLORED_REFRESH = 52.083332f;  // 5000 world units around the player
constexpr uint32_t ARROW_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;

void ApplyTransforms(const WmViewport* v) {
    const Vec2 size = WmViewportVisibleSize(v);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformTranslate(GR_TRANSFORM_VIEW, size.x / 2 - v->centre.x, v->centre.y + size.y / 2, 0);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    if (size.x > 0 && size.y > 0)
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, 0, 0, size.x, size.y, 1.0f);
}

// ---- Layers ---------------------------------------------------------------------------

class MapLayer {
public:
    explicit MapLayer(WmViewport* viewport) : m_viewport(viewport) {}
    virtual ~MapLayer() = default;
    virtual void Update(float) {}
    virtual bool OnMouseDown(const FrameMsgMouse*) { return false; }
    virtual void OnMouseMove(const FrameMsgMouse*) {}
    virtual void OnUiMessage(uint32_t, const void*) {}
    virtual void OnZoomChanged() {}
    virtual void Draw() {}
    virtual void DrawOverlay() {}

protected:
    WmViewport* m_viewport;
};

// The world's tiles through the map view.
class MapViewLayer : public MapLayer {
public:
    explicit MapViewLayer(WmViewport* viewport) : MapLayer(viewport) {
        m_view = WmViewInit(viewport->world, 0);
        if (!m_view)
            return;
        const WmRect& b = viewport->bounds;
        WmViewSetMissionRect(m_view, viewport->missionRect);
        WmViewSetBounds(m_view, {(float)b.x0, (float)b.y0, (float)b.x1, (float)b.y1});
        WmViewSetTrail(m_view, WmViewShowsTrail(MissionCliGetMap(), MissionCliGetMapFlags()));
        WmViewSetDetail(m_view, 1.0f);
        WmViewSetTransparency(m_view, 1.0f);
        uint32_t questId = 0, mapId = WM_NO_MAP;
        MapPoint position;
        if (CharCliQuestGetActive(&questId, &position, &mapId))
            SetQuest(questId, position.x, position.y);
    }
    ~MapViewLayer() override { WmViewDestroy(m_view); }
    void Update(float dt) override {
        if (!m_view)
            return;
        const WmRectF r = WmViewportVisibleRect(m_viewport);
        WmViewSetVisibleRect(m_view, r);
        WmViewSetDrawRect(m_view, r);
        WmViewSetPlayerPoint(m_view, m_viewport->tracked);
        WmViewUpdate(m_view, dt);
    }
    void OnUiMessage(uint32_t id, const void* payload) override {
        if (!m_view)
            return;
        if (id == UI_MSG_MAP_EXPLORED) {
            const WmPoint p = m_viewport->tracked;
            WmViewRefreshExplored(m_view, {p.x - EXPLORED_REFRESH, p.y - EXPLORED_REFRESH, p.x + EXPLORED_REFRESH,
                                           p.y + EXPLORED_REFRESH});
        } else if (id == UI_MSG_MAP_LIST_CHANGED) {
            WmViewRebuildFrontiers(m_view);
        } else if (id == UI_MSG_QUEST_ADDED || id == UI_MSG_QUEST_ACTIVE_CHANGED || id == UI_MSG_QUEST_UPDATED ||
                   id == UI_MSG_QUEST_MARKER_SET) {
            const UiMsgQuest* q = (const UiMsgQuest*)payload;
            uint32_t active = 0, mapId = WM_NO_MAP;
            MapPoint position;
            const bool any = CharCliQuestGetActive(&active, &position, &mapId);
            if (q && (!any || q->questId == active))
                SetQuest(q->questId, q->x, q->y);
        } else if (id == UI_MSG_QUEST_REMOVED) {
            const UiMsgQuestId* q = UiMsgPayload<UI_MSG_QUEST_REMOVED>(id, payload);
            if (q && q->questId == m_questId)
                Clear();
        } else if (id == UI_MSG_QUEST_ACTIVE_CLEARED) {
            Clear();
        }
    }
    void Draw() override {
        if (m_view)
            WmViewRender(m_view);
    }
    void DrawOverlay() override {
        if (m_view)
            WmViewDrawQuestMarker(m_view);
    }

private:
    void SetQuest(uint32_t questId, float x, float y) {
        m_questId = questId;
        const bool finite = isfinite(x) && isfinite(y);
        const WmPoint point = finite ? WmPointFromWorld(m_viewport->missionRect, {x, y}) : WmPointInfinite();
        WmViewSetQuestMarker(m_view, questId, WmPointInfinite(), point);
    }
    void Clear() {
        m_questId = 0xFFFFFFFF;
        WmViewClearQuestMarker(m_view);
    }
    WmView*  m_view = nullptr;
    uint32_t m_questId = 0xFFFFFFFF;
};

// ---- The window -----------------------------------------------------------------------

class MapWindow : public UiCtlBase {
public:
    // A view frame: mouse points come normalised (-1..1 across the window)
    // and the draw pass reaches it.
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        if (q->style)
            *q->style |= FRAME_STYLE_VIEW;
    }
    void OnCreate(const FrameMsgCreate*) override {
        WmViewportInit(&m_viewport, (Styles() & WM_WINDOW_STYLE_INSET) != 0);
        if (m_viewport.local)
            WmViewportSetZoom(&m_viewport, WM_ZOOM_LOCAL);
        else
            m_layers.Add(new MapViewLayer(&m_viewport));
        FrameSetMouseFlags(frameId, MOUSE_FLAGS_CREATE | MOUSE_FLAGS_READY, 0);
        FrameMsgSubscribe(frameId, FRAME_MSG_PRE_RENDER);
        UiMsgSubscribe<UI_MSG_MAP_EXPLORED>(frameId);
        UiMsgSubscribe<UI_MSG_MAP_LIST_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_QUEST_ADDED>(frameId);
        UiMsgSubscribe<UI_MSG_QUEST_ACTIVE_CLEARED>(frameId);
        UiMsgSubscribe<UI_MSG_QUEST_ACTIVE_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_QUEST_UPDATED>(frameId);
        UiMsgSubscribe<UI_MSG_QUEST_REMOVED>(frameId);
        UiMsgSubscribe<UI_MSG_QUEST_MARKER_SET>(frameId);
        SetTitle();
        BuildArrow();
        WmViewportSetCenter(&m_viewport, TrackedPoint(), true);
        UpdateArrow();
    }
    void OnDestroy() override {
        if (m_arrow)
            HandleClose(m_arrow);
        m_arrow = nullptr;
        for (MapLayer* layer : m_layers)
            delete layer;
        m_layers.Free();
    }
    void OnButtonDown(const FrameMsgMouse* m) override {
        if (!m)
            return;
        if (MissionCliIsDeveloper() && (m->mods & MOD_DEVELOPER) == MOD_DEVELOPER) {
            // The developer's click sends the world point and does nothing else.
            const Vec2 world =
                WmPointToWorld(m_viewport.missionRect, WmViewportPointFromFrame(&m_viewport, {m->x, m->y}));
            LinksGet<UiLinks>().charMapPoint(world.x, world.y);
            return;
        }
        for (unsigned i = m_layers.Count(); i-- > 0;)
            if (m_layers[i]->OnMouseDown(m))
                return;
        m_dragging = true;
        m_dragPoint = {m->x, m->y};
        FrameSetCursorArtHotspot(frameId, UiArtName(WM_ART_DRAG_CURSOR).c_str(), 6, 6);
    }
    void OnMouseMove(const FrameMsgMouse* m) override {
        if (!m)
            return;
        if (!m_dragging) {
            for (MapLayer* layer : m_layers)
                layer->OnMouseMove(m);
            return;
        }
        if (m->buttonState & BUTTON_PAN) {
            const WmPoint a = WmViewportPointFromFrame(&m_viewport, m_dragPoint);
            const WmPoint b = WmViewportPointFromFrame(&m_viewport, {m->x, m->y});
            WmViewportSetCenter(&m_viewport, {m_viewport.centre.x + a.x - b.x, m_viewport.centre.y + a.y - b.y}, true);
        } else if (m->buttonState & BUTTON_ZOOM) {
            WmViewportSetZoom(&m_viewport, WmViewportGetZoom(&m_viewport) + (m->y - m_dragPoint.y) * ZOOM_PER_HEIGHT);
            ZoomChanged();
        }
        m_dragPoint = {m->x, m->y};
    }
    void OnButtonUp(const FrameMsgMouse*) override {
        if (!m_dragging)
            return;
        m_dragging = false;
        FrameClearCursor(frameId);
    }
    void OnWheel(const FrameMsgMouse* m) override {
        if (!m)
            return;
        WmViewportWheel(&m_viewport, (int32_t)m->button);
        ZoomChanged();
    }
    void OnDragOver(const FrameMsgDragTarget* d) override {
        Vec2 world;
        if (d && d->kind == 0 && d->accept)
            *d->accept = DropPoint(d, &world) ? 1 : 0;
    }
    void OnDrop(const FrameMsgDragTarget* d) override {
        static Vec2 s_world;
        if (d && d->kind == 0 && DropPoint(d, &s_world))
            FrameNotify(frameId, WM_WINDOW_NOTIFY_DROP, (uintptr_t)&s_world, 0);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        m_viewport.viewSize = {l->width, l->height};
        WmViewportSetCenter(&m_viewport, {m_viewport.target.x, m_viewport.target.y}, true);
    }
    void OnPreRender(const void* payload) override {
        float dt = payload ? *(const float*)payload : 0;
        dt = isfinite(dt) && dt > 0 ? dt : 0;
        WmViewportStep(&m_viewport, TrackedPoint(), m_dragging, MissionCliIsObserver(), dt);
        for (MapLayer* layer : m_layers)
            layer->Update(dt);
        UpdateArrow();
    }
    void OnCacheDraw(const FrameMsgCacheDraw*) override {
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        for (MapLayer* layer : m_layers)
            layer->Draw();
        for (MapLayer* layer : m_layers)
            layer->DrawOverlay();
        if (m_arrow && !WmRectIsEmpty(m_viewport.missionRect)) {
            ApplyTransforms(&m_viewport);
            GrModelCaptureTransform(m_arrow);
            GrDeviceRenderModels(nullptr, 1, &m_arrow, 0);
        }
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
    }
    int32_t OnControlMsg(uint32_t msgId, const void*, void* reply, bool* answered) override {
        if (msgId != WM_WINDOW_MSG_GET_CENTER || !reply)
            return 0;
        ((float*)reply)[0] = m_viewport.centre.x;
        ((float*)reply)[1] = m_viewport.centre.y;
        *answered = true;
        return 1;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        for (MapLayer* layer : m_layers)
            layer->OnUiMessage(msgId, payload);
        return 0;
    }

private:
    void ZoomChanged() {
        for (MapLayer* layer : m_layers)
            layer->OnZoomChanged();
    }
    // The controlled character's map point; the last one while there is none.
    WmPoint TrackedPoint() {
        const AgentId agent = AvGetControlledAgent();
        if (agent && AvValidate(agent)) {
            Vec2 xy = {0, 0};
            AgentGetPosition2d(&xy, agent);
            m_viewport.tracked = WmPointFromWorld(m_viewport.missionRect, xy);
        }
        return m_viewport.tracked;
    }
    bool DropPoint(const FrameMsgDragTarget* d, Vec2* world) {
        *world = WmPointToWorld(m_viewport.missionRect, WmViewportPointFromFrame(&m_viewport, {d->x, d->y}));
        MapRect map;
        return MapGetRect(&map) && world->x >= map.x0 && world->x < map.x1 && world->y >= map.y0 && world->y < map.y1;
    }
    // "Map", or "Map: <the map's name>" when its record names it.
    void SetTitle() {
        const uint32_t map = MissionCliGetMapId();
        const MissionClientData* row = map < WM_NO_MAP ? LinksGet<WmLinks>().missionRow(map) : nullptr;
        const std::wstring title = TextEncode(WM_TEXT_TITLE);
        if (!row || row->nameText == CONST_TEXT_NONE) {
            FrameSetTitle(frameId, title.c_str());
            return;
        }
        const std::wstring name = TextEncode(row->nameText);
        FrameSetTitle(frameId, TextEncodeParams(WM_TEXT_TITLE_MAP, TEXT_PARAM_CODED1, title.c_str(),
                                                TEXT_PARAM_CODED1 + 1, name.c_str(), 0));
    }
    void BuildArrow() {
        const uint32_t art = MissionCliIsObserver() ? WM_ART_ARROW_OBSERVER : WM_ART_ARROW;
        HGrTexture texture = GrTextureCreateFromFile(UiArtName(art).c_str(), 0);
        if (!texture)
            return;
        const uint32_t op = UI_ART_TEX_OP, texFlags = 0;
        HGrMaterial material = GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, MATERIAL_FLAGS,
                                                GR_SORT_DEFAULT);
        HandleClose(texture);
        struct V {
            float x, y, z, u, v;
        };
        const float t0 = 1.0f / 64, t1 = 63.0f / 64;
        const V v[4] = {{-16, 20.5f, 0, t0, t0}, {16, 20.5f, 0, t1, t0}, {-16, -11.5f, 0, t0, t1}, {16, -11.5f, 0, t1, t1}};
        static const uint16_t INDICES[6] = {0, 1, 2, 2, 1, 3};
        HGrGeometry geometry = material ? (HGrGeometry)GrGeosetCreate(4, ARROW_FVF, v, 6, INDICES, 0) : nullptr;
        if (geometry)
            m_arrow = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        if (geometry)
            HandleClose(geometry);
        if (material)
            HandleClose(material);
    }
    void UpdateArrow() {
        if (!m_arrow)
            return;
        WmPoint p = m_viewport.tracked;
        if (MissionCliIsObserver()) {
            float eye[3], target[3], fov;
            GmCamGetView(eye, target, &fov);
            p = WmPointFromWorld(m_viewport.missionRect, {eye[0], eye[1]});
        }
        float direction[3] = {0, 1, 0};
        GmCamGetDirection(direction, false);
        float length = sqrtf(direction[0] * direction[0] + direction[1] * direction[1]);
        const float dx = length > 0 ? direction[0] / length : 0, dy = length > 0 ? direction[1] / length : 1;
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, p.x, -p.y, 0);
        // The arrow's up (0, 1) turns to the look direction in map drawing
        // coordinates: world y grows north, drawing y too.
        const float a[4] = {dy, dx, 0, 0}, b[4] = {-dx, dy, 0, 0}, c[4] = {0, 0, 1, 0};
        GrTransformMultiplyAxes(GR_TRANSFORM_WORLD, a, b, c);
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, 1.0f / WmViewportGetZoom(&m_viewport));
        GrModelSetTransform(m_arrow, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        const float alpha = floorf(255.0f * FrameGetOpacity(frameId));
        GrModelSetColor(m_arrow, (uint32_t)(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha) << 24 | 0x00FFFFFF);
    }

    WmViewport        m_viewport;
    TArray<MapLayer*> m_layers{64};
    HGrModel          m_arrow = nullptr;
    bool              m_dragging = false;
    Vec2              m_dragPoint = {0, 0};
};

}  // namespace

int32_t MapWindowProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<MapWindow>(hdr, payload, reply);
}
