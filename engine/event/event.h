// Event contexts: the engine's cooperative tasks.
//
// A context never has a thread of its own.  One scheduler, an idle procedure
// of the platform's worker threads, runs one pass of whichever context is
// due; the interactive client context is bound to the first worker that runs
// it and paced to the frame rate.  Everything a context does happens inside
// the handlers of its events: OS input, messages posted from other threads
// (event 35), the clock (1) and the tick (2), and its own timers.
//
// Operations "on the current context" act on the event context of the calling
// thread's property context; calling one where there is none is the assertion
// "context".  Handlers run on the thread of their context only; EventPost and
// EventContextSignal may be called from any thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct EventContext;
struct HGrDevice__;
typedef HGrDevice__* HGrDevice;

// Event ids.  Handlers may be registered for ids below EVENTS except
// EVENT_TIMER; EVENT_SIGNAL and EVENT_TICK_REPLY live only in queues and
// recordings.  Payload sizes are fixed per id unless marked variable.
enum : unsigned {
    EVENT_ACTIVATE            = 0,   // u32 active (1) or deactivated (0)
    EVENT_CLOCK               = 1,   // u32 ms since the previous pass, 0..600000
    EVENT_TICK                = 2,   // u32 the same ms; info->reply is the EventTickReply
    EVENT_CHAR                = 3,   // u32 UTF-16 unit, u32 repeat, u32 modifier mask
    EVENT_START               = 4,   // variable: EventStartHead, then the creation parameter
    EVENT_MOUSE_RELATIVE      = 5,   // u32 the cursor's show value: 0 relative mode began, 1 it ended
    EVENT_STOP                = 6,   // no payload; the context ends after this pass
    EVENT_TICK_MISMATCH       = 7,   // 4 x u32: new word 0, new word 1, recorded word 0, word 1
    EVENT_GR_LOST             = 8,   // no payload: the graphics device flagged lost resources
    EVENT_GR_RESET            = 9,   // no payload: the graphics device was reset
    EVENT_IME_CANDIDATE       = 15,  // variable: 8 words and the candidate strings
    EVENT_IME_CANDIDATE_CLOSE = 16,  // no payload
    EVENT_IME_CANDIDATE_OPEN  = 17,  // variable: 8 words and the candidate strings
    EVENT_IME_CHAR            = 18,  // 3 x u32
    EVENT_IME_STATE           = 19,  // 3 x u32
    EVENT_IME_READING         = 20,  // variable: 4 words and the reading slots
    EVENT_IME_NOTICE          = 21,  // no payload
    EVENT_IME_RECORD          = 22,  // 3 x u32
    EVENT_IME_COMPOSITION     = 23,  // variable: 9 words, the text and the runs
    EVENT_KEY_DOWN            = 25,  // u32 key code, u32 repeat, u32 modifier mask
    EVENT_KEY_UP              = 26,  // as EVENT_KEY_DOWN
    EVENT_FOCUS_LOST          = 27,  // no payload
    EVENT_MOUSE_RELATIVE_MOVE = 28,  // 24 bytes of mouse record
    EVENT_MOUSE_DOWN          = 29,
    EVENT_MOUSE_LEAVE         = 30,  // no payload
    EVENT_MOUSE_MOVE          = 31,
    EVENT_MOUSE_UP            = 32,
    EVENT_MOUSE_WHEEL         = 33,
    EVENT_WINDOW_MOVE         = 34,  // i32 x, i32 y
    EVENT_APP_MESSAGE         = 35,  // variable: EventAppMessage, then its data
    EVENT_FOCUS_GAINED        = 36,  // no payload
    EVENT_WINDOW_SIZE         = 37,  // u32 width, u32 height
    EVENT_STARTED             = 38,  // no payload
    EVENT_TIMER               = 39,  // reserved for timer calls: never queued, never registered
    EVENTS                    = 40,
    EVENT_SIGNAL              = 40,  // u32 wait-bit number (EventContextSignal)
    EVENT_TICK_REPLY          = 41,  // u32 word 0, u32 word 1 (recorded after every tick)
    EVENT_IDS                 = 42,
};

// Bits of EVENT_INFO::mode.
constexpr uint32_t EVENT_MODE_REPLAY = 1;  // taken from the stream queue of a replay
constexpr uint32_t EVENT_MODE_LIVE   = 2;  // originated live, not in a replay

// What the handlers of EVENT_TICK fill in; reset before every tick.
struct EventTickReply {
    uint32_t word0;
    uint32_t word1;
    uint32_t sleepLimit;  // ms the context may sleep (non-interactive), 600000 by default
};

