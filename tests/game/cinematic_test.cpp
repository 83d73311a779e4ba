// The cinematic client through the game protocol's codec: scripts received
// in chunks, bound, started, scheduled by scene and played on recording
// links with fake agents and a fake game camera; the camera keyframes with
// their interpolation, the actions, the state given back afterwards, and
// hostile scripts and messages that must neither grow without end nor
// reach a module.
#include "gameharness.h"
#include "cinescriptwriter.h"

#include "vx/cinematic/cli/ciclictx.h"
#include "vx/uimsg/uimsg.h"
#include "vx/ui/game/gmcamint.h"

#include <math.h>

using namespace game;

namespace {

using CineEvents = std::vector<std::string>;

Record* s_cineRecord = nullptr;
void CineRec(const std::string& event) { s_cineRecord->Add(event); }
std::string CineNum(uint32_t v) { return std::to_string(v); }
std::string CineFl(float v) {
    char text[32];
    snprintf(text, sizeof(text), "%g", (double)v);
    return text;
}

constexpr float CINE_TEST_PI = 3.14159265f;
float CineRad(float degrees) { return degrees * CINE_TEST_PI / 180.0f; }

struct CineFakeAgent {
    Vec3  position;
    float height;
};

// The game view's camera: at (400, 200, -350) looking at (100, 200, 50),
// so 500 units away at yaw 0 and pitch asin(0.8).
int32_t CineCameraProc(const FrameMsgHdr* hdr, const void* payload, void*) {
    if (hdr->msgId != UI_MSG_CAMERA_QUERY)
        return 0;
    const UiMsgCameraQuery* q = (const UiMsgCameraQuery*)payload;
    q->position[0] = 400, q->position[1] = 200, q->position[2] = -350;
    *q->fov = 1.0f;
    q->lookAt[0] = 100, q->lookAt[1] = 200, q->lookAt[2] = 50;
    return 1;
}

class CinematicTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        s_cineRecord = &record;
        s_agents = &agents;
        s_handles = 0;
        CinematicCliLinks l = {
            []() { CineRec("av begin"); },
            []() { CineRec("av end"); },
            [](AgentId a) { return s_agents->count(a) != 0; },
            [](AgentId a, Vec3* p) { *p = s_agents->at(a).position; },
            [](AgentId a) { return s_agents->at(a).height; },
            [](AgentId a, float o, uint32_t ms) { CineRec("av fade " + CineNum(a) + " " + CineFl(o) + " " + CineNum(ms)); },
            [](AgentId a, HSound h) { CineRec("av attach " + CineNum(a) + " " + CineNum((uint32_t)(uintptr_t)h)); },
            [](AgentId a) { CineRec("av release " + CineNum(a)); },
            [](AgentId a, uint32_t f) { CineRec("av held " + CineNum(a) + " " + CineNum(f)); },
            [](AgentId a, uint32_t n, bool loop, uint32_t off) {
                CineRec("av anim " + CineNum(a) + " " + CineNum(n) + " " + CineNum(loop) + " " + CineNum(off));
            },
            [](AgentId a) { CineRec("av stopanim " + CineNum(a)); },
            [](AgentId a, uint32_t s, bool loop) { CineRec("av seq " + CineNum(a) + " " + CineNum(s) + " " + CineNum(loop)); },
            [](AgentId a, uint32_t s) { CineRec("av stopseq " + CineNum(a) + " " + CineNum(s)); },
            [](AgentId a, uint32_t s, float v) { CineRec("av seqvalue " + CineNum(a) + " " + CineNum(s) + " " + CineFl(v)); },
            []() { CineRec("map begin"); },
            []() { CineRec("map end"); },
            []() { return 31u; },
            [](float x, float y) { return (x + y) / 100.0f; },
            [](uint32_t f, uint32_t t, float s) { CineRec("map envfade " + CineNum(f) + " " + CineNum(t) + " " + CineFl(s)); },
            [](uint32_t f) { CineRec("map terrain " + CineNum(f)); },
            [](unsigned type) { return 0.5f + 0.1f * (float)type; },
            [](unsigned type, float v) { CineRec("snd volume " + CineNum(type) + " " + CineFl(v)); },
            [](unsigned type, float s, uint32_t ms) { CineRec("snd scale " + CineNum(type) + " " + CineFl(s) + " " + CineNum(ms)); },
            [](uint32_t f, uint32_t flags) {
                CineRec("snd play " + CineNum(f) + " " + CineNum(flags));
                return (HSound)(uintptr_t)++s_handles;
            },
            [](uint32_t f, uint32_t flags, const Vec3& p) {
                CineRec("snd play3d " + CineNum(f) + " " + CineNum(flags) + " " + CineFl(p.x) + " " + CineFl(p.y) + " " + CineFl(p.z));
                return (HSound)(uintptr_t)++s_handles;
            },
            [](HSound h, float v) { CineRec("snd level " + CineNum((uint32_t)(uintptr_t)h) + " " + CineFl(v)); },
            [](HSound h, uint32_t ms) { CineRec("snd stop " + CineNum((uint32_t)(uintptr_t)h) + " " + CineNum(ms)); },
            [](SndCallback cb, uint32_t key) {
                s_callback = cb;
                CineRec("snd callback " + CineNum(key == CINE_SOUND_CALLBACK_KEY));
            },
            [](uint32_t key) { CineRec("snd nocallback " + CineNum(key == CINE_SOUND_CALLBACK_KEY)); },
            [](uint32_t key, uint32_t v) { CineRec("snd var " + CineNum(key == CINE_SOUND_VARIABLE) + " " + CineNum(v)); },
            [](float v) { CineRec("pp strength " + CineFl(v)); },
            [](float s) { CineRec("pp ramp " + CineFl(s)); },
            [](float v) { CineRec("pp transition " + CineFl(v)); },
            [](float a, float b) { CineRec("pp range " + CineFl(a) + " " + CineFl(b)); },
            [](float a, const uint8_t bgr[3], float s) {
                CineRec("pp tint " + CineFl(a) + " " + CineNum(bgr[2]) + " " + CineNum(bgr[1]) + " " + CineNum(bgr[0]) + " " + CineFl(s));
            },
            [](bool on) { CineRec("download " + CineNum(on)); },
            []() { return 77u; },
            [](uint32_t bytes, const void* msg) { CineRec("send " + CineNum(*(const uint32_t*)msg) + " " + CineNum(bytes)); },
        };
        m_links = l;
        m_previous = LinksSet<CinematicCliLinks>(&m_links);
        CinematicCliAgentFactoryRegister();
        CinematicCliMsgRegister();
        m_camera = FrameCreate(0, 0, 0, CineCameraProc, 0, nullptr);
        FrameMsgSubscribe(m_camera, UI_MSG_CAMERA_QUERY);
    }
    void TearDown() override {
        CinematicCliReset();
        FrameDestroy(m_camera);
        AgentClearAll(true);
        record.Take();
        CinematicCliMsgUnregister();
        LinksSet<CinematicCliLinks>(m_previous);
        GameTest::TearDown();
    }

    void SendScript(const CineScriptWriter& script) {
        for (const std::vector<uint8_t>& chunk : script.Chunks())
            SendChunk(chunk);
        SendChunk({});
    }
    void SendChunk(const std::vector<uint8_t>& bytes) {
        MsgBuilder m(259);
        m.U32((uint32_t)bytes.size());
        std::vector<uint8_t> room(1024);
        std::copy(bytes.begin(), bytes.end(), room.begin());
        m.bytes.insert(m.bytes.end(), room.begin(), room.end());
        Send(m);
    }
    void Bind(uint32_t token, uint32_t agent, const wchar_t* name) {
        Send(std::move(MsgBuilder(257).U32(token).U32(agent).Text(name, 80)));
    }
    void Msg(uint32_t msgId, std::initializer_list<uint32_t> words = {}) { Send(charmsg::Words(msgId, words)); }
    // A received script started and its first scene scheduled; the record emptied.
    void Play(const CineScriptWriter& script, uint32_t scene = 1) {
        SendScript(script);
        Msg(258);
        Msg(255, { scene });
        record.Take();
    }

    struct Camera {
        Vec3     position, lookAt;
        float    fov;
        uint32_t flags;
    };
    Camera Update(float seconds) {
        Camera c = {};
        CinematicCliUpdate(seconds, &c.position, &c.lookAt, &c.fov, &c.flags);
        return c;
    }
    CinematicScript* Script() { return ICinematicCli::Ctx()->script; }

    std::map<AgentId, CineFakeAgent> agents;
    static std::map<AgentId, CineFakeAgent>* s_agents;
    static unsigned                      s_handles;
    static SndCallback                   s_callback;
    CinematicCliLinks                    m_links;
    const CinematicCliLinks*             m_previous = nullptr;
    FrameId                              m_camera = 0;
};
std::map<AgentId, CineFakeAgent>* CinematicTest::s_agents = nullptr;
unsigned CinematicTest::s_handles = 0;
SndCallback CinematicTest::s_callback = nullptr;

