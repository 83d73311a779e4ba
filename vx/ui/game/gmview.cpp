// The game view: its creation and teardown, the per-pass services, the world
// drawn through the game camera, and the keys and mouse buttons that walk.
#include "vx/ui/game/gmnpcspeech.h"
#include "vx/ui/game/gmviewint.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/gr/ddi.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlapi.h"
#include "engine/services/postproc/postproc.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/const/const.h"
#include "vx/const/constmission.h"
#include "vx/mission/mscli.h"
#include "vx/param/param.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictldistrict.h"
#include "vx/ui/game/agenttext/agenttext.h"
#include "vx/ui/game/compass/compass.h"
#include "vx/ui/game/gmcam.h"
#include "vx/ui/game/gmchat.h"
#include "vx/ui/game/gmperson.h"
#include "vx/ui/game/gmviewmsgint.h"
#include "vx/ui/game/gmwalk.h"
#include "vx/ui/game/hud/gmagentstatus.h"
#include "vx/ui/game/hud/gmanim.h"
#include "vx/ui/game/hud/gmbundle.h"
#include "vx/ui/game/hud/gmdmgmonitor.h"
#include "vx/ui/game/hud/gmskbar.h"
#include "vx/ui/game/hud/gmskmonitor.h"
#include "vx/ui/game/hud/gmeffect.h"
#include "vx/ui/game/hud/gmhelpguide.h"
#include "vx/ui/game/hud/gmhud.h"
#include "vx/ui/game/hud/gmlevelprogress.h"
#include "vx/ui/game/hud/gmmatch.h"
#include "vx/ui/game/observe/obgameselect.h"
#include "vx/ui/game/hud/gmmissionprogress.h"
#include "vx/ui/game/hud/gmmissionstatus.h"
#include "vx/ui/game/hud/gmperf.h"
#include "vx/ui/game/hud/gmstartmenu.h"
#include "vx/ui/game/party/ptwindows.h"
#include "vx/ui/game/hud/gmweaponbar.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uidnstat.h"
#include "vx/ui/uiicon.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/game/controls/gmctlsklistcontext.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>
#include <string.h>

namespace {

constexpr uint32_t CONNECT_FLAG_CINEMATIC = 0x1;
constexpr int64_t  TRADE_PAST_MS = 7500;
constexpr uint32_t MAP_FLAG_AGENT_REFLECTIONS = 0x20000;
constexpr uint32_t MAP_TYPE_NO_GUIDE_ENTRY = 14;

// Preference flags the view reads at creation.
constexpr unsigned PREF_CLICK_INTERACTS = 21;
constexpr unsigned PREF_INVERT_Y = 22;
constexpr unsigned PREF_CLICK_WALKS = 23;
constexpr unsigned PREF_OBSERVER_FOLLOW = 24;
constexpr unsigned PREF_DOUBLE_TAP = 66;
constexpr unsigned PREF_HIGHLIGHT_ALLIES = 89;
constexpr unsigned PREF_HIGHLIGHT_ENEMIES = 90;

// Number of hide bits, so GmViewSetHidden accepts show types from 0 to 15.
constexpr unsigned SHOW_TYPES = 4;
constexpr uint32_t MOUSE_INTEREST = 47;
constexpr int32_t  CINEMATIC_DEPTH = 5;
constexpr uint32_t STYLE_CINEMATIC = 128, STYLE_CINEMATIC_PENDING = 0x1080;
constexpr uint32_t MSG_QUEUE_FLUSH_MS = 16;
constexpr uint32_t BLACK = 0xFF000000;
// The agents the cursor picks, every fourth drawing.
constexpr uint32_t PICK_MASK = 0x40026DB, PICK_MASK_DROP = 0x200, PICK_MASK_PLAYERS = 0x2000000;
constexpr uint32_t PICK_EVERY = 4;

// The customisable children: code, always shown, window preference.
struct Customisable {
    int32_t  code;
    // The stored open flag cannot hide such a child, and the customisation page gets it marked as
    // unlisted.
    bool     always;
    unsigned pref;
};
// Codes in both tables have a separate window preference in each: code 12 uses preference 4 here
// and 5 for an observer, so the two layouts are stored apart. The codes go to GmViewSetHidden and
// must therefore be below GMVIEW_CHILDREN_DIRECT.
const Customisable PLAYER_PLACED[] = {
    {11, true, 3},    {12, false, 4},   {13, false, 7},   {14, false, 8},   {15, false, 6},   {76, false, 10},
    {77, false, 11},  {75, false, 12},  {79, false, 29},  {84, false, 14},  {85, true, 15},   {92, false, 0},
    {93, false, 1},   {94, false, 2},   {95, false, 13},  {96, false, 17},  {101, false, 20}, {102, false, 21},
    {103, false, 23}, {104, false, 24}, {110, true, 26},  {108, false, 28}, {109, false, 30}, {111, false, 31},
    {112, false, 33}, {113, false, 34},
};
const Customisable OBSERVER_PLACED[] = {
    {12, false, 5}, {14, false, 9}, {85, false, 16}, {86, false, 18}, {88, false, 19},
    {102, false, 22}, {104, false, 25}, {110, true, 27}, {111, false, 32},
};

// CreateChildren also compares row procs with this one to recognise a placeholder, so it must stay
// a single function.
int32_t StubProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return FrameDefProc(hdr, payload, reply);
}

