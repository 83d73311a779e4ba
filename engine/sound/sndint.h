// Inside the sound layer: the quality presets, volume arithmetic, type
// faders and categories shared by its source files.
#pragma once

#include "engine/sound/sndapi.h"
#include "engine/sound/snddevice.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"

#include <stdint.h>

// One row of the quality table.
struct SndQualityPreset {
    int32_t maxDecodeTasks;
    int32_t faderIntervalMs;   // envelopes and type faders
    int32_t soft3dIntervalMs;
    int32_t hard3dIntervalMs;
    int32_t decodeSteps;
    float   moveThresholdSq;   // distance squared
    float   turnThresholdCos;
};
constexpr unsigned SND_QUALITIES = 5;
extern const SndQualityPreset s_sndQualityTable[SND_QUALITIES];
extern const unsigned s_sndQualityVoices[SND_QUALITIES];
const SndQualityPreset& SndGetQualityPreset();

// Linear volume (0..1) to hundredths of a decibel and back.
int   SndLinearToCentibels(float volume);
float SndCentibelsToLinear(int centibels);

// The five type faders.
struct SndTypeFader {
    float    scale = 1.0f;  // master scale
    float    from = 1.0f;
    float    to = 1.0f;
    uint32_t start = 0;
    uint32_t end = 0;
    int32_t  level = 0;     // centibels, the current output
    uint32_t active = 0;
};
void SndFaderStart(unsigned type, float scale, uint32_t fadeMs);
// The same on a fader of the caller's (the environment fader).
void SndFaderStartOn(SndTypeFader* fader, float scale, uint32_t fadeMs);
bool SndFaderRecompute(SndTypeFader* fader);  // false when it was not active
// Recomputes the active faders; true when any level was recomputed.
bool SndFadersUpdate();
void SndFadersSetScale(float scale);
int  SndFaderLevel(unsigned type);

// The volume a sound is given: silent while the application is inactive
// (unless sound plays in the background), else its type's level, its offset,
// its own volume and its category's volume, within -10000..0.
class SndCategory;
int SndComputeVolume(unsigned type, int offset, int ownVolume, const SndCategory* category);

// Categories.
class SndCategory {
public:
    virtual ~SndCategory() = default;
    virtual int32_t     GetVolume() const = 0;
    virtual int32_t     GetEffects() const = 0;
    virtual uint32_t    GetLimit() const = 0;
    virtual uint32_t    GetPlaying() const = 0;
    virtual void        AddPlaying() = 0;
    virtual void        RemovePlaying() = 0;
    virtual uint32_t    GetSoundType() const = 0;
    virtual uint32_t    Get3dMode() const = 0;
    virtual uint32_t    GetSolo() const = 0;
    virtual uint32_t    GetMute() const = 0;
    virtual const char* GetName() const = 0;
};
// The key's category, else the default category (made on demand).
SndCategory* SndCategoryFind(uint32_t key);
// Moves the headroom factor toward the free share of voices, then recomputes
// every category's limit (once per update).
void  SndCategoriesUpdate(unsigned sounds, unsigned maxVoices, float frameSeconds);
float SndCategoryGetHeadroom();
void  SndCategoriesFree();

// ---- Sound data shared by the cache and the decode tasks ----

// A file's locked contents, held by its cache entry and by every decode task
// that reads it, so the data outlives whichever lets go last.  Released only
// on the main thread (tasks are deleted there).  Without a file the data is
// the creator's and must outlive the holder.
class SndFileData final : public CHandleObject {
public:
    SndFileData(HFile file, const void* data, uint32_t bytes);
    ~SndFileData() override;
    HFile          m_file;
    const uint8_t* m_data;
    uint32_t       m_bytes;
};

// ---- The decode thread ----

HANDLE_DECLARE(HDecodeTask);
class SndFilter;
typedef void (*SndTaskCallback)(uintptr_t user);