#define EXPECT_VEC(v, X, Y, Z)           \
    do {                                 \
        EXPECT_NEAR((v).x, (X), 0.01f);  \
        EXPECT_NEAR((v).y, (Y), 0.01f);  \
        EXPECT_NEAR((v).z, (Z), 0.01f);  \
    } while (0)

}  // namespace

// The whole road of a cut scene: chunks, bindings, start, a scene with
// camera keyframes, fades, a sound attached to a character, a subtitle,
// the end request, and everything given back afterwards.  Characters are
// bound by tokens 7 and 9, so the fade back must reach those tokens'
// agents (not tokens 0 and 1).
TEST_F(CinematicTest, ShowScriptedCinematicAndTheStateGivenBack) {
    agents[12] = { { 50, 60, 0 }, 70 };
    agents[14] = { { 500, 600, 10 }, 90 };
    CineScriptWriter w;
    w.Position(3, 1000, 2000, 100);
    w.Angle(1, 0, 400, 90, 0, 0).Angle(1, 2000, 400, 180, 0, 1);
    w.LookPosition(1, 0, 3, 0).Fov(1, 0, 60, 0);
    w.FadeOutPreset(1, 0, 500, 3).CharFade(1, 0, 7, 0, 250);
    w.SoundAt(19, 1, 500, 9, 700, 50);
    w.Subtitle(1, 1000, L"The bell tolls", 3);
    w.FadeIn(1, 2000, 1000);
    SendScript(w);
    EXPECT_EQ(record.Take(), (CineEvents{ "snd callback 1", "snd var 1 1" }));
    ASSERT_TRUE(CinematicCliIsRunning());
    Bind(7, 12, L"Warden");
    Bind(9, 14, L"Bellringer");

    Msg(258);
    EXPECT_EQ(record.Take(), (CineEvents{ "snd scale 0 1 0", "snd scale 1 1 0", "snd scale 2 1 0", "snd scale 3 1 0",
                                      "snd scale 4 1 0", "ui CameraQuery", "map begin", "av begin", "ui CinematicStart 1",
                                      "download 1" }));
    // Started from the game view's camera.
    Camera c = Update(0);
    EXPECT_VEC(c.position, 400, 200, -350);
    EXPECT_VEC(c.lookAt, 100, 200, 50);
    EXPECT_NEAR(c.fov, CINE_START_FOV, 1e-6);
    record.Take();

    Msg(255, { 1 });
    c = Update(0.5f);
    // Yaw 90 to 180 degrees over 2 s, a quarter of the way: 112.5 degrees.
    EXPECT_VEC(c.lookAt, 1000, 2000, 100);
    EXPECT_VEC(c.position, 1000 + 400 * cosf(CineRad(112.5f)), 2000 + 400 * sinf(CineRad(112.5f)), 100);
    EXPECT_NEAR(c.fov, CineRad(60), 1e-5);
    EXPECT_EQ(c.flags, 0u);
    EXPECT_EQ(record.Take(), (CineEvents{ "ui CameraQuery", "ui CinematicFadeOut 0.5 23288CFF 4", "av fade 12 0 250",
                                      "snd play3d 700 73732 500 600 10", "snd level 1 0.5", "av attach 14 1" }));
    Update(0.5f);
    EXPECT_EQ(record.Take(), (CineEvents{ "ui CinematicSubtitle The bell tolls 3000" }));

    // Asked to end: it runs until its last action (the fade in at 2 s).
    Msg(260);
    c = Update(0.5f);
    EXPECT_EQ(c.flags, 0u);
    EXPECT_TRUE(record.Take().empty());
    c = Update(0.5f);
    EXPECT_EQ(c.flags, (uint32_t)CINE_UPDATE_FLAG_ENDED);
    EXPECT_VEC(c.position, 1000 - 400, 2000, 100);
    EXPECT_EQ(record.Take(),
              (CineEvents{ "ui CinematicFadeIn 1", "map end", "av end", "av release 14", "snd stop 1 500", "snd var 1 0",
                       "snd nocallback 1", "av fade 12 1 0", "av fade 14 1 0", "pp strength 0",
                       "snd scale 0 1 250", "snd scale 1 1 250", "snd scale 2 1 250", "snd scale 3 1 250",
                       "snd scale 4 1 250", "ui CinematicEnd", "download 0" }));
    EXPECT_FALSE(CinematicCliIsRunning());
}

