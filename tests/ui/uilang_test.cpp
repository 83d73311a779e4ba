#include "uictxfixture.h"

#include "base/rtl/file.h"
#include "engine/text/text.h"
#include "vx/const/constmission.h"
#include "vx/const/consttext.h"
#include "vx/mission/msclictx.h"
#include "vx/net/cli/gcaccount.h"

namespace {

class UiLangTest : public UiCtxTest {};

TEST_F(UiLangTest, OfferTable) {
    struct Row {
        uint32_t state;
        int      install, home;
        bool     gameMaster;
        uint32_t language;
        unsigned use;
        int      offered;
        uint32_t reason;
    } rows[] = {
        // Before log-in only the installation counts.
        {10, 0, 0, false, 3, 0, 1, 0},
        {10, 0, 0, false, 7, 0, 1, 0},
        {1, -1, 5, false, 7, 1, 1, 0},
        {1, 5, -1, false, 7, 0, 1, 0},
        {1, 5, -1, false, 0, 0, 0, 0},
        {1, 6, -1, false, 0, 1, 1, 0},
        {10, 6, -1, false, 3, 1, 0, 0},
        // Not valid for the use, in any state.
        {10, 0, 0, false, 11, 0, 0, 2},
        {10, 0, 0, false, 6, 1, 0, 2},
        {2, 0, 0, true, 8, 1, 0, 2},
        {10, 0, 0, false, 3, 2, 0, 2},
        // A game master after log-in.
        {2, 0, 0, true, 7, 0, 1, 0},
        {6, 0, 5, true, 6, 0, 1, 0},
        // The store.
        {6, 0, 0, false, 6, 0, 0, 3},
        {6, 0, 5, false, 6, 0, 0, 3},
        {6, 0, 0, false, 10, 0, 1, 0},
        // Accounts of territories 5 and 6.
        {2, 0, 5, false, 7, 0, 1, 0},
        {2, 0, 5, false, 0, 0, 0, 4},
        {2, 0, 6, false, 0, 1, 1, 0},
        {2, 0, 6, false, 3, 1, 0, 4},
        // Other accounts, and a home territory not yet known.
        {2, 5, 0, false, 7, 0, 0, 1},
        {2, 0, -1, false, 7, 1, 0, 1},
        {2, 0, 2, false, 10, 0, 1, 0},
        {2, 0, 2, false, 5, 1, 1, 0},
    };
    for (const Row& r : rows) {
        responder->state = r.state;
        links->installTerritory = r.install;
        links->homeTerritory = r.home;
        links->gameMaster = r.gameMaster;
        uint32_t reason = 99;
        EXPECT_EQ(UiLanguageIsOffered(r.language, r.use, &reason), r.offered)
            << "state " << r.state << " install " << r.install << " home " << r.home << " gm " << r.gameMaster
            << " language " << r.language << " use " << r.use;
        EXPECT_EQ(reason, r.reason) << "state " << r.state << " language " << r.language << " use " << r.use;
        EXPECT_EQ(UiLanguageIsOffered(r.language, r.use, nullptr), r.offered);
    }
    EXPECT_EQ(TakeCalls(), "");
}

TEST_F(UiLangTest, SettingALanguageTellsEveryModuleOnce) {
    UiLanguageSet(3, UI_LANGUAGE_TEXT);
    EXPECT_EQ(TakeCalls(), "language text 3, language gc 3, language url 3, language mission text 3, font set 3 0");
    EXPECT_EQ(PrefGetValue(PREF_VALUE_LANGUAGE), 3u);
    UiLanguageSet(3, UI_LANGUAGE_TEXT);
    EXPECT_EQ(TakeCalls(), "");

    UiLanguageSet(7, UI_LANGUAGE_AUDIO);
    EXPECT_EQ(TakeCalls(), "language mission audio 7");
    EXPECT_EQ(PrefGetValue(PREF_VALUE_LANGUAGE_AUDIO), 7u);
    UiLanguageSet(7, UI_LANGUAGE_AUDIO);
    EXPECT_EQ(TakeCalls(), "");
    EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_TEXT), 3);
    EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_AUDIO), 7);

    // The regional language is not a chat language: the stored one stays.
    UiLanguageSet(7, UI_LANGUAGE_TEXT);
    EXPECT_EQ(TakeCalls(), "language text 7, language gc 7, language url 7, language mission text 7, font set 7 0");
    EXPECT_EQ(PrefGetValue(PREF_VALUE_LANGUAGE), 3u);
    UiLanguageSet(3, UI_LANGUAGE_TEXT);
    TakeCalls();

    // TrySet sets only what is offered.
    responder->state = 2;
    uint32_t reason = 0;
    EXPECT_EQ(UiLanguageTrySet(7, UI_LANGUAGE_TEXT, &reason), 0);
    EXPECT_EQ(reason, UI_LANGUAGE_REFUSED_REGIONAL);
    EXPECT_EQ(UiLanguageTrySet(4, UI_LANGUAGE_TEXT, &reason), 1);
    EXPECT_EQ(TakeCalls(), "language text 4, language gc 4, language url 4, language mission text 4, font set 4 0");

    EXPECT_ASSERTION(UiLanguageSet(TEXT_LANGUAGES, UI_LANGUAGE_TEXT), "ValidateLanguage(language)");
    EXPECT_ASSERTION(UiLanguageGet(UI_LANGUAGE_USES), "(unsigned)use < LANGUAGE_USES");
    EXPECT_EQ(TakeCalls(), "");
}

