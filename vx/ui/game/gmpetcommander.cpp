/*
 * Shows one pet in a small window with a doll, health, effects and three mode buttons, and turns
 * button presses into target and mode commands for that pet. The window holds the pet, its mode
 * and its target; the buttons keep only their own mode and tip, and ask the window for the rest by
 * notification. A press first tells the window the new target, then sends target and mode to the
 * character client. Pet messages coming back update the window's copy, which then tells the
 * buttons to refresh. The window must know its pet before it creates the buttons, since they ask
 * during their own creation.
 */
#include "vx/ui/game/gmpetcommander.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/agentview/avchar.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/ui/game/gmdoll.h"
#include "vx/ui/game/hud/gmagentstatus.h"
#include "vx/ui/game/hud/gmeffect.h"
#include "vx/ui/game/hud/gmposse.h"
#include "vx/ui/game/party/ptbuttonart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uitip.h"
#include "vx/uimsg/uimsg.h"

#include <initializer_list>
#include <math.h>

namespace gmpetcommander {

constexpr uint32_t BUTTON_STYLE = 0x100;
constexpr uint32_t DOLL_STYLE = AGENT_DOLL_STYLE_PANEL;
constexpr uint32_t EFFECTS_STYLE = 0x4100, EFFECTS2_STYLE = 0x6100;
constexpr uint32_t HEALTH_STYLE = 0x100 | AGENT_STATUS_STYLE_SHOW_VALUES | AGENT_STATUS_STYLE_SHOW_HEALTH;
constexpr uint32_t MODE_AGGRESSIVE = 0;
// Stands for no answer or no pet record; it lies outside the range of real modes, so it cannot
// match a button.
constexpr uint32_t MODE_UNKNOWN = 0xFFFFFFFF;
constexpr uint32_t AI_MODE_ICONS[GM_COMMANDER_AI_MODES] = {0, 1, 2};
constexpr uint32_t MODE_TIPS[GM_COMMANDER_AI_MODES] = {58774, 58775, 58776};
// The height less the inset gives the button side: 52 - 20 = 32.
constexpr float    BUTTON_SIDE = 32, BUTTON_INSET = 20, MIN_WIDTH = 160, HEIGHT = 52;
constexpr float    EFFECTS_SIZE = 26;
constexpr GmDollInteraction DOLL_SETUP = {0, 0, 14};
constexpr GmAgentDollZoom   DOLL_ZOOM = {3, 1};

const PtButtonArt MODE_ART = {GM_COMMANDER_ART_MODES, {128, 64}, 8};

// The pet's coded name for a tip: its character name, text 704 without one.
const wchar_t* PetName(AgentId pet) { return GmCommanderTargetName(pet); }

// ---- the mode button ----

class ModeButton : public UiCtlBase {
public:
    // One set of art serves all mode buttons, so it is made and released with the class, not with
    // each button.
    static void OnClassInit() { s_art.Create(MODE_ART, {32, 32}); }
    static void OnClassTerm() { s_art.Release(); }

    void OnCreate(const FrameMsgCreate* create) override {
        // Here the creation parameter is the mode number itself, not a pointer. A missing message
        // yields 3, which fails the range check below and falls back to mode 0.
        const uint32_t mode = create ? (uint32_t)create->createParam : GM_COMMANDER_AI_MODES;
        m_mode = ALWAYS_TEXT(mode < GM_COMMANDER_AI_MODES, "m_aiMode < CHAR_AI_MODES") ? mode : MODE_AGGRESSIVE;
        // Only the mode 0 button depends on what the player has selected, so the others do not
        // listen; the assertion in OnUiMsg relies on this.
        if (m_mode == MODE_AGGRESSIVE)
            UiMsgSubscribe<UI_MSG_SELECTION_CHANGED>(frameId);
        Update();
    }

