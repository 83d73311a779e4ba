// The demo map (hill, steep mound, wall with a gap), built by the content
// tool's library from the demo manifest and loaded; the benchmark's cmake
// links vxcontentlib and defines VX_SOURCE_DIR.
#pragma once

#include "benchoutdir.h"

#include "engine/map/mapint.h"
#include "tools/vxcontent/content.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// False when the manifest, its map or the load fails; the expanded file is
// written under the benchmark's own output folder.
inline bool BenchLoadDemoMap(const wchar_t* bench) {
    std::ifstream in(VX_SOURCE_DIR "/content/demo/demo.vxm", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ContentManifest manifest;
    std::string error;
    if (!ContentParse("demo", text.str(), &manifest, &error))
        return false;
    for (const ContentEntry& e : manifest.entries) {
        if (e.kind != CONTENT_MAP)
            continue;
        std::vector<uint8_t> stripped;
        if (!ContentMapBytes(e.map, &stripped, &error))
            return false;
        std::vector<uint8_t> expanded;
        const bool ok = ContentMapExpand(stripped, &expanded);
        const std::wstring path = BenchOutDir(bench) + L"demo.map";
        std::ofstream out(std::string(path.begin(), path.end()), std::ios::binary);
        out.write((const char*)expanded.data(), (std::streamsize)expanded.size());
        out.close();
        return ok && MapLoad(path.c_str(), 0, nullptr, nullptr) == 1;
    }
    return false;
}
