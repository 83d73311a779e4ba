// The frame object and what the frame modules share inside the frame system.
#pragma once

#include "engine/frame/frapi.h"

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

// ---- framekey.cpp ----
void    FrameKeyOnCreate(Frame* frame);       // modal stack
void    FrameKeyOnDestroy(Frame* frame);      // modal, focus, held keys
void    FrameKeyOnStateChange(Frame* frame, uint32_t oldState, uint32_t newState);
// Key events as the event bridge hands them on.
void    FrameKeyDown(uint32_t key, uint32_t repeat, uint32_t modifiers);
void    FrameKeyUp(uint32_t key, uint32_t word1, uint32_t word2);
void    FrameKeyChar(uint32_t character, uint32_t repeat, uint32_t word2);
// Input-method events 15 to 23 with their payload as the event carries it.
void    FrameKeyIme(uint32_t eventId, const void* data, uint32_t bytes);
uint32_t FrameKeyGetImeKind();  // the kind of the last input-method change
unsigned FrameModalCount();
FrameId FrameModalAt(unsigned index, FrameId* savedFocus);
unsigned FrameHeldKeyCount();
FrameId FrameHeldKeyAt(unsigned index, uint32_t* key);
unsigned FrameKeyHeldBy(const Frame* frame);  // presses the frame still holds
void    FrameKeyReset();

// ---- framemouse.cpp ----
void    FrameMouseOnCreate(Frame* frame);     // the ephemeral chain
void    FrameMouseOnDestroy(Frame* frame);
void    FrameMouseOnStateChange(Frame* frame, uint32_t oldState, uint32_t newState);
FrameId FrameGetEphemeral();
void    FrameMouseReset();
// Escape ends a drag or closes the open ephemeral frame: true when it did.
bool    FrameMouseTakeKey(uint32_t key);
// The hover frame must be chosen again on the next mouse pass.
void    FrameMouseRefresh();
bool    FrameMouseRefreshPending();
// Mouse events 28 to 33 with their payload as the event carries it.
void    FrameMouseEvent(uint32_t eventId, const void* data, uint32_t bytes);
// The mouse pass of a render pass: the last move again when the frames
// under the mouse may have changed.
void    FrameMousePass();
void    FrameMouseSetIdle(bool idle);  // idle: moves are ignored, nobody is under the mouse
unsigned FrameMousePressCount();
FrameId FrameMousePressAt(unsigned index, uint32_t* button);
FrameId FrameGetDragTarget();
FrameId FrameGetDragFrame();
FrameId FrameGetNonclientFocus();

// ---- frametimer.cpp ----
void    FrameTimerOnDestroy(Frame* frame);
// The timer pass of a render pass: every timer advances by the raw time of
// the latest clock event.
void    FrameTimerPass();
unsigned FrameTimerFrameCount();  // frames that have timers
void    FrameTimerReset();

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

// ---- framefont.cpp ----
// The loaded font of a font index: a duplicate handle for the caller to
// close, the line height in UI units and the font's text flags (each output
// may be null).
void     FrameFontGet(uint32_t fontIndex, HGrFont* font, float* lineHeight, uint32_t* value);
void     FrameFontReleaseAll();  // font set or scale changed, shutdown
// Forgets every registered font and loaded font; set and scale back to 0
// (tests).
void     FrameFontReset();

// ---- frametext.cpp ----
struct FrameTextStyle {
    uint32_t font;
    uint32_t flags;
    uint32_t color;  // ARGB
    wchar_t* tag;    // owned; null for none
};
// The style record of a style number (the frame's for FRAME_TEXT_STYLE_DEFAULT).
FrameTextStyle FrameTextStyleGet(const Frame* frame, int32_t style);
void     FrameTextOnCreate(Frame* frame, const Frame* parent);
void     FrameTextCancelFrame(Frame* frame);  // its pending decode requests go
void     FrameTextReset();  // forgets every style (tests)
// Tests: with a hook, decode requests are shown to it instead of the text
// module, and the test answers them with FrameTextDeliverDecoded (false when
// the frame has no pending request of that key).
typedef void (*FrameDecodeHook)(FrameId frameId, const wchar_t* codedString, uint32_t key);
void     FrameTextSetDecodeHook(FrameDecodeHook hook);
bool     FrameTextDeliverDecoded(FrameId frameId, uint32_t key, const wchar_t* text);
// Of bold, outline, shadow and glow only one is drawn: bold, else outline,
// else glow.
uint32_t FrameTextEffects(uint32_t flags);

// ---- framecontent.cpp ----
void     FrameContentInit(Frame* frame);     // all layers invalid, queued for the next rebuild
void     FrameContentDestroy(Frame* frame);
void     FrameContentCreateBackdrop(Frame* frame);  // FRAME_STYLE_MODAL frames, once the classes exist
void     FrameContentOnState(Frame* frame, uint32_t oldState, uint32_t newState);
// Kinds of FrameContentNotify.
constexpr unsigned FRAME_CONTENT_REBUILD = 0;     // every layer
constexpr unsigned FRAME_CONTENT_MOVED = 1;       // models kept, transforms captured again
constexpr unsigned FRAME_CONTENT_RESIZED = 2;     // every layer
constexpr unsigned FRAME_CONTENT_RECAPTURE = 3;   // as MOVED
constexpr unsigned FRAME_CONTENT_LAYERS_DIRTY = 4;  // the layers of the mask
void     FrameContentNotify(Frame* frame, unsigned kind, uint32_t layerFlags);
// The render pass's content step: rebuilds, fades, the caret, backdrops.
void     FrameContentUpdate(float elapsed);
// Appends the layer's models (layer 0: the backdrop's first); false past the
// frame's last layer.
bool     FrameContentCollect(Frame* frame, unsigned layer, TArray<HGrModel>* models);
float    FrameGetEffectiveOpacity(const Frame* frame);
// Adds models to a layer of the frame during its paint.  A layer of 10 or
// more, or one the paint does not rebuild, asserts and the models are
// released (their references given up), not kept.  duplicate: the layer
// adds references; else it takes over the caller's.
void     FrameContentAddModels(Frame* frame, unsigned layer, uint32_t count, const HGrModel* models, bool duplicate);
// The layers the paint in progress rebuilds (0 outside a paint).
uint32_t FrameContentPaintLayers();
unsigned FrameContentRebuildQueued();
void     FrameContentReset();  // forgets the caret and the pass count (tests, shutdown)

