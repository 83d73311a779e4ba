/*
 * Shows tips made of a title and a description for item elements, items, PvP items and unlocks,
 * with variants for a value, a pair of items and a stack size. One class template serves them:
 * Read checks the record, OnCreate makes the text children and subscribes if the tip follows an
 * item, and Build fetches the texts and hands them to the children. Item changes run Build again,
 * while a removal sets a flag that freezes the texts. OnMeasure and OnLayout walk the same
 * children from top to bottom and must agree on the gaps. The attach functions at the end pair
 * each record type with its proc.
 */
#include "vx/ui/game/gmtipitem.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/text/text.h"
#include "vx/account/acctcliapi.h"
#include "vx/agentview/avapi.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/const/constitem.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/uictlbase.h"

#include <algorithm>

namespace {

// The texts size themselves for the tip and let the mouse through.
constexpr uint32_t TIP_ITEM_TEXT_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_MEASURE;
static_assert(TIP_ITEM_TEXT_STYLE == 768, "the item tip texts' style");
constexpr int32_t  TIP_ITEM_TITLE_TEXT_STYLE = 7;
// Each placed text uses up its height from the top of the rectangle, so the next one lands below
// it.
constexpr uint32_t TIP_ITEM_PLACE = FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_V;
static_assert(TIP_ITEM_PLACE == 276, "the item tip's placement flags");

// The kind is fixed at compile time and decides how Read takes the record apart, which children
// exist and what m_second means.
enum class TipKind { Element, Item, Value, Pair, Stack };

// One title and description; the pair tip has two.
struct TipTexts {
    TArray<wchar_t> name, desc;
};

// Clears the target before reading, so coded must not point into out. The copy ends with exactly
// one terminator and frees the caller from the lifetime of the source pointer.
void TipItemCopy(TArray<wchar_t>* out, const wchar_t* coded) {
    out->Clear();
    // A missing description shows the empty text, so the tip stays valid markup.
    if (!coded || !*coded)
        coded = TextEncode(GM_TIP_TEXT_EMPTY);
    while (*coded)
        out->Add(*coded++);
    out->Add(0);
}


template <TipKind K>
class ItemTip : public UiCtlBase {
public:
    // The children must exist before Build, because Set looks them up by code. When Read fails
    // there are no children and no subscriptions; OnLayout then places nothing and OnMeasure gives
    // a size of 0 by 0.
    void OnCreate(const FrameMsgCreate* create) override {
        if (!Read(create ? (const void*)create->createParam : nullptr)) {
            LogMsg(LOG_WARNING, "Item tip: frame %u has no valid item; its tip stays empty", frameId);
            return;
        }
        CreateText(GM_TIP_ITEM_CHILD_TITLE, true);
        CreateText(GM_TIP_ITEM_CHILD_DESC, false);
        if constexpr (K == TipKind::Pair) {
            CreateText(GM_TIP_ITEM_CHILD_TITLE_B, true);
            CreateText(GM_TIP_ITEM_CHILD_DESC_B, false);
        }
        if constexpr (K == TipKind::Stack) {
            // A stack size of 0 gets no line; Build makes the same test before it calls
            // SetStackLine, which divides by this number.
            if (m_second)
                CreateText(GM_TIP_ITEM_CHILD_STACK, false);
        }
        if constexpr (K != TipKind::Element) {
            // PvP items and unlocks use the Item kind too, but have no live item to follow.
            if (m_followsItem) {
                UiMsgSubscribe<UI_MSG_ITEM_CHANGED>(frameId);
                UiMsgSubscribe<UI_MSG_BAG_ITEM_REMOVED>(frameId);
            }
        }
        Build();
    }

