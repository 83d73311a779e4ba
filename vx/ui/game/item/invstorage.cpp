// The account storage: a tab per storage pane (a bag frame each), the
// material storage page, the stored gold and the buttons that move gold
// between the character and the storage.
#include "vx/ui/game/item/inv.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/const/constitem.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/item/cli/itclireq.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/controls/uictltab.h"
#include "vx/ui/game/hud/gmgold.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uitip.h"
#include "vx/uimsg/uimsg.h"

#include <algorithm>

namespace invstorage {

// Builds the account storage window and turns clicks and drags in it into item moves and gold
// transfers. Storage creates the page control first, fills it with one page per pane plus an
// optional materials page, and then adds the Tab class to the page buttons. An item dropped on a
// tab goes to that tab's page as INV_BAG_MSG_MOVE_IN, so the page need not be the one on show.
// Gold requests pass through Press, which may open an amount dialog, and end in Transfer.
// MaterialBag mirrors one bag in m_items and sends each entry to its MaterialSlot child, which
// draws it.
constexpr uint32_t CHILD_STYLE = 0x300;
// Preference holding the number of the last page opened. Tab clicks and the drag hover timer write
// it, and Storage::OnCreate reads it back.
constexpr unsigned PREF_PAGE = 20;
constexpr uint32_t PAGES_STYLE = 0x22300, GOLD_STYLE = 0x10300, BUTTON_STYLE = 0x20300;
constexpr uint32_t PAGE_NO_PANEL = INV_BAG_STYLE_NO_PANEL;
constexpr TextId   TEXT_DEPOSIT = 796, TEXT_DEPOSIT_OK = 797, TEXT_DEPOSIT_PROMPT = 798;
constexpr TextId   TEXT_WITHDRAW = 799, TEXT_WITHDRAW_OK = 800, TEXT_WITHDRAW_PROMPT = 801;
constexpr float    GOLD_HEIGHT = 24, BUTTON_WIDTH = 120, BUTTON_HEIGHT = 28;

// Indexed by page number, like s_tabTip below. The value is a cell in the icon sheet, so the order
// here need not follow the sheet: page 4 uses cell 8. A new page needs an entry in both tables,
// since a missing one would be zero.
const uint32_t s_tabIcon[INV_STORAGE_PAGES] = {0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 16, 17};
const TextId   s_tabTip[INV_STORAGE_PAGES] = {47760, 47761, 47762,  47763,  87534,  87535,  87536, 87537,
                                              87538, 100282, 100283, 100284, 100285, 100279, 18435};
constexpr uint32_t ART_TAB_ICONS = 277149, TAB_ICONS_PER_ROW = 8;
constexpr float    TAB_ICON = 32, TAB_WIDTH = 43, TAB_HEIGHT = 32, TAB_ICON_X = 10, TAB_ICON_Y = 4;
constexpr float    FADED = 0.5f, FADE_SECONDS = 0.5f;
constexpr uint32_t TIMER_HOVER = 1;

// Reads the 32-bit value a drag or message payload points to. Null gives 0, which the callers here
// treat as no item or as off.
uint32_t Word(const void* data) { return data ? *(const uint32_t*)data : 0; }

// A placeholder page behind an unavailable tab.
int32_t EmptyPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return FrameDefProc(hdr, payload, reply);
}

// ---- The storage tab (the page control's buttons) ----

