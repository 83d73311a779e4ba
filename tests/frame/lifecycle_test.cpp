#include "framefixture.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frameint.h"

#include <algorithm>

namespace lifecycle_test {

using FrameLife = FrameTest;

TEST_F(FrameLife, IdsStartAtTwoAndComeBackOnlyAfterTheNextRelease) {
    FrameId a = Lone();
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(FrameGetParent(a), 1u);  // the root's id, not 0
    EXPECT_EQ(FrameGetParent(1), 0u);
    FrameId b = Lone(), c = Lone();
    FrameDestroy(b);
    FrameDestroy(c);
    EXPECT_FALSE(FrameIsValid(b));
    EXPECT_FALSE(FrameIsValid(c));
    EXPECT_EQ(Lone(), 5u);  // the same pass: never a retired id
    FrameUpdatePass(0);     // no time passed: no release
    EXPECT_EQ(Lone(), 6u);
    FrameUpdatePass(16);
    EXPECT_EQ(Lone(), c);   // the last destroyed first
    EXPECT_EQ(Lone(), b);
    EXPECT_EQ(Lone(), 7u);
    FrameDestroy(b);
    FrameDestroy(b);  // no longer valid: ignored
    FrameDestroy(0);
}

TEST_F(FrameLife, UpdatePassesSmoothTheTimeAndAddUpToTheRawTime) {
    FrameResetPassClock();
    FrameId f = Lone();
    FrameMsgSubscribe(f, FRAME_MSG_TIMING);
    std::vector<float> sent;
    spy.On(f, FRAME_MSG_TIMING, [&](const FrameMsgHdr*, const void* p, void*) {
        sent.push_back(((const float*)p)[0]);
        sent.push_back(((const float*)p)[1]);
    }, -1);
    FrameUpdatePass(0);  // at start a 0 ms pass smooths to 0: no broadcast
    EXPECT_TRUE(sent.empty());

    // Passes of 5 to 40 ms, then a spike: the spike carries what smoothing
    // held back, so the smoothed times add up to the raw ones.
    double rawSum = 0, smoothedSum = 0;
    uint32_t ms = 5;
    for (int i = 0; i < 100; ++i) {
        ms = 5 + (ms * 7 + 3) % 36;
        FrameUpdatePass(ms);
        rawSum += ms / 1000.0;
    }
    FrameUpdatePass(300);
    rawSum += 0.3;
    for (size_t i = 0; i < sent.size(); i += 2)
        smoothedSum += sent[i];
    EXPECT_EQ(sent.size(), 2 * 101u);
    EXPECT_NEAR(smoothedSum, rawSum, 1e-4);
    EXPECT_FLOAT_EQ(sent.back(), 0.3f);  // the raw time goes along
    float smoothed = 0, raw = 0;
    FrameGetPassTimes(&smoothed, &raw);
    EXPECT_NE(smoothed, 0.3f);  // 0.3 plus the carry
    FrameUpdatePass(16);        // the carry is 0 after a spike: the average goes on as before
    FrameGetPassTimes(&smoothed, &raw);
    EXPECT_GT(smoothed, 0.0f);
    EXPECT_LT(smoothed, 0.04f);
    FrameResetPassClock();
}

TEST_F(FrameLife, TheClassChainIsBuiltBaseFirstWithTheParametersItsProceduresReport) {
    // Each procedure sends a control message to its own frame while it is created.
    spy.On(0, FRAME_MSG_CREATE, [](const FrameMsgHdr* hdr, const void*, void*) {
        FrameSendMsg(hdr->frameId, FRAME_MSG_EX, nullptr, nullptr);
    }, -1);
    FrameId f = FrameCreate(0, 0, 5, FrameSpyTop, 7, nullptr);
    EXPECT_EQ(spy.Take(),
              "Top:CLASS_INIT | Top:QUERY_BASE | Mid:CLASS_INIT | Mid:QUERY_BASE | Base:CLASS_INIT | Base:QUERY_BASE"
              " | 2:Base:CREATE p=700 | 2:Base:msg 70 | 2:Mid:CREATE p=70 | 2:Mid:msg 70 | 2:Top:CREATE p=7"
              " | 2:Top:msg 70 | 2:Top:NOTIFY_SELF 2 from 2 | 2:Top:CREATED");
    spy.ClearReactions();

    // Messages go to the top class; FrameDefProc walks down by index.
    std::vector<uint32_t> indices;
    spy.On(f, FRAME_MSG_EX + 1, [&](const FrameMsgHdr* hdr, const void* payload, void* reply) {
        indices.push_back(hdr->reserved);
        FrameDefProc(hdr, payload, reply);
    }, 3);
    FrameSendMsg(f, FRAME_MSG_EX + 1, nullptr, nullptr);
    EXPECT_EQ(indices, (std::vector<uint32_t>{2, 1, 0}));
    spy.Take();

    // A second frame of the same procedures: no message 5 again.
    FrameId g = FrameCreate(f, 0, 0, FrameSpyMid, 1, nullptr);
    EXPECT_EQ(spy.Take(), "Mid:QUERY_BASE | Base:QUERY_BASE | 3:Base:CREATE p=10 | 3:Mid:CREATE p=1"
                          " | 3:Mid:NOTIFY_SELF 2 from 3 | 2:Top:NOTIFY 2 from 3 | 3:Mid:CREATED");
    EXPECT_TRUE(FrameHasClass(g, FrameSpyBase));
    EXPECT_FALSE(FrameHasClass(g, FrameSpyTop));

    // The last frame gone: message 6 once to every procedure ever used.
    FrameSpyShutdown();
    std::vector<std::string> term = spy.classTerm;
    std::sort(term.begin(), term.end());
    EXPECT_EQ(term, (std::vector<std::string>{"Base", "Mid", "Top"}));
    FrameSpyStart();
}

TEST_F(FrameLife, ALoneProcedureIsOneClassAndAFrameWithoutProcedureHasNone) {
    FrameId lone = Lone();
    FrameId bare = FrameCreate(0, 0, 0, nullptr, 0, nullptr);
    spy.Take();
    EXPECT_EQ(FrameSendMsg(bare, FRAME_MSG_EX, nullptr, nullptr), 0);
    FrameSendMsg(lone, FRAME_MSG_EX, nullptr, nullptr);
    EXPECT_EQ(spy.Take(), "2:Lone:msg 70");

    // An empty class in the middle is passed over by FrameDefProc.
    unsigned empty = FrameAddClass(lone, nullptr, 0);
    EXPECT_EQ(empty, 1u);
    FrameAddClass(lone, FrameSpyLone, 0);
    spy.On(lone, FRAME_MSG_EX, [](const FrameMsgHdr* hdr, const void* p, void* r) { FrameDefProc(hdr, p, r); }, 2);
    FrameSendMsg(lone, FRAME_MSG_EX, nullptr, nullptr);
    EXPECT_EQ(spy.Take(), "2:Lone:CREATE p=0 | 2:Lone:msg 70 | 2:Lone:msg 70");

    // Class flags: the owner's bits change, the dispatchable bit stays the frame system's.
    FrameSetClassFlags(lone, FrameSpyLone, 0x5, 0);
    FrameSetClassFlags(lone, FrameSpyLone, 0x2, 0x4);
    uint32_t flags = 0;
    spy.On(lone, FRAME_MSG_EX, [&](const FrameMsgHdr* hdr, const void*, void*) { flags = hdr->classFlags; });
    FrameSendMsg(lone, FRAME_MSG_EX, nullptr, nullptr);
    EXPECT_EQ(flags, CLASS_FLAG_DISPATCHABLE | 0x3);
}

TEST_F(FrameLife, DestroyingATreeGoesLastChildFirstAndGrandchildrenBeforeTheirParent) {
    FrameId a = Lone(), b1 = Lone(a), b2 = Lone(a), c = Lone(b1);
    spy.Take();
    FrameDestroy(a);
    EXPECT_EQ(spy.Take(), "2:Lone:NOTIFY_SELF 3 from 2"
                          " | 4:Lone:NOTIFY_SELF 3 from 4 | 2:Lone:NOTIFY 3 from 4 | 4:Lone:DESTROY"
                          " | 3:Lone:NOTIFY_SELF 3 from 3 | 2:Lone:NOTIFY 3 from 3"
                          " | 5:Lone:NOTIFY_SELF 3 from 5 | 3:Lone:NOTIFY 3 from 5 | 5:Lone:DESTROY"
                          " | 3:Lone:DESTROY | 2:Lone:DESTROY");
    for (FrameId id : {a, b1, b2, c})
        EXPECT_FALSE(FrameIsValid(id));
}

TEST_F(FrameLife, DestroyingAgainFromTheFramesOwnDestructionEndsItOnce) {
    // Notification 3: the inner call finishes, the outer stops after the notification.
    FrameId a = Lone(), b = Lone(a);
    spy.On(b, FRAME_MSG_NOTIFY_SELF, [b](const FrameMsgHdr*, const void*, void*) { FrameDestroy(b); });
    spy.Take();
    FrameDestroy(b);
    EXPECT_EQ(spy.Take(), "3:Lone:NOTIFY_SELF 3 from 3 | 3:Lone:DESTROY");

    // Its own DESTROY: nothing more; its parent's destruction waits for the end of its teardown.
    b = Lone(a);
    FrameId top = FrameCreate(b, 0, 0, FrameSpyTop, 0, nullptr);
    spy.On(top, FRAME_MSG_DESTROY, [top, a](const FrameMsgHdr*, const void*, void*) {
        FrameDestroy(top);
        FrameDestroy(a);
    });
    spy.Take();
    FrameDestroy(top);
    EXPECT_EQ(spy.Take(), "5:Top:NOTIFY_SELF 3 from 5 | 4:Lone:NOTIFY 3 from 5 | 5:Top:DESTROY"
                          " | 5:Mid:DESTROY | 5:Base:DESTROY"
                          " | 2:Lone:NOTIFY_SELF 3 from 2 | 4:Lone:NOTIFY_SELF 3 from 4 | 2:Lone:NOTIFY 3 from 4"
                          " | 4:Lone:DESTROY | 2:Lone:DESTROY");
    EXPECT_FALSE(FrameIsValid(a));
}

TEST_F(FrameLife, TeardownMessagesThatDestroyTheDyingFrameOrItsParentFreeNothingTwice) {
    // The front popup's deactivation while it dies.
    FrameId back = Lone(0, FRAME_STYLE_POPUP), front = Lone(0, FRAME_STYLE_POPUP);
    spy.On(front, FRAME_MSG_ACTIVATE, [front](const FrameMsgHdr*, const void*, void*) { FrameDestroy(front); });
    spy.Take();
    FrameDestroy(front);
    EXPECT_EQ(spy.Take(), "3:Lone:NOTIFY_SELF 3 from 3 | 3:Lone:ACTIVATE 0 | 2:Lone:ACTIVATE 1 | 3:Lone:DESTROY");

    // A modal frame gives the focus back as it dies; the frame taking it
    // destroys the dying frame and its parent.
    FrameId holder = Lone(back);
    FrameSetFocus(holder);
    FrameId parent = Lone();
    FrameId modal = Lone(parent, FRAME_STYLE_MODAL);
    EXPECT_EQ(FrameGetFocus(), 0u);
    spy.On(holder, FRAME_MSG_FOCUS, [modal, parent](const FrameMsgHdr*, const void*, void*) {
        FrameDestroy(modal);
        FrameDestroy(parent);
        EXPECT_TRUE(FrameIsValid(parent));  // after the modal frame's teardown
    });
    spy.Take();
    FrameDestroy(modal);
    EXPECT_EQ(spy.Take(), "6:Lone:NOTIFY_SELF 3 from 6 | 5:Lone:NOTIFY 3 from 6 | 6:Lone:DESTROY | 4:Lone:FOCUS 1"
                          " | 5:Lone:NOTIFY_SELF 3 from 5 | 5:Lone:DESTROY");
    EXPECT_EQ(FrameGetFocus(), holder);
    EXPECT_FALSE(FrameIsValid(parent));
}

TEST_F(FrameLife, EnableAndShowAnswerWithoutAMessageWhenNothingChanges) {
    FrameId f = Lone();
    struct Case {
        int32_t (*op)(FrameId, int);
        int arg;
        int32_t result;
        const char* trace;
    } cases[] = {
        {FrameEnable, 1, 1, ""},
        {FrameShow, 1, 1, ""},
        {FrameEnable, 0, 0, "2:Lone:ENABLE 0"},
        {FrameEnable, 0, 0, ""},
        {FrameEnable, 7, 0, "2:Lone:ENABLE 7"},  // the procedure's answer
        {FrameShow, 0, 0, "2:Lone:SHOW 0"},
        {FrameShow, 0, 0, ""},
        {FrameShow, 1, 0, "2:Lone:SHOW 1"},
    };
    spy.Take();
    for (const Case& c : cases) {
        EXPECT_EQ(c.op(f, c.arg), c.result);
        EXPECT_EQ(spy.Take(), c.trace);
    }

    // Created hidden: hidden already in CREATE, and no SHOW for it.
    bool hiddenInCreate = false;
    spy.On(0, FRAME_MSG_CREATE, [&](const FrameMsgHdr* hdr, const void*, void*) {
        hiddenInCreate = !FrameIsShown(hdr->frameId) && !FrameIsEnabled(hdr->frameId);
    });
    FrameId h = Lone(0, FRAME_STYLE_HIDDEN | FRAME_STYLE_DISABLED);
    EXPECT_TRUE(hiddenInCreate);
    EXPECT_EQ(spy.Take(), "Lone:QUERY_BASE | 3:Lone:CREATE p=0 | 3:Lone:NOTIFY_SELF 2 from 3 | 3:Lone:CREATED");
    EXPECT_EQ(FrameGetState(h), FRAME_STATE_INITIAL | FRAME_STATE_CREATED | FRAME_STATE_HIDDEN | FRAME_STATE_DISABLED);
}

TEST_F(FrameLife, VisibilityAndEnabledStateFollowTheTree) {
    FrameId hidden = Lone(0, FRAME_STYLE_HIDDEN), shown = Lone(hidden);
    EXPECT_TRUE(FrameIsShown(shown));
    EXPECT_FALSE(FrameIsVisible(shown));
    FrameShow(hidden, 1);
    EXPECT_TRUE(FrameIsVisible(shown));

    // A popup ends the walk for the enabled state.
    FrameId disabled = Lone(0, FRAME_STYLE_DISABLED);
    FrameId popup = Lone(disabled, FRAME_STYLE_POPUP), inner = Lone(popup), plain = Lone(disabled);
    EXPECT_TRUE(FrameIsEnabledInTree(inner));
    EXPECT_FALSE(FrameIsEnabledInTree(plain));
    EXPECT_FALSE(FrameIsEnabledInTree(disabled));

    // The interface counter.
    EXPECT_FALSE(FrameShowInterface(0));
    EXPECT_FALSE(FrameShowInterface(0));
    EXPECT_FALSE(FrameShowInterface(1));
    EXPECT_FALSE(FrameIsInterfaceShown());
    unsigned rebuilds = FrameCacheRebuildCount();
    EXPECT_TRUE(FrameShowInterface(1));
    EXPECT_EQ(FrameCacheRebuildCount(), rebuilds + 1);  // the sign changed

    // User data and the small state setters.
    FrameSetUserData(inner, 0xC0FFEE);
    EXPECT_EQ(FrameGetUserData(inner), 0xC0FFEEu);
    FrameSetHideWithInterface(inner, 0);
    FrameEnableCacheMsg(inner, 0);
    EXPECT_EQ(FrameGetState(inner) & (FRAME_STATE_HIDE_WITH_INTERFACE | FRAME_STATE_NO_CACHE_MSG),
              FRAME_STATE_NO_CACHE_MSG);
    EXPECT_EQ(FrameTestStyles(popup, FRAME_STYLE_TOP_LEVEL), FRAME_STYLE_POPUP);
}

TEST_F(FrameLife, CloseAsksTheFrameThenItsParent) {
    struct Case {
        const char* name;
        bool frameRefuses, parentRefuses, frameDestroysItself;
        bool destroyed;
        const char* trace;
    } cases[] = {
        {"closed", false, false, false, true,
         "3:Lone:QUERY_CLOSE | 3:Lone:NOTIFY_SELF 1 from 3 | 2:Lone:NOTIFY 1 from 3"
         " | 3:Lone:NOTIFY_SELF 3 from 3 | 2:Lone:NOTIFY 3 from 3 | 3:Lone:DESTROY"},
        {"the frame refuses", true, false, false, false, "3:Lone:QUERY_CLOSE"},
        {"the parent refuses", false, true, false, false,
         "3:Lone:QUERY_CLOSE | 3:Lone:NOTIFY_SELF 1 from 3 | 2:Lone:NOTIFY 1 from 3"},
        {"gone while asked", false, false, true, true,
         "3:Lone:QUERY_CLOSE | 3:Lone:NOTIFY_SELF 3 from 3 | 2:Lone:NOTIFY 3 from 3 | 3:Lone:DESTROY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameId parent = Lone(), f = Lone(parent);
        if (c.frameRefuses)
            spy.On(f, FRAME_MSG_QUERY_CLOSE, [](const FrameMsgHdr*, const void*, void* r) { *(uint32_t*)r = 1; });
        if (c.frameDestroysItself)
            spy.On(f, FRAME_MSG_QUERY_CLOSE, [f](const FrameMsgHdr*, const void*, void*) { FrameDestroy(f); });
        if (c.parentRefuses)
            spy.On(parent, FRAME_MSG_NOTIFY, [](const FrameMsgHdr*, const void* p, void*) {
                const FrameMsgNotify* n = (const FrameMsgNotify*)p;
                if (n->notifyId == FRAME_NOTIFY_CLOSE)
                    *(uint32_t*)n->notifyParam = 1;
            });
        spy.Take();
        EXPECT_EQ(FrameCloseObject(FrameGetObject(f)), c.destroyed ? 1 : 0);
        EXPECT_EQ(FrameIsValid(f), c.destroyed ? 0 : 1);
        EXPECT_EQ(spy.Take(), c.trace);
        spy.ClearReactions();
        FrameDestroy(parent);
        FrameReleaseIds();
    }
}

TEST_F(FrameLife, AFrameDestroyedDuringItsCreationIsReportedAsNone) {
    spy.On(0, FRAME_MSG_CREATED, [](const FrameMsgHdr* hdr, const void*, void*) { FrameDestroy(hdr->frameId); });
    EXPECT_EQ(Lone(), 0u);
    EXPECT_EQ(FrameGetLiveCount(), 1u);
}

int32_t CycleB(const FrameMsgHdr* hdr, const void* payload, void*);
int32_t CycleA(const FrameMsgHdr* hdr, const void* payload, void*) {
    if (hdr->msgId == FRAME_MSG_QUERY_BASE)
        *((const FrameMsgQueryBase*)payload)->baseProc = CycleB;
    return 0;
}
int32_t CycleB(const FrameMsgHdr* hdr, const void* payload, void*) {
    if (hdr->msgId == FRAME_MSG_QUERY_BASE)
        *((const FrameMsgQueryBase*)payload)->baseProc = CycleA;
    return 0;
}

TEST(FrameLifeDeathTest, CallerErrorsAreAssertions) {
    FrameSpy spy;
    FrameSpyStart();
    FrameId f = FrameCreate(0, 0, 0, FrameSpyLone, 0, nullptr);
    FrameDestroy(f);
    EXPECT_ASSERTION(FrameShow(f, 0), "Validate(id)");
    EXPECT_ASSERTION(FrameSendMsg(0, FRAME_MSG_EX, nullptr, nullptr), "frameId");
    EXPECT_ASSERTION(FrameSendMsg(1, FRAME_MSG_SCREEN_SIZE, nullptr, nullptr), "msgId >= FRAME_MSG_EX");
    // A frame may not be destroyed from inside its own creation.
    spy.On(0, FRAME_MSG_CREATE, [](const FrameMsgHdr* hdr, const void*, void*) { FrameDestroy(hdr->frameId); });
    // Leaves the frame being created behind.
    EXPECT_ASSERTION_EXIT(FrameCreate(0, 0, 0, FrameSpyLone, 0, nullptr), "frame->state.Test(FRAME_STATE_CREATED)");
    spy.ClearReactions();
    // Nor one of its ancestors: the ancestor stays.
    FrameId parent = FrameCreate(0, 0, 0, nullptr, 0, nullptr);
    spy.On(0, FRAME_MSG_CREATE, [parent](const FrameMsgHdr*, const void*, void*) { FrameDestroy(parent); });
    // Leaves the frame being created behind.
    EXPECT_ASSERTION_EXIT(FrameCreate(parent, 0, 0, FrameSpyLone, 0, nullptr), "frame->state.Test(FRAME_STATE_CREATED)");
    spy.ClearReactions();
    // A base chain that comes back to itself ends.
    // Leaves the frame being created behind.
    EXPECT_ASSERTION_EXIT(FrameCreate(0, 0, 0, lifecycle_test::CycleA, 0, nullptr), "baseProc != proc");
    f = FrameCreate(0, 0, 0, FrameSpyLone, 0, nullptr);
    EXPECT_ASSERTION(FrameSetClass(f, 0, FrameSpyLone, 0), "!m_classes[index].param");
    EXPECT_ASSERTION(FrameRemoveTopClass(f, 1), "index == m_classes.Count() - 1");
    // Leaves the frame being created behind.
    EXPECT_ASSERTION_EXIT(FrameCreate(0, FRAME_STYLE_TOP_LEVEL, 0, nullptr, 0, nullptr),
                     "A frame cannot be both a popup and an overlay.");
    FrameSpyShutdown();
}

}  // namespace lifecycle_test
