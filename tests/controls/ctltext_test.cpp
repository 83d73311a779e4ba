// The static text control and the text button: coded texts decoded for
// display, plain texts, colours and clicks.
#include "ctlfixture.h"

#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frdraw.h"

namespace ctltext_test {

// Text() builds a control under a parent whose notifications are recorded; a test then changes its
// text or answers its decode with Deliver, and reads the result back through the getters, the
// measure, the text layer or TakeNotes. The button tests create their own parent and leave the
// member at 0.
class CtlTextTest : public CtlTest {
protected:
    // The parent is made on the first call and shared by later ones, so a test's controls all
    // notify the same recorder with child id 1. A null coded text creates an empty control.
    FrameId Text(uint32_t style = 0, const wchar_t* coded = nullptr) {
        if (!parent) {
            parent = Parent();
            RecordNotifications(parent);
        }
        FrameId t = Control(parent, CtlTextProc, style, {100, 100}, {200, 40}, 1, (uintptr_t)coded);
        Pass();
        return t;
    }
    // The result is built from a bare pointer, so the getter must leave a terminated string even
    // when there is no text.
    std::wstring Decoded(FrameId t) {
        TArray<wchar_t> out;
        CtlTextGetDecodedText(t, &out);
        return out.Ptr();
    }
    std::wstring Stored(FrameId t) {
        TArray<wchar_t> out;
        CtlTextGetCodedText(t, &out);
        return out.Ptr();
    }
    // The render pass that last rebuilt the frame's content.
    static uint32_t Rebuilt(FrameId f) { return FrameLookup(f)->content.rebuildPass; }
    // The click notifications (6) of a note string.
    static std::string Clicks(const std::string& notes) {
        // Splits at the spaces. From "3:8:0 3:6:0" the first piece ends at 5 and is dropped, the
        // search resumes at 6, and the last piece runs to the end and is kept. Both colons are
        // matched so that data of 6, as in "1:10:6", does not count as a click.
        std::string out;
        size_t at = 0;
        while (at < notes.size()) {
            size_t end = notes.find(' ', at);
            std::string one = notes.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (one.find(":6:") != std::string::npos)
                out += (out.empty() ? "" : " ") + one;
            at = end == std::string::npos ? notes.size() : end + 1;
        }
        return out;
    }
    FrameId parent = 0;
};

TEST_F(CtlTextTest, ACodedTextShowsNothingUntilItsDecodeArrives) {
    const std::wstring coded = Coded(5);
    FrameId t = Text(0, coded.c_str());
    EXPECT_EQ(FrameMeasure(t, Vec2{0, 0}).x, 0.0f);
    EXPECT_EQ(FrameMeasure(t, Vec2{0, 0}).y, 0.0f);
    EXPECT_EQ(Decoded(t), L"");
    EXPECT_EQ(Stored(t), coded);
    EXPECT_EQ(Layer(t, FRAME_LAYER_TEXT).Count(), 0u);
    ASSERT_TRUE(Deliver(t, L"Ember"));
    EXPECT_EQ(TakeNotes(), "1:6:0");
    EXPECT_EQ(Decoded(t), L"Ember");
    // The offered width of 0 does not limit the text: five letters measure wider than four
    // characters and stay on one line.
    EXPECT_GT(FrameMeasure(t, Vec2{0, 0}).x, 4 * CTL_CHAR);
    EXPECT_EQ(FrameMeasure(t, Vec2{0, 0}).y, CTL_LINE);
    Pass();
    EXPECT_GT(Layer(t, FRAME_LAYER_TEXT).Count(), 0u);

    // An empty control with the character-break style is one line high.
    FrameId empty = Text(CTL_TEXT_STYLE_CHAR_BREAK);
    EXPECT_EQ(FrameMeasure(empty, Vec2{0, 0}).y, CTL_LINE);
}

TEST_F(CtlTextTest, ANewerTextWinsOverALateDecode) {
    FrameId t = Text();
    CtlTextSetCodedText(t, Coded(5).c_str());
    CtlTextSetText(t, L"Plain");
    EXPECT_FALSE(Deliver(t, L"Late"));  // the request went with the plain text
    EXPECT_EQ(Decoded(t), L"Plain");
    EXPECT_EQ(Stored(t), L"Plain");
    // Neither setting a text nor the refused decode notifies; in the test above, the accepted
    // decode did.
    EXPECT_EQ(TakeNotes(), "");

    // A second coded text replaces the first before either arrives.
    CtlTextSetCodedText(t, Coded(6).c_str());
    CtlTextSetCodedText(t, Coded(7).c_str());
    ASSERT_TRUE(Deliver(t, L"Seven"));
    // Two coded texts leave one request to answer, and the first delivery used it up.
    EXPECT_FALSE(Deliver(t, L"Again"));
    EXPECT_EQ(Decoded(t), L"Seven");
}

TEST_F(CtlTextTest, FontSetChangesDecodeCodedTextsAgainAndLeavePlainOnesAlone) {
    FrameId coded = Text(0, Coded(5).c_str());
    Deliver(coded, L"Ember");
    FrameId plain = Text();
    CtlTextSetText(plain, L"Plain");
    // Creating the coded control asked for a decode too, so the list is emptied to count just what
    // the font set change causes.
    s_asks.clear();
    FrameSetFontSet(0, FRAME_FONT_SET_KEEP | FRAME_FONT_SET_NOTE);
    ASSERT_EQ(s_asks.size(), 1u);
    EXPECT_EQ(s_asks[0].frameId, coded);
    EXPECT_EQ(s_asks[0].key, 1u);
    // The old decode is dropped at once, and the text reads as empty until the new one arrives.
    EXPECT_EQ(Decoded(coded), L"");
    ASSERT_TRUE(Deliver(coded, L"Glow", 1));
    EXPECT_EQ(Decoded(coded), L"Glow");
    EXPECT_EQ(Decoded(plain), L"Plain");
}

TEST_F(CtlTextTest, TheSameColourOrFormatTwiceRebuildsNothing) {
    FrameId t = Text();
    CtlTextSetText(t, L"Mark");
    Pass();
    const uint32_t first = Rebuilt(t);
    CtlTextSetColor(t, 0xFF102030);
    Pass();
    const uint32_t second = Rebuilt(t);
    // A real change must rebuild, otherwise the equality at the end would prove nothing.
    EXPECT_GT(second, first);
    EXPECT_EQ(CtlTextGetColor(t), 0xFF102030u);
    CtlTextSetColor(t, 0xFF102030);
    CtlTextSetFormat(t, 0);
    Pass();
    EXPECT_EQ(Rebuilt(t), second);
}

TEST_F(CtlTextTest, TheModelVariantRecoloursItsTextWithoutALayout) {
    FrameId t = Text(CTL_TEXT_STYLE_MODEL);
    CtlTextSetText(t, L"Hue");
    Pass();
    const uint32_t built = Rebuilt(t);
    CtlTextSetModelColor(t, 0x80FF0000);
    Pass();
    // Unlike CtlTextSetColor in the test above, the new colour reaches the existing model without
    // rebuilding the content.
    EXPECT_EQ(Rebuilt(t), built);
    ASSERT_GT(Layer(t, FRAME_LAYER_TEXT).Count(), 0u);
    EXPECT_EQ(Sub(Layer(t, FRAME_LAYER_TEXT)[0]).colour, 0x80FF0000u);
}

// ---- the text button ----

TEST_F(CtlTextTest, TheTextButtonClicksOnReleaseInsideOrOnPressWithItsStyle) {
    FrameId p = Parent();
    RecordNotifications(p);
    FrameId b = Control(p, CtlTextBtnProc, CTL_STYLE_FOCUSABLE, {100, 100}, {80, 20}, 3);
    FrameId early = Control(p, CtlTextBtnProc, CTL_TEXTBTN_STYLE_NOTIFY_ON_PRESS, {300, 100}, {80, 20}, 4);
    Pass();
    Press({120, 110});
    MoveTo({500, 500}, 1);
    Release({500, 500});
    // Other notifications may come from the press, so just the click is ruled out; taking the
    // notes also empties them for the next step.
    EXPECT_EQ(TakeNotes().find(":6:"), std::string::npos);  // no click
    Press({120, 110});
    MoveTo({500, 500}, 1);
    MoveTo({120, 110}, 1);
    CtlSendPtr(b, CTL_TEXTBTN_MSG_CLICK, nullptr);  // held: no click
    Release({120, 110});
    // Leaving and coming back before the release still clicks. Had the message sent while held
    // clicked too, there would be two entries here.
    EXPECT_EQ(Clicks(TakeNotes()), "3:6:0");
    FrameSetFocus(b);
    Key(CTL_KEY_ENTER);
    Key(CTL_KEY_TAB);
    // One note for two keys: Enter clicks and Tab does not.
    EXPECT_EQ(TakeNotes(), "3:6:0");
    Press({320, 110});
    EXPECT_EQ(Clicks(TakeNotes()), "4:6:0");
    Release({320, 110});
    EXPECT_EQ(TakeNotes(), "");
    (void)early;
}

TEST_F(CtlTextTest, TheTextButtonsTextIsEmptyWhilePendingAndCutToItsMaximum) {
    FrameId p = Parent();
    FrameId b = Control(p, CtlTextBtnProc, 0, {100, 100}, {80, 20}, 3, (uintptr_t)Coded(4).c_str());
    // The buffer and the length below start with other values, so the checks show that the button
    // really wrote an empty text and a 0.
    wchar_t buffer[16] = L"x";
    CtlTextBtnGetText(b, buffer, 16);
    EXPECT_STREQ(buffer, L"");
    uint32_t length = 9;
    FrameSendMsg(b, CTL_TEXTBTN_MSG_GET_TEXT_LENGTH, &length, nullptr);
    EXPECT_EQ(length, 0u);
    // The maximum of 3 cuts the text to "Lan", as the buffer has room for all eight letters.
    // Setting it also withdraws the pending decode.
    CtlTextBtnSetPlainText(b, L"Lanterns", 3);
    EXPECT_FALSE(Deliver(b, L"Late"));
    CtlTextBtnGetText(b, buffer, 16);
    EXPECT_STREQ(buffer, L"Lan");
    Pass();
    EXPECT_GT(Layer(b, FRAME_LAYER_TEXT).Count(), 0u);
}

}  // namespace ctltext_test