class Tab : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        FrameSetMouseFlags(frameId, FRAME_MOUSE_DROP, 0);
        // The page number comes from the parent page control and can be -1, so it is checked at
        // both ends before it indexes the tables.
        const int32_t page = Page();
        if (page >= 0 && page < (int32_t)INV_STORAGE_PAGES)
            UiTipSetText(frameId, 0, TextEncode(s_tabTip[page]));
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result)
            *m->result = {TAB_WIDTH, TAB_HEIGHT};
        Answer(1);
    }
    void OnEnable(uintptr_t enable) override {
        // Fades between full and half opacity in both directions: enabling runs from 0.5 to 1,
        // disabling from 1 to 0.5.
        FrameFadeOpacity(frameId, enable ? FADED : 1.0f, enable ? 1.0f : FADED, FADE_SECONDS, 0);
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        const int32_t          page = Page();
        if (!p || !(p->layerFlags & 2) || page < 0 || page >= (int32_t)INV_STORAGE_PAGES)
            return;
        const uint32_t icon = s_tabIcon[page];
        // The icon is kept square by the shorter side. At the measured size of 43 x 32 the side is
        // 32, so it spans x 10 to 42.
        const float    side = std::min(p->width, p->height);
        // Turns the cell number into sheet coordinates, eight cells of 32 to a row. Cell 17 is
        // column 1, row 2, so its corner is (32, 64).
        const Vec2     src = {TAB_ICON * (float)(icon % TAB_ICONS_PER_ROW), TAB_ICON * (float)(icon / TAB_ICONS_PER_ROW)};
        UiArtAddRegion(frameId, {TAB_ICON_X, p->height - TAB_ICON_Y - side, TAB_ICON_X + side, p->height - TAB_ICON_Y},
                       ART_TAB_ICONS, Coord2u{256, 256}, src, Vec2{TAB_ICON, TAB_ICON}, UI_ART_TEX_OP, 0, 1, nullptr);
    }
    void OnDragOver(const FrameMsgDragTarget* drag) override {
        if (drag && drag->accept)
            *drag->accept = Accepts(drag);
    }
    void OnDrop(const FrameMsgDragTarget* drag) override {
        // Stops the hover timer before anything else, even for a drop that is refused; otherwise
        // the page could still switch after the drag has ended.
        DragHover(false);
        if (!drag || !Accepts(drag))
            return;
        if (drag->accept)
            *drag->accept = INV_ACCEPT_STORAGE_TAB;
        const FrameId pages = FrameGetParent(frameId);
        const FrameId page = pages ? CtlPageGetPage(pages, Page()) : 0;
        // The bit of value 4 in mods becomes the move's shift mark, which MaterialBag::MoveIn
        // reads as a wish to split the stack.
        const InvSlotMove move = {Word(drag->data), (drag->mods & 4) ? 1u : 0u};
        if (page)
            FrameSendMsg(page, INV_BAG_MSG_MOVE_IN, &move, nullptr);
    }
    void OnTimer(const FrameMsgTimer* timer) override {
        if (!timer || timer->code != TIMER_HOVER)
            return;
        const FrameId pages = FrameGetParent(frameId);
        const int32_t page = Page();
        // The page is checked when the timer fires, not when it was started, so a tab that is
        // disabled by then does not open.
        if (pages && page >= 0 && CtlPageIsPageEnabled(pages, page)) {
            CtlPageShowPage(pages, page);
            // The choice is stored here directly, as Storage::OnNotify does when a tab is clicked,
            // so a page opened by hovering is also the one restored next time.
            PrefSetValue(PREF_PAGE, (uint32_t)page);
        }
    }
    // A drag entering or leaving the tab: resting 0.5 s opens its page.
    void DragHover(bool over) {
        // Only a press that comes with a drag source starts the timer. Any other call, whether
        // leaving the tab or a press without a drag, cancels it.
        if (over && FrameGetDragSource())
            FrameSetTimer(frameId, TIMER_HOVER, INV_SLOT_HOVER_SECONDS);
        else
            FrameKillTimer(frameId, TIMER_HOVER);
    }

private:
    // A tab keeps no page number of its own. It asks the parent page control which page belongs to
    // its child code, and gives -1 when it has no parent.
    int32_t Page() const {
        const FrameId pages = FrameGetParent(frameId);
        return pages ? CtlPageGetPageOfButton(pages, FrameGetChildCode(frameId)) : -1;
    }
    int32_t Accepts(const FrameMsgDragTarget* drag) const {
        const uint32_t item = Word(drag->data);
        // The item is validated before its element is looked up below. A drag of another kind, an
        // item id of 0 or an item that no longer validates is refused with 0.
        if (drag->kind != MOUSE_OP_DRAG_ITEM || !item || !ItemCliValidate(item))
            return 0;
        // The materials page has slots only for elements, so an item whose element is
        // ITEM_ELEMENTS or higher has no place there. The other tabs take any valid item.
        if (Page() == (int32_t)INV_STORAGE_PAGE_MATERIALS && ItemCliGetElement(item) >= ITEM_ELEMENTS)
            return 0;
        return INV_ACCEPT_STORAGE_TAB;
    }
};

