/*
 * Shows the account's mercenary slots as a strip of portraits with a preview, and lets the player
 * fill or clear the selected one. Roster owns the selected slot, the chosen chatter and the
 * buttons; it sends slots and counts down to Picker and Preview as messages, and clicks travel
 * back from Portrait through the list to Picker and then Roster. The children keep no hero data:
 * each redraw reads it again through Filled. The picker needs its count before it can select or
 * refresh, and each request to the character client is followed by Roster::Changed.
 */
#include "vx/ui/game/gmmercenaryroster.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/account/acctcliapi.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/composite/cpsapi.h"
#include "vx/const/programmer/constchar.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/mission/mscli.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/dialog/dlgnameconfirm.h"
#include "vx/ui/game/controls/gmctlsklistgroup.h"
#include "vx/ui/game/gmdoll.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

namespace gmmercenaryroster {

enum : TextId {
    TEXT_LITERAL = 8,
    TEXT_CANCEL = 24,
    TEXT_RANDOM = 93650,
    TEXT_APPLY = 93651,
    TEXT_NAME_IN_USE = 93733,
    TEXT_EMPTY = 93734,
};
// The index into this table is what CharCliMercenarySet receives; the ids only supply the text
// shown. They do not ascend throughout, so sorting them would put a text beside another chatter's
// number.
constexpr uint32_t CHATTER_TEXTS[GM_MERC_CHATTERS] = {93735, 93751, 93767, 93783, 93799, 93815, 93831,
                                                       93847, 93863, 93879, 93927, 93943, 93895, 93911};

constexpr uint32_t STYLE_BUTTON = 0x20300, STYLE_TEXT = 0x300, STYLE_SPINNER = 0x8000;
constexpr uint32_t STYLE_PREVIEW = 0x1040, STYLE_CONFIRM = 0x30;
constexpr uint32_t STYLE_PORTRAIT = DOLL_STYLE_BACKGROUND;
constexpr uint32_t COLOR_PORTRAIT = 0xFF100060, COLOR_PORTRAIT_SELECTED = 0xFFF0D050, COLOR_PREVIEW = 0xFF808080;
constexpr uint32_t MOUSE_PREVIEW = 9;
constexpr uint32_t TIMER_FADE = 0;
// A dye entry's material when it names none, in the preview.
constexpr uint32_t PREVIEW_DEFAULT_MATERIAL = 43;
// Preview equipment: slots 2 to 6 always, 7 and 8 with these display flags.
constexpr uint32_t EQUIP_FIRST = 2, EQUIP_LAST_PLAIN = 6, EQUIP_SLOT_7 = 7, EQUIP_SLOT_8 = 8;
constexpr uint32_t SHOW_SLOT_7 = 0x10, SHOW_SLOT_8 = 0x40;
constexpr unsigned LAYER_BORDER = 8, LAYER_BORDER_SELECTED = 9;
constexpr float    BORDER_GROW = 4;
constexpr Coord2u  BORDER_DIMS = {32, 32};

// ---- the slots as the character client holds them -------------------------------

uint32_t HeroOf(uint32_t slot) { return ConstCharGetMercenaryHero(slot < GM_MERC_SLOTS ? slot : 0); }

// The pooled hero of a filled slot; null when empty or not pooled.
const CharHeroData* Filled(uint32_t slot) {
    // Checked before HeroOf, which would otherwise answer a bad slot with slot 0's hero. A hero
    // whose playerLook is 0 counts as empty.
    if (slot >= GM_MERC_SLOTS)
        return nullptr;
    const CharHeroData* data = CharCliHeroGetData(HeroOf(slot));
    return data && data->playerLook ? data : nullptr;
}

// A frame that is 0 or no longer valid is skipped, so callers can pass on a portrait lookup that
// found nothing. Portrait selection messages go this way too.
void Doll(FrameId frameId, uint32_t msgId, const void* payload) {
    if (frameId && FrameIsValid(frameId))
        FrameSendMsg(frameId, msgId, payload, nullptr);
}

void Background(FrameId frameId, uint32_t argb) {
    // The colour is taken apart from 0xAARRGGBB: 0xFF100060 becomes 0x10, 0x00, 0x60 and then
    // 0xFF.
    const GmDollBackgroundColor c = {(uint8_t)(argb >> 16), (uint8_t)(argb >> 8), (uint8_t)argb,
                                     (uint8_t)(argb >> 24), 0};
    Doll(frameId, DOLL_MSG_SET_BACKGROUND, &c);
}

// A hero's five worn looks (composite id low, material high) and dyes.
void SendLooks(FrameId frameId, const CharHeroData& hero, uint32_t emptyMaterial) {
    for (unsigned i = 0; i < CHAR_HERO_LOOKS; ++i) {
        const uint32_t look = hero.looks[i];
        // A zero low half means nothing is worn there. For 0x002B0123 the item id is 0x0123 and
        // the material 0x2B, which is 43; 0x00000123 names no material and takes emptyMaterial, 0
        // for portraits and PREVIEW_DEFAULT_MATERIAL in the preview.
        if (!(look & 0xFFFF))
            continue;
        const uint32_t material = look >> 16;
        const GmDollItem item = {look & 0xFFFF, hero.dyes[i], material ? material : emptyMaterial};
        Doll(frameId, DOLL_MSG_SET_ITEM, &item);
    }
}

// A linear fade driven by the frame's timer.
struct Fade {
    float duration = GM_MERC_FADE_SECONDS, elapsed = 0, from = 0, to = 1;
    bool  running = false;

