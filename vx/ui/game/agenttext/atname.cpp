// Name plates: an agent's name and an optional description over its head,
// on a plain or bordered background, fading with the camera's distance, a
// marker beside them while the agent's view marks it.
#include "vx/ui/game/agenttext/atint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/frame/frinput.h"
#include "vx/pref/pref.h"
#include "vx/ui/uiart.h"

#include <math.h>
#include <string.h>

namespace {

// Keeps a name and an optional description over an agent's head. One record type drives both
// creation and later changes: OnCreate makes the two text children and passes its record to
// Update, and a plate message for the same agent runs Update again. Update keeps its results in
// the children and in m_flags, which layout, measuring and painting read back. Opacity is
// separate: Fade recomputes it from the camera distance on every timing message, unless a
// preference holds it at full.
constexpr int32_t  CHILD_NAME = 0, CHILD_DESC = 1;
constexpr uint32_t TEXT_STYLE = 0x300;
constexpr uint32_t FORMAT_ADDED = 0x10;
constexpr float    NAME_WIDTH_LIMIT = 400;
constexpr float    DESC_GAP = 5;
constexpr uint32_t MARK_ART = 379423, BORDER_ART = 143005;
constexpr unsigned PREF_NO_PLATE_FADE = 60;
// These are the bits of the layer numbers below, 1 << 5 and 1 << 0, so a change to one needs the
// other changed too.
constexpr uint32_t LAYERS_MARK = 0x20, LAYERS_BACKGROUND = 0x1;
constexpr unsigned LAYER_MARK = 5, LAYER_BACKGROUND = 0;
constexpr uint32_t VIEW_FLAG_MARKED = 0x80000000u;

bool HasAlpha(uint32_t color) { return (color >> 24) != 0; }

void SetText(FrameId child, const wchar_t* coded, uint32_t color, uint32_t format, int32_t style) {
    CtlTextMlSetCodedText(child, coded);
    // A colour with zero alpha means none was given: 0x00FF0000 is not sent, and the child keeps
    // the colour it had.
    if (HasAlpha(color))
        FrameSendMsg(child, CTL_TEXTML_MSG_SET_TEXT_COLOR, &color, nullptr);
    // The format travels in the pointer argument itself, whereas the colour above is passed by
    // address.
    FrameSendMsg(child, CTL_TEXTML_MSG_SET_FORMAT, (const void*)(uintptr_t)(format | FORMAT_ADDED), nullptr);
    FrameSetTextStyle(child, style);
}

class CAtName : public CAtAvoid {
public:
    void    OnCreate(const FrameMsgCreate* create) override;
    void    OnPaint(const void* payload) override;
    void    OnNotify(const FrameMsgNotify* notify) override;
    void    OnLayout(const FrameMsgLayout* layout) override;
    void    OnMeasure(const FrameMsgMeasure* measure) override;
    void    OnTiming(const void* payload) override;
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

private:
    void Update(const UiMsgPlateRecord* record, const char* what);
    void Fade();
    // The child's shown state doubles as the record of whether there is a description; Update sets
    // it, and layout and painting ask here.
    bool DescriptionShown() const {
        const FrameId desc = FrameGetChild(frameId, CHILD_DESC);
        return desc && FrameIsShown(desc);
    }
};

void CAtName::OnCreate(const FrameMsgCreate* create) {
    const UiMsgPlateRecord* record = create ? (const UiMsgPlateRecord*)create->createParam : nullptr;
    if (!ALWAYS_TEXT(record, "msg.createParam") || !TakeAgent(record->agent, "name plate", &m_agent))
        return;
    // Both children are made before Update, which finds them by these codes, and the description
    // child exists even when it has no text.
    for (int32_t code : {CHILD_NAME, CHILD_DESC})
        if (const FrameId child = FrameCreate(frameId, TEXT_STYLE, code, CtlTextMlProc, 0, nullptr))
            FrameSetMouseFlags(child, 0, ~0u);
    Update(record, "create.name");
    // Reads the present mark from the agent's view, since status messages are handled only from
    // here on. In a plate AT_FLAG_KIND means marked.
    if (m_agent && AtL().avValidate(m_agent) && (AtL().avGetFlags(m_agent) & VIEW_FLAG_MARKED))
        m_flags |= AT_FLAG_KIND;
    m_flags |= AT_FLAG_ABOVE_HEAD | AT_FLAG_HIDDEN;
    FrameShow(frameId, 0);
    if (PrefGetFlag(PREF_NO_PLATE_FADE))
        FrameSetOpacity(frameId, 1);
    else {
        FrameMsgSubscribe(frameId, FRAME_MSG_TIMING);
        // Sets the opacity at once instead of leaving it until the first timing message.
        Fade();
    }
    UiMsgSubscribe<UI_MSG_AGENT_PLATE_RECORD>(frameId);
    UiMsgSubscribe<UI_MSG_AGENT_STATUS_FLAGS>(frameId);
    FrameMsgSubscribe(frameId, PREF_MSG_FLAG);
}

void CAtName::Update(const UiMsgPlateRecord* record, const char* what) {
    const FrameId name = FrameGetChild(frameId, CHILD_NAME), desc = FrameGetChild(frameId, CHILD_DESC);
    // A record without a name is reported and leaves the old name in place, but the rest of it is
    // still applied.
    if (ALWAYS_TEXT(record->name, what) && name)
        SetText(name, record->name, record->nameColor, record->nameFormat, record->nameStyle);
    const bool described = record->description && record->description[0];
    if (desc) {
        if (described)
            SetText(desc, record->description, record->descriptionColor, record->nameFormat,
                    record->descriptionStyle);
        // A null or empty description hides the child without clearing its text, so the shown
        // state is what counts.
        FrameShow(desc, described ? 1 : 0);
    }
    FrameSetDepthLayer(frameId, record->depth);
    // Each flag is set or cleared, so that nothing from an earlier record survives an update.
    m_flags = record->depth >= -2 ? m_flags | AT_FLAG_STRONG : m_flags & ~AT_FLAG_STRONG;
    m_flags = record->background ? m_flags | AT_FLAG_BACKGROUND : m_flags & ~AT_FLAG_BACKGROUND;
    m_flags = record->clickable ? m_flags | AT_FLAG_CLICKABLE : m_flags & ~AT_FLAG_CLICKABLE;
}

// Full up to 1000 units from the eye, 0.55 from 3000 on.
void CAtName::Fade() {
    const AtLinks& l = AtL();
    // Without a valid agent the opacity stays at its last value.
    if (!m_agent || !l.avValidate(m_agent))
        return;
    float eye[3] = {0, 0, 0}, target[3], fov = 0;
    l.camGetView(eye, target, &fov);
    Vec3 p = {0, 0, 0};
    l.avGetPosition(&p, m_agent);
    const float dx = p.x - eye[0], dy = p.y - eye[1], dz = p.z - eye[2];
    // Runs linearly over the squared distance, from 1000 * 1000 to 3000 * 3000, which needs no
    // square root. At 2000 units it is 3000000 / 8000000 = 0.375, and the opacity 0.55 + 0.45 *
    // 0.625, about 0.83.
    const float far = fminf(fmaxf((dx * dx + dy * dy + dz * dz - 1000000) / 8000000, 0), 1);
    if (isfinite(far))
        FrameSetOpacity(frameId, 0.55f + 0.45f * (1 - far));
}

void CAtName::OnTiming(const void*) { Fade(); }

int32_t CAtName::OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) {
    if (const UiMsgPlateRecord* record = UiMsgPayload<UI_MSG_AGENT_PLATE_RECORD>(msgId, payload)) {
        // Forwarded to this plate and broadcast to every plate alike: only its own agent's.
        if (record->agent != m_agent)
            return 0;
        Update(record, "msg.name");
        // The marker is placed from the plate's right edge and height, which new text can change,
        // so a marked plate redraws that layer as well.
        FrameClearContentLayers(frameId, (m_flags & AT_FLAG_KIND) ? LAYERS_MARK | LAYERS_BACKGROUND
                                                                   : LAYERS_BACKGROUND);
    } else if (const UiMsgAgentStatus* status = UiMsgPayload<UI_MSG_AGENT_STATUS_FLAGS>(msgId, payload)) {
        if (status->agent != m_agent)
            return 0;
        m_flags = (status->status & VIEW_FLAG_MARKED) ? m_flags | AT_FLAG_KIND : m_flags & ~AT_FLAG_KIND;
        FrameClearContentLayers(frameId, LAYERS_MARK);
    } else if (msgId == PREF_MSG_FLAG && payload) {
        const PrefMsg* pref = (const PrefMsg*)payload;
        if (pref->pref != PREF_NO_PLATE_FADE)
            return 0;
        if (pref->value) {
            FrameMsgUnsubscribe(frameId, FRAME_MSG_TIMING);
            // Without this the plate would keep whatever opacity the last Fade gave it.
            FrameSetOpacity(frameId, 1);
        } else {
            FrameMsgSubscribe(frameId, FRAME_MSG_TIMING);
            Fade();
        }
    }
    return 0;
}

