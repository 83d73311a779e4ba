// Character creation's context on a clock of the test's own: the pacing of
// the preview requests through the links recorder, the words kept for every
// campaign, sex and profession, the server's answers checked, and the new
// character's place in the saved order.
#include "uiharness.h"
#include "vxtest.h"

#include "vx/char/chardata.h"
#include "vx/const/programmer/constchar.h"
#include "vx/ui/game/charcreate/crcontext.h"

#include <string>
#include <vector>

namespace {

// The context reads the time through this function, so its pacing moves only when a test adds to
// s_crNow. SetUp puts it back to 1000, so no test starts from the time another one reached.
uint32_t s_crNow = 1000;
uint32_t CrNow() { return s_crNow; }

class CrContextTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        PrefResetForTest();
        PrefInitialize();
        s_crNow = 1000;
        context = CrContextCreate(0, 7, CrNow);
        // With player-versus-player off, a profession request carries the campaign's number. With
        // it on, the same request carries 0, as the end of the campaign words test checks.
        CrContextSetPvp(context, false);
    }
    void TearDown() override {
        CrContextDestroy(context);
        UiWindowTest::TearDown();
    }
    // Taking the lines also removes them, so a call whose result is dropped clears earlier
    // requests before the next check.
    std::vector<std::string> Sent(const char* prefix = "create ") { return record.Take(prefix); }
    // Steps of 10 ms up to ms more.
    void Run(uint32_t ms) {
        // The clock moves before each step, and a time that is no multiple of 10 rounds up:
        // Run(25) makes three steps and adds 30 ms.
        for (uint32_t t = 0; t < ms; t += 10) {
            s_crNow += 10;
            CrContextStep(context);
        }
    }
    CrContext* context = nullptr;
};

TEST_F(CrContextTest, QuickProfessionClicksSendTheLastOneOncePerFiftyMs) {
    CrContextSetNameOk(context, true);
    CrContextSetChapter(context, 1);
    std::vector<std::string> sent = Sent();
    // Nothing was sent before, so the request goes at once without a step: one line for the
    // profession and one for each of the seven slots make eight.
    ASSERT_EQ(sent.size(), 8u) << "the preview's seven coloured slots go with it";
    EXPECT_EQ(sent[0], "create 94 1 1");
    EXPECT_EQ(sent[1].rfind("create 130 4 ", 0), 0u);
    EXPECT_FALSE(CrContextCanCreate(context)) << "the preview request is outstanding";
    CrContextOnProfession(context, 1);
    EXPECT_TRUE(CrContextCanCreate(context));

    // Ten clicks within 200 ms: none goes while they come, the last goes once.
    for (uint32_t i = 0; i < 10; ++i) {
        // Clicks 20 ms apart never leave the 50 ms of quiet a waiting request needs, although the
        // ten of them cover 200 ms.
        s_crNow += 20;
        CrContextRequestProfession(context, 1 + i % 6);
        CrContextStep(context);
        EXPECT_FALSE(CrContextCanCreate(context)) << "a profession waits";
    }
    EXPECT_TRUE(Sent("create 94").empty());
    // The last click had i = 9, so it asked for 1 + 9 % 6 = 4. These 100 ms hold the quiet 50 ms
    // and leave time in which a second request would show up.
    Run(100);
    sent = Sent("create 94");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "create 94 1 4") << "the last choice wins";
    EXPECT_FALSE(CrContextCanCreate(context));
    CrContextOnProfession(context, 4);
    EXPECT_EQ(CrContextGetProfession(context), 4u);
    EXPECT_TRUE(CrContextCanCreate(context));
}

TEST_F(CrContextTest, ColoursWithinHalfASecondSendOneRequestWithTheLastColour) {
    CrContextSetNameOk(context, true);
    CrContextSetChapter(context, 1);
    CrContextOnProfession(context, 1);
    Sent();
    // The campaign's own colour requests went out at 1000. Moving to 2000 puts them more than half
    // a second back, so the next colour is sent without waiting.
    s_crNow += 1000;
    CrContextSetSlotColor(context, 0, 3);
    EXPECT_EQ(Sent(), std::vector<std::string>{"create 130 4 3"});
    // The server answers by equipment slot, here 4, while the context's getters use its own slot
    // index, here 0. The request line above names the equipment slot as well.
    CrContextOnSlotItem(context, 4, 77);
    EXPECT_EQ(CrContextGetSlotItem(context, 0), 77u);
    s_crNow += 100;
    // This colour comes at 2100 and the next at 2200, both within half a second of the request
    // sent at 2000, so both are held and the later one replaces the earlier.
    CrContextSetSlotColor(context, 0, 5);
    s_crNow += 100;
    CrContextSetSlotColor(context, 0, 6);
    EXPECT_TRUE(CrContextIsSlotBusy(context, 0));
    EXPECT_FALSE(CrContextCanCreate(context));
    // Running from 2200 to 2800 passes the half second whether it is counted from the last request
    // or from the last choice.
    Run(600);
    EXPECT_EQ(Sent(), std::vector<std::string>{"create 130 4 6"});
    CrContextOnSlotItem(context, 4, 78);
    EXPECT_TRUE(CrContextCanCreate(context));
    EXPECT_FALSE(CrContextIsSlotBusy(context, 0));
}

