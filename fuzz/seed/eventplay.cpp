// Playback files written by the recorder as a client context writes them:
// a start with a login record, frames of clock, input, messages, tick and
// tick reply, a signal wait, every input-method block, and the stop.  One
// file per shape, and the whole session.
#include "engine/event/event.h"
#include "engine/event/eventfile.h"
#include "base/rtl/program.h"
#include "fuzz/seed/seed.h"

#include <string.h>

#include <string>

// Drives an EventRecorder through sessions and saves what it recorded as playback files. The
// helpers below build one payload each and hand it to Add, which ends the program if the recorder
// refuses it, so no file is written from a session with a gap. Save then empties the recorder for
// the next session.
static void Add(EventRecorder* recorder, unsigned id, const void* data, uint32_t bytes, bool live = true) {
    if (!EventRecorderAdd(recorder, id, bytes, data, live))
        exit(1);
}

// Writes the magic and the current build number, then the used part of each chunk in list order,
// so unused chunk space never reaches the file.
static void Save(const char* dir, const char* name, EventRecorder* recorder) {
    std::string file;
    uint32_t header[2] = {EVENT_FILE_MAGIC, ProgramGetBuild()};
    file.append((const char*)header, sizeof(header));
    for (EventRecorderChunk* chunk = recorder->chunks.Head(); chunk; chunk = recorder->chunks.Next(chunk))
        file.append((const char*)chunk->Data(), chunk->used);
    SeedWrite(dir, name, file.data(), file.size());
    EventRecorderClear(recorder);
}

static void Start(EventRecorder* recorder, uint32_t paramBytes) {
    std::string payload(sizeof(EventStartHead) + paramBytes, '\0');
    EventStartHead head = {0x01DD2A5C00000000ull, 0x7FFF1000, paramBytes};
    memcpy(&payload[0], &head, sizeof(head));
    // Letters go in every second byte and the zeros between them stay, which reads as UTF-16 text.
    // With 5 bytes the result is a, 0, c, 0, e, ending in half a unit.
    for (uint32_t i = 0; i < paramBytes; i += 2)
        payload[sizeof(head) + i] = (char)('a' + i % 26);
    Add(recorder, EVENT_START, payload.data(), (uint32_t)payload.size());
}

// Clock and tick carry the same time; the reply's first word is chosen by the caller.
static void Frame(EventRecorder* recorder, uint32_t ms, uint32_t reply) {
    Add(recorder, EVENT_CLOCK, &ms, 4);
    Add(recorder, EVENT_TICK, &ms, 4);
    uint32_t words[2] = {reply, 0xABC};
    Add(recorder, EVENT_TICK_REPLY, words, 8);
}

// The text follows the head without its terminator, since the head carries its length. A key of 0
// records the message as not live: "hello" is added that way, "x" with key 7 as live.
static void Message(EventRecorder* recorder, uint32_t code, uint32_t key, const char* text) {
    std::string payload(sizeof(EventAppMessage), '\0');
    EventAppMessage head = {code, key, (uint32_t)strlen(text)};
    memcpy(&payload[0], &head, sizeof(head));
    payload += text;
    Add(recorder, EVENT_APP_MESSAGE, payload.data(), (uint32_t)payload.size(), key != 0);
}

// N counts the literal's own terminator, so N - 1 bytes are appended and embedded zeros survive,
// which strlen would not allow. "a\0b\0" has N = 5 and adds 4 bytes, the number its callers give
// as the last word.
template <size_t N>
static void Block(EventRecorder* recorder, unsigned id, std::initializer_list<uint32_t> words, const char (&data)[N]) {
    std::string payload((const char*)std::data(words), words.size() * 4);
    payload.append(data, N - 1);
    Add(recorder, id, payload.data(), (uint32_t)payload.size());
}

static void Input(EventRecorder* recorder) {
    uint32_t size[2] = {640, 480};
    Add(recorder, EVENT_WINDOW_SIZE, size, 8);
    uint32_t key[3] = {65, 0, 1};
    Add(recorder, EVENT_KEY_DOWN, key, 12);
    Add(recorder, EVENT_CHAR, key, 12);
    Add(recorder, EVENT_KEY_UP, key, 12);
    EventMouse mouse = {0, 1, 0.25f, 0.5f, 1, 0};
    Add(recorder, EVENT_MOUSE_DOWN, &mouse, sizeof(mouse));
    // The same struct is reused, so the infinite x also goes into the mouse-up record below.
    mouse.x = __builtin_inff();
    Add(recorder, EVENT_MOUSE_RELATIVE_MOVE, &mouse, sizeof(mouse));
    mouse.held = 0;
    Add(recorder, EVENT_MOUSE_UP, &mouse, sizeof(mouse));
    Add(recorder, EVENT_FOCUS_LOST, nullptr, 0);
}

static void Ime(EventRecorder* recorder) {
    Block(recorder, EVENT_IME_CANDIDATE_OPEN, {0, 2, 0, 1, 0, 9, 9, 4}, "a\0b\0");
    Block(recorder, EVENT_IME_CANDIDATE, {0, 2, 0, 1, 1, 9, 9, 4}, "c\0d\0");
    Block(recorder, EVENT_IME_READING, {1, 1, 0xFFFFFFFF, 2}, "r\0");
    Block(recorder, EVENT_IME_COMPOSITION, {0, 1, 1, 1, 0, 1, 2, 2, 4}, "t\0RR");
    uint32_t state[3] = {0, 0x10001, 4};
    Add(recorder, EVENT_IME_STATE, state, 12);
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    EventRecorder recorder;
    recorder.budget = 0x500000;

    Start(&recorder, EVENT_LOGIN_RECORD_BYTES);
    Frame(&recorder, 16, 3);
    Input(&recorder);
    Message(&recorder, 1, 0, "hello");
    Message(&recorder, 2, 7, "x");
    Frame(&recorder, 16, 14);
    uint32_t bit = 9;
    Add(&recorder, EVENT_SIGNAL, &bit, 4);
    Ime(&recorder);
    Frame(&recorder, 33, 20);
    Add(&recorder, EVENT_STOP, nullptr, 0);
    Save(dir, "session", &recorder);

    // An odd parameter size, and no stop record at the end of this session.
    Start(&recorder, 5);
    Frame(&recorder, 5000, 1);
    Frame(&recorder, 16, 2);
    Save(dir, "clock", &recorder);

    Start(&recorder, 0);
    Ime(&recorder);
    Frame(&recorder, 16, 1);
    Save(dir, "ime", &recorder);
    return 0;
}
