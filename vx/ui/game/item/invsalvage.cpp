// The salvage window: what an item the player salvages with a kit may give
// (up to three components the server offers, or its materials), and the
// one request that says which.  The server holds the item until it hears.
#include "vx/ui/game/item/inv.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/constitem.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/item/cli/itclireq.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/game/controls/gmctlitemimage.h"
#include "vx/ui/game/gmtipitem.h"
#include "vx/ui/game/item/gmitemhelpers.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uiscreen.h"
#include "vx/uimsg/uimsg.h"

#include <algorithm>

namespace invsalvage {

// CHILD_STYLE is the base of the created children. The two buttons add BUTTON_STYLE to it, while
// the list uses LIST_STYLE alone, so a change to the base does not reach the list.
constexpr uint32_t CHILD_STYLE = 0x300, BUTTON_STYLE = 0x20000, LIST_STYLE = 0x18300, BOX_STYLE = 0x254030;
constexpr TextId   TEXT_CANCEL = 24, TEXT_SALVAGE = 38526, TEXT_YES = 25, TEXT_NO = 26;
constexpr TextId   TEXT_PROMPT_STACK = 50580, TEXT_PROMPT_COMPONENTS = 38527, TEXT_PROMPT_MATERIALS = 51162;
constexpr TextId   TEXT_DETAIL_MATERIALS = 52136, TEXT_DETAIL_COMPONENT = 38528, TEXT_ASK_MATERIALS = 44177;
constexpr TextId   TEXT_MATERIALS = 44176;
constexpr uint32_t NAME_FLAGS_TARGET = 255, NAME_FLAGS = 1, TIP_FLAGS = 255;
// Used as a mask: either of the two bits in ITEM_FLAG_NO_MATERIALS is enough to keep the materials
// choice out of the window.
constexpr uint32_t ITEM_FLAG_MATERIAL = 0x80000, ITEM_FLAG_NO_MATERIALS = 0x100 | 0x1000;
// A tool kind. Despite the name, a kit of this kind gets no materials entry in Window::OnCreate,
// and it brings the component percentage down to 0.
constexpr uint32_t TOOL_MATERIALS_ONLY = 6;
constexpr uint32_t TITLE_SALVAGE_A = 45, TITLE_SALVAGE_B = 46;
constexpr unsigned WEAPON_SLOTS = 2;  // equip slots 0 and 1
// InvSalvagePercent starts at the base and takes off this much for each title tier, so 17 tiers
// (51) are the first to use up all 50.
constexpr uint32_t PERCENT_BASE = 50, PERCENT_PER_TIER = 3;
constexpr uint32_t WINDOW_ART = 144535, ENTRY_ART = 175137;
// ENTRY_IMAGE_GENERIC is an index into the entry list, so it has to stay below ENTRY_IMAGES.
constexpr uint32_t ART_TEX_OP = 7, ART_LIST_FLAGS = 18, WINDOW_IMAGES = 3, ENTRY_IMAGES = 11, ENTRY_IMAGE_GENERIC = 3;
constexpr float    BUTTON_WIDTH = 100, BUTTON_HEIGHT = 28, IMAGE_SIDE = 32, DETAIL_LINES = 3.5f;
constexpr int32_t  TEXT_STYLE_NAME = 7;
constexpr uint32_t TIP_ANCHOR = 12, TIP_ALIGN = 3;
constexpr uint32_t PAINT_HIGHLIGHT = 0x20;
constexpr unsigned LAYER_HIGHLIGHT = 5;

// The entry's children and the window's message that sets its item.
constexpr int32_t  ENTRY_CHILD_IMAGE = 0, ENTRY_CHILD_DESCRIPTION = 1, ENTRY_CHILD_NAME = 2;
// The payload is the item id itself, carried in the pointer, with 0 for the generic materials
// entry.
constexpr uint32_t ENTRY_MSG_SET_ITEM = 73;

// One list for each control class, shared by all its instances. OnClassInit fills it and
// OnClassTerm closes it, so no instance owns or frees one.
HFrameImageList s_windowList = nullptr, s_entryList = nullptr;

// Cuts an art sheet into 64 x 64 cells. A 256 x 256 sheet has room for 16 cells, of which the
// entries use 11; the window's 256 x 64 sheet has room for 4 and uses 3.
HFrameImageList ArtList(uint32_t art, Coord2u artDims, uint32_t images) {
    return FrameImageListCreateFromArt(GR_FORMAT_ARGB4444, ART_TEX_OP, ART_LIST_FLAGS, Coord2u{64, 64}, artDims,
                                       UiArtName(art).c_str(), images);
}
// Sets the handle back to null after closing, so that the check in OnClassInit holds if the class
// is set up again. A list that was not created is skipped.
void ListClose(HFrameImageList* list) {
    if (*list)
        HandleClose(*list);
    *list = nullptr;
}

// Answers false both for id 0 and for an item without data, so callers need no check of their own.
bool IsMaterial(uint32_t item) {
    const ItemData* data = item ? ItemCliGetData(item) : nullptr;
    return data && (data->flags & ITEM_FLAG_MATERIAL);
}

// The tier of one of the player's titles; 0 for a title not earned.
uint32_t TitleTier(uint32_t title) {
    // The title's values are an array indexed by the CHAR_TITLE constants. A title with zero
    // points counts as tier 0 whatever its tier field holds.
    const uint32_t* v = CharCliTitleGet(title);
    return v && v[CHAR_TITLE_POINTS] ? v[CHAR_TITLE_TIER] : 0;
}

// ---- A choice ----

class Entry : public UiCtlBase {
public:
    // Creates the list only while the handle is null. Overwriting a live handle would lose the
    // list it names.
    static void OnClassInit() {
        if (ALWAYS_TEXT(!s_entryList, "!s_entryImageList"))
            s_entryList = ArtList(ENTRY_ART, Coord2u{256, 256}, ENTRY_IMAGES);
    }
    static void OnClassTerm() { ListClose(&s_entryList); }
    // The create parameter is the item id, not a pointer to one; the list passes it on from
    // CtlFrameListAddItem. Id 0 makes the generic materials entry.
    void OnCreate(const FrameMsgCreate* create) override {
        SetItem(create ? (uint32_t)create->createParam : 0);
        UiMsgSubscribe<UI_MSG_ITEM_ICON_CHANGED>(frameId);
    }
    // Messages outside these cases leave answered untouched, which tells the caller that the entry
    // did not take them.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        switch (msgId) {
        case CTL_FRAMELIST_ITEM_MSG_DESELECTED:
        case CTL_FRAMELIST_ITEM_MSG_SELECTED: Select(msgId == CTL_FRAMELIST_ITEM_MSG_SELECTED); break;
        case ENTRY_MSG_SET_ITEM: SetItem((uint32_t)(uintptr_t)payload); break;
        default: return 0;
        }
        *answered = true;
        return 0;
    }
    // A changed icon needs only a repaint of the image child, so its content layers are cleared
    // and the children stay. The test of m_item keeps the generic entry, whose id is 0, from
    // matching a message about item 0.
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgItem* m = UiMsgPayload<UI_MSG_ITEM_ICON_CHANGED>(msgId, payload))
            if (m_item && m->itemId == m_item)
                if (const FrameId image = FrameGetChild(frameId, ENTRY_CHILD_IMAGE))
                    FrameClearContentLayers(image, ~0u);
        return 0;
    }
    // The entry does not mark itself as selected. It tells the list, and its look changes when the
    // selected or deselected message reaches OnControlMsg.
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (mouse && mouse->button == 0)
            FrameNotify(frameId, CTL_FRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
    }
    // Asks the frame for the real mouse state instead of reading the payload, and passes the
    // selection on unchanged.
    void OnHover(const void*) override { Light(m_selected, FrameIsMouseOver(frameId) != 0); }
    void OnPaint(const void* payload) override {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        // PAINT_HIGHLIGHT is the bit of LAYER_HIGHLIGHT: 1 << 5 is 0x20. The two constants must
        // change together, or the layer that Light clears is not the one painted here.
        if (p && (p->layerFlags & PAINT_HIGHLIGHT) && (m_selected || m_hover))
            UiArtSetHighlight(frameId, p->client, LAYER_HIGHLIGHT, m_hover, m_selected, nullptr);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (l)
            Arrange(l->width, true);
    }
    // Runs the same Arrange as OnLayout but without placing, so the height reported here and the
    // height the children are laid out in cannot drift apart.
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        *m->result = {m->width, Arrange(m->width, false)};
        Answer(1);
    }

