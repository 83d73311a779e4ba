// The invitation lists' entry: another party named by its leader, with its
// size, selected by a click or by targeting one of its players.
#include "vx/ui/game/party/ptroster.h"

#include "base/rtl/err.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/agentview/avapi.h"
#include "vx/agentview/avchar.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/ui/game/controls/gmctlselection.h"
#include "vx/ui/game/gmagentdoll.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uitip.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

namespace {

constexpr uint32_t TEXT_LITERAL = 8, TEXT_START = 1, TEXT_SEPARATOR = 2;
constexpr uint32_t NAME_STYLE = 0x8000, COUNT_STYLE = 0x88000;
constexpr int32_t  SELECTION_DEPTH = -1;

// A name as a coded literal (names are plain text, never markup).
const wchar_t* NameOf(TArray<wchar_t>* buffer, const wchar_t* name) {
    // Null and empty names share the unnamed text. The result is encoded into the caller's buffer,
    // which must outlive the use of the returned pointer.
    if (!name || !name[0])
        return TextEncodeParamsToBuffer(buffer, PT_PARTY_TEXT_UNNAMED, 0);
    return TextEncodeParamsToBuffer(buffer, TEXT_LITERAL, TEXT_PARAM_STR1, name, 0);
}

// Appends one member as a template text with two coded parameters, the profession and the name.
// Successive calls share the first flag, which puts a separator before each member but the first:
// three members give two separators.
void AppendMember(TArray<wchar_t>* coded, uint32_t text, AgentId agent, const wchar_t* name, bool* first) {
    if (!*first)
        TextAppendToBuffer(coded, TEXT_SEPARATOR);
    *first = false;
    // Two buffers, because both encoded parameters must stay intact until the append below reads
    // them.
    TArray<wchar_t> prof, named;
    const wchar_t*  profession = agent ? GmAgentGetProfessionText(agent, true) : nullptr;
    // The template takes a coded text in this slot, so an agent of 0 or one without a profession
    // text passes an encoded empty literal instead of null.
    if (!profession)
        profession = TextEncodeParamsToBuffer(&prof, TEXT_LITERAL, TEXT_PARAM_STR1, L"", 0);
    TextAppendParamsToBuffer(coded, text, TEXT_PARAM_CODED1, profession, TEXT_PARAM_CODED1 + 1, NameOf(&named, name), 0);
}

// The members' tip, rebuilt while it shows as the party changes.
class MembersTip : public UiTipContent {
public:
    explicit MembersTip(uint32_t party) : m_party(party) {}
    const wchar_t* Text() override {
        PtPartyEntryTipText(m_party, &m_coded);
        return m_coded.Ptr();
    }
    // Tells whether a message calls for new text. The extra count message is ruled out before the
    // payload is read as UiMsgParty.
    bool OnMessage(FrameId, uint32_t msgId, const void* payload) override {
        return msgId != UI_MSG_PARTY_EXTRA_COUNT && PtUtilIsPartyMsg(msgId) && payload &&
               ((const UiMsgParty*)payload)->party == m_party;
    }
    void Subscriptions(TArray<uint32_t>* ids) override {
        for (uint32_t id : {UI_MSG_PARTY_HENCHMAN_ADD, UI_MSG_PARTY_HENCHMAN_REMOVE, UI_MSG_PARTY_HENCHMAN_CLEAR,
                            UI_MSG_PARTY_HERO_ADD, UI_MSG_PARTY_HERO_REMOVE, UI_MSG_PARTY_PLAYER_ADD,
                            UI_MSG_PARTY_PLAYER_REMOVE})
            ids->Add(id);
    }

private:
    uint32_t        m_party;
    // A member, not a local, since Text returns a pointer into it.
    TArray<wchar_t> m_coded;
};

UiTipContent* MembersTipCreate(const UiTipFactory* record) {
    return record ? new MembersTip((uint32_t)record->param) : nullptr;
}

// The entry does not highlight itself. It asks for the selection with a notification, and the
// roster answers with PT_ENTRY_MSG_SELECTION, which changes the highlight and the text colours.
// The roster can thus keep one selection across its lists.
class PartyEntry : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        m_party = create ? (uint32_t)create->createParam : 0;
        if (!ALWAYS_TEXT(m_party, "msg.createParam"))
            return;
        const FrameId id = frameId;
        // The roster sets this style on the entries of its incoming list. The type must agree with
        // the list, or the roster could not find this item again from a selection request.
        m_type = FrameTestStyles(id, PT_PARTY_STYLE_INCOMING) ? MEMBER_TYPE_INVITE_IN : MEMBER_TYPE_INVITE_OUT;
        if (const FrameId sel = FrameCreate(id, 0, PT_PARTY_CHILD_SELECTION, GmCtlSelectionProc, 0, L"Selection"))
            FrameSetDepthLayer(sel, SELECTION_DEPTH);
        if (const FrameId name = FrameCreate(id, NAME_STYLE, PT_PARTY_CHILD_NAME, CtlTextProc, 0, L"NameProf")) {
            CtlTextSetColor(name, PT_PARTY_COLOR);
            FrameSetMouseFlags(name, 0, ~0u);
        }
        if (const FrameId count = FrameCreate(id, COUNT_STYLE, PT_PARTY_CHILD_COUNT, CtlTextProc, 0, L"TxtCount")) {
            CtlTextSetColor(count, PT_PARTY_COLOR);
            FrameSetMouseFlags(count, 0, ~0u);
        }
        UpdateCount();
        UpdateLeader();
        // The target may have been chosen before this invitation arrived, and no selection message
        // would come for it then.
        if (const AgentId target = AvSelectGetTarget())
            CheckTarget(target);
        UiMsgSubscribe<UI_MSG_SELECTION_CHANGED>(id);
        PtUtilSubscribePartyMsgs(id);
    }

    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != PT_ENTRY_MSG_SELECTION || !payload)
            return 0;
        const PtRosterSelection& s = *(const PtRosterSelection*)payload;
        if (s.id == m_party && s.memberType == m_type) {
            if (const FrameId sel = FrameGetChild(frameId, PT_PARTY_CHILD_SELECTION))
                FrameSendMsg(sel, GM_SELECTION_MSG_SET_SELECTED, (const void*)(uintptr_t)s.selected, nullptr);
            const uint32_t color = s.selected ? PT_PARTY_COLOR_SELECTED : PT_PARTY_COLOR;
            for (int32_t code : {PT_PARTY_CHILD_NAME, PT_PARTY_CHILD_COUNT})
                if (const FrameId child = FrameGetChild(frameId, code))
                    CtlTextSetColor(child, color);
        }
        *answered = true;
        return 0;
    }

    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (!payload)
            return 0;
        // Handled before the party test, as its payload is a UiMsgSelection and must not be read
        // as UiMsgParty.
        if (msgId == UI_MSG_SELECTION_CHANGED) {
            const UiMsgSelection& s = *(const UiMsgSelection*)payload;
            if (s.shown)
                CheckTarget(s.shown);
            return 0;
        }
        if (!PtUtilIsPartyMsg(msgId) || ((const UiMsgParty*)payload)->party != m_party)
            return 0;
        // The count is refreshed for any message about this party. The leader's name depends on
        // the player list alone, so it waits for a player to join or leave.
        UpdateCount();
        if (msgId == UI_MSG_PARTY_PLAYER_REMOVE || msgId == UI_MSG_PARTY_PLAYER_ADD)
            UpdateLeader();
        return 0;
    }

    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (!mouse || mouse->button != 0)
            return;
        // Player 0 is the leader. The action is broadcast for that player, while the selection is
        // requested even when the party has no player to act on.
        if (const PartyPlayer* leader = PartyCliGetPlayer(m_party, 0))
            UiMsgBroadcast<UI_MSG_GMVIEW_PLAYER_ACTION>(
                {mouse->doubleClick ? PT_PARTY_ACTION_DOUBLE_CLICK : PT_PARTY_ACTION_CLICK, leader->playerId});
        RequestSelection();
    }

    void OnHoverChanged(const FrameId* ids) override {
        const FrameId under = ids ? ids[0] : 0;
        if (const FrameId sel = FrameGetChild(frameId, PT_PARTY_CHILD_SELECTION))
            FrameSendMsg(sel, GM_SELECTION_MSG_SET_HOVERED,
                         (const void*)(uintptr_t)(under && FrameIsAncestor(frameId, under) ? 1 : 0), nullptr);
    }

    // The forms place the children; the entry is as tall as its texts.
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result)
            *measure->result = {measure->width, Height(measure->width)};
        Answer(0);
    }