constexpr uint32_t SND_STREAM_PERIOD_MS = 166;
constexpr uint32_t SND_FADE_PERIOD_MS = 50;
constexpr uint32_t SND_STREAM_CHUNKS = 152;  // frames a stream buffer holds
constexpr uint32_t SND_STREAM_GAP = 32;      // bytes kept between writer and player

// Starts the thread (and the decoder's tables); true on success.
bool SndThreadStart();
// Ends the thread and deletes every task.
void SndThreadStop();
// Whole-sound decoding, or a stream task with SND_FLAG_STREAMING in flags.
// The task holds a reference to the data and to the filter chain.
HDecodeTask SndTaskCreateDecode(SndFileData* data, uint32_t flags, SndFilter* filter);
// A stream of the adaptive-music library's current stream.  Deleting the
// task stops the library's stream.
HDecodeTask SndTaskCreateOutsideMusic(uint32_t stream, uint32_t flags);
// Fades the sound out from startVolume over fadeMs, then releases it; 0 ms
// releases it at once.
void SndTaskCreateFade(SndDeviceSound* sound, uint32_t fadeMs, int startVolume);
// 0 while the task works.  1 when done: *sound (with its own reference, or
// none) with its size and format; the handle is then closed and cleared,
// except for a stream that is playing.
int  SndTaskCollect(HDecodeTask* task, SndDeviceSound** sound, uint32_t* bufferSize, SndWaveFormat* wfx);
void SndTaskSetCallback(HDecodeTask task, SndTaskCallback fn, uintptr_t user);
// Deletes finished tasks nobody waits for (every update, at most every 166 ms).
void SndThreadCollect();
uint32_t SndThreadLoadingTasks();
// For tests: without the thread the tasks run only in SndThreadSweep, on the
// caller's thread.  Takes effect at the next start.
void SndThreadSetManual(bool manual);
uint32_t SndThreadSweep();  // the next period in ms, 0xFFFFFFFF when nothing runs again
unsigned SndThreadTaskCount();  // tasks queued and finished

// ---- Envelopes: values over time (volume, pitch, pan) ----

template <class T> class SndEnvelope {
public:
    struct Key {
        T        value;
        uint32_t time;  // ms from the start
    };
    SndEnvelope() : m_keys(32) {}
    bool IsEmpty() const { return !m_keys.Count(); }
    unsigned KeyCount() const { return m_keys.Count(); }
    void Clear() {
        m_keys.Clear();
        m_index = 0;
        m_elapsed = 0;
    }
    bool AtEnd() const { return m_index + 1 >= m_keys.Count(); }
    // Keys come in time order; an earlier one is refused.
    bool AddKey(T value, uint32_t time) {
        if (m_keys.Count() && time < m_keys.Last().time)
            return false;
        if (!m_keys.Count() && time)
            m_keys.Add(Key{value, 0});
        m_keys.Add(Key{value, time});
        return true;
    }
    // Moves on by step ms; the value there (the last value past the end).
    T Evaluate(uint32_t step) {
        if (NEVER(!m_keys.Count()))
            return T();
        m_elapsed += step;
        while (m_index + 1 < m_keys.Count() && m_elapsed >= m_keys[m_index + 1].time)
            ++m_index;
        const Key& a = m_keys[m_index];
        if (m_index + 1 >= m_keys.Count())
            return a.value;
        const Key& b = m_keys[m_index + 1];
        const double t = (double)(m_elapsed - a.time) / (double)(b.time - a.time);
        return (T)((double)a.value + t * ((double)b.value - (double)a.value));
    }

private:
    TArray<Key> m_keys;
    unsigned    m_index = 0;
    uint32_t    m_elapsed = 0;
};

// The envelopes a script gives a sound (none for plain plays).
struct SndEnvelopes {
    SndEnvelope<int32_t> volume;
    SndEnvelope<float>   pitch;
    SndEnvelope<float>   pan;
};

// ---- Instances and voices ----

class CSndCacheImp;
class CSoundImp;

// What an HSound holds: its instance while the sound plays.  The last close
// stops a looping sound; any other plays on to its end.
class CSoundHandle final : public CHandleObject {
public:
    ~CSoundHandle() override;
    CSoundImp* m_instance = nullptr;
};

