// The markup text language: tags and parameters, the formatting state and
// the layout walk.  See ctlmarkup.h.
#include "engine/controls/ctlmarkup.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/services/tokentable.h"

#include <algorithm>
#include <math.h>
#include <stdarg.h>
#include <string.h>

namespace {

// Turns a string of tags and text into calls that place images and text runs inside a rectangle.
// Markup loops over the string, and each pass handles one tag through ReadTag or one stretch of
// text through Run, both working on the same Walk. Tag parameters go through ConvertParamSeries,
// which fills a record and marks the values it accepted. Open tags are kept on a stack, from which
// Rebuild derives the formatting state before the next item is read. Images narrow the region left
// to text, and ReleaseFloats widens it again. Vertical coordinates grow upwards, so a new line
// lowers the region's top edge.
constexpr uint32_t UNLIMITED = 0xFFFFFFFF;  // a quote without a count

bool IsBlank(wchar_t c) { return c == L' ' || (c >= 0x09 && c <= 0x0D); }

bool IsHex(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }

uint32_t HexValue(wchar_t c) {
    // The caller must have checked the character with IsHex. Setting bit 0x20 folds upper case to
    // lower, so 'F' and 'f' both give 102 - 97 + 10 = 15.
    if (c <= L'9')
        return (uint32_t)(c - L'0');
    return (uint32_t)((c | 0x20) - L'a' + 10);
}

// Formats a diagnostic, cuts it after its first '>' (the context then ends
// with the offending tag) and logs the finished line as it is.
void Diag(const wchar_t* format, ...) {
    wchar_t line[CTL_TEXTML_LOG_CHARS];
    va_list args;
    va_start(args, format);
    StrPrintfV(line, CTL_TEXTML_LOG_CHARS, format, args);
    va_end(args);
    if (wchar_t* close = StrChr(line, L'>'))
        close[1] = 0;
    // The line holds text taken from the markup, so it goes through "%s"; used as the format
    // itself, a percent sign in it would be read as a conversion.
    LogMsg(LOG_WARNING, L"%s", line);
}

// Skips to the next blank, '>' or the end.
const wchar_t* SkipToken(const wchar_t* p) {
    while (*p && *p != L'>' && !IsBlank(*p))
        ++p;
    return p;
}

// A '@' or '$' name: up to a space, '>' or the end, at most 80 units.
const wchar_t* ReadName(const wchar_t* p, wchar_t (&name)[CTL_TEXTML_NAME_CHARS + 1]) {
    unsigned n = 0;
    while (p[n] && p[n] != L' ' && p[n] != L'>') {
        // The limit is tested only when another character follows, so a name of exactly the
        // maximum length still passes and the array's extra element holds its terminator.
        if (n == CTL_TEXTML_NAME_CHARS)
            return nullptr;
        name[n] = p[n];
        ++n;
    }
    name[n] = 0;
    return p + n;
}

// ---- the shared list art ----------------------------------------------------

CtlTextMlArt s_art = {nullptr, {0, 0}, {0, 0}, {0, 0}, {0, 0}};

}  // namespace

const CtlTextMlArt& CtlTextMlGetArt() { return s_art; }

void CtlTextMlReplaceArt(const CtlTextMlArt& art) {
    // The shared art owns its material: the handle it held is closed, but only after the new art
    // is in place, so s_art never names a closed handle.
    HGrMaterial old = s_art.material;
    s_art = art;
    HandleCloseSafe(old);
}

// ---- values -------------------------------------------------------------------

uint32_t CtlTextMl::HoverColorFrom(uint32_t argb) {
    // Alpha is kept and each colour channel is raised by 30, stopping at 255 so that no carry
    // reaches the next channel. For example 0xFF00E6F0 becomes 0xFF1EFFFF: 0 rises to 30, while
    // 230 and 240 are both above 225 and become 255.
    uint32_t out = argb & 0xFF000000;
    for (unsigned shift = 0; shift < 24; shift += 8) {
        const uint32_t c = (argb >> shift) & 0xFF;
        out |= (c > 225 ? 255 : c + 30) << shift;
    }
    return out;
}

