// Vertex and index buffers: small allocations packed into shared 256 KB
// Direct3D buffers, large ones in buffers of their own; transient data
// rewritten every frame with one discarding lock, cached geoset data kept
// until the core releases the geoset.  Also fills the buffers of the two
// kinds of draw record (dynamic geometry and geosets), with processor
// skinning and back-to-front triangle sorting.
#include "base/rtl/mem.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/spare.h"
#include "engine/gr/dx9/dx9local.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grperf.h"

#include <string.h>

// Packs vertex and index data into Direct3D 9 buffers and turns draw records into allocations
// ready to bind. The two prepare functions allocate, lock, have the data written, unlock and
// return the allocations in a DxDrawGeometry; the set functions then select them on the device,
// skipping calls that would change nothing. The state hangs from one DxBufferAllocator per device
// context, created on first need. Transient and discarded allocations live until
// IDxBufferEndFrame, which also empties or destroys buffers and advances the frame number that
// locking depends on. IDxBufferReleaseAll tears it all down and must run outside a batch.
struct DxBuffer;

// One range inside a DxBuffer. The record can outlive its range: when the buffer is destroyed or
// emptied, `buffer` becomes null while the record stays in the allocator's lists, so a holder must
// test it before drawing.
struct DxBufferAlloc {
    TLink<DxBufferAlloc> bufferLink;
    DxBuffer* buffer;
    // BUFFER_GUARD_VALUE while the record is in use and DEAD_GUARD once it is freed, which lets
    // the assertions notice a stale pointer.
    uint32_t  guardValue;
    // Byte position in the buffer, kept a multiple of `stride` so that IDxBufferGetRange can
    // express it as a whole number of vertices or indices.
    uint32_t  offset;
    // Bytes charged to the buffer: `used` plus the alignment gap in front of it. With 100 bytes
    // already filled and a stride of 32, ten vertices get offset 128, used 320 and reserved 348.
    uint32_t  reserved;
    uint32_t  stride;
    uint32_t  used;
    // Direct3D vertex format, stored by the prepare functions after allocating. It stays zero for
    // index data, and the geoset cache asserts both cases.
    uint32_t  fvf;
    TLink<DxBufferAlloc> allLink;
    // Linked means that the next IDxBufferEndFrame frees the record, whether it was allocated as
    // transient or discarded later.
    TLink<DxBufferAlloc> transientLink;
};

// A finished buffer has exactly one of `index` and `vertex` set, and the code tells the kind by
// testing `vertex`.
struct DxBuffer {
    IDirect3DIndexBuffer9*  index = nullptr;
    IDirect3DVertexBuffer9* vertex = nullptr;
    // End of the space handed out so far. New ranges are appended here and the value only goes
    // back to zero as a whole, so the hole left by a single freed range is not reused.
    uint32_t filled = 0;
    // Bytes of ranges not yet freed. The difference from `filled` is waste, which
    // IDxBufferEndFrame weighs when it decides whether to empty a cached buffer.
    uint32_t live = 0;
    uint32_t transient = 0;
    uint32_t dedicated = 0;
    TLink<DxBuffer> listLink;
    // Puts the buffer in either the shared or the dedicated list of its kind; one link serves both
    // because a buffer is only ever in one of them.
    TLink<DxBuffer> classLink;
    uint32_t lastUsedFrame = 0;
    // Zero stands for never locked. Frame numbers start at 1 and skip 0 when they wrap, so the
    // first lock of a new transient buffer always counts as the first of its frame.
    uint32_t lastLockFrame = 0;
    uint32_t size = 0;
    TList<DxBufferAlloc> allocs{LinkOffsetOf(&DxBufferAlloc::bufferLink)};
};

namespace dx9buffer {

constexpr uint32_t DEAD_GUARD = 0xDEADBEEF;
constexpr uint32_t IDLE_FRAMES = 600;
// The bits 0x20000, 0x40000 and 0x80000 that IDxSortTriangles tells apart. With none of them set
// the indices keep the core's order and can be cached.
constexpr uint32_t SORT_MASK = 0xE0000;

// Cached vertices of one geoset. An all-zero entry is an empty one, which is why new entries can
// be made with memset. Only data left for the hardware to transform is stored, so `worldSpace` is
// false in a filled entry.
struct GeosetVb {
    DxBufferAlloc* vertex;
    uint32_t fvf;
    uint32_t worldSpace;
};
struct GeosetIb {
    DxBufferAlloc* index;
    // Number of vertices the draw refers to, kept with the indices so that a draw served wholly
    // from the cache need not ask the core again.
    uint32_t vertexCount;
};

}  // namespace dx9buffer

using namespace dx9buffer;

