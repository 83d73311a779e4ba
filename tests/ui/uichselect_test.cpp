// Character select, its dialogs, the character summary and info pane, and
// the reconnect dialog: on the window harness, the login layer's own
// character list and account counts, its answers as the application events
// it posts, and the requests through the links recorder.
#include "uiharness.h"
#include "vxtest.h"

#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "net/login/gccharlist.h"
#include "vx/char/chardata.h"
#include "vx/mission/msclisummary.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/net/cli/gcaccountlocal.h"
#include "vx/net/cli/gcworld.h"
#include "vx/pref/pref.h"
#include "vx/ui/char/uichselect.h"
#include "vx/ui/char/uichsummary.h"
#include "vx/ui/char/uipregame.h"
#include "vx/ui/uigame.h"
#include "vx/ui/uinamecreator.h"
#include "vx/ui/uireconnect.h"
#include "vx/ui/uicardselect.h"
#include "vx/ui/uiscreen.h"

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Map 10 has a row in the mission table, which the location tests below rely on; they use map 900
// as the one without a row.
constexpr uint32_t WARRIOR = 1, RANGER = 2, MAP_TOWN = 10;

// The word is built up from 0, so every field except profession and sex stays zero and two calls
// with the same arguments compare equal.
uint32_t ChWord(uint32_t profession, uint32_t sex = 0) {
    return CharDataAppearanceReplace(CharDataAppearanceReplace(0, CHAR_APPEARANCE_PROFESSION, profession),
                                     CHAR_APPEARANCE_SEX, sex);
}

// The defaults alone make a summary that decodes, so a test names only the fields it is about, and
// ChSummary({}) is a plain level 20 warrior of chapter 1.
struct SummaryFields {
    uint32_t profession = WARRIOR, secondary = 0, chapter = 1, level = 20, map = MAP_TOWN;
    bool     pvp = false;
    uint32_t key = 0;  // first word of the location key
};
// The bytes come from the mission layer's own writer rather than from a table in the test, so the
// decoding tests check that the screens agree with that writer. Fields not set here stay zero.
Bytes ChSummary(const SummaryFields& fields) {
    MissionCharSummary s = {};
    s.appearance = (int32_t)ChWord(fields.profession);
    s.campaign = (int32_t)fields.chapter;
    s.value5 = (int32_t)fields.level;
    s.value16 = (int32_t)fields.map;
    s.value32 = 7;
    s.flag1 = fields.pvp;
    s.value4 = (int32_t)fields.secondary;
    s.values[0] = (int32_t)fields.key;
    TArray<uint8_t> out;
    MissionCliCharSummaryWrite(s, &out);
    return Bytes(out.Ptr(), out.Ptr() + out.Count());
}

// A character of the login server's list (message 7).
void ChList(const wchar_t* name, const Bytes& summary, uint32_t playStatus = 0, uint8_t key = 1) {
    // The message is zeroed first, so only the first byte of the character id tells characters
    // apart. Several tests leave it at 1 for all of theirs, where the name is enough; tests that
    // read the key back from a play notice pass different ones.
    GcWorldMsgRecvCharacter msg;
    MemZero(&msg, sizeof(msg));
    msg.id = 7;
    msg.characterId[0] = key;
    msg.value = playStatus;
    StrCopy(msg.name, name, GC_WORLD_NAME_CHARS);
    msg.appearanceBytes = (uint32_t)summary.size();
    MemCopy(msg.appearance, summary.data(), (uint32_t)summary.size());
    GcCharacterOnLogin(&msg);
}

// The account's counts (message 24's entries): extra slots and rename credits.
void ChCounts(uint32_t extraSlots, uint32_t renames = 0) {
    // Each entry holds the amount in the upper 16 bits and the count's id in the lower 16, so
    // 65535 is the largest amount that fits. The screen shows two slots more than the extra ones:
    // 1 gives three slots, 2 gives four and 3 gives five.
    const uint32_t entries[2] = {extraSlots << 16 | UI_CH_ACCOUNT_COUNT_SLOTS, renames << 16 | UI_CH_ACCOUNT_COUNT_RENAMES};
    const uint8_t  none[8] = {};
    GcAccountSetWords(none, none, (const uint8_t*)entries, sizeof(entries));
}

// An empty card has a null name, which appears as "-" in the expected strings.
std::string ChName(const wchar_t* text) { return text ? game::Narrow(text) : std::string("-"); }

