// The markup text control on the control harness: decoding, measuring,
// anchor buttons and images as children, the parent's notifications and the
// images the control owns.
#include "ctlfixture.h"

#include "base/rtl/handle.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltextbtn.h"

namespace ctlmarkupctl_test {

// These tests drive a markup text control through a harness: a parent records or intercepts
// notifications, a coded text goes in, Deliver hands back its decoded form, and Pass runs the
// frame pass after which children are inspected. Anchors and images in the decoded text become
// child frames, told apart by child code, and clicking them leads to a notification at the parent.
// Recorded notes read as control code, notification id and value, so "5:7:42" is control 5
// reporting anchor 42. Taking the notes also empties them, so each check sees what happened since
// the last one.
class CtlMarkupCtlTest : public CtlTest {
protected:
    // A parent over the screen and the control at (100, 100), 200 x 300.
    FrameId Make(uint32_t style = 0, const wchar_t* decoded = nullptr) {
        parent = Parent();
        // Recording starts before the control exists, so the decoding notification is among the
        // notes a test takes after Make.
        RecordNotifications(parent);
        const std::wstring coded = Coded(1234);
        ctl = Control(parent, CtlTextMlProc, style, {100, 100}, {200, 300}, 5, (uintptr_t)coded.c_str());
        // Without a decoded text the control is left holding its coded text, with the answer still
        // outstanding.
        if (decoded) {
            EXPECT_TRUE(Deliver(ctl, decoded));
        }
        Pass();
        return ctl;
    }
    std::vector<FrameId> Children(int32_t code) {
        std::vector<FrameId> out;
        // The walk starts at the first child and stops when the relation yields 0. Children with
        // other codes are skipped, and the order of the siblings is kept.
        for (FrameId c = FrameGetRelation(ctl, FRAME_RELATION_CHILD_FIRST, 0); c;
             c = FrameGetRelation(ctl, FRAME_RELATION_CHILD_NEXT, c))
            if (FrameGetChildCode(c) == code)
                out.push_back(c);
        return out;
    }
    // The screen point in the middle of a child.
    Vec2 Middle(FrameId child) {
        const FrameRectF r = Placed(child);
        // Placed rectangles are relative to the control, whose corner is at (100, 100) in these
        // tests. A child spanning x 0 to 50 is therefore pressed at x 125.
        return Vec2{100 + (r.x0 + r.x1) / 2, 100 + (r.y0 + r.y1) / 2};
    }
    void Click(FrameId child) {
        Press(Middle(child));
        Release(Middle(child));
    }
    std::wstring AnchorDisplayText(uint32_t value, uint32_t chars = 64) {
        // The buffer is filled with '?' instead of zeros, so an empty result shows that the
        // control wrote a terminator even for a value it has no anchor for.
        std::vector<wchar_t> buffer(chars, L'?');
        const CtlTextMlAnchorQuery query = {value, chars};
        FrameSendMsg(ctl, CTL_TEXTML_MSG_ANCHOR_DISPLAY_TEXT, &query, buffer.data());
        return buffer.data();
    }