// Owns the buffers and allocation records of one device context. `all` holds each record and
// `buffers` each buffer, while the other lists are views for a purpose: freeing at frame end, or
// finding room by kind.
struct DxBufferAllocator {
    TList<DxBufferAlloc> all{LinkOffsetOf(&DxBufferAlloc::allLink)};
    TList<DxBufferAlloc> transient{LinkOffsetOf(&DxBufferAlloc::transientLink)};
    TList<DxBuffer> buffers{LinkOffsetOf(&DxBuffer::listLink)};
    // Indexed by the buffer kind. Only these shared buffers are searched for room; a dedicated one
    // is full from the moment it is made.
    TList<DxBuffer> classes[2] = {TList<DxBuffer>(LinkOffsetOf(&DxBuffer::classLink)),
                                  TList<DxBuffer>(LinkOffsetOf(&DxBuffer::classLink))};
    TList<DxBuffer> dedicated[2] = {TList<DxBuffer>(LinkOffsetOf(&DxBuffer::classLink)),
                                    TList<DxBuffer>(LinkOffsetOf(&DxBuffer::classLink))};
    uint32_t frame = 1;
    Spare pool;
    // The stream and indices set on the device (the draw's selection).
    DxBuffer* stream = nullptr;
    // Part of the remembered selection because one buffer can hold ranges of different strides,
    // and a new stride needs another SetStreamSource even when the buffer stays.
    uint32_t streamStride = 0;
    DxBuffer* indices = nullptr;
    // Both caches are indexed by geoset id and must grow together: IDxBufferReleaseGeoset checks
    // an id against vbCache alone and then indexes both.
    TArray<GeosetVb> vbCache{64};
    TArray<GeosetIb> ibCache{64};

    DxBufferAllocator() { SpareInit(&pool); }
    ~DxBufferAllocator() { SpareFreeAll(&pool); }
};

namespace dx9buffer {

// Process-wide scratch arrays of the triangle sort.
TArray<uint16_t> s_sortIndices{1024};
TArray<float> s_sortDepths{1024};
// A triangle with its sort key. Carrying the indices along lets the sort move whole records and
// overwrite the caller's array at the end.
struct SortTri {
    float    key;
    uint16_t i[3];
};
TArray<SortTri> s_sortTris{1024};
TArray<SortTri> s_sortScratch{1024};

// Farthest first; equal keys by their indices.
inline bool SortsBefore(const SortTri& x, const SortTri& y) {
    if (x.key > y.key)
        return true;
    if (x.key < y.key)
        return false;
    // Reached for equal keys and also for NaN, which fails both tests above. Triangles compare
    // equal only if their indices match, so for ordinary keys the result does not depend on the
    // starting order.
    if (x.i[0] != y.i[0])
        return x.i[0] < y.i[0];
    if (x.i[1] != y.i[1])
        return x.i[1] < y.i[1];
    return x.i[2] < y.i[2];
}

uint32_t s_lastLockFlags;
// Number of coming locks that DxBufferLock refuses before it reaches Direct3D, which exercises the
// failure paths of its callers.
uint32_t s_failLocks;

DxBufferAllocator* Allocator(DxDeviceContext* context) {
    if (!context->bufferAllocator)
        context->bufferAllocator = new DxBufferAllocator;
    return context->bufferAllocator;
}

// Cuts the allocations loose without freeing them. Their records may still be held by the geoset
// cache, which sees the null `buffer` on the next draw and fills the geoset again.
void DetachAll(DxBuffer* buffer) {
    while (DxBufferAlloc* alloc = buffer->allocs.Head()) {
        alloc->bufferLink.Unlink();
        alloc->buffer = nullptr;
    }
}

// Releases the Direct3D object and detaches the allocations first, so no record keeps a pointer to
// the deleted buffer.
void DestroyBuffer(DxBuffer* buffer) {
    if (buffer->vertex)
        buffer->vertex->Release();
    if (buffer->index)
        buffer->index->Release();
    DetachAll(buffer);
    delete buffer;  // unlinks both of its links
}

// Frees a record at once, so it is called only when no draw needs it any more: at frame end and on
// teardown. A null `buffer` is normal here and leaves just the record to recycle.
void FreeAlloc(DxBufferAllocator* a, DxBufferAlloc* alloc) {
    ASSERT_TEXT(alloc->guardValue == BUFFER_GUARD_VALUE, "alloc->guardValue == BUFFER_GUARD_VALUE");
    if (DxBuffer* buffer = alloc->buffer) {
        // An allocation as large as its buffer is the sole tenant, so the buffer goes with it.
        // Otherwise only `live` shrinks, stopping at zero because an unsigned wrap would make the
        // buffer look full of live data.
        if (alloc->reserved == buffer->size)
            DestroyBuffer(buffer);
        else
            buffer->live -= alloc->reserved < buffer->live ? alloc->reserved : buffer->live;
    }
    alloc->guardValue = DEAD_GUARD;
    alloc->bufferLink.Unlink();
    alloc->allLink.Unlink();
    alloc->transientLink.Unlink();
    alloc->~DxBufferAlloc();
    SpareFree(&a->pool, alloc);
}

// Makes a buffer and links it into `buffers`; the caller adds it to the shared or dedicated list
// and sets its fill counts. Returns null without a device or when no attempt succeeds.
DxBuffer* CreateBuffer(DxDeviceContext* context, DxBufferAllocator* a, uint32_t kind, uint32_t bytes,
                       bool transient) {
    IDirect3DDevice9* device = context->device;
    if (!device)
        return nullptr;
    DWORD usage = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
    if (context->softwareVertexProcessing)
        usage |= D3DUSAGE_SOFTWAREPROCESSING;
    auto* buffer = new DxBuffer;
    HRESULT result = E_FAIL;
    // Tries the default pool, then the default pool again after evicting managed resources, then
    // system memory. A driver internal error ends the attempts early, since it calls for a device
    // reset and not for more free memory.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt == 1)
            device->EvictManagedResources();
        D3DPOOL pool = attempt == 2 ? D3DPOOL_SYSTEMMEM : D3DPOOL_DEFAULT;
        if (kind == DX_BUFFER_VERTEX)
            result = device->CreateVertexBuffer(bytes, usage, 0, pool, &buffer->vertex, nullptr);
        else
            result = device->CreateIndexBuffer(bytes, usage, D3DFMT_INDEX16, pool, &buffer->index, nullptr);
        if (SUCCEEDED(result) || result == D3DERR_DRIVERINTERNALERROR)
            break;
    }
    if (FAILED(result)) {
        if (result == D3DERR_DRIVERINTERNALERROR)
            IDxRequestReset(context);
        LOG_AT(LOG_FAILURE, "No %s buffer of %u bytes (0x%x).", kind == DX_BUFFER_VERTEX ? "vertex" : "index", bytes,
               (unsigned)result);
        buffer->vertex = nullptr;
        buffer->index = nullptr;
        delete buffer;
        return nullptr;
    }
    buffer->size = bytes;
    buffer->transient = transient;
    buffer->lastUsedFrame = a->frame;
    a->buffers.LinkTail(buffer);
    return buffer;
}