// The fixture drives the screen from both sides. Notices the screen sends up to its owner are
// collected as text in heard, and requests to the login layer end in the links recorder, read
// through Gc(). No server answers, so a test plays the answer itself with Event().
class UiChSelectTest : public uih::UiWindowTest {
protected:
    // Preferences and account state outlive a test, so both are reset before any screen exists.
    // One extra slot gives the three slots that most expectations below count on; a test that
    // needs another number calls ChCounts again before Make().
    void SetUp() override {
        UiWindowTest::SetUp();
        PrefResetForTest();
        PrefInitialize();
        GcAccountLogout();
        ChCounts(1);
        links->homeTerritory = 0;
        owner = Parent();
        // What the scene hears, by name.
        spy.On(owner, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, const void* payload, void*) {
            const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
            // Ids below FRAME_NOTIFY_EX are dropped, so the expected strings hold just the
            // controls' own notices.
            if (n->notifyId < FRAME_NOTIFY_EX)
                return;
            std::string line;
            // Only the select screen's notices are decoded, because the meaning of notifyData
            // depends on the sender. Any other control is mapped to 0 and lands in the default
            // branch, which prints the bare id; the reconnect test reads its "notify 7" that way.
            switch (n->controlId == UI_PREGAME_CHILD_SELECT ? n->notifyId : 0) {
            case UI_CHSELECT_NOTIFY_ADD_SLOT: line = "add " + ChName(((const UiPregameSlotAdd*)n->notifyData)->name); break;
            case UI_CHSELECT_NOTIFY_CREATE: line = "create " + std::to_string(n->notifyData); break;
            case UI_CHSELECT_NOTIFY_CLEAR_SLOTS: line = "clear"; break;
            case UI_CHSELECT_NOTIFY_REMOVED: line = "removed " + ChName((const wchar_t*)n->notifyData); break;
            case UI_CHSELECT_NOTIFY_RENAMED: {
                const UiPregameRename* r = (const UiPregameRename*)n->notifyData;
                line = "renamed " + ChName(r->oldName) + " -> " + ChName(r->newName);
                break;
            }
            case UI_CHSELECT_NOTIFY_PLAY: {
                const UiGameCharacter* c = (const UiGameCharacter*)n->notifyData;
                line = "play " + ChName(c->name) + " key " + std::to_string(c->key[0]) + " status " +
                       std::to_string(c->friendStatus) + " map " + std::to_string(c->lastMap) + " saved " +
                       std::to_string(c->savedKey[0]);
                break;
            }
            case UI_CHSELECT_NOTIFY_SELECTED: line = "selected " + ChName((const wchar_t*)n->notifyData); break;
            default: line = "notify " + std::to_string(n->notifyId); break;
            }
            // The line is complete text by now, so the record does not depend on how long the
            // sender keeps the payload alive.
            heard.push_back(line);
        }, -1);
    }
    void TearDown() override {
        // A test may never have made the screen or may have destroyed it already, hence both
        // checks. The Pass() that follows lets the destruction finish while the account state and
        // the harness are still there.
        if (screen && FrameIsValid(screen))
            FrameDestroy(screen);
        Pass();
        GcAccountLogout();
        UiWindowTest::TearDown();
    }
    // Characters, counts and preferences have to be in place before this call, since the screen
    // builds its slots from them while it is being created. The notices of that first build are
    // waiting in heard afterwards.
    void Make() {
        screen = FrameCreate(owner, 0x80, UI_PREGAME_CHILD_SELECT, UiChSelectProc, 0, nullptr);
        ASSERT_TRUE(screen);
        FrameSetRect(screen, {0, 0}, {1024, 768});
        Pass();
    }
    // A frame that is already being destroyed counts as absent, so a test can check that a dialog
    // has closed without depending on when the frame is finally removed.
    FrameId Child(int32_t code) const {
        const FrameId f = FrameGetChild(screen, code);
        return f && !FrameIsDestroying(f) ? f : 0;
    }
    // Reading empties the record, so each expectation covers exactly the notices since the
    // previous call. Some tests call it just to discard the ones they are not about.
    std::string Heard() {
        std::string out = Join(heard, " | ");
        heard.clear();
        return out;
    }
    std::string Gc() { return Join(record.Take("gc "), " | "); }
    void Click(FrameId f) { FrameNotify(f, CTL_BTN_NOTIFY_CLICKED, 0, 0); }
    // The record is passed by pointer, and the callers keep it on their stack. Broadcasting and
    // Pass() both happen before this returns, so the data outlives everything that handles the
    // event here.
    void Event(uint32_t code, const void* data, uint32_t bytes) {
        FrameMsgAppEvent event = {0, code, bytes, data};
        FrameBroadcastSystem(FRAME_MSG_APP_EVENT, &event, nullptr);
        Pass();
    }
    // Stands in for the selector: the notice goes out from the selector's frame, with the slot
    // index in card and activate as the double click. The structure lives for this call only, so
    // the receiver must not keep its address.
    void Card(const wchar_t* name, int32_t card, bool activate = false) {
        const UiChSelectorNotify n = {name, activate ? 1u : 0u, card};
        FrameNotify(Child(UI_CH_SELECT_CHILD_SELECTOR), UI_CH_SELECTOR_NOTIFY_CARD, (uintptr_t)&n, 0);
    }
    // The coded text last asked of a frame, as a tree.
    static std::string TextOf(FrameId f) {
        // All recorded asks are walked and the last one for the frame wins, as a text may be set
        // more than once. The result is empty if the frame never asked; tests clear s_asks first
        // when older asks could confuse the result.
        std::string out;
        for (const CtlDecodeAsk& a : s_asks)
            if (a.frameId == f)
                out = game::CodedTree(a.coded.c_str());
        return out;
    }
    // Sets the whole text at once and then sends the change notice by hand, so the dialog checks
    // the field again. TypeInto goes through the keyboard path instead.
    static void Type(FrameId edit, const wchar_t* text) {
        CtlEditSetText(edit, text);
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    // Keys into an emptied edit field, as the player types.
    static void TypeInto(FrameId edit, const wchar_t* text) {
        // The old text is cleared and the focus set first, because key events go to the focused
        // frame. The key code is the same for every character; the text comes from FrameKeyChar.
        CtlEditSetText(edit, L"");
        FrameSetFocus(edit);
        for (const wchar_t* c = text; *c; ++c) {
            FrameKeyDown(60, 0, 0);
            FrameKeyChar(*c, 0, 0);
            FrameKeyUp(60, 0, 0);
        }
        Pass();
    }

    FrameId                  owner = 0, screen = 0;
    std::vector<std::string> heard;
};

// ---- the saved order --------------------------------------------------------------

std::wstring ChOrder(std::initializer_list<uint8_t> bytes) {
    // Packs the bytes as the preference stores them, two to a unit with the low byte first. A zero
    // byte ends the list and a second one pads an odd length: {3, 1, 2} becomes 0x0103, 0x0002,
    // and {9, 1} becomes 9, 1, 0, 0, of which only 0x0109 is kept.
    std::vector<uint8_t> b(bytes);
    b.push_back(0);
    if (b.size() & 1)
        b.push_back(0);
    std::wstring out;
    for (size_t i = 0; i + 1 < b.size() && (b[i] || b[i + 1]); i += 2)
        out += (wchar_t)(b[i] | b[i + 1] << 8);
    return out;
}

