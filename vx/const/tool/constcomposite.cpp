/*
 * Describes how worn items are laid out in a character's combined textures: size and format per
 * blit id, component per item type, and the rectangles each component fills. The rectangle lookup
 * goes from profession, sex and blit id to a recipe number, and from the recipe and component to a
 * slice of its rectangle array. Everything is constant data, and returned pointers refer to the
 * static tables.
 */
#include "vx/const/tool/constcomposite.h"

#include "vx/const/const.h"

// The GrFormat values the combined textures use (the image library's numbering).
static constexpr unsigned FORMAT_DXT1 = 15;
static constexpr unsigned FORMAT_DXT5 = 19;
static constexpr unsigned FORMAT_NONE = 23;  // GR_FORMATS

// Indexed by blit id, in step with s_format. Ids 3 to 5 are unused: size 0 by 0 and no format.
static const CompositeDims s_dims[] = {{512, 256}, {512, 512}, {256, 128}, {0, 0}, {0, 0}, {0, 0}};
static const unsigned s_format[] = {FORMAT_DXT1, FORMAT_DXT5, FORMAT_DXT5, FORMAT_NONE, FORMAT_NONE, FORMAT_NONE};
static_assert(arrsize(s_dims) == MODEL_NUM_TEX_BLITIDS && arrsize(s_format) == MODEL_NUM_TEX_BLITIDS, "blit ids");

// The component of a composite item type (the top 10 bits of its first data word).
static const uint8_t s_components[] = {8, 8, 8, 3, 6, 4, 5, 7, 7, 7, 0, 0, 2, 2, 6, 3, 4, 2, 5, 1};
// The value 8 in the table, as for types 0 to 2, equals COMPOSITE_COMPONENTS and means no
// component. Several types may share one: 7, 8 and 9 all give 7.
static_assert(arrsize(s_components) == COMPOSITE_ITEM_TYPES, "item types");

// A recipe: rectangles and nine offsets; component c's run from offset c to c + 1.
struct CompositeRecipe {
    // The offsets number one more than the components so that the last one also has an end. Equal
    // neighbours mean the component draws nothing.
    const CompositeRect* rects;
    const uint8_t*       offsets;
};