// A row with this depth keeps the layer its frame was created with, because CreateChildren then
// skips setting one.
constexpr int32_t N = GMVIEW_NO_DEPTH;
// Each row gives code, form name, style, title text, depth layer, condition and proc.
// CreateChildren makes the frames in this order. A title of 0 leaves the frame untitled, as for
// Perf.
const GmViewChild s_program[] = {
    {GMVIEW_CHILD_PERF, L"Perf", 0, 0, 8, GMVIEW_WHEN_PERF, GmPerfProc},
    {GMVIEW_CHILD_BUNDLE, L"Bundle", 0, 734, 2, GMVIEW_WHEN_PLAYER, GmBundleProc},
    {GMVIEW_CHILD_CHAT, L"Chat", 0, 845, N, GMVIEW_WHEN_ALWAYS, GmChatFrameProc},
    {GMVIEW_CHILD_COMPASS, L"Compass", 0, 735, -1, GMVIEW_WHEN_PLAYER, CompassProc},
    {GMVIEW_CHILD_DAMAGE, L"DamageMonitor", 0, 51742, 1, GMVIEW_WHEN_ALWAYS, GmDmgMonitorProc},
    {GMVIEW_CHILD_CLOCK, L"StClock", 0x800, 78872, 9, GMVIEW_WHEN_ALWAYS, UiStClockProc},
    {GMVIEW_CHILD_EFFECTS, L"Effects", 0x1000, 737, -2, GMVIEW_WHEN_PLAYER, GmEffectProc},
    {GMVIEW_CHILD_DISTRICT, L"District", UI_CTL_DISTRICT_STYLE_TRAVEL, 736, N, GMVIEW_WHEN_DISTRICT, UiCtlDistrictProc},
    {GMVIEW_CHILD_DOWNLOADS, L"DnStat", 0, 57883, N, GMVIEW_WHEN_ALWAYS, UiDnStatProc},
    {79, L"LevelProgress", 0, 739, N, GMVIEW_WHEN_PLAYER, GmLevelProgressProc},
    {84, L"MissionProgress", 0, 742, N, GMVIEW_WHEN_PLAYER, GmMissionProgressProc},
    {85, L"MissionStatus", 0, 59866, 4, GMVIEW_WHEN_ALWAYS, GmMissionStatusProc},
    {86, L"ObserveAuto", 0, 743, N, GMVIEW_WHEN_OBSERVER, ObObserveAutoProc},
    {88, L"ObservedPartiesHud", 0, 744, -3, GMVIEW_WHEN_OBSERVER, PtObservedPartiesHudProc},
    {92, L"NpcDialogue1", 0, 731, N, GMVIEW_WHEN_PLAYER, GmNpcSpeechQueueProc},
    {93, L"NpcDialogue2", 0, 732, N, GMVIEW_WHEN_PLAYER, GmNpcSpeechQueueProc},
    {94, L"Blurb", 0, 733, N, GMVIEW_WHEN_ALWAYS, GmHudBlurbQueueProc},
    {95, L"Hint", 0, 741, N, GMVIEW_WHEN_PLAYER, GmHudHintQueueProc},
    {96, L"NotifyText", 0, 51771, N, GMVIEW_WHEN_ALWAYS, GmHudNotifyQueueProc},
    {GMVIEW_CHILD_SKILL_BAR, L"SkillBar", 0xC000, 745, N, GMVIEW_WHEN_PLAYER, GmSkillBarProc},
    {102, L"SkillMonitor", 0, 746, 1, GMVIEW_WHEN_ALWAYS, GmSkillMonitorProc},
    {GMVIEW_CHILD_UPKEEPS, L"SkillUpkeep", 0x3000, 748, N, GMVIEW_WHEN_PLAYER, GmEffectProc},
    {104, L"SkillWarmup", 0, 747, 1, GMVIEW_WHEN_PLAYER, GmSkillWarmupProc},
    {GMVIEW_CHILD_STAT_ENERGY, L"StatEnergy", 0x92000, 738, 1, GMVIEW_WHEN_PLAYER, GmAgentStatusProc},
    {GMVIEW_CHILD_STAT_HEALTH, L"StatHealth", 0xA2000, 740, 1, GMVIEW_WHEN_PLAYER, GmAgentStatusProc},
    {GMVIEW_CHILD_START_MENU, L"StartMenuBar", 32, 749, 7, GMVIEW_WHEN_ALWAYS, GmStartMenuProc},
    {GMVIEW_CHILD_TARGET, L"Target", 0, 750, N, GMVIEW_WHEN_ALWAYS, GmTargetProc},
    {GMVIEW_CHILD_TRADE, L"BtnTrade", 0x20000, 39368, N, GMVIEW_WHEN_PLAYER, StubProc},
    {GMVIEW_CHILD_WEAPON_BAR, L"WeaponBar", 0, 752, N, GMVIEW_WHEN_NOT_CHAPTER5, GmWeaponBarProc},
};
// Replaces the skill bar row's 0xC000 in outposts; the difference is the added bit 0x2000.
constexpr uint32_t STYLE_SKILL_BAR_OUTPOST = 0xE000;

// The table CreateChildren reads. GmViewChildrenSet can point it elsewhere, and the count below
// must always change with it.
const GmViewChild* s_rows = s_program;
unsigned           s_rowCount = sizeof(s_program) / sizeof(s_program[0]);

// Shared by the view class, the free functions below and whoever calls GmViewGetState. There is
// one copy, which is why only one view may exist at a time.
GmViewState s_view;
unsigned    s_instances;

const GmViewLinks& L() { return LinksGet<GmViewLinks>(); }

// An eye that equals the target on all three axes means no camera yet, which is also the state
// after OnCreate zeroes s_view. GmViewProc, the tick and both drawing steps skip their camera work
// until then.
bool HasCamera() {
    const GmViewCamera& c = s_view.camera;
    for (int i = 0; i < 3; ++i)
        if (!(c.eye[i] == c.target[i]))
            return true;
    return false;
}

