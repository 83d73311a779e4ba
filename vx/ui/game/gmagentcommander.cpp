/*
 * Runs a window that shows one agent and gives it orders: three mode buttons, a target button, a
 * doll, a skill bar, health and energy, and two rows of effects hung below. The window's owner
 * sends it an agent id, and SetAgent hands that on to the children, each of which then works by
 * itself. The two button classes keep only the id and their tip, and read the hero's mode, target
 * and bundle from the character client whenever they paint or act. Clicks send requests to that
 * client; UI messages about the agent bring the redraw. The free functions at the end hold the
 * tip, painting and placing work that buttons and window share.
 */
#include "vx/ui/game/gmagentcommander.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/agentview/avchar.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/mission/mscli.h"
#include "vx/ui/game/gmagentdoll.h"
#include "vx/ui/game/gmherocommander.h"
#include "vx/ui/game/hud/gmagentstatus.h"
#include "vx/ui/game/hud/gmeffect.h"
#include "vx/ui/game/hud/gmposse.h"
#include "vx/ui/game/hud/gmskbar.h"
#include "vx/ui/game/party/ptbuttonart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uitip.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>
#include <wchar.h>

// The code below reaches these four functions through this table, by L() or LinksGet, and does not
// call them directly.
template <> const GmCommanderLinks TLinks<GmCommanderLinks>::program = {
    .avValidate = AvValidate,
    .avGetType = AvGetType,
    .avCharGetAllegiance = AvCharGetAllegiance,
    .avSelectGetTarget = AvSelectGetTarget,
};

namespace gmagentcommander {

const GmCommanderLinks& L() { return LinksGet<GmCommanderLinks>(); }

constexpr uint32_t BUTTON_STYLE = 0x100;
constexpr uint32_t DOLL_STYLE = AGENT_DOLL_STYLE_PANEL;
constexpr uint32_t EFFECTS_STYLE = 0x4100, EFFECTS2_STYLE = 0x6100;
constexpr uint32_t SKILLS_STYLE_GAME = 0x14100, SKILLS_STYLE_OUTPOST = 0x16100;
constexpr uint32_t ENERGY_STYLE = 0x100 | AGENT_STATUS_STYLE_SHOW_VALUES | AGENT_STATUS_STYLE_SHOW_ENERGY;
constexpr uint32_t HEALTH_STYLE = 0x100 | AGENT_STATUS_STYLE_SHOW_VALUES | AGENT_STATUS_STYLE_SHOW_HEALTH;
constexpr uint32_t ALLEGIANCE_ALLY_TARGET = 2, ALLEGIANCE_FOE = 3;
// Indexed by mode, so the order has to follow the mode numbers.
constexpr uint32_t MODE_TIPS[GM_COMMANDER_AI_MODES] = {44156, 44157, 44158};
constexpr uint32_t PAINT_CONTENT = 0x1;
// A layer's number, not a mask: painting tests bit 1 << 5. PAINT_CONTENT above is already a mask.
constexpr unsigned HIGHLIGHT_LAYER = 5;
constexpr float    BUTTON_SIDE = 32, MIN_WIDTH = 300, MIN_DOLL = 44, DOLL_GAP = 3;
constexpr float    EFFECTS_ROW_MAX = 26, EFFECTS_GAP_FIRST = 9, EFFECTS_GAP = 3;
constexpr GmDollInteraction DOLL_SETUP = {0, 0, 14};
constexpr GmAgentDollZoom   DOLL_ZOOM = {3, 1};

// Cells of 32 by 32 make 4 by 2 images, two to a mode: plain, then chosen. The three modes use
// images 0 to 5.
const PtButtonArt MODE_ART = {GM_COMMANDER_ART_MODES, {128, 64}, 8};
const PtButtonArt TARGET_ART = {GM_COMMANDER_ART_TARGET, {128, 32}, 4};

// The value travels in the pointer itself, for messages whose receiver does not dereference the
// payload. A missing child is passed over.
void SendValue(FrameId parent, int32_t code, uint32_t msgId, uint32_t value) {
    if (const FrameId child = FrameGetChild(parent, code))
        FrameSendMsg(child, msgId, (const void*)(uintptr_t)value, nullptr);
}

// The commanded agent's own name (coded), text 704 without one.
const wchar_t* OwnName(AgentId agent) {
    const wchar_t* name = CharCliAgentGetName(agent);
    return name ? name : TextEncode(GM_COMMANDER_TEXT_UNNAMED);
}

// ---- the mode button ----

class ModeButton : public UiCtlBase {
public:
    static void OnClassInit() { s_art.Create(MODE_ART, {32, 32}); }
    static void OnClassTerm() { s_art.Release(); }

