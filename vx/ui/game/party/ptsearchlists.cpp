// The party search's hero and henchman pages: the player's heroes by
// profession and the henchmen of the map, each marked while in the party.
#include "vx/ui/game/party/ptsearch.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/const/const.h"
#include "vx/const/programmer/constchar.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/controls/gmctlselection.h"
#include "vx/ui/game/gmagentdoll.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

namespace ptsearchlists {

constexpr uint32_t STYLE_VIEW = 0x20000, STYLE_PAGE = 0x1C000, STYLE_NAME = 0x80000;
// Sent by the list to one of its rows. The payload is a flag carried in the pointer value:
// non-null puts the in-party mark on, null takes it off.
constexpr uint32_t MSG_MARK = 73;
// Independent bits, so a row can have both at once; Recolor has a colour for each of the four
// combinations.
constexpr uint32_t FLAG_IN_PARTY = 1, FLAG_SELECTED = 2;
// A plain click is sent as the frame list's own select notification, so the list control does the
// selecting. The double click has a code of its own, which MemberList::OnNotify looks for inside
// the forwarded item notification.
constexpr uint32_t NOTIFY_CLICK = CTL_FRAMELIST_ITEM_NOTIFY_SELECT, NOTIFY_DOUBLE_CLICK = 8;
constexpr float    ROW_HEIGHT = 24, INSET = 4;
// The inclusive range that HeroList::Fill walks; a hero whose primary profession lies outside it
// gets no row there.
constexpr uint32_t PROFESSION_FIRST = 1, PROFESSION_LAST = 10;
enum : TextId { TEXT_ENTRY = 1222, TEXT_IN_PARTY = 57760, TEXT_LITERAL = 8 };

// Gives 0 for an invalid parent, for a missing child and for a child already being destroyed, so
// callers have one value to test.
FrameId Child(FrameId parent, int32_t code) {
    if (!FrameIsValid(parent))
        return 0;
    const FrameId child = FrameGetChild(parent, code);
    return child && !FrameIsDestroying(child) ? child : 0;
}

// Wraps plain text as coded text, because the name is inserted into TEXT_ENTRY as a coded
// parameter. Null becomes an empty string.
const wchar_t* Literal(const wchar_t* text) {
    return TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, text ? text : L"", 0);
}

// ---- an entry ---------------------------------------------------------------------------

