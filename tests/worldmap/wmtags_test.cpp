// The location tags' token rules: which images a location stacks for its
// world, display type, look, the party's mode and its progress, the
// redirect locations and the placeholder; and the world map screen's view
// rectangle and transition curve.
#include "vxtest.h"

#include "vx/ui/game/map/wmtags.h"
#include "vx/ui/game/map/wmworld.h"

#include <string>

namespace wmtags_test {

// "L/i" a list image, "L/i*" pulsing, "P" the placeholder, "F" the faction
// fill and emblem pair.
std::string Describe(const WmTagState& s) {
    // The tokens are described in the order WmTagTokens wrote them, so a test that compares the
    // string also checks the stacking order.
    TArray<WmTagToken> tokens;
    WmTagTokens(s, &tokens);
    std::string out;
    for (const WmTagToken& t : tokens) {
        // The emblem adds nothing because the fill already writes "F" for the pair. A fill that
        // came without its emblem would read the same here.
        if (t.type == WM_TAG_TOKEN_FACTION_EMBLEM)
            continue;
        // The space goes in only once something is written, so there is none at either end, and a
        // state without tokens gives the empty string that some cases expect.
        if (!out.empty())
            out += " ";
        // Only the placeholder and the fill are singled out; whatever other type arrives is
        // written as a list image.
        if (t.type == WM_TAG_TOKEN_PLACEHOLDER)
            out += "P";
        else if (t.type == WM_TAG_TOKEN_FACTION_FILL)
            out += "F";
        else
            out += std::to_string(t.list) + "/" + std::to_string(t.image) + (t.pulse ? "*" : "");
    }
    return out;
}

// The braces zero the whole state, so progress is 0 and each flag is off until a case turns it on.
WmTagState State(uint32_t mission, uint32_t world, uint32_t dt) {
    WmTagState s = {};
    s.mission = mission;
    s.world = world;
    s.displayType = dt;
    return s;
}

// A case holds the complete token string, so a missing, extra or reordered image fails it, as does
// a lost pulse.
TEST(WmTagTokens, EachWorldsRulesByDisplayTypeModeAndProgress) {
    struct Case {
        const char* name;
        WmTagState  state;
        const char* tokens;
    };
    // The state comes in by value and is returned changed, so a row can adjust a fresh State in
    // one expression. The callable is auto because each row's lambda has its own type.
    auto with = [](WmTagState s, auto f) {
        f(s);
        return s;
    };
    // State takes mission, world and display type in that order. The mission number matters for
    // far dots: 12 mod 5 is 2, giving image 2 of list 1, while type 13 starts at 5, so mission 7
    // gives 5 + 2 = 7. The redirect rows share world 1 and type 1, so there the mission number
    // selects the images.
    const Case cases[] = {
        {"A town", State(10, 1, 12), "11/0"},
        {"A town hovered", with(State(10, 1, 12), [](WmTagState& s) { s.hover = true; }), "11/1"},
        {"A port near", with(State(10, 0, 5), [](WmTagState& s) { s.port = true; }), "3/0"},
        {"A port far", with(State(10, 0, 5), [](WmTagState& s) { s.port = s.farLook = true; }), "4/0"},
        {"A mission, nothing done, unfinished", with(State(10, 1, 5), [](WmTagState& s) { s.unfinished = true; }),
         "7/0 8/0*"},
        {"A mission done with bonus", with(State(10, 1, 5), [](WmTagState& s) { s.progress = 3; }), "10/0 9/0 7/0"},
        {"A mission in mission mode, done with bonus",
         with(State(10, 1, 5), [](WmTagState& s) { s.progress = 3, s.missionMode = true; }), "53/0 52/0 55/0"},
        {"A mission in mission mode, done", with(State(10, 1, 5), [](WmTagState& s) { s.progress = 2, s.missionMode = true; }),
         "52/0 50/0"},
        {"A type 2 outside mission mode", State(10, 3, 2), ""},
        {"A type 2 in mission mode, open", with(State(10, 3, 2), [](WmTagState& s) { s.missionMode = true; }), "49/1"},
        {"A type 17 completed", with(State(10, 0, 17), [](WmTagState& s) { s.progress = 2; }), "47/1"},
        {"A type 18 in mission mode", with(State(10, 0, 18), [](WmTagState& s) { s.missionMode = true; }), "57/0"},
        {"A unknown type", State(10, 1, 99), "P"},
        {"A far dot of type 5: 0 + 12 mod 5", with(State(12, 1, 5), [](WmTagState& s) { s.farLook = true; }), "1/2"},
        {"A far dot of type 5 for 13, unfinished",
         with(State(13, 1, 5), [](WmTagState& s) { s.farLook = s.unfinished = true; }), "1/3 2/3*"},
        {"A far dot of type 13: 5 + 7 mod 5", with(State(7, 0, 13), [](WmTagState& s) { s.farLook = true; }), "1/7"},
        {"A far type without dots", with(State(7, 0, 10), [](WmTagState& s) { s.farLook = true; }), ""},
        {"2 a faction mission, progress 2", with(State(20, 2, 5), [](WmTagState& s) { s.faction = true, s.progress = 2; }),
         "F 16/0 18/0 19/0"},
        {"2 an unfinished mission", with(State(20, 2, 6), [](WmTagState& s) { s.unfinished = true; }), "16/0 17/0*"},
        {"2 a mission in mission mode, progress 3",
         with(State(20, 2, 5), [](WmTagState& s) { s.progress = 3, s.missionMode = true; }), "52/0 53/0 54/0 55/0"},
        {"2 a town", State(20, 2, 1), "21/0"},
        {"2 an outpost with its faction", with(State(20, 2, 10), [](WmTagState& s) { s.faction = true; }), "22/0 F"},
        {"2 far takes A's dots", with(State(20, 2, 5), [](WmTagState& s) { s.farLook = true; }), "1/0"},
        {"2 unknown type", State(20, 2, 3), "P"},
        {"4 a mission, progress 1", with(State(20, 4, 5), [](WmTagState& s) { s.progress = 1; }), "30/0 31/0"},
        {"4 an unfinished mission", with(State(20, 4, 5), [](WmTagState& s) { s.unfinished = true; }), "30/0 24/0*"},
        {"4 a town", State(20, 4, 1), "34/0"},
        {"5 a type 8", State(20, 5, 8), "37/0"},
        {"5 a mission, progress 3", with(State(20, 5, 5), [](WmTagState& s) { s.progress = 3; }), "39/0 40/0 41/0 42/0"},
        {"5 a town takes the placeholder", State(20, 5, 1), "P"},
        {"world 6 takes the placeholder", State(20, 6, 1), "P"},
        {"redirect 383", with(State(383, 1, 1), [](WmTagState& s) { s.redirect = true; }), "25/0 26/0"},
        {"redirect 374 far, hovered",
         with(State(374, 1, 1), [](WmTagState& s) { s.redirect = s.farLook = s.hover = true; }), "27/0 28/1"},
        {"redirect 757 far", with(State(757, 1, 1), [](WmTagState& s) { s.redirect = s.farLook = true; }), "46/0"},
        {"redirect 758", with(State(758, 1, 1), [](WmTagState& s) { s.redirect = true; }), "45/0"},
        {"another redirect", with(State(500, 1, 1), [](WmTagState& s) { s.redirect = true; }), "P"},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the name tells
    // which row it was.
    for (const Case& c : cases)
        EXPECT_EQ(Describe(c.state), c.tokens) << c.name;
}

// Every list a rule names exists, with images enough for the index used.
TEST(WmTagTokens, EveryTokenNamesAnImageOfItsList) {
    // Six worlds, 21 display types and 64 bit patterns make 8064 states. Faction, port and
    // redirect stay off throughout, so the images of those rules are covered only by the table
    // above.
    for (uint32_t world : {0u, 1u, 2u, 3u, 4u, 5u})
        for (uint32_t dt = 0; dt < 21; ++dt)
            for (uint32_t bits = 0; bits < 64; ++bits) {
                // The mission number moves with the type, so the far dots are not all taken at the
                // same remainder: type 5 uses mission 105, remainder 0, and type 13 uses 113,
                // remainder 3.
                WmTagState s = State(100 + dt, world, dt);
                // The low four bits are the flags and the two above them the progress, 0 to 3. For
                // example, 45 is 32 + 8 + 4 + 1: far look, mission mode and unfinished without
                // hover, at progress 2.
                s.farLook = bits & 1, s.hover = bits & 2, s.missionMode = bits & 4, s.unfinished = bits & 8;
                s.progress = bits >> 4;
                TArray<WmTagToken> tokens;
                WmTagTokens(s, &tokens);
                for (const WmTagToken& t : tokens) {
                    // Placeholder and faction tokens are passed over, since the check concerns
                    // list images alone.
                    if (t.type != WM_TAG_TOKEN_LIST_IMAGE)
                        continue;
                    const WmTagList* l = WmTagListGet(t.list);
                    // This has to be an ASSERT, because the next line reads through the pointer.
                    ASSERT_TRUE(l) << world << " " << dt << " " << bits;
                    // Images count from 0, so the index must stay below the list's count.
                    EXPECT_LT(t.image, l->images) << "list " << t.list << " world " << world << " type " << dt;
                }
            }
    // The list count used as an index is one past the last list and must give null, not a
    // neighbouring entry.
    EXPECT_EQ(WmTagListGet(WM_TAG_LISTS), nullptr);
    // A single-image list's art is its one image.
    const WmTagList* single = WmTagListGet(8);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->images, 1u);
    EXPECT_EQ(single->artW, single->imageW);
}

TEST(WmWorldView, NearIsOneUnitAUiUnitAndFarFitsTheShorterSide) {
    // World and screen are both 4 to 3, so the far view fits exactly: 4608 / 768 = 6 map units a
    // UI unit, and 1024 x 6 = 6144.
    const WmRectF world = {0, 0, 6144, 4608};
    const Vec2 size = {1024, 768};
    // The last argument is the blend, 1 for near and 0 for far. Near, the view reaches half the
    // screen size from the centre: 1000 - 512 = 488 on the left, 2000 + 384 = 2384 at the bottom.
    const WmRectF nearView = WmWorldViewRect(world, size, {1000, 2000}, 1);
    EXPECT_FLOAT_EQ(nearView.x0, 1000 - 512);
    EXPECT_FLOAT_EQ(nearView.y1, 2000 + 384);
    const WmRectF farView = WmWorldViewRect(world, size, {1000, 2000}, 0);
    EXPECT_FLOAT_EQ(farView.y0, 0);
    EXPECT_FLOAT_EQ(farView.y1, 4608);  // the height fits: 768 <= 1024
    // The requested centre of 1000 has no effect at blend 0; the view sits on the world's middle,
    // 6144 / 2.
    EXPECT_FLOAT_EQ((farView.x0 + farView.x1) / 2, 3072);
    EXPECT_FLOAT_EQ(WmWorldSmoothStep(0), 0);
    EXPECT_FLOAT_EQ(WmWorldSmoothStep(0.5f), 0.5f);
    // The curve is 3t^2 - 2t^3, here 0.1875 - 0.03125 = 0.15625, below the 0.25 of a straight
    // line: a slow start. The exact 0 and 1 at its ends let a zoom land on the near and far views.
    EXPECT_FLOAT_EQ(WmWorldSmoothStep(0.25f), 3 * 0.0625f - 2 * 0.015625f);
    EXPECT_FLOAT_EQ(WmWorldSmoothStep(1), 1);
}

}  // namespace wmtags_test
