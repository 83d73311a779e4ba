// The mouse part of frames: the ephemeral chain.
//
// At most one chain of ephemeral frames (menus, drop-down lists) is open: a
// new one closes the open one unless that is its ancestor, and closing one
// makes its nearest ephemeral ancestor the open one.  Hover, presses, capture
// and drag come with the mouse module.
#include "engine/frame/frameint.h"

static Frame* s_ephemeral;

static Frame* NearestEphemeralAncestor(const Frame* frame) {
    for (const FrameRel* r = frame->relation.parent; r; r = r->parent) {
        if (r->frame && (r->frame->style & FRAME_STYLE_EPHEMERAL))
            return r->frame;
    }
    return nullptr;
}

void FrameMouseOnCreate(Frame* frame) {
    if (!(frame->style & FRAME_STYLE_EPHEMERAL))
        return;
    Frame* open = s_ephemeral;
    s_ephemeral = frame;
    if (!open)
        return;
    for (const FrameRel* r = frame->relation.parent; r; r = r->parent) {
        if (r->frame == open)
            return;
    }
    // One still being created (this frame comes from its CREATE) stays open
    // beside the new chain rather than be freed under its own creation.
    if (!FrameDestroyRefused(open))
        FrameDestroyObject(open);
}

void FrameMouseOnDestroy(Frame* frame) {
    if (s_ephemeral == frame)
        s_ephemeral = NearestEphemeralAncestor(frame);
}

FrameId FrameGetEphemeral() { return s_ephemeral ? s_ephemeral->msg.id : 0; }

void FrameMouseReset() { s_ephemeral = nullptr; }
