// The sound layer's state and API: the device in use, the user's options,
// the five type volumes, the listener, the scripts' global variables and
// callbacks, and the per-frame pass over the instances, the data cache and
// the decode thread.  Until a device is open every play gives a handle that
// never sounds.
#include "engine/sound/artistry/art.h"
#include "engine/sound/sndint.h"
#include "engine/sound/sndscript.h"

#include "base/rtl/err.h"
#include "base/os/win32/ossysdesc.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "base/rtl/time.h"

#include <math.h>

// Keeps the sound state in file-level variables and passes calls on to the current device, the
// instances, the cache and the music. s_device is never null: it points at the base device until
// SndInit opens another, and returns to it in SndDestroy. The options decide s_voiceMode and
// s_maxVoices, and some of them reopen the device through Reinit. A play becomes a cache request,
// which later SndUpdate calls carry forward. SndUpdate refreshes s_now and s_frameMs before its
// other steps, so they share one clock, and a device failure found at its end closes everything.
#define arrsize(a) (sizeof(a) / sizeof((a)[0]))

namespace {

// Caps s_frameMs but not s_now: after a stall of 3000 ms the frame length reads 200, while the
// clock still jumps the full 3000.
constexpr uint32_t MAX_FRAME_MS = 200;
constexpr int      DEFAULT_QUALITY = 2;
constexpr uint32_t VOICE_MODE_HARDWARE = 0;
constexpr uint32_t VOICE_MODE_MIXED = 1;
constexpr uint32_t VOICE_MODE_SOFTWARE = 2;
// Tested by SndDeviceHas3dHardware alone; the voice mode depends on the 2D minimum below.
constexpr unsigned HARDWARE_3D_MIN_CHANNELS = 16;
constexpr unsigned HARDWARE_2D_MIN_CHANNELS = 28;
constexpr int      DEFAULT_TYPE_VOLUME = -193;  // 0.8 in hundredths of a decibel

// The link sits inside the record, and the table learns its offset when s_variables is
// constructed. A key has at most one record, because SndSetVariable searches before it adds.
struct KeyValue {
    CHashLink m_hashLink;
    uint32_t  m_key;
    uint32_t  m_value;
};

struct CallbackRecord {
    CHashLink   m_hashLink;
    uint32_t    m_key;
    SndCallback m_fn;
    uintptr_t   m_user;
};

SndDevice* s_device = SndDeviceGetBase();
uint32_t   s_deviceKind = SND_DEVICE_NONE;  // of s_device
// The kind asked for, kept apart from the kind in use so that Reinit can resolve SND_DEVICE_AUTO
// afresh after the voice mode has changed.
uint32_t   s_deviceType = SND_DEVICE_AUTO;
int        s_volume[SND_NUM_TYPES] = {DEFAULT_TYPE_VOLUME, DEFAULT_TYPE_VOLUME, DEFAULT_TYPE_VOLUME,
                                      DEFAULT_TYPE_VOLUME, DEFAULT_TYPE_VOLUME};

bool  s_hardware3d;
bool  s_eaxEnabled;
bool  s_forceStereo;
bool  s_playInBackground;
bool  s_appActive = true;
void* s_window;

int              s_quality = DEFAULT_QUALITY;
SndQualityPreset s_preset = s_sndQualityTable[DEFAULT_QUALITY];
uint32_t         s_voiceMode = VOICE_MODE_SOFTWARE;
unsigned         s_maxVoices = 32;

// The last accepted listener. It can lag behind what the caller passed, since SndSetListener
// ignores changes below the preset's thresholds.
Vec3  s_listenerPos = {0, 0, 0};
Vec3  s_listenerForward = {0, 1, 0};
// Set by every SndSetListener call, even one too small to change the stored listener. The 3D pass
// in SndUpdate clears it.
bool  s_listenerDirty;
bool  s_update3d;
// Matches the defaults in SetDefault3d: a factor of 100 times a distance of 1080 gives 108000,
// stored squared.
float s_maxDistanceSq = 108000.0f * 108000.0f;
float s_maxDistanceFactor = 100.0f;

uint32_t s_now;
uint32_t s_frameMs;
uint32_t s_last3dMs;
uint32_t s_lastFaderMs;
bool     s_updated;  // an update has run since SndInit

THashTable<KeyValue>       s_variables(offsetof(KeyValue, m_hashLink));
THashTable<CallbackRecord> s_callbacks(offsetof(CallbackRecord, m_hashLink));
uint32_t                   s_musicEvent;

bool IsOpen() { return s_device != SndDeviceGetBase(); }

float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Deleting a record also unlinks it from its table, which is why Head yields a different record
// each time round. A record type whose link did not do this would leave the loop on freed memory.
void FreeVariablesAndCallbacks() {
    while (KeyValue* v = s_variables.Head())
        delete v;
    while (CallbackRecord* c = s_callbacks.Head())
        delete c;
}

// The device a kind opens.  Kind 0 takes DirectSound unless every voice is
// mixed in software, then FMOD.  A re-open after an option change chooses the
// same way, so `mute` (the silent device) stays silent.
SndDevice* ChooseDevice(uint32_t kind, uint32_t* chosenKind) {
    if (kind == SND_DEVICE_AUTO)
        kind = s_voiceMode == VOICE_MODE_SOFTWARE ? SND_DEVICE_FMOD : SND_DEVICE_DSOUND;
    *chosenKind = kind;
    return SndDeviceGetForKind(kind);
}

// Needs an initialized device when hardware 3D is on, because it reads the channel count: 28 or
// more 2D channels give hardware mode, 27 give mixed. With hardware 3D off it also switches EAX
// off, so a caller that wants EAX must enable it afterwards.
void UpdateVoiceMode() {
    if (!s_hardware3d) {
        s_voiceMode = VOICE_MODE_SOFTWARE;
        s_eaxEnabled = false;
        SndEnvironmentReset();
    } else {
        s_voiceMode = s_device->GetHardware2dChannels() >= HARDWARE_2D_MIN_CHANNELS ? VOICE_MODE_HARDWARE
                                                                                    : VOICE_MODE_MIXED;
    }
}

// Depends on both the quality and the voice mode, so it must run after either changes. If the
// quality allows 32 voices and the device has 24 3D channels, hardware mode gives 24. Mixed mode
// takes the count of quality 0 whatever the quality is.
void UpdateMaxVoices() {
    const unsigned base = s_sndQualityVoices[s_quality];
    if (s_voiceMode == VOICE_MODE_HARDWARE) {
        const unsigned hw = s_device->GetHardware3dChannels();
        s_maxVoices = hw < base ? hw : base;
    } else if (s_voiceMode == VOICE_MODE_MIXED) {
        s_maxVoices = s_sndQualityVoices[0];
    } else {
        s_maxVoices = base;
    }
}

// Runs once the device is initialized, since SndSetRolloff passes its settings straight to it.
// Setting s_update3d together with the dirty flag from SndSetListener makes the next SndUpdate run
// the 3D pass on any device.
void SetDefault3d() {
    UpdateMaxVoices();
    SndSetRolloff(1.0f, 0.3f, 100.0f, 1080.0f);
    SndSetListener({0, 0, 0}, {0, 1, 0});
    s_update3d = true;
}

// The device closes and opens again.  Sounds with a voice go; sounds still
// loading keep their entries, which load again on the new device.
void Reinit() {
    // With the base device there is nothing to reopen; the changed option is simply stored and
    // SndInit picks it up.
    if (!IsOpen())
        return;
    // Instances and music go first, while the old device can still release their buffers. The
    // decode thread stops before the cache entries are dropped and the device shuts down.
    SndSoundsPrepareReinit();
    SndMusicDeleteAll();
    s_device->ClearFailure();
    SndThreadStop();
    SndCacheDropForReinit();
    s_device->Shutdown();
    // Resolved again from s_deviceType, because the option that caused the reopening may have
    // changed s_voiceMode. Under SND_DEVICE_AUTO, turning hardware 3D on moves from FMOD to
    // DirectSound.
    s_device = ChooseDevice(s_deviceType, &s_deviceKind);
    s_device->SetForceStereo(s_forceStereo);
    if (!s_device->Init()) {
        LogMsg(LOG_WARNING, "Sound failed to re-initialize");
        // A failed reopening ends in the closed state, with s_device back at the base device. The
        // variables and callbacks are lost too, as in any SndDestroy.
        SndDestroy();
        return;
    }
    if (!SndThreadStart()) {
        LogMsg(LOG_WARNING, "Sound decode thread failed to re-initialize");
        SndDestroy();
        return;
    }
    SetDefault3d();
}

}  // namespace

