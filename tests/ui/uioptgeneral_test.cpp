// The general page: the language lists waiting for the languages' own
// names, the audio list's follow item, the camera sliders, the territory's
// boxes, and each check box against its preference flag.
#include "uiharness.h"
#include "../text/stringwriter.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlslider.h"
#include "engine/text/text.h"
#include "vx/lang/lang.h"
#include "vx/pref/pref.h"
#include "vx/ui/options/uioptgeneral.h"
#include "vx/ui/uilanguage.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

using game::CodedTree;

// Fixture whose tests start from fresh preferences, a logged-in account in territory 0, and
// language 0 for both text and audio. A test that wants another territory changes links before it
// builds the page.
class UiOptGeneralTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        PrefResetForTest();
        PrefInitialize();
        UiLanguageReset();
        LangEnumBuild([] { return 0; });
        links->loggedIn = true;
        links->homeTerritory = 0;
        links->installTerritory = 0;
        UiLanguageSet(0, UI_LANGUAGE_TEXT);
        UiLanguageSet(0, UI_LANGUAGE_AUDIO);
    }
    void TearDown() override {
        // The languages and preferences are reached without an object and outlive the fixture, so
        // a language chosen by one test would otherwise be the next test's starting point.
        UiLanguageReset();
        PrefResetForTest();
        UiWindowTest::TearDown();
    }
    // Builds the page, lets one pass run and empties the record, so a test reads only lines caused
    // by its own later steps. The decode asks in s_asks are kept, because NameAsks and ItemTrees
    // need those made while the page was built.
    FrameId Page(uintptr_t preWorld = 0) {
        const FrameId page = Control(Parent(), UiOptGeneralProc, 0, Vec2{0, 0}, Vec2{500, 700}, 0, preWorld);
        Pass();
        record.Take();
        return page;
    }
    static FrameId Child(FrameId page, int32_t code) { return FrameGetChild(page, code); }
    static bool Enabled(FrameId page, int32_t code) { return FrameIsEnabled(Child(page, code)) != 0; }
    // The page's decode requests of the languages' names, by language.
    static std::vector<CtlDecodeAsk> NameAsks(FrameId page) {
        // The page asks for the languages' own names under its own frame id, while the lists ask
        // for their items under theirs. The frame id therefore tells the two kinds apart.
        std::vector<CtlDecodeAsk> asks;
        for (const CtlDecodeAsk& a : s_asks)
            if (a.frameId == page)
                asks.push_back(a);
        return asks;
    }
    // The index is a position in the list, not a language number. The helper sets the selection
    // and also sends the notice that a player's choice would cause, since the page acts on the
    // notice.
    static void Choose(FrameId page, int32_t list, uint32_t index) {
        CtlDropListSetSelection(Child(page, list), index);
        FrameNotify(Child(page, list), CTL_DROPLIST_NOTIFY_SELECTED, index, 0);
    }
    // The items' coded texts as the list last asked them to be decoded.
    static std::vector<std::string> ItemTrees(FrameId list) {
        std::vector<std::string> trees;
        for (const CtlDecodeAsk& a : s_asks)
            if (a.frameId == list)
                trees.push_back(CodedTree(a.coded.c_str()));
        // A list asks again when its items change, so older asks pile up in front. With 10 items
        // asked for twice there are 20 trees and the first 10 are dropped. Fewer trees than items
        // come back as they are, which is why callers compare the sizes first.
        const size_t count = CtlDropListGetCount(list);
        if (trees.size() > count)
            trees.erase(trees.begin(), trees.end() - (ptrdiff_t)count);
        return trees;
    }
    // The record's lines that start with prefix.
    std::vector<std::string> Lines(const std::string& prefix) {
        // Take empties the record, so lines with another prefix are gone after this call as well.
        std::vector<std::string> out;
        for (const std::string& line : record.Take())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }
};

