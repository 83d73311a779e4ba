// Entries into their stored bytes, and the archive around them.
#include "tools/vxcontent/content.h"

#include "base/rtl/exe/exemanager.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"
#include "engine/map/terrain/terrain.h"
#include "fuzz/targets/archivedisk.h"
#include "tests/model/ametwriter.h"
#include "tests/sound/mp3frames.h"
#include "tests/text/stringwriter.h"

#include <string.h>

namespace {

// Demo content stays small; the archive's own limit is far above this.
constexpr size_t kMaxEntryBytes = 64u << 20;

// The # flag puts 0x before the digits, so 500 reads "0x1f4"; zero prints as a bare "0". The
// longest result, 0xffffffff, takes 11 bytes with its terminator.
std::string Hex(uint32_t v) {
    char text[16];
    snprintf(text, sizeof(text), "%#x", v);
    return text;
}

bool Fail(const ContentEntry& entry, const std::string& what, std::string* error) {
    *error = "entry " + Hex(entry.fileId) + " (line " + std::to_string(entry.line) + "): " + what;
    return false;
}

// A terrain tile texture in the expanded form the terrain reads (the
// terrain's own expansion of a DXT3 image), so the client never rewrites
// the archive's copy on first use.
bool TileBytes(const ContentEntry& entry, const std::vector<uint32_t>& pixels, std::vector<uint8_t>* bytes,
               std::string* error) {
    const Coord2u dims = {entry.width, entry.height};
    uint8_t** argb = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    uint8_t** blocks = ImgMemAlloc(GR_FORMAT_DXT3, dims, 1, nullptr);
    // A failed allocation does not return here: it falls through to the shared clean-up, which
    // frees whichever of the two images was obtained.
    bool ok = argb && blocks;
    ImgFileBytes source;
    TArray<uint8_t> expanded;
    if (ok) {
        // ContentDrawArt sizes pixels to width * height, so this fills level 0 exactly: 256 x 256
        // texels are 262144 bytes.
        memcpy(argb[0], pixels.data(), pixels.size() * 4);
        // Starts at zero because a count still at zero after the conversion is taken as failure.
        unsigned passes = 0;
        ImgBltLevels(blocks, nullptr, GR_FORMAT_DXT3, nullptr, argb, nullptr, GR_FORMAT_ARGB8888, nullptr, dims, 1, 0,
                     &passes);
        // The order matters: the expansion reads the ATEX file that the write before it leaves in
        // source, and && stops the chain at the first step that fails.
        ok = passes && ImgAtexWrite(blocks, nullptr, GR_FORMAT_DXT3, dims, 1, &source) &&
             TerrainTextureBloat(source.Ptr(), source.Count(), &expanded);
    }
    if (argb)
        MemFree(argb);
    if (blocks)
        MemFree(blocks);
    if (!ok)
        return Fail(entry, "the terrain refused the tile texture", error);
    bytes->assign(expanded.Ptr(), expanded.Ptr() + expanded.Count());
    return true;
}

// A drawn texture through the program's image writers: TGA keeps level 0 in
// ARGB 8888; ATEX gets the whole mip chain in DXT5 (DXT1 with format=dxt1).
bool TextureBytes(const ContentEntry& entry, std::vector<uint8_t>* bytes, std::string* error) {
    std::vector<uint32_t> pixels;
    std::string why;
    // The art's message goes into a string of its own, because Fail then builds *error from it
    // with the entry's id and line in front.
    if (!ContentDrawArt(entry, &pixels, &why))
        return Fail(entry, why, error);
    Coord2u dims = {entry.width, entry.height};
    // Tiles branch off before anything is allocated here, since TileBytes obtains and frees its
    // own images.
    if (entry.format == "tile")
        return TileBytes(entry, pixels, bytes, error);
    bool atex = entry.format == "atex";
    uint32_t levels = atex ? ImgCalcLevelCount(dims) : 1;
    uint8_t** argb = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, levels, nullptr);
    if (!argb)
        return Fail(entry, "no memory for the image", error);
    // Only level 0 is filled here; for ATEX the smaller levels stay unset until ImgMipGenerate
    // derives them.
    memcpy(argb[0], pixels.data(), pixels.size() * 4);
    ImgFileBytes out;
    bool ok;
    if (!atex) {
        ok = ImgTgaWrite(argb, nullptr, GR_FORMAT_ARGB8888, dims, 1, &out);
    } else {
        const std::string* fmt = ContentParam(entry, "format");
        GrFormat format = fmt && *fmt == "dxt1" ? GR_FORMAT_DXT1 : GR_FORMAT_DXT5;
        // This is the format= parameter of the entry's line, apart from entry.format, which chose
        // the file type. Leaving it out gives DXT5; any other spelling is refused, and argb must
        // be freed before that return.
        if (fmt && *fmt != "dxt1" && *fmt != "dxt5") {
            MemFree(argb);
            return Fail(entry, "an ATEX texture is format=dxt1 or format=dxt5", error);
        }
        // Has to run before the block conversion below, which reads all the levels of argb.
        ImgMipGenerate(argb, GR_FORMAT_ARGB8888, dims, nullptr, 1, levels);
        uint8_t** blocks = ImgMemAlloc(format, dims, levels, nullptr);
        unsigned passes = 0;
        if (blocks)
            ImgBltLevels(blocks, nullptr, format, nullptr, argb, nullptr, GR_FORMAT_ARGB8888, nullptr, dims, levels,
                         0, &passes);
        ok = blocks && passes && ImgAtexWrite(blocks, nullptr, format, dims, levels, &out);
        if (blocks)
            MemFree(blocks);
    }
    MemFree(argb);
    if (!ok)
        return Fail(entry, "the image writer refused the texture", error);
    bytes->assign(out.Ptr(), out.Ptr() + out.Count());
    return true;
}

