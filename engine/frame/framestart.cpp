// Start-up of the frame system and its bridge from the event context: input
// events become frame messages, the clock drives the update pass and the
// tick the render pass, which lays out, paints and draws every frame and
// presents the picture.  Also the optional capture of every rendered frame
// while a recording plays back.
#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/frame/framedrawint.h"

#include "base/rtl/ospath.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/event/event.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grimage.h"
#include "engine/frame/frinput.h"

#include <string.h>

namespace {

// The hidden display mode, both image buffers and the pixel read all use this size and must agree
// on it.
constexpr Coord2u CAPTURE_DIMS = {640, 480};

// FrameShutdown resets all of this by assigning a fresh object, so a new field needs an initial
// value that suits a system not yet started.
struct StartState {
    bool      initialized = false;
    HGrDevice device = nullptr;
    // While false, render passes still send ticks and run timers but draw nothing.
    bool      windowUsable = false;
    bool      screenChanged = false;
    float     backlog = 0;  // seconds elapsed while nothing could be drawn
    uint32_t  renderPasses = 0;
    // Pixels are read from the device into captureBits and converted into bufferBits, which is
    // what gets saved. Either both are allocated or neither is.
    uint8_t** captureBits = nullptr;
    uint8_t** bufferBits = nullptr;
    uint32_t  captureCount = 0;
    uint32_t  captureHolds = 0;  // FrameCaptureHold
    int       mouseSuspended = 0;
    uint32_t  imeKind = 0;
    // The context the input handlers went to, so shutdown takes them back
    // there and a later start does not find them registered twice.
    EventContext* events = nullptr;
};

StartState s_start;

// Reads the fixed words of an event whose payload must be exactly `bytes`.
bool Fixed(const EVENT_INFO* info, const void* data, uint32_t bytes) {
    // A null pointer is refused even when the size is right, so the handlers may read their words
    // without a check of their own.
    if (info->bytes == bytes && data)
        return true;
    LogMsg(LOG_FAILURE, "Frame: event %u dropped: %u bytes, %u expected\n", info->id, info->bytes, bytes);
    return false;
}

uint32_t Word(const void* data, unsigned index) {
    uint32_t value;
    // Copied byte by byte rather than read through a cast pointer, so the payload need not be
    // aligned for a 32-bit word.
    memcpy(&value, (const uint8_t*)data + index * sizeof(uint32_t), sizeof(value));
    return value;
}

void OnClock(const EVENT_INFO* info, const void* data) {
    if (Fixed(info, data, sizeof(uint32_t)))
        FrameUpdatePass(Word(data, 0));
}

void OnTick(const EVENT_INFO* info, const void* data) {
    if (Fixed(info, data, sizeof(uint32_t)))
        FrameRenderPass(Word(data, 0));
}

void OnChar(const EVENT_INFO* info, const void* data) {
    if (Fixed(info, data, 3 * sizeof(uint32_t)))
        FrameKeyChar(Word(data, 0), Word(data, 1), Word(data, 2));
}

void OnKey(const EVENT_INFO* info, const void* data) {
    if (!Fixed(info, data, 3 * sizeof(uint32_t)))
        return;
    // Registered for exactly two ids, so whatever is not key down is key up.
    if (info->id == EVENT_KEY_DOWN)
        FrameKeyDown(Word(data, 0), Word(data, 1), Word(data, 2));
    else
        FrameKeyUp(Word(data, 0), Word(data, 1), Word(data, 2));
}

// The payload is not checked for size here; its length is handed on with it.
void OnIme(const EVENT_INFO* info, const void* data) { FrameKeyIme(info->id, data, info->bytes); }

void OnImeState(const EVENT_INFO* info, const void* data) {
    if (!Fixed(info, data, 3 * sizeof(uint32_t)))
        return;
    uint32_t identifier = Word(data, 0), kind = Word(data, 2);
    // The metric test keeps this from repeating: once dialog mode is set to 1, later state events
    // skip the block for as long as it stays set.
    if (kind == 3 && identifier == 0 && s_start.device &&
        GrDeviceGetModeMetric(s_start.device, GR_MODE_FULLSCREEN, GR_METRIC_DIALOG_MODE) == 0) {
        GrDeviceSetModeMetric(s_start.device, GR_MODE_FULLSCREEN, GR_METRIC_DIALOG_MODE, 1);
        GrDeviceSetModeMetric(s_start.device, GR_MODE_FULLSCREEN, GR_METRIC_MULTISAMPLE, 0);
    }
    // The old kind is saved and the new one stored before anything is sent. FrameKeyIme sees the
    // event first; the broadcast follows only on a real change and carries the old and new kinds
    // in that order.
    uint32_t previous = s_start.imeKind;
    s_start.imeKind = kind;
    FrameKeyIme(info->id, data, info->bytes);
    if (kind != previous) {
        uint32_t kinds[2] = {previous, kind};
        FrameBroadcastSystem(FRAME_MSG_IME_KIND_CHANGED, kinds, nullptr);
    }
}

// The event layer hides its cursor for mouse look ({0}) and shows it again
// when mouse look ends ({1}); the frame system's cursor follows.
void OnCursorShow(const EVENT_INFO* info, const void* data) {
    if (Fixed(info, data, sizeof(uint32_t)))
        FrameShowCursor(Word(data, 0) ? 1 : 0);
}

// Mouse input ends a suspension before the event is handled, so the cursor is back and the mouse
// no longer idle by then. Without a suspension the call returns at once.
void OnMouse(const EVENT_INFO* info, const void* data) {
    FrameSuspendMouse(0);
    FrameMouseEvent(info->id, data, info->bytes);
}

void OnAppMessage(const EVENT_INFO* info, const void* data) {
    // The data's size is the head's word: it must lie within the payload.
    if (!data || info->bytes < sizeof(EventAppMessage)) {
        LogMsg(LOG_FAILURE, "Frame: application event dropped: %u bytes\n", info->bytes);
        return;
    }
    EventAppMessage head;
    memcpy(&head, data, sizeof(head));
    // The subtraction cannot wrap, because the payload was found to hold the head above; adding
    // the head's size to head.bytes could. With 20 bytes after the head, a size of 20 passes and
    // 21 is dropped.
    if (head.bytes > info->bytes - sizeof(EventAppMessage)) {
        LogMsg(LOG_FAILURE, "Frame: application event dropped: %u data bytes in %u\n", head.bytes, info->bytes);
        return;
    }
    // The message is on the stack and its data pointer leads into the event's payload; nothing is
    // copied for receivers that want it later.
    FrameMsgAppEvent msg = {head.key, head.code, head.bytes, (const uint8_t*)data + sizeof(EventAppMessage)};
    FrameBroadcastSystem(FRAME_MSG_APP_EVENT, &msg, nullptr);
}

void OnWindowSize(const EVENT_INFO* info, const void* data) {
    if (Fixed(info, data, 2 * sizeof(uint32_t)))
        FrameWindowSize(Word(data, 0), Word(data, 1));
}

struct Registration {
    unsigned     id;
    EventHandler handler;
};
// This one table serves registering, unregistering and FrameStartEvent, so a new event needs only
// a row here.
const Registration s_handlers[] = {
    {EVENT_CLOCK, OnClock},
    {EVENT_TICK, OnTick},
    {EVENT_CHAR, OnChar},
    {EVENT_MOUSE_RELATIVE, OnCursorShow},
    {EVENT_IME_CANDIDATE, OnIme},
    {EVENT_IME_CANDIDATE_CLOSE, OnIme},
    {EVENT_IME_CANDIDATE_OPEN, OnIme},
    {EVENT_IME_CHAR, OnIme},
    {EVENT_IME_STATE, OnImeState},
    {EVENT_IME_READING, OnIme},
    {EVENT_IME_NOTICE, OnIme},
    {EVENT_IME_RECORD, OnIme},
    {EVENT_IME_COMPOSITION, OnIme},
    {EVENT_KEY_DOWN, OnKey},
    {EVENT_KEY_UP, OnKey},
    {EVENT_MOUSE_RELATIVE_MOVE, OnMouse},
    {EVENT_MOUSE_DOWN, OnMouse},
    {EVENT_MOUSE_LEAVE, OnMouse},
    {EVENT_MOUSE_MOVE, OnMouse},
    {EVENT_MOUSE_UP, OnMouse},
    {EVENT_MOUSE_WHEEL, OnMouse},
    {EVENT_APP_MESSAGE, OnAppMessage},
    {EVENT_WINDOW_SIZE, OnWindowSize},
};

// Copes with neither, one or both buffers present. The pointers are set to null because the render
// pass tests them to decide whether to capture.
void FreeCapture() {
    if (s_start.captureBits) {
        GrImageFree(s_start.captureBits);
        s_start.captureBits = nullptr;
    }
    if (s_start.bufferBits) {
        GrImageFree(s_start.bufferBits);
        s_start.bufferBits = nullptr;
    }
}

bool CaptureFolderExists() {
    TArray<PathFindEntry> found(PATH_FIND_GROWTH_STEP);
    PathFindFiles(&found, L"Capture", PATH_ENTRY_DIR);
    for (unsigned i = 0; i < found.Count(); ++i) {
        // The flags of each match are tested, so a plain file named Capture does not switch
        // capturing on.
        if (found[i].flags & PATH_ENTRY_DIR)
            return true;
    }
    return false;
}

void WriteCapture() {
    wchar_t name[16], path[MAX_PATH];
    // The first file is 00000000.bmp. Even the largest count, ten digits, fits the 16 characters
    // with its extension and terminator. The count rises before the read and the save, so a failed
    // frame leaves a gap in the numbers.
    StrPrintf(name, 16, L"%08u.bmp", s_start.captureCount++);
    if (!PathCombine(path, L"Capture", name, MAX_PATH))
        return;
    if (!GrDeviceReadPixels(s_start.device, 0, CAPTURE_DIMS.x, CAPTURE_DIMS.y, s_start.captureBits[0]))
        return;
    GrImageBlt(s_start.bufferBits, nullptr, GR_FORMAT_RGB888, nullptr, s_start.captureBits, nullptr,
               GR_FORMAT_ARGB8888, CAPTURE_DIMS, 1, 0);
    if (!GrImageSaveFile(path, s_start.bufferBits, nullptr, GR_FORMAT_RGB888, CAPTURE_DIMS, 1))
        LogMsg(LOG_WARNING, "Frame: capture file %ls not written\n", path);
}

}  // namespace