    void OnCreate(const FrameMsgCreate*) override { UiMsgSubscribe<UI_MSG_HERO_AI_MODE_CHANGED>(frameId); }

    // The window sends the mode once at creation and the agent whenever it changes; either may
    // arrive first, since each is stored apart and painting copes with an agent of 0.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        const uint32_t value = (uint32_t)(uintptr_t)payload;
        if (msgId == GM_COMMANDER_MSG_SET_AGENT) {
            m_agent = value;
        } else if (msgId == GM_COMMANDER_MSG_SET_MODE) {
            // A mode out of range is refused before it can index MODE_TIPS, and the message stays
            // unanswered.
            if (!ALWAYS_TEXT(value < GM_COMMANDER_AI_MODES, "aiMode < CHAR_AI_MODES"))
                return 0;
            m_mode = value;
            // The tip depends on the mode alone, so it is not renewed when the agent changes.
            GmCommanderSetTip(frameId, TextEncode(MODE_TIPS[m_mode]), &m_tip);
        } else {
            return 0;
        }
        FrameClearContent(frameId);
        *answered = true;
        return 0;
    }

    // Nothing is copied from the payload. Clearing the content is enough, because OnPaint asks for
    // the hero's mode again.
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const CharHeroActive* hero = UiMsgPayload<UI_MSG_HERO_AI_MODE_CHANGED>(msgId, payload))
            if (m_agent && hero->agent == m_agent)
                FrameClearContent(frameId);
        return 0;
    }

    void OnPaint(const void* payload) override {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        if (!p)
            return;
        const CharHeroActive* hero = m_agent ? CharCliHeroGetByAgent(m_agent) : nullptr;
        // The reported mode goes through GmCommanderShownMode first, so a hero with an unknown
        // mode shows button 0 as chosen. An agent that is no hero has no button chosen.
        const bool chosen = hero && GmCommanderShownMode(hero->aiMode, m_agent) == m_mode;
        // Two images to a mode: mode 2 is image 4, or 5 when chosen.
        GmCommanderPaintButton(frameId, *p, s_art.buttons, s_art.highlight, 2 * m_mode + (chosen ? 1 : 0));
        Answer(0);
    }

    // The highlight is drawn only while the mouse is over the button, so entering and leaving both
    // need a repaint.
    void OnHover(const void*) override { FrameClearContent(frameId); }

    // Only sends the request. The chosen image moves when UI_MSG_HERO_AI_MODE_CHANGED arrives, so
    // the buttons show the mode the client holds and not the one clicked.
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        // A henchman or any other agent has no mode to set.
        if (mouse && mouse->button == 0 && m_agent && CharCliHeroGetByAgent(m_agent))
            CharCliAgentAiModeSet(m_agent, m_mode);
    }

    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result)
            *measure->result = {BUTTON_SIDE, BUTTON_SIDE};
        Answer(0);
    }

private:
    static inline PtButtonArt::Lists s_art;
    AgentId         m_agent = 0;
    uint32_t        m_mode = 0;
    TArray<wchar_t> m_tip;
};

// ---- the target button ----

class TargetButton : public UiCtlBase {
public:
    static void OnClassInit() { s_art.Create(TARGET_ART, {32, 32}); }
    static void OnClassTerm() { s_art.Release(); }

