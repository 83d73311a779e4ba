// The tinted bar (fill and border in colours that fade) and the pulse bar
// (two white rectangles coloured by a spring).
#include "vx/ui/controls/uictlprogressint.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "vx/ui/uiart.h"

#include <math.h>

namespace {

//============================================================================
// Tinted bar
//============================================================================

constexpr uint32_t TINT_BASE_ART = 198581, TINT_MARKER_ART = 198582, TINT_BORDER_ART = 198583;
constexpr uint32_t TINT_TEXTURE_FLAGS = GR_TEXTURE_SINGLE_LEVEL;
// The frame art's stage and material flags and its sort order.
constexpr uint32_t TINT_STAGE_FLAGS = 0x192, TINT_MATERIAL_FLAGS = 0x3E0, TINT_SORT_ORDER = GR_SORT_DEFAULT;
constexpr uint32_t TINT_FILL_END = 6, TINT_EMPTY_START = 5;
constexpr FrameInsets TINT_INSETS = {2, 2, 2, 2};
constexpr unsigned TINT_LAYER_FILL = 4, TINT_LAYER_MARKER = 5, TINT_LAYER_ARROWS = 6, TINT_LAYER_BORDER = 8;

// Shared by all tinted bars. A null material means that the art is not available, and Draw then
// leaves out the part that uses it.
UiCtlProgressFillSource s_tintBase = {}, s_tintMarker = {};

// Makes a fill source from one texture of its own instead of an image in a packed list, so its
// coordinates run from 0 to 1. If the texture cannot be had, the source comes back with a null
// material. Otherwise the caller owns the material and has to close it.
UiCtlProgressFillSource WholeTexture(uint32_t fileId) {
    UiCtlProgressFillSource s = {nullptr, 0, 0, 1, 1, 16, 16, TINT_FILL_END, TINT_EMPTY_START};
    ASSERT_TEXT(!s.material, "!fillSource->material");
    HGrTexture texture = UiCtlProgressArtTexture(fileId, TINT_TEXTURE_FLAGS);
    if (!texture)
        return s;
    const uint32_t texOp = UI_ART_TEX_OP, stage = TINT_STAGE_FLAGS;
    s.material = GrMaterialCreate(1, &texture, &texOp, &stage, nullptr, nullptr, TINT_MATERIAL_FLAGS, TINT_SORT_ORDER);
    // The local texture reference ends here whether or not the material was made.
    HandleClose(texture);
    ALWAYS_TEXT(s.material, "ptr->material");
    return s;
}

// A colour fade: the colour shown is the blend of (left, from, to).
struct ColorFade {
    // Time left in the fade. Step counts it down to 0 and stops there.
    float    left = 0;
    uint32_t from = 0xFFFFFFFF;
    uint32_t to = 0xFFFFFFFF;
    uint32_t Shown() const { return UiCtlProgressBlendColor(left, from, to); }
    void Start(uint32_t color) {
        // The colour on screen has to be taken before the other two fields change, since Shown
        // reads all three. A new colour in the middle of a fade then continues from the mixed
        // colour instead of jumping back to one of the ends.
        from = Shown();
        to = color;
        left = UI_CTL_PROGRESS_COLOR_FADE;
    }
};

// Keeps the fill and border models after painting so that OnTiming can recolour them directly. A
// colour fade thus needs no repaint, and the messages that start one clear no layer.
class TintBar : public UiCtlBase {
public:
    static void OnClassInit() {
        s_tintBase = WholeTexture(TINT_BASE_ART);
        s_tintMarker = WholeTexture(TINT_MARKER_ART);
        UiCtlProgressAcquireRateArrows();
    }
    static void OnClassTerm() {
        HandleCloseSafe(s_tintBase.material);
        HandleCloseSafe(s_tintMarker.material);
        // Resetting the whole sources clears the closed material handles, so that nothing later
        // takes them for usable ones.
        s_tintBase = s_tintMarker = UiCtlProgressFillSource{};
        UiCtlProgressReleaseRateArrows();
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result)
            *measure->result = Vec2{measure->width, FrameGetLineHeight(frameId) + 2};
        Answer(0);
    }
    // Subscribed from the start, so a colour message only has to fill in the fade; the next timing
    // message picks it up.
    void OnCreate(const FrameMsgCreate*) override { FrameMsgSubscribe(frameId, FRAME_MSG_TIMING); }
    void OnDestroy() override {
        HandleCloseSafe(m_fillModel);
        HandleCloseSafe(m_borderModel);
        m_fillModel = m_borderModel = nullptr;
    }
    void OnGetInsets(void* reply) override { AnswerInsets(reply, TINT_INSETS); }
    void OnTiming(const void* payload) override {
        const float dt = UiCtlProgressStep(payload);
        Step(&m_border, m_borderModel, dt);
        Step(&m_fill, m_fillModel, dt);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

private:
    // The step that brings the time to 0 still writes the colour, so the model ends on the last
    // one. Without a model the time runs on all the same, and Draw later gives the new model the
    // colour for that moment.
    static void Step(ColorFade* fade, HGrModel model, float dt) {
        if (!(fade->left > 0))
            return;
        fade->left = fmaxf(fade->left - dt, 0);
        if (model) {
            const uint32_t color = fade->Shown();
            GrModelSetColor(model, color);
        }
    }
    void Draw(const CtlProgressDraw* d);

    int32_t   m_arrows = 0;
    HGrModel  m_borderModel = nullptr;
    ColorFade m_border;
    HGrModel  m_fillModel = nullptr;
    ColorFade m_fill;
};

// Fill and border are replaced in their members, while marker and arrows live only for this paint
// in the bar's own hands. A vertical bar is laid out in the turned rectangle and its new models
// are turned back at the end.
void TintBar::Draw(const CtlProgressDraw* d) {
    const uint32_t bits = d->layerFlags;
    FrameRectF rect = d->rect;
    const bool vertical = CtlProgressRectIsVertical(rect);
    if (vertical)
        CtlProgressRotateRect(&rect);
    TArray<HGrModel> built;  // this paint's models not kept, one reference each
    HGrModel kept[2] = {};   // the kept ones built in this paint
    if (bits & UI_CTL_PROGRESS_LAYER_FILL) {
        HandleCloseSafe(m_fillModel);
        m_fillModel = nullptr;
        // Without its material the fill is left out and the member stays null, which Step and the
        // rotation below allow for.
        if (s_tintBase.material)
            m_fillModel = UiCtlProgressBuildFillModel(rect, s_tintBase, d->current, d->maximum);
        if (m_fillModel) {
            // A new model has to get its colour here: once a fade has run out, Step no longer
            // writes any, and the colour would be missing for good.
            const uint32_t color = m_fill.Shown();
            GrModelSetColor(m_fillModel, color);
            FrameAddModels(frameId, 1, &m_fillModel, TINT_LAYER_FILL);
            kept[0] = m_fillModel;
        }
    }
    // Follows the same value as the fill but takes no colour from the fades, so it need not be
    // kept.
    if ((bits & UI_CTL_PROGRESS_LAYER_FADE) && s_tintMarker.material) {
        if (HGrModel marker = UiCtlProgressBuildFillModel(rect, s_tintMarker, d->current, d->maximum)) {
            FrameAddModels(frameId, 1, &marker, TINT_LAYER_MARKER);
            built.Add(marker);
        }
    }
    if ((bits & UI_CTL_PROGRESS_LAYER_6) && m_arrows) {
        const float lineHeight = FrameGetLineHeight(frameId);
        // This bar draws no text, so the arrows are placed for a text width of 0.
        if (lineHeight > 0)
            UiCtlProgressAddRateArrows(frameId, TINT_LAYER_ARROWS, rect, m_arrows, lineHeight, 0, &built);
    }
    if (bits & UI_CTL_PROGRESS_LAYER_8) {
        HandleCloseSafe(m_borderModel);
        m_borderModel = nullptr;
        // The border reaches 3 beyond the bar on every side: a bar from 0,0 to 100,12 gets -3,-3
        // to 103,15.
        UiArtAddNineGridEven(frameId, FrameRectF{rect.x0 - 3, rect.y0 - 3, rect.x1 + 3, rect.y1 + 3}, TINT_BORDER_ART,
                             Coord2u{16, 16}, UI_ART_TEX_OP, TINT_LAYER_BORDER, &m_borderModel);
        if (m_borderModel) {
            const uint32_t color = m_border.Shown();
            GrModelSetColor(m_borderModel, color);
            kept[1] = m_borderModel;
        }
    }
    if (vertical) {
        CtlProgressRotateModels(built.Count(), built.Ptr());
        // Only the models built in this paint are in the array. A fill or border left from an
        // earlier paint was turned then and must not be turned again.
        for (HGrModel model : kept)
            if (model)
                CtlProgressRotateModels(1, &model);
    }
    for (HGrModel model : built)
        HandleClose(model);
}

int32_t TintBar::OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) {
    switch (msgId) {
    case CTL_PROGRESS_MSG_DRAW_BAR:
        if (payload)
            Draw((const CtlProgressDraw*)payload);
        break;
    case CTL_PROGRESS_MSG_INVALIDATE:
        // The marker lies on the fade layer and shows the value too, so it is cleared together
        // with the fill. There is no text to invalidate.
        if ((uint32_t)(uintptr_t)payload & CTL_PROGRESS_PART_FILL)
            FrameClearContentLayers(frameId, UI_CTL_PROGRESS_LAYER_FILL | UI_CTL_PROGRESS_LAYER_FADE);
        break;
    case UI_CTL_PROGRESS_TINT_MSG_BORDER_COLOR:
        // The payload points to the colour here, unlike the arrow message, where the number is the
        // payload itself. It is read at once, so the pointer is not needed after the call.
        if (ALWAYS_TEXT(payload, "borderColor"))
            m_border.Start(*(const uint32_t*)payload);
        break;
    case UI_CTL_PROGRESS_TINT_MSG_FILL_COLOR:
        if (ALWAYS_TEXT(payload, "fillColor"))
            m_fill.Start(*(const uint32_t*)payload);
        break;
    case UI_CTL_PROGRESS_TINT_MSG_ARROWS: {
        const int32_t arrows = (int32_t)(uintptr_t)payload;
        // The arrows do not depend on fill or colours, so only their own layer is repainted, and
        // only for a new number.
        if (arrows != m_arrows) {
            m_arrows = arrows;
            FrameClearContentLayers(frameId, UI_CTL_PROGRESS_LAYER_6);
        }
        break;
    }
    default: return 0;
    }
    *answered = true;
    return 0;
}

