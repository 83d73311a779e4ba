/*
 * Draws the contents of the map window as five kinds of layer over one shared WmViewport: world
 * tiles, a map's own picture, hero flags, markers and agent dots. A layer turns world positions
 * into map points through the viewport's mission rectangle; map y grows downward, so it is negated
 * when geometry is built or placed. Messages and zoom changes alter a layer's state, Update brings
 * the geometry into line with it, and Draw renders what is ready. Flags, markers and dots are
 * sized by dividing by the zoom, which keeps them the same size on screen. The factories at the
 * end create the layers, and the free functions before them hold the rules on exploration, page
 * cells and picture tiles.
 */
#include "vx/ui/game/map/wmlayers.h"

#include "vx/ui/game/map/wmlinks.h"
#include "vx/ui/game/map/wmview.h"
#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/const/programmer/constguild.h"
#include "vx/mission/mscli.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uitip.h"
#include "vx/uimsg/uimsg.h"

#include "engine/agent/agent.h"
#include "engine/frame/frdraw.h"
#include "engine/gr/grdynvtx.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmodelops.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"

#include <math.h>
#include <string.h>

namespace {

constexpr uint32_t SORT_GROUP = 6;
// The two vertex formats must match TexVertex and ColourVertex field for field: position, then the
// colour where there is one, then the texture coordinates. Changing a struct without its format
// makes the renderer misread every vertex.
constexpr uint32_t TEX_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
constexpr uint32_t COLOUR_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;
// At 96 world units to a map unit, 5000 / 96 gives 52.083. It is a reach to each side, so the
// refreshed square is about 104 map units wide.
constexpr float    EXPLORED_REFRESH = 52.083332f;  // 5000 world units around the player
constexpr float    IMAGE_SURROUND_MARGIN = 32;
constexpr uint32_t DXT1_BLOCK_BYTES = 8;
// DXT1 stores texels in blocks of 4 x 4, so a tile's side in blocks is a quarter of its side in
// texels.
constexpr uint32_t TILE_BLOCKS = WM_IMAGE_TILE / 4;
constexpr uint32_t ICON_FLAGS = 0x70 | GR_TEXTURE_BLIT_SOURCE;
constexpr uint32_t PAGE_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_SINGLE_LEVEL;
constexpr uint32_t TIP_PLACEMENT = 10;
constexpr float    TIP_OFFSET = 32;
constexpr float    DOT_ART_V = 0.484375f;
constexpr uint32_t RING_COLOUR = 0xFFFFFF00;
constexpr uint32_t ACTION_SELECT = 6, ACTION_DOUBLE = 3;
// Two triangles over four corners given in the order top left, top right, bottom left, bottom
// right. The code that fills quads here relies on that corner order.
static const uint16_t QUAD_INDICES[6] = {0, 1, 2, 2, 1, 3};

struct TexVertex {
    float x, y, z, u, v;
};
struct ColourVertex {
    float    x, y, z;
    uint32_t colour;
    float    u, v;
};

// Accepts null, so clean-up code can close whatever was created without checking which steps
// succeeded.
void Close(HandleRecord* handle) {
    if (handle)
        HandleClose(handle);
}

// A quad model of one material, half a unit each way, or u0..u1 x v0..v1 of the art.
HGrModel QuadModel(HGrMaterial material, float half, float u0, float u1, float v0, float v1) {
    // Without a material there is nothing to draw, and null is returned. Callers keep the null and
    // skip drawing, so art that fails to load leaves a gap instead of stopping the layer.
    if (!material)
        return nullptr;
    const TexVertex v[4] = {{-half, half, 0, u0, v0}, {half, half, 0, u1, v0}, {-half, -half, 0, u0, v1},
                            {half, -half, 0, u1, v1}};
    HGrGeometry geometry = GrGeosetCreate(4, TEX_FVF, v, 6, QUAD_INDICES, 0);
    HGrModel model = geometry ? GrModelCreate(1, &geometry, &material, nullptr, nullptr) : nullptr;
    // The model goes on using the geometry after this handle is closed, so only the model is left
    // for the caller to close. If the geometry could not be made, both handles are null here and
    // null is returned.
    Close(geometry);
    if (model)
        IGrModelSetSortGroup(model, SORT_GROUP);
    return model;
}

// Puts a model at a map point (drawing y up), scaled.
void PlaceModel(HGrModel model, WmPoint p, float scale) {
    // The world transform is set up only long enough for the model to record it, then popped so
    // that the caller's transform is untouched. The model keeps the placement, which lets a layer
    // place it in Update or on a message and merely render it in Draw. Translation precedes
    // scaling so that the scale resizes the model about its point and does not move the point.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, p.x, -p.y, 0);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, scale);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void Render(HGrModel model) {
    if (!model)
        return;
    GrModelCaptureTransform(model);
    GrDeviceRenderModels(nullptr, 1, &model, 0);
}

WmPoint MarkerPoint(const WmViewport* v, const CharMarker& m) {
    return WmPointFromWorld(v->missionRect, {m.position.x, m.position.y});
}

// Whether a marker shows on the map: its always-shown bit, the map's own
// picture, or its block explored.
bool MarkerShown(const WmViewport* v, const CharMarker& m) {
    // The tests run from cheap to costly: the exploration lookup happens only when neither the
    // marker's own bit nor a local map has already settled the answer.
    return (m.value2 & 1) || v->local || WmMarkerIsExplored(MarkerPoint(v, m));
}

// The frame's tip: a coded text under the pointer, or none.
void SetTip(FrameId frame, const wchar_t* coded) {
    if (!coded || !*coded) {
        FrameClearTip(frame);
        return;
    }
    UiTipSetText(frame, 0, coded);
    FrameSetTipPlacement(frame, TIP_PLACEMENT, TIP_PLACEMENT, Vec2{TIP_OFFSET, -TIP_OFFSET});
}

// ---- The world's tiles ---------------------------------------------------------------------

class ViewLayer : public WmLayer {
public:
    explicit ViewLayer(WmViewport* viewport) : WmLayer(viewport) {
        // A view that cannot be made leaves the layer alive but inert: the other methods test
        // m_view before using it. The mission rectangle and bounds are set before the quest marker
        // is placed.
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
        // Picks up the quest that is already active when the window opens. Later changes arrive
        // through OnUiMessage.
        if (CharCliQuestGetActive(&questId, &position, &mapId))
            SetQuest(questId, position.x, position.y);
    }
    ~ViewLayer() override { WmViewDestroy(m_view); }
    void Update(float dt) override {
        if (!m_view)
            return;
        // The same rectangle serves as the visible and the draw rectangle. It is read from the
        // viewport on each update, so panning and zooming need no message of their own in this
        // layer.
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
            // The message's payload is not used. The area to refresh is taken around the
            // viewport's tracked point, so only that square is refreshed and not the whole map.
            const WmPoint p = m_viewport->tracked;
            WmViewRefreshExplored(m_view, {p.x - EXPLORED_REFRESH, p.y - EXPLORED_REFRESH, p.x + EXPLORED_REFRESH,
                                           p.y + EXPLORED_REFRESH});
        } else if (id == UI_MSG_MAP_LIST_CHANGED) {
            WmViewRebuildFrontiers(m_view);
        } else if (id == UI_MSG_QUEST_ADDED || id == UI_MSG_QUEST_ACTIVE_CHANGED || id == UI_MSG_QUEST_UPDATED ||
                   id == UI_MSG_QUEST_MARKER_SET) {
            // The four quest messages are read through one record type. An update for a quest
            // other than the active one is ignored, or it would move the marker to the wrong
            // quest; when no quest is active, the message's own quest is taken.
            const UiMsgQuest* q = (const UiMsgQuest*)payload;
            uint32_t active = 0, mapId = WM_NO_MAP;
            MapPoint position;
            const bool any = CharCliQuestGetActive(&active, &position, &mapId);
            if (q && (!any || q->questId == active))
                SetQuest(q->questId, q->x, q->y);
        } else if (id == UI_MSG_QUEST_REMOVED) {
            const UiMsgQuestId* q = UiMsgPayload<UI_MSG_QUEST_REMOVED>(id, payload);
            // Removing some other quest must not wipe the marker, so the id is compared with the
            // one last set. After Clear the stored id is 0xFFFFFFFF.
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
    void Inspect(WmLayerInfo* info) const override { info->viewLayer = true; }

private:
    void SetQuest(uint32_t questId, float x, float y) {
        m_questId = questId;
        // A quest without a usable place may carry a non-finite coordinate in either axis. Such a
        // position is replaced by the infinite point instead of being put through the world-to-map
        // conversion.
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

// ---- The map's own picture -----------------------------------------------------------------

class ImageLayer : public WmLayer {
public:
    explicit ImageLayer(WmViewport* viewport) : WmLayer(viewport) {
        const uint32_t map = MissionCliGetMapId();
        // Ids from WM_NO_MAP upward have no row to look up. Without a row or a file the picture is
        // simply absent, while Refit still builds the surround.
        const MissionClientData* row = map < WM_NO_MAP ? LinksGet<WmLinks>().missionRow(map) : nullptr;
        if (row && row->file)
            LoadPicture(row->file);
        Refit();
    }
    ~ImageLayer() override {
        Close(m_image);
        Close(m_surround);
    }
    void Update(float) override { Refit(); }
    void Draw() override {
        WmViewportApplyTransforms(m_viewport);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        for (HGrModel model : {m_image, m_surround})
            if (model) {
                // The world transform is the identity here because the picture and surround were
                // built directly in map units with y already negated. Setting it on each draw also
                // replaces any transform left over from another layer.
                GrModelSetTransform(model, 0);
                Render(model);
            }
    }
    void Inspect(WmLayerInfo* info) const override {
        info->imageLayer = true;
        info->imageColumns = m_columns;
        info->imageRows = m_rows;
    }

private:
    void LoadPicture(uint32_t file) {
        uint8_t** bits = nullptr;
        GrFormat format = GR_FORMATS;
        Coord2u dims = {};
        uint32_t levels = 0;
        if (!GrImageLoadFile(UiArtName(file).c_str(), &bits, nullptr, &format, &dims, &levels) || !bits) {
            LogMsg(LOG_WARNING, "Map window: the map's picture %u does not load", file);
            return;
        }
        if (!WmImageIsUsable(format, dims)) {
            LogMsg(LOG_WARNING, "Map window: the map's picture %u is no DXT1 picture of whole blocks (%u x %u)", file,
                   dims.x, dims.y);
            GrImageFree(bits);
            return;
        }
        // Rounds up, so a picture one 4-texel block wider than a tile takes two columns. The
        // second column is then mostly filler, which WmImageCopyTile supplies.
        m_columns = (dims.x + WM_IMAGE_TILE - 1) / WM_IMAGE_TILE;
        m_rows = (dims.y + WM_IMAGE_TILE - 1) / WM_IMAGE_TILE;
        TArray<HGrMaterial> materials;
        bool complete = true;
        for (uint32_t r = 0; r < m_rows; ++r)
            for (uint32_t c = 0; c < m_columns; ++c) {
                uint8_t** tile = GrImageAlloc(GR_FORMAT_DXT1, Coord2u{WM_IMAGE_TILE, WM_IMAGE_TILE}, 1, nullptr);
                HGrTexture texture = nullptr;
                if (tile) {
                    WmImageCopyTile(bits[0], dims, c, r, tile[0]);
                    texture = GrTextureCreate(tile, GR_FORMAT_DXT1, Coord2u{WM_IMAGE_TILE, WM_IMAGE_TILE}, 1,
                                              GR_TEXTURE_SINGLE_LEVEL);
                    // The tile's bits are needed only until the texture is created, and the
                    // texture handle only until the material is made. Releasing both inside the
                    // loop keeps one tile in memory at a time besides the source picture.
                    GrImageFree(tile);
                }
                HGrMaterial material = UiArtMaterial(texture);
                Close(texture);
                // One failed tile gives up the whole picture, since the grid needs a material for
                // each cell. The null is still added to the list, which is harmless because the
                // list is then used only for closing.
                complete = complete && material;
                materials.Add(material);
            }
        GrImageFree(bits);
        // The box spans whole tiles, so it can reach past the picture's right and lower edges. The
        // top edge lies at 0 and the rows run down to negative y.
        const WmBox box = {0, -(float)(m_rows * WM_IMAGE_TILE), (float)(m_columns * WM_IMAGE_TILE), 0};
        if (complete)
            m_image = WmGridModel(box, m_columns, m_rows, Coord2u{WM_IMAGE_TILE, WM_IMAGE_TILE}, false,
                                  materials.Ptr());
        for (HGrMaterial m : materials)
            Close(m);
    }
    // The surround is rebuilt only when the view leaves the rectangle it covers.
    void Refit() {
        const Vec2 s = WmViewportVisibleSize(m_viewport);
        const Vec2 c = m_viewport->centre;
        // The order is left, bottom, right, top with y up. A centre of (100, 50) and a visible
        // size of 40 x 20 give left 80, bottom -60, right 120 and top -40.
        const WmBox visible = {c.x - s.x / 2, -c.y - s.y / 2, c.x + s.x / 2, s.y / 2 - c.y};
        // Zooming in leaves the new view inside the covered box and costs nothing; panning past an
        // edge or zooming out goes on to refit. A missing surround always goes on, so a failed
        // creation is tried again at the next update.
        if (m_surround && visible.left >= m_covered.left && visible.bottom >= m_covered.bottom &&
            visible.right <= m_covered.right && visible.top <= m_covered.top)
            return;
        m_covered = visible;
        const WmRect& b = m_viewport->bounds;
        // Negating y swaps the ends: the bounds' larger y1 becomes the bottom and y0 the top.
        const WmBox bounds = {(float)b.x0, -(float)b.y1, (float)b.x1, -(float)b.y0};
        if (m_surround)
            WmSurroundRefit(m_surround, bounds, IMAGE_SURROUND_MARGIN, visible);
        else
            m_surround = WmSurroundModel(bounds, IMAGE_SURROUND_MARGIN, visible);
    }
    HGrModel m_image = nullptr, m_surround = nullptr;
    WmBox    m_covered = {};
    uint32_t m_columns = 0, m_rows = 0;
};

// ---- Hero flags --------------------------------------------------------------------------

class HeroFlagLayer : public WmLayer {
public:
    explicit HeroFlagLayer(WmViewport* viewport) : WmLayer(viewport) {
        m_material = UiArtFileMaterial(WM_ART_HERO_FLAGS);
        // Starts at infinity so that the party flag stays hidden if no marked position is written
        // into the record.
        MapPoint party = {INFINITY, INFINITY, 0, nullptr};
        CharCliMarkedPositionGet(&party);
        Set(0, {party.x, party.y});
        unsigned cursor = 0;
        // Flag 0 belongs to the party and flags 1 upward to the heroes in the order of
        // enumeration. OnUiMessage counts through the same enumeration to find a hero's flag, so
        // the two must keep the same order.
        for (uint32_t i = 1; i < WM_FLAGS; ++i) {
            const CharHeroActive* hero = CharCliHeroEnum(&cursor);
            Set(i, hero ? Vec2{hero->point.x, hero->point.y} : Vec2{INFINITY, INFINITY});
        }
    }
    ~HeroFlagLayer() override {
        for (Flag& f : m_flags)
            Close(f.model);
        Close(m_material);
    }
    void OnUiMessage(uint32_t id, const void* payload) override {
        if (const UiMsgHeroCommandMove* move = UiMsgPayload<UI_MSG_HERO_COMMAND_MOVE>(id, payload)) {
            // Only heroes of the table have flags: an unknown agent would
            // take the slot after the last hero and move another's flag.
            unsigned cursor = 0, place = 0;
            while (const CharHeroActive* hero = CharCliHeroEnum(&cursor)) {
                // Counts before comparing, which makes the first hero place 1 and leaves 0 for the
                // party. A hero beyond the last flag is recognised but has nothing to move.
                ++place;
                if (hero->agent == move->agent) {
                    if (place < WM_FLAGS)
                        Set(place, {move->x, move->y});
                    return;
                }
            }
        } else if (const MapPoint* marked = UiMsgPayload<UI_MSG_POSITION_MARKED>(id, payload)) {
            Set(0, {marked->x, marked->y});
        } else if (id == UI_MSG_MARKER_CHANGED || id == UI_MSG_MAP_EXPLORED) {
            // A marker coming into sight near a flag changes its art row.
            for (uint32_t i = 0; i < WM_FLAGS; ++i)
                Set(i, m_flags[i].position);
        }
    }
    void OnZoomChanged() override {
        // The inverse zoom is part of each model's stored placement, so an unchanged position
        // still has to be set again for the flag to keep its size on screen.
        for (uint32_t i = 0; i < WM_FLAGS; ++i)
            Set(i, m_flags[i].position);
    }
    void Draw() override {
        WmViewportApplyTransforms(m_viewport);
        for (const Flag& f : m_flags)
            if (f.visible)
                Render(f.model);
    }
    void Inspect(WmLayerInfo* info) const override {
        info->flagLayer = true;
        for (uint32_t i = 0; i < WM_FLAGS; ++i) {
            info->flagVisible[i] = m_flags[i].visible;
            info->flagRow[i] = m_flags[i].row;
            info->flagPoint[i] = m_flags[i].point;
        }
    }

private:
    struct Flag {
        HGrModel model = nullptr;
        Vec2     position = {INFINITY, INFINITY};  // world units
        WmPoint  point = {0, 0};
        uint32_t row = 0;
        bool     visible = false;
    };
    void Set(uint32_t i, Vec2 position) {
        Flag& f = m_flags[i];
        f.position = position;
        f.visible = isfinite(position.x) || isfinite(position.y);
        if (!f.visible)
            return;
        const uint32_t row = NearVisibleMarker(position) ? 1 : 0;
        // The art row is fixed in the quad's texture coordinates, so a change of row needs a new
        // model, while a plain move only needs a new placement. A model that could not be made
        // before is tried again here.
        if (!f.model || row != f.row) {
            Close(f.model);
            // The art is a sheet of four columns, one for each flag index, and two rows, the
            // second for a flag near a visible marker. Index 2 in row 1 takes u 0.5 to 0.75 and v
            // 0.5 to 1.
            const float u = (float)i * 0.25f, v = (float)row * 0.5f;
            f.model = QuadModel(m_material, 16, u, u + 0.25f, v, v + 0.5f);
            f.row = row;
        }
        f.point = WmPointFromWorld(m_viewport->missionRect, position);
        // The quad reaches 16 units each way, so dividing by the zoom shows it 32 units wide on
        // screen at any zoom.
        if (f.model)
            PlaceModel(f.model, f.point, 1.0f / WmViewportGetZoom(m_viewport));
    }
    bool NearVisibleMarker(Vec2 position) const {
        unsigned iterator = 0;
        CharMarker m;
        while (CharCliMarkerEnum(&iterator, &m)) {
            // The distance is measured in world units, so the result does not depend on the zoom.
            // Both sides are squared to avoid a root, and hidden markers do not count, so a flag's
            // art gives no hint of one.
            const float dx = m.position.x - position.x, dy = m.position.y - position.y;
            if (dx * dx + dy * dy < WM_FLAG_NEAR_MARKER * WM_FLAG_NEAR_MARKER && MarkerShown(m_viewport, m))
                return true;
        }
        return false;
    }
    HGrMaterial m_material = nullptr;
    Flag        m_flags[WM_FLAGS];
};

// ---- Map markers -------------------------------------------------------------------------

class MarkerLayer : public WmLayer {
public:
    MarkerLayer(WmViewport* viewport, FrameId frame) : WmLayer(viewport), m_frame(frame) {
        HGrMaterial highlight = UiArtFileMaterial(WM_ART_MARKER_HIGHLIGHT);
        // The highlight is a quad one unit wide. Update scales it by the icon size over the zoom,
        // which gives it the width of a marker's icon.
        m_highlight = QuadModel(highlight, 0.5f, 0, 1, 0, 1);
        Close(highlight);
        ChangeAll();
    }
    ~MarkerLayer() override {
        for (Page& p : m_pages) {
            Close(p.geoset);
            Close(p.material);
            Close(p.texture);
        }
        Close(m_model);
        Close(m_highlight);
    }
    void OnUiMessage(uint32_t id, const void* payload) override {
        if (const UiMsgMarker* m = UiMsgPayload<UI_MSG_MARKER_CHANGED>(id, payload))
            Change(m->markerId);
        else if (id == UI_MSG_MAP_EXPLORED)
            ChangeAll();
    }
    void OnZoomChanged() override {
        // The icon size is written into the vertices, so each page must be built again after a
        // zoom. Dropping the geometry only marks the page; the next Update does the work once,
        // however many changes came before it.
        for (Page& p : m_pages)
            DropGeoset(&p);
    }
    void Update(float) override {
        bool stale = false;
        // A null geoset is the sign of a page that is out of date. Until Rebuild replaces it,
        // m_model is still the model made from the previous geometry.
        for (const Page& p : m_pages)
            stale = stale || !p.geoset;
        if (stale)
            Rebuild();
        // The followed marker is looked up afresh on each update, so the highlight moves with the
        // marker and goes away once there is none. m_focus stays 0 unless the highlight has just
        // been placed, and Draw relies on that.
        m_focus = 0;
        CharMarker focus;
        const uint32_t followed = AvGetFollowedMarker();
        if (followed && m_highlight && CharCliMarkerGet(followed, &focus)) {
            m_focus = followed;
            PlaceModel(m_highlight, MarkerPoint(m_viewport, focus), WM_MARKER_ICON / WmViewportGetZoom(m_viewport));
        }
    }
    bool OnMouseDown(const FrameMsgMouse* m) override {
        const uint32_t marker = FindAt({m->x, m->y});
        if (!marker)
            return false;
        // A click on a marker counts as taken for any player, but only an observer also starts
        // observing that marker.
        if (MissionCliIsObserver())
            CharCliObserveMarker(marker);
        return true;
    }
    void OnMouseMove(const FrameMsgMouse* m) override {
        const uint32_t marker = FindAt({m->x, m->y});
        // The tip is set only when the marker under the pointer changes, not on each movement of
        // the mouse. Moving off a marker gives 0, which clears the tip.
        if (marker == m_hovered)
            return;
        m_hovered = marker;
        CharMarker record;
        SetTip(m_frame, marker && CharCliMarkerGet(marker, &record) ? record.name : nullptr);
    }
    void Draw() override {
        if (!m_model && !m_focus)
            return;
        WmViewportApplyTransforms(m_viewport);
        if (m_focus)
            Render(m_highlight);
        if (m_model) {
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(m_model, 0);
            Render(m_model);
        }
    }
    void Inspect(WmLayerInfo* info) const override {
        info->markerLayer = true;
        info->slots = m_slots.Ptr();
        info->slotCount = m_slots.Count();
        info->markerPages = m_pages.Count();
        info->markerHalfSize = m_halfSize;
        info->highlight = m_focus != 0;
    }

private:
    struct Page {
        HGrGeometry geoset = nullptr;
        HGrMaterial material = nullptr;
        HGrTexture  texture = nullptr;
    };
    void DropGeoset(Page* p) {
        Close(p->geoset);
        p->geoset = nullptr;
    }
    void ChangeAll() {
        unsigned iterator = 0;
        CharMarker m;
        // Running Change over markers that have not altered is cheap: it compares each with its
        // slot, and redraws an icon or drops geometry only on a difference.
        while (CharCliMarkerEnum(&iterator, &m))
            Change(m.markerId);
        // Slots whose markers are gone.
        for (unsigned i = 0; i < m_slots.Count(); ++i)
            if (m_slots[i].markerId && !CharCliMarkerGet(i, &m))
                Change(i);
    }
    void Change(uint32_t index) {
        if (index >= CHAR_MARKER_ID_LIMIT) {
            LogMsg(LOG_WARNING, "Map window: marker %u is past the marker table", index);
            return;
        }
        // Slots are indexed by marker id, so the array is filled with empty slots up to the new
        // id. The limit tested above keeps a stray id from growing it without bound. A slot whose
        // markerId is 0 has not been given an image yet.
        while (m_slots.Count() <= index)
            m_slots.Add(WmMarkerSlot{});
        WmMarkerSlot* slot = &m_slots[index];
        CharMarker m;
        if (!CharCliMarkerGet(index, &m)) {
            // A marker that has gone keeps its slot and its image and is only hidden. If the same
            // id comes back it is not fresh, so it reuses its cell on the page and no image
            // numbers are used up.
            if (slot->markerId && slot->shown) {
                slot->shown = false;
                DropGeoset(&m_pages[slot->image / WM_MARKER_PAGE_IMAGES]);
            }
            return;
        }
        const bool shown = MarkerShown(m_viewport, m);
        const bool fresh = !slot->markerId;
        if (fresh) {
            // Images are numbered in order of first sight, and a new page is due when the number
            // reaches a multiple of the page size. If the page cannot be made, the slot stays
            // empty and m_nextImage does not advance, so the next change of this marker tries
            // again.
            if (m_nextImage % WM_MARKER_PAGE_IMAGES == 0 && !AddPage())
                return;
            slot = &m_slots[index];
            slot->image = m_nextImage++;
            slot->markerId = m.markerId;
        }
        // Taken only after AddPage may have run, since adding to m_pages can move its elements and
        // leave an earlier pointer dangling.
        Page* page = &m_pages[slot->image / WM_MARKER_PAGE_IMAGES];
        if (fresh || shown != slot->shown)
            DropGeoset(page);
        slot->shown = shown;
        // A new icon or colour is copied into the marker's existing cell of the page texture. The
        // quad's position and texture coordinates do not change, so the page's geometry is kept.
        if (fresh || slot->icon != m.value3 || slot->colour != m.value1) {
            slot->icon = m.value3;
            slot->colour = m.value1;
            CopyIcon(page->texture, slot->image, m.value3, m.value1);
        }
    }
    bool AddPage() {
        Page page;
        page.texture = GrTextureCreateBlank(GR_FORMAT_ARGB8888, Coord2u{WM_MARKER_PAGE_TEXELS, WM_MARKER_PAGE_TEXELS},
                                            0, PAGE_FLAGS);
        page.material = UiArtMaterial(page.texture, UI_ART_TEX_OP, UI_ART_LAYER_VERTEX_TINT);
        if (!page.material) {
            // Without a material the page is not added, so its texture has no other owner and must
            // be closed here. A page that is added hands its handles to m_pages, and the
            // destructor closes them.
            Close(page.texture);
            LogMsg(LOG_WARNING, "Map window: no marker page; further markers are not drawn");
            return false;
        }
        m_pages.Add(page);
        return true;
    }
    static void CopyIcon(HGrTexture pageTexture, uint32_t image, uint32_t icon, uint32_t colour) {
        if (!icon || !pageTexture)
            return;
        HGrTexture texture = GrTextureCreateFromFile(UiArtName(icon).c_str(), ICON_FLAGS);
        if (!texture)
            return;
        // Colour 0 means that the icon is used as loaded. Otherwise the adjustment is applied to
        // the icon before the copy, so the cell holds finished pixels and two markers can show one
        // icon in different colours.
        if (colour) {
            const ItemColorShift s = ConstColorGetRecord(colour);
            GrTextureAdjust(texture, s.brightness, s.contrast, s.hue, s.saturation, s.lightness);
        }
        const WmMarkerCell cell = WmMarkerCellOf(image);
        GrTextureCopy(pageTexture, Coord2u{cell.x, cell.y}, texture, 0);
        HandleClose(texture);
    }
    void Rebuild() {
        // Half the icon's width in map units: at zoom 2 a marker is WM_MARKER_ICON / 2 map units
        // wide, which the zoom brings back to the full icon size on screen.
        const float half = WM_MARKER_ICON / (2 * WmViewportGetZoom(m_viewport));
        m_halfSize = half;
        TArray<TArray<ColourVertex>> perPage;
        perPage.SetCount(m_pages.Count());
        // Vertices are gathered for all pages, but only pages without geometry use them below.
        // Because slots are in marker order and not in page order, each quad is sent to the page
        // that holds its image.
        for (unsigned i = 0; i < m_slots.Count(); ++i) {
            const WmMarkerSlot& s = m_slots[i];
            if (!s.markerId)
                continue;
            CharMarker m;
            // A marker that has gone still puts a quad in the list, at the origin and fully
            // transparent. Each image thus keeps its four vertices, and a page whose markers have
            // all gone does not come out empty.
            const WmPoint p = CharCliMarkerGet(i, &m) ? MarkerPoint(m_viewport, m) : WmPoint{0, 0};
            const WmMarkerCell cell = WmMarkerCellOf(s.image);
            TArray<ColourVertex>& list = perPage[cell.page];
            // Checked before adding, so there must be room for one more quad. A page holds at most
            // WM_MARKER_PAGE_IMAGES quads, one for each cell.
            ASSERT_TEXT(list.Count() <= 4 * (WM_MARKER_PAGE_IMAGES - 1),
                        "vertices->Count() <= (4 * (MARKER_PAGE_IMAGE_COUNT - 1))");
            // Hidden markers stay in the geometry with zero alpha. The page material takes its
            // tint from the vertices, so they cannot be seen.
            const uint32_t colour = s.shown ? 0xFFFFFFFF : 0x00FFFFFF;
            const float u0 = (float)cell.x / WM_MARKER_PAGE_TEXELS, v0 = (float)cell.y / WM_MARKER_PAGE_TEXELS;
            const float u1 = u0 + (float)WM_MARKER_ICON / WM_MARKER_PAGE_TEXELS;
            const float v1 = v0 + (float)WM_MARKER_ICON / WM_MARKER_PAGE_TEXELS;
            list.Add({p.x - half, -p.y + half, 0, colour, u0, v0});
            list.Add({p.x + half, -p.y + half, 0, colour, u1, v0});
            list.Add({p.x - half, -p.y - half, 0, colour, u0, v1});
            list.Add({p.x + half, -p.y - half, 0, colour, u1, v1});
        }
        for (unsigned i = 0; i < m_pages.Count(); ++i) {
            Page& page = m_pages[i];
            if (page.geoset)
                continue;
            const TArray<ColourVertex>& list = perPage[i];
            // A page is added only when an image is about to be placed on it, so it has at least
            // one quad from the start.
            ASSERT_TEXT(list.Count(), "vertices->Count()");
            ASSERT_TEXT(list.Count() % 4 == 0, "0 == (vertices->Count() % 4)");
            const unsigned quads = list.Count() / 4;
            TArray<uint16_t> indices;
            for (unsigned q = 0; q < quads; ++q)
                for (uint16_t k : QUAD_INDICES)
                    indices.Add((uint16_t)(q * 4 + k));
            page.geoset = quads ? GrGeosetCreate(list.Count(), COLOUR_FVF, list.Ptr(), indices.Count(), indices.Ptr(), 0)
                                : nullptr;
        }
        // One submodel a page; made again whenever a page's geometry is new.
        Close(m_model);
        m_model = nullptr;
        TArray<HGrGeometry> geometries;
        TArray<HGrMaterial> materials;
        // Geometry and material are added together so that they pair up by position, which is how
        // the model joins them into submodels.
        for (const Page& page : m_pages)
            if (page.geoset && page.material) {
                geometries.Add(page.geoset);
                materials.Add(page.material);
            }
        if (geometries.Count())
            m_model = GrModelCreate(geometries.Count(), geometries.Ptr(), materials.Ptr(), nullptr, nullptr);
        if (m_model)
            IGrModelSetSortGroup(m_model, SORT_GROUP);
    }
    uint32_t FindAt(Vec2 framePoint) const {
        const WmPoint p = WmViewportPointFromFrame(m_viewport, framePoint);
        const float reach = WM_MARKER_HIT / WmViewportGetZoom(m_viewport);
        // Starting at the reach squared makes one comparison serve both as the hit test and as the
        // search for the nearest. The reach is divided by the zoom, so the area that can be
        // clicked keeps its size on screen.
        float best = reach * reach;
        uint32_t found = 0;
        for (unsigned i = 0; i < m_slots.Count(); ++i) {
            CharMarker m;
            // Hidden markers are passed over, so neither a click nor a tip gives away a marker in
            // unexplored ground. The result 0 means that nothing was hit.
            if (!m_slots[i].markerId || !m_slots[i].shown || !CharCliMarkerGet(i, &m))
                continue;
            const WmPoint q = MarkerPoint(m_viewport, m);
            const float d = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
            if (d < best) {
                best = d;
                found = i;
            }
        }
        return found;
    }

    FrameId              m_frame;
    TArray<WmMarkerSlot> m_slots;
    TArray<Page>         m_pages;
    uint32_t             m_nextImage = 0;
    HGrModel             m_model = nullptr, m_highlight = nullptr;
    uint32_t             m_focus = 0, m_hovered = 0;
    float                m_halfSize = 0;
};

// ---- Observer dots -----------------------------------------------------------------------

const WmAgentGroup GROUPS[WM_AGENT_GROUPS] = {{0xFC0008, 1},  {0x140900, 1}, {0x40001, 1}, {0x1F8D0, 2},
                                              {0x1F808, 0},   {0x5F900, 0},  {0x801, 0}};

// Shows agents as dots, rebuilt from scratch on each Update out of the agents collected for
// GROUPS. m_agents and m_points run in parallel and serve the drawing as well as the hit test, so
// they must be filled together. Bit 1 of a group's variant halves the dot's brightness, and bit 2
// picks the right half of the dot art.
class AgentLayer : public WmLayer {
public:
    AgentLayer(WmViewport* viewport, FrameId frame) : WmLayer(viewport), m_frame(frame) {
        m_dots = GrDynasetCreate(COLOUR_FVF, 0);
        m_ringSet = GrDynasetCreate(COLOUR_FVF, 0);
        // Dots take their name colours and hidden markers their clear alpha from
        // the vertices.
        HGrMaterial dotMaterial = UiArtFileMaterial(WM_ART_DOT, UI_ART_TEX_OP, UI_ART_LAYER_VERTEX_TINT);
        HGrMaterial ringMaterial = UiArtFileMaterial(WM_ART_DOT_RING, UI_ART_TEX_OP, UI_ART_LAYER_VERTEX_TINT);
        // GrModelCreate takes an array of geometry handles, so the dynamic sets are first copied
        // into variables of that type. The models refer to the same sets, and vertices written in
        // Update appear without making the models again.
        HGrGeometry dots = m_dots, ring = m_ringSet;
        if (m_dots && dotMaterial)
            m_dotModel = GrModelCreate(1, &dots, &dotMaterial, nullptr, nullptr);
        if (m_ringSet && ringMaterial)
            m_ringModel = GrModelCreate(1, &ring, &ringMaterial, nullptr, nullptr);
        for (HGrModel model : {m_dotModel, m_ringModel})
            if (model)
                IGrModelSetSortGroup(model, SORT_GROUP);
        Close(dotMaterial);
        Close(ringMaterial);
        // The subscription belongs to the frame, not to the layer, which sees the message through
        // OnUiMessage.
        UiMsgSubscribe<UI_MSG_CONTROLLED_AGENT_CHANGED>(frame);
    }
    ~AgentLayer() override {
        Close(m_dotModel);
        Close(m_ringModel);
        Close(m_dots);
        Close(m_ringSet);
    }
    void Update(float) override {
        // Everything is cleared before any early return, so a frame without agents leaves no old
        // dots to draw or click and no ring.
        m_agents.Clear();
        m_points.Clear();
        m_ring = 0;
        const AgentId focus = AvGetControlledAgent();
        const float s = WM_DOT_HALF / WmViewportGetZoom(m_viewport);
        m_half = s;
        TArray<AgentId> ids;
        TArray<uint32_t> variants;
        for (const WmAgentGroup& g : GROUPS) {
            ids.Clear();
            AvManagerCollect(g.mask, &ids);
            for (AgentId a : ids) {
                Vec2 xy = {0, 0};
                AgentGetPosition2d(&xy, a);
                const WmPoint p = WmPointFromWorld(m_viewport->missionRect, xy);
                m_agents.Add(a);
                m_points.Add({p.x, p.y});
                variants.Add(g.variant);
            }
        }
        const unsigned count = m_agents.Count();
        if (!m_dots || !count)
            return;
        ColourVertex* v = (ColourVertex*)GrDynasetLockVertices(m_dots, count * 4);
        uint16_t* index = GrDynasetLockIndices(m_dots, count * 6);
        // Indices are 16 bits wide, so the vertices must not pass 65535: 16383 agents need 65532
        // and fit, while 16384 need 65536 and are refused. Whichever of the two locks succeeded
        // has to be released before leaving.
        if (!v || !index || count * 4 > 0xFFFF) {
            if (v)
                GrDynasetUnlockVertices(m_dots, {0, 0, 0}, {0, 0, 0});
            if (index)
                GrDynasetUnlockIndices(m_dots);
            return;
        }
        // The box starts inside out, so the first dot sets both corners and later ones only widen
        // it. It is handed over when the vertices are unlocked.
        GrVec3 low = {INFINITY, INFINITY, 0}, high = {-INFINITY, -INFINITY, 0};
        for (unsigned i = 0; i < count; ++i) {
            const WmPoint p = m_points[i];
            uint32_t colour = 0xFFFFFFFF;
            AvGetNameColor(&colour, m_agents[i], false);
            // Halves each colour channel in a single shift. The mask drops the bit that each
            // channel would pass to its neighbour, and alpha is kept: 0xFF80C040 becomes
            // 0xFF406020.
            if (variants[i] & 1)
                colour = (colour & 0xFF000000) | (colour >> 1 & 0x007F7F7F);
            const float u = (variants[i] & 2) ? 0.5f : 0;
            Quad(v + i * 4, p, s, colour, u);
            for (unsigned k = 0; k < 6; ++k)
                index[i * 6 + k] = (uint16_t)(i * 4 + QUAD_INDICES[k]);
            low = {fminf(low.x, p.x - s), fminf(low.y, -p.y - s), 0};
            high = {fmaxf(high.x, p.x + s), fmaxf(high.y, -p.y + s), 0};
            // The controlled agent also gets a ring three times the size of its dot and centred on
            // it. m_ring is set only once the ring's vertices are written, so Draw cannot show a
            // ring left from an earlier update.
            if (m_agents[i] == focus && m_ringSet) {
                ColourVertex* r = (ColourVertex*)GrDynasetLockVertices(m_ringSet, 4);
                if (r) {
                    Quad(r, p, 3 * s, RING_COLOUR, u);
                    GrDynasetUnlockVertices(m_ringSet, {p.x - 3 * s, -p.y - 3 * s, 0}, {p.x + 3 * s, -p.y + 3 * s, 0});
                    GrDynasetSetIndices(m_ringSet, 6, QUAD_INDICES);
                    m_ring = focus;
                }
            }
        }
        GrDynasetUnlockVertices(m_dots, low, high);
        GrDynasetUnlockIndices(m_dots);
    }
    bool OnMouseDown(const FrameMsgMouse* m) override {
        const AgentId agent = FindAt({m->x, m->y});
        if (!agent)
            return false;
        // Raised before the broadcast, so that a focus message arriving while the broadcast is
        // still running already finds it set.
        m_ownFocus = true;
        const UiMsgGmViewAction action = {m->doubleClick ? ACTION_DOUBLE : ACTION_SELECT, agent};
        UiMsgBroadcast<UI_MSG_GMVIEW_ACTION>(&action);
        return true;
    }
    void OnMouseMove(const FrameMsgMouse* m) override {
        const AgentId agent = FindAt({m->x, m->y});
        if (agent == m_hovered)
            return;
        m_hovered = agent;
        SetTip(m_frame, agent ? CharCliAgentGetName(agent) : nullptr);
    }
    void OnUiMessage(uint32_t id, const void*) override {
        if (id != UI_MSG_CONTROLLED_AGENT_CHANGED)
            return;
        // A focus change this layer asked for does not move the map.
        if (m_ownFocus)
            m_ownFocus = false;
        else
            WmViewportSetCenter(m_viewport, m_viewport->tracked, false);
    }
    void Draw() override {
        if (!m_agents.Count())
            return;
        WmViewportApplyTransforms(m_viewport);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        if (m_dotModel) {
            GrModelSetTransform(m_dotModel, 0);
            Render(m_dotModel);
        }
        if (m_ring && m_ringModel) {
            GrModelSetTransform(m_ringModel, 0);
            Render(m_ringModel);
        }
    }
    void Inspect(WmLayerInfo* info) const override {
        info->agentLayer = true;
        info->dotAgents = m_agents.Ptr();
        info->dots = m_agents.Count();
        info->dotHalfSize = m_half;
        info->ringAgent = m_ring;
    }

private:
    static void Quad(ColourVertex* v, WmPoint p, float s, uint32_t colour, float u) {
        // Points arrive with y down, and the quad is built with y up. The art holds two dot images
        // side by side, so u selects the left edge and the quad spans half the width.
        const float y = -p.y;
        v[0] = {p.x - s, y + s, 0, colour, u, 0};
        v[1] = {p.x + s, y + s, 0, colour, u + 0.5f, 0};
        v[2] = {p.x - s, y - s, 0, colour, u, DOT_ART_V};
        v[3] = {p.x + s, y - s, 0, colour, u + 0.5f, DOT_ART_V};
    }
    AgentId FindAt(Vec2 framePoint) const {
        const WmPoint p = WmViewportPointFromFrame(m_viewport, framePoint);
        const float reach = WM_DOT_HALF / WmViewportGetZoom(m_viewport);
        float best = reach * reach;
        AgentId found = 0;
        for (unsigned i = 0; i < m_agents.Count(); ++i) {
            const WmPoint q = m_points[i];
            const float d = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
            // The lists date from the last Update, and an agent may have gone since then. It is
            // validated only when it would become the nearest, which keeps the check off dots that
            // are out of reach.
            if (d < best && AvValidate(m_agents[i])) {
                best = d;
                found = m_agents[i];
            }
        }
        return found;
    }

    FrameId            m_frame;
    HGrDynaset         m_dots = nullptr, m_ringSet = nullptr;
    HGrModel           m_dotModel = nullptr, m_ringModel = nullptr;
    TArray<AgentId>    m_agents;
    TArray<WmPoint>    m_points;
    AgentId            m_ring = 0, m_hovered = 0;
    float              m_half = 0;
    bool               m_ownFocus = false;
};

}  // namespace

// ---- Rules -------------------------------------------------------------------------------

bool WmMarkerIsExplored(WmPoint p) {
    // Points that are infinite or lie above or left of the map count as unexplored. This also
    // keeps negative block numbers out of the lookup.
    if (!WmPointIsFinite(p) || p.x < 0 || p.y < 0)
        return false;
    const float bx = floorf(p.x / (float)WM_BLOCK_SIZE), by = floorf(p.y / (float)WM_BLOCK_SIZE);
    const CharMapDims dims = CharCliMapGetDims();
    // The limits are compared as floats before the conversion to integers, so a very large
    // coordinate is refused here and does not overflow the conversion.
    if (bx >= (float)dims.x || by >= (float)dims.y)
        return false;
    return (WmExploredNeighbourhood((int32_t)bx, (int32_t)by) >> 4 & 1) != 0;
}

WmMarkerCell WmMarkerCellOf(uint32_t image) {
    const uint32_t cell = image % WM_MARKER_PAGE_IMAGES;
    // Cells run four to a row: image 6 of the first page lies in column 2, row 1, so its corner is
    // at 2 x WM_MARKER_ICON across and 1 x WM_MARKER_ICON down.
    return {image / WM_MARKER_PAGE_IMAGES, cell % 4 * WM_MARKER_ICON, cell / 4 * WM_MARKER_ICON};
}

const WmAgentGroup& WmAgentGroupAt(unsigned group) {
    ASSERT_TEXT(group < WM_AGENT_GROUPS, "group < WM_AGENT_GROUPS");
    // Falls back to the first group when the index is out of range, so the array is not read past
    // its end even if execution continues after the assertion.
    return GROUPS[group < WM_AGENT_GROUPS ? group : 0];
}

bool WmImageIsUsable(GrFormat format, Coord2u dims) {
    // Tiles are cut by copying whole compressed blocks, which works only if both sides are
    // multiples of 4: 8 x 12 passes, 6 x 8 does not.
    return format == GR_FORMAT_DXT1 && dims.x >= 4 && dims.y >= 4 && dims.x % 4 == 0 && dims.y % 4 == 0;
}

void WmImageCopyTile(const uint8_t* picture, Coord2u dims, uint32_t column, uint32_t row, uint8_t* tile) {
    // The tile is cleared first because an edge tile may be only partly covered. An all-zero DXT1
    // block decodes to black, so the uncovered part shows as black and not as leftover memory.
    memset(tile, 0, TILE_BLOCKS * TILE_BLOCKS * DXT1_BLOCK_BYTES);
    if (!ALWAYS(picture && WmImageIsUsable(GR_FORMAT_DXT1, dims)))
        return;
    const uint32_t blocksX = dims.x / 4, blocksY = dims.y / 4;
    const uint32_t x0 = column * TILE_BLOCKS, y0 = row * TILE_BLOCKS;
    if (x0 >= blocksX || y0 >= blocksY)
        return;
    // Limits the copy to the blocks the picture still has. If it is four blocks wider than one
    // tile, column 1 copies four blocks in each row and leaves the rest of the tile black.
    const uint32_t across = blocksX - x0 < TILE_BLOCKS ? blocksX - x0 : TILE_BLOCKS;
    const uint32_t down = blocksY - y0 < TILE_BLOCKS ? blocksY - y0 : TILE_BLOCKS;
    for (uint32_t y = 0; y < down; ++y)
        memcpy(tile + (size_t)y * TILE_BLOCKS * DXT1_BLOCK_BYTES,
               picture + ((size_t)(y0 + y) * blocksX + x0) * DXT1_BLOCK_BYTES, (size_t)across * DXT1_BLOCK_BYTES);
}

bool WmHeroFlagsWanted() {
    // The outpost rule comes first and overrides the rest. Elsewhere one hero is enough; without
    // heroes, the party needs both its flag and at least one henchman.
    if (MissionCliGetMap() == MISSION_MAP_OUTPOST)
        return false;
    if (CharCliHeroGetCount())
        return true;
    return PartyCliGetFlag7() && PartyCliGetHenchmanCount(PartyCliGetPartyId()) > 0;
}

// Each factory returns a new layer that the caller must delete. The layers keep the viewport
// pointer and read it on later calls, so the viewport has to outlive them.
WmLayer* WmViewLayerCreate(WmViewport* viewport) { return new ViewLayer(viewport); }
WmLayer* WmImageLayerCreate(WmViewport* viewport) { return new ImageLayer(viewport); }
WmLayer* WmHeroFlagLayerCreate(WmViewport* viewport) { return new HeroFlagLayer(viewport); }
WmLayer* WmMarkerLayerCreate(WmViewport* viewport, FrameId frame) { return new MarkerLayer(viewport, frame); }
WmLayer* WmAgentLayerCreate(WmViewport* viewport, FrameId frame) { return new AgentLayer(viewport, frame); }
