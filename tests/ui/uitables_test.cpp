// The interface's fixed tables: the card mesh, the store colours, the feat
// index built at start-up, and the account window's control table with the
// walk that shows and hides its children.
#include "uiharness.h"

#include "engine/controls/ctlbtn.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/uiedittable.h"
#include "vx/ui/uitables.h"

#include <math.h>

namespace uitablestest {

// Counts and the two vertices the character creation's card choice relies
// on; every vertex inside the card's box and texture, every triangle a real
// one over vertices that exist.
TEST(UiTables, TheCardMesh) {
    const UiCardVertex* v = UiCardMeshGetVertices();
    const uint16_t* indices = UiCardMeshGetIndices();
    EXPECT_EQ(UI_CARD_FVF, GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TEXCOORD0);

    const float first[] = {0.0912f, -0.1933f, -0.0002f, 0, 0.2863f, -0.9581f, 0.6876f, 0.1030f};
    const float second[] = {-0.0913f, -0.1933f, -0.0002f, 0, 0.2863f, -0.9581f, 0.3123f, 0.1030f};
    for (unsigned i = 0; i < 2; ++i) {
        const float* want = i ? second : first;
        const UiCardVertex& got = v[i];
        const float values[] = {got.x, got.y, got.z, got.nx, got.ny, got.nz, got.u, got.v};
        for (unsigned k = 0; k < 8; ++k)
            EXPECT_EQ(values[k], want[k]) << i << " " << k;
        EXPECT_EQ(got.group, i ? 2u : 3u);
    }

    unsigned groups[UI_CARD_GROUPS] = {};
    for (uint32_t i = 0; i < UI_CARD_VERTICES; ++i) {
        ASSERT_LT(v[i].group, UI_CARD_GROUPS) << i;
        ++groups[v[i].group];
        for (float c : {v[i].x, v[i].y, v[i].z})
            EXPECT_LE(fabsf(c), 0.195f + 1e-6f) << i;
        for (float t : {v[i].u, v[i].v}) {
            EXPECT_GE(t, 0.0f) << i;
            EXPECT_LE(t, 1.0f) << i;
        }
        EXPECT_NEAR(v[i].nx * v[i].nx + v[i].ny * v[i].ny + v[i].nz * v[i].nz, 1.0f, 1e-3f) << i;
    }
    EXPECT_EQ(groups[0], 49u);
    EXPECT_EQ(groups[1], 49u);
    EXPECT_EQ(groups[2], 43u);
    EXPECT_EQ(groups[3], 43u);

    std::vector<unsigned> used(UI_CARD_VERTICES);
    for (uint32_t t = 0; t < UI_CARD_INDICES; t += 3) {
        const UiCardVertex* p[3];
        for (unsigned k = 0; k < 3; ++k) {
            ASSERT_LT(indices[t + k], UI_CARD_VERTICES) << t;
            ++used[indices[t + k]];
            p[k] = &v[indices[t + k]];
        }
        // The face's plane is leaning: measure the area across x and y.
        const float area = (p[1]->x - p[0]->x) * (p[2]->y - p[0]->y) - (p[2]->x - p[0]->x) * (p[1]->y - p[0]->y);
        EXPECT_GT(fabsf(area), 1e-5f) << t / 3;
    }
    for (uint32_t i = 0; i < UI_CARD_VERTICES; ++i)
        EXPECT_GT(used[i], 0u) << i;
}

TEST(UiTables, TheStoreColours) {
    const float want[UI_STORE_COLORS][4] = {{0, 4, 16, 97},  {4, 95, 66, 22}, {0, 42, 41, 71}, {0, 4, 16, 97},
                                            {0, 0, 51, 153}, {0, 37, 75, 43}, {0, 0, 51, 153}, {2, 60, 25, 39},
                                            {0, 77, 37, 26}, {1, 95, 66, 22}, {4, 37, 75, 43}};
    for (uint32_t state = 0; state < UI_STORE_COLORS; ++state) {
        const UiStoreColor* c = UiStoreColorGet(state);
        ASSERT_TRUE(c);
        EXPECT_EQ((float)c->kind, want[state][0]) << state;
        EXPECT_EQ(c->red, want[state][1]) << state;
        EXPECT_EQ(c->green, want[state][2]) << state;
        EXPECT_EQ(c->blue, want[state][3]) << state;
    }
    EXPECT_ASSERTION(UiStoreColorGet(UI_STORE_COLORS), "state < arrsize(s_storeColors)");
}

// The sets as the pages need them: every page offers Cancel or Back, never
// both, except the pages of no screen (0, 1, 12); the three rows at their
// codes.
TEST(UiTables, TheAccountWindowsStateSets) {
    EXPECT_EQ(UI_EDIT_CANCEL_STATES, 0x3FE000u);
    EXPECT_EQ(UI_EDIT_BACK_STATES, 0x000FFCu);
    EXPECT_EQ(UI_EDIT_BORDER_STATES, 0x3F8000u);
    EXPECT_EQ(UI_EDIT_CANCEL_STATES & UI_EDIT_BACK_STATES, 0u);
    for (unsigned state = 0; state < 22; ++state) {
        const bool offered = (UI_EDIT_CANCEL_STATES | UI_EDIT_BACK_STATES) & UiEditState(state);
        EXPECT_EQ(offered, state != 0 && state != 1 && state != 12) << state;
    }
    struct Row {
        int32_t        code;
        const wchar_t* name;
        FrameProc      proc;
        uint32_t       states;
        int32_t        layer;
        uint32_t       flags;
    };
    const Row rows[] = {{7, L"BtnCancel", UiBtnCancelProc, 0x3FE000, 1, 0},
                        {11, L"BtnPrev", UiBtnPrevProc, 0xFFC, 1, UI_EDIT_CONTROL_BACK},
                        {22, L"Border", ActEditBorderProc, 0x3F8000, 0, 0}};
    for (const Row& r : rows) {
        const UiEditControl* c = UiEditControlGet(r.code);
        ASSERT_TRUE(c);
        EXPECT_EQ(std::wstring(c->name), r.name);
        EXPECT_EQ(c->proc, r.proc);
        EXPECT_EQ(c->states, r.states);
        EXPECT_EQ(c->depthLayer, r.layer);
        EXPECT_EQ(c->flags, r.flags);
        EXPECT_EQ(c->panel, 0u);
    }
    EXPECT_ASSERTION(UiEditControlGet((int32_t)UI_EDIT_CONTROLS), "childCode < arrsize(s_editControls)");
}

class UiEditTableTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        window = Parent();
    }
    FrameId Child(int32_t code) const { return FrameGetChild(window, code); }
    bool Shown(int32_t code) const { return Child(code) && FrameIsVisible(Child(code)); }
    FrameId window = 0;
};

