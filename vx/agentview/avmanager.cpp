// The agent view manager: every view indexed by agent id, the per-frame
// update and draw in their fixed order, the camera and focus point, the
// controlled agent, nested hiding, the plate filters and cinematic mode.
#include "vx/agentview/avagent.h"
#include "vx/agentview/avapi.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grtrans.h"
#include "engine/map/mapvis.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>
#include <string.h>

using namespace IAgentView;

namespace {

// Eight tiles to a cell of 768 units makes a tile 96 units. VIS_LEVEL has to stand for cells of
// the same size, because ManagerDraw passes its cells to a query on this partition.
constexpr uint32_t PARTITION_CHUNK_TILES = 8;  // cells of 768 units
constexpr float    DRAW_RANGE = 5000.0f;
constexpr uint32_t VIS_LEVEL = 2;               // the visibility level of 768-unit cells
constexpr uint32_t CONGESTION_LOG_LEVEL = 2;

// The two lists link through one member, so a view is in one of them, while the views array finds
// it by id. The lists give the draw order, and the array gives the update order.
struct Manager {
    TArray<CAgent*>  views;  // by agent id; count: one past the highest id with a view
    TList<CAgent>    chars{LinkOffsetOf(&CAgent::m_managerLink)};
    TList<CAgent>    others{LinkOffsetOf(&CAgent::m_managerLink)};
    IPartition       partition;
    uint32_t         queryRadius = 0;  // cells
    // Raised at each draw. A view counts as visible when one of its marks equals this number, so
    // old marks need no clearing.
    int32_t          frameMark = 0;
    // Handles given to ManagerDeferRelease, closed at the start of the next ManagerUpdate.
    TArray<HModel>   deferred;
    TArray<HGrModel> frameModels;  // owned from the end of a draw to the start of the next
    Vec3             eye = {0, 0, 0};
    Vec2             direction2d = {0, 0};
    Vec3             focus = {0, 0, 0};
    AgentId          controlled = 0;
    // Following a marker clears the controlled agent, and setting a controlled agent clears the
    // marker, so at most one of the two is nonzero.
    uint32_t         marker = 0;
    uint32_t         plateFilter = 0, nearFilter = 0;
    // 0 is shown, -1 is hidden, and lower values count nested hides. Positive values count shows
    // that had no hide before them, and each of these cancels one later hide.
    int32_t          hide = 0;
    uint32_t         flags = 0;
    uint32_t         alert = 0;
    void*            display = nullptr;
    int32_t          savedShadowDetail = 0;
};

Manager& M() {
    static Manager s_manager;
    return s_manager;
}

AvModuleHooks s_hooks;

// ---- the map's services by default ----

const uint32_t* VisibleCells(uint32_t set, uint32_t level) { return MapVisGetLevel(set, level, nullptr); }

void OverlayClose(HMapOverlay overlay) { HandleClose(overlay); }


// The count is read again at each step, so the array may shrink or grow while f runs.
template <class F> void ForEachView(F f) {
    Manager& m = M();
    for (uint32_t i = 0; i < m.views.Count(); ++i)
        if (CAgent* view = m.views[i])
            f(view);
}

// Without a map rectangle there are no cells: views are kept, never drawn.
void Insert(CAgent* view) {
    IPartition& partition = M().partition;
    if (!partition.m_created)
        return;
    const Vec3& p = view->GetPosition();
    PartitionInsertCircle(&partition, &view->m_partition, p.x, p.y, view->GetRadius());
}

// A view of another type gives null, which is what lets callers cast the result to the class of
// the type they asked for.
CAgent* FindOfType(AgentId agent, uint32_t type) {
    CAgent* view = ManagerFindAgent(agent);
    return view && view->GetType() == type ? view : nullptr;
}

// Rebuilds the partition for the current map and resets the frame, camera focus and filter state.
// The views and their lists are not touched; emptying them is the work of AvDestroy.
void ManagerInit() {
    Manager& m = M();
    MapRect rect = {0, 0, 0, 0};
    PartitionDestroy(&m.partition);
    PartitionInit(&m.partition);
    m.partition.m_entryOffset = offsetof(PartitionNode, entry);
    if (LinksGet<AvMapOps>().getRect(&rect)) {
        PartitionCreate(&m.partition, {rect.x0, rect.y0, rect.x1, rect.y1}, PARTITION_CHUNK_TILES);
        // Rounded up so that the cells cover the whole range: 5000 / 768 is about 6.5, which gives
        // 7 cells.
        m.queryRadius = (uint32_t)ceilf(DRAW_RANGE * m.partition.m_inverseCellSize);
    } else {
        LogMsg(LOG_WARNING, "Agent view: no map rectangle; nothing is drawn");
        m.queryRadius = 0;
    }
    m.frameMark = 0;
    m.focus = {0, 0, 0};
    m.controlled = 0;
    m.marker = 0;
    m.plateFilter = m.nearFilter = 0;
    m.alert = 0;
    m.flags = 0;
    m.hide = 0;
}

// Models deferred since the last update are closed first, then the shared character data advances,
// and the views come last.
void ManagerUpdate(float elapsed) {
    Manager& m = M();
    for (HModel model : m.deferred)
        HandleClose(model);
    m.deferred.Clear();
    if (s_hooks.charDataAdvanceAll)
        s_hooks.charDataAdvanceAll(elapsed);
    // On a stall, the world flush comes first, then each character view is flushed, before the
    // views are updated.
    if (s_hooks.charSequenceStalled && s_hooks.charSequenceStalled()) {
        LogMsg(CONGESTION_LOG_LEVEL, "Sequence queue congestion");
        if (s_hooks.charWorldFlush)
            s_hooks.charWorldFlush();
        for (CAgent* view = m.chars.Head(); view; view = m.chars.Next(view))
            view->Flush();
    }
    // Goes by index and reads the count afresh, because an Update may add or destroy other views.
    // It must not destroy its own view, as Insert uses that right after. Inserting after the
    // update files the view under its new position for the next draw.
    for (uint32_t i = 0; i < m.views.Count(); ++i) {
        if (CAgent* view = m.views[i]) {
            view->Update(elapsed);
            Insert(view);
        }
    }
}

// Culled views are passed to Draw as well, and the view decides what to do. The models it adds are
// kept as a range: with 10 in the array before and 3 added, m_drawFirst is 10 and m_drawCount is
// 3.
void DrawList(TList<CAgent>& list, float elapsed) {
    Manager& m = M();
    for (CAgent* view = list.Head(); view; view = list.Next(view)) {
        const bool     culled = !ManagerIsVisible(view);
        const uint32_t before = m.frameModels.Count();
        if (view->Draw(culled, elapsed, &m.frameModels)) {
            view->m_drawCount = (uint16_t)(m.frameModels.Count() - before);
            view->m_drawFirst = (uint16_t)before;
        } else {
            view->m_drawCount = view->m_drawFirst = 0;
        }
    }
}

// The order matters: last frame's handles are closed, the cells in range are queried, the nodes in
// them are marked, and then the lists are drawn, because DrawList asks ManagerIsVisible about
// those marks. Characters come before the other views.
void ManagerDraw(float elapsed, TArray<HGrModel>* models) {
    Manager& m = M();
    if (s_hooks.statusBarAdvancePhase)
        s_hooks.statusBarAdvancePhase(elapsed);
    for (HGrModel model : m.frameModels)
        HandleClose(model);
    m.frameModels.Clear();

    IPartition* partition = &m.partition;
    if (partition->m_created) {
        PartitionQueryVis(partition, m.eye.x, m.eye.y, m.queryRadius, LinksGet<AvMapOps>().visibleCells(0, VIS_LEVEL),
                          LinksGet<AvMapOps>().visibleCells(1, VIS_LEVEL));
    } else {
        // Results of an earlier query have to go, or the loop below would walk cells of a
        // partition that no longer exists.
        partition->m_result.Clear();
        partition->m_resultMarks.Clear();
    }
    // A new number makes the earlier marks stale at once. A node in several cells may be marked
    // more than once with the same value, and a cell seen both directly and through water sets
    // both marks.
    const int32_t mark = ++m.frameMark;
    for (uint32_t i = 0; i < partition->m_result.Count(); ++i) {
        const uint8_t cellMarks = partition->m_resultMarks[i];
        for (IPartitionTag* tag = PartitionCellFirst(partition, partition->m_result[i]); tag; tag = tag->nextInCell) {
            PartitionNode* node = (PartitionNode*)tag->object;
            if (cellMarks & PARTITION_VIS_MARK_DIRECT)
                node->entry.queryMark[0] = mark;
            if (cellMarks & PARTITION_VIS_MARK_WATER)
                node->entry.queryMark[1] = mark;
        }
    }

    if (!m.chars.IsEmpty()) {
        GrTransformPush(1);
        GrTransformPush(0);
        DrawList(m.chars, elapsed);
        GrDeviceSetRenderTarget(nullptr, nullptr, true);
        GrTransformPop(1, 1);
        GrTransformPop(0, 1);
    }
    DrawList(m.others, elapsed);
    if (s_hooks.mannequinDraw)
        s_hooks.mannequinDraw(elapsed, &m.frameModels);

    // During the draws the array holds handles it does not own. Each is now replaced by a
    // duplicate that stays open until the next ManagerDraw, even if its view is destroyed
    // meanwhile. The caller's array gets the same duplicates without owning them, so it must not
    // close them.
    for (HGrModel& model : m.frameModels) {
        model = (HGrModel)HandleDuplicate(model);
        models->Add(model);
    }
}

// Item plates show passively or not by who is controlled or followed.
void RefreshItemPlates() {
    if (!s_hooks.itemPassivePlate)
        return;
    TList<CAgent>& others = M().others;
    for (CAgent* view = others.Head(); view; view = others.Next(view))
        if (view->GetType() == AV_TYPE_ITEM)
            s_hooks.itemPassivePlate(view);
}

// Drops the empty slots at the end: with views at 3 and 7, destroying 7 brings the count from 8
// down to 4. Gaps between views stay as null slots.
void ShrinkViews() {
    Manager& m = M();
    uint32_t count = m.views.Count();
    while (count && !m.views[count - 1])
        --count;
    m.views.SetCount(count);
}

}  // namespace

