// The frame system's drawing: what a frame shows and how the pointer looks
// over it.
//
// Index: fonts and font sets; text styles, layout and decoding; content
// layers, painting, images, art and colour rectangles, opacity and
// projection; image lists; cursors; non-client elements and titles; tool
// tips.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtree.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodelops.h"

#include <stdint.h>

// ---- Fonts ------------------------------------------------------------------

// Text is drawn in numbered frame fonts.  The user interface registers, for
// every font set (a script family) and scale (a size step), what each font
// index means; the current set and scale pick the fonts in use.  An index
// past the registered ones uses the highest registered one below it, a set
// without scales set 0, and nothing registered at all the built-in font at a
// cell height of 14 pixels.

// One character range of a registered font: first <= ch < termChar.
struct FrameFontRange {
    uint32_t first;
    uint32_t termChar;
};

// value: text flags every text in the font gets (GR_FONT_*); cell size in
// pixels (height not 0); fileCount range files (names as the file layer
// opens them; an empty name skips its range) with one range each, or none
// for a font made from the built-in one.  A font is registered once.
void  FrameRegisterFont(uint32_t fontSet, uint32_t scale, uint32_t fontIndex, uint32_t value, uint32_t cellWidth,
                        uint32_t cellHeight, uint32_t fileCount, const wchar_t* const* fileNames,
                        const FrameFontRange* ranges);
// The scale is a size step above -10; every step below 0 takes a tenth off
// the whole user interface, steps from 0 up size it by their font 0.  A
// scale of -10 or below is refused and the old one kept.
int32_t FrameGetFontScale();
void    FrameSetFontScale(int32_t scale);
int     FrameIsFontScaleAuto();  // 0: the scale is always the one set
float   FrameGetFontScaleFactor();
// Flag bit 0 keeps the current set and fonts; either way the frames hear of
// it through FRAME_MSG_FONT_SET with {fontSet, flag bit 1}.
constexpr uint32_t FRAME_FONT_SET_KEEP = 0x1;
constexpr uint32_t FRAME_FONT_SET_NOTE = 0x2;
void FrameSetFontSet(uint32_t fontSet, uint32_t flags);
struct FrameMsgFontSet {
    uint32_t fontSet;
    uint32_t note;  // flag bit 1 of the call: 0 or 1
};
// Line heights in UI units: of the frame's text style, and of a style.
float FrameGetLineHeight(FrameId frameId);
float FrameGetStyleLineHeight(int32_t style);

// ---- Text -------------------------------------------------------------------

constexpr int32_t  FRAME_TEXT_STYLE_DEFAULT = -1;  // a style argument: the frame's own style
constexpr uint32_t FRAME_TEXT_TO_END = 0xFFFFFFFF;  // a count: up to the terminating 0

// Alignment of a layout.
constexpr uint32_t FRAME_TEXT_CENTER = 0x01;       // each line centred
constexpr uint32_t FRAME_TEXT_RIGHT = 0x02;        // each line right-aligned (wins over centre)
constexpr uint32_t FRAME_TEXT_VCENTER = 0x04;      // the block centred vertically
constexpr uint32_t FRAME_TEXT_BOTTOM = 0x08;       // the block at the bottom (wins over vertical centre)
constexpr uint32_t FRAME_TEXT_SINGLE_LINE = 0x10;  // one line, no word wrap

// One laid-out line.
struct FrameTextLine {
    const wchar_t* start;     // in the caller's text
    uint32_t       drawn;     // code units drawn
    uint32_t       consumed;  // code units consumed, the break and skipped white space included
    float          x0, y0, x1, y1;
};
#if defined(__i386__)
static_assert(sizeof(FrameTextLine) == 28, "line records are 28 bytes in the shipped program");
#endif

// Optional outputs of a layout; each flagged pointer must be set.
constexpr uint32_t FRAME_TEXT_PARAM_BOUNDS = 0x1;    // *bounds: the union of the lines (inverted when none)
constexpr uint32_t FRAME_TEXT_PARAM_CONSUMED = 0x2;  // *consumed: code units consumed by all lines
constexpr uint32_t FRAME_TEXT_PARAM_LINES = 0x4;     // the lines are appended to *lines
constexpr uint32_t FRAME_TEXT_PARAM_FLOW = 0x8;      // text flows on from *flow, which is updated
struct FrameTextParams {
    uint32_t                flags;
    FrameRectF*             bounds;
    uint32_t*               consumed;
    TArray<FrameTextLine>*  lines;
    // The pen of flowing text, relative to the rectangle's left and top:
    // x where the next text goes on, y how far below the top its line is
    // (0 or less).  Start it at 0, 0.
    Vec2*                   flow;
};