class Member : public UiCtlBase {
public:
    // The create parameter is the id the list gave when it added the row: an agent id for a
    // henchman, a hero number for a hero. It has to be stored before NameText is called, since
    // both overrides look their data up by it.
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId id = frameId;
        m_id = create ? (uint32_t)create->createParam : 0;
        // NameText is virtual and is called here rather than in a constructor, so the derived
        // class's version runs.
        if (const FrameId name = FrameCreate(id, STYLE_NAME, PT_MEMBER_CHILD_NAME, CtlTextProc, 0, nullptr))
            CtlTextSetCodedText(name, NameText());
        if (const FrameId mark = FrameCreate(id, STYLE_NAME, PT_MEMBER_CHILD_IN_PARTY, CtlTextProc, 0, nullptr)) {
            CtlTextSetCodedText(mark, TextEncode(TEXT_IN_PARTY));
            // Hidden until the list sends MSG_MARK; a new row counts as not in the party.
            FrameShow(mark, 0);
        }
        // The selection frame covers the whole row, as OnLayout sets it, so it gets a depth layer
        // apart from the two texts.
        if (const FrameId select = FrameCreate(id, 0, PT_MEMBER_CHILD_SELECT, GmCtlSelectionProc, 0, nullptr))
            FrameSetDepthLayer(select, -1);
        // The children give up their mouse flags so that clicks and hovering reach the row itself,
        // where OnButtonDown and OnHover deal with them.
        for (int32_t code : {PT_MEMBER_CHILD_NAME, PT_MEMBER_CHILD_IN_PARTY, PT_MEMBER_CHILD_SELECT})
            if (const FrameId c = Child(id, code))
                FrameSetMouseFlags(c, 0, ~0u);
        Recolor();
    }
    // The selection messages come from the frame list and MSG_MARK from MemberList. Each of them
    // only changes m_flags and then shares the recolouring below; an unknown message leaves before
    // that, unanswered.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        switch (msgId) {
        case CTL_FRAMELIST_ITEM_MSG_DESELECTED: m_flags &= ~FLAG_SELECTED; break;
        case CTL_FRAMELIST_ITEM_MSG_SELECTED: m_flags |= FLAG_SELECTED; break;
        case MSG_MARK:
            m_flags = payload ? (m_flags | FLAG_IN_PARTY) : (m_flags & ~FLAG_IN_PARTY);
            if (const FrameId mark = Child(frameId, PT_MEMBER_CHILD_IN_PARTY))
                FrameShow(mark, payload ? 1 : 0);
            break;
        default: return 0;
        }
        Recolor();
        *answered = true;
        return 0;
    }
    // Only button 0 counts. A double click sends its own notification in place of the select one,
    // not in addition to it.
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (mouse && mouse->button == 0)
            FrameNotify(frameId, mouse->doubleClick ? NOTIFY_DOUBLE_CLICK : NOTIFY_CLICK, 0, 0);
    }
    void OnHover(const void* payload) override {
        FrameSendMsg(Child(frameId, PT_MEMBER_CHILD_SELECT), GM_SELECTION_MSG_SET_HOVERED, payload, nullptr);
    }
    // Works from the right edge inwards. In a row 200 wide with a shown mark measuring 60, the
    // mark spans 136 to 196, right drops to 132, and the name starts at 4 with a width of 128.
    // With the mark hidden the name gets 192.
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        if (const FrameId select = Child(frameId, PT_MEMBER_CHILD_SELECT))
            FrameSetRect(select, Vec2{0, 0}, Vec2{l->width, l->height});
        float right = l->width - INSET;
        if (const FrameId mark = Child(frameId, PT_MEMBER_CHILD_IN_PARTY)) {
            // Capped at half the row, so a long translation of the mark cannot take all the room
            // from the name.
            const float w = fminf(FrameMeasure(mark, Vec2{0, 0}).x, l->width / 2);
            FrameSetRect(mark, Vec2{right - w, 0}, Vec2{w, l->height});
            // The mark is given its place even while hidden, but it takes space from the name only
            // while shown.
            if (FrameIsShown(mark))
                right -= w + INSET;
        }
        // The lower bound of 0 matters for very narrow rows: at a width of 6, right is 2 and the
        // difference would be -2.
        if (const FrameId name = Child(frameId, PT_MEMBER_CHILD_NAME))
            FrameSetRect(name, Vec2{INSET, 0}, Vec2{fmaxf(right - INSET, 0), l->height});
    }
    // Takes whatever width is offered and always asks for the same height.
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result) {
            Answer(1);
            *m->result = Vec2{m->width, ROW_HEIGHT};
        }
    }
protected:
    // Must return coded text. It is called once, from OnCreate, when m_id is already set.
    virtual const wchar_t* NameText() const = 0;
    uint32_t m_id = 0;

private:
    // Derives everything from m_flags and keeps nothing itself, so it must run after each change
    // of the flags.
    void Recolor() {
        const bool selected = m_flags & FLAG_SELECTED, inParty = m_flags & FLAG_IN_PARTY;
        FrameSendMsg(Child(frameId, PT_MEMBER_CHILD_SELECT), GM_SELECTION_MSG_SET_SELECTED,
                     (const void*)(uintptr_t)selected, nullptr);
        // The combined case is tested first, because a selected row that is also in the party
        // would otherwise match the plain selected case.
        if (const FrameId name = Child(frameId, PT_MEMBER_CHILD_NAME))
            CtlTextSetColor(name, selected && inParty ? PT_COLOR_DIM_SELECTED
                                  : selected          ? PT_COLOR_SELECTED
                                  : inParty           ? PT_COLOR_DIM
                                                      : PT_COLOR_TEXT);
        // No colour for a row outside the party is needed here, as the mark is hidden then.
        if (const FrameId mark = Child(frameId, PT_MEMBER_CHILD_IN_PARTY))
            CtlTextSetColor(mark, selected ? PT_COLOR_DIM_SELECTED : PT_COLOR_DIM);
    }
    uint32_t m_flags = 0;
};

