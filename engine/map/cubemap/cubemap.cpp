/*
 * Turns parsed sample records into cube textures held in a MapCubeMap, answers nearest-sample
 * lookups on them and closes the handles at the end. A record whose image fails to decode still
 * gets an entry, with a plain coloured texture, so its position goes on taking part in lookups.
 * The map keeps ownership of its textures: a lookup returns the stored handle itself.
 */
#include "engine/map/cubemap/mapcubemap.h"
#include "base/rtl/log.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtexint.h"
#include "engine/gr/img/imgfmt.h"

static HGrTextureCube DecodeCube(const MapCubeSampleRecord& r) {
    uint8_t*** bits = nullptr;
    GrFormat format;
    Coord2u dims;
    uint32_t levels;
    if (!GrImageLoadCubeFromMemory(r.imageBytes, r.image, &bits, &format, &dims, &levels) || !bits)
        return nullptr;
    // What the core would assert on is a decoding failure here.
    if ((ImgFmtClassify(format) & IMG_FMT_PALETTED) || CIGrTextureCubeData::CheckDimsError(dims) || !levels) {
        // Ownership passes to the texture only in the call below, so a rejected image has to be
        // freed here.
        GrImageFree(bits);
        return nullptr;
    }
    return GrTextureCubeCreate(bits, format, dims, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

void MapCubeMapAdd(MapCubeMap* cubeMap, const MapCubeSampleRecord& r) {
    HGrTextureCube texture = DecodeCube(r);
    if (!texture) {
        LogMsg(LOG_WARNING, "Failed to load cubeMap sample cube texture data.");
        texture = GrBuildColorCubeTexture(MAP_CUBEMAP_FAILED_COLOR, 0);
    }
    cubeMap->samples.Add({r.x, r.y, r.z, texture, r.value});
}

void MapCubeMapFree(MapCubeMap* cubeMap) {
    for (const MapCubeSample& sample : cubeMap->samples)
        HandleCloseSafe(sample.texture);
    cubeMap->samples.Free();
    HandleCloseSafe(cubeMap->defaultTexture);
    cubeMap->defaultTexture = nullptr;
}

HGrTextureCube MapCubeMapNearest(MapCubeMap* cubeMap, const Vec3& p) {
    const MapCubeSample* best = nullptr;
    float bestDist = 0.0f;
    for (const MapCubeSample& s : cubeMap->samples) {
        float dx = s.x - p.x, dy = s.y - p.y, dz = s.z - p.z;
        // Squared distances order the same way as distances, so no root is needed.
        float dist = dx * dx + dy * dy + dz * dz;
        if (!best || dist < bestDist) {
            best = &s;
            bestDist = dist;
        }
    }
    if (best)
        return best->texture;
    // Built by the first lookup that finds no samples, then reused until MapCubeMapFree closes it.
    if (!cubeMap->defaultTexture)
        cubeMap->defaultTexture = GrBuildColorCubeTexture(MAP_CUBEMAP_DEFAULT_COLOR, 0);
    return cubeMap->defaultTexture;
}
