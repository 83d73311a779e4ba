/*
 * Shows one statistic of the character as a name and a value, with a tip. The control is a thin
 * frame around one child statistic control: creation picks the statistic, names the child, fills
 * in the value, attaches the tip's factory and then subscribes to changes. Each change message for
 * that statistic reads the value again from the character client. The tip is a separate object
 * that gets the statistic's number through the factory record and follows changes by its own
 * subscription.
 */
#include "vx/ui/game/gmcharstat.h"

#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/ui/controls/uictlstat.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uitip.h"

namespace {

constexpr uint32_t TEXT_UNKNOWN = 3;
constexpr uint32_t STAT_LEVEL = 9, STAT_PROGRESS = 13, STAT_PROGRESS_GOAL = 14;
constexpr uint32_t TEXT_LEVEL = 768, TEXT_LEVEL_TIP = 769, TEXT_PROGRESS = 772, TEXT_PROGRESS_TIP = 773;
constexpr uint32_t STAT_STYLE = FRAME_STYLE_PARENT_MEASURE | FRAME_STYLE_FILL;
static_assert(STAT_STYLE == 0x280, "the statistic's control");

// The tip, built again while open when a statistic it shows changes.
class StatTip : public UiTipContent {
public:
    explicit StatTip(uint32_t stat) : m_stat(stat) {}
    const wchar_t* Text() override { return GmCharStatTipText(m_stat); }
    bool OnMessage(FrameId, uint32_t msgId, const void* payload) override {
        const UiMsgStat* s = UiMsgPayload<UI_MSG_CHAR_STAT_CHANGED>(msgId, payload);
        // The progress tip shows what is left to the goal, so a change of either number makes it
        // stale. The other tips show fixed text and need no subscription.
        return s && m_stat == STAT_PROGRESS && (s->stat == STAT_PROGRESS || s->stat == STAT_PROGRESS_GOAL);
    }
    void Subscriptions(TArray<uint32_t>* ids) override {
        if (m_stat == STAT_PROGRESS)
            ids->Add(UI_MSG_CHAR_STAT_CHANGED);
    }
    static UiTipContent* Create(const UiTipFactory* record) { return new StatTip((uint32_t)record->param); }

private:
    uint32_t m_stat;
};

class CharStat : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const GmCharStatCreate* record = create ? (const GmCharStatCreate*)create->createParam : nullptr;
        // A missing record or a number out of range leaves m_stat at CHAR_STATS. The child is
        // still created, but with the unknown name and no value.
        if (record && record->stat < CHAR_STATS)
            m_stat = record->stat;
        const uint32_t label = GmCharStatLabelText(m_stat);
        if (label == TEXT_UNKNOWN)
            LogMsg(LOG_WARNING, "GmCharStat has no name for stat %u.", record ? record->stat : CHAR_STATS);
        const FrameId id = frameId;
        const FrameId stat = FrameCreate(id, STAT_STYLE, GM_CHAR_STAT_CHILD_STAT, UiCtlStatProc, 0, nullptr);
        // Tested through the local copy of the id, in case this frame did not outlast the creation
        // of its child.
        if (!stat || !FrameIsValid(id))
            return;
        FrameSendMsg(stat, UI_STAT_MSG_SET_NAME, TextEncode(label), nullptr);
        UpdateValue();
        if (FrameIsValid(stat))
            UiTipSetFactory(stat, 0, UiTipFactory{StatTip::Create, m_stat});
        if (FrameIsValid(id))
            UiMsgSubscribe<UI_MSG_CHAR_STAT_CHANGED>(id);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgStat* s = UiMsgPayload<UI_MSG_CHAR_STAT_CHANGED>(msgId, payload))
            if (s->stat == m_stat)
                UpdateValue();
        return 0;
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        const FrameId stat = FrameGetChild(frameId, GM_CHAR_STAT_CHILD_STAT);
        // The frame takes the size its child measures for the space offered. Without a child the
        // result is left as it was.
        if (measure && measure->result && stat)
            *measure->result = FrameMeasure(stat, Vec2{measure->width, measure->height});
        Answer(0);
    }

private:
    void UpdateValue() {
        // Keeps the "no statistic" value from being used as a number to ask the client for.
        if (m_stat >= CHAR_STATS)
            return;
        if (const FrameId stat = FrameGetChild(frameId, GM_CHAR_STAT_CHILD_STAT))
            UiCtlStatSetValue(stat, (int32_t)CharCliStatGet(m_stat));
    }

    uint32_t m_stat = CHAR_STATS;
};

}  // namespace

int32_t GmCharStatProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CharStat>(hdr, payload, reply);
}

// Level and progress have names; other numbers get the unknown text, which OnCreate takes as its
// cue to log a warning.
uint32_t GmCharStatLabelText(uint32_t stat) {
    return stat == STAT_LEVEL ? TEXT_LEVEL : stat == STAT_PROGRESS ? TEXT_PROGRESS : TEXT_UNKNOWN;
}

const wchar_t* GmCharStatTipText(uint32_t stat) {
    if (stat == STAT_LEVEL)
        return TextEncode(TEXT_LEVEL_TIP);
    if (stat != STAT_PROGRESS)
        return TextEncode(TEXT_UNKNOWN);
    const uint32_t now = CharCliStatGet(STAT_PROGRESS), goal = CharCliStatGet(STAT_PROGRESS_GOAL);
    // The values are unsigned, so progress past the goal must give 0 instead of wrapping. With 350
    // of 500 the tip gets 150 and 500; with 600 of 500 it gets 0 and 500.
    return TextEncodeParams(TEXT_PROGRESS_TIP, TEXT_PARAM_NUM1, goal > now ? goal - now : 0, TEXT_PARAM_NUM1 + 1, goal, 0);
}
