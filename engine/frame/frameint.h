// The frame object and what the frame modules share inside the frame system:
// the parts of a frame, frames, the draw list, classes and messages,
// relations, notifications and start-up.  The other modules' shared entries:
//   frameinputint.h  keys, the mouse and timers
//   frameplaceint.h  rectangles, layout passes, forms and anchor rules
//   framedrawint.h   fonts, text styles, content, models, the command list,
//                    cursors, non-client elements and tips
#pragma once

#include "engine/frame/frtree.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frdraw.h"

#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "engine/gr/fnt/grfont.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodelops.h"
#include "engine/gr/grtex.h"

struct EventMouse;
struct Frame;
struct FrameSub;

// Child codes of the root's tip and drag frames.
constexpr int32_t FRAME_CHILD_CODE_TIP = -1;
constexpr int32_t FRAME_CHILD_CODE_DRAG = -2;

// ---- relation part (framerel.cpp) ----
// A relation record; one without frame is a marker that a walk over a
// child or depth list leaves in it (every relation query passes over it).
struct FrameRel {
    FrameRel();
    ~FrameRel();

    Frame*         frame;   // null for a marker
    FrameRel*      parent;  // null for the root and for markers
    int32_t        code;
    uint32_t       nameHash;  // StrHashI of the name, 0 without one
    wchar_t*       name;
    int32_t        layer;
    uint32_t       childEdits;  // counts changes of the child order
    TList<FrameRel> childList;
    TList<FrameRel> depthList;
    CBaseLink      childLink;
    CBaseLink      depthLink;
    CHashLink      codeLink;
    CHashLink      nameLink;
    CBaseLink      popupLink;
    CBaseLink      overlayLink;
};

// ---- msg part (framemsg.cpp) ----
struct FrameClass {
    FrameProc proc;
    void*     slot;
    uint32_t  flags;
};

// A broadcast subscription: in its message node's list and in its frame's.
struct FrameSub {
    CBaseLink nodeLink;
    CBaseLink frameLink;
    Frame*    frame;
    uint32_t  msgId;
};

struct FrameMsgPart {
    FrameMsgPart();
    ~FrameMsgPart();

    // Class records are allocated one by one: a slot's address handed to a
    // procedure stays put while classes are added above it.
    TArray<FrameClass*> m_classes;
    FrameId             id;
    TList<FrameSub>     subs;  // broadcast subscriptions
};

// ---- rect part (framerect.cpp, framelayout.cpp) ----
struct FrameRectPart {
    FrameRectPart();

    CBaseLink dirtyLink;  // in the layout dirty list
    uint32_t  anchors;
    float     dist[4];    // x0, y0, x1, y1 of the placement
    FrameRectF client;
    FrameRectF clip;
    FrameRectF frame;
    uint16_t  maxSize[2];
    uint16_t  defSize[2];
    int32_t   offset[2];  // scroll offset of the children
};

// ---- form part (frameform.cpp) ----
struct FrameFormPart {
    int32_t  formCtl = -1;     // index of the frame's form control
    bool     hasForm = false;  // a form is applied to the frame as a container
    uint32_t formHash = 0;
};

// ---- anchor part (frameanchor.cpp) ----
class FrameAnchorRule;
struct FrameAnchorPart {
    ~FrameAnchorPart();
    TArray<FrameAnchorRule*> rules;  // in the order added
};

// ---- key part (framekey.cpp) ----
struct FrameKeyNode;
struct FrameKeyPart {
    FrameKeyPart();
    ~FrameKeyPart();
    TList<FrameKeyNode> dispatchList;  // presses dispatched to the frame whose keys are still down
    TList<FrameKeyNode> registerList;  // its registrations, key-specific and catch-all
};

// ---- mouse part (framemouse.cpp) ----
struct FramePress;
struct FrameMousePart {
    FrameMousePart();
    ~FrameMousePart();
    uint32_t          buttonState;   // bit n: a press of button n delivered here is held
    uint32_t          interest;      // FRAME_MOUSE_* bits the hit tests look for
    TList<FramePress> dispatchList;  // its press records
};

// ---- timer part (frametimer.cpp) ----
struct FrameTimerNode;
struct FrameTimerPart {
    FrameTimerPart();
    ~FrameTimerPart();
    Frame*                frame;   // null for the marker of a pass
    TList<FrameTimerNode> timers;  // newest first
    CBaseLink             link;    // in the list of frames with timers
    unsigned              count;   // timers, markers aside
};

