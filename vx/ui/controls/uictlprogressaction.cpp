// The action bar: the progress of timed actions and of loading.  It
// follows the frame's opacity itself (the fading skin and the flash carry
// alphas of their own on top of it).
#include "vx/ui/controls/uictlprogressint.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grmodel.h"
#include "vx/ui/uiart.h"

#include <math.h>

namespace {

constexpr uint32_t SKINS = UI_CTL_PROGRESS_ACTION_SKINS;
// One past the last skin index, so a single test against SKINS tells a usable source from none.
// SetSkin accepts this value too, as the way back to the plain fill.
constexpr uint32_t NO_SKIN = SKINS;
constexpr uint32_t SKIN_ART[SKINS] = {205419, 205420, 205421, 205422};
constexpr Coord2u  SKIN_DIMS = {256, 16};
constexpr uint32_t SKIN_FILL_END = 180, SKIN_EMPTY_START = 186;
constexpr float    SKIN_FADE = 0.3f;

// One past the last index of FLASH_ART, so a kind below it means both that a flash is running and
// that the art lookup is in range.
constexpr uint32_t NO_FLASH = 2;
constexpr float    FLASH_RISE = 0.2f, FLASH_END = 1.2f;
constexpr uint32_t FLASH_ART[2] = {205423, 205425};
constexpr uint32_t FLASH_TEX_OP = 4;
constexpr uint32_t BORDER_ART = 205424;
constexpr Coord2u  BORDER_DIMS = {32, 32};
constexpr FrameInsets BORDER_CORNERS = {16, 16, 16, 16};
constexpr FrameInsets INSETS = {4, 2, 4, 2};

// These numbers index m_layers and go to the frame, while clearing and painting use the bits of
// the shared header. The two must agree: layer 4 here is bit 1u << 4 there.
constexpr unsigned LAYER_FILL = 4, LAYER_FADE = 5, LAYER_TEXT = 6, LAYER_BORDER = 8, LAYER_FLASH = 9;
constexpr uint32_t TEXT_ALIGNMENT = 21, TEXT_FLAGS = 64, TEXT_COLOR = 0xFFF0F0F0;
constexpr float    TEXT_MIN_LINES = 0.85f;

// Shared by the whole class: built once in OnClassInit, released in OnClassTerm, and only read by
// the bars in between.
HFrameImageList         s_list = nullptr;
UiCtlProgressFillSource s_sources[SKINS] = {};

// Turns an opacity and a weight into an alpha byte. Opacity 0.5 with weight 0.5 gives 63.75,
// rounded to 64. The range is cut before the cast because converting a negative float to unsigned
// is undefined. A NaN would pass both comparisons, which is why OnOpacity keeps such values out.
uint32_t Alpha(float opacity, float weight) {
    const float a = roundf(opacity * 255 * weight);
    return a < 0 ? 0 : a > 255 ? 255 : (uint32_t)a;
}

// Messages only change state and clear the layers that depend on it; the models are rebuilt when
// the draw message comes for those layers. The bar keeps the handles after painting, so an opacity
// change or an animation step can rewrite alphas in ApplyAlpha without building geometry again.
class ActionBar : public UiCtlBase {
public:
    static void OnClassInit();
    static void OnClassTerm();

    void OnCreate(const FrameMsgCreate*) override { FrameSetOwnOpacity(frameId, 1); }
    void OnDestroy() override;
    void OnOpacity(const float* opacity) override;
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result)
            *measure->result = Vec2{measure->width, FrameGetLineHeight(frameId) + 2};
        Answer(0);
    }
    void OnGetInsets(void* reply) override {
        ASSERT_TEXT(reply, "clientBorder");
        AnswerInsets(reply, INSETS);
    }
    void OnTiming(const void* payload) override;
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