    int32_t OnControlMsg(uint32_t msgId, const void*, void* reply, bool* answered) override {
        // A tip request without a reply array falls through to the last branch and is left
        // unanswered.
        if (msgId == GM_PET_MSG_PRESS)
            Press();
        else if (msgId == GM_PET_MSG_UPDATE)
            Update();
        else if (msgId == GM_COMMANDER_MSG_GET_TIP && reply)
            ((TArray<wchar_t>*)reply)->Assign(m_tip.Ptr(), m_tip.Count());
        else
            return 0;
        *answered = true;
        return 0;
    }

    int32_t OnUiMsg(uint32_t msgId, const void*, void*, bool*) override {
        if (msgId == UI_MSG_SELECTION_CHANGED && ALWAYS_TEXT(m_mode == MODE_AGGRESSIVE, "m_aiMode == CHAR_AI_MODE_AGGRESSIVE"))
            Update();
        return 0;
    }

    void OnPaint(const void* payload) override {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        if (!p)
            return;
        // The parameter 1 asks for the mode to show, which is 0 while the pet has a target,
        // whatever mode it was in before.
        const uint32_t shown = Ask(GM_PET_NOTIFY_GET_MODE, 1);
        const bool     chosen = shown != MODE_UNKNOWN && GmCommanderShownMode(shown, Ask(GM_PET_NOTIFY_GET_PET)) == m_mode;
        // Each mode has two neighbouring images, plain then chosen: mode 1 uses image 2, or 3 when
        // it is the current one.
        GmCommanderPaintButton(frameId, *p, s_art.buttons, s_art.highlight, 2 * AI_MODE_ICONS[m_mode] + (chosen ? 1 : 0));
        Answer(0);
    }

    void OnHover(const void*) override { FrameClearContent(frameId); }

    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (mouse && mouse->button == 0)
            Press();
    }

    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result)
            *measure->result = {BUTTON_SIDE, BUTTON_SIDE};
        Answer(0);
    }

    // The enabled state and tip follow the pet, its target and the player's.
    void Update() {
        const FrameId id = frameId;
        // Modes 1 and 2 have a fixed tip and their enabled state is not touched here; only mode 0
        // depends on targets.
        if (m_mode != MODE_AGGRESSIVE) {
            GmCommanderSetTip(id, TextEncode(MODE_TIPS[m_mode]), &m_tip);
            FrameClearContent(id);
            return;
        }
        const AgentId pet = Ask(GM_PET_NOTIFY_GET_PET);
        CharPetInfo   info = {};
        const bool    record = pet && CharCliPetGetInfo(pet, &info);
        const AgentId target = Ask(GM_PET_NOTIFY_GET_TARGET), selected = LinksGet<GmCommanderLinks>().avSelectGetTarget();
        // Needs a pet record and something to do: a target to be called back from, or an
        // attackable selection to be sent after.
        FrameEnable(id, record && (target || GmCommanderIsAttackable(selected)) ? 1 : 0);
        if (!pet) {
            // Without a pet the tip is removed, but a pet that merely lacks a record keeps the tip
            // it had.
            GmCommanderSetTip(id, nullptr, &m_tip);
        } else if (record) {
            const wchar_t* name = PetName(pet);
            const wchar_t* tip = nullptr;
            if (target)
                tip = TextEncodeParams(GM_COMMANDER_TEXT_CALL_BACK, TEXT_PARAM_CODED1, name, TEXT_PARAM_CODED1 + 1,
                                       GmCommanderTargetName(target), 0);
            else if (GmCommanderIsAttackable(selected))
                tip = TextEncodeParams(GM_COMMANDER_TEXT_ATTACK, TEXT_PARAM_CODED1, name, TEXT_PARAM_CODED1 + 1,
                                       GmCommanderTargetName(selected), 0);
            else
                tip = TextEncodeParams(GM_COMMANDER_TEXT_NO_TARGET, TEXT_PARAM_CODED1, name, 0);
            GmCommanderSetTip(id, tip, &m_tip);
        }
        FrameClearContent(id);
    }

