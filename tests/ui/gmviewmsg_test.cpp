// The game view's in-game UI messages: each subscribed message with a
// payload built from the message table's structs, through the frame
// system's broadcast to the view the Game frame makes, and what it asks of
// the camera, post-processing and the chat print (recorded), or what it
// does to the view's children and preferences.
#include "uiharness.h"

#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frameint.h"
#include "engine/text/codedstr.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/game/controls/gmctlcredits.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/const/constskill.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/item/cli/itclictx.h"
#include "vx/mission/mscli.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/agenttext/agenttext.h"
#include "vx/ui/game/book/bkint.h"
#include "vx/ui/game/gmcamint.h"
#include "vx/ui/game/gmcontext.h"
#include "vx/ui/game/gmherocommander.h"
#include "vx/ui/game/gmpetcommander.h"
#include "vx/ui/game/party/ptwindows.h"
#include "engine/controls/ctlview.h"
#include "vx/ui/game/gmagentdlg.h"
#include "vx/ui/game/gmnpcspeech.h"
#include "vx/const/const.h"
#include "vx/const/constmission.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/game/gmviewmsgint.h"
#include "vx/ui/game/hud/gmhelpguide.h"
#include "vx/ui/uigame.h"

#include <math.h>

#include <string>
#include <vector>

namespace gmviewmsg_test {

std::vector<std::string> s_calls;

std::string F(float v) {
    char buffer[32];
    snprintf(buffer, sizeof(buffer), "%g", (double)v);
    return buffer;
}
void Note(const std::string& line) { s_calls.push_back(line); }

// The world the handlers read: agent 1 controlled at the origin, agent 2 a
// hundred units east, agent 99 gone.
struct World {
    static inline bool     ppEnabled = true;
    static inline bool     gameMaster = false;
    static inline int32_t  freePoints = 0, totalPoints = 0;
    static inline uint32_t mapWorld = 2, mapFlags = 0, mapType = 0;
    static inline uint32_t collectMask = 0;
    static inline bool     partyMayStart = false;
};

// Items 10 to 17 by their flags (item 10 has the formula no kit takes, 20
// is an identify kit); others are not held.
struct Items {
    static const ItemData* Get(uint32_t item) {
        static const ItemData items[] = {
            {0, 0, 0, 0, 0, 0},        {0, 0, 0, 0, 0, 0x100},      {0, 0, 0, 0, 0, 0x1000 | 0x4000000},
            {0, 0, 0, 0, 0, 0},        {0, 0, 0, 0, 0, 0x800000},   {0, 0, 0, 0, 0, 0x20000},
            {0, 0, 0, 0, 0, 0x800000}, {0, 0, 0, 0, 0, 0},
        };
        static const ItemData kit = {0, 3, 0, 0, 0, 0};
        return item == 20 ? &kit : item >= 10 && item < 18 ? &items[item - 10] : nullptr;
    }
};

GmViewMsgLinks Recording() {
    GmViewMsgLinks l = LinksProgram<GmViewMsgLinks>();
    l.camShake = [](float a, float s) { Note("cam shake " + F(a) + " " + F(s)); };
    l.camShakeSpline = [](float a, float p, float s) { Note("cam spline " + F(a) + " " + F(p) + " " + F(s)); };
    l.camAddEffect = [](const GmCamEffect& e) {
        Note("cam effect+ " + std::to_string(e.skillId) + " " + std::to_string(e.value) + " " +
             std::to_string(e.effectId));
    };
    l.camRemoveEffect = [](uint32_t id) { Note("cam effect- " + std::to_string(id)); };
    l.camSetAgent = [](AgentId a) { Note("cam agent " + std::to_string(a)); };
    l.camOnAgentRemoved = [](AgentId a) { Note("cam forget " + std::to_string(a)); };
    l.camSetMarker = [](uint32_t m) { Note("cam marker " + std::to_string(m)); };
    l.camSetMode = [](uint32_t mode, uint32_t v) { Note("cam mode " + std::to_string(mode) + " " + std::to_string(v)); };
    l.ppIsEnabled = [] { return World::ppEnabled; };
    l.ppSetStrength = [](float s) { Note("pp strength " + F(s)); };
    l.ppRampStrength = [](float s) { Note("pp ramp " + F(s)); };
    l.ppSetRange = [](float lo, float hi) { Note("pp range " + F(lo) + " " + F(hi)); };
    l.ppSetTint = [](float a, const uint8_t c[3], float b) {
        Note("pp tint " + F(a) + " " + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) +
             " " + F(b));
    };
    l.ppSetGlow = [](float a, float b, float c) { Note("pp glow " + F(a) + " " + F(b) + " " + F(c)); };
    l.chatPrint = [](uint32_t channel, const wchar_t* coded) {
        Note("chat " + std::to_string(channel) + " " + game::CodedTree(coded));
        return true;
    };
    l.avValidate = [](AgentId a) { return a == 1 || a == 2; };
    l.avCollect = [](uint32_t mask, TArray<AgentId>* ids) {
        World::collectMask = mask;
        ids->Add(1);
        ids->Add(2);
    };
    l.avGetPosition = [](Vec3* out, AgentId a) { *out = {a == 2 ? 100.0f : 0.0f, 0, 0}; };
    l.avGetControlled = [] { return (AgentId)1; };
    l.avShowAll = [](bool show) { Note(show ? "av show" : "av hide"); };
    l.agentGetName = [](AgentId) -> const wchar_t* { return TextEncode(700); };
    l.playerGetCharName = [](uint32_t player) -> const wchar_t* { return player == 8 ? L"Orla Venn" : nullptr; };
    l.missionGetPlayerId = [] { return 3u; };
    l.playerGetAgent = [](uint32_t player) -> AgentId { return player == 8 ? 2 : 0; };
    l.friendMet = [](const wchar_t* name, uint32_t category) {
        Note("met " + game::Narrow(name) + " " + std::to_string(category));
    };
    l.itemSalvageConfirm = [] { Note("salvage confirm"); };
    l.attribGetFree = [](AgentId) { return World::freePoints; };
    l.attribGetTotal = [](AgentId) { return World::totalPoints; };
    l.missionGetMapFlags = [] { return World::mapFlags; };
    l.missionGetMapWorld = [] { return World::mapWorld; };
    l.missionGetMap = [] { return MISSION_MAP_OUTPOST; };
    l.missionIsGameMaster = [] { return World::gameMaster; };
    l.iconRelease = [](uint32_t item) { Note("icon release " + std::to_string(item)); };
    l.iconInvalidate = [](uint32_t item) { Note("icon invalidate " + std::to_string(item)); };
    l.avGetPlayer = [](AgentId a) { return a == 2 ? 8u : a == 1 ? 5u : 0u; };
    l.tradeRequest = [](uint32_t player) {
        Note("trade request " + std::to_string(player));
        return true;
    };
    l.tradeCancel = [] {
        Note("trade cancel");
        return true;
    };
    l.itemGetData = [](uint32_t item) { return Items::Get(item); };
    l.itemGetFormula = [](uint32_t item) { return item == 10 ? 1498u : 0u; };
    l.itemGetName = [](uint32_t item) { return TextEncode(800 + item); };
    l.itemSalvageCancel = [] { Note("salvage cancel"); };
    l.itemSalvageProceed = [] { Note("salvage proceed"); };
    l.missionGetMapType = [] { return World::mapType; };
    l.partyHasPlayer = [](uint32_t player) { return player == 8; };
    l.partyGetFlag7 = [] { return World::partyMayStart; };
    return l;
}

// Chat lines other windows hear.
int32_t ChatSpy(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == UI_MSG_CHAT_LINE) {
        const UiMsgChatLine* m = (const UiMsgChatLine*)payload;
        Note("line " + std::to_string(m->channel) + " " + game::CodedTree(m->codedText));
    }
    if (hdr->msgId == UI_MSG_MISSION_TEXT)
        Note("notify " + game::CodedTree((const wchar_t*)payload));
    return FrameDefProc(hdr, payload, reply);
}

GmViewLinks ViewLinks() {
    GmViewLinks links = uih::GameMapViewLinks();
    links.avGetControlled = [] { return (AgentId)1; };
    links.petOfOwner = [](AgentId owner) -> AgentId { return owner == 1 ? 40 : owner == 20 ? 41 : 0; };
    // Heroes 4, 5 and 6 are agents 20, 22 and 21.
    links.heroGetAgent = [](uint32_t hero) -> AgentId { return hero == 4 ? 20 : hero == 5 ? 22 : hero == 6 ? 21 : 0; };
    links.avSelectSetHover = [](AgentId agent) { Note("hover " + std::to_string(agent)); };
    return links;
}

class GmViewMsgTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        PrefResetForTest();
        PrefInitialize();
        s_calls.clear();
        World::ppEnabled = true;
        World::gameMaster = false;
        World::freePoints = World::totalPoints = 0;
        World::mapWorld = 2;
        World::mapFlags = 0;
        World::mapType = 0;
        m_view = ViewLinks();
        m_viewSwap = new TLinksSwap<GmViewLinks>(m_view);
        m_msg = Recording();
        m_msgSwap = new TLinksSwap<GmViewMsgLinks>(m_msg);
        view = FrameCreate(0, 0, UI_GAME_CHILD_VIEW, UiGameChildProc(UI_GAME_CHILD_VIEW), 0, nullptr);
        ASSERT_TRUE(view);
        FrameSetRect(view, {0, 0}, {1024, 768});
        spy = FrameCreate(0, 0, 0, ChatSpy, 0, nullptr);
        FrameMsgSubscribe(spy, UI_MSG_CHAT_LINE);
        FrameMsgSubscribe(spy, UI_MSG_MISSION_TEXT);
        Pass();
        s_calls.clear();
    }
    void TearDown() override {
        FrameDestroy(spy);
        if (view)
            FrameDestroy(view);
        Pass();
        delete m_msgSwap;
        delete m_viewSwap;
        PrefResetForTest();
        UiWindowTest::TearDown();
    }
    std::string Take() {
        std::string out;
        for (const std::string& s : s_calls)
            out += (out.empty() ? "" : " | ") + s;
        s_calls.clear();
        return out;
    }

    FrameId     view = 0, spy = 0;
    GmViewLinks m_view = {};

private:
    TLinksSwap<GmViewLinks>*    m_viewSwap = nullptr;
    GmViewMsgLinks              m_msg = {};
    TLinksSwap<GmViewMsgLinks>* m_msgSwap = nullptr;
};

// One row a message: its payload and what the view asked for.  Refused
// server values are logged and change nothing.
TEST_F(GmViewMsgTest, EachMessageToItsEffect) {
    static const CharBuffTarget buff = {10, 2, 30, 0, 0, 0};
    static const UiMsgAgent agent7 = {7}, agent9 = {9};
    static const UiMsgEffectAdded ownEffect = {1, &buff}, otherEffect = {2, &buff};
    static const UiMsgBuff effectGone = {30};
    static const UiMsgMarkerFollowed marker = {4, 0, 0, {}};
    static const UiMsgCinematicValues shake = {2, 3};
    static const UiMsgCameraEffect spline = {1, 2, 3};
    static const UiMsgAgentPulse pulse = {1, 2, 2}, pulseGone = {1, 2, 99}, pulseSpent = {0.3f, 2, 2};
    static const UiMsgViewPosition at = {1, 2, 100, 0, 0, 0}, farPoint = {1, 2, 1000, 0, 0, 0};
    static const CharHeroActive mode1 = {4, 2, 0, 1, {}, 0}, mode3 = {4, 2, 0, 3, {}, 0};
    static const UiMsgAccountFeature feature = {132, 1, 0};
    static const UiMsgPartyCode notice = {5, nullptr};
    static const UiMsgBagItem bagItem = {1, 5, 0, 0};
    static const UiMsgItem item6 = {6}, item7 = {7};
    static const UiMsgCinematicStart cinematic = {1};
    static const PartyPlayer other = {8, 0, 0}, own = {3, 0, 0}, unknown = {9, 0, 0};
    static const UiMsgPartyPlayer addOther = {1, &other}, addOwn = {1, &own}, addUnknown = {1, &unknown};
    static const UiMsgSearch search = {77};
    UiMsgPartyCode partyNotice = notice;
    partyNotice.codedText = TextEncode(812);
    const struct {
        const char* what;
        uint32_t    msgId;
        const void* payload;
        std::string expected;
    } rows[] = {
        {"agent removed", UI_MSG_AGENT_REMOVED, &agent7, "cam forget 7"},
        {"camera follows", UI_MSG_CONTROLLED_AGENT_CHANGED, &agent9, "cam agent 9"},
        {"own effect", UI_MSG_EFFECT_ADDED, &ownEffect, "cam effect+ 10 2 30"},
        {"another's effect", UI_MSG_EFFECT_ADDED, &otherEffect, ""},
        {"effect gone", UI_MSG_EFFECT_REMOVED, &effectGone, "cam effect- 30"},
        {"marker", UI_MSG_MARKER_FOLLOWED, &marker, "cam marker 4"},
        {"shake", UI_MSG_CINEMATIC_VALUES, &shake, "cam shake 2 3"},
        {"spline shake", UI_MSG_CAMERA_EFFECT_START, &spline, "cam spline 1 2 3"},
        {"shake 100 away", UI_MSG_AGENT_PULSE, &pulse, "cam shake 0.68 2"},
        {"shake from a gone agent", UI_MSG_AGENT_PULSE, &pulseGone, ""},
        {"shake spent by distance", UI_MSG_AGENT_PULSE, &pulseSpent, ""},
        {"shake at a point", UI_MSG_VIEW_POSITION, &at, "cam shake 0.68 2"},
        {"shake at a far point", UI_MSG_VIEW_POSITION, &farPoint, ""},
        {"hero behaviour 1", UI_MSG_HERO_AI_MODE_CHANGED, &mode1,
         "chat 11 1643(c1=700,c2=56360)"},
        {"hero behaviour 3", UI_MSG_HERO_AI_MODE_CHANGED, &mode3, ""},
        {"feature past the table", UI_MSG_ACCOUNT_UNLOCK_CHANGED, &feature, ""},
        {"party notice", UI_MSG_PARTY_NOTICE, &partyNotice, "chat 7 812"},
        {"bag item removed", UI_MSG_BAG_ITEM_REMOVED, &bagItem, "icon release 5"},
        {"item destroyed", UI_MSG_ITEM_DESTROYED, &item6, "icon release 6"},
        {"item changed", UI_MSG_ITEM_CHANGED, &item7, "icon invalidate 7"},
        {"own death", UI_MSG_OWN_AGENT_DIED, nullptr, "cam mode 1 1 | pp tint 0 0,0,0 0.4 | pp ramp 4"},
        {"own rising", UI_MSG_OWN_AGENT_RISEN, nullptr, "cam mode 1 0 | pp strength 1"},
        {"examine, not a game master", UI_MSG_EXAMINE_TOGGLE, nullptr, ""},
        {"party member met", UI_MSG_PARTY_PLAYER_ADD, &addOther, "met Orla Venn 3"},
        {"own player joins", UI_MSG_PARTY_PLAYER_ADD, &addOwn, ""},
        {"unknown player joins", UI_MSG_PARTY_PLAYER_ADD, &addUnknown, ""},
        {"search request for an unknown search", UI_MSG_PARTY_SEARCH_REQUEST_IN, &search, ""},
        {"salvage confirmed", UI_MSG_ITEM_NOTICE_357, nullptr, "salvage confirm"},
        {"cinematic start", UI_MSG_CINEMATIC_START, &cinematic, "cam mode 0 1 | av hide"},
        {"cinematic end", UI_MSG_CINEMATIC_END, nullptr, "cam mode 0 0 | av show"},
    };
    for (const auto& row : rows) {
        FrameMsgBroadcast(row.msgId, row.payload, nullptr);
        EXPECT_EQ(Take(), row.expected) << row.what;
    }

    World::gameMaster = true;
    FrameMsgBroadcast(UI_MSG_EXAMINE_TOGGLE, nullptr, nullptr);
    FrameMsgBroadcast(UI_MSG_EXAMINE_TOGGLE, nullptr, nullptr);
    EXPECT_EQ(Take(), "chat 10 'Examine mode enabled.' | chat 10 'Examine mode disabled.'");
    // Losing the privileges ends examine mode: the next toggle enables it again.
    FrameMsgBroadcast(UI_MSG_EXAMINE_TOGGLE, nullptr, nullptr);
    World::gameMaster = false;
    UiMsgBroadcast<UI_MSG_MISSION_PRIVILEGES>();
    World::gameMaster = true;
    FrameMsgBroadcast(UI_MSG_EXAMINE_TOGGLE, nullptr, nullptr);
    EXPECT_EQ(Take(), "chat 10 'Examine mode enabled.' | chat 10 'Examine mode enabled.'");

    // A window's hover: the view's outside highlight and the agent view's hover.
    const UiMsgAgent hovered = {7}, none = {0};
    UiMsgBroadcast<UI_MSG_AGENT_HOVER>(&hovered);
    EXPECT_EQ(Take(), "hover 7");
    EXPECT_TRUE(GmViewFlagsChange(0, 0) & 0x2);
    UiMsgBroadcast<UI_MSG_AGENT_HOVER>(&none);
    EXPECT_EQ(Take(), "");
    EXPECT_FALSE(GmViewFlagsChange(0, 0) & 0x2);

    uint32_t suppressed = 7;
    UiMsgBroadcast<UI_MSG_QUERY_ACTIONS_SUPPRESSED>((const UiMsgNone*)nullptr, &suppressed);
    EXPECT_EQ(suppressed, 0u);
}

