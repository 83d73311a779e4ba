// The hero unlock page: reward points (stat 11) spent on heroes for the
// whole account.  The offered heroes are listed with their price, the
// chosen one shown on a doll with its name, profession and description.
//
// Offers come from the server: a record naming a hero past the hero table
// is dropped with a log line before it marks or indexes anything.
#include "vx/ui/game/vendor/vnint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/programmer/constchar.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/controls/uictlheading.h"
#include "vx/ui/game/gmdoll.h"
#include "vx/ui/uiapi.h"
#include "vx/uimsg/uimsg.h"

#include <algorithm>

namespace vendor {

constexpr uint32_t HERO_TEXT_STYLE = 0x20300, HERO_STATUS_STYLE = 0x80300;
constexpr int32_t  HERO_ENTRY_TEXT_STYLE = 64;
constexpr uint32_t TEXT_HERO_TITLE = 56262, TEXT_NUMBER = 4;
constexpr uint32_t HERO_COLOR_NAME = 0xFFF0F0F0, HERO_COLOR_HIGHLIGHT = 0xFFFFEAB8, HERO_COLOR_SHORT = 0xFFFC423B,
                   HERO_COLOR_UNLOCKED = 0xFFA0A0A0;

// The hero table's row, null past it.
const HeroClientData* HeroRow(uint32_t hero) { return hero < CHAR_HEROES ? ConstHeroGetClientData(hero) : nullptr; }
// Yields 0 for a hero past the table. A cost of 0 passes any points check, so RefreshUnlock also
// tests HeroRow before it enables the button.
uint32_t HeroCost(uint32_t hero) {
    const HeroClientData* row = HeroRow(hero);
    return row ? row->number : 0;
}
// Read from the character stat at each call, with no cached copy. The entries and the page
// therefore redraw when CHAR_STAT_REWARD_POINTS is reported as changed.
uint32_t Points() { return CharCliStatGet(CHAR_STAT_REWARD_POINTS); }

FrameId HeroText(FrameId parent, uint32_t style, int32_t code) {
    const FrameId text = FrameCreate(parent, style, code, CtlTextProc, 0, nullptr);
    if (text) {
        FrameSetTextStyle(text, HERO_ENTRY_TEXT_STYLE);
        FrameSetMouseFlags(text, 0, ~0u);
    }
    return text;
}

// ---- the entry ----

class VnUnlockHeroEntry : public UiCtlBase {
public:
    // The list passes one offer record as createParam. What the entry needs is copied into m_def,
    // so it keeps no pointer to the record. A null record or a hero past the table leaves m_def
    // zeroed and the entry without children or subscription.
    void OnCreate(const FrameMsgCreate* create) override {
        const UiMsgHeroOfferEntry* offer = create ? (const UiMsgHeroOfferEntry*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(offer && offer->value[0] < CHAR_HEROES, "heroOffer"))
            return;
        // The third initializer is value[3] and the fourth value[2], so the record's order is not
        // the struct's. The price comes from the client's hero table rather than the offer, and
        // any nonzero value[4] becomes the unlocked flag.
        m_def = {offer->value[0], offer->value[1], offer->value[3], offer->value[2], HeroCost(offer->value[0]),
                 offer->value[4] ? VN_HERO_FLAG_UNLOCKED : 0u};
        const FrameId id = frameId;
        // Each entry listens for itself, so a change in points recolours its price without the
        // page or the list passing anything on.
        UiMsgSubscribe<UI_MSG_CHAR_STAT_CHANGED>(id);
        if (const FrameId title = HeroText(id, HERO_TEXT_STYLE, VN_HERO_ENTRY_CHILD_TITLE)) {
            const HeroClientData* row = HeroRow(m_def.hero);
            // The parameters are id and value pairs closed by a 0. The second coded parameter uses
            // the id after TEXT_PARAM_CODED1.
            CtlTextSetCodedText(title, TextEncodeParams(TEXT_HERO_TITLE, TEXT_PARAM_CODED1,
                                                        TextEncode(row ? row->nameText : TEXT_NUMBER),
                                                        TEXT_PARAM_CODED1 + 1,
                                                        VnProfessionText(m_def.profession), 0));
            CtlTextSetColor(title, HERO_COLOR_NAME);
        }
        HeroText(id, HERO_STATUS_STYLE, VN_HERO_ENTRY_CHILD_STATUS);
        // The selection frame covers the same area as both texts (see Arrange), so it is given a
        // depth layer of its own.
        if (const FrameId selection =
                FrameCreate(id, CHILD_STYLE, VN_HERO_ENTRY_CHILD_SELECTION, GmCtlSelectionProc, 0, nullptr))
            FrameSetDepthLayer(selection, -1);
        // Must follow the creation of the status child, which Status looks up by its code and
        // silently skips when absent.
        Status();
    }
    // A double click is reported in place of a click, not in addition to it. Either way the hero
    // id travels as the notification data; the list turns the double click into
    // VN_HERO_LIST_NOTIFY_ACTIVATE.
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (mouse && mouse->button == 0)
            FrameNotify(frameId, mouse->doubleClick ? VN_ITEM_NOTIFY_DOUBLE_CLICKED : VN_ITEM_NOTIFY_CLICKED,
                        m_def.hero, 0);
    }
    // The first id is taken as the frame under the pointer. Null ids or a zero first id switch the
    // hover mark off.
    void OnHoverChanged(const FrameId* ids) override {
        const FrameId under = ids ? ids[0] : 0;
        Selection(GM_SELECTION_MSG_SET_HOVERED, under && FrameIsAncestor(frameId, under));
    }
    // Handled messages leave the switch by break and are marked as answered; others return 0 with
    // the flag untouched. For VN_HERO_ENTRY_MSG_GET the reply must point to a VnHeroDef, which
    // receives a copy of m_def.
    int32_t OnControlMsg(uint32_t msgId, const void*, void* reply, bool* answered) override {
        switch (msgId) {
        case CTL_FRAMELIST_ITEM_MSG_DESELECTED:
        case CTL_FRAMELIST_ITEM_MSG_SELECTED: {
            const bool on = msgId == CTL_FRAMELIST_ITEM_MSG_SELECTED;
            Selection(GM_SELECTION_MSG_SET_SELECTED, on);
            CtlTextSetColor(FrameGetChild(frameId, VN_HERO_ENTRY_CHILD_TITLE), on ? HERO_COLOR_HIGHLIGHT : HERO_COLOR_NAME);
            break;
        }
        case VN_HERO_ENTRY_MSG_GET:
            if (ALWAYS_TEXT(reply, "heroDef"))
                *(VnHeroDef*)reply = m_def;
            break;
        // Sets one bit, so a repeated unlock changes nothing further. No message here clears it
        // again.
        case VN_HERO_ENTRY_MSG_UNLOCKED:
            m_def.flags |= VN_HERO_FLAG_UNLOCKED;
            Status();
            break;
        default: return 0;
        }
        *answered = true;
        return 1;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgStat* stat = UiMsgPayload<UI_MSG_CHAR_STAT_CHANGED>(msgId, payload))
            if (stat->stat == CHAR_STAT_REWARD_POINTS)
                Status();
        return 0;
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout)
            Arrange(layout->width, layout->height);
        Answer(0);
    }
    // Two title lines plus the margins Arrange removes: 1 and then 2 units at top and bottom, 6 in
    // all. With a line height of 14 the entry is 34 high and the title keeps 28, exactly two
    // lines. Change the 6 together with those insets.
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        *measure->result = {measure->width, 2 * FrameGetLineHeight(FrameGetChild(frameId, VN_HERO_ENTRY_CHILD_TITLE)) + 6};
        Answer(0);
    }

