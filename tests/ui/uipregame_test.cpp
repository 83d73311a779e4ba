// The pre-game scene: which screen it holds through login, character
// select, creation and log-out, what it tells the Game frame, its slots by
// name, and the camera on the manual clock against the spring's formula.
#include "uiharness.h"
#include "uichfixture.h"
#include "vxtest.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "net/login/gccharlist.h"
#include "engine/event/eventinput.h"
#include "vx/mission/msclisummary.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frinput.h"
#include "engine/gr/grdevice.h"
#include "vx/param/param.h"
#include "vx/pref/pref.h"
#include "vx/ui/char/uipregame.h"
#include "vx/ui/uicontext.h"
#include "vx/ui/uidnstat.h"
#include "vx/ui/uigame.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>
#include <string>
#include <vector>

namespace {

game::Record* s_pgRecord;

// The screens: creation, destruction and what the scene sends them.
int32_t PgScreenProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (!hdr->frameId)
        return FrameDefProc(hdr, payload, reply);
    const std::string screen = "screen " + std::to_string(FrameGetChildCode(hdr->frameId));
    if (hdr->msgId == FRAME_MSG_CREATE && s_pgRecord)
        s_pgRecord->Add(screen + " create");
    else if (hdr->msgId == FRAME_MSG_DESTROY && s_pgRecord)
        s_pgRecord->Add(screen + " destroy");
    else if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId < UI_MSG_BASE && s_pgRecord) {
        s_pgRecord->Add(screen + " msg " + std::to_string(hdr->msgId));
        return 1;
    }
    return FrameDefProc(hdr, payload, reply);
}
const FrameProc s_pgScreens[UI_PREGAME_CHILDREN] = {PgScreenProc, PgScreenProc, PgScreenProc, PgScreenProc};

const wchar_t PG_ACCOUNT[] = L"ayla@vex.invalid";

class UiPregameTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        s_pgRecord = &record;
        log = LogQueueOpen(0);
        uichfixture::Store();
        previous = UiPregameChildProcsSet(s_pgScreens);
        game = Parent();
        RecordNotifications(game);
        // The elapsed seconds each drawing pass hands the scene.
        FrameMsgSubscribe(game, FRAME_MSG_PRE_RENDER);
        spy.On(game, FRAME_MSG_PRE_RENDER, [this](const FrameMsgHdr*, const void* payload, void*) {
            steps.push_back(*(const float*)payload);
        }, -1);
    }
    void TearDown() override {
        EventOsResetForTest();
        if (scene && FrameIsValid(scene))
            FrameDestroy(scene);
        FrameDestroy(game);
        UiPregameChildProcsSet(previous);
        s_pgRecord = nullptr;
        CpsShutdown();
        CpsDataClear();
        LogQueueClose(log);
        UiWindowTest::TearDown();
    }
    void Make(const wchar_t* account = PG_ACCOUNT) {
        scene = FrameCreate(game, 0x80, UI_GAME_CHILD_PREGAME, UiPregameProc, (uintptr_t)account, nullptr);
        ASSERT_TRUE(scene);
        FrameSetRect(scene, {0, 0}, {1024, 768});
        Pass();
    }
    uint32_t State() {
        uint32_t state = 0;
        FrameSendMsg(scene, UI_PREGAME_MSG_QUERY_STATE, nullptr, &state);
        return state;
    }
    FrameId Screen(int32_t code) {
        const FrameId f = FrameGetChild(scene, code);
        return f && !FrameIsDestroying(f) ? f : 0;
    }
    void FromScreen(int32_t code, uint32_t id, uintptr_t data = 0, uintptr_t param = 0) {
        FrameNotify(Screen(code), id, data, param);
    }
    void LoginDone() {
        FrameSendMsg(scene, UI_PREGAME_MSG_LOGIN_DONE, nullptr, nullptr);
        for (int i = 0; i < 20; ++i)
            Pass();
    }
    // A summary record as the login server sends it.
    static std::vector<uint8_t> Summary(std::initializer_list<uint32_t> items, bool extra = false, uint32_t chapter = 1,
                                        uint32_t profession = uichfixture::PROF) {
        MissionCharSummary s = {};
        s.appearance = (int32_t)uichfixture::Word(profession);
        s.campaign = (int32_t)chapter;
        for (uint32_t item : items)
            s.itemA[s.itemCount++] = (int32_t)item;
        s.flag2 = extra;
        TArray<uint8_t> out;
        MissionCliCharSummaryWrite(s, &out);
        return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
    }
    // Character select's slots: a figure each (null names: an empty slot).
    void AddSlots(std::initializer_list<const wchar_t*> names, const std::vector<uint8_t>& summary = Summary({})) {
        for (const wchar_t* name : names) {
            const HUiChModel model = name ? UiChModelCreate() : nullptr;
            const UiPregameSlotAdd add = {name, (uint32_t)summary.size(), summary.data(), model};
            FromScreen(UI_PREGAME_CHILD_SELECT, UI_CHSELECT_NOTIFY_ADD_SLOT, (uintptr_t)&add);
            if (model)
                HandleClose(model);
        }
    }
    // The composite ids a slot's figure wears.
    static std::string Worn(uint32_t slot) {
        std::string out;
        uint32_t    ids[16];
        const unsigned n = UiChModelGetWorn(UiPregameGetSlotModel(slot), ids, 16);
        for (unsigned i = 0; i < n; ++i)
            out += (out.empty() ? "" : " ") + std::to_string(ids[i]);
        return out;
    }
    // A drag with one button as the event layer delivers it: the press seen
    // by the input state, then relative motion, then the release.
    static void Drag(uint32_t button, Vec2 delta) {
        const EventMouse down = {button, 0, 0.5f, 0.5f, 1u << button, 0}, up = {button, 0, 0.5f, 0.5f, 0, 0};
        EventOsObserve(EVENT_MOUSE_DOWN, sizeof(down), &down);
        Press({512, 384}, button);
        Mouse(EVENT_MOUSE_RELATIVE_MOVE, button, delta, 1u << button);
        EventOsObserve(EVENT_MOUSE_UP, sizeof(up), &up);
        Release({512, 384}, button);
    }
    static void Wheel(int32_t value) { Mouse(EVENT_MOUSE_WHEEL, (uint32_t)value, {512, 384}, 0); }
    std::string Lines(const std::string& prefix) { return Join(record.Take(prefix), " | "); }
    UiPregameCamera Camera() {
        UiPregameCamera c = {};
        EXPECT_TRUE(UiPregameGetCamera(&c));
        return c;
    }
    void SetMode(uint32_t mode) { FrameSendMsg(scene, UI_PREGAME_MSG_SET_CAMERA_MODE, &mode, nullptr); }

    FrameId            game = 0, scene = 0;
    const FrameProc*   previous = nullptr;
    LogQueueReader*    log = nullptr;
    std::vector<float> steps;
};

