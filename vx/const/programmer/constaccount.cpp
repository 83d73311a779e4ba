/*
 * Maps account features and promotions to text ids and numbers. Title and text come from a
 * promotion row unless the message kind overrides them; the message, countdown, notice and number
 * functions look at the kind alone.
 */
#include "vx/const/programmer/constaccount.h"

#include "vx/const/const.h"

// Rows may repeat, as the position is the promotion number: rows 0, 3 and 4 are the same.
static const AccountPromotion s_promotion[] = {
    {91, 164429, 73491},    {92, 164431, 73491},    {51763, 205456, 73491}, {91, 164429, 73491},
    {91, 164429, 73491},    {92, 164431, 73491},    {51763, 205456, 73491}, {57877, 326477, 73491},
    {82798, 257830, 73491}, {82798, 257830, 73491},
};
static_assert(arrsize(s_promotion) == ACCOUNT_PROMOTIONS, "promotion count");

uint32_t ConstAccountGetFeatureText(unsigned accountFeature) {
    if (!CONST_CHECK(accountFeature < ACCOUNT_FEATURES))
        return CONST_TEXT_NONE;
    switch (accountFeature) {
    case 1: return 2073;
    case 2:
    case 44: return 2074;
    case 3:
    case 45: return 2075;
    case 4: return 2077;
    case 5: return 2076;
    case 36: return 78987;
    default: return CONST_TEXT_NONE;
    }
}

static const AccountPromotion* Promotion(unsigned promotion) {
    return CONST_CHECK(promotion < ACCOUNT_PROMOTIONS) ? &s_promotion[promotion] : nullptr;
}

uint32_t ConstAccountGetPromotionType(unsigned promotion) {
    const AccountPromotion* row = Promotion(promotion);
    return row ? row->number : 0;
}

uint32_t ConstAccountGetPromotionTitle(unsigned promotion, unsigned kind) {
    if (kind == 79)
        return 82764;  // before the row is looked at
    const AccountPromotion* row = Promotion(promotion);
    return row ? row->title : CONST_TEXT_NONE;
}

uint32_t ConstAccountGetPromotionText(unsigned promotion, unsigned kind) {
    // The row is fetched before the kind is tested, so a bad promotion number fails the check even
    // for kinds 79, 81 and 82, whose fixed texts are still returned.
    const AccountPromotion* row = Promotion(promotion);
    switch (kind) {
    case 79: return 82766;
    case 81: return 88083;
    case 82: return 88082;
    default: return row ? row->text : CONST_TEXT_NONE;
    }
}

uint32_t ConstAccountGetPromotionMessage(unsigned kind) {
    if (kind == 78)
        return 82404;
    // Kind 78 has its own text, 79 to 97 share one, and kinds outside 78 to 97 fall back to 81955.
    return kind >= 79 && kind <= 97 ? 82405 : 81955;
}

uint32_t ConstAccountGetPromotionCountdown(unsigned kind) { return kind == 78 ? 82799 : 81953; }

uint32_t ConstAccountGetPromotionNotice(unsigned kind) { return kind == 78 ? 82800 : 81954; }

uint32_t ConstAccountGetPromotionNumber(unsigned kind) {
    switch (kind) {
    case 79: return 345011;
    case 80: return 344388;
    case 81: return 359267;
    case 82: return 359265;
    default: return 0;
    }
}
