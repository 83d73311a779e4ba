#include "vx/ui/uitables.h"

#include "base/rtl/err.h"
#include "vx/account/acctcliapi.h"
#include "vx/const/const.h"
#include "vx/const/programmer/constaccount.h"

#include <algorithm>

namespace {

// ---- Account features ---------------------------------------------------------

struct UnlockRow {
    uint32_t features[2];  // the first names the text; a second 0 for none
};
constexpr UnlockRow s_unlocks[UI_ACCOUNT_UNLOCK_KINDS] = {{{5, 0}}, {{36, 0}}, {{4, 0}}, {{2, 44}}, {{3, 45}}};

const UnlockRow* Unlock(uint32_t unlockKind) {
    return ALWAYS_TEXT(unlockKind < UI_ACCOUNT_UNLOCK_KINDS, "No valid case for switch variable") ? &s_unlocks[unlockKind]
                                                                                                  : nullptr;
}

// ---- Card mesh ----------------------------------------------------------------------
//
// The card is a flat face leaning back, a grid of 14 columns and 13 rows in
// four quadrants (top left, top right, bottom left, bottom right), each
// quadrant a group that follows its own transform so the card can bend.
// Below it two feet hold the lower edge: each is the tip of a fan from the
// grid's bottom row, the left seen from the front and the right from the
// back.  The feet come first; texture space spans the face a little beyond
// its edges.

constexpr unsigned COLUMNS = 14, ROWS = 13, TOP_ROWS = 7, FEET = 2;
static_assert(FEET + COLUMNS * ROWS == UI_CARD_VERTICES, "the card's vertices");
static_assert(3 * (2 * (COLUMNS - 1) * (ROWS - 1) + FEET * (COLUMNS - 1)) == UI_CARD_INDICES, "the card's indices");

constexpr float HALF_WIDTH = 0.195f, TOP = 0.195f, BOTTOM_ROW = -0.175f;
constexpr float NORMAL_Y = 0.2863f, NORMAL_Z = -0.9581f;
constexpr float TEXTURE_SCALE = 2.0564f;  // texture units a unit of the face
constexpr UiCardVertex RIGHT_FOOT = {0.0912f, -0.1933f, -0.0002f, 3, 0, NORMAL_Y, NORMAL_Z, 0.6876f, 0.1030f};
constexpr UiCardVertex LEFT_FOOT = {-0.0913f, -0.1933f, -0.0002f, 2, 0, NORMAL_Y, NORMAL_Z, 0.3123f, 0.1030f};

struct CardMesh {
    UiCardVertex vertices[UI_CARD_VERTICES];
    uint16_t     indices[UI_CARD_INDICES];
};

constexpr uint16_t GridIndex(unsigned column, unsigned row) { return (uint16_t)(FEET + row * COLUMNS + column); }

constexpr CardMesh MakeCardMesh() {
    CardMesh mesh = {};
    mesh.vertices[0] = RIGHT_FOOT;
    mesh.vertices[1] = LEFT_FOOT;
    // The face's plane passes through the feet.
    const float offset = NORMAL_Y * RIGHT_FOOT.y + NORMAL_Z * RIGHT_FOOT.z;
    for (unsigned row = 0; row < ROWS; ++row) {
        for (unsigned column = 0; column < COLUMNS; ++column) {
            UiCardVertex& v = mesh.vertices[GridIndex(column, row)];
            v.x = -HALF_WIDTH + 2 * HALF_WIDTH * (float)column / (COLUMNS - 1);
            v.y = TOP - (TOP - BOTTOM_ROW) * (float)row / (ROWS - 1);
            v.z = (offset - NORMAL_Y * v.y) / NORMAL_Z;
            v.group = (row < TOP_ROWS ? 0 : 2) + (column < COLUMNS / 2 ? 0 : 1);
            v.nx = 0, v.ny = NORMAL_Y, v.nz = NORMAL_Z;
            v.u = 0.5f + TEXTURE_SCALE * v.x;
            v.v = 0.5f + TEXTURE_SCALE * v.y;
        }
    }
    // Clockwise seen from the front (negative z).
    unsigned at = 0;
    for (unsigned row = 0; row + 1 < ROWS; ++row) {
        for (unsigned column = 0; column + 1 < COLUMNS; ++column) {
            const uint16_t a = GridIndex(column, row), b = GridIndex(column + 1, row);
            const uint16_t c = GridIndex(column, row + 1), d = GridIndex(column + 1, row + 1);
            for (uint16_t i : {a, b, c, b, d, c})
                mesh.indices[at++] = i;
        }
    }
    for (unsigned column = 0; column + 1 < COLUMNS; ++column) {
        const uint16_t left = GridIndex(column, ROWS - 1), right = GridIndex(column + 1, ROWS - 1);
        for (uint16_t i : {left, right, (uint16_t)1, right, left, (uint16_t)0})
            mesh.indices[at++] = i;
    }
    return mesh;
}

constexpr CardMesh s_cardMesh = MakeCardMesh();

// ---- Store colours ------------------------------------------------------------------

constexpr UiStoreColor s_storeColors[UI_STORE_COLORS] = {
    {0, 4, 16, 97},  {4, 95, 66, 22}, {0, 42, 41, 71}, {0, 4, 16, 97},  {0, 0, 51, 153}, {0, 37, 75, 43},
    {0, 0, 51, 153}, {2, 60, 25, 39}, {0, 77, 37, 26}, {1, 95, 66, 22}, {4, 37, 75, 43},
};

// ---- Feat index -----------------------------------------------------------------------

const FeatData* s_featIndex[CONST_FEATS];
bool            s_featIndexBuilt = false;

}  // namespace

