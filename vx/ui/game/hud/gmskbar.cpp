// The skill bar and its slots.
#include "vx/ui/game/hud/gmskbar.h"

#include "base/rtl/bitarray.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/text/text.h"
#include "vx/account/acctcliapi.h"
#include "vx/agentview/avchar.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/comm/commcli.h"
#include "vx/const/const.h"
#include "vx/const/constskill.h"
#include "vx/mission/mscli.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/controls/gmctlskcard.h"
#include "vx/ui/game/controls/gmctlskimage.h"
#include "vx/ui/game/gmskhelpers.h"
#include "vx/ui/game/gmtipskill.h"
#include "vx/ui/game/hud/gmhudlinks.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"

#include <math.h>

// Shows the skills of one agent as a bar of slots and turns clicks, drags and drops on them into
// requests to the character client. The bar creates its slots, then hands them the agent and the
// screen edge and type by message; until an agent arrives a slot shows nothing. A slot keeps a
// cached skill and copy, re-reads them from the client when a broadcast says the bar changed, and
// pushes the resulting state into its image child. User actions do not touch that cache: they go
// to the client, whose broadcasts bring the change back. The free functions at the end hold the
// geometry that measuring, layout and painting share.
static_assert(sizeof(SkillDragData) == sizeof(GmCtlSkillDragData), "the skill lists' drags share the layout");
// OnDragOver and OnDrop recognise a skill drag by its kind alone and then read the bytes as
// SkillDragData, so a drag begun in a skill list must agree with this one in kind and in size.
static_assert(MOUSE_OP_DRAG_SKILL == GM_CTL_SKILL_DRAG_KIND, "one drag kind for skills");

namespace {

constexpr uint32_t HOTKEYS = CHAR_SKILL_HOTKEYS;
constexpr uint32_t IMAGE_STYLE = 0x2080;
constexpr uint32_t VEIL_STYLE = 0x80;
constexpr int32_t  VEIL_DEPTH = 2;
constexpr uint32_t ART_TEX_OP = 7, ART_STAGE_FLAGS = 26;
constexpr Coord2u  ART_DIMS = {64, 64};
// The hot key index is added to this: slot 2 looks for key action 166.
constexpr uint32_t KEY_ACTION_FIRST_SKILL = 164;
// Hint kinds count up from here by slot, so kind 8 belongs to slot 2.
constexpr uint32_t HINT_FIRST_SLOT = 6;
constexpr uint32_t CALL_KIND_SKILL_BAR = 9;
constexpr uint32_t SKILL_FLAG_VARIANT = 0x400000;
constexpr uint32_t SKILL_STORED_AS_FROM = 3068, SKILL_STORED_AS_TO = 411;
constexpr uint32_t TEXT_CONFLICT_REMOVED = 72196;
constexpr uint32_t CHANNEL_NOTICE = 10;
// One past the last key index the image control knows, used to say that no key is bound.
constexpr uint32_t KEY_NONE = GM_CTL_SKILL_IMAGE_KEYS;

// Indexed by type, then edge, so the entries must stay in the order of the mode constants. The
// third and fourth edges reuse the art of the second and first; their last number is the mirror
// mask that GmSkillBarArtRect turns into swapped corners.
const GmSkillBarArt s_art[MODE_TYPES][MODE_EDGES] = {
    {
        {GM_SKILL_BAR_ART_LOCKED_HORZ, {16, 11, 16, 7}, {10, 3}, {0, 18}, 0},
        {GM_SKILL_BAR_ART_LOCKED_VERT, {11, 16, 7, 16}, {12, 10}, {18, 0}, 0},
        {GM_SKILL_BAR_ART_LOCKED_VERT, {7, 16, 11, 16}, {10, 12}, {-18, 0}, 1},
        {GM_SKILL_BAR_ART_LOCKED_HORZ, {16, 7, 16, 11}, {3, 10}, {0, -18}, 2},
    },
    {
        {GM_SKILL_BAR_ART_UNLOCKED_HORZ, {16, 11, 16, 7}, {10, 3}, {0, 18}, 0},
        {GM_SKILL_BAR_ART_UNLOCKED_VERT, {11, 16, 7, 16}, {12, 10}, {18, 0}, 0},
        {GM_SKILL_BAR_ART_UNLOCKED_VERT, {7, 16, 11, 16}, {10, 12}, {-18, 0}, 1},
        {GM_SKILL_BAR_ART_UNLOCKED_HORZ, {16, 7, 16, 11}, {3, 10}, {0, -18}, 2},
    },
};

// Packs a plain number into the payload pointer itself. Nothing is stored behind it, so the
// receiver must cast it back and not dereference it; Value(0) is the same as a null payload.
const void* Value(uint32_t value) { return (const void*)(uintptr_t)value; }
bool GameMap() { return MissionCliGetMap() == MISSION_MAP_GAME; }
bool Outpost() { return MissionCliGetMap() == MISSION_MAP_OUTPOST; }
// Null for skill 0 and for ids past the table, so callers test the row instead of checking the
// range themselves.
const SkillData* Row(uint32_t skill) { return skill && skill < CONST_SKILLS ? ConstSkillGet(skill) : nullptr; }

// ---- the veil of a darkened slot ----

class Veil : public UiCtlBase {
public:
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        // Painting runs by layer; the rectangle is added only on the pass whose flags have bit 0
        // set.
        if (paint && (paint->layerFlags & 1))
            FrameAddColorRect({frameId, paint->client, GM_SKILL_SLOT_VEIL_COLOR, 0xFFFFFFFF, 0, nullptr});
    }
};
int32_t VeilProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Veil>(hdr, payload, reply);
}