TEST(UiChSlotOrder, RepairsWhatIsNamedTwiceOrPastTheListAndReadsWithinThePreference) {
    // Byte i is the slot of the list's character i, plus one. Valid names are honoured first and
    // the rest filled afterwards: in {2, 2, 1} character 0 takes slot 1 and character 2 takes slot
    // 0, so character 1, whose slot was taken, gets 2 and not 0. A string that is merely short
    // still counts as consistent; a repeated or out-of-range slot does not.
    struct Case {
        const char*          what;
        std::wstring         stored;
        uint32_t             count;
        std::vector<int32_t> slots;
        bool                 consistent;
    } cases[] = {
        {"kept", ChOrder({3, 1, 2}), 3, {2, 0, 1}, true},
        {"short string: the rest lowest free", ChOrder({3}), 3, {2, 0, 1}, true},
        {"named twice", ChOrder({2, 2, 1}), 3, {1, 2, 0}, false},
        {"past the list", ChOrder({9, 1}), 3, {1, 0, 2}, false},
        {"zero and negative bytes", ChOrder({0x80, 2}), 2, {0, 1}, false},
        {"empty", L"", 2, {0, 1}, true},
    };
    for (const Case& c : cases) {
        // 99 is no slot in any case, so an entry the function failed to write would show.
        std::vector<int32_t> slots(c.count, 99);
        EXPECT_EQ(UiChSlotOrderApply(c.stored.c_str(), c.count, slots.data()), c.consistent) << c.what;
        EXPECT_EQ(slots, c.slots) << c.what;
    }
    // A string without its terminator is read to the preference's end only.
    std::vector<wchar_t> unterminated(PREF_STRING_MAX_CHARS + 40, (wchar_t)0x0101);
    // Every byte is 1, so all 600 characters ask for slot 0. The first gets it and each later one
    // takes the lowest free slot, which puts character i in slot i. The -5 would reveal an entry
    // left unwritten.
    std::vector<int32_t> slots(600, -5);
    EXPECT_FALSE(UiChSlotOrderApply(unterminated.data(), 600, slots.data()));
    EXPECT_EQ(slots[0], 0);
    EXPECT_EQ(slots[1], 1) << "slot 0 named again takes the lowest free";
    EXPECT_EQ(slots[599], 599);

    // Written back: the named positions' slots + 1, two to a unit.
    wchar_t out[PREF_STRING_CHARS];
    // Only three of the four positions are written, so the 4 at the end never reaches the string.
    // Read back for four characters, the last one has no byte and takes the free slot 3.
    const int32_t written[] = {2, 0, 1, 4};
    UiChSlotOrderBuild(written, 3, out);
    EXPECT_EQ(std::wstring(out), ChOrder({3, 1, 2}));
    std::vector<int32_t> back(4);
    EXPECT_TRUE(UiChSlotOrderApply(out, 4, back.data()));
    EXPECT_EQ(back, (std::vector<int32_t>{2, 0, 1, 3}));
    // More named positions than the preference holds: bounded, terminated.
    std::vector<int32_t> many(700, 5);
    UiChSlotOrderBuild(many.data(), 700, out);
    EXPECT_EQ(out[PREF_STRING_CHARS - 1], 0);
    EXPECT_EQ(out[PREF_STRING_MAX_CHARS], 0);
}

// ---- the summary ----------------------------------------------------------------------

TEST(UiChSummary, DecodesTheShortFormsAndFallsBackToTheDefaults) {
    UiChSummary s;
    UiChSummaryInit(&s);
    // An 8-byte input is the short form whose first word is the appearance. The second word is all
    // ones to show that it does not leak into the appearance or the district, which keeps its
    // default.
    const uint32_t word[2] = {ChWord(RANGER), 0xFFFFFFFF};
    EXPECT_TRUE(UiChSummaryDecode(&s, 8, word, nullptr));
    EXPECT_EQ(s.appearance, ChWord(RANGER));
    EXPECT_EQ(UiChSummaryPrimaryProfession(s), RANGER);
    EXPECT_EQ(s.district, UI_CH_SUMMARY_DISTRICT_DEFAULT);
    const uint8_t zero = 0;
    EXPECT_TRUE(UiChSummaryDecode(&s, 1, &zero, nullptr));
    EXPECT_EQ(s.appearance, 0u);

    const Bytes good = ChSummary({.profession = RANGER, .chapter = 2, .level = 17, .map = MAP_TOWN, .key = 5});
    // Starts as true so that the check below proves the decoder wrote it.
    bool        old = true;
    ASSERT_TRUE(UiChSummaryDecode(&s, (uint32_t)good.size(), good.data(), &old));
    EXPECT_FALSE(old);
    EXPECT_EQ(s.chapter, 2u);
    EXPECT_EQ(s.level, 17u);
    EXPECT_EQ(s.mapId, MAP_TOWN);
    EXPECT_TRUE(UiChSummaryHasLocationKey(s));
    TArray<uint8_t> encoded;
    // Encoding what was decoded must give back the writer's bytes exactly; otherwise a summary
    // would change merely by passing through the screens.
    UiChSummaryEncode(s, &encoded);
    EXPECT_EQ(Bytes(encoded.Ptr(), encoded.Ptr() + encoded.Count()), good);

    Bytes corrupt = good;
    // The summary still holds the good values of the previous decode here. A failed decode must
    // put the defaults back and not leave them behind: chapter returns from 2 to 1 and the
    // location key is gone.
    corrupt[0] = 99;  // no such version
    EXPECT_FALSE(UiChSummaryDecode(&s, (uint32_t)corrupt.size(), corrupt.data(), nullptr));
    EXPECT_EQ(s.appearance, 0u);
    EXPECT_EQ(s.chapter, 1u);
    EXPECT_EQ(s.district, 0x6E657762u);
    EXPECT_FALSE(UiChSummaryHasLocationKey(s));
    // Preset to 9 to show that a missing entry sets both outputs to zero as well as returning
    // false.
    uint32_t item = 9, dye = 9;
    EXPECT_FALSE(UiChSummaryGetEntry(s, 0, &item, &dye, nullptr));
    EXPECT_EQ(item + dye, 0u);
}

TEST(UiChSummary, SetStoresOnlyChangesAndNoLocationPastTheMissionTable) {
    UiChSummary s;
    UiChSummaryInit(&s);
    const uint32_t items[] = {11, 12}, dyes[] = {1, 2}, flags[] = {0, 1};
    UiChSummaryFields f = {};
    f.withLocation = true;
    f.mapId = MAP_TOWN;
    f.district = 3;
    f.appearance = ChWord(WARRIOR);
    f.chapter = 1;
    // The three arrays run in parallel and must each hold entryCount elements; the structure
    // stores just their addresses.
    f.entryCount = 2, f.itemIds = items, f.dyes = dyes, f.flags = flags;
    f.level = 5;
    EXPECT_TRUE(UiChSummarySet(&s, f));
    EXPECT_EQ(s.mapId, MAP_TOWN);
    EXPECT_FALSE(UiChSummarySet(&s, f)) << "nothing differs";
    f.pvp = 1;
    EXPECT_TRUE(UiChSummarySet(&s, f));
    EXPECT_EQ(s.chapter, 0u) << "a player-versus-player character in chapter 1";
    // Map and district are taken or refused together. District 4 would be acceptable alone, but it
    // stays at 3 because its map was refused. The call still returns true, so the return value
    // does not say that the location was taken.
    f.mapId = 900;
    f.district = 4;
    EXPECT_TRUE(UiChSummarySet(&s, f));
    EXPECT_EQ(s.mapId, MAP_TOWN) << "map 900 has no row: the location stays";
    EXPECT_EQ(s.district, 3u);
}

