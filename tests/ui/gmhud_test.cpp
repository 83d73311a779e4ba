// The heads-up notices on the game view the Game frame's table makes: notify
// texts, hints, blurbs and unlocks through the view's frame queues on the
// manual clock, the label's timeline, the cinematic framing from the
// cinematic messages, and the quest celebration's models, rewards and end.
// The world's getters and the model layer are answered and recorded through
// the notices' own links row.
#include "uiharness.h"

#include "agentharness.h"
#include "vx/account/acctcliapi.h"

#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frdraw.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/cinematic/cli/cicliapi.h"
#include "vx/const/constmission.h"
#include "vx/const/constskill.h"
#include "vx/const/programmer/constchar.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/mission/mscli.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/gmapi.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/game/hud/gmhud.h"
#include "vx/ui/game/hud/gmnoticeint.h"
#include "vx/ui/uiframequeue.h"
#include "vx/ui/uigame.h"

#include <math.h>

#include <string>
#include <vector>

namespace gmhud_test {

std::vector<std::string> s_calls;
void Note(const std::string& line) { s_calls.push_back(line); }

// The world the notices read, set by each test.
struct World {
    static inline uint32_t mapId = 646, mapKind = MISSION_MAP_GAME, displayType = 0;
    static inline bool     missionMode = false, developer = false;
    static inline uint32_t barSkill[8] = {};
    static inline std::vector<CharOption> options;
    static inline float    sequenceSeconds = 3;  // < 0: the model has no such sequence
    static inline int      models = 0;           // alive
    static inline const GuildLocation* hall = nullptr;  // the guild holding every map
    static inline bool     realModels = false;   // the model layer itself, its lengths recorded
};

HModel FakeModel() {
    static const float s_origin[3] = {0, 0, 0};
    return ModelCreateEmpty(s_origin);
}

GmNoticeLinks Recording() {
    GmNoticeLinks l = LinksProgram<GmNoticeLinks>();
    l.cinematicRequestSkip = [] { Note("skip"); };
    l.missionIsDeveloper = [] { return World::developer; };
    l.missionGetMap = [] { return World::mapKind; };
    l.missionGetMapId = [] { return World::mapId; };
    l.missionGetDisplayType = [](uint32_t) { return World::displayType; };
    l.partyGetMissionMode = [] { return World::missionMode; };
    l.guildGetOwnName = []() -> const wchar_t* { return L"Ember Wardens"; };
    l.guildGetOwnTag = []() -> const wchar_t* { return L"EW"; };
    l.charOptionEnum = [](unsigned* it, CharOption* out) {
        if (*it >= World::options.size())
            return 0;
        *out = World::options[(*it)++];
        return 1;
    };
    l.skillBarGetSkill = [](unsigned slot) { return slot < 8 ? World::barSkill[slot] : 0u; };
    l.modelCreate = [](uint32_t file) -> HModel {
        Note("model " + std::to_string(file));
        return World::realModels ? LinksProgram<GmNoticeLinks>().modelCreate(file) : FakeModel();
    };
    l.modelPlay = [](HModel model, uint32_t sequence) {
        char hex[16];
        snprintf(hex, sizeof(hex), "%08X", sequence);
        Note(std::string("play ") + hex);
        if (World::realModels)
            LinksProgram<GmNoticeLinks>().modelPlay(model, sequence);
    };
    l.modelSequenceSeconds = [](HModel model, uint32_t sequence, float* seconds) {
        if (!World::realModels) {
            *seconds = World::sequenceSeconds;
            return World::sequenceSeconds >= 0;
        }
        const bool found = LinksProgram<GmNoticeLinks>().modelSequenceSeconds(model, sequence, seconds);
        Note("seconds " + (found ? std::to_string((int)lroundf(*seconds * 1000)) + " ms" : std::string("none")));
        return found;
    };
    l.heroModelCreate = [](uint32_t file) -> HModel {
        Note("hero " + std::to_string(file));
        return FakeModel();
    };
    l.guildLocationGet = [](uint32_t) { return World::hall; };
    return l;
}

GmViewLinks ViewLinks() {
    GmViewLinks links = LinksProgram<GmViewLinks>();
    links.missionGetMap = [] { return World::mapKind; };
    links.missionIsObserver = [] { return false; };
    links.missionGetDistrictNumber = [] { return -1; };
    links.missionIsChapter5Map = [] { return false; };
    links.missionGetMapFlags = [] { return 0u; };
    return links;
}

class GmHudTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        PrefResetForTest();
        PrefInitialize();
        s_calls.clear();
        World::mapId = 646;
        World::mapKind = MISSION_MAP_GAME;
        World::displayType = 0;
        World::missionMode = World::developer = false;
        for (uint32_t& s : World::barSkill)
            s = 0;
        World::options.clear();
        World::sequenceSeconds = 3;
        World::hall = nullptr;
        World::realModels = false;
        m_hud = Recording();
        m_hudSwap = new TLinksSwap<GmNoticeLinks>(m_hud);
        m_view = ViewLinks();
        m_viewSwap = new TLinksSwap<GmViewLinks>(m_view);
    }
    void TearDown() override {
        if (view)
            FrameDestroy(view);
        Pass();
        delete m_viewSwap;
        delete m_hudSwap;
        PrefResetForTest();
        UiWindowTest::TearDown();
    }
    // The view as the Game frame's table makes it.
    void CreateView(uintptr_t connectFlags = 0) {
        view = FrameCreate(0, 0, UI_GAME_CHILD_VIEW, UiGameChildProc(UI_GAME_CHILD_VIEW), connectFlags, nullptr);
        ASSERT_TRUE(view);
        FrameSetRect(view, {0, 0}, {1024, 768});
        Pass();
        s_calls.clear();
        record.Take();
    }
    // Runs the clock on in steps of 50 ms.
    static void Run(float seconds) {
        for (int steps = (int)lroundf(seconds * 20); steps > 0; --steps)
            Pass(50);
    }
    // Answers every pending decode of frame (any text of a frame inside it
    // when deep) with text.
    static void DeliverTo(FrameId frame, const wchar_t* text) {
        Pass();
        std::vector<CtlDecodeAsk> asks;
        asks.swap(s_asks);
        for (const CtlDecodeAsk& a : asks)
            if (a.frameId == frame)
                Deliver(frame, text, a.key);
            else
                s_asks.push_back(a);
    }
    FrameId Child(int32_t code) const { return FrameGetChild(view, code); }
    FrameId Queued(int32_t queue, int32_t code) const {
        const FrameId q = Child(queue);
        return q ? FrameGetChild(q, code) : 0;
    }
    std::string Calls() {
        std::string out;
        for (const std::string& s : s_calls)
            out += (out.empty() ? "" : " | ") + s;
        s_calls.clear();
        return out;
    }
    std::vector<std::string> Printed() { return record.Take("comm print 10 "); }
    static std::string Tree(const wchar_t* coded) { return "comm print 10 " + game::CodedTree(coded); }

    FrameId view = 0;

