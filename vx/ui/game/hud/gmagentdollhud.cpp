// The agent doll and its highlight.
#include "vx/ui/game/hud/gmposse.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "vx/agentview/avapi.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/mission/mscli.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/hud/gmgold.h"
#include "vx/ui/game/item/gmitemhelpers.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uitip.h"
#include "vx/uimsg/uimsg.h"

#include <string.h>

// The guild client's tabard words are the composite's record.
static_assert(sizeof(CpsTabard) == 7 * sizeof(uint32_t), "a tabard is seven words");

namespace gmagentdollhud {

constexpr uint32_t INNER_STYLE = FRAME_STYLE_FILL | DOLL_STYLE_NORMALIZE;
constexpr uint32_t CHILD_STYLE = FRAME_STYLE_FILL;
// Depth layers of the three children, set as each is created. The highlight is made late, on its
// first message, so its place must not depend on the order of creation.
constexpr int32_t  LAYER_PANEL = 1, LAYER_DOLL = 0, LAYER_HIGHLIGHT = 2;
constexpr uint32_t DEFAULT_APPEARANCE_SLOT = 3;
constexpr unsigned PLAYER_INVENTORY_SLOTS = 2;  // a player's armour comes with its look
constexpr uint32_t MAP_FLAG_HIDE_HEAD = 0x40000, MAP_FLAG_HIDE_HEAD_OFF = 0x40000000;
constexpr uint32_t TIP_ANCHOR = 4, TIP_ALIGN = 2;
constexpr float    HIGHLIGHT_GROW = 4;
constexpr Coord2u  HIGHLIGHT_ART_DIMS = {32, 32};
// Each paint bit is one shifted by the layer number below: layer 0 gives 0x1 and layer 5 gives
// 0x20. Change a layer and its bit together, or OnPaint will add art to a layer that was not asked
// for.
constexpr uint32_t PAINT_SELECTED = 0x1, PAINT_HOVER = 0x20;
constexpr unsigned LAYER_SELECTED = 0, LAYER_HOVER = 5;

// Only the return value counts; the pet record that the call fills in is thrown away.
bool IsPet(AgentId agent) {
    CharPetInfo info;
    return CharCliPetGetInfo(agent, &info) != 0;
}

// The look of a player's character as the server describes it; 0 for
// heroes and pets, which have none.
uint32_t PlayerLook(AgentId agent) {
    // Heroes and pets are ruled out before the player lookup, so a nonzero result also serves
    // callers as the test for a player's character. SetAgent relies on this to choose how many
    // inventory slots to read.
    if (!agent || CharCliHeroGetByAgent(agent) || IsPet(agent))
        return 0;
    return CharCliPlayerGetAppearance(agent);
}

// The display bits (doll flags 1, 2, 4, 8) of the equipment the player
// chose to hide, which differ between outposts and game maps.
uint32_t DisplayBits(uint32_t shown) {
    // The flags say what is shown while the result says what is hidden, so the sense is turned
    // round: a clear flag sets the hide bit. In an outpost, shown = 0x22 has 0x2 and 0x20 set but
    // 0x8 and 0x80 clear, which gives bits 2 and 8, or 0xA.
    uint32_t bits = 0;
    switch (MissionCliGetMap()) {
    case MISSION_MAP_OUTPOST: {
        const uint32_t flags[4] = {0x2, 0x8, 0x20, 0x80};
        for (unsigned i = 0; i < 4; ++i)
            bits |= (shown & flags[i]) ? 0 : 1u << i;
        break;
    }
    case MISSION_MAP_GAME: {
        // Game maps use the even bits of the same word and outposts the odd ones. With shown =
        // 0x55 nothing is hidden here, while an outpost would hide all four parts and give 0xF.
        const uint32_t flags[4] = {0x1, 0x4, 0x10, 0x40};
        for (unsigned i = 0; i < 4; ++i)
            bits |= (shown & flags[i]) ? 0 : 1u << i;
        const uint32_t mapFlags = MissionCliGetMapFlags();
        // The second map flag cancels the first: the two slots are hidden only when HIDE_HEAD is
        // set and HIDE_HEAD_OFF is clear. This adds to the player's own choice and cannot show a
        // part the player hid.
        if ((mapFlags & MAP_FLAG_HIDE_HEAD) && !(mapFlags & MAP_FLAG_HIDE_HEAD_OFF))
            bits |= DOLL_FLAG_HIDE_SLOT_7 | DOLL_FLAG_HIDE_SLOT_8;
        break;
    }
    // On neither kind of map nothing is hidden, whatever the flags say.
    default: break;
    }
    return bits;
}

// Splits the packed colour into bytes with alpha moved to the end: 0x80FF4020 becomes 0xFF, 0x40,
// 0x20, 0x80. The casts drop the higher bits left by the shifts.
GmDollBackgroundColor Color(uint32_t argb, uint32_t snap) {
    return {(uint8_t)(argb >> 16), (uint8_t)(argb >> 8), (uint8_t)argb, (uint8_t)(argb >> 24), snap};
}

// Keeps one agent in m_agent and turns what the client knows of it into messages for the inner
// doll. SetAgent loads the whole state; later game messages repeat only the refresh they call for.
// The Refresh methods take no arguments and read m_agent and the override, so both must be up to
// date before they run. Mouse events travel the other way, from the inner doll out through
// OnNotify.
class AgentDoll : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        (void)create;
        const FrameId id = frameId;
        if (Styles() & AGENT_DOLL_STYLE_PANEL) {
            if (const FrameId panel = FrameCreate(id, CHILD_STYLE, AGENT_DOLL_CHILD_PANEL, FrameDefProc, 0, nullptr)) {
                FrameAddClass(panel, UiCtlPanelProc, 0);
                FrameSetDepthLayer(panel, LAYER_PANEL);
                FrameSetMouseFlags(panel, 0, ~0u);
            }
        }
        // The background style is chosen once, at creation. SetBackground tests the same style of
        // this frame and refuses a colour when it is not set.
        const uint32_t style = INNER_STYLE | ((Styles() & AGENT_DOLL_STYLE_ENABLE_BACKGROUND) ? DOLL_STYLE_BACKGROUND : 0);
        if (const FrameId doll = FrameCreate(id, style, AGENT_DOLL_CHILD_DOLL, GmDollProc, 0, nullptr)) {
            FrameSetDepthLayer(doll, LAYER_DOLL);
        }
        // OnUiMsg has a branch for each message subscribed here; a new subscription needs one
        // there too.
        UiMsgSubscribe<UI_MSG_AGENT_ADDED>(id);
        UiMsgSubscribe<UI_MSG_HERO_APPEARANCE_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_VIS_FLAGS_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_INFO>(id);
        UiMsgSubscribe<UI_MSG_GUILD_RESET>(id);
        UiMsgSubscribe<UI_MSG_GUILD_VALUE_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_EQUIPPED_ITEM_ADDED>(id);
        UiMsgSubscribe<UI_MSG_EQUIPPED_ITEM_REMOVED>(id);
    }

    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)reply;
        // Ids fall into four ranges. Those below FRAME_MSG_EX are left unanswered. Those from
        // there up to DOLL_MSG_EX belong to the inner doll, and are reported and dropped but count
        // as answered. Then come this control's own messages, and ids past the last of them are
        // handed back as unanswered.
        if (msgId < FRAME_MSG_EX)
            return 0;
        *answered = true;
        // The inner doll's own messages are meant for child 1.
        if (!ALWAYS_TEXT(msgId >= DOLL_MSG_EX, "!((hdr.msgId >= FRAME_MSG_EX) && (hdr.msgId < DOLL_MSG_EX))"))
            return 0;
        // SET_ZOOM must stay the highest id of this control: a message added above it would be
        // turned away here before it reached the switch.
        if (msgId > AGENT_DOLL_MSG_SET_ZOOM) {
            *answered = false;
            return 0;
        }
        // SET_TABARD is the one message for which a null payload has a meaning: it removes the
        // override. The other cases read through the pointer, so they must not get past this test
        // without one.
        if (!payload && msgId != AGENT_DOLL_MSG_SET_TABARD) {
            LogMsg(LOG_WARNING, "Agent doll: message %u without its payload; ignored", msgId);
            return 0;
        }
        switch (msgId) {
        case AGENT_DOLL_MSG_SET_AGENT: SetAgent(*(const AgentId*)payload); break;
        case AGENT_DOLL_MSG_SET_BACKGROUND: SetBackground(*(const GmAgentDollBackground*)payload); break;
        case AGENT_DOLL_MSG_HOVER: Highlight(AGENT_DOLL_HIGHLIGHT_MSG_HOVER, *(const uint32_t*)payload); break;
        case AGENT_DOLL_MSG_SELECT: Highlight(AGENT_DOLL_HIGHLIGHT_MSG_SELECT, *(const uint32_t*)payload); break;
        case AGENT_DOLL_MSG_SET_INTERACTION: Doll(DOLL_MSG_SET_INTERACTION, payload); break;
        case AGENT_DOLL_MSG_SET_TABARD: SetTabard((const GmDollOverride*)payload); break;
        case AGENT_DOLL_MSG_SET_ZOOM: {
            const GmAgentDollZoom* z = (const GmAgentDollZoom*)payload;
            const GmDollZoomTarget target = {z->target, z->snap};
            Doll(DOLL_MSG_SET_ZOOM_TARGET, &target);
            // The mask is sent with each zoom, zero included, so that leaving the portrait brings
            // the hidden parts back. Target 3 with snap set hides them; target 3 without snap, or
            // another target with it, sends 0.
            const uint32_t hide = (z->snap && z->target == 3) ? AGENT_DOLL_PORTRAIT_HIDE_MASK : 0;
            Doll(DOLL_MSG_SET_HIDE_MASK, &hide);
            break;
        }
        default: break;
        }
        return 0;
    }

    // Messages are filtered by agent or inventory before anything is refreshed. The m_agent tests
    // keep an empty doll, whose agent is 0, from matching a message that also carries 0.
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgAgent* a = UiMsgPayload<UI_MSG_AGENT_ADDED>(msgId, payload)) {
            if (m_agent && a->agent == m_agent)
                RefreshModel();
        } else if (const CharHeroData* h = UiMsgPayload<UI_MSG_HERO_APPEARANCE_CHANGED>(msgId, payload)) {
            if (m_agent && h->agentId == m_agent)
                RefreshModel();
        } else if (UiMsgPayload<UI_MSG_VIS_FLAGS_CHANGED>(msgId, payload)) {
            // The display flags belong to the player, so they matter only while the doll shows the
            // controlled character.
            if (m_agent && m_agent == CharCliAgentGetControlled())
                RefreshDisplayBits();
        } else if (msgId == UI_MSG_GUILD_INFO || msgId == UI_MSG_GUILD_RESET || msgId == UI_MSG_GUILD_VALUE_CHANGED) {
            // The message is not checked for which guild it concerns. RefreshTabard reads the
            // current state again, so an unrelated guild costs one repeated message and changes
            // nothing.
            RefreshTabard();
        } else if (const UiMsgEquippedItem* e = UiMsgPayload<UI_MSG_EQUIPPED_ITEM_ADDED>(msgId, payload)) {
            // An item that is equipped but not active empties the slot, the same rule SetAgent
            // follows when it first fills the slots.
            if (OwnInventory(e->inventoryId))
                Slot(e->equipSlot, e->active ? e->itemId : 0);
        } else if (const UiMsgEquippedItemRemoved* r = UiMsgPayload<UI_MSG_EQUIPPED_ITEM_REMOVED>(msgId, payload)) {
            if (OwnInventory(r->inventoryId))
                Slot(r->equipSlot, 0);
        }
        return 0;
    }

    // Passes the inner doll's two mouse events on under this control's own ids, with data and
    // parameter unchanged. Events from the other children are ignored.
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != AGENT_DOLL_CHILD_DOLL)
            return;
        if (n->notifyId == DOLL_NOTIFY_MOUSE_DOWN)
            FrameNotify(frameId, AGENT_DOLL_NOTIFY_MOUSE_DOWN, n->notifyData, n->notifyParam);
        else if (n->notifyId == DOLL_NOTIFY_HOVER)
            FrameNotify(frameId, AGENT_DOLL_NOTIFY_HOVER, n->notifyData, n->notifyParam);
    }

    void OnDragOver(const FrameMsgDragTarget* drag) override {
        if (drag && drag->accept)
            *drag->accept = Accepts(drag);
    }
    // The drop is judged afresh instead of trusting the last drag-over, since the agent or the
    // item may have changed in between. Only an item is acted on here; for gold the answer alone
    // goes back through accept. The equip answer implies a non-null drag with data, which the
    // broadcast reads.
    void OnDrop(const FrameMsgDragTarget* drag) override {
        const int32_t answer = Accepts(drag);
        if (drag && drag->accept)
            *drag->accept = answer;
        if (answer == AGENT_DOLL_DROP_EQUIP)
            UiMsgBroadcast<UI_MSG_GIVE_ITEM_TO_AGENT>({*(const uint32_t*)drag->data, m_agent});
    }

