// The interface's program links on the host: no alerts, browser,
// connections, mission client, text engine or font sets (the uidistrictevent
// target puts a table of its own in force).
#include "vx/ui/uilinks.h"

template <> const UiLinks TLinks<UiLinks>::program = {
    .alertShow = [](const char*, int) {},
    .alertShowChoice = [](const char*, const char*, int) { return 0; },
    .urlOpen = [](int) { return false; },
    .gcRequestDistrictCounts = [](uint32_t, uint32_t, int32_t) {},
    .gcSetLanguage = [](uint32_t) {},
    .missionSetTextLanguage = [](uint32_t) {},
    .missionSetAudioLanguage = [](uint32_t) {},
    .textSetLanguage = [](TextLanguage) { return false; },
    .frameSetFontSet = [](uint32_t, uint32_t) {},
    .urlSetLanguage = [](int) {},
    .downloadRequestFiles = [](unsigned, const uint32_t*, unsigned) -> uint32_t { return 0; },
    .gcIsLoggedIn = [] { return false; },
    .gcGetHomeTerritory = [] { return -1; },
    .missionIsGameMaster = [] { return false; },
    .missionGetMapGameType = [](uint32_t, uint32_t) -> uint32_t { return 0; },
    .installGetTerritory = [] { return -1; },
    .osGetUserLanguage = [] { return 0; },
    .missionReconnectGetServer = [](NetAddress* address) { *address = NetAddress{
}; },
};

// The in-game state the UI context resets with the district (the skill
// lists' open groups and the like) is not what the target reads: none.
#include "vx/ui/game/gmcontext.h"
#include "vx/ui/uicontext.h"

const UiGameUiHooks* GmContextHooks() {
    static const UiGameUiHooks none = {};
    return &none;
}
