// Frame text: numbered text styles, each frame's style, text layout (line
// breaking with the East Asian rules, alignment, pixel snapping, one model
// per line) and the decoding of coded strings for frames.
#include "engine/frame/frameint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/frame/framedrawint.h"

#include "base/rtl/spare.h"
#include "base/rtl/str.h"
#include "engine/frame/frametextbreak.h"
#include "engine/text/textdecode.h"

#include <algorithm>
#include <new>
#include <math.h>
#include <string.h>

namespace {

constexpr uint32_t OPAQUE_WHITE = 0xFFFFFFFF;
constexpr uint32_t LINE_LIMIT_TALL = 1000;        // lines of a rectangle taller than below
constexpr float    TALL_HEIGHT = 4194303.0f;
constexpr uint32_t TEXT_BLOCK_LAYER = 6;

// Indexed by style number. Each record owns its tag, a StrDup copy that FrameDefineTextStyle frees
// on redefinition and FrameTextReset at the end.
TArray<FrameTextStyle> s_styleData;

struct LayoutFont {
    HGrFont  font;
    float    lineHeight;
    uint32_t flags;
};

// The gap between drawn and consumed is what the break swallows. For "ab  cd" with two blanks and
// room for five units, the line draws 2 and consumes 4.
struct BrokenLine {
    uint32_t drawn;
    uint32_t consumed;
    float    width;
};

// Breaks one line off text (remaining code units at most, stopping at a 0)
// for the width w, the first indent units of which are taken.  Nothing
// past the first line feed can be on the line: measuring stops after
// toLineFeed units.
BrokenLine BreakLine(const wchar_t* text, uint32_t remaining, uint32_t toLineFeed, float w, float indent,
                     uint32_t alignment, const LayoutFont& f) {
    BrokenLine out = {0, 0, 0};
    uint32_t n = 0;
    const uint32_t measured = (alignment & FRAME_TEXT_SINGLE_LINE) ? remaining : std::min(remaining, toLineFeed);
    GrFontMeasureText(f.font, text, measured, w - indent, f.lineHeight, f.flags, &n, &out.width);
    // A single line has no break rules: what fits is taken as it stands, without a search for line
    // feeds or word ends.
    if (alignment & FRAME_TEXT_SINGLE_LINE) {
        out.drawn = out.consumed = n;
        return out;
    }
    // s marks the first unit not on the line: where measuring stopped, or an earlier line feed
    // that was counted in n.
    const wchar_t* s = text + n;
    for (uint32_t k = 0; k < n; ++k)
        if (text[k] == 0x0A) {
            s = text + k;
            break;
        }
    // The length is compared before *s is read, because a counted text need not end in a 0.
    if ((uint32_t)(s - text) == remaining || *s == 0) {  // s at the end: the rest fits
        out.drawn = out.consumed = (uint32_t)(s - text);
        return out;
    }
    // A line feed always ends the line, whatever stands before it.
    const bool lineFeed = *s == 0x0A;
    // Walks back from the first unit that did not fit to the nearest permitted break, stopping at
    // the line's start at the latest.
    const wchar_t* p = s;
    while (!lineFeed && !FrameTextBreakAllowed(text, p) && p > text)
        --p;
    const wchar_t* end;
    const wchar_t* next;
    if (lineFeed || FrameTextBreakAllowed(text, p)) {
        // One blank or line feed at the break is swallowed; a unit above 0x20 begins the next
        // line. Blanks before the break stay consumed but are cut from the drawn part, so they do
        // not shift right-aligned or centred text.
        next = *p <= 0x20 ? p + 1 : p;
        end = p;
        while (end > text && end[-1] <= 0x20)
            --end;
    } else if (indent > 0) {
        end = next = text;  // the word moves on to a line of its own
    } else {
        end = next = s;  // a word wider than the line is cut
    }
    out.drawn = (uint32_t)(end - text);
    out.consumed = (uint32_t)(next - text);
    // The first measurement covered n units. A shortened line is measured again, or alignment
    // would use the width of units that are not drawn.
    if (out.drawn != n) {
        out.width = 0;
        uint32_t drawn = 0;
        if (out.drawn)
            GrFontMeasureText(f.font, text, out.drawn, w, f.lineHeight, f.flags, &drawn, &out.width);
        out.drawn = drawn;
    }
    return out;
}

}  // namespace

