// The effects monitor and its icons: skill effects, upkeeps, the mission
// objective, the agent counter and morale.
#include "vx/ui/game/hud/gmeffect.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/const.h"
#include "vx/const/constmission.h"
#include "vx/const/constskill.h"
#include "vx/mission/mscli.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlprogress.h"
#include "vx/ui/game/controls/gmctlskimage.h"
#include "vx/ui/game/gmeffectfloater.h"
#include "vx/ui/game/gmtipskill.h"
#include "vx/ui/game/gmupkeepinfo.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uiicon.h"
#include "vx/ui/game/hud/gmhelpguide.h"
#include "vx/ui/uimsg.h"
#include "vx/ui/uitip.h"

#include <math.h>

#include <initializer_list>

namespace {

// Keeps a grid of effect icons for one agent, ordered by group. Monitor is the parent: given an
// agent, it enumerates its buffs, counter and morale, or its upkeeps when that style is set, and
// makes child icons under codes derived from skill or buff ids, then adds more as messages arrive.
// Icons subscribe to their own messages and redraw themselves; a changed report makes Monitor
// regroup and fly the icon, a gone report makes it destroy the icon's frame. StartFly and
// FinishFly bracket the flight, hiding the icon's children until the floater ends. Objective,
// counter and morale pictures sit in three static lists counted by user.
const GmEffectLinks& L() { return LinksGet<GmEffectLinks>(); }

// The user data of an icon that Activate has not placed yet. It is higher than the group of a code
// that GmEffectSortGroup can place, so an icon that keeps it sorts behind the grouped ones.
constexpr uint32_t GROUP_UNSORTED = 14;
constexpr uint32_t PREF_FLAG_NO_EFFECT_TIPS = 51;
// The small style is the normal one plus ICON_SMALL: 0x300 + 0x1000 = 0x1300. CreateIcon picks one
// of the two, and the icon later tests the extra bit on its own frame.
constexpr uint32_t ICON_STYLE = 0x300, ICON_STYLE_SMALL = 0x1300;
constexpr uint32_t ICON_SMALL = 0x1000;  // an icon's own style bit: small bounce, text style 0
// The same value as ICON_SMALL but a style of the tip passed to FrameSetTip, not of an icon's
// frame; the two must not be mixed up.
constexpr uint32_t TIP_STYLE_FACTORY = 0x1000;
constexpr uint32_t MAP_FLAG_OBJECTIVE_COUNT = 0x10000000;
constexpr AgentId  AGENT_CALL_OBJECTIVE = 4, AGENT_CALL_COUNTER = 6, AGENT_CALL_MORALE = 7, AGENT_CALL_SKILL = 8;
// This one skill is announced through agentCall with AGENT_CALL_SKILL instead of effectAnnounce;
// see SkillEffect::OnButtonDown.
constexpr uint32_t SKILL_CALLED_AS_AGENT = 2854;
constexpr uint32_t SELECT_CLICK = 6, SELECT_DOUBLE_CLICK = 7;

// Carrier texts: the first is filled with a number through TEXT_PARAM_NUM1, the second with a
// ready string through TEXT_PARAM_STR1.
constexpr TextId TEXT_NUMBER = 4, TEXT_LITERAL = 8, TEXT_UNKNOWN = 3;
constexpr TextId TEXT_OBJECTIVE_COUNT_LEFT = 64880, TEXT_OBJECTIVE_COUNT_DONE = 64879;
constexpr TextId TEXT_OBJECTIVE_COMPLETE = 64875, TEXT_OBJECTIVE_MEDALS = 64876, TEXT_OBJECTIVE_OPEN = 64877,
                 TEXT_OBJECTIVE_NONE = 64878;
constexpr TextId TEXT_COUNTER_OWN = 50499, TEXT_COUNTER_OTHER = 50498;
constexpr TextId TEXT_MORALE_OWN_DOWN = 50503, TEXT_MORALE_OWN_UP = 50501, TEXT_MORALE_OTHER_DOWN = 50502,
                 TEXT_MORALE_OTHER_UP = 50500;

// Art: the objective's two states in one picture, the counter's icon and
// morale's bonus and penalty icons.
constexpr uint32_t ART_OBJECTIVE = 293028, ART_COUNTER = 193167, ART_MORALE_UP = 32745, ART_MORALE_DOWN = 32746;
constexpr uint32_t OBJECTIVE_TEX_OP = 7, OBJECTIVE_FLAGS = 26;

// The icons' children.
constexpr int32_t SKILL_IMAGE = 0, SKILL_FLOATER = 1;
// OBJECTIVE_BAR and PSEUDO_TEXT share the value 2 because no frame has both: the one belongs to
// Objective, the other to Pseudo.
constexpr int32_t ICON_FLOATER = 0, ICON_IMAGE = 1, OBJECTIVE_BAR = 2, OBJECTIVE_TEXT = 3, PSEUDO_TEXT = 2;

// Half open: GM_EFFECT_CHILD_TERM itself is no icon. Monitor filters its children through this
// before it counts, sorts or places them.
bool IsEffectCode(int32_t code) { return code >= GM_EFFECT_CHILD_OBJECTIVE && code < GM_EFFECT_CHILD_TERM; }

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// Gives the unknown text for a null or an empty name, so the tips have something to insert either
// way.
const wchar_t* AgentName(AgentId agent) {
    const wchar_t* name = CharCliAgentGetName(agent);
    return name && *name ? name : TextEncode(TEXT_UNKNOWN);
}

void Notify(FrameId frameId, uint32_t id) { FrameNotify(frameId, id, 0, 0); }

// ---- The floater every icon flies in with ----------------------------------------------

// Hides `icons`, flies a copy of the picture in, and shows them again when
// the floater reports its end (FinishFly).
void StartFly(FrameId frameId, int32_t floaterCode, int32_t imageCode, const int32_t* icons, unsigned iconCount,
              int32_t depth) {
    // One flight at a time: while a floater exists a further request is dropped, and the icons it
    // hid stay hidden until FinishFly.
    if (FrameGetChild(frameId, floaterCode))
        return;
    const FrameId image = FrameGetChild(frameId, imageCode);
    if (!image)
        return;
    HGrModel model = nullptr;
    float    rect[4] = {0, 0, 1, 1};
    // The code of the image decides how its picture is fetched. Code 0 is a skill image, which
    // hands over a finished model and its rectangle; an image under another code is asked for its
    // list and index, and a quad over the unit rectangle is built from them.
    if (imageCode == SKILL_IMAGE) {
        GmCtlSkillImageDragModel drag = {};
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_GET_DRAG_MODEL, nullptr, &drag);
        model = drag.model;
        // The floater takes two corners while the drag model comes as position and size, so x 2
        // with width 10 becomes the range 2 to 12.
        rect[0] = drag.x, rect[1] = drag.y, rect[2] = drag.x + drag.width, rect[3] = drag.y + drag.height;
    } else {
        HFrameImageList list = nullptr;
        int32_t         index = -1;
        CtlImageListGet(image, &list, &index);
        // An index of -1 means that no picture is chosen yet; no model is built then and the
        // function leaves below with the icons still showing.
        if (list && index >= 0) {
            Vec2 texDims = {0, 0}, texPos = {0, 0};
            if (HGrMaterial material = FrameImageListGetImage(list, (uint32_t)index, &texDims, &texPos)) {
                model = SkillImageBuildQuadModel(rect, material, texPos, texDims);
                // The material is released as soon as the quad is built, and the list further down
                // whether or not it gave an image, so each path out of this branch gives back what
                // it took.
                HandleClose(material);
            }
        }
        if (list)
            HandleClose(list);
    }
    // Nothing to fly (an icon still without a picture): it simply shows.
    if (!model)
        return;
    const bool                small = FrameTestStyles(frameId, ICON_SMALL) != 0;
    const GmFloaterEffectKeys keys = GmFloaterEffectIconKeys(small ? 1.6f : 4.0f);
    GmEffectFloaterCreate create = {model, {rect[0], rect[1], rect[2], rect[3]}, {1, 1},
                                    keys.opacity, 2, keys.pivot, 1, keys.scale, 3};
    const FrameId floater = FrameCreate(frameId, 0x1080, floaterCode, GmEffectFloaterProc, (uintptr_t)&create, nullptr);
    // Released before the floater is tested, so the model is given back on failure too.
    HandleClose(model);
    if (!floater)
        return;
    // The icons are hidden only from here on, once the floater exists. Hiding them earlier would
    // leave them hidden for good after a failed creation, since only the floater's end shows them
    // again.
    FrameSetDepthLayer(floater, depth);
    for (unsigned i = 0; i < iconCount; ++i)
        if (const FrameId icon = FrameGetChild(frameId, icons[i]))
            FrameShow(icon, 0);
}

