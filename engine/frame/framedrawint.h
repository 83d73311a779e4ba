// Fonts, text styles, content, frame models, the command list, cursors,
// non-client elements and tips inside the frame system.
#pragma once

#include "engine/frame/frameint.h"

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
// The decode requests' pool back to the heap, once none is pending.
void     FrameTextFreeRequests();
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
HGrModel FrameModelSolid(const FrameRectF& rect, uint32_t color);
unsigned FrameModelCacheCount();  // art textures cached by name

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
