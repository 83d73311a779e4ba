// The main client procedure and the handlers of the client context.
#include "vx/main/mainstart.h"
#include "base/rtl/err.h"
#include "base/os/win32/install/ininstall.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "base/rtl/str.h"
#include "base/rtl/file.h"
#include "base/rtl/time.h"
#include "engine/agent/agent.h"
#include "engine/gr/grdevice.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlsound.h"
#include "engine/sound/sndapi.h"
#include "engine/text/text.h"
#include "net/file/filecli.h"
#include "vx/composite/cpsapi.h"
#include "vx/composite/cpsdata.h"
#include "vx/const/consttext.h"
#include "vx/download/download.h"
#include "vx/net/cli/gcapi.h"
#include "vx/param/param.h"
#include "vx/pref/pref.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uiframerate.h"

#include <windows.h>

#include <string.h>

static bool          s_active;

#define MAIN_CHARS(array) ((unsigned)(sizeof(array) / sizeof((array)[0])))

constexpr unsigned MAIN_FRAME_RATE          = 60;
constexpr unsigned MAIN_INACTIVE_FRAME_RATE = 60;
constexpr int      MAIN_TERRITORIES         = 7;

// Sound variables the command line can switch on.
constexpr uint32_t MAIN_SOUND_VAR_ASIO    = SND_KEY_DEVICE_ASIO;
constexpr uint32_t MAIN_SOUND_VAR_WINMM   = SND_KEY_DEVICE_WINMM;
constexpr uint32_t MAIN_SOUND_VAR_FASTBUF = SND_KEY_DEVICE_FASTBUF;
static_assert((uint32_t)MAIN_SOUND_NONE == SND_DEVICE_NONE && (uint32_t)MAIN_SOUND_MUTE == SND_DEVICE_SILENT &&
                  (uint32_t)MAIN_SOUND_DIRECTSOUND == SND_DEVICE_DSOUND &&
                  (uint32_t)MAIN_SOUND_FMOD == SND_DEVICE_FMOD && (uint32_t)MAIN_SOUND_AUTO == SND_DEVICE_AUTO,
              "the command line's choice is the sound layer's device kind");

// The sound settings in the archive.
constexpr uint32_t MAIN_FILE_SOUND_CATEGORIES = 175192;
constexpr uint32_t MAIN_FILE_SOUND_REVERB     = 175191;

//============================================================================
// The login record
//============================================================================

void MainFillLoginRecord(LOGIN_RECORD* record, bool modifiersHeld) {
    ASSERT(record);
    memset(record, 0, sizeof(*record));
    record->loginFlags = (ParamGetFlag(15) ? (uint32_t)MAIN_LOGIN_FLAG_0 : 0u) | (ParamGetFlag(22) ? (uint32_t)MAIN_LOGIN_FLAG_1 : 0u);
    record->soundEax = PrefGetFlag(PREF_FLAG_SOUND_EAX);
    record->soundOptimizeStereo = PrefGetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO);

    const wchar_t* email = ParamGetString(PARAM_STRING_EMAIL);
    if (!email[0])
        email = PrefGetString(PREF_STRING_EMAIL);
    ASSERT_TEXT(email, "email");
    StrCopy(record->accountName, email ? email : L"", MAIN_CHARS(record->accountName));

    record->modifiersHeld = modifiersHeld ? 1 : 0;
    record->postProcess = PrefGetFlag(PREF_FLAG_POST_PROCESS);
    record->soundGlobalFocus = PrefGetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS);
    record->soundHardware3d = PrefGetFlag(PREF_FLAG_SOUND_HARDWARE_3D);
    StrCopy(record->password, ParamGetString(PARAM_STRING_PASSWORD), MAIN_CHARS(record->password));
    if (record->password[0])
        ErrSecretEnter();

    const wchar_t* character = ParamGetString(PARAM_STRING_CHARACTER);
    if (!character[0])
        character = PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME);
    ASSERT_TEXT(character, "securityCharacterName");
    StrCopy(record->characterName, character ? character : L"", MAIN_CHARS(record->characterName));

    record->reflections = PrefGetEnum(PREF_ENUM_REFLECTIONS);
    record->shadowQuality = PrefGetEnum(PREF_ENUM_SHADOW_QUALITY);
    record->terrainQuality = PrefGetEnum(PREF_ENUM_TERRAIN_QUALITY);
    record->textureLod = PrefGetValue(PREF_VALUE_TEXTURE_LOD);
    record->noLod = PrefGetFlag(PREF_FLAG_NO_LOD);
    record->volMaster = PrefGetValue(PREF_VALUE_VOL_MASTER);
    record->volMusic = PrefGetValue(PREF_VALUE_VOL_MUSIC);
    record->volBackground = PrefGetValue(PREF_VALUE_VOL_BACKGROUND);
    record->volDialog = PrefGetValue(PREF_VALUE_VOL_DIALOG);
    record->volEffect = PrefGetValue(PREF_VALUE_VOL_EFFECT);
    record->volUi = PrefGetValue(PREF_VALUE_VOL_UI);
    record->soundQuality = PrefGetValue(PREF_VALUE_SOUND_QUALITY);
}

