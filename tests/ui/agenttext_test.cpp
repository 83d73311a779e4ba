// The agent texts over the game view made through the Game frame's own
// table: projection onto the view (checked against the camera's own
// unprojection), hiding behind the camera, clamping, the stacking of
// avoiding texts and the spreading of floaters, floating texts and numbers,
// speech bubbles, name plates and party icons, and the name label.
#include "gmskfixture.h"
#include "uiharness.h"

#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frameint.h"
#include "engine/gr/grtrans.h"
#include "engine/text/text.h"
#include "vx/agentview/avapi.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/const/programmer/constchar.h"
#include "vx/mission/mscli.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/agenttext/atint.h"
#include "vx/ui/game/gmagentdoll.h"
#include "vx/ui/game/gmcamint.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/uigame.h"

#include <limits.h>
#include <math.h>

#include <map>
#include <string>
#include <vector>

namespace agenttext_test {

// ---- the pure parts ----

// Values of a reference evaluation of the first record's opacity keys
// (smooth segments, end tangents (p2 - p0) / 2 and (p3 - p1) / 2).
TEST(AgentTextCurves, SplineZeroOpacityMatchesTheReference) {
    const struct {
        float t, value;
    } rows[] = {{0.1f, 0.146069f}, {0.3f, 0.667362f}, {1.0f, 0.584279f}, {1.2f, 0.074638f}, {1.25f, 0}};
    for (const auto& row : rows)
        EXPECT_NEAR(AtCurveEval(AT_SPLINES[0].opacity, row.t), row.value, 1e-5) << row.t;
    // Before the first key, past the last, a single key and a linear segment.
    EXPECT_FLOAT_EQ(AtCurveEval(AT_SPLINES[0].opacity, -1), 0.001f);
    EXPECT_FLOAT_EQ(AtCurveEval(AT_SPLINES[1].height, 9), 150);
    EXPECT_FLOAT_EQ(AtCurveEval(AT_SPLINES[0].scale, 0.7f), 0.757401f);
    EXPECT_NEAR(AtCurveEval(AT_SPLINES[0].height, 0.625f), (42.10215f + 150) / 2, 1e-4);
    EXPECT_FLOAT_EQ(AtCurveEval(AtCurve{nullptr, 0, true}, 1), 0);
}

// The glyphs of a number: sign and at most the lowest five digits; the most
// negative number is taken by its unsigned magnitude.
TEST(AgentTextNumbers, GlyphsOfANumber) {
    const struct {
        int32_t     number;
        const char* glyphs;  // 'm' minus, 'p' plus
    } rows[] = {{0, "0"}, {-7, "m7"}, {123456, "p23456"}, {100000, "p0"}, {99999, "p99999"},
                {INT_MIN, "m83648"}, {INT_MAX, "p83647"}};
    for (const auto& row : rows) {
        uint8_t        glyphs[6];
        const uint32_t count = AtNumberGlyphs(row.number, glyphs);
        std::string    shown;
        for (uint32_t i = 0; i < count; ++i)
            shown += glyphs[i] == 10 ? 'm' : glyphs[i] == 11 ? 'p' : (char)('0' + glyphs[i]);
        EXPECT_EQ(shown, row.glyphs) << row.number;
    }
}

std::wstring Filtered(const std::wstring& text, bool shorten) {
    TArray<wchar_t> buffer;
    buffer.AddRange(text.c_str(), (unsigned)text.size() + 1);
    AtFilterSpeech(&buffer, 0, shorten);
    EXPECT_EQ(buffer[buffer.Count() - 1], 0);
    return std::wstring(buffer.Ptr());
}

// Template links keep their names, paragraph tags go up to the first other
// tag, malformed links end the step, and shortening keeps 28 and "...".
TEST(AgentTextSpeech, TheFilter) {
    const struct {
        const wchar_t* text;
        bool           shorten;
        const wchar_t* shown;
    } rows[] = {
        {L"Hello [Sword;AbCd] there", false, L"Hello [Sword] there"},
        {L"[a;b] and [c;d]", false, L"[a] and [c]"},
        {L"[;b] x [a;b]", false, L"[;b] x [a;b]"},    // no name: the scan stops there
        {L"[a;]b] [c;d]", false, L"[a;]b] [c;d]"},    // no code
        {L"[a;b", false, L"[a;b"},                    // unclosed
        {L"<p>one<p>two", false, L"onetwo"},
        {L"<b>x<p>y", false, L"<b>x<p>y"},
        {L"a<p", false, L"a<p"},
        {L"", true, L""},
        {L"0123456789012345678901234567890", true, L"0123456789012345678901234567890"},
        {L"0123456789012345678901234567890123456789", true, L"0123456789012345678901234567..."},
        {L"0123456789012345678901234567890123456789", false, L"0123456789012345678901234567890123456789"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Filtered(row.text, row.shorten), row.shown) << std::string(row.text, row.text + wcslen(row.text));
}

// ---- the windows over the game view ----

// The agents the texts follow: a position (their feet), height, view flags
// and allegiance; agents not listed have no view.
struct Agent {
    Vec3     at;
    float    height;
    uint32_t flags;
    uint8_t  allegiance;
};
std::map<AgentId, Agent> s_agents;
std::vector<std::string> s_calls;

AtLinks TestAtLinks() {
    AtLinks l = LinksProgram<AtLinks>();
    l.avValidate = [](AgentId a) { return s_agents.count(a) != 0; };
    l.avGetPosition = [](Vec3* out, AgentId a) { *out = s_agents.at(a).at; };
    l.avGetHeight = [](AgentId a) { return s_agents.at(a).height; };
    l.avGetFlags = [](AgentId a) { return s_agents.at(a).flags; };
    l.avCharGetAllegiance = [](AgentId a) { return s_agents.count(a) ? s_agents.at(a).allegiance : (uint8_t)7; };
    l.avSelectSetHover = [](AgentId a) { s_calls.push_back("hover " + std::to_string(a)); };
    l.playerGetAgent = [](uint32_t player) { return (AgentId)(player + 100); };
    return l;
}

GmViewLinks ViewLinks() {
    GmViewLinks links = uih::GameMapViewLinks();
    links.avGetControlled = [] { return (AgentId)1; };
    return links;
}

// The camera follows agent 1, standing at the origin facing +x.
GmCamLinks CamLinks() {
    GmCamLinks cam = LinksProgram<GmCamLinks>();
    cam.avValidate = [](AgentId agent) { return agent == 1; };
    cam.avGetPosition = [](Vec3* out, AgentId) { *out = {0, 0, 0}; };
    cam.avGetHeight = [](AgentId) { return 90.0f; };
    cam.avGetFacing = [](Vec2* out, AgentId) { *out = {1, 0}; };
    cam.avGetFlags = [](AgentId) { return 0u; };
    cam.avIsDead = [](AgentId) { return false; };
    cam.avGetControlled = [] { return (AgentId)1; };
    cam.avSetOpacity = [](AgentId, uint8_t) {};
    return cam;
}

constexpr float HEIGHT = 80;

class AgentTextTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        PrefResetForTest();
        PrefInitialize();
        s_agents.clear();
        s_calls.clear();
        m_at = TestAtLinks();
        m_view = ViewLinks();
        m_cam = CamLinks();
        m_atSwap = new TLinksSwap<AtLinks>(m_at);
        m_viewSwap = new TLinksSwap<GmViewLinks>(m_view);
        m_camSwap = new TLinksSwap<GmCamLinks>(m_cam);
        view = FrameCreate(0, 0, UI_GAME_CHILD_VIEW, UiGameChildProc(UI_GAME_CHILD_VIEW), 0, nullptr);
        ASSERT_TRUE(view);
        FrameSetRect(view, {0, 0}, {1024, 768});
        // The camera settles on the standing character.
        for (int i = 0; i < 120; ++i)
            Tick();
    }
    void TearDown() override {
        if (view)
            FrameDestroy(view);
        Pass();
        delete m_camSwap;
        delete m_viewSwap;
        delete m_atSwap;
        PrefResetForTest();
        UiWindowTest::TearDown();
    }

