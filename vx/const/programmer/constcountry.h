// Countries and US states of the account forms.
#pragma once

#include <stdint.h>

constexpr unsigned COUNTRY_COUNT = 196;
constexpr unsigned STATE_COUNT   = 61;

// The two-letter code; null from the count on.
const wchar_t* ConstCountryGetCode(unsigned index);
const wchar_t* ConstStateGetCode(unsigned index);
// The name as a temporary coded string (valid until the next text buffer
// recycle); null from the count on.
const wchar_t* ConstCountryGetName(unsigned index);
const wchar_t* ConstStateGetName(unsigned index);
// The name's text id; CONST_TEXT_NONE from the count on.
uint32_t ConstCountryGetNameText(unsigned index);
uint32_t ConstStateGetNameText(unsigned index);
