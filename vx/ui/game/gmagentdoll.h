// The agent name label: an agent's name and, beside it, its professions and
// level, kept current from the UI messages unless frozen.  It names
// characters, gadgets and items alike.  Also the profession text the
// interface shows everywhere ("Wa/Mo 20").
#pragma once

#include "base/rtl/links.h"
#include "engine/agent/agent.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

// Styles.
constexpr uint32_t GM_AGENT_NAME_STYLE_NO_LEVEL = 0x1000;   // the profession line shows no level
constexpr uint32_t GM_AGENT_NAME_STYLE_NO_NAME = 0x2000;    // only the profession line
constexpr uint32_t GM_AGENT_NAME_STYLE_HALF = 0x4000;       // opacity 0.5
constexpr uint32_t GM_AGENT_NAME_STYLE_CHARACTER = 0x8000;  // a character even without a view

// Children.
constexpr int32_t GM_AGENT_NAME_CHILD_NAME = 0;
constexpr int32_t GM_AGENT_NAME_CHILD_PROFESSION = 1;

// Control messages.
enum : uint32_t {
    GM_AGENT_NAME_MSG_SET_AGENT = 70,       // const uint32_t*: the agent, 0 none
    GM_AGENT_NAME_MSG_SET_COLOR = 71,       // const uint32_t*: ARGB of both texts
    GM_AGENT_NAME_MSG_ENABLE = 72,          // const uint32_t*: 0 freezes, 1 thaws and refreshes
    GM_AGENT_NAME_MSG_SET_FORMAT = 73,      // const uint32_t*: the markup format of both texts
    GM_AGENT_NAME_MSG_SET_PLAYER = 74,      // const uint32_t*: the player id
    GM_AGENT_NAME_MSG_SET_NAME = 75,        // const wchar_t*: coded
    GM_AGENT_NAME_MSG_SET_PROFESSION = 76,  // const GmAgentProfession*
};
struct GmAgentProfession {
    uint32_t primary, secondary;
    int32_t  level;  // -1 none
};

int32_t GmAgentNameProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// A coded text: "Pr/Se level", "Pr level", "level" or empty, with level -1
// leaving the level out.
const wchar_t* GmAgentProfessionText(uint32_t primary, uint32_t secondary, int32_t level);
// The character's professions and, with level, its level.
const wchar_t* GmAgentGetProfessionText(AgentId agent, bool level);

// What the label asks of the agent view and the character, gadget and item
// clients; the program row binds the real modules.
struct GmAgentNameLinks {
    bool (*avValidate)(AgentId agent);
    uint32_t (*avGetType)(AgentId agent);
    uint8_t (*avCharGetLevel)(AgentId agent);
    void (*avCharGetProfessions)(AgentId agent, uint8_t* first, uint8_t* second);
    uint32_t (*avItemGetItemId)(AgentId agent);
    AgentId (*playerGetAgent)(uint32_t player);
    const wchar_t* (*playerGetName)(uint32_t player);
    const wchar_t* (*agentGetName)(AgentId agent);
    const wchar_t* (*gadgetGetName)(AgentId agent);
    const wchar_t* (*itemGetName)(uint32_t itemId, uint32_t flags, uint32_t count);
};
template <> const GmAgentNameLinks TLinks<GmAgentNameLinks>::program;