    // One pass of a 60 Hz clock.
    void Tick() {
        const uint32_t ms = (uint32_t)((m_ticks + 1) * 1000 / 60 - m_ticks * 1000 / 60);
        ++m_ticks;
        Pass(ms);
    }

    // The world point seen at a point of the view (-1..1) a fraction of the
    // way from the near plane to the far one, by the camera's unprojection.
    Vec3 WorldAt(float x, float y, float along = 0.01f) {
        float eye[3], target[3], fov = 0;
        GmCamGetView(eye, target, &fov);
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        GmViewSetCameraTransforms(view, eye, target, fov);
        GrVec3 nearPoint, farPoint;
        GrTransformUnproject(&nearPoint, x, y, false);
        GrTransformUnproject(&farPoint, x, y, true);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        return {nearPoint.x + (farPoint.x - nearPoint.x) * along, nearPoint.y + (farPoint.y - nearPoint.y) * along,
                nearPoint.z + (farPoint.z - nearPoint.z) * along};
    }
    // An agent whose point over the head (12 above its height) is p.
    static void PlaceHead(AgentId agent, Vec3 p) { s_agents[agent] = {{p.x, p.y, p.z + HEIGHT + 12}, HEIGHT, 0, 0}; }
    Vec3 Eye() {
        float eye[3], target[3], fov = 0;
        GmCamGetView(eye, target, &fov);
        return {eye[0], eye[1], eye[2]};
    }

    FrameId Plate(AgentId agent, const wchar_t* name = L"Name", const wchar_t* description = nullptr,
                  int32_t depth = -6) {
        UiMsgPlateRecord r = {agent, 1, 1, TextEncode(1), depth, 0, 0, 0, nullptr, 0, 0};
        (void)name;
        TArray<wchar_t> desc;
        if (description)
            r.description = TextEncodeToBuffer(&desc, 2);
        const FrameId f = FrameCreate(view, 0, (int32_t)(AT_RANGE_NAME + agent), AtNameProc, (uintptr_t)&r, nullptr);
        DeliverTo(FrameGetChild(f, 0), name);
        if (description)
            DeliverTo(FrameGetChild(f, 1), description);
        return f;
    }
    // Answers the frame's pending decodes with text.
    static void DeliverTo(FrameId frame, const wchar_t* text) {
        std::vector<CtlDecodeAsk> asks;
        asks.swap(s_asks);
        for (const CtlDecodeAsk& a : asks)
            if (a.frameId == frame)
                Deliver(frame, text, a.key);
            else
                s_asks.push_back(a);
    }
    // What the text's object holds (all zero, with a test failure, without one).
    struct Held {
        AgentId  m_agent;
        AtRect   m_rect;
        Vec2     m_anchor;
        uint32_t m_flags;
    };
    static Held Text(FrameId f) {
        const CAtBase* t = AtFind(f);
        EXPECT_TRUE(t) << f;
        return t ? Held{t->m_agent, t->m_rect, t->m_anchor, t->m_flags} : Held{};
    }

