// Device textures: one object per texture id and device, created on first
// use in a format the device takes, filled from the core through its upcalls,
// re-created after a reset, and the per-frame budget that moves managed
// textures' top levels in and out of video memory.
#include "base/rtl/log.h"
#include "engine/gr/dx9/dx9local.h"
#include "engine/gr/dx9/dx9shader.h"
#include "engine/gr/grtex.h"
#include "engine/gr/img/imgbltrect.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

// A bind covers every sampler stage a shader pass can use.
static_assert(DX_TEX_STAGES == SHADER_MAX_STAGES, "texture stages");

// Ids come from the core's id tables; one beyond any sane count is refused.
constexpr DdiId MAX_TEXTURE_ID = 0x100000;
// Bounds the candidate loop in ChooseFormat, so an upcall that kept answering true could not hold
// it there.
constexpr uint32_t MAX_CANDIDATES = 32;
// IDxTextureCreate clamps every level count to this, and IDxTextureUpdateCmd relies on the clamp
// when it stores one pointer and one pitch per level in arrays of this size.
constexpr uint32_t MAX_LEVELS = 16;

// The upcall table is cast to these types at each call, so a signature here must match what the
// core registers; the compiler cannot check it.
typedef uint32_t (*GetTypeProc)(DdiId id);
typedef void (*GetInfoProc)(DdiId id, Coord2u* dims, uint32_t* levels, uint32_t* flags);
typedef bool (*GetFormatProc)(DdiId id, uint32_t n, GrFormat* format, uint32_t* bitsPerPixel);
typedef void (*BltProc)(DdiId id, uint8_t* dest, GrFormat destFormat, uint32_t destPitch, uint32_t level);
typedef void (*CubeBltProc)(DdiId id, uint32_t face, uint8_t* dest, GrFormat destFormat, uint32_t destPitch,
                            uint32_t level);
typedef void (*BltRectProc)(DdiId id, uint8_t* const* destLevels, GrFormat destFormat, Coord2u destPos,
                            Coord2u destDims, const uint32_t* destPitches, const ImgBltRect* sourceRect,
                            uint32_t levels);
typedef void (*TransferredProc)(DdiId id);

// Indexed by GrFormat, so the order must follow that enum. D3DFMT_UNKNOWN marks formats that
// IDxTextureCheckFormats passes over, which keeps their bits clear in both masks and stops
// ChooseFormat from picking them. The last two entries are sent to Direct3D as DXT5.
const D3DFORMAT s_d3dFormats[GR_FORMATS] = {
    D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5, D3DFMT_R8G8B8, D3DFMT_R5G6B5,
    D3DFMT_X1R5G5B5, D3DFMT_R32F,     D3DFMT_A8L8,     D3DFMT_A4L4,     D3DFMT_UNKNOWN, D3DFMT_L8,
    D3DFMT_A8,       D3DFMT_UNKNOWN,  D3DFMT_V8U8,     D3DFMT_DXT1,     D3DFMT_DXT2,    D3DFMT_DXT3,
    D3DFMT_DXT4,     D3DFMT_DXT5,     D3DFMT_UNKNOWN,  D3DFMT_DXT5,     D3DFMT_DXT5,
};
// Formats with alpha, for the render-target capability bit.
constexpr uint32_t ALPHA_FORMATS = 1u << GR_FORMAT_ARGB8888 | 1u << GR_FORMAT_ARGB4444 | 1u << GR_FORMAT_ARGB1555 |
                                   1u << GR_FORMAT_AL88 | 1u << GR_FORMAT_AL44 | 1u << GR_FORMAT_A8 |
                                   0x1Fu << GR_FORMAT_DXT1 | 1u << GR_FORMAT_DXTA;

// These two bits of adapter.caps are cleared and worked out again on each run of
// IDxTextureCheckFormats, so a value set elsewhere does not last.
constexpr uint32_t CAP_RT_TEXTURES = 0x80000;
constexpr uint32_t CAP_RT_ALPHA = 0x100000;

bool Is16Bit(D3DFORMAT format) {
    return format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5 ||
           format == D3DFMT_A4R4G4B4 || format == D3DFMT_X4R4G4B4;
}

bool Is16BitGr(GrFormat format) {
    return format == GR_FORMAT_ARGB4444 || format == GR_FORMAT_ARGB1555 || format == GR_FORMAT_RGB565 ||
           format == GR_FORMAT_RGB555;
}

// Nulls the pointer after the release, so a second call on the same field does nothing. The rest
// of the code tests these fields for null to learn whether a device copy exists.
void Release(IUnknown** object) {
    if (*object)
        (*object)->Release();
    *object = nullptr;
}
// The cast holds because a Direct3D interface derives from IUnknown alone, so both pointer types
// carry the same address.
template <class T> void ReleaseAs(T** object) { Release((IUnknown**)object); }

// Compares against the context's current frame number, so the answer changes for every texture as
// soon as that number moves on.
bool UsedThisFrame(const DxTexture* texture) { return texture->lastFrame == texture->context->frameNumber; }

// Render targets live in the default pool, where SetLOD has no effect, so only managed textures
// can give memory back by skipping levels.
bool Budgeted(const DxTexture* texture) {
    return texture->pool == D3DPOOL_MANAGED && !(texture->flags & (DX_TEX_ALL_LEVELS | DX_TEX_NO_BUDGET));
}

// Skipped levels a texture keeps by the detail level alone.
uint32_t DetailFor(const DxTexture* texture, uint32_t detail) {
    // A texture with this flag keeps one level more than the others: detail 2 skips one level,
    // detail 1 skips none. Testing detail first keeps the subtraction from wrapping at 0.
    if (detail && (texture->flags & DX_TEX_KEEP_LEVEL))
        return detail - 1;
    return detail;
}

// Marks a texture as used. Its bytes join the frame's total on the first use only, so ten draws
// with one texture count it once, and IDxTextureManageBudget later compares that total with the
// budget.
void Touch(DxTexture* texture) {
    DxDeviceContext* context = texture->context;
    if (texture->lastFrame != context->frameNumber) {
        texture->lastFrame = context->frameNumber;
        context->textures->bytesThisFrame += texture->bytes;
    }
    // The tail holds the most recently used texture. As this reorders the list, a loop walking the
    // list must not call Touch on its entries.
    context->textures->used.LinkTail(texture);
}

