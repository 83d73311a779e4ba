// Model animation: ModelAnimate of a 64-bone skeleton (8 chains of 8, keys
// on every track) with two sequences blended, through a back end that
// drops its records (goal: 10 us or less a call; 300 instances 3 ms or less
// a frame); and key sampling per second, the engine's search against a
// plain linear scan.
#include "benchmodel.h"
#include "benchtime.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlanim.h"
#include "engine/model/mdlload.h"
#include "../tests/model/mdlwriter.h"

#include <stdio.h>

#include <random>
#include <string>
#include <vector>

using namespace mdlwriter;

namespace {

constexpr uint32_t BONES = 64, CHAIN = 8, KEYS = 12, INSTANCES = 300;

volatile float s_sink;

Model Skeleton64() {
    Model m;
    // Two time ranges end to end, 0 to 100000 and 100000 to 200000; the keys below are spread
    // across both.
    m.skeleton.sequences = {{0, 1, 0, 100000, 0, 0, 1}, {0, 2, 100000, 200000, 0, 0, 1}};
    m.skeleton.bones.resize(BONES);
    m.geometry.geosets.resize(BONES);
    for (uint32_t i = 0; i < BONES; ++i) {
        Bone& b = m.skeleton.bones[i];
        // Bones 8, 16 and so on first pop the 8 levels of the chain before them and so start again
        // at the root; the others hang from the bone before. Bone 0 has nothing to pop.
        b.popCount = i && i % CHAIN == 0 ? CHAIN : 0;
        b.pivot[2] = (float)(i % CHAIN);
        for (uint32_t k = 0; k < KEYS; ++k) {
            // Dividing by KEYS - 1 puts the first key at 0 and the last exactly at 200000; key 1
            // falls at 18181.
            int32_t t = (int32_t)(k * 200000 / (KEYS - 1));
            float a = 0.1f * k + 0.01f * i;
            b.translations.push_back({t, {a, 0, 1}});
            // The sine and cosine of one angle give a quaternion of unit length, whatever the key
            // and bone.
            b.rotations.push_back({t, {0, sinf(a), 0, cosf(a)}});
            b.scales.push_back({t, {1, 1 + 0.01f * k, 1}});
        }
        m.geometry.geosets[i].transformIds = {i};
    }
    // Closes the last chain, which has no bone after it to do the popping.
    m.skeleton.finalPopCount = CHAIN;
    return m;
}

}  // namespace

int main() {
    BenchModelSetup setup;
    if (!BenchModelStart(&setup))
        return 1;
    std::wstring path = BenchWriteTempFile(L"vx_bench_mdlanim.mdl", Build(Skeleton64()));

    const float eye[3] = {0, -500, 0}, along[3] = {0, 1, 0};
    ModelViewSet(eye, along);
    ModelMtlForceReady(true);
    std::vector<HModel> models;
    for (uint32_t i = 0; i < INSTANCES; ++i) {
        // Rows of 20, 10 units apart: instance 45 stands at x = 50, y = 20. The whole grid lies
        // ahead of the eye, which looks along +y from y = -500.
        const float at[3] = {(float)(i % 20) * 10, (float)(i / 20) * 10, 0};
        HModel model = ModelCreatePlain(path.c_str(), at);
        ModelPlaySequence(model, 1, MODEL_PLAY_NO_CROSSFADE);
        // A blend that lasts: both sequences are evaluated every call.
        ModelBlendSequence(model, 1, 0, 100000, 0, 0, 0.5f);
        models.push_back(model);
    }
    if (!ModelIsReady(models[0])) {
        printf("the benchmark model did not build\n");
        return 1;
    }
    TArray<HGrModel> list;
    double one = BenchSecondsPerCall([&](unsigned) {
        list.Clear();
        ModelAnimate(models[0], 0.016f, &list, 0);
    });
    // The weight is read after the timed loop, so the output shows where the blend stood when
    // timing ended.
    printf("ModelAnimate, 64 bones, two sequences blended (weight %.2f): %.2f us a call (goal 10)\n",
           IModelFromHandle(models[0])->m_blendWeight, one * 1e6);
    // The two goals agree: 300 calls at 10 us make 3 ms.
    double frame = BenchSecondsPerCall([&](unsigned) {
        list.Clear();
        for (HModel model : models)
            ModelAnimate(model, 0.016f, &list, 0);
    });
    printf("%u such instances: %.3f ms a frame (goal 3)\n", INSTANCES, frame * 1e3);

    // Sampling: random times on a 32-key vec3 track.
    constexpr uint32_t N = 32;
    // All the times come first, then all the values: 32 * 4 + 32 * 12 = 512 bytes. Key 2 has its
    // time at byte 8 and its value at 128 + 24 = 152.
    std::vector<uint8_t> track(N * 16);
    for (uint32_t k = 0; k < N; ++k) {
        int32_t t = (int32_t)(k * 3000);
        float v[3] = {(float)k, (float)k * 2, 1};
        memcpy(&track[4 * k], &t, 4);
        memcpy(&track[4 * N + 12 * k], v, 12);
    }
    // The fixed seed gives both samplers the same times on each run. The table's 4096 entries are
    // a power of two, so call & 4095 wraps the index. Times reach 95999 while the last key is at
    // 93000, so some fall past the end.
    std::mt19937 random(7);
    std::vector<int32_t> times(4096);
    for (int32_t& t : times)
        t = (int32_t)(random() % (N * 3000));
    double engine = BenchSecondsPerCall([&](unsigned call) {
        float out[3];
        IMdlEvalVec3(track.data(), N, times[call & 4095], out);
        s_sink = out[0];
    });
    double plain = BenchSecondsPerCall([&](unsigned call) {
        const int32_t t = times[call & 4095];
        const int32_t* keyTimes = (const int32_t*)track.data();
        const float* values = (const float*)(track.data() + 4 * N);
        uint32_t k = 0;
        // Stops at N - 2 at the latest, so key k + 1 exists for the blend. For t = 7000 it stops
        // at k = 2 (time 6000), and f = 1000 / 3000 gives x = 2.33.
        while (k + 2 < N && keyTimes[k + 1] <= t)
            ++k;
        float f = t <= keyTimes[0] ? 0 : t >= keyTimes[N - 1] ? 1 : (float)(t - keyTimes[k]) / (keyTimes[k + 1] - keyTimes[k]);
        s_sink = values[3 * k] + f * (values[3 * k + 3] - values[3 * k]);
    });
    // Seconds per sample turned into millions of samples a second: 20 ns gives 50 M/s.
    printf("vec3 keys sampled (32 keys): engine %.1f M/s, plain linear scan %.1f M/s\n", 1e-6 / engine,
           1e-6 / plain);

    // The models close before the setup they were created under is ended, and the file they were
    // loaded from is deleted last.
    for (HModel model : models)
        HandleClose(model);
    ModelMtlForceReady(false);
    BenchModelEnd(&setup);
    DeleteFileW(path.c_str());
    return 0;
}
