// The store window's frame: the store at its start page and in a category
// (five background models, the overlay art, its pages) against the same
// update and render passes with nothing but the root (the ratio of the
// medians of several runs, goal 3 or less), and the memory a steady frame
// asks for (goal none).  The models are
// the model writer's one-triangle parts and the store's art placeholders of
// 16 bytes; the device drops its commands; the login layer, the downloads
// and the music are the benchmark's no-ops.
#include "benchtime.h"
#include "benchui.h"

#include "base/rtl/links.h"
#include "base/rtl/mem.h"
#include "net/login/gcstoremsg.h"
#include "tests/model/mdlstore.h"
#include "vx/const/conststore.h"
#include "vx/ui/store/store.h"
#include "vx/ui/uilinks.h"
#include "vx/uimsg/uimsgstore.h"

#include <stdio.h>

#include <vector>

namespace {

constexpr int RUNS = 5;
constexpr uint32_t MODEL_FILES[5] = {193159, 193156, 296983, 272066, 200569};

void Post(uint32_t code, const void* data, uint32_t bytes) {
    FrameMsgAppEvent event = {0, code, bytes, data};
    FrameBroadcastSystem(FRAME_MSG_APP_EVENT, &event, nullptr);
}

void Passes(unsigned count) {
    for (unsigned i = 0; i < count; ++i)
        BenchFramePass();
}

}  // namespace

int main() {
    BenchUiSession ui(L"storebase", BENCH_UI_PREFS);
    if (!ui.ready)
        return 1;
    for (uint32_t file : MODEL_FILES) {
        mdlwriter::Model model;
        if (!MdlWriterStore(ui.archive.archive, file, model)) {
            printf("model %u could not be stored\n", file);
            return 1;
        }
    }
    // The store's art, as downloaded: once every row's files are ready the
    // pages stop asking for them.
    for (unsigned row = 0; row < STORE_ROWS; ++row) {
        const StoreData* data = ConstStoreGet(row);
        for (unsigned f = 0; data && f < 4; ++f) {
            if (!data->files[f])
                continue;
            HFile file = FileOpenStream(ui.archive.archive, data->files[f], 0, FILE_OPEN_WRITE, nullptr);
            const uint8_t bytes[16] = {};
            if (file)
                FileWrite(file, bytes, sizeof(bytes)), HandleClose(file);
        }
    }
    UiLinks links = TLinks<UiLinks>::program;
    links.gcStoreBegin = [](uint32_t) { return 1; };
    links.gcStoreProductList = [] { return 1; };
    links.gcStoreProductListUnlinked = [] { return 1; };
    links.gcStoreClose = [] { return 1; };
    links.sndSetMusicState = [](uint32_t, uint32_t) {};
    links.downloadRequestFiles = [](unsigned, const uint32_t*, unsigned) { return 0u; };
    LinksSet<UiLinks>(&links);

    Passes(4);
    const std::vector<double> empty = BenchRuns(RUNS, [](unsigned) { BenchFramePass(); });

    const StoreCreateRecord create = {1, 0, 0};
    const FrameId store = FrameCreate(0, FRAME_STYLE_VIEW, 4, StoreBaseProc, (uintptr_t)&create, nullptr);
    if (!store) {
        printf("no store window\n");
        LinksSet<UiLinks>(nullptr);
        return 1;
    }
    FrameSetRect(store, Vec2{0, 0}, Vec2{1024, 768});
    const uint32_t linked = 0;
    Post(GC_STORE_CODE_BEGIN, &linked, sizeof(linked));
    GcStoreProductListRecord* list = new GcStoreProductListRecord();
    Post(GC_STORE_CODE_PRODUCT_LIST, list, sizeof(*list));
    delete list;
    Passes(60);
    const uint32_t startRequests = BenchRequestsOverPasses(20);
    const std::vector<double> start = BenchRuns(RUNS, [](unsigned) { BenchFramePass(); });

    UiMsgBroadcast<UI_MSG_STORE_SHOW_CATEGORY>(UiMsgStoreCategory{0});
    UiMsgBroadcast<UI_MSG_STORE_SHOW_PRODUCT>(UiMsgStoreRow{3});
    Passes(120);
    const uint32_t categoryRequests = BenchRequestsOverPasses(20);
    const std::vector<double> category = BenchRuns(RUNS, [](unsigned) { BenchFramePass(); });

    // Each figure min / median / max of the runs; the ratios of the medians.
    const double base = BenchMedian(empty);
    printf("store frame: empty root %s us a frame; start page %s us (ratio %.2f), category %s us (ratio %.2f; "
           "goal 3 or less); memory requests over 20 steady frames: start %u, category %u (goal 0)\n",
           BenchSpread(empty, 1e6, 2).c_str(), BenchSpread(start, 1e6, 2).c_str(),
           base > 0 ? BenchMedian(start) / base : 0, BenchSpread(category, 1e6, 2).c_str(),
           base > 0 ? BenchMedian(category) / base : 0, startRequests, categoryRequests);
    FrameDestroy(store);
    BenchFramePass();
    LinksSet<UiLinks>(nullptr);
    return 0;
}
