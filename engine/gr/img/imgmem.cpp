/*
 * Builds, resizes and checks the single heap blocks that hold an image's mip levels. A block
 * starts with a table of level pointers, may continue with a palette, and ends with the pixels,
 * smallest level first and level 0 last. LayoutCalc sizes this arrangement and ImgMemPlaceLevels
 * writes the pointers; both walk the levels the same way and have to stay in step. Null entries
 * after the last level mark the chain's end, which resizing relies on to count levels. A cube is
 * one block too: a table of face pointers followed by six such images without palettes.
 */
#include "engine/gr/img/imgmem.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"

// Above its layout, a caller's block may carry this much of the heap's slack.
static const uint64_t s_validateSlack = 4096;
// Kept in 64 bits so that products with slot and face counts are computed in 64 bits as well.
static const uint64_t s_pointer = sizeof(uint8_t*);

namespace {

// Part sizes in 64 bits, so a hostile or huge request cannot wrap.
struct Layout {
    // The parts in the order they lie in the block; levelBytes includes the padding between
    // levels.
    uint64_t tableBytes;
    uint64_t paletteBytes;
    uint64_t levelBytes;
    uint64_t Total() const { return tableBytes + paletteBytes + levelBytes; }
};

}  // namespace

// Rounds the end of a level up to a multiple of 4: a 1-byte level at offset 100 puts the next one
// at 104.
static uint64_t NextLevelOffset(uint64_t offset, uint64_t size) { return (offset + size + 3) & ~(uint64_t)3; }

// False when a level is refused or the block reaches MAX_ALLOC.
static bool LayoutCalc(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels, uint64_t slots,
                       bool withPalette, Layout* layout) {
    layout->tableBytes = slots * s_pointer;
    layout->paletteBytes = withPalette ? IMG_PALETTE_BYTES : 0;
    uint64_t start = layout->tableBytes + layout->paletteBytes;
    uint64_t offset = start;
    // Runs from the smallest level to level 0. A 4 x 4 image of 32 bits per pixel with 3 levels
    // and 12 slots of 4 bytes has level 2 at 48, level 1 at 52, level 0 at 68, and ends at 132.
    for (uint32_t l = levels; l-- > 0;) {
        uint64_t size = ImgCalcLevelBytes(bitCount, blockSize, dims, l);
        // Both terms are bounded before they are added, so the 64-bit sum cannot wrap however many
        // levels follow.
        if (size >= MAX_ALLOC || offset >= MAX_ALLOC)
            return false;
        offset = NextLevelOffset(offset, size);
    }
    layout->levelBytes = offset - start;
    return offset < MAX_ALLOC;
}

// Zero or too many levels means the full chain. For 8 x 8, whose chain has 4 levels, a request of
// 0 or 9 gives 4 and a request of 2 gives 2.
static uint32_t ChainLevels(Coord2u dims, uint32_t requested) {
    uint32_t full = ImgCalcLevelCount(dims);
    return requested && requested < full ? requested : full;
}

static void CheckBlockSize(Coord2u blockSize) {
    ASSERT(MathIsPow2(blockSize.x));
    ASSERT(MathIsPow2(blockSize.y));
}

// Leaves at least five spare entries, for the end mark and for growing in place: 3 levels get 12
// slots, 8 levels get 13.
uint32_t ImgMemLevelSlots(uint32_t levels) { return levels + 5 > 12 ? levels + 5 : 12; }

bool ImgMemCalcLayout(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels, uint32_t levelSlots,
                      bool withPalette, uint32_t* tableBytes, uint32_t* paletteBytes, uint32_t* levelBytes) {
    // At least one slot must remain for the null entry that ends the chain.
    ASSERT(levelSlots > levels);
    Layout layout;
    if (!LayoutCalc(bitCount, blockSize, dims, levels, levelSlots, withPalette, &layout)) {
        *tableBytes = *paletteBytes = *levelBytes = 0;
        return false;
    }
    *tableBytes = (uint32_t)layout.tableBytes;
    *paletteBytes = (uint32_t)layout.paletteBytes;
    *levelBytes = (uint32_t)layout.levelBytes;
    return true;
}