// ---- content part (framecontent.cpp) ----
// The dimming backdrop of a FRAME_STYLE_MODAL frame.
struct FrameBackdrop {
    Frame*    frame;
    HGrModel  model;  // over the root's rectangle, or none
    float     age;    // seconds
    CBaseLink link;   // in the list of backdrops still darkening
};
struct FrameContentPart {
    float          fadeSeconds = 0;
    float          fadeElapsed = 0;
    uint32_t       fadeFlags = 0;
    float          sourceOpacity = 0;
    float          targetOpacity = 0;
    uint32_t       invalid = FRAME_LAYERS_ALL;  // layers to rebuild
    FrameBackdrop* backdrop = nullptr;
    unsigned       layerCount = 0;              // layers in use: up to the highest added to
    TArray<HGrModel> layers[FRAME_CONTENT_LAYERS];  // one reference per entry
    float          opacity = 1;                 // its own
    uint32_t       rebuildPass = 0;             // the render pass that last rebuilt it
    CBaseLink      fadeLink;
    CBaseLink      rebuildLink;
};

// ---- cache entry (framecache.cpp) ----
struct FrameCachePart {
    uint32_t drawKey = 0;    // frames with a greater key are drawn over it
    uint32_t drawIndex = 0;  // its place in the draw list when last built
};

// ---- text part (frametext.cpp) ----
struct FrameTextPart {
    int32_t  style = 0;     // the frame's text style
    uint32_t decodes = 0;   // its pending decode requests
};

// ---- cursor part (framecursor.cpp) ----
// A cursor picture: a 32 x 32 texture, its hotspot in pixels from the
// top-left pixel, the material the software cursor draws it with (made on
// first use) and whether the hardware cursor must be sent again.
struct FrameCursorArt {
    int32_t     hotspot[2] = {0, 0};
    HGrMaterial material = nullptr;
    HGrTexture  texture = nullptr;
    bool        dirty = false;
};
struct FrameCursorPart {
    FrameCursorPart();
    ~FrameCursorPart();
    FrameCursorArt* art = nullptr;  // the frame's own cursor
};

// ---- non-client part (framenc.cpp) ----
struct FrameNcText;
struct FrameNcPart {
    FrameNcText* text = nullptr;  // title and hot-key text
};

// ---- tip part (frametip.cpp) ----
struct FrameTip;
struct FrameTipPart {
    FrameTip* tip = nullptr;
};

struct Frame {
    Frame();
    ~Frame();

    FrameCursorPart cursor;
    FrameNcPart     nc;
    FrameTipPart    tip;

    FrameFormPart   form;
    CBaseLink       link;  // in the list of every frame
    FrameAnchorPart anchor;
    FrameKeyPart key;
    FrameMousePart mouse;
    FrameTimerPart timer;
    FrameCachePart cache;
    FrameContentPart content;
    FrameMsgPart msg;
    FrameRectPart rect;
    FrameRel     relation;
    FrameTextPart text;
    uint32_t     state;
    uint32_t     style;
    uint32_t     userData;
    bool         tearingDown;  // destruction is past its last re-entrant step
};

// ---- frame.cpp ----
Frame*  FrameLookup(FrameId frameId);            // null unless live; no assertion
Frame*  FrameGetObject(FrameId frameId);         // asserts "frameId" and "Validate(id)"
Frame*  FrameGetRoot();
Frame*  FrameCreateUnder(Frame* parent, uint32_t style, int32_t childCode, FrameProc proc, uintptr_t createParam,
                         const wchar_t* name);
void    FrameDestroyObject(Frame* frame);
int     FrameCloseObject(Frame* frame);
// The one way to change a state word: new = (set | (old & ~clear)) ^ toggle;
// the changed bits are offered to the parts.
void    FrameStateChange(Frame* frame, uint32_t set, uint32_t clear, uint32_t toggle);
bool    FrameObjIsVisible(const Frame* frame);
bool    FrameObjIsEnabledInTree(const Frame* frame);
// Whether destroying the frame now would be refused: it or a descendant is
// still being created.
bool    FrameDestroyRefused(const Frame* frame);

