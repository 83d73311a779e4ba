// Model benchmarks: an interactive context with a device whose records are
// dropped, and model files written to the temporary folder.
#pragma once

#include "base/rtl/prop.h"
#include "engine/gr/grdev.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlfile.h"

#include <windows.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

struct BenchModelSetup {
    PropContext* context = nullptr;
    HGrDevice    device = nullptr;
};

inline uint32_t BenchDropExecute(DdiId, uint32_t, const void*) { return 0; }

// False, said on the output, when no device could be made.
inline bool BenchModelStart(BenchModelSetup* setup) {
    setup->context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(setup->context);
    IGrDeviceSetExecutor(BenchDropExecute);
    setup->device = GrDeviceCreate(0, 0, nullptr);
    if (!setup->device)
        printf("no device\n");
    return setup->device != nullptr;
}

inline void BenchModelEnd(BenchModelSetup* setup) {
    ModelDestroy();
    IMdlFileDeleteAll();
    if (setup->device)
        HandleClose(setup->device);
    PropContextSet(nullptr);
    PropContextDestroy(setup->context);
}

// The file's path; the caller deletes it.
inline std::wstring BenchWriteTempFile(const wchar_t* name, const std::vector<uint8_t>& bytes) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    std::wstring path = std::wstring(folder) + name;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
    CloseHandle(file);
    return path;
}