TEST_F(CrContextTest, WordsAreKeptPerCampaignAndProfessionsFallBackToTheFirst) {
    static_assert(CR_CONTEXT_WORDS == 145 && CR_WORDS == 66);
    // Three campaigns, two sexes and professions 0 to 10 give 3 * 2 * 11 = 66 words, so the
    // highest value of each must land on the last index, 65.
    EXPECT_EQ(CrWordIndex(2, 1, 10), 65u);
    EXPECT_EQ(CrContextGetState(context), CR_STATE_CHAPTER);
    CrContextSetChapter(context, 1);
    CrContextOnProfession(context, 1);
    CrContextSetProperty(context, 0, 3);
    const uint32_t first = CrContextGetWord(context);
    EXPECT_EQ(CharDataAppearanceDecode(0, first), 3u);
    CrContextSetChapter(context, 2);
    CrContextOnProfession(context, 1);
    CrContextSetProperty(context, 0, 5);
    EXPECT_EQ(CharDataAppearanceDecode(CHAR_APPEARANCE_RACE, CrContextGetWord(context)), 1u);
    CrContextSetChapter(context, 1);
    CrContextOnProfession(context, 1);
    EXPECT_EQ(CrContextGetProperty(context, 0), 3u) << "the first campaign's look came back";
    // Campaigns count from 1 in CrContextSetChapter but from 0 in the index, so campaign 2 is 1
    // here. The rebuilt word sets property 0 alone, hence the comparison of the low byte only.
    EXPECT_EQ(CrContextGetWordAt(context, CrWordIndex(1, CrContextGetSex(context), 1)) & 0xFF,
              CharDataAppearanceReplace(0, 0, 5) & 0xFF);

    // A profession of another campaign, or of every campaign, gives way to profession 1.
    uint32_t other = 0;
    for (uint32_t p = 2; p < CR_PROFESSIONS && !other; ++p)
        if (ConstCharGetProfessionChapter(p) != 3)
            other = p;
    ASSERT_NE(other, 0u);
    CrContextOnProfession(context, other);
    Sent();
    // No step follows, so the request must go out directly from the campaign change. The 100 ms
    // keep the 50 ms pacing from holding it back.
    s_crNow += 100;
    CrContextSetChapter(context, 3);
    EXPECT_EQ(Sent("create 94"), std::vector<std::string>{"create 94 3 1"});
    // A player-versus-player character asks for no campaign.
    CrContextOnProfession(context, 1);
    CrContextSetPvp(context, true);
    s_crNow += 100;
    CrContextRequestProfession(context, 2);
    EXPECT_EQ(Sent("create 94"), std::vector<std::string>{"create 94 0 2"});
}

TEST_F(CrContextTest, TheServersProfessionOutsideTheTableIsIgnored) {
    CrContextSetChapter(context, 1);
    // Professions run from 1 to 10: 0 lies just below, 11 just above, and 255 is far outside. A
    // value let through would also pick a word outside the profession's range.
    for (uint32_t bad : {0u, 11u, 255u}) {
        CrContextOnProfession(context, bad);
        EXPECT_EQ(CrContextGetProfession(context), 1u) << bad;
        EXPECT_TRUE(CrContextIsRequestPending(context)) << "still waiting for a real answer";
    }
    // Without composite data every random look is 0: its lists are empty.
    for (unsigned i = 0; i < CR_WORDS; ++i)
        EXPECT_EQ(CrContextGetWordAt(context, i), 0u) << i;
}

TEST_F(CrContextTest, TheProfessionPagePlaysTheProfessionsMusicAndTheSexSetsTheTextsGender) {
    Sent("music");
    CrContextSetState(context, CR_STATE_CHAPTER);
    EXPECT_TRUE(Sent("music").empty()) << "only the profession page has music";
    CrContextSetChapter(context, 1);
    CrContextSetState(context, CR_STATE_PROFESSION);
    EXPECT_EQ(Sent("music"), std::vector<std::string>({"music 4 BD8403A2"}));
    // The server's answer changes the music on that page, and only there.
    CrContextOnProfession(context, 10);
    EXPECT_EQ(Sent("music"), std::vector<std::string>({"music 4 BEC4444D"}));
    CrContextRequestProfession(context, 2);
    // The page is left while the request for profession 2 is still open, so its answer arrives on
    // a page without music.
    CrContextSetState(context, CR_STATE_SEX);
    CrContextOnProfession(context, 2);
    EXPECT_TRUE(Sent("music").empty());

    // The texts speak of the chosen sex (the option is feminine for sex 1).
    Sent("text feminine");
    // Flipping whatever sex the context began with makes the first call a real change, so the test
    // doesn't depend on the starting value.
    const uint32_t other = 1 - CrContextGetSex(context);
    CrContextSetSex(context, other);
    EXPECT_EQ(Sent("text feminine"), std::vector<std::string>({"text feminine " + std::to_string(other)}));
    CrContextSetSex(context, other);
    EXPECT_TRUE(Sent("text feminine").empty()) << "the same sex changes nothing";
}