// Makes the id table at least count entries long and never shrinks it. Callers pass the highest id
// plus one, so the limit admits ids up to MAX_TEXTURE_ID - 1.
bool GrowArray(DxTextureSet* set, uint32_t count) {
    if (count > MAX_TEXTURE_ID)
        return false;
    unsigned old = set->array.Count();
    if (old < count) {
        set->array.SetCount(count);
        // A null entry is how IDxTextureGet sees that an id has no object yet, so new entries must
        // be zero before anyone reads them.
        memset(set->array.Ptr() + old, 0, (count - old) * sizeof(DxTexture*));
    }
    return true;
}

// Fills each level of the device texture by letting the core write straight into the locked
// memory, in the format ChooseFormat settled on. The device texture must exist and the format must
// be a real one. IDxTextureCreate checks both before it calls.
void Upload(DxTexture* texture) {
    DdiId id = texture->id;
    if (texture->type == DDI_TEXTURE_CUBE) {
        auto blt = (CubeBltProc)g_dxUpcalls.textureCubeBlt;
        auto* cube = (IDirect3DCubeTexture9*)texture->texture;
        for (uint32_t face = 0; face < 6 && blt; ++face)
            for (uint32_t level = 0; level < texture->levels; ++level) {
                D3DLOCKED_RECT locked;
                // A level that cannot be locked is left out and the others are still filled. The
                // unlock is reached only after a lock that worked.
                if (FAILED(cube->LockRect((D3DCUBEMAP_FACES)face, level, &locked, nullptr, 0)))
                    continue;
                blt(id, face, (uint8_t*)locked.pBits, texture->format, (uint32_t)locked.Pitch, level);
                cube->UnlockRect((D3DCUBEMAP_FACES)face, level);
            }
    } else {
        auto blt = (BltProc)g_dxUpcalls.textureBlt;
        auto* plain = (IDirect3DTexture9*)texture->texture;
        for (uint32_t level = 0; level < texture->levels && blt; ++level) {
            D3DLOCKED_RECT locked;
            if (FAILED(plain->LockRect(level, &locked, nullptr, 0)))
                continue;
            // The pitch comes from the lock and not from the width, as the driver may pad its
            // rows.
            blt(id, (uint8_t*)locked.pBits, texture->format, (uint32_t)locked.Pitch, level);
            plain->UnlockRect(level);
        }
    }
    // Comes after the last unlock, when the core's pixels are no longer being read.
    if ((texture->flags & DX_TEX_TRANSFER) && g_dxUpcalls.textureTransferred)
        ((TransferredProc)g_dxUpcalls.textureTransferred)(id);
}

// Creates the Direct3D object of the right type and stores it in texture->texture, or stores null
// on failure. A retry can therefore call it again with the same arguments. Cubes use the width
// alone, since their faces are square.
HRESULT CreateDeviceTexture(DxDeviceContext* context, DxTexture* texture, uint32_t width, uint32_t height,
                            uint32_t levels, DWORD usage, D3DFORMAT format, D3DPOOL pool) {
    IDirect3DDevice9* device = context->device;
    HRESULT result;
    if (texture->type == DDI_TEXTURE_CUBE) {
        IDirect3DCubeTexture9* cube = nullptr;
        result = device->CreateCubeTexture(width, levels, usage, format, pool, &cube, nullptr);
        texture->texture = SUCCEEDED(result) ? cube : nullptr;
    } else {
        IDirect3DTexture9* plain = nullptr;
        result = device->CreateTexture(width, height, levels, usage, format, pool, &plain, nullptr);
        texture->texture = SUCCEEDED(result) ? plain : nullptr;
    }
    return result;
}

// Asks the core for candidate formats one by one and takes the first that the device supports, so
// the order of the core's answers is the order of preference. If none fits, format stays at
// GR_FORMATS, and IDxTextureCreate takes that as the sign to build a placeholder.
void ChooseFormat(DxDeviceContext* context, DxTexture* texture) {
    DxTextureSet* set = context->textures;
    auto getFormat = (GetFormatProc)g_dxUpcalls.textureGetFormat;
    bool renderTarget = texture->flags & DX_TEX_RENDER_TARGET;
    // A format may work for sampling and still not as a render target, so each use has its own
    // mask.
    uint32_t mask = renderTarget ? set->supportedRenderTargets : set->supported;
    uint32_t compat = context->adapter.compatFlags;
    GrFormat candidate;
    uint32_t bits;
    for (uint32_t n = 0; getFormat && n < MAX_CANDIDATES && getFormat(texture->id, n, &candidate, &bits); ++n) {
        if (candidate >= GR_FORMATS)
            continue;
        // DXT1 is passed over only when the texture asks for it and the adapter has the matching
        // compatibility flag; either one alone changes nothing.
        if (candidate == GR_FORMAT_DXT1 && (texture->flags & DX_TEX_NO_DXT1) && (compat & COMPAT_LIMIT_DXT1))
            continue;
        // On adapters with this flag a 16-bit render target is taken only while the display itself
        // runs in a 16-bit mode.
        if (renderTarget && Is16BitGr(candidate) && (compat & COMPAT_MATCH_16BIT_DISPLAY) &&
            !Is16Bit(context->displayMode.Format))
            continue;
        // The shift binds tighter than the and, so this reads bit number candidate. With mask 0x5,
        // candidates 0 and 2 pass and candidate 1 does not.
        if (mask >> candidate & 1) {
            texture->format = candidate;
            texture->bits = bits;
            return;
        }
    }
}

}  // namespace

// The list is told where useLink sits inside DxTexture, so linking a texture allocates nothing,
// and a texture must be unlinked before it is freed. The budget starts at 0, which
// IDxTextureManageBudget treats as no limit.
DxTextureSet::DxTextureSet() : used(LinkOffsetOf(&DxTexture::useLink)) {
    budget = bytesThisFrame = 0;
    detail = reduced = lastReduction = boundCount = 0;
    for (DdiId& id : bound)
        id = DDI_INVALID_ID;
    supported = supportedRenderTargets = 0;
    maxWidth = maxHeight = 0;
}

