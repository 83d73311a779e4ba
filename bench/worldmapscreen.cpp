// The world map screen over world 2 (6144 x 4608 map units) with every
// location unlocked: a tag refresh that makes every tag (each with its
// image stack) as a ratio to working out the same tags' token lists alone,
// a refresh that finds every tag standing as the same ratio, and the frame
// time of the zoom between the views as a ratio to a still frame of the far
// view.  An empty archive stands in for the art (every image list waits on
// its file); the device's commands are dropped.
#include "benchui.h"
#include "benchtime.h"

#include "vx/char/cli/chcliworld.h"
#include "vx/const/constmission.h"
#include "vx/mission/msclictx.h"
#include "vx/ui/game/gmcontext.h"
#include "vx/ui/game/map/wmcoord.h"
#include "vx/ui/game/map/wmtags.h"
#include "vx/ui/game/map/wmworld.h"
#include "vx/uimsg/uimsg.h"

#include "engine/frame/frinput.h"

#include <stdio.h>

#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t MAP = 1, WORLD = 2, CHILD = 133;
constexpr Vec2     SCREEN = {1024, 768};

WmWorldInfo Inspect(FrameId screen) {
    WmWorldInfo info = {};
    FrameSendMsg(screen, WM_WORLD_MSG_INSPECT, nullptr, &info);
    return info;
}

void Click(FrameId screen) {
    FrameMsgMouse press = {0, 0, 0, 0, 1, 1, 0};
    FrameSendObj(FrameGetObject(screen), FRAME_MSG_MOUSE_DOWN, &press, nullptr);
}

// Frames until the screen reaches `state` (at most two seconds of them);
// the seconds of each frame are added to `seconds`.
unsigned FramesUntil(FrameId screen, uint32_t state, double* seconds) {
    unsigned frames = 0;
    while (Inspect(screen).state != state && frames < 125) {
        const Clock::time_point t = Clock::now();
        BenchFramePass();
        *seconds += BenchSince(t);
        ++frames;
    }
    return frames;
}

}  // namespace

int main() {
    BenchUiSession ui(L"worldmapscreen", BENCH_UI_PREFS);
    if (!ui.ready)
        return 1;
    GmContextCreate();
    MissionCliContext* mission = IMissionCli::Ctx();
    mission->mapId = MAP;
    mission->map = MISSION_MAP_GAME;
    unsigned count = 0;
    const uint32_t* missions = ConstMissionGetWorldMissions(WORLD, &count);
    for (unsigned i = 0; i < count; ++i)
        CharCliCompletionMark(missions[i], 1);

    const FrameId screen = FrameCreate(0, 0, CHILD, MapWorldProc, WORLD, nullptr);
    FrameSetRect(screen, Vec2{0, 0}, SCREEN);
    FrameSendMsg(screen, WM_WORLD_MSG_SHOW, (const void*)1, nullptr);
    for (int i = 0; i < 4; ++i)
        BenchFramePass();
    // Out to the far view, where every location's tag stands.
    Click(screen);
    double ignored = 0;
    FramesUntil(screen, WM_WORLD_FAR, &ignored);
    const unsigned tags = Inspect(screen).tags;

    // A refresh that finds every tag standing (a guild reset), and one that
    // makes every tag again.
    const double steady = BenchSecondsPerCall([&](unsigned) { UiMsgBroadcast<UI_MSG_GUILD_RESET>(); });
    const double rebuild = BenchSecondsPerCall([&](unsigned) {
        for (unsigned i = 0; i < count; ++i)
            if (missions[i] < WM_NO_MAP)
                if (const FrameId tag = FrameGetChild(screen, WM_WORLD_CHILD_TAG_FIRST + (int32_t)missions[i]))
                    FrameDestroy(tag);
        UiMsgBroadcast<UI_MSG_GUILD_RESET>();
    });
    TArray<WmTagToken> tokens;
    unsigned listed = 0;
    const double alone = BenchSecondsPerCall([&](unsigned) {
        listed = 0;
        for (unsigned i = 0; i < count; ++i)
            if (missions[i] < WM_NO_MAP && FrameGetChild(screen, WM_WORLD_CHILD_TAG_FIRST + (int32_t)missions[i])) {
                WmTagTokens(WmTagStateOf(missions[i], true, false), &tokens);
                listed += tokens.Count();
            }
    });

    // Still frames of the far view, then frames of zooming in and out again.
    const double still = BenchSecondsPerCall([&](unsigned) { BenchFramePass(); });
    double zooming = 0;
    unsigned frames = 0;
    const unsigned rounds = BenchQuick() ? 1 : 10;
    for (unsigned r = 0; r < rounds; ++r) {
        Click(screen);  // far: zoom in where clicked
        frames += FramesUntil(screen, WM_WORLD_NEAR, &zooming);
        Click(screen);  // near: a click that is not a drag zooms out after 0.2 s
        double waiting = 0;
        FramesUntil(screen, WM_WORLD_ZOOMING_OUT, &waiting);
        frames += FramesUntil(screen, WM_WORLD_FAR, &zooming);
    }
    const double perZoomFrame = frames ? zooming / frames : 0;
    FrameDestroy(screen);
    BenchFramePass();
    GmContextDestroy();

    printf("world map screen, %u locations of world %u, %u tags (%u tokens):\n", count, WORLD, tags, listed);
    printf("  tag refresh making every tag %8.3f ms, finding every tag %8.3f ms; their token lists alone %8.3f ms; "
           "ratios %.1f and %.2f\n",
           rebuild * 1e3, steady * 1e3, alone * 1e3, alone > 0 ? rebuild / alone : 0, alone > 0 ? steady / alone : 0);
    printf("  a frame of the zoom %8.3f ms (%u frames), a still far frame %8.3f ms; ratio %.2f\n", perZoomFrame * 1e3,
           frames, still * 1e3, still > 0 ? perZoomFrame / still : 0);
    // No tag or no zoom frame: the figures timed an empty screen.
    return tags > 0 && frames > 0 ? 0 : 1;
}