// ---- Lifecycle and device ----

void SndSetDeviceType(uint32_t kind) { s_deviceType = kind; }
void SndSetWindow(void* window) { s_window = window; }
void* SndGetWindow() { return s_window; }

// A seed of 0 asks for a random one; any other value is passed on unchanged. The variables, script
// seed, cache limit and faders are set up before the device is chosen, so they are in place even
// with SND_DEVICE_NONE, which returns without starting the decode thread.
void SndInit(uint32_t seed) {
    s_now = TimeGetMs();
    s_updated = false;
    SndSetVariable(SND_KEY_RESERVED, 0);
    if (!seed)
        seed = RandomGet();
    SndScriptSeed(seed);
    SndCacheSetLimitFromMemory();
    for (unsigned type = 0; type < SND_NUM_TYPES; ++type)
        SndFaderStart(type, 1.0f, 0);

    if (s_deviceType == SND_DEVICE_NONE) {
        s_device = SndDeviceGetBase();
        s_deviceKind = SND_DEVICE_NONE;
        return;
    }
    if (s_deviceType < SND_DEVICE_KINDS)
        s_device = ChooseDevice(s_deviceType, &s_deviceKind);
    // Given before Init, as in Reinit, so that the device opens with the option already set.
    s_device->SetForceStereo(s_forceStereo);
    if (!s_device->Init()) {
        LogMsg(LOG_WARNING, "Sound failed to init");
        SndDestroy();
        return;
    }
    if (!SndThreadStart()) {
        LogMsg(LOG_WARNING, "Sound decode thread failed to init");
        SndDestroy();
        return;
    }
    // The mode must come from the opened device's channel counts, and before SetDefault3d, which
    // derives s_maxVoices from it.
    UpdateVoiceMode();
    SetDefault3d();
    OsSetSoundInfo(s_device->GetDeviceName(), s_device->GetVendorName(), s_device->GetHardware2dChannels(),
                   s_device->GetHardware3dChannels(), s_device->GetEaxLevel());
    // SndSetVariable also forwards selectors 1 and 3 to the music request, so this clears the
    // words left there by an earlier session.
    SndSetVariable(SND_KEY_MUSIC_SELECT_1, 0);
    SndSetVariable(SND_KEY_MUSIC_SELECT_2, 0);
    SndSetVariable(SND_KEY_MUSIC_SELECT_3, 0);
}