int32_t TabProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // The press message is handled here, ahead of the normal dispatch, with a non-null payload
    // meaning that the pointer came over the tab. The message still goes on to the instance
    // afterwards. The instance may not exist yet, hence the check.
    if (hdr->msgId == FRAME_MSG_PRESS)
        if (UiCtlBase* base = UiCtlInstanceGet(hdr))
            static_cast<Tab*>(base)->DragHover(payload != nullptr);
    return UiCtlInstanceProc<Tab>(hdr, payload, reply);
}

// The tab buttons wear the game's tab look; each becomes a storage tab.
void MakeStorageTabs(FrameId pages) {
    // Walks all children of the page control and picks out the buttons by their code, since the
    // pages are not to get the class. A button that already has TabProc is skipped, so a repeated
    // call does not add it twice.
    for (FrameId child = FrameGetRelation(pages, FRAME_RELATION_CHILD_FIRST, 0); child;
         child = FrameGetRelation(pages, FRAME_RELATION_CHILD_NEXT, child))
        if (CtlPageIsBtnCode(FrameGetChildCode(child)) && !FrameHasClass(child, TabProc))
            FrameAddClass(child, TabProc, 0);
}

// ---- The storage window ----

class Storage : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId          id = frameId;
        // The create parameter is the message that opened the window: value[0] asks for the
        // materials page and value[1] allows the last storage pane. Without it both are off.
        const UiMsgOpenWindow* open = create ? (const UiMsgOpenWindow*)create->createParam : nullptr;
        const bool             materials = open && open->value[0];
        const bool             extra = open && open->value[1];
        FrameSetMouseFlags(id, FRAME_MOUSE_DROP, 0);
        const FrameId pages = FrameCreate(id, PAGES_STYLE, INV_STORAGE_CHILD_PAGES, UiCtlTabProc, 0, L"Pages");
        FrameCreate(id, GOLD_STYLE, INV_STORAGE_CHILD_GOLD, GmGoldProc, 0, L"Gold");
        FrameCreate(id, BUTTON_STYLE, INV_STORAGE_CHILD_DEPOSIT, UiCtlBtnProc, (uintptr_t)TextEncode(TEXT_DEPOSIT),
                    L"Deposit");
        FrameCreate(id, BUTTON_STYLE, INV_STORAGE_CHILD_WITHDRAW, UiCtlBtnProc, (uintptr_t)TextEncode(TEXT_WITHDRAW),
                    L"Withdraw");
        // Creating the children can run other code, so the window itself is checked again before
        // it is used, and without the page control there is nothing to fill.
        if (!FrameIsValid(id) || !pages)
            return;
        const uint32_t panes = InvStorageAvailablePanes(extra);
        unsigned       count = 0;
        // Counts the set bits of the pane mask. A mask of binary 101 means panes 0 and 2, so count
        // becomes 2.
        for (uint32_t pane = 0; pane < INV_STORAGE_PANES; ++pane)
            count += (panes >> pane) & 1;
        // The pages go without their panel as soon as there is more than one usable page: either
        // several panes, or the materials page beside them. A lone pane gets style 0.
        const uint32_t pageStyle = materials || count > 1 ? PAGE_NO_PANEL : 0;
        for (uint32_t pane = 0; pane < INV_STORAGE_PANES; ++pane) {
            // Each tab's label is empty: the tab shows its icon and tip.
            if ((panes >> pane) & 1) {
                CtlPageAddPage(pages, (uintptr_t)L"", pageStyle, (int32_t)pane, InvBagProc,
                               ITEM_BAG_SLOT_STORAGE_FIRST + pane);
            } else {
                // An unavailable pane still gets a page, though an empty and disabled one. This
                // keeps the page number equal to the pane number, on which the icons, the tips and
                // the stored preference depend.
                CtlPageAddPage(pages, (uintptr_t)L"", 0, (int32_t)pane, EmptyPageProc, 0);
                CtlPageEnablePage(pages, (int32_t)pane, false);
            }
        }
        if (materials)
            CtlPageAddPage(pages, (uintptr_t)L"", PAGE_NO_PANEL, (int32_t)INV_STORAGE_PAGE_MATERIALS,
                           InvMaterialBagProc, ITEM_BAG_SLOT_EXTRA);
        // Must come after the last CtlPageAddPage, because only buttons that exist by now are
        // found and given the Tab class.
        MakeStorageTabs(pages);
        const uint32_t kept = PrefGetValue(PREF_PAGE);
        // The stored number may be out of range, or name a page that this window lacks or has
        // disabled, such as materials when they were not asked for. In those cases the page
        // control's own choice stands.
        if (kept < INV_STORAGE_PAGES && CtlPageGetPage(pages, (int32_t)kept) && CtlPageIsPageEnabled(pages, (int32_t)kept))
            CtlPageShowPage(pages, (int32_t)kept);
        Buttons();
        UiMsgSubscribe<UI_MSG_GOLD_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_STORAGE_GOLD_CHANGED>(id);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        const FrameId id = frameId;
        const float   line = FrameGetLineHeight(id);
        // Works from the far edge back towards 0. With height 400 and line height 16, the gold row
        // lies at 376, the buttons at 376 - 8 - 28 = 340, and the pages get 340 - 16 = 324.
        float         top = l->height - GOLD_HEIGHT;
        if (const FrameId gold = FrameGetChild(id, INV_STORAGE_CHILD_GOLD))
            FrameSetRect(gold, {0, top}, {l->width, GOLD_HEIGHT});
        top -= line / 2 + BUTTON_HEIGHT;
        // Centres the pair of buttons. A width of 300 leaves 60 over and gives x 30; below 240 x
        // stays 0 instead of turning negative.
        const float x = std::max(0.0f, (l->width - 2 * BUTTON_WIDTH) / 2);
        if (const FrameId deposit = FrameGetChild(id, INV_STORAGE_CHILD_DEPOSIT))
            FrameSetRect(deposit, {x, top}, {BUTTON_WIDTH, BUTTON_HEIGHT});
        if (const FrameId withdraw = FrameGetChild(id, INV_STORAGE_CHILD_WITHDRAW))
            FrameSetRect(withdraw, {x + BUTTON_WIDTH, top}, {BUTTON_WIDTH, BUTTON_HEIGHT});
        top -= line;
        if (const FrameId pages = FrameGetChild(id, INV_STORAGE_CHILD_PAGES))
            FrameSetRect(pages, {0, 0}, {l->width, std::max(0.0f, top)});
    }
    void OnDragOver(const FrameMsgDragTarget* drag) override {
        if (drag && drag->accept && drag->kind == MOUSE_OP_DRAG_GOLD && GmGoldMaxDeposit())
            *drag->accept = INV_ACCEPT_GOLD;
    }
    void OnDrop(const FrameMsgDragTarget* drag) override {
        // Dropping gold does the same as clicking the deposit button, so it also asks for the
        // amount when more than one coin can move.
        if (drag && drag->kind == MOUSE_OP_DRAG_GOLD && GmGoldMaxDeposit())
            Press(INV_STORAGE_CHILD_DEPOSIT);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        // The meaning of notifyData depends on the sender: an amount from the split dialogs, a
        // drag source pointer from the gold display, a page number from the page control.
        switch (n->controlId) {
        case INV_STORAGE_CHILD_DEPOSIT:
        case INV_STORAGE_CHILD_WITHDRAW:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Press(n->controlId);
            break;
        case INV_STORAGE_CHILD_SPLIT_DEPOSIT:
        case INV_STORAGE_CHILD_SPLIT_WITHDRAW:
            // The dialog reports only an amount. The direction is known from the child code it was
            // created under.
            if (n->notifyId == GM_GOLD_SPLIT_NOTIFY_AMOUNT)
                Transfer(n->controlId == INV_STORAGE_CHILD_SPLIT_DEPOSIT, (uint32_t)n->notifyData);
            break;
        case INV_STORAGE_CHILD_GOLD:
            // The stored gold dropped where it is taken (the character's doll): a withdrawal.
            if (n->notifyId == GM_GOLD_NOTIFY_DRAG_END)
                if (const FrameMsgDragSource* end = (const FrameMsgDragSource*)n->notifyData)
                    if (end->accept == INV_ACCEPT_GOLD && GmGoldMaxWithdraw())
                        Press(INV_STORAGE_CHILD_WITHDRAW);
            break;
        case INV_STORAGE_CHILD_PAGES:
            if (n->notifyId == CTL_PAGE_NOTIFY_CHOSEN)
                PrefSetValue(PREF_PAGE, (uint32_t)n->notifyData);
            break;
        default: break;
        }
    }
    int32_t OnUiMsg(uint32_t msgId, const void*, void*, bool*) override {
        // Both limits depend on both totals, so either message refreshes both buttons. Transfer
        // does not touch the buttons itself and relies on these messages.
        if (msgId == UI_MSG_GOLD_CHANGED || msgId == UI_MSG_STORAGE_GOLD_CHANGED)
            Buttons();
        return 0;
    }

