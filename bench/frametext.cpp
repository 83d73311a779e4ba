// Frame text: a chat log of 1,000 lines of 80 characters laid out in one
// call (line breaking, alignment and one text model a line, the models
// closed again), the same layout measuring only, and measuring-only
// throughput in characters per second.  The built-in font: no files.
#include "bench/benchtime.h"
#include "engine/frame/frameint.h"
#include "engine/frame/framedrawint.h"

#include <stdio.h>
#include <string>

// Words of 2 to 9 letters from a fixed generator, lines of exactly 80 units.
static std::wstring ChatLog(unsigned lines, unsigned width) {
    uint32_t state = 60;
    std::wstring log;
    for (unsigned l = 0; l < lines; ++l) {
        std::wstring line;
        while (line.size() < width) {
            state = state * 1664525u + 1013904223u;
            unsigned length = 2 + (state >> 24) % 8;
            for (unsigned k = 0; k < length && line.size() < width; ++k) {
                state = state * 1664525u + 1013904223u;
                line += (wchar_t)(L'a' + (state >> 24) % 26);
            }
            if (line.size() < width)
                line += L' ';
        }
        log += line;
        log += L'\n';
    }
    return log;
}

int main() {
    FrameRootCreate();
    FrameSetScreenSize(1024, 768);
    FrameId chat = FrameCreate(0, 0, 1, nullptr, 0, nullptr);
    const std::wstring log = ChatLog(1000, 80);
    // Wide enough for a whole line, tall enough for every line (a height
    // past 4,194,303 units would stop at 1,000 lines).
    const FrameRectF rect = {0, 0, 4000, 4000000};

    unsigned lines = 0, models = 0;
    uint32_t consumed = 0;
    TArray<FrameTextLine> lineList;
    TArray<HGrModel> built;
    FrameTextParams params = {FRAME_TEXT_PARAM_LINES | FRAME_TEXT_PARAM_CONSUMED, nullptr, &consumed, &lineList,
                              nullptr};
    const double buildMs = BenchSecondsPerCall([&](unsigned) {
        lineList.Clear();
        FrameBuildText(chat, log.c_str(), FRAME_TEXT_TO_END, rect, 0, FRAME_TEXT_STYLE_DEFAULT, 0, 0, &params,
                       &built);
        lines = lineList.Count();
        models = built.Count();
        for (HGrModel model : built)
            HandleClose(model);
        built.Clear();
    }) * 1e3;
    const double measureMs = BenchSecondsPerCall([&](unsigned) {
        lineList.Clear();
        FrameMeasureText(chat, log.c_str(), FRAME_TEXT_TO_END, rect, 0, FRAME_TEXT_STYLE_DEFAULT, 0, &params);
    }) * 1e3;
    printf("Chat log of %u lines x 80 characters: layout and models %8.2f ms (%u models); measuring only %7.3f ms "
           "(%.2f M characters/s)\n",
           lines, buildMs, models, measureMs, (double)consumed / (measureMs * 1e3));

    // Narrow: every chat line wraps at its word breaks.
    const FrameRectF narrow = {0, 0, 300, 4000000};
    const double wrapMs = BenchSecondsPerCall([&](unsigned) {
        lineList.Clear();
        FrameMeasureText(chat, log.c_str(), FRAME_TEXT_TO_END, narrow, 0, FRAME_TEXT_STYLE_DEFAULT, 0, &params);
    }) * 1e3;
    printf("The same wrapped at 300 units: %u lines, measuring only %7.3f ms (%.2f M characters/s)\n",
           lineList.Count(), wrapMs, (double)consumed / (wrapMs * 1e3));

    FrameFontReleaseAll();
    FrameRootDestroy();
    FrameReleaseIds();
    return 0;
}
