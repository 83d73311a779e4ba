// The stat bar: a character's statistics, with a ghost value behind the
// current one, rate arrows beside the text, a border in two sizes and a
// status icon.  A change of skin or team colour cross-fades.
#include "vx/ui/controls/uictlprogressint.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/img/imgblt.h"
#include "vx/const/constitem.h"
#include "vx/const/programmer/constguild.h"
#include "vx/ui/uiart.h"

#include <math.h>

namespace {

constexpr uint32_t SOURCES = UI_CTL_PROGRESS_STAT_FILL_SOURCES;
// One past the last fill source. Bar and Source take any index from here on as the fill without
// art.
constexpr uint32_t PLAIN = SOURCES;
// Like NO_COLOR, this is the count itself, and the skin and colour messages accept it as a way to
// unset the choice.
constexpr uint32_t NO_SKIN = UI_CTL_PROGRESS_STAT_SKINS;
constexpr uint32_t NO_COLOR = UI_CTL_PROGRESS_STAT_COLORS;
constexpr uint32_t SKIN_TEAM_HEALTH = 5;
constexpr uint32_t SKIN_ART_FIRST = 205426;  // fill sources 0 to 8
constexpr uint32_t SKIN_ART_LAST = 205436;   // fill source 9
constexpr uint32_t TEAM_HEALTH_ART = 205435;
constexpr Coord2u  IMAGE_DIMS = {16, 16};
constexpr uint32_t FILL_END = 5, EMPTY_START = 4;
constexpr float    FADE = 0.2f;

constexpr uint32_t BORDER_LARGE = 205437;  // 32 x 32
constexpr uint32_t BORDER_SMALL = 205438;  // 16 x 16
constexpr uint32_t ICON_FIRST = 205439, ICON_SECOND = 205440, ICON_BOTH = 205441;
constexpr uint32_t DIMMED_ALPHA = 60;
constexpr FrameInsets INSETS = {2, 2, 2, 2};

// Border and text lie the other way round from the action bar: here layer 6 is the border and
// layer 8 the text. Check which bar is meant before using the numbered layer bits of the shared
// header.
constexpr unsigned LAYER_FILL = 4, LAYER_FADE = 5, LAYER_BORDER = 6, LAYER_TEXT = 8, LAYER_ICON = 9;
constexpr uint32_t TEXT_ALIGNMENT = 21, TEXT_FLAGS = 16, TEXT_COLOR = 0xFFF0F0F0;
constexpr float    TEXT_MIN_LINES = 0.85f;
constexpr float    OVERFLOW_WIDEN = 5000;

// Shared by all stat bars, filled in OnClassInit and closed in OnClassTerm.
HFrameImageList         s_list = nullptr;
UiCtlProgressFillSource s_sources[SOURCES] = {};

// A copy of the team-health art recoloured for a team colour.
HGrTexture TeamTexture(HGrTexture art, uint32_t colorId) {
    if (!art)
        return nullptr;
    // The copy is made modifiable for the adjustment below. The art itself stays unchanged, so the
    // next colour starts from the same pixels. The caller owns the result; null means that the art
    // or the copy could not be had.
    HGrTexture copy = GrTextureCreateBlank(GR_FORMAT_ARGB8888, IMAGE_DIMS, 0,
                                           GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_SINGLE_LEVEL);
    if (!copy)
        return nullptr;
    GrTextureBlt(copy, Coord2u{0, 0}, art, ImgBltRect{0, 0, IMAGE_DIMS.x, IMAGE_DIMS.y}, 0, 0);
    const ItemColorShift shift = ConstColorGetRecord(colorId);
    GrTextureAdjust(copy, shift.brightness, shift.contrast, shift.hue, shift.saturation, shift.lightness);
    return copy;
}

// Two kinds of models are used. Border, text, arrows and icon are built for a paint and let go at
// its end; the fill, the ghost and the fading previous fill are held in members, because later
// paints or animation steps change them.
class StatBar : public UiCtlBase {
public:
    static void OnClassInit();
    static void OnClassTerm();

    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result)
            *measure->result = Vec2{measure->width, FrameGetLineHeight(frameId) + 2};
        Answer(0);
    }
    // Only the models held in members are closed here; the others were already released at the end
    // of the Draw that built them.
    void OnDestroy() override {
        HandleCloseSafe(m_previousModel);
        m_previousModel = nullptr;
        UiCtlProgressKeptFillClose(&m_fill);
        UiCtlProgressKeptFillClose(&m_ghostFill);
    }
    // With the large border the reply is left untouched, so these insets apply to the small border
    // only.
    void OnGetInsets(void* reply) override {
        if (!(Styles() & UI_CTL_PROGRESS_STAT_STYLE_LARGE_BORDER))
            AnswerInsets(reply, INSETS);
    }
    void OnTiming(const void* payload) override;
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