// Offsets count from the table itself, so the same code serves a plain image and one face of a
// cube. The caller must have sized the memory with the same arguments through LayoutCalc.
void ImgMemPlaceLevels(uint8_t** block, uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels,
                       uint32_t levelSlots, uint32_t firstLevelOffset) {
    ASSERT(block);
    uint64_t offset = firstLevelOffset;
    for (uint32_t l = levels; l-- > 0;) {
        block[l] = (uint8_t*)block + offset;
        offset = NextLevelOffset(offset, ImgCalcLevelBytes(bitCount, blockSize, dims, l));
    }
    // Every spare slot is cleared, not just the first: LevelsMatch rejects a table with anything
    // else in them.
    for (uint32_t i = levels; i < levelSlots; ++i)
        block[i] = nullptr;
}

static void LogRefused(const char* what, uint32_t bitCount, Coord2u dims, uint32_t levels) {
    LogMsg(LOG_WARNING, "%s(): %ux%u image of %u bits per pixel and %u levels does not fit in memory", what, dims.x,
           dims.y, bitCount, levels);
}

uint8_t** ImgMemAllocBits(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels, uint32_t** palette) {
    CheckBlockSize(blockSize);
    levels = ChainLevels(dims, levels);
    ASSERT(levels);
    uint32_t slots = ImgMemLevelSlots(levels);
    // Cleared before the allocation, so the caller sees null if it fails.
    if (palette)
        *palette = nullptr;
    Layout layout;
    void* memory = nullptr;
    // Passing a palette pointer is what reserves the palette's room. The allocation may fail and
    // return null, which is logged like an impossible layout.
    if (LayoutCalc(bitCount, blockSize, dims, levels, slots, palette != nullptr, &layout))
        memory = MEM_ALLOC((size_t)layout.Total(), MEM_FLAG_MAY_FAIL);
    if (!memory) {
        LogRefused("ImgMemAlloc", bitCount, dims, levels);
        return nullptr;
    }
    uint8_t** block = (uint8_t**)memory;
    ImgMemPlaceLevels(block, bitCount, blockSize, dims, levels, slots,
                      (uint32_t)(layout.tableBytes + layout.paletteBytes));
    // The palette lies between the table and the smallest level. Neither it nor the pixels are
    // filled in here.
    if (palette)
        *palette = (uint32_t*)((uint8_t*)block + layout.tableBytes);
    return block;
}

uint8_t** ImgMemAlloc(GrFormat format, Coord2u dims, uint32_t levels, uint32_t** palette) {
    ASSERT(format < GR_FORMATS);
    // For a format without a palette the caller's pointer is set to null and the local one
    // dropped, so no room is reserved.
    if (palette && !(ImgFmtClassify(format) & IMG_FMT_PALETTED)) {
        *palette = nullptr;
        palette = nullptr;
    }
    return ImgMemAllocBits(ImgFmtGetBitCount(format), ImgFmtGetBlockDims(format), dims, levels, palette);
}

uint8_t*** ImgMemAllocCubeBits(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels) {
    CheckBlockSize(blockSize);
    levels = ChainLevels(dims, levels);
    ASSERT(levels);
    uint32_t slots = ImgMemLevelSlots(levels);
    Layout layout;
    void* memory = nullptr;
    uint64_t faceBytes = 0;
    if (LayoutCalc(bitCount, blockSize, dims, levels, slots, false, &layout)) {
        ASSERT(!layout.paletteBytes);
        faceBytes = layout.tableBytes + layout.levelBytes;
        // With 4-byte pointers and faces of 132 bytes the block takes 6 * (132 + 4) = 816 bytes,
        // and face f starts at 24 + 132 * f.
        uint64_t total = IMG_CUBE_FACES * (faceBytes + s_pointer);
        if (total < MAX_ALLOC)
            memory = MEM_ALLOC((size_t)total, MEM_FLAG_MAY_FAIL);
    }
    if (!memory) {
        LogRefused("ImgMemAllocCube", bitCount, dims, levels);
        return nullptr;
    }
    uint8_t*** cube = (uint8_t***)memory;
    for (uint32_t f = 0; f < IMG_CUBE_FACES; ++f) {
        uint8_t** face = (uint8_t**)((uint8_t*)cube + IMG_CUBE_FACES * s_pointer + f * faceBytes);
        cube[f] = face;
        // Each face has its own full table, and its level offsets start from that table, not from
        // the cube's block.
        ImgMemPlaceLevels(face, bitCount, blockSize, dims, levels, slots, (uint32_t)layout.tableBytes);
    }
    return cube;
}

uint8_t*** ImgMemAllocCube(GrFormat format, Coord2u dims, uint32_t levels) {
    ASSERT(format < GR_FORMATS);
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    return ImgMemAllocCubeBits(ImgFmtGetBitCount(format), ImgFmtGetBlockDims(format), dims, levels);
}

