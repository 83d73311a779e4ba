// The dialog skin: insets by style, the non-client hit areas with their
// corner points, and Escape through the window's polite close.
#include "uiharness.h"

#include "base/os/win32/osinputrec.h"
#include "engine/text/text.h"
#include "../text/stringwriter.h"

#include <windows.h>
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictldlg.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frdraw.h"

namespace {

class UiDlgTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        panel = Parent();
        s_refuse = false;
        PrefResetForTest();
        PrefInitialize();  // defaults only: no archive
    }
    void TearDown() override {
        PrefResetForTest();
        UiWindowTest::TearDown();
    }
    FrameId Dialog(uint32_t skinStyle) {
        FrameId f = Control(panel, WindowProc, 0, Vec2{100, 100}, Vec2{300, 200});
        FrameAddClass(f, UiCtlDlgProc, skinStyle);
        Pass();
        return f;
    }
    // The window below the skin: it refuses to close while s_refuse is set.
    static int32_t WindowProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
        if (hdr->msgId == FRAME_MSG_QUERY_CLOSE && reply && s_refuse)
            *(uint32_t*)reply = 1;
        return FrameDefProc(hdr, payload, reply);
    }
    static inline bool s_refuse = false;
    FrameId panel = 0;

    // The skin's answers on a dialog of the style, through the frame.
    FrameRectF InsetsOf(uint32_t style) {
        const FrameId f = Dialog(style);
        const FrameInsets in = FrameGetInsets(f);
        FrameDestroy(f);
        return FrameRectF{in.left, in.bottom, in.right, in.top};
    }
    int32_t HitOf(uint32_t style, Vec2 point) {
        const FrameId f = Dialog(style);
        int32_t result = 77;  // left alone where the skin has no area
        FrameMsgHitTest hit = {point, Vec2{200, 100}, &result};
        FrameSendObj(FrameGetObject(f), FRAME_MSG_HIT_TEST, &hit, nullptr);
        FrameDestroy(f);
        return result;
    }
};

