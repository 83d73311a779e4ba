/*
 * Translates operating system input into engine events and answers questions about the current
 * input state. EventOsPump collects the OS records and EventOsTranslate posts them to a context's
 * live queue; EventOsObserve later applies each event as it is delivered. Two states are therefore
 * kept apart: s_input follows the OS at translation time, while s_asyncState follows delivery and
 * backs most of the queries. Between posting and delivery the two may differ. Relative mouse mode
 * links them: EventCaptureMouse checks the delivered buttons, then sets the mask in s_input that
 * changes how later mouse records are translated.
 */
#include "engine/event/eventinput.h"
#include "engine/event/eventctx.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/log.h"

#include <string.h>

namespace {

// Rounds up so a last, partly used word is still allocated: 33 keys would need 2 words.
constexpr uint32_t KEY_WORDS = (KEYS + 31) / 32;
constexpr uint32_t MODIFIER_KEYS = 3;  // alt, control, shift: bit k of the modifier mask
constexpr uint32_t POSITIVE_INFINITY_BITS = 0x7F800000;

// One bit per key; key 37 is bit 5 of word 1. Keys outside the range read as up and are ignored
// when set or cleared, so callers may pass values straight from an event payload.
struct KeyBits {
    uint32_t words[KEY_WORDS];
    bool Get(unsigned key) const { return key < KEYS && (words[key / 32] & (1u << (key % 32))); }
    void Set(unsigned key) {
        if (key < KEYS)
            words[key / 32] |= 1u << (key % 32);
    }
    void Clear(unsigned key) {
        if (key < KEYS)
            words[key / 32] &= ~(1u << (key % 32));
    }
};

// What the OS records have told the translator so far.
struct Translator {
    KeyBits  keys;
    uint32_t mods;
    uint32_t held;
    uint32_t relative;  // the held buttons that put the mouse into relative mode
    float    lastX;
    float    lastY;
    uint32_t width;
    uint32_t height;
};

// What the delivered events have told the program.
struct Observed {
    KeyBits  keys;
    float    x;
    float    y;
    uint32_t buttons;
    uint32_t mods;
    uint32_t width;
    uint32_t height;
    uint32_t imeMode;
    uint32_t imeStatus;
};

Translator s_input;
Observed   s_asyncState;

// A zero divisor gives 0 rather than a division by zero, which covers records that arrive before
// the first window size.
float Ratio(int32_t value, uint32_t divisor) { return divisor ? (float)value / (float)divisor : 0.0f; }

// The normalised position of a record: y grows upwards, the top row maps
// to 1 - 1/height.
void Normalise(const OsInput* record, float* x, float* y) {
    *x = Ratio(record->x, s_input.width);
    *y = s_input.height ? 1.0f - ((float)record->y + 1.0f) / (float)s_input.height : 0.0f;
}

void PostWords(EventQueue* live, unsigned id, const uint32_t* words, uint32_t count) {
    EventQueuePost(live, id, words, count * sizeof(uint32_t));
}

// `held` is passed in rather than read from s_input because losing the capture reports 0 while the
// buttons are still marked there.
void PostMouse(EventQueue* live, unsigned id, uint32_t button, uint32_t flag, float x, float y, uint32_t held) {
    EventMouse mouse = {button, flag, x, y, held, s_input.mods};
    EventQueuePost(live, id, &mouse, sizeof(mouse));
}

// The modifier mask is a parameter so that deactivating the window can report releases with no
// modifiers.
void PostKey(EventQueue* live, unsigned id, uint32_t key, uint32_t flag, uint32_t mods) {
    uint32_t words[3] = {key, flag, mods};
    PostWords(live, id, words, 3);
}

// Callers clear s_input.relative first. The payload 1 means the mode ended; EventCaptureMouse
// posts 0 when it begins.
void LeaveRelativeMode(EventQueue* live) {
    OsInputShowCursor();
    uint32_t ended = 1;
    EventQueuePost(live, EVENT_MOUSE_RELATIVE, &ended, sizeof(ended));
}

// An input-method block: `headWords` words, of which those listed in
// `countWords` add up to the bytes of data behind them.  A block whose
// counts run past its own memory is dropped.
void PostBlock(EventQueue* live, unsigned id, const OsInput* record, uint32_t headWords, bool countWord) {
    const uint32_t* block = (const uint32_t*)record->block;
    if (!block)
        return;
    // A composition has two counts, in words 6 and 7; the other blocks keep one in their last head
    // word. The 64-bit sum keeps two large counts from wrapping past the size test below.
    uint64_t data = id == EVENT_IME_COMPOSITION ? (uint64_t)block[6] + block[7] : block[headWords - 1];
    if (headWords * sizeof(uint32_t) + data > MemSize(block)) {
        LogMsg(LOG_FAILURE, "Input-method block of event %u names %llu bytes it does not hold", id,
               (unsigned long long)data);
        return;
    }
    if (!countWord) {
        EventQueuePost(live, id, block, headWords * sizeof(uint32_t) + (uint32_t)data);
        return;
    }
    // The composition: its 8 words, the total of its two counts, the data.
    uint32_t head[9];
    memcpy(head, block, 8 * sizeof(uint32_t));
    // The inserted total becomes word 8, giving the 9-word head that EventPayloadIsValid expects
    // when a composition is replayed.
    head[8] = (uint32_t)data;
    EventQueuePost(live, id, head, sizeof(head), block + 8, (uint32_t)data);
}

// The modifier bit is set before posting, so a modifier's own key-down already includes it: key 2
// pressed alone reports mask 4. Repeated downs of a held key are each posted.
void KeyDown(EventQueue* live, uint32_t key, uint32_t flag) {
    s_input.keys.Set(key);
    if (key < MODIFIER_KEYS)
        s_input.mods |= 1u << key;
    PostKey(live, EVENT_KEY_DOWN, key, flag, s_input.mods);
}

}  // namespace

