// Rectangles, layout passes, forms and anchor rules inside the frame system.
#pragma once

#include "engine/frame/frameint.h"

// ---- framerect.cpp ----
void      FrameRectOnCreate(Frame* frame);   // joins the dirty list; the parent's styles 0x100 and 0x200
void      FrameRectOnDestroy(Frame* frame, Frame* parent);
// The placement rectangle relative to the parent's client origin.
FrameRectF FramePlacementRect(const Frame* frame);
Vec2      FrameObjMeasure(Frame* frame, Vec2 available);
FrameInsets FrameObjGetInsets(Frame* frame);
void      FrameObjGetDefaultSize(const Frame* frame, int32_t* width, int32_t* height);
// The parent's clip rectangle snapped outward to pixels, or the screen for
// popups, overlays and the root.
FrameRectF FrameParentClipSnapped(const Frame* frame);
FrameRectF FrameSnapOutward(const FrameRectF& rect);
// Client coordinates to -1..1 across the client area (0 size: -1) and
// between client and screen coordinates.
Vec2      FrameLocalToNorm(const Frame* frame, Vec2 local);
Vec2      FrameLocalToScreen(const Frame* frame, Vec2 local);
Vec2      FrameScreenToLocal(const Frame* frame, Vec2 screen);
// Title dragging: anchored LEFT and TOP at x from the parent's left, its top
// edge topDistance below the parent's top, keeping the placed size.
void      FrameMoveTopLeft(Frame* frame, float x, float topDistance);
// The 2D drawing transform of content drawing and the drag frame: the
// frame's clip rectangle (or its parent's, the screen for popups, overlays
// and the root) on the projection, its client origin on the view.
void      FrameSetDrawTransform(const Frame* frame, bool parentClip);
// The same for the whole screen, the view's origin at `origin` (screen
// coordinates, put on the nearest pixel).
void      FrameSetScreenDrawTransform(Vec2 origin = Vec2{0, 0});
// The point test of hit testing (point in screen coordinates): 0 miss, 1 hit,
// other values the procedures' own.
int32_t   FrameHitTestPoint(Frame* frame, Vec2 point);
// After a change of font set, font scale or window size: every frame is laid
// out anew, as if never placed.
void      FrameLayoutResetAll();
// FrameSetScreenSize again with the last window size (1024 x 768 before
// any): the units follow a new font scale.
void      FrameScreenRefresh();
inline bool FrameRectIsValid(const FrameRectF& r) { return r.x0 <= r.x1 && r.y0 <= r.y1; }
inline Vec2 FrameRectSize(const FrameRectF& r) { return Vec2{r.x1 - r.x0, r.y1 - r.y0}; }

// ---- framelayout.cpp ----
// Queues the frame at the tail of the dirty list (moving it if queued).
void     FrameLayoutQueue(Frame* frame);
void     FrameLayoutSerialBump();
void     FrameLayoutUnqueue(Frame* frame);
void     FrameObjInvalidateSize(Frame* frame);
// A child with style 0x200 invalidates its parent's size, one with 0x100
// queues the parent with its layout marked dirty.
void     FrameLayoutTellParent(Frame* child, Frame* parent);
// The layout pass of the render pass: empties the dirty list.
void     FrameLayoutPass();
unsigned FrameLayoutQueuedCount();

// ---- frameform.cpp ----
// The form control's default size, its size for a parent of the given size and its
// position (x from the left, y from the top) for the parent's client origin
// measured from the screen's top left; (0, 0) without a form control.
void     FrameFormCtlDefaultSize(const Frame* frame, int32_t* width, int32_t* height);
Vec2     FrameFormCtlSize(const Frame* frame, Vec2 parentSize);
Vec2     FrameFormCtlPos(const Frame* frame, Vec2 parentOrigin, Vec2 parentSize, Vec2 size);
// The design size of the form applied to the frame as a container.
Vec2     FrameFormDesignSize(const Frame* frame);
// Parses form text (UTF-16 starting with the mark 0xFEFF), as a loaded file.
void     FrameFormsParseText(const wchar_t* text, unsigned chars);
unsigned FrameFormCount();
unsigned FrameFormControlCount();
void     FrameFormsReset();  // forgets every form (tests, shutdown)

// ---- frameanchor.cpp ----
// FrameAddAnchor with the two size pairs of the rule.
void     FrameAnchorAdd(Frame* frame, int32_t childKey, uint32_t flags, int32_t siblingKey, Vec2 first, Vec2 second);
void     FrameAnchorPlace(Frame* frame, Vec2 clientSize);
Vec2     FrameAnchorMeasure(Frame* frame, Vec2 available);
// The gap of rule flag 0x20 is one line height of text style 0; tests fix
// it here instead (below 0: text style 0's again).
void     FrameAnchorSetLineHeight(float height);
