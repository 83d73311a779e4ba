// The score history graph: one coloured band per team over match time on a
// translucent dark panel, dashed guide lines at the quarters and a time axis
// labelled every 30 seconds.  The view is a window of the graph's units from
// `scroll` on; the bands are rebuilt in place on the pre-render pass after
// something marked them dirty.
#include "vx/ui/game/score/score.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "engine/frame/frdraw.h"
#include "engine/gr/fnt/grfont.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grdynvtx.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grmodelops.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/const/programmer/constguild.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"

#include <math.h>
#include <stddef.h>
#include <stdio.h>

namespace scorehistory {

// Size assumed until the first layout; OnCreate already builds the background, grid and labels
// with it.
constexpr float    DEFAULT_W = 512, DEFAULT_H = 256;
constexpr uint32_t BACKGROUND = 0xC0000000;
// Replaces the alpha of the team's colour, so the bands are equally translucent whatever the
// colour record holds.
constexpr uint32_t SERIES_ALPHA = 0xC0000000;
constexpr unsigned TEAM_COLOURS = 7;  // team numbers above take the last colour
constexpr uint32_t FONT_FILE = 111770;
constexpr uint32_t FONT_FIRST = 40, FONT_TERM = 63;  // the digits and the colon
constexpr uint32_t FONT_CELL = 7;
constexpr float    LABEL_HEIGHT = 7;
constexpr uint8_t  LABEL_COLOR[4] = {0xB8, 0xEA, 0xFF, 0xFF};  // 0xFFFFEAB8 as B, G, R, A
constexpr uint32_t TICK = 32;               // units between labels
constexpr uint32_t TICK_SECONDS = 30;
constexpr uint32_t SORT_GROUP = 6;
constexpr uint32_t BAND_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
// The guides' dash (8 x 4: four grey texels, four clear) and the axis (32 x
// 8: white along the middle row and down the first column).
constexpr uint32_t DASH_W = 8, DASH_H = 4, AXIS_W = 32, AXIS_H = 8;
constexpr uint32_t DASH_COLOR = 0xFF808080, AXIS_COLOR = 0xFFFFFFFF;
// The axis strip is 15 - 7 = 8 units high, one unit for each texel row of its pattern; a guide is
// one unit thick.
constexpr float    AXIS_Y0 = 7, AXIS_Y1 = 15, GUIDE_HALF = 0.5f;
// Vertices of a band the 16-bit indices can reach: 3m - 2 <= 65535.
constexpr uint32_t MAX_BAND_SAMPLES = 21845;

// Start of the tick that holds v: 70 gives 64.
uint32_t Floor32(uint32_t v) { return v / TICK * TICK; }
// Whole units in a width: 511.7 gives 511. Zero, negative and non-finite widths give 0, and huge
// ones are capped before the cast, since converting a float out of range is undefined.
uint32_t WholeWidth(float w) { return isfinite(w) && w > 0 ? (w < 1e9f ? (uint32_t)w : 1000000000u) : 0; }

// The text model of one time on the axis. The hash table links records through `link`, while
// m_labelOwned holds them for deletion.
struct Label {
    CHashLink link;
    uint32_t  seconds = 0;
    HGrModel  model = nullptr;
};

// A texture of w x h texels, each texel's colour from the rule.
template <class F> HGrMaterial PatternMaterial(uint32_t w, uint32_t h, F rule) {
    // The result is null when the image cannot be allocated; BuildGrid checks for a missing
    // material before it uses one.
    uint8_t** bits = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u{w, h}, 1, nullptr);
    if (!bits)
        return nullptr;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            ((uint32_t*)bits[0])[y * w + x] = rule(x, y);
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, Coord2u{w, h}, 1, GR_TEXTURE_SINGLE_LEVEL);
    GrImageFree(bits);
    HGrMaterial material = UiArtMaterial(texture);
    // Only this function's own handle is dropped; the caller receives the material and must close
    // it.
    if (texture)
        HandleClose(texture);
    return material;
}

// Takes the address so that the handle is nulled as well, which makes a second call harmless.
void Close(HGrModel* model) {
    if (*model)
        HandleClose(*model);
    *model = nullptr;
}