//============================================================================
// Pulse bar
//============================================================================

constexpr uint32_t PULSE_SORT_ORDER = GR_SORT_DEFAULT;
// The pulse bar has its own layer numbers, apart from the shared layer bits; the draw message is
// tested with bits made from these.
constexpr uint32_t PULSE_LAYER_BACK = 0, PULSE_LAYER_FRONT = 1;
constexpr float    PULSE_HEIGHT_PIXELS = 3;
// Lower limit for the fill's width in pixels, so that an empty bar does not scale its model to a
// width of 0.
constexpr float    PULSE_MIN_FILL = 0.001f;

// One model for the class, from which each bar clones its background and foreground.
HGrModel s_whiteModel = nullptr;

// Builds a unit square, so the scale factors that Layout sets are directly the width and height.
// Each local handle is closed as soon as the next object has been made from it; the caller owns
// the model, and null means that a step failed.
HGrModel WhiteRectangle() {
    HGrTexture white = GrBuildColorTexture(0xFFFFFFFF);
    if (!white)
        return nullptr;
    const uint32_t texOp = UI_ART_TEX_OP, stage = TINT_STAGE_FLAGS;
    HGrMaterial material =
        GrMaterialCreate(1, &white, &texOp, &stage, nullptr, nullptr, TINT_MATERIAL_FLAGS, PULSE_SORT_ORDER);
    HandleClose(white);
    if (!material)
        return nullptr;
    HGrModel model = GrBuildQuadModel(0, 0, 1, 1, 0, GR_BUILD_TEXCOORD_UNIT, material);
    HandleClose(material);
    return model;
}