TEST_F(UiDlgTest, InsetsByStyle) {
    const struct {
        uint32_t   style;
        FrameRectF insets;  // left, bottom, right, top
    } cases[] = {
        {0x00, {14, 16, 14, 10}}, {0x20, {9, 10, 9, 3}},   {0x08, {14, 16, 14, 30}}, {0x30, {9, 10, 9, 23}},
        {0x01, {14, 16, 14, 16}}, {0x21, {9, 10, 9, 16}},  {0x41, {14, 16, 14, 30}}, {0x29, {9, 10, 9, 23}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InsetsOf(c.style), c.insets) << c.style;
}

TEST_F(UiDlgTest, HitAreasAndTheirCorners) {
    const struct {
        uint32_t style;
        Vec2     point;
        int32_t  code;
    } cases[] = {
        // The grip at the lower right by title kind.
        {0x08, {172, 0}, FRAME_NC_RIGHT},
        {0x08, {199.9f, 23.9f}, FRAME_NC_RIGHT},
        {0x18, {180, 10}, FRAME_NC_BOTTOM_RIGHT},
        {0x10, {180, 10}, FRAME_NC_BOTTOM},
        {0x08, {171.9f, 0}, 77},
        {0x08, {172, 24}, 77},
        {0x08, {200, 0}, 77},
        {0x08, {180, -0.1f}, 77},
        {0x40, {180, 10}, 77},  // titled without a kind: no grip
        // Titled close box: 176 <= x < 192, 82 <= y < 98.
        {0x09, {176, 82}, FRAME_NC_CLOSE},
        {0x09, {191.9f, 97.9f}, FRAME_NC_CLOSE},
        {0x09, {192, 90}, FRAME_NC_TITLE},
        {0x09, {175.9f, 90}, FRAME_NC_TITLE},
        {0x09, {180, 81.9f}, FRAME_NC_TITLE},  // below the box: the strip
        // Untitled close box: 174 <= x < 190, 86 <= y < 102.
        {0x01, {174, 86}, FRAME_NC_CLOSE},
        {0x01, {189.9f, 99.9f}, FRAME_NC_CLOSE},
        {0x01, {190, 90}, 77},
        {0x01, {174, 85.9f}, 77},
        // The title strip: the top 20 units.
        {0x40, {0, 80}, FRAME_NC_TITLE},
        {0x40, {199.9f, 99.9f}, FRAME_NC_TITLE},
        {0x40, {0, 79.9f}, 77},
        {0x40, {200, 90}, 77},
        {0x00, {0, 90}, 77},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HitOf(c.style, c.point), c.code) << c.style << " at " << c.point.x << "," << c.point.y;
}

TEST_F(UiDlgTest, EscapeClosesThroughTheWindowsQuery) {
    FrameId f = Dialog(UI_DLG_STYLE_CLOSE);
    s_refuse = true;
    Key(OS_KEY_ESCAPE);
    Pass();
    EXPECT_TRUE(FrameIsValid(f)) << "the window refused";
    s_refuse = false;
    Key(OS_KEY_ESCAPE);
    Pass();
    EXPECT_FALSE(FrameIsValid(f));
}

TEST_F(UiDlgTest, EscapeLeavesDialogsWithoutACloseBoxOrWithBackgroundArt) {
    const struct {
        uint32_t style;
        uint32_t noEscapeFlag;
    } cases[] = {{0, 0}, {UI_DLG_STYLE_CLOSE | UI_DLG_STYLE_BACKGROUND, 0}, {UI_DLG_STYLE_CLOSE, 1}};
    for (const auto& c : cases) {
        PrefSetFlag(UI_DLG_PREF_FLAG_NO_ESCAPE, c.noEscapeFlag);
        FrameId f = Dialog(c.style);
        Key(OS_KEY_ESCAPE);
        Pass();
        EXPECT_TRUE(FrameIsValid(f)) << c.style << " " << c.noEscapeFlag;
        FrameDestroy(f);
    }
}

TEST_F(UiDlgTest, ThePreferenceTakesEffectOnAnOpenDialog) {
    FrameId f = Dialog(UI_DLG_STYLE_CLOSE);
    PrefSetFlag(UI_DLG_PREF_FLAG_NO_ESCAPE, 1);
    Key(OS_KEY_ESCAPE);
    Pass();
    EXPECT_TRUE(FrameIsValid(f)) << "the binding went with the preference";
    PrefSetFlag(UI_DLG_PREF_FLAG_NO_ESCAPE, 0);
    Key(OS_KEY_ESCAPE);
    Pass();
    EXPECT_FALSE(FrameIsValid(f));
}

TEST_F(UiDlgTest, BackgroundAndTitleArtByStyle) {
    const struct {
        uint32_t    style;
        uint32_t    highlight;
        const char* art;
    } cases[] = {
        {0x00, 0, ""},  // no background art asked for
        {0x02, 0, "134710"},
        {0x0A, 0, "134731 293020"},
        {0x12, 0, "134731 293021"},
        {0x1A, 0, "134731 134711"},
        {0x42, 0, "134731 134712"},
        {0x0A, 0x01000000, "134731 158484"},
        {0x0A, 0x00FFFFFF, "134731 293020"},  // only the top byte highlights
    };
    for (const auto& c : cases) {
        FrameId f = Dialog(c.style);
        if (c.highlight) {
            FrameSendMsg(f, UI_DLG_MSG_SET_HIGHLIGHT, (const void*)(uintptr_t)c.highlight, nullptr);
            Pass();
        }
        EXPECT_EQ(uih::LayerArt(f, 0), c.art) << c.style << " " << c.highlight;
        FrameDestroy(f);
    }
    // The title bar takes the top 32 units of the frame, the body the rest.
    FrameId f = Dialog(0x0A);
    const std::vector<uih::LayerItem> items = uih::LayerItems(f, 0);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].rect.y1, items[1].rect.y0);
    EXPECT_EQ(items[1].rect.y1 - items[1].rect.y0, 32.0f);
}

TEST_F(UiDlgTest, DragsAreAnnouncedUnlessTheStyleSaysNot) {
    FrameId f = Dialog(UI_DLG_STYLE_TITLE_A);
    FrameId quiet = Dialog(UI_DLG_STYLE_TITLE_A | UI_DLG_STYLE_NO_DRAG_MSG);
    record.Take();
    // The frame system's drag messages as the skin receives them.
    for (FrameId dialog : {f, quiet})
        for (uint32_t msg : {FRAME_MSG_NC_TRACK_END, FRAME_MSG_NC_HOVER_END, FRAME_MSG_NC_TRACK_BEGIN})
            FrameSendObj(FrameGetObject(dialog), msg, nullptr, nullptr);
    const std::string line = "ui DialogDragged " + std::to_string(f);
    EXPECT_EQ(record.Take(), (std::vector<std::string>{line, line}));
}

int s_dlgPaints = 0;
int32_t DlgPaintSpyProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_PAINT)
        ++s_dlgPaints;
    return FrameDefProc(hdr, payload, reply);
}

TEST_F(UiDlgTest, ANewHighlightRedrawsTheFrame) {
    FrameId f = Dialog(UI_DLG_STYLE_TITLE_A);
    FrameAddClass(f, DlgPaintSpyProc, 0);
    Pass();
    s_dlgPaints = 0;
    FrameSendMsg(f, UI_DLG_MSG_SET_HIGHLIGHT, (const void*)(uintptr_t)0x01000000u, nullptr);
    Pass();
    EXPECT_GT(s_dlgPaints, 0);
    s_dlgPaints = 0;
    FrameSendMsg(f, UI_DLG_MSG_SET_HIGHLIGHT, (const void*)(uintptr_t)0x01000000u, nullptr);
    Pass();
    EXPECT_EQ(s_dlgPaints, 0) << "the same value changes nothing";
}

