// The crafting page: items made from a formula's gold, skill points and
// materials.  The element cache keeps the player's material stacks so that
// every entry shows its costs and largest count at once, and a craft gives
// the smallest stacks first.
#include "vx/ui/game/vendor/vnint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/constitem.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/game/hud/gmgold.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uiscreen.h"
#include "vx/ui/uitip.h"
#include "vx/uimsg/uimsg.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vendor {

// Both are bits of an item's flags and are read by VnCraftLargestCount() to choose the cap on one
// craft.
constexpr uint32_t ITEM_FLAG_SINGLE_CRAFT = 0x2, ITEM_FLAG_STACKABLE = 0x80000;
// The most that one request makes of a stackable item, and of one that isn't stackable.
constexpr uint32_t STACK_CAP = 250, SINGLE_CAP = 10;
constexpr uint32_t TEXT_COUNT = 4, TEXT_NO_NAME = 3, TEXT_COST = 2506, TEXT_SHORT = 974, TEXT_HELD = 973,
                   TEXT_SKILL_POINTS = 69952;
constexpr uint32_t COLOR_ENOUGH = 0xFFFFEAB8, COLOR_SHORT = 0xFFFC423B, COLOR_POINTS = 0xFFFFFFFF,
                   COLOR_NO_POINTS = 0xFFFF0000;
// The side of an element or skill point icon, and the width that the measuring code adds beside
// the number.
constexpr float    ICON = 16;

// A formula row the tables have; null (logged) for an index from the
// server past them.
const ItemFormula* Formula(uint32_t formula) {
    // Craft() goes through this logged check. The display code tests the bound itself and quietly
    // shows no costs, as it runs again with each refresh.
    if (formula >= ITEM_FORMULAS) {
        LogMsg(LOG_WARNING, "Vendor: formula %u past the table; not craftable", formula);
        return nullptr;
    }
    return ConstItemGetFormula(formula);
}

// A plain cast of 0x100000000 would give 0 and make a huge cost look already paid; this gives
// 0xFFFFFFFF.
uint32_t Saturate(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)v; }

// ---- an element's slot ----

class VnCraftElement : public UiCtlBase {
public:
    // The picture list is shared by the elements alive at one time. The first one loads it and
    // s_users counts them, so constructor and destructor must stay paired.
    VnCraftElement() {
        if (!s_users++)
            s_images = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, UI_ART_TEX_OP, 0, Coord2u{16, 16},
                                                   Coord2u{128, 128}, UiArtName(VN_ELEMENT_ART).c_str(),
                                                   VN_ELEMENT_IMAGES);
    }
    ~VnCraftElement() override {
        // The last element closes the list. Clearing the pointer leaves the next first element to
        // load it anew.
        if (!--s_users && s_images) {
            HandleClose(s_images);
            s_images = nullptr;
        }
    }
    void OnCreate(const FrameMsgCreate*) override {
        if (const FrameId count = FrameCreate(frameId, 0, VN_CRAFT_ELEMENT_CHILD_COUNT, CtlTextProc, 0, nullptr)) {
            FrameSetMouseFlags(count, 0, ~0u);
            // The number is shown in the detail pane only; a list entry shows bare pictures.
            // OnMeasure() and Show() go by this visibility and not by the style.
            FrameShow(count, (Styles() & VN_CRAFT_FORMULA_STYLE_DETAIL) != 0);
        }
        if (const FrameId image = FrameCreate(frameId, 0, VN_CRAFT_ELEMENT_CHILD_IMAGE, CtlImageListProc, 0, nullptr))
            FrameSetMouseFlags(image, 0, ~0u);
        // Show() sets a tip only on elements with the tip style, so the others have their mouse
        // flags changed in the same way as the children.
        if (!(Styles() & VN_CRAFT_FORMULA_STYLE_TIPS))
            FrameSetMouseFlags(frameId, 0, ~0u);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        // Other messages leave answered untouched and return 0. The payload here is a pointer, so
        // null is turned away too.
        if (msgId != VN_CRAFT_SHOW_MSG || !payload)
            return 0;
        Show(*(const VnCraftElementShow*)payload);
        *answered = true;
        return 1;
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result) {
            Vec2 text = {0, 0};
            const FrameId count = FrameGetChild(frameId, VN_CRAFT_ELEMENT_CHILD_COUNT);
            // A hidden number adds no width. With a shown text of 20 by 12 the element measures 36
            // by 16, without it 16 by 16.
            if (count && FrameIsShown(count))
                text = FrameMeasure(count, {m->width, m->height});
            *m->result = {text.x + ICON, std::max(ICON, text.y)};
        }
        Answer(0);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        Answer(0);
        if (!l)
            return;
        // The picture stays square and shrinks if the frame is narrower or lower than 16. In a
        // frame of 36 by 16 it stands at 20, and the number gets the 20 units to its left.
        const float side = std::min(ICON, std::min(l->width, l->height));
        if (const FrameId image = FrameGetChild(frameId, VN_CRAFT_ELEMENT_CHILD_IMAGE))
            FrameSetRect(image, {l->width - side, (l->height - side) / 2}, {side, side});
        if (const FrameId count = FrameGetChild(frameId, VN_CRAFT_ELEMENT_CHILD_COUNT))
            FrameSetRect(count, {0, 0}, {std::max(0.0f, l->width - side), l->height});
    }

