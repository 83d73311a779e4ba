// Shared by the image-file tests: fixtures, decoding into guarded buffers and
// pixels as RGBA bytes (Pillow's order) for comparison.
#pragma once

#include "vxtest.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfile.h"

#include <windows.h>

#include <string>
#include <vector>

namespace imgfiletest {

// <build>/imgwrite: written files and the pixels they hold, for the check
// with Pillow after the program (written_pillow.py).
inline std::wstring WrittenDir() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path);
    // Cuts the program's path after its last separator. With no separator, npos + 1 wraps to 0 and
    // the result is a relative folder.
    dir = dir.substr(0, dir.find_last_of(L"\\/") + 1) + L"imgwrite\\";
    // The result is not looked at: from the second run on the folder is already there and the call
    // fails harmlessly. The returned path ends in a backslash, so callers append a file name
    // directly.
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

inline std::string Fixture(const char* name) {
    std::string path = std::string(VX_IMG_FILES) + "/" + name;
    // Widens the path char by char, which is right for ASCII paths.
    return TestReadFile(std::wstring(path.begin(), path.end()));
}

// The pointer belongs to s and holds while s lives unchanged. File data contains zero bytes, so
// the length must come from s.size().
inline const uint8_t* Bytes(const std::string& s) { return (const uint8_t*)s.data(); }

constexpr uint8_t GUARD = 0xA5;
// Must stay a multiple of 4, as the palette guard is counted in 32-bit entries: 64 / 4 = 16 of
// them.
constexpr size_t GUARD_BYTES = 64;

// Levels of an image in buffers of their exact size, each followed by guard
// bytes a reader must leave alone.
struct Decoded {
    // One past the last format, which stands for no format until Alloc runs.
    GrFormat format = GR_FORMATS;
    Coord2u dims = {};
    uint32_t levels = 0;
    std::vector<std::vector<uint8_t>> bufs;
    // Points into bufs. A copied Decoded would still point at the buffers of the first one, so
    // pass it by pointer.
    std::vector<uint8_t*> ptrs;
    uint32_t palette[256 + GUARD_BYTES / 4];

    // Appends without clearing, so call it once on a new object. Buffers are ordered by face and
    // then by level: level i of a face is at face * n + i. Level bytes and palette start out as
    // GUARD too, so what a reader fails to write shows up as 0xA5.
    void Alloc(GrFormat f, Coord2u d, uint32_t n, uint32_t faces = 1) {
        format = f, dims = d, levels = n;
        for (uint32_t face = 0; face < faces; ++face)
            for (uint32_t i = 0; i < n; ++i) {
                bufs.emplace_back(ImgCalcFormatLevelSize(f, d, i) + GUARD_BYTES, GUARD);
            }
        for (auto& b : bufs)
            ptrs.push_back(b.data());
        memset(palette, GUARD, sizeof(palette));
    }
    size_t LevelBytes(uint32_t i) const { return bufs[i].size() - GUARD_BYTES; }
    // Checks the 64 bytes after each level and the 16 entries after the palette. Alloc must have
    // run first, since the palette has no initial value.
    bool GuardsIntact() const {
        for (auto& b : bufs)
            for (size_t k = b.size() - GUARD_BYTES; k < b.size(); ++k)
                if (b[k] != GUARD)
                    return false;
        for (size_t k = 256; k < sizeof(palette) / 4; ++k)
            if (palette[k] != 0xA5A5A5A5u)
                return false;
        return true;
    }
};

// Runs the codec that accepts the bytes; false when none does.
inline bool Decode(const std::string& file, Decoded* out, const ImgFileCodec** codec = nullptr) {
    // The codec search also returns format, size and level count, which size the buffers before
    // read fills them. out must be new, as Alloc appends. The palette pointer is null for formats
    // without one, and true means that a codec was found.
    GrFormat f;
    Coord2u d;
    uint32_t n;
    const ImgFileCodec* c = ImgFileFindCodec(Bytes(file), (uint32_t)file.size(), &f, &d, &n);
    if (codec)
        *codec = c;
    if (!c)
        return false;
    out->Alloc(f, d, n);
    c->read(Bytes(file), (uint32_t)file.size(), f, d, n, out->ptrs.data(),
            (ImgFmtClassify(f) & IMG_FMT_PALETTED) ? out->palette : nullptr);
    return true;
}

// One level as RGBA bytes, top row first.
inline std::vector<uint8_t> ToRgba(GrFormat format, Coord2u dims, uint32_t level, const uint8_t* pixels,
                                   const uint32_t* palette) {
    // dims are those of level 0 while pixels points at the level itself; level serves just to work
    // out the size. For 37 x 21, level 2 is 9 x 5, and a side never drops below 1.
    Coord2u d = { dims.x >> level ? dims.x >> level : 1, dims.y >> level ? dims.y >> level : 1 };
    std::vector<uint32_t> argb((size_t)d.x * d.y);
    const uint32_t cls = ImgFmtClassify(format);
    if (cls & IMG_FMT_COMPRESSED) {
        unsigned alphaEnc = format == GR_FORMAT_DXT1 ? DXT_ALPHA_1BIT
                            : format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT3 ? DXT_ALPHA_EXPLICIT
                                                                                   : DXT_ALPHA_INTERPOLATED;
        unsigned blockBytes = format == GR_FORMAT_DXT1 ? 8 : 16;
        // Sides are rounded up to whole blocks, so 9 pixels take 3 blocks. A block yields 16
        // texels regardless, and those beyond the edge are dropped below.
        for (uint32_t by = 0; by < (d.y + 3) / 4; ++by)
            for (uint32_t bx = 0; bx < (d.x + 3) / 4; ++bx) {
                uint32_t px[16];
                DxtDecodeBlock(px, pixels + (by * ((d.x + 3) / 4) + bx) * blockBytes, alphaEnc, DXT_COLOR_STRAIGHT);
                for (uint32_t k = 0; k < 16; ++k) {
                    uint32_t x = bx * 4 + k % 4, y = by * 4 + k / 4;
                    if (x < d.x && y < d.y)
                        argb[(size_t)y * d.x + x] = px[k];
                }
            }
    } else {
        const uint32_t bpp = ImgFmtGetBitCount(format) / 8;
        for (size_t i = 0; i < argb.size(); ++i) {
            // Must be cleared for each pixel: memcpy fills just the low bpp bytes, and the rest
            // would otherwise be garbage in a 3-byte pixel or a palette index.
            uint32_t v = 0;
            memcpy(&v, pixels + i * bpp, bpp);
            argb[i] = format == GR_FORMAT_P8 ? palette[v] : ImgFmtConvertPixel(GR_FORMAT_ARGB8888, format, v);
        }
    }
    std::vector<uint8_t> rgba;
    for (uint32_t c : argb) {
        // ARGB 0x40112233 becomes the bytes 11 22 33 40, alpha last.
        rgba.push_back((uint8_t)(c >> 16));
        rgba.push_back((uint8_t)(c >> 8));
        rgba.push_back((uint8_t)c);
        rgba.push_back((uint8_t)(c >> 24));
    }
    return rgba;
}

}  // namespace imgfiletest
