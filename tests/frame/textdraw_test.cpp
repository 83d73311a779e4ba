// Text in content layers: the models of a layout go to the layer the paint
// rebuilds, kept by the layer alone or shared with the caller's list.
#include "framedrawfixture.h"
#include "stringwriter.h"

#include "engine/text/text.h"

#include <windows.h>

namespace textdraw_test {

class FrameTextDraw : public FrameDrawTest {
protected:
    // The archive is opened once and shared by the suite's tests, so files stored in it outlast a
    // single test.
    static void SetUpTestSuite() { s_archive = TestArchiveOpenDefault(L"frametextdraw.dat"); }
    static void TearDownTestSuite() { TestArchiveCloseDefault(s_archive); }
    // Does nothing, since the test that needs strings stores their file before asking for them.
    static void NoDownload(uint32_t) {}
    static inline HArchive s_archive = nullptr;
};

TEST_F(FrameTextDraw, TextModelsGoToTheLayerTheyArePaintedInto) {
    FrameId f = Create(0, 0, Vec2{100, 100}, Vec2{300, 200});
    TArray<HGrModel> kept;
    spy.On(f, FRAME_MSG_PAINT, [&](const FrameMsgHdr*, const void* payload, void*) {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        // Without a list the layer alone holds the three models, one a line. The block names no
        // layer and lands in the text layer.
        const FrameTextBlock block = {L"ab\ncd\nef", FRAME_TEXT_TO_END, p->client, 0, 0, 0, nullptr, nullptr};
        FrameAddTextBlock(f, &block);
        FrameAddText(f, L"gh\nij", FRAME_TEXT_TO_END, p->client, FRAME_TEXT_CENTER, FRAME_TEXT_STYLE_DEFAULT, 0,
                     0xFF00FF00, nullptr, &kept, 4);
    });
    Pass();
    EXPECT_EQ(Layer(f, FRAME_LAYER_TEXT).Count(), 3u);
    EXPECT_EQ(Layer(f, 4).Count(), 2u);
    ASSERT_EQ(kept.Count(), 2u);
    // Compares the models behind the handles: the list and the layer each hold a reference to the
    // same one.
    EXPECT_EQ(IGrModelFromHandle(kept[0]), IGrModelFromHandle(Layer(f, 4)[0]));
    // The caller's references go; the layer's stay and draw.
    for (HGrModel model : kept)
        HandleClose(model);
    Pass();
    // The layer's model still resolves and is fully opaque after the list's handles were closed.
    EXPECT_EQ(Alpha(Layer(f, 4)[1]), 255u);
    spy.Take();
}

TEST_F(FrameTextDraw, AFontSetChangeDecodesTitlesAgainEvenWhenTheSetIsKept) {
    const uint32_t fileId = 7201;
    const std::string file = StringFileOf({StringRecordPlain(L"Quill"), StringRecordPlain(L"Lantern"), StringRecordPlain(L"Rope"), StringRecordPlain(L"Flint")});
    ASSERT_TRUE(TestArchiveStore(s_archive, fileId, file.data(), file.size()));
    TextSetDownloadFunc(NoDownload, 4);
    TextSetLanguageFiles(0, 1, &fileId);
    FrameId f = Create(0, 0, Vec2{100, 100}, Vec2{300, 200});
    int paints = 0;
    spy.On(f, FRAME_MSG_PAINT, [&](const FrameMsgHdr*, const void*, void*) { ++paints; }, -1);
    FrameSetTitle(f, TextEncode(1));
    // The title stays empty until its string is decoded, so the first non-empty text ends the
    // wait.
    for (int i = 0; i < 5000 && !*FrameGetTitleText(f); ++i) {
        TextUpdate(128);
        Sleep(1);
    }
    ASSERT_STREQ(FrameGetTitleText(f), L"Lantern");
    Pass();
    // The first pass paints the title that arrived; another lets the count settle before it is
    // taken.
    Pass();
    const int before = paints;
    // The string is cached by now, so it is delivered inside this call and the next pass already
    // has a reason to paint.
    FrameSetFontSet(0, FRAME_FONT_SET_KEEP);  // the title arrives again at once: a new paint
    Pass();
    // Exactly one more: keeping the set must neither skip the repaint nor cause a second.
    EXPECT_EQ(paints, before + 1);
    EXPECT_STREQ(FrameGetTitleText(f), L"Lantern");
    FrameDestroy(f);
    spy.Take();
}

}  // namespace textdraw_test