private:
    // Rebuilds the entry for a new item, at creation and again on ENTRY_MSG_SET_ITEM. Children are
    // made afresh because their kind and number depend on the item: an item image or a plain
    // picture, with or without a description.
    void SetItem(uint32_t item) {
        const FrameId id = frameId;
        // The old children go first, since the new ones reuse their codes. A description left from
        // a component would otherwise stay in a materials entry, which creates none.
        FrameDestroyChildren(id);
        // An id the item client does not know becomes 0, so the entry falls back to the generic
        // materials look. The warning is for that case alone, as a plain 0 is a normal request.
        m_item = item && ItemCliValidate(item) ? item : 0;
        if (item && !m_item)
            LogMsg(LOG_WARNING, "Salvage: choice of item %u, which the item client does not hold", item);
        if (m_item) {
            const GmCtlItemImageCreate image = {0, 0, m_item, GM_CTL_ITEM_TYPE_ITEM};
            FrameCreate(id, CHILD_STYLE, ENTRY_CHILD_IMAGE, GmCtlItemImageProc, (uintptr_t)&image, nullptr);
        } else if (const FrameId image = FrameCreate(id, CHILD_STYLE, ENTRY_CHILD_IMAGE, CtlImageListProc, 0, nullptr)) {
            CtlImageListSet(image, s_entryList, ENTRY_IMAGE_GENERIC);
        }
        const FrameId name = FrameCreate(id, CHILD_STYLE, ENTRY_CHILD_NAME, CtlTextMlProc, 0, nullptr);
        if (name) {
            FrameSetTextStyle(name, TEXT_STYLE_NAME);
            // Sets no mouse flags and clears all of them, so that the text does not take clicks
            // and hovering from the entry beneath it.
            FrameSetMouseFlags(name, 0, ~0u);
        }
        // Materials show a name and no description: the item's own name if the salvaged item is
        // itself a material, otherwise the general text. Arrange counts the absent description as
        // height 0.
        if (!m_item || IsMaterial(m_item)) {
            if (name)
                CtlTextMlSetCodedText(name, m_item ? ItemCliGetName(m_item, NAME_FLAGS, 1) : TextEncode(TEXT_MATERIALS));
        } else {
            // Both start as null because the call may leave them unset; the text controls then get
            // an empty string.
            const wchar_t *itemName = nullptr, *description = nullptr;
            ItemCliGetNameDesc(m_item, NAME_FLAGS, 1, &itemName, &description);
            if (name)
                CtlTextMlSetCodedText(name, itemName ? itemName : L"");
            if (const FrameId text = FrameCreate(id, CHILD_STYLE, ENTRY_CHILD_DESCRIPTION, CtlTextMlProc, 0, nullptr)) {
                FrameSetMouseFlags(text, 0, ~0u);
                CtlTextMlSetCodedText(text, description ? description : L"");
            }
        }
        // Creating children and setting texts can run other handlers, and one of them may destroy
        // this frame. The local id lets the check work without reading a member of an object that
        // may be gone.
        if (!FrameIsValid(id))
            return;
        // The tip hangs on the entry's frame and outlives the children destroyed above, so a
        // change to the generic entry has to clear the former item's tip.
        if (m_item) {
            GmTipItemAttach(id, 0, {GM_TIP_ITEM_MODE_ITEM, m_item, TIP_FLAGS});
            FrameSetTipPlacement(id, TIP_ANCHOR, TIP_ALIGN, {0, 0});
        } else {
            FrameClearTip(id);
        }
        // The height depends on the wrapped texts, so the size must be measured again, and the new
        // children have no rectangles until the next layout.
        FrameInvalidateSize(id);
        FrameInvalidateLayout(id);
    }
    void Select(bool on) {
        if (const FrameId image = FrameGetChild(frameId, ENTRY_CHILD_IMAGE))
            if (m_item)
                FrameSendMsg(image, GM_CTL_ITEM_MSG_SET_FLAGS, (const void*)(uintptr_t)(on ? GM_CTL_ITEM_FLAG_SELECTED : 0),
                             nullptr);
        Light(on, m_hover);
    }
    // Both callers pass the state they do not change as it is. Nothing happens when neither
    // differs; otherwise only the highlight layer is cleared, which makes OnPaint draw it anew.
    void Light(bool selected, bool hover) {
        if (selected == m_selected && hover == m_hover)
            return;
        m_selected = selected;
        m_hover = hover;
        FrameClearContentLayers(frameId, PAINT_HIGHLIGHT);
    }
    // The slot-sized image at the top left, the name beside it and, for a
    // component, its description under the name; the height used.
    float Arrange(float width, bool place) {
        const FrameId id = frameId;
        const float   line = FrameGetLineHeight(id);
        // Texts start half a line to the right of the image. In an entry narrower than that, their
        // width stops at 0 instead of turning negative.
        const float   textX = INV_SLOT_WIDTH + line / 2, textW = std::max(0.0f, width - textX);
        float         height = 0;
        const FrameId name = FrameGetChild(id, ENTRY_CHILD_NAME), text = FrameGetChild(id, ENTRY_CHILD_DESCRIPTION);
        const float   nameH = name ? FrameMeasure(name, {textW, 0}).y : 0;
        const float   textH = text ? FrameMeasure(text, {textW, 0}).y : 0;
        // The entry is at least one line taller than the image and grows with its texts. With a
        // line of 16, a slot height of 64, a name of 16 and a description of 80, this is max(80,
        // 96) = 96.
        height = std::max(line + INV_SLOT_HEIGHT, nameH + textH);
        // The y axis runs upwards, so every top edge is reached by subtracting from height. In the
        // example of 96, the image starts at y 32, the name at 80 and the description at 0.
        if (place) {
            if (const FrameId image = FrameGetChild(id, ENTRY_CHILD_IMAGE))
                FrameSetRect(image, {0, height - INV_SLOT_HEIGHT}, {INV_SLOT_WIDTH, INV_SLOT_HEIGHT});
            if (name)
                FrameSetRect(name, {textX, height - nameH}, {textW, nameH});
            if (text)
                FrameSetRect(text, {textX, height - nameH - textH}, {textW, textH});
        }
        return height;
    }

    // The item shown, or 0 for the generic materials entry; SetItem keeps unknown ids out of it.
    uint32_t m_item = 0;
    bool     m_selected = false, m_hover = false;
};
// The procedure Window::OnCreate hands to the list for each entry it adds.
int32_t EntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Entry>(hdr, payload, reply);
}