// The view transform from the camera and the frame's projection; a view
// volume past the limits is logged and the view transform left at identity.
void ApplyCamera(FrameId frameId) {
    const GmViewCamera& c = s_view.camera;
    // With a zero field of view only the view transform is set; the projection stays as it was.
    if (!ALWAYS_TEXT(c.fov != 0.0f, "fov != 0.0f")) {
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {c.eye[0], c.eye[1], c.eye[2]},
                          {c.target[0], c.target[1], c.target[2]}, {0, 0, -1});
        return;
    }
    // Has to come before the corner test, which unprojects through the transforms set here.
    GmViewSetCameraTransforms(frameId, c.eye, c.target, c.fov);
    GrVec3 corners[8];
    bool   valid = true;
    for (unsigned i = 0; i < 8; ++i) {
        // The bits of i choose the corner: bit 0 the x side, bit 1 the y side, bit 2 the depth
        // end. For i = 5 that is x = 1, y = -1 and true.
        GrTransformUnproject(&corners[i], (i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) != 0);
        for (float v : {corners[i].x, corners[i].y, corners[i].z})
            if (!(v >= -GMVIEW_FRUSTUM_LIMIT && v <= GMVIEW_FRUSTUM_LIMIT))
                valid = false;
    }
    if (valid)
        return;
    LogMsg(LOG_WARNING, "Invalid frustum:");
    LogMsg(LOG_WARNING, "Fov = %f", (double)c.fov);
    LogMsg(LOG_WARNING, "Position = %f, %f, %f", (double)c.eye[0], (double)c.eye[1], (double)c.eye[2]);
    LogMsg(LOG_WARNING, "Target = %f, %f, %f", (double)c.target[0], (double)c.target[1], (double)c.target[2]);
    LogMsg(LOG_WARNING, "Fov = %f", (double)c.fov);
    for (unsigned i = 0; i < 8; ++i)
        LogMsg(LOG_WARNING, "Point %u: %f, %f, %f", i, (double)corners[i].x, (double)corners[i].y,
               (double)corners[i].z);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
}

// Tells whether a table row gets a frame on this map. A condition not listed here yields false, so
// such a row is left out.
bool Exists(uint32_t when, bool observer) {
    switch (when) {
    case GMVIEW_WHEN_ALWAYS: return true;
    case GMVIEW_WHEN_PLAYER: return !observer;
    case GMVIEW_WHEN_OBSERVER: return observer;
    // District numbers start at 0 here: an outpost reporting a negative number gets no selector.
    case GMVIEW_WHEN_DISTRICT:
        return !observer && L().missionGetMap() == MISSION_MAP_OUTPOST && L().missionGetDistrictNumber() >= 0;
    // Only a game map of that chapter drops the row; an outpost keeps it whatever its chapter.
    // Observers go without it everywhere.
    case GMVIEW_WHEN_NOT_CHAPTER5:
        return !observer && !(L().missionGetMap() == MISSION_MAP_GAME && L().missionIsChapter5Map());
    case GMVIEW_WHEN_PERF: return ParamGetFlag(PARAM_FLAG_PERF) != 0;
    }
    return false;
}

// The one instance holds just the per-frame drawing data and the flush timer; the rest lives in
// s_view. OnTick moves the camera, OnPreRender collects the models and the elapsed time, and
// OnCacheDraw consumes both, so a draw depends on the pre-render before it.
class GmView : public UiCtlBase {
public:
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        if (q->style)
            *q->style |= FRAME_STYLE_VIEW;
    }
    void    OnCreate(const FrameMsgCreate* create) override;
    void    OnDestroy() override;
    void    OnTick(const FrameMsgFrameTick* tick) override;
    void    OnTiming(const void* payload) override;
    void    OnPreRender(const void* payload) override;
    void    OnCacheDraw(const FrameMsgCacheDraw* draw) override;
    void    OnLayout(const FrameMsgLayout* layout) override;
    void    OnKeyDown(const FrameMsgKey* key) override;
    void    OnKeyUp(const FrameMsgKey* key) override;
    void    OnButtonDown(const FrameMsgMouse* mouse) override;
    void    OnButtonUp(const FrameMsgMouse* mouse) override;
    void    OnMouseMove(const FrameMsgMouse* mouse) override;
    void    OnMouseDelta(const FrameMsgMouse* mouse) override;
    void    OnWheel(const FrameMsgMouse* mouse) override;
    void    OnDragOver(const FrameMsgDragTarget* drag) override;
    void    OnDrop(const FrameMsgDragTarget* drag) override;
    void    OnNotify(const FrameMsgNotify* notify) override;
    void    OnTimer(const FrameMsgTimer* timer) override;
    void    OnKeyRemap() override;
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

private:
    void CreateChildren();
    void PlaceCustomisable();
    void ShowControlled();
    void FollowControlled();
    void PickUnderCursor();

    // Refilled by each pre-render that has a camera, then read by OnCacheDraw.
    TArray<HGrModel> m_agents;
    float            m_drawSeconds = 0;
    // Zero means the setting has not been read yet, so the first tick asks for it without waiting
    // a second. A configured 0 is likewise asked for again on each tick.
    uint32_t         m_flushMs = 0;
    float            m_flushAge = 0;
};

// Runs at creation and again on UI_MSG_AGENT_INIT_REPORTING, so the camera takes up whichever
// agent is controlled by then.
void GmView::FollowControlled() {
    // Reset first, then follow: the first frame after any creation has a view.
    GmCamReset();
    GmCamSetAgent(L().avGetControlled());
}

