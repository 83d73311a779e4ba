// The helpers the parts of the character client's world state (quests,
// exploration, markers, statistics, titles, texts) share, and its score
// values; their server messages are in charmsg.cpp's table.
#include "vx/char/cli/chclictx.h"

#include "vx/uimsg/uimsg.h"

#include "base/rtl/log.h"
#include "engine/text/text.h"

#include <string.h>

using namespace ICharCli;

// ---- Shared helpers ---------------------------------------------------------------------

const wchar_t* ICharCli::CodedOrEmpty(const wchar_t* text) {
    // Null and empty are settled before the check runs, so a missing text logs no refusal. An
    // accepted text comes back as the caller's own pointer, not a copy.
    if (!text || !*text)
        return L"";
    return TextValidateCoded(text) ? text : L"";
}

void ICharCli::GameSend(uint32_t bytes, const void* msg) { LinksGet<CharCliLinks>().gameSend(bytes, msg); }

bool ICharCli::ControlledExists() {
    AgentId agent = CharCliAgentGetControlled();
    AgentDef def = 0;
    void* object = nullptr;
    // Agent 0 ends the test before the lookup, and def is read only once the lookup has succeeded.
    return agent && AgentGetObject(agent, &def, &object) && def == VX_AGENTDEF_CHAR;
}

bool ICharCli::ControlledAlive() {
    return ControlledExists() && !(CharCliAgentGetServerFlags(CharCliAgentGetControlled()) & CHAR_SERVER_FLAG_DEAD);
}

void ICharCli::WorldReset(CharCliWorld* world) {
    world->accumIntList[0].Free();
    world->accumIntList[1].Free();
    world->scoreValues.Free();
    QuestReset(world);
    MapReset(world);
    StatReset(world);
    TextReset(world);
    ValueReset(world);
}

// ---- Score values and small getters ---------------------------------------------------------

void CharCliScoreValuesAppend(unsigned count, const uint32_t* values) {
    TArray<uint32_t>& list = Ctx()->world.scoreValues;
    // Compared with the room left, not as a sum, which a huge count could wrap. The subtraction
    // relies on the list being within the limit. A batch that does not fit is refused whole and
    // the values gathered before it stay.
    if (count > CHAR_SCORE_VALUES_MAX - list.Count()) {
        LogMsg(LOG_WARNING, "CharCliScoreValuesAppend: more than %u values; %u refused", CHAR_SCORE_VALUES_MAX, count);
        return;
    }
    list.AddRange(values, count);
}

void CharCliScoreSetAllFromValues(uint32_t sliceCount, uint32_t teamMask) {
    TArray<uint32_t>& list = Ctx()->world.scoreValues;
    // The score history takes the values before the broadcast, so listeners find it already
    // replaced. The list is emptied last because the call reads it through Ptr().
    LinksGet<CharCliLinks>().scoreSetAll(sliceCount, teamMask, list.Count(), list.Ptr());
    UiMsgBroadcast<UI_MSG_SCORE_HISTORY_RESET>();
    list.Free();
}

void CharCliScoreAddSliceFromValues(uint32_t timeSlice, uint32_t teamMask) {
    TArray<uint32_t>& list = Ctx()->world.scoreValues;
    // Building the payload is what adds the slice, so it exists before listeners hear of it.
    UiMsgScoreSlices payload = { LinksGet<CharCliLinks>().scoreAddSlice(timeSlice, teamMask, list.Count(), list.Ptr()) };
    UiMsgBroadcast<UI_MSG_SCORE_SLICE_ADDED>(&payload);
    list.Clear();
}
