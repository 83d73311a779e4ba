// Guild tabards: the shared table (one entry and one picture per key,
// references, the order of a re-show), the checks on server records, the
// control's measure and placement, the overlay's fallback on a device that
// refuses two layers, and the control that follows the player's guild.
#include "uiharness.h"
#include "vxtest.h"

#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtexint.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/ui/uitabard.h"
#include "vx/ui/uimsg.h"

#include <string>
#include <vector>

namespace tabardtest {

// Tabard records as the guild client keeps them: colours, pattern, shape,
// emblem, overlay.
const uint32_t s_lantern[UI_TABARD_WORDS] = {0x21, 0x43, 0x65, 0, 0, 0, 2};
const uint32_t s_oath[UI_TABARD_WORDS] = {0x10, 0x20, 0x30, 0, 0, 0, 0};

class UiTabardTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        panel = Parent();
        log = LogQueueOpen(0);
    }
    void TearDown() override {
        LogQueueClose(log);
        UiTabardShutdown();
        UiWindowTest::TearDown();
    }
    FrameId Tabard(const UiTabardShow* show, uint32_t style = 0, Vec2 size = {64, 128}) {
        return Control(panel, UiTabardProc, style, Vec2{10, 10}, size, 0, (uintptr_t)show);
    }
    // The tabard id a control holds, found through the table by its key.
    static uint32_t IdOf(const UiTabardShow& show, uint32_t style) {
        UiTabardKey key;
        if (!UiTabardKeyMake(show, style, &key))
            return 0;
        const uint32_t id = UiTabardAcquire(key);
        UiTabardRelease(id);
        return id;
    }
    static unsigned LayersOf(uint32_t tabardId) {
        HGrMaterial material = UiTabardGetMaterial(tabardId);
        if (!material)
            return 0;
        CIGrMaterial* m = IGrMaterialFromHandle(material);
        const unsigned layers = m && m->m_collage ? m->m_collage->m_textures.Count() : 0;
        HandleClose(material);
        return layers;
    }
    FrameId panel = 0;
    LogQueueReader* log = nullptr;
};

TEST_F(UiTabardTest, ControlsShowingOneTabardShareOneEntryAndOnePicture) {
    const UiTabardShow show = {3, s_lantern};
    const FrameId a = Tabard(&show);
    Pass();
    const uint32_t id = IdOf(show, 0);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(UiTabardHasMaterial(id));
    const uint32_t textures = IGrTextureGetLiveCount();
    const FrameId b = Tabard(&show);
    Pass();
    EXPECT_EQ(UiTabardGetCount(), 1u);
    EXPECT_EQ(UiTabardGetRefCount(id), 2u);
    EXPECT_EQ(IGrTextureGetLiveCount(), textures) << "no second team texture";
    // Another style, owner or record is another entry.
    const UiTabardShow other = {3, s_oath}, owner = {4, s_lantern};
    const FrameId c = Tabard(&other), d = Tabard(&owner), e = Tabard(&show, UI_TABARD_STYLE_FULL_SIZE);
    EXPECT_EQ(UiTabardGetCount(), 4u);

    FrameDestroy(a);
    EXPECT_EQ(UiTabardGetRefCount(id), 1u);
    EXPECT_TRUE(UiTabardHasMaterial(id));
    FrameDestroy(b);
    for (FrameId f : {c, d, e})
        FrameDestroy(f);
    EXPECT_EQ(UiTabardGetCount(), 0u);
}

TEST_F(UiTabardTest, AReshowTakesTheNewEntryBeforeLettingTheOldOneGo) {
    const UiTabardShow show = {0, s_lantern};
    const FrameId f = Tabard(&show);
    Pass();
    const uint32_t id = IdOf(show, 0);
    ASSERT_TRUE(UiTabardHasMaterial(id));
    // The same tabard again keeps its entry and its picture.
    FrameSendMsg(f, UI_TABARD_MSG_SHOW, &show, nullptr);
    EXPECT_EQ(IdOf(show, 0), id);
    EXPECT_TRUE(UiTabardHasMaterial(id));
    EXPECT_EQ(UiTabardGetRefCount(id), 1u);
    // Another one replaces it; the default tabard (no record) is a key too.
    const UiTabardShow none = {0, nullptr};
    FrameSendMsg(f, UI_TABARD_MSG_SHOW, &none, nullptr);
    EXPECT_EQ(UiTabardGetCount(), 1u);
    EXPECT_EQ(UiTabardGetRefCount(id), 0u);
    Pass();
    EXPECT_TRUE(UiTabardHasMaterial(IdOf(none, 0)));
}

