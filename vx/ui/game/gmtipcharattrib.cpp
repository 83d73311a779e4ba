/*
 * Builds the text of an attribute tip from the client's character data and keeps it current while
 * the tip is open. OnCreate checks the record, makes the text child and subscribes to two
 * messages; one that concerns the shown agent leads to Update, which rebuilds m_text through Build
 * and hands it to the child. OnMeasure takes the tip's size from that same child. Build reads
 * m_agent and m_attrib, so both must be settled before the first Update.
 */
#include "vx/ui/game/gmtipcharattrib.h"

#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/const/constattrib.h"
#include "vx/mission/mscli.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/uictlbase.h"

namespace {

constexpr uint32_t TEXT_LINE = 2, TEXT_UNKNOWN = 3;
constexpr uint32_t TEXT_LEVEL = 707, TEXT_LEVEL_BONUS = 708, TEXT_LOWER = 709, TEXT_LOWER_HERE = 710;
constexpr uint32_t TEXT_RAISE = 711, TEXT_RAISE_SHORT = 712;
constexpr unsigned NUM1 = TEXT_PARAM_NUM1, NUM2 = TEXT_PARAM_NUM1 + 1, NUM3 = TEXT_PARAM_NUM1 + 2;
constexpr uint32_t TEXT_STYLE = FRAME_STYLE_PARENT_MEASURE | FRAME_STYLE_FILL;
static_assert(TEXT_STYLE == 0x280, "the attribute tip's text");

// Server numbers shown as counts: a negative one reads 0.
uint32_t Count(int32_t n) { return n > 0 ? (uint32_t)n : 0; }

class AttribTip : public UiCtlBase {
public:
    // A refused record leaves m_attrib at CHAR_ATTRIBS, which Build turns into TEXT_UNKNOWN, so
    // creation goes on and the tip still shows a text.
    void OnCreate(const FrameMsgCreate* create) override {
        const GmTipCharAttribCreate* record = create ? (const GmTipCharAttribCreate*)create->createParam : nullptr;
        if (!record)
            LogMsg(LOG_WARNING, "Attribute tip: no record");
        else if (record->attribute >= CHAR_ATTRIBS)
            LogMsg(LOG_WARNING, "Attribute tip: attribute %u refused", record->attribute);
        else
            m_agent = record->agent, m_attrib = record->attribute;
        // The id is kept in a local so that the validity check after FrameCreate reads no member;
        // if the frame is gone by then, nothing more of this object is used.
        const FrameId id = frameId;
        if (const FrameId text = FrameCreate(id, TEXT_STYLE, GM_TIP_ATTRIB_CHILD_TEXT, CtlTextMlProc, 0, nullptr))
            FrameSetMouseFlags(text, 0, ~0u);
        if (!FrameIsValid(id))
            return;
        // Without a valid attribute the text is fixed, so there is nothing to follow.
        if (m_attrib < CHAR_ATTRIBS) {
            UiMsgSubscribe<UI_MSG_ATTRIBUTE_POINTS_CHANGED>(id);
            UiMsgSubscribe<UI_MSG_ATTRIBUTE_CHANGED>(id);
        }
        Update();
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        // Free points belong to the agent as a whole, so this message is matched by agent alone;
        // the one below must also name the shown attribute.
        if (const UiMsgAttributePoints* p = UiMsgPayload<UI_MSG_ATTRIBUTE_POINTS_CHANGED>(msgId, payload)) {
            if (p->agent == m_agent)
                Update();
        } else if (const UiMsgAttribute* a = UiMsgPayload<UI_MSG_ATTRIBUTE_CHANGED>(msgId, payload)) {
            if (a->agent == m_agent && a->attrib && a->attrib->id == m_attrib)
                Update();
        }
        return 0;
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        const FrameId text = FrameGetChild(frameId, GM_TIP_ATTRIB_CHILD_TEXT);
        if (measure && measure->result && text) {
            // An offered width counts only between 0 and the maximum: 250 stays 250, while 0 or
            // 600 gives 400.
            const float width = measure->width > 0 && measure->width < GM_TIP_ATTRIB_MAX_WIDTH ? measure->width
                                                                                              : GM_TIP_ATTRIB_MAX_WIDTH;
            *measure->result = FrameMeasure(text, Vec2{width, measure->height});
        }
        Answer(0);
    }

private:
    // Two line breaks between sections.
    void Separate() {
        // The first section finds the buffer empty and so gets no leading breaks.
        if (m_text.Count() && m_text[0]) {
            TextAppendToBuffer(&m_text, TEXT_LINE);
            TextAppendToBuffer(&m_text, TEXT_LINE);
        }
    }
    void Build() {
        m_text.Clear();
        if (m_attrib >= CHAR_ATTRIBS) {
            TextEncodeToBuffer(&m_text, TEXT_UNKNOWN);
            return;
        }
        const uint32_t nameId = ConstAttribGetName(m_attrib);
        TArray<wchar_t> name;
        TextEncodeToBuffer(&name, nameId);
        const CharAttrib* record = CharCliAttribGet(m_agent, m_attrib);
        const CharAttrib none = {m_attrib, 0, 0, 0, 0};
        const CharAttrib& a = record ? *record : none;
        const uint32_t level = Count(a.value), base = Count(a.baseValue);
        const uint32_t styles = Styles();
        if (styles & GM_TIP_ATTRIB_STYLE_LEVELS) {
            Separate();
            // The bonus text is used whenever the two levels differ: value 12 with base 10 passes
            // both numbers to TEXT_LEVEL_BONUS.
            TextAppendParamsToBuffer(&m_text, level == base ? TEXT_LEVEL : TEXT_LEVEL_BONUS, NUM1, level,
                                     NUM2, base, TEXT_PARAM_CODED1, name.Ptr(), 0);
        }
        if (styles & GM_TIP_ATTRIB_STYLE_LOWER) {
            Separate();
            // NUM3 is the level after lowering; level 0 stays 0, since the unsigned subtraction
            // would wrap.
            TextAppendParamsToBuffer(&m_text, TEXT_LOWER, NUM1, Count(a.refund), NUM2, level,
                                     NUM3, level ? level - 1 : 0, TEXT_PARAM_CODED1, name.Ptr(), 0);
            // Outside an outpost the points come back only there.
            if (MissionCliGetMap() != MISSION_MAP_OUTPOST && !MissionCliIsPvpGame())
                TextAppendToBuffer(&m_text, TEXT_LOWER_HERE);
        }
        if (styles & GM_TIP_ATTRIB_STYLE_RAISE) {
            Separate();
            const uint32_t need = Count(a.cost);
            TextAppendParamsToBuffer(&m_text, TEXT_RAISE, NUM1, need, NUM2, level,
                                     NUM3, level + 1, TEXT_PARAM_CODED1, name.Ptr(), 0);
            const int32_t free = CharCliAttribGetPointsFree(m_agent);
            const uint32_t have = Count(free);
            // The test keeps the subtraction from wrapping: cost 20 with 15 points free reports 5
            // short.
            if (have < need)
                TextAppendParamsToBuffer(&m_text, TEXT_RAISE_SHORT, TEXT_PARAM_CODED1, name.Ptr(), NUM1,
                                         need - have, 0);
        }
        if (!(styles & (GM_TIP_ATTRIB_STYLE_LEVELS | GM_TIP_ATTRIB_STYLE_LOWER | GM_TIP_ATTRIB_STYLE_RAISE))) {
            TextEncodeToBuffer(&m_text, nameId);
            TextAppendToBuffer(&m_text, TEXT_LINE);
            TextAppendToBuffer(&m_text, ConstAttribGetDescription(m_attrib));
        }
    }
    void Update() {
        Build();
        if (const FrameId text = FrameGetChild(frameId, GM_TIP_ATTRIB_CHILD_TEXT))
            CtlTextMlSetCodedText(text, m_text.Ptr());
    }

    uint32_t        m_agent = 0;
    uint32_t        m_attrib = CHAR_ATTRIBS;
    TArray<wchar_t> m_text;
};

}  // namespace

int32_t GmTipCharAttribProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<AttribTip, UiCtlTipProc>(hdr, payload, reply);
}

// The proc reads these bytes back as a GmTipCharAttribCreate in OnCreate, so the record type and
// the proc must change together.
void GmTipCharAttribSet(FrameId frameId, uint32_t tipStyles, const GmTipCharAttribCreate& record) {
    FrameSetTip(frameId, tipStyles, GmTipCharAttribProc, (uintptr_t)&record, (uint32_t)sizeof(record));
}
