// The developer dialogs: the sound dialog's settings, their texts and the
// sound module's 3D settings they set, the category levels it shows and
// changes, one dialog at a time; the text dialog's descriptions and items.
#include "uiharness.h"

#include "base/rtl/log.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/sound/sndapi.h"
#include "vx/const/constsound.h"
#include "vx/pref/pref.h"
#include "vx/ui/dialog/dlgdev.h"

#include <math.h>

namespace {

// Runs the dialogs without their layout: sliders and texts are reached by child code, and a
// setting's value text sits at the slider's code plus one. Sound settings and category levels
// outlive a dialog, so the fixture puts them back after each test.
class UiDevDialogTest : public uih::UiWindowTest {
protected:
    void TearDown() override {
        DlgDevSoundResetForTest();
        for (unsigned k = 0; k < CONST_SOUND_CATEGORIES; ++k)
            ConstSoundCategorySetLevel(k, 0);
        UiWindowTest::TearDown();
    }
    // Does what a drag would: sets the slider's own value, then sends the changed notification
    // with the same number, so the slider and the dialog agree. The assertion leaves only this
    // helper, so a missing slider fails the test but does not stop it.
    static void Slide(FrameId parent, int32_t code, int32_t value) {
        const FrameId slider = FrameGetChild(parent, code);
        ASSERT_TRUE(slider) << code;
        CtlSliderSetValue(slider, value);
        FrameNotify(slider, CTL_SLIDER_NOTIFY_CHANGED, (uintptr_t)value, 0);
    }
    // The literal a value text shows.
    static std::string Shown(FrameId parent, int32_t code) {
        TArray<wchar_t> coded;
        // The text is read still coded, so expectations carry the wrapper as well as the literal,
        // as in 8(s1='90''). An empty array gives an empty string and its pointer is not used.
        CtlTextGetCodedText(FrameGetChild(parent, code), &coded);
        return coded.Count() ? game::CodedTree(coded.Ptr()) : "";
    }
};

TEST_F(UiDevDialogTest, TheSoundSettingsShowTheirValuesAndSetTheFallOff) {
    const FrameId dialog = FrameCreate(Parent(), 0, 16, DlgDevSoundProc, 0, nullptr);
    ASSERT_TRUE(dialog);
    // The defaults fit together: at 90 feet, a minimum of 27.00 is 30 % of the distance and a
    // maximum of 1080.00 is 1200 %.
    EXPECT_EQ(Shown(dialog, DLG_DEV_SOUND_FALLOFF + 1), "8(s1='1.00')");
    EXPECT_EQ(Shown(dialog, DLG_DEV_SOUND_DISTANCE + 1), "8(s1='90'')");
    EXPECT_EQ(Shown(dialog, DLG_DEV_SOUND_MIN_TEXT), "8(s1='DefMinDist: 27.00'')");
    EXPECT_EQ(Shown(dialog, DLG_DEV_SOUND_MAX_TEXT), "8(s1='DefMaxDist: 1080.00'')");

    // Both distance texts are products, so they must follow either slider. 50 % of the old 90 feet
    // would be 45; once the distance is 10, the minimum is 5.00 and the maximum 120.00 feet, which
    // is 1440 inches.
    Slide(dialog, DLG_DEV_SOUND_MIN, 50);
    Slide(dialog, DLG_DEV_SOUND_DISTANCE, 10);
    EXPECT_EQ(Shown(dialog, DLG_DEV_SOUND_MIN + 1), "8(s1='50%')");
    EXPECT_EQ(Shown(dialog, DLG_DEV_SOUND_MIN_TEXT), "8(s1='DefMinDist: 5.00'')");
    EXPECT_EQ(Shown(dialog, DLG_DEV_SOUND_MAX_TEXT), "8(s1='DefMaxDist: 120.00'')");
    // The default distance reaches the sound module in inches: 10 feet at 1200 %.
    EXPECT_FLOAT_EQ(SndGetMaxDistanceSq(), 1440.0f * 1440.0f);
    // The fall-off slider counts hundredths: 250 is shown as 2.50, while the settings keep the
    // whole number.
    Slide(dialog, DLG_DEV_SOUND_FALLOFF, 250);
    EXPECT_EQ(Shown(dialog, DLG_DEV_SOUND_FALLOFF + 1), "8(s1='2.50')");
    const DlgDevSoundSettings s = DlgDevSoundGetSettings();
    EXPECT_EQ(s.falloff, 250u);
    EXPECT_EQ(s.minPercent, 50u);
    EXPECT_EQ(s.distanceFeet, 10u);
    FrameDestroy(dialog);

    // The settings last while the program runs.
    const FrameId again = FrameCreate(Parent(), 0, 16, DlgDevSoundProc, 0, nullptr);
    // The second dialog starts from the stored 10 feet and 50 %, not from the defaults, hence 5.00
    // again.
    EXPECT_EQ(CtlSliderGetValue(FrameGetChild(again, DLG_DEV_SOUND_DISTANCE)), 10);
    EXPECT_EQ(Shown(again, DLG_DEV_SOUND_MIN_TEXT), "8(s1='DefMinDist: 5.00'')");
}

// Opening shows the levels as they are; a slider changes its category's level.
TEST_F(UiDevDialogTest, CategoryLevelsAreShownAsTheyAreAndFollowTheirSliders) {
    // Set before the dialog exists, so the slider can only have it from the sound tables.
    ConstSoundCategorySetLevel(2, -1200);
    const FrameId dialog = FrameCreate(Parent(), 0, 16, DlgDevSoundProc, 0, nullptr);
    ASSERT_TRUE(dialog);
    // Each category takes three child codes in a row, with the slider second and its value text
    // third. Category 2 therefore has its slider at first + 7 and its text at first + 8.
    const int32_t slider2 = DLG_DEV_SOUND_CATEGORY_FIRST + 1 + 3 * 2;
    EXPECT_EQ(CtlSliderGetValue(FrameGetChild(dialog, slider2)), -1200);
    EXPECT_EQ(Shown(dialog, slider2 + 1), "8(s1='-1200')");
    // Filling in the sliders while opening must not write a different level back.
    EXPECT_EQ(ConstSoundCategoryGetLevel(2), -1200);
    const int32_t last = DLG_DEV_SOUND_CATEGORY_FIRST + 1 + 3 * (CONST_SOUND_CATEGORIES - 1);
    EXPECT_TRUE(FrameGetChild(dialog, last + 1));
    Slide(dialog, last, -300);
    EXPECT_EQ(ConstSoundCategoryGetLevel(CONST_SOUND_CATEGORIES - 1), -300);
    EXPECT_EQ(Shown(dialog, last + 1), "8(s1='-300')");
}

TEST_F(UiDevDialogTest, ASecondSoundDialogIsRefusedWithALogLine) {
    const FrameId first = FrameCreate(Parent(), 0, 16, DlgDevSoundProc, 0, nullptr);
    LogQueueReader* log = LogQueueOpen(0);
    const FrameId second = FrameCreate(Parent(), 0, 16, DlgDevSoundProc, 0, nullptr);
    bool logged = false;
    unsigned severity;
    // Reads until the queue gives null, since other lines may stand before or after the refusal.
    while (const wchar_t* text = LogQueueRead(log, &severity))
        logged = logged || std::wstring(text).find(L"one is open already") != std::wstring::npos;
    LogQueueClose(log);
    EXPECT_TRUE(logged);
    EXPECT_TRUE(FrameGetChild(first, DLG_DEV_SOUND_FALLOFF));
    // The refused frame is told from the working one by its lack of controls, not by its id.
    EXPECT_FALSE(FrameGetChild(second, DLG_DEV_SOUND_FALLOFF));
    FrameDestroy(second);
    FrameDestroy(first);
    // Closing the earlier dialogs must free the single place, or this one would come up empty too.
    const FrameId third = FrameCreate(Parent(), 0, 16, DlgDevSoundProc, 0, nullptr);
    EXPECT_TRUE(FrameGetChild(third, DLG_DEV_SOUND_FALLOFF));
}

TEST_F(UiDevDialogTest, TextStyleDescriptions) {
    // The effects rows show how bits without a name are handled: 0x600 alone gives one "?" for
    // both its bits, so in 0x601 the name Bold belongs to bit 0x1. With no effects, a plain 0
    // stands without a list.
    const struct {
        unsigned    style;
        uint32_t    font, effects, red, green, blue;
        float       height;
        const wchar_t* text;
    } cases[] = {
        {0, 0, 0, 240, 240, 240, 14,
         L"    * Style: BODY (0)\n    * Font: BODY (0)\n    * Effects: 0\n"
         L"    * Color (RGB): 0xF0F0F0 (240, 240, 240)\n    * Height: 14.0\n\n"},
        {3, 0, 0x42, 255, 234, 184, 14.5f,
         L"    * Style: CONTROL (3)\n    * Font: BODY (0)\n    * Effects: 0x42 (Hotkey, Shadow Soft)\n"
         L"    * Color (RGB): 0xFFEAB8 (255, 234, 184)\n    * Height: 14.5\n\n"},
        // Small channels keep two digits each; unnamed bits show as "?".
        {13, 9, 0x601, 0, 10, 32, 20,
         L"    * Style: ? (13)\n    * Font: ? (9)\n    * Effects: 0x601 (Bold, ?)\n"
         L"    * Color (RGB): 0x000A20 (0, 10, 32)\n    * Height: 20.0\n\n"},
        {9, 6, 0x600, 235, 215, 160, 30,
         L"    * Style: BANNER_SUB (9)\n    * Font: BANNER_SUB (6)\n    * Effects: 0x600 (?)\n"
         L"    * Color (RGB): 0xEBD7A0 (235, 215, 160)\n    * Height: 30.0\n\n"},
    };
    for (const auto& c : cases) {
        wchar_t out[512];
        DlgDevTextDescribe(c.style, c.font, c.effects, c.red, c.green, c.blue, c.height, out, 512);
        EXPECT_EQ(std::wstring(out), std::wstring(c.text)) << c.style;
    }
    // A short buffer is cut, never overrun.
    wchar_t small[24];
    // The first line is 22 characters, so with its terminator it fills the 23 allowed exactly. The
    // mark in the 24th place shows any write past the limit.
    small[23] = L'#';
    DlgDevTextDescribe(0, 0, 0, 0, 0, 0, 0, small, 23);
    EXPECT_EQ(std::wstring(small), std::wstring(L"    * Style: BODY (0)\n"));
    EXPECT_EQ(small[23], L'#');
}

TEST_F(UiDevDialogTest, TheTextDialogListsEveryStyleAndColour) {
    PrefResetForTest();
    PrefInitialize();  // the dialog skin reads its escape preference
    const FrameId dialog = FrameCreate(Parent(), 0, 17, DlgDevTextProc, 0, nullptr);
    ASSERT_TRUE(dialog);
    FrameId list = 0;
    // The list is not a direct child of the dialog: it is the page inside the view, so the view is
    // asked for it.
    FrameSendMsg(FrameGetChild(dialog, DLG_DEV_TEXT_VIEW), CTL_VIEW_MSG_GET_PAGE, nullptr, &list);
    ASSERT_TRUE(list);
    // Fifteen styles take two entries each, sample then description, at 0 to 29; the colours
    // follow from 30. The last colour must exist and the entry after it must not.
    EXPECT_TRUE(CtlFrameListGetItemFrameId(list, 2 * 15 + DLG_DEV_TEXT_COLORS - 1));
    EXPECT_FALSE(CtlFrameListGetItemFrameId(list, 2 * 15 + DLG_DEV_TEXT_COLORS));
    const std::string description = Shown(list, 2 * 7 + 1);  // style 7: sample 14, description 15
    EXPECT_NE(description.find("HEADER_1 (7)"), std::string::npos) << description;
    EXPECT_EQ(Shown(list, 30), "8(s1='@CinName')");
    FrameDestroy(dialog);
    // Undoes the preference setup above once the dialog that reads it is gone.
    PrefResetForTest();
}

}  // namespace