private:
    void Show(const VnCraftElementShow& s) {
        if (const FrameId image = FrameGetChild(frameId, VN_CRAFT_ELEMENT_CHILD_IMAGE)) {
            // An element without a picture gives -1. The image is hidden then, and also when the
            // art didn't load, so a former element's picture doesn't stay on show.
            const int32_t index = VnElementImage(s.element);
            FrameShow(image, index >= 0 && s_images);
            if (index >= 0 && s_images)
                CtlImageListSet(image, s_images, index);
        }
        const bool enough = s.available >= s.needed;
        if (const FrameId count = FrameGetChild(frameId, VN_CRAFT_ELEMENT_CHILD_COUNT); count && FrameIsShown(count)) {
            CtlTextSetCodedText(count, TextEncodeParams(TEXT_COUNT, TEXT_PARAM_NUM1, s.needed, 0));
            CtlTextSetColor(count, enough ? COLOR_ENOUGH : COLOR_SHORT);
        }
        if (!(Styles() & VN_CRAFT_FORMULA_STYLE_TIPS))
            return;
        // ItemCliGetElementName() is asked only about elements within the table.
        const std::wstring name =
            s.element < ITEM_ELEMENTS ? ItemCliGetElementName(s.element) : TextEncode(TEXT_NO_NAME);
        // The amount and name are encoded first and then placed as one parameter inside the held
        // or short text below.
        const std::wstring cost =
            TextEncodeParams(TEXT_COST, TEXT_PARAM_NUM1, s.needed, TEXT_PARAM_CODED1, name.c_str(), 0);
        // The subtraction is reached only when available is less than needed, so it can't wrap: 50
        // needed with 30 held reports 20 short.
        UiTipSetText(frameId, 0,
                     enough ? TextEncodeParams(TEXT_HELD, TEXT_PARAM_CODED1, cost.c_str(), 0)
                            : TextEncodeParams(TEXT_SHORT, TEXT_PARAM_CODED1, cost.c_str(), TEXT_PARAM_NUM1,
                                               s.needed - s.available, 0));
    }

    // Counts living instances, not shown ones.
    static uint32_t        s_users;
    static HFrameImageList s_images;
};

uint32_t        VnCraftElement::s_users = 0;
HFrameImageList VnCraftElement::s_images = nullptr;

// ---- the formula: its elements right to left ----

class VnCraftFormula : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        // Passes on just the detail and tip styles, so the slots show numbers or tips as their
        // parent was asked to.
        const uint32_t style = (Styles() & (VN_CRAFT_FORMULA_STYLE_DETAIL | VN_CRAFT_FORMULA_STYLE_TIPS)) | 0x300;
        // The slots are created once, with their index as child code, and hidden. Show() then
        // reveals as many as the formula has ingredients.
        for (int32_t i = 0; i < (int32_t)VN_CRAFT_FORMULA_SLOTS; ++i)
            if (const FrameId slot = FrameCreate(frameId, style, i, VnCraftElementProc, 0, nullptr))
                FrameShow(slot, false);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != VN_CRAFT_SHOW_MSG || !payload)
            return 0;
        Show(*(const VnCraftFormulaShow*)payload);
        *answered = true;
        return 1;
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result) {
            Vec2 size = {0, 0};
            for (int32_t i = 0; i < (int32_t)VN_CRAFT_FORMULA_SLOTS; ++i) {
                const FrameId slot = FrameGetChild(frameId, i);
                // Hidden slots must not widen the formula, so the size covers just the ingredients
                // in use: widths add up and the tallest sets the height.
                if (!slot || !FrameIsShown(slot))
                    continue;
                const Vec2 s = FrameMeasure(slot, {m->width, m->height});
                size.x += s.x;
                size.y = std::max(size.y, s.y);
            }
            *m->result = size;
        }
        Answer(0);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        Answer(0);
        if (!l)
            return;
        // Ingredient 0 stands at the right edge and the later ones go to its left. In a width of
        // 100, slots 36 wide start at 64 and then 28.
        float right = l->width;
        for (int32_t i = 0; i < (int32_t)VN_CRAFT_FORMULA_SLOTS; ++i) {
            const FrameId slot = FrameGetChild(frameId, i);
            if (!slot || !FrameIsShown(slot))
                continue;
            const Vec2 s = FrameMeasure(slot, {l->width, l->height});
            right -= s.x;
            FrameSetRect(slot, {right, (l->height - s.y) / 2}, s);
        }
    }

private:
    void Show(const VnCraftFormulaShow& s) {
        const ItemFormula* row = s.formula < ITEM_FORMULAS ? ConstItemGetFormula(s.formula) : nullptr;
        // A missing formula has no ingredients, and a formula with more than there are slots is
        // cut to those that fit. The cut concerns the display; costs are worked out from the full
        // row elsewhere.
        const uint32_t     count = row ? std::min(row->ingredientCount, VN_CRAFT_FORMULA_SLOTS) : 0;
        for (uint32_t i = 0; i < VN_CRAFT_FORMULA_SLOTS; ++i) {
            const FrameId slot = FrameGetChild(frameId, (int32_t)i);
            if (!slot)
                continue;
            // Slots past the count are hidden again, as a formula shown earlier may have used
            // them.
            FrameShow(slot, i < count);
            if (i >= count)
                continue;
            const ItemIngredient& e = row->ingredients[i];
            // The needed amount is ingredient quantity times formula value times count: 10 with a
            // value of 5 and a count of 3 asks for 150. The cast makes the multiplication run in
            // 64 bits before it is cut to 32.
            const VnCraftElementShow show = {
                e.materialKind, Saturate((uint64_t)e.quantity * s.multiplier * s.quantity),
                VnElementCacheGetCount(e.materialKind)};
            // Points to a local, which works because the element reads it while handling the
            // message.
            FrameSendMsg(slot, VN_CRAFT_SHOW_MSG, &show, nullptr);
        }
        // The number of slots and the width of their numbers may have changed, so the old
        // measurement no longer holds.
        FrameInvalidateSize(frameId);
    }
};

// ---- the skill point cost ----