TEST_F(UiOptGeneralTest, TheLanguageListsWaitForEveryNameInItsOwnLanguage) {
    const FrameId page = Page();
    const std::vector<CtlDecodeAsk> asks = NameAsks(page);
    ASSERT_EQ(asks.size(), (size_t)UI_OPT_GENERAL_LANGUAGES);
    for (size_t i = 0; i < asks.size(); ++i) {
        // The names are asked for from the last language down to 0, so the first ask carries the
        // key UI_OPT_GENERAL_LANGUAGES - 1 and the last ask carries 0.
        const uint32_t language = (uint32_t)(UI_OPT_GENERAL_LANGUAGES - 1 - i);
        EXPECT_EQ(asks[i].key, language);
        EXPECT_EQ(CodedTree(asks[i].coded.c_str()), std::to_string(LangGetName(language)));
    }
    // The lists are checked before each delivery, so they must still be shut when a single name is
    // missing. The key passed to Deliver is the language number the page asked with.
    for (uint32_t language = 0; language < UI_OPT_GENERAL_LANGUAGES; ++language) {
        EXPECT_FALSE(Enabled(page, UI_OPT_GENERAL_CHILD_LANGUAGES)) << language;
        EXPECT_FALSE(Enabled(page, UI_OPT_GENERAL_CHILD_AUDIO)) << language;
        ASSERT_TRUE(Deliver(page, (L"Native" + std::to_wstring(language)).c_str(), language));
    }
    EXPECT_TRUE(Enabled(page, UI_OPT_GENERAL_CHILD_LANGUAGES));
    EXPECT_TRUE(Enabled(page, UI_OPT_GENERAL_CHILD_AUDIO));
    // The player's own language by its name; the others with their own beside it.
    const FrameId list = Child(page, UI_OPT_GENERAL_CHILD_LANGUAGES);
    // Guards against an empty proof: without it the loop would also pass on a list holding just
    // language 0 and the regional entry.
    bool sawOther = false;
    const std::vector<std::string> items = ItemTrees(list);
    ASSERT_EQ(items.size(), (size_t)CtlDropListGetCount(list));
    for (uint32_t i = 0; i < items.size(); ++i) {
        // Positions in the list need not match language numbers, so the language is read from the
        // item's data.
        const uint32_t language = CtlDropListGetItemData(list, i);
        const std::string name = std::to_string(LangGetName(language));
        if (language == 0)
            EXPECT_EQ(items[i], name);
        else if (language != UI_LANGUAGE_REGIONAL) {
            // For language 3 the expected tree is 71289 with c1 as the coded name and
            // s2='Native3', the text delivered above.
            EXPECT_EQ(items[i], "71289(c1=" + name + ",s2='Native" + std::to_string(language) + "')");
            sawOther = true;
        }
    }
    EXPECT_TRUE(sawOther);
    // SetUp chose language 0, so the selected item must carry 0 as its data, wherever it stands in
    // the list.
    EXPECT_EQ(CtlDropListGetItemData(list, (uint32_t)CtlDropListGetSelection(list)), 0u);
}

TEST_F(UiOptGeneralTest, NamesThatNeverArriveStopBlockingTheListsAfterAWhile) {
    const FrameId page = Page();
    ASSERT_TRUE(Deliver(page, L"Deutsch", 3));
    ASSERT_TRUE(Deliver(page, L"x", 5));  // one character is no name
    // Passes take milliseconds and the limit is in seconds. This stops 100 ms short of the limit,
    // and the next 200 ms carry the page past it.
    Pass((uint32_t)(UI_OPT_GENERAL_NAMES_SECONDS * 1000) - 100);
    EXPECT_FALSE(Enabled(page, UI_OPT_GENERAL_CHILD_LANGUAGES));
    Pass(200);
    EXPECT_TRUE(Enabled(page, UI_OPT_GENERAL_CHILD_LANGUAGES));
    EXPECT_TRUE(Enabled(page, UI_OPT_GENERAL_CHILD_AUDIO));
    const FrameId list = Child(page, UI_OPT_GENERAL_CHILD_LANGUAGES);
    const std::vector<std::string> items = ItemTrees(list);
    ASSERT_EQ(items.size(), (size_t)CtlDropListGetCount(list));
    for (uint32_t i = 0; i < items.size(); ++i) {
        const uint32_t language = CtlDropListGetItemData(list, i);
        const std::string& tree = items[i];
        // Language 3 alone got a usable name, so its item alone has the s2 part. Language 5 got
        // one character and is treated like those that got nothing.
        EXPECT_EQ(tree.find("s2=") != std::string::npos, language == 3) << tree;
    }
    // A late name still shows.
    ASSERT_TRUE(Deliver(page, L"Polski", 9));
    // The late name makes the list ask for its items again. ItemTrees reads the newest asks, so
    // one matching item is enough to show that the text was refreshed.
    bool shown = false;
    for (const std::string& tree : ItemTrees(list))
        shown |= tree.find("s2='Polski'") != std::string::npos;
    EXPECT_TRUE(shown);
}

