#include "ctlfixture.h"

#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"
#include "engine/frame/frameint.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// What the probe windows and the class below them heard, in order.
std::vector<std::string> s_log;
// Scripted reactions: the first probe handler of the name runs it, once.
std::vector<std::pair<std::string, std::function<void()>>> s_reactions;
int                   s_live = 0;
std::set<const void*> s_probes;  // the probes not yet freed
int                   s_freed = 0;
uint32_t              s_refuse = 0;  // what OnQueryClose answers

std::string Take() {
    std::string out;
    for (const std::string& line : s_log)
        out += (out.empty() ? "" : " ") + line;
    s_log.clear();
    return out;
}

// The frame system's own notices to a frame about itself are left out of the log.
bool OwnNotice(uint32_t msgId, const void* payload) {
    return msgId == FRAME_MSG_CREATED ||
           ((msgId == FRAME_MSG_NOTIFY_SELF || msgId == FRAME_MSG_NOTIFY) && payload &&
            ((const FrameMsgNotify*)payload)->notifyId < FRAME_NOTIFY_EX);
}

int32_t BelowProc(const FrameMsgHdr* hdr, const void* payload, void*) {
    if (hdr->msgId != FRAME_MSG_QUERY_BASE && hdr->msgId != FRAME_MSG_CLASS_INIT &&
        hdr->msgId != FRAME_MSG_CLASS_TERM && hdr->msgId != FRAME_MSG_CREATE && hdr->msgId != FRAME_MSG_DESTROY &&
        !OwnNotice(hdr->msgId, payload))
        s_log.push_back("below:" + std::to_string(hdr->msgId));
    return 7;
}

// Every handler logs its name and may run the scripted reaction; after it the
// probe writes its own members, which must still be its own.
class Probe : public UiCtlBase {
public:
    Probe() {
        ++s_live;
        s_probes.insert(this);
    }
    ~Probe() override {
        --s_live;
        ++s_freed;
        s_probes.erase(this);
    }

    uint32_t heard = 0;

    void OnTick(const FrameMsgFrameTick*) override { Note("OnTick"); }
    void OnTiming(const void*) override { Note("OnTiming"); }
    void OnDrawSkin(const void*) override { Note("OnDrawSkin"); }
    void OnKeyInput(const FrameMsgChar*) override { Note("OnKeyInput"); }
    void OnQueryClose(uint32_t* refusal) override {
        Note("OnQueryClose");
        if (s_refuse)
            *refusal = s_refuse;
    }
    void OnPaint(const void*) override { Note("OnPaint"); }
    void OnCreate(const FrameMsgCreate* create) override {
        s_log.push_back("OnCreate:" + std::to_string(create ? create->createParam : 0) + "@" +
                        std::to_string(frameId));
        if (create && create->createParam == 60)
            FrameMsgSubscribe(frameId, FRAME_MSG_FRAME_TICK);
        if (create && create->createParam == 0x20)
            FrameMsgSubscribe(frameId, UI_MSG_BASE + 0x20);
    }
    void OnDestroy() override { Note("OnDestroy"); }
    void OnEnable(uintptr_t) override { Note("OnEnable"); }
    void OnGetInsets(void*) override { Note("OnGetInsets"); }
    void OnKeyDown(const FrameMsgKey*) override { Note("OnKeyDown"); }
    void OnKeyRemap() override { Note("OnKeyRemap"); }
    void OnFontSet(const FrameMsgFontSet*) override { Note("OnFontSet"); }
    void OnButtonDown(const FrameMsgMouse*) override { Note("OnButtonDown"); }
    void OnHover(const void*) override { Note("OnHover"); }
    void OnMouseMove(const FrameMsgMouse*) override { Note("OnMouseMove"); }
    void OnButtonUp(const FrameMsgMouse*) override { Note("OnButtonUp"); }
    void OnEvent(const FrameMsgAppEvent*) override { Note("OnEvent"); }
    void OnNotify(const FrameMsgNotify* notify) override {
        if (!OwnNotice(FRAME_MSG_NOTIFY, notify))
            Note("OnNotify");
    }
    void OnNotifySelf(const FrameMsgNotify* notify, uint32_t*) override {
        if (!OwnNotice(FRAME_MSG_NOTIFY_SELF, notify))
            Note("OnNotifySelf");
    }
    void OnMoved(const FrameMsgResized*) override { Note("OnMoved"); }
    void OnPreRender(const void*) override { Note("OnPreRender"); }
    void OnCacheDraw(const FrameMsgCacheDraw*) override { Note("OnCacheDraw"); }
    void OnShow(uintptr_t) override { Note("OnShow"); }
    void OnLayout(const FrameMsgLayout*) override { Note("OnLayout"); }
    void OnMeasure(const FrameMsgMeasure*) override { Note("OnMeasure"); }
    void OnDecodedText(const FrameMsgTextDecoded*) override { Note("OnDecodedText"); }
    void OnTimer(const FrameMsgTimer*) override { Note("OnTimer"); }
    int32_t OnControlMsg(uint32_t msgId, const void*, void*, bool* answered) override {
        Note("OnControlMsg");
        *answered = msgId == 71;
        return 71;
    }
    int32_t OnUiMsg(uint32_t msgId, const void*, void*, bool* answered) override {
        Note("OnUiMsg");
        *answered = msgId == UI_MSG_BASE + 1;
        return 0x51;
    }

private:
    void Note(const char* name) {
        s_log.push_back(name);
        std::function<void()> react;
        for (size_t i = 0; i < s_reactions.size(); ++i) {
            if (s_reactions[i].first == name) {
                react = std::move(s_reactions[i].second);
                s_reactions.erase(s_reactions.begin() + i);
                break;
            }
        }
        if (!react)
            return;
        react();
        // Still ours: under the sanitizer build a freed object shows here.
        const bool kept = s_probes.count(this) != 0;
        ++heard;
        s_log.push_back(kept && heard ? "kept" : "FREED");
    }
};

