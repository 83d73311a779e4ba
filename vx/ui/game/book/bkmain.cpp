// The book window: opens the book-type frame of the item's book, closes on
// the same item again, when the book leaves the bags or when the server
// says so, and sends the reader's requests through the item client.
#include "vx/ui/game/book/bkint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/frame/frinput.h"
#include "vx/agentview/avapi.h"
#include "vx/agentview/avfx.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/item/cli/itclireq.h"
#include "vx/pref/pref.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

namespace bkmain {

constexpr uint32_t TYPE_STYLE = 0x200;
constexpr uint32_t KEY_CLOSE = 9;
constexpr unsigned PREF_FLAG_NO_CLOSE_KEY = 69;
constexpr int32_t  CHILD_TYPE = 0;

// Indexed by the context's book type, so the order of the entries is the type numbering: the
// scroll stays at 1, the album at 2 and the tablet at 3, the same numbers their OnCreate hands to
// BkArtLoad.
const FrameProc s_bookProc[ITEM_BOOK_TYPES] = {BkBookProc, BkScrollProc, BkAlbumProc, BkTabletProc};

// Plays nothing while no agent is controlled, since the sound is placed at that agent's position.
void AgentSound(uint32_t fileId) {
    const AgentId agent = AvGetControlledAgent();
    if (!agent)
        return;
    Vec3 position = {};
    AvGetPosition(&position, agent);
    AvSoundPlayFile(UiArtName(fileId).c_str(), position, true);
}

// The window keeps one child, CHILD_TYPE, whose class follows the book type. The context made in
// OnCreate carries the item, type and pages for both; the child asks for work by notifications and
// is told of changes with BK_MSG_OPEN, BK_MSG_RELOAD or BK_MSG_PAGES.
class Main : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        BkContextCreate();
        UiMsgSubscribe<UI_MSG_BAG_ITEM_ADDED>(frameId);
        UiMsgSubscribe<UI_MSG_BAG_ITEM_REMOVED>(frameId);
        UiMsgSubscribe<UI_MSG_BOOK_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_ITEM_CHANGED>(frameId);
        if (PrefGetFlag(PREF_FLAG_NO_CLOSE_KEY))
            FrameUnregisterKey(frameId, KEY_CLOSE, 0);
        else
            FrameRegisterKey(frameId, KEY_CLOSE, 0);
        FrameSetMouseFlags(frameId, 0, ~0u);
    }
    void OnDestroy() override {
        BkArtRelease();
        BkContextDestroy();
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != BK_MSG_OPEN)
            return 0;
        *answered = true;
        const BkOpen* open = (const BkOpen*)payload;
        if (open)
            Open(open->item, open->sound, true);
        return 0;
    }
    // An added item may be a page of the open book, so the child refreshes its pages whatever was
    // added. A removed item does the same unless it is the book itself, which closes the window.
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        const BkContext* c = BkContextGet();
        if (!c)
            return 0;
        if (const UiMsgBagItem* m = UiMsgPayload<UI_MSG_BAG_ITEM_ADDED>(msgId, payload)) {
            (void)m;
            SendType(BK_MSG_PAGES);
        } else if (const UiMsgBagItem* m = UiMsgPayload<UI_MSG_BAG_ITEM_REMOVED>(msgId, payload)) {
            if (m->itemId == c->item)
                FrameClose(frameId);
            else
                SendType(BK_MSG_PAGES);
        } else if (const UiMsgItem* m = UiMsgPayload<UI_MSG_ITEM_CHANGED>(msgId, payload)) {
            // toggle is false here: with true, Open would take the unchanged item as a second
            // request for the same book and close the window.
            if (m->itemId == c->item)
                Open(c->item, 0, false);
        } else if (const UiMsgValue* m = UiMsgPayload<UI_MSG_BOOK_CHANGED>(msgId, payload)) {
            // A nonzero value is played as a sound file id; the window closes either way.
            if (m->value)
                LinksGet<BkLinks>().agentSound(m->value);
            FrameClose(frameId);
        }
        return 0;
    }
    void OnKeyDown(const FrameMsgKey* key) override {
        if (key && key->key == KEY_CLOSE) {
            Answer(1);
            FrameClose(frameId);
        }
    }
    void OnNotify(const FrameMsgNotify* n) override {
        const BkContext* c = BkContextGet();
        if (!n || n->controlId != CHILD_TYPE || !c)
            return;
        const uint32_t book = c->item;
        switch (n->notifyId) {
        case BK_NOTIFY_CLOSE: FrameClose(frameId); break;
        case BK_NOTIFY_ACTION: ItemCliBookAction(book); break;
        case BK_NOTIFY_TAKE_OUT:
            // Pages count from 1 here and from 0 in the request: with a pageCount of 6, pages 1 to
            // 5 pass and page 5 goes out as 4.
            if (n->notifyData >= 1 && n->notifyData < c->pageCount)
                ItemCliBookRemove(book, (uint32_t)n->notifyData - 1, -1, 0xFFFFFFFF);
            break;
        case BK_NOTIFY_INSERT:
            if (n->notifyData >= 1 && n->notifyData < c->pageCount) {
                const BkPageInfo info = BkPageGetInfo((uint32_t)n->notifyData);
                // Without an item that carries the page nothing is sent, yet the notification is
                // still answered below.
                if (info.holder)
                    ItemCliBookInsert(book, info.holder, (uint32_t)n->notifyData - 1);
            }
            break;
        default: return;
        }
        Answer(1);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (const FrameId child = FrameGetChild(frameId, CHILD_TYPE); child && l)
            FrameSetRect(child, {0, 0}, {l->width, l->height});
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        const FrameId child = FrameGetChild(frameId, CHILD_TYPE);
        if (!child || !m || !m->result)
            return;
        *m->result = FrameMeasure(child, {m->width, m->height});
        Answer(1);
    }

