// Textures: the end-of-frame texture work (file poll, queued modifications)
// with 500 textures pending: the worst and the mean frame until all are in.
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "engine/gr/grtexint.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgmem.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr uint32_t FILES = 400;      // pending texture files
constexpr uint32_t MODIFIED = 100;   // textures with queued adjustments
constexpr uint32_t FIRST_ID = 9000;

// Puts the archive beside the executable by keeping the module path up to and including its last
// slash. Without a slash find_last_of gives npos, npos + 1 wraps to 0, and the name is left
// relative to the current directory.
std::wstring BenchPath() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path);
    return p.substr(0, p.find_last_of(L"\\/") + 1) + L"bench_grtex.dat";
}

// Builds one texture in memory, encodes it as DDS and stores it in the archive under fileId. The
// seed's lowest bit picks the kind of texture, so consecutive ids alternate between the two.
void WriteTexture(HArchive archive, uint32_t fileId, uint32_t seed) {
    // Half of the files 128 x 128 ARGB (64 KB), half DXT1 256 x 256 with a chain.
    bool large = seed & 1;
    GrFormat format = large ? GR_FORMAT_DXT1 : GR_FORMAT_ARGB8888;
    Coord2u dims = large ? Coord2u{256, 256} : Coord2u{128, 128};
    // Nine levels take 256 down to 1: 256, 128, 64, 32, 16, 8, 4, 2, 1.
    uint32_t levels = large ? 9 : 1;
    uint8_t** bits = ImgMemAlloc(format, dims, levels, nullptr);
    for (uint32_t l = 0; l < levels; ++l) {
        uint32_t size = ImgCalcFormatLevelSize(format, dims, l);
        // The cast keeps the low byte, so the seed shifts the pattern: byte 1 is 31 for seed 0 and
        // 33 for seed 2.
        for (uint32_t i = 0; i < size; ++i)
            bits[l][i] = (uint8_t)(i * 31 + seed);
    }
    ImgFileBytes out;
    ImgFileFindWriter("dds")(bits, nullptr, format, dims, levels, &out);
    MemFree(bits);
    HFile file = FileOpenStream(archive, fileId, 0, FILE_OPEN_WRITE, nullptr);
    FileWrite(file, out.Ptr(), out.Count());
    HandleClose(file);
}

}  // namespace

int main() {
    std::wstring path = BenchPath();
    // Clears what an interrupted run may have left; the result is ignored because normally there
    // is no such file.
    DeleteFileW(path.c_str());
    HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    if (!archive) {
        printf("grtex: no archive\n");
        return 1;
    }
    ArchiveSetDefault(archive);  // on the default context
    // Flushing stays off while the 400 files are written and is turned on again before the first
    // texture is created.
    ArchiveSetFlushMode(archive, false);
    for (uint32_t i = 0; i < FILES; ++i)
        WriteTexture(archive, FIRST_ID + i, i);
    ArchiveSetFlushMode(archive, true);
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    // The previous context is kept so that it can be put back before the benchmark's own is
    // destroyed.
    PropContext* saved = PropContextGet();
    PropContextSet(context);

    std::vector<HGrTexture> textures;
    for (uint32_t i = 0; i < FILES; ++i) {
        wchar_t name[3];
        FileIdToPath(FIRST_ID + i, name);
        textures.push_back(GrTextureCreateFromFile(name, 0));
    }
    std::vector<HGrTexture> modified;
    for (uint32_t i = 0; i < MODIFIED; ++i) {
        uint8_t** bits = ImgMemAlloc(GR_FORMAT_ARGB8888, {128, 128}, 1, nullptr);
        memset(bits[0], (int)i, 128 * 128 * 4);
        // With GR_TEXTURE_TRANSFER_OWNERSHIP the texture takes over the pixel memory, so bits is
        // not freed here, unlike in WriteTexture.
        modified.push_back(GrTextureCreate(bits, GR_FORMAT_ARGB8888, {128, 128}, 1,
                                           GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_TRANSFER_OWNERSHIP));
        IGrTextureBudgetSpend(GR_TEXTURE_THROTTLE);  // every change queues
        GrTextureAdjust(modified.back(), 0.1f, 1.1f, 0.2f, 0.9f, 1.0f);
    }

    double worst = 0, total = 0;
    unsigned frames = 0;
    // Each round counts the loaded textures first, outside the timed part, and stops once all 500
    // are in. The frame cap ends the loop if some texture never loads.
    for (;;) {
        unsigned loaded = 0;
        for (HGrTexture t : textures)
            loaded += IGrTextureIsLoaded(IGrTextureFromHandle(t));
        for (HGrTexture t : modified)
            loaded += IGrTextureIsLoaded(IGrTextureFromHandle(t));
        if (loaded == FILES + MODIFIED || frames > 20000)
            break;
        // Only the three end-of-frame calls lie between the clock readings; the polling above and
        // the sleep below are left out of worst and total.
        auto start = std::chrono::steady_clock::now();
        IGrTextureFrame();
        IGrTextureCubeUpdateLoads();
        IGrTextureResetBudget();
        double ms = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1000;
        worst = ms > worst ? ms : worst;
        total += ms;
        ++frames;
        Sleep(1);  // the rest of a frame: the archive reads go on meanwhile
    }
    printf("end-of-frame texture work, %u files and %u adjustments pending: worst %.2f ms, mean %.3f ms over %u "
           "frames\n",
           FILES, MODIFIED, worst, frames ? total / frames : 0.0, frames);
    // Teardown runs backwards: textures first, then the context they were created under, then the
    // archive, whose file can be deleted only after its handle is closed.
    for (HGrTexture t : textures)
        HandleClose(t);
    for (HGrTexture t : modified)
        HandleClose(t);
    PropContextSet(saved);
    PropContextDestroy(context);
    ArchiveSetDefault(nullptr);
    HandleClose(archive);
    DeleteFileW(path.c_str());
    return 0;
}
