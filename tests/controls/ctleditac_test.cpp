// The edit box with a candidate list: matching ignoring case, inline
// completion, walking the matches, clicks, new candidate sets, and the
// list's place under or above the box.
#include "ctleditfixture.h"
#include "ctlfixture.h"

#include "engine/controls/ctleditac.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextsel.h"
#include "engine/frame/frinput.h"

namespace ctleditac_test {

using ctledit_fixture::Text;
using ctledit_fixture::Type;

const CtlEditOs s_os = CtlEditQuietOs();

class CtlEditAcTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        CtlEditTestInjectOs(&s_os);
        parent = Parent();
        RecordNotifications(parent);
    }
    void TearDown() override {
        CtlEditTestInjectOs(nullptr);
        CtlTest::TearDown();
    }
    FrameId Box(uint32_t style = 0, Vec2 pos = {100, 400}) {
        FrameId b = Control(parent, CtlEditAutoCompleteProc, style, pos, {200, 22}, 1);
        Pass();
        return b;
    }
    static void Set(FrameId b, std::initializer_list<const wchar_t*> names) {
        std::wstring packed;
        for (const wchar_t* n : names)
            packed += std::wstring(n) + L'\0';
        CtlEditAcSetCandidates(b, packed.data(), (uint32_t)packed.size());
    }
    // Typing one character shows where the cursor and selection are.
    static std::wstring After(FrameId b, wchar_t c) {
        Type(std::wstring(1, c));
        return Text(b);
    }
    static FrameId List(FrameId b) { return FrameGetChild(b, CTL_EDITAC_CHILD_LIST); }
    // The shown items' texts in list order, joined by spaces.
    static std::wstring Shown(FrameId b) {
        std::wstring out;
        FrameId list = List(b);
        int32_t code = 0;
        for (FrameId item = CtlFrameListGetRelatedShownItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code); item;
             item = CtlFrameListGetRelatedShownItem(list, CTL_FRAMELIST_RELATION_NEXT, code, &code)) {
            TArray<wchar_t> t;
            CtlTextSelectableGetText(item, &t);
            out += (out.empty() ? L"" : L" ") + std::wstring(t.Ptr());
        }
        return out;
    }
    FrameId parent = 0;
};

TEST_F(CtlEditAcTest, TypingShowsTheMatchesAndCompletesWithTheFirst) {
    FrameId b = Box();
    Set(b, {L"Anna", L"anna", L"Andrew", L"Bo"});
    FrameSetFocus(b);
    EXPECT_FALSE(List(b));
    Type(L"a");
    ASSERT_TRUE(List(b));
    EXPECT_EQ(Shown(b), L"Andrew Anna");  // Anna and anna are one candidate
    EXPECT_EQ(Text(b), L"Andrew");
    EXPECT_EQ(After(b, L'n'), L"Andrew");  // "ndrew" was selected and replaced, then completed again
    EXPECT_EQ(After(b, L'n'), L"Anna");
    EXPECT_EQ(Shown(b), L"Anna");
    // Deleting never completes.
    Key(CTL_KEY_BACKSPACE);  // the selection "a"
    EXPECT_EQ(Text(b), L"Ann");
    Key(CTL_KEY_BACKSPACE);
    EXPECT_EQ(Text(b), L"An");
    EXPECT_EQ(Shown(b), L"Andrew Anna");
    // The parent still hears of every change.
    EXPECT_NE(TakeNotes().find("1:6:0"), std::string::npos);
    // Emptied without the show-all style, the list closes.
    Key('A', CTL_MOD_CTRL);
    Key(CTL_KEY_BACKSPACE);
    EXPECT_FALSE(List(b));
}

TEST_F(CtlEditAcTest, UpAndDownWalkTheMatchesAndComeBackToTheTypedText) {
    FrameId b = Box();
    Set(b, {L"Bram", L"Brook", L"Brin", L"Cole"});
    FrameSetFocus(b);
    Type(L"br");
    Key(CTL_KEY_BACKSPACE);  // drop the completion; the first completion's "B" stays
    EXPECT_EQ(Text(b), L"Br");
    Key(CTL_KEY_DOWN);
    EXPECT_EQ(Text(b), L"Bram");
    Key(CTL_KEY_DOWN);
    Key(CTL_KEY_DOWN);
    EXPECT_EQ(Text(b), L"Brook");
    Key(CTL_KEY_DOWN);  // past the last: back to what was typed
    EXPECT_EQ(Text(b), L"Br");
    int32_t selected = 0;
    EXPECT_FALSE(CtlFrameListGetSelection(List(b), &selected));
    Key(CTL_KEY_UP);
    EXPECT_EQ(Text(b), L"Brook");
    // A click takes an item whole, selected, and closes the list.
    FrameId item = CtlFrameListGetRelatedShownItem(List(b), CTL_FRAMELIST_RELATION_FIRST, 0, &selected);
    FrameNotify(item, CTL_TEXTSEL_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(Text(b), L"Bram");
    EXPECT_FALSE(List(b));
    EXPECT_EQ(After(b, L'x'), L"x");
}

TEST_F(CtlEditAcTest, ANewSetKeepsItemsThatStayAndDropsTheRest) {
    FrameId b = Box(CTL_EDITAC_STYLE_SHOW_ALL);
    Set(b, {L"ash", L"elm", L"oak"});
    FrameSetFocus(b);
    ASSERT_TRUE(List(b));  // the show-all style opens it with the focus
    EXPECT_EQ(Shown(b), L"ash elm oak");
    FrameId elm = CtlFrameListGetItemFrameId(List(b), 1);
    Set(b, {L"ELM", L"yew", L"ash"});
    EXPECT_EQ(Shown(b), L"ash elm yew");
    EXPECT_EQ(CtlFrameListGetItemFrameId(List(b), 1), elm);  // same item, same code
    EXPECT_FALSE(CtlFrameListGetItemFrameId(List(b), 2));    // oak is gone
    // Losing the focus closes the list.
    FrameSetFocus(0);
    EXPECT_FALSE(List(b));
}

TEST_F(CtlEditAcTest, TheListOpensAboveABoxNearTheScreensBottom) {
    FrameId low = Box(0, {100, 30});
    Set(low, {L"alpha", L"amber", L"arch", L"atlas"});
    FrameSetFocus(low);
    Type(L"a");
    Pass();
    FrameRectF r = Placed(List(low));
    EXPECT_GE(r.y0, 14.0f);  // above the box's client area
    FrameId high = Box(0, {100, 500});
    Set(high, {L"alpha"});
    FrameSetFocus(high);
    Type(L"a");
    Pass();
    r = Placed(List(high));
    EXPECT_LE(r.y1, 0.0f);  // under it
}

}  // namespace ctleditac_test