// Entering pages: children made at their first page and kept, shown or
// hidden by the sets, Back only with a back link, Cancel whatever the
// links; the lock disables every child and unlocks them again.
TEST_F(UiEditTableTest, EnteringAPageShowsItsChildren) {
    UiEditControlsApply(window, 16, true, true);
    EXPECT_TRUE(Shown(UI_EDIT_CHILD_CANCEL));
    EXPECT_TRUE(Shown(UI_EDIT_CHILD_BORDER));
    EXPECT_FALSE(Child(UI_EDIT_CHILD_BACK));
    const FrameId cancel = Child(UI_EDIT_CHILD_CANCEL), border = Child(UI_EDIT_CHILD_BORDER);
    EXPECT_TRUE(FrameHasClass(cancel, UiButtonProc));
    EXPECT_TRUE(FrameTestStyles(cancel, CTL_BTN_STYLE_ESCAPE | UI_BTN_STYLE_ART));
    EXPECT_TRUE(FrameHasClass(border, UiCtlPanelProc));
    EXPECT_EQ(Asked(), "24");

    UiEditControlsApply(window, 4, false, true);  // a web page: Back, nothing else
    EXPECT_FALSE(Shown(UI_EDIT_CHILD_CANCEL));
    EXPECT_FALSE(Shown(UI_EDIT_CHILD_BORDER));
    EXPECT_TRUE(Shown(UI_EDIT_CHILD_BACK));
    EXPECT_EQ(Asked(), "27");
    UiEditControlsApply(window, 3, true, false);  // no back link: Back hidden
    EXPECT_FALSE(Shown(UI_EDIT_CHILD_BACK));

    // Cancel shows on its pages whatever the links, as the same frame.
    for (bool links : {false, true}) {
        UiEditControlsApply(window, 13, links, links);
        EXPECT_TRUE(Shown(UI_EDIT_CHILD_CANCEL)) << links;
        EXPECT_TRUE(FrameIsEnabled(Child(UI_EDIT_CHILD_CANCEL))) << links;
    }
    EXPECT_EQ(Child(UI_EDIT_CHILD_CANCEL), cancel);
    EXPECT_EQ(Asked(), "31 | 97913") << "the reset page's own, made once";

    UiEditControlsEnable(window, false, true);
    EXPECT_FALSE(FrameIsEnabled(cancel));
    EXPECT_FALSE(FrameIsEnabled(border));
    UiEditControlsEnable(window, true, false);
    EXPECT_TRUE(FrameIsEnabled(cancel));
    EXPECT_TRUE(FrameIsEnabled(border));

    // The border lets the mouse through to what lies under it.
    UiEditControlsApply(window, 15, true, true);
    const FrameId under = Control(window, FrameDefProc, 0, {0, 0}, {1024, 768}, 30);
    FrameSetRect(border, {0, 0}, {1024, 768});
    FrameSetDepthLayer(under, -1);
    MoveTo({500, 400});
    Pass();
    EXPECT_EQ(FrameGetUnderMouse(), under);
}

}  // namespace uitablestest

namespace uitablestest {

using uih::UiStartTest;

// Built by the interface's start-up: the feats by value, the later of two
// equal rows first; the card mesh makes the geoset its screen draws.
TEST_F(UiStartTest, TheStartUpBuildsTheFeatIndexAndTheCardMeshIsAGeoset) {
    ASSERT_EQ(Start(), 1);
    const unsigned order[CONST_FEATS] = {0, 11, 2, 4, 1, 3, 5, 10, 9, 6, 7, 8, 12};
    for (unsigned i = 0; i < CONST_FEATS; ++i) {
        const FeatData* feat = UiFeatIndexGet(i);
        ASSERT_TRUE(feat) << i;
        EXPECT_EQ(feat, ConstFeatGet(order[i])) << i;
    }
    EXPECT_EQ(UiFeatIndexGet(0)->value, 3u);

    const HGrGeoset card = GrGeosetCreateEx(UI_CARD_VERTICES, UI_CARD_FVF, UiCardMeshGetVertices(), UI_CARD_INDICES,
                                            UiCardMeshGetIndices(), UI_CARD_GROUPS, nullptr, 0, nullptr, 0);
    EXPECT_TRUE(card);
    if (card)
        HandleClose(card);
    Stop();
}

}  // namespace uitablestest
