// The name creator: the rule lines each mode's rules show, the limits they
// quote, the characters the edit field marks against the game library's own
// validation, the count left and the too-long text, the answers to the
// parent, and the home territory read through the program's links.
#include "ctleditfixture.h"
#include "uiharness.h"

#include "base/rtl/handle.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "net/gamelib/gmname.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uinamecreator.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using uih::UiWindowTest;

constexpr int32_t CREATOR_CODE = 4;

// Territories by the modes they offer: 0 English only, 1 Korean and English,
// 3 traditional Chinese and English, 4 Japanese and English, 5 simplified
// Chinese and English.
constexpr int ENGLISH_ONLY = 0, KOREAN = 1, CHT = 3, JAPANESE = 4, CHS = 5;

class UiNameCreatorTest : public UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        s_quiet = CtlEditQuietOs();
        CtlEditTestInjectOs(&s_quiet);
        parent = Parent();
        RecordNotifications(parent);
        s_highlights.clear();
    }
    void TearDown() override {
        CtlEditTestInjectOs(nullptr);
        UiWindowTest::TearDown();
    }

    FrameId Creator(uint32_t type, int territory) {
        links->homeTerritory = territory;
        const FrameId f = Control(parent, UiNameCreatorProc, 0x300, {100, 100}, {400, 400}, CREATOR_CODE, type);
        if (const FrameId edit = FrameGetChild(f, UI_NAME_CREATOR_CHILD_EDIT))
            FrameAddClass(edit, HighlightSpy, 0);
        Pass();
        TakeNotes();
        return f;
    }
    // Picks the mode list's item as the player does.
    static void PickMode(FrameId f, uint32_t index) {
        const FrameId modes = FrameGetChild(f, UI_NAME_CREATOR_CHILD_MODES);
        CtlDropListSetSelection(modes, index);
        FrameNotify(modes, CTL_DROPLIST_NOTIFY_SELECTED, index, 0);
        Pass();
    }
    static void TypeName(FrameId f, const std::wstring& text) {
        FrameSetFocus(f);
        ctledit_fixture::Type(text);
        Pass();
    }
    // The shown rule lines' codes, as "5 6 7".
    static std::string ShownRules(FrameId f) {
        std::string out;
        for (int32_t code = UI_NAME_CREATOR_CHILD_RULE_FIRST; code < UI_NAME_CREATOR_CHILD_RULE_TERM; ++code) {
            const FrameId line = FrameGetChild(f, code);
            if (line && FrameIsShown(line))
                out += (out.empty() ? "" : " ") + std::to_string(code);
        }
        return out;
    }
    static std::string TextOf(FrameId textFrame) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(textFrame, &coded);
        return coded.Count() ? game::CodedTree(coded.Ptr()) : "";
    }
    static std::string RuleText(FrameId f, int32_t code) {
        return TextOf(FrameGetChild(FrameGetChild(f, code), UI_NAME_RULE_CHILD_TEXT));
    }
    static std::string LeftText(FrameId f) {
        TArray<wchar_t> coded;
        FrameSendMsg(FrameGetChild(f, UI_NAME_CREATOR_CHILD_LEFT), CTL_TEXTML_MSG_GET_CODED_TEXT, nullptr, &coded);
        return coded.Count() ? game::CodedTree(coded.Ptr()) : "";
    }
    static uint32_t IsValid(FrameId f) {
        uint32_t valid = 7;
        FrameSendMsg(f, UI_NAME_CREATOR_MSG_IS_VALID, nullptr, &valid);
        return valid;
    }
    static int32_t RuleIcon(FrameId f, int32_t code) {
        HFrameImageList list = nullptr;
        int32_t index = -1;
        CtlImageListGet(FrameGetChild(FrameGetChild(f, code), UI_NAME_RULE_CHILD_ICON), &list, &index);
        if (list)
            HandleClose(list);
        return index;
    }

    // Message 73 as the edit box receives it.
    static int32_t HighlightSpy(const FrameMsgHdr* hdr, const void* payload, void* reply) {
        if (hdr->msgId == CTL_EDIT_MSG_SET_HIGHLIGHTS && payload) {
            const CtlEditHighlights* h = (const CtlEditHighlights*)payload;
            s_highlights.assign(h->kinds, h->kinds + h->count);
        }
        return FrameDefProc(hdr, payload, reply);
    }

    static inline CtlEditOs s_quiet = {};
    static inline std::vector<uint32_t> s_highlights;
    FrameId parent = 0;
};