template <> const AvMapOps TLinks<AvMapOps>::program = {
    .getRect = MapGetRect,
    .queryAltitude = MapQueryAltitude,
    .getAltitude = MapGetAltitude,
    .visibleCells = VisibleCells,
    .overlayUpdate = MapOverlayUpdate,
    .overlaySetColor = MapOverlaySetColor,
    .overlayClose = OverlayClose,
};

// The views are kept in arrays by agent id: an id the agents cannot have
// (from a stale or corrupt caller) gets no view rather than a huge array.
bool IAgentView::ViewableId(AgentId agent, const char* operation) {
    if (agent < AGENT_ID_LIMIT)
        return true;
    LogMsg(LOG_WARNING, "Agent view: %s refused for agent %u (agent < AGENT_ID_LIMIT)", operation, agent);
    return false;
}

// ---- hooks and map services ----

AvModuleHooks* AvModuleHooksGet() { return &s_hooks; }
// Leaves each hook null, which the code here takes as a module that is absent: it tests a hook
// before calling it.
void AvModuleHooksReset() { memset(&s_hooks, 0, sizeof(s_hooks)); }

// ---- lifetime and the frame ----

void AvInitialize() {
    AvSeqStartup();
    // The manager's state and partition are set up before the modules start, so their start
    // functions can already use them.
    ManagerInit();
    AvPointerClear();
    // The table copies the hooks as they are now, so modules must have installed them before
    // AvInitialize. They start in the order listed.
    void (*const starts[])() = {s_hooks.mapInitialize,    s_hooks.footprintInitialize, s_hooks.shadowInitialize,
                                s_hooks.charSetup,        s_hooks.selectInitialize,    s_hooks.soundInitialize,
                                s_hooks.musicInitialize,  s_hooks.triggerReset};
    for (auto start : starts)
        if (start)
            start();
}