// Styles name a font, text flags, a colour (ARGB, alpha not 0) and an
// optional markup tag (copied).  Undefined styles below a defined one are
// font 0, no flags, opaque white.
void    FrameDefineTextStyle(int32_t style, uint32_t font, uint32_t flags, uint32_t color, const wchar_t* tag);
// The first style whose tag matches ignoring ASCII case, else -1.
int32_t FrameFindTextStyleByTag(const wchar_t* tag);
// The frame's style (new frames take their parent's); sends FRAME_MSG_TEXT_STYLE.
void    FrameSetTextStyle(FrameId frameId, int32_t style);

// Layout: the text is broken into lines inside rect (word wrap with the East
// Asian line-breaking rules), aligned, snapped to whole pixels and built
// into one model per line.  style may be FRAME_TEXT_STYLE_DEFAULT; a colour
// with alpha 0 is the style's; flags add to the style's and the font's.  A
// text that does not fit stops at the last line that does (see consumed).
// The models built are appended to *models; the caller owns them.
void FrameBuildText(FrameId frameId, const wchar_t* text, uint32_t count, const FrameRectF& rect, uint32_t alignment,
                    int32_t style, uint32_t flags, uint32_t color, const FrameTextParams* params,
                    TArray<HGrModel>* models);
// The same, the models going to the frame's content layer (and, duplicated,
// to *models when given).  Only while the frame paints that layer.
void FrameAddText(FrameId frameId, const wchar_t* text, uint32_t count, const FrameRectF& rect, uint32_t alignment,
                  int32_t style, uint32_t flags, uint32_t color, const FrameTextParams* params,
                  TArray<HGrModel>* models, uint32_t layer);
// FrameAddText in the frame's style and colour on the text layer (6).
struct FrameTextBlock {
    const wchar_t*         text;
    uint32_t               count;
    FrameRectF             rect;
    uint32_t               alignment;
    uint32_t               flags;
    uint32_t               reserved;
    const FrameTextParams* params;
    TArray<HGrModel>*      models;
};
void FrameAddTextBlock(FrameId frameId, const FrameTextBlock* block);
// The size of the laid-out text (0, 0 when no line was laid out).
Vec2 FrameMeasureText(FrameId frameId, const wchar_t* text, uint32_t count, const FrameRectF& rect,
                      uint32_t alignment, int32_t style, uint32_t flags, const FrameTextParams* params);

// A text message (msgId at least FRAME_MSG_EX) with a FrameMsgText payload;
// returns the reply (preset to 0).
struct FrameMsgText {
    const wchar_t*    text;
    uint32_t          count;
    FrameRectF        rect;
    uint32_t          alignment;
    int32_t           style;
    uint32_t          flags;
    uint32_t          color;
    TArray<HGrModel>* models;
};
int32_t FrameSendTextMsg(FrameId frameId, uint32_t msgId, const wchar_t* text, uint32_t count, const FrameRectF& rect,
                         uint32_t alignment, int32_t style, uint32_t flags, uint32_t color,
                         TArray<HGrModel>* models);

// Decodes a coded string for the frame: FRAME_MSG_TEXT_DECODED with
// {key, text} arrives once the text is ready (possibly before the call
// returns).  A newer request of the same frame and key replaces an older
// one; a destroyed frame gets nothing.  A coded string that is not valid
// (TextValidateCoded) is refused with a log line and null, the older
// request cancelled all the same.  The result is the text module's request
// (callers may ignore it).
struct TextDecodeRequest;
TextDecodeRequest* FrameDecodeText(FrameId frameId, const wchar_t* codedString, uint32_t key);
// Cancels the frame's pending request of that key, if any.
void FrameCancelTextDecode(FrameId frameId, uint32_t key);
struct FrameMsgTextDecoded {
    uint32_t       key;
    const wchar_t* text;  // valid during the message only
};

// ---- Content layers -------------------------------------------------------

