// The program's own wiring: the tables Vx.exe's start-up puts in force (the
// client modules' program links, and the agent view's hooks and services
// that MainLinksInstall installs), with no test table in their place.  Every
// entry is bound, apart from the short list below; the character client's,
// guild client's and party client's links answer what the mission client
// holds after a map entry; and a player who arrives gets a character view
// with a composite model.
#include "gameharness.h"

#include "tests/model/cpswriter.h"

#include "../grcore/ddirecorder.h"
#include "../model/mdlwriter.h"

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/agent/agint.h"
#include "engine/gr/grdevice.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlfile.h"
#include "engine/services/postproc/postproc.h"
#include "engine/services/postproc/postprocint.h"
#include "engine/frame/frameint.h"
#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/agentview/avchar.h"
#include "vx/agentview/avfx.h"
#include "vx/agentview/avobject.h"
#include "vx/char/chardata.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/chat/ctchatlinks.h"
#include "vx/chat/ctsocial.h"
#include "vx/cinematic/cli/cicliapi.h"
#include "vx/comm/commcli.h"
#include "vx/composite/cpsapi.h"
#include "vx/composite/cpsbase.h"
#include "vx/composite/cpsdata.h"
#include "vx/friend/friendapi.h"
#include "vx/gadget/cli/gdcliapi.h"
#include "vx/item/cli/itclictx.h"
#include "vx/item/cli/itcliproto.h"
#include "vx/main/mainstart.h"
#include "vx/mission/mscli.h"
#include "vx/mission/mscliman.h"
#include "vx/mission/msclicomp.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/trade/cli/trdcliapi.h"

#include <stddef.h>
#include <string.h>

namespace wiring_test {

using namespace game;
namespace av = IAgentView;

// Entries the program leaves unbound, each for a reason of its own.
struct Unbound {
    size_t      offset;
    const char* why;
};

// The entries of a table of function pointers that are null, by index,
// apart from the listed ones; a listed entry that is bound is reported too,
// so the list stays short and true.
typedef void (*Entry)();
template <class T> std::vector<std::string> Nulls(const char* name, const T* table, std::vector<Unbound> unbound = {}) {
    static_assert(sizeof(T) % sizeof(Entry) == 0, "entries only");
    std::vector<std::string> out;
    if (!table)
        return {std::string(name) + " missing"};
    for (size_t at = 0; at < sizeof(T); at += sizeof(Entry)) {
        Entry entry;
        memcpy(&entry, (const char*)table + at, sizeof(entry));
        bool listed = false;
        for (const Unbound& u : unbound)
            listed = listed || u.offset == at;
        if (!entry && !listed)
            out.push_back(std::string(name) + " entry " + std::to_string(at / sizeof(Entry)) + " is null");
        if (entry && listed)
            out.push_back(std::string(name) + " entry " + std::to_string(at / sizeof(Entry)) + " is listed unbound");
    }
    return out;
}

// The null entries of a table's program row, which must be the table in
// force: no test table is left in its place.
template <class T> std::vector<std::string> ProgramNulls(const char* name, std::vector<Unbound> unbound = {}) {
    std::vector<std::string> out = Nulls(name, &LinksProgram<T>(), unbound);
    if (&LinksGet<T>() != &LinksProgram<T>())
        out.push_back(std::string(name) + ": another table is in force");
    return out;
}

constexpr uint32_t PROF = 2;
constexpr uint32_t SKELETON = 0x3000;  // the skeleton part's model file
constexpr uint32_t PLAYER = 3, AGENT = 7;
constexpr uint32_t MAP = 512;

class WiringTest : public TestContextClock {
protected:
    void SetUp() override {
        archive = TestArchiveOpenDefault(L"wiring.dat");
        ASSERT_TRUE(archive);
        TestContextClock::SetUp();
        m_log = LogQueueOpen(0);
        AgentSetWorldRect(MapRect{0, 0, 10000, 10000});
        FrameRootCreate();
        recorder = new DdiRecorder;
        device = GrDeviceCreate(0, 0, nullptr);
        ASSERT_TRUE(device);
        server = new agt::Scripter();
        CharCliMsgRegister();
        MissionCliRegister();
        StoreSkeleton();
        LoadCompositeData();
        // The program's own start-up of the tables, as MainClientCreate runs it.
        MainLinksInstall();
    }
    void TearDown() override {
        MainLinksRemove();
        AgentClearAll(true);
        MissionCliUnregister();
        MissionCliReset();
        CharCliMsgUnregister();
        delete server;
        CpsShutdown();
        CpsDataClear();
        ModelDestroy();
        IMdlFileDeleteAll();
        HandleClose(device);
        delete recorder;
        FrameRootDestroy();
        FrameReleaseIds();
        LogQueueClose(m_log);
        TestContextClock::TearDown();
        TestArchiveCloseDefault(archive);
    }

