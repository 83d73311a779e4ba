/*
 * Draws a map in a frame by running an ordered list of layers over one shared viewport record,
 * then puts a direction arrow on top. Creation fills the viewport before it builds the layers,
 * because they keep a pointer to it. From then on a pre-render message steps the viewport, updates
 * the layers and re-aims the arrow, and the cache draw shows the result. Mouse input that no layer
 * claims pans or zooms the viewport. The free functions at the end draw the inset's callout wedge
 * and build the arrow's transform.
 */
#include "vx/ui/game/map/wmwindow.h"

#include "vx/ui/game/map/wmcoord.h"
#include "vx/ui/game/map/wmlayers.h"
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
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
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
constexpr uint32_t ARROW_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t CALLOUT_COLOUR = 0x60000000;
// Used both as a layer index, when models are added, and as a bit position, when the layer is
// cleared or tested in the paint flags.
constexpr uint32_t CALLOUT_LAYER = 0;

// ---- The window -----------------------------------------------------------------------

class MapWindow : public UiCtlBase {
public:
    // A view frame: mouse points come normalised (-1..1 across the window)
    // and the draw pass reaches it.
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        if (q->style)
            *q->style |= FRAME_STYLE_VIEW;
    }
    // The order matters: the viewport comes first since the layers, the title's neighbours and the
    // arrow read it, and the order of the Add calls becomes the drawing order, with later layers
    // on top.
    void OnCreate(const FrameMsgCreate*) override {
        WmViewportInit(&m_viewport, (Styles() & WM_WINDOW_STYLE_INSET) != 0);
        m_viewport.frame = frameId;
        // A map's own picture replaces the tile layer. Setting the zoom here also overwrites the
        // remembered one, so such a map opens at 2.5 whatever was used before. No layer exists
        // yet, so ZoomChanged isn't needed.
        if (m_viewport.local) {
            WmViewportSetZoom(&m_viewport, WM_ZOOM_LOCAL);
            m_layers.Add(WmImageLayerCreate(&m_viewport));
        } else {
            m_layers.Add(WmViewLayerCreate(&m_viewport));
        }
        if (WmHeroFlagsWanted())
            m_layers.Add(WmHeroFlagLayerCreate(&m_viewport));
        m_layers.Add(WmMarkerLayerCreate(&m_viewport, frameId));
        if (MissionCliIsObserver())
            m_layers.Add(WmAgentLayerCreate(&m_viewport, frameId));
        FrameSetMouseFlags(frameId, MOUSE_FLAGS_CREATE | MOUSE_FLAGS_READY, 0);
        FrameMsgSubscribe(frameId, FRAME_MSG_PRE_RENDER);
        // The window does nothing itself with the messages subscribed from here on; OnUiMsg passes
        // them to the layers. A layer that needs a further message needs a subscription here.
        UiMsgSubscribe<UI_MSG_MAP_EXPLORED>(frameId);
        UiMsgSubscribe<UI_MSG_HERO_COMMAND_MOVE>(frameId);
        UiMsgSubscribe<UI_MSG_POSITION_MARKED>(frameId);
        UiMsgSubscribe<UI_MSG_MARKER_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_MAP_LIST_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_QUEST_ADDED>(frameId);
        UiMsgSubscribe<UI_MSG_QUEST_ACTIVE_CLEARED>(frameId);
        UiMsgSubscribe<UI_MSG_QUEST_ACTIVE_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_QUEST_UPDATED>(frameId);
        UiMsgSubscribe<UI_MSG_QUEST_REMOVED>(frameId);
        UiMsgSubscribe<UI_MSG_QUEST_MARKER_SET>(frameId);
        SetTitle();
        BuildArrow();
        // Centring at once keeps the first frames from gliding in from (0, 0). The view size is
        // still zero here, so OnLayout centres again once it is known.
        WmViewportSetCenter(&m_viewport, TrackedPoint(), true);
        UpdateArrow();
    }
    // The window owns the layers and the arrow. The layers go while m_viewport, which they point
    // into, still exists.
    void OnDestroy() override {
        if (m_arrow)
            HandleClose(m_arrow);
        m_arrow = nullptr;
        for (WmLayer* layer : m_layers)
            delete layer;
        m_layers.Free();
    }
    void OnButtonDown(const FrameMsgMouse* m) override {
        if (!m)
            return;
        // Comparing with the whole mask demands both modifier bits; one alone falls through to the
        // normal press.
        if (MissionCliIsDeveloper() && (m->mods & MOD_DEVELOPER) == MOD_DEVELOPER) {
            // The developer's click sends the world point and does nothing else.
            const Vec2 world =
                WmPointToWorld(m_viewport.missionRect, WmViewportPointFromFrame(&m_viewport, {m->x, m->y}));
            LinksGet<UiLinks>().charMapPoint(world.x, world.y);
            return;
        }
        // Runs from the last layer to the first, so what is drawn on top gets the press first; the
        // layer that takes it also prevents a drag. Testing before decrementing lets the unsigned
        // index stop cleanly: a count of 3 visits 2, 1, 0.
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
        // Layers see pointer moves just outside a drag, so hover effects don't change while the
        // map is being pulled.
        if (!m_dragging) {
            for (WmLayer* layer : m_layers)
                layer->OnMouseMove(m);
            return;
        }
        // Both points go through the same view, and the centre moves by old minus new. Grabbing
        // map x 100 and pulling to where 110 was moves the centre by -10, so 100 stays under the
        // pointer. With both buttons held, panning wins.
        if (m->buttonState & BUTTON_PAN) {
            const WmPoint a = WmViewportPointFromFrame(&m_viewport, m_dragPoint);
            const WmPoint b = WmViewportPointFromFrame(&m_viewport, {m->x, m->y});
            WmViewportSetCenter(&m_viewport, {m_viewport.centre.x + a.x - b.x, m_viewport.centre.y + a.y - b.y}, true);
        } else if (m->buttonState & BUTTON_ZOOM) {
            // Frame y grows upwards, so dragging up zooms in: a move of 0.4 adds 0.1.
            WmViewportSetZoom(&m_viewport, WmViewportGetZoom(&m_viewport) + (m->y - m_dragPoint.y) * ZOOM_PER_HEIGHT);
            ZoomChanged();
        }
        // Moves are applied as steps from the previous point, not from the press.
        m_dragPoint = {m->x, m->y};
    }
    // The release of whichever button ends the drag, even if another is still down.
    void OnButtonUp(const FrameMsgMouse*) override {
        if (!m_dragging)
            return;
        m_dragging = false;
        FrameClearCursor(frameId);
    }
    // The wheel's delta arrives in the button field; the signed cast keeps backward notches
    // negative.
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
    // The point is static because its address goes out in the notification. The next drop of kind
    // 0 overwrites it, so a receiver should copy the value.
    void OnDrop(const FrameMsgDragTarget* d) override {
        static Vec2 s_world;
        if (d && d->kind == 0 && DropPoint(d, &s_world))
            FrameNotify(frameId, WM_WINDOW_NOTIFY_DROP, (uintptr_t)&s_world, 0);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        m_viewport.viewSize = {l->width, l->height};
        // The clamp depends on the visible size, so a new layout must clamp again. Centring on the
        // target rather than the centre finishes a glide that was under way.
        WmViewportSetCenter(&m_viewport, {m_viewport.target.x, m_viewport.target.y}, true);
    }
    void OnPreRender(const void* payload) override {
        float dt = payload ? *(const float*)payload : 0;
        // A missing, negative or non-finite time counts as zero, which keeps it out of the
        // smoothing.
        dt = isfinite(dt) && dt > 0 ? dt : 0;
        // TrackedPoint runs before the step and also refreshes the viewport's tracked point, which
        // UpdateArrow reads below. Layers update after the step so that they see this frame's
        // view.
        WmViewportStep(&m_viewport, TrackedPoint(), m_dragging, MissionCliIsObserver(), dt);
        for (WmLayer* layer : m_layers)
            layer->Update(dt);
        UpdateArrow();
    }
    // Two passes put the overlays of all layers above the base drawing of all layers. The arrow
    // sets the map transforms again, as the layers may have left others, and the pops undo the
    // pushes in reverse.
    void OnCacheDraw(const FrameMsgCacheDraw*) override {
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        for (WmLayer* layer : m_layers)
            layer->Draw();
        for (WmLayer* layer : m_layers)
            layer->DrawOverlay();
        if (m_arrow && !WmRectIsEmpty(m_viewport.missionRect)) {
            WmViewportApplyTransforms(&m_viewport);
            GrModelCaptureTransform(m_arrow);
            GrDeviceRenderModels(nullptr, 1, &m_arrow, 0);
        }
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        // The shift binds tighter than the mask, so this tests the callout layer's bit. The
        // triangle count is kept for the inspect message.
        if (paint && (paint->layerFlags & 1u << CALLOUT_LAYER) && m_viewport.inset)
            m_calloutTriangles = WmCalloutDraw(frameId, m_anchor, paint->client);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        // Handled before the reply check because setting the anchor needs no reply. Clearing the
        // content layer drops the wedge built for the old anchor.
        if (msgId == WM_WINDOW_MSG_SET_ANCHOR && payload) {
            m_anchor = *(const Vec2*)payload;
            FrameClearContentLayers(frameId, 1u << CALLOUT_LAYER);
            *answered = true;
            return 1;
        }
        if (!reply)
            return 0;
        if (msgId == WM_WINDOW_MSG_GET_CENTER) {
            ((float*)reply)[0] = m_viewport.centre.x;
            ((float*)reply)[1] = m_viewport.centre.y;
        } else if (msgId == WM_WINDOW_MSG_INSPECT) {
            // Reset first, since the layers then fill in their parts of the record and the window
            // adds its own values last.
            WmLayerInfo* info = (WmLayerInfo*)reply;
            *info = WmLayerInfo{};
            info->layers = m_layers.Count();
            for (const WmLayer* layer : m_layers)
                layer->Inspect(info);
            info->calloutTriangles = m_calloutTriangles;
            info->centre = {m_viewport.centre.x, m_viewport.centre.y};
            info->target = {m_viewport.target.x, m_viewport.target.y};
        } else {
            return 0;
        }
        *answered = true;
        return 1;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        for (WmLayer* layer : m_layers)
            layer->OnUiMessage(msgId, payload);
        return 0;
    }