void AvDestroy() {
    AgentClearAll(true);
    AvActionPointsFree();
    AvPointerClear();
    void (*const stops[])() = {s_hooks.ghostDestroyAll, s_hooks.streakDestroyAll,   s_hooks.projDestroyAll,
                               s_hooks.musicDestroy,    s_hooks.soundDestroy,       s_hooks.triggerShutdown,
                               s_hooks.selectDestroy,   s_hooks.pickShutdown,       s_hooks.flagShutdown,
                               s_hooks.itemListsFree,
                               s_hooks.charShutdown,    s_hooks.mannequinShutdown,  CharAnimSetShutdown,
                               s_hooks.gadgetLaunchFree, s_hooks.shadowDestroy,     s_hooks.footprintDestroy,
                               s_hooks.mapDestroy,      s_hooks.actionPoolShutdown};
    for (auto stop : stops)
        if (stop)
            stop();
    // The loop still ends properly when ManagerDestroyAgent shrinks the array, because the count
    // is read at each step. The deferred models are closed after the views, as a view's end may
    // still defer a release.
    Manager& m = M();
    for (uint32_t i = 0; i < m.views.Count(); ++i)
        if (CAgent* view = m.views[i])
            ManagerDestroyAgent(view);
    for (HModel model : m.deferred)
        HandleClose(model);
    for (HGrModel model : m.frameModels)
        HandleClose(model);
    m.views.Free();
    m.deferred.Free();
    m.frameModels.Free();
    // Comes after the views, since ManagerDestroyAgent removes each of them from the partition.
    PartitionDestroy(&m.partition);
    m.controlled = 0;
    m.marker = 0;
}