    FrameId view = 0;

private:
    uint32_t                 m_ticks = 0;
    AtLinks                  m_at = {};
    GmViewLinks              m_view = {};
    GmCamLinks               m_cam = {};
    TLinksSwap<AtLinks>*     m_atSwap = nullptr;
    TLinksSwap<GmViewLinks>* m_viewSwap = nullptr;
    TLinksSwap<GmCamLinks>*  m_camSwap = nullptr;
};

// The anchor is the camera's own projection of the point over the head;
// behind the camera, or without a view, the text hides, and it comes back
// (the same frame) when the agent is in sight again.
TEST_F(AgentTextTest, TheAnchorFollowsTheProjectionAndHidesBehindTheCamera) {
    const Vec3 p = WorldAt(0.3f, 0.2f);
    PlaceHead(7, p);
    const FrameId plate = Plate(7);
    Tick();
    EXPECT_TRUE(FrameIsShown(plate));
    EXPECT_NEAR(Text(plate).m_anchor.x, 0.65f * 1024, 1e-3);
    EXPECT_NEAR(Text(plate).m_anchor.y, 0.6f * 768, 1e-3);

    const Vec3 eye = Eye();
    PlaceHead(7, {2 * eye.x - p.x, 2 * eye.y - p.y, 2 * eye.z - p.z});  // mirrored behind the eye
    Tick();
    EXPECT_FALSE(FrameIsShown(plate));
    EXPECT_TRUE(Text(plate).m_flags & AT_FLAG_HIDDEN);
    PlaceHead(7, eye);  // at the eye itself: no division by zero
    Tick();
    EXPECT_FALSE(FrameIsShown(plate));
    s_agents.erase(7);
    Tick();
    EXPECT_FALSE(FrameIsShown(plate));
    PlaceHead(7, p);
    Tick();
    EXPECT_EQ(FrameGetChild(view, (int32_t)(AT_RANGE_NAME + 7)), plate);
    EXPECT_TRUE(FrameIsShown(plate));
}

// Three plates at one point stack exactly, the lowest staying; a text that
// would leave the 1024-unit view is moved in to 1023 or 1.
TEST_F(AgentTextTest, PlatesStackAndStayInsideTheView) {
    const Vec3 p = WorldAt(0, 0);
    FrameId    plates[3];
    for (AgentId a = 0; a < 3; ++a) {
        PlaceHead(10 + a, p);
        plates[a] = Plate(10 + a, L"Plate");
    }
    Tick();
    Tick();
    const AtRect r0 = Text(plates[0]).m_rect, r1 = Text(plates[1]).m_rect, r2 = Text(plates[2]).m_rect;
    EXPECT_GT(r0.top - r0.bottom, 3);
    EXPECT_NEAR((r0.bottom + r0.top) / 2, 384, 1e-3) << "the lowest stays on its anchor";
    EXPECT_EQ(r1.bottom, r0.top);
    EXPECT_EQ(r2.bottom, r1.top);
    EXPECT_EQ(r1.left, r0.left);
    EXPECT_EQ(Placed(plates[1]).y0 - Placed(plates[0]).y0, r0.top - r0.bottom) << "the frames moved with them";

    PlaceHead(20, WorldAt(0.999f, 0));
    PlaceHead(21, WorldAt(-0.999f, 0));
    const FrameId right = Plate(20, L"A long plate name"), left = Plate(21, L"A long plate name");
    Tick();
    EXPECT_EQ(Text(right).m_rect.right, 1023);
    EXPECT_EQ(Text(left).m_rect.left, 1);
    EXPECT_EQ(Placed(right).x0, Text(right).m_rect.left);
}

// Of three floating texts at one place the first stays, the next two go
// to alternate sides, each the gap (4) away once laid out again; a row-0
// text dies at about 1.25 s, a row-1 text at about 2 s.
TEST_F(AgentTextTest, FloatingTextsSpreadRiseAndEnd) {
    PlaceHead(7, WorldAt(0, 0));
    FrameId f[3];
    for (int i = 0; i < 3; ++i) {
        const AtFloatCreate c = {7, 0, TextEncode(1), 0xFFFFFFFF, 0, 1};
        f[i] = FrameCreate(view, 0, (int32_t)(AT_RANGE_FLOAT + 7), AtFloatProc, (uintptr_t)&c, nullptr);
    }
    Tick();
    const AtRect a = Text(f[0]).m_rect, b = Text(f[1]).m_rect, c = Text(f[2]).m_rect;
    EXPECT_NEAR((a.left + a.right) / 2, 512, 1e-3) << "the first stays";
    const bool rightFirst = b.left > a.left;
    const AtRect& onRight = rightFirst ? b : c;
    const AtRect& onLeft = rightFirst ? c : b;
    EXPECT_FLOAT_EQ(onRight.left - a.right, 4);
    EXPECT_FLOAT_EQ(a.left - onLeft.right, 4);

    // Row 0 (fast) rises 40 units a second from -15: gone after 50 units.
    int ticks = 1;
    while (FrameGetChild(view, (int32_t)(AT_RANGE_FLOAT + 7)) && ticks < 400) {
        Tick();
        ++ticks;
    }
    EXPECT_NEAR(ticks, 76, 1);
    const AtFloatCreate slow = {7, 0, TextEncode(1), 0xFFFFFFFF, 0, 0};
    const FrameId       s = FrameCreate(view, 0, (int32_t)(AT_RANGE_FLOAT + 8), AtFloatProc, (uintptr_t)&slow, nullptr);
    ticks = 0;
    while (FrameGetChild(view, (int32_t)(AT_RANGE_FLOAT + 8)) == s && ticks < 400) {
        Tick();
        ++ticks;
    }
    EXPECT_NEAR(ticks, 121, 1);
}