uint32_t UiAccountUnlockFeatureText(uint32_t unlockKind) {
    const UnlockRow* row = Unlock(unlockKind);
    return row ? ConstAccountGetFeatureText(row->features[0]) : CONST_TEXT_NONE;
}

uint32_t UiAccountUnlockCount(uint32_t unlockKind) {
    const UnlockRow* row = Unlock(unlockKind);
    if (!row)
        return 0;
    uint32_t count = 0;
    for (uint32_t feature : row->features)
        if (feature)
            count += AccountCliFeatureGetRemaining(feature);
    return count;
}

uint32_t UiAccountFeatureUnlockType(uint32_t feature) {
    for (uint32_t kind = 0; kind < UI_ACCOUNT_UNLOCK_KINDS; ++kind)
        for (uint32_t f : s_unlocks[kind].features)
            if (f && f == feature)
                return kind;
    return UI_ACCOUNT_UNLOCK_NONE;
}

const UiCardVertex* UiCardMeshGetVertices() { return s_cardMesh.vertices; }
const uint16_t*     UiCardMeshGetIndices() { return s_cardMesh.indices; }

const UiStoreColor* UiStoreColorGet(uint32_t state) {
    return ALWAYS_TEXT(state < UI_STORE_COLORS, "state < arrsize(s_storeColors)") ? &s_storeColors[state] : nullptr;
}

const FeatData* UiFeatIndexGet(unsigned position) {
    if (!ALWAYS_TEXT(s_featIndexBuilt, "featIndexBuilt") || !ALWAYS_TEXT(position < CONST_FEATS, "index < CONST_FEATS"))
        return nullptr;
    return s_featIndex[position];
}

void UiTablesStartup() {
    unsigned rows[CONST_FEATS];
    for (unsigned i = 0; i < CONST_FEATS; ++i)
        rows[i] = i;
    std::sort(rows, rows + CONST_FEATS, [](unsigned a, unsigned b) {
        const uint32_t va = ConstFeatGet(a)->value, vb = ConstFeatGet(b)->value;
        return va != vb ? va < vb : a > b;
    });
    for (unsigned i = 0; i < CONST_FEATS; ++i)
        s_featIndex[i] = ConstFeatGet(rows[i]);
    s_featIndexBuilt = true;
}