private:
    GmNoticeLinks                 m_hud = {};
    TLinksSwap<GmNoticeLinks>*    m_hudSwap = nullptr;
    GmViewLinks                m_view = {};
    TLinksSwap<GmViewLinks>*   m_viewSwap = nullptr;
};

// The bars leave a picture of at most 1.85 : 1 between them, and never less
// than an eighth or more than half of the height.
TEST(GmCinematicLetterboxTest, BarHeights) {
    const struct {
        float w, h, bar;
    } rows[] = {{1920, 1080, 67.5f}, {1000, 1000, 229.72973f}, {1024, 768, 107.24324f}, {4000, 800, 50}, {100, 800, 200}};
    for (const auto& r : rows)
        EXPECT_NEAR(GmCinematicLetterboxHeight(r.w, r.h), r.bar, 1e-3f) << r.w << " x " << r.h;
}

// The program's row binds the modules themselves, so a stand-in left in the
// row fails here.
TEST(GmNoticeLinksTest, ProgramRowIsTheModules) {
    const GmNoticeLinks& p = LinksProgram<GmNoticeLinks>();
    EXPECT_EQ(p.cinematicRequestSkip, &CinematicCliRequestSkip);
    EXPECT_EQ(p.missionIsDeveloper, &MissionCliIsDeveloper);
    EXPECT_EQ(p.missionGetMapId, &MissionCliGetMapId);
    EXPECT_EQ(p.charOptionEnum, &CharCliOptionEnum);
    EXPECT_EQ(p.missionGetDisplayType, &GmMissionGetDisplayType);
    EXPECT_EQ(p.guildLocationGet, &GuildCliLocationGet);
    for (const void* f : {(const void*)p.missionGetDisplayType, (const void*)p.skillBarGetSkill,
                          (const void*)p.modelCreate, (const void*)p.modelPlay, (const void*)p.modelSequenceSeconds,
                          (const void*)p.heroModelCreate, (const void*)p.guildGetOwnTag})
        EXPECT_TRUE(f);
}

// The queues are the view's children from the program's table.
TEST_F(GmHudTest, QueuesAndCinematicChildComeWithTheView) {
    CreateView();
    for (int32_t code : {GM_HUD_CHILD_BLURB, GM_HUD_CHILD_HINT, GM_HUD_CHILD_NOTIFY, GM_HUD_CHILD_CINEMATIC})
        EXPECT_TRUE(Child(code)) << code;
    EXPECT_FALSE(Child(GM_HUD_CHILD_UNLOCK));  // on the first unlock
    EXPECT_TRUE(Queued(GM_HUD_CHILD_BLURB, 0));  // the blurb waits in its queue
}

// A 40-character notice shows 5 s, then fades over 1 s; the next waits for
// it.  A notice without text finishes at once.
TEST_F(GmHudTest, NotifyTextShowsFromItsLengthAndQueuesTheNext) {
    CreateView();
    UiMsgBroadcast<UI_MSG_MISSION_TEXT>(L"");
    UiMsgBroadcast<UI_MSG_MISSION_TEXT>(TextEncode(1735));
    UiMsgBroadcast<UI_MSG_MISSION_TEXT>(TextEncode(1736));
    Pass();
    EXPECT_FALSE(Queued(GM_HUD_CHILD_NOTIFY, 0));  // the empty one
    const FrameId first = Queued(GM_HUD_CHILD_NOTIFY, 1);
    ASSERT_TRUE(first);
    const FrameId text = FrameGetChild(first, 0);
    ASSERT_TRUE(text);
    DeliverTo(text, L"0123456789012345678901234567890123456789");
    Run(1.0f);
    EXPECT_NEAR(FrameGetOpacity(first), 1, 0.05f);
    Run(3.8f);
    EXPECT_TRUE(FrameIsValid(first));
    EXPECT_NEAR(FrameGetOpacity(first), 1, 0.05f);
    Run(0.7f);  // 5.5 s: fading
    ASSERT_TRUE(FrameIsValid(first));
    EXPECT_LT(FrameGetOpacity(first), 0.7f);
    Run(0.8f);
    EXPECT_FALSE(FrameIsValid(first));
    // The third waited and is the shown one now.
    EXPECT_TRUE(UiFrameQueueGetActive());
    EXPECT_EQ(FrameGetParent(UiFrameQueueGetActive()), Child(GM_HUD_CHILD_NOTIFY));
}

