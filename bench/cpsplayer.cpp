// Player composition: a player composite made, its parts' textures drawn
// into the skin and armour textures and its geometry chosen, then released
// (the texture cache emptied with it, so every round decodes its files); and
// the half-size twin scaled up as a placeholder against the image library's
// own scaler alone.  Files of the sizes the game ships: 512 x 512 armour and
// 256 x 256 skin parts in DXT5.
#include "benchmodel.h"
#include "benchtime.h"

#include "base/rtl/file.h"
#include "engine/gr/grimage.h"
#include "tests/model/cpswriter.h"
#include "tests/model/mdlwriter.h"
#include "vx/char/chardata.h"
#include "vx/composite/cpsdata.h"
#include "vx/composite/cpsplayer.h"

#include <stdio.h>

namespace {

// The records and lists of WriteData and the appearance word of main must name the same
// profession, so all of them take it from here.
constexpr unsigned PROF = 2;
constexpr uint32_t SKELETON = 0x3000;
// Six parts fill 0x6000 to 0x6017; main puts its placeholder pair right behind them, at 0x6018.
constexpr uint32_t TEX = 0x6000;  // + 4 * part: armour, twin, skin, twin

// Writes one stream of one file. The handle is closed whether or not the write succeeds, and only
// then is the result returned.
bool Store(HArchive archive, uint32_t fileId, unsigned stream, const void* data, size_t bytes) {
    HFile file = FileOpenStream(archive, fileId, stream, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return false;
    bool ok = FileWrite(file, data, (uint32_t)bytes);
    HandleClose(file);
    return ok;
}

// DXT5 stores a 4 x 4 block in 16 bytes, one byte a pixel, so size * size bytes fill the single
// level exactly: 262,144 for 512. The multiplication wraps at 32 bits and its top byte is kept,
// which gives varied but repeatable blocks; callers pass different seeds so that files differ.
std::vector<uint8_t> Dds(uint32_t size, uint32_t seed) {
    const Coord2u dims = {size, size};
    uint8_t** bits = GrImageAlloc(GR_FORMAT_DXT5, dims, 1, nullptr);
    for (uint32_t i = 0; i < size * size; ++i)
        bits[0][i] = (uint8_t)((i + seed) * 2654435761u >> 24);
    GrImageBytes out;
    GrImageEncodeByName("dds", bits, nullptr, GR_FORMAT_DXT5, dims, 1, &out);
    GrImageFree(bits);
    return std::vector<uint8_t>(out.begin(), out.end());
}

// Only the skeleton and the textures go into the archive; the composite records are built in
// memory and parsed from there. Stops at the first file that can't be stored.
bool WriteData(HArchive archive) {
    mdlwriter::Bytes skeleton = mdlwriter::Build(mdlwriter::Model());
    if (!Store(archive, SKELETON, MDL_STREAM_EXPANDED, skeleton.data(), skeleton.size()))
        return false;
    cpswriter::File f;
    f.races = 1;
    // Record ids index this table: 1 is the skeleton's and 2 to 7 are the parts', so it must stay
    // larger than the highest id used below.
    f.records.resize(20);
    f.records[1] = cpswriter::MakeRecord(1, PROF, {{0, SKELETON}});
    f.List(0, PROF, 1) = {1};
    // Face, hair and four body parts, each with armour and skin textures.
    const unsigned types[] = {11, 13, 3, 4, 5, 6};
    for (unsigned n = 0; n < 6; ++n) {
        const uint32_t id = 2 + n, tex = TEX + 4 * n;
        // The record names the armour and skin files only; their twins are stored under the id
        // that follows each. For n = 2 tex is 0x6008: armour 0x6008 (512) with twin 0x6009 (256),
        // skin 0x600A (256) with twin 0x600B (128).
        f.records[id] = cpswriter::MakeRecord(types[n], PROF, {{0, 0x5000 + id}, {1, tex}, {3, tex + 2}});
        f.List(0, PROF, types[n]) = {(uint16_t)id};
        for (auto [file, size] : {std::pair<uint32_t, uint32_t>{tex, 512}, {tex + 1, 256}, {tex + 2, 256}, {tex + 3, 128}}) {
            std::vector<uint8_t> dds = Dds(size, file);
            if (!Store(archive, file, 0, dds.data(), dds.size()))
                return false;
        }
    }
    std::vector<uint8_t> bytes = f.Build();
    return CpsDataParse(bytes.data(), (uint32_t)bytes.size());
}

// Volatile, so the compiler must carry out each store and can't drop the results that the timed
// calls produce.
volatile uintptr_t s_sink;

}  // namespace

int main() {
    // The default archive belongs to the default property context.
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"bench-cpsplayer.dat";
    // A file left by a run that stopped early would otherwise bring its old contents into this
    // one.
    DeleteFileW(path.c_str());
    HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    if (!archive) {
        printf("no archive\n");
        return 0;
    }
    // CpsPlayerCreate and CpsTextureCacheGet are given no archive, so the default must be set
    // before they run.
    ArchiveSetDefault(archive);
    BenchModelSetup setup;
    if (BenchModelStart(&setup)) {
        if (!WriteData(archive)) {
            printf("data not written\n");
        } else {
            const uint32_t word = CharDataAppearanceReplace(0, CHAR_APPEARANCE_PROFESSION, PROF);
            static const float s_origin[3] = {0, 0, 0};
            for (unsigned resolution : {0u, 1u}) {
                double compose = BenchSecondsPerCall([&](unsigned) {
                    HModel model = nullptr;
                    HComposite c = CpsPlayerCreate(0, resolution, word, s_origin, &model, nullptr);
                    // Inside the timed call, so that work left pending by the creation counts
                    // towards the composition.
                    CpsPollPending();
                    s_sink = (uintptr_t)c;
                    // The model and the composite are separate handles and either may be null;
                    // both are released within the call, so that the next one starts afresh.
                    if (model)
                        HandleClose(model);
                    if (c)
                        HandleClose(c);
                });
                printf("player composition, %s resolution: %8.2f ms\n", resolution ? "half" : "full", compose * 1e3);
            }

            // The placeholder of a 512 x 512 file from its 256 x 256 twin.
            const uint32_t placeholder = TEX + 4 * 6;
            std::vector<uint8_t> twin = Dds(256, 7);
            Store(archive, placeholder + 1, 0, twin.data(), twin.size());
            double upscale = BenchSecondsPerCall([&](unsigned) {
                HGrTexture t = CpsTextureCacheGet(placeholder, CPS_REQUEST_FULL_OR_TWIN, nullptr);
                s_sink = (uintptr_t)t;
                if (t)
                    HandleClose(t);
                // Without this, later calls could be answered from the cache and no scaling would
                // be timed.
                CpsTextureCacheClear();
            });
            uint8_t** src = nullptr;
            GrFormat format = GR_FORMATS;
            Coord2u dims = {0, 0};
            // Decoded once outside the timing, so that the second figure holds the scaler's work
            // alone.
            GrImageLoadFromMemory((uint32_t)twin.size(), twin.data(), &src, nullptr, &format, &dims, nullptr);
            const Coord2u big = {dims.x * 2, dims.y * 2};
            uint8_t** dest = GrImageAlloc(format, big, 1, nullptr);
            // Stays 0 when either image is missing; the ratio is then printed as 0.0 instead of
            // being divided by zero.
            double resize = 0;
            if (src && dest)
                resize = BenchSecondsPerCall([&](unsigned) {
                    GrImageResize(dest, nullptr, format, big, src, nullptr, format, dims, 1.0f);
                    s_sink = dest[0][0];
                });
            printf("placeholder 256 -> 512 DXT5: %8.2f ms (the image library's scaler alone %8.2f ms, %.1fx)\n",
                   upscale * 1e3, resize * 1e3, resize > 0 ? upscale / resize : 0.0);
            GrImageFree(dest);
            GrImageFree(src);
        }
        CpsShutdown();
        CpsDataClear();
    }
    BenchModelEnd(&setup);
    // Unset before the handle is closed, so that the default never refers to a closed archive. The
    // deletion comes last because the file is in use until then.
    ArchiveSetDefault(nullptr);
    HandleClose(archive);
    DeleteFileW(path.c_str());
    return 0;
}
