// Heroes: the player's hero pool (sorted by hero id) and the heroes active as
// agents in the world (sorted by agent id).  A pool record missing behind an
// activated hero is the server's mismatch: logged, and nothing changes.
#include "vx/char/cli/chclictx.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "vx/const/const.h"
#include "vx/const/tool/constcomposite.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

using namespace ICharCli;

namespace {

// The two arrays keep different sort keys, so a hero's pool record and its active record are found
// separately and tied by hero id one way and by agentId the other.
TArray<CharHeroData>& Pool() { return Ctx()->subs.heroPool; }
TArray<CharHeroActive>& Active() { return Ctx()->subs.heroes; }

// The activated record of the agent (sorted by agent, their second word).
CharHeroActive* ActiveFind(AgentId agent, unsigned* insertAt = nullptr) {
    // On a hit insertAt receives the record's index, which the deactivating calls remove by; on a
    // miss it receives the place where the agent belongs, which HeroActivate inserts at to keep
    // the order.
    return SortedFindBy(Active(), &CharHeroActive::agent, agent, insertAt);
}

// The pool record behind an activated hero; a miss is logged.
CharHeroData* PoolOf(const CharHeroActive& active, const char* operation) {
    CharHeroData* data = Pool().SortedFind(active.hero);
    if (!data)
        LogMsg(LOG_WARNING, "%s (hero %d, agent %d): Hero not in hero pool", operation, active.hero, active.agent);
    return data;
}

// missText is itself the format string, so it must contain exactly one integer placeholder, filled
// with the hero id.
CharHeroData* PoolFind(uint32_t hero, const char* missText) {
    CharHeroData* data = Pool().SortedFind(hero);
    if (!data)
        LogMsg(LOG_WARNING, missText, hero);
    return data;
}

// The player's look: equipment positions 2 to 6, and the two costume
// positions with the visibility bits that show them.
constexpr uint32_t HERO_LOOK_FIRST_POSITION   = 2;
// Positions 7 and 8 lie outside the run of 2 to 6, so the look loop does not reach them and the
// costumes are read on their own.
constexpr uint32_t HERO_COSTUME_BODY_POSITION = 7;
constexpr uint32_t HERO_COSTUME_HAT_POSITION  = 8;
// A look index is the equipment position less 2, hence 4 - 2 = 2.
constexpr unsigned HERO_HAT_LOOK              = 2;  // position 4
constexpr uint32_t CHAR_SHOW_COSTUME_BODY_LOOK = 0x10;
constexpr uint32_t CHAR_SHOW_COSTUME_HAT_LOOK  = 0x40;

// Takes the activated record out; a copy goes to the windows when asked.
void Deactivate(unsigned at, bool broadcast) {
    // The copy is taken first because RemoveAt ends the life of the slot, while the broadcast
    // after it still needs the record. Receivers thus see the hero's last state with the active
    // array already without it.
    CharHeroActive copy = Active()[at];
    if (CharHeroData* data = PoolOf(copy, "HeroDeactivate"))
        data->agentId = 0;
    // The active record goes even when the pool had no record to reset; only the agentId write
    // depends on the pool.
    Active().RemoveAt(at);
    if (broadcast)
        UiMsgBroadcast<UI_MSG_HERO_DATA_CHANGED>(&copy);
}

}  // namespace

void HeroDataAdd(uint32_t hero, uint32_t level, uint32_t primaryProf, uint32_t secondaryProf, uint32_t appearance,
                 uint32_t appearance2, uint32_t flagByte, uint32_t disabled, const CharHeroLook* look) {
    unsigned at;
    // One search serves both purposes: a hit refuses the duplicate and keeps the stored record
    // untouched, a miss yields the sorted place for the insert below.
    if (Pool().SortedFind(hero, &at)) {
        LogMsg(LOG_WARNING, "HeroDataAdd (hero %d, level %d): Hero already added", hero, level);
        return;
    }
    // Zeroing gives the defaults for whatever is not passed in: agentId 0 for a hero not in the
    // world, and empty looks, dyes and name when look is null.
    CharHeroData data = {};
    data.hero = hero;
    data.level = level;
    data.primaryProf = primaryProf;
    data.secondaryProf = secondaryProf;
    data.appearance = appearance;
    data.appearance2 = appearance2;
    data.flagByte = flagByte;
    data.flags = disabled ? CHAR_HERO_FLAG_DISABLED : 0;
    if (look) {
        data.playerLook = look->playerLook;
        memcpy(data.looks, look->looks, sizeof(data.looks));
        memcpy(data.dyes, look->dyes, sizeof(data.dyes));
        // The looks and dyes are copied whenever a look is given, the name only if the player's
        // look is on and a name came with it.
        if (look->playerLook && look->name)
            StrCopy(data.name, look->name, CHAR_HERO_NAME_MAX);
    }
    Pool().Insert(at, data);
    // The address handed out is the pool's own element, not the local record, and holds only until
    // the pool next changes.
    UiMsgBroadcast<UI_MSG_HERO_ADDED>(&Pool()[at]);
}

