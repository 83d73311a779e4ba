// The agent texts' and the name label's program rows: the agent view, the
// game camera and the character, gadget and item clients.
#include "vx/ui/game/agenttext/atint.h"
#include "vx/ui/game/gmagentdoll.h"

#include "vx/agentview/avapi.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/gadget/cli/gdcliapi.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/ui/game/gmcam.h"

template <> const AtLinks TLinks<AtLinks>::program = {
    .avValidate = AvValidate,
    .avGetPosition = AvGetPosition,
    .avGetHeight = AvGetHeight,
    .avGetFlags = AvGetFlags,
    .avCharGetAllegiance = AvCharGetAllegiance,
    .avSelectSetHover = AvSelectSetHover,
    .camGetView = GmCamGetView,
    .playerGetAgent = CharCliPlayerGetAgentId,
};

template <> const GmAgentNameLinks TLinks<GmAgentNameLinks>::program = {
    .avValidate = AvValidate,
    .avGetType = AvGetType,
    .avCharGetLevel = AvCharGetLevel,
    .avCharGetProfessions = AvCharGetProfessions,
    .avItemGetItemId = AvItemGetItemId,
    .playerGetAgent = CharCliPlayerGetAgentId,
    .playerGetName = CharCliPlayerGetName,
    .agentGetName = CharCliAgentGetName,
    .gadgetGetName = GadgetCliGetName,
    .itemGetName = ItemCliGetName,
};