uint32_t GroupOffset(uint32_t fvf) { return GrFvfGetOffset(fvf, GR_FVF_GROUP); }

// The largest group byte of the vertices: skinning must cover every vertex,
// not only the last one.
uint32_t MaxGroup(const void* vertices, uint32_t fvf, uint32_t count) {
    uint32_t stride = GrFvfGetVertexSize(fvf), at = GroupOffset(fvf), best = 0;
    const uint8_t* p = (const uint8_t*)vertices + at;
    for (uint32_t i = 0; i < count; ++i, p += stride)
        if (*p > best)
            best = *p;
    return best;
}

// A failed lock leaves nothing to draw from: the allocation goes at the end
// of the frame, and the item is not drawn.
void DropAlloc(DxDeviceContext* context, DxBufferAlloc** alloc) {
    if (*alloc)
        DxBufferDiscard(context, *alloc);
    *alloc = nullptr;
}

}  // namespace dx9buffer

// Reserves room for `count` elements and returns the record, or null for an empty or oversized
// request or when no buffer can be made. Nothing is written yet: the caller locks the range, fills
// it and unlocks it. `kind` indexes two-element arrays, so it must be one of the two buffer kinds.
DxBufferAlloc* DxBufferAllocate(DxDeviceContext* context, uint32_t kind, uint32_t stride, uint32_t count,
                                bool transient) {
    DxBufferAllocator* a = Allocator(context);
    // Multiplied in 64 bits, since 0x10000 times 0x10000 would wrap to 0 in 32 bits and pass as a
    // tiny request.
    uint64_t bytes64 = (uint64_t)stride * count;
    if (!stride || !count || bytes64 > 0x7FFFFFFF)
        return nullptr;
    uint32_t bytes = (uint32_t)bytes64;
    auto* alloc = new (SpareAlloc(&a->pool, sizeof(DxBufferAlloc), "DxBufferAlloc")) DxBufferAlloc;
    alloc->buffer = nullptr;
    alloc->guardValue = BUFFER_GUARD_VALUE;
    alloc->stride = stride;
    alloc->used = bytes;
    alloc->fvf = 0;
    alloc->offset = 0;
    alloc->reserved = 0;
    a->all.LinkTail(alloc);
    if (transient)
        a->transient.LinkTail(alloc);
    DxBuffer* buffer = nullptr;
    if (bytes < DX_BUFFER_DEDICATED) {
        for (DxBuffer* b = a->classes[kind].Head(); b; b = a->classes[kind].Next(b)) {
            // Transient and cached data never share a buffer: the discarding lock of the first
            // would throw away the contents of the second.
            if (b->transient != (uint32_t)transient)
                continue;
            // Rounds the start up to a multiple of this stride. With 100 bytes filled and a stride
            // of 32, the remainder is 4, the gap 28 and the offset 128.
            uint32_t rem = b->filled % stride;
            uint32_t gap = rem ? stride - rem : 0;
            if ((uint64_t)b->filled + gap + bytes <= b->size) {
                alloc->offset = b->filled + gap;
                alloc->reserved = bytes + gap;
                b->filled += bytes + gap;
                b->live += bytes + gap;
                buffer = b;
                break;
            }
        }
        // No shared buffer has room, so a new one starts with this range at offset 0, needing no
        // gap. It goes to the head of the list, where the next search looks first.
        if (!buffer && (buffer = CreateBuffer(context, a, kind, DX_BUFFER_CLASS_SIZE, transient)) != nullptr) {
            a->classes[kind].LinkHead(buffer);
            alloc->reserved = buffer->filled = buffer->live = bytes;
        }
    } else if ((buffer = CreateBuffer(context, a, kind, bytes, transient)) != nullptr) {
        buffer->dedicated = 1;
        a->dedicated[kind].LinkHead(buffer);
        alloc->reserved = buffer->filled = buffer->live = bytes;
    }
    // The record is already in the lists, so it must be unlinked before it goes back to the pool.
    if (!buffer) {
        alloc->guardValue = 0xDEADBEEF;
        alloc->allLink.Unlink();
        alloc->transientLink.Unlink();
        alloc->~DxBufferAlloc();
        SpareFree(&a->pool, alloc);
        return nullptr;
    }
    alloc->buffer = buffer;
    buffer->allocs.LinkTail(alloc);
    return alloc;
}