// GR_FORMATS, the value of a texture without a format, is a legal argument and gives
// D3DFMT_UNKNOWN.
D3DFORMAT IDxGrFormatToD3d(GrFormat format) { return format < GR_FORMATS ? s_d3dFormats[format] : D3DFMT_UNKNOWN; }

// Gives bits per pixel, with block-compressed formats as an average: a 4x4 DXT1 block takes 8
// bytes, which is 4 bits a pixel. A format not listed gives 0, so IDxSurfaceBytes counts its
// surface as 0 bytes.
uint32_t IDxFormatBits(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_R8G8B8: return 24;
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_G16R16: case D3DFMT_V16U16: return 32;
    case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4: case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4: case D3DFMT_A8P8: case D3DFMT_V8U8: return 16;
    case D3DFMT_R3G3B2: case D3DFMT_A8: case D3DFMT_DXT2: case D3DFMT_DXT3: case D3DFMT_DXT4: case D3DFMT_DXT5:
        return 8;
    case D3DFMT_DXT1: return 4;
    default: return 0;
    }
}

uint64_t IDxSurfaceBytes(IDirect3DSurface9* surface) {
    D3DSURFACE_DESC desc;
    if (!surface || FAILED(surface->GetDesc(&desc)))
        return 0;
    // Widened to 64 bits before multiplying, and divided last so that formats under 8 bits keep
    // their precision: 1024 x 768 at 32 bits gives 3145728.
    return (uint64_t)IDxFormatBits(desc.Format) * desc.Width * desc.Height / 8;
}

// Estimates the video memory a texture takes with its top levels skipped. A mip chain adds about a
// third to its largest level. For 256 x 256 at 32 bits with one level skipped, 128 * 128 * 4 is
// 65536, and times 4/3 that is 87381.
uint64_t IDxTextureBytes(const DxTexture* texture, uint32_t skipped) {
    // A texture with a single level has nothing to skip, so it counts at full size whatever is
    // passed.
    uint32_t shift = texture->levels > 1 ? skipped : 0;
    uint64_t width = shift < 32 ? texture->width >> shift : 0;
    uint64_t height = shift < 32 ? texture->height >> shift : 0;
    // A side shifted down to 0 counts as 1, as the smallest mip level is one pixel wide: 256 x 2
    // with two levels skipped counts as 64 x 1. A placeholder has 0 bits and so counts as 0 bytes.
    uint64_t bytes = (width ? width : 1) * (height ? height : 1) * texture->bits / 8;
    return texture->levels > 1 ? bytes * 4 / 3 : bytes;
}

// Asks Direct3D which formats work for this adapter and display mode and stores the answers as bit
// masks for ChooseFormat. It must run before textures are created, because with empty masks every
// texture would become a placeholder. It also creates the texture set if there is none yet.
void IDxTextureCheckFormats(DxDeviceContext* context) {
    if (!context->textures)
        context->textures = new DxTextureSet;
    DxTextureSet* set = context->textures;
    IDirect3D9* d3d = DxGetDirect3D();
    D3DFORMAT depth = context->depthFormat;
    IDirect3DSurface9* surface = nullptr;
    // The depth buffer in use decides which render-target formats can be paired with it, so its
    // real format replaces the one in the context where it can be read.
    if (context->device && SUCCEEDED(context->device->GetDepthStencilSurface(&surface)) && surface) {
        D3DSURFACE_DESC desc;
        if (SUCCEEDED(surface->GetDesc(&desc)))
            depth = desc.Format;
        // GetDepthStencilSurface adds a reference, which must be given back or it would keep the
        // surface alive through a reset.
        surface->Release();
    }
    D3DFORMAT adapterFormat = context->displayMode.Format;
    context->adapter.caps &= ~(CAP_RT_TEXTURES | CAP_RT_ALPHA);
    // Both masks start empty, so a format that the new display mode no longer takes does not stay
    // marked from an earlier run.
    set->supported = set->supportedRenderTargets = 0;
    D3DCAPS9 caps;
    if (context->device && SUCCEEDED(context->device->GetDeviceCaps(&caps))) {
        set->maxWidth = caps.MaxTextureWidth;
        set->maxHeight = caps.MaxTextureHeight;
    }
    if (!d3d)
        return;
    uint32_t compat = context->adapter.compatFlags;
    // Turns a check into yes or no. Any result other than the two expected ones raises the assert
    // and then counts as no.
    auto answer = [](HRESULT result) {
        ASSERT_TEXT(result == D3D_OK || result == D3DERR_NOTAVAILABLE,
                    "(result == D3D_OK) || (result == D3DERR_NOTAVAILABLE)");
        return result == D3D_OK;
    };
    for (uint32_t format = 0; format < GR_FORMATS; ++format) {
        D3DFORMAT d3dFormat = s_d3dFormats[format];
        if (d3dFormat == D3DFMT_UNKNOWN)
            continue;
        if ((compat & COMPAT_NO_32BIT_TEXTURES) &&
            (format == GR_FORMAT_ARGB8888 || format == GR_FORMAT_XRGB8888 || format == GR_FORMAT_RGB888))
            continue;
        UINT adapter = context->adapter.ordinal;
        auto type = (D3DDEVTYPE)context->adapter.deviceType;
        if (answer(d3d->CheckDeviceFormat(adapter, type, adapterFormat, 0, D3DRTYPE_TEXTURE, d3dFormat)))
            set->supported |= 1u << format;
        if (compat & COMPAT_NO_RENDER_TARGET_TEXTURES)
            continue;
        // To be a render target a format must pass both checks: the device can draw into it, and
        // it works together with the depth format found above.
        if (answer(d3d->CheckDeviceFormat(adapter, type, adapterFormat, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
                                          d3dFormat)) &&
            answer(d3d->CheckDepthStencilMatch(adapter, type, adapterFormat, d3dFormat, depth))) {
            set->supportedRenderTargets |= 1u << format;
            context->adapter.caps |= CAP_RT_TEXTURES;
            if (ALPHA_FORMATS >> format & 1)
                context->adapter.caps |= CAP_RT_ALPHA;
        }
    }
}

