/*
 * Expands stored models. MdlBloat opens the stored container, MdlBloatChunks fills a main and a
 * second container from it, and both are saved to streams of the same archive file. A model whose
 * animation files are not there yet is noted in a shared, locked list, and when such a file is
 * expanded later, the waiting models go through MdlBloat again. A bad chunk is logged and left
 * empty while the rest goes on. Interface images are copied out to streams of their own, at the
 * latest when their texture is asked for.
 */
#include "engine/model/mdlbloat.h"

#include "base/rtl/oscrit.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmtlsrc.h"
#include "engine/model/mdldecomp.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlmat.h"

// What MdlBloat carries from one call to the next when the caller gives it a slot. A filled
// mainBytes means that the chunks have been expanded; wrote and failed together decide the result.
struct MdlBloatState {
    bool              started = false;
    uint32_t          type = 0;
    HRiff             source = nullptr;
    HRiff             mainDest = nullptr;
    HRiff             secondDest = nullptr;
    TArray<uint8_t>   mainBytes{256};
    TArray<uint8_t>   secondBytes{256};
    wchar_t           name[3] = {};
    bool              wrote = false;
    bool              failed = false;
};

namespace {

constexpr unsigned NAME_CHARS = 260;

// Models that named an animation file the archive did not have yet.
struct Waiter {
    uint32_t model, animFile;
};
// The lock guards both list and depth. One entry is one model waiting for one file, so a model
// with three missing files has three.
struct Waiting {
    CCritSect      lock;
    TArray<Waiter> list;
    unsigned       depth = 0;  // re-expansions running inside one another
};
Waiting& W() {
    static Waiting s_waiting;
    return s_waiting;
}
constexpr unsigned MAX_REEXPANSION_DEPTH = MDL_MAX_ANIM_DEPTH;

void NoteWaiting(uint32_t model, const TArray<uint32_t>& missing) {
    Waiting& w = W();
    CCritSectLock hold(w.lock);
    // Drops what the model waited for before, so the list holds its latest needs; an empty missing
    // just clears them. Going backwards, a removal cannot make the loop miss an entry.
    for (unsigned i = w.list.Count(); i--;)
        if (w.list[i].model == model)
            w.list.RemoveAt(i);
    for (uint32_t animFile : missing)
        w.list.Add({model, animFile});
}

// The models waiting for fileId, which has just been expanded, are expanded
// again with it.
void ReexpandWaiters(uint32_t fileId) {
    Waiting& w = W();
    // A copy, since MdlBloat below comes back through NoteWaiting, which changes the list. The
    // lock is held for the search and the depth count, but not during the expansion.
    TArray<uint32_t> models;
    {
        CCritSectLock hold(w.lock);
        // Expanding a waiter leads back here with the waiter's own id, so models that wait for one
        // another would go round without end. This return comes before ++w.depth, so nothing has
        // to be undone.
        if (w.depth >= MAX_REEXPANSION_DEPTH)
            return;
        for (unsigned i = w.list.Count(); i--;)
            if (w.list[i].animFile == fileId) {
                uint32_t model = w.list[i].model;
                bool listed = false;
                for (uint32_t m : models)
                    listed = listed || m == model;
                if (!listed)
                    models.Add(model);
            }
        ++w.depth;
    }
    for (uint32_t model : models) {
        HFile stored = FileOpenStream(nullptr, model, MDL_STREAM_STORED, FILE_OPEN_READ, nullptr);
        if (!stored)
            continue;
        uint32_t bytes = 0;
        const void* data = FileLock(stored, &bytes);
        // Without a state slot MdlBloat runs to its end in this one call and closes its container
        // before data is unlocked.
        if (data && bytes)
            MdlBloat(model, bytes, data, nullptr);
        FileUnlock(stored, data);
        HandleClose(stored);
    }
    CCritSectLock hold(w.lock);
    --w.depth;
}

// Stored chunks whose payload after a version word is copied.
void CopyVersioned(const wchar_t* name, HRiff source, HRiff dest, uint32_t from, uint32_t to, bool keepVersion,
                   int* ok) {
    uint32_t bytes = 0;
    const uint8_t* data = (const uint8_t*)RiffChunkLock(source, from, &bytes);
    // A missing chunk is no error: ok stays as it was and no destination chunk is made.
    if (!data)
        return;
    TArray<uint8_t>* out = RiffChunkWriteLock(dest, to);
    // Version 1 is the one accepted. A chunk of 20 bytes gives 16, or 20 again when the version is
    // kept.
    if (bytes >= 4 && MdlRead32(data) == 1) {
        if (keepVersion)
            MdlAppend32(out, 1);
        MdlAppend(out, data + 4, bytes - 4);
    } else {
        MdlBloatReportError(name, from, out, bytes, data, 0);
        *ok = 0;
    }
    RiffChunkWriteUnlock(dest, to);
    RiffChunkUnlock(source, from);
}

// The chunk is the version word 2, a count, and that many records of 16 bytes; three records need
// 8 + 48 = 56 bytes, and what lies beyond them is not copied. A chunk under 8 bytes is passed over
// without an error.
void ExpandPaths(const wchar_t* name, HRiff source, HRiff dest, int* ok) {
    uint32_t bytes = 0;
    const uint8_t* data = (const uint8_t*)RiffChunkLock(source, MDL_CHUNK_STORED_PATHS, &bytes);
    if (!data)
        return;
    if (bytes >= 8) {
        TArray<uint8_t>* out = RiffChunkWriteLock(dest, MDL_CHUNK_PATHS);
        uint32_t count = MdlRead32(data + 4);
        bool good = MdlRead32(data) == 2;
        if (good) {
            MdlAppend32(out, 2);
            MdlAppend32(out, count);
            if (count) {
                // Multiplied in 64 bits: a count of 0x10000000 would wrap to 0 in 32 bits and
                // pass. There are at least 8 bytes here, so the subtraction cannot wrap.
                good = (uint64_t)count * 16 <= bytes - 8;
                if (good)
                    MdlAppend(out, data + 8, 16ull * count);
            }
        }
        if (!good) {
            MdlBloatReportError(name, MDL_CHUNK_STORED_PATHS, out, bytes, data, 0);
            *ok = 0;
        }
        RiffChunkWriteUnlock(dest, MDL_CHUNK_PATHS);
    }
    RiffChunkUnlock(source, MDL_CHUNK_STORED_PATHS);
}

void ExpandHulls(const wchar_t* name, HRiff source, HRiff dest, int* ok) {
    uint32_t bytes = 0;
    const uint8_t* data = (const uint8_t*)RiffChunkLock(source, MDL_CHUNK_STORED_HULLS, &bytes);
    if (!data)
        return;
    if (bytes > 4) {
        TArray<uint8_t>* out = RiffChunkWriteLock(dest, MDL_CHUNK_HULLS);
        // Unlike in a path list, a count of 0 is an error here.
        bool good = bytes >= 8 && MdlRead32(data) == 1 && MdlRead32(data + 4);
        if (good) {
            uint32_t count = MdlRead32(data + 4);
            MdlAppend32(out, 1);
            MdlAppend32(out, count);
            MdlStoredCursor c{data + 8, data + bytes};
            for (uint32_t i = 0; i < count && good; ++i) {
                const uint8_t* head = c.Take(8);
                // Each hull is an 8-byte head whose second word counts the 16-byte items after it:
                // a count of 6 makes 8 + 96 = 104 bytes. The cursor just measures; the bytes are
                // copied in one piece once the whole list has proved to fit, without anything that
                // trails it.
                good = head && c.Take(16ull * MdlRead32(head + 4));
            }
            if (good)
                MdlAppend(out, data + 8, (uint64_t)(c.at - (data + 8)));
        }
        if (!good) {
            MdlBloatReportError(name, MDL_CHUNK_STORED_HULLS, out, bytes, data, 0);
            *ok = 0;
        }
        RiffChunkWriteUnlock(dest, MDL_CHUNK_HULLS);
    }
    RiffChunkUnlock(source, MDL_CHUNK_STORED_HULLS);
}

}  // namespace