// Hints: one per id, a duration or the text's length, the kind broadcast
// when shown; without text and duration done at once; a kind naming an
// empty bar slot shows only its text, a full one the skill.
TEST_F(GmHudTest, HintsQueueByIdAndShowTheirSlotsSkill) {
    CreateView();
    World::barSkill[1] = 57;
    const UiMsgHintShow empty = {40, nullptr, 0, 0, 18};
    const UiMsgHintShow timed = {41, TextEncode(2243), 0, 2500, 6};
    const UiMsgHintShow skill = {42, TextEncode(2243), 0, 1500, 7};
    UiMsgBroadcast<UI_MSG_HINT_SHOW>(&empty);
    Pass();
    EXPECT_FALSE(Queued(GM_HUD_CHILD_HINT, 40));
    record.Take("ui HintShown");
    UiMsgBroadcast<UI_MSG_HINT_SHOW>(&timed);
    UiMsgBroadcast<UI_MSG_HINT_SHOW>(&timed);
    UiMsgBroadcast<UI_MSG_HINT_SHOW>(&skill);
    Pass();
    const FrameId a = Queued(GM_HUD_CHILD_HINT, 41), b = Queued(GM_HUD_CHILD_HINT, 42);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(FrameGetChild(a, GM_HINT_CHILD_TEXT));
    EXPECT_FALSE(FrameGetChild(a, GM_HINT_CHILD_SKILL));  // slot 0 is empty
    EXPECT_TRUE(FrameGetChild(b, GM_HINT_CHILD_SKILL));
    Run(3.0f);
    EXPECT_NEAR(FrameGetOpacity(a), 1, 0.05f);
    Run(1.0f);  // shown 2.5 + 1 s, then fading
    EXPECT_LT(FrameGetOpacity(a), 1);
    Run(1.2f);
    EXPECT_FALSE(FrameIsValid(a));
    EXPECT_TRUE(FrameIsShown(b));
    UiMsgHintId hide = {42};
    UiMsgBroadcast<UI_MSG_HINT_HIDE>(&hide);
    Run(1.2f);
    EXPECT_FALSE(FrameIsValid(b));
    std::string shown;
    for (const std::string& line : record.Take("ui HintShown"))
        shown += line + ";";
    EXPECT_NE(shown.find("6"), std::string::npos) << shown;
    EXPECT_NE(shown.find("7"), std::string::npos) << shown;
}

// Hint timing on the manual clock: a text of 40 characters stays 4 s after
// its second of fade-in, a server's 10 s hint (10,500 ms) 10.5 s; removal
// destroys a waiting hint unseen and fades a shown one out from where its
// fade-in got to.
TEST_F(GmHudTest, HintTimingAndRemoval) {
    CreateView();
    const UiMsgHintShow byText = {60, TextEncode(2243), 0, 0, 9};
    UiMsgBroadcast<UI_MSG_HINT_SHOW>(&byText);
    Pass();
    const FrameId a = Queued(GM_HUD_CHILD_HINT, 60);
    ASSERT_TRUE(a);
    EXPECT_EQ(record.Take("ui HintShown"), std::vector<std::string>{}) << "waits for its text";
    DeliverTo(FrameGetChild(a, GM_HINT_CHILD_TEXT), L"Forty characters of hint text, exactly!!");
    EXPECT_EQ(record.Take("ui HintShown"), std::vector<std::string>{"ui HintShown 9"});
    Run(4.8f);
    EXPECT_NEAR(FrameGetOpacity(a), 1, 0.01f);
    Run(0.4f);
    EXPECT_LT(FrameGetOpacity(a), 0.9f) << "timer 0 at 5 s";
    Run(1.0f);
    EXPECT_FALSE(FrameIsValid(a));

    const UiMsgHintShow server = {61, TextEncode(2243), 0, 10500, 18};
    const UiMsgHintShow waiting = {62, TextEncode(2243), 0, 3000, 11};
    const UiMsgHintShow next = {63, TextEncode(2243), 0, 2000, 18};
    UiMsgBroadcast<UI_MSG_HINT_SHOW>(&server);
    UiMsgBroadcast<UI_MSG_HINT_SHOW>(&waiting);
    UiMsgBroadcast<UI_MSG_HINT_SHOW>(&next);
    Pass();
    const FrameId b = Queued(GM_HUD_CHILD_HINT, 61), c = Queued(GM_HUD_CHILD_HINT, 62),
                  d = Queued(GM_HUD_CHILD_HINT, 63);
    ASSERT_TRUE(b && c && d);
    const UiMsgHintId dropWaiting = {62};
    UiMsgBroadcast<UI_MSG_HINT_HIDE>(&dropWaiting);
    Pass();
    EXPECT_FALSE(FrameIsValid(c)) << "destroyed while it waited";
    Run(11.3f);
    EXPECT_NEAR(FrameGetOpacity(b), 1, 0.01f);
    Run(0.4f);
    EXPECT_LT(FrameGetOpacity(b), 0.9f) << "timer 0 at 11.5 s";

    // The next hint fades in while the last fades out; removed part way in,
    // it fades out from there rather than jumping to full.
    EXPECT_TRUE(FrameIsShown(d));
    const float reached = FrameGetOpacity(d);
    EXPECT_GT(reached, 0.05f);
    EXPECT_LT(reached, 0.95f);
    const UiMsgHintId dropShown = {63};
    UiMsgBroadcast<UI_MSG_HINT_HIDE>(&dropShown);
    Pass();
    EXPECT_LE(FrameGetOpacity(d), reached + 0.01f);
    Run(1.0f);
    EXPECT_FALSE(FrameIsValid(b)) << "gone near 12.5 s";
    Run(0.2f);
    EXPECT_FALSE(FrameIsValid(d));
    std::string kinds;
    for (const std::string& line : record.Take("ui HintShown"))
        kinds += line + ";";
    EXPECT_EQ(kinds.find("HintShown 11"), std::string::npos) << kinds;
}

