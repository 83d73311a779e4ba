// Combining the pieces of a composited model (body parts, armour, hair: all
// geometry files made for one skeleton) into the one geometry record of the
// instance, and compacting that skeleton to the bones the result uses.
//
// The pieces are records the loader has checked on their own; what only
// holds across records is checked here: a bone a piece names must exist in
// the skeleton, seam tables must run in vertex order, the skeleton's parent
// bytes must name earlier bones.  A geoset, cloud or cloth that fails is
// left out with a log line; a skeleton that fails leaves the geometry empty,
// so the instance shows its fallback body.  A combined geoset never holds
// more vertices than 16-bit indices reach: one that would is left out.
//
// Runs on the interactive context; one combine at a time.
#pragma once

#include "engine/model/mdlfile.h"

#include <stdint.h>

enum : uint8_t {
    MDL_BONE_UNUSED = 0,
    MDL_BONE_SKINNED = 1,  // geometry follows it: it gets a skinned transform
    MDL_BONE_HOLDER = 2,   // kept as an ancestor of a used bone or for its action points
};

// One bone of the skeleton as the compaction sees it.  In: usage, points
// (action points on the bone) and levels (walk levels its cloud emitters
// leave on the stack).  Out: newIndex (-1 dropped), transform (-1 none) and
// the combined flags word.
struct MdlBoneEntry {
    uint8_t  usage;
    uint32_t points;
    uint32_t levels;
    int32_t  newIndex;
    int32_t  transform;
    uint32_t flags;
};

// Numbers the bones whose usage (propagated to their ancestors) is not 0 and
// builds their flags words: the levels to climb back to the parent, the
// action point count, MDLEXP_GEOANIMFLAG_NO_SLOT for a bone without a skinned
// transform, bits 30-31 of the source.  The source flags' low byte is the
// parent's 1-based index.  False (nothing usable) when a parent does not
// precede its bone, a chain is deeper than the bone walk allows, a bone
// carries more than 30 action points or more than 255 levels would be
// climbed or left; else the new bone count, the skinned transform count and
// the levels left after the last bone.
bool MdlCombineBoneCompact(const MdlBone* bones, uint32_t count, MdlBoneEntry* entries, uint32_t* newCount,
                           uint32_t* skinnedCount, uint32_t* lastPop);

// Combines the pieces into geom (which must be empty) and rewrites skel (a
// private copy of a composited skeleton) and its lineage.  results receives
// one word per piece: the piece's file flags, 0 for a piece left out (its
// skeleton or visibility id differs).  blitTextures: the instance's six blit
// slots (a slot counts when it holds a texture).
void MdlCombineModels(CModelGeom* geom, uint32_t pieceCount, CModelGeom* const* pieces, CModelSkel* skel,
                      const HGrTexture* blitTextures, uint32_t* results);