// The floater `notify` came from ended: the icons show again.  True when it
// was the floater's end.
bool FinishFly(FrameId frameId, const FrameMsgNotify* notify, int32_t floaterCode, const int32_t* icons,
               unsigned iconCount) {
    // Three things must match: a notification, from the floater's child code, with the done id.
    // Anything else returns false and changes nothing.
    if (!notify || notify->controlId != floaterCode || notify->notifyId != GM_EFFECT_FLOATER_NOTIFY_DONE)
        return false;
    for (unsigned i = 0; i < iconCount; ++i)
        if (const FrameId icon = FrameGetChild(frameId, icons[i]))
            FrameShow(icon, 1);
    // Destroying the floater here frees its child code. StartFly refuses to fly while that code is
    // taken, and Objective::ApplyState keeps the text and the bar hidden as long as it is.
    FrameDestroy(notify->frameId);
    return true;
}

// The picture and its floater cover the icon's cell.
void Fill(FrameId frameId, const FrameMsgLayout* layout, std::initializer_list<int32_t> codes) {
    if (!layout)
        return;
    // A code without a child is skipped, which is the usual case for the floater: it exists only
    // during a flight.
    for (int32_t code : codes)
        if (const FrameId child = FrameGetChild(frameId, code))
            FrameSetRect(child, Vec2{0, 0}, Vec2{layout->width, layout->height});
}

void SetQuadrant(FrameId frameId, uint32_t quadrant) {
    uint32_t anchor = 0, align = 0;
    GmEffectTipPlacement(quadrant, &anchor, &align);
    FrameSetTipPlacement(frameId, anchor, align, Vec2{0, 0});
}

// The monitor's messages to an icon shown by an image list: fly (the
// floater is child 0, `icons` hide meanwhile) and the tip's quadrant.
int32_t PictureIconMsg(FrameId frameId, uint32_t msgId, const void* payload, const int32_t* icons, unsigned count,
                       int32_t depth, bool* answered) {
    // Sets answered only for the two messages handled here; for others it stays untouched, so the
    // caller can tell an unknown message from one that was answered with 0.
    if (msgId == GM_EFFECT_ICON_MSG_FLY)
        StartFly(frameId, ICON_FLOATER, ICON_IMAGE, icons, count, depth);
    else if (msgId == GM_EFFECT_ICON_MSG_QUADRANT)
        SetQuadrant(frameId, (uint32_t)(uintptr_t)payload);
    else
        return 0;
    *answered = true;
    return 0;
}

// ---- The live tips of the objective, counter and morale -------------------------------------

enum TipKind : uint32_t { TIP_OBJECTIVE, TIP_COUNTER, TIP_MORALE };

// The tip's record: the factory and the agent it speaks of.
struct EffectTipRecord {
    // Must stay the first member: CreateEffectTip gets a pointer to the factory and casts it back
    // to the whole record.
    UiTipFactory factory;
    uint32_t     kind;
    AgentId      agent;
};

const wchar_t* ObjectiveTipText() {
    const uint32_t done = CharCliEffectMonitorGetA(), left = CharCliEffectMonitorGetB();
    // On a map that counts, the count alone picks the text and both texts carry the number done.
    // Otherwise the mission state decides, and completion wins over medals: a completed mission
    // with medals gets the complete text.
    if (MissionCliGetMapFlags() & MAP_FLAG_OBJECTIVE_COUNT)
        return TextEncodeParams(left ? TEXT_OBJECTIVE_COUNT_LEFT : TEXT_OBJECTIVE_COUNT_DONE, TEXT_PARAM_NUM1, done, 0);
    const GmEffectMissionState state = GmEffectGetMissionState();
    if (!state.canBeCompleted)
        return TextEncode(TEXT_OBJECTIVE_NONE);
    return TextEncode(state.isComplete ? TEXT_OBJECTIVE_COMPLETE
                                       : state.usesMedals ? TEXT_OBJECTIVE_MEDALS : TEXT_OBJECTIVE_OPEN);
}

// Builds its text from the current game state at each call and keeps only the kind and the agent.
// OnMessage and Subscriptions must list the same messages for a kind: an id missing from
// Subscriptions would not be asked for, and one missing from OnMessage would be ignored.
class EffectTip : public UiTipContent {
public:
    EffectTip(uint32_t kind, AgentId agent) : m_kind(kind), m_agent(agent) {}
    const wchar_t* Text() override {
        // The player's own agent gets a wording without a name; for others AgentName fills the
        // coded parameter.
        const bool own = m_agent == CharCliAgentGetControlled();
        switch (m_kind) {
        case TIP_OBJECTIVE: return ObjectiveTipText();
        case TIP_COUNTER: {
            const uint32_t value = CharCliAgentGetEffectDisplay(m_agent);
            if (own)
                return TextEncodeParams(TEXT_COUNTER_OWN, TEXT_PARAM_NUM1, value, 0);
            return TextEncodeParams(TEXT_COUNTER_OTHER, TEXT_PARAM_NUM1, value, TEXT_PARAM_CODED1, AgentName(m_agent), 0);
        }
        default: {
            // Only the direction matters for the text: 110 picks the up text and 85 the down text.
            // The neutral values 100 and 0 would pick the down text as well, but Pseudo::Update
            // reports the icon gone for them.
            const bool up = CharCliMoraleGet(m_agent) > 100;
            if (own)
                return TextEncode(up ? TEXT_MORALE_OWN_UP : TEXT_MORALE_OWN_DOWN);
            return TextEncodeParams(up ? TEXT_MORALE_OTHER_UP : TEXT_MORALE_OTHER_DOWN, TEXT_PARAM_CODED1,
                                    AgentName(m_agent), 0);
        }
        }
    }
    // True when the message bears on this tip's text. The counter and morale messages name an
    // agent, so those of other agents are turned down; the objective's state is not kept per
    // agent, so its two messages count without a look at the payload.
    bool OnMessage(FrameId, uint32_t msgId, const void* payload) override {
        switch (m_kind) {
        case TIP_OBJECTIVE: return msgId == UI_MSG_EFFECT_MONITOR_CHANGED || msgId == UI_MSG_CHAR_FLAG_SET;
        case TIP_COUNTER:
            return msgId == UI_MSG_EFFECT_DISPLAY_CHANGED && payload &&
                   ((const UiMsgAgentValue*)payload)->agent == m_agent;
        default: return msgId == UI_MSG_MORALE_CHANGED && payload && ((const UiMsgMorale*)payload)->agent == m_agent;
        }
    }
    void Subscriptions(TArray<uint32_t>* ids) override {
        switch (m_kind) {
        case TIP_OBJECTIVE:
            ids->Add(UI_MSG_EFFECT_MONITOR_CHANGED);
            ids->Add(UI_MSG_CHAR_FLAG_SET);
            break;
        case TIP_COUNTER: ids->Add(UI_MSG_EFFECT_DISPLAY_CHANGED); break;
        default: ids->Add(UI_MSG_MORALE_CHANGED); break;
        }
    }

private:
    uint32_t m_kind;
    AgentId  m_agent;
};

UiTipContent* CreateEffectTip(const UiTipFactory* factory) {
    // Valid only for a factory that sits at the head of an EffectTipRecord, as ApplyEffectTip sets
    // it up.
    const EffectTipRecord* record = (const EffectTipRecord*)factory;
    return new EffectTip(record->kind, record->agent);
}

// The icon's tip, or none while the player turned effect tips off.
void ApplyEffectTip(FrameId frameId, uint32_t kind, AgentId agent) {
    // The preference is read at each call, so the icons call this once at creation and again
    // whenever IsTipFlag matches. Clearing matters in the second case, where a tip may already be
    // set.
    if (PrefGetFlag(PREF_FLAG_NO_EFFECT_TIPS)) {
        FrameClearTip(frameId);
        return;
    }
    EffectTipRecord record = {{CreateEffectTip, 0}, kind, agent};
    FrameSetTip(frameId, TIP_STYLE_FACTORY, UiTipProc, (uintptr_t)&record, sizeof(record));
}

bool IsTipFlag(uint32_t msgId, const void* payload) {
    return msgId == PREF_MSG_FLAG && payload && ((const PrefMsg*)payload)->pref == PREF_FLAG_NO_EFFECT_TIPS;
}

