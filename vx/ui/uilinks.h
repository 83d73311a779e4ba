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

#include "base/rtl/links.h"

#include "base/os/win32/exe/exeaddr.h"
#include "base/rtl/array.h"
#include "engine/event/event.h"
#include "engine/model/mdlapi.h"
#include "engine/sound/sndapi.h"
#include "engine/text/text.h"
#include "vx/composite/cpsapi.h"

#include <stdint.h>

struct GcPortalAccountList;

// The download tracker's progress as the loading screen shows it.
struct UiDownloadProgress {
    uint32_t signature;  // changes whenever anything shown changes
    uint32_t percent;    // 0 to 100
    unsigned kind;       // DOWNLOAD_PHASE_*
    uint32_t bytes;      // received since tracking began
    uint32_t rate;       // bytes a second
    int32_t  remaining;  // files, -1 for none shown
};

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
    // Whether the friend service is up (the friends list or its re-login panel).
    bool (*gcFriendsAvailable)();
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
    // The Game frame's neighbours.  The friend list and the mission client
    // follow the frame's life; travel goes through the party client in a
    // game and through the mission client outside one.
    // The login connection's current territory (-1 before any login).
    int (*gcGetTerritory)();
    void (*friendStartup)();
    void (*friendShutdown)();
    void (*friendSetPlayerStatus)(uint32_t status);
    void (*missionStartListening)();
    void (*missionLeave)();
    void (*missionSetAccountName)(const wchar_t* name);
    void (*missionSetCharacter)(const uint8_t key[16], const wchar_t* name);
    void (*missionSetCharacterName)(const wchar_t* name);
    void (*missionTravelToMap)(uint32_t gameType, uint32_t mapId, int32_t territory, uint32_t district,
                               int32_t language);
    void (*missionTravelByKey)(uint32_t gameType, const uint32_t key[4]);
    void (*missionTravelToCreation)(uint32_t playStyle);
    void (*missionCancelTransactions)();
    void (*missionCancelAllTransactions)();
    void (*missionRetryRequest)();
    void (*missionReconnectRecordDelete)();
    // True when the reconnect record's server was asked for again.
    bool (*missionResumeFromRecord)();
    void (*partyTravelById)(const uint8_t key[16], uint32_t inGame);
    void (*partyTravelToMap)(uint32_t mapId, int32_t territory, uint32_t district, uint32_t language,
                             uint32_t inGame);
    void (*partyTravel)(uint32_t inGame);
    // The login connection's log-out, the chat log's end, the crash
    // reporter's account address.
    void (*gcLogout)();
    void (*chatShutdown)();
    void (*errSetEmailAddress)(const wchar_t* address);
    // The download layer's mode (1 pre-game, 2 creation and store, 3
    // loading, 4 in game), its manifest and request queues, and the
    // pre-game's download indicator.
    void (*downloadSetMode)(unsigned mode);
    void (*downloadRequestManifests)();
    void (*downloadRequestsClear)();
    void (*downloadIndicatorEnable)(bool enable);
    // The game view's skill-image cache.
    void (*skillImageCacheAddRef)();
    void (*skillImageCacheRelease)();
    void (*skillImageCacheAddFiles)(uint32_t count, const uint32_t* fileIds);
    void (*skillImageCachePurge)();
    // The developer's click on the map: the world point (client message 70,
    // sent only inside the loaded map).
    void (*charMapPoint)(float x, float y);
    // The map entry: stop the sounds, load the map (1 installed, 0 not),
    // give the map, the sound, the agent world and the agent views the new
    // map, start the camera (eye and look direction from the start position
    // and rotation), and draw the first frame (one update and one drawing
    // pass, model textures composed at once).  Leaving resets the agent
    // views and destroys the map.
    void (*sndStopAll)(uint32_t fadeMs);
    // The interface's own sounds (UiPlaySound).
    HSound (*sndPlay)(const wchar_t* filename, uint32_t flags);
    void (*sndSetMusicState)(uint32_t selector, uint32_t key);
    void (*textSetDecodeOption)(uint32_t feminine);
    int (*mapLoad)(const wchar_t* mapFile);
    void (*mapEnter)(uint32_t mapId, uint32_t mapKind);
    void (*camStartView)(float x, float y, float rotation, float eye[3], float direction[3]);
    void (*mapFirstFrame)(const float eye[3], const float direction[3]);
    void (*mapLeave)();
    // The login connection's account preference blob (false: none), and
    // the installation's territory.
    bool (*gcGetAccountData)(TArray<uint8_t>* out);
    void (*installSetTerritory)(unsigned territory);

    // The chat log, the chat edit line's names and the comm client, as the
    // root routes play sessions and chat lines into them.
    void (*chatStartup)();
    void (*chatLogAdd)(const wchar_t* codedText, uint32_t commType);
    void (*chatLogEnableWhispers)();
    void (*chatLogHoldWhispers)();
    void (*chatEditRebuildNames)();
    // The chat edit line's names while a game view exists (on) and after it.
    void (*chatEditEnableNames)(bool on);
    void (*commFreeHistory)();
    bool (*commPrintCoded)(uint32_t commType, const wchar_t* codedText);
    // The agent view shown (true) or hidden with the interface.
    void (*avShowAll)(bool show);
    // The screenshot of the next drawn frame, with or without the interface.
    void (*screenshotBegin)(bool withInterface);
    void (*screenshotTake)();
    // What a shot changes for its frame: every model animated (raise 1, and
    // 0 to lower again), the map's preferences and their use by the loaded
    // map, the agent view's preference; and its picture written as a file
    // (the format chooses by the path's extension; false when nothing was
    // written).
    int (*modelAnimForceAll)(int raise);
    void (*mapPrefSet)(uint32_t pref, uint32_t value);
    void (*mapPrefsApply)();
    void (*avPrefSet)(uint32_t pref, int32_t value);
    bool (*imageSaveFile)(const wchar_t* path, const uint8_t* const* bits, uint32_t format, uint32_t width,
                          uint32_t height);
    // The caption buttons: the client stops; its window is minimised.
    void (*eventStop)();
    void (*windowMinimize)();
    // A web address in the user's browser (http and https only).
    bool (*urlOpenAddress)(const wchar_t* url);
    // The client event context's handlers and timers (event.h).
    void (*eventRegister)(unsigned id, EventHandler handler);
    void (*eventUnregister)(unsigned id, EventHandler handler);
    void (*eventTimerAdd)(float seconds, EventHandler handler);
    void (*eventTimerRemove)(EventHandler handler);
    // Reading: the account type of the login session.
    uint32_t (*gcGetAccountType)();

    // The loading screen's downloads: the start-up manifest requested
    // again, progress tracking begun and ended; and its readings, the
    // tracker's progress and the game server the mission client travels to
    // (its key, whose words are the address).
    void (*downloadRequestManifest)();
    void (*downloadTrackBegin)(bool hideEstimate, bool loadingScreen);
    void (*downloadTrackEnd)();
    void (*downloadGetProgress)(UiDownloadProgress* progress);
    // The status light's download figures: files outstanding, and the bytes
    // still to download while tracking runs.
    bool (*downloadIsBusy)();
    uint32_t (*downloadGetRemaining)();
    void (*missionGetServer)(NetAddress* address);

    // The game view's camera, as the options set it: the field of view in
    // degrees, the rotation speed as a factor of the normal one.
    void (*camSetFovDegrees)(float degrees);
    void (*camSetPrefFactor)(float factor);

    // The screens' character models: what a composite wears in a slot, and
    // the idle pose a model plays.
    bool (*cpsSetSlotItem)(HComposite composite, unsigned slot, uint32_t itemId, uint16_t dye);
    void (*modelPlaySequenceIndex)(HModel model, uint32_t index, uint32_t playFlags);
    // The login screens: the account login (the password is wiped once the
    // portal has taken it), the cancel of a kind of login transaction, the
    // accepted agreement version, the e-mail validation request, the friend
    // list emptied before a login, the network diagnostic writing its log
    // to a path; and the reading of the login server's region (-1 none).
    void (*gcLogin)(const wchar_t* account, wchar_t* password, const wchar_t* character);
    void (*gcCancelTransactions)(uint32_t kind);
    void (*gcAcceptAgreement)(uint8_t version);
    void (*gcMailValidationRequest)();
    void (*friendClear)();
    void (*diagRun)(const wchar_t* logPath);
    int (*gcGetLoginRegion)();
    // The date the message of the day is chosen for (100-ns units since 1601).
    uint64_t (*timeNow)();
    // The re-login dialog's names: the login layer's account, and the
    // controlled player's character name as a chat name ("" without one).
    void (*gcGetAccountName)(wchar_t* buffer, unsigned chars);
    void (*charGetControlledName)(wchar_t* buffer, unsigned chars);
    // Character select's requests to the login layer: play, delete, rename
    // (free before play, or one of the account's paid renames) and the
    // paid rename counted as used.
    int (*gcSelectCharacter)(const wchar_t* name);
    int (*gcDeleteCharacter)(const wchar_t* name);
    int (*gcRenameCharacter)(const wchar_t* oldName, const wchar_t* newName);
    int (*gcRenameCharacterPaid)(const wchar_t* oldName, const wchar_t* newName);
    void (*gcNoteRename)();
    // The login's further steps: the security card's answer, the game
    // account chosen among the portal's, the portal's list of them (false
    // without a portal) and its second code with the remember choice.
    void (*gcSendSecurityCode)(const wchar_t* code);
    void (*gcChooseGameAccount)(const wchar_t* name);
    bool (*gcGetGameAccountList)(GcPortalAccountList* list);
    void (*gcLoginSecondary)(const void* data, uint32_t value);
    // The account's new address, with its password (the password is not kept).
    void (*gcChangeEmail)(const wchar_t* address, const wchar_t* password);
    // The account screens: a new account from an address and a password
    // (the password is not kept), and a password-reset mail to an address.
    int (*gcAccountCreate)(const wchar_t* address, const wchar_t* password);
    int (*gcResetPassword)(const wchar_t* address);
    // Character creation's requests to the game server: the preview's
    // campaign and profession (message 94), an equipment slot's colour
    // (130), and the new character's name and appearance (137).
    void (*charCreateRequest94)(uint32_t campaign, uint32_t profession);
    void (*itemSetEquippedColor)(uint32_t equipSlot, uint32_t color);
    void (*missionSendCharacterName)(const wchar_t* name, const uint8_t creation[8]);
    // The store's transactions with the login server, each answered by a
    // client event: the opening (55), the product list of a linked account
    // and of one without a store account (56), the link to an existing store
    // account (55; the password is not kept), and the closing (62, not
    // read).  After a purchase the mission client's chapter masks are
    // marked for recomputation.
    int (*gcStoreBegin)(uint32_t openArgument);
    int (*gcStoreProductList)();
    int (*gcStoreProductListUnlinked)();
    int (*gcStoreLink)(const wchar_t* account, const wchar_t* password);
    int (*gcStoreClose)();
    // A card order (59): the cart's ids and counts, the words {0, card type,
    // issue number, start month, start year} and the texts in the login
    // layer's order (holder, street, city, state, country, card number,
    // postal code, expiry, other state, other country, three account fields,
    // security code); the card texts are not kept.
    int (*gcStoreOrderCard)(uint32_t count, const uint32_t* productIds, const uint32_t* counts,
                            const uint32_t values[5], const wchar_t* const texts[14]);
    // A new store account (55): the words {birth year, month, day, choice,
    // terms} and the account record's sixteen texts in its order (name,
    // password, question, answer, names, streets, city, state, other state,
    // country, a blank, postal code, phone, e-mail); the texts are not kept.
    int (*gcStoreCreateAccount)(const uint32_t values[5], const wchar_t* const texts[16]);
    // Paying by phone: a product's phone information (190; option0 1 asks
    // for option 0, 0 for option 1) and the purchase with a typed code (201;
    // the words {product id, 1 from option 0's panel, 1}; the code is not kept).
    int (*gcStoreProductInfo)(uint32_t productId, uint32_t option0);
    int (*gcStoreOrderPhone)(const uint32_t values[3], const wchar_t* code);
    void (*missionResetChapterMasks)();
    // A subtotal of the cart's ids and counts (60, with the payment options).
    int (*gcStoreQuoteCart)(uint32_t count, const uint32_t* productIds, const uint32_t* counts);
};

// The program row (uilinksprogram.cpp; the fuzz host has one of its own);
// tests put their own table in its place (base/rtl/links.h).
template <> const UiLinks TLinks<UiLinks>::program;