// Also the way out of a failed SndInit or Reinit, so it must cope with a device that did not
// initialize. The callbacks go first, so a SndCallCallback made during the later steps finds no
// record. The device shuts down after the sounds, the music, the thread and the cache have let go
// of it.
void SndDestroy() {
    FreeVariablesAndCallbacks();
    SndSoundsDeleteAll();
    SndMusicDeleteAll();
    s_device->ClearFailure();
    SndThreadStop();
    SndCacheFreeAll();
    ASSERT(SndSoundsCheckEmpty());
    s_device->Shutdown();
    SndEnvironmentFree();
    SndCategoriesFree();
    s_device = SndDeviceGetBase();
    s_deviceKind = SND_DEVICE_NONE;
}

uint32_t SndUpdate() {
    const uint32_t now = TimeGetMs();
    // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFFF0 to
    // 0x00000010 it gives 32. The first update after SndInit counts as 0, so time spent loading in
    // between does not reach the frame length.
    const uint32_t elapsed = s_updated ? now - s_now : 0;
    s_frameMs = elapsed < MAX_FRAME_MS ? elapsed : MAX_FRAME_MS;
    s_now = now;
    if (!s_updated) {
        s_updated = true;
        s_lastFaderMs = now;
    }
    SndThreadCollect();
    SndSoundsEndCheck();
    SndCacheProgress();
    SndSoundsRunScripts();

    // 3D pass: listener, then the voices follow it.
    const uint32_t since3d = now - s_last3dMs;
    // In software mode below quality 2, a request raised before the interval is over is cancelled,
    // so the interval is a hard minimum there. From quality 2 up, and in the other modes, an early
    // request stands.
    if (s_voiceMode == VOICE_MODE_SOFTWARE) {
        if (since3d >= (uint32_t)s_preset.soft3dIntervalMs)
            s_update3d = true;
        else if (s_quality < 2)
            s_update3d = false;
    } else if (since3d >= (uint32_t)s_preset.hard3dIntervalMs) {
        s_update3d = true;
    }
    // FMOD gets the listener on every update. Other devices need both a due pass and a
    // SndSetListener call since the last one; a due pass stays pending in s_update3d until the
    // listener is set, except where the branch above cancels it.
    if (s_deviceKind == SND_DEVICE_FMOD || (s_update3d && s_listenerDirty)) {
        s_device->SetListener(s_listenerPos, s_listenerForward);
        int32_t indexes[4];
        float weights[4];
        // At most four sources fit the arrays. With none the blend is skipped.
        if (const unsigned sources = SndSoundsEnvironmentSources(indexes, weights))
            SndEnvironmentBlend(indexes, weights, sources);
        // Voices are shared out after the device has the new listener, because the choice depends
        // on where the sounds lie relative to it.
        SndSoundsAllocateVoices();
        s_update3d = false;
        s_listenerDirty = false;
        s_last3dMs = now;
    }

    SndSoundsUpdateEnvelopes();
    SndSoundsUpdateEnvironments();
    SndMusicUpdate();

    // Faders step at the preset's interval instead of every update. Volumes are recomputed just
    // when a fader reports a change; -1 stands for all types.
    if (now - s_lastFaderMs >= (uint32_t)s_preset.faderIntervalMs) {
        if (SndFadersUpdate()) {
            SndSoundsUpdateVolumes(-1);
            SndMusicUpdateTypeVolume(-1);
        }
        s_lastFaderMs = now;
    }
    SndCacheEvict();

    SndCategoriesUpdate(SndGetStatistic(0), s_maxVoices, SndGetFrameSeconds());
    s_device->Update();
    // Tested last, because SndDestroy frees what the steps above work on. The caller still gets
    // the time of this update.
    if (s_device->HasFailed()) {
        LogMsg(LOG_WARNING, "A serious sound error occurred, turning off sound.");
        SndDestroy();
    }
    return now;
}