// ---- the info pane -------------------------------------------------------------------

TEST_F(UiChSelectTest, TheInfoPaneDescribesValidSummariesAndOnlyTheTroubleOfOthers) {
    // The last member serves twice: it is the chapter the pane must answer with, and -1 marks a
    // summary that does not decode. Values out of range are not the same as a bad summary:
    // profession 15, chapter 9 and map 900 still give a valid pane, only without the campaign
    // line.
    struct Case {
        const wchar_t* name;
        Bytes          summary;
        const char*    professions;
        const char*    playStyle;
        bool           campaign;
        const char*    location;
        int32_t        chapter;
    } cases[] = {
        {L"Ada Two", ChSummary({.profession = WARRIOR, .secondary = RANGER}), "767", "456", true, "455", 1},
        {L"Bo Key", ChSummary({.profession = RANGER, .key = 9}), "", "456", true, "455(c1=511)", 1},
        {L"Cy Arena", ChSummary({.pvp = true}), "", "457", false, "455", 1},
        {L"Di Far", ChSummary({.profession = 15, .chapter = 9, .map = 900}), "3", "456", false, "", 9},
        {L"Ed Bad", Bytes{6, 0, 1}, "", "", false, "", -1},
    };
    // The pane is given only a name and finds the summary through the login layer's list, so the
    // characters must be listed before a pane is created.
    for (const Case& c : cases)
        ChList(c.name, c.summary);
    for (const Case& c : cases) {
        s_asks.clear();
        const FrameId pane = FrameCreate(owner, 0, UI_CH_SELECT_CHILD_INFO, UiChInfoProc, (uintptr_t)c.name, nullptr);
        ASSERT_TRUE(pane);
        const std::string what = ChName(c.name);
        EXPECT_NE(TextOf(FrameGetChild(pane, UI_CH_INFO_LINE_NAME)).find("8("), std::string::npos) << what;
        const bool valid = c.chapter >= 0;
        EXPECT_EQ(FrameIsShown(FrameGetChild(pane, UI_CH_INFO_LINE_INVALID)) != 0, !valid) << what;
        // Starts at 0, which no case expects, so a pane that did not answer the message would
        // fail.
        int32_t chapter = 0;
        FrameSendMsg(pane, UI_CH_INFO_MSG_CHAPTER, nullptr, &chapter);
        EXPECT_EQ(chapter, c.chapter) << what;
        uint32_t primary = 0;
        FrameSendMsg(pane, UI_CH_INFO_MSG_PRIMARY, nullptr, &primary);
        if (!valid) {
            EXPECT_EQ(primary, UI_CH_PROFESSION_NONE);
            EXPECT_NE(TextOf(FrameGetChild(pane, UI_CH_INFO_LINE_INVALID)).find("460"), std::string::npos);
        } else {
            EXPECT_NE(TextOf(FrameGetChild(pane, UI_CH_INFO_LINE_LEVEL)).find("458(n1=20)"), std::string::npos) << what;
            EXPECT_NE(TextOf(FrameGetChild(pane, UI_CH_INFO_LINE_PLAY_STYLE)).find(c.playStyle), std::string::npos) << what;
            EXPECT_NE(TextOf(FrameGetChild(pane, UI_CH_INFO_LINE_PROFESSIONS)).find(c.professions), std::string::npos) << what;
            EXPECT_NE(TextOf(FrameGetChild(pane, UI_CH_INFO_LINE_LOCATION)).find(c.location), std::string::npos) << what;
            EXPECT_EQ(FrameIsShown(FrameGetChild(pane, UI_CH_INFO_LINE_CAMPAIGN)) != 0, c.campaign) << what;
        }
        const Vec2 size = FrameMeasureUnbounded(pane);
        EXPECT_GE(size.x, 256.0f) << what;
        EXPECT_GE(size.y, 140.0f) << what;
        // The next case creates its pane under the same child code, so this one has to go first.
        FrameDestroy(pane);
    }
}

// ---- the screen --------------------------------------------------------------------------