// The game camera plays the script: its cinematic controller asks the
// cinematic client every frame, the eye follows the keyframes, and the
// script's end hands the camera back to the follow controller.
TEST_F(CinematicTest, TheGameCameraFollowsTheScriptAndHandsBackAtItsEnd) {
    agents[12] = { { 50, 60, 0 }, 70 };
    CineScriptWriter w;
    w.Position(3, 1000, 2000, 100);
    w.Angle(1, 0, 400, 90, 0, 0).Angle(1, 2000, 400, 180, 0, 1);
    w.LookPosition(1, 0, 3, 0).FadeIn(1, 2000, 1000);
    Play(w);

    // The program's camera links, with the followed character standing in.
    GmCamLinks links = LinksProgram<GmCamLinks>();
    links.avValidate = [](AgentId a) { return a == 12; };
    links.avGetPosition = [](Vec3* p, AgentId) { *p = { 50, 60, -200 }; };
    links.avGetHeight = [](AgentId) { return 70.0f; };
    links.avGetFacing = [](Vec2* f, AgentId) { *f = { 1, 0 }; };
    links.avGetFlags = [](AgentId) { return 0u; };
    links.avGetControlled = [] { return (AgentId)0; };
    links.charGetMoveDirection = [](Vec2* d) { *d = { 0, 0 }; };
    links.charFaceDirection = [](const Vec2&) {};
    links.charMovedRecently = [] { return false; };
    links.prefGetFlag = [](unsigned) { return false; };
    TLinksSwap<GmCamLinks> swap(links);
    GmCamReset();
    GmCamSetAgent(12);
    GmCamSetMode(GMCAM_MODE_CINEMATIC, 1);
    ASSERT_EQ(GmCamGetKind(), GMCAM_KIND_CINEMATIC);

    float eye[3], target[3], fov;
    GmCamUpdate(0.5f, eye, target, &fov);
    EXPECT_NEAR(eye[0], 1000 + 400 * cosf(CineRad(112.5f)), 0.01f);
    EXPECT_NEAR(eye[1], 2000 + 400 * sinf(CineRad(112.5f)), 0.01f);
    EXPECT_NEAR(target[0], 1000, 0.01f);
    EXPECT_NEAR(target[1], 2000, 0.01f);
    Msg(260);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(GmCamGetKind(), GMCAM_KIND_CINEMATIC) << i;
        GmCamUpdate(0.5f, eye, target, &fov);
    }
    EXPECT_NEAR(eye[0], 1000 - 400, 0.01f) << "the last keyframe";
    EXPECT_FALSE(CinematicCliIsRunning());
    EXPECT_EQ(GmCamGetMode(GMCAM_MODE_CINEMATIC), 0u);
    EXPECT_EQ(GmCamGetKind(), GMCAM_KIND_FOLLOW);
    GmCamUpdate(0.1f, eye, target, &fov);
    EXPECT_NEAR(target[0], 50, 0.01f) << "following the character again";
    GmCamReset();
}