// Keeps one of the effects that cannot be combined: bold, then outline, then glow.
uint32_t FrameTextEffects(uint32_t f) {
    const uint32_t effects = GR_FONT_BOLD | GR_FONT_OUTLINE | GR_FONT_SHADOW | GR_FONT_GLOW;
    uint32_t set = f & effects;
    // set & (set - 1) clears the lowest bit, so zero means at most one effect is set and the flags
    // pass unchanged.
    if (!(set & (set - 1)))
        return f;
    // Two or more without bold or outline always include the glow.
    uint32_t keep = (set & GR_FONT_BOLD) ? GR_FONT_BOLD : (set & GR_FONT_OUTLINE) ? GR_FONT_OUTLINE : GR_FONT_GLOW;
    return (f & ~effects) | keep;
}

namespace {

// Onto the pixel grid, ties to even; coordinates beyond the rounding's
// range stay as they are.
float Snap(float v, float p) {
    // For example, 3.3 on a grid of 0.5 is 6.6 units, rounds to 7 and comes back as 3.5.
    const float units = v / p;
    return fabsf(units) <= (float)0x1FFFFF ? MathRound(units) * p : v;
}

// Lines stand 2 apart, so n of them need n * (lineHeight + 2) - 2. With a line height of 12, a
// rectangle of 40 gives 42 / 14 = 3; rounding to nearest lets 48 (about 3.57) have a fourth line.
uint32_t LineLimit(float h, float lineHeight) {
    const float lines = (h + 2) / (lineHeight + 2);
    // The negated test also sends NaN here, before it could reach the rounding.
    if (!(lines < (float)0x3FFFFF))
        return 0xFFFFFFFF;  // bounded by the text's length
    return std::max(1u, MathRoundToUnsigned(lines));
}

// Lowest byte first, whatever the machine's byte order: 0xFF102030 gives 30, 20, 10, FF in
// hexadecimal, with alpha last.
void ColorBytes(uint32_t argb, uint8_t out[4]) {
    out[0] = (uint8_t)argb;
    out[1] = (uint8_t)(argb >> 8);
    out[2] = (uint8_t)(argb >> 16);
    out[3] = (uint8_t)(argb >> 24);
}

}  // namespace

// ---- styles -------------------------------------------------------------------

void FrameDefineTextStyle(int32_t style, uint32_t font, uint32_t flags, uint32_t color, const wchar_t* tag) {
    // Alpha 0 is refused because TextLayout reads such a colour as a request for the style's own,
    // which must then be visible.
    if (!ALWAYS_TEXT(color >> 24, "color.a != 0") || !ALWAYS(style >= 0))
        return;
    unsigned old = s_styleData.Count();
    if ((unsigned)style >= old) {
        s_styleData.SetCount((unsigned)style + 1);
        // Styles may be defined out of order: style 5 in an empty table also creates 0 to 4, and
        // lookups can reach those.
        for (unsigned i = old; i < s_styleData.Count(); ++i)
            s_styleData[i] = FrameTextStyle{0, 0, OPAQUE_WHITE, nullptr};
    }
    FrameTextStyle& record = s_styleData[style];
    MemFree(record.tag);
    record = FrameTextStyle{font, flags, color, tag ? StrDup(tag) : nullptr};
}

// When several styles share a tag the lowest number wins. Styles without a tag are passed over,
// and -1 means none matched.
int32_t FrameFindTextStyleByTag(const wchar_t* tag) {
    if (!ALWAYS_TEXT(tag, "textMlFontTag"))
        return -1;
    for (unsigned i = 0; i < s_styleData.Count(); ++i)
        if (s_styleData[i].tag && !StrCmpI(s_styleData[i].tag, tag))
            return (int32_t)i;
    return -1;
}

