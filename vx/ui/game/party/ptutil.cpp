/*
 * Answers questions for the party UI by combining live queries to the party, mission and character
 * clients with the small constant tables below, so each answer reflects the moment of the call.
 * The tables tie functions together: one message list serves both the subscription and the test,
 * and one order array serves search-mode lookup in both directions. Only the dialog sizing and the
 * subscription act on frames; the rest compute and return a value.
 */
#include "vx/ui/game/party/ptutil.h"

#include "base/rtl/err.h"
#include "engine/agent/agent.h"
#include "engine/frame/frplace.h"
#include "vx/agentview/avapi.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/const/const.h"
#include "vx/const/constmission.h"
#include "vx/mission/msclicomp.h"
#include "vx/mission/mscli.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

namespace {

constexpr uint32_t BAR_STYLE = 0x468000, BAR_STYLE_FLAGGED = 0x469000;
constexpr uint32_t BAR_STYLE_HUD = 0x100000, BAR_STYLE_DIMMED = 0x200000;
constexpr uint32_t ENTER_BUTTON_TYPES = 0x9BF3;  // map types 0, 1, 4 to 9, 11, 12, 15
constexpr uint32_t MAP_FLAG_NO_ENTER = 0x1000000, MAP_FLAG_NO_FORMATION = 1u << 19;
constexpr uint32_t QUEUE_MAP_TYPES[] = {4, 15};
constexpr int      SPECIAL_TERRITORY = 2;
// Exclusive bound for both halves of a hero id, so the largest accepted half is 0xFFFE and neither
// can spill into the other's 16 bits.
constexpr uint32_t HERO_ID_LIMIT = 0xFFFF;
constexpr uint32_t CLASS_FLAG_RECRUITABLE = 0x10;

// Indexed by display position and holding modes, whereas SEARCH_TEXTS is indexed by mode. Position
// 0 shows mode 1, whose text is 57784.
constexpr uint32_t SEARCH_ORDER[] = {1, 2, 0, 4, 3};
constexpr uint32_t SEARCH_TEXTS[] = {57782, 57784, 57785, 57786, 57833};  // by mode

constexpr uint32_t PARTY_MSGS[] = {
    UI_MSG_PARTY_HENCHMAN_ADD, UI_MSG_PARTY_HENCHMAN_REMOVE, UI_MSG_PARTY_HENCHMAN_CLEAR, UI_MSG_PARTY_HERO_ADD,
    UI_MSG_PARTY_HERO_REMOVE,  UI_MSG_PARTY_PLAYER_ADD,      UI_MSG_PARTY_PLAYER_REMOVE, UI_MSG_PARTY_EXTRA_COUNT,
};

constexpr uint32_t DIALOG_MIN_WIDTH = 200, DIALOG_EMPTY_HEIGHT = 50, DIALOG_SPARE = 100;
constexpr uint32_t DIALOG_MSG_CHILD1_SPARE = 71, DIALOG_MSG_CHILD2_SPARE = 70;

}  // namespace

uint32_t PtUtilGetPartySize(uint32_t party) {
    return PtUtilGetPartySizeNoHenchmen(party) + PartyCliGetHenchmanCount(party);
}

uint32_t PtUtilGetPartySizeNoHenchmen(uint32_t party) {
    return PartyCliGetPlayerCount(party) + PartyCliGetHeroCount(party) + PartyCliGetExtraCount(party);
}

const wchar_t* PtUtilGetLeaderName(uint32_t party) {
    const PartyPlayer* leader = PartyCliGetPlayer(party, 0);
    if (!ALWAYS_TEXT(leader, "leader"))
        return nullptr;
    return CharCliPlayerGetName(leader->playerId);
}

const wchar_t* PtUtilGetPartyName(uint32_t party) {
    return MissionCliPartyGetName(party);
}

uint32_t PtUtilGetMapPartySize() {
    const uint32_t map = MissionCliGetMapId();
    // The range check must come before the table lookup; an id at or past CONST_MAPS yields a
    // limit of 0.
    const MissionClientData* data = map < CONST_MAPS ? ConstMissionGetClientData(map) : nullptr;
    return data ? data->partySizeMax : 0;
}

bool PtUtilIsFormationMap() {
    return !(MissionCliGetMapFlags() & MAP_FLAG_NO_FORMATION);
}

// Types from 16 up have no bit in the mask and are never shifted by it.
bool PtUtilHasEnterButton() {
    const uint32_t type = MissionCliGetMapType();
    // The map flag overrides a matching type. Type 4 passes the mask because 0x9BF3 >> 4 is 0x9BF,
    // which is odd; type 10 gives 0x26, which is even, and fails.
    return type < 16 && (ENTER_BUTTON_TYPES >> type & 1) && !(MissionCliGetMapFlags() & MAP_FLAG_NO_ENTER);
}

bool PtUtilIsQueueMap() {
    const uint32_t type = MissionCliGetMapType();
    bool queue = false;
    for (uint32_t t : QUEUE_MAP_TYPES)
        queue = queue || type == t;
    return queue && MissionCliGetMap() == MISSION_MAP_OUTPOST;
}

bool PtUtilIsSpecialTerritory() {
    return GcGetTerritory() == SPECIAL_TERRITORY;
}