// Gives the value for the log line. Each byte b is mixed in as b ^ (b << 2), then the sum moves up
// one bit: a first byte of 1 gives 5, which turns the seed into 0xA20B56F0 and, after the shift,
// 0x4416ADE0. No bytes give the seed itself.
uint32_t MdlBloatChecksum(const void* data, uint32_t size) {
    const uint8_t* p = (const uint8_t*)data;
    uint32_t h = 0xA20B56F5u;
    for (uint32_t i = 0; i < size; ++i) {
        uint32_t b = p[i];
        h ^= b ^ (b << 2);
        h <<= 1;
    }
    return h;
}

void MdlBloatReportError(const wchar_t* name, uint32_t chunkId, TArray<uint8_t>* dest, uint32_t size,
                         const void* data, uint32_t flags) {
    wchar_t display[NAME_CHARS];
    FileNameInit(name, display, NAME_CHARS);
    LogMsg(LOG_WARNING, "Model Decomp failed on '%S' chunk %u size %u flags %x", display, chunkId, size, flags);
    LogMsg(LOG_WARNING, "checksum %x", MdlBloatChecksum(data, data ? size : 0));
    // What was half written is thrown away, so the chunk ends up empty and not torn. The caller
    // still has to unlock it.
    if (dest)
        dest->Free();
}

