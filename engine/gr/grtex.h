// Textures: two-dimensional textures (from memory, from files decoded lazily
// and shared by name, blank modifiable images, render targets), cube
// textures, and the modifications of modifiable textures (blits, copies,
// colour adjustment, unpacking, removal of the largest level).
//
// A texture handle ("grtx") names a small owner object; owners share the
// texture data, which the devices copy.  A modification first gives its
// texture data of its own (copy on write).  Everything runs on the thread of
// the interactive context.
//
// Failures: a bad argument or a handle that names no texture fails a check
// (the test programs assert; the program logs the check once) and the call
// answers null or does nothing; a file that cannot be read, is not an image
// or has bad dimensions is logged and leaves a 4 x 4 placeholder in place
// (the texture stays usable).  File
// names given by data name archive content, or a relative name under the
// program folder: a drive, a leading slash or a ".." is refused as not found.
#pragma once

#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/img/imgbltrect.h"
#include "engine/gr/img/imgfmt.h"

#include <stdint.h>

HANDLE_DECLARE(HGrTextureCube);

// Texture flags.
enum : uint32_t {
    GR_TEXTURE_TRANSFER_OWNERSHIP  = 0x1,      // creation: adopt the caller's image block; never stored
    GR_TEXTURE_BLIT_SOURCE         = 0x2,      // keep the memory copy (set with 0x40)
    GR_TEXTURE_CURSOR              = 0x4,      // hardware cursor, 32 x 32; single level
    GR_TEXTURE_DEVICE_SINGLE_LEVEL = 0x10,     // set with 0x20; for the devices
    GR_TEXTURE_SINGLE_LEVEL        = 0x20,     // no mip chain
    GR_TEXTURE_ENABLE_MODIFICATION = 0x40,     // contents may change after creation
    GR_TEXTURE_FORCE_MIP_LEVELS    = 0x100,    // keep the caller's level count
    GR_TEXTURE_TARGET_VARIANT      = 0x200,    // render target variant; for the devices
    DDI_TEXTURE_RENDER_TARGET      = 0x10000,  // no memory copy; single level
    DDI_TEXTURE_TRANSFER_DEVICE    = 0x20000,  // file textures: memory copy freed once the devices hold it
};

// Texture types.
enum : uint32_t {
    DDI_TEXTURE_2D   = 0,
    DDI_TEXTURE_CUBE = 2,
};

constexpr uint32_t GR_TEXTURE_CURSOR_CX = 32;
constexpr uint32_t GR_TEXTURE_CURSOR_CY = 32;
// Per-frame modification budget with the throttle on; off is unlimited.
constexpr uint32_t GR_TEXTURE_THROTTLE = 60;

// Two-dimensional textures.  `bits` is an image block of the image library
// (engine/gr/img/imgmem.h): with GR_TEXTURE_TRANSFER_OWNERSHIP the texture
// adopts it when it is exactly the block ImgMemAlloc gives for format, dims
// and levels; otherwise it is copied, and a block offered and refused is
// freed.  `levels` given are the levels the block holds; missing levels of
// the chain are generated.
HGrTexture GrTextureCreate(uint8_t** bits, GrFormat format, Coord2u dims, uint32_t levels, uint32_t flags);
// A modifiable texture without image; the first blit into it allocates one.
// levels is 0 (the full chain, or 1 with GR_TEXTURE_SINGLE_LEVEL) unless
// GR_TEXTURE_FORCE_MIP_LEVELS is set.
HGrTexture GrTextureCreateBlank(GrFormat format, Coord2u dims, uint32_t levels, uint32_t flags);
HGrTexture GrTextureCreateRenderTarget(Coord2u dims, bool withAlpha);
HGrTexture GrTextureCreateRenderTargetFormat(Coord2u dims, GrFormat format, bool variant);
void       GrTextureResizeRenderTarget(HGrTexture texture, Coord2u dims, GrFormat format);
// Decoded lazily: at the earliest by the poll ten frames after opening, at
// most about 64 KB of files a frame, or at once when a device or a caller
// needs the contents.  Openings of one name (without case) and one mip
// choice (GR_TEXTURE_SINGLE_LEVEL) share one texture data.
HGrTexture GrTextureCreateFromFile(const wchar_t* filename, uint32_t flags);
// The alpha (0 to 255) at uv of level min(level, levels - 1); completes the
// texture first.
uint32_t   GrTextureSampleAlpha(HGrTexture texture, Vec2 uv, uint32_t level);
void       GrTextureSetThrottle(bool on);
// A second handle: on a new owner of the same data when the texture is
// modifiable, else on the same owner.  Takes 2D and cube handles.
HGrTexture GrTextureClone(HandleRecord* texture);

// Modifications (modifiable 2D textures only).  Applied at once when the
// textures involved are ready, idle and the frame's budget allows; else
// queued and replayed in order at the end of a frame, or at once when the
// contents are needed.  Neutral adjustment: 0, 1, 0, 1, 1.
void GrTextureAdjust(HGrTexture texture, float brightness, float contrast, float hue, float saturation, float value);
// sourceRect in source level-`levelOffset`... pixels of level 0 of the
// source chain taken from levelOffset on; clipped to both images.
void GrTextureBlt(HGrTexture dest, Coord2u destPos, HGrTexture source, const ImgBltRect& sourceRect,
                  uint32_t levelOffset, uint32_t bltFlags);
void GrTextureCopy(HGrTexture dest, Coord2u destPos, HGrTexture source, uint32_t bltFlags);
void GrTextureRemoveLevel(HGrTexture texture, uint32_t notify);
// flag: IMG_UNPACK_UPPER or IMG_UNPACK_LOWER (engine/gr/img/imgsample.h).
void GrTextureUnpack(HGrTexture texture, uint32_t flag);

// Cube textures.  `bits` is a cube block of the image library
// (ImgMemAllocCube); faces must be square powers of two of at least 4.
HGrTextureCube GrTextureCubeCreate(uint8_t*** bits, GrFormat format, Coord2u dims, uint32_t levels, uint32_t flags);
// A DDS cube file, loaded in the background (about 64 KB a frame, each file
// looked at every 10 frames); the placeholder until then.
HGrTextureCube GrTextureCubeCreateFromFile(const wchar_t* filename, uint32_t flags);
