// Inside the sound layer: the quality presets, volume arithmetic, type
// faders and categories shared by its source files.
#pragma once

#include "engine/sound/sndapi.h"
#include "engine/sound/snddevice.h"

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