// Login, character select, creation and back, log-out: one screen at a
// time, the state the Game frame reads, and each notification relayed
// with the Game frame's code.
TEST_F(UiPregameTest, ScreensFollowTheFlowAndRelayTheirNotifications) {
    Make();
    EXPECT_EQ(State(), UI_PREGAME_STATE_LOGIN);
    EXPECT_EQ(Lines("screen"), "screen 0 create | screen 3 create");
    EXPECT_EQ(FrameGetObject(Screen(UI_PREGAME_CHILD_STATUS))->relation.layer, 1);

    const struct {
        int32_t   screen;
        uint32_t  id;
        uintptr_t data;
        const char* note;
    } relays[] = {
        {UI_PREGAME_CHILD_LOGIN, 6, 0x1234, "5:11:4660"},  // login complete
        {UI_PREGAME_CHILD_LOGIN, 7, 0x55, "5:6:85"},       // create an account
        {UI_PREGAME_CHILD_LOGIN, 8, 0x55, "5:9:0"},        // the account page
    };
    for (const auto& r : relays) {
        FromScreen(r.screen, r.id, r.data);
        EXPECT_EQ(TakeNotes(), r.note) << r.id;
    }

    record.Take();
    LoginDone();
    EXPECT_EQ(State(), UI_PREGAME_STATE_CHAR_SELECT);
    const std::string login = Join(record.Take(), " | ");
    EXPECT_NE(login.find("ui CharSelectEntered | screen 1 create"), std::string::npos) << login;
    EXPECT_NE(login.find("screen 0 destroy"), std::string::npos) << login;
    const struct {
        uint32_t  id;
        uintptr_t data;
        const char* note;
    } fromSelect[] = {
        {UI_CHSELECT_NOTIFY_EDIT_ACCOUNT, 0, "5:7:0"},
        {UI_CHSELECT_NOTIFY_STORE, 9, "5:10:9"},
        {UI_CHSELECT_NOTIFY_PLAY, 0x77, "5:12:119"},
        {UI_CHSELECT_NOTIFY_ACCOUNT_RECORD, 0x66, "5:13:102"},
    };
    for (const auto& r : fromSelect) {
        FromScreen(UI_PREGAME_CHILD_SELECT, r.id, r.data);
        EXPECT_EQ(TakeNotes(), r.note) << r.id;
    }

    AddSlots({L"Tamsin", L"Orrel"});
    FromScreen(UI_PREGAME_CHILD_SELECT, UI_CHSELECT_NOTIFY_CREATE, 1);
    EXPECT_EQ(State(), UI_PREGAME_STATE_CHAR_CREATE);
    EXPECT_FALSE(FrameIsVisible(Screen(UI_PREGAME_CHILD_SELECT)));
    FromScreen(UI_PREGAME_CHILD_PLAY_STYLE, 7, 1, 3);
    EXPECT_EQ(TakeNotes(), "5:14:1");
    FromScreen(UI_PREGAME_CHILD_PLAY_STYLE, 6);
    EXPECT_EQ(State(), UI_PREGAME_STATE_CHAR_SELECT);
    EXPECT_TRUE(FrameIsVisible(Screen(UI_PREGAME_CHILD_SELECT)));
    EXPECT_EQ(Lines("screen"), "screen 2 create | screen 2 destroy | screen 1 msg 70");

    record.Take();
    FromScreen(UI_PREGAME_CHILD_SELECT, UI_CHSELECT_NOTIFY_LOGOUT);
    EXPECT_EQ(State(), UI_PREGAME_STATE_LOGIN);
    EXPECT_EQ(UiPregameSlotCount(), 0u);
    const std::string lines = Join(record.Take(), " | ");
    EXPECT_NE(lines.find("screen 1 destroy"), std::string::npos) << lines;
    EXPECT_NE(lines.find("gc logout"), std::string::npos) << lines;
    EXPECT_NE(lines.find("screen 0 create"), std::string::npos) << lines;
    EXPECT_NE(lines.find("ui CharSelectLeft"), std::string::npos) << lines;
}

// Back from the world the scene opens character select at once.
TEST_F(UiPregameTest, WithoutAnAccountCharacterSelectOpensAtOnce) {
    Make(nullptr);
    EXPECT_EQ(State(), UI_PREGAME_STATE_CHAR_SELECT);
    EXPECT_FALSE(Screen(UI_PREGAME_CHILD_LOGIN));
    EXPECT_EQ(Camera().mode, UI_PREGAME_CAMERA_SELECT);
}

// A log-out cancelled is answered with the state {0, 0}; a state without a
// log-out changes nothing; a log-out during creation removes the creation
// page and character select and lands on a fresh login screen.
TEST_F(UiPregameTest, LogoutMessages) {
    Make();
    LoginDone();
    AddSlots({L"Tamsin"});
    FromScreen(UI_PREGAME_CHILD_SELECT, UI_CHSELECT_NOTIFY_CREATE, 0);
    record.Take();
    UiMsgBroadcast<UI_MSG_LOGOUT_CANCEL>();
    EXPECT_EQ(Lines("ui LogoutState"), "ui LogoutState 0 0");
    EXPECT_EQ(State(), UI_PREGAME_STATE_CHAR_CREATE);

    UiMsgBroadcast<UI_MSG_LOGOUT_STATE>({1, 1});
    EXPECT_EQ(State(), UI_PREGAME_STATE_LOGIN);
    EXPECT_FALSE(Screen(UI_PREGAME_CHILD_SELECT));
    EXPECT_FALSE(Screen(UI_PREGAME_CHILD_PLAY_STYLE));
    EXPECT_EQ(UiPregameSlotCount(), 0u);
    EXPECT_EQ(Camera().mode, UI_PREGAME_CAMERA_LOGIN);
}