// The skill trace names the agent (text 3 when it is not valid), the word of
// the message and the skill, on channel 5; only while it is on.
TEST_F(GmViewMsgTest, SkillTraceLines) {
    const UiMsgAgentSkill used = {2, 1}, gone = {99, 1};
    FrameMsgBroadcast(0x10000024, &used, nullptr);
    EXPECT_EQ(Take(), "") << "off";
    GmViewMsgTraceEnable(view, true);
    FrameMsgBroadcast(0x10000024, &used, nullptr);
    FrameMsgBroadcast(0x10000027, &gone, nullptr);
    const std::string skill = std::to_string(ConstSkillGet(1)->nameText);
    EXPECT_EQ(Take(), "line 5 700 + ' executed ' + " + skill + " | line 5 3 + ' is warming up ' + " + skill);
    GmViewMsgTraceEnable(view, false);
    FrameMsgBroadcast(0x10000023, &used, nullptr);
    EXPECT_EQ(Take(), "");
}

// Screen effects of every kind at strength 0.5 and 1 by the presets; 0
// resets the strength; nothing without post-processing or past the kinds.
TEST_F(GmViewMsgTest, ScreenEffects) {
    const struct {
        uint32_t kind;
        float    strength, low, high, tint, glow, spread, falloff;
    } rows[] = {
        {0, 0.5f, 0.3f, 1.005f, 0.375f, 0.0075f, 3.4f, 2.0f},
        {0, 1.0f, 0.6f, 1.01f, 0.75f, 0.015f, 3.4f, 2.0f},
        {1, 0.5f, 0.2f, 1.005f, 0.0f, 0.01f, 0.7576f, 1.0f},
        {1, 1.0f, 0.8f, 1.02f, 0.0f, 0.04f, 0.7576f, 1.0f},
        {2, 0.5f, 0.15f, 1.0025f, 0.25f, 0.0025f, 2.5757f, 0.5f},
        {2, 1.0f, 0.6f, 1.01f, 1.0f, 0.01f, 2.5757f, 0.5f},
        {3, 0.5f, 0.15f, 1.0025f, 0.25f, 0.0025f, 1.7575f, 0.5f},
        {3, 1.0f, 0.6f, 1.01f, 1.0f, 0.01f, 1.7575f, 0.5f},
        {4, 0.5f, 0.2f, 1.005f, 0.25f, 0.01f, 1.2f, 2.0f},
        {4, 1.0f, 0.8f, 1.02f, 1.0f, 0.04f, 1.2f, 2.0f},
        {5, 0.5f, 0.225f, 1.01f, 0.0f, 0.01f, 0.7576f, 1.0f},
        {5, 1.0f, 0.9f, 1.04f, 0.0f, 0.04f, 0.7576f, 1.0f},
        {6, 0.5f, 0.175f, 1.01f, 0.1875f, 0.005f, 1.6f, 1.0f},
        {6, 1.0f, 0.7f, 1.04f, 0.75f, 0.02f, 1.6f, 1.0f},
        {7, 0.5f, 0.15f, 1.0025f, 0.25f, 0.0025f, 0.7576f, 0.5f},
        {7, 1.0f, 0.6f, 1.01f, 1.0f, 0.01f, 0.7576f, 0.5f},
    };
    const char* colors[] = {"0,92,255",    "255,255,255", "67,149,0",    "120,120,252",
                            "28,240,248",  "255,255,255", "18,95,237",   "67,149,0"};
    for (const auto& row : rows) {
        const UiMsgScreenEffect m = {row.strength, row.kind};
        UiMsgBroadcast<UI_MSG_SCREEN_EFFECT>(&m);
        EXPECT_EQ(Take(), "pp range " + F(row.low) + " " + F(row.high) + " | pp tint " + F(row.tint) + " " +
                              colors[row.kind] + " 1 | pp glow " + F(row.glow) + " " + F(row.spread) + " " +
                              F(row.falloff) + " | pp ramp 1")
            << row.kind << " " << row.strength;
    }
    const UiMsgScreenEffect reset = {0, 3}, past = {1, 8};
    UiMsgBroadcast<UI_MSG_SCREEN_EFFECT>(&reset);
    EXPECT_EQ(Take(), "pp strength 1");
    UiMsgBroadcast<UI_MSG_SCREEN_EFFECT>(&past);
    EXPECT_EQ(Take(), "");
    World::ppEnabled = false;
    const UiMsgScreenEffect one = {1, 1};
    UiMsgBroadcast<UI_MSG_SCREEN_EFFECT>(&one);
    EXPECT_EQ(Take(), "");
}

// Ten free of eighteen points reminds on channel 11 with the free count and
// the attribute key's name; nine free, or not more than half, is quiet.
TEST_F(GmViewMsgTest, FreePointsReminder) {
    const struct {
        int32_t freePoints, total;
        bool    reminds;
    } rows[] = {{10, 18, true}, {9, 18, false}, {10, 20, false}, {11, 20, true}};
    CharHeroActive hero = {};
    hero.hero = 4;
    hero.agent = 2;
    for (const auto& row : rows) {
        World::freePoints = row.freePoints;
        World::totalPoints = row.total;
        UiMsgBroadcast<UI_MSG_HERO_ACTIVATED>(&hero);
        const std::string line = Take();
        if (row.reminds)
            EXPECT_EQ(line.rfind("chat 11 1643(c1=700,c2=56362(n1=" + std::to_string(row.freePoints) + ",c2=", 0), 0u)
                << line;
        else
            EXPECT_EQ(line, "") << row.freePoints << " of " << row.total;
    }
}

// Channel 7 lines become the error line (child 4): a second replaces the
// first, and the view's timer fades it away.
TEST_F(GmViewMsgTest, ErrorLineReplacedAndFaded) {
    const UiMsgChatLine first = {7, TextEncode(811)}, second = {7, TextEncode(812)}, other = {3, TextEncode(813)};
    UiMsgBroadcast<UI_MSG_CHAT_LINE>(&other);
    EXPECT_FALSE(FrameGetChild(view, GMVIEW_CHILD_ERROR));
    UiMsgBroadcast<UI_MSG_CHAT_LINE>(&first);
    UiMsgBroadcast<UI_MSG_CHAT_LINE>(&second);
    Pass();
    const FrameId line = FrameGetChild(view, GMVIEW_CHILD_ERROR);
    ASSERT_TRUE(line);
    unsigned lines = 0;
    for (FrameId c = FrameGetRelation(view, 1, 0); c; c = FrameGetRelation(view, 5, c))
        lines += FrameGetChildCode(c) == GMVIEW_CHILD_ERROR;
    EXPECT_EQ(lines, 1u);
    TArray<wchar_t> coded;
    CtlTextGetCodedText(line, &coded);
    EXPECT_EQ(game::CodedTree(coded.Ptr()), "812");
    EXPECT_EQ(CtlTextGetColor(line), 0xFFFC423Bu);
    for (int i = 0; i < 30; ++i)
        Pass(100);
    EXPECT_FALSE(FrameGetChild(view, GMVIEW_CHILD_ERROR));
}

// Preference changes reach the view's flags and the camera; the first
// pickup outside world 1 only clears its reminder.
TEST_F(GmViewMsgTest, PreferencesAndFirstPickup) {
    const uint32_t before = GmViewFlagsChange(0, 0);
    PrefSetFlag(21, 0);
    EXPECT_TRUE(GmViewFlagsChange(0, 0) & 0x80) << "select only";
    PrefSetFlag(21, 1);
    EXPECT_FALSE(GmViewFlagsChange(0, 0) & 0x80);
    PrefSetFlag(23, 0);
    EXPECT_TRUE(GmViewFlagsChange(0, 0) & 0x400) << "no ground walk";
    PrefSetFlag(23, 1);
    EXPECT_EQ(GmViewFlagsChange(0, 0), before);

    PrefSetFlag(48, 1);
    const UiMsgItem item = {3};
    UiMsgBroadcast<UI_MSG_ITEM_PICKED_UP>(&item);
    EXPECT_EQ(PrefGetFlag(48), 0u);
    EXPECT_EQ(Take(), "");
}

