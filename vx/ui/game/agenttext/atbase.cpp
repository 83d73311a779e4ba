// What every agent text shares: the module's start and end, the projection
// of the agent onto the game view, the placement and clamping of the text's
// rectangle, the background, the mouse, the overlap avoidance of the
// avoiding kinds and the sideways spreading of floaters.
#include "vx/ui/game/agenttext/atint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grtrans.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/uiart.h"

#include <math.h>

namespace {

constexpr uint32_t BACKGROUND_COLORS[2] = {0x40000000, 0x80000000};
constexpr uint32_t BACKGROUND_MATERIAL_FLAGS = 992;
constexpr uint32_t PARTY_ICON_ART = 9125;
constexpr float    MARGIN = 3;  // 2 of margin and 1
// Below this the point lies at or behind the eye: no division by it.
constexpr float    MIN_DEPTH = 1e-6f;

HGrMaterial s_backgroundMaterial[2];
unsigned    s_refCount;
CAtAvoid*   s_allHead;  // the avoiding texts in creation order
CAtAvoid*   s_allTail;
unsigned    s_avoidCount;
TArray<CAtAvoid*> s_sortedList;  // this frame's shown avoiding texts, lowest first
TArray<CAtBase*>  s_floaters;    // in creation order
bool              s_spreadLeft;
HFrameImageList   s_iconList;

bool Overlap(const AtRect& a, const AtRect& b) {
    return fmaxf(a.left, b.left) < fminf(a.right, b.right) && fmaxf(a.bottom, b.bottom) < fminf(a.top, b.top);
}

float Centre(const CAtBase* t) { return (t->m_rect.bottom + t->m_rect.top) / 2; }

}  // namespace

// ---- the module ----

void AtInit() {
    if (!ALWAYS_TEXT(!s_backgroundMaterial[0], "!s_backgroundMaterial[0]") ||
        !ALWAYS_TEXT(!s_backgroundMaterial[1], "!s_backgroundMaterial[1]") || !ALWAYS_TEXT(!s_refCount, "!s_refCount"))
        return;
    ++s_refCount;
    for (unsigned i = 0; i < 2; ++i)
        s_backgroundMaterial[i] = GrBuildColorMaterial(BACKGROUND_COLORS[i], BACKGROUND_MATERIAL_FLAGS, 0);
    s_sortedList.Clear();
    s_floaters.Clear();
    s_spreadLeft = false;
    AtFloatStaticsInit();
    if (ALWAYS_TEXT(!s_iconList, "!s_iconList"))
        s_iconList = FrameImageListCreateFromArt(GR_FORMAT_DXT3, 7, 0, {16, 16}, {16, 16},
                                                 UiArtName(PARTY_ICON_ART).c_str(), 1);
}

void AtShutdown() {
    if (!s_refCount)
        return;
    for (HGrMaterial& material : s_backgroundMaterial) {
        ALWAYS_TEXT(material, material == s_backgroundMaterial[0] ? "s_backgroundMaterial[0]"
                                                                  : "s_backgroundMaterial[1]");
        if (material)
            HandleClose(material);
        material = nullptr;
    }
    // The game view's children go with it.  A text whose handler is running
    // is freed only when that returns: it is unlinked here, so the table is
    // empty when the module ends.
    TArray<FrameId> frames;
    for (const CAtAvoid* t = s_allHead; t; t = t->m_nextAll)
        frames.Add(t->frameId);
    for (FrameId frame : frames)
        FrameDestroy(frame);
    while (CAtAvoid* t = s_allHead) {
        s_allHead = t->m_nextAll;
        t->m_prevAll = t->m_nextAll = nullptr;
        t->m_linked = false;
        --s_avoidCount;
    }
    s_allTail = nullptr;
    s_sortedList.Clear();
    while (s_floaters.Count())
        AtFloaterRemove(s_floaters[0]);
    AtFloatStaticsShutdown();
    if (s_iconList)
        HandleClose(s_iconList);
    s_iconList = nullptr;
    s_refCount = 0;
}

HFrameImageList AtPartyIconList() { return s_iconList; }

// ---- placement ----

bool CAtBase::TakeAgent(uint32_t agent, const char* kind, AgentId* out) {
    *out = 0;
    if (agent >= AT_AGENT_LIMIT) {
        m_refused = true;
        LogMsg(LOG_WARNING, "Agent text (%s): agent %u out of range; the text stays empty", kind, agent);
        return false;
    }
    *out = agent;
    return true;
}

