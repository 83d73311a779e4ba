// Impostors: a distant model drawn as one textured quad showing a picture
// of it rendered from one of eight horizontal directions.  Pictures live in
// render-target sheets shared by all impostors; a target set (one picture
// per direction) is shared by every instance of the same geometry and
// skeleton seen in the same facing octant.  Pictures are rendered lazily,
// one per decision that finds room, and sheet space goes to the pictures
// used most when it runs out.  Render thread only.
#pragma once

#include "engine/model/mdlfile.h"

#include <stdint.h>

constexpr uint32_t MODEL_IMPOSTOR_ANGLES = 8;
constexpr int32_t  MDL_IMPOSTOR_FADE_TICKS = 150000;  // 1.5 s cross-fade
constexpr uint32_t MDL_IMPOSTOR_SHEETS = 14;
constexpr uint32_t MDL_IMPOSTOR_SHEET_DIM = 256;

// Call flags of ImpostorUpdate.
enum : uint32_t {
    IMP_CALL_NEAR_MODEL = 0x1,  // near: the model draws without further bookkeeping
    IMP_CALL_KEEP = 0x2,        // the fade stays and no use is counted
};

// The octant (0..7) of a horizontal direction; a zero direction counts as (0, 1).
uint32_t ImpostorOctant(float x, float y);
// The camera direction of an angle, already scaled by cos 15 degrees.
void     ImpostorAngleDirection(uint32_t angle, float* x, float* y);
// The picture size for bounding cylinder 0.
void     ImpostorPictureSize(const MdlCylinder& cylinder, uint32_t* w, uint32_t* h);
// The orthographic extents (x0, y0, x1, y1) and depth of a cylinder seen
// from the impostor distance.
void     ImpostorExtents(const MdlCylinder& cylinder, float distance, float extents[4], float* depth);
// The two tilt quaternions of an up and forward (the default up gives no tilt).
void     ImpostorTilt(const float up[3], const float forward[3], float a[4], float b[4]);

uint32_t ImpostorCreate(CModelGeom* geom, CModelSkel* skel, const float position[3], const float forward[3],
                        const float up[3], uint32_t numAngles, uint32_t renderFlag);
int      ImpostorDestroy(uint32_t id);
void     ImpostorPlace(uint32_t id, const float position[3], const float forward[3], const float up[3]);
// 1 to draw the impostor, 0 to draw the model; *status becomes 1 when the
// decision got as far as the picture.
int      ImpostorUpdate(uint32_t id, const float eye[3], float switchDistanceSq, int64_t clock, uint32_t callFlags,
                        uint32_t* status);
int32_t  ImpostorGetFade(uint32_t id);
HGrModel ImpostorGetModel(uint32_t id);
// Places the quad: the view's billboard frame at the impostor, turned by the
// tilt for the view direction, scaled.
void     ImpostorDraw(uint32_t id, const float billboard[3][4], float viewX, float viewY, float scale);
// Splits the requested opacity between picture and model by the fade; 1
// once the fade is complete (the picture alone draws).
int      ImpostorApplyFade(uint32_t id, uint32_t opacity, uint32_t* modelOpacity);
void     ImpostorTick(int64_t clock);
void     ImpostorEnable();
void     ImpostorDisable();
uint32_t ImpostorsEnabled();

// What the tests look at.
struct ImpostorInfo {
    uint32_t targetSet;      // 0 for none
    uint32_t setReferences;  // of that set
    uint32_t octant;         // its facing
    uint32_t pictureW, pictureH;
    uint32_t freeSheets, fullSheets, targetsHeld, picturesRendered;
    HGrTexture renderTarget[MODEL_IMPOSTOR_ANGLES];
};
void ImpostorGetInfo(uint32_t id, ImpostorInfo* info);
uint32_t ImpostorLiveSets();