TEST_F(UiChSelectTest, ThreeCharactersTheCurrentOnePreselectedAndPlayedWithoutARequest) {
    // The characters arrive as Cora, Amos, Bryn, but the cards come out as Amos, Bryn, Cora, so
    // the slots do not follow the order of arrival. The different keys let the play notice show
    // whose record was used.
    ChList(L"Cora Vale", ChSummary({}), 0, 3);
    ChList(L"Amos Reed", ChSummary({.map = 12, .key = 4}), 0, 1);
    ChList(L"Bryn Holt", ChSummary({}), 0, 2);
    GcAccountSetCharacter(L"Bryn Holt", nullptr);
    Make();
    EXPECT_EQ(Heard(), "clear | add Amos Reed | add Bryn Holt | add Cora Vale | selected Bryn Holt");
    EXPECT_NE(TextOf(Child(UI_CH_SELECT_CHILD_SLOT_COUNT)).find("41843(n1=3,n2=3)"), std::string::npos)
        << TextOf(Child(UI_CH_SELECT_CHILD_SLOT_COUNT));
    EXPECT_TRUE(FrameIsShown(Child(UI_CH_SELECT_CHILD_PLAY)));
    EXPECT_FALSE(FrameIsEnabled(Child(UI_CH_SELECT_CHILD_CREATE))) << "all three slots used";
    EXPECT_TRUE(Child(UI_CH_SELECT_CHILD_INFO));

    // Bryn is already the account's current character, so Play reports at once and no select
    // request goes out.
    Click(Child(UI_CH_SELECT_CHILD_PLAY));
    EXPECT_EQ(Gc(), "");
    EXPECT_EQ(Heard(), "play Bryn Holt key 2 status 1 map 10 saved 0");

    // Another character goes through the login server first.
    Card(L"Amos Reed", 0);
    EXPECT_EQ(Heard(), "selected Amos Reed");
    Click(Child(UI_CH_SELECT_CHILD_PLAY));
    EXPECT_EQ(Gc(), "gc select Amos Reed");
    EXPECT_FALSE(FrameIsEnabled(screen));
    EXPECT_TRUE(Child(UI_CH_SELECT_CHILD_PLAY_WAIT));
    // A zeroed record carries result 0, which is success. The play notice waits for this answer,
    // and its map 12 and saved key 4 come from Amos's summary.
    GcSelectRecord ok = {};
    StrCopy(ok.name, L"Amos Reed", GC_WORLD_NAME_CHARS);
    Event(GC_WORLD_CODE_SELECT, &ok, sizeof(ok));
    EXPECT_EQ(Heard(), "play Amos Reed key 1 status 1 map 12 saved 4");
    EXPECT_FALSE(Child(UI_CH_SELECT_CHILD_PLAY_WAIT));

    // A refusal is a box that closes and gives the screen back; a cancel shows nothing.
    Click(Child(UI_CH_SELECT_CHILD_PLAY));
    Gc();
    // Result 1 is the cancel and 55 a refusal. Play is clicked again before each answer, because
    // an answer belongs to a request that is still waiting.
    ok.result = 1;
    Event(GC_WORLD_CODE_SELECT, &ok, sizeof(ok));
    EXPECT_FALSE(Child(UI_CH_SELECT_CHILD_ERROR));
    Click(Child(UI_CH_SELECT_CHILD_PLAY));
    ok.result = 55;
    Event(GC_WORLD_CODE_SELECT, &ok, sizeof(ok));
    EXPECT_EQ(Heard(), "");
    ASSERT_TRUE(Child(UI_CH_SELECT_CHILD_ERROR));
    FrameNotify(Child(UI_CH_SELECT_CHILD_ERROR), UI_BOX_NOTIFY_DONE, 0, 0);
    Pass();
    EXPECT_FALSE(Child(UI_CH_SELECT_CHILD_ERROR));
    EXPECT_TRUE(FrameIsEnabled(screen));
}

TEST_F(UiChSelectTest, NoCharactersStartsCreationAndSlotsGrowWithTheAccount) {
    // With nobody to select, the screen reports the empty selection and then asks for creation in
    // slot 0 on its own, without a click.
    Make();
    EXPECT_EQ(Heard(), "clear | add - | add - | add - | selected - | create 0");
    EXPECT_TRUE(FrameIsShown(Child(UI_CH_SELECT_CHILD_PLAY_NO_CHAR)));
    EXPECT_FALSE(FrameIsEnabled(Child(UI_CH_SELECT_CHILD_PLAY_NO_CHAR)));
    EXPECT_TRUE(FrameIsEnabled(Child(UI_CH_SELECT_CHILD_CREATE_NO_CHAR)));

    // The account update adds the new slots at the end without a rebuild.
    ChCounts(3);
    Event(26, nullptr, 0);
    EXPECT_EQ(Heard(), "add - | add -");
    // A slot count of 65535 stops at 126.
    ChCounts(65535);
    // The count function follows the account at once, while the screen adds cards only when a
    // message makes it look again. It already has 5, so the broadcast brings 126 - 5 = 121 adds.
    EXPECT_EQ(UiChSelectSlotCount(), UI_CH_SELECT_MAX_SLOTS);
    UiMsgBroadcast<UI_MSG_MISSION_INFO_CHANGED>();
    EXPECT_EQ(heard.size(), (size_t)UI_CH_SELECT_MAX_SLOTS - 5);
    heard.clear();

    // An empty card activated starts creation in its slot.
    Card(nullptr, 4, true);
    EXPECT_EQ(Heard(), "selected - | create 4");
}

TEST_F(UiChSelectTest, TheSavedOrderIsRepairedKeptAndSurvivesADelete) {
    ChList(L"Ann", ChSummary({}));
    ChList(L"Bea", ChSummary({}));
    ChList(L"Cid", ChSummary({}));
    ChCounts(2);
    // Ann asks for slot 1, Bea for the same one and Cid for slot 8, which is past the four slots.
    PrefSetString(PREF_STRING_SLOT_ORDER, ChOrder({2, 2, 9}).c_str());
    Make();
    // Ann keeps slot 1; Bea and Cid take the lowest free, 0 and 2.
    EXPECT_EQ(Heard(), "clear | add Bea | add Ann | add Cid | add - | selected -");
    // The string is written by character and not by slot: Ann in slot 1, Bea in 0 and Cid in 2
    // give the bytes 2, 1, 3.
    EXPECT_EQ(std::wstring(PrefGetString(PREF_STRING_SLOT_ORDER)), ChOrder({2, 1, 3}));

    // Deleting Bea leaves Ann and Cid where they stood.
    Card(L"Bea", 0);
    Heard();
    Click(Child(UI_CH_SELECT_CHILD_DELETE));
    const FrameId dialog = Child(UI_CH_SELECT_CHILD_DELETE_DIALOG);
    ASSERT_TRUE(dialog);
    const FrameId ok = FrameGetChild(dialog, UI_CH_DELETE_CHILD_OK);
    const FrameId edit = FrameGetChild(dialog, UI_CH_DELETE_CHILD_EDIT);
    // Part of the name is not enough to enable the button.
    Type(edit, L"Be");
    EXPECT_FALSE(FrameIsEnabled(ok));
    Type(edit, L"  bea ");
    EXPECT_TRUE(FrameIsEnabled(ok)) << "typed names are normalised";
    Click(ok);
    Pass();
    EXPECT_EQ(Gc(), "gc delete Bea");
    EXPECT_TRUE(Child(UI_CH_SELECT_CHILD_DELETE_WAIT));
    // The login layer drops the character from its list before the event is posted, and the test
    // keeps that order because the screen rebuilds from the list. Bea's slot 0 stays as an empty
    // card, and the saved order shrinks to the bytes of Ann and Cid.
    GcCharacterOnDeleted(L"Bea");
    GcCharNameRecord done = {};
    StrCopy(done.name, L"Bea", GC_WORLD_NAME_CHARS);
    Event(GC_WORLD_CODE_DELETE, &done, sizeof(done));
    EXPECT_EQ(Heard(), "removed Bea | clear | add - | add Ann | add Cid | add - | selected -");
    EXPECT_EQ(std::wstring(PrefGetString(PREF_STRING_SLOT_ORDER)), ChOrder({2, 3}));

    // A refusal shows a box; nothing is removed.
    Card(L"Ann", 1);
    Heard();
    Click(Child(UI_CH_SELECT_CHILD_DELETE));
    Type(FrameGetChild(Child(UI_CH_SELECT_CHILD_DELETE_DIALOG), UI_CH_DELETE_CHILD_EDIT), L"Ann");
    Click(FrameGetChild(Child(UI_CH_SELECT_CHILD_DELETE_DIALOG), UI_CH_DELETE_CHILD_OK));
    Pass();
    // Result 1 closes the dialog's request without a box, as a cancel does for Play; 40 brings the
    // error box. GcCharacterOnDeleted is not called this time, so Ann remains in the list.
    done.result = 1;
    StrCopy(done.name, L"Ann", GC_WORLD_NAME_CHARS);
    Event(GC_WORLD_CODE_DELETE, &done, sizeof(done));
    EXPECT_FALSE(Child(UI_CH_SELECT_CHILD_ERROR));
    Click(Child(UI_CH_SELECT_CHILD_DELETE));
    Type(FrameGetChild(Child(UI_CH_SELECT_CHILD_DELETE_DIALOG), UI_CH_DELETE_CHILD_EDIT), L"Ann");
    Click(FrameGetChild(Child(UI_CH_SELECT_CHILD_DELETE_DIALOG), UI_CH_DELETE_CHILD_OK));
    Pass();
    done.result = 40;
    Event(GC_WORLD_CODE_DELETE, &done, sizeof(done));
    EXPECT_TRUE(Child(UI_CH_SELECT_CHILD_ERROR));
    EXPECT_EQ(Heard(), "");
}

