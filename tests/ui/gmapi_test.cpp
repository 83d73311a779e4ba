// The shared in-game helpers against the figures players see.
#include "vxtest.h"

#include "gameharness.h"
#include "vx/const/const.h"
#include "vx/const/constmission.h"
#include "vx/ui/game/gmapi.h"

namespace {

TEST(GmApiTest, TextsStayLongerTheLongerTheyAre) {
    EXPECT_FLOAT_EQ(GmTextGetDisplaySeconds(L""), 1.0f);
    EXPECT_FLOAT_EQ(GmTextGetDisplaySeconds(L"0123456789012345678901234567890123456789"), 4.0f);
    EXPECT_ASSERTION(GmTextGetDisplaySeconds(nullptr), "text");
}

TEST(GmApiTest, ItemKindsFollowTypeAndFlags) {
    const uint32_t A = 0x10000, B = 0x100000, FIXED = 0x4000000;
    const struct {
        uint32_t type, flags, text;
    } cases[] = {
        {2, A, 8624},          {2, A | B, 8624},        {2, B, 8636},          {2, 0, GM_ITEM_KIND_NONE},
        {0, 0, 8629},          {19, A, 53717},          {16, B, 8629},         {12, B, 39659},
        {24, A | B, 39661},    {36, B, 39540},          {3, A | B, GM_ITEM_KIND_NONE},
        {0xFFFFFFFF, A, GM_ITEM_KIND_NONE},             {3, FIXED, 39906},     {2, FIXED | A, 39906},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GmItemGetKindTextId(c.type, c.flags), c.text) << c.type << " " << std::hex << c.flags;
}

// Map 38 opens (type 5) once maps 116 to 118 are completed in either mode;
// a lockable map of world 4 or 5 (map 159 of the table, opened by quest 720)
// reads 10 until completed or its quest is done; a map whose quest is 1440
// (map 22) never reads locked; other maps read their row's type; ids past
// the table read 0.  The character's progress comes from the server.
class GmDisplayTypeTest : public game::GameTest {};

TEST_F(GmDisplayTypeTest, GatedAndLockedMapsOpenWithTheCharactersProgress) {
    using game::charmsg::Words;
    const MissionClientData* locked = ConstMissionGetClientData(159);
    ASSERT_TRUE((locked->regionKind == 4 || locked->regionKind == 5) && (locked->flags & 0x100));
    ASSERT_EQ(locked->carried3, 720u);
    ASSERT_EQ(ConstMissionGetClientData(22)->carried3, 1440u);

    EXPECT_EQ(GmMissionGetDisplayType(38), 10u);
    EXPECT_EQ(GmMissionGetDisplayType(159), 10u);
    EXPECT_EQ(GmMissionGetDisplayType(22), ConstMissionGetClientData(22)->mapType);
    EXPECT_EQ(GmMissionGetDisplayType(5), ConstMissionGetClientData(5)->mapType);
    EXPECT_EQ(GmMissionGetDisplayType(CONST_MAPS), 0u);

    // Two of the three in one mode, the third in the other.
    Send(Words(148, {116, 1}));
    Send(Words(148, {117, 1}));
    EXPECT_EQ(GmMissionGetDisplayType(38), 10u);
    Send(Words(148, {118, 4 | 1}));
    EXPECT_EQ(GmMissionGetDisplayType(38), 5u);
    Send(Words(148, {117, 0}));
    EXPECT_EQ(GmMissionGetDisplayType(38), 10u) << "a completion taken back";

    std::vector<uint32_t> quests(23, 0);
    quests[22] = 1u << 16;  // quest 720
    Send(std::move(game::MsgBuilder(74).Array(quests, 64)));
    EXPECT_EQ(GmMissionGetDisplayType(159), locked->mapType);
    Send(std::move(game::MsgBuilder(74).Array({}, 64)));
    EXPECT_EQ(GmMissionGetDisplayType(159), 10u);
    Send(Words(148, {159, 4 | 1}));
    EXPECT_EQ(GmMissionGetDisplayType(159), locked->mapType);
}

}  // namespace
