// The skill monitor, its per-agent frames and the warm-up display.
#include "vx/ui/game/hud/gmskmonitor.h"

#include "base/rtl/log.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "vx/agentview/avchar.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/const.h"
#include "vx/ui/game/controls/gmctlskprogress.h"
#include "vx/ui/game/hud/gmhelpguide.h"
#include "vx/ui/game/hud/gmhudlinks.h"
#include "vx/ui/uictlbase.h"

#include <math.h>

namespace {

// Turns the skill-use broadcasts into progress controls that fade in, run and disappear. Read
// checks each broadcast and reduces it to a Use and a UseKind, which the three frame classes then
// act on. Monitor creates an AgentMonitor the first time an agent starts or instantly uses a
// skill, and shows the selected agent's one through opacity while the others keep running at
// opacity 0. AgentMonitor adds one progress child for each use and lets a timer under the same
// code retire it. Warmup follows the controlled agent by itself and retires its children when the
// run ends or runs out.
constexpr uint32_t AGENT_MONITOR_STYLE = 0x80;
constexpr uint32_t MONITOR_PROGRESS_STYLE = 0x100;
constexpr uint32_t WARMUP_PROGRESS_STYLE = 0x1080;
constexpr float    SELECT_FADE = 0.1f;
constexpr float    WARMUP_FADE_IN = 1, WARMUP_FADE_CUT = 1, WARMUP_FADE_DONE = 2;
constexpr uint32_t FADE_REMOVE = FRAME_FADE_DESTROY | FRAME_FADE_FROM_SOURCE;
constexpr float    WARMUP_HEIGHT_SHARE = 0.08f, WARMUP_MIN_HEIGHT = 20;

// One skill use as the broadcasts tell it.
struct Use {
    uint32_t agent = 0;
    uint32_t skill = 0;
    float    duration = 0;
    float    hit = 0;
};
enum class UseKind { NONE, STARTED, INSTANT, COMPLETED, ENDED };

// A duration the bar and the timers can count: not finite or negative is 0
// (infinite is the longest bar), logged.
float Seconds(float seconds) {
    // NaN fails both this test and the later seconds > 0, so it becomes 0, as does negative
    // infinity; positive infinity becomes the maximum. A finite value above the maximum is cut to
    // it without a log line.
    if (isfinite(seconds) && seconds >= 0)
        return fminf(seconds, GM_CTL_SKILL_PROGRESS_MAX_SECONDS);
    LogMsg(LOG_WARNING, "Skill monitor: a duration of %f seconds counts as %s", (double)seconds,
           seconds > 0 ? "the longest" : "none");
    return seconds > 0 ? GM_CTL_SKILL_PROGRESS_MAX_SECONDS : 0;
}

// The broadcast read as a use; agents a monitor code cannot hold and skills
// past the table are refused with a log line.
UseKind Read(uint32_t msgId, const void* payload, Use* use) {
    // The use is filled in before it is checked, so a caller must ignore its contents when NONE
    // comes back.
    UseKind kind = UseKind::NONE;
    if (const auto* m = UiMsgPayload<UI_MSG_AGENT_SKILL_TIMING>(msgId, payload)) {
        *use = {m->agent, m->skill, Seconds(m->duration), Seconds(m->hitTime)};
        kind = UseKind::STARTED;
    } else if (const auto* m = UiMsgPayload<UI_MSG_AGENT_VALUE_48>(msgId, payload)) {
        *use = {m->agent, m->value, 0, 0};
        kind = UseKind::INSTANT;
    } else if (const auto* m = UiMsgPayload<UI_MSG_AGENT_SKILL_USED>(msgId, payload)) {
        *use = {m->agent, m->skill, 0, 0};
        kind = UseKind::COMPLETED;
    } else if (const auto* m = UiMsgPayload<UI_MSG_AGENT_SKILL_DONE>(msgId, payload)) {
        *use = {m->agent, m->skill, 0, 0};
        kind = UseKind::ENDED;
    }
    // Other broadcasts leave here; otherwise their untouched Use, with agent 0, would be logged as
    // an agent that cannot be shown.
    if (kind == UseKind::NONE)
        return kind;
    // The limit is 0x1FFFFFF - 0x1000000 = 0xFFFFFF, so the highest agent, 0xFFFFFE, gets child
    // code 0x1FFFFFE, still below the term.
    if (!use->agent || use->agent >= GM_SKILL_MONITOR_AGENT_LIMIT) {
        LogMsg(LOG_WARNING, "Skill monitor: agent %u cannot be shown", use->agent);
        return UseKind::NONE;
    }
    // Skill 0 passes this test; AgentMonitor turns it away itself.
    if (use->skill >= CONST_SKILLS) {
        LogMsg(LOG_WARNING, "Skill monitor: skill %u of agent %u is past the table", use->skill, use->agent);
        return UseKind::NONE;
    }
    return kind;
}

// Every child over the whole frame.
void FillWithChildren(FrameId frame, float width, float height) {
    for (FrameId child = FrameGetRelation(frame, FRAME_RELATION_CHILD_FIRST, 0); child;
         child = FrameGetRelation(frame, FRAME_RELATION_CHILD_NEXT, child))
        FrameSetRect(child, {0, 0}, {width, height});
}

bool InRange(int32_t code, int32_t first, int32_t term) { return code >= first && code < term; }
// Steps through a half-open code range and wraps: after 0x1FFFFFE comes 0x1FFFFFF, which is the
// term, so the result is 0x1000000 again. Passing first - 1 gives first.
int32_t Next(int32_t code, int32_t first, int32_t term) { return code + 1 >= term ? first : code + 1; }

// The skill id travels in the payload pointer itself, while the times go by address. Hit time is
// converted to whole milliseconds, so 0.75 seconds is sent as 750; Seconds has already bounded it,
// so the unsigned cast sees no negative value. Instant uses have duration 0 and take the untimed
// branch.
void StartProgress(FrameId progress, uint32_t skill, const Use& use) {
    FrameSendMsg(progress, GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL, (const void*)(uintptr_t)skill, nullptr);
    if (use.duration > 0) {
        const GmCtlSkillProgressTime time = {use.duration, (uint32_t)lroundf(use.hit * 1000)};
        FrameSendMsg(progress, GM_CTL_SKILL_PROGRESS_MSG_START, &time, nullptr);
    } else {
        FrameSendMsg(progress, GM_CTL_SKILL_PROGRESS_MSG_NO_TIME, nullptr, nullptr);
    }
}

// ---- one agent's monitor ----

class AgentMonitor : public UiCtlBase {
public:
    // Monitor passes the agent id as the create parameter. Without one the agent stays 0, which
    // Read refuses in every use, so such a frame remains empty.
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId id = frameId;
        m_agent = create ? (uint32_t)create->createParam : 0;
        if (!m_agent)
            LogMsg(LOG_WARNING, "Skill monitor: a monitor without an agent");
        FrameSetMouseFlags(id, 0, ~0u);
        UiMsgSubscribe<UI_MSG_AGENT_SKILL_USED>(id);
        UiMsgSubscribe<UI_MSG_AGENT_VALUE_48>(id);
        UiMsgSubscribe<UI_MSG_AGENT_SKILL_DONE>(id);
        UiMsgSubscribe<UI_MSG_AGENT_SKILL_TIMING>(id);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        Use use;
        const UseKind kind = Read(msgId, payload, &use);
        // The subscription delivers the uses of all agents, so each frame has to pick out its own.
        if (kind == UseKind::NONE || use.agent != m_agent || !use.skill)
            return 0;
        const FrameId id = frameId;
        switch (kind) {
        case UseKind::INSTANT:
            // Each instant use moves to a fresh code, so several in quick succession stand side by
            // side in the child list instead of replacing one another.
            m_fast = Next(m_fast, GM_SKILL_MONITOR_FAST_FIRST, GM_SKILL_MONITOR_FAST_TERM);
            Add(m_fast, use);
            break;
        case UseKind::STARTED:
            // The code advances just when its child still exists, for instance while an earlier
            // run is held or fading; Add would destroy that child if the code were reused. The
            // first run gets 0x2000000, and a second one within its lifetime 0x2000001.
            if (FrameGetChild(id, m_warmup))
                m_warmup = Next(m_warmup, GM_SKILL_MONITOR_WARMUP_FIRST, GM_SKILL_MONITOR_WARMUP_TERM);
            Add(m_warmup, use);
            // Lets the next end broadcast through to the new run, and that one alone.
            m_ended = false;
            break;
        case UseKind::COMPLETED:
        case UseKind::ENDED:
            // One end a run: the action's end after the effect says nothing new.
            if (!m_ended)
                if (const FrameId child = FrameGetChild(id, m_warmup))
                    FrameSendMsg(child, kind == UseKind::COMPLETED ? GM_CTL_SKILL_PROGRESS_MSG_COMPLETED
                                                                   : GM_CTL_SKILL_PROGRESS_MSG_INTERRUPTED,
                                 nullptr, nullptr);
            m_ended = true;
            break;
        case UseKind::NONE: break;
        }
        // The sends above run other frames' code, so the validity test uses the local copy of the
        // handle and comes before m_agent is read.
        if (FrameIsValid(id) && m_agent == AvSelectGetTarget())
            HelpGuideFindSkill(use.skill);
        return 0;
    }
    // The timer code is the child's code. A 2 second activation is held until 2 + 5 = 7 seconds,
    // then fades for 1 second and is destroyed; an instant use starts fading after 5 seconds.
    void OnTimer(const FrameMsgTimer* timer) override {
        if (!timer)
            return;
        const int32_t code = (int32_t)timer->code;
        if (!InRange(code, GM_SKILL_MONITOR_FAST_FIRST, GM_SKILL_MONITOR_FAST_TERM) &&
            !InRange(code, GM_SKILL_MONITOR_WARMUP_FIRST, GM_SKILL_MONITOR_WARMUP_TERM))
            return;
        if (const FrameId child = FrameGetChild(frameId, code))
            FrameFadeOpacity(child, 1, 0, GM_SKILL_MONITOR_FADE_OUT, FRAME_FADE_DESTROY);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        // Instant uses keep the full size but are shifted right and down by half the shorter side.
        // In a 60 by 40 frame that is 20, so they sit at (20, -20) while timed activations cover
        // the frame itself.
        const float s = fminf(l->width, l->height) / 2;
        for (FrameId child = FrameGetRelation(frameId, FRAME_RELATION_CHILD_FIRST, 0); child;
             child = FrameGetRelation(frameId, FRAME_RELATION_CHILD_NEXT, child)) {
            const int32_t code = FrameGetChildCode(child);
            if (InRange(code, GM_SKILL_MONITOR_WARMUP_FIRST, GM_SKILL_MONITOR_WARMUP_TERM))
                FrameSetRect(child, {0, 0}, {l->width, l->height});
            else if (InRange(code, GM_SKILL_MONITOR_FAST_FIRST, GM_SKILL_MONITOR_FAST_TERM))
                FrameSetRect(child, {s, -s}, {l->width, l->height});
        }
        Answer(0);
    }
    // A click on a progress child counts only while the announce key is down. The skill is asked
    // from the clicked control, since the child codes do not record it.
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->notifyId != GM_CTL_SKILL_PROGRESS_NOTIFY_CLICKED)
            return;
        if (!InRange(n->controlId, GM_SKILL_MONITOR_FAST_FIRST, GM_SKILL_MONITOR_FAST_TERM) &&
            !InRange(n->controlId, GM_SKILL_MONITOR_WARMUP_FIRST, GM_SKILL_MONITOR_WARMUP_TERM))
            return;
        if (!LinksGet<GmHudLinks>().announceKeyIsDown())
            return;
        // Starts at 0, so a control that gives no reply leads to no request.
        uint32_t skill = 0;
        FrameSendMsg(n->frameId, GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL, nullptr, &skill);
        if (skill && skill < CONST_SKILLS)
            CharCliRequest34(m_agent, skill);
    }