// The faded text colour reaches the text the floater shows: a quarter of
// the way up row 1 it has faded in, near the top it fades out.
TEST_F(AgentTextTest, FloatingTextsFade) {
    PlaceHead(7, WorldAt(0, 0));
    const AtFloatCreate c = {7, 0, TextEncode(1), 0xFF20C040, 0, 0};
    const FrameId       f = FrameCreate(view, 0, (int32_t)(AT_RANGE_FLOAT + 7), AtFloatProc, (uintptr_t)&c, nullptr);
    const FrameId       text = FrameGetChild(f, 2);
    DeliverTo(text, L"Hit");
    Tick();
    uint32_t color = 0;
    FrameSendMsg(text, CTL_TEXT_MSG_GET_COLOR, nullptr, &color);
    EXPECT_EQ(color & 0xFFFFFF, 0x20C040u);
    const TArray<HGrModel>& models = FrameLookup(text)->content.layers[FRAME_LAYER_TEXT];
    ASSERT_GT(models.Count(), 0u);
    // About 0.4 of 50 units risen by the first tick, rounded.
    EXPECT_NEAR((double)(uih::LayerItems(text, FRAME_LAYER_TEXT)[0].color >> 24), 25.0 / 60 / 50 * 255 / 0.25, 1);
}

// Floating numbers: the glyph quads and their cells, the sign and digits,
// zero's single glyph on the second record, the base scale.
TEST_F(AgentTextTest, FloatingNumbersBuildTheirGlyphs) {
    PlaceHead(7, WorldAt(0, 0));
    const AtNumberCreate minus = {7, 0, nullptr, 0, 0, 0, 0, -7};
    const FrameId n = FrameCreate(view, 0, (int32_t)(AT_RANGE_FLOAT + 7), AtModelNumberProc, (uintptr_t)&minus, nullptr);
    Tick();
    const std::vector<uih::LayerItem> items = uih::LayerItems(n, 1);
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(items[0].vertices.size(), 2u * 4 * 5);
    const float* v = items[0].vertices.data();
    // Glyph 0 (minus, cell 10 = column 2, row 2), glyph 1 (7 = column 3, row 1).
    EXPECT_EQ(v[0], -16);
    EXPECT_EQ(v[5], 16);
    EXPECT_EQ(v[20], 0);
    EXPECT_EQ(v[25], 32);
    EXPECT_EQ(v[3], 0.5f);   // u of cell 10
    EXPECT_EQ(v[4], 0.75f);  // its bottom edge takes the larger v
    EXPECT_EQ(v[23], 0.75f);
    EXPECT_EQ(v[24], 0.5f);
    EXPECT_EQ(v[2 * 5 + 1], 32);
    EXPECT_EQ(v[2 * 5 + 4], 0.5f);

    const AtNumberCreate zero = {8, 0, nullptr, 0, 0, 0, 0, 0};
    PlaceHead(8, WorldAt(0.5f, 0));
    const FrameId z = FrameCreate(view, 0, (int32_t)(AT_RANGE_FLOAT + 8), AtModelNumberProc, (uintptr_t)&zero, nullptr);
    Tick();
    EXPECT_EQ(uih::LayerItems(z, 1).at(0).vertices.size(), 4u * 5) << "one glyph";

    const AtNumberCreate big = {9, 0, nullptr, 0, 0, 0, 0, 123456};
    PlaceHead(9, WorldAt(-0.5f, 0));
    const FrameId b = FrameCreate(view, 0, (int32_t)(AT_RANGE_FLOAT + 9), AtModelNumberProc, (uintptr_t)&big, nullptr);
    Tick();
    EXPECT_EQ(uih::LayerItems(b, 1).at(0).vertices.size(), 6u * 4 * 5) << "+23456";
}

// With preference value 7 at 100 and the agent 1000 units from the eye the
// base scale is (0.8 + 0.7) x (1.1 - 0.1) = 1.5; a positive number's first
// tick keeps it (its opacity starts at 0.001) and it ends by 1.25 s.
TEST_F(AgentTextTest, FloatingNumbersScaleByDistanceAndEnd) {
    PrefSetValue(7, 100);
    const Vec3 eye = Eye(), ahead = WorldAt(0, 0);
    const float dx = ahead.x - eye.x, dy = ahead.y - eye.y, dz = ahead.z - eye.z;
    const float d = sqrtf(dx * dx + dy * dy + dz * dz);
    s_agents[7] = {{eye.x + dx / d * 1000, eye.y + dy / d * 1000, eye.z + dz / d * 1000}, HEIGHT, 0, 0};
    const AtNumberCreate plus = {7, 0, nullptr, 0, 0, 0, 0, 12};
    const FrameId n = FrameCreate(view, 0, (int32_t)(AT_RANGE_FLOAT + 7), AtModelNumberProc, (uintptr_t)&plus, nullptr);
    Vec2 size = {0, 0};
    FrameGetLayoutInfo(n, nullptr, &size, nullptr, nullptr);
    const Held t = Text(n);
    EXPECT_NEAR(t.m_rect.right - t.m_rect.left, 16 * 3 * 1.5f, 1e-3);
    EXPECT_NEAR(t.m_rect.top - t.m_rect.bottom, 52 * 1.5f, 1e-3);
    Tick();
    EXPECT_EQ(FrameGetChild(view, (int32_t)(AT_RANGE_FLOAT + 7)), n) << "not ended by its first tick";
    int ticks = 1;
    while (FrameGetChild(view, (int32_t)(AT_RANGE_FLOAT + 7)) && ticks < 200) {
        Tick();
        ++ticks;
    }
    EXPECT_LE(ticks, 77);
    EXPECT_GE(ticks, 70);
}

