// Text layout of arbitrary text, as chat lines and names from other players
// reach it.  The input: an 8-byte header (alignment, layout flags: bit 0
// flows on from an indent, bit 1 lays out to a terminating 0; the
// rectangle's width and height in steps of 4 units; the indent; the font's
// cell height and width; the font scale as a signed byte) and then the text
// as UTF-16LE code units.  The host's font is fixed-width (fuzz/host).
// Every line must lie within the text and the lines must add up to what the
// layout says it consumed.
#include "base/rtl/err.h"
#include "engine/frame/frameint.h"
#include "engine/frame/framedrawint.h"

#include <stdint.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8 || size > 1 << 14)
        return 0;
    const uint32_t alignment = data[0] & 0x1F, how = data[1];
    const FrameRectF rect = {3, 5, 3 + data[2] * 4.0f, 5 + data[3] * 4.0f};
    const float indent = data[4];
    const uint32_t cellHeight = data[5] ? data[5] : 1, cellWidth = data[6];
    const int32_t scale = (int8_t)data[7];
    const uint32_t count = (uint32_t)((size - 8) / 2);
    TArray<wchar_t> text;
    text.SetCount(count + 1);
    memcpy(text.Ptr(), data + 8, (size_t)count * 2);
    text[count] = 0;

    FrameRootCreate();
    FrameSetScreenSize(1024, 768);
    const wchar_t* names[1] = {L"font.rng"};
    const FrameFontRange ranges[1] = {{0x20, 0x10000}};
    FrameRegisterFont(0, 0, 0, 0, cellWidth, cellHeight, 1, names, ranges);
    FrameRegisterFont(0, 1, 0, GR_FONT_BOLD, cellWidth + 1, cellHeight + 7, 0, nullptr, nullptr);
    FrameSetFontScale(scale);
    FrameDefineTextStyle(0, 0, GR_FONT_SHADOW, 0xFFFFFFFF, nullptr);
    FrameId frame = FrameCreate(0, 0, 1, nullptr, 0, nullptr);

    TArray<FrameTextLine> lines;
    TArray<HGrModel> models;
    FrameRectF bounds;
    uint32_t consumed = 0;
    Vec2 flow = {indent, 0};
    FrameTextParams params = {FRAME_TEXT_PARAM_BOUNDS | FRAME_TEXT_PARAM_CONSUMED | FRAME_TEXT_PARAM_LINES, &bounds,
                              &consumed, &lines, &flow};
    if (how & 1)
        params.flags |= FRAME_TEXT_PARAM_FLOW;
    const uint32_t passed = (how & 2) ? FRAME_TEXT_TO_END : count;
    FrameBuildText(frame, text.Ptr(), passed, rect, alignment, FRAME_TEXT_STYLE_DEFAULT, 0, 0, &params, &models);
    ASSERT(consumed <= count);
    uint32_t sum = 0;
    for (const FrameTextLine& line : lines) {
        ASSERT(line.start == text.Ptr() + sum);
        ASSERT(line.drawn <= count - sum);
        sum += line.consumed;
        ASSERT(sum <= count);
    }
    ASSERT(sum == consumed);
    FrameMeasureText(frame, text.Ptr(), passed, rect, alignment, FRAME_TEXT_STYLE_DEFAULT, 0, &params);

    FrameRootDestroy();
    FrameReleaseIds();
    FrameFontReset();
    FrameTextReset();
    return 0;
}
