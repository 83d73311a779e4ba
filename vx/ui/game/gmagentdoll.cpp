// The agent name label and the profession text.
#include "vx/ui/game/gmagentdoll.h"

#include "base/rtl/err.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/frame/frinput.h"
#include "engine/text/text.h"
#include "vx/const/programmer/constchar.h"
#include "vx/ui/uictlbase.h"

#include <math.h>

namespace {

// Runs a label of two text children, a profession line and a name, for either an agent or a
// player. A control message stores whom to show and refreshes both texts; UI messages about the
// stored agent refresh them again, unless the label is frozen. The agent's type decides which link
// is asked for the name. The functions after the class turn professions and a level into one coded
// text, and the label gets its own profession line through them.
constexpr uint32_t TEXT_PROFESSIONS = 826, TEXT_PROFESSION = 825, TEXT_LEVEL = 705, TEXT_EMPTY = 1;
constexpr uint32_t TEXT_STYLE = 0x2300;
constexpr uint32_t TEXT_FORMAT = 16;
constexpr float    GAP = 6;
constexpr uint32_t FLAG_FROZEN = 0x1;
constexpr uint32_t TYPE_CHARACTER = 219, TYPE_GADGET = 512, TYPE_ITEM = 1024;
constexpr uint32_t ITEM_NAME_FLAGS = 255;

const GmAgentNameLinks& L() { return LinksGet<GmAgentNameLinks>(); }

// Does no null check of its own, so callers test payload before they read through it.
const uint32_t* Word(const void* payload) { return (const uint32_t*)payload; }

class GmAgentName : public UiCtlBase {
public:
    void    OnCreate(const FrameMsgCreate* create) override;
    void    OnLayout(const FrameMsgLayout* layout) override;
    void    OnMeasure(const FrameMsgMeasure* measure) override;
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

private:
    bool NoName() const { return (Styles() & GM_AGENT_NAME_STYLE_NO_NAME) != 0; }
    // A player or the character style settles this without the agent view. Otherwise the agent
    // must validate before its type is read.
    bool IsCharacter() const {
        return m_player || (Styles() & GM_AGENT_NAME_STYLE_CHARACTER) ||
               (L().avValidate(m_agent) && L().avGetType(m_agent) == TYPE_CHARACTER);
    }
    void Clear();
    void Refresh() {
        RefreshName();
        RefreshProfession();
    }
    void RefreshName();
    void RefreshProfession();
    void SetName(const wchar_t* coded);
    void SetProfession(const wchar_t* coded);