// A floating text model waits for its text, is laid out from it on the
// third record (linear growth, 1.25 s) and ends on time; a text that
// decodes empty ends at once.
TEST_F(AgentTextTest, FloatingTextModels) {
    PlaceHead(7, WorldAt(0, 0));
    const AtTextModelCreate c = {7, 0, TextEncode(1), 0xFFFFFFFF, 0, 0};
    const int32_t           code = (int32_t)(AT_RANGE_FLOAT + 7);
    const FrameId           m = FrameCreate(view, 0, code, AtModelTextProc, (uintptr_t)&c, nullptr);
    Tick();
    EXPECT_FALSE(AtFind(m)) << "not started before its text";
    DeliverTo(m, L"Critical");
    ASSERT_TRUE(AtFind(m));
    const AtRect r = AtFind(m)->m_rect;
    EXPECT_GT(r.right - r.left, 0);
    int ticks = 0;
    while (FrameGetChild(view, code) == m && ticks < 200) {
        Tick();
        ++ticks;
    }
    EXPECT_NEAR(ticks, 75, 2);

    const FrameId empty = FrameCreate(view, 0, code, AtModelTextProc, (uintptr_t)&c, nullptr);
    DeliverTo(empty, L"");
    Pass();
    EXPECT_NE(FrameGetChild(view, code), empty);
}

// A bubble stays hidden until its text is decoded, then shows the filtered
// text for 1 + 0.075 x length seconds and fades for 1 s; its mesh has 24
// vertices with the tail 4 units in from the left when the agent is there.
TEST_F(AgentTextTest, SpeechBubbleShowsFadesAndEnds) {
    PlaceHead(7, WorldAt(0, 0));
    const AtMonologCreate c = {7, TextEncode(1), 0, 0};
    const int32_t code = (int32_t)(AT_RANGE_SPEECH + 7);
    const FrameId b = FrameCreate(view, 0, code, AtMonologProc, (uintptr_t)&c, nullptr);
    Tick();
    EXPECT_FALSE(FrameIsShown(b)) << "empty until decoded";
    DeliverTo(FrameGetChild(b, 3), L"Twenty characters!!!");
    Tick();
    Tick();
    EXPECT_TRUE(FrameIsShown(b));
    const std::vector<uih::LayerItem> items = uih::LayerItems(b, 1);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].art, 144538u);
    ASSERT_EQ(items[0].vertices.size(), 24u * 5);
    std::vector<float> columns;
    for (int col = 0; col < 6; ++col)
        columns.push_back(items[0].vertices[col * 5]);
    const float left = columns[0], right = columns[5];
    // The anchor lies at the middle: the tail stops 12 before the right edge at most.
    EXPECT_LE(columns[3], right - 4);
    EXPECT_GE(columns[2], left + 4);
    EXPECT_LE(columns[2], right - 12);

    int ticks = 2;
    while (FrameGetChild(view, code) == b && FrameGetOpacity(b) >= 1 && ticks < 600) {
        Tick();
        ++ticks;
    }
    EXPECT_NEAR(ticks / 60.0, 2.5, 0.05) << "1 + 0.075 x 20 seconds";
    while (FrameGetChild(view, code) == b && ticks < 600) {
        Tick();
        ++ticks;
    }
    EXPECT_NEAR(ticks / 60.0, 3.5, 0.1) << "then a second's fade";
}

// The tail follows the anchor along the bubble: at the left edge it sits 4
// units in; a narrow bubble is widened so the tail's columns never cross.
TEST_F(AgentTextTest, SpeechBubbleTailAtTheLeftEdge) {
    PlaceHead(7, WorldAt(-0.995f, 0));  // 2.5 units from the left edge: the bubble is clamped to 1
    const AtMonologCreate c = {7, TextEncode(1), 5000, 0};
    const FrameId         b = FrameCreate(view, 0, (int32_t)(AT_RANGE_SPEECH + 7), AtMonologProc, (uintptr_t)&c,
                                          nullptr);
    DeliverTo(FrameGetChild(b, 3), L"x");
    Tick();
    Tick();
    const std::vector<uih::LayerItem> items = uih::LayerItems(b, 1);
    ASSERT_EQ(items.size(), 1u);
    const std::vector<float>& v = items[0].vertices;
    ASSERT_EQ(v.size(), 24u * 5);
    for (int col = 1; col < 6; ++col)
        EXPECT_LE(v[(col - 1) * 5], v[col * 5]) << "columns in order";
    EXPECT_EQ(v[2 * 5] - v[0], 4) << "the tail at left + 4";
}