// Stores a shift by x in the model. The world transform is pushed and popped around it, so the
// caller's is unchanged, and a null model is skipped.
void Place(HGrModel model, float x) {
    if (!model)
        return;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, x, 0, 0);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Models are laid out in graph units from the start of the match, and scrolling moves the
// projection's window over them. Changes to samples, column or scroll set m_dirty, OnPreRender
// refills the bands, and OnCacheDraw draws what is built.
class Graph : public UiCtlBase {
public:
    // Adds the view style to the bits already there rather than replacing them.
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        if (q && q->style)
            *q->style |= FRAME_STYLE_VIEW;
    }
    void OnCreate(const FrameMsgCreate* create) override;
    void OnDestroy() override;
    void OnCacheDraw(const FrameMsgCacheDraw*) override;
    void OnLayout(const FrameMsgLayout* layout) override;
    // However many changes arrive between two passes, the bands are rebuilt once.
    void OnPreRender(const void*) override {
        if (!m_dirty)
            return;
        m_dirty = false;
        for (uint32_t i = 0; i < m_geometry.Count(); ++i)
            BuildSeries(i);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;
    // A reset may change the teams, so the series are remade at once. An added slice only marks
    // the bands dirty and tells the parent how far the graph now reaches.
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (msgId == UI_MSG_SCORE_HISTORY_RESET) {
            RebuildSeriesList();
        } else if (const UiMsgScoreSlices* m = UiMsgPayload<UI_MSG_SCORE_SLICE_ADDED>(msgId, payload)) {
            m_dirty = true;
            ReportExtent(m->count);
        }
        return 0;
    }

private:
    // Tells the parent how far the view can scroll, at two units a sample: 300 samples in a width
    // of 512 give 600 - 512 = 88. With 200 samples the signed difference is -112 and 0 is sent.
    void ReportExtent(uint32_t samples) {
        const int64_t extent = 2 * (int64_t)samples - (int64_t)WholeWidth(m_w);
        FrameNotify(frameId, SCORE_HISTORY_NOTIFY_EXTENT, (uintptr_t)(extent > 0 ? extent : 0), 0);
    }
    void CloseSeries();
    void RebuildSeriesList();
    void BuildSeries(uint32_t index);
    void BuildBackground();
    void BuildGrid();
    void BuildLabels();
    HGrModel LabelModel(uint32_t seconds);
    void Scroll(uint32_t position);
    void Inspect(ScoreHistoryInfo* info) const;

    HGrModel  m_background = nullptr;
    HGrModel  m_grid = nullptr;
    // Kept across BuildGrid calls and refilled there, while the model that joins them is made
    // anew.
    HGrDynaset m_guides = nullptr, m_axis = nullptr;
    HGrMaterial m_dash = nullptr, m_axisMaterial = nullptr;
    HGrFont   m_font = nullptr;
    float     m_w = DEFAULT_W, m_h = DEFAULT_H;
    bool      m_dirty = true;
    bool      m_firstLayout = true;
    uint32_t  m_column = 0;
    // In graph units and even, because Scroll clears the lowest bit.
    uint32_t  m_scroll = 0;
    uint32_t  m_renderCount = 0;
    // Models in view, borrowed from the label records; clearing this list closes nothing.
    TArray<HGrModel> m_labels;
    THashTable<Label> m_labelCache{offsetof(Label, link)};
    TArray<Label*>    m_labelOwned;
    TArray<HGrModel>  m_render;
    // End index in m_render of each group that gets its own render call.
    TArray<uint32_t>  m_renderEnds;
    // Scratch space for one team's samples, overwritten by BuildSeries and by the first OnLayout.
    TArray<uint32_t>  m_samples{64};
    // This and the next three arrays run in parallel: entry i of each belongs to the same team.
    // They must grow and be cleared together.
    TArray<HGrDynaset> m_geometry{64};
    TArray<HGrModel>  m_seriesModel{64};
    TArray<uint32_t>  m_series{64};
    TArray<uint32_t>  m_teamEnable{64};
};

