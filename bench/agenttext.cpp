// The agent texts' per-frame placement: AtAvoidUpdate stacking 200 avoiding
// texts that share 10 screen points, and AtSpread placing 50 floaters at one
// agent, each against a plain all-pairs relaxation written here that reaches
// the same placements (checked), per pass and as a ratio.
#include "benchframe.h"
#include "benchtime.h"

#include "vx/ui/game/agenttext/atint.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <vector>

namespace {

bool Overlap(const AtRect& a, const AtRect& b) {
    return fmaxf(a.left, b.left) < fminf(a.right, b.right) && fmaxf(a.bottom, b.bottom) < fminf(a.top, b.top);
}
bool Same(const AtRect& a, const AtRect& b) {
    return a.left == b.left && a.right == b.right && a.bottom == b.bottom && a.top == b.top;
}

// An avoiding text whose layout is a fixed rectangle over a frame of its own.
class Avoiding : public CAtAvoid {
public:
    Avoiding(FrameId frame, const AtRect& start) : m_start(start) { frameId = frame; }
    bool Layout() override {
        m_rect = m_start;
        m_placed = {m_start.left, m_start.bottom};
        m_size = {m_start.right - m_start.left, m_start.top - m_start.bottom};
        return true;
    }
    AtRect m_start;
};

class Floater : public CAtBase {};

// The relaxation: texts ordered by centre (ties by creation), each lifted
// onto any lower one it overlaps, every pair checked again until none does.
std::vector<AtRect> Relax(std::vector<AtRect> rects) {
    std::vector<size_t> order(rects.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return (rects[a].bottom + rects[a].top) / 2 < (rects[b].bottom + rects[b].top) / 2;
    });
    for (bool moved = true; moved;) {
        moved = false;
        for (size_t j = 1; j < order.size(); ++j)
            for (size_t i = 0; i < j; ++i) {
                AtRect& e = rects[order[j]];
                const AtRect& a = rects[order[i]];
                if (Overlap(a, e)) {
                    e.top += a.top - e.bottom;
                    e.bottom = a.top;
                    moved = true;
                }
            }
    }
    return rects;
}

// The floaters side by side: each new one, on alternating sides, moved past
// every one it overlaps, all pairs again until none does (the gap that
// follows goes to the offset, not the rectangle).
std::vector<AtRect> Scatter(const AtRect& start, unsigned count, bool firstLeft) {
    std::vector<AtRect> placed;
    bool                left = !firstLeft;
    for (unsigned k = 0; k < count; ++k) {
        left = !left;
        AtRect r = start;
        for (bool moved = true; moved;) {
            moved = false;
            for (const AtRect& other : placed)
                if (Overlap(other, r)) {
                    const float step = r.right - other.left;
                    r.left += left ? -step : step;
                    r.right += left ? -step : step;
                    moved = true;
                }
        }
        placed.push_back(r);  // the gap goes to the offset alone

    }
    return placed;
}

}  // namespace

int main() {
    BenchFrameSession session;
    if (!session.device)
        return 1;
    const FrameId parent = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
    FrameSetRect(parent, {0, 0}, {1024, 768});

    // 200 texts, 20 at each of 10 points, of five widths.
    const unsigned TEXTS = BenchQuick() ? 40 : 200, POINTS = 10;
    std::vector<Avoiding*> texts;
    std::vector<AtRect>    starts;
    for (unsigned i = 0; i < TEXTS; ++i) {
        const float x = 100 + 80.0f * (float)(i % POINTS), y = 200 + 7.0f * (float)(i % POINTS);
        const float w = 40 + 10.0f * (float)(i % 5), h = 16;
        const AtRect r = {x - w / 2, y - h / 2, x + w / 2, y + h / 2};
        texts.push_back(new Avoiding(FrameCreate(parent, 0, (int32_t)i, FrameDefProc, 0, nullptr), r));
        starts.push_back(r);
    }
    AtAvoidUpdate(0);
    const std::vector<AtRect> relaxed = Relax(starts);
    bool same = true;
    for (unsigned i = 0; i < TEXTS; ++i)
        same = same && Same(texts[i]->m_rect, relaxed[i]);
    const double avoid = BenchSecondsPerCall([](unsigned) { AtAvoidUpdate(0); });
    const double relax = BenchSecondsPerCall([&](unsigned) {
        for (Avoiding* t : texts)
            t->Layout();
        volatile float sink = Relax(starts)[0].top;
        (void)sink;
    });
    printf("agenttext: AtAvoidUpdate of %u texts at %u points %.2f us a pass, all-pairs relaxation %.2f us, ratio "
           "%.3f, same placements %s\n",
           TEXTS, POINTS, avoid * 1e6, relax * 1e6, relax > 0 ? avoid / relax : 0.0, same ? "yes" : "NO");
    for (Avoiding* t : texts)
        delete t;

    // 50 floaters at one agent.
    const unsigned FLOATERS = BenchQuick() ? 10 : 50;
    const AtRect   start = {500, 300, 530, 320};
    std::vector<Floater> floaters(FLOATERS);
    auto spread = [&] {
        for (Floater& f : floaters) {
            f.m_rect = start;
            f.m_offset = {0, 0};
            AtSpread(&f, 10);
            AtFloaterAdd(&f);
        }
        for (Floater& f : floaters)
            AtFloaterRemove(&f);
    };
    spread();
    std::vector<AtRect> spreadRects;
    for (const Floater& f : floaters)
        spreadRects.push_back(f.m_rect);
    // The direction bit carries over between passes: the reference starts
    // on the side the pass above started on.
    const bool startedLeft = FLOATERS > 1 && spreadRects[1].left < start.left;
    const std::vector<AtRect> scattered = Scatter(start, FLOATERS, !startedLeft);
    bool spreadSame = true;
    for (unsigned i = 0; i < FLOATERS; ++i)
        spreadSame = spreadSame && Same(spreadRects[i], scattered[i]);
    const double spreadTime = BenchSecondsPerCall([&](unsigned) { spread(); });
    const double scatterTime = BenchSecondsPerCall([&](unsigned) {
        volatile float sink = Scatter(start, FLOATERS, false)[0].left;
        (void)sink;
    });
    printf("agenttext: AtSpread of %u floaters at one agent %.2f us a pass, all-pairs relaxation %.2f us, ratio "
           "%.3f, same placements %s\n",
           FLOATERS, spreadTime * 1e6, scatterTime * 1e6, scatterTime > 0 ? spreadTime / scatterTime : 0.0,
           spreadSame ? "yes" : "NO");
    FrameDestroy(parent);
    BenchFramePass();
    return same && spreadSame ? 0 : 1;
}
