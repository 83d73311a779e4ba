// Cursors: which picture is in force as the mouse moves, the show counter,
// and the pictures on a device through the recording back end: hardware
// cursor records where the device has one, else a software cursor model.
#include "framefixture.h"

#include "ddirecorder.h"
#include "engine/event/event.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/frame/framedrawint.h"

#include <sstream>

namespace cursor_test {

void MoveTo(float px, float py) {
    EventMouse e = {EVENT_NO_BUTTON, 0, px / 1000.0f, py / 1000.0f, 0, 0};
    FrameMouseEvent(EVENT_MOUSE_MOVE, &e, sizeof(e));
}

class FrameCursor : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        FrameSetScreenSize(1000, 1000);
        FrameLayoutPass();
    }
    static const FrameCursorArt* Sys(uint32_t cursor) { return FrameCursorGetSystemArt(cursor); }
};

TEST_F(FrameCursor, TheHoverFramesCursorIsInForceElseSystemCursors) {
    FrameId own = LoneAt(100, 100, 200, 200), plain = LoneAt(300, 100, 400, 200);
    FrameSetCursor(own, 3);
    FrameSetMouseFlags(1, 0, ~0u);  // the root is not hit: the mouse can be over no frame
    FrameCursorSetSystem(2);
    EXPECT_EQ(FrameCursorGetActive(), Sys(2));

    // Over a client area the non-client part asks for system cursor 0.
    MoveTo(150, 150);
    const FrameCursorArt* ownArt = FrameCursorGetActive();
    EXPECT_NE(ownArt, Sys(3));  // a copy of system cursor 3, not the record itself
    EXPECT_EQ(FrameCursorGetOwner(), own);
    // A frame without a cursor of its own shows system cursor 0, not the current one.
    MoveTo(350, 150);
    EXPECT_EQ(FrameCursorGetActive(), Sys(0));
    EXPECT_EQ(FrameCursorGetOwner(), plain);
    EXPECT_EQ(FrameCursorGetSystem(), 0u);
    FrameCursorSetSystem(2);
    EXPECT_EQ(FrameCursorGetActive(), Sys(0));
    MoveTo(600, 600);
    EXPECT_EQ(FrameCursorGetActive(), Sys(2));
    EXPECT_EQ(FrameCursorGetOwner(), 0u);
    // The current system cursor changes what shows only while no frame owns it.
    FrameCursorSetSystem(4);
    EXPECT_EQ(FrameCursorGetActive(), Sys(4));
    MoveTo(150, 150);
    EXPECT_EQ(FrameCursorGetActive(), ownArt);
    FrameCursorSetSystem(5);
    EXPECT_EQ(FrameCursorGetActive(), ownArt);

    // Clearing the hovered frame's cursor falls back to system cursor 0 at once.
    FrameClearCursor(own);
    EXPECT_EQ(FrameCursorGetActive(), Sys(0));
    // Given again, it is put in force at once.
    FrameSetCursor(own, 1);
    EXPECT_NE(FrameCursorGetActive(), Sys(0));
    EXPECT_EQ(FrameCursorGetOwner(), own);
    // Destroyed under the mouse: the current system cursor.
    FrameDestroy(own);
    EXPECT_EQ(FrameCursorGetActive(), Sys(5));
    EXPECT_EQ(FrameCursorGetOwner(), 0u);
}

TEST_F(FrameCursor, AnIndexPastTheSystemCursorsChangesNothing) {
    FrameCursorSetSystem(3);
    EXPECT_ASSERTION(FrameCursorSetSystem(6), "cursor < arrsize(s_sysArt)");
    EXPECT_ASSERTION(FrameSetSysCursorArt(6, L"pointer.tga", 0, 0), "cursor < FRAME_CURSORS");
    EXPECT_EQ(FrameCursorGetSystem(), 3u);
}