void MainLoginRecordWipe(LOGIN_RECORD* record) {
    ASSERT(record);
    bool secret = record->password[0] != 0;
    SecureZeroMemory(record, sizeof(*record));
    if (secret)
        ErrSecretLeave();
}

void MainFillLoginRecord(LOGIN_RECORD* record) {
    bool held = (GetAsyncKeyState(VK_MENU) & 0x8000) && (GetAsyncKeyState(VK_CONTROL) & 0x8000) &&
                (GetAsyncKeyState(VK_SHIFT) & 0x8000);
    MainFillLoginRecord(record, held);
}

//============================================================================
// Activation and focus
//============================================================================

bool MainIsActive() { return s_active; }

void MainSetActive(bool active) {
    if (s_active == active)
        return;
    s_active = active;
    SndSetAppFocus(active);
    UiSetFrameRateLimit(active ? 0 : MAIN_INACTIVE_FRAME_RATE);
}

void MainClientOnActivate(const EVENT_INFO* info, const void* data) {
    if (info->bytes < sizeof(uint32_t))
        return;
    uint32_t active;
    memcpy(&active, data, sizeof(active));
    // In a window the focus events decide.
    if (GrDeviceGetMode(nullptr) == GR_MODE_FULLSCREEN)
        MainSetActive(active != 0);
}

void MainClientOnSetFocus(const EVENT_INFO*, const void*) { MainSetActive(true); }
void MainClientOnKillFocus(const EVENT_INFO*, const void*) { MainSetActive(false); }

void MainClientOnClock(const EVENT_INFO*, const void*) {
    UiSetFrameRateLimit(s_active ? 0 : MAIN_INACTIVE_FRAME_RATE);
}

// The client's modules close in this order: the interface before the
// agents it shows, the connections before the composites and models the
// game built from their messages, the models before the sound that their
// animations play.  Each step is logged, so a report from a crash during
// shutdown says how far it came.
static void MainShutdownAgents() { AgentClearAll(true); }

// The models' sounds play through the sound layer from its start to its end.
static HandleRecord* MainModelSoundPlay3d(const wchar_t* path, uint32_t flags, const float position[3],
                                          float distanceScale) {
    return SndPlay3d(path, flags, Vec3{position[0], position[1], position[2]}, distanceScale);
}

static int MainModelSoundSetPosition(HandleRecord* sound, const float position[3]) {
    return SndSetPosition((HSound)sound, Vec3{position[0], position[1], position[2]}) ? 1 : 0;
}

static void MainModelSoundSetScriptVar(HandleRecord* sound, uint32_t key, uint32_t value) {
    SndSetScriptVar((HSound)sound, key, value);
}

static const MdlSoundCalls s_modelSoundCalls = {MainModelSoundPlay3d, MainModelSoundSetPosition,
                                                MainModelSoundSetScriptVar};

static void MainShutdownSound() {
    ModelSetSoundCalls(nullptr);
    SndDestroy();
}

static const struct {
    const char* name;
    void (*close)();
} s_shutdownSteps[] = {
    {"preferences", PrefFlushLocal},
    {"user interface", UiShutdown},
    {"agent view", MainLinksRemove},
    {"agents", MainShutdownAgents},
    {"login and game connections", GcShutdown},
    {"composites", CpsShutdown},
    {"models", ModelDestroy},
    {"sound", MainShutdownSound},
};

void MainClientOnShutdown(const EVENT_INFO*, const void*) {
    for (const auto& step : s_shutdownSteps) {
        LogMsg(LOG_NOTE, "Client shutdown: %s", step.name);
        step.close();
    }
}

//============================================================================
// The main client procedure
//============================================================================

MainSoundChoice MainChooseSound() {
    if (ParamGetFlag(PARAM_FLAG_NOSOUND))
        return {MAIN_SOUND_NONE, 0};
    if (ParamGetFlag(PARAM_FLAG_MUTE))
        return {MAIN_SOUND_MUTE, 0};
    if (ParamGetFlag(PARAM_FLAG_DSOUND))
        return {MAIN_SOUND_DIRECTSOUND, 0};
    if (ParamGetFlag(PARAM_FLAG_SNDASIO))
        return {MAIN_SOUND_FMOD, MAIN_SOUND_VAR_ASIO};
    if (ParamGetFlag(PARAM_FLAG_SNDWINMM))
        return {MAIN_SOUND_FMOD, MAIN_SOUND_VAR_WINMM};
    if (ParamGetFlag(PARAM_FLAG_SNDFASTBUF))
        return {MAIN_SOUND_AUTO, MAIN_SOUND_VAR_FASTBUF};
    return {MAIN_SOUND_AUTO, 0};
}