// Slots are found by their exact name; names the scene never listed
// change nothing.
TEST_F(UiPregameTest, SlotsByExactName) {
    Make(nullptr);
    AddSlots({L"Anna", L"Tamsin", nullptr});
    EXPECT_EQ(UiPregameSlotCount(), 3u);
    EXPECT_EQ(UiPregameFindSlot(L"Ann"), (uint32_t)-1);
    EXPECT_EQ(UiPregameFindSlot(L"anna"), (uint32_t)-1);
    EXPECT_EQ(UiPregameFindSlot(L"Anna"), 0u);

    FromScreen(UI_PREGAME_CHILD_SELECT, UI_CHSELECT_NOTIFY_SELECTED, (uintptr_t)L"Tamsin");
    EXPECT_EQ(UiPregameGetSelectedSlot(), 1u);
    FromScreen(UI_PREGAME_CHILD_SELECT, UI_CHSELECT_NOTIFY_SELECTED, (uintptr_t)L"Nobody");
    EXPECT_EQ(UiPregameGetSelectedSlot(), 1u);

    const UiPregameRename rename = {L"Tamsin", L"Tamsin Vael"}, unknown = {L"Tam", L"Other"};
    FromScreen(UI_PREGAME_CHILD_SELECT, UI_CHSELECT_NOTIFY_RENAMED, (uintptr_t)&unknown);
    FromScreen(UI_PREGAME_CHILD_SELECT, UI_CHSELECT_NOTIFY_RENAMED, (uintptr_t)&rename);
    EXPECT_EQ(UiPregameFindSlot(L"Tamsin Vael"), 1u);
    EXPECT_EQ(UiPregameFindSlot(L"Other"), (uint32_t)-1);

    // Hiding character select keeps the selection for its return.
    const uint32_t hidden = 0, shown = 1;
    FrameSendMsg(scene, UI_PREGAME_MSG_SHOW_STATE, &hidden, nullptr);
    EXPECT_EQ(UiPregameGetSelectedSlot(), (uint32_t)-1);
    EXPECT_FALSE(FrameIsVisible(Screen(UI_PREGAME_CHILD_SELECT)));
    FrameSendMsg(scene, UI_PREGAME_MSG_SHOW_STATE, &shown, nullptr);
    EXPECT_EQ(UiPregameGetSelectedSlot(), 1u);

    FromScreen(UI_PREGAME_CHILD_SELECT, UI_CHSELECT_NOTIFY_REMOVED, (uintptr_t)L"Tamsin Vael");
    EXPECT_EQ(UiPregameGetSelectedSlot(), (uint32_t)-1);
    EXPECT_EQ(UiPregameFindSlot(L"Tamsin Vael"), (uint32_t)-1);
    EXPECT_EQ(UiPregameSlotCount(), 3u);
    FromScreen(UI_PREGAME_CHILD_SELECT, UI_CHSELECT_NOTIFY_CLEAR_SLOTS);
    EXPECT_EQ(UiPregameSlotCount(), 0u);
}

// One step of the spring as its formula states it.
void PgSpringStep(float* value, float target, float* velocity, float dt) {
    const float w = 2, x = w * dt, decay = 1 / (1 + x + x * x / 2 + x * x * x / 6);
    const float t = (*velocity + w * (*value - target)) * dt;
    *value = target + (*value - target + t) * decay;
    *velocity = (*velocity - w * t) * decay;
}