// The announce key's requests of the pseudo-effects.
void OnPseudoPress(const FrameMsgMouse* mouse, AgentId agent, uint32_t kind) {
    // Does nothing unless button 0 is pressed while the announce key is down; a plain click on a
    // pseudo-effect has no effect.
    if (mouse && mouse->button == 0 && L().announceKeyIsDown())
        L().agentCall(kind, agent);
}

// ---- Skill effects --------------------------------------------------------------------------

struct Instance {
    uint32_t buffId;
    AgentId  source;  // 0 for a timed effect
    uint32_t level;
};

struct SkillEffectCreate {
    AgentId  agent;
    uint32_t skill;
};

// One icon for a skill on an agent, standing for the buffs of that skill in m_instances. The
// highest level feeds the tip, the longest remaining time feeds the countdown and the blinking,
// and the icon reports itself gone when the last instance is removed.
class SkillEffect : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const SkillEffectCreate* param = create ? (const SkillEffectCreate*)create->createParam : nullptr;
        ASSERT_TEXT(param && param->agent, "m_agentId");
        ASSERT_TEXT(param && param->skill, "m_skillId");
        if (!param)
            return;
        m_agent = param->agent;
        m_skill = param->skill;
        if (const FrameId image = FrameCreate(frameId, 0x1080, SKILL_IMAGE, GmCtlSkillImageProc, 0, nullptr)) {
            FrameSetMouseFlags(image, 0, ~0u);
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (const void*)(uintptr_t)m_skill, nullptr);
        }
        ApplyTip();
        UiMsgSubscribe<UI_MSG_EFFECT_ADDED>(frameId);
        UiMsgSubscribe<UI_MSG_EFFECT_EXTENDED>(frameId);
        UiMsgSubscribe<UI_MSG_EFFECT_REMOVED>(frameId);
        FrameMsgSubscribe(frameId, PREF_MSG_FLAG);
    }
    void OnDestroy() override {
        // m_timing mirrors the subscription to the frame tick, which is held only while a
        // countdown runs, so the unsubscribe must depend on it.
        if (m_timing)
            FrameMsgUnsubscribe(frameId, FRAME_MSG_TIMING);
        m_timing = false;
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        switch (msgId) {
        case GM_EFFECT_ICON_MSG_FLY: {
            static const int32_t ICON[1] = {SKILL_IMAGE};
            StartFly(frameId, SKILL_FLOATER, SKILL_IMAGE, ICON, 1, 1);
            break;
        }
        case GM_EFFECT_ICON_MSG_QUADRANT: SetQuadrant(frameId, (uint32_t)(uintptr_t)payload); break;
        case GM_EFFECT_ICON_MSG_ADD: {
            const CharBuffTarget* buff = (const CharBuffTarget*)payload;
            // The skill is tested again after the assert, so a buff of another skill is never
            // stored even if execution goes on past it.
            ASSERT_TEXT(buff && buff->skill == m_skill, "targetBuff.skill == m_skillId");
            if (buff && buff->skill == m_skill)
                AddInstance(*buff);
            break;
        }
        default: return 0;
        }
        *answered = true;
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (IsTipFlag(msgId, payload)) {
            ApplyTip();
            return 0;
        }
        if (!payload)
            return 0;
        switch (msgId) {
        case UI_MSG_EFFECT_ADDED: {
            const UiMsgEffectAdded* m = (const UiMsgEffectAdded*)payload;
            // The message is broadcast for whatever agent and skill was hit, so the icon picks out
            // its own before it stores the buff.
            if (m->agent == m_agent && m->buff && m->buff->skill == m_skill)
                AddInstance(*m->buff);
            break;
        }
        case UI_MSG_EFFECT_EXTENDED: {
            const UiMsgEffectExtended* m = (const UiMsgEffectExtended*)payload;
            // Found by buff id alone; the message's agent is not looked at. The instance keeps its
            // place although its level may change, which is why UpdateLevel scans the whole list.
            // SetTiming ignores a duration shorter than the time still left.
            for (Instance& i : m_instances) {
                if (i.buffId != m->buffId)
                    continue;
                i.level = m->value;
                SetTiming(m->duration);
                Changed();
                break;
            }
            break;
        }
        case UI_MSG_EFFECT_REMOVED: {
            const uint32_t buffId = ((const UiMsgBuff*)payload)->buffId;
            // Searches from the back and stops at the first match, so one message removes at most
            // one instance.
            for (unsigned n = m_instances.Count(); n-- > 0;) {
                if (m_instances[n].buffId != buffId)
                    continue;
                m_instances.RemoveAt(n);
                // The level is worked out again before the gone report, which comes last: Monitor
                // destroys the icon's frame on it, so nothing after it should use the icon.
                UpdateLevel();
                if (m_instances.IsEmpty())
                    Notify(frameId, GM_EFFECT_NOTIFY_GONE);
                break;
            }
            break;
        }
        }
        return 0;
    }
    void OnNotify(const FrameMsgNotify* notify) override {
        static const int32_t ICON[1] = {SKILL_IMAGE};
        FinishFly(frameId, notify, SKILL_FLOATER, ICON, 1);
    }
    void OnLayout(const FrameMsgLayout* layout) override { Fill(frameId, layout, {SKILL_IMAGE, SKILL_FLOATER}); }
    void OnTiming(const void* payload) override {
        const FrameMsgFrameTick* tick = (const FrameMsgFrameTick*)payload;
        // A zero, negative or non-finite step is ignored; adding a NaN would make both comparisons
        // below false from then on, and the countdown would never end.
        if (!m_timing || !tick || !isfinite(tick->raw) || tick->raw <= 0)
            return;
        m_elapsed += tick->raw;
        const FrameId image = FrameGetChild(frameId, SKILL_IMAGE);
        // Running out only dims the picture to a quarter and stops the ticks. The icon stays until
        // the removal message for its last instance arrives.
        if (m_elapsed > m_duration) {
            if (image)
                FrameSetOpacity(image, 0.25f);
            FrameMsgUnsubscribe(frameId, FRAME_MSG_TIMING);
            m_timing = false;
            return;
        }
        if (m_elapsed > m_nextBlink) {
            // Flips between a quarter and full opacity, at most once a tick however long the tick
            // was.
            if (image)
                FrameSetOpacity(image, FrameGetOpacity(image) <= 0.25f ? 1.0f : 0.25f);
            // The blinks quicken towards the end: the step is an eighth of the time left, held
            // between 0.0625 s and 0.333 s. With a duration of 10 and a blink at 8 the next is at
            // 8.25 and the one after at about 8.47; from half a second before the end the step
            // stays at 0.0625.
            m_nextBlink += Clamp((m_duration - m_nextBlink) * 0.125f, 0.0625f, 0.333f);
        }
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (!mouse || mouse->button != 0)
            return;
        // Walks from the end of the list, where the higher levels are inserted, and selects the
        // first source that is still valid. Timed effects have source 0 and are passed over, so a
        // click on an icon with only those selects nothing.
        for (unsigned n = m_instances.Count(); n-- > 0;) {
            const AgentId source = m_instances[n].source;
            if (!source || !L().avValidate(source))
                continue;
            const UiMsgGmViewAction action = {mouse->doubleClick ? SELECT_DOUBLE_CLICK : SELECT_CLICK, source};
            UiMsgBroadcast<UI_MSG_GMVIEW_ACTION>(&action);
            break;
        }
        // Announcing does not depend on the selection above: it happens even when no source was
        // found.
        if (!L().announceKeyIsDown())
            return;
        if (m_skill == SKILL_CALLED_AS_AGENT)
            L().agentCall(AGENT_CALL_SKILL, m_agent);
        else
            L().effectAnnounce(m_agent, m_skill);
    }

