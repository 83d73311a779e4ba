// The sound layer: the one interface the rest of the client plays sound
// through.  Every call comes from the client context's thread.
//
// Volumes of the public calls are linear, 0 to 1; inside the layer they are
// hundredths of a decibel, 0 (full) down to -10000 (silence).  Sound types
// 0 background, 1 effects, 2 interface, 3 music, 4 dialogue.
//
// While no device is open (before SndInit, with device kind 4, after a
// failure) every call still works: plays give handles that never sound.
#pragma once

#include "base/rtl/handle.h"
#include "base/rtl/math.h"

#include <stdint.h>

HANDLE_DECLARE(HSound);

constexpr unsigned SND_NUM_TYPES = 5;
constexpr float    SND_MIN_VOLUME = 0.0f;
constexpr float    SND_MAX_VOLUME = 1.0f;

// Play flags; bits 0 to 3 are the sound type (0: the category's type).
enum : uint32_t {
    SND_FLAG_TYPE_MASK        = 0x0000000F,
    SND_FLAG_LOOPING          = 0x00000010,
    SND_FLAG_UNIQUE           = 0x00000020,
    SND_FLAG_NO_HANDLE        = 0x00000040,
    SND_FLAG_VOLUME           = 0x00000080,
    SND_FLAG_PAN              = 0x00000100,
    SND_FLAG_PITCH            = 0x00000200,
    SND_FLAG_3D               = 0x00000400,
    SND_FLAG_MOVABLE          = 0x00000800,
    SND_FLAG_DISTANCE         = 0x00001000,
    SND_FLAG_INTERFACE        = 0x00002000,
    SND_FLAG_TIMED            = 0x00004000,
    SND_FLAG_FILTER           = 0x00010000,
    SND_FLAG_CATEGORY         = 0x00040000,
    SND_FLAG_VOLUME_ENVELOPE  = 0x00080000,
    SND_FLAG_PITCH_ENVELOPE   = 0x00100000,
    SND_FLAG_PAN_ENVELOPE     = 0x00200000,
    SND_FLAG_NO_OUTSIDE_MUSIC = 0x10000000,
    SND_FLAG_COUNTED          = 0x20000000,
    SND_FLAG_STREAMING        = 0x40000000,
    SND_FLAG_NO_HANDLE_MADE   = 0x80000000,  // internal: made without a handle
};

// Device kinds for SndSetDeviceType and SndGetDeviceKind.
enum SndDeviceKind : uint32_t {
    SND_DEVICE_AUTO   = 0,
    SND_DEVICE_FMOD   = 1,
    SND_DEVICE_DSOUND = 2,
    SND_DEVICE_SILENT = 3,  // the command line's `mute`
    SND_DEVICE_NONE   = 4,
    SND_DEVICE_KINDS,
};

// Short-name keys: names of at most seven lower-case letters folded into 32
// bits.  Callers pass the keys as constants; SndMakeKey makes them.
constexpr uint32_t SndKeyDigit(char c) {
    return (c >= 'a' && c <= 'j') ? (uint32_t)(c - 'a')
         : c == 'k' ? 9
         : (c >= 'l' && c <= 'u') ? (uint32_t)(c - 'l' + 10)
         : c == 'v' ? 15 : c == 'w' ? 20 : c == 'x' ? 21 : c == 'y' ? 22 : c == 'z' ? 21 : 0;
}
constexpr uint32_t SndKeyRadix(char c) { return (c >= 'a' && c <= 'z') ? 23u : 1u; }
// The name is read up to its terminator or seven characters.
constexpr uint32_t SndMakeKey(const char* name) {
    uint32_t acc = 0;
    char     c[7] = {};
    for (unsigned i = 0; i < 7 && name[i]; ++i)
        c[i] = name[i];
    for (int i = 6; i >= 0; --i)
        acc = SndKeyDigit(c[i]) + SndKeyRadix(c[i]) * acc;
    return 0x30000000u + acc;
}

constexpr uint32_t SND_KEY_RESERVED       = 0x30001F5E;  // set to 0 at start
constexpr uint32_t SND_KEY_MUSIC_SELECT_1 = 0x4DD95B92;
constexpr uint32_t SND_KEY_MUSIC_SELECT_2 = 0x9735747C;
constexpr uint32_t SND_KEY_MUSIC_SELECT_3 = 0x9F0460BA;
constexpr uint32_t SND_KEY_CATEGORY_DEFAULT = 0xD2FA8D3F;
constexpr uint32_t SND_KEY_CATEGORY_MUSIC   = 0x300A2B5B;
constexpr uint32_t SND_KEY_DEVICE_FASTBUF = 0x636FFF0F;  // device tuning, read by the FMOD device
constexpr uint32_t SND_KEY_DEVICE_WINMM   = 0x30311CD0;
constexpr uint32_t SND_KEY_DEVICE_ASIO    = 0x30027BEA;

