// The decode thread: decodes sound data into memory, keeps streams' looping
// buffers filled and fades stopped sounds, so none of it stalls a frame.
//
// The main thread makes and queues tasks, collects their results through
// HDecodeTask handles and deletes finished tasks; the thread runs each queued
// task once per sweep and sleeps until the soonest task wants to run again.
// One lock guards the two task lists and the task-handle links; tasks run
// outside it.
#include "engine/sound/artistry/art.h"
#include "engine/sound/snddecode.h"
#include "engine/sound/sndint.h"

#include "base/rtl/err.h"
#include "base/os/win32/exe/exethread.h"
#include "base/rtl/oscrit.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"

#include <atomic>
#include <objbase.h>
#include <windows.h>

namespace {

class CDecodeTask;

// A link that either side may break: handle and task each clear the other's pointer under s_lock
// when they go, so neither keeps the other alive.
class CTaskHandle final : public CHandleObject {
public:
    ~CTaskHandle() override;
    CDecodeTask* m_task = nullptr;
};

// One job of the decode thread. The thread calls Step and writes the results; the main thread
// reads them once m_ready is set, and deletes the task.
class CDecodeTask {
public:
    virtual ~CDecodeTask();
    virtual int      Step() = 0;  // nonzero: run again
    virtual uint32_t GetPeriod() = 0;

    TLink<CDecodeTask>    m_link;
    CTaskHandle*          m_handle = nullptr;
    // Tells a task whose handle was closed from a fade, which never has one and must run to its
    // end.
    bool                  m_hadHandle = false;
    uint32_t              m_flags = 0;
    // A reference the task owns and releases in its destructor.
    SndDeviceSound*       m_buffer = nullptr;
    // Stored after the result fields and loaded before them, so a reader that sees 1 also sees the
    // finished result.
    std::atomic<uint32_t> m_ready{0};
    uint32_t              m_bufferSize = 0;
    SndWaveFormat         m_format = {};
    SndFilter*            m_filter = nullptr;
    SndTaskCallback       m_callback = nullptr;
    uintptr_t             m_callbackUser = 0;
};

// Stands in the task list for the end of a sweep.
class CMarkerTask final : public CDecodeTask {
public:
    int Step() override { return 0; }
    uint32_t GetPeriod() override { return 0xFFFFFFFF; }
};

CCritSect             s_lock;
TList<CDecodeTask>    s_tasks(LinkOffsetOf(&CDecodeTask::m_link));
TList<CDecodeTask>    s_finished(LinkOffsetOf(&CDecodeTask::m_link));
void*                 s_decodeThread;
HANDLE                s_wake;
std::atomic<uint32_t> s_running{1};
// No thread is made then, and SndThreadSweep has to be called from outside for tasks to advance.
bool                  s_manual;
uint32_t              s_lastCollect;
uint32_t              s_loading;  // whole-sound decodes alive (main thread)

SndDevice* Device() { return SndGetDevice(); }

CTaskHandle::~CTaskHandle() {
    // The sweep reads m_handle under the same lock on the other thread.
    CCritSectLock hold(s_lock);
    if (m_task)
        m_task->m_handle = nullptr;
}

CDecodeTask::~CDecodeTask() {
    if (m_filter)
        SndFilterChainRelease(m_filter);
    // A collector took its own reference, so a sound that was handed over lives on.
    if (m_buffer)
        Device()->ReleaseSound(m_buffer);
    SndTaskCallback callback = nullptr;
    {
        CCritSectLock hold(s_lock);
        if (m_handle)
            m_handle->m_task = nullptr;
        m_handle = nullptr;
        // Copied under the lock and called after it, so the callback may use functions that take
        // the lock.
        callback = m_callback;
    }
    // While the system shuts down the callback is dropped instead of called.
    if (callback && s_running.load())
        callback(m_callbackUser);
}

// ---- Fades ----

class CFadeTask final : public CDecodeTask {
public:
    uint32_t m_duration = 0;
    uint32_t m_start = 0;
    int      m_startVolume = 0;