// Font and materials come first because the grid and the labels are built from them. The create
// parameter is the column number itself, and one out of range falls back to column 0.
void Graph::OnCreate(const FrameMsgCreate* create) {
    const uint32_t column = create ? (uint32_t)create->createParam : 0;
    m_column = column < CHAR_SCORE_COLUMNS ? column : 0;
    m_font = GrFontCreate(false, FONT_CELL, FONT_CELL);
    if (m_font) {
        GrFontAddRange(m_font, FONT_FIRST, FONT_TERM, UiArtName(FONT_FILE).c_str());
        GrFontLoadRange(m_font, 0);
    }
    m_dash = PatternMaterial(DASH_W, DASH_H, [](uint32_t x, uint32_t) { return x < DASH_W / 2 ? DASH_COLOR : 0u; });
    // The pattern repeats every 32 units, so its first column draws a tick mark at each label and
    // row 4 draws the line between them.
    m_axisMaterial = PatternMaterial(AXIS_W, AXIS_H, [](uint32_t x, uint32_t y) {
        return y == AXIS_H / 2 || (x == 0 && y > 0) ? AXIS_COLOR : 0u;
    });
    BuildBackground();
    BuildGrid();
    BuildLabels();
    RebuildSeriesList();
    FrameMsgSubscribe(frameId, FRAME_MSG_PRE_RENDER);
    UiMsgSubscribe<UI_MSG_SCORE_HISTORY_RESET>(frameId);
    UiMsgSubscribe<UI_MSG_SCORE_SLICE_ADDED>(frameId);
}

// The label models are closed through their owning records, so m_labels is merely freed.
void Graph::OnDestroy() {
    CloseSeries();
    for (Label* label : m_labelOwned) {
        Close(&label->model);
        delete label;
    }
    m_labelOwned.Free();
    m_labels.Free();
    Close(&m_background);
    Close(&m_grid);
    for (HandleRecord* h : {(HandleRecord*)m_guides, (HandleRecord*)m_axis, (HandleRecord*)m_dash,
                            (HandleRecord*)m_axisMaterial, (HandleRecord*)m_font})
        if (h)
            HandleClose(h);
    m_guides = m_axis = nullptr;
    m_dash = m_axisMaterial = nullptr;
    m_font = nullptr;
}

// Empties the four parallel arrays together. Null entries stand for series whose geometry or model
// could not be made, and are passed over.
void Graph::CloseSeries() {
    const uint32_t count = m_geometry.Count();
    ALWAYS_TEXT(count == m_seriesModel.Count(), "count == m_seriesModel.Count()");
    for (HGrModel& model : m_seriesModel)
        Close(&model);
    for (HGrDynaset geometry : m_geometry)
        if (geometry)
            HandleClose(geometry);
    m_seriesModel.Clear();
    m_geometry.Clear();
    m_series.Clear();
    m_teamEnable.Clear();
}

// Starts again from the teams the client lists, ending at team 0. All series become visible again,
// whatever was hidden before.
void Graph::RebuildSeriesList() {
    CloseSeries();
    unsigned cursor = 0;
    for (uint32_t team = CharCliScoreEnumTeams(&cursor); team; team = CharCliScoreEnumTeams(&cursor)) {
        m_series.Add(team);
        m_teamEnable.Add(1);
    }
    for (uint32_t team : m_series) {
        // Keeps the colour and swaps the alpha: 0xFF123456 becomes 0xC0123456.
        const uint32_t color = (ConstColorGetArgb(team < TEAM_COLOURS ? team : TEAM_COLOURS) & 0x00FFFFFF) | SERIES_ALPHA;
        HGrMaterial material = GrBuildColorMaterial(color, UI_ART_MATERIAL_FLAGS, 0);
        HGrDynaset geometry = GrDynasetCreate(BAND_FVF, 0);
        HGrModel model = nullptr;
        if (material && geometry) {
            HGrGeometry g = geometry;
            model = GrModelCreate(1, &g, &material, nullptr, nullptr);
        }
        if (material)
            HandleClose(material);
        if (model) {
            IGrModelSetSortGroup(model, SORT_GROUP);
            // Left at 0 because the band's vertices already carry their scrolled position.
            Place(model, 0);
        } else {
            LogMsg(LOG_WARNING, "Score history: no model for team %u; its line is not drawn", team);
        }
        // Added even when null, so that the index still names the same team in all four arrays.
        m_geometry.Add(geometry);
        m_seriesModel.Add(model);
    }
    for (uint32_t i = 0; i < m_geometry.Count(); ++i)
        BuildSeries(i);
}