// Maps the bytes of one allocation for writing. Null means there is nothing to write to and no
// DxBufferUnlock is due; callers then drop the allocation.
void* DxBufferLock(DxDeviceContext* context, DxBufferAlloc* alloc) {
    ASSERT(alloc);
    DxBuffer* buffer = alloc ? alloc->buffer : nullptr;
    if (NEVER(!buffer))
        return nullptr;
    DxBufferAllocator* a = Allocator(context);
    // The first lock of a transient buffer in a frame discards, so the driver can supply fresh
    // memory while the device still reads last frame's. Later locks promise not to overwrite,
    // which keeps the ranges written earlier in the frame and holds because ranges are only
    // appended. Cached buffers always use the second form.
    DWORD flags = buffer->transient && buffer->lastLockFrame != a->frame ? D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK
                                                                          : D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
    if (context->adapter.compatFlags & COMPAT_NO_LOCK_HINTS)
        flags = 0;
    s_lastLockFlags = flags;
    if (s_failLocks) {
        --s_failLocks;
        return nullptr;
    }
    void* data = nullptr;
    HRESULT result = buffer->vertex ? buffer->vertex->Lock(alloc->offset, alloc->used, &data, flags)
                                    : buffer->index->Lock(alloc->offset, alloc->used, &data, flags);
    if (result == D3DERR_DRIVERINTERNALERROR)
        IDxRequestReset(context);
    if (FAILED(result) || !data)
        return nullptr;
    // Recorded only after success, so when the first lock of a frame fails, the next one still
    // discards.
    buffer->lastLockFrame = a->frame;
    return data;
}

void DxBufferUnlock(DxBufferAlloc* alloc) {
    ASSERT(alloc);
    DxBuffer* buffer = alloc ? alloc->buffer : nullptr;
    if (NEVER(!buffer))
        return;
    if (buffer->vertex)
        buffer->vertex->Unlock();
    else
        buffer->index->Unlock();
}

// Marks the buffer as used in this frame, which restarts the idle count that IDxBufferEndFrame
// checks.
void DxBufferTouch(DxDeviceContext* context, DxBufferAlloc* alloc) {
    if (NEVER(!alloc) || !alloc->buffer)
        return;
    DxBufferAllocator* a = Allocator(context);
    alloc->buffer->lastUsedFrame = a->frame;
    a->buffers.LinkTail(alloc->buffer);
}

// Queues an allocation for the end of the frame instead of freeing it now, because draws prepared
// earlier in the frame may still refer to it. Null and repeated calls do nothing, so a record is
// not queued twice.
void DxBufferDiscard(DxDeviceContext* context, DxBufferAlloc* alloc) {
    if (!alloc || alloc->transientLink.IsLinked())
        return;
    Allocator(context)->transient.LinkTail(alloc);
}

// Converts the byte range to elements: offset 128 and used 320 with stride 32 give first 4 and
// count 10. A draw needs `first` because IDxBufferSetStream binds the buffer from byte 0, not from
// the allocation.
void IDxBufferGetRange(const DxBufferAlloc* alloc, uint32_t* first, uint32_t* count) {
    ASSERT_TEXT(alloc->guardValue == BUFFER_GUARD_VALUE, "alloc->guardValue == BUFFER_GUARD_VALUE");
    ASSERT_TEXT((alloc->offset % alloc->stride) == 0, "(alloc->offset % alloc->stride) == 0");
    ASSERT_TEXT((alloc->used % alloc->stride) == 0, "(alloc->used % alloc->stride) == 0");
    *first = alloc->offset / alloc->stride;
    *count = alloc->used / alloc->stride;
}

uint32_t IDxBufferGetFvf(const DxBufferAlloc* alloc) { return alloc->fvf; }

uint32_t IDxBufferLastLockFlags() { return s_lastLockFlags; }
void     IDxBufferFailLocks(uint32_t count) { s_failLocks = count; }

uint32_t IDxBufferAllocCount(DxDeviceContext* context) {
    DxBufferAllocator* a = context->bufferAllocator;
    uint32_t n = 0;
    for (DxBufferAlloc* alloc = a ? a->all.Head() : nullptr; alloc; alloc = a->all.Next(alloc))
        ++n;
    return n;
}

uint32_t IDxBufferFrame(DxDeviceContext* context) {
    return context->bufferAllocator ? context->bufferAllocator->frame : 0;
}

// Returns the total number of buffers even when `capacity` is smaller, writing only the entries
// that fit, so a caller can learn the size it needs.
uint32_t IDxBufferList(DxDeviceContext* context, DxBufferInfo* out, uint32_t capacity) {
    DxBufferAllocator* a = context->bufferAllocator;
    uint32_t n = 0;
    for (DxBuffer* b = a ? a->buffers.Head() : nullptr; b; b = a->buffers.Next(b), ++n)
        if (n < capacity)
            out[n] = {b->vertex ? DX_BUFFER_VERTEX : DX_BUFFER_INDEX, b->transient, b->size, b->filled, b->live,
                      b->dedicated};
    return n;
}

uint32_t IDxBufferAllocInfo(const DxBufferAlloc* alloc, uint32_t* offset, uint32_t* reserved, bool* hasBuffer) {
    *offset = alloc->offset;
    *reserved = alloc->reserved;
    *hasBuffer = alloc->buffer != nullptr;
    return alloc->buffer ? alloc->buffer->size : 0;
}