// Lifecycle and device.
void     SndSetDeviceType(uint32_t kind);
void     SndSetWindow(void* window);
void*    SndGetWindow();
void     SndInit(uint32_t seed);  // 0: a random seed
void     SndDestroy();            // also when nothing is open
uint32_t SndUpdate();             // the per-frame pass; the time of this update
bool     SndIsDeviceNone();
uint32_t SndGetDeviceKind();      // SND_DEVICE_FMOD .. SND_DEVICE_NONE of the open device
bool     SndDeviceHasEax();
bool     SndDeviceHas3dHardware();
unsigned SndGetDeviceSpeakerClass();

// Options; those that change the device re-open an open one.
void     SndSetHardware3d(bool on);
bool     SndGetHardware3d();
void     SndSetEaxEnabled(bool on);
bool     SndGetEaxEnabled();
void     SndSetForceStereo(bool on);
bool     SndGetForceStereo();
void     SndSetPlayInBackground(bool on);
bool     SndGetPlayInBackground();
void     SndSetAppActive(bool active);
bool     SndGetAppActive();
void     SndSetQuality(int quality);  // clamped to 0..4
int      SndGetQuality();
void     SndResetOptions();

// The same options under the names the start-up, preferences and options
// pages use.
inline void SndSetAppFocus(bool hasFocus) { SndSetAppActive(hasFocus); }
inline void SndSetGlobalFocus(bool on) { SndSetPlayInBackground(on); }
inline bool SndGetGlobalFocus() { return SndGetPlayInBackground(); }
inline void SndSetOptimizeStereo(bool on) { SndSetForceStereo(on); }
inline void SndSetStereoOptimize(bool on) { SndSetForceStereo(on); }
inline bool SndGetStereoOptimize() { return SndGetForceStereo(); }
inline void SndSetMusicEnabled(bool on) { SndSetEaxEnabled(on); }  // the options page's environment switch
inline bool SndGetMusicEnabled() { return SndGetEaxEnabled(); }
inline void SndSetQualityPreset(int preset) { SndSetQuality(preset); }
inline void SndSetReverbPreset(int preset) { SndSetQuality(preset); }
inline int  SndGetReverbPreset() { return SndGetQuality(); }

// Volumes.
void  SndSetTypeVolume(unsigned type, float volume);  // volume clamped to 0..1
float SndGetTypeVolume(unsigned type);
void  SndSetTypeScale(unsigned type, float scale, uint32_t fadeMs);
void  SndSetAllTypeScales(float scale);  // clamped to 0..1
int   SndGetTypeLevel(unsigned type);     // hundredths of a decibel

// Sounds.  A closed handle stops a looping or scripted sound; a one-shot
// sound plays on to its end.
HSound SndPlay(const wchar_t* filename, uint32_t flags);
HSound SndPlay3d(const wchar_t* filename, uint32_t flags, const Vec3& position, float distanceScale);
void   SndStop(HSound sound, uint32_t fadeMs);
void   SndStopAll(uint32_t fadeMs);
bool   SndIsPlaying(HSound sound);
void   SndSetVolume(HSound sound, float volume);
bool   SndSetPosition(HSound sound, const Vec3& position);  // whether the sound still plays
void   SndDetachSound(HSound sound);
float  SndGetSoundLevel(HSound sound);  // 0 to 0.4 with SND_FLAG_FILTER, else 0
void   SndSetScriptVar(HSound sound, uint32_t key, uint32_t value);

// Listener and 3D.  Positions in inches; z points down.
void  SndSetListener(const Vec3& position, const Vec3& forward);
Vec3  SndGetListener();
void  SndSetRolloff(float rolloff, float minFactor, float maxFactor, float defaultDistance);
float SndGetMaxDistanceSq();
void  SndMarkListenerDirty();

// Global variables and callbacks of the sound scripts.
typedef void (*SndCallback)(uintptr_t userWord);
uint32_t SndSetVariable(uint32_t key, uint32_t value);  // the value
uint32_t SndGetVariable(uint32_t key);                  // 0 when unset
uint32_t SndGetMusicVar();
void     SndSetMusicState(uint32_t first, uint32_t second);
void     SndRegisterCallback(SndCallback fn, uint32_t key, uintptr_t userWord);
void     SndUnregisterCallback(uint32_t key);
void     SndCallCallback(uint32_t key);

// Figures: 0 sounds, 1 streams, 2 scripts, 3 cached bytes, 4 loading tasks.
uint32_t SndGetStatistic(unsigned index);
uint32_t SndGetNow();
float    SndGetNowSeconds();
uint32_t SndGetFrameMs();
float    SndGetFrameSeconds();

// Categories from the category file (an empty path: none).
void SndLoadCategories(const wchar_t* path);

// Environment effects: the environment file (true when it holds at least one
// environment), and the map's line test for occlusion, registered by the map
// world while a map is loaded (null: no map).  The test gives nonzero when the
// segment hits the map's geometry, with the nearest hit's fraction.
bool SndLoadReverb(const wchar_t* path);
typedef int (*SndSegmentTestProc)(const Vec3& from, const Vec3& to, uint32_t flags, float* fraction);
void SndSetSegmentTest(SndSegmentTestProc test);

// Music.
void     SndSetMusicSelector(uint32_t value);  // the third music selector
uint32_t SndGetOutsideMusicStatus();           // 0 none, 1 failed, 2 ready, 3 playing
