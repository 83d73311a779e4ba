// The client's start-up and shutdown: the sequence the main thread runs
// before and after the main loop, and the main client procedure that brings
// the game modules up inside the interactive client context.
//
// Every failure on the start-up path stops the event system, so the main
// loop ends and the process exits through the shutdown sequence; nothing
// leaves the process running without a window or without an end.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "engine/event/event.h"

// The log file in the data folder (with "VxClient.log.old", its previous
// part), at most LOG_FILE_MAX_BYTES each.
constexpr wchar_t MAIN_LOG_FILE[] = L"VxClient.log";

#include <stddef.h>
#include <stdint.h>

// The creation parameter of the client context.  It travels as the payload
// of its first event and into recordings, so its layout is fixed and
// little-endian.  The password is never recorded, logged or kept: the event
// system writes it as zeros into recordings and wipes the queued copy once
// the create handler has run, and start-up wipes its own copy.
struct LOGIN_RECORD {
    uint32_t loginFlags;           // MAIN_LOGIN_FLAG_*
    uint32_t soundEax;
    uint32_t soundOptimizeStereo;
    wchar_t  accountName[256];
    uint32_t modifiersHeld;        // 1: alt, control and shift were all down
    uint32_t postProcess;
    uint32_t soundGlobalFocus;
    uint32_t soundHardware3d;
    wchar_t  password[256];
    wchar_t  characterName[20];
    uint32_t reflections;
    uint32_t shadowQuality;
    uint32_t terrainQuality;
    uint32_t textureLod;
    uint32_t noLod;
    uint32_t volMaster;
    uint32_t volMusic;
    uint32_t volBackground;
    uint32_t volDialog;
    uint32_t volEffect;
    uint32_t volUi;
    uint32_t soundQuality;
};
static_assert(sizeof(wchar_t) == 2, "UTF-16 units");
static_assert(sizeof(LOGIN_RECORD) == EVENT_LOGIN_RECORD_BYTES, "recorded layout");
static_assert(offsetof(LOGIN_RECORD, accountName) == 12, "recorded layout");
static_assert(offsetof(LOGIN_RECORD, modifiersHeld) == 524, "recorded layout");
static_assert(offsetof(LOGIN_RECORD, password) == EVENT_LOGIN_PASSWORD_OFFSET, "recorded layout");
static_assert(sizeof(((LOGIN_RECORD*)nullptr)->password) == EVENT_LOGIN_PASSWORD_BYTES, "recorded layout");
static_assert(offsetof(LOGIN_RECORD, characterName) == 1052, "recorded layout");
static_assert(offsetof(LOGIN_RECORD, reflections) == 1092, "recorded layout");
static_assert(offsetof(LOGIN_RECORD, soundQuality) == 1136, "recorded layout");

enum : uint32_t {
    MAIN_LOGIN_FLAG_0 = 0x1,  // parameter flag 15
    MAIN_LOGIN_FLAG_1 = 0x2,  // parameter flag 22
};

// Main thread, called by main only.
void MainStartup();
void MainShutdown();
// Returns once the client context is queued, or after stopping the event system.
void MainInitialize();
// The log queue reader start-up opened (null outside a running program); the
// user interface takes it at its start.
LogQueueReader* MainGetStartupLog();

// Fills a record from the command line and the preferences: the account and
// character names fall back to their stored preferences, the password never
// does.  Needs the preferences.  A record with a password is a live secret
// for the crash reporter until MainLoginRecordWipe.
void MainFillLoginRecord(LOGIN_RECORD* record);
void MainFillLoginRecord(LOGIN_RECORD* record, bool modifiersHeld);  // the keys as given
// Wipes a record; one that held a password no longer counts as a live secret.
void MainLoginRecordWipe(LOGIN_RECORD* record);

// The agent view's bindings to the client modules (its module hooks and the
// services of its character and object views), installed at the client's
// start before any game message can arrive, and the agent view started on
// them; stopped and removed at its shutdown, before the agents and the
// composites.
void MainLinksInstall();
void MainLinksRemove();

// The client context's create handler and the handlers it registers.
void MainClientCreate(const EVENT_INFO* info, const void* data);
void MainClientOnShutdown(const EVENT_INFO* info, const void* data);
void MainClientOnActivate(const EVENT_INFO* info, const void* data);
void MainClientOnClock(const EVENT_INFO* info, const void* data);
void MainClientOnKillFocus(const EVENT_INFO* info, const void* data);
void MainClientOnSetFocus(const EVENT_INFO* info, const void* data);
// Active: sound focus on and the frame-rate limit lifted; inactive: sound
// focus off and 60 frames per second.  Nothing when already in that regime.
void MainSetActive(bool active);
bool MainIsActive();

// The install check: 1 to go on starting, 0 to stop.  It reads the installed
// program ("Path") from the machine-wide entries only and acts on it only
// when it names this program's own file.
unsigned MainInstallCheck(unsigned mode);
bool     MainIsInstalledCopy();

// What the start-up splash answers about an installation elsewhere.
enum : unsigned {
    MAIN_INSTALL_COPY_OVER = 0,  // copy this program over the installed one and run that
    MAIN_INSTALL_RUN_HERE  = 1,  // run this copy as it is
    MAIN_INSTALL_UNINSTALL = 2,
    MAIN_INSTALL_CLOSED    = 3,  // the window was closed
};
// Asks the player about an installation elsewhere: the start-up splash of
// the download windows, unless a test replaces it (null restores it).
typedef int (*MainInstallChoiceProc)(const wchar_t* installedPath, bool uninstall);
void MainSetInstallChoiceProc(MainInstallChoiceProc proc);
// Carries out the splash's answer; 1 to go on starting, 0 to stop.
unsigned MainInstallApply(unsigned result, const wchar_t* installedPath);

// The sound device the command line chooses: the first matching option wins.
enum : unsigned {
    MAIN_SOUND_AUTO        = 0,
    MAIN_SOUND_FMOD        = 1,
    MAIN_SOUND_DIRECTSOUND = 2,
    MAIN_SOUND_MUTE        = 3,
    MAIN_SOUND_NONE        = 4,
};
struct MainSoundChoice {
    unsigned kind;
    uint32_t variable;  // the sound variable set to 1, 0 for none
};
MainSoundChoice MainChooseSound();
// Opens the sound layer as the command line chooses, with the archive's
// sound categories and reverb settings.  On the client context.
void MainStartSound();

// A host name for the file servers' domain: letters, digits, "-" inside a
// label, labels of 1 to 63 characters separated by "."; copied narrow into
// out.  False for anything else or when it does not fit.
constexpr unsigned MAIN_DOMAIN_CHARS = 96;
bool MainDomainIsValid(const wchar_t* text, char* out, unsigned chars);

// For tests: forget the start-up state (installed-copy flag, activity).
void MainResetForTest();

// Registers the expansions of downloaded files that belong to the engine
// (textures arrive as one level and are stored with their mip chain; models
// are expanded into their drawing and collision streams).
void MainRegisterExpansions();
// The model expansion: MdlBloat in the download layer's shape.  A model
// whose chunks fail is stored all the same: the stored stream is what the
// servers have, and the loader reports the model when it is opened.
void MainModelExpand(uint32_t fileId, uint32_t bytes, const void* data, bool* failed, TArray<uint8_t>* newData,
                     void** state);
// The texture expansion: ImgAtexBloat in the download layer's shape.
void MainTextureExpand(uint32_t fileId, uint32_t bytes, const void* data, bool* failed, TArray<uint8_t>* newData,
                       void** state);