// ---- Slot ---------------------------------------------------------------------------

class Slot : public UiCtlBase {
public:
    // The create parameter is the slot's index on the bar. The agent is still 0 here, so
    // everything set up below describes an empty slot until GM_SKILL_SLOT_MSG_SET_AGENT comes.
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId id = frameId;
        m_hotKey = create ? (uint32_t)create->createParam : 0;
        // The index goes into client calls and into key and hint numbers, so a bad one falls back
        // to slot 0.
        if (m_hotKey >= HOTKEYS) {
            LogMsg(LOG_WARNING, "Skill bar: slot %u past the bar", m_hotKey);
            m_hotKey = 0;
        }
        // The image has to exist before Refresh and HotKeyLabel run, because ToImage drops
        // messages while there is no image child.
        if (const FrameId image = FrameCreate(id, IMAGE_STYLE, GM_SKILL_SLOT_CHILD_IMAGE, GmCtlSkillImageProc, 0, nullptr)) {
            FrameSetMouseFlags(image, 0, ~0u);
            FrameSetDepthLayer(image, 0);
        }
        Refresh();
        TipPlacement();
        HotKeyLabel();
        FrameSetMouseFlags(id, FRAME_MOUSE_DROP, 0);
        // Subscribes to the whole id range between the two messages. It relies on the skill
        // messages being numbered without gaps in between; one that is added outside the range
        // needs its own subscription.
        for (uint32_t msg = UI_MSG_SKILL_ADRENALINE_GAINED; msg <= UI_MSG_SKILL_HOTKEY_CHANGED; ++msg)
            FrameMsgSubscribe(id, msg);
        FrameMsgSubscribe(id, PREF_MSG_FLAG);
        UiMsgSubscribe<UI_MSG_DECK_BUILDER_AGENT>(id);
        UiMsgSubscribe<UI_MSG_HINT_SHOWN>(id);
        FrameMsgSubscribe(id, FRAME_MSG_KEY_REMAP);
        // Only a deck builder button lights up with the whole bar, so only it needs to hear where
        // the mouse goes outside its own frame.
        if (DeckButton())
            FrameMsgSubscribe(id, FRAME_MSG_HOVER_CHANGED);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        if (const FrameId image = Image())
            FrameSetRect(image, {0, 0}, {l->width, l->height});
        if (const FrameId veil = FrameGetChild(frameId, GM_SKILL_SLOT_CHILD_VEIL))
            FrameSetRect(veil, {0, 0}, {l->width, l->height});
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId == GM_SKILL_SLOT_MSG_SET_AGENT) {
            SetAgent((uint32_t)(uintptr_t)payload);
        } else if (msgId == GM_SKILL_SLOT_MSG_SET_MODE) {
            const GmSkillSlotMode* mode = (const GmSkillSlotMode*)payload;
            // Checked before storing, since both values index s_art. A bad mode is logged and the
            // old one kept, but the message still counts as answered.
            if (!mode || mode->edge >= MODE_EDGES || mode->type >= MODE_TYPES) {
                LogMsg(LOG_WARNING, "Skill bar: slot mode past the table");
            } else {
                m_edge = mode->edge, m_type = mode->type;
                TipPlacement();
            }
        } else {
            return 0;
        }
        *answered = true;
        return 0;
    }
    // These are broadcasts that reach the slots of every bar, so a case first checks that the
    // message concerns this agent and, where it names a skill or hot key, this slot.
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        switch (msgId) {
        case UI_MSG_SKILL_ADRENALINE_GAINED:
            if (const auto* m = UiMsgPayload<UI_MSG_SKILL_ADRENALINE_GAINED>(msgId, payload))
                if (Mine(m->agent))
                    ToImage(GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER, &m->amount);
            break;
        case UI_MSG_SKILL_ADRENALINE_CHANGED:
            if (const auto* m = UiMsgPayload<UI_MSG_SKILL_ADRENALINE_CHANGED>(msgId, payload))
                if (Mine(m->agent))
                    Adrenaline(false);
            break;
        case UI_MSG_SKILL_HOTKEY_DISABLED:
            if (const auto* m = UiMsgPayload<UI_MSG_SKILL_HOTKEY_DISABLED>(msgId, payload))
                if (Mine(m->agent) && m->hotKey == m_hotKey) {
                    ToImage(GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK, Value(m->disabled != 0));
                    // The tip of another agent's skill carries a hint that depends on the disabled
                    // state, so it has to be set again.
                    Tip();
                }
            break;
        case UI_MSG_SKILL_PENDING_CHANGED:
            // Pending, active and recharge messages name a skill and copy instead of a hot key,
            // hence Matches and not a comparison with m_hotKey.
            if (const auto* m = UiMsgPayload<UI_MSG_SKILL_PENDING_CHANGED>(msgId, payload))
                if (Matches(m->agent, m->skill, m->copy))
                    ToImage(GM_CTL_SKILL_IMAGE_MSG_SHOW_ACTIVE, Value(m->state != 0));
            break;
        case UI_MSG_SKILL_ACTIVE_CHANGED:
            if (const auto* m = UiMsgPayload<UI_MSG_SKILL_ACTIVE_CHANGED>(msgId, payload))
                if (Matches(m->agent, m->skill, m->copy))
                    ToImage(GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK2, Value(m->state != 0));
            break;
        case UI_MSG_SKILL_RECHARGE_CHANGED:
            if (const auto* m = UiMsgPayload<UI_MSG_SKILL_RECHARGE_CHANGED>(msgId, payload))
                if (Matches(m->agent, m->skill, m->copy)) {
                    const GmCtlSkillImageTime time = {m->leftSeconds, m->totalSeconds};
                    ToImage(GM_CTL_SKILL_IMAGE_MSG_SET_CLOCK, &time);
                }
            break;
        case UI_MSG_SKILL_HOTKEY_CHANGED:
            if (const auto* m = UiMsgPayload<UI_MSG_SKILL_HOTKEY_CHANGED>(msgId, payload))
                if (Mine(m->agent))
                    HotKeyChanged();
            break;
        case PREF_MSG_FLAG:
            if (const PrefMsg* m = (const PrefMsg*)payload)
                if (m->pref == GM_SKILL_BAR_PREF_HIDE_TIPS)
                    Tip();
            break;
        case UI_MSG_DECK_BUILDER_AGENT:
            if (const auto* m = UiMsgPayload<UI_MSG_DECK_BUILDER_AGENT>(msgId, payload))
                SetDarkened(m->agent);
            break;
        case UI_MSG_HINT_SHOWN:
            // The hint plays only on the bar of the controlled character, not on a hero's bar that
            // has the same slot numbers.
            if (const auto* m = UiMsgPayload<UI_MSG_HINT_SHOWN>(msgId, payload))
                if (m->kind == m_hotKey + HINT_FIRST_SLOT && m_agent && m_agent == CharCliAgentGetControlled())
                    ToImage(GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE, nullptr);
            break;
        }
        return 0;
    }
    void OnKeyRemap() override { HotKeyLabel(); }
    // Lights an ordinary slot by itself, and only when it holds a skill. Deck builder buttons are
    // left to OnHoverChanged, which would otherwise compete with this for the same glow.
    void OnHover(const void* payload) override {
        if (DeckButton())
            return;
        ToImage(GM_CTL_SKILL_IMAGE_MSG_SHOW_GLOW, Value(payload && m_skill ? 1 : 0));
    }
    // A deck builder button glows while the mouse is anywhere over its bar. The slots of one bar
    // work out the same answer, so they light and go dark together.
    void OnHoverChanged(const FrameId* ids) override {
        if (!ids || !DeckButton())
            return;
        const FrameId bar = FrameGetParent(frameId), under = ids[0];
        const bool over = under && (under == bar || FrameIsAncestor(bar, under));
        ToImage(GM_CTL_SKILL_IMAGE_MSG_SHOW_GLOW, Value(over ? 1 : 0));
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (!mouse || mouse->button != 0)
            return;
        Click(mouse->button);
    }
    // Other kinds of drag are left unanswered. For a skill the accept code and the border come
    // from the same Takes result, so what the user sees matches what the source is told.
    void OnDragOver(const FrameMsgDragTarget* drag) override {
        if (!drag || drag->kind != MOUSE_OP_DRAG_SKILL || !drag->accept)
            return;
        const bool take = Takes(drag->data);
        ToImage(GM_CTL_SKILL_IMAGE_MSG_SHOW_BORDER2, Value(take ? 1 : 0));
        *drag->accept = take ? GM_SKILL_DROP_ACCEPT : 0;
        Answer(0);
    }
    void OnDrop(const FrameMsgDragTarget* drag) override {
        if (!drag || drag->kind != MOUSE_OP_DRAG_SKILL)
            return;
        const FrameId id = frameId;
        // Asked again at the drop, because the skill or the map may have changed since the last
        // move over the slot.
        if (Takes(drag->data)) {
            const SkillDragData d = *(const SkillDragData*)drag->data;
            if (d.hotKeyIndex == GM_SKILL_DRAG_FROM_OUTSIDE) {
                Place(d.skillId);
            } else {
                // The source slot may have changed during the drag. The swap happens only if it
                // still holds the dragged skill; otherwise the drop does nothing.
                uint32_t skill = 0, copy = 0;
                CharCliSkillbarGetSlot(m_agent, d.hotKeyIndex, &skill, &copy);
                if (skill == d.skillId)
                    CharCliSkillbarSwap(m_agent, d.hotKeyIndex, m_hotKey);
            }
        }
        // The client calls above can lead to this frame being destroyed, so the id was saved on
        // entry and is tested before any member is used again.
        if (FrameIsValid(id))
            ToImage(GM_CTL_SKILL_IMAGE_MSG_SHOW_BORDER2, Value(0));
    }
    void OnDragSourceMove(const FrameMsgDragSource* drag) override {
        if (!drag)
            return;
        FrameSetCursorArt(frameId, UiArtName(drag->accept ? GM_SKILL_BAR_ART_CURSOR_ACCEPT
                                                          : GM_SKILL_BAR_ART_CURSOR_REFUSE).c_str());
    }
    // Runs on the slot the drag came from. When the drag ended with the taken-off code the slot is
    // emptied, by setting skill 0; the cursor and the drag frame are cleaned up whatever the
    // outcome.
    void OnDragSourceEnd(const FrameMsgDragSource* drag) override {
        const FrameId id = frameId;
        if (drag && drag->accept == GM_SKILL_DROP_TAKEN_OFF && m_agent)
            CharCliSkillbarSet(m_agent, m_hotKey, 0, 0);
        if (FrameIsValid(id))
            FrameClearCursor(id);
        FrameDestroyDragFrame();
    }