void HeroActivate(uint32_t hero, AgentId agent, uint32_t inventoryId, uint32_t aiMode) {
    unsigned at;
    // Both checks come before the first write, so a refused activation leaves the pool and the
    // active array as they were. The duplicate test goes by agent, the key of the active array.
    if (ActiveFind(agent, &at)) {
        LogMsg(LOG_WARNING, "HeroActivate (hero %d, agent %d, inventoryId %d, aiMode %d): Hero already activated", hero,
               agent, inventoryId, aiMode);
        return;
    }
    CharHeroData* data = PoolFind(hero, "HeroActivate (hero %d): Hero not in hero pool");
    if (!data)
        return;
    // This link back from the pool is what Deactivate resets to 0.
    data->agentId = agent;
    CharHeroActive active = { hero, agent, inventoryId, aiMode, CHAR_NO_POINT, 0 };
    // The index from the search above is still right, since nothing in between touches the active
    // array.
    Active().Insert(at, active);
    UiMsgBroadcast<UI_MSG_HERO_ACTIVATED>(&Active()[at]);
}

void HeroDeactivate(AgentId agent) {
    unsigned at;
    if (!ActiveFind(agent, &at)) {
        LogMsg(LOG_WARNING, "HeroDeactivate (agent %d): Hero not activated", agent);
        return;
    }
    Deactivate(at, true);
}

// Unlike HeroDeactivate this is silent on a miss: an agent without an active hero record is simply
// not its concern.
void CharCliHeroRemoveAgent(AgentId agent) {
    unsigned at;
    if (ActiveFind(agent, &at))
        Deactivate(at, true);
}

void HeroDisable(uint32_t hero) {
    if (CharHeroData* data = PoolFind(hero, "HeroDisable (hero %d): Hero not in hero pool")) {
        // Only this bit changes; disabling twice leaves the same flags but broadcasts again.
        data->flags |= CHAR_HERO_FLAG_DISABLED;
        UiMsgBroadcast<UI_MSG_HERO_DISABLED>(data);
    }
}

void HeroEnable(uint32_t hero) {
    if (CharHeroData* data = PoolFind(hero, "HeroEnable (hero %d): Hero not in hero pool")) {
        data->flags &= ~CHAR_HERO_FLAG_DISABLED;
        UiMsgBroadcast<UI_MSG_HERO_ENABLED>(data);
    }
}

void CharCliHeroSetAppearance2(uint32_t hero, uint32_t value) {
    if (CharHeroData* data = PoolFind(hero, "HeroEnable (hero %d): Hero not in hero pool")) {
        data->appearance2 = value;
        UiMsgBroadcast<UI_MSG_HERO_APPEARANCE_CHANGED>(data);
    }
}

// Neither this nor the target setter logs an unknown agent. The agent key is not touched, so
// writing in place keeps the array sorted.
void CharCliHeroSetAiMode(AgentId agent, uint32_t mode) {
    if (CharHeroActive* active = ActiveFind(agent)) {
        active->aiMode = mode;
        UiMsgBroadcast<UI_MSG_HERO_AI_MODE_CHANGED>(active);
    }
}

void CharCliHeroSetTarget(AgentId agent, AgentId target) {
    if (CharHeroActive* active = ActiveFind(agent)) {
        active->target = target;
        UiMsgBroadcast<UI_MSG_HERO_TARGET_CHANGED>(active);
    }
}

void CommandMoveToPoint(AgentId agent, const MapPoint& point) {
    CharHeroActive* active = ActiveFind(agent);
    if (!active) {
        LogMsg(LOG_WARNING, "CommandMoveToPoint (agent %d, point %f, %f): Hero not activated", agent, (double)point.x,
               (double)point.y);
        return;
    }
    // The point is stored before the broadcast, so a receiver that looks the hero up already finds
    // the new destination.
    active->point = point;
    UiMsgHeroCommandMove payload = { agent, point.x, point.y, point.plane, 0 };
    UiMsgBroadcast<UI_MSG_HERO_COMMAND_MOVE>(&payload);
}

void CharCliHeroSetLevel(AgentId agent, uint32_t level) {
    const CharHeroActive* active = ActiveFind(agent);
    if (!active)
        return;
    // The level lives in the pool, so the agent is first resolved to its active record and that
    // record's hero id to the pool. Agents that are not heroes end quietly above; no broadcast
    // follows the write.
    if (CharHeroData* data = PoolOf(*active, "CharCliHeroSetLevel"))
        data->level = level;
}

