// The server's messages of the buff, hero, morale, pet and observer records, decoded by the game protocol's codec into the structs
// below; and those records' life with the context.
#include "vx/char/cli/chclictx.h"

#include <math.h>
#include <string.h>

using namespace ICharCli;

CharCliSubs::CharCliSubs() { morale.Init(offsetof(CharMoraleNode, link)); }

CharCliSubs::~CharCliSubs() {
    while (CharMoraleNode* node = morale.Head())
        delete node;
}

void ICharCli::SubsReset(CharCliSubs* subs) {
    subs->buffs.Free();
    subs->heroPool.Free();
    subs->heroes.Free();
    CharCliMoraleClear();
    subs->pets.Free();
    subs->teams.Free();
    subs->focusAgent = 0;
    subs->focusMarker = 0;
    subs->observerTimer.Unlink();
    subs->observerTimer.timerFlags = 0;
    subs->observerTimer.due = 0;
    // The score history stays: the next full history replaces it.
}

void ICharCli::SubsRemoveAgent(AgentId agent) {
    CharCliBuffRemoveAgent(agent);
    CharCliHeroRemoveAgent(agent);
    CharCliPetRemoveAgent(agent);
}

namespace {

struct MsgId {
    uint32_t msgId;
};
struct MsgWords2 {  // 63, 67, 97, 98, 117 (hero), 118, 120, 155, 171, 172, 175
    uint32_t msgId;
    uint32_t value[2];
};
struct MsgWords4 {  // 66, 113
    uint32_t msgId;
    uint32_t value[4];
};
struct MsgWords5 {  // 62, 64, 65
    uint32_t msgId;
    uint32_t value[5];
};
struct MsgCommandMove {  // 101
    uint32_t msgId;
    uint32_t agent;
    float    x, y;
    uint32_t plane;
};
struct MsgHeroData {  // 114
    uint32_t msgId;
    uint32_t hero, level, primaryProf, secondaryProf, appearance, appearance2, flagByte, disabled;
};
struct MsgHeroDataLook {  // 115
    MsgHeroData data;
    uint32_t    playerLook;
    uint32_t    looks[CHAR_HERO_LOOKS];
    uint32_t    dyes[CHAR_HERO_LOOKS];
    wchar_t     name[32];
};
struct MsgPetAdd {  // 177
    uint32_t msgId;
    uint32_t agent;
    uint32_t owner;
    wchar_t  name[32];
    uint32_t value1, value2, aiMode;
};
struct MsgPetName {  // 179
    uint32_t msgId;
    uint32_t agent;
    wchar_t  name[32];
};
// The struct sizes of the catalogue's definitions.
static_assert(sizeof(MsgCommandMove) == 20, "message 101");
static_assert(sizeof(MsgHeroData) == 36, "message 114");
static_assert(sizeof(MsgHeroDataLook) == 144, "message 115");
static_assert(sizeof(MsgPetAdd) == 88, "message 177");
static_assert(sizeof(MsgPetName) == 72, "message 179");

template <class T> const T& As(const void* msg) { return *(const T*)msg; }

float AsFloat(uint32_t word) {
    float value;
    memcpy(&value, &word, sizeof(value));
    return value;
}

void OnHeroData(const MsgHeroData& m, const CharHeroLook* look) {
    HeroDataAdd(m.hero, m.level, m.primaryProf, m.secondaryProf, m.appearance, m.appearance2, m.flagByte, m.disabled,
                look);
}

}  // namespace

bool ICharCli::SubsMsgDispatch(const void* msg) {
    const uint32_t* w = As<MsgWords5>(msg).value;  // the first words of every struct above
    switch (As<MsgId>(msg).msgId) {
        // Buffs.
        case 62: BuffSourceAdd(w[0], w[1], w[2], w[3], w[4]); break;
        case 63: BuffSourceRemove(w[0], w[1]); break;
        case 64: BuffTargetAdd(w[0], w[1], w[2], w[3], w[4]); break;
        case 65: BuffTargetAddTimed(w[0], w[1], w[2], w[3], AsFloat(w[4])); break;
        case 66: BuffTargetExtendTimed(w[0], w[1], w[2], AsFloat(w[3])); break;
        case 67: BuffTargetRemove(w[0], w[1]); break;
        // Heroes and pets.
        case 97:
            CharCliHeroSetAiMode(w[0], w[1]);
            CharCliPetSetAiMode(w[0], w[1]);
            break;
        case 98:
            CharCliHeroSetTarget(w[0], w[1]);
            CharCliPetSetTarget(w[0], w[1]);
            break;
        case 101: {
            const MsgCommandMove& m = As<MsgCommandMove>(msg);
            CommandMoveToPoint(m.agent, MapPoint{ m.x, m.y, m.plane, nullptr });
            break;
        }
        case 113: HeroActivate(w[0], w[1], w[2], w[3]); break;
        case 114: OnHeroData(As<MsgHeroData>(msg), nullptr); break;
        case 115: {
            const MsgHeroDataLook& m = As<MsgHeroDataLook>(msg);
            CharHeroLook look = { m.playerLook, {}, {}, m.name };
            memcpy(look.looks, m.looks, sizeof(look.looks));
            memcpy(look.dyes, m.dyes, sizeof(look.dyes));
            OnHeroData(m.data, &look);
            break;
        }
        case 116: HeroDeactivate(w[0]); break;
        case 117: HeroDisable(w[0]); break;
        case 118: HeroEnable(w[0]); break;
        case 120: CharCliHeroSetAppearance2(w[0], w[1]); break;
        case 155: CharCliMoraleSet(w[0], (int32_t)w[1]); break;
        case 171:
            CharCliObserveAgent(w[0]);
            if (w[1] & 0xFF)
                Links().avSelectSetManual(w[0]);
            break;
        case 172:
            CharCliObserveMarker(w[0]);
            Links().avSelectSetManual(0);
            break;
        case 175: {
            CharPlayer* player = PlayerGrow(w[0], "CharCliObserverSetValue");
            if (player)
                CharCliObserverSetValue(&player->observers, w[0], w[1]);
            break;
        }
        case 177: {
            const MsgPetAdd& m = As<MsgPetAdd>(msg);
            PetAdd(m.agent, m.owner, m.name, m.value1, m.value2, m.aiMode);
            break;
        }
        case 178: PetRemove(w[0]); break;
        case 179: PetRename(As<MsgPetName>(msg).agent, As<MsgPetName>(msg).name); break;
        default: return false;
    }
    return true;
}