// ---- The window ----

class Window : public UiCtlBase {
public:
    static void OnClassInit() {
        if (ALWAYS_TEXT(!s_windowList, "!s_imageList"))
            s_windowList = ArtList(WINDOW_ART, Coord2u{256, 64}, WINDOW_IMAGES);
    }
    static void OnClassTerm() { ListClose(&s_windowList); }
    void OnCreate(const FrameMsgCreate* create) override;
    // Runs on every way out of the window. The zero pair withdraws the kit that the slot announced
    // with the same message when it was dropped on the target.
    void OnDestroy() override {
        // A stack is salvaged unit by unit: the game view keeps its kit.
        if (!m_stack)
            UiMsgBroadcast<UI_MSG_SALVAGE_TOOL>({0, 0});
    }
    // Refuses the ordinary close because Cancel closes the window itself, after telling the
    // server. The refusal and the answer are given first, since Cancel destroys the frame.
    void OnQueryClose(uint32_t* refusal) override {
        if (refusal)
            *refusal = 1;
        Answer(0);
        Cancel();
    }
    void OnNotify(const FrameMsgNotify* n) override;
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        // Without its kit the salvage cannot go on, so the window closes. A window that never
        // received a kit has m_kit 0 and ignores these messages. Nothing touches the members after
        // FrameDestroy.
        if (const UiMsgBagItem* m = UiMsgPayload<UI_MSG_BAG_ITEM_REMOVED>(msgId, payload))
            if (m_kit && m->itemId == m_kit) {
                LogMsg(LOG_NOTE, "Salvage: the kit %u left the inventory", m_kit);
                FrameDestroy(frameId);
            }
        return 0;
    }
    void OnLayout(const FrameMsgLayout* l) override;

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    // Looks at what the server offered. It picks the prompt in OnCreate and decides in Take
    // whether materials need a confirmation.
    bool    AnyComponent() const { return m_components[0] || m_components[1] || m_components[2]; }
    // The way out for both the Cancel button and a refused close: the request is sent, then the
    // window goes.
    void    Cancel() {
        ItemCliSalvageCancel();
        FrameDestroy(frameId);
    }
    void Choose(uint32_t choice);
    void Take();

    // The prompt names m_target, while quantity, data, formula and equip slot are read from
    // m_salvaged. The kit decides which choices exist and the percentage shown.
    uint32_t m_target = 0, m_salvaged = 0, m_kit = 0;
    // Item ids by choice number, 0 where nothing was offered. The position matters: it is the
    // number sent to the server.
    uint32_t m_components[3] = {};
    uint32_t m_choice = INV_SALVAGE_CHOICE_MATERIALS;
    // Fixed at creation from the quantity at that moment. It decides whether the window stays
    // after materials and whether OnDestroy withdraws the kit.
    bool     m_stack = false;
};

