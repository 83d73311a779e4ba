// The core actions on a target and their menu button.
#include "vx/ui/game/hud/gmcoreaction.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/map/map.h"
#include "engine/text/text.h"
#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/mission/mscli.h"
#include "vx/ui/controls/uictldropmenu.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/game/gmwalk.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

namespace {

constexpr uint32_t AGENT_FLAG_DEAD = 0x10;
constexpr uint32_t ITEM_FLAG_WEAPON = 0x2000000;

constexpr uint32_t TEXT_ATTACK = 38887;
constexpr uint32_t TEXT_CALL = 38888;
constexpr uint32_t TEXT_NONE = 38889;
// World action 1 has two texts: this one for a living character, TEXT_GO_TO for other targets.
// GmCoreActionText picks between them.
constexpr uint32_t TEXT_FOLLOW = 38890;
constexpr uint32_t TEXT_GO_TO = 38891;
constexpr uint32_t TEXT_TALK = 38892;
constexpr uint32_t TEXT_PICK_UP = 38893;
constexpr uint32_t TEXT_TRADE = 38894;
constexpr uint32_t TEXT_USE = 38895;

// The call kinds of CharCliAgentCall.
constexpr uint32_t CALL_DEAD = 0;
constexpr uint32_t CALL_GOING_TO = 3;
constexpr uint32_t CALL_ALIVE = 10;

bool IsChar(AgentId agent) { return AvGetType(agent) == AV_TYPE_CHAR; }
bool IsDead(AgentId agent) { return (AvGetFlags(agent) & AGENT_FLAG_DEAD) != 0; }
bool InOutpost() { return MissionCliGetMap() == MISSION_MAP_OUTPOST; }

// The world actions a target allows, as bits.
uint32_t WorldActionMask(AgentId target) {
    const uint32_t type = AvGetType(target);
    if (type == AV_TYPE_GADGET)
        return 1u << GM_WORLD_ACTION_GO_TO | 1u << GM_WORLD_ACTION_USE;
    if (type == AV_TYPE_ITEM)
        return 1u << GM_WORLD_ACTION_GO_TO | 1u << GM_WORLD_ACTION_PICK_UP;
    // The shift binds tighter than the bitwise or, so GO is 1 << 1 = 2 and TALK is 2 | 1 << 2 = 6.
    constexpr uint32_t GO = 1u << GM_WORLD_ACTION_GO_TO;
    constexpr uint32_t TALK = GO | 1u << GM_WORLD_ACTION_TALK;
    if (type != AV_TYPE_CHAR || IsDead(target))
        return GO;
    // An allegiance without a case below keeps this value, so such a living character can still be
    // followed.
    uint32_t       mask = GO;
    const uint32_t allegiance = AvCharGetAllegiance(target);
    switch (allegiance) {
    case 2:
    // Without a ready weapon the attack bit is left out altogether, and following becomes the
    // default in GmCoreActionOfAgent as well.
    case 3: mask = GmCoreActionWeaponReady() ? GO | 1u << GM_WORLD_ACTION_ATTACK : GO; break;
    case 6: mask = TALK; break;
    case 1:
    case 4:
    case 5: mask = InOutpost() && AvCharClassFlag10(target) ? TALK : GO; break;
    }
    // Trade is added on top of whatever the switch chose, for a character with a player behind it.
    // Allegiance 3 is shut out even then, while allegiance 2 is not.
    if (allegiance != 3 && AvCharGetPlayer(target))
        mask |= 1u << GM_WORLD_ACTION_TRADE;
    return mask;
}

const GmViewLinks& ViewLinks() { return LinksGet<GmViewLinks>(); }

}  // namespace

bool GmCoreActionWeaponReady() {
    // Checked first because the next lookup asks for the player inventory's id.
    if (!ItemCliHasPlayerInventory())
        return false;
    uint32_t        active = 0;
    const uint32_t  item = ItemCliGetEquipped(ItemCliGetPlayerInventoryId(), 0, &active);
    // An empty slot gives item 0, which skips the data lookup and ends as not ready through the
    // null test below.
    const ItemData* data = item ? ItemCliGetData(item) : nullptr;
    if (!data || !(data->flags & ITEM_FLAG_WEAPON))
        return false;
    const AgentId controlled = CharCliAgentGetControlled();
    // With no controlled character there is no one to carry a bundle, so the equipped weapon alone
    // decides.
    return !controlled || !CharCliAgentGetBundle(controlled);
}

