// The item windows beside the inventory: the all-bags view and the upgrade
// confirmation (the account storage is in invstorage.cpp).
#include "vx/ui/game/item/inv.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/item/cli/itclireq.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/game/controls/gmctlitemimage.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

#include <algorithm>

namespace invaccount {

// Shows two inventory windows that share little beyond CHILD_STYLE. The bag view is a scrolling
// frame around a page, and that page creates an InvBagProc child for each carried bag it finds,
// throwing them away and creating them anew when bags or the one-grid preference change. Child ids
// equal bag slots, which is how layout, measuring and notifications find a bag. The upgrade window
// copies its request at creation, builds its texts and buttons from it, and sends the item client
// one answer, confirm or cancel, with a flag stopping a second.
constexpr uint32_t CHILD_STYLE = 0x300;

// ---- The all-bags view ----

constexpr unsigned PREF_FLAG_ONE_GRID = 87;
// The continuous style makes a bag start in the column where the bags before it ended, so the
// frames read as one grid. That works only if they are stacked without a gap, which OnLayout and
// OnMeasure see to.
constexpr uint32_t BAG_STYLE_GRID = INV_BAG_STYLE_NO_PANEL | INV_BAG_STYLE_WIDTH_COLUMNS | INV_BAG_STYLE_CONTINUOUS;
// Without the continuous flag a bag starts its own row and paints its own border, so the frames
// can stand apart by BAG_GAP.
constexpr uint32_t BAG_STYLE_APART = INV_BAG_STYLE_WIDTH_COLUMNS;
constexpr float    BAG_GAP = 4;
constexpr uint32_t VIEW_STYLE = 0x20000, WHEEL_STEP = 2;
constexpr int32_t  DEFAULT_WIDTH = 240, DEFAULT_HEIGHT = 200, MAX_WIDTH = 665, MAX_HEIGHT = 765;

// The view's page: bag frames of the carried bags 0 to 3, one under another.
class AggregateBags : public UiCtlBase {
public:
    // Subscribes before the first Fill. If the player's inventory is not known yet, Fill creates
    // no bag frames, and a later UI_MSG_BAG_ADDED brings them in.
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        FrameSetMouseFlags(id, 0, ~0u);
        UiMsgSubscribe<UI_MSG_BAG_ADDED>(id);
        UiMsgSubscribe<UI_MSG_BAG_SLOTS_SWAPPED>(id);
        UiMsgSubscribe<UI_MSG_BAG_REMOVED>(id);
        UiMsgSubscribe<UI_MSG_BAG_COMPACTED>(id);
        FrameMsgSubscribe(id, PREF_MSG_FLAG);
        Fill();
    }
    // Heights count upward from the bottom edge, so the stack starts at l->height and works down.
    // With a height of 200 and separate bags 60 and 40 tall, the first sits at y 140, the gap
    // lowers top to 136, and the second sits at 96.
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        const bool grid = Grid();
        float      top = l->height;
        for (int32_t bag = 0; bag < INV_AGGREGATE_BAGS; ++bag) {
            // A bag slot without a bag has no child, and skipping it here leaves neither a hole
            // nor an extra gap.
            const FrameId frame = FrameGetChild(frameId, bag);
            if (!frame)
                continue;
            const Vec2 size = FrameMeasure(frame, {l->width, top});
            top -= size.y;
            FrameSetRect(frame, {0, top}, {l->width, size.y});
            if (!grid)
                top -= BAG_GAP;
        }
        Answer(1);
    }
    // Reports the widest bag and the sum of the heights. It has to agree with OnLayout about gaps,
    // or the last bag would be cut off or followed by empty space.
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        const bool grid = Grid();
        Vec2       size = {0, 0};
        unsigned   bags = 0;
        for (int32_t bag = 0; bag < INV_AGGREGATE_BAGS; ++bag)
            if (const FrameId frame = FrameGetChild(frameId, bag)) {
                // A bag derives its size from the width and ignores the height, so passing the
                // full height here and the remaining height in OnLayout gives the same result.
                const Vec2 one = FrameMeasure(frame, {m->width, m->height});
                size.x = std::max(size.x, one.x);
                size.y += one.y;
                ++bags;
            }
        // Gaps lie between bags, so three bags add two gaps, 8 in total. The check on bags keeps
        // the unsigned subtraction from wrapping when there are none.
        if (!grid && bags)
            size.y += BAG_GAP * (float)(bags - 1);
        *m->result = size;
        Answer(1);
    }
    // A resized bag rebuilds the whole page, because in one grid its slot count shifts the first
    // column of the bags after it. Fill destroys the very child that is notifying, so that child
    // must not touch itself after sending this.
    void OnNotify(const FrameMsgNotify* n) override {
        if (n && n->controlId >= 0 && n->controlId < INV_AGGREGATE_BAGS && n->notifyId == INV_BAG_NOTIFY_RESIZED)
            Fill();
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        // The preference message is handled apart because it carries no inventory id. Flags other
        // than the one-grid flag leave the page alone.
        if (msgId == PREF_MSG_FLAG) {
            const PrefMsg* p = (const PrefMsg*)payload;
            if (p && p->pref == PREF_FLAG_ONE_GRID)
                Fill();
            return 0;
        }
        // The four bag messages have different payload types but the same effect, so the chain
        // takes just the inventory id out of whichever one matches.
        uint32_t inventory = 0;
        if (const UiMsgBagAdded* a = UiMsgPayload<UI_MSG_BAG_ADDED>(msgId, payload))
            inventory = a->inventoryId;
        else if (const UiMsgBagSwap* s = UiMsgPayload<UI_MSG_BAG_SLOTS_SWAPPED>(msgId, payload))
            inventory = s->inventoryId;
        else if (const UiMsgBagSlot* r = UiMsgPayload<UI_MSG_BAG_REMOVED>(msgId, payload))
            inventory = r->inventoryId;
        else if (const UiMsgBagSlot* c = UiMsgPayload<UI_MSG_BAG_COMPACTED>(msgId, payload))
            inventory = c->inventoryId;
        else
            return 0;
        // Bag messages may concern another inventory, which this page does not show. Whether a
        // player inventory exists is asked before its id is fetched.
        if (ItemCliHasPlayerInventory() && inventory == ItemCliGetPlayerInventoryId())
            Fill();
        return 0;
    }