// Scripts with and without group bytes, position tokens, scene runs, and
// kinds beyond the table or statements cut short: the parse stops there,
// logged, and keeps what it read.
TEST_F(CinematicTest, ScriptsParseByFormatAndStopAtTheirFirstFault) {
    CineScriptWriter grouped(true);
    grouped.Group(4).Wait(0, 100).Position(2, 1, 2, 3).Position(2, 10, 20, 30).PositionOnGround(5, 300, 500);
    grouped.Group(6).FadeIn(1, 0, 10).Wait(0, 200).Wait(1, 300);
    SendScript(grouped);
    CinematicScript* s = Script();
    ASSERT_EQ(s->statements.Count(), 4u);
    EXPECT_EQ(s->statements[0].slot[1], 4u);
    EXPECT_EQ(s->statements[1].slot[1], 6u);
    EXPECT_FALSE(s->parseFailed);
    ASSERT_EQ(s->positions.Count(), 2u);
    EXPECT_EQ(s->positions[0].point.x, 10.0f);  // the second definition holds
    EXPECT_EQ(s->positions[1].point.z, 8.0f);   // kind 9: the ground under (300, 500)
    // Scene 0 split in two runs: the later run's range holds.
    ASSERT_EQ(s->scenes.Count(), 2u);
    EXPECT_EQ(s->scenes[0].first, 2u);
    EXPECT_EQ(s->scenes[0].count, 1u);
    EXPECT_EQ(s->scenes[1].first, 3u);

    struct Case {
        const char*          name;
        std::vector<uint8_t> tail;
        bool                 cut;  // the script ends inside the statement
    };
    const Case cases[] = {
        { "kind 0", { 0 }, false },
        { "kind 7", { 7, 0, 0, 0, 0, 0 }, false },
        { "kind 94", { 94, 0, 0, 0, 0, 0 }, false },
        { "kind 95", { 95, 0, 0, 0, 0, 0 }, false },
        { "kind 255", { 255, 0, 0, 0, 0, 0 }, false },
        { "cut time", { 1, 0, 0, 0 }, true },
        { "no terminator", { 34, 0, 0, 0, 0, 0, 'a', 0, 'b', 0 }, true },
        { "cut position", { 8, 1, 0, 0, 0 }, true },
    };
    for (const Case& c : cases) {
        CineScriptWriter w;
        w.Wait(0, 5).FadeIn(0, 6, 7);
        w.bytes.insert(w.bytes.end(), c.tail.begin(), c.tail.end());
        if (!c.cut)
            w.Wait(0, 8);  // never read
        SendScript(w);
        EXPECT_NE(Log().find("Invalid cinematic script received"), std::string::npos) << c.name;
        ASSERT_TRUE(Script()) << c.name;
        EXPECT_TRUE(Script()->parseFailed) << c.name;
        EXPECT_EQ(Script()->statements.Count(), 2u) << c.name;
    }
    // An empty chunk alone is the empty script: refused the same way.
    SendChunk({});
    EXPECT_TRUE(Script()->parseFailed);
    EXPECT_EQ(Script()->statements.Count(), 0u);
}