private:
    // Puts a progress control under the code, replacing the one there, and starts it before it
    // fades in. The timer is set on this frame rather than on the child, which is why OnTimer has
    // to look the child up again.
    void Add(int32_t code, const Use& use) {
        const FrameId id = frameId;
        if (const FrameId old = FrameGetChild(id, code))
            FrameDestroy(old);
        const FrameId child = FrameCreate(id, MONITOR_PROGRESS_STYLE, code, GmCtlSkProgressProc, 0, nullptr);
        if (!child)
            return;
        StartProgress(child, use.skill, use);
        FrameFadeOpacity(child, 0, 1, GM_SKILL_MONITOR_FADE_IN, FRAME_FADE_FROM_SOURCE);
        FrameSetTimer(id, (uint32_t)code, use.duration + GM_SKILL_MONITOR_HOLD);
        // The counter rises with each use, so a new child gets a higher layer than those before
        // it.
        FrameSetDepthLayer(child, m_depth++);
    }

    uint32_t m_agent = 0;
    int32_t  m_warmup = GM_SKILL_MONITOR_WARMUP_FIRST;
    // Starts one below the range because the code is advanced before it is used; m_warmup is used
    // first and so starts inside its range.
    int32_t  m_fast = GM_SKILL_MONITOR_FAST_FIRST - 1;
    int32_t  m_depth = 0;
    // True while no run is open, so an end broadcast heard before any start is ignored.
    bool     m_ended = true;
};