// Reads the request, creates the children, lists the choices and makes the first choice. The
// create parameter points to an InvSalvageOpen; without one the window stays empty and all ids
// remain 0.
void Window::OnCreate(const FrameMsgCreate* create) {
    const InvSalvageOpen* open = create ? (const InvSalvageOpen*)create->createParam : nullptr;
    if (!ALWAYS_TEXT(open, "msg.createParam"))
        return;
    const FrameId id = frameId;
    m_target = open->target;
    m_salvaged = open->salvaged;
    m_kit = open->kit;
    m_stack = ItemCliGetQuantity(m_salvaged) > 1;
    // Missing data is logged but does not stop the window. Components can still be listed; the
    // materials choice needs the data and is left out.
    const ItemData* data = ItemCliGetData(m_salvaged);
    if (!data)
        LogMsg(LOG_WARNING, "Salvage: item %u, which the item client does not hold", m_salvaged);
    const uint32_t equipSlot = ItemCliGetEquipSlot(m_salvaged);
    const bool     own = ItemCliHasPlayerInventory() && ItemCliGetInventoryId(m_salvaged) == ItemCliGetPlayerInventoryId();
    // The detail text exists for an item that is not worn, is in equip slot 0 or 1, or lies in the
    // player's own inventory. Otherwise the child is absent, so Choose and OnLayout look it up
    // each time before using it.
    if (equipSlot == GM_ITEM_NOT_EQUIPPED || equipSlot < WEAPON_SLOTS || own)
        FrameCreate(id, CHILD_STYLE, INV_SALVAGE_CHILD_DETAIL, CtlTextMlProc, 0, nullptr);
    FrameCreate(id, CHILD_STYLE | BUTTON_STYLE, INV_SALVAGE_CHILD_CANCEL, UiCtlBtnProc,
                (uintptr_t)TextEncode(TEXT_CANCEL), nullptr);
    FrameCreate(id, CHILD_STYLE | BUTTON_STYLE, INV_SALVAGE_CHILD_SALVAGE, UiCtlBtnProc,
                (uintptr_t)TextEncode(TEXT_SALVAGE), nullptr);
    if (const FrameId image = FrameCreate(id, CHILD_STYLE, INV_SALVAGE_CHILD_IMAGE, CtlImageListProc, 0, nullptr))
        CtlImageListSet(image, s_windowList, 0);
    const FrameId list = FrameCreate(id, LIST_STYLE, INV_SALVAGE_CHILD_CHOICES, CtlFrameListSelectProc, 0, nullptr);
    bool          anyListed = false;
    // Entries are added under their component index, so the list's notifications carry the choice
    // number directly. The first entry really added becomes the default: components {0, 812, 640}
    // give entries 1 and 2 and m_choice 1.
    for (uint32_t i = 0; i < 3 && list; ++i) {
        m_components[i] = open->components[i];
        if (m_components[i] && CtlFrameListAddItem(list, CHILD_STYLE, (int32_t)i, EntryProc, m_components[i]) &&
            !anyListed) {
            anyListed = true;
            m_choice = i;
        }
    }
    // Materials need known data, neither blocking flag, a formula (ITEM_FORMULAS stands for none)
    // and a kit of another kind than 6. The slot's Salvage treats the opposite case as one where
    // the target must hold a component, so the two tests must stay in step.
    const bool materials = data && !(data->flags & ITEM_FLAG_NO_MATERIALS) &&
                           ItemCliGetFormula(m_salvaged) != ITEM_FORMULAS &&
                           ItemCliGetToolKind(m_kit) != TOOL_MATERIALS_ONLY;
    // A salvaged item that is itself a material is shown by its own id; other items pass 0 and get
    // the generic picture and text.
    if (list && materials)
        CtlFrameListAddItem(list, CHILD_STYLE, (int32_t)INV_SALVAGE_CHOICE_MATERIALS, EntryProc,
                            (data->flags & ITEM_FLAG_MATERIAL) ? m_salvaged : 0);
    if (const FrameId prompt = FrameCreate(id, CHILD_STYLE, INV_SALVAGE_CHILD_PROMPT, CtlTextMlProc, 0, nullptr)) {
        // A stack takes its own prompt even when components are offered.
        const TextId text = m_stack ? TEXT_PROMPT_STACK : AnyComponent() ? TEXT_PROMPT_COMPONENTS : TEXT_PROMPT_MATERIALS;
        CtlTextMlSetCodedText(prompt, TextEncodeParams(text, TEXT_PARAM_CODED1,
                                                       ItemCliGetName(m_target, NAME_FLAGS_TARGET, 1), 0));
    }
    // The creations above may have run handlers that destroyed the window, so this comes before
    // the members are used again.
    if (!FrameIsValid(id))
        return;
    UiMsgSubscribe<UI_MSG_BAG_ITEM_REMOVED>(id);
    // A component is chosen through the list, so that its entry lights up and the list's
    // notification leads to Choose. Materials go to Choose directly, which also works when there
    // is no list.
    if (list && m_choice < INV_SALVAGE_CHOICE_MATERIALS)
        CtlFrameListSelectItem(list, (int32_t)m_choice);
    else
        Choose(m_choice);
}