    // Each of these messages can change something that Enabled, Image or UpdateTip reads. The
    // closing Update runs with no agent yet and leaves the button disabled and without a tip.
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        UiMsgSubscribe<UI_MSG_SELECTION_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_AGENT_EQUIPMENT_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_AGENT_BUNDLE_DROPPED>(id);
        UiMsgSubscribe<UI_MSG_HERO_TARGET_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_AGENT_ADDED>(id);
        Update();
    }

    // The two GET messages let other code read the button's image and its coded tip; they write
    // through reply and go unanswered when it is null.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (msgId == GM_COMMANDER_MSG_SET_AGENT) {
            m_agent = (AgentId)(uintptr_t)payload;
            Update();
        } else if (msgId == GM_COMMANDER_MSG_GET_IMAGE && reply) {
            *(uint32_t*)reply = Image();
        } else if (msgId == GM_COMMANDER_MSG_GET_TIP && reply) {
            ((TArray<wchar_t>*)reply)->Assign(m_tip.Ptr(), m_tip.Count());
        } else {
            return 0;
        }
        *answered = true;
        return 0;
    }

    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        // The cases below read the agent through the payload, so a null one has to be turned away
        // first.
        if (!payload)
            return 0;
        switch (msgId) {
        // The player's selection decides whether there is something to attack, so it bears on the
        // enabling, the image and the tip.
        case UI_MSG_SELECTION_CHANGED: Update(); break;
        case UI_MSG_AGENT_EQUIPMENT_CHANGED:
            if (((const UiMsgAgentEquipment*)payload)->agent == m_agent)
                Update();
            break;
        case UI_MSG_AGENT_BUNDLE_DROPPED:
            if (((const UiMsgAgent*)payload)->agent == m_agent)
                Update();
            break;
        case UI_MSG_HERO_TARGET_CHANGED:
            if (m_agent && ((const CharHeroActive*)payload)->agent == m_agent)
                Update();
            break;
        // The tip alone is renewed: enabling and image depend on the hero's target id, which does
        // not change when that agent appears.
        case UI_MSG_AGENT_ADDED:
            // The hero's target came into view: its name can be told now.
            if (const CharHeroActive* hero = Hero(); hero && hero->target == ((const UiMsgAgent*)payload)->agent)
                UpdateTip();
            break;
        }
        return 0;
    }

    void OnPaint(const void* payload) override {
        if (const FramePaintParam* p = (const FramePaintParam*)payload)
            GmCommanderPaintButton(frameId, *p, s_art.buttons, s_art.highlight, Image());
        Answer(0);
    }

    void OnHover(const void*) override { FrameClearContent(frameId); }

    // Tests the bundle first, then the target, in the same order as Image and UpdateTip, so that a
    // click does what the button shows. The three have to be changed together.
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (!mouse || mouse->button != 0 || !m_agent || !Enabled())
            return;
        if (CharCliAgentGetBundle(m_agent)) {
            // The player's own agent drops its bundle directly; another agent has to be told to.
            if (m_agent == CharCliAgentGetControlled())
                CharCliBundleDrop();
            else
                CharCliAgentCommand21(m_agent);
        } else if (const CharHeroActive* hero = Hero()) {
            // Works as a switch: a target that is set is cleared with 0, otherwise the selection
            // is sent. Enabled has already made sure that the selection can be attacked in the
            // second case, as there is neither bundle nor target then.
            CharCliAgentTargetSet(m_agent, hero->target ? 0 : L().avSelectGetTarget());
        }
        FrameClearContent(frameId);
    }

    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result)
            *measure->result = {BUTTON_SIDE, BUTTON_SIDE};
        Answer(0);
    }