// A window with no handlers of its own.
class Plain : public UiCtlBase {};

struct SlotCase {
    uint32_t    msgId;
    const char* handler;
};

const SlotCase kSlots[] = {
    {FRAME_MSG_DRAW_ELEMENT, "OnDrawSkin"},   {FRAME_MSG_CHAR, "OnKeyInput"},
    {FRAME_MSG_QUERY_CLOSE, "OnQueryClose"},  {FRAME_MSG_PAINT, "OnPaint"},
    {FRAME_MSG_ENABLE, "OnEnable"},           {FRAME_MSG_GET_INSETS, "OnGetInsets"},
    {FRAME_MSG_KEY_DOWN, "OnKeyDown"},        {FRAME_MSG_MOUSE_DOWN, "OnButtonDown"},
    {FRAME_MSG_MOUSE_OVER, "OnHover"},        {FRAME_MSG_MOUSE_MOVE, "OnMouseMove"},
    {FRAME_MSG_MOUSE_UP, "OnButtonUp"},       {FRAME_MSG_NOTIFY, "OnNotify"},
    {FRAME_MSG_NOTIFY_SELF, "OnNotifySelf"},  {FRAME_MSG_RESIZED, "OnMoved"},
    {FRAME_MSG_CACHE_DRAW, "OnCacheDraw"},    {FRAME_MSG_SHOW, "OnShow"},
    {FRAME_MSG_LAYOUT, "OnLayout"},           {FRAME_MSG_MEASURE, "OnMeasure"},
    {FRAME_MSG_TEXT_DECODED, "OnDecodedText"}, {FRAME_MSG_TIMER, "OnTimer"},
    {FRAME_MSG_FRAME_TICK, "OnTick"},         {FRAME_MSG_TIMING, "OnTiming"},
    {FRAME_MSG_KEY_REMAP, "OnKeyRemap"},      {FRAME_MSG_FONT_SET, "OnFontSet"},
    {FRAME_MSG_APP_EVENT, "OnEvent"},         {FRAME_MSG_PRE_RENDER, "OnPreRender"},
    // The hooks: messages they leave unanswered go on down.
    {FRAME_MSG_EX, "OnControlMsg"},           {UI_MSG_BASE + 0x20, "OnUiMsg"},
    {0x20000005, "OnUiMsg"},                  {UI_CTL_MSG_OWN_FIRST + 0xFD, "OnControlMsg"},
};

class UiCtlBaseTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        s_log.clear();
        s_reactions.clear();
        s_freed = 0;
        s_refuse = 0;
    }
    void TearDown() override {
        CtlTest::TearDown();
        EXPECT_EQ(s_live, 0);
        s_live = 0;
    }
    // A frame under parent with the recording class below a window of class T.
    template <class T = Probe> static FrameId Window(FrameId parent = 0) {
        FrameId f = FrameCreate(parent, 0, 0, BelowProc, 0, nullptr);
        if (f)
            FrameAddClass(f, UiCtlInstanceProc<T>, 0);
        return f;
    }
    static int32_t Send(FrameId f, uint32_t msgId, const void* payload = nullptr, void* reply = nullptr) {
        return FrameSendObj(FrameGetObject(f), msgId, payload, reply);
    }
};

TEST_F(UiCtlBaseTest, EachSlotMessageReachesItsHandlerThenTheClassBelow) {
    FrameId f = Window();
    ASSERT_TRUE(f);
    EXPECT_EQ(Take(), "OnCreate:0@" + std::to_string(f));
    for (const SlotCase& c : kSlots) {
        EXPECT_EQ(Send(f, c.msgId), 7) << c.handler;
        EXPECT_EQ(Take(), std::string(c.handler) + " below:" + std::to_string(c.msgId)) << c.msgId;
    }
    FrameDestroy(f);
    EXPECT_EQ(Take(), "OnDestroy");
    EXPECT_EQ(s_freed, 1);
}

TEST_F(UiCtlBaseTest, OtherMessagesReachOnlyTheClassBelow) {
    FrameId probe = Window();
    FrameId plain = Window<Plain>();
    Take();
    // Messages without a slot, and control and UI messages to a window that
    // does not take them.
    for (uint32_t msgId : {FRAME_MSG_ACTIVATE, FRAME_MSG_FOCUS, FRAME_MSG_MOUSE_WHEEL, FRAME_MSG_POST_RENDER}) {
        EXPECT_EQ(Send(probe, msgId), 7);
        EXPECT_EQ(Take(), "below:" + std::to_string(msgId));
    }
    for (uint32_t msgId : {FRAME_MSG_EX, UI_MSG_BASE + 0x20}) {
        EXPECT_EQ(Send(plain, msgId), 7);
        EXPECT_EQ(Take(), "below:" + std::to_string(msgId));
    }
    // A hook that answers keeps the message from the classes below.
    EXPECT_EQ(Send(probe, 71), 71);
    EXPECT_EQ(Take(), "OnControlMsg");
    EXPECT_EQ(Send(probe, UI_MSG_BASE + 1), 0x51);
    EXPECT_EQ(Take(), "OnUiMsg");
    FrameDestroy(probe);
    FrameDestroy(plain);
}

TEST_F(UiCtlBaseTest, CreateSeesItsFrameAndOnlySubscribersTick) {
    FrameId ticking = FrameCreate(0, 0, 0, UiCtlInstanceProc<Probe>, 60, nullptr);
    FrameId quiet = FrameCreate(0, 0, 0, UiCtlInstanceProc<Probe>, 5, nullptr);
    ASSERT_TRUE(ticking && quiet);
    EXPECT_EQ(Take(), "OnCreate:60@" + std::to_string(ticking) + " OnCreate:5@" + std::to_string(quiet));
    Pass();
    EXPECT_EQ(Take().find("OnTick"), 0u);
    FrameMsgUnsubscribe(ticking, FRAME_MSG_FRAME_TICK);
    Pass();
    EXPECT_EQ(Take().find("OnTick"), std::string::npos);
    FrameDestroy(ticking);
    FrameDestroy(quiet);
}

TEST_F(UiCtlBaseTest, RefusedCloseKeepsTheFrame) {
    FrameId f = Window();
    Take();
    s_refuse = 1;
    FrameClose(f);
    EXPECT_TRUE(FrameIsValid(f));
    EXPECT_EQ(Take(), "OnQueryClose below:7");
    s_refuse = 0;
    FrameClose(f);
    EXPECT_FALSE(FrameIsValid(f));
    EXPECT_EQ(s_freed, 1);
}

