// The pre-game scene's frame against the demo archive's login screen
// (tests/dx9/demoscreen): the processor time of one update and submission
// pass with the scene holding 0 and 8 character figures, on a device whose
// commands are dropped; then the Direct3D device calls of one frame of each
// through the counting proxy of tests/dx9 on Wine's Direct3D 9.  Both as
// ratios to the demo screen's frame.  The demo archive is the one `make
// demo` builds beside Vx.exe (or VX_DEMO_ARCHIVE); a copy beside the
// benchmark gets the backdrop models and the figures' composite data.
#include "benchframe.h"
#include "benchoutdir.h"
#include "benchtime.h"

#include "base/rtl/file.h"
#include "engine/frame/framedrawint.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/grdevice.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlfile.h"
#include "tests/dx9/demoscreen.h"
#include "tests/dx9/dx9count.h"
#include "tests/model/cpswriter.h"
#include "tests/model/mdlstore.h"
#include "vx/char/chardata.h"
#include "vx/composite/cpsdata.h"
#include "vx/composite/cpsplayer.h"
#include "vx/mission/msclisummary.h"
#include "vx/ui/char/uipregame.h"

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

constexpr unsigned PROF = 2, FIGURES = 8;
constexpr uint32_t SKELETON_FILE = 0x3A100, PART_FILE = 0x3A101;
constexpr uint32_t BACKDROP_FILES[] = {301007, 301072, 300852, 300851, 229360, 164377, 301069, 301016, 301026};

// The figures' composite data (the tests' writer's), into the session's context.
// Both skeleton kinds, as the figures of the pre-game screens ask for them.
bool ParseComposite() {
    cpswriter::File file = cpswriter::OneBody(PROF, SKELETON_FILE, PART_FILE);
    file.List(0, PROF, 2) = {(uint16_t)file.records.size()};
    file.records.push_back(cpswriter::MakeRecord(2, PROF, {{0, SKELETON_FILE}, {5, SKELETON_FILE}}));
    const std::vector<uint8_t> bytes = file.Build();
    return CpsDataParse(bytes.data(), (uint32_t)bytes.size());
}

// The nine backdrop pieces (one triangle each), a skeleton and a body part.
bool WriteData(HArchive archive) {
    mdlwriter::Model piece, skeleton;
    piece.texturePaths.clear();
    for (uint32_t id : BACKDROP_FILES)
        if (!MdlWriterStore(archive, id, piece))
            return false;
    skeleton.hasGeometry = false;
    skeleton.texturePaths.clear();
    skeleton.skeleton.headerFlags = 1;
    return MdlWriterStore(archive, SKELETON_FILE, skeleton) && MdlWriterStore(archive, PART_FILE, piece);
}

std::wstring DemoArchivePath() {
    if (const char* given = getenv("VX_DEMO_ARCHIVE"); given && *given)
        return std::wstring(given, given + strlen(given));
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path);
    dir = dir.substr(0, dir.find_last_of(L"\\/"));
    return dir.substr(0, dir.find_last_of(L"\\/") + 1) + L"Vx.dat";
}

// The screens of the scene do nothing here: what is measured is the scene.
int32_t QuietScreenProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return FrameDefProc(hdr, payload, reply);
}
const FrameProc s_screens[UI_PREGAME_CHILDREN] = {QuietScreenProc, QuietScreenProc, QuietScreenProc, nullptr};

