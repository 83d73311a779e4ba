// OS input records into events, the observed input state, and mouse look
// through a real window.
#include "vxtest.h"
#include "engine/event/eventctx.h"
#include "engine/event/eventinput.h"
#include "base/rtl/mem.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"

#include <windows.h>

#include <math.h>
#include <string>
#include <vector>

namespace event_input_test {

// The block pointer starts null. A test that needs a block stores one in the returned record
// before handing it to the translator.
OsInput Rec(uint32_t kind, int32_t x = 0, int32_t y = 0, uint32_t value = 0, uint32_t flag = 0) {
    return OsInput{kind, x, y, value, flag, nullptr};
}

std::string Word(uint32_t w) { return std::to_string(w); }

// Copying the four bytes out first means the payload need not be aligned or typed as a float. %g
// keeps six significant digits, so 1 - 20/100 prints as 0.8 whatever the rounding in the last
// bits. Infinities are spelled here so the text does not depend on the runtime library.
std::string Float(const void* at) {
    float f;
    memcpy(&f, at, 4);
    if (isinf(f))
        return f > 0 ? "inf" : "-inf";
    char text[32];
    snprintf(text, sizeof(text), "%g", f);
    return text;
}

// "id" or "id:w0,w1,..."; the mouse records' x and y as numbers.
std::string Describe(const EventRecord& r) {
    std::string text = std::to_string(r.id);
    const uint8_t* p = (const uint8_t*)r.data;
    // The mouse ids run from 28 to 33. 30, the leave event, sits inside that range but carries no
    // data, so it is taken out. In the others, bytes 8 and 12 hold the position, or the movement
    // for a relative move.
    bool mouse = r.id >= EVENT_MOUSE_RELATIVE_MOVE && r.id <= EVENT_MOUSE_WHEEL && r.id != EVENT_MOUSE_LEAVE;
    for (uint32_t i = 0; i + 4 <= r.bytes; i += 4) {
        uint32_t w;
        memcpy(&w, p + i, 4);
        text += (i ? "," : ":") + ((mouse && (i == 8 || i == 12)) ? Float(p + i) : Word(w));
    }
    // Bytes that do not fill a word are counted, not shown: a last word 2 followed by "xy" ends in
    // "2+2".
    if (r.bytes % 4)
        text += "+" + std::to_string(r.bytes % 4);
    return text;
}

// Each record becomes text while the reader is still open, so nothing returned points into the
// queue's memory.
std::vector<std::string> Drain(EventQueue* queue) {
    std::vector<std::string> out;
    EventQueueReader reader;
    EventQueueReaderAttach(&reader, queue);
    EventRecord r;
    while (EventQueueReaderRead(&reader, &r))
        out.push_back(Describe(r));
    EventQueueReaderClose(&reader);
    return out;
}

// A record step: an OS record, or (kind 99) turning relative mode on for the
// buttons in `value`, as EventCaptureMouse does.
constexpr uint32_t STEP_RELATIVE = 99;

// One scripted run and its complete result. The whole list is compared, so an unexpected extra
// event fails the case just as a missing one does.
struct Sequence {
    const char*              name;
    std::vector<OsInput>     records;
    std::vector<std::string> events;
};

// The observed input state is kept outside any queue and outlives a test. It is reset on both
// sides so that a key or button left held cannot change what a later test sees.
class EventInput : public ::testing::Test {
protected:
    void SetUp() override { EventOsResetForTest(); }
    void TearDown() override { EventOsResetForTest(); }
};

// Positions become fractions of the window with y turned upwards: in a 200 by 100 window, (50, 49)
// gives 50/200 = 0.25 and 1 - (49 + 1)/100 = 0.5. A relative move has no such offset: (10, -5)
// gives 0.05 and 0.05. Button and modifier words are bit masks: left and right held make 1 + 4 =
// 5, alt and shift make 1 + 4 = 5, ctrl alone 2.
TEST_F(EventInput, OsRecordSequencesGiveExactEvents) {
    // Losing activation or capture makes up the missing releases, after which the real ones find
    // nothing held and are dropped. On lost capture "5:1" comes first, then both releases at the
    // last position, 0.2,0.7, with the button mask already 0. A move that leaves the position
    // unchanged gives no event, so (64, 239) sent twice appears once. Negative numbers show as
    // unsigned words: -120 is 4294967176. A character keeps its low 16 bits, 0x10061 becoming 97.
    const Sequence cases[] = {
        {"print screen: windows sends only the key-up",
         {Rec(OS_INPUT_KEY_UP, 0, 0, OS_KEY_PRINTSCREEN), Rec(OS_INPUT_KEY_UP, 0, 0, 65)},
         {"25:16,0,0", "26:16,0,0"}},
        {"alt held, window deactivated",
         {Rec(OS_INPUT_KEY_DOWN, 0, 0, OS_KEY_ALT), Rec(OS_INPUT_KEY_DOWN, 0, 0, OS_KEY_SHIFT, 0x4000),
          Rec(OS_INPUT_KEY_DOWN, 0, 0, 65), Rec(OS_INPUT_WINDOW_ACTIVATE, 0, 0, 0),
          Rec(OS_INPUT_KEY_UP, 0, 0, OS_KEY_ALT), Rec(OS_INPUT_CHAR, 0, 0, 0x10061, 0x4000),
          Rec(OS_INPUT_WINDOW_ACTIVATE, 0, 0, 1)},
         {"25:0,0,1", "25:2,16384,5", "25:65,0,5", "26:0,0,0", "26:2,0,0", "26:65,0,0", "3:97,16384,0"}},
        {"a button in relative mode",
         {Rec(OS_INPUT_WINDOW_SIZE, 200, 100), Rec(OS_INPUT_MOUSE_DOWN, 50, 49, OS_MOUSE_LEFT),
          Rec(STEP_RELATIVE, 0, 0, 1), Rec(OS_INPUT_MOUSE_MOVE, 10, -5), Rec(OS_INPUT_MOUSE_WHEEL, 3, 3, 120),
          Rec(OS_INPUT_MOUSE_DOWN, 7, 7, OS_MOUSE_RIGHT, 1), Rec(OS_INPUT_MOUSE_UP, 100, 0, OS_MOUSE_RIGHT),
          Rec(OS_INPUT_MOUSE_UP, 1, 1, OS_MOUSE_LEFT), Rec(OS_INPUT_MOUSE_MOVE, 100, 0)},
         {"37:200,100", "29:0,0,0.25,0.5,1,0", "28:5,0,0.05,0.05,1,0", "29:2,1,inf,0.5,5,0",
          "32:2,0,0.5,0.99,1,0", "5:1", "32:0,0,0.5,0.99,0,0"}},
        {"capture lost with the left and right buttons held",
         {Rec(OS_INPUT_WINDOW_SIZE, 100, 100), Rec(OS_INPUT_MOUSE_DOWN, 10, 19, OS_MOUSE_LEFT),
          Rec(OS_INPUT_KEY_DOWN, 0, 0, OS_KEY_CTRL), Rec(OS_INPUT_MOUSE_DOWN, 20, 29, OS_MOUSE_RIGHT),
          Rec(STEP_RELATIVE, 0, 0, 1), Rec(OS_INPUT_CAPTURE_LOST), Rec(OS_INPUT_MOUSE_UP, 0, 0, OS_MOUSE_LEFT),
          Rec(OS_INPUT_CAPTURE_LOST)},
         {"37:100,100", "29:0,0,0.1,0.8,1,0", "25:1,0,2", "29:2,0,0.2,0.7,5,2", "5:1", "32:0,0,0.2,0.7,0,2",
          "32:2,0,0.2,0.7,0,2"}},
        {"a window of size 0 makes every position 0",
         {Rec(OS_INPUT_WINDOW_SIZE, 0, 0), Rec(OS_INPUT_MOUSE_DOWN, 10, 10, OS_MOUSE_MIDDLE),
          Rec(OS_INPUT_MOUSE_MOVE, 30, 40), Rec(OS_INPUT_MOUSE_WHEEL, 5, 5, (uint32_t)-120),
          Rec(OS_INPUT_MOUSE_UP, 9, 9, OS_MOUSE_MIDDLE)},
         {"37:0,0", "29:1,0,0,0,2,0", "33:4294967176,0,0,0,2,0", "32:1,0,0,0,0,0"}},
        {"focus, size, activation and moves",
         {Rec(OS_INPUT_FOCUS_LOST), Rec(OS_INPUT_FOCUS_GAINED), Rec(OS_INPUT_MOUSE_LEAVE),
          Rec(OS_INPUT_WINDOW_SIZE, 640, 480), Rec(OS_INPUT_WINDOW_MOVE, -3, 4), Rec(OS_INPUT_APP_ACTIVATE, 0, 0, 7),
          Rec(OS_INPUT_APP_ACTIVATE), Rec(OS_INPUT_MOUSE_MOVE, 64, 239), Rec(OS_INPUT_MOUSE_MOVE, 64, 239),
          Rec(OS_INPUT_DEVICE_CHANGE, 0, 0, 1), Rec(OS_INPUT_TIMER), Rec(OS_INPUT_DEVICE_LOST),
          Rec(OS_INPUT_DEVICE_RESET)},
         {"27", "36", "30", "37:640,480", "34:4294967293,4", "0:1", "0:0", "31:5,0,0.1,0.5,0,0", "8", "9"}},
        {"impossible states are dropped",
         {Rec(OS_INPUT_MOUSE_UP, 0, 0, OS_MOUSE_LEFT), Rec(OS_INPUT_MOUSE_DOWN, 0, 0, OS_MOUSE_X2),
          Rec(OS_INPUT_MOUSE_DOWN, 0, 0, OS_MOUSE_X2), Rec(OS_INPUT_MOUSE_DOWN, 0, 0, 5), Rec(OS_INPUT_KEY_DOWN, 0, 0, 117),
          Rec(OS_INPUT_KEY_UP, 0, 0, 117), Rec(OS_INPUT_CAPTURE_LOST)},
         {"29:4,0,0,0,16,0", "32:4,0,0,0,0,0"}},
        {"input-method records",
         {Rec(OS_INPUT_IME_CHAR, 0, 0, 0x3042, 0x4000), Rec(OS_INPUT_IME_STATE, 1, 0, 0x19, 4),
          Rec(OS_INPUT_IME_SELECTION, 2, 0, 3, 4), Rec(OS_INPUT_IME_CANDIDATES_CLOSE), Rec(OS_INPUT_IME_READING_CLOSE)},
         {"18:12354,16384,0", "19:1,25,4", "22:2,3,4", "16", "21"}},
    };
    for (const Sequence& c : cases) {
        // Without this, the window size and held keys of one case would carry into the next and
        // change its positions and masks.
        EventOsResetForTest();
        EventQueue live;
        // The record is copied because the translator takes a pointer it may write through, and
        // the table is const.
        for (OsInput r : c.records) {
            // Kind 99 belongs to this test and must not reach the translator. It changes the mode
            // between two records, at the point where a handler would have captured the mouse.
            if (r.kind == STEP_RELATIVE)
                EventOsSetRelativeForTest(r.value);
            else
                EventOsTranslate(&live, &r);
        }
        EXPECT_EQ(Drain(&live), c.events) << c.name;
    }
}

// Blocks go out as their words and the data their counts name; the block is
// the translator's to free.  A block whose counts exceed it is dropped.
TEST_F(EventInput, InputMethodBlocksCarryTheirCountedData) {
    // Lays out the header words with the data directly behind them, in memory from MEM_ALLOC.
    // Nothing here frees it, since ownership passes with the call to EventOsTranslate.
    auto block = [](std::initializer_list<uint32_t> words, const std::string& data) {
        size_t n = words.size() * 4 + data.size();
        uint8_t* b = (uint8_t*)MEM_ALLOC(n, 0);
        memcpy(b, std::data(words), words.size() * 4);
        memcpy(b + words.size() * 4, data.data(), data.size());
        return b;
    };
    EventQueue live;
    OsInput r = Rec(OS_INPUT_IME_COMPOSITION);
    // The length 8 is given because the text has zero bytes inside. The event gains a ninth word,
    // 8, the number of data bytes that follow. "t\0e\0" then reads as the word 0x00650074, which
    // is 6619252, and "RRRR" as 1381126738.
    r.block = block({0, 1, 2, 1, 0, 1, 4, 4}, std::string("t\0e\0RRRR", 8));
    EventOsTranslate(&live, &r);
    // The pointer is cleared as the block is taken over, so the caller's record cannot lead to a
    // second free.
    EXPECT_EQ(r.block, nullptr);
    r = Rec(OS_INPUT_IME_READING);
    r.block = block({1, 1, 0xFFFFFFFF, 2}, "ab");
    EventOsTranslate(&live, &r);
    r = Rec(OS_INPUT_IME_CANDIDATES_OPEN);
    r.block = block({0, 1, 0, 0, 0, 9, 9, 2}, "xy");
    EventOsTranslate(&live, &r);
    r = Rec(OS_INPUT_IME_CANDIDATES);
    r.block = block({0, 1, 0, 0, 0, 9, 9, 4000}, "xy");  // names more than it holds
    EventOsTranslate(&live, &r);
    // Four blocks went in and three events come out. The last block claims 4000 bytes but holds 2,
    // and leaves no partial event behind.
    EXPECT_EQ(Drain(&live), (std::vector<std::string>{"23:0,1,2,1,0,1,4,4,8,6619252,1381126738",
                                                       "20:1,1,4294967295,2+2", "17:0,1,0,0,0,9,9,2+2"}));
}

// Feeds event payloads straight to the observer, with no queue or translator, and checks the
// queries after each one. The state follows what is delivered, so it does not matter whether an
// event came from the system or from a replay.
TEST_F(EventInput, ObservedStateFollowsDeliveredEvents) {
    uint32_t down[3] = {65, 0, 4};
    EventOsObserve(EVENT_KEY_DOWN, sizeof(down), down);
    EXPECT_TRUE(EventOsKeyIsDown(65));
    EXPECT_FALSE(EventOsKeyIsDown(66));
    uint32_t huge[3] = {0xFFFFFFFF, 0, 0};  // a replayed key beyond the table changes nothing
    EventOsObserve(EVENT_KEY_DOWN, sizeof(huge), huge);
    // Button 2 is held, so the mask word is 1 << 2 = 4. The query for button 0 must stay false.
    EventMouse mouse = {2, 0, 0.5f, 0.25f, 4, 0};
    EventOsObserve(EVENT_MOUSE_DOWN, sizeof(mouse), &mouse);
    EXPECT_TRUE(EventOsButtonIsDown(2));
    EXPECT_FALSE(EventOsButtonIsDown(0));
    uint32_t size[2] = {800, 600};
    EventOsObserve(EVENT_WINDOW_SIZE, sizeof(size), size);
    EXPECT_EQ(EventOsGetWindowSize().width, 800u);
    EXPECT_EQ(EventOsGetWindowSize().height, 600u);
    // The second word is the mode and the third the status.
    uint32_t ime[3] = {0, 0x10001, 5};
    EventOsObserve(EVENT_IME_STATE, sizeof(ime), ime);
    EXPECT_EQ(EventOsGetImeMode(), 0x10001u);
    EXPECT_EQ(EventOsGetImeStatus(), 5u);
    // Setting the state directly replaces the status at once, 5 becoming 7, without an event being
    // observed.
    EventImeState restored = {0, 7};
    EventOsSetImeState(&restored);
    EXPECT_EQ(EventOsGetImeStatus(), 7u);
    EventOsObserve(EVENT_KEY_UP, sizeof(down), down);
    EXPECT_FALSE(EventOsKeyIsDown(65));
    EventOsObserve(EVENT_KEY_UP, 4, down);  // too short: ignored, not read past
}

// KEYS and EVENT_BUTTONS are themselves the first values out of range. The quoted text is the
// asserted condition, so renaming a parameter or constant there means changing it here too.
TEST(EventInputDeath, QueriesOutOfRangeAssert) {
    EXPECT_ASSERTION(EventOsKeyIsDown(KEYS), "key < KEYS");
    EXPECT_ASSERTION(EventOsButtonIsDown(EVENT_BUTTONS), "button < BUTTONS");
    EXPECT_ASSERTION(EventOsKeyIsToggled(200), "key < KEYS");
}

// The whole road through a real window: messages queued by the window
// procedure are pumped by the client context's pass, a handler captures the
// mouse, moves become relative and the release ends relative mode.
LRESULT CALLBACK GameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Input-method messages are offered first and go no further once taken. WM_CLOSE is swallowed
    // because the default procedure would destroy the window while the test still uses it.
    if (OsInputImeMessage(window, message, wParam, lParam) || message == WM_CLOSE)
        return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

std::vector<std::string> s_seen;
// Set on the first button press so that later presses in the same run do not capture again.
bool s_captured;

void OnInput(const EVENT_INFO* info, const void* data) {
    // Rebuilds a record from the dispatch information so that Describe gives the same text as for
    // a drained queue.
    EventRecord r = {info->id, info->bytes, false, data};
    // Centring the cursor can bring a move of nothing from the system.
    if (Describe(r) != "28:5,0,0,0,1,0")
        s_seen.push_back(Describe(r));
    if (info->id == EVENT_MOUSE_DOWN && !s_captured) {
        s_captured = true;
        EXPECT_TRUE(EventCaptureMouse(OS_MOUSE_LEFT));
        // Asked again in the same stretch: no second hide, no second 5:0
        // that the single 5:1 at the end could not balance.
        EXPECT_TRUE(EventCaptureMouse(OS_MOUSE_LEFT));
    }
}

// One handler serves all five ids, so s_seen holds a single list in delivery order and the test
// can check how the different events interleave.
void OnStart(const EVENT_INFO*, const void*) {
    for (unsigned id : {EVENT_MOUSE_RELATIVE, EVENT_MOUSE_RELATIVE_MOVE, EVENT_MOUSE_DOWN, EVENT_MOUSE_UP,
                        EVENT_WINDOW_SIZE})
        EventRegister(id, OnInput, 0);
}

TEST_F(EventInput, MouseLookThroughTheClientContext) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = GameWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VxTestEventWindow";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"game", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 400, 300,
                                  nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(window);
    SetForegroundWindow(window);
    SetFocus(window);
    RECT client;
    GetClientRect(window, &client);
    // The 400 by 300 given at creation includes the frame, so every coordinate below is worked out
    // from the real client size.
    int w = client.right, h = client.bottom;
    ASSERT_GT(w, 20);