private:
    // Null for no agent and also for an agent that is not a hero, so one test covers both.
    const CharHeroActive* Hero() const { return m_agent ? CharCliHeroGetByAgent(m_agent) : nullptr; }

    // Needs the game map, a hero and something to do: a bundle to drop, a target to clear or a
    // selection to attack.
    bool Enabled() const {
        const CharHeroActive* hero = Hero();
        return MissionCliGetMap() == MISSION_MAP_GAME && hero &&
               (CharCliAgentGetBundle(m_agent) || hero->target || GmCommanderIsAttackable(L().avSelectGetTarget()));
    }

    // Enabled is asked first, so the NONE image means that no target is set yet but the selection
    // could become one.
    uint32_t Image() const {
        if (!Enabled())
            return GM_COMMANDER_TARGET_IMAGE_DISABLED;
        if (CharCliAgentGetBundle(m_agent))
            return GM_COMMANDER_TARGET_IMAGE_BUNDLE;
        const CharHeroActive* hero = Hero();
        return hero && hero->target ? GM_COMMANDER_TARGET_IMAGE_SET : GM_COMMANDER_TARGET_IMAGE_NONE;
    }

    // Has to follow each change of m_agent, because all three steps read it.
    void Update() {
        FrameEnable(frameId, Enabled() ? 1 : 0);
        UpdateTip();
        FrameClearContent(frameId);
    }

    // The bundle is looked at before the map, so an agent carrying one gets the bundle tip outside
    // the game map too, although the button is disabled there.
    void UpdateTip() {
        const FrameId         id = frameId;
        const CharHeroActive* hero = Hero();
        if (!hero) {
            // Takes the old tip away, so the previous agent's text does not linger after a change
            // to an agent that is no hero.
            GmCommanderSetTip(id, nullptr, &m_tip);
            return;
        }
        const wchar_t* name = OwnName(m_agent);
        const wchar_t* tip = nullptr;
        if (const uint32_t bundle = CharCliAgentGetBundle(m_agent)) {
            const wchar_t* item = ItemCliGetName(bundle, 0, 1);
            tip = TextEncodeParams(GM_COMMANDER_TEXT_BUNDLE, TEXT_PARAM_CODED1, name, TEXT_PARAM_CODED1 + 1,
                                   item ? item : TextEncode(GM_COMMANDER_TEXT_UNNAMED), 0);
        } else if (MissionCliGetMap() != MISSION_MAP_GAME) {
            tip = TextEncodeParams(GM_COMMANDER_TEXT_OUTPOST, TEXT_PARAM_CODED1, name, 0);
        } else if (hero->target) {
            tip = TextEncodeParams(GM_COMMANDER_TEXT_CALL_BACK, TEXT_PARAM_CODED1, name, TEXT_PARAM_CODED1 + 1,
                                   GmCommanderTargetName(hero->target), 0);
        } else if (const AgentId target = L().avSelectGetTarget(); GmCommanderIsAttackable(target)) {
            tip = TextEncodeParams(GM_COMMANDER_TEXT_ATTACK, TEXT_PARAM_CODED1, name, TEXT_PARAM_CODED1 + 1,
                                   GmCommanderTargetName(target), 0);
        } else {
            tip = TextEncodeParams(GM_COMMANDER_TEXT_NO_TARGET, TEXT_PARAM_CODED1, name, 0);
        }
        GmCommanderSetTip(id, tip, &m_tip);
    }

    static inline PtButtonArt::Lists s_art;
    AgentId         m_agent = 0;
    TArray<wchar_t> m_tip;
};

// ---- the window ----

struct Child {
    int32_t   code;
    FrameProc proc;
    uint32_t  style;
};