// Selects the allocation's buffer as stream 0. The buffer is touched even if the device call is
// skipped, because a buffer that stays selected for many frames must not count as idle.
void IDxBufferSetStream(DxDeviceContext* context, DxBufferAlloc* alloc) {
    ASSERT_TEXT(alloc->guardValue == BUFFER_GUARD_VALUE, "alloc->guardValue == BUFFER_GUARD_VALUE");
    ASSERT_TEXT(context->bufferAllocator, "context->bufferAllocator");
    DxBufferTouch(context, alloc);
    DxBuffer* buffer = alloc->buffer;
    if (NEVER(!buffer))
        return;
    ASSERT_TEXT(buffer->vertex, "vertexBuffer->vertex");
    ASSERT_TEXT(alloc->fvf, "alloc->fvf");
    DxBufferAllocator* a = context->bufferAllocator;
    if (buffer->vertex && (buffer != a->stream || alloc->stride != a->streamStride)) {
        DX_CHECK(context->device->SetStreamSource(0, buffer->vertex, 0, alloc->stride));
        a->stream = buffer;
        a->streamStride = alloc->stride;
    }
}

// Counterpart of IDxBufferSetStream for indices. The format is fixed at 16 bits when the buffer is
// made, so comparing the buffer alone is enough.
void IDxBufferSetIndices(DxDeviceContext* context, DxBufferAlloc* alloc) {
    ASSERT_TEXT(alloc->guardValue == BUFFER_GUARD_VALUE, "alloc->guardValue == BUFFER_GUARD_VALUE");
    ASSERT_TEXT(context->bufferAllocator, "context->bufferAllocator");
    DxBufferTouch(context, alloc);
    DxBuffer* buffer = alloc->buffer;
    ASSERT_TEXT(buffer && buffer->index, "indexBuffer");
    if (!buffer || !buffer->index)
        return;
    DxBufferAllocator* a = context->bufferAllocator;
    if (buffer != a->indices) {
        DX_CHECK(context->device->SetIndices(buffer->index));
        a->indices = buffer;
    }
}

// Clears the device and the remembered selection together. Were only the device cleared, the next
// set call for the same buffer would be skipped and the draw would run without it.
void IDxBufferClearStream(DxDeviceContext* context) {
    if (context->device) {
        DX_CHECK(context->device->SetStreamSource(0, nullptr, 0, 0));
        DX_CHECK(context->device->SetIndices(nullptr));
    }
    if (DxBufferAllocator* a = context->bufferAllocator) {
        a->stream = nullptr;
        a->streamStride = 0;
        a->indices = nullptr;
    }
}

// Has the core write one item's geometry into transient buffers. `out` is cleared first and filled
// only at the end, so each early return leaves an item without vertices.
void IDxBufferPrepareDynamic(DxDeviceContext* context, const DdiCmdBatchDraw* draw, DxDrawGeometry* out) {
    *out = DxDrawGeometry{};
    Allocator(context);
    const DdiUpcallTable& up = g_dxUpcalls;
    if (!up.dynGetVertexFvf || !up.dynGetVertexCount || !up.dynGetIndexCount || !up.dynOutputVertices)
        return;
    uint32_t grfvf = up.dynGetVertexFvf(draw->geometry);
    uint32_t vertexCount = up.dynGetVertexCount(draw->geometry);
    uint32_t indexCount = up.dynGetIndexCount(draw->geometry);
    uint32_t fvf = grfvf ? IDxFvfFromGr(grfvf) : 0;
    if (NEVER(!fvf) || !vertexCount)
        return;
    DxBufferAlloc* vb = DxBufferAllocate(context, DX_BUFFER_VERTEX, GrFvfGetVertexSize(grfvf), vertexCount, true);
    if (!vb)
        return;
    vb->fvf = fvf;
    void* vertices = DxBufferLock(context, vb);
    uint32_t matrixCount = 0;
    const GrMatrix* matrices =
        up.modelGetTransforms ? up.modelGetTransforms(draw->model, draw->submodel, &matrixCount) : nullptr;
    DxBufferAlloc* ib = nullptr;
    void* indices = nullptr;
    if (indexCount && (ib = DxBufferAllocate(context, DX_BUFFER_INDEX, 2, indexCount, true)) != nullptr)
        indices = DxBufferLock(context, ib);
    bool worldSpace = false;
    // An item without indices is valid, but one that wants indices and got no memory for them is
    // not: writing only its vertices would leave an incomplete item.
    bool ready = vertices && (!indexCount || indices);
    if (ready)
        up.dynOutputVertices(vertexCount, vertices, grfvf, indexCount, (uint16_t*)indices, draw->geometry,
                             draw->transformState, matrices, &worldSpace, draw->materialFlags);
    if (vertices)
        DxBufferUnlock(vb);
    if (indices)
        DxBufferUnlock(ib);
    if (!ready) {
        // Nothing was written: the item is not drawn from uninitialised memory.
        DropAlloc(context, &vb);
        DropAlloc(context, &ib);
        return;
    }
    out->vertices = vb;
    out->indices = ib;
    out->vertexCount = vertexCount;
    out->worldSpace = worldSpace;
    out->fvf = fvf;
}