// Builds the object for an id: it asks the core for type, size and flags, picks a format, creates
// the device texture, sets the detail level, fills the pixels and only then enters it in the table
// and the used list. It returns null when there is no set or the id is out of range. If Direct3D
// refuses the texture the object is still returned, with a null device texture.
DxTexture* IDxTextureCreate(DxDeviceContext* context, DdiId id) {
    DxTextureSet* set = context->textures;
    if (!set || !GrowArray(set, id + 1))
        return nullptr;
    if (NEVER(set->array[id]))
        return set->array[id];
    auto* texture = new DxTexture();
    texture->context = context;
    // The largest priority value there is, so a texture that was only preloaded and never bound is
    // among the first that CompareToDrop picks at its number of skipped levels.
    texture->priority = INFINITY;
    texture->pool = D3DPOOL_MANAGED;
    // GR_FORMATS stands for no format and stays that way unless ChooseFormat finds one; the code
    // below tests for it in several places.
    texture->format = GR_FORMATS;
    texture->id = id;
    // Not used in any frame yet: the first bind or preload counts its bytes.
    texture->lastFrame = 0;
    texture->type = g_dxUpcalls.textureGetType ? ((GetTypeProc)g_dxUpcalls.textureGetType)(id) : DDI_TEXTURE_2D;
    if (texture->type != DDI_TEXTURE_2D && texture->type != DDI_TEXTURE_CUBE) {
        ASSERT_TEXT(false, "0");
        texture->type = DDI_TEXTURE_2D;
    }
    Coord2u dims = {0, 0};
    if (g_dxUpcalls.textureGetInfo)
        ((GetInfoProc)g_dxUpcalls.textureGetInfo)(id, &dims, &texture->levels, &texture->flags);
    texture->width = dims.x;
    texture->height = texture->type == DDI_TEXTURE_CUBE ? dims.x : dims.y;
    // At least one level is needed: levels - 1 is used as a bound below and would wrap at 0.
    if (!texture->levels)
        texture->levels = 1;
    if (texture->levels > MAX_LEVELS)
        texture->levels = MAX_LEVELS;
    if (texture->type == DDI_TEXTURE_CUBE && !(context->adapter.caps & DX_CAP_CUBE_MIPS))
        texture->levels = 1;

    // A texture without a size keeps GR_FORMATS and ends up as the placeholder.
    if (texture->width && texture->height)
        ChooseFormat(context, texture);
    // A texture the device cannot hold is refused before Direct3D sees it.
    if (texture->format != GR_FORMATS && set->maxWidth && set->maxHeight &&
        (texture->width > set->maxWidth || texture->height > set->maxHeight)) {
        LOG_AT(LOG_WARNING, "Texture %u of %u x %u is larger than the device's %u x %u", id, texture->width,
               texture->height, set->maxWidth, set->maxHeight);
        texture->format = GR_FORMATS;
        texture->bits = 0;
    }

    bool renderTarget = texture->flags & DX_TEX_RENDER_TARGET;
    if (context->device && texture->format != GR_FORMATS) {
        DWORD usage = 0;
        // Direct3D allows render targets only in the default pool. Such a texture is lost on a
        // reset and has to go through IDxTextureReleaseDefault and IDxTextureRestore.
        if (renderTarget) {
            texture->pool = D3DPOOL_DEFAULT;
            usage = D3DUSAGE_RENDERTARGET;
        }
        D3DFORMAT d3dFormat = s_d3dFormats[texture->format];
        HRESULT result = CreateDeviceTexture(context, texture, texture->width, texture->height, texture->levels,
                                             usage, d3dFormat, (D3DPOOL)texture->pool);
        // Managed textures may fill the video memory a render target needs. Evicting them loses
        // nothing, since Direct3D keeps a system copy and loads them again on use, so one more try
        // is worthwhile.
        if (FAILED(result) && renderTarget) {
            context->device->EvictManagedResources();
            result = CreateDeviceTexture(context, texture, texture->width, texture->height, texture->levels, usage,
                                         d3dFormat, (D3DPOOL)texture->pool);
        }
        if (FAILED(result))
            LOG_AT(LOG_WARNING, "Texture %u (%u x %u, format %u) was not created: 0x%x", id, texture->width,
                   texture->height, (unsigned)texture->format, (unsigned)result);
    } else if (context->device) {
        // No format the device takes: a placeholder keeps draws going.
        texture->flags &= ~DX_TEX_RENDER_TARGET;
        // Width and height keep the core's values while the device copy is 4 x 4. As format is
        // still GR_FORMATS, the upload below and IDxTextureUpdateCmd both leave the placeholder
        // alone.
        texture->pool = D3DPOOL_MANAGED;
        texture->levels = 1;
        CreateDeviceTexture(context, texture, 4, 4, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED);
    }

    if (texture->texture) {
        if (texture->flags & DX_TEX_PRIORITY) {
            texture->texture->SetPriority(1);
            texture->texture->PreLoad();
        }
        if (texture->pool == D3DPOOL_MANAGED && set->detail && !(texture->flags & DX_TEX_ALL_LEVELS) &&
            (texture->width > 4 || texture->height > 4)) {
            uint32_t skipped = DetailFor(texture, set->detail);
            // At least the smallest level must remain: with detail 3 and a texture of two levels,
            // only one is skipped.
            texture->skipped = skipped < texture->levels - 1 ? skipped : texture->levels - 1;
            texture->texture->SetLOD(texture->skipped);
        }
        // Render targets get their content from drawing, so the core has no pixels to supply for
        // them.
        if (texture->format != GR_FORMATS && !(texture->flags & DX_TEX_RENDER_TARGET))
            Upload(texture);
    }
    if (texture->skipped > set->detail)
        ++set->reduced;
    // Needs the final skip count, since Touch adds this number to the frame's total.
    texture->bytes = IDxTextureBytes(texture, texture->skipped);
    // Entered even when Direct3D refused the texture. Later uses then find this object and do not
    // try again on every draw; IDxTextureRestore makes the next attempt.
    set->array[id] = texture;
    set->used.LinkTail(texture);
    if (g_dxUpcalls.idSetLoaded)
        g_dxUpcalls.idSetLoaded(context->id, DDI_ID_TEXTURE, id);
    return texture;
}

