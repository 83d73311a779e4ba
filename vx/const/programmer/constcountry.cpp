/*
 * Gives the code, name text id and encoded name of a country or US state by its index in the
 * form's list. Countries use two parallel tables, one of codes and one of text ids, while state
 * text ids are computed from the index. An index past the end is an accepted input: string getters
 * answer null and text id getters CONST_TEXT_NONE.
 */
#include "vx/const/programmer/constcountry.h"

#include "engine/text/text.h"
#include "vx/const/const.h"

// Two-letter codes in the account forms' order (a few countries stand twice).
static const wchar_t s_countryCode[][3] = {
    L"AF", L"AL", L"DZ", L"AD", L"AR", L"AU", L"AT", L"BY", L"BE", L"BA", L"BR", L"BG", L"CA", L"CL", L"CN", L"CO",
    L"CR", L"HR", L"CY", L"CZ", L"DK", L"EC", L"EG", L"SV", L"EE", L"FO", L"FI", L"FR", L"DE", L"GI", L"GR", L"GL",
    L"HK", L"HU", L"IS", L"IN", L"ID", L"IE", L"IL", L"IT", L"JP", L"JO", L"KP", L"KR", L"LV", L"LB", L"LI", L"LT",
    L"LU", L"MK", L"MY", L"MT", L"MX", L"MD", L"MC", L"MA", L"NL", L"NZ", L"NO", L"PK", L"PE", L"PH", L"PL", L"PT",
    L"PR", L"RO", L"RU", L"SM", L"SA", L"RS", L"SG", L"SK", L"SI", L"ZA", L"ES", L"SE", L"CH", L"TW", L"TH", L"TR",
    L"UM", L"UA", L"AE", L"GB", L"US", L"VA", L"VE", L"ME", L"AO", L"AG", L"AM", L"AW", L"AZ", L"BS", L"BH", L"BD",
    L"BB", L"BZ", L"BJ", L"BM", L"BO", L"BW", L"BN", L"BF", L"BI", L"KH", L"CM", L"CV", L"KY", L"TD", L"CG", L"CU",
    L"DJ", L"DM", L"DO", L"ET", L"FK", L"FJ", L"GF", L"PF", L"GA", L"GM", L"GH", L"GD", L"GP", L"GT", L"GN", L"GY",
    L"HT", L"AN", L"HN", L"IR", L"IQ", L"CI", L"JM", L"KZ", L"KE", L"KW", L"KG", L"LA", L"LS", L"LY", L"MO", L"MG",
    L"MW", L"MV", L"MQ", L"MR", L"MU", L"YT", L"MN", L"MZ", L"MM", L"NA", L"NP", L"AN", L"NC", L"NI", L"NE", L"NG",
    L"OM", L"PA", L"PG", L"PY", L"QA", L"RW", L"LC", L"SV", L"SN", L"SC", L"SK", L"SO", L"LK", L"KN", L"LC", L"VC",
    L"SD", L"SR", L"PF", L"TJ", L"TZ", L"AU", L"TG", L"TO", L"TT", L"TN", L"TM", L"TV", L"UG", L"UY", L"UZ", L"VU",
    L"VN", L"YE", L"ZM", L"ZW",
};
// Entry n names the country whose code is entry n of s_countryCode, so both tables must be edited
// at the same position. The ids have gaps and cannot be computed: NO at index 58 has 261, but PK
// at 59 has 263, and US at 84 has 288.
static const uint32_t s_countryName[] = {
    203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214,
    215, 216, 217, 218, 219, 220, 221, 222, 223, 224, 225, 226,
    227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238,
    239, 240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250,
    251, 252, 253, 254, 255, 256, 257, 258, 259, 260, 261, 263,
    264, 265, 266, 267, 268, 269, 270, 271, 272, 273, 274, 275,
    276, 277, 278, 279, 280, 281, 282, 283, 284, 285, 286, 287,
    288, 289, 290, 291, 33913, 33914, 33915, 33916, 33917, 33918, 33919, 33920,
    33921, 33930, 33931, 33934, 33935, 33936, 33937, 33938, 33939, 33940, 33941, 33942,
    35592, 35593, 35594, 35595, 35596, 35597, 35598, 35599, 35600, 35601, 35602, 35603,
    35604, 35605, 35606, 35607, 35608, 35609, 35610, 35611, 36239, 36598, 36599, 36602,
    36603, 37004, 37139, 37140, 38652, 38934, 38935, 38936, 38937, 38938, 38939, 38940,
    38941, 38942, 38943, 40158, 40159, 40160, 40161, 40162, 40163, 40164, 40165, 40166,
    40167, 40168, 40169, 40170, 40171, 40172, 40173, 40174, 40175, 40176, 40177, 40178,
    40179, 40180, 40181, 40182, 40183, 40184, 40185, 40186, 40187, 40188, 40189, 40190,
    40191, 40192, 40193, 40194, 40195, 40196, 40197, 40198, 40199, 40200, 40201, 40202,
    40203, 40204, 40205, 40206,
};
// The order is tied to the text ids, because ConstStateGetNameText adds the index to a base;
// inserting a code in the middle would shift the names of all later entries. Codes are distinct
// from country codes only by table: CA is California here and Canada above.
static const wchar_t s_stateCode[][3] = {
    L"AL", L"AK", L"AS", L"AZ", L"AR", L"CA", L"CZ", L"CO", L"CT", L"DE", L"DC", L"FL", L"GA", L"GU", L"HI", L"ID",
    L"IL", L"IN", L"IA", L"KS", L"KY", L"LA", L"ME", L"MP", L"MD", L"MA", L"MI", L"MN", L"MS", L"MO", L"MT", L"NE",
    L"NV", L"NH", L"NJ", L"NM", L"NY", L"NC", L"ND", L"OH", L"OK", L"OR", L"PA", L"PR", L"RI", L"SC", L"SD", L"TN",
    L"TX", L"UT", L"VT", L"VI", L"VA", L"WA", L"WV", L"WI", L"WY", L"AE", L"AA", L"AP", L"Ot",
};
// This compares lengths only; a code and a name that slipped out of step with each other would
// still compile.
static_assert(arrsize(s_countryCode) == COUNTRY_COUNT && arrsize(s_countryName) == COUNTRY_COUNT, "countries");
static_assert(arrsize(s_stateCode) == STATE_COUNT, "states");

// The result points into the static table and stays valid, unlike the temporary strings of the
// name getters. The third character of each entry is the terminator.
const wchar_t* ConstCountryGetCode(unsigned index) { return index < COUNTRY_COUNT ? s_countryCode[index] : nullptr; }

const wchar_t* ConstStateGetCode(unsigned index) { return index < STATE_COUNT ? s_stateCode[index] : nullptr; }

uint32_t ConstCountryGetNameText(unsigned index) { return index < COUNTRY_COUNT ? s_countryName[index] : CONST_TEXT_NONE; }

// CA at index 5 gives 40405, and the last entry, index 60, gives 40460.
uint32_t ConstStateGetNameText(unsigned index) { return index < STATE_COUNT ? 40400 + index : CONST_TEXT_NONE; }

// The range is tested here so that a bad index yields null and not an encoded CONST_TEXT_NONE.
const wchar_t* ConstCountryGetName(unsigned index) {
    return index < COUNTRY_COUNT ? TextEncode(s_countryName[index]) : nullptr;
}

// The id comes from ConstStateGetNameText, which keeps the base number in one place.
const wchar_t* ConstStateGetName(unsigned index) {
    return index < STATE_COUNT ? TextEncode(ConstStateGetNameText(index)) : nullptr;
}