// Shows one agent at a time; m_agent is 0 until the first SET_AGENT message. OPENED is broadcast
// for an agent when it is taken on and CLOSED when it is given up or the window goes.
class AgentCommander : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId  id = frameId;
        // Chosen once, at creation; a window that is already open keeps its style.
        const uint32_t skills = MissionCliGetMap() != MISSION_MAP_OUTPOST ? SKILLS_STYLE_GAME : SKILLS_STYLE_OUTPOST;
        const Child    children[] = {
            {GM_AGENT_COMMANDER_CHILD_MODE0, GmAgentCommanderModeButtonProc, BUTTON_STYLE},
            {GM_AGENT_COMMANDER_CHILD_MODE0 + 1, GmAgentCommanderModeButtonProc, BUTTON_STYLE},
            {GM_AGENT_COMMANDER_CHILD_MODE0 + 2, GmAgentCommanderModeButtonProc, BUTTON_STYLE},
            {GM_AGENT_COMMANDER_CHILD_DOLL, GmAgentDollProc, DOLL_STYLE},
            {GM_AGENT_COMMANDER_CHILD_EFFECTS, GmEffectProc, EFFECTS_STYLE},
            {GM_AGENT_COMMANDER_CHILD_SKILLS, GmSkillBarProc, skills},
            {GM_AGENT_COMMANDER_CHILD_ENERGY, GmAgentStatusProc, ENERGY_STYLE},
            {GM_AGENT_COMMANDER_CHILD_HEALTH, GmAgentStatusProc, HEALTH_STYLE},
            {GM_AGENT_COMMANDER_CHILD_TARGET, GmAgentCommanderTargetButtonProc, BUTTON_STYLE},
            {GM_AGENT_COMMANDER_CHILD_EFFECTS2, GmEffectProc, EFFECTS2_STYLE},
        };
        for (const Child& c : children)
            FrameCreate(id, c.style, c.code, c.proc, 0, nullptr);
        // The mode children have consecutive codes from MODE0 on. This loop and the one in Place
        // rely on that.
        for (uint32_t mode = 0; mode < GM_COMMANDER_AI_MODES; ++mode)
            SendValue(id, GM_AGENT_COMMANDER_CHILD_MODE0 + (int32_t)mode, GM_COMMANDER_MSG_SET_MODE, mode);
        if (const FrameId doll = FrameGetChild(id, GM_AGENT_COMMANDER_CHILD_DOLL))
            FrameSendMsg(doll, AGENT_DOLL_MSG_SET_INTERACTION, &DOLL_SETUP, nullptr);
        UiMsgSubscribe<UI_MSG_AGENT_MODE_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_AGENT_INFO_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_AGENT_NAME_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_AGENT_REMOVED>(id);
        UiMsgSubscribe<UI_MSG_HERO_COMMANDER_QUERY_OPEN>(id);
        UiMsgSubscribe<UI_MSG_HERO_COMMANDER_INDEX_CHANGED>(id);
        // Comes last, so that an owner who answers by sending the agent finds the children created
        // and the subscriptions made.
        FrameNotify(id, GM_AGENT_COMMANDER_NOTIFY_CREATED, 0, 0);
    }

    // However the window goes, the hero entry's button hears it.
    void OnDestroy() override {
        if (m_agent)
            UiMsgBroadcast<UI_MSG_HERO_COMMANDER_CLOSED>({m_agent});
        // Without an agent, OnUiMsg ignores whatever still arrives.
        m_agent = 0;
    }

    // The window does not decide for itself: the owner gets the refusal pointer and may write to
    // it.
    void OnQueryClose(uint32_t* refusal) override {
        FrameNotify(frameId, GM_AGENT_COMMANDER_NOTIFY_CLOSE, (uintptr_t)refusal, 0);
    }

    // Here the payload points at the agent id, unlike the buttons' SET_AGENT, which carries the id
    // in the pointer. A null payload is answered but changes nothing.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != GM_AGENT_COMMANDER_MSG_SET_AGENT)
            return 0;
        *answered = true;
        if (payload)
            SetAgent(*(const uint32_t*)payload);
        return 0;
    }

    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool*) override {
        if (!payload || !m_agent)
            return 0;
        // Every payload here begins with the agent.
        const AgentId agent = *(const uint32_t*)payload;
        switch (msgId) {
        case UI_MSG_HERO_COMMANDER_QUERY_OPEN:
            // Only the window showing that agent writes the reply; the others leave it as it is,
            // so one message can ask all open windows.
            if (agent == m_agent && reply)
                *(uint32_t*)reply = 1;
            break;
        case UI_MSG_AGENT_MODE_CHANGED:
        case UI_MSG_AGENT_INFO_CHANGED:
        case UI_MSG_AGENT_NAME_CHANGED:
        case UI_MSG_HERO_COMMANDER_INDEX_CHANGED:
            if (agent == m_agent)
                UpdateTitle();
            break;
        case UI_MSG_AGENT_REMOVED:
            // Freed once this handler returns; nothing is sent to it after.
            if (agent == m_agent)
                FrameDestroy(frameId);
            break;
        }
        return 0;
    }

    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout)
            Place(layout->width, layout->height);
        Answer(0);
    }

    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        // With a skill bar no higher than the 32 of the target button, the least height is 32 + 3
        // + 44 = 79.
        const float width = fmaxf(measure->width, MIN_WIDTH);
        *measure->result = {width, BottomRow(width).y + DOLL_GAP + MIN_DOLL};
        Answer(0);
    }