// ---- framemodel.cpp: the models of frame content ----
// Every model: user data 'frme', sort group 6, transform 0 the identity.
HGrModel FrameModelQuad(const FrameRectF& rect, Vec2 uvA, Vec2 uvB, HGrMaterial material);
HGrModel FrameModelArtQuad(const FrameRectF& rect, const wchar_t* artFilename, Coord2u artDims, Vec2 srcPos,
                           Vec2 srcSize, uint32_t texOp, uint32_t stageFlags);
HGrModel FrameModelNineGrid(const FrameRectF& rect, const FrameInsets& insets, const wchar_t* artFilename,
                            Coord2u artDims, uint32_t texOp, uint32_t stageFlags);
HGrModel FrameModelOutline(const FrameRectF& rect, uint32_t color, uint32_t pattern);
unsigned FrameModelCacheCount();  // art textures cached by name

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

// ---- framecache.cpp: the command list ----
// Replays the command list, rebuilding what is stale first.
void     FrameCacheDraw(float elapsed);
// Empties the command list (the frames' models changed); the draw list stays.
void     FrameCacheResetCommands();
unsigned FrameCacheCommandCount();
unsigned FrameCacheCommandBuilds();  // times the command list was built

// ---- framecursor.cpp ----
// The cursor in force follows the hover frame: its own cursor, else system
// cursor 0; with no hover frame the current system cursor.
void     FrameCursorFollow(Frame* hover);
void     FrameCursorOnDestroy(Frame* frame);
// The current system cursor (0 to FRAME_CURSORS - 1), chosen by the
// non-client elements.
void     FrameCursorSetSystem(uint32_t cursor);
uint32_t FrameCursorGetSystem();
// The render pass: the hardware cursor sent when it changed; the software
// cursor drawn last.
void     FrameCursorUpdate();
void     FrameCursorDraw();
// The mouse moved (screen fractions); the client area changed size.
void     FrameCursorMouseMoved(float x, float y);
void     FrameCursorClientSize();
const FrameCursorArt* FrameCursorGetActive();
const FrameCursorArt* FrameCursorGetSystemArt(uint32_t cursor);
FrameId  FrameCursorGetOwner();   // the frame whose cursor is in force, 0 for the system cursor
int32_t  FrameCursorGetShowCount();
bool     FrameCursorIsHardware();
HGrModel FrameCursorGetModel();   // the software cursor, null with the hardware cursor

// The graphics side of the cursor (framecursorgr.cpp, installed at
// start-up); builds without the graphics core keep pictureless records.
struct FrameCursorGraphics {
    // At the first frame: false when there is no device to show a cursor on;
    // *arrow is the built-in arrow, *hardware whether the device draws it.
    bool (*start)(HGrTexture* arrow, bool* hardware);
    HGrTexture (*openArt)(const wchar_t* filename);
    // dst's texture becomes a copy of source (a clone when it has none).
    void (*copyArt)(FrameCursorArt* dst, HGrTexture source);
    void (*setHardware)(const FrameCursorArt* art);  // null: no cursor
    HGrModel (*createModel)(const FrameCursorArt* art);
    void (*applyModel)(HGrModel model, FrameCursorArt* art);
    void (*placeModel)(HGrModel model, float x, float y);
    void (*drawModel)(HGrModel model);
};
void FrameCursorSetGraphics(const FrameCursorGraphics* graphics);
// The built-in arrow: 64 DXT1 blocks of 8 bytes, 8 a row (framecursorgr.cpp).
void FrameCursorArrowBlocks(uint8_t blocks[512]);

// ---- framenc.cpp ----
// The non-client steps of the non-client focus frame; element is the hit
// result when the frame is the hit frame, else 0.
void FrameNcButtonDown(Frame* frame, const EventMouse& evt, int32_t element);
void FrameNcMove(Frame* frame, const EventMouse& evt, int32_t element);
void FrameNcButtonUp(Frame* frame, const EventMouse& evt, int32_t element);
// The frame stops being the non-client focus.
void FrameNcLeave(Frame* frame);
// The click and track elements of the frame (0, 0 unless it is the
// non-client focus), for content drawing.
void FrameNcGetElements(const Frame* frame, int32_t* clickElement, int32_t* trackElement);
void FrameNcOnDestroy(Frame* frame);
// After a change of font set: every title is decoded again.
void FrameNcRedecodeTitles();
void FrameNcReset();

// ---- frametip.cpp ----
// The frame under the mouse (null: none, or the mouse went idle).
void    FrameTipHover(Frame* frame);
void    FrameTipOnDestroy(Frame* frame);
FrameId FrameTipGetActive();  // the frame whose tip is meant to show
FrameId FrameTipGetFrame();   // the tip frame, 0 while none is shown
void    FrameTipReset();
