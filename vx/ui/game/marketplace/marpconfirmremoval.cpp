// A record the dialog cannot show (no target, a reason without a message)
// never becomes a dialog: the creator refuses it with a log line, and a
// frame made with it anyway stays empty and closes itself on the next pass.
#include "vx/ui/game/marketplace/marpconfirmremoval.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/uictlbase.h"

#include <math.h>

namespace {

constexpr uint32_t STYLE_CONFIRM = 0x24300, STYLE_CANCEL = 0x22300, STYLE_MESSAGE = 0x300;
constexpr uint32_t NAME_FLAGS = 0xF7;
constexpr uint32_t NOTIFY_CONFIRM = 6, NOTIFY_CANCEL = 7;

enum : TextId {
    TEXT_CONFIRM = 32,
    TEXT_CANCEL = 24,
};

// Indexed by removalReason. A 0 entry marks a reason without a message, so reason 1 is refused;
// reasons 6 to 9 share text 78779. Raising the count without adding texts leaves the new reasons
// at 0, and so refused.
constexpr TextId s_reasonTexts[MARKETPLACE_CONFIRM_REMOVAL_REASONS] = {78775, 0,     79421, 78776, 78777,
                                                                       78778, 78779, 78779, 78779, 78779};

// Both MarpConfirmRemoval and OnCreate go through this test, since a frame can also be made
// straight from MarpConfirmRemovalProc. A null record is refused too and logged as item 0, reason
// 0.
bool RecordValid(const MarpConfirmRemovalRecord* record) {
    if (record && record->targetItemId && MarpConfirmRemovalReasonShown(record->removalReason))
        return true;
    LogMsg(LOG_WARNING, "Marketplace: confirm-removal refused (item %u, reason %u)", record ? record->targetItemId : 0,
           record ? record->removalReason : 0);
    return false;
}

class ConfirmRemoval : public UiCtlBase {
public:
    static void OnQueryBase(const FrameMsgQueryBase* q) { *q->style |= 0x30; }

    void OnCreate(const FrameMsgCreate* create) override {
        const MarpConfirmRemovalRecord* record =
            create ? (const MarpConfirmRemovalRecord*)create->createParam : nullptr;
        const FrameId id = frameId;
        if (!RecordValid(record)) {
            // A frame cannot go while it is being made: it goes on the next pass.
            m_refused = true;
            FrameSetTimer(id, 0, 0);
            return;
        }
        // The id is copied because the record belongs to the creator and is not kept; later
        // queries and the closing notification read m_target.
        m_target = record->targetItemId;
        const TextId buttons[] = {TEXT_CONFIRM, TEXT_CANCEL};
        const uint32_t styles[] = {STYLE_CONFIRM, STYLE_CANCEL};
        // The child code is MARP_CHILD_CONFIRM + i, so both arrays must stay in the order of the
        // MARP_CHILD codes: 0 confirm, 1 cancel.
        for (int32_t i = 0; i < 2; ++i) {
            if (const FrameId b = FrameCreate(id, styles[i], MARP_CHILD_CONFIRM + i, UiCtlBtnProc, 0, nullptr)) {
                FrameSetClassFlags(b, UiCtlBtnProc, UI_BTN_CLASS_MIN_100, 0);
                CtlBtnSetCodedText(b, TextEncode(buttons[i]));
            }
        }
        const wchar_t* name = nullptr;
        // The message may name another item than the one reported. With target 500 and shownItemId
        // 600 the text names 600, while the notification still carries 500; with shownItemId 0
        // both are 500.
        ItemCliGetNameDesc(record->shownItemId ? record->shownItemId : m_target, NAME_FLAGS, 1, &name, nullptr);
        // RecordValid has already bounded removalReason, so it indexes the table directly. A null
        // or empty name is replaced by coded text 0.
        const wchar_t* message = TextEncodeParams(s_reasonTexts[record->removalReason], TEXT_PARAM_CODED1,
                                                  name && *name ? name : TextEncode(0), 0);
        FrameCreate(id, STYLE_MESSAGE, MARP_CHILD_MESSAGE, CtlTextMlProc, (uintptr_t)message, nullptr);
        if (FrameIsValid(id))
            FrameAddClass(id, UiCtlDlgProc, 1);
    }

    void OnTimer(const FrameMsgTimer*) override {
        if (m_refused)
            FrameDestroy(frameId);
    }

    // The refusal and the answer are written before Close, which notifies the parent and may
    // destroy this frame.
    void OnQueryClose(uint32_t* refusal) override {
        // A close is the cancel: the parent hears it, the dialog closes itself.
        if (refusal)
            *refusal = 1;
        Answer(1);
        Close(NOTIFY_CANCEL);
    }

    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        if (n->controlId == MARP_CHILD_CONFIRM)
            Close(NOTIFY_CONFIRM);
        else if (n->controlId == MARP_CHILD_CANCEL)
            Close(NOTIFY_CANCEL);
    }