// Makes a choice current and brings picture, text and layout into line with it. A number beyond 2
// or an empty component is ignored and the former choice stays; the range is tested before the
// number is used as an index.
void Window::Choose(uint32_t choice) {
    if (choice != INV_SALVAGE_CHOICE_MATERIALS && (choice > 2 || !m_components[choice]))
        return;
    m_choice = choice;
    const FrameId id = frameId;
    // The materials picture is hidden for a component. OnLayout checks whether it is shown and
    // gives its room to the detail text.
    if (const FrameId image = Child(INV_SALVAGE_CHILD_IMAGE))
        FrameShow(image, choice == INV_SALVAGE_CHOICE_MATERIALS);
    if (const FrameId detail = Child(INV_SALVAGE_CHILD_DETAIL)) {
        if (choice == INV_SALVAGE_CHOICE_MATERIALS) {
            CtlTextMlSetCodedText(detail, TextEncode(TEXT_DETAIL_MATERIALS));
        } else {
            const bool     materialsKit = ItemCliGetToolKind(m_kit) == TOOL_MATERIALS_ONLY;
            // The sum is made in 64 bits so that two large tiers cannot wrap around. Tiers 4 and 3
            // give 50 - 7 * 3 = 29.
            const uint32_t percent =
                InvSalvagePercent((uint64_t)TitleTier(TITLE_SALVAGE_A) + TitleTier(TITLE_SALVAGE_B), materialsKit);
            CtlTextMlSetCodedText(detail, TextEncodeParams(TEXT_DETAIL_COMPONENT, TEXT_PARAM_NUM1, percent,
                                                           TEXT_PARAM_CODED1,
                                                           ItemCliGetName(m_components[choice], NAME_FLAGS, 1), 0));
        }
    }
    // Showing or hiding the picture moves the detail text sideways, so a new layout is needed if
    // the window still exists.
    if (FrameIsValid(id))
        FrameInvalidateLayout(id);
}