bool SndIsDeviceNone() { return !IsOpen(); }
SndDevice* SndGetDevice() { return s_device; }
uint32_t SndGetDeviceKind() { return IsOpen() ? s_deviceKind : (uint32_t)SND_DEVICE_NONE; }
bool SndDeviceHasEax() { return s_device->GetEaxLevel() != 0; }
bool SndDeviceHas3dHardware() { return s_device->GetHardware3dChannels() >= HARDWARE_3D_MIN_CHANNELS; }
unsigned SndGetDeviceSpeakerClass() { return s_device->GetSpeakerClass(); }

// ---- Options ----

void SndSetHardware3d(bool on) {
    // The mode is updated before Reinit because ChooseDevice reads it. Turning hardware 3D off
    // switches EAX off as well, even when the device is not open.
    const bool changed = on != s_hardware3d;
    s_hardware3d = on;
    UpdateVoiceMode();
    if (changed)
        Reinit();
}
bool SndGetHardware3d() { return s_hardware3d; }

void SndSetEaxEnabled(bool on) {
    s_eaxEnabled = on;
    if (!on)
        SndEnvironmentReset();
}
bool SndGetEaxEnabled() { return s_eaxEnabled; }

// Reopens the device on a change, since the device takes this option before Init.
void SndSetForceStereo(bool on) {
    const bool changed = on != s_forceStereo;
    s_forceStereo = on;
    UpdateVoiceMode();
    if (changed)
        Reinit();
}
bool SndGetForceStereo() { return s_forceStereo; }

void SndSetPlayInBackground(bool on) { s_playInBackground = on; }
bool SndGetPlayInBackground() { return s_playInBackground; }
// Activity is an input of SndComputeVolume, so the volumes of all playing sounds and the music
// must be worked out again. In the background they fall to silence unless s_playInBackground is
// set; the sounds themselves keep running.
void SndSetAppActive(bool active) {
    s_appActive = active;
    SndSoundsUpdateVolumes(-1);
    SndMusicUpdateTypeVolume(-1);
}
bool SndGetAppActive() { return s_appActive; }

void SndSetQuality(int quality) {
    if (quality == s_quality)
        return;
    // Clamped so that it can index the quality tables: -1 becomes 0, and a value past the end
    // becomes the last quality.
    s_quality = quality < 0 ? 0 : (quality > (int)SND_QUALITIES - 1 ? (int)SND_QUALITIES - 1 : quality);
    s_preset = s_sndQualityTable[s_quality];
    UpdateMaxVoices();
}
int SndGetQuality() { return s_quality; }
const SndQualityPreset& SndGetQualityPreset() { return s_preset; }