// Start-up and per-pass seams of the frame system.
void     FrameRootCreate();    // the root frame: no classes, id 1 on a fresh table
void     FrameRootDestroy();   // every frame goes
void     FrameReleaseIds();    // retired ids become free
// The update pass (the clock event's handler): smooths the elapsed time and,
// when the smoothed time is positive, releases the retired ids and
// broadcasts FRAME_MSG_TIMING {smoothed, raw seconds}.
void     FrameUpdatePass(uint32_t elapsedMs);
void     FrameGetPassTimes(float* smoothed, float* raw);
void     FrameResetPassClock();
unsigned FrameGetLiveCount();
unsigned FrameGetIdBound();    // one past the highest id issued
uint32_t FrameGetState(FrameId frameId);

// ---- framecache.cpp ----
// Marks the draw list stale (and the hover frame, so it is chosen again);
// counts how often.
void     FrameCacheRebuild();
unsigned FrameCacheRebuildCount();
// Every visible frame in drawing order (rebuilt first when stale).
Frame* const* FrameCacheGetDrawList(unsigned* count);
// The frame's place in drawing order: later frames are drawn over it.
uint32_t FrameCacheDrawIndex(const Frame* frame);
void     FrameCacheOnDestroy(Frame* frame);
void     FrameCacheReset();

// ---- framemsg.cpp ----
int32_t FrameSendObj(Frame* frame, uint32_t msgId, const void* payload, void* reply);
void    FrameInitClasses(Frame* frame, FrameProc proc, uintptr_t createParam);
void    FrameDestroyClasses(Frame* frame);
// The id table: constructing the msg part issues the frame's id, tearing it
// down retires it (FrameLookup, FrameReleaseIds and the counts live here too).
void    FrameMsgIssueId(Frame* frame);
void    FrameMsgRetireId(Frame* frame);
void    FrameMsgResetIds();  // only while no frame lives
void    FrameMsgLastFrameGone();  // message 6 to every procedure when no frame is left
void    FrameStyleReactions(Frame* frame);  // frame.cpp: the parts react to the style word

// ---- framerel.cpp ----
void    FrameRelEnter(Frame* frame, Frame* parent, int32_t code, const wchar_t* name);
void    FrameRelEnterTables(Frame* frame);  // popup or overlay, once the classes exist
void    FrameRelLeaveTables(Frame* frame);  // destruction step 5
void    FrameRelLeave(Frame* frame);
// Takes an unnamed frame out of its parent's lists and tables and puts it at
// the end of the new parent's under the new code; its children go along.
void    FrameRelMove(Frame* frame, Frame* parent, int32_t code);
Frame*  FrameRelLastChild(const Frame* frame);
Frame*  FrameFindChildByName(const Frame* parent, const wchar_t* name);
Frame*  FrameRelQuery(const Frame* frame, unsigned relation, const FrameRel* marker);
unsigned FramePopupCount();
Frame*  FramePopupAt(unsigned index);  // 0: the back; Count - 1: the front
void    FrameOverlaysGet(TArray<Frame*>* overlays);  // in the order they came

// A walk over a frame's children that may destroy children on the way: the
// marker sits in the list and each step moves it past the child returned.
class FrameChildWalk {
public:
    explicit FrameChildWalk(Frame* parent) : m_parent(parent) {}
    ~FrameChildWalk() { End(); }
    // FIRST and LAST relations start the walk, NEXT and PREV go on from the marker.
    Frame* Step(unsigned relation);
    void   End();

private:
    Frame*   m_parent;
    FrameRel m_marker;
};

// ---- framenotify.cpp ----
// The frame system's own notifications (ids 1 to 5) by the steps of FrameNotify.
void    FrameNotifyObj(Frame* child, uint32_t notifyId, uintptr_t notifyData, uintptr_t notifyParam);
void    FrameMsgRemoveSubs(Frame* frame);

// ---- framestart.cpp ----
// FrameInitialize without the event handlers when withEvents is false (tests
// hand events in through FrameStartEvent).
void     FrameStartOn(HGrDevice device, bool withEvents);
// The frame system's handler of that event, with the payload as queued.
void     FrameStartEvent(uint32_t eventId, const void* data, uint32_t bytes);
HGrDevice FrameGetDevice();
// The render pass (the tick event's handler) with the tick's parameter.
void     FrameRenderPass(uint32_t param);
uint32_t FrameRenderPassCount();
// The window's client area changed (event 37).
void     FrameWindowSize(uint32_t width, uint32_t height);
