// The dialog kit on real plain windows under Xvfb: focus order, keyboard and
// mouse, hover focus, commands, data replacement and the control drawing.
#include "vxtest.h"
#include "base/os/win32/osinputrec.h"
#include "vx/download/dnart.h"
#include "vx/download/dndlg.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

enum : uint32_t { KEY_TAB = 22, KEY_DOWN = 28, KEY_LEFT = 29, KEY_UP = 31 };

class TestDialog : public DnDialog {
public:
    explicit TestDialog(DnKit kit = DN_KIT_DOWNLOAD, unsigned width = 200, unsigned height = 120)
        : DnDialog("Vexholm test", width, height, true, kit) {}
    void OnCommand(unsigned id) override { commands.push_back(id); }
    void OnNotice() override { ++notices; }

    void Key(uint32_t kind, uint32_t key) { OnInput({kind, 0, 0, key, 0, nullptr}); }
    void Press(uint32_t key) {
        Key(OS_INPUT_KEY_DOWN, key);
        Key(OS_INPUT_KEY_UP, key);
    }
    void Mouse(uint32_t kind, int x, int y) { OnInput({kind, x, y, OS_MOUSE_LEFT, 0, nullptr}); }
    // Id of the focused control and of the default, 0 for none.
    unsigned Focused() const { return IdWith(DN_FLAG_FOCUSED); }
    unsigned Default() const { return IdWith(DN_FLAG_DEFAULT); }
    unsigned IdWith(uint32_t flag) const {
        for (unsigned i = 0; i < DnDialogGetCount(); ++i)
            if (DnDialogGetControl(i)->flags & flag)
                return DnDialogGetControl(i)->id;
        return 0;
    }

    std::vector<unsigned> commands;
    unsigned notices = 0;
};

// Three controls in the focus order: two buttons around an option; the last
// button is the designated default.  A panel (id 9) lies under them all.
void AddThree(TestDialog& d) {
    d.DnDialogAdd({
        new DnPanel(9, {0, 0, 200, 120}, 0xff202020),
        new DnButton(1, {10, 10, 90, 30}, 0xffd4d0c8, 0xff000000, 0, "One"),
        new DnOption(2, {10, 40, 190, 60}, 0xff464646, 0xffe0e0e0, 0, "Two"),
        new DnButton(3, {10, 70, 90, 90}, 0xffd4d0c8, 0xff000000, DN_FLAG_DESIGNATED, "Three"),
    });
}

}  // namespace

TEST(DnDialog, FocusOrderWrapsBothWays) {
    TestDialog d;
    AddThree(d);
    EXPECT_EQ(d.Focused(), 1u) << "the first control of the focus order";
    EXPECT_EQ(d.Default(), 1u) << "a focused selectable control is the default";

    struct Step {
        uint32_t key;
        bool shift;
        unsigned focused;
    } steps[] = {
        {KEY_TAB, false, 2}, {KEY_TAB, false, 3}, {KEY_TAB, false, 1},  // wraps forwards
        {KEY_TAB, true, 3},                                             // Shift+Tab from the first wraps to the last
        {KEY_UP, false, 2},  {KEY_LEFT, false, 1}, {KEY_LEFT, false, 3},
        {KEY_DOWN, false, 1},
    };
    for (const Step& s : steps) {
        if (s.shift)
            d.Key(OS_INPUT_KEY_DOWN, OS_KEY_SHIFT);
        d.Press(s.key);
        if (s.shift)
            d.Key(OS_INPUT_KEY_UP, OS_KEY_SHIFT);
        EXPECT_EQ(d.Focused(), s.focused) << "key " << s.key << (s.shift ? " with Shift" : "");
    }
    EXPECT_TRUE(d.commands.empty());
}

TEST(DnDialog, DesignatedDefaultHoldsWhileTheFocusIsNotSelectable) {
    TestDialog d;
    AddThree(d);
    d.Press(KEY_TAB);
    d.DnDialogFind(2)->flags &= ~DN_FLAG_SELECTABLE;  // an option that cannot be pressed
    d.DnDialogFocus(false, false);
    EXPECT_EQ(d.Focused(), 2u);
    EXPECT_EQ(d.Default(), 3u);
    // Enter presses the default; Space only a selectable focused control.
    d.Press(OS_KEY_SPACE);
    EXPECT_TRUE(d.commands.empty());
    d.Press(OS_KEY_ENTER);
    EXPECT_EQ(d.commands, std::vector<unsigned>{3});
}