private:
    FrameId Image() const { return FrameGetChild(frameId, GM_SKILL_SLOT_CHILD_IMAGE); }
    void ToImage(uint32_t msg, const void* payload) {
        if (const FrameId image = Image())
            FrameSendMsg(image, msg, payload, nullptr);
    }
    bool DeckButton() const { return (Styles() & SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON) != 0; }
    bool Usable() const { return (Styles() & SKILL_SLOT_STYLE_USABLE) != 0; }
    // Agent 0 means no agent, so a slot without one matches no message, not even one that carries
    // agent 0.
    bool Mine(uint32_t agent) const { return m_agent && agent == m_agent; }
    // A message about this slot's skill and copy; copies no bar holds are
    // the server's mistake (logged once a bar, by its first slot).
    bool Matches(uint32_t agent, uint32_t skill, uint32_t copy) const {
        if (!Mine(agent))
            return false;
        if (copy >= HOTKEYS) {
            if (m_hotKey == 0)
                LogMsg(LOG_WARNING, "Skill bar: copy %u of skill %u is past the bar", copy, skill);
            return false;
        }
        // The copy number tells two slots with the same skill apart: a recharge of copy 1 must not
        // start the clock on copy 0.
        return m_skill && skill == m_skill && copy == m_copy;
    }

    void SetAgent(uint32_t agent) {
        if (agent == m_agent)
            return;
        m_agent = agent;
        ToImage(GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, Value(agent));
        // The cache is filled from the client before Refresh. Left stale, it would make Refresh
        // report the new agent's skill as an unannounced change.
        m_skill = m_copy = 0;
        if (agent)
            CharCliSkillbarGetSlot(agent, m_hotKey, &m_skill, &m_copy);
        Refresh();
        HotKeyLabel();
        const FrameId id = frameId;
        // Asks whether a deck builder is open already, since a slot that gets its agent later has
        // missed that broadcast. The answer stays 0 if nobody replies.
        uint32_t shown = 0;
        UiMsgBroadcast<UI_MSG_QUERY_DECK_BUILDER_AGENT>((const UiMsgNone*)nullptr, &shown);
        // The broadcast runs foreign handlers, which may destroy this slot.
        if (FrameIsValid(id))
            SetDarkened(shown);
    }
    void HotKeyChanged() {
        const uint32_t old = m_skill;
        m_skill = m_copy = 0;
        CharCliSkillbarGetSlot(m_agent, m_hotKey, &m_skill, &m_copy);
        // Plays only for a different, non-empty skill in a game map. Emptying the slot or changing
        // just the copy number stays quiet.
        if (m_skill && m_skill != old && GameMap())
            ToImage(GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE, nullptr);
        Refresh();
    }
    // Every adrenaline change reaches all slots of the agent: an unchanged
    // value is not told again, but a refresh tells it anyway.
    void Adrenaline(bool force) {
        const CharSkillHotKey* key = m_agent ? CharCliSkillbarGetHotKey(m_agent, m_hotKey) : nullptr;
        const SkillData* row = Row(m_skill);
        // Adrenaline is shown only in a game map and only with both a skill row and a hot key
        // entry. Otherwise both numbers are 0 and the image gets a null payload.
        const bool shown = row && key && GameMap();
        const GmCtlSkillImageRecharge a = {shown ? (float)key->adrenalineShown : 0, shown ? (float)row->adrenaline : 0};
        if (!force && shown == m_adrenalineShown && a.current == m_adrenaline.current && a.total == m_adrenaline.total)
            return;
        m_adrenalineShown = shown, m_adrenaline = a;
        ToImage(GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, shown ? &a : nullptr);
    }
    // Pushes the complete state of the slot to the image and the tip. Callers bring m_skill and
    // m_copy up to date first, so the check at the top finds no difference in the normal case.
    void Refresh() {
        // The cached slot must be the client's: a change without its
        // broadcast is taken over and logged.
        uint32_t skill = 0, copy = 0;
        if (m_agent)
            CharCliSkillbarGetSlot(m_agent, m_hotKey, &skill, &copy);
        if (skill != m_skill || copy != m_copy) {
            LogMsg(LOG_WARNING, "Skill bar: hot key %u of agent %u changed to skill %u copy %u unannounced",
                   m_hotKey, m_agent, skill, copy);
            m_skill = skill, m_copy = copy;
        }
        // An empty slot or one without an agent turns the marks off without asking the client
        // about it.
        const bool filled = m_skill != 0 && m_agent;
        ToImage(GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, Value(m_skill));
        Adrenaline(true);
        ToImage(GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK, Value(filled && CharCliSkillbarIsDisabled(m_agent, m_hotKey)));
        ToImage(GM_CTL_SKILL_IMAGE_MSG_SHOW_ACTIVE, Value(filled && CharCliSkillbarIsPending(m_agent, m_hotKey)));
        ToImage(GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK2, Value(filled && CharCliSkillbarIsActive(m_agent, m_hotKey)));
        const GmCtlSkillImageTime time = Recharge();
        ToImage(GM_CTL_SKILL_IMAGE_MSG_SET_CLOCK, &time);
        ToImage(GM_CTL_SKILL_IMAGE_MSG_SHOW_WASH, Value(!GmSkillIsAllowedOnMap(m_skill)));
        ToImage(GM_CTL_SKILL_IMAGE_MSG_SET_IDLE_OVERLAY, Value(Usable() && m_skill && GameMap()));
        Tip();
    }
    // Turns the client's milliseconds into seconds left and total for the clock. With 2500 ms left
    // on a skill of 8 seconds the result is {2.5, 8}.
    GmCtlSkillImageTime Recharge() const {
        const uint32_t ms = m_skill && m_agent ? CharCliSkillbarGetRecharge(m_agent, m_hotKey) : 0;
        if (!ms)
            return {0, 0};
        // A marker and not a duration, so it must be caught before the division below.
        if (ms == CHAR_SKILL_RECHARGE_MS_DISABLED)
            return {INFINITY, INFINITY};
        const float left = (float)ms / 1000;
        const SkillData* row = Row(m_skill);
        const uint32_t recharge = row ? row->recharge : 0;
        // The time left can exceed the skill's own recharge: 12 seconds left on an 8 second skill
        // gives a total of 12, so left does not pass total. Without a usable recharge the total is
        // simply the time left.
        const float total = recharge == SKILL_RECHARGE_NONE ? left : fmaxf(left, (float)recharge);
        return {left, total};
    }
    void Tip() {
        const FrameId id = frameId;
        // The always-tips style wins over the player's preference to hide them.
        const bool hidden = !(Styles() & SKILL_SLOT_STYLE_TIPS_ALWAYS) && PrefGetFlag(GM_SKILL_BAR_PREF_HIDE_TIPS);
        if (!m_skill || !m_agent || hidden) {
            FrameClearTip(id);
            return;
        }
        uint32_t flags = 0;
        // The controlled character's own tips carry no hint. For other agents the flag depends on
        // whether the slot is disabled, which is why the disabled broadcast calls Tip again.
        if (m_agent != CharCliAgentGetControlled())
            flags = CharCliSkillbarIsDisabled(m_agent, m_hotKey) ? TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT
                                                                 : TipSkillMsgCreate::FLAG_SHOW_HINT;
        GmTipSkillSet(id, 0, TipSkillMsgCreate{m_skill, flags, TipSkillMsgCreate::POWER_AGENT, m_agent, 0});
    }
    void TipPlacement() {
        // Both start past the table, so nothing is placed until the bar has sent a mode.
        if (m_edge >= MODE_EDGES || m_type >= MODE_TYPES)
            return;
        const GmSkillBarArt& art = s_art[m_type][m_edge];
        FrameSetTipPlacement(frameId, art.tipFlags[0], art.tipFlags[1], art.tipOffset);
    }
    // Searches the key remap, which is indexed by key and holds actions, for this slot's action.
    // The first key found wins when several are bound. Slots that are not usable, or not the
    // controlled character's, show no key.
    void HotKeyLabel() {
        uint32_t key = KEY_NONE;
        if (Usable() && m_agent && m_agent == CharCliAgentGetControlled()) {
            uint32_t remap[KEYS];
            FrameGetKeyRemap(KEYS, remap);
            for (uint32_t os = 0; os < KEYS && key == KEY_NONE; ++os)
                if (remap[os] == KEY_ACTION_FIRST_SKILL + m_hotKey)
                    key = os;
        }
        ToImage(GM_CTL_SKILL_IMAGE_MSG_SET_HOTKEY, Value(key));
    }
    // The argument is the agent the deck builder shows, 0 for none. Any agent darkens the slot,
    // not just its own, but only a deck builder button reacts.
    void SetDarkened(uint32_t shown) {
        const bool darkened = DeckButton() && shown;
        // Leaving early on no change keeps the desaturation and the veil in step with m_darkened.
        if (darkened == m_darkened)
            return;
        m_darkened = darkened;
        ToImage(GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, Value(darkened));
        const FrameId id = frameId;
        const FrameId veil = FrameGetChild(id, GM_SKILL_SLOT_CHILD_VEIL);
        if (darkened && !veil) {
            if (const FrameId made = FrameCreate(id, VEIL_STYLE, GM_SKILL_SLOT_CHILD_VEIL, VeilProc, 0, nullptr)) {
                FrameSetMouseFlags(made, 0, ~0u);
                FrameSetDepthLayer(made, VEIL_DEPTH);
            }
        } else if (!darkened && veil) {
            FrameDestroy(veil);
        }
    }

    // The tests run in order of priority: toggling a hero's skill, announcing the bar, opening the
    // deck builder, using the skill, and last starting a drag. Moving one changes what a click
    // means wherever two of them apply.
    void Click(uint32_t button) {
        const FrameId id = frameId;
        const bool hero = m_agent && CharCliHeroGetByAgent(m_agent);
        if (hero && m_skill) {
            uint32_t toggle = 0;
            UiMsgBroadcast<UI_MSG_QUERY_ACTIONS_SUPPRESSED>((const UiMsgNone*)nullptr, &toggle);
            // The query ran other handlers, so the slot may be gone before m_agent is read below.
            if (!FrameIsValid(id))
                return;
            if (toggle) {
                CharCliAgentHotKeyRequest(m_agent, m_hotKey);
                return;
            }
        }
        if (m_agent && LinksGet<GmHudLinks>().announceKeyIsDown() && Outpost()) {
            CharCliAgentCall(CALL_KIND_SKILL_BAR, m_agent);
            return;
        }
        if (DeckButton()) {
            UiMsgBroadcast<UI_MSG_DECK_BUILDER_TOGGLE>({m_agent});
            return;
        }
        // In a game map a usable slot activates its skill and returns, so it cannot be dragged
        // there. On other maps it falls through to the drag.
        if (Usable()) {
            if (!m_skill || !m_agent)
                return;
            if (GameMap()) {
                // Heroes go through the client directly: a click on a skill that is already active
                // cancels it, any other click uses it on the current target.
                if (!hero)
                    GmSkillBarActivate(m_agent, m_hotKey);
                else if (CharCliSkillbarIsActive(m_agent, m_hotKey))
                    CharCliSkillbarCancel(m_agent, m_hotKey);
                else
                    CharCliSkillbarUse(m_agent, m_hotKey, AvSelectGetTarget());
                return;
            }
        }
        if (!m_skill || !m_agent)
            return;
        // The drag picture gets the size of the slot and is held by its middle: a 48 by 48 slot
        // gives the grip point {24, 24}.
        Vec2 size = {0, 0};
        FrameGetLayoutInfo(id, nullptr, &size, nullptr, nullptr);
        if (const FrameId image = FrameCreateDragFrame(0, GmCtlSkillImageProc, 0, size, {size.x / 2, size.y / 2}))
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, Value(m_skill), nullptr);
        // Agent and hot key travel along so that the receiving slot can see the skill came from a
        // bar and swap the two slots instead of placing a new copy.
        const SkillDragData data = {m_skill, m_agent, m_hotKey};
        FrameDragStart(id, button, 0, MOUSE_OP_DRAG_SKILL, &data, sizeof(data));
    }

    // A skill of this agent's other slot is taken anywhere; one from outside
    // a bar only in an outpost.
    bool Takes(const void* data) const {
        if (!data || !m_agent)
            return false;
        const SkillDragData& d = *(const SkillDragData*)data;
        // The data comes from whoever began the drag, so the id is held to the table range before
        // it is used.
        if (!d.skillId || d.skillId >= CONST_SKILLS || d.hotKeyIndex > GM_SKILL_DRAG_FROM_OUTSIDE)
            return false;
        // The skill this slot already holds is refused, even when the drag carries another copy of
        // it.
        return d.agentId == m_agent && d.skillId != m_skill &&
               (Outpost() || d.hotKeyIndex != GM_SKILL_DRAG_FROM_OUTSIDE);
    }

    // How many copies of the skill this agent may have on its bar.
    uint32_t CopiesAvailable(uint32_t skill) const {
        if (m_agent == CharCliAgentGetControlled())
            return CharCliSkillGetCopies(skill);
        if (CharCliHeroGetByAgent(m_agent)) {
            // The account's unlocks may have changed since the drag began.
            if (!AccountCliSkillUnlockGetBits().Test(skill)) {
                LogMsg(LOG_NOTE, "Skill bar: skill %u is not unlocked for heroes", skill);
                return 0;
            }
            return 1;
        }
        LogMsg(LOG_WARNING, "Skill bar: agent %u is neither the character nor a hero", m_agent);
        return 0;
    }
    // Puts a skill from outside the bar into this slot. It settles the stored id, picks a copy
    // number, clears what stands in the way and only then sets the slot.
    void Place(uint32_t skill) {
        // The id is replaced before anything is counted, so that copies and conflicts are looked
        // up under the id that ends up on the bar.
        if (const SkillData* row = Row(skill))
            if ((row->flags & SKILL_FLAG_VARIANT) && row->linkedSkill < CONST_SKILLS)
                skill = row->linkedSkill;
        if (skill == SKILL_STORED_AS_FROM)
            skill = SKILL_STORED_AS_TO;
        // Kept in locals because the client calls below may change or end this slot.
        const uint32_t agent = m_agent, hotKey = m_hotKey;
        const uint32_t n = CopiesAvailable(skill);
        if (!n)
            return;
        bool     used[HOTKEYS] = {};
        uint32_t copyZero = HOTKEYS;
        uint32_t ids[HOTKEYS] = {};
        // Records which copies of the skill are on the bar and what each slot holds. Counting down
        // leaves copyZero at the lowest slot that has copy 0.
        for (int32_t k = HOTKEYS - 1; k >= 0; --k) {
            uint32_t s = 0, c = 0;
            CharCliSkillbarGetSlot(agent, (uint32_t)k, &s, &c);
            ids[k] = s;
            if (s != skill)
                continue;
            if (c < HOTKEYS)
                used[c] = true;
            if (c == 0)
                copyZero = (uint32_t)k;
        }
        // Takes the lowest free copy number. With copies 0 and 2 on the bar and three available it
        // is 1; with copies 0 and 1 on the bar and two available it is 2, which is past the limit
        // and leads to a move.
        uint32_t copy = 0;
        while (copy < HOTKEYS && used[copy])
            ++copy;
        if (copy >= n) {
            // Every copy is on the bar: copy 0 moves here.
            if (copyZero == HOTKEYS) {
                LogMsg(LOG_WARNING, "Skill bar: skill %u has every copy on the bar but no copy 0", skill);
                return;
            }
            // The old slot is emptied before the new one is set, so the same copy is not on the
            // bar twice.
            CharCliSkillbarSet(agent, copyZero, 0, 0);
            copy = 0;
        } else {
            // A bit mask by slot: the value 5 clears slots 0 and 2. The ids were read before any
            // removal, so ids[k] still names the skill after its slot is emptied.
            const uint32_t conflicts = ConstSkillGetBarConflicts(skill, hotKey, ids);
            for (uint32_t k = 0; k < HOTKEYS; ++k) {
                if (!(conflicts & (1u << k)))
                    continue;
                CharCliSkillbarSet(agent, k, 0, 0);
                const SkillData* removed = Row(ids[k]);
                // Only skills with this flag are announced in chat; other conflicting skills leave
                // the bar without a message.
                if (removed && (removed->flags & SKILLFLAG_LIMITED))
                    CommCliPrintCoded(CHANNEL_NOTICE,
                                      TextEncodeParams(TEXT_CONFLICT_REMOVED, TEXT_PARAM_NUM1, 3, TEXT_PARAM_CODED1,
                                                       TextEncode(removed->nameText), 0));
            }
        }
        CharCliSkillbarSet(agent, hotKey, skill, copy);
    }

    uint32_t m_hotKey = 0;
    uint32_t m_agent = 0;
    // The skill and copy last read from the client. Messages are matched against them, so they
    // must be renewed whenever the agent or the hot key changes.
    uint32_t m_skill = 0;
    uint32_t m_copy = 0;
    // The end values mean that no mode has been received yet.
    uint32_t m_edge = MODE_EDGES;
    uint32_t m_type = MODE_TYPES;
    bool     m_darkened = false;
    bool     m_adrenalineShown = false;
    // The numbers last sent to the image, kept to skip repeats.
    GmCtlSkillImageRecharge m_adrenaline = {0, 0};
};