// Out-of-range numbers are clamped: negative ones give style 0, and with three styles defined 7
// gives style 2. The tag in the returned copy still belongs to the table.
FrameTextStyle FrameTextStyleGet(const Frame* frame, int32_t style) {
    if (style == FRAME_TEXT_STYLE_DEFAULT)
        style = frame ? frame->text.style : 0;
    if (!s_styleData.Count())
        return FrameTextStyle{0, 0, OPAQUE_WHITE, nullptr};
    unsigned index = style < 0 ? 0 : (unsigned)style;
    if (index >= s_styleData.Count())
        index = s_styleData.Count() - 1;
    ASSERT_TEXT(s_styleData[index].color >> 24, "s_styleData[style].color.a != 0");
    return s_styleData[index];
}

void FrameTextReset() {
    for (FrameTextStyle& style : s_styleData)
        MemFree(style.tag);
    s_styleData.Free();
}

// Inherited by copy at creation; FrameSetTextStyle later changes the field of its own frame only.
void FrameTextOnCreate(Frame* frame, const Frame* parent) { frame->text.style = parent ? parent->text.style : 0; }

void FrameSetTextStyle(FrameId frameId, int32_t style) {
    Frame* frame = FrameGetObject(frameId);
    if (!frame)
        return;
    // Stored before the message goes out, so a handler already sees the new style. The number is
    // not checked here, since FrameTextStyleGet clamps it on use.
    frame->text.style = style;
    FrameSendObj(frame, FRAME_MSG_TEXT_STYLE, nullptr, nullptr);
}

// ---- layout -------------------------------------------------------------------