private:
    void AddInstance(const CharBuffTarget& buff) {
        // Ascending by level: before the first entry of at least this level.
        unsigned lo = 0, hi = m_instances.Count();
        // A lower bound search. Inserting level 5 into 3, 5, 5, 8 narrows 0..4 to 0..2, 0..1 and
        // 1..1, so the new entry lands at index 1, before its equals.
        while (lo < hi) {
            const unsigned mid = (lo + hi) / 2;
            if (m_instances[mid].level >= buff.value)
                hi = mid;
            else
                lo = mid + 1;
        }
        m_instances.Insert(lo, Instance{buff.buffId, buff.sourceAgent, buff.value});
        // The time left is counted from the buff's start, which may be well in the past when the
        // icon is made late: a 10 s buff that started 2500 ms ago gives 7.5. A buff without a
        // positive finite duration, or already run out, is stored without touching the countdown.
        if (buff.duration > 0 && isfinite(buff.duration)) {
            const float remaining = buff.duration - (float)(TimeGetMs() - buff.startMs) / 1000.0f;
            if (remaining > 0)
                SetTiming(remaining);
        }
        Changed();
    }
    void Changed() {
        UpdateLevel();
        Notify(frameId, GM_EFFECT_NOTIFY_CHANGED);
    }
    // The highest instance's level shows, however the extensions left the
    // list's order.
    void UpdateLevel() {
        uint32_t level = 0;
        for (const Instance& i : m_instances)
            if (i.level > level)
                level = i.level;
        // Levels from 100 up are shown less 100, so 112 shows as 12 while 99 stays 99.
        if (level > 99)
            level -= 100;
        // Replaces the tip only when the number shown differs; adding a weaker buff of the same
        // skill leaves it alone.
        if (level == m_shownLevel)
            return;
        m_shownLevel = level;
        ApplyTip();
    }
    void ApplyTip() {
        // The same preference as in ApplyEffectTip, but a skill has its own tip type, which is
        // given the level shown now; hence the call from UpdateLevel after each change of it.
        if (PrefGetFlag(PREF_FLAG_NO_EFFECT_TIPS)) {
            FrameClearTip(frameId);
            return;
        }
        GmTipSkillSet(frameId, 0, TipSkillMsgCreate{m_skill, 0, TipSkillMsgCreate::POWER_LEVEL, 0, m_shownLevel});
    }
    void SetTiming(float seconds) {
        // The countdown only ever gets longer: with 10 s set and 4 s gone, 5 s is ignored because
        // 6 remain, while 8 s restarts it. Once it has run out m_elapsed is above m_duration, so
        // any positive time is taken.
        if (!isfinite(seconds) || seconds <= m_duration - m_elapsed)
            return;
        // The image gets the time left together with the longest time seen so far. After a 20 s
        // countdown a new one of 5 s is sent as 5 of 20.
        m_maxDuration = fmaxf(m_maxDuration, seconds);
        m_elapsed = 0;
        m_duration = seconds;
        // Blinking takes the last fifth of the time, but at least 2 s and at most 4 s: 10 s starts
        // at 8, 30 s at 26, and 1 s would start at -1 and is raised to 0, so it blinks from the
        // beginning.
        m_nextBlink = fmaxf(0.0f, seconds - Clamp(0.2f * seconds, 2.0f, 4.0f));
        if (const FrameId image = FrameGetChild(frameId, SKILL_IMAGE)) {
            // Undoes the dimming that a blink or an earlier expiry may have left.
            FrameSetOpacity(image, 1.0f);
            const GmCtlSkillImageTime time = {seconds, m_maxDuration};
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_DURATION, &time, nullptr);
        }
        // Subscribes only on the way from idle to running; a countdown that is extended keeps the
        // subscription it has.
        if (!m_timing)
            FrameMsgSubscribe(frameId, FRAME_MSG_TIMING);
        m_timing = true;
    }

    AgentId          m_agent = 0;
    uint32_t         m_skill = 0;
    TArray<Instance> m_instances;
    uint32_t         m_shownLevel = 0;
    // m_elapsed, m_duration and m_nextBlink are seconds measured from the last SetTiming that was
    // taken; m_maxDuration is never reset.
    float            m_maxDuration = 0, m_elapsed = 0, m_duration = 0, m_nextBlink = 0;
    bool             m_timing = false;
};

// ---- Upkeeps --------------------------------------------------------------------------------

struct UpkeepCreate {
    AgentId        source;
    CharBuffSource buff;
};

// One icon for each buff the agent maintains on a target. Unlike SkillEffect it holds a single
// buff, has no countdown, and is gone as soon as that buff's removal is reported.
class Upkeep : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const UpkeepCreate* param = create ? (const UpkeepCreate*)create->createParam : nullptr;
        ASSERT_TEXT(param && param->source, "m_sourceAgentId");
        ASSERT_TEXT(param && param->buff.buffId, "m_sourceBuff.buffId");
        if (!param)
            return;
        m_source = param->source;
        m_buff = param->buff;
        if (const FrameId image = FrameCreate(frameId, 0x80, ICON_IMAGE, GmCtlSkillImageProc, 0, nullptr)) {
            FrameSetDepthLayer(image, 0);
            FrameSetMouseFlags(image, 0, ~0u);
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (const void*)(uintptr_t)m_buff.skill, nullptr);
        }
        GmUpkeepInfoSet(frameId, 0, GmUpkeepInfoCreate{m_buff.buffId, m_buff.skill, m_buff.targetAgent});
        UiMsgSubscribe<UI_MSG_BUFF_SOURCE_REMOVED>(frameId);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        static const int32_t ICON[1] = {ICON_IMAGE};
        return PictureIconMsg(frameId, msgId, payload, ICON, 1, 1, answered);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        // The buff id alone names the upkeep: the server's ids are unique.
        if (msgId == UI_MSG_BUFF_SOURCE_REMOVED && payload &&
            ((const UiMsgBuffSourceRemoved*)payload)->buffId == m_buff.buffId)
            Notify(frameId, GM_EFFECT_NOTIFY_GONE);
        return 0;
    }
    void OnNotify(const FrameMsgNotify* notify) override {
        static const int32_t ICON[1] = {ICON_IMAGE};
        FinishFly(frameId, notify, ICON_FLOATER, ICON, 1);
    }
    void OnLayout(const FrameMsgLayout* layout) override { Fill(frameId, layout, {ICON_IMAGE, ICON_FLOATER}); }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (!mouse || mouse->button != 0)
            return;
        // A double click drops the upkeep and returns, so it neither selects the target nor
        // announces.
        if (mouse->doubleClick) {
            L().buffDrop(m_buff.buffId);
            return;
        }
        const AgentId target = m_buff.targetAgent;
        // An upkeep without a valid target is not announced either, since this return comes before
        // the test of the announce key.
        if (!target || !L().avValidate(target))
            return;
        L().avSelectSetManual(target);
        if (L().announceKeyIsDown())
            L().buffAnnounce(m_source, m_buff.buffId);
    }

private:
    AgentId        m_source = 0;
    CharBuffSource m_buff = {};
};

// ---- The pseudo-effects' shared picture lists ------------------------------------------------

struct SharedList {
    HFrameImageList list = nullptr;
    unsigned        users = 0;
};

void ListAddFile(HFrameImageList list, uint32_t fileId) {
    wchar_t path[3];
    FileIdToPath(fileId, path);
    UiIconSetFile(list, FrameImageListAllocIndex(list), path);
}

HFrameImageList ListHold(SharedList* shared, uint32_t kind) {
    // Only the first holder builds the list. If that fails the list stays null for the later
    // holders too, until the count has gone back to 0, so users of the list test it first.
    if (shared->users++ == 0) {
        switch (kind) {
        case TIP_OBJECTIVE:
            shared->list = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, OBJECTIVE_TEX_OP, OBJECTIVE_FLAGS,
                                                       Coord2u{56, 56}, Coord2u{128, 64},
                                                       UiArtName(ART_OBJECTIVE).c_str(), 2);
            break;
        case TIP_COUNTER:
            shared->list = UiIconCreateImageList(1, 1);
            if (shared->list)
                ListAddFile(shared->list, ART_COUNTER);
            break;
        default:
            shared->list = UiIconCreateImageList(2, 1);
            if (shared->list) {
                // The order sets the indices: the bonus picture comes first and the penalty
                // second, and Pseudo::Update picks 0 above 100 and 1 below on that basis.
                ListAddFile(shared->list, ART_MORALE_UP);
                ListAddFile(shared->list, ART_MORALE_DOWN);
            }
            break;
        }
    }
    return shared->list;
}

void ListRelease(SharedList* shared) {
    // Each call must pair with one ListHold; users is unsigned, and an extra release would wrap it
    // from 0 to its largest value. Clearing the pointer keeps a closed handle from being given
    // out.
    if (--shared->users == 0 && shared->list) {
        HandleClose(shared->list);
        shared->list = nullptr;
    }
}

// The picture, the text (and the objective's bar) of a pseudo-effect.
FrameId CreateImage(FrameId frameId, uint32_t style, HFrameImageList list, int32_t index) {
    // The record is passed only when there is a list. The others create the image empty and assign
    // the list afterwards with index -1, leaving the choice of picture to their first update.
    const CtlImageListRecord record = {list, index};
    const FrameId image =
        FrameCreate(frameId, style, ICON_IMAGE, CtlImageListProc, list ? (uintptr_t)&record : 0, nullptr);
    if (image) {
        FrameSetDepthLayer(image, 0);
        FrameSetMouseFlags(image, 0, ~0u);
    }
    return image;
}

