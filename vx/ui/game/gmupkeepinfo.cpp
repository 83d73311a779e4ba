/*
 * Builds a frame's tip as three text rows for one upkeep record. The setter registers the window
 * proc with the record, which comes back as the create parameter when the tip frame is made.
 * Creation turns it into one text child per code in s_rows. Measuring and layout then walk the
 * same codes with the same margin flags, so the size reported agrees with where the rows are
 * placed.
 */
#include "vx/ui/game/gmupkeepinfo.h"

#include "base/rtl/log.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/const/const.h"
#include "vx/const/constskill.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/uictlbase.h"

namespace {

constexpr uint32_t TEXT_UNKNOWN = 3, TEXT_TARGET = 704, TEXT_NOTE = 1114;
constexpr uint32_t CLASS_FLAGS = 0x20;
constexpr uint32_t ROW_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_MEASURE;
constexpr uint32_t ROW_FLAGS = FRAME_MARGINS_CONSUME_V | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;
static_assert(ROW_STYLE == 0x300 && ROW_FLAGS == 276, "the upkeep tip's rows");
// Top to bottom order of the rows, and also the index into texts[] in OnCreate, so both lists must
// change together.
constexpr int32_t s_rows[] = {GM_UPKEEP_INFO_CHILD_SKILL, GM_UPKEEP_INFO_CHILD_TARGET, GM_UPKEEP_INFO_CHILD_NOTE};

class UpkeepTip : public UiCtlBase {
public:
    static void OnQueryBase(const FrameMsgQueryBase* q) { *q->baseFlags |= CLASS_FLAGS; }

    void OnCreate(const FrameMsgCreate* create) override {
        const GmUpkeepInfoCreate* record = create ? (const GmUpkeepInfoCreate*)create->createParam : nullptr;
        // Without a record the skill is set to CONST_SKILLS, the first index past the table, so
        // the name below falls back to TEXT_UNKNOWN.
        const GmUpkeepInfoCreate r = record ? *record : GmUpkeepInfoCreate{0, CONST_SKILLS, 0};
        if (!record)
            LogMsg(LOG_WARNING, "Upkeep tip: no record");
        else if (r.skill >= CONST_SKILLS)
            LogMsg(LOG_WARNING, "Upkeep tip: skill %u is past the table", r.skill);
        const FrameId id = frameId;
        FrameSetMouseFlags(id, 0, ~0u);
        // The record is tested before the agent's type is asked for; with no record, or an agent
        // that is not a character, the generic target text stands in.
        const wchar_t* texts[] = {
            TextEncode(r.skill < CONST_SKILLS ? ConstSkillGet(r.skill)->nameText : TEXT_UNKNOWN),
            record && AvGetType(r.agent) == AV_TYPE_CHAR ? CharCliAgentGetName(r.agent) : TextEncode(TEXT_TARGET),
            TextEncode(TEXT_NOTE),
        };
        // The tip's validity is tested again before each row, so the loop stops if the tip goes
        // away while a row is being made.
        for (unsigned i = 0; i < 3 && FrameIsValid(id); ++i)
            if (const FrameId row = FrameCreate(id, ROW_STYLE, s_rows[i], CtlTextProc, (uintptr_t)texts[i], nullptr)) {
                FrameSetTextStyle(row, 0);
                CtlTextSetColor(row, i ? GM_UPKEEP_INFO_TEXT_COLOR : GM_UPKEEP_INFO_SKILL_COLOR);
            }
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        FrameRectF m = {0, 0, l->width, l->height};
        for (int32_t code : s_rows)
            if (const FrameId row = FrameGetChild(frameId, code))
                FrameMarginsPlace(row, ROW_FLAGS, &m, nullptr);
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        FrameRectF m = {0, 0, measure->width, measure->height};
        Vec2 size = {0, 0};
        for (int32_t code : s_rows)
            if (const FrameId row = FrameGetChild(frameId, code))
                FrameMarginsMeasure(row, ROW_FLAGS, &m, &size, nullptr);
        *measure->result = size;
        Answer(0);
    }
};

}  // namespace

int32_t GmUpkeepInfoProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<UpkeepTip, UiCtlTipProc>(hdr, payload, reply);
}

void GmUpkeepInfoSet(FrameId frameId, uint32_t tipStyles, const GmUpkeepInfoCreate& record) {
    FrameSetTip(frameId, tipStyles, GmUpkeepInfoProc, (uintptr_t)&record, (uint32_t)sizeof(record));
}
