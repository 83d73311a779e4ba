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

// The link passes a file id while the sound layer wants a path, so the id is turned into a path in
// a stack buffer just for the call. The handle returned goes back through Stop, which closes it.
HSound Play(uint32_t fileId, uint32_t flags) {
    wchar_t path[3];
    FileIdToPath(fileId, path);
    return SndPlay(path, flags);
}

// Same conversion as Play, with the sound placed at a world position; its handle is given back
// through Stop too.
HSound Play3d(uint32_t fileId, uint32_t flags, const Vec3& position) {
    wchar_t path[3];
    FileIdToPath(fileId, path);
    return SndPlay3d(path, flags, position, 0);
}

// The handle is needed to start the fade, so SndStop comes before HandleClose. The caller gives up
// the handle here and must not use it afterwards.
void Stop(HSound sound, uint32_t fadeMs) {
    SndStop(sound, fadeMs);
    HandleClose(sound);
}

}  // namespace

// Functions whose signature matches the link are named directly; the lambdas adapt the rest by
// swapping arguments, fixing a trailing one or dropping a result. They capture nothing, which is
// what lets them convert to plain function pointers. Designated initializers must follow the order
// in which the struct declares its fields, and a field left out becomes a null pointer without any
// compile error, so a new link needs its row here at the matching place.
template <> const CinematicCliLinks TLinks<CinematicCliLinks>::program = {
    .avCinematicBegin = AvCinematicBegin,
    .avCinematicEnd = AvCinematicEnd,
    .avValidate = AvValidate,
    .avGetPosition = [](AgentId agent, Vec3* position) { AvGetPosition(position, agent); },
    .avGetHeight = AvGetHeight,
    .avFadeTo = AvFadeTo,
    .avAttachSound = AvAttachSound,
    .avReleaseSounds = AvReleaseSounds,
    .avSetHeldItems = AvSetHeldItems,
    .avPlayAnimation = [](AgentId agent, uint32_t animation, bool loop, uint32_t offset) { AvCinematicPlay(agent, animation, loop, offset); },
    .avStopAnimation = AvCinematicStop,
    .avPlaySequence = AvDeformerStart,
    .avStopSequence = AvDeformerStop,
    .avSetSequenceValue = AvDeformerWeight,
    .mapCinematicBegin = MapCinematicBegin,
    .mapCinematicEnd = MapCinematicEnd,
    .mapGetMissionId = MapGetMissionId,
    .mapGetAltitude = [](float x, float y) { return MapGetTerrainAltitude(x, y, 0); },
    .mapEnvFade = MapEnvFade,
    .mapTerrainEnableUpdates = MapTerrainSetUpdate,
    .sndGetTypeVolume = SndGetTypeVolume,
    .sndSetTypeVolume = SndSetTypeVolume,
    .sndSetTypeScale = SndSetTypeScale,
    .sndPlay = Play,
    .sndPlay3d = Play3d,
    .sndSetVolume = SndSetVolume,
    .sndStop = Stop,
    .sndRegisterCallback = [](SndCallback callback, uint32_t key) { SndRegisterCallback(callback, key, 0); },
    .sndUnregisterCallback = SndUnregisterCallback,
    .sndSetVariable = [](uint32_t key, uint32_t value) { SndSetVariable(key, value); },
    .ppSetEffectStrength = PostProcSetEffectStrength,
    .ppRampEffectStrength = PostProcRampEffectStrength,
    .ppBeginTransition = PostProcBeginTransition,
    .ppSetRange = PostProcSetRange,
    .ppSetTint = PostProcSetEffectTint,
    .downloadSetSuspended = DownloadSetSuspended,
    .missionGetMapId = MissionCliGetMapId,
    .gameSend = [](uint32_t bytes, const void* msg) { GcGameSend(bytes, msg); },
};
