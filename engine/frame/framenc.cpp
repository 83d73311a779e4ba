// Non-client elements: the title bar that moves a frame, the edges and
// corners that resize it, its close button, and its title and hot-key texts.
//
// A frame names its elements through its hit test (FRAME_NC_* instead of 1);
// the mouse module hands the steps of the non-client focus frame here.  One
// set of state serves that frame: the element pressed (click), the element
// under the mouse or being dragged (track), and where the press began.
#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/frame/framedrawint.h"

#include "base/rtl/log.h"
#include "engine/event/event.h"
#include "engine/text/textdecode.h"

#include <math.h>

// The coded string and its terminator, followed once decoded by the display
// text and its terminator; empty arrays when the frame has none.
struct FrameNcText {
    Frame*          frame;
    TArray<wchar_t> text[2];  // title, hot-key text
    CBaseLink       link;     // in the list of frames with texts
};

namespace {

enum : unsigned { TEXT_TITLE = 0, TEXT_HOTKEY = 1 };

// The squared distance in UI units the mouse must pass before a press on
// the title or an edge starts moving the frame.
constexpr float kTrackThreshold = 16.0f;
constexpr float kMinSize = 10.0f;

struct NcState {
    Frame*  frame = nullptr;  // whose elements these are
    int32_t click = 0;
    int32_t track = 0;
    bool    tracking = false;
    Vec2    pressMouse = {0, 0};  // screen fractions
    float   left = 0, top = 0;    // from the parent's client left, below its top
    Vec2    size = {0, 0};
    uint32_t cursor = 0;
};

NcState s_nc;

TList<FrameNcText>& Texts() {
    static TList<FrameNcText> s_texts(offsetof(FrameNcText, link));
    return s_texts;
}

bool IsResize(int32_t e) { return e >= FRAME_NC_TOP_LEFT && e <= FRAME_NC_LEFT; }
bool LeftSide(int32_t e) { return e == FRAME_NC_TOP_LEFT || e == FRAME_NC_BOTTOM_LEFT || e == FRAME_NC_LEFT; }
bool RightSide(int32_t e) { return e == FRAME_NC_TOP_RIGHT || e == FRAME_NC_BOTTOM_RIGHT || e == FRAME_NC_RIGHT; }
bool TopSide(int32_t e) { return e == FRAME_NC_TOP_LEFT || e == FRAME_NC_TOP_RIGHT || e == FRAME_NC_TOP; }
bool BottomSide(int32_t e) { return e == FRAME_NC_BOTTOM_RIGHT || e == FRAME_NC_BOTTOM_LEFT || e == FRAME_NC_BOTTOM; }

// Hit-test results are the frame procedures' own numbers: only codes that
// fit the mask get a bit.
uint32_t ElementBit(int32_t e) { return e >= 0 && e < 32 ? 1u << e : 0; }

uint32_t CursorFor(int32_t e) {
    switch (e) {
    case FRAME_NC_TOP_LEFT:
    case FRAME_NC_BOTTOM_RIGHT: return 5;
    case FRAME_NC_TOP_RIGHT:
    case FRAME_NC_BOTTOM_LEFT: return 4;
    case FRAME_NC_RIGHT:
    case FRAME_NC_LEFT: return 2;
    case FRAME_NC_TOP:
    case FRAME_NC_BOTTOM: return 3;
    default: return 0;
    }
}

bool Alive(const Frame* frame, FrameId id) { return FrameLookup(id) == frame; }

}  // namespace

static void SetCursor(int32_t e) {
    s_nc.cursor = CursorFor(e);
    FrameCursorSetSystem(s_nc.cursor);
}

// The element pair (click, track); the frame hears of a change.
static void SetPair(Frame* frame, int32_t click, int32_t track, uint32_t value) {
    if (click == s_nc.click && track == s_nc.track)
        return;
    uint32_t changed = 0;
    if (click != s_nc.click)
        changed |= ElementBit(s_nc.click) | ElementBit(click);
    if (track != s_nc.track)
        changed |= ElementBit(s_nc.track) | ElementBit(track);
    s_nc.click = click;
    s_nc.track = track;
    if (frame->tearingDown)
        return;
    FrameMsgNcState msg = {value, changed, click, track};
    FrameSendObj(frame, FRAME_MSG_NC_STATE, &msg, nullptr);
}

