// The content tool's readers from arbitrary bytes.  Byte 0 even: the rest
// is manifest text; a manifest that parses has every profile section
// previewed as a form at three parent sizes, every profile entry written
// as profile text and read back, and every map's start points checked
// against its terrain and, for a map of one chunk, its heights made.  Byte 0 odd: bytes 1 and 2 split the rest
// into a staged range file and its coverage (little-endian length of the
// range), byte 3 is the cell height, byte 4 the number of characters from
// 0x21; the pair is checked as the tool checks the font tool's output.
#include "base/rtl/err.h"
#include "base/rtl/profile.h"
#include "engine/map/map.h"
#include "tools/vxcontent/content.h"

#include <stdint.h>
#include <string.h>

static void Map(const ContentMap& map) {
    ASSERT_TEXT(map.chunksX && map.chunksY && map.chunksX <= kContentMapMaxChunks && map.chunksY <= kContentMapMaxChunks,
                "a parsed map has its terrain");
    const MapRect rect = ContentMapRect(map);
    for (const auto& s : map.starts)
        ASSERT_TEXT(s.first > rect.x0 && s.first < rect.x1 && s.second > rect.y0 && s.second < rect.y1,
                    "a parsed map's start points lie on its terrain");
    if (map.chunksX * map.chunksY > 1)
        return;
    for (int32_t h : ContentMapHeights(map))
        ASSERT_TEXT(h % 16 == 0 && h >= -kContentMapMaxRise && h <= kContentMapMaxRise, "heights code exactly");
}

static void Manifest(const uint8_t* data, size_t size) {
    ContentManifest manifest;
    std::string error;
    if (!ContentParse("fuzz", std::string((const char*)data, size), &manifest, &error)) {
        ASSERT_TEXT(!error.empty(), "a refused manifest says why");
        return;
    }
    static const int32_t s_sizes[3][2] = {{1024, 768}, {1, 1}, {65535, 3}};
    for (const ContentEntry& entry : manifest.entries) {
        if (entry.kind == CONTENT_MAP)
            Map(entry.map);
        if (entry.kind != CONTENT_PROFILE)
            continue;
        for (const ContentProfileKey& key : entry.keys) {
            for (const auto& parent : s_sizes) {
                std::vector<ContentPlaced> placed;
                if (ContentPreviewForm(manifest, key.section, parent[0], parent[1], &placed, &error)) {
                    for (const ContentPlaced& p : placed)
                        ASSERT_TEXT(p.x0 <= p.x1 && p.y0 <= p.y1, "placed rectangles are never inverted");
                }
            }
        }
        std::vector<uint8_t> text = ContentProfileBytes(entry);
        ASSERT_TEXT(text.size() >= 2 && text[0] == 0xFF && text[1] == 0xFE, "profile text starts with its mark");
        HProfile profile = ProfileCreate();
        ProfileParseText(profile, (const wchar_t*)text.data(), (unsigned)(text.size() / 2));
        for (const ContentProfileKey& key : entry.keys)
            ProfileGetString(profile, ContentWide(key.section), ContentWide(key.key), nullptr, 0);
        HandleClose(profile);
    }
}

static void Range(const uint8_t* data, size_t size) {
    if (size < 5)
        return;
    size_t split = data[1] | (size_t)data[2] << 8;
    uint32_t cell = data[3], count = data[4];
    data += 5;
    size -= 5;
    if (split > size)
        split = size;
    std::vector<uint8_t> range(data, data + split), pixels(data + split, data + size);
    std::string error;
    if (!ContentRangeCheck(range, pixels, 0x21, 0x21 + count, cell, &error))
        ASSERT_TEXT(!error.empty(), "a refused range says why");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || size > 1 << 18)
        return 0;
    if (data[0] & 1)
        Range(data, size);
    else
        Manifest(data + 1, size - 1);
    return 0;
}