// Updates s_input and posts the events that one OS record stands for, which may be none or
// several. It takes over record->block, so every case must leave through `break` to reach the
// release at the end; a `return` inside the switch would leak the block.
void EventOsTranslate(EventQueue* live, OsInput* record) {
    uint32_t kind = record->kind;
    uint32_t value = record->value;
    float x, y;
    switch (kind) {
    case OS_INPUT_CHAR: {
        uint32_t words[3] = {value & 0xFFFF, record->flag, s_input.mods};
        PostWords(live, EVENT_CHAR, words, 3);
        break;
    }
    case OS_INPUT_DEVICE_LOST: EventQueuePost(live, EVENT_GR_LOST, nullptr, 0); break;
    case OS_INPUT_DEVICE_RESET: EventQueuePost(live, EVENT_GR_RESET, nullptr, 0); break;
    case OS_INPUT_IME_CANDIDATES_CLOSE: EventQueuePost(live, EVENT_IME_CANDIDATE_CLOSE, nullptr, 0); break;
    case OS_INPUT_IME_READING_CLOSE: EventQueuePost(live, EVENT_IME_NOTICE, nullptr, 0); break;
    case OS_INPUT_FOCUS_LOST: EventQueuePost(live, EVENT_FOCUS_LOST, nullptr, 0); break;
    case OS_INPUT_MOUSE_LEAVE: EventQueuePost(live, EVENT_MOUSE_LEAVE, nullptr, 0); break;
    case OS_INPUT_FOCUS_GAINED: EventQueuePost(live, EVENT_FOCUS_GAINED, nullptr, 0); break;
    case OS_INPUT_IME_CANDIDATES: PostBlock(live, EVENT_IME_CANDIDATE, record, 8, false); break;
    case OS_INPUT_IME_CANDIDATES_OPEN: PostBlock(live, EVENT_IME_CANDIDATE_OPEN, record, 8, false); break;
    case OS_INPUT_IME_READING: PostBlock(live, EVENT_IME_READING, record, 4, false); break;
    case OS_INPUT_IME_COMPOSITION: PostBlock(live, EVENT_IME_COMPOSITION, record, 8, true); break;
    case OS_INPUT_IME_CHAR: {
        uint32_t words[3] = {value & 0xFFFF, record->flag, s_input.mods};
        PostWords(live, EVENT_IME_CHAR, words, 3);
        break;
    }
    case OS_INPUT_IME_STATE:
    case OS_INPUT_IME_SELECTION: {
        // The order matters to EventOsObserve, which reads the mode from word 1 and the status
        // from word 2 of a state event.
        uint32_t words[3] = {(uint32_t)record->x, value, record->flag};
        PostWords(live, kind == OS_INPUT_IME_STATE ? EVENT_IME_STATE : EVENT_IME_RECORD, words, 3);
        break;
    }
    case OS_INPUT_KEY_DOWN:
        if (value < KEYS)
            KeyDown(live, value, record->flag);
        break;
    case OS_INPUT_KEY_UP:
        if (value >= KEYS)
            break;
        // A key-up without a recorded key-down is dropped, for instance one arriving after
        // deactivation has already reported the release. Print screen instead gets a key-down made
        // up for it, so handlers still see a pair.
        if (!s_input.keys.Get(value)) {
            // Windows sends print screen's key-up alone.
            if (value != OS_KEY_PRINTSCREEN)
                break;
            KeyDown(live, value, 0);
        }
        // Key and modifier bits are cleared before posting, so a modifier's own key-up no longer
        // includes it.
        s_input.keys.Clear(value);
        if (value < MODIFIER_KEYS)
            s_input.mods &= ~(1u << value);
        PostKey(live, EVENT_KEY_UP, value, record->flag, s_input.mods);
        break;
    case OS_INPUT_MOUSE_DOWN:
        // The first test also bounds the shift. A second down for a held button is dropped, so
        // each press is reported once.
        if (value >= EVENT_BUTTONS || (s_input.held & (1u << value)))
            break;
        // In relative mode the record gives no absolute position to keep. No normalised position
        // equals infinity, so while it stands in lastX the duplicate test cannot swallow an
        // absolute move. The event posted below carries this infinite x too.
        if (s_input.relative) {
            uint32_t infinity = POSITIVE_INFINITY_BITS;
            memcpy(&s_input.lastX, &infinity, sizeof(float));
        } else {
            Normalise(record, &s_input.lastX, &s_input.lastY);
        }
        // Changed before posting: the down event's mask includes its own button, and the up
        // event's mask excludes it. Button 1 pressed alone reports 2, then 0.
        s_input.held |= 1u << value;
        PostMouse(live, EVENT_MOUSE_DOWN, value, record->flag, s_input.lastX, s_input.lastY, s_input.held);
        break;
    case OS_INPUT_MOUSE_MOVE:
        if (s_input.relative) {
            // Here x and y are scaled as offsets, without the one-row shift of Normalise, and y is
            // negated so that up is positive. In an 800 by 600 window, (8, -6) gives (0.01, 0.01).
            // The last absolute position is left alone.
            PostMouse(live, EVENT_MOUSE_RELATIVE_MOVE, EVENT_NO_BUTTON, 0, Ratio(record->x, s_input.width),
                      Ratio(-record->y, s_input.height), s_input.held);
            break;
        }
        Normalise(record, &x, &y);
        // The OS may report a move that changes nothing; dropping it avoids a needless event.
        if (x == s_input.lastX && y == s_input.lastY)
            break;
        s_input.lastX = x;
        s_input.lastY = y;
        PostMouse(live, EVENT_MOUSE_MOVE, EVENT_NO_BUTTON, 0, x, y, s_input.held);
        break;
    case OS_INPUT_MOUSE_UP:
        if (value >= EVENT_BUTTONS || !(s_input.held & (1u << value)))
            break;
        // Releasing a button that held relative mode keeps the last stored position, as the
        // record's own is not used. When the last such button goes, the end of the mode is posted
        // ahead of the button's up event.
        if (s_input.relative & (1u << value)) {
            s_input.relative &= ~(1u << value);
            if (!s_input.relative)
                LeaveRelativeMode(live);
        } else {
            Normalise(record, &s_input.lastX, &s_input.lastY);
        }
        s_input.held &= ~(1u << value);
        PostMouse(live, EVENT_MOUSE_UP, value, 0, s_input.lastX, s_input.lastY, s_input.held);
        break;
    case OS_INPUT_CAPTURE_LOST:
        if (s_input.relative) {
            // Cleared before the releases are made up, so the mode ends once however many buttons
            // kept it.
            s_input.relative = 0;
            LeaveRelativeMode(live);
        }
        // The real button releases may never arrive now, so one is posted for each held button.
        // Every one reports an empty mask, even when several buttons were down.
        for (uint32_t button = 0; button < EVENT_BUTTONS; ++button) {
            if (s_input.held & (1u << button))
                PostMouse(live, EVENT_MOUSE_UP, button, 0, s_input.lastX, s_input.lastY, 0);
        }
        s_input.held = 0;
        break;
    case OS_INPUT_MOUSE_WHEEL:
        // The wheel is ignored in relative mode. Otherwise its value travels in the event's button
        // field, and its position becomes the last one, so a following move to the same spot is
        // dropped.
        if (s_input.relative)
            break;
        Normalise(record, &s_input.lastX, &s_input.lastY);
        PostMouse(live, EVENT_MOUSE_WHEEL, value, 0, s_input.lastX, s_input.lastY, s_input.held);
        break;
    case OS_INPUT_WINDOW_MOVE: {
        // Positions can be negative; the cast keeps the bit pattern, so -5 is sent as 0xFFFFFFFB
        // and a reader must convert it back to signed.
        uint32_t words[2] = {(uint32_t)record->x, (uint32_t)record->y};
        PostWords(live, EVENT_WINDOW_MOVE, words, 2);
        break;
    }
    case OS_INPUT_APP_ACTIVATE: {
        // Reduces any non-zero value to exactly 1.
        uint32_t active = value != 0;
        PostWords(live, EVENT_ACTIVATE, &active, 1);
        break;
    }
    case OS_INPUT_WINDOW_ACTIVATE:
        if (value)
            break;
        // Keys released while another window has the keyboard never come.
        for (uint32_t key = 0; key < KEYS; ++key) {
            if (s_input.keys.Get(key))
                PostKey(live, EVENT_KEY_UP, key, 0, 0);
        }
        // Cleared only after the loop, which reads these bits to find the keys to release.
        memset(&s_input.keys, 0, sizeof(s_input.keys));
        s_input.mods = 0;
        break;
    case OS_INPUT_WINDOW_SIZE: {
        // Stored at once, so the records that follow are normalised by the new size even before
        // the size event is delivered.
        s_input.width = (uint32_t)record->x;
        s_input.height = (uint32_t)record->y;
        uint32_t words[2] = {s_input.width, s_input.height};
        PostWords(live, EVENT_WINDOW_SIZE, words, 2);
        break;
    }
    default: break;  // device changes, timers
    }
    if (record->block) {
        MemFree(record->block);
        record->block = nullptr;
    }
}

