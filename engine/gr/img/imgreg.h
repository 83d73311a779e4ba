// Converter registries: blitters, colour adjusters, flippers, mip shrinkers
// and unpackers are static objects that file themselves, while the program's
// static initialisers run, in one registry per kind, keyed by their
// parameters.  The library's operations look them up by those parameters.
//
// A registry needs no constructor: it is constant-initialised and makes its
// hash table on the first add, so a converter finds it ready whatever the
// order of the initialisers.  The last converter of a kind to be destroyed at
// exit frees its table.  After start-up the registries are only read, from
// any thread, without locks.
//
// A key only picks the slot: a lookup compares every parameter, so parameter
// sets with equal keys are told apart.
//
//     class CMyShrinker : public ImgMipShrinker { ... };
//     static CMyShrinker s_shrinkRgb565(GR_FORMAT_RGB565);  // registers itself
//     const ImgMipShrinker* shrink = ImgMipShrinkerFind(GR_FORMAT_RGB565);
#pragma once

#include "base/rtl/hash.h"
#include "engine/gr/img/imgfmt.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

enum ImgConverterKind : unsigned {
    IMG_CONVERTER_BLITTER      = 0,
    IMG_CONVERTER_ADJUSTER     = 1,
    IMG_CONVERTER_FLIPPER      = 2,
    IMG_CONVERTER_MIP_SHRINKER = 3,
    IMG_CONVERTER_UNPACKER     = 4,
    IMG_CONVERTER_KINDS        = 5,
};

// Objects registered of a kind (after start-up: all of them).
unsigned    ImgConverterCount(ImgConverterKind kind);
// "blitters", "adjusters", "flippers", "mip shrinkers", "unpackers".
const char* ImgConverterKindName(ImgConverterKind kind);

// The registry itself, for the entries below.  Find returns the entry (its
// parameter words) whose key and `count` parameters equal the given ones.
void            ImgRegistryAdd(ImgConverterKind kind, uint32_t* entry, size_t linkOffset, uint32_t key);
void            ImgRegistryRelease(ImgConverterKind kind);
const uint32_t* ImgRegistryFind(ImgConverterKind kind, uint32_t key, const uint32_t* params, unsigned count);
// Every entry of a kind in registration order (null after the last).
const uint32_t* ImgRegistryNext(ImgConverterKind kind, const uint32_t* entry);

// A registered converter's parameters (its constructor arguments, in order)
// and its node in its kind's registry.
template <ImgConverterKind KIND, unsigned N> class TImgConverterEntry {
public:
    TImgConverterEntry(const TImgConverterEntry&) = delete;
    TImgConverterEntry& operator=(const TImgConverterEntry&) = delete;

    uint32_t Param(unsigned index) const { return m_params[index < N ? index : 0]; }

    // The entry with these parameters, or null.
    static const TImgConverterEntry* FindEntry(uint32_t key, const uint32_t (&params)[N]) {
        return (const TImgConverterEntry*)ImgRegistryFind(KIND, key, params, N);
    }
    static const TImgConverterEntry* NextEntry(const TImgConverterEntry* entry) {
        return (const TImgConverterEntry*)ImgRegistryNext(KIND, entry ? entry->m_params : nullptr);
    }

protected:
    TImgConverterEntry(const uint32_t (&params)[N], uint32_t key) {
        memcpy(m_params, params, sizeof(m_params));
        ImgRegistryAdd(KIND, m_params, offsetof(TImgConverterEntry, m_hashLink), key);
    }
    ~TImgConverterEntry() {
        m_hashLink.Unlink();
        ImgRegistryRelease(KIND);
    }

private:
    uint32_t  m_params[N];  // first: the registry compares them through the entry's address
    CHashLink m_hashLink;
};

