// Composite textures, costumes, auras, effects, glows, overhead markers,
// trail classes and music selections.
#pragma once

#include "engine/model/mdlapi.h"
#include "vx/const/constitem.h"

#include <stdint.h>

constexpr unsigned COMPOSITE_COMPONENTS  = 8;  // also the none component
constexpr unsigned COMPOSITE_ITEM_TYPES  = 20;
constexpr unsigned COSTUME_BODY_COUNT    = 23;
constexpr unsigned COSTUME_HAT_COUNT     = 59;
constexpr unsigned COSTUME_PROFESSIONS   = 10;  // profession indexes 0 to 9
constexpr unsigned COSTUME_BODY_SLOTS    = 4;
constexpr unsigned CONST_GLOWS           = 11;
constexpr unsigned CONST_NPC_BANGS       = 8;
constexpr unsigned CONST_STREAK_CLASSES  = 12;
constexpr unsigned CONST_MUSIC           = 23;

// Pixels of the full-size combined texture; x1 and y1 exclusive.
struct CompositeRect {
    int32_t x0, y0, x1, y1;
};

struct CompositeDims {
    uint32_t width, height;
};

struct AuraData {
    uint32_t id;
    uint32_t modelFile;
};

struct EffectData {
    uint32_t id;
    uint32_t file;
    uint32_t altFile;  // 0: none
};

struct GlowData {
    uint32_t id;
    uint8_t  color[3];
    uint8_t  zero;
};

struct NpcBangData {
    uint32_t id;
    uint32_t modelFile;
    uint32_t file40;  // with class flag 0x40
    uint32_t file80;  // else with class flag 0x80
};

struct StreakClass {
    uint32_t count;
    float    time;
    uint32_t textureFile;  // 0: a plain texture of colour 0xFFC04040
    int8_t   hue, saturation, lightness;  // percent, see ConstColorGetHueShift
    uint8_t  level;
};

// The rectangles component `component` of a worn item is drawn into in
// combined texture `blitId`; *count rectangles (null and 0 after a failed check).
const CompositeRect* ConstCompositeGetRecipe(unsigned profession, unsigned sex, unsigned blitId, unsigned component,
                                             unsigned* count);
unsigned ConstCompositeGetComponent(unsigned type);  // COMPOSITE_COMPONENTS: none
CompositeDims ConstCompositeGetDims(unsigned blitId);
unsigned ConstCompositeGetFormat(unsigned blitId);  // a GrFormat; 23 (none) for unused blit ids

// Costume sets count from 1; profession indexes are the profession minus one.
unsigned ConstCostumeGetBody(unsigned set);  // aura index, CONST_AURAS none
uint32_t ConstCostumeGetBodyPart(unsigned set, unsigned slot, unsigned profession);
unsigned ConstCostumeFindBody(uint32_t model, unsigned profession);  // 0: none
unsigned ConstCostumeGetHat(unsigned set);
uint32_t ConstCostumeGetHatModel(unsigned set, unsigned profession);
unsigned ConstCostumeFindHat(uint32_t model, unsigned profession);

const AuraData* ConstAuraGet(unsigned aura);
const EffectData* ConstEffectGet(unsigned effect);
const GlowData* ConstGlowGet(unsigned glow);
const NpcBangData* ConstNpcBangGet(unsigned marker);
const StreakClass* ConstStreakGetClass(unsigned streakClass);
// The music state and track selector of a selection (0 and 0 from 23 on).
void ConstMusicGet(unsigned index, uint32_t* state, uint32_t* trackSelector);