private:
    void Draw(const CtlProgressDraw* d);
    void CloseLayer(unsigned layer);
    void ApplyAlpha();
    void SetSkin(uint32_t skin);
    void Flash(uint32_t kind);
    // Subscribes at the first animation and stays subscribed, since m_timing is not set back.
    // OnTiming therefore also runs with nothing to animate and has to leave the models alone then.
    void Subscribe() {
        if (!m_timing) {
            m_timing = true;
            FrameMsgSubscribe(frameId, FRAME_MSG_TIMING);
        }
    }

    // The handles the bar owns, one list per content layer. The fading skin and the flash are held
    // apart in their own fields, because ApplyAlpha gives everything in these lists the plain
    // frame opacity.
    TArray<HGrModel> m_layers[FRAME_CONTENT_LAYERS];
    float    m_opacity = 1;
    // Time left in the cross-fade; 0 means none is running, and Draw then builds no previous skin.
    float    m_fadeLeft = 0;
    uint32_t m_previousSource = NO_SKIN;
    HGrModel m_previousModel = nullptr;
    uint32_t m_source = NO_SKIN;
    float    m_flashTime = 0;
    HGrModel m_flashModel = nullptr;
    // The flash's strength without the frame's opacity. It is stored so that ApplyAlpha can
    // combine the two again when only the opacity changes.
    float    m_flashWeight = 0;
    uint32_t m_flashKind = NO_FLASH;
    uint32_t m_skin = NO_SKIN;
    bool     m_timing = false;
};

void ActionBar::OnClassInit() {
    UiCtlProgressFillImage images[SKINS];
    for (uint32_t i = 0; i < SKINS; ++i)
        images[i] = UiCtlProgressFillImage{UiCtlProgressArtTexture(SKIN_ART[i], 0), SKIN_FILL_END, SKIN_EMPTY_START};
    UiCtlProgressFillSourcesBuild(&s_list, s_sources, SKINS, images, SKIN_DIMS);
    // Building the list is the last use of the textures, so this function's references end here.
    // An entry may be null and has then left its image blank.
    for (const UiCtlProgressFillImage& image : images)
        HandleCloseSafe(image.texture);
}

void ActionBar::OnClassTerm() { UiCtlProgressFillSourcesClose(&s_list, s_sources, SKINS); }

// The list has to be emptied along with the closing: ApplyAlpha walks it and would otherwise touch
// closed handles, and the next call would close them a second time.
void ActionBar::CloseLayer(unsigned layer) {
    for (HGrModel model : m_layers[layer])
        HandleClose(model);
    m_layers[layer].Clear();
}

void ActionBar::OnDestroy() {
    HandleCloseSafe(m_previousModel);
    HandleCloseSafe(m_flashModel);
    m_previousModel = m_flashModel = nullptr;
    for (unsigned layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer)
        CloseLayer(layer);
}

void ActionBar::OnOpacity(const float* opacity) {
    if (!opacity)
        return;
    const float value = *opacity;
    // Tested before the comparison below, since a NaN differs from every value, itself included,
    // and would be stored and carried into Alpha.
    if (!isfinite(value)) {
        LOG_AT(LOG_WARNING, "Action bar: an opacity that is not finite is ignored");
        return;
    }
    if (value == m_opacity)
        return;
    m_opacity = value;
    ApplyAlpha();
}

// Works out every alpha afresh from the opacity, the fade time and the flash weight, not from the
// alpha a model has now. It can therefore be called in any state and any number of times: after an
// opacity change, an animation step or a paint.
void ActionBar::ApplyAlpha() {
    if (m_previousModel)
        GrModelSetAlpha(m_previousModel, Alpha(m_opacity, 1 - UiCtlProgressSmoothStep(m_fadeLeft, SKIN_FADE)));
    if (m_flashModel)
        GrModelSetAlpha(m_flashModel, Alpha(m_opacity, m_flashWeight));
    for (const TArray<HGrModel>& layer : m_layers)
        for (HGrModel model : layer)
            GrModelSetAlpha(model, Alpha(m_opacity, 1));
}

// Makes the skin shown so far the previous one and starts the cross-fade. A change in the middle
// of a fade restarts it at full length from the skin that was coming in; the older one is dropped.
// Setting the current skin again does nothing, so it does not restart a fade.
void ActionBar::SetSkin(uint32_t skin) {
    if (!ALWAYS_TEXT(skin <= UI_CTL_PROGRESS_ACTION_SKINS, "skin <= UI_CTL_PROGRESS_ACTION_SKINS") || skin == m_skin)
        return;
    m_skin = skin;
    m_previousSource = m_source;
    m_source = skin;
    // A fade needs a fill source at both ends and the plain fill has none, so going to or from it
    // switches at once.
    if (m_previousSource == NO_SKIN || m_source == NO_SKIN) {
        m_fadeLeft = 0;
    } else {
        m_fadeLeft = SKIN_FADE;
        Subscribe();
    }
    // The fill layer needs the new skin, and the fade layer the old one or, without a fade,
    // nothing.
    FrameClearContentLayers(frameId, UI_CTL_PROGRESS_LAYER_FILL | UI_CTL_PROGRESS_LAYER_FADE);
}