TEST_F(CrContextTest, AnItemTakenAwayEmptiesItsSlotAndEndsThePreviewRequest) {
    CrContextSetChapter(context, 1);
    CrContextOnSlotItem(context, CrSlotEquipSlot(1), 77);
    CrContextOnSlotItem(context, CrSlotEquipSlot(2), 78);
    EXPECT_EQ(CrContextGetSlotItem(context, 1), 77u);
    // One more than the present colour is sure to differ from it, so the call counts as a change
    // and a request follows.
    CrContextSetSlotColor(context, 1, CrContextGetSlotColor(context, 1) + 1);
    Run(600);
    EXPECT_TRUE(CrContextIsRequestPending(context)) << "the colour request is out";
    CrContextOnSlotItemRemoved(context, 77);
    EXPECT_EQ(CrContextGetSlotItem(context, 1), 0u);
    EXPECT_EQ(CrContextGetSlotItem(context, 2), 78u);
    // No new item came for the slot. The removal alone settles the open request, which would
    // otherwise keep the slot busy.
    EXPECT_FALSE(CrContextIsRequestPending(context));
    EXPECT_FALSE(CrContextIsSlotBusy(context, 1));
    // An item no slot holds (and item 0) empties nothing.
    CrContextOnSlotItemRemoved(context, 99);
    // An empty slot reads as item 0, so slot 1 would match this id by plain comparison.
    CrContextOnSlotItemRemoved(context, 0);
    EXPECT_EQ(CrContextGetSlotItem(context, 2), 78u);
}

// Packs bytes two to a character, low byte first, as the saved order holds them: {2, 3, 1} becomes
// 0x0302, 0x0001. The added zeros end the list and fill an odd last character; a pair of zeros
// stops the loop, so {2, 1} gives just 0x0102.
std::wstring CrBytes(std::initializer_list<uint8_t> bytes) {
    std::vector<uint8_t> b(bytes);
    b.push_back(0);
    if (b.size() & 1)
        b.push_back(0);
    std::wstring out;
    for (size_t i = 0; i + 1 < b.size() && (b[i] || b[i + 1]); i += 2)
        out += (wchar_t)(b[i] | b[i + 1] << 8);
    return out;
}

TEST(CrSlotOrder, TheNewByteLandsAtItsAlphabeticalPlaceWithinThePreference) {
    const wchar_t* names[] = {L"Ann", L"Cid"};
    wchar_t        out[PREF_STRING_CHARS];
    // Bea sorts after names[0] and before names[1], so her byte goes between 2 and 1. The byte is
    // the fifth argument plus one: 2 is stored as 3, which leaves 0 free to end the list.
    CrSlotOrderInsert(CrBytes({2, 1}).c_str(), names, 2, L"Bea", 2, out);
    EXPECT_EQ(std::wstring(out), CrBytes({2, 3, 1}));
    CrSlotOrderInsert(CrBytes({2, 1}).c_str(), names, 2, L"Zed", 2, out);
    EXPECT_EQ(std::wstring(out), CrBytes({2, 1, 3})) << "after every other name: appended";
    CrSlotOrderInsert(CrBytes({2, 1, 4, 5}).c_str(), names, 2, L"Abe", 2, out);
    EXPECT_EQ(std::wstring(out), CrBytes({3, 2, 1})) << "as many old bytes as listed characters";
    // 300 listed characters never size the write.
    std::vector<std::wstring> many;
    std::vector<const wchar_t*> pointers;
    for (int i = 0; i < 300; ++i)
        many.push_back(L"N" + std::to_wstring(1000 + i));
    // The pointers are taken in a second loop, once the vector has its final size. Growing it can
    // move the strings and leave earlier pointers dangling.
    for (const std::wstring& n : many)
        pointers.push_back(n.c_str());
    // Both bytes of 0x0101 are non-zero, so the old order fills the preference to its last
    // character with no early end.
    std::wstring full(PREF_STRING_MAX_CHARS, (wchar_t)0x0101);
    CrSlotOrderInsert(full.c_str(), pointers.data(), 300, L"Zed", 5, out);
    EXPECT_EQ(out[PREF_STRING_MAX_CHARS], 0);
    EXPECT_EQ(out[PREF_STRING_CHARS - 1], 0);
}

TEST_F(CrContextTest, TheProgramsLinksAreTheRequestsOfTheModules) {
    // This is the program's own table, not the recorder the other tests send through. An entry
    // left null here would go unnoticed by them.
    const UiLinks& program = TLinks<UiLinks>::program;
    EXPECT_TRUE(program.charCreateRequest94 && program.itemSetEquippedColor && program.missionSendCharacterName);
}

}  // namespace
