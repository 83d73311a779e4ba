// Titles and the feat board.
#pragma once

#include <stdint.h>

struct TitleClientData {
    uint32_t titleId;
    uint32_t nameText;
};

struct FeatData {
    uint32_t featId;
    uint32_t value;
    uint32_t nameText;
    uint32_t cost;
};

constexpr unsigned CONST_FEATS = 13;

const TitleClientData* ConstTitleGetClientData(unsigned title);  // none row: id 48
const FeatData* ConstFeatGet(unsigned feat);                       // null out of range