// A frame shows retained models in ten layers, rebuilt only when invalid:
// the render pass sends FRAME_MSG_PAINT (FramePaintParam) for the invalid
// layers and the procedure adds models with the calls below, only to those
// layers and only during that paint.
constexpr unsigned FRAME_CONTENT_LAYERS = 10;
constexpr unsigned FRAME_LAYER_BACKGROUND = 0;  // the backdrop and the background element
constexpr unsigned FRAME_LAYER_TEXT = 6;        // FrameAddTextBlock
constexpr unsigned FRAME_LAYER_CARET = 7;       // shown on the focus frame only, blinking
constexpr unsigned FRAME_LAYER_TOP = 9;         // above the client content
// Layer masks: bit n for layer n.
constexpr uint32_t FRAME_LAYERS_ALL = 0xFFFFFFFFu;
constexpr uint32_t FRAME_LAYERS_OUTER = 0x20F;   // 0-3 and 9: clipped to the parent's clip rectangle
constexpr uint32_t FRAME_LAYERS_CLIENT = 0x1F0;  // 4-8: clipped to the frame's own clip rectangle

// Element kinds of FRAME_MSG_DRAW_ELEMENT; the others belong to the procedures.
constexpr uint32_t FRAME_ELEMENT_BACKGROUND = 0;

// FRAME_MSG_PAINT.  Rectangles are local: relative to the client origin.
struct FramePaintParam {
    uint32_t   layerFlags;  // the layers being rebuilt
    float      width, height;
    FrameRectF client;      // 0, 0, width, height
    FrameRectF frame;       // reaches past the client by the insets
};

// FRAME_MSG_DRAW_ELEMENT.  With `model` the procedure hands the built model
// back there (one reference for the caller) as well as adding it to the layer.
struct FrameElementParam {
    uint32_t   kind;
    uint32_t   state;
    FrameRectF rect;
    uint32_t   layer;
    HGrModel*  model;
};

// FRAME_MSG_CACHE_DRAW to FRAME_STYLE_VIEW frames: the elapsed render time and
// the current viewport in screen fractions.
struct FrameMsgCacheDraw {
    float elapsed;
    float left, bottom, right, top;
};

// Opacity fades.
constexpr uint32_t FRAME_FADE_DESTROY = 0x1;      // destroy the frame one pass after the end
constexpr uint32_t FRAME_FADE_FOCUS = 0x2;        // give it the focus at the end
constexpr uint32_t FRAME_FADE_FROM_SOURCE = 0x4;  // restart at the source opacity

HANDLE_DECLARE(HFrameImageList);

// Every adding call: a layer of FRAME_CONTENT_LAYERS or more asserts and adds
// nothing.  Without `out` the layer owns the new model; with it the caller
// also gets a reference (in *out and as the result) and must close it.
HGrModel FrameAddImage(FrameId frameId, const FrameRectF& rect, HFrameImageList list, uint32_t index, unsigned layer,
                       HGrModel* out);
HGrModel FrameAddTexture(FrameId frameId, const FrameRectF& rect, HGrMaterial material, Vec2 texSize,
                         Vec2 texOrigin, unsigned layer, HGrModel* out);
// A region of an art file (power-of-two sides, at least as wide as high);
// an empty rectangle adds nothing.
HGrModel FrameAddArt(FrameId frameId, const FrameRectF& rect, const wchar_t* artFilename, Coord2u artDims,
                     Vec2 srcPos, Vec2 srcSize, uint32_t texOp, uint32_t stageFlags, unsigned layer, HGrModel* out);
// A border of nine cells: corners keep their size, edges and centre stretch.
HGrModel FrameAddArtNineGrid(FrameId frameId, const FrameRectF& rect, const FrameInsets& insets,
                             const wchar_t* artFilename, Coord2u artDims, uint32_t texOp, uint32_t stageFlags,
                             unsigned layer, HGrModel* out);
HGrModel FrameAddArtNineGridEven(FrameId frameId, const FrameRectF& rect, const wchar_t* artFilename,
                                 Coord2u artDims, uint32_t texOp, uint32_t stageFlags, unsigned layer,
                                 HGrModel* out);
