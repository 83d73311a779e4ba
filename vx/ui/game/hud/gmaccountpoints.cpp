// The account point display.
#include "vx/ui/game/hud/gmaccountpoints.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/ui/controls/uictlstat.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uitip.h"
#include "vx/uimsg/uimsg.h"

namespace {

// Both go to FrameSetTipPlacement for the stat's tip; no other frame here gets a tip.
constexpr uint32_t TIP_STYLES = 4096;
constexpr uint32_t TIP_ANCHOR = 12, TIP_ALIGN = 3;

// Per kind: label, tip, and which of the record's six values it shows.
struct PointRow {
    TextId   label, tip;
    uint32_t value;
};
// The kind is the index into this table, and the third number is the index into the record. Kind 0
// therefore shows value[4] and kind 5 shows value[0]; the six rows use each index from 0 to 5
// once.
constexpr PointRow ROWS[GM_ACCOUNT_POINT_KINDS] = {
    {68595, 68596, 4}, {61663, 63127, 1}, {68598, 68599, 5},
    {59949, 63129, 3}, {59950, 63130, 2}, {61664, 63131, 0},
};
// The highest index in ROWS is 5, so a shorter value array would make Show read past its end.
static_assert(CHAR_ACCOUNT_VALUES >= 6, "six point values");

// Wraps a single stat child. OnCreate fixes the kind, label and tip for the life of the frame;
// after that only the number changes, through Show, whenever a message brings the account record.
class AccountPoints : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const uint32_t* kind = create ? (const uint32_t*)create->createParam : nullptr;
        // The count itself serves as the mark for "no row", also when no parameter is given. Code
        // that indexes ROWS must test m_kind against it first.
        m_kind = kind ? *kind : GM_ACCOUNT_POINT_KINDS;
        if (m_kind >= GM_ACCOUNT_POINT_KINDS)
            LogMsg(LOG_WARNING, "Account points: kind %u has no row", m_kind);
        const FrameId stat =
            FrameCreate(frameId, GM_ACCOUNT_POINTS_STAT_STYLE, GM_ACCOUNT_POINTS_CHILD_STAT, UiCtlStatProc, 0, nullptr);
        if (stat && m_kind < GM_ACCOUNT_POINT_KINDS) {
            FrameSendMsg(stat, UI_STAT_MSG_SET_NAME, TextEncode(ROWS[m_kind].label), nullptr);
            UiTipSetText(stat, TIP_STYLES, TextEncode(ROWS[m_kind].tip));
            FrameSetTipPlacement(stat, TIP_ANCHOR, TIP_ALIGN, {0, 0});
        }
        // The messages report only later changes, so a record that is already there has to be
        // shown now.
        if (const CharAccountName* account = CharCliGetAccountInfo())
            Show(*account);
        UiMsgSubscribe<UI_MSG_ACCOUNT_NAME_SET>(frameId);
        UiMsgSubscribe<UI_MSG_ACCOUNT_VALUES_CHANGED>(frameId);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (const FrameId stat = FrameGetChild(frameId, GM_ACCOUNT_POINTS_CHILD_STAT); stat && layout)
            FrameSetRect(stat, {0, 0}, {layout->width, layout->height});
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        // The base answers first; if the stat exists, its own size then overwrites the result.
        BaseAnswer();
        const FrameId stat = FrameGetChild(frameId, GM_ACCOUNT_POINTS_CHILD_STAT);
        if (stat && measure && measure->result)
            *measure->result = FrameMeasure(stat, {measure->width, measure->height});
    }
    // Both messages carry the same record type, so whichever one matches is handed to the same
    // Show.
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        const CharAccountName* account = UiMsgPayload<UI_MSG_ACCOUNT_NAME_SET>(msgId, payload);
        if (!account)
            account = UiMsgPayload<UI_MSG_ACCOUNT_VALUES_CHANGED>(msgId, payload);
        if (account)
            Show(*account);
        return 0;
    }

private:
    // Does nothing without a stat child or a valid kind, so callers need not check either.
    void Show(const CharAccountName& account) {
        const FrameId stat = FrameGetChild(frameId, GM_ACCOUNT_POINTS_CHILD_STAT);
        if (!stat || m_kind >= GM_ACCOUNT_POINT_KINDS)
            return;
        // The record holds unsigned values but the stat takes a signed one. Larger values are
        // capped below: 3000000000 is shown as 2147483647, where a plain cast would turn negative.
        const uint32_t value = account.value[ROWS[m_kind].value];
        if (value == 0 && m_kind == GM_ACCOUNT_POINTS_KIND_TEXT_ZERO)
            FrameSendMsg(stat, UI_STAT_MSG_SET_VALUE, TextEncode(GM_ACCOUNT_POINTS_TEXT_ZERO), nullptr);
        else
            UiCtlStatSetValue(stat, value > INT32_MAX ? INT32_MAX : (int32_t)value);
    }

    uint32_t m_kind = GM_ACCOUNT_POINT_KINDS;
};

}  // namespace

int32_t GmAccountPointsProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<AccountPoints>(hdr, payload, reply);
}