private:
    void Buttons() {
        const FrameId id = frameId;
        if (const FrameId deposit = FrameGetChild(id, INV_STORAGE_CHILD_DEPOSIT))
            FrameEnable(deposit, GmGoldMaxDeposit() != 0);
        if (const FrameId withdraw = FrameGetChild(id, INV_STORAGE_CHILD_WITHDRAW))
            FrameEnable(withdraw, GmGoldMaxWithdraw() != 0);
    }
    // A button: a single coin moves at once, more asks how much.
    void Press(int32_t button) {
        const bool     deposit = button == INV_STORAGE_CHILD_DEPOSIT;
        const uint32_t most = deposit ? GmGoldMaxDeposit() : GmGoldMaxWithdraw();
        // The limit is read again here, as gold drops arrive without going through the enabled
        // state of the buttons.
        if (!most)
            return;
        if (most == 1) {
            Transfer(deposit, 1);
            return;
        }
        const int32_t code = deposit ? INV_STORAGE_CHILD_SPLIT_DEPOSIT : INV_STORAGE_CHILD_SPLIT_WITHDRAW;
        // Replaces an open dialog of the same direction, so that two children never share one
        // code. A dialog of the other direction has its own code and stays open.
        if (const FrameId old = FrameGetChild(frameId, code))
            FrameDestroy(old);
        TArray<wchar_t> prompt, ok;
        TextEncodeParamsToBuffer(&prompt, deposit ? TEXT_DEPOSIT_PROMPT : TEXT_WITHDRAW_PROMPT, 0);
        TextEncodeParamsToBuffer(&ok, deposit ? TEXT_DEPOSIT_OK : TEXT_WITHDRAW_OK, 0);
        // param and the two text buffers are locals, so these pointers hold only until Press
        // returns. The dialog must not keep them past its creation.
        const GmGoldSplitCreate param = {prompt.Ptr(), ok.Ptr()};
        const uint32_t style = deposit ? GM_GOLD_SPLIT_STYLE_DEPOSIT : GM_GOLD_SPLIT_STYLE_WITHDRAW;
        if (const FrameId split = FrameCreate(frameId, style, code, GmGoldSplitProc, (uintptr_t)&param, nullptr))
            FrameAddClass(split, UiCtlDlgProc, 0);
    }
    // Gold may have moved while the dialog was open: the amount is checked
    // against the limit now, so the totals never pass their caps or wrap.
    static void Transfer(bool deposit, uint32_t amount) {
        const uint32_t most = deposit ? GmGoldMaxDeposit() : GmGoldMaxWithdraw();
        if (!amount || amount > most) {
            LogMsg(LOG_WARNING, "Storage: %s of %u refused (at most %u now)", deposit ? "deposit" : "withdrawal", amount,
                   most);
            return;
        }
        // The call takes the two new totals, not a difference. With 500 carried and 200 stored, a
        // deposit of 100 sends 400 and 300; the sum stays the same.
        const uint32_t gold = GmGoldCharacter(), stored = GmGoldStorage();
        if (deposit)
            ItemCliTransferGold(gold - amount, stored + amount);
        else
            ItemCliTransferGold(gold + amount, stored - amount);
    }
};