// An outline on whole pixels; bit x of the pattern colours every 32-unit
// stretch's x-th unit.
struct FrameColorRect {
    FrameId    frameId;
    FrameRectF rect;
    uint32_t   color;    // ARGB
    uint32_t   pattern;  // 0xFFFFFFFF: solid
    unsigned   layer;
    HGrModel*  out;
};
HGrModel FrameAddColorRect(const FrameColorRect& colorRect);
// A rectangle filled with one colour (ARGB, its alpha blending), on whole
// pixels; an empty rectangle adds nothing.
HGrModel FrameAddColorQuad(FrameId frameId, const FrameRectF& rect, uint32_t color, unsigned layer, HGrModel* out);
// Adds references to the caller's models.
void     FrameAddModels(FrameId frameId, uint32_t count, const HGrModel* models, unsigned layer);
// FRAME_MSG_DRAW_ELEMENT to the frame; the procedure's answer.
int32_t  FrameDrawElement(FrameId frameId, uint32_t kind, uint32_t state, const FrameRectF& rect, unsigned layer,
                          HGrModel* out);
void     FrameClearContent(FrameId frameId);                         // every layer is rebuilt
void     FrameClearContentLayers(FrameId frameId, uint32_t layerFlags);

// Opacity: the frame's own (0..1) times its ancestors' up to the nearest
// popup or overlay.  With FRAME_STATE_OWN_OPACITY the frame gets
// FRAME_MSG_OPACITY (payload: const float* effective) instead of alpha on
// its models.  A frame at 0 counts as hidden.
void     FrameFadeOpacity(FrameId frameId, float sourceOpacity, float targetOpacity, float seconds, uint32_t flags);
float    FrameGetOpacity(FrameId frameId);
void     FrameSetOpacity(FrameId frameId, float opacity);
void     FrameSetOwnOpacity(FrameId frameId, int flag);

// A perspective projection over the frame's clip rectangle for 3D models the
// frame builds afterwards (type: 0 diagonal, 1 horizontal, 2 vertical).
void     FrameSetProjection(FrameId frameId, float fov, float zFar, uint32_t perspectiveType);
// Forgets the art textures cached by file name (models keep theirs).
void     FrameReleaseModelCache();

// ---- Image lists ----------------------------------------------------------

// Many images of one size packed into page textures (up to two layers, each
// image's second layer an overlay combined by the page material).  Image
// sides are 1 to 512 pixels.
constexpr unsigned FRAME_IMAGE_LIST_LAYERS = 2;
constexpr unsigned FRAME_IMAGE_MAX_SIDE = 512;

HFrameImageList FrameImageListCreateFromArt(GrFormat format, uint32_t texOp, uint32_t flags, Coord2u imgDims,
                                            Coord2u artDims, const wchar_t* artFilename, uint32_t imageCount);
HFrameImageList FrameImageListCreate(GrFormat format, uint32_t texOp, uint32_t flags, Coord2u imgDims);
void     FrameImageListPushLayer(HFrameImageList list, GrFormat format, uint32_t texOp, uint32_t flags);
uint32_t FrameImageListAllocIndex(HFrameImageList list);
void     FrameImageListFreeIndex(HFrameImageList list, uint32_t index);
Vec2     FrameImageListGetImageDims(HFrameImageList list);
// The page's material (a new handle the caller closes) and the image's
// rectangle in the page's texture coordinates, inset by half a texel.
HGrMaterial FrameImageListGetImage(HFrameImageList list, uint32_t index, Vec2* texDims, Vec2* texPos);
// A texture of just that image, its layers combined.
HGrTexture FrameImageListCreateImageTexture(HFrameImageList list, uint32_t index, Vec2* texDims, Vec2* texPos);
// mode bit 1: layer 1 instead of 0; bit 0 goes to the blit.
void     FrameImageListSetImage(HFrameImageList list, uint32_t index, HGrTexture source, Coord2u sourcePos,
                                uint32_t bltFlags, uint32_t mode);
void     FrameImageListSetImageAt(HFrameImageList list, uint32_t index, Coord2u offset, HGrTexture source,
                                  const ImgBltRect& sourceRect, uint32_t bltFlags, uint32_t mode);
void     FrameImageListCopyImage(HFrameImageList dstList, uint32_t dstIndex, HFrameImageList srcList,
                                 uint32_t srcIndex, uint32_t mode);
void     FrameImageListSetParams(HFrameImageList list, uint32_t sortBits, uint32_t flags);

// ---- Cursors ------------------------------------------------------------------

// System cursors: 0 the arrow, 1 a second pointer, 2 to 5 the resize cursors
// (2 left-right, 3 up-down, 4 and 5 the diagonals).
constexpr uint32_t FRAME_CURSORS = 6;