// Takes the texture out of the id table, the sampler stages and the used list, releases its
// Direct3D objects and frees it. The pointer is dead afterwards, so a loop over the used list must
// not call this and then step on from the same entry.
void IDxTextureDestroy(DxTexture* texture) {
    DxDeviceContext* context = texture->context;
    DxTextureSet* set = context->textures;
    ASSERT_TEXT(texture->id < set->array.Count() && set->array[texture->id] == texture,
                "this == m_context->texArray[m_textureId]");
    if (texture->id < set->array.Count() && set->array[texture->id] == texture)
        set->array[texture->id] = nullptr;
    // A stage must not keep the texture: a new texture of the same id would
    // look bound already.
    for (uint32_t stage = 0; stage < DX_TEX_STAGES; ++stage)
        if (set->bound[stage] == texture->id) {
            if (context->device)
                context->device->SetTexture(stage, nullptr);
            set->bound[stage] = DDI_INVALID_ID;
        }
    if (texture->skipped > set->detail && set->reduced)
        --set->reduced;
    // Follows the unbinding above, because the device holds its own reference to a texture set on
    // a stage.
    ReleaseAs(&texture->texture);
    ReleaseAs(&texture->staging);
    texture->useLink.Unlink();
    delete texture;
}

// Finds the texture or creates it on first use. The range check comes first, so DDI_INVALID_ID or
// a wild id cannot reach the id + 1 in IDxTextureCreate.
DxTexture* IDxTextureGet(DxDeviceContext* context, DdiId id) {
    DxTextureSet* set = context->textures;
    if (!set || id >= MAX_TEXTURE_ID)
        return nullptr;
    if (id < set->array.Count() && set->array[id])
        return set->array[id];
    return IDxTextureCreate(context, id);
}

// Puts ids[0] to ids[count - 1] on the sampler stages and clears the stages past them. set->bound
// mirrors what the device has, so a stage that already holds the wanted id costs no device call.
// Any code that calls SetTexture must keep bound in step.
void IDxTextureBind(DxDeviceContext* context, uint32_t count, const DdiId* ids, float priority) {
    ASSERT_TEXT(count <= DX_TEX_STAGES, "samplerCount <= SHADER_MAX_STAGES");
    DxTextureSet* set = context->textures;
    if (!set || !context->device)
        return;
    if (count > DX_TEX_STAGES)
        count = DX_TEX_STAGES;
    // boundCount only grows here, so stages used by an earlier, larger bind are still visited and
    // cleared below: after a bind of 4, a bind of 2 clears stages 2 and 3.
    if (set->boundCount < count) {
        for (uint32_t stage = set->boundCount; stage < count; ++stage)
            set->bound[stage] = DDI_INVALID_ID;
        set->boundCount = count;
    }
    for (uint32_t stage = set->boundCount; stage-- > 0;)
        if ((stage >= count || ids[stage] == DDI_INVALID_ID) && set->bound[stage] != DDI_INVALID_ID) {
            context->device->SetTexture(stage, nullptr);
            set->bound[stage] = DDI_INVALID_ID;
        }
    for (uint32_t stage = count; stage-- > 0;) {
        DdiId id = ids[stage];
        if (id == DDI_INVALID_ID || id == set->bound[stage])
            continue;
        DxTexture* texture = IDxTextureGet(context, id);
        if (!texture)
            continue;
        // Has to be read before Touch, which marks the texture as used in this frame.
        bool first = !UsedThisFrame(texture);
        Touch(texture);
        // The first bind in a frame sets the priority and later ones can only lower it. Binds with
        // 5, 2 and 7 leave 2, so the texture is rated by its most important use in the frame.
        texture->priority = first || priority < texture->priority ? priority : texture->priority;
        // A texture without a device copy unbinds the stage: the previous
        // texture must not be drawn in its place.
        DX_CHECK(context->device->SetTexture(stage, texture->texture));
        set->bound[stage] = id;
    }
}

// Clears the stages on the device and in bound. It also works without a device, and then only the
// record is reset.
void IDxTextureUnbindAll(DxDeviceContext* context) {
    DxTextureSet* set = context->textures;
    if (!set)
        return;
    for (uint32_t stage = set->boundCount; stage-- > 0;)
        if (set->bound[stage] != DDI_INVALID_ID) {
            if (context->device)
                context->device->SetTexture(stage, nullptr);
            set->bound[stage] = DDI_INVALID_ID;
        }
    set->boundCount = 0;
}

// Loads textures ahead of their first draw. The record is followed by a bit mask with one bit per
// texture id, and each set bit creates its texture if needed and counts it as used in this frame.
uint32_t IDxTexturePreloadCmd(DxDeviceContext* context, const DdiCmdPreload* cmd) {
    if (!context)
        return DDI_ERR_NO_DEVICE;
    // The words must lie inside the record.
    if (cmd->size < sizeof(DdiCmdPreload) || cmd->words > (cmd->size - sizeof(DdiCmdPreload)) / 4)
        return DDI_ERR_BAD_COMMAND;
    DxTextureSet* set = context->textures;
    if (!set || !context->device)
        return DDI_OK;
    // The mask starts right behind the fixed part of the record.
    const uint32_t* words = (const uint32_t*)(cmd + 1);
    uint32_t count = cmd->words < MAX_TEXTURE_ID / 32 ? cmd->words : MAX_TEXTURE_ID / 32;
    if (!GrowArray(set, 32 * count + 1))
        return DDI_OK;
    for (uint32_t w = 0; w < count; ++w)
        for (uint32_t bits = words[w]; bits;) {
            // Takes the highest set bit first. With w = 1 and a word of 0x5, bits 2 and 0 give ids
            // 34 and 32. The loop ends at 0, for which __builtin_clz is undefined.
            uint32_t bit = 31 - (uint32_t)__builtin_clz(bits);
            bits &= ~(1u << bit);
            if (DxTexture* texture = IDxTextureGet(context, 32 * w + bit))
                Touch(texture);
        }
    return DDI_OK;
}