void SndResetOptions() {
    s_playInBackground = false;
    SndSetHardware3d(false);
    SndSetEaxEnabled(false);
    SndSetQuality(DEFAULT_QUALITY);
    SndSetForceStereo(false);
    for (unsigned type = 0; type < SND_NUM_TYPES; ++type) {
        // Types already at the default are skipped, which saves recomputing their volumes.
        if (s_volume[type] != DEFAULT_TYPE_VOLUME) {
            s_volume[type] = DEFAULT_TYPE_VOLUME;
            SndSoundsUpdateVolumes((int)type);
            SndMusicUpdateTypeVolume((int)type);
        }
    }
}

// ---- Volumes ----

void SndSetTypeVolume(unsigned type, float volume) {
    ASSERT((unsigned)type < arrsize(s_volume));
    if (type >= SND_NUM_TYPES)
        return;
    // The comparison is made on the converted value, so a slider step too small to change a
    // hundredth of a decibel costs nothing.
    const int centibels = SndLinearToCentibels(Clamp01(volume));
    if (centibels == s_volume[type])
        return;
    s_volume[type] = centibels;
    SndSoundsUpdateVolumes((int)type);
    SndMusicUpdateTypeVolume((int)type);
}

float SndGetTypeVolume(unsigned type) {
    ASSERT((unsigned)type < arrsize(s_volume));
    if (type >= SND_NUM_TYPES)
        return 0.0f;
    return Clamp01(SndCentibelsToLinear(s_volume[type]));
}

void SndSetTypeScale(unsigned type, float scale, uint32_t fadeMs) {
    ASSERT(type < SND_NUM_TYPES);
    ASSERT(scale >= 0.0f && scale <= 1.0f);
    if (type < SND_NUM_TYPES)
        SndFaderStart(type, Clamp01(scale), fadeMs);
}

void SndSetAllTypeScales(float scale) { SndFadersSetScale(Clamp01(scale)); }

// Adding levels in hundredths of a decibel multiplies the gains: a fader at -600 and a volume of
// -193 give -793, a gain of about 0.4.
int SndGetTypeLevel(unsigned type) {
    if (NEVER(type >= SND_NUM_TYPES))
        return SND_VOLUME_SILENT;
    return SndFaderLevel(type) + s_volume[type];
}

// Sums all the parts and clamps the total between SND_VOLUME_SILENT and 0, so offsets can make up
// for each other but cannot amplify. A type level of -193, an offset of 300 and an own volume of
// -50 add up to 57, which becomes 0. An unknown type starts from silence.
int SndComputeVolume(unsigned type, int offset, int ownVolume, const SndCategory* category) {
    if (!s_appActive && !s_playInBackground)
        return SND_VOLUME_SILENT;
    int v = (type < SND_NUM_TYPES ? SndGetTypeLevel(type) : SND_VOLUME_SILENT) + offset + ownVolume;
    if (category)
        v += category->GetVolume();
    return v > 0 ? 0 : (v < SND_VOLUME_SILENT ? SND_VOLUME_SILENT : v);
}

// ---- Sounds ----

namespace {

// The key must match the one given to HandleCreate in PlayRequest and SndPlayInternal. A null
// handle asserts and yields null.
CSoundHandle* GetHandle(HSound handle) {
    ASSERT(handle);
    return handle ? HandleGet<CSoundHandle>(handle, HandleKey("asnd")) : nullptr;
}

// Null is an ordinary result: a handle made while no device is open has no instance. Callers treat
// it as nothing to do.
CSoundImp* GetInstance(HSound handle) {
    CSoundHandle* h = GetHandle(handle);
    return h ? h->m_instance : nullptr;
}

// Changes info in place, so callers pass their own local copy. The handle is made before the
// device is checked, which is why a play on a closed device still returns one. With
// SND_FLAG_NO_HANDLE the result is null and the cache gets a null handle.
HSound PlayRequest(const wchar_t* filename, SndPlayInfo& info) {
    ASSERT(filename);
    HSound sound = nullptr;
    CSoundHandle* handle = nullptr;
    if (info.flags & SND_FLAG_NO_HANDLE) {
        ASSERT((info.flags & SND_FLAG_LOOPING) == 0);
        // Without a handle SndStop cannot reach the sound, so looping is removed even when the
        // caller asked for it.
        info.flags = (info.flags & ~SND_FLAG_LOOPING) | SND_FLAG_NO_HANDLE_MADE;
    } else {
        handle = new CSoundHandle;
        sound = (HSound)HandleCreate(handle, "HSound", HandleKey("asnd"));
    }
    if (IsOpen() && filename) {
        if (info.distanceScale == 0.0f)
            info.flags &= ~SND_FLAG_DISTANCE;
        // Panning and 3D placement exclude each other, and panning wins.
        if ((info.flags & SND_FLAG_PAN) && (info.flags & SND_FLAG_3D))
            info.flags &= ~SND_FLAG_3D;
        SndCacheRequest(filename, handle, info, nullptr);
    }
    return sound;
}

}  // namespace