// The first character picks the notation: '#' with six hex digits, '@' for a named colour, '$' for
// a text style tag, 0x for hex, otherwise decimal digits. Success returns the position after the
// value; failure returns null and leaves CTL_TEXTML_VALUE_INVALID in the output, which is written
// before anything is parsed.
const wchar_t* CtlTextMl::ConvertParamUnsigned(const wchar_t* text, uint32_t* value, bool warnSeparators) {
    ASSERT(value);
    *value = CTL_TEXTML_VALUE_INVALID;
    if (!text)
        return nullptr;
    const wchar_t* p = text;
    if (*p == L'#') {
        uint32_t rgb = 0;
        // The terminator is not a hex digit, so a string that ends early fails here before
        // anything past its end is read. "#32F00d" gives 0xFF32F00D: the notation has no alpha
        // digits, so the colour is made opaque.
        for (unsigned i = 1; i <= 6; ++i) {
            if (!IsHex(p[i])) {
                Diag(L"CtlTextMl::ConvertParamUnsigned() ERROR: A non-hex character was found in some text that "
                     L"should be a set of six hex digits. Both upper and lower case letters are accepted. Example "
                     L"of a correct number: \"#32F00d\". Context: \"%s\".",
                     text);
                return nullptr;
            }
            rgb = rgb << 4 | HexValue(p[i]);
        }
        *value = 0xFF000000 | rgb;
        return p + 7;
    }
    if (*p == L'@' || *p == L'$') {
        wchar_t name[CTL_TEXTML_NAME_CHARS + 1];
        const wchar_t* end = ReadName(p + 1, name);
        if (!end)
            return nullptr;
        if (*p == L'@') {
            uint32_t color;
            if (!TokenTableFind(TokenTableGet(TOKEN_TABLE_COLOR), name, &color))
                return nullptr;
            *value = color;
        } else {
            if (!name[0])
                return nullptr;
            const int32_t style = FrameFindTextStyleByTag(name);
            if (style < 0)
                return nullptr;
            *value = (uint32_t)style;
        }
        return end;
    }
    if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X')) {
        p += 2;
        uint32_t v = 0;
        unsigned digits = 0;
        // At most eight digits are taken, which is all that 32 bits hold. A ninth digit stays in
        // the text and is seen by whoever parses on from the returned position.
        for (; digits < 8 && IsHex(*p); ++digits, ++p)
            v = v << 4 | HexValue(*p);
        if (!digits)
            return nullptr;
        *value = v;
        return p;
    }
    if (*p >= L'0' && *p <= L'9') {
        // The 64-bit accumulator lets the product be formed before it is clamped: at the limit,
        // 4294967295 * 10 + 9 still fits, so a long number ends at 0xFFFFFFFF instead of wrapping
        // round.
        uint64_t v = 0;
        for (; *p >= L'0' && *p <= L'9'; ++p)
            v = std::min<uint64_t>(v * 10 + (uint64_t)(*p - L'0'), 0xFFFFFFFF);  // saturates
        // The number ends at the separator, so "1,234" yields 1 and the returned position is at
        // the comma. Coordinates pass false for this warning because a comma there divides the
        // dimensions.
        if (warnSeparators && (*p == L',' || *p == L'.'))
            Diag(L"CtlTextMl::ConvertParamUnsigned() WARNING: An unexpected digit separator was found inside of "
                 L"text for an unsigned integer. If this is because of a numerical substitution being made during "
                 L"text decoding, please use \"[nosep]\" to remove these digit serperators. Context: \"%s\".",
                 text);
        *value = (uint32_t)v;
        return p;
    }
    return nullptr;
}

// Reads "(a, b)" with as many unsigned numbers as there are dimensions. For "(200, 100)" the first
// pass stores 200 and steps over the comma, the second skips the blank, stores 100 and leaves the
// loop at the parenthesis.
const wchar_t* CtlTextMl::ConvertParamCoordinateFloat(const wchar_t* text, unsigned dimensions, float* out) {
    if (!ALWAYS_TEXT(text, "coordinateStart") || !ALWAYS(out))
        return nullptr;
    // Zeroes the dimensions from the given one onwards; those parsed before it keep their values.
    // A failure in the second of two leaves the first number followed by 0.
    auto fail = [&](unsigned from) {
        for (unsigned d = from; d < dimensions; ++d)
            out[d] = 0;
        return nullptr;
    };
    if (*text != L'(') {
        Diag(L"CtlTextMl::ConvertParamCoordinateFloat() ERROR: Coordinates must begin with a left parenthesis. "
             L"Example: \"(200, 100)\" Context: \"%s\".",
             text);
        return fail(0);
    }
    const wchar_t* p = text + 1;
    for (unsigned d = 0; d < dimensions; ++d) {
        while (IsBlank(*p))
            ++p;
        if (*p == L')' || *p == L'>' || !*p) {
            Diag(L"CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions were expected, but only %u "
                 L"dimension(s) could be parsed out. Context: \"%s\".",
                 dimensions, d, text);
            return fail(d);
        }
        uint32_t v;
        const wchar_t* next = ConvertParamUnsigned(p, &v, false);
        if (!next)
            return fail(d);
        out[d] = (float)v;
        p = next;
        while (IsBlank(*p))
            ++p;
        // After the last dimension no delimiter is wanted, so the loop is left before the comma
        // test and the closing character is judged below.
        if (d + 1 == dimensions)
            break;
        // A closing character that comes too early is not an error at this point: the next pass
        // meets it and reports how many dimensions were found.
        if (*p == L',') {
            ++p;
        } else if (*p != L')' && *p != L'>' && *p) {
            Diag(L"CtlTextMl::ConvertParamCoordinateFloat() ERROR: A dimension delimeter was expected, but could "
                 L"not be found. Context: \"%s\".",
                 p);
            return fail(d + 1);
        }
    }
    if (*p == L')' || *p == L'>')
        return p + 1;
    if (!*p)
        return p;
    Diag(L"CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions were expected, but the coordinate's end "
         L"was not found after %u dimensions were parsed out. Context: \"%s\".",
         dimensions, dimensions, text);
    return nullptr;
}