// The hotspot is in pixels from the picture's top-left pixel.
void FrameSetSysCursorArt(uint32_t cursor, const wchar_t* filename, int32_t hotspotX, int32_t hotspotY);
// The frame's own cursor: a copy of a system cursor, or a picture (a new own
// cursor starts as system cursor 0; the hotspot stays).
void FrameSetCursor(FrameId frameId, uint32_t cursor);
void FrameSetCursorArt(FrameId frameId, const wchar_t* filename);
void FrameSetCursorTexture(FrameId frameId, HGrTexture texture);
// The picture and hotspot, put in force at once.
void FrameSetCursorArtHotspot(FrameId frameId, const wchar_t* filename, int32_t hotspotX, int32_t hotspotY);
void FrameClearCursor(FrameId frameId);
// A counter: shown while it is 0 or more; show non-zero adds 1, 0 takes 1.
void FrameShowCursor(int show);

// While private entries (payment or account data) are on the screen no
// picture of it is taken: neither a screenshot nor the playback's capture
// of every frame.  Counted: each hold has its release.
void FrameCaptureHold(int hold);
bool FrameIsCaptureHeld();
int  FrameIsCursorShown();

// ---- Non-client elements --------------------------------------------------------

// Hit-test results (FRAME_MSG_HIT_TEST) that name the non-client elements.
constexpr int32_t FRAME_NC_NONE = 0;
constexpr int32_t FRAME_NC_CLIENT = 1;
constexpr int32_t FRAME_NC_CLOSE = 2;
constexpr int32_t FRAME_NC_TOP_LEFT = 4;
constexpr int32_t FRAME_NC_TOP_RIGHT = 5;
constexpr int32_t FRAME_NC_BOTTOM_RIGHT = 6;
constexpr int32_t FRAME_NC_BOTTOM_LEFT = 7;
constexpr int32_t FRAME_NC_TOP = 8;
constexpr int32_t FRAME_NC_RIGHT = 9;
constexpr int32_t FRAME_NC_BOTTOM = 10;
constexpr int32_t FRAME_NC_LEFT = 11;
constexpr int32_t FRAME_NC_TITLE = 12;

// FRAME_MSG_NC_STATE: the pressed (click) and the hovered or dragged (track)
// element changed; bit n of `changed` for every old and new element n below
// 32 that changed.
struct FrameMsgNcState {
    uint32_t flags;  // the mouse event's flags word
    uint32_t changed;
    int32_t  click;
    int32_t  track;
};

// Titles and hot-key texts arrive coded and are decoded by the text module;
// until then, and without one, the getters answer "".  Setting one cancels
// the frame's pending decode of the same kind.
void FrameSetTitle(FrameId frameId, const wchar_t* encodedTitle);
void FrameSetHotkeyText(FrameId frameId, const wchar_t* encodedHotkey);
const wchar_t* FrameGetTitleText(FrameId frameId);
// The title as it was set (coded), "" without one.
const wchar_t* FrameGetTitleCoded(FrameId frameId);
const wchar_t* FrameGetHotkeyText(FrameId frameId);

// ---- Tool tips --------------------------------------------------------------------

// Anchor flags (the owner's point) and alignment flags (the tip's point that
// goes there): bottom, left, right, top; neither of a pair: the centre.
constexpr uint32_t FRAME_TIP_BOTTOM = 0x1;
constexpr uint32_t FRAME_TIP_LEFT = 0x2;
constexpr uint32_t FRAME_TIP_RIGHT = 0x4;
constexpr uint32_t FRAME_TIP_TOP = 0x8;

// The tip frame (child -1 of the root, a popup transparent to the mouse) is
// created with proc and createParam when the frame comes under the mouse.
// With createBytes the parameter's bytes are copied and the tip gets a
// pointer to the copy.  By default the tip's lower-left corner sits on the
// owner's upper-right corner.
void FrameSetTip(FrameId frameId, uint32_t tipStyles, FrameProc proc, uintptr_t createParam, uint32_t createBytes);
void FrameSetTipPlacement(FrameId frameId, uint32_t anchorFlags, uint32_t alignFlags, Vec2 offset);
int  FrameHasTip(FrameId frameId);
// The placement stays.
void FrameClearTip(FrameId frameId);