// ---- The material storage ----

constexpr float    MATERIAL_WIDTH = 208, MATERIAL_SLOT_W = 60, MATERIAL_SLOT_H = 16, MATERIAL_PITCH_X = 70;
// The page width follows from these sizes: inset 4, two pitches of 70, one slot of 60 and inset 4
// again make 208. Change MATERIAL_WIDTH along with them.
constexpr float    MATERIAL_PITCH_Y = 20, MATERIAL_INSET = 4;
constexpr uint32_t MATERIAL_COLUMNS = 3;
constexpr uint32_t MATERIAL_ICONS = 38, MATERIAL_ICONS_PER_ROW = 8;
constexpr uint32_t ART_MATERIAL_ICONS = 199313;
constexpr uint32_t COLOR_HIGHLIGHT = 0xFFFFFFFF, COLOR_FILLED = 0xFFFFEAB8, COLOR_EMPTY = 0xFFA0A0A0;
constexpr TextId   TEXT_COUNT = 4;
// The child code of the count text inside a slot, not a number of children.
constexpr int32_t  MATERIAL_CHILD_COUNT = 0;
constexpr uint32_t NAME_FLAGS_ALL = 255;

// One cell of the materials page: an icon, a count and a tip. The element is fixed at creation,
// while the item and the highlight are set by messages from MaterialBag. An item of 0 leaves the
// cell in place with a count of 0.
class MaterialSlot : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        m_element = create ? (uint32_t)create->createParam : ITEM_ELEMENTS;
        if (const FrameId count = FrameCreate(frameId, 0, MATERIAL_CHILD_COUNT, CtlTextProc, 0, nullptr))
            FrameSetMouseFlags(count, 0, ~0u);
        Show();
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (l)
            if (const FrameId count = FrameGetChild(frameId, MATERIAL_CHILD_COUNT))
                FrameSetRect(count, {MATERIAL_SLOT_H + 2, 0}, {std::max(0.0f, l->width - MATERIAL_SLOT_H - 2), l->height});
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        if (!p || !(p->layerFlags & 2))
            return;
        // An element past the art's 38 icons draws none.
        if (m_element < MATERIAL_ICONS) {
            // Icons are 16 x 16, eight to a row. Element 10 is column 2, row 1, so its corner is
            // (32, 16).
            const Vec2 src = {16.0f * (float)(m_element % MATERIAL_ICONS_PER_ROW),
                              16.0f * (float)(m_element / MATERIAL_ICONS_PER_ROW)};
            UiArtAddRegion(frameId, {0, 0, MATERIAL_SLOT_H, MATERIAL_SLOT_H}, ART_MATERIAL_ICONS, Coord2u{128, 128}, src,
                           Vec2{16, 16}, UI_ART_TEX_OP, 0, 1, nullptr);
        }
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        // The two setters break out of the switch to refresh the text, tip and drawing below. The
        // getter returns at once since nothing changed, and unknown messages stay unanswered.
        switch (msgId) {
        case INV_MATERIAL_SLOT_MSG_HIGHLIGHT: m_highlight = Word(payload) != 0; break;
        case INV_MATERIAL_SLOT_MSG_SET_ITEM: m_item = Word(payload); break;
        case INV_MATERIAL_SLOT_MSG_GET_ITEM:
            if (reply)
                *(uint32_t*)reply = m_item;
            *answered = true;
            return 1;
        default: return 0;
        }
        Show();
        FrameClearContent(frameId);
        *answered = true;
        return 1;
    }

