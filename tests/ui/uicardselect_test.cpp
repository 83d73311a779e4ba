// The card-select control: the track and the card positions for the
// independent Python model (tests/ui/cardselect_model.py checks the table
// this test leaves beside the program), a refused track, arrows and clicks,
// the grown and the chosen card, the fly-in with its sounds, and the scroll.
#include "uiharness.h"
#include "vxtest.h"

#include "base/rtl/log.h"
#include "engine/frame/frinput.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grbuild.h"
#include "vx/ui/uicardselect.h"

#include <math.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace {

// The users' parameters: the play-style, campaign, character-select and
// profession pages.
constexpr UiCardSelectParams PLAY_STYLE = {0.6f, 0.6f, -0.2f, 0, 1, 4};
constexpr UiCardSelectParams CAMPAIGN = {0.5f, 0.5f, 0, 0.5f, 1, 5};
constexpr UiCardSelectParams SELECT = {0.4f, 0.4f, 0, 1, 1, 8};
constexpr UiCardSelectParams PROFESSION = {0.3329622f, 1.3f, 0, 0.988989f, 1, 10};

class UiCardSelectTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        parent = Parent();
        spy.On(parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, const void* payload, void*) {
            const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
            if (n->notifyId < UI_CARDSEL_NOTIFY_HIGHLIGHT || n->notifyId > UI_CARDSEL_NOTIFY_UNSELECTABLE)
                return;
            const UiCardSelectNotify* data = (const UiCardSelectNotify*)n->notifyData;
            heard.push_back(std::to_string(n->notifyId) + "{" + std::to_string(data->flag) + "," +
                            std::to_string(data->index) + "}");
        }, -1);
        material = GrBuildColorMaterial(0xFF808080, 0, 0);
    }
    void TearDown() override {
        FrameDestroy(parent);
        Pass();
        HandleCloseSafe(material);
        UiWindowTest::TearDown();
    }
    FrameId Make(const UiCardSelectParams& params, std::initializer_list<uint32_t> selectable) {
        const FrameId f = Control(parent, UiCardSelectProc, 0x80, {0, 0}, {1024, 768}, 0, (uintptr_t)&params);
        EXPECT_TRUE(f);
        for (uint32_t s : selectable) {
            const UiCardSelectAdd add = {s, material, 0, 0, 1, 1};
            FrameSendMsg(f, UI_CARDSEL_MSG_ADD, &add, nullptr);
        }
        Pass();
        return f;
    }
    // Notifications other than highlights, since the last call.
    std::string Heard(bool highlights = false) {
        std::string out;
        for (const std::string& h : heard)
            if (highlights || h[0] != '6')
                out += (out.empty() ? "" : " ") + h;
        heard.clear();
        return out;
    }
    static uint32_t Selected(FrameId f) {
        uint32_t index = 0;
        FrameSendMsg(f, UI_CARDSEL_MSG_GET_SELECTED, nullptr, &index);
        return index;
    }
    static UiCardSelectCardState Card(FrameId f, uint32_t i) {
        UiCardSelectCardState c = {};
        EXPECT_TRUE(UiCardSelectGetCard(f, i, &c)) << i;
        return c;
    }
    static UiCardSelectState State(FrameId f) {
        UiCardSelectState s = {};
        EXPECT_TRUE(UiCardSelectGetState(f, &s));
        return s;
    }
    static void Passes(unsigned n) {
        for (unsigned i = 0; i < n; ++i)
            Pass();
    }
    unsigned Sounds(uint32_t id) {
        unsigned count = 0;
        for (const std::string& line : record.Take("sound play " + std::to_string(id) + " "))
            count += !line.empty();
        return count;
    }

    FrameId                  parent = 0;
    HGrMaterial              material = nullptr;
    std::vector<std::string> heard;
};

