// Service offers gathered from the server's lists and delivered to the
// vendor windows, and the transaction requests.
#include "gameharness.h"

#include "vx/char/cli/chcliworld.h"
#include "vx/uimsg/uimsg.h"

#include "engine/frame/frtree.h"
#include "engine/text/text.h"

using namespace game;
using namespace game::charmsg;

namespace {

using Events = std::vector<std::string>;

class CharServiceTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        links->playerId = 5;
        CreateCharacter(12, CHAR_CLASS_PLAYER_BASE + 5);
        CreateCharacter(40, CHAR_CLASS_MONSTER_BASE + 1, 100, 300);
        Send(PlayerCharacter(5, 12, 0, 0, 0, L"Ilsa Vantreed"));
        record.Take();
    }
    static MsgBuilder List(uint32_t msgId, const std::vector<uint32_t>& values, unsigned room) {
        return std::move(MsgBuilder(msgId).Array(values, room));
    }
    // The last UI_MSG_CHAR_ACCUM_LIST of kind 10 as pairs.
    static std::vector<UiMsgSkillOffer> s_skills;
    static int32_t Capture(const FrameMsgHdr* hdr, const void* payload, void*) {
        const UiMsgAccumSkills* m = (const UiMsgAccumSkills*)payload;
        if (hdr->msgId == UI_MSG_CHAR_ACCUM_LIST && m->header.kind == CHAR_TRANSACTION_LEARN_SKILL)
            s_skills.assign(m->pairs, m->pairs + m->count);
        return 1;
    }
};
std::vector<UiMsgSkillOffer> CharServiceTest::s_skills;

}  // namespace

TEST_F(CharServiceTest, OffersAndDeliveries) {
    Send(Words(195, { 40 }));
    Send(Words(194, { 1, 77 }));
    Send(Words(194, { 1, 78 }));  // no longer fresh
    // 196 needs a first value: none, then one (a count of 0 and that value).
    Send(MsgBuilder(196).U32(11).Text(L"", 122));
    EXPECT_NE(Log().find("CharCliServiceOfferList: kind 11 without values"), std::string::npos);
    Send(List(131, { 9 }, 16));
    Send(MsgBuilder(196).U32(11).Text(TextEncode(700), 122));
    EXPECT_EQ(record.Take(), (Events{ "ui CharAccumList 1 40 77 1", "ui CharAccumList 1 40 78 0", "ui CharAccumList 11 40 0 0" }));

    // Pairs need lists of one length; 214 and 248 gather like 131 and 215.
    Send(List(131, { 1, 2 }, 16));
    Send(List(214, { 3 }, 8));
    Send(List(215, { 4, 5 }, 4));
    Send(Words(133, { 12 }));
    EXPECT_NE(Log().find("CharCliAccumDeliverPairs: kind 12 with 3 and 2 values"), std::string::npos);
    Send(List(248, { 6 }, 16));
    Send(Words(133, { 12 }));
    Send(Words(133, { 12 }));  // emptied
    Send(MsgBuilder(223).U32(1).Array({ 8 }, 16));
    Send(MsgBuilder(223).U32(0).Array({ 7 }, 16));
    Send(Words(132, { 4 }));
    EXPECT_EQ(record.Take(), (Events{ "ui AccumListPairs 12 { 1 2 3 } { 4 5 6 }", "ui AccumListPairs 12 { } { }",
                                      "ui AccumList0 4 { 7 }" }));

    // The skill list: only for learning skills, and the list goes either way.
    FrameId frame = FrameCreate(0, 0, 0, Capture, 0, nullptr);
    FrameMsgSubscribe(frame, UI_MSG_CHAR_ACCUM_LIST);
    Send(List(131, { 1 }, 16));
    Send(Words(202, { 3 }));
    EXPECT_TRUE(record.Take().empty());
    Send(List(131, { 0x80000010, 0x11 }, 16));
    Send(Words(202, { CHAR_TRANSACTION_LEARN_SKILL }));
    ASSERT_EQ(s_skills.size(), 2u);
    EXPECT_EQ(s_skills[0].skillId, 0x10u);
    EXPECT_EQ(s_skills[0].flag, 1u);
    EXPECT_EQ(s_skills[1].skillId, 0x11u);
    EXPECT_EQ(s_skills[1].flag, 0u);
    FrameDestroy(frame);

    // The service character and its fresh flag outlive the map.
    Send(Words(195, { 40 }));
    CharCliContextReset();
    EXPECT_EQ(CharCliServiceAgentGet(), 40u);
    record.Take();
    Send(Words(200, { 2, 9 }));
    EXPECT_EQ(record.Take(), Events{ "ui CharAccumList 2 40 0 1" });
}