private:
    void SetAgent(AgentId agent) {
        // Sending the same agent again must not repeat the CLOSED and OPENED broadcasts.
        if (agent == m_agent)
            return;
        const FrameId id = frameId;
        if (m_agent)
            UiMsgBroadcast<UI_MSG_HERO_COMMANDER_CLOSED>({m_agent});
        // Set after the old agent's CLOSED and before UpdateTitle, which reads it.
        m_agent = agent;
        UpdateTitle();
        const int32_t codes[] = {GM_AGENT_COMMANDER_CHILD_EFFECTS, GM_AGENT_COMMANDER_CHILD_ENERGY,
                                 GM_AGENT_COMMANDER_CHILD_HEALTH,  GM_AGENT_COMMANDER_CHILD_EFFECTS2,
                                 GM_AGENT_COMMANDER_CHILD_TARGET,  GM_AGENT_COMMANDER_CHILD_MODE0,
                                 GM_AGENT_COMMANDER_CHILD_MODE0 + 1, GM_AGENT_COMMANDER_CHILD_MODE0 + 2};
        for (int32_t code : codes)
            SendValue(id, code, GM_COMMANDER_MSG_SET_AGENT, agent);
        // The skill bar has its own message for this, so it is not in the list above.
        SendValue(id, GM_AGENT_COMMANDER_CHILD_SKILLS, GM_SKILL_BAR_MSG_SET_AGENT, agent);
        if (const FrameId doll = FrameGetChild(id, GM_AGENT_COMMANDER_CHILD_DOLL)) {
            // The doll takes the address of the id, not the id itself, and that address is a
            // local's: it is good only during the call.
            FrameSendMsg(doll, AGENT_DOLL_MSG_SET_AGENT, &agent, nullptr);
            FrameSendMsg(doll, AGENT_DOLL_MSG_SET_ZOOM, &DOLL_ZOOM, nullptr);
        }
        // Sent when all children have the new agent, so a listener that looks at the window finds
        // it complete.
        if (agent)
            UiMsgBroadcast<UI_MSG_HERO_COMMANDER_OPENED>({agent});
    }

    void UpdateTitle() {
        if (!m_agent)
            return;
        const wchar_t* profession = GmAgentGetProfessionText(m_agent, true);
        const wchar_t* name = OwnName(m_agent);
        const wchar_t* title = nullptr;
        if (const CharHeroActive* hero = CharCliHeroGetByAgent(m_agent)) {
            const GmCommanderSlot* record = GmContextGet() ? GmHeroCommanderFind(hero->hero) : nullptr;
            // The roster index counts from 0 and the title from 1, so index 0 is shown as 1. A
            // hero without a record or an index is titled with 0 and logged.
            uint32_t               place = 0;
            if (record && record->rosterIndex != GM_HERO_COMMANDER_NO_INDEX)
                place = record->rosterIndex + 1;
            else
                LogMsg(LOG_WARNING, "Agent commander: hero %u has no place among the heroes", hero->hero);
            title = TextEncodeParams(GM_AGENT_COMMANDER_TEXT_HERO, TEXT_PARAM_NUM1, place, TEXT_PARAM_CODED1,
                                     profession, TEXT_PARAM_CODED1 + 1, name, 0);
        } else {
            title = TextEncodeParams(GM_AGENT_COMMANDER_TEXT_OTHER, TEXT_PARAM_CODED1, profession,
                                     TEXT_PARAM_CODED1 + 1, name, 0);
        }
        FrameSetTitle(frameId, title);
    }

    // The bottom row: the target button, then the skill bar at its size;
    // its height is the larger of the two.
    Vec2 BottomRow(float width) const {
        // The bar is measured in the width beside the target button: 300 - 32 - 2 = 266 in the
        // narrowest window. Without a bar the row is 0 wide and 32 high.
        const FrameId bar = FrameGetChild(frameId, GM_AGENT_COMMANDER_CHILD_SKILLS);
        const Vec2    size = bar ? FrameMeasure(bar, {fmaxf(width - BUTTON_SIDE - 2, 0), 0}) : Vec2{0, 0};
        return {size.x, fmaxf(size.y, BUTTON_SIDE)};
    }

    void Place(float w, float h) {
        const FrameId id = frameId;
        // OnMeasure uses the same helper, so the row placed here is as high as the one it
        // reserved.
        const Vec2    row = BottomRow(w);
        const float   r = row.y;
        GmCommanderPlace(id, GM_AGENT_COMMANDER_CHILD_TARGET, 0, 0, BUTTON_SIDE, BUTTON_SIDE);
        GmCommanderPlace(id, GM_AGENT_COMMANDER_CHILD_SKILLS, BUTTON_SIDE + 2, 0, row.x, r);
        // Above the row, 3 in from the left: the doll, as high as what is left.
        const float top = r + DOLL_GAP, side = fmaxf(h - top, 0);
        // The doll is square. At the least height of 79 with a row of 32, top is 35 and side 44.
        GmCommanderPlace(id, GM_AGENT_COMMANDER_CHILD_DOLL, 3, top, side, side);
        // 2 off the bottom and the top: the mode buttons from the right.
        const float button = fmaxf(side - 4, 0);
        // Mode 0 is the leftmost. With w 300 and button 40 the three start at 180, 220 and 260.
        for (int32_t i = 0; i < 3; ++i)
            GmCommanderPlace(id, GM_AGENT_COMMANDER_CHILD_MODE0 + i, w - (float)(3 - i) * button, top + 2, button,
                             button);
        // Between them, 4 off the left and 2 off the right: health above energy.
        const float left = 3 + side + 4, barWidth = w - 3 * button - 2 - left, half = button / 2;
        // Heights count upward from the bottom, so the larger y puts health on top.
        GmCommanderPlace(id, GM_AGENT_COMMANDER_CHILD_HEALTH, left, top + 2 + half, barWidth, half);
        GmCommanderPlace(id, GM_AGENT_COMMANDER_CHILD_ENERGY, left, top + 2, barWidth, half);
        GmCommanderHangEffects(id, w, GM_AGENT_COMMANDER_CHILD_EFFECTS2, fminf(r, EFFECTS_ROW_MAX),
                               GM_AGENT_COMMANDER_CHILD_EFFECTS, r);
    }

    AgentId m_agent = 0;
};

}  // namespace gmagentcommander