// Refills one team's geometry in place for the current view; the model keeps using the same set. A
// series without geometry is skipped.
void Graph::BuildSeries(uint32_t index) {
    HGrDynaset geometry = m_geometry[index];
    if (!geometry)
        return;
    m_samples.Clear();
    CharCliScoreGetColumn(m_series[index], m_column, &m_samples);
    // Two units a sample, so scroll 64 starts at sample 32. Scroll is even, and nothing is lost in
    // the division.
    const uint32_t first = m_scroll / 2;
    uint32_t vertexCount = 0, indexCount = 0;
    // Sizes both locks exactly: 400 samples from number 32 on in a width of 512 leave 368, which
    // need 1102 vertices and 3300 indices. A view past the last sample gets 0, and the builder is
    // then not called.
    ScoreBandBudget(m_samples.Count(), first, m_w, &vertexCount, &indexCount);
    auto* vertices = (ScoreBandVertex*)GrDynasetLockVertices(geometry, vertexCount);
    uint16_t* indices = GrDynasetLockIndices(geometry, indexCount);
    if ((vertexCount && !vertices) || (indexCount && !indices)) {
        // Refused locks leave the set empty rather than half written.
        if (vertices)
            GrDynasetLockVertices(geometry, 0);
        vertexCount = indexCount = 0;
    } else if (vertexCount) {
        ScoreBandBuild(m_samples.Ptr() + first, m_samples.Count() - first, m_scroll, m_w, m_h, vertices, indices);
    }
    GrDynasetUnlockVertices(geometry, {(float)m_scroll, 0, 0}, {(float)m_scroll + m_w, m_h, 0});
    if (indices)
        GrDynasetUnlockIndices(geometry);
    else
        GrDynasetSetIndices(geometry, 0, nullptr);
}

// The size is baked into the model, so a resize rebuilds it, while scrolling only places it again.
void Graph::BuildBackground() {
    Close(&m_background);
    HGrMaterial material = GrBuildColorMaterial(BACKGROUND, UI_ART_MATERIAL_FLAGS, 0);
    if (!material)
        return;
    m_background = GrBuildQuadModel(0, 0, m_w, m_h, 0, 1, material);
    HandleClose(material);
    Place(m_background, (float)m_scroll);
}

// Three dashed guides at the quarters and the axis strip, each running a
// tick past the view so the grid can step by whole ticks as it scrolls.
void Graph::BuildGrid() {
    Close(&m_grid);
    if (!m_guides)
        m_guides = GrDynasetCreate(BAND_FVF, 0);
    if (!m_axis)
        m_axis = GrDynasetCreate(BAND_FVF, 0);
    // With any part missing m_grid stays null, which Place and OnCacheDraw both skip.
    if (!m_guides || !m_axis || !m_dash || !m_axisMaterial)
        return;
    // The grid stands at the tick before the view, up to 31 units to its left. At scroll 70 and
    // width 512 it runs from 64 to 608, past the view's end at 582.
    const float x1 = m_w + TICK;
    auto quad = [](ScoreBandVertex* v, uint16_t* i, uint16_t base, float x0, float x1, float y0, float y1, float u1) {
        v[0] = {x0, y0, 0, 0, 1};
        v[1] = {x1, y0, 0, u1, 1};
        v[2] = {x0, y1, 0, 0, 0};
        v[3] = {x1, y1, 0, u1, 0};
        const uint16_t order[6] = {0, 1, 2, 2, 1, 3};
        for (unsigned k = 0; k < 6; ++k)
            i[k] = (uint16_t)(base + order[k]);
    };
    auto* gv = (ScoreBandVertex*)GrDynasetLockVertices(m_guides, 12);
    uint16_t* gi = GrDynasetLockIndices(m_guides, 18);
    if (gv && gi)
        for (unsigned q = 0; q < 3; ++q) {
            // At 25, 50 and 75 percent of the height above the axis: with 240 units there, 60, 120
            // and 180 above it.
            const float y = SCORE_HISTORY_AXIS + (m_h - SCORE_HISTORY_AXIS) * 0.25f * (float)(q + 1);
            // One pattern every 8 units: a length of 544 repeats it 68 times, giving dashes of 4
            // units with gaps of 4.
            quad(gv + 4 * q, gi + 6 * q, (uint16_t)(4 * q), 0, x1, y - GUIDE_HALF, y + GUIDE_HALF, x1 / DASH_W);
        }
    GrDynasetUnlockVertices(m_guides, {0, 0, 0}, {x1, m_h, 0});
    GrDynasetUnlockIndices(m_guides);
    auto* av = (ScoreBandVertex*)GrDynasetLockVertices(m_axis, 4);
    uint16_t* ai = GrDynasetLockIndices(m_axis, 6);
    if (av && ai)
        quad(av, ai, 0, 0, x1, AXIS_Y0, AXIS_Y1, x1 / AXIS_W);
    GrDynasetUnlockVertices(m_axis, {0, AXIS_Y0, 0}, {x1, AXIS_Y1, 0});
    GrDynasetUnlockIndices(m_axis);
    const HGrGeometry geometries[2] = {m_guides, m_axis};
    const HGrMaterial materials[2] = {m_dash, m_axisMaterial};
    m_grid = GrModelCreate(2, geometries, materials, nullptr, nullptr);
    Place(m_grid, (float)Floor32(m_scroll));
}

