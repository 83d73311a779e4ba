// The character agent: the character client's object of every agent of
// definition 1, holding its class word, class override and equipment.
#include "vx/char/cli/chclictx.h"

#include "base/rtl/log.h"

using namespace ICharCli;

namespace {

void Notify(const AgentNotify& notify) {
    CCharAgent* object = (CCharAgent*)notify.targetObject;
    ASSERT_TEXT(object, "targetChar");
    if (!object)
        return;
    ASSERT_TEXT(notify.code == NOTIFY_CREATE || notify.targetAgent == object->m_agent,
                "(notify.code == notify.NOTIFY_CREATE) || (notify.targetAgent == targetChar->m_agent)");
    if (notify.code == AGENT_NOTIFY_DESTROY) {
        CharCliContext* context = Ctx();
        if (context->playerControlledChar == object)
            context->playerControlledChar = nullptr;
        delete object;
    }
}

void Factory(AgentId agent, uint32_t createData, const void*, AgentNotifyFunc* notifyFunc, void** object, float[3],
             uint32_t[3]) {
    CCharAgent* character = new CCharAgent();
    character->m_agent = agent;
    character->classWord = createData;
    Ctx()->charAgents.LinkTail(character);
    *notifyFunc = Notify;
    *object = character;
}

}  // namespace

void ICharCli::AgentFactoryRegister() { AgentRegisterDef(VX_AGENTDEF_CHAR, Factory); }

CCharAgent* ICharCli::CharAgentGet(AgentId agent) {
    AgentDef def = 0;
    void* object = nullptr;
    bool result = AgentGetObject(agent, &def, &object);
    ASSERT(result);
    if (!result)
        return nullptr;
    AgentDef targetDef = def;
    ASSERT(targetDef == VX_AGENTDEF_CHAR);
    return targetDef == VX_AGENTDEF_CHAR ? (CCharAgent*)object : nullptr;
}

CCharAgent* ICharCli::CharAgentFind(AgentId agent) {
    AgentDef def = 0;
    void* object = nullptr;
    return AgentGetObject(agent, &def, &object) && def == VX_AGENTDEF_CHAR ? (CCharAgent*)object : nullptr;
}

void CharCliCharSetEquipment(AgentId agent, unsigned part, uint32_t item) {
    ASSERT(part < CHAR_DISPLAY_PARTS);
    CCharAgent* object = part < CHAR_DISPLAY_PARTS ? CharAgentGet(agent) : nullptr;
    if (object)
        object->equipment[part] = item;
}

void CharCliCharSetCompositeMask(AgentId agent, uint32_t mask) {
    if (CCharAgent* object = CharAgentGet(agent))
        object->compositeMask = mask;
}
