// The markup text language and its layout walk.
//
// Markup texts are decoded strings with a small tag language: line and
// paragraph breaks, indentation, list items, colours, text styles, bold,
// underline and strike-through runs, inline images, anchors and literal
// quoting.  The walk reads a text once and hands every plain-text run and
// every image to callbacks; it draws nothing itself, so painting, laying out
// child frames, measuring and collecting anchors are four callbacks over one
// walk.
//
// Texts are untrusted (they carry server words and other players' names):
// every language error is logged at LOG_WARNING with the offending text
// passed as an argument, never as a format, and parsing goes on.  A walk
// never reads past the text's terminator and ends after at most one step per
// character, tag and floated image.  Player text placed into markup goes
// through CtlTextMlAppendQuoted so it is shown as it is.
//
// The walk keeps its state on the stack: walks may nest.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/frame/frtree.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frdraw.h"
#include "engine/gr/grmat.h"

#include <stdint.h>

constexpr unsigned CTL_TEXTML_TEXT_CHARS = 128;      // anchor texts and "text=" values, terminator included
constexpr unsigned CTL_TEXTML_LOG_CHARS = 1024;      // one diagnostic line, terminator included
constexpr unsigned CTL_TEXTML_NAME_CHARS = 80;       // '@' colour and '$' style names
constexpr unsigned CTL_TEXTML_TAG_PARAMS = 12;
constexpr uint32_t CTL_TEXTML_NO_ANCHOR = 0xFFFFFFFF;
constexpr uint32_t CTL_TEXTML_VALUE_INVALID = 0xFFFFFFFF;

// Tag ids (the token table's codes without the pair bits).
enum : uint32_t {
    CTL_TEXTML_TAG_BR = 0,
    CTL_TEXTML_TAG_BRX = 1,
    CTL_TEXTML_TAG_IMG = 2,
    CTL_TEXTML_TAG_P = 3,
    CTL_TEXTML_TAG_QUOTE = 4,
    CTL_TEXTML_TAG_A = 5,
    CTL_TEXTML_TAG_B = 6,
    CTL_TEXTML_TAG_C = 7,
    CTL_TEXTML_TAG_FONT = 8,
    CTL_TEXTML_TAG_INDENT = 9,
    CTL_TEXTML_TAG_LI = 10,
    CTL_TEXTML_TAG_U = 11,
    CTL_TEXTML_TAG_S = 12,
};

// Parameter bits of specifiedParams (bit n: parameter n of the table).
enum : uint32_t {
    CTL_TEXTML_PARAM_HALIGN = 1u << 0,
    CTL_TEXTML_PARAM_ART_SIZE = 1u << 1,
    CTL_TEXTML_PARAM_CONSUME_V = 1u << 2,
    CTL_TEXTML_PARAM_FILE_ID = 1u << 3,
    CTL_TEXTML_PARAM_COLOR = 1u << 4,
    CTL_TEXTML_PARAM_SIZE = 1u << 5,
    CTL_TEXTML_PARAM_HOVER_COLOR = 1u << 6,
    CTL_TEXTML_PARAM_TEXT_FLOW = 1u << 7,
    CTL_TEXTML_PARAM_VIEW_POS = 1u << 8,
    CTL_TEXTML_PARAM_VIEW_SIZE = 1u << 9,
    CTL_TEXTML_PARAM_VALUE = 1u << 10,
    CTL_TEXTML_PARAM_TEXT = 1u << 11,
    CTL_TEXTML_REQUIRED_PARAMS =
        CTL_TEXTML_PARAM_HALIGN | CTL_TEXTML_PARAM_ART_SIZE | CTL_TEXTML_PARAM_VIEW_POS | CTL_TEXTML_PARAM_VIEW_SIZE,
};

// Image alignment names.
enum : uint32_t {
    CTL_TEXTML_ALIGN_CENTER = 1,
    CTL_TEXTML_ALIGN_LEFT = 2,
    CTL_TEXTML_ALIGN_RIGHT = 3,
};

// Format flags the tags add (handed to the frame text layout).
constexpr uint32_t CTL_TEXTML_FORMAT_BOLD = 0x1;
constexpr uint32_t CTL_TEXTML_FORMAT_STRIKE = 0x80;
constexpr uint32_t CTL_TEXTML_FORMAT_UNDERLINE = 0x100;

// The parameters of one tag.
struct CtlTextMlParams {
    uint32_t specifiedParams;
    Vec2     artSize;
    uint32_t halign;
    uint32_t consumeV;
    uint32_t fileId;
    uint32_t textFlow;
    uint32_t color;
    Vec2     size;
    uint32_t hoverColor;
    Vec2     viewPos;
    Vec2     viewSize;
    uint32_t value;  // the tag's own value ("=")
    wchar_t  text[CTL_TEXTML_TEXT_CHARS];
};