HSound SndPlay(const wchar_t* filename, uint32_t flags) {
    // Covers bits 7 to 12 and the top four. The mask in SndPlay3d covers just 7 to 9 and the top
    // four, so bits 10 to 12 pass there. Refused bits assert and are then stripped.
    constexpr uint32_t NOT_ALLOWED = 0xF0001F80;
    ASSERT(! (flags & NOT_ALLOWED));
    SndPlayInfo info;
    info.flags = flags & ~NOT_ALLOWED;
    return PlayRequest(filename, info);
}

HSound SndPlay3d(const wchar_t* filename, uint32_t flags, const Vec3& position, float distanceScale) {
    constexpr uint32_t NOT_ALLOWED = 0xF0000380;
    ASSERT(! (flags & NOT_ALLOWED));
    SndPlayInfo info;
    info.flags = (flags & ~NOT_ALLOWED) | SND_FLAG_3D | SND_FLAG_DISTANCE;
    info.position = position;
    info.distanceScale = distanceScale;
    return PlayRequest(filename, info);
}

// Takes info as it stands, without the flag corrections of PlayRequest, and makes a handle
// whatever the flags say.
HSound SndPlayInternal(const wchar_t* filename, const SndPlayInfo& info, const SndEnvelopes* envelopes) {
    ASSERT(filename);
    CSoundHandle* handle = new CSoundHandle;
    HSound sound = (HSound)HandleCreate(handle, "HSound", HandleKey("asnd"));
    if (IsOpen() && filename)
        SndCacheRequest(filename, handle, info, envelopes);
    return sound;
}

void SndStop(HSound sound, uint32_t fadeMs) {
    if (CSoundImp* s = GetInstance(sound))
        SndSoundStop(s, fadeMs);
}

void SndStopAll(uint32_t fadeMs) {
    // Stopping the music first starts its fade task; SndMusicDeleteAll then removes the pieces.
    // Deleting alone would cut the music off without a fade. The music fades over its own time,
    // not over fadeMs.
    SndMusicStopAll();
    SndSoundsStopAll(fadeMs);
    SndMusicDeleteAll();
}

bool SndIsPlaying(HSound sound) { return GetInstance(sound) != nullptr; }

void SndSetVolume(HSound sound, float volume) {
    ASSERT(volume >= SND_MIN_VOLUME);
    ASSERT(volume <= SND_MAX_VOLUME);
    if (CSoundImp* s = GetInstance(sound))
        SndSoundSetVolume(s, Clamp01(volume));
}

bool SndSetPosition(HSound sound, const Vec3& position) {
    CSoundImp* s = GetInstance(sound);
    if (s)
        SndSoundSetPosition(s, position);
    return s != nullptr;
}

void SndDetachSound(HSound sound) {
    if (CSoundHandle* h = GetHandle(sound)) {
        if (h->m_instance)
            SndSoundDetachHandle(h->m_instance);
    }
}

float SndGetSoundLevel(HSound sound) {
    const CSoundImp* s = GetInstance(sound);
    return s ? SndSoundGetLevel(s) : 0.0f;
}

void SndSetScriptVar(HSound sound, uint32_t key, uint32_t value) {
    if (CSoundImp* s = GetInstance(sound))
        SndSoundSetScriptVar(s, key, value);
}

// ---- Listener and 3D ----