// The login screen's orbit: 0.01 rad a second on the manual clock, wrapped
// past pi; the mouse does nothing there.
TEST_F(UiPregameTest, TheLoginCameraOrbitsByItself) {
    Make();
    const float start = Camera().yaw.value;
    steps.clear();
    for (int i = 0; i < 100; ++i)
        Pass(100);
    double seconds = 0;
    for (float dt : steps)
        seconds += dt;
    EXPECT_NEAR(seconds, 10, 0.05);
    EXPECT_NEAR(Camera().yaw.value - start, 0.01 * seconds, 1e-5);
    const UiPregameCamera before = Camera();
    Drag(2, {40, 30});
    Wheel(-120);
    EXPECT_EQ(Camera().pitch.value, before.pitch.value);
    EXPECT_EQ(Camera().distance.value, before.distance.value);

    // Near pi the orbit wraps to -pi.
    for (int i = 0; i < 400; ++i)
        Pass(1000);
    const float yaw = Camera().yaw.value;
    EXPECT_GE(yaw, -3.1416f);
    EXPECT_LE(yaw, 3.1416f);
    EXPECT_NEAR(fmodf(yaw - start + 4 * 3.14159265f, 2 * 3.14159265f), fmodf(4.1f, 2 * 3.14159265f), 2e-3);
}

// Character select: right-drag turns and tilts (tilt clamped), left-drag
// and the wheel zoom (clamped), and every spring step is the formula's.
TEST_F(UiPregameTest, TheSelectCameraFollowsTheMouseWithinItsLimits) {
    Make(nullptr);
    const UiPregameCamera c0 = Camera();
    Drag(2, {10, 0});
    EXPECT_NEAR(Camera().yaw.value, c0.yaw.value + 10 * 0.0013962634f, 1e-6);
    EXPECT_EQ(Camera().yaw.target, Camera().yaw.value);

    const struct {
        float dy;
        float pitch;
    } tilts[] = {{-2000, 0.9424779f}, {2000, -0.24504423f}};
    for (const auto& t : tilts) {
        Drag(2, {0, t.dy});
        EXPECT_NEAR(Camera().pitch.value, t.pitch, 1e-6) << t.dy;
    }

    const float d0 = Camera().distance.value;
    Wheel(-120);
    EXPECT_NEAR(Camera().distance.value, d0 + 13.75f, 1e-4);
    Drag(1, {0, -0.01f});
    EXPECT_NEAR(Camera().distance.value, d0 + 13.75f + 7.5f, 1e-3);
    Drag(1, {0, -1});
    EXPECT_EQ(Camera().distance.value, 250);
    Wheel(120 * 40);
    EXPECT_EQ(Camera().distance.value, 85);

    // A mode's targets, then each spring steps by the formula.
    SetMode(UI_PREGAME_CAMERA_CLOSE_UP);
    UiPregameCamera c = Camera();
    EXPECT_NEAR(c.fov.target, 0.8727f, 1e-6);
    float fov = c.fov.value, fovVelocity = c.fov.velocity, look = c.lookValue.y, lookVelocity = c.lookVelocity.y;
    for (int i = 0; i < 5; ++i) {
        steps.clear();
        Pass(50);
        ASSERT_EQ(steps.size(), 1u);
        PgSpringStep(&fov, c.fov.target, &fovVelocity, steps[0]);
        PgSpringStep(&look, c.lookTarget.y, &lookVelocity, steps[0]);
        EXPECT_NEAR(Camera().fov.value, fov, 1e-6) << i;
        EXPECT_NEAR(Camera().lookValue.y, look, 1e-6) << i;
    }
}

// Each mode sets its table's targets; character select coming from the
// login camera also resets pitch, distance and yaw.
TEST_F(UiPregameTest, EachModeSetsItsTargets) {
    Make();
    const struct {
        uint32_t mode;
        float    pitch, distance, fov;
    } modes[] = {
        {UI_PREGAME_CAMERA_SELECT, 0.019f, 100, 1.309f},
        {UI_PREGAME_CAMERA_CREATION, 0.019f, 120, 1.309f},
        {UI_PREGAME_CAMERA_CLOSE_UP, 0.019f, 85, 0.8727f},
        {UI_PREGAME_CAMERA_LOGIN, 0, 100, 1.309f},
    };
    for (const auto& m : modes) {
        SetMode(m.mode);
        const UiPregameCamera c = Camera();
        EXPECT_EQ(c.mode, m.mode);
        EXPECT_NEAR(c.pitch.target, m.pitch, 1e-6) << m.mode;
        EXPECT_NEAR(c.distance.target, m.distance, 1e-6) << m.mode;
        EXPECT_NEAR(c.fov.target, m.fov, 1e-6) << m.mode;
    }
    EXPECT_EQ(Camera().lookTarget.x, -50);
    EXPECT_EQ(Camera().lookTarget.y, 75);
}