    void Start(FrameId frameId) {
        duration = GM_MERC_FADE_SECONDS, elapsed = 0, from = 0, to = 1;
        running = true;
        // A timer left from a fade still running is dropped first, so a restart does not leave two
        // ticking.
        FrameKillTimer(frameId, TIMER_FADE);
        FrameSetTimer(frameId, TIMER_FADE, GM_MERC_FADE_STEP);
    }
    // The value after elapsed more seconds; restarts the timer until done.
    float Step(FrameId frameId, float seconds) {
        elapsed += seconds;
        // Clamped so the last value is exactly the target, however late the tick comes. With
        // running false no further timer is set, and the owners ignore a stray tick.
        if (elapsed >= duration) {
            elapsed = duration;
            running = false;
        }
        // A quarter of the duration gives 0 + (1 - 0) * 0.25 = 0.25. A duration of 0 counts as
        // finished instead of dividing by zero.
        const float value = from + (to - from) * (duration > 0 ? elapsed / duration : 1);
        if (running)
            FrameSetTimer(frameId, TIMER_FADE, GM_MERC_FADE_STEP);
        return value;
    }
};

// ---- a portrait -------------------------------------------------------------------

class Portrait : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        m_slot = create ? (uint32_t)create->createParam : 0;
        const FrameId id = frameId;
        FrameAddClass(id, GmDollProc, 0);
        Background(id, COLOR_PORTRAIT);
        const GmDollInteraction still = {0, 0, 0};
        Doll(id, DOLL_MSG_SET_INTERACTION, &still);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (msgId == GM_MERC_PORTRAIT_MSG_SELECT && payload) {
            *answered = true;
            const bool selected = *(const uint32_t*)payload != 0;
            if (selected != m_selected) {
                m_selected = selected;
                Background(frameId, selected ? COLOR_PORTRAIT_SELECTED : COLOR_PORTRAIT);
                // Both layers are cleared because the state decides which one OnPaint fills; the
                // other must not keep its old border.
                FrameClearContentLayers(frameId, (1u << LAYER_BORDER) | (1u << LAYER_BORDER_SELECTED));
            }
        } else if (msgId == GM_MERC_PORTRAIT_MSG_IS_SELECTED && reply) {
            *answered = true;
            *(uint32_t*)reply = m_selected;
        }
        return 0;
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        if (!p)
            return;
        // Only layers asked for in layerFlags are painted. The selected border reaches BORDER_GROW
        // past each edge, so it is 8 wider and 8 taller than the frame.
        if (m_selected && (p->layerFlags & (1u << LAYER_BORDER_SELECTED))) {
            const FrameRectF grown = {p->frame.x0 - BORDER_GROW, p->frame.y0 - BORDER_GROW,
                                      p->frame.x1 + BORDER_GROW, p->frame.y1 + BORDER_GROW};
            UiArtAddNineGridEven(frameId, grown, GM_MERC_ART_SELECTED, BORDER_DIMS, UI_ART_TEX_OP,
                                 LAYER_BORDER_SELECTED, nullptr);
        } else if (!m_selected && (p->layerFlags & (1u << LAYER_BORDER))) {
            UiArtAddNineGridEven(frameId, p->frame, GM_MERC_ART_BORDER, BORDER_DIMS, UI_ART_TEX_OP, LAYER_BORDER,
                                 nullptr);
        }
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        // Only button 0 selects. The strip identifies the portrait by its control id, which
        // SetCount makes equal to m_slot.
        if (mouse && mouse->button == 0)
            FrameNotify(frameId, GM_MERC_PORTRAIT_NOTIFY_PRESSED, m_slot, 0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result) {
            Answer(1);
            *measure->result = Vec2{GM_MERC_PORTRAIT_SIZE, GM_MERC_PORTRAIT_SIZE};
        }
    }