    // A change rebuilds the texts only if Shows accepts the item. A removal only sets a flag, so
    // that later changes no longer read the record.
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)reply, (void)answered;
        if (const UiMsgItem* changed = UiMsgPayload<UI_MSG_ITEM_CHANGED>(msgId, payload)) {
            if (Shows(changed->itemId))
                Build();
        } else if (const UiMsgBagItem* removed = UiMsgPayload<UI_MSG_BAG_ITEM_REMOVED>(msgId, payload)) {
            // The record may be freed now: the texts shown stay as they are.
            if (removed->itemId && removed->itemId == m_id)
                m_goneA = true;
            // Only a pair tip holds an item id in m_second. For the other kinds it is a number
            // that could happen to equal the removed id.
            if constexpr (K == TipKind::Pair) {
                if (removed->itemId && removed->itemId == m_second)
                    m_goneB = true;
            }
        }
        return 0;
    }

    // The rectangle m shrinks from the top with every Place and inset, so the order of the calls
    // is the order on screen.
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l) {
            Answer(0);
            return;
        }
        FrameRectF m = {0, 0, l->width, l->height};
        Place(GM_TIP_ITEM_CHILD_TITLE, &m);
        FrameMarginsInset(GM_TIP_ITEM_GAP, FRAME_MARGINS_TOP, &m);
        Place(GM_TIP_ITEM_CHILD_DESC, &m);
        if constexpr (K == TipKind::Pair) {
            // Half a line separates the two items; OnMeasure adds the same gap, or the tip's
            // height would not fit its contents.
            FrameMarginsInset(FrameGetLineHeight(frameId) / 2, FRAME_MARGINS_TOP, &m);
            Place(GM_TIP_ITEM_CHILD_TITLE_B, &m);
            FrameMarginsInset(GM_TIP_ITEM_GAP, FRAME_MARGINS_TOP, &m);
            Place(GM_TIP_ITEM_CHILD_DESC_B, &m);
        }
        if constexpr (K == TipKind::Stack) {
            FrameMarginsInset(FrameGetLineHeight(frameId), FRAME_MARGINS_TOP, &m);
            Place(GM_TIP_ITEM_CHILD_STACK, &m);
        }
        Answer(0);
    }

    // The frame system measures a tip as it opens with nothing offered (0):
    // the tip's own limit then stands alone.
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result) {
            Answer(0);
            return;
        }
        // The offered width can narrow the tip but not widen it past GM_TIP_ITEM_WIDTH.
        const float limit = m->width > 0 ? std::min(m->width, GM_TIP_ITEM_WIDTH) : GM_TIP_ITEM_WIDTH;
        Vec2 size = MeasurePair(GM_TIP_ITEM_CHILD_TITLE, GM_TIP_ITEM_CHILD_DESC, limit, m->height);
        if constexpr (K == TipKind::Pair) {
            const float gap = FrameGetLineHeight(frameId) / 2;
            const Vec2 b = MeasurePair(GM_TIP_ITEM_CHILD_TITLE_B, GM_TIP_ITEM_CHILD_DESC_B, limit, Left(m->height, size.y + gap));
            // The gap counts only if the second item has height, so an empty second half does not
            // make the tip taller.
            if (b.y > 0) {
                size.x = std::max(size.x, b.x);
                size.y += gap + b.y;
            }
        }
        if constexpr (K == TipKind::Stack) {
            if (const FrameId stack = FrameGetChild(frameId, GM_TIP_ITEM_CHILD_STACK)) {
                const float line = FrameGetLineHeight(frameId);
                const Vec2 s = FrameMeasure(stack, Vec2{limit, Left(m->height, size.y + line)});
                size.x = std::max(size.x, s.x);
                size.y += line + s.y;
                // Left offers at least 1 even when the height is used up, so the sum can exceed
                // the offer. With 100 offered and 100 already used, the stack line would push the
                // total past 100; it is cut back here.
                if (m->height > 0)
                    size.y = std::min(size.y, m->height);
            }
        }
        *m->result = Vec2{std::min(size.x, limit), size.y};
        Answer(0);
    }