// A blurb line alone has no bullet; a second gives both theirs.
TEST_F(GmHudTest, BlurbBulletsOnlyWithCompany) {
    CreateView();
    const FrameId blurb = Queued(GM_HUD_CHILD_BLURB, 0);
    ASSERT_TRUE(blurb);
    const UiMsgOption first = {TextEncode(1735), 0}, second = {TextEncode(1736), 0};
    UiMsgBroadcast<UI_MSG_OPTION_ADDED>(&first);
    Pass();
    const FrameId list = FrameGetChild(blurb, 0);
    auto bullets = [&] {
        std::string out;
        for (int32_t code = 0; code < 2; ++code) {
            FrameId entry = 0;
            FrameSendMsg(list, 75, (const void*)(intptr_t)code, &entry);
            const FrameId bullet = entry ? FrameGetChild(entry, 1) : 0;
            out += bullet && FrameIsShown(bullet) ? "b" : "-";
        }
        return out;
    };
    EXPECT_EQ(bullets(), "--");
    UiMsgBroadcast<UI_MSG_OPTION_ADDED>(&second);
    Pass();
    EXPECT_EQ(bullets(), "bb");
    EXPECT_TRUE(FrameIsShown(blurb));
}

// The map label: the title fades in from 3 s, the subtitle from 4 s, all
// fade out from 9 s and the label is gone at 11 s; a new label fades the
// old one out.
TEST_F(GmHudTest, MapLabelTimelineAndReplacement) {
    World::mapId = 5;
    World::mapKind = MISSION_MAP_OUTPOST;
    World::displayType = 0;
    CreateView();
    EXPECT_EQ(GmLabelCount(), 1u);
    const FrameId label = Child(0);
    ASSERT_TRUE(label);
    const FrameId title = FrameGetChild(label, GM_LABEL_CHILD_TITLE), sub = FrameGetChild(label, GM_LABEL_CHILD_SUBTITLE);
    TArray<wchar_t> coded;
    CtlTextGetCodedText(sub, &coded);
    EXPECT_EQ(game::CodedTree(coded.Ptr()), game::CodedTree(TextEncode(819)));
    Run(2.9f);
    EXPECT_EQ(FrameGetOpacity(title), 0);
    Run(1.0f);  // 3.9 s
    EXPECT_GT(FrameGetOpacity(title), 0.3f);
    EXPECT_EQ(FrameGetOpacity(sub), 0);
    Run(1.0f);  // 4.9 s
    EXPECT_GT(FrameGetOpacity(sub), 0.3f);
    Run(4.0f);  // 8.9 s
    EXPECT_NEAR(FrameGetOpacity(label), 1, 1e-3f);
    Run(1.1f);  // 10 s
    EXPECT_LT(FrameGetOpacity(label), 0.7f);
    Run(1.2f);
    EXPECT_FALSE(FrameIsValid(label));
    EXPECT_EQ(GmLabelCount(), 0u);

    // Type 0 in a game map and map 646 get none.
    GmLabelMissionText(view);
    Pass();
    EXPECT_EQ(GmLabelCount(), 1u);
    const GmLabelParams params = {TextEncode(47340), nullptr, false, 0, 0};
    const FrameId old = Child(0);
    GmLabelCreate(view, 7, params);
    EXPECT_EQ(GmLabelCount(), 1u);
    Run(1.2f);
    EXPECT_FALSE(FrameIsValid(old));
    World::mapKind = MISSION_MAP_GAME;
    GmLabelClear();
    Run(1.2f);
    GmLabelMissionText(view);
    World::mapId = 646;
    World::mapKind = MISSION_MAP_OUTPOST;
    GmLabelMissionText(view);
    EXPECT_EQ(GmLabelCount(), 0u);
}