private:
    uint32_t m_slot = 0;
    bool     m_selected = false;
};

// ---- the picker -------------------------------------------------------------------

class Picker : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override { GmPortraitStripCreate(frameId); }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        // A missing payload reads as 0, so a refresh can be sent without one, but a count without
        // one would empty the strip.
        const uint32_t value = payload ? *(const uint32_t*)payload : 0;
        switch (msgId) {
        case GM_MERC_PICKER_MSG_REFRESH_VALUE:
            m_value = value;
            Refresh();
            break;
        case GM_MERC_PICKER_MSG_SELECT: Select(value); break;
        case GM_MERC_PICKER_MSG_SET_COUNT: SetCount(value); break;
        case GM_MERC_PICKER_MSG_REFRESH: Refresh(); break;
        case GM_MERC_PICKER_MSG_GET_COUNT:
            if (reply)
                *(uint32_t*)reply = m_iconCount;
            break;
        default: return 0;
        }
        *answered = true;
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        uint32_t index = 0;
        if (GmPortraitStripPressed(n, &index) && ALWAYS_TEXT(index < m_iconCount, "index <= m_iconCount"))
            FrameNotify(frameId, GM_MERC_PICKER_NOTIFY_CLICKED, index, 0);
    }
    void OnTimer(const FrameMsgTimer* timer) override {
        if (!timer || timer->code != TIMER_FADE || !m_fade.running)
            return;
        const float value = m_fade.Step(frameId, timer->elapsed);
        for (uint32_t i = 0; i < m_iconCount; ++i) {
            // One fade serves the whole strip. Filled is asked on every tick, so a slot that is
            // empty, or becomes so during the fade, is held at alpha 0.
            const float alpha = Filled(i) ? value : 0.0f;
            Doll(Portrait(i), DOLL_MSG_SET_ALPHA, &alpha);
        }
    }

