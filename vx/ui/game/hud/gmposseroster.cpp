// The posse roster: the player's character and its own heroes as small
// agent dolls, filled up with empty ones, one selected for all rosters.
#include "vx/ui/game/hud/gmposse.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/frame/frplace.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/mission/mscli.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

#include <algorithm>

namespace gmposseroster {

// Keeps a row of agent dolls in step with the party and with a selection shared by all rosters.
// Build makes the dolls from the party client's data, party messages then add or remove single
// heroes, and Fill tops the row up with empty dolls after each change. A doll's child code carries
// its agent, so clicks, removals and marking find their doll without a separate table. Select is
// the one path for changing a roster's selection: it notifies the parent, recolours the dolls and,
// if s_selected differs, broadcasts so that the other rosters follow.
constexpr uint32_t AGENT_DOLL_STYLE = AGENT_DOLL_STYLE_NAME_TIP | AGENT_DOLL_STYLE_PANEL |
                                      AGENT_DOLL_STYLE_ENABLE_BACKGROUND | FRAME_STYLE_PARENT_LAYOUT |
                                      FRAME_STYLE_PARENT_MEASURE;
constexpr uint32_t EMPTY_DOLL_STYLE = AGENT_DOLL_STYLE & ~AGENT_DOLL_STYLE_NAME_TIP;
constexpr uint32_t OWN_PARTY = 0;  // the party client reports the own party as 0
constexpr uint32_t PORTRAIT_ZOOM = 3;
constexpr float    DOLL_ASPECT = 1.5f;
constexpr uint32_t LEFT_BUTTON = 0;

// The selection every roster shows, kept while a roster exists.
AgentId  s_selected = 0;
unsigned s_instances = 0;

bool IsAgentCode(int32_t code) { return code >= POSSE_CHILD_DOLL_AGENT_FIRST && code < POSSE_CHILD_DOLL_AGENT_TERM; }

// The agents an agent doll's child code can name.
bool AgentFits(AgentId agent, const char* what) {
    // The agent is added to the first code, so it must stay below 0x1000000 or the sum would leave
    // the agent range. Agent 5 gets code 0x1000005; 0 means no agent and is refused too.
    if (agent && agent < (AgentId)(POSSE_CHILD_DOLL_AGENT_TERM - POSSE_CHILD_DOLL_AGENT_FIRST))
        return true;
    LogMsg(LOG_WARNING, "Posse roster: %s of agent %u ignored", what, agent);
    return false;
}

// Owner 0 is ruled out first, so that it cannot match a player id that is itself 0.
bool OwnHero(uint32_t owner) { return owner && owner == MissionCliGetPlayerId(); }

AgentId PlayerCharacter() {
    const uint32_t player = MissionCliGetPlayerId();
    return player ? CharCliPlayerGetAgentId(player) : 0;
}

// Doll 0 is skipped here, which lets callers pass the result of DollOf unchecked.
void Send(FrameId doll, uint32_t msgId, const void* payload) {
    if (doll)
        FrameSendMsg(doll, msgId, payload, nullptr);
}
void Colour(FrameId doll, uint32_t argb, uint32_t snap) {
    const GmAgentDollBackground background = {argb, snap};
    Send(doll, AGENT_DOLL_MSG_SET_BACKGROUND, &background);
}
void Mark(FrameId doll, bool selected) {
    Colour(doll, selected ? POSSE_COLOR_SELECTED : POSSE_COLOR_NORMAL, 0);
    const uint32_t on = selected ? 1 : 0;
    Send(doll, AGENT_DOLL_MSG_SELECT, &on);
}

class PosseRoster : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        (void)create;
        // The first roster starts from the controlled agent. m_selected must be set before Build,
        // because AddDoll compares with it to mark the selected doll.
        if (s_instances++ == 0)
            s_selected = CharCliAgentGetControlled();
        // A roster opened later shows the selection the others show.
        m_selected = s_selected;
        const FrameId id = frameId;
        UiMsgSubscribe<UI_MSG_PARTY_CLIENT_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_PARTY_HERO_ADD>(id);
        UiMsgSubscribe<UI_MSG_PARTY_HERO_REMOVE>(id);
        UiMsgSubscribe<UI_MSG_ROSTER_SELECTION>(id);
        Build();
    }
    void OnDestroy() override {
        // The count is tested before it is lowered, so it cannot wrap below 0.
        if (ALWAYS_TEXT(s_instances, "sm_instanceCount") && --s_instances == 0)
            s_selected = 0;
    }

    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (msgId == POSSE_MSG_GET_SELECTED) {
            *answered = true;
            if (ALWAYS_TEXT(reply, "selectedAgentId"))
                *(AgentId*)reply = m_selected;
        } else if (msgId == POSSE_MSG_SELECT) {
            *answered = true;
            if (payload)
                Select(*(const AgentId*)payload);
        }
        return 0;
    }

    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (UiMsgPayload<UI_MSG_PARTY_CLIENT_CHANGED>(msgId, payload)) {
            Build();
        } else if (const UiMsgPartyHero* added = UiMsgPayload<UI_MSG_PARTY_HERO_ADD>(msgId, payload)) {
            // Heroes of other players in the party get no doll. AgentFits comes last, so its
            // warning is logged only for heroes this roster would show.
            if (added->party == OWN_PARTY && added->hero && OwnHero(added->hero->owner) &&
                AgentFits(added->hero->agent, "a hero added")) {
                AddDoll(added->hero->agent);
                Fill();
            }
        } else if (const UiMsgPartyHeroRemoved* gone = UiMsgPayload<UI_MSG_PARTY_HERO_REMOVE>(msgId, payload)) {
            if (gone->party == OWN_PARTY && OwnHero(gone->owner) && AgentFits(gone->agent, "a hero removed"))
                RemoveDoll(gone->agent);
        } else if (msgId == UI_MSG_ROSTER_SELECTION) {
            // The message carries no agent; s_selected was written before the broadcast. The
            // roster that sent it already holds that value, so its Select returns at once and the
            // exchange ends.
            Select(s_selected);
        }
        return 0;
    }

    void OnNotify(const FrameMsgNotify* n) override {
        // Empty dolls have codes 0 to 7 and fail this test, so pressing or hovering over them does
        // nothing.
        if (!n || !IsAgentCode(n->controlId))
            return;
        const AgentId agent = (AgentId)(n->controlId - POSSE_CHILD_DOLL_AGENT_FIRST);
        if (n->notifyId == AGENT_DOLL_NOTIFY_MOUSE_DOWN && n->notifyData == LEFT_BUTTON) {
            Select(agent);
        } else if (n->notifyId == AGENT_DOLL_NOTIFY_HOVER) {
            // The hover goes back to the doll that reported it, as the message that switches its
            // highlight.
            const uint32_t on = n->notifyData ? 1 : 0;
            Send(n->frameId, AGENT_DOLL_MSG_HOVER, &on);
        }
    }

    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        const unsigned n = Count();
        // Eight dolls in a width of 320 get 40 each, and the row measures 320 by 60. In a width of
        // 400 the share of 50 is capped at 45, giving 360 by 67.5.
        const float    d = Side(m->width, n);
        *m->result = {(float)n * d, DOLL_ASPECT * d};
        Answer(0);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        const float d = Side(l->width, Count());
        float       x = 0;
        for (FrameId child = First(); child; child = Next(child)) {
            // Spare height falls on the side of y 0: with a height of 100 and a side of 40, the
            // doll is 60 high and runs from y 40 to 100.
            FrameSetRect(child, {x, l->height - DOLL_ASPECT * d}, {d, DOLL_ASPECT * d});
            x += d;
        }
    }