    int Step() override {
        // A fade of no time is over at once (and divides by nothing).
        float factor = 0.0f;
        if (m_duration) {
            const uint32_t elapsed = SndGetNow() - m_start;
            // At 250 ms of a 1000 ms fade the factor is 0.75. The test for elapsed time also keeps
            // it from going negative when a step comes late.
            factor = elapsed >= m_duration ? 0.0f : 1.0f - (float)elapsed / (float)m_duration;
        }
        int volume = SndLinearToCentibels(factor) + m_startVolume;
        // The factor's level and the start volume add up, which can fall below the silent floor,
        // so the sum is held there.
        Device()->SetVolume(m_buffer, volume < SND_VOLUME_SILENT ? SND_VOLUME_SILENT : volume);
        // The step that reaches zero still sets silence before the task ends.
        return factor != 0.0f;
    }
    uint32_t GetPeriod() override { return SND_FADE_PERIOD_MS; }
};

// ---- Whole sounds into memory ----

class CMemDecodeTask final : public CDecodeTask {
public:
    SndFileData* m_data = nullptr;
    SndMemDecode m_decode;

    ~CMemDecodeTask() override {
        if (m_data)
            m_data->Release();
        // Pairs with the increment in SndTaskCreateDecode; both happen on the main thread, so the
        // counter needs no lock.
        --s_loading;
    }
    uint32_t GetPeriod() override { return 1; }
    int Step() override {
        const int32_t steps = SndGetQualityPreset().decodeSteps;
        // No steps allowed means decoding is paused: the task stays queued and tries again on the
        // next sweep.
        if (steps <= 0)
            return 1;
        // A limited number of steps per sweep, so a long sound does not keep the streams from
        // being refilled.
        for (int32_t i = 0; i < steps; ++i) {
            if (!SndMemDecodeWork(&m_decode)) {
                Finish();
                return 0;
            }
        }
        return 1;
    }

private:
    void Finish() {
        m_bufferSize = m_decode.pcm.Count();
        m_format = m_decode.format;
        // With nothing decoded no buffer is made, but m_ready is still set, and the collector
        // learns of the failure by getting no sound.
        if (m_bufferSize) {
            m_buffer = Device()->CreateSound(m_flags, m_format, m_bufferSize, m_decode.pcm.Ptr());
            if (m_filter)
                SndFilterChainProcess(m_filter, m_decode.pcm.Ptr(), m_bufferSize);
        }
        // The device sound has been made by now, so the decoded copy need not wait for the task's
        // deletion.
        m_decode.pcm.Free();
        m_ready.store(1, std::memory_order_release);
    }
};

// ---- Streams ----

// A looping device buffer kept filled from a source: MP3 data or the
// adaptive-music library.
class CStreamTaskBase : public CDecodeTask {
public:
    // Byte offset in the buffer where the next refill begins.
    uint32_t m_cursor = 0;
    // Refills are whole multiples of this many bytes.
    uint32_t m_chunk = 0;

    uint32_t GetPeriod() override { return SND_STREAM_PERIOD_MS; }
    int Step() override {
        // Without a buffer this is the first step, which opens the source; the later ones refill.
        if (m_buffer)
            return Refill();
        const int result = Open();
        // Set after a failed open as well, or the collector would wait for ever.
        m_ready.store(1, std::memory_order_release);
        return result;
    }

protected:
    // Opens the source: the format, the buffer size and the chunk size.
    virtual bool OpenSource(uint32_t* size) = 0;
    // Fills all of dest; nonzero while the source goes on.
    virtual int  ReadSource(void* dest, uint32_t length) = 0;

private:
    int Read(void* dest, uint32_t length) {
        const int more = ReadSource(dest, length);
        if (m_filter)
            SndFilterChainProcess(m_filter, dest, length);
        return more;
    }

