// The agent view's, the download client's, the game connection's and the
// model layer's entries behind the character client's links.
#include "vx/char/cli/chclictx.h"

#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/agentview/avchar.h"
#include "vx/composite/cpsapi.h"
#include "vx/download/download.h"
#include "vx/net/cli/gcapi.h"

#include "base/rtl/file.h"
#include "engine/model/mdlapi.h"
#include "engine/map/map.h"

// The stored professions of the agent's character data (the view reads them).
void ICharCli::ViewSetProfessions(AgentId agent, uint32_t primary, uint32_t secondary) {
    AvCharDataSetProfessions(agent, (uint8_t)primary, (uint8_t)secondary);
}

void ICharCli::ViewForget(AgentId agent) { AvCharDataReset(agent); }
void ICharCli::ViewShowExperience(AgentId agent, uint32_t amount) { AvQueueTextGain(agent, amount); }
void ICharCli::ViewShowFactionPoints(AgentId agent, uint32_t kind, uint32_t amount) {
    AvQueueTextValue(agent, kind, amount);
}

// After the visual triggers already pending, or now when none is.
void ICharCli::ViewCallAfterTriggers(void (*proc)()) { AvQueueCallback(proc); }

void ICharCli::ViewCharCreate(AgentId agent, uint32_t classWord, uint32_t playerId) {
    AvCreateChar(agent, classWord, playerId);
}
void ICharCli::ViewCharDestroy(AgentId agent) { AvDestroyChar(agent); }
void ICharCli::ViewSetAllegiance(AgentId agent, uint32_t allegiance) { AvQueueAllegiance(agent, (uint8_t)allegiance); }
void ICharCli::ViewSetFocusAgent(AgentId agent) { AvSetControlledAgent(agent); }
void ICharCli::ViewSetFocusMarker(uint32_t markerId) { AvFollowMarker(markerId); }
void ICharCli::ViewSelectSetManual(AgentId agent) { AvSelectSetManual(agent); }
AgentId ICharCli::ViewSelectGetManual() { return AvSelectGetManual(); }
uint32_t ICharCli::ViewGetFlags(AgentId agent) { return AvGetFlags(agent); }

// A file the server names is wanted now, without the files it depends on.
void ICharCli::ProgramRequestFile(uint32_t fileId) {
    DownloadRequestFiles(1, &fileId, DOWNLOAD_FLAG_HIGH_PRIORITY | DOWNLOAD_FLAG_NO_DEPENDENCIES);
}

// The game connection's own send: a message without a connection is logged
// as dropped there, as for every client of the game server.
void ICharCli::ProgramGameSend(uint32_t bytes, const void* msg) { GcGameSend(bytes, msg); }

void ICharCli::ModelPreload(uint32_t fileId) {
    wchar_t path[3];
    FileIdToPath(fileId, path);
    ::ModelPreload(path);
}

// A sound of the archive played where the server says, on the ground there.
HSound ICharCli::ProgramPlay3d(uint32_t fileId, const MapPoint& position) {
    wchar_t path[3];
    FileIdToPath(fileId, path);
    float z = MapGetAltitude(position, 0);
    return SndPlay3d(path, 1, Vec3{ position.x, position.y, z }, 0);
}

void ICharCli::ProgramSoundRelease(HSound sound, uint32_t fadeMs) {
    SndStop(sound, fadeMs);
    HandleClose(sound);
}

static_assert(CHAR_MANNEQUINS == AV_MANNEQUINS, "the agent view's mannequins");

void ICharCli::ProgramMannequinLook(uint32_t index, const CpsSummary& look) {
    AvMannequinSetAppearance(index, &look, look.count, look.compositeId, look.color, look.material);
}

void ICharCli::ProgramMannequinClear(uint32_t index) { AvMannequinClear(index); }

void ICharCli::ProgramMannequinPlace(uint32_t index, const Vec3& placement, const Vec2& position) {
    AvMannequinSetPlacement(index, placement, position);
}

// Message 160's fields in order: the agent and the value that follow the
// point are the action's two values, then its count and its byte.
void ICharCli::ProgramPointerAction(const MapPoint& point, AgentId agent, uint32_t value1, uint32_t count,
                                    uint32_t byte) {
    AvPointerQueueAction(point, agent, value1, count, (uint8_t)byte);
}
