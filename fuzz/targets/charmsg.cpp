// The server's character and agent messages from arbitrary bytes, with the
// windows' getters asked between them.  The input is a sequence of records:
//   a byte below 0x80: a frame of that many ms, then a length byte and that
//     many bytes of game-protocol wire data (the client's decoder keeps its
//     state across records, as a connection does);
//   a byte 0x80 + op: the getters of agent (next byte mod 32) and player
//     (the byte after, also the skill, hot keys and attribute of the skill
//     and attribute getters), the player's edits of the agent's bar (ops 4,
//     5) and attributes (3, 6), the controlled character's keyboard walking
//     and turning (op 0: direction and inputs from the two bytes), walking
//     to a point, facing, the observer's ranking and a mercenary (op 2), or
//     with op 7 the reset of leaving a map.
// An input that starts with 0xFF is a script of framed character messages
// instead (fuzz/targets/charframe.h): each byte below 202 is a server message
// of the character module by its place in the catalogue, its field values
// the bytes after it (counts and text lengths within their bounds, every
// value as it comes), delivered 1 ms apart; a byte of 202 or more is the
// command 0x80 + (byte & 7) with the next two bytes.
// After the script every table is within its bound, and clearing the agents
// leaves no character agent behind.
#include "base/rtl/err.h"
#include "base/rtl/prop.h"
#include "engine/agent/agent.h"
#include "engine/agent/agint.h"
#include "net/msg/msgcatalog.h"
#include "fuzz/targets/charframe.h"
#include "fuzz/targets/msgrecords.h"
#include "tests/agent/agentcircles.h"
#include "vx/char/chardata.h"
#include "vx/char/cli/chclictx.h"
#include "vx/const/const.h"
#include "vx/char/cli/chcliworld.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