void AvUpdate(float elapsedSeconds) {
    // Zero elapsed time skips the whole frame, including the polls and the closing of deferred
    // models.
    if (elapsedSeconds == 0.0f)
        return;
    // Agents advance in whole milliseconds, rounded to the nearest: 0.0167 seconds becomes 17, and
    // negative time becomes 0. The later steps get the seconds unrounded.
    const long ms = lrintf(elapsedSeconds * 1000.0f);
    AgentAdvance(ms > 0 ? (uint32_t)ms : 0);
    if (s_hooks.charGhostPoll)
        s_hooks.charGhostPoll();
    if (s_hooks.musicUpdate)
        s_hooks.musicUpdate(elapsedSeconds);
    // Triggers run before the views update, so what a trigger changes on a view counts in the same
    // frame.
    if (s_hooks.triggerAdvance)
        s_hooks.triggerAdvance(elapsedSeconds);
    ManagerUpdate(elapsedSeconds);
    if (s_hooks.selectUpdate)
        s_hooks.selectUpdate(elapsedSeconds);
    if (s_hooks.shadowTransitionStep)
        s_hooks.shadowTransitionStep();
}

// Appends models in a fixed order: footprints, ghosts, agents, projectiles, streaks. The two
// results describe the agents' part: with 5 models there before it and 12 added, they are 5 and
// 12, so the agents' models are at 5 to 16.
void AvDraw(float elapsedSeconds, TArray<HGrModel>* models, uint32_t* before, uint32_t* agentCount) {
    if (NEVER(!models))
        return;
    if (s_hooks.compositePollPending)
        s_hooks.compositePollPending();
    if (s_hooks.shadowRankAround)
        s_hooks.shadowRankAround(ManagerFindAgent(M().controlled));
    if (s_hooks.footprintCollect)
        s_hooks.footprintCollect(models);
    if (s_hooks.ghostUpdateAll)
        s_hooks.ghostUpdateAll(elapsedSeconds, models);
    const uint32_t start = models->Count();
    ManagerDraw(elapsedSeconds, models);
    if (before)
        *before = start;
    if (agentCount)
        *agentCount = models->Count() - start;
    if (s_hooks.projUpdateAll)
        s_hooks.projUpdateAll(elapsedSeconds, models);
    if (s_hooks.streakUpdateAll)
        s_hooks.streakUpdateAll(elapsedSeconds, models);
}