// Picks one action by type, then by life, then by allegiance. A dead character is caught before
// the allegiance switch, so a fallen foe is walked to and not attacked.
uint32_t GmCoreActionOfAgent(AgentId target) {
    if (!AvValidate(target))
        return GM_WORLD_ACTION_NONE;
    const uint32_t type = AvGetType(target);
    if (type == AV_TYPE_GADGET)
        return GM_WORLD_ACTION_USE;
    if (type == AV_TYPE_ITEM)
        return GM_WORLD_ACTION_PICK_UP;
    if (type != AV_TYPE_CHAR)
        return GM_WORLD_ACTION_NONE;
    if (IsDead(target))
        return GM_WORLD_ACTION_GO_TO;
    switch (AvCharGetAllegiance(target)) {
    case 2:
    case 3: return GmCoreActionWeaponReady() ? GM_WORLD_ACTION_ATTACK : GM_WORLD_ACTION_GO_TO;
    case 6: return GM_WORLD_ACTION_TALK;
    case 1:
    case 4:
    case 5: return InOutpost() && AvCharClassFlag10(target) ? GM_WORLD_ACTION_TALK : GM_WORLD_ACTION_GO_TO;
    }
    // Reached by a living character of an allegiance not named above: it has no click action,
    // though WorldActionMask still offers going to it.
    return GM_WORLD_ACTION_NONE;
}

// Takes the allowed actions as a bit mask, writes the default first, clears its bit so that it is
// not listed twice, then writes the rest in display order. The list never overflows: at most six
// world actions and the call go into its 31 places.
unsigned GmCoreActionList(AgentId target, uint32_t list[GM_CORE_ACTIONS]) {
    if (!AvValidate(target) || MissionCliIsObserver())
        return 0;
    const AgentId controlled = CharCliAgentGetControlled();
    // A missing controlled character must be ruled out before IsDead reads its flags.
    if (!controlled || target == controlled || IsDead(controlled))
        return 0;
    // World action numbers in menu order: attack, pick up, use, go to, talk, trade.
    static const uint32_t displayOrder[] = {0, 3, 5, 1, 2, 4};
    uint32_t       mask = WorldActionMask(target);
    unsigned       count = 0;
    const uint32_t first = GmCoreActionOfAgent(target);
    // GM_WORLD_ACTION_NONE equals GM_WORLD_ACTIONS (6), so the range test also drops "no default".
    // Example: a living player of allegiance 1 in an outpost, with class flag 10 set, has mask 2 |
    // 4 | 16 = 22 and default 2 (talk). The list becomes 26, then 25 and 28 from the display
    // order, then 3 for the call.
    if (first < GM_WORLD_ACTIONS && (mask & 1u << first)) {
        list[count++] = GM_CORE_ACTION_WORLD_FIRST + first;
        mask &= ~(1u << first);
    }
    for (const uint32_t action : displayOrder)
        if (mask & 1u << action)
            list[count++] = GM_CORE_ACTION_WORLD_FIRST + action;
    list[count++] = GM_CORE_ACTION_CALL;
    return count;
}

uint32_t GmCoreActionText(uint32_t coreAction, AgentId target) {
    switch (coreAction) {
    case GM_CORE_ACTION_CALL: return TEXT_CALL;
    case GM_CORE_ACTION_WORLD_FIRST + GM_WORLD_ACTION_ATTACK: return TEXT_ATTACK;
    case GM_CORE_ACTION_WORLD_FIRST + GM_WORLD_ACTION_GO_TO:
        // Validated here because the target may have gone since the list was built; a vanished one
        // reads as "go to". The living character test is the same one GmCoreActionRun uses, so the
        // text agrees with what the action does.
        return AvValidate(target) && IsChar(target) && !IsDead(target) ? TEXT_FOLLOW : TEXT_GO_TO;
    case GM_CORE_ACTION_WORLD_FIRST + GM_WORLD_ACTION_TALK: return TEXT_TALK;
    case GM_CORE_ACTION_WORLD_FIRST + GM_WORLD_ACTION_PICK_UP: return TEXT_PICK_UP;
    case GM_CORE_ACTION_WORLD_FIRST + GM_WORLD_ACTION_TRADE: return TEXT_TRADE;
    case GM_CORE_ACTION_WORLD_FIRST + GM_WORLD_ACTION_USE: return TEXT_USE;
    }
    return 0;
}