// The customisation page's question: the placed children of this view.
TEST_F(GmViewMsgTest, CustomizeAnswer) {
    UiMsgCustomizeWindows reply = {};
    UiMsgBroadcast<UI_MSG_CUSTOMIZE_WINDOWS>((const UiMsgNone*)nullptr, &reply);
    EXPECT_EQ(reply.parent, view);
    EXPECT_EQ(reply.firstFreeCode, GMVIEW_CHILDREN_DIRECT);
    ASSERT_GT(reply.count, 10u);
    EXPECT_EQ(reply.windows[0].childCode, 11);
    EXPECT_EQ(reply.windows[0].flags, UI_CUSTOMIZE_WINDOW_UNLISTED) << "the bundle is always shown";
}

}  // namespace gmviewmsg_test

namespace gmviewmsg_test {

// A character (agent 1) standing at the origin for the real camera.
GmCamLinks Standing() {
    GmCamLinks cam = LinksProgram<GmCamLinks>();
    cam.avValidate = [](AgentId agent) { return agent == 1; };
    cam.avGetPosition = [](Vec3* out, AgentId) { *out = {0, 0, 0}; };
    cam.avGetHeight = [](AgentId) { return 90.0f; };
    cam.avGetFacing = [](Vec2* out, AgentId) { *out = {1, 0}; };
    cam.avGetFlags = [](AgentId) { return 0u; };
    cam.avIsDead = [](AgentId) { return false; };
    cam.avGetControlled = [] { return (AgentId)1; };
    cam.avSetOpacity = [](AgentId, uint8_t) {};
    return cam;
}

class GmViewMsgProgramTest : public GmViewMsgTest {
protected:
    void SetUp() override {
        GmViewMsgTest::SetUp();
        m_program = new TLinksSwap<GmViewMsgLinks>(LinksProgram<GmViewMsgLinks>());
        m_cam = Standing();
        m_camSwap = new TLinksSwap<GmCamLinks>(m_cam);
        GmCamReset();
        GmCamSetAgent(1);
        float eye[3], target[3], fov;
        GmCamUpdate(0.016f, eye, target, &fov);
    }
    void TearDown() override {
        delete m_camSwap;
        delete m_program;
        GmViewMsgTest::TearDown();
    }

private:
    TLinksSwap<GmViewMsgLinks>* m_program = nullptr;
    GmCamLinks                  m_cam = {};
    TLinksSwap<GmCamLinks>*     m_camSwap = nullptr;
};

// Through the program's rows: the cinematic's camera question, asked as the
// cinematic client asks it, gets the game camera's view; a cinematic hides
// the heads-up children and the agents and gives them back at its end.
TEST_F(GmViewMsgProgramTest, CameraQueryAndCinematicThroughTheProgram) {
    float position[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF}, fov = HUGE_VALF;
    float lookAt[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF};
    UiMsgCameraQuery query = {position, &fov, lookAt};
    UiMsgBroadcast<UI_MSG_CAMERA_QUERY>(&query);
    float eye[3], target[3], camFov;
    GmCamGetView(eye, target, &camFov);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(position[i], eye[i]);
        EXPECT_EQ(lookAt[i], target[i]);
    }
    EXPECT_EQ(fov, camFov);
    EXPECT_TRUE(isfinite(position[0]) && fov > 0);

    const FrameId chat = FrameGetChild(view, GMVIEW_CHILD_CHAT);
    ASSERT_TRUE(chat);
    const bool chatShown = FrameIsShown(chat);
    const UiMsgCinematicStart start = {1};
    UiMsgBroadcast<UI_MSG_CINEMATIC_START>(&start);
    EXPECT_EQ(GmCamGetMode(GMCAM_MODE_CINEMATIC), 1u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(view, GMVIEW_CHILD_START_MENU)));
    EXPECT_FALSE(FrameIsShown(chat));
    EXPECT_EQ(record.Take("agents"), std::vector<std::string>{"agents hide"});
    UiMsgBroadcast<UI_MSG_CINEMATIC_END>();
    EXPECT_EQ(GmCamGetMode(GMCAM_MODE_CINEMATIC), 0u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(view, GMVIEW_CHILD_START_MENU)));
    EXPECT_EQ(FrameIsShown(chat), chatShown);
    EXPECT_EQ(record.Take("agents"), std::vector<std::string>{"agents show"});
}

}  // namespace gmviewmsg_test

namespace gmviewmsg_test {

// The template dialogs by kind: opened once (a second open is logged and
// ignored), asked about, closed (a close of one not open or of a kind past
// the table is logged and ignored); a chat link's request opens the code
// dialog of its type again with its record.  The conversation opens for its agent and closes on an
// empty text.
TEST_F(GmViewMsgTest, TemplateAndConversationDialogs) {
    auto open = [&](uint32_t kind) { return FrameGetChild(view, (int32_t)(GmViewTemplateDialog(kind) + GMVIEW_DLG_CODE)); };
    const UiMsgTemplateOpen manage = {0, 1};
    UiMsgBroadcast<UI_MSG_TEMPLATE_MANAGE_OPEN>(&manage);
    const FrameId first = open(4);
    ASSERT_TRUE(first);
    UiMsgBroadcast<UI_MSG_TEMPLATE_MANAGE_OPEN>(&manage);
    EXPECT_EQ(open(4), first) << "left as it was";
    uint32_t shown = 0;
    const UiMsgValue four = {4}, past = {9};
    UiMsgBroadcast<UI_MSG_TEMPLATE_QUERY_OPEN>(&four, &shown);
    EXPECT_EQ(shown, 1u);
    UiMsgBroadcast<UI_MSG_TEMPLATE_CLOSE>(&four);
    EXPECT_FALSE(open(4));
    UiMsgBroadcast<UI_MSG_TEMPLATE_CLOSE>(&four);
    UiMsgBroadcast<UI_MSG_TEMPLATE_CLOSE>(&past);
    UiMsgBroadcast<UI_MSG_TEMPLATE_QUERY_OPEN>(&four, &shown);
    EXPECT_EQ(shown, 0u);

    const UiMsgTemplateOpen load = {1, 2};
    UiMsgBroadcast<UI_MSG_TEMPLATE_LOAD_OPEN>(&load);
    EXPECT_TRUE(open(2)) << "equipment loading, outside a game map";

    const UiMsgTemplateRequest request = {0, 0, L"OgAA", L"Storm"};
    UiMsgBroadcast<UI_MSG_TEMPLATE_REQUEST>(&request);
    const FrameId skill = open(1);
    EXPECT_TRUE(skill) << "a skill code opens the skill code dialog";
    EXPECT_FALSE(open(0));
    UiMsgBroadcast<UI_MSG_TEMPLATE_REQUEST>(&request);
    EXPECT_TRUE(open(1));
    const UiMsgTemplateRequest gear = {0, 1, L"PkJA", L"Gear"};
    UiMsgBroadcast<UI_MSG_TEMPLATE_REQUEST>(&gear);
    EXPECT_TRUE(open(0)) << "an equipment code opens the equipment code dialog";

    const UiMsgNpcDialogText talk = {1, 2, TextEncode(900)}, done = {1, 2, nullptr};
    UiMsgBroadcast<UI_MSG_NPC_DIALOG_TEXT>(&talk);
    EXPECT_TRUE(FrameGetChild(view, GMVIEW_DLG_NPC_INTERACT + GMVIEW_DLG_CODE));
    EXPECT_EQ(GmViewGetState().dialogTarget, 2u);
    UiMsgBroadcast<UI_MSG_NPC_DIALOG_TEXT>(&done);
    EXPECT_FALSE(FrameGetChild(view, GMVIEW_DLG_NPC_INTERACT + GMVIEW_DLG_CODE));
}

}  // namespace gmviewmsg_test