TEST(DnDialog, KeysAndMouseSendCommandsOnRelease) {
    TestDialog d;
    AddThree(d);
    d.Key(OS_INPUT_KEY_DOWN, OS_KEY_ENTER);
    EXPECT_TRUE(d.DnDialogFind(1)->flags & DN_FLAG_PRESSED);
    EXPECT_TRUE(d.commands.empty()) << "nothing before the release";
    d.Press(KEY_TAB);
    EXPECT_EQ(d.Focused(), 1u) << "no focus move while a control is pressed";
    d.Key(OS_INPUT_KEY_UP, OS_KEY_ENTER);
    EXPECT_EQ(d.commands, std::vector<unsigned>{1});

    // Pressed with the mouse and released outside: nothing, and unpressed.
    d.commands.clear();
    d.Mouse(OS_INPUT_MOUSE_DOWN, 20, 20);
    EXPECT_TRUE(d.DnDialogFind(1)->flags & DN_FLAG_PRESSED);
    d.Mouse(OS_INPUT_MOUSE_UP, 150, 100);
    EXPECT_TRUE(d.commands.empty());
    EXPECT_FALSE(d.DnDialogFind(1)->flags & DN_FLAG_PRESSED);
    // Pressed on one control, released on another: nothing either.
    d.Mouse(OS_INPUT_MOUSE_DOWN, 20, 20);
    d.Mouse(OS_INPUT_MOUSE_UP, 20, 80);
    EXPECT_TRUE(d.commands.empty());
    // The right and bottom edges are outside; the topmost control wins.
    d.Mouse(OS_INPUT_MOUSE_DOWN, 89, 29);
    d.Mouse(OS_INPUT_MOUSE_UP, 89, 29);
    d.Mouse(OS_INPUT_MOUSE_DOWN, 90, 20);
    d.Mouse(OS_INPUT_MOUSE_UP, 90, 20);
    EXPECT_EQ(d.commands, (std::vector<unsigned>{1, 9})) << "just right of the button the panel below is topmost";

    // Focus lost while pressed: unpressed without a command, and the
    // keyboard moves the focus again.
    d.commands.clear();
    d.Key(OS_INPUT_KEY_DOWN, OS_KEY_ENTER);
    d.OnInput({OS_INPUT_FOCUS_LOST, 0, 0, 0, 0, nullptr});
    d.Key(OS_INPUT_KEY_UP, OS_KEY_ENTER);
    EXPECT_TRUE(d.commands.empty());
    unsigned before = d.Focused();
    d.Press(KEY_TAB);
    EXPECT_NE(d.Focused(), before);
}

