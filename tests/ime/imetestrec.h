// The records the input layer has queued, as the input-method tests read them.
#pragma once

#include "base/rtl/mem.h"
#include "base/os/win32/osinput.h"

#include <vector>

// Every record queued so far; blocks are kept (ImeTestFree frees them).
inline std::vector<OsInput> ImeTestDrain() {
    std::vector<OsInput> records;
    OsInput record = {};
    while (OsInputGetNext(&record))
        records.push_back(record);
    return records;
}

inline void ImeTestFree(const std::vector<OsInput>& records) {
    for (const OsInput& record : records)
        MemFree(record.block);
}