    AgentId  m_agent = 0;
    // When nonzero, the label belongs to a player and the name comes from the player link. m_agent
    // then holds that player's agent, against which UI messages are matched.
    uint32_t m_player = 0;
    // Holds FLAG_FROZEN, which stops both refreshes. Texts set directly through SetName or
    // SetProfession ignore it.
    uint32_t m_flags = 0;
};

void GmAgentName::OnCreate(const FrameMsgCreate*) {
    for (int32_t code : {GM_AGENT_NAME_CHILD_PROFESSION, GM_AGENT_NAME_CHILD_NAME}) {
        if (code == GM_AGENT_NAME_CHILD_NAME && NoName())
            continue;
        if (const FrameId child = FrameCreate(frameId, TEXT_STYLE, code, CtlTextMlProc, 0, nullptr)) {
            // The format number travels in the pointer itself, not behind it.
            FrameSendMsg(child, CTL_TEXTML_MSG_SET_FORMAT, (const void*)(uintptr_t)TEXT_FORMAT, nullptr);
            FrameSetMouseFlags(child, 0, ~0u);
        }
    }
    if (Styles() & GM_AGENT_NAME_STYLE_HALF)
        FrameSetOpacity(frameId, 0.5f);
    UiMsgSubscribe<UI_MSG_AGENT_ADDED>(frameId);
    UiMsgSubscribe<UI_MSG_AGENT_MODE_CHANGED>(frameId);
    UiMsgSubscribe<UI_MSG_AGENT_INFO_CHANGED>(frameId);
    // Without a name child there is nothing a name change could update.
    if (!NoName())
        UiMsgSubscribe<UI_MSG_AGENT_NAME_CHANGED>(frameId);
    FrameSetMouseFlags(frameId, 0, ~0u);
}

void GmAgentName::SetName(const wchar_t* coded) {
    // The child is absent under the NO_NAME style, so the lookup may give 0 and the text is then
    // dropped.
    if (const FrameId name = FrameGetChild(frameId, GM_AGENT_NAME_CHILD_NAME))
        CtlTextMlSetCodedText(name, coded);
}

void GmAgentName::SetProfession(const wchar_t* coded) {
    if (const FrameId line = FrameGetChild(frameId, GM_AGENT_NAME_CHILD_PROFESSION))
        CtlTextMlSetCodedText(line, coded);
}

// Also lifts a freeze, because m_flags is zeroed. A refresh straight after this therefore takes
// effect.
void GmAgentName::Clear() {
    m_agent = 0;
    m_player = 0;
    m_flags = 0;
    SetName(TextEncode(TEXT_EMPTY));
    SetProfession(TextEncode(TEXT_EMPTY));
}

void GmAgentName::RefreshName() {
    if ((m_flags & FLAG_FROZEN) || NoName())
        return;
    const GmAgentNameLinks& l = L();
    const wchar_t*          name = nullptr;
    if (m_player)
        name = l.playerGetName(m_player);
    else if (m_agent) {
        // Type 0 stands for an agent that does not validate; it matches neither gadget nor item,
        // so name stays null unless IsCharacter holds through the style.
        const uint32_t type = l.avValidate(m_agent) ? l.avGetType(m_agent) : 0;
        if (IsCharacter())
            name = l.agentGetName(m_agent);
        else if (type == TYPE_GADGET)
            name = l.gadgetGetName(m_agent);
        else if (type == TYPE_ITEM)
            name = l.itemGetName(l.avItemGetItemId(m_agent), ITEM_NAME_FLAGS, 0);
    }
    // A missing or empty name leaves the present text alone. After Clear that text is the empty
    // one, so the name of the previous agent cannot linger.
    if (name && *name)
        SetName(name);
}

void GmAgentName::RefreshProfession() {
    if (m_flags & FLAG_FROZEN)
        return;
    // A player's agent is looked up again at each refresh instead of being taken from m_agent.
    const AgentId agent = m_player ? L().playerGetAgent(m_player) : m_agent;
    // Gadgets and items fall to the other branch, which blanks the line.
    if ((m_player || m_agent) && IsCharacter())
        SetProfession(GmAgentGetProfessionText(agent, !(Styles() & GM_AGENT_NAME_STYLE_NO_LEVEL)));
    else
        SetProfession(TextEncode(TEXT_EMPTY));
}

int32_t GmAgentName::OnControlMsg(uint32_t msgId, const void* payload, void*, bool*) {
    switch (msgId) {
    case GM_AGENT_NAME_MSG_SET_AGENT:
        // Clearing comes before the payload is looked at, so a null payload or agent 0 leaves an
        // empty label.
        Clear();
        if (payload && *Word(payload)) {
            m_agent = *Word(payload);
            Refresh();
        }
        break;
    case GM_AGENT_NAME_MSG_SET_COLOR:
    case GM_AGENT_NAME_MSG_SET_FORMAT:
        if (!payload)
            break;
        for (int32_t code : {GM_AGENT_NAME_CHILD_PROFESSION, GM_AGENT_NAME_CHILD_NAME})
            if (const FrameId child = FrameGetChild(frameId, code)) {
                // The two messages differ in form: the color goes on as the pointer received,
                // while the format is read out and passed by value in the pointer.
                if (msgId == GM_AGENT_NAME_MSG_SET_COLOR)
                    FrameSendMsg(child, CTL_TEXTML_MSG_SET_TEXT_COLOR, payload, nullptr);
                else
                    FrameSendMsg(child, CTL_TEXTML_MSG_SET_FORMAT, (const void*)(uintptr_t)*Word(payload), nullptr);
            }
        break;
    case GM_AGENT_NAME_MSG_ENABLE:
        if (!payload)
            break;
        if (*Word(payload)) {
            // The flag has to go first, as Refresh does nothing while it is set. The refresh then
            // catches up on changes missed during the freeze.
            m_flags &= ~FLAG_FROZEN;
            Refresh();
        } else
            m_flags |= FLAG_FROZEN;
        break;
    case GM_AGENT_NAME_MSG_SET_PLAYER:
        Clear();
        if (payload && *Word(payload)) {
            m_player = *Word(payload);
            // Stored so that OnUiMsg can match messages to this player's agent.
            m_agent = L().playerGetAgent(m_player);
            Refresh();
        }
        break;
    case GM_AGENT_NAME_MSG_SET_NAME:
        // Written straight to the child, even when frozen. A later RefreshName that finds a name
        // replaces it.
        if (payload)
            SetName((const wchar_t*)payload);
        break;
    case GM_AGENT_NAME_MSG_SET_PROFESSION:
        if (const GmAgentProfession* p = (const GmAgentProfession*)payload)
            SetProfession(GmAgentProfessionText(p->primary, p->secondary, p->level));
        break;
    }
    return 0;
}

// Messages about other agents are dropped here, and so is everything while no agent is stored.
int32_t GmAgentName::OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) {
    // Every message here carries the agent in its first word.
    if (!payload || !m_agent || *Word(payload) != m_agent)
        return 0;
    switch (msgId) {
    case UI_MSG_AGENT_ADDED:
    case UI_MSG_AGENT_MODE_CHANGED:
    case UI_MSG_AGENT_INFO_CHANGED: Refresh(); break;
    case UI_MSG_AGENT_NAME_CHANGED: RefreshName(); break;
    }
    return 0;
}