TEST_F(UiChSelectTest, DeletingTheLastCharacterStartsCreationInSlot0) {
    ChList(L"Solo Vex", ChSummary({}));
    GcAccountSetCharacter(L"Solo Vex", nullptr);
    Make();
    Heard();
    FrameNotify(Child(UI_CH_SELECT_CHILD_DELETE), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    const FrameId dialog = Child(UI_CH_SELECT_CHILD_DELETE_DIALOG);
    ASSERT_TRUE(dialog);
    // The dialog's finishing notice is sent directly, skipping the typed name that the previous
    // test covers, and the test then destroys the dialog itself.
    FrameNotify(dialog, UI_CH_DIALOG_NOTIFY_DONE, (uintptr_t)L"Solo Vex", 0);
    FrameDestroy(dialog);
    Pass();
    Gc();
    GcCharacterOnDeleted(L"Solo Vex");
    GcAccountSetCharacter(L"", nullptr);
    GcCharNameRecord done = {};
    StrCopy(done.name, L"Solo Vex", GC_WORLD_NAME_CHARS);
    Event(GC_WORLD_CODE_DELETE, &done, sizeof(done));
    const std::string heardNow = Heard();
    // rfind at position 0 compares the beginning only, so the adds of the rebuild are left open.
    // The creation request has to come before the clear.
    EXPECT_EQ(heardNow.rfind("removed Solo Vex | create 0 | clear", 0), 0u) << heardNow;
}

TEST_F(UiChSelectTest, ACharacterToRenameIsAskedForANameBeforePlay) {
    // The play status 107 is what makes Play ask for a new name first; the other characters in
    // these tests have 0.
    ChList(L"Old Name", ChSummary({}), 107);
    Make();
    Card(L"Old Name", 0);
    Click(Child(UI_CH_SELECT_CHILD_PLAY));
    const FrameId dialog = Child(UI_CH_SELECT_CHILD_RENAME_DIALOG);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(Gc(), "");
    EXPECT_FALSE(FrameIsEnabled(screen));
    const FrameId accept = FrameGetChild(dialog, UI_CH_RENAME_CHILD_OK);
    EXPECT_FALSE(FrameIsEnabled(accept));
    // The error box closes on either answer and the dialog stays.
    const FrameId creator = FrameGetChild(dialog, UI_CH_RENAME_CHILD_NAME);
    TypeInto(FrameGetChild(creator, UI_NAME_CREATOR_CHILD_EDIT), L"Old Name");
    EXPECT_FALSE(FrameIsEnabled(accept)) << "the same name";
    TypeInto(FrameGetChild(creator, UI_NAME_CREATOR_CHILD_EDIT), L"New Name");
    ASSERT_TRUE(FrameIsEnabled(accept));
    Click(accept);
    EXPECT_EQ(Gc(), "gc rename Old Name -> New Name");
    GcRenameRecord r = {};
    StrCopy(r.oldName, L"Old Name", GC_WORLD_NAME_CHARS);
    StrCopy(r.newName, L"New Name", GC_WORLD_NAME_CHARS);
    // A failed rename leaves the dialog open with its own error box. Once that is answered, the
    // dialog, the name field and the button must all work again, so the player can retry with the
    // same name.
    r.result = 42;
    Event(GC_WORLD_CODE_RENAME, &r, sizeof(r));
    ASSERT_TRUE(FrameGetChild(dialog, UI_CH_RENAME_CHILD_ERROR));
    FrameNotify(FrameGetChild(dialog, UI_CH_RENAME_CHILD_ERROR), UI_BOX_NOTIFY_YES, 0, 0);
    Pass();
    EXPECT_FALSE(FrameGetChild(dialog, UI_CH_RENAME_CHILD_ERROR));
    EXPECT_TRUE(FrameIsEnabled(dialog));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(dialog, UI_CH_RENAME_CHILD_NAME)));
    EXPECT_TRUE(FrameIsEnabled(accept));
    Heard();
    Click(accept);
    Gc();
    // As with a delete, the list changes before the event that reports it. Result 0 then closes
    // the dialog and sends the old and new name to the owner.
    GcCharacterOnRenamed(L"Old Name", L"New Name");
    r.result = 0;
    Event(GC_WORLD_CODE_RENAME, &r, sizeof(r));
    EXPECT_FALSE(Child(UI_CH_SELECT_CHILD_RENAME_DIALOG));
    EXPECT_EQ(Heard().rfind("renamed Old Name -> New Name", 0), 0u);
}