// Angle keyframes: the short way through 180 degrees, a forced direction,
// easing and equal times; field-of-view limits.
TEST_F(CinematicTest, CameraKeyframesInterpolateTheirWay) {
    struct Case {
        const char* name;
        int16_t     yaw1, yaw2;
        uint8_t     interpolation;
        float       expectedYawDeg;  // at a quarter of the way (0.5 s of 2 s)
    };
    const Case cases[] = {
        { "short way up through 180", 170, -170, 1, 175 },
        { "short way down", 10, -30, 1, 0 },
        { "up forced the long way", 10, -10, 5, 10 + 85 },
        { "down forced the long way", -10, 10, 3, -10 - 85 },
        { "cubic ease", 0, 80, 9, 80.0f / 64 },
        { "cube-root ease", 0, 80, 0x11, 80 * powf(0.25f, 0.333f) },
    };
    for (const Case& k : cases) {
        CineScriptWriter w;
        w.Position(1, 0, 0, 0).LookPosition(1, 0, 1, 0);
        w.Angle(1, 0, 100, k.yaw1, 0, 0).Angle(1, 2000, 100, k.yaw2, 0, k.interpolation);
        Play(w);
        Camera c = Update(0.5f);
        float yaw = atan2f(c.position.y, c.position.x);
        float expected = ICinematicCli::WrapAngle(CineRad(k.expectedYawDeg));
        EXPECT_NEAR(yaw, expected, 1e-3) << k.name;
        EXPECT_NEAR(sqrtf(c.position.x * c.position.x + c.position.y * c.position.y), 100, 1e-2) << k.name;
        CinematicCliReset();
    }

    // Equal times switch at once.  A keyframe of 150 degrees passes the
    // keyframe's limit but not the camera's; one of 200 degrees neither.
    // (A script's own byte holds at most 127 degrees: these come in directly.)
    CineScriptWriter w;
    w.Position(1, 0, 0, 0).LookPosition(1, 0, 1, 0).Angle(1, 0, 100, 0, 0, 0);
    w.Fov(1, 0, 40, 0).Fov(1, 0, 50, 1);
    Play(w);
    ASSERT_TRUE(Script()->fovKeys.Insert({ 1.0f, 25, CINE_KEY_INTERP, { CineRad(150), 0, 0 }, 0, 0 }, 16));
    ASSERT_TRUE(Script()->fovKeys.Insert({ 2.0f, 25, CINE_KEY_INTERP, { CineRad(200), 0, 0 }, 0, 0 }, 16));
    EXPECT_NEAR(Update(0).fov, CineRad(50), 1e-5);
    EXPECT_NEAR(Update(1.0f).fov, CINE_START_FOV, 1e-6);
    EXPECT_NEAR(Script()->fov, CineRad(150), 1e-5);
    EXPECT_NEAR(Update(1.0f).fov, CINE_START_FOV, 1e-6);
    EXPECT_NEAR(Script()->fov, CINE_START_FOV, 1e-6);
}