    void Send(const MsgBuilder& msg) { server->Deliver(msg.Data(), msg.Bytes()); }

    void StoreSkeleton() {
        mdlwriter::Model skeleton;
        skeleton.hasGeometry = false;
        skeleton.texturePaths.clear();
        skeleton.skeleton.headerFlags = 1;  // made for composition
        mdlwriter::Bytes bytes = mdlwriter::Build(skeleton);
        HFile file = FileOpenStream(archive, SKELETON, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), (uint32_t)bytes.size());
        HandleClose(file);
    }
    // One race of profession PROF: a skeleton, a face, a hair and the four
    // body parts (their geometry files are not there: the skeleton's model
    // is the composite's all the same).
    static void LoadCompositeData() {
        cpswriter::File file;
        file.races = 1;
        file.records.resize(20);
        file.records[1] = cpswriter::MakeRecord(1, PROF, {{0, SKELETON}, {5, SKELETON}});
        file.List(0, PROF, 1) = {1};
        for (unsigned type : {3u, 4u, 5u, 6u, 11u, 13u}) {
            file.records[type] = cpswriter::MakeRecord(type, PROF, {{0, 0x4000 + type}});
            file.List(0, PROF, type) = {(uint16_t)type};
        }
        std::vector<uint8_t> bytes = file.Build();
        ASSERT_TRUE(CpsDataParse(bytes.data(), (uint32_t)bytes.size()));
    }

    // The map entry (408): the player's id, the map and its kind.
    void EnterMap(uint32_t kind, uint32_t observer = 0) {
        Send(std::move(MsgBuilder(408).U32(PLAYER).U32(MAP).U32(kind).U32(2).U32(4).U32(observer)));
    }
    // The player's character: its record (88), then its agent (message 32).
    void PlayerArrives() {
        const uint32_t appearance = CharDataAppearanceReplace(0, 3, PROF);
        Send(std::move(MsgBuilder(88).U32(PLAYER).U32(AGENT).U32(appearance).U32(0).U32(8).U32(0).Text(L"Orla", 32)));
        AgentMsgCreate m = agt::Scripter::Standing(AGENT, 100, 100);
        m.createData = CHAR_CLASS_PLAYER_BASE | PLAYER;
        server->Create(m);
    }

    // The codes of the effects queued on a character's view, in order.
    static std::vector<int32_t> EffectCodes(av::CCharAgent* view) {
        std::vector<int32_t> codes;
        for (av::EffectChar* e = view->m_effectQueue.Head(); e; e = view->m_effectQueue.Next(e))
            codes.push_back(e->code);
        return codes;
    }

    HArchive         archive = nullptr;
    LogQueueReader*  m_log = nullptr;
    DdiRecorder*     recorder = nullptr;
    HGrDevice        device = nullptr;
    agt::Scripter*   server = nullptr;
};

