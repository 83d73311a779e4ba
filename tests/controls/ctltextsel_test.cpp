// The selectable text: natural order (examples and a property check),
// asking a selecting list for the selection, clicks, coded and plain texts,
// the number column and the highlight.
#include "ctlfixture.h"

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextsel.h"
#include "engine/frame/frdraw.h"

#include <algorithm>
#include <random>

namespace ctltextsel_test {

TEST(CtlTextSelOrder, NaturalOrderExamples) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        int            result;
    } cases[] = {
        {L"file2", L"file10", -1},
        {L"a01", L"a1", 0},      // both read 1 and end together
        {L"a10b", L"a9c", -1},   // 'b' before 'c' decides before the runs do
        {L"a10", L"a9", 1},
        {L"x2y", L"x10y", -1},
        {L"a2b3", L"a2b10", -1},
        {L"7", L"7", 0},
        {L"", L"", 0},
        {L"", L"a", -1},
        {L"ab", L"a", 1},
        {L"A", L"a", -1},        // code units, no case folding
        {L"a5", L"a:", -1},      // a digit against another unit compares as a unit
        {L"4294967296", L"4294967295", 0},  // runs stop at the largest 32-bit value
        {L"99999999999", L"4294967294", 1},
        {L"\xFFFF", L"a", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CtlTextSelectableCompareText(c.a, c.b), c.result) << "case " << (&c - cases);
        EXPECT_EQ(CtlTextSelectableCompareText(c.b, c.a), -c.result) << "case " << (&c - cases);
    }
}

// 100,000 random strings of digit runs, letters and ':' (just past the
// digits): the comparison is antisymmetric, and after sorting by it every
// earlier string compares at most equal to every later one, which fails for
// any comparison that is not transitive.
TEST(CtlTextSelOrder, NaturalOrderIsAStrictWeakOrder) {
    std::mt19937 random(1064);
    const wchar_t alphabet[] = L"0123456789ab:";
    std::vector<std::wstring> texts(100000);
    for (std::wstring& t : texts) {
        const unsigned length = random() % 9;
        for (unsigned i = 0; i < length; ++i)
            t += alphabet[random() % 13];
    }
    unsigned failures = 0;
    for (size_t i = 0; i + 1 < texts.size() && failures < 5; ++i) {
        const int ab = CtlTextSelectableCompareText(texts[i].c_str(), texts[i + 1].c_str());
        const int ba = CtlTextSelectableCompareText(texts[i + 1].c_str(), texts[i].c_str());
        if (ab != -ba || CtlTextSelectableCompareText(texts[i].c_str(), texts[i].c_str()) != 0) {
            ADD_FAILURE() << "not antisymmetric at " << i;
            ++failures;
        }
    }
    std::sort(texts.begin(), texts.end(), [](const std::wstring& a, const std::wstring& b) {
        return CtlTextSelectableCompareText(a.c_str(), b.c_str()) < 0;
    });
    for (size_t i = 0; i + 1 < texts.size() && failures < 5; ++i) {
        if (CtlTextSelectableCompareText(texts[i].c_str(), texts[i + 1].c_str()) > 0) {
            ADD_FAILURE() << "neighbours out of order after sorting at " << i;
            ++failures;
        }
    }
    for (unsigned k = 0; k < 100000 && failures < 5; ++k) {
        size_t i = random() % texts.size(), j = random() % texts.size();
        if (i > j)
            std::swap(i, j);
        if (CtlTextSelectableCompareText(texts[i].c_str(), texts[j].c_str()) > 0) {
            ADD_FAILURE() << "out of order after sorting: " << i << " and " << j;
            ++failures;
        }
    }
}

// Records the drawing hooks: "kind{left right}:text".
std::vector<std::string> s_drawn;

int32_t HookProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if ((hdr->msgId == CTL_TEXTSEL_MSG_DRAW_TEXT || hdr->msgId == CTL_TEXTSEL_MSG_DRAW_NUMBER) && payload) {
        const FrameMsgText* t = (const FrameMsgText*)payload;
        char line[64];
        snprintf(line, sizeof(line), "%s{%g %g}:", hdr->msgId == CTL_TEXTSEL_MSG_DRAW_TEXT ? "text" : "number",
                 t->rect.x0, t->rect.x1);
        std::string text = line;
        for (const wchar_t* c = t->text; *c; ++c)
            text += (char)*c;
        s_drawn.push_back(text);
    }
    return FrameDefProc(hdr, payload, reply);
}

class CtlTextSelTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        s_drawn.clear();
        parent = Parent();
        RecordNotifications(parent);
    }
    // A selecting list at (100, 100), 200 x 100, whose items are selectable texts.
    FrameId List() {
        FrameId list = Control(parent, CtlFrameListSelectProc, 0, {100, 100}, {200, 100}, 5);
        return list;
    }
    static FrameId Item(FrameId list, int32_t code, const wchar_t* text, uint32_t style = 0) {
        FrameId item = CtlFrameListAddItem(list, style, code, CtlTextSelectableProc, 0);
        CtlTextSelectableSetText(item, text);
        return item;
    }
    static uint32_t IsSelected(FrameId f) {
        uint32_t selected = 0;
        CtlCallMsg(f, CTL_TEXTSEL_MSG_IS_SELECTED, nullptr, &selected);
        return selected;
    }
    static std::wstring Shown(FrameId f) {
        TArray<wchar_t> text(128);
        CtlTextSelectableGetText(f, &text);
        return text.Ptr();
    }
    FrameId parent = 0;
};

TEST_F(CtlTextSelTest, ClicksAskTheListWhichAnswers) {
    FrameId list = List();
    FrameId a = Item(list, 1, L"alpha");
    FrameId b = Item(list, 2, L"beta", CTL_TEXTSEL_STYLE_CLICK_ON_RELEASE);
    FrameId c = Item(list, 3, L"gamma", CTL_TEXTSEL_STYLE_HOVER_SELECT);
    Pass();
    // The items stack from the top, 16 high with their insets: a at 184 to
    // 200, b below, c below that.
    const Vec2 atA = {150, 193}, atB = {150, 179}, atC = {150, 165};
    Press(atA);
    Release(atA);
    EXPECT_EQ(IsSelected(a), 1u);
    // The list passes the click on as the item's record; the selection as 8.
    std::string notes = TakeNotes();
    EXPECT_EQ(notes.substr(0, 6), "5:8:1 ") << notes;
    EXPECT_EQ(notes.substr(6, 4), "5:6:") << notes;
    Press(atB);
    EXPECT_EQ(IsSelected(a), 0u);
    EXPECT_EQ(IsSelected(b), 1u);
    EXPECT_EQ(TakeNotes(), "5:7:1 5:8:2");  // no click before the release
    Release(atB);
    EXPECT_EQ(TakeNotes().substr(0, 4), "5:6:");
    Press(atB);
    MoveTo({500, 500}, 1);
    Release({500, 500});  // released elsewhere: no click
    EXPECT_EQ(TakeNotes(), "");
    MoveTo(atC);
    EXPECT_EQ(IsSelected(c), 1u);
    EXPECT_EQ(TakeNotes(), "5:7:2 5:8:3");

    // Made unselectable or disabled while selected, an item gives the
    // selection up once.
    CtlTextSelectableSetSelectable(c, false);
    CtlTextSelectableSetSelectable(c, false);
    EXPECT_EQ(TakeNotes(), "5:7:3");
    EXPECT_EQ(IsSelected(c), 0u);
    Press(atC);  // an unselectable item neither asks nor clicks
    Release(atC);
    EXPECT_EQ(TakeNotes(), "");
    CtlFrameListSelectItem(list, 1);
    TakeNotes();
    FrameEnable(a, 0);
    EXPECT_EQ(TakeNotes(), "5:7:1");
}

// A list that hands the selection on meets a text that cannot take it: the
// text stays unselected and its deselection later does nothing.
TEST_F(CtlTextSelTest, ANeighbourThatCannotBeSelectedStaysUnselected) {
    FrameId list = Control(parent, CtlFrameListSelectProc, CTL_FRAMELIST_STYLE_SELECT_NEXT, {100, 100}, {200, 100}, 5);
    FrameId a = Item(list, 1, L"alpha"), b = Item(list, 2, L"beta");
    Item(list, 3, L"gamma");
    CtlTextSelectableSetSelectable(b, false);
    CtlFrameListSelectItem(list, 1);
    EXPECT_EQ(IsSelected(a), 1u);
    CtlFrameListRemoveItem(list, 1);
    int32_t code = 0;
    EXPECT_TRUE(CtlFrameListGetSelection(list, &code));
    EXPECT_EQ(code, 2);
    EXPECT_EQ(IsSelected(b), 0u);
    CtlFrameListRemoveItem(list, 2);  // the selection goes on to 3
    EXPECT_TRUE(CtlFrameListGetSelection(list, &code));
    EXPECT_EQ(code, 3);
    EXPECT_EQ(IsSelected(CtlFrameListGetItemFrameId(list, 3)), 1u);
}