// Plates: the distance fade, the strong background by depth on updates, the
// name's width limit, an emptied description, another agent's record.
TEST_F(AgentTextTest, NamePlates) {
    const Vec3 eye = Eye(), ahead = WorldAt(0, 0);
    const float dx = ahead.x - eye.x, dy = ahead.y - eye.y, dz = ahead.z - eye.z;
    const float d = sqrtf(dx * dx + dy * dy + dz * dz);
    s_agents[7] = {{eye.x + dx / d * 2000, eye.y + dy / d * 2000, eye.z + dz / d * 2000}, HEIGHT, 0, 0};
    const FrameId plate = Plate(7, L"Name", L"Desc", -2);
    Tick();
    EXPECT_NEAR(FrameGetOpacity(plate), 0.83125f, 1e-4);
    EXPECT_TRUE(Text(plate).m_flags & AT_FLAG_STRONG);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(plate, 1)));
    EXPECT_EQ(uih::LayerArt(plate, 0), "143005") << "the bordered background with a description";

    // Another agent's record changes nothing; this one's drops the
    // description and, at depth -3, the strong background.
    UiMsgPlateRecord other = {8, 1, 1, TextEncode(1), -3, 0, 0, 0, nullptr, 0, 0};
    UiMsgBroadcast<UI_MSG_AGENT_PLATE_RECORD>(&other);
    EXPECT_TRUE(Text(plate).m_flags & AT_FLAG_STRONG);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(plate, 1)));
    UiMsgPlateRecord mine = other;
    mine.agent = 7;
    const wchar_t empty[1] = {0};
    mine.description = empty;
    UiMsgBroadcast<UI_MSG_AGENT_PLATE_RECORD>(&mine);
    EXPECT_FALSE(Text(plate).m_flags & AT_FLAG_STRONG);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(plate, 1)));
    Tick();
    Vec2 size = {0, 0};
    FrameGetLayoutInfo(plate, nullptr, &size, nullptr, nullptr);
    const Vec2 name = FrameMeasure(FrameGetChild(plate, 0), {1024, 768});
    EXPECT_EQ(size.y, name.y + 1 + 3) << "shrunk to the name";
    EXPECT_EQ(uih::LayerArt(plate, 0), "0") << "the plain background";

    // A name of 300 characters is measured within 400 units.
    std::wstring longName(300, L'W');
    UiMsgPlateRecord wide = mine;
    UiMsgBroadcast<UI_MSG_AGENT_PLATE_RECORD>(&wide);
    DeliverTo(FrameGetChild(plate, 0), longName.c_str());
    EXPECT_LE(FrameMeasure(plate, {1024, 768}).x, 402);
    EXPECT_GT(FrameMeasure(plate, {1024, 768}).x, 380) << "the name wraps at 400";

    // Preference 60 stops the fade at full opacity.
    PrefSetFlag(60, 1);
    Tick();
    EXPECT_EQ(FrameGetOpacity(plate), 1);
}

// A plate's marker follows its own agent's status only; a click and the
// hover reach the game view's action and the hover selection.
TEST_F(AgentTextTest, NamePlateMarkerAndMouse) {
    PlaceHead(7, WorldAt(0, 0));
    const FrameId plate = Plate(7);
    Tick();
    const UiMsgAgentStatus other = {8, 0x80000000u, 0x80000000u};
    UiMsgBroadcast<UI_MSG_AGENT_STATUS_FLAGS>(&other);
    Tick();
    EXPECT_EQ(uih::LayerArt(plate, 5), "");
    const UiMsgAgentStatus mine = {7, 0x80000000u, 0x80000000u};
    UiMsgBroadcast<UI_MSG_AGENT_STATUS_FLAGS>(&mine);
    Tick();
    EXPECT_EQ(uih::LayerArt(plate, 5), "379423");

    record.Take();
    const FrameRectF at = Placed(plate);
    const Vec2 middle = {(at.x0 + at.x1) / 2, (at.y0 + at.y1) / 2};
    MoveTo(middle);
    Tick();
    EXPECT_EQ(FrameGetUnderMouse(), plate);
    EXPECT_EQ(s_calls, std::vector<std::string>{"hover 7"});
    Press(middle);
    Release(middle);
    EXPECT_EQ(record.Take("ui GmviewAction"), std::vector<std::string>{"ui GmviewAction 2 7"});
}

FrameId s_destroyOnAction = 0;
int32_t DestroyOnActionProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == UI_MSG_GMVIEW_ACTION && s_destroyOnAction) {
        const FrameId view = s_destroyOnAction;
        s_destroyOnAction = 0;
        FrameDestroy(view);
    }
    return FrameDefProc(hdr, payload, reply);
}

// A click on a plate whose action ends the game view (a map change) ends
// the module while the plate's handler still runs: the table is emptied
// all the same and the next view starts it afresh.
TEST_F(AgentTextTest, AClickThatEndsTheViewEndsTheModule) {
    PlaceHead(7, WorldAt(0, 0));
    const FrameId plate = Plate(7);
    Tick();
    const FrameId listener = FrameCreate(0, 0, 77, DestroyOnActionProc, 0, nullptr);
    UiMsgSubscribe<UI_MSG_GMVIEW_ACTION>(listener);
    s_destroyOnAction = view;
    const FrameRectF at = Placed(plate);
    Press({(at.x0 + at.x1) / 2, (at.y0 + at.y1) / 2});
    EXPECT_FALSE(FrameLookup(view)) << "the view went";
    view = 0;
    EXPECT_FALSE(AtFind(plate));
    Pass();
    FrameDestroy(listener);
    view = FrameCreate(0, 0, UI_GAME_CHILD_VIEW, UiGameChildProc(UI_GAME_CHILD_VIEW), 0, nullptr);
    FrameSetRect(view, {0, 0}, {1024, 768});
    Tick();
    EXPECT_TRUE(AtFind(Plate(7)));
}