TEST_F(UiNameCreatorTest, EachModeShowsTheLinesOfItsRules) {
    struct Case {
        uint32_t    type;
        int         territory;
        uint32_t    item;   // in the mode list
        const char* lines;
    };
    const Case cases[] = {
        {UI_NAME_CREATOR_CHARACTER, CHT, 0, "5 6 7 8 10"},       // rules 119
        {UI_NAME_CREATOR_CHARACTER, KOREAN, 1, "5 6 7 9"},       // English: 59
        {UI_NAME_CREATOR_GUILD_NAME, KOREAN, 0, "5 6 7 8"},      // Korean: 23
        {UI_NAME_CREATOR_GUILD_TAG, KOREAN, 0, "5 6 7 10"},      // every tag: 115
        {UI_NAME_CREATOR_GUILD_TAG, ENGLISH_ONLY, 0, "5 6 7 10"},
    };
    for (const Case& c : cases) {
        const FrameId f = Creator(c.type, c.territory);
        if (c.item)
            PickMode(f, c.item);
        EXPECT_EQ(ShownRules(f), c.lines) << "type " << c.type << " territory " << c.territory;
        FrameDestroy(f);
    }
}

TEST_F(UiNameCreatorTest, SwitchingTheModeHidesTheLinesItLacks) {
    const FrameId f = Creator(UI_NAME_CREATOR_CHARACTER, KOREAN);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(f, UI_NAME_CREATOR_CHILD_MODES)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(f, UI_NAME_CREATOR_CHILD_MODES_LABEL)));
    EXPECT_EQ(ShownRules(f), "5 6 7 8");
    const FrameId nativeLine = FrameGetChild(f, 8);

    PickMode(f, 1);
    EXPECT_EQ(ShownRules(f), "5 6 7 9");
    EXPECT_EQ(FrameGetChild(f, 8), nativeLine) << "hidden, not destroyed";
    EXPECT_EQ(TakeNotes(), "4:6:0");
    PickMode(f, 0);
    EXPECT_EQ(ShownRules(f), "5 6 7 8");
    EXPECT_EQ(FrameGetChild(f, 8), nativeLine);

    // The hint follows the mode: Korean 1178, English 1176; a tag has none.
    EXPECT_TRUE(FrameIsShown(FrameGetChild(f, UI_NAME_CREATOR_CHILD_HINT)));
    EXPECT_EQ(TextOf(FrameGetChild(f, UI_NAME_CREATOR_CHILD_HINT)), "1178");
    PickMode(f, 1);
    EXPECT_EQ(TextOf(FrameGetChild(f, UI_NAME_CREATOR_CHILD_HINT)), "1176");
    const FrameId tag = Creator(UI_NAME_CREATOR_GUILD_TAG, KOREAN);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(tag, UI_NAME_CREATOR_CHILD_HINT)));

    // A territory of one mode hides the list and its label.
    const FrameId single = Creator(UI_NAME_CREATOR_CHARACTER, ENGLISH_ONLY);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(single, UI_NAME_CREATOR_CHILD_MODES)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(single, UI_NAME_CREATOR_CHILD_MODES_LABEL)));
    EXPECT_EQ(ShownRules(single), "5 6 7 9");
}