private:
    // The state travels as the payload value itself, 1 or 0, not as a pointer to it.
    void Selection(uint32_t msgId, bool on) {
        if (const FrameId selection = FrameGetChild(frameId, VN_HERO_ENTRY_CHILD_SELECTION))
            FrameSendMsg(selection, msgId, (const void*)(uintptr_t)(on ? 1 : 0), nullptr);
    }
    // Unlocked is tested first, so an owned hero is never coloured as too expensive. Otherwise the
    // price is shown: at a cost of 500, 499 points give the short colour and 500 the normal one.
    // The layout is invalidated because the title's width depends on the width of this text.
    void Status() {
        const FrameId status = FrameGetChild(frameId, VN_HERO_ENTRY_CHILD_STATUS);
        if (!status)
            return;
        const bool unlocked = (m_def.flags & VN_HERO_FLAG_UNLOCKED) != 0;
        CtlTextSetCodedText(status, unlocked ? TextEncode(VN_TEXT_UNLOCKED)
                                             : TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM1, m_def.cost, 0));
        CtlTextSetColor(status, unlocked                ? HERO_COLOR_UNLOCKED
                                : Points() < m_def.cost ? HERO_COLOR_SHORT
                                                        : HERO_COLOR_NAME);
        FrameInvalidateLayout(frameId);
    }
    // Insets accumulate in m, so their order matters. For a 200 by 34 entry the selection spans y
    // 1 to 33 and the texts get x 4 to 196, y 3 to 31. A 40 by 14 status then lands at x 156, y
    // 10, and the title keeps x 4 to 152, leaving a gap of 4 before the status.
    void Arrange(float width, float height) {
        FrameRectF m = {0, 0, width, height};
        FrameMarginsInset(1, FRAME_MARGINS_TOP | FRAME_MARGINS_BOTTOM, &m);
        if (const FrameId selection = FrameGetChild(frameId, VN_HERO_ENTRY_CHILD_SELECTION))
            FrameSetRect(selection, {m.x0, m.y0}, {m.x1 - m.x0, m.y1 - m.y0});
        FrameMarginsInset(2, FRAME_MARGINS_TOP | FRAME_MARGINS_BOTTOM, &m);
        FrameMarginsInset(4, FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT, &m);
        if (const FrameId status = FrameGetChild(frameId, VN_HERO_ENTRY_CHILD_STATUS)) {
            const Vec2 size = FrameMeasure(status, {0, 0});
            FrameSetRect(status, {m.x1 - size.x, (m.y0 + m.y1 - size.y) / 2}, size);
            FrameMarginsInset(size.x + 4, FRAME_MARGINS_RIGHT, &m);
        }
        if (const FrameId title = FrameGetChild(frameId, VN_HERO_ENTRY_CHILD_TITLE))
            FrameSetRect(title, {m.x0, m.y0}, {m.x1 - m.x0, m.y1 - m.y0});
    }

    // The entry's own copy of its hero, and the source the list reads when it fills the detail
    // pane.
    VnHeroDef m_def = {};
};

