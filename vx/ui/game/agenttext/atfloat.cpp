// Floating texts: a text over the agent's head that rises 50 units and fades
// in and out on the way, then destroys its frame.
#include "vx/ui/game/agenttext/atint.h"

#include "base/rtl/err.h"
#include "engine/controls/ctltext.h"

#include <math.h>

namespace {

constexpr int32_t  CHILD_TEXT = 2;
constexpr uint32_t TEXT_STYLE = 0x184280;
constexpr uint32_t TEXT_FORMAT = 16;
constexpr float    START_OFFSET = -15;
constexpr float    SPREAD_GAP = 4;

// The fade bounds are fractions of the rise, not times. Row 0 rises for 50 / 40 = 1.25 units of
// tick time, row 1 for 50 / 25 = 2.
struct Row {
    float height, speed, fadeInEnd, fadeOutStart;
};
constexpr Row ROWS[2] = {{50, 40, 0.05f, 0.5f}, {50, 25, 0.25f, 0.75f}};

class CAtFloat : public CAtBase {
public:
    // The floater list holds plain pointers, so both ends unlink; a second removal finds nothing
    // and does nothing.
    ~CAtFloat() override { AtFloaterRemove(this); }
    void OnCreate(const FrameMsgCreate* create) override;
    void OnDestroy() override { AtFloaterRemove(this); }
    void OnMeasure(const FrameMsgMeasure* measure) override;
    void OnTick(const FrameMsgFrameTick* tick) override;

private:
    uint32_t m_color = 0;
    uint32_t m_row = 0;
};

void CAtFloat::OnCreate(const FrameMsgCreate* create) {
    const AtFloatCreate* record = create ? (const AtFloatCreate*)create->createParam : nullptr;
    if (!ALWAYS_TEXT(record, "msg.createParam") || !TakeAgent(record->agent, "floating text", &m_agent))
        return;
    m_kind = record->kind;
    m_color = record->color;
    m_offset.y = START_OFFSET;
    m_scale = 1;
    m_row = record->fast ? 0 : 1;
    const FrameId text = FrameCreate(frameId, TEXT_STYLE, CHILD_TEXT, CtlTextProc, 0, nullptr);
    if (text) {
        CtlTextSetColor(text, m_color);
        if (record->text)
            CtlTextSetCodedText(text, record->text);
        CtlTextSetFormat(text, TEXT_FORMAT);
        FrameSetTextStyle(text, record->textStyle);
    }
    m_flags |= AT_FLAG_ABOVE_HEAD;
    if (Layout())
        Apply();
    // Spreading needs the rectangle Layout has just set. The shift stays in m_offset.x, which
    // later layouts add to the anchor, so it lasts the whole rise.
    AtSpread(this, SPREAD_GAP);
    FrameMsgSubscribe(frameId, FRAME_MSG_FRAME_TICK);
    AtFloaterAdd(this);
    FrameEnable(frameId, 0);
}

// The text is child 2, so CAtBase::Layout finds no child 0 and sizes the rectangle from this
// answer.
void CAtFloat::OnMeasure(const FrameMsgMeasure* measure) {
    if (!measure || !measure->result)
        return;
    const FrameId text = FrameGetChild(frameId, CHILD_TEXT);
    *measure->result = text ? FrameMeasure(text, {measure->width, measure->height}) : Vec2{0, 0};
}

void CAtFloat::OnTick(const FrameMsgFrameTick* tick) {
    float dt = tick ? tick->smoothed : 0;
    // The negated test also catches NaN, which would otherwise stick in m_offset.y for good.
    if (!(dt >= 0) || !isfinite(dt))
        dt = 0;
    const Row& row = ROWS[m_row];
    m_offset.y += row.speed * dt;
    const float risen = m_offset.y - START_OFFSET;
    if (risen > row.height) {
        FrameDestroy(frameId);
        return;
    }
    const float f = risen / row.height;
    // On row 0, 1 unit risen gives f = 0.02 and alpha 0.02 * 255 / 0.05 = 102; 40 units give 0.2 *
    // 255 / 0.5 = 102 again.
    float       alpha = 255;
    if (f < row.fadeInEnd)
        alpha = f * 255 / row.fadeInEnd;
    else if (f > row.fadeOutStart)
        alpha = (1 - f) * 255 / (1 - row.fadeOutStart);
    const long byte = lroundf(fminf(fmaxf(alpha, 0), 255));
    // The text keeps its laid-out models, so only their colour changes.
    if (const FrameId text = FrameGetChild(frameId, CHILD_TEXT))
        CtlTextSetModelColor(text, (m_color & 0x00FFFFFF) | ((uint32_t)byte << 24));
    // A failed Layout has hidden the frame, yet the rise goes on, so an off-screen text still
    // expires.
    if (Layout())
        Apply();
}

}  // namespace

int32_t AtFloatProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return AtKindProc<CAtFloat>(hdr, payload, reply);
}
