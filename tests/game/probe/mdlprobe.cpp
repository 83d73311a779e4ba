// Model internals the composite tests look at, compiled apart from the
// folder's single unit (the model's instance header and the constant tables'
// composite header both name the blit slot count).
#include "mdlprobe.h"

#include "engine/gr/grtexint.h"
#include "engine/model/mdlinst.h"

bool MdlProbeIsLinkedAt(HModel parent, uint32_t key, HModel child) {
    CIModel* p = IModelFromHandle(parent);
    CIModel* c = IModelFromHandle(child);
    if (!p || !c)
        return false;
    // The index serves both the skeleton's attach point records and the instance's action points,
    // so the smaller count ends the loop: with counts 3 and 2, only 0 and 1 are visited.
    for (uint32_t a = 0; a < p->m_attachCount && a < p->m_skel->m_attachPointCount; ++a) {
        // The key is read from the start of each record; the cast makes the offset a 64-bit
        // product.
        if (MdlRead32(p->m_skel->m_attachPoints + (uint64_t)a * MDL_ATTACH_POINT_BYTES) != key)
            continue;
        // A point without a child list is passed over, and a miss goes on to later points with the
        // same key.
        if (TArray<CIModel*>* children = p->m_actionPoints[a].children)
            for (CIModel* linked : *children)
                if (linked == c)
                    return true;
    }
    return false;
}

uint32_t GrProbeFirstPixel(HGrTexture texture) {
    CIGrTexture* owner = texture ? IGrTextureFromHandle(texture) : nullptr;
    if (!owner)
        return 0;
    IGrTextureFinishLoad(owner);
    uint32_t pixels[16] = {};
    // The pitch is in bytes: 4 pixels of 4 bytes make 16.
    DdiTextureBlt(IGrTextureGetId(owner), (uint8_t*)pixels, GR_FORMAT_ARGB8888, 16, 0);
    return pixels[0];
}

std::vector<uint32_t> GrProbePixels(HGrTexture texture, uint32_t width, uint32_t height) {
    CIGrTexture* owner = texture ? IGrTextureFromHandle(texture) : nullptr;
    if (!owner)
        return {};
    IGrTextureFinishLoad(owner);
    std::vector<uint32_t> pixels((size_t)width * height);
    // The blit gets no buffer size, so width and height must match level 0; 8 x 4 gives 32 pixels
    // and a pitch of 32 bytes.
    DdiTextureBlt(IGrTextureGetId(owner), (uint8_t*)pixels.data(), GR_FORMAT_ARGB8888, width * 4, 0);
    return pixels;
}

bool MdlProbeIsComposite(HModel model) {
    CIModel* inst = IModelFromHandle(model);
    return inst && inst->m_composite;
}

std::wstring MdlProbeFirstTexturePath(HModel model) {
    CIModel* inst = IModelFromHandle(model);
    const CModelGeom* geom = inst ? inst->m_geom : nullptr;
    return geom && geom->m_texturePaths.count ? geom->m_texturePaths.strings[0] : L"";
}
