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
#include "base/rtl/log.h"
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

// The agent view's bar of each of the character client's bars: 0 energy, 1 health.
static bool BarStat(const CharAvOp& op, uint32_t bar, uint32_t* stat) {
    if (bar > 1 || !op.agent) {
        LogMsg(LOG_WARNING, "Agent view operation %u: bar %u of agent %u refused", op.kind, bar, op.agent);
        return false;
    }
    *stat = bar == 0 ? IAgentView::AV_CHAR_STAT_ENERGY : IAgentView::AV_CHAR_STAT_HEALTH;
    return true;
}

// Operations that need the character's view: without one they are dropped
// (the agent view would assert), as the server may name an agent whose view
// is gone.
static bool HasView(const CharAvOp& op) {
    if (AvCharFind(op.agent))
        return true;
    LogMsg(LOG_WARNING, "Agent view operation %u: agent %u has no character view", op.kind, op.agent);
    return false;
}

// The character client's presentations as the agent view's own entries.
// The kinds without one in the agent view change nothing: the channel
// presentations (value channels 1 to 66 and the float channels), the composed
// effects, the floating values of channels 16 to 18, the hero level, the
// second server flags and messages 163 and 166.
void ICharCli::ViewCharOp(const CharAvOp& op) {
    uint32_t stat = 0;
    switch (op.kind) {
    case CHAR_AV_UPDATE_LOOK: AvRefreshAppearance(op.agent); break;
    case CHAR_AV_SET_EFFECT: AvQueueAura(op.agent, op.arg[0], op.arg[1] != 0); break;
    case CHAR_AV_SET_BAR_RATE:
        if (BarStat(op, op.arg[0], &stat))
            AvQueueStatRate(op.agent, stat, op.value[0]);
        break;
    case CHAR_AV_SET_BAR_FRACTION:
        if (BarStat(op, op.arg[0], &stat))
            AvSetStatLocal(op.agent, stat, op.value[0]);
        break;
    case CHAR_AV_SET_BAR_MAX:
        if (BarStat(op, op.arg[0], &stat))
            AvQueueStatMax(op.agent, stat, op.arg[1]);
        break;
    case CHAR_AV_SET_LEVEL: AvSetLevelNow(op.agent, (uint8_t)(op.arg[0] < 255 ? op.arg[0] : 255)); break;
    case CHAR_AV_SHOW_BAR_CHANGE:
        if (BarStat(op, op.arg[3], &stat))
            AvQueueStatChange(op.agent, op.arg[0], stat, op.value[0], 0, 0);
        break;
    case CHAR_AV_SET_POOL:
        if (BarStat(op, 0, &stat))
            AvSetStatServer(op.agent, stat, op.value[0], op.value[1]);
        break;
    case CHAR_AV_SET_SERVER_FLAGS:
        if (op.agent)
            AvQueueStatus(op.agent, op.arg[0]);
        break;
    case CHAR_AV_SET_PART:
        if (op.arg[0] >= IAgentView::AV_CHAR_EQUIP_SLOTS || op.arg[1] > 0xFFFF) {
            LogMsg(LOG_WARNING, "Agent view: part %u item %u of agent %u refused", op.arg[0], op.arg[1], op.agent);
            break;
        }
        if (HasView(op))
            AvQueueEquip(op.agent, op.arg[0], (uint16_t)op.arg[1]);
        break;
    case CHAR_AV_CLEAR_PART:
        if (op.arg[0] < IAgentView::AV_CHAR_EQUIP_SLOTS && HasView(op))
            AvQueueUnequip(op.agent, op.arg[0]);
        break;
    case CHAR_AV_PLAY_FILE: {
        wchar_t path[3];
        FileIdToPath(op.arg[0], path);
        AvPlayVoice(op.agent, path, 4);
        break;
    }
    case CHAR_AV_ATTACK_TIMING:
        if (!(op.value[0] != 0.0f && op.value[1] != 0.0f && op.value[0] - op.value[0] == 0.0f &&
              op.value[1] - op.value[1] == 0.0f)) {
            LogMsg(LOG_WARNING, "Agent view: attack timing of agent %u refused", op.agent);
            break;
        }
        if (HasView(op))
            AvSetAttackSpeed(op.agent, op.value[0], op.value[1]);
        break;
    // Value 0 keeps the character's tint from showing, 1 lets it show again.
    case CHAR_AV_APPLY_71: AvCharSetTint(op.agent, op.arg[0] != 0); break;
    case CHAR_AV_COMBO_REACTION: AvCharSetMarker(op.agent, op.arg[0]); break;
    default: break;
    }
}

// The server may override the class of a character whose view is gone.
void ICharCli::ViewSetClassOverride(AgentId agent, uint32_t classWord) {
    if (AvCharFind(agent))
        AvCharSetClassOverride(agent, classWord);
    else
        LogMsg(LOG_WARNING, "Agent view: class override of agent %u without a character view", agent);
}
void ICharCli::ViewClearClassOverride(AgentId agent) {
    if (AvCharFind(agent))
        AvCharClearClassOverride(agent);
}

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