// The formatting in force: the caller's base state with every open tag applied.
struct CtlTextMlState {
    uint32_t anchorValue;  // CTL_TEXTML_NO_ANCHOR: none
    uint32_t anchorColor;  // ARGB
    uint32_t anchorFlags;  // format flags of anchor buttons
    uint32_t hoverColor;   // ARGB
    uint32_t textColor;    // ARGB; alpha 0: the text style's own colour
    uint32_t formatFlags;
    int32_t  textStyle;    // -1: the frame's default
    uint32_t indentLevel;
    uint32_t inAnchor;
    wchar_t  anchorText[CTL_TEXTML_TEXT_CHARS];
};

// Shows an image at pos (its lower-left corner) with a placement size; the
// texture rectangle is viewPos and viewSize inside an artwork of artSize.
// The material is borrowed: a callback that keeps it duplicates it.
typedef void (*CtlTextMlImageProc)(const CtlTextMlState& state, HGrMaterial material, Vec2 pos, Vec2 size,
                                   Vec2 artSize, Vec2 viewPos, Vec2 viewSize, void* user);

// Lays out `ideal` units of plain text (not terminated there) inside rect,
// starting at the pen (relative to rect's left and top, y at most 0).  The
// callback reports the units it took in *taken (at most ideal), moves the
// pen to where the text ended and sets *extent to the rectangle it covered
// (left empty, as the walk passes it, when nothing was laid out).
typedef void (*CtlTextMlSnippetProc)(const CtlTextMlState& state, const FrameRectF& rect, Vec2* pen,
                                     FrameRectF* extent, uint32_t ideal, uint32_t* taken, const wchar_t* text,
                                     void* user);

// The images a text can show: "<img=i" takes entry i of the list, "<img
// fileId=n" asks fileImage for archive file n (a material the caller keeps,
// or null when none can be made).
struct CtlTextMlImages {
    const HGrMaterial* materials;
    uint32_t           count;
    HGrMaterial        (*fileImage)(uint32_t fileId, void* user);
    void*              user;
};

// The empty rectangle of extents and out-bounds: inverted.
constexpr FrameRectF CTL_TEXTML_EMPTY_RECT = {0, 0, -1, -1};
inline bool CtlTextMlRectIsEmpty(const FrameRectF& r) { return r.x0 > r.x1 || r.y0 > r.y1; }

namespace CtlTextMl {

// One walk over a decoded text.  bounds is the area in the frame's
// coordinates (y up); outBounds, when given and not empty, is widened by
// every run and image laid out.  defaultLineHeight stands for text style -1.
// Without an image callback no image or list bullet is placed.
void Markup(const CtlTextMlState& base, float defaultLineHeight, const FrameRectF& bounds, FrameRectF* outBounds,
            const wchar_t* text, const CtlTextMlImages* images, CtlTextMlImageProc imageProc,
            CtlTextMlSnippetProc snippetProc, void* user);

// Reads a tag's parameters from text (after the tag name); returns the
// position of the closing '>' or of the terminator.
const wchar_t* ConvertParamSeries(const wchar_t* text, CtlTextMlParams* params);
// One unsigned value ("#RRGGBB", "@ColourName", "$StyleTag", "0x..." or
// decimal); the position after it, or null (value CTL_TEXTML_VALUE_INVALID).
const wchar_t* ConvertParamUnsigned(const wchar_t* text, uint32_t* value, bool warnSeparators);
// "(a, b, ...)" of `dimensions` unsigned values; the position after it, or
// null with the missing dimensions zeroed.
const wchar_t* ConvertParamCoordinateFloat(const wchar_t* text, unsigned dimensions, float* out);

// The state of a base state with a tag's parameters applied (the colour an
// anchor's hover colour takes: every channel raised by 30, capped at 255).
uint32_t HoverColorFrom(uint32_t argb);

}  // namespace CtlTextMl

// Lays a run out with the frame text layout, as the markup control's measure
// pass does: format flags and text style from the state, the layout's
// alignment flags as given.  With lines, the laid-out lines are appended.
void CtlTextMlMeasureRun(FrameId frameId, uint32_t alignment, const CtlTextMlState& state, const FrameRectF& rect,
                         Vec2* pen, FrameRectF* extent, uint32_t ideal, uint32_t* taken, const wchar_t* text,
                         TArray<FrameTextLine>* lines);

// Appends text to a markup text (an array keeping its terminator as the last
// element, or empty) so that it shows as it is: no tag inside it is read.
void CtlTextMlAppendQuoted(TArray<wchar_t>* markup, const wchar_t* text);

// The list-item bullet shared by every markup text: an art file's region.
// A null file name releases it (at shutdown); setting it again releases the
// previous material first.
void CtlTextMlSetArt(const wchar_t* artFilename, Vec2 artDims, Vec2 viewPos, Vec2 viewSize, Vec2 offset);
// A one-layer material of an image file (a path or an archive file id's
// path); the caller closes it.
HGrMaterial CtlTextMlLoadImage(const wchar_t* filename);

// The bullet as the walk uses it (material null while no art is set).
struct CtlTextMlArt {
    HGrMaterial material;
    Vec2        artDims;
    Vec2        viewPos;
    Vec2        viewSize;
    Vec2        offset;
};
const CtlTextMlArt& CtlTextMlGetArt();
// Takes over the material (closing the previous one).
void CtlTextMlReplaceArt(const CtlTextMlArt& art);
