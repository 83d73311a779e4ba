// Target selection: the manual target the player chose, the automatic one
// chosen every second frame by scoring the agents ahead of the camera, the
// hover agent, their marks on the views, and the report of the shown target
// to the server and the user interface.
#include "vx/agentview/avcharint.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/gr/grtex.h"
#include "engine/map/mapoverlay.h"

#include <math.h>

using namespace IAgentView;

namespace {

// Keeps one process-wide selection, a manual and an automatic target plus a hover agent, and
// carries its changes to the marks on the views, the server and the user interface. SelectUpdate
// reruns the automatic choice on every second call. That choice, like the manual ones, goes
// through SelectSet, which alone changes the two targets outside SelectInitialize and
// SelectDestroy. A manual target covers the automatic one, which may then get the secondary mark.
// Removal, refresh and hiding also work by calling SelectSet with targets cleared or put back.
struct Selection {
    AgentId autoAgent = 0;
    AgentId manualAgent = 0;
    // A manual target whose view was removed; it is selected again when the same id is added, and
    // a newer manual choice clears it.
    AgentId restore = 0;
    AgentId hover = 0;
    bool    autoScoring = false;
    bool    nearest = false;
    // Runs 0 (choose at once), 2, 1 (skip), 0 (choose), which gives a choice on every second
    // SelectUpdate.
    int32_t countdown = 0;
    float   changeTimer = 0.0f;
    // Filled when SelectHideAll hides and used up when it shows again; the automatic target is not
    // kept, as it can be chosen anew.
    AgentId savedManual = 0;
    AgentId savedHover = 0;
    HGrTexture texSelect = nullptr;
    HGrTexture texSelectDashed = nullptr;
};

Selection& Sel() {
    static Selection s_selection;
    return s_selection;
}

constexpr float    CHANGE_SECONDS = 0.2f;
constexpr float    RANGE_SQ = 1562500.0f;  // 1250 units
constexpr float    NEAR_RANGE = 168.0f;
// RANGE_SQ cuts at 1250 units, so the far score only falls from 1 to 0.9 among the agents that are
// scored.
constexpr float    FAR_RANGE = 12499.997f;
constexpr float    NEAREST_SQ = 40000.0f;  // 200 units
constexpr uint32_t SCORE_FILTER = 0x1F808;
constexpr uint32_t NEAREST_FILTER = 0x301FE80;

// The secondary mark: the automatic target beside a different manual one,
// unless the manual one is a character of allegiance 3.
AgentId Secondary(AgentId manual, AgentId automatic) {
    // Manual 7 with automatic 9 gives 9; with both at 7 the result is 0, so one view does not
    // carry both marks.
    if (!manual || manual == automatic)
        return 0;
    if (const CCharAgent* c = AvCharFind(manual))
        if (c->m_allegiance == 3)
            return 0;
    return automatic;
}

bool Selectable(AgentId agent) {
    CAgent* view = agent ? ManagerFindAgent(agent) : nullptr;
    // Zero and ids without a view are refused here, so callers can pass a remembered id unchecked.
    if (!view)
        return false;
    if (view->GetType() != AV_TYPE_CHAR)
        return true;
    const CCharAgent* c = static_cast<CCharAgent*>(view);
    return !(ClassOf(agent, c->m_classWord).flags & CLASS_FLAG_NEVER_SELECT);
}

}  // namespace

namespace {

constexpr uint32_t SELECT_ART = 3;
constexpr uint32_t TEX_SELECT = 9089, TEX_SELECT_DASHED = 9091, TEXTURE_FLAGS = 32;

HGrTexture OpenTexture(uint32_t fileId) {
    wchar_t path[3];
    FileIdToPath(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, TEXTURE_FLAGS);
    if (!texture)
        LogMsg(LOG_WARNING, "Selection: texture %u missing", fileId);
    return texture;
}

void CloseTextures() {
    Selection& s = Sel();
    if (s.texSelect)
        HandleClose(s.texSelect);
    if (s.texSelectDashed)
        HandleClose(s.texSelectDashed);
    // Nulled so that a second call finds nothing to close.
    s.texSelect = s.texSelectDashed = nullptr;
}

}  // namespace

void SelectInitialize() {
    // Must precede the reset, which would overwrite open handles and leave them unclosed.
    CloseTextures();
    Sel() = Selection();
    Sel().texSelect = OpenTexture(TEX_SELECT);
    Sel().texSelectDashed = OpenTexture(TEX_SELECT_DASHED);
}

void SelectDestroy() {
    CloseTextures();
    Sel() = Selection();
}

