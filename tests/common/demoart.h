// The interface's art for the window tests: the textures of the demo
// manifest, the program's own content, drawn by the content tool's library
// (a test target using this links vxcontentlib and defines VX_DEMO_MANIFEST).
#pragma once

#include "tools/vxcontent/content.h"
#include "vxtest.h"

#include <stdint.h>

#include <string>
#include <vector>

// Stores every texture of the demo manifest in the archive; their ids are
// added to *ids when given.  The ground pictures (the map's terrain tiles
// and the world map's parchment and chunks, the slowest to make) only with
// grounds.
inline void TestStoreDemoArt(HArchive archive, std::vector<uint32_t>* ids = nullptr, bool grounds = false) {
    const std::string path = VX_DEMO_MANIFEST;
    const std::string text = TestReadFile(std::wstring(path.begin(), path.end()));
    ASSERT_FALSE(text.empty()) << path;
    ContentManifest manifest;
    std::string     error;
    ASSERT_TRUE(ContentParse("demo.vxm", text, &manifest, &error)) << error;
    for (const ContentEntry& entry : manifest.entries) {
        if (entry.kind != CONTENT_TEXTURE || entry.format == "tile" || (entry.art == "ground" && !grounds))
            continue;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ContentEntryBytes(entry, nullptr, nullptr, &bytes, &error)) << error;
        ASSERT_TRUE(TestArchiveStore(archive, entry.fileId, bytes.data(), bytes.size())) << entry.fileId;
        if (ids)
            ids->push_back(entry.fileId);
    }
}
