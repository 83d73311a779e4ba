// Account features and promotion messages.
#pragma once

#include <stdint.h>

constexpr unsigned ACCOUNT_FEATURES   = 132;
constexpr unsigned ACCOUNT_PROMOTIONS = 10;

struct AccountPromotion {
    uint32_t title;   // text id
    uint32_t number;  // number parameter 1 of the promotion messages
    uint32_t text;    // text id
};

uint32_t ConstAccountGetFeatureText(unsigned accountFeature);  // CONST_TEXT_NONE for unnamed features
uint32_t ConstAccountGetPromotionType(unsigned promotion);     // the row's number
uint32_t ConstAccountGetPromotionTitle(unsigned promotion, unsigned kind);
uint32_t ConstAccountGetPromotionText(unsigned promotion, unsigned kind);
// By the promotion message's kind (78 to 97 known).
uint32_t ConstAccountGetPromotionMessage(unsigned kind);
uint32_t ConstAccountGetPromotionCountdown(unsigned kind);
uint32_t ConstAccountGetPromotionNotice(unsigned kind);
uint32_t ConstAccountGetPromotionNumber(unsigned kind);