TEST_F(WiringTest, EveryEntryOfTheProgramTablesIsBound) {
    // The program's tables are the ones in force.
    ASSERT_EQ(&LinksGet<CharCliLinks>(), &LinksProgram<CharCliLinks>());
    std::vector<std::string> nulls;
    auto add = [&nulls](std::vector<std::string> more) { nulls.insert(nulls.end(), more.begin(), more.end()); };
    add(ProgramNulls<CharCliLinks>("CharCliLinks"));
    add(ProgramNulls<GuildCliLinks>("GuildCliLinks"));
    add(ProgramNulls<PartyCliLinks>("PartyCliLinks"));
    add(ProgramNulls<TradeCliLinks>("TradeCliLinks"));
    add(ProgramNulls<GadgetCliLinks>("GadgetCliLinks"));
    add(ProgramNulls<MissionCliLinks>("MissionCliLinks"));
    add(ProgramNulls<MissionManifestLinks>("MissionManifestLinks"));
    add(ProgramNulls<ItemCliLinks>("ItemCliLinks"));
    add(ProgramNulls<ItemCliProtoLinks>("ItemCliProtoLinks"));
    add(ProgramNulls<CinematicCliLinks>("CinematicCliLinks"));
    add(ProgramNulls<CommCliLinks>("CommCliLinks"));
    add(ProgramNulls<FriendLinks>("FriendLinks"));
    add(ProgramNulls<ChatLinks>("ChatLinks"));
    add(ProgramNulls<ChatSocialLinks>("ChatSocialLinks"));
    add(ProgramNulls<CpsLinks>("CpsLinks"));
    add(ProgramNulls<AvMapOps>("AvMapOps"));
    add(ProgramNulls<AvFxOps>("AvFxOps"));
    add(Nulls("AvModuleHooks", AvModuleHooksGet(),
              {// The map context is not kept apart: its readers ask the mission
               // client through AvCharOps at each use.
               {offsetof(AvModuleHooks, mapInitialize), "map context"},
               {offsetof(AvModuleHooks, mapDestroy), "map context"},
               // A gadget's queued launch lives and dies with its view.
               {offsetof(AvModuleHooks, gadgetLaunchFree), "launches are per view"}}));
    add(Nulls("AvCharOps", &LinksGet<av::AvCharOps>(),
              {// The skill table has no animation columns (custom sequences, streak).
               {offsetof(av::AvCharOps, skillGet), "no skill animation columns"}}));
    // Null here means the real default: models from the archive, mannequins
    // from the player composite module, files from the download client, the
    // ray against the loaded map.
    add(Nulls("AvObjectOps", &LinksGet<av::AvObjectOps>(),
              {{offsetof(av::AvObjectOps, modelCreate), "the archive's"},
               {offsetof(av::AvObjectOps, compositeCreate), "the player composite module's"},
               {offsetof(av::AvObjectOps, compositeSetItem), "the player composite module's"},
               {offsetof(av::AvObjectOps, compositeClose), "the player composite module's"},
               {offsetof(av::AvObjectOps, requestItemFiles), "the download client's"},
               {offsetof(av::AvObjectOps, rayHit), "the map's"}}));
    EXPECT_EQ(nulls, std::vector<std::string>());
}

// The links whose program entries used to answer "no player, no map, no
// name": they answer what the mission client holds after the map entry.
TEST_F(WiringTest, TheLinksAnswerWhatTheMissionClientHolds) {
    const CharCliLinks& links = LinksGet<CharCliLinks>();
    const AvModuleHooks* hooks = AvModuleHooksGet();
    MissionCliSetCharacterName(L"Orla");
    EnterMap(MISSION_MAP_GAME);
    ASSERT_EQ(MissionCliGetMapId(), MAP);
    EXPECT_EQ(links.missionGetPlayerId(), PLAYER);
    EXPECT_EQ(links.missionGetMap(), (uint32_t)MISSION_MAP_GAME);
    EXPECT_EQ(LinksGet<PartyCliLinks>().missionGetMapId(), MAP);
    EXPECT_STREQ(LinksGet<GuildCliLinks>().missionGetCharacterName(), L"Orla");
    EXPECT_FALSE(hooks->missionIsObserving());
    EXPECT_EQ(LinksGet<av::AvCharOps>().controlledPlayerId(), PLAYER);
    EXPECT_EQ(LinksGet<av::AvCharOps>().missionMapKind(), (uint32_t)MISSION_MAP_GAME);

    // The player's agent is the controlled character, the agent view's own,
    // and a skill of its bar is sent on a game map.
    PlayerArrives();
    EXPECT_EQ(CharCliAgentGetControlled(), AGENT);
    EXPECT_TRUE(hooks->isOwnCharacter(AGENT));
    EXPECT_FALSE(hooks->isOwnCharacter(AGENT + 1));
    EXPECT_EQ(hooks->charAllegiance(AGENT), CharCliAgentGetAllegiance(AGENT));
    Send(charmsg::SkillbarSync(AGENT, {1}, {0}, true));
    EXPECT_EQ(CharCliSkillUse(AGENT, 0, 0, 0), (uint32_t)CHAR_SKILL_USE_SENT);
    // Nothing pending in the agent view: a report after its triggers runs now.
    static bool s_ran;
    s_ran = false;
    links.avCallAfterTriggers([] { s_ran = true; });
    EXPECT_TRUE(s_ran);
    // The current composite is the controlled player's: its appearance.
    EXPECT_EQ(links.cpsGetSummary(), CharDataAppearanceReplace(0, 3, PROF));

    // A map marker the character client keeps, as the view follows it.
    Send(std::move(MsgBuilder(140).U32(5).F32(40).F32(60).U32(0).U32(1).U32(2).U32(3).Text(L"", 8)));
    Vec2     at = {};
    uint32_t words[2] = {};
    ASSERT_TRUE(hooks->markerGet(5, &at, words));
    EXPECT_EQ(at.x, 40.0f);
    EXPECT_EQ(at.y, 60.0f);
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[1], 2u);
    EXPECT_FALSE(hooks->markerGet(6, &at, words));

    // An observer's entry.
    EnterMap(MISSION_MAP_OUTPOST, 1);
    EXPECT_TRUE(hooks->missionIsObserving());
    EXPECT_EQ(links.missionGetMap(), (uint32_t)MISSION_MAP_OUTPOST);
}

