// The game view's agent texts from the agent view's broadcasts: floating
// texts, numbers and text models, and name plates; and NPC speech.  The agent view's
// payloads are turned into the agent-text windows' create records here, word
// by word; an agent id past the code ranges is refused with a log line.
#include "vx/ui/game/gmviewmsgint.h"
#include "vx/ui/game/agenttext/agenttext.h"
#include "vx/ui/game/gmagentdlg.h"
#include "vx/ui/game/gmnpcspeech.h"
#include "vx/ui/game/gmviewint.h"

#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "vx/mission/mscli.h"
#include "vx/ui/uiframequeue.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

namespace gmviewmsgagent {

constexpr uint32_t PLATE_STYLE = 256;

// The agent's code in a range, or 0 (logged) when the id does not fit.
int32_t Code(uint32_t range, uint32_t agent, const char* what) {
    if (agent < AT_AGENT_LIMIT)
        return (int32_t)(range + agent);
    LogMsg(LOG_WARNING, "Game view: %s for agent %u, past the agent texts' range", what, agent);
    return 0;
}

void Create(FrameId view, int32_t code, uint32_t style, FrameProc proc, const void* record, bool layered) {
    if (const FrameId child = FrameCreate(view, style, code, proc, (uintptr_t)record, nullptr))
        if (layered)
            FrameSetDepthLayer(child, AT_DEPTH);
}

// A rounded whole number; what cannot be counted shows as 0.
int32_t Whole(float amount) {
    if (!isfinite(amount))
        return 0;
    return (int32_t)fmaxf(fminf(roundf(amount), 2147483520.0f), -2147483520.0f);
}

// The plate's line as its record: the shown flag draws the background, the
// style is its depth layer, the hover word its markup flags, the second line
// its description.
UiMsgPlateRecord PlateRecord(const UiMsgAgentPlate* m) {
    UiMsgPlateRecord r = {};
    r.agent = m->agent;
    r.background = m->full;
    r.clickable = m->full2;
    r.name = m->text;
    r.depth = m->style;
    r.nameColor = m->color;
    r.nameStyle = (int32_t)m->extra;
    r.nameFormat = m->hover;
    r.description = m->text2;
    r.descriptionColor = m->color2;
    r.descriptionStyle = (int32_t)m->extra2;
    return r;
}

// A party icon over another player of the own party, rebuilt whenever the
// player's agent appears or changes; none where the map shows none.
constexpr uint32_t WORLD_TUTORIAL = 1;
constexpr uint32_t MAP_TYPE_NO_ICONS1 = 19, MAP_TYPE_NO_ICONS2 = 13, MAP_FLAGS_NO_ICONS = 0x80010;
constexpr uint32_t PARTY_ICON_STYLE = 256;
constexpr uint32_t PARTY_KIND_MEMBER = 1;  // the profession line
constexpr uint32_t PARTY_COLOR_MEMBER = 0xFFFFFFFF, PARTY_COLOR_OTHER = 0xFF00FFFF;
constexpr uint32_t AGENT_MASK_PLAYERS = 0x2000100, AGENT_MASK_OBSERVERS = 0x100;

void PartyIcon(FrameId view, uint32_t player) {
    const GmViewMsgLinks& l = LinksGet<GmViewMsgLinks>();
    if (!player || l.missionGetMapWorld() == WORLD_TUTORIAL || l.missionGetMap() == MISSION_MAP_GAME)
        return;
    const uint32_t type = l.missionGetMapType();
    if (type == MAP_TYPE_NO_ICONS1 || type == MAP_TYPE_NO_ICONS2 || (l.missionGetMapFlags() & MAP_FLAGS_NO_ICONS))
        return;
    const AgentId agent = l.playerGetAgent(player);
    const int32_t code = agent ? Code(AT_RANGE_PARTY, agent, "party icon") : 0;
    if (!code)
        return;
    GmViewMsgDestroyAll(view, code);
    if (!l.avValidate(agent) || player == l.missionGetPlayerId() || !l.partyHasPlayer(player))
        return;
    const uint32_t       kind = PARTY_KIND_MEMBER;
    const AtPartyCreate record = {player, kind, kind == PARTY_KIND_MEMBER ? PARTY_COLOR_MEMBER : PARTY_COLOR_OTHER};
    Create(view, code, PARTY_ICON_STYLE, AtPartyProc, &record, true);
}

// NPC speech goes into the queue of its kind; where the player hid that
// queue, and for observers, who have none, it is a speech bubble instead.
constexpr int32_t  CHILD_SPEECH_OTHER = 92, CHILD_SPEECH_KIND0 = 93;
constexpr uint32_t CHANNEL_SPEECH = 11;

void NpcSpeech(FrameId view, const UiMsgAgentSpeech* m) {
    if (!m->codedText || !*m->codedText)
        return;
    const int32_t code = m->value == 0 ? CHILD_SPEECH_KIND0 : CHILD_SPEECH_OTHER;
    const FrameId queue = FrameGetChild(view, code);
    if (!queue || (GmViewGetState().hidden[code] & GMVIEW_SHOW_CUSTOMIZE)) {
        const UiMsgChatLineAgent line = {CHANNEL_SPEECH, m->codedText, m->name, m->agent, 0};
        UiMsgBroadcast<UI_MSG_CHAT_LINE_AGENT>(&line);
        return;
    }
    // A name that is not a valid coded string is left out.
    const wchar_t*              title = m->name && *m->name && TextValidateCoded(m->name) ? m->name : nullptr;
    const GmAgentDialogueCreate record = {m->agent, title, m->codedText, 0};
    UiFrameQueueEnqueue(queue, m->value == 0 ? GM_NPC_SPEECH_STYLE_KIND0 : 0, (int32_t)(m->agent & 0x7FFFFFFF),
                        GmAgentDialogueProc, (uintptr_t)&record);
}

}  // namespace gmviewmsgagent

