// The minion roster: the own party's team agents that are neither players,
// heroes nor henchmen, in two collapsible groups, in a floating dialog.
#include "vx/ui/game/party/ptwindows.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/agent/agent.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/ui/controls/uictlgroupheader.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/game/party/ptroster.h"
#include "vx/ui/game/party/ptutil.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

#include <initializer_list>
#include <math.h>

namespace ptminionroster {

// Keeps a live list of a party's minions, sorted into two groups by their class flags, and sizes
// the surrounding dialog to fit it. The dialog frame holds a view whose page is the roster. Party
// messages add and remove list items, and any such change sets a flag in the roster and
// invalidates its layout. When the view then reports a page change, the dialog takes that flag,
// which also clears it, and resizes itself only if it was set. Selections made in the items are
// gathered in the roster and passed on by notification.
constexpr uint32_t VIEW_STYLE = 0x20380, PAGE_STYLE = 0;
constexpr uint32_t LIST_STYLE = 0x300, HEADER_STYLE = 0x2300;
constexpr uint32_t MOUSE_ENABLED = 17;
constexpr int32_t  CHILD_PLAIN_LIST = 0, CHILD_TOP = 6;
constexpr float    TOP_INSET = 8, TOP_GAP = 2;

// Ties together the child codes of a group's list and header with the text id of the header.
// GroupOf returns pointers into GROUPS, so list and header are always picked as a pair.
struct Group {
    int32_t  list;
    int32_t  header;
    uint32_t text;
};
constexpr Group GROUPS[] = {{PT_MINION_CHILD_LIST1, PT_MINION_CHILD_HEADER1, PT_MINION_TEXT_LIST1},
                            {PT_MINION_CHILD_LIST2, PT_MINION_CHILD_HEADER2, PT_MINION_TEXT_LIST2}};

// The page inside the dialog's view. Its children are found by code whenever they are needed and
// may be absent, so the methods check each lookup.
class MinionRoster : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId id = frameId;
        m_party = create ? (uint32_t)create->createParam : 0;
        // Keeps the whole style word, since GroupOf and Add need it later for filtering and for
        // the style of new items.
        m_style = FrameTestStyles(id, ~0u);
        // In this style the roster gets no lists and no subscriptions, so it stays without items.
        if (m_style & PT_MINION_STYLE_EMPTY)
            return;
        for (const Group& g : GROUPS) {
            FrameCreate(id, LIST_STYLE, g.list, CtlFrameListProc, 0, nullptr);
            // The record lives on the stack for this loop pass, so its address is good only during
            // the FrameCreate call.
            const UiGroupHeaderCreate header = {TextEncode(g.text)};
            if (const FrameId h = FrameCreate(id, HEADER_STYLE, g.header, UiCtlGroupHeaderProc, (uintptr_t)&header, nullptr)) {
                // Groups start open, but a header stays hidden until Add puts a first agent under
                // it.
                FrameSendMsg(h, UI_GROUP_HEADER_MSG_SET_OPEN, (const void*)(uintptr_t)1, nullptr);
                FrameShow(h, 0);
            }
        }
        // Fills in the minions the party already has; the messages subscribed to below bring only
        // later changes. Empty slots, with agent 0, are skipped.
        for (unsigned i = 0, n = PartyCliGetMinionCount(m_party); i < n; ++i)
            if (const AgentId agent = PartyCliGetMinion(m_party, i))
                Add(agent);
        UiMsgSubscribe<UI_MSG_PARTY_MINION_ADDED>(id);
        UiMsgSubscribe<UI_MSG_PARTY_MINION_REMOVED>(id);
    }

    int32_t OnControlMsg(uint32_t msgId, const void*, void* reply, bool* answered) override {
        if (msgId == PT_MINION_MSG_GET_SELECTION) {
            if (ALWAYS_TEXT(reply, "selection"))
                *(PtRosterSelection*)reply = m_selection;
        } else if (msgId == PT_MINION_MSG_TAKE_CHANGED) {
            // Reading clears the flag, so one change is reported to one asker. A null reply still
            // clears it.
            if (reply)
                *(uint32_t*)reply = m_changed;
            m_changed = 0;
        } else {
            return 0;
        }
        *answered = true;
        return 0;
    }

    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgPartyMinion* m = UiMsgPayload<UI_MSG_PARTY_MINION_ADDED>(msgId, payload)) {
            // The message carries a pointer to the agent, which is checked before it is read.
            // Messages for other parties are ignored.
            if (m->party == m_party && m->agent)
                Add(*m->agent);
        } else if (const UiMsgPartyAgent* r = UiMsgPayload<UI_MSG_PARTY_MINION_REMOVED>(msgId, payload)) {
            if (r->party == m_party)
                Remove(r->agent);
        }
        return 0;
    }

    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        // Header notifications are settled first. Opening or closing a group shows or hides its
        // list, and since that alters the height it counts as a change.
        for (const Group& g : GROUPS) {
            if (n->controlId == g.header && n->notifyId == UI_GROUP_HEADER_NOTIFY_OPEN) {
                if (const FrameId list = FrameGetChild(frameId, g.list))
                    FrameShow(list, n->notifyData ? 1 : 0);
                Changed();
                return;
            }
        }
        // The frame list wraps what an item says: notifyData of the outer notification points to
        // the item's own, which in turn carries the selection.
        if (n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n->notifyData)
            return;
        const FrameMsgNotify& item = *(const FrameMsgNotify*)n->notifyData;
        if (item.notifyId == PT_ENTRY_NOTIFY_SELECT && item.notifyData)
            Select(*(const PtRosterSelection*)item.notifyData);
    }

    // Applies the new state to the frame, its known children and the items now in the lists. Items
    // added later take the state over in Add.
    void OnEnable(uintptr_t enable) override {
        const uint32_t flags = enable ? MOUSE_ENABLED : 0;
        FrameSetMouseFlags(frameId, flags, ~0u);
        for (int32_t code : std::initializer_list<int32_t>{CHILD_PLAIN_LIST, PT_MINION_CHILD_LIST1, PT_MINION_CHILD_LIST2, CHILD_TOP}) {
            const FrameId child = FrameGetChild(frameId, code);
            if (!child)
                continue;
            FrameSetMouseFlags(child, flags, ~0u);
            // Child 6 gets the mouse flags but is not walked, as the loop below is meant for frame
            // lists.
            if (code == CHILD_TOP)
                continue;
            for (FrameId f = CtlFrameListGetRelatedItem(child, CTL_FRAMELIST_RELATION_FIRST, 0, nullptr); f;
                 f = CtlFrameListGetRelatedItem(child, CTL_FRAMELIST_RELATION_NEXT, FrameGetChildCode(f), nullptr))
                FrameEnable(f, enable ? 1 : 0);
        }
    }

    // From the top down: child 6, then each shown header and list, each
    // raised by PT_MINION_PLACE_RAISE.
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        const FrameId id = frameId;
        const float   w = layout->width;
        // y is the lower edge of what has been placed so far, counted upwards from the bottom.
        // With a height of 300 and a top child 20 high, that child sits at 280 and the next one
        // ends at 278, below the gap of 2.
        float         y = layout->height;
        if (const FrameId top = FrameGetChild(id, CHILD_TOP)) {
            const float h = FrameMeasure(top, {w - TOP_INSET, 0}).y;
            y -= h;
            FrameSetRect(top, {0, y}, {fmaxf(w - TOP_INSET, 0), h});
            y -= TOP_GAP;
        }
        for (int32_t code : std::initializer_list<int32_t>{CHILD_PLAIN_LIST, PT_MINION_CHILD_HEADER1, PT_MINION_CHILD_LIST1, PT_MINION_CHILD_HEADER2,
                             PT_MINION_CHILD_LIST2}) {
            const FrameId child = FrameGetChild(id, code);
            // Hidden children take no room, so a closed group shrinks to its header and an empty
            // one loses its header too.
            if (!child || !FrameIsShown(child))
                continue;
            const float h = FrameMeasure(child, {w, 0}).y;
            y -= h;
            // The raise goes into the rectangle but not into y, so it shifts each child by the
            // same amount and does not add up down the column.
            FrameSetRect(child, {0, y + PT_MINION_PLACE_RAISE}, {w, h});
        }
        Answer(0);
    }

    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        const FrameId id = frameId;
        // Sums what OnLayout will stack, at the same widths and with the same skipping of hidden
        // children, so the two must be changed together. A top child of 20, a header of 24 and a
        // list of 100 give 20 + 2 + 24 + 100 = 146.
        float         height = 0;
        if (const FrameId top = FrameGetChild(id, CHILD_TOP))
            height += FrameMeasure(top, {measure->width - TOP_INSET, 0}).y + TOP_GAP;
        for (int32_t code : std::initializer_list<int32_t>{CHILD_PLAIN_LIST, PT_MINION_CHILD_HEADER1, PT_MINION_CHILD_LIST1, PT_MINION_CHILD_HEADER2,
                             PT_MINION_CHILD_LIST2})
            if (const FrameId child = FrameGetChild(id, code); child && FrameIsShown(child))
                height += FrameMeasure(child, {measure->width, 0}).y;
        *measure->result = {measure->width, height};
        Answer(0);
    }

