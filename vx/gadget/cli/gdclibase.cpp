// The gadget client's context, its links, the kind table and the agent
// factories of definitions 2 and 3.
#include "vx/gadget/cli/gdclictx.h"


#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"

#include <string.h>

using namespace IGadgetCli;

namespace {

// Holds the gadget client's per-context state and ties gadget agents to it. The context is created
// through the property slot's hook or on the first call to Ctx, and its creation also registers
// the agent factories. The factory gives each gadget agent a GadgetAgent with a copy of its kind's
// flags, and the notify procedure turns the agent's creation and removal into view calls and frees
// the object. The message handlers fill the kind table through KindGrow and reach agents through
// AgentFind.
void* ContextCreate() {
    GadgetCliAgentFactoryRegister();
    return new GadgetCliContext();
}

void ContextDestroy(void* value) {
    GadgetCliContext* context = (GadgetCliContext*)value;
    if (!context)
        return;
    // GadgetKind holds its name as a plain pointer, so deleting the array would not free it.
    for (GadgetKind& kind : context->kinds)
        MemFree(kind.name);
    delete context;
}

// These constants exist for their initialisers, which register the two hooks during static
// initialisation, before any explicit call.
[[maybe_unused]] const unsigned s_createSlot = PropRegisterCreate(PROP_SLOT_GADGET, ContextCreate);
[[maybe_unused]] const unsigned s_destroySlot = PropRegisterDestroy(PROP_SLOT_GADGET, ContextDestroy);

// The agent layer's events: 0 created, 1 removed; any other is answered n - 1.
void AgentNotifyProc(const AgentNotify& notify) {
    GadgetAgent* target = (GadgetAgent*)notify.targetObject;
    ASSERT(target);
    switch (notify.code) {
        case 0:
            // The test uses the flags copied at creation. A later message 262 or 263 can change
            // the kind, yet the same answer comes at removal, so a created view is also destroyed.
            if (!(target->kindFlags & GADGET_KIND_NO_VIEW))
                LinksGet<GadgetCliLinks>().avCreateView(target->agent, target->kindIndex);
            break;
        case 1:
            if (!(target->kindFlags & GADGET_KIND_NO_VIEW))
                LinksGet<GadgetCliLinks>().avDestroyView(target->agent);
            // The view is destroyed first, while the agent's object still exists. The name is
            // owned by this object and has to go before it.
            MemFree(target->customName);
            delete target;
            break;
        default: break;
    }
}

void PassiveNotifyProc(const AgentNotify&) {}

void AgentFactory(AgentId agent, uint32_t kindIndex, const void*, AgentNotifyFunc* notifyFunc, void** object,
                  float[3], uint32_t[3]) {
    GadgetCliContext* context = Ctx();
    // The value initialisation leaves customName null and stateFlags 0, so the kind's name applies
    // until message 274 and the first message 276 is compared with 0.
    GadgetAgent* gadget = new GadgetAgent();
    gadget->agent = agent;
    gadget->kindIndex = kindIndex;
    if (kindIndex < context->kinds.Count()) {
        gadget->kindFlags = context->kinds[kindIndex].flags;
    } else {
        // The agent message names a kind the server never defined: the
        // gadget lives without a view rather than index past the table.
        LogMsg(LOG_WARNING, "GadgetCliAgentFactory: unknown kind %u of agent %u", kindIndex, agent);
        gadget->kindFlags = GADGET_KIND_NO_VIEW;
    }
    *object = gadget;
    *notifyFunc = AgentNotifyProc;
}

void PassiveFactory(AgentId, uint32_t, const void*, AgentNotifyFunc* notifyFunc, void** object, float[3],
                    uint32_t[3]) {
    *object = nullptr;
    *notifyFunc = PassiveNotifyProc;
}

}  // namespace

GadgetCliContext* IGadgetCli::Ctx() {
    GadgetCliContext* context = (GadgetCliContext*)PropContextGetSlot(PROP_SLOT_GADGET);
    if (!context) {
        // A thread without a property context of its own (tools, tests).
        context = (GadgetCliContext*)ContextCreate();
        // Stored in the slot so that later calls find this context instead of creating another
        // with an empty kind table.
        PropContextSetSlot(PROP_SLOT_GADGET, context);
    }
    return context;
}