class Henchman : public Member {
    // m_id is an agent id. The entry text takes two coded parameters, the profession text and then
    // the name, and the final 0 ends the list. An agent without a name shows the "none" text.
    const wchar_t* NameText() const override {
        const wchar_t* name = CharCliAgentGetName(m_id);
        return TextEncodeParams(TEXT_ENTRY, TEXT_PARAM_CODED1, GmAgentGetProfessionText(m_id, true), TEXT_PARAM_CODED1 + 1,
                                name ? name : TextEncode(CONST_TEXT_NONE), 0);
    }
};

class Hero : public Member {
    const wchar_t* NameText() const override {
        const CharHeroData* hero = CharCliHeroGetData(m_id);
        // A hero without data is reported by the assertion, and the row still gets a readable
        // name.
        if (!ALWAYS_TEXT(hero, "charHeroData"))
            return TextEncode(CONST_TEXT_NONE);
        const wchar_t* profession = GmAgentProfessionText(hero->primaryProf, hero->secondaryProf, (int32_t)hero->level);
        const wchar_t* name = nullptr;
        // A name stored with the hero takes precedence over the one in the constant table.
        if (hero->name[0]) {
            // One element longer than the longest copy and zeroed beforehand, so the text is
            // terminated even when the hero's name fills its whole field without a closing zero.
            wchar_t own[CHAR_HERO_NAME_MAX + 1] = {};
            for (unsigned i = 0; i < CHAR_HERO_NAME_MAX && hero->name[i]; ++i)
                own[i] = hero->name[i];
            name = Literal(own);
        } else {
            // A hero the table does not know (a server id past it) has no name.
            const HeroClientData* data = m_id < CHAR_HEROES ? ConstHeroGetClientData(m_id) : nullptr;
            name = TextEncode(data ? data->nameText : CONST_TEXT_NONE);
        }
        return TextEncodeParams(TEXT_ENTRY, TEXT_PARAM_CODED1, profession, TEXT_PARAM_CODED1 + 1, name, 0);
    }
};

// ---- the lists --------------------------------------------------------------------------

class MemberList : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        const CtlViewPageRecord page = {STYLE_PAGE, CtlFrameListSelectProc, 0};
        if (const FrameId view = FrameCreate(id, STYLE_VIEW, 0, UiCtlViewProc, (uintptr_t)&page, nullptr))
            FrameAddClass(view, UiCtlPanelProc, 0);
        // The order matters: the view must exist because List() finds the frame list through it,
        // and Fill must come before Mark because MarkItem only reaches rows that are already
        // there.
        Fill();
        Mark();
        Subscribe();
    }
    // The own size and filter messages are answered without effect, since nothing on these pages
    // depends on either.
    int32_t OnControlMsg(uint32_t msgId, const void*, void* reply, bool* answered) override {
        if (msgId == PT_LIST_MSG_SELECTION) {
            // The selection id is the row's item code, that is the agent id or the hero number. It
            // is 0 when nothing is selected or the list is gone.
            int32_t code = 0;
            const FrameId list = List();
            if (ALWAYS_TEXT(reply, "selection"))
                *(uint32_t*)reply = list && CtlFrameListGetSelection(list, &code) ? (uint32_t)code : 0;
            *answered = true;
        } else if (msgId == PT_LIST_MSG_OWN_SIZE || msgId == PT_LIST_MSG_FILTER) {
            *answered = true;
        }
        return 0;
    }
    // Only the view, child 0, is listened to. Selection changes go up with the item code, or 0 on
    // deselection. A row's own notification arrives wrapped, with notifyData pointing to the row's
    // FrameMsgNotify, and of these only a double click is passed on, as an activation without
    // data.
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != 0)
            return;
        if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED)
            FrameNotify(frameId, PT_LIST_NOTIFY_SELECTION, n->notifyData, 0);
        else if (n->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED)
            FrameNotify(frameId, PT_LIST_NOTIFY_SELECTION, 0, 0);
        else if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n->notifyData &&
                 ((const FrameMsgNotify*)n->notifyData)->notifyId == NOTIFY_DOUBLE_CLICK)
            FrameNotify(frameId, PT_LIST_NOTIFY_ACTIVATED, 0, 0);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (l)
            if (const FrameId view = Child(frameId, 0))
                FrameSetRect(view, Vec2{0, 0}, Vec2{l->width, l->height});
    }