private:
    void Show() {
        const FrameId  id = frameId;
        // The item may have gone since its id was set, so it is validated before its quantity or
        // name is asked for.
        const bool     held = m_item && ItemCliValidate(m_item);
        const uint32_t quantity = held ? ItemCliGetQuantity(m_item) : 0;
        if (const FrameId count = FrameGetChild(id, MATERIAL_CHILD_COUNT)) {
            CtlTextSetCodedText(count, TextEncodeParams(TEXT_COUNT, TEXT_PARAM_NUM1, quantity, 0));
            // The highlight colour wins over the other two; without it the colour tells a filled
            // slot from an empty one.
            CtlTextSetColor(count, m_highlight ? COLOR_HIGHLIGHT : quantity ? COLOR_FILLED : COLOR_EMPTY);
        }
        // An empty slot has no item to name, so its tip falls back to the element's name. If
        // neither lookup gives a text, the tip set earlier stays.
        const wchar_t* name = held ? ItemCliGetName(m_item, NAME_FLAGS_ALL, 1) : ItemCliGetElementName(m_element);
        if (name && *name)
            UiTipSetText(id, 0, name);
        if (m_highlight)
            FrameSetTipPlacement(id, 10, 5, Vec2{0, 0});
        else
            FrameSetTipPlacement(id, 12, 3, Vec2{0, 0});
    }

    uint32_t m_element = ITEM_ELEMENTS;
    uint32_t m_item = 0;
    bool     m_highlight = false;
};
int32_t MaterialSlotProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<MaterialSlot>(hdr, payload, reply);
}