// A map whose row marks it as held by a guild (map 9, type 14) adds the
// holding guild to its subtitle, flagged; without a holder, or on a map
// without the mark (map 5), the subtitle is the type's own.
TEST_F(GmHudTest, AHeldMapNamesItsGuildUnderTheSubtitle) {
    ASSERT_TRUE(ConstMissionGetClientData(9)->carried0);
    ASSERT_FALSE(ConstMissionGetClientData(5)->carried0);
    GuildLocation hall = {};
    StrCopy(hall.guildName, L"Thornwatch", 32);
    StrCopy(hall.tag, L"TW", 5);
    TArray<wchar_t> guild;
    TextEncodeParamsToBuffer(&guild, 510, TEXT_PARAM_STR1, L"Thornwatch", TEXT_PARAM_STR1 + 1, L"TW", 0);
    const std::wstring held =
        TextEncodeParams(33061, TEXT_PARAM_CODED1, TextEncode(23681), TEXT_PARAM_CODED1 + 1, guild.Ptr(), 0);
    const struct {
        const char*          what;
        uint32_t             map, type;
        const GuildLocation* holder;
        std::wstring         subtitle;
        int32_t              style;
    } cases[] = {
        {"held", 9, 14, &hall, held, 8},
        {"nobody holds it", 9, 14, nullptr, TextEncode(23681), 9},
        {"not a held map", 5, 14, &hall, TextEncode(23681), 9},
    };
    for (const auto& c : cases) {
        World::mapId = c.map;
        World::displayType = c.type;
        World::hall = c.holder;
        GmLabelClear();
        CreateView();
        const FrameId sub = FrameGetChild(Child(0), GM_LABEL_CHILD_SUBTITLE);
        ASSERT_TRUE(sub) << c.what;
        TArray<wchar_t> coded;
        CtlTextGetCodedText(sub, &coded);
        EXPECT_EQ(game::CodedTree(coded.Ptr()), game::CodedTree(c.subtitle.c_str())) << c.what;
        EXPECT_EQ(FrameGetObject(sub)->text.style, c.style) << c.what;
        FrameDestroy(view);
        view = 0;
        Pass();
    }
}

// Unlocks: a custom one without description lasts 7 s; a double click
// dismisses one and the queue moves on; a skill shows its icon and names
// itself in the chat; a hero's figure comes from its row, whatever words
// the server sent; ids past the tables are refused.
TEST_F(GmHudTest, UnlocksFromTheirMessages) {
    CreateView();
    const UiMsgAccountPvpUnlock custom = {3, TextEncode(1735), nullptr, 0};
    UiMsgBroadcast<UI_MSG_ACCOUNT_PVP_UNLOCK_ADDED>(&custom);
    const UiMsgSkill skill = {57}, badSkill = {CONST_SKILLS};
    UiMsgBroadcast<UI_MSG_SKILL_UNLOCKED>(&skill);
    UiMsgBroadcast<UI_MSG_SKILL_UNLOCKED>(&badSkill);
    const UiMsgCompletionMarked badMap = {CONST_MAPS + 5, 1};
    UiMsgBroadcast<UI_MSG_COMPLETION_MARKED>(&badMap);
    Pass();
    const FrameId queue = Child(GM_HUD_CHILD_UNLOCK);
    ASSERT_TRUE(queue);
    const FrameId first = FrameGetChild(queue, 0), second = FrameGetChild(queue, 1);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(FrameGetChild(queue, 2));
    EXPECT_EQ(Printed(), std::vector<std::string>{Tree(TextEncodeParams(1157, TEXT_PARAM_CODED1, TextEncode(1735), 0))});
    Run(6.9f);
    EXPECT_NEAR(FrameGetOpacity(first), 1, 1e-3f);
    Run(0.3f);
    EXPECT_LT(FrameGetOpacity(first), 1);
    Run(1.2f);
    EXPECT_FALSE(FrameIsValid(first));

    // The skill's blurb: icon 64 x 64, text 1159 naming the skill.
    ASSERT_TRUE(FrameIsShown(second));
    const FrameId icon = FrameGetChild(second, GM_UNLOCK_CHILD_SKILL);
    ASSERT_TRUE(icon);
    EXPECT_EQ(Placed(icon).x1 - Placed(icon).x0, 64);
    EXPECT_EQ(Placed(icon).y1 - Placed(icon).y0, 64);
    const FrameId description = FrameGetChild(second, GM_UNLOCK_CHILD_DESCRIPTION);
    ASSERT_TRUE(description);
    DeliverTo(description, L"Strikes twice.");
    Pass();
    EXPECT_EQ(Printed(), std::vector<std::string>{Tree(TextEncodeParams(
                             1159, TEXT_PARAM_CODED1, TextEncode(ConstSkillGet(57)->nameText), 0))});

    // A double click ends it at once; the hero waiting behind comes next.
    // The hero arrives as the server's message 23 through the account
    // client, its two appearance words anything but a look.
    AccountCliMsgRegister();
    {
        agt::Scripter server;
        game::MsgBuilder unlock(23);
        unlock.U32(2).U32(0).U32(0x5C3A0000u).U32(0xFFFFFFFFu).U32(0);
        server.Deliver(unlock.Data(), unlock.Bytes());
    }
    AccountCliMsgUnregister();
    AccountCliReset();
    Pass();
    EXPECT_EQ(Calls(), "hero " + std::to_string(ConstHeroGetClientData(2)->fileId));
    const FrameRectF r = Placed(second);
    Vec2 at = FrameMapPoint(FrameGetParent(second), {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}, 0);
    MoveTo(at);
    EventMouse press = {0, 1, at.x / 1024.0f, at.y / 768.0f, 1, 0};
    FrameMouseEvent(EVENT_MOUSE_DOWN, &press, sizeof(press));
    Release(at);
    Pass();
    EXPECT_FALSE(FrameIsValid(second));
    const FrameId heroBlurb = FrameGetChild(queue, 2);
    ASSERT_TRUE(heroBlurb);
    EXPECT_TRUE(FrameGetChild(heroBlurb, GM_UNLOCK_CHILD_DOLL));
}