FrameId CreateText(FrameId frameId, int32_t code, uint32_t style, int32_t textStyle, int32_t depth) {
    const FrameId text = FrameCreate(frameId, style, code, CtlTextProc, 0, nullptr);
    if (text) {
        FrameSetTextStyle(text, textStyle);
        FrameSetDepthLayer(text, depth);
        FrameSetMouseFlags(text, 0, ~0u);
    }
    return text;
}

void SetText(FrameId frameId, int32_t code, const wchar_t* coded) {
    if (const FrameId text = FrameGetChild(frameId, code))
        FrameSendMsg(text, CTL_TEXT_MSG_SET_CODED_TEXT, coded, nullptr);
}

// ---- Objective ------------------------------------------------------------------------------

SharedList s_objectiveList, s_counterList, s_moraleList;

// Shows the mission's state as one of two pictures, with a count and a progress bar. It sends the
// monitor no changed or gone report: it redraws from the client's state on its messages and starts
// its flight by messaging itself.
class Objective : public UiCtlBase {
public:
    Objective() { ListHold(&s_objectiveList, TIP_OBJECTIVE); }
    ~Objective() override { ListRelease(&s_objectiveList); }
    void OnCreate(const FrameMsgCreate* create) override {
        m_agent = create ? (AgentId)create->createParam : 0;
        ASSERT_TEXT(m_agent, "m_agentId");
        const FrameId image = CreateImage(frameId, 0x100, nullptr, -1);
        if (image && s_objectiveList.list) {
            const CtlImageListRecord record = {s_objectiveList.list, -1};
            FrameSendMsg(image, CTL_IMGLIST_MSG_ASSIGN, &record, nullptr);
        }
        if (const FrameId bar = FrameCreate(frameId, 0x100, OBJECTIVE_BAR, UiCtlProgressPulseProc, 0, nullptr)) {
            FrameSetDepthLayer(bar, 2);
            FrameSetMouseFlags(bar, 0, ~0u);
        }
        if (const FrameId text = CreateText(frameId, OBJECTIVE_TEXT, 0x100, 0, 1)) {
            const uint32_t white = 0xFFFFFFFF;
            FrameSendMsg(text, CTL_TEXT_MSG_SET_COLOR, &white, nullptr);
            FrameSendMsg(text, CTL_TEXT_MSG_SET_FORMAT, (const void*)(uintptr_t)8, nullptr);
        }
        ApplyState();
        ApplyEffectTip(frameId, TIP_OBJECTIVE, m_agent);
        UiMsgSubscribe<UI_MSG_EFFECT_MONITOR_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_CHAR_FLAG_SET>(frameId);
        FrameMsgSubscribe(frameId, PREF_MSG_FLAG);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        static const int32_t ICONS[3] = {ICON_IMAGE, OBJECTIVE_BAR, OBJECTIVE_TEXT};
        // The floater flies at depth 3, above the picture at 0, the text at 1 and the bar at 2.
        // All three are hidden during the flight.
        return PictureIconMsg(frameId, msgId, payload, ICONS, 3, 3, answered);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (IsTipFlag(msgId, payload)) {
            ApplyEffectTip(frameId, TIP_OBJECTIVE, m_agent);
        } else if (msgId == UI_MSG_EFFECT_MONITOR_CHANGED) {
            ApplyState();
            // Flies when something was done and nothing is left, the moment the count is complete.
            // ApplyState has run before, so the picture that flies is already the new one.
            if (CharCliEffectMonitorGetA() && !CharCliEffectMonitorGetB())
                FrameSendMsg(frameId, GM_EFFECT_ICON_MSG_FLY, nullptr, nullptr);
        } else if (msgId == UI_MSG_CHAR_FLAG_SET) {
            ApplyState();
        }
        return 0;
    }
    void OnNotify(const FrameMsgNotify* notify) override {
        static const int32_t ICONS[3] = {ICON_IMAGE, OBJECTIVE_BAR, OBJECTIVE_TEXT};
        // FinishFly shows all three children without regard to the state. ApplyState then hides
        // the text again when nothing is left and the bar when there is no total, and it can do so
        // only because the floater is already destroyed.
        if (FinishFly(frameId, notify, ICON_FLOATER, ICONS, 3))
            ApplyState();
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        const float w = layout->width, h = layout->height;
        Fill(frameId, layout, {ICON_IMAGE, ICON_FLOATER});
        if (const FrameId bar = FrameGetChild(frameId, OBJECTIVE_BAR)) {
            const float pixel = FrameGetPixelSize();
            // The bar is 85 % of the width and centred: in a cell 56 wide it is 47.6 wide and
            // starts at 4.2. Its height comes from measuring it at that width.
            const Vec2  size = FrameMeasure(bar, Vec2{0.85f * w, h});
            // Rounds the offset down to whole pixels: with a height of 56 and a pixel size of 1,
            // 2.24 becomes 2. Without a usable pixel size the raw value is kept, which avoids
            // dividing by zero.
            const float y = pixel > 0 ? floorf(0.04f * h / pixel) * pixel : 0.04f * h;
            FrameSetRect(bar, Vec2{w / 2 - 0.85f * w / 2, y}, Vec2{0.85f * w, size.y});
        }
        if (const FrameId text = FrameGetChild(frameId, OBJECTIVE_TEXT)) {
            const Vec2 size = FrameMeasureUnbounded(text);
            // The text's right edge stays at 89 % of the width whatever the number's length: in a
            // cell 56 wide, a text of 10 starts at 39.84 and ends at 49.84.
            FrameSetRect(text, Vec2{0.89f * w - size.x, 0.125f * h}, size);
        }
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override { OnPseudoPress(mouse, m_agent, AGENT_CALL_OBJECTIVE); }

private:
    // The picture's state, the count and the bar from the character client.
    void ApplyState() {
        const uint32_t done = CharCliEffectMonitorGetA(), left = CharCliEffectMonitorGetB();
        const GmEffectMissionState state = GmEffectGetMissionState();
        const bool counted = (MissionCliGetMapFlags() & MAP_FLAG_OBJECTIVE_COUNT) != 0;
        const bool finished = !state.canBeCompleted || state.isComplete;
        // On a counting map anything still left forces picture 0, even if the mission counts as
        // finished. Otherwise picture 1 stands for finished, which includes maps that cannot be
        // completed at all.
        const uint32_t index = counted && left ? 0 : finished ? 1 : 0;
        if (const FrameId image = FrameGetChild(frameId, ICON_IMAGE))
            FrameSendMsg(image, CTL_IMGLIST_MSG_SET_INDEX, (const void*)(uintptr_t)index, nullptr);
        if (const FrameId text = FrameGetChild(frameId, OBJECTIVE_TEXT)) {
            // Shown only while something is left, and not during a flight, so that an update in
            // mid-flight does not bring it back beside the floater.
            FrameShow(text, left != 0 && !FrameGetChild(frameId, ICON_FLOATER));
            SetText(frameId, OBJECTIVE_TEXT, TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM1, done, 0));
        }
        const FrameId bar = FrameGetChild(frameId, OBJECTIVE_BAR);
        if (!bar)
            return;
        const uint32_t total = done + left;
        // Hides the bar when there is nothing to measure or when the sum of the two counts wrapped
        // past 32 bits; 3 done and 2 left give a bar of 3 out of 5.
        if (total < done || !total) {
            FrameShow(bar, 0);
            return;
        }
        if (!FrameGetChild(frameId, ICON_FLOATER))
            FrameShow(bar, 1);
        uint32_t old = 0;
        // The old value is read before it is overwritten, so the bar pulses only when the count
        // rose: from 2 to 3 it does, from 3 to 3 or back to 0 it does not.
        FrameSendMsg(bar, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &old);
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_MAXIMUM, (const void*)(uintptr_t)total, nullptr);
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, (const void*)(uintptr_t)done, nullptr);
        if (old < done)
            FrameSendMsg(bar, UI_CTL_PROGRESS_PULSE_MSG_PULSE, nullptr, nullptr);
        // The colour follows the picture chosen above, not the count, so the bar and the picture
        // always agree.
        const uint32_t color = index == 1 ? 0xFFCCAA00 : 0xFFCC0000;
        FrameSendMsg(bar, UI_CTL_PROGRESS_PULSE_MSG_COLOR, (const void*)(uintptr_t)color, nullptr);
    }

    AgentId m_agent = 0;
};

// ---- Counter and morale ---------------------------------------------------------------------

