// The default control and dialog procedures: Tab order, focus on clicks and
// activation, enabling, the background element and the instance template.
#include "ctlfixture.h"

#include "engine/controls/ctlbtn.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frdraw.h"

namespace ctldef_test {

class CtlDefTest : public CtlTest {
protected:
    // A dialog with: a; a focusable container c holding c1 and c2; d
    // (disabled); h (hidden); n (not focusable); p (a popup child); e.
    void Build() {
        dlg = Parent({100, 100}, {600, 400});
        FrameAddClass(dlg, CtlDefDlgProc, 0);
        const uint32_t f = CTL_STYLE_FOCUSABLE;
        a = Control(dlg, CtlBtnProc, f, {0, 0}, {50, 20}, 1);
        c = Control(dlg, CtlBtnProc, f, {0, 30}, {200, 60}, 2);
        c1 = Control(c, CtlBtnProc, f, {0, 0}, {50, 20}, 21);
        c2 = Control(c, CtlBtnProc, f, {60, 0}, {50, 20}, 22);
        d = Control(dlg, CtlBtnProc, f | FRAME_STYLE_DISABLED, {0, 100}, {50, 20}, 3);
        h = Control(dlg, CtlBtnProc, f | FRAME_STYLE_HIDDEN, {0, 130}, {50, 20}, 4);
        n = Control(dlg, CtlBtnProc, 0, {0, 160}, {50, 20}, 5);
        p = Control(dlg, CtlBtnProc, f | FRAME_STYLE_POPUP, {0, 190}, {50, 20}, 6);
        e = Control(dlg, CtlBtnProc, f, {0, 220}, {50, 20}, 7);
        Pass();
    }
    std::string Name(FrameId f) {
        const std::pair<FrameId, const char*> names[] = {{a, "a"},   {c, "c"}, {c1, "c1"}, {c2, "c2"}, {d, "d"},
                                                         {h, "h"},   {n, "n"}, {p, "p"},   {e, "e"},   {dlg, "dlg"}};
        for (auto& pair : names)
            if (pair.first == f)
                return pair.second;
        return f ? "?" : "none";
    }
    // The focus after each of `count` Tabs with the modifiers.
    std::string Tabs(unsigned count, uint32_t mods) {
        std::string out;
        for (unsigned i = 0; i < count; ++i) {
            Key(CTL_KEY_TAB, mods);
            out += (i ? " " : "") + Name(FrameGetFocus());
        }
        return out;
    }
    FrameId dlg = 0, a = 0, c = 0, c1 = 0, c2 = 0, d = 0, h = 0, n = 0, p = 0, e = 0;
};

TEST_F(CtlDefTest, TabWalksChildrenBeforeTheirContainerAndWrapsInsideTheDialog) {
    Build();
    FrameSetFocus(a);
    EXPECT_EQ(Tabs(7, 0), "c1 c2 c p e a c1");
    FrameSetFocus(a);
    EXPECT_EQ(Tabs(7, CTL_MOD_SHIFT), "e p c2 c1 c a e");
    // Any other modifier leaves the focus where it is.
    FrameSetFocus(c1);
    for (uint32_t mods : {CTL_MOD_CTRL, CTL_MOD_ALT, CTL_MOD_SHIFT | CTL_MOD_CTRL, CTL_MOD_SHIFT | CTL_MOD_ALT})
        EXPECT_EQ(Tabs(1, mods), "c1") << mods;
    // A parent disabled below the popup hides its children from the walk.
    FrameEnable(c, 0);
    FrameSetFocus(a);
    EXPECT_EQ(Tabs(2, 0), "p e");
}

TEST_F(CtlDefTest, TabOutsideADialogOrWithOneControlChangesNothing) {
    FrameId plain = Parent({100, 100}, {300, 300});
    FrameId only = Control(plain, CtlBtnProc, CTL_STYLE_FOCUSABLE, {0, 0}, {50, 20});
    Control(plain, CtlBtnProc, CTL_STYLE_FOCUSABLE, {0, 40}, {50, 20});
    FrameSetFocus(only);
    Key(CTL_KEY_TAB);
    EXPECT_EQ(FrameGetFocus(), only);

    FrameId lone = Parent({500, 100}, {300, 300});
    FrameAddClass(lone, CtlDefDlgProc, 0);
    FrameId single = Control(lone, CtlBtnProc, CTL_STYLE_FOCUSABLE, {0, 0}, {50, 20});
    FrameSetFocus(single);
    Key(CTL_KEY_TAB);
    Key(CTL_KEY_TAB, CTL_MOD_SHIFT);
    EXPECT_EQ(FrameGetFocus(), single);
}

TEST_F(CtlDefTest, ClicksActivationAndFocusOfTheDialog) {
    Build();
    FrameSetFocus(0);
    FrameSetMouseFlags(dlg, FRAME_MOUSE_BUTTON2, 0);
    // The right button on a focusable control (which takes only the left one)
    // reaches the dialog: its first control takes the focus, not the control.
    Press({100 + 10, 100 + 230}, 2);
    Release({100 + 10, 100 + 230}, 2);
    EXPECT_EQ(Name(FrameGetFocus()), "a");
    // The left button focuses the control itself.
    Press({100 + 10, 100 + 230});
    Release({100 + 10, 100 + 230});
    EXPECT_EQ(Name(FrameGetFocus()), "e");
    // Focusing the dialog hands the focus on; a dialog without controls keeps nobody focused.
    FrameSetFocus(dlg);
    EXPECT_EQ(Name(FrameGetFocus()), "a");
    FrameId empty = Parent({800, 600}, {100, 100});
    FrameAddClass(empty, CtlDefDlgProc, 0);
    FrameSetFocus(empty);
    EXPECT_EQ(FrameGetFocus(), 0u);
}

TEST_F(CtlDefTest, DisablingADialogReachesEveryDescendantButPopups) {
    Build();
    FrameEnable(dlg, 0);
    for (FrameId f : {a, c, c1, c2, d, h, n, e})
        EXPECT_FALSE(FrameIsEnabled(f)) << Name(f);
    EXPECT_TRUE(FrameIsEnabled(p));
    FrameEnable(dlg, 1);
    for (FrameId f : {a, c, c1, c2, d, h, n, e})
        EXPECT_TRUE(FrameIsEnabled(f)) << Name(f);
}

TEST_F(CtlDefTest, TheBackgroundElementOfAStockControlDrawsNothing) {
    FrameId parent = Parent();
    FrameId plain = Control(parent, CtlDefProc, 0, {100, 0}, {50, 20});
    Pass();
    EXPECT_EQ(FrameDrawElement(plain, FRAME_ELEMENT_BACKGROUND, 0, FrameRectF{0, 0, 50, 20}, 0, nullptr), 0);
    EXPECT_EQ(Layer(plain, 0).Count(), 0u);
}

}  // namespace ctldef_test
