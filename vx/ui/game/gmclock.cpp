// The clock sweep: one fan of triangles from the rectangle's centre to its
// edge, from the current angle round to twelve o'clock.
#include "vx/ui/game/gmclock.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmodelops.h"

#include <math.h>

HGrMaterial GmClock::s_material = nullptr;
uint32_t    GmClock::s_count = 0;

namespace {

constexpr uint32_t CLOCK_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;
constexpr uint32_t CLOCK_COLOR = 0xA0000000;  // black at alpha 0xA0
constexpr uint32_t CLOCK_MATERIAL_FLAGS = 992;
constexpr uint32_t CLOCK_SORT_GROUP = 6;
constexpr double   TURN = 6.283185307179586;

enum Side : uint32_t { SIDE_LEFT, SIDE_BOTTOM, SIDE_RIGHT, SIDE_TOP };

// Each side of the sweep up to its corner: the angle where it ends
// (clockwise from twelve o'clock), the tangent there and the side.
struct Row {
    double   limit;
    double   tangent;
    uint32_t side;
};
const Row s_rows[] = {
    {TURN / 8, 1, SIDE_TOP},
    {TURN * 3 / 8, -1, SIDE_RIGHT},
    {TURN * 5 / 8, 1, SIDE_BOTTOM},
    {TURN * 7 / 8, -1, SIDE_LEFT},
    {TURN, 0, SIDE_TOP},
};
constexpr uint32_t ROWS = sizeof(s_rows) / sizeof(s_rows[0]);

struct Vertex {
    float    x, y, z;
    uint32_t color;
    float    u, v;
};

bool RectIsValid(const GrRect& r) {
    return isfinite(r.x0) && isfinite(r.y0) && isfinite(r.x1) && isfinite(r.y1) && r.x0 <= r.x1 && r.y0 <= r.y1;
}

double Clamp1(double v) { return v < -1 ? -1 : (v > 1 ? 1 : v); }

// Where the ray at tangent t meets the side, in the rectangle's own
// proportions: the half sizes scale a unit square's sweep, so a corner is
// always an eighth of the turn and no point leaves the rectangle.
Vertex EdgePoint(const GrRect& r, uint32_t side, double t) {
    const double cx = ((double)r.x0 + r.x1) / 2, cy = ((double)r.y0 + r.y1) / 2;
    const double hx = ((double)r.x1 - r.x0) / 2, hy = ((double)r.y1 - r.y0) / 2;
    double x = cx, y = cy;
    ALWAYS_TEXT(side <= SIDE_TOP, "No valid case for switch variable 'side'");
    switch (side) {
    case SIDE_LEFT:
        x = r.x0;
        y = cy - hy * Clamp1(1 / t);
        break;
    case SIDE_BOTTOM:
        x = cx - hx * Clamp1(t);
        y = r.y0;
        break;
    case SIDE_RIGHT:
        x = r.x1;
        y = cy + hy * Clamp1(1 / t);
        break;
    case SIDE_TOP:
        x = cx + hx * Clamp1(t);
        y = r.y1;
        break;
    default:
        break;
    }
    return {(float)x, (float)y, 0, 0xFFFFFFFF, 0.5f, 0.5f};
}

}  // namespace

void GmClock::Init(float totalSeconds) {
    if (!ALWAYS(!m_geometry))
        Release();
    m_elapsed = 0;
    m_rect = {};
    m_total = isfinite(totalSeconds) && totalSeconds > 0 ? totalSeconds : 0;
    m_geometry = GrDynasetCreate(CLOCK_FVF, 0);
    ALWAYS(m_geometry);
    if (!s_count++) {
        s_material = GrBuildColorMaterial(CLOCK_COLOR, CLOCK_MATERIAL_FLAGS, 0);
        if (!s_material)
            LOG_AT(LOG_WARNING, "Clock sweep: no material; the clocks draw nothing");
    }
}

void GmClock::Release() {
    if (m_geometry) {
        HandleClose(m_geometry);
        m_geometry = nullptr;
    }
    if (!ALWAYS(s_count > 0))
        return;
    if (!--s_count && s_material) {
        HandleClose(s_material);
        s_material = nullptr;
    }
}

HGrModel GmClock::SetRect(const GrRect& rect) {
    if (!ALWAYS_TEXT(RectIsValid(rect), "MathRectIsValid(rect)"))
        return nullptr;
    m_rect = rect;
    Rebuild();
    if (!m_geometry || !s_material)
        return nullptr;
    HGrGeometry geometry = m_geometry;
    HGrModel    model = GrModelCreate(1, &geometry, &s_material, nullptr, nullptr);
    if (!ALWAYS(model))
        return nullptr;
    IGrModelSetSortGroup(model, CLOCK_SORT_GROUP);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    return model;
}

void GmClock::SetTime(float elapsedSeconds, float totalSeconds) {
    if (!(isfinite(totalSeconds) && totalSeconds > 0)) {
        // Nothing to count down: finished, and 0/0 never reaches the sweep.
        m_total = 0;
        m_elapsed = 0;
        return;
    }
    if (!(elapsedSeconds >= 0))
        elapsedSeconds = 0;
    if (!ALWAYS_TEXT(elapsedSeconds <= totalSeconds, "elapsedSeconds <= seconds"))
        elapsedSeconds = totalSeconds;
    m_elapsed = elapsedSeconds;
    m_total = totalSeconds;
    Rebuild();
}

bool GmClock::Advance(float dt) {
    if (IsFinished())
        return false;
    if (!(dt > 0))
        dt = 0;
    const float next = m_elapsed + dt;
    if (!(next < m_total)) {
        // The full turn: the last sector stays for a caller that stops drawing.
        m_elapsed = m_total;
        return false;
    }
    m_elapsed = next;
    Rebuild();
    return true;
}

bool GmClock::IsFinished() const { return !(m_total > 0) || !(m_elapsed < m_total); }

void GmClock::Rebuild() {
    if (!m_geometry || IsFinished() || !ALWAYS_TEXT(RectIsValid(m_rect), "MathRectIsValid(rect)"))
        return;
    const double a = (double)m_elapsed / m_total * TURN;
    uint32_t first = 0;
    while (first < ROWS && !(s_rows[first].limit > a))
        ++first;
    if (first == ROWS)
        return;
    const uint32_t triangles = ROWS - first;
    auto* v = (Vertex*)GrDynasetLockVertices(m_geometry, triangles * 3);
    if (!ALWAYS(v))
        return;
    const Vertex centre = {(m_rect.x0 + m_rect.x1) / 2, (m_rect.y0 + m_rect.y1) / 2, 0, 0xFFFFFFFF, 0.5f, 0.5f};
    Vertex previous = EdgePoint(m_rect, s_rows[first].side, tan(a));
    for (uint32_t row = first; row < ROWS; ++row) {
        const Vertex next = EdgePoint(m_rect, s_rows[row].side, s_rows[row].tangent);
        *v++ = centre;
        *v++ = previous;
        *v++ = next;
        previous = next;
    }
    GrDynasetUnlockVertices(m_geometry, {m_rect.x0, m_rect.y0, 0}, {m_rect.x1, m_rect.y1, 0});
}