// Ends the client: a replay ignores EventStop, so it closes its own context.
static void MainStop() {
    if (EventIsPlayback())
        EventContextClose();
    else
        EventStop();
}

static void MainSeedRandom() {
    uint64_t t = TimeGetFileTime();
    uint32_t low = (uint32_t)t;
    uint32_t high = (uint32_t)(t >> 32);
    uint32_t a = ~high ^ low;
    uint32_t b = (uint32_t)(t >> 10) ^ ~low;
    RandomSeed(HashBytes(&b, sizeof(b)), HashBytes(&a, sizeof(a)));
}

void MainStartSound() {
    MainSoundChoice choice = MainChooseSound();
    SndSetDeviceType(choice.kind);
    if (choice.variable)
        SndSetVariable(choice.variable, 1);
    wchar_t path[4];
    FileIdToPath(MAIN_FILE_SOUND_CATEGORIES, path);
    SndLoadCategories(path);
    FileIdToPath(MAIN_FILE_SOUND_REVERB, path);
    SndLoadReverb(path);
    SndInit(0);
    ModelSetSoundCalls(&s_modelSoundCalls);
}

void MainClientCreate(const EVENT_INFO* info, const void* data) {
    // The record comes from a recording too, so its size is checked, not assumed.
    EventStartHead head;
    if (info->bytes >= sizeof(head))
        memcpy(&head, data, sizeof(head));
    if (info->bytes != sizeof(head) + EVENT_LOGIN_RECORD_BYTES || head.paramBytes != EVENT_LOGIN_RECORD_BYTES) {
        LogMsg(LOG_FAILURE, "The client's start event carries %u bytes, not a login record; the client stops",
               info->bytes);
        MainStop();
        return;
    }
    // Event data is not aligned for the record's words: the interface gets
    // an aligned copy, wiped as soon as it has taken what it keeps.
    LOGIN_RECORD record;
    memcpy(&record, (const uint8_t*)data + sizeof(head), sizeof(record));

    EventRegister(EVENT_STOP, MainClientOnShutdown, 0);
    EventRegister(EVENT_ACTIVATE, MainClientOnActivate, 0);
    EventRegister(EVENT_FOCUS_GAINED, MainClientOnSetFocus, 0);
    EventRegister(EVENT_FOCUS_LOST, MainClientOnKillFocus, 0);
    EventRegister(EVENT_CLOCK, MainClientOnClock, 0);
    EventSetFrameRate(MAIN_FRAME_RATE);
    MainSeedRandom();
    TextSetEncryptedMask(CONST_TEXT_MASK_IDS, ConstTextGetEncryptedMask());
    // Model data outlives its last instance until shutdown: the screens come
    // back to the same models.  A replay animates every model, seen or not,
    // so that it runs the same code whatever the camera saw.
    ModelSetKeepCache(1);
    if (EventIsPlayback())
        ModelAnimForceAll(1);

    // A replay never changes the machine's entries.
    if (!EventIsPlayback()) {
        int territory = InInstallGetTerritory();
        if (territory < 0 || territory >= MAIN_TERRITORIES)
            InInstallSetTerritory(PrefGetValue(PREF_VALUE_TERRITORY));
    }

    // The file client and the start-up flow under the splash: a new program,
    // the disc install, the start-up manifest.
    bool updateOrRepair = ParamGetFlag(PARAM_FLAG_UPDATE) || ParamGetFlag(PARAM_FLAG_REPAIR);
    if (!DownloadStartClient(!MainIsInstalledCopy(), ParamGetFlag(PARAM_FLAG_IMAGE) != 0, updateOrRepair, 0,
                             ParamGetFlag(PARAM_FLAG_FQDN))) {
        MainLoginRecordWipe(&record);
        MainStop();
        return;
    }
    CpsStartup();
    MainLinksInstall();

    if (!GcStart(FileCliGetPort())) {
        MainLoginRecordWipe(&record);
        MainStop();
        return;
    }

    // Without a window the client cannot go on: the interface has told the
    // player why, and the client stops instead of running unseen.
    int uiStarted = UiStartup(MainGetStartupLog(), &record);
    MainLoginRecordWipe(&record);
    if (!uiStarted) {
        LogMsg(LOG_FAILURE, "The user interface could not start; the client stops");
        DownloadSplashClose();
        MainStop();
        return;
    }

    MainStartSound();
    UiRootCreate();
    if (ParamGetFlag(PARAM_FLAG_LODFULL)) {
        ModelLodForceFull(1);
        ModelAnimForceAll(1);
    }
    DownloadSplashClose();
}