TEST_F(UiOptGeneralTest, TheAudioListsFollowItemChangesNothingWhileFollowing) {
    // Set before the page is built, because the list's first selection is checked right after and
    // must already show the follow item at index 0.
    PrefSetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, 1);
    const FrameId page = Page();
    EXPECT_EQ(CtlDropListGetSelection(Child(page, UI_OPT_GENERAL_CHILD_AUDIO)), 0);
    Choose(page, UI_OPT_GENERAL_CHILD_AUDIO, 0);
    EXPECT_EQ(Lines("language"), std::vector<std::string>{});
    EXPECT_EQ(Lines("ui 0x1000013F"), std::vector<std::string>{});
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT), 1u);

    // Another audio language ends the following.
    const FrameId audio = Child(page, UI_OPT_GENERAL_CHILD_AUDIO);
    // Index 0 is the follow item, so the search starts at 1 and 0 can stand for "not found".
    uint32_t index = 0;
    for (uint32_t i = 1; i < CtlDropListGetCount(audio); ++i)
        if (CtlDropListGetItemData(audio, i) == 2)
            index = i;
    ASSERT_NE(index, 0u);
    Choose(page, UI_OPT_GENERAL_CHILD_AUDIO, index);
    // Picking a language of its own clears the match flag, sends the new audio language on and
    // makes it the primary one.
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT), 0u);
    EXPECT_EQ(Lines("language mission audio"), std::vector<std::string>{"language mission audio 2"});
    EXPECT_EQ(UiLanguageGetPrimary(UI_LANGUAGE_AUDIO), 2);
}

TEST_F(UiOptGeneralTest, SlidersStoreTheirValuesAndSetTheCamera) {
    const FrameId page = Page();
    // The rotation slider works in percent, so 175 becomes factor 1.75 and 25 becomes 0.25, while
    // the field of view is passed on unchanged. A null camera text means that no camera line may
    // appear.
    const struct {
        int32_t     slider;
        int32_t     value;
        unsigned    pref;
        const char* camera;
    } cases[] = {
        {UI_OPT_GENERAL_CHILD_ROTATE, 175, PREF_VALUE_CAMERA_ROTATION_SPEED, "camera factor 1.75"},
        {UI_OPT_GENERAL_CHILD_ROTATE, 25, PREF_VALUE_CAMERA_ROTATION_SPEED, "camera factor 0.25"},
        {UI_OPT_GENERAL_CHILD_FOV, 80, PREF_VALUE_CAMERA_FOV, "camera fov 80"},
        {UI_OPT_GENERAL_CHILD_FLOATER, 30, PREF_VALUE_FLOATER_SCALE, nullptr},
    };
    for (const auto& c : cases) {
        // The value travels in the release notice, so the slider itself need not be moved. Lines
        // empties the record in each round, which keeps one row's camera line out of the next.
        FrameNotify(Child(page, c.slider), CTL_SLIDER_NOTIFY_RELEASED, (uintptr_t)c.value, 0);
        EXPECT_EQ(PrefGetValue(c.pref), (uint32_t)c.value) << c.slider;
        EXPECT_EQ(Lines("camera"), c.camera ? std::vector<std::string>{c.camera} : std::vector<std::string>{})
            << c.slider;
    }
}

