/*
 * Builds the solid-colour materials of the debug drawing modes and swaps them into draws. Creation
 * makes one material per variant from a table row, copies its ids and flags into the debug object
 * and queues a record that switches the back end's debug display on or off. Choosing a variant for
 * a draw then only reads those copies, so the object keeps its material references until it is
 * destroyed.
 */
#include "engine/gr/grdebug.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtexint.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmem.h"

#include <string.h>

namespace {

struct ModeTable {
    uint32_t variants;
    uint32_t layers;
    uint32_t colors[GR_DEBUG_MAX_VARIANTS];   // per layer (modes 2 to 4) or per variant (mode 5)
    uint32_t texOps[2];
    uint32_t layerFlags[2];
};

// Row 0 belongs to mode 2, so the rows cover modes 2 to 5; raising GR_DEBUGS needs a row here as
// well.
const ModeTable s_modes[4] = {
    {2, 1, {0x202020}, {3, 0}, {0, 0}},
    {2, 2, {0x202020, 0x202020}, {3, 3}, {0, 0x400000}},
    {2, 2, {0xE0E0FF, 0x303030}, {0, 0}, {34, 0x400000}},
    {6, 1, {0xE0E0E0, 0x00A0FF, 0xFF0000, 0xFF0000, 0xE000E0, 0xE000E0}, {0, 0}, {34, 0}},
};

// A 4 x 4 DXT1 texture of one colour; its block is an image-library block
// the texture adopts.
CIGrTexture* DebugTexture(uint32_t rgb) {
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_DXT1, {4, 4}, 1, nullptr);
    if (!bits)
        return nullptr;
    // One DXT1 block covers 4 x 4 pixels in 8 bytes, hence two words.
    uint32_t half[2];
    DxtBuildColorBlock(half, 0xFF000000u | rgb, false);
    memcpy(bits[0], half, 8);
    return IGrTextureCreate(bits, GR_FORMAT_DXT1, {4, 4}, 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

void QueueDisplayRecord(DdiId device, bool on) {
    if (device == DDI_INVALID_ID)
        return;
    auto* cmd = (DdiCmdSetDebugMode*)IGrDeviceQueueAlloc(device, 1, sizeof(DdiCmdSetDebugMode));
    if (!cmd)
        return;
    cmd->kind = DDI_CMD_SET_DEBUG_MODE;
    cmd->on = on ? 1 : 0;
}

}  // namespace

CIGrDebug::~CIGrDebug() {
    for (uint32_t i = 0; i < m_variantCount; ++i) {
        if (ALWAYS_TEXT(m_variants[i].material, "m_material"))
            m_variants[i].material->Release();
    }
}

// Variants come in pairs: an even index, plus one when the draw's flags hold 0x80. In mode 5,
// flags 0x20080 match 0xE0000, giving 4 and then 5. Without a usable variant the four values stay
// as the caller set them.
void CIGrDebug::ChooseVariant(DdiId* shader, uint32_t* shaderWord, DdiId* textureSet, uint32_t* flags) {
    uint32_t index;
    if (m_mode == 5) {
        if (*flags & 0xE0000)
            index = 4;
        else if (*shaderWord & (1u << 26))
            index = 2;
        else
            index = 0;
    } else {
        index = 0;
    }
    if (*flags & 0x80)
        index += 1;
    if (index >= m_variantCount)
        return;
    const Variant& v = m_variants[index];
    if (!ALWAYS_TEXT(v.material, "m_material"))
        return;
    *shader = v.shader;
    *shaderWord = v.shaderWord;
    *textureSet = v.textureSet;
    *flags = v.flags;
}

CIGrDebug* IGrDebugCreate(DdiId device, uint32_t mode) {
    CIGrDebug* debug = nullptr;
    if (mode >= 2 && mode < GR_DEBUGS) {
        const ModeTable& table = s_modes[mode - 2];
        debug = new CIGrDebug;
        debug->AddRef();
        debug->m_mode = mode;
        debug->m_clearOverride = mode == 2 || mode == 3;
        debug->m_variantCount = table.variants;
        for (uint32_t i = 0; i < table.variants; ++i) {
            CIGrTexture* textures[2] = {};
            for (uint32_t layer = 0; layer < table.layers; ++layer)
                textures[layer] = DebugTexture(mode == 5 ? table.colors[i] : table.colors[layer]);
            CHandleObject* layers[2] = {textures[0], textures[1]};
            const int32_t third[2] = {-1, -1};
            CIGrMaterial* material = IGrMaterialCreate(table.layers, layers, table.texOps, table.layerFlags, third,
                                                       nullptr, (i & 1) ? 0x180 : 0x100, 0);
            ASSERT(material);
            for (CIGrTexture* texture : textures)
                if (texture)
                    texture->Release();  // the material holds them
            CIGrDebug::Variant& v = debug->m_variants[i];
            v.material = material;
            if (material) {
                GrMaterialRenderInfo info;
                IGrMaterialGetRenderInfo(material, &info);
                v.textureSet = info.collage;
                v.shader = info.shader;
                v.shaderWord = info.shaderFlags;
                v.flags = info.materialFlags;
            }
        }
    }
    // Queued for every mode, with off for all but 1, so that a change from mode 1 to another turns
    // the display off again.
    QueueDisplayRecord(device, mode == 1);
    return debug;
}

CIGrDebug* GrDebugCreate(uint32_t mode) { return IGrDebugCreate(IGrDeviceGetCurrentId(), mode); }

// Adds the colour bit even when the caller asked for other buffers only. A null debug object
// changes nothing.
void GrDebugAdjustClear(const CIGrDebug* debug, uint32_t* flags, uint32_t* color) {
    if (debug && debug->m_clearOverride) {
        *flags |= DDI_CLEAR_COLOR;
        *color = GR_DEBUG_CLEAR_COLOR;
    }
}