// The ground ring of a selection: art 0 a dashed ring turning an eighth of
// a turn a second, 1 two rings pulsing half a period apart, 2 a plain ring.
HMapOverlay SelectArtCreate(float size, uint32_t art) {
    if (art >= SELECT_ART) {
        LogMsg(LOG_WARNING, "Selection: art %u refused (art < SELECT_ART)", art);
        return nullptr;
    }
    const Selection& s = Sel();
    const HGrTexture texture = art == 0 ? s.texSelectDashed : s.texSelect;
    if (!texture)
        return nullptr;  // logged when it failed to load
    // Sizes of 1 or less all give radius 1.
    const float radius = size > 1.0f ? size : 1.0f;
    const HGrTexture textures[2] = {texture, texture};
    if (art == 0) {
        const uint32_t flags = MAP_OVERLAY_ROTATE | MAP_OVERLAY_BLEND2;
        HMapOverlay overlay = MapOverlayCreate(radius, 1, textures, &flags);
        // 0.7853982 is a quarter of pi, 45 degrees or an eighth of a turn; the parameter takes the
        // float's bits, not a converted integer.
        const MapOverlayParam turn = {0, 6, FloatBits(0.7853982f)};
        if (overlay)
            MapOverlaySetParams(overlay, 1, &turn);
        return overlay;
    }
    if (art == 1) {
        const uint32_t flags[2] = {MAP_OVERLAY_SCALE_PULSE | MAP_OVERLAY_BLEND2,
                                   MAP_OVERLAY_SCALE_PULSE | MAP_OVERLAY_BLEND2};
        HMapOverlay overlay = MapOverlayCreate(radius, 2, textures, flags);
        // Both rings share texture, flags and the first two values; the extra last entry, given to
        // ring 1 alone, is what sets them apart in phase.
        const MapOverlayParam pulse[5] = {{0, 3, FloatBits(0.25f)}, {0, 5, FloatBits(1.0f / 3.0f)},
                                          {1, 3, FloatBits(0.25f)}, {1, 5, FloatBits(1.0f / 3.0f)},
                                          {1, 4, FloatBits(1.5f)}};
        if (overlay)
            MapOverlaySetParams(overlay, 5, pulse);
        return overlay;
    }
    const uint32_t flags = MAP_OVERLAY_BLEND2;
    return MapOverlayCreate(radius, 1, textures, &flags);
}


AgentId AvSelectGetTarget() { return Sel().manualAgent ? Sel().manualAgent : Sel().autoAgent; }
AgentId AvSelectGetAuto() { return Sel().autoAgent; }
AgentId AvSelectGetManual() { return Sel().manualAgent; }
AgentId AvGetHoverAgent() { return Sel().hover; }

void SelectUpdate(float elapsed) {
    Selection& s = Sel();
    s.changeTimer = elapsed < s.changeTimer ? s.changeTimer - elapsed : 0.0f;
    if (s.countdown != 0) {
        --s.countdown;
        if (s.countdown > 0)
            return;
    }
    SelectChooseAuto();
    s.countdown = 2;
}

// Scores each agent that passes the filter within 1250 units, measured on the ground plane from
// the focus point. Nearness counts by itself below 168 units; beyond that only agents ahead of the
// camera score above zero. Returns 0 when none does.
AgentId SelectFindBest() {
    Selection& s = Sel();
    const Vec3 f = ManagerGetFocusPoint();
    const Vec2 v = AvGetCameraDir2d();
    // Favours the current automatic target just after a change, so two close scores don't make it
    // flicker: the factor is 1.1 with 0.2 seconds left, 1.05 with 0.1, then 1.
    const float k = s.changeTimer > 0.0f ? 1.0f + 0.1f * (s.changeTimer / CHANGE_SECONDS) : 1.0f;
    AgentId best = 0;
    float bestScore = 0.0f;
    const uint32_t count = ManagerGetViewCount();
    for (AgentId agent = 1; agent < count; ++agent) {
        CAgent* view = ManagerFindAgent(agent);
        float priority = 0.0f;
        if (!view || !view->MatchesFilter(SCORE_FILTER, &priority))
            continue;
        const Vec3& p = view->GetPosition();
        const float dx = p.x - f.x, dy = p.y - f.y;
        const float d2 = dx * dx + dy * dy;
        // An agent exactly at the focus point has no direction, and dividing by its distance below
        // would fail.
        if (d2 > RANGE_SQ || d2 <= 0.0f)
            continue;
        const float d = sqrtf(d2);
        const float nearScore = fmaxf(0.0f, (NEAR_RANGE - d) / NEAR_RANGE);
        const float farScore = fmaxf(0.0f, (FAR_RANGE - d) / FAR_RANGE);
        const float c = (dx / d) * v.x + (dy / d) * v.y;
        // With a unit camera direction, c is the cosine of the angle to the agent: 60 degrees or
        // more off gives 0, c = 0.75 gives 0.5 cubed = 0.125, straight ahead gives 1.
        const float facing = c <= 0.5f ? 0.0f : powf(2.0f * (c - 0.5f), 3.0f);
        const float rest = 1.0f - nearScore;
        // Facing blends from the near score to the far score. At 84 units near is 0.5 and far
        // about 0.993: (0.15 + 0.5) / 1.2 = 0.54 to the side, (0.15 + 0.993) / 1.2 = 0.95 straight
        // ahead.
        const float score = (0.2f * (1.0f - rest * rest) + nearScore + (farScore - nearScore) * facing) / 1.2f;
        const float effective = agent == s.autoAgent ? score * k : score;
        // Strictly greater, so a zero score never wins, which the assertion below relies on, and a
        // tie keeps the lower id.
        if (effective > bestScore) {
            best = agent;
            bestScore = effective;
        }
    }
    ASSERT_TEXT((!best && !bestScore) || (best && bestScore),
                "(!bestAgentId && !bestScore) || (bestAgentId && bestScore)");
    return best;
}