namespace {

const std::vector<agentcircles::Circle> kCircles = {};

void Callback(const AgentNotify&) {}

void Factory(AgentId, uint32_t, const void*, AgentNotifyFunc* func, void** object, float*, uint32_t*) {
    *func = Callback;
    *object = nullptr;
}

int AgentSink(unsigned, const void* msg, void*) { return AgentMsgDispatch(msg); }

// The host has no preferences (the program reads them before any server
// speaks): the character client's preference writes go nowhere.
CharCliLinks s_links;

// The skill, attribute and profession getters, and the player's edits of
// bars and attributes, within their contracts.
void AskSkills(unsigned op, AgentId agent, uint32_t arg) {
    unsigned cursor = 0;
    uint32_t skill = 0, copies = 0;
    for (unsigned n = 0; n < CONST_SKILLS && CharCliSkillEnum(&cursor, &skill, &copies); ++n) {
    }
    CharCliSkillGetCopies(arg * 16);
    if (agent || (CharCliClientFlagsGet() & CHAR_CLIENT_FLAG_SYNTH)) {
        for (unsigned key = 0; key < CHAR_SKILL_HOTKEYS; ++key) {
            CharCliSkillbarGetSlot(agent, key, &skill, &copies);
            CharCliSkillbarIsDisabled(agent, key);
            CharCliSkillbarIsPending(agent, key);
            CharCliSkillbarIsActive(agent, key);
            CharCliSkillbarGetRecharge(agent, key);
        }
        unsigned key1 = arg % CHAR_SKILL_HOTKEYS, key2 = arg / CHAR_SKILL_HOTKEYS % CHAR_SKILL_HOTKEYS;
        if (op == 4)
            CharCliSkillbarSwap(agent, key1, key2);
        if (op == 5) {
            const uint32_t skills[3] = { arg, arg, arg + 1 };
            CharCliSkillbarLoad(agent, 3, skills);
            CharCliSkillbarSet(agent, key1, arg, 1);
        }
    }
    if (ICharCli::Ctx()->attribs.SortedFind(agent)) {
        unsigned attrib = arg % CHAR_ATTRIBS;
        unsigned listed = 0;
        while (CharCliAttribEnum(agent, &listed)) {
        }
        CharCliAttribGet(agent, attrib);
        CharCliAttribGetPointsFree(agent);
        CharCliAttribGetPointsTotal(agent);
        if (op == 3)
            CharCliAttribRaise(agent, attrib);
        if (op == 6)
            CharCliAttribLower(agent, attrib);
    }
    CharCliAgentGetPrimaryProf(agent);
    CharCliAgentGetSecondaryProf(agent);
    CharCliAgentGetProfessionBits(agent);
    CharCliAgentHasProfession(agent, arg);
}

// The player steering the controlled character, within the requests'
// contracts (unit directions, turning input in -1..1, heroes 1 to 38).
void Steer(unsigned op, uint8_t a, uint8_t b) {
    const float angle = a * (6.2831853f / 256);
    const Vec2 direction = { cosf(angle), sinf(angle) };
    if (op == 0) {
        CharCliWalkDirection(direction, 0.5f + (b & 3), (float)((b >> 2) % 3) - 1, (float)((b >> 4) % 3) - 1, b & 0x40);
        CharCliTurn((float)(b % 5) * 0.5f - 1);
        return;
    }
    const MapPoint point = { a * 32.0f, b * 32.0f, 0, nullptr };
    CharCliWalkToPoint(point);
    CharCliMapPoint(point);
    CharCliFaceDirection(direction);
    CharCliSetAutoFacing(b & 1);
    CharCliObserverRank();
    const uint32_t hero = 1 + a % CHAR_HEROES;
    if (b & 2)
        CharCliMercenarySet(hero, b >> 4);
    else
        CharCliMercenaryClear(hero);
    CharCliControlledRecentSource();
    CharCliControlledIsImmobilised();
    CharCliCharGetWeaponType(a % 32);
}

// The map's walks stay on it (the map's rectangle is the world's here).
unsigned WalkOnMap(const MapPoint& from, const Vec2& d, unsigned maxPoints, MapPoint* points) {
    unsigned n = agentcircles::Walk(from, d, maxPoints, points);
    for (unsigned i = 0; i < n; ++i) {
        points[i].x = fminf(fmaxf(points[i].x, 0.0f), 7999.0f);
        points[i].y = fminf(fmaxf(points[i].y, 0.0f), 7999.0f);
    }
    return n;
}
AgentMapQueries s_queries;

// What a window may ask, within the getters' contracts.
void Ask(unsigned op, AgentId agent, uint32_t player, const uint8_t* bytes) {
    if (op == 0 || op == 2)
        Steer(op, bytes[0], bytes[1]);
    if (op == 7) {
        CharCliContextReset();
        return;
    }
    CharCliPlayerGetName(player);
    CharCliPlayerGetCharName(player);
    CharCliPlayerGetDisplayTitle(player);
    CharCliObserverLinkGetCount(CharCliPlayerGetWatchedLink(player));
    if (op == 1)
        CharCliPlayerGetAgentId(player);
    CharCliPlayerFindByName(L"a");
    unsigned subCursor = 0;
    while (CharCliBuffEnumTarget(agent, &subCursor)) {
    }
    subCursor = 0;
    while (CharCliBuffEnumSource(agent, &subCursor)) {
    }
    subCursor = 0;
    while (const CharHeroActive* hero = CharCliHeroEnum(&subCursor))
        CharCliHeroSetLevel(hero->agent, op);
    CharCliHeroGetData(player % 8);
    CharCliMoraleGet(agent);
    CharPetInfo pet;
    CharCliPetGetInfo(agent, &pet);
    TArray<uint32_t> column;
    subCursor = 0;
    while (uint32_t team = CharCliScoreEnumTeams(&subCursor))
        CharCliScoreGetColumn(team, op % CHAR_SCORE_COLUMNS, &column);
    CharCliIsPvpCharacter();
    CharCliAgentGetControlled();
    CharCliAgentGetName(agent);
    CharCliAgentGetBundle(agent);
    unsigned it = 0;
    while (CharCliHenchmanEnum(&it)) {
    }
    if (CharCliAgentIsDisplayed(agent))
        CharCliAgentGetDisplayClass(agent);
    if (ICharCli::DisplayRecordFind(agent)) {
        CharCliPlayerGetAppearance(agent);
        CharCliPlayerGetEquipItem(agent, op % 5);
        CharCliPlayerGetEquipDye(agent, op % 5);
    }
    // The world state's getters.
    uint32_t questId = 0;
    MapPoint position;
    CharCliQuestGetActive(&questId, &position, nullptr);
    unsigned cursor = 0;
    for (uint32_t id; (id = CharCliQuestEnum(&cursor)) != 0xFFFFFFFF;) {
        CharQuestInfo info;
        CharQuestDetails details;
        CharCliQuestGetInfo(id, &info);
        CharCliQuestGetDetails(id, &details);
    }
    cursor = 0;
    CharMarker marker;
    while (CharCliMarkerEnum(&cursor, &marker)) {
    }
    CharCliMarkerGet(player, &marker);
    cursor = 0;
    for (uint32_t id; (id = CharCliTitleEnum(&cursor)) != 0xFFFFFFFF;)
        CharCliTitleGetName(id);
    CharCliStatGet(op % CHAR_STATS);
    CharCliMissionGetCompletion(player);
    CharCliAgentGetEffectDisplay(agent);
    CharCliAgentGetPool(agent, op % CHAR_POOLS);
    CharCliControlledGetFaceDir();
    if (ICharCli::CharAgentFind(agent)) {
        CharCliAgentGetAllegiance(agent);
        uint32_t type = (op * 7 + player) % CHAR_TARGET_TYPES;
        if (agent && type != 17)
            CharCliTargetIsValid(type, agent);
        CharCliAgentGetClassInfo(agent);
        CharCliAgentGetBaseClassInfo(agent);
        CharCliAgentGetScale(agent);
        CharCliAgentGetLevel(agent);
        CharCliAgentGetEquipment(agent, op % CHAR_DISPLAY_PARTS);
        CharCliCharSetCompositeMask(agent, player);
        uint32_t id = 0;
        it = 0;
        for (unsigned n = 0; n < 64 && CharCliCharacterEnumCompositeData(agent, &it, &id); ++n) {
        }
    }
    AskSkills(op, agent, player);
}

// A framed script as the records FuzzMsgRecords reads.
std::vector<uint8_t> FramedRecords(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out, wire;
    CharFrameReader in = { data, data + size };
    while (in.p < in.end) {
        uint8_t b = in.Byte();
        if (b >= 202) {
            out.push_back(0x80 | (b & 7));
            out.push_back(in.Byte());
            out.push_back(in.Byte());
            continue;
        }
        wire.clear();
        CharFrameMessage(b, &in, &wire);
        // A record holds at most 255 bytes: the rest follows in records of no time.
        for (size_t at = 0; at < wire.size(); at += 255) {
            size_t n = wire.size() - at < 255 ? wire.size() - at : 255;
            out.push_back(at ? 0 : 1);
            out.push_back((uint8_t)n);
            out.insert(out.end(), wire.begin() + at, wire.begin() + at + n);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    static bool once = [] {
        MsgCatalogSetSink(MSG_MODULE_AGENT, AgentSink);
        CharCliMsgRegister();
        s_links = LinksProgram<CharCliLinks>();
        s_links.prefSetValue = [](unsigned, uint32_t) {};
        s_links.prefSetFlag = [](unsigned, uint32_t) {};
        s_links.prefSetCharacterData = [](uint32_t, const void*) {};
        s_links.mapGetRect = [](MapRect* rect) {
            *rect = MapRect{ 0, 0, 8000, 8000 };
            return true;
        };
        LinksSet<CharCliLinks>(&s_links);
        agentcircles::Use(&kCircles);
        s_queries = agentcircles::kQueries;
        s_queries.walkDirection = WalkOnMap;
        AgentSetMapQueries(&s_queries);
        return true;
    }();
    (void)once;
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    for (AgentDef def = 2; def <= 5; ++def)
        AgentRegisterDef(def, Factory);
    AgentSetWorldRect(MapRect{ 0, 0, 8000, 8000 });

    auto ask = [](unsigned op, const uint8_t* bytes) { Ask(op, bytes[0] % 32, bytes[1], bytes); };
    if (size && data[0] == 0xFF) {
        std::vector<uint8_t> records = FramedRecords(data + 1, size - 1);
        FuzzMsgRecords<2>(records.data(), records.size(), ask);
    } else {
        FuzzMsgRecords<2>(data, size, ask);
    }

    CharCliContext* chars = ICharCli::Ctx();
    ASSERT_TEXT(chars->players.Count() <= CHAR_PLAYER_ID_LIMIT, "players bounded");
    ASSERT_TEXT(chars->monsterClasses.Count() <= CHAR_MONSTER_CLASS_LIMIT, "monster classes bounded");
    ASSERT_TEXT(chars->displayRecords.Count() <= AGENT_ID_LIMIT, "display records bounded");
    ASSERT_TEXT(chars->display.Count() <= AGENT_ID_LIMIT, "display table bounded");
    const CharSkillState& skills = chars->skills;
    ASSERT_TEXT(skills.hotKeys.Count() <= AGENT_ID_LIMIT, "skill bars bounded");
    for (const CharHotKeyState& bar : skills.hotKeys) {
        ASSERT_TEXT(bar.activeHotKey <= CHAR_SKILL_HOTKEY_NONE, "active hot key");
        for (const CharSkillHotKey& key : bar.hotKey)
            ASSERT_TEXT(key.skill < CONST_SKILLS, "hot key skills of the table");
    }
    for (const CharSkillCount& count : skills.counts)
        ASSERT_TEXT(count.skill < CONST_SKILLS && count.copies <= CHAR_SKILL_COPIES_LIMIT, "skill counts bounded");
    ASSERT_TEXT(chars->attribs.Count() <= AGENT_ID_LIMIT, "attribute states bounded");
    for (const CharAttribState& state : chars->attribs) {
        ASSERT_TEXT(state.pointsAvail >= 0, "free points never negative");
        for (const CharAttrib& attrib : state.attrib)
            ASSERT_TEXT(attrib.baseValue >= 0 && attrib.baseValue < (int32_t)CHAR_ATTRIB_LEVELS, "levels of the table");
    }
    ASSERT_TEXT(chars->world.values.Count() <= AGENT_ID_LIMIT, "value records bounded");
    ASSERT_TEXT(chars->world.markers.Count() <= CHAR_MARKER_ID_LIMIT, "markers bounded");
    ASSERT_TEXT(chars->world.accumIntList[0].Count() <= CHAR_ACCUM_MAX, "service lists bounded");
    ASSERT_TEXT(chars->world.mapBits.Count() <= CHAR_MAP_CELLS_MAX / 32, "explored map bounded");
    ASSERT_TEXT(chars->subs.scoreSeries.Count() <= CHAR_SCORE_TEAMS, "score teams bounded");
    ASSERT_TEXT(chars->subs.scoreSliceCount <= CHAR_SCORE_SLICE_LIMIT, "score slices bounded");
    AgentClearAll(true);
    ASSERT_TEXT(chars->charAgents.IsEmpty(), "every character agent deleted");
    ASSERT_TEXT(!chars->playerControlledChar, "no controlled character left");
    for (const CharObservedTeam& team : chars->subs.teams)
        ASSERT_TEXT(isfinite(team.score), "team scores finite");
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