private:
    // Read afresh on each call. The children's style is fixed when they are created, so a change
    // of the flag has to go through Fill to keep style and gaps in step.
    static bool Grid() { return PrefGetFlag(PREF_FLAG_ONE_GRID) != 0; }
    // Rebuilds from nothing instead of patching. The bag slot serves both as child id, for
    // FrameGetChild, and as creation parameter, which the bag frame reads as its slot number.
    void Fill() {
        const FrameId id = frameId;
        FrameDestroyChildren(id);
        const uint32_t style = CHILD_STYLE | (Grid() ? BAG_STYLE_GRID : BAG_STYLE_APART);
        // Creating a child can run other code, so the page checks that it still exists before each
        // bag and again after the loop.
        for (int32_t bag = 0; bag < INV_AGGREGATE_BAGS && FrameIsValid(id); ++bag)
            if (ItemCliHasPlayerInventory() && ItemCliBagGetBagId(bag))
                FrameCreate(id, style, bag, InvBagProc, (uintptr_t)bag, nullptr);
        if (!FrameIsValid(id))
            return;
        // The size is invalidated because the bags may need another height, and the layout because
        // the new children have no rectangles yet even if the height stays the same.
        FrameInvalidateSize(id);
        FrameInvalidateLayout(id);
    }
};
int32_t AggregateBagsProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<AggregateBags>(hdr, payload, reply);
}