// Acts on the current choice. A component is requested at once, materials that would cost
// components wait for an answer in a box, and other materials are requested at once.
void Window::Take() {
    const FrameId id = frameId;
    // Disabled before anything is sent, so that a second click cannot send a second request. Every
    // path below either destroys the window or enables it again, the confirmation path through
    // OnNotify.
    FrameEnable(id, 0);
    if (m_choice != INV_SALVAGE_CHOICE_MATERIALS) {
        // Sends the index of the component, not its item id. The window then closes, even for a
        // stack.
        ItemCliSalvageChoose(m_choice);
        FrameDestroy(id);
        return;
    }
    if (AnyComponent()) {
        // Materials destroy the components: asked first.
        if (const FrameId old = Child(INV_SALVAGE_CHILD_CONFIRM))
            FrameDestroy(old);
        const FrameId box = UiDlgMsgCreate(id, BOX_STYLE, INV_SALVAGE_CHILD_CONFIRM);
        // Without a box no answer could arrive, and the window would stay disabled for good.
        if (!box) {
            FrameEnable(id, 1);
            return;
        }
        FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT, TextEncode(TEXT_ASK_MATERIALS), nullptr);
        DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_YES, TextEncode(TEXT_YES));
        DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_NO, TextEncode(TEXT_NO));
        // Returns with the window still disabled; the box's answer reaches OnNotify under
        // INV_SALVAGE_CHILD_CONFIRM.
        return;
    }
    ItemCliSalvageProceed();
    // A stack stays for its next unit, ready again.
    if (m_stack)
        FrameEnable(id, 1);
    else
        FrameDestroy(id);
}