constexpr uint32_t EVENT_SLEEP_LIMIT_MS = 600000;
constexpr uint32_t EVENT_ELAPSED_MAX_MS = 600000;

// Handed to every handler with the event's payload.
struct EVENT_INFO {
    uint32_t        mode;
    uint32_t        id;
    uint32_t        bytes;  // payload bytes
    uint32_t*       stop;   // write non-zero to end the dispatch after this handler
    EventTickReply* reply;  // EVENT_TICK only, else null
};

typedef void (*EventHandler)(const EVENT_INFO* info, const void* data);

// Head of the EVENT_START payload (16 bytes); the creation parameter follows.
struct EventStartHead {
    uint64_t fileTime;  // 100-ns units since 1601
    uint32_t clockMs;
    uint32_t paramBytes;
};
static_assert(sizeof(EventStartHead) == 16, "recorded layout");

// Head of the EVENT_APP_MESSAGE payload (12 bytes); the data follows.
struct EventAppMessage {
    uint32_t code;
    uint32_t key;    // 0 for the login and game connection layer
    uint32_t bytes;  // data bytes
};
static_assert(sizeof(EventAppMessage) == 12, "queued layout");

// The head and data of an EVENT_APP_MESSAGE payload as a handler receives
// it: false when the payload is shorter than its head or than the data its
// head announces.
inline bool EventAppMessageParse(const EVENT_INFO* info, const void* payload, EventAppMessage* head,
                                 const uint8_t** data) {
    if (!info || !payload || info->bytes < sizeof(EventAppMessage))
        return false;
    __builtin_memcpy(head, payload, sizeof(*head));
    if (head->bytes > info->bytes - sizeof(EventAppMessage))
        return false;
    *data = (const uint8_t*)payload + sizeof(EventAppMessage);
    return true;
}

// The largest data EventPost takes: the payload's size word is 16 bits.
constexpr uint32_t EVENT_POST_MAX_BYTES = 0xFFFF - sizeof(EventAppMessage);

// What a timer handler receives as data; info->id is EVENT_TIMER.
struct EventTimerData {
    uintptr_t param;
    float     seconds;       // game time since the timer was set
    float     milliseconds;
};

// Contexts.  EventContextCreate makes the interactive client context: it must
// be called on a thread without a property context; createHandler receives
// EVENT_START with the parameter behind its head on the context's first pass.
// With recordFile the context records its events into that file.  A context
// made while the system is stopping is destroyed at once.
void          EventContextCreate(EventHandler createHandler, uint32_t paramBytes, const void* param,
                                 const wchar_t* recordFile);
EventContext* EventContextGetActive();  // asserts "PropContextGet()"
bool          EventIsPlayback();        // the current context replays a recording
// Queues EVENT_STOP on the current context; it ends in its next pass.
void          EventContextClose();
// Ends every context (each sees EVENT_STOP in one more pass), then the main
// loop; with no context alive the main loop ends at once.  Ignored inside a
// context that replays a recording.
void          EventStop();
// Frame rate of the interactive context; 0 runs it unpaced.
void          EventSetFrameRate(unsigned framesPerSecond);
unsigned      EventGetFrameRate();
// Posts EVENT_SIGNAL {bit} to a live context; a replaying context records the
// bit instead and goes on when it is the one its recording waits for.
void          EventContextSignal(EventContext* context, uint32_t bit);
void          EventSetMapId(uint32_t mapId);
// Run once when the interactive context is destroyed.
typedef void (*EventCloseHook)();
void          EventSetCloseHook(EventCloseHook hook);
// The frame system hands its graphics device over when it starts: the event
// system keeps a duplicate, which the close hook closes when the game ends,
// so the device outlives every frame drawn before that.  One device at a time.
void          EventGrSetDevice(HGrDevice device);

// Handlers of the current context.  Handlers of one id run by priority,
// higher first, equal ones in registration order.  Registering and
// unregistering during a dispatch is safe: a handler placed after the one
// running is called in the same dispatch.
void EventRegister(unsigned id, EventHandler handler, int priority);
void EventUnregister(unsigned id, EventHandler handler);  // the first registration of handler

// Posts EVENT_APP_MESSAGE with a copy of the data; any thread.  False when the
// context no longer takes events (it is stopping) or the data is larger than
// EVENT_POST_MAX_BYTES.  A context that replays a recording takes messages
// of key 0 from the recording: such posts return true and queue nothing.
bool EventPost(EventContext* context, uint32_t key, uint32_t code, const void* data, uint32_t bytes);

