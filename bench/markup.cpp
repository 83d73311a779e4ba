// Markup text: a 4 KB item or quest description with 60 tags (colours,
// bold and underlined runs, anchors, breaks, paragraphs and indents) walked
// as the markup control's measure pass walks it, in the built-in font at a
// tooltip's width.  Goal for measure, layout and paint together: 0.5 ms.
#include "bench/benchtime.h"
#include "engine/controls/ctlmarkup.h"
#include "engine/frame/frameint.h"

#include <stdio.h>
#include <string>

namespace {

// Words of 2 to 9 letters from a fixed generator; a tag every ~68 units.
std::wstring Description(unsigned bytes, unsigned tags) {
    static const wchar_t* const open[] = {L"<c=#FFD24F>", L"<b>", L"<a=3 color=#F0F0F0>", L"<u>", L"<c=@Quest>"};
    static const wchar_t* const close[] = {L"</c>", L"</b>", L"</a>", L"</u>", L"</c>"};
    static const wchar_t* const single[] = {L"<br>", L"<p>", L"<brx>"};
    uint32_t state = 105;
    auto next = [&state](unsigned n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 24) % n;
    };
    std::wstring text;
    unsigned placed = 0;
    while (text.size() * sizeof(wchar_t) < bytes) {
        const unsigned length = 2 + next(8);
        for (unsigned k = 0; k < length; ++k)
            text += (wchar_t)(L'a' + next(26));
        text += L' ';
        if (placed < tags && text.size() > (placed + 1) * (bytes / sizeof(wchar_t) / (tags + 1))) {
            if (placed % 3 == 2) {
                text += single[next(3)];
                ++placed;
            } else if (placed + 1 < tags) {
                const unsigned kind = next(5);
                text += open[kind];
                text += L"marked words";
                text += close[kind];
                placed += 2;
            }
        }
    }
    return text;
}

struct Measure {
    FrameId frameId;
};

void MeasureSnippet(const CtlTextMlState& state, const FrameRectF& rect, Vec2* pen, FrameRectF* extent,
                    uint32_t ideal, uint32_t* taken, const wchar_t* text, void* user) {
    CtlTextMlMeasureRun(((Measure*)user)->frameId, 0, state, rect, pen, extent, ideal, taken, text, nullptr);
}

}  // namespace

int main() {
    FrameRootCreate();
    FrameSetScreenSize(1024, 768);
    FrameId tip = FrameCreate(0, 0, 1, nullptr, 0, nullptr);
    const std::wstring text = Description(4096, 60);
    unsigned tags = 0;
    for (wchar_t c : text)
        tags += c == L'<';

    CtlTextMlState base = {};
    base.anchorColor = 0xFF64BEEB;
    base.anchorFlags = 0x100;
    base.hoverColor = 0xFF78D2FF;
    base.textStyle = -1;
    Measure measure = {tip};
    FrameRectF out = CTL_TEXTML_EMPTY_RECT;
    const float lineHeight = FrameGetLineHeight(tip);
    const double measureMs = BenchSecondsPerCall([&](unsigned) {
        out = CTL_TEXTML_EMPTY_RECT;
        CtlTextMl::Markup(base, lineHeight, FrameRectF{0, 0, 400, 100000}, &out, text.c_str(), nullptr, nullptr,
                          MeasureSnippet, &measure);
    }) * 1e3;
    printf("Description of %u bytes, %u tags at 400 units: measure %7.3f ms (%.0f x %.0f units)\n",
           (unsigned)(text.size() * sizeof(wchar_t)), tags, measureMs, out.x1 - out.x0, out.y1 - out.y0);

    FrameFontReleaseAll();
    FrameRootDestroy();
    FrameReleaseIds();
    return 0;
}