// The outer window holds a single view child stretched over its whole area. The bags belong to the
// page inside that view, so this class needs no bag messages of its own.
class Aggregate : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        FrameSetMouseFlags(id, FRAME_MOUSE_DROP, 0);
        // Static because its address is handed to the view as the creation parameter, so it stays
        // valid for however long the view refers to it.
        static const CtlViewPageRecord page = {0, AggregateBagsProc, 0};
        // The wheel step travels as the value of the message's pointer argument, not as an address
        // to read from.
        if (const FrameId view = FrameCreate(id, VIEW_STYLE, INV_AGGREGATE_CHILD_VIEW, UiCtlViewProc,
                                             (uintptr_t)&page, L"Bags"))
            FrameSendMsg(view, CTL_VIEW_MSG_SET_WHEEL_STEP, (const void*)(uintptr_t)WHEEL_STEP, nullptr);
        if (!FrameIsValid(id))
            return;
        FrameSetDefaultSize(id, DEFAULT_WIDTH, DEFAULT_HEIGHT);
        FrameSetMaxSize(id, MAX_WIDTH, MAX_HEIGHT);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (l)
            if (const FrameId view = FrameGetChild(frameId, INV_AGGREGATE_CHILD_VIEW))
                FrameSetRect(view, {0, 0}, {l->width, l->height});
    }
};

// ---- The upgrade confirmation ----

constexpr TextId   TEXT_QUESTION = 52391, TEXT_CANCEL = 24, TEXT_UPGRADE = 39909;
constexpr uint32_t NAME_FLAGS_TARGET = 1, NAME_FLAGS_ITEM = 65, DESCRIPTION_FLAGS = 69;
constexpr int32_t  TEXT_STYLE_NAME = 7;
constexpr uint32_t BUTTON_STYLE = 0x20000;
constexpr float    IMAGE_WIDTH = 52, IMAGE_HEIGHT = 64, BUTTON_HEIGHT = 28, BUTTON_WIDTH = 100, GAP = 8;