private:
    FrameId List() const { return GmPortraitStripList(frameId); }
    FrameId Portrait(uint32_t index) const {
        const FrameId list = List();
        return list ? CtlFrameListGetItemFrameId(list, (int32_t)index) : 0;
    }
    void SetCount(uint32_t count) {
        if (count > GM_MERC_SLOTS)
            count = GM_MERC_SLOTS;
        if (count == m_iconCount)
            return;
        // Without a list the old count stays, so a later message with the same count can still
        // build the portraits.
        const FrameId list = List();
        if (!list)
            return;
        // Clearing the list takes the marked portrait with it, so the selection is forgotten and
        // the caller has to select again.
        CtlFrameListClear(list);
        m_iconCount = count;
        m_selected = -1;
        // i serves twice: as the item's control code, by which Portrait and GmPortraitStripPressed
        // find it, and as the creation parameter that becomes m_slot.
        for (uint32_t i = 0; i < count; ++i)
            CtlFrameListAddItem(list, STYLE_PORTRAIT, (int32_t)i, GmMercPortraitProc, i);
    }
    void Select(uint32_t slot) {
        const uint32_t on = 1, off = 0;
        // The old mark goes before the new one is set. Selecting the same slot again sends off and
        // then on, so it ends marked; the reverse order would leave it unmarked.
        if (m_selected >= 0)
            Doll(Portrait((uint32_t)m_selected), GM_MERC_PORTRAIT_MSG_SELECT, &off);
        m_selected = (int32_t)slot;
        Doll(Portrait(slot), GM_MERC_PORTRAIT_MSG_SELECT, &on);
    }
    void Refresh() {
        const float clear = 0;
        for (uint32_t i = 0; i < m_iconCount; ++i) {
            const FrameId portrait = Portrait(i);
            const CharHeroData* hero = Filled(i);
            const uint32_t look = hero ? hero->playerLook : 0;
            // An empty slot is sent appearance 0 rather than skipped, since the portrait may still
            // show a hero cleared meanwhile.
            Doll(portrait, DOLL_MSG_SET_APPEARANCE, &look);
            if (hero)
                SendLooks(portrait, *hero, 0);
            // Hidden until the fade's first tick, as the fade starts from 0; otherwise the new
            // look could flash at full strength.
            Doll(portrait, DOLL_MSG_SET_ALPHA, &clear);
        }
        m_fade.Start(frameId);
    }

    uint32_t m_value = 0;
    uint32_t m_iconCount = 0;
    int32_t  m_selected = -1;
    Fade     m_fade;
};

// ---- the preview ------------------------------------------------------------------

class Preview : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        FrameAddClass(id, GmDollProc, 0);
        FrameSetMouseFlags(id, MOUSE_PREVIEW, 0);
        Background(id, COLOR_PREVIEW);
        const GmDollInteraction turn = {1, 1, 6};
        Doll(id, DOLL_MSG_SET_INTERACTION, &turn);
        GmDollSetZoomTarget(id, 6, true);
        // An empty slot previews the player's own equipment, so a change of equipment has to
        // refill the doll.
        UiMsgSubscribe<UI_MSG_EQUIPPED_ITEM_ADDED>(id);
        UiMsgSubscribe<UI_MSG_EQUIPPED_ITEM_REMOVED>(id);
        Refill();
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != GM_MERC_PREVIEW_MSG_SET_SLOT || !payload)
            return 0;
        *answered = true;
        const uint32_t slot = *(const uint32_t*)payload;
        if (ALWAYS_TEXT(slot < GM_MERC_SLOTS, "slot < 8")) {
            m_slot = slot;
            Refill();
        }
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void*, void*, bool*) override {
        if (msgId == UI_MSG_EQUIPPED_ITEM_ADDED || msgId == UI_MSG_EQUIPPED_ITEM_REMOVED)
            Refill();
        return 0;
    }
    void OnTimer(const FrameMsgTimer* timer) override {
        if (!timer || timer->code != TIMER_FADE || !m_fade.running)
            return;
        const float value = m_fade.Step(frameId, timer->elapsed);
        Doll(frameId, DOLL_MSG_SET_ALPHA, &value);
    }