// The party's battle list reads the mission client's tournaments: an entry
// of a tournament it does not hold is not listed, the registering entry
// (kind 6) only while the player holds no registration, the entering ones
// (7, 8) only once it does.
TEST_F(WiringTest, BattleEntriesFollowTheMissionClientsTournaments) {
    PartyCliMsgRegister();
    MsgBuilder tournament(368);
    tournament.U32(9).U32(2);
    for (uint32_t field = 3; field <= 23; ++field)
        tournament.U32(field == 23 ? 1 : 0);
    Send(tournament);
    auto entry = [](uint32_t index, uint32_t kind, uint32_t tournamentId) {
        return std::move(MsgBuilder(434).U32(index).U32(kind).Text(L"Ring", 32).U32(5).U32(6).U32(tournamentId));
    };
    Send(entry(1, 6, 9));
    Send(entry(2, 7, 9));
    Send(entry(3, 8, 9));
    Send(entry(4, 2, 9));
    Send(entry(5, 7, 10));  // a tournament the mission client does not hold
    auto listed = [] {
        std::vector<uint32_t> out;
        uint32_t cursor = 0;
        while (const PartyBattleEntry* e = PartyCliBattleGetNext(&cursor))
            out.push_back(e->index);
        return out;
    };
    EXPECT_EQ(listed(), (std::vector<uint32_t>{ 1, 4 }));
    Send(std::move(MsgBuilder(372).U32(9).U32(0).U32(1).Text(L"Ashen Pact", 64)));
    EXPECT_EQ(listed(), (std::vector<uint32_t>{ 2, 3, 4 }));
    Send(std::move(MsgBuilder(373).U32(9).U32(0)));
    EXPECT_EQ(listed(), (std::vector<uint32_t>{ 1, 4 }));
    PartyCliMsgUnregister();
    PartyCliReset();
}

// The program's start-up reaches a character view with a composite model:
// the player's composite, built from the appearance the server sent.
TEST_F(WiringTest, APlayerArrivesWithACompositeModel) {
    EnterMap(MISSION_MAP_OUTPOST);
    PlayerArrives();
    av::CCharAgent* view = AvCharFind(AGENT);
    ASSERT_TRUE(view);
    HModel model = view->GetModel();
    ASSERT_TRUE(model) << TestDrainLog(m_log);
    EXPECT_GE(CpsGetCount(), 1u);
    // The composite's model is the view's: the current composite answers for it.
    CpsSummary summary;
    ASSERT_TRUE(CpsGetSummary(nullptr, &summary));
    EXPECT_EQ(summary.appearance, CharDataAppearanceReplace(0, 3, PROF));

    // The interface's copy of the look: a composite and model of their own.
    HModel     preview = nullptr;
    HComposite previewComposite = nullptr;
    AvCharGetPreviewModel(AGENT, &preview, &previewComposite);
    ASSERT_TRUE(preview && previewComposite);
    EXPECT_NE(preview, model);
    HandleClose(preview);
    HandleClose(previewComposite);
    AvCharGetPreviewModel(AGENT + 1, &preview, &previewComposite);
    EXPECT_FALSE(preview || previewComposite) << "no view";

    // The view goes with the agent; the agent view's stop closes the
    // composite it left, which lives on only as the current one until the
    // composite module's shutdown.
    server->Destroy(AGENT);
    AgentClearAll(true);
    EXPECT_FALSE(AvCharFind(AGENT));
    MainLinksRemove();
    EXPECT_EQ(CpsGetCount(), 1u);
    CpsShutdown();
    EXPECT_EQ(CpsGetCount(), 0u);
}