// The order matters: s_view is reset before anything fills it, the children exist before they are
// placed, and the highlight flags are set before they are applied. The cinematic branch comes last
// because it hides children already made.
void GmView::OnCreate(const FrameMsgCreate* create) {
    // The count is raised inside the check: the first view sees 0 and passes, a second one made
    // while the first lives sees 1 and fails it.
    ALWAYS_TEXT(!s_instances++, "!s_instance++");
    // The create parameter is a set of flag bits held in the pointer-sized value, not an address.
    const uintptr_t connectFlags = create ? create->createParam : 0;
    const uint32_t  mapKind = L().missionGetMap();
    const bool      observer = L().missionIsObserver();
    FrameSetHideWithInterface(frameId, 0);

    LinksGet<UiLinks>().chatEditEnableNames(true);
    // Clears the flags, hide bits and camera of an earlier view. Anything stored in s_view before
    // this line would be lost.
    s_view = {};
    s_view.frame = frameId;
    s_view.observer = observer;
    s_view.tradeHidden = true;
    // The view's clock starts at 0, so this makes the last trade already 7500 ms old.
    s_view.lastTradeMs = -TRADE_PAST_MS;
    UiIconInit();
    AtInit();
    FollowControlled();
    GmCamSetMode(GMCAM_MODE_OVERVIEW, observer ? 1 : 0);
    GmCamSetMode(GMCAM_MODE_OBSERVER_AUTO, observer && PrefGetFlag(PREF_OBSERVER_FOLLOW) ? 1 : 0);
    GmCamSetMode(GMCAM_MODE_OUTPOST, mapKind == MISSION_MAP_OUTPOST ? 1 : 0);
    GmCamSetInvertY(PrefGetFlag(PREF_INVERT_Y) != 0);
    // The skill lists' attribute groups as the agents stand now.
    if (SkillListContextExists())
        SkillListContextRefresh();
    // Walking starts off; UI_MSG_CONTROLLED_CHANGED turns it on for a player, never for an
    // observer.
    GmWalkDisable();
    GmWalkSetToggleMode(PrefGetFlag(PREF_DOUBLE_TAP) != 0);
    // The help guide lists the maps the player entered (not an observer's),
    // save those of type 14, which have no encyclopedia entry.
    const uint32_t enteredMap = L().missionGetMapId();
    // The range test must stay ahead of the ConstMissionGetClientData call, which is indexed by
    // the map.
    if (!observer && HelpGuideContextIsOpen() && (mapKind == MISSION_MAP_OUTPOST || mapKind == MISSION_MAP_GAME) &&
        enteredMap < CONST_MAPS && ConstMissionGetClientData(enteredMap)->mapType != MAP_TYPE_NO_GUIDE_ENTRY)
        HelpGuideFindMission(enteredMap, mapKind);
    // The preferences are stated positively and the flags negatively, so each flag is set when its
    // preference is off.
    if (!PrefGetFlag(PREF_CLICK_WALKS))
        s_view.flags |= GMVIEW_FLAG_NO_GROUND_WALK;
    if (!PrefGetFlag(PREF_CLICK_INTERACTS))
        s_view.flags |= GMVIEW_FLAG_SELECT_ONLY;
    if (mapKind == MISSION_MAP_GAME && (L().missionGetMapFlags() & MAP_FLAG_AGENT_REFLECTIONS))
        s_view.flags |= GMVIEW_FLAG_AGENTS_IN_REFLECTION;
    ALWAYS_TEXT(!FrameGetChild(frameId, GMVIEW_CHILD_PARTY), "!FrameGetChild(frame, CONTROL_PARTY_MAIN)");

    CreateChildren();
    GmViewCreateStartMenuIcons(frameId);
    GmViewReopenDialogs(frameId);
    // The form goes first, then the stored placements, so a child that has both ends up where the
    // preference puts it.
    FrameApplyForm(frameId, L"GmView");
    PlaceCustomisable();

    GmViewRegisterKeys(frameId);
    UiMsgSubscribe<UI_MSG_CONTROLLED_CHANGED>(frameId);
    UiMsgSubscribe<UI_MSG_AGENT_INIT_REPORTING>(frameId);
    GmViewMsgSubscribe(frameId, observer);
    GmViewMsgPartyIconsAll(frameId, observer);
    GmHudMsgSubscribe(frameId, observer);
    UiMsgSubscribe<UI_MSG_GMVIEW_ACTION>(frameId);
    UiMsgSubscribe<UI_MSG_GMVIEW_PLAYER_ACTION>(frameId);
    // These bring in OnTiming, OnTick, OnPreRender and OnKeyRemap.
    for (uint32_t msg : {FRAME_MSG_TIMING, FRAME_MSG_FRAME_TICK, FRAME_MSG_PRE_RENDER, FRAME_MSG_KEY_REMAP})
        FrameMsgSubscribe(frameId, msg);
    FrameSetMouseFlags(frameId, MOUSE_INTEREST, 0);

    s_view.flags &= ~(GMVIEW_FLAG_HIGHLIGHT_ALLIES | GMVIEW_FLAG_HIGHLIGHT_ENEMIES);
    if (PrefGetFlag(PREF_HIGHLIGHT_ALLIES))
        s_view.flags |= GMVIEW_FLAG_HIGHLIGHT_ALLIES;
    if (PrefGetFlag(PREF_HIGHLIGHT_ENEMIES))
        s_view.flags |= GMVIEW_FLAG_HIGHLIGHT_ENEMIES;
    GmViewApplyHighlights();

    uint32_t cinematicStyle = STYLE_CINEMATIC;
    if (connectFlags & CONNECT_FLAG_CINEMATIC) {
        // The second flag holds back the mission label, tested at the end of this method.
        s_view.flags |= GMVIEW_FLAG_CINEMATIC_PENDING | GMVIEW_FLAG_LABEL_AFTER_CINEMATIC;
        // Marks every direct code, including those without a frame, because the bits are kept
        // apart from the frames. The cinematic has its own bit, so clearing it later leaves a
        // child hidden if the customisation bit is still set.
        for (int32_t code = 0; code < GMVIEW_CHILDREN_DIRECT; ++code)
            GmViewSetHidden(frameId, code, GMVIEW_SHOW_CINEMATIC, true);
        cinematicStyle = STYLE_CINEMATIC_PENDING;
    } else if (!(s_view.flags & GMVIEW_FLAG_MATCH_OFFERED)) {
        // Without an entry cinematic the match's teams are introduced now.
        s_view.flags |= GMVIEW_FLAG_MATCH_OFFERED;
        GmMatchCreate(frameId, GMVIEW_CHILD_MATCH);
    }
    // Made with or without an entry cinematic; only the style differs, 0x80 or 0x1080.
    if (const FrameId cinematic =
            FrameCreate(frameId, cinematicStyle, GMVIEW_CHILD_CINEMATIC, GmCinematicEffectsProc, 0, nullptr))
        FrameSetDepthLayer(cinematic, CINEMATIC_DEPTH);
    if (!(s_view.flags & (GMVIEW_FLAG_LABEL_AFTER_CINEMATIC | GMVIEW_FLAG_LABEL_AFTER_GUILD)))
        GmLabelMissionText(frameId);
}

