// The login screen as a player sees it before any text is decoded, drawn
// under Wine over a black backdrop (the scene behind it is not drawn): the
// logo, the bottom bar, the login dialog with its fields (an account typed,
// the password shown as stars) and the message of the day's panel, in the UI
// tests' fixture art and forms, held against tests/golden/ui_login.bmp.
#include "dx9golden.h"
#include "vxtest.h"

#include "base/rtl/time.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/framedrawint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/gr/grdevice.h"
#include "tools/vxcontent/content.h"
#include "vx/ui/account/actctllogin.h"
#include "vx/ui/account/actdlglogin.h"
#include "vx/ui/account/actfrlogin.h"
#include "vx/pref/pref.h"
#include "vx/ui/uilinks.h"

#include <string>
#include <vector>

namespace actfrlogin_golden_test {

constexpr uint32_t SCREEN_W = 1024, SCREEN_H = 768;  // a unit a pixel
constexpr uint32_t SHOT = 512;                       // the golden image: the screen halved
constexpr uint32_t FONT_FILE_ID = 7301;
constexpr uint32_t FORMS = 96337;

class LoginGolden : public DxUiGolden<TestContextClock> {
protected:
    static void SetUpTestSuite() {
        OpenSuite({L"actfrlogin.dat", SCREEN_W, SCREEN_H, FONT_FILE_ID});
        // The fixture's forms too.
        const std::string path = std::string(VX_UI_FILES) + "/ui.vxm";
        const std::string text = TestReadFile(std::wstring(path.begin(), path.end()));
        ContentManifest   manifest;
        std::string       error;
        ASSERT_TRUE(ContentParse("ui.vxm", text, &manifest, &error)) << error;
        for (const ContentEntry& entry : manifest.entries) {
            if (entry.kind != CONTENT_PROFILE || entry.fileId != FORMS)
                continue;
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(ContentEntryBytes(entry, nullptr, nullptr, &bytes, &error)) << error;
            ASSERT_TRUE(TestArchiveStore(s_archive, entry.fileId, bytes.data(), bytes.size()));
        }
    }
    void Prepare() override {
        uiLinks.gcGetLoginRegion = [] { return 0; };
        uiLinks.gcGetHomeTerritory = [] { return -1; };
        uiLinks.installGetTerritory = [] { return 0; };
        uiLinks.timeNow = [] { return TimeSecondsToFileTime(0x30000000); };
        FrameFormsReset();
    }
    void Finish() override { FrameFormsReset(); }
};

TEST_F(LoginGolden, TheLoginScreenWithItsDialogBarAndMessageOfTheDayMatchesItsGoldenImage) {
    FrameLoadForms(TestArchiveIdName(FORMS).c_str());

    const FrameId screen = FrameCreate(0, 0x80, 0, ActFrLoginProc, 0, nullptr);
    ASSERT_TRUE(screen);
    FrameSetRect(screen, Vec2{0, 0}, Vec2{(float)SCREEN_W, (float)SCREEN_H});
    const FrameId dialog = FrameGetChild(screen, ACT_FR_LOGIN_CHILD_DIALOG + (int32_t)ACT_DLG_LOGIN);
    const FrameId fields = FrameGetChild(FrameGetChild(dialog, ACT_DLG_LOGIN_CHILD_FIELDS), 0);
    CtlEditSetText(FrameGetChild(fields, ACT_LOGIN_CHILD_ACCOUNT), L"pat@vexholm.test");
    CtlEditSetText(FrameGetChild(fields, ACT_LOGIN_CHILD_PASSWORD), L"secret");

    // Passes until the picture holds still (art loads on first use; the
    // message of the day fades in over 0.25 s).
    std::vector<uint32_t> pixels(SCREEN_W * SCREEN_H), last;
    unsigned still = 0;
    for (unsigned pass = 0; pass < 120 && still < 3; ++pass) {
        TimeAdvance(16);
        ASSERT_TRUE(DxFrameDrawPass(device, 0xFF000000, SCREEN_W, SCREEN_H, pixels.data()));
        still = pixels == last ? still + 1 : 0;
        last = pixels;
    }
    EXPECT_EQ(still, 3u) << "the screen never held still";
    std::vector<uint32_t> half(SHOT * SHOT * 3 / 4);
    for (uint32_t y = 0; y < SHOT * 3 / 4; ++y)
        for (uint32_t x = 0; x < SHOT; ++x)
            half[y * SHOT + x] = pixels[(2 * y) * SCREEN_W + 2 * x];
    EXPECT_TRUE(DxGoldenMatchSized("ui_login", half.data(), SHOT, SHOT * 3 / 4));

    FrameDestroy(screen);
}

}  // namespace actfrlogin_golden_test