// The track, the card positions, the scroll bound, the spline and the
// shading texture, for V = 4, 5, 8 and 10 at aspects 1 and 16/9, written for
// the Python model, which computes them from their definitions and compares
// to 1e-5.  Here: what the model cannot see (the camera's depth, a refused
// spline outside 0..1).
TEST_F(UiCardSelectTest, TheTrackForThePythonModel) {
    std::string table;
    char line[512];
    for (const UiCardSelectParams& p : {PLAY_STYLE, CAMPAIGN, SELECT, PROFESSION})
        for (float aspect : {1.0f, 16.0f / 9.0f}) {
            TArray<Vec3> points;
            float fov = 0;
            UiCardSelectTrack(p, aspect, &points, &fov);
            ASSERT_EQ(points.Count(), p.visibleCards - 1);
            snprintf(line, sizeof(line), "track %.9g %.9g %.9g %.9g %u %.9g %.9g", p.cardWidth, p.cardHeight,
                     p.endDepth, p.centreDepth, p.visibleCards, aspect, fov);
            table += line;
            for (uint32_t k = 0; k < points.Count(); ++k) {
                snprintf(line, sizeof(line), " %.9g %.9g %.9g", points[k].x, points[k].y, points[k].z);
                table += line;
            }
            table += "\n";
            for (float t : {0.0f, 0.1f, 0.25f, 0.5f, 0.61f, 0.875f, 1.0f}) {
                Vec3 at, tangent;
                ASSERT_TRUE(UiCardSelectSpline(points.Ptr(), points.Count(), t, &at, &tangent));
                snprintf(line, sizeof(line), "spline %u %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", p.visibleCards,
                         aspect, t, at.x, at.y, at.z, tangent.x, tangent.y, tangent.z);
                table += line;
            }
            Vec3 unused;
            EXPECT_FALSE(UiCardSelectSpline(points.Ptr(), points.Count(), 1.01f, &unused, &unused));
            EXPECT_FALSE(UiCardSelectSpline(points.Ptr(), points.Count(), -0.01f, &unused, &unused));
        }
    for (uint32_t v : {4u, 5u, 8u, 10u})
        for (uint32_t n : {1u, 3u, 7u, 12u}) {
            snprintf(line, sizeof(line), "limit %u %u %.9g\n", n, v, UiCardSelectScrollLimit(n, v));
            table += line;
            for (uint32_t i : {0u, n / 2, n - 1})
                for (float s : {0.0f, -0.35f, 0.2f}) {
                    snprintf(line, sizeof(line), "position %u %u %u %.9g %.9g\n", n, v, i, s,
                             UiCardSelectTrackPosition(n, v, i, s));
                    table += line;
                }
        }
    for (uint32_t j = 0; j < 32; ++j)
        for (uint32_t i = 0; i < 32; ++i) {
            snprintf(line, sizeof(line), "shade %u %u %u\n", i, j, UiCardSelectShade(i, j));
            table += line;
        }
    EXPECT_FLOAT_EQ(UI_CARDSEL_EYE_Z, -1.3032253f);

    ASSERT_TRUE(uih::WriteBesideProgram(L"uicardselect", L"track.txt", table));
}

// Fewer than three card places give a track without a shape (2 would put
// cards at NaN): refused at creation with a log line, the control holds no
// card; three are taken.
TEST_F(UiCardSelectTest, FewerThanThreeVisibleCardsAreRefused) {
    LogQueueReader* log = LogQueueOpen(0);
    for (uint32_t visible : {0u, 2u}) {
        UiCardSelectParams p = SELECT;
        p.visibleCards = visible;
        const FrameId f = Make(p, {1, 1});
        EXPECT_EQ(State(f).cards, 0u) << visible;
        EXPECT_EQ(State(f).trackPoints, 0u) << visible;
        Key(30);
        EXPECT_EQ(Selected(f), (uint32_t)-1);
        FrameDestroy(f);
    }
    FrameDestroy(Control(parent, UiCardSelectProc, 0x80, {0, 0}, {10, 10}));
    unsigned refusals = 0, severity = 0;
    while (const wchar_t* line = LogQueueRead(log, &severity))
        refusals += wcsstr(line, L"Card select: refused") != nullptr;
    LogQueueClose(log);
    EXPECT_EQ(refusals, 3u);
    UiCardSelectParams three = SELECT;
    three.visibleCards = 3;
    const FrameId f = Make(three, {1, 1});
    EXPECT_EQ(State(f).trackPoints, 2u);
}

// The arrows: right and up forward, left and down back, from the last card
// or card 0 when none is chosen, skipping unselectable cards and wrapping;
// with no selectable card the choice stays.
TEST_F(UiCardSelectTest, ArrowsSkipUnselectableCardsAndWrap) {
    const FrameId f = Make(SELECT, {1, 0, 1, 0, 1});
    Heard(true);
    const struct {
        uint32_t key, selected;
    } steps[] = {{30, 0}, {30, 2}, {31, 4}, {30, 0}, {29, 4}, {28, 2}, {28, 0}, {28, 4}};
    for (const auto& s : steps) {
        Key(s.key);
        EXPECT_EQ(Selected(f), s.selected) << "key " << s.key;
        EXPECT_EQ(Heard(), "7{0," + std::to_string(s.selected) + "}") << "key " << s.key;
    }
    EXPECT_EQ(Sounds(UI_CARDSEL_SOUND_SELECT), 8u);

    FrameDestroy(f);
    const FrameId none = Make(SELECT, {0, 0, 0});
    Key(30);
    Key(29);
    EXPECT_EQ(Selected(none), (uint32_t)-1);
    EXPECT_EQ(Heard(), "");
}

