// The program's own links of the cinematic client.  The agent view has no
// attached character sounds, held-item switch or sequence values yet, and
// post-processing no transition, range or partial effect strength: those
// do nothing here.
#include "vx/cinematic/cli/ciclictx.h"

#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/download/download.h"
#include "vx/mission/mscli.h"
#include "vx/net/cli/gcapi.h"

#include "base/rtl/file.h"
#include "engine/map/map.h"
#include "engine/map/mapapi.h"
#include "engine/services/postproc/postproc.h"

namespace {

HSound Play(uint32_t fileId, uint32_t flags) {
    wchar_t path[3];
    FileIdToPath(fileId, path);
    return SndPlay(path, flags);
}

HSound Play3d(uint32_t fileId, uint32_t flags, const Vec3& position) {
    wchar_t path[3];
    FileIdToPath(fileId, path);
    return SndPlay3d(path, flags, position, 0);
}

void Stop(HSound sound, uint32_t fadeMs) {
    SndStop(sound, fadeMs);
    HandleClose(sound);
}

void SetEffectStrength(float strength) {
    if (strength <= 0)
        PostProcFadeOutEffects(0);
}

const CinematicCliLinks s_default = {
    AvCinematicBegin,
    AvCinematicEnd,
    AvValidate,
    [](AgentId agent, Vec3* position) { AvGetPosition(position, agent); },
    AvGetHeight,
    AvFadeTo,
    [](AgentId, HSound) {},
    [](AgentId) {},
    [](AgentId, uint32_t) {},
    [](AgentId agent, uint32_t animation, bool loop, uint32_t offset) { AvCinematicPlay(agent, animation, loop, offset); },
    AvCinematicStop,
    [](AgentId agent, uint32_t sequence, bool loop) { AvCinematicPlay(agent, sequence, loop, 0); },
    [](AgentId agent, uint32_t) { AvCinematicStop(agent); },
    [](AgentId, uint32_t, float) {},
    MapCinematicBegin,
    MapCinematicEnd,
    MapGetMissionId,
    [](float x, float y) { return MapGetTerrainAltitude(x, y, 0); },
    MapEnvFade,
    MapTerrainSetUpdate,
    SndGetTypeVolume,
    SndSetTypeVolume,
    SndSetTypeScale,
    Play,
    Play3d,
    SndSetVolume,
    Stop,
    [](SndCallback callback, uint32_t key) { SndRegisterCallback(callback, key, 0); },
    SndUnregisterCallback,
    [](uint32_t key, uint32_t value) { SndSetVariable(key, value); },
    SetEffectStrength,
    PostProcRampEffectStrength,
    [](float) {},
    [](float, float) {},
    PostProcSetEffectTint,
    DownloadSetSuspended,
    MissionCliGetMapId,
    [](uint32_t bytes, const void* msg) { GcGameSend(bytes, msg); },
};

}  // namespace

const CinematicCliLinks& ICinematicCli::ProgramLinks() { return s_default; }