// Creates the frames for the rows that apply to this map and viewer. A code that already has a
// child is skipped, so no child is made twice, and a row whose frame cannot be created is passed
// over.
void GmView::CreateChildren() {
    const bool outpost = L().missionGetMap() == MISSION_MAP_OUTPOST;
    for (unsigned i = 0; i < s_rowCount; ++i) {
        const GmViewChild& row = s_rows[i];
        if (!Exists(row.when, s_view.observer) || FrameGetChild(frameId, row.code))
            continue;
        uint32_t style = row.style;
        if (row.code == GMVIEW_CHILD_SKILL_BAR && outpost)
            style = STYLE_SKILL_BAR_OUTPOST;
        const FrameId child = FrameCreate(frameId, style, row.code, row.proc ? row.proc : StubProc, 0, row.name);
        if (!child)
            continue;
        if (row.title)
            FrameSetTitle(child, TextEncode(row.title));
        if (row.depth != GMVIEW_NO_DEPTH)
            FrameSetDepthLayer(child, row.depth);
        // Agrees with tradeHidden, which OnCreate set to true; while that holds, GmViewSetHidden
        // does not touch this frame.
        if (row.code == GMVIEW_CHILD_TRADE)
            FrameShow(child, 0);
        // A stub holds a place only: the world under it takes the mouse.
        if (!row.proc || row.proc == StubProc)
            FrameSetMouseFlags(child, 0, ~0u);
    }
    // The effects monitors, the skill bar and the bars show the character the
    // character client set up for this map (the view is made when it does).
    ShowControlled();
    // The district selector starts on the district the player is in, not
    // empty until the server next reports one.
    GmViewDistrictSet(frameId, L().missionGetDistrictNumber());
}

// The children that show the controlled character, pointed at it: at the
// view's creation and whenever the controlled character changes.
void GmView::ShowControlled() {
    const AgentId controlled = CharCliAgentGetControlled();
    // The agent id travels in the payload pointer itself, here and in the sends below; the pointer
    // must not be dereferenced. Children absent on this map are skipped.
    for (int32_t code : {GMVIEW_CHILD_EFFECTS, GMVIEW_CHILD_UPKEEPS})
        if (const FrameId monitor = FrameGetChild(frameId, code))
            FrameSendMsg(monitor, GM_EFFECT_MSG_SET_AGENT, (const void*)(uintptr_t)controlled, nullptr);
    if (const FrameId bar = FrameGetChild(frameId, GMVIEW_CHILD_SKILL_BAR))
        FrameSendMsg(bar, GM_SKILL_BAR_MSG_SET_AGENT, (const void*)(uintptr_t)controlled, nullptr);
    for (int32_t code : {GMVIEW_CHILD_STAT_ENERGY, GMVIEW_CHILD_STAT_HEALTH})
        if (const FrameId stat = FrameGetChild(frameId, code))
            FrameSendMsg(stat, GM_AGENT_STATUS_MSG_SET_AGENT, (const void*)(uintptr_t)controlled, nullptr);
}

// Applies the stored window preferences to the children that exist, using the table for a player
// or an observer. Rows without a frame on this map are skipped.
void GmView::PlaceCustomisable() {
    const Customisable* rows = s_view.observer ? OBSERVER_PLACED : PLAYER_PLACED;
    const unsigned count = s_view.observer ? sizeof(OBSERVER_PLACED) / sizeof(OBSERVER_PLACED[0])
                                           : sizeof(PLAYER_PLACED) / sizeof(PLAYER_PLACED[0]);
    for (unsigned i = 0; i < count; ++i) {
        const FrameId child = FrameGetChild(frameId, rows[i].code);
        if (!child)
            continue;
        PrefWindow stored = {};
        PrefGetWindow(rows[i].pref, &stored);
        // Row {12, false, 4} is hidden unless preference 4 has the open flag; row {11, true, 3}
        // gets no customisation bit either way.
        GmViewSetHidden(frameId, rows[i].code, GMVIEW_SHOW_CUSTOMIZE, !(rows[i].always || (stored.flags & PREF_WINDOW_OPEN)));
        FramePlacement placement = {};
        PrefWindowToPlacement(&stored, &placement);
        // Placed even when hidden, so the child is in position once its last hide bit is cleared.
        FrameSetPlacement(child, &placement);
    }
}

void GmView::OnDestroy() {
    GmViewDevFullModels(false);
    LinksGet<UiLinks>().chatEditEnableNames(false);
    GmWalkDisable();
    GmCamReset();
    AtShutdown();
    UiIconShutdown();
    const UiMsgLogoutState state = {0, 0};
    UiMsgBroadcast<UI_MSG_LOGOUT_STATE>(&state);
    // GmViewGetSize then reports 0 by 0 until another view has been laid out.
    s_view.width = s_view.height = 0;
    m_agents.Clear();
    // Takes back the increment made in OnCreate; the count must be 0 again before the next view is
    // created.
    ALWAYS_TEXT(!--s_instances, "!--s_instance");
}

void GmView::OnTick(const FrameMsgFrameTick* tick) {
    float dt = tick ? tick->smoothed : 0;
    // The negated comparison catches NaN as well as negative times, and isfinite catches infinity;
    // a bad step counts as no time passed.
    if (!(dt >= 0) || !isfinite(dt))
        dt = 0;
    const UiLinks& links = LinksGet<UiLinks>();
    links.downloadPump();
    // Seconds become whole milliseconds, rounded to nearest: 0.0166 s gives 17.
    links.textUpdate((uint32_t)lroundf(dt * 1000.0f));
    links.textBufferRecycle();
    // The server's setting by name, once a second.
    m_flushAge += dt;
    if (!m_flushMs || m_flushAge >= 1) {
        m_flushMs = MissionCliConfigGetValue("MsgQueueFlushMs", MSG_QUEUE_FLUSH_MS);
        m_flushAge = 0;
    }
    links.gcMsgQueuePump(m_flushMs);
    GmViewCamera& c = s_view.camera;
    // Writes the new camera into s_view. GmViewProc set the transforms before this handler ran, so
    // they follow from the next message on.
    GmCamUpdate(dt, c.eye, c.target, &c.fov);
    AtAvoidUpdate(dt);
    if (HasCamera())
        L().avSetCamera({c.eye[0], c.eye[1], c.eye[2]}, {c.target[0], c.target[1], c.target[2]});
}