// A scripted cinematic shows and clears its parts; a resumed one shows no
// title; zero votes hide the count; skip asks once and waits for the end;
// an end without a start does nothing.
TEST_F(GmHudTest, CinematicFramingFollowsItsMessages) {
    CreateView();
    const FrameId cine = Child(GM_HUD_CHILD_CINEMATIC);
    ASSERT_TRUE(cine);
    UiMsgBroadcast<UI_MSG_CINEMATIC_END>();
    Pass();
    EXPECT_FALSE(FrameGetChild(cine, GM_CINE_CHILD_SKIP));

    const UiMsgCinematicStart start = {0};
    UiMsgBroadcast<UI_MSG_CINEMATIC_START>(&start);
    UiMsgBroadcast<UI_MSG_CINEMATIC_START>(&start);
    Pass();
    for (int32_t code : {GM_CINE_CHILD_SKIP, GM_CINE_CHILD_BAR_BOTTOM, GM_CINE_CHILD_BAR_TOP, GM_CINE_CHILD_OVERLAY,
                         GM_CINE_CHILD_TITLE, GM_CINE_CHILD_SKIP_COUNT})
        EXPECT_TRUE(FrameGetChild(cine, code)) << code;
    const float bar = GmCinematicLetterboxHeight(1024, 768);
    EXPECT_EQ(Placed(FrameGetChild(cine, GM_CINE_CHILD_BAR_TOP)), (FrameRectF{0, 768 - bar, 1024, 768}));
    EXPECT_EQ(FrameGetOpacity(FrameGetChild(cine, GM_CINE_CHILD_OVERLAY)), 1);

    const FrameId count = FrameGetChild(cine, GM_CINE_CHILD_SKIP_COUNT);
    const UiMsgSkipCount none = {0, 4}, two = {2, 4};
    UiMsgBroadcast<UI_MSG_CINEMATIC_SKIP_COUNT>(&two);
    EXPECT_TRUE(FrameIsShown(count));
    UiMsgBroadcast<UI_MSG_CINEMATIC_SKIP_COUNT>(&none);
    EXPECT_FALSE(FrameIsShown(count));

    const UiMsgCinematicSubtitle subtitle = {TextEncode(1735), 1500};
    UiMsgBroadcast<UI_MSG_CINEMATIC_SUBTITLE>(&subtitle);
    Pass();
    EXPECT_TRUE(FrameGetChild(cine, GM_CINE_CHILD_SUBTITLE));
    Run(1.6f);
    EXPECT_FALSE(FrameGetChild(cine, GM_CINE_CHILD_SUBTITLE));

    const FrameId skip = FrameGetChild(cine, GM_CINE_CHILD_SKIP);
    FrameNotify(skip, 6, 0, 0);
    FrameNotify(skip, 6, 0, 0);
    EXPECT_EQ(Calls(), "skip");
    EXPECT_FALSE(FrameIsEnabled(skip));

    UiMsgBroadcast<UI_MSG_CINEMATIC_END>();
    Run(0.6f);
    for (int32_t code : {GM_CINE_CHILD_SKIP, GM_CINE_CHILD_BAR_BOTTOM, GM_CINE_CHILD_BAR_TOP, GM_CINE_CHILD_OVERLAY,
                         GM_CINE_CHILD_TITLE, GM_CINE_CHILD_SKIP_COUNT, GM_CINE_CHILD_SUBTITLE})
        EXPECT_FALSE(FrameGetChild(cine, code)) << code;

    const UiMsgCinematicStart resumed = {1};
    UiMsgBroadcast<UI_MSG_CINEMATIC_START>(&resumed);
    Pass();
    EXPECT_TRUE(FrameGetChild(cine, GM_CINE_CHILD_SKIP));
    EXPECT_FALSE(FrameGetChild(cine, GM_CINE_CHILD_TITLE));
    EXPECT_FALSE(FrameGetChild(cine, GM_CINE_CHILD_OVERLAY));
    UiMsgBroadcast<UI_MSG_CINEMATIC_END>();
    Pass();
}

