// The wizard's button kinds and the store rows kept with them, on a plain
// parent standing in for the creation frame or the store.
#include "uiharness.h"
#include "vxtest.h"

#include "engine/frame/frameint.h"
#include "engine/frame/frinput.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/charcreate/crbutton.h"
#include "vx/ui/game/charcreate/crcontext.h"

#include <string>
#include <vector>

namespace crbutton {

class CrButtonTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        PrefResetForTest();
        PrefInitialize();
        parent = Parent();
        spy.On(parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, const void* payload, void*) {
            const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
            if (n->notifyId >= FRAME_NOTIFY_EX)
                heard.push_back(std::to_string(n->controlId) + ":" + std::to_string(n->notifyId));
        }, -1);
        spy.On(parent, CR_STORE_MSG_LOGO_QUERY, [this](const FrameMsgHdr*, const void*, void* reply) {
            ++logoQueries;
            EXPECT_TRUE(reply);
        }, -1);
    }
    FrameId Make(FrameProc proc, uintptr_t param, Vec2 size = {120, 32}) {
        const FrameId f = FrameCreate(parent, 0, ++code, proc, param, nullptr);
        EXPECT_TRUE(f);
        FrameSetRect(f, {0, 0}, size);
        Pass();
        return f;
    }
    static uint32_t Style(FrameId f) {
        const Frame* frame = FrameLookup(f);
        return frame ? frame->style : 0;
    }

    FrameId                  parent = 0;
    int32_t                  code = 0;
    int                      logoQueries = 0;
    std::vector<std::string> heard;
};

TEST_F(CrButtonTest, EachKindWearsItsLabelAndStyleOverTheUiButton) {
    // The creation frame gives every row its context: the base button must
    // not take it for its label.
    CrContext* context = CrContextCreate(0, 7, nullptr);
    const struct {
        FrameProc   proc;
        const char* label;
        uint32_t    style;
    } kinds[] = {
        {CrBtnPrevProc, "27", 0x2000 | 0x20000},       {CrBtnNextProc, "28", 0x4000 | 0x20000},
        {CrBtnCancelProc, "24", 0x2000 | 0x20000},     {CrBtnCreateProc, "447", 0x4000 | 0x20000},
        {CrStoreCheckoutNextProc, "37736", 0x4000 | 0x20000}, {CrStateTitleProc, "348", 0x24000},
        {CrStoreWarningProc, "40542", 0},
    };
    for (const auto& k : kinds) {
        Asked();
        const FrameId f = Make(k.proc, (uintptr_t)context);
        EXPECT_EQ(Style(f) & k.style, k.style) << k.label;
        EXPECT_NE(Asked().find(k.label), std::string::npos) << k.label;
    }
    // Create starts disabled until the context allows creation (a name).
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(parent, 4)));
    CrContextSetNameOk(context, true);
    EXPECT_TRUE(FrameIsEnabled(Make(CrBtnCreateProc, (uintptr_t)context)));
    EXPECT_TRUE(FrameIsEnabled(Make(CrBtnNextProc, 0))) << "the kinds stand alone in the store";
    FrameDestroyChildren(parent);
    Pass();
    CrContextDestroy(context);
}

TEST_F(CrButtonTest, TheStoreRowsPaintTheirArtAndTheLogoAsksTheStore) {
    const FrameId logo = Make(CrStoreLogoProc, 0, {512, 128});
    const FrameId bar = Make(CrStoreTopBarProc, 0, {256, 8});
    Pass();
    EXPECT_GE(logoQueries, 1);
    EXPECT_EQ(uih::LayerArt(logo, 0), "134737");
    EXPECT_EQ(uih::LayerArt(bar, 0), "200563");
    // Its caption is the logo's static text.
    EXPECT_TRUE(FrameGetChild(logo, 0));
    EXPECT_NE(Asked().find("33141"), std::string::npos);
    // A left press tells the store.
    Press({300, 60}, 1);
    Release({300, 60}, 1);
    Press({300, 60});
    Release({300, 60});
    Pass();
    EXPECT_EQ(heard, std::vector<std::string>({"1:6"}));
}

}  // namespace crbutton