// The character client's floating gains (experience, faction points) are
// queued on the character's view as its effects.
TEST_F(WiringTest, FloatingGainsAreQueuedOnTheCharactersView) {
    EnterMap(MISSION_MAP_OUTPOST);
    PlayerArrives();
    av::CCharAgent* view = AvCharFind(AGENT);
    ASSERT_TRUE(view);
    const size_t before = EffectCodes(view).size();
    LinksGet<CharCliLinks>().avCharShowExperience(AGENT, 50);
    LinksGet<CharCliLinks>().avCharShowFactionPoints(AGENT, 2, 7);
    LinksGet<CharCliLinks>().avCharShowExperience(AGENT + 1, 50);  // no view: nothing
    EXPECT_EQ(EffectCodes(view).size(), before + 2);
}

// The server's value channels, pools, equipment, tint, reaction and class
// override reach the character's view through the program's own links: each
// as the agent view's own effect, action or stored value.
TEST_F(WiringTest, TheCharacterClientsPresentationsReachTheView) {
    EnterMap(MISSION_MAP_OUTPOST);
    PlayerArrives();
    av::CCharAgent* view = AvCharFind(AGENT);
    ASSERT_TRUE(view);
    auto actions = [view] {
        std::vector<std::pair<int32_t, uint32_t>> out;  // code, second word
        for (av::ActionChar* a = view->m_actionQueue.Head(); a; a = view->m_actionQueue.Next(a))
            out.push_back({a->code, a->p[1]});
        return out;
    };
    const std::vector<int32_t> before = EffectCodes(view);
    auto added = [&] {
        std::vector<int32_t> now = EffectCodes(view);
        return std::vector<int32_t>(now.begin() + (ptrdiff_t)std::min(before.size(), now.size()), now.end());
    };

    Send(std::move(MsgBuilder(158).U32(6).U32(AGENT).U32(12)));  // aura 12 on
    Send(std::move(MsgBuilder(158).U32(36).U32(AGENT).U32(17)));  // level
    Send(std::move(MsgBuilder(158).U32(42).U32(AGENT).U32(480)));  // the health bar's maximum
    Send(std::move(MsgBuilder(161).U32(34).U32(AGENT).F32(0.25f)));  // its fraction
    Send(std::move(MsgBuilder(156).U32(AGENT).F32(0.5f).F32(0.1f)));  // the energy pool
    const std::vector<int32_t> expected = {av::EFFECT_CHAR_AURA, av::EFFECT_CHAR_STAT_MAX, av::EFFECT_CHAR_STAT_SET};
    EXPECT_EQ(added(), expected);
    EXPECT_EQ(AvCharGetLevel(AGENT), 17u);
    EXPECT_EQ(view->m_data->stats[av::AV_CHAR_STAT_HEALTH].maximum, 480u);
    EXPECT_FLOAT_EQ(view->m_dataVisible.stats[av::AV_CHAR_STAT_HEALTH].localValue, 0.25f);
    EXPECT_FLOAT_EQ(view->m_data->stats[av::AV_CHAR_STAT_ENERGY].serverValue, 0.5f);
    EXPECT_FLOAT_EQ(view->m_data->stats[av::AV_CHAR_STAT_ENERGY].serverRate, 0.1f);

    // A slot's item is an equip action of that item; the tint is held back.
    Send(std::move(MsgBuilder(110).U32(AGENT).U32(3).U32(77)));
    const auto queued = actions();
    ASSERT_FALSE(queued.empty());
    EXPECT_EQ(queued.back(), std::make_pair((int32_t)av::ACTION_CHAR_EQUIP, 77u));
    Send(std::move(MsgBuilder(71).U32(AGENT).U32(0)));
    EXPECT_TRUE(view->m_viewFlags & 0x1000);
    Send(std::move(MsgBuilder(71).U32(AGENT).U32(1)));
    EXPECT_FALSE(view->m_viewFlags & 0x1000);

    // The class override shows the monster's class, and its end the player's again.
    const uint32_t own = view->m_classWord;
    Send(std::move(MsgBuilder(173).U32(AGENT).U32(4)));
    EXPECT_EQ(view->m_classWord, CHAR_CLASS_MONSTER_BASE + 4);
    Send(std::move(MsgBuilder(173).U32(AGENT).U32(0)));
    EXPECT_EQ(view->m_classWord, own);

    // An agent without a view: nothing asserts, the equipment is dropped.
    const auto before2 = actions();
    CharAvOp part = {CHAR_AV_SET_PART, AGENT + 5, {2, 77}, {}};
    LinksGet<CharCliLinks>().avCharOp(part);
    CharAvOp timing = {CHAR_AV_ATTACK_TIMING, AGENT, {}, {0.0f, 1.0f}};  // a zero interval is refused
    LinksGet<CharCliLinks>().avCharOp(timing);
    EXPECT_FLOAT_EQ(view->m_attackInterval, 0.0f);
    timing.value[0] = 1.5f;
    LinksGet<CharCliLinks>().avCharOp(timing);
    EXPECT_FLOAT_EQ(view->m_attackInterval, 1.5f);
    EXPECT_EQ(actions(), before2);
}

