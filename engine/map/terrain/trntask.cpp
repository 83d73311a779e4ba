/*
 * Keeps terrain work in one first-in, first-out list per kind and decides which kind is served
 * next. Adding a task takes a record from the kind's pool, stamps it with its sequence and links
 * it at the tail; popping it or removing its chunk gives the record back. The scheduler looks only
 * at each queue's cached count and head sequence, so whatever changes a list must update these
 * too. When the active kind runs out of tasks of the current sequence, control steps to a later
 * kind that has some, and a new pass is chosen when there is none. TerrainTaskQueuesInit must run
 * before anything is queued.
 */
#include "engine/map/terrain/trntask.h"
#include "base/rtl/log.h"

using namespace ITerrain;

// A record must return to the pool it came from, so allocation and release both choose through
// here. The default also takes unknown kinds, which callers have to rule out first.
static Spare* TaskPool(TerrainTaskQueues* q, uint32_t kind) {
    switch (kind) {
    case TASK_BUILD: return &q->buildPool;
    case TASK_PREDECIMATE: return &q->predecimatePool;
    case TASK_DECIMATE: return &q->decimatePool;
    case TASK_LIGHT: return &q->lightPool;
    default: return &q->texturePool;
    }
}

void TerrainTaskQueuesInit(TerrainTaskQueues* q) {
    for (TerrainTaskQueue& queue : q->queues) {
        // The lists are intrusive: they thread through the link inside each Task and must know its
        // offset before the first append, which TaskAppend asserts.
        queue.m_queue.SetLinkOffset(LinkOffsetOf(&Task::link));
        queue.count = queue.headSequence = 0;
    }
    SpareInit(&q->buildPool);
    SpareInit(&q->decimatePool);
    SpareInit(&q->lightPool);
    SpareInit(&q->predecimatePool);
    SpareInit(&q->texturePool);
    q->currentSequence = 0;
    q->m_activeTask = TASK_NONE;
    q->taskCount = 0;
}

// Records are built by placement new, so the link is destroyed by hand before the memory goes
// back. Callers count on that destructor to take the task out of its list, since they read the
// head again right afterwards.
static void TaskFree(TerrainTaskQueues* q, uint32_t kind, Task* task) {
    task->link.~CBaseLink();
    SpareFree(TaskPool(q, kind), task);
}

void TerrainTaskQueuesDestroy(TerrainTaskQueues* q) {
    // Tasks go before the pools, because their links live in pool memory.
    for (uint32_t kind = 0; kind < TASKS; ++kind) {
        TerrainTaskQueue& queue = q->queues[kind];
        while (Task* task = queue.m_queue.Head())
            TaskFree(q, kind, task);
        ASSERT_TEXT(!queue.m_queue.Head(), "!m_queue.Head()");
        queue.count = queue.headSequence = 0;
    }
    SpareFreeAll(&q->texturePool);
    SpareFreeAll(&q->predecimatePool);
    SpareFreeAll(&q->lightPool);
    SpareFreeAll(&q->decimatePool);
    SpareFreeAll(&q->buildPool);
    q->taskCount = 0;
    q->currentSequence = 0;
    q->m_activeTask = TASK_NONE;
}

static void TaskAppend(TerrainTaskQueues* q, uint32_t kind, Task* task) {
    TerrainTaskQueue& queue = q->queues[kind];
    ASSERT_TEXT(queue.m_queue.LinkOffset() != LINK_OFFSET_UNINIT, "m_linkOffset != LINK_OFFSET_UNINIT");
    queue.m_queue.LinkTail(task);
    // Only an append to an empty queue changes the head; otherwise the cached sequence still
    // belongs to the older task in front.
    if (!queue.count++)
        queue.headSequence = task->sequence;
    ++q->taskCount;
}

template <class T> static T* TaskNew(TerrainTaskQueues* q, uint32_t kind, uint32_t sequence, const char* tag) {
    T* task = new (SpareAlloc(TaskPool(q, kind), sizeof(T), tag)) T();
    task->sequence = sequence;
    return task;
}

void TerrainTaskAdd(TerrainTaskQueues* q, uint32_t kind, uint32_t sequence, ChunkCoord coord) {
    Task* task = nullptr;
    switch (kind) {
    case TASK_BUILD: {
        BuildTask* t = TaskNew<BuildTask>(q, kind, sequence, "ITerrain::BuildTask");
        t->coord = coord;
        t->phase = 0;
        task = t;
        break;
    }
    case TASK_PREDECIMATE: {
        PredecimateTask* t = TaskNew<PredecimateTask>(q, kind, sequence, "ITerrain::PredecimateTask");
        t->coord = coord;
        task = t;
        break;
    }
    case TASK_LIGHT: {
        LightTask* t = TaskNew<LightTask>(q, kind, sequence, "ITerrain::LightTask");
        t->coord = coord;
        task = t;
        break;
    }
    case TASK_TEXTURE: {
        TextureTask* t = TaskNew<TextureTask>(q, kind, sequence, "ITerrain::TextureTask");
        t->coord = coord;
        t->phase = t->step = 0;
        task = t;
        break;
    }
    // Decimation tasks end up here too: they have no chunk and go through TerrainTaskAddDecimate.
    // Nothing has been allocated or queued at this point.
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'taskType'");
        return;
    }
    TaskAppend(q, kind, task);
}

