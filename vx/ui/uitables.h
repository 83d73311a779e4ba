// Fixed data of the interface that windows of other parts read: the account
// features behind the vendor's unlock kinds, the card mesh of the character
// creation's card choice, the store pages' colours and the feat index.  The
// tables are constant data, apart from the feat index, which UiStartup
// builds.
#pragma once

#include "vx/const/consttitle.h"

#include <stdint.h>

// ---- Account features of the unlock kinds -------------------------------------

// Unlock kinds 0 to 4; UI_ACCOUNT_UNLOCK_NONE for a feature of none.
constexpr uint32_t UI_ACCOUNT_UNLOCK_KINDS = 5;
constexpr uint32_t UI_ACCOUNT_UNLOCK_NONE = 5;
// The feature text of the kind (ConstAccountGetFeatureText).
uint32_t UiAccountUnlockFeatureText(uint32_t unlockKind);
// What is left of the kind's features (AccountCliFeatureGetRemaining), both
// added for kinds 3 and 4.
uint32_t UiAccountUnlockCount(uint32_t unlockKind);
uint32_t UiAccountFeatureUnlockType(uint32_t feature);

// ---- Card mesh ---------------------------------------------------------------------

// Vertex format GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TEXCOORD0.
struct UiCardVertex {
    float    x, y, z;
    uint32_t group;
    float    nx, ny, nz;
    float    u, v;
};
static_assert(sizeof(UiCardVertex) == 36, "the card mesh's vertex format");
constexpr uint32_t UI_CARD_FVF = 0x107;
constexpr uint32_t UI_CARD_VERTICES = 184;
constexpr uint32_t UI_CARD_INDICES = 1014;
constexpr uint32_t UI_CARD_GROUPS = 4;  // each follows its own transform
const UiCardVertex* UiCardMeshGetVertices();
const uint16_t*     UiCardMeshGetIndices();

// ---- Store page colours -------------------------------------------------------------

struct UiStoreColor {
    uint32_t kind;
    float    red, green, blue;  // 0 to 255
};
constexpr uint32_t UI_STORE_COLORS = 11;
// By the store's interface state; null (with an assertion) past the table.
const UiStoreColor* UiStoreColorGet(uint32_t state);

// ---- Feat index ------------------------------------------------------------------------

// The feats by their value, ascending; of two with one value the later row
// first.  Null (with an assertion) past CONST_FEATS or before UiStartup.
const FeatData* UiFeatIndexGet(unsigned position);
// Builds the feat index (UiStartup); again builds the same.
void UiTablesStartup();