namespace gmviewmsg_test {

// Speech bubbles over agents: a new line replaces the agent's bubble; chat
// lines on channels 1 and 11 (and a player's on 3) get one over their
// speaker; none during a cinematic, none for an agent id past the code range.
TEST_F(GmViewMsgTest, SpeechBubbles) {
    auto bubbles = [&](AgentId agent) {
        unsigned n = 0;
        for (FrameId c = FrameGetRelation(view, 1, 0); c; c = FrameGetRelation(view, 5, c))
            n += FrameGetChildCode(c) == (int32_t)(AT_RANGE_SPEECH + agent);
        return n;
    };
    const UiMsgAgentText say = {2, TextEncode(901)}, outside = {0x01000000, TextEncode(901)};
    UiMsgBroadcast<UI_MSG_AGENT_TEXT>(&say);
    UiMsgBroadcast<UI_MSG_AGENT_TEXT>(&say);
    EXPECT_EQ(bubbles(2), 1u);
    UiMsgBroadcast<UI_MSG_AGENT_TEXT>(&outside);
    EXPECT_EQ(bubbles(0x01000000), 0u);

    const UiMsgChatLineAgent team = {3, TextEncode(902), TextEncode(700), 5, 0}, all = {1, TextEncode(902), TextEncode(700), 5, 0};
    UiMsgBroadcast<UI_MSG_CHAT_LINE_AGENT>(&team);
    EXPECT_EQ(bubbles(5), 0u) << "channel 3 from an agent";
    UiMsgBroadcast<UI_MSG_CHAT_LINE_AGENT>(&all);
    EXPECT_EQ(bubbles(5), 1u);
    const UiMsgChatLinePlayer player = {3, TextEncode(903), 8}, nobody = {1, TextEncode(903), 9};
    UiMsgBroadcast<UI_MSG_CHAT_LINE_PLAYER>(&player);
    UiMsgBroadcast<UI_MSG_CHAT_LINE_PLAYER>(&nobody);
    EXPECT_EQ(bubbles(2), 1u) << "the player's character, replacing its bubble";

    const UiMsgCinematicStart start = {1};
    UiMsgBroadcast<UI_MSG_CINEMATIC_START>(&start);
    const UiMsgAgentText other = {4, TextEncode(901)};
    UiMsgBroadcast<UI_MSG_AGENT_TEXT>(&other);
    EXPECT_EQ(bubbles(4), 0u);
    UiMsgBroadcast<UI_MSG_CINEMATIC_END>();
    UiMsgBroadcast<UI_MSG_AGENT_TEXT>(&other);
    EXPECT_EQ(bubbles(4), 1u);
}

}  // namespace gmviewmsg_test

namespace gmviewmsg_test {

// A trade the player opened: the partner met in the trade category, the
// inventory and the trade dialog open; a second while it is open is logged
// and ignored; a partner without a character opens nothing.
TEST_F(GmViewMsgTest, TradeOpened) {
    const UiMsgTradeOpened own = {0, 8}, again = {1, 8}, nobody = {1, 9};
    UiMsgBroadcast<UI_MSG_TRADE_OPENED>(&nobody);
    EXPECT_FALSE(FrameGetChild(view, GMVIEW_DLG_TRADE + GMVIEW_DLG_CODE));
    UiMsgBroadcast<UI_MSG_TRADE_OPENED>(&own);
    EXPECT_EQ(Take(), "met Orla Venn 4");
    const FrameId trade = FrameGetChild(view, GMVIEW_DLG_TRADE + GMVIEW_DLG_CODE);
    EXPECT_TRUE(trade);
    EXPECT_TRUE(FrameGetChild(view, GMVIEW_DLG_INVENTORY + GMVIEW_DLG_CODE));
    UiMsgBroadcast<UI_MSG_TRADE_OPENED>(&again);
    EXPECT_EQ(Take(), "");
    EXPECT_EQ(FrameGetChild(view, GMVIEW_DLG_TRADE + GMVIEW_DLG_CODE), trade);
}

}  // namespace gmviewmsg_test

namespace gmviewmsg_test {

std::vector<FrameId> Children(FrameId view, int32_t code) {
    std::vector<FrameId> out;
    for (FrameId c = FrameGetRelation(view, FRAME_RELATION_CHILD_FIRST, 0); c;
         c = FrameGetRelation(view, FRAME_RELATION_CHILD_NEXT, c))
        if (FrameGetChildCode(c) == code)
            out.push_back(c);
    return out;
}

std::string PlateName(FrameId plate) {
    TArray<wchar_t> coded;
    CtlTextMlGetCodedText(FrameGetChild(plate, 0), &coded);
    return game::CodedTree(coded.Ptr());
}

// Name plates from the agent view's line: a second show for one agent adds a
// second plate, an update reaches both with the line as their record (style
// the depth, second line the description), one hide takes both; an id past
// the code range is refused.
TEST_F(GmViewMsgTest, NamePlatesFromTheAgentViewsLine) {
    UiMsgAgentPlate line = {};
    line.agent = 2;
    line.full = 1;
    line.text = TextEncode(700);
    line.style = UI_PLATE_STYLE_TARGET;
    line.color = 0xFF00FF00;
    UiMsgBroadcast<UI_MSG_AGENT_PLATE_SHOW>(&line);
    UiMsgBroadcast<UI_MSG_AGENT_PLATE_SHOW>(&line);
    const std::vector<FrameId> plates = Children(view, AT_RANGE_NAME + 2);
    ASSERT_EQ(plates.size(), 2u);
    for (FrameId plate : plates) {
        EXPECT_EQ(FrameGetObject(plate)->relation.layer, UI_PLATE_STYLE_TARGET);
        EXPECT_EQ(PlateName(plate), "700");
        EXPECT_FALSE(FrameIsShown(FrameGetChild(plate, 1))) << "no second line";
    }

    line.text = TextEncode(701);
    line.text2 = TextEncode(702);
    line.hover = 0x100;
    UiMsgBroadcast<UI_MSG_AGENT_PLATE_UPDATE>(&line);
    for (FrameId plate : plates) {
        EXPECT_EQ(PlateName(plate), "701");
        EXPECT_TRUE(FrameIsShown(FrameGetChild(plate, 1))) << "the hover line is the description";
    }

    const UiMsgAgent two = {2};
    UiMsgBroadcast<UI_MSG_AGENT_PLATE_HIDE>(&two);
    EXPECT_TRUE(Children(view, AT_RANGE_NAME + 2).empty());

    line.agent = AT_AGENT_LIMIT;
    UiMsgBroadcast<UI_MSG_AGENT_PLATE_SHOW>(&line);
    EXPECT_TRUE(Children(view, AT_RANGE_NAME + AT_AGENT_LIMIT).empty());
    EXPECT_TRUE(Children(view, AT_RANGE_PARTY).empty()) << "not spilled into the next range";
}

// The three floaters over one agent share its code at depth -7; any of the
// three clears takes them all.  A number that cannot be counted still shows.
TEST_F(GmViewMsgTest, FloatersOverAnAgentAndTheirClear) {
    const UiMsgAgentFloatText text = {2, 2, TextEncode(1149), 0xFF00FF00, 8, 0};
    UiMsgAgentFloatNumber number = {};
    number.agent = 2;
    number.amount = -25;
    number.sourceAgent = 1;
    UiMsgAgentFloatMessage message = {};
    message.agent = 2;
    message.text = TextEncode(1150);
    message.color = 0xFFFFFFFF;
    message.size = 8;
    UiMsgBroadcast<UI_MSG_AGENT_FLOAT_TEXT>(&text);
    UiMsgBroadcast<UI_MSG_AGENT_FLOAT_NUMBER>(&number);
    number.amount = NAN;
    UiMsgBroadcast<UI_MSG_AGENT_FLOAT_NUMBER>(&number);
    UiMsgBroadcast<UI_MSG_AGENT_FLOAT_MESSAGE>(&message);
    Pass();
    const std::vector<FrameId> floaters = Children(view, AT_RANGE_FLOAT + 2);
    ASSERT_EQ(floaters.size(), 4u);
    for (FrameId f : floaters)
        EXPECT_EQ(FrameGetObject(f)->relation.layer, AT_DEPTH);

    for (uint32_t clear : {UI_MSG_AGENT_FLOAT_TEXT_CLEAR, UI_MSG_AGENT_FLOAT_NUMBER_CLEAR,
                           UI_MSG_AGENT_FLOAT_MESSAGE_CLEAR}) {
        UiMsgBroadcast<UI_MSG_AGENT_FLOAT_TEXT>(&text);
        UiMsgBroadcast<UI_MSG_AGENT_FLOAT_MESSAGE>(&message);
        const UiMsgAgent two = {2};
        FrameMsgBroadcast(clear, &two, nullptr);
        EXPECT_TRUE(Children(view, AT_RANGE_FLOAT + 2).empty()) << std::hex << clear;
    }
}

}  // namespace gmviewmsg_test

namespace gmviewmsg_test {

// Records what reaches a dialog by message 70 (the record it is given).
std::vector<const void*> s_records;
int32_t RecordSpy(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == 70)
        s_records.push_back(payload);
    return FrameDefProc(hdr, payload, reply);
}
FrameId Spied(FrameId dialog) {
    if (dialog)
        FrameAddClass(dialog, RecordSpy, 0);
    s_records.clear();
    return dialog;
}