// The length lines quote the mode's limits: the longest passes on an empty
// name (text 1180), the shortest fails (1181).
TEST_F(UiNameCreatorTest, LengthLinesQuoteEachModesLimits) {
    struct Case {
        uint32_t type;
        int      territory;
        uint32_t item;
        unsigned shortest, longest;
    };
    const Case cases[] = {
        {UI_NAME_CREATOR_CHARACTER, CHS, 0, 4, 16},      {UI_NAME_CREATOR_CHARACTER, CHT, 0, 3, 16},
        {UI_NAME_CREATOR_CHARACTER, ENGLISH_ONLY, 0, 3, 19}, {UI_NAME_CREATOR_CHARACTER, JAPANESE, 0, 4, 16},
        {UI_NAME_CREATOR_CHARACTER, KOREAN, 0, 3, 19},   {UI_NAME_CREATOR_GUILD_NAME, CHS, 0, 4, 16},
        {UI_NAME_CREATOR_GUILD_NAME, CHT, 0, 3, 16},     {UI_NAME_CREATOR_GUILD_NAME, KOREAN, 1, 3, 31},
        {UI_NAME_CREATOR_GUILD_NAME, JAPANESE, 0, 4, 16}, {UI_NAME_CREATOR_GUILD_NAME, KOREAN, 0, 3, 31},
        {UI_NAME_CREATOR_GUILD_TAG, KOREAN, 0, 2, 4},    {UI_NAME_CREATOR_GUILD_TAG, ENGLISH_ONLY, 0, 2, 4},
    };
    for (const Case& c : cases) {
        const FrameId f = Creator(c.type, c.territory);
        if (c.item)
            PickMode(f, c.item);
        EXPECT_EQ(RuleText(f, 5), "1180(n1=" + std::to_string(c.longest) + ")") << c.type << " " << c.territory;
        EXPECT_EQ(RuleText(f, 6), "1181(n1=" + std::to_string(c.shortest) + ")") << c.type << " " << c.territory;
        EXPECT_EQ(RuleIcon(f, 5), 1);
        EXPECT_EQ(RuleIcon(f, 6), 3);
        FrameDestroy(f);
    }
}

TEST_F(UiNameCreatorTest, TypingMarksWhatTheRulesMarkAndTellsTheParent) {
    const FrameId f = Creator(UI_NAME_CREATOR_CHARACTER, ENGLISH_ONLY);
    EXPECT_EQ(IsValid(f), 0u) << "empty";
    TypeName(f, L"Ab1 cd");
    EXPECT_EQ(TakeNotes(), "4:6:0 4:6:0 4:6:0 4:6:0 4:6:0 4:6:0");

    wchar_t typed[40] = {}, marked[40] = {};
    FrameSendMsg(f, UI_NAME_CREATOR_MSG_GET_NAME, (const void*)(uintptr_t)40, typed);
    unsigned failed = 0, vacant = 0;
    GmNameValidate(marked, typed, 33, NAME_MODE_ENGLISH, &failed, &vacant);
    ASSERT_NE(failed, 0u) << "a digit breaks a rule";
    std::vector<uint32_t> expected;
    for (size_t i = 0; typed[i]; ++i)
        expected.push_back(marked[i] == L'#');
    EXPECT_EQ(s_highlights, expected);
    EXPECT_NE(std::find(expected.begin(), expected.end(), 1u), expected.end());
    EXPECT_EQ(IsValid(f), 0u);
    EXPECT_EQ(RuleIcon(f, 7), 3) << "characters";
    EXPECT_EQ(RuleText(f, 7), "1197");

    // A name that passes every rule: no marks, every line passed, the count left.
    FrameId edit = FrameGetChild(f, UI_NAME_CREATOR_CHILD_EDIT);
    CtlEditSetText(edit, L"");
    Pass();
    TypeName(f, L"Ada Lark");
    EXPECT_EQ(s_highlights, std::vector<uint32_t>(8, 0));
    EXPECT_EQ(IsValid(f), 1u);
    for (int32_t code : {5, 6, 7, 9})
        EXPECT_EQ(RuleIcon(f, code), 1) << code;
    EXPECT_EQ(RuleText(f, 7), "1198");
    // The icons are 32 x 32 images of the rule art's list.
    HFrameImageList list = nullptr;
    int32_t index = -1;
    CtlImageListGet(FrameGetChild(FrameGetChild(f, 7), UI_NAME_RULE_CHILD_ICON), &list, &index);
    ASSERT_TRUE(list);
    const Vec2 dims = FrameImageListGetImageDims(list);
    EXPECT_EQ(dims.x, 32.0f);
    EXPECT_EQ(dims.y, 32.0f);
    HandleClose(list);
    GmNameValidate(marked, L"Ada Lark", 33, NAME_MODE_ENGLISH, &failed, &vacant);
    EXPECT_EQ(LeftText(f), "1171(n1=" + std::to_string(vacant) + ")");
    uint32_t length = 0;
    FrameSendMsg(f, UI_NAME_CREATOR_MSG_GET_LENGTH, nullptr, &length);
    EXPECT_EQ(length, 8u);
}