    int Open() {
        uint32_t size = 0;
        if (!OpenSource(&size) || !size || !m_chunk)
            return 0;
        // Set once the source is open. SndTaskCollect takes this flag together with a buffer as
        // the sign of a running stream.
        m_flags |= SND_FLAG_STREAMING;
        SndDeviceSound* sound = Device()->CreateSound(m_flags, m_format, size, nullptr);
        if (!sound)
            return 0;
        // Before the first Read, which already passes data through the filter.
        if (m_filter)
            m_filter->Setup(&m_format, size, SndGetNow());
        void* first = nullptr;
        void* second = nullptr;
        uint32_t firstLength = 0, secondLength = 0;
        if (!Device()->Lock(sound, 0, size, &first, &firstLength, &second, &secondLength)) {
            Device()->ReleaseSound(sound);
            return 0;
        }
        // Fills the whole buffer before anyone can play it. A source that ends here still returns
        // 1 below, and Refill deals with the end.
        const int more = first && firstLength ? Read(first, firstLength) : 0;
        if (second && secondLength) {
            if (more)
                Read(second, secondLength);
            else
                MemZero(second, secondLength);
        }
        Device()->Unlock(sound, first, firstLength, second, secondLength);
        m_bufferSize = size;
        m_cursor = 0;
        // Set last, so after any earlier return m_buffer is still null and the open counts as
        // failed.
        m_buffer = sound;
        return 1;
    }

    int Refill() {
        uint32_t play = 0;
        // No position this time: nothing is written, and the next sweep asks again.
        if (!Device()->GetPlayPosition(m_buffer, &play))
            return 1;
        if (play >= m_bufferSize)
            play %= m_bufferSize;
        // Bytes already played since the last write, across the wrap: size 1000, cursor 900 and
        // play 300 give 400. When both are equal the result is 0 and the buffer counts as full.
        const uint32_t free = play >= m_cursor ? play - m_cursor : play + m_bufferSize - m_cursor;
        if (free <= m_chunk + SND_STREAM_GAP)
            return 1;
        // Keeps the gap clear behind the play position and rounds down to whole chunks. With 400
        // free, a gap of 50 and chunks of 100, 350 becomes 300.
        const uint32_t length = (free - SND_STREAM_GAP) - (free - SND_STREAM_GAP) % m_chunk;
        if (!length || length > m_bufferSize)
            return 1;
        void* first = nullptr;
        void* second = nullptr;
        uint32_t firstLength = 0, secondLength = 0;
        if (!Device()->Lock(m_buffer, m_cursor, length, &first, &firstLength, &second, &secondLength))
            return 0;
        int more = first && firstLength ? Read(first, firstLength) : 0;
        if (second && secondLength) {
            if (more)
                more = Read(second, secondLength);
            else
                MemZero(second, secondLength);
        }
        Device()->Unlock(m_buffer, first, firstLength, second, secondLength);
        // After the source has ended, refills go on until one reaches the end of the buffer. Size
        // 1000, cursor 600 and length 300 stop at 900, so one more follows.
        if (more || m_cursor + length < m_bufferSize) {
            m_cursor = (m_cursor + length) % m_bufferSize;
            return 1;
        }
        // The buffer's end has been written, so the device may stop there instead of starting over
        // with old data.
        Device()->EndLooping(m_buffer);
        return 0;
    }
};

// Holds a reference to the file data, because the reader works from those bytes for as long as the
// stream lasts.
class CStreamTask final : public CStreamTaskBase {
public:
    SndFileData*    m_data = nullptr;
    SndStreamReader m_reader;

    ~CStreamTask() override {
        if (m_data)
            m_data->Release();
    }

protected:
    bool OpenSource(uint32_t* size) override {
        // A timed sound is opened as looping too, since its duration ends it and not its data.
        const bool looping = (m_flags & (SND_FLAG_LOOPING | SND_FLAG_TIMED)) != 0;
        if (!SndStreamOpen(&m_reader, m_data->m_data, m_data->m_bytes, looping, &m_format))
            return false;
        // The chunk comes from the size of one MP3 frame and the buffer is a whole number of
        // chunks.
        m_chunk = Mp3GetFrameBytes(m_format.samplesPerSec, m_format.channels, 2);
        *size = m_chunk * SND_STREAM_CHUNKS;
        return true;
    }
    int ReadSource(void* dest, uint32_t length) override { return SndStreamRead(&m_reader, dest, length); }
};

// Four seconds of the library's music, refilled in hundredths of that.
class COutsideMusicTask final : public CStreamTaskBase {
public:
    uint32_t m_stream = 0;

