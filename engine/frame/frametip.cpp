// Tool tips: a frame's description of a frame to show beside it while it is
// under the mouse.  One tip frame exists at a time, the root's popup child
// with code -1, transparent to the mouse; it is made anew whenever the frame
// under the mouse changes, and kept while the mouse is over the tip itself.
#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/frame/framedrawint.h"

#include "base/rtl/mem.h"

#include <string.h>

// A frame's tip, with its own copy of the creation bytes when it was given
// a byte count.
struct FrameTip {
    Frame*    owner;
    uint32_t  styles = 0;
    FrameProc proc = nullptr;
    uintptr_t param = 0;
    uint32_t  bytes = 0;     // of the copy; 0: param is the caller's value
    uint32_t  capacity = 0;  // room in copy
    uint8_t*  copy = nullptr;
    uint32_t  anchor = FRAME_TIP_TOP | FRAME_TIP_RIGHT;
    uint32_t  align = FRAME_TIP_BOTTOM | FRAME_TIP_LEFT;
    Vec2      offset = {0, 0};
};

static FrameTip* s_active;    // the tip meant to show
static Frame*    s_tipFrame;  // the tip frame, while one exists

static bool IsInside(const Frame* frame, const Frame* ancestor) {
    for (const FrameRel* r = &frame->relation; r; r = r->parent) {
        if (r->frame == ancestor)
            return true;
    }
    return false;
}

static void DestroyTipFrame() {
    Frame* frame = s_tipFrame;
    s_tipFrame = nullptr;
    if (frame && !frame->tearingDown && !FrameDestroyRefused(frame))
        FrameDestroyObject(frame);
}

static void Show() {
    FrameTip* tip = s_active;
    if (!tip || !tip->proc || s_tipFrame)
        return;
    Frame* root = FrameGetRoot();
    if (!root || root->tearingDown)
        return;
    Frame* frame = FrameCreateUnder(root, tip->styles | FRAME_STYLE_POPUP, FRAME_CHILD_CODE_TIP, tip->proc,
                                    tip->param, nullptr);
    if (!ALWAYS(frame))
        return;
    // Its creation may have changed the tip or ended its owner.
    if (s_active != tip || s_tipFrame) {
        if (!FrameDestroyRefused(frame))
            FrameDestroyObject(frame);
        return;
    }
    s_tipFrame = frame;
    frame->mouse.interest = 0;
    FrameMouseRefresh();
    FrameId id = frame->msg.id;
    Vec2 size = FrameObjMeasure(frame, Vec2{0, 0});
    if (FrameLookup(id) != frame || s_active != tip)
        return;

    const FrameRectF& r = tip->owner->rect.frame;
    float x = tip->anchor & FRAME_TIP_LEFT ? r.x0 : (tip->anchor & FRAME_TIP_RIGHT ? r.x1 : (r.x0 + r.x1) / 2);
    float y = tip->anchor & FRAME_TIP_BOTTOM ? r.y0 : (tip->anchor & FRAME_TIP_TOP ? r.y1 : (r.y0 + r.y1) / 2);
    if (tip->align & FRAME_TIP_RIGHT)
        x -= size.x;
    else if (!(tip->align & FRAME_TIP_LEFT))
        x -= size.x / 2;
    if (tip->align & FRAME_TIP_TOP)
        y -= size.y;
    else if (!(tip->align & FRAME_TIP_BOTTOM))
        y -= size.y / 2;
    // Being a popup, the layout pass keeps it on the screen.
    const FrameRectF& origin = root->rect.client;
    FrameSetPos(id, Vec2{x + tip->offset.x - origin.x0, y + tip->offset.y - origin.y0});
}

// The tip of this record is shown again with its current data.
static void Reshow(FrameTip* tip) {
    if (tip != s_active)
        return;
    DestroyTipFrame();
    Show();
}

void FrameTipHover(Frame* frame) {
    FrameTip* tip = frame ? frame->tip.tip : nullptr;
    if (tip == s_active)
        return;
    if (s_tipFrame && frame && IsInside(frame, s_tipFrame))
        return;
    DestroyTipFrame();
    s_active = tip;
    if (tip)
        Show();
}

static FrameTip* Record(Frame* frame) {
    if (!frame->tip.tip) {
        frame->tip.tip = new FrameTip;
        frame->tip.tip->owner = frame;
    }
    return frame->tip.tip;
}

void FrameSetTip(FrameId frameId, uint32_t tipStyles, FrameProc proc, uintptr_t createParam, uint32_t createBytes) {
    Frame* frame = FrameGetObject(frameId);
    ASSERT_TEXT(proc, "frameProc");
    ASSERT(!createBytes || createParam);
    if (!frame || !proc || (createBytes && !createParam) || frame->tearingDown)
        return;
    FrameTip* tip = Record(frame);
    // The tip frame showing the old data goes before that data: its
    // handlers may still read its creation bytes.
    bool active = tip == s_active;
    if (active)
        DestroyTipFrame();
    if (createBytes > tip->capacity) {
        uint8_t* copy = (uint8_t*)MEM_ALLOC(createBytes, 0);
        MemFree(tip->copy);
        tip->copy = copy;
        tip->capacity = createBytes;
    }
    tip->styles = tipStyles;
    tip->proc = proc;
    tip->bytes = createBytes;
    if (createBytes) {
        memcpy(tip->copy, (const void*)createParam, createBytes);
        tip->param = (uintptr_t)tip->copy;
    } else {
        tip->param = createParam;
    }
    if (active)
        Reshow(tip);
}

void FrameSetTipPlacement(FrameId frameId, uint32_t anchorFlags, uint32_t alignFlags, Vec2 offset) {
    Frame* frame = FrameGetObject(frameId);
    if (!frame || frame->tearingDown)
        return;
    FrameTip* tip = Record(frame);
    tip->anchor = anchorFlags;
    tip->align = alignFlags;
    tip->offset = offset;
    Reshow(tip);
}

int FrameHasTip(FrameId frameId) {
    Frame* frame = FrameGetObject(frameId);
    return frame && frame->tip.tip && frame->tip.tip->proc ? 1 : 0;
}

void FrameClearTip(FrameId frameId) {
    Frame* frame = FrameGetObject(frameId);
    if (!frame || !frame->tip.tip)
        return;
    FrameTip* tip = frame->tip.tip;
    if (tip == s_active)
        DestroyTipFrame();
    tip->styles = 0;
    tip->proc = nullptr;
    tip->param = 0;
    tip->bytes = 0;
}

void FrameTipOnDestroy(Frame* frame) {
    if (frame == s_tipFrame)
        s_tipFrame = nullptr;
    FrameTip* tip = frame->tip.tip;
    if (!tip)
        return;
    if (tip == s_active) {
        s_active = nullptr;
        DestroyTipFrame();
    }
    frame->tip.tip = nullptr;
    MemFree(tip->copy);
    delete tip;
}

FrameId FrameTipGetFrame() { return s_tipFrame ? s_tipFrame->msg.id : 0; }

FrameId FrameTipGetActive() { return s_active ? s_active->owner->msg.id : 0; }

void FrameTipReset() {
    s_active = nullptr;
    s_tipFrame = nullptr;
}
