/*
 * Keeps a party's roster as a column of lists: players, henchmen, invitations, and pets and other
 * team agents under headers of their own. Creation fills the lists from the party client and then
 * subscribes to its messages, which go through the same add methods. Entries ask for the selection
 * by notification; the roster holds the single selection, sends the old and new entries their
 * state and tells its parent. Member counts, the change flag and the selection are shared state,
 * which the methods that add or remove items must keep in step with the lists.
 */
#include "vx/ui/game/party/ptroster.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/agent/agent.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/mission/mscli.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/ui/controls/uictlgroupheader.h"
#include "vx/ui/uictlarranged.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>
#include <string.h>

namespace {

constexpr uint32_t LIST_STYLE = 0x300, HEADER_STYLE = 0x2300, NAME_STYLE = 0x2300;
constexpr float    NAME_INSET = 8, NAME_GAP = 2, DIMMED_OPACITY = 0.7f;
constexpr uint32_t INVITE_IN_ITEM_STYLE = PT_PARTY_STYLE_INCOMING;
constexpr uint32_t CLASS_FLAG_LISTED = 0x400, CLASS_FLAGS_UNLISTED = 0x4100;
// Kinds of an invitation removal: 1 and 3 the own invitations out, 0 and 2 those in.
constexpr uint32_t INVITE_KINDS = 4;

// Top to bottom.
constexpr int32_t ORDER[] = {ROSTER_CHILD_PLAYERS,      ROSTER_CHILD_HENCHMEN, ROSTER_CHILD_INVITES_IN,
                             ROSTER_CHILD_PETS_HEADER,  ROSTER_CHILD_PETS,     ROSTER_CHILD_AGENTS_HEADER,
                             ROSTER_CHILD_AGENTS,       ROSTER_CHILD_INVITES_OUT};

class Roster : public UiCtlArranged {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId id = frameId;
        m_party = create ? (uint32_t)create->createParam : 0;
        m_style = FrameTestStyles(id, ~0u);
        // Invitation lists are created only in an outpost; elsewhere AddInvite and Remove find no
        // list and do nothing.
        const bool outpost = MissionCliGetMap() == MISSION_MAP_OUTPOST;
        const bool incomingOnly = (m_style & ROSTER_STYLE_INCOMING_INVITES_ONLY) != 0;
        if (!incomingOnly) {
            FrameCreate(id, LIST_STYLE, ROSTER_CHILD_PLAYERS, CtlFrameListProc, 0, nullptr);
            FrameCreate(id, LIST_STYLE, ROSTER_CHILD_HENCHMEN, CtlFrameListProc, 0, nullptr);
            AddList(ROSTER_CHILD_PETS, ROSTER_CHILD_PETS_HEADER, ROSTER_TEXT_PETS);
            AddList(ROSTER_CHILD_AGENTS, ROSTER_CHILD_AGENTS_HEADER, ROSTER_TEXT_AGENTS);
        }
        if (m_style & ROSTER_STYLE_PARTY_NAME)
            if (const FrameId name = FrameCreate(id, NAME_STYLE, ROSTER_CHILD_NAME, CtlTextProc, 0, nullptr)) {
                if (const wchar_t* coded = PtUtilGetPartyName(m_party))
                    CtlTextSetCodedText(name, coded);
                if (m_style & ROSTER_STYLE_DIMMED)
                    FrameSetOpacity(name, DIMMED_OPACITY);
            }
        if (outpost) {
            // One roster shows one direction: the incoming-only style takes the first party list,
            // any other roster the second.
            const int32_t code = incomingOnly ? ROSTER_CHILD_INVITES_IN : ROSTER_CHILD_INVITES_OUT;
            FrameCreate(id, LIST_STYLE, code, CtlFrameListProc, 0, nullptr);
            TArray<uint32_t> parties;
            if (incomingOnly)
                PartyCliListFirst(&parties);
            else
                PartyCliListSecond(&parties);
            for (unsigned i = 0; i < parties.Count(); ++i)
                AddInvite(incomingOnly, parties[i]);
            if (incomingOnly) {
                // An entry made above may already have asked for the selection because one of its
                // players is targeted. Calling this with a selection held would step on to the
                // next invitation.
                if (!m_selection.memberType)
                    SelectNeighbourInvite();
                UiMsgSubscribe<UI_MSG_PARTY_FIRST_LIST_ADD>(id);
            } else {
                UiMsgSubscribe<UI_MSG_PARTY_SECOND_LIST_ADD>(id);
            }
            UiMsgSubscribe<UI_MSG_PARTY_LIST_REMOVE>(id);
        }
        if (incomingOnly)
            return;
        // Existing members are wrapped in the same message type that announces later ones, so
        // AddPlayer serves both. The message is a local, so the new item can read it only while it
        // is being created.
        for (unsigned i = 0, n = PartyCliGetPlayerCount(m_party); i < n; ++i) {
            const UiMsgPartyPlayer add = {m_party, PartyCliGetPlayer(m_party, i)};
            if (ALWAYS_TEXT(add.player, "addMsg.member"))
                AddPlayer(add);
        }
        for (unsigned i = 0, n = PartyCliGetHenchmanCount(m_party); i < n; ++i) {
            const UiMsgPartyHenchman add = {m_party, PartyCliGetHenchman(m_party, i)};
            if (ALWAYS_TEXT(add.henchman, "addMsg.henchman"))
                AddHenchman(add);
        }
        for (unsigned i = 0, n = PartyCliGetMinionCount(m_party); i < n; ++i) {
            const uint32_t agent = PartyCliGetMinion(m_party, i);
            if (ALWAYS_TEXT(agent, "addMsg.teamAgent"))
                AddTeamAgent(agent);
        }
        UiMsgSubscribe<UI_MSG_PARTY_HENCHMAN_ADD>(id);
        UiMsgSubscribe<UI_MSG_PARTY_HENCHMAN_REMOVE>(id);
        UiMsgSubscribe<UI_MSG_PARTY_HENCHMAN_CLEAR>(id);
        UiMsgSubscribe<UI_MSG_PARTY_PLAYER_ADD>(id);
        UiMsgSubscribe<UI_MSG_PARTY_PLAYER_REMOVE>(id);
        UiMsgSubscribe<UI_MSG_PARTY_MINION_ADDED>(id);
        UiMsgSubscribe<UI_MSG_PARTY_MINION_REMOVED>(id);
    }