private:
    // The group of a team agent by its class flags; null when it is not listed.
    const Group* GroupOf(AgentId agent) const {
        // A team agent may be reported before its character arrives: no class yet.
        const uint32_t* info = AgentIsValid(agent) ? CharCliAgentGetClassInfo(agent) : nullptr;
        // An agent without class info has flags 0 and so ends up in no group.
        const uint32_t  flags = info ? info[CHAR_INFO_FLAGS] : 0;
        // With this style an agent needs the listed flag as well as one of the two group flags.
        if ((m_style & PT_STYLE_FLAGGED_AGENTS_ONLY) && !(flags & PT_MINION_FLAG_LISTED))
            return nullptr;
        // The second group is tested first, so an agent with both flags goes there and not into
        // the first.
        if (flags & PT_MINION_FLAG_LIST2)
            return &GROUPS[1];
        return flags & PT_MINION_FLAG_LIST1 ? &GROUPS[0] : nullptr;
    }

    void Add(AgentId agent) {
        const Group* g = GroupOf(agent);
        // An agent of no group, or a roster without lists, ends the call quietly.
        const FrameId list = g ? FrameGetChild(frameId, g->list) : 0;
        if (!list)
            return;
        // The agent id serves as the item's code in the list, which is how a repeated report is
        // found. It is logged and leaves the list as it was.
        if (CtlFrameListGetItemFrameId(list, (int32_t)agent)) {
            LogMsg(LOG_WARNING, "Minion roster: agent %u is listed already", agent);
            return;
        }
        // Holds the address of the local agent parameter, so it is valid only until this call
        // returns.
        const UiMsgPartyMinion create = {m_party, &agent};
        const FrameId item = CtlFrameListAddItem(list, m_style & ROSTER_ITEM_STYLE_MASK, (int32_t)agent, PtTeamAgentProc,
                                                 (uintptr_t)&create);
        // OnEnable reaches only the items present at the time, so an item added to a disabled
        // roster is disabled here.
        if (item && !FrameIsEnabled(frameId))
            FrameEnable(item, 0);
        if (const FrameId header = FrameGetChild(frameId, g->header))
            FrameShow(header, 1);
        Changed();
    }

    // Looked for in both groups: the agent's class may have changed or gone.
    void Remove(AgentId agent) {
        for (const Group& g : GROUPS) {
            // The group is not worked out from the flags here; the item is looked up by its code
            // in both lists.
            const FrameId list = FrameGetChild(frameId, g.list);
            if (!list || !CtlFrameListGetItemFrameId(list, (int32_t)agent))
                continue;
            CtlFrameListRemoveItem(list, (int32_t)agent);
            // Tested after the removal, so the header goes with the last item. Add shows it again.
            if (CtlFrameListIsEmpty(list))
                if (const FrameId header = FrameGetChild(frameId, g.header))
                    FrameShow(header, 0);
        }
        Changed();
    }

    // Selecting replaces the current selection, while deselecting clears it only if it names the
    // same member. If B is selected before A reports its own deselection, A's report no longer
    // matches and B stays.
    void Select(const PtRosterSelection& r) {
        if (r.selected)
            m_selection = r;
        else if (r.memberType == m_selection.memberType && r.id == m_selection.id)
            m_selection = {};
        else
            return;
        // The receiver gets the address of the member itself, which after a deselection holds the
        // cleared value.
        FrameNotify(frameId, PT_MINION_NOTIFY_SELECTION, (uintptr_t)&m_selection, 0);
    }

    // Sets the flag for the dialog to take and asks for a new layout and size. Both are needed:
    // the children have moved and the total height differs.
    void Changed() {
        m_changed = 1;
        FrameInvalidateLayout(frameId);
        FrameInvalidateSize(frameId);
    }

    uint32_t          m_party = 0;
    uint32_t          m_style = 0;
    // Nonzero from a change until PT_MINION_MSG_TAKE_CHANGED is received.
    uint32_t          m_changed = 0;
    PtRosterSelection m_selection = {};
};