bool CAtBase::Project() {
    const AtLinks& l = AtL();
    const FrameId  parent = FrameGetParent(frameId);
    bool           shown = false;
    Vec2           norm = {0, 0};
    float          eye[3] = {0, 0, 0}, target[3] = {0, 0, 0}, fov = 0;
    if (m_agent && l.avValidate(m_agent)) {
        Vec3 p = {0, 0, 0};
        l.avGetPosition(&p, m_agent);
        if (m_flags & AT_FLAG_ABOVE_HEAD)
            p.z -= l.avGetHeight(m_agent) + 12;
        else if (m_flags & AT_FLAG_CHEST)
            p.z -= 0.75f * l.avGetHeight(m_agent) + 12;
        else
            p.z += 2;
        l.camGetView(eye, target, &fov);
        const bool camera = fov > 0 && (eye[0] != target[0] || eye[1] != target[1] || eye[2] != target[2]);
        if (camera && parent) {
            GrTransformPush(GR_TRANSFORM_PROJECTION);
            GrTransformPush(GR_TRANSFORM_VIEW);
            GmViewSetCameraTransforms(parent, eye, target, fov);
            GrVec3 v = {p.x, p.y, p.z};
            GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &v);
            GrTransformPoints(GR_TRANSFORM_PROJECTION, false, 1, &v);
            GrTransformPop(GR_TRANSFORM_VIEW, 1);
            GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
            const float q = v.z;
            if (q > MIN_DEPTH) {
                norm = {v.x / q, v.y / q};
                shown = norm.x >= -1 && norm.x <= 1 && norm.y >= -1 && norm.y <= 1;
            }
        }
    }
    if (!shown) {
        if (!(m_flags & AT_FLAG_HIDDEN)) {
            m_flags |= AT_FLAG_HIDDEN;
            FrameShow(frameId, 0);
        }
        return false;
    }
    if (m_flags & AT_FLAG_HIDDEN) {
        m_flags &= ~AT_FLAG_HIDDEN;
        FrameShow(frameId, 1);
    }
    m_anchor = FrameNormToLocal(parent, norm);
    return true;
}

void CAtBase::SetRect(float width, float height, Vec2 frameSize) {
    const float x = m_anchor.x + m_offset.x, y = m_anchor.y + m_offset.y;
    m_rect = {x - width / 2, y - height / 2, x + width / 2, y + height / 2};
    uint32_t viewWidth = 0, viewHeight = 0;
    GmViewGetSize(&viewWidth, &viewHeight);
    const float right = (float)viewWidth - 1;
    if (m_rect.right > right) {
        m_rect.left -= m_rect.right - right;
        m_rect.right = right;
    } else if (m_rect.left < 1) {
        m_rect.right += 1 - m_rect.left;
        m_rect.left = 1;
    }
    m_placed = {m_rect.left, m_rect.bottom};
    m_size = frameSize;
}

bool CAtBase::Layout() {
    if (!Project())
        return false;
    uint32_t viewWidth = 0, viewHeight = 0;
    GmViewGetSize(&viewWidth, &viewHeight);
    const Vec2    available = {(float)viewWidth, (float)viewHeight};
    const Vec2    own = FrameMeasure(frameId, available);
    const FrameId first = FrameGetChild(frameId, 0);
    const Vec2    text = first ? FrameMeasure(first, available) : own;
    const float   width = text.x + MARGIN, height = text.y + MARGIN;
    SetRect(width, height, {own.x + MARGIN, own.y + MARGIN});
    // The frame reaches below the first child's rectangle: its top meets the rectangle's.
    if (first)
        m_placed.y -= (own.y + MARGIN) - height;
    return true;
}

bool CAtBase::LayoutSize(float width, float height) {
    if (!Project())
        return false;
    SetRect(width, height, {width, height});
    return true;
}

void CAtBase::Apply() { FrameSetRect(frameId, m_placed, m_size); }

// ---- messages every kind shares ----

void CAtBase::OnPaint(const void* payload) {
    const FramePaintParam* paint = (const FramePaintParam*)payload;
    if (!paint || !(m_flags & AT_FLAG_BACKGROUND) || !(paint->layerFlags & 0x1))
        return;
    const HGrMaterial material = s_backgroundMaterial[(m_flags & AT_FLAG_STRONG) ? 1 : 0];
    if (material)
        FrameAddTexture(frameId, {0, 0, paint->width, paint->height}, material, {1, 1}, {0, 0}, 0, nullptr);
}

void CAtBase::HitTest(const FrameMsgHitTest* test) const {
    if (!test->result)
        return;
    if (!(m_flags & AT_FLAG_CLICKABLE)) {
        *test->result = 0;
        return;
    }
    const FrameId description = FrameGetChild(frameId, 1);
    const FrameId name = FrameGetChild(frameId, 0);
    if (!description || !FrameIsShown(description) || !name)
        return;
    // With a description only the name's strip at the top takes clicks.
    Vec2 size = {0, 0};
    FrameGetLayoutInfo(name, nullptr, &size, nullptr, nullptr);
    const bool hit = test->point.y >= test->size.y - (size.y + 10) && test->point.x <= size.x + 10;
    *test->result = hit ? 1 : 0;
}

