// The character client's world state records (quests, exploration, markers,
// statistics, titles, texts), for the module's own files.
#pragma once

#include "vx/char/cli/chcliworld.h"

#include "base/rtl/array.h"

typedef TArray<wchar_t> CharText;
struct CpsSummary;

// Mannequins the agent view keeps, and the composite parts of one's look.
constexpr uint32_t CHAR_MANNEQUINS = 64;
constexpr uint32_t CHAR_MANNEQUIN_PARTS = 5;

struct CharQuest {
    uint32_t id;
    uint32_t flags = 0;
    CharText name;
    CharText secondText;
    CharText thirdText;
    uint32_t detailValue = 0;
    MapPoint position;
    uint32_t mapId = CHAR_NO_MAP;
    CharText description;
    CharText objectivesText;
};

struct CharObjective {
    uint32_t id;
    CharText text;
    uint32_t state = 0;
};

struct CharMarkerRecord {
    uint32_t markerId = 0;
    MapPoint position = {};
    uint32_t value1 = 0, value2 = 0, value3 = 0;
    CharText name;
};

struct CharStatPair {
    uint32_t live;
    uint32_t published;
};

struct CharTitleRecord {
    uint32_t values[CHAR_TITLE_VALUES] = {};
    CharText name;
    CharText description;
};

struct CharTitleTierRecord {
    uint32_t flags = 0;
    uint32_t rank = 0;
    CharText name;
};

struct CharOptionRecord {
    uint32_t value = 0;
    CharText text;
};

struct CharValueRecord {
    CharPool pools[CHAR_POOLS];
    uint32_t flags = 0;  // the server's (CHAR_SERVER_FLAG_DEAD)
};

struct CharEffectDisplay {
    AgentId  agent;
    uint32_t value;
};

struct CharCliWorld {
    // Quests and objectives.
    TArray<CharQuest>     quests{ 4 };
    uint32_t              activeQuest = 0;
    CBitArray             completedQuests{ 64 };
    TArray<CharObjective> objectives{ 21 };
    TArray<CharReward>    rewards{ 8 };
    CBitArray             charFlags{ 64 };

    // Exploration, markers, completion.
    TArray<uint8_t>          mapInitData{ 64 };
    CharMapDims              mapInitDims = {};
    uint32_t                 mapInitOffset = 0;
    TArray<uint32_t>         mapBits{ 64 };
    CharMapDims              mapDims = {};
    TArray<CharMarkerRecord> markers{ 6 };
    CBitArray                completion[CHAR_COMPLETION_ARRAYS] = { CBitArray(64), CBitArray(64), CBitArray(64),
                                                                    CBitArray(64), CBitArray(64) };

    // Statistics and titles.
    CharStatPair                stat[CHAR_STATS] = {};
    uint32_t                    factionMax[4] = {};  // of statistics 1, 3, 11, 5
    uint32_t                    visFlags = 0;
    uint32_t                    pendingStat = 0;
    TArray<CharTitleRecord>     titles{ 6 };
    TArray<CharTitleTierRecord> titleTiers{ 21 };

    // Texts.
    CharAccountName*         acctNameData = nullptr;
    TArray<wchar_t>          codedTextA{ 128 };
    TArray<wchar_t>          codedTextB{ 128 };
    TArray<uint32_t>         requestedFiles{ 64 };
    TArray<CharOptionRecord> options{ 32 };
    uint32_t                 formation = 0;
    uint32_t                 value123 = 0;
    uint32_t                 value124 = 0;

    // Value channels.
    TArray<CharValueRecord>   values{ 4 };
    uint32_t                  effectParams[5] = {};
    uint32_t                  pendingSource = 0;
    AgentId                   lastValue64Agent = 0;
    TArray<CharEffectDisplay> effectDisplay{ 32 };
    uint32_t                  effectMonitor[2] = {};

    // Score values gathered for the score history.
    TArray<uint32_t> scoreValues{ 64 };

    // Service data.
    TArray<uint32_t> accumIntList[2] = { TArray<uint32_t>(64), TArray<uint32_t>(64) };

    ~CharCliWorld() { delete acctNameData; }
};

namespace ICharCli {

// Leaving a map: the map-bound state goes, the character's progress stays.
void WorldReset(CharCliWorld* world);
void QuestReset(CharCliWorld* world);
void MapReset(CharCliWorld* world);
void StatReset(CharCliWorld* world);
void TextReset(CharCliWorld* world);
void ValueReset(CharCliWorld* world);

// A coded text from the server: itself when empty or valid, else "" (the
// check logs the refusal).
const wchar_t* CodedOrEmpty(const wchar_t* text);

// Sends a client message (its struct, first word the id): dropped without
// a game connection.
void GameSend(uint32_t bytes, const void* msg);

// The controlled character, or a character, turns toward the agent (when
// both exist and stand apart).
void FaceAgent(AgentId target);
void FaceAgentFrom(AgentId character, AgentId target);

// The download client's and the game connection's entries of the program's
// links (chcliview.cpp).
void ProgramRequestFile(uint32_t fileId);
void ProgramGameSend(uint32_t bytes, const void* msg);
HSound ProgramPlay3d(uint32_t fileId, const MapPoint& position);
void ProgramSoundRelease(HSound sound, uint32_t fadeMs);
// The agent view's mannequins (the index checked by the caller: below
// CHAR_MANNEQUINS) and its pointer view.
void ProgramMannequinLook(uint32_t index, const CpsSummary& look);
void ProgramMannequinClear(uint32_t index);
void ProgramMannequinPlace(uint32_t index, const Vec3& placement, const Vec2& position);
void ProgramPointerAction(const MapPoint& point, AgentId agent, uint32_t value1, uint32_t count, uint32_t byte);

// The controlled character (a character agent of this client's player),
// and that it is not dead by the server's flags.
bool ControlledExists();
bool ControlledAlive();

}  // namespace ICharCli
