// The demo's interface forms (archive file 96337), built by the content
// tool's library from the demo manifest, with the entries of a benchmark's
// own manifest text (art of its own), stored in its archive and the forms
// loaded.  The benchmark's cmake links vxcontentlib and defines
// VX_SOURCE_DIR.
#pragma once

#include "benchfigure.h"

#include "engine/frame/frplace.h"
#include "tools/vxcontent/content.h"

#include <stdio.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

constexpr uint32_t BENCH_FORMS_FILE = 96337;

inline bool BenchStoreDemoForms(HArchive archive, const std::string& own) {
    std::ifstream     in(VX_SOURCE_DIR "/content/demo/demo.vxm", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ContentManifest demo, ours;
    std::string     error;
    if (!ContentParse("demo", text.str(), &demo, &error) || !ContentParse("bench", own, &ours, &error)) {
        printf("forms: %s\n", error.c_str());
        return false;
    }
    for (const ContentEntry& e : demo.entries)
        if (e.kind == CONTENT_PROFILE && e.fileId == BENCH_FORMS_FILE)
            ours.entries.push_back(e);
    const ContentReadProc none = [](void*, bool, const std::string&, std::vector<uint8_t>*) { return false; };
    for (const ContentEntry& e : ours.entries) {
        std::vector<uint8_t> bytes;
        if (!ContentEntryBytes(e, none, nullptr, &bytes, &error) ||
            !BenchStoreFile(archive, e.fileId, bytes.data(), bytes.size())) {
            printf("forms: file %u: %s\n", e.fileId, error.c_str());
            return false;
        }
    }
    wchar_t path[4];
    FileIdToPath(BENCH_FORMS_FILE, path);
    FrameLoadForms(path);
    return true;
}
