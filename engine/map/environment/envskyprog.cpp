/*
 * Builds the sky domes' materials from vertex and pixel programs and sets the device constants
 * that go with them. The number of layers and the choice of dome pick one program of each kind,
 * and the pair becomes a material over the layers' textures. Constants are set on the device by
 * name and not stored in a material, so blend weights and per-frame values can change without
 * building a new one.
 */
#include "engine/map/environment/envskyprog.h"

#include "engine/gr/grdevice.h"
#include "engine/gr/grprog.h"
#include "engine/gr/grstage.h"

namespace {
HGrMaterialProgram Program(uint32_t which) {
    // The vertex programs come first in the enum, so one comparison tells the kinds apart. The
    // count is in 32-bit tokens, hence the factor 4 for bytes.
    const EnvSkyProgramBytes p = EnvSkyGetProgram(which);
    const uint32_t kind = which <= ENV_SKY_VS_UPPER ? GR_PROGRAM_VERTEX : GR_PROGRAM_PIXEL;
    return GrMaterialProgramCreate(kind, p.count * 4, p.tokens, ENV_SKY_CONSTANTS, g_envSkyConstants);
}

void SetConstant(const char* name, const float value[4]) {
    GrDeviceSetConstant(nullptr, GrMatConstGetIndex(name), value);
}
}  // namespace

HGrMaterial EnvSkyProgramMaterial(uint32_t layers, const HGrTexture (*textures)[3], bool upper) {
    if (layers < 1 || layers > 2)
        return nullptr;
    // The lower dome uses two textures per layer and the upper one a single texture, so the most
    // is two layers of two.
    HGrTexture list[4] = {};
    uint32_t count = 0;
    for (uint32_t i = 0; i < layers; ++i) {
        if (upper) {
            list[count++] = textures[i][2];
        } else {
            list[count++] = textures[i][0];
            list[count++] = textures[i][1];
        }
    }
    // Two layers of the lower dome sample t0, t1 (layer 1) then t2, t3.
    if (!upper && layers == 2) {
        const HGrTexture ordered[4] = {textures[0][0], textures[0][1], textures[1][0], textures[1][1]};
        for (uint32_t i = 0; i < 4; ++i)
            list[i] = ordered[i];
    }
    const uint32_t pixel = upper ? (layers == 1 ? ENV_SKY_PS_UPPER_1 : ENV_SKY_PS_UPPER_2)
                                 : (layers == 1 ? ENV_SKY_PS_LOWER_1 : ENV_SKY_PS_LOWER_2);
    HGrMaterialProgram ps = Program(pixel);
    HGrMaterialProgram vs = Program(upper ? ENV_SKY_VS_UPPER : ENV_SKY_VS_LOWER);
    HGrMaterial material = nullptr;
    // A material needs both programs. The handles opened here are closed below whether or not one
    // was made, so the caller owns just the returned material.
    if (ps && vs) {
        const uint32_t texFlags[4] = {}, frameBlend = 7;
        const int32_t texArray[4] = {}, texTransform[4] = {-1, -1, -1, -1};
        material = GrMaterialCreateFromProgram(1, &ps, &vs, &count, list, texFlags, texArray, texTransform,
                                               &frameBlend, upper ? 449 : 448, 3);
    }
    if (ps)
        HandleClose(ps);
    if (vs)
        HandleClose(vs);
    return material;
}

void EnvSkyProgramSetWeights(const float weights0[4], const float weights1[4]) {
    SetConstant("skyBlendWeights0", weights0);
    SetConstant("skyBlendWeights1", weights1);
}

void EnvSkyProgramSetFrame(const float hazeScale[4], const float scroll1[4], const float scroll2[4]) {
    SetConstant("skyHazeScale", hazeScale);
    SetConstant("skyCloudScroll1", scroll1);
    if (scroll2)
        SetConstant("skyCloudScroll2", scroll2);
}