// Returns 0 if a step failed, but a failure does not stop the rest, so the containers still get
// their other chunks. Geometry and skeleton come before the class chunk because their flags go
// into it, and the skeleton step takes cylinders and animFiles, which are written after it.
int MdlBloatChunks(const wchar_t* name, HRiff source, HRiff mainDest, HRiff secondDest,
                   MdlBloatAnimFiles* animFiles) {
    int ok = 1;
    uint32_t bytes = 0, geometryFlags = 0, skeletonFlags = 0, cylinderCount = 0;
    animFiles->gather = MdlBloatGatherAnimFiles;
    FileNameInit(name, animFiles->displayName, NAME_CHARS);
    const uint8_t* data = (const uint8_t*)RiffChunkLock(source, MDL_CHUNK_STORED_GEOMETRY, &bytes);
    TArray<uint8_t>* out = RiffChunkWriteLock(mainDest, MDL_CHUNK_GEOMETRY);
    if (!MdlDecompExpandGeometry(data, data + bytes, out, &geometryFlags)) {
        MdlBloatReportError(name, MDL_CHUNK_STORED_GEOMETRY, out, bytes, data, geometryFlags);
        ok = 0;
    }
    RiffChunkWriteUnlock(mainDest, MDL_CHUNK_GEOMETRY);
    if (data)
        RiffChunkUnlock(source, MDL_CHUNK_STORED_GEOMETRY);

    CopyVersioned(name, source, mainDest, MDL_CHUNK_STORED_TEXTURES, MDL_CHUNK_TEXTURES, false, &ok);
    CopyVersioned(name, source, mainDest, MDL_CHUNK_STORED_SOUNDS, MDL_CHUNK_SOUNDS, false, &ok);
    CopyVersioned(name, source, mainDest, MDL_CHUNK_STORED_MATERIALS, MDL_CHUNK_MATERIALS, false, &ok);
    CopyVersioned(name, source, mainDest, MDL_CHUNK_STORED_ATTACHMENTS, MDL_CHUNK_ATTACHMENTS, false, &ok);
    CopyVersioned(name, source, mainDest, MDL_CHUNK_STORED_DATA, MDL_CHUNK_STORED, true, &ok);

    TArray<uint8_t> cylinders;
    data = (const uint8_t*)RiffChunkLock(source, MDL_CHUNK_STORED_SKELETON, &bytes);
    out = RiffChunkWriteLock(mainDest, MDL_CHUNK_SKELETON);
    if (!MdlDecompExpandSkeleton(data, data + bytes, out, name, &skeletonFlags, &cylinderCount, source, &cylinders,
                                 animFiles)) {
        MdlBloatReportError(name, MDL_CHUNK_STORED_SKELETON, out, bytes, data, skeletonFlags);
        ok = 0;
    }
    RiffChunkWriteUnlock(mainDest, MDL_CHUNK_SKELETON);
    if (data)
        RiffChunkUnlock(source, MDL_CHUNK_STORED_SKELETON);
    if (animFiles->missing.Count()) {
        // Marked, so that a later session expands it again once they came.
        out = RiffChunkWriteLock(mainDest, MDL_CHUNK_ANIM_WAITING);
        // The count, then the ids: two missing files make 12 bytes.
        MdlAppend32(out, animFiles->missing.Count());
        MdlAppend(out, animFiles->missing.Ptr(), 4ull * animFiles->missing.Count());
        RiffChunkWriteUnlock(mainDest, MDL_CHUNK_ANIM_WAITING);
    }
    if (animFiles->count) {
        out = RiffChunkWriteLock(mainDest, MDL_CHUNK_LINEAGE);
        MdlAppend32(out, animFiles->count);
        MdlAppend(out, animFiles->names.Ptr(), animFiles->names.Count());
        RiffChunkWriteUnlock(mainDest, MDL_CHUNK_LINEAGE);
    }
    // The second container is optional; without it the flags and cylinders are dropped.
    if (!secondDest)
        return ok;

    out = RiffChunkWriteLock(secondDest, MDL_CHUNK_CLASS);
    uint32_t classWords[3] = {1, geometryFlags, skeletonFlags};
    MdlAppend(out, classWords, sizeof(classWords));
    RiffChunkWriteUnlock(secondDest, MDL_CHUNK_CLASS);
    ExpandPaths(name, source, secondDest, &ok);
    if (cylinders.Count() && cylinderCount) {
        out = RiffChunkWriteLock(secondDest, MDL_CHUNK_CYLINDERS);
        MdlAppend32(out, 1);
        MdlAppend32(out, cylinderCount);
        MdlAppend(out, cylinders.Ptr(), cylinders.Count());
        RiffChunkWriteUnlock(secondDest, MDL_CHUNK_CYLINDERS);
    }
    ExpandHulls(name, source, secondDest, &ok);
    return ok;
}