// ---- parameter series -----------------------------------------------------------

namespace {

enum ValueKind { KIND_ALIGN, KIND_COLOR, KIND_COORD, KIND_UNSIGNED, KIND_TEXT };

// Indexed by the parameter's code in the attribute token table, which is also its bit number in
// specifiedParams. A colour or unsigned entry needs a case in UnsignedField and a coordinate entry
// one in CoordField, since ConvertParamSeries writes through the returned pointer without testing
// it for null.
const ValueKind s_kinds[CTL_TEXTML_TAG_PARAMS] = {
    KIND_ALIGN,    KIND_COORD, KIND_UNSIGNED, KIND_UNSIGNED, KIND_COLOR,    KIND_COORD,
    KIND_COLOR,    KIND_UNSIGNED, KIND_COORD, KIND_COORD,    KIND_UNSIGNED, KIND_TEXT,
};

// Where each parameter's value goes.
uint32_t* UnsignedField(CtlTextMlParams* params, uint32_t index) {
    switch (index) {
    case 0: return &params->halign;
    case 2: return &params->consumeV;
    case 3: return &params->fileId;
    case 4: return &params->color;
    case 6: return &params->hoverColor;
    case 7: return &params->textFlow;
    case 10: return &params->value;
    default: return nullptr;
    }
}

Vec2* CoordField(CtlTextMlParams* params, uint32_t index) {
    switch (index) {
    case 1: return &params->artSize;
    case 5: return &params->size;
    case 8: return &params->viewPos;
    case 9: return &params->viewSize;
    default: return nullptr;
    }
}

}  // namespace

// Reads name and value pairs up to '>' or the end of the text and returns that position without
// stepping over the '>'. A bad parameter is logged and skipped, so the good ones around it still
// count; null comes back only for null text.
const wchar_t* CtlTextMl::ConvertParamSeries(const wchar_t* text, CtlTextMlParams* params) {
    ASSERT_TEXT(text, "paramSeries");
    if (!ALWAYS(params))
        return text;
    // Only the mask is reset. A field whose bit stays clear holds nothing meaningful, so readers
    // must test the bit before using the value.
    params->specifiedParams = 0;
    if (!text)
        return nullptr;
    const TokenTable* names = TokenTableGet(TOKEN_TABLE_MARKUP_ATTRIB);
    const wchar_t* p = text;
    for (;;) {
        while (IsBlank(*p))
            ++p;
        if (!*p || *p == L'>')
            return p;
        const wchar_t* start = p;
        uint32_t index;
        // The name lookup may move p, so recovery restarts from the saved start. That position is
        // neither blank nor '>' nor the end, so SkipToken always advances and the loop cannot
        // stall.
        if (!TokenTableFindPrefix(names, &p, &index) || index >= CTL_TEXTML_TAG_PARAMS) {
            Diag(L"CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name detected. Context: \"%s\".", start);
            p = SkipToken(start);
            continue;
        }
        const uint32_t bit = 1u << index;
        if (params->specifiedParams & bit) {
            // The value is read next as if it were a parameter name.
            Diag(L"CtlTextMl::ConvertParamSeries() WARNING: Redundant tag parameter found and ignored. Full "
                 L"Context: \"%s\".",
                 text);
            continue;
        }
        const wchar_t* next = nullptr;
        const wchar_t* error = nullptr;
        switch (s_kinds[index]) {
        case KIND_ALIGN: {
            const wchar_t* q = p;
            uint32_t align;
            if (TokenTableFindPrefix(TokenTableGet(TOKEN_TABLE_ALIGN), &q, &align)) {
                params->halign = align;
                next = q;
            } else {
                error = L"CtlTextMl::ConvertParamSeries() ERROR: Unknown alignment name detected. Context: \"%s\".";
            }
            break;
        }
        case KIND_COLOR:
        case KIND_UNSIGNED: {
            uint32_t v;
            next = ConvertParamUnsigned(p, &v, true);
            if (next)
                *UnsignedField(params, index) = v;
            else if (s_kinds[index] == KIND_COLOR)
                error = L"CtlTextMl::ConvertParamSeries() ERROR: Invalid color detected. Context: \"%s\".";
            else
                error = L"CtlTextMl::ConvertParamSeries() ERROR: Invalid unsigned integer detected. Context: \"%s\".";
            break;
        }
        case KIND_COORD: {
            // Parsed into a local first, because a failed coordinate still writes zeros; this way
            // the record is touched only on success.
            float v[2];
            next = ConvertParamCoordinateFloat(p, 2, v);
            if (next)
                *CoordField(params, index) = Vec2{v[0], v[1]};
            else
                error = L"CtlTextMl::ConvertParamSeries() ERROR: Invalid coordinate format detected. Context: \"%s\".";
            break;
        }
        case KIND_TEXT: {
            // Up to the next '>', blanks included; a text parameter ends the series.
            unsigned n = 0;
            while (p[n] && p[n] != L'>' && n < CTL_TEXTML_TEXT_CHARS)
                ++n;
            // The length must stay below the limit to leave room for the terminator. Text that is
            // too long is refused whole, not cut.
            if (n < CTL_TEXTML_TEXT_CHARS) {
                memcpy(params->text, p, n * sizeof(wchar_t));
                params->text[n] = 0;
                next = p + n;
            } else {
                error = L"CtlTextMl::ConvertParamSeries() ERROR: Invalid text param. Context: \"%s\".";
            }
            break;
        }
        }
        if (next) {
            // The bit is set only after the value was accepted, so a parameter that failed may
            // appear again later in the tag and succeed.
            params->specifiedParams |= bit;
            p = next;
        } else {
            Diag(error, start);
            p = SkipToken(start);
        }
    }
}