private:
    // What the record names, checked against its table before any row is read.
    bool Read(const void* param) {
        if (!param)
            return false;
        if constexpr (K == TipKind::Element) {
            m_id = ((const GmTipElementCreate*)param)->element;
            // The range test comes first, so the table is not asked for an element past its end.
            return m_id < ITEM_ELEMENTS && ConstItemGetElement(m_id);
        } else if constexpr (K == TipKind::Item) {
            const GmTipItemCreate* r = (const GmTipItemCreate*)param;
            // The mode decides what the id is checked against. Item id 0 is refused, whereas 0 is
            // a valid index for PvP items and unlocks.
            m_mode = r->mode, m_id = r->id, m_flags = r->flags;
            switch (m_mode) {
            case GM_TIP_ITEM_MODE_ITEM: m_followsItem = true; return m_id && ItemCliValidate(m_id);
            case GM_TIP_ITEM_MODE_PVP: return m_id < ITEM_PVP_ITEM_COUNT;
            case GM_TIP_ITEM_MODE_UNLOCK: return m_id < ITEM_PVP_UNLOCK_COUNT;
            default: return false;
            }
        } else {
            const uint32_t* w = (const uint32_t*)param;
            // The three record types are read as plain words below, so each must keep the order
            // item, second word, flags; the assertion holds their size at three words.
            static_assert(sizeof(GmTipItemValueCreate) == 12 && sizeof(GmTipItemPairCreate) == 12 &&
                              sizeof(GmTipItemStackCreate) == 12,
                          "item, second word, flags");
            m_id = w[0], m_second = w[1], m_flags = w[2];
            m_followsItem = true;
            if (!m_id || !ItemCliValidate(m_id))
                return false;
            if constexpr (K == TipKind::Pair)
                return m_second && ItemCliValidate(m_second);
            // A value or stack size may be any number, 0 included; only items are checked.
            return true;
        }
    }

    // Decides whether a changed item calls for a rebuild. An item once marked as gone no longer
    // counts, even if a message names its id again.
    bool Shows(uint32_t itemId) const {
        if (!m_followsItem || !itemId)
            return false;
        if (itemId == m_id && !m_goneA)
            return true;
        return K == TipKind::Pair && itemId == m_second && !m_goneB;
    }

    // If creation fails the child is simply absent; Set, Place and the measuring code each test
    // for that.
    void CreateText(int32_t code, bool title) {
        const FrameId text = FrameCreate(frameId, TIP_ITEM_TEXT_STYLE, code, CtlTextMlProc, 0, nullptr);
        if (!text || !FrameIsValid(text))
            return;
        FrameSetMouseFlags(text, 0, ~0u);
        if (title)
            FrameSetTextStyle(text, TIP_ITEM_TITLE_TEXT_STYLE);
    }

    void Set(int32_t code, const TArray<wchar_t>& coded) {
        if (const FrameId text = FrameGetChild(frameId, code))
            CtlTextMlSetCodedText(text, coded.Ptr());
    }

    // The item's texts now; a gone item keeps the ones it shows.
    void ItemTexts(uint32_t itemId, uint32_t count, TipTexts* out, uint32_t owner = 0) {
        // Both pointers start as null, so a text that is not supplied ends up as the empty text in
        // TipItemCopy.
        const wchar_t* name = nullptr;
        const wchar_t* desc = nullptr;
        ItemCliGetNameDesc(itemId, m_flags, count, owner, &name, &desc);
        TipItemCopy(&out->name, name);
        TipItemCopy(&out->desc, desc);
    }

    // Runs at creation and after each change to a shown item. An early return leaves the children
    // with the texts they already have.
    void Build() {
        TipTexts a;
        if constexpr (K == TipKind::Element) {
            const ItemElement* row = ConstItemGetElement(m_id);
            if (!row)
                return;
            TipItemCopy(&a.name, TextEncode(row->text));
            // The low bit of kind picks one of two consecutive texts: kind 2 takes the first, kind
            // 3 the second.
            TipItemCopy(&a.desc, TextEncode(GM_TIP_TEXT_ELEMENT + (row->kind & 1)));
        } else if constexpr (K == TipKind::Item) {
            if (m_mode == GM_TIP_ITEM_MODE_ITEM) {
                // The item is validated again on every build, since it may have gone since Read
                // accepted it.
                if (m_goneA || !ItemCliValidate(m_id))
                    return;
                // The owner's level is looked up only when the tip's style asks for it; otherwise
                // 0 is passed, the same number an unknown owner gives.
                ItemTexts(m_id, 0, &a, (Styles() & GM_TIP_ITEM_STYLE_OWNER) ? GmTipItemOwnerLevel(m_id) : 0);
            } else if (m_mode == GM_TIP_ITEM_MODE_PVP) {
                const wchar_t* name = nullptr;
                const wchar_t* desc = nullptr;
                ItemCliPvpItemGetName(m_id, m_flags, &name, &desc);
                TipItemCopy(&a.name, name);
                TipItemCopy(&a.desc, desc);
            } else {
                TArray<wchar_t> name, desc;
                AccountCliUnlockGetText(m_id, m_flags, &name, &desc);
                // An empty array is passed on as null, so its storage is not read and the empty
                // text takes its place.
                TipItemCopy(&a.name, name.Count() ? name.Ptr() : nullptr);
                TipItemCopy(&a.desc, desc.Count() ? desc.Ptr() : nullptr);
            }
        } else {
            // The two halves of a pair are tested apart, so when one item is gone the other still
            // follows its changes.
            if (!m_goneA && ItemCliValidate(m_id)) {
                // Only the value tip passes its second word as the count; pair and stack tips pass
                // 0.
                ItemTexts(m_id, K == TipKind::Value ? m_second : 0, &a);
                Set(GM_TIP_ITEM_CHILD_TITLE, a.name);
                Set(GM_TIP_ITEM_CHILD_DESC, a.desc);
                if constexpr (K == TipKind::Stack) {
                    if (m_second)
                        SetStackLine(a.name);
                }
            }
            if constexpr (K == TipKind::Pair) {
                if (!m_goneB && ItemCliValidate(m_second)) {
                    TipTexts b;
                    ItemTexts(m_second, 0, &b);
                    Set(GM_TIP_ITEM_CHILD_TITLE_B, b.name);
                    Set(GM_TIP_ITEM_CHILD_DESC_B, b.desc);
                }
            }
            return;
        }
        Set(GM_TIP_ITEM_CHILD_TITLE, a.name);
        Set(GM_TIP_ITEM_CHILD_DESC, a.desc);
    }

    // With a full stack or more: how many full stacks; else the stack size.
    void SetStackLine(const TArray<wchar_t>& name) {
        const uint32_t quantity = ItemCliGetQuantity(m_id);
        TArray<wchar_t> line;
        // The caller ensures m_second is not 0. The division drops the remainder: 600 items at 250
        // a stack give 2 full stacks, while 100 items take the other text, which names only the
        // 250.
        if (quantity >= m_second)
            TextEncodeParamsToBuffer(&line, GM_TIP_TEXT_STACKS, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_NUM1,
                                     quantity / m_second, TEXT_PARAM_NUM1 + 1, m_second, 0);
        else
            TextEncodeParamsToBuffer(&line, GM_TIP_TEXT_STACK_OF, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_NUM1,
                                     m_second, 0);
        Set(GM_TIP_ITEM_CHILD_STACK, line);
    }

    void Place(int32_t code, FrameRectF* m) {
        if (const FrameId child = FrameGetChild(frameId, code))
            FrameMarginsPlace(child, TIP_ITEM_PLACE, m, nullptr);
    }

    // Height left after used. Since 0 means unbounded, a bounded height never drops below 1: 300
    // less 40 gives 260, but 100 less 120 gives 1, not 0.
    static float Left(float available, float used) {
        if (available <= 0)
            return 0;  // unbounded stays unbounded
        return std::max(available - used, 1.0f);
    }

    // A title and its description; the gap only when the description has height.
    Vec2 MeasurePair(int32_t titleCode, int32_t descCode, float width, float height) {
        const FrameId title = FrameGetChild(frameId, titleCode);
        const FrameId desc = FrameGetChild(frameId, descCode);
        // The title is measured first because its height and the gap reduce what the description
        // is offered.
        const Vec2 t = title ? FrameMeasure(title, Vec2{width, height}) : Vec2{0, 0};
        const Vec2 d = desc ? FrameMeasure(desc, Vec2{width, Left(height, t.y + GM_TIP_ITEM_GAP)}) : Vec2{0, 0};
        Vec2 size = t;
        if (d.y > 0) {
            size.y += GM_TIP_ITEM_GAP + d.y;
            // The wider of the two texts sets the width; the heights add up.
            size.x = std::max(size.x, d.x);
        }
        return size;
    }

    uint32_t m_mode = GM_TIP_ITEM_MODE_ITEM;
    // An element, item, PvP item or unlock id, depending on the kind and m_mode.
    uint32_t m_id = 0;
    uint32_t m_second = 0;  // the second item, the value or the stack size
    uint32_t m_flags = 0;
    bool     m_followsItem = false;
    // Set when the first or second item leaves its bag and not cleared again for the life of the
    // tip.
    bool     m_goneA = false, m_goneB = false;
};

}  // namespace