void GmCoreActionRun(uint32_t worldAction, AgentId target, bool noAnnounce) {
    // GM_WORLD_ACTION_NONE is 6 and so is refused here too; a caller passing on the result of
    // GmCoreActionOfAgent should test for it first to avoid the warning.
    if (worldAction >= GM_WORLD_ACTIONS || !AvValidate(target)) {
        LogMsg(LOG_WARNING, "Core action: world action %u on agent %u ignored (no such action or agent)", worldAction,
               target);
        return;
    }
    // noAnnounce is tested first, so the key is not even asked for when announcing is ruled out.
    const uint32_t announce = !noAnnounce && ViewLinks().announceKeyIsDown() ? 1 : 0;
    switch (worldAction) {
    case GM_WORLD_ACTION_ATTACK:
        // On a map of another kind an attack is dropped without a message.
        if (MissionCliGetMap() == MISSION_MAP_GAME) {
            CharCliWorldAction0(target, announce);
            // Attacking a target that was selected automatically turns it into the manual
            // selection.
            if (AvSelectGetAuto() == target)
                AvSelectSetManual(target);
        }
        break;
    case GM_WORLD_ACTION_GO_TO:
        // A living character is followed by the server; anything else is
        // walked to where it stands.
        if (IsChar(target) && !IsDead(target)) {
            // This call takes no announce argument, unlike the other world actions, so the
            // announcement is sent as a separate agent call.
            CharCliWorldAction1(target);
            if (announce)
                CharCliAgentCall(CALL_GOING_TO, target);
        } else {
            MapPoint at = {};
            AgentGetPosition(&at, target);
            GmWalkToPoint(at);
        }
        break;
    case GM_WORLD_ACTION_TALK: CharCliWorldAction2(target, announce); break;
    case GM_WORLD_ACTION_PICK_UP: CharCliWorldAction3(target, announce); break;
    // Trading goes out as a UI message carrying the target and not through the character client;
    // the announce key has no effect on it.
    case GM_WORLD_ACTION_TRADE: UiMsgBroadcast<UI_MSG_TRADE_REQUEST>({target}); break;
    case GM_WORLD_ACTION_USE: CharCliWorldAction5(target, announce); break;
    }
}

namespace {

const UiDropMenuCreate s_menuCreate = {UiCtlDropMenuToggleProc, 0};
const uint32_t s_elementColors[GM_CORE_ACTION_ELEMENT_TERM - GM_CORE_ACTION_ELEMENT_FIRST] = {
    0xFF404040, 0xFF808080, 0x80FFFFFF, 0x808080FF, 0x8080FF80};

// Keeps one target and a drop menu covering the whole button. Setting a target empties the menu,
// opening it calls Fill, and a choice comes back through OnNotify to Run with the core action
// number as its data.
class CoreActionButton : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        FrameCreate(frameId, FRAME_STYLE_FILL, GM_CORE_ACTION_CHILD_MENU, UiCtlDropMenuProc,
                    (uintptr_t)&s_menuCreate, nullptr);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (const FrameId menu = l ? Menu() : 0)
            FrameSetRect(menu, {0, 0}, {l->width, l->height});
    }
    // The skin's elements 1 to 5 are flat colours.
    void OnDrawSkin(const void* payload) override {
        const FrameElementParam* e = (const FrameElementParam*)payload;
        // The colour table has one entry for each kind from 1 to 5, so this range test also guards
        // the index: kind 3 reads entry 2. Other kinds leave before Answer is called.
        if (!e || e->kind < GM_CORE_ACTION_ELEMENT_FIRST || e->kind >= GM_CORE_ACTION_ELEMENT_TERM)
            return;
        FrameAddColorQuad(frameId, e->rect, s_elementColors[e->kind - GM_CORE_ACTION_ELEMENT_FIRST], e->layer, e->model);
        Answer(0);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != GM_CORE_ACTION_CHILD_MENU)
            return;
        if (n->notifyId == UI_DROPMENU_NOTIFY_OPENING)
            Fill();
        else if (n->notifyId == UI_DROPMENU_NOTIFY_CHOSEN)
            Run((uint32_t)n->notifyData);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId < GM_CORE_ACTION_MSG_SET_AGENT || msgId > GM_CORE_ACTION_MSG_SET_VALUE2)
            return 0;
        *answered = true;
        // The four messages exclude each other: each one first wipes what the others had set, so
        // setting a name also drops the agent, and the menu then has no actions to list.
        m_agent = 0;
        m_name[0] = 0;
        m_value1 = m_value2 = 0;
        switch (msgId) {
        case GM_CORE_ACTION_MSG_SET_AGENT:
            m_agent = (AgentId)(uintptr_t)payload;
            if (!AvValidate(m_agent)) {
                LogMsg(LOG_WARNING, "Core action menu: agent %u has no view", m_agent);
                // Falling back to 0 makes Fill show the disabled entry instead of actions for an
                // agent that cannot be read.
                m_agent = 0;
            }
            break;
        // Names from friends and chat may be longer than the field: cut.
        case GM_CORE_ACTION_MSG_SET_NAME:
            StrCopy(m_name, payload ? (const wchar_t*)payload : L"", GM_CORE_ACTION_NAME_CHARS);
            break;
        case GM_CORE_ACTION_MSG_SET_VALUE1: m_value1 = (uint32_t)(uintptr_t)payload; break;
        case GM_CORE_ACTION_MSG_SET_VALUE2: m_value2 = (uint32_t)(uintptr_t)payload; break;
        }
        // Removes the entries of the former target, whose actions may not apply to the new one.
        if (const FrameId menu = Menu())
            FrameSendMsg(menu, UI_DROPMENU_MSG_CLEAR, nullptr, nullptr);
        return 0;
    }

