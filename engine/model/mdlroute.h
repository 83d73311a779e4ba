// Routes from a layered material (up to 16 texture layers) to a graphics
// material when the plain layer list is not what should be drawn: a pixel
// program or one of the built-in blend material files, explicit passes and
// stages, a two-layer blend and the translucent conversion.  Each route
// gives a new material or null, and the caller tries the next route.
#pragma once

#include "engine/gr/grmat.h"
#include "engine/gr/grprog.h"

#include <stdint.h>

constexpr uint32_t MDL_MAX_LAYERS = 16;

struct MdlLayers {
    uint32_t   count = 0;
    HGrTexture tex[MDL_MAX_LAYERS] = {};
    uint32_t   op[MDL_MAX_LAYERS] = {};
    uint32_t   flags[MDL_MAX_LAYERS] = {};
    int32_t    array[MDL_MAX_LAYERS] = {};
    int32_t    transform[MDL_MAX_LAYERS] = {};

    // Appends a layer while there is room; false when full.
    bool Add(HGrTexture t, uint32_t o, uint32_t f, int32_t a, int32_t x) {
        if (count >= MDL_MAX_LAYERS)
            return false;
        tex[count] = t;
        op[count] = o;
        flags[count] = f;
        array[count] = a;
        transform[count] = x;
        ++count;
        return true;
    }
};

// Device capability bits the routes test (metric 19).
enum : uint32_t {
    MDL_CAPS_GLOW = 0x200,
    MDL_CAPS_PROGRAMS = 0x8000,
};

HGrMaterial IMdlMtlCreateProgram(const MdlLayers& l, uint32_t mtlFlags, uint32_t sortOrder, uint32_t effectFlags,
                                 bool translucent);
// effectFlags: the flags word of the effect's layered record in use (0 none).
HGrMaterial IMdlMtlCreateMultiPass(const MdlLayers& l, uint32_t mtlFlags, uint32_t sortOrder, uint32_t effectFlags,
                                   bool translucent);
HGrMaterial IMdlMtlCreateStages(const MdlLayers& l, uint32_t mtlFlags, uint32_t sortOrder);
HGrMaterial IMdlMtlCreateBlend2(const MdlLayers& l, uint32_t mtlFlags, uint32_t sortOrder);
HGrMaterial IMdlMtlCreateTranslucent(const MdlLayers& l, uint32_t mtlFlags, uint32_t sortOrder);
// The plain layer list, with the variant's rewrite of layers carrying both
// bits 0x22.
HGrMaterial IMdlMtlCreateLayers(const MdlLayers& l, uint32_t mtlFlags, uint32_t sortOrder);
uint32_t    IMdlMtlSortOrder(uint32_t sortOrder, uint32_t firstOp);
bool        IMdlLayersEligibleForBlend2(const MdlLayers& l);

// What the routes call of the graphics core; tests put recorders in place
// (null restores the core's own).
struct MdlRouteCalls {
    decltype(&GrMaterialCreate)            create;
    decltype(&GrMaterialCreateStages)      createStages;
    decltype(&GrMaterialCreateFromProgram) createFromProgram;
    decltype(&GrMaterialCreateFromMemory)  createFromMemory;
    bool (*validate)(HGrMaterial material);
    uint32_t (*caps)();
};
void IMdlRouteSetCalls(const MdlRouteCalls* calls);

// The built-in programs and material files.
struct MdlBuiltinBytes {
    const uint8_t* data;
    uint32_t       bytes;
};
enum : uint32_t {
    MDL_BUILTIN_BLEND,
    MDL_BUILTIN_BLEND_VARIANT,
    MDL_BUILTIN_OPAQUE_BLEND,
    MDL_BUILTIN_OPAQUE_BLEND_VARIANT,
    MDL_BUILTIN_TRIPLE_BLEND,
    MDL_BUILTINS,
};
MdlBuiltinBytes IMdlBuiltinMaterial(uint32_t which);
MdlBuiltinBytes IMdlGlowProgramCode();
constexpr uint32_t MDL_GLOW_CONSTANTS = 12;
extern const char* const g_mdlGlowConstants[MDL_GLOW_CONSTANTS];
