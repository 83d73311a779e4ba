// Morale: one signed value per agent as the server last reported it.  Nodes
// live until the table is cleared.
#include "vx/char/cli/chclictx.h"

#include "vx/uimsg/uimsg.h"

using namespace ICharCli;

static THashTable<CharMoraleNode>& Table() { return Ctx()->subs.morale; }

void CharCliMoraleSet(AgentId agent, int32_t value) {
    THashTable<CharMoraleNode>& table = Table();
    CharMoraleNode* node = table.Find(agent);
    if (!node) {
        node = new CharMoraleNode();
        node->agent = agent;
        table.Add(node, agent);
    }
    node->morale = value;
    // Sent on every set, also when the value did not change.
    UiMsgMorale payload = { agent, value };
    UiMsgBroadcast<UI_MSG_MORALE_CHANGED>(&payload);
}

int32_t CharCliMoraleGet(AgentId agent) {
    const CharMoraleNode* node = Table().Find(agent);
    return node ? node->morale : 0;
}

void CharCliMoraleClear() {
    THashTable<CharMoraleNode>& table = Table();
    while (CharMoraleNode* node = table.Head())
        delete node;
}