class VnSkillPointCost : public UiCtlBase {
public:
    // Works like VnCraftElement, with its own count and its own single icon; the two classes don't
    // share either.
    VnSkillPointCost() {
        if (!s_users++)
            s_icon = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, UI_ART_TEX_OP, 0, Coord2u{16, 16},
                                                 Coord2u{16, 16}, UiArtName(VN_SKILL_POINT_ART).c_str(), 1);
    }
    ~VnSkillPointCost() override {
        if (!--s_users && s_icon) {
            HandleClose(s_icon);
            s_icon = nullptr;
        }
    }
    void OnCreate(const FrameMsgCreate*) override {
        if (const FrameId text = FrameCreate(frameId, 0, VN_CRAFT_POINTS_CHILD_TEXT, CtlTextProc, 0, nullptr))
            FrameSetMouseFlags(text, 0, ~0u);
        if (const FrameId icon = FrameCreate(frameId, 0, VN_CRAFT_POINTS_CHILD_ICON, CtlImageListProc, 0, nullptr)) {
            FrameSetMouseFlags(icon, 0, ~0u);
            // Without the art the icon child stays empty, but its 16 units are still set aside in
            // OnMeasure().
            if (s_icon)
                CtlImageListSet(icon, s_icon, 0);
        }
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != VN_CRAFT_SHOW_MSG)
            return 0;
        // The payload is the cost itself and not an address, so it isn't tested for null; 0 is a
        // valid cost.
        Show((uint32_t)(uintptr_t)payload);
        *answered = true;
        return 1;
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result) {
            const FrameId text = FrameGetChild(frameId, VN_CRAFT_POINTS_CHILD_TEXT);
            // The text is never hidden by this class, so there is no visibility test as in
            // VnCraftElement.
            const Vec2    t = text ? FrameMeasure(text, {m->width, m->height}) : Vec2{0, 0};
            *m->result = {t.x + ICON, std::max(ICON, t.y)};
        }
        Answer(0);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        Answer(0);
        if (!l)
            return;
        // Same arrangement as an element: a square icon at the right, the number in what is left
        // of the width.
        const float side = std::min(ICON, std::min(l->width, l->height));
        if (const FrameId icon = FrameGetChild(frameId, VN_CRAFT_POINTS_CHILD_ICON))
            FrameSetRect(icon, {l->width - side, (l->height - side) / 2}, {side, side});
        if (const FrameId text = FrameGetChild(frameId, VN_CRAFT_POINTS_CHILD_TEXT))
            FrameSetRect(text, {0, 0}, {std::max(0.0f, l->width - side), l->height});
    }

private:
    void Show(uint32_t cost) {
        // The points are read at each call, so a change in them reaches the colour and tip only
        // when the owner sends the cost again, as VnCraftItem does on a stat change.
        const uint32_t points = CharCliStatGet(VN_CRAFT_STAT_SKILL_POINTS);
        if (const FrameId text = FrameGetChild(frameId, VN_CRAFT_POINTS_CHILD_TEXT)) {
            CtlTextSetCodedText(text, TextEncodeParams(TEXT_COUNT, TEXT_PARAM_NUM1, cost, 0));
            CtlTextSetColor(text, points < cost ? COLOR_NO_POINTS : COLOR_POINTS);
        }
        const std::wstring g = TextEncodeParams(TEXT_COST, TEXT_PARAM_NUM1, cost, TEXT_PARAM_CODED1,
                                                std::wstring(TextEncode(TEXT_SKILL_POINTS)).c_str(), 0);
        // As with the elements, the difference is taken only when the points fall short: a cost of
        // 5 with 3 points reports 2.
        UiTipSetText(frameId, 0,
                     points < cost ? TextEncodeParams(TEXT_SHORT, TEXT_PARAM_CODED1, g.c_str(), TEXT_PARAM_NUM1,
                                                      cost - points, 0)
                                   : TextEncodeParams(TEXT_HELD, TEXT_PARAM_CODED1, g.c_str(), 0));
        FrameInvalidateSize(frameId);
    }

    static uint32_t        s_users;
    static HFrameImageList s_icon;
};

uint32_t        VnSkillPointCost::s_users = 0;
HFrameImageList VnSkillPointCost::s_icon = nullptr;

// ---- the crafting entry ----

constexpr uint32_t ENTRY_GOLD_STYLE = GM_GOLD_STYLE_AFFORD | 0x300, ENTRY_POINTS_STYLE = 0x301,
                   ENTRY_QUANTITY_STYLE = 0x301;
constexpr uint32_t ENTRY_FORMULA_STYLE = VN_CRAFT_FORMULA_STYLE_TIPS | 0x300;
constexpr float    LIST_GOLD_W = 80, LIST_GOLD_H = 14, LIST_IMAGE_W = 20, LIST_IMAGE_H = 24, DETAIL_H = 155,
                   DETAIL_IMAGE = 48, DETAIL_GOLD_W = 96, DETAIL_QUANTITY_W = 170, DETAIL_ROW_H = 24, GAP = 4;

