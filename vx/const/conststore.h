// The in-game store's offers and their categories.
#pragma once

#include <stdint.h>

constexpr unsigned STORE_ROWS = 100;

struct StoreData {
    uint32_t id;  // the row
    uint8_t  category;
    uint8_t  quantity;  // units the offer gives
    uint8_t  reserved[2];
    uint32_t variant;  // 0: offered everywhere; 1 to 6: only in that store variant
    uint32_t nameText;
    uint32_t shortNameText;  // nested parameter 10 of the description
    uint32_t kind;           // 0 to 3: layout of the details
    uint32_t descriptionText;
    uint32_t files[4];  // archive file ids, 0 none
};

// A category's rows in index order, first to last inclusive.
struct StoreCategory {
    const StoreData* const* first;
    const StoreData* const* last;
};

const StoreData* ConstStoreGet(unsigned row);  // null out of range
// Categories are numbered 0, 1, ... in ascending order of the rows'
// category byte; {null, null} past the last.
StoreCategory ConstStoreGetCategory(unsigned category);
unsigned ConstStoreGetCategoryCount();
// The store variant (1 to 6) of a home territory and text language.
unsigned ConstStoreGetRegion(unsigned territory, unsigned language);