private:
    void SendType(uint32_t msgId) {
        if (const FrameId child = FrameGetChild(frameId, CHILD_TYPE))
            FrameSendMsg(child, msgId, nullptr, nullptr);
    }
    // toggle marks a request to open, as against a refresh after an item change. Only the former
    // can close the window on the same item, and it selects the message the child gets at the end.
    void Open(uint32_t item, uint32_t sound, bool toggle) {
        BkContext* c = BkContextGet();
        if (toggle && c->item == item && c->book < ITEM_BOOKS) {
            FrameClose(frameId);
            return;
        }
        if (sound)
            LinksGet<BkLinks>().agentSound(sound);
        if (!BkContextFill(item)) {
            // Nothing of this item can be shown: no window stays open for it.
            FrameClose(frameId);
            return;
        }
        // The type indexes s_bookProc, so it is checked before the lookup.
        if (!ALWAYS_TEXT(c->type < ITEM_BOOK_TYPES, "bookType < arrsize(s_bookProc)"))
            return;
        const FrameProc proc = s_bookProc[c->type];
        const uint32_t  msg = toggle ? BK_MSG_OPEN : BK_MSG_RELOAD;
        FrameId         child = FrameGetChild(frameId, CHILD_TYPE);
        // A child of the right class is kept and reused; for another book type it is destroyed,
        // and child is zeroed so that the creation below runs.
        if (child && !FrameHasClass(child, proc)) {
            FrameDestroy(child);
            child = 0;
        }
        if (!child)
            child = FrameCreate(frameId, TYPE_STYLE, CHILD_TYPE, proc, 0, nullptr);
        if (child)
            FrameSendMsg(child, msg, nullptr, nullptr);
    }
};

}  // namespace bkmain

using namespace bkmain;

// Open and OnUiMsg reach AgentSound through this table, not by a direct call.
template <> const BkLinks TLinks<BkLinks>::program = {
    .agentSound = AgentSound,
};

int32_t BkMainProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Main>(hdr, payload, reply);
}