// The result says whether the model has an image, not whether it was written: a stream that cannot
// be opened is passed over. The image is looked for first, so a mask without an image is not
// unpacked.
uint32_t IMdlDecompWriteUiImpostor(uint32_t fileId, HRiff source) {
    const unsigned chunks[2] = {MDL_CHUNK_UI_IMPOSTOR, MDL_CHUNK_UI_IMPOSTOR_MASK};
    const unsigned streams[2] = {MDL_STREAM_UI_IMPOSTOR, MDL_STREAM_UI_IMPOSTOR_MASK};
    for (unsigned i = 0; i < 2; ++i) {
        uint32_t bytes = 0;
        const void* data = RiffChunkLock(source, chunks[i], &bytes);
        if (!data)
            return i;  // no image: 0; no mask: 1
        HFile file = FileOpenStream(nullptr, fileId, streams[i], FILE_OPEN_WRITE, nullptr);
        if (file) {
            FileWrite(file, data, bytes);
            HandleClose(file);
        }
        RiffChunkUnlock(source, chunks[i]);
    }
    return 1;
}

uint32_t IMdlDecompUnpackUiImpostor(uint32_t fileId) {
    HFile file = FileOpenStream(nullptr, fileId, MDL_STREAM_STORED, FILE_OPEN_READ, nullptr);
    if (!file)
        return 0;
    uint32_t bytes = 0, result = 0;
    const void* data = FileLock(file, &bytes);
    if (!data || !bytes) {
        LogMsg(LOG_WARNING, "IMdlDecompUnpackUiImpostor: unable to lock file %x", fileId);
    } else {
        // The type is asked first, so that bytes which are no container are not opened. The
        // container rests on the locked bytes and is closed before they are unlocked.
        HRiff riff = RiffGetType(bytes, data) != RIFF_TYPE_INVALID ? RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data)
                                                                  : nullptr;
        if (riff) {
            result = IMdlDecompWriteUiImpostor(fileId, riff);
            HandleClose(riff);
        }
    }
    if (data)
        FileUnlock(file, data);
    HandleClose(file);
    return result;
}