// Starts over even when a flash of either kind is running. The weight goes to 0 so that the model
// built by the next paint begins unseen, and layer 9 is cleared because the two kinds use
// different art.
void ActionBar::Flash(uint32_t kind) {
    m_flashKind = kind;
    m_flashTime = 0;
    m_flashWeight = 0;
    Subscribe();
    FrameClearContentLayers(frameId, UI_CTL_PROGRESS_LAYER_9);
}

// Advances both animations and then writes the alphas at most once. While they run only alphas
// change; a layer is cleared just at the end of an animation, so that the next paint drops its
// model.
void ActionBar::OnTiming(const void* payload) {
    const float dt = UiCtlProgressStep(payload);
    bool alpha = false;
    if (m_fadeLeft > 0) {
        m_fadeLeft = fmaxf(m_fadeLeft - dt, 0);
        if (m_fadeLeft > 0)
            alpha = true;
        else
            FrameClearContentLayers(frameId, UI_CTL_PROGRESS_LAYER_FILL | UI_CTL_PROGRESS_LAYER_FADE);
    }
    if (m_flashKind != NO_FLASH && ALWAYS_TEXT(m_flashKind < NO_FLASH, "m_flashKind <= 1")) {
        m_flashTime += dt;
        // On the way up the helper gets the time left, on the way down the time gone, so one curve
        // serves both directions. At 0.1 it is asked for 0.1 of 0.2; at 0.7 for 0.5 of 1.0.
        if (m_flashTime < FLASH_RISE) {
            m_flashWeight = UiCtlProgressSmoothStep(FLASH_RISE - m_flashTime, FLASH_RISE);
            alpha = true;
        } else if (m_flashTime < FLASH_END) {
            m_flashWeight = UiCtlProgressSmoothStep(m_flashTime - FLASH_RISE, FLASH_END - FLASH_RISE);
            alpha = true;
        } else {
            // With the kind reset, the next paint of layer 9 closes the flash model and builds no
            // other.
            m_flashKind = NO_FLASH;
            m_flashWeight = 0;
            FrameClearContentLayers(frameId, UI_CTL_PROGRESS_LAYER_9);
        }
    }
    if (alpha)
        ApplyAlpha();
}

