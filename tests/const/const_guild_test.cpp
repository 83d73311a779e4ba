// Guild, team colour, observer and tournament tables.
#include "consttest.h"
#include "vx/const/programmer/constguild.h"

using ConstGuild = ConstChecks;

// Pins the guild and team colour tables, emblem and tabard files, services, and the observer and
// tournament text ids. A guild colour and its brightness share one packed byte, which is unpacked
// and then turned into an ItemColorShift that ExpectShift compares field by field. Bad colour
// input is reported and then either gets a fallback or leaves the result alone, and the tests fix
// which of the two happens.
static void ExpectShift(const ItemColorShift& s, float b, float c, float h, float sat, float l) {
    EXPECT_FLOAT_EQ(s.brightness, b);
    EXPECT_FLOAT_EQ(s.contrast, c);
    EXPECT_FLOAT_EQ(s.hue, h);
    EXPECT_FLOAT_EQ(s.saturation, sat);
    EXPECT_FLOAT_EQ(s.lightness, l);
}

TEST_F(ConstGuild, GuildColours) {
    // The colour takes the high four bits and the brightness the low four: 5 * 16 + 9 = 0x59.
    EXPECT_EQ(ConstColorPackGuild({5, 9}), 0x59);
    ColorGuild c = ConstColorUnpackGuild(0x59);
    EXPECT_EQ(c.colorId, 5u);
    EXPECT_EQ(c.brightness, 9u);
    ItemColorShift shift;
    ConstColorUnpackGuildColor(0x40, &shift);
    ExpectShift(shift, -1.0f, 1.0f, 1.41f, 1.0f, 0.2f);
    ConstColorUnpackGuildColor(0x4F, &shift);
    EXPECT_FLOAT_EQ(shift.brightness, 0.1f);
    ConstColorGetGuildColor({14, 6}, &shift);
    // Brightness is a linear ramp over steps 0 to 15: 6/15 of a range of 0.55, added to -0.05,
    // gives 0.17.
    ExpectShift(shift, -0.05f + 6.0f / 15 * 0.55f, 1.0f, 5.9f, 0.8f, 0.6f);
    for (unsigned packed = 0; packed < 256; ++packed) {
        ColorGuild g = ConstColorUnpackGuild(packed);
        EXPECT_EQ(ConstColorPackGuild(g), packed);
    }

    shift = {7, 7, 7, 7, 7};
    EXPECT_CHECKS(EXPECT_EQ(ConstColorPackGuild({16, 0}), 0), "colorGuild.colorId < COLOR_COUNT_GUILD");
    EXPECT_CHECKS(ConstColorPackGuild({0, 16}), "colorGuild.brightness < COLOR_COUNT_GUILD_BRIGHTNESS");
    EXPECT_CHECKS(ConstColorUnpackGuild(256), "packed < 256");
    EXPECT_CHECKS(ConstColorGetGuildColor({16, 16}, nullptr), "color.brightness < COLOR_COUNT_GUILD_BRIGHTNESS",
                  "color.colorId < COLOR_COUNT_GUILD", "result");
    // The range check does not end the call: 0x100 still unpacks to a colour past the last one, so
    // the second check fires as well.
    EXPECT_CHECKS(ConstColorUnpackGuildColor(0x100, &shift), "packed < 256", "color.colorId < COLOR_COUNT_GUILD");
    EXPECT_EQ(shift.brightness, 7.0f);  // left alone
    EXPECT_CHECKS(ConstColorUnpackGuildColor(0x10, nullptr), "result");
}

