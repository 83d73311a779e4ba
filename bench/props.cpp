// Props: the expansion of 10,000 props of 50 models (each model's collision
// points read once), and one frame of PropsUpdateView plus the main
// animation pass over 20,000 props of which about 500 are near enough
// (goal: below 0.2 ms, and at least 10 times less than a loop over every
// prop).  The models are stand-ins that cost next to nothing, so the figures
// are the props' own work.
#include "benchtime.h"
#include "base/rtl/file.h"
#include "engine/map/props/propsint.h"
#include "../tests/map/mapwriter.h"

#include <math.h>
#include <stdio.h>

#include <vector>

namespace {

// Measures the props code with model operations that do almost no work. main installs the table
// from MakeOps, then runs Expansion and Frame. Expansion fills s_points, which the readCollision
// operation hands out, and reads s_reads to learn how often that operation ran. Both draw
// positions from the one generator behind Random, so their order decides where the props stand.
// Frame sets the real update against a plain loop over the same props.
uint32_t s_reads, s_models;
TArray<PropsModelPoint> s_points;

// Starts from the null table, so operations not replaced here keep their null version. The lambdas
// capture nothing and work on the file's statics.
IPropsModelOps MakeOps() {
    IPropsModelOps ops = g_propsNullModelOps;
    ops.create = [](const wchar_t*, const float*, uint32_t, const HGrTexture*) {
        // Counted up before use, so the first handle is 1 and not null.
        return (HModel)(uintptr_t)++s_models;
    };
    ops.getBounds = [](HModel, float* radius, float* top, float* bottom) {
        *radius = 150.0f;
        *top = 300.0f;
        *bottom = 0.0f;
    };
    // The handle itself serves as the drawable, so each call adds one entry to the list and the
    // list's length follows the number of animated props.
    ops.animate = [](HModel model, float, TArray<HGrModel>* list, uint32_t) { list->Add((HGrModel)model); };
    // Gives the same points and shape whatever the path, and counts the call.
    ops.readCollision = [](const wchar_t*, TArray<PropsModelPoint>* points, TArray<PropsShapeRecord>* shapes) {
        ++s_reads;
        points->AddRange(s_points.Ptr(), s_points.Count());
        shapes->Add({0, {120.0f, 0, 0}});
        return true;
    };
    return ops;
}

uint32_t s_random = 12345;
// A linear congruential generator that relies on unsigned wraparound. The shift drops the low
// bits, which repeat after short periods. range must not be 0; the result lies in 0 to range - 1,
// so Random(90000) - 45000 runs from -45000 to 44999.
uint32_t Random(uint32_t range) {
    s_random = s_random * 1103515245 + 12345;
    return (s_random >> 8) % range;
}

// Builds a list of zero-terminated paths with one more zero as its end. The zeros are inside the
// string, so the list has to be passed on as a pointer and not measured with wcslen.
std::wstring ModelNames(uint32_t count) {
    std::wstring list;
    for (uint32_t i = 0; i < count; ++i) {
        wchar_t path[3];
        FileIdToPath(0x20000 + i, path);
        list += path;
        list += L'\0';
    }
    return list + L'\0';
}

void Expansion() {
    // A walkable deck and a blocking outline of 40 points per model.
    for (uint32_t i = 0; i < 40; ++i) {
        // 0.157 is about a fortieth of a full turn in radians, so the 40 points go once round a
        // circle of radius 100.
        const float a = (float)i * 0.157f;
        // The points form two runs of 20, told apart by the first field; the 2 in the second field
        // marks the last point of each run, at 19 and 39.
        s_points.Add({(uint8_t)(i < 20 ? 1 : 0), (uint8_t)(i == 19 || i == 39 ? 2 : 0), 0, 0, 100 * cosf(a),
                      100 * sinf(a), -50});
    }
    std::vector<mapw::StrippedProp> props;
    // i % 50 gives each model 200 props, so repeated reads of a model's file would show in the
    // count.
    for (uint32_t i = 0; i < 10000; ++i)
        props.push_back({(uint16_t)(i % 50), (float)Random(90000) - 45000, (float)Random(90000) - 45000, 0,
                         (uint8_t)Random(256), 0, 0, 127, 0, {{-50, -50}, {50, -50}, {50, 50}, {-50, 50}}});
    const mapw::Bytes stripped = mapw::PropsStripped(props);
    const std::wstring names = ModelNames(50);
    TArray<uint8_t> out;
    s_reads = 0;
    PropsBloat((uint32_t)stripped.b.size(), stripped.b.data(), names.c_str(), nullptr, &out);
    // Taken after one untimed expansion, because the timed calls below go on raising s_reads.
    const uint32_t reads = s_reads;
    const double seconds = BenchSecondsPerCall([&](unsigned) {
        out.SetCount(0);
        PropsBloat((uint32_t)stripped.b.size(), stripped.b.data(), names.c_str(), nullptr, &out);
    });
    printf("props expansion, 10,000 props of 50 models: %.2f ms, %u model files read, %u KB out\n", seconds * 1e3,
           reads, out.Count() / 1024);
}

void Frame() {
    // 49152, which makes the map 64 cells of 1536 units on a side; the props are placed up to
    // 49000 from the centre and so stay inside it.
    const float half = 32 * 1536.0f;
    const MapRect rect = {-half, -half, half, half};
    std::vector<mapw::BloatedProp> placed;
    for (uint32_t i = 0; i < 20000; ++i)
        placed.push_back({(uint16_t)(i % 50),
                          {(float)Random(98000) - 49000, (float)Random(98000) - 49000, 0},
                          {0, 0, -1},
                          {0, 1, 0},
                          1.0f,
                          0.0f,
                          0,
                          {}});
    const mapw::Bytes payload = mapw::PropsBloated(placed, {}, {}, {});
    const std::wstring names = ModelNames(50);
    Props* props = PropsImport(rect, (uint32_t)payload.b.size(), payload.b.data(), names.c_str(), false);
    if (!props) {
        printf("props: the benchmark's chunk did not import\n");
        return;
    }
    // Every bit is set, so the grid hides no cell. It holds 50 rows of two 32-bit words.
    std::vector<uint32_t> grid(100, ~0u);
    const float eye[3] = {1000, 2000, -800}, target[3] = {1400, 2300, -100};
    const float fog = 5 * 1536.0f;  // five cells around the eye's
    TArray<HGrModel> models;
    uint32_t frame = 1;
    PropsUpdateView(props, eye, target, fog, grid.data(), grid.data());
    PropsRender(props, 0, 0.016f, frame++, &models, nullptr);  // builds the models
    // Read after the first update, which has filled the list.
    const uint32_t visible = props->mainList.Count();
    const double view = BenchSecondsPerCall([&](unsigned) {
        models.SetCount(0);
        PropsUpdateView(props, eye, target, fog, grid.data(), grid.data());
        PropsRender(props, 0, 0.016f, frame++, &models, nullptr);
    });

    // The update without the render, to show the cost of choosing the props apart from animating
    // them.
    const double lists = BenchSecondsPerCall(
        [&](unsigned) { PropsUpdateView(props, eye, target, fog, grid.data(), grid.data()); });

    // Every prop looked at: the same reach, the same bits, the same animation.
    TArray<IProps::Prop*> list(64);
    // The fog distance plus one cell: 9216 units.
    const float reach = 5 * 1536.0f + 1536.0f;
    auto everyProp = [&]() {
        list.SetCount(0);
        for (IProps::Prop* prop : props->propArray) {
            const float dx = prop->position[0] - eye[0], dy = prop->position[1] - eye[1];
            const int32_t cx = (int32_t)((prop->position[0] - rect.x0) / 1536.0f);
            // Rows count down from the top edge, columns from the left. A prop at (1000, 2000)
            // falls in column 50152 / 1536 = 32 and row 47152 / 1536 = 30.
            const int32_t cy = (int32_t)((rect.y1 - prop->position[1]) / 1536.0f);
            if (fabsf(dx) <= reach && fabsf(dy) <= reach && cx >= 0 && cy >= 0 &&
                (grid[(uint32_t)cy % 50 * 2 + (uint32_t)cx % 50 / 32] >> (cx & 31) & 1))
                list.Add(prop);
        }
    };
    const double bruteLists = BenchSecondsPerCall([&](unsigned) { everyProp(); });
    const double brute = BenchSecondsPerCall([&](unsigned) {
        models.SetCount(0);
        everyProp();
        for (IProps::Prop* prop : list) {
            g_propsModelOps->animate(prop->model, 0.016f, &props->grModels, 0);
            IProps::UpdateOpacity(props, 0.016f, prop);
        }
        // Copied out and then emptied, so that the next pass does not find this pass's models
        // still in grModels.
        models.AddRange(props->grModels.Ptr(), props->grModels.Count());
        props->grModels.SetCount(0);
    });
    // The last figure is the plain loop's time over the real one's: 2 ms against 0.1 ms prints
    // 20.0x.
    printf("props frame, 20,000 props, %u visible: update and animate %.4f ms; every prop looked at %.4f ms "
           "(%.1fx); goal < 0.2 ms and 10x\n",
           visible, view * 1e3, brute * 1e3, brute / view);
    printf("props frame, the visible lists alone: %.4f ms; every prop looked at %.4f ms (%.1fx)\n", lists * 1e3,
           bruteLists * 1e3, bruteLists / lists);
    PropsDestroy(props);
}

}  // namespace

int main() {
    // Static, so that the table outlives the calls that use it through the pointer.
    static const IPropsModelOps ops = MakeOps();
    // Has to come before both benchmarks, which reach the models through this table.
    IPropsSetModelOps(&ops);
    Expansion();
    Frame();
    return 0;
}