private:
    FrameId Menu() const { return FrameGetChild(frameId, GM_CORE_ACTION_CHILD_MENU); }

    void Fill() {
        uint32_t       list[GM_CORE_ACTIONS];
        // Without an agent the list stays unwritten, which is harmless because a count of 0 keeps
        // it from being read.
        const unsigned count = m_agent ? GmCoreActionList(m_agent, list) : 0;
        const FrameId  menu = Menu();
        if (!menu)
            return;
        if (!count) {
            const UiDropMenuEntryCreate record = {nullptr, 0, TextEncode(TEXT_NONE)};
            // This id is 31, equal to GM_CORE_ACTIONS, so Run would refuse it even if it were
            // chosen.
            const UiDropMenuEntry       entry = {GM_CORE_ACTION_NONE_LISTED, nullptr, (uintptr_t)&record};
            FrameSendMsg(menu, UI_DROPMENU_MSG_ADD_DISABLED_ENTRY, &entry, nullptr);
            return;
        }
        for (unsigned i = 0; i < count; ++i) {
            const UiDropMenuEntryCreate record = {nullptr, 0, TextEncode(GmCoreActionText(list[i], m_agent))};
            // The entry points at the record on the stack, so the record must stay alive until the
            // send below has returned.
            const UiDropMenuEntry       entry = {list[i], nullptr, (uintptr_t)&record};
            FrameSendMsg(menu, UI_DROPMENU_MSG_ADD_ENTRY, &entry, nullptr);
        }
    }
    // The target may have gone between the menu opening and the choice.
    void Run(uint32_t action) {
        // Validity is checked before IsDead reads the agent. World actions lose their offset
        // further down: core action 27 runs as world action 3, pick up.
        if (action >= GM_CORE_ACTIONS || !m_agent || !AvValidate(m_agent)) {
            LogMsg(LOG_WARNING, "Core action menu: action %u on agent %u ignored", action, m_agent);
            return;
        }
        if (action == GM_CORE_ACTION_CALL)
            CharCliAgentCall(IsDead(m_agent) ? CALL_DEAD : CALL_ALIVE, m_agent);
        else if (action >= GM_CORE_ACTION_WORLD_FIRST && action < GM_CORE_ACTION_WORLD_TERM)
            GmCoreActionRun(action - GM_CORE_ACTION_WORLD_FIRST, m_agent, false);
        else
            LogMsg(LOG_WARNING, "Core action menu: action %u cannot be run here", action);
    }

    AgentId  m_agent = 0;
    wchar_t  m_name[GM_CORE_ACTION_NAME_CHARS] = {};
    uint32_t m_value1 = 0, m_value2 = 0;
};

}  // namespace

int32_t GmCoreActionProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CoreActionButton>(hdr, payload, reply);
}