// Callers get an entry to fill in, whether or not the kind was known before. The limit is tested
// before the table grows, so a huge index from the server cannot force a huge allocation.
GadgetKind* IGadgetCli::KindGrow(uint32_t kindIndex, uint32_t msgId) {
    if (kindIndex >= GADGET_KINDS_MAX) {
        LogMsg(LOG_WARNING, "GadgetCli %u: kind %u out of range", msgId, kindIndex);
        return nullptr;
    }
    TArray<GadgetKind>& kinds = Ctx()->kinds;
    unsigned count = kinds.Count();
    if (kindIndex >= count) {
        kinds.SetCount(kindIndex + 1);
        // With 3 kinds and index 5 the count becomes 6 and entries 3 to 5 are cleared. Skipped
        // entries thus read as kinds with no flags and a null name until their own message
        // arrives.
        memset(kinds.Ptr() + count, 0, (kindIndex + 1 - count) * sizeof(GadgetKind));
    }
    return &kinds[kindIndex];
}

GadgetAgent* IGadgetCli::AgentFind(AgentId agent) {
    AgentDef def = 0;
    void* object = nullptr;
    // The definition is checked before the cast, because an agent of another definition has a
    // different object, or none as with the passive one.
    if (!AgentGetObject(agent, &def, &object) || def != VX_AGENTDEF_GADGET)
        return nullptr;
    return (GadgetAgent*)object;
}

void GadgetCliAgentFactoryRegister() {
    AgentRegisterDef(VX_AGENTDEF_GADGET, AgentFactory);
    AgentRegisterDef(VX_AGENTDEF_GADGET_PASSIVE, PassiveFactory);
}

uint32_t GadgetCliGetKindCount() { return Ctx()->kinds.Count(); }

const GadgetKind* GadgetCliGetKind(uint32_t kindIndex) {
    const TArray<GadgetKind>& kinds = Ctx()->kinds;
    ASSERT_TEXT(kindIndex < kinds.Count(), "index < m_count");
    return &kinds[kindIndex];
}

const wchar_t* GadgetCliGetName(AgentId agent) {
    AgentDef agentDef = 0;
    void* result = nullptr;
    AgentGetObject(agent, &agentDef, &result);
    ASSERT(result);
    ASSERT(agentDef == VX_AGENTDEF_GADGET);
    const GadgetAgent* gadget = (const GadgetAgent*)result;
    if (gadget->customName)
        return gadget->customName;
    const TArray<GadgetKind>& kinds = Ctx()->kinds;
    // An agent whose kind was unknown at creation keeps its index, so it gets a name here once the
    // table has grown to include that kind.
    return gadget->kindIndex < kinds.Count() ? kinds[gadget->kindIndex].name : nullptr;
}

const GadgetAgent* GadgetCliGetAgent(AgentId agent) { return AgentFind(agent); }

const wchar_t* GadgetCliGetDialogText() {
    const TArray<wchar_t>& dialog = Ctx()->dialog;
    return dialog.IsEmpty() ? nullptr : dialog.Ptr();
}

// Three outcomes: an unknown team or one without a party leaves the texture alone; a party with a
// tabard, when useTabard is set, has it drawn; any other party only has the texture adjusted to
// its colour.
void GadgetCliTeamTexture(HGrTexture texture, uintptr_t token, uint32_t useTabard) {
    uint32_t teamToken = (uint32_t)token;
    // The token came from the server (message 271): an unknown team leaves
    // the texture as drawn.
    if (!LinksGet<GadgetCliLinks>().teamValid(teamToken)) {
        LogMsg(LOG_WARNING, "GadgetCliTeamTexture: unknown team %u", teamToken);
        return;
    }
    uint32_t colorId = 0;
    bool tabard = false;
    if (!LinksGet<GadgetCliLinks>().teamParty(teamToken, &colorId, &tabard))
        return;
    if (useTabard && tabard)
        LinksGet<GadgetCliLinks>().blitTeamTexture(texture, teamToken, colorId);
    else
        LinksGet<GadgetCliLinks>().adjustTexture(texture, colorId);
}