// Rounds and cuts to 0 to 255 before the cast, as a negative float must not be converted to
// unsigned: 127.5 gives 128, and 300 gives 255.
uint32_t Byte(float value) {
    const float r = roundf(value);
    return r < 0 ? 0 : r > 255 ? 255 : (uint32_t)r;
}

// Both models last as long as the frame. Layout sets their size and place, Recolor their colour,
// and the draw message just adds them to the frame again. Value, size, opacity and pulse can
// therefore change without a new model.
class PulseBar : public UiCtlBase {
public:
    static void OnClassInit() {
        if (ALWAYS_TEXT(!s_whiteModel, "!sm_whiteRectangleModel"))
            s_whiteModel = WhiteRectangle();
    }
    static void OnClassTerm() {
        HandleCloseSafe(s_whiteModel);
        s_whiteModel = nullptr;
    }
    void OnOpacity(const float* opacity) override {
        if (!opacity)
            return;
        // Comes before the comparison because a NaN is unequal to everything and would be stored;
        // the clamp in Byte does not catch it either.
        if (!isfinite(*opacity)) {
            LOG_AT(LOG_WARNING, "Pulse bar: an opacity that is not finite is ignored");
            return;
        }
        if (*opacity != m_opacity) {
            m_opacity = *opacity;
            Recolor();
        }
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        // The height is a fixed number of screen pixels turned into frame units: with a pixel size
        // of 0.5 it is 1.5.
        if (measure && measure->result)
            *measure->result = Vec2{measure->width, PULSE_HEIGHT_PIXELS * FrameGetPixelSize()};
        Answer(0);
    }
    void OnCreate(const FrameMsgCreate*) override {
        if (ALWAYS_TEXT(s_whiteModel, "sm_whiteRectangleModel")) {
            // The clones come first, since Recolor and Layout work on them and skip what is null.
            // Layout also waits for a size, so the models are not placed before OnLayout has
            // supplied one.
            m_background = GrModelClone(s_whiteModel);
            m_foreground = GrModelClone(s_whiteModel);
        }
        FrameSetOwnOpacity(frameId, 1);
        Recolor();
        Layout();
    }
    void OnDestroy() override {
        if (ALWAYS_TEXT(m_background, "m_backgroundModel"))
            HandleClose(m_background);
        if (ALWAYS_TEXT(m_foreground, "m_foregroundModel"))
            HandleClose(m_foreground);
        m_background = m_foreground = nullptr;
    }
    void OnGetInsets(void* reply) override { AnswerInsets(reply, FrameInsets{0, 0, 0, 0}); }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        m_width = layout->width, m_height = layout->height;
        Layout();
    }
    void OnTiming(const void* payload) override {
        // The step leaves value and velocity alone when no time has passed.
        UiCtlProgressPulseStep(&m_value, &m_velocity, m_target, m_period, UiCtlProgressStep(payload));
        Recolor();
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

private:
    void Recolor();
    void Layout();

    float    m_period = UI_CTL_PROGRESS_PULSE_PERIOD;
    // A pulse sets the value to 1 and the spring draws it back to the target, which stays 0. The
    // velocity has to live as long as the value, because the spring carries it from one step to
    // the next.
    float    m_value = 0, m_target = 0, m_velocity = 0;
    float    m_opacity = 1;
    float    m_width = 0, m_height = 0;
    HGrModel m_background = nullptr, m_foreground = nullptr;
    uint32_t m_color = 0xFFFFFFFF;
    bool     m_timing = false;
};

