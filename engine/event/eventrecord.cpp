/*
 * Records the events a context delivers, saves them to a file and plays such a file back. While
 * recording, EventRecordEvent copies events into the context's recorder, blanking typed text in
 * secret mode, and EventRecordSave writes a header and the recorder's chunks. For playback,
 * EventPlaybackSourceAttach maps and checks the file, and EventReplayStep delivers what the stream
 * queue holds before it feeds the queue from the file. The first step of a file playback therefore
 * mostly loads, and later steps deliver. Flags in the context carry pacing, hold and secret mode
 * between these calls.
 */
#include "engine/event/eventrecord.h"
#include "engine/event/eventctx.h"
#include "engine/event/eventfile.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/program.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"

#include <windows.h>

#include <string.h>

// A playback file, mapped whole and fed to its context's stream queue.
struct EventPlaybackSource {
    EventContext*  m_context = nullptr;
    wchar_t        m_fileName[EVENT_PATH_CHARS] = {};
    // Owned, as is the view in m_data; EventPlaybackSourceDestroy gives both back.
    HFile          m_file = nullptr;
    const uint8_t* m_data = nullptr;
    // The first byte not yet taken by the stream queue; m_term is one past the end of the file.
    const uint8_t* m_curr = nullptr;
    const uint8_t* m_term = nullptr;
    bool           m_ended = false;  // a record was left unfed: nothing more comes
};

void EventSetSecretInput(bool on) {
    // The flag is read as each event is recorded, so a change affects later events and leaves
    // those already recorded alone. Without a current context the call does nothing.
    EventContext* context = EventContextCurrent();
    if (!context)
        return;
    if (on)
        context->flags |= EVENT_CTX_SECRET_INPUT;
    else
        context->flags &= ~EVENT_CTX_SECRET_INPUT;
}

bool EventIsSecretInput() {
    EventContext* context = EventContextCurrent();
    return context && (context->flags & EVENT_CTX_SECRET_INPUT);
}

// Keys that type text (physical key codes, osinputrec.h): the punctuation
// keys, space, digits, letters and the number pad but its Enter.
static bool TypesText(uint32_t key) {
    switch (key) {
    case 3: case 4: case 6: case 7: case 8: case 10: case 12: case 13: case 14: case 15: case 17: case 21:
        return true;
    default:
        return (key >= 48 && key <= 57) || (key >= 65 && key <= 106 && key != 105);
    }
}

// The input method's texts carry what is being typed; its plain state changes do not.
static bool IsImeText(unsigned id) {
    return id == EVENT_IME_CANDIDATE || id == EVENT_IME_CANDIDATE_OPEN || id == EVENT_IME_READING ||
           id == EVENT_IME_COMPOSITION;
}

static void MaskSecretInput(unsigned id, uint8_t* payload, uint32_t bytes) {
    uint32_t words[3];
    // The events masked here carry three words; a payload of any other size is left as it is.
    if (bytes != sizeof(words))
        return;
    memcpy(words, payload, sizeof(words));
    if (id == EVENT_CHAR || id == EVENT_IME_CHAR) {
        // Id and size stay the same, so a replay still sees that a character or key arrived, but
        // not which one.
        words[0] = EVENT_SECRET_CHAR;
    } else if (id == EVENT_KEY_DOWN || id == EVENT_KEY_UP) {
        const uint32_t shortcut = 1 | 2;  // Alt, Ctrl
        // Shortcuts and keys that type nothing stay readable: with Ctrl held, words[2] & 3 is 2
        // and the key is kept.
        if ((words[2] & shortcut) || !TypesText(words[0]))
            return;
        words[0] = EVENT_SECRET_KEY;
    } else {
        return;
    }
    memcpy(payload, words, sizeof(words));
}

