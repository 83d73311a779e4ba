// The account client's server messages, sent through the game protocol's
// codec, and the getters the windows read.
#include "account_test.h"

#include "vx/const/constitem.h"

namespace {

using acct::AccountTest;
using game::MsgBuilder;
using game::charmsg::Words;

// Message 25 adds an owned upgrade or replaces its words; 64 is the limit passed for the array.
// The chained calls work on a temporary, so the builder is moved out into the return value before
// that temporary ends.
MsgBuilder UnlockAdd(uint32_t index, bool silent, const std::vector<uint32_t>& words) {
    return std::move(MsgBuilder(25).U32(index).U32(silent).Array(words, 64));
}
// Message 26 stages one upgrade of a new list. It has no silent field, and nothing is reported
// until message 27 commits the list.
MsgBuilder UnlockStage(uint32_t index, const std::vector<uint32_t>& words) {
    return std::move(MsgBuilder(26).U32(index).Array(words, 64));
}

// The item client's texts as the recorder sees them: "<index>:<count>:<words>".
std::string s_lastText;
// Takes the place of the text procedure so that tests can see exactly which words the client
// passed. The name receives those words and the description the flags, as in "f1".
void RecordText(uint32_t index, uint32_t flags, uint32_t count, const uint32_t* words, TArray<wchar_t>* name,
                TArray<wchar_t>* description) {
    std::string text = std::to_string(index) + ":" + std::to_string(count) + ":";
    for (uint32_t i = 0; i < count; ++i)
        text += (i ? "," : "") + std::to_string(words[i]);
    s_lastText = text;
    std::wstring wide(text.begin(), text.end());
    // The extra element copies the terminator, which readers of name->Ptr() need.
    name->Assign(wide.c_str(), (unsigned)wide.size() + 1);
    std::wstring flagsText = L"f" + std::to_wstring(flags);
    description->Assign(flagsText.c_str(), (unsigned)flagsText.size() + 1);
}

// Installs RecordText for the length of a test and puts the earlier procedure back before the base
// class tears down, so that the replacement does not reach other tests.
class AccountMsgTest : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        m_previousText = AccountCliSetUnlockTextProc(RecordText);
    }
    void TearDown() override {
        AccountCliSetUnlockTextProc(m_previousText);
        AccountTest::TearDown();
    }
    // Returns just the recorded name, so a result such as "12:3:4,5,6" shows the index, the count
    // and the words that the client looked up.
    std::string Text(uint32_t index) {
        TArray<wchar_t> name, description;
        AccountCliUnlockGetText(index, 1, &name, &description);
        return game::Narrow(name.Ptr());
    }
    // Copies the words as stored, so a comparison also notices trailing zero words.
    static std::vector<uint32_t> BitWords(const CBitArray& bits) {
        return std::vector<uint32_t>(bits.Words(), bits.Words() + bits.WordCount());
    }
    AccountCliUnlockTextProc m_previousText = nullptr;
};

// The text expected for an upgrade the account does not own: RecordText's format filled from the
// constant table's own list.
std::string DefaultText(uint32_t index) {
    const ItemPvpUnlock* row = ConstItemPvpGetUnlock(index);
    std::string text = std::to_string(index) + ":" + std::to_string(row->listCount) + ":";
    for (uint32_t i = 0; i < row->listCount; ++i)
        text += (i ? "," : "") + std::to_string(row->list[i]);
    return text;
}

TEST_F(AccountMsgTest, FeaturesKeepOneRecordEach) {
    EXPECT_EQ(AccountCliFeatureGetTotal(101), 0u);
    // The words are feature, total and used, so this leaves three of five. Ui() returns the events
    // since it was last called.
    Send(Words(15, { 101, 5, 2 }));
    Send(Words(15, { 7, 1, 0 }));
    Send(Words(15, { 101, 3, 3 }));  // replaced
    Send(Words(15, { 102, 1, 4 }));
    Send(Words(15, { ACCOUNT_FEATURES, 9, 0 }));  // not a feature
    EXPECT_EQ(Ui(), (std::vector<std::string>{ "Feature 101 5 2", "Feature 7 1 0", "Feature 101 3 3", "Feature 102 1 4" }));
    EXPECT_EQ(AcctCtx()->features.Count(), 3u);
    EXPECT_EQ(AccountCliFeatureGetTotal(101), 3u);
    EXPECT_EQ(AccountCliFeatureGetRemaining(101), 0u);
    // One in total and four used would give -3; the result stops at 0.
    EXPECT_EQ(AccountCliFeatureGetRemaining(102), 0u);  // used beyond the total
    EXPECT_EQ(AccountCliFeatureGetRemaining(7), 1u);
    EXPECT_EQ(AccountCliFeatureGetTotal(ACCOUNT_FEATURES), 0u);
    EXPECT_NE(Log().find("feature 132 refused"), std::string::npos);
}