// Copies a changed rectangle from the core into a texture that is already loaded. An id without an
// object needs nothing, because its first use uploads the whole texture with the change in it.
uint32_t IDxTextureUpdateCmd(DxDeviceContext* context, const DdiCmdTextureUpdate* cmd) {
    if (!context)
        return DDI_ERR_NO_DEVICE;
    DxTextureSet* set = context->textures;
    if (!set || cmd->texture >= set->array.Count() || !set->array[cmd->texture])
        return DDI_OK;
    DxTexture* texture = set->array[cmd->texture];
    if (context->devLost || !context->device) {
        // The whole texture is uploaded again when it is next used.
        IDxTextureDestroy(texture);
        return DDI_OK;
    }
    // Covers a texture Direct3D refused as well as the placeholder, which has no format to convert
    // into.
    if (!texture->texture || texture->format == GR_FORMATS)
        return DDI_OK;
    ASSERT_TEXT(texture->type == DDI_TEXTURE_2D, "m_type == DDI_TEXTURE_2D");
    if (texture->type != DDI_TEXTURE_2D || (texture->flags & DX_TEX_RENDER_TARGET))
        return DDI_OK;
    auto blt = (BltRectProc)g_dxUpcalls.textureBltRect;
    if (!blt)
        return DDI_OK;
    auto* device = (IDirect3DTexture9*)texture->texture;
    if (texture->pool == D3DPOOL_DEFAULT && !texture->staging &&
        FAILED(context->device->CreateTexture(texture->width, texture->height, texture->levels, 0,
                                              s_d3dFormats[texture->format], D3DPOOL_SYSTEMMEM, &texture->staging,
                                              nullptr)))
        return DDI_OK;
    uint32_t left = cmd->left, top = cmd->top;
    // The far edges are cut to the texture. A rectangle wholly outside then has left >= right or
    // top >= bottom and is dropped below.
    uint32_t right = cmd->right < texture->width ? cmd->right : texture->width;
    uint32_t bottom = cmd->bottom < texture->height ? cmd->bottom : texture->height;
    if (ImgFmtClassify(texture->format) & IMG_FMT_COMPRESSED) {
        // Compressed pixels change in whole blocks.
        left &= ~3u;
        top &= ~3u;
        right = (right + 3) & ~3u;
        bottom = (bottom + 3) & ~3u;
    }
    if (left >= right || top >= bottom)
        return DDI_OK;
    IDirect3DTexture9* target = texture->staging ? texture->staging : device;
    uint8_t* bits[MAX_LEVELS] = {};
    uint32_t pitches[MAX_LEVELS] = {};
    uint32_t locked = 0;
    // Locks all levels together, as the core writes them in a single call. The lock must not mark
    // whole levels as dirty, or Direct3D would send the full texture again for a small change. At
    // the first failure the loop stops, and only the levels before it are written and unlocked.
    for (; locked < texture->levels; ++locked) {
        D3DLOCKED_RECT rect;
        if (FAILED(target->LockRect(locked, &rect, nullptr, D3DLOCK_NO_DIRTY_UPDATE)))
            break;
        bits[locked] = (uint8_t*)rect.pBits;
        pitches[locked] = (uint32_t)rect.Pitch;
    }
    if (locked) {
        ImgBltRect source = {left, top, right, bottom};
        blt(texture->id, bits, texture->format, Coord2u{left, top}, Coord2u{texture->width, texture->height},
            pitches, &source, locked);
    }
    for (uint32_t level = 0; level < locked; ++level)
        target->UnlockRect(level);
    // Given in level 0 coordinates; Direct3D derives the areas of the smaller levels from it.
    // Without this call the new pixels might never reach video memory, since the locks recorded no
    // change.
    RECT dirty = {(LONG)left, (LONG)top, (LONG)right, (LONG)bottom};
    target->AddDirtyRect(&dirty);
    if (texture->staging)
        DX_CHECK(context->device->UpdateTexture(texture->staging, device));
    return DDI_OK;
}

void IDxTextureRelease(DxDeviceContext* context, DdiId id) {
    DxTextureSet* set = context ? context->textures : nullptr;
    if (set && id < set->array.Count() && set->array[id])
        IDxTextureDestroy(set->array[id]);
}

// Changes how many top levels a managed texture leaves out of video memory. It returns false where
// nothing can change: no device copy, all levels required, another pool, a tiny texture or the
// same count. It also keeps set->reduced, the number of textures that skip more than the detail
// level asks for, and the texture's byte count.
bool IDxTextureSetSkip(DxTexture* texture, uint32_t skipped) {
    DxTextureSet* set = texture->context->textures;
    if (!texture->texture || (texture->flags & DX_TEX_ALL_LEVELS) || texture->pool != D3DPOOL_MANAGED ||
        (texture->width <= 4 && texture->height <= 4) || skipped == texture->skipped)
        return false;
    if (skipped > texture->levels - 1)
        skipped = texture->levels - 1;
    uint32_t old = texture->skipped;
    texture->skipped = skipped;
    texture->texture->SetLOD(skipped);
    // Only crossing the detail level changes the count. With detail 1, going from 1 to 2 adds one,
    // 2 to 3 changes nothing and 2 to 1 takes one away.
    if (old <= set->detail && skipped > set->detail)
        ++set->reduced;
    else if (old > set->detail && skipped <= set->detail && set->reduced)
        --set->reduced;
    texture->bytes = IDxTextureBytes(texture, skipped);
    return true;
}

// Applies a new detail level to all textures. This also undoes the extra reductions the budget
// made, so the count of reduced textures starts again at 0.
void IDxTextureSetDetail(DxDeviceContext* context, uint32_t detail) {
    DxTextureSet* set = context->textures;
    if (!set || detail == set->detail)
        return;
    set->detail = detail;
    set->reduced = 0;
    if (context->devLost)
        return;
    // IDxTextureSetSkip does not relink the texture, so the list can be walked while it is called.
    for (DxTexture* texture = set->used.Head(); texture; texture = set->used.Next(texture))
        IDxTextureSetSkip(texture, DetailFor(texture, detail));
}