// Finds the agent whose inventory holds the item and returns its level. The result is 0 if the
// item is invalid, is in no inventory, or has an owner that is not found or has no known level.
uint32_t GmTipItemOwnerLevel(uint32_t itemId) {
    const uint32_t inventory = ItemCliValidate(itemId) ? ItemCliGetInventoryId(itemId) : 0;
    if (!inventory)
        return 0;
    AgentId agent = 0;
    // The player's inventory id is asked for only once it is known to exist. Any other inventory
    // is looked for among the active heroes, with the cursor starting at 0.
    if (ItemCliHasPlayerInventory() && inventory == ItemCliGetPlayerInventoryId()) {
        agent = CharCliAgentGetControlled();
    } else {
        unsigned cursor = 0;
        while (const CharHeroActive* hero = CharCliHeroEnum(&cursor)) {
            if (hero->inventoryId == inventory) {
                agent = hero->agent;
                break;
            }
        }
    }
    // The owner may have no character in the view; its level is read only after this check.
    if (!agent || !AvCharExists(agent))
        return 0;
    const uint8_t level = AvCharGetLevel(agent);
    return level == GM_TIP_ITEM_NO_LEVEL ? 0 : level;
}

namespace {

// The size comes from Record, so the type must be the one that proc reads back in Read. Passing a
// record with the wrong proc would still compile, which is why callers go through the typed
// functions below.
template <class Record>
void TipItemAttach(FrameId frameId, uint32_t tipStyles, FrameProc proc, const Record& record) {
    FrameSetTip(frameId, tipStyles, proc, (uintptr_t)&record, (uint32_t)sizeof(record));
}

}  // namespace