    int32_t OnControlMsg(uint32_t msgId, const void*, void* reply, bool* answered) override {
        switch (msgId) {
        case ROSTER_MSG_GET_SELECTION:
            if (ALWAYS_TEXT(reply, "selection"))
                *(PtRosterSelection*)reply = m_selection;
            break;
        // Reading the flag resets it: after two additions the first call gets 1 and the next 0. It
        // is cleared even when no reply is given.
        case ROSTER_MSG_TAKE_CHANGED:
            if (reply)
                *(uint32_t*)reply = m_changed;
            m_changed = 0;
            break;
        default: return 0;
        }
        *answered = true;
        return 0;
    }

    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (!payload)
            return 0;
        switch (msgId) {
        case UI_MSG_PARTY_PLAYER_ADD: {
            const UiMsgPartyPlayer& m = *(const UiMsgPartyPlayer*)payload;
            if (m.party == m_party && ALWAYS_TEXT(m.player, "msg.member"))
                AddPlayer(m);
            break;
        }
        case UI_MSG_PARTY_PLAYER_REMOVE: {
            const UiMsgPartyPlayerRemoved& m = *(const UiMsgPartyPlayerRemoved*)payload;
            if (m.party == m_party)
                Remove(ROSTER_CHILD_PLAYERS, MEMBER_TYPE_PLAYER, m.player);
            break;
        }
        case UI_MSG_PARTY_HENCHMAN_ADD: {
            const UiMsgPartyHenchman& m = *(const UiMsgPartyHenchman*)payload;
            if (m.party == m_party && ALWAYS_TEXT(m.henchman, "msg.henchman"))
                AddHenchman(m);
            break;
        }
        case UI_MSG_PARTY_HENCHMAN_REMOVE: {
            const UiMsgPartyAgent& m = *(const UiMsgPartyAgent*)payload;
            if (m.party == m_party)
                Remove(ROSTER_CHILD_HENCHMEN, MEMBER_TYPE_HENCHMAN, m.agent);
            break;
        }
        case UI_MSG_PARTY_HENCHMAN_CLEAR:
            if (((const UiMsgParty*)payload)->party == m_party)
                ClearHenchmen();
            break;
        case UI_MSG_PARTY_MINION_ADDED: {
            const UiMsgPartyMinion& m = *(const UiMsgPartyMinion*)payload;
            if (m.party == m_party && ALWAYS_TEXT(m.agent, "msg.teamAgent"))
                AddTeamAgent(*m.agent);
            break;
        }
        case UI_MSG_PARTY_MINION_REMOVED: {
            const UiMsgPartyAgent& m = *(const UiMsgPartyAgent*)payload;
            if (m.party == m_party)
                RemoveTeamAgent(m.agent);
            break;
        }
        case UI_MSG_PARTY_FIRST_LIST_ADD:
        case UI_MSG_PARTY_SECOND_LIST_ADD: {
            const uint32_t party = ((const UiMsgParty*)payload)->party;
            if (ALWAYS_TEXT(party, "msg.partyId"))
                AddInvite(msgId == UI_MSG_PARTY_FIRST_LIST_ADD, party);
            break;
        }
        case UI_MSG_PARTY_LIST_REMOVE: {
            const UiMsgPartyListRemoved& m = *(const UiMsgPartyListRemoved*)payload;
            // Kinds from 4 up are dropped. Kind 3 leads to the outgoing list and kind 2 to the
            // incoming one; in a roster that lacks the list, Remove returns without effect.
            if (m.list >= INVITE_KINDS)
                break;
            const bool out = m.list == 1 || m.list == 3;
            Remove(out ? ROSTER_CHILD_INVITES_OUT : ROSTER_CHILD_INVITES_IN,
                   out ? MEMBER_TYPE_INVITE_OUT : MEMBER_TYPE_INVITE_IN, m.party);
            break;
        }
        default: break;
        }
        return 0;
    }

    void OnNotify(const FrameMsgNotify* notify) override {
        if (!notify)
            return;
        switch (notify->controlId) {
        case ROSTER_CHILD_PETS_HEADER:
        case ROSTER_CHILD_AGENTS_HEADER:
            if (notify->notifyId == UI_GROUP_HEADER_NOTIFY_OPEN) {
                const int32_t list =
                    notify->controlId == ROSTER_CHILD_PETS_HEADER ? ROSTER_CHILD_PETS : ROSTER_CHILD_AGENTS;
                if (const FrameId f = FrameGetChild(frameId, list))
                    FrameShow(f, notify->notifyData ? 1 : 0);
                Changed();
            }
            break;
        default:
            if (notify->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !notify->notifyData)
                break;
            // An entry's own notification arrives wrapped: the list's notification carries it as
            // data, so the entry's id and data must be read from the inner one.
            const FrameMsgNotify& item = *(const FrameMsgNotify*)notify->notifyData;
            // Pet notices are heeded only from the other agents' list. There the item's control id
            // is the agent id, as AddTeamAgent set it.
            if (item.notifyId == PT_ENTRY_NOTIFY_SELECT && item.notifyData)
                SetSelection(*(const PtRosterSelection*)item.notifyData);
            else if (item.notifyId == PT_ENTRY_NOTIFY_PET && notify->controlId == ROSTER_CHILD_AGENTS)
                Requeue((uint32_t)item.controlId);
            break;
        }
    }

    // Walks the child codes from players to outgoing invitations as one range, so a new list must
    // have its code within it to follow the roster's state. Codes without a child are skipped.
    void OnEnable(uintptr_t enable) override {
        FrameSetMouseFlags(frameId, enable ? 17u : 0u, ~0u);
        for (int32_t code = ROSTER_CHILD_PLAYERS; code <= ROSTER_CHILD_INVITES_OUT; ++code)
            if (const FrameId list = FrameGetChild(frameId, code))
                FrameSetMouseFlags(list, enable ? 17u : 0u, ~0u);
    }


