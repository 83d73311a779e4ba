// Speech bubbles: what an agent says, filtered and possibly shortened, in a
// bubble whose tail points down at it; shown for a time that grows with the
// text, then faded out.  Plates and other bubbles stack above it.
#include "vx/ui/game/agenttext/atint.h"

#include "base/rtl/err.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frinput.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "vx/chat/ctfilter.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/gmapi.h"
#include "vx/ui/uiart.h"

#include <math.h>

// Shows an agent's speech in a bubble that first appears once its text is decoded. OnCreate makes
// a text child and hides the frame; the child's notification then brings the decoded text into
// m_raw, and a filtered copy into m_text, which is what gets measured and painted. Keeping the raw
// text lets a change of the chat filter level start over from it. A timer, set either by the
// creator's duration or from the shown text, starts the fade that destroys the frame.
void AtFilterSpeech(TArray<wchar_t>* text, unsigned level, bool shorten) {
    AtFilterSpeechWith(text, level, shorten, ChatFilterApply);
}

// ---- the bubble ----

namespace {

constexpr int32_t  CHILD_TEXT = 3;
constexpr uint32_t TEXT_STYLE = 0x100001;
constexpr uint32_t TEXT_COLOR = 0xFFFFFFFF;
constexpr uint32_t TIMER_FADE = 0;
constexpr float    FADE_SECONDS = 1;
constexpr float    MEASURE_LIMIT = 256;
constexpr float    MIN_WIDTH = 16;  // the tail's columns need this much
constexpr uint32_t BUBBLE_ART = 144538;
constexpr uint32_t BUBBLE_TEX_FLAGS = 0x30;
constexpr uint32_t BUBBLE_TEX_OP = 7, BUBBLE_STAGE_FLAGS = 18, BUBBLE_MATERIAL_FLAGS = 992;
constexpr unsigned BUBBLE_LAYER = 1;
constexpr uint32_t BUBBLE_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORD0;

class CAtMonolog : public CAtAvoid {
public:
    // Hidden and unplaced until its text is decoded.
    bool Layout() override { return m_decoded && CAtBase::Layout(); }
    void OnCreate(const FrameMsgCreate* create) override;
    void OnPaint(const void* payload) override;
    // These match the fixed edges OnPaint draws: 4 at the sides and top, and 10 at the bottom for
    // the tail. Change both together.
    void OnGetInsets(void* reply) override { AnswerInsets(reply, {4, 10, 4, 4}); }
    void OnNotify(const FrameMsgNotify* notify) override;
    void OnMeasure(const FrameMsgMeasure* measure) override;
    void OnTimer(const FrameMsgTimer* timer) override;
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

private:
    void Refilter(unsigned level);