// A sound as played: made by the cache for a request; it waits for the
// entry's data, then gets a voice (or, positioned and looping, goes virtual
// until voice allocation gives it one).
CSoundImp* SndSoundCreate(CSndCacheImp* entry, CSoundHandle* handle, const SndPlayInfo& info,
                          const SndEnvelopes* envelopes);
void SndSoundDelete(CSoundImp* sound);
size_t SndSoundEntryLinkOffset();  // the link of an instance in its entry's list
// What the cache asks of an instance while it starts.
bool SndSoundIsWaiting(const CSoundImp* sound);  // no device sound, not virtual
int  SndSoundStartStream(CSoundImp* sound);      // 0: keep waiting
int  SndSoundStart(CSoundImp* sound);            // 0: delete it
uint32_t SndSoundGetFlags(const CSoundImp* sound);

void SndSoundStop(CSoundImp* sound, uint32_t fadeMs);
void SndSoundDetachHandle(CSoundImp* sound);
void SndSoundSetVolume(CSoundImp* sound, float volume);
void SndSoundSetPosition(CSoundImp* sound, const Vec3& position);
float SndSoundGetLevel(const CSoundImp* sound);

// Scripted instances: the cache starts the script of a script file's
// instance (0: refused, the instance is then deleted).
class SndScriptCode;
int  SndSoundStartScript(CSoundImp* sound, SndScriptCode* code);
void SndSoundsRunScripts();
unsigned SndSoundsScriptCount();
void SndSoundSetScriptVar(CSoundImp* sound, uint32_t key, uint32_t value);
// The first four instances whose scripts chose an environment: their
// environment indexes and weights; the count.
unsigned SndSoundsEnvironmentSources(int32_t* indexes, float* weights);
void SndSoundsUpdateEnvironments();

// The layer's passes over every instance.
void SndSoundsEndCheck();
void SndSoundsAllocateVoices();
void SndSoundsUpdateEnvelopes();
void SndSoundsUpdateVolumes(int type);  // -1: every type
void SndSoundsStopAll(uint32_t fadeMs);
void SndSoundsDeleteAll();
// Before the device closes for an option change: sounds with a voice and
// positioned loops go; sounds still loading stay and load again afterwards.
void SndSoundsPrepareReinit();
bool SndSoundsCheckEmpty();             // nothing waits for its end check
unsigned SndSoundsVoiceCount();         // in the voice queue, streams not counted
unsigned SndSoundsStreamCount();
unsigned SndSoundsVirtualCount();

// A play with every field of the description (scripts, tests): a handle,
// whose sound is made as for SndPlay.
HSound SndPlayInternal(const wchar_t* filename, const SndPlayInfo& info, const SndEnvelopes* envelopes);

// ---- The data cache ----

// Makes the instance of a request, loading the file on first use.
void SndCacheRequest(const wchar_t* path, CSoundHandle* handle, const SndPlayInfo& info,
                     const SndEnvelopes* envelopes);
void SndCacheProgress();  // pending entries: loads and waiting instances
void SndCacheEvict();
void SndCacheSetLimitFromMemory();
void SndCacheSetLimit(uint32_t bytes);
uint32_t SndCacheGetLimit();
uint32_t SndCacheBytes();
unsigned SndCacheEntryCount();
// For an option change: entries nobody uses go; used ones load again.
void SndCacheDropForReinit();
void SndCacheFreeAll();