class Pseudo : public UiCtlBase {
public:
    // List() depends on m_kind, which is set in the initializer before the body calls it.
    explicit Pseudo(uint32_t kind) : m_kind(kind) { ListHold(List(), kind); }
    ~Pseudo() override { ListRelease(List()); }
    void OnCreate(const FrameMsgCreate* create) override {
        m_agent = create ? (AgentId)create->createParam : 0;
        ASSERT_TEXT(m_agent, "m_agentId");
        if (m_kind == TIP_COUNTER) {
            // The counter has a single picture, so index 0 is given at once. Morale has two and
            // starts without one; Update chooses after reading the value.
            CreateImage(frameId, 0x80, List()->list, 0);
        } else if (const FrameId image = CreateImage(frameId, 0x80, nullptr, -1); image && List()->list) {
            const CtlImageListRecord record = {List()->list, -1};
            FrameSendMsg(image, CTL_IMGLIST_MSG_ASSIGN, &record, nullptr);
        }
        // The small style takes text style 0, the normal one 8.
        CreateText(frameId, PSEUDO_TEXT, 0x94080, (Styles() & ICON_SMALL) ? 0 : 8, 1);
        // Must follow the creation of the image and the text, since it looks both up as children
        // and skips those that are missing.
        Update();
        ApplyEffectTip(frameId, m_kind, m_agent);
        if (m_kind == TIP_COUNTER)
            UiMsgSubscribe<UI_MSG_EFFECT_DISPLAY_CHANGED>(frameId);
        else
            UiMsgSubscribe<UI_MSG_MORALE_CHANGED>(frameId);
        FrameMsgSubscribe(frameId, PREF_MSG_FLAG);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        static const int32_t ICON[1] = {ICON_IMAGE};
        // The floater's depth 2 is above the picture at 0 and the text at 1. Only the picture is
        // hidden, so the number stays visible during the flight.
        return PictureIconMsg(frameId, msgId, payload, ICON, 1, 2, answered);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (IsTipFlag(msgId, payload))
            ApplyEffectTip(frameId, m_kind, m_agent);
        else if (payload && msgId == UI_MSG_EFFECT_DISPLAY_CHANGED && ((const UiMsgAgentValue*)payload)->agent == m_agent)
            Update();
        else if (payload && msgId == UI_MSG_MORALE_CHANGED && ((const UiMsgMorale*)payload)->agent == m_agent)
            Update();
        return 0;
    }
    void OnNotify(const FrameMsgNotify* notify) override {
        static const int32_t ICON[1] = {ICON_IMAGE};
        FinishFly(frameId, notify, ICON_FLOATER, ICON, 1);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        Fill(frameId, layout, {ICON_IMAGE, ICON_FLOATER});
        if (const FrameId text = FrameGetChild(frameId, PSEUDO_TEXT)) {
            // The text is measured first and then set against the right edge of the cell, so
            // longer numbers grow to the left.
            const Vec2 size = FrameMeasureUnbounded(text);
            FrameSetRect(text, Vec2{layout->width - size.x, 0}, size);
        }
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        OnPseudoPress(mouse, m_agent, m_kind == TIP_COUNTER ? AGENT_CALL_COUNTER : AGENT_CALL_MORALE);
    }

private:
    SharedList* List() { return m_kind == TIP_COUNTER ? &s_counterList : &s_moraleList; }
    void Update() {
        if (m_kind == TIP_COUNTER) {
            const uint32_t value = CharCliAgentGetEffectDisplay(m_agent);
            // A counter of 0 is not drawn; the icon asks to be removed and Monitor::AddCounter
            // makes a new one when the value rises again.
            if (!value) {
                Notify(frameId, GM_EFFECT_NOTIFY_GONE);
                return;
            }
            SetText(frameId, PSEUDO_TEXT, TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM1, value, 0));
            Notify(frameId, GM_EFFECT_NOTIFY_CHANGED);
            return;
        }
        const int32_t morale = CharCliMoraleGet(m_agent);
        // 0 is an agent the server never gave a morale: neutral.
        if (morale == 100 || morale == 0) {
            Notify(frameId, GM_EFFECT_NOTIFY_GONE);
            return;
        }
        if (const FrameId image = FrameGetChild(frameId, ICON_IMAGE))
            FrameSendMsg(image, CTL_IMGLIST_MSG_SET_INDEX, (const void*)(uintptr_t)(morale > 100 ? 0 : 1), nullptr);
        // The change from 100 %, of a morale clamped to 0 to 999 %.
        const int32_t clamped = morale < 0 ? 0 : morale > 999 ? 999 : morale;
        // The longest results, such as +899% for 999 and -100% for 0, take five characters and the
        // terminator, so the clamp above is what keeps the text within eight. A morale of 85 gives
        // -15%.
        wchar_t       text[8];
        StrPrintf(text, sizeof(text) / sizeof(text[0]), L"%+d%%", (int)(clamped - 100));
        SetText(frameId, PSEUDO_TEXT, TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, text, 0));
        Notify(frameId, GM_EFFECT_NOTIFY_CHANGED);
    }

    uint32_t m_kind;
    AgentId  m_agent = 0;
};

// UiCtlInstanceProc is told only a type and no arguments, so each kind needs a class whose default
// constructor fixes it.
class Counter : public Pseudo {
public:
    Counter() : Pseudo(TIP_COUNTER) {}
};
class Morale : public Pseudo {
public:
    Morale() : Pseudo(TIP_MORALE) {}
};

// ---- The monitor ----------------------------------------------------------------------------

