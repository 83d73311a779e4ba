// Guild emblems, tabards and services; guild and team colours; observer and
// tournament texts.
#pragma once

#include "vx/const/constitem.h"

#include <stdint.h>

constexpr unsigned GUILD_EMBLEMS                = 174;
constexpr unsigned GUILD_TABARD_PATTERNS        = 9;
constexpr unsigned GUILD_TABARD_SHAPES          = 32;
constexpr unsigned GUILD_SERVICES               = 15;
constexpr unsigned COLOR_COUNT_GUILD            = 16;
constexpr unsigned COLOR_COUNT_GUILD_BRIGHTNESS = 16;
constexpr unsigned COLOR_TEAM_COUNT             = 8;  // ids 1 to 7; 0 is no team colour

struct TabardPattern {
    uint32_t baseFile;
    uint32_t overlayFile;
};

struct ColorGuild {
    uint32_t colorId;     // below COLOR_COUNT_GUILD
    uint32_t brightness;  // below COLOR_COUNT_GUILD_BRIGHTNESS
};

unsigned ConstGuildGetEmblemCount();
unsigned ConstGuildGetValidEmblemCount();       // the emblems a player may choose
uint32_t ConstGuildGetEmblemFile(unsigned emblem);  // out of range: emblem 0
unsigned ConstGuildGetTabardPatternCount();
const TabardPattern* ConstGuildGetTabardPattern(unsigned pattern);  // out of range: row 0
unsigned ConstGuildGetTabardShapeCount();
uint32_t ConstGuildGetTabardShape(unsigned shape);  // out of range: shape 0
void ConstGuildGetService(unsigned service, uint32_t* goldCost, uint32_t* secondCost);

uint8_t ConstColorPackGuild(ColorGuild colorGuild);  // colorId in the high nibble
ColorGuild ConstColorUnpackGuild(unsigned packed);
void ConstColorGetGuildColor(ColorGuild color, ItemColorShift* result);
void ConstColorUnpackGuildColor(unsigned packed, ItemColorShift* result);
// Team colours: id 0 is misuse, 8 and up read as 7.
uint32_t ConstColorGetArgb(unsigned colorId);
uint32_t ConstColorGetArgb2(unsigned colorId);  // the light variant
uint32_t ConstColorGetNameText(unsigned colorId);
ItemColorShift ConstColorGetRecord(unsigned colorId);  // id 0: the identity shift

uint32_t ConstObserveGetCategoryName(unsigned category);
uint32_t ConstObserveGetTypeName(unsigned matchType);  // CONST_TEXT_NONE for unknown types
uint32_t ConstTournamentGetTicketName(unsigned ticketType);
// The text id of a tournament record's state.
uint32_t ConstTournamentGetStateTextId(unsigned state);
// A tournament record's state text with its two counts as number parameters
// 1 and 2, as a temporary coded string.
const wchar_t* ConstTournamentGetStateText(unsigned state, uint32_t count1, uint32_t count2);
