/*
 * Decides which languages may be used and passes each change on to the modules that follow it.
 * UiLanguageIsOffered holds the rules; most changes ask it first, while UiLanguageSet itself
 * checks only the range. A primary is stored and written to the preferences, whereas an alternate
 * is laid over it in memory until UiLanguageRevert or a new primary ends it. Start-up registers
 * the string files, then sets text before audio, because the audio choice may read the preference
 * that the text choice has just written.
 */
#include "vx/ui/uilanguage.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "engine/text/text.h"
#include "vx/const/consttext.h"
#include "net/gamelib/gamelib.h"
#include "vx/const/constmission.h"
#include "vx/download/download.h"
#include "vx/lang/lang.h"
#include "vx/mission/mscli.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/pref/pref.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uilinks.h"

namespace {

// The UI states the offer rules tell apart.
enum : uint32_t {
    STATE_LOGIN = 1,
    STATE_STORE = 6,
};

constexpr uint32_t TEXT_LANGUAGE_LAST = 10;  // text languages are 0 to 10
constexpr int32_t  TERRITORY_INTERNATIONAL = -2;
constexpr uint32_t MAP_TYPE_INTERNATIONAL  = 19;  // maps with international districts
constexpr uint32_t STRINGS_PER_FILE   = 1024;

// Both arrays are indexed by use. An alternate other than NONE hides the primary without changing
// it.
int32_t s_primary[UI_LANGUAGE_USES]   = {UI_LANGUAGE_NONE, UI_LANGUAGE_NONE};
int32_t s_alternate[UI_LANGUAGE_USES] = {UI_LANGUAGE_NONE, UI_LANGUAGE_NONE};

// The 64-bit parameter takes both kinds of caller without wrapping: a stored -1 stays negative,
// and an unsigned 4294967295 stays too large.
bool ValidateLanguage(int64_t language) { return language >= 0 && language < TEXT_LANGUAGES; }

bool ValidFor(uint32_t language, unsigned use) {
    if (use == UI_LANGUAGE_TEXT)
        return language <= TEXT_LANGUAGE_LAST;
    if (use == UI_LANGUAGE_AUDIO)
        return LangIsValid(language);
    return false;
}

bool TerritoryValid(int32_t territory) {
    return (territory >= 0 && territory <= 6) || territory == TERRITORY_INTERNATIONAL;
}

// The language itself when the territory has such districts.
bool DistrictLanguageFits(int32_t territory, uint32_t language) {
    // The range is tested first; then an answer equal to the language put in means that the
    // territory has it.
    return language <= TEXT_LANGUAGE_LAST && GmDistrictLanguageValid(territory, language) == language;
}

bool RegionalTerritory(int territory) { return territory == 5 || territory == 6; }

bool Offered(uint32_t language, unsigned use) { return UiLanguageIsOffered(language, use, nullptr) != 0; }

// Used for alternates only: a new primary goes out with flags 0 and a revert with 2.
uint32_t FontSetFlags(uint32_t language) { return language == 0 ? 3 : 2; }

}  // namespace