// A party icon of kind 3 shows the number beside the icon and is 17 units
// wider than the number alone; kinds 0 and 1 show the profession line of
// the player's character.
TEST_F(AgentTextTest, PartyIcons) {
    PlaceHead(103, WorldAt(0, 0));
    const AtPartyCreate numbered = {3, 3, 0xFF00FFFF};
    const FrameId       icon = FrameCreate(view, 0, (int32_t)(AT_RANGE_PARTY + 103), AtPartyProc,
                                           (uintptr_t)&numbered, nullptr);
    const FrameId text = FrameGetChild(icon, 4);
    ASSERT_TRUE(text);
    EXPECT_TRUE(FrameGetChild(icon, 6));
    TArray<wchar_t> coded;
    CtlTextGetCodedText(text, &coded);
    EXPECT_EQ(game::CodedTree(coded.Ptr()), game::CodedTree(TextEncodeParams(4, TEXT_PARAM_NUM1, 3, 0)));
    DeliverTo(text, L"3");
    Tick();
    const Vec2 number = FrameMeasure(text, {1024, 768});
    EXPECT_EQ(FrameMeasure(icon, {1024, 768}).x, number.x + 17 + 4);
    EXPECT_EQ(Text(icon).m_agent, 103u);

    const AtPartyCreate line = {4, 1, 0xFFFFFFFF};
    const FrameId icon2 = FrameCreate(view, 0, (int32_t)(AT_RANGE_PARTY + 104), AtPartyProc, (uintptr_t)&line, nullptr);
    EXPECT_TRUE(FrameGetChild(icon2, 5));
    EXPECT_FALSE(FrameGetChild(icon2, 6));
}

// Agent ids at the code ranges' limit are refused with a log line, never
// asserted: the frame stays empty and out of the tables.
TEST_F(AgentTextTest, AgentIdsPastTheRangeAreRefused) {
    LogQueueReader* log = LogQueueOpen(0);
    TestDrainLog(log);
    UiMsgPlateRecord plate = {AT_AGENT_LIMIT, 1, 1, TextEncode(1), -6, 0, 0, 0, nullptr, 0, 0};
    const FrameId p = FrameCreate(view, 0, 5000, AtNameProc, (uintptr_t)&plate, nullptr);
    const AtNumberCreate number = {0xFFFFFFFF, 0, nullptr, 0, 0, 0, 0, 3};
    const FrameId n = FrameCreate(view, 0, 5001, AtModelNumberProc, (uintptr_t)&number, nullptr);
    Tick();
    EXPECT_FALSE(FrameGetChild(p, 0));
    EXPECT_FALSE(AtFind(n));
    const std::string lines = TestDrainLog(log);
    LogQueueClose(log);
    EXPECT_NE(lines.find("out of range"), std::string::npos) << lines;
}

// ---- the name label ----

struct LabelAgent {
    uint32_t type;
    uint8_t  first, second, level;
};
std::map<AgentId, LabelAgent> s_labelAgents;

GmAgentNameLinks LabelLinks() {
    GmAgentNameLinks l = LinksProgram<GmAgentNameLinks>();
    l.avValidate = [](AgentId a) { return s_labelAgents.count(a) != 0; };
    l.avGetType = [](AgentId a) { return s_labelAgents.at(a).type; };
    l.avCharGetLevel = [](AgentId a) { return s_labelAgents.at(a).level; };
    l.avCharGetProfessions = [](AgentId a, uint8_t* first, uint8_t* second) {
        *first = s_labelAgents.at(a).first;
        *second = s_labelAgents.at(a).second;
    };
    l.avItemGetItemId = [](AgentId) { return 0u; };
    l.playerGetAgent = [](uint32_t player) { return (AgentId)player; };
    l.playerGetName = [](uint32_t) { return TextEncode(9); };
    l.agentGetName = [](AgentId) { return TextEncode(10); };
    l.gadgetGetName = [](AgentId) { return TextEncode(11); };
    l.itemGetName = [](uint32_t, uint32_t, uint32_t) { return TextEncode(12); };
    return l;
}

class GmAgentNameTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        s_labelAgents = {{5, {219, 1, 3, 20}}, {6, {512, 0, 0, 255}}};
        m_links = LabelLinks();
        m_swap = new TLinksSwap<GmAgentNameLinks>(m_links);
    }
    void TearDown() override {
        delete m_swap;
        UiWindowTest::TearDown();
    }
    static std::string Shown(FrameId label, int32_t code) {
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(FrameGetChild(label, code), &coded);
        return coded.Count() ? game::CodedTree(coded.Ptr()) : "";
    }
    static std::string Professions(uint32_t first, uint32_t second, int32_t level) {
        return game::CodedTree(GmAgentProfessionText(first, second, level));
    }

private:
    GmAgentNameLinks               m_links = {};
    TLinksSwap<GmAgentNameLinks>*  m_swap = nullptr;
};

// The profession text: both abbreviations and the level, one, the level
// alone, nothing.
TEST_F(GmAgentNameTest, ProfessionTexts) {
    TArray<wchar_t> a, b;
    TextEncodeToBuffer(&a, ConstCharGetProfessionAbbrev(1));
    TextEncodeToBuffer(&b, ConstCharGetProfessionAbbrev(3));
    EXPECT_EQ(Professions(1, 3, 20),
              game::CodedTree(TextEncodeParams(826, TEXT_PARAM_CODED1, a.Ptr(), TEXT_PARAM_CODED1 + 1, b.Ptr(),
                                               TEXT_PARAM_NUM1, 20, 0)));
    EXPECT_EQ(Professions(1, 3, -1),
              game::CodedTree(TextEncodeParams(826, TEXT_PARAM_CODED1, a.Ptr(), TEXT_PARAM_CODED1 + 1, b.Ptr(), 0)));
    EXPECT_EQ(Professions(1, 0, 7), game::CodedTree(TextEncodeParams(825, TEXT_PARAM_CODED1, a.Ptr(), TEXT_PARAM_NUM1,
                                                                     7, 0)));
    EXPECT_EQ(Professions(0, 0, 7), game::CodedTree(TextEncodeParams(705, TEXT_PARAM_NUM1, 7, 0)));
    EXPECT_EQ(Professions(0, 0, -1), game::CodedTree(TextEncode(1)));
}