// Supplies a geoset from the cache where possible and fills whichever half is missing. The
// `materialFlags` parameter selects the vertex format, while draw->materialFlags selects the sort
// mode; bit 0x80000 occurs in both with different effects.
void IDxBufferPrepareGeoset(DxDeviceContext* context, uint32_t materialFlags, const DdiCmdBatchDraw* draw,
                            DxDrawGeometry* out) {
    *out = DxDrawGeometry{};
    DxBufferAllocator* a = Allocator(context);
    const DdiUpcallTable& up = g_dxUpcalls;
    DdiId id = draw->geometry;
    if (id >= 0x100000 || !up.geosetGetIndices || !up.geosetGetVertices)
        return;  // ids come from the core's tables and stay small
    // Grows both caches to hold this id and clears the new tail. The references below are taken
    // afterwards, because growing may move the arrays.
    if (a->vbCache.Count() <= id) {
        uint32_t old = a->vbCache.Count();
        a->vbCache.SetCount(id + 1);
        a->ibCache.SetCount(id + 1);
        memset(a->vbCache.Ptr() + old, 0, (id + 1 - old) * sizeof(GeosetVb));
        memset(a->ibCache.Ptr() + old, 0, (id + 1 - old) * sizeof(GeosetIb));
    }
    GeosetVb& vbEntry = a->vbCache[id];
    GeosetIb& ibEntry = a->ibCache[id];
    uint32_t sortMode = draw->materialFlags & SORT_MASK;

    DxBufferAlloc* vb = nullptr;
    if (vbEntry.vertex) {
        ASSERT_TEXT(vbEntry.vertex->guardValue == BUFFER_GUARD_VALUE, "vbAlloc->guardValue == BUFFER_GUARD_VALUE");
        ASSERT_TEXT(vbEntry.vertex->fvf != 0, "vbAlloc->fvf != 0");
        // The record survived but its buffer was destroyed for idleness or emptied at a frame end.
        // The record is dropped and the vertices are made again below.
        if (vbEntry.vertex->buffer) {
            vb = vbEntry.vertex;
            out->fvf = vbEntry.fvf;
            out->worldSpace = vbEntry.worldSpace;
        } else {
            DxBufferDiscard(context, vbEntry.vertex);
            vbEntry = GeosetVb{};
        }
    }
    DxBufferAlloc* ib = nullptr;
    if (ibEntry.index) {
        ASSERT_TEXT(ibEntry.index->guardValue == BUFFER_GUARD_VALUE, "ibAlloc->guardValue == BUFFER_GUARD_VALUE");
        ASSERT_TEXT(ibEntry.index->fvf == 0, "ibAlloc->fvf == 0");
        // A sorted draw cannot use cached indices, as their order depends on the view. The entry
        // is given up, and a later unsorted draw fills it again.
        if (ibEntry.index->buffer && !sortMode) {
            ib = ibEntry.index;
            out->vertexCount = ibEntry.vertexCount;
        } else {
            DxBufferDiscard(context, ibEntry.index);
            ibEntry = GeosetIb{};
        }
    }
    bool filledCache = false;
    // A geoset without indices never has a cached `ib`, so it passes through here on each draw to
    // learn its vertex count, even when its vertices are cached.
    if (!vb || !ib) {
        uint32_t indexCount = 0, drawVertices = 0, vertexCount = 0, srcFvf = 0;
        const uint16_t* indices = nullptr;
        const void* vertices = nullptr;
        if (!up.geosetGetIndices(id, &indexCount, &indices, &drawVertices) ||
            !up.geosetGetVertices(id, &vertexCount, &vertices, &srcFvf) || !vertices || !vertexCount)
            return;
        if (drawVertices > vertexCount)
            drawVertices = vertexCount;
        // Indices are the core's data but index our buffers: one past the
        // vertices of the draw would read outside them.
        for (uint32_t i = 0; i < indexCount; ++i)
            if (indices[i] >= drawVertices) {
                LOG_AT(LOG_FAILURE, "Geoset %u: index %u at %u reaches past its %u vertices.", id, indices[i], i,
                       drawVertices);
                return;
            }
        if (!vb) {
            uint32_t dest = srcFvf;
            if ((materialFlags & 0x80000) && !(dest & GR_FVF_DIFFUSE))
                dest |= GR_FVF_NORMAL;
            if (materialFlags & 0x100000)
                dest |= GR_FVF_NORMAL;
            if ((materialFlags & 0x200000) &&
                (!(srcFvf & GR_FVF_TANGENT_FRAME) || (srcFvf & GR_FVF_DIRECTIONS) == GR_FVF_DIRECTIONS))
                dest = (dest & ~GR_FVF_DIRECTIONS) | GR_FVF_TANGENT_FRAME;
            bool software = false;
            // Hardware skinning keeps the group byte only if each value is below maxBones. With
            // maxBones 40, a largest group of 39 stays in hardware and 40 sends the geoset to the
            // processor. The scan uses srcFvf because the vertices are still in their source
            // format.
            if ((dest & GR_FVF_GROUP) &&
                ((context->adapter.compatFlags & COMPAT_SOFTWARE_SKINNING) ||
                 MaxGroup(vertices, srcFvf, vertexCount) >= context->maxBones)) {
                dest &= ~GR_FVF_GROUP;
                software = true;
            }
            bool worldSpace = (srcFvf & GR_FVF_GROUP) && !(dest & GR_FVF_GROUP);
            uint32_t matrixCount = 0;
            const GrMatrix* matrices = nullptr;
            if (worldSpace) {
                ASSERT_TEXT(software, "dynamicVertices");
                if (up.modelGetTransforms)
                    matrices = up.modelGetTransforms(draw->model, draw->submodel, &matrixCount);
                software = true;
            }
            // Processor-skinned vertices hold for this draw's matrices only, so just the drawn
            // ones are converted, into a transient buffer. Otherwise the whole geoset is converted
            // once and cached.
            uint32_t count = software ? drawVertices : vertexCount;
            uint32_t fvf = IDxFvfFromGr(dest);
            DxBufferAlloc* fresh = count && fvf ? DxBufferAllocate(context, DX_BUFFER_VERTEX, GrFvfGetVertexSize(dest),
                                                                    count, software)
                                                : nullptr;
            if (fresh) {
                fresh->fvf = fvf;
                if (void* data = DxBufferLock(context, fresh)) {
                    GrFvfConvert(data, dest, vertices, srcFvf, count, matrices, matrixCount);
                    DxBufferUnlock(fresh);
                    vb = fresh;
                    out->fvf = fvf;
                    out->worldSpace = worldSpace;
                    if (!software) {
                        vbEntry = {fresh, fvf, (uint32_t)worldSpace};
                        filledCache = true;
                    }
                } else {
                    DropAlloc(context, &fresh);
                }
            }
        }
        if (!ib && indexCount) {
            const uint16_t* source = indices;
            bool sorted = false;
            // Sorting works on a copy, since the indices belong to the core. It needs at least two
            // triangles, hence six indices.
            if (sortMode && indexCount >= 6) {
                s_sortIndices.SetCount(indexCount);
                memcpy(s_sortIndices.Ptr(), indices, indexCount * sizeof(uint16_t));
                uint32_t planeCount = 0;
                const float(*planes)[4] = up.transformGetDepthPlanes
                                              ? up.transformGetDepthPlanes(draw->transformState, draw->model,
                                                                           draw->submodel, &planeCount)
                                              : nullptr;
                if (planes && planeCount) {
                    // Depths are computed for all source vertices. Each index was checked against
                    // drawVertices, which is at most vertexCount, so the lookups in the sort stay
                    // inside this array.
                    s_sortDepths.SetCount(vertexCount);
                    GrFvfComputeDepths(s_sortDepths.Ptr(), vertices, srcFvf, vertexCount, planes, planeCount);
                    IDxSortTriangles(s_sortIndices.Ptr(), indexCount, s_sortDepths.Ptr(), drawVertices, sortMode);
                }
                source = s_sortIndices.Ptr();
                sorted = true;
            } else if (sortMode) {
                sorted = true;
            }
            DxBufferAlloc* fresh = DxBufferAllocate(context, DX_BUFFER_INDEX, 2, indexCount, sorted);
            if (fresh) {
                if (void* data = DxBufferLock(context, fresh)) {
                    memcpy(data, source, indexCount * sizeof(uint16_t));
                    DxBufferUnlock(fresh);
                    ib = fresh;
                    if (!sorted) {
                        ibEntry = {fresh, drawVertices};
                        filledCache = true;
                    }
                } else {
                    DropAlloc(context, &fresh);
                }
            }
            out->vertexCount = drawVertices;
        } else if (!ib) {
            out->vertexCount = drawVertices;
        }
    }
    // Tells the core that this device now holds data for the geoset. Transient copies are not
    // reported, because they vanish at frame end by themselves.
    if (filledCache && up.idSetLoaded)
        up.idSetLoaded(context->id, DDI_ID_GEOMETRY, id);
    if (!vb) {
        // Without vertices the item draws nothing; indices made for it go.
        if (ib && ib != ibEntry.index)
            DropAlloc(context, &ib);
        return;
    }
    out->vertices = vb;
    out->indices = ib;
    if (up.perfCounterAdd)
        up.perfCounterAdd(out->worldSpace ? GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM : GR_COUNTER_VERTICES_HARDWARE_TRANSFORM,
                          vb->used / vb->stride);
}