// One class serves both the list entries and the detail pane, and m_detail tells them apart.
// Recompute() finds how many can be made and then calls ShowCosts(), which passes the costs for
// one quantity to the children. Only the detail has a quantity edit and reports to the page
// whether the item can be made.
class VnCraftItem : public VnItem {
protected:
    void BuildChildren() override {
        const FrameId id = frameId;
        FrameCreate(id, ENTRY_GOLD_STYLE, VN_CRAFT_ITEM_CHILD_GOLD, GmGoldProc, 0, L"Gold");
        FrameCreate(id, ENTRY_FORMULA_STYLE | (m_detail ? VN_CRAFT_FORMULA_STYLE_DETAIL : 0),
                    VN_CRAFT_ITEM_CHILD_FORMULA, VnCraftFormulaProc, 0, L"Formula");
        // Hidden until ShowCosts() meets a formula that asks for points.
        if (const FrameId points = FrameCreate(id, ENTRY_POINTS_STYLE, VN_CRAFT_ITEM_CHILD_SKILL_POINTS,
                                               VnSkillPointCostProc, 0, L"SkillPoint"))
            FrameShow(points, false);
        if (m_detail) {
            // Hidden until Recompute() finds that more than one can be made.
            if (const FrameId edit = FrameCreate(id, ENTRY_QUANTITY_STYLE, VN_CRAFT_ITEM_CHILD_QUANTITY,
                                                 VnQuantityProc, 0, L"QuantityEdit"))
                FrameShow(edit, false);
            UiMsgSubscribe<UI_MSG_GOLD_CHANGED>(id);
        }
        UiMsgSubscribe<UI_MSG_CHAR_STAT_CHANGED>(id);
    }
    int32_t OnItemMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        switch (msgId) {
        case VN_ITEM_MSG_QUANTITY:
            if (m_detail)
                return ReplyQuantity(VN_CRAFT_ITEM_CHILD_QUANTITY, reply, answered);
            // An entry in the list has no edit and stands for one piece.
            if (reply)
                *(uint32_t*)reply = 1;
            break;
        case VN_CRAFT_ITEM_MSG_ELEMENT:
            // Skips the recount when the changed material has no part in this formula.
            if (m_itemId && Uses((uint32_t)(uintptr_t)payload))
                Recompute(false);
            break;
        case VN_CRAFT_ITEM_MSG_COUNT:
            if (reply)
                *(uint32_t*)reply = m_count;
            break;
        // Returns before answered is set, so an unknown message stays unanswered.
        default: return 0;
        }
        *answered = true;
        return 1;
    }
    void OnOtherUiMsg(uint32_t msgId, const void* payload) override {
        if (!m_itemId)
            return;
        if (UiMsgPayload<UI_MSG_GOLD_CHANGED>(msgId, payload))
            Recompute(false);
        else if (const UiMsgStat* s = UiMsgPayload<UI_MSG_CHAR_STAT_CHANGED>(msgId, payload))
            if (s->stat == VN_CRAFT_STAT_SKILL_POINTS)
                Recompute(false);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        // A new quantity changes the costs shown but not the largest count, so ShowCosts() is
        // enough. Going through Recompute() would also send the limit back to the edit that has
        // just reported.
        if (n && n->controlId == VN_CRAFT_ITEM_CHILD_QUANTITY && n->notifyId == VN_QUANTITY_NOTIFY_CHANGED &&
            m_itemId)
            ShowCosts(std::max<uint32_t>(1, (uint32_t)n->notifyData));
    }
    void Refresh(bool first) override {
        // The base class refreshes first; without an item there is no formula to look up.
        VnItem::Refresh(first);
        if (m_itemId)
            Recompute(first);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        // The detail has a fixed height. A list entry is a name line plus the cost band, but no
        // lower than its picture: a line of 14 and a band of 16 give 30, while 8 and 14 give 24.
        if (m && m->result)
            *m->result = {m->width, m_detail ? DETAIL_H : std::max(LIST_IMAGE_H, Band() + Line())};
        Answer(0);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        Answer(0);
        if (l)
            m_detail ? LayoutDetail(l->width, l->height) : LayoutEntry(l->width, l->height);
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    float Line() const { return FrameGetLineHeight(Child(VN_ITEM_CHILD_NAME)); }
    // A hidden or missing child measures 0, which LayoutCosts() takes as a sign to leave it out
    // without a gap.
    Vec2 Measured(int32_t code, float width, float height) const {
        const FrameId c = Child(code);
        return c && FrameIsShown(c) ? FrameMeasure(c, {width, height}) : Vec2{0, 0};
    }
    float Band() const {
        // Height is wanted here before the final width is known, so the children are measured with
        // 1000 by 1000 to spare.
        return std::max({LIST_GOLD_H, Line() / 2, Measured(VN_CRAFT_ITEM_CHILD_FORMULA, 1000, 1000).y,
                         Measured(VN_CRAFT_ITEM_CHILD_SKILL_POINTS, 1000, 1000).y});
    }
    // The gold at the right of a band, the formula and the skill point cost
    // to its left.
    void LayoutCosts(float right, float top, float band, float goldW, float goldH) {
        // With a right edge of 300 and gold 80 wide, the gold starts at 220 and the next piece
        // ends at 216. A formula 52 wide then starts at 164, and the skill points end at 160.
        if (const FrameId gold = Child(VN_CRAFT_ITEM_CHILD_GOLD))
            FrameSetRect(gold, {right - goldW, top + (band - goldH) / 2}, {goldW, goldH});
        right -= goldW + GAP;
        for (int32_t code : {VN_CRAFT_ITEM_CHILD_FORMULA, VN_CRAFT_ITEM_CHILD_SKILL_POINTS}) {
            // Measured against the width still free, which shrinks with each piece placed.
            const Vec2 s = Measured(code, right, band);
            if (s.x <= 0)
                continue;
            right -= s.x;
            FrameSetRect(Child(code), {right, top + (band - s.y) / 2}, s);
            right -= GAP;
        }
    }
    void LayoutEntry(float width, float height) {
        if (const FrameId selection = Child(VN_ITEM_CHILD_SELECTION))
            FrameSetRect(selection, {0, 0}, {width, height});
        if (const FrameId image = Child(VN_ITEM_CHILD_IMAGE))
            FrameSetRect(image, {0, (height - LIST_IMAGE_H) / 2}, {LIST_IMAGE_W, LIST_IMAGE_H});
        // The name takes the first line beside the picture, and the costs use the band directly
        // under it, so OnMeasure() adds the same two heights.
        const float left = LIST_IMAGE_W + GAP, line = Line();
        if (const FrameId name = Child(VN_ITEM_CHILD_NAME))
            FrameSetRect(name, {left, 0}, {std::max(0.0f, width - left), line});
        LayoutCosts(width, line, Band(), LIST_GOLD_W, LIST_GOLD_H);
    }
    void LayoutDetail(float width, float height) {
        if (const FrameId selection = Child(VN_ITEM_CHILD_SELECTION))
            FrameSetRect(selection, {0, 0}, {width, height});
        if (const FrameId image = Child(VN_ITEM_CHILD_IMAGE))
            FrameSetRect(image, {GAP, GAP}, {DETAIL_IMAGE, DETAIL_IMAGE});
        const float left = DETAIL_IMAGE + 2 * GAP;
        if (const FrameId name = Child(VN_ITEM_CHILD_NAME))
            FrameSetRect(name, {left, GAP}, {std::max(0.0f, width - left - GAP), DETAIL_IMAGE});
        // The bottom row holds the quantity edit and the costs. At a height of 155 it starts at
        // 127, and the description gets the 67 units from 56 to 123.
        const float row = std::max(0.0f, height - DETAIL_ROW_H - GAP);
        const float descTop = DETAIL_IMAGE + 2 * GAP;
        if (const FrameId desc = Child(VN_ITEM_CHILD_DESC))
            FrameSetRect(desc, {GAP, descTop}, {std::max(0.0f, width - 2 * GAP), std::max(0.0f, row - GAP - descTop)});
        // At most half the width, so that the costs keep room at the right: 170 in a pane of 400,
        // but 100 in one of 200.
        if (const FrameId edit = Child(VN_CRAFT_ITEM_CHILD_QUANTITY))
            FrameSetRect(edit, {GAP, row}, {std::min(DETAIL_QUANTITY_W, width / 2), DETAIL_ROW_H});
        LayoutCosts(width - GAP, row, DETAIL_ROW_H, DETAIL_GOLD_W, DETAIL_ROW_H);
    }
    bool Uses(uint32_t element) const {
        // A value past the elements stands for a change that may touch any of them, so each entry
        // with an item recounts.
        if (element >= ITEM_ELEMENTS)
            return true;
        const uint32_t     formula = ItemCliGetFormula(m_itemId);
        const ItemFormula* row = formula < ITEM_FORMULAS ? ConstItemGetFormula(formula) : nullptr;
        // Goes over the full ingredient list and not just the slots shown, since an ingredient
        // without a slot still limits the count.
        for (uint32_t i = 0; row && i < row->ingredientCount; ++i)
            if (row->ingredients[i].materialKind == element)
                return true;
        return false;
    }
    // Needed whenever gold, points, materials or the item change. The argument first is true for a
    // new item and makes the quantity start over.
    void Recompute(bool first) {
        const uint32_t     formula = ItemCliGetFormula(m_itemId);
        const ItemData*    data = ItemCliGetData(m_itemId);
        const uint32_t     count = VnCraftLargestCount(formula, ItemCliGetFormulaValue(m_itemId), data ? data->flags : 0,
                                                       VnGold(), CharCliStatGet(VN_CRAFT_STAT_SKILL_POINTS));
        uint32_t quantity = 1;
        if (m_detail)
            if (const FrameId edit = Child(VN_CRAFT_ITEM_CHILD_QUANTITY)) {
                // The limit is sent before the quantity is read back, so the number used below is
                // the one the edit holds under the new limit. It is never set below 1, even if
                // nothing can be made.
                FrameSendMsg(edit, VN_QUANTITY_MSG_SET_MAX, (const void*)(uintptr_t)std::max(count, 1u), nullptr);
                // There is nothing to choose when at most one can be made.
                FrameShow(edit, count > 1);
                // A new item starts at 1, and quantity already has that value here. On a later
                // recount the player's own number is kept and read back.
                if (first)
                    FrameSendMsg(edit, VN_QUANTITY_MSG_SET, (const void*)(uintptr_t)1, nullptr);
                else
                    FrameSendMsg(edit, VN_QUANTITY_MSG_GET, nullptr, &quantity);
            }
        m_count = count;
        // Costs are shown for at least one piece, so the player sees what is missing even when the
        // count is 0.
        ShowCosts(std::max(quantity, 1u));
        const bool craftable = count > 0;
        // Without first, a new item whose state equals that of the item before it would send no
        // notification and leave the page's button as it was.
        if (first || craftable != m_craftable) {
            m_craftable = craftable;
            RefreshImage();
            // The page answers this by enabling or disabling its craft button; the entries in the
            // list only refresh their picture.
            if (m_detail)
                FrameNotify(frameId, VN_ITEM_NOTIFY_AFFORDABLE, craftable ? 1 : 0, 0);
        }
    }
    void ShowCosts(uint32_t quantity) {
        const uint32_t     formula = ItemCliGetFormula(m_itemId);
        const ItemFormula* row = formula < ITEM_FORMULAS ? ConstItemGetFormula(formula) : nullptr;
        // An item without a formula row shows a price of 0.
        const uint32_t     gold = row ? VnPriceTotal(row->cost, quantity) : 0;
        if (const FrameId g = Child(VN_CRAFT_ITEM_CHILD_GOLD))
            FrameSendMsg(g, GM_GOLD_MSG_SET_VALUE, &gold, nullptr);
        if (const FrameId points = Child(VN_CRAFT_ITEM_CHILD_SKILL_POINTS)) {
            // A requirement of 0 hides the whole child, and LayoutCosts() then gives its place to
            // nothing.
            const bool shown = row && row->requirement;
            if (shown)
                FrameSendMsg(points, VN_CRAFT_SHOW_MSG, (const void*)(uintptr_t)VnPriceTotal(row->requirement, quantity),
                             nullptr);
            FrameShow(points, shown);
        }
        if (const FrameId f = Child(VN_CRAFT_ITEM_CHILD_FORMULA)) {
            // The index is passed on even if it lies past the table; VnCraftFormula::Show() then
            // finds no row and hides its slots.
            const VnCraftFormulaShow show = {formula, ItemCliGetFormulaValue(m_itemId), quantity};
            FrameSendMsg(f, VN_CRAFT_SHOW_MSG, &show, nullptr);
        }
        // Costs may have appeared, vanished or changed width, and their places depend on each
        // other.
        FrameInvalidateLayout(frameId);
    }

    // The largest count from the latest Recompute(), handed out for VN_CRAFT_ITEM_MSG_COUNT.
    uint32_t m_count = 0;
    // The state last passed on, kept so that a recount with the same outcome stays silent.
    bool     m_craftable = false;
};