private:
    // The header begins open but hidden: AddTeamAgent shows it with the first item and
    // RemoveTeamAgent hides it when the list runs empty.
    void AddList(int32_t list, int32_t header, uint32_t text) {
        FrameCreate(frameId, LIST_STYLE, list, CtlFrameListProc, 0, nullptr);
        const UiGroupHeaderCreate create = {TextEncode(text)};
        if (const FrameId h = FrameCreate(frameId, HEADER_STYLE, header, UiCtlGroupHeaderProc, (uintptr_t)&create, nullptr)) {
            FrameSendMsg(h, UI_GROUP_HEADER_MSG_SET_OPEN, (const void*)(uintptr_t)1, nullptr);
            FrameShow(h, 0);
        }
    }

    // Raises the flag that ROSTER_MSG_TAKE_CHANGED hands out, and invalidates the size as well as
    // the layout, since an added, removed or folded item can change the roster's height.
    void Changed() {
        m_changed = 1;
        FrameInvalidateLayout(frameId);
        FrameInvalidateSize(frameId);
    }

    // The parent hears only of the step from empty to filled: the first member takes m_total from
    // 0 to 1 and sends 1, the second sends nothing. Pets and other team agents are never counted,
    // so they do not fill an otherwise empty roster.
    void Count(uint32_t type) {
        if (!ALWAYS_TEXT(type < MEMBER_TYPES, "memberType < arrsize(m_count)"))
            return;
        ++m_count[type];
        if (m_total++ == 0)
            FrameNotify(frameId, ROSTER_NOTIFY_COUNT, 1, 0);
    }
    // Counters stop at 0: an off count after a fault must not wrap and keep
    // the roster from ever reporting itself empty again.
    void Uncount(uint32_t type) {
        if (!ALWAYS_TEXT(type < MEMBER_TYPES, "memberType < arrsize(m_count)"))
            return;
        if (ALWAYS_TEXT(m_count[type] >= 1, "m_count[memberType] >= count"))
            --m_count[type];
        if (ALWAYS_TEXT(m_total >= 1, "m_totalCount >= count"))
            --m_total;
        if (m_total == 0)
            FrameNotify(frameId, ROSTER_NOTIFY_COUNT, 0, 0);
    }

    // Returns 0 when the list is missing or already holds the code. Callers count only on a
    // nonzero result, so a repeated add message cannot count a member twice.
    FrameId AddItem(int32_t listCode, uint32_t style, int32_t code, FrameProc proc, uintptr_t param) {
        const FrameId list = FrameGetChild(frameId, listCode);
        if (!ALWAYS_TEXT(list, "listFrame"))
            return 0;
        if (!ALWAYS_TEXT(!CtlFrameListGetItemFrameId(list, code), "!CtlFrameListGetItemFrameId(listFrame, code)"))
            return 0;
        const FrameId item = CtlFrameListAddItem(list, style, code, proc, param);
        // A late entry takes on the roster's disabled state here.
        if (item && !FrameIsEnabled(frameId))
            FrameEnable(item, 0);
        Changed();
        return item;
    }

    void AddPlayer(const UiMsgPartyPlayer& m) {
        if (AddItem(ROSTER_CHILD_PLAYERS, m_style & ROSTER_ITEM_STYLE_MASK, (int32_t)m.player->playerId, PtPlayerProc,
                    (uintptr_t)&m))
            Count(MEMBER_TYPE_PLAYER);
    }
    void AddHenchman(const UiMsgPartyHenchman& m) {
        if (AddItem(ROSTER_CHILD_HENCHMEN, m_style & ROSTER_ITEM_STYLE_MASK, (int32_t)m.henchman->agent,
                    PtHenchmanProc, (uintptr_t)&m))
            Count(MEMBER_TYPE_HENCHMAN);
    }
    void AddInvite(bool incoming, uint32_t party) {
        const int32_t list = incoming ? ROSTER_CHILD_INVITES_IN : ROSTER_CHILD_INVITES_OUT;
        if (!FrameGetChild(frameId, list))
            return;  // not in an outpost, or the other direction's roster
        if (!AddItem(list, incoming ? INVITE_IN_ITEM_STYLE : 0, (int32_t)party, PtPartyEntryProc, party))
            return;
        const uint32_t type = incoming ? MEMBER_TYPE_INVITE_IN : MEMBER_TYPE_INVITE_OUT;
        Count(type);
        // The first incoming invitation becomes the selection. If it has already selected itself
        // through its target, the search finds no neighbour and leaves it selected.
        if (incoming && m_count[type] == 1 && (m_style & ROSTER_STYLE_INCOMING_INVITES_ONLY))
            SelectNeighbourInvite();
    }
    // A pet goes to the pet list; any other team agent to the other list
    // unless its class bears either bit of 0x4100.  The flagged-only style
    // shows only agents whose class has 0x400.
    void AddTeamAgent(uint32_t agent) {
        // A team agent may be reported before its character arrives: no class yet.
        const uint32_t* info = AgentIsValid(agent) ? CharCliAgentGetClassInfo(agent) : nullptr;
        const uint32_t  flags = info ? info[CHAR_INFO_FLAGS] : 0;
        if ((m_style & ROSTER_STYLE_FLAGGED_AGENTS_ONLY) && !(flags & CLASS_FLAG_LISTED))
            return;
        CharPetInfo pet = {};
        const bool isPet = CharCliPetGetInfo(agent, &pet) != 0;
        // Being a pet outranks the 0x4100 bits. Flags of 0x4500 hold 0x400 and so pass the
        // flagged-only test above, yet keep the agent out here unless it is a pet.
        if (!isPet && (flags & CLASS_FLAGS_UNLISTED))
            return;
        const int32_t list = isPet ? ROSTER_CHILD_PETS : ROSTER_CHILD_AGENTS;
        const UiMsgPartyMinion m = {m_party, &agent};
        if (AddItem(list, m_style & ROSTER_ITEM_STYLE_MASK, (int32_t)agent, PtTeamAgentProc, (uintptr_t)&m))
            if (const FrameId header = FrameGetChild(frameId, isPet ? ROSTER_CHILD_PETS_HEADER : ROSTER_CHILD_AGENTS_HEADER))
                FrameShow(header, 1);
    }
    // Only the agent id is known, so the other agents' list is tried first and the pet list
    // second; frame and header then refer to the list that was settled on. Nothing is uncounted,
    // because AddTeamAgent does not count.
    void RemoveTeamAgent(uint32_t agent) {
        int32_t list = ROSTER_CHILD_AGENTS, header = ROSTER_CHILD_AGENTS_HEADER;
        FrameId frame = FrameGetChild(frameId, list);
        if (!frame || !CtlFrameListGetItemFrameId(frame, (int32_t)agent)) {
            list = ROSTER_CHILD_PETS;
            header = ROSTER_CHILD_PETS_HEADER;
            frame = FrameGetChild(frameId, list);
        }
        if (frame && CtlFrameListGetItemFrameId(frame, (int32_t)agent))
            CtlFrameListRemoveItem(frame, (int32_t)agent);
        if (frame && CtlFrameListIsEmpty(frame))
            if (const FrameId h = FrameGetChild(frameId, header))
                FrameShow(h, 0);
        Changed();
    }
    // A team agent whose pet record came later moves to the pet list.
    void Requeue(uint32_t agent) {
        const FrameId pets = FrameGetChild(frameId, ROSTER_CHILD_PETS);
        if (pets && CtlFrameListGetItemFrameId(pets, (int32_t)agent))
            return;
        // Removal comes first, since AddItem refuses an agent that is still in the list. The
        // second pass judges the agent afresh, so its class flags may now keep it out altogether.
        RemoveTeamAgent(agent);
        AddTeamAgent(agent);
    }

    void Remove(int32_t listCode, uint32_t type, uint32_t id) {
        const FrameId list = FrameGetChild(frameId, listCode);
        // An id that is not in the list returns here, before the counters are touched.
        if (!list || !CtlFrameListGetItemFrameId(list, (int32_t)id))
            return;
        // The selection is cleared while the item is still listed: the neighbour search starts
        // from it, and ShowSelection has to find it to switch its highlight off.
        if (m_selection.memberType == type && m_selection.id == id)
            ClearSelection();
        if (const FrameId again = FrameGetChild(frameId, listCode))  // the selection's notification may act
            CtlFrameListRemoveItem(again, (int32_t)id);
        Uncount(type);
        Changed();
    }

    // Clears the list with one message and takes the henchmen off the counters in one step. With 5
    // members, 3 of them henchmen, m_total becomes 2 and no count is sent; with 3 of 3 it becomes
    // 0 and the parent is told.
    void ClearHenchmen() {
        if (const FrameId list = FrameGetChild(frameId, ROSTER_CHILD_HENCHMEN))
            FrameSendMsg(list, CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
        // The entries have been cleared by now, so the selection is emptied directly instead of
        // through SetSelection, which would look for the entry to switch off.
        if (m_selection.memberType == MEMBER_TYPE_HENCHMAN) {
            m_selection = {};
            FrameNotify(frameId, ROSTER_NOTIFY_SELECTION, (uintptr_t)&m_selection, 0);
        }
        const uint32_t count = m_count[MEMBER_TYPE_HENCHMAN];
        m_total = ALWAYS_TEXT(m_total >= count, "m_totalCount >= count") ? m_total - count : 0;
        m_count[MEMBER_TYPE_HENCHMAN] = 0;
        if (m_total == 0)
            FrameNotify(frameId, ROSTER_NOTIFY_COUNT, 0, 0);
        Changed();
    }

    // ---- selection ----

    void SetSelection(const PtRosterSelection& request) {
        // A request to deselect something that is not the current selection is dropped, so a late
        // one cannot undo a newer choice.
        if (!request.selected && (request.memberType != m_selection.memberType || request.id != m_selection.id))
            return;
        // The old entry is told first, with m_selection itself changed because ShowSelection sends
        // from it. Going from invitation 7 to 9 sends 7 a selected of 0, stores 9, sends 9 a
        // selected of 1, then notifies the parent once.
        if (m_selection.memberType && m_selection.selected) {
            m_selection.selected = 0;
            ShowSelection();
        }
        if (request.selected) {
            m_selection = request;
            ShowSelection();
        } else {
            m_selection = {};
        }
        FrameNotify(frameId, ROSTER_NOTIFY_SELECTION, (uintptr_t)&m_selection, 0);
    }

    void ShowSelection() {
        int32_t listCode = -1, code = (int32_t)m_selection.id;
        switch (m_selection.memberType) {
        case MEMBER_TYPE_HENCHMAN: listCode = ROSTER_CHILD_HENCHMEN; break;
        // A hero is shown within its player's entry: the id is split to get the player, and that
        // entry receives the message with the full hero id still in it.
        case MEMBER_TYPE_HERO: {
            uint32_t player = 0;
            PtUtilSplitHeroId(m_selection.id, &player, nullptr);
            listCode = ROSTER_CHILD_PLAYERS;
            code = (int32_t)player;
            break;
        }
        case MEMBER_TYPE_INVITE_IN: listCode = ROSTER_CHILD_INVITES_IN; break;
        case MEMBER_TYPE_INVITE_OUT: listCode = ROSTER_CHILD_INVITES_OUT; break;
        case MEMBER_TYPE_PLAYER: listCode = ROSTER_CHILD_PLAYERS; break;
        default: ALWAYS_TEXT(false, "No valid case for switch variable 'selection.memberType'"); return;
        }
        const FrameId list = FrameGetChild(frameId, listCode);
        if (!ALWAYS_TEXT(list, "listFrame"))
            return;
        const FrameId item = CtlFrameListGetItemFrameId(list, code);
        if (!ALWAYS_TEXT(item, "childFrame"))
            return;
        // A copy, so that a handler which changes the selection in turn does not alter the message
        // being delivered.
        const PtRosterSelection copy = m_selection;
        FrameSendMsg(item, PT_ENTRY_MSG_SELECTION, &copy, nullptr);
    }

    // An incoming-only roster moves the selection to another invitation while one is left, and
    // SetSelection has then notified the parent already. Otherwise the selection is emptied and
    // the parent is told so.
    void ClearSelection() {
        if (m_selection.memberType == MEMBER_TYPE_INVITE_IN && (m_style & ROSTER_STYLE_INCOMING_INVITES_ONLY) &&
            SelectNeighbourInvite())
            return;
        m_selection = {};
        FrameNotify(frameId, ROSTER_NOTIFY_SELECTION, (uintptr_t)&m_selection, 0);
    }

    // With a selection, the invitation after it, else the one before it;
    // without one, the first.
    bool SelectNeighbourInvite() {
        if (!ALWAYS_TEXT(m_style & ROSTER_STYLE_INCOMING_INVITES_ONLY,
                         "FrameTestStyles(ThisFrame(), ROSTER_STYLE_INCOMING_INVITES_ONLY)"))
            return false;
        const FrameId list = FrameGetChild(frameId, ROSTER_CHILD_INVITES_IN);
        if (!list)
            return false;
        int32_t found = 0;
        // With invitations 4, 7 and 9 listed in that order, 7 gives 9 and 9 gives 7. With 7 alone
        // found stays 0, and ClearSelection goes on to empty the selection.
        if (m_selection.memberType == MEMBER_TYPE_INVITE_IN && m_selection.id) {
            CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, (int32_t)m_selection.id, &found);
            if (!found)
                CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_PREV, (int32_t)m_selection.id, &found);
        } else {
            CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &found);
        }
        if (!found)
            return false;
        SetSelection({MEMBER_TYPE_INVITE_IN, 1, (uint32_t)found});
        return true;
    }

    // Serves both measuring and placing, so the two use the same heights; with place false it only
    // adds them up. Hidden children are passed over, which is how closed lists and unused headers
    // take no room.
    float Arrange(float width, bool place) override {
        float y = 0;
        if (const FrameId name = FrameGetChild(frameId, ROSTER_CHILD_NAME); name && FrameIsShown(name)) {
            // At width 200 the name is measured at 192; if it is 20 high, the first list starts at
            // 22.
            const float w = fmaxf(width - NAME_INSET, 0);
            const float h = FrameMeasure(name, {w, 0}).y;
            if (place)
                PlaceDown(name, 0, 0, {w, h});
            y += h + NAME_GAP;
        }
        for (int32_t code : ORDER) {
            const FrameId child = FrameGetChild(frameId, code);
            if (!child || !FrameIsShown(child))
                continue;
            const float h = FrameMeasure(child, {width, 0}).y;
            if (place)
                PlaceDown(child, 0, y, {width, h});
            y += h;
        }
        return y;
    }

    uint32_t          m_party = 0;
    uint32_t          m_style = 0;
    uint32_t          m_changed = 0;
    // A member type of 0 means that nothing is selected.
    PtRosterSelection m_selection = {};
    // Counts by member type, with m_total as their sum. Count, Uncount and ClearHenchmen change
    // both together.
    uint32_t          m_count[MEMBER_TYPES] = {};
    uint32_t          m_total = 0;
};

}  // namespace

int32_t PtRosterProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Roster>(hdr, payload, reply);
}