private:
    FrameId Inner() const { return FrameGetChild(frameId, AGENT_DOLL_CHILD_DOLL); }
    // Does nothing when the inner doll does not exist, so callers need not test for it.
    void    Doll(uint32_t msgId, const void* payload) const {
        if (const FrameId doll = Inner())
            FrameSendMsg(doll, msgId, payload, nullptr);
    }
    // Item 0 empties the slot. Slot numbers can come straight from a game message, hence the range
    // check.
    void Slot(uint32_t slot, uint32_t item) const {
        if (slot >= GM_DOLL_SLOTS) {
            LogMsg(LOG_WARNING, "Agent doll: equip slot %u of agent %u ignored", slot, m_agent);
            return;
        }
        const GmDollSlot s = {slot, item, 0, 0};
        Doll(DOLL_MSG_SET_SLOT, &s);
    }
    // Zero is refused on its own, because an agent without an inventory would otherwise match a
    // message whose inventory is 0.
    bool OwnInventory(uint32_t inventory) const {
        return m_agent && inventory && inventory == GmItemGetAgentInventory(m_agent);
    }

    // What a drop would do: 5 storage gold to one's own doll, 6 an item
    // the agent may wear; 0 refused.
    int32_t Accepts(const FrameMsgDragTarget* drag) const {
        if (!drag || !m_agent)
            return 0;
        // Gold is taken only by the controlled character's doll, and only while there is something
        // that can be withdrawn.
        if (drag->kind == AGENT_DOLL_DRAG_STORAGE_GOLD)
            return m_agent == CharCliAgentGetControlled() && GmGoldMaxWithdraw() > 0 ? AGENT_DOLL_DROP_GOLD : 0;
        if (drag->kind != AGENT_DOLL_DRAG_ITEM || !drag->data)
            return 0;
        const uint32_t item = *(const uint32_t*)drag->data;
        // The order matters: the item is validated before its properties are asked for, and the
        // hero test below reads its slot mask only after that.
        if (!GmItemGetAgentInventory(m_agent) || !item || !ItemCliValidate(item) || !ItemCliIsEquippable(item))
            return 0;
        // A hero is handed weapons and off-hands only.
        if (CharCliHeroGetByAgent(m_agent) && GmItemEquipMaskAnyUpper(ItemCliGetEquipSlotMask(item)))
            return 0;
        return AGENT_DOLL_DROP_EQUIP;
    }

    // Choosing the same agent again does nothing, so it cannot serve to force a refresh. Agent 0
    // empties the place: the inner doll is hidden and the tip removed, while its slots are left
    // for the next agent to clear.
    void SetAgent(AgentId agent) {
        if (agent == m_agent)
            return;
        // Set before anything else because Slot and the Refresh methods below read it.
        m_agent = agent;
        const FrameId doll = Inner();
        if (doll)
            FrameShow(doll, agent ? 1 : 0);
        if (!agent) {
            FrameClearTip(frameId);
            return;
        }
        // The previous agent's items must go first: the loop further down fills only slots with an
        // active item and would leave the others as they were.
        for (uint32_t slot = 0; slot < GM_DOLL_SLOTS; ++slot)
            Slot(slot, 0);
        RefreshModel();
        RefreshTabard();
        RefreshDisplayBits();
        const uint32_t inventory = GmItemGetAgentInventory(agent);
        // An agent with a player look gets slots 0 and 1 only, as RefreshModel sends the rest with
        // the look. A hero has no such look, so its slots are read in full.
        const unsigned slots = PlayerLook(agent) ? PLAYER_INVENTORY_SLOTS : GM_DOLL_SLOTS;
        // An agent without an inventory skips the loop and keeps its slots empty.
        for (uint32_t slot = 0; inventory && slot < slots; ++slot) {
            uint32_t       active = 0;
            const uint32_t item = ItemCliGetEquipped(inventory, slot, &active);
            if (item && active)
                Slot(slot, item);
        }
        if (Styles() & AGENT_DOLL_STYLE_NAME_TIP) {
            const wchar_t* name = CharCliAgentGetName(agent);
            UiTipSetText(frameId, 0, name ? name : L"");
            FrameSetTipPlacement(frameId, TIP_ANCHOR, TIP_ALIGN, {0, 0});
        }
    }

    void SetBackground(const GmAgentDollBackground& b) {
        if (!ALWAYS_TEXT(Styles() & AGENT_DOLL_STYLE_ENABLE_BACKGROUND, "AGENT_DOLL_STYLE_ENABLE_BACKGROUND"))
            return;
        const GmDollBackgroundColor color = Color(b.argb, b.snap);
        Doll(DOLL_MSG_SET_BACKGROUND, &color);
        if (!m_agent) {
            // An empty place shows a plain figure with every part hidden.
            const uint32_t appearance = CharCliAppearanceEncode(DEFAULT_APPEARANCE_SLOT, 1);
            Doll(DOLL_MSG_SET_APPEARANCE, &appearance);
            const uint32_t hide = ~0u;
            Doll(DOLL_MSG_SET_HIDE_MASK, &hide);
        }
    }

    // The child is made on the first hover or select message, so a doll that gets neither never
    // has one. It keeps its own state, so nothing about the highlight is stored here.
    void Highlight(uint32_t msgId, uint32_t on) {
        FrameId highlight = FrameGetChild(frameId, AGENT_DOLL_CHILD_HIGHLIGHT);
        if (!highlight) {
            highlight = FrameCreate(frameId, CHILD_STYLE, AGENT_DOLL_CHILD_HIGHLIGHT, GmAgentDollHighlightProc, 0, nullptr);
            if (!highlight)
                return;
            FrameSetDepthLayer(highlight, LAYER_HIGHLIGHT);
            FrameSetMouseFlags(highlight, 0, ~0u);
        }
        FrameSendMsg(highlight, msgId, &on, nullptr);
    }

    // The look: the controlled character wears the current composite; a
    // player's character its look and visible equipment; a hero its look
    // from the hero's data (its equipment follows through the slots); a
    // pet or anyone else the agent view's own model.
    void RefreshModel() {
        const AgentId agent = m_agent;
        if (!agent)
            return;
        // A null model goes ahead of each appearance, so that a finished model handed over for an
        // earlier agent does not stay in place. The items follow the appearance they belong to.
        const GmDollModel reset = {nullptr};
        if (agent == CharCliAgentGetControlled()) {
            CpsSummary summary;
            CpsGetSummary(nullptr, &summary);
            Doll(DOLL_MSG_SET_MODEL, &reset);
            Doll(DOLL_MSG_SET_APPEARANCE, &summary.appearance);
            // At most five pieces are sent, whatever the count: a count of 7 still stops at 5.
            for (uint32_t i = 0; i < summary.count && i < 5; ++i) {
                const GmDollItem item = {summary.compositeId[i], summary.color[i], summary.material[i]};
                Doll(DOLL_MSG_SET_ITEM, &item);
            }
            return;
        }
        if (const CharHeroActive* hero = CharCliHeroGetByAgent(agent)) {
            const CharHeroData* data = CharCliHeroGetData(hero->hero);
            // A hero without data falls through to the agent view's model below. It cannot reach
            // the player branch, which is the else of the hero test.
            if (data) {
                Doll(DOLL_MSG_SET_MODEL, &reset);
                Doll(DOLL_MSG_SET_APPEARANCE, &data->appearance);
                return;
            }
        } else if (const uint32_t look = IsPet(agent) ? 0 : PlayerLook(agent)) {
            Doll(DOLL_MSG_SET_MODEL, &reset);
            Doll(DOLL_MSG_SET_APPEARANCE, &look);
            for (unsigned entry = 0; entry < CHAR_EQUIP_ENTRIES; ++entry) {
                const uint32_t part = CharCliPlayerGetEquipItem(agent, entry);
                if (!part)
                    continue;
                const GmDollItem item = {part, CharCliPlayerGetEquipDye(agent, entry), 0};
                Doll(DOLL_MSG_SET_ITEM, &item);
            }
            return;
        }
        // Both handles are owned here and must be closed on the way out, the composite too,
        // although it is not used. The model is closed only after the doll has received it.
        HModel     model = nullptr;
        HComposite composite = nullptr;
        AvCharGetPreviewModel(agent, &model, &composite);
        if (model) {
            const GmDollModel handed = {model};
            Doll(DOLL_MSG_SET_MODEL, &handed);
        } else {
            LogMsg(LOG_WARNING, "Agent doll: agent %u has no model to show", agent);
        }
        if (model)
            HandleClose(model);
        if (composite)
            HandleClose(composite);
    }

    // The override first, else the player's own guild's tabard on the
    // controlled character.
    void RefreshTabard() {
        // The message is sent in each case; a null record means no tabard and takes off one left
        // from before. The guild copy is declared out here so that the pointer to it still holds
        // when the message goes out.
        GmDollOverride tabard = {nullptr, sizeof(CpsTabard)};
        CpsTabard      guild;
        if (m_hasOverride) {
            tabard.record = &m_override;
        } else if (m_agent && m_agent == CharCliAgentGetControlled()) {
            const uint32_t guildId = GuildCliGetPlayerGuildId();
            if (const uint32_t* words = guildId ? GuildCliGetTabard(guildId) : nullptr) {
                memcpy(&guild, words, sizeof(guild));
                tabard.record = &guild;
            }
        }
        Doll(DOLL_MSG_SET_OVERRIDE, &tabard);
    }

    // A null argument or a null record removes the override. A record of the wrong size is refused
    // and leaves the current one standing: only 28 bytes, seven words of four, will do. The data
    // is copied, so the caller may let go of its record afterwards.
    void SetTabard(const GmDollOverride* o) {
        if (o && o->record && o->bytes != sizeof(CpsTabard)) {
            LogMsg(LOG_WARNING, "Agent doll: a tabard of %u bytes refused", o->bytes);
            return;
        }
        m_hasOverride = o && o->record;
        if (m_hasOverride)
            memcpy(&m_override, o->record, sizeof(m_override));
        RefreshTabard();
        // The override also decides which parts are hidden, so the flags must follow it, and only
        // after m_hasOverride is set.
        RefreshDisplayBits();
    }

    void RefreshDisplayBits() {
        if (!m_agent || m_agent != CharCliAgentGetControlled())
            return;
        uint32_t bits = DisplayBits(CharCliGetEquipDisplayFlags());
        // With an override, two slots are hidden and the appearance flag is cleared whatever the
        // player chose. Dropping the override brings the player's own choice back, since the bits
        // are worked out anew on each call.
        if (m_hasOverride)
            bits = (bits & ~DOLL_FLAG_APPEARANCE) | DOLL_FLAG_HIDE_SLOT_7 | DOLL_FLAG_HIDE_SLOT_8;
        const GmDollFlags flags = {~0u, bits};
        Doll(DOLL_MSG_SET_FLAGS, &flags);
    }

    // The agent shown; 0 is the empty place.
    AgentId   m_agent = 0;
    bool      m_hasOverride = false;
    // Holds a record only while m_hasOverride is set.
    CpsTabard m_override = {};
};