// ---- the page ----

constexpr uint32_t TEXT_HELP = 975, TEXT_GOLD = 1043, TEXT_CRAFT = 972;
constexpr uint32_t HELP_STYLE = 0x40000, GOLD_INV_STYLE = 0xC000, GOLD_LABEL_STYLE = 0x10000;
constexpr uint32_t LIST_STYLE = 0x20000, LIST_PAGE_STYLE = 0x18000, DETAIL_STYLE = 0x1001;
constexpr uint32_t CRAFT_STYLE = 0x20002, EXIT_STYLE = 0x20000;

// The page links three things: the element cache, the list of offered items and the detail pane.
// Bag messages go to the cache first and then, as a changed element, to the detail and the
// entries. A selection copies an item into the detail, whose notification sets the craft button.
// Craft() takes item and quantity from the detail and collects stacks from the cache.
class VnCraft : public VnPage {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const UiMsgAccumHeader* header = create ? (const UiMsgAccumHeader*)create->createParam : nullptr;
        // Leaves before the cache is created; m_cache stays false, so OnDestroy() has nothing to
        // release.
        if (!ALWAYS_TEXT(header && header->kind == CHAR_TRANSACTION_CRAFT, "service.service == CHAR_TRANSACTION_CRAFT"))
            return;
        const UiMsgAccumScaled* service = (const UiMsgAccumScaled*)header;
        const FrameId           id = frameId;
        // Must exist before the list is filled, because the entries read their material counts
        // from it.
        VnElementCacheCreate();
        m_cache = true;
        PageInit(CHAR_TRANSACTION_CRAFT, VN_CRAFT_CHILD_MESSAGE);
        FrameCreate(id, HELP_STYLE, VN_CRAFT_CHILD_HELP, CtlTextProc, (uintptr_t)TextEncode(TEXT_HELP), L"TxtHelp");
        FrameCreate(id, GOLD_INV_STYLE, VN_CRAFT_CHILD_GOLD_INV, GmGoldProc, 0, L"GoldInv");
        if (const FrameId label = FrameCreate(id, GOLD_LABEL_STYLE, VN_CRAFT_CHILD_GOLD_LABEL, CtlTextProc,
                                              (uintptr_t)TextEncode(TEXT_GOLD), L"TxtGold"))
            CtlTextSetColor(label, GM_GOLD_COLOR);
        const CtlViewPageRecord page = {LIST_PAGE_STYLE, CtlFrameListSelectProc, 0};
        FrameCreate(id, LIST_STYLE, VN_CRAFT_CHILD_LIST, UiCtlViewProc, (uintptr_t)&page, L"ListItems");
        // Stays hidden until Select() has given it an item.
        if (const FrameId detail = FrameCreate(id, DETAIL_STYLE, VN_CRAFT_CHILD_DETAIL, VnCraftItemProc, 0, L"Detail"))
            FrameShow(detail, false);
        if (const FrameId craft = FrameCreate(id, CRAFT_STYLE, VN_CRAFT_CHILD_CRAFT, UiCtlBtnProc, 0, L"BtnCraft")) {
            CtlBtnSetCodedText(craft, TextEncode(TEXT_CRAFT));
            // Disabled until the detail reports that its item can be made.
            FrameEnable(craft, false);
        }
        if (const FrameId exit = FrameCreate(id, EXIT_STYLE, VN_CRAFT_CHILD_EXIT, UiCtlBtnProc, 0, L"BtnExit"))
            CtlBtnSetCodedText(exit, TextEncode(VN_TEXT_EXIT));
        if (!FrameIsValid(id))
            return;
        if (const FrameId list = List()) {
            // A null list counts as empty whatever its count says.
            const uint32_t count = service->list ? service->count : 0;
            for (uint32_t i = 0; i < count && FrameIsValid(id); ++i) {
                const uint32_t item = service->list[i];
                // The item id is the entry's code in the list, so a second entry with the same id
                // couldn't be told from the first; it is skipped.
                if (CtlFrameListGetItemFrameId(list, (int32_t)item)) {
                    LogMsg(LOG_WARNING, "Vendor: crafted item %u offered twice", item);
                    continue;
                }
                // Remembered so that ElementChanged() can find the entries by their codes.
                m_offered.push_back(item);
                CtlFrameListAddItem(list, 0, (int32_t)item, VnCraftItemProc, (uintptr_t)&item);
            }
        }
        if (!FrameIsValid(id))
            return;
        FrameApplyForm(id, L"VnCraft");
        UiMsgSubscribe<UI_MSG_BAG_ITEM_ADDED>(id);
        UiMsgSubscribe<UI_MSG_BAG_ITEM_REMOVED>(id);
        UiMsgSubscribe<UI_MSG_ITEM_CHANGED>(id);
    }
    void OnDestroy() override {
        // Releases the cache only if this page created it, and clearing the flag keeps a second
        // call from releasing it again.
        if (m_cache)
            VnElementCacheDestroy();
        m_cache = false;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (const UiMsgBagItem* a = UiMsgPayload<UI_MSG_BAG_ITEM_ADDED>(msgId, payload)) {
            // Entries recount only if the cache reports a change, so items that aren't materials
            // cost nothing further.
            if (Carried(a) && VnElementCacheAddItem(a->itemId))
                ElementChanged(VnElementCacheElementOf(a->itemId));
        } else if (const UiMsgBagItem* r = UiMsgPayload<UI_MSG_BAG_ITEM_REMOVED>(msgId, payload)) {
            // The element is asked for before the removal, while the cache still holds the item.
            const uint32_t element = VnElementCacheElementOf(r->itemId);
            if (Carried(r) && VnElementCacheRemoveItem(r->itemId))
                ElementChanged(element);
        } else if (const UiMsgItem* c = UiMsgPayload<UI_MSG_ITEM_CHANGED>(msgId, payload)) {
            // If the item's element differs before and after, entries using either one are
            // affected. ITEM_ELEMENTS then makes them all recount in a single pass instead of two.
            const uint32_t before = VnElementCacheElementOf(c->itemId);
            if (VnElementCacheUpdateItem(c->itemId)) {
                const uint32_t after = VnElementCacheElementOf(c->itemId);
                ElementChanged(before == after ? before : ITEM_ELEMENTS);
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
        case VN_CRAFT_CHILD_CRAFT:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Craft();
            break;
        case VN_CRAFT_CHILD_EXIT:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Close();
            break;
        case VN_CRAFT_CHILD_LIST:
            if (n->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
                // With nothing selected the pane is emptied and hidden, and the button is switched
                // off here directly instead of waiting for a notification.
                if (const FrameId detail = Child(VN_CRAFT_CHILD_DETAIL)) {
                    FrameSendMsg(detail, VN_ITEM_MSG_FORGET, nullptr, nullptr);
                    FrameShow(detail, false);
                }
                FrameEnable(Child(VN_CRAFT_CHILD_CRAFT), false);
            } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
                Select((int32_t)n->notifyData);
            } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n->notifyData &&
                       ((const FrameMsgNotify*)n->notifyData)->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICKED) {
                // Goes by way of the button, so a double click ends in the same notification as a
                // click.
                if (const FrameId craft = Child(VN_CRAFT_CHILD_CRAFT))
                    FrameSendMsg(craft, CTL_BTN_MSG_CLICK, nullptr, nullptr);
            }
            break;
        case VN_CRAFT_CHILD_DETAIL:
            // Sent by VnCraftItem::Recompute() for a new item and whenever the item becomes
            // possible or impossible to make.
            if (n->notifyId == VN_ITEM_NOTIFY_AFFORDABLE)
                FrameEnable(Child(VN_CRAFT_CHILD_CRAFT), n->notifyData != 0);
            break;
        }
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    FrameId List() const { return VnViewPage(frameId, VN_CRAFT_CHILD_LIST); }
    static bool Carried(const UiMsgBagItem* m) {
        // The second test rejects an id of 0, which would otherwise count as equal when there is
        // no player inventory.
        return m->inventoryId == VnPlayerInventoryId() && m->inventoryId && ItemCliIsCarriedBagSlot((int)m->bagSlot);
    }
    void Select(int32_t code) {
        const FrameId entry = CtlFrameListGetItemFrameId(List(), code);
        const FrameId detail = Child(VN_CRAFT_CHILD_DETAIL);
        // Without an entry or a pane the detail keeps what it had.
        if (!entry || !detail)
            return;
        uint32_t item = 0;
        FrameSendMsg(entry, VN_ITEM_MSG_GET_INFO, nullptr, &item);
        // The item is set before the pane is shown, so the former item doesn't come into view.
        FrameSendMsg(detail, VN_ITEM_MSG_SET, (const void*)(uintptr_t)item, nullptr);
        FrameShow(detail, true);
    }
    // Every entry whose formula uses the element (41: any) counts again.
    void ElementChanged(uint32_t element) {
        const void* value = (const void*)(uintptr_t)element;
        // The detail isn't part of m_offered and has to be told separately.
        if (const FrameId detail = Child(VN_CRAFT_CHILD_DETAIL))
            FrameSendMsg(detail, VN_CRAFT_ITEM_MSG_ELEMENT, value, nullptr);
        for (uint32_t item : m_offered) {
            if (!FrameIsValid(frameId))
                return;
            // Entries are looked up again by code each time, so one that no longer has a frame is
            // passed over.
            if (const FrameId entry = CtlFrameListGetItemFrameId(List(), (int32_t)item))
                FrameSendMsg(entry, VN_CRAFT_ITEM_MSG_ELEMENT, value, nullptr);
        }
    }
    void Refuse(const char* why, uint32_t value, bool box) {
        LogMsg(LOG_WARNING, "Vendor: craft refused: %s (%u)", why, value);
        // A box appears only for too many stacks, which the player can put right by merging them;
        // the other refusals are just logged.
        if (!box)
            return;
        if (const FrameId old = Child(m_boxCode))
            FrameDestroy(old);
        UiMessageBoxCreate(frameId, m_boxCode, TextEncode(VN_TEXT_TOO_MANY_STACKS), false, false);
    }
    void Craft() {
        const FrameId detail = Child(VN_CRAFT_CHILD_DETAIL);
        uint32_t      item = 0, quantity = 0;
        if (detail) {
            FrameSendMsg(detail, VN_ITEM_MSG_GET_ID, nullptr, &item);
            FrameSendMsg(detail, VN_ITEM_MSG_QUANTITY, nullptr, &quantity);
        }
        if (!ALWAYS_TEXT(item, "itemId"))
            return;
        // A missing answer leaves quantity at 0, which is treated as 1.
        quantity = std::max(quantity, 1u);
        const ItemFormula* row = Formula(ItemCliGetFormula(item));
        if (!row)
            return;
        // The formula value scales the materials but not the gold. A value of 5 and a quantity of
        // 3 give 15 units, so an ingredient of 10 needs 150.
        const uint64_t units = (uint64_t)ItemCliGetFormulaValue(item) * quantity;
        const uint64_t gold = (uint64_t)row->cost * quantity;
        // Quantities travel as bytes; a cost past 32 bits is never asked.
        if (quantity > VN_BUY_MAX_QUANTITY || gold > 0xFFFFFFFFu) {
            Refuse("quantity or gold", quantity, false);
            return;
        }
        std::vector<uint32_t> given;
        for (uint32_t e = 0; e < row->ingredientCount; ++e) {
            // The stacks are named without amounts, so the sum may go past the need: stacks of 40,
            // 60 and 100 for a need of 150 are all given.
            const uint64_t need = units * row->ingredients[e].quantity;
            uint64_t       sum = 0;
            int32_t        cursor = 0;
            // A negative cursor marks the end of the cache's stacks. The size test lets the list
            // grow to one past the limit, which is how the check below notices that it was
            // exceeded.
            while (sum < need && cursor >= 0 && given.size() <= CHAR_MAX_TRANSACT_ITEM_COUNT) {
                const uint32_t stack = VnElementCacheNextItem(row->ingredients[e].materialKind, &cursor);
                if (!stack)
                    break;
                given.push_back(stack);
                sum += ItemCliGetQuantity(stack);
            }
            // Comes before the test for a shortage, because a loop stopped by the limit may also
            // have too small a sum and would be reported as lacking materials.
            if (given.size() > CHAR_MAX_TRANSACT_ITEM_COUNT) {
                Refuse("too many stacks", (uint32_t)given.size(), true);
                return;
            }
            // Stops the whole craft at the first ingredient that can't be covered, before anything
            // is sent.
            if (sum < need) {
                Refuse("materials short", row->ingredients[e].materialKind, false);
                return;
            }
        }
        // The quantity made rides along only when it is not the item's own
        // (it makes the request one that carries a byte per stack).
        Issued(CharCliTransactItems(CHAR_TRANSACTION_CRAFT, (uint32_t)gold, (unsigned)given.size(), given.data(),
                                    nullptr, 0, 1, &item, quantity == ItemCliGetQuantity(item) ? nullptr : &quantity));
    }

    // The offered ids in list order, without duplicates.
    std::vector<uint32_t> m_offered;
    // True from the creation of the element cache until OnDestroy().
    bool                  m_cache = false;
};

}  // namespace vendor

