// The markup text's images: files made into one-layer materials, and the
// shared list-item bullet.
#include "engine/controls/ctlmarkup.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/gr/grtex.h"

namespace {

// Both entry points load through one helper and differ only in the layer flags: one returns the
// material to its caller, the other packs it with its geometry for CtlTextMlReplaceArt.
constexpr uint32_t TEXTURE_FLAGS = 0x30;
constexpr uint32_t TEXTURE_OP = 7;
constexpr uint32_t IMAGE_LAYER_FLAGS = 410;
constexpr uint32_t ART_LAYER_FLAGS = 18;
constexpr uint32_t MATERIAL_FLAGS = 992;

HGrMaterial LoadMaterial(const wchar_t* filename, uint32_t layerFlags) {
    if (!ALWAYS(filename))
        return nullptr;
    HGrTexture texture = GrTextureCreateFromFile(filename, TEXTURE_FLAGS);
    if (!ALWAYS(texture))
        return nullptr;
    HGrMaterial material = GrMaterialCreate(1, &texture, &TEXTURE_OP, &layerFlags, nullptr, nullptr, MATERIAL_FLAGS, 0);
    ASSERT(material);
    // The texture handle is closed even when the material came back null, so neither outcome
    // leaves it open here.
    HandleClose(texture);
    return material;
}

}  // namespace

HGrMaterial CtlTextMlLoadImage(const wchar_t* filename) { return LoadMaterial(filename, IMAGE_LAYER_FLAGS); }

void CtlTextMlSetArt(const wchar_t* artFilename, Vec2 artDims, Vec2 viewPos, Vec2 viewSize, Vec2 offset) {
    // A null name skips the loader and its check, and passes a null material on.
    HGrMaterial material = artFilename ? LoadMaterial(artFilename, ART_LAYER_FLAGS) : nullptr;
    CtlTextMlReplaceArt(CtlTextMlArt{material, artDims, viewPos, viewSize, offset});
}