private:
    // A question to the window, answered through the notification's data.
    uint32_t Ask(uint32_t notifyId, uintptr_t param = 0) const {
        // Preset to the value for no answer, so an unanswered question reads as an unknown mode,
        // or as no pet or target. The window writes through this address during the notification,
        // which is why a local is enough.
        uint32_t answer = notifyId == GM_PET_NOTIFY_GET_MODE ? MODE_UNKNOWN : 0;
        FrameNotify(frameId, notifyId, (uintptr_t)&answer, param);
        return answer;
    }

    // The first button sends the pet after the player's new hostile target
    // in mode 0; without one it calls the pet back in the mode it had.
    void Press() {
        const AgentId pet = Ask(GM_PET_NOTIFY_GET_PET);
        if (!pet)
            return;
        // The target starts at 0, so pressing mode 1 or 2 also takes the pet off its current
        // target.
        uint32_t mode = m_mode;
        AgentId  target = 0;
        if (m_mode == MODE_AGGRESSIVE) {
            const AgentId selected = LinksGet<GmCommanderLinks>().avSelectGetTarget();
            // Selecting the target the pet already has does not count as new. If the pet is on
            // agent 40 and 40 is still selected, the press calls it back instead of repeating the
            // attack.
            if (selected && selected != Ask(GM_PET_NOTIFY_GET_TARGET) && GmCommanderIsAttackable(selected)) {
                target = selected;
            } else {
                // The parameter 0 asks for the mode the window holds without the target override.
                // Asking with 1 would answer 0 while the pet has a target, and the call back would
                // lose a mode such as 2.
                const uint32_t kept = Ask(GM_PET_NOTIFY_GET_MODE, 0);
                mode = kept == MODE_UNKNOWN ? MODE_AGGRESSIVE : GmCommanderShownMode(kept, pet);
            }
        }
        // The target travels as the value itself, not as an address. The window stores it and
        // refreshes all the buttons before this returns, so Update runs on this button in the
        // middle of the press; pet, mode and target are already in locals by then.
        FrameNotify(frameId, GM_PET_NOTIFY_SET_TARGET, target, 0);
        CharCliAgentTargetSet(pet, target);
        CharCliAgentAiModeSet(pet, mode);
    }

    static inline PtButtonArt::Lists s_art;
    uint32_t        m_mode = MODE_AGGRESSIVE;
    TArray<wchar_t> m_tip;
};

// ---- the window ----

