/*
 * Exercises the cache of district counts and the UI context that starts and ends it, on a clock
 * the tests move by hand. A request goes out through the fixture's links, where TakeCalls shows
 * it; Answer posts the reply as a login event, the cache fills the record for that mission and
 * territory, and Updates shows which changes were announced. DistrictCountsQuery gives 0 for no
 * record, 1 for waiting or fresh, and 2 for a record due to be asked for again. The context must
 * exist before a request, and game-UI hooks must be set before the context is created.
 */
#include "uictxfixture.h"

#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "net/login/gcworldmsg.h"
#include "vx/ui/game/controls/gmctlsklistcontext.h"
#include "vx/ui/game/gmcontext.h"

#include <string.h>

namespace {

constexpr uint32_t MISSION = 12;
constexpr int32_t  TERRITORY = 2;

class UiContextTest : public UiCtxTest {
protected:
    // Each test starts with a live context, so a test that needs other hooks or another starting
    // clock has to destroy this one first.
    void SetUp() override {
        UiCtxTest::SetUp();
        UiContextCreate();
    }

    // The login layer's answer as it posts it: event 35, key 0, code 27.
    void Answer(uint32_t mission, int32_t territory, uint32_t result, uint32_t base = 100,
                uint32_t bytes = sizeof(GcDistrictCountsRecord), uint32_t code = GC_WORLD_CODE_DISTRICTS,
                uint32_t key = 0) {
        // Eight bytes longer than the record, so that a test can post an oversized answer without
        // reading past the buffer; a smaller bytes value cuts the record short instead.
        uint8_t                buffer[sizeof(GcDistrictCountsRecord) + 8] = {};
        GcDistrictCountsRecord record = {};
        record.result = result;
        // Differs from the mission on purpose: a reader that took a for b would look up mission
        // 1012 instead of 12.
        record.a = 1000 + mission;
        record.b = mission;
        // The territory travels as an unsigned word, so -2 is sent as 0xFFFFFFFE and has to come
        // back as -2 for the record to be found.
        record.c = (uint32_t)territory;
        for (uint32_t i = 0; i < GC_WORLD_DISTRICTS; ++i)
            record.counts[i] = base + i;
        memcpy(buffer, &record, sizeof(record));
        ASSERT_TRUE(EventPost(m_context, key, code, buffer, bytes));
        Pass();
    }
    // Lists the announced changes as mission/territory and empties the list, so each check sees
    // only what came since the last call.
    std::string Updates() {
        std::string out;
        for (const UiMsgDistrictCounts& u : updates)
            out += (out.empty() ? "" : " ") + std::to_string(u.mission) + "/" + std::to_string(u.territory);
        updates.clear();
        return out;
    }
};

TEST_F(UiContextTest, AnAnswerServesRequestsFor31Seconds) {
    DistrictCountsRequest(MISSION, TERRITORY);
    EXPECT_EQ(TakeCalls(), Asked(MISSION, TERRITORY));
    EXPECT_EQ(DistrictCountsQuery(MISSION, TERRITORY), 1u);  // waiting
    EXPECT_EQ(DistrictCountsGet(MISSION, TERRITORY, 4), 0u);
    // A territory nobody has asked for has no record, which reads as 0 rather than as waiting.
    EXPECT_EQ(DistrictCountsQuery(MISSION, -2), 0u);

    // One millisecond short of the limit, the first request still counts as pending and a second
    // one is swallowed.
    Pass(30999);
    DistrictCountsRequest(MISSION, TERRITORY);  // still pending
    EXPECT_EQ(TakeCalls(), "");

    Answer(MISSION, TERRITORY, 0);
    EXPECT_EQ(Updates(), "12/2");
    EXPECT_EQ(DistrictCountsGet(MISSION, TERRITORY, 0), 100u);
    EXPECT_EQ(DistrictCountsGet(MISSION, TERRITORY, 10), 110u);
    EXPECT_EQ(DistrictCountsQuery(MISSION, TERRITORY), 1u);

    // The answer starts a new 31 second span of its own: at 30999 ms the counts are still fresh,
    // and one more millisecond turns the state to 2 and lets the next request through.
    Pass(30999);
    DistrictCountsRequest(MISSION, TERRITORY);
    EXPECT_EQ(TakeCalls(), "");
    EXPECT_EQ(DistrictCountsQuery(MISSION, TERRITORY), 1u);
    Pass(1);
    EXPECT_EQ(DistrictCountsQuery(MISSION, TERRITORY), 2u);
    EXPECT_EQ(DistrictCountsGet(MISSION, TERRITORY, 3), 103u);  // stale counts still read
    DistrictCountsRequest(MISSION, TERRITORY);
    EXPECT_EQ(TakeCalls(), Asked(MISSION, TERRITORY));

    // Another territory of the same mission is a record of its own.
    DistrictCountsRequest(MISSION, -2);
    EXPECT_EQ(TakeCalls(), Asked(MISSION, -2));
    Answer(MISSION, -2, 0, 500);
    EXPECT_EQ(Updates(), "12/-2");
    EXPECT_EQ(DistrictCountsGet(MISSION, -2, 1), 501u);
    EXPECT_EQ(DistrictCountsGet(MISSION, TERRITORY, 1), 101u);
    EXPECT_EQ(DistrictCountsGetRecordCount(), 2u);
}

TEST_F(UiContextTest, AnUnansweredRequestIsGivenUpAfter31Seconds) {
    DistrictCountsRequest(MISSION, TERRITORY);
    Pass(31000);
    // A request that has waited 31000 ms reads as 2 like stale counts do, so the next request is
    // sent again.
    EXPECT_EQ(DistrictCountsQuery(MISSION, TERRITORY), 2u);
    DistrictCountsRequest(MISSION, TERRITORY);
    EXPECT_EQ(TakeCalls(), Asked(MISSION, TERRITORY) + ", " + Asked(MISSION, TERRITORY));
    // The late answer of the first still fills the record.
    Answer(MISSION, TERRITORY, 0);
    EXPECT_EQ(DistrictCountsQuery(MISSION, TERRITORY), 1u);
}

TEST_F(UiContextTest, ARefusalEndsTheWaitAndKeepsEarlierCounts) {
    DistrictCountsRequest(MISSION, TERRITORY);
    // A nonzero result is a refusal. The change is still announced and the wait ends, but no
    // counts are stored, so the record reads 0 and may be asked for again at once.
    Answer(MISSION, TERRITORY, 7);
    EXPECT_EQ(Updates(), "12/2");
    EXPECT_EQ(DistrictCountsQuery(MISSION, TERRITORY), 2u);
    EXPECT_EQ(DistrictCountsGet(MISSION, TERRITORY, 0), 0u);
    DistrictCountsRequest(MISSION, TERRITORY);
    Answer(MISSION, TERRITORY, 0);
    Pass(40000);
    DistrictCountsRequest(MISSION, TERRITORY);
    // The refusal carries counts from 900 up; reading 102 and not 902 afterwards shows that they
    // were dropped and the earlier ones kept.
    Answer(MISSION, TERRITORY, 9, 900);
    EXPECT_EQ(Updates(), "12/2 12/2");
    EXPECT_EQ(DistrictCountsGet(MISSION, TERRITORY, 2), 102u);
    EXPECT_EQ(DistrictCountsQuery(MISSION, TERRITORY), 2u);
    const std::string asked = Asked(MISSION, TERRITORY);
    EXPECT_EQ(TakeCalls(), asked + ", " + asked + ", " + asked);
}

TEST_F(UiContextTest, WithoutALoginNothingIsSentAndTheSelectorHears) {
    links->loggedIn = false;
    // With no login there is no answer to wait for, so the change is announced straight from the
    // request and no record is left behind.
    DistrictCountsRequest(MISSION, TERRITORY);
    EXPECT_EQ(TakeCalls(), "");
    EXPECT_EQ(Updates(), "12/2");
    EXPECT_EQ(DistrictCountsQuery(MISSION, TERRITORY), 0u);

    // A record from before the session ended stays readable and is not waiting.
    links->loggedIn = true;
    DistrictCountsRequest(MISSION, TERRITORY);
    Answer(MISSION, TERRITORY, 0);
    Pass(31000);
    links->loggedIn = false;
    DistrictCountsRequest(MISSION, TERRITORY);
    // Only the request made while logged in appears; the one after the session ended added no
    // call.
    EXPECT_EQ(TakeCalls(), Asked(MISSION, TERRITORY));
    EXPECT_EQ(DistrictCountsQuery(MISSION, TERRITORY), 2u);
    EXPECT_EQ(DistrictCountsGet(MISSION, TERRITORY, 5), 105u);
}

TEST_F(UiContextTest, AnswersThatAreNotForTheCacheChangeNothing) {
    DistrictCountsRequest(MISSION, TERRITORY);
    // Opened before the cases run, so that the message about the short answer is there to be
    // drained after the loop.
    LogQueueReader* log = LogQueueOpen(0);
    struct {
        const char* what;
        uint32_t    mission;
        int32_t     territory;
        uint32_t    bytes, code, key;
    } cases[] = {
        {"one byte short", MISSION, TERRITORY, sizeof(GcDistrictCountsRecord) - 1, GC_WORLD_CODE_DISTRICTS, 0},
        {"no data", MISSION, TERRITORY, 0, GC_WORLD_CODE_DISTRICTS, 0},
        {"nobody asked", MISSION + 1, TERRITORY, sizeof(GcDistrictCountsRecord), GC_WORLD_CODE_DISTRICTS, 0},
        {"other territory", MISSION, 3, sizeof(GcDistrictCountsRecord), GC_WORLD_CODE_DISTRICTS, 0},
        {"another code", MISSION, TERRITORY, sizeof(GcDistrictCountsRecord), GC_WORLD_CODE_TRAVEL, 0},
        {"another key", MISSION, TERRITORY, sizeof(GcDistrictCountsRecord), GC_WORLD_CODE_DISTRICTS, 5},
    };
    // The one pending request outlives all the cases: after each, nothing is announced, the state
    // is still 1 and the count still 0.
    for (const auto& c : cases) {
        Answer(c.mission, c.territory, 0, 100, c.bytes, c.code, c.key);
        EXPECT_EQ(Updates(), "") << c.what;
        EXPECT_EQ(DistrictCountsQuery(MISSION, TERRITORY), 1u) << c.what;
        EXPECT_EQ(DistrictCountsGet(MISSION, TERRITORY, 0), 0u) << c.what;
    }
    // The record is 64 bytes, so the answer that is one byte short is logged as 63.
    EXPECT_NE(TestDrainLog(log).find("District counts answer of 63 bytes ignored"), std::string::npos);
    LogQueueClose(log);
    // A longer record is read for its known fields.
    Answer(MISSION, TERRITORY, 0, 100, sizeof(GcDistrictCountsRecord) + 8);
    EXPECT_EQ(Updates(), "12/2");
    EXPECT_EQ(DistrictCountsGet(MISSION, TERRITORY, 0), 100u);
}

// The clock starts just below the signed wrap (and, second, below the
// unsigned one): a purge keeps only answers up to 300999 ms old and frees
// every record without one, whatever the clock reads.
TEST_F(UiContextTest, PurgeAcrossTheClockWrap) {
    // Both starts lie 65536 ms below their wrap, so the 50000 ms step stays below it and the
    // 250999 ms step crosses it. Ages must therefore come from unsigned differences, not from
    // comparing clock readings.
    for (uint32_t start : {0x7FFF0000u, 0xFFFF0000u}) {
        SCOPED_TRACE(start);
        // Drops what the previous start left, since the record counts below are exact.
        DistrictCountsReset();
        SetClock(start);
        DistrictCountsRequest(1, 0);
        Answer(1, 0, 0);
        DistrictCountsRequest(3, 0);  // never answered
        DistrictCountsRequest(4, 0);
        Answer(4, 0, 6);  // refused
        Pass(50000);
        DistrictCountsRequest(2, 0);
        Answer(2, 0, 0);
        // Answer 1 is now 50000 + 250999 = 300999 ms old and just stays; answer 2 is 250999 ms
        // old. Records 3 and 4 hold no counts and go, which leaves two.
        Pass(250999);
        DistrictCountsPurge();
        EXPECT_EQ(DistrictCountsGetRecordCount(), 2u);
        // At 301000 ms answer 1 is over the limit, while answer 2, at 251000 ms, is kept although
        // it went stale long before.
        Pass(1);
        DistrictCountsPurge();
        EXPECT_EQ(DistrictCountsQuery(1, 0), 0u);
        EXPECT_EQ(DistrictCountsQuery(2, 0), 2u);  // kept, stale
        EXPECT_EQ(DistrictCountsQuery(3, 0), 0u);
        EXPECT_EQ(DistrictCountsQuery(4, 0), 0u);
        EXPECT_EQ(DistrictCountsGetRecordCount(), 1u);
    }
}

// At namespace scope because the hooks are lambdas without captures; the counts outlast a test, so
// a test clears them before use.
int s_gameUiCreated, s_gameUiDestroyed, s_gameUiReset;
const UiGameUiHooks s_gameUi = {[] { ++s_gameUiCreated; }, [] { ++s_gameUiDestroyed; }, [] { ++s_gameUiReset; }};

TEST_F(UiContextTest, ANewKeyEmptiesTheCacheAndResetsTheGameUi) {
    // Hooks can only be set while no context exists, so the one made in SetUp has to go first.
    UiContextDestroy();
    s_gameUiCreated = s_gameUiDestroyed = s_gameUiReset = 0;
    UiContextSetGameUi(&s_gameUi);
    SetClock(0x7FFF0000);
    UiContextCreate();
    EXPECT_EQ(s_gameUiCreated, 1);
    const uint32_t minutes = UiContextGet()->loginMinutes;
    EXPECT_EQ(UiContextGet()->noticeMinutes, minutes);
    static const uint8_t zero[UI_CONTEXT_KEY_BYTES] = {};
    const uint8_t key[UI_CONTEXT_KEY_BYTES] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

    DistrictCountsRequest(MISSION, TERRITORY);
    Answer(MISSION, TERRITORY, 0);
    UiContextSetDistrict(zero);  // the key a new context starts with
    EXPECT_EQ(DistrictCountsGetRecordCount(), 1u);
    EXPECT_EQ(s_gameUiReset, 0);

    // Two whole minutes, so both minute fields must grow by exactly 2 wherever in a minute the
    // clock stood. The step also crosses the signed wrap, 65536 ms after the start.
    Pass(120000);
    // Cleared so that the check below proves the key change writes this field anew.
    UiContextGet()->noticeMinutes = 0;
    UiContextSetDistrict(key);
    EXPECT_EQ(DistrictCountsGetRecordCount(), 0u);
    EXPECT_EQ(s_gameUiReset, 1);
    EXPECT_EQ(memcmp(UiContextGet()->key, key, sizeof(key)), 0);
    EXPECT_EQ(UiContextGet()->loginMinutes, minutes + 2);
    EXPECT_EQ(UiContextGet()->noticeMinutes, minutes + 2);

    DistrictCountsRequest(MISSION, TERRITORY);
    // Setting the same key again is no change: the pending record survives and the reset count
    // stays at 1.
    UiContextSetDistrict(key);
    EXPECT_EQ(DistrictCountsGetRecordCount(), 1u);
    EXPECT_EQ(s_gameUiReset, 1);

    // Destroyed, the cache no longer hears the login layer.
    Updates();
    UiContextDestroy();
    EXPECT_EQ(s_gameUiDestroyed, 1);
    Answer(MISSION, TERRITORY, 0);
    EXPECT_EQ(Updates(), "");
    UiContextDestroy();  // nothing left to destroy
    EXPECT_EQ(s_gameUiDestroyed, 1);
}

TEST_F(UiContextTest, ProgrammingErrorsAssert) {
    EXPECT_ASSERTION(UiContextCreate(), "!s_context");
    EXPECT_ASSERTION(UiContextSetGameUi(&s_gameUi), "!s_context");
    // Reading counts needs a record, so a caller has to request or query first; a record still
    // waiting reads 0 instead of asserting.
    EXPECT_ASSERTION(DistrictCountsGet(MISSION, TERRITORY, 0), "queryRecord");
    DistrictCountsRequest(MISSION, TERRITORY);
    EXPECT_ASSERTION(DistrictCountsGet(MISSION, TERRITORY, UI_DISTRICT_LANGUAGES),
                     "language < marrsize(DistrictCounts::QueryRecord, districtCounts)");
    UiContextDestroy();
    EXPECT_ASSERTION(UiContextGet(), "s_context");
    EXPECT_ASSERTION(DistrictCountsRequest(MISSION, TERRITORY), "DistrictCounts::s_context");
}

// The population cache's registrations for event 35.
unsigned CacheListens(EventContext* context) {
    unsigned count = 0;
    auto&    handlers = context->dispatcher.handlers[EVENT_APP_MESSAGE];
    for (auto it = handlers.Head(); it; it = handlers.Next(it))
        count += it->handler == DistrictCountsOnEvent;
    return count;
}

using uih::UiStartTest;

// Through the program's start-up and links: the UI context and both
// languages start with the interface (the string files registered), the
// cache hears the login layer, and shutdown takes all of it away.
TEST_F(UiStartTest, TheUiContextAndTheLanguagesLiveWithTheInterface) {
    EXPECT_EQ(CacheListens(context), 0u);
    links->loggedIn = true;
    links->userLanguage = 4;
    PrefSetValue(PREF_VALUE_LANGUAGE, 4);
    // With this flag the audio language follows the text language, which is why audio reads 4
    // below without being set itself.
    PrefSetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, 1);
    ASSERT_EQ(Start(), 1);
    EXPECT_EQ(record.Take(), (std::vector<std::string>{"language text 4", "language gc 4", "language url 4",
                                                       "language mission text 4", "font set 4 0",
                                                       "language mission audio 4"}));
    EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_AUDIO), 4);
    EXPECT_TRUE(TextSetLanguage(8));
    EXPECT_EQ(CacheListens(context), 1u);

    DistrictCountsRequest(MISSION, TERRITORY);
    EXPECT_EQ(record.Take().size(), 1u);
    // The zeroed result means success, and a stays 0 here, so the cache finds the record by b and
    // c alone.
    GcDistrictCountsRecord answer = {};
    answer.b = MISSION;
    answer.c = TERRITORY;
    answer.counts[3] = 77;
    PostAppEvent(0, GC_WORLD_CODE_DISTRICTS, &answer, sizeof(answer));
    EXPECT_EQ(DistrictCountsQuery(MISSION, TERRITORY), 1u);
    EXPECT_EQ(DistrictCountsGet(MISSION, TERRITORY, 3), 77u);

    Stop();
    EXPECT_EQ(CacheListens(context), 0u);
    EXPECT_EQ(DistrictCountsGetRecordCount(), 0u);
    EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_TEXT), UI_LANGUAGE_NONE);
}

}  // namespace

