// The program's own links of the cinematic client: the agent view, the map,
// the sound layer, post-processing, downloads, the mission client and the
// game connection.  A script's sequences are the character's deformer
// sequences (its face), its animations the view's cinematic animations.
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

const CinematicCliLinks s_default = {
    AvCinematicBegin,
    AvCinematicEnd,
    AvValidate,
    [](AgentId agent, Vec3* position) { AvGetPosition(position, agent); },
    AvGetHeight,
    AvFadeTo,
    AvAttachSound,
    AvReleaseSounds,
    AvSetHeldItems,
    [](AgentId agent, uint32_t animation, bool loop, uint32_t offset) { AvCinematicPlay(agent, animation, loop, offset); },
    AvCinematicStop,
    AvDeformerStart,
    AvDeformerStop,
    AvDeformerWeight,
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
    PostProcSetEffectStrength,
    PostProcRampEffectStrength,
    PostProcBeginTransition,
    PostProcSetRange,
    PostProcSetEffectTint,
    DownloadSetSuspended,
    MissionCliGetMapId,
    [](uint32_t bytes, const void* msg) { GcGameSend(bytes, msg); },
};

}  // namespace

const CinematicCliLinks& ICinematicCli::ProgramLinks() { return s_default; }
