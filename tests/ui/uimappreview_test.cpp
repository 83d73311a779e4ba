// The map preview (which picture a map shows, what it downloads, its square
// size) and the re-authentication prompt (one wait box however often its
// button is pressed).
#include "uiharness.h"

#include "engine/controls/ctlbtn.h"
#include "vx/ui/uimappreview.h"
#include "vx/ui/uireauth.h"

namespace {

class UiMapPreviewTest : public uih::UiWindowTest {
protected:
    FrameId Preview(uint32_t mapId, uint32_t style = 0) {
        const FrameId preview = UiMapPreviewCreate(Parent(), style, 0, mapId);
        EXPECT_TRUE(preview);
        FrameSetRect(preview, Vec2{10, 10}, Vec2{256, 256});
        Pass();
        return preview;
    }
    // Whether the picture child holds a model in any layer (of a preview
    // without its panel, whose art would count).
    static bool HasPicture(FrameId preview) {
        const FrameId image = FrameGetChild(preview, UI_MAP_PREVIEW_CHILD_IMAGE);
        for (unsigned layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer)
            if (!uih::LayerItems(image, layer).empty())
                return true;
        return false;
    }
};

TEST_F(UiMapPreviewTest, EachMapShowsItsPreviewArtDownloadedOnDemand) {
    // Map 5's row names preview art 120005; map 1's names none (a magenta
    // square, nothing to download); map 0 is the default picture.
    const struct {
        uint32_t                 mapId;
        std::vector<std::string> downloads;
    } cases[] = {
        {5, {"download 120005 flags 16"}},
        {0, {"download 164483 flags 16"}},
        {1, {}},
    };
    for (const auto& c : cases) {
        record.Take();
        const FrameId preview = Preview(c.mapId, UI_MAP_PREVIEW_STYLE_NO_PANEL);
        EXPECT_EQ(record.Take(), c.downloads) << c.mapId;
        EXPECT_TRUE(HasPicture(preview)) << c.mapId;
        FrameDestroy(preview);
    }
}

TEST_F(UiMapPreviewTest, NoMapShowsNothingUntilAMapIsNamed) {
    record.Take();
    const FrameId preview = Preview(877, UI_MAP_PREVIEW_STYLE_NO_PANEL);
    EXPECT_FALSE(HasPicture(preview));
    // Ids from a server at or past the table read no row and change nothing.
    for (uint32_t mapId : {877u, 5000u}) {
        FrameSendMsg(preview, UI_MAP_PREVIEW_MSG_SHOW, (const void*)(uintptr_t)mapId, nullptr);
        Pass();
        EXPECT_FALSE(HasPicture(preview)) << mapId;
    }
    EXPECT_TRUE(record.Take().empty());
    FrameSendMsg(preview, UI_MAP_PREVIEW_MSG_SHOW, (const void*)(uintptr_t)5, nullptr);
    Pass();
    EXPECT_TRUE(HasPicture(preview));
    EXPECT_EQ(record.Take(), std::vector<std::string>{"download 120005 flags 16"});
    FrameDestroy(preview);
}

TEST_F(UiMapPreviewTest, ItMeasuresASquareOfTheSmallerSideAndLeavesOutWhatItsStyleSays) {
    const FrameId preview = Preview(0);
    for (const auto& [offered, side] : {std::pair{Vec2{300, 200}, 200.0f}, {Vec2{120, 400}, 120.0f}}) {
        const Vec2 measured = FrameMeasure(preview, offered);
        EXPECT_FLOAT_EQ(measured.x, side);
        EXPECT_FLOAT_EQ(measured.y, side);
    }
    EXPECT_TRUE(FrameGetChild(preview, UI_MAP_PREVIEW_CHILD_CAPTION));
    FrameDestroy(preview);

    const FrameId bare = Preview(0, UI_MAP_PREVIEW_STYLE_NO_CAPTION | UI_MAP_PREVIEW_STYLE_NO_PANEL);
    EXPECT_FALSE(FrameGetChild(bare, UI_MAP_PREVIEW_CHILD_CAPTION));
    FrameDestroy(bare);
}

// A wait box that counts itself; the test answers for it.
int s_waitBoxes;
int32_t WaitBoxProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        ++s_waitBoxes;
    return FrameDefProc(hdr, payload, reply);
}

class UiReauthTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        s_waitBoxes = 0;
        m_previous = UiReauthSetWaitBoxProc(WaitBoxProc);
    }
    void TearDown() override {
        UiReauthSetWaitBoxProc(m_previous);
        UiWindowTest::TearDown();
    }
    FrameProc m_previous = nullptr;
};

TEST_F(UiReauthTest, ADoublePressOpensOneWaitBoxAndTheButtonReturnsWhenItIsAbandoned) {
    const FrameId prompt = UiReauthCreate(Parent(), 0, 0);
    ASSERT_TRUE(prompt);
    FrameSetRect(prompt, Vec2{100, 100}, Vec2{400, 200});
    Pass();
    const FrameId button = FrameGetChild(prompt, UI_REAUTH_CHILD_BUTTON);
    ASSERT_TRUE(button);
    FrameNotify(button, CTL_BTN_NOTIFY_CLICKED, 0, 0);
    FrameNotify(button, CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(s_waitBoxes, 1);
    EXPECT_FALSE(FrameIsEnabled(button));
    const FrameId box = FrameGetChild(prompt, UI_REAUTH_CHILD_WAIT_BOX);
    ASSERT_TRUE(box);

    FrameNotify(box, UI_REAUTH_WAIT_ABANDONED, 0, 0);
    FrameDestroy(box);
    EXPECT_TRUE(FrameIsEnabled(button));
    FrameNotify(button, CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(s_waitBoxes, 2);

    // The layout: the text under the centred button.
    Vec2 pos, size, textPos, textSize;
    FrameGetLayoutInfo(button, &pos, &size, nullptr, nullptr);
    FrameGetLayoutInfo(FrameGetChild(prompt, UI_REAUTH_CHILD_TEXT), &textPos, &textSize, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pos.x, (400 - size.x) / 2);
    EXPECT_FLOAT_EQ(pos.y, 50);
    EXPECT_FLOAT_EQ(textPos.x, 50);
    EXPECT_FLOAT_EQ(textPos.y, 90);
    EXPECT_FLOAT_EQ(textSize.x, 300);
    EXPECT_FLOAT_EQ(textSize.y, 100);
    FrameDestroy(prompt);
}

}  // namespace