// Starts (message 56 or 58) or ends (57 or 59) a move or a resize.
static void Tracking(Frame* frame, uint32_t stateBit, bool begin) {
    FrameId id = frame->msg.id;
    if (begin)
        FrameStateChange(frame, stateBit, 0, 0);
    else
        FrameStateChange(frame, 0, stateBit, 0);
    if (!Alive(frame, id) || frame->tearingDown)
        return;
    uint32_t msgId = stateBit == FRAME_STATE_NC_TRACK ? (begin ? FRAME_MSG_NC_TRACK_BEGIN : FRAME_MSG_NC_TRACK_END)
                                                      : (begin ? FRAME_MSG_NC_HOVER_BEGIN : FRAME_MSG_NC_HOVER_END);
    FrameSendObj(frame, msgId, nullptr, nullptr);
}

// The motion since the press in UI units (y up).
static Vec2 Motion(const EventMouse& evt) {
    Vec2 screen = FrameGetScreenSize();
    float x = evt.x < 0 ? 0 : (evt.x > 1 ? 1 : evt.x);
    float y = evt.y < 0 ? 0 : (evt.y > 1 ? 1 : evt.y);
    return Vec2{(x - s_nc.pressMouse.x) * screen.x, (y - s_nc.pressMouse.y) * screen.y};
}

static bool PastThreshold(Vec2 d) { return s_nc.tracking || d.x * d.x + d.y * d.y > kTrackThreshold; }

static void RecordPosition(const Frame* frame) {
    const FrameRel* parent = frame->relation.parent;
    FrameRectF client = parent && parent->frame ? parent->frame->rect.client
                                                : FrameRectF{0, 0, FrameGetScreenSize().x, FrameGetScreenSize().y};
    s_nc.left = frame->rect.frame.x0 - client.x0;
    s_nc.top = client.y1 - frame->rect.frame.y1;
}

static void Resize(Frame* frame, Vec2 d) {
    int32_t e = s_nc.click;
    if (!PastThreshold(d))
        return;
    float w = s_nc.size.x, h = s_nc.size.y;
    if (LeftSide(e))
        w = s_nc.size.x - d.x;
    else if (RightSide(e))
        w = s_nc.size.x + d.x;
    if (LeftSide(e) || RightSide(e))
        w = w < kMinSize ? kMinSize : w;
    if (TopSide(e))
        h = s_nc.size.y + d.y;
    else if (BottomSide(e))
        h = s_nc.size.y - d.y;
    if (TopSide(e) || BottomSide(e))
        h = h < kMinSize ? kMinSize : h;
    // A zero size comes from measuring and stays so; the limits apply to
    // the sizes the user drags.
    int32_t defW = 0, defH = 0;
    FrameObjGetDefaultSize(frame, &defW, &defH);
    if (w > 0 && defW && w < defW)
        w = (float)defW;
    if (h > 0 && defH && h < defH)
        h = (float)defH;
    if (w > 0 && frame->rect.maxSize[0] && w > frame->rect.maxSize[0])
        w = frame->rect.maxSize[0];
    if (h > 0 && frame->rect.maxSize[1] && h > frame->rect.maxSize[1])
        h = frame->rect.maxSize[1];
    float left = LeftSide(e) ? s_nc.left - (w - s_nc.size.x) : s_nc.left;
    float top = TopSide(e) ? s_nc.top + s_nc.size.y - h : s_nc.top;
    if (!s_nc.tracking) {
        s_nc.tracking = true;
        FrameId id = frame->msg.id;
        Tracking(frame, FRAME_STATE_NC_HOVER, true);
        if (!Alive(frame, id))
            return;
    }
    FrameMoveTopLeft(frame, left, top);
    FrameSetSize(frame->msg.id, Vec2{w, h});
}

void FrameNcButtonDown(Frame* frame, const EventMouse& evt, int32_t element) {
    if (!frame || evt.held != 1 || !isfinite(evt.x) || !isfinite(evt.y))
        return;
    s_nc.frame = frame;
    s_nc.pressMouse = Vec2{evt.x, evt.y};
    s_nc.tracking = false;
    if (IsResize(element)) {
        RecordPosition(frame);
        s_nc.size = FrameRectSize(frame->rect.frame);
        FrameRectF placed = FramePlacementRect(frame);
        if ((element == FRAME_NC_TOP || element == FRAME_NC_BOTTOM) && placed.x0 == placed.x1)
            s_nc.size.x = 0;
        if ((element == FRAME_NC_LEFT || element == FRAME_NC_RIGHT) && placed.y0 == placed.y1)
            s_nc.size.y = 0;
    } else if (element == FRAME_NC_TITLE) {
        RecordPosition(frame);
    } else if (element != FRAME_NC_CLOSE) {
        return;
    }
    SetCursor(element);
    SetPair(frame, element, element, evt.flag);
}