void CAtName::OnNotify(const FrameMsgNotify* notify) {
    // Only the plate's own end takes its children away.
    if (notify && notify->notifyId == 3)
        ALWAYS_TEXT(FrameIsDestroying(frameId), "FrameIsDestroying(hdr.frameId)");
}

void CAtName::OnLayout(const FrameMsgLayout* layout) {
    if (!layout)
        return;
    const float   width = layout->width, height = layout->height;
    const FrameId name = FrameGetChild(frameId, CHILD_NAME);
    float         nameHeight = 0;
    if (name) {
        const float w = fminf(width - 2, NAME_WIDTH_LIMIT);
        // Measured again at the width actually granted, since a narrower plate can need more
        // height for the name.
        nameHeight = FrameMeasure(name, {w, height}).y;
        // y grows upwards, so the name sits at the top and the description fills what is left
        // below. With a height of 60 and a name of 20, the name starts at 39 and the description
        // gets 60 - 20 - 1 - 5 = 34.
        FrameSetRect(name, {1, height - nameHeight - 1}, {w, nameHeight});
    }
    if (DescriptionShown())
        FrameSetRect(FrameGetChild(frameId, CHILD_DESC), {1, 1}, {width - 2, height - nameHeight - 1 - DESC_GAP});
}

void CAtName::OnMeasure(const FrameMsgMeasure* measure) {
    if (!measure || !measure->result || m_refused)
        return;
    const FrameId name = FrameGetChild(frameId, CHILD_NAME), desc = FrameGetChild(frameId, CHILD_DESC);
    if (!name || !desc) {
        char     codes[256] = "AtName with no name or desc; child codes:";
        unsigned used = (unsigned)strlen(codes);
        for (FrameId child = FrameGetRelation(frameId, FRAME_RELATION_CHILD_FIRST, 0); child && used < sizeof(codes);
             child = FrameGetRelation(frameId, FRAME_RELATION_CHILD_NEXT, child)) {
            const int written = StrPrintf(codes + used, sizeof(codes) - used, " %u", (unsigned)FrameGetChildCode(child));
            if (written <= 0)
                break;
            used += (unsigned)written;
        }
        LogMsg(LOG_WARNING, "%s", codes);
        ALWAYS_TEXT(name, "name");
        ALWAYS_TEXT(desc, "desc");
    }
    const Vec2 within = {fminf(measure->width, NAME_WIDTH_LIMIT), measure->height};
    const Vec2 n = name ? FrameMeasure(name, within) : Vec2{0, 0};
    // A hidden description adds neither height nor gap. The sum mirrors OnLayout: a name of 20 and
    // a description of 34 ask for 20 + 34 + 5 + 1 = 60.
    const Vec2 d = desc && FrameIsShown(desc) ? FrameMeasure(desc, within) : Vec2{0, 0};
    *measure->result = {fmaxf(n.x, d.x) + 2, n.y + d.y + (d.y > 0 ? DESC_GAP : 0) + 1};
}

