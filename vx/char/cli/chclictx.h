// The character client's context and its records, for the module's own files.
#pragma once

#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chclilinks.h"
#include "vx/char/cli/chcliworldlocal.h"

#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "engine/map/map.h"
#include "engine/sound/sndapi.h"

// A heap text the context owns; empty (no storage) reads as "".
typedef TArray<wchar_t> CharText;

struct CharObserverLink {
    TArray<uint32_t> watchers{ 64 };  // player ids, in the order they came
    uint32_t         value = 0;
};

struct CharMonsterClass {
    uint32_t         info[CHAR_CLASS_INFO_WORDS] = {};
    CharText         name;
    TArray<uint32_t> composites{ 4 };
};

struct CharPlayer {
    AgentId          agent = 0;
    uint32_t         info[CHAR_CLASS_INFO_WORDS] = {};
    CharText         codedName;
    CharText         name;
    uint32_t         watched = 0;
    uint32_t         title = 0;
    CharObserverLink observers;
};

struct CharDisplayRecord {
    uint32_t appearance = 0;
    uint32_t equipItem[CHAR_EQUIP_ENTRIES] = {};
    uint32_t equipDye[CHAR_EQUIP_ENTRIES] = {};
    uint32_t level = 0;
    uint32_t scale = 0;  // set when its top byte is
    CharText name;
};

// An agent the server asked to display (sorted by agent id).
struct CharDisplayEntry {
    AgentId  agent;
    uint32_t teamToken;
    uint32_t classWord;
};

// The client object of every agent of definition 1.
struct CCharAgent {
    AgentId        m_agent = 0;
    uint32_t       classWord = 0;
    uint32_t       classOverride = 0;  // 0: none
    uint32_t       compositeMask = 0;  // composites of the class left out
    uint32_t       equipment[CHAR_DISPLAY_PARTS] = {};
    TLink<CCharAgent> link;
};

struct CharCliContext {
    uint32_t                 clientFlags = 0;
    TArray<CharDisplayEntry> display{ 21 };
    MapPoint                 markedPos;
    TList<CCharAgent>        charAgents;
    TArray<AgentId>          henchmen{ 64 };
    uint32_t                 controlledPlayerId = 0;
    CCharAgent*              playerControlledChar = nullptr;
    CharText                 controlledName{ 32 };
    MapPoint                 lastSentPos;
    uint32_t                 playerTeamToken = 0;
    TArray<HSound>           sounds{ 64 };
    TArray<CharDisplayRecord> displayRecords{ 4 };
    TArray<CharMonsterClass> monsterClasses{ 5 };
    TArray<CharPlayer>       players{ 3 };
    CharCliWorld             world;
};

namespace ICharCli {

CharCliContext* Ctx();
const CharCliLinks& Links();

// The empty text every getter answers for a missing one.
const wchar_t* TextOf(const CharText& text);
void TextSet(CharText* text, const wchar_t* value);

// The character agent object, or null (with the assertions of a getter
// that requires one).
CCharAgent* CharAgentGet(AgentId agent);
// The same without assertions, for an agent id that may name anything.
CCharAgent* CharAgentFind(AgentId agent);

// Refusals of server data, each with a log line.
bool PlayerIdValid(uint32_t playerId, const char* operation);
bool AgentIdValid(AgentId agent, const char* operation);

// The player record, the table grown to it; null for a refused id.
CharPlayer* PlayerGrow(uint32_t playerId, const char* operation);
CharDisplayRecord* DisplayRecordGrow(AgentId agent, const char* operation);
CharDisplayRecord* DisplayRecordFind(AgentId agent);
CharDisplayEntry* DisplayFind(AgentId agent);

// The agent view's entries of the program's links (chcliview.cpp).
void ViewSetProfessions(AgentId agent, uint32_t primary, uint32_t secondary);
void ViewForget(AgentId agent);
void AgentFactoryRegister();

}  // namespace ICharCli