namespace {

// Fewest skipped levels first; among equals the largest priority value.
int CompareToDrop(const void* a, const void* b) {
    auto* x = *(DxTexture* const*)a;
    auto* y = *(DxTexture* const*)b;
    if (x->skipped != y->skipped)
        return x->skipped < y->skipped ? -1 : 1;
    return x->priority > y->priority ? -1 : x->priority < y->priority ? 1 : 0;
}

// Most skipped levels first; among equals the smallest priority value.
int CompareToRestore(const void* a, const void* b) {
    auto* x = *(DxTexture* const*)a;
    auto* y = *(DxTexture* const*)b;
    if (x->skipped != y->skipped)
        return x->skipped > y->skipped ? -1 : 1;
    return x->priority < y->priority ? -1 : x->priority > y->priority ? 1 : 0;
}

}  // namespace

// Compares the memory a frame needed, frameBytes plus the textures used, with the budget. Over
// budget it drops a level from up to four textures; well under it for long enough, it gives one
// level back. Call it once a frame, before the frame number moves on, because it selects textures
// with UsedThisFrame.
void IDxTextureManageBudget(DxDeviceContext* context, uint64_t frameBytes) {
    DxTextureSet* set = context->textures;
    if (!set)
        return;
    uint64_t budget = set->budget;
    uint64_t need = frameBytes + set->bytesThisFrame;
    // Reset ahead of the early returns, so the next frame counts from 0 whichever way this call
    // ends.
    set->bytesThisFrame = 0;
    // When frameBytes alone takes seven eighths of the budget, smaller textures are not used to
    // make up for it.
    if (!budget || frameBytes >= budget * 7 / 8)
        return;
    TArray<DxTexture*> list;
    if (need > budget) {
        set->lastReduction = context->frameNumber;
        // The last test keeps one level in place: a texture of three levels can go to two skipped
        // and no further.
        for (DxTexture* texture = set->used.Head(); texture; texture = set->used.Next(texture))
            if (UsedThisFrame(texture) && Budgeted(texture) && texture->skipped + 1 < texture->levels)
                list.Add(texture);
        if (list.Count() > 1)
            qsort(list.Ptr(), list.Count(), sizeof(DxTexture*), CompareToDrop);
        uint32_t changed = 0;
        // Stops as soon as the total fits. With a budget of 64 MB and a need of 70 MB, each 1024 x
        // 1024 texture at 32 bits with mips goes from 5592405 to 1398101 bytes and frees 4 MB, so
        // two are enough. The limit of four spreads larger cuts over several frames.
        for (unsigned i = 0; i < list.Count() && need > budget && changed < 4; ++i) {
            DxTexture* texture = list[i];
            uint64_t old = texture->bytes;
            if (!IDxTextureSetSkip(texture, texture->skipped + 1))
                continue;
            ++changed;
            need = need - old + texture->bytes;
        }
        return;
    }
    // Detail comes back only after more than 600 frames without a reduction and with DX_MB to
    // spare, which keeps textures from flipping between two sizes. Testing budget < DX_MB first
    // keeps the subtraction from wrapping.
    if (!set->reduced || context->frameNumber - set->lastReduction <= 600 || budget < DX_MB || need >= budget - DX_MB)
        return;
    // These all skip more than the detail level, so skipped is at least 1 and the skipped - 1
    // below cannot wrap.
    for (DxTexture* texture = set->used.Head(); texture; texture = set->used.Next(texture))
        if (UsedThisFrame(texture) && Budgeted(texture) && texture->skipped > set->detail)
            list.Add(texture);
    if (list.Count() > 1)
        qsort(list.Ptr(), list.Count(), sizeof(DxTexture*), CompareToRestore);
    for (DxTexture* texture : list) {
        uint64_t old = texture->bytes;
        uint64_t more = IDxTextureBytes(texture, texture->skipped - 1);
        // One level more takes about four times the bytes. A texture that would not fit is passed
        // over, as a smaller one further on may still fit.
        if (need - old + more >= budget - DX_MB)
            continue;
        // One restored texture per call, so the next frame's total shows the effect before another
        // is tried.
        if (IDxTextureSetSkip(texture, texture->skipped - 1))
            break;
    }
}

// Reads the size of a texture that is already loaded and never creates one. On false the outputs
// are left as they were.
bool IDxTextureGetDims(DxDeviceContext* context, DdiId id, uint32_t* width, uint32_t* height) {
    DxTextureSet* set = context->textures;
    if (!set || id >= set->array.Count() || !set->array[id])
        return false;
    *width = set->array[id]->width;
    *height = set->array[id]->height;
    return true;
}

