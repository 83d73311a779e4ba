// The program row of the game view's message handlers: the game camera,
// post-processing, the comm client's chat print, the agent view and the
// character client.
#include "vx/ui/game/gmviewmsgint.h"

#include "engine/services/postproc/postproc.h"
#include "vx/agentview/avapi.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/comm/commcli.h"
#include "vx/friend/friendapi.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/item/cli/itclireq.h"
#include "vx/mission/mscli.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/trade/cli/trdcliapi.h"
#include "vx/ui/uiicon.h"
#include "vx/ui/uilinks.h"

namespace gmviewmsglinks {

// Post-processing takes one glow amount; the spread and fall-off of the
// screen effect's glow are kept for when it takes them.
GmViewGlow s_glow;

// All three values go into the record, amount included, so GmViewScreenEffectGetGlow hands back
// one matching set. Only the amount travels on to post-processing. Before the first call the
// record reads as zeros, since it has static storage.
void SetGlow(float amount, float spread, float falloff) {
    s_glow = {amount, spread, falloff};
    PostProcSetEffectBloom(amount);
}

// The UiLinks row is looked up at each call instead of copying its pointer into the table below,
// so the call follows the row LinksGet returns at that moment.
bool Print(uint32_t channel, const wchar_t* coded) { return LinksGet<UiLinks>().commPrintCoded(channel, coded); }
void ShowAll(bool show) { LinksGet<UiLinks>().avShowAll(show); }
// FriendAdd takes two names, and the one name known here fills both. The category passes through
// unchanged.
void Met(const wchar_t* name, uint32_t category) { FriendAdd(name, name, category); }
// Fixes the two extra arguments at 0 and 1 so that the function fits the row's one-argument
// pointer.
const wchar_t* ItemName(uint32_t itemId) { return ItemCliGetName(itemId, 0, 1); }
// The own party's id is asked for on each call and not kept, so a change of party needs no update
// here.
bool PartyHasPlayer(uint32_t playerId) { return PartyCliFindPlayer(PartyCliGetPartyId(), playerId); }

}  // namespace gmviewmsglinks

GmViewGlow GmViewScreenEffectGetGlow() { return gmviewmsglinks::s_glow; }

// Designated initialisers must follow the order in which GmViewMsgLinks declares its members. A
// member left out would compile as a null pointer, so a new link needs its entry here too. The
// small wrappers above stand in where a row entry needs fixed arguments or a lookup at call time.
template <> const GmViewMsgLinks TLinks<GmViewMsgLinks>::program = {
    .camShake = GmCamShake,
    .camShakeSpline = GmCamShakeSpline,
    .camAddEffect = GmCamAddEffect,
    .camRemoveEffect = GmCamRemoveEffect,
    .camSetAgent = GmCamSetAgent,
    .camOnAgentRemoved = GmCamOnAgentRemoved,
    .camSetMarker = GmCamSetMarker,
    .camSetMode = GmCamSetMode,
    .camGetView = GmCamGetView,
    .ppIsEnabled = PostProcIsEnabled,
    .ppSetStrength = PostProcSetEffectStrength,
    .ppRampStrength = PostProcRampEffectStrength,
    .ppSetRange = PostProcSetRange,
    .ppSetTint = PostProcSetEffectTint,
    .ppSetGlow = gmviewmsglinks::SetGlow,
    .chatPrint = gmviewmsglinks::Print,
    .avValidate = AvValidate,
    .avGetPosition = AvGetPosition,
    .avGetControlled = AvGetControlledAgent,
    .avShowAll = gmviewmsglinks::ShowAll,
    .agentGetName = CharCliAgentGetName,
    .playerGetCharName = CharCliPlayerGetCharName,
    .playerGetAgent = CharCliPlayerGetAgentId,
    .missionGetPlayerId = MissionCliGetPlayerId,
    .attribGetFree = CharCliAttribGetPointsFree,
    .attribGetTotal = CharCliAttribGetPointsTotal,
    .missionGetMapFlags = MissionCliGetMapFlags,
    .missionGetMapWorld = MissionCliGetMapWorld,
    .missionGetMap = MissionCliGetMap,
    .missionIsGameMaster = MissionCliIsGameMaster,
    .friendMet = gmviewmsglinks::Met,
    .itemSalvageConfirm = ItemCliSalvageConfirm,
    .iconRelease = UiIconReleaseItem,
    .iconInvalidate = UiIconInvalidateItem,
    .avGetPlayer = AvCharGetPlayer,
    .avCollect = AvManagerCollect,
    .tradeRequest = TradeCliRequest,
    .tradeCancel = TradeCliCancel,
    .itemGetData = ItemCliGetData,
    .itemGetFormula = ItemCliGetFormula,
    .itemGetName = gmviewmsglinks::ItemName,
    .itemSalvageCancel = ItemCliSalvageCancel,
    .itemSalvageProceed = ItemCliSalvageProceed,
    .missionGetMapType = MissionCliGetMapType,
    .partyHasPlayer = gmviewmsglinks::PartyHasPlayer,
    .partyGetFlag7 = PartyCliGetFlag7,
};