// A label whose glyphs could not be had yet is built again the next time
// it comes into view.
HGrModel Graph::LabelModel(uint32_t seconds) {
    Label* label = m_labelCache.Find(seconds);
    if (label && label->model)
        return label->model;
    // One record for each time value. A record whose model is still null is found again and
    // retried, not added twice.
    if (!label) {
        label = new Label();
        label->seconds = seconds;
        m_labelCache.Add(label, seconds);
        m_labelOwned.Add(label);
    }
    if (m_font) {
        wchar_t text[16];
        ScoreHistoryLabel(seconds, text);
        const GrFontRect clip = {0, 0, m_w, m_h};
        label->model = GrFontBuildModel(m_font, text, (uint32_t)wcslen(text), LABEL_HEIGHT, 0, 0, 0, clip,
                                        LABEL_COLOR, 0);
    }
    return label->model;
}

// Lists the labels of the view plus one tick. Scroll 70 and width 512 give x from 64 up to but not
// including 608, which is 17 labels; the first, at 64, reads 64 x 30 / 32 = 60 seconds.
void Graph::BuildLabels() {
    m_labels.Clear();
    // Held in 64 bits so that adding the width near the top of the 32-bit range cannot wrap round;
    // the loop ends once the seconds no longer fit 32 bits.
    const uint64_t from = Floor32(m_scroll);
    const uint64_t to = from + WholeWidth(m_w) + TICK;
    for (uint64_t x = from; x < to; x += TICK) {
        const uint64_t seconds = x * TICK_SECONDS / TICK;
        if (seconds > UINT32_MAX)
            break;
        if (HGrModel model = LabelModel((uint32_t)seconds)) {
            Place(model, (float)x);
            m_labels.Add(model);
        }
    }
}

// Moves the background, grid and labels at once and leaves the bands to the next pre-render pass.
// OnLayout calls it with the unchanged scroll to put everything in place after a resize.
void Graph::Scroll(uint32_t position) {
    m_dirty = true;
    // An odd position is rounded down, 71 to 70, so that the view starts on a whole sample.
    m_scroll = position & ~1u;
    BuildLabels();
    Place(m_background, (float)m_scroll);
    Place(m_grid, (float)Floor32(m_scroll));
}

void Graph::OnLayout(const FrameMsgLayout* layout) {
    if (!layout || !isfinite(layout->width) || !isfinite(layout->height))
        return;
    // Same size, same models: nothing is rebuilt. Negative sizes become 0, and OnCacheDraw then
    // draws nothing.
    if (layout->width != m_w || layout->height != m_h) {
        m_w = layout->width > 0 ? layout->width : 0;
        m_h = layout->height > 0 ? layout->height : 0;
        BuildGrid();
        BuildBackground();
        Scroll(m_scroll);
    }
    // The first layout reports the extent once, even if the size equals the default, so that the
    // parent can set its scroll range before a slice arrives. The first team's sample count stands
    // for all.
    if (!m_firstLayout)
        return;
    m_firstLayout = false;
    uint32_t samples = 0;
    if (m_series.Count()) {
        m_samples.Clear();
        CharCliScoreGetColumn(m_series[0], m_column, &m_samples);
        samples = m_samples.Count();
    }
    m_dirty = true;
    ReportExtent(samples);
}