using namespace gmviewmsgagent;

void GmViewMsgDestroyAll(FrameId view, int32_t code) {
    for (FrameId child = FrameGetChild(view, code); child; child = FrameGetChild(view, code))
        FrameDestroy(child);
}

void GmViewMsgAgentSubscribe(FrameId view) {
    const uint32_t ids[] = {
        UI_MSG_AGENT_FLOAT_TEXT,     UI_MSG_AGENT_FLOAT_TEXT_CLEAR,    UI_MSG_AGENT_FLOAT_NUMBER,
        UI_MSG_AGENT_FLOAT_NUMBER_CLEAR, UI_MSG_AGENT_FLOAT_MESSAGE, UI_MSG_AGENT_FLOAT_MESSAGE_CLEAR,
        UI_MSG_AGENT_PLATE_SHOW,     UI_MSG_AGENT_PLATE_HIDE,          UI_MSG_AGENT_PLATE_UPDATE,
        UI_MSG_AGENT_SPEECH,         UI_MSG_AGENT_ADDED,               UI_MSG_OBSERVER_LINK_CHANGED,
    };
    for (uint32_t id : ids)
        FrameMsgSubscribe(view, id);
}

void GmViewMsgPartyIconsAll(FrameId view, bool observer) {
    const GmViewMsgLinks& l = LinksGet<GmViewMsgLinks>();
    TArray<AgentId>       agents;
    l.avCollect(observer ? AGENT_MASK_OBSERVERS : AGENT_MASK_PLAYERS, &agents);
    for (AgentId agent : agents)
        if (FrameIsValid(view) && l.avValidate(agent))
            PartyIcon(view, l.avGetPlayer(agent));
}

