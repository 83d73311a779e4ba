// What the character client asks of the agent view and of the client modules
// built on top of it (mission, party, items), by the names this module uses.
// Every such call goes through one table: the program row (chclilinks.cpp)
// binds the modules that exist and answers neutrally for the rest (no
// player, no map, no party, no item type); tests put a recording table in its
// place (base/rtl/links.h).
#pragma once

#include "base/rtl/links.h"

#include "base/rtl/math.h"
#include "engine/agent/agent.h"
#include "engine/sound/sndapi.h"

#include <stdint.h>

struct ItemData;

struct CharCliLinks {
    // Agent view (the character views and their stored data).
    void (*avCharSetProfessions)(AgentId agent, uint32_t primary, uint32_t secondary);
    void (*avCharSetClassOverride)(AgentId agent, uint32_t classWord);
    void (*avCharClearClassOverride)(AgentId agent);
    void (*avCharForget)(AgentId agent);
    // Runs the procedure now, or after the visual triggers already pending.
    void (*avCallAfterTriggers)(void (*proc)());

    // Mission client: the player id of this client, the map kind (0 outpost,
    // 1 game map, 2 none) and the n-th party of a team (0: no more).
    uint32_t (*missionGetPlayerId)();
    uint32_t (*missionGetMap)();
    uint32_t (*missionTeamGetPartyId)(uint32_t teamToken, unsigned n);

    // Party client: an agent shown as a member of a party, and gone again.
    void (*partyMinionAdd)(uint32_t partyId, AgentId agent);
    void (*partyMinionRemove)(uint32_t partyId, AgentId agent);

    // Item client: an item's type, ITEM_TYPES when there is no such item.
    uint32_t (*itemGetType)(uint32_t itemId);

    // The world state's neighbours: floating gains over the controlled
    // character (faction kinds 0 to 3), a chat line printed by the comm
    // client, the friend list's ignore check, one archive file asked of the
    // download client, the preferences, the skill inventory's unlocked bits
    // and the game connection (one client message, its struct; dropped
    // without a connection).
    void (*avCharShowExperience)(AgentId agent, uint32_t amount);
    void (*avCharShowFactionPoints)(AgentId agent, uint32_t kind, uint32_t amount);
    void (*commPrintCoded)(uint32_t channel, const wchar_t* codedText);
    bool (*friendIsIgnored)(const wchar_t* name);
    void (*downloadRequestFile)(uint32_t fileId);
    void (*prefSetValue)(unsigned pref, uint32_t value);
    void (*prefSetFlag)(unsigned pref, uint32_t value);
    void (*prefSetCharacterData)(uint32_t bytes, const void* data);
    uint32_t (*skillIsUnlocked)(uint32_t skillId);
    void (*gameSend)(uint32_t bytes, const void* msg);
    // The model layer: a model file the client will need soon.
    void (*modelPreload)(uint32_t fileId);

    // The agent view's presentation of value channels and messages
    // (CharAvOp, chcliworld.h), the hero behind an agent taking a level, and
    // 3D sounds: a handle or null, whether it still plays, and its release
    // (stopped with the fade, then closed).
    void (*avCharOp)(const struct CharAvOp& op);
    void (*heroSetLevel)(AgentId agent, uint32_t level);
    HSound (*sndPlay3d)(uint32_t fileId, const MapPoint& position);
    bool (*sndIsPlaying)(HSound sound);
    void (*sndRelease)(HSound sound, uint32_t fadeMs);

    // The party client's members (nonzero: a member of the player's party)
    // and the pet module's owner of a pet agent (0: not a pet).
    uint32_t (*partyFindMemberByPlayer)(uint32_t playerId);
    uint32_t (*partyFindMemberByAgent)(AgentId agent);
    AgentId (*petGetOwner)(AgentId agent);
    // The item client's quantity of an item (0 unknown).
    uint32_t (*itemGetQuantity)(uint32_t itemId);
    // The skill bar: a hot key's skill and copy (false: none), its
    // remaining recharge (0: ready), and a use counted as pending.
    bool (*skillbarGetSlot)(AgentId agent, uint32_t hotKey, uint32_t* skill, uint32_t* copy);
    uint32_t (*skillbarGetRecharge)(AgentId agent, uint32_t hotKey);
    void (*skillPendingAdd)(AgentId agent, uint32_t skill, uint32_t copy);
    // The score history: every slice anew, or one slice more (returns the
    // slice count).
    void (*scoreSetAll)(uint32_t sliceCount, uint32_t teamMask, unsigned count, const uint32_t* values);
    uint32_t (*scoreAddSlice)(uint32_t timeSlice, uint32_t teamMask, unsigned count, const uint32_t* values);

    // The agent view of the character agents: a character's view (player id
    // 0 for a monster) and its end, its allegiance, the agent or map marker
    // the view follows, the manual selection and a view's status flags.
    void (*avCharCreate)(AgentId agent, uint32_t classWord, uint32_t playerId);
    void (*avCharDestroy)(AgentId agent);
    void (*avCharSetAllegiance)(AgentId agent, uint32_t allegiance);
    void (*avSetFocusAgent)(AgentId agent);
    void (*avSetFocusMarker)(uint32_t markerId);
    void (*avSelectSetManual)(AgentId agent);
    AgentId (*avSelectGetManual)();
    uint32_t (*avGetFlags)(AgentId agent);
    // The composite appearance's summary word of the controlled character
    // (its first word), for a mercenary's look.
    uint32_t (*cpsGetSummary)();
    // The loaded map's rectangle (false: no map).
    bool (*mapGetRect)(MapRect* rect);

    // Server messages the character protocol hands on: the agent view's
    // mannequins (index as sent, any byte) and pointer actions, and the
    // party client's called target.
    void (*avMannequinSetLook)(uint32_t index, const uint32_t (&words)[7], const uint32_t (&shorts)[5],
                               const uint32_t (&bytes)[5]);
    void (*avMannequinClear)(uint32_t index);
    void (*avMannequinSetPlacement)(uint32_t index, const Vec3& placement, const Vec2& position);
    void (*avPointerQueueAction)(const MapPoint& point, AgentId agent, uint32_t value1, uint32_t value2,
                                 uint32_t value3);
    void (*partySetCalledTarget)(uint32_t playerId, AgentId target);

    // The item client: the player's own inventory (0: none), the item in an
    // equipment position of an inventory (0: none) and an item's record
    // (null: no such item).
    uint32_t (*itemGetPlayerInventory)();
    uint32_t (*itemGetEquipped)(uint32_t inventoryId, uint32_t position);
    const ItemData* (*itemGetData)(uint32_t itemId);
};

template <> const CharCliLinks TLinks<CharCliLinks>::program;
