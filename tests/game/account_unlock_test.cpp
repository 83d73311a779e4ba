// The interface's look-ups from the vendor's unlock kinds to the account's
// features, read from feature counts the server sent.
#include "account_test.h"

#include "vx/const/programmer/constaccount.h"
#include "vx/ui/uitables.h"

namespace {

using acct::AccountTest;
using game::charmsg::Words;


// Feeds feature counts in as server message 15 and checks what the interface's look-ups make of
// them. The mapping from feature to kind needs no counts, so its test does without the fixture.
class AccountUnlockTest : public AccountTest {
protected:
    void Feature(uint32_t feature, uint32_t total, uint32_t used) { Send(Words(15, {feature, total, used})); }
};

// Kind 3 adds up features 2 and 44, 2 + 1 = 3, and kind 4 features 3 and 45, 0 + 2 = 2. Kind 2
// gives 0 because its feature 4 was never sent.
TEST_F(AccountUnlockTest, AKindCountsWhatIsLeftOfItsFeatures) {
    Feature(2, 5, 3);   // 2 left
    Feature(44, 1, 0);  // 1 left
    Feature(3, 4, 4);   // none left
    Feature(45, 2, 0);
    Feature(5, 1, 0);
    Feature(36, 9, 2);
    Feature(6, 8, 0);   // no kind's
    struct Case {
        uint32_t kind, count, textFeature;
    };
    const Case cases[] = {{0, 1, 5}, {1, 7, 36}, {2, 0, 4}, {3, 3, 2}, {4, 2, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(UiAccountUnlockCount(c.kind), c.count) << c.kind;
        EXPECT_EQ(UiAccountUnlockFeatureText(c.kind), ConstAccountGetFeatureText(c.textFeature)) << c.kind;
    }
    // A kind past the last one asserts and still returns 0.
    EXPECT_ASSERTION(EXPECT_EQ(UiAccountUnlockCount(5), 0u), "No valid case for switch variable");
}

TEST(AccountUnlock, EachFeatureBelongsToOneKindOrNone) {
    // Each row is a feature and its kind; 5 stands for no kind.
    const uint32_t kinds[][2] = {{2, 3}, {44, 3}, {3, 4}, {45, 4}, {4, 2}, {5, 0}, {36, 1}, {6, 5}, {0, 5}, {131, 5}};
    for (const auto& k : kinds)
        EXPECT_EQ(UiAccountFeatureUnlockType(k[0]), k[1]) << k[0];
}

}  // namespace
