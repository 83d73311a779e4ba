// The interface's calls that act outside it: every window reaches the
// alerts, the browser, the connection layer and the other modules it changes
// through this one table, so that a test can record what a window did (and
// script what the player answers) without a modal window or a network.
// Getters are called directly, except the few readings the language offer
// rules and the population cache decide by, which tests must choose (the
// session, the account's home territory, the game-master flag, a mission's
// game type, the installation's territory, the user's language).  Later
// windows add their rows here.
#pragma once

#include "base/os/win32/exe/exeaddr.h"
#include "engine/text/text.h"

#include <stdint.h>

struct UiLinks {
    // AlertShow: the message, a link to the page of urlId and "OK".
    void (*alertShow)(const char* message, int urlId);
    // AlertShowChoice: 1 for "Yes", 0 for "No".
    int (*alertShowChoice)(const char* message, const char* question, int urlId);
    // UrlOpen of a URL id: false when the page could not be opened.
    bool (*urlOpen)(int urlId);

    // The login connection: the district population request (answered by
    // event 35 code 27) and the language the login server is told.
    void (*gcRequestDistrictCounts)(uint32_t gameType, uint32_t mission, int32_t territory);
    void (*gcSetLanguage)(uint32_t language);
    // The mission client's text and audio languages.
    void (*missionSetTextLanguage)(uint32_t language);
    void (*missionSetAudioLanguage)(uint32_t language);
    // The text engine's language, the frame system's font set, the URL
    // builder's language.
    bool (*textSetLanguage)(TextLanguage language);
    void (*frameSetFontSet)(uint32_t fontSet, uint32_t flags);
    void (*urlSetLanguage)(int language);
    // The download layer (the text engine's string files).
    uint32_t (*downloadRequestFiles)(unsigned count, const uint32_t* baseIds, unsigned flags);

    // Readings: a logged-in login session; the account's home territory (-1
    // before any login); the game-master flag; a mission's game type; the
    // installation's territory (-1 unknown); the OS user's language.
    bool (*gcIsLoggedIn)();
    int (*gcGetHomeTerritory)();
    bool (*missionIsGameMaster)();
    uint32_t (*missionGetMapGameType)(uint32_t mission, uint32_t stay);
    int (*installGetTerritory)();
    int (*osGetUserLanguage)();
    // The server of the mission client's reconnect record (archive file
    // 11), all zero without one: the error texts show it.
    void (*missionReconnectGetServer)(NetAddress* address);

    // The root's pump, each frame while no game view pumps: the downloads
    // (while enabled), the text engine's decodes (elapsed ms) and its
    // buffers, the game connection's queue (flush period in ms), the sound.
    void (*downloadPump)();
    void (*textUpdate)(uint32_t elapsedMs);
    void (*textBufferRecycle)();
    void (*gcMsgQueuePump)(uint32_t periodMs);
    void (*sndUpdate)();
};

// The table in use: the program's own calls unless a test set its own.
const UiLinks* UiLinksGet();
// Replaces the table (it must outlive its use); null restores the program's.
void UiLinksSet(const UiLinks* links);
// The program's own table (the fuzz host has one of its own).
const UiLinks* UiLinksGetDefault();