// Lays the text out; returns the number of lines.
static unsigned TextLayout(const Frame* frame, const wchar_t* text, uint32_t count, FrameRectF rect,
                           uint32_t alignment, int32_t style, uint32_t flags, uint32_t color,
                           const FrameTextParams* params, TArray<HGrModel>* models) {
    // The first loop only breaks lines; the second positions them and fills the bounds, flow, line
    // list and models. A result of 0 means no line was laid out, for lack of text, of a usable
    // font or of room.
    ASSERT(text);
    ASSERT_TEXT(params || models, "params || models");
    if (!text)
        return 0;
    static const FrameTextParams s_none = {0, nullptr, nullptr, nullptr, nullptr};
    if (!params)
        params = &s_none;
    ASSERT_TEXT(!(params->flags & FRAME_TEXT_PARAM_BOUNDS) || params->bounds, "params->bounds");
    ASSERT_TEXT(!(params->flags & FRAME_TEXT_PARAM_CONSUMED) || params->consumed, "params->consumed");
    ASSERT_TEXT(!(params->flags & FRAME_TEXT_PARAM_LINES) || params->lines, "params->lines");
    ASSERT_TEXT(!(params->flags & FRAME_TEXT_PARAM_FLOW) || params->flow, "params->flow");
    // A pointer counts only when its flag is set, so from here on null stands for an output that
    // was not asked for.
    FrameRectF* bounds = (params->flags & FRAME_TEXT_PARAM_BOUNDS) ? params->bounds : nullptr;
    uint32_t* consumedOut = (params->flags & FRAME_TEXT_PARAM_CONSUMED) ? params->consumed : nullptr;
    TArray<FrameTextLine>* lineList = (params->flags & FRAME_TEXT_PARAM_LINES) ? params->lines : nullptr;
    Vec2* flow = (params->flags & FRAME_TEXT_PARAM_FLOW) ? params->flow : nullptr;
    // Cleared before the font can fail, so the caller then reads 0 rather than an old count.
    if (consumedOut)
        *consumedOut = 0;

    const FrameTextStyle record = FrameTextStyleGet(frame, style);
    LayoutFont f = {nullptr, 0, 0};
    uint32_t value = 0;
    // The font handle has to be closed on each way out from here.
    FrameFontGet(record.font, &f.font, &f.lineHeight, &value);
    const float L = f.lineHeight;
    ASSERT_TEXT(L != 0, "fontHeight");
    if (!f.font || !(L > 0)) {
        if (f.font)
            HandleClose(f.font);
        return 0;
    }
    f.flags = FrameTextEffects(flags | record.flags | value);
    // Alpha 0 asks for the style's colour; FrameMeasureText and FrameAddTextBlock rely on this.
    if (!(color >> 24))
        color = record.color;
    ASSERT_TEXT(color >> 24, "color.a");

    // flow carries the position from one piece of text to the next: x is the indent of the first
    // line, y the drop from the top edge, negative downward. rect is a copy, so the caller's
    // rectangle keeps its top.
    if (flow)
        rect.y1 = std::max(rect.y0, rect.y1 + flow->y);
    // A rectangle shrunk past nothing (a tiny frame less its insets) lays
    // out as 0 x 0 rather than failing.
    const bool valid = FrameRectIsValid(rect);
    const float w = valid ? rect.x1 - rect.x0 : 0, h = valid ? rect.y1 - rect.y0 : 0;

    uint32_t limit;
    if (alignment & FRAME_TEXT_SINGLE_LINE)
        limit = 1;
    else if (h > TALL_HEIGHT)
        limit = LINE_LIMIT_TALL;
    else
        limit = LineLimit(h, L);

    // Break every line first: the block's height places the first one.
    TArray<BrokenLine> broken;
    // Runs parallel to broken and points into the caller's text.
    TArray<const wchar_t*> starts;
    const wchar_t* p = text;
    uint32_t remaining = count;
    if (count == FRAME_TEXT_TO_END)
        remaining = StrLen(text);
    // The next line feed, found once for all the lines before it.
    const wchar_t* lineFeed = nullptr;  // at or after p: a line feed, or where the text ends
    while (broken.Count() < limit && remaining && *p) {
        if (!lineFeed || lineFeed < p) {
            lineFeed = p;
            for (uint32_t k = 0; k < remaining && *lineFeed && *lineFeed != 0x0A; ++k)
                ++lineFeed;
        }
        // Only the first line shares its row with earlier text. If no word fits there, BreakLine
        // consumes nothing and the next turn retries with the full width.
        const float indent = (flow && broken.IsEmpty()) ? flow->x : 0;
        // The + 1 includes the line feed itself: for "ab", a line feed and "cd", 3 units are
        // measured, 2 drawn and 3 consumed.
        BrokenLine line = BreakLine(p, remaining, (uint32_t)(lineFeed - p) + 1, w, indent, alignment, f);
        // A line that takes nothing (not even one character fits) would
        // repeat for ever: the text stops there.
        if (!line.consumed && !(indent > 0 && broken.IsEmpty()))
            break;
        starts.Add(p);
        broken.Add(line);
        p += line.consumed;
        remaining -= line.consumed;
    }
    const unsigned lines = broken.Count();
    // Swallowed blanks and line feeds count too, so a caller can carry on at this offset when the
    // line limit ended the loop.
    if (consumedOut)
        *consumedOut = (uint32_t)(p - text);
    // Starts inside out so that min and max below close it round the lines. With no lines it stays
    // that way.
    if (bounds)
        *bounds = FrameRectF{rect.x1, rect.y1, rect.x0, rect.y0};

    const float px = FrameGetPixelSize();
    // y grows upward and is the lower edge of a line.
    float y;
    // With a line height of 12 and a pixel of 1, three bottom-aligned lines on y0 = 0 stand at 28,
    // 14 and 0. Two lines centred between 0 and 100 stand at 50 + 13 - 12 = 51 and at 37, so the
    // block covers 37 to 63.
    if (alignment & FRAME_TEXT_BOTTOM)
        y = rect.y0 + (L + 2) * (float)(lines ? lines - 1 : 0);
    else if (alignment & FRAME_TEXT_VCENTER)
        y = (rect.y1 + rect.y0) / 2 + ((float)lines * (L + 2) - 2) / 2 - L;
    else
        y = rect.y1 - L;
    // However many lines there are, the first one's lower edge goes no higher than the rectangle's
    // top.
    y = std::min(y, rect.y1);

    uint8_t colorBytes[4];
    ColorBytes(color, colorBytes);
    for (unsigned i = 0; i < lines; ++i) {
        const float lw = broken[i].width;
        float x;
        // Right is tested first, so it wins when the centre flag is set as well.
        if (alignment & FRAME_TEXT_RIGHT)
            x = rect.x1 - lw;
        else if (alignment & FRAME_TEXT_CENTER)
            x = (rect.x1 + rect.x0) / 2 - lw / 2;
        else
            x = rect.x0;
        if (flow) {
            if (i == 0) {
                // Taken before the indent is added, so the bounds reach back over it.
                if (bounds)
                    bounds->x0 = x;
                // Indent and text are centred together, hence the half: an indent of 20 and a
                // width of 30 between 0 and 100 put the text at 35 + 10 = 45, and both together
                // span 25 to 75.
                x += (alignment & FRAME_TEXT_CENTER) && !(alignment & FRAME_TEXT_RIGHT) ? flow->x / 2 : flow->x;
            } else {
                flow->y -= L + 2 * px;
            }
            // The line's end, measured from the rectangle's left edge. After the last line this is
            // the indent for the next piece of text.
            flow->x = x + lw - rect.x0;
        }
        const float xs = Snap(x, px), ys = Snap(y, px);
        const FrameRectF lineRect = {xs, ys, xs + lw, ys + L};
        if (bounds) {
            bounds->x0 = std::min(bounds->x0, lineRect.x0);
            bounds->y0 = std::min(bounds->y0, lineRect.y0);
            bounds->x1 = std::max(bounds->x1, lineRect.x1);
            bounds->y1 = std::max(bounds->y1, lineRect.y1);
        }
        if (lineList)
            lineList->Add(FrameTextLine{starts[i], broken[i].drawn, broken[i].consumed, lineRect.x0, lineRect.y0,
                                        lineRect.x1, lineRect.y1});
        if (models) {
            const GrFontRect clip = {lineRect.x0, lineRect.y0, lineRect.x1, lineRect.y1};
            // A null model is left out, so there can be fewer models than lines; FrameAddText
            // therefore counts list entries.
            if (HGrModel model = GrFontBuildModel(f.font, starts[i], broken[i].drawn, L, xs, ys, 0, clip, colorBytes,
                                                  f.flags))
                models->Add(model);
        }
        // Steps down from the snapped position, so the next line keeps its distance from where
        // this one really stands.
        y = ys - (L + 2 * px);
    }
    HandleClose(f.font);
    return lines;
}