// ---- Bar ----------------------------------------------------------------------------

class Bar : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        const uint32_t slotStyles = Styles() & SKILL_SLOT_STYLES;
        // The child id and the create parameter are both the slot index; later lookups by
        // FrameGetChild depend on that. The slots must exist before SetMode below, which sends
        // them the mode.
        for (uint32_t k = 0; k < HOTKEYS; ++k)
            FrameCreate(id, slotStyles, (int32_t)k, GmSkillSlotProc, k, nullptr);
        // The bar lives no longer than its map: the type is decided once.
        SetMode(MODE_EDGE_BOTTOM, Outpost() ? MODE_TYPE_UNLOCKED : MODE_TYPE_LOCKED);
    }
    // Only the edge follows the bar's position; the type chosen at creation stays.
    void OnMoved(const FrameMsgResized* placed) override {
        if (placed)
            SetMode(GmSkillBarEdgeFor(*placed), m_type);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        // An unbounded size would give a useless grid, so the message is then left unanswered.
        if (!m || !m->result || !isfinite(m->width) || !isfinite(m->height))
            return;
        // Answers with the size the grid really fills: with eight slots, an offer of 400 by 60
        // becomes one row of side 50, so 400 by 50. OnLayout uses the same function, which keeps
        // the two in agreement.
        const GmSkillBarGrid g = GmSkillBarGridFor(m->width, m->height, Single());
        *m->result = {g.columns * g.side, g.rows * g.side};
        Answer(0);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        const GmSkillBarGrid g = GmSkillBarGridFor(l->width, l->height, Single());
        for (uint32_t k = 0; k < HOTKEYS; ++k)
            if (const FrameId slot = FrameGetChild(frameId, (int32_t)k))
                FrameSetRect(slot, GmSkillBarSlotPos(g, l->height, k), {g.side, g.side});
        Answer(0);
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        if (!paint || !(paint->layerFlags & 1) || !(Styles() & SKILL_BAR_STYLE_BACKGROUND))
            return;
        if (m_edge >= MODE_EDGES || m_type >= MODE_TYPES)
            return;
        const FrameRectF rect = GmSkillBarArtRect(m_type, m_edge, {paint->width, paint->height});
        FrameAddArtNineGridEven(frameId, rect, UiArtName(s_art[m_type][m_edge].fileId).c_str(), ART_DIMS, ART_TEX_OP,
                                ART_STAGE_FLAGS, 0, nullptr);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (msgId == GM_SKILL_BAR_MSG_GET_ICON_SIZE) {
            Vec2 size = {0, 0};
            // The first slot stands for all, since OnLayout gives them one common side. Without it
            // the size stays zero.
            if (const FrameId slot = FrameGetChild(frameId, 0))
                FrameGetLayoutInfo(slot, nullptr, &size, nullptr, nullptr);
            if (reply)
                *(Vec2*)reply = size;
        } else if (msgId == GM_SKILL_BAR_MSG_SET_AGENT) {
            const uint32_t agent = (uint32_t)(uintptr_t)payload;
            // A repeated agent is not passed on. The payload is the agent number itself and is
            // forwarded to the slots as it came.
            if (agent != m_agent) {
                m_agent = agent;
                for (uint32_t k = 0; k < HOTKEYS; ++k)
                    if (const FrameId slot = FrameGetChild(frameId, (int32_t)k))
                        FrameSendMsg(slot, GM_SKILL_SLOT_MSG_SET_AGENT, payload, nullptr);
            }
        } else {
            return 0;
        }
        *answered = true;
        return 0;
    }