// Each completion message names its model file and sequence; values that
// name none show the texts alone.  The models are the content tool's, with
// a length of its own for each sequence, read back through the model layer.
TEST_F(GmHudTest, QuestCompleteModelsBySequenceTable) {
    World::realModels = true;
    CreateView();
    const UiMsgReward medals[2] = {{1, {10, 20, 30}}, {9, {1, 2, 3}}};
    struct Row {
        const char* what;
        uint32_t    msgId, mapId;
        bool        mode;
        uint32_t    medal, held, gained;
        std::string model;
    };
    uint32_t outpostMap = 0, areaMap = 0, missionMap = 0, plainMap = 0, otherMap = 0;
    for (uint32_t m = 1; m < CONST_MAPS; ++m) {
        const uint32_t c = ConstMissionGetClientData(m)->regionKind;
        uint32_t* slot = c == 2 ? &missionMap : c == 4 ? &areaMap : c == 1 ? &plainMap : c == 3 ? &otherMap : nullptr;
        if (slot && !*slot)
            *slot = m;
    }
    (void)outpostMap;
    ASSERT_TRUE(missionMap && areaMap && plainMap);
    const Row rows[] = {
        {"A", UI_MSG_MISSION_NOTICE_A, plainMap, false, 0, 0, 0, "model 301094 | play 35E6AE29 | seconds 1100 ms"},
        {"B", UI_MSG_MISSION_NOTICE_B, plainMap, false, 0, 0, 0, "model 301107 | play 35E6AE29 | seconds 1200 ms"},
        {"flag", UI_MSG_CHAR_FLAG_SET, plainMap, false, 0, 0, 0, "model 293044 | play D08981E2 | seconds 1900 ms"},
        {"medal 1 mission", UI_MSG_MEDAL_NOTICE, missionMap, false, 1, 0, 0, "model 175190 | play 31E4DA33 | seconds 1300 ms"},
        {"medal 2 area", UI_MSG_MEDAL_NOTICE, areaMap, false, 2, 0, 0, "model 229493 | play 36375250 | seconds 1700 ms"},
        {"medal 3 area", UI_MSG_MEDAL_NOTICE, areaMap, false, 3, 0, 0, "model 229493 | play 3000A470 | seconds 1800 ms"},
        {"medal 1 mode", UI_MSG_MEDAL_NOTICE, missionMap, true, 1, 0, 0, "model 293044 | play EED59343 | seconds 2000 ms"},
        {"medal 7", UI_MSG_MEDAL_NOTICE, missionMap, false, 7, 0, 0, ""},
        {"medal 0", UI_MSG_MEDAL_NOTICE, missionMap, false, 0, 0, 0, ""},
        {"medal unlisted category", UI_MSG_MEDAL_NOTICE, plainMap, false, 1, 0, 0, ""},
        {"both, mode", UI_MSG_MISSION_NOTICE_C, plainMap, true, 0, 2, 1, "model 293044 | play 36375250 | seconds 2100 ms"},
        {"primary, mode", UI_MSG_MISSION_NOTICE_C, plainMap, true, 0, 0, 1, "model 293044 | play EED59343 | seconds 2000 ms"},
        {"secondary, mode", UI_MSG_MISSION_NOTICE_C, plainMap, true, 0, 2, 0, "model 293044 | play EFFC3528 | seconds 2300 ms"},
        {"primary after secondary", UI_MSG_MISSION_NOTICE_C, plainMap, false, 0, 2, 1, "model 9179 | play CB8A2E7F | seconds 2400 ms"},
        {"primary", UI_MSG_MISSION_NOTICE_C, plainMap, false, 0, 0, 1, "model 9179 | play EED59343 | seconds 2500 ms"},
        {"secondary after primary", UI_MSG_MISSION_NOTICE_C, plainMap, false, 0, 1, 2, "model 9179 | play B23844D1 | seconds 2600 ms"},
        {"secondary", UI_MSG_MISSION_NOTICE_C, plainMap, false, 0, 0, 2, "model 9179 | play EFFC3528 | seconds 2700 ms"},
        {"no bits", UI_MSG_MISSION_NOTICE_C, plainMap, false, 0, 3, 0, ""},
        {"category 3", UI_MSG_MISSION_NOTICE_C, otherMap, false, 0, 0, 1, ""},
    };
    for (const Row& r : rows) {
        World::mapId = r.mapId;
        World::missionMode = r.mode;
        const UiMsgNoticeEntry entry = {4, {5, 0, 0}};
        const UiMsgNotice notice = {0, 1, &entry, entry};
        const UiMsgMedalNotice medal = {TextEncode(1735), 2, medals, r.medal};
        const UiMsgNoticeC completion = {0, 0, nullptr, r.held, r.gained, {}};
        const void* payload = r.msgId == UI_MSG_MEDAL_NOTICE ? (const void*)&medal
                              : r.msgId == UI_MSG_MISSION_NOTICE_C ? (const void*)&completion
                                                                   : (const void*)&notice;
        FrameMsgBroadcast(r.msgId, payload, nullptr);
        Pass();
        EXPECT_EQ(Calls(), r.model) << r.what;
        const FrameId quest = Child(GM_HUD_CHILD_QUEST);
        ASSERT_TRUE(quest) << r.what;
        if (r.msgId == UI_MSG_MEDAL_NOTICE) {
            EXPECT_TRUE(FrameGetChild(quest, GM_QUEST_CHILD_TEXT)) << r.what;
        }
    }
}

