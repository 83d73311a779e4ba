// The demo manifest's map (content/demo/demo.vxm), parsed by the content
// tool's library, for tests that need the demo's terrain.
#pragma once

#include "tools/vxcontent/content.h"
#include "vxtest.h"

#include <string>

// False, with the reason, when the manifest cannot be read or holds no map.
inline bool TestDemoMap(ContentManifest* manifest, const ContentMap** map, std::string* error) {
    const std::string source = VX_SOURCE_DIR "/content/demo/demo.vxm";
    if (!ContentParse("demo", TestReadFile(std::wstring(source.begin(), source.end())), manifest, error))
        return false;
    for (const ContentEntry& e : manifest->entries)
        if (e.kind == CONTENT_MAP)
            *map = &e.map;
    if (!*map)
        *error = "the demo manifest has no map";
    return *map != nullptr;
}