// The arrow as a picture: '#' black, '.' white, ' ' transparent, decoded
// here from its DXT1 blocks (colour 0 black, colour 1 white: the
// three-colour mode, whose index 3 is transparent).
TEST(FrameCursorArrow, TheBuiltInBlocksDecodeToAnArrowWithItsTipTopLeft) {
    uint8_t blocks[512];
    FrameCursorArrowBlocks(blocks);
    char picture[32][33] = {};
    for (unsigned b = 0; b < 64; ++b) {
        const uint8_t* block = blocks + 8 * b;
        uint16_t c0 = (uint16_t)(block[0] | block[1] << 8), c1 = (uint16_t)(block[2] | block[3] << 8);
        ASSERT_LE(c0, c1) << "three-colour block " << b;
        uint32_t indices = (uint32_t)block[4] | block[5] << 8 | block[6] << 16 | (uint32_t)block[7] << 24;
        for (unsigned p = 0; p < 16; ++p) {
            unsigned index = (indices >> (2 * p)) & 3;
            uint16_t colour = index == 0 ? c0 : index == 1 ? c1 : 0x7BEF;
            char c = index == 3 ? ' ' : colour == 0 ? '#' : colour == 0xFFFF ? '.' : '?';
            picture[(b / 8) * 4 + p / 4][(b % 8) * 4 + p % 4] = c;
        }
    }
    const char* const expect[] = {
        "#", "##", "#.#", "#..#", "#...#", "#....#", "#.....#", "#......#", "#.......#", "#........#",
        "#.........#", "#......#####", "#...#..#", "#..##..#", "#.#  #..#", "##   #..#", "#     #..#",
        "      #..#", "       #..#", "       #..#", "        ##",
    };
    for (unsigned row = 0; row < 32; ++row) {
        std::string line(picture[row], 32);
        std::string want = row < sizeof(expect) / sizeof(expect[0]) ? expect[row] : "";
        want.resize(32, ' ');
        EXPECT_EQ(line, want) << "row " << row;
    }
}

// A device on the recording back end: the capability word decides between
// the hardware cursor and the software model.
class FrameCursorDevice : public TestContextClock {
protected:
    void Start(bool hardware) {
        recorder = new DdiRecorder;
        recorder->script.caps = hardware ? 0x8050 : 0x8010;
        device = GrDeviceCreate(0, 0, nullptr);
        ASSERT_TRUE(device);
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CAPS, recorder->script.caps);
        FrameSpyStart();
        FrameSetScreenSize(1000, 1000);
        FrameLayoutPass();
        recorder->TakeDump();
    }
    void TearDown() override {
        FrameSpyShutdown();
        if (device)
            HandleClose(device);
        if (recorder) {
            EXPECT_EQ(recorder->Failures(), std::vector<std::string>());
            delete recorder;
        }
        while (FrameCursorGetShowCount() < 0)
            FrameShowCursor(1);
        TestContextClock::TearDown();
    }
    // The cursor records sent since the last call.
    std::string CursorRecords() {
        GrDeviceFlush(device);
        std::stringstream in(recorder->TakeDump());
        std::string line, out;
        while (std::getline(in, line)) {
            size_t at = line.find("SET_CURSOR");
            if (at != std::string::npos)
                out += (out.empty() ? "" : " | ") + line.substr(at);
        }
        return out;
    }

    FrameSpy     spy;
    DdiRecorder* recorder = nullptr;
    HGrDevice    device = nullptr;
};

TEST_F(FrameCursorDevice, WithAHardwareCursorRecordsAreSentOnChangeAndShow) {
    Start(true);
    ASSERT_TRUE(FrameCursorIsHardware());
    EXPECT_EQ(FrameCursorGetModel(), nullptr);
    ASSERT_TRUE(FrameCursorGetActive() && FrameCursorGetActive()->texture);
    FrameCursorUpdate();
    std::string first = CursorRecords();
    EXPECT_NE(first.find("hotspot=0,0"), std::string::npos) << first;
    FrameCursorUpdate();
    EXPECT_EQ(CursorRecords(), "");

    // Hidden twice, shown once: still hidden and nothing sent; shown again: sent again.
    FrameShowCursor(0);
    std::string hidden = CursorRecords();
    EXPECT_NE(hidden.find("hotspot=0,0"), std::string::npos);
    EXPECT_EQ(hidden.find("texture=t"), std::string::npos) << hidden;
    FrameShowCursor(0);
    FrameShowCursor(1);
    FrameCursorUpdate();
    EXPECT_EQ(CursorRecords(), "");
    EXPECT_EQ(FrameCursorGetShowCount(), -1);
    FrameShowCursor(1);
    FrameCursorUpdate();
    EXPECT_EQ(CursorRecords(), first);

    // A resize cursor with its own hotspot.
    FrameSetSysCursorArt(3, L"resize-updown.tga", 16, 8);
    FrameCursorSetSystem(3);
    FrameSetMouseFlags(1, 0, ~0u);
    MoveTo(500, 500);
    FrameCursorUpdate();
    std::string resize = CursorRecords();
    EXPECT_NE(resize.find("hotspot=16,8"), std::string::npos) << resize;
    // Drawing is for software cursors only.
    FrameCursorDraw();
    GrDeviceFlush(device);
    EXPECT_EQ(recorder->TakeDump().find("DRAW_BATCH"), std::string::npos);
}