TEST_F(UiOptGeneralTest, TheTerritoryDecidesTheRatingsBoxAndTheFilterList) {
    // Territory 1 has both controls, 0 has just the filter, 5 and 6 have neither. The last row is
    // territory 0 again with preWorld set, which switches the filter off.
    const struct {
        int       home;
        uintptr_t preWorld;
        bool      ratings, filter;
    } cases[] = {{1, 0, true, true}, {0, 0, false, true}, {5, 0, false, false}, {6, 0, false, false},
                 {0, 1, false, false}};
    for (const auto& c : cases) {
        links->homeTerritory = c.home;
        const FrameId page = Page(c.preWorld);
        // The two controls are withheld in different ways: the ratings box is not created at all,
        // while the filter list exists but is disabled.
        EXPECT_EQ(Child(page, UI_OPT_GENERAL_CHILD_RATINGS) != 0, c.ratings) << c.home;
        EXPECT_EQ(Enabled(page, UI_OPT_GENERAL_CHILD_FILTER), c.filter) << c.home << " " << c.preWorld;
        FrameDestroy(page);
    }
}

TEST_F(UiOptGeneralTest, TheChatFilterIsStoredAndAnnounced) {
    const FrameId page = Page();
    // The filter's index is stored as the level itself, so index 2 gives level 2 and the
    // announcement carries the same number.
    Choose(page, UI_OPT_GENERAL_CHILD_FILTER, 2);
    EXPECT_EQ(PrefGetChatFilterLevel(), 2u);
    EXPECT_EQ(Lines("ui ChatFilter"), std::vector<std::string>{"ui ChatFilterChanged 2"});
    Choose(page, UI_OPT_GENERAL_CHILD_CLOCK, 1);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_CLOCK_MODE), 1u);
}

// Each box against its flag as the interface's settings list them; three
// boxes are ticked while their flag is clear.
TEST_F(UiOptGeneralTest, EachCheckBoxShowsAndSetsItsFlag) {
    // Columns are the box's child code, its flag number and whether the box shows the opposite.
    // For {7, 23, true} a set flag 23 leaves box 7 clear, and ticking the box clears the flag.
    const struct {
        int32_t  code;
        uint32_t flag;
        bool     inverse;
    } boxes[] = {{9, 18, false},  {7, 23, true},   {8, 22, false},  {23, 66, false}, {5, 92, false},
                 {6, 21, true},   {19, 57, false}, {20, 58, false}, {21, 59, false}, {24, 69, false},
                 {14, 52, false}, {10, 50, false}, {11, 85, false}, {12, 86, false}, {15, 87, false},
                 {16, 88, false}, {17, 89, false}, {18, 90, false}, {22, 60, true},  {13, 51, false},
                 {25, 17, false}};
    // Territory 1 is the one in which the ratings box exists. The flags are set before the page is
    // built, since the boxes take their first state from them.
    links->homeTerritory = 1;
    for (const auto& b : boxes)
        PrefSetFlag(b.flag, 1);
    const FrameId page = Page();
    for (const auto& b : boxes) {
        const FrameId box = Child(page, b.code);
        ASSERT_TRUE(box) << b.code;
        EXPECT_EQ(CtlBtnIsChecked(box) != 0, !b.inverse) << b.code;
        FrameNotify(box, CTL_BTN_NOTIFY_CHECKED, 0, 0);
        EXPECT_EQ(PrefGetFlag(b.flag), b.inverse ? 0u : 1u) << b.code;
        // Unticking follows ticking so that both directions are seen. For a plain box the flag was
        // already set, so this is the step that changes it.
        FrameNotify(box, CTL_BTN_NOTIFY_UNCHECKED, 0, 0);
        EXPECT_EQ(PrefGetFlag(b.flag), b.inverse ? 1u : 0u) << b.code;
    }
}

