// Frame fonts: the scale factor and the screen's units, fall-back between
// font indices and sets, the built-in font, font set changes.
#include "textfixture.h"

#include "base/rtl/log.h"
#include "engine/frame/frameplaceint.h"
#include "engine/frame/framedrawint.h"

namespace font_test {

// The object behind a loaded font index, and its line height.
CHandleObject* FontObject(uint32_t index, float* lineHeight = nullptr) {
    HGrFont font = nullptr;
    FrameFontGet(index, &font, lineHeight, nullptr);
    CHandleObject* object = font ? HandleGetObject(font, GR_FONT_KEY) : nullptr;
    if (font)
        HandleClose(font);
    return object;
}

TEST_F(FrameTextTest, TheScaleFactorSizesTheScreensUnits) {
    RegisterFixed(0, 0, 0);
    RegisterFixed(0, 1, 0, 0, 30);
    struct Case {
        int32_t scale;
        float   factor;
    } cases[] = {{-1, 0.9f}, {-2, 0.8f}, {-9, 0.1f}, {0, 1.0f}, {1, 1.5f}, {4, 1.5f}};
    for (const Case& c : cases) {
        FrameSetFontScale(c.scale);
        EXPECT_EQ(FrameGetFontScale(), c.scale);
        EXPECT_NEAR(FrameGetFontScaleFactor(), c.factor, 1e-6f) << c.scale;
    }
    // Below 0 the registered fonts do not matter.
    FrameFontReset();
    FrameSetFontScale(-2);
    EXPECT_FLOAT_EQ(FrameGetFontScaleFactor(), 0.8f);
    EXPECT_FALSE(FrameIsFontScaleAuto());

    // The units follow at once, without message 69; the root is laid out anew.
    FrameId watcher = Lone();
    FrameMsgSubscribe(watcher, FRAME_MSG_SCREEN_SIZE);
    spy.Take();
    FrameSetFontScale(-5);
    EXPECT_FLOAT_EQ(FrameGetPixelSize(), 2.0f);
    EXPECT_FLOAT_EQ(FrameGetScreenSize().x, 2048.0f);
    EXPECT_FLOAT_EQ(FrameGetScreenSize().y, 1536.0f);
    EXPECT_EQ(spy.Take(), "");
    EXPECT_EQ(FrameLayoutQueuedCount(), 2u);

    // A factor of 0 or below is refused and the scale kept.
    LogQueueReader* log = LogQueueOpen(0);
    FrameSetFontScale(-10);
    FrameSetFontScale(-400);
    EXPECT_EQ(FrameGetFontScale(), -5);
    EXPECT_FLOAT_EQ(FrameGetPixelSize(), 2.0f);
    unsigned severity, refused = 0;
    while (const wchar_t* line = LogQueueRead(log, &severity))
        refused += wcsstr(line, L"Font scale") != nullptr;
    EXPECT_EQ(refused, 2u);
    LogQueueClose(log);
}

TEST_F(FrameTextTest, MissingFontsFallBackToTheNextRegisteredBelow) {
    // Fonts 0 to 7 without 6; each with a cell height of its own.
    for (uint32_t i = 0; i < 8; ++i)
        if (i != 6)
            RegisterFixed(0, 0, i, i, 20 + i);
    struct Case {
        uint32_t index, uses;
    } cases[] = {{9, 7}, {6, 5}, {7, 7}, {0, 0}, {100000, 7}};
    for (const Case& c : cases) {
        float height = 0, usedHeight = 0;
        uint32_t value = 99;
        CHandleObject* object = FontObject(c.index, &height);
        FrameFontGet(c.index, nullptr, nullptr, &value);
        EXPECT_EQ(object, FontObject(c.uses, &usedHeight)) << c.index;  // one shared font
        EXPECT_EQ(height, usedHeight) << c.index;
        EXPECT_EQ(height, 20.0f + c.uses) << c.index;
        EXPECT_EQ(value, c.uses) << c.index;
    }
    // A set without scales uses set 0; a scale past the last, the last.
    auto cellHeight = [] {
        HGrFont font = nullptr;
        FrameFontGet(0, &font, nullptr, nullptr);
        uint32_t width = 0, height = 0;
        GrFontGetCellSize(font, &width, &height);
        HandleClose(font);
        return height;
    };
    FrameSetFontSet(3, 0);
    EXPECT_EQ(cellHeight(), 20u);
    RegisterFixed(3, 0, 0, 0, 40);
    FrameSetFontSet(3, 0);
    FrameSetFontScale(2);
    EXPECT_EQ(cellHeight(), 40u);
    EXPECT_EQ(FrameGetFontScaleFactor(), 2.0f);
    EXPECT_EQ(FrameGetStyleLineHeight(0), 20.0f);  // in UI units the line stays as high
}

TEST_F(FrameTextTest, WithNothingRegisteredTheBuiltInFontStandsAtCellHeight14) {
    FrameSetScreenSize(800, 600);
    EXPECT_FLOAT_EQ(FrameGetStyleLineHeight(0), 14 / 0.9f);
    HGrFont font = nullptr;
    FrameFontGet(5, &font, nullptr, nullptr);
    ASSERT_TRUE(font);
    uint32_t width = 0, height = 0;
    GrFontGetCellSize(font, &width, &height);
    EXPECT_EQ(width, 18u);  // the built-in font's own cells
    EXPECT_EQ(height, 21u);
    EXPECT_EQ(HandleGetObject(font, GR_FONT_KEY), FontObject(0));
    HandleClose(font);
}

TEST_F(FrameTextTest, AFontSetChangeTellsTheFramesEvenWhenKept) {
    RegisterFixed(0, 0, 0);
    RegisterFixed(1, 0, 0, 0, 24);
    FrameId watcher = Lone();
    FrameMsgSubscribe(watcher, FRAME_MSG_FONT_SET);
    std::vector<std::pair<uint32_t, uint32_t>> told;
    spy.On(watcher, FRAME_MSG_FONT_SET, [&](const FrameMsgHdr*, const void* payload, void*) {
        auto* msg = (const FrameMsgFontSet*)payload;
        told.push_back({msg->fontSet, msg->note});
    }, -1);
    CHandleObject* before = FontObject(0);
    FrameSetFontSet(1, FRAME_FONT_SET_KEEP | FRAME_FONT_SET_NOTE);
    EXPECT_EQ(FontObject(0), before);
    EXPECT_EQ(FrameGetStyleLineHeight(0), 20.0f);
    FrameSetFontSet(1, 0);
    EXPECT_FLOAT_EQ(FrameGetFontScaleFactor(), 1.2f);  // the set's font 0 against set 0's
    EXPECT_FLOAT_EQ(FrameGetStyleLineHeight(0), 24 / 1.2f);
    EXPECT_EQ(told, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {1, 0}}));
}

TEST_F(FrameTextTest, AnchorGapsAreOneLineOfTextStyleZero) {
    FrameAnchorSetLineHeight(-1);
    UseFixed();
    FrameId parent = Lone();
    FrameSetRect(parent, Vec2{0, 0}, Vec2{200, 200});
    FrameId a = Lone(parent, 0, 1), b = Lone(parent, 0, 2);
    Answer(a, Vec2{40, 20});
    Answer(b, Vec2{40, 20});
    FrameAddAnchor(parent, 1, FRAME_ANCHOR_RULE_CELL | FRAME_ANCHOR_RULE_LEFT | FRAME_ANCHOR_RULE_TOP, 0);
    FrameAddAnchor(parent, 2, FRAME_ANCHOR_RULE_BELOW | FRAME_ANCHOR_RULE_GAP, 1);
    Pass();
    EXPECT_EQ(Placed(a).y0 - Placed(b).y1, 20.0f);
    // A smaller scale: more units a pixel, so more units a line.
    FrameSetFontScale(-5);
    Pass();
    EXPECT_EQ(Placed(a).y0 - Placed(b).y1, 40.0f);
}

}  // namespace font_test