private:
    void Refill() {
        const FrameId id = frameId;
        const GmDollModel reset = {nullptr};
        Doll(id, DOLL_MSG_SET_MODEL, &reset);
        if (const CharHeroData* hero = Filled(m_slot)) {
            Doll(id, DOLL_MSG_SET_APPEARANCE, &hero->playerLook);
            // SendLooks skips unused looks, so each doll slot is emptied first; otherwise
            // equipment shown for an empty slot could stay on this hero.
            for (uint32_t slot = 0; slot < GM_DOLL_SLOTS; ++slot)
                GmDollSetSlot(id, slot, 0, 0, false);
            SendLooks(id, *hero, PREVIEW_DEFAULT_MATERIAL);
        } else {
            // An empty slot shows the player as a mercenary would look.
            CpsSummary summary;
            const uint32_t look = CpsGetSummary(nullptr, &summary) ? summary.appearance : 0;
            Doll(id, DOLL_MSG_SET_APPEARANCE, &look);
            if (ItemCliHasPlayerInventory()) {
                const uint32_t inventory = ItemCliGetPlayerInventoryId();
                const uint32_t shown = CharCliGetEquipDisplayFlags();
                for (uint32_t slot = EQUIP_FIRST; slot <= EQUIP_SLOT_8; ++slot) {
                    // With display flags 0x10, slots 2 to 7 are set and 8 is skipped; with 0x40, 7
                    // is skipped and 8 is set.
                    if ((slot == EQUIP_SLOT_7 && !(shown & SHOW_SLOT_7)) ||
                        (slot == EQUIP_SLOT_8 && !(shown & SHOW_SLOT_8)))
                        continue;
                    static_assert(EQUIP_LAST_PLAIN + 1 == EQUIP_SLOT_7, "slots 2 to 6 always show");
                    uint32_t active = 0;
                    GmDollSetSlot(id, slot, ItemCliGetEquipped(inventory, slot, &active), 0, false);
                }
            }
        }
        // Doll checks the frame itself, but Fade::Start sets timers without checking.
        if (!FrameIsValid(id))
            return;
        const float clear = 0;
        Doll(id, DOLL_MSG_SET_ALPHA, &clear);
        m_fade.Start(id);
    }

    uint32_t m_slot = 0;
    Fade     m_fade;
};

// ---- the roster -------------------------------------------------------------------