TEST_F(ConstGuild, TeamColours) {
    EXPECT_EQ(ConstColorGetArgb(1), 0xFF0000FFu);
    EXPECT_EQ(ConstColorGetArgb(9), 0xFF606060u);
    EXPECT_EQ(ConstColorGetArgb2(3), 0xFFFFFF99u);
    EXPECT_EQ(ConstColorGetNameText(9), 2180u);
    ExpectShift(ConstColorGetRecord(5), 0.0f, 1.0f, 4.68f, 0.66f, 1.09f);
    ExpectShift(ConstColorGetRecord(12), 0.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    uint32_t argb = 0;
    EXPECT_CHECKS(argb = ConstColorGetArgb2(0), "colorId");
    // Colour 0 is reported but still gets a grey, the same value that ConstColorGetArgb gives for
    // colour 9.
    EXPECT_EQ(argb, 0xFF606060u);
    EXPECT_CHECKS(EXPECT_EQ(ConstColorGetNameText(0), 2173u), "colorId");
    ItemColorShift shift;
    EXPECT_CHECKS(shift = ConstColorGetRecord(0), "colorId");
    ExpectShift(shift, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f);
}

TEST_F(ConstGuild, EmblemsTabardsServices) {
    EXPECT_EQ(ConstGuildGetEmblemCount(), 174u);
    EXPECT_EQ(ConstGuildGetValidEmblemCount(), 172u);
    EXPECT_EQ(ConstGuildGetEmblemFile(0), 64335u);
    // Index 174 is one past the end and falls back to the file of emblem 0, with no check
    // expected; 173 is still a row of its own.
    EXPECT_EQ(ConstGuildGetEmblemFile(174), 64335u);
    EXPECT_NE(ConstGuildGetEmblemFile(173), 64335u);
    EXPECT_EQ(ConstGuildGetTabardPatternCount(), 9u);
    EXPECT_EQ(ConstGuildGetTabardPattern(8)->overlayFile, 170923u);
    EXPECT_EQ(ConstGuildGetTabardPattern(9)->baseFile, 90043u);
    EXPECT_EQ(ConstGuildGetTabardShapeCount(), 32u);
    EXPECT_EQ(ConstGuildGetTabardShape(31), 91648u);
    EXPECT_EQ(ConstGuildGetTabardShape(32), 64405u);
    uint32_t gold = 0, second = 9;
    ConstGuildGetService(2, &gold, &second);
    EXPECT_EQ(gold, 100000u);
    EXPECT_EQ(second, 0u);
    EXPECT_CHECKS(ConstGuildGetService(15, &gold, &second), "service < GUILD_SERVICES");
    // A refused service replaces the 100000 left by the earlier call with 0, so no stale amount
    // remains.
    EXPECT_EQ(gold, 0u);
}

TEST_F(ConstGuild, ObserverAndTournamentTexts) {
    EXPECT_EQ(ConstObserveGetCategoryName(9), 69104u);
    EXPECT_CHECKS(ConstObserveGetCategoryName(10), "category < arrsize(s_categoryName)");
    // The rows probe the edges of the gaps: 24 and 100 have a text, while 25 and 103 give
    // CONST_TEXT_NONE with no check expected.
    struct { unsigned type; uint32_t text; } types[] = {
        {0, CONST_TEXT_NONE}, {1, 2684}, {13, 2696}, {14, 34457}, {15, 59961}, {19, 59957}, {20, 59966},
        {24, 59962}, {25, CONST_TEXT_NONE}, {100, 2697}, {101, 2698}, {102, 31743}, {103, CONST_TEXT_NONE},
    };
    for (auto& t : types)
        EXPECT_EQ(ConstObserveGetTypeName(t.type), t.text) << t.type;
    EXPECT_EQ(ConstTournamentGetTicketName(1), 75506u);
    EXPECT_EQ(ConstTournamentGetTicketName(31), 81921u);
    EXPECT_CHECKS(ConstTournamentGetTicketName(32), "ticketType < arrsize(s_ticketName)");
    const uint32_t states[] = {73504, 73499, 73500, 73501, 73497, 73496, 73496, 73496};
    for (unsigned s = 0; s < 8; ++s)
        EXPECT_EQ(ConstTournamentGetStateTextId(s), states[s]);
}