    // The task owns the library stream: it is stopped here even if it was never opened.
    ~COutsideMusicTask() override { ArtStop(m_stream); }

protected:
    bool OpenSource(uint32_t* size) override {
        if (!ArtGetFormat(m_stream, &m_format))
            return false;
        const uint32_t block = m_format.blockAlign;
        // At 176400 bytes a second and blocks of 4 this gives a buffer of 705600 and chunks of
        // 7056. Both are cut to whole blocks, so no refill splits a sample frame.
        const uint32_t bytes = m_format.avgBytesPerSec * 4;
        *size = bytes - bytes % block;
        m_chunk = *size / 100;
        m_chunk -= m_chunk % block;
        return true;
    }
    int ReadSource(void* dest, uint32_t length) override {
        const uint32_t got = ArtGetData(m_stream, dest, length);
        if (got < length)
            MemZero(static_cast<uint8_t*>(dest) + got, length - got);
        // A short read is filled up with silence and the stream goes on; only a read of nothing
        // ends it.
        return got != 0;
    }
};

CMarkerTask s_marker;

void Queue(CDecodeTask* task) {
    {
        CCritSectLock hold(s_lock);
        s_tasks.LinkTail(task);
    }
    // Signalled after the lock is released, so the woken thread does not run straight into it. In
    // manual mode there may be no event.
    if (s_wake)
        SetEvent(s_wake);
}

// Must come before Queue: no other thread knows the task yet, so the links can be set without the
// lock.
HDecodeTask MakeHandle(CDecodeTask* task) {
    CTaskHandle* h = new CTaskHandle;
    h->m_task = task;
    task->m_handle = h;
    task->m_hadHandle = true;
    return (HDecodeTask)HandleCreate(h, "HDecodeTask", HandleKey("sdec"));
}

unsigned DecodeThreadProc(ThreadRecord*) {
    // COM is set up per thread, and this one makes device calls of its own.
    CoInitialize(nullptr);
    // A refill that comes too late would be heard as a repeat of old data.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    DWORD timeout = INFINITE;
    for (;;) {
        // The event resets itself on waking, and one set during a sweep is remembered, so a task
        // queued meanwhile is not slept through.
        WaitForSingleObject(s_wake, timeout);
        // Checked before the sweep because SndThreadStop wakes the thread just to have it leave.
        if (!s_running.load() || Device()->HasFailed())
            break;
        const uint32_t next = SndThreadSweep();
        timeout = next == 0xFFFFFFFF ? INFINITE : (DWORD)next;
        if (!s_running.load() || Device()->HasFailed())
            break;
    }
    CoUninitialize();
    return 0;
}

void DeleteAll(TList<CDecodeTask>& list) {
    for (;;) {
        CDecodeTask* task;
        {
            CCritSectLock hold(s_lock);
            task = list.Head();
            if (!task)
                return;
            // Unlinked under the lock and deleted outside it, since the destructor takes the lock
            // itself and may call back.
            task->m_link.Unlink();
        }
        delete task;
    }
}

}  // namespace

SndFileData::SndFileData(HFile file, const void* data, uint32_t bytes)
    : m_file(file), m_data(static_cast<const uint8_t*>(data)), m_bytes(bytes) {}

SndFileData::~SndFileData() {
    if (m_file) {
        // Unlocked first, while the file handle is still open.
        if (m_data)
            FileUnlock(m_file, m_data);
        HandleClose(m_file);
    }
}