class Roster : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        Button(GM_MERC_CHILD_APPLY, TEXT_APPLY, L"Apply");
        Button(GM_MERC_CHILD_CANCEL, TEXT_CANCEL, L"Cancel");
        if (const FrameId spinner = FrameCreate(id, STYLE_SPINNER, GM_MERC_CHILD_SPINNER, UiCtlSpinProc, 0,
                                                L"SpinnerChatter")) {
            // The range covers indexes 0 to 13. The roster steps m_chatter from the spinner's up
            // and down notifications and does not read its position.
            const CtlScrollRange range = {0, (int32_t)GM_MERC_CHATTERS - 1};
            FrameSendMsg(spinner, CTL_SCROLL_MSG_SET_RANGE, &range, nullptr);
        }
        Button(GM_MERC_CHILD_RANDOM, TEXT_RANDOM, L"Random");
        FrameCreate(id, STYLE_PREVIEW, GM_MERC_CHILD_PREVIEW, GmMercPreviewProc, 0, L"Preview");
        FrameCreate(id, STYLE_TEXT, GM_MERC_CHILD_INFO_TEXT, CtlTextMlProc, 0, L"InfoText");
        FrameCreate(id, STYLE_TEXT, GM_MERC_CHILD_COST_TEXT, CtlTextMlProc, 0, L"CostText");
        FrameCreate(id, 0, GM_MERC_CHILD_PICKER, GmMercPickerProc, 0, L"RosterPicker");
        if (!FrameIsValid(id))
            return;
        FrameApplyForm(id, L"GmView-MercenaryRoster");
        // Read once: slots gained while the dialog is open show when it is opened again. The count
        // goes to the picker before Select, since the picker drops its selection when it rebuilds,
        // and the refresh comes last, once there are portraits to fill.
        m_usable = GmMercUsableSlots();
        FrameSendMsg(Child(GM_MERC_CHILD_PICKER), GM_MERC_PICKER_MSG_SET_COUNT, &m_usable, nullptr);
        Select(0);
        ShowChatter();
        FrameSendMsg(Child(GM_MERC_CHILD_PICKER), GM_MERC_PICKER_MSG_REFRESH, nullptr, nullptr);
    }
    int32_t OnControlMsg(uint32_t msgId, const void*, void* reply, bool* answered) override {
        // Each of these messages is a question, so without a reply to write to it is left
        // unanswered. The slot is signed: -1 until the first Select.
        if (!reply)
            return 0;
        switch (msgId) {
        case GM_MERC_MSG_GET_SLOT: *(int32_t*)reply = m_slot; break;
        case GM_MERC_MSG_GET_CHATTER: *(uint32_t*)reply = m_chatter; break;
        case GM_MERC_MSG_GET_USABLE: *(uint32_t*)reply = m_usable; break;
        default: return 0;
        }
        *answered = true;
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const bool clicked = n->notifyId == CTL_BTN_NOTIFY_CLICKED;
        switch (n->controlId) {
        // The buttons act only while enabled: the slot's state decides.
        case GM_MERC_CHILD_APPLY:
            // Apply leads to a clear: Select enables it for a filled slot, and Confirm opens the
            // name dialog that comes before CharCliMercenaryClear. Filling an empty slot is the
            // Random button's work.
            if (clicked && FrameIsEnabled(n->frameId))
                Confirm();
            break;
        case GM_MERC_CHILD_CANCEL:
            if (clicked)
                FrameDestroy(frameId);
            break;
        case GM_MERC_CHILD_RANDOM:
            // m_usable is tested again because Select settles on slot 0 even when the account has
            // no usable slot.
            if (clicked && FrameIsEnabled(n->frameId) && m_slot >= 0 && (uint32_t)m_slot < m_usable) {
                CharCliMercenarySet(HeroOf((uint32_t)m_slot), m_chatter);
                Changed();
            }
            break;
        case GM_MERC_CHILD_SPINNER:
            if (n->notifyId == UI_SPIN_NOTIFY_UP)
                StepChatter(1);
            else if (n->notifyId == UI_SPIN_NOTIFY_DOWN)
                StepChatter(-1);
            break;
        case GM_MERC_CHILD_PICKER:
            if (n->notifyId == GM_MERC_PICKER_NOTIFY_CLICKED)
                Select((uint32_t)n->notifyData);
            break;
        case GM_MERC_CHILD_CONFIRM:
            // The slot is looked up again when the dialog is done, since it may have emptied while
            // the dialog was open.
            if (n->notifyId == UI_NAME_CONFIRM_NOTIFY_DONE && m_slot >= 0 && Filled((uint32_t)m_slot)) {
                CharCliMercenaryClear(HeroOf((uint32_t)m_slot));
                Changed();
            }
            break;
        default: break;
        }
    }

