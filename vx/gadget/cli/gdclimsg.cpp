// The gadget client's server messages 262 to 276, decoded by the game
// protocol's codec (net/msg/msgcatalog.txt, module gadget).  Every handler
// accepts its message; kind indexes, animation indexes and team tokens are
// the server's and are checked before they index or reach anything.
#include "vx/gadget/cli/gdclictx.h"

#include "vx/uimsg/uimsg.h"

#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "net/msg/msgcatalog.h"

#include <string.h>

using namespace IGadgetCli;

namespace {

// Applies the server's gadget messages to the kind table, the gadget agents and the dialogue
// buffer, and passes the visible effects on through GadgetCliLinks. Sink is installed by
// GadgetCliMsgRegister and switches on the message id, which is the first word of each decoded
// message. Messages with text are read through the structs below, the others as plain words.
// Dialogue text collects over several 266 messages and is handed out and cleared by 267. Messages
// that only touch a gadget's view go through Visible, while state and names are kept for gadgets
// without a view too.
struct MsgKind {  // 262
    uint32_t msgId;
    uint32_t kindIndex;
    uint32_t modelFileId;
    uint32_t flags;
    uint32_t scalePercent;
    wchar_t  name[32];
};
// The text may fill all 122 units with no terminator, so readers bound it or copy it into 123
// units.
struct MsgAgentText {  // 264
    uint32_t msgId;
    uint32_t agent;
    wchar_t  text[122];
};
struct MsgButton {  // 265
    uint32_t msgId;
    uint32_t icon;
    wchar_t  label[122];
    uint32_t buttonId;
    uint32_t value;
};
struct MsgText {  // 266
    uint32_t msgId;
    wchar_t  text[122];
};
struct MsgAgentName {  // 274
    uint32_t msgId;
    uint32_t agent;
    wchar_t  name[32];
};

// Indexed by message 269, so the order must match the server's numbering. Indexes 14 and 15 play
// the same sequence.
const uint32_t s_gadgetSequence[GADGET_SEQUENCES] = {
    0,          904310313,  1025477234, 835972552,  810560450,  816996793,  823433136,
    829869479,  836305822,  921722417,  4150473917, 3431545460, 806624759,  1858019780,
    808890604,  808890604,  808720841,  1253176130, 3003372722, 2340664798, 870100343,
    1018136232, 1166172121, 829243557,  977279446,  1125315335,
};

// A plain cast: the message id must have been matched first, and the struct's layout must be that
// of the decoded message.
template <class T>
const T& As(const void* msg) {
    return *(const T*)msg;
}

// The units of a decoded text up to its terminator or its room.
unsigned TextLen(const wchar_t* text, unsigned room) {
    unsigned n = 0;
    while (n < room && text[n])
        ++n;
    return n;
}

// A copy of a non-empty name (32 units of room) in place of *owned; an
// empty one keeps it.
void ReplaceName(wchar_t** owned, const wchar_t* text) {
    if (!text[0])
        return;
    // One unit more than the field, so a name that fills all 32 units is kept whole and still
    // terminated.
    wchar_t copy[33];
    StrCopy(copy, text, 33);
    MemFree(*owned);
    *owned = StrDup(copy);
}

// The gadget's object when it has a view; null (nothing to do) otherwise.
GadgetAgent* Visible(AgentId agent) {
    // A null covers both an agent that is no gadget and a gadget whose kind had no view when it
    // was created.
    GadgetAgent* gadget = AgentFind(agent);
    return gadget && !(gadget->kindFlags & GADGET_KIND_NO_VIEW) ? gadget : nullptr;
}

// The buffer's count includes one terminator. Appending 3 units to an empty buffer gives a count
// of 4; 2 more are then written from index 3, over the old terminator, and the count becomes 6.
void DialogAppend(const wchar_t* text, unsigned room) {
    TArray<wchar_t>& dialog = Ctx()->dialog;
    unsigned n = TextLen(text, room);
    // The new text starts at the previous terminator.
    unsigned at = dialog.IsEmpty() ? 0 : dialog.Count() - 1;
    // Checked before anything is written: a text that does not fit is dropped whole and the
    // earlier text stays as it was.
    if (at + n + 1 > GADGET_DIALOG_MAX_CHARS) {
        LogMsg(LOG_WARNING, "GadgetCli 266: dialogue text beyond %u units dropped", (unsigned)GADGET_DIALOG_MAX_CHARS);
        return;
    }
    dialog.SetCount(at + n + 1);
    memcpy(dialog.Ptr() + at, text, n * sizeof(wchar_t));
    dialog[at + n] = 0;
}

void OnPortals(uint32_t prop, uint32_t state, uint32_t mask) {
    const GadgetCliLinks& links = LinksGet<GadgetCliLinks>();
    for (uint32_t k = 0; k < 32; ++k) {
        // Only portals named in the mask change. State 5 with mask 6 clears portal 1 and sets
        // portal 2; portal 0 is left alone though its state bit is set.
        if (!(mask & (1u << k)))
            continue;
        bool set = (state & (1u << k)) != 0;
        links.propSetPortalFlag(prop, k, set);
        links.sightSetPropState(prop, set ? 2 : 1);
    }
}

void OnState(AgentId agent, uint32_t flags) {
    GadgetAgent* gadget = AgentFind(agent);
    if (!gadget)
        return;
    // Taken before the old flags are overwritten. The new flags are stored even for a gadget
    // without a view, which only skips the calls below.
    uint32_t changed = gadget->stateFlags ^ flags;
    gadget->stateFlags = flags;
    if (gadget->kindFlags & GADGET_KIND_NO_VIEW)
        return;
    const GadgetCliLinks& links = LinksGet<GadgetCliLinks>();
    if (flags & 1)
        links.avActivate(agent, flags);
    else
        links.avDeactivate(agent, flags);
    // Activation is repeated with each message, this flag only when it changes: going from 0x01 to
    // 0x21 sends 0x20, a second 0x21 sends nothing here, and going back to 0x01 sends 0.
    if (changed & 0x20)
        links.avSetFlag(agent, flags & 0x20);
}

int Sink(unsigned, const void* msg, void*) {
    // Past the message id, so w[0] is the first field: for 275, w[0] is the agent and w[1] the
    // team.
    const uint32_t* w = (const uint32_t*)msg + 1;
    const GadgetCliLinks& links = LinksGet<GadgetCliLinks>();
    switch (*(const uint32_t*)msg) {
        case 262: {
            const MsgKind& m = As<MsgKind>(msg);
            if (GadgetKind* kind = KindGrow(m.kindIndex, 262)) {
                kind->modelFileId = m.modelFileId;
                kind->flags = m.flags;
                kind->scalePercent = m.scalePercent;
                ReplaceName(&kind->name, m.name);
            }
            break;
        }
        case 263:
            // The index can be new, so this may grow the table as well. Gadgets already created
            // keep the flags they copied.
            if (GadgetKind* kind = KindGrow(w[0], 263))
                kind->flags = GADGET_KIND_NO_VIEW;
            break;
        case 264: {
            const MsgAgentText& m = As<MsgAgentText>(msg);
            wchar_t text[123];
            StrCopy(text, m.text, 123);
            UiMsgNpcDialogText ui = { 0, m.agent, text };
            UiMsgBroadcast<UI_MSG_NPC_DIALOG_BODY>(&ui);
            break;
        }
        case 265: {
            const MsgButton& m = As<MsgButton>(msg);
            wchar_t label[123];
            StrCopy(label, m.label, 123);
            links.npcDialogButton(m.icon, label, m.buttonId, m.value);
            break;
        }
        case 266: DialogAppend(As<MsgText>(msg).text, 122); break;
        case 267: {
            TArray<wchar_t>& dialog = Ctx()->dialog;
            UiMsgNpcDialogText ui = { 0, w[0], dialog.IsEmpty() ? nullptr : dialog.Ptr() };
            UiMsgBroadcast<UI_MSG_NPC_DIALOG_TEXT>(&ui);
            // Cleared only after the broadcast, whose text points into this buffer. The next 266
            // then starts at index 0.
            dialog.SetCount(0);
            break;
        }
        case 268:
            if (GadgetAgent* gadget = Visible(w[0])) {
                links.avLaunch(w[0]);
                // A launch ends the active state in the stored flags without a deactivate call to
                // the view.
                gadget->stateFlags &= ~1u;
            }
            break;
        case 269: {
            uint32_t index = w[1];
            if (index >= GADGET_SEQUENCES) {
                LogMsg(LOG_WARNING, "GadgetCli 269: prop %u animation %u out of range", w[0], index);
                break;
            }
            // Bit 0 of the message gives 3 and bit 1 gives 4, so a value of 3 becomes 7.
            uint32_t flags = (w[2] & 2 ? 4u : 0u) + (w[2] & 1 ? 3u : 0u);
            links.propPlaySequence(w[0], s_gadgetSequence[index], flags);
            break;
        }
        case 270:
            // Colour 0 means no colour of its own: texture slots 1 and 2 are refreshed instead.
            if (w[1]) {
                links.propSetColor(w[0], w[1]);
            } else {
                links.propRefreshBlitTexture(w[0], 1);
                links.propRefreshBlitTexture(w[0], 2);
            }
            break;
        // The token travels as the callback's argument and is checked when the texture is drawn,
        // not here; token 0 removes the callback.
        case 271: links.propSetTextureCallback(w[0], w[1], w[1] ? GadgetCliTeamTexture : nullptr); break;
        case 272: OnPortals(w[0], w[1], w[2]); break;
        case 273:
            if (Visible(w[0]))
                links.avSetColor(w[0], w[1]);
            break;
        case 274: {
            const MsgAgentName& m = As<MsgAgentName>(msg);
            // Not Visible: a gadget without a view can still be asked for its name.
            if (GadgetAgent* gadget = AgentFind(m.agent))
                ReplaceName(&gadget->customName, m.name);
            break;
        }
        case 275:
            if (!links.teamValid(w[1])) {
                LogMsg(LOG_WARNING, "GadgetCli 275: agent %u unknown team %u", w[0], w[1]);
                break;
            }
            if (Visible(w[0]))
                links.avSetTeam(w[0], w[1]);
            break;
        case 276: OnState(w[0], w[1]); break;
        default: break;
    }
    return 1;
}

MsgModuleSink s_previous;

}  // namespace

// Keeps the sink that was there so that Unregister can put it back. Calls must alternate with
// Unregister: a second Register in a row would save Sink itself as the previous one.
void GadgetCliMsgRegister() { s_previous = MsgCatalogSetSink(MSG_MODULE_GADGET, Sink); }

void GadgetCliMsgUnregister() {
    MsgCatalogSetSink(MSG_MODULE_GADGET, s_previous);
    s_previous = nullptr;
}