// The cinematic client's character and post-processing links are the agent
// view's and post-processing's own entries, none a stand-in that does nothing.
TEST_F(WiringTest, TheCinematicLinksReachTheAgentViewAndPostProcessing) {
    const CinematicCliLinks& links = LinksProgram<CinematicCliLinks>();
    EXPECT_EQ(links.avAttachSound, &AvAttachSound);
    EXPECT_EQ(links.avReleaseSounds, &AvReleaseSounds);
    EXPECT_EQ(links.avSetHeldItems, &AvSetHeldItems);
    EXPECT_EQ(links.avPlaySequence, &AvDeformerStart);
    EXPECT_EQ(links.avStopSequence, &AvDeformerStop);
    EXPECT_EQ(links.avSetSequenceValue, &AvDeformerWeight);
    EXPECT_EQ(links.ppBeginTransition, &PostProcBeginTransition);
    EXPECT_EQ(links.ppSetRange, &PostProcSetRange);

    // A strength set by a script stands at once.
    PostProcState state;
    links.ppSetEffectStrength(0.5f);
    PostProcUpdate(0.1f);
    PostProcGetState(&state);
    EXPECT_FLOAT_EQ(state.strength, 0.5f);
    links.ppSetEffectStrength(0);
    PostProcUpdate(0.1f);
    PostProcGetState(&state);
    EXPECT_EQ(state.strength, 0.0f);
    PostProcResetEffects();
}

// The agents of the program's own definitions: no visibility radii, so no
// pair-state storage even at the largest id the server may use; nothing
// bound; the passes look at the agents around them; and every one leaves.
TEST_F(WiringTest, TheProgramsAgentsHaveNoVisibilityRadiiOrPairStates) {
    agt::FakeMap map;  // a flat world to walk on
    const AgentId ids[] = {20, 21, 22, 23, 24, AGENT_ID_LIMIT - 1};
    const AgentDef defs[] = {1, 2, 3, 4, 5, 1};
    for (unsigned i = 0; i < 6; ++i) {
        AgentMsgCreate m = agt::Scripter::Standing(ids[i], 1000.0f + 100.0f * (float)i, 1000.0f);
        m.agentDef = defs[i];
        server->Create(m);
    }
    const AgentId walker = ids[5];
    server->Move(walker, 900.0f, 1000.0f);
    server->Advance(50);
    AgentAdvance(50);

    for (uint32_t w = 0; w < AGENT_WORLDS; ++w) {
        const AgentWorld& world = IAgent::Ctx()->world[w];
        for (AgentId id : ids) {
            const CAgent* agent = IAgent::Find(w, id);
            ASSERT_TRUE(agent) << id;
            EXPECT_EQ(agent->m_visibilityRadiusCount, 0u) << id;
            EXPECT_EQ(agent->m_visibilityRadius[0], 0.0f) << id;
            EXPECT_TRUE(agent->m_rect[1] == agent->m_rect[0]) << "link 1 holds the body without radii: " << id;
            EXPECT_EQ(agent->m_bindSourceArray.Count(), 0u) << id;
            EXPECT_EQ(agent->m_bindTarget, 0u) << id;
            EXPECT_EQ(IAgent::PairStateGet(world, walker, id), 0u);
            EXPECT_EQ(IAgent::PairStateGet(world, id, walker), 0u);
        }
        EXPECT_EQ(world.pairStates.words.Count(), 0u) << "world " << w;
        EXPECT_FALSE(world.pairStates.next) << "world " << w;
    }
    // The walker's collision pass looked at the agents in its cells.
    const CAgent* moving = IAgent::Find(WORLD_SYNC, walker);
    ASSERT_TRUE(moving->IsMoving());
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_TRUE(moving->m_workingSet.Test(ids[i])) << ids[i];
    EXPECT_FALSE(moving->m_workingSet.Test(walker));

    for (AgentId id : ids)
        server->Destroy(id);
    for (AgentId id : ids)
        EXPECT_FALSE(AgentIsValid(id)) << id;
}

}  // namespace wiring_test