private:
    FrameId Child(int32_t code) const {
        // A child being destroyed counts as absent, so nothing is sent to it and Confirm can open
        // a new dialog while the old one closes.
        const FrameId child = FrameIsValid(frameId) ? FrameGetChild(frameId, code) : 0;
        return child && !FrameIsDestroying(child) ? child : 0;
    }
    void Button(int32_t code, TextId text, const wchar_t* name) {
        if (const FrameId button = FrameCreate(frameId, STYLE_BUTTON, code, UiCtlBtnProc, 0, name))
            CtlBtnSetCodedText(button, TextEncode(text));
    }
    void Show(int32_t code, bool show) {
        if (const FrameId child = Child(code))
            FrameShow(child, show ? 1 : 0);
    }
    void Enable(int32_t code, bool enable) {
        if (const FrameId child = Child(code))
            FrameEnable(child, enable ? 1 : 0);
    }
    void Info(const wchar_t* coded) {
        if (const FrameId info = Child(GM_MERC_CHILD_INFO_TEXT))
            CtlTextMlSetCodedText(info, coded);
    }

    // Whether a usable filled slot already wears the current character's name.
    bool NameInUse() const {
        const wchar_t* own = CharCliPlayerGetCharName(MissionCliGetPlayerId());
        // Without a name to compare, nothing counts as in use. StrCmp gives 0 for equal names.
        if (!own || !own[0])
            return false;
        for (uint32_t i = 0; i < m_usable; ++i)
            if (const CharHeroData* hero = Filled(i))
                if (!StrCmp(hero->name, own, CHAR_HERO_NAME_MAX))
                    return true;
        return false;
    }

    // Picks the slot and sets texts and buttons for one of three states: filled, which can be
    // cleared; empty while the name is in use elsewhere, which permits neither; and empty, which
    // can be filled with the chosen chatter. Filled is tested first, so a slot that already holds
    // this name can still be cleared.
    void Select(uint32_t slot) {
        // The picker offers no slot past the usable ones.
        if (slot >= m_usable)
            slot = 0;
        m_slot = (int32_t)slot;
        FrameSendMsg(Child(GM_MERC_CHILD_PREVIEW), GM_MERC_PREVIEW_MSG_SET_SLOT, &slot, nullptr);
        FrameSendMsg(Child(GM_MERC_CHILD_PICKER), GM_MERC_PICKER_MSG_SELECT, &slot, nullptr);
        // With no usable slot, slot 0 is still selected, but a hero held there is not offered.
        if (const CharHeroData* hero = m_usable ? Filled(slot) : nullptr) {
            Info(TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, hero->name, 0));
            Show(GM_MERC_CHILD_SPINNER, false);
            Show(GM_MERC_CHILD_COST_TEXT, false);
            Enable(GM_MERC_CHILD_APPLY, true);
            Enable(GM_MERC_CHILD_RANDOM, false);
        } else if (m_usable && NameInUse()) {
            Info(TextEncode(TEXT_NAME_IN_USE));
            Show(GM_MERC_CHILD_SPINNER, false);
            Show(GM_MERC_CHILD_COST_TEXT, false);
            Enable(GM_MERC_CHILD_APPLY, false);
            Enable(GM_MERC_CHILD_RANDOM, false);
        } else {
            // Without a usable slot nothing can be filled: no chatter to choose.
            Info(TextEncode(TEXT_EMPTY));
            Show(GM_MERC_CHILD_SPINNER, m_usable != 0);
            Show(GM_MERC_CHILD_COST_TEXT, m_usable != 0);
            Enable(GM_MERC_CHILD_APPLY, false);
            Enable(GM_MERC_CHILD_RANDOM, m_usable != 0);
        }
    }
    void StepChatter(int step) {
        // GM_MERC_CHATTERS is added so a step back from 0 stays positive: (0 + 14 - 1) % 14 = 13,
        // and forward from 13, (13 + 14 + 1) % 14 = 0.
        m_chatter = (uint32_t)((int)m_chatter + (int)GM_MERC_CHATTERS + step) % GM_MERC_CHATTERS;
        ShowChatter();
    }
    void ShowChatter() {
        if (const FrameId cost = Child(GM_MERC_CHILD_COST_TEXT))
            CtlTextMlSetCodedText(cost, TextEncode(GmMercChatterText(m_chatter)));
    }
    // After a request: the preview, the portraits and the slot's state again.
    void Changed() {
        if (!FrameIsValid(frameId) || m_slot < 0)
            return;
        // The display follows what the character client holds at this moment. Select comes last to
        // choose the texts and buttons again, as the slot may have turned from empty to filled or
        // back.
        const uint32_t slot = (uint32_t)m_slot;
        FrameSendMsg(Child(GM_MERC_CHILD_PREVIEW), GM_MERC_PREVIEW_MSG_SET_SLOT, &slot, nullptr);
        FrameSendMsg(Child(GM_MERC_CHILD_PICKER), GM_MERC_PICKER_MSG_REFRESH, nullptr, nullptr);
        Select(slot);
    }
    void Confirm() {
        const CharHeroData* hero = m_slot >= 0 ? Filled((uint32_t)m_slot) : nullptr;
        if (!hero || Child(GM_MERC_CHILD_CONFIRM))
            return;
        if (const FrameId dialog = FrameCreate(frameId, STYLE_CONFIRM, GM_MERC_CHILD_CONFIRM, UiNameConfirmProc,
                                               (uintptr_t)hero->name, nullptr))
            FrameAddClass(dialog, UiCtlDlgProc, 0);
    }

    int32_t  m_slot = -1;
    uint32_t m_chatter = 0;
    uint32_t m_usable = 0;
};

}  // namespace gmmercenaryroster