    FrameId parent = 0, ctl = 0;
};

TEST_F(CtlMarkupCtlTest, WithoutDecodedTextItMeasuresNothingAndAnswersEmptyTexts) {
    parent = Parent();
    ctl = Control(parent, CtlTextMlProc, 0, {100, 100}, {200, 300});
    Pass();
    Vec2 size = FrameMeasure(ctl, Vec2{200, 0});
    EXPECT_EQ(std::make_pair(size.x, size.y), std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(Layer(ctl, FRAME_LAYER_TEXT).Count(), 0u);
    TArray<wchar_t> text;
    // The array starts with one element, so a count of 0 afterwards proves that the control
    // emptied it.
    text.Add(L'x');
    CtlTextMlGetCodedText(ctl, &text);
    EXPECT_EQ(text.Count(), 0u);
    // The two empty answers differ: the coded text comes back with no elements, the decoded text
    // as a lone terminator.
    CtlTextMlGetDecodedText(ctl, &text);
    ASSERT_EQ(text.Count(), 1u);
    EXPECT_EQ(text[0], 0);

    // A coded text is kept as it is, and its decoded form shows once it arrives.
    const std::wstring coded = Coded(77);
    CtlTextMlSetCodedText(ctl, coded.c_str());
    CtlTextMlGetCodedText(ctl, &text);
    EXPECT_EQ(std::wstring(text.Ptr()), coded);
    RecordNotifications(parent);
    EXPECT_TRUE(Deliver(ctl, L"Hi <c=#FF0000>there</c>"));
    // The control was made without a code of its own, so its notes start with 0.
    EXPECT_EQ(TakeNotes(), "0:9:0");
    CtlTextMlGetDecodedText(ctl, &text);
    EXPECT_STREQ(text.Ptr(), L"Hi <c=#FF0000>there</c>");
    // The runs join as the plain text would lie.
    size = FrameMeasure(ctl, Vec2{200, 0});
    const Vec2 plain = FrameMeasureText(ctl, L"Hi there", FRAME_TEXT_TO_END, FrameRectF{0, 0, 200, 300}, 0,
                                        FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    // Splitting the text into two colored runs must add no width at the seam and must not start a
    // second line.
    EXPECT_EQ(std::make_pair(size.x, size.y), std::make_pair(plain.x, CTL_LINE));
    Pass();
    EXPECT_EQ(Layer(ctl, FRAME_LAYER_TEXT).Count(), 2u);  // one model a run
}

TEST_F(CtlMarkupCtlTest, AnAnchorOverTwoLinesIsTwoButtonsWithOneValue) {
    // 25 characters a line: the anchor starts 20 characters in and wraps.
    Make(0, L"aaaaaaaaaaaaaaaaaaaa <a=42 text=Gate>bbbb cccc</a> <a=9>x</a>");
    EXPECT_EQ(TakeNotes(), "5:9:0");
    const std::vector<FrameId> buttons = Children(CTL_TEXTML_CHILD_ANCHOR);
    ASSERT_EQ(buttons.size(), 3u);
    // The first line holds 20 letters, the space and "bbbb", 25 characters in all, so "cccc"
    // wraps. The pieces are joined without the space at which the line broke.
    EXPECT_EQ(AnchorDisplayText(42), L"bbbbcccc");
    EXPECT_EQ(AnchorDisplayText(42, 6), L"bbbbc");  // cut where the buffer is full
    EXPECT_EQ(AnchorDisplayText(9), L"x");
    EXPECT_EQ(AnchorDisplayText(5), L"");
    wchar_t param[4];
    const CtlTextMlAnchorQuery query = {42, 4};
    FrameSendMsg(ctl, CTL_TEXTML_MSG_ANCHOR_TEXT_PARAM, &query, param);
    // The size counts the terminator: a buffer of 4 holds three letters of "Gate".
    EXPECT_STREQ(param, L"Gat");
    // The lines' buttons sit where their text is: the second below the first, at the left.
    EXPECT_GT(Placed(buttons[0]).x0, 100);
    EXPECT_EQ(Placed(buttons[1]).x0, 0);
    // The y axis points up, so the lower line has the smaller y0.
    EXPECT_LT(Placed(buttons[1]).y0, Placed(buttons[0]).y0);
    uint32_t color = 0;
    FrameSendMsg(buttons[0], CTL_TEXTBTN_MSG_GET_COLOR, &color, nullptr);
    EXPECT_EQ(color, 0xFF64BEEB);
    for (FrameId button : buttons) {
        Click(button);
        Pass();
    }
    EXPECT_EQ(TakeNotes(), "5:7:42 5:7:42 5:7:9");
}

TEST_F(CtlMarkupCtlTest, AnImageInAnAnchorNotifiesTheAnchorsValue) {
    parent = Parent();
    RecordNotifications(parent);
    ctl = Control(parent, CtlTextMlProc, 0, {100, 100}, {200, 300}, 5);
    const wchar_t* files[1] = {L"markup_pic.tga"};
    const std::wstring coded = Coded(55);
    // The file list travels with the coded text, and img=0 in the markup is an index into it.
    CtlTextMlSetCodedTextImages(ctl, coded.c_str(), 1, files);
    EXPECT_TRUE(Deliver(ctl, L"<a=31>go <img=0 size=(20,20)></a><img=0 size=(10,10) halign=right>"));
    Pass();
    // Drops the note from decoding, leaving just the clicks for the check at the end.
    TakeNotes();
    const std::vector<FrameId> images = Children(CTL_TEXTML_CHILD_ANCHOR_IMAGE);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(Children(CTL_TEXTML_CHILD_IMAGE).size(), 1u);
    // Right alignment puts the image's right edge at the control's width of 200.
    EXPECT_EQ(Placed(Children(CTL_TEXTML_CHILD_IMAGE)[0]).x1, 200);
    const std::vector<FrameId> buttons = Children(CTL_TEXTML_CHILD_ANCHOR);
    ASSERT_EQ(buttons.size(), 1u);
    Click(images[0]);
    Click(buttons[0]);
    Pass();
    EXPECT_EQ(TakeNotes(), "5:7:31 5:7:31");
}

TEST_F(CtlMarkupCtlTest, TheCharacterBreakStyleKeepsEveryLine) {
    const wchar_t* text = L"one two three four five six seven eight nine ten eleven twelve thirteen";
    float heights[2];
    for (uint32_t i = 0; i < 2; ++i) {
        Make(i ? CTL_TEXTML_STYLE_CHAR_BREAK : 0, text);
        heights[i] = FrameMeasure(ctl, Vec2{200, 0}).y;
        // The parent goes after each round, so the second control starts afresh under a new one.
        FrameDestroy(parent);
    }
    // Guards the comparison below, which would prove little on a short text. At 25 characters a
    // line, breaking at words gives lines of 23, 24 and 22 characters, and the 71 characters
    // broken anywhere also need three.
    EXPECT_GT(heights[0], 2 * CTL_LINE);
    EXPECT_EQ(heights[1], heights[0]);
}

TEST_F(CtlMarkupCtlTest, HiddenAnchorsTakeNoRoomAndGoToTheParent) {
    std::vector<std::pair<uint32_t, std::wstring>> entries;
    parent = Parent();
    spy.On(parent, FRAME_MSG_NOTIFY, [&entries](const FrameMsgHdr*, const void* payload, void*) {
        const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
        // Other notifications, such as the one for decoding, reach this handler too, and their
        // data must not be read as an anchor list.
        if (n->notifyId != CTL_TEXTML_NOTIFY_ANCHOR_TEXTS)
            return;
        const CtlTextMlAnchorList* list = (const CtlTextMlAnchorList*)n->notifyData;
        for (uint32_t i = 0; i < list->count; ++i)
            entries.push_back({list->entries[i].anchorValue, list->entries[i].text});
    }, -1);
    const std::wstring coded = Coded(9);
    ctl = Control(parent, CtlTextMlProc, CTL_TEXTML_STYLE_HIDE_ANCHORS, {100, 100}, {200, 300}, 5,
                  (uintptr_t)coded.c_str());
    EXPECT_TRUE(Deliver(ctl, L"<a=1>first</a><a=2>second</a>"));
    Pass();
    const Vec2 size = FrameMeasure(ctl, Vec2{200, 0});
    // Both pieces of the text are anchors, so with them hidden nothing is left to measure.
    EXPECT_EQ(std::make_pair(size.x, size.y), std::make_pair(0.0f, 0.0f));
    EXPECT_TRUE(Children(CTL_TEXTML_CHILD_ANCHOR).empty());
    const std::vector<std::pair<uint32_t, std::wstring>> expected = {{1, L"first"}, {2, L"second"}};
    EXPECT_EQ(entries, expected);
}

TEST_F(CtlMarkupCtlTest, OnlyChangesRelayout) {
    Make(0, L"<a=3>link</a>");
    const FrameId before = Children(CTL_TEXTML_CHILD_ANCHOR).at(0);
    const uint32_t same = 0xFF64BEEB, other = 0xFF112233;
    // The color is passed by address, while the filter and the format below are passed as the
    // pointer value itself.
    FrameSendMsg(ctl, CTL_TEXTML_MSG_SET_ANCHOR_COLOR, &same, nullptr);
    FrameSendMsg(ctl, CTL_TEXTML_MSG_SET_FILTER, (const void*)1, nullptr);
    FrameSendMsg(ctl, CTL_TEXTML_MSG_SET_FORMAT, (const void*)0, nullptr);
    Pass();
    EXPECT_EQ(Children(CTL_TEXTML_CHILD_ANCHOR).at(0), before);  // the same buttons
    FrameSendMsg(ctl, CTL_TEXTML_MSG_SET_ANCHOR_COLOR, &other, nullptr);
    Pass();
    const FrameId after = Children(CTL_TEXTML_CHILD_ANCHOR).at(0);
    // A real change rebuilds the buttons under new ids, so a button id must be fetched again after
    // the pass.
    EXPECT_NE(after, before);
    uint32_t color = 0;
    FrameSendMsg(after, CTL_TEXTBTN_MSG_GET_COLOR, &color, nullptr);
    EXPECT_EQ(color, other);
}

TEST_F(CtlMarkupCtlTest, TheFilterMayRewriteTheDecodedText) {
    parent = Parent();
    const std::wstring coded = Coded(9);
    ctl = Control(parent, CtlTextMlProc, 0, {100, 100}, {200, 300}, 5, (uintptr_t)coded.c_str());
    // The filter has to be on before the text is delivered, since the parent is asked during
    // delivery.
    FrameSendMsg(ctl, CTL_TEXTML_MSG_SET_FILTER, (const void*)1, nullptr);
    spy.On(parent, FRAME_MSG_NOTIFY, [](const FrameMsgHdr*, const void* payload, void*) {
        const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
        if (n->notifyId != CTL_TEXTML_NOTIFY_FILTER)
            return;
        TArray<wchar_t>* text = (TArray<wchar_t>*)n->notifyParam;
        // The handler edits the control's text in place. The length of 6 is five letters plus the
        // terminator, which the array has to contain.
        text->Assign(L"clean", 6);
    }, -1);
    EXPECT_TRUE(Deliver(ctl, L"dirty words"));
    TArray<wchar_t> text;
    CtlTextMlGetDecodedText(ctl, &text);
    EXPECT_STREQ(text.Ptr(), L"clean");
    // Message 70 asks for the text again.
    s_asks.clear();
    FrameSendMsg(ctl, CTL_TEXTML_MSG_REDECODE, nullptr, nullptr);
    ASSERT_EQ(s_asks.size(), 1u);
    // The request carries the coded text as first given, untouched by the filter's rewriting.
    EXPECT_EQ(s_asks[0].coded, coded);
}

TEST_F(CtlMarkupCtlTest, AParentThatDestroysTheControlOnDecodingGetsNoAnchorList) {
    parent = Parent();
    RecordNotifications(parent);
    spy.On(parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, const void* payload, void*) {
        // The control is destroyed inside its own notification. It must notice this on return and
        // touch nothing more, although its style would have it send the anchor list next.
        if (((const FrameMsgNotify*)payload)->notifyId == CTL_TEXTML_NOTIFY_DECODED)
            FrameDestroy(ctl);
    }, -1);
    const std::wstring coded = Coded(9);
    ctl = Control(parent, CtlTextMlProc, CTL_TEXTML_STYLE_HIDE_ANCHORS, {100, 100}, {200, 300}, 5,
                  (uintptr_t)coded.c_str());
    EXPECT_TRUE(Deliver(ctl, L"<a=1>x</a>"));
    EXPECT_FALSE(FrameIsValid(ctl));
    EXPECT_EQ(TakeNotes(), "5:9:0");
}

TEST_F(CtlMarkupCtlTest, FileImagesAreOwnedAndReleased) {
    // The id must match the fileId written in the markup below.
    const uint32_t fileId = 7311;
    const char bytes[4] = {1, 2, 3, 4};
    ASSERT_TRUE(TestArchiveStore(s_archive, fileId, bytes, sizeof(bytes)));
    Make(0, L"<img fileId=7311 size=(16,16)><img fileId=7311 size=(8,8) halign=right>text");
    ASSERT_EQ(Children(CTL_TEXTML_CHILD_IMAGE).size(), 2u);
    auto relayout = [this] {
        FrameInvalidateLayout(ctl);
        // Clearing the content as well as the layout makes the next pass build both again, so each
        // round exercises the taking and releasing of images.
        FrameClearContent(ctl);
        Pass();
    };
    for (unsigned i = 0; i < 20; ++i)  // the textures' files are read and closed meanwhile
        relayout();
    const unsigned handles = HandleGetAllocCount();
    for (unsigned i = 0; i < 100; ++i)
        relayout();
    EXPECT_EQ(Children(CTL_TEXTML_CHILD_IMAGE).size(), 2u);
    // A single handle kept per round would put the count 100 higher here.
    EXPECT_EQ(HandleGetAllocCount(), handles);
    // A new text lets the old images go.
    const std::wstring coded = Coded(1);
    CtlTextMlSetCodedText(ctl, coded.c_str());
    EXPECT_TRUE(Deliver(ctl, L"plain"));
    Pass();
    EXPECT_TRUE(Children(CTL_TEXTML_CHILD_IMAGE).empty());
    // The count falls below the settled level because the control gives up its images along with
    // the text that named them.
    EXPECT_LT(HandleGetAllocCount(), handles);
}

}  // namespace ctlmarkupctl_test