// The vendor: a new conversation opens the dialog titled with the agent's
// name and makes the agent the dialog target; a second message for it
// without the new flag keeps the dialog and passes the record; the big
// vendor marks its dialog and a later message only passes the record; kind 6
// is the second conversation; an agent that is not valid titles it text 3.
TEST_F(GmViewMsgTest, VendorDialogs) {
    const int32_t vendorCode = GMVIEW_DLG_VENDOR + GMVIEW_DLG_CODE;
    // A service whose record is the header alone (the skill unlock page).
    const UiMsgAccumHeader open = {16, 2, 0, 1}, again = {16, 2, 0, 0};
    UiMsgBroadcast<UI_MSG_CHAR_ACCUM_LIST>(&open);
    const FrameId vendor = Spied(FrameGetChild(view, vendorCode));
    ASSERT_TRUE(vendor);
    EXPECT_EQ(game::CodedTree(FrameGetTitleCoded(vendor)), "700");
    EXPECT_EQ(GmViewGetState().dialogTarget, 2u);
    UiMsgBroadcast<UI_MSG_CHAR_ACCUM_LIST>(&again);
    EXPECT_EQ(FrameGetChild(view, vendorCode), vendor) << "one dialog";
    EXPECT_EQ(s_records, std::vector<const void*>{&again});

    const UiMsgAccumHeader big = {8, 99, 0, 1}, bigAgain = {9, 99, 0, 0};
    UiMsgBroadcast<UI_MSG_CHAR_ACCUM_LIST>(&big);
    const FrameId bigVendor = Spied(FrameGetChild(view, vendorCode));
    ASSERT_TRUE(bigVendor);
    EXPECT_NE(bigVendor, vendor) << "a new conversation replaces the dialog";
    EXPECT_EQ(FrameGetUserData(bigVendor), 1u);
    EXPECT_EQ(game::CodedTree(FrameGetTitleCoded(bigVendor)), "3");
    UiMsgBroadcast<UI_MSG_CHAR_ACCUM_LIST>(&bigAgain);
    EXPECT_EQ(FrameGetChild(view, vendorCode), bigVendor);
    EXPECT_EQ(s_records, std::vector<const void*>{&bigAgain});

    const UiMsgAccumHeader talk = {6, 2, 0, 1};
    UiMsgBroadcast<UI_MSG_CHAR_ACCUM_LIST>(&talk);
    EXPECT_TRUE(FrameGetChild(view, GMVIEW_DLG_VENDOR_INTERACT + GMVIEW_DLG_CODE));
}

// The announcement is replaced by each new one; the book opens once and
// takes each record, closing the dialogs of the dialog target.
TEST_F(GmViewMsgTest, AnnouncementAndBook) {
    const int32_t code = GMVIEW_DLG_ANNOUNCEMENT + GMVIEW_DLG_CODE;
    UiMsgBroadcast<UI_MSG_ANNOUNCEMENT>(TextEncode(901));
    const FrameId first = FrameGetChild(view, code);
    ASSERT_TRUE(first);
    UiMsgBroadcast<UI_MSG_ANNOUNCEMENT>(TextEncode(902));
    EXPECT_TRUE(FrameGetChild(view, code));
    EXPECT_FALSE(FrameIsValid(first)) << "the first one is gone";

    const UiMsgNpcDialogText talk = {1, 2, TextEncode(900)};
    UiMsgBroadcast<UI_MSG_NPC_DIALOG_TEXT>(&talk);
    // Item 3 reads as book 3 (a bound book): the reader opens with it, and
    // the same item again closes it.
    bool existed = false;
    ASSERT_TRUE(ItemCliSrvSetGeneral(3, 0x1003, ITEM_TYPE_BOOK, 0, 0, 0, 0, 0, 10, false, &existed));
    const uint32_t bookCode = 647u << 20 | 3;
    ItemCliSrvSetDetail(3, 0x2003, 1, L"Ledger", 1, &bookCode);
    const UiMsgValuePair page = {3, 4}, again = {3, 5};
    UiMsgBroadcast<UI_MSG_BOOK_OPEN>(&page);
    EXPECT_FALSE(FrameGetChild(view, GMVIEW_DLG_NPC_INTERACT + GMVIEW_DLG_CODE));
    const FrameId book = FrameGetChild(view, 10);
    ASSERT_TRUE(book);
    EXPECT_TRUE(FrameHasClass(book, BkMainProc));
    ASSERT_TRUE(BkContextGet());
    EXPECT_EQ(BkContextGet()->item, 3u);
    UiMsgBroadcast<UI_MSG_BOOK_OPEN>(&again);
    EXPECT_FALSE(FrameIsValid(book));
    ItemCliReset();
}

}  // namespace gmviewmsg_test

namespace gmviewmsg_test {

// A trade request to an agent goes to its player; one to an agent that is
// gone is logged and ignored.  With a trade open, the same partner's dialog
// only hears the request again; another partner's trade is cancelled and its
// dialog closed before the new request.
TEST_F(GmViewMsgTest, TradeRequests) {
    const UiMsgAgent two = {2}, gone = {99}, one = {1};
    UiMsgBroadcast<UI_MSG_TRADE_REQUEST>(&two);
    EXPECT_EQ(Take(), "trade request 8");
    UiMsgBroadcast<UI_MSG_TRADE_REQUEST>(&gone);
    EXPECT_EQ(Take(), "");

    const UiMsgTradeOpened opened = {1, 8};
    UiMsgBroadcast<UI_MSG_TRADE_OPENED>(&opened);
    Take();
    const FrameId trade = Spied(FrameGetChild(view, GMVIEW_DLG_TRADE + GMVIEW_DLG_CODE));
    ASSERT_TRUE(trade);
    UiMsgBroadcast<UI_MSG_TRADE_REQUEST>(&two);
    EXPECT_EQ(Take(), "");
    EXPECT_EQ(s_records, std::vector<const void*>{&two});
    UiMsgBroadcast<UI_MSG_TRADE_REQUEST>(&one);
    EXPECT_EQ(Take(), "trade cancel | trade request 5");
    EXPECT_FALSE(FrameGetChild(view, GMVIEW_DLG_TRADE + GMVIEW_DLG_CODE));
}

}  // namespace gmviewmsg_test

namespace gmviewmsg_test {

// The player's heroes take the commander slots in order (another player's
// hero takes none); a hero's commander opens in its slot's dialog and hears
// its agent, toggles, and closes when the hero leaves the party, which frees
// the slot.  A hero without a slot opens nothing.
TEST_F(GmViewMsgTest, HeroCommanders) {
    GmContextCreate();
    const int32_t first = GMVIEW_DLG_AGENT_COMMANDER0 + GMVIEW_DLG_CODE;
    const PartyHero mine = {20, 3, 4, {}, 0}, second = {22, 3, 5, {}, 0}, theirs = {21, 9, 6, {}, 0};
    for (const PartyHero* hero : {&mine, &theirs, &second}) {
        const UiMsgPartyHero added = {1, hero};
        UiMsgBroadcast<UI_MSG_PARTY_HERO_ADD>(&added);
    }
    EXPECT_EQ(GmContextGet()->commanderSlots[0], 4u);
    EXPECT_EQ(GmContextGet()->commanderSlots[1], 5u);
    EXPECT_EQ(GmContextGet()->commanderSlots[2], 0u);

    UiMsgBroadcast<UI_MSG_HERO_COMMANDER_TOGGLE>({5});
    ASSERT_TRUE(FrameGetChild(view, first + 1));
    // The slot's dialog is the commander window, with its target button.
    EXPECT_TRUE(FrameGetChild(FrameGetChild(view, first + 1), GM_AGENT_COMMANDER_CHILD_TARGET));
    UiMsgBroadcast<UI_MSG_HERO_COMMANDER_TOGGLE>({5});
    EXPECT_FALSE(FrameGetChild(view, first + 1));
    UiMsgBroadcast<UI_MSG_HERO_COMMANDER_OPEN_REQUEST>({4});
    Spied(FrameGetChild(view, first));
    UiMsgBroadcast<UI_MSG_HERO_COMMANDER_OPEN_REQUEST>({4});
    ASSERT_EQ(s_records.size(), 1u);
    EXPECT_EQ(((const UiMsgAgent*)s_records[0])->agent, 20u);
    UiMsgBroadcast<UI_MSG_HERO_COMMANDER_TOGGLE>({6});
    for (int32_t code = first + 1; code < first + 7; ++code)
        EXPECT_FALSE(FrameGetChild(view, code)) << code;

    const UiMsgPartyHeroRemoved left = {1, 20, 0, 3};
    UiMsgBroadcast<UI_MSG_PARTY_HERO_REMOVE>(&left);
    EXPECT_FALSE(FrameGetChild(view, first));
    EXPECT_EQ(GmContextGet()->commanderSlots[0], 0u);

    // The own party, as the party client holds it (no heroes), refreshes the
    // slots: the hero it no longer holds loses its commander and slot.
    UiMsgBroadcast<UI_MSG_HERO_COMMANDER_OPEN_REQUEST>({5});
    ASSERT_TRUE(FrameGetChild(view, first + 1));
    const UiMsgPartyClient changed = {PartyCliGetPartyId(), 0};
    UiMsgBroadcast<UI_MSG_PARTY_CLIENT_CHANGED>(&changed);
    EXPECT_FALSE(FrameGetChild(view, first + 1));
    EXPECT_EQ(GmContextGet()->commanderSlots[1], 0u);
    GmContextDestroy();
}

}  // namespace gmviewmsg_test