// The alternate key: English flips to the player's own language and back,
// any other language to English and back; a second press while held, or a
// release without a flip, sends nothing.
TEST_F(UiLangTest, TheAlternateKeyFlipsBetweenEnglishAndTheUsersLanguage) {
    links->userLanguage = 3;
    UiLanguageSet(0, UI_LANGUAGE_TEXT);
    TakeCalls();
    UiLanguageToggleAlternate();
    EXPECT_EQ(TakeCalls(), "language text 3, font set 3 2");
    EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_TEXT), 3);
    EXPECT_EQ(UiLanguageGetPrimary(UI_LANGUAGE_TEXT), 0);
    UiLanguageRevert();
    EXPECT_EQ(TakeCalls(), "language text 0, font set 0 2");
    UiLanguageRevert();
    EXPECT_EQ(TakeCalls(), "");

    UiLanguageSet(5, UI_LANGUAGE_TEXT);
    TakeCalls();
    UiLanguageToggleAlternate();
    EXPECT_EQ(TakeCalls(), "language text 0, font set 0 3");
    UiLanguageToggleAlternate();  // current is English now: the user's own
    EXPECT_EQ(TakeCalls(), "language text 3, font set 3 2");
    UiLanguageRevert();
    EXPECT_EQ(TakeCalls(), "language text 5, font set 5 2");
    EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_TEXT), 5);

    // English with English as the user's language: nothing to flip to.
    links->userLanguage = 0;
    UiLanguageSet(0, UI_LANGUAGE_TEXT);
    TakeCalls();
    UiLanguageToggleAlternate();
    EXPECT_EQ(TakeCalls(), "");

    // Setting a primary ends the alternate.
    links->userLanguage = 3;
    UiLanguageToggleAlternate();
    UiLanguageSet(4, UI_LANGUAGE_TEXT);
    EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_TEXT), 4);
    TakeCalls();
    UiLanguageRevert();
    EXPECT_EQ(TakeCalls(), "");
}

TEST_F(UiLangTest, TheStoreShowsTheUsersLanguageWhenOffered) {
    responder->state = 6;
    links->userLanguage = 4;
    UiLanguageSet(0, UI_LANGUAGE_TEXT);
    TakeCalls();
    UiLanguageUseUserLanguage();
    EXPECT_EQ(TakeCalls(), "language text 4, font set 4 2");
    UiLanguageRevert();
    EXPECT_EQ(TakeCalls(), "language text 0, font set 0 2");

    links->userLanguage = 6;  // not available in the store
    UiLanguageUseUserLanguage();
    EXPECT_EQ(TakeCalls(), "");
    EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_TEXT), 0);

    // An audio alternate goes and comes without telling the text modules.
    UiLanguageSet(2, UI_LANGUAGE_AUDIO);
    TakeCalls();
    UiLanguageSetAlternate(2, 5, UI_LANGUAGE_AUDIO);
    EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_AUDIO), 5);
    UiLanguageRevert();
    EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_AUDIO), 2);
    EXPECT_EQ(TakeCalls(), "");
}

TEST_F(UiLangTest, NoLanguageYetIsGuarded) {
    links->userLanguage = 3;
    EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_TEXT), UI_LANGUAGE_NONE);
    UiLanguageToggleAlternate();
    UiLanguageUseUserLanguage();
    UiLanguageSetAlternate(3, 0, UI_LANGUAGE_TEXT);
    UiLanguageRevert();
    EXPECT_EQ(TakeCalls(), "");
    EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_TEXT), UI_LANGUAGE_NONE);
}

TEST_F(UiLangTest, ResetToUserFollowsTheHomeTerritory) {
    responder->state = 2;
    links->userLanguage = 3;
    UiLanguageSet(3, UI_LANGUAGE_TEXT);
    UiLanguageSet(3, UI_LANGUAGE_AUDIO);
    TakeCalls();
    UiLanguageResetToUser();
    EXPECT_EQ(TakeCalls(), "");

    links->homeTerritory = 5;
    UiLanguageResetToUser();
    EXPECT_EQ(TakeCalls(), "language text 7, language gc 7, language url 7, language mission text 7, font set 7 0, "
                           "language mission audio 7");

    // A text language without voices takes the user's audio language, else English.
    links->homeTerritory = 0;
    links->userLanguage = 8;
    UiLanguageResetToUser();
    EXPECT_EQ(TakeCalls(), "language text 8, language gc 8, language url 8, language mission text 8, font set 8 0, "
                           "language mission audio 0");
}