void TerrainTaskAddDecimate(TerrainTaskQueues* q, uint32_t kind, uint32_t sequence) {
    ASSERT_TEXT(kind == TASK_DECIMATE, "taskType == TASK_DECIMATE");
    DecimateTask* t = TaskNew<DecimateTask>(q, TASK_DECIMATE, sequence, "ITerrain::DecimateTask");
    t->phase = 0;
    TaskAppend(q, TASK_DECIMATE, t);
}

// TASK_NONE equals TASKS, so asking for the active kind while idle gives null, as an empty queue
// does.
Task* TerrainTaskHead(const TerrainTaskQueues* q, uint32_t kind) {
    return kind < TASKS ? q->queues[kind].m_queue.Head() : nullptr;
}

// The kind must be the one the task was queued under, since it alone selects the cast. On false,
// coord is left unwritten.
bool TerrainTaskCoord(uint32_t kind, const Task* task, ChunkCoord* coord) {
    switch (kind) {
    case TASK_BUILD: *coord = static_cast<const BuildTask*>(task)->coord; return true;
    case TASK_PREDECIMATE: *coord = static_cast<const PredecimateTask*>(task)->coord; return true;
    case TASK_LIGHT: *coord = static_cast<const LightTask*>(task)->coord; return true;
    case TASK_TEXTURE: *coord = static_cast<const TextureTask*>(task)->coord; return true;
    default: return false;
    }
}

static void ChoosePass(TerrainTaskQueues* q) {
    if (!q->taskCount) {
        q->currentSequence = 0;
        return;
    }
    uint32_t best = TASK_NONE, bestSequence = 0;
    for (uint32_t kind = 0; kind < TASKS; ++kind) {
        const TerrainTaskQueue& queue = q->queues[kind];
        // Builds with sequence 0xFFFFFFFF are passed over while any other queue has work.
        if (!queue.count || (kind == TASK_BUILD && queue.headSequence == 0xFFFFFFFF))
            continue;
        // The strict comparison leaves a tie to the earlier kind, which is the order within a
        // pass. With heads build 8, light 7 and texture 7, light starts pass 7.
        if (best == TASK_NONE || queue.headSequence < bestSequence) {
            best = kind;
            bestSequence = queue.headSequence;
        }
    }
    if (best == TASK_NONE) {
        // Only builds with the reserved sequence wait: serve them rather than
        // leave the scheduler stuck.
        best = TASK_BUILD;
        bestSequence = q->queues[TASK_BUILD].headSequence;
    }
    q->m_activeTask = best;
    q->currentSequence = bestSequence;
}

// The count test is needed because an empty queue's head sequence of 0 could equal a current
// sequence of 0.
static bool PassGoesOn(const TerrainTaskQueues* q, uint32_t kind) {
    const TerrainTaskQueue& queue = q->queues[kind];
    return queue.count && queue.headSequence == q->currentSequence;
}

static void Advance(TerrainTaskQueues* q) {
    ASSERT_TEXT(q->m_activeTask < TASKS, "m_activeTask < TASKS");
    // The search goes forward only. Work added to an earlier kind under the current sequence waits
    // until ChoosePass compares all the queues again.
    ++q->m_activeTask;
    while (q->m_activeTask < TASKS && !PassGoesOn(q, q->m_activeTask))
        ++q->m_activeTask;
    ASSERT_TEXT(q->m_activeTask <= TASK_NONE, "m_activeTask <= TASK_NONE");
    if (q->m_activeTask < TASKS)
        return;
    // With nothing queued the active kind stays TASK_NONE, which is the idle state
    // TerrainTaskCurrentPass looks for.
    if (!q->taskCount)
        q->currentSequence = 0;
    else
        ChoosePass(q);
}

// Frees the task, so the caller's pointer is dead afterwards. It does not move the scheduler:
// callers check for the end of the pass once their removals are done.
static void TaskUnlink(TerrainTaskQueues* q, uint32_t kind, Task* task) {
    TerrainTaskQueue& queue = q->queues[kind];
    TaskFree(q, kind, task);
    --queue.count;
    const Task* head = queue.m_queue.Head();
    queue.headSequence = head ? head->sequence : 0;
    --q->taskCount;
}

void TerrainTaskPop(TerrainTaskQueues* q, uint32_t kind) {
    if (kind >= TASKS)
        return;
    Task* head = q->queues[kind].m_queue.Head();
    if (!head)
        return;
    TaskUnlink(q, kind, head);
    if (kind == q->m_activeTask && !PassGoesOn(q, kind))
        Advance(q);
}

void TerrainTaskRemoveChunk(TerrainTaskQueues* q, uint32_t kind, ChunkCoord coord) {
    if (kind >= TASKS)
        return;
    TerrainTaskQueue& queue = q->queues[kind];
    for (Task* task = queue.m_queue.Head(); task;) {
        // The successor is read first, because TaskUnlink may free the task that holds the link.
        Task* next = queue.m_queue.Next(task);
        ChunkCoord at;
        if (TerrainTaskCoord(kind, task, &at) && at.x == coord.x && at.y == coord.y)
            TaskUnlink(q, kind, task);
        task = next;
    }
    if (kind == q->m_activeTask && !PassGoesOn(q, kind))
        Advance(q);
}

uint32_t TerrainTaskCurrentPass(TerrainTaskQueues* q) {
    // A pass in progress is not interrupted: a task of sequence 5 added during pass 9 waits until
    // no later kind has work for 9.
    if (q->taskCount && q->m_activeTask == TASK_NONE)
        ChoosePass(q);
    return q->currentSequence;
}
