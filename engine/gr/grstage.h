// Texture stages of material passes and the registry of named material
// constants.
//
// A material is a list of texture layers, each with a texture op and a word
// of GR_TEXFLAG_ bits.  The stage splitter turns the list into the stage
// records of one pass at a time: which layer each stage samples, its colour
// and alpha ops, where a pass ends and with which op the pass is blended onto
// the frame buffer (the pass-end record: colorOp = blend, alphaOp =
// GR_TEXOPS, texLayer -1).
#pragma once

#include "engine/gr/ddi.h"

#include <stdint.h>

// Texture ops 0 to 23; GR_TEXOPS means none.
constexpr uint32_t GR_TEXOP_LOAD = 0;
constexpr uint32_t GR_TEXOP_ADD = 3;
constexpr uint32_t GR_TEXOP_BLEND_ALPHA = 7;
constexpr uint32_t GR_TEXOP_MODULATE = 13;
constexpr uint32_t GR_TEXOP_MODULATE_2X = 14;
constexpr uint32_t GR_TEXOP_FIRST_EFFECT = 16;   // ops from here on only begin a layer list
constexpr uint32_t GR_TEXOP_KEEP = 16;
constexpr uint32_t GR_TEXOP_BUMP_ENV = 23;
constexpr uint32_t GR_TEXOPS = 24;

// Layer and stage flags.
constexpr uint32_t GR_TEXFLAG_ADD_ARG = 0x000001;   // combine an extra argument by op 3
constexpr uint32_t GR_TEXFLAG_MODULATE_ARG = 0x000002;   // ... by op 13
constexpr uint32_t GR_TEXFLAG_MODULATE_2X_ARG = 0x000004;   // ... by op 14
constexpr uint32_t GR_TEXFLAG_OP_ARG_MASK = 0x000007;
constexpr uint32_t GR_TEXFLAG_CONST_COLOR = 0x000008;
constexpr uint32_t GR_TEXFLAG_CONST_ALPHA = 0x000010;
constexpr uint32_t GR_TEXFLAG_SECOND_COLOR = 0x000020;
constexpr uint32_t GR_TEXFLAG_SECOND_ALPHA = 0x000040;
constexpr uint32_t GR_TEXFLAG_ARG_COLOR_MASK = 0x000028;
constexpr uint32_t GR_TEXFLAG_ARG_ALPHA_MASK = 0x000050;
constexpr uint32_t GR_TEXFLAG_CLAMP_U = 0x000080;   // the device clamps the coordinate instead of wrapping it
constexpr uint32_t GR_TEXFLAG_CLAMP_V = 0x000100;
constexpr uint32_t GR_TEXFLAG_TRANSFORM = 0x000800;
constexpr uint32_t GR_TEXFLAG_HAS_TEXCOORDS = 0x001000;
constexpr uint32_t GR_TEXFLAG_ALPHA_OPAQUE = 0x040000;   // kept only on ops 1, 2, 4, 5, 7, 8
constexpr uint32_t GR_TEXFLAG_PASS_STICKY = 0x080000;   // every later record of the pass carries it
constexpr uint32_t GR_TEXFLAG_DXTL = 0x100000;   // also: combine the argument by op 7
constexpr uint32_t GR_TEXFLAG_TEXTURE_IDENTITY = 0x200000;   // no texture of its own; only its argument applies
constexpr uint32_t GR_TEXFLAG_NEW_PASS = 0x400000;
constexpr uint32_t GR_TEXFLAG_BUMP = 0x800000;
constexpr uint32_t GR_TEXFLAG_NO_TEXCOORDS = 0x1000000;

constexpr unsigned GR_STAGE_MAX_LAYERS = 32;

bool GrTexOpIsLoad(uint32_t op);
bool GrTexOpIsOrdered(uint32_t op);
// The op giving the same result with the operands exchanged; GR_TEXOPS for none.
uint32_t GrTexOpReversed(uint32_t op);

// Writes the stage records of pass `pass` (at most `capacity` of them) and
// sets stageCounts[pass] to the records used; stageCounts[pass] holds the
// most records the device allows in one pass on entry, and the entries of
// the earlier passes the counts earlier calls gave.  *isLastPass becomes
// true when this pass takes the last layers.  False, with nothing promised
// in stages, for no such pass, an empty or over-long layer list (more than
// GR_STAGE_MAX_LAYERS), a stage count below 2 or too little capacity.
bool GrStageBuildPass(uint32_t layerCount, const uint32_t* ops, const uint32_t* flags, uint32_t pass,
                      uint32_t* stageCounts, DdiStageDef* stages, uint32_t capacity, bool* isLastPass);

// Named material constants: the index of the name, registered on first use.
// A second registration with another register count logs and keeps the
// smaller count.
uint32_t    GrMatConstRegister(const char* name, uint32_t registerCount);
uint32_t    GrMatConstGetIndex(const char* name);
// "" for an index never handed out.
const char* GrMatConstGetName(uint32_t index);
uint32_t    GrMatConstGetRegisterCount(uint32_t index);