// Look-at keyframes at characters: kind 33 follows every frame, kind 29
// keeps the point it was prepared with, one whose agent leaves keeps the
// last point; kind 31 raises a position by a character's height.
TEST_F(CinematicTest, LookAtFollowsCharactersAsTheirKindsSay) {
    agents[20] = { { 100, 100, 0 }, 80 };
    agents[21] = { { 300, 300, 0 }, 40 };
    CineScriptWriter w;
    w.Angle(1, 0, 100, 0, 0, 0).Follow(1, 0, 1);
    w.LookChar(1, 2000, 2, 1);  // interpolated towards token 2 from 0 s to 2 s
    Play(w);
    Bind(1, 20, L"Scout");
    Bind(2, 21, L"Herald");
    Camera c = Update(0.25f);
    EXPECT_VEC(c.lookAt, 100, 100, -60);
    agents[20].position = { 150, 100, 0 };
    c = Update(0.25f);
    EXPECT_VEC(c.lookAt, 150, 100, -60);  // followed; a follower is not interpolated from
    EXPECT_EQ(c.flags, (uint32_t)CINE_UPDATE_FLAG_LOOK_MOVING);
    c = Update(1.5f);
    EXPECT_VEC(c.lookAt, 300, 300, -30);
    agents[21].position = { 310, 300, 0 };
    c = Update(0.5f);
    EXPECT_VEC(c.lookAt, 300, 300, -30);  // kind 29 stays where it was prepared
    agents.erase(21);
    c = Update(0.5f);
    EXPECT_VEC(c.lookAt, 300, 300, -30);
    CinematicCliReset();

    // Towards a character: tracked while approached.
    agents[21] = { { 300, 300, 0 }, 40 };
    CineScriptWriter toward;
    toward.Angle(1, 0, 100, 0, 0, 0).Position(4, 0, 0, 0).LookPosition(1, 0, 4, 0).LookChar(1, 1000, 2, 1);
    Play(toward);
    Bind(2, 21, L"Herald");
    Update(0.5f);
    agents[21].position = { 500, 300, 0 };
    c = Update(0.25f);
    EXPECT_VEC(c.lookAt, 375, 225, -22.5f);
    CinematicCliReset();

    agents[21] = { { 300, 300, 0 }, 40 };
    CineScriptWriter raised;
    raised.Angle(1, 0, 100, 0, 0, 0).Position(4, 10, 20, 30).LookPositionRaised(1, 0, 4, 0, 2);
    Play(raised);
    Bind(2, 21, L"Herald");
    EXPECT_VEC(Update(0.1f).lookAt, 10, 20, -10);
}