protected:
    // The frame list is the view's page, not a direct child. The result is 0 when the view is
    // missing or being destroyed, and callers have to check for that.
    FrameId List() const {
        const FrameId view = Child(frameId, 0);
        return view ? CtlViewGetPage(view) : 0;
    }
    // An id without a row is ignored, so callers may pass party members that are not on the page.
    void MarkItem(uint32_t code, bool inParty) {
        const FrameId list = List();
        if (const FrameId item = list ? CtlFrameListGetItemFrameId(list, (int32_t)code) : 0)
            FrameSendMsg(item, MSG_MARK, (const void*)(uintptr_t)inParty, nullptr);
    }
    // The code variable receives the code of the item just found and is also the starting point
    // for the next step, so the walk must not add or remove rows.
    void MarkAll(bool inParty) {
        const FrameId list = List();
        int32_t code = 0;
        for (FrameId item = list ? CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code) : 0; item;
             item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, code, &code))
            FrameSendMsg(item, MSG_MARK, (const void*)(uintptr_t)inParty, nullptr);
    }
    // Adds the rows, using as item code the same id that MarkItem is later called with. Runs once,
    // on creation.
    virtual void Fill() = 0;
    // Must bring the marks of all rows in line with the party from any earlier state, because the
    // subclasses also run it when the party client changes.
    virtual void Mark() = 0;
    virtual void Subscribe() = 0;
};

class HenchmanList : public MemberList {
    // The enumeration ends at agent 0. An agent that already has a row is skipped, so item codes
    // stay unique.
    void Fill() override {
        const FrameId list = List();
        unsigned cursor = 0;
        while (const AgentId agent = CharCliHenchmanEnum(&cursor))
            if (list && !CtlFrameListGetItemFrameId(list, (int32_t)agent))
                CtlFrameListAddItem(list, 0, (int32_t)agent, PtSearchHenchmanProc, agent);
    }
    // Clears every mark first, so that henchmen who have left lose theirs, then marks the current
    // ones. Party 0 is the one these marks follow, and the message handlers below compare against
    // it.
    void Mark() override {
        MarkAll(false);
        for (unsigned i = 0; i < PartyCliGetHenchmanCount(0); ++i)
            if (const PartyHenchman* h = PartyCliGetHenchman(0, i))
                MarkItem(h->agent, true);
    }
    // The first two messages add and remove rows; the other four only change marks.
    void Subscribe() override {
        UiMsgSubscribe<UI_MSG_HENCHMAN_ADDED>(frameId);
        UiMsgSubscribe<UI_MSG_HENCHMAN_REMOVED>(frameId);
        UiMsgSubscribe<UI_MSG_PARTY_CLIENT_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_PARTY_HENCHMAN_ADD>(frameId);
        UiMsgSubscribe<UI_MSG_PARTY_HENCHMAN_REMOVE>(frameId);
        UiMsgSubscribe<UI_MSG_PARTY_HENCHMAN_CLEAR>(frameId);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        const FrameId list = List();
        switch (msgId) {
        case UI_MSG_HENCHMAN_ADDED:
            if (const UiMsgAgent* m = UiMsgPayload<UI_MSG_HENCHMAN_ADDED>(msgId, payload))
                if (list && m->agent && !CtlFrameListGetItemFrameId(list, (int32_t)m->agent)) {
                    // A new row starts unmarked, but its henchman may already be in the party, so
                    // this is looked up at once instead of waiting for a party message.
                    CtlFrameListAddItem(list, 0, (int32_t)m->agent, PtSearchHenchmanProc, m->agent);
                    MarkItem(m->agent, PartyCliFindHenchman(0, m->agent));
                }
            break;
        case UI_MSG_HENCHMAN_REMOVED:
            if (const UiMsgAgent* m = UiMsgPayload<UI_MSG_HENCHMAN_REMOVED>(msgId, payload))
                if (list && ALWAYS_TEXT(CtlFrameListGetItemFrameId(list, (int32_t)m->agent),
                                        "CtlFrameListGetItemFrameId(listFrame, agentId)"))
                    CtlFrameListRemoveItem(list, (int32_t)m->agent);
            break;
        // The message says nothing here about what changed, so all marks are rebuilt.
        case UI_MSG_PARTY_CLIENT_CHANGED: Mark(); break;
        case UI_MSG_PARTY_HENCHMAN_ADD:
            if (const UiMsgPartyHenchman* m = UiMsgPayload<UI_MSG_PARTY_HENCHMAN_ADD>(msgId, payload))
                if (m->party == 0 && m->henchman)
                    MarkItem(m->henchman->agent, true);
            break;
        case UI_MSG_PARTY_HENCHMAN_REMOVE:
            if (const UiMsgPartyAgent* m = UiMsgPayload<UI_MSG_PARTY_HENCHMAN_REMOVE>(msgId, payload))
                if (m->party == 0)
                    MarkItem(m->agent, false);
            break;
        case UI_MSG_PARTY_HENCHMAN_CLEAR:
            if (const UiMsgParty* m = UiMsgPayload<UI_MSG_PARTY_HENCHMAN_CLEAR>(msgId, payload))
                if (m->party == 0)
                    MarkAll(false);
            break;
        default: break;
        }
        return 0;
    }
};