int32_t UiLanguageGet(unsigned use) {
    if (!ALWAYS_TEXT(use < UI_LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES"))
        return UI_LANGUAGE_NONE;
    return s_alternate[use] != UI_LANGUAGE_NONE ? s_alternate[use] : s_primary[use];
}

int32_t UiLanguageGetPrimary(unsigned use) {
    ASSERT_TEXT(use < UI_LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
    return use < UI_LANGUAGE_USES ? s_primary[use] : UI_LANGUAGE_NONE;
}

bool UiLanguageIsRegional(uint32_t language) { return language == UI_LANGUAGE_REGIONAL; }

int UiLanguageIsOffered(uint32_t language, unsigned use, uint32_t* reason) {
    uint32_t none;
    if (!reason)
        reason = &none;
    *reason = UI_LANGUAGE_OFFERED;
    // Validity comes before the other rules, so not even a game master gets a language the use
    // lacks.
    if (!ValidFor(language, use)) {
        *reason = UI_LANGUAGE_REFUSED_INVALID;
        return 0;
    }
    const UiLinks& links = LinksGet<UiLinks>();
    const uint32_t state = UiGetState();
    if (state == STATE_LOGIN || state == UI_STATE_NONE) {
        // Before log-in only the installation is known.
        if (!RegionalTerritory(links.installGetTerritory()))
            return 1;
        if (language == UI_LANGUAGE_REGIONAL)
            return 1;
        // A regional installation offers 7 for both uses and 0 for audio alone.
        return use == UI_LANGUAGE_AUDIO && language == 0;
    }
    // Game masters skip the store and home territory rules below.
    if (links.missionIsGameMaster())
        return 1;
    if (state == STATE_STORE && (language > TEXT_LANGUAGE_LAST || language == 6)) {
        *reason = UI_LANGUAGE_REFUSED_STORE;
        return 0;
    }
    // From here the account's home territory decides, not the installation's. With home 5, text 7
    // and audio 0 are offered, while text 0 is refused.
    if (RegionalTerritory(links.gcGetHomeTerritory())) {
        if (language == UI_LANGUAGE_REGIONAL || (use == UI_LANGUAGE_AUDIO && language == 0))
            return 1;
        *reason = UI_LANGUAGE_REFUSED_REGION;
        return 0;
    }
    if (language == UI_LANGUAGE_REGIONAL) {
        *reason = UI_LANGUAGE_REFUSED_REGIONAL;
        return 0;
    }
    return 1;
}

// The answer is 1 also when the primary already was this language and nothing was sent.
int UiLanguageTrySet(uint32_t language, unsigned use, uint32_t* reason) {
    if (!UiLanguageIsOffered(language, use, reason))
        return 0;
    UiLanguageSet(language, use);
    return 1;
}

void UiLanguageSet(uint32_t language, unsigned use) {
    // An unchanged primary returns here, before the alternate is cleared, so an active alternate
    // stays.
    if (!ALWAYS_TEXT(ValidateLanguage(language), "ValidateLanguage(language)") ||
        !ALWAYS_TEXT(use < UI_LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES") || s_primary[use] == (int32_t)language)
        return;
    // Both values are stored before any module is told, so one that calls UiLanguageGet in
    // response reads the new language.
    s_primary[use] = (int32_t)language;
    s_alternate[use] = UI_LANGUAGE_NONE;
    const UiLinks& links = LinksGet<UiLinks>();
    if (use == UI_LANGUAGE_AUDIO) {
        links.missionSetAudioLanguage(language);
        PrefSetValue(PREF_VALUE_LANGUAGE_AUDIO, language);
        return;
    }
    // The preference holds the languages chat may use, which the regional
    // one is not: a start in its territories finds it again by the offer rules.
    if (language != UI_LANGUAGE_REGIONAL)
        PrefSetValue(PREF_VALUE_LANGUAGE, language);
    links.textSetLanguage(language);
    links.gcSetLanguage(language);
    links.urlSetLanguage((int)language);
    links.missionSetTextLanguage(language);
    links.frameSetFontSet(language, 0);
}

uint32_t UiLanguageChooseUserLanguage() {
    const int user = LinksGet<UiLinks>().osGetUserLanguage();
    if (user >= 0 && Offered((uint32_t)user, UI_LANGUAGE_TEXT))
        return (uint32_t)user;
    for (uint32_t language = 0; language <= TEXT_LANGUAGE_LAST; ++language)
        if (Offered(language, UI_LANGUAGE_TEXT))
            return language;
    // Nothing was offered, so the result may break the offer rules or be out of range; callers
    // validate it before use.
    return user >= 0 ? (uint32_t)user : 0;
}

void UiLanguageResetToUser() {
    const uint32_t text = UiLanguageChooseUserLanguage();
    if (!ALWAYS_TEXT(ValidateLanguage(text), "ValidateLanguage(language)"))
        return;
    // Set rather than TrySet, since the choice may be one that the offer rules refuse.
    UiLanguageSet(text, UI_LANGUAGE_TEXT);

    uint32_t audio = text;
    // Audio follows the text when it can. Text 9 has no audio, so the user's language is tried,
    // and 0 is the last resort.
    if (!ValidFor(audio, UI_LANGUAGE_AUDIO)) {
        const int user = LinksGet<UiLinks>().osGetUserLanguage();
        audio = user >= 0 && ValidFor((uint32_t)user, UI_LANGUAGE_AUDIO) ? (uint32_t)user : 0;
    }
    UiLanguageSet(audio, UI_LANGUAGE_AUDIO);
}

void UiLanguageSetAlternate(uint32_t candidate, uint32_t fallback, unsigned use) {
    if (!ALWAYS_TEXT(ValidateLanguage(candidate), "ValidateLanguage(primaryLanguage)") ||
        !ALWAYS_TEXT(ValidateLanguage(fallback), "ValidateLanguage(alternateLanguage)") ||
        !ALWAYS_TEXT(use < UI_LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES"))
        return;
    const int32_t current = UiLanguageGet(use);
    if (current == UI_LANGUAGE_NONE)
        return;  // nothing to stand in for before the first language
    // The comparison is with the language in effect, not the primary. With 2 in effect, candidate
    // 3 gives 3, while candidate 2 with fallback 0 gives 0.
    const uint32_t target = (int32_t)candidate != current ? candidate : fallback;
    if ((int32_t)target == current || !Offered(target, use))
        return;
    s_alternate[use] = (int32_t)target;
    // Only the text engine and the font set follow an alternate. No preference is written and the
    // servers are not told, so the primary can come back unchanged.
    if (use == UI_LANGUAGE_TEXT) {
        const UiLinks& links = LinksGet<UiLinks>();
        links.textSetLanguage(target);
        links.frameSetFontSet(target, FontSetFlags(target));
    }
}

void UiLanguageUseUserLanguage() {
    const int user = LinksGet<UiLinks>().osGetUserLanguage();
    // The same language as candidate and fallback means nothing happens when it is already in
    // effect.
    if (user >= 0)
        UiLanguageSetAlternate((uint32_t)user, (uint32_t)user, UI_LANGUAGE_TEXT);
}

void UiLanguageToggleAlternate() {
    const uint32_t user = UiLanguageChooseUserLanguage();
    ASSERT_TEXT(ValidateLanguage(user), "ValidateLanguage(alternateLanguage)");
    const int32_t current = UiLanguageGet(UI_LANGUAGE_TEXT);
    if (!ValidateLanguage(user) || current == UI_LANGUAGE_NONE)
        return;
    // With the user's language 2, a text in 2 goes to 0 and the next call goes back to 2. A user
    // whose language is 0 sees no change from 0.
    const uint32_t target = current == 0 ? user : 0;
    if ((int32_t)target == current || !Offered(target, UI_LANGUAGE_TEXT))
        return;
    s_alternate[UI_LANGUAGE_TEXT] = (int32_t)target;
    const UiLinks& links = LinksGet<UiLinks>();
    links.textSetLanguage(target);
    links.frameSetFontSet(target, FontSetFlags(target));
}

void UiLanguageRevert() {
    const int32_t text = s_primary[UI_LANGUAGE_TEXT];
    // The primary may have stopped being offered since the alternate began; then the alternate
    // stays.
    if (ValidateLanguage(s_alternate[UI_LANGUAGE_TEXT]) && ValidateLanguage(text) &&
        Offered((uint32_t)text, UI_LANGUAGE_TEXT)) {
        s_alternate[UI_LANGUAGE_TEXT] = UI_LANGUAGE_NONE;
        const UiLinks& links = LinksGet<UiLinks>();
        links.textSetLanguage((uint32_t)text);
        links.frameSetFontSet((uint32_t)text, 2);
    }
    // Audio only forgets its alternate, as SetAlternate told no module about it.
    const int32_t audio = s_primary[UI_LANGUAGE_AUDIO];
    if (ValidateLanguage(s_alternate[UI_LANGUAGE_AUDIO]) && ValidateLanguage(audio) &&
        Offered((uint32_t)audio, UI_LANGUAGE_AUDIO))
        s_alternate[UI_LANGUAGE_AUDIO] = UI_LANGUAGE_NONE;
}

void UiLanguageRegisterFiles() {
    // The languages with string files, in the order the text engine learns them.
    static const uint32_t s_order[] = {0, 1, 2, 3, 4, 5, 6, 8, 17, 7, 9, 10};
    TextSetDownloadFunc(UiLanguageDownloadFiles, STRINGS_PER_FILE);
    for (uint32_t language : s_order) {
        const wchar_t* const* paths = ConstTextGetFileIds(language);
        uint32_t ids[CONST_TEXT_FILES];
        // A missing path becomes id 0, so the other files keep their positions.
        for (unsigned i = 0; i < CONST_TEXT_FILES; ++i)
            ids[i] = paths[i] ? ExtractArchiveFileId(paths[i]) : 0;
        TextSetLanguageFiles(language, CONST_TEXT_FILES, ids);
    }
}

void UiLanguageDownloadFiles(uint32_t fileId) {
    LinksGet<UiLinks>().downloadRequestFiles(1, &fileId, DOWNLOAD_FLAG_HIGH_PRIORITY);
}

void UiLanguageStartup() {
    // The files first: the text engine refuses a language it has no files for.
    UiLanguageRegisterFiles();
    const uint32_t text = PrefGetValue(PREF_VALUE_LANGUAGE);
    // On a regional installation before log-in, a stored 0 is refused and the loop reaches 7. Set
    // does not store 7, so the preference stays 0.
    if (!UiLanguageTrySet(text, UI_LANGUAGE_TEXT, nullptr))
        for (uint32_t language = 0; language <= TEXT_LANGUAGE_LAST; ++language)
            if (UiLanguageTrySet(language, UI_LANGUAGE_TEXT, nullptr))
                break;
    // Read after the text is set, so a matching audio language starts from the preference as the
    // text choice left it.
    const uint32_t audio = PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT) ? PrefGetValue(PREF_VALUE_LANGUAGE)
                                                                             : PrefGetValue(PREF_VALUE_LANGUAGE_AUDIO);
    if (!UiLanguageTrySet(audio, UI_LANGUAGE_AUDIO, nullptr))
        for (uint32_t language = 0; language <= TEXT_LANGUAGE_LAST; ++language)
            if (UiLanguageTrySet(language, UI_LANGUAGE_AUDIO, nullptr))
                break;
}

void UiGetMissionTerritoryLanguage(uint32_t mission, int32_t* territory, uint32_t* language) {
    ASSERT_TEXT(mission != MISSIONS, "MISSIONS != mission");
    if (!ALWAYS_TEXT(territory, "preferredTerritory") || !ALWAYS_TEXT(language, "preferredLanguage"))
        return;
    const int home = LinksGet<UiLinks>().gcGetHomeTerritory();
    // Any word outside 0 to 6 and -2 (a stored "none", a negative one) is no territory.
    int32_t t = (int32_t)PrefGetValue(PREF_VALUE_DISTRICT_LANGUAGE + 1);
    // The first valid reading wins: with a stored 9, a current -1 and a home of 2, the result is
    // 2. The home reading itself is kept for the region test below.
    if (!TerritoryValid(t))
        t = GcGetTerritory();
    if (!TerritoryValid(t))
        t = home;
    if (!TerritoryValid(t))
        t = 0;
    uint32_t l = PrefGetValue(PREF_VALUE_DISTRICT_LANGUAGE);
    // The language is judged against the territory just chosen, so this has to follow that choice.
    // If neither reading fits, the territory's replacement for the second is taken.
    if (!DistrictLanguageFits(t, l)) {
        l = MissionCliGetDistrictLanguage();
        if (!DistrictLanguageFits(t, l))
            l = GmDistrictLanguageValid(t, l);
    }
    // The range test guards the row read, since the assertion above does not return.
    if (mission < MISSIONS && ConstMissionGetClientData(mission)->mapType == MAP_TYPE_INTERNATIONAL &&
        GmTerritorySameRegion(home, TERRITORY_INTERNATIONAL)) {
        t = TERRITORY_INTERNATIONAL;
        // The territory has changed, so the language is fitted again.
        l = GmDistrictLanguageValid(TERRITORY_INTERNATIONAL, l);
    }
    *territory = t;
    *language = l;
}

// No module is told. The next Set of a valid language counts as a change and sends everything
// again.
void UiLanguageReset() {
    for (unsigned use = 0; use < UI_LANGUAGE_USES; ++use)
        s_primary[use] = s_alternate[use] = UI_LANGUAGE_NONE;
}