// The models are only appended to the caller's list; attaching them to the frame is left to
// FrameAddText.
void FrameBuildText(FrameId frameId, const wchar_t* text, uint32_t count, const FrameRectF& rect, uint32_t alignment,
                    int32_t style, uint32_t flags, uint32_t color, const FrameTextParams* params,
                    TArray<HGrModel>* models) {
    ASSERT(frameId);
    ASSERT(text);
    Frame* frame = FrameGetObject(frameId);
    if (!frame || !text)
        return;
    TextLayout(frame, text, count, rect, alignment, style, flags, color, params, models);
}

Vec2 FrameMeasureText(FrameId frameId, const wchar_t* text, uint32_t count, const FrameRectF& rect,
                      uint32_t alignment, int32_t style, uint32_t flags, const FrameTextParams* params) {
    ASSERT(frameId);
    ASSERT(text);
    Frame* frame = FrameGetObject(frameId);
    if (!frame || !text)
        return Vec2{0, 0};
    FrameRectF bounds;
    // Working on a copy leaves the caller's params unchanged, while its other outputs are still
    // reached through the copied pointers.
    FrameTextParams own = params ? *params : FrameTextParams{0, nullptr, nullptr, nullptr, nullptr};
    if (!(own.flags & FRAME_TEXT_PARAM_BOUNDS) || !own.bounds) {
        own.flags |= FRAME_TEXT_PARAM_BOUNDS;
        own.bounds = &bounds;
    }
    // Without a line the bounds are inside out or not written at all, so the size is given as
    // zero.
    if (!TextLayout(frame, text, count, rect, alignment, style, flags, 0, &own, nullptr))
        return Vec2{0, 0};
    return Vec2{own.bounds->x1 - own.bounds->x0, own.bounds->y1 - own.bounds->y0};
}

