// Composite recipes, costumes, auras, effects, glows, markers, trails, music.
#include "consttest.h"
#include "vx/const/tool/constcomposite.h"

using ConstComposite = ConstChecks;

// Checks composite recipes, costume parts and the effect, glow, marker, trail and music tables
// against known rows. A recipe is a counted list of rectangles chosen by profession, sex, blit and
// component; Recipe copies it into nested vectors so that whole lists compare in one EXPECT_EQ.
// Costume lookups run both ways, from set to part and from part to set, and the tests hold the two
// directions against each other. Indices past a table are expected to be reported, in many cases
// with a fixed fallback as the result.
static std::vector<std::vector<int>> Recipe(unsigned profession, unsigned sex, unsigned blit, unsigned component) {
    // Seeded with 99 so that a call that does not set it cannot pass for an empty recipe.
    unsigned count = 99;
    const CompositeRect* rects = ConstCompositeGetRecipe(profession, sex, blit, component, &count);
    std::vector<std::vector<int>> out;
    for (unsigned i = 0; i < count; ++i)
        out.push_back({rects[i].x0, rects[i].y0, rects[i].x1, rects[i].y1});
    return out;
}

using Rects = std::vector<std::vector<int>>;

TEST_F(ConstComposite, Recipes) {
    EXPECT_EQ(Recipe(10, 1, 1, 0), Rects{});
    EXPECT_EQ(Recipe(10, 0, 1, 5), (Rects{{0, 128, 256, 256}, {0, 256, 256, 512}}));
    for (unsigned p = 0; p < CHAR_PROFESSIONS; ++p) {
        for (unsigned sex = 0; sex < 2; ++sex) {
            EXPECT_EQ(Recipe(p, sex, 2, 7), (Rects{{0, 0, 256, 128}}));
            // Blits 3 to 5 hold one rectangle of zero area, not an empty list. The bounds test
            // below therefore stops at blit 2, as its strict r[0] < r[2] would fail on them.
            for (unsigned blit = 3; blit < 6; ++blit)
                EXPECT_EQ(Recipe(p, sex, blit, 7), (Rects{{0, 0, 0, 0}}));
            // Every rectangle lies inside its combined texture.
            for (unsigned blit = 0; blit < 3; ++blit) {
                CompositeDims dims = ConstCompositeGetDims(blit);
                for (unsigned c = 0; c < COMPOSITE_COMPONENTS; ++c)
                    for (auto& r : Recipe(p, sex, blit, c))
                        EXPECT_TRUE(r[0] < r[2] && r[1] < r[3] && r[2] <= (int)dims.width && r[3] <= (int)dims.height)
                            << p << " " << sex << " " << blit << " " << c;
            }
        }
    }
    // Recipe 6 (profession 3, sex 0) against recipe 7 (sex 1): c0 and c2 differ.
    EXPECT_EQ(Recipe(3, 0, 1, 0), (Rects{{384, 448, 512, 512}}));
    // The rectangle that sex 0 has in component 0, {384, 448, 512, 512}, belongs to component 2
    // for sex 1, where it ends the list checked next.
    EXPECT_EQ(Recipe(3, 1, 1, 0), Rects{});
    EXPECT_EQ(Recipe(3, 1, 1, 2), (Rects{{256, 256, 512, 384}, {256, 384, 512, 448}, {384, 448, 512, 512}}));
    EXPECT_EQ(Recipe(3, 0, 1, 6), (Rects{{256, 0, 384, 128}}));
    EXPECT_EQ(Recipe(5, 0, 1, 3), (Rects{{0, 0, 256, 256}, {256, 0, 384, 128}, {256, 128, 512, 256}}));
    EXPECT_EQ(Recipe(7, 1, 0, 5), (Rects{{0, 128, 256, 256}}));  // recipe 3
    EXPECT_EQ(Recipe(6, 0, 0, 3), (Rects{{256, 0, 512, 256}}));  // recipe 2

    unsigned count = 5;
    EXPECT_CHECKS(EXPECT_EQ(ConstCompositeGetRecipe(11, 0, 0, 0, &count), nullptr), "profession < CHAR_PROFESSIONS");
    // A refused call also clears count, here from 5 to 0, so a caller that loops over it reads
    // nothing through the null pointer.
    EXPECT_EQ(count, 0u);
    EXPECT_CHECKS(ConstCompositeGetRecipe(0, 2, 0, 0, &count), "sex < CHAR_APPEARANCE_SEXES");
    EXPECT_CHECKS(ConstCompositeGetRecipe(0, 0, 6, 0, &count), "blitId < MODEL_NUM_TEX_BLITIDS");
    EXPECT_CHECKS(ConstCompositeGetRecipe(0, 0, 0, 8, &count), "component < COMPOSITE_COMPONENTS");
    EXPECT_CHECKS(ConstCompositeGetRecipe(0, 0, 0, 0, nullptr), "count");
}

