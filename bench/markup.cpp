// Markup text: a 4 KB item or quest description with 60 tags (colours,
// bold and underlined runs, anchors, breaks and paragraphs) in the built-in
// font at a tooltip's width: the walk alone as the measure pass makes it,
// then the markup control's measure, layout (its anchor buttons made again
// and laid out) and paint (the text models built).  Goal for measure, layout
// and paint together: 0.5 ms.  The device's commands are not executed.
#include "bench/benchframe.h"
#include "bench/benchtime.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/frame/framedrawint.h"
#include "engine/gr/grdev.h"
#include "engine/text/text.h"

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

void HoldDecode(FrameId, const wchar_t*, uint32_t) {}

struct Measure {
    FrameId frameId;
};

void MeasureSnippet(const CtlTextMlState& state, const FrameRectF& rect, Vec2* pen, FrameRectF* extent,
                    uint32_t ideal, uint32_t* taken, const wchar_t* text, void* user) {
    CtlTextMlMeasureRun(((Measure*)user)->frameId, 0, state, rect, pen, extent, ideal, taken, text, nullptr);
}

}  // namespace

int main() {
    BenchFrameSession session;
    if (!session.device)
        return 1;
    const std::wstring text = Description(4096, 60);
    unsigned tags = 0;
    for (wchar_t c : text)
        tags += c == L'<';

    // The walk alone, measuring.
    FrameId tip = FrameCreate(0, 0, 1, nullptr, 0, nullptr);
    CtlTextMlState base = {};
    base.anchorColor = 0xFF64BEEB;
    base.anchorFlags = 0x100;
    base.hoverColor = 0xFF78D2FF;
    base.textStyle = -1;
    Measure measure = {tip};
    FrameRectF out = CTL_TEXTML_EMPTY_RECT;
    const float lineHeight = FrameGetLineHeight(tip);
    const double walkMs = BenchSecondsPerCall([&](unsigned) {
        out = CTL_TEXTML_EMPTY_RECT;
        CtlTextMl::Markup(base, lineHeight, FrameRectF{0, 0, 400, 100000}, &out, text.c_str(), nullptr, nullptr,
                          MeasureSnippet, &measure);
    }) * 1e3;
    printf("Description of %u bytes, %u tags at 400 units: the walk measuring %7.3f ms (%.0f x %.0f units)\n",
           (unsigned)(text.size() * sizeof(wchar_t)), tags, walkMs, out.x1 - out.x0, out.y1 - out.y0);

    // The control: its decoded text handed in as the decoder would.
    FrameTextSetDecodeHook(HoldDecode);
    FrameId ctl = FrameCreate(0, 0, 2, CtlTextMlProc, (uintptr_t)TextEncode(1), nullptr);
    FrameTextDeliverDecoded(ctl, 0, text.c_str());
    FrameTextSetDecodeHook(nullptr);
    const Vec2 size = FrameMeasure(ctl, Vec2{400, 0});
    FrameSetRect(ctl, Vec2{0, 0}, size);
    for (int i = 0; i < 4; ++i) {
        FrameUpdatePass(16);
        FrameRenderPass(16);
    }
    unsigned buttons = 0;
    for (FrameId c = FrameGetRelation(ctl, FRAME_RELATION_CHILD_FIRST, 0); c;
         c = FrameGetRelation(ctl, FRAME_RELATION_CHILD_NEXT, c))
        ++buttons;
    const double measureMs = BenchSecondsPerCall([&](unsigned) { FrameMeasure(ctl, Vec2{400, 0}); }) * 1e3;
    const double layoutMs = BenchSecondsPerCall([&](unsigned) {
        FrameInvalidateLayout(ctl);
        FrameLayoutPass();
    }) * 1e3;
    const double paintMs = BenchSecondsPerCall([&](unsigned) {
        FrameClearContentLayers(ctl, 1u << FRAME_LAYER_TEXT);
        FrameContentUpdate(0.016f);
    }) * 1e3;
    printf("The control at %.0f x %.0f units: measure %7.3f ms, layout %7.3f ms (%u anchor buttons made and laid "
           "out), paint %7.3f ms (%u text models); together %7.3f ms (goal 0.5 ms)\n",
           size.x, size.y, measureMs, layoutMs, buttons, paintMs, FrameLookup(ctl)->content.layers[6].Count(),
           measureMs + layoutMs + paintMs);

    // The floor: the same words without tags, laid out and built in one call.
    std::wstring plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'<')
            i = text.find(L'>', i);
        else
            plain += text[i];
    }
    TArray<HGrModel> models;
    const double plainMs = BenchSecondsPerCall([&](unsigned) {
        FrameBuildText(ctl, plain.c_str(), FRAME_TEXT_TO_END, FrameRectF{0, 0, 400, 100000}, 0,
                       FRAME_TEXT_STYLE_DEFAULT, 0, 0, nullptr, &models);
        for (HGrModel model : models)
            HandleClose(model);
        models.Clear();
    }) * 1e3;
    printf("The same words without tags laid out and built in one call: %7.3f ms\n", plainMs);
    return 0;
}