// ---- the detail pane ----

constexpr uint32_t DETAIL_DOLL_STYLE = 0x4000, HERO_DETAIL_TEXT_STYLE = 0x24100;
constexpr int32_t  DETAIL_NAME_TEXT_STYLE = 8, DETAIL_PROFESSION_TEXT_STYLE = 7;
// Sent by VnUnlockHeroList::Detail. SHOW carries a pointer to a VnHeroDef, HIDE carries nothing.
constexpr uint32_t MSG_DETAIL_HIDE = 70, MSG_DETAIL_SHOW = 71;
constexpr float    DOLL_WIDTH = 96, DOLL_OVERHANG = 64, DETAIL_MAX_HEIGHT = 150;

// Keeps no hero of its own: each show message refills the same children from the definition passed
// in, and a hide message just makes them invisible.
class VnUnlockHeroDetail : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        if (const FrameId doll = FrameCreate(id, DETAIL_DOLL_STYLE, VN_HERO_DETAIL_CHILD_DOLL, GmDollProc, 0, nullptr)) {
            const GmDollInteraction interaction = {1, 1, 4};
            FrameSendMsg(doll, DOLL_MSG_SET_INTERACTION, &interaction, nullptr);
        }
        if (const FrameId name = FrameCreate(id, HERO_DETAIL_TEXT_STYLE, VN_HERO_DETAIL_CHILD_NAME, UiCtlHeadingProc, 0,
                                             nullptr))
            FrameSetTextStyle(name, DETAIL_NAME_TEXT_STYLE);
        if (const FrameId profession = FrameCreate(id, HERO_DETAIL_TEXT_STYLE, VN_HERO_DETAIL_CHILD_PROFESSION, CtlTextProc,
                                                   0, nullptr))
            FrameSetTextStyle(profession, DETAIL_PROFESSION_TEXT_STYLE);
        // The record is a local passed by address, so it can be read through the create parameter
        // only until OnCreate returns.
        const CtlViewPageRecord page = {DESC_PAGE_STYLE, CtlTextMlProc, 0};
        FrameCreate(id, DESC_STYLE, VN_HERO_DETAIL_CHILD_DESC, UiCtlViewProc, (uintptr_t)&page, nullptr);
        // Nothing has been chosen yet, so the children stay hidden until the first
        // MSG_DETAIL_SHOW.
        ShowAll(false);
    }
    // A show message without a payload is treated as unknown: it returns 0 and is not marked as
    // answered.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId == MSG_DETAIL_HIDE) {
            ShowAll(false);
        } else if (msgId == MSG_DETAIL_SHOW && payload) {
            Show(*(const VnHeroDef*)payload);
        } else {
            return 0;
        }
        *answered = true;
        return 1;
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout)
            Arrange(layout->width, layout->height);
        Answer(0);
    }
    // Takes the height on offer up to 150. The list compares this result with half its own height
    // to decide whether the pane has room.
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        *measure->result = {measure->width, std::min(measure->height, DETAIL_MAX_HEIGHT)};
        Answer(0);
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    // Walks the child codes from DOLL to DESC, so these must stay consecutive with those two at
    // the ends. A child with a code outside that range would be neither hidden nor shown.
    void    ShowAll(bool shown) {
        for (int32_t code = VN_HERO_DETAIL_CHILD_DOLL; code <= VN_HERO_DETAIL_CHILD_DESC; ++code)
            FrameShow(Child(code), shown);
    }
    // A hero without a table row returns before anything is touched, so the pane keeps what it
    // showed before.
    void Show(const VnHeroDef& def) {
        const HeroClientData* row = HeroRow(def.hero);
        if (!row)
            return;
        if (const FrameId doll = Child(VN_HERO_DETAIL_CHILD_DOLL)) {
            // The doll is reused from hero to hero, so a null model is sent before the new
            // appearance. Keep this order.
            const GmDollModel reset = {nullptr};
            FrameSendMsg(doll, DOLL_MSG_SET_MODEL, &reset, nullptr);
            FrameSendMsg(doll, DOLL_MSG_SET_APPEARANCE, &def.appearance2, nullptr);
        }
        CtlTextSetCodedText(Child(VN_HERO_DETAIL_CHILD_NAME), TextEncode(row->nameText));
        CtlTextSetCodedText(Child(VN_HERO_DETAIL_CHILD_PROFESSION),
                            VnProfessionText(def.profession));
        // The description belongs to the multi-line text page inside the view, not to the view
        // frame, hence the lookup through VnViewPage.
        if (const FrameId desc = VnViewPage(frameId, VN_HERO_DETAIL_CHILD_DESC))
            CtlTextMlSetCodedText(desc, TextEncode(row->text2));
        ShowAll(true);
        FrameInvalidateLayout(frameId);
    }
    // The doll is 64 taller than the pane and lines up with y1, so the excess passes y 0: in a
    // pane 150 high it runs from y -64 to 150. The texts start at x 96 beside it, or at x 0 if
    // there is no doll.
    void Arrange(float width, float height) {
        FrameRectF m = {0, 0, width, height};
        if (const FrameId doll = Child(VN_HERO_DETAIL_CHILD_DOLL)) {
            FrameSetRect(doll, {0, m.y1 - (height + DOLL_OVERHANG)}, {DOLL_WIDTH, height + DOLL_OVERHANG});
            FrameMarginsInset(DOLL_WIDTH, FRAME_MARGINS_LEFT, &m);
        }
        // Each placed text consumes its height from m, so the profession follows the name and the
        // description gets what remains after a blank line.
        for (int32_t code : {VN_HERO_DETAIL_CHILD_NAME, VN_HERO_DETAIL_CHILD_PROFESSION})
            if (const FrameId text = Child(code))
                FrameMarginsPlace(text, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_H | FRAME_MARGINS_CONSUME_V, &m,
                                  nullptr);
        FrameMarginsInset(FrameGetLineHeight(frameId), FRAME_MARGINS_TOP, &m);
        if (const FrameId desc = Child(VN_HERO_DETAIL_CHILD_DESC))
            FrameSetRect(desc, {m.x0, m.y0}, {m.x1 - m.x0, m.y1 - m.y0});
    }
};