void SelectChooseAuto() {
    Selection& s = Sel();
    AgentId choice = 0;
    if (AvManagerIsShown()) {
        if (s.autoScoring)
            choice = SelectFindBest();
        // Used only when scoring is off or found nobody; it takes the closest agent in three
        // dimensions, whatever the camera direction.
        if (!choice && s.nearest) {
            const Vec3 f = ManagerGetFocusPoint();
            float bestSq = NEAREST_SQ;
            bool found = false;
            const uint32_t count = ManagerGetViewCount();
            for (AgentId agent = 1; agent < count; ++agent) {
                CAgent* view = ManagerFindAgent(agent);
                float priority = 0.0f;
                if (!view || !view->MatchesFilter(NEAREST_FILTER, &priority))
                    continue;
                const Vec3& p = view->GetPosition();
                const float dx = p.x - f.x, dy = p.y - f.y, dz = p.z - f.z;
                const float d2 = dx * dx + dy * dy + dz * dz;
                // The second condition lets in a first agent at exactly 200 units; after that only
                // a closer one replaces it.
                if (d2 < bestSq || (!found && d2 <= bestSq)) {
                    bestSq = d2;
                    choice = agent;
                    found = true;
                }
            }
        }
    }
    if (choice == s.autoAgent)
        return;
    s.changeTimer = CHANGE_SECONDS;
    SelectSet(s.manualAgent, choice);
}

namespace {

// An id without a view (a stale one from the user interface) selects
// nothing rather than ending the program.
AgentId Viewed(AgentId agent, const char* text) {
    if (agent && !ManagerFindAgent(agent)) {
        LogMsg(LOG_WARNING, "Selection: %s (agent %u)", text, agent);
        return 0;
    }
    return agent;
}

}  // namespace

// Compares the old and new pair and touches only the marks that differ. Ids without a view count
// as 0, and an unchanged pair returns without marks, report or message.
void SelectSet(AgentId manual, AgentId automatic) {
    manual = Viewed(manual, "!(manualAgentId && !ManagerFindAgent(manualAgentId))");
    automatic = Viewed(automatic, "!(autoAgentId && !ManagerFindAgent(autoAgentId))");
    Selection& s = Sel();
    // Comes before the shown test, so a manual choice cancels the pending restore even while the
    // views are not shown.
    if (manual)
        s.restore = 0;
    if (!AvManagerIsShown())
        return;
    const AgentId oldA = s.autoAgent, oldM = s.manualAgent;
    if (automatic == oldA && manual == oldM)
        return;
    // With automatic 9 and manual going from 0 to 7 (not of allegiance 3), the shown target moves
    // from 9 to 7 and the secondary from 0 to 9: view 9 swaps its target mark for the secondary
    // one.
    const AgentId oldShown = oldM ? oldM : oldA, newShown = manual ? manual : automatic;
    if (oldShown != newShown) {
        if (CAgent* view = ManagerFindAgent(oldShown))
            view->SetTarget(false);
        if (CAgent* view = ManagerFindAgent(newShown))
            view->SetTarget(true);
    }
    const AgentId oldS = Secondary(oldM, oldA), newS = Secondary(manual, automatic);
    if (oldS != newS) {
        if (CAgent* view = ManagerFindAgent(oldS))
            view->SetSecondaryMark(false);
        if (CAgent* view = ManagerFindAgent(newS))
            view->SetSecondaryMark(true);
    }
    // The server hears only of the shown and secondary ids. A new automatic target under a manual
    // one of allegiance 3 changes neither, yet the user interface is still told below.
    if ((oldS != newS || oldShown != newShown) && Ops().sendTarget)
        Ops().sendTarget(newShown, newS);
    // Stored before the broadcast, so a handler that asks for the target gets the new one.
    s.autoAgent = automatic;
    s.manualAgent = manual;
    UiMsgSelection msg = {newShown, oldShown != newShown, automatic, automatic != oldA, manual, manual != oldM};
    UiMsgBroadcast<UI_MSG_SELECTION_CHANGED>(&msg);
}