// Pumps window messages first, as that is what fills the record queue, then drains the records.
// While replaying, records are still taken out but discarded, so live input neither piles up nor
// mixes with the recording; a quit request gets through in both cases.
void EventOsPump(EventQueue* live, bool replaying) {
    bool quit = false;
    for (;;) {
        int sawQuit = 0;
        if (!OsInputPumpMessage(&sawQuit))
            break;
        if (sawQuit) {
            // Stops pumping at the quit message, but the records already collected are still
            // handled below.
            quit = true;
            break;
        }
    }
    OsInput record;
    while (OsInputGetNext(&record)) {
        if (!replaying) {
            EventOsTranslate(live, &record);
        } else if (record.block) {
            // EventOsTranslate would have released the block; a skipped record has to be released
            // here.
            MemFree(record.block);
        }
    }
    // Posted last, so input gathered before the quit is queued ahead of EVENT_STOP.
    if (quit)
        EventQueuePost(live, EVENT_STOP, nullptr, 0);
}

// Applies one delivered event to s_asyncState. Payloads that are too short leave the state
// untouched, and memcpy frees the caller from any alignment requirement.
void EventOsObserve(unsigned id, uint32_t bytes, const void* payload) {
    uint32_t words[6];
    switch (id) {
    case EVENT_KEY_DOWN:
    case EVENT_KEY_UP:
        if (bytes < 3 * sizeof(uint32_t))
            return;
        memcpy(words, payload, 3 * sizeof(uint32_t));
        // The key number comes from the payload unchecked; KeyBits ignores one that is out of
        // range.
        if (id == EVENT_KEY_DOWN)
            s_asyncState.keys.Set(words[0]);
        else
            s_asyncState.keys.Clear(words[0]);
        s_asyncState.mods = words[2];
        break;
    // Relative moves are not among these cases, so the stored position stays at the last one these
    // events carried.
    case EVENT_MOUSE_DOWN:
    case EVENT_MOUSE_MOVE:
    case EVENT_MOUSE_UP:
    case EVENT_MOUSE_WHEEL: {
        EventMouse mouse;
        if (bytes < sizeof(mouse))
            return;
        memcpy(&mouse, payload, sizeof(mouse));
        s_asyncState.x = mouse.x;
        s_asyncState.y = mouse.y;
        s_asyncState.buttons = mouse.held;
        break;
    }
    case EVENT_WINDOW_SIZE:
        if (bytes < 2 * sizeof(uint32_t))
            return;
        memcpy(words, payload, 2 * sizeof(uint32_t));
        s_asyncState.width = words[0];
        s_asyncState.height = words[1];
        break;
    case EVENT_IME_STATE:
        if (bytes < 3 * sizeof(uint32_t))
            return;
        memcpy(words, payload, 3 * sizeof(uint32_t));
        s_asyncState.imeMode = words[1];
        s_asyncState.imeStatus = words[2];
        break;
    default: break;
    }
}

