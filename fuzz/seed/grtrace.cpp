// Device traces written by the trace writer: a frame's records (a clear, clip
// planes, a preload, a draw batch) and a device's creation.
#include "fuzz/seed/seed.h"
#include "engine/gr/grtrace.h"

#include <string.h>

#include <vector>

namespace {

// Builds two device traces as runs of records and saves each as a seed. Records gathers commands
// as 32-bit words, each command opening with its size in bytes and its code; GrTraceAppendRun then
// appends the gathered bytes to a trace, which Save writes out.
struct Records {
    std::vector<uint32_t> words;
    void Add(std::initializer_list<uint32_t> w) { words.insert(words.end(), w); }
};

void Save(const char* dir, const char* name, const TArray<uint8_t>& trace) {
    SeedWrite(dir, name, trace.Ptr(), trace.Count());
}

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);

    DdiCmdCreateDevice create = {};
    create.size = sizeof(create);
    create.kind = DDI_CMD_CREATE_DEVICE;
    TArray<uint8_t> created;
    GrTraceAppendRun(&created, 1, sizeof(create), &create);
    Records settings;
    settings.Add({12, DDI_CMD_APPLY_SETTINGS, 0xFFF7FFFFu});
    GrTraceAppendRun(&created, 1, (uint32_t)settings.words.size() * 4, settings.words.data());
    Save(dir, "create", created);

    Records frame;
    frame.Add({16, DDI_CMD_CLEAR, 3, 0xFF102030u});
    frame.Add({32, DDI_CMD_SET_CLIP_PLANES, 1, 1, 0, 0, 0x3F800000u, 0});
    frame.Add({16, DDI_CMD_PRELOAD, 1, 0x6});
    // The leading 16 covers only the batch's own head, while the fourth word counts the whole
    // batch: 16 for the head, 16 each for shader and collage, and 48 for the static draw added
    // next, 96 in all. Changing a nested record means changing this sum.
    frame.Add({16, DDI_CMD_DRAW_BATCH, 0, 16 + 16 + 16 + 48, 16, DDI_CMD_BATCH_SHADER, 3, 0, 16,
               DDI_CMD_BATCH_COLLAGE, 2, 0});
    frame.Add({48, DDI_CMD_BATCH_DRAW_STATIC, 4, 0, 5, 6, 0x3E0, 0xFFFFFFFFu, 0, 0, 0, 0});
    frame.Add({16, DDI_CMD_SET_RENDER_TARGET, 0xFFFFFFFFu, 1});
    TArray<uint8_t> trace;
    GrTraceAppendRun(&trace, 1, (uint32_t)frame.words.size() * 4, frame.words.data());
    Records present;  // with a query the writer leaves out
    present.Add({12, DDI_CMD_PRESENT, 0});
    GrTraceAppendRun(&trace, 1, 12, present.words.data());
    Save(dir, "frame", trace);
    return 0;
}