// Making the chosen card unselectable chooses the next selectable one after
// it (wrapping) and notifies it with activate 0; message 77 chooses quietly,
// lighting the card at 1.1, where the player's choice grows it to 1.2.
TEST_F(UiCardSelectTest, TheChosenCardGrowsAndMovesOnWhenDisabled) {
    const FrameId f = Make(SELECT, {1, 1, 1, 1});
    Passes(60);
    uint32_t index = 3;
    FrameSendMsg(f, UI_CARDSEL_MSG_SELECT, &index, nullptr);
    Passes(30);
    Heard(true);
    EXPECT_EQ(Selected(f), 3u);
    EXPECT_NEAR(Card(f, 3).scaleTarget, 1.1f, 1e-6);
    EXPECT_NEAR(Card(f, 3).scale, 1.1f, 1e-3);
    EXPECT_FALSE(Card(f, 3).flags & UI_CARDSEL_CARD_SELECTED);

    FrameSendMsg(f, UI_CARDSEL_MSG_DISABLE, &index, nullptr);
    EXPECT_EQ(Heard(), "7{0,0}");
    EXPECT_EQ(Selected(f), 0u);
    Passes(30);
    EXPECT_NEAR(Card(f, 0).scale, 1.2f, 1e-3);
    EXPECT_NEAR(Card(f, 3).scale, 1.0f, 1e-3);
    index = 3;
    FrameSendMsg(f, UI_CARDSEL_MSG_ENABLE, &index, nullptr);
    EXPECT_TRUE(Card(f, 3).flags & UI_CARDSEL_CARD_SELECTABLE);
}

// A click on a card chooses it (activate 0), a double click activates it
// (1), and a click on an unselectable card notifies 8; the picked card is
// the one the ray meets within the tolerance, nothing beside the cards.
TEST_F(UiCardSelectTest, ClicksChooseActivateOrRefuse) {
    const FrameId f = Make(SELECT, {1});
    Passes(60);
    Heard(true);
    Press({512, 384});
    Release({512, 384});
    EXPECT_EQ(Heard(), "7{0,0}");
    EventMouse e = {0, 1, 0.5f, 0.5f, 1, 0};  // a double click
    FrameMouseEvent(EVENT_MOUSE_DOWN, &e, sizeof(e));
    Release({512, 384});
    EXPECT_EQ(Heard(), "7{1,0}");
    Press({10, 10});
    Release({10, 10});
    EXPECT_EQ(Heard(), "");

    uint32_t index = 0;
    FrameSendMsg(f, UI_CARDSEL_MSG_DISABLE, &index, nullptr);
    Heard();
    Press({512, 384});
    Release({512, 384});
    EXPECT_EQ(Heard(), "8{0,0}");
}

// Card i of n starts flying in at 0.5 i / (n - 1) seconds, a single card at
// once; each plays the fly-in sound once, and message 76 runs it again.
TEST_F(UiCardSelectTest, CardsFlyInOneAfterAnother) {
    const FrameId one = Make(SELECT, {1});
    EXPECT_GT(Card(one, 0).fade, 0.0f);
    FrameDestroy(one);
    Pass();
    record.Take("sound play");

    const FrameId f = Make(SELECT, {1, 1, 1});
    Passes(12);  // about 0.2 s
    EXPECT_GT(Card(f, 0).fade, 0.0f);
    EXPECT_EQ(Card(f, 1).fade, 0.0f);
    EXPECT_EQ(Card(f, 2).fade, 0.0f);
    Passes(12);
    EXPECT_GT(Card(f, 1).fade, 0.0f);
    EXPECT_EQ(Card(f, 2).fade, 0.0f);
    Passes(60);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_NEAR(Card(f, i).fade, 1.0f, 1e-2) << i;
    EXPECT_EQ(Sounds(UI_CARDSEL_SOUND_FLY_IN), 3u);

    FrameSendMsg(f, UI_CARDSEL_MSG_FLY_IN, nullptr, nullptr);
    EXPECT_EQ(Card(f, 2).fade, 0.0f);
    Passes(60);
    EXPECT_EQ(Sounds(UI_CARDSEL_SOUND_FLY_IN), 3u);
}

// A row that fits stays centred whatever the mouse does at the edges; a
// longer one scrolls by the edge and stops at its bound, and only cards on
// the track ask for pictures.
TEST_F(UiCardSelectTest, OnlyALongRowScrollsAndStopsAtItsBound) {
    const FrameId short_ = Make(SELECT, {1, 1, 1, 1, 1});
    MoveTo({1020, 384});
    Passes(120);
    EXPECT_EQ(State(short_).scroll, 0.0f);
    FrameDestroy(short_);

    std::initializer_list<uint32_t> twelve = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    const FrameId f = Make(SELECT, twelve);
    const float m = UiCardSelectScrollLimit(12, 8);
    uint32_t index = 11, needs = 1;
    FrameSendMsg(f, UI_CARDSEL_MSG_NEEDS_PICTURE, &index, &needs);
    EXPECT_EQ(needs, 0u);
    MoveTo({1020, 384});
    Passes(300);
    EXPECT_NEAR(State(f).scroll, -m, 1e-6);
    FrameSendMsg(f, UI_CARDSEL_MSG_NEEDS_PICTURE, &index, &needs);
    EXPECT_EQ(needs, 1u);
    MoveTo({4, 384});
    Passes(300);
    EXPECT_NEAR(State(f).scroll, m, 1e-6);
    MoveTo({512, 384});
    const float held = State(f).scroll;
    Passes(30);
    EXPECT_EQ(State(f).scroll, held);
}

}  // namespace