// Answers from delivered events: a key whose down event is still queued reads as up.
bool EventOsKeyIsDown(unsigned key) {
    ASSERT_TEXT(key < KEYS, "key < KEYS");
    return s_asyncState.keys.Get(key);
}

bool EventOsButtonIsDown(unsigned button) {
    ASSERT_TEXT(button < EVENT_BUTTONS, "button < BUTTONS");
    // The range is tested again so the shift count stays valid even where the assertion lets
    // execution continue.
    return button < EVENT_BUTTONS && (s_asyncState.buttons & (1u << button));
}

// Asks the OS at the time of the call, unlike the other queries, which read the delivered state.
bool EventOsKeyIsToggled(unsigned key) {
    ASSERT_TEXT(key < KEYS, "key < KEYS");
    return key < KEYS && OsInputIsToggled(key);
}

// Gives 0 by 0 until the first EVENT_WINDOW_SIZE has been delivered.
EventWindowSize EventOsGetWindowSize() { return {s_asyncState.width, s_asyncState.height}; }

uint32_t EventOsGetImeMode() { return s_asyncState.imeMode; }

uint32_t EventOsGetImeStatus() { return s_asyncState.imeStatus; }

// Sets the state directly without posting an event; the next EVENT_IME_STATE delivered replaces
// it.
void EventOsSetImeState(const EventImeState* state) {
    ASSERT(state);
    s_asyncState.imeMode = state->mode;
    s_asyncState.imeStatus = state->status;
}