void FrameAddText(FrameId frameId, const wchar_t* text, uint32_t count, const FrameRectF& rect, uint32_t alignment,
                  int32_t style, uint32_t flags, uint32_t color, const FrameTextParams* params,
                  TArray<HGrModel>* models, uint32_t layer) {
    ASSERT(frameId);
    Frame* frame = FrameGetObject(frameId);
    if (!frame)
        return;
    TArray<HGrModel> temporary;
    TArray<HGrModel>* list = models ? models : &temporary;
    // The caller's list may already hold models: with 3 there and 2 new ones, only entries 3 and 4
    // go to the layer.
    const unsigned first = list->Count();
    TextLayout(frame, text, count, rect, alignment, style, flags, color, params, list);
    const unsigned added = list->Count() - first;
    if (!added)
        return;
    // The layer takes the models over, or its own references when the
    // caller keeps them too.
    if (FrameLookup(frameId) == frame)
        FrameContentAddModels(frame, layer, added, list->Ptr() + first, models != nullptr);
    else if (!models)
        for (HGrModel model : temporary)
            HandleClose(model);
}

// The default style takes the frame's own, and colour 0 then takes that style's colour.
void FrameAddTextBlock(FrameId frameId, const FrameTextBlock* block) {
    if (!ALWAYS(block))
        return;
    FrameAddText(frameId, block->text, block->count, block->rect, block->alignment, FRAME_TEXT_STYLE_DEFAULT,
                 block->flags, 0, block->params, block->models, TEXT_BLOCK_LAYER);
}

int32_t FrameSendTextMsg(FrameId frameId, uint32_t msgId, const wchar_t* text, uint32_t count, const FrameRectF& rect,
                         uint32_t alignment, int32_t style, uint32_t flags, uint32_t color,
                         TArray<HGrModel>* models) {
    if (!ALWAYS(frameId) || !ALWAYS_TEXT(msgId >= FRAME_MSG_EX, "msgId >= FRAME_MSG_EX") || !ALWAYS(text))
        return 0;
    // The payload lives on this call's stack, so its address is good only while the message is
    // being sent.
    const FrameMsgText payload = {text, count, rect, alignment, style, flags, color, models};
    int32_t reply = 0;
    FrameSendMsg(frameId, msgId, &payload, &reply);
    return reply;
}

// ---- decoding -------------------------------------------------------------------

namespace {

// Holds the frame's id, not a pointer, so a reply that comes after the frame is gone simply fails
// the lookup.
struct DecodeRequest {
    CHashLink link;
    FrameId   frameId;
    uint32_t  key;
};

THashTable<DecodeRequest>& Pending() {
    static THashTable<DecodeRequest> s_pending(offsetof(DecodeRequest, link));
    return s_pending;
}

// Frame 2 with key 5 gives 0x0000000200000005 before mixing. Mixed hashes can still collide, so
// lookups compare both fields again.
uint32_t RequestHash(FrameId frameId, uint32_t key) { return HashMix8((uint64_t)frameId << 32 | key); }

// Request records come from a pool: a list's refill asks for hundreds of
// texts at once, and each asked the heap twice.
Spare& RequestPool() {
    static Spare s_pool = {nullptr, nullptr, 0};
    return s_pool;
}

// Built in place in pool memory, so it must end through ForgetRequest, not delete.
DecodeRequest* NewRequest() {
    return new (SpareAlloc(&RequestPool(), sizeof(DecodeRequest), "DecodeRequest")) DecodeRequest;
}

}  // namespace

void FrameTextFreeRequests() {
    // Only with no request pending (every frame gone cancelled its own).
    if (!Pending().IsEmpty())
        return;
    // The pool holds the records' memory; freeing it with one pending would leave the table linked
    // into freed memory.
    SpareFreeAll(&RequestPool());
    SpareInit(&RequestPool());
}