// ---- the list ----

constexpr uint32_t HERO_VIEW_STYLE = 0x20100, HERO_VIEW_PAGE_STYLE = 0x18000;

// Joins the scrolling list of entries to the detail pane. The hero id serves as the list item's
// id, and the hero data lives in the entries, so this class stores nothing and asks an entry
// whenever it needs a definition.
class VnUnlockHeroList : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        FrameCreate(frameId, 0, VN_HERO_LIST_CHILD_DETAIL, VnUnlockHeroDetailProc, 0, nullptr);
        const CtlViewPageRecord page = {HERO_VIEW_PAGE_STYLE, CtlFrameListSelectProc, 0};
        if (const FrameId view = FrameCreate(frameId, HERO_VIEW_STYLE, VN_HERO_LIST_CHILD_VIEW, UiCtlViewProc,
                                             (uintptr_t)&page, nullptr))
            FrameAddClass(view, UiCtlPanelSkinProc, 0);
    }
    // ADD takes a pointer to an offer record, whereas GET and UNLOCKED take the hero id itself as
    // the payload value. All three count as answered even when the list or the entry cannot be
    // found.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        const FrameId list = VnViewPage(frameId, VN_HERO_LIST_CHILD_VIEW);
        switch (msgId) {
        case VN_HERO_LIST_MSG_ADD:
            if (const UiMsgHeroOfferEntry* offer = (const UiMsgHeroOfferEntry*)payload; offer && list) {
                // A hero offered again keeps its entry; only an unlock is news.
                if (const FrameId entry = CtlFrameListGetItemFrameId(list, (int32_t)offer->value[0])) {
                    if (offer->value[4])
                        FrameSendMsg(entry, VN_HERO_ENTRY_MSG_UNLOCKED, nullptr, nullptr);
                } else {
                    // The hero id given here as item id is what every later lookup uses. The offer
                    // goes on as the entry's create parameter.
                    CtlFrameListAddItem(list, 0, (int32_t)offer->value[0], VnUnlockHeroEntryProc, (uintptr_t)offer);
                }
            }
            break;
        case VN_HERO_LIST_MSG_GET:
        case VN_HERO_LIST_MSG_UNLOCKED: {
            const FrameId entry = list ? CtlFrameListGetItemFrameId(list, (int32_t)(uintptr_t)payload) : 0;
            // With no entry for the hero the check reports it and nothing is sent, so a GET
            // caller's reply stays unwritten. The page tests Listed before sending UNLOCKED for
            // this reason.
            if (!ALWAYS_TEXT(entry, "heroFrame"))
                break;
            // The reply pointer is handed straight to the entry, which fills it for GET and
            // ignores it for UNLOCKED.
            FrameSendMsg(entry, msgId == VN_HERO_LIST_MSG_GET ? VN_HERO_ENTRY_MSG_GET : VN_HERO_ENTRY_MSG_UNLOCKED,
                         nullptr, reply);
            break;
        }
        default: return 0;
        }
        *answered = true;
        return 1;
    }
    // The meaning of notifyData depends on the notification: for ITEM it points to the entry's own
    // notification, for SELECTED it is the hero id. The activate notice carries no hero, as the
    // page acts on the selection it was told of earlier.
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != VN_HERO_LIST_CHILD_VIEW)
            return;
        if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            const FrameMsgNotify* inner = (const FrameMsgNotify*)n->notifyData;
            if (inner && inner->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICKED)
                FrameNotify(frameId, VN_HERO_LIST_NOTIFY_ACTIVATE, 0, 0);
        } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED || n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            // A deselection is passed on as hero 0, which both Detail and the page read as nothing
            // chosen.
            const uint32_t hero = n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED ? (uint32_t)n->notifyData : 0;
            Detail(hero);
            FrameNotify(frameId, VN_HERO_LIST_NOTIFY_SELECTED, hero, 0);
        }
    }
    // The pane is shown only if it needs at most half the height. At 400 it measures 150 against
    // 200 and fits; at 280 it is 150 against 140, so it is hidden and the view takes everything.
    // When shown it starts at y 0 and its height comes off the bottom margin. With no hero chosen
    // it still takes that space, since ShowAll hides its children and not the pane.
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        FrameRectF m = {0, 0, layout->width, layout->height};
        if (const FrameId detail = FrameGetChild(frameId, VN_HERO_LIST_CHILD_DETAIL)) {
            const float h = FrameMeasure(detail, {layout->width, layout->height}).y;
            const bool  fits = h <= layout->height / 2;
            FrameShow(detail, fits);
            if (fits) {
                FrameSetRect(detail, {0, 0}, {layout->width, h});
                FrameMarginsInset(h, FRAME_MARGINS_BOTTOM, &m);
            }
        }
        if (const FrameId view = FrameGetChild(frameId, VN_HERO_LIST_CHILD_VIEW))
            FrameSetRect(view, {m.x0, m.y0}, {m.x1 - m.x0, m.y1 - m.y0});
        Answer(0);
    }

