// The effects monitor's program row: the real agent view and character
// client.
#include "vx/agentview/avapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/game/hud/gmeffect.h"

namespace {

// The announce key is the chat window's; the game view's row holds the one
// reading of it.
bool AnnounceKeyDown() { return LinksGet<GmViewLinks>().announceKeyIsDown(); }
void EffectAnnounce(AgentId agent, uint32_t skill) { CharCliRequest32(agent, skill); }
void BuffAnnounce(AgentId agent, uint32_t buff) { CharCliRequest31(agent, buff); }

}  // namespace

template <> const GmEffectLinks TLinks<GmEffectLinks>::program = {
    .avValidate = AvValidate,
    .avSelectSetManual = AvSelectSetManual,
    .announceKeyIsDown = AnnounceKeyDown,
    .agentCall = CharCliAgentCall,
    .effectAnnounce = EffectAnnounce,
    .buffAnnounce = BuffAnnounce,
    .buffDrop = CharCliRequest39,
};