private:
    bool Dimmed() const { return FrameTestStyles(frameId, UI_CTL_PROGRESS_STAT_STYLE_DIMMED) != 0; }
    // Builds a new model at each call, and the caller owns it. Draw uses it for the fading
    // previous fill, while the fill and the ghost go through the kept fills instead.
    HGrModel Bar(uint32_t source, const FrameRectF& rect, uint32_t current, uint32_t maximum) const {
        return source < SOURCES ? UiCtlProgressBuildFillModel(rect, s_sources[source], current, maximum)
                                : UiCtlProgressBuildPlainModel(rect, current, maximum);
    }
    // Null stands for the plain fill, for the kept fills that take a pointer where Bar picks
    // between two builders.
    static const UiCtlProgressFillSource* Source(uint32_t source) {
        return source < SOURCES ? &s_sources[source] : nullptr;
    }
    // The alpha comes from the time left alone, so an animation step and a repaint in the middle
    // of a fade arrive at the same value.
    void SetPreviousAlpha() {
        if (m_previousModel)
            GrModelSetAlpha(m_previousModel, (uint32_t)roundf((1 - UiCtlProgressSmoothStep(m_fadeLeft, FADE)) * 255));
    }
    void UpdateFillSource();
    void SetFlag(uint32_t bit, bool on);
    void Draw(const CtlProgressDraw* d);

    float    m_fadeLeft = 0;
    uint32_t m_previousSource = PLAIN;
    HGrModel m_previousModel = nullptr;
    // The fill and the ghost behind it follow the value in place.
    UiCtlProgressKeptFill m_fill;
    UiCtlProgressKeptFill m_ghostFill;
    // Derived from m_skin and m_teamColorId; UpdateFillSource is the one place that sets it.
    uint32_t m_source = PLAIN;
    // The largest value, so the test m_ghost < d->maximum in Draw fails for every maximum and no
    // ghost shows until a message sets one.
    uint32_t m_ghost = 0xFFFFFFFF;
    int32_t  m_arrows = 0;
    uint32_t m_skin = NO_SKIN;
    uint32_t m_teamColorId = NO_COLOR;
    // The widest text measured so far. It is not reset during the bar's life.
    float    m_textWidth = 0;
    // Bit 1 asks for the first icon, bit 2 for the second, and both together for the combined one.
    uint32_t m_flags = 0;
    bool     m_timing = false;
};

void StatBar::OnClassInit() {
    UiCtlProgressFillImage images[SOURCES];
    for (uint32_t i = 0; i < SOURCES; ++i)
        images[i] = UiCtlProgressFillImage{nullptr, FILL_END, EMPTY_START};
    // The art ids follow the fill sources only up to source 8, which is 205434. The next id,
    // 205435, is the team art, so source 9 gets its own load below.
    for (uint32_t i = 0; i < UI_CTL_PROGRESS_STAT_FILL_TEAM_FIRST - 1; ++i)
        images[i].texture = UiCtlProgressArtTexture(SKIN_ART_FIRST + i, 0);
    images[UI_CTL_PROGRESS_STAT_FILL_TEAM_FIRST - 1].texture = UiCtlProgressArtTexture(SKIN_ART_LAST, 0);
    // Loaded as a blit source because TeamTexture copies from it once per colour. It is not a fill
    // source itself and is closed after the last copy.
    HGrTexture team = UiCtlProgressArtTexture(TEAM_HEALTH_ART, GR_TEXTURE_BLIT_SOURCE);
    // Colour 0 is recoloured with the record of colour 7, every other colour with its own record.
    for (uint32_t i = 0; i < UI_CTL_PROGRESS_STAT_COLORS; ++i)
        images[UI_CTL_PROGRESS_STAT_FILL_TEAM_FIRST + i].texture = TeamTexture(team, i ? i : 7);
    HandleCloseSafe(team);
    UiCtlProgressFillSourcesBuild(&s_list, s_sources, SOURCES, images, IMAGE_DIMS);
    for (const UiCtlProgressFillImage& image : images)
        HandleCloseSafe(image.texture);
    // Has its counterpart in OnClassTerm; the two calls must stay paired.
    UiCtlProgressAcquireRateArrows();
}