private:
    // Copies the definition from the entry and hands it to the pane. Hero 0, or one without an
    // entry, hides the pane's contents instead.
    void Detail(uint32_t hero) {
        const FrameId detail = FrameGetChild(frameId, VN_HERO_LIST_CHILD_DETAIL);
        const FrameId list = VnViewPage(frameId, VN_HERO_LIST_CHILD_VIEW);
        const FrameId entry = hero && list ? CtlFrameListGetItemFrameId(list, (int32_t)hero) : 0;
        if (!detail)
            return;
        if (!entry) {
            FrameSendMsg(detail, MSG_DETAIL_HIDE, nullptr, nullptr);
            return;
        }
        // Zeroed so that the pane never reads indeterminate values if the entry writes no reply.
        VnHeroDef def = {};
        FrameSendMsg(entry, VN_HERO_ENTRY_MSG_GET, nullptr, &def);
        FrameSendMsg(detail, MSG_DETAIL_SHOW, &def, nullptr);
    }
};

// ---- the page ----

constexpr uint32_t TEXT_HERO_INTRO = 54517, TEXT_HERO_POINTS = 1070, TEXT_HERO_OWNED = 54559, TEXT_HERO_COST = 54516,
                   TEXT_HERO_UNLOCK = 35046;
constexpr float    HERO_BUTTON_WIDTH = 100;