// The payload is two floats, the smoothed step and then the raw one. Walking, agents and the click
// countdown use the smoothed step; mission progress, persons and the view's clock use the raw one,
// so the clock is not affected by smoothing.
void GmView::OnTiming(const void* payload) {
    const float* t = (const float*)payload;
    float smoothed = t ? t[0] : 0, raw = t ? t[1] : 0;
    if (!(smoothed >= 0) || !isfinite(smoothed))
        smoothed = 0;
    if (!(raw >= 0) || !isfinite(raw))
        raw = 0;
    if (!s_view.observer)
        GmWalkUpdate(smoothed);
    L().avUpdate(smoothed);
    MissionCliProgressUpdate(raw);
    if (PersonContextExists())
        PersonUpdate(raw);
    s_view.clockMs += (int64_t)llround(raw * 1000.0);
    // Counts down by the elapsed seconds and stops at 0.
    s_view.clicks = s_view.clicks > smoothed ? s_view.clicks - smoothed : 0;
}

// The models of this frame: the map moves with the camera, the agents
// collect theirs; the drawing itself runs on the view's draw message.
void GmView::OnPreRender(const void* payload) {
    float dt = payload ? *(const float*)payload : 0;
    if (!(dt >= 0) || !isfinite(dt))
        dt = 0;
    // Kept for OnCacheDraw, which takes no time from its own message.
    m_drawSeconds = dt;
    ModelAdvanceTime(dt);
    // Emptied before the camera test, so a frame without a camera does not hold on to the previous
    // frame's models.
    m_agents.Clear();
    if (!HasCamera())
        return;
    PickUnderCursor();
    const GmViewCamera& c = s_view.camera;
    const float   up[3] = {0, 0, -1};
    // Handed to the map first and then to ModelViewSet, which uses whatever it holds by then; +x
    // is the starting value.
    float         direction[3] = {1, 0, 0};
    const GmViewLinks& links = L();
    links.mapUpdateView(dt, c.eye, c.target, up, direction);
    ModelViewSet(c.eye, direction);
    uint32_t before = 0, added = 0;
    links.avDraw(dt, &m_agents, &before, &added);
    PostProcUpdate(dt);
}

// Draws the reflection, then the map together with the collected agents, and finishes either
// through post-processing or straight to the device.
void GmView::OnCacheDraw(const FrameMsgCacheDraw*) {
    if (!HasCamera())
        return;
    const GmViewLinks& links = L();
    // The interface drawn so far goes to the device first: the reflection
    // pass changes the render target, which a pending batch would straddle.
    GrDeviceFlush(nullptr);
    // The push and pop enclose the reflection pass, so the main pass gets back the model view that
    // OnPreRender set.
    ModelViewPush();
    const bool reflected = (s_view.flags & GMVIEW_FLAG_AGENTS_IN_REFLECTION) != 0;
    // Agents go into the reflection only on maps whose flags ask for it; otherwise the pass gets a
    // count of 0 and a null list.
    links.mapDrawReflection(m_drawSeconds, reflected ? m_agents.Count() : 0, reflected ? m_agents.Ptr() : nullptr);
    ModelViewPop();
    // mapDraw receives a pointer to the list, so it is given a copy and m_agents still holds just
    // the agents afterwards.
    TArray<HGrModel> models;
    models.AddRange(m_agents.Ptr(), m_agents.Count());
    uint32_t clear = 0, color = BLACK;
    links.mapDraw(m_drawSeconds, &models, nullptr, &clear, &color);
    // The map's colour counts only when the map asks for a clear; otherwise the background is
    // black.
    color = clear ? color : BLACK;
    // No post-processing while the entry cinematic is pending or the world
    // map covers the view (unless a show type hides the map itself).
    const bool covered = (s_view.flags & GMVIEW_FLAG_WORLD_MAP_OPEN) && !s_view.hidden[GMVIEW_CHILD_WORLD_MAP];
    if (!(s_view.flags & GMVIEW_FLAG_CINEMATIC_PENDING) && !covered) {
        PostProcRenderFrame(models.Count(), models.Ptr(), 0, nullptr, true, color);
        return;
    }
    // Without post-processing the colour and depth buffers are cleared here, before the models are
    // drawn.
    GrDeviceClear(nullptr, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, &color);
    if (models.Count())
        GrDeviceRenderModels(nullptr, models.Count(), models.Ptr(), 0);
    GrDeviceFlush(nullptr);
}

void GmView::OnLayout(const FrameMsgLayout* layout) {
    if (!layout)
        return;
    // The form is chosen again at each layout, so a switch between windowed and full screen takes
    // effect with the layout that follows.
    FrameApplyForm(frameId, GrDeviceGetMode(nullptr) == GR_MODE_WINDOWED ? L"GmView-Windowed" : L"GmView-FullScreen");
    // Negative sizes become 0 before the unsigned cast, and fractions are cut off: 1023.9 is
    // stored as 1023.
    s_view.width = layout->width > 0 ? (uint32_t)layout->width : 0;
    s_view.height = layout->height > 0 ? (uint32_t)layout->height : 0;
}

void GmView::OnKeyDown(const FrameMsgKey* key) {
    // Answered only when the key was used; an unused key is left unanswered.
    if (key && GmViewKeyDown(frameId, key->key, key->word2))
        Answer(1);
}

void GmView::OnKeyUp(const FrameMsgKey* key) {
    if (key && GmViewKeyUp(frameId, key->key, key->word2))
        Answer(1);
}

void GmView::OnButtonDown(const FrameMsgMouse* mouse) {
    if (mouse)
        GmViewMouseDown(frameId, mouse);
}

void GmView::OnButtonUp(const FrameMsgMouse* mouse) {
    if (mouse)
        GmViewMouseUp(frameId, mouse);
}

void GmView::OnDragOver(const FrameMsgDragTarget* drag) {
    // The verdict goes out through accept; the message itself is answered with 0 either way.
    if (drag && drag->accept)
        *drag->accept = GmViewDropQuery(frameId, drag);
    Answer(0);
}