TEST_F(CtlTextSelTest, CodedTextsDecodeAndPlainTextsStayAsTheyAre) {
    FrameId list = List();
    const std::wstring coded = Coded(12);
    FrameId t = CtlFrameListAddItem(list, 0, 1, CtlTextSelectableProc, (uintptr_t)coded.c_str());
    EXPECT_EQ(Shown(t), L"");
    ASSERT_EQ(s_asks.size(), 1u);
    ASSERT_TRUE(Deliver(t, L"Ember"));
    EXPECT_EQ(Shown(t), L"Ember");
    EXPECT_EQ(TakeNotes().substr(0, 4), "5:6:");  // notification 9, passed on by the list
    // The same coded string again asks nothing; a font set asks again.
    s_asks.clear();
    CtlTextSelectableSetCodedText(t, coded.c_str());
    EXPECT_EQ(s_asks.size(), 0u);
    FrameSetFontSet(0, FRAME_FONT_SET_KEEP);
    EXPECT_EQ(s_asks.size(), 1u);
    ASSERT_TRUE(Deliver(t, L"Glow"));
    EXPECT_EQ(Shown(t), L"Glow");
    // A plain text is never sent for decoding.
    CtlTextSelectableSetText(t, L"plain");
    s_asks.clear();
    FrameSetFontSet(0, FRAME_FONT_SET_KEEP);
    EXPECT_EQ(s_asks.size(), 0u);
    EXPECT_EQ(Shown(t), L"plain");
    CtlTextSelectableSetText(t, nullptr);
    EXPECT_EQ(Shown(t), L"");
    EXPECT_EQ(FrameMeasure(t, {100, 100}).y, 2);  // the insets alone
    FrameId line = CtlFrameListAddItem(list, CTL_TEXTSEL_STYLE_LINE, 2, CtlTextSelectableProc, 0);
    EXPECT_EQ(FrameMeasure(line, {100, 100}).y, CTL_LINE + 2);  // with the insets
}

TEST_F(CtlTextSelTest, TheNumberTakesItsColumnBeforeTheText) {
    FrameId list = List();
    FrameId t = Item(list, 1, L"word");
    FrameAddClass(t, HookProc, 0);
    // Client width 198: the insets take 1 unit on each side.
    struct Case {
        int32_t     number;
        float       width;
        const char* drawn;
    } cases[] = {
        {-1, 20, "text{0 198}:word"},
        {3, 20, "number{0 20}:3 text{20 198}:word"},
        {12, 400, "number{0 198}:12 text{198 198}:word"},  // wider than the control
    };
    for (const Case& c : cases) {
        CtlTextSelectableSetNumber(t, c.number, c.width);
        s_drawn.clear();
        FrameClearContent(t);
        Pass();
        EXPECT_EQ(Join(s_drawn, " "), c.drawn) << c.number;
    }
    CtlTextSelectableSetNumber(t, -1, 0);
    const float plain = FrameMeasure(t, {100, 100}).x;
    CtlTextSelectableSetNumber(t, 3, 20);
    EXPECT_EQ(FrameMeasure(t, {100, 100}).x, plain + 20);
    // The highlight: nothing at rest, a quad once selected.
    FrameClearContent(t);
    Pass();
    EXPECT_EQ(Layer(t, FRAME_LAYER_BACKGROUND).Count(), 0u);
    CtlFrameListSelectItem(list, 1);
    Pass();
    EXPECT_EQ(Layer(t, FRAME_LAYER_BACKGROUND).Count(), 1u);
}

TEST_F(CtlTextSelTest, ASortedListOrdersItsTextsNaturally) {
    FrameId list = List();
    const wchar_t* texts[] = {L"file10", L"file2", L"file1", L"File3", L"file2b"};
    int32_t code = 1;
    for (const wchar_t* text : texts)
        Item(list, code++, text);
    CtlFrameListSetSortHandler(list, CtlTextSelectableCompare);
    std::vector<std::string> order;
    for (FrameId f = FrameGetRelation(list, FRAME_RELATION_CHILD_FIRST, 0); f;
         f = FrameGetRelation(list, FRAME_RELATION_CHILD_NEXT, f))
        order.push_back(std::to_string(FrameGetChildCode(f)));
    // File3 file1 file2 file10 file2b: "b" against the end of "file10"
    // decides before the runs 2 and 10 do.
    EXPECT_EQ(Join(order, " "), "4 3 2 1 5");
}

}  // namespace ctltextsel_test