TEST_F(UiChSelectTest, PaidRenamesLeftAreTheCreditsLessThoseUsedNeverBelowZero) {
    ChCounts(1, 0);
    EXPECT_EQ(UiChSelectRenamesLeft(), 0u);
    // Counts one rename as used. With no credits the difference would be -1 and is held at 0; with
    // 3 credits it is 2, as setting new counts does not forget the used one.
    GcNoteRename();
    EXPECT_EQ(UiChSelectRenamesLeft(), 0u) << "more used than credited";
    ChCounts(1, 3);
    EXPECT_EQ(UiChSelectRenamesLeft(), 2u);

    ChList(L"Paid Vex", ChSummary({}));
    Make();
    Card(L"Paid Vex", 0);
    EXPECT_TRUE(FrameIsEnabled(Child(UI_CH_SELECT_CHILD_RENAME)));
    Click(Child(UI_CH_SELECT_CHILD_RENAME));
    const FrameId dialog = Child(UI_CH_SELECT_CHILD_PAID_RENAME_DIALOG);
    ASSERT_TRUE(dialog);
    s_asks.clear();
    const FrameId confirm = FrameGetChild(dialog, UI_CH_PAID_RENAME_CHILD_CONFIRM);
    // Lower case and a doubled space still match the character's name, because the confirmation is
    // normalised before it is compared.
    Type(confirm, L"paid  vex");
    EXPECT_NE(TextOf(FrameGetChild(dialog, UI_CH_PAID_RENAME_CHILD_MATCH_TEXT)).find("87736"), std::string::npos);
    const FrameId creator = FrameGetChild(dialog, UI_CH_PAID_RENAME_CHILD_NAME);
    TypeInto(FrameGetChild(creator, UI_NAME_CREATOR_CHILD_EDIT), L"Fresh Vex");
    const FrameId accept = FrameGetChild(dialog, UI_CH_RENAME_CHILD_OK);
    ASSERT_TRUE(FrameIsEnabled(accept));
    // Accepting only opens the question. The request goes out after the question's notice 11, so
    // an accidental click spends nothing.
    Click(accept);
    const FrameId question = FrameGetChild(dialog, UI_CH_PAID_RENAME_CHILD_QUESTION);
    ASSERT_TRUE(question);
    EXPECT_EQ(Gc(), "");
    FrameNotify(question, 11, 0, 0);
    Pass();
    EXPECT_EQ(Gc(), "gc paid rename Paid Vex -> Fresh Vex");
    GcRenameRecord r = {};
    StrCopy(r.oldName, L"Paid Vex", GC_WORLD_NAME_CHARS);
    StrCopy(r.newName, L"Fresh Vex", GC_WORLD_NAME_CHARS);
    // The used credit is noted when the successful answer arrives and not when the request is
    // sent.
    Event(GC_WORLD_CODE_RENAME_PAID, &r, sizeof(r));
    EXPECT_EQ(Gc(), "gc note rename");
    EXPECT_FALSE(Child(UI_CH_SELECT_CHILD_PAID_RENAME_DIALOG));
}

TEST_F(UiChSelectTest, WithNoPaidRenamesTheDialogSaysSoAndCannotAccept) {
    ChCounts(1, 0);
    ChList(L"Paid Vex", ChSummary({}));
    Make();
    Card(L"Paid Vex", 0);
    EXPECT_FALSE(FrameIsEnabled(Child(UI_CH_SELECT_CHILD_RENAME)));
    s_asks.clear();
    // The button that opens this dialog is disabled without credits, so the test creates it
    // directly to check that the dialog guards itself too.
    const FrameId dialog = FrameCreate(screen, 48, UI_CH_SELECT_CHILD_PAID_RENAME_DIALOG, UiChPaidRenameProc,
                                       (uintptr_t)L"Paid Vex", nullptr);
    ASSERT_TRUE(dialog);
    EXPECT_NE(TextOf(FrameGetChild(dialog, UI_CH_PAID_RENAME_CHILD_LEFT_TEXT)).find("87733"), std::string::npos);
    HFrameImageList list = nullptr;
    int32_t         index = 0;
    CtlImageListGet(FrameGetChild(dialog, UI_CH_PAID_RENAME_CHILD_LEFT_IMAGE), &list, &index);
    EXPECT_EQ(index, 3);
    // Both fields are filled in correctly, so the missing credit is the only reason left for the
    // button to stay disabled.
    Type(FrameGetChild(dialog, UI_CH_PAID_RENAME_CHILD_CONFIRM), L"Paid Vex");
    const FrameId creator = FrameGetChild(dialog, UI_CH_PAID_RENAME_CHILD_NAME);
    TypeInto(FrameGetChild(creator, UI_NAME_CREATOR_CHILD_EDIT), L"Fresh Vex");
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, UI_CH_RENAME_CHILD_OK)));
}

TEST_F(UiChSelectTest, TheSortBoxChoosesByItemIndexAndIsKept) {
    ChList(L"Zed Melee", ChSummary({}));
    ChList(L"Ari Arena", ChSummary({.pvp = true}));
    // These bytes do not decode as a summary. By name the character sorts among the others; in the
    // player-versus-player order it goes last, after those that can be read.
    ChList(L"Mo Broken", Bytes{6, 0, 1});
    PrefSetEnum(PREF_ENUM_CHAR_SORT_ORDER, UI_CH_SORT_NAME);
    Make();
    EXPECT_EQ(Heard(), "clear | add Ari Arena | add Mo Broken | add Zed Melee | selected -");
    // Notice 6 carries the chosen item's index, which is used directly as the sort order's value,
    // so the box's items must stay in the order of that enumeration.
    FrameNotify(Child(UI_CH_SELECT_CHILD_SORT), 6, UI_CH_SORT_PVP, 0);
    EXPECT_EQ(Heard(), "clear | add Ari Arena | add Zed Melee | add Mo Broken | selected -");
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_CHAR_SORT_ORDER), UI_CH_SORT_PVP);
}