private:
    void ZoomChanged() {
        for (WmLayer* layer : m_layers)
            layer->OnZoomChanged();
    }
    // The controlled character's map point; the last one while there is none.
    WmPoint TrackedPoint() {
        // The result is stored in the viewport as well as returned; before a character is first
        // found it is (0, 0).
        const AgentId agent = AvGetControlledAgent();
        if (agent && AvValidate(agent)) {
            Vec2 xy = {0, 0};
            AgentGetPosition2d(&xy, agent);
            m_viewport.tracked = WmPointFromWorld(m_viewport.missionRect, xy);
        }
        return m_viewport.tracked;
    }
    // The world point is written even when the answer is false. The map's low edges count as
    // inside and its high edges as outside.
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
        // The encoded title and name are held in locals because the call below takes raw pointers
        // into them; the 0 ends its parameter list.
        const std::wstring name = TextEncode(row->nameText);
        FrameSetTitle(frameId, TextEncodeParams(WM_TEXT_TITLE_MAP, TEXT_PARAM_CODED1, title.c_str(),
                                                TEXT_PARAM_CODED1 + 1, name.c_str(), 0));
    }
    // On failure m_arrow stays null, which drawing, updating and destruction all check for. The
    // local handles are closed here, leaving the model as the one handle to release.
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
        // A 32 by 32 square from y -11.5 to 20.5, so the origin it turns about lies 4.5 below its
        // middle. The two triangles share the edge between corners 1 and 2.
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
        // For an observer the arrow stands at the camera's eye instead of at a character.
        if (MissionCliIsObserver()) {
            float eye[3], target[3], fov;
            GmCamGetView(eye, target, &fov);
            p = WmPointFromWorld(m_viewport.missionRect, {eye[0], eye[1]});
        }
        float direction[3] = {0, 1, 0};
        GmCamGetDirection(direction, false);
        // Uses the horizontal part alone: (3, 4) has length 5 and gives (0.6, 0.8). Looking
        // straight up or down gives length 0, and north is used rather than dividing by it.
        float length = sqrtf(direction[0] * direction[0] + direction[1] * direction[1]);
        const float dx = length > 0 ? direction[0] / length : 0, dy = length > 0 ? direction[1] / length : 1;
        GrTransformPush(GR_TRANSFORM_WORLD);
        WmArrowTransform(p, {dx, dy}, WmViewportGetZoom(&m_viewport));
        GrModelSetTransform(m_arrow, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        // Clamped before the cast, because converting a negative float to unsigned is undefined.
        // Opacity 0.5 gives 127, or 0x7F in the alpha byte.
        const float alpha = floorf(255.0f * FrameGetOpacity(frameId));
        GrModelSetColor(m_arrow, (uint32_t)(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha) << 24 | 0x00FFFFFF);
    }

    // The layers hold its address, so it must stay a member that outlives them.
    WmViewport        m_viewport;
    TArray<WmLayer*>  m_layers{64};
    Vec2              m_anchor = {0, 0};
    unsigned          m_calloutTriangles = 0;
    HGrModel          m_arrow = nullptr;
    bool              m_dragging = false;
    Vec2              m_dragPoint = {0, 0};
};

}  // namespace

