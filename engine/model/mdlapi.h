// Model instances: one drawable copy of a model file behind an HModel
// handle.  Instances share the file's geometry and skeleton records and own
// their graphics objects (a graphics model with its clouds, cloths,
// lightnings and streaks, lights and ambient 3D sounds), their opacity and
// the models linked to their attach points.
//
// Every call fetches the instance by its handle and asserts "iModel" when
// the handle is not a model; past the assertion it does nothing and answers
// 0 or null.  Runs on the interactive context only.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"

#include <stdint.h>

HANDLE_DECLARE(HModel);

constexpr uint32_t MODEL_ACCESS_KEY = 0x6D646C20;  // 'mdl '
constexpr uint32_t MODEL_VIEW_POINT_KEY = 0x64B0B3FA;
constexpr uint32_t MODEL_BLIT_SLOTS = 6;

// Creation flags (the instance keeps them among its flags).
enum : uint32_t {
    MODEL_CREATE_NO_IMPOSTOR = 0x2,
    MODEL_CREATE_NO_SOUND = 0x4,
    MODEL_CREATE_FULL_DETAIL = 0x10,
    MODEL_CREATE_TEXTURES_READY = 0x20,
};

// Link flags.
enum : uint32_t {
    MODEL_LINK_TRANSIENT = 0x1,     // unlinked by the animation pass when done; the child must be valid
    MODEL_LINK_OWN_ALPHA = 0x2,     // the child keeps its own opacity
    MODEL_LINK_ANIMATE_OFF = 0x4,   // animated even while its attach point is off
    MODEL_LINK_PLACED = 0x8,        // placed by its attach point's pass
    MODEL_LINK_OWN_SEQUENCE = 0x10, // the child does not follow the parent's sequences
};

// blitTextures: six textures or null; the instance keeps duplicates.
HModel ModelCreate(const wchar_t* fileName, const float position[3], uint32_t flags,
                   const HGrTexture blitTextures[MODEL_BLIT_SLOTS]);
HModel ModelCreatePlain(const wchar_t* fileName, const float position[3]);

// Links and attach points.
void     ModelLink(HModel parent, uint32_t key, HModel child, uint32_t linkFlags);
void     ModelUnlink(HModel parent, uint32_t key, HModel child);
void     ModelGetAttachKeys(HModel model, TArray<uint32_t>* keys);
// Appends, for every attach point with the key, its posed position and
// direction, or before the first pose the instance position and forward.
void     ModelGetAttachPoints(HModel model, uint32_t key, TArray<GrVec3>* positions, TArray<GrVec3>* directions);
// kind 2 only: the one attach point of MODEL_VIEW_POINT_KEY and the radius
// of cylinder 2; 0 when there is none or more than one.
int      ModelGetViewPoint(HModel model, uint32_t kind, GrVec3* position, float* radius);
uint32_t ModelGetLinkKey(HModel model);
float    ModelGetAttachScale(HModel model);

// File information.
void     ModelGetFileName(HModel model, uint32_t maxChars, wchar_t* fileName);
uint32_t ModelGetFileFlags(HModel model);
uint32_t ModelGetAttachFlags(HModel model);
void     ModelGetCylinder(HModel model, uint32_t slot, float* radius, float* top, float* bottom);
// Appends the skeleton's sound paths listed for the key (valid while the
// instance lives).
void     ModelGetSoundFiles(HModel model, uint32_t key, TArray<const wchar_t*>* files);
int      ModelIsReady(HModel model);
int      ModelIsPosed(HModel model);
// New handles (the caller closes them) or null.
void     ModelGetTexture(HModel model, uint32_t slot, HGrTexture* instanceTexture, HGrTexture* fileTexture);

// Drawing parameters.
void ModelSetAlpha(HModel model, uint32_t alpha);
void ModelSetSortGroup(HModel model, int32_t group);
void ModelSetImpostorDistance(HModel model, float distance);
void ModelUpdateBlitTexture(HModel model, uint32_t slot);
void ModelSetBlitTexture(HModel model, uint32_t slot, HGrTexture texture);
void ModelSetShaderParam(HModel model, uint32_t index, const float values[4]);
void ModelAddEffect(HModel model, uint32_t effectId);
void ModelRemoveEffect(HModel model, uint32_t effectId);

// Script variables given to every 3D sound the instance starts from now on.
void ModelSetSoundVar(HModel model, uint32_t key, uint32_t value);

// What a view draws of an instance until the animation pass exists: its
// graphics models appended to a render list, and a sequence chosen by id
// (kept when the skeleton has no such sequence).
void IModelCollectModels(HModel model, TArray<HGrModel>* list);
void IModelPlaySequence(HModel model, uint32_t sequenceId, uint32_t playFlags);

// Module.  With the keep-cache flag clear, the last instance's death
// deletes every unused file record at once; set, records wait for expiry.
void ModelSetKeepCache(int keep);
// Deletes every unused file record whose expiry (1000 ms after its last
// instance died) has passed; the model clock calls it every 10 s.
void ModelPurgeUnused();
// Deletes every unused record and shuts the model textures down.
void ModelDestroy();
uint32_t ModelGetLiveCount();
