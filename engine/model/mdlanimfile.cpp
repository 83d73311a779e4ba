// The animation files a stored model names: found in the archive (or beside
// a model named by path), opened at their expanded skeletons and checked
// before their sequences are merged.
#include "engine/model/mdldecomp.h"

#include "base/rtl/ospath.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/gr/grmtlsrc.h"
#include "engine/model/mdlfile.h"

namespace {

constexpr unsigned NAME_CHARS = 260;

bool OpenAnimSkeleton(const wchar_t* path, MdlAnimEntry* entry, MdlBloatAnimFiles* files) {
    uint32_t fileId = ExtractArchiveFileId(path);
    if (fileId) {
        if (!ArchiveFileExists(nullptr, fileId, MDL_STREAM_EXPANDED)) {
            LogMsg(LOG_WARNING, "MdlBloat: unable to find anim file 0x%x", fileId);
            // Not here yet: the model is expanded again when it arrives.
            files->missing.Add(fileId);
            return false;
        }
        entry->file = FileOpenStream(nullptr, fileId, MDL_STREAM_EXPANDED, FILE_OPEN_READ, nullptr);
    } else {
        entry->file = FileOpenPath(path, FILE_OPEN_READ, nullptr);
        if (!entry->file)
            LogMsg(LOG_WARNING, "MdlBloat: unable to find anim file %S", path);
    }
    if (!entry->file)
        return false;
    uint32_t bytes = 0;
    entry->data = FileLock(entry->file, &bytes);
    if (!entry->data || !bytes) {
        LogMsg(LOG_WARNING, "MdlBloat: unable to lock file %x", fileId);
        return false;
    }
    unsigned type = RiffGetType(bytes, entry->data);
    if (type == MDL_CONTAINER_MODEL || type == MDL_CONTAINER_MODEL_UI)
        entry->riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, entry->data);
    if (!entry->riff) {
        LogMsg(LOG_WARNING, "failed to create riff");
        return false;
    }
    uint32_t chunkBytes = 0;
    const uint8_t* chunk = (const uint8_t*)RiffChunkLock(entry->riff, MDL_CHUNK_SKELETON, &chunkBytes);
    if (!chunk) {
        // An open container always holds its skeleton locked.
        HandleClose(entry->riff);
        entry->riff = nullptr;
        return false;
    }
    return MdlBloatCheckPartialSkeleton(chunk, chunkBytes, entry);
}

bool Named(const MdlAnimGathering& g, const wchar_t* path) {
    if (g.topName && !StrCmpI(path, g.topName))
        return true;
    for (const MdlAnimEntry* e : g.entries)
        if (!StrCmpI(path, e->name))
            return true;
    return false;
}

// The full name of an animation file: an archive id as it is, or a name
// relative to the naming file's folder that does not leave it (an archive
// file has no folder).
bool AnimPath(const wchar_t* fileName, const wchar_t* name, wchar_t* out) {
    if (ExtractArchiveFileId(name)) {
        StrCopy(out, name, NAME_CHARS);
        return true;
    }
    wchar_t folder[NAME_CHARS];
    if (!IGrMaterialFileNameIsSafe(name) || !PathIsRelative(name) || ExtractArchiveFileId(fileName) ||
        !PathRemoveFilename(folder, fileName, NAME_CHARS) || !folder[0])
        return false;
    return PathGetFullRelative(out, name, NAME_CHARS, folder) != 0;
}

// Only the top model's own list can name files by path, so the lineage list
// names every file as its list entry did.
void AddAnimFile(MdlAnimGathering& g, const wchar_t* fileName, const wchar_t* name, unsigned depth) {
    MdlAnimEntry* entry = new MdlAnimEntry;
    wchar_t display[NAME_CHARS];
    bool ok = AnimPath(fileName, name, entry->name) && !Named(g, entry->name) &&
              g.entries.Count() <= MDL_MAX_ANIM_FILES;
    FileNameInit(ok ? entry->name : name, display, NAME_CHARS);
    if (ok && !OpenAnimSkeleton(entry->name, entry, g.files)) {
        LogMsg(LOG_WARNING, "MdlBloat: Parse error");
        ok = false;
    }
    if (!ok || !MdlBloatAdmitAnimEntry(g, entry, name)) {
        LogMsg(LOG_WARNING, "failed to combine skeleton %S", display);
        MdlBloatReleaseAnimEntry(entry);
        return;
    }
    uint32_t fileId = ExtractArchiveFileId(entry->name);
    if (!fileId || depth + 1 >= MDL_MAX_ANIM_DEPTH)
        return;
    HFile stored = FileOpenStream(nullptr, fileId, MDL_STREAM_STORED, FILE_OPEN_READ, nullptr);
    if (!stored)
        return;
    uint32_t bytes = 0;
    const void* data = FileLock(stored, &bytes);
    HRiff riff = data && RiffGetType(bytes, data) != RIFF_TYPE_INVALID ? RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data)
                                                                      : nullptr;
    if (riff) {
        MdlBloatGatherAnimFiles(g, entry->name, riff, depth + 1);
        HandleClose(riff);
    }
    if (data)
        FileUnlock(stored, data);
    HandleClose(stored);
}

}  // namespace

void MdlBloatGatherAnimFiles(MdlAnimGathering& g, const wchar_t* fileName, HRiff container, unsigned depth) {
    uint32_t bytes = 0;
    const uint8_t* list = (const uint8_t*)RiffChunkLock(container, MDL_CHUNK_STORED_ANIM_FILES, &bytes);
    if (!list)
        return;
    if (bytes >= 8 && MdlRead32(list) == 1) {
        uint32_t count = MdlRead32(list + 4);
        uint64_t units = (bytes - 8) / 2, at = 0;
        for (uint32_t i = 0; i < count; ++i) {
            wchar_t name[NAME_CHARS];
            unsigned length = 0;
            bool ended = false;
            for (; at < units; ++at) {
                uint16_t unit = MdlRead16(list + 8 + 2 * at);
                if (!unit) {
                    ended = true;
                    ++at;
                    break;
                }
                if (length + 1 < NAME_CHARS)
                    name[length] = unit;
                ++length;
            }
            if (!ended)
                break;
            if (length >= NAME_CHARS) {
                LogMsg(LOG_WARNING, "MdlBloat: animation file name too long");
                continue;
            }
            name[length] = 0;
            AddAnimFile(g, fileName, name, depth);
        }
    }
    RiffChunkUnlock(container, MDL_CHUNK_STORED_ANIM_FILES);
}