void FrameNcMove(Frame* frame, const EventMouse& evt, int32_t element) {
    if (!frame || !isfinite(evt.x) || !isfinite(evt.y))
        return;
    s_nc.frame = frame;
    int32_t click = s_nc.click;
    if (IsResize(click)) {
        FrameId id = frame->msg.id;
        Resize(frame, Motion(evt));
        if (Alive(frame, id))
            SetPair(frame, click, click, evt.flag);
    } else if (click == FRAME_NC_CLOSE) {
        SetPair(frame, FRAME_NC_CLOSE, element, evt.flag);
    } else if (click == FRAME_NC_TITLE) {
        Vec2 d = Motion(evt);
        if (!PastThreshold(d))
            return;
        FrameId id = frame->msg.id;
        if (!s_nc.tracking) {
            s_nc.tracking = true;
            Tracking(frame, FRAME_STATE_NC_TRACK, true);
            if (!Alive(frame, id))
                return;
        }
        FrameMoveTopLeft(frame, s_nc.left + d.x, s_nc.top - d.y);
        SetPair(frame, FRAME_NC_TITLE, FRAME_NC_TITLE, evt.flag);
    } else {
        SetCursor(element);
        SetPair(frame, 0, element, evt.flag);
    }
}

void FrameNcButtonUp(Frame* frame, const EventMouse& evt, int32_t element) {
    if (!frame)
        return;
    // Only the left button's release ends what its press began.
    if (s_nc.click && evt.button != 0)
        return;
    s_nc.frame = frame;
    int32_t click = s_nc.click;
    bool tracking = s_nc.tracking;
    s_nc.tracking = false;
    FrameId id = frame->msg.id;
    if (IsResize(click) && tracking) {
        Tracking(frame, FRAME_STATE_NC_HOVER, false);
        if (!Alive(frame, id))
            return;
    }
    if (click == FRAME_NC_CLOSE && element == FRAME_NC_CLOSE) {
        if (frame->tearingDown || FrameDestroyRefused(frame) || FrameCloseObject(frame))
            return;
    }
    if (click == FRAME_NC_TITLE && tracking) {
        Tracking(frame, FRAME_STATE_NC_TRACK, false);
        if (!Alive(frame, id))
            return;
    }
    SetCursor(element);
    SetPair(frame, 0, element, evt.flag);
}

void FrameNcLeave(Frame* frame) {
    if (!frame || s_nc.frame != frame) {
        return;
    }
    // A move or resize cut short (the frame was disabled, hidden or is going)
    // still ends with its message, so the frame never stays marked.
    if (s_nc.tracking) {
        s_nc.tracking = false;
        uint32_t bit = s_nc.click == FRAME_NC_TITLE ? FRAME_STATE_NC_TRACK : FRAME_STATE_NC_HOVER;
        if (frame->tearingDown) {
            frame->state &= ~bit;
        } else {
            FrameId id = frame->msg.id;
            Tracking(frame, bit, false);
            if (!Alive(frame, id)) {
                s_nc = NcState();
                return;
            }
        }
    }
    SetPair(frame, 0, 0, 0);
    s_nc = NcState();
}

void FrameNcGetElements(const Frame* frame, int32_t* clickElement, int32_t* trackElement) {
    if (!ALWAYS(clickElement) || !ALWAYS(trackElement))
        return;
    bool focus = frame && frame == s_nc.frame && FrameGetNonclientFocus() == frame->msg.id;
    *clickElement = focus ? s_nc.click : 0;
    *trackElement = focus ? s_nc.track : 0;
}

// ---- titles and hot-key texts ---------------------------------------------------

static unsigned CodedLength(const TArray<wchar_t>& array) {
    unsigned coded = 0;
    while (coded < array.Count() && array[coded])
        ++coded;
    return coded;
}

static void Arrived(unsigned kind, void* param, const wchar_t* text) {
    Frame* frame = FrameLookup((FrameId)(uintptr_t)param);
    if (!frame || !frame->nc.text || !text)
        return;
    TArray<wchar_t>& array = frame->nc.text->text[kind];
    unsigned coded = CodedLength(array);
    if (coded == array.Count())
        return;
    array.SetCount(coded + 1);
    array.AddRange(text, StrLen(text) + 1);
    FrameContentNotify(frame, FRAME_CONTENT_REBUILD, FRAME_LAYERS_ALL);
}