// Only the .rng file is stored. The .pix file serves to check it, so a range that does not decode
// to the font tool's pixels stops the build. On failure bytes may already hold the .rng data.
bool RangeBytes(const ContentEntry& entry, ContentReadProc read, void* user, std::vector<uint8_t>* bytes,
                std::string* error) {
    std::vector<uint8_t> pixels;
    if (!read(user, true, entry.path + ".rng", bytes) || !read(user, true, entry.path + ".pix", &pixels))
        return Fail(entry, "the font tool's files for '" + entry.path + "' are missing (stage the fonts first)", error);
    std::string why;
    if (!ContentRangeCheck(*bytes, pixels, entry.first, entry.term, entry.cellHeight, &why))
        return Fail(entry, why, error);
    return true;
}

}  // namespace

// Fills bytes from empty by the entry's kind. After a false return the contents are not to be
// used, as a reader or check may have failed partway.
bool ContentEntryBytes(const ContentEntry& entry, ContentReadProc read, void* user, std::vector<uint8_t>* bytes,
                       std::string* error) {
    bytes->clear();
    switch (entry.kind) {
    case CONTENT_FILE:
        if (!read(user, entry.staged, entry.path, bytes))
            return Fail(entry, "cannot read '" + entry.path + "'", error);
        return true;
    case CONTENT_STRINGS: {
        std::vector<std::string> records;
        for (const ContentText& s : entry.strings)
            records.push_back(StringRecordPlain(ContentWide(s)));
        std::string file = StringFileOf(records);
        bytes->assign(file.begin(), file.end());
        return true;
    }
    case CONTENT_RANGE:
        return RangeBytes(entry, read, user, bytes, error);
    case CONTENT_TEXTURE:
        return TextureBytes(entry, bytes, error);
    case CONTENT_PROFILE:
        *bytes = ContentProfileBytes(entry);
        return true;
    case CONTENT_MAP: {
        std::string why;
        if (!ContentMapBytes(entry.map, bytes, &why))
            return Fail(entry, why, error);
        return true;
    }
    case CONTENT_MODEL:
        *bytes = ContentModelBytes(entry.model);
        return true;
    case CONTENT_SILENCE: {
        // Mono layer III frames at 32 kbit/s and 44.1 kHz whose granules code
        // no samples: 1152 samples of silence each.
        mp3frames::FrameParams frame;
        frame.bitrateIndex = 1;
        frame.mode = 3;
        const std::string one = mp3frames::MakeFrame(frame);
        // Both sides count samples times 1000, which avoids a division and rounds up to whole
        // frames: 1000 ms gives 44100000 against 1152000 a frame, so 39 frames. Zero milliseconds
        // gives no frames. The 64-bit product matters beyond about 97 seconds, where 32 bits would
        // overflow.
        for (uint64_t done = 0; done < (uint64_t)entry.milliseconds * 44100; done += 1152 * 1000)
            bytes->insert(bytes->end(), one.begin(), one.end());
        return true;
    }
    case CONTENT_EFFECTS:
        *bytes = ametwriter::Table().Build();
        return true;
    case CONTENT_FIGURE: {
        std::string why;
        if (!ContentFigureBytes(entry.figure, bytes, &why))
            return Fail(entry, why, error);
        return true;
    }
    }
    // Every case above returns, so only a kind outside the enum gets here.
    return Fail(entry, "unknown kind", error);
}

