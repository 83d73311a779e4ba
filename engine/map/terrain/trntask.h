// Terrain task queues and their scheduler.  Tasks queued under one update
// sequence number form a pass; a pass serves its kinds in the order build,
// pre-decimation, decimation, light, texture, and the next pass is the oldest
// sequence among the queue heads.  Records come from fixed-size pools, so
// queuing allocates nothing once the pools have grown.
#pragma once

#include "base/rtl/list.h"
#include "base/rtl/spare.h"
#include "engine/map/terrain/trnchunk.h"

#include <stdint.h>

enum : uint32_t {
    TASK_BUILD = 0,
    TASK_PREDECIMATE = 1,
    TASK_DECIMATE = 2,
    TASK_LIGHT = 3,
    TASK_TEXTURE = 4,
    TASKS = 5,
    TASK_NONE = 5,
};

namespace ITerrain {
struct Task {
    uint32_t  sequence;
    CBaseLink link;
};
struct BuildTask : Task {
    ChunkCoord coord;
    uint32_t   phase;
};
struct PredecimateTask : Task {
    ChunkCoord coord;
};
struct DecimateTask : Task {
    uint32_t phase;
};
struct LightTask : Task {
    ChunkCoord coord;
};
struct TextureTask : Task {
    ChunkCoord coord;
    uint32_t   phase;
    uint32_t   step;
};
}  // namespace ITerrain

struct TerrainTaskQueue {
    TList<ITerrain::Task> m_queue;
    uint32_t              count = 0;
    uint32_t              headSequence = 0;  // 0 when empty
};

struct TerrainTaskQueues {
    TerrainTaskQueue queues[TASKS];
    Spare            buildPool, decimatePool, lightPool, predecimatePool, texturePool;
    uint32_t         currentSequence = 0;
    uint32_t         m_activeTask = TASK_NONE;
    uint32_t         taskCount = 0;
};

void TerrainTaskQueuesInit(TerrainTaskQueues* q);
void TerrainTaskQueuesDestroy(TerrainTaskQueues* q);

// Kinds build, pre-decimation, light and texture.
void            TerrainTaskAdd(TerrainTaskQueues* q, uint32_t kind, uint32_t sequence, ChunkCoord coord);
void            TerrainTaskAddDecimate(TerrainTaskQueues* q, uint32_t kind, uint32_t sequence);
ITerrain::Task* TerrainTaskHead(const TerrainTaskQueues* q, uint32_t kind);
// Pops the head of the active kind; the scheduler moves on when the kind has
// no more tasks of the current pass.
void            TerrainTaskPop(TerrainTaskQueues* q, uint32_t kind);
void            TerrainTaskRemoveChunk(TerrainTaskQueues* q, uint32_t kind, ChunkCoord coord);
// Chooses a pass when idle; the current sequence, 0 when nothing is queued.
uint32_t        TerrainTaskCurrentPass(TerrainTaskQueues* q);
// The chunk a task works on; false for decimation tasks.
bool            TerrainTaskCoord(uint32_t kind, const ITerrain::Task* task, ChunkCoord* coord);