// The stored direction leaves out height. The eye is also the centre of the cell query in
// ManagerDraw, so the camera has to be set before the draw it is meant for.
void AvSetCamera(const Vec3& eye, const Vec3& target) {
    Manager& m = M();
    m.eye = eye;
    MathNormalize2(&m.direction2d, {target.x - eye.x, target.y - eye.y});
}

Vec3 AvGetCameraEye() { return M().eye; }
Vec2 AvGetCameraDir2d() { return M().direction2d; }

float AvGetCameraDistance(const Vec3& point) {
    const Vec3& e = M().eye;
    const float dx = point.x - e.x, dy = point.y - e.y, dz = point.z - e.z;
    return sqrtf(dx * dx + dy * dy + dz * dz);
}

// ---- views ----

CAgent* ManagerFindAgent(AgentId agent) {
    Manager& m = M();
    // The array ends at the highest id that has a view, so a valid agent id may lie past it and
    // gives null.
    return agent < m.views.Count() ? m.views[agent] : nullptr;
}
CAgent* ManagerFindCharAgent(AgentId agent) { return FindOfType(agent, AV_TYPE_CHAR); }
CAgent* ManagerFindGadgetAgent(AgentId agent) { return FindOfType(agent, AV_TYPE_GADGET); }
CAgent* ManagerFindItemAgent(AgentId agent) { return FindOfType(agent, AV_TYPE_ITEM); }
uint32_t ManagerGetViewCount() { return M().views.Count(); }

// Tells whether the marks of the latest ManagerDraw reached the view, directly or through water.
// Between draws the answer is still that of the last one.
bool ManagerIsVisible(const CAgent* view) {
    const PartitionEntry& entry = view->m_partition.entry;
    return entry.queryMark[0] == M().frameMark || entry.queryMark[1] == M().frameMark;
}

IPartition* ManagerGetPartition() { return &M().partition; }

// Takes the indexes that DrawList stores in m_drawFirst. The handle stays the manager's and is
// closed at the next draw, so a caller that needs it longer has to duplicate it.
HGrModel ManagerGetFrameModel(uint32_t index) {
    const TArray<HGrModel>& models = M().frameModels;
    return index < models.Count() ? models[index] : nullptr;
}

// The manager owns the view from here on and deletes it in ManagerDestroyAgent. The array grows to
// reach the id, so the id should have passed ViewableId.
void ManagerAddAgent(CAgent* view) {
    if (NEVER(!view))
        return;
    Manager&      m = M();
    const AgentId agent = view->GetAgentId();
    // A view already kept for the agent goes first: left in the lists it
    // would be drawn and updated with no slot that owns it.
    if (CAgent* old = ManagerFindAgent(agent); old && old != view)
        ManagerDestroyAgent(old);
    // With 4 slots and agent 9, the count becomes 10 and slots 4 to 9 are set to null, because
    // lookups and loops tell an empty slot by null.
    if (m.views.Count() <= agent) {
        const uint32_t count = m.views.Count();
        m.views.SetCount(agent + 1);
        for (uint32_t i = count; i <= agent; ++i)
            m.views[i] = nullptr;
    }
    m.views[agent] = view;
    (view->GetType() == AV_TYPE_CHAR ? m.chars : m.others).LinkTail(view);
    // Filed in the partition and filtered now, not at the next update, so that a draw before then
    // can already mark the view.
    Insert(view);
    ManagerApplyFilters(view);
}