namespace gmviewmsg_test {

// NPC speech is queued by kind (0 into "NpcDialogue2", others into
// "NpcDialogue1"), shown with its line and gone a while after; a queue the
// player hid, or none at all (observers have none), makes it a speech bubble
// over the speaker instead.
TEST_F(GmViewMsgTest, NpcSpeechQueuedOrABubble) {
    const FrameId other = FrameGetChild(view, 92), kind0 = FrameGetChild(view, 93);
    ASSERT_TRUE(other && kind0);
    const UiMsgAgentSpeech greeting = {2, TextEncode(700), TextEncode(905), 0, 0};
    const UiMsgAgentSpeech story = {5, TextEncode(701), TextEncode(906), 0, 1};
    UiMsgBroadcast<UI_MSG_AGENT_SPEECH>(&greeting);
    UiMsgBroadcast<UI_MSG_AGENT_SPEECH>(&story);
    Pass();
    const FrameId entry = FrameGetChild(kind0, 2);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(FrameGetChild(other, 5));
    TArray<wchar_t> coded;
    CtlTextMlGetCodedText(FrameGetChild(entry, GM_AGENT_DLG_CHILD_BODY), &coded);
    EXPECT_EQ(game::CodedTree(coded.Ptr()), "905");
    EXPECT_TRUE(Children(view, AT_RANGE_SPEECH + 2).empty()) << "no bubble while queued";
    // Each bubble's time comes from its decoded line.
    for (int i = 0; i < 300 && (FrameGetChild(kind0, 2) || FrameGetChild(other, 5)); ++i) {
        std::vector<CtlDecodeAsk> asks;
        asks.swap(s_asks);
        for (const CtlDecodeAsk& a : asks)
            Deliver(a.frameId, L"Well met, traveller.", a.key);
        Pass(100);
    }
    EXPECT_FALSE(FrameGetChild(kind0, 2)) << "the entries end";
    EXPECT_FALSE(FrameGetChild(other, 5));

    GmViewSetHidden(view, 93, GMVIEW_SHOW_CUSTOMIZE, true);
    UiMsgBroadcast<UI_MSG_AGENT_SPEECH>(&greeting);
    EXPECT_FALSE(FrameGetChild(kind0, 2));
    EXPECT_EQ(Children(view, AT_RANGE_SPEECH + 2).size(), 1u);
    FrameDestroy(other);
    UiMsgBroadcast<UI_MSG_AGENT_SPEECH>(&story);
    EXPECT_EQ(Children(view, AT_RANGE_SPEECH + 5).size(), 1u) << "no queue: a bubble";
}

}  // namespace gmviewmsg_test

namespace gmviewmsg_test {

// Salvage by the item and the kit: what no kit takes is refused on the error
// channel and cancelled; an offer opens the salvage window; flagged items
// ask first; the rest go on.  With the identify kit, flagged items ask and
// the rest go on.  An item the player does not hold is cancelled.
TEST_F(GmViewMsgTest, SalvageByItemAndKit) {
    const int32_t identifyAsk = 98, salvageAsk = 99, window = 40 + GMVIEW_DLG_CODE;
    const struct {
        uint32_t    item, offer;
        std::string calls;
        int32_t     child;
    } rows[] = {
        {10, 0, "chat 7 2516 | salvage cancel", 0},
        {11, 0, "chat 7 2516 | salvage cancel", 0},
        {12, 0, "salvage proceed", 0},
        {13, 5, "", window},
        {14, 0, "", salvageAsk},
        {17, 0, "salvage proceed", 0},
        {99, 5, "salvage cancel", 0},
    };
    auto run = [&](const auto& row) {
        for (int32_t code : {identifyAsk, salvageAsk, window})
            if (const FrameId c = FrameGetChild(view, code))
                FrameDestroy(c);
        const UiMsgItemChoices m = {0, row.item, {row.offer, 0, 0}};
        UiMsgBroadcast<UI_MSG_SALVAGE_OPEN>(&m);
        EXPECT_EQ(Take(), row.calls) << row.item;
        for (int32_t code : {identifyAsk, salvageAsk, window})
            EXPECT_EQ(FrameGetChild(view, code) != 0, code == row.child) << row.item << " " << code;
    };
    for (const auto& row : rows)
        run(row);

    UiMsgBroadcast<UI_MSG_SALVAGE_TOOL>({20, 1});
    const struct {
        uint32_t    item, offer;
        std::string calls;
        int32_t     child;
    } identify[] = {
        {15, 0, "", identifyAsk},
        {16, 5, "salvage proceed", 0},
        {10, 0, "chat 7 2516 | salvage cancel", 0},
    };
    for (const auto& row : identify)
        run(row);
}

}  // namespace gmviewmsg_test

namespace gmviewmsg_test {

// Through the program's rows: the salvage of an item the player does not
// hold reaches the real item client, which cancels it on the wire (118).
TEST_F(GmViewMsgProgramTest, SalvageOfAnItemNotHeldCancelsThroughTheItemClient) {
    static std::vector<uint32_t> sent;
    sent.clear();
    ItemCliLinks items = LinksProgram<ItemCliLinks>();
    items.gameSend = [](uint32_t, const void* msg) { sent.push_back(*(const uint32_t*)msg); };
    TLinksSwap<ItemCliLinks> swap(items);
    const UiMsgItemChoices m = {0, 4242, {5, 0, 0}};
    UiMsgBroadcast<UI_MSG_SALVAGE_OPEN>(&m);
    EXPECT_EQ(sent, std::vector<uint32_t>{118});
    EXPECT_FALSE(FrameGetChild(view, 40 + GMVIEW_DLG_CODE));
}

}  // namespace gmviewmsg_test