void EventRecordEvent(EventContext* context, unsigned id, uint32_t bytes, const void* data, bool source) {
    EventRecorder* recorder = context->recorder;
    if (!recorder || recorder->full)
        return;
    const bool secret = (context->flags & EVENT_CTX_SECRET_INPUT) != 0;
    // These texts are dropped whole, before anything is stored, because MaskSecretInput can blank
    // just one word of a fixed layout.
    if (secret && IsImeText(id))
        return;
    // The payload returned is the recorder's own storage, so the masking below does not change
    // what the handlers receive.
    uint8_t* payload = EventRecorderAdd(recorder, id, bytes, data, source);
    if (!payload) {
        LogMsg(LOG_WARNING, "Event recording reached its budget of %u bytes; the rest of the run is not recorded",
               recorder->budget);
        return;
    }
    if (secret)
        MaskSecretInput(id, payload, bytes);
    // A replay never logs in: the login record's password stays out of the file.
    if (id == EVENT_START && bytes == sizeof(EventStartHead) + EVENT_LOGIN_RECORD_BYTES)
        memset(payload + sizeof(EventStartHead) + EVENT_LOGIN_PASSWORD_OFFSET, 0, EVENT_LOGIN_PASSWORD_BYTES);
}

// Zero bytes succeed without a call, and a short write counts as a failure.
static bool WriteAll(HANDLE file, const void* data, uint32_t bytes) {
    DWORD written = 0;
    return !bytes || (WriteFile(file, data, bytes, &written, nullptr) && written == bytes);
}

bool EventRecordSave(EventContext* context) {
    ASSERT_TEXT(context->recordFile[0], "filename");
    // An earlier recording of the same name is replaced, and no one else can open the file while
    // it is written.
    HANDLE file = CreateFileW(context->recordFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        LogMsg(LOG_FAILURE, L"Event recording could not be saved to '%s' (error %u)", context->recordFile,
               (unsigned)GetLastError());
        return false;
    }
    // EventPlaybackSourceAttach refuses a file whose build differs from the running program's, so
    // the build must be stored with the events.
    uint32_t header[2] = {EVENT_FILE_MAGIC, ProgramGetBuild()};
    bool written = WriteAll(file, header, sizeof(header));
    // Without a recorder the file holds the header alone.
    if (EventRecorder* recorder = context->recorder) {
        for (EventRecorderChunk* chunk = recorder->chunks.Head(); chunk && written; chunk = recorder->chunks.Next(chunk))
            written = WriteAll(file, chunk->Data(), chunk->used);
    }
    // Fetched before CloseHandle, which could overwrite the thread's last error.
    DWORD error = written ? 0 : GetLastError();
    // The handle is closed in either case; a failed close is reported just when the writes before
    // it succeeded, so the first error is the one logged.
    if (!CloseHandle(file) && written) {
        written = false;
        error = GetLastError();
    }
    if (!written)
        LogMsg(LOG_FAILURE, L"Event recording could not be written to '%s' (error %u)", context->recordFile,
               (unsigned)error);
    return written;
}

void EventRecordRelease(EventContext* context) {
    // Clearing the pointers makes a second call harmless, also after EventReplayStep has already
    // destroyed the source.
    if (context->playback) {
        EventPlaybackSourceDestroy(context->playback);
        context->playback = nullptr;
    }
    delete context->recorder;
    context->recorder = nullptr;
}

void EventContextCreatePlayback(EventHandler createHandler, const wchar_t* recordFilename) {
    // Must be called with no property context current.
    ASSERT_TEXT(!PropContextGet(), "PropIsDefault()");
    ASSERT(createHandler);
    ASSERT(recordFilename);
    EventPlaybackSource* source = new EventPlaybackSource;
    // The name is copied because the file is opened later, in EventPlaybackSourceAttach, when the
    // caller's buffer may be gone.
    StrCopy(source->m_fileName, recordFilename, EVENT_PATH_CHARS);
    EventContextQueue(EventContextMake(EVENT_CTX_INTERACTIVE | EVENT_CTX_PLAYBACK | EVENT_CTX_PLAYBACK_FILE,
                                       createHandler, 0, nullptr, nullptr, source));
}