    // The test drives the passes itself and moves the time on by one millisecond for each.
    EventSetManualSchedule(true);
    EventSetFrameRate(0);
    s_seen.clear();
    s_captured = false;
    EventContextCreate(OnStart, 0, nullptr, nullptr);
    uint32_t t = TimeGetRealMs();
    EventSchedule(t, 1);  // the start: the window's own messages go by
    EventSchedule(++t, 1);
    s_seen.clear();
    // This also forgets the window size seen during the start, which is why a WM_SIZE is sent by
    // hand before the first click.
    EventOsResetForTest();

    // SendMessageW to a window of the same thread calls its procedure directly and returns when it
    // is done, so the order of input is fixed before the next pass.
    SendMessageW(window, WM_SIZE, 0, MAKELPARAM(w, h));
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(w / 4, h / 2));
    EventSchedule(++t, 1);  // the handler captures: the cursor is hidden at the centre
    EventSchedule(++t, 1);
    EXPECT_TRUE(OsInputIsRelative());
    // In relative mode movement is measured from the centre of the client area, so w/2 + 5 is a
    // move of 5 pixels, or 5/w.
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(w / 2 + 5, h / 2));
    // Sent at (0, 0) on purpose: the release must report the position of the press, not this one.
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(0, 0));
    EventSchedule(++t, 1);
    EXPECT_FALSE(OsInputIsRelative());

    // Uses the same float division and %g as the code under test, so the text can match exactly.
    // With a client area of 384 by 261, the press is at 96/384 = 0.25 and 1 - 131/261 = 0.498084.
    char expected[4][64];
    snprintf(expected[0], 64, "37:%d,%d", w, h);
    snprintf(expected[1], 64, "29:0,0,%g,%g,1,0", (float)(w / 4) / (float)w, 1.0f - (float)(h / 2 + 1) / (float)h);
    snprintf(expected[2], 64, "28:5,0,%g,0,1,0", 5.0f / (float)w);
    snprintf(expected[3], 64, "32:0,0,%g,%g,0,0", (float)(w / 4) / (float)w, 1.0f - (float)(h / 2 + 1) / (float)h);
    // "5:1" stands before the release: relative mode has ended by the time handlers see the button
    // go up.
    EXPECT_EQ(s_seen, (std::vector<std::string>{expected[0], expected[1], "5:0", expected[2], "5:1", expected[3]}));

    EventStop();
    // Each pass claims a time about three days ahead, so waiting work counts as due. The limit of
    // ten turns a context that never ends into a failed check instead of a hang.
    for (int i = 0; i < 10 && EventContextCountForTest(); ++i)
        EventSchedule(TimeGetRealMs() + 0x10000000, 1);
    EXPECT_EQ(EventContextCountForTest(), 0u);
    EventSchedulerReset();
    PropContextSet(nullptr);
    DestroyWindow(window);
}

}  // namespace event_input_test