private:
    bool Single() const { return (Styles() & SKILL_BAR_STYLE_SINGLE_ROW) != 0; }
    void SetMode(uint32_t edge, uint32_t type) {
        // Resizes and moves mostly leave the mode as it was, and stopping here spares the slots a
        // message and the bar a repaint.
        if (edge == m_edge && type == m_type)
            return;
        m_edge = edge, m_type = type;
        const GmSkillSlotMode mode = {edge, type};
        for (uint32_t k = 0; k < HOTKEYS; ++k)
            if (const FrameId slot = FrameGetChild(frameId, (int32_t)k))
                FrameSendMsg(slot, GM_SKILL_SLOT_MSG_SET_MODE, &mode, nullptr);
        // The background art depends on edge and type, so what was painted for the old mode has to
        // go.
        FrameClearContent(frameId);
    }

    uint32_t m_agent = 0;
    uint32_t m_edge = MODE_EDGES;
    uint32_t m_type = MODE_TYPES;
};

}  // namespace

// Values past the table fall back to the first entry, so the reference is valid for any input.
const GmSkillBarArt& GmSkillBarArtOf(uint32_t type, uint32_t edge) {
    return s_art[type < MODE_TYPES ? type : 0][edge < MODE_EDGES ? edge : 0];
}

// The art reaches beyond the bar by its outsets. Mirroring swaps two corners, so x0 may be larger
// than x1: outsets {7, 16, 11, 16} with mirror 1 on a bar of 50 by 400 give x from 61 to -7 and y
// from -16 to 416.
FrameRectF GmSkillBarArtRect(uint32_t type, uint32_t edge, Vec2 size) {
    const GmSkillBarArt& art = GmSkillBarArtOf(type, edge);
    FrameRectF r = {-art.outsets[0], -art.outsets[1], size.x + art.outsets[2], size.y + art.outsets[3]};
    if (art.mirror & 1) {
        const float x = r.x0;
        r.x0 = r.x1, r.x1 = x;
    }
    if (art.mirror & 2) {
        const float y = r.y0;
        r.y0 = r.y1, r.y1 = y;
    }
    return r;
}