bool EventContextFeedStream(EventContext* context, const void* streamData, uint32_t* streamBytes) {
    ASSERT(context);
    ASSERT(streamData);
    ASSERT(streamBytes);
    // streamBytes goes in as the bytes offered and comes back as the bytes taken; the caller must
    // offer the rest again.
    bool appended = EventStreamFeed(&context->stream, streamData, streamBytes);
    // The context may be asleep in the scheduler with an empty stream, so it is made due now.
    EventContextWake(context);
    return appended;
}

void EventSetNoPacing() {
    EventContext* context = EventContextCurrent();
    ASSERT(context);
    // EventReplayStep then delivers clock records without waiting for real time to catch up.
    context->flags |= EVENT_CTX_NO_PACING;
}

bool EventPlaybackSourceAttach(EventPlaybackSource* source, EventContext* context) {
    // A source serves one context and is opened once.
    ASSERT_TEXT(!source->m_context, "!m_context");
    ASSERT_TEXT(!source->m_file, "!m_file");
    source->m_context = context;
    unsigned error = FILE_SUCCESS;
    source->m_file = FileOpenPath(source->m_fileName, FILE_OPEN_READ | FILE_OPEN_SHARE_READ, &error);
    if (!source->m_file) {
        LogMsg(LOG_FAILURE, L"Failed to open playback file '%s'", source->m_fileName);
        return false;
    }
    uint32_t bytes = 0;
    source->m_data = (const uint8_t*)FileLock(source->m_file, &bytes);
    uint32_t build = 0;
    // The cursor is set after this check. On failure the file and its view stay held until
    // EventPlaybackSourceDestroy.
    switch (EventFileCheckHeader(source->m_data, bytes, &build)) {
    case EVENT_FILE_HEADER_OK: break;
    case EVENT_FILE_HEADER_OTHER_BUILD:
        LogMsg(LOG_FAILURE, L"Invalid playback file '%s'", source->m_fileName);
        LogMsg(LOG_FAILURE, L"Incorrect build id for playback file '%s': found %u, expected %u", source->m_fileName,
               build, ProgramGetBuild());
        return false;
    default: LogMsg(LOG_FAILURE, L"Invalid playback file '%s'", source->m_fileName); return false;
    }
    source->m_curr = source->m_data + EVENT_FILE_HEADER_BYTES;
    source->m_term = source->m_data + bytes;
    // Acts on the current context, so the context passed in must be the current one. Playback from
    // a file runs unpaced.
    EventSetNoPacing();
    return true;
}

// Hands everything not yet fed to the stream queue; false when nothing was
// fed (the source is then done).
static bool EventPlaybackSourceFeed(EventPlaybackSource* source) {
    ASSERT_TEXT(source->m_context, "m_context");
    ASSERT_TEXT(source->m_file, "m_file");
    if (source->m_ended || source->m_curr == source->m_term)
        return false;
    // Offers the whole rest of the file; after the call, bytes holds what the queue accepted.
    uint32_t bytes = (uint32_t)(source->m_term - source->m_curr);
    EventContextFeedStream(source->m_context, source->m_curr, &bytes);
    source->m_curr += bytes;
    ASSERT_TEXT(source->m_curr <= source->m_term, "m_curr <= m_term");
    if (source->m_curr != source->m_term) {
        // The whole file was offered: what is left can never complete.
        source->m_ended = true;
        // Parses from a copy of the cursor, just to tell a cut-off record from other leftovers;
        // m_curr must stay put for the byte count in the message.
        const uint8_t* at = source->m_curr;
        EventFileRecord record;
        if (EventFileParse(&at, source->m_term, &record) == EVENT_PARSE_PARTIAL)
            LogMsg(LOG_WARNING, L"Playback file '%s' ends inside a record; %u bytes are not replayed",
                   source->m_fileName, (unsigned)(source->m_term - source->m_curr));
    }
    // True even when a tail was left behind, so the source lives until the next step, where
    // m_ended makes the feed return false.
    return bytes != 0;
}