TEST_F(FrameCursorDevice, WithoutOneASoftwareModelPutsTheHotspotPixelOnTheMouse) {
    Start(false);
    ASSERT_FALSE(FrameCursorIsHardware());
    ASSERT_NE(FrameCursorGetModel(), nullptr);
    FrameSetSysCursorArt(2, L"resize-leftright.tga", 16, 16);
    FrameCursorSetSystem(2);
    FrameSetMouseFlags(1, 0, ~0u);
    MoveTo(500, 300);
    // The centre of hotspot pixel (16, 16), counted from the top-left of a
    // 32-pixel quad whose lower-left corner is the model's origin.
    const GrMatrix* world = GrTransformGetMatrix(GR_TRANSFORM_WORLD);
    EXPECT_FLOAT_EQ(world->m[0][3] + 16.5f, 500.0f);
    EXPECT_FLOAT_EQ(world->m[1][3] + (32 - 16.5f), 300.0f);
    FrameCursorUpdate();
    EXPECT_EQ(CursorRecords(), "");

    // Drawn while shown, one model; nothing while hidden.
    FrameCursorDraw();
    GrDeviceFlush(device);
    EXPECT_NE(recorder->TakeDump().find("DRAW_BATCH"), std::string::npos);
    FrameShowCursor(0);
    FrameCursorDraw();
    GrDeviceFlush(device);
    EXPECT_EQ(recorder->TakeDump().find("DRAW_BATCH"), std::string::npos);
    FrameShowCursor(1);

    // A new window size makes the model anew for the new pixel size.
    HGrModel before = FrameCursorGetModel();
    FrameSetScreenSize(500, 500);
    FrameCursorClientSize();
    EXPECT_NE(FrameCursorGetModel(), before);
    ASSERT_NE(FrameCursorGetModel(), nullptr);
}

}  // namespace cursor_test

#include "framedrawfixture.h"

namespace cursor_test {

// A render pass on a device without a hardware cursor: the cursor comes
// after every frame's content.
class FrameCursorPass : public FrameDrawTest {};

TEST_F(FrameCursorPass, TheSoftwareCursorIsDrawnLastOnceTheMouseHasAPlace) {
    ASSERT_FALSE(FrameCursorIsHardware());
    FrameId f = Create(0, 0, {100, 100}, {200, 200});
    PaintQuads(f, 1u << 4);
    Pass();
    ASSERT_FALSE(recorder->drawn.empty());
    EXPECT_NE(recorder->drawn.back().vertexCount, 0u);
    size_t before = recorder->drawn.size();
    Pass();  // no mouse position yet: no cursor
    size_t framesOnly = recorder->drawn.size() - before;

    EventMouse e = {EVENT_NO_BUTTON, 0, 0.5f, 0.5f, 0, 0};
    FrameMouseEvent(EVENT_MOUSE_MOVE, &e, sizeof(e));
    before = recorder->drawn.size();
    Pass();
    ASSERT_EQ(recorder->drawn.size() - before, framesOnly + 1);
    // The last geometry is the cursor's quad: 32 pixels (one unit each here) a side.
    const DdiDrawnGeometry& last = recorder->drawn.back();
    ASSERT_EQ(last.vertexCount, 4u);
    const float* v = (const float*)last.vertices.data();
    unsigned stride = (unsigned)(last.vertices.size() / sizeof(float) / 4);
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (unsigned i = 0; i < 4; ++i) {
        x0 = std::min(x0, v[i * stride]), x1 = std::max(x1, v[i * stride]);
        y0 = std::min(y0, v[i * stride + 1]), y1 = std::max(y1, v[i * stride + 1]);
    }
    EXPECT_FLOAT_EQ(x1 - x0, 32);
    EXPECT_FLOAT_EQ(y1 - y0, 32);
}

}  // namespace cursor_test