int32_t GmTipElementProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ItemTip<TipKind::Element>, UiCtlTipProc>(hdr, payload, reply);
}

int32_t GmTipItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ItemTip<TipKind::Item>, UiCtlTipProc>(hdr, payload, reply);
}

int32_t GmTipItemValueProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ItemTip<TipKind::Value>, UiCtlTipProc>(hdr, payload, reply);
}

int32_t GmTipItemPairProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ItemTip<TipKind::Pair>, UiCtlTipProc>(hdr, payload, reply);
}

int32_t GmTipItemStackProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ItemTip<TipKind::Stack>, UiCtlTipProc>(hdr, payload, reply);
}

void GmTipElementAttach(FrameId frameId, uint32_t tipStyles, const GmTipElementCreate& record) {
    TipItemAttach(frameId, tipStyles, GmTipElementProc, record);
}

void GmTipItemAttach(FrameId frameId, uint32_t tipStyles, const GmTipItemCreate& record) {
    TipItemAttach(frameId, tipStyles, GmTipItemProc, record);
}

void GmTipItemValueAttach(FrameId frameId, uint32_t tipStyles, const GmTipItemValueCreate& record) {
    TipItemAttach(frameId, tipStyles, GmTipItemValueProc, record);
}

void GmTipItemPairAttach(FrameId frameId, uint32_t tipStyles, const GmTipItemPairCreate& record) {
    TipItemAttach(frameId, tipStyles, GmTipItemPairProc, record);
}

void GmTipItemStackAttach(FrameId frameId, uint32_t tipStyles, const GmTipItemStackCreate& record) {
    TipItemAttach(frameId, tipStyles, GmTipItemStackProc, record);
}