void CAtName::OnPaint(const void* payload) {
    const FramePaintParam* paint = (const FramePaintParam*)payload;
    if (!paint)
        return;
    const FrameRectF r = paint->client;
    // The marker is a square 10 larger than the plate's height, just off its right edge: a plate
    // 20 high gets one of 30 by 30.
    if ((paint->layerFlags & LAYERS_MARK) && (m_flags & AT_FLAG_KIND))
        FrameAddArt(frameId, {r.x1 - 2, r.y0 - 3, r.x1 + 8 + (r.y1 - r.y0), r.y1 + 7}, UiArtName(MARK_ART).c_str(),
                    {32, 32}, {0, 0}, {32, 32}, UI_ART_TEX_OP, 0, LAYER_MARK, nullptr);
    // A plate with only a name uses the base class's background. With a description it gets the
    // border art instead, reaching 7 past the sides and 9 past the top and bottom.
    if ((paint->layerFlags & LAYERS_BACKGROUND) && (m_flags & AT_FLAG_BACKGROUND)) {
        if (!DescriptionShown())
            CAtBase::OnPaint(payload);
        else
            FrameAddArtNineGridEven(frameId, {r.x0 - 7, r.y0 - 9, r.x1 + 7, r.y1 + 9}, UiArtName(BORDER_ART).c_str(),
                                    {32, 32}, UI_ART_TEX_OP, 0, LAYER_BACKGROUND, nullptr);
    }
}

}  // namespace

int32_t AtNameProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return AtKindProc<CAtName>(hdr, payload, reply);
}
