/*
 * Turns guild and team colour ids into ItemColorShift values, and team ids also into ARGB values
 * and name texts. A guild colour arrives as a ColorGuild pair or as one packed byte; both getters
 * check the ranges first and then meet in GuildShift, and a failed check leaves the caller's
 * result unwritten. The team getters share TeamColor, which bounds the id, so they have a row to
 * read for any input.
 */
#include "vx/const/const.h"
#include "vx/const/programmer/constguild.h"

struct GuildColorData {
    float hue, saturation, lightness;
    float brightnessMin, brightnessMax;
};

// The row index is the colorId held in the high nibble of packed colours, so moving a row changes
// what existing packed values mean.
static const GuildColorData s_guildColor[] = {
    {0.0f, 1.0f, 1.0f, -0.4f, 0.4f},    {0.6f, 1.0f, 1.0f, -0.1f, 0.3f},   {0.73f, 0.8f, 0.7f, -0.15f, 0.3f},
    {0.96f, 1.0f, 0.5f, -0.1f, 0.7f},   {1.41f, 1.0f, 0.2f, -1.0f, 0.1f},  {1.8f, 0.6f, 1.0f, -0.1f, 0.3f},
    {0.9f, 1.0f, 1.0f, 0.1f, 0.5f},     {2.78f, 0.8f, 0.8f, -0.1f, 0.35f}, {4.16f, 1.0f, 1.0f, -0.3f, 0.3f},
    {3.84f, 0.9f, 0.8f, -0.5f, 0.0f},   {3.42f, 1.0f, 1.0f, -0.1f, 0.6f},  {5.32f, 0.8f, 0.4f, -0.3f, 0.3f},
    {4.83f, 0.8f, 0.69f, -0.1f, 0.5f},  {5.55f, 1.0f, 0.15f, -0.4f, 0.7f}, {5.9f, 0.8f, 0.6f, -0.05f, 0.5f},
    {0.0f, 0.0f, 1.0f, -0.2f, 0.6f},
};
static_assert(arrsize(s_guildColor) == COLOR_COUNT_GUILD, "guild colour count");

struct TeamColorData {
    uint32_t argb, lightArgb, nameText;
    float    hue, saturation, lightness;
};

static const TeamColorData s_teamColor[] = {
    {0, 0xFF606060, 2173, 0.0f, 1.0f, 1.0f},  // no team colour: the identity shift
    {0xFF0000FF, 0xFF99CCFF, 2174, 3.89f, 0.59f, 1.0f},
    {0xFFFF0000, 0xFFFF9999, 2175, 0.0f, 1.01f, 1.0f},
    {0xFFFFFF00, 0xFFFFFF99, 2176, 1.05f, 1.18f, 1.08f},
    {0xFF00FFFF, 0xFF99FFFF, 2177, 3.0f, 0.73f, 1.0f},
    {0xFFFF00FF, 0xFFFF99FF, 2178, 4.68f, 0.66f, 1.09f},
    {0xFF00FF00, 0xFF99FF99, 2179, 1.89f, 0.73f, 1.0f},
    {0xFF606060, 0xFFCCCCCC, 2180, 0.0f, 0.0f, 1.0f},
};
static_assert(arrsize(s_teamColor) == COLOR_TEAM_COUNT, "team colour count");

uint8_t ConstColorPackGuild(ColorGuild colorGuild) {
    if (!CONST_CHECK(colorGuild.colorId < COLOR_COUNT_GUILD) ||
        !CONST_CHECK(colorGuild.brightness < COLOR_COUNT_GUILD_BRIGHTNESS))
        return 0;
    // Colour 3 at brightness 10 packs to 3 * 16 + 10 = 58, and the largest pair, 15 and 15, to
    // 255, so the cast loses nothing. The 0 returned for a bad pair is also the packed form of
    // colour 0 at brightness 0.
    return (uint8_t)(colorGuild.colorId * 16 + colorGuild.brightness);
}

ColorGuild ConstColorUnpackGuild(unsigned packed) {
    if (!CONST_CHECK(packed < 256))
        return {0, 0};
    return {packed >> 4, packed & 0xF};
}

static void GuildShift(const ColorGuild& color, ItemColorShift* result) {
    const GuildColorData& c = s_guildColor[color.colorId];
    // Steps 0 to 15 map to 0 to 1, so both ends of the row's range are reached: for colour 0,
    // brightness 0 gives -0.4, 5 gives about -0.13 and 15 gives 0.4.
    float t = (float)color.brightness / 15.0f;
    *result = {c.brightnessMin + t * (c.brightnessMax - c.brightnessMin), 1.0f, c.hue, c.saturation, c.lightness};
}

void ConstColorGetGuildColor(ColorGuild color, ItemColorShift* result) {
    bool valid = CONST_CHECK(color.brightness < COLOR_COUNT_GUILD_BRIGHTNESS);
    // The check stands left of the && so that it runs even when the brightness check has already
    // failed.
    valid = CONST_CHECK(color.colorId < COLOR_COUNT_GUILD) && valid;
    if (!CONST_CHECK(result) || !valid)
        return;
    GuildShift(color, result);
}

void ConstColorUnpackGuildColor(unsigned packed, ItemColorShift* result) {
    ColorGuild color = {packed >> 4, packed & 0xF};
    bool valid = CONST_CHECK(packed < 256);
    valid = CONST_CHECK(color.colorId < COLOR_COUNT_GUILD) && valid;
    if (!CONST_CHECK(result) || !valid)
        return;
    GuildShift(color, result);
}

// Team colour ids 8 and up read as 7; 0 is misuse and reads row 0 (no team colour).
static const TeamColorData& TeamColor(unsigned colorId) {
    CONST_CHECK(colorId);
    return s_teamColor[colorId < COLOR_TEAM_COUNT ? colorId : COLOR_TEAM_COUNT - 1];
}

uint32_t ConstColorGetArgb(unsigned colorId) { return TeamColor(colorId).argb; }

uint32_t ConstColorGetArgb2(unsigned colorId) { return TeamColor(colorId).lightArgb; }

uint32_t ConstColorGetNameText(unsigned colorId) { return TeamColor(colorId).nameText; }

ItemColorShift ConstColorGetRecord(unsigned colorId) {
    const TeamColorData& c = TeamColor(colorId);
    // The leading 0 sits where GuildShift puts its interpolated brightness: team colours have no
    // brightness steps.
    return {0.0f, 1.0f, c.hue, c.saturation, c.lightness};
}