// Stops at the first entry that fails, but still settles and closes the context before returning.
// *archive is assigned only on success.
bool ContentBuildArchive(const ContentManifest& manifest, ContentReadProc read, void* user,
                         std::vector<uint8_t>* archive, std::string* error) {
    // The archive context over an image in memory: completions are delivered
    // in order by Pump, so the layout never depends on timing.
    ArchiveDisk disk;
    ArchiveCtx* ctx = disk.Open(true, nullptr);
    if (!ctx) {
        *error = "the archive context did not open";
        return false;
    }
    disk.Pump(ctx);
    // Flush mode stays off while the entries are written and is turned on again once after the
    // loop.
    ArchiveCtxSetFlushMode(ctx, false);
    bool ok = true;
    for (const ContentEntry& entry : manifest.entries) {
        std::vector<uint8_t> bytes;
        if (!(ok = ContentEntryBytes(entry, read, user, &bytes, error)))
            break;
        // Checked before the size is narrowed to 32 bits below; exactly 64 MiB still passes.
        if (bytes.size() > kMaxEntryBytes) {
            ok = Fail(entry, "too large for one stream", error);
            break;
        }
        TArray<uint8_t> stored;
        uint32_t extra = 0;
        ExeArchiveStoredForm(bytes.data(), (uint32_t)bytes.size(), 0, &stored, &extra);
        // The stored form and its extra value come from the same call and must be written
        // together. The pump that follows runs while stored is still in scope.
        ArchiveCtxWriteStream(ctx, entry.fileId, ContentEntryStream(entry), stored.Ptr(), stored.Count(), extra);
        disk.Pump(ctx);
    }
    ArchiveCtxSetFlushMode(ctx, true);
    disk.Pump(ctx);
    // Read after the last pump, so it reflects the final flush, and before the close, which ends
    // the use of ctx.
    ArchiveWriteStats stats = ArchiveCtxGetWriteStats(ctx);
    uint64_t end = ArchiveCtxClose(ctx);
    // Tested only when the entries succeeded, so an entry's own message is not overwritten.
    if (ok && !stats.settled) {
        *error = "the archive did not commit";
        ok = false;
    }
    if (!ok)
        return false;
    // The close reports where the archive ends; image bytes past that point are cut off so they do
    // not reach the output.
    if (end < disk.image.Count())
        disk.image.SetCount((unsigned)end);
    archive->assign(disk.image.Ptr(), disk.image.Ptr() + disk.image.Count());
    return true;
}