// The panel, the grid, the labels and then the bands team by team are drawn
// in that order, a render call each: within one call translucent models at
// one depth draw in the order of their material ids, which follow whatever
// was freed before.
void Graph::OnCacheDraw(const FrameMsgCacheDraw*) {
    // Collects the models in drawing order and notes where each group ends. With 17 labels and two
    // visible bands the ends are 1, 2, 19, 20 and 21.
    m_render.Clear();
    m_renderEnds.Clear();
    for (HGrModel model : {m_background, m_grid}) {
        if (model)
            m_render.Add(model);
        // Noted even when the model is missing; the group is then empty and the drawing loop
        // passes over it.
        m_renderEnds.Add(m_render.Count());
    }
    m_render.AddRange(m_labels.Ptr(), m_labels.Count());
    m_renderEnds.Add(m_render.Count());
    for (uint32_t i = 0; i < m_seriesModel.Count(); ++i)
        if (m_teamEnable[i] && m_seriesModel[i]) {
            m_render.Add(m_seriesModel[i]);
            m_renderEnds.Add(m_render.Count());
        }
    // Stored before the early return, so Inspect reports the models collected even when the view
    // has no size.
    m_renderCount = m_render.Count();
    if (!m_render.Count() || !(m_w > 0) || !(m_h > 0))
        return;
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    // Shows the units from scroll to scroll + width, which is how models at absolute positions
    // come into view.
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, (float)m_scroll, 0, (float)m_scroll + m_w, m_h, 1.0f);
    // Follows the set-up of view and projection, since it records the transforms then in force for
    // the models.
    GrModelCaptureTransforms(m_render.Count(), m_render.Ptr());
    uint32_t begin = 0;
    for (uint32_t end : m_renderEnds) {
        if (end > begin)
            GrDeviceRenderModels(nullptr, end - begin, m_render.Ptr() + begin, 0);
        begin = end;
    }
    // Flushed before the pops, while the graph's own transforms still stand.
    GrDeviceFlush(nullptr);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

// Answers the four messages it knows, even when a series index is refused or the reply pointer is
// null; others return 0 unanswered.
int32_t Graph::OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) {
    switch (msgId) {
    case SCORE_HISTORY_MSG_SERIES_VISIBLE: {
        const ScoreSeriesVisible* m = (const ScoreSeriesVisible*)payload;
        // Only the chart sends it; an index past the series changes nothing.
        if (m && m->series < m_teamEnable.Count())
            m_teamEnable[m->series] = m->visible ? 1 : 0;
        else if (m)
            LogMsg(LOG_WARNING, "Score history: series %u of %u refused", m->series, m_teamEnable.Count());
        break;
    }
    case SCORE_HISTORY_MSG_SET_COLUMN: {
        const uint32_t column = (uint32_t)(uintptr_t)payload;
        m_column = column < CHAR_SCORE_COLUMNS ? column : 0;
        m_dirty = true;
        BuildLabels();
        break;
    }
    case SCORE_HISTORY_MSG_SCROLL: {
        // The position travels in the pointer value itself. A negative one trips the check and
        // scrolls to 0.
        const int32_t position = (int32_t)(uintptr_t)payload;
        Scroll(ALWAYS_TEXT(position >= 0, "(int)scroll >= 0") ? (uint32_t)position : 0);
        break;
    }
    case SCORE_HISTORY_MSG_INSPECT:
        if (reply)
            Inspect((ScoreHistoryInfo*)reply);
        break;
    default: return 0;
    }
    *answered = true;
    return 1;
}

