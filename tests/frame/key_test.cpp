/*
 * Checks which frame receives keyboard and input-method events, driving the frame system through
 * FrameKeyDown, FrameKeyUp, FrameKeyChar and FrameKeyIme. Single key presses are covered by a
 * table of cases run through one loop; the other tests follow state across calls, such as held
 * presses, registration lists, the remap table and the input-method kind. Results come from the
 * spy, whose log entries read id:class:message. The first frame created after a start has id 2, so
 * expected ids follow creation order. Take() returns the log and empties it, so a bare call drops
 * the messages of the setup.
 */
#include "framefixture.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"

#include <string.h>

namespace key_test {

using FrameKeys = FrameTest;

// The expected strings spell these as numbers: 60, 61 and, for KEY_F5, 36.
constexpr uint32_t KEY_A = 60, KEY_B = 61, KEY_F5 = OS_KEY_F1 + 4;

// The frames of a routing case: an edit frame, two other frames a and b
// (b created after a, so drawn over it), and a modal frame m with a child mc.
struct Scene {
    // Zero means not created: the loop makes edit, a and b for every case, while m and mc exist
    // only in the cases whose setup creates them.
    FrameId edit = 0, a = 0, b = 0, m = 0, mc = 0;
    std::string Name(FrameId id) const {
        return id == edit ? "edit" : id == a ? "a" : id == b ? "b" : id == m ? "m" : id == mc ? "mc" : "?";
    }
};

// The setups are lambdas without captures, which is what lets them convert to plain function
// pointers, so all they share with the loop goes through the Scene.
struct RouteCase {
    const char* what;
    void (*setup)(Scene& s);
    // The modifiers go with the press only. In the table 2 is control and 4 is shift, so 6 is
    // both.
    uint32_t key, mods;
    const char* expect;  // "frame key" of the KEY_DOWN, "" for none
};

void Focus(Scene& s) { FrameSetFocus(s.edit); }

const RouteCase s_routes[] = {
    {"a letter goes to the focus over a plain hot key",
     [](Scene& s) { Focus(s); FrameRegisterKey(s.a, KEY_A, 0); }, KEY_A, 0, "edit 60"},
    {"a priority hot key wins over the focus",
     [](Scene& s) { Focus(s); FrameRegisterKey(s.a, KEY_A, FRAME_KEY_PRIORITY); }, KEY_A, 0, "a 60"},
    {"F1 to F12 go to a registrant before the focus",
     [](Scene& s) { Focus(s); FrameRegisterKey(s.a, KEY_F5, 0); }, KEY_F5, 0, "a 36"},
    {"among F-key registrants priority decides",
     [](Scene& s) {
         // Draw order alone would choose b, which lies over a, so the result "a 36" can only come
         // from the priority flag.
         Focus(s);
         FrameRegisterKey(s.a, KEY_F5, FRAME_KEY_PRIORITY);
         FrameRegisterKey(s.b, KEY_F5, 0);
     },
     KEY_F5, 0, "a 36"},
    {"without priority the frame drawn later wins",
     [](Scene& s) {
         // b registers first on purpose: the result b then shows that the latest registration does
         // not win.
         FrameRegisterKey(s.b, KEY_A, 0);
         FrameRegisterKey(s.a, KEY_A, 0);
     },
     KEY_A, 0, "b 60"},
    {"any-modifier registrations fire with any modifiers",
     [](Scene& s) { FrameRegisterKey(s.a, KEY_A, FRAME_KEY_ANY_MODS); }, KEY_A, 6, "a 60"},
    {"an exact-modifier registration beats an any-modifier one",
     [](Scene& s) {
         // b has the advantage of being drawn over a, yet a wins: an exact match on control (mods
         // 2) is ranked before draw order.
         FrameRegisterKey(s.b, KEY_A, FRAME_KEY_ANY_MODS);
         FrameRegisterKey(s.a, KEY_A, FRAME_KEY_MOD_CONTROL);
     },
     KEY_A, 2, "a 60"},
    {"flag 4 is tested against exact modifiers: control alone is not control and shift",
     [](Scene& s) { FrameRegisterKey(s.a, KEY_A, FRAME_KEY_MOD_CONTROL | FRAME_KEY_MOD_SHIFT); }, KEY_A, 2, ""},
    {"a modifier key needs its own bit",
     [](Scene& s) { FrameRegisterKey(s.a, OS_KEY_SHIFT, 0); }, OS_KEY_SHIFT, 4, "a 2"},
    {"a disabled registrant gets nothing",
     [](Scene& s) {
         // No focus is set, so an empty result means the disabled frame was skipped even with
         // priority, and that nothing else could have taken the key.
         FrameRegisterKey(s.a, KEY_A, FRAME_KEY_PRIORITY);
         FrameEnable(s.a, 0);
     },
     KEY_A, 0, ""},
    {"a hidden focus gets nothing (the focus moved away)",
     [](Scene& s) {
         Focus(s);
         FrameShow(s.edit, 0);
     },
     KEY_A, 0, ""},
    {"a modal frame blocks registrants outside it",
     [](Scene& s) {
         // The registration is older than the modal frame, so the block has to be applied when the
         // key arrives and not when the frame registers.
         FrameRegisterKey(s.a, KEY_A, FRAME_KEY_PRIORITY);
         s.m = FrameCreate(0, FRAME_STYLE_MODAL, 0, FrameSpyLone, 0, nullptr);
     },
     KEY_A, 0, ""},
    {"inside the modal frame registrations work",
     [](Scene& s) {
         // a holds the stronger registration, but frames outside the modal one drop out before
         // priority is compared, which leaves mc with its plain one.
         FrameRegisterKey(s.a, KEY_A, FRAME_KEY_PRIORITY);
         s.m = FrameCreate(0, FRAME_STYLE_MODAL, 0, FrameSpyLone, 0, nullptr);
         s.mc = FrameCreate(s.m, 0, 0, FrameSpyLone, 0, nullptr);
         FrameRegisterKey(s.mc, KEY_A, 0);
     },
     KEY_A, 0, "mc 60"},
    {"a focus outside the modal frame still gets its keys",
     [](Scene& s) {
         // The focus is set after the modal frame exists, so it really lies outside it when the
         // key arrives.
         s.m = FrameCreate(0, FRAME_STYLE_MODAL, 0, FrameSpyLone, 0, nullptr);
         Focus(s);
     },
     KEY_A, 0, "edit 60"},
    {"a remapped key reaches the registrant of its new key as that key",
     [](Scene& s) {
         // The table can only be set whole, so a change of one entry starts from a copy of the
         // current table. Here entry 61 becomes 60: pressing 61 finds the registration for 60 and
         // is delivered as 60.
         uint32_t map[KEYS];
         FrameGetKeyRemap(KEYS, map);
         map[KEY_B] = KEY_A;
         FrameSetKeyRemap(KEYS, map);
         FrameRegisterKey(s.a, KEY_A, 0);
     },
     KEY_B, 0, "a 60"},
    {"a remapped key does not take the focus's press",
     [](Scene& s) {
         uint32_t map[KEYS];
         FrameGetKeyRemap(KEYS, map);
         map[KEY_B] = KEY_A;
         FrameSetKeyRemap(KEYS, map);
         // With a focus present, a's registration for the new key has no priority and loses. The
         // focus is also given the key as pressed, 61, and not the remapped 60.
         Focus(s);
         FrameRegisterKey(s.a, KEY_A, 0);
     },
     KEY_B, 0, "edit 61"},
    {"the table starts as the identity: no key stands for alt",
     [](Scene& s) {
         // If KEY_A stood for alt in the starting table, this registration would take the press,
         // since it has priority and accepts any modifiers.
         Focus(s);
         FrameRegisterKey(s.a, OS_KEY_ALT, FRAME_KEY_PRIORITY | FRAME_KEY_ANY_MODS);
     },
     KEY_A, 0, "edit 60"},
    {"escape with nothing to cancel reaches the focus",
     [](Scene& s) { Focus(s); }, OS_KEY_ESCAPE, 0, "edit 9"},
};

// Runs each row in a fresh frame system, with one press and its release, and compares the
// receivers with the expected text.
TEST_F(FrameKeys, EachKeyReachesTheFrameTheRulesChoose) {
    for (const RouteCase& c : s_routes) {
        Scene s;
        s.edit = Lone();
        s.a = Lone();
        s.b = Lone();
        c.setup(s);
        spy.Take();
        std::string got;
        // Frame 0 stands for all frames here, and the header tells which one was reached.
        // Deliveries are appended without a separator, so a press that reached two frames, or one
        // frame twice, fails the comparison too.
        spy.On(0, FRAME_MSG_KEY_DOWN, [&](const FrameMsgHdr* hdr, const void* payload, void*) {
            got += s.Name(hdr->frameId) + " " + std::to_string(((const FrameMsgKey*)payload)->key);
        });
        FrameKeyDown(c.key, 0, c.mods);
        FrameKeyUp(c.key, 0, 0);
        EXPECT_EQ(got, c.expect) << c.what;
        // The reaction holds references to got and s, which end with this pass of the loop, so it
        // must be gone before the shutdown and the next case send more messages.
        spy.ClearReactions();
        // A fresh start for the next case: frames, registrations and the table.
        FrameSpyShutdown();
        FrameSpyStart();
    }
}

// A press remembers its receiver and the key it was delivered as, and the release repeats both.
// The test changes the registration, the focus and the frame's existence between the two.
TEST_F(FrameKeys, ReleasesFollowThePressNotTheCurrentRouting) {
    FrameId edit = Lone(), a = Lone();
    uint32_t map[KEYS];
    FrameGetKeyRemap(KEYS, map);
    map[KEY_B] = KEY_A;
    FrameSetKeyRemap(KEYS, map);
    FrameRegisterKey(a, KEY_A, FRAME_KEY_PRIORITY);
    spy.Take();

    // The release goes as the remapped key to the registrant, even after it
    // unregistered and another frame took the focus.
    FrameKeyDown(KEY_B, 0, 0);
    // With the registration gone and the focus on edit, routing the release afresh would send 61
    // to frame 2. The log shows 60 going to frame 3 instead.
    FrameUnregisterKeys(a);
    FrameSetFocus(edit);
    FrameKeyUp(KEY_B, 0, 0);
    EXPECT_EQ(spy.Take(), "3:Lone:KEY_DOWN 60 | 2:Lone:FOCUS 1 | 3:Lone:KEY_UP 60");

    // A frame destroyed while holding a key drops its press (its classes are
    // gone by then), and the later release reaches nobody.
    FrameRegisterKey(a, KEY_A, FRAME_KEY_PRIORITY);
    FrameKeyDown(KEY_A, 0, 0);
    spy.Take();
    FrameDestroy(a);
    // No KEY_UP appears among the messages of the destruction: the held press is dropped silently.
    EXPECT_EQ(spy.Take(), "3:Lone:NOTIFY_SELF 3 from 3 | 3:Lone:DESTROY");
    FrameKeyUp(KEY_A, 0, 0);
    FrameKeyDown(KEY_A, 0, 0);  // no registration left: the focus
    EXPECT_EQ(spy.Take(), "2:Lone:KEY_DOWN 60");
    // The one press counted is the last, still held by edit. The press of the destroyed frame
    // would make it two if it had stayed in the list.
    EXPECT_EQ(FrameHeldKeyCount(), 1u);
}

// The second argument of FrameKeyDown marks a repeat. Six calls give five messages: the repeat of
// KEY_A is missing because a did not ask for repeats, and it does not fall through to the focus
// either.
TEST_F(FrameKeys, RepeatsReachARegistrantOnlyWhenItAsked) {
    FrameId edit = Lone(), a = Lone(), b = Lone();
    FrameSetFocus(edit);
    FrameRegisterKey(a, KEY_A, FRAME_KEY_PRIORITY);
    FrameRegisterKey(b, KEY_B, FRAME_KEY_PRIORITY | FRAME_KEY_REPEATS);
    spy.Take();
    FrameKeyDown(KEY_A, 0, 0);
    FrameKeyDown(KEY_A, 1, 0);
    FrameKeyDown(KEY_B, 0, 0);
    FrameKeyDown(KEY_B, 1, 0);
    FrameKeyDown(OS_KEY_SPACE, 0, 0);
    FrameKeyDown(OS_KEY_SPACE, 1, 0);  // the focus gets its repeats
    EXPECT_EQ(spy.Take(),
              "3:Lone:KEY_DOWN 60 | 4:Lone:KEY_DOWN 61 | 4:Lone:KEY_DOWN 61 | 2:Lone:KEY_DOWN 21 | "
              "2:Lone:KEY_DOWN 21");
}

TEST_F(FrameKeys, RegistrationsAreKeptOncePerKeyAndFlags) {
    FrameId a = Lone(), b = Lone();
    // Counts by walking the frame's own list, as the log would not show a duplicate registration.
    auto count = [](FrameId id) {
        unsigned n = 0;
        Frame* f = FrameGetObject(id);
        for (FrameKeyNode* k = f->key.registerList.Head(); k; k = f->key.registerList.Next(k))
            ++n;
        return n;
    };
    FrameRegisterKey(a, KEY_A, FRAME_KEY_MOD_CONTROL);
    // The same key with the same flags is stored once, while the shift registration below differs
    // in its flags and is added, giving two.
    FrameRegisterKey(a, KEY_A, FRAME_KEY_MOD_CONTROL);
    FrameRegisterKey(a, KEY_A, FRAME_KEY_MOD_SHIFT);
    EXPECT_EQ(count(a), 2u);
    // Any modifiers replaces the exact ones, and then covers every later one.
    FrameRegisterKey(a, KEY_A, FRAME_KEY_ANY_MODS);
    FrameRegisterKey(a, KEY_A, FRAME_KEY_MOD_ALT);
    EXPECT_EQ(count(a), 1u);
    // Removal needs the flags to match those registered, so passing 0 leaves the any-modifier
    // entry alone.
    FrameUnregisterKey(a, KEY_A, 0);  // other flags: kept
    EXPECT_EQ(count(a), 1u);
    FrameUnregisterKey(a, KEY_A, FRAME_KEY_ANY_MODS);
    EXPECT_EQ(count(a), 0u);

    // The catch-all registration is replaced, and goes with the others.
    FrameRegisterKey(b, KEY_A, 0);
    FrameRegisterAllKeys(b, 0);
    FrameRegisterAllKeys(b, FRAME_KEY_REPEATS);
    EXPECT_EQ(count(b), 2u);
    // Removes only the catch-all and leaves the registration for KEY_A, whereas
    // FrameUnregisterKeys below clears both kinds.
    FrameUnregisterAllKeys(b);
    EXPECT_EQ(count(b), 1u);
    FrameRegisterAllKeys(b, 0);
    FrameUnregisterKeys(b);
    EXPECT_EQ(count(b), 0u);
}

// Sends characters before, during and after a held press, then with catch-all registrants
// competing. The log gives character codes: 'y' is 121, 'p' is 112 and 'q' is 113.
TEST_F(FrameKeys, CharactersGoToCatchAllsFirstAndToTheFocusOnlyWhileItsKeyIsHeld) {
    FrameId edit = Lone(), a = Lone(), b = Lone();
    FrameSetFocus(edit);
    spy.Take();
    // Dropped although edit has the focus, and 'z' is dropped likewise after the release; only 'y'
    // arrives, between the press and the release.
    FrameKeyChar('x', 0, 0);  // no press of the focus's is held
    FrameKeyDown(KEY_A, 0, 0);
    FrameKeyChar('y', 0, 0);
    FrameKeyUp(KEY_A, 0, 0);
    FrameKeyChar('z', 0, 0);
    EXPECT_EQ(spy.Take(), "2:Lone:KEY_DOWN 60 | 2:Lone:CHAR 121 | 2:Lone:KEY_UP 60");

    // Catch-alls: the later drawn wins without priority; a repeat without
    // flag 0x10 is swallowed, not passed to the focus.
    FrameRegisterAllKeys(a, 0);
    FrameRegisterAllKeys(b, 0);
    FrameKeyDown(KEY_A, 0, 0);
    spy.Take();
    FrameKeyChar('p', 0, 0);
    FrameKeyChar('p', 1, 0);
    // Replaces a's plain catch-all. Priority now puts a (3) ahead of b (4), which is drawn over
    // it, and the repeat flag lets the repeated 'q' through.
    FrameRegisterAllKeys(a, FRAME_KEY_PRIORITY | FRAME_KEY_REPEATS);
    FrameKeyChar('q', 1, 0);
    EXPECT_EQ(spy.Take(), "4:Lone:CHAR 112 | 3:Lone:CHAR 113");
    FrameKeyUp(KEY_A, 0, 0);
}

TEST_F(FrameKeys, TheRemapTableIsCopiedWholeAndEnumerated) {
    FrameId listener = Lone();
    FrameMsgSubscribe(listener, FRAME_MSG_KEY_REMAP);
    uint32_t map[KEYS];
    FrameGetKeyRemap(KEYS, map);
    for (unsigned i = 0; i < KEYS; ++i)
        ASSERT_EQ(map[i], i);
    // KEY_A still maps to itself, so three keys now stand for it: 3, 7 and 60.
    map[3] = map[7] = KEY_A;
    spy.Take();
    FrameSetKeyRemap(KEYS, map);
    // Setting the whole table sends a subscriber one message, not one for each changed entry.
    EXPECT_EQ(spy.Take(), "2:Lone:msg 63");

    // The index carries the scan's position from one call to the next, so it has to start at 0 and
    // be reset before another search.
    unsigned index = 0;
    uint32_t osKey = 0;
    std::vector<uint32_t> found;
    while (FrameEnumOsKeys(KEY_A, &index, &osKey))
        found.push_back(osKey);
    EXPECT_EQ(found, (std::vector<uint32_t>{3, 7, KEY_A}));
    index = 0;
    EXPECT_FALSE(FrameEnumOsKeys(200, &index, &osKey));
}

// Uses plain TEST, so it makes its own spy and does the start and shutdown itself. KEYS and
// EVENT_BUTTONS are each one past the last valid value, the nearest wrong argument.
TEST(FrameKeysDeathTest, WrongTableSizesAndNullOutputsAreAssertions) {
    FrameSpy spy;
    FrameSpyStart();
    uint32_t small[8] = {};
    unsigned index = 0;
    EXPECT_ASSERTION(FrameSetKeyRemap(8, small), "count == arrsize(s_remapTable)");
    EXPECT_ASSERTION(FrameGetKeyRemap(8, small), "count == arrsize(s_remapTable)");
    EXPECT_ASSERTION(FrameEnumOsKeys(1, &index, nullptr), "osKey");
    EXPECT_ASSERTION(FrameGetKeyState(KEYS), "key < KEYS");
    EXPECT_ASSERTION(FrameGetMouseButtonState(EVENT_BUTTONS), "button < BUTTONS");
    FrameSpyShutdown();
}

// Input-method events reach the eligible focus frame; payloads whose counts
// run past the event are dropped.
TEST_F(FrameKeys, InputMethodEventsReachTheFocusWithinTheirBytes) {
    FrameId edit = Lone();
    std::vector<std::string> got;
    spy.On(edit, FRAME_MSG_IME_COMPOSITION, [&](const FrameMsgHdr*, const void* payload, void*) {
        const FrameMsgImeComposition* c = (const FrameMsgImeComposition*)payload;
        // textLength counts two-byte units, so "h\0i\0" has length 2 and gives 4 bytes. The
        // explicit length keeps the zero bytes, which would otherwise end the string after the h.
        got.push_back(std::string((const char*)c->text, c->textLength * 2) + "/" + std::to_string(c->runCount) +
                      (c->runs ? "+runs" : ""));
    }, -1);
    spy.On(edit, FRAME_MSG_IME_CHANGED, [&](const FrameMsgHdr*, const void* payload, void*) {
        got.push_back("kind " + std::to_string(((const FrameMsgImeChanged*)payload)->kind));
    }, -1);

    // Nine words, "h\0i\0" and one 12-byte run.
    uint32_t event[9 + 1 + 3] = {0, 0, 0, 0, 0, 1, 4, 12, 16};
    memcpy(&event[9], "h\0i\0", 4);
    uint32_t state[3] = {0, 2, 5};
    FrameKeyIme(EVENT_IME_COMPOSITION, event, sizeof(event));  // no focus: nothing
    FrameSetFocus(edit);
    FrameKeyIme(EVENT_IME_COMPOSITION, event, sizeof(event));
    FrameKeyIme(EVENT_IME_COMPOSITION, event, sizeof(event) - 1);  // the run cut short
    // Added to the 36 bytes of the nine words in 32 bits, this count wraps to 32, which would look
    // as if it fitted in the event.
    event[6] = 0xFFFFFFFC;                                          // a text count that wraps
    FrameKeyIme(EVENT_IME_COMPOSITION, event, sizeof(event));
    event[6] = 4;
    event[5] = 2;  // two runs in 12 bytes
    FrameKeyIme(EVENT_IME_COMPOSITION, event, sizeof(event));
    event[5] = 0;
    event[7] = 0;
    // With no runs, the nine words and 4 bytes of text make a complete event of 40 bytes; the
    // receiver then sees a null run pointer.
    FrameKeyIme(EVENT_IME_COMPOSITION, event, 9 * 4 + 4);
    FrameKeyIme(EVENT_IME_STATE, state, sizeof(state));
    // Cut to 8 bytes, the event lacks its third word, the kind. It is dropped whole, so "kind 5"
    // appears once and the stored kind stays 5.
    FrameKeyIme(EVENT_IME_STATE, state, 8);
    // The lengths 11 and 6 are given because the literals contain zero bytes: 4 bytes of text plus
    // "/1+runs" or "/0".
    EXPECT_EQ(got, (std::vector<std::string>{std::string("h\0i\0/1+runs", 11), std::string("h\0i\0/0", 6),
                                              "kind 5"}));
    EXPECT_EQ(FrameKeyGetImeKind(), 5u);

    spy.Take();
    uint32_t words[4] = {1, 0, 0, 0};
    FrameKeyIme(EVENT_IME_READING, words, sizeof(words));  // second word 0: closed
    words[1] = 1;
    FrameKeyIme(EVENT_IME_READING, words, sizeof(words));
    // The first word, 1, is the character. It reaches the focus with no key held, unlike the
    // characters sent through FrameKeyChar.
    FrameKeyIme(EVENT_IME_CHAR, words, 12);
    FrameKeyIme(EVENT_IME_CANDIDATE_CLOSE, nullptr, 0);
    EXPECT_EQ(spy.Take(), "2:Lone:msg 26 | 2:Lone:msg 27 | 2:Lone:CHAR 1 | 2:Lone:msg 23");
}

}  // namespace key_test