namespace {

// frame is null once the frame is gone. text.decodes follows the frame's pending requests, which
// lets the cancel functions skip their search at zero.
void ForgetRequest(DecodeRequest* request, Frame* frame) {
    request->link.Unlink();
    if (frame && frame->text.decodes)
        --frame->text.decodes;
    request->~DecodeRequest();
    SpareFree(&RequestPool(), request);
}

void Decoded(void* param, const wchar_t* text) {
    auto* request = (DecodeRequest*)param;
    // The id and key are copied out first because ForgetRequest destroys the record.
    const FrameId frameId = request->frameId;
    const FrameMsgTextDecoded msg = {request->key, text};
    // Forgotten before the message is sent, so a handler can request the same key again without
    // meeting this record.
    ForgetRequest(request, FrameLookup(frameId));
    if (Frame* frame = FrameLookup(frameId))
        FrameSendObj(frame, FRAME_MSG_TEXT_DECODED, &msg, nullptr);
}

// While set, it replaces TextDecode, and results come in through FrameTextDeliverDecoded.
FrameDecodeHook s_decodeHook;

}  // namespace

TextDecodeRequest* FrameDecodeText(FrameId frameId, const wchar_t* codedString, uint32_t key) {
    ASSERT_TEXT(codedString, "string");
    Frame* frame = FrameGetObject(frameId);
    if (!frame || !codedString)
        return nullptr;
    const uint32_t hash = RequestHash(frameId, key);
    // A frame has at most one request per key. The older one ends even if the new string is then
    // refused.
    if (DecodeRequest* older =
            Pending().Find(hash, [&](const DecodeRequest* r) { return r->frameId == frameId && r->key == key; })) {
        // Cancelled before the record is freed, because the decoder was given its address as the
        // parameter.
        TextDecodeCancel(Decoded, older);
        ForgetRequest(older, frame);
    }
    // Coded strings mostly come from servers: one that is not valid is
    // refused (and logged) here rather than failing inside the decoder.
    if (!TextValidateCoded(codedString))
        return nullptr;
    // Entered and counted before the hook or decoder runs, so a reply made during that call finds
    // a complete record.
    DecodeRequest* request = NewRequest();
    request->frameId = frameId;
    request->key = key;
    Pending().Add(request, hash);
    ++frame->text.decodes;
    // Null here does not mean refused: the request stays pending until it is delivered or
    // cancelled.
    if (s_decodeHook) {
        s_decodeHook(frameId, codedString, key);
        return nullptr;
    }
    return TextDecode(codedString, Decoded, request);
}

void FrameTextSetDecodeHook(FrameDecodeHook hook) { s_decodeHook = hook; }

// False means nothing was pending for this frame and key, for instance after a cancel or an
// earlier delivery.
bool FrameTextDeliverDecoded(FrameId frameId, uint32_t key, const wchar_t* text) {
    DecodeRequest* request = Pending().Find(RequestHash(frameId, key), [&](const DecodeRequest* r) {
        return r->frameId == frameId && r->key == key;
    });
    if (!request)
        return false;
    Decoded(request, text);
    return true;
}

void FrameCancelTextDecode(FrameId frameId, uint32_t key) {
    Frame* frame = FrameLookup(frameId);
    if (!frame || !frame->text.decodes)
        return;
    if (DecodeRequest* older = Pending().Find(RequestHash(frameId, key), [&](const DecodeRequest* r) {
            return r->frameId == frameId && r->key == key;
        })) {
        TextDecodeCancel(Decoded, older);
        ForgetRequest(older, frame);
    }
}

void FrameTextCancelFrame(Frame* frame) {
    if (!frame->text.decodes)
        return;
    const FrameId frameId = frame->msg.id;
    // The table mixes the requests of different frames; the walk ends early once this frame's
    // count reaches zero.
    for (DecodeRequest* request = Pending().Head(); request && frame->text.decodes;) {
        // Fetched first, since ForgetRequest frees the current record.
        DecodeRequest* next = Pending().Next(request);
        if (request->frameId == frameId) {
            TextDecodeCancel(Decoded, request);
            ForgetRequest(request, frame);
        }
        request = next;
    }
}