using namespace gmmercenaryroster;

uint32_t GmMercUsableSlots() {
    // Wide enough that three totals never wrap.
    uint64_t sum = 0;
    for (uint32_t feature : GM_MERC_FEATURES)
        sum += AccountCliFeatureGetTotal(feature);
    // Compared before narrowing, so a huge sum is capped rather than cut to its low 32 bits:
    // 0x100000002 gives GM_MERC_SLOTS, not 2.
    return sum < GM_MERC_SLOTS ? (uint32_t)sum : GM_MERC_SLOTS;
}

uint32_t GmMercChatterText(uint32_t index) {
    if (!ALWAYS_TEXT(index < GM_MERC_CHATTERS, "m_chatter < 14"))
        return CHATTER_TEXTS[0];
    return CHATTER_TEXTS[index];
}

int32_t MercenaryRosterProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Roster>(hdr, payload, reply);
}
int32_t GmMercPickerProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Picker>(hdr, payload, reply);
}
int32_t GmMercPortraitProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Portrait>(hdr, payload, reply);
}
int32_t GmMercPreviewProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Preview>(hdr, payload, reply);
}

void GmPortraitStripCreate(FrameId picker) {
    // page is a local whose address is the creation parameter, so it can be read only while
    // FrameCreate runs.
    const CtlViewPageRecord page = {0, CtlFrameListProc, 0};
    FrameCreate(picker, 0, GM_MERC_PICKER_CHILD_ICONS, UiCtlViewProc, (uintptr_t)&page, L"Icons");
    if (const FrameId list = GmPortraitStripList(picker)) {
        CtlFrameListSetLayoutHandler(list, GmCtlSkillListGridLayout);
        CtlFrameListSetMeasureHandler(list, GmCtlSkillListGridMeasure);
    }
    // The form is applied after the icons child exists; gmhairstyle.h names the same form for its
    // picker, so a change to the form reaches both.
    if (FrameIsValid(picker))
        FrameApplyForm(picker, L"GmView-StylistOptions");
}

FrameId GmPortraitStripList(FrameId picker) {
    const FrameId icons = picker ? FrameGetChild(picker, GM_MERC_PICKER_CHILD_ICONS) : 0;
    return icons ? CtlViewGetPage(icons) : 0;
}

// Unwraps two levels: the list reports a notification of its own whose notifyData points to the
// portrait's notification, and that one's controlId is the index SetCount gave the item. A
// negative code is refused because it would turn into a huge unsigned index. On false, index is
// left as it was.
bool GmPortraitStripPressed(const FrameMsgNotify* n, uint32_t* index) {
    if (!n || n->controlId != GM_MERC_PICKER_CHILD_ICONS || n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n->notifyData)
        return false;
    const FrameMsgNotify* item = (const FrameMsgNotify*)n->notifyData;
    if (item->notifyId != GM_MERC_PORTRAIT_NOTIFY_PRESSED || item->controlId < 0)
        return false;
    *index = (uint32_t)item->controlId;
    return true;
}
