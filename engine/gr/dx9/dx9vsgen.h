// The vertex shader generator: the fixed-function path's vs_1_1 shaders,
// written as Direct3D token streams from a key (lighting word, vertex
// format, texture-coordinate generation list) with the constant map that
// tells the draw code which engine constant goes into which register.
#pragma once

#include "base/rtl/array.h"

#include <stdint.h>

// Engine constant slots read by shaders; material constants follow from
// DX_ENGINE_SLOTS.
enum : uint32_t {
    DX_SLOT_PROJECTION = 0,
    DX_SLOT_VIEW = 1,
    DX_SLOT_VIEW_PROJ = 2,
    DX_SLOT_WORLD = 3,
    DX_SLOT_WORLD_VIEW = 4,
    DX_SLOT_WORLD_VIEW_PROJ = 5,
    DX_SLOT_LIGHT_AMBIENT = 6,
    DX_SLOT_LIGHT_DIR_DIFFUSE = 7,    // + light
    DX_SLOT_LIGHT_DIR_DIR = 15,       // + light
    DX_SLOT_LIGHT_PT_DIFFUSE = 23,    // + light
    DX_SLOT_LIGHT_PT_POS = 31,        // + light
    DX_SLOT_TEX_TRANS = 39,           // + generation entry
    DX_SLOT_CAMERA_POSITION = 47,
    DX_SLOT_MODEL_COLOR = 48,
    DX_SLOT_TIME = 49,
    DX_SLOT_HAZE_COLOR = 50,
    DX_SLOT_HAZE_HEIGHT = 51,
    DX_SLOT_HAZE_PARAMS = 52,
    DX_SLOT_BONES = 53,
    // Named by the programs of models, terrain and maps, one register each.
    DX_SLOT_WORLD_VIEW_PROJ_ROW = 54,   // + row: row of the transposed world-view-projection
    DX_SLOT_VIEW_PROJ_ROW = 58,         // + row: row of the transposed view-projection
    DX_SLOT_ONE = 62,                   // (1, 1, 1, 1)
    DX_SLOT_HALF = 63,                  // (0.5, 0.5, 0.5, 0.5)
    DX_SLOT_VIEW_AXIS = 64,             // the camera's forward axis in world space, w 0
    DX_ENGINE_SLOTS = 65,
};

constexpr uint32_t SHADER_MAX_VS_CONST = 53;    // registers below the palette
constexpr uint32_t CONST_FLOAT_OFFSET = 512;    // literal pseudo-registers
constexpr uint32_t DX_MAX_TEXGEN = 7;
constexpr uint32_t DX_NO_VALUE = 0xFFFFFFFFu;

// Lighting word.
enum : uint32_t {
    DX_LIGHT_DIR_MASK = 0x7,
    DX_LIGHT_POINT_SHIFT = 3,
    DX_LIGHT_POINT_MASK = 0x38,
    DX_LIGHT_HAZE_SHIFT = 6,
    DX_LIGHT_HAZE_MASK = 0xC0,
    DX_LIGHT_DIFFUSE = 0x100,
    DX_LIGHT_DUAL = 0x200,
    DX_LIGHT_FACING = 0x400,
    DX_LIGHT_WRAP = 0x800,
    DX_LIGHT_HALVE = 0x1000,
    // The draw has no lights (an unlit material): a diffuse output is white,
    // or the vertex colour, as fixed function gives with lighting off.
    DX_LIGHT_UNLIT = 0x80000000u,
};
enum : uint32_t { DX_HAZE_DEPTH = 0, DX_HAZE_HEIGHT = 1, DX_HAZE_NONE = 2 };

// Texture-coordinate generation entry.
enum : uint32_t {
    DX_TEXGEN_SOURCE_MASK = 0xF,
    DX_TEXGEN_EYE = 8,
    DX_TEXGEN_HALF_ANGLE = 9,
    DX_TEXGEN_LIGHT = 10,
    DX_TEXGEN_NORMAL = 11,
    DX_TEXGEN_POSITION = 12,
    DX_TEXGEN_DEPTH = 13,
    DX_TEXGEN_SPACE_SHIFT = 4,
    DX_SPACE_OBJECT = 0,
    DX_SPACE_TANGENT = 1,
    DX_SPACE_VIEW = 2,
    DX_SPACE_WORLD = 3,
    DX_TEXGEN_XYZW = 0x100,
    DX_TEXGEN_XYZ = 0x200,
    DX_TEXGEN_SPHERE = 0x400,
    DX_TEXGEN_REFLECT = 0x2000,
    DX_TEXGEN_MATRIX_UV = 0x8000,
    DX_TEXGEN_MATRIX_XYZ = 0x10000,
    DX_TEXGEN_COLOR = 0x20000,
    DX_TEXGEN_COLOR_SWAP = 0x40000,
    DX_TEXGEN_VIEW_NORMAL = 0x2B,
    DX_TEXGEN_VIEW_POSITION = 0x2C,
    DX_TEXGEN_VIEW_REFLECTION = 0x2028,
};

// One constant of a shader: slot and register | register count << 16.
struct DxConstPair {
    uint32_t slot;
    uint32_t reg;
};

// Generates the shader of the key into tokens (cleared first); its constants
// are appended to constMap, which the caller hands over empty.  False when a
// register allocation broke its limits: the tokens are then not to be given
// to the device (the caller reduces the key as for a refused shader).
bool Dx9ShaderGenerate(TArray<uint32_t>* tokens, TArray<DxConstPair>* constMap, uint32_t lighting, uint32_t fvf,
                       uint32_t texGenCount, const uint32_t* texGen, uint32_t matrixCount);

// The next lighting word of the reduction after a refused shader: one point
// light less, else one directional light less, else no haze; false when
// nothing is left to reduce.
bool Dx9ShaderReduce(uint32_t* lighting);