void StatBar::OnClassTerm() {
    UiCtlProgressFillSourcesClose(&s_list, s_sources, SOURCES);
    UiCtlProgressReleaseRateArrows();
}

// Called after the skin or the team colour has changed, as the source depends on both. Skin 5
// without a colour uses source 5; with colour 3 it uses the fourth team source. The source in use
// becomes the previous one, so a change during a fade starts a new fade from the art that was
// coming in.
void StatBar::UpdateFillSource() {
    ASSERT_TEXT(m_teamColorId == NO_COLOR || m_skin != SKIN_TEAM_HEALTH ||
                    m_teamColorId < SOURCES - UI_CTL_PROGRESS_STAT_FILL_TEAM_FIRST,
                "m_teamColorId < (FILL_SOURCE_INDEX_TEAM_HEALTH_TERM - FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST)");
    m_previousSource = m_source;
    m_source = UiCtlProgressStatFillSource(m_skin, m_teamColorId);
    // A fade needs art on both sides. A dimmed bar switches at once as well, since Draw gives all
    // its models one fixed alpha, which would override that of the fade.
    if (m_previousSource == PLAIN || m_source == PLAIN || Dimmed()) {
        m_fadeLeft = 0;
    } else {
        m_fadeLeft = FADE;
        if (!m_timing) {
            m_timing = true;
            FrameMsgSubscribe(frameId, FRAME_MSG_TIMING);
        }
    }
    FrameClearContentLayers(frameId, UI_CTL_PROGRESS_LAYER_FILL | UI_CTL_PROGRESS_LAYER_FADE);
}

// Setting a flag to the state it already has must not cause a repaint, hence the comparison of the
// whole flag word.
void StatBar::SetFlag(uint32_t bit, bool on) {
    const uint32_t flags = on ? m_flags | bit : m_flags & ~bit;
    if (flags == m_flags)
        return;
    m_flags = flags;
    FrameClearContentLayers(frameId, UI_CTL_PROGRESS_LAYER_9);
}

// The subscription outlives the fade, so most of the work is guarded by the time left. During the
// fade only the alpha of the old fill moves; at the end both layers are cleared and the next paint
// drops that fill.
void StatBar::OnTiming(const void* payload) {
    const float dt = UiCtlProgressStep(payload);
    if (!(m_fadeLeft > 0))
        return;
    m_fadeLeft = fmaxf(m_fadeLeft - dt, 0);
    if (m_fadeLeft > 0)
        SetPreviousAlpha();
    else
        FrameClearContentLayers(frameId, UI_CTL_PROGRESS_LAYER_FILL | UI_CTL_PROGRESS_LAYER_FADE);
}