// The translucent wedge from a frame's edge towards an anchor (a point in its
// parent): none while the anchor lies inside.
unsigned WmCalloutDraw(FrameId frameId, Vec2 anchor, const FrameRectF& client) {
    const Vec2 a = FrameMapPoint(FrameGetParent(frameId), anchor, frameId);
    const float left = client.x0 + 5, bottom = client.y0 + 4, right = client.x1 - 4, top = client.y1 + 3;
    const float midX = (left + right) / 2, midY = (bottom + top) / 2;
    // Picks the corner nearest the anchor; the far values name the other end of the two edges that
    // meet there.
    const float nearX = a.x < midX ? left : right, farX = a.x < midX ? right : left;
    const float nearY = a.y < midY ? bottom : top, farY = a.y < midY ? top : bottom;
    struct V {
        float x, y, z;
    };
    const V v[4] = {{a.x, a.y, 0}, {nearX, nearY, 0}, {farX, nearY, 0}, {nearX, farY, 0}};
    uint16_t indices[6];
    unsigned count = 0;
    auto triangle = [&](uint16_t i, uint16_t j, uint16_t k) {
        indices[count++] = i, indices[count++] = j, indices[count++] = k;
    };
    // An anchor above or below spans the horizontal edge, one to the side spans the vertical edge,
    // and a diagonal one does both, filling the six indices. With a rectangle of 0 to 100 and an
    // anchor at (150, 50), the single triangle is (150, 50), (100, 100), (100, 0).
    if (a.y > top || a.y < bottom)
        triangle(0, 2, 1);
    if (a.x > right || a.x < left)
        triangle(0, 1, 3);
    if (!count)
        return 0;
    HGrMaterial material = GrBuildColorMaterial(CALLOUT_COLOUR, MATERIAL_FLAGS, 0);
    HGrGeometry geometry = material ? (HGrGeometry)GrGeosetCreate(4, GR_FVF_POSITION, v, count, indices, 0) : nullptr;
    HGrModel model = geometry ? GrModelCreate(1, &geometry, &material, nullptr, nullptr) : nullptr;
    if (model) {
        FrameAddModels(frameId, 1, &model, CALLOUT_LAYER);
        HandleClose(model);
    }
    if (geometry)
        HandleClose(geometry);
    if (material)
        HandleClose(material);
    return count / 3;
}

void WmArrowTransform(WmPoint p, Vec2 look, float zoom) {
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // Map y grows down and drawing y grows up, hence the sign.
    GrTransformTranslate(GR_TRANSFORM_WORLD, p.x, -p.y, 0);
    // The arrow's up (0, 1) turns to the look direction in map drawing
    // coordinates: world y grows north, drawing y too.
    const float a[4] = {look.y, look.x, 0, 0}, b[4] = {-look.x, look.y, 0, 0}, c[4] = {0, 0, 1, 0};
    GrTransformMultiplyAxes(GR_TRANSFORM_WORLD, a, b, c);
    // Cancels the view's magnification: at zoom 2.5 the arrow is scaled by 0.4.
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, 1.0f / zoom);
}

int32_t MapWindowProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<MapWindow>(hdr, payload, reply);
}