private:
    FrameId First() const { return FrameGetRelation(frameId, FRAME_RELATION_CHILD_FIRST, 0); }
    FrameId Next(FrameId child) const { return FrameGetRelation(frameId, FRAME_RELATION_CHILD_NEXT, child); }
    unsigned Count() const {
        unsigned n = 0;
        for (FrameId child = First(); child; child = Next(child))
            ++n;
        return n;
    }
    static float Side(float width, unsigned n) {
        // Zero children would divide by zero, and a negative width would give a negative side;
        // both yield 0.
        return n ? std::min(POSSE_DOLL_MAX_WIDTH, std::max(0.0f, width / (float)n)) : 0;
    }
    FrameId DollOf(AgentId agent) const {
        return agent ? FrameGetChild(frameId, POSSE_CHILD_DOLL_AGENT_FIRST + (int32_t)agent) : 0;
    }

    // Replaces the agent dolls but leaves the empty ones for Fill to reuse or trim.
    void Build() {
        const FrameId id = frameId;
        for (FrameId child = First(); child;) {
            // The next sibling is read before the child is destroyed, since the relation cannot be
            // followed from a frame that is gone.
            const FrameId next = Next(child);
            if (IsAgentCode(FrameGetChildCode(child)))
                FrameDestroy(child);
            child = next;
        }
        // Tested through the local copy of the id, which stays readable even if the control went
        // away with its frame.
        if (!FrameIsValid(id))
            return;
        const AgentId player = PlayerCharacter();
        if (player && AgentFits(player, "the player's character"))
            AddDoll(player);
        const uint32_t party = PartyCliGetPartyId();
        const unsigned heroes = party ? PartyCliGetHeroCount(OWN_PARTY) : 0;
        for (unsigned i = 0; i < heroes; ++i) {
            const PartyHero* hero = PartyCliGetHero(OWN_PARTY, i);
            if (!ALWAYS_TEXT(hero, "partyHero"))
                continue;
            if (OwnHero(hero->owner) && AgentFits(hero->agent, "a hero"))
                AddDoll(hero->agent);
        }
        // A selection whose agent still has a doll survives the rebuild; otherwise it falls back
        // to the player's character.
        if (!DollOf(m_selected) && player)
            Select(player);
        Fill();
    }

    void AddDoll(AgentId agent) {
        const int32_t code = POSSE_CHILD_DOLL_AGENT_FIRST + (int32_t)agent;
        // The code identifies the doll, so a second one for the same agent is refused.
        if (FrameGetChild(frameId, code)) {
            LogMsg(LOG_WARNING, "Posse roster: agent %u already has a doll", agent);
            return;
        }
        const FrameId doll = FrameCreate(frameId, AGENT_DOLL_STYLE, code, GmAgentDollProc, 0, nullptr);
        if (!doll)
            return;
        Send(doll, AGENT_DOLL_MSG_SET_AGENT, &agent);
        const GmDollInteraction interaction = {0, GM_DOLL_ZOOM_ENTRIES, 0};
        Send(doll, AGENT_DOLL_MSG_SET_INTERACTION, &interaction);
        const GmAgentDollZoom zoom = {PORTRAIT_ZOOM, 1};
        Send(doll, AGENT_DOLL_MSG_SET_ZOOM, &zoom);
        // The first colour is sent with snap 1, while Mark recolours with snap 0.
        Colour(doll, POSSE_COLOR_NORMAL, 1);
        if (agent == m_selected)
            Mark(doll, true);
    }

    void RemoveDoll(AgentId agent) {
        const FrameId doll = DollOf(agent);
        if (!doll) {
            LogMsg(LOG_WARNING, "Posse roster: hero %u left but has no doll; ignored", agent);
            return;
        }
        // The selection moves to the controlled agent while the old doll still exists, so Select
        // can unmark it as usual.
        if (agent == m_selected)
            Select(CharCliAgentGetControlled());
        // Looked up again because Select notifies the parent and broadcasts, and handlers running
        // there could have changed the children.
        FrameDestroy(DollOf(agent));
        if (FrameIsValid(frameId))
            Fill();
    }

    // Empty dolls after the agents' up to eight in all; never fewer than none.
    void Fill() {
        unsigned agents = 0;
        for (FrameId child = First(); child; child = Next(child))
            agents += IsAgentCode(FrameGetChildCode(child)) ? 1 : 0;
        // Without the comparison, more than eight agents would wrap the unsigned difference to a
        // huge count.
        const unsigned empty = agents < POSSE_ROSTER_DOLLS ? POSSE_ROSTER_DOLLS - agents : 0;
        for (unsigned code = 0; code < POSSE_ROSTER_DOLLS; ++code) {
            FrameId doll = FrameGetChild(frameId, (int32_t)code);
            // With three agents empty is 5: codes 0 to 4 are kept or made, and 5 to 7 are
            // destroyed if present.
            if (code >= empty) {
                if (doll)
                    FrameDestroy(doll);
                continue;
            }
            if (!doll) {
                doll = FrameCreate(frameId, EMPTY_DOLL_STYLE, (int32_t)code, GmAgentDollProc, 0, nullptr);
                if (!doll)
                    continue;
                const GmDollInteraction interaction = {0, GM_DOLL_ZOOM_ENTRIES, 0};
                Send(doll, AGENT_DOLL_MSG_SET_INTERACTION, &interaction);
                Colour(doll, POSSE_COLOR_EMPTY, 1);
            }
            // A newly added agent doll is created behind the empty ones already there. Moving each
            // empty doll in turn restores the order that OnLayout follows, agents first.
            FrameMoveSibling(doll, 1, 0);
        }
        FrameInvalidateLayout(frameId);
    }

    void Select(AgentId agent) {
        // Ends repeated calls early; the broadcast relies on this to avoid going round in circles.
        if (agent == m_selected)
            return;
        const AgentId before = m_selected;
        m_selected = agent;
        const FrameId id = frameId;
        if (before) {
            FrameNotify(id, POSSE_NOTIFY_SELECTED, agent, 0);
            // The parent's handler may destroy the roster, so the saved id is checked before any
            // member is touched again.
            if (!FrameIsValid(id))
                return;
            Mark(DollOf(before), false);
        }
        Mark(DollOf(agent), true);
        // Written before the broadcast, because receivers read the new agent from s_selected. A
        // roster that is only following finds it equal and sends nothing further.
        if (agent != s_selected) {
            s_selected = agent;
            UiMsgBroadcast<UI_MSG_ROSTER_SELECTION>();
        }
    }

    AgentId m_selected = 0;
};

}  // namespace gmposseroster

using namespace gmposseroster;

int32_t GmPosseRosterProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<PosseRoster>(hdr, payload, reply);
}