    // Once decoded, it ends in a terminator: Count() - 1 is the length, and a count of 1 means
    // there is nothing to draw.
    TArray<wchar_t> m_text;  // shown
    TArray<wchar_t> m_raw;   // decoded, before filtering
    bool            m_decoded = false;
};

void CAtMonolog::OnCreate(const FrameMsgCreate* create) {
    const AtMonologCreate* record = create ? (const AtMonologCreate*)create->createParam : nullptr;
    if (!ALWAYS_TEXT(record, "msg.createParam") || !TakeAgent(record->agent, "speech bubble", &m_agent))
        return;
    if (record->shorten)
        m_flags |= AT_FLAG_SHORTEN;
    if (record->durationMs) {
        FrameSetTimer(frameId, TIMER_FADE, (float)record->durationMs / 1000);
        // In a bubble this flag means the creator set the time, so OnNotify leaves the timer
        // alone. That time runs from creation, not from decoding.
        m_flags |= AT_FLAG_KIND;
    }
    if (const FrameId text = FrameCreate(frameId, TEXT_STYLE, CHILD_TEXT, CtlTextProc, 0, nullptr)) {
        if (record->text)
            CtlTextSetCodedText(text, record->text);
        CtlTextSetModelColor(text, TEXT_COLOR);
    }
    FrameMsgSubscribe(frameId, FRAME_MSG_FRAME_TICK);
    UiMsgSubscribe<UI_MSG_CHAT_FILTER_CHANGED>(frameId);
    FrameEnable(frameId, 0);
    m_flags |= AT_FLAG_ABOVE_HEAD;
    FrameShow(frameId, 0);
}

void CAtMonolog::OnNotify(const FrameMsgNotify* notify) {
    if (!notify || notify->controlId != CHILD_TEXT || notify->notifyId != CTL_TEXT_NOTIFY_DECODED)
        return;
    CtlTextGetDecodedText(notify->frameId, &m_raw);
    // An empty result still gets its terminator, so that m_text.Ptr() is a valid string for the
    // calls below and Refilter can tell decoded from not yet decoded.
    if (!m_raw.Count())
        m_raw.Add(0);
    m_text = m_raw;
    AtFilterSpeech(&m_text, PrefGetChatFilterLevel(), (m_flags & AT_FLAG_SHORTEN) != 0);
    // The time is worked out from the filtered text, so a shortened speech is timed by what is
    // shown.
    if (!(m_flags & AT_FLAG_KIND))
        FrameSetTimer(frameId, TIMER_FADE, GmTextGetDisplaySeconds(m_text.Ptr()));
    // Shown from here: the next avoidance pass places it.
    m_decoded = true;
    m_flags |= AT_FLAG_HIDDEN;
    FrameClearContent(frameId);
}

// Starts again from m_raw because filtering loses text: after a strict level, a looser one could
// not bring words back from m_text. Before decoding there is nothing to do, as OnNotify reads the
// level itself. The fade timer is not restarted.
void CAtMonolog::Refilter(unsigned level) {
    if (!m_raw.Count())
        return;
    m_text = m_raw;
    AtFilterSpeech(&m_text, level, (m_flags & AT_FLAG_SHORTEN) != 0);
    FrameClearContent(frameId);
}

void CAtMonolog::OnMeasure(const FrameMsgMeasure* measure) {
    if (!measure || !measure->result)
        return;
    const float limit = fminf(measure->width, MEASURE_LIMIT);
    Vec2        size = {0, 0};
    if (m_text.Count() > 1)
        size = FrameMeasureText(frameId, m_text.Ptr(), m_text.Count() - 1, {0, 0, limit, measure->height}, 0,
                                FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    *measure->result = {size.x + 2, size.y + 2};
}

void CAtMonolog::OnTimer(const FrameMsgTimer* timer) {
    if (timer && timer->code == TIMER_FADE)
        FrameFadeOpacity(frameId, 1, 0, FADE_SECONDS, FRAME_FADE_DESTROY);
}

int32_t CAtMonolog::OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) {
    if (const UiMsgChatFilter* m = UiMsgPayload<UI_MSG_CHAT_FILTER_CHANGED>(msgId, payload))
        Refilter(m->level);
    return 0;
}

void CAtMonolog::OnPaint(const void* payload) {
    const FramePaintParam* paint = (const FramePaintParam*)payload;
    if (!paint || !(paint->layerFlags & 0x1))
        return;
    const FrameRectF r = paint->frame;
    // y grows upwards here, so y0 is the bottom edge, where the tail is.
    float L = r.x0, B = r.y0, R = r.x1, T = r.y1;
    // The tail's columns cross below this width: widen it about the centre.
    if (R - L < MIN_WIDTH) {
        // A bubble 10 wide grows by 3 on both sides to reach 16.
        const float grow = (MIN_WIDTH - (R - L)) / 2;
        L -= grow;
        R += grow;
    }
    const float textWidth = paint->width;
    // The agent's anchor relative to the bubble's placed position, held within the text width so
    // that the tail stays under the bubble even when avoidance has pushed it aside.
    float       a = m_anchor.x - m_placed.x;
    a = fminf(fmaxf(a, 0), textWidth);
    // Centres the 8 wide tail on a and keeps it between the corner columns. At a width of 100, a =
    // 50 puts it at 46 to 54, while a = 100 is held back to 88 to 96. At the minimum width of 16
    // only t = 4 is left.
    const float t = fmaxf(fminf(a - 4, (R - L) - 12), 4);
    const float xs[6] = {L, L + 4, L + t, L + t + 8, R - 4, R};
    // The corner and tail columns keep their width on screen; the two columns between them stretch
    // to fill the rest.
    const float us[6] = {0, 0.0625f, 0.4375f, 0.5625f, 0.9375f, 1};
    const float ys[4] = {B, B + 10, T - 4, T};
    const float vs[4] = {1, 0.84375f, 0.0625f, 0};
    struct Vertex {
        float x, y, z, u, v;
    } v[24];
    for (uint32_t row = 0; row < 4; ++row)
        for (uint32_t col = 0; col < 6; ++col)
            v[row * 6 + col] = {xs[col], ys[row], 0, us[col], vs[row]};
    uint16_t indices[90];
    uint32_t n = 0;
    for (uint16_t row = 0; row < 3; ++row)
        for (uint16_t col = 0; col < 5; ++col) {
            // The a indices are the cell's lower corners and the b indices the upper ones, one row
            // of six further on. Row 1, column 2 gives 8, 9, 14 and 15. Three rows of five cells
            // at six indices fill the 90 exactly.
            const uint16_t a0 = (uint16_t)(row * 6 + col), a1 = (uint16_t)(a0 + 1), b0 = (uint16_t)(a0 + 6),
                           b1 = (uint16_t)(b0 + 1);
            const uint16_t cell[6] = {a0, a1, b0, b0, a1, b1};
            for (uint16_t i : cell)
                indices[n++] = i;
        }
    HGrTexture texture = GrTextureCreateFromFile(UiArtName(BUBBLE_ART).c_str(), BUBBLE_TEX_FLAGS);
    if (texture) {
        HGrMaterial material = GrMaterialCreate(1, &texture, &BUBBLE_TEX_OP, &BUBBLE_STAGE_FLAGS, nullptr, nullptr,
                                                BUBBLE_MATERIAL_FLAGS, GR_SORT_DEFAULT);
        HGrGeoset   geoset = GrGeosetCreate(24, BUBBLE_FVF, v, 90, indices, 0);
        if (material && geoset) {
            HGrGeometry geometry = geoset;
            if (HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr)) {
                // Puts the frame's opacity into the alpha byte so the model fades with the frame:
                // 0.5 gives 127, or 0x7FFFFFFF.
                const uint32_t color = 0x00FFFFFF | ((uint32_t)floorf(FrameGetOpacity(frameId) * 255) << 24);
                GrModelSetColor(model, color);
                GrTransformPush(GR_TRANSFORM_WORLD);
                // The vertices are already in the coordinates of the paint rectangle, so the model
                // must not pick up another transform.
                GrTransformIdentity(GR_TRANSFORM_WORLD);
                GrModelSetTransform(model, 0);
                GrTransformPop(GR_TRANSFORM_WORLD, 1);
                FrameAddModels(frameId, 1, &model, BUBBLE_LAYER);
                HandleClose(model);
            }
        }
        if (geoset)
            HandleClose(geoset);
        if (material)
            HandleClose(material);
        HandleClose(texture);
    }
    // Outside the texture block, so the speech is still drawn when the art is missing.
    if (m_text.Count() > 1)
        FrameAddText(frameId, m_text.Ptr(), m_text.Count() - 1, paint->client, 0, FRAME_TEXT_STYLE_DEFAULT, 0, 0,
                     nullptr, nullptr, FRAME_LAYER_TEXT);
}

}  // namespace

int32_t AtMonologProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return AtKindProc<CAtMonolog>(hdr, payload, reply);
}