// ---- the walk -------------------------------------------------------------------

namespace {

// A tag still in force. The parameters are stored with it because Rebuild applies them again each
// time the stack changes.
struct OpenTag {
    uint32_t        id;
    CtlTextMlParams params;
};

// An image that text is running beside. Its rectangle tells ReleaseFloats when the region has
// passed it and which side to give back.
struct Float {
    uint32_t   textFlow;
    FrameRectF rect;
};

// Everything one Markup call changes while it walks the text. It lives on that call's stack and
// holds a reference to the base state, which must outlive it.
struct Walk {
    const CtlTextMlState&  base;
    float                  D;  // the default line height
    FrameRectF             bounds;
    FrameRectF*            outBounds;
    const CtlTextMlImages* images;
    CtlTextMlImageProc     imageProc;
    CtlTextMlSnippetProc   snippetProc;
    void*                  user;

    Walk(const CtlTextMlState& b, float d, const FrameRectF& bo, FrameRectF* out, const CtlTextMlImages* im,
         CtlTextMlImageProc ip, CtlTextMlSnippetProc sp, void* u)
        : base(b), D(d), bounds(bo), outBounds(out), images(im), imageProc(ip), snippetProc(sp), user(u), state(b),
          R(bo) {}

    CtlTextMlState   state;
    // The region still free for text. Its top falls as lines are laid, its sides and bottom close
    // in around images, and ReleaseFloats opens them towards bounds again.
    FrameRectF       R;
    // The text position relative to the region: pen.y is zero or negative, measured from R.y1 down
    // to the top of the current line.
    Vec2             pen = {0, 0};
    // The extent of the item laid in the current pass; Markup empties it before each pass and
    // merges it into outBounds afterwards.
    FrameRectF       E = CTL_TEXTML_EMPTY_RECT;
    float            L = 0;
    // The line step: the line height plus a gap of 2. It must be updated whenever L changes.
    float            S = 0;
    TArray<OpenTag>  stack;
    TArray<Float>    floats;
    // Set when the stack has changed and the state no longer matches it; Markup calls Rebuild
    // before it reads the next item.
    bool             dirty = false;
    // Becomes true with the first text taken and stays so; from then on an image starts below the
    // current line instead of at the region's top.
    bool             laidText = false;
    // Characters still to be read as plain text, in which '<' opens no tag. Zero means normal
    // reading.
    uint32_t         literal = 0;