// A bar taller than wide belongs to the left or right edge, any other to the top or bottom, by
// which half of the parent its centre lies in. A larger y is higher up. A bar exactly in the
// middle counts as left or bottom, and a square one as wide.
uint32_t GmSkillBarEdgeFor(const FrameMsgResized& p) {
    if (p.height > p.width)
        return p.x + p.width / 2 > p.parentWidth / 2 ? MODE_EDGE_RIGHT : MODE_EDGE_LEFT;
    return p.y + p.height / 2 > p.parentHeight / 2 ? MODE_EDGE_TOP : MODE_EDGE_BOTTOM;
}

GmSkillBarGrid GmSkillBarGridFor(float width, float height, bool singleRow) {
    // Written with a negation so that NaN is caught too; the side of 0 then makes every slot
    // empty.
    if (!(height > 0) || !(width > 0))
        return {HOTKEYS, 1, 0};
    if (singleRow)
        return {HOTKEYS, 1, fminf(height, width / HOTKEYS)};
    // Picks the column count whose shape is nearest to the given area. With eight slots, c columns
    // make a grid of ratio c * c / 8: 0.125, 0.5, 2 and 8 for 1, 2, 4 and 8 columns.
    const double ratio = (double)width / height;
    uint32_t best = 1;
    double   bestDistance = fabs(1.0 / HOTKEYS - ratio);
    for (uint32_t c : {2u, 4u, 8u}) {
        const double d = fabs((double)(c * c) / HOTKEYS - ratio);
        // The strict comparison keeps the smaller column count on a tie.
        if (d < bestDistance)
            best = c, bestDistance = d;
    }
    const uint32_t rows = HOTKEYS / best;
    // The slots are square, so the tighter direction sets the side: 100 by 400 has ratio 0.25,
    // gets 1 column and 8 rows, and a side of 50.
    return {best, rows, fminf(height / rows, width / best)};
}

// Fills from the top left, with y counted from the bottom. With 4 columns, side 50 and height 100,
// slot 5 lands at {50, 0}, second in the lower row. Zero columns are read as one to avoid dividing
// by zero.
Vec2 GmSkillBarSlotPos(const GmSkillBarGrid& grid, float height, uint32_t slot) {
    const uint32_t c = grid.columns ? grid.columns : 1;
    return {grid.side * (float)(slot % c), height - grid.side - grid.side * (float)(slot / c)};
}

int32_t GmSkillBarProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Bar>(hdr, payload, reply);
}

int32_t GmSkillSlotProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // A drag leaving the slot (its press state going) takes the drop
    // highlight with it.
    if (hdr && hdr->msgId == FRAME_MSG_PRESS && !payload)
        if (const FrameId image = FrameGetChild(hdr->frameId, GM_SKILL_SLOT_CHILD_IMAGE))
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SHOW_BORDER2, nullptr, nullptr);
    // The press message is passed on as well, so the slot's normal handling still sees it.
    return UiCtlInstanceProc<Slot>(hdr, payload, reply);
}