// Rebuilds just the layers named in layerFlags; the models of the others stay as they are. A
// vertical bar is laid out in the turned rectangle as if it were horizontal, and its new models
// are turned back together at the end.
void ActionBar::Draw(const CtlProgressDraw* d) {
    const uint32_t bits = d->layerFlags;
    for (unsigned layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer)
        if (bits & (1u << layer))
            CloseLayer(layer);
    FrameRectF rect = d->rect;
    const bool vertical = CtlProgressRectIsVertical(rect);
    if (vertical)
        CtlProgressRotateRect(&rect);
    // Holds no references of its own: each model in it belongs to m_layers, m_previousModel or
    // m_flashModel.
    TArray<HGrModel> built;  // this paint's models, to be turned back
    // A builder may return null, and the layer then simply stays empty.
    auto keep = [&](HGrModel model, unsigned layer) {
        if (!model)
            return;
        FrameAddModels(frameId, 1, &model, layer);
        m_layers[layer].Add(model);
        built.Add(model);
    };
    if (bits & UI_CTL_PROGRESS_LAYER_FILL) {
        keep(m_source < SKINS ? UiCtlProgressBuildFillModel(rect, s_sources[m_source], d->current, d->maximum)
                              : UiCtlProgressBuildPlainModel(rect, d->current, d->maximum),
             LAYER_FILL);
    }
    // Also repainted when the value changes, so the skin fading out shows the same value as the
    // one under it.
    if (bits & UI_CTL_PROGRESS_LAYER_FADE) {
        HandleCloseSafe(m_previousModel);
        m_previousModel = nullptr;
        if (m_fadeLeft > 0 && m_previousSource < SKINS) {
            m_previousModel = UiCtlProgressBuildFillModel(rect, s_sources[m_previousSource], d->current, d->maximum);
            if (m_previousModel) {
                FrameAddModels(frameId, 1, &m_previousModel, LAYER_FADE);
                built.Add(m_previousModel);
            }
        }
    }
    // Text is left out on vertical bars and on bars lower than 0.85 of a line: with a line height
    // of 20 the bar must be at least 17 high.
    if ((bits & UI_CTL_PROGRESS_LAYER_6) && d->text && !vertical &&
        rect.y1 - rect.y0 >= TEXT_MIN_LINES * FrameGetLineHeight(frameId)) {
        // FrameAddText puts its models straight into the layer's list, so the ones made by this
        // call are those past the old count.
        const unsigned before = m_layers[LAYER_TEXT].Count();
        FrameAddText(frameId, d->text, FRAME_TEXT_TO_END, FrameRectF{rect.x0, rect.y0 - 1, rect.x1, rect.y1 - 1},
                     TEXT_ALIGNMENT, FRAME_TEXT_STYLE_DEFAULT, TEXT_FLAGS, TEXT_COLOR, nullptr, &m_layers[LAYER_TEXT],
                     LAYER_TEXT);
        for (unsigned i = before; i < m_layers[LAYER_TEXT].Count(); ++i)
            built.Add(m_layers[LAYER_TEXT][i]);
    }
    // The frame art reaches beyond the bar by unequal amounts: a bar from 0,0 to 100,12 gets -3,-3
    // to 104,14. Border and flash share this rectangle so that they lie exactly over each other.
    const FrameRectF around = {rect.x0 - 3, rect.y0 - 3, rect.x1 + 4, rect.y1 + 2};
    if (bits & UI_CTL_PROGRESS_LAYER_8) {
        HGrModel border = nullptr;
        UiArtAddNineGrid(frameId, around, BORDER_CORNERS, BORDER_ART, BORDER_DIMS, UI_ART_TEX_OP, LAYER_BORDER,
                         &border);
        if (border) {
            m_layers[LAYER_BORDER].Add(border);
            built.Add(border);
        }
    }
    if (bits & UI_CTL_PROGRESS_LAYER_9) {
        HandleCloseSafe(m_flashModel);
        m_flashModel = nullptr;
        if (m_flashKind < NO_FLASH) {
            UiArtAddNineGrid(frameId, around, BORDER_CORNERS, FLASH_ART[m_flashKind], BORDER_DIMS, FLASH_TEX_OP,
                             LAYER_FLASH, &m_flashModel);
            if (m_flashModel)
                built.Add(m_flashModel);
        }
    }
    if (vertical && built.Count())
        CtlProgressRotateModels(built.Count(), built.Ptr());
    // The models just built do not carry the bar's opacity, fade or flash weight yet. Without this
    // they would show with the wrong alpha until the next opacity change or animation step.
    ApplyAlpha();
}

// The payload is a pointer for drawing, but for the skin and the invalidated parts the number
// itself is packed into the pointer. An unknown message returns with answered untouched; every
// handled one sets it, even a draw without payload.
int32_t ActionBar::OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) {
    switch (msgId) {
    case CTL_PROGRESS_MSG_DRAW_BAR:
        if (payload)
            Draw((const CtlProgressDraw*)payload);
        break;
    case CTL_PROGRESS_MSG_INVALIDATE: {
        const uint32_t parts = (uint32_t)(uintptr_t)payload;
        uint32_t layers = 0;
        // Both layers show the current value, so they are cleared together. Border and flash do
        // not depend on value or text and stay.
        if (parts & CTL_PROGRESS_PART_FILL)
            layers |= UI_CTL_PROGRESS_LAYER_FILL | UI_CTL_PROGRESS_LAYER_FADE;
        if (parts & CTL_PROGRESS_PART_TEXT)
            layers |= UI_CTL_PROGRESS_LAYER_6;
        if (layers)
            FrameClearContentLayers(frameId, layers);
        break;
    }
    case UI_CTL_PROGRESS_ACTION_MSG_FLASH: Flash(0); break;
    case UI_CTL_PROGRESS_ACTION_MSG_FLASH_ALT: Flash(1); break;
    case UI_CTL_PROGRESS_ACTION_MSG_SKIN: SetSkin((uint32_t)(uintptr_t)payload); break;
    default: return 0;
    }
    *answered = true;
    return 0;
}

}  // namespace

int32_t UiCtlProgressActionProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ActionBar, CtlProgressProc>(hdr, payload, reply);
}