// The actions' payloads and calls, with tokens unbound or unknown and sound
// files with no path (0, past the last id) doing nothing, and the module-wide
// pending line of kind 41 shown by the sound callback.
TEST_F(CinematicTest, ActionsReachTheirModules) {
    agents[30] = { { 1, 2, 3 }, 100 };
    CineScriptWriter w;
    w.Position(6, 7, 8, 9);
    w.FadeOut(1, 0, 250).FadeOutPreset(1, 0, 250, 12).SoundScale(1, 0, 2, 40, 300);
    w.Sound(14, 1, 0, 501, 100).Sound(16, 1, 0, 502, 100).Sound(18, 1, 0, 503, 20).Sound(14, 1, 0, 0, 100);
    w.Sound(16, 1, 0, 0xFF000000, 100);
    w.SoundAt(15, 1, 0, 1, 504, 100).SoundAt(17, 1, 0, 6, 505, 100).SoundAt(17, 1, 0, 99, 506, 100);
    w.EnvFade(1, 0, 3, 4, 1500).EffectSet(1, 0, 10, 2000).EffectStart(1, 0, 3, 50, 1000);
    w.HeldItems(1, 0, 1, 0).CharWord(50, 1, 0, 1, 600).CharWord(51, 1, 0, 1, 601);
    w.AnimOffset(52, 1, 0, 1, 602, 2).AnimOffset(53, 1, 0, 1, 603, 0);
    w.CharWord(54, 1, 0, 1, 0).CharWord(55, 1, 0, 1, 700).CharWord(58, 1, 0, 1, 701).CharWord(56, 1, 0, 1, 702);
    w.SequenceValue(1, 0, 1, 703, 25).CharWord(50, 1, 0, 2, 604);
    w.Title(1, 0, L"Act One", L"The Ferry", 4000);
    w.PostRamp(1, 0, 500).PostTransition(1, 0, 30).PostRange(1, 0, 10, 90).PostStrength(1, 0, 750);
    w.PostTint(1, 0, 50, 20, 5).TerrainUpdates(1, 0, 0).HeightFrom(1, 0, 1).SpeakThen(1, 0, 1, L"Row", L"Faster");
    Play(w);
    Bind(1, 30, Coded(L"Ferryman").c_str());
    Update(0);
    CineEvents events = record.Take();
    CineEvents expected = {
        "ui CinematicFadeOut 0.25 FF000000 7",
        "ui CinematicFadeOut 0.25 FF000000 7",
        "snd scale 3 0.4 300",
        "snd play 501 8193",
        "snd play 502 8195",
        "snd play 503 8196",
        "snd level 3 0.2",
        "snd play3d 504 8193 1 2 3",
        "snd play3d 505 8193 7 8 9",
        "map envfade 3 4 1.5",
        "ui CinematicValues 3.2 2",
        "ui CameraEffectStart 3 0.5 1",
        "av held 30 0",
        "av anim 30 600 0 0",
        "av anim 30 601 1 0",
        "av anim 30 602 0 2",
        "av anim 30 603 1 0",
        "av stopanim 30",
        "av seq 30 700 0",
        "av seq 30 701 1",
        "av stopseq 30 702",
        "av seqvalue 30 703 0.25",
        "ui CinematicTitle Act One / The Ferry 4000",
        "pp ramp 0.5",
        "pp transition 0.3",
        "pp range 0.1 0.9",
        "pp strength 0.75",
        "pp tint 0.5 255 85 0 0.2",
        "map terrain 0",
    };
    ASSERT_GE(events.size(), expected.size() + 1);
    EXPECT_EQ(CineEvents(events.begin(), events.begin() + (long)expected.size()), expected);
    EXPECT_EQ(events.back().rfind("ui CinematicSubtitle", 0), 0u) << events.back();
    EXPECT_EQ(Script()->heightOffset, 20.0f);
    std::string log = Log();
    EXPECT_NE(log.find("CharacterAnimateLoopBeginOffset will choose a random animation if offset is 0!"), std::string::npos);
    // The pending line waits for the sound script's call.
    ASSERT_NE(s_callback, nullptr);
    s_callback(0);
    events = record.Take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].rfind("ui CinematicSubtitle", 0), 0u);
}

// Repeats: count 1 runs its group once more, and no further; repeats that
// would double the list every time stop at its bound.
TEST_F(CinematicTest, RepeatsAreBounded) {
    CineScriptWriter w(true);
    w.Group(3).FadeIn(1, 100, 10).Repeat(1, 200, 1);
    Play(w);
    Update(1.0f);
    Update(1.0f);
    CineEvents events = record.Take();
    EXPECT_EQ(std::count(events.begin(), events.end(), "ui CinematicFadeIn 0.01"), 2);

    CineScriptWriter flood(true);
    flood.Group(5).Wait(1, 0).Repeat(1, 0, 255).Repeat(1, 0, 255);
    Play(flood);
    Update(0);
    EXPECT_LE(Script()->actions.Count(), (unsigned)CINE_ACTIONS_MAX);
    EXPECT_NE(Log().find("beyond 1024 actions dropped"), std::string::npos);
    Update(1.0f);
    EXPECT_LE(Script()->actions.Count(), (unsigned)CINE_ACTIONS_MAX);
}