// The hooks run while the view is whole and still in its slot, so they can look it up. Then it
// leaves the list, the array and the partition, and the delete comes last. The caller's pointer
// must not be used afterwards.
void ManagerDestroyAgent(CAgent* view) {
    if (NEVER(!view))
        return;
    Manager&      m = M();
    const AgentId agent = view->GetAgentId();
    if (view->m_selectLink.IsLinked()) {
        if (s_hooks.cyclerRemove)
            s_hooks.cyclerRemove(view);
        view->m_selectLink.Unlink();
    }
    if ((view->GetFlags() & AV_AGENT_FLAG_POINTED) && s_hooks.pointedRemove)
        s_hooks.pointedRemove(view);
    if (s_hooks.selectAgentGone)
        s_hooks.selectAgentGone(agent, view->GetType() == AV_TYPE_CHAR);
    view->Flush();
    view->m_managerLink.Unlink();
    // The slot is cleared when it holds this very view, so that another view under the same id
    // keeps its place. The array shrinks when the last slot was the one cleared.
    if (agent < m.views.Count() && m.views[agent] == view) {
        m.views[agent] = nullptr;
        if (agent + 1 == m.views.Count())
            ShrinkViews();
    }
    PartitionRemove(&m.partition, &view->m_partition);
    delete view;
}

// Takes over the handle and keeps it open until the next ManagerUpdate or AvDestroy, so a model
// can still be used for the rest of the frame.
void ManagerDeferRelease(HModel model) {
    if (model)
        M().deferred.Add(model);
}

void AvCreateChar(AgentId agent, uint32_t classWord, uint32_t playerId) {
    if (!s_hooks.createChar || !ViewableId(agent, "AvCreateChar"))
        return;
    const uint32_t allegiance = s_hooks.charAllegiance ? s_hooks.charAllegiance(agent) : 0;
    CAgent* view = s_hooks.createChar(agent, classWord, allegiance, playerId);
    if (!view)
        return;
    // The view is filed before the hook and the message, so a listener that looks the agent up
    // finds it.
    ManagerAddAgent(view);
    if (s_hooks.selectAgentAdded)
        s_hooks.selectAgentAdded(agent);
    UiMsgAgent msg = {agent};
    UiMsgBroadcast<UI_MSG_AGENT_ADDED>(&msg);
}

void AvCreateGadget(AgentId agent, uint32_t gadgetId) {
    ASSERT_TEXT(!ManagerFindAgent(agent), "!ManagerFindAgent(agent)");
    if (!s_hooks.createGadget || !ViewableId(agent, "AvCreateGadget"))
        return;
    if (CAgent* view = s_hooks.createGadget(agent, gadgetId))
        ManagerAddAgent(view);
}

void AvCreateItem(AgentId agent, uint32_t itemId) {
    // AvCreateGadget expects a free id, but an item replaces whatever view is there. The old view
    // goes even if no new one can be made.
    if (CAgent* old = ManagerFindAgent(agent)) {
        LogMsg(2, "Agentview type %d replaced by item", (int)old->GetType());
        ManagerDestroyAgent(old);
    }
    if (!s_hooks.createItem || !ViewableId(agent, "AvCreateItem"))
        return;
    if (CAgent* view = s_hooks.createItem(agent, itemId))
        ManagerAddAgent(view);
}

void AvDestroyChar(AgentId agent) {
    if (CAgent* view = ManagerFindCharAgent(agent))
        ManagerDestroyAgent(view);
    // Sent after the view is gone, and sent as well when there was no character view for the
    // agent.
    UiMsgAgent msg = {agent};
    UiMsgBroadcast<UI_MSG_AGENT_REMOVED>(&msg);
}

void AvDestroyGadget(AgentId agent) {
    CAgent* view = ManagerFindGadgetAgent(agent);
    if (ALWAYS(view))
        ManagerDestroyAgent(view);
}

// ---- the controlled agent and the followed marker ----

AgentId ManagerGetControlled() {
    const AgentId agent = M().controlled;
    // An id without a view reads as 0, but the stored id stays, so it takes effect once that
    // agent's view is added.
    return ManagerFindAgent(agent) ? agent : 0;
}

