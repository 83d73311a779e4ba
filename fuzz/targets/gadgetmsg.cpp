// The server's gadget messages from arbitrary bytes, with gadget agents
// made and removed between them.  The input is the record stream of
// msgrecords.h: wire data (the agent and gadget modules), or a byte
// 0x80 + op with two argument bytes a and b:
//   op 0: the getters of kind a and of agent b % 32;
//   op 1: agent b % 32 removed (agents are made by the wire's agent
//     messages, definition 2 or 3 with the kind as creation data);
//   op 2: the team texture painter of token a (the host's odd tokens are
//     known teams).
// After the script the kind table and the dialogue buffer are within their
// bounds and every gadget's kind flags hide it when its kind is unknown.
#include "base/rtl/err.h"
#include "base/rtl/prop.h"
#include "engine/agent/agmsg.h"
#include "fuzz/targets/msgrecords.h"
#include "net/msg/msgcatalog.h"
#include "vx/gadget/cli/gdclictx.h"

namespace {

int AgentSink(unsigned, const void* msg, void*) { return AgentMsgDispatch(msg); }

void Ask(unsigned op, const uint8_t* bytes) {
    AgentId agent = bytes[1] % 32;
    switch (op) {
        case 0:
            if (bytes[0] < GadgetCliGetKindCount())
                GadgetCliGetKind(bytes[0]);
            if (GadgetCliGetAgent(agent))
                GadgetCliGetName(agent);
            GadgetCliGetDialogText();
            break;
        case 1: {
            AgentMsgAgent m = { AGENT_MSG_DESTROY, agent };
            AgentMsgDispatch(&m);
            break;
        }
        case 2: GadgetCliTeamTexture(nullptr, bytes[0], bytes[1] & 1); break;
        default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    static bool once = [] {
        MsgCatalogSetSink(MSG_MODULE_AGENT, AgentSink);
        GadgetCliMsgRegister();
        return true;
    }();
    (void)once;
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    GadgetCliAgentFactoryRegister();
    AgentSetWorldRect(MapRect{ 0, 0, 8000, 8000 });

    FuzzMsgRecords<2>(data, size, [](unsigned op, const uint8_t* bytes) { Ask(op, bytes); });

    const GadgetCliContext* gadgets = IGadgetCli::Ctx();
    ASSERT_TEXT(gadgets->kinds.Count() <= GADGET_KINDS_MAX, "kinds bounded");
    ASSERT_TEXT(gadgets->dialog.Count() <= GADGET_DIALOG_MAX_CHARS, "dialogue bounded");
    ASSERT_TEXT(gadgets->dialog.IsEmpty() || !gadgets->dialog.Last(), "dialogue terminated");
    for (AgentId agent = 0; agent < 32; ++agent) {
        if (const GadgetAgent* gadget = GadgetCliGetAgent(agent))
            ASSERT_TEXT(gadget->kindIndex < gadgets->kinds.Count() || (gadget->kindFlags & GADGET_KIND_NO_VIEW),
                        "unknown kinds have no view");
    }
    AgentClearAll(true);
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