// Rewards: a simple record by which values it holds, medal records each
// with their medal, kinds outside 1 to 4 skipped; the chat gets the same
// but for the first notice.
TEST_F(GmHudTest, QuestCompleteRewardTexts) {
    CreateView();
    struct {
        uint32_t a, b, c;
        uint32_t text;
    } simple[] = {{5, 6, 7, 61803}, {5, 6, 0, 61802}, {5, 0, 7, 64899}, {5, 0, 0, 1237}, {0, 6, 7, 3}};
    for (const auto& s : simple) {
        const UiMsgNoticeEntry entry = {4, {s.a, s.b, s.c}};
        const UiMsgNotice notice = {0, 1, &entry, entry};
        UiMsgBroadcast<UI_MSG_MISSION_NOTICE_B>(&notice);
        Pass();
        const wchar_t* expected = s.text == 61803 ? TextEncodeParams(s.text, 1, s.a, 2, s.b, 3, s.c, 0)
                                  : s.text == 61802 ? TextEncodeParams(s.text, 1, s.a, 2, s.b, 0)
                                  : s.text == 64899 ? TextEncodeParams(s.text, 1, s.a, 2, s.c, 0)
                                  : s.text == 1237  ? TextEncodeParams(s.text, 1, s.a, 0)
                                                    : TextEncode(3);
        EXPECT_EQ(Printed(), std::vector<std::string>{Tree(expected)}) << s.text;
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(FrameGetChild(Child(GM_HUD_CHILD_QUEST), GM_QUEST_CHILD_REWARDS), &coded);
        EXPECT_EQ(game::CodedTree(coded.Ptr()), game::CodedTree(expected)) << s.text;
    }
    // The first notice keeps its rewards out of the chat; a count of 0 shows none.
    const UiMsgNoticeEntry entry = {4, {5, 0, 0}};
    const UiMsgNotice quiet = {0, 1, &entry, entry}, none = {0, 0, nullptr, entry};
    UiMsgBroadcast<UI_MSG_MISSION_NOTICE_A>(&quiet);
    Pass();
    EXPECT_TRUE(Printed().empty());
    UiMsgBroadcast<UI_MSG_MISSION_NOTICE_A>(&none);
    Pass();
    EXPECT_FALSE(FrameGetChild(Child(GM_HUD_CHILD_QUEST), GM_QUEST_CHILD_REWARDS));

    // Medal records, the unknown kind skipped.
    World::mapId = 5;
    const UiMsgReward medals[3] = {{1, {10, 20, 30}}, {9, {1, 2, 3}}, {3, {4, 5, 6}}};
    const UiMsgMedalNotice medal = {nullptr, 3, medals, 7};
    UiMsgBroadcast<UI_MSG_MEDAL_NOTICE>(&medal);
    Pass();
    const std::vector<std::string> lines = Printed();
    ASSERT_EQ(lines.size(), 2u);
    TArray<wchar_t> gold, bronze, map;
    TextEncodeToBuffer(&gold, ConstCharGetMissionMedal(1));
    TextEncodeToBuffer(&bronze, ConstCharGetMissionMedal(3));
    TextEncodeToBuffer(&map, ConstMissionGetClientData(5)->nameText);
    EXPECT_EQ(lines[0], Tree(TextEncodeParams(33632, 1, 10, 2, 20, 3, 30, 10, gold.Ptr(), 11, map.Ptr(), 0)));
    EXPECT_EQ(lines[1], Tree(TextEncodeParams(33632, 1, 4, 2, 5, 3, 6, 10, bronze.Ptr(), 11, map.Ptr(), 0)));
}

// The window goes at the first one-second check after the animation and
// both fades; a second completion replaces model and texts and restarts
// their times; a model without the sequence plays 5 s.
TEST_F(GmHudTest, QuestCompleteEndsAfterItsAnimationAndFades) {
    CreateView();
    World::sequenceSeconds = 2;
    World::mapId = 5;
    const UiMsgReward reward = {4, {5, 0, 0}};
    const UiMsgMedalNotice medal = {TextEncode(1735), 1, &reward, 9};  // no model: texts only
    UiMsgBroadcast<UI_MSG_MEDAL_NOTICE>(&medal);
    Pass();
    const FrameId quest = Child(GM_HUD_CHILD_QUEST);
    ASSERT_TRUE(quest);
    Run(4.0f);
    const UiMsgNoticeEntry entry = {4, {5, 0, 0}};
    const UiMsgNotice notice = {0, 1, &entry, entry};
    UiMsgBroadcast<UI_MSG_MISSION_NOTICE_B>(&notice);  // model for 2 s, rewards 7 s + 1 s
    Pass();
    EXPECT_EQ(Calls(), "model 301107 | play 35E6AE29");
    EXPECT_FALSE(FrameGetChild(quest, GM_QUEST_CHILD_TEXT));  // replaced by none
    Run(7.9f);
    EXPECT_TRUE(FrameIsValid(quest));
    Run(2.2f);
    EXPECT_FALSE(FrameIsValid(Child(GM_HUD_CHILD_QUEST)));

    World::sequenceSeconds = -1;
    const UiMsgNotice bare = {0, 0, nullptr, entry};
    UiMsgBroadcast<UI_MSG_MISSION_NOTICE_A>(&bare);
    Pass();
    Run(4.8f);
    EXPECT_TRUE(Child(GM_HUD_CHILD_QUEST));
    Run(1.4f);
    EXPECT_FALSE(Child(GM_HUD_CHILD_QUEST));
}

// The screen wash: child 9 from 0.5 to 0 over 0.25 s, then gone; the
// label message shows a label.
TEST_F(GmHudTest, OverlayAndScreenLabelMessages) {
    CreateView();
    const UiMsgDamageHidden wash = {0xFFFF0000, 1};
    UiMsgBroadcast<UI_MSG_AGENT_DAMAGE_HIDDEN>(&wash);
    const FrameId overlay = Child(GM_HUD_CHILD_OVERLAY);
    ASSERT_TRUE(overlay);
    Pass();
    EXPECT_LE(FrameGetOpacity(overlay), 0.5f);
    EXPECT_GT(FrameGetOpacity(overlay), 0.3f);
    // The pass clock smooths its steps, so the fade's quarter second takes
    // a few more passes of 50 ms; the frame goes one pass after it ends.
    Run(0.3f);
    ASSERT_TRUE(FrameIsValid(overlay));
    EXPECT_LT(FrameGetOpacity(overlay), 0.2f);
    Run(0.3f);
    EXPECT_FALSE(FrameIsValid(overlay));
    EXPECT_FALSE(Child(GM_HUD_CHILD_OVERLAY));

    const UiMsgScreenLabel label = {TextEncode(1735), nullptr, 0, -1.0f, 0};
    UiMsgBroadcast<UI_MSG_SCREEN_LABEL>(&label);
    EXPECT_EQ(GmLabelCount(), 1u);
    EXPECT_TRUE(Child(0));
}

}  // namespace gmhud_test