// Framing without a figure takes 70 units: the look height is 70 less half
// the span the view covers at the anchor (vertical field of view from the
// diagonal one of a 4:3 screen), or half the height when the span exceeds it.
TEST_F(UiPregameTest, FramingFollowsTheViewSpan) {
    Make(nullptr);
    for (uint32_t mode : {UI_PREGAME_CAMERA_SELECT, UI_PREGAME_CAMERA_CREATION, UI_PREGAME_CAMERA_CLOSE_UP}) {
        SetMode(mode);
        const UiPregameCamera c = Camera();
        const float half = atanf(tanf(c.fov.target / 2) * 3 / 5);
        const float p = c.pitch.target, reach = c.distance.target * cosf(p);
        float span = reach * (tanf(p + half) - tanf(p - half));
        if (mode == UI_PREGAME_CAMERA_CREATION)
            span *= 0.8f;
        const float h = 70;
        EXPECT_EQ(c.lookTarget.x, 0) << mode;
        EXPECT_NEAR(c.lookTarget.y, span < h ? h - 0.5f * span : 0.5f * h, 0.05f) << mode << " span " << span;
    }
}

}  // namespace

// The program's Game frame holds the scene as its child 5: the UI state is
// the scene's, and the login screen's login reaches the Game frame, which
// answers by opening character select in the scene.
TEST_F(UiPregameTest, TheGameFrameRunsTheSceneAsItsChild5) {
    delete responder;  // the Game frame answers the state itself
    responder = nullptr;
    PrefResetForTest();
    PrefInitialize();
    ParamResetForTest();
    UiContextCreate();
    const FrameProc* table = UiGameChildProcsSet(nullptr);
    UiPregameChildProcsSet(nullptr);
    ASSERT_EQ(UiGameChildProc(UI_GAME_CHILD_PREGAME), UiPregameProc);
    const FrameId frame = UiGameCreate(0);
    ASSERT_TRUE(frame);
    scene = FrameGetChild(frame, UI_GAME_CHILD_PREGAME);
    ASSERT_TRUE(scene);
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_LOGIN);
    uint32_t light = 0;
    EXPECT_EQ(FrameSendMsg(Screen(UI_PREGAME_CHILD_STATUS), UI_DNSTAT_MSG_QUERY_LIGHT, nullptr, &light), 1);
    EXPECT_EQ(light, UI_DNSTAT_LIGHT_NONE);

    // An account with a character: character select stays (one without
    // starts creation at once).
    GcWorldMsgRecvCharacter listed = {};
    listed.id = 7;
    StrCopy(listed.name, L"Tamsin Vale", GC_WORLD_NAME_CHARS);
    GcCharacterOnLogin(&listed);
    UiGameAccountRecord account = {};
    account.accountName = PG_ACCOUNT;
    account.homeTerritory = 2;
    account.accessWord = 1;
    FromScreen(UI_PREGAME_CHILD_LOGIN, 6, (uintptr_t)&account);
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_CHAR_SELECT);
    const std::vector<std::string> lines = record.Take("mission account");
    EXPECT_EQ(Join(lines, " | "), "mission account ayla@vex.invalid");
    FrameDestroy(frame);
    scene = 0;
    GcFreeCharacterList();
    UiGameChildProcsSet(table);
    UiContextDestroy();
    PrefResetForTest();
}