TEST_F(ConstComposite, ComponentsDimsFormats) {
    const unsigned components[] = {8, 8, 8, 3, 6, 4, 5, 7, 7, 7, 0, 0, 2, 2, 6, 3, 4, 2, 5, 1};
    for (unsigned t = 0; t < 20; ++t)
        EXPECT_EQ(ConstCompositeGetComponent(t), components[t]);
    // The fallback of 8 is one past the last component, a value that ConstCompositeGetRecipe
    // itself refuses.
    EXPECT_CHECKS(EXPECT_EQ(ConstCompositeGetComponent(20), 8u), "type < arrsize(s_components)");
    EXPECT_EQ(ConstCompositeGetDims(1).height, 512u);
    EXPECT_EQ(ConstCompositeGetDims(2).width, 256u);
    EXPECT_EQ(ConstCompositeGetFormat(0), 15u);  // DXT1
    EXPECT_EQ(ConstCompositeGetFormat(2), 19u);  // DXT5
    EXPECT_EQ(ConstCompositeGetFormat(5), 23u);  // none
    EXPECT_CHECKS(ConstCompositeGetDims(6), "blitId < arrsize(s_dims)");
    EXPECT_CHECKS(ConstCompositeGetFormat(6), "blitId < arrsize(s_format)");
}

TEST_F(ConstComposite, Costumes) {
    const uint32_t body1[2][4] = {{2532, 2535, 2534, 2533}, {2544, 2547, 2546, 2545}};
    for (unsigned p = 0; p < 2; ++p)
        for (unsigned slot = 0; slot < 4; ++slot)
            EXPECT_EQ(ConstCostumeGetBodyPart(1, slot, p), body1[p][slot]);
    // The models step by 12 up to 2591 and then go on with 2627, 2639, 2603 and 2615, so a model
    // cannot be computed from the profession.
    const uint32_t hat1[] = {2531, 2543, 2555, 2567, 2579, 2591, 2627, 2639, 2603, 2615};
    for (unsigned p = 0; p < 10; ++p)
        EXPECT_EQ(ConstCostumeGetHatModel(1, p), hat1[p]);
    EXPECT_EQ(ConstCostumeFindBody(2533, 0), 1u);
    EXPECT_EQ(ConstCostumeFindBody(2532, 0), 0u);  // only slot 3 is searched
    EXPECT_EQ(ConstCostumeFindBody(0, 0), 0u);     // not the empty sets 22 and 23
    EXPECT_EQ(ConstCostumeFindHat(2543, 1), 1u);
    EXPECT_EQ(ConstCostumeFindHat(1, 0), 0u);
    EXPECT_EQ(ConstCostumeGetHat(12), 41u);
    EXPECT_EQ(ConstCostumeGetHat(49), 43u);
    // Hat 13 and body 21 answer with CONST_AURAS, the value a refused body set also gives; the 0
    // of set 22 is an ordinary answer with no check expected.
    EXPECT_EQ(ConstCostumeGetHat(13), CONST_AURAS);
    EXPECT_EQ(ConstCostumeGetBody(22), 0u);
    EXPECT_EQ(ConstCostumeGetBody(21), CONST_AURAS);
    EXPECT_EQ(ConstCostumeGetBodyPart(23, 3, 9), 0u);
    // Sets 22 and 23 are left out because their parts are 0, and a search for 0 finds no set. For
    // the others, the slot 3 part must be unique within a profession, or the search could return a
    // different set.
    for (unsigned set = 1; set <= 21; ++set)
        for (unsigned p = 0; p < 10; ++p)
            EXPECT_EQ(ConstCostumeFindBody(ConstCostumeGetBodyPart(set, 3, p), p), set);

    // Set numbers start at 1. Set 0 is caught by the same comparison because 0 - 1 wraps round to
    // the largest unsigned value.
    EXPECT_CHECKS(EXPECT_EQ(ConstCostumeGetBody(0), CONST_AURAS), "set - 1 < COSTUME_BODY_COUNT");
    EXPECT_CHECKS(ConstCostumeGetHat(60), "set - 1 < COSTUME_HAT_COUNT");
    EXPECT_CHECKS(ConstCostumeGetBodyPart(1, 4, 0), "slot < 4");
    // Profession index 10 lies outside the ten columns: refused, not read.
    EXPECT_CHECKS(EXPECT_EQ(ConstCostumeGetBodyPart(1, 0, 10), 0u), "profession < COSTUME_PROFESSIONS");
    EXPECT_CHECKS(EXPECT_EQ(ConstCostumeGetHatModel(59, 10), 0u), "profession < COSTUME_PROFESSIONS");
    EXPECT_CHECKS(EXPECT_EQ(ConstCostumeFindBody(2533, 10), 0u), "profession < COSTUME_PROFESSIONS");
    EXPECT_CHECKS(EXPECT_EQ(ConstCostumeFindHat(2531, 10), 0u), "profession < COSTUME_PROFESSIONS");
}