// Lives for one question. Accepting confirms and destroys the window, while cancelling goes
// through the ordinary close, so OnQueryClose is the one place that sends the refusal.
class Upgrade : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId         id = frameId;
        const InvUpgradeOpen* open = create ? (const InvUpgradeOpen*)create->createParam : nullptr;
        // The request is copied because createParam is just a pointer to the caller's data.
        // Without one, m_open keeps its zeros and the zero ids go through the same check as
        // others.
        if (open)
            m_open = *open;
        const uint32_t upgrade = m_open.upgradeItem, target = m_open.targetItem;
        // Both items must be known before either is named, since the question mentions both.
        // Otherwise the window still opens, with its texts left unset and item 0 in the image.
        const bool     known = ItemCliValidate(upgrade) && ItemCliValidate(target);
        if (!known)
            LogMsg(LOG_WARNING, "Upgrade: item %u or target %u unknown", upgrade, target);
        // The target's name fills the first text parameter and the upgrade's name the second. The
        // closing 0 ends the parameter list.
        if (const FrameId question = FrameCreate(id, CHILD_STYLE, INV_UPGRADE_CHILD_QUESTION, CtlTextMlProc, 0, nullptr))
            if (known)
                CtlTextMlSetCodedText(question,
                                      TextEncodeParams(TEXT_QUESTION, TEXT_PARAM_CODED1,
                                                       ItemCliGetName(target, NAME_FLAGS_TARGET, 1),
                                                       TEXT_PARAM_CODED1 + 1,
                                                       ItemCliGetName(upgrade, NAME_FLAGS_ITEM, 1), 0));
        const GmCtlItemImageCreate image = {0, 0, known ? upgrade : 0, GM_CTL_ITEM_TYPE_ITEM};
        FrameCreate(id, CHILD_STYLE, INV_UPGRADE_CHILD_IMAGE, GmCtlItemImageProc, (uintptr_t)&image, nullptr);
        if (const FrameId name = FrameCreate(id, CHILD_STYLE, INV_UPGRADE_CHILD_NAME, CtlTextMlProc, 0, nullptr)) {
            FrameSetTextStyle(name, TEXT_STYLE_NAME);
            if (known)
                CtlTextMlSetCodedText(name, ItemCliGetName(upgrade, NAME_FLAGS_ITEM, 1));
        }
        if (const FrameId text = FrameCreate(id, CHILD_STYLE, INV_UPGRADE_CHILD_DESCRIPTION, CtlTextMlProc, 0, nullptr))
            if (known)
                CtlTextMlSetCodedText(text, ItemCliGetDescription(upgrade, DESCRIPTION_FLAGS, 1));
        FrameCreate(id, CHILD_STYLE | BUTTON_STYLE, INV_UPGRADE_CHILD_CANCEL, UiCtlBtnProc,
                    (uintptr_t)TextEncode(TEXT_CANCEL), nullptr);
        FrameCreate(id, CHILD_STYLE | BUTTON_STYLE, INV_UPGRADE_CHILD_ACCEPT, UiCtlBtnProc,
                    (uintptr_t)TextEncode(TEXT_UPGRADE), nullptr);
    }
    void OnQueryClose(uint32_t*) override {
        // Every polite close is a refusal of the upgrade.
        if (!m_answered) {
            // Set before the call, so a close that happens while the cancel is being handled
            // cannot send a second one.
            m_answered = true;
            ItemCliUpgradeCancel();
        }
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        // The flag goes up before the confirm, so if that call leads to this window being closed,
        // OnQueryClose sends no cancel after it. It also makes a repeated click on accept do
        // nothing.
        if (n->controlId == INV_UPGRADE_CHILD_ACCEPT && !m_answered) {
            m_answered = true;
            ItemCliUpgradeConfirm();
            FrameDestroy(frameId);
        } else if (n->controlId == INV_UPGRADE_CHILD_CANCEL) {
            FrameClose(frameId);
        }
    }
    // Works down from the top edge. In a 300 by 300 window with a line height of 16 and a 32 high
    // question, the question sits at y 268, the image at 196, a 16 high name at 244 and the
    // description from 36 up to 244.
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        const FrameId id = frameId;
        const float   line = FrameGetLineHeight(id);
        float         top = l->height;
        if (const FrameId question = FrameGetChild(id, INV_UPGRADE_CHILD_QUESTION)) {
            const float h = FrameMeasure(question, {l->width, l->height}).y;
            top -= h;
            FrameSetRect(question, {0, top}, {l->width, h});
        }
        top -= line / 2;
        // The image does not lower top, so the name beside it starts level with the image's upper
        // edge.
        if (const FrameId image = FrameGetChild(id, INV_UPGRADE_CHILD_IMAGE))
            FrameSetRect(image, {0, top - IMAGE_HEIGHT}, {IMAGE_WIDTH, IMAGE_HEIGHT});
        // A window narrower than the image column would give a negative text width, hence the
        // floor of 0. The description's height below is held the same way.
        const float textX = IMAGE_WIDTH + GAP, textW = std::max(0.0f, l->width - textX);
        if (const FrameId name = FrameGetChild(id, INV_UPGRADE_CHILD_NAME)) {
            const float h = FrameMeasure(name, {textW, top}).y;
            top -= h;
            FrameSetRect(name, {textX, top}, {textW, h});
        }
        if (const FrameId text = FrameGetChild(id, INV_UPGRADE_CHILD_DESCRIPTION)) {
            // The description fills the room between the name and the buttons.
            const float bottom = BUTTON_HEIGHT + GAP;
            const float height = std::max(0.0f, top - bottom);
            FrameSetRect(text, {textX, bottom}, {textW, height});
        }
        if (const FrameId cancel = FrameGetChild(id, INV_UPGRADE_CHILD_CANCEL))
            FrameSetRect(cancel, {0, 0}, {BUTTON_WIDTH, BUTTON_HEIGHT});
        if (const FrameId accept = FrameGetChild(id, INV_UPGRADE_CHILD_ACCEPT))
            FrameSetRect(accept, {std::max(0.0f, l->width - BUTTON_WIDTH), 0}, {BUTTON_WIDTH, BUTTON_HEIGHT});
    }

private:
    InvUpgradeOpen m_open = {};
    // True once a confirm or a cancel has been sent. Both paths test and set it.
    bool           m_answered = false;
};

}  // namespace invaccount

int32_t InvAggregateProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<invaccount::Aggregate>(hdr, payload, reply);
}
int32_t InvUpgradeProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<invaccount::Upgrade>(hdr, payload, reply);
}