TEST_F(UiTabardTest, RecordsWithIndexesPastTheTablesShowNoTabard) {
    struct Case {
        const char* name;
        unsigned    word;
        uint32_t    value;
        bool        shown;
    };
    const Case cases[] = {
        {"last pattern", 3, 8, true},   {"pattern 9", 3, 9, false},
        {"last shape", 4, 31, true},    {"shape 32", 4, 32, false},
        {"last emblem", 5, 173, true},  {"emblem 174", 5, 174, false},
        {"emblem ~0", 5, 0xFFFFFFFF, false},
        // Colours and overlays are the drawing's: it logs them and draws plain.
        {"colour 0x1FF", 0, 0x1FF, true}, {"overlay 14", 6, 14, true},
    };
    for (const Case& c : cases) {
        uint32_t words[UI_TABARD_WORDS] = {0x21, 0x43, 0x65, 0, 0, 0, 0};
        words[c.word] = c.value;
        const UiTabardShow show = {1, words};
        TestDrainLog(log);
        const FrameId f = Tabard(&show);
        Pass();
        EXPECT_EQ(UiTabardGetCount(), c.shown ? 1u : 0u) << c.name;
        const std::vector<uih::LayerItem> items = uih::LayerItems(f, 5);
        EXPECT_EQ(items.size(), c.shown ? 1u : 0u) << c.name;
        if (!c.shown) {
            EXPECT_NE(TestDrainLog(log).find("Tabard: pattern"), std::string::npos) << c.name;
        }
        FrameDestroy(f);
    }
}

TEST_F(UiTabardTest, TheControlMeasuresHalfAsWideAsHighAndCentresThePicture) {
    const UiTabardShow show = {0, s_oath};
    const FrameId f = Tabard(&show);
    struct Case {
        Vec2 offered, measured;
    };
    const Case cases[] = {
        {{100, 200}, {64, 128}}, {{100, 100}, {50, 100}}, {{40, 200}, {40, 80}}, {{64, 128}, {64, 128}},
    };
    for (const Case& c : cases) {
        const Vec2 result = FrameMeasure(f, c.offered);
        EXPECT_EQ(result.x, c.measured.x) << c.offered.x << " x " << c.offered.y;
        EXPECT_EQ(result.y, c.measured.y) << c.offered.x << " x " << c.offered.y;
    }
    // Placed wider than 1 : 2 the picture is the full height, centred across;
    // placed taller, the full width, centred up and down.
    struct Place {
        Vec2       size;
        FrameRectF rect;
    };
    const Place places[] = {{{100, 100}, {25, 0, 75, 100}}, {{40, 200}, {0, 60, 40, 140}}};
    for (const Place& p : places) {
        FrameSetRect(f, Vec2{10, 10}, p.size);
        FrameClearContent(f);
        Pass();
        const std::vector<uih::LayerItem> items = uih::LayerItems(f, 5);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].rect, p.rect) << p.size.x << " x " << p.size.y;
        EXPECT_EQ(items[0].uv, (FrameRectF{0, 0, 1, 1}));
        // Flipped: the picture's top edge shows the texture's last row.
        const std::vector<float>& v = items[0].vertices;
        ASSERT_EQ(v.size(), 20u);
        for (size_t i = 0; i < v.size(); i += 5)
            EXPECT_EQ(v[i + 4], v[i + 1] == p.rect.y1 ? 1.0f : 0.0f) << "vertex " << i / 5;
    }
}

TEST_F(UiTabardTest, TheOverlayFallsBackToOneLayerWhereTheDeviceRefusesTwo) {
    const UiTabardShow show = {0, s_lantern};
    const FrameId plain = Tabard(&show);
    const FrameId overlaid = Tabard(&show, UI_TABARD_STYLE_OVERLAY);
    Pass();
    EXPECT_EQ(LayersOf(IdOf(show, 0)), 1u);
    EXPECT_EQ(LayersOf(IdOf(show, UI_TABARD_STYLE_OVERLAY)), 2u);
    FrameDestroy(overlaid);

    recorder->script.validateResult = DDI_ERR_FAILED;
    const FrameId refused = Tabard(&show, UI_TABARD_STYLE_OVERLAY);
    Pass();
    const uint32_t id = IdOf(show, UI_TABARD_STYLE_OVERLAY);
    EXPECT_EQ(LayersOf(id), 1u);
    EXPECT_EQ(uih::LayerItems(refused, 5).size(), 1u) << "the tabard still shows";
    recorder->script.validateResult = DDI_OK;
    FrameDestroy(plain);
    FrameDestroy(refused);
}

TEST_F(UiTabardTest, AReleaseWithoutAReferenceIsRefused) {
    UiTabardKey key;
    ASSERT_TRUE(UiTabardKeyMake(UiTabardShow{0, s_oath}, 0, &key));
    const uint32_t kept = UiTabardAcquire(key);
    ASSERT_TRUE(UiTabardKeyMake(UiTabardShow{0, s_lantern}, 0, &key));
    const uint32_t id = UiTabardAcquire(key);
    UiTabardRelease(id);
    EXPECT_ASSERTION(UiTabardRelease(id), "m_idMgr.Validate(tabardId)");
    EXPECT_ASSERTION(UiTabardRelease(0), "m_idMgr.Validate(tabardId)");
    EXPECT_EQ(UiTabardGetRefCount(kept), 1u);
    EXPECT_EQ(UiTabardGetCount(), 1u);
    UiTabardRelease(kept);
}