TEST_F(ConstComposite, AurasEffectsGlowsMarkersTrailsMusic) {
    EXPECT_EQ(ConstAuraGet(0)->modelFile, 281627u);
    EXPECT_EQ(ConstAuraGet(42)->modelFile, 368336u);
    EXPECT_CHECKS(EXPECT_EQ(ConstAuraGet(44), nullptr), "index < arrsize(s_aura)");
    EXPECT_EQ(ConstEffectGet(184)->file, 47251u);
    EXPECT_EQ(ConstEffectGet(184)->altFile, 32051u);
    EXPECT_EQ(ConstEffectGet(885)->altFile, 47711u);
    // An effect's id is not its index: index 2036 holds id 2077, and 2077 used as an index is
    // refused below.
    EXPECT_EQ(ConstEffectGet(2036)->id, 2077u);
    EXPECT_EQ(ConstEffectGet(2036)->file, 0u);
    unsigned alternatives = 0;
    for (unsigned e = 0; e < CONST_EFFECTS; ++e)
        alternatives += ConstEffectGet(e)->altFile != 0;
    EXPECT_EQ(alternatives, 6u);
    EXPECT_CHECKS(EXPECT_EQ(ConstEffectGet(2077), nullptr), "index < arrsize(s_effect)");
    EXPECT_EQ(ConstGlowGet(6)->color[2], 233);
    EXPECT_CHECKS(ConstGlowGet(11), "index < arrsize(s_glow)");
    EXPECT_EQ(ConstNpcBangGet(7)->file80, 333487u);
    EXPECT_CHECKS(ConstNpcBangGet(8), "index < arrsize(s_npcBang)");
    EXPECT_EQ(ConstStreakGetClass(9)->hue, -120);
    EXPECT_EQ(ConstStreakGetClass(7)->textureFile, 85014u);
    EXPECT_FLOAT_EQ(ConstStreakGetClass(10)->time, 0.5f);
    EXPECT_EQ(ConstStreakGetClass(0)->count, 0u);
    EXPECT_CHECKS(ConstStreakGetClass(12), "index < arrsize(s_streakClass)");
    uint32_t state = 9, track = 9;
    ConstMusicGet(0, &state, &track);
    EXPECT_EQ(state, 4u);
    EXPECT_EQ(track, 0x3060A72Du);
    ConstMusicGet(22, &state, &track);
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(track, 0x3000074Bu);
    ConstMusicGet(23, &state, &track);
    EXPECT_EQ(track, 0u);
}