// Runs each waiting task once and returns the shortest period among those that go on, or
// 0xFFFFFFFF when none does. There is a single marker, so two sweeps must not overlap.
uint32_t SndThreadSweep() {
    uint32_t result = 0xFFFFFFFF;
    CCritSectLock hold(s_lock);
    // Tasks put back or queued during the sweep land behind the marker and wait for the next one,
    // so the loop ends.
    s_tasks.LinkTail(&s_marker);
    for (;;) {
        CDecodeTask* task = s_tasks.Head();
        if (!task || task == &s_marker)
            break;
        task->m_link.Unlink();  // out of the list while it runs, so nothing else moves it
        // Step may take long, and the main thread must be able to queue and collect meanwhile. The
        // running task is in neither list, so SndThreadCollect cannot delete it.
        s_lock.Leave();
        int again = task->Step();
        s_lock.Enter();
        // A closed handle or a callback set on the task stops it here. Fades pass, as they never
        // had a handle.
        if (again && task->m_hadHandle && (!task->m_handle || task->m_callback))
            again = 0;  // nobody waits for it any more
        if (again) {
            const uint32_t period = task->GetPeriod();
            if (period < result)
                result = period;
            s_tasks.LinkTail(task);
        } else {
            s_finished.LinkTail(task);
        }
    }
    s_marker.m_link.Unlink();
    return result;
}

bool SndThreadStart() {
    Mp3Start();
    ArtLoad();
    s_running.store(1);
    if (s_manual)
        return true;
    ASSERT(!s_decodeThread);
    // The event outlives a stop and is used again by the next start.
    if (!s_wake)
        s_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!s_wake)
        return false;
    s_decodeThread = ThreadCreate(DecodeThreadProc, nullptr, L"DsDecodeThread");
    return s_decodeThread != nullptr;
}

void SndThreadStop() {
    if (s_decodeThread) {
        // Cleared before the event is set, so the woken thread sees it and leaves instead of
        // sweeping.
        s_running.store(0);
        SetEvent(s_wake);
        ThreadWaitAndClose(s_decodeThread);
        s_decodeThread = nullptr;
    }
    // Covers manual mode, and comes before the deletes so that the destructors call no callbacks.
    s_running.store(0);
    // With the thread gone no task is in mid-step, so the two lists hold them all.
    DeleteAll(s_tasks);
    DeleteAll(s_finished);
    // Last, because deleting a music task still calls ArtStop.
    ArtShutdown();
}

void SndThreadSetManual(bool manual) { s_manual = manual; }

// Starts a decode, into memory or as a stream, and returns its handle. The task takes its own
// references to the data and the filter; the caller keeps those it has.
HDecodeTask SndTaskCreateDecode(SndFileData* data, uint32_t flags, SndFilter* filter) {
    if (NEVER(!data))
        return nullptr;
    CDecodeTask* task;
    if (flags & SND_FLAG_STREAMING) {
        CStreamTask* stream = new CStreamTask;
        stream->m_data = data;
        task = stream;
    } else {
        CMemDecodeTask* decode = new CMemDecodeTask;
        decode->m_data = data;
        ++s_loading;
        SndMemDecodeOpen(&decode->m_decode, data->m_data, data->m_bytes);
        // Known before any decoding, which lets the filter be set up here. A stream's filter waits
        // for Open, where its format is found.
        decode->m_format = decode->m_decode.format;
        if (filter)
            filter->Setup(&decode->m_format, data->m_bytes, SndGetNow());
        task = decode;
    }
    data->AddRef();
    // Left out for now: Open sets the flag when there really is a stream.
    task->m_flags = flags & ~SND_FLAG_STREAMING;
    if (filter) {
        SndFilterChainAddRef(filter);
        task->m_filter = filter;
    }
    HDecodeTask handle = MakeHandle(task);
    Queue(task);
    return handle;
}

// The task takes over the library stream and stops it when deleted.
HDecodeTask SndTaskCreateOutsideMusic(uint32_t stream, uint32_t flags) {
    if (NEVER(!stream))
        return nullptr;
    COutsideMusicTask* task = new COutsideMusicTask;
    task->m_stream = stream;
    task->m_flags = flags & ~SND_FLAG_STREAMING;
    HDecodeTask handle = MakeHandle(task);
    Queue(task);
    return handle;
}