// The materials page. It holds one child slot per element, keeps the item ids in m_items and
// rereads the bag when a message reports a change. Moves are only requested here; the slots change
// once the bag messages come back.
class MaterialBag : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        FrameSetMouseFlags(id, FRAME_MOUSE_DROP, 0);
        // The element number is passed as the create parameter, which MaterialSlot keeps as its
        // m_element. The slots must exist before Read, because Read sends each its item.
        for (uint32_t element = 0; element < ITEM_ELEMENTS; ++element)
            FrameCreate(id, 0, SlotCode(element), MaterialSlotProc, element, nullptr);
        Read();
        UiMsgSubscribe<UI_MSG_BAG_RESIZED>(id);
        UiMsgSubscribe<UI_MSG_BAG_ITEM_ADDED>(id);
        UiMsgSubscribe<UI_MSG_BAG_ITEM_REMOVED>(id);
        UiMsgSubscribe<UI_MSG_ITEM_CHANGED>(id);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        for (uint32_t slot = 0; slot < ITEM_ELEMENTS; ++slot)
            if (const FrameId child = FrameGetChild(frameId, SlotCode(slot))) {
                const float x = MATERIAL_INSET + MATERIAL_PITCH_X * (float)(slot % MATERIAL_COLUMNS);
                // Slot 0 has the highest y and each row of three lies 20 lower. Slot 4 is column
                // 1, row 1: x 74, y height - 40. At the height from InvMaterialPageSize the last
                // row ends up at y 4, the inset.
                const float y = l->height - MATERIAL_PITCH_Y - MATERIAL_PITCH_Y * (float)(slot / MATERIAL_COLUMNS);
                FrameSetRect(child, {x, y}, {MATERIAL_SLOT_W, MATERIAL_SLOT_H});
            }
        Answer(1);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result)
            *m->result = InvMaterialPageSize(ITEM_ELEMENTS);
        Answer(1);
    }
    void OnDragOver(const FrameMsgDragTarget* drag) override {
        // No drag, another kind of drag or an item without an element all give ITEM_ELEMENTS.
        // Highlight takes that as none and clears the marked slot.
        const uint32_t element = drag && drag->kind == MOUSE_OP_DRAG_ITEM ? Element(Word(drag->data)) : ITEM_ELEMENTS;
        Highlight(element);
        if (drag && drag->accept)
            *drag->accept = element < ITEM_ELEMENTS ? INV_ACCEPT_MOVE : 0;
    }
    void OnDrop(const FrameMsgDragTarget* drag) override {
        if (!drag || drag->kind != MOUSE_OP_DRAG_ITEM)
            return;
        const InvSlotMove move = {Word(drag->data), (drag->mods & 4) ? 1u : 0u};
        MoveIn(move);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        // Takes the item that Tab::OnDrop passes on, and follows the same path as a drop on the
        // page itself. A null payload moves nothing but still counts as answered.
        if (msgId != INV_BAG_MSG_MOVE_IN)
            return 0;
        if (const InvSlotMove* move = (const InvSlotMove*)payload)
            MoveIn(*move);
        *answered = true;
        return 1;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (!ItemCliHasPlayerInventory())
            return 0;
        const uint32_t inventory = ItemCliGetPlayerInventoryId();
        if (const UiMsgBagItem* b = UiMsgPayload<UI_MSG_BAG_ITEM_ADDED>(msgId, payload)) {
            if (b->inventoryId == inventory && b->bagSlot == ITEM_BAG_SLOT_EXTRA)
                Read();
        } else if (const UiMsgBagItem* r = UiMsgPayload<UI_MSG_BAG_ITEM_REMOVED>(msgId, payload)) {
            if (r->inventoryId == inventory && r->bagSlot == ITEM_BAG_SLOT_EXTRA)
                Read();
        } else if (const UiMsgBagResized* z = UiMsgPayload<UI_MSG_BAG_RESIZED>(msgId, payload)) {
            if (z->inventoryId == inventory && z->bagSlot == ITEM_BAG_SLOT_EXTRA)
                Read();
        } else if (const UiMsgItem* c = UiMsgPayload<UI_MSG_ITEM_CHANGED>(msgId, payload)) {
            // This message is matched by element alone, not by bag. A change to an item elsewhere
            // may refresh the slot too, which only shows its current entry again.
            const uint32_t element = c->itemId ? Element(c->itemId) : ITEM_ELEMENTS;
            if (element < ITEM_ELEMENTS)
                Show(element);
        }
        return 0;
    }