class Monitor : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        FrameSetMouseFlags(frameId, 0, ~0u);
        UiMsgSubscribe<UI_MSG_EFFECT_DISPLAY_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_MORALE_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_EFFECT_ADDED>(frameId);
        UiMsgSubscribe<UI_MSG_BUFF_SOURCE_ADDED>(frameId);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId == GM_EFFECT_MSG_SET_AGENT) {
            SetAgent((AgentId)(uintptr_t)payload);
        } else if (msgId == GM_EFFECT_MSG_SET_MAX_SIZE) {
            // A null payload counts as 0 and is refused, like any size below 1 or not finite. The
            // message is answered all the same, and the old size stays.
            const float size = payload ? *(const float*)payload : 0;
            if (isfinite(size) && size >= 1 && size != m_maxSize) {
                m_maxSize = size;
                FrameInvalidateLayout(frameId);
                FrameInvalidateSize(frameId);
            }
        } else {
            return 0;
        }
        *answered = true;
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        // Without an agent the monitor shows nothing, so the messages it subscribed to at creation
        // are ignored until SetAgent names one.
        if (!m_agent || !payload)
            return 0;
        const bool upkeeps = (Styles() & GM_EFFECT_STYLE_UPKEEP) != 0;
        switch (msgId) {
        case UI_MSG_EFFECT_DISPLAY_CHANGED:
            // Only makes the icon if it is missing; an existing one is subscribed to the same
            // message and updates itself. Morale works the same way.
            if (!upkeeps && ((const UiMsgAgentValue*)payload)->agent == m_agent)
                AddCounter();
            break;
        case UI_MSG_MORALE_CHANGED:
            if (!upkeeps && ((const UiMsgMorale*)payload)->agent == m_agent)
                AddMorale();
            break;
        case UI_MSG_EFFECT_ADDED: {
            const UiMsgEffectAdded* m = (const UiMsgEffectAdded*)payload;
            if (upkeeps || m->agent != m_agent || !m->buff)
                break;
            // A skill newly met on the shown character is one the help
            // guide lists.
            const uint32_t skill = m->buff->skill;
            if (skill && skill < CONST_SKILLS && skill != GM_EFFECT_OBJECTIVE_SKILL && HelpGuideContextIsOpen())
                HelpGuideFindSkill(skill);
            AddEffect(*m->buff);
            break;
        }
        case UI_MSG_BUFF_SOURCE_ADDED: {
            const UiMsgBuffSourceAdded* m = (const UiMsgBuffSourceAdded*)payload;
            if (upkeeps && m->agent == m_agent && m->buff)
                AddUpkeep(*m->buff);
            break;
        }
        }
        return 0;
    }
    void OnNotify(const FrameMsgNotify* notify) override {
        // Accepts only notifications from direct children with an icon code.
        if (!notify || !IsEffectCode(notify->controlId) || FrameGetParent(notify->frameId) != frameId)
            return;
        // A new icon reports from inside its creation: it is sorted once made.
        if (m_creating && m_creating == notify->frameId) {
            if (notify->notifyId == GM_EFFECT_NOTIFY_GONE)
                m_goneWhileCreating = true;
            return;
        }
        if (notify->notifyId == GM_EFFECT_NOTIFY_CHANGED)
            Activate(notify->frameId, notify->controlId);
        else if (notify->notifyId == GM_EFFECT_NOTIFY_GONE)
            FrameDestroy(notify->frameId);
    }
    void OnMoved(const FrameMsgResized* resized) override {
        if (!resized)
            return;
        // The middle of the monitor in screen terms decides the quadrant. On a 1600 by 900 screen
        // a centre at 1200, 100 sets both the right and the lower flag; a centre exactly on the
        // dividing line counts as right and not as lower.
        const Vec2     centre = FrameMapPoint(frameId, Vec2{resized->width / 2, resized->height / 2}, 0);
        const Vec2     screen = FrameGetScreenSize();
        uint32_t       quadrant = 0;
        if (centre.x >= screen.x / 2)
            quadrant |= GM_EFFECT_QUADRANT_RIGHT;
        if (centre.y < screen.y / 2)
            quadrant |= GM_EFFECT_QUADRANT_LOWER;
        if (resized->width < resized->height)
            quadrant |= GM_EFFECT_QUADRANT_TALL;
        if (quadrant == m_quadrant)
            return;
        m_quadrant = quadrant;
        // Icons get the quadrant only when it changes; one made later receives it from CreateIcon.
        // The layout is redone as well because the run starts from another corner.
        for (FrameId c = FrameGetRelation(frameId, FRAME_RELATION_CHILD_FIRST, 0); c;
             c = FrameGetRelation(frameId, FRAME_RELATION_CHILD_NEXT, c))
            if (IsEffectCode(FrameGetChildCode(c)))
                FrameSendMsg(c, GM_EFFECT_ICON_MSG_QUADRANT, (const void*)(uintptr_t)quadrant, nullptr);
        FrameInvalidateLayout(frameId);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        const float w = layout->width, h = layout->height;
        // Cell never returns less than 1, which keeps the divisions below defined even for an
        // empty layout.
        const float cell = Cell(w, h);
        const bool  right = (m_quadrant & GM_EFFECT_QUADRANT_RIGHT) != 0, lower = (m_quadrant & GM_EFFECT_QUADRANT_LOWER) != 0;
        const bool  tall = w < h;
        // The run along the longer side, lines across it.
        const float runStart = tall ? (lower ? 0 : h - cell) : (right ? w - cell : 0);
        const float runStep = tall ? (lower ? cell : -cell) : (right ? -cell : cell);
        const float lineStart = tall ? (right ? w - cell : 0) : (lower ? 0 : h - cell);
        const float lineStep = tall ? (right ? -cell : cell) : (lower ? cell : -cell);
        // At 96 by 64 with cells of 32 this gives 3 icons a line and 2 lines, so the fourth icon
        // opens the second line.
        const unsigned perLine = (unsigned)floorf((tall ? h : w) / cell);
        const unsigned lines = (unsigned)floorf((tall ? w : h) / cell);
        float    run = runStart, line = lineStart;
        unsigned inLine = 0;
        for (FrameId c = FrameGetRelation(frameId, FRAME_RELATION_CHILD_FIRST, 0); c;
             c = FrameGetRelation(frameId, FRAME_RELATION_CHILD_NEXT, c)) {
            if (!IsEffectCode(FrameGetChildCode(c)))
                continue;
            FrameSetRect(c, tall ? Vec2{line, run} : Vec2{run, line}, Vec2{cell, cell});
            run += runStep;
            // One line of room: the icons run on past the edge.
            if (lines < 2 || ++inLine < perLine)
                continue;
            inLine = 0;
            run = runStart;
            line += lineStep;
        }
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        const float w = measure->width, h = measure->height;
        // With the fill style the monitor takes whatever it is offered and the number of icons
        // does not matter.
        if (Styles() & GM_EFFECT_STYLE_FILL) {
            *measure->result = Vec2{w, h};
            Answer(0);
            return;
        }
        const float cell = Cell(w, h);
        unsigned    n = 0;
        for (FrameId c = FrameGetRelation(frameId, FRAME_RELATION_CHILD_FIRST, 0); c;
             c = FrameGetRelation(frameId, FRAME_RELATION_CHILD_NEXT, c))
            n += IsEffectCode(FrameGetChildCode(c));
        const bool     wide = w >= h;
        const float    major = wide ? w : h, minor = wide ? h : w;
        // A side below one cell still holds one line.
        unsigned       across = (unsigned)floorf(minor / cell);
        if (!across)
            across = 1;
        const unsigned along = (unsigned)floorf(major / cell);
        // The short side is filled first, then as many lines as needed, rounded up. For 5 icons in
        // 200 by 64 with cells of 32, across is 2 and the long side is (5 + 1) / 2 = 3 cells, so
        // the answer is 96 by 64.
        const float    minorExtent = (float)(n < across ? n : across) * cell;
        const float    majorExtent = along < 2 ? cell : (float)((n + across - 1) / across) * cell;
        *measure->result = wide ? Vec2{majorExtent, minorExtent} : Vec2{minorExtent, majorExtent};
        Answer(0);
    }