// ---------------------------------------------------------------------------
// Colour adjusters (key: the format).  Adjust runs the 16.16 fixed-point
// colour matrix (rows blue, green, red; columns blue, green, red, offset)
// over one level whose rows have no gaps.
class CImgAdjuster : public TImgConverterEntry<IMG_CONVERTER_ADJUSTER, 1> {
public:
    explicit CImgAdjuster(GrFormat format) : TImgConverterEntry({ format }, format) {}
    GrFormat     Format() const { return (GrFormat)Param(0); }
    virtual void Adjust(uint8_t* levelBits, Coord2u levelDims, const int32_t (*fixedMatrix)[4]) const = 0;

protected:
    ~CImgAdjuster() = default;
};
const CImgAdjuster* ImgAdjustFind(GrFormat format);

// ---------------------------------------------------------------------------
// Flippers (key: (horizontal + vertical) ^ unit << 2 ^ (unit >= 8 ? high bit
// of unit : 0)).  The unit is the pixel size in bits (8, 16, 24, 32) or a
// block kind (IMG_FLIP_UNIT_*).  Flip mirrors one level in place; the pitch
// is bytes from one row (or row of blocks) to the next.
enum : uint32_t {
    IMG_FLIP_UNIT_DXT1 = 0,  // 8-byte colour blocks
    IMG_FLIP_UNIT_DXT3 = 1,  // DXT2, DXT3: explicit alpha
    IMG_FLIP_UNIT_DXT5 = 2,  // DXT4, DXT5, DXTL: interpolated alpha
    IMG_FLIP_UNIT_DXTA = 3,  // alpha blocks alone
};
class CImgFlipper : public TImgConverterEntry<IMG_CONVERTER_FLIPPER, 3> {
public:
    CImgFlipper(uint32_t unit, uint32_t horizontal, uint32_t vertical)
        : TImgConverterEntry({ unit, horizontal, vertical }, Key(unit, horizontal, vertical)) {}
    uint32_t Unit() const { return Param(0); }
    uint32_t Horizontal() const { return Param(1); }
    uint32_t Vertical() const { return Param(2); }
    virtual void Flip(uint8_t* levelBits, Coord2u dims, uint32_t pitch) const = 0;

    static uint32_t Key(uint32_t unit, uint32_t horizontal, uint32_t vertical);

protected:
    ~CImgFlipper() = default;
};
const CImgFlipper* ImgFlipFind(uint32_t unit, uint32_t horizontal, uint32_t vertical);

// ---------------------------------------------------------------------------
// Mip shrinkers (key: the format).  Each operation halves a level with a box
// filter: both dimensions, the width only (height 1) or the height only
// (width 1).  A pitch of 0 means packed rows.
class ImgMipShrinker : public TImgConverterEntry<IMG_CONVERTER_MIP_SHRINKER, 1> {
public:
    explicit ImgMipShrinker(GrFormat format) : TImgConverterEntry({ format }, format) {}
    GrFormat     Format() const { return (GrFormat)Param(0); }
    virtual void ShrinkXY(uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source,
                          uint32_t sourcePitch) const = 0;
    virtual void ShrinkX(uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source,
                         uint32_t sourcePitch) const = 0;
    virtual void ShrinkY(uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source,
                         uint32_t sourcePitch) const = 0;

protected:
    ~ImgMipShrinker() = default;
};
const ImgMipShrinker* ImgMipShrinkerFind(GrFormat format);

// ---------------------------------------------------------------------------
// Unpackers (key: format << 1 with a non-zero selector, else the format).
// Unpack stretches one half of the alpha range of a packed level over the
// whole range (selector 1: the lower half, 0: the upper half).
class CImgUnpacker : public TImgConverterEntry<IMG_CONVERTER_UNPACKER, 2> {
public:
    CImgUnpacker(GrFormat format, uint32_t selector)
        : TImgConverterEntry({ format, selector }, selector ? (uint32_t)format << 1 : (uint32_t)format) {}
    GrFormat     Format() const { return (GrFormat)Param(0); }
    uint32_t     Selector() const { return Param(1); }
    virtual void Unpack(uint8_t* levelBits, Coord2u levelDims) const = 0;

protected:
    ~CImgUnpacker() = default;
};
const CImgUnpacker* ImgUnpackFind(GrFormat format, uint32_t selector);