void EventPlaybackSourceDestroy(EventPlaybackSource* source) {
    if (!source)
        return;
    // The view has to be released before the handle it belongs to.
    if (source->m_file) {
        if (source->m_data)
            FileUnlock(source->m_file, source->m_data);
        HandleClose(source->m_file);
    }
    delete source;
}

// Delivers one replayed record as the live run delivered it.
static void EventReplayDeliver(EventContext* context, const EventRecord& record) {
    // The source flag stored with the record becomes EVENT_MODE_LIVE again, next to the replay
    // mark.
    EventDeliver(context, EVENT_MODE_REPLAY | (record.source ? EVENT_MODE_LIVE : 0), record.id, record.bytes,
                 record.data);
}

void EventReplayStep(EventContext* context) {
    EventQueueReader reader;
    // Takes what is queued now; records fed to the stream while this step runs wait for the next
    // one.
    EventQueueReaderAttach(&reader, &context->stream);
    EventRecord record;
    bool more = true;
    while (more && EventQueueReaderRead(&reader, &record)) {
        switch (record.id) {
        case EVENT_CLOCK: {
            context->flags &= ~EVENT_CTX_REPLAY_HOLD;
            if (!(context->flags & EVENT_CTX_NO_PACING)) {
                uint32_t recorded;
                memcpy(&recorded, record.data, sizeof(recorded));
                // The recorded value is a step added to the game time elapsed so far. With
                // gameTime 5000, gameTimeAtStart 4000 and a recorded 16, the target is 1016; if
                // 1000 ms of real time have passed, the context holds for 16 ms.
                uint32_t target = context->gameTime - context->gameTimeAtStart + recorded;
                uint32_t real = context->clock - context->startTime;
                if (real < target) {
                    // The scheduler uses sleepLimit as the delay to the next pass while the hold
                    // flag is set.
                    context->reply.sleepLimit = target - real;
                    context->flags |= EVENT_CTX_REPLAY_HOLD;
                    // The clock record goes back, so the next pass compares it again and the
                    // events behind it wait too.
                    EventQueueReaderUnread(&reader, &record);
                    more = false;
                    break;
                }
            }
            EventReplayDeliver(context, record);
            break;
        }
        case EVENT_TICK:
            // Events the replaying code posted to itself come before the tick.
            EventDrainLive(context);
            // Draining may have begun the context's stop; the tick then goes back undelivered and
            // the step still ends.
            if (context->flags & EVENT_CTX_STOPPING) {
                EventQueueReaderUnread(&reader, &record);
            } else {
                EventReplayDeliver(context, record);
            }
            more = false;  // one tick per pass
            break;
        case EVENT_STOP:
        case 24:
        case EVENT_STARTED:
            break;  // the replaying context stops and starts by itself
        case EVENT_START:
            if (context->flags & EVENT_CTX_CLOCK_SET) {
                LogMsg(LOG_WARNING, "Event log file invalid: a second start event is not replayed");
                break;
            }
            EventReplayDeliver(context, record);
            break;
        case EVENT_SIGNAL: {
            uint32_t bit;
            memcpy(&bit, record.data, sizeof(bit));
            {
                CCritSectLock lock(context->lock);
                // The bit is published under the lock before it is tested. If the wait is not
                // satisfied it stays set, and the scheduler delays the context until the signal
                // record is tried again.
                context->awaitedBit = bit;
            }
            if (!EventContextWaitSatisfied(context)) {
                EventQueueReaderUnread(&reader, &record);
                more = false;
                break;
            }
            {
                CCritSectLock lock(context->lock);
                // Cleared before the delivery, so the handlers run with no wait pending.
                context->awaitedBit = 0;
            }
            EventReplayDeliver(context, record);
            break;
        }
        default: EventReplayDeliver(context, record); break;
        }
    }
    EventQueueReaderClose(&reader);
    // Runs after the close, behind any records put back. The feed that finds nothing left frees
    // the source; records still in the stream play on without it.
    if (context->playback && !EventPlaybackSourceFeed(context->playback)) {
        EventPlaybackSourceDestroy(context->playback);
        context->playback = nullptr;
    }
}