// Maps a mode without a button to 0, so that exactly one mode button is chosen for a hero.
uint32_t GmCommanderShownMode(uint32_t mode, AgentId agent) {
    if (mode < GM_COMMANDER_AI_MODES)
        return mode;
    LogMsg(LOG_WARNING, "Commander: agent %u reports behaviour mode %u; shown as 0", agent, mode);
    return 0;
}

bool GmCommanderIsAttackable(AgentId target) {
    const GmCommanderLinks& l = LinksGet<GmCommanderLinks>();
    // The order matters: the id is validated before its type is asked, and the allegiance is asked
    // only of a character.
    if (!target || !l.avValidate(target) || l.avGetType(target) != AV_TYPE_CHAR)
        return false;
    const uint32_t allegiance = l.avCharGetAllegiance(target);
    return allegiance == gmagentcommander::ALLEGIANCE_ALLY_TARGET || allegiance == gmagentcommander::ALLEGIANCE_FOE;
}

// A target that is out of view, no character or nameless gets the unnamed text. That is why the
// target button renews its tip when its hero's target is added.
const wchar_t* GmCommanderTargetName(AgentId agent) {
    const GmCommanderLinks& l = LinksGet<GmCommanderLinks>();
    const bool     character = agent && l.avValidate(agent) && l.avGetType(agent) == AV_TYPE_CHAR;
    const wchar_t* name = character ? CharCliAgentGetName(agent) : nullptr;
    return name ? name : TextEncode(GM_COMMANDER_TEXT_UNNAMED);
}