// Puts the mouse into relative mode for as long as `button` stays down. False means there is no
// current context, the cursor could not be hidden, or the event could not be posted. A true result
// can also mean that nothing had to be done.
bool EventCaptureMouse(unsigned button) {
    EventContext* context = EventContextCurrent();
    if (!ALWAYS(context))
        return false;
    // A replayed context must not touch the real cursor, so the call just reports success.
    if (context->kind & EVENT_CTX_PLAYBACK)
        return true;
    ASSERT_TEXT(s_asyncState.buttons, "s_asyncState.buttonState");
    // Tests the delivered buttons: if the release has already been delivered, no later up event
    // would end the mode, so it is not started.
    if (!ALWAYS_TEXT(button < EVENT_BUTTONS, "button < BUTTONS") || !(s_asyncState.buttons & (1u << button)))
        return true;
    // One hide and one {0} for the whole stretch of relative mode: it ends
    // once, with one show and one {1}, whatever the number of buttons.
    if (s_input.relative) {
        s_input.relative |= 1u << button;
        return true;
    }
    // Hidden before the mask changes, so a failure leaves the translator in absolute mode.
    if (!OsInputHideCursor())
        return false;
    s_input.relative |= 1u << button;
    uint32_t began = 0;
    return EventQueuePost(&context->live, EVENT_MOUSE_RELATIVE, &began, sizeof(began));
}

// Only clears memory: no release events are posted and a hidden cursor is not shown again.
void EventOsResetForTest() {
    memset(&s_input, 0, sizeof(s_input));
    memset(&s_asyncState, 0, sizeof(s_asyncState));
}

// Sets the mask alone, without hiding the cursor or posting EVENT_MOUSE_RELATIVE, so a test can
// drive the relative branches of EventOsTranslate directly.
void EventOsSetRelativeForTest(uint32_t mask) { s_input.relative = mask; }