// The dialog around the roster. It knows nothing of single minions and only decides when the
// dialog's size must be worked out again.
class Minions : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const CtlViewPageRecord page = {PAGE_STYLE, PtMinionRosterProc, 0};
        FrameCreate(frameId, VIEW_STYLE, PT_MINIONS_CHILD_VIEW, UiCtlViewProc, (uintptr_t)&page, nullptr);
        PtUtilSubscribePartyMsgs(frameId);
        PtDialogUpdateSize(frameId);
    }

    void OnQueryClose(uint32_t* refusal) override {
        // Hands the refusal pointer on in a notification, so whoever receives it can refuse the
        // close. Nothing is written to it here.
        FrameNotify(frameId, PT_MINIONS_NOTIFY_QUERY_CLOSE, (uintptr_t)refusal, 0);
    }

    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != PT_MINIONS_CHILD_VIEW || n->notifyId != CTL_VIEW_NOTIFY_PAGE_CHANGED)
            return;
        // Starts at 0, so a missing page counts as unchanged. Asking first avoids resizing the
        // dialog on page changes that did not come from the roster's content.
        uint32_t changed = 0;
        if (const FrameId page = CtlViewGetPage(n->frameId))
            FrameSendMsg(page, PT_MINION_MSG_TAKE_CHANGED, nullptr, &changed);
        if (changed)
            PtDialogUpdateSize(frameId);
    }

    int32_t OnUiMsg(uint32_t msgId, const void*, void*, bool*) override {
        if (PtUtilIsPartyMsg(msgId))
            PtDialogUpdateSize(frameId);
        return 0;
    }

    void OnMeasure(const FrameMsgMeasure* m) override {
        FrameId child = 0;
        // Takes the first child that exists among codes 0, 1 and 2; its measured size becomes the
        // size of this frame.
        for (int32_t code : std::initializer_list<int32_t>{0, 1, 2})
            if (!child)
                child = FrameGetChild(frameId, code);
        if (m && m->result && ALWAYS_TEXT(child, "childFrame"))
            *m->result = FrameMeasure(child, {m->width, m->height});
        Answer(0);
    }
};

}  // namespace ptminionroster

int32_t PtMinionsProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ptminionroster::Minions>(hdr, payload, reply);
}
int32_t PtMinionRosterProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ptminionroster::MinionRoster>(hdr, payload, reply);
}