// Draws up to two frames of art around the doll, one for selection and one for hover. Each is a
// bit in m_state with its own content layer, so both can show at once.
class DollHighlight : public UiCtlBase {
public:
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != AGENT_DOLL_HIGHLIGHT_MSG_HOVER && msgId != AGENT_DOLL_HIGHLIGHT_MSG_SELECT)
            return 0;
        *answered = true;
        const uint32_t bit = msgId == AGENT_DOLL_HIGHLIGHT_MSG_HOVER ? AGENT_DOLL_HIGHLIGHT_HOVER
                                                                     : AGENT_DOLL_HIGHLIGHT_SELECTED;
        // A null payload counts as off.
        const bool on = payload && *(const uint32_t*)payload;
        const uint32_t state = on ? m_state | bit : m_state & ~bit;
        // An unchanged state is not painted again, so repeated hover messages cost nothing.
        if (state != m_state) {
            m_state = state;
            FrameClearContentLayers(frameId, PAINT_SELECTED | PAINT_HOVER);
        }
        return 0;
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        if (!p)
            return;
        // The art reaches 4 units past the frame on each side: a frame from 10 to 74 is drawn from
        // 6 to 78.
        const FrameRectF grown = {p->frame.x0 - HIGHLIGHT_GROW, p->frame.y0 - HIGHLIGHT_GROW,
                                  p->frame.x1 + HIGHLIGHT_GROW, p->frame.y1 + HIGHLIGHT_GROW};
        if ((m_state & AGENT_DOLL_HIGHLIGHT_SELECTED) && (p->layerFlags & PAINT_SELECTED))
            UiArtAddNineGridEven(frameId, grown, AGENT_DOLL_ART_SELECTED, HIGHLIGHT_ART_DIMS, UI_ART_TEX_OP,
                                 LAYER_SELECTED, nullptr);
        if ((m_state & AGENT_DOLL_HIGHLIGHT_HOVER) && (p->layerFlags & PAINT_HOVER))
            UiArtAddNineGridEven(frameId, grown, AGENT_DOLL_ART_HOVER, HIGHLIGHT_ART_DIMS, UI_ART_TEX_OP, LAYER_HOVER,
                                 nullptr);
    }

private:
    uint32_t m_state = 0;
};

}  // namespace gmagentdollhud

using namespace gmagentdollhud;

int32_t GmAgentDollProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<AgentDoll>(hdr, payload, reply);
}

int32_t GmAgentDollHighlightProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<DollHighlight>(hdr, payload, reply);
}