// Reorders whole triangles in place so that the farthest come first. Returns false, with the
// indices untouched, if one of them is out of range or no sort bit is set. Uses shared scratch
// arrays, so two sorts must not run at once.
bool IDxSortTriangles(uint16_t* indices, uint32_t indexCount, const float* depths, uint32_t vertexCount,
                      uint32_t sortMode) {
    if (indexCount < 6)
        return true;
    for (uint32_t i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount)
            return false;
    int mode = sortMode & 0x20000 ? 0 : sortMode & 0x40000 ? 1 : sortMode & 0x80000 ? 2 : -1;
    if (NEVER(mode < 0))
        return false;
    // Indices left over after the last whole triangle stay where they are: eight indices give two
    // triangles, and the last two are not moved.
    uint32_t count = indexCount / 3;
    s_sortTris.SetCount(count);
    s_sortScratch.SetCount(count);
    SortTri* tris = s_sortTris.Ptr();
    for (uint32_t t = 0; t < count; ++t) {
        const uint16_t* v = indices + 3 * t;
        float a = depths[v[0]], b = depths[v[1]], c = depths[v[2]];
        // The key is the smallest, the summed or the largest corner depth. Depths 2, 5 and 9 give
        // 2, 16 or 9. The sum orders triangles as the average would, without a division.
        tris[t].key = mode == 0 ? (a < b ? (a < c ? a : c) : (b < c ? b : c))
                    : mode == 1 ? a + b + c
                                : (a > b ? (a > c ? a : c) : (b > c ? b : c));
        memcpy(tris[t].i, v, sizeof(tris[t].i));
    }
    // A bottom-up merge sort: runs of 16 by insertion first.  It needs no
    // strict weak order, so NaN keys cannot break it.
    constexpr uint32_t RUN = 16;
    for (uint32_t lo = 0; lo < count; lo += RUN) {
        uint32_t hi = lo + RUN < count ? lo + RUN : count;
        for (uint32_t i = lo + 1; i < hi; ++i) {
            SortTri x = tris[i];
            uint32_t j = i;
            while (j > lo && SortsBefore(x, tris[j - 1])) {
                tris[j] = tris[j - 1];
                --j;
            }
            tris[j] = x;
        }
    }
    SortTri* src = tris;
    SortTri* dst = s_sortScratch.Ptr();
    // Each pass merges neighbouring runs into the other array and doubles their length. Forty
    // triangles start as runs of 16, 16 and 8, become 32 and 8, then 40. A run without a partner
    // has mid equal to hi and is simply copied.
    for (uint32_t width = RUN; width < count; width *= 2) {
        for (uint32_t lo = 0; lo < count; lo += 2 * width) {
            uint32_t mid = lo + width < count ? lo + width : count;
            uint32_t hi = lo + 2 * width < count ? lo + 2 * width : count;
            uint32_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                dst[k++] = SortsBefore(src[j], src[i]) ? src[j++] : src[i++];
            while (i < mid)
                dst[k++] = src[i++];
            while (j < hi)
                dst[k++] = src[j++];
        }
        SortTri* t = src;
        src = dst;
        dst = t;
    }
    // The arrays swap after each pass, so the result is in `src`, which may be either the main
    // array or the scratch.
    tris = src;
    for (uint32_t t = 0; t < count; ++t)
        memcpy(indices + 3 * t, tris[t].i, sizeof(tris[t].i));
    return true;
}