// Opacity enters squared: 0.5 gives 63.75, so an alpha of 64. UiCtlProgressPulseColor uses the
// same formula, so background and foreground fade together; change one only with the other.
void PulseBar::Recolor() {
    const uint32_t alpha = Byte(m_opacity * m_opacity * 255);
    if (m_background) {
        const uint32_t black = alpha << 24;
        GrModelSetColor(m_background, black);
    }
    if (m_foreground) {
        const uint32_t color = UiCtlProgressPulseColor(m_color, m_value, m_opacity);
        GrModelSetColor(m_foreground, color);
    }
}

// Places the background over the whole frame and the foreground inside it with a margin of one
// pixel, all on whole pixels. With pixel size 1, a frame of 100.3 by 3 and a half-filled bar, the
// background is 100 by 3 and the foreground 49 by 1, starting at 1,1.
void PulseBar::Layout() {
    const float p = FrameGetPixelSize();
    // Written as not greater than 0 so that a NaN is turned away as well; the pixel size is a
    // divisor below.
    if (!(m_width > 0) || !(m_height > 0) || !(p > 0) || !m_background || !m_foreground)
        return;
    const float w = roundf(m_width / p) * p, h = roundf(m_height / p) * p;
    const float f = UiCtlProgressFillFraction(CtlProgressGetCurrent(frameId), CtlProgressGetMaximum(frameId));
    // Counted in pixels and turned back into frame units by the q * p below. The two pixels of
    // margin come off before the fraction is applied, so a full bar ends one pixel short of the
    // edge.
    const float q = fmaxf(roundf((w - 2 * p) * f / p), PULSE_MIN_FILL);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformScaleOffset(GR_TRANSFORM_WORLD, GrVec3{w, h, 1}, GrVec3{0, 0, 0});
    GrModelSetTransform(m_background, 0);
    // The world transform is shared state and still holds the background's scale, so it starts
    // again from identity for the foreground.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformScaleOffset(GR_TRANSFORM_WORLD, GrVec3{q * p, h - 2 * p, 1}, GrVec3{p, p, 0});
    GrModelSetTransform(m_foreground, 0);
}