// Matches the two chains at their smallest levels: growing adds larger levels in front with unset
// pixels, shrinking drops the largest. newDims is the size of the new level 0. On success use the
// returned pointer alone, as the old block may be gone; on null the old block is unchanged and
// still the caller's.
uint8_t** ImgMemResizeBits(uint8_t** block, uint32_t bitCount, Coord2u blockSize, Coord2u newDims,
                           uint32_t newLevels) {
    CheckBlockSize(blockSize);
    ASSERT(block);
    uint32_t levels = ChainLevels(newDims, newLevels);
    ASSERT(levels);
    // Every table has at least 12 slots and a null entry after its last level.
    uint32_t prevLevels = 0;
    while (prevLevels < IMG_MAX_LEVELS && block[prevLevels])
        ++prevLevels;
    ASSERT(prevLevels);
    // The level count alone decides this; newDims is not looked at.
    if (levels == prevLevels)
        return block;

    // The table's size follows from where the smallest level starts.
    uint64_t slots = (uint64_t)(block[prevLevels - 1] - (uint8_t*)block) / s_pointer;
    if (slots > levels) {
        Layout layout;
        // The old slot count is kept so that the smallest level starts at the same byte and
        // nothing has to move.
        if (!LayoutCalc(bitCount, blockSize, newDims, levels, slots, false, &layout)) {
            LogRefused("ImgMemResize", bitCount, newDims, levels);
            return nullptr;
        }
        // Level 0 lies last and the levels keep their order: the shared
        // levels are already where the new layout puts them.
        if (MEM_REALLOC(block, (size_t)layout.Total(), MEM_FLAG_IN_PLACE)) {
            // Renumbers the levels without touching pixels: when 3 levels grow to 4, the old level
            // 0 at byte 68 becomes level 1 and the new level 0 begins at 132.
            ImgMemPlaceLevels(block, bitCount, blockSize, newDims, levels, (uint32_t)slots,
                              (uint32_t)layout.tableBytes);
            return block;
        }
    }

    uint8_t** fresh = ImgMemAllocBits(bitCount, blockSize, newDims, levels, nullptr);
    if (!fresh)
        return nullptr;
    // An old level spans up to the next larger one (level 0 up to the block's
    // end): copies never read past it, whatever dims the caller names.
    uint8_t* blockEnd = (uint8_t*)block + MemSize(block);
    uint32_t shared = levels < prevLevels ? levels : prevLevels;
    for (uint32_t k = 0; k < shared; ++k) {
        // Going from 3 levels to 4 copies old level 0 to new level 1; going from 4 to 3 copies old
        // level 1 to new level 0.
        uint32_t newLevel = levels > prevLevels ? levels - prevLevels + k : k;
        uint32_t oldLevel = levels > prevLevels ? k : prevLevels - levels + k;
        uint8_t* oldEnd = oldLevel ? block[oldLevel - 1] : blockEnd;
        uint64_t bytes = ImgCalcLevelBytes(bitCount, blockSize, newDims, newLevel);
        uint64_t span = (uint64_t)(oldEnd - block[oldLevel]);
        MemCopy(fresh[newLevel], block[oldLevel], (size_t)(bytes < span ? bytes : span));
    }
    // Freed after the last copy, since the table and the pixels are both read from it above.
    MemFree(block);
    return fresh;
}

uint8_t** ImgMemResize(uint8_t** block, GrFormat format, Coord2u newDims, uint32_t newLevels) {
    ASSERT(format < GR_FORMATS);
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    return ImgMemResizeBits(block, ImgFmtGetBitCount(format), ImgFmtGetBlockDims(format), newDims, newLevels);
}

// Whether `table` (at byte `tableOffset` of a block of `size` bytes) holds
// exactly the level pointers and cleared entries of the layout.
static bool LevelsMatch(uint8_t** table, uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels,
                        uint64_t slots, uint64_t firstLevelOffset) {
    uint64_t offset = firstLevelOffset;
    for (uint32_t l = levels; l-- > 0;) {
        // Pointers are compared, never followed, so a wrong one cannot cause a stray read.
        if (table[l] != (uint8_t*)table + offset)
            return false;
        offset = NextLevelOffset(offset, ImgCalcLevelBytes(bitCount, blockSize, dims, l));
    }
    for (uint64_t i = levels; i < slots; ++i) {
        if (table[i])
            return false;
    }
    return true;
}