void GmView::OnDrop(const FrameMsgDragTarget* drag) {
    if (drag)
        GmViewDrop(frameId, drag);
    Answer(0);
}

void GmView::OnNotify(const FrameMsgNotify* notify) {
    // The dialogs are asked first, and the child handler runs only if they did not take the
    // notification.
    if (notify && (GmViewDialogNotify(frameId, notify) || GmViewChildNotify(frameId, notify)))
        Answer(0);
}

void GmView::OnTimer(const FrameMsgTimer* timer) {
    if (timer && timer->code == GMVIEW_TIMER_WORLD_MAP)
        GmViewWorldMapTimer(frameId);
    else if (timer)
        GmViewMsgTimer(frameId, timer->code);
}

void GmView::OnKeyRemap() { GmViewRefreshDialogLabels(frameId); }

void GmView::OnMouseMove(const FrameMsgMouse* mouse) {
    if (!mouse)
        return;
    // Compared before the new position is stored below. A move message with an unchanged position
    // does not by itself allow hovering.
    if (s_view.mouse.x != mouse->x || s_view.mouse.y != mouse->y)
        s_view.flags |= GMVIEW_FLAG_HOVER_ALLOWED;
    s_view.mouse = {mouse->x, mouse->y};
    // An ordinary move ends the drop mode, so PickUnderCursor returns to its normal mask.
    s_view.flags &= ~GMVIEW_FLAG_DROP_ON_AGENT;
    if (mouse->underMouse)
        s_view.flags |= GMVIEW_FLAG_MOUSE_OVER;
    else
        s_view.flags &= ~GMVIEW_FLAG_MOUSE_OVER;
    if (!s_view.observer)
        GmWalkMouseMove({mouse->x, mouse->y});
}

// The agent under the cursor becomes the hover selection while the mouse
// moves over the view with no button held; every fourth drawing is enough.
void GmView::PickUnderCursor() {
    const GmViewLinks& links = L();
    // The counter is tested first and so advances on every call, even during a cinematic or with
    // the mouse elsewhere. Picks fall on counts 0, 4, 8 and so on.
    if (s_view.pickCounter++ % PICK_EVERY != 0 || links.cinematicIsRunning() ||
        !(s_view.flags & GMVIEW_FLAG_MOUSE_OVER))
        return;
    // While dropping, only 0x200 is asked for; a player adds 0x2000000, giving 0x2000200. An
    // observer's mask lacks that bit in both modes.
    uint32_t mask = (s_view.flags & GMVIEW_FLAG_DROP_ON_AGENT) ? PICK_MASK_DROP : PICK_MASK;
    if (!s_view.observer)
        mask |= PICK_MASK_PLAYERS;
    const AgentId agent = links.avPick(mask, s_view.mouse.x, s_view.mouse.y);
    // One comparison for two conditions: hovering must be allowed and the outside highlight must
    // be off. Otherwise the present hover selection stays.
    if ((s_view.flags & (GMVIEW_FLAG_HOVER_ALLOWED | GMVIEW_FLAG_HIGHLIGHT_OUTSIDE)) != GMVIEW_FLAG_HOVER_ALLOWED)
        return;
    for (uint32_t button = 0; button < 3; ++button)
        if (FrameGetMouseButtonState(button))
            return;
    links.avSelectSetHover(agent);
}

void GmView::OnMouseDelta(const FrameMsgMouse* mouse) {
    if (mouse)
        GmCamMouseMove(mouse->buttonState, {mouse->x, mouse->y});
}

void GmView::OnWheel(const FrameMsgMouse* mouse) {
    // The wheel movement arrives in the button field. The cast comes before the division to keep
    // its sign: -120 gives -1 step, and anything smaller than 120 in size gives 0.
    if (mouse && !L().cinematicIsRunning() && !(s_view.flags & GMVIEW_FLAG_WORLD_MAP_OPEN))
        GmCamZoom((int32_t)mouse->button / 120);
}

int32_t GmView::OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) {
    switch (msgId) {
    case UI_MSG_CONTROLLED_CHANGED:
        // Walking needs both a payload and a player who is not observing; ShowControlled below
        // runs in every case.
        if (const UiMsgPlayer* m = UiMsgPayload<UI_MSG_CONTROLLED_CHANGED>(msgId, payload))
            if (!s_view.observer)
                GmWalkEnable(m->playerId);
        ShowControlled();
        break;
    case UI_MSG_AGENT_INIT_REPORTING: FollowControlled(); break;
    case UI_MSG_GMVIEW_ACTION:
        GmViewActionMsg(msgId, UiMsgPayload<UI_MSG_GMVIEW_ACTION>(msgId, payload));
        break;
    case UI_MSG_GMVIEW_PLAYER_ACTION:
        GmViewActionMsg(msgId, UiMsgPayload<UI_MSG_GMVIEW_PLAYER_ACTION>(msgId, payload));
        break;
    default: {
        // The HUD handler gets the message first. If it takes it, the method returns 0 and leaves
        // answered alone; otherwise the general handler decides both.
        bool hud = false;
        GmHudMsgHandle(frameId, msgId, payload, reply, &hud);
        if (hud)
            return 0;
        return GmViewMsgHandle(frameId, msgId, payload, reply, answered);
    }
    }
    return 0;
}

}  // namespace

// Only the district number comes from the caller; map, territory and language are read from the
// clients at the time of the call. Without a selector, as for an observer, or with one being
// destroyed, nothing happens.
void GmViewDistrictSet(FrameId view, int32_t district) {
    const FrameId selector = FrameGetChild(view, GMVIEW_CHILD_DISTRICT);
    if (!selector || FrameIsDestroying(selector))
        return;
    const UiDistrict current = {L().missionGetMapId(), L().gcGetTerritory(), (int32_t)L().missionGetDistrictLanguage(),
                                district};
    FrameSendMsg(selector, UI_CTL_DISTRICT_MSG_SET, &current, nullptr);
}

