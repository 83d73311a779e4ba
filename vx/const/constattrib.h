// Attributes: 51 rows, each of one profession (11: of no profession).
#pragma once

#include <stdint.h>

constexpr uint32_t ATTRIB_FLAG_PRIMARY = 0x1;  // the profession's primary attribute

struct AttribData {
    uint32_t profession;
    uint32_t attributeId;
    uint32_t nameText;
    uint32_t descriptionText;
    uint32_t flags;
};

uint32_t ConstAttribGetProfession(unsigned attribute);
uint32_t ConstAttribGetName(unsigned attribute);
uint32_t ConstAttribGetDescription(unsigned attribute);
uint32_t ConstAttribGetFlags(unsigned attribute);
// Attributes of a profession in index order: start with *cursor = 0 and call
// until the result is CONST_ATTRIBUTES (51).
unsigned ConstAttribEnumProfession(unsigned profession, unsigned* cursor);