// The game-UI context is the UI context's own unless a test registers other
// hooks: a new district key gives back a fresh record, the skill lists'
// store kept.
TEST_F(UiContextTest, ADistrictChangeGivesTheGameUiAFreshRecord) {
    GmContext* c = GmContextGet();
    EXPECT_EQ(c->worldMapZoom, 1.0f);
    EXPECT_EQ(c->reserved, 11u);
    ASSERT_EQ(c->battleGuideA.Count(), 1u);
    EXPECT_EQ(c->commanders.GrowthStep(), 21u);
    EXPECT_GE(c->commanders.Capacity(), 7u);

    // Every field checked after the key change is first moved off its starting value, so a reset
    // that missed one would show.
    c->worldMapZoom = 3.5f;
    c->reserved = 0;
    c->deckBuilder[7] = 9;
    c->commanderSlots[6] = 40;
    c->commanders.Add(GmCommanderSlot{0, 6, 40});
    // One guide list is made too long and the other empty; both must come back to a single 0
    // entry.
    c->battleGuideA.Add(5);
    c->battleGuideB.Clear();
    c->partySearchTab = 2;
    const uint8_t key[UI_CONTEXT_KEY_BYTES] = {7};
    UiContextSetDistrict(key);
    // The reset refills the record in place, so pointers taken before a key change stay valid.
    EXPECT_EQ(GmContextGet(), c);
    EXPECT_EQ(c->worldMapZoom, 1.0f);
    EXPECT_EQ(c->reserved, 11u);
    EXPECT_EQ(c->deckBuilder[7], 0u);
    EXPECT_EQ(c->commanderSlots[6], 0u);
    EXPECT_EQ(c->commanders.Count(), 0u);
    for (const TArray<uint16_t>* list : {&c->battleGuideA, &c->battleGuideB}) {
        ASSERT_EQ(list->Count(), 1u);
        EXPECT_EQ((*list)[0], 0u);
    }
    EXPECT_EQ(c->partySearchTab, 0u);
    // The skill lists' store lives with it: a second one would assert.
    EXPECT_ASSERTION(SkillListContextCreate(), "!s_context");

    // Destroying the UI context takes the game-UI context with it, so both calls below assert.
    UiContextDestroy();
    EXPECT_ASSERTION(GmContextGet(), "s_context");
    EXPECT_ASSERTION(GmContextReset(), "s_context");
    GmContextDestroy();  // nothing left
}