// Each show type owns one bit per child, and the child is visible only when all its bits are
// clear, so one reason to hide never undoes another.
void GmViewSetHidden(FrameId view, int32_t code, uint8_t showType, bool hide) {
    if (!ALWAYS_TEXT(code >= 0 && code < GMVIEW_CHILDREN_DIRECT, "controlCode < CONTROL_DIRECTLY_MAPPED_TERM") ||
        !ALWAYS_TEXT(showType < (1 << SHOW_TYPES), "showType < SHOW_TYPES"))
        return;
    uint8_t&      bits = s_view.hidden[code];
    const uint8_t before = bits;
    bits = hide ? (uint8_t)(bits | showType) : (uint8_t)(bits & ~showType);
    // The frame changes only when the bits go from zero to non-zero or back: 1 to 3 does nothing,
    // 1 to 0 shows the child.
    if ((before == 0) == (bits == 0))
        return;
    // The trade button shows only by a trade, whatever else hides it.
    if (const FrameId child = FrameGetChild(view, code))
        if (code != GMVIEW_CHILD_TRADE || !s_view.tradeHidden)
            FrameShow(child, bits == 0);
}

// Hands out the live state, not a copy: what a caller writes is what the view uses next.
GmViewState& GmViewGetState() { return s_view; }

// Brings the icons into line with what is wanted now, creating missing ones and destroying surplus
// ones, so it can be called repeatedly.
void GmViewCreateStartMenuIcons(FrameId view) {
    // Runs from START_MENU_ITEMS - 1 down to 0; testing before the decrement keeps the unsigned
    // index from wrapping inside the body.
    for (uint32_t item = START_MENU_ITEMS; item-- > 0;) {
        const int32_t code = GM_START_MENU_ICON_CODE + (int32_t)item;
        const bool wanted = GmStartMenuItemIsShown(item) && GmStartMenuIconIsPlaced(item);
        const FrameId icon = FrameGetChild(view, code);
        if (wanted && !icon)
            GmStartMenuCreateIcon(item, view, code);
        else if (!wanted && icon)
            FrameDestroy(icon);  // an item the privileges no longer give
    }
}

int32_t GmViewProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // Every message sees the current camera, so picks and unprojections in
    // any handler use the view the player sees.
    const bool applied = hdr && hdr->frameId && HasCamera();
    // The decision is taken once and reused after the handler. Handlers such as OnTick and
    // OnCreate change the camera, and testing it again could leave pushes and pops unequal.
    if (applied) {
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        ApplyCamera(hdr->frameId);
    }
    const int32_t result = UiCtlInstanceProc<GmView>(hdr, payload, reply);
    if (applied) {
        // Popped in the reverse order of the pushes, which gives the caller back its own
        // transforms.
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    }
    return result;
}

void GmViewSetCameraTransforms(FrameId frameId, const float eye[3], const float target[3], float fov) {
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // The up vector is (0, 0, -1), so up is towards negative z; ApplyCamera and OnPreRender use
    // the same one.
    GrTransformLookAt(GR_TRANSFORM_VIEW, {eye[0], eye[1], eye[2]}, {target[0], target[1], target[2]}, {0, 0, -1});
    const bool plain = L().cinematicIsRunning() || ParamGetFlag(PARAM_FLAG_OLDFOV);
    // The last argument is 0 during a cinematic or with the old field of view parameter, and 2
    // otherwise.
    FrameSetProjection(frameId, fov, GMVIEW_FAR, plain ? 0 : 2);
}

// Either pointer may be null when the caller wants one dimension only.
void GmViewGetSize(uint32_t* width, uint32_t* height) {
    if (width)
        *width = s_view.width;
    if (height)
        *height = s_view.height;
}

uint32_t GmViewFlagsChange(uint32_t set, uint32_t clear) {
    const uint32_t before = s_view.flags;
    // Clears first and then sets, so a bit in both masks ends up set. Flags 5 with set 2 and clear
    // 4 become 3, and 5 is returned.
    s_view.flags = (before & ~clear) | set;
    return before;
}


// The movable windows the customisation page lists: the placed children of
// this map, those always shown without a check box.
void GmViewCustomizeAnswer(FrameId view, UiMsgCustomizeWindows* reply) {
    const Customisable* rows = s_view.observer ? OBSERVER_PLACED : PLAYER_PLACED;
    const unsigned count = s_view.observer ? sizeof(OBSERVER_PLACED) / sizeof(OBSERVER_PLACED[0])
                                           : sizeof(PLAYER_PLACED) / sizeof(PLAYER_PLACED[0]);
    // The reply is written without a null test, so the caller must supply one. Its count stops at
    // UI_CUSTOMIZE_WINDOWS_MAX even if more children exist.
    reply->parent = view;
    reply->firstFreeCode = GMVIEW_CHILDREN_DIRECT;
    reply->count = 0;
    for (unsigned i = 0; i < count && reply->count < UI_CUSTOMIZE_WINDOWS_MAX; ++i)
        if (FrameGetChild(view, rows[i].code))
            reply->windows[reply->count++] = {rows[i].code, rows[i].pref,
                                              rows[i].always ? UI_CUSTOMIZE_WINDOW_UNLISTED : 0u};
}

// Returns the built-in table even while GmViewChildrenSet has another in use.
const GmViewChild* GmViewChildrenDefault(unsigned* count) {
    if (count)
        *count = sizeof(s_program) / sizeof(s_program[0]);
    return s_program;
}

// The rows are kept by pointer, so they must outlive their use. A view that already exists keeps
// its children; the new table counts from the next CreateChildren. Null rows restore the built-in
// table and ignore count. The returned table and previousCount together let the caller put the old
// one back.
const GmViewChild* GmViewChildrenSet(const GmViewChild* rows, unsigned count, unsigned* previousCount) {
    const GmViewChild* previous = s_rows;
    if (previousCount)
        *previousCount = s_rowCount;
    if (rows) {
        s_rows = rows;
        s_rowCount = count;
    } else {
        s_rows = s_program;
        s_rowCount = sizeof(s_program) / sizeof(s_program[0]);
    }
    return previous;
}