HGrDevice FrameGetDevice() { return s_start.device; }

// Holds nest: two holds need two releases before frames are written again.
void FrameCaptureHold(int hold) {
    if (hold)
        ++s_start.captureHolds;
    else if (s_start.captureHolds > 0)  // a hold outliving a restart of the frame system
        --s_start.captureHolds;
}

bool FrameIsCaptureHeld() { return s_start.captureHolds > 0; }
uint32_t  FrameRenderPassCount() { return s_start.renderPasses; }

void FrameInitialize(HGrDevice device) { FrameStartOn(device, true); }

// Hands one event straight to the matching handlers without going through the event context, which
// also works after a start without events. An id not in the table does nothing.
void FrameStartEvent(uint32_t eventId, const void* data, uint32_t bytes) {
    uint32_t stop = 0;
    EVENT_INFO info = {EVENT_MODE_LIVE, eventId, bytes, &stop, nullptr};
    for (const Registration& r : s_handlers) {
        if (r.id == eventId)
            r.handler(&info, data);
    }
}

void FrameStartOn(HGrDevice device, bool withEvents) {
    // A second start without a shutdown between, or a null device, returns before anything is
    // changed.
    if (!ALWAYS(!s_start.initialized) || !ALWAYS(device))
        return;
    if (EventIsPlayback()) {
        FrameMouseSetIdle(true);
        FrameShowCursor(0);
        if (CaptureFolderExists()) {
            // The size is set before the switch, so the hidden mode comes up with the dimensions
            // the capture buffers expect.
            GrDeviceSetModeMetric(device, GR_MODE_HIDDEN, GR_METRIC_CX, CAPTURE_DIMS.x);
            GrDeviceSetModeMetric(device, GR_MODE_HIDDEN, GR_METRIC_CY, CAPTURE_DIMS.y);
            GrDeviceSetMode(device, GR_MODE_HIDDEN);
            ASSERT(!s_start.captureBits);
            ASSERT(!s_start.bufferBits);
            FreeCapture();
            s_start.captureBits = GrImageAlloc(GR_FORMAT_ARGB8888, CAPTURE_DIMS, 1, nullptr);
            s_start.bufferBits = GrImageAlloc(GR_FORMAT_RGB888, CAPTURE_DIMS, 1, nullptr);
            // With only one buffer a frame could not be converted, so the other is given up too
            // and the start goes on without capture.
            if (!s_start.captureBits || !s_start.bufferBits)
                FreeCapture();
        }
    }
    // The frame system holds a handle of its own, closed in FrameShutdown; the caller's stays with
    // the caller.
    s_start.device = (HGrDevice)HandleDuplicate(device);
    EventWindowSize size = {0, 0};
    if (!withEvents && !GrDeviceValidate(device))
        LogMsg(LOG_WARNING, "Frame: Failed to validate Gr device\n");
    if (withEvents) {
        EventGrSetDevice(device);
        for (const Registration& r : s_handlers)
            EventRegister(r.id, r.handler, 0);
        s_start.events = EventContextGetActive();
        size = EventOsGetWindowSize();
    }
    // Without events the size is still 0 by 0, so the window counts as unusable and nothing is
    // drawn until FrameWindowSize brings a real size. Until then 1024 by 768 stands in, so that
    // the root is created with a screen size already set.
    s_start.windowUsable = size.width && size.height;
    if (s_start.windowUsable)
        FrameSetScreenSize(size.width, size.height);
    else
        FrameSetScreenSize(1024, 768);
    FrameRootCreate();
    s_start.initialized = true;
}