namespace gmviewmsg_test {

// A party icon over another player of the own party when its agent comes,
// rebuilt (never doubled) when it changes; none for a player outside the
// party or without a character, and none in tutorial-world maps or maps
// whose flags or type show none.
// The help guide opens (a second time it stays); the party search toggles.
TEST_F(GmViewMsgTest, HelpGuideOpensAndThePartySearchToggles) {
    const int32_t guide = GMVIEW_DLG_HELP_GUIDE + GMVIEW_DLG_CODE, search = GMVIEW_DLG_PARTY_SEARCH + GMVIEW_DLG_CODE;
    for (int i = 0; i < 2; ++i) {
        UiMsgBroadcast<UI_MSG_HELP_GUIDE_OPEN>();
        Pass();
        ASSERT_TRUE(FrameGetChild(view, guide)) << i;
        EXPECT_TRUE(FrameHasClass(FrameGetChild(view, guide), HelpGuideProc));
    }
    UiMsgBroadcast<UI_MSG_PARTY_SEARCH_TOGGLE>();
    EXPECT_TRUE(FrameGetChild(view, search));
    UiMsgBroadcast<UI_MSG_PARTY_SEARCH_TOGGLE>();
    EXPECT_FALSE(FrameGetChild(view, search));
}

// The party ready notice: a party text of kind 8 while the party may start is
// a message box (without its icon for the allowed code 80), one at a time;
// its OK opens the party battle dialog.
TEST_F(GmViewMsgTest, PartyReadyNoticeAndItsOk) {
    const struct {
        uint32_t code, kind;
        bool     mayStart, shown, detail;
    } rows[] = {
        {80, 8, true, true, true},     // allowed
        {12, 8, true, true, false},    // another result's text
        {80, 7, true, false, false},   // another kind of party text
        {80, 8, false, false, false},  // the party may not start
    };
    for (const auto& row : rows) {
        World::partyMayStart = row.mayStart;
        const UiMsgPartyText m = {row.code, row.kind, TextEncode(812)};
        UiMsgBroadcast<UI_MSG_PARTY_TEXT>(&m);
        UiMsgBroadcast<UI_MSG_PARTY_TEXT>(&m);
        Pass();
        const FrameId box = FrameGetChild(view, GMVIEW_CHILD_PARTY_READY);
        EXPECT_EQ(box != 0, row.shown) << row.code << " " << row.kind;
        if (!box)
            continue;
        EXPECT_EQ(FrameTestStyles(box, UI_BOX_STYLE_DETAIL) != 0, row.detail) << row.code;
        FrameDestroy(box);
        EXPECT_FALSE(FrameGetChild(view, GMVIEW_CHILD_PARTY_READY)) << "the second replaced the first";
    }
    World::partyMayStart = true;
    const UiMsgPartyText ready = {80, 8, TextEncode(812)};
    UiMsgBroadcast<UI_MSG_PARTY_TEXT>(&ready);
    const int32_t battle = GMVIEW_DLG_PARTY_BATTLE + GMVIEW_DLG_CODE;
    EXPECT_FALSE(FrameGetChild(view, battle));
    FrameNotify(FrameGetChild(view, GMVIEW_CHILD_PARTY_READY), UI_BOX_NOTIFY_DONE, 0, 0);
    EXPECT_TRUE(FrameGetChild(view, battle)) << "OK opens the battle dialog";
    World::partyMayStart = false;
    EXPECT_EQ(TLinks<GmViewMsgLinks>::program.partyGetFlag7, &PartyCliGetFlag7) << "the program asks the party client";
}

// The credits: the mission's prompt rolls its chapter over the view, the
// request opens the browsing dialog (chapter 5); neither is made twice.
TEST_F(GmViewMsgTest, CreditsRollAndDialog) {
    const UiMsgValue chapter = {2};
    UiMsgBroadcast<UI_MSG_MISSION_PROMPT>(&chapter);
    UiMsgBroadcast<UI_MSG_MISSION_PROMPT>(&chapter);
    UiMsgBroadcast<UI_MSG_CREDITS_OPEN>();
    UiMsgBroadcast<UI_MSG_CREDITS_OPEN>();
    Pass();
    const FrameId roll = FrameGetChild(view, 2), dialog = FrameGetChild(view, 3);
    ASSERT_TRUE(roll);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(FrameHasClass(roll, UiCreditsProc));
    EXPECT_FALSE(FrameTestStyles(roll, UI_CREDITS_STYLE_BROWSE)) << "the roll";
    EXPECT_TRUE(FrameTestStyles(dialog, UI_CREDITS_STYLE_BROWSE)) << "the browsing form";
    EXPECT_TRUE(FrameHasClass(dialog, UiCtlDlgProc));
    FrameDestroy(roll);
    FrameDestroy(dialog);
}

// The players already there when the view is made get theirs then.
TEST_F(GmViewMsgTest, PartyIconsOfThePlayersAlreadyThere) {
    EXPECT_EQ(World::collectMask, 0x2000100u) << "players, not observers";
    EXPECT_EQ(Children(view, (int32_t)(AT_RANGE_PARTY + 2)).size(), 1u);
    EXPECT_TRUE(Children(view, (int32_t)(AT_RANGE_PARTY + 1)).empty());
}

TEST_F(GmViewMsgTest, PartyIconsOverPartyMembers) {
    const int32_t icon = (int32_t)(AT_RANGE_PARTY + 2);
    UiMsgBroadcast<UI_MSG_AGENT_ADDED>({2});
    UiMsgBroadcast<UI_MSG_OBSERVER_LINK_CHANGED>({8});
    const std::vector<FrameId> icons = Children(view, icon);
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(FrameGetObject(icons[0])->relation.layer, AT_DEPTH);
    UiMsgBroadcast<UI_MSG_AGENT_ADDED>({1});
    UiMsgBroadcast<UI_MSG_OBSERVER_LINK_CHANGED>({9});
    EXPECT_TRUE(Children(view, (int32_t)(AT_RANGE_PARTY + 1)).empty()) << "agent 1's player is not in the party";

    const struct {
        uint32_t world, flags, type;
    } none[] = {{1, 0, 0}, {2, 0x10, 0}, {2, 0x80000, 0}, {2, 0, 19}, {2, 0, 13}};
    for (const auto& row : none) {
        GmViewMsgDestroyAll(view, icon);
        World::mapWorld = row.world;
        World::mapFlags = row.flags;
        World::mapType = row.type;
        UiMsgBroadcast<UI_MSG_AGENT_ADDED>({2});
        EXPECT_TRUE(Children(view, icon).empty()) << row.world << " " << row.flags << " " << row.type;
    }
}

}  // namespace gmviewmsg_test

namespace gmviewmsg_test {

// Pet commanders: the controlled character's pet in dialog 30, a commander
// hero's pet in 31 + its slot; the toggle closes an open one; a pet of no
// one opens nothing.
TEST_F(GmViewMsgTest, PetCommanders) {
    GmContextCreate();
    ASSERT_TRUE(GmHeroCommanderAcquire(4));  // agent 20, the owner of pet 41
    const int32_t player = 30 + GMVIEW_DLG_CODE, hero0 = 31 + GMVIEW_DLG_CODE;
    UiMsgBroadcast<UI_MSG_PET_COMMANDER_TOGGLE>({40});
    EXPECT_TRUE(FrameGetChild(view, player));
    UiMsgBroadcast<UI_MSG_PET_COMMANDER_TOGGLE>({40});
    EXPECT_FALSE(FrameGetChild(view, player));
    UiMsgBroadcast<UI_MSG_PET_COMMANDER_OPEN_REQUEST>({41});
    ASSERT_TRUE(FrameGetChild(view, hero0));
    EXPECT_EQ(FrameSendMsg(FrameGetChild(view, hero0), GM_PET_COMMANDER_MSG_GET_PET, nullptr, nullptr), 41);
    UiMsgBroadcast<UI_MSG_PET_COMMANDER_CLOSE_REQUEST>({40});
    EXPECT_TRUE(FrameGetChild(view, hero0)) << "another pet's commander stays";
    UiMsgBroadcast<UI_MSG_PET_COMMANDER_CLOSE_REQUEST>({41});
    EXPECT_FALSE(FrameGetChild(view, hero0));
    UiMsgBroadcast<UI_MSG_PET_COMMANDER_OPEN_REQUEST>({42});
    for (int32_t code = player; code <= 37 + (int32_t)GMVIEW_DLG_CODE; ++code)
        EXPECT_FALSE(FrameGetChild(view, code)) << code;

    // The minion roster's dialog is its window: the scrolling view of the roster.
    const FrameId minions = GmViewShowFloatingDialog(view, GMVIEW_DLG_PARTY_MINIONS, true, 0);
    ASSERT_TRUE(minions);
    EXPECT_TRUE(CtlViewGetPage(FrameGetChild(minions, PT_MINIONS_CHILD_VIEW)));
    GmContextDestroy();
}

// The game view made on entering a map tells the help guide the map.
TEST_F(GmViewMsgTest, EnteringAMapIsAHelpGuideMission) {
    GmContextCreate();
    FrameDestroy(view);
    Pass();
    m_view.missionGetMapId = [] { return 17u; };
    view = FrameCreate(0, 0, UI_GAME_CHILD_VIEW, UiGameChildProc(UI_GAME_CHILD_VIEW), 0, nullptr);
    Pass();
    HelpGuideMission recent[2] = {};
    ASSERT_EQ(HelpGuideRecentMissions(recent, 2), 1u);
    EXPECT_EQ(recent[0].missionId, 17u);
    EXPECT_EQ(recent[0].mapKind, MISSION_MAP_GAME);

    // A map of type 14 has no entry in the guide.
    static uint32_t s_unlisted = 0;
    for (uint32_t map = 1; map < CONST_MAPS && !s_unlisted; ++map)
        if (ConstMissionGetClientData(map)->mapType == 14)
            s_unlisted = map;
    ASSERT_TRUE(s_unlisted);
    FrameDestroy(view);
    Pass();
    m_view.missionGetMapId = [] { return s_unlisted; };
    view = FrameCreate(0, 0, UI_GAME_CHILD_VIEW, UiGameChildProc(UI_GAME_CHILD_VIEW), 0, nullptr);
    Pass();
    EXPECT_EQ(HelpGuideRecentMissions(recent, 2), 1u);
    GmContextDestroy();
}

}  // namespace gmviewmsg_test