private:
    // The game's element table carries no page order and no hidden mark:
    // every element has its slot, in element order.
    static int32_t SlotCode(uint32_t element) { return (int32_t)element + 1; }
    // The element an item is stored under, ITEM_ELEMENTS when none.
    static uint32_t Element(uint32_t item) {
        if (!item || !ItemCliValidate(item))
            return ITEM_ELEMENTS;
        // Clamps larger element numbers, so that callers need to test only for ITEM_ELEMENTS.
        return std::min(ItemCliGetElement(item), (uint32_t)ITEM_ELEMENTS);
    }
    void MoveIn(const InvSlotMove& move) {
        const uint32_t element = Element(move.item);
        // Cleared before the element is checked, so the mark also goes away when the item is
        // refused.
        Highlight(ITEM_ELEMENTS);
        if (element >= ITEM_ELEMENTS)
            return;
        // A split needs at least two in the stack; a single item moves whole even with shift. The
        // target slot in the bag is the element number itself.
        const uint32_t split = move.shift && ItemCliGetQuantity(move.item) >= 2 ? 1 : 0;
        UiMsgBroadcast<UI_MSG_ITEM_MOVE_TO_BAG>({move.item, ITEM_BAG_SLOT_EXTRA, element, split});
    }
    void Highlight(uint32_t element) {
        if (element == m_hover)
            return;
        // Visits the old slot and the new one. Going from 3 to 5 sends 0 to slot 3 and 1 to slot
        // 5; an entry of ITEM_ELEMENTS stands for no slot and is skipped.
        for (uint32_t e : {m_hover, element})
            if (e < ITEM_ELEMENTS)
                if (const FrameId slot = FrameGetChild(frameId, SlotCode(e))) {
                    const uint32_t on = e == element ? 1 : 0;
                    FrameSendMsg(slot, INV_MATERIAL_SLOT_MSG_HIGHLIGHT, &on, nullptr);
                }
        m_hover = element;
    }
    // Bag slot 5 holds one slot per element.
    void Read() {
        TArray<uint32_t> ids;
        if (ItemCliHasPlayerInventory())
            ItemCliBagGetItemIds(ITEM_BAG_SLOT_EXTRA, &ids);
        for (uint32_t element = 0; element < ITEM_ELEMENTS; ++element) {
            // The position in the list is the element number. Elements past its end get 0, so
            // without an inventory every slot is emptied. The entry is written before Show, which
            // sends it from m_items.
            m_items[element] = element < ids.Count() ? ids[element] : 0;
            Show(element);
        }
    }
    void Show(uint32_t element) {
        if (const FrameId slot = element < ITEM_ELEMENTS ? FrameGetChild(frameId, SlotCode(element)) : 0)
            FrameSendMsg(slot, INV_MATERIAL_SLOT_MSG_SET_ITEM, &m_items[element], nullptr);
    }

    uint32_t m_items[ITEM_ELEMENTS] = {};
    // The element now highlighted, ITEM_ELEMENTS for none. Only Highlight changes it, which keeps
    // it in step with the slots.
    uint32_t m_hover = ITEM_ELEMENTS;
};

}  // namespace invstorage

// Gives a mask with bit n set when pane n can be used: panes 0 and 2 give 5. A pane counts if its
// bag has slots, and the last pane also needs extraPane. Without a player inventory the mask is 0.
uint32_t InvStorageAvailablePanes(bool extraPane) {
    uint32_t panes = 0;
    if (!ItemCliHasPlayerInventory())
        return 0;
    for (uint32_t pane = 0; pane < INV_STORAGE_PANES; ++pane)
        if (ItemCliBagGetSlotCount((int)(ITEM_BAG_SLOT_STORAGE_FIRST + pane)) &&
            (pane != INV_STORAGE_PANES - 1 || extraPane))
            panes |= 1u << pane;
    return panes;
}

Vec2 InvMaterialPageSize(uint32_t slots) {
    // Rounds up to whole rows: 38 slots give 13 rows and a height of 13 * 20 + 4 = 264. The 3 must
    // match MATERIAL_COLUMNS, which the layout uses.
    const uint32_t rows = (slots + 2) / 3;
    return {invstorage::MATERIAL_WIDTH, (float)rows * invstorage::MATERIAL_PITCH_Y + invstorage::MATERIAL_INSET};
}

int32_t InvAccountProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<invstorage::Storage>(hdr, payload, reply);
}
// Storage::OnCreate passes this as the page procedure when the materials page is asked for.
int32_t InvMaterialBagProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<invstorage::MaterialBag>(hdr, payload, reply);
}