class HeroList : public MemberList {
    // Walks the whole pool once per profession, restarting the cursor each time, so heroes are
    // added by ascending primary profession and in pool order within one. With primary professions
    // 3, 1, 3 in the pool, the second hero is added first, then the first, then the third.
    void Fill() override {
        for (uint32_t profession = PROFESSION_FIRST; profession <= PROFESSION_LAST; ++profession) {
            unsigned cursor = 0;
            while (const CharHeroData* hero = CharCliHeroPoolEnum(&cursor))
                if (hero->primaryProf == profession)
                    Add(hero->hero);
        }
    }
    // Heroes the table does not know cannot be added or dismissed: not listed.
    void Add(uint32_t hero) {
        const FrameId list = List();
        if (hero == HERO_UNUSED || hero >= CHAR_HEROES) {
            LOG_AT(LOG_WARNING, "Party search: hero %u is not listed", hero);
            return;
        }
        // Fill and the hero-added message both come through here, so a hero who already has a row
        // must not get a second one.
        if (list && !CtlFrameListGetItemFrameId(list, (int32_t)hero))
            CtlFrameListAddItem(list, 0, (int32_t)hero, PtSearchHeroProc, hero);
    }
    // Starts from no marks and then marks the active heroes, with the same id limits that Add uses
    // for listing.
    void Mark() override {
        MarkAll(false);
        unsigned cursor = 0;
        while (const CharHeroActive* active = CharCliHeroEnum(&cursor))
            if (active->hero != HERO_UNUSED && active->hero < CHAR_HEROES)
                MarkItem(active->hero, true);
    }
    void Subscribe() override {
        UiMsgSubscribe<UI_MSG_HERO_ACTIVATED>(frameId);
        UiMsgSubscribe<UI_MSG_HERO_DATA_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_HERO_ADDED>(frameId);
        UiMsgSubscribe<UI_MSG_PARTY_CLIENT_CHANGED>(frameId);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        switch (msgId) {
        case UI_MSG_HERO_ACTIVATED:
            if (const CharHeroActive* m = UiMsgPayload<UI_MSG_HERO_ACTIVATED>(msgId, payload))
                MarkItem(m->hero, true);
            break;
        case UI_MSG_HERO_DATA_CHANGED:
            if (const CharHeroActive* m = UiMsgPayload<UI_MSG_HERO_DATA_CHANGED>(msgId, payload))
                MarkItem(m->hero, false);
            break;
        // Goes through Add, so the id limits and the check for an existing row hold for late
        // arrivals too.
        case UI_MSG_HERO_ADDED:
            if (const CharHeroData* m = UiMsgPayload<UI_MSG_HERO_ADDED>(msgId, payload))
                Add(m->hero);
            break;
        case UI_MSG_PARTY_CLIENT_CHANGED: Mark(); break;
        default: break;
        }
        return 0;
    }
};

}  // namespace ptsearchlists


// Connects a frame's messages to a HeroList, whose overrides above are run from here.
int32_t PtSearchHeroListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ptsearchlists::HeroList>(hdr, payload, reply);
}
int32_t PtSearchHenchmanListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ptsearchlists::HenchmanList>(hdr, payload, reply);
}
// The proc HeroList::Add gives to each row; the row's create parameter is the hero number.
int32_t PtSearchHeroProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ptsearchlists::Hero>(hdr, payload, reply);
}
// The proc HenchmanList gives to each row, both when filling and when a henchman appears later;
// the create parameter is the agent id.
int32_t PtSearchHenchmanProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ptsearchlists::Henchman>(hdr, payload, reply);
}
