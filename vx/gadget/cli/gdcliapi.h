// The gadget client: the server's table of gadget kinds, the client object
// of every gadget agent (agent definition 2; definition 3 is passive), and
// the gadget messages 262 to 276 applied to gadget views, map props and the
// NPC dialogue.  State lives in property slot PROP_SLOT_GADGET.
//
// Kind indexes come from the server: the table grows to at most
// GADGET_KINDS_MAX entries, and an index beyond it is logged and ignored.
#pragma once

#include "base/rtl/links.h"

#include "engine/agent/agent.h"
#include "engine/gr/grdevice.h"

#include <stdint.h>

enum : uint32_t {
    VX_AGENTDEF_GADGET         = 2,
    VX_AGENTDEF_GADGET_PASSIVE = 3,
    GADGET_KIND_NO_VIEW        = 0x1,   // kind flags: the kind has no view
    GADGET_KINDS_MAX           = 4096,  // the most kinds the server may define
    GADGET_SEQUENCES           = 26,    // prop animations the server picks by index
    GADGET_DIALOG_MAX_CHARS    = 8192,  // the dialogue buffer, terminator included
};

struct GadgetKind {
    uint32_t modelFileId;
    uint32_t flags;         // bit 0 GADGET_KIND_NO_VIEW; the rest is the view's
    uint32_t scalePercent;  // 100 natural size
    wchar_t* name;          // owned; null none
};

struct GadgetAgent {
    AgentId  agent;
    uint32_t kindFlags;   // copied from the kind at creation
    uint32_t kindIndex;
    uint32_t stateFlags;  // message 276
    wchar_t* customName;  // owned; null none
};

// What the gadget client asks of the agent view, the map, the mission
// client's teams and the character client, through one table: the program
// row (gdcliview.cpp) binds what exists; tests put a recording table in its
// place (base/rtl/links.h).
struct GadgetCliLinks {
    void (*avCreateView)(AgentId agent, uint32_t kindIndex);
    void (*avDestroyView)(AgentId agent);
    void (*avLaunch)(AgentId agent);
    void (*avSetColor)(AgentId agent, uint32_t colorId);
    void (*avSetTeam)(AgentId agent, uint32_t teamToken);
    void (*avActivate)(AgentId agent, uint32_t flags);
    void (*avDeactivate)(AgentId agent, uint32_t flags);
    void (*avSetFlag)(AgentId agent, uint32_t flag);
    void (*propPlaySequence)(uint32_t prop, uint32_t sequenceId, uint32_t flags);
    void (*propSetColor)(uint32_t prop, uint32_t colorId);
    void (*propRefreshBlitTexture)(uint32_t prop, uint32_t slot);
    // proc null: the prop's texture callback is removed.
    void (*propSetTextureCallback)(uint32_t prop, uintptr_t teamToken,
                                   void (*proc)(HGrTexture texture, uintptr_t teamToken, uint32_t useTabard));
    void (*propSetPortalFlag)(uint32_t prop, uint32_t portal, bool set);
    void (*sightSetPropState)(uint32_t prop, uint32_t state);
    // The mission client's teams: the token is known; its party's colour and
    // whether the party has a tabard (false: no party).
    bool (*teamValid)(uint32_t teamToken);
    bool (*teamParty)(uint32_t teamToken, uint32_t* colorId, bool* tabard);
    void (*blitTeamTexture)(HGrTexture texture, uint32_t teamToken, uint32_t colorId);
    void (*adjustTexture)(HGrTexture texture, uint32_t colorId);
    void (*npcDialogButton)(uint32_t icon, const wchar_t* label, uint32_t buttonId, uint32_t value);
};

template <> const GadgetCliLinks TLinks<GadgetCliLinks>::program;

// Registers the agent definitions' factories (done by the context's creator).
void GadgetCliAgentFactoryRegister();
void GadgetCliMsgRegister();
void GadgetCliMsgUnregister();

uint32_t          GadgetCliGetKindCount();
const GadgetKind* GadgetCliGetKind(uint32_t kindIndex);  // asserts "index < m_count"
// The custom name, else the kind's (null none); asserts the agent is a gadget.
const wchar_t*    GadgetCliGetName(AgentId agent);
// The client object of a gadget agent; null for any other agent.
const GadgetAgent* GadgetCliGetAgent(AgentId agent);
// The dialogue buffer's text so far (message 266).
const wchar_t*    GadgetCliGetDialogText();

// The texture callback of team props (message 271).
void GadgetCliTeamTexture(HGrTexture texture, uintptr_t teamToken, uint32_t useTabard);