// Paints the layers asked for in layerFlags. Models go either to built, to be closed at the end,
// or to kept, which only borrows them from members. Rotation and dimming come last because they
// have to reach both groups.
void StatBar::Draw(const CtlProgressDraw* d) {
    const uint32_t bits = d->layerFlags;
    FrameRectF rect = d->rect;
    const bool vertical = CtlProgressRectIsVertical(rect);
    if (vertical)
        CtlProgressRotateRect(&rect);
    TArray<HGrModel> built;  // one reference each, closed once handed over
    // Ghost and previous fill exclude each other, so a single paint fills at most two of the
    // slots.
    HGrModel kept[3] = {};   // the bar's own: fill, ghost and the fading previous fill
    unsigned keptCount = 0;
    auto keep = [&](HGrModel model, unsigned layer) {
        if (!model)
            return;
        FrameAddModels(frameId, 1, &model, layer);
        kept[keptCount++] = model;
    };
    // The model belongs to m_fill and must not go into built, where the loop at the end would
    // close it.
    if (bits & UI_CTL_PROGRESS_LAYER_FILL)
        keep(UiCtlProgressKeepFillModel(&m_fill, rect, Source(m_source), d->current, d->maximum), LAYER_FILL);
    HGrModel previous = nullptr;
    if (bits & UI_CTL_PROGRESS_LAYER_FADE) {
        HandleCloseSafe(m_previousModel);
        m_previousModel = nullptr;
        // The ghost and the skin fading out share this layer, and the ghost has priority. With a
        // maximum of 100 a ghost of 80 is drawn, while one of 100 is not and leaves the layer to
        // the fade.
        if (m_ghost < d->maximum) {
            keep(UiCtlProgressKeepFillModel(&m_ghostFill, rect, Source(UI_CTL_PROGRESS_STAT_FILL_GHOST), m_ghost,
                                            d->maximum),
                 LAYER_FADE);
        } else {
            UiCtlProgressKeptFillClose(&m_ghostFill);
            if (m_fadeLeft > 0) {
                m_previousModel = Bar(m_previousSource, rect, d->current, d->maximum);
                if (m_previousModel) {
                    keep(m_previousModel, LAYER_FADE);
                    // Set only when the fading fill was built in this paint, so that its alpha is
                    // written below; painting other layers leaves it alone.
                    previous = m_previousModel;
                }
            }
        }
    }
    if (bits & UI_CTL_PROGRESS_LAYER_6) {
        HGrModel border = nullptr;
        if (FrameTestStyles(frameId, UI_CTL_PROGRESS_STAT_STYLE_LARGE_BORDER))
            UiArtAddNineGridEven(frameId, FrameRectF{rect.x0 - 7, rect.y0 - 2, rect.x1 + 7, rect.y1 + 2}, BORDER_LARGE,
                                 Coord2u{32, 32}, UI_ART_TEX_OP, LAYER_BORDER, &border);
        else
            UiArtAddNineGridEven(frameId, FrameRectF{rect.x0 - 2, rect.y0 - 2, rect.x1 + 2, rect.y1 + 2}, BORDER_SMALL,
                                 Coord2u{16, 16}, UI_ART_TEX_OP, LAYER_BORDER, &border);
        if (border)
            built.Add(border);
    }
    if (bits & UI_CTL_PROGRESS_LAYER_8) {
        const bool overflow = FrameTestStyles(frameId, UI_CTL_PROGRESS_STAT_STYLE_OVERFLOW) != 0;
        const float lineHeight = FrameGetLineHeight(frameId);
        // The overflow style lifts both limits, so such text also appears on vertical and very low
        // bars. Otherwise the bar has to be horizontal and at least 0.85 of a line high, which is
        // 17 for a line height of 20.
        const bool text = d->text && (overflow || (!vertical && rect.y1 - rect.y0 >= TEXT_MIN_LINES * lineHeight));
        if (text) {
            // Widening both sides by the same amount keeps the middle of the text rectangle on the
            // middle of the bar while giving long text room beyond the ends.
            const float widen = overflow ? OVERFLOW_WIDEN : 0;
            const FrameRectF r = {rect.x0 - widen, rect.y0 - 1, rect.x1 + widen, rect.y1 - 1};
            const Vec2 size = FrameMeasureText(frameId, d->text, FRAME_TEXT_TO_END, r, TEXT_ALIGNMENT,
                                               FRAME_TEXT_STYLE_DEFAULT, TEXT_FLAGS, nullptr);
            // Only grows: the arrows stay put while the text gets shorter.
            m_textWidth = fmaxf(m_textWidth, size.x);
            FrameAddText(frameId, d->text, FRAME_TEXT_TO_END, r, TEXT_ALIGNMENT, FRAME_TEXT_STYLE_DEFAULT, TEXT_FLAGS,
                         TEXT_COLOR, nullptr, &built, LAYER_TEXT);
        }
        // Arrows do not need the text: without it they are placed for a width of 0. A line height
        // of 0 would leave them without a size, so they are skipped then.
        if (m_arrows && lineHeight > 0)
            UiCtlProgressAddRateArrows(frameId, LAYER_TEXT, rect, m_arrows, lineHeight, text ? m_textWidth : 0,
                                       &built);
    }
    if (bits & UI_CTL_PROGRESS_LAYER_9) {
        // Flags 3 give the combined icon, 2 the second, 1 the first; with 0 no model is built and
        // the cleared layer stays empty.
        const uint32_t icon = (m_flags & 2) ? ((m_flags & 1) ? ICON_BOTH : ICON_SECOND) : (m_flags & 1) ? ICON_FIRST : 0;
        HGrModel model = nullptr;
        if (icon)
            UiArtAddNineGridEven(frameId, FrameRectF{rect.x0 - 2, rect.y0 - 2, rect.x1 + 2, rect.y1 + 2}, icon,
                                 Coord2u{16, 16}, UI_ART_TEX_OP, LAYER_ICON, &model);
        if (model)
            built.Add(model);
    }
    if (vertical) {
        if (built.Count())
            CtlProgressRotateModels(built.Count(), built.Ptr());
        if (keptCount)
            CtlProgressRotateModels(keptCount, kept);
    }
    // Dimming takes the place of the fade's alpha, it is not multiplied with it.
    if (Dimmed()) {
        for (HGrModel model : built)
            GrModelSetAlpha(model, DIMMED_ALPHA);
        for (unsigned i = 0; i < keptCount; ++i)
            GrModelSetAlpha(kept[i], DIMMED_ALPHA);
    } else if (previous) {
        SetPreviousAlpha();
    }
    // Only built is closed. The models in kept still belong to m_fill, m_ghostFill and
    // m_previousModel, which need them after this paint.
    for (HGrModel model : built)
        HandleClose(model);
}