void GmCommanderPlace(FrameId window, int32_t code, float x, float y, float width, float height) {
    if (const FrameId child = FrameGetChild(window, code))
        FrameSetRect(child, {x, y}, {fmaxf(width, 0), fmaxf(height, 0)});
}

// Stacks the rows downward from the window's bottom edge, at negative y. With heights 26 and 32
// the first row starts at -9 - 26 = -35 and the second at -35 - 3 - 32 = -70. A missing child
// takes no room.
void GmCommanderHangEffects(FrameId window, float width, int32_t first, float firstSize, int32_t second,
                            float secondSize) {
    float y = -gmagentcommander::EFFECTS_GAP_FIRST;
    const struct {
        int32_t code;
        float   size;
    } rows[] = {{first, firstSize}, {second, secondSize}};
    for (const auto& row : rows) {
        const FrameId effects = FrameGetChild(window, row.code);
        if (!effects)
            continue;
        // Sent before measuring, because the height asked for next has to reflect the limit.
        FrameSendMsg(effects, GM_EFFECT_MSG_SET_MAX_SIZE, &row.size, nullptr);
        const float height = FrameMeasure(effects, {width, 0}).y;
        y -= height;
        FrameSetRect(effects, {0, y}, {width, height});
        y -= gmagentcommander::EFFECTS_GAP;
    }
}

// Centres a 32 by 32 cell in the client area: in one of 40 by 40 it starts 4 in from each side.
// Content and highlight are separate layers, and each is added only when its own bit is asked for.
void GmCommanderPaintButton(FrameId button, const FramePaintParam& paint, HFrameImageList cells,
                            HFrameImageList highlight, uint32_t image) {
    constexpr float side = gmagentcommander::BUTTON_SIDE;
    const float     x = (paint.client.x0 + paint.client.x1 - side) / 2, y = (paint.client.y0 + paint.client.y1 - side) / 2;
    const FrameRectF cell = {x, y, x + side, y + side};
    if ((paint.layerFlags & gmagentcommander::PAINT_CONTENT) && cells)
        FrameAddImage(button, cell, cells, image, 0, nullptr);
    if ((paint.layerFlags & (1u << gmagentcommander::HIGHLIGHT_LAYER)) && FrameIsMouseOver(button) && highlight)
        FrameAddImage(button, cell, highlight, 0, gmagentcommander::HIGHLIGHT_LAYER, nullptr);
}

// Keeps a copy of the coded text beside setting it, which the target button hands out on GET_TIP.
// The text must not point into kept, as that is emptied first.
void GmCommanderSetTip(FrameId button, const wchar_t* coded, TArray<wchar_t>* kept) {
    kept->Clear();
    if (!coded) {
        FrameClearTip(button);
        return;
    }
    // The count includes the closing zero, so the kept text can be used as a string.
    kept->Assign(coded, (unsigned)wcslen(coded) + 1);
    UiTipSetText(button, 0, coded);
}

int32_t GmAgentCommanderProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<gmagentcommander::AgentCommander>(hdr, payload, reply);
}
int32_t GmAgentCommanderModeButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<gmagentcommander::ModeButton>(hdr, payload, reply);
}
int32_t GmAgentCommanderTargetButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<gmagentcommander::TargetButton>(hdr, payload, reply);
}