// Recipes 1 to 3 are for blit id 0, 512 by 256. Components 0 to 2 share the top left rectangle,
// each with an entry of its own.
static const CompositeRect s_recipe1Rects[] = {{0, 0, 256, 128}, {0, 0, 256, 128}, {0, 0, 256, 128}, {256, 128, 512, 256}, {384, 0, 512, 128}, {256, 0, 384, 128}, {128, 128, 256, 256}, {0, 128, 128, 256}};
// Component 3 runs from 3 to 5 and has two rectangles; component 7 runs from 8 to 8 and has none.
static const uint8_t s_recipe1Offsets[] = {0, 1, 2, 3, 5, 6, 7, 8, 8};
static const CompositeRect s_recipe2Rects[] = {{0, 0, 256, 128}, {0, 0, 256, 128}, {0, 0, 256, 128}, {256, 0, 512, 256}, {0, 128, 256, 256}};
static const uint8_t s_recipe2Offsets[] = {0, 1, 2, 3, 4, 4, 5, 5, 5};
static const CompositeRect s_recipe3Rects[] = {{0, 0, 256, 128}, {0, 0, 256, 128}, {0, 0, 256, 128}, {256, 128, 512, 256}, {384, 0, 512, 128}, {256, 0, 384, 128}, {0, 128, 256, 256}};
static const uint8_t s_recipe3Offsets[] = {0, 1, 2, 3, 5, 6, 7, 7, 7};
// Recipes 4 to 15 are for blit id 1, 512 by 512.
static const CompositeRect s_recipe4Rects[] = {{384, 448, 512, 512}, {256, 448, 384, 512}, {256, 256, 512, 384}, {256, 384, 512, 448}, {0, 0, 256, 256}, {256, 0, 512, 128}, {256, 128, 512, 256}, {0, 256, 256, 384}, {0, 384, 256, 512}};
static const uint8_t s_recipe4Offsets[] = {0, 1, 2, 4, 6, 7, 8, 9, 9};
static const CompositeRect s_recipe5Rects[] = {{256, 448, 384, 512}, {256, 256, 512, 384}, {256, 384, 512, 448}, {384, 448, 512, 512}, {0, 0, 256, 256}, {256, 0, 512, 128}, {256, 128, 512, 256}, {0, 256, 256, 384}, {0, 384, 256, 512}};
// Component 0 is empty here. Its rectangle from recipe 4, {384, 448, 512, 512}, goes to component
// 2, which runs from 1 to 4. Recipes 6 and 7, and 12 and 13, differ in the same way.
static const uint8_t s_recipe5Offsets[] = {0, 0, 1, 4, 6, 7, 8, 9, 9};
static const CompositeRect s_recipe6Rects[] = {{384, 448, 512, 512}, {256, 448, 384, 512}, {256, 256, 512, 384}, {256, 384, 512, 448}, {0, 0, 256, 256}, {384, 0, 512, 128}, {256, 128, 512, 256}, {0, 256, 256, 512}, {256, 0, 384, 128}};
static const uint8_t s_recipe6Offsets[] = {0, 1, 2, 4, 6, 7, 8, 9, 9};
static const CompositeRect s_recipe7Rects[] = {{256, 448, 384, 512}, {256, 256, 512, 384}, {256, 384, 512, 448}, {384, 448, 512, 512}, {0, 0, 256, 256}, {384, 0, 512, 128}, {256, 128, 512, 256}, {0, 256, 256, 512}, {256, 0, 384, 128}};
static const uint8_t s_recipe7Offsets[] = {0, 0, 1, 4, 6, 7, 8, 9, 9};
static const CompositeRect s_recipe8Rects[] = {{384, 448, 512, 512}, {256, 384, 384, 512}, {256, 256, 512, 384}, {384, 384, 512, 448}, {0, 0, 256, 256}, {256, 0, 384, 128}, {256, 128, 512, 256}, {384, 0, 512, 128}, {0, 256, 256, 384}, {0, 384, 256, 512}};
static const uint8_t s_recipe8Offsets[] = {0, 1, 2, 4, 7, 8, 9, 10, 10};
static const CompositeRect s_recipe9Rects[] = {{256, 384, 384, 512}, {256, 256, 512, 384}, {384, 384, 512, 512}, {0, 0, 256, 256}, {256, 0, 384, 128}, {256, 128, 512, 256}, {384, 0, 512, 128}, {0, 256, 256, 384}, {0, 384, 256, 512}};
// Compared with recipe 8, component 2 takes over component 0's area by a taller rectangle: 384 to
// 448 and 448 to 512 become 384 to 512.
static const uint8_t s_recipe9Offsets[] = {0, 0, 1, 3, 6, 7, 8, 9, 9};
static const CompositeRect s_recipe10Rects[] = {{384, 448, 512, 512}, {256, 384, 384, 512}, {256, 256, 512, 384}, {384, 384, 512, 448}, {0, 0, 256, 256}, {256, 0, 384, 128}, {0, 256, 256, 384}, {384, 0, 512, 128}, {256, 128, 512, 256}, {0, 384, 256, 512}};
static const uint8_t s_recipe10Offsets[] = {0, 1, 2, 4, 6, 7, 9, 10, 10};
static const CompositeRect s_recipe11Rects[] = {{256, 384, 384, 512}, {256, 256, 512, 384}, {384, 384, 512, 512}, {0, 0, 256, 256}, {256, 0, 384, 128}, {0, 256, 256, 384}, {384, 0, 512, 128}, {256, 128, 512, 256}, {0, 384, 256, 512}};
static const uint8_t s_recipe11Offsets[] = {0, 0, 1, 3, 5, 6, 8, 9, 9};
static const CompositeRect s_recipe12Rects[] = {{384, 448, 512, 512}, {256, 448, 384, 512}, {256, 256, 512, 384}, {256, 384, 512, 448}, {0, 0, 256, 256}, {256, 0, 512, 128}, {0, 256, 256, 512}, {256, 128, 512, 256}};
static const uint8_t s_recipe12Offsets[] = {0, 1, 2, 4, 5, 6, 7, 8, 8};
static const CompositeRect s_recipe13Rects[] = {{256, 448, 384, 512}, {256, 256, 512, 384}, {256, 384, 512, 448}, {384, 448, 512, 512}, {0, 0, 256, 256}, {256, 0, 512, 128}, {0, 256, 256, 512}, {256, 128, 512, 256}};
static const uint8_t s_recipe13Offsets[] = {0, 0, 1, 4, 5, 6, 7, 8, 8};
static const CompositeRect s_recipe14Rects[] = {{384, 448, 512, 512}, {256, 256, 512, 384}, {256, 384, 512, 448}, {256, 448, 384, 512}, {0, 0, 256, 128}, {256, 0, 384, 128}, {256, 128, 512, 256}, {0, 128, 256, 256}, {0, 256, 256, 512}, {384, 0, 512, 128}};
// Component 1 is empty, and its usual corner {256, 448, 384, 512} belongs to component 2.
static const uint8_t s_recipe14Offsets[] = {0, 1, 1, 4, 6, 7, 9, 10, 10};
static const CompositeRect s_recipe15Rects[] = {{256, 256, 512, 512}, {0, 0, 256, 128}, {256, 0, 384, 128}, {256, 128, 512, 256}, {0, 128, 256, 256}, {0, 256, 256, 512}, {384, 0, 512, 128}};
// Components 0 and 1 are both empty, and component 2 covers the whole lower right quarter with one
// rectangle.
static const uint8_t s_recipe15Offsets[] = {0, 0, 0, 1, 3, 4, 6, 7, 7};
static const CompositeRect s_recipe16Rects[] = {{0, 0, 256, 128}};
// For blit id 2: only component 7 draws, over the full 256 by 128 texture.
static const uint8_t s_recipe16Offsets[] = {0, 0, 0, 0, 0, 0, 0, 0, 1};
static const CompositeRect s_recipe17Rects[] = {{0, 0, 0, 0}};
// For the unused blit ids. Component 7 still reports one rectangle, but of zero area.
static const uint8_t s_recipe17Offsets[] = {0, 0, 0, 0, 0, 0, 0, 0, 1};
// Entry 0 only makes the numbers start at 1. s_recipeOf must not name it, as the lookup would read
// through its null offsets.
static const CompositeRecipe s_recipes[] = {
    {nullptr, nullptr},
    {s_recipe1Rects, s_recipe1Offsets},
    {s_recipe2Rects, s_recipe2Offsets},
    {s_recipe3Rects, s_recipe3Offsets},
    {s_recipe4Rects, s_recipe4Offsets},
    {s_recipe5Rects, s_recipe5Offsets},
    {s_recipe6Rects, s_recipe6Offsets},
    {s_recipe7Rects, s_recipe7Offsets},
    {s_recipe8Rects, s_recipe8Offsets},
    {s_recipe9Rects, s_recipe9Offsets},
    {s_recipe10Rects, s_recipe10Offsets},
    {s_recipe11Rects, s_recipe11Offsets},
    {s_recipe12Rects, s_recipe12Offsets},
    {s_recipe13Rects, s_recipe13Offsets},
    {s_recipe14Rects, s_recipe14Offsets},
    {s_recipe15Rects, s_recipe15Offsets},
    {s_recipe16Rects, s_recipe16Offsets},
    {s_recipe17Rects, s_recipe17Offsets},
};

