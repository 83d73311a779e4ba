// Party icons: over the other players of the own party, their profession
// line, or for the other kinds a number beside the party icon.
#include "vx/ui/game/agenttext/atint.h"

#include "base/rtl/err.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "vx/ui/game/gmagentdoll.h"

#include <math.h>

namespace {

// Builds a small floating marker for one player's agent. OnCreate reads the create record and
// makes one of two sets of children: a name control for the low kinds, or an icon with a number
// beside it for the rest. Layout and measuring never look at the kind again: they find what exists
// by child id, so both forms share one path. The frame starts hidden, and nothing here shows it.
constexpr int32_t  CHILD_TEXT = 4, CHILD_LABEL = 5, CHILD_IMAGE = 6;
constexpr uint32_t LABEL_STYLE = 0xA300;  // the profession line only, a character even without a view
constexpr uint32_t IMAGE_STYLE = 768;
constexpr uint32_t TEXT_STYLE = 0xA4000;
constexpr uint32_t TEXT_NUMBER = 4;
constexpr uint32_t TEXT_FORMAT = 16;
constexpr uint32_t LABEL_FORMAT = 0x10;
constexpr uint32_t KINDS_WITH_LABEL = 2;
constexpr float    ICON = 16, PAD = 2, MARGIN = 4;

class CAtParty : public CAtAvoid {
public:
    void OnCreate(const FrameMsgCreate* create) override;
    void OnPaint(const void*) override {}
    void OnLayout(const FrameMsgLayout* layout) override;
    void OnMeasure(const FrameMsgMeasure* measure) override;

private:
    // Whichever line OnCreate made, the number text or the profession label; 0 if creation stopped
    // early, which both callers check.
    FrameId Line() const {
        const FrameId text = FrameGetChild(frameId, CHILD_TEXT);
        return text ? text : FrameGetChild(frameId, CHILD_LABEL);
    }
    TArray<wchar_t> m_text;
    uint32_t        m_color = 0;
};

void CAtParty::OnCreate(const FrameMsgCreate* create) {
    const AtPartyCreate* record = create ? (const AtPartyCreate*)create->createParam : nullptr;
    if (!ALWAYS_TEXT(record, "msg.createParam"))
        return;
    ALWAYS_TEXT(!m_text.Count(), "!m_text.Count()");
    // Player 0 becomes agent 0 without a lookup. If the agent is not taken, no child is made and
    // measuring yields just the 4 by 4 margin.
    if (!TakeAgent(record->player ? AtL().playerGetAgent(record->player) : 0, "party icon", &m_agent))
        return;
    m_color = record->color;
    if (record->kind < KINDS_WITH_LABEL) {
        if (const FrameId label = FrameCreate(frameId, LABEL_STYLE, CHILD_LABEL, GmAgentNameProc, 0, nullptr)) {
            FrameSendMsg(label, GM_AGENT_NAME_MSG_SET_PLAYER, &record->player, nullptr);
            FrameSendMsg(label, GM_AGENT_NAME_MSG_SET_COLOR, &m_color, nullptr);
            FrameSendMsg(label, GM_AGENT_NAME_MSG_SET_FORMAT, &LABEL_FORMAT, nullptr);
        }
    } else {
        // This record lives on the stack, so its address is good only during this branch.
        const CtlImageListRecord image = {AtPartyIconList(), 0};
        FrameCreate(frameId, IMAGE_STYLE, CHILD_IMAGE, CtlImageListProc, (uintptr_t)&image, nullptr);
        if (const FrameId text = FrameCreate(frameId, TEXT_STYLE, CHILD_TEXT, CtlTextProc, 0, nullptr)) {
            CtlTextSetCodedText(text, TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM1, record->kind, 0));
            CtlTextSetColor(text, m_color);
            CtlTextSetFormat(text, TEXT_FORMAT);
        }
    }
    FrameSetTextStyle(frameId, 0);
    m_flags |= AT_FLAG_HIDDEN | AT_FLAG_BACKGROUND | AT_FLAG_CLICKABLE | AT_FLAG_ABOVE_HEAD;
    FrameShow(frameId, 0);
}

void CAtParty::OnLayout(const FrameMsgLayout* layout) {
    if (!layout)
        return;
    const Vec2    available = {layout->width, layout->height};
    const FrameId line = Line();
    float         x = PAD;
    if (line) {
        const Vec2 size = FrameMeasure(line, available);
        FrameSetRect(line, {PAD, (layout->height - size.y) / 2}, size);
        x = size.x + 1 + PAD;
    }
    if (const FrameId image = FrameGetChild(frameId, CHILD_IMAGE))
        FrameSetRect(image, {x, (layout->height - ICON) / 2}, {ICON, ICON});
}

void CAtParty::OnMeasure(const FrameMsgMeasure* measure) {
    if (!measure || !measure->result)
        return;
    const FrameId line = Line();
    Vec2          size = line ? FrameMeasure(line, {measure->width, measure->height}) : Vec2{0, 0};
    if (FrameGetChild(frameId, CHILD_IMAGE)) {
        // Must agree with OnLayout: a 30 by 12 line gives 30 + 17 + 4 = 51 wide and 16 + 4 = 20
        // high, which leaves PAD free at the icon's right.
        size.x += ICON + 1;
        size.y = fmaxf(size.y, ICON);
    }
    *measure->result = {size.x + MARGIN, size.y + MARGIN};
}

}  // namespace

int32_t AtPartyProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return AtKindProc<CAtParty>(hdr, payload, reply);
}