namespace {

// The interface texture of a UI impostor image chunk (MdlUiImageFind): a
// head that is short or wrong gives no texture and a log line; an image the
// loader does not recognise by content gives the white texture.  `name`
// says where the chunk came from.
HGrTexture UiImpostorTexture(const uint8_t* chunk, uint32_t chunkBytes, uint32_t flags, const wchar_t* name) {
    uint32_t imageBytes = 0;
    const uint8_t* image = MdlUiImageFind(chunk, chunkBytes, &imageBytes);
    if (!image) {
        LogMsg(LOG_WARNING, "MdlLoadUiImpostorTextures(): '%S' has a bad ui image head (%u bytes)", name, chunkBytes);
        return nullptr;
    }
    uint8_t** bits = nullptr;
    GrFormat format;
    Coord2u dims;
    uint32_t levels = 0;
    if (!GrImageLoadFromMemory(imageBytes, image, &bits, nullptr, &format, &dims, &levels))
        return IMdlTexCreateWhite(GR_TEXTURE_ENABLE_MODIFICATION);
    // The ownership flag hands bits over to the texture, so they are not freed here.
    return GrTextureCreate(bits, format, dims, levels, flags | GR_TEXTURE_TRANSFER_OWNERSHIP);
}

// The same from stream 1 of an archive file, which holds the chunk's bytes.
HGrTexture UiImpostorStreamTexture(uint32_t fileId, uint32_t flags) {
    HFile file = FileOpenStream(nullptr, fileId, MDL_STREAM_UI_IMPOSTOR, FILE_OPEN_READ, nullptr);
    if (!file)
        return nullptr;
    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    wchar_t name[16];
    // The width of 8 counts the 0x, so id 0x1234 reads 0x001234.
    StrPrintf(name, 16, L"%#08x", fileId);
    HGrTexture texture = UiImpostorTexture(data ? (const uint8_t*)data : nullptr, data ? bytes : 0, flags, name);
    if (data)
        FileUnlock(file, data);
    HandleClose(file);
    return texture;
}

}  // namespace

void MdlLoadUiImpostorTextures(const wchar_t* path, HGrTexture* texture, uint32_t textureFlags,
                               HGrTexture* maskTexture, uint32_t maskFlags) {
    // Both results are cleared first, so each early return below leaves null behind.
    if (texture)
        *texture = nullptr;
    if (maskTexture)
        *maskTexture = nullptr;
    if (!path)
        return;
    if (uint32_t fileId = ExtractArchiveFileId(path)) {
        // An image stream that is not there yet is made now from the stored stream; 0 means that
        // the model has no image or could not be read.
        if (!ArchiveFileExists(nullptr, fileId, MDL_STREAM_UI_IMPOSTOR) && !IMdlDecompUnpackUiImpostor(fileId))
            return;
        // Stream 1 is the chunk as stored, head and all: it is read as the
        // path road reads the chunk.  The mask is an image file as it is.
        if (texture)
            *texture = UiImpostorStreamTexture(fileId, textureFlags);
        if (maskTexture && ArchiveFileExists(nullptr, fileId, MDL_STREAM_UI_IMPOSTOR_MASK)) {
            wchar_t streamPath[4];
            FileIdToPath(fileId, MDL_STREAM_UI_IMPOSTOR_MASK, streamPath);
            *maskTexture = GrTextureCreateFromFile(streamPath, maskFlags);
        }
        return;
    }
    // A plain path gives the main texture alone; the mask stays null.
    if (!texture)
        return;
    HFile file = FileOpenPath(path, FILE_OPEN_READ, nullptr);
    if (!file)
        return;
    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    unsigned type = data ? RiffGetType(bytes, data) : RIFF_TYPE_INVALID;
    HRiff riff = type == MDL_CONTAINER_MODEL || type == MDL_CONTAINER_MODEL_UI
                     ? RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data)
                     : nullptr;
    uint32_t chunkBytes = 0;
    const uint8_t* chunk = riff ? (const uint8_t*)RiffChunkLock(riff, MDL_CHUNK_UI_IMPOSTOR, &chunkBytes) : nullptr;
    if (chunk) {
        *texture = UiImpostorTexture(chunk, chunkBytes, textureFlags, path);
        RiffChunkUnlock(riff, MDL_CHUNK_UI_IMPOSTOR);
    }
    if (riff)
        HandleClose(riff);
    if (data)
        FileUnlock(file, data);
    HandleClose(file);
}