bool PtUtilCanInviteAgent(uint32_t agent, uint32_t* player) {
    const uint32_t playerId = agent ? AvCharGetPlayer(agent) : 0;
    // Written before any test, so the caller gets the player id even when the answer is false, and
    // 0 when the agent is no player.
    if (player)
        *player = playerId;
    if (playerId)
        return !PartyCliFindPlayer(0, playerId) && !PartyCliIsPlayerInSecondList(playerId);
    // Reached only for non-players. Class info is requested only for a nonzero, valid agent;
    // otherwise info stays null and the result is false.
    const uint32_t* info = agent && AgentIsValid(agent) ? CharCliAgentGetClassInfo(agent) : nullptr;
    return info && (info[CHAR_INFO_FLAGS] & CLASS_FLAG_RECRUITABLE) && !PartyCliFindHenchman(0, agent);
}

uint32_t PtUtilMakeHeroId(uint32_t playerId, uint32_t heroAgentId) {
    if (!ALWAYS_TEXT(playerId < HERO_ID_LIMIT, "playerId < 0xFFFF") ||
        !ALWAYS_TEXT(heroAgentId < HERO_ID_LIMIT, "heroAgentId < 0xFFFF"))
        return 0;
    // Owner 3 with hero agent 18 gives 0x30012, which PtUtilSplitHeroId turns back into 3 and 18.
    return playerId << 16 | heroAgentId;
}

void PtUtilSplitHeroId(uint32_t heroId, uint32_t* playerId, uint32_t* heroAgentId) {
    if (playerId)
        *playerId = heroId >> 16;
    if (heroAgentId)
        *heroAgentId = heroId & 0xFFFF;
}

bool PtUtilIsPartyMsg(uint32_t msgId) {
    for (uint32_t id : PARTY_MSGS)
        if (id == msgId)
            return true;
    return false;
}

void PtUtilSubscribePartyMsgs(FrameId frameId) {
    for (uint32_t id : PARTY_MSGS)
        FrameMsgSubscribe(frameId, id);
}

// The flagged style swaps the base value, while the other two add bits to it. A style of 0x5000,
// flagged and dimmed, gives 0x469000 | 0x200000 = 0x669000.
uint32_t PtUtilBarStyleOf(uint32_t style) {
    uint32_t bar = (style & PT_STYLE_FLAGGED_AGENTS_ONLY) ? BAR_STYLE_FLAGGED : BAR_STYLE;
    if (style & PT_STYLE_HUD_BARS)
        bar |= BAR_STYLE_HUD;
    if (style & PT_STYLE_DIMMED)
        bar |= BAR_STYLE_DIMMED;
    return bar;
}

uint32_t PtUtilGetBarStyle(FrameId frameId) {
    return PtUtilBarStyleOf(FrameTestStyles(frameId, PT_STYLE_FLAGGED_AGENTS_ONLY | PT_STYLE_HUD_BARS | PT_STYLE_DIMMED));
}

uint32_t PtUtilSearchModeAt(uint32_t position) {
    return position < sizeof(SEARCH_ORDER) / sizeof(SEARCH_ORDER[0]) ? SEARCH_ORDER[position] : PT_SEARCH_MODE_END;
}

uint32_t PtUtilSearchModeText(uint32_t mode) {
    return mode < sizeof(SEARCH_TEXTS) / sizeof(SEARCH_TEXTS[0]) ? SEARCH_TEXTS[mode] : PT_TEXT_NONE;
}

int32_t PtUtilSearchModePosition(uint32_t mode) {
    // The end value terminates the walk, so it must never appear as a mode in SEARCH_ORDER. Mode 0
    // is found at position 2.
    for (uint32_t p = 0; PtUtilSearchModeAt(p) != PT_SEARCH_MODE_END; ++p)
        if (PtUtilSearchModeAt(p) == mode)
            return (int32_t)p;
    return -1;
}

void PtDialogUpdateSize(FrameId dialog) {
    if (!ALWAYS_TEXT(dialog, "dialog"))
        return;
    float height = DIALOG_EMPTY_HEIGHT;
    const FrameId first = FrameGetChild(dialog, 1);
    // Child 1 wins when both exist; child 2 is looked up only without it.
    const FrameId second = first ? 0 : FrameGetChild(dialog, 2);
    if (const FrameId child = first ? first : second) {
        // Starts at 0 so that a child that leaves the reply untouched has nothing taken off.
        uint32_t spare = 0;
        FrameSendMsg(child, first ? DIALOG_MSG_CHILD1_SPARE : DIALOG_MSG_CHILD2_SPARE, nullptr, &spare);
        // A child measuring 300 with a spare of 40 gives 300 - 40 + 100 = 360.
        height = FrameMeasureUnbounded(child).y - (float)spare + DIALOG_SPARE;
    }
    // A spare larger than the measured height plus 100 would go negative, so the height is clamped
    // to 0 before it is rounded and cast.
    height = roundf(fmaxf(height, 0));
    FrameSetDefaultSize(dialog, (int32_t)DIALOG_MIN_WIDTH, (int32_t)height);
    Vec2 size = {0, 0};
    FrameGetLayoutInfo(dialog, nullptr, &size, nullptr, nullptr);
    // With no width yet there is nothing to measure against, so only the default size set above
    // takes effect.
    if (size.x == 0)
        return;
    const Vec2 measured = FrameMeasure(dialog, {size.x, 0});
    // Measuring at the current width may ask for more room; the result never falls below the
    // minimum width or the height computed from the child.
    FrameSetSize(dialog, {fmaxf(measured.x, (float)DIALOG_MIN_WIDTH), fmaxf(measured.y, height)});
}