// The close box's image on its layer: normal, hovered, pressed; the pointer
// moves through the frame system as a player's would.
TEST_F(UiDlgTest, TheCloseBoxShowsHoverAndPress) {
    EXPECT_TRUE(uih::LayerItems(Dialog(UI_DLG_STYLE_TITLE_A), 2).empty()) << "no close box";
    FrameId f = Dialog(UI_DLG_STYLE_CLOSE | UI_DLG_STYLE_TITLE_A);
    const FrameRectF outer = FrameGetObject(f)->rect.frame;
    const Vec2       onBox = {outer.x1 - 16, outer.y1 - 10};
    auto image = [&] {
        Pass();
        const std::vector<uih::LayerItem> items = uih::LayerItems(f, 2);
        EXPECT_EQ(items.size(), 1u);
        return items.empty() ? FrameRectF{} : items[0].uv;
    };
    const FrameRectF normal = image();
    MoveTo(onBox);
    const FrameRectF hover = image();
    Press(onBox);
    const FrameRectF pressed = image();
    EXPECT_NE(hover, normal);
    EXPECT_NE(pressed, normal);
    EXPECT_NE(pressed, hover);
    Release(Vec2{outer.x0 + 40, outer.y0 + 40});
    MoveTo(Vec2{outer.x0 + 40, outer.y0 + 40});
    EXPECT_EQ(image(), normal);
    EXPECT_TRUE(FrameIsValid(f)) << "let go off the box: not closed";
    // The box sits at the top right of the outer frame, 16 units square.
    const FrameRectF box = uih::LayerItems(f, 2)[0].rect;
    EXPECT_EQ(box.x1 - box.x0, 16.0f);
    EXPECT_EQ(box.y1 - box.y0, 16.0f);
}

void NoDownload(uint32_t) {}

// The title in the strip, with the hot key after it when the frame has one.
TEST_F(UiDlgTest, TheTitleShowsItsHotKey) {
    // Texts 1 and 2; the test's context keeps the language files until it ends.
    const uint32_t stringFile = 7202;
    const std::string strings = StringFileOf({StringRecordPlain(L""), StringRecordPlain(L"Gate"),
                                              StringRecordPlain(L"G"), StringRecordPlain(L"")});
    ASSERT_TRUE(TestArchiveStore(s_archive, stringFile, strings.data(), strings.size()));
    TextSetDownloadFunc(NoDownload, 4);
    TextSetLanguageFiles(0, 1, &stringFile);
    auto decoded = [](FrameId f, const wchar_t* (*get)(FrameId)) {
        for (int i = 0; i < 5000 && !*get(f); ++i) {
            TextUpdate(128);
            Sleep(1);  // the string file is read off the thread
        }
        return std::wstring(get(f));
    };
    // The title's one line of glyphs.
    auto title = [](FrameId f) {
        const std::vector<uih::LayerItem> items = uih::LayerItems(f, 3);
        EXPECT_EQ(items.size(), 1u);
        return items.empty() ? uih::LayerItem{} : items[0];
    };

    FrameId f = Dialog(UI_DLG_STYLE_TITLE_A);
    FrameSetTitle(f, TextEncode(1));
    ASSERT_EQ(decoded(f, FrameGetTitleText), L"Gate");
    Pass();
    const uih::LayerItem plain = title(f);
    ASSERT_FALSE(plain.vertices.empty());

    FrameSetHotkeyText(f, TextEncode(2));
    ASSERT_EQ(decoded(f, FrameGetHotkeyText), L"G");
    Pass();
    const uih::LayerItem keyed = title(f);
    // "Gate  [G]" in the fixed-width font: more than twice as wide as "Gate".
    EXPECT_GT(keyed.rect.x1 - keyed.rect.x0, 2 * (plain.rect.x1 - plain.rect.x0));

    // Untitled: no title text even with one set.
    FrameId untitled = Dialog(UI_DLG_STYLE_CLOSE);
    FrameSetTitle(untitled, TextEncode(1));
    decoded(untitled, FrameGetTitleText);
    Pass();
    EXPECT_TRUE(uih::LayerItems(untitled, 3).empty());

    FrameDestroy(f);
    FrameDestroy(untitled);
}

// A tinted dialog's title bar lets the background through; the body does not.
TEST_F(UiDlgTest, TheTintedStyleTintsTheTitleBar) {
    for (uint32_t tint : {0u, UI_DLG_STYLE_TINTED}) {
        FrameId f = Dialog(UI_DLG_STYLE_BACKGROUND | UI_DLG_STYLE_TITLE_A | tint);
        const std::vector<uih::LayerItem> items = uih::LayerItems(f, 0);
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0].color, 0xFFFFFFFFu);
        EXPECT_EQ(items[1].color, tint ? 0x80FFFFFFu : 0xFFFFFFFFu) << tint;
        FrameDestroy(f);
    }
}

}  // namespace