TEST_F(UiCtlBaseTest, SlotMisuseAssertsAndLateMessagesGoBelow) {
    FrameId f = Window();
    Take();
    FrameMsgHdr noSlot = {f, FRAME_MSG_KEY_DOWN, nullptr, 0, 0, 1};
    EXPECT_ASSERTION(UiCtlInstanceGet(&noSlot), "hdr.param");
    void* slot = nullptr;
    FrameMsgHdr empty = {f, FRAME_MSG_KEY_DOWN, &slot, 0, 0, 1};
    EXPECT_ASSERTION(UiCtlInstanceGet(&empty), "ptr");
    // A message after DESTROY finds the slot empty: only the class below hears it.
    EXPECT_EQ(UiCtlInstanceProc<Probe>(&empty, nullptr, nullptr), 7);
    EXPECT_EQ(Take(), "below:30");
    // CREATE on a slot already holding an instance.
    Plain other;
    slot = static_cast<CtlInstance*>(&other);
    FrameMsgHdr again = {f, FRAME_MSG_CREATE, &slot, 0, 0, 0};
    EXPECT_ASSERTION(UiCtlInstanceProc<Probe>(&again, nullptr, nullptr), "!*hdr.param");
    EXPECT_EQ(slot, static_cast<CtlInstance*>(&other));
    FrameDestroy(f);
}

// Every handler destroys its window's frame, or the parent's, once: the
// window hears OnDestroy, the handler carries on with its object intact, and
// the object is freed when the handler returns.
TEST_F(UiCtlBaseTest, WindowDestroyedInsideAHandlerIsFreedAfterIt) {
    for (bool parent : {false, true}) {
        for (const SlotCase& c : kSlots) {
            SCOPED_TRACE(std::string(c.handler) + (parent ? " destroys the parent" : " destroys itself"));
            FrameId p = FrameCreate(0, 0, 0, nullptr, 0, nullptr);
            FrameId f = Window(p);
            ASSERT_TRUE(f);
            Take();
            const int freed = s_freed;
            s_reactions.push_back({c.handler, [=] { FrameDestroy(parent ? p : f); }});
            Send(f, c.msgId);
            EXPECT_EQ(Take(), std::string(c.handler) + " OnDestroy kept");
            EXPECT_FALSE(FrameIsValid(f));
            EXPECT_EQ(s_freed, freed + 1);
            FrameDestroy(p);
        }
    }
}

TEST_F(UiCtlBaseTest, NestedHandlersFreeTheWindowOnlyAfterTheOutermost) {
    FrameId f = Window();
    Take();
    // A notification whose handler sends the window a key, whose handler
    // closes it; the notification's handler then reads its members.
    s_reactions.push_back({"OnNotify", [f] { Send(f, FRAME_MSG_KEY_DOWN); }});
    s_reactions.push_back({"OnKeyDown", [f] { FrameDestroy(f); }});
    Send(f, FRAME_MSG_NOTIFY);
    EXPECT_EQ(Take(), "OnNotify OnKeyDown OnDestroy kept kept");
    EXPECT_EQ(s_freed, 1);
    // A close refused by nobody, asked from inside a timer: the same.
    FrameId g = Window();
    Take();
    s_reactions.push_back({"OnTimer", [g] { FrameClose(g); }});
    Send(g, FRAME_MSG_TIMER);
    EXPECT_EQ(Take(), "OnTimer OnQueryClose below:7 OnDestroy kept");
    EXPECT_FALSE(FrameIsValid(g));
    EXPECT_EQ(s_freed, 2);
}

// The same through the frame system's own deliveries: a child's notification
// destroying the window, a timer, and a UI broadcast whose first subscriber
// destroys itself and the next one.
TEST_F(UiCtlBaseTest, DeliveredMessagesMayDestroyTheirWindow) {
    FrameId parent = FrameCreate(0, 0, 0, UiCtlInstanceProc<Probe>, 0, nullptr);
    FrameId child = FrameCreate(parent, 0, 3, nullptr, 0, nullptr);
    Take();
    s_reactions.push_back({"OnNotify", [parent] { FrameDestroy(parent); }});
    FrameNotify(child, FRAME_NOTIFY_EX, 1, 0);
    EXPECT_EQ(Take(), "OnNotify OnDestroy kept");
    EXPECT_FALSE(FrameIsValid(child));
    EXPECT_EQ(s_freed, 1);

    FrameId timed = FrameCreate(0, 0, 0, UiCtlInstanceProc<Probe>, 0, nullptr);
    Take();
    s_reactions.push_back({"OnTimer", [timed] { FrameDestroy(timed); }});
    FrameSetTimer(timed, 1, 0.01f);
    for (int i = 0; i < 5 && FrameIsValid(timed); ++i)
        Pass();
    EXPECT_EQ(Take(), "OnTimer OnDestroy kept");
    EXPECT_EQ(s_freed, 2);

    FrameId first = FrameCreate(0, 0, 0, UiCtlInstanceProc<Probe>, 0x20, nullptr);
    FrameId second = FrameCreate(0, 0, 0, UiCtlInstanceProc<Probe>, 0x20, nullptr);
    Take();
    s_reactions.push_back({"OnUiMsg", [first, second] {
                               FrameDestroy(second);
                               FrameDestroy(first);
                           }});
    FrameMsgBroadcast(UI_MSG_BASE + 0x20, nullptr, nullptr);
    EXPECT_EQ(Take(), "OnUiMsg OnDestroy OnDestroy kept");
    EXPECT_EQ(s_freed, 4);
}