TEST_F(CharServiceTest, TransactionRequests) {
    links->itemQuantities = { { 100, 5 }, { 101, 1 }, { 102, 250 } };
    const uint32_t items[3] = { 100, 101, 102 };
    const uint32_t whole[3] = { 5, 1, 250 };
    const uint32_t partial[3] = { 5, 1, 20 };
    EXPECT_TRUE(CharCliTransactItems(CHAR_TRANSACTION_SELL, 0, 3, items, whole, 0, 0, nullptr, nullptr));
    auto sent = record.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("send 72 11 0 3 100 101 102 0", 0), 0u) << sent[0];
    CharCliTransactItems(CHAR_TRANSACTION_SELL, 0, 3, items, partial, 0, 0, nullptr, nullptr);
    sent = record.Take();
    ASSERT_EQ(sent.size(), 1u);
    // 75: kind, gold, the items, then their quantities as bytes (5, 1, 20).
    EXPECT_EQ(sent[0].rfind("send 75 11 0 3 100 101 102", 0), 0u) << sent[0];
    EXPECT_NE(sent[0].find(" 3 " + std::to_string(5 | 1 << 8 | 20 << 16) + " "), std::string::npos) << sent[0];
    // Whole stacks given for a quantity received (a craft of 3): 75 gives
    // each stack's own quantity, never 1; a stack past a byte cannot go.
    const uint32_t made = 90, three = 3;
    EXPECT_TRUE(CharCliTransactItems(CHAR_TRANSACTION_CRAFT, 40, 2, items, nullptr, 0, 1, &made, &three));
    sent = record.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("send 75 3 40 2 100 101", 0), 0u) << sent[0];
    EXPECT_NE(sent[0].find(" 2 " + std::to_string(5 | 1 << 8) + " "), std::string::npos) << sent[0];
    links->itemQuantities[101] = 300;
    EXPECT_FALSE(CharCliTransactItems(CHAR_TRANSACTION_CRAFT, 40, 2, items, nullptr, 0, 1, &made, &three));
    EXPECT_TRUE(record.Take().empty());
    EXPECT_TRUE(CharCliTransactCancel(CHAR_TRANSACTION_TRADE_BUY));
    EXPECT_TRUE(CharCliTransactQuote(CHAR_TRANSACTION_TRADE_BUY, 7, 0, 1, items, 50, 0, nullptr));
    sent = record.Take();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], "send 73 12");
    EXPECT_EQ(sent[1].rfind("send 74 12 1 0 1 100", 0), 0u) << sent[1];

    // While the controlled character is dead nothing leaves.
    Send(Words(239, { 12, CHAR_SERVER_FLAG_DEAD }));
    record.Take();
    EXPECT_FALSE(CharCliTransactItems(CHAR_TRANSACTION_SELL, 0, 3, items, nullptr, 0, 0, nullptr, nullptr));
    EXPECT_FALSE(CharCliTransactQuote(CHAR_TRANSACTION_TRADE_BUY, 0, 0, 1, items, 50, 0, nullptr));
    EXPECT_FALSE(CharCliTransactCancel(CHAR_TRANSACTION_TRADE_BUY));
    EXPECT_FALSE(CharCliTransactText(0, L"Tamsin"));
    EXPECT_TRUE(record.Take().empty());
}

// Score values gathered for the history: a second slice message finds the
// list empty.
TEST_F(CharServiceTest, ScoreValues) {
    Send(MsgBuilder(190).Array({ 1, 2, 3 }, 64));
    Send(MsgBuilder(190).Array({ 4 }, 64));
    Send(Words(193, { 7, 3 }));
    Send(Words(193, { 8, 3 }));
    Send(MsgBuilder(190).Array({ 5, 6 }, 64));
    Send(Words(192, { 2, 1 }));
    EXPECT_EQ(record.Take(), (Events{ "score slice 7 3 4", "ui ScoreSliceAdded 8", "score slice 8 3 0", "ui ScoreSliceAdded 9",
                                      "score all 2 1 2 5 6", "ui ScoreHistoryReset" }));
    MakeControlled(12);
    Vec2 facing = CharCliControlledGetFaceDir();
    EXPECT_NEAR(facing.x * facing.x + facing.y * facing.y, 1.0f, 1e-4f);
    server->Destroy(12);
    facing = CharCliControlledGetFaceDir();
    EXPECT_EQ(facing.x, 0.0f);
}
