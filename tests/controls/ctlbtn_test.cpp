// The button: clicks by mouse and key, check boxes and radio groups, hot
// keys, flashing, and a parent that destroys it at every notification.
#include "ctlfixture.h"

#include "engine/controls/ctlbtn.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frameint.h"

namespace ctlbtn_test {

// Notes read as child id, notification, value. Here 6 is a click, 7 a box or radio button becoming
// checked and 8 one becoming clear; the value is 0 throughout.
class CtlBtnTest : public CtlTest {
protected:
    // A button of the style at (100, 100), 80 x 20, under a recording parent.
    FrameId Button(uint32_t style = 0, const wchar_t* label = nullptr) {
        // The parent is made once and kept, so later buttons of a test report into the same notes.
        if (!parent) {
            parent = Parent();
            RecordNotifications(parent);
        }
        FrameId b = Control(parent, CtlBtnProc, style, {100, 100}, {80, 20}, 1);
        if (label)
            CtlBtnSetText(b, label);
        Pass();
        return b;
    }
    // The button covers x 100 to 180 and y 100 to 120, so this point lies on it and the next one
    // well off it.
    static constexpr Vec2 INSIDE = {120, 110};
    static constexpr Vec2 OUTSIDE = {300, 300};
    FrameId parent = 0;
};

TEST_F(CtlBtnTest, AClickNeedsThePressAndTheReleaseInside) {
    FrameId b = Button();
    Press(INSIDE);
    EXPECT_EQ(CtlBtnIsPushed(b), 1u);
    // Leaving with the button held drops only the pushed look. The press itself lives on, which is
    // why coming back and releasing inside, as in the second round below, still counts as a click.
    MoveTo(OUTSIDE, 1);
    EXPECT_EQ(CtlBtnIsPushed(b), 0u);
    Release(OUTSIDE);
    EXPECT_EQ(TakeNotes(), "");
    Press(INSIDE);
    MoveTo(OUTSIDE, 1);
    MoveTo(INSIDE, 1);
    Release(INSIDE);
    EXPECT_EQ(TakeNotes(), "1:6:0");
    // A programmatic click while pushed does nothing.
    Press(INSIDE);
    CtlBtnClick(b);
    EXPECT_EQ(TakeNotes(), "");
    Release(INSIDE);
    EXPECT_EQ(TakeNotes(), "1:6:0");

    // With this style the press itself notifies, and the release that follows must not add a
    // second click.
    FrameId onPress = Control(parent, CtlBtnProc, CTL_BTN_STYLE_CLICK_ON_PRESS, {300, 100}, {80, 20}, 2);
    Pass();
    Press({320, 110});
    EXPECT_EQ(TakeNotes(), "2:6:0");
    Release({320, 110});
    EXPECT_EQ(TakeNotes(), "");
    (void)onPress;
}

TEST_F(CtlBtnTest, ADisabledButtonNeverNotifiesButLetsGoOfItsPushedLook) {
    // The styles and the label are chosen so that each key tried below would click an enabled
    // button: Space and Enter through the focus, Escape through its style, G through the
    // underscore.
    FrameId b = Button(CTL_STYLE_FOCUSABLE | CTL_BTN_STYLE_ESCAPE | CTL_BTN_STYLE_CHECKBOX, L"_Go");
    Press(INSIDE);
    FrameEnable(b, 0);
    MoveTo(OUTSIDE, 1);
    EXPECT_EQ(CtlBtnIsPushed(b), 0u);
    MoveTo(INSIDE, 1);
    EXPECT_EQ(CtlBtnIsPushed(b), 0u);  // not pushed again while disabled
    Release(INSIDE);
    Press(INSIDE);
    Release(INSIDE);
    FrameSetFocus(b);
    for (uint32_t key : {CTL_KEY_SPACE, CTL_KEY_ENTER, CTL_KEY_ESCAPE, (uint32_t)'G'})
        Key(key);
    CtlBtnClick(b);
    const uint32_t request[2] = {0, 1};
    int32_t reply = 0;
    // The request goes straight to the frame's object, so the disabled state has to hold on this
    // path too, not only in CtlBtnClick.
    FrameSendObj(FrameLookup(b), CTL_BTN_FRAME_MSG_REQUEST, request, &reply);
    EXPECT_EQ(TakeNotes(), "");
    EXPECT_EQ(CtlBtnIsChecked(b), 0u);
}

TEST_F(CtlBtnTest, OnlySpaceEnterAndItsOwnKeysClickAFocusedButton) {
    FrameId b = Button(CTL_STYLE_FOCUSABLE, L"_save");
    FrameSetFocus(b);
    struct Case {
        uint32_t key, mods, repeat;
        const char* notes;
    } cases[] = {
        {CTL_KEY_SPACE, 0, 0, "1:6:0"},      {CTL_KEY_ENTER, 0, 0, "1:6:0"},
        {CTL_KEY_PAD_ENTER, 0, 0, "1:6:0"},  {CTL_KEY_SPACE, 0, 1, ""},  // a held key repeats nothing
        {CTL_KEY_TAB, 0, 0, ""},             {(uint32_t)'A', 0, 0, ""},
        {CTL_KEY_ESCAPE, 0, 0, ""},          {(uint32_t)'S', 0, 0, "1:6:0"},  // its hot key
        {(uint32_t)'S', CTL_MOD_ALT, 0, "1:6:0"},
    };
    for (const Case& c : cases) {
        Key(c.key, c.mods, c.repeat);
        EXPECT_EQ(TakeNotes(), c.notes) << c.key << " " << c.mods << " " << c.repeat;
    }
}

TEST_F(CtlBtnTest, HotKeysFollowTheFirstUnderscore) {
    struct Case {
        const wchar_t* label;
        uint32_t       key;
    } cases[] = {{L"_s", 83}, {L"Open_", 0}, {L"_1st", 49}, {L"a_b_c", 'B'}, {L"_-x", 0}};
    // The key is the character right after the first underscore, in upper case. A trailing
    // underscore gives none, a_b_c gives B and not C, and in _-x the dash is no key and the search
    // does not go on to x.
    for (const Case& c : cases) {
        FrameId b = Button(0, c.label);
        // All four keys are tried on each label, so a button that answers to a wrong key fails as
        // well.
        for (uint32_t key : {(uint32_t)'S', (uint32_t)'1', (uint32_t)'B', (uint32_t)'X'}) {
            Key(key, CTL_MOD_ALT);
            EXPECT_EQ(TakeNotes(), key == c.key ? "1:6:0" : "") << (const char*)nullptr << key;
        }
        // A new label replaces the key.
        CtlBtnSetText(b, L"none");
        if (c.key) {
            Key(c.key, CTL_MOD_ALT);
            EXPECT_EQ(TakeNotes(), "");
        }
        // The next round makes its button at the same place with the same child id, so this one
        // must be gone or both could answer.
        FrameDestroy(b);
    }
}

TEST_F(CtlBtnTest, CheckBoxesToggleAndRadioGroupsEndAtTheirBounds) {
    FrameId box = Button(CTL_BTN_STYLE_CHECKBOX);
    CtlBtnClick(box);
    CtlBtnClick(box);
    // The change of state is reported before the click: 7 then 6 when the box becomes checked, 8
    // then 6 when it becomes clear.
    EXPECT_EQ(TakeNotes(), "1:7:0 1:6:0 1:8:0 1:6:0");
    CtlBtnSetChecked(box, false);  // already clear: nothing
    EXPECT_EQ(TakeNotes(), "");
    FrameDestroy(box);

    // r1 r2 | r3 (starts a group) r4, plain, r5: a click on r2 clears r1 only.
    const uint32_t radio = CTL_BTN_STYLE_RADIO;
    FrameId r[6];
    const uint32_t styles[6] = {radio, radio, radio | CTL_BTN_STYLE_GROUP, radio, 0, radio};
    for (int i = 0; i < 6; ++i) {
        // Child ids are 10 plus the index, so r[1] reports as 11 and r[3] as 13. Index 4 is the
        // plain frame that separates r[5] from the group before it.
        r[i] = Control(parent, i == 4 ? FrameSpyLone : CtlBtnProc, styles[i], {10.0f + 90 * i, 10}, {80, 20}, 10 + i);
        // Setting the state from code neither notifies nor clears the rest of the group: no 7
        // shows up in the notes below, and r[2] is still checked after r[3] was set.
        if (i != 4)
            CtlBtnSetChecked(r[i], true);
    }
    CtlBtnClick(r[1]);  // already checked: no 7, the others of its group cleared, then 6
    EXPECT_EQ(TakeNotes(), "11:6:0");
    EXPECT_EQ(CtlBtnIsChecked(r[0]), 0u);
    EXPECT_EQ(CtlBtnIsChecked(r[1]), 1u);
    EXPECT_EQ(CtlBtnIsChecked(r[2]), 1u);
    CtlBtnSetChecked(r[3], false);
    CtlBtnClick(r[3]);
    // r[3] was cleared first, so this click does change it and reports 7 before 6. Clearing r[2]
    // as a consequence sends no 8.
    EXPECT_EQ(TakeNotes(), "13:7:0 13:6:0");
    EXPECT_EQ(CtlBtnIsChecked(r[2]), 0u);  // backwards to the group's start
    EXPECT_EQ(CtlBtnIsChecked(r[5]), 1u);  // past a frame that is no button
    EXPECT_EQ(CtlBtnIsChecked(r[1]), 1u);
}

TEST_F(CtlBtnTest, FlashingHidesTheLabelEveryOtherPeriodAndStopsVisible) {
    FrameId b = Button(0, L"Go");
    // Each look at the label runs a pass of its own first, so a change made just before it is
    // already drawn.
    auto labelShown = [&] {
        Pass();
        return Layer(b, FRAME_LAYER_TEXT).Count() > 0;
    };
    EXPECT_TRUE(labelShown());
    const float period = 0.5f;
    CtlBtnSetFlash(b, &period);
    EXPECT_FALSE(labelShown());  // the phase turns at once
    Pass(300);
    EXPECT_FALSE(labelShown());
    Pass(300);  // 0.5 s have passed
    EXPECT_TRUE(labelShown());
    // With a period of 0.5 s the label is hidden up to 0.5 s, shown up to 1.0 s and then hidden
    // again; the passes so far add up to 1.1 s.
    Pass(500);
    EXPECT_FALSE(labelShown());
    CtlBtnSetFlash(b, nullptr);  // stopped while hidden: shown again
    EXPECT_TRUE(labelShown());
    // Two full periods go by, so a flash that was still running would have hidden the label again
    // or be about to.
    Pass(1000);
    EXPECT_TRUE(labelShown());
}

// Every notification's receiver destroys the button: nothing of it is touched afterwards.
TEST_F(CtlBtnTest, AParentMayDestroyTheButtonAtEveryNotification) {
    // Each step reaches its first notification by a different route. For check boxes and radio
    // buttons that is the 7, so the button is already gone when the 6 would be due.
    struct Step {
        uint32_t style;
        std::function<void(FrameId)> act;
    };
    const std::vector<Step> steps = {
        {0, [](FrameId b) { CtlBtnClick(b); }},
        {CTL_BTN_STYLE_CHECKBOX, [](FrameId b) { CtlBtnClick(b); }},
        {CTL_BTN_STYLE_RADIO, [](FrameId b) { CtlBtnClick(b); }},
        {0, [](FrameId) { Press(INSIDE); Release(INSIDE); }},
        {CTL_BTN_STYLE_CLICK_ON_PRESS, [](FrameId) { Press(INSIDE); }},
        {CTL_BTN_STYLE_ESCAPE, [](FrameId) { Key(CTL_KEY_ESCAPE); }},
        {CTL_STYLE_FOCUSABLE, [](FrameId b) { FrameSetFocus(b); Key(CTL_KEY_SPACE); }},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        FrameId b = Button(steps[i].style);
        int destroyed = 0;
        // The reaction holds a reference to this round's counter, so it has to be removed before
        // the round ends. Notifications below FRAME_NOTIFY_EX are let through without destroying
        // anything.
        spy.On(parent, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr*, const void* payload, void*) {
            const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
            if (n->notifyId >= FRAME_NOTIFY_EX && FrameIsValid(n->frameId)) {
                FrameDestroy(n->frameId);
                ++destroyed;
            }
        }, -1);
        steps[i].act(b);
        EXPECT_EQ(destroyed, 1) << i;
        EXPECT_FALSE(FrameIsValid(b)) << i;
        // Some steps leave the mouse button down. Releasing, moving and running a pass now sends
        // further input and drawing through the frames after the button is gone.
        Release(INSIDE);
        MoveTo(OUTSIDE);
        Pass();
        spy.ClearReactions();
    }
    spy.ClearReactions();
    notes.clear();
}

}  // namespace ctlbtn_test
