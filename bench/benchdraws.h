// An executor for benchmarks that counts the draw records of the device's
// batches (static and dynamic draws) and executes nothing.
#pragma once

#include "engine/gr/ddi.h"

#include <stdint.h>

inline unsigned g_benchDraws, g_benchBatches;

inline uint32_t BenchCountDrawsExecute(DdiId, uint32_t bytes, const void* records) {
    for (uint32_t at = 0; at < bytes;) {
        auto* cmd = (const DdiCmd*)((const uint8_t*)records + at);
        if (cmd->kind == DDI_CMD_DRAW_BATCH) {
            auto* batch = (const DdiCmdDrawBatch*)cmd;
            ++g_benchBatches;
            for (uint32_t in = cmd->size; in < batch->totalBytes;) {
                auto* nested = (const DdiCmd*)((const uint8_t*)cmd + in);
                if (nested->kind == DDI_CMD_BATCH_DRAW_STATIC || nested->kind == DDI_CMD_BATCH_DRAW_DYNAMIC)
                    ++g_benchDraws;
                in += nested->size;
            }
            at += batch->totalBytes;
        } else {
            at += cmd->size;
        }
    }
    return DDI_OK;
}