TEST_F(UiNameCreatorTest, ATooLongNameShowsTooLongAndIsNotValid) {
    const FrameId f = Creator(UI_NAME_CREATOR_CHARACTER, ENGLISH_ONLY);
    TypeName(f, L"Abcdefghij Klmnopqrs");  // 20 of 19
    EXPECT_EQ(LeftText(f), "1173");
    EXPECT_EQ(IsValid(f), 0u);
    EXPECT_EQ(RuleIcon(f, 5), 3);
    EXPECT_EQ(s_highlights.size(), 20u);
    EXPECT_EQ(s_highlights.back(), 1u) << "the character past the limit";

    // One fewer fits and leaves nothing.
    Key(CTL_KEY_BACKSPACE);
    Pass();
    EXPECT_EQ(LeftText(f), "1172");
    EXPECT_EQ(IsValid(f), 1u);
}

TEST_F(UiNameCreatorTest, GetNameCopiesAtMostTheBufferGiven) {
    const FrameId f = Creator(UI_NAME_CREATOR_GUILD_NAME, ENGLISH_ONLY);
    TypeName(f, L"Iron Owls");
    wchar_t buffer[8];
    std::fill(buffer, buffer + 8, L'~');
    EXPECT_EQ(FrameSendMsg(f, UI_NAME_CREATOR_MSG_GET_NAME, (const void*)(uintptr_t)5, buffer), 1);
    EXPECT_EQ(std::wstring(buffer), L"Iron");
    EXPECT_EQ(buffer[5], L'~');
    std::fill(buffer, buffer + 8, L'~');
    FrameSendMsg(f, UI_NAME_CREATOR_MSG_GET_NAME, (const void*)(uintptr_t)0, buffer);
    EXPECT_EQ(buffer[0], L'~') << "no room, nothing written";

    EXPECT_ASSERTION(FrameSendMsg(f, UI_NAME_CREATOR_MSG_GET_NAME, (const void*)(uintptr_t)5, nullptr), "dest");
    EXPECT_ASSERTION(FrameSendMsg(f, UI_NAME_CREATOR_MSG_GET_LENGTH, nullptr, nullptr), "textLen");
    EXPECT_ASSERTION(FrameSendMsg(f, UI_NAME_CREATOR_MSG_IS_VALID, nullptr, nullptr), "nameIsValid");
}

// The create parameter is the type as a number (2 read as a pointer would
// crash); a tag's field keeps what is typed as typed, and the focus goes to
// the field.
TEST_F(UiNameCreatorTest, TheTypeIsThePlainCreateParameter) {
    const FrameId tag = Creator(UI_NAME_CREATOR_GUILD_TAG, KOREAN);
    const uint32_t field = CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC | CTL_EDIT_STYLE_MULTIWORD;
    EXPECT_EQ(FrameTestStyles(FrameGetChild(tag, UI_NAME_CREATOR_CHILD_EDIT), field), field);
    EXPECT_EQ(FrameTestStyles(FrameGetChild(tag, UI_NAME_CREATOR_CHILD_EDIT), CTL_EDIT_STYLE_CAPITALIZE), 0u);
    const FrameId name = Creator(UI_NAME_CREATOR_GUILD_NAME, KOREAN);
    EXPECT_EQ(FrameTestStyles(FrameGetChild(name, UI_NAME_CREATOR_CHILD_EDIT), CTL_EDIT_STYLE_CAPITALIZE),
              CTL_EDIT_STYLE_CAPITALIZE);
    FrameSetFocus(name);
    EXPECT_EQ(CtlEditGetFocus(), FrameGetChild(name, UI_NAME_CREATOR_CHILD_EDIT));
}