// One-shot timers of the current context, in seconds of its game time; they
// fire during its tick, before the tick's handlers.  A handler may set the
// same timer again.  EventTimerRemove removes the first matching timer.
void EventTimerAdd(float seconds, EventHandler handler, uintptr_t param);
void EventTimerRemove(EventHandler handler, uintptr_t param);

// Recording and playback.  A context made with a record file writes every
// event it delivers into that file when it ends: the bytes "rtve", the build
// number, then the records.  A playback context replays such a file through
// the same code; createHandler receives the recorded EVENT_START.  A file
// that cannot be played (missing, badly headed, another build) is refused
// with a log line and the context ends at once.
void EventContextCreatePlayback(EventHandler createHandler, const wchar_t* recordFilename);
// Appends the complete records of streamData to the context's stream queue;
// *streamBytes becomes the bytes consumed (a partial last record stays).
// Records whose payload is not what their event carries end the feed there
// ("Event log file invalid").  0 when the stream queue takes no more.
bool EventContextFeedStream(EventContext* context, const void* streamData, uint32_t* streamBytes);
// The current context's replay is no longer held back to the recorded clock.
void EventSetNoPacing();

// The client context's creation parameter (the login record) arrives with
// EVENT_START and is recorded with it: its password field is always written
// as zeros, and the queued copy is wiped once the handlers have seen it.
constexpr uint32_t EVENT_LOGIN_RECORD_BYTES    = 1140;
constexpr uint32_t EVENT_LOGIN_PASSWORD_OFFSET = 540;
constexpr uint32_t EVENT_LOGIN_PASSWORD_BYTES  = 512;

// While a box holding a secret (a password, a card number) has the keyboard
// focus, a recording keeps what was typed out of its file: characters are
// written as '*', keys that type text (no Ctrl or Alt held) as
// EVENT_SECRET_KEY, and the input method's texts are left out.  The replay
// of such a run types placeholders.  Set by the edit box on the context's
// own thread.
constexpr uint32_t EVENT_SECRET_CHAR = '*';
constexpr uint32_t EVENT_SECRET_KEY = 116;  // the unknown key's code
void EventSetSecretInput(bool on);
bool EventIsSecretInput();

// Input.  The observed input state follows the events delivered to the
// interactive context, live or replayed, so a replay sees the same answers
// as the run it replays.  Only that context's thread may ask.
constexpr unsigned EVENT_BUTTONS = 5;  // 0 left, 1 middle, 2 right, 3 and 4 the extra buttons
constexpr uint32_t EVENT_NO_BUTTON = 5;  // word 0 of mouse moves

// Payload of the mouse events 28 to 33.  x and y are fractions of the
// client area (y grows upwards); a button down in relative mode has
// x = +infinity.
struct EventMouse {
    uint32_t button;  // the button, EVENT_NO_BUTTON for moves, the signed delta for the wheel
    uint32_t flag;    // 1 double click
    float    x;
    float    y;
    uint32_t held;    // buttons held after the event
    uint32_t mods;    // modifier mask: 1 alt, 2 control, 4 shift
};
static_assert(sizeof(EventMouse) == 24, "recorded layout");

struct EventWindowSize {
    uint32_t width;
    uint32_t height;
};

struct EventImeState {
    uint32_t mode;
    uint32_t status;
};

// "key < KEYS" and "button < BUTTONS" are assertions; out of range answers false.
bool            EventOsKeyIsDown(unsigned key);
bool            EventOsButtonIsDown(unsigned button);
bool            EventOsKeyIsToggled(unsigned key);  // live, from the system
EventWindowSize EventOsGetWindowSize();
uint32_t        EventOsGetImeMode();
uint32_t        EventOsGetImeStatus();
void            EventOsSetImeState(const EventImeState* state);
// Mouse look: while `button` is held, hides the cursor and turns moves into
// EVENT_MOUSE_RELATIVE_MOVE until the last capturing button is released or
// the capture is lost (EVENT_MOUSE_RELATIVE {1}).  Non-zero when nothing is
// to be done (a replay, the button not held); 0 when the cursor could not be
// hidden.
bool            EventCaptureMouse(unsigned button);

// The scheduler, an idle procedure of the worker threads: runs every due
// context once and returns how long the worker may sleep (0xFFFFFFFF: no
// wish).  A worker bound to the interactive context always gets 0; it paces
// the frames itself.
unsigned EventSchedule(unsigned nowMs, unsigned threadId);