// What an instance asks of its entry.
void SndCacheAddSound(CSndCacheImp* entry, CSoundImp* sound);
void SndCacheRemoveSound(CSndCacheImp* entry, CSoundImp* sound);
const SndWaveFormat& SndCacheGetFormat(const CSndCacheImp* entry);
bool SndCacheHasData(const CSndCacheImp* entry);   // a master sound or a stream to read
SndDeviceSound* SndCacheCloneVoice(CSndCacheImp* entry);
HDecodeTask SndCacheStartStreamTask(CSndCacheImp* entry, uint32_t flags);
int  SndCacheCollectStream(CSndCacheImp* entry, HDecodeTask* task, SndDeviceSound** sound, uint32_t* bytes);
void SndCacheClearLoadable(CSndCacheImp* entry);
void SndCacheAddStreamBytes(CSndCacheImp* entry, uint32_t bytes);
void SndCacheReleaseStreamBytes(CSndCacheImp* entry, uint32_t bytes);
float SndCacheAdvanceFilter(CSndCacheImp* entry, uint32_t ms);
bool SndCacheHasFilter(const CSndCacheImp* entry);

// Parts of the layer's state the instances and devices read.
float SndGetMaxDistanceFactor();
unsigned SndGetVoiceMode();  // 0 hardware voices, 1 mixed, 2 software

// ---- Music ----

HANDLE_DECLARE(HMusic);
constexpr uint32_t SND_MUSIC_KEEP_PLAYING = 0x8000;  // a piece that plays on when the next is asked for
constexpr uint32_t SND_MUSIC_FADE_MS = 1000;
constexpr uint32_t SND_MUSIC_MAX_FADE_MS = 3500;

// A piece of music from a file (or the adaptive-music library, unless the
// flags hold SND_FLAG_NO_OUTSIDE_MUSIC); a handle without a piece while no
// device is open.  The piece waits until the current one has faded out;
// of the waiting pieces only the newest plays.
HMusic SndMusicPlay(const wchar_t* path, const SndPlayInfo& info, const SndEnvelopes* envelopes);
bool   SndMusicAlive(HMusic music);
void   SndMusicSetVolume(HMusic music, float volume);
void   SndMusicUpdateTypeVolume(int type);  // -1: whatever its type
void   SndMusicStopAll();
void   SndMusicFadeOut(uint32_t ms);
void   SndMusicDeleteAll();
void   SndMusicUpdate();
// Words 3 to 5 of the music request, from a script.
void   SndMusicSetRequestWords(const uint32_t words[3]);
// A global variable changed: the selectors go into the request.
void   SndMusicNoteVariable(uint32_t key, uint32_t value);
// For tests: the pieces in the list (the current one first) and the state of the current one.
unsigned SndMusicCount();
int      SndMusicCurrentState();  // -1 without a piece

// ---- Environment effects ----

struct SndEnvironmentWord {
    const char* key;
    bool        isInt;
    float       def;
    float       min;
    float       max;
};
extern const SndEnvironmentWord s_sndEnvironmentWords[23];
extern const SndEnvironmentWord s_sndSoundEnvironmentWords[12];
SndEnvironment SndEnvironmentDefault();
SndSoundEnvironment SndSoundEnvironmentDefault();
// Reads an environment file into a table of its own (the fuzzer's entry);
// false when the file cannot be read.
bool SndEnvironmentParse(const wchar_t* path, TArray<SndEnvironment>* table);

// The room environment blended from up to four script-chosen environments,
// each with its weight (the linear value of its instance's volume); indexes
// outside the table are passed over.
void SndEnvironmentBlend(const int32_t* indexes, const float* weights, unsigned count);
void SndEnvironmentReset();
const SndEnvironment& SndEnvironmentCurrent();
unsigned SndEnvironmentTableCount();
void SndEnvironmentFree();
void SndEnvironmentFade(float level, uint32_t ms);
// The per-sound pass: begins with the environment fader, then one call per
// 3D sound with a device sound.
struct SndOcclusion {
    float    target = 1.0f;
    float    level = 1.0f;       // what the occlusion word was made from
    int32_t  centibels = 0;      // of level
    uint32_t nextTest = 0;       // ms of the sound clock
    bool     tested = false;
};
void SndEnvironmentBeginPass();
void SndEnvironmentUpdateSound(SndDeviceSound* sound, const Vec3& position, int effects, SndSoundEnvironment* record,
                               SndOcclusion* occlusion);
unsigned SndEnvironmentTestsThisPass();