void SndTaskCreateFade(SndDeviceSound* sound, uint32_t fadeMs, int startVolume) {
    if (!sound)
        return;
    if (!fadeMs)
        return;  // the caller's reference goes with it: nothing to fade
    CFadeTask* task = new CFadeTask;
    // The fade's own reference, so the caller can release its sound at once and the fade is still
    // heard.
    Device()->AddRefSound(sound);
    task->m_buffer = sound;
    task->m_duration = fadeMs;
    task->m_start = SndGetNow();
    task->m_startVolume = startVolume;
    Queue(task);
}

// Returns 0 while the task still works and 1 when there is nothing more to wait for. A null sound
// with 1 means it failed or the task is gone.
int SndTaskCollect(HDecodeTask* handle, SndDeviceSound** sound, uint32_t* bufferSize, SndWaveFormat* wfx) {
    ASSERT(handle && sound && bufferSize);
    ASSERT(wfx);
    *sound = nullptr;
    CTaskHandle* h = *handle ? HandleGet<CTaskHandle>(*handle, HandleKey("sdec")) : nullptr;
    CDecodeTask* task = nullptr;
    {
        CCritSectLock hold(s_lock);
        // Usable after the lock is released, because tasks are deleted by the main thread, which
        // is also the one collecting.
        task = h ? h->m_task : nullptr;
    }
    if (!task) {
        if (*handle)
            HandleClose(*handle);
        *handle = nullptr;
        return 1;
    }
    if (!task->m_ready.load(std::memory_order_acquire))
        return 0;
    if (task->m_buffer) {
        // This reference goes to the caller, who has to release it.
        Device()->AddRefSound(task->m_buffer);
        *sound = task->m_buffer;
    }
    *bufferSize = task->m_bufferSize;
    *wfx = task->m_format;
    // A running stream keeps its handle, since closing it would make the next sweep end the
    // refills. In other cases the handle has served its purpose, and closing it lets the task be
    // deleted.
    const bool playingStream = (task->m_flags & SND_FLAG_STREAMING) && task->m_buffer;
    if (!playingStream) {
        HandleClose(*handle);
        *handle = nullptr;
    }
    return 1;
}

// Asks to be told when the task is gone. Setting it also makes the sweep stop the task and
// SndThreadCollect delete it, whose destructor then makes the call.
void SndTaskSetCallback(HDecodeTask handle, SndTaskCallback fn, uintptr_t user) {
    CTaskHandle* h = handle ? HandleGet<CTaskHandle>(handle, HandleKey("sdec")) : nullptr;
    {
        CCritSectLock hold(s_lock);
        if (h && h->m_task) {
            h->m_task->m_callback = fn;
            h->m_task->m_callbackUser = user;
            return;
        }
    }
    // There is no task left to wait for, so the call is made right here, outside the lock.
    if (fn)
        fn(user);
}

void SndThreadCollect() {
    const uint32_t now = SndGetNow();
    // The unsigned difference holds across a clock wrap and limits the work to once per stream
    // period.
    if (now - s_lastCollect < SND_STREAM_PERIOD_MS)
        return;
    s_lastCollect = now;
    TList<CDecodeTask> done(LinkOffsetOf(&CDecodeTask::m_link));
    {
        CCritSectLock hold(s_lock);
        while (CDecodeTask* task = s_finished.Head()) {
            // Finished fades pass this test too, as they have no handle.
            if (!task->m_handle || task->m_callback) {
                done.LinkTail(task);
            } else {
                // Moved to the tail so that another task comes first next time; one that is still
                // waited for thus does not hold up those behind it for good.
                s_finished.LinkTail(task);  // still waited for: look again next time
                break;
            }
        }
    }
    while (CDecodeTask* task = done.Head()) {
        // Off the local list before the delete, which runs without the lock because the destructor
        // takes it.
        task->m_link.Unlink();
        delete task;
    }
}

uint32_t SndThreadLoadingTasks() { return s_loading; }

// A task in the middle of its step is in neither list and is not counted.
unsigned SndThreadTaskCount() {
    CCritSectLock hold(s_lock);
    unsigned n = 0;
    for (CDecodeTask* t = s_tasks.Head(); t; t = s_tasks.Next(t))
        ++n;
    for (CDecodeTask* t = s_finished.Head(); t; t = s_finished.Next(t))
        ++n;
    return n;
}