TEST_F(AccountMsgTest, HeroAndSkillSets) {
    // The last word is the silent flag. Hero 40 is bit 8 of the second word, 0x100, and hero 3 is
    // 0x8 in the first.
    Send(Words(23, { 40, 7, 0x1234, 0x5678, 0 }));
    Send(Words(23, { 3, 0, 0, 0, 1 }));  // silent
    EXPECT_EQ(Ui(), (std::vector<std::string>{ "HeroUnlocked 40 7 4660 22136" }));
    EXPECT_EQ(BitWords(AcctCtx()->heroes), (std::vector<uint32_t>{ 0x8, 0x100 }));
    Send(Words(16, { 40 }));
    EXPECT_EQ(BitWords(AcctCtx()->heroes), (std::vector<uint32_t>{ 0x8 }));  // trailing zero word dropped
    // Message 24 replaces the whole set: these words hold heroes 0 and 66, and hero 3 is gone.
    Send(MsgBuilder(24).Array({ 1, 0, 4 }, 8));
    EXPECT_EQ(BitWords(AcctCtx()->heroes), (std::vector<uint32_t>{ 1, 0, 4 }));
    Send(MsgBuilder(24).Array({}, 8));
    EXPECT_EQ(AcctCtx()->heroes.WordCount(), 0u);
    EXPECT_EQ(Ui(), (std::vector<std::string>{ "HeroLocked 40", "HeroesChanged", "HeroesChanged" }));

    Send(Words(28, { 3000, 0 }));
    Send(Words(28, { 12, 1 }));              // silent
    Send(Words(28, { CONST_SKILLS, 0 }));    // not a skill
    Send(Words(18, { CONST_SKILLS + 5 }));
    EXPECT_TRUE(AccountCliSkillUnlockGetBits().Test(3000));
    EXPECT_TRUE(AccountCliSkillUnlockGetBits().Test(12));
    // Skill 3000 lies in word 93, so 94 words are in use. Locking it again leaves skill 12 as the
    // highest, and the set shrinks to one word.
    EXPECT_EQ(AccountCliSkillUnlockGetBits().WordCount(), 3000u / 32 + 1);
    Send(Words(18, { 3000 }));
    EXPECT_EQ(AccountCliSkillUnlockGetBits().WordCount(), 1u);
    Send(MsgBuilder(29).Array({ 0, 2 }, 128));
    EXPECT_EQ(BitWords(AccountCliSkillUnlockGetBits()), (std::vector<uint32_t>{ 0, 2 }));
    EXPECT_EQ(Ui(), (std::vector<std::string>{ "SkillUnlocked 3000", "SkillLocked 3000", "SkillsChanged" }));
    EXPECT_NE(Log().find("skill 3433 refused"), std::string::npos);

    Send(MsgBuilder(22).Text(L"Account notice", 122));
    EXPECT_EQ(Ui(), (std::vector<std::string>{ "Text Account notice" }));
}

TEST_F(AccountMsgTest, OwnedUpgradesAndTheirTexts) {
    EXPECT_EQ(Text(12), DefaultText(12));  // not owned: the defaults
    Send(UnlockAdd(12, false, { 1, 2, 3 }));
    const ItemPvpUnlock* row = ConstItemPvpGetUnlock(12);
    EXPECT_EQ(Ui(), (std::vector<std::string>{ "PvpAdded 12 12:3:1,2,3 f1 " + std::to_string(row->modelKey) }));
    Send(UnlockAdd(12, true, { 4, 5, 6 }));  // same count: in place, silent
    EXPECT_EQ(Text(12), "12:3:4,5,6");
    // A changed count means the words cannot be overwritten where they are, yet the index must
    // keep a single record; the count of 2 below, for upgrades 12 and 5, checks that.
    Send(UnlockAdd(12, true, { 7 }));        // another count: the newer words
    EXPECT_EQ(Text(12), "12:1:7");
    Send(UnlockAdd(5, true, {}));
    // An owned upgrade with an empty list reports no words; it does not fall back to the defaults.
    EXPECT_EQ(Text(5), "5:0:");
    EXPECT_EQ(AcctCtx()->owned.records.Count(), 2u);
    EXPECT_TRUE(Ui().empty());

    Send(Words(17, { 30 }));  // not owned: nothing
    EXPECT_TRUE(Ui().empty());
    Send(Words(17, { 12 }));
    EXPECT_EQ(Ui(), (std::vector<std::string>{ "PvpRemoved 12" }));
    EXPECT_FALSE(AccountCliUnlockGetBits().Test(12));
    EXPECT_EQ(Text(12), DefaultText(12));
    Send(UnlockAdd(ITEM_PVP_UNLOCK_COUNT, false, { 1 }));  // not an upgrade
    Send(Words(17, { 0xFFFF }));
    EXPECT_TRUE(Ui().empty());
    EXPECT_EQ(AcctCtx()->owned.records.Count(), 1u);
    EXPECT_NE(Log().find("upgrade 390 refused"), std::string::npos);
}

