// What the character client asks of the agent view on the host: there are
// no views, so nothing keeps the professions or has data to forget; there is
// no download client, no game connection and no model layer either.
#include "vx/char/cli/chclictx.h"

void ICharCli::ViewSetProfessions(AgentId, uint32_t, uint32_t) {}
void ICharCli::ViewForget(AgentId) {}
void ICharCli::ProgramRequestFile(uint32_t) {}
void ICharCli::ProgramGameSend(uint32_t, const void*) {}
void ICharCli::ModelPreload(uint32_t) {}
HSound ICharCli::ProgramPlay3d(uint32_t, const MapPoint&) { return nullptr; }
void ICharCli::ProgramSoundRelease(HSound, uint32_t) {}
void ICharCli::ViewCharCreate(AgentId, uint32_t, uint32_t) {}
void ICharCli::ViewCharDestroy(AgentId) {}
void ICharCli::ViewSetAllegiance(AgentId, uint32_t) {}
void ICharCli::ViewSetFocusAgent(AgentId) {}
void ICharCli::ViewSetFocusMarker(uint32_t) {}
void ICharCli::ViewSelectSetManual(AgentId) {}
AgentId ICharCli::ViewSelectGetManual() { return 0; }
uint32_t ICharCli::ViewGetFlags(AgentId) { return 0; }
void ICharCli::ProgramMannequinLook(uint32_t, const CpsSummary&) {}
void ICharCli::ProgramMannequinClear(uint32_t) {}
void ICharCli::ProgramMannequinPlace(uint32_t, const Vec3&, const Vec2&) {}
void ICharCli::ProgramPointerAction(const MapPoint&, AgentId, uint32_t, uint32_t, uint32_t) {}

// The party client's refreshes of characters.
#include "vx/party/cli/pyclictx.h"

void IPartyCli::ProgramRefreshAgent(AgentId) {}
void IPartyCli::ProgramRefreshAll() {}

// The gadget client's links: no views, props or teams on the host (odd
// team tokens stand for known teams, so both paths run).
#include "vx/gadget/cli/gdclictx.h"

const GadgetCliLinks& IGadgetCli::ProgramLinks() {
    static const GadgetCliLinks s_host = {
        [](AgentId, uint32_t) {},
        [](AgentId) {},
        [](AgentId) {},
        [](AgentId, uint32_t) {},
        [](AgentId, uint32_t) {},
        [](AgentId, uint32_t) {},
        [](AgentId, uint32_t) {},
        [](AgentId, uint32_t) {},
        [](uint32_t, uint32_t, uint32_t) {},
        [](uint32_t, uint32_t) {},
        [](uint32_t, uint32_t) {},
        [](uint32_t, uintptr_t token, void (*proc)(HGrTexture, uintptr_t, uint32_t)) {
            if (proc)
                proc(nullptr, token, 1);
        },
        [](uint32_t, uint32_t, bool) {},
        [](uint32_t, uint32_t) {},
        [](uint32_t token) { return (token & 1) != 0; },
        [](uint32_t token, uint32_t* color, bool* tabard) {
            *color = token & 0xFF;
            *tabard = (token & 2) != 0;
            return (token & 4) != 0;
        },
        [](HGrTexture, uint32_t, uint32_t) {},
        [](HGrTexture, uint32_t) {},
        [](uint32_t, const wchar_t*, uint32_t, uint32_t) {},
    };
    return s_host;
}