// The old character is told before the new one, so setting the same agent again leaves it
// controlled. The new id is stored before plates and filters are refreshed, since the item tests
// compare owners with ManagerGetControlled.
void ManagerSetControlled(AgentId agent) {
    Manager&      m = M();
    const AgentId old = m.controlled;
    if (s_hooks.charSetControlled) {
        if (CAgent* view = old ? ManagerFindCharAgent(old) : nullptr)
            s_hooks.charSetControlled(view, false);
        if (CAgent* view = ManagerFindCharAgent(agent))
            s_hooks.charSetControlled(view, true);
    }
    m.controlled = agent;
    m.marker = 0;
    // Without the isOwnCharacter hook the manager counts as spectating.
    if (s_hooks.isOwnCharacter && s_hooks.isOwnCharacter(agent))
        m.flags &= ~AV_MANAGER_FLAG_SPECTATE;
    else
        m.flags |= AV_MANAGER_FLAG_SPECTATE;
    RefreshItemPlates();
    if (CAgent* view = ManagerFindAgent(old))
        ManagerApplyFilters(view);
    if (CAgent* view = ManagerFindAgent(agent))
        ManagerApplyFilters(view);
}

// Adds the message to what ManagerSetControlled does, so the change is complete when listeners
// hear of it.
void AvSetControlledAgent(AgentId agent) {
    ManagerSetControlled(agent);
    UiMsgAgent msg = {agent};
    UiMsgBroadcast<UI_MSG_CONTROLLED_AGENT_CHANGED>(&msg);
}

// Gives up the controlled agent for a point on the map. Its character is told first, while the id
// is still stored.
void AvFollowMarker(uint32_t markerId) {
    Manager& m = M();
    if (s_hooks.charSetControlled)
        if (CAgent* view = ManagerFindCharAgent(m.controlled))
            s_hooks.charSetControlled(view, false);
    m.flags |= AV_MANAGER_FLAG_SPECTATE;
    const AgentId old = m.controlled;
    m.controlled = 0;
    m.marker = markerId;
    Vec2     position = {0, 0};
    uint32_t words[2] = {0, 0};
    // The server names the marker (character message 172): one it never
    // described leaves the view spectating with no point to follow.
    if (!s_hooks.markerGet || !s_hooks.markerGet(markerId, &position, words)) {
        LogMsg(LOG_WARNING, "Agent view: marker %u to follow is unknown", markerId);
        return;
    }
    const MapPoint at = {position.x, position.y, 0, nullptr};
    // The marker supplies x and y alone, so z is taken from the map's altitude at that point.
    m.focus = {position.x, position.y, LinksGet<AvMapOps>().getAltitude(at, 1.0f)};
    RefreshItemPlates();
    if (CAgent* view = ManagerFindAgent(old))
        ManagerApplyFilters(view);
    UiMsgMarkerFollowed msg = {markerId, position.x, position.y, {words[0], words[1]}};
    UiMsgBroadcast<UI_MSG_MARKER_FOLLOWED>(&msg);
}

uint32_t AvGetFollowedMarker() { return M().marker; }

// ---- filters ----

void ManagerApplyFilters(CAgent* view) {
    Manager& m = M();
    float    priority = 0.0f;
    // A filter of 0 is off: the test stops before MatchesFilter and the flag is cleared. The
    // priority is asked for but not used here.
    view->SetFlag(AV_AGENT_FLAG_PLATE_FILTER, m.plateFilter && view->MatchesFilter(m.plateFilter, &priority));
    view->SetFlag(AV_AGENT_FLAG_NEAR_FILTER, m.nearFilter && view->MatchesFilter(m.nearFilter, &priority));
}

// Tests all views again when the mask changes. An unchanged mask needs no work, because
// ManagerApplyFilters has set the flags of views added since.
static void SetFilter(uint32_t* current, uint32_t flag, uint32_t mask) {
    if (mask == *current)
        return;
    ForEachView([&](CAgent* view) {
        float priority = 0.0f;
        view->SetFlag(flag, mask && view->MatchesFilter(mask, &priority));
    });
    *current = mask;
}