private:
    void RequestSelection() {
        // Passed by address, so it is kept as a member and outlives the notification.
        m_request = {m_type, 1, m_party};
        FrameNotify(frameId, PT_ENTRY_NOTIFY_SELECT, (uintptr_t)&m_request, 0);
    }

    // A player of this party targeted selects the entry.
    void CheckTarget(AgentId agent) {
        // A player number of 0 matches nobody, so such a target leaves the selection alone.
        const uint32_t player = AvCharGetPlayer(agent);
        if (player && PartyCliFindPlayer(m_party, player))
            RequestSelection();
    }

    void UpdateLeader() {
        const PartyPlayer* leader = PartyCliGetPlayer(m_party, 0);
        const FrameId      name = FrameGetChild(frameId, PT_PARTY_CHILD_NAME);
        if (leader && name)
            CtlTextSetCodedText(name, NameOf(&m_coded, CharCliPlayerGetName(leader->playerId)));
    }

    // Fits the entry to the party's size, growing or shrinking. A size of 1 hides the count, drops
    // the tip and applies the NoCount form; a size of 4 shows the count as 4, sets the tip and
    // applies the full form.
    void UpdateCount() {
        const uint32_t size = PtUtilGetPartySize(m_party);
        const FrameId  count = FrameGetChild(frameId, PT_PARTY_CHILD_COUNT);
        m_counted = size >= 2;
        // A tip already set is kept, because MembersTip refreshes its own text as the party
        // changes.
        if (!m_counted)
            FrameClearTip(frameId);
        else if (!FrameHasTip(frameId))
            UiTipSetFactory(frameId, 0, UiTipFactory{MembersTipCreate, m_party});
        if (count) {
            FrameShow(count, m_counted ? 1 : 0);
            if (m_counted)
                CtlTextSetCodedText(count, TextEncodeParams(PT_PARTY_TEXT_COUNT, TEXT_PARAM_NUM1, size, 0));
        }
        FrameApplyForm(frameId, m_counted ? L"PartyEntry" : L"PartyEntry-NoCount");
        FrameInvalidateLayout(frameId);
    }

    // Measures the name in the width the count leaves over and returns the taller of the two. At
    // width 200 with a count 30 wide and 14 high, the name is measured at 170; if it comes out 28
    // high, so is the entry. A hidden count takes no width.
    float Height(float width) {
        const FrameId name = FrameGetChild(frameId, PT_PARTY_CHILD_NAME);
        const FrameId count = FrameGetChild(frameId, PT_PARTY_CHILD_COUNT);
        const Vec2    c = count && FrameIsShown(count) ? FrameMeasureUnbounded(count) : Vec2{0, 0};
        const float   h = name ? FrameMeasure(name, {fmaxf(width - c.x, 0), 0}).y : 0;
        return h > c.y ? h : c.y;
    }

    uint32_t          m_party = 0;
    uint32_t          m_type = MEMBER_TYPE_INVITE_OUT;
    bool              m_counted = false;
    PtRosterSelection m_request = {};
    TArray<wchar_t>   m_coded;
};

}  // namespace