// ---- the monitor ----

class Monitor : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        // Read once here, because the selection broadcast reports later changes alone.
        m_selected = AvSelectGetManual();
        FrameSetMouseFlags(id, 0, ~0u);
        UiMsgSubscribe<UI_MSG_AGENT_REMOVED>(id);
        UiMsgSubscribe<UI_MSG_SELECTION_CHANGED>(id);
        // Just the two broadcasts that begin a use are needed: an end has nothing to show for an
        // agent without a frame, and existing frames hear it through their own subscriptions.
        UiMsgSubscribe<UI_MSG_AGENT_VALUE_48>(id);
        UiMsgSubscribe<UI_MSG_AGENT_SKILL_TIMING>(id);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool*) override {
        const FrameId id = frameId;
        if (const auto* m = UiMsgPayload<UI_MSG_AGENT_REMOVED>(msgId, payload)) {
            if (const FrameId monitor = Of(m->agent))
                FrameDestroy(monitor);
            return 0;
        }
        if (const auto* m = UiMsgPayload<UI_MSG_SELECTION_CHANGED>(msgId, payload)) {
            // Without this exit a repeated selection would fade the visible frame out and in
            // again.
            if (m->manual == m_selected)
                return 0;
            if (const FrameId old = Of(m_selected))
                FrameFadeOpacity(old, 1, 0, SELECT_FADE, 0);
            if (const FrameId now = Of(m->manual)) {
                FrameFadeOpacity(now, 0, 1, SELECT_FADE, 0);
                FrameSetDepthLayer(now, m_depth++);
            }
            // Recorded even when the agent has no frame yet, so that a frame created later for it
            // starts out visible.
            m_selected = m->manual;
            return 0;
        }
        Use use;
        // An agent that already has a frame needs nothing here, since that frame receives the same
        // broadcast itself.
        if (Read(msgId, payload, &use) == UseKind::NONE || Of(use.agent))
            return 0;
        // The new monitor missed this broadcast: it hears it directly (and
        // joins only the next one).
        const FrameId monitor = FrameCreate(id, AGENT_MONITOR_STYLE, GM_SKILL_MONITOR_CHILD_FIRST + (int32_t)use.agent,
                                            GmSkillAgentMonitorProc, use.agent, nullptr);
        if (!monitor)
            return 0;
        // Unselected agents still get a frame, at opacity 0, so that selecting one in the middle
        // of a run shows that run already under way.
        if (use.agent == m_selected)
            FrameSetDepthLayer(monitor, m_depth++);
        else
            FrameSetOpacity(monitor, 0);
        FrameSendMsg(monitor, msgId, payload, reply);
        return 0;
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (l) {
            FillWithChildren(frameId, l->width, l->height);
            Answer(0);
        }
    }