// A character shows its name and professions with the level (not under
// style 0x1000); a gadget its name and an empty line; a frozen label holds
// through agent messages until message 72 with 1.
TEST_F(GmAgentNameTest, CharactersGadgetsAndFreezing) {
    const FrameId parent = Parent();
    const FrameId label = Control(parent, GmAgentNameProc, 0, {0, 0}, {300, 20});
    const uint32_t character = 5, gadget = 6, off = 0, on = 1;
    FrameSendMsg(label, GM_AGENT_NAME_MSG_SET_AGENT, &character, nullptr);
    EXPECT_EQ(Shown(label, 0), game::CodedTree(TextEncode(10)));
    EXPECT_EQ(Shown(label, 1), Professions(1, 3, 20));

    const FrameId plain = Control(parent, GmAgentNameProc, GM_AGENT_NAME_STYLE_NO_LEVEL, {0, 30}, {300, 20});
    FrameSendMsg(plain, GM_AGENT_NAME_MSG_SET_AGENT, &character, nullptr);
    EXPECT_EQ(Shown(plain, 1), Professions(1, 3, -1));

    FrameSendMsg(label, GM_AGENT_NAME_MSG_SET_AGENT, &gadget, nullptr);
    EXPECT_EQ(Shown(label, 0), game::CodedTree(TextEncode(11)));
    EXPECT_EQ(Shown(label, 1), game::CodedTree(TextEncode(1)));

    FrameSendMsg(label, GM_AGENT_NAME_MSG_SET_AGENT, &character, nullptr);
    FrameSendMsg(label, GM_AGENT_NAME_MSG_ENABLE, &off, nullptr);
    s_labelAgents[5].level = 21;
    const UiMsgAgentMode mode = {5, 21};
    UiMsgBroadcast<UI_MSG_AGENT_MODE_CHANGED>(&mode);
    EXPECT_EQ(Shown(label, 1), Professions(1, 3, 20)) << "frozen";
    FrameSendMsg(label, GM_AGENT_NAME_MSG_ENABLE, &on, nullptr);
    EXPECT_EQ(Shown(label, 1), Professions(1, 3, 21));
    FrameDestroy(parent);
}

// ---- through the program ----

// The game view made by the Game frame's table starts the module (a plate's
// background has its material) and ends it; the program rows bind the real
// agent view, camera and character client.
TEST_F(AgentTextTest, TheProgramRowsAndTheViewsLife) {
    const AtLinks& at = LinksProgram<AtLinks>();
    EXPECT_EQ(at.avValidate, &AvValidate);
    EXPECT_EQ(at.avGetPosition, &AvGetPosition);
    EXPECT_EQ(at.avGetHeight, &AvGetHeight);
    EXPECT_EQ(at.camGetView, &GmCamGetView);
    EXPECT_EQ(at.playerGetAgent, &CharCliPlayerGetAgentId);
    const GmAgentNameLinks& label = LinksProgram<GmAgentNameLinks>();
    EXPECT_EQ(label.agentGetName, &CharCliAgentGetName);
    EXPECT_EQ(label.avCharGetProfessions, &AvCharGetProfessions);

    PlaceHead(7, WorldAt(0, 0));
    const FrameId plate = Plate(7, L"Name", nullptr, -6);
    Tick();
    EXPECT_EQ(uih::LayerItems(plate, 0).size(), 1u) << "the background quad";
    FrameDestroy(view);
    view = 0;
    Pass();
    EXPECT_FALSE(AtFind(plate));
    // A second view starts the module again.
    view = FrameCreate(0, 0, UI_GAME_CHILD_VIEW, UiGameChildProc(UI_GAME_CHILD_VIEW), 0, nullptr);
    FrameSetRect(view, {0, 0}, {1024, 768});
    Tick();
    const FrameId again = Plate(7);
    Tick();
    EXPECT_TRUE(AtFind(again));
}

}  // namespace agenttext_test

namespace agenttext_program_test {

// The label through its program row: the character client, fed by the
// server's messages, names player 5's character.
class GmAgentNameProgramTest : public gmskfix::SkillTest {};

TEST_F(GmAgentNameProgramTest, APlayersLabelNamesItsCharacterFromTheCharacterClient) {
    const FrameId  label = Control(Parent(), GmAgentNameProc, GM_AGENT_NAME_STYLE_CHARACTER, {0, 0}, {300, 20});
    const uint32_t player = 5;
    FrameSendMsg(label, GM_AGENT_NAME_MSG_SET_PLAYER, &player, nullptr);
    TArray<wchar_t> coded;
    CtlTextMlGetCodedText(FrameGetChild(label, GM_AGENT_NAME_CHILD_NAME), &coded);
    ASSERT_TRUE(coded.Count());
    EXPECT_NE(game::CodedTree(coded.Ptr()).find("Ilsa"), std::string::npos) << game::CodedTree(coded.Ptr());
}

}  // namespace agenttext_program_test