bool GmViewMsgAgentHandle(FrameId view, uint32_t msgId, const void* payload) {
    switch (msgId) {
    case UI_MSG_AGENT_FLOAT_TEXT:
        if (const UiMsgAgentFloatText* m = UiMsgPayload<UI_MSG_AGENT_FLOAT_TEXT>(msgId, payload))
            if (const int32_t code = Code(AT_RANGE_FLOAT, m->agent, "floating text"); code && m->text) {
                // The size word is the text style; the flags word picks the fast row.
                const AtFloatCreate record = {m->agent, m->kind, m->text, m->color, (int32_t)m->size, m->flags};
                Create(view, code, 0, AtFloatProc, &record, true);
            }
        return true;
    case UI_MSG_AGENT_FLOAT_NUMBER:
        if (const UiMsgAgentFloatNumber* m = UiMsgPayload<UI_MSG_AGENT_FLOAT_NUMBER>(msgId, payload))
            if (const int32_t code = Code(AT_RANGE_FLOAT, m->agent, "floating number")) {
                // Word by word: the flags are the number's kind, the skill's
                // name its label, the 7 beside it the label's style, the
                // display word the icon mode.
                const AtNumberCreate record = {m->agent,   m->flags,   m->skillName, (int32_t)m->kind,
                                               m->skillId, m->display, m->sourceAgent, Whole(m->amount)};
                Create(view, code, 0, AtModelNumberProc, &record, true);
            }
        return true;
    case UI_MSG_AGENT_FLOAT_MESSAGE:
        if (const UiMsgAgentFloatMessage* m = UiMsgPayload<UI_MSG_AGENT_FLOAT_MESSAGE>(msgId, payload))
            if (const int32_t code = Code(AT_RANGE_FLOAT, m->agent, "floating message"); code && m->text) {
                const AtTextModelCreate record = {m->agent, m->kind, m->text, m->color, (int32_t)m->size,
                                                  m->reserved[3]};
                Create(view, code, 0, AtModelTextProc, &record, true);
            }
        return true;
    case UI_MSG_AGENT_FLOAT_TEXT_CLEAR:
    case UI_MSG_AGENT_FLOAT_NUMBER_CLEAR:
    case UI_MSG_AGENT_FLOAT_MESSAGE_CLEAR:
        // The three kinds share one range: each clear takes every floater of the agent.
        if (payload)
            if (const int32_t code = Code(AT_RANGE_FLOAT, ((const UiMsgAgent*)payload)->agent, "floater clear"))
                GmViewMsgDestroyAll(view, code);
        return true;
    case UI_MSG_AGENT_PLATE_SHOW:
        if (const UiMsgAgentPlate* m = UiMsgPayload<UI_MSG_AGENT_PLATE_SHOW>(msgId, payload))
            if (const int32_t code = Code(AT_RANGE_NAME, m->agent, "name plate"); code && m->text) {
                const UiMsgPlateRecord record = PlateRecord(m);
                Create(view, code, PLATE_STYLE, AtNameProc, &record, false);
            }
        return true;
    case UI_MSG_AGENT_PLATE_HIDE:
        if (const UiMsgAgent* m = UiMsgPayload<UI_MSG_AGENT_PLATE_HIDE>(msgId, payload))
            if (const int32_t code = Code(AT_RANGE_NAME, m->agent, "name plate removal"))
                GmViewMsgDestroyAll(view, code);
        return true;
    case UI_MSG_AGENT_PLATE_UPDATE:
        if (const UiMsgAgentPlate* m = UiMsgPayload<UI_MSG_AGENT_PLATE_UPDATE>(msgId, payload))
            if (const int32_t code = Code(AT_RANGE_NAME, m->agent, "name plate update"); code && m->text) {
                if (!FrameGetChild(view, code))
                    return true;  // the common case: most agents have no plate
                const UiMsgPlateRecord record = PlateRecord(m);
                for (FrameId c = FrameGetRelation(view, FRAME_RELATION_CHILD_FIRST, 0); c;
                     c = FrameGetRelation(view, FRAME_RELATION_CHILD_NEXT, c))
                    if (FrameGetChildCode(c) == code)
                        FrameSendMsg(c, UI_MSG_AGENT_PLATE_RECORD, &record, nullptr);
            }
        return true;
    case UI_MSG_AGENT_ADDED:
        if (const UiMsgAgent* m = UiMsgPayload<UI_MSG_AGENT_ADDED>(msgId, payload))
            if (m->agent && LinksGet<GmViewMsgLinks>().avValidate(m->agent))
                PartyIcon(view, LinksGet<GmViewMsgLinks>().avGetPlayer(m->agent));
        return true;
    case UI_MSG_OBSERVER_LINK_CHANGED:
        if (const UiMsgPlayer* m = UiMsgPayload<UI_MSG_OBSERVER_LINK_CHANGED>(msgId, payload))
            PartyIcon(view, m->playerId);
        return true;
    case UI_MSG_AGENT_SPEECH:
        if (const UiMsgAgentSpeech* m = UiMsgPayload<UI_MSG_AGENT_SPEECH>(msgId, payload))
            NpcSpeech(view, m);
        return true;
    default: return false;
    }
}