// The messages around a script: skip votes before the start, a chunk that
// replaces a running cinematic, messages without a script, an oversized
// transfer, and stop sequences that balance the start.
TEST_F(CinematicTest, MessagesKeepStartAndStopPaired) {
    // Without a script: logged and ignored, nothing reaches a module.
    Msg(253);
    Msg(254, { 1, 2 });
    SendRefused(charmsg::Words(255, { 0 }), "message 255 without a script");
    SendRefused(std::move(MsgBuilder(257).U32(1).U32(2).Text(L"X", 80)), "message 257 without a script");
    SendRefused(MsgBuilder(258), "message 258 without a script");
    SendRefused(MsgBuilder(260), "message 260 without a script");
    CinematicCliRequestSkip();
    EXPECT_TRUE(record.Take().empty());

    // Received but not started: no skip count; replaced by a new transfer
    // without end calls for a start that never ran.
    CineScriptWriter w;
    w.Wait(1, 100);
    SendScript(w);
    Msg(254, { 1, 3 });
    record.Take();
    SendChunk(w.bytes);
    EXPECT_NE(Log().find("Cinematic already running (map #31)"), std::string::npos);
    CineEvents events = record.Take();
    for (const std::string& e : events)
        EXPECT_TRUE(e != "map end" && e != "av end" && e != "ui CinematicEnd" && e != "download 0") << e;
    EXPECT_FALSE(CinematicCliIsRunning());
    SendChunk({});
    Msg(258);
    Msg(254, { 1, 3 });
    CinematicCliRequestSkip();
    events = record.Take();
    EXPECT_EQ(events[events.size() - 2], "ui CinematicSkipCount 1 3");
    EXPECT_EQ(events.back(), "send 97 4");
    // A second start adds no second begin.
    Msg(258);
    EXPECT_TRUE(record.Take().empty());

    // 256 replaces the running one with a script-less cinematic (no script
    // is no fault of a script).
    TimeAdvance(LOG_REPEAT_MS);
    Msg(256, { 1 });
    EXPECT_EQ(Log().find("Invalid cinematic script received"), std::string::npos);
    EXPECT_FALSE(Script()->parseFailed);
    events = record.Take();
    EXPECT_EQ(std::count(events.begin(), events.end(), "map end"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "map begin"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "ui CinematicEnd"), 1);
    EXPECT_EQ(events.back(), "ui CinematicSkipDisable");

    // Jump to the end: the camera back at its start, ended by the next update.
    Msg(253);
    Camera c = Update(0.1f);
    EXPECT_EQ(c.flags, (uint32_t)CINE_UPDATE_FLAG_ENDED);
    EXPECT_VEC(c.position, 400, 200, -350);

    // A transfer beyond the bound is dropped whole.
    std::vector<uint8_t> chunk(1024, 0);
    for (uint32_t i = 0; i < CINE_SCRIPT_MAX_BYTES / 1024 + 1; ++i)
        SendChunk(chunk);
    EXPECT_NE(Log().find("Cinematic script beyond 1048576 bytes dropped"), std::string::npos);
    EXPECT_EQ(ICinematicCli::Ctx()->receive.Count(), 0u);
    SendChunk({});
    EXPECT_FALSE(CinematicCliIsRunning());
}

// Leaving the map during a cinematic: volumes back, agents shown,
// downloads resumed, and no UI_MSG_CINEMATIC_END.  A script that changed
// sound scales without being started has no saved volumes to give back.
TEST_F(CinematicTest, ResetGivesBackWithoutTheEndMessage) {
    CineScriptWriter w;
    w.SoundScale(1, 0, 0, 20, 100);
    Play(w);
    Update(0);
    record.Take();
    CinematicCliReset();
    CineEvents events = record.Take();
    CineEvents head(events.begin(), events.begin() + 12);
    EXPECT_EQ(head, (CineEvents{ "snd volume 0 0.5", "snd scale 0 1 0", "snd volume 1 0.6", "snd scale 1 1 0",
                             "snd volume 2 0.7", "snd scale 2 1 0", "snd volume 3 0.8", "snd scale 3 1 0",
                             "snd volume 4 0.9", "snd scale 4 1 0", "map end", "av end" }));
    EXPECT_EQ(events.back(), "download 0");
    EXPECT_EQ(std::count(events.begin(), events.end(), "ui CinematicEnd"), 0);

    SendScript(w);
    Msg(255, { 1 });
    Update(0);
    record.Take();
    CinematicCliReset();
    for (const std::string& e : record.Take())
        EXPECT_TRUE(e.rfind("snd volume", 0) && e != "map end" && e != "download 0") << e;
}

// Agent definition 5 is the client's own cinematic agent.
TEST_F(CinematicTest, CinematicAgentIsTracked) {
    AgentMsgCreate m = agt::Scripter::Standing(40, 100, 100);
    m.agentDef = VX_AGENTDEF_CINEMATIC;
    server->Create(m);
    EXPECT_EQ(CinematicCliGetAgent(), 40u);
    CinematicCliReset();
    EXPECT_EQ(CinematicCliGetAgent(), 0u);
}
#undef EXPECT_VEC