// A language the account can no longer use keeps the old choice and tells
// the player why.
TEST_F(UiOptGeneralTest, ARefusedLanguageKeepsTheOldOneAndSaysWhy) {
    const FrameId page = Page();
    for (uint32_t language = 0; language < UI_OPT_GENERAL_LANGUAGES; ++language)
        Deliver(page, L"Name", language);
    const FrameId list = Child(page, UI_OPT_GENERAL_CHILD_LANGUAGES);
    // The item count is no valid index, so it marks "not found" for the assertion after the loop.
    uint32_t german = CtlDropListGetCount(list);
    for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
        if (CtlDropListGetItemData(list, i) == 3)
            german = i;
    ASSERT_LT(german, CtlDropListGetCount(list));
    // The account changes after the page is built and the names have arrived, so the list still
    // offers language 3 and the refusal happens at the moment of choosing.
    responder->state = 2;      // logged in
    links->homeTerritory = 5;  // its accounts use the regional language only
    // Drops the asks made while the page was built, so the text searched for below must come from
    // the refusal box.
    s_asks.clear();
    Choose(page, UI_OPT_GENERAL_CHILD_LANGUAGES, german);
    EXPECT_EQ(UiLanguageGetPrimary(UI_LANGUAGE_TEXT), 0);
    // Choose had already moved the selection to language 3, so finding 0 here shows that the page
    // put it back.
    EXPECT_EQ(CtlDropListGetItemData(list, (uint32_t)CtlDropListGetSelection(list)), 0u);
    EXPECT_EQ(Lines("language"), std::vector<std::string>{});
    // The box hangs from frame 0 and not from the page, so the test looks for it there and
    // destroys it itself.
    const FrameId box = FrameGetChild(0, UI_OPT_GENERAL_CHILD_REFUSAL_BOX);
    ASSERT_TRUE(box);
    EXPECT_NE(Asked().find("1382(c1=" + std::to_string(LangGetName(3)) + ")"), std::string::npos);
    FrameDestroy(box);
}

// Ignores the request, so a string file can come only from the archive the test fills.
void NoNameDownload(uint32_t) {}

// Through the text engine: each language's string file holds that
// language's own name and nothing else, so the lists open only when every
// name was asked for in its own language.
TEST_F(UiOptGeneralTest, EachNameIsDecodedInItsOwnLanguage) {
    // A string's file is id / 1024 and its place in it id % 1024: id 71289 would be record 633 of
    // file 69. Each language has its own block of 72 file ids, so file 5 of language 2 is 7400000
    // + 144 + 5 = 7400149.
    constexpr uint32_t STRINGS_PER_FILE = 1024, FILES = 72, FIRST_FILE = 7400000;
    TextSetDownloadFunc(NoNameDownload, STRINGS_PER_FILE);
    for (uint32_t language = 0; language < UI_OPT_GENERAL_LANGUAGES; ++language) {
        const uint32_t id = LangGetName(language);
        ASSERT_LT(id / STRINGS_PER_FILE, FILES);
        uint32_t files[FILES];
        for (uint32_t i = 0; i < FILES; ++i)
            files[i] = FIRST_FILE + language * FILES + i;
        // One character is no name.
        std::vector<std::string> records(STRINGS_PER_FILE, StringRecordPlain(L"-"));
        // All other records hold one character. A name looked up in the wrong language's file
        // would give "-", which does not count as a name.
        records[id % STRINGS_PER_FILE] = StringRecordPlain(L"Name" + std::to_wstring(language));
        const std::string file = StringFileOf(records);
        ASSERT_TRUE(TestArchiveStore(s_archive, files[id / STRINGS_PER_FILE], file.data(), file.size()));
        TextSetLanguageFiles(language, FILES, files);
    }
    // Counts down so that language 0, the player's own, is the one left current.
    for (uint32_t language = UI_OPT_GENERAL_LANGUAGES; language-- > 0;)
        ASSERT_TRUE(TextSetLanguage(language)) << language;
    // Without the hook the asks go to the text engine instead of being kept for Deliver.
    FrameTextSetDecodeHook(nullptr);
    // Built without the helper and its pass, so the current language can be checked directly after
    // creation.
    const FrameId page = Control(Parent(), UiOptGeneralProc, 0, Vec2{0, 0}, Vec2{500, 700});
    const FrameId list = Child(page, UI_OPT_GENERAL_CHILD_LANGUAGES);
    EXPECT_EQ(TextGetLanguage(), 0u) << "the player's language comes back at once";
    // Waits until the lists open, for at most 5000 rounds of about a millisecond or more, so a
    // name that does not arrive ends in a failed check and not in a hang.
    for (int i = 0; i < 5000 && !FrameIsEnabled(list); ++i) {
        TextUpdate(128);
        Sleep(1);  // the string files are read off the thread
    }
    EXPECT_TRUE(FrameIsEnabled(list));
    EXPECT_TRUE(Enabled(page, UI_OPT_GENERAL_CHILD_AUDIO));
}

}  // namespace
