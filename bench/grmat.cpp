// Materials: creating a material that exists already (a hash look-up per
// collage, shader and material) against finding an equal key in a
// std::unordered_map, and the material file reader per file.
#include "benchtime.h"
#include "base/rtl/prop.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmtlfile.h"
#include "../tests/grcore/amatwriter.h"

#include <stdio.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace {

class BenchTexture : public CIGrIdObject {
public:
    BenchTexture() : CIGrIdObject(DDI_ID_TEXTURE) {}
};

volatile uintptr_t s_sink;

// Bench textures stand for the texture module's, which would cost a device.
const GrMaterialTextureOps s_benchTextures = {
    [](HGrTexture t) -> CHandleObject* { return HandleGetObject(t, HandleKey("grtx")); },
    [](CHandleObject* t) { return static_cast<BenchTexture*>(t)->GetId(); },
    [](CHandleObject*) -> uint32_t { return DDI_TEXTURE_2D; },
    [](CHandleObject*) { return true; },
    []() { return 0u; },
};

}  // namespace

int main() {
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    IGrMaterialSetTextureOps(&s_benchTextures);

    HGrTexture textures[3];
    for (HGrTexture& t : textures)
        t = (HGrTexture)HandleCreate(new BenchTexture, "HGrTexture", HandleKey("grtx"));
    uint32_t ops[] = {0, 3, 13}, flags[] = {0, 0, GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_CONST_COLOR};
    HGrMaterial first = GrMaterialCreate(3, textures, ops, flags, nullptr, nullptr, 0, 0);
    double create = BenchSecondsPerCall([&](unsigned) {
        HGrMaterial again = GrMaterialCreate(3, textures, ops, flags, nullptr, nullptr, 0, 0);
        s_sink = s_sink + (uintptr_t)again;
        HandleClose(again);
    });

    // The same description as one key of a standard map with a thousand others.
    struct Key {
        const void* textures[3];
        uint32_t ops[3], flags[3];
        bool operator==(const Key& o) const { return !memcmp(this, &o, sizeof(Key)); }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const { return HashBytes(&k, sizeof(k)); }
    };
    std::unordered_map<Key, int, KeyHash> map;
    for (int i = 0; i < 1000; ++i)
        map[Key{{textures[0], (void*)(uintptr_t)(i * 16), textures[2]}, {0, 3, 13}, {0, 0, 2}}] = i;
    Key wanted{{textures[0], textures[1], textures[2]}, {0, 3, 13}, {0, 0, 2}};
    map[wanted] = -1;
    double lookup = BenchSecondsPerCall([&](unsigned) { s_sink = s_sink + (uintptr_t)map.find(wanted)->second; });
    printf("GrMaterialCreate of an existing material: %.0f per second (%.2f us); std::unordered_map find: %.0f per "
           "second (%.3f us)\n",
           1 / create, create * 1e6, 1 / lookup, lookup * 1e6);

    // A file of three layers with shaders, read whole: header, description,
    // layers and the shader chunk's bounds.
    amatwriter::Bytes file = amatwriter::ThreeLayerFile(true);
    double parse = BenchSecondsPerCall([&](unsigned) {
        const uint8_t* d = file.data();
        uint32_t n = (uint32_t)file.size();
        AmatMaterial material;
        AmatLayers layers;
        bool ok = !AmatCheckHeader(d, n) && AmatReadMaterial(d, n, &material) &&
                  AmatReadLayers(d, n, material.textureCount, 1, &layers) &&
                  AmatShadersAreValid(d, n, AmatFindChunk(d, n, AMAT_CHUNK_SHADERS));
        s_sink = s_sink + ok;
    });
    printf("Material file parse (%u bytes, three layers, shaders): %.3f us a file\n", (unsigned)file.size(),
           parse * 1e6);

    HandleClose(first);
    for (HGrTexture t : textures)
        HandleClose(t);
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