void SndSetListener(const Vec3& position, const Vec3& forward) {
    s_listenerDirty = true;
    const float dx = position.x - s_listenerPos.x;
    const float dy = position.y - s_listenerPos.y;
    const float dz = position.z - s_listenerPos.z;
    const float distSq = dx * dx + dy * dy + dz * dz;
    const float lenNew = sqrtf(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
    const float lenOld = sqrtf(s_listenerForward.x * s_listenerForward.x + s_listenerForward.y * s_listenerForward.y +
                               s_listenerForward.z * s_listenerForward.z);
    // A forward vector of zero length has no direction, so the cosine stays 1 and counts as no
    // turn. Vectors need not be normalized, because the lengths are divided out.
    float cosine = 1.0f;
    if (lenNew > 0.0f && lenOld > 0.0f)
        cosine = (forward.x * s_listenerForward.x + forward.y * s_listenerForward.y +
                  forward.z * s_listenerForward.z) / (lenNew * lenOld);
    // The signed cosine: a half turn swaps left and right, so it counts as a turn.
    if (distSq > s_preset.moveThresholdSq || cosine < s_preset.turnThresholdCos) {
        s_listenerPos = position;
        s_listenerForward = forward;
    }
}

Vec3 SndGetListener() { return s_listenerPos; }

void SndSetRolloff(float rolloff, float minFactor, float maxFactor, float defaultDistance) {
    ASSERT(rolloff >= 0);
    ASSERT(rolloff <= 10);
    s_update3d = true;
    const float maxDistance = maxFactor * defaultDistance;
    s_maxDistanceSq = maxDistance * maxDistance;
    s_maxDistanceFactor = maxFactor;
    s_device->Set3dSettings(rolloff, minFactor, maxFactor, defaultDistance);
}

float SndGetMaxDistanceSq() { return s_maxDistanceSq; }
float SndGetMaxDistanceFactor() { return s_maxDistanceFactor; }
unsigned SndGetVoiceMode() { return s_voiceMode; }
void SndMarkListenerDirty() { s_update3d = true; }

// ---- Variables and callbacks ----

uint32_t SndSetVariable(uint32_t key, uint32_t value) {
    KeyValue* v = s_variables.Find(key);
    if (!v) {
        v = new KeyValue;
        v->m_key = key;
        s_variables.Add(v, key);
    }
    v->m_value = value;
    SndMusicNoteVariable(key, value);
    return value;
}

// An unset variable reads as 0 and cannot be told from one set to 0.
uint32_t SndGetVariable(uint32_t key) {
    const KeyValue* v = s_variables.Find(key);
    return v ? v->m_value : 0;
}

uint32_t SndGetMusicVar() { return SndGetVariable(SND_KEY_MUSIC_SELECT_1); }

void SndSetMusicState(uint32_t first, uint32_t second) {
    s_musicEvent = first;
    SndSetVariable(SND_KEY_MUSIC_SELECT_1, first);
    SndSetVariable(SND_KEY_MUSIC_SELECT_2, second);
}

// A second registration under the same key adds another record, and SndUnregisterCallback removes
// one record per call.
void SndRegisterCallback(SndCallback fn, uint32_t key, uintptr_t userWord) {
    if (NEVER(!fn))
        return;
    CallbackRecord* c = new CallbackRecord;
    c->m_key = key;
    c->m_fn = fn;
    c->m_user = userWord;
    s_callbacks.Add(c, key);
}

void SndUnregisterCallback(uint32_t key) { delete s_callbacks.Find(key); }

void SndCallCallback(uint32_t key) {
    // The record is not touched once the function has been entered, so a callback can unregister
    // its own key.
    if (const CallbackRecord* c = s_callbacks.Find(key))
        c->m_fn(c->m_user);
}

// ---- Figures and time ----

uint32_t SndGetStatistic(unsigned index) {
    switch (index) {
    case 0: return SndSoundsVoiceCount();
    case 1: return SndSoundsStreamCount();
    case 2: return SndSoundsScriptCount();
    case 3: return SndCacheBytes();
    case 4: return SndThreadLoadingTasks();
    default: return 0;
    }
}
uint32_t SndGetNow() { return s_now; }
// A float holds whole milliseconds exactly up to 16777216, about 4.7 hours; beyond that the result
// moves in coarser steps. Use SndGetNow for differences.
float SndGetNowSeconds() { return (float)s_now / 1000.0f; }
uint32_t SndGetFrameMs() { return s_frameMs; }
float SndGetFrameSeconds() { return (float)s_frameMs / 1000.0f; }

// ---- Music ----

void SndSetMusicSelector(uint32_t value) { SndSetVariable(SND_KEY_MUSIC_SELECT_3, value); }
uint32_t SndGetOutsideMusicStatus() { return ArtGetState(); }