TEST_F(UiLangTest, StartUpChoosesBothLanguagesAndRegistersTheStringFiles) {
    struct Row {
        int         install;
        uint32_t    textPref, audioPref, matchText;
        int32_t     text, audio;
    } rows[] = {
        {0, 4, 2, 0, 4, 2},
        {0, 4, 2, 1, 4, 4},
        {0, 9, 2, 1, 9, 0},   // the text's language has no voices: the first offered
        {5, 0, 0, 0, 7, 0},   // territories 5 and 6 before log-in: text 7 only
        {6, 3, 3, 1, 7, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.install);
        {
            // The text engine takes a language's files once per context.
            TestClockScope fresh;
            UiLanguageReset();
            links->installTerritory = r.install;
            PrefSetValue(PREF_VALUE_LANGUAGE, r.textPref);
            PrefSetValue(PREF_VALUE_LANGUAGE_AUDIO, r.audioPref);
            PrefSetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, r.matchText);
            UiLanguageStartup();
            EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_TEXT), r.text);
            EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_AUDIO), r.audio);
        }
        PropContextSet(m_context->property);
        TimeUseContextClock();
    }
    links->installTerritory = 0;
    UiLanguageReset();
    UiLanguageStartup();
    TakeCalls();

    // The text engine took the files of every language with strings, and its
    // downloads go out one file at a time ahead of others.
    for (TextLanguage language : {0u, 1u, 6u, 7u, 8u, 10u, 17u})
        EXPECT_TRUE(TextSetLanguage(language)) << language;
    EXPECT_FALSE(TextSetLanguage(11));
    const uint32_t first = ExtractArchiveFileId(ConstTextGetFileIds(3)[0]);
    UiLanguageDownloadFiles(first);
    EXPECT_EQ(TakeCalls(), "download " + std::to_string(first) + " flags 16");
}

// The preferred territory and district language of a travel: the last
// district visited when it is one, else the account's territory, else the
// home territory; a language the territory has, else the mission client's,
// else the territory's own.
TEST_F(UiLangTest, APreferredTerritoryAndLanguageForAMission) {
    uint32_t international = MISSIONS, plain = MISSIONS;
    for (uint32_t m = 0; m < MISSIONS && (international == MISSIONS || plain == MISSIONS); ++m)
        (ConstMissionGetClientData(m)->mapType == 19 ? international : plain) = m;
    ASSERT_LT(international, MISSIONS);
    const int savedTerritory = GcGetTerritory();
    struct Row {
        const char* what;
        uint32_t    prefTerritory, prefLanguage;
        int         account, home;
        uint32_t    districtLanguage, mission;
        int32_t     territory;
        uint32_t    language;
    } rows[] = {
        {"the last district", 2, 9, 0, 0, 18, plain, 2, 9},
        {"a language the territory lacks", 2, 1, 0, 0, 3, plain, 2, 3},
        {"neither language fits", 2, 1, 0, 0, 18, plain, 2, 0},
        {"no last district: the account's", 7, 18, 4, 0, 18, plain, 4, 0},
        {"a negative word is no territory", 0xFFFFFFFF, 0, 9, 5, 18, plain, 5, 0},
        {"the international territory stays", 0xFFFFFFFE, 0, 1, 1, 18, plain, -2, 0},
        {"nothing known", 7, 18, 8, -1, 18, plain, 0, 0},
        {"international map, home of region 0", 2, 9, 0, 3, 18, international, -2, 0},
        {"international map, home elsewhere", 2, 9, 0, 5, 18, international, 2, 9},
        {"a mission past the table", 2, 9, 0, 3, 18, MISSIONS + 23, 2, 9},
    };
    for (const Row& r : rows) {
        PrefSetValue(PREF_VALUE_DISTRICT_LANGUAGE + 1, r.prefTerritory);
        PrefSetValue(PREF_VALUE_DISTRICT_LANGUAGE, r.prefLanguage);
        GcSetTerritory(r.account);
        links->homeTerritory = r.home;
        IMissionCli::Ctx()->districtLanguage = r.districtLanguage;
        int32_t  territory = 99;
        uint32_t language = 99;
        UiGetMissionTerritoryLanguage(r.mission, &territory, &language);
        EXPECT_EQ(territory, r.territory) << r.what;
        EXPECT_EQ(language, r.language) << r.what;
    }
    GcSetTerritory(savedTerritory);
    int32_t  territory;
    uint32_t language;
    EXPECT_ASSERTION(UiGetMissionTerritoryLanguage(MISSIONS, &territory, &language), "MISSIONS != mission");
    EXPECT_ASSERTION(UiGetMissionTerritoryLanguage(plain, nullptr, &language), "preferredTerritory");
    EXPECT_ASSERTION(UiGetMissionTerritoryLanguage(plain, &territory, nullptr), "preferredLanguage");
}

}  // namespace