private:
    // Returns 0 for agent 0 and for ids outside the range, so callers can pass an empty selection
    // or an unchecked removal id without forming a foreign child code.
    FrameId Of(uint32_t agent) const {
        if (!agent || agent >= GM_SKILL_MONITOR_AGENT_LIMIT)
            return 0;
        return FrameGetChild(frameId, GM_SKILL_MONITOR_CHILD_FIRST + (int32_t)agent);
    }

    uint32_t m_selected = 0;
    int32_t  m_depth = 0;
};

// ---- the warm-up display ----

class Warmup : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        FrameSetMouseFlags(id, 0, ~0u);
        UiMsgSubscribe<UI_MSG_AGENT_SKILL_USED>(id);
        UiMsgSubscribe<UI_MSG_AGENT_SKILL_DONE>(id);
        UiMsgSubscribe<UI_MSG_AGENT_SKILL_TIMING>(id);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        Use use;
        const UseKind kind = Read(msgId, payload, &use);
        // The controlled agent is looked up for each broadcast, so a change of control takes
        // effect with the next one.
        if (kind == UseKind::NONE || use.agent != CharCliAgentGetControlled())
            return 0;
        const FrameId id = frameId;
        if (kind == UseKind::STARTED) {
            if (use.duration < GM_SKILL_WARMUP_MIN_SECONDS)
                return 0;
            // The code moves on at a start and again at an end: the first run uses 0x1000001, its
            // end moves to 0x1000002, and the next run uses 0x1000003. A finished child can
            // therefore fade out while the next one runs.
            m_code = Next(m_code, GM_SKILL_MONITOR_FAST_FIRST, GM_SKILL_MONITOR_FAST_TERM);
            if (const FrameId old = FrameGetChild(id, m_code))
                FrameDestroy(old);
            const FrameId child = FrameCreate(id, WARMUP_PROGRESS_STYLE, m_code, GmCtlSkProgressProc, 0, nullptr);
            if (!child)
                return 0;
            StartProgress(child, use.skill, use);
            FrameSetDepthLayer(child, m_depth++);
            FrameFadeOpacity(child, 0, 1, WARMUP_FADE_IN, FRAME_FADE_FROM_SOURCE);
        } else if (kind == UseKind::COMPLETED || kind == UseKind::ENDED) {
            // The run's end moves on to the next code, so the action's end
            // after a completed run finds nothing to cut off.
            if (const FrameId child = FrameGetChild(id, m_code)) {
                const bool done = kind == UseKind::COMPLETED;
                FrameSendMsg(child, done ? GM_CTL_SKILL_PROGRESS_MSG_COMPLETED : GM_CTL_SKILL_PROGRESS_MSG_INTERRUPTED,
                             nullptr, nullptr);
                // The message runs the control's own code, so the child is checked again before it
                // is faded.
                if (FrameIsValid(child))
                    FrameFadeOpacity(child, 1, 0, done ? WARMUP_FADE_DONE : WARMUP_FADE_CUT, FADE_REMOVE);
                m_code = Next(m_code, GM_SKILL_MONITOR_FAST_FIRST, GM_SKILL_MONITOR_FAST_TERM);
            }
        }
        return 0;
    }
    // Removes a run whose time passes without waiting for an end broadcast.
    void OnNotify(const FrameMsgNotify* n) override {
        if (n && n->notifyId == GM_CTL_SKILL_PROGRESS_NOTIFY_RAN_OUT &&
            InRange(n->controlId, GM_SKILL_MONITOR_FAST_FIRST, GM_SKILL_MONITOR_FAST_TERM))
            FrameFadeOpacity(n->frameId, 1, 0, WARMUP_FADE_CUT, FADE_REMOVE);
    }
    // Takes 8% of the width, capped by the offered height, but at least 20, which wins even over a
    // smaller offer. A width of 300 gives 24; a width of 200 would give 16 and is raised to 20.
    // Sizes that are not finite are left unanswered.
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result || !isfinite(m->width) || !isfinite(m->height))
            return;
        *m->result = {m->width, fmaxf(fminf(m->width * WARMUP_HEIGHT_SHARE, m->height), WARMUP_MIN_HEIGHT)};
        Answer(0);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (l) {
            FillWithChildren(frameId, l->width, l->height);
            Answer(0);
        }
    }

private:
    int32_t m_code = GM_SKILL_MONITOR_FAST_FIRST;
    int32_t m_depth = 0;
};

}  // namespace

int32_t GmSkillMonitorProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Monitor>(hdr, payload, reply);
}

int32_t GmSkillAgentMonitorProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<AgentMonitor>(hdr, payload, reply);
}

int32_t GmSkillWarmupProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Warmup>(hdr, payload, reply);
}