// Closes the frame, after its draws have been issued. Allocations are freed before the buffers are
// examined, so that `live` already reflects this frame's discards when the emptying test reads it.
void IDxBufferEndFrame(DxDeviceContext* context) {
    DxBufferAllocator* a = context->bufferAllocator;
    if (!a)
        return;
    while (DxBufferAlloc* alloc = a->transient.Head())
        FreeAlloc(a, alloc);
    for (DxBuffer *b = a->buffers.Head(), *next; b; b = next) {
        next = a->buffers.Next(b);
        // Unsigned subtraction keeps the age right when the frame counter wraps. A buffer unused
        // for 600 frames stays and goes at 601. Its remembered selection is forgotten first, since
        // a later buffer could get the same address and be taken for already bound.
        if (a->frame - b->lastUsedFrame > IDLE_FRAMES) {
            if (a->stream == b)
                a->stream = nullptr;
            if (a->indices == b)
                a->indices = nullptr;
            DestroyBuffer(b);
        } else if (b->transient) {
            b->filled = b->live = 0;
        } else if (b->filled > b->size / 4 * 3 && b->live < b->size / 4) {
            DetachAll(b);
            b->filled = b->live = 0;
            void* data = nullptr;
            // Discards the old contents once, because later locks of this buffer promise not to
            // overwrite, and new ranges start again at offset 0 where the device may still be
            // reading.
            HRESULT result = b->vertex ? b->vertex->Lock(0, 0, &data, D3DLOCK_DISCARD)
                                       : b->index->Lock(0, 0, &data, D3DLOCK_DISCARD);
            if (SUCCEEDED(result)) {
                if (b->vertex)
                    b->vertex->Unlock();
                else
                    b->index->Unlock();
            }
        }
    }
    if (++a->frame == 0)
        a->frame = 1;
}

// Drops the cached data of a geoset the core gives up. The memory itself is freed at frame end,
// and clearing the entries now lets the same id be filled with new data straight away.
void IDxBufferReleaseGeoset(DxDeviceContext* context, DdiId geoset) {
    DxBufferAllocator* a = context ? context->bufferAllocator : nullptr;
    if (!a || geoset >= a->vbCache.Count())
        return;
    if (a->ibCache[geoset].index)
        DxBufferDiscard(context, a->ibCache[geoset].index);
    if (a->vbCache[geoset].vertex)
        DxBufferDiscard(context, a->vbCache[geoset].vertex);
    a->ibCache[geoset] = GeosetIb{};
    a->vbCache[geoset] = GeosetVb{};
}

// Frees the buffers and the allocator, for example before the device is reset or goes away. The
// geoset cache goes too, so allocation pointers held elsewhere are invalid afterwards; the next
// prepare call starts with a new allocator.
void IDxBufferReleaseAll(DxDeviceContext* context) {
    ASSERT_TEXT(!context->drawInBatch, "!context->drawInBatch");
    DxBufferAllocator* a = context->bufferAllocator;
    if (a) {
        if (context->device && (a->stream || a->indices)) {
            context->device->SetStreamSource(0, nullptr, 0, 0);
            context->device->SetIndices(nullptr);
        }
        // Buffers go before records: destroying a buffer nulls the `buffer` of its allocations, so
        // the FreeAlloc calls below only have records to recycle.
        while (DxBuffer* b = a->buffers.Head())
            DestroyBuffer(b);
        while (DxBufferAlloc* alloc = a->all.Head())
            FreeAlloc(a, alloc);
        delete a;
        context->bufferAllocator = nullptr;
    }
    IDxDrawForgetFvf(context);
}