// ---- the reconnect dialog -------------------------------------------------------------------

TEST_F(UiChSelectTest, TheReconnectCountdownEnablesYesAfterThreeSecondsHoweverFramesDivideThem) {
    for (const std::vector<uint32_t>& steps : {std::vector<uint32_t>{500, 500, 1000, 999, 1},
                                               std::vector<uint32_t>{16, 484, 500, 2000}}) {
        // The 1 asks for the countdown; the two dialogs further down pass 0 and have Yes enabled
        // from the start.
        const UiReconnectParam param = {1, TextEncode(47343)};
        const FrameId dialog = FrameCreate(owner, UI_RECONNECT_STYLE, UI_GAME_CHILD_RECONNECT, UiReconnectProc,
                                           (uintptr_t)&param, nullptr);
        ASSERT_TRUE(dialog);
        const FrameId yes = FrameGetChild(dialog, UI_RECONNECT_CHILD_YES);
        EXPECT_FALSE(FrameIsEnabled(yes));
        TArray<wchar_t> coded;
        std::vector<std::string> shown;
        uint32_t                 total = 0;
        for (uint32_t ms : steps) {
            Pass(ms);
            total += ms;
            // The timer goes away when the countdown ends, so there may be no text to record for
            // the last step.
            if (const FrameId timer = FrameGetChild(dialog, UI_RECONNECT_CHILD_TIMER)) {
                CtlTextGetCodedText(timer, &coded);
                shown.push_back(std::to_string(total) + ":" + game::CodedTree(coded.Ptr()));
            }
            // The first series reaches 2999 ms and then 3000, which pins the limit to the
            // millisecond; the second jumps from 1000 to 3000 in one frame.
            EXPECT_EQ(FrameIsEnabled(yes) != 0, total >= 3000) << total;
        }
        // The coded text must begin with 1130 right after the colon that the test itself put in.
        EXPECT_EQ(shown.front().find("1130"), shown.front().find(":") + 1) << shown.front();
        if (steps[0] == 500) {
            // The seconds left are rounded up: after 500 ms 2.5 remain and show as 03, after 1000
            // ms exactly 2 remain and show as 02.
            EXPECT_NE(shown[0].find("'03'"), std::string::npos) << shown[0];
            EXPECT_NE(shown[1].find("'02'"), std::string::npos) << shown[1];
        }
        EXPECT_FALSE(FrameGetChild(dialog, UI_RECONNECT_CHILD_TIMER));
        FrameDestroy(dialog);
        Pass();
    }
    // Two at once share the picture list; it goes with the last.
    const UiReconnectParam plain = {0, TextEncode(47344)};
    const FrameId a = FrameCreate(owner, UI_RECONNECT_STYLE, 9, UiReconnectProc, (uintptr_t)&plain, nullptr);
    const FrameId b = FrameCreate(owner, UI_RECONNECT_STYLE, 10, UiReconnectProc, (uintptr_t)&plain, nullptr);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(a, UI_RECONNECT_CHILD_YES)));
    FrameNotify(FrameGetChild(a, UI_RECONNECT_CHILD_NO), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(Heard(), "notify 7");
    FrameDestroy(a);
    Pass();
    EXPECT_TRUE(UiReconnectImageListLive());
    FrameDestroy(b);
    Pass();
    EXPECT_FALSE(UiReconnectImageListLive());
}

// ---- in the program ---------------------------------------------------------------------------

TEST_F(UiChSelectTest, TheProgramsRowsAreTheseWindowsAndTheRealLoginLayer) {
    // The other tests create the windows by hand and record the requests, so they would pass even
    // if the program were wired to something else. This checks the program's own tables and links.
    EXPECT_EQ(UiPregameChildProc(UI_PREGAME_CHILD_SELECT), &UiChSelectProc);
    EXPECT_EQ(UiGameChildProcsDefault()[UI_GAME_CHILD_RECONNECT], &UiReconnectProc);
    EXPECT_EQ(UiGameChildProcsDefault()[UI_GAME_CHILD_RECONNECT_LIST], &UiReconnectProc);
    const UiLinks& program = TLinks<UiLinks>::program;
    EXPECT_EQ(program.gcSelectCharacter, &GcSelectCharacter);
    EXPECT_EQ(program.gcDeleteCharacter, &GcDeleteCharacter);
    EXPECT_EQ(program.gcRenameCharacter, &GcRenameCharacter);
    EXPECT_EQ(program.gcRenameCharacterPaid, &GcRenameCharacterPaid);
    EXPECT_EQ(program.gcNoteRename, &GcNoteRename);
}

}  // namespace

namespace {

// Through the program's selector (the card carousel): the arrows choose the
// next character's card, which the screen takes as the selection, and an
// empty card double-clicked starts creation in its slot.
TEST_F(UiChSelectTest, TheCarouselsArrowsAndEmptyCardReachTheScreen) {
    ChList(L"Amos Reed", ChSummary({}), 0, 1);
    ChList(L"Bryn Holt", ChSummary({}), 0, 2);
    GcAccountSetCharacter(L"Amos Reed", nullptr);
    Make();
    // Child 0 of the selector is the card control. Keys and notices start there and pass through
    // the selector, unlike Card(), which speaks in the selector's place.
    const FrameId cards = FrameGetChild(Child(UI_CH_SELECT_CHILD_SELECTOR), 0);
    ASSERT_TRUE(cards) << "the selector holds the card-select control";
    UiCardSelectState state = {};
    ASSERT_TRUE(UiCardSelectGetState(cards, &state));
    ASSERT_EQ(state.cards, 3u);
    Heard();
    // Key 30 moves to the next card and 29 back to the one before.
    Key(30);
    EXPECT_EQ(Heard(), "selected Bryn Holt");
    Key(29);
    EXPECT_EQ(Heard(), "selected Amos Reed");
    // The second value is the card's index. Two characters fill cards 0 and 1 of the three, so
    // card 2 is the empty one.
    const UiCardSelectNotify doubleClick = {1, 2};
    FrameNotify(cards, UI_CARDSEL_NOTIFY_SELECT, (uintptr_t)&doubleClick, 0);
    EXPECT_EQ(Heard(), "selected - | create 2");
}

}  // namespace
