// The collector page: one of several offered items in exchange for a number
// of items of one wanted kind (trophies); the smallest stacks go first.
#include "vx/ui/game/vendor/vnint.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/uiscreen.h"
#include "vx/uimsg/uimsg.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vendor {

// COLLECT_FLAG_ENOUGH follows the stacks and is rewritten by Update(). COLLECT_FLAG_LOOT is
// decided once in OnCreate() from the wanted item and then picks which definition CollectKind()
// reads.
constexpr uint32_t COLLECT_FLAG_ENOUGH = 0x1, COLLECT_FLAG_LOOT = 0x4;
constexpr uint32_t ITEM_FLAG_LOOT_KIND = 0x40;
// TEXT_REMAINING takes a number and then an item name already in coded form. TEXT_EXCHANGE_NOTHING
// labels the button when the service names no wanted item.
constexpr uint32_t TEXT_COUNT = 4, TEXT_REMAINING = 969, TEXT_EXCHANGE = 970, TEXT_EXCHANGE_NOTHING = 971;
constexpr uint32_t COLLECT_IMAGE_STYLE = 0x100, COLLECT_COUNT_STYLE = 0x28100, COLLECT_REMAINING_STYLE = 0x18100,
                   COLLECT_DESC_STYLE = 0x100, COLLECT_BUTTON_STYLE = 0x20100, COLLECT_DETAIL_STYLE = 0x3100,
                   COLLECT_LIST_STYLE = 0x20100, COLLECT_LIST_PAGE_STYLE = 0x18100;
constexpr int32_t  COLLECT_COUNT_TEXT_STYLE = 9, COLLECT_REMAINING_TEXT_STYLE = 2;
constexpr float    COUNT_WIDTH = 48, IMAGE_WIDTH = 39, IMAGE_HEIGHT = 48, BUTTON_MEASURE_WIDTH = 100,
                   DETAIL_HEIGHT = 104, LIST_MIN_HEIGHT = 90, GAP = 4;

// One entry of the offer that Exchange() sends: a stack's item id and how many are taken out of
// it, which may be less than the stack holds.
struct VnStackTake {
    uint32_t item;
    uint32_t quantity;
};

// Whole stacks in the order given, each giving at most what is still
// needed, until the need is met; none when the stacks cannot meet it.
std::vector<VnStackTake> VnCollectTakes(const std::vector<uint32_t>& stacks, uint32_t needed) {
    // With stacks of 3, 5 and 10 and a need of 12 the takes are 3, 5 and 4. With a need of 20 the
    // three give 18, 2 stay unmet and the result is emptied.
    std::vector<VnStackTake> takes;
    for (uint32_t item : stacks) {
        if (!needed)
            break;
        const uint32_t take = std::min(ItemCliGetQuantity(item), needed);
        // An empty stack is passed over, so it doesn't use up one of the limited places in the
        // transaction.
        if (!take)
            continue;
        takes.push_back({item, take});
        needed -= take;
    }
    if (needed)
        takes.clear();  // the stacks cannot meet the need
    return takes;
}

// A trophy's kind: its loot definition in the loot namespace, else its item
// definition; false for an item without one.
bool CollectKind(uint32_t item, bool loot, uint32_t* kind) {
    // Both sides of a comparison must be read with the same loot value, since a number from one
    // namespace says nothing about the other.
    return loot ? ItemCliGetLootDef(item, kind) : ItemCliGetItemDef(item, kind);
}