void Graph::Inspect(ScoreHistoryInfo* info) const {
    *info = ScoreHistoryInfo{};
    info->seriesCount = m_series.Count();
    // seriesCount gives the full number, but only the first eight series are listed.
    for (uint32_t i = 0; i < m_series.Count() && i < 8; ++i) {
        info->series[i] = m_series[i];
        info->visible[i] = m_teamEnable[i];
    }
    info->scroll = m_scroll;
    info->column = m_column;
    info->dirty = m_dirty;
    // Counts label records created so far, including those whose model could not be built yet.
    info->labelsBuilt = m_labelOwned.Count();
    info->labelsInView = m_labels.Count();
    info->firstLabelSeconds = Floor32(m_scroll) * TICK_SECONDS / TICK;
    info->renderCount = m_renderCount;
}

}  // namespace scorehistory

using namespace scorehistory;

// The single source of buffer sizes for a band. It draws at most one sample per whole unit of
// width and needs two samples for a segment; with fewer, both results are 0.
void ScoreBandBudget(uint32_t samples, uint32_t first, float width, uint32_t* vertices, uint32_t* indices) {
    uint32_t drawn = WholeWidth(width);
    if (drawn > MAX_BAND_SAMPLES)
        drawn = MAX_BAND_SAMPLES;
    if (first < samples && samples - first < drawn)
        drawn = samples - first;
    // For m samples there are 2 + 2(m - 1) + (m - 2) = 3m - 2 vertices and 6(m - 1) + 3(m - 2) =
    // 9m - 12 indices. Two samples need 4 and 6, three need 7 and 15.
    const uint32_t v = first < samples && drawn >= 2 ? 3 * drawn - 2 : 0;
    *vertices = v;
    *indices = v >= 4 ? 3 * v - 6 : 0;
}