std::vector<uint8_t> Summary() {
    MissionCharSummary s = {};
    s.appearance = (int32_t)CharDataAppearanceReplace(0, CHAR_APPEARANCE_PROFESSION, PROF);
    s.campaign = 1;
    TArray<uint8_t> out;
    MissionCliCharSummaryWrite(s, &out);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

// The scene as character select shows it (no login screen), under a
// stand-in of the Game frame, with `figures` listed characters, the first
// one selected.
struct Scene {
    FrameId game = 0, scene = 0;
    explicit Scene(unsigned figures) {
        UiPregameChildProcsSet(s_screens);
        game = FrameCreate(0, 0, 0, QuietScreenProc, 0, nullptr);
        FrameSetRect(game, Vec2{0, 0}, FrameGetScreenSize());
        scene = FrameCreate(game, 0x80, UI_GAME_CHILD_PREGAME, UiPregameProc, 0, nullptr);
        FrameSetRect(scene, Vec2{0, 0}, FrameGetScreenSize());
        const std::vector<uint8_t> summary = Summary();
        const FrameId select = FrameGetChild(scene, UI_PREGAME_CHILD_SELECT);
        for (unsigned i = 0; i < figures; ++i) {
            const std::wstring name = L"Figure " + std::to_wstring(i);
            const HUiChModel model = UiChModelCreate();
            const UiPregameSlotAdd add = {name.c_str(), (uint32_t)summary.size(), summary.data(), model};
            FrameNotify(select, UI_CHSELECT_NOTIFY_ADD_SLOT, (uintptr_t)&add, 0);
            HandleClose(model);
        }
        if (figures)
            FrameNotify(select, UI_CHSELECT_NOTIFY_SELECTED, (uintptr_t)L"Figure 0", 0);
    }
    ~Scene() {
        FrameDestroy(game);
        UiPregameChildProcsSet(nullptr);
    }
};

// The processor time of a pass (update, layout, content and submission of
// the render cache) with the frames that exist, after they settle.
double PassSeconds() {
    for (int i = 0; i < 30; ++i)
        BenchFramePass();
    return BenchSecondsPerCall([](unsigned) { BenchFramePass(); });
}

// Fonts and forms are the frame system's globals: registered anew by each session.
bool LoadScreenData() {
    FrameFontReset();
    FrameFormsReset();
    if (!DemoScreenRegisterFonts())
        return false;
    wchar_t forms[3];
    FileIdToPath(DEMO_ID_FORMS, forms);
    FrameLoadForms(forms);
    return true;
}

void Times() {
    BenchFrameSession session;
    if (!session.device || !LoadScreenData() || !ParseComposite()) {
        printf("pregame: no device or no demo fonts\n");
        return;
    }
    const DemoFrames demo = DemoScreenBuild();
    const double screen = PassSeconds();
    FrameDestroy(demo.screen);
    double scene[2];
    for (unsigned i = 0; i < 2; ++i) {
        Scene s(i ? FIGURES : 0);
        scene[i] = PassSeconds();
    }
    BenchFramePass();
    printf("pregame: processor time per frame (update and submission, commands dropped): demo screen %.2f us; "
           "scene with 0 figures %.2f us (ratio %.2f), with %u figures %.2f us (ratio %.2f)\n",
           screen * 1e6, scene[0] * 1e6, scene[0] / screen, FIGURES, scene[1] * 1e6, scene[1] / screen);
    CpsShutdown();
    CpsDataClear();
    ModelDestroy();
}

// Device calls of one frame on Direct3D 9, averaged over passes once the
// frames settle (textures and buffers made on the first passes).
double CallsPerFrame(HGrDevice device) {
    const uint32_t clear = 0xFF000000;
    auto pass = [&] {
        FrameUpdatePass(16);
        FrameLayoutPass();
        FrameContentUpdate(0.016f);
        GrDeviceClear(device, 3, &clear);
        FrameCacheDraw(0.016f);
        GrDeviceEndFrame(device);
    };
    for (int i = 0; i < 30; ++i)
        pass();
    const unsigned passes = BenchQuick() ? 5 : 60;
    GrDeviceFlush(device);
    DxCountReset();
    for (unsigned i = 0; i < passes; ++i)
        pass();
    GrDeviceFlush(device);
    return (double)DxCountCalls() / passes;
}

void Calls() {
    if (!DxCountAvailable()) {
        printf("pregame: device calls are counted on the x86-64 build only\n");
        return;
    }
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    DxInstall();
    DxCountInstall(true);
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
    if (!device) {
        printf("pregame: no Direct3D 9 device (run under tools/with-display)\n");
        DxCountInstall(false);
        PropContextSet(nullptr);
        PropContextDestroy(context);
        return;
    }
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CX, DEMO_SCREEN_W);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CY, DEMO_SCREEN_H);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    if (GrDeviceValidate(device)) {
        GrDeviceSetCurrent(device);
        FrameStartOn(device, false);
        FrameWindowSize(DEMO_SCREEN_W, DEMO_SCREEN_H);
        if (LoadScreenData() && ParseComposite()) {
            const DemoFrames demo = DemoScreenBuild();
            const double screen = CallsPerFrame(device);
            FrameDestroy(demo.screen);
            double scene[2];
            for (unsigned i = 0; i < 2; ++i) {
                Scene s(i ? FIGURES : 0);
                scene[i] = CallsPerFrame(device);
            }
            printf("pregame: Direct3D device calls per frame: demo screen %.1f; scene with 0 figures %.1f (ratio "
                   "%.2f), with %u figures %.1f (ratio %.2f)\n",
                   screen, scene[0], screen > 0 ? scene[0] / screen : 0.0, FIGURES, scene[1],
                   screen > 0 ? scene[1] / screen : 0.0);
        }
        FrameShutdown();
        FrameReleaseIds();
        CpsShutdown();
        CpsDataClear();
        ModelDestroy();
    } else {
        printf("pregame: the device does not validate\n");
    }
    GrDeviceFlush(device);
    HandleClose(device);
    DxCountInstall(false);
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

}  // namespace

int main() {
    const std::wstring demo = DemoArchivePath(), path = BenchOutDir(L"pregame") + L"pregame.dat";
    if (!CopyFileW(demo.c_str(), path.c_str(), FALSE)) {
        printf("pregame: no demo archive at %ls (make demo, or name it in VX_DEMO_ARCHIVE)\n", demo.c_str());
        return 1;
    }
    HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    if (!archive) {
        printf("pregame: the archive copy does not open\n");
        return 1;
    }
    ArchiveSetDefault(archive);
    int result = 0;
    {
        PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(context);
        const bool written = WriteData(archive);
        PropContextSet(nullptr);
        PropContextDestroy(context);
        if (!written) {
            printf("pregame: the backdrop and figure data could not be written\n");
            result = 1;
        }
    }
    if (!result) {
        Times();
        Calls();
    }
    ArchiveSetDefault(nullptr);
    HandleClose(archive);
    DeleteFileW(path.c_str());
    return result;
}