// A skin on a base class: what it leaves alone reaches the base, what it
// answers does not, and what it adjusts asks the base exactly once.
int s_classInits = 0;
int s_skinsFreed = 0;
class Skin : public UiCtlBase {
public:
    ~Skin() override { ++s_skinsFreed; }
    static void OnClassInit() { ++s_classInits; }
    void OnDestroy() override { s_log.push_back("OnDestroy"); }
    void OnGetInsets(void*) override {
        s_log.push_back("styles:" + std::to_string(Styles()) + " flags:" +
                        std::to_string(ClassFlags() & ~CLASS_FLAG_DISPATCHABLE));
        Answer(3);
    }
    void OnMeasure(const FrameMsgMeasure*) override {
        s_log.push_back("base:" + std::to_string(BaseAnswer()));
        // Freed too early, the count shows it (and the sanitizer the member).
        s_log.push_back("again:" + std::to_string(BaseAnswer()) + " measures:" + std::to_string(++measures) +
                        " freed:" + std::to_string(s_skinsFreed));
    }
    // A key 'A' is answered; an enable first sends the frame that key.
    void OnKeyDown(const FrameMsgKey* key) override {
        if (key && key->key == 'A')
            Answer(9);
    }
    void OnEnable(uintptr_t) override {
        const FrameMsgKey key = {'A', 0, 0};
        s_log.push_back("nested:" + std::to_string(FrameSendObj(FrameGetObject(frameId), FRAME_MSG_KEY_DOWN,
                                                                &key, nullptr)));
    }
    int32_t OnControlMsg(uint32_t msgId, const void*, void*, bool*) override {
        // Asked, the base's answer stands even without *answered.
        return msgId == 72 ? BaseAnswer() + 100 : 0;
    }

    int measures = 0;
};

int32_t SkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Skin, BelowProc>(hdr, payload, reply);
}

TEST_F(UiCtlBaseTest, SkinStandsOnItsBaseAndAnswersOrAdjustsIt) {
    s_classInits = 0;
    s_skinsFreed = 0;
    const uint32_t style = FRAME_STYLE_KIND_FIRST * 3;
    FrameId f = FrameCreate(0, style, 0, SkinProc, 0, nullptr);
    FrameId g = FrameCreate(0, 0, 0, SkinProc, 0, nullptr);
    ASSERT_TRUE(f && g);
    EXPECT_EQ(s_classInits, 1);
    // The base named in the query is the class below the skin.
    EXPECT_TRUE(FrameHasClass(f, BelowProc));
    FrameSetClassFlags(f, SkinProc, 0x4, 0);
    Take();

    const FrameMsgKey other = {'B', 0, 0}, a = {'A', 0, 0};
    const struct {
        uint32_t    msgId;
        const void* payload;
        int32_t     result;
        std::string heard;
    } cases[] = {
        {FRAME_MSG_FOCUS, nullptr, 7, "below:31"},
        {FRAME_MSG_KEY_DOWN, &other, 7, "below:30"},
        {FRAME_MSG_KEY_DOWN, &a, 9, ""},
        {FRAME_MSG_GET_INSETS, nullptr, 3, "styles:" + std::to_string(style) + " flags:4"},
        {FRAME_MSG_MEASURE, nullptr, 7, "below:52 base:7 again:7 measures:1 freed:0"},
        // The nested key's answer is its own; the enable still reaches the base.
        {FRAME_MSG_ENABLE, nullptr, 7, "nested:9 below:12"},
        {72, nullptr, 7, "below:72"},
        {73, nullptr, 7, "below:73"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Send(f, c.msgId, c.payload), c.result) << c.msgId;
        EXPECT_EQ(Take(), c.heard) << c.msgId;
    }
    FrameDestroy(f);
    FrameDestroy(g);
    Take();
}