// Sorts notifications by the child that sent them, using the codes the children were created with.
void Window::OnNotify(const FrameMsgNotify* n) {
    if (!n)
        return;
    switch (n->controlId) {
    case INV_SALVAGE_CHILD_CHOICES:
        // The data is the entry's code in the list, which OnCreate made equal to the choice
        // number.
        if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED)
            Choose((uint32_t)n->notifyData);
        break;
    case INV_SALVAGE_CHILD_CANCEL:
        if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
            Cancel();
        break;
    case INV_SALVAGE_CHILD_SALVAGE:
        if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
            Take();
        break;
    case INV_SALVAGE_CHILD_CONFIRM:
        // Yes sends the request that Take held back and closes the window. No only enables it
        // again, with the choice unchanged, so the player can pick something else.
        if (n->notifyId == DLG_MSG_NOTIFY_BTN_YES) {
            ItemCliSalvageProceed();
            FrameDestroy(frameId);
        } else if (n->notifyId == DLG_MSG_NOTIFY_BTN_NO) {
            FrameEnable(frameId, 1);
        }
        break;
    default: break;
    }
}

// Stacks prompt, list, picture and detail downwards from the top, with the buttons along the
// bottom. y runs upwards, so top is lowered by a child's height before the child is placed.
void Window::OnLayout(const FrameMsgLayout* l) {
    if (!l)
        return;
    const FrameId id = frameId;
    const float   line = FrameGetLineHeight(id);
    float         top = l->height, bottom = 0;
    if (const FrameId prompt = Child(INV_SALVAGE_CHILD_PROMPT)) {
        const float h = FrameMeasure(prompt, {l->width, 0}).y;
        top -= h;
        FrameSetRect(prompt, {0, top}, {l->width, h});
    }
    // With a height of 400, a line of 16 and a prompt of 32, the prompt starts at y 368 and top is
    // now 360.
    top -= line / 2;
    if (const FrameId cancel = Child(INV_SALVAGE_CHILD_CANCEL))
        FrameSetRect(cancel, {0, 0}, {BUTTON_WIDTH, BUTTON_HEIGHT});
    // Right-aligned, but never left of the window's edge when the window is narrower than a
    // button.
    if (const FrameId salvage = Child(INV_SALVAGE_CHILD_SALVAGE))
        FrameSetRect(salvage, {std::max(0.0f, l->width - BUTTON_WIDTH), 0}, {BUTTON_WIDTH, BUTTON_HEIGHT});
    bottom = BUTTON_HEIGHT + line / 2;
    if (const FrameId list = Child(INV_SALVAGE_CHILD_CHOICES)) {
        // The list takes the height it asks for, up to the room above the buttons. In the example
        // bottom is 28 + 8 = 36, so up to 324 is free; a list of 100 starts at y 260 and leaves
        // top at 252 after the gap.
        const float h = std::min(std::max(0.0f, top - bottom), FrameMeasure(list, {l->width, 0}).y);
        top -= h;
        FrameSetRect(list, {0, top}, {l->width, h});
    }
    top -= line / 2;
    float         detailX = 0;
    const FrameId image = Child(INV_SALVAGE_CHILD_IMAGE);
    // For materials the picture goes to x 8, y 220 in the example and the detail text starts at x
    // 48. For a component the picture is hidden and the text starts at the left edge.
    if (image && FrameIsShown(image)) {
        FrameSetRect(image, {line / 2, top - IMAGE_SIDE}, {IMAGE_SIDE, IMAGE_SIDE});
        detailX = IMAGE_SIDE + line;
    }
    if (const FrameId detail = Child(INV_SALVAGE_CHILD_DETAIL)) {
        const float h = line * DETAIL_LINES;
        FrameSetRect(detail, {detailX, top - h}, {std::max(0.0f, l->width - detailX), h});
    }
}

}  // namespace invsalvage

// The percentage in a component's detail text. The limit is tested before the subtraction, which
// would wrap below zero: a sum of 16 gives 50 - 48 = 2, and 17 gives 0. Past the test the sum is
// at most 16, so the cast loses nothing.
uint32_t InvSalvagePercent(uint64_t tierSum, bool materialsKit) {
    using namespace invsalvage;
    if (materialsKit || tierSum * PERCENT_PER_TIER >= PERCENT_BASE)
        return 0;
    return PERCENT_BASE - (uint32_t)tierSum * PERCENT_PER_TIER;
}

// The window's frame procedure. A frame created with it needs a pointer to an InvSalvageOpen as
// its create parameter.
int32_t InvSalvageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<invsalvage::Window>(hdr, payload, reply);
}