// Hands out a surface for level 0 of a texture, creating the texture if needed. With readBack set
// on a render target it returns a system-memory copy, since the default pool surface itself cannot
// be read by the processor. On DDI_OK the caller owns one reference to the surface; on any error
// the surface is null, though format and size may already be filled in.
uint32_t IDxTextureGetSurface(DxDeviceContext* context, DdiId id, bool readBack, bool renderTargetOnly,
                              GrFormat* format, uint32_t* width, uint32_t* height, IDirect3DSurface9** surface) {
    *surface = nullptr;
    *format = GR_FORMATS;
    *width = *height = 0;
    DxTexture* texture = IDxTextureGet(context, id);
    if (!texture)
        return DDI_ERR_FAILED;
    *format = texture->format;
    *width = texture->width;
    *height = texture->height;
    bool renderTarget = texture->flags & DX_TEX_RENDER_TARGET;
    if (renderTargetOnly && !renderTarget)
        return DDI_ERR_FAILED;
    if (!texture->texture)
        return DDI_ERR_OUT_OF_VIDEO_MEMORY;
    ASSERT_TEXT(texture->type == DDI_TEXTURE_2D, "m_type == DDI_TEXTURE_2D");
    if (texture->type != DDI_TEXTURE_2D)
        return DDI_ERR_FAILED;
    auto* plain = (IDirect3DTexture9*)texture->texture;
    IDirect3DSurface9* level0 = nullptr;
    HRESULT result = plain->GetSurfaceLevel(0, &level0);
    if (FAILED(result) || !level0) {
        IDxReportFailure(result, __FILE__, __LINE__);
        return DDI_ERR_FAILED;
    }
    // Textures that are not render targets are managed, and their level can be locked directly, so
    // no copy is made.
    if (!readBack || !renderTarget) {
        *surface = level0;
        return DDI_OK;
    }
    // The copy's texture is created once and kept for later reads, so the next read of the same
    // texture writes over the pixels of an earlier one. Size and format must equal the source,
    // which GetRenderTargetData demands.
    if (!texture->staging &&
        FAILED(context->device->CreateTexture(texture->width, texture->height, 1, 0, s_d3dFormats[texture->format],
                                              D3DPOOL_SYSTEMMEM, &texture->staging, nullptr))) {
        texture->staging = nullptr;
        level0->Release();
        return DDI_ERR_OUT_OF_VIDEO_MEMORY;
    }
    IDirect3DSurface9* copy = nullptr;
    result = texture->staging->GetSurfaceLevel(0, &copy);
    if (SUCCEEDED(result))
        result = context->device->GetRenderTargetData(level0, copy);
    // Released on success and failure alike: from here on only the copy can be handed out.
    level0->Release();
    if (SUCCEEDED(result)) {
        *surface = copy;
        return DDI_OK;
    }
    if (copy)
        copy->Release();
    // A driver error is answered by asking for a reset, and the caller gets a code of its own for
    // it. A lost device also has its own code, so the caller can tell both from a plain failure.
    if (result == D3DERR_DRIVERINTERNALERROR) {
        IDxRequestReset(context);
        return DDI_ERR_RESET_REQUESTED;
    }
    if (result == D3DERR_DEVICELOST)
        return DDI_ERR_DEVICE_LOST;
    if (result != D3DERR_NOTAVAILABLE)
        IDxReportFailure(result, __FILE__, __LINE__);
    // No surface means no pixels: never a success.
    return DDI_ERR_FAILED;
}

// Prepares for a device reset, which Direct3D refuses while default-pool resources exist. The
// DxTexture objects stay in the table with a null device texture, and IDxTextureRestore finds them
// by that after the reset. Managed textures survive and are kept.
void IDxTextureReleaseDefault(DxDeviceContext* context) {
    DxTextureSet* set = context->textures;
    if (!set)
        return;
    // Every stage a reset clears, not only those of the last bind: a bound
    // default-pool texture would keep the reset from succeeding.
    for (uint32_t stage = 0; stage < DX_TEX_STAGES; ++stage) {
        if (context->device)
            context->device->SetTexture(stage, nullptr);
        set->bound[stage] = DDI_INVALID_ID;
    }
    set->boundCount = 0;
    for (DxTexture* texture = set->used.Head(); texture; texture = set->used.Next(texture)) {
        if (texture->pool == D3DPOOL_DEFAULT)
            ReleaseAs(&texture->texture);
        // Staging copies are made again when they are next needed.
        ReleaseAs(&texture->staging);
    }
}

namespace {

// Render targets first, then priority textures, then the largest. Render targets need default-pool
// memory, so they claim it before managed textures move in.
int CompareToRestoreFirst(const void* a, const void* b) {
    auto* x = *(DxTexture* const*)a;
    auto* y = *(DxTexture* const*)b;
    bool xt = x->flags & DX_TEX_RENDER_TARGET, yt = y->flags & DX_TEX_RENDER_TARGET;
    if (xt != yt)
        return xt ? -1 : 1;
    bool xp = x->flags & DX_TEX_PRIORITY, yp = y->flags & DX_TEX_PRIORITY;
    if (xp != yp)
        return xp ? -1 : 1;
    return x->bytes > y->bytes ? -1 : x->bytes < y->bytes ? 1 : 0;
}

}  // namespace

// Creates every texture again that has no device copy, both those released for the reset and those
// Direct3D refused earlier. The formats are checked first because a reset may change the display
// mode, and IDxTextureCreate picks from the new masks.
void IDxTextureRestore(DxDeviceContext* context) {
    IDxTextureCheckFormats(context);
    DxTextureSet* set = context->textures;
    TArray<DxTexture*> list;
    // Collected before anything is changed: destroying frees the entry being visited, and creating
    // links a new one at the tail, where a walk of the list would meet it again.
    for (DxTexture* texture = set->used.Head(); texture; texture = set->used.Next(texture))
        if (!texture->texture)
            list.Add(texture);
    if (list.Count() > 1)
        qsort(list.Ptr(), list.Count(), sizeof(DxTexture*), CompareToRestoreFirst);
    for (DxTexture* texture : list) {
        // Saved first, since the texture is freed before its id is used again. Pointers to the old
        // DxTexture held elsewhere are no longer valid.
        DdiId id = texture->id;
        IDxTextureDestroy(texture);
        IDxTextureCreate(context, id);
    }
}

// Frees all textures and the set itself. Until a new set exists, context->textures is null, which
// the lookups and binds test for.
void IDxTextureDestroyAll(DxDeviceContext* context) {
    DxTextureSet* set = context->textures;
    if (!set)
        return;
    IDxTextureUnbindAll(context);
    // Each destroy unlinks the head, so the loop moves on and ends with an empty list. The set
    // must outlive it, because IDxTextureDestroy reads it through the context.
    while (DxTexture* texture = set->used.Head())
        IDxTextureDestroy(texture);
    delete set;
    context->textures = nullptr;
}

// Starts over with an empty set. Unlike IDxTextureRestore it creates no textures; they come back
// one by one on their next use.
void IDxTextureResetAll(DxDeviceContext* context) {
    IDxTextureDestroyAll(context);
    context->textures = new DxTextureSet;
    // Asked for after the old textures are gone, so that the memory they held counts as available.
    if (context->device)
        context->textures->budget = context->device->GetAvailableTextureMem();
    IDxTextureCheckFormats(context);
}