// Updates with changing counts leave old words behind; they are dropped
// before they outgrow the words in use.
TEST_F(AccountMsgTest, UpgradeWordsStayBounded) {
    std::vector<uint32_t> words(64, 9);
    for (unsigned i = 0; i < 2000; ++i) {
        // Alternating between 63 and 64 makes each update change the count. Keeping all the old
        // words would add up to 127000 by the end.
        words.resize(i % 2 ? 64 : 63);
        words[0] = i;
        Send(UnlockAdd(7, true, words));
    }
    EXPECT_LT(AcctCtx()->owned.words.Count(), 2048u);
    // The last pass has i = 1999, which is odd, so 64 words with 1999 in front.
    EXPECT_EQ(Text(7).substr(0, 12), "7:64:1999,9,");
}

TEST_F(AccountMsgTest, StagedListReplacesTheOwnedOne) {
    Send(UnlockAdd(3, true, { 33 }));
    Send(UnlockStage(10, { 1, 2 }));
    Send(UnlockStage(4, { 7 }));  // out of order: still found after the commit
    Send(UnlockStage(20, {}));
    Send(UnlockStage(10, { 5 }));  // twice: the later words
    // Staged only: nothing the getters report changed.
    EXPECT_FALSE(AccountCliUnlockIsComplete());
    // Until the commit the getters go on answering from the old list, upgrade 3 included.
    EXPECT_TRUE(AccountCliUnlockGetBits().Test(3));
    EXPECT_FALSE(AccountCliUnlockGetBits().Test(10));
    EXPECT_EQ(Text(10), DefaultText(10));
    EXPECT_TRUE(Ui().empty());

    Send(MsgBuilder(27));
    EXPECT_EQ(Ui(), (std::vector<std::string>{ "PvpLoaded" }));
    EXPECT_TRUE(AccountCliUnlockIsComplete());
    EXPECT_FALSE(AccountCliUnlockGetBits().Test(3));
    EXPECT_EQ(Text(4), "4:1:7");
    EXPECT_EQ(Text(10), "10:1:5");
    EXPECT_EQ(Text(20), "20:0:");
    // Upgrades 4, 10 and 20: staging 10 twice leaves one record, and 3 is gone because the commit
    // replaces the list instead of merging into it.
    EXPECT_EQ(AcctCtx()->owned.records.Count(), 3u);
    EXPECT_EQ(AcctCtx()->staged.records.Count(), 0u);

    // A commit with nothing staged empties the owned list.
    Send(MsgBuilder(27));
    // The list still counts as complete afterwards: empty is a valid result, unlike not yet
    // received.
    EXPECT_EQ(AccountCliUnlockGetBits().WordCount(), 0u);
    EXPECT_TRUE(AccountCliUnlockIsComplete());
}

// Leaving the game server forgets the counts and a list half received;
// what the account owns stays.
TEST_F(AccountMsgTest, ResetForgetsFeaturesAndStagedUnlocks) {
    Send(Words(15, { 101, 5, 2 }));
    Send(Words(23, { 2, 0, 0, 0, 1 }));
    Send(Words(28, { 30, 1 }));
    Send(UnlockAdd(3, true, { 33 }));
    Send(UnlockStage(9, { 1 }));
    // This commit makes upgrade 9 the owned list in place of 3, so the stage that follows is a
    // second list still under way when the reset comes.
    Send(MsgBuilder(27));
    Send(UnlockStage(11, { 2 }));
    AccountCliStart();
    AccountCliReset();
    EXPECT_EQ(AccountCliFeatureGetTotal(101), 0u);
    EXPECT_TRUE(AcctCtx()->heroes.Test(2));
    EXPECT_TRUE(AccountCliSkillUnlockGetBits().Test(30));
    EXPECT_TRUE(AccountCliUnlockGetBits().Test(9));
    EXPECT_TRUE(AccountCliUnlockIsComplete());
    Send(MsgBuilder(27));  // the half list was dropped: nothing comes of it
    EXPECT_FALSE(AccountCliUnlockGetBits().Test(11));
}

}  // namespace