void CAtBase::OnButtonDown(const FrameMsgMouse* mouse) {
    if (!mouse || !(m_flags & AT_FLAG_CLICKABLE) || !m_agent || !AtL().avValidate(m_agent) || mouse->button != 0 ||
        !mouse->underMouse)
        return;
    const UiMsgGmViewAction action = {mouse->doubleClick & 1 ? 3u : 2u, m_agent};
    UiMsgBroadcast<UI_MSG_GMVIEW_ACTION>(&action);
}

void CAtBase::OnHover(const void* payload) {
    if (!(m_flags & AT_FLAG_CLICKABLE) || !m_agent || !AtL().avValidate(m_agent))
        return;
    AtL().avSelectSetHover((uintptr_t)payload ? m_agent : 0);
}

// ---- avoidance ----

CAtAvoid::CAtAvoid() {
    m_prevAll = s_allTail;
    if (s_allTail)
        s_allTail->m_nextAll = this;
    else
        s_allHead = this;
    s_allTail = this;
    ++s_avoidCount;
}

CAtAvoid::~CAtAvoid() {
    if (!m_linked)
        return;
    if (m_prevAll)
        m_prevAll->m_nextAll = m_nextAll;
    else if (s_allHead == this)
        s_allHead = m_nextAll;
    if (m_nextAll)
        m_nextAll->m_prevAll = m_prevAll;
    else if (s_allTail == this)
        s_allTail = m_prevAll;
    for (unsigned i = 0; i < s_sortedList.Count(); ++i)
        if (s_sortedList[i] == this) {
            s_sortedList.RemoveAt(i);
            break;
        }
    if (ALWAYS_TEXT(s_avoidCount, "s_avoidCount"))
        --s_avoidCount;
}

void AtAvoidUpdate(float elapsedSeconds) {
    (void)elapsedSeconds;
    s_sortedList.Clear();
    for (CAtAvoid* t = s_allHead; t; t = t->m_nextAll) {
        if (!t->Layout())
            continue;
        // After every entry of the same or a lower centre: equal centres keep creation order.
        const float centre = Centre(t);
        unsigned    at = s_sortedList.Count();
        while (at > 0 && Centre(s_sortedList[at - 1]) > centre)
            --at;
        s_sortedList.Insert(at, t);
    }
    for (unsigned i = 0; i < s_sortedList.Count(); ++i) {
        CAtAvoid* e = s_sortedList[i];
        for (unsigned j = i; j-- > 0;) {
            const CAtAvoid* a = s_sortedList[j];
            if (!Overlap(a->m_rect, e->m_rect))
                continue;
            const float dy = a->m_rect.top - e->m_rect.bottom;
            e->m_rect.top += dy;
            e->m_placed.y += dy;
            // Exactly on top, so that rounding can never bring the pair back into overlap.
            e->m_rect.bottom = a->m_rect.top;
            j = i;
        }
        e->Apply();
    }
}

const CAtBase* AtFind(FrameId frameId) {
    for (const CAtAvoid* t = s_allHead; t; t = t->m_nextAll)
        if (t->frameId == frameId)
            return t;
    for (const CAtBase* f : s_floaters)
        if (f->frameId == frameId)
            return f;
    return nullptr;
}

// ---- floaters ----

void AtFloaterAdd(CAtBase* floater) {
    for (CAtBase* f : s_floaters)
        if (f == floater)
            return;
    s_floaters.Add(floater);
}

void AtFloaterRemove(CAtBase* floater) {
    for (unsigned i = 0; i < s_floaters.Count(); ++i)
        if (s_floaters[i] == floater) {
            s_floaters.RemoveAt(i);
            return;
        }
}

bool AtFloaterListEmpty() { return s_floaters.Count() == 0; }

bool AtFloaterListSingleEmpty() {
    if (s_floaters.Count() != 1)
        return false;
    const AtRect& r = s_floaters[0]->m_rect;
    return r.left == 0 && r.bottom == 0 && r.right == 0 && r.top == 0;
}

void AtSpread(CAtBase* floater, float gap) {
    s_spreadLeft = !s_spreadLeft;
    bool moved = false;
    // Each move goes the same way and stops where the floater it met ends, so
    // sweeping the list until a sweep moves nothing lands where restarting at
    // the list's head after every move would, in one sweep a neighbour rather
    // than one a move.  The bound keeps rounding at huge coordinates from cycling.
    for (unsigned sweep = 0; sweep <= s_floaters.Count(); ++sweep) {
        bool any = false;
        for (const CAtBase* hit : s_floaters) {
            if (hit == floater || !Overlap(hit->m_rect, floater->m_rect))
                continue;
            const float step = floater->m_rect.right - hit->m_rect.left;
            const float dx = s_spreadLeft ? -step : step;
            floater->m_offset.x += dx;
            floater->m_rect.left += dx;
            floater->m_rect.right += dx;
            floater->m_placed.x += dx;
            any = moved = true;
        }
        if (!any)
            break;
    }
    if (moved)
        floater->m_offset.x += s_spreadLeft ? -gap : gap;
}
