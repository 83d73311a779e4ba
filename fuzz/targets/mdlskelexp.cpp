// Stored skeleton chunks (3001) from arbitrary bytes, with one animation file
// to merge: a 32-bit length, that many bytes of stored chunk, and the rest an
// expanded skeleton chunk (4001) standing for the model's animation file.
// Each part is an exact copy of its size.
#include "base/rtl/err.h"
#include "base/rtl/riff.h"
#include "engine/model/mdldecomp.h"
#include "engine/model/mdlfile.h"

#include <stdlib.h>
#include <string.h>

namespace {

const uint8_t* s_anim;
uint32_t       s_animBytes;

void GatherOne(MdlAnimGathering& g, const wchar_t*, HRiff, unsigned) {
    MdlAnimEntry* entry = new MdlAnimEntry;
    if (!MdlBloatCheckPartialSkeleton(s_anim, s_animBytes, entry) || !MdlBloatAdmitAnimEntry(g, entry, L"anim"))
        MdlBloatReleaseAnimEntry(entry);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 24))
        return 0;
    uint32_t storedBytes;
    memcpy(&storedBytes, data, 4);
    if (storedBytes > size - 4)
        storedBytes = (uint32_t)(size - 4);
    uint8_t* stored = (uint8_t*)malloc(storedBytes ? storedBytes : 1);
    memcpy(stored, data + 4, storedBytes);
    s_animBytes = (uint32_t)(size - 4 - storedBytes);
    uint8_t* anim = (uint8_t*)malloc(s_animBytes ? s_animBytes : 1);
    memcpy(anim, data + 4 + storedBytes, s_animBytes);
    s_anim = anim;

    // Any container stands for the source: the gathering reads the stand-in.
    HRiff source = RiffCreate(2);
    MdlBloatAnimFiles files;
    files.gather = GatherOne;
    TArray<uint8_t> out, cylinders;
    uint32_t classFlags = 0, cylinderCount = 0;
    int ok = MdlDecompExpandSkeleton(stored, stored + storedBytes, &out, L"fuzz", &classFlags, &cylinderCount, source,
                                     &cylinders, &files);
    if (ok && out.Count()) {
        // What expands walks as an expanded skeleton.
        MdlAnimEntry check;
        ASSERT_TEXT(MdlBloatCheckPartialSkeleton(out.Ptr(), out.Count(), &check), "an expanded skeleton walks");
    }
    HandleClose(source);
    free(stored);
    free(anim);
    return 0;
}