class PetCommander : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId   id = frameId;
        // The creation parameter points to words of which the first is the pet's agent id; a null
        // pointer leaves the window without a pet.
        const uint32_t* words = create ? (const uint32_t*)create->createParam : nullptr;
        m_pet = words ? words[0] : 0;
        CharPetInfo info = {};
        // Mode and target are filled in before the buttons are created, because the mode 0 button
        // asks for pet and target from its own OnCreate.
        if (m_pet && CharCliPetGetInfo(m_pet, &info)) {
            m_mode = info.aiMode;
            m_target = info.target;
        } else {
            // The window still opens without a record; its mode stays unknown and its target 0
            // until pet messages supply them.
            LogMsg(LOG_WARNING, "Pet commander: agent %u has no pet record", m_pet);
        }
        for (uint32_t mode = 0; mode < GM_COMMANDER_AI_MODES; ++mode)
            FrameCreate(id, BUTTON_STYLE, GM_PET_COMMANDER_CHILD_MODE0 + (int32_t)mode, GmPetCommanderModeButtonProc,
                        mode, nullptr);
        FrameCreate(id, DOLL_STYLE, GM_PET_COMMANDER_CHILD_DOLL, GmAgentDollProc, 0, nullptr);
        FrameCreate(id, EFFECTS_STYLE, GM_PET_COMMANDER_CHILD_EFFECTS, GmEffectProc, 0, nullptr);
        FrameCreate(id, HEALTH_STYLE, GM_PET_COMMANDER_CHILD_HEALTH, GmAgentStatusProc, 0, nullptr);
        FrameCreate(id, EFFECTS2_STYLE, GM_PET_COMMANDER_CHILD_EFFECTS2, GmEffectProc, 0, nullptr);
        // The effects and health children get the id itself in place of the payload pointer, while
        // the doll below gets the address of m_pet.
        const uintptr_t pet = m_pet;
        for (int32_t code : std::initializer_list<int32_t>{GM_PET_COMMANDER_CHILD_EFFECTS, GM_PET_COMMANDER_CHILD_EFFECTS2})
            if (const FrameId child = FrameGetChild(id, code))
                FrameSendMsg(child, GM_EFFECT_MSG_SET_AGENT, (const void*)pet, nullptr);
        if (const FrameId health = FrameGetChild(id, GM_PET_COMMANDER_CHILD_HEALTH))
            FrameSendMsg(health, GM_AGENT_STATUS_MSG_SET_AGENT, (const void*)pet, nullptr);
        if (const FrameId doll = FrameGetChild(id, GM_PET_COMMANDER_CHILD_DOLL)) {
            FrameSendMsg(doll, AGENT_DOLL_MSG_SET_INTERACTION, &DOLL_SETUP, nullptr);
            FrameSendMsg(doll, AGENT_DOLL_MSG_SET_AGENT, &m_pet, nullptr);
            FrameSendMsg(doll, AGENT_DOLL_MSG_SET_ZOOM, &DOLL_ZOOM, nullptr);
        }
        UpdateTitle();
        UiMsgSubscribe<UI_MSG_PET_REMOVED>(id);
        UiMsgSubscribe<UI_MSG_PET_AI_MODE_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_PET_TARGET_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_PET_RENAMED>(id);
        UiMsgSubscribe<UI_MSG_PET_COMMANDER_QUERY_OPEN>(id);
        // Announced last, when the subscriptions are in place, so a listener that reacts by asking
        // whether the window is open gets its answer.
        if (m_pet)
            UiMsgBroadcast<UI_MSG_PET_COMMANDER_OPENED>({m_pet});
    }

    // However the window goes, the team-agent entry's button hears it.
    void OnDestroy() override {
        if (m_pet)
            UiMsgBroadcast<UI_MSG_PET_COMMANDER_CLOSED>({m_pet});
        // Cleared after the broadcast, which still needs the id; from here on OnUiMsg ignores
        // every message.
        m_pet = 0;
    }

    int32_t OnControlMsg(uint32_t msgId, const void*, void*, bool* answered) override {
        if (msgId != GM_PET_COMMANDER_MSG_GET_PET)
            return 0;
        *answered = true;
        return (int32_t)m_pet;
    }

    void OnNotify(const FrameMsgNotify* n) override {
        // Notifications from the doll, health and effects children are dropped here; only the
        // three mode buttons are served.
        if (!n || n->controlId < GM_PET_COMMANDER_CHILD_MODE0 ||
            n->controlId >= GM_PET_COMMANDER_CHILD_MODE0 + (int32_t)GM_COMMANDER_AI_MODES)
            return;
        // This is an address only for the three questions. For the set-target notice the same
        // field carries the agent id, so it must not be dereferenced there.
        uint32_t* answer = (uint32_t*)n->notifyData;
        switch (n->notifyId) {
        case GM_PET_NOTIFY_GET_PET:
            if (answer)
                *answer = m_pet;
            break;
        case GM_PET_NOTIFY_GET_MODE:
            // A target with a nonzero parameter answers mode 0. With mode 2 and a target held,
            // painting gets 0 and a call back gets 2.
            if (answer)
                *answer = m_target && n->notifyParam ? MODE_AGGRESSIVE : m_mode;
            break;
        case GM_PET_NOTIFY_GET_TARGET:
            if (answer)
                *answer = m_target;
            break;
        case GM_PET_NOTIFY_SET_TARGET:
            m_target = (AgentId)n->notifyData;
            Redraw();
            break;
        }
    }

    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool*) override {
        // Relies on every subscribed message starting with the agent id. Messages about other pets
        // stop here, so an open query for another pet leaves its reply untouched.
        if (!payload || !m_pet || *(const uint32_t*)payload != m_pet)
            return 0;
        switch (msgId) {
        case UI_MSG_PET_REMOVED:
            // Freed once this handler returns; nothing is sent to it after.
            FrameDestroy(frameId);
            break;
        case UI_MSG_PET_AI_MODE_CHANGED:
            // Kept even while a target holds the shown mode at 0, so a call
            // back asks for the mode the pet really has.
            m_mode = ((const UiMsgPetMode*)payload)->aiMode;
            Redraw();
            break;
        case UI_MSG_PET_TARGET_CHANGED:
            m_target = ((const UiMsgPetTarget*)payload)->target;
            Redraw();
            break;
        case UI_MSG_PET_RENAMED: UpdateTitle(); break;
        case UI_MSG_PET_COMMANDER_QUERY_OPEN:
            if (reply)
                *(uint32_t*)reply = 1;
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
        if (measure && measure->result)
            *measure->result = {fmaxf(measure->width, MIN_WIDTH), HEIGHT};
        Answer(0);
    }

private:
    // Has each button ask again for its state; needed after every change of m_mode or m_target,
    // since the buttons hold no copy.
    void Redraw() {
        for (uint32_t mode = 0; mode < GM_COMMANDER_AI_MODES; ++mode)
            if (const FrameId button = FrameGetChild(frameId, GM_PET_COMMANDER_CHILD_MODE0 + (int32_t)mode))
                FrameSendMsg(button, GM_PET_MSG_UPDATE, nullptr, nullptr);
    }

    void UpdateTitle() {
        // Stays 0 in the title if no listener answers the query.
        uint32_t         number = 0;
        const UiMsgAgent asked = {m_pet};
        UiMsgBroadcast<UI_MSG_PET_QUERY_NUMBER>(&asked, &number);
        CharPetInfo    info = {};
        const bool     record = m_pet && CharCliPetGetInfo(m_pet, &info) && info.name;
        const wchar_t* title = record ? TextEncodeParams(GM_PET_COMMANDER_TEXT_TITLE, TEXT_PARAM_NUM1, number,
                                                         TEXT_PARAM_STR1, info.name, 0)
                                      : TextEncodeParams(GM_PET_COMMANDER_TEXT_TITLE, TEXT_PARAM_NUM1, number,
                                                         TEXT_PARAM_CODED1, TextEncode(GM_COMMANDER_TEXT_UNNAMED), 0);
        FrameSetTitle(frameId, title);
    }

    void Place(float w, float h) {
        const FrameId id = frameId;
        GmCommanderPlace(id, GM_PET_COMMANDER_CHILD_DOLL, 3, 0, h, h);
        // 2 off the bottom and the top: the buttons side by side at the top left.
        const float left = 3 + h, side = fmaxf(h - BUTTON_INSET, 0), top = h - 2 - side;
        for (int32_t i = 0; i < 3; ++i)
            GmCommanderPlace(id, GM_PET_COMMANDER_CHILD_MODE0 + i, left + (float)i * side, top, side, side);
        // 2 lower, the health bar fills the rest.
        GmCommanderPlace(id, GM_PET_COMMANDER_CHILD_HEALTH, left, 2, w - left, top - 2 - 2);
        GmCommanderHangEffects(id, w, GM_PET_COMMANDER_CHILD_EFFECTS2, EFFECTS_SIZE, GM_PET_COMMANDER_CHILD_EFFECTS,
                               EFFECTS_SIZE);
    }

    AgentId  m_pet = 0;
    uint32_t m_mode = MODE_UNKNOWN;
    AgentId  m_target = 0;
};

}  // namespace gmpetcommander

int32_t GmPetCommanderProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<gmpetcommander::PetCommander>(hdr, payload, reply);
}
int32_t GmPetCommanderModeButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<gmpetcommander::ModeButton>(hdr, payload, reply);
}