namespace {

// A character whose item files are held back shows its chapter's starter
// outfit at once and its own equipment within a second of the files
// arriving; the files are asked for once, with the download flags.
TEST_F(UiPregameTest, HeldBackItemFilesShowTheStarterOutfitUntilTheyArrive) {
    Make(nullptr);
    record.Take();
    AddSlots({L"Tamsin"}, Summary({uichfixture::CHEST}));
    EXPECT_EQ(Lines("download"), "download " + std::to_string(uichfixture::ITEM_FILE + uichfixture::CHEST) + " flags 16");
    EXPECT_EQ(UiPregameDeferredCount(), 1u);
    EXPECT_EQ(Worn(0).find(std::to_string(uichfixture::CHEST)), std::string::npos) << Worn(0);
    for (int i = 0; i < 30; ++i)
        Pass(100);
    EXPECT_EQ(UiPregameDeferredCount(), 1u) << "still waiting";

    uichfixture::StoreItemFile(uichfixture::CHEST);
    steps.clear();
    for (int i = 0; i < 30 && UiPregameDeferredCount(); ++i)
        Pass(100);
    EXPECT_EQ(UiPregameDeferredCount(), 0u);
    float seconds = 0;
    for (float dt : steps)
        seconds += dt;
    EXPECT_LE(seconds, 1.1f) << "a poll a second, to the pass";
    EXPECT_EQ(Worn(0), std::to_string(uichfixture::CHEST));
    EXPECT_EQ(Lines("download"), "") << "no second request";
}

// The mended faults of the dressing: emptying the slots while the timer is
// armed leaves nothing to serve and nothing re-armed; two props in one
// summary link the first and log the second once; a chapter or profession
// past the tables gets no starter outfit.  None of them asserts (which
// would end the test) or checks.
TEST_F(UiPregameTest, DressingSurvivesWhatSummariesAndScreensDo) {
    Make(nullptr);
    AddSlots({L"Tamsin"}, Summary({uichfixture::LOST}));
    EXPECT_EQ(UiPregameDeferredCount(), 1u);
    FromScreen(UI_PREGAME_CHILD_SELECT, UI_CHSELECT_NOTIFY_CLEAR_SLOTS);
    EXPECT_EQ(UiPregameDeferredCount(), 0u);
    for (int i = 0; i < 30; ++i)
        Pass(100);
    std::string lines = TestDrainLog(log);
    EXPECT_EQ(lines.find("m_listDeferred"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("charModel"), std::string::npos) << lines;

    uichfixture::StoreItemFile(uichfixture::PROP_A);
    uichfixture::StoreItemFile(uichfixture::PROP_B);
    AddSlots({L"Orrel"}, Summary({uichfixture::PROP_A, uichfixture::PROP_B, uichfixture::PROP_B}, true));
    lines = TestDrainLog(log);
    size_t first = lines.find("second prop");
    EXPECT_NE(first, std::string::npos) << lines;
    EXPECT_EQ(lines.find("second prop", first + 1), std::string::npos) << lines;

    const struct {
        uint32_t chapter, profession;
    } outside[] = {{9, uichfixture::PROF}, {1, 11}, {1, 15}};
    for (const auto& o : outside) {
        AddSlots({L"Vael"}, Summary({uichfixture::LOST}, false, o.chapter, o.profession));
        lines = TestDrainLog(log);
        EXPECT_NE(lines.find("no starter outfit"), std::string::npos) << o.chapter << " " << o.profession << lines;
    }
    FromScreen(UI_PREGAME_CHILD_SELECT, UI_CHSELECT_NOTIFY_CLEAR_SLOTS);
}

}  // namespace

namespace {

// The detailed backdrop piece needs capability bit 0x10000 and a shader
// detail above 1; otherwise the plain one is drawn.
TEST_F(UiPregameTest, TheDetailedBackdropNeedsItsCapabilityAndShaderDetail) {
    const struct {
        uint32_t caps, detail, drawn;
    } cases[] = {{0x10000, 2, 300851}, {0x10000 | 19, 1, 300852}, {19, 2, 300852}, {0, 3, 300852}};
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    for (const auto& c : cases) {
        for (uint32_t mode = 0; mode < GR_MODES; ++mode) {
            GrDeviceSetModeMetric(device, mode, GR_METRIC_CAPS, c.caps);
            GrDeviceSetModeMetric(device, mode, GR_METRIC_SHADER_DETAIL, c.detail);
        }
        Make();
        Pass();
        Pass();
        EXPECT_EQ(UiPregameDrawnVariant(), c.drawn) << c.caps << " " << c.detail;
        FrameDestroy(scene);
        scene = 0;
        Pass();
    }
}

}  // namespace