    float LineHeight(const CtlTextMlState& s) const {
        return s.textStyle == FRAME_TEXT_STYLE_DEFAULT ? D : FrameGetStyleLineHeight(s.textStyle);
    }
    // The next line starts `height` below the current line's top.
    void Down(float height) {
        // With the top at 200, pen.y at -36 and a height of 16, the current line starts at 164 and
        // the next at 200 - (16 + 36) = 148.
        R.y1 -= height - pen.y;
        pen = Vec2{0, 0};
    }
    void Rebuild();
    void ReadTag(const wchar_t*& p);
    bool ReleaseFloats();
    void Image(const CtlTextMlParams& params, const wchar_t* context);
    void Run(const wchar_t*& p, bool* stop);
};

// Starts from the base state and applies the open tags in the order they were opened, so an inner
// tag overrides an outer one. Because nothing is undone step by step, tags may close out of order:
// after <b><u></b> only the underline remains.
void Walk::Rebuild() {
    CtlTextMlState s = base;
    for (const OpenTag& tag : stack) {
        const CtlTextMlParams& t = tag.params;
        const uint32_t has = t.specifiedParams;
        switch (tag.id) {
        case CTL_TEXTML_TAG_A:
            s.inAnchor = 1;
            s.anchorValue = (has & CTL_TEXTML_PARAM_VALUE) ? t.value : CTL_TEXTML_NO_ANCHOR;
            if (has & CTL_TEXTML_PARAM_COLOR) {
                s.anchorColor = t.color;
                // The hover colour is derived from the anchor colour first, so an explicit hover
                // colour, read next, replaces it.
                s.hoverColor = CtlTextMl::HoverColorFrom(t.color);
            }
            if (has & CTL_TEXTML_PARAM_HOVER_COLOR)
                s.hoverColor = t.hoverColor;
            if (has & CTL_TEXTML_PARAM_TEXT)
                StrCopy(s.anchorText, t.text, CTL_TEXTML_TEXT_CHARS);
            else
                s.anchorText[0] = 0;
            break;
        case CTL_TEXTML_TAG_B: s.formatFlags |= CTL_TEXTML_FORMAT_BOLD; break;
        case CTL_TEXTML_TAG_U: s.formatFlags |= CTL_TEXTML_FORMAT_UNDERLINE; break;
        case CTL_TEXTML_TAG_S: s.formatFlags |= CTL_TEXTML_FORMAT_STRIKE; break;
        case CTL_TEXTML_TAG_C: s.textColor = (has & CTL_TEXTML_PARAM_VALUE) ? t.value : 0xFFFFFFFF; break;
        case CTL_TEXTML_TAG_FONT:
            s.textStyle = (has & CTL_TEXTML_PARAM_VALUE) ? (int32_t)t.value : FRAME_TEXT_STYLE_DEFAULT;
            break;
        case CTL_TEXTML_TAG_INDENT:
        case CTL_TEXTML_TAG_LI: ++s.indentLevel; break;
        default: break;
        }
    }
    // Text of a different line height cannot share the current line, so the walk moves down by the
    // old height before L and S take the new one.
    const float newL = LineHeight(s);
    if (newL != L) {
        Down(L);
        L = newL;
        S = L + 2;
    }
    // Only the difference in indent is added, at three default line heights a level, because the
    // left edge may already have been moved by an image. This must come before the assignment
    // below, which overwrites the old level.
    R.x0 += ((float)s.indentLevel - (float)state.indentLevel) * 3 * D;
    state = s;
    dirty = false;
}

// Floats the region has passed leave it; see the header of Markup.
bool Walk::ReleaseFloats() {
    bool removed = false, flowed = false;
    float below = R.y1;  // the lowest bottom of the flowing floats removed
    for (unsigned i = 0; i < floats.Count();) {
        const Float f = floats[i];
        if (f.rect.y0 < R.y0) {
            ++i;
            continue;
        }
        // The last entry fills the gap and i stays where it is, so the moved entry is examined
        // next. The order of the floats carries no meaning.
        floats[i] = floats.Last();
        floats.SetCount(floats.Count() - 1);
        removed = true;
        if (f.textFlow) {
            flowed = true;
            below = std::min(below, f.rect.y0);
            pen.x = 0;
            if (R.x0 > f.rect.x0)
                R.x0 = bounds.x0;
            if (R.x1 < f.rect.x1)
                R.x1 = bounds.x1;
        }
    }
    if (removed)
        R.y0 = bounds.y0;
    // With the top at 100, a line height of 16 and an image bottom at 68, text whose last line is
    // at pen.y -36 goes on at 100 - 54 = 46, already below the image. With no line laid, 100 - 18
    // = 82 would still be beside it, so 68 is taken.
    if (flowed) {
        // Text that filled the side of an image has reached its bottom; text
        // that could not be put beside it (no room) starts below it.
        R.y1 = std::min(R.y1 - (L - pen.y + 2), below);
        pen.y = 0;
    }
    // The highest bottom among the images that remain limits the region, so the next release comes
    // as soon as the shortest of them is passed.
    for (const Float& f : floats)
        R.y0 = std::max(R.y0, f.rect.y0);
    return removed;
}

void Walk::Image(const CtlTextMlParams& in, const wchar_t* context) {
    CtlTextMlParams p = in;
    const uint32_t has = p.specifiedParams;
    if ((has & CTL_TEXTML_PARAM_VIEW_SIZE) && !(has & CTL_TEXTML_PARAM_ART_SIZE))
        Diag(L"CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify a view size without also "
             L"specifying the artwork size. Context: \"%s\".",
             context);
    if ((has & CTL_TEXTML_PARAM_FILE_ID) && (has & CTL_TEXTML_PARAM_VALUE))
        Diag(L"CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify both an image index and a "
             L"file ID. Only one will be used. Context: \"%s\".",
             context);
    HGrMaterial material = nullptr;
    // An image index takes precedence over a file ID when both are given.
    if (has & CTL_TEXTML_PARAM_VALUE) {
        const uint32_t count = images ? images->count : 0;
        if (p.value >= count || !images->materials) {
            Diag(L"CtlTextMl::MarkupTagImage() ERROR: The image index of an image tag is %u, but only %u image "
                 L"filenames have been specified (max image index = %u). Context: \"%s\".",
                 p.value, count, count ? count - 1 : 0, context);
            return;
        }
        material = images->materials[p.value];
    } else if (!(has & CTL_TEXTML_PARAM_FILE_ID)) {
        Diag(L"CtlTextMl::MarkupTagImage() ERROR: Either the image index or file ID of an image tag must be "
             L"specified. Examples: \"img=3\" or \"img fileId=1337\". Context: \"%s\".",
             context);
        return;
    } else {
        // File ID 0 is never looked up and ends in the same error as a file that cannot be found.
        if (p.fileId && images && images->fileImage)
            material = images->fileImage(p.fileId, images->user);
        if (!material) {
            Diag(L"CtlTextMl::MarkupTagImage() ERROR: The image file specified using file ID %u does not exist in "
                 L"this client's archive. Context: \"%s\".",
                 p.fileId, context);
            return;
        }
    }
    if (!(has & CTL_TEXTML_PARAM_SIZE)) {
        Diag(L"CtlTextMl::MarkupTagImage() ERROR: The placement size of an image tag must be specified. Example: "
             L"\"size=(32,32)\" Context: \"%s\".",
             context);
        return;
    }
    if (!(has & CTL_TEXTML_PARAM_HALIGN))
        p.halign = CTL_TEXTML_ALIGN_LEFT;
    if (!(has & CTL_TEXTML_PARAM_ART_SIZE))
        p.artSize = p.size;
    if (!(has & CTL_TEXTML_PARAM_VIEW_POS))
        p.viewPos = Vec2{0, 0};
    if (!(has & CTL_TEXTML_PARAM_VIEW_SIZE))
        p.viewSize = p.size;
    if (!(has & CTL_TEXTML_PARAM_CONSUME_V))
        p.consumeV = 0;
    // The defaults above count as given from here on. Later tests for what the tag itself
    // specified use the mask saved in `has`.
    p.specifiedParams |= CTL_TEXTML_REQUIRED_PARAMS;
    ASSERT_TEXT(CTL_TEXTML_REQUIRED_PARAMS == (p.specifiedParams & CTL_TEXTML_REQUIRED_PARAMS),
                "REQUIRED_TAG_PARAMS == (expandedParams.specifiedParams & REQUIRED_TAG_PARAMS)");
    // Also refuses NaN.
    if (!(p.size.x > 0 && p.size.y > 0 && p.artSize.x > 0 && p.artSize.y > 0 && p.viewSize.x > 0 &&
          p.viewSize.y > 0)) {
        Diag(L"CtlTextMl::MarkupTagImage() ERROR: All size parameters must have dimensions greater than zero. "
             L"Context: \"%s\".",
             context);
        return;
    }
    if (pen.x != 0) {
        pen.x = 0;
        pen.y -= L;
    }
    const float w = p.size.x, h = p.size.y;
    // Positions name the lower-left corner, so the height is subtracted to hang the image from the
    // current top.
    const float y = R.y1 + pen.y - h;
    float x;
    if (p.halign == CTL_TEXTML_ALIGN_CENTER)
        x = (R.x0 + R.x1) / 2 - w / 2;
    else if (p.halign == CTL_TEXTML_ALIGN_RIGHT)
        x = R.x1 - w;
    else
        x = R.x0;
    imageProc(state, material, Vec2{x, y}, p.size, p.artSize, p.viewPos, p.viewSize, user);
    E = FrameRectF{x, y, x + w, y + h};

    // The region the image leaves to the text.
    FrameRectF left = R;
    // Nothing flows beside a centred image: the region left over has no height and text continues
    // below it. To the side of a left or right image a strip as high as the image remains, unless
    // consumeV uses that up too.
    if (p.halign == CTL_TEXTML_ALIGN_CENTER) {
        left.y1 -= h;
        left.y0 = left.y1;
    } else {
        if (p.halign == CTL_TEXTML_ALIGN_RIGHT)
            left.x1 -= w;
        else
            left.x0 += w;
        left.y0 = left.y1 - h;
        if (p.consumeV)
            left.y1 -= h;
    }
    // With no strip left, only the top moves. No float is recorded, because the sides were not
    // narrowed and nothing has to be given back.
    if (!(left.y1 > left.y0)) {
        R.y1 = left.y1;
        return;
    }
    // In a region from x 0 to 300 with its top at 200, a left image of 100 by 50 leaves x 100 to
    // 300 and a bottom of 150. A higher bottom set by an earlier image is kept.
    R.y0 = std::max(R.y0, left.y0);
    R.x0 = left.x0;
    R.x1 = left.x1;
    R.y1 = left.y1;
    // Without the parameter an image counts as flowing, which makes ReleaseFloats restore the
    // width and move the text below it.
    floats.Add(Float{(has & CTL_TEXTML_PARAM_TEXT_FLOW) ? p.textFlow : 1, E});
}

// On entry p is at '<'; on return it is past the '>' or at the end of the text, also for a tag
// that is not known. Markup relies on this to make progress.
void Walk::ReadTag(const wchar_t*& p) {
    const wchar_t* const start = p;
    const wchar_t* q = p;
    uint32_t code;
    bool known = TokenTableFindPrefix(TokenTableGet(TOKEN_TABLE_MARKUP_TAG), &q, &code);
    if (!known) {
        Diag(L"CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"%s\".", start);
        q = start + 1;
        while (*q && *q != L'>')
            ++q;
    }
    CtlTextMlParams params;
    q = CtlTextMl::ConvertParamSeries(q, &params);
    if (*q == L'>')
        ++q;
    p = q;
    if (!known)
        return;

    const uint32_t id = code & ~TOKEN_TAG_CLOSE;
    // Closing is tested before opening and against the whole mask, so a closing code that shares a
    // bit with TOKEN_TAG_OPEN is not taken for an opening one.
    if ((code & TOKEN_TAG_CLOSE) == TOKEN_TAG_CLOSE) {
        // The search runs from the top, so the innermost open tag of that kind is closed. A
        // closing tag without a partner leaves the stack as it was.
        for (unsigned i = stack.Count(); i-- > 0;)
            if (stack[i].id == id) {
                stack.RemoveAt(i);
                break;
            }
        dirty = true;
        return;
    }
    if (code & TOKEN_TAG_OPEN) {
        stack.Add(OpenTag{id, params});
        dirty = true;
        if (id == CTL_TEXTML_TAG_LI) {
            Down(L);
            const CtlTextMlArt& art = CtlTextMlGetArt();
            if (imageProc && art.material) {
                const Vec2 size = (params.specifiedParams & CTL_TEXTML_PARAM_SIZE) ? params.size : art.viewSize;
                // The new indent is not in R.x0 yet, since Rebuild runs later, so its 3 * D is
                // added here. With R.x0 at 0, D at 16 and a bullet 8 wide, x is 0 - 8 - 8 + 48 =
                // 32: the bullet ends at 40, half a line height left of the text edge at 48,
                // before the art's offset.
                const Vec2 pos = {R.x0 - size.x - D / 2 + 3 * D + art.offset.x, R.y1 - size.y + art.offset.y};
                imageProc(state, art.material, pos, size, art.artDims, art.viewPos, art.viewSize, user);
            }
        }
        return;
    }
    switch (id) {
    case CTL_TEXTML_TAG_BR: Down(L); break;
    case CTL_TEXTML_TAG_BRX: Down(FrameRoundToPixel(1.5f * L)); break;
    case CTL_TEXTML_TAG_P: Down(2 * L); break;
    case CTL_TEXTML_TAG_QUOTE:
        literal = (params.specifiedParams & CTL_TEXTML_PARAM_VALUE) ? params.value : UNLIMITED;
        break;
    case CTL_TEXTML_TAG_IMG:
        if (!imageProc)
            break;
        // Moves the top below the line being written, plus the gap of 2, so the image does not
        // cover text already laid.
        if (laidText)
            R.y1 -= L - pen.y + 2;
        pen = Vec2{0, 0};
        Image(params, start);
        break;
    default: break;
    }
}

// Hands the longest possible stretch of plain text to the snippet callback, which reports how much
// of it fitted. The rest stays at p for the next pass, by which time a released image may have
// made more room.
void Walk::Run(const wchar_t*& p, bool* stop) {
    uint32_t count = 0;
    if (literal) {
        while (p[count] && count < literal)
            ++count;
    } else {
        while (p[count] && p[count] != L'<')
            ++count;
    }
    // Whole line steps, rounded up: a whole height gains one more.
    const float h = std::max(0.0f, R.y1 - R.y0);
    // At least one line is always offered, even when the region has no height left: with a step of
    // 18, a height of 0 gives one step and 40 gives three.
    const float steps = floorf(h / S) + 1;
    const FrameRectF rect = {R.x0, R.y1 - steps * S, R.x1, R.y1};
    uint32_t taken = 0;
    snippetProc(state, rect, &pen, &E, count, &taken, p, user);
    ASSERT_TEXT(taken <= count, "outputSnippetCharCount <= idealSnippetCharCount");
    taken = std::min(taken, count);
    bool released = false;
    // An image is let go when less than one more line fits above the region's bottom, or when the
    // callback could not take everything.
    if ((!CtlTextMlRectIsEmpty(E) && E.y0 + L <= R.y0) || taken < count)
        released = ReleaseFloats();
    if (taken) {
        laidText = true;
        // A line break at the end of the taken text lowers the top by one step; the extent grows
        // by the same amount so that outBounds covers that line as well.
        if (p[taken - 1] == L'\n') {
            pen.x = 0;
            R.y1 -= S;
            E.y0 -= S;
        }
    }
    p += taken;
    // A quote without a count is never used up, so the text to the end stays literal. A counted
    // one reaches zero after its last character, and tags are read again.
    if (literal && literal != UNLIMITED)
        literal -= taken;
    // Text the region could not take after a floated image goes on below
    // it; the float list only shrinks, so this ends.
    if (taken < count && (rect.y0 <= bounds.y0 || (!taken && !released)))
        *stop = true;
}

}  // namespace