void AvSetPlateFilter(uint32_t mask) { SetFilter(&M().plateFilter, AV_AGENT_FLAG_PLATE_FILTER, mask); }
void AvSetNearFilter(uint32_t mask) { SetFilter(&M().nearFilter, AV_AGENT_FLAG_NEAR_FILTER, mask); }

// ---- hiding and cinematic mode ----

void AvHideAll() {
    Manager& m = M();
    // Traced from 0: a hide gives -1 and hides the views, and a second gives -2. A show then gives
    // -1 and changes nothing, and the next gives 0 and shows them. From 1, left by an extra show,
    // a hide just returns to 0.
    if (m.hide != 0) {
        --m.hide;
        return;
    }
    // The selection is saved before the views are hidden, and AvShowAll restores it after they are
    // shown.
    if (s_hooks.selectSaveAndClear)
        s_hooks.selectSaveAndClear();
    ForEachView([](CAgent* view) { view->SetFlag(AV_AGENT_FLAG_HIDDEN, true); });
    m.hide = -1;
}

void AvShowAll() {
    Manager& m = M();
    // Compares the value before the increment, so the step from -1 to 0 is the one that shows the
    // views.
    if (m.hide++ != -1)
        return;
    ForEachView([](CAgent* view) { view->SetFlag(AV_AGENT_FLAG_HIDDEN, false); });
    if (s_hooks.selectRestore)
        s_hooks.selectRestore();
}

bool AvManagerIsShown() { return M().hide >= 0; }

void AvCinematicBegin() {
    Manager& m = M();
    m.flags |= AV_MANAGER_FLAG_CINEMATIC;
    AvHideAll();
    // The detail is read before it is set to 1, so that AvCinematicEnd can put it back.
    if (s_hooks.shadowDetailGet)
        m.savedShadowDetail = s_hooks.shadowDetailGet();
    if (s_hooks.shadowDetailSet)
        s_hooks.shadowDetailSet(1);
}

void AvCinematicEnd() {
    Manager& m = M();
    m.flags &= ~AV_MANAGER_FLAG_CINEMATIC;
    // A cinematic takes one hide and gives one show back, so an AvHideAll made before it stays in
    // force.
    AvShowAll();
    if (s_hooks.charEndCinematic)
        for (CAgent* view = m.chars.Head(); view; view = m.chars.Next(view))
            s_hooks.charEndCinematic(view);
    if (s_hooks.shadowDetailSet)
        s_hooks.shadowDetailSet(m.savedShadowDetail);
}

bool AvIsCinematic() { return (M().flags & AV_MANAGER_FLAG_CINEMATIC) != 0; }

// ---- flags, focus, alert, display ----

void     ManagerSetFlags(uint32_t bits) { M().flags |= bits; }
void     ManagerClearFlags(uint32_t bits) { M().flags &= ~bits; }
uint32_t ManagerTestFlags(uint32_t bits) { return M().flags & bits; }

// Observing a mission counts as spectating whatever the flag says.
bool ManagerIsSpectating() {
    return (s_hooks.missionIsObserving && s_hooks.missionIsObserving()) ||
           (M().flags & AV_MANAGER_FLAG_SPECTATE) != 0;
}

void ManagerSetFocusPoint(const Vec3& point) { M().focus = point; }
Vec3 ManagerGetFocusPoint() { return M().focus; }

void ManagerAlertAdd() { ++M().alert; }

// Each call must match an earlier ManagerAlertAdd. The count is unsigned, so the test keeps it
// from wrapping below 0.
void ManagerAlertRemove() {
    Manager& m = M();
    if (ALWAYS(m.alert))
        --m.alert;
}

bool ManagerIsAlert() { return M().alert != 0; }

// The pointer is kept for the null test below; nothing here reads or frees what it points to.
void AvSetDisplayObject(void* object) { M().display = object; }
bool ManagerHasDisplayObject() { return M().display != nullptr; }