int32_t PulseBar::OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) {
    switch (msgId) {
    case CTL_PROGRESS_MSG_DRAW_BAR: {
        const CtlProgressDraw* d = (const CtlProgressDraw*)payload;
        if (!d)
            break;
        // The models already have their size and colour, so nothing is built or closed here, and
        // the bar keeps its references.
        if ((d->layerFlags & (1u << PULSE_LAYER_BACK)) && m_background)
            FrameAddModels(frameId, 1, &m_background, PULSE_LAYER_BACK);
        if ((d->layerFlags & (1u << PULSE_LAYER_FRONT)) && m_foreground)
            FrameAddModels(frameId, 1, &m_foreground, PULSE_LAYER_FRONT);
        break;
    }
    case CTL_PROGRESS_MSG_INVALIDATE:
        // A new value changes only the foreground's scale, so the models are placed again without
        // clearing a layer.
        if ((uint32_t)(uintptr_t)payload & CTL_PROGRESS_PART_FILL)
            Layout();
        break;
    case UI_CTL_PROGRESS_PULSE_MSG_PULSE:
        // The value jumps to the top while the velocity stays, so a pulse during another one goes
        // on with the speed it had. Recolor shows the peak at once, before the first timing
        // message.
        m_value = 1;
        Recolor();
        // Timing is asked for at the first pulse and only once; the flag is not cleared when the
        // pulse has died down.
        if (!m_timing) {
            m_timing = true;
            FrameMsgSubscribe(frameId, FRAME_MSG_TIMING);
        }
        break;
    case UI_CTL_PROGRESS_PULSE_MSG_COLOR: {
        const uint32_t color = (uint32_t)(uintptr_t)payload;
        if (color != m_color) {
            m_color = color;
            Recolor();
        }
        break;
    }
    default: return 0;
    }
    *answered = true;
    return 0;
}

}  // namespace

// Moves the value one step towards the target and updates the velocity with it. Without a positive
// period or time step both stay as they are, so a step of 0 does no harm to a running pulse.
void UiCtlProgressPulseStep(float* value, float* velocity, float target, float period, float dt) {
    if (!ALWAYS(value && velocity) || !(period > 0) || !(dt > 0))
        return;
    *value = MathSmoothDamp(*value, target, velocity, period, dt);
}

// Moves each colour byte towards 255 by the share v and puts the squared opacity in the top byte.
// Colour 0x00804020 with value 0.5 and opacity 1 gives 0xFFC0A090: 128 becomes 191.5, so 192; 64
// becomes 160 and 32 becomes 144.
uint32_t UiCtlProgressPulseColor(uint32_t color, float value, float opacity) {
    // Keeps the share from 0 to 1 for any value passed in; below 0 the colour would become darker
    // than the one set.
    const float v = value < 0 ? 0 : value > 1 ? 1 : value;
    uint32_t out = Byte(opacity * opacity * 255) << 24;
    // Runs over shifts 0, 8 and 16 only. The top byte of the given colour is ignored, as the alpha
    // comes from the opacity.
    for (unsigned shift = 0; shift < 24; shift += 8) {
        const float k = (float)((color >> shift) & 0xFF);
        out |= Byte(k + v * (255 - k)) << shift;
    }
    return out;
}

int32_t UiCtlProgressTintProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<TintBar, CtlProgressProc>(hdr, payload, reply);
}

int32_t UiCtlProgressPulseProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<PulseBar, CtlProgressProc>(hdr, payload, reply);
}
