// The shared in-game helpers against the figures players see.
#include "vxtest.h"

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

}  // namespace