int32_t StatBar::OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) {
    // Read as a number for the messages that pack their value into the pointer; the draw message
    // uses the pointer itself and ignores this.
    const uint32_t value = (uint32_t)(uintptr_t)payload;
    switch (msgId) {
    case CTL_PROGRESS_MSG_DRAW_BAR:
        if (payload)
            Draw((const CtlProgressDraw*)payload);
        break;
    case CTL_PROGRESS_MSG_INVALIDATE: {
        uint32_t layers = 0;
        // Bit 2 clears both fill layers, bit 1 alone just the fill. A value of 3 therefore clears
        // both, as bit 2 is tested first.
        if (value & 2)
            layers |= UI_CTL_PROGRESS_LAYER_FILL | UI_CTL_PROGRESS_LAYER_FADE;
        else if (value & 1)
            layers |= UI_CTL_PROGRESS_LAYER_FILL;
        if (value & CTL_PROGRESS_PART_TEXT)
            layers |= UI_CTL_PROGRESS_LAYER_8;
        if (layers)
            FrameClearContentLayers(frameId, layers);
        break;
    }
    case UI_CTL_PROGRESS_STAT_MSG_STATUS: SetFlag(1, value != 0); break;
    case UI_CTL_PROGRESS_STAT_MSG_STATUS_ALT: SetFlag(2, value != 0); break;
    case UI_CTL_PROGRESS_STAT_MSG_GHOST:
        // A new ghost value touches only the layer it is drawn on; the fill above or below it is
        // not rebuilt.
        if (value != m_ghost) {
            m_ghost = value;
            FrameClearContentLayers(frameId, UI_CTL_PROGRESS_LAYER_FADE);
        }
        break;
    case UI_CTL_PROGRESS_STAT_MSG_ARROWS:
        if ((int32_t)value != m_arrows) {
            m_arrows = (int32_t)value;
            FrameClearContentLayers(frameId, UI_CTL_PROGRESS_LAYER_8);
        }
        break;
    case UI_CTL_PROGRESS_STAT_MSG_SKIN:
        // The range is checked before the value is stored, and the count itself passes as no skin.
        // An unchanged skin must not get through, because UpdateFillSource would start a fade from
        // the source to itself.
        if (ALWAYS_TEXT(value <= UI_CTL_PROGRESS_STAT_SKINS, "skin <= UI_CTL_PROGRESS_STAT_SKINS") && value != m_skin) {
            m_skin = value;
            UpdateFillSource();
        }
        break;
    case UI_CTL_PROGRESS_STAT_MSG_COLOR:
        if (ALWAYS_TEXT(value <= UI_CTL_PROGRESS_STAT_COLORS, "colorId <= COLOR_IDS") && value != m_teamColorId) {
            m_teamColorId = value;
            UpdateFillSource();
        }
        break;
    default: return 0;
    }
    *answered = true;
    return 0;
}

}  // namespace

// A valid team colour counts only together with skin 5 and makes every other skin plain. Without
// one, skins 0 to 6 are their own source.
uint32_t UiCtlProgressStatFillSource(uint32_t skin, uint32_t teamColorId) {
    if (teamColorId < UI_CTL_PROGRESS_STAT_COLORS)
        return skin == SKIN_TEAM_HEALTH ? UI_CTL_PROGRESS_STAT_FILL_TEAM_FIRST + teamColorId : PLAIN;
    if (skin < 7)
        return skin;
    // Source 7 is not reached through a skin, so from here on the source is one ahead: skin 7
    // gives 8 and skin 8 gives 9. Anything higher is plain.
    if (skin == 7)
        return 8;
    if (skin == 8)
        return 9;
    return PLAIN;
}

int32_t UiCtlProgressStatProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<StatBar, CtlProgressProc>(hdr, payload, reply);
}