// Without a slot the work is done in one call. With one, a model of type MDL_CONTAINER_MODEL_UI
// takes two: the first expands and writes the streams and leaves the state in the slot, the second
// writes the interface images and frees it. The container is opened in place, so data must stay
// valid until then. The result is 1 when both streams were written and no chunk failed.
uint32_t MdlBloat(uint32_t fileId, uint32_t dataBytes, const void* data, MdlBloatState** stateSlot) {
    MdlBloatState* state = stateSlot && *stateSlot ? *stateSlot : new MdlBloatState;
    if (stateSlot)
        *stateSlot = state;
    // Declared before the first goto, since C++ does not let a jump pass an initialisation.
    bool expandedNow = false;
    MdlBloatAnimFiles animFiles;
    if (!state->started) {
        state->started = true;
        state->type = data ? RiffGetType(dataBytes, data) : RIFF_TYPE_INVALID;
        if (state->type != MDL_CONTAINER_MODEL && state->type != MDL_CONTAINER_MODEL_UI)
            goto done;
        if (!fileId || fileId > FILE_ID_MAX)
            goto done;
        FileIdToPath(fileId, state->name);
        state->source = RiffOpen(RIFF_OPEN_IN_PLACE, dataBytes, data);
        if (!state->source)
            goto done;
        state->mainDest = RiffCreate(state->type);
        state->secondDest = RiffCreate(MDL_CONTAINER_MODEL);
    }
    if (!state->source)
        goto done;
    if (!state->mainBytes.Count()) {
        expandedNow = true;
        if (!MdlBloatChunks(state->name, state->source, state->mainDest, state->secondDest, &animFiles))
            state->failed = true;
        RiffSave(state->mainDest, &state->mainBytes);
        RiffSave(state->secondDest, &state->secondBytes);
        HFile main = FileOpenStream(nullptr, fileId, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
        HFile second = main ? FileOpenStream(nullptr, fileId, MDL_STREAM_COLLISION, FILE_OPEN_WRITE, nullptr) : nullptr;
        if (main && second) {
            state->wrote = FileWrite(main, state->mainBytes.Ptr(), state->mainBytes.Count()) &&
                           FileWrite(second, state->secondBytes.Ptr(), state->secondBytes.Count());
        } else {
            LogMsg(LOG_WARNING, "MdlBloat: the expanded streams of %#x cannot be written", fileId);
        }
        if (main)
            HandleClose(main);
        if (second)
            HandleClose(second);
        // Both files are closed by now, so the waiting models can read the new streams; a failed
        // chunk does not hold this back. NoteWaiting comes first, so that the list shows this
        // model's present needs before others are expanded.
        if (state->wrote) {
            NoteWaiting(fileId, animFiles.missing);
            ReexpandWaiters(fileId);
        }
    }
    // Ends the first of the two calls: the state stays in the slot with its containers open.
    if (stateSlot && expandedNow && state->type == MDL_CONTAINER_MODEL_UI)
        return state->wrote && !state->failed ? 1 : 0;
    if (state->type == MDL_CONTAINER_MODEL_UI)
        IMdlDecompWriteUiImpostor(fileId, state->source);

// The other ways out meet here, some before a container was opened, so each handle is checked.
done:
    if (state->mainDest)
        HandleClose(state->mainDest);
    if (state->secondDest)
        HandleClose(state->secondDest);
    if (state->source)
        HandleClose(state->source);
    bool wrote = state->wrote, failed = state->failed;
    delete state;
    // An emptied slot makes the next call start afresh instead of using the freed state.
    if (stateSlot)
        *stateSlot = nullptr;
    return wrote && !failed ? 1 : 0;
}