// Recipe number of each (profession, sex, blit id): profession * 12 + sex * 6 + blit id.
#define PROFESSION_RECIPES(blit0, body0, body1) blit0, body0, 16, 17, 17, 17, blit0, body1, 16, 17, 17, 17
// Both sexes share the blit 0 recipe and may differ in the body recipe. Profession 3, sex 1, blit
// id 1 is entry 3 * 12 + 6 + 1 = 43, recipe 7.
static const uint8_t s_recipeOf[] = {
    PROFESSION_RECIPES(1, 4, 5),    // 0
    PROFESSION_RECIPES(1, 4, 5),    // 1
    PROFESSION_RECIPES(1, 4, 5),    // 2
    PROFESSION_RECIPES(1, 6, 7),    // 3
    PROFESSION_RECIPES(1, 5, 5),    // 4
    PROFESSION_RECIPES(2, 8, 9),    // 5
    PROFESSION_RECIPES(2, 4, 5),    // 6
    PROFESSION_RECIPES(3, 10, 11),  // 7
    PROFESSION_RECIPES(1, 12, 13),  // 8
    PROFESSION_RECIPES(1, 4, 5),    // 9
    PROFESSION_RECIPES(1, 14, 15),  // 10
};
// Checks the total size only; the factors 12 and 6 in the lookup are literals and must follow if
// the number of sexes or blit ids changes.
static_assert(arrsize(s_recipeOf) == CHAR_PROFESSIONS * CHAR_APPEARANCE_SEXES * MODEL_NUM_TEX_BLITIDS, "recipes");

const CompositeRect* ConstCompositeGetRecipe(unsigned profession, unsigned sex, unsigned blitId, unsigned component,
                                             unsigned* count) {
    // The indexes are checked first but acted on only after *count is cleared, so a caller with a
    // bad index still reads a count of 0.
    bool valid = CONST_CHECK(profession < CHAR_PROFESSIONS) && CONST_CHECK(sex < CHAR_APPEARANCE_SEXES) &&
                 CONST_CHECK(blitId < MODEL_NUM_TEX_BLITIDS) && CONST_CHECK(component < COMPOSITE_COMPONENTS);
    if (!CONST_CHECK(count))
        return nullptr;
    *count = 0;
    if (!valid)
        return nullptr;
    const CompositeRecipe& recipe = s_recipes[s_recipeOf[profession * 12 + sex * 6 + blitId]];
    *count = recipe.offsets[component + 1] - recipe.offsets[component];
    // A component without rectangles gives a count of 0 but a pointer that is not null, possibly
    // one past the end of the array. Callers must go by the count.
    return recipe.rects + recipe.offsets[component];
}

unsigned ConstCompositeGetComponent(unsigned type) {
    // The failure value is the same as the table's own "no component". It must not be passed on to
    // ConstCompositeGetRecipe, whose check rejects it.
    return CONST_CHECK(type < arrsize(s_components)) ? s_components[type] : COMPOSITE_COMPONENTS;
}

CompositeDims ConstCompositeGetDims(unsigned blitId) {
    // A bad id and an unused one look alike to the caller: both give 0 by 0.
    return CONST_CHECK(blitId < arrsize(s_dims)) ? s_dims[blitId] : CompositeDims{0, 0};
}

unsigned ConstCompositeGetFormat(unsigned blitId) {
    return CONST_CHECK(blitId < arrsize(s_format)) ? s_format[blitId] : FORMAT_NONE;
}