// The slot count a table implies by where its smallest level starts
// (`skip` bytes of palette lie between): 0 when that pointer is not inside
// the `room` bytes from the table on, or leaves no more slots than levels.
static uint64_t ImpliedSlots(uint8_t** table, uint32_t levels, uint64_t skip, uint64_t room) {
    // Compared as integers because the entry may hold any value at this point.
    uintptr_t start = (uintptr_t)table;
    uintptr_t smallest = (uintptr_t)table[levels - 1];
    if (smallest < start || smallest - start >= room || smallest - start < skip)
        return 0;
    // A smallest level at byte 1072 behind a 1024-byte palette leaves 48 bytes of table, or 12
    // slots of 4 bytes.
    uint64_t tableBytes = smallest - start - skip;
    if (tableBytes % s_pointer)
        return 0;
    uint64_t slots = tableBytes / s_pointer;
    return slots > levels ? slots : 0;
}

// Heap blocks may be a little larger than requested: a layout of 132 bytes accepts sizes from 132
// to 4228.
static bool SizeFits(uint64_t size, uint64_t total) { return size >= total && size <= total + s_validateSlack; }

static bool ValidateBits(uint8_t** block, uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels,
                         bool withPalette) {
    CheckBlockSize(blockSize);
    if (!block)
        return false;
    levels = ChainLevels(dims, levels);
    ASSERT(levels);
    uint64_t size = MemSize(block);
    // The table with its end mark must lie inside the block before ImpliedSlots reads the entry of
    // the smallest level.
    if (size <= (levels + 1) * s_pointer)
        return false;
    uint64_t paletteBytes = withPalette ? IMG_PALETTE_BYTES : 0;
    uint64_t slots = ImpliedSlots(block, levels, paletteBytes, size);
    Layout layout;
    if (!slots || !LayoutCalc(bitCount, blockSize, dims, levels, slots, withPalette, &layout))
        return false;
    // This must pass before LevelsMatch, which reads every slot: it proves that the whole implied
    // table is inside the block.
    if (!SizeFits(size, layout.Total()))
        return false;
    return LevelsMatch(block, bitCount, blockSize, dims, levels, slots, layout.tableBytes + layout.paletteBytes);
}

bool ImgMemValidate(uint8_t** block, GrFormat format, Coord2u dims, uint32_t levels, bool withPalette) {
    ASSERT(format < GR_FORMATS);
    // Asking for a palette has no effect on a format that cannot have one.
    bool palette = withPalette && (ImgFmtClassify(format) & IMG_FMT_PALETTED);
    return ValidateBits(block, ImgFmtGetBitCount(format), ImgFmtGetBlockDims(format), dims, levels, palette);
}

bool ImgMemValidateCubeBits(uint8_t*** block, uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels) {
    CheckBlockSize(blockSize);
    if (!block)
        return false;
    levels = ChainLevels(dims, levels);
    ASSERT(levels);
    const uint64_t faceTable = IMG_CUBE_FACES * s_pointer;
    uint64_t size = MemSize(block);
    if (size <= (levels + 1) * s_pointer + faceTable)
        return false;
    // Face 0 must start right after the face table before its table is read.
    uint8_t** face0 = block[0];
    if (face0 != (uint8_t**)((uint8_t*)block + faceTable))
        return false;
    // The size test above guarantees that this subtraction does not go below zero.
    uint64_t slots = ImpliedSlots(face0, levels, 0, size - faceTable);
    Layout layout;
    if (!slots || !LayoutCalc(bitCount, blockSize, dims, levels, slots, false, &layout))
        return false;
    uint64_t faceBytes = layout.tableBytes + layout.levelBytes;
    if (!SizeFits(size, IMG_CUBE_FACES * faceBytes + faceTable))
        return false;
    // The slot count of face 0 is applied to all faces, so a face whose table has another size is
    // rejected. Each address is computed from the block and compared with the stored pointer
    // before that face's table is read.
    for (uint32_t f = 0; f < IMG_CUBE_FACES; ++f) {
        uint8_t** face = (uint8_t**)((uint8_t*)block + faceTable + f * faceBytes);
        if (block[f] != face || !LevelsMatch(face, bitCount, blockSize, dims, levels, slots, layout.tableBytes))
            return false;
    }
    return true;
}

bool ImgMemValidateCube(uint8_t*** block, GrFormat format, Coord2u dims, uint32_t levels) {
    ASSERT(format < GR_FORMATS);
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    return ImgMemValidateCubeBits(block, ImgFmtGetBitCount(format), ImgFmtGetBlockDims(format), dims, levels);
}
