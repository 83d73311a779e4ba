// The material file: "AMAT", version 4, then tagged chunks {u32 id, u32
// size, data} to the end of the data.  "GRMT" describes the material (its
// textures, sort order and flags), "GRSN" its texture layers and "DX9S"
// carries precompiled shaders for the back end.
//
// Every reader here takes the data as outside input: a chunk size is
// compared with what remains, offsets and counts are bounded by the chunk
// before anything is read, and a bad file gives a logged failure.
#pragma once

#include "engine/gr/grstage.h"

#include <stdint.h>

constexpr uint32_t AmatFourCC(const char (&s)[5]) {
    return (uint32_t)(uint8_t)s[0] | (uint32_t)(uint8_t)s[1] << 8 | (uint32_t)(uint8_t)s[2] << 16 |
           (uint32_t)(uint8_t)s[3] << 24;
}

constexpr uint32_t AMAT_MAGIC = AmatFourCC("AMAT");
constexpr uint32_t AMAT_VERSION = 4;
constexpr uint32_t AMAT_HEADER_BYTES = 8;
constexpr uint32_t AMAT_CHUNK_HEADER_BYTES = 8;
constexpr uint32_t AMAT_CHUNK_MATERIAL = AmatFourCC("GRMT");
constexpr uint32_t AMAT_CHUNK_LAYERS = AmatFourCC("GRSN");
constexpr uint32_t AMAT_CHUNK_SHADERS = AmatFourCC("DX9S");
constexpr uint32_t AMAT_DATA_CHUNK_TECHNIQUE = AmatFourCC("TECH");
constexpr uint32_t AMAT_DATA_CHUNK_PASS = AmatFourCC("PASS");
constexpr uint32_t AMAT_NO_CHUNK = 0xFFFFFFFFu;

constexpr uint32_t AMAT_MAX_TEX_RANGE = 8;      // texture-coordinate sets and transforms
constexpr uint32_t AMAT_MAX_LAYERS = GR_STAGE_MAX_LAYERS;
constexpr uint32_t AMAT_MAX_PASS_SLOTS = 7;

// Sort order of a GRMT sort code, 2 for codes past the table.
uint32_t AmatSortOrder(uint32_t sortCode);
// Shader flag bits of the GRMT file flags.
uint32_t AmatShaderFlags(uint32_t fileFlags);
// Texture op of a GRSN layer code (0 past the table).
uint32_t AmatLayerOp(uint32_t fileCode);
// GR_TEXFLAG_ bits of a GRSN layer's file flags, normalised.
uint32_t AmatLayerFlags(uint32_t fileFlags);
// A GRSN texture-coordinate set: -1 none, -2 and -3 generated, other
// negatives read as -2.
int32_t  AmatLayerTexArray(int32_t value);

// Null when the header is good, else the reason: "No or insufficient data"
// (fewer than the 8 header bytes), "Incorrect signature", "Incorrect version".
const char* AmatCheckHeader(const uint8_t* data, uint32_t bytes);

// Offset of the first chunk with the id, or AMAT_NO_CHUNK.  The walk starts
// behind the header and stops at the first chunk that does not fit.
uint32_t AmatFindChunk(const uint8_t* data, uint32_t bytes, uint32_t id);
// The bytes of a chunk found at offset that its readers may use: its size,
// or what remains of the data when the size runs past the end.
uint32_t AmatChunkExtent(const uint8_t* data, uint32_t bytes, uint32_t offset);

struct AmatMaterial {
    uint32_t texArrayRange = 0;
    uint32_t textureCount = 0;
    uint32_t texTransformRange = 0;
    uint32_t sortOrder = 2;
    uint32_t fileFlags = 0;
    uint32_t shaderFlags = 0;       // mapped from the file flags
    uint32_t textureTypeMask = 0;   // bit i: texture i is a cube texture
    uint32_t preload[4] = {};
};

// The first GRMT chunk.  False (logged unless there is none) leaves the
// defaults.
bool AmatReadMaterial(const uint8_t* data, uint32_t bytes, AmatMaterial* out);

struct AmatLayers {
    uint32_t count = 0;
    uint32_t op[AMAT_MAX_LAYERS];
    uint32_t flags[AMAT_MAX_LAYERS];
    int32_t  texArray[AMAT_MAX_LAYERS];
    int32_t  transform[AMAT_MAX_LAYERS];   // index into the material's transform list, -1 none
    int32_t  texture[AMAT_MAX_LAYERS];     // index into the collage, -1 none
};

// The first GRSN chunk, converted.  Texture indices must lie below
// textureCount and transform indices below transformCount.  False when
// there is no chunk or it is refused (logged).
bool AmatReadLayers(const uint8_t* data, uint32_t bytes, uint32_t textureCount, uint32_t transformCount,
                    AmatLayers* out);

// Whether the DX9S chunk at offset keeps every offset, count and version
// word of its tables, techniques and passes inside the chunk.
bool AmatShadersAreValid(const uint8_t* data, uint32_t bytes, uint32_t offset);