// A base that destroys its frame while the skin waits for its answer: the
// skin hears OnDestroy inside BaseAnswer, keeps its members until its
// handler returns, and is freed then.
int32_t DestroyingBelowProc(const FrameMsgHdr* hdr, const void*, void*) {
    if (hdr->msgId != FRAME_MSG_MEASURE)
        return 0;
    FrameDestroy(hdr->frameId);
    return 5;
}

int32_t DestroyedSkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Skin, DestroyingBelowProc>(hdr, payload, reply);
}

TEST_F(UiCtlBaseTest, SkinWhoseBaseDestroysTheFrameIsFreedAfterItsHandler) {
    FrameId f = FrameCreate(0, 0, 0, DestroyedSkinProc, 0, nullptr);
    ASSERT_TRUE(f);
    Take();
    s_skinsFreed = 0;
    EXPECT_EQ(Send(f, FRAME_MSG_MEASURE), 5);
    EXPECT_EQ(Take(), "OnDestroy base:5 again:5 measures:1 freed:0");
    EXPECT_FALSE(FrameIsValid(f));
    EXPECT_EQ(s_skinsFreed, 1);
}

// The handlers a window declares privately, inherits from a class between it
// and UiCtlBase, or hides among overloads are still heard; the messages it
// leaves alone go straight below.
class PrivateKey : public UiCtlBase {
    void OnKeyDown(const FrameMsgKey*) override { s_log.push_back("OnKeyDown"); }
};
class InheritedKey : public PrivateKey {};
class OverloadedKey : public UiCtlBase {
public:
    void OnKeyDown(const FrameMsgKey*) override { s_log.push_back("OnKeyDown"); }
    void OnKeyDown(int) {}
    int32_t OnUiMsg(uint32_t, const void*, void*, bool*) override {
        s_log.push_back("OnUiMsg");
        return 0;
    }
};

TEST_F(UiCtlBaseTest, HandlersAreHeardHoweverTheWindowDeclaresThem) {
    const FrameId windows[] = {Window<PrivateKey>(), Window<InheritedKey>(), Window<OverloadedKey>()};
    Take();
    for (FrameId f : windows) {
        const bool ui = f == windows[2];
        EXPECT_EQ(Send(f, FRAME_MSG_KEY_DOWN), 7);
        EXPECT_EQ(Take(), "OnKeyDown below:30");
        EXPECT_EQ(Send(f, FRAME_MSG_KEY_UP), 7);
        EXPECT_EQ(Take(), "below:32");
        EXPECT_EQ(Send(f, UI_MSG_BASE + 2), 7);
        EXPECT_EQ(Take(), std::string(ui ? "OnUiMsg " : "") + "below:" + std::to_string(UI_MSG_BASE + 2));
        FrameDestroy(f);
    }
}

// A window that handles a message without answering it, on a base that
// destroys the frame when the message reaches it: freed once, after its
// OnDestroy, and the result is the base's.
int32_t DestroyOnKeyProc(const FrameMsgHdr* hdr, const void*, void*) {
    if (hdr->msgId != FRAME_MSG_KEY_DOWN)
        return 0;
    s_log.push_back("below:30");
    FrameDestroy(hdr->frameId);
    return 6;
}

TEST_F(UiCtlBaseTest, WindowWhoseBaseDestroysTheFrameAfterItsHandlerIsFreedOnce) {
    FrameId f = FrameCreate(0, 0, 0, DestroyOnKeyProc, 0, nullptr);
    ASSERT_TRUE(f);
    FrameAddClass(f, UiCtlInstanceProc<Probe>, 0);
    Take();
    const int freed = s_freed;
    EXPECT_EQ(Send(f, FRAME_MSG_KEY_DOWN), 6);
    EXPECT_EQ(Take(), "OnKeyDown below:30 OnDestroy");
    EXPECT_FALSE(FrameIsValid(f));
    EXPECT_EQ(s_freed, freed + 1);
}

}  // namespace