void FrameShutdown() {
    if (!s_start.initialized)
        return;
    // A context that has already ended took its handlers with it.
    if (s_start.events && PropContextGet() && EventContextGetActive() == s_start.events) {
        for (const Registration& r : s_handlers)
            EventUnregister(r.id, r.handler);
    }
    // The handlers are gone by now, so no event reaches a frame that is being destroyed. The
    // device handle is closed only after the frames, caches and fonts are released, and the state
    // is reset last because the steps before still read it.
    FrameRootDestroy();
    FreeCapture();
    FrameReleaseModelCache();
    FrameFontReleaseAll();
    FrameContentReset();
    if (s_start.device)
        HandleClose(s_start.device);
    s_start = StartState();
}

void FrameSuspendMouse(int suspend) {
    // Brought to 0 or 1 so that the comparison with the stored state holds: 5 and 1 both mean
    // suspended, and a repeated call changes nothing.
    suspend = suspend ? 1 : 0;
    if (suspend == s_start.mouseSuspended)
        return;
    s_start.mouseSuspended = suspend;
    FrameShowCursor(!suspend);
    FrameMouseSetIdle(suspend != 0);
}

void FrameWindowSize(uint32_t width, uint32_t height) {
    bool usable = width && height && (float)width / (float)height > 0;
    // Emptied on the change from usable to unusable, so the backlog counts only the time spent
    // unable to draw.
    if (s_start.windowUsable && !usable)
        s_start.backlog = 0;
    s_start.windowUsable = usable;
    if (!usable)
        return;
    FrameSetScreenSize(width, height);
    // The new screen size is set first, so the layouts reset here are worked out against it. The
    // flag then makes the next drawn pass clear the device once.
    FrameLayoutResetAll();
    FrameCursorClientSize();
    s_start.screenChanged = true;
}