// The page keeps the ids of the carried stacks that match the wanted item, while the chosen offer
// lives in the detail child. Bag and item messages change the stacks and lead to Update(), which
// works out what is still missing; UpdateButton() then joins that result with the choice.
// Exchange() reads quantities afresh when the button is clicked.
class VnCollect : public VnPage {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const UiMsgAccumHeader* header = create ? (const UiMsgAccumHeader*)create->createParam : nullptr;
        // The kind is tested before the cast below, because the header's kind is what tells which
        // message structure follows it.
        if (!ALWAYS_TEXT(header && header->kind == CHAR_TRANSACTION_COLLECT,
                         "service.service == CHAR_TRANSACTION_COLLECT"))
            return;
        const UiMsgAccumList* service = (const UiMsgAccumList*)header;
        const FrameId         id = frameId;
        PageInit(CHAR_TRANSACTION_COLLECT, VN_COLLECT_CHILD_MESSAGE);
        // An id of 0 means that nothing is wanted in return: the trophy children aren't built, no
        // stacks are gathered and a chosen item is enough to enable the exchange.
        m_trophyItemId = service->first;
        if (m_trophyItemId) {
            // The wanted item is itself a stack, and its quantity is the number asked for.
            m_countNeeded = ItemCliGetQuantity(m_trophyItemId);
            const ItemData* data = ItemCliGetData(m_trophyItemId);
            if (data && (data->flags & ITEM_FLAG_LOOT_KIND))
                m_flags |= COLLECT_FLAG_LOOT;
            // The loot flag has to be settled before this call. If the kind stays 0, Matches()
            // turns down every item and the need can't be met.
            if (!CollectKind(m_trophyItemId, (m_flags & COLLECT_FLAG_LOOT) != 0, &m_trophyKind))
                LogMsg(LOG_WARNING, "Vendor: wanted item %u has no kind; nothing matches it", m_trophyItemId);
            const GmCtlItemImageCreate image = {2, 0, m_trophyItemId, 0};
            FrameCreate(id, COLLECT_IMAGE_STYLE, VN_COLLECT_CHILD_IMAGE, GmCtlItemImageProc, (uintptr_t)&image,
                        L"ImgTrophy");
            if (const FrameId count = FrameCreate(id, COLLECT_COUNT_STYLE, VN_COLLECT_CHILD_COUNT, CtlTextProc,
                                                  (uintptr_t)TextEncodeParams(TEXT_COUNT, TEXT_PARAM_NUM1,
                                                                              m_countNeeded, 0),
                                                  L"TxtCount"))
                FrameSetTextStyle(count, COLLECT_COUNT_TEXT_STYLE);
            // Starts hidden; Update() fills in the text and shows it while something is missing.
            if (const FrameId remaining = FrameCreate(id, COLLECT_REMAINING_STYLE, VN_COLLECT_CHILD_REMAINING,
                                                      CtlTextProc, 0, L"TxtRemaining")) {
                FrameSetTextStyle(remaining, COLLECT_REMAINING_TEXT_STYLE);
                FrameShow(remaining, false);
            }
        }
        // An empty description is handed on as null, the same as a missing one.
        const wchar_t* desc = service->codedText && *service->codedText ? service->codedText : nullptr;
        FrameCreate(id, COLLECT_DESC_STYLE, VN_COLLECT_CHILD_DESC, CtlTextMlProc, (uintptr_t)desc, L"TxtDesc");
        if (const FrameId exchange = FrameCreate(id, COLLECT_BUTTON_STYLE, VN_COLLECT_CHILD_EXCHANGE, UiCtlBtnProc, 0,
                                                 L"BtnExchange")) {
            // Nothing is chosen yet, so the button starts disabled and waits for UpdateButton().
            CtlBtnSetCodedText(exchange, TextEncode(m_trophyItemId ? TEXT_EXCHANGE : TEXT_EXCHANGE_NOTHING));
            FrameEnable(exchange, false);
        }
        if (const FrameId exit = FrameCreate(id, COLLECT_BUTTON_STYLE, VN_COLLECT_CHILD_EXIT, UiCtlBtnProc, 0,
                                             L"BtnExit"))
            CtlBtnSetCodedText(exit, TextEncode(VN_TEXT_EXIT));
        // Layout() decides whether this is shown, depending on the height left over.
        if (const FrameId detail = FrameCreate(id, COLLECT_DETAIL_STYLE, VN_COLLECT_CHILD_DETAIL, VnItemProc, 0,
                                               L"Detail"))
            FrameShow(detail, false);
        const CtlViewPageRecord page = {COLLECT_LIST_PAGE_STYLE, CtlFrameListSelectProc, 0};
        FrameCreate(id, COLLECT_LIST_STYLE, VN_COLLECT_CHILD_LIST, UiCtlViewProc, (uintptr_t)&page, L"ListItems");
        // Gather() and the list filling need a live page, so creation ends here if the frame has
        // gone.
        if (!FrameIsValid(id))
            return;
        // Runs after the children exist, since Update() writes to the remaining text and the
        // button.
        Gather();
        if (const FrameId list = List()) {
            // A null list counts as empty whatever its count says.
            const uint32_t count = service->list ? service->count : 0;
            for (uint32_t i = 0; i < count && FrameIsValid(id); ++i) {
                const uint32_t item = service->list[i];
                // The item id doubles as the entry's code, which the selection notification hands
                // back. The address passed is that of a loop variable, so it must be read during
                // this call.
                CtlFrameListAddItem(list, VN_ITEM_STYLE_FORM, (int32_t)item, VnItemProc, (uintptr_t)&item);
            }
        }
        // Without a wanted item there is no count to keep up to date, so the page doesn't
        // subscribe to the four messages below.
        if (!FrameIsValid(id) || !m_trophyItemId)
            return;
        UiMsgSubscribe<UI_MSG_BAG_ITEM_ADDED>(id);
        UiMsgSubscribe<UI_MSG_BAG_ITEM_REMOVED>(id);
        UiMsgSubscribe<UI_MSG_ITEM_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_ITEM_ICON_CHANGED>(id);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        // A player inventory id of 0 means there is none, and the tests below then match no bag
        // message.
        const uint32_t player = VnPlayerInventoryId();
        if (const UiMsgBagItem* a = UiMsgPayload<UI_MSG_BAG_ITEM_ADDED>(msgId, payload)) {
            if (player && a->inventoryId == player && ItemCliIsCarriedBagSlot((int)a->bagSlot) && Matches(a->itemId)) {
                // Once the need is met, a further stack can't change the result, so it is recorded
                // without a new Update().
                if (Insert(a->itemId) && !(m_flags & COLLECT_FLAG_ENOUGH))
                    Update();
            }
        } else if (const UiMsgBagItem* r = UiMsgPayload<UI_MSG_BAG_ITEM_REMOVED>(msgId, payload)) {
            if (player && r->inventoryId == player && ItemCliIsCarriedBagSlot((int)r->bagSlot)) {
                // The id is looked up among the held stacks instead of going through Matches(), so
                // the kind of an item that is leaving need not be read.
                const auto at = std::lower_bound(m_stacks.begin(), m_stacks.end(), r->itemId);
                if (at != m_stacks.end() && *at == r->itemId) {
                    m_stacks.erase(at);
                    Update();
                }
            }
        } else if (const UiMsgItem* c = UiMsgPayload<UI_MSG_ITEM_CHANGED>(msgId, payload)) {
            // A held stack may have changed its quantity. The vector is ordered by id, so its
            // order still stands and a recount is enough.
            if (std::binary_search(m_stacks.begin(), m_stacks.end(), c->itemId))
                Update();
        } else if (const UiMsgItem* icon = UiMsgPayload<UI_MSG_ITEM_ICON_CHANGED>(msgId, payload)) {
            if (icon->itemId == m_trophyItemId)
                if (const FrameId image = FrameGetChild(frameId, VN_COLLECT_CHILD_IMAGE)) {
                    const GmCtlItemImageItem set = {0, m_trophyItemId, GM_CTL_ITEM_TYPE_ITEM};
                    FrameSendMsg(image, GM_CTL_ITEM_MSG_SET_ITEM, &set, nullptr);
                }
        } else {
            return VnPage::OnUiMsg(msgId, payload, reply, answered);
        }
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        switch (n->controlId) {
        case VN_COLLECT_CHILD_EXCHANGE:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Exchange();
            break;
        case VN_COLLECT_CHILD_EXIT:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Close();
            break;
        case VN_COLLECT_CHILD_LIST:
            if (n->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
                // The detail is told first because UpdateButton() asks it for the chosen item.
                if (const FrameId detail = Child(VN_COLLECT_CHILD_DETAIL))
                    FrameSendMsg(detail, VN_ITEM_MSG_FORGET, nullptr, nullptr);
                UpdateButton();
            } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
                const FrameId entry = CtlFrameListGetItemFrameId(List(), (int32_t)n->notifyData);
                const FrameId detail = Child(VN_COLLECT_CHILD_DETAIL);
                // Stays 0 if the list has no frame for the code, and that 0 is what the detail
                // then receives.
                uint32_t      item = 0;
                if (entry)
                    FrameSendMsg(entry, VN_ITEM_MSG_GET_INFO, nullptr, &item);
                if (detail)
                    FrameSendMsg(detail, VN_ITEM_MSG_SET, (const void*)(uintptr_t)item, nullptr);
                UpdateButton();
            } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n->notifyData &&
                       ((const FrameMsgNotify*)n->notifyData)->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICKED) {
                // A double click is sent on as a click on the button, so both ways lead through
                // the same notification to Exchange().
                if (const FrameId exchange = Child(VN_COLLECT_CHILD_EXCHANGE))
                    FrameSendMsg(exchange, CTL_BTN_MSG_CLICK, nullptr, nullptr);
            }
            break;
        }
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (l)
            Layout(l->width, l->height);
        Answer(0);
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    FrameId List() const { return VnViewPage(frameId, VN_COLLECT_CHILD_LIST); }
    // Asks the detail for the chosen item whether or not it is shown; 0 means that nothing is
    // chosen.
    uint32_t DetailItem() const {
        uint32_t item = 0;
        if (const FrameId detail = Child(VN_COLLECT_CHILD_DETAIL))
            FrameSendMsg(detail, VN_ITEM_MSG_GET_ID, nullptr, &item);
        return item;
    }
    // The test on m_trophyKind comes first, so an unknown wanted kind can't equal another item's
    // kind of 0.
    bool Matches(uint32_t item) const {
        uint32_t kind = 0;
        return m_trophyKind && CollectKind(item, (m_flags & COLLECT_FLAG_LOOT) != 0, &kind) && kind == m_trophyKind;
    }
    // Keeps the ids sorted; an id already held (a bag message sent again)
    // is left out.
    bool Insert(uint32_t item) {
        // The insertion point is also where an equal id would stand, so one search serves both
        // tests. With 10, 20 and 30 held, 25 goes in before 30, while a second 20 is refused;
        // counting it twice would overstate what the player has.
        const auto at = std::lower_bound(m_stacks.begin(), m_stacks.end(), item);
        if (at != m_stacks.end() && *at == item) {
            LogMsg(LOG_WARNING, "Vendor: trophy %u already counted", item);
            return false;
        }
        m_stacks.insert(at, item);
        return true;
    }
    // Rebuilds the stacks from the carried items and then brings the text and button in line with
    // them.
    void Gather() {
        m_stacks.clear();
        if (!m_trophyItemId)
            return;
        for (uint32_t item : VnCarriedItems())
            if (Matches(item))
                Insert(item);
        Update();
    }
    void Update() {
        // For a need of 10, stacks of 4 and 9 take off 4 and then 6, leaving 0. Taking the smaller
        // of quantity and remainder keeps the unsigned value from wrapping below zero.
        uint32_t remaining = m_countNeeded;
        for (uint32_t item : m_stacks) {
            if (!remaining)
                break;
            remaining -= std::min(ItemCliGetQuantity(item), remaining);
        }
        m_flags = remaining ? m_flags & ~COLLECT_FLAG_ENOUGH : m_flags | COLLECT_FLAG_ENOUGH;
        if (const FrameId text = Child(VN_COLLECT_CHILD_REMAINING)) {
            const bool shown = remaining > 0;
            if (shown) {
                const std::wstring name = ItemCliGetName(m_trophyItemId, 0, 1);
                CtlTextSetCodedText(text, TextEncodeParams(TEXT_REMAINING, TEXT_PARAM_NUM1, remaining,
                                                           TEXT_PARAM_CODED1, name.c_str(), 0));
            }
            // Layout() sets aside a strip for this text only while it is shown, so a change of
            // visibility calls for a new layout.
            if (shown != FrameIsShown(text)) {
                FrameShow(text, shown);
                FrameInvalidateLayout(frameId);
            }
        }
        // Comes last because it reads the flag set above.
        UpdateButton();
    }
    void UpdateButton() {
        // An item must be chosen in either case; the stacks matter only when something is wanted.
        const bool ready = DetailItem() && (!m_trophyItemId || (m_flags & COLLECT_FLAG_ENOUGH));
        FrameEnable(Child(VN_COLLECT_CHILD_EXCHANGE), ready);
    }
    // The reason goes to the log alone. An earlier box is destroyed first because the new one
    // takes the same child code.
    void Refuse(const char* why, uint32_t value) {
        LogMsg(LOG_WARNING, "Vendor: exchange refused: %s (%u)", why, value);
        if (const FrameId old = Child(m_boxCode))
            FrameDestroy(old);
        UiMessageBoxCreate(frameId, m_boxCode, TextEncode(VN_TEXT_TOO_MANY_STACKS), false, false);
    }
    void Exchange() {
        const uint32_t chosen = DetailItem();
        if (!ALWAYS_TEXT(chosen, "recvItem"))
            return;
        uint32_t ids[CHAR_MAX_TRANSACT_ITEM_COUNT], quantities[CHAR_MAX_TRANSACT_ITEM_COUNT];
        // Stays 0 when nothing is wanted; the arrays are then left unfilled and the quantities are
        // passed as null.
        uint32_t given = 0;
        if (m_trophyItemId) {
            if (!ALWAYS_TEXT(!m_stacks.empty(), "trophyItemStacks"))
                return;
            // Checked against the whole need, which also bounds each single take.
            if (m_countNeeded > VN_BUY_MAX_QUANTITY) {
                Refuse("need past a byte", m_countNeeded);
                return;
            }
            // Sorted as a copy, because m_stacks must stay in id order for the binary searches.
            std::vector<uint32_t> stacks = m_stacks;
            // Equal quantities keep their id order: ids 5, 7 and 9 holding 6, 2 and 6 come out as
            // 7, 5, 9.
            std::stable_sort(stacks.begin(), stacks.end(), [](uint32_t a, uint32_t b) {
                return ItemCliGetQuantity(a) < ItemCliGetQuantity(b);
            });
            const std::vector<VnStackTake> takes = VnCollectTakes(stacks, m_countNeeded);
            // Nothing is sent if the quantities read just now fall short of the need.
            if (!ALWAYS_TEXT(!takes.empty(), "!countNeeded"))
                return;
            // Must come before the copy below, since both arrays have a fixed size.
            if (takes.size() > CHAR_MAX_TRANSACT_ITEM_COUNT) {
                Refuse("too many stacks", (uint32_t)takes.size());
                return;
            }
            for (const VnStackTake& t : takes) {
                ids[given] = t.item;
                quantities[given++] = t.quantity;
            }
        }
        Issued(CharCliTransactItems(CHAR_TRANSACTION_COLLECT, 0, given, ids, given ? quantities : nullptr, 0, 1,
                                    &chosen, nullptr));
    }
    // Places the top band first, then works upward from the bottom edge; the list gets what lies
    // between. For 400 by 400 with a band of 48, buttons 24 high and a remaining text of 16, the
    // text starts at 356, the detail at 248, and the list runs from 52 for 192 units.
    void Layout(float width, float height) {
        const FrameId count = Child(VN_COLLECT_CHILD_COUNT), image = Child(VN_COLLECT_CHILD_IMAGE);
        const FrameId desc = Child(VN_COLLECT_CHILD_DESC), remaining = Child(VN_COLLECT_CHILD_REMAINING);
        const FrameId exchange = Child(VN_COLLECT_CHILD_EXCHANGE), exit = Child(VN_COLLECT_CHILD_EXIT);
        const FrameId detail = Child(VN_COLLECT_CHILD_DETAIL), list = Child(VN_COLLECT_CHILD_LIST);
        // The top band: the count and the trophy's picture, the description beside them.
        const float left = image ? COUNT_WIDTH + IMAGE_WIDTH + GAP : 0;
        float       band = image ? IMAGE_HEIGHT : 0;
        if (count)
            band = std::max(band, FrameMeasure(count, {COUNT_WIDTH, height}).y);
        if (desc)
            band = std::max(band, FrameMeasure(desc, {width - left, height}).y);
        if (count)
            FrameSetRect(count, {0, 0}, {COUNT_WIDTH, band});
        // Centred in the band: a description 60 high puts the picture 6 down.
        if (image)
            FrameSetRect(image, {COUNT_WIDTH, (band - IMAGE_HEIGHT) / 2}, {IMAGE_WIDTH, IMAGE_HEIGHT});
        if (desc)
            FrameSetRect(desc, {left, 0}, {width - left, band});
        // The bottom row: the two buttons, as high as the taller.
        float buttons = 0;
        for (FrameId b : {exchange, exit})
            if (b)
                buttons = std::max(buttons, FrameMeasure(b, {BUTTON_MEASURE_WIDTH, height}).y);
        // A width of 200 gives two buttons of 98 with the gap of 4 between them.
        const float half = (width - GAP) / 2;
        if (exchange)
            FrameSetRect(exchange, {0, height - buttons}, {half, buttons});
        if (exit)
            FrameSetRect(exit, {width - half, height - buttons}, {half, buttons});
        float bottom = height - buttons - GAP;
        if (remaining && FrameIsShown(remaining)) {
            const float h = FrameMeasure(remaining, {width, height}).y;
            bottom -= h;
            FrameSetRect(remaining, {0, bottom}, {width, h});
            bottom -= GAP;
        }
        const float top = band + GAP;
        if (detail) {
            // The list has priority. The detail appears only if at least 90 units remain for the
            // list, which means 198 between top and bottom before the detail and its gap are taken
            // off.
            const bool fits = bottom - DETAIL_HEIGHT - GAP - top >= LIST_MIN_HEIGHT;
            FrameShow(detail, fits);
            if (fits) {
                bottom -= DETAIL_HEIGHT;
                FrameSetRect(detail, {0, bottom}, {width, DETAIL_HEIGHT});
                bottom -= GAP;
            }
        }
        if (list)
            FrameSetRect(list, {0, top}, {width, std::max(0.0f, bottom - top)});
    }

    uint32_t              m_flags = 0;
    uint32_t              m_countNeeded = 0;
    // 0 matches nothing.
    uint32_t              m_trophyKind = 0;
    // 0 when the service wants nothing in return.
    uint32_t              m_trophyItemId = 0;
    // Holds ids only; quantities are asked for when needed, so a change in a stack can't leave an
    // old number here.
    std::vector<uint32_t> m_stacks;  // sorted by id
};

}  // namespace vendor

using namespace vendor;

int32_t VnCollectProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnCollect>(hdr, payload, reply);
}