// Owns the purchase. The list reports a selection, Unlock sends the request and remembers the hero
// as pending, and the transaction messages settle it. The cost text and the button are derived
// anew from the selection, the unlocked bits and the points, so each change to these has to be
// followed by the matching refresh.
class VnUnlockHero : public VnPage {
public:
    // The create parameter must be a header of the hero unlock kind. Otherwise the page stays
    // without children and subscriptions.
    void OnCreate(const FrameMsgCreate* create) override {
        const UiMsgAccumHeader* header = create ? (const UiMsgAccumHeader*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(header && header->kind == CHAR_TRANSACTION_UNLOCK_HERO,
                         "service.service == CHAR_TRANSACTION_UNLOCK_HERO"))
            return;
        const FrameId id = frameId;
        // No completion sound: a hero's unlock is shown by its entry alone.
        PageInit(CHAR_TRANSACTION_UNLOCK_HERO, VN_HERO_CHILD_MESSAGE);
        UiMsgSubscribe<UI_MSG_CHAR_STAT_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_HERO_OFFER>(id);
        UiMsgSubscribe<UI_MSG_CHAR_TRANSACTION_DONE>(id);
        FrameCreate(id, 0, VN_HERO_CHILD_INTRO, CtlTextMlProc, (uintptr_t)TextEncode(TEXT_HERO_INTRO), L"TxtIntro");
        if (const FrameId points = FrameCreate(id, 0, VN_HERO_CHILD_POINTS, CtlTextProc, 0, L"TxtPoints"))
            CtlTextSetColor(points, HERO_COLOR_HIGHLIGHT);
        if (const FrameId cost = FrameCreate(id, 0, VN_HERO_CHILD_COST, CtlTextProc, 0, L"TxtCost"))
            FrameSetDepthLayer(cost, 1);
        FrameCreate(id, 0, VN_HERO_CHILD_LIST, VnUnlockHeroListProc, 0, L"HeroList");
        if (const FrameId unlock = FrameCreate(id, 0, VN_HERO_CHILD_UNLOCK, UiCtlBtnProc, 0, L"BtnUnlock"))
            CtlBtnSetCodedText(unlock, TextEncode(TEXT_HERO_UNLOCK));
        if (const FrameId cancel = FrameCreate(id, 0, VN_HERO_CHILD_CANCEL, UiCtlBtnProc, 0, L"BtnCancel"))
            CtlBtnSetCodedText(cancel, TextEncode(VN_TEXT_EXIT));
        // Tests the local id, so the check itself reads no member. Refresh uses the members and
        // must not run once the page's frame is gone.
        if (!FrameIsValid(id))
            return;
        Refresh();
    }
    // Transaction messages count only if their kind matches and a hero is pending. A result clears
    // the pending hero and is displayed without marking anything unlocked; a done message marks
    // the hero. Whichever comes first ends the wait, and a later one is ignored.
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgTransactionResult* r = UiMsgPayload<UI_MSG_CHAR_TRANSACTION_RESULT>(msgId, payload)) {
            if (r->kind != m_kind || !m_pendingHero)
                return 0;
            m_pendingHero = 0;
            RefreshUnlock();
            ShowResult(r->result);
        } else if (const UiMsgTransactionKind* d = UiMsgPayload<UI_MSG_CHAR_TRANSACTION_DONE>(msgId, payload)) {
            if (d->kind != m_kind || !m_pendingHero)
                return 0;
            // The id is saved before the pending field is cleared, as the bit and the list message
            // still need it. Both fields must be updated before Refresh, which reads them to show
            // the hero as owned and keep the button disabled.
            const uint32_t hero = m_pendingHero;
            m_pendingHero = 0;
            // The 64-bit constant matters: with a plain int 1, shifting by a hero id of 32 or more
            // would be undefined.
            m_unlocked |= 1ull << hero;
            if (const FrameId list = Child(VN_HERO_CHILD_LIST); list && Listed(hero))
                FrameSendMsg(list, VN_HERO_LIST_MSG_UNLOCKED, (const void*)(uintptr_t)hero, nullptr);
            Refresh();
        } else if (const UiMsgHeroOffer* offer = UiMsgPayload<UI_MSG_HERO_OFFER>(msgId, payload)) {
            Offer(offer);
        } else if (const UiMsgStat* stat = UiMsgPayload<UI_MSG_CHAR_STAT_CHANGED>(msgId, payload)) {
            if (stat->stat == CHAR_STAT_REWARD_POINTS)
                Refresh();
        }
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        switch (n->controlId) {
        case VN_HERO_CHILD_CANCEL:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Close();
            break;
        case VN_HERO_CHILD_UNLOCK:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Unlock();
            break;
        case VN_HERO_CHILD_LIST:
            if (n->notifyId == VN_HERO_LIST_NOTIFY_SELECTED) {
                // Hero 0 arrives on a deselection, which hides the cost and disables the button.
                m_selection = (uint32_t)n->notifyData;
                RefreshCost();
                RefreshUnlock();
            } else if (n->notifyId == VN_HERO_LIST_NOTIFY_ACTIVATE) {
                // A double click presses the real button, so it takes the same path as a click on
                // it and is bound by the conditions in RefreshUnlock.
                if (const FrameId unlock = Child(VN_HERO_CHILD_UNLOCK); unlock && FrameIsEnabled(unlock))
                    FrameSendMsg(unlock, CTL_BTN_MSG_CLICK, nullptr, nullptr);
            }
            break;
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout)
            Arrange(layout->width, layout->height);
        Answer(0);
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    // The range test comes first because shifting a 64-bit value by 64 or more is undefined. With
    // m_unlocked at 0x28, heroes 3 and 5 are unlocked.
    bool    Unlocked(uint32_t hero) const { return hero < CHAR_HEROES && (m_unlocked >> hero & 1); }
    bool    Listed(uint32_t hero) const { return hero < CHAR_HEROES && (m_listed >> hero & 1); }
    // Handles the records one by one. Adding an entry creates frames, so the page's validity is
    // tested again before each record and the loop ends once it is gone.
    void    Offer(const UiMsgHeroOffer* offer) {
        const FrameId list = Child(VN_HERO_CHILD_LIST);
        for (uint32_t i = 0; i < offer->count && list && FrameIsValid(frameId); ++i) {
            const UiMsgHeroOfferEntry& e = offer->entries[i];
            const uint32_t             hero = e.value[0];
            // Hero 0 is dropped as well, because 0 stands for no selection and no pending hero
            // throughout the page.
            if (hero == 0 || hero >= CHAR_HEROES) {
                LogMsg(LOG_WARNING, "Vendor: offer of hero %u dropped", hero);
                continue;
            }
            // Bits are set and never cleared, so a later offer with a zero value[4] does not take
            // back an unlock already known.
            if (e.value[4])
                m_unlocked |= 1ull << hero;
            m_listed |= 1ull << hero;
            FrameSendMsg(list, VN_HERO_LIST_MSG_ADD, &e, nullptr);
        }
    }
    void Refresh() {
        if (const FrameId points = Child(VN_HERO_CHILD_POINTS))
            CtlTextSetCodedText(points, TextEncodeParams(TEXT_HERO_POINTS, TEXT_PARAM_NUM1, Points(), 0));
        RefreshCost();
        RefreshUnlock();
    }
    // Visible only for a chosen hero that has a table row. An owned hero gets a text with its name
    // in place of the price. The new text may differ in width and is placed at the right edge,
    // hence the layout request.
    void RefreshCost() {
        const FrameId cost = Child(VN_HERO_CHILD_COST);
        if (!cost)
            return;
        const HeroClientData* row = HeroRow(m_selection);
        FrameShow(cost, m_selection && row);
        if (!m_selection || !row)
            return;
        if (Unlocked(m_selection)) {
            CtlTextSetCodedText(cost, TextEncodeParams(TEXT_HERO_OWNED, TEXT_PARAM_CODED1, TextEncode(row->nameText), 0));
            CtlTextSetColor(cost, HERO_COLOR_UNLOCKED);
        } else {
            CtlTextSetCodedText(cost, TextEncodeParams(TEXT_HERO_COST, TEXT_PARAM_NUM1, row->number, 0));
            CtlTextSetColor(cost, Points() < row->number ? HERO_COLOR_SHORT : HERO_COLOR_NAME);
        }
        FrameInvalidateLayout(frameId);
    }
    // Having exactly the price is enough: 500 points buy a hero costing 500. A pending hero keeps
    // the button disabled whatever is selected, so one request runs at a time.
    void RefreshUnlock() {
        FrameEnable(Child(VN_HERO_CHILD_UNLOCK), m_selection && !m_pendingHero && HeroRow(m_selection) &&
                                                     !Unlocked(m_selection) && Points() >= HeroCost(m_selection));
    }
    void Unlock() {
        if (!ALWAYS_TEXT(!m_pendingHero, "!m_pendingHero") ||
            !ALWAYS_TEXT(m_selection && m_selection < CHAR_HEROES, "m_selection"))
            return;
        // The hero is encoded in the dialog id: hero 7 sends VN_DIALOG_UNLOCK_HERO + 7. If sending
        // fails nothing is recorded, and the button stays enabled for another try.
        if (!CharCliDialogSend(VN_DIALOG_UNLOCK_HERO + m_selection))
            return;
        // Kept apart from m_selection because the player can select another hero before the answer
        // arrives.
        m_pendingHero = m_selection;
        RefreshUnlock();
    }
    // Works inward from both edges: intro and points from the top, buttons and cost from the
    // bottom, and the list receives the remainder. Each step shrinks m, so moving one shifts all
    // those after it.
    void Arrange(float width, float height) {
        const float line = FrameGetLineHeight(frameId);
        FrameRectF  m = {0, 0, width, height};
        if (const FrameId intro = Child(VN_HERO_CHILD_INTRO))
            FrameMarginsPlace(intro, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_H | FRAME_MARGINS_CONSUME_V, &m, nullptr);
        FrameMarginsInset(line, FRAME_MARGINS_TOP, &m);
        if (const FrameId points = Child(VN_HERO_CHILD_POINTS))
            FrameMarginsPlace(points, FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_V, &m, nullptr);
        FrameMarginsInset(line, FRAME_MARGINS_TOP, &m);
        float right = m.x1, buttons = 0;
        // Placed from right to left, so Cancel is the rightmost. At a width of 400, two buttons
        // measuring 80 are widened to 100 and stand at x 300 and x 200.
        for (int32_t code : {VN_HERO_CHILD_CANCEL, VN_HERO_CHILD_UNLOCK})
            if (const FrameId button = Child(code)) {
                Vec2 size = FrameMeasure(button, {0, 0});
                size.x = std::max(size.x, HERO_BUTTON_WIDTH);
                FrameSetRect(button, {right - size.x, m.y0}, size);
                right -= size.x;
                buttons = size.y;
            }
        // Reserves half a line plus the height of the button placed last. With a line of 16 and
        // buttons 24 high that is 32; without buttons just the 8.
        FrameMarginsInset(line / 2 + buttons, FRAME_MARGINS_BOTTOM, &m);
        if (const FrameId cost = Child(VN_HERO_CHILD_COST))
            FrameMarginsPlace(cost, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_V, &m, nullptr);
        FrameMarginsInset(line, FRAME_MARGINS_BOTTOM, &m);
        // The size is clamped at 0, since on a small page the parts above and below may use up
        // more than the whole height.
        if (const FrameId list = Child(VN_HERO_CHILD_LIST))
            FrameSetRect(list, {m.x0, m.y0}, {std::max(m.x1 - m.x0, 0.0f), std::max(m.y1 - m.y0, 0.0f)});
    }

    // Hero whose unlock was requested and not yet settled, 0 for none. Set by Unlock after a
    // successful send.
    uint32_t m_pendingHero = 0;
    uint32_t m_selection = 0;
    uint64_t m_unlocked = 0;  // one bit per hero of the table
    // Heroes whose offer was passed to the list; tested before the list is told of an unlock.
    uint64_t m_listed = 0;
    static_assert(CHAR_HEROES <= 64, "one bit per hero");
};

}  // namespace vendor

using namespace vendor;

// The four procs are defined at global scope. Inside namespace vendor they would be new functions,
// distinct from the declared ones the code above refers to.
int32_t VnUnlockHeroProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnUnlockHero>(hdr, payload, reply);
}

int32_t VnUnlockHeroListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnUnlockHeroList>(hdr, payload, reply);
}

int32_t VnUnlockHeroDetailProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnUnlockHeroDetail>(hdr, payload, reply);
}

// Needs a UiMsgHeroOfferEntry as its create parameter, unlike the list and detail procs, which are
// created with 0.
int32_t VnUnlockHeroEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnUnlockHeroEntry>(hdr, payload, reply);
}