// Through the program's links: before any login the home territory is -1,
// which offers the first territory's single mode.
TEST_F(UiNameCreatorTest, ProgramLinksReadTheLoginLayersHomeTerritory) {
    LinksSet<UiLinks>(&LinksProgram<UiLinks>());
    const FrameId f = Control(parent, UiNameCreatorProc, 0x300, {100, 100}, {400, 400}, CREATOR_CODE, 0);
    Pass();
    LinksSet<UiLinks>(nullptr);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(f, UI_NAME_CREATOR_CHILD_MODES)));
    EXPECT_EQ(CtlDropListGetItemData(FrameGetChild(f, UI_NAME_CREATOR_CHILD_MODES), 0), (uint32_t)NAME_MODE_ENGLISH);
    EXPECT_EQ(ShownRules(f), "5 6 7 9");
}

}  // namespace

namespace {

// Top to bottom: the label and the mode list, the field (at most 250 wide),
// the count left, the hint, then the rule lines, none overlapping.
TEST_F(UiNameCreatorTest, ChildrenStackTopToBottom) {
    const FrameId f = Creator(UI_NAME_CREATOR_CHARACTER, KOREAN);
    for (const CtlDecodeAsk& a : s_asks)
        if (FrameIsValid(a.frameId))
            Deliver(a.frameId, L"Text", a.key);
    s_asks.clear();
    Pass();
    const int32_t order[] = {UI_NAME_CREATOR_CHILD_MODES_LABEL, UI_NAME_CREATOR_CHILD_MODES,
                             UI_NAME_CREATOR_CHILD_EDIT, UI_NAME_CREATOR_CHILD_LEFT,
                             UI_NAME_CREATOR_CHILD_HINT, 5, 6, 7, 8};
    FrameRectF above = {};
    for (size_t i = 0; i < sizeof order / sizeof order[0]; ++i) {
        const FrameRectF r = Placed(FrameGetChild(f, order[i]));
        EXPECT_GT(r.y1, r.y0) << order[i];
        if (i) {
            EXPECT_LE(r.y1, above.y0) << order[i] << " below " << order[i - 1] << ": " << r << " " << above;
        }
        above = r;
    }
    const FrameRectF edit = Placed(FrameGetChild(f, UI_NAME_CREATOR_CHILD_EDIT));
    EXPECT_LE(edit.x1 - edit.x0, 250.0f);

    // Measured, it asks for at least the stack it lays out.
    const Vec2 need = FrameMeasure(f, Vec2{400, 2000});
    const FrameRectF label = Placed(FrameGetChild(f, UI_NAME_CREATOR_CHILD_MODES_LABEL));
    EXPECT_GE(need.y + 0.5f, label.y1 - above.y0);
}

// A parent that destroys the creator while it hears a change: nothing runs
// on the creator afterwards.
TEST_F(UiNameCreatorTest, AParentMayDestroyItWhileHearingAChange) {
    for (int byMode = 0; byMode < 2; ++byMode) {
        const FrameId f = Creator(UI_NAME_CREATOR_GUILD_NAME, KOREAN);
        spy.On(parent, FRAME_MSG_NOTIFY, 
                [f](const FrameMsgHdr*, const void* payload, void*) {
                    if (((const FrameMsgNotify*)payload)->notifyId == UI_NAME_CREATOR_NOTIFY_CHANGED)
                        FrameDestroy(f);
                },
                -1);
        if (byMode)
            PickMode(f, 1);
        else
            TypeName(f, L"A");
        Pass();
        EXPECT_FALSE(FrameIsValid(f)) << byMode;
        spy.ClearReactions();
    }
}

}  // namespace
