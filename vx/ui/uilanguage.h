// The interface's languages: which languages the player may use, and the two
// uses (0 the text language, 1 the audio language) kept in step with the text
// engine, the login server, the mission client, the URL builder and the font
// sets.  Each use has a primary language (the preferences "Language" and
// "LanguageAudio") and an alternate that overrides it for a while: the
// alternate-language key flips the text between English and the player's own
// language while it is held, and the store shows itself in the player's own.
//
// Start-up calls UiLanguageStartup once the preferences are read and the
// connection layer and mission client exist; it chooses both primaries and
// hands the string files to the text engine.
//
// A primary is -1 until first set and every operation copes with that.  Text
// languages are 0 to 10 (7, the regional language of territories 5 and 6,
// is kept to them by the offer rules); audio languages 0 to 5 and 7.
#pragma once

#include <stdint.h>

constexpr unsigned UI_LANGUAGE_USES  = 2;
constexpr unsigned UI_LANGUAGE_TEXT  = 0;
constexpr unsigned UI_LANGUAGE_AUDIO = 1;
constexpr int32_t  UI_LANGUAGE_NONE  = -1;
constexpr uint32_t UI_LANGUAGE_REGIONAL = 7;

// Why a language is not offered.
enum : uint32_t {
    UI_LANGUAGE_OFFERED          = 0,
    UI_LANGUAGE_REFUSED_REGIONAL = 1,  // the language of territories 5 and 6
    UI_LANGUAGE_REFUSED_INVALID  = 2,  // not valid for the use
    UI_LANGUAGE_REFUSED_STORE    = 3,  // not available in the store
    UI_LANGUAGE_REFUSED_REGION   = 4,  // territories 5 and 6 use only the regional language
};

// The alternate when one is set, else the primary (-1 before the first).
int32_t UiLanguageGet(unsigned use);
int32_t UiLanguageGetPrimary(unsigned use);
bool    UiLanguageIsRegional(uint32_t language);
// 1 when the language may be used for the use now; else 0 with a reason.
int     UiLanguageIsOffered(uint32_t language, unsigned use, uint32_t* reason);
// UiLanguageIsOffered, then UiLanguageSet: 1 when set.
int     UiLanguageTrySet(uint32_t language, unsigned use, uint32_t* reason);
// An unchanged primary sends nothing; else the primary changes, the
// alternate ends and every module that follows the use is told.
void    UiLanguageSet(uint32_t language, unsigned use);
// The OS user's language when offered for text, else the first text language
// offered, else the OS user's language.
uint32_t UiLanguageChooseUserLanguage();
// Back to the user's language after the account's home territory refused the
// current one.
void    UiLanguageResetToUser();
// A temporary language for the use: candidate, or fallback when the candidate
// is already in use; nothing when that is not offered.
void    UiLanguageSetAlternate(uint32_t candidate, uint32_t fallback, unsigned use);
void    UiLanguageUseUserLanguage();  // the store opens
void    UiLanguageToggleAlternate();  // the alternate key goes down
void    UiLanguageRevert();           // the key goes up, the store closes
// The text engine's string files and its download hook.
void    UiLanguageRegisterFiles();
void    UiLanguageDownloadFiles(uint32_t fileId);
// Start-up: the text primary from "Language" (else the first of 0 to 10
// offered), the audio primary from "Language" when "LanguageAudioMatchText"
// is set, else "LanguageAudio" (else the first offered), then the files.
void    UiLanguageStartup();
// The territory and district language a travel to the mission prefers: the
// last district visited, else the account's current territory, else its
// home territory (else 0), with a district language the territory has.  A
// mission map with the international districts (map type 19) takes the
// international territory (-2) when the home territory may use it.
// Territories are 0 to 6 and -2; a mission of MISSIONS or more reads no row.
void    UiGetMissionTerritoryLanguage(uint32_t mission, int32_t* territory, uint32_t* language);
// Forgets both uses (tests and a second start-up).
void    UiLanguageReset();