void CtlTextMl::Markup(const CtlTextMlState& base, float defaultLineHeight, const FrameRectF& bounds,
                       FrameRectF* outBounds, const wchar_t* text, const CtlTextMlImages* images,
                       CtlTextMlImageProc imageProc, CtlTextMlSnippetProc snippetProc, void* user) {
    // Text and the snippet callback are required. The image callback may be null, in which case
    // image tags and list bullets draw nothing.
    if (!ALWAYS(text) || !ALWAYS(snippetProc))
        return;
    Walk w(base, defaultLineHeight, bounds, outBounds, images, imageProc, snippetProc, user);
    w.L = w.LineHeight(base);
    w.S = w.L + 2;
    const wchar_t* p = text;
    bool stop = false;
    while (*p && !stop) {
        w.L = w.LineHeight(w.state);
        w.S = w.L + 2;
        if (w.dirty)
            w.Rebuild();
        w.E = CTL_TEXTML_EMPTY_RECT;
        if (*p == L'<' && !w.literal)
            w.ReadTag(p);
        else
            w.Run(p, &stop);
        if (outBounds && !CtlTextMlRectIsEmpty(w.E)) {
            // The caller's rectangle is read before it is written, so it must be initialised: an
            // empty one is replaced, any other is widened to include the new extent.
            if (CtlTextMlRectIsEmpty(*outBounds)) {
                *outBounds = w.E;
            } else {
                outBounds->x0 = std::min(outBounds->x0, w.E.x0);
                outBounds->y0 = std::min(outBounds->y0, w.E.y0);
                outBounds->x1 = std::max(outBounds->x1, w.E.x1);
                outBounds->y1 = std::max(outBounds->y1, w.E.y1);
            }
        }
    }
}

