// The store's start page and banner: the banner the account's flags choose
// and what its click opens, the banner's texts and their places, and the
// shelves' headers opening their categories.
#include "storepagefixture.h"

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "vx/const/conststore.h"
#include "vx/ui/store/storebanner.h"
#include "vx/ui/store/storestart.h"

namespace {

using storetest::StorePageTest;

class StoreStartTest : public StorePageTest {
protected:
    void TearDown() override {
        FrameSetScreenSize(1024, 768);
        StorePageTest::TearDown();
    }
    FrameId StartPage() {
        const FrameId page = FrameCreate(store, 0x300, 17, StoreStartPageProc, 0, nullptr);
        FrameSetRect(page, Vec2{0, 0}, Vec2{1024, 700});
        Pass();
        return page;
    }
    FrameId Banner(uint32_t kind) {
        const StoreBannerRecord record = {kind};
        const FrameId banner = FrameCreate(store, 0x300, 30, StoreBannerProc, (uintptr_t)&record, nullptr);
        FrameSetRect(banner, Vec2{0, 100}, FrameMeasure(banner, Vec2{0, 0}));
        Pass();
        Pass();
        return banner;
    }
    // Presses the middle of a frame with the button.
    void Click(FrameId f, uint32_t button = 0) {
        const FrameRectF r = Placed(f);
        const Vec2 at = FrameMapPoint(f, Vec2{(r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2}, 0);
        Press(at, button);
        Release(at, button);
        Pass();
    }
};

// The account's flags choose the banner once; its click opens the
// advertised product in its category, or nothing.
TEST_F(StoreStartTest, TheAccountChoosesTheBannerAndItsProduct) {
    const uint32_t category73 = 1;  // the category of row 73, as the store's rows have it
    ASSERT_NE(ConstStoreGet(61), nullptr);
    ASSERT_NE(ConstStoreGet(17), nullptr);
    const std::string category61 = std::to_string(ConstStoreGet(61)->category);
    const std::string category17 = std::to_string(ConstStoreGet(17)->category);
    struct Case {
        const char* name;
        uint32_t    flags;
        uint64_t    maskB;
        const char* body;  // the kind's body text
        std::string heard;
    };
    const Case cases[] = {
        {"no flags: kind 12, a dead click", 0, 0, "94066", ""},
        {"0x4 and 0x8: kind 1, row 61", 0x4 | 0x8, 0, "78771", "show category " + category61 + " | show product 61"},
        {"0x20: kind 7, row 73", 0x20, 0, "90035",
         "show category " + std::to_string(category73) + " | show product 73"},
        {"0x100 without the mask bit: kind 10, row 17", 0x100, 0, "92304",
         "show category " + category17 + " | show product 17"},
        {"0x100 with the mask bit: kind 10, no row", 0x100, 0x20000, "92304", ""},
        {"0x40000 before 0x100: kind 20, row 95", 0x40000 | 0x100, 0, "97690",
         "show category " + std::to_string(ConstStoreGet(95)->category) + " | show product 95"},
    };
    for (const Case& c : cases) {
        cart.SetAccountFlags(c.flags);
        storetest::SetAccountMasks(0, c.maskB);
        Asked();
        const FrameId page = StartPage();
        EXPECT_NE(Asked().find(c.body), std::string::npos) << c.name;
        // Flags changed later do not change the banner.
        cart.SetAccountFlags(0);
        TakeHeard();
        TakeSounds();
        Click(FrameGetChild(page, STORE_START_CHILD_BANNER));
        EXPECT_EQ(TakeHeard(), c.heard) << c.name;
        EXPECT_EQ(TakeSounds().size(), 1u) << c.name;
        FrameDestroy(page);
    }
}

// The banner's children by kind: kind 0 only the picture and fillers,
// kind 3 the texts and the link without a picture; a right press says
// nothing, a left press the kind.
TEST_F(StoreStartTest, BannerKindsShowTheirTexts) {
    struct Case {
        uint32_t    kind;
        bool        title, body, link, picture;
        uint32_t    bodyColour;
    };
    const Case cases[] = {
        {0, false, false, false, true, 0},          {1, true, true, false, true, 0xFFFFFFFF},
        {2, true, true, true, true, 0xFFFFFFFF},    {3, true, true, true, false, 0xFFFFFFFF},
        {7, false, true, false, true, 0xFFFFFFFF},  {13, false, true, false, true, 0xFFFFBA00},
        {16, true, true, false, true, 0xFFFFBA00},  {22, false, false, false, true, 0},
    };
    for (const Case& c : cases) {
        const FrameId banner = Banner(c.kind);
        EXPECT_EQ(FrameGetChild(banner, STORE_BANNER_CHILD_TITLE) != 0, c.title) << c.kind;
        EXPECT_EQ(FrameGetChild(banner, STORE_BANNER_CHILD_BODY) != 0, c.body) << c.kind;
        EXPECT_EQ(FrameGetChild(banner, STORE_BANNER_CHILD_LINK) != 0, c.link) << c.kind;
        if (c.body) {
            uint32_t colour = 0;
            FrameSendMsg(FrameGetChild(banner, STORE_BANNER_CHILD_BODY), CTL_TEXT_MSG_GET_COLOR, nullptr, &colour);
            EXPECT_EQ(colour, c.bodyColour) << c.kind;
        }
        for (int32_t fill : {STORE_BANNER_CHILD_FILL_LEFT, STORE_BANNER_CHILD_FILL_RIGHT})
            EXPECT_NE(FrameGetChild(banner, fill), 0u) << c.kind;
        TakeNotes();
        Click(banner, 1);
        EXPECT_EQ(TakeNotes(), "") << c.kind;
        Click(banner);
        EXPECT_EQ(TakeNotes(), "30:6:" + std::to_string(c.kind < 22 ? c.kind : 0)) << c.kind;
        FrameDestroy(banner);
    }
    // A banner without picture still lays out its texts over the picture's place.
    const FrameId noPicture = Banner(3);
    const FrameRectF picture = Placed(FrameGetChild(noPicture, STORE_BANNER_CHILD_PICTURE));
    EXPECT_EQ(picture.x1 - picture.x0, 1024.0f);
    EXPECT_GT(Placed(FrameGetChild(noPicture, STORE_BANNER_CHILD_BODY)).x1 - 1, picture.x0);
}

// At root width 1280 the 1024-wide picture is centred between two fillers
// of 128, and kind 1's column is 384 wide, its right edge 588.8 inside the
// picture's, the body's top at 0.85 of the picture's height and the title
// below it by a line less 10.
TEST_F(StoreStartTest, TheBannerPlacesItsTextsOnTheRootsWidth) {
    FrameSetScreenSize(1280, 960);
    const FrameId banner = Banner(1);
    const float   L = FrameGetLineHeight(banner);
    EXPECT_EQ(FrameMeasure(banner, Vec2{0, 0}).x, 1280.0f);
    const FrameRectF picture = Placed(FrameGetChild(banner, STORE_BANNER_CHILD_PICTURE));
    EXPECT_EQ(picture, (FrameRectF{128, 0, 1152, 256}));
    EXPECT_EQ(Placed(FrameGetChild(banner, STORE_BANNER_CHILD_FILL_LEFT)), (FrameRectF{0, 0, 128, 256}));
    EXPECT_EQ(Placed(FrameGetChild(banner, STORE_BANNER_CHILD_FILL_RIGHT)), (FrameRectF{1152, 0, 1280, 256}));
    const FrameRectF body = Placed(FrameGetChild(banner, STORE_BANNER_CHILD_BODY));
    const FrameRectF title = Placed(FrameGetChild(banner, STORE_BANNER_CHILD_TITLE));
    EXPECT_NEAR(body.x0, 179.2, 0.01);
    EXPECT_NEAR(body.x1 - body.x0, 384, 0.01);
    EXPECT_NEAR(body.y1, 217.6, 0.01);
    EXPECT_NEAR(title.x0, 179.2, 0.01);
    EXPECT_NEAR(title.y1, body.y0 - L + 10, 0.01);

    // Kind 2's link: centred on the column, two lines below the title.
    const FrameId linked = Banner(2);
    const FrameRectF link = Placed(FrameGetChild(linked, STORE_BANNER_CHILD_LINK));
    const FrameRectF linkTitle = Placed(FrameGetChild(linked, STORE_BANNER_CHILD_TITLE));
    const float      g = 1024.0f / 3 - 51.2f;
    EXPECT_NEAR(link.x0, 128 + 1024 - 51.2 - (link.x1 - link.x0 + g) / 2, 0.05);
    EXPECT_NEAR(link.y0, linkTitle.y0 - 2 * L, 0.01);
    EXPECT_GE(link.x1 - link.x0, 120 + L);
}

TEST_F(StoreStartTest, ThePageStacksItsPartsAndItsShelvesOpenTheirCategories) {
    const FrameId page = StartPage();
    const FrameRectF title = Placed(FrameGetChild(page, STORE_START_CHILD_TITLE));
    const FrameRectF strip = Placed(FrameGetChild(page, STORE_START_CHILD_STRIP));
    const FrameRectF banner = Placed(FrameGetChild(page, STORE_START_CHILD_BANNER));
    const FrameRectF view = Placed(FrameGetChild(page, STORE_START_CHILD_VIEW));
    EXPECT_GT(title.x0, 0.0f);
    EXPECT_EQ(strip.x0, 0.0f);
    EXPECT_EQ(strip.x1, 1024.0f);
    EXPECT_LE(title.y1, 700.0f);
    EXPECT_LE(strip.y1, title.y0);
    EXPECT_LE(banner.y1, strip.y0);
    EXPECT_NEAR(view.y1, banner.y0 + 3, 0.01);
    EXPECT_EQ(uih::LayerArt(FrameGetChild(page, STORE_START_CHILD_STRIP), 7), std::to_string(STORE_START_STRIP_ART));
    const std::string asked = Asked();
    for (const char* text : {"73491", "73493", "73494", "73495", "73492"})
        EXPECT_NE(asked.find(text), std::string::npos) << text;

    // Each shelf's header and link open the shelf's category.
    FrameId shelves = 0;
    FrameSendMsg(FrameGetChild(page, STORE_START_CHILD_VIEW), CTL_VIEW_MSG_GET_PAGE, nullptr, &shelves);
    for (uint32_t index : {0u, 1u}) {
        const FrameId shelf = CtlFrameListGetItemFrameId(shelves, (int32_t)index);
        ASSERT_NE(shelf, 0u);
        EXPECT_TRUE(CtlFrameListIsEmpty(FrameGetChild(shelf, STORE_SHELF_CHILD_LIST)));
        const FrameId header = FrameGetChild(shelf, STORE_SHELF_CHILD_HEADER);
        TakeHeard();
        TakeSounds();
        Click(FrameGetChild(header, STORE_SHELF_HEADER_CHILD_TITLE));
        FrameNotify(FrameGetChild(header, STORE_SHELF_HEADER_CHILD_LINK), CTL_TEXTML_NOTIFY_ANCHOR, 0, 0);
        const std::string line = "show category " + std::to_string(index);
        EXPECT_EQ(TakeHeard(), line + " | " + line);
        EXPECT_EQ(TakeSounds().size(), 2u);
    }
}

}  // namespace
