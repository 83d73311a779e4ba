// The map window: one frame (its pre-render update and its draw pass) over
// map 1 of world 2 with 200 markers, as a ratio to a frame that only updates
// and draws the world map view of the same visible rectangle (the base
// layer alone); still, and with the zoom changing every frame (every marker
// page's geometry rebuilt).  The observer's agent dots are not in it: they
// need agent views in the agent view's world, which this program does not
// build.  An empty archive stands in for the art; the device's commands are
// dropped.
#include "benchui.h"
#include "benchtime.h"

#include "vx/char/cli/chcliworld.h"
#include "vx/const/constmission.h"
#include "vx/mission/msclictx.h"
#include "vx/ui/game/gmcontext.h"
#include "vx/ui/game/map/wmcoord.h"
#include "vx/ui/game/map/wmview.h"
#include "vx/ui/game/map/wmviewport.h"
#include "vx/ui/game/map/wmwindow.h"

#include "base/rtl/file.h"
#include "engine/frame/frinput.h"
#include "engine/gr/grtrans.h"

#include <stdio.h>
#include <string.h>

#include <vector>

namespace {

constexpr uint32_t MAP = 1, MARKERS = 200;
constexpr Vec2     WINDOW = {400, 300};

// The world map view alone, fed and drawn as the window's base layer does.
WmView*    s_view = nullptr;
WmViewport s_viewport;

int32_t ViewOnlyProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    switch (hdr->msgId) {
    case FRAME_MSG_QUERY_BASE:
        if (const FrameMsgQueryBase* q = (const FrameMsgQueryBase*)payload; q && q->style)
            *q->style |= FRAME_STYLE_VIEW;
        break;
    case FRAME_MSG_PRE_RENDER: {
        const WmRectF r = WmViewportVisibleRect(&s_viewport);
        WmViewSetVisibleRect(s_view, r);
        WmViewSetDrawRect(s_view, r);
        WmViewSetPlayerPoint(s_view, s_viewport.tracked);
        WmViewUpdate(s_view, 0.016f);
        return 0;
    }
    case FRAME_MSG_CACHE_DRAW:
        WmViewRender(s_view);
        WmViewDrawQuestMarker(s_view);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, payload, reply);
}

// The chunk pictures around map 1 (columns 0 to 3 of rows 10 and 11 of
// world 2): the view's first chunk load waits for its file.
bool StoreChunks(HArchive archive) {
    std::vector<uint8_t> tga(18 + 512 * 512 * 4, 0);
    tga[2] = 2;
    tga[13] = 2;
    tga[15] = 2;
    tga[16] = 32;
    tga[17] = 0x28;
    for (uint32_t i = 18; i < tga.size(); i += 4) {
        const uint32_t c = 0xFF5A7A3A + i % 7;
        memcpy(&tga[i], &c, 4);
    }
    for (uint32_t y = 10; y < 12; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            HFile file = FileOpenStream(archive, ConstWorldMapGetChunkFile(2, x, y), 0, FILE_OPEN_WRITE, nullptr);
            const bool written = file && FileWrite(file, tga.data(), (uint32_t)tga.size());
            if (file)
                HandleClose(file);
            if (!written)
                return false;
        }
    return true;
}

}  // namespace

int main() {
    BenchUiSession ui(L"mapwindow", 0);
    if (!ui.ready)
        return 1;
    if (!StoreChunks(ui.archive.archive)) {
        printf("mapwindow: the chunk pictures were not stored\n");
        return 1;
    }
    GmContextCreate();
    MissionCliContext* mission = IMissionCli::Ctx();
    mission->mapId = MAP;
    mission->map = MISSION_MAP_GAME;

    // Markers over the mission's rectangle, all shown.
    const WmRect rect = WmMissionGetRect(MAP);
    for (uint32_t i = 1; i <= MARKERS; ++i) {
        const WmPoint p = {(float)rect.x0 + (float)(i * 37 % (rect.x1 - rect.x0)),
                           (float)rect.y0 + (float)(i * 53 % (rect.y1 - rect.y0))};
        const Vec2 w = WmPointToWorld(rect, p);
        CharCliMarkerSet(i, MapPoint{w.x, w.y, 0, nullptr}, 0, 1, 0, L"");
    }

    const FrameId window = FrameCreate(0, 0x20, 23, MapWindowProc, 0, nullptr);
    FrameSetRect(window, Vec2{100, 100}, WINDOW);
    for (int i = 0; i < 8; ++i)
        BenchFramePass();
    const double still = BenchSecondsPerCall([&](unsigned) { BenchFramePass(); });
    uint32_t notch = 120;
    const double zooming = BenchSecondsPerCall([&](unsigned) {
        FrameMsgMouse wheel = {notch, 0, 0, 0, 1, 0, 0};
        FrameSendObj(FrameGetObject(window), FRAME_MSG_MOUSE_WHEEL, &wheel, nullptr);
        notch = (uint32_t)-(int32_t)notch;
        BenchFramePass();
    });
    FrameDestroy(window);
    BenchFramePass();

    WmViewportInit(&s_viewport, false);
    s_viewport.viewSize = WINDOW;
    WmViewportSetZoom(&s_viewport, 1.0f);
    s_view = WmViewInit(s_viewport.world, 0);
    const WmRect& b = s_viewport.bounds;
    WmViewSetMissionRect(s_view, s_viewport.missionRect);
    WmViewSetBounds(s_view, {(float)b.x0, (float)b.y0, (float)b.x1, (float)b.y1});
    WmViewSetDetail(s_view, 1.0f);
    const FrameId plain = FrameCreate(0, 0, 24, ViewOnlyProc, 0, nullptr);
    FrameSetRect(plain, Vec2{100, 100}, WINDOW);
    FrameMsgSubscribe(plain, FRAME_MSG_PRE_RENDER);
    for (int i = 0; i < 8; ++i)
        BenchFramePass();
    const double view = BenchSecondsPerCall([&](unsigned) { BenchFramePass(); });
    FrameDestroy(plain);
    BenchFramePass();
    WmViewDestroy(s_view);

    printf("map window, %u markers: %8.3f ms a frame still, %8.3f ms zooming every frame; the map view alone "
           "%8.3f ms; ratios %.2f and %.2f\n",
           MARKERS, still * 1e3, zooming * 1e3, view * 1e3, view > 0 ? still / view : 0,
           view > 0 ? zooming / view : 0);
    GmContextDestroy();
    return 0;
}