void CharCliHeroSetPlayerLook(uint32_t hero, uint32_t on) {
    CharHeroData* data = PoolFind(hero, "HeroEnable (hero %d): Hero not in hero pool");
    if (!data)
        return;
    data->playerLook = on;
    // Switching off clears the looks and dyes and leaves the name as it is. Switching on builds in
    // layers: worn equipment first, then costumes over it, then the name.
    if (!on) {
        memset(data->looks, 0, sizeof(data->looks));
        memset(data->dyes, 0, sizeof(data->dyes));
        return;
    }
    // Without the player's inventory there is nothing to take the look from.
    const CharCliLinks& links = LinksGet<CharCliLinks>();
    const uint32_t inventory = links.itemGetPlayerInventory();
    if (!inventory)
        return;
    // Equipment positions 2 to 6 give the five looks in order.
    for (unsigned i = 0; i < CHAR_HERO_LOOKS; ++i) {
        // An empty position gives item 0, which itemGetData turns into null, so the slot is
        // cleared rather than left with an earlier look.
        const ItemData* item = links.itemGetData(links.itemGetEquipped(inventory, HERO_LOOK_FIRST_POSITION + i));
        // The file id takes the low 16 bits and the material the high 16: file id 0x1234 with
        // material 2 becomes 0x00021234. The packing needs a file id below 0x10000.
        data->looks[i] = item ? item->fileId | (uint32_t)item->material << 16 : 0;
        data->dyes[i] = item ? item->colour : 0;
    }
    // Shown costumes cover the positions they dress, in the player's
    // profession's models; without a profession there is no model to take.
    const uint32_t shown = CharCliGetEquipDisplayFlags();
    const uint32_t profession = CharCliAgentGetPrimaryProf(CharCliAgentGetControlled());
    // The subtraction is unsigned, so profession 0 wraps to 0xFFFFFFFF and fails the same test
    // that rejects values above the range.
    if (profession - 1 < COSTUME_PROFESSIONS) {
        const unsigned professionIndex = profession - 1;
        const ItemData* body = shown & CHAR_SHOW_COSTUME_BODY_LOOK
                                   ? links.itemGetData(links.itemGetEquipped(inventory, HERO_COSTUME_BODY_POSITION))
                                   : nullptr;
        // Set 0 means no costume item, a hidden costume or no matching set; the equipment looks
        // from the loop then stay.
        if (const unsigned set = body ? ConstCostumeFindBody(body->fileId, professionIndex) : 0) {
            // The table covers looks 0, 1, 3 and 4, that is positions 2, 3, 5 and 6. Look 2 is
            // missing because the hat below owns it, so neither costume overwrites the other. Set
            // parts are ordered differently from looks: part 3 goes to look 0.
            static const unsigned s_bodyLook[4][2] = { { 0, 3 }, { 1, 1 }, { 3, 0 }, { 4, 2 } };  // look, set part
            for (const auto& pair : s_bodyLook) {
                data->looks[pair[0]] =
                    ConstCostumeGetBodyPart(set, pair[1], professionIndex) | (uint32_t)body->material << 16;
                data->dyes[pair[0]] = body->colour;
            }
        }
        const ItemData* hat = shown & CHAR_SHOW_COSTUME_HAT_LOOK
                                  ? links.itemGetData(links.itemGetEquipped(inventory, HERO_COSTUME_HAT_POSITION))
                                  : nullptr;
        if (const unsigned set = hat ? ConstCostumeFindHat(hat->fileId, professionIndex) : 0) {
            data->looks[HERO_HAT_LOOK] = ConstCostumeGetHatModel(set, professionIndex) | (uint32_t)hat->material << 16;
            data->dyes[HERO_HAT_LOOK] = hat->colour;
        }
    }
    const wchar_t* name = CharCliPlayerGetCharName(links.missionGetPlayerId());
    StrCopy(data->name, name ? name : L"", CHAR_HERO_NAME_MAX);
}

// The caller starts the cursor at 0 and calls until null. The cursor is a plain index, so removing
// a record before it during the walk shifts the rest and one is passed over.
const CharHeroActive* CharCliHeroEnum(unsigned* cursor) {
    return *cursor < Active().Count() ? &Active()[(*cursor)++] : nullptr;
}

const CharHeroData* CharCliHeroPoolEnum(unsigned* cursor) {
    return *cursor < Pool().Count() ? &Pool()[(*cursor)++] : nullptr;
}

const CharHeroData* CharCliHeroGetData(uint32_t hero) { return Pool().SortedFind(hero); }

const CharHeroActive* CharCliHeroGetByAgent(AgentId agent) { return ActiveFind(agent); }

uint32_t CharCliHeroIsDisabled(uint32_t hero) {
    const CharHeroData* data = Pool().SortedFind(hero);
    // The result is the flag bit itself, not 1, and a hero outside the pool reads as not disabled.
    return data ? data->flags & CHAR_HERO_FLAG_DISABLED : 0;
}

unsigned CharCliHeroPoolGetCount() { return Pool().Count(); }

unsigned CharCliHeroGetCount() { return Active().Count(); }