private:
    float Cell(float w, float h) const {
        float cell = fminf(w, h);
        // Written as a negated comparison so that a NaN also falls back to m_maxSize.
        if (!(cell <= m_maxSize))
            cell = m_maxSize;
        return cell < 1 ? 1 : cell;
    }
    void SetAgent(AgentId agent) {
        if (agent == m_agent)
            return;
        // Takes the first child anew each round because the previous one no longer exists. The old
        // agent's icons must all go before the new agent is set, as their codes would block new
        // icons of the same skill.
        for (FrameId c; (c = FrameGetRelation(frameId, FRAME_RELATION_CHILD_FIRST, 0)) != 0;)
            FrameDestroy(c);
        m_agent = agent;
        if (!agent)
            return;
        unsigned cursor = 0;
        // The style splits the work: an upkeep monitor lists only what the agent maintains on
        // others, any other monitor only what rests on the agent. The order of creation does not
        // fix the order on screen; Activate sorts by group.
        if (Styles() & GM_EFFECT_STYLE_UPKEEP) {
            while (const CharBuffSource* buff = CharCliBuffEnumSource(agent, &cursor))
                AddUpkeep(*buff);
            return;
        }
        AddCounter();
        AddMorale();
        while (const CharBuffTarget* buff = CharCliBuffEnumTarget(agent, &cursor))
            AddEffect(*buff);
    }
    void AddCounter() {
        if (CharCliAgentGetEffectDisplay(m_agent) && !FrameGetChild(frameId, GM_EFFECT_CHILD_COUNTER))
            CreateIcon(GM_EFFECT_CHILD_COUNTER, GmEffectCounterProc, m_agent);
    }
    void AddMorale() {
        const int32_t morale = CharCliMoraleGet(m_agent);
        // The same neutral values as in Pseudo::Update, so no icon is made that would at once ask
        // to be removed.
        if (morale != 100 && morale != 0 && !FrameGetChild(frameId, GM_EFFECT_CHILD_MORALE))
            CreateIcon(GM_EFFECT_CHILD_MORALE, GmEffectMoraleProc, m_agent);
    }
    void AddEffect(const CharBuffTarget& buff) {
        // The objective comes in as an effect with a special skill id. It gets its own code and
        // icon and must be caught before the skill check and the table lookups that follow from a
        // skill code.
        if (buff.skill == GM_EFFECT_OBJECTIVE_SKILL) {
            if (!FrameGetChild(frameId, GM_EFFECT_CHILD_OBJECTIVE))
                CreateIcon(GM_EFFECT_CHILD_OBJECTIVE, GmEffectObjectiveProc, m_agent);
            return;
        }
        // The server's skill id names a row of the table or nothing.
        if (!buff.skill || buff.skill >= CONST_SKILLS) {
            LogMsg(LOG_WARNING, "Effects: skill %u of buff %u on agent %u is not a skill; dropped", buff.skill,
                   buff.buffId, m_agent);
            return;
        }
        // The code is derived from the skill, so there is at most one icon a skill, and
        // GmEffectSortGroup can get the skill back by subtraction.
        const int32_t code = GM_EFFECT_CHILD_SKILL_FIRST + (int32_t)buff.skill;
        if (FrameGetChild(frameId, code))
            return;
        const SkillEffectCreate create = {m_agent, buff.skill};
        if (const FrameId icon = CreateIcon(code, GmEffectSkillProc, (uintptr_t)&create))
            FrameSendMsg(icon, GM_EFFECT_ICON_MSG_ADD, &buff, nullptr);
    }
    void AddUpkeep(const CharBuffSource& buff) {
        // The id is checked while still unsigned and before the cast, so the sum stays below
        // GM_EFFECT_CHILD_TERM and cannot overflow. A buff id of 0 is refused too.
        if (!buff.buffId || buff.buffId >= (uint32_t)(GM_EFFECT_CHILD_TERM - GM_EFFECT_CHILD_UPKEEP_FIRST) ||
            buff.skill >= CONST_SKILLS) {
            LogMsg(LOG_WARNING, "Effects: upkeep %u of skill %u by agent %u cannot be shown; dropped", buff.buffId,
                   buff.skill, m_agent);
            return;
        }
        const int32_t code = GM_EFFECT_CHILD_UPKEEP_FIRST + (int32_t)buff.buffId;
        if (FrameGetChild(frameId, code)) {
            LogMsg(LOG_WARNING, "Effects: upkeep %u is shown already", buff.buffId);
            return;
        }
        const UpkeepCreate create = {m_agent, buff};
        CreateIcon(code, GmEffectUpkeepProc, (uintptr_t)&create);
    }
    FrameId CreateIcon(int32_t code, FrameProc proc, uintptr_t param) {
        ASSERT_TEXT(!FrameGetChild(frameId, code), "!FrameGetChild(ThisFrame(), effectCode)");
        const uint32_t style = (Styles() & GM_EFFECT_STYLE_SMALL) ? ICON_STYLE_SMALL : ICON_STYLE;
        m_goneWhileCreating = false;
        const FrameId outer = m_creating;
        m_creating = FrameCreate(frameId, style, code, proc, param, nullptr);
        const FrameId icon = m_creating;
        m_creating = outer;
        if (!icon)
            return 0;
        if (m_goneWhileCreating) {
            FrameDestroy(icon);
            return 0;
        }
        FrameSetDepthLayer(icon, m_depth++);
        FrameSendMsg(icon, GM_EFFECT_ICON_MSG_QUADRANT, (const void*)(uintptr_t)m_quadrant, nullptr);
        // Marked as unsorted and moved to the end first, so that Activate treats the icon as new,
        // gives it a group and flies it even if it is already in its place.
        FrameSetUserData(icon, GROUP_UNSORTED);
        FrameMoveSibling(icon, 1, 0);
        Activate(icon, code);
        // Hands the icon back only if it is still the child under this code, since AddEffect goes
        // on to send it a message.
        return FrameGetChild(frameId, code) == icon ? icon : 0;
    }
    // Sorts the icon into its group and flies it when it is new or moved.
    void Activate(FrameId icon, int32_t code) {
        uint32_t   group = FrameGetUserData(icon);
        const bool first = group == GROUP_UNSORTED;
        if (first) {
            group = GmEffectSortGroup(code);
            FrameSetUserData(icon, group);
        }
        FrameId insert = 0;
        for (FrameId c = FrameGetRelation(frameId, FRAME_RELATION_CHILD_FIRST, 0); c;
             c = FrameGetRelation(frameId, FRAME_RELATION_CHILD_NEXT, c)) {
            // Finds the first icon of a higher group, so the icon goes to the end of its own
            // group. If there is none, insert stays 0, which stands for the end of the row.
            if (c != icon && IsEffectCode(FrameGetChildCode(c)) && (int32_t)FrameGetUserData(c) > (int32_t)group) {
                insert = c;
                break;
            }
        }
        // With A and B in group 4 and C in group 9, a change of A finds C, while B follows A, so
        // the order becomes B, A, C and A flies. A change of C finds nothing behind it and
        // returns, as it is not new.
        if (FrameGetRelation(frameId, FRAME_RELATION_CHILD_NEXT, icon) != insert) {
            FrameMoveSibling(icon, 1, insert);
            FrameInvalidateLayout(frameId);
        } else if (!first) {
            return;
        }
        FrameSendMsg(icon, GM_EFFECT_ICON_MSG_FLY, nullptr, nullptr);
        // The counter only rises, so the icon that flew last lies above its neighbours.
        FrameSetDepthLayer(icon, m_depth++);
    }

    AgentId  m_agent = 0;
    float    m_maxSize = GM_EFFECT_MAX_SIZE_DEFAULT;
    int32_t  m_depth = 0;
    uint32_t m_quadrant = 0;
    FrameId  m_creating = 0;
    bool     m_goneWhileCreating = false;
};

}  // namespace

uint32_t GmEffectSortGroup(int32_t code) {
    static const uint8_t BY_TYPE[30] = {14, 13, 13, 9, 5, 7, 12, 13, 4,  13, 8,  13, 11, 13, 13,
                                        13, 13, 13, 13, 10, 13, 13, 6, 13, 13, 13, 13, 13, 13, 13};
    switch (code) {
    case GM_EFFECT_CHILD_OBJECTIVE: return 0;
    case GM_EFFECT_CHILD_COUNTER: return 2;
    case GM_EFFECT_CHILD_MORALE: return 1;
    }
    if (code >= GM_EFFECT_CHILD_UPKEEP_FIRST && code < GM_EFFECT_CHILD_TERM)
        return 3;
    if (code < GM_EFFECT_CHILD_SKILL_FIRST || code >= GM_EFFECT_CHILD_UPKEEP_FIRST) {
        ASSERT_TEXT(false, "effectCode in range");
        return GROUP_UNSORTED;
    }
    const uint32_t skill = (uint32_t)(code - GM_EFFECT_CHILD_SKILL_FIRST);
    // A skill outside the table counts as type 0, which takes the warning path below; the range
    // test there also keeps the index within BY_TYPE.
    const uint32_t type = skill < CONST_SKILLS ? ConstSkillGet(skill)->type : 0;
    if (type == 0 || type >= 30) {
        LogMsg(LOG_WARNING,
               "GmEffect::ActivateEffect() ERROR: Skill type %u could not be assigned to a sort group. (Skill: %u)",
               type, skill);
        return GROUP_UNSORTED;
    }
    return BY_TYPE[type];
}

void GmEffectTipPlacement(uint32_t q, uint32_t* anchor, uint32_t* align) {
    const bool right = q & GM_EFFECT_QUADRANT_RIGHT, lower = q & GM_EFFECT_QUADRANT_LOWER;
    *anchor = (right ? 2u : 4u) + (lower ? 8u : 1u);
    // Anchor and align differ in one pair of bits. A tall monitor swaps the right and left bits, a
    // wide one the 1 and 8: for right and lower the anchor is 10, and align is 12 when tall and 3
    // when wide.
    if (q & GM_EFFECT_QUADRANT_TALL)
        *align = (right ? 4u : 2u) + (lower ? 8u : 1u);
    else
        *align = (right ? 2u : 4u) + (lower ? 1u : 8u);
}

GmEffectMissionState GmEffectGetMissionState() {
    GmEffectMissionState state = {false, false, false};
    const uint32_t map = MissionCliGetMapId();
    // Checked before the row is fetched; an id outside the table leaves all three flags false, and
    // so does a map of another type.
    if (map >= CONST_MAPS)
        return state;
    const MissionClientData* row = ConstMissionGetClientData(map);
    if (!row || (row->mapType != 5 && row->mapType != 6))
        return state;
    state.canBeCompleted = true;
    // Kind 0 reads the alternative completion value and the four medal kinds the ordinary one; in
    // both, 3 means complete. Another kind is logged and stays completable but not complete, which
    // ObjectiveTipText shows with the open text.
    switch (row->regionKind) {
    case 0: state.isComplete = CharCliMissionGetCompletionAlt(map) == 3; break;
    case 2:
    case 4:
    case 5:
    case 6:
        state.usesMedals = true;
        state.isComplete = CharCliMissionGetCompletion(map) == 3;
        break;
    default:
        LogMsg(LOG_WARNING, "Effects: map %u of mission kind %u has no completion rule", map, row->regionKind);
        break;
    }
    return state;
}

int32_t GmEffectProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Monitor>(hdr, payload, reply);
}
// This proc and the four below are what CreateIcon hands to FrameCreate. The creation parameter
// must fit the class behind each: a SkillEffectCreate here, an UpkeepCreate for upkeeps, and the
// bare agent id for the other three.
int32_t GmEffectSkillProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<SkillEffect>(hdr, payload, reply);
}
int32_t GmEffectUpkeepProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Upkeep>(hdr, payload, reply);
}
int32_t GmEffectObjectiveProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Objective>(hdr, payload, reply);
}
int32_t GmEffectCounterProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Counter>(hdr, payload, reply);
}
int32_t GmEffectMoraleProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Morale>(hdr, payload, reply);
}