static void TitleArrived(void* param, const wchar_t* text) { Arrived(TEXT_TITLE, param, text); }
static void HotkeyArrived(void* param, const wchar_t* text) { Arrived(TEXT_HOTKEY, param, text); }

static TextResultFunc ResultFunc(unsigned kind) { return kind == TEXT_TITLE ? TitleArrived : HotkeyArrived; }

static void* Param(const Frame* frame) { return (void*)(uintptr_t)frame->msg.id; }

static void Decode(Frame* frame, unsigned kind) {
    const TArray<wchar_t>& array = frame->nc.text->text[kind];
    if (array.Count() > 1)
        TextDecode(array.Ptr(), ResultFunc(kind), Param(frame));
}

static void SetText(FrameId frameId, const wchar_t* coded, unsigned kind) {
    Frame* frame = FrameGetObject(frameId);
    if (!frame || !coded)
        return;
    // A late result of the text replaced must never show.
    TextDecodeCancel(ResultFunc(kind), Param(frame));
    if (!frame->nc.text) {
        frame->nc.text = new FrameNcText;
        frame->nc.text->frame = frame;
        Texts().LinkTail(frame->nc.text);
    }
    TArray<wchar_t>& array = frame->nc.text->text[kind];
    // Titles can carry servers' words: a coded string that is not valid is
    // refused (the text module logs it) and the frame shows none.
    if (!TextValidateCoded(coded)) {
        array.Clear();
        return;
    }
    array.Assign(coded, StrLen(coded) + 1);
    Decode(frame, kind);
}

void FrameSetTitle(FrameId frameId, const wchar_t* encodedTitle) {
    ASSERT(encodedTitle);
    SetText(frameId, encodedTitle, TEXT_TITLE);
}

void FrameSetHotkeyText(FrameId frameId, const wchar_t* encodedHotkey) {
    ASSERT(encodedHotkey);
    SetText(frameId, encodedHotkey, TEXT_HOTKEY);
}

// The part behind the coded string's terminator, or "".
static const wchar_t* GetText(FrameId frameId, unsigned kind) {
    Frame* frame = FrameGetObject(frameId);
    if (!frame || !frame->nc.text)
        return L"";
    const TArray<wchar_t>& array = frame->nc.text->text[kind];
    unsigned coded = CodedLength(array);
    return coded + 1 < array.Count() ? array.Ptr() + coded + 1 : L"";
}

const wchar_t* FrameGetTitleText(FrameId frameId) { return GetText(frameId, TEXT_TITLE); }

const wchar_t* FrameGetTitleCoded(FrameId frameId) {
    Frame* frame = FrameGetObject(frameId);
    if (!frame || !frame->nc.text || !frame->nc.text->text[TEXT_TITLE].Count())
        return L"";
    return frame->nc.text->text[TEXT_TITLE].Ptr();
}
const wchar_t* FrameGetHotkeyText(FrameId frameId) { return GetText(frameId, TEXT_HOTKEY); }

void FrameNcRedecodeTitles() {
    // A decode may answer at once: the walk keeps its place by frame id.
    TArray<FrameId> ids;
    for (FrameNcText* t = Texts().Head(); t; t = Texts().Next(t))
        ids.Add(t->frame->msg.id);
    for (FrameId id : ids) {
        Frame* frame = FrameLookup(id);
        if (!frame || !frame->nc.text)
            continue;
        TArray<wchar_t>& title = frame->nc.text->text[TEXT_TITLE];
        if (!title.Count())
            continue;
        TextDecodeCancel(TitleArrived, Param(frame));
        title.SetCount(CodedLength(title) + 1);
        Decode(frame, TEXT_TITLE);
    }
}

void FrameNcOnDestroy(Frame* frame) {
    if (!ALWAYS_TEXT(frame != s_nc.frame, "this != s_focus"))
        s_nc = NcState();
    TextDecodeCancel(TitleArrived, Param(frame));
    TextDecodeCancel(HotkeyArrived, Param(frame));
    if (FrameNcText* text = frame->nc.text) {
        frame->nc.text = nullptr;
        text->link.Unlink();
        delete text;
    }
}

void FrameNcReset() { s_nc = NcState(); }