// Heroes are searched anew for each player so that they follow their owner: players A and B with
// heroes X of B and Y of A give A, Y, B, X. A hero whose owner is not among the players is left
// out. Henchmen come last.
void PtPartyEntryTipText(uint32_t party, TArray<wchar_t>* coded) {
    if (!ALWAYS_TEXT(coded, "coded"))
        return;
    TextEncodeParamsToBuffer(coded, TEXT_START, 0);
    bool first = true;
    for (unsigned i = 0, n = PartyCliGetPlayerCount(party); i < n; ++i) {
        const PartyPlayer* player = PartyCliGetPlayer(party, i);
        if (!ALWAYS_TEXT(player, "player"))
            continue;
        AppendMember(coded, PT_PARTY_TEXT_MEMBER, CharCliPlayerGetAgentId(player->playerId),
                     CharCliPlayerGetName(player->playerId), &first);
        for (unsigned h = 0, heroes = PartyCliGetHeroCount(party); h < heroes; ++h)
            if (const PartyHero* hero = PartyCliGetHero(party, h); hero && hero->owner == player->playerId)
                AppendMember(coded, PT_PARTY_TEXT_HERO, hero->agent, CharCliAgentGetName(hero->agent), &first);
    }
    for (unsigned i = 0, n = PartyCliGetHenchmanCount(party); i < n; ++i) {
        const PartyHenchman* henchman = PartyCliGetHenchman(party, i);
        if (ALWAYS_TEXT(henchman, "henchman"))
            AppendMember(coded, PT_PARTY_TEXT_MEMBER, henchman->agent, CharCliAgentGetName(henchman->agent), &first);
    }
}

int32_t PtPartyEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<PartyEntry>(hdr, payload, reply);
}
