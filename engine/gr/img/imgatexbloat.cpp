#include "engine/gr/img/imgatex.h"

#include "base/rtl/mem.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgscale.h"

#include <string.h>

// Between steps: the file's levels (laid out for the full chain), the same
// chain in ARGB 8888, and how far the work has come.
struct ImgAtexBloatTask {
    uint8_t** levels;
    uint8_t** argb;
    GrFormat format;
    Coord2u dims;
    uint32_t levelsProvided;
    uint32_t levelsWanted;
    uint32_t nextScale;    // next ARGB level to make by scaling
    uint32_t nextConvert;  // next new level to convert back
    bool converted;        // the provided levels are in the ARGB chain
};

static Coord2u BloatLevelDims(Coord2u dims, uint32_t level) {
    return { dims.x >> level ? dims.x >> level : 1, dims.y >> level ? dims.y >> level : 1 };
}

static void BloatFree(ImgAtexBloatTask* task) {
    MemFree(task->levels);
    MemFree(task->argb);
    MemFree(task);
}

// Loads the file; null when it is not an ATEX file this reader takes or its
// chains cannot be had.
static ImgAtexBloatTask* BloatLoad(uint32_t bytes, const void* data) {
    GrFormat format;
    Coord2u dims;
    uint32_t levels;
    if (!ImgAtexCheckHeader(data, bytes, &format, &dims, &levels) || !levels)
        return nullptr;
    ImgAtexBloatTask* task = MEM_NEW_ZERO(ImgAtexBloatTask, 1);
    task->format = format;
    task->dims = dims;
    task->levelsProvided = levels;
    task->levelsWanted = ImgCalcLevelCount(dims);
    task->levels = ImgMemAlloc(format, dims, task->levelsWanted, nullptr);
    task->argb = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, task->levelsWanted, nullptr);
    if (!task->levels || !task->argb) {
        BloatFree(task);
        return nullptr;
    }
    ImgAtexDecode(data, bytes, format, dims, levels, task->levels, nullptr);
    // Files of several levels keep them and get the missing ones.
    if (levels > task->levelsWanted)
        task->levelsProvided = levels = task->levelsWanted;
    task->nextScale = task->nextConvert = levels;
    return task;
}

// One step: the provided levels into ARGB 8888, one missing level scaled
// down from the one above, or one new level converted back.  False when
// nothing is left but the write.
static bool BloatStep(ImgAtexBloatTask* task) {
    if (task->nextConvert >= task->levelsWanted)
        return false;
    if (!task->converted) {
        ImgBltLevels(task->argb, nullptr, GR_FORMAT_ARGB8888, nullptr, task->levels, nullptr, task->format, nullptr,
                     task->dims, task->levelsProvided, 0, nullptr);
        task->converted = true;
    } else if (task->nextScale < task->levelsWanted) {
        uint32_t c = task->nextScale++;
        ImgScale((uint32_t*)task->argb[c], BloatLevelDims(task->dims, c), (const uint32_t*)task->argb[c - 1],
                 BloatLevelDims(task->dims, c - 1), 1.0f);
    } else {
        uint32_t c = task->nextConvert++;
        ImgBltLevels(&task->levels[c], nullptr, task->format, nullptr, &task->argb[c], nullptr, GR_FORMAT_ARGB8888,
                     nullptr, BloatLevelDims(task->dims, c), 1, 0, nullptr);
    }
    return true;
}

uint32_t ImgAtexBloat(uint32_t bytes, const void* data, TArray<uint8_t>* out, ImgAtexBloatTask** taskPtr) {
    ImgAtexBloatTask* task = taskPtr ? *taskPtr : nullptr;
    if (!task) {
        task = BloatLoad(bytes, data);
        if (!task) {
            if (taskPtr)
                *taskPtr = nullptr;
            return 0;
        }
        if (taskPtr) {
            *taskPtr = task;
            return 1;
        }
    }
    if (taskPtr) {
        if (BloatStep(task))
            return 1;
    } else {
        while (BloatStep(task)) {
        }
    }
    uint32_t result = ImgAtexWrite(task->levels, nullptr, task->format, task->dims, task->levelsWanted, out);
    BloatFree(task);
    if (taskPtr)
        *taskPtr = nullptr;
    return result;
}