using namespace vendor;

int32_t VnElementImage(uint32_t element) {
    // The last three pictures lie in the art in the other order.
    if (element < 38)
        return (int32_t)element;
    // Mirrors the end of the range around 39: element 38 gives 40, 39 gives 39 and 40 gives 38.
    // Past the table the result is -1, which hides the picture.
    return element < ITEM_ELEMENTS ? (int32_t)(78 - element) : -1;
}

// The smallest of what gold, points and each material allow, rounded down, and then capped. With
// 1000 gold at 100, 5 points at 1 and 180 of a material at 50 each, the limits are 10, 5 and 3, so
// 3 can be made.
uint32_t VnCraftLargestCount(uint32_t formula, uint32_t multiplier, uint32_t itemFlags, uint32_t gold,
                             uint32_t skillPoints) {
    const ItemFormula* row = formula < ITEM_FORMULAS ? ConstItemGetFormula(formula) : nullptr;
    // With an unknown formula or a multiplier of 0 nothing can be made, and callers show the item
    // as not craftable.
    if (!row || !multiplier)
        return 0;
    // Starts at the highest value, so a formula without gold or points isn't limited by them.
    uint32_t count = 0xFFFFFFFFu;
    if (row->cost)
        count = std::min(count, gold / row->cost);
    if (row->requirement)
        count = std::min(count, skillPoints / row->requirement);
    for (uint32_t i = 0; i < row->ingredientCount; ++i) {
        // Nothing divides by a zero cost: such a formula makes nothing.
        const uint64_t per = (uint64_t)multiplier * row->ingredients[i].quantity;
        if (!per)
            return 0;
        // The minimum is taken in 64 bits, and as count is one of its two operands the result fits
        // the cast.
        count = (uint32_t)std::min<uint64_t>(count, VnElementCacheGetCount(row->ingredients[i].materialKind) / per);
    }
    // Tested first, so an item with both flags is still made one at a time.
    if (itemFlags & ITEM_FLAG_SINGLE_CRAFT)
        return std::min(count, 1u);
    return std::min(count, (itemFlags & ITEM_FLAG_STACKABLE) ? STACK_CAP : SINGLE_CAP);
}

int32_t VnCraftProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnCraft>(hdr, payload, reply);
}

int32_t VnCraftItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // Used for the entries of the list as well as for the page's detail pane.
    return UiCtlInstanceProc<VnCraftItem>(hdr, payload, reply);
}

int32_t VnCraftFormulaProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnCraftFormula>(hdr, payload, reply);
}

int32_t VnCraftElementProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnCraftElement>(hdr, payload, reply);
}

int32_t VnSkillPointCostProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnSkillPointCost>(hdr, payload, reply);
}
