// Shared fixture of the effect geometries' tests: the graphics core's test
// fixture with a device, a stand-in model that answers the effects' model
// reads, seeded random numbers, draws through the recording back end, and a
// watchdog for calls that must end.
#pragma once

#include "../grcore/grfixture.h"

#include "engine/gr/grdynfx.h"
#include "engine/gr/grdynmodel.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grtrans.h"

#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A model as the effects see it: a user value, one array of transforms for
// every submodel, node transforms and submodel geometries.
class TestDynModel : public CIGrIdObject {
public:
    TestDynModel() : CIGrIdObject(DDI_ID_MODEL) {}
    uint32_t                    userData = 0;
    std::vector<GrMatrix>       transforms;
    std::vector<GrMatrix>       nodes;
    std::vector<CIGrIdObject*>  geometries;
};

inline GrMatrix TestMatrixTranslation(float x, float y, float z) {
    GrMatrix m = {{{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, z}}, 0};
    return m;
}

inline GrMatrix TestMatrixScale(float s, float x = 0, float y = 0, float z = 0) {
    GrMatrix m = {{{s, 0, 0, x}, {0, s, 0, y}, {0, 0, s, z}}, GR_MATRIX_SCALE};
    return m;
}

inline const GrDynModelAccess* TestDynModelAccess() {
    static const GrDynModelAccess s_access = {
        [](CIGrIdObject* model) { return static_cast<TestDynModel*>(model)->userData; },
        [](CIGrIdObject* model, uint32_t, uint32_t* count) -> const GrMatrix* {
            auto* m = static_cast<TestDynModel*>(model);
            *count = (uint32_t)m->transforms.size();
            return m->transforms.empty() ? nullptr : m->transforms.data();
        },
        [](CIGrIdObject* model, uint32_t node) -> const GrMatrix* {
            auto* m = static_cast<TestDynModel*>(model);
            return node < m->nodes.size() ? &m->nodes[node] : nullptr;
        },
        [](CIGrIdObject* model, uint32_t submodel) -> CIGrIdObject* {
            auto* m = static_cast<TestDynModel*>(model);
            return submodel < m->geometries.size() ? m->geometries[submodel] : nullptr;
        },
    };
    return &s_access;
}

// Runs body; ends the program with a message when it takes longer than
// seconds (a hang is a fault, never a slow test).
template <class Body> void TestWithin(double seconds, const char* what, Body body) {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> hold(lock);
        if (!done.wait_for(hold, std::chrono::duration<double>(seconds), [&] { return finished; })) {
            fprintf(stderr, "Hung: %s\n", what);
            fflush(stderr);
            _exit(3);
        }
    });
    body();
    {
        std::lock_guard<std::mutex> hold(lock);
        finished = true;
    }
    done.notify_one();
    watchdog.join();
}

// Any effect geometry as the back end sees it.
inline CIGrDynGeometry* TestGeometryOf(const HandleRecord* handle) {
    return IGrDynFxFromHandle<CIGrDynGeometry>(handle);
}

class GrDynTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        IGrTransformReset();
        IGrDynModelSetAccess(TestDynModelAccess());
        srand(1);
        device = Create();
        model = new TestDynModel;
        modelHandle = (HGrModel)HandleCreate(model, "HGrModel", GR_MODEL_KEY);
        model->transforms.assign(4, TestMatrixTranslation(0, 0, 0));
    }
    void TearDown() override {
        HandleClose(modelHandle);
        IGrDynModelSetAccess(nullptr);
        GrTest::TearDown();
    }

    // One dynamic draw of the geometry through the back end; what it wrote.
    const DdiDrawnGeometry& Draw(CIGrDynGeometry* geometry, uint32_t drawFlags = 0) {
        TestQueueDraw(IdOf(device), DDI_CMD_BATCH_DRAW_DYNAMIC, geometry->GetId(),
                      IGrTransformStateGetId(IGrTransformGetState()), drawFlags);
        GrDeviceFlush(device);
        EXPECT_FALSE(recorder->drawn.empty());
        static const DdiDrawnGeometry s_none = {};
        return recorder->drawn.empty() ? s_none : recorder->drawn.back();
    }
    static const CloudVertex* Vertices(const DdiDrawnGeometry& drawn) {
        return (const CloudVertex*)drawn.vertices.data();
    }
    // One line a vertex, for golden comparisons.
    static std::string Dump(const DdiDrawnGeometry& drawn) {
        std::string dump;
        const CloudVertex* v = Vertices(drawn);
        for (uint32_t i = 0; i < drawn.vertexCount; ++i) {
            char line[96];
            snprintf(line, sizeof(line), "%.4f %.4f %.4f %08X %.4f %g\n", v[i].x, v[i].y, v[i].z, v[i].color,
                     v[i].u, v[i].v);
            dump += line;
        }
        return dump;
    }
    static void ExpectIndicesInRange(const DdiDrawnGeometry& drawn) {
        ASSERT_EQ(drawn.indices.size(), drawn.indexCount);
        for (uint16_t index : drawn.indices)
            ASSERT_LT(index, drawn.vertexCount);
    }

    HGrDevice     device = nullptr;
    TestDynModel* model = nullptr;
    HGrModel      modelHandle = nullptr;
};
