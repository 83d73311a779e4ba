// Model instances: ModelCreate and HandleClose of a model of 20 geosets
// whose records are cached (goal: 20 us or less an instance, no file
// opened), and the memory 1,000 live instances of it take.
#include "benchtime.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlload.h"
#include "../tests/model/mdlwriter.h"

#include <windows.h>
#include <stdio.h>

#include <string>
#include <vector>

using namespace mdlwriter;

int main() {
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);

    Model m;
    // Twenty default geosets make the per-geoset cost of an instance show in the timing.
    m.geometry.geosets.assign(20, Geoset());
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    std::wstring path = std::wstring(folder) + L"vx_bench_mdlinst.mdl";
    Bytes bytes = Build(m);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
    CloseHandle(file);

    ModelSetKeepCache(1);
    const float origin[3] = {0, 0, 0};
    // This instance lives through the whole run, so the timed creations find the records in use
    // and need no file.
    HModel keep = ModelCreatePlain(path.c_str(), origin);  // the records and geosets stay made
    // The open count is read after the first load, so the difference printed below is 0 when the
    // cache serves the timed calls.
    unsigned opens = IMdlFileGetOpenCount();
    // Create and close are timed as a pair, which keeps the number of live instances constant
    // however many calls are made.
    double create = BenchSecondsPerCall([&](unsigned) { HandleClose(ModelCreatePlain(path.c_str(), origin)); });
    printf("ModelCreate + HandleClose of a cached 20-geoset model: %.2f us, files opened %u, ready %d\n",
           create * 1e6, IMdlFileGetOpenCount() - opens, ModelIsReady(keep));

    std::vector<HModel> live;
    // The records are already loaded at this point, so the growth comes from the instances and not
    // from the model's data.
    size_t before = MemGetBusyBytes();
    for (int i = 0; i < 1000; ++i)
        live.push_back(ModelCreatePlain(path.c_str(), origin));
    size_t after = MemGetBusyBytes();
    printf("1,000 live instances: %.0f KB of heap, %.0f bytes an instance\n", (after - before) / 1024.0,
           (after - before) / 1000.0);
    // Instances are closed before the model system and the file records they use are torn down.
    for (HModel h : live)
        HandleClose(h);
    HandleClose(keep);
    ModelDestroy();
    IMdlFileDeleteAll();
    DeleteFileW(path.c_str());
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