// The key is compared and hashed word by word: keys that differ in any word
// are different, equal keys hash alike.
TEST(UiTabardKey, EveryWordTellsKeysApart) {
    UiTabardKey base;
    ASSERT_TRUE(UiTabardKeyMake(UiTabardShow{5, s_lantern}, UI_TABARD_STYLE_OVERLAY, &base));
    EXPECT_EQ(base.flags, UI_TABARD_KEY_OVERLAY);
    for (unsigned word = 0; word < sizeof(UiTabardKey) / 4; ++word) {
        UiTabardKey changed = base;
        ((uint32_t*)&changed)[word] ^= 1;
        EXPECT_FALSE(UiTabardKeyEqual(base, changed)) << word;
        EXPECT_NE(UiTabardKeyHash(base), UiTabardKeyHash(changed)) << word;
    }
    UiTabardKey same;
    ASSERT_TRUE(UiTabardKeyMake(UiTabardShow{5, s_lantern}, UI_TABARD_STYLE_OVERLAY | 0x1000, &same));
    EXPECT_TRUE(UiTabardKeyEqual(base, same));
    EXPECT_EQ(UiTabardKeyHash(base), UiTabardKeyHash(same));
}

// The control that follows the player's guild, fed by the guild client from
// the server's guild records.
class UiTabardGuildTest : public game::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        social = new game::FakeSocialLinks(&record);
        GuildCliMsgRegister();
        log = LogQueueOpen(0);
    }
    void TearDown() override {
        LogQueueClose(log);
        UiTabardShutdown();
        GuildCliMsgUnregister();
        delete social;
        GameTest::TearDown();
    }
    // Guild 3's short record (message 287) as the server sends it.
    void Record(uint32_t status, const uint32_t (&tabard)[UI_TABARD_WORDS]) {
        game::MsgBuilder m(287);
        m.U32(3).U32(3).U32(0).U32(0).U32(0).Text(L"Ashen Lantern", 32).Text(L"AL", 6).U32(status);
        for (uint32_t w : tabard)
            m.U32(w);
        Send(m.U32(1).U32(100).U32(0));
    }
    void Status(uint32_t status) { Send(game::MsgBuilder(293).U32(3).U32(status)); }
    static uint32_t Shown(const uint32_t (&tabard)[UI_TABARD_WORDS]) {
        UiTabardKey key;
        if (!UiTabardKeyMake(UiTabardShow{0, tabard}, UI_TABARD_STYLE_OWN_GUILD, &key))
            return 0;
        const uint32_t id = UiTabardAcquire(key);
        UiTabardRelease(id);
        return UiTabardGetRefCount(id);
    }
    game::FakeSocialLinks* social = nullptr;
    LogQueueReader* log = nullptr;
};

TEST_F(UiTabardGuildTest, TheOwnGuildsTabardShowsOnceTheGuildHasOne) {
    const FrameId early = FrameCreate(0, UI_TABARD_STYLE_OWN_GUILD, 0, UiTabardProc, 0, nullptr);
    EXPECT_EQ(UiTabardGetCount(), 0u) << "no guild yet";

    // Below status 20 the guild has no tabard to show.
    Record(19, s_lantern);
    Send(game::MsgBuilder(279).U32(3).U32(3).U32(0).U32(0).U32(0).U32(5));
    Status(19);
    EXPECT_EQ(UiTabardGetCount(), 0u);
    Status(40);
    EXPECT_EQ(Shown(s_lantern), 1u);

    // A control made now shows it at once, sharing the entry.
    const FrameId late = FrameCreate(0, UI_TABARD_STYLE_OWN_GUILD, 0, UiTabardProc, 0, nullptr);
    EXPECT_EQ(Shown(s_lantern), 2u);

    // A new record from the server replaces it at the next status message;
    // one whose emblem is past the table shows none.
    Record(40, s_oath);
    Status(41);
    EXPECT_EQ(Shown(s_oath), 2u);
    EXPECT_EQ(UiTabardGetCount(), 1u);
    const uint32_t bad[UI_TABARD_WORDS] = {0x10, 0x20, 0x30, 0, 0, 900, 0};
    TestDrainLog(log);
    Record(40, bad);
    Status(42);
    EXPECT_EQ(UiTabardGetCount(), 0u);
    EXPECT_NE(TestDrainLog(log).find("emblem 900 refused"), std::string::npos);
    FrameDestroy(early);
    FrameDestroy(late);
}

}  // namespace tabardtest