void FrameRenderPass(uint32_t param) {
    float smoothed, raw;
    FrameGetPassTimes(&smoothed, &raw);
    // Written as a negated test so that a time that is not a number is turned away along with zero
    // and negative ones.
    if (!(smoothed > 0))
        return;
    FrameMsgFrameTick tick = {smoothed, raw, param};
    // The tick and the timers run before the window check, so they go on while nothing can be
    // drawn.
    FrameBroadcastSystem(FRAME_MSG_FRAME_TICK, &tick, nullptr);
    FrameTimerPass();
    if (!s_start.windowUsable) {
        s_start.backlog += smoothed;
        return;
    }
    float render = smoothed;
    // The first pass that can draw again uses the time saved up: three blocked passes of 0.2
    // seconds give a render time of 0.6.
    if (s_start.backlog != 0) {
        render = s_start.backlog;
        s_start.backlog = 0;
    }
    if (!ALWAYS_TEXT(render >= 0, "renderElapsed >= 0"))
        render = 0;
    // A long blocked stretch is cut to one second: after 30 seconds without drawing, the pass
    // advances by 1.
    if (render >= 1)
        render = 1;
    ++s_start.renderPasses;
    // Layout comes before the mouse pass, so the mouse is matched against the positions of this
    // pass and not the last.
    FrameLayoutPass();
    FrameMousePass();
    if (s_start.device)
        GrDeviceValidate(s_start.device);
    FrameBroadcastSystem(FRAME_MSG_PRE_RENDER, &render, nullptr);
    FrameContentUpdate(render);
    FrameCursorUpdate();
    if (s_start.screenChanged) {
        uint32_t black = 0;
        GrDeviceClear(s_start.device, 2, &black);
        s_start.screenChanged = false;
    }
    FrameCacheDraw(render);
    FrameCursorDraw();  // last, over everything
    // Read after the cursor is drawn and before GrDeviceEndFrame, so the saved picture is the
    // finished one, cursor included.
    if (s_start.captureBits && s_start.bufferBits && !s_start.captureHolds)
        WriteCapture();
    FrameBroadcastSystem(FRAME_MSG_POST_RENDER, nullptr, nullptr);
    if (s_start.device)
        GrDeviceEndFrame(s_start.device);
}
