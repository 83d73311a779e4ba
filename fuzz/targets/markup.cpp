// The markup walk over arbitrary decoded text, as descriptions and dialogue
// with server words and other players' names reach it, measured as the
// markup control measures (the host's fixed-width font) with an image
// callback that shows nothing.  The input: a 6-byte header (the area's width
// and height in steps of 4 units; the font's cell height and width; flags:
// bit 0 lays runs out as single lines, bit 1 places images, bit 2 defines
// a text style "Title" in a taller font; the image list's length) and then
// the text as UTF-16LE code units, held in a buffer that ends at its
// terminator.  Every run handed out must lie within the text, and the walk
// must end within one step per code unit.
#include "base/rtl/err.h"
#include "engine/controls/ctlmarkup.h"
#include "engine/frame/frameint.h"
#include "engine/frame/framedrawint.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

struct FuzzWalk {
    FrameId        frameId;
    uint32_t       alignment;
    const wchar_t* text;
    uint32_t       length;
    uint32_t       steps;
};

void Snippet(const CtlTextMlState& state, const FrameRectF& rect, Vec2* pen, FrameRectF* extent, uint32_t ideal,
             uint32_t* taken, const wchar_t* run, void* user) {
    auto* walk = (FuzzWalk*)user;
    ASSERT(run >= walk->text && ideal && ideal <= walk->length - (uint32_t)(run - walk->text));
    ASSERT(++walk->steps <= walk->length);
    CtlTextMlMeasureRun(walk->frameId, walk->alignment, state, rect, pen, extent, ideal, taken, run, nullptr);
}

void Image(const CtlTextMlState&, HGrMaterial, Vec2, Vec2, Vec2, Vec2, Vec2, void* user) {
    auto* walk = (FuzzWalk*)user;
    ASSERT(++walk->steps <= walk->length);
}

// A stand-in that is never drawn: only handed to the image callback.
HGrMaterial FileImage(uint32_t fileId, void*) { return fileId & 1 ? (HGrMaterial)(uintptr_t)0x1000 : nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6 || size > 1 << 14)
        return 0;
    const float width = data[0] * 4.0f, height = data[1] * 4.0f;
    const uint32_t cellHeight = data[2] ? data[2] : 1, cellWidth = data[3], flags = data[4], imageCount = data[5];
    const uint32_t count = (uint32_t)((size - 6) / 2);
    wchar_t* text = (wchar_t*)malloc(((size_t)count + 1) * sizeof(wchar_t));
    memcpy(text, data + 6, (size_t)count * 2);
    text[count] = 0;

    FrameRootCreate();
    FrameSetScreenSize(1024, 768);
    const wchar_t* names[1] = {L"font.rng"};
    const FrameFontRange ranges[1] = {{0x20, 0x10000}};
    FrameRegisterFont(0, 0, 0, 0, cellWidth, cellHeight, 1, names, ranges);
    FrameRegisterFont(0, 0, 1, 0, cellWidth + 3, cellHeight + 9, 1, names, ranges);
    FrameDefineTextStyle(0, 0, 0, 0xFFFFFFFF, nullptr);
    if (flags & 4)
        FrameDefineTextStyle(1, 1, 0, 0xFFFFD373, L"Title");
    FrameId frame = FrameCreate(0, 0, 1, nullptr, 0, nullptr);

    HGrMaterial list[256];
    for (uint32_t i = 0; i < imageCount; ++i)
        list[i] = (HGrMaterial)(uintptr_t)(0x2000 + i);
    const CtlTextMlImages images = {list, imageCount, FileImage, nullptr};
    CtlTextMlState base = {};
    base.anchorColor = 0xFF64BEEB;
    base.anchorFlags = 0x100;
    base.hoverColor = 0xFF78D2FF;
    base.textStyle = -1;
    FuzzWalk walk = {frame, (flags & 1) ? FRAME_TEXT_SINGLE_LINE : 0u, text, count, 0};
    FrameRectF out = CTL_TEXTML_EMPTY_RECT;
    CtlTextMl::Markup(base, FrameGetLineHeight(frame), FrameRectF{0, 0, width, height}, &out, text, &images,
                      (flags & 2) ? Image : nullptr, Snippet, &walk);
    ASSERT(walk.steps <= count);

    free(text);
    FrameRootDestroy();
    FrameReleaseIds();
    FrameFontReset();
    FrameTextReset();
    return 0;
}