TEST(DnDialog, HoverGivesTheFocusAfterItsDelay) {
    TestDialog d;
    AddThree(d);
    // Away from the pointer: its real moves over the window would change the hover.
    SetWindowPos(d.OsWindowGetHandle(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    d.Mouse(OS_INPUT_MOUSE_MOVE, 20, 20);
    EXPECT_EQ(d.IdWith(DN_FLAG_HOVERED), 0u) << "buttons of the download kit do not follow the pointer";
    // Read before the move that starts the delay: read after it, a thread
    // kept waiting in between would shorten the delay measured.
    DWORD start = GetTickCount();
    d.Mouse(OS_INPUT_MOUSE_MOVE, 50, 50);
    EXPECT_EQ(d.IdWith(DN_FLAG_HOVERED), 2u);
    EXPECT_EQ(d.Focused(), 1u);

    // The real window timer: the option takes the focus once it fires.
    while (d.Focused() != 2 && GetTickCount() - start < 10000) {
        OsWindowPumpMessages(false);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    EXPECT_EQ(d.Focused(), 2u);
    EXPECT_GE(GetTickCount() - start, DN_HOVER_FOCUS_MS - 20) << "not before the hover delay";
    EXPECT_EQ(d.Default(), 2u);

    d.Mouse(OS_INPUT_MOUSE_MOVE, 150, 100);
    EXPECT_EQ(d.IdWith(DN_FLAG_HOVERED), 0u);
}

TEST(DnDialog, DeviceArrivalIsANoticeOfTheDownloadKitOnly) {
    TestDialog download, alert(DN_KIT_ALERT);
    for (TestDialog* d : {&download, &alert}) {
        d->OnInput({OS_INPUT_DEVICE_CHANGE, 0, 0, 0, 0, nullptr});
        d->OnInput({OS_INPUT_DEVICE_CHANGE, 0, 0, 1, 0, nullptr});
    }
    EXPECT_EQ(download.notices, 1u);
    EXPECT_EQ(alert.notices, 0u);
}

TEST(DnDialog, DataIsReplacedByIdAndClearKeepsTheWindow) {
    TestDialog d;
    AddThree(d);
    d.OnIdle();
    EXPECT_FALSE(d.DnDialogIsDirty()) << "the idle call repainted";
    d.DnDialogSetText(2, "Changed");
    EXPECT_STREQ(d.DnDialogFind(2)->DnControlGetText(), "Changed");
    EXPECT_TRUE(d.DnDialogIsDirty());
    d.DnDialogSetValue(9, 0x12345678);
    EXPECT_EQ(d.DnDialogFind(9)->DnControlGetValue(), 0x12345678u);
    // A value is not a text: it reads as none rather than past its data.
    EXPECT_STREQ(d.DnDialogFind(9)->DnControlGetText(), "");

    d.DnDialogClear();
    EXPECT_EQ(d.DnDialogGetCount(), 0u);
    EXPECT_TRUE(d.OsWindowGetHandle());
    d.Press(KEY_TAB);  // nothing to focus: no harm
    d.Mouse(OS_INPUT_MOUSE_DOWN, 20, 20);
    EXPECT_EQ(d.Focused(), 0u);
}

TEST(DnDialogDeath, MissingControlAndPaintingOutsideAPaint) {
    // The dialog built in the statement is never destroyed.
    EXPECT_ASSERTION_EXIT(
        {
            TestDialog d;
            AddThree(d);
            d.DnDialogSetText(7, "x");
        },
        "control");
    // The dialog built in the statement is never destroyed.
    EXPECT_ASSERTION_EXIT(
        {
            TestDialog d;
            d.DnDialogGetPixel(0, 0, nullptr);
        },
        "m_bits");
}

// ---- drawing ----

namespace {

// A dialog whose paints are kept.
class ShotDialog : public TestDialog {
public:
    explicit ShotDialog(unsigned width, unsigned height) : TestDialog(DN_KIT_DOWNLOAD, width, height) {}
    void OnPaint(uint8_t* pixels, unsigned width) override {
        DnDialog::OnPaint(pixels, width);
        shot.assign(pixels, pixels + size_t(width) * OsWindowGetHeight() * 3);
        shotWidth = width;
    }
    uint32_t At(int x, int y) const {
        const uint8_t* p = &shot[(size_t(y) * shotWidth + unsigned(x)) * 3];
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    std::vector<uint8_t> shot;
    unsigned shotWidth = 0;
};

}  // namespace

TEST(DnControls, PercentBeyondAHundredDrawsFullWithItsCaption) {
    ShotDialog d(120, 40);
    d.DnDialogAdd({
        new DnPanel(0, {0, 0, 120, 40}, 0xff000000),
        new DnPercent(2, {10, 10, 110, 30}, 0xff808080, 0xffffffff),
    });
    d.DnDialogSetValue(2, 150);
    d.OsWindowRedraw();
    EXPECT_EQ(d.At(12, 12), 0x808080u);
    EXPECT_EQ(d.At(107, 12), 0x808080u) << "filled to right - 2";
    EXPECT_EQ(d.At(9, 12), 0x000000u);
    // The caption "100%" in white, centred: ink left and right of the middle.
    unsigned left = 0, right = 0;
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 110; ++x)
            if (d.At(x, y) == 0xffffff)
                ++(x < 60 ? left : right);
    EXPECT_GT(left, 10u);
    EXPECT_GT(right, 10u);
}

TEST(DnControls, PatternGlowAndPictures) {
    ShotDialog d(160, 40);
    const uint32_t stripes[4] = {0xff737373, 0xff737373, 0xff7d7d7d, 0xff7d7d7d};
    d.DnDialogAdd({
        new DnPattern(0, {0, 0, 160, 40}, 4, stripes),
        new DnPanel(0, {0, 20, 160, 40}, 0xff6a6a6a),
        new DnGlowBar(1, {0, 0, 160, 40}, 0xffe0e0e0, 0xff404040, 0xff6a6a6a),
    });
    d.OsWindowRedraw();
    EXPECT_EQ(d.At(0, 5), 0x737373u);
    EXPECT_EQ(d.At(1, 5), 0x737373u);
    EXPECT_EQ(d.At(2, 5), 0x7d7d7du);
    EXPECT_EQ(d.At(4, 5), 0x737373u);
    EXPECT_EQ(d.At(50, 30), 0x6a6a6au) << "position 0 draws nothing";

    d.DnDialogSetValue(1, 140);
    d.OsWindowRedraw();
    // Lit only inside the 128 columns before the position, brightest at it,
    // and only where the pixels lie between the base and the dark colour.
    EXPECT_EQ(d.At(11, 30), 0x6a6a6au);
    EXPECT_GT(d.At(139, 30) & 0xff, d.At(100, 30) & 0xff);
    EXPECT_GT(d.At(100, 30) & 0xff, 0x6au);
    EXPECT_EQ(d.At(139, 30), 0xffffffu) << "the last step adds light - dark, clamped";
    EXPECT_EQ(d.At(140, 30), 0x6a6a6au);
    EXPECT_EQ(d.At(139, 5), 0x7d7d7du) << "the stripes are lighter than the base: left alone";
}