// A child that is absent or hidden counts as zero size, so OnMeasure needs no cases of its own.
Vec2 Shown(FrameId parent, int32_t code, Vec2 available) {
    const FrameId child = FrameGetChild(parent, code);
    return child && FrameIsShown(child) ? FrameMeasure(child, available) : Vec2{0, 0};
}

void GmAgentName::OnLayout(const FrameMsgLayout* layout) {
    if (!layout)
        return;
    const Vec2 available = {layout->width, layout->height};
    float      x = 0;
    // The order of this list is the order on screen, left to right.
    for (int32_t code : {GM_AGENT_NAME_CHILD_PROFESSION, GM_AGENT_NAME_CHILD_NAME}) {
        const FrameId child = FrameGetChild(frameId, code);
        if (!child || !FrameIsShown(child))
            continue;
        const Vec2 size = FrameMeasure(child, available);
        // Centers each text vertically: a height of 20 and a text 14 high give y = 3.
        FrameSetRect(child, {x, (layout->height - size.y) / 2}, size);
        // A profession 40 wide puts the name at 40 + 6 = 46. A hidden child is skipped before
        // this, so the name then starts at 0.
        x += size.x + GAP;
    }
}

// Reports the widths side by side with the gap and the greater height: 40 by 12 and 80 by 14 give
// 126 by 14.
void GmAgentName::OnMeasure(const FrameMsgMeasure* measure) {
    if (!measure || !measure->result)
        return;
    const Vec2 available = {measure->width, measure->height};
    const Vec2 line = Shown(frameId, GM_AGENT_NAME_CHILD_PROFESSION, available);
    const Vec2 name = Shown(frameId, GM_AGENT_NAME_CHILD_NAME, available);
    *measure->result = {line.x + name.x + GAP, fmaxf(line.y, name.y)};
}

}  // namespace

// Picks one of four text patterns. A secondary profession counts only beside a primary one: (0, 3,
// 20) gives the level text alone. Level 0 is still shown, since only -1 leaves it out.
const wchar_t* GmAgentProfessionText(uint32_t primary, uint32_t secondary, int32_t level) {
    const uint32_t first = primary ? ConstCharGetProfessionAbbrev(primary) : 0;
    const uint32_t second = secondary ? ConstCharGetProfessionAbbrev(secondary) : 0;
    // Both abbreviations are passed to the outer encoding at once, so each needs a buffer that
    // lives until that call returns.
    TArray<wchar_t> a, b;
    if (primary && secondary) {
        TextEncodeToBuffer(&a, first);
        TextEncodeToBuffer(&b, second);
        // The parameter list ends with 0, and the level pair is left out whole when there is no
        // level.
        return level == -1 ? TextEncodeParams(TEXT_PROFESSIONS, TEXT_PARAM_CODED1, a.Ptr(), TEXT_PARAM_CODED1 + 1,
                                              b.Ptr(), 0)
                           : TextEncodeParams(TEXT_PROFESSIONS, TEXT_PARAM_CODED1, a.Ptr(), TEXT_PARAM_CODED1 + 1,
                                              b.Ptr(), TEXT_PARAM_NUM1, (uint32_t)level, 0);
    }
    if (primary) {
        TextEncodeToBuffer(&a, first);
        return level == -1 ? TextEncodeParams(TEXT_PROFESSION, TEXT_PARAM_CODED1, a.Ptr(), 0)
                           : TextEncodeParams(TEXT_PROFESSION, TEXT_PARAM_CODED1, a.Ptr(), TEXT_PARAM_NUM1,
                                              (uint32_t)level, 0);
    }
    if (level != -1)
        return TextEncodeParams(TEXT_LEVEL, TEXT_PARAM_NUM1, (uint32_t)level, 0);
    return TextEncode(TEXT_EMPTY);
}

const wchar_t* GmAgentGetProfessionText(AgentId agent, bool level) {
    const GmAgentNameLinks& l = L();
    uint8_t first = 0, second = 0;
    // These starting values make an invalid agent come out as the empty text.
    int32_t shown = -1;
    if (agent && l.avValidate(agent)) {
        l.avCharGetProfessions(agent, &first, &second);
        if (level) {
            const uint8_t value = l.avCharGetLevel(agent);
            // The view's 255 becomes the -1 that GmAgentProfessionText reads as no level; 20
            // passes through as 20.
            shown = value == 255 ? -1 : value;
        }
    }
    return GmAgentProfessionText(first, second, shown);
}

int32_t GmAgentNameProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<GmAgentName>(hdr, payload, reply);
}
