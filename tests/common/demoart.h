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
// added to *ids when given.
inline void TestStoreDemoArt(HArchive archive, std::vector<uint32_t>* ids = nullptr) {
    const std::string path = VX_DEMO_MANIFEST;
    const std::string text = TestReadFile(std::wstring(path.begin(), path.end()));
    ASSERT_FALSE(text.empty()) << path;
    ContentManifest manifest;
    std::string     error;
    ASSERT_TRUE(ContentParse("demo.vxm", text, &manifest, &error)) << error;
    for (const ContentEntry& entry : manifest.entries) {
        // The map's terrain tiles are no interface art (and the slowest to make).
        if (entry.kind != CONTENT_TEXTURE || entry.format == "tile")
            continue;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ContentEntryBytes(entry, nullptr, nullptr, &bytes, &error)) << error;
        ASSERT_TRUE(TestArchiveStore(archive, entry.fileId, bytes.data(), bytes.size())) << entry.fileId;
        if (ids)
            ids->push_back(entry.fileId);
    }
}