// ---- helpers for the passes -------------------------------------------------------

void CtlTextMlMeasureRun(FrameId frameId, uint32_t alignment, const CtlTextMlState& state, const FrameRectF& rect,
                         Vec2* pen, FrameRectF* extent, uint32_t ideal, uint32_t* taken, const wchar_t* text,
                         TArray<FrameTextLine>* lines) {
    // Measured into a local so that the caller's extent changes only when some text was consumed
    // and has a size; otherwise the empty extent set by Markup stands.
    FrameRectF bounds = CTL_TEXTML_EMPTY_RECT;
    uint32_t consumed = 0;
    FrameTextParams params = {FRAME_TEXT_PARAM_BOUNDS | FRAME_TEXT_PARAM_CONSUMED | FRAME_TEXT_PARAM_FLOW, &bounds,
                              &consumed, lines, pen};
    if (lines)
        params.flags |= FRAME_TEXT_PARAM_LINES;
    FrameMeasureText(frameId, text, ideal, rect, alignment, state.textStyle, state.formatFlags, &params);
    *taken = std::min(consumed, ideal);
    if (consumed && !CtlTextMlRectIsEmpty(bounds))
        *extent = bounds;
}

void CtlTextMlAppendQuoted(TArray<wchar_t>* markup, const wchar_t* text) {
    if (!ALWAYS(markup) || !ALWAYS(text))
        return;
    // Markup stops at the first null character, so the terminator left by an earlier append is
    // removed before more is added; otherwise the new part would never be read.
    if (!markup->IsEmpty() && !markup->Last())
        markup->SetCount(markup->Count() - 1);
    wchar_t head[24];
    const unsigned length = StrLen(text);
    // The length goes in front so that a '<' inside the text is shown, not read as a tag: "a<b"
    // becomes "<quote=3>a<b". The longest 32-bit count makes 18 characters, which fits the buffer.
    const unsigned headLength = (unsigned)StrPrintf(head, 24, L"<quote=%u>", length);
    markup->AddRange(head, headLength);
    markup->AddRange(text, length);
    markup->Add(0);
}