// The band's vertices: the first sample's two edge points, then for every
// later sample the two edge points of the segment that ends there (offset
// 1.5 units along that segment's normal) and, at every inner sample, its
// joint point.  Where the rise changes by at least one sample step the
// joint closes the inner corner at the meeting of the two segments' inner
// edges and the next segment starts from it; elsewhere it repeats the inner
// edge point.  Triangles: two a segment, one a joint.  Worked in doubles:
// the meeting of two nearly parallel edges magnifies a float's rounding.
void ScoreBandBuild(const uint32_t* samples, uint32_t count, uint32_t scroll, float width, float height,
                    ScoreBandVertex* vertices, uint16_t* indices) {
    uint32_t vertexCount = 0, indexCount = 0;
    // Works out the sizes again, so the buffers must have been sized for the same remaining count
    // and width.
    ScoreBandBudget(count, 0, width, &vertexCount, &indexCount);
    if (!vertexCount || !samples || !vertices || !indices)
        return;
    struct P {
        double x, y;
    };
    // Gets the sample count back from the vertices: (1102 + 2) / 3 = 368.
    const uint32_t m = (vertexCount + 2) / 3;
    const double   r = SCORE_HISTORY_HALF_WIDTH, step = 32.0 / 15.0, axis = SCORE_HISTORY_AXIS;
    // A value of 0 lies on the axis and 255 on the upper edge of the view.
    const double   scale = ((double)height - axis) / 255;
    // Capped before the cast, so the signed arithmetic on the bend below cannot overflow.
    auto value = [&](uint32_t k) { return (int32_t)(samples[k] < 255 ? samples[k] : 255); };
    auto point = [&](uint32_t k) { return P{(double)scroll + k * step, axis + value(k) * scale}; };
    // Unit normal of the segment from sample j to j + 1. Time runs to the right, so it points
    // upwards, and side 1 in `off` is the upper edge.
    auto normal = [&](uint32_t j) {
        const double dx = j == 0 ? 2.0 : step, dy = point(j + 1).y - point(j).y;
        const double len = sqrt(dx * dx + dy * dy);
        return P{-dy / len, dx / len};
    };
    auto off = [&](P p, P n, double side) { return P{p.x + side * r * n.x, p.y + side * r * n.y}; };
    auto put = [&](uint32_t at, P p) { vertices[at] = ScoreBandVertex{(float)p.x, (float)p.y, 0, 0.5f, 0.5f}; };
    uint16_t* pi = indices;
    uint16_t* const piTerm = indices + indexCount;
    P edge[2] = {};  // the last segment's end points, upper and lower
    edge[0] = off(point(0), normal(0), 1);
    edge[1] = off(point(0), normal(0), -1);
    put(0, edge[0]);
    put(1, edge[1]);
    // Vertex numbers from which the next segment starts; a joint replaces one of them.
    uint16_t startUpper = 0, startLower = 1;
    uint32_t at = 2;
    // Each turn adds the segment ending at sample k. The first writes triangles 0 1 2 and 2 1 3,
    // then joint 4 with 2 3 4; if the line bends upwards, the next segment starts from 4 and 3.
    for (uint32_t k = 1; k < m; ++k) {
        const P prev = point(k - 1), p = point(k), n = normal(k - 1);
        const uint16_t upper = (uint16_t)at, lower = (uint16_t)(at + 1);
        edge[0] = off(p, n, 1);
        edge[1] = off(p, n, -1);
        put(at++, edge[0]);
        put(at++, edge[1]);
        *pi++ = startUpper, *pi++ = startLower, *pi++ = upper;
        *pi++ = upper, *pi++ = startLower, *pi++ = lower;
        startUpper = upper;
        startLower = lower;
        // The last sample has no joint, as the budget counts joints only for inner samples.
        if (k + 1 >= m)
            break;
        // The bend's inner side from the whole samples, so the choice never
        // hangs on rounding.
        const int32_t bend = value(k + 1) - 2 * value(k) + value(k - 1);
        // Samples 10, 20, 50 give a bend of 50 - 40 + 10 = 20: the rise steepens and the inner
        // corner lies above the line, on the upper edge.
        const double  side = bend > 0 ? 1 : -1;
        P joint = edge[bend > 0 ? 0 : 1];
        // At a scale of 1 a bend of 2 stays under the step of about 2.13 and repeats the edge
        // point, while 3 has the meeting point computed.
        if (fabs(bend * scale) >= step) {
            const P next = point(k + 1), n1 = normal(k);
            // The inner edges as two lines: p1 along d1 for the segment ending here, p2 along d2
            // for the one that follows.
            const P p1 = off(prev, n, side), d1 = {p.x - prev.x, p.y - prev.y};
            const P p2 = off(p, n1, side), d2 = {next.x - p.x, next.y - p.y};
            const double denom = d1.x * d2.y - d1.y * d2.x;
            // Parallel edges never meet; t = 1 then takes the end of the first one.
            double t = 1;
            if (denom != 0)
                t = ((p2.x - p1.x) * d2.y - (p2.y - p1.y) * d2.x) / denom;
            // Keeps the joint on the earlier segment's inner edge, so a sharp peak cannot throw it
            // far outside the band.
            t = t < 0 ? 0 : t > 1 ? 1 : t;
            joint = {p1.x + t * d1.x, p1.y + t * d1.y};
        }
        const uint16_t j = (uint16_t)at;
        put(at++, joint);
        *pi++ = upper, *pi++ = lower, *pi++ = j;
        // Only the inner side moves to the joint. The outer side goes on from the segment's own
        // end point.
        if (bend > 0)
            startUpper = j;
        else
            startLower = j;
    }
    // Both checks tie this loop to ScoreBandBudget: a change to the vertices or triangles written
    // here needs the same change there.
    ALWAYS_TEXT(pi == piTerm, "pi == piTerm");
    ALWAYS_TEXT(at == vertexCount, "pv == pvTerm");
}

// Minutes and seconds below an hour, 90 giving 01:30, and hours in front from 3600 on, giving
// 1:00:00. The largest input gives 1193046:28:15, 13 characters, which fits.
void ScoreHistoryLabel(uint32_t seconds, wchar_t out[16]) {
    char text[16];
    if (seconds < 3600)
        snprintf(text, sizeof(text), "%02u:%02u", seconds / 60, seconds % 60);
    else
        snprintf(text, sizeof(text), "%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    unsigned i = 0;
    // Stops at 15 characters to leave room for the terminator.
    for (; text[i] && i < 15; ++i)
        out[i] = (wchar_t)text[i];
    out[i] = 0;
}

int32_t ScoreHistoryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Graph>(hdr, payload, reply);
}