    // Queries write to reply and setters read payload. A known message counts as answered even
    // when its pointer is null and nothing was copied; an unknown one returns 0 and leaves
    // answered untouched.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        uint32_t* words = (uint32_t*)reply;
        const uint32_t* in = (const uint32_t*)payload;
        switch (msgId) {
        case MARP_MSG_QUERY_ITEM:
            if (ALWAYS_TEXT(words, "itemId"))
                words[0] = m_target;
            break;
        case MARP_MSG_QUERY_AGENT:
            if (ALWAYS_TEXT(words, "agentId"))
                words[0] = m_contextAgentId;
            break;
        case MARP_MSG_QUERY_SLOT:
            // The comma makes both stores one statement, so both stay under the unbraced if.
            // Splitting them would let the second run on a null pointer.
            if (ALWAYS_TEXT(words, "inventorySlot"))
                words[0] = m_contextInventorySlot[0], words[1] = m_contextInventorySlot[1];
            break;
        case MARP_MSG_SET_AGENT:
            if (ALWAYS_TEXT(in, "agentId"))
                m_contextAgentId = in[0];
            break;
        case MARP_MSG_SET_SLOT:
            if (ALWAYS_TEXT(in, "inventorySlot"))
                m_contextInventorySlot[0] = in[0], m_contextInventorySlot[1] = in[1];
            break;
        default:
            return 0;
        }
        *answered = true;
        return 1;
    }

    // Here y grows upward from the bottom edge: in a height of 200, a message 60 high sits at y
    // 140 and the buttons at y 0.
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        const FrameId message = FrameGetChild(frameId, MARP_CHILD_MESSAGE);
        const Vec2    text = FrameMeasure(message, Vec2{layout->width, 0});
        FrameSetRect(message, Vec2{0, layout->height - text.y}, Vec2{layout->width, text.y});
        // The buttons side by side at the bottom, cancel first.
        const Vec2 cancel = FrameMeasure(FrameGetChild(frameId, MARP_CHILD_CANCEL), Vec2{0, 0});
        const Vec2 confirm = FrameMeasure(FrameGetChild(frameId, MARP_CHILD_CONFIRM), Vec2{0, 0});
        const float band = fmaxf(cancel.y, confirm.y);
        // Centres the pair. With width 400, cancel 100 and confirm 120, x is 90 for cancel and 190
        // for confirm; both get the height of the taller one.
        float x = (layout->width - cancel.x - confirm.x) / 2;
        FrameSetRect(FrameGetChild(frameId, MARP_CHILD_CANCEL), Vec2{x, 0}, Vec2{cancel.x, band});
        x += cancel.x;
        FrameSetRect(FrameGetChild(frameId, MARP_CHILD_CONFIRM), Vec2{x, 0}, Vec2{confirm.x, band});
    }

    // The height is the message, one line of spacing and the taller button: 60 + 16 + 30 gives
    // 106. OnLayout pins the message to the top and the buttons to the bottom, so the spare line
    // falls between them.
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        const Vec2 cancel = FrameMeasure(FrameGetChild(frameId, MARP_CHILD_CANCEL), Vec2{0, 0});
        const Vec2 confirm = FrameMeasure(FrameGetChild(frameId, MARP_CHILD_CONFIRM), Vec2{0, 0});
        const float buttons = cancel.x + confirm.x;
        const Vec2  text = FrameMeasure(FrameGetChild(frameId, MARP_CHILD_MESSAGE), Vec2{measure->width, 0});
        const float width = fmaxf(text.x, buttons);
        *measure->result =
            Vec2{width, text.y + FrameGetLineHeight(frameId) + fmaxf(cancel.y, confirm.y)};
    }

private:
    // The parent's handler may destroy the dialog during the notification. The frame id is
    // therefore held in a local and checked again, and no member is read afterwards.
    void Close(uint32_t notifyId) {
        const FrameId id = frameId;
        FrameNotify(id, notifyId, m_target, 0);
        if (FrameIsValid(id) && !FrameIsDestroying(id))
            FrameDestroy(id);
    }

    bool     m_refused = false;
    uint32_t m_target = 0;
    // The dialog does not use the agent or the slot itself; the SET messages store them and the
    // QUERY messages hand them back.
    uint32_t m_contextAgentId = 0;
    uint32_t m_contextInventorySlot[2] = {};
};

}  // namespace

bool MarpConfirmRemovalReasonShown(uint32_t reason) {
    return reason < MARKETPLACE_CONFIRM_REMOVAL_REASONS && s_reasonTexts[reason] != 0;
}

uint32_t MarpConfirmRemovalTextOf(uint32_t reason) {
    return reason < MARKETPLACE_CONFIRM_REMOVAL_REASONS ? s_reasonTexts[reason] : 0;
}

// The frame receives a pointer to the caller's record and reads it in OnCreate. The new id is
// checked once more, so a dialog that did not survive its creation is reported as 0.
FrameId MarpConfirmRemoval(FrameId parent, int32_t childCode, const MarpConfirmRemovalRecord& record) {
    if (!RecordValid(&record))
        return 0;
    const FrameId dialog = FrameCreate(parent, 0, childCode, MarpConfirmRemovalProc, (uintptr_t)&record, nullptr);
    return dialog && FrameIsValid(dialog) ? dialog : 0;
}

int32_t MarpConfirmRemovalProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ConfirmRemoval>(hdr, payload, reply);
}