void SelectSetManual(AgentId agent) { SelectSet(agent, Sel().autoAgent); }

void SelectSetHover(AgentId agent) {
    agent = Viewed(agent, "!(agentId && !ManagerFindAgent(agentId))");
    Selection& s = Sel();
    if (!AvManagerIsShown() || agent == s.hover)
        return;
    if (CAgent* view = ManagerFindAgent(s.hover))
        view->SetHover(false);
    if (CAgent* view = ManagerFindAgent(agent))
        view->SetHover(true);
    s.hover = agent;
}

void SelectEnableAuto(bool on) {
    if (Sel().autoScoring == on)
        return;
    // Chooses at once instead of waiting for the countdown; switching off thereby also drops a
    // target that only scoring had picked.
    Sel().autoScoring = on;
    SelectChooseAuto();
}

void SelectEnableNearest(bool on) {
    if (Sel().nearest == on)
        return;
    Sel().nearest = on;
    SelectChooseAuto();
}

void SelectOnAgentAdded(AgentId agent) {
    ASSERT_TEXT(agent, "agentId");
    Selection& s = Sel();
    // The view must already be findable by its id, or SelectSet would treat it as 0; on success
    // SelectSet also clears restore.
    if (agent && agent == s.restore && MapKind() != 0 && Selectable(agent))
        SelectSet(s.restore, s.autoAgent);
}

void SelectOnAgentRemoved(AgentId agent, bool remember) {
    Selection& s = Sel();
    if (agent == s.autoAgent || agent == s.manualAgent) {
        // Read before SelectSet, which zeroes manualAgent. An agent that is both targets is
        // cleared in a single call, giving one message.
        const bool wasManual = agent == s.manualAgent;
        SelectSet(wasManual ? 0 : s.manualAgent, agent == s.autoAgent ? 0 : s.autoAgent);
        if (wasManual && remember)
            s.restore = agent;
    }
    if (agent == s.hover && AvManagerIsShown()) {
        if (CAgent* view = ManagerFindAgent(agent))
            view->SetHover(false);
        s.hover = 0;
    }
}

// SelectSet and SelectSetHover ignore an unchanged id, so the agent is taken out and put back to
// have its marks applied anew. For an automatic target beneath a different manual one, this
// concerns the secondary mark.
void SelectRefreshAgent(AgentId agent) {
    Selection& s = Sel();
    if (agent == s.autoAgent) {
        SelectSet(s.manualAgent, 0);
        SelectSet(s.manualAgent, agent);
    }
    if (agent == s.manualAgent) {
        SelectSet(0, s.autoAgent);
        SelectSet(agent, s.autoAgent);
    }
    if (agent == s.hover) {
        if (CAgent* view = ManagerFindAgent(agent))
            view->SetHover(false);
        s.hover = 0;
        SelectSetHover(agent);
    }
}

void SelectHideAll(bool hide) {
    Selection& s = Sel();
    if (hide) {
        // Both ids are saved first, since the lines below clear them.
        s.savedManual = s.manualAgent;
        s.savedHover = s.hover;
        SelectSet(0, 0);
        if (CAgent* view = ManagerFindAgent(s.hover))
            view->SetHover(false);
        s.hover = 0;
        return;
    }
    if (MapKind() != 0) {
        // The automatic target starts at 0 and is left to the next SelectChooseAuto; a saved 0 or
        // vanished agent fails Selectable.
        if (Selectable(s.savedManual))
            SelectSet(s.savedManual, 0);
        if (Selectable(s.savedHover))
            SelectSetHover(s.savedHover);
    }
    // Cleared even when the map kind prevented restoring, so old ids do not come back at a later
    // show.
    s.savedManual = s.savedHover = 0;
}
