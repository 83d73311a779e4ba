/*
 * Serves store rows by index and groups them into categories. At start-up ConstStoreIndexBuild
 * fills an array of row pointers, sorts it by category and records where each run of equal
 * categories begins and ends; the category getters then read what it left behind.
 */
#include "vx/const/conststore.h"

#include "vx/const/const.h"
#include "vx/const/constindex.h"

static const StoreData s_store[] = {
#include "vx/const/gen/conststoredata.inc"
};
static_assert(arrsize(s_store) == STORE_ROWS, "store row count");

// Rows sorted by category, cut into runs; the list ends with {null, null}.
static const StoreData* s_storeSorted[STORE_ROWS];
// One longer than the row count, so the closing null entry fits even if every row had a category
// of its own.
static StoreCategory s_categoryRuns[STORE_ROWS + 1];
static unsigned s_categories;

static uint32_t StoreCategoryKey(const void* row) { return ((const StoreData*)row)->category; }

void ConstStoreIndexBuild() {
    s_categories = 0;
    for (unsigned i = 0; i < STORE_ROWS; ++i)
        s_storeSorted[i] = &s_store[i];
    ConstSortRows((const void**)s_storeSorted, STORE_ROWS, StoreCategoryKey);
    // A row whose category differs from the row before opens a run, and each row moves the end of
    // the current run: sorted categories 1, 1, 4 give two runs, of two rows and one.
    for (unsigned i = 0; i < STORE_ROWS; ++i) {
        if (!i || s_storeSorted[i]->category != s_storeSorted[i - 1]->category)
            s_categoryRuns[s_categories++].first = &s_storeSorted[i];
        s_categoryRuns[s_categories - 1].last = &s_storeSorted[i];
    }
    s_categoryRuns[s_categories] = {nullptr, nullptr};
}

static const bool s_storeIndexBuilt = (ConstStoreIndexBuild(), true);

const StoreData* ConstStoreGet(unsigned index) {
    return CONST_CHECK(index < arrsize(s_store)) ? &s_store[index] : nullptr;
}

StoreCategory ConstStoreGetCategory(unsigned category) {
    (void)s_storeIndexBuilt;
    if (!CONST_CHECK(category < s_categories))
        return {nullptr, nullptr};
    return s_categoryRuns[category];
}

unsigned ConstStoreGetCategoryCount() { return s_categories; }

unsigned ConstStoreGetRegion(unsigned territory, unsigned language) {
    if (territory != 2)
        return 1;
    switch (language) {
    case 2: return 3;  // French
    case 3: return 5;  // German
    case 4: return 4;  // Italian
    case 5: return 6;  // Spanish
    default: return 2;
    }
}
