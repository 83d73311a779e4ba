// The weapon bar and its slots.
#include "vx/ui/game/hud/gmweaponbar.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grmodelops.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/gmtipitem.h"
#include "vx/ui/game/hud/gmhudlinks.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uiicon.h"

#include <math.h>

namespace {

// Shows the player's weapon sets as a grid of slots and switches between them. The bar makes one
// child for each set whose preference is on; a click or drop there notifies the bar, which marks
// the chosen slot at once, sends the request and accepts no other until an equip-set message
// brings the item client's answer. Slots learn the active set only from the bar, and cache their
// models until items, icons, key or size change. The two textures are shared through file-wide
// handles that the bar loads and closes.
constexpr float    SLOT_BASE = 52, GLYPH_SIDE = 24;
// The fade is also the slot's scale: it runs between 0.75 and 1 at 2 per second, so a full change
// takes an eighth of a second.
constexpr float    FADE_INACTIVE = 0.75f, FADE_ACTIVE = 1.0f, FADE_RATE = 2.0f;
constexpr unsigned SLOT_LAYER = 4;
constexpr uint32_t SORT_GROUP = 6;
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t BG_TEXTURE_FLAGS = GR_TEXTURE_SINGLE_LEVEL;
// Stands both for no key bound to a slot and for no set change under way.
constexpr int32_t  NONE = -1;
// The remap value of the first set; the others follow in order, so set 2 is looked up as 131.
constexpr uint32_t KEY_FIRST_SET = 129;
constexpr uint32_t DRAG_ITEM = 5;
constexpr int32_t  DROP_EQUIP = 6;
constexpr uint32_t EQUIP_WEAPON = 0x1, EQUIP_OFF_HAND = 0x2;
// In texture coordinates: the quad begins before the icon's edge, so on a 52 unit quad the weapon
// is drawn 0.09375 * 52 = 4.875 units further along x.
constexpr float    WEAPON_SHIFT = -0.09375f;
// Counted in glyph cells, not in texture coordinates; Build scales it together with the cell's
// column and row.
constexpr float    GLYPH_INSET = 0.0390625f;
constexpr uint32_t TIP_ANCHOR = 10, TIP_ALIGN = 3;
constexpr uint32_t TIP_NAME_FLAGS = 255;

HGrTexture s_bgTex = nullptr;
HGrTexture s_glyphTex = nullptr;

const GmHudLinks& L() { return LinksGet<GmHudLinks>(); }
// The range test comes first, so a bad set number is simply not shown and no preference outside
// the bar's own run is read.
bool SetShown(uint32_t set) { return set < GM_WEAPON_SETS && PrefGetFlag(GM_WEAPON_BAR_PREF_FIRST + set) != 0; }
uint32_t CurrentSet() { return L().itemGetCurrentSet(); }

// Returns null for a null texture. The caller owns the returned handle and closes it once its
// model has been created.
HGrMaterial Material(HGrTexture texture) {
    if (!texture)
        return nullptr;
    const uint32_t texOp = UI_ART_TEX_OP, texFlags = 0;
    return GrMaterialCreate(1, &texture, &texOp, &texFlags, nullptr, nullptr, MATERIAL_FLAGS, GR_SORT_DEFAULT);
}

// A quad of size at the origin whose texture coordinates span uv0 to uv0 + uvSize.
HGrGeoset Quad(float side, Vec2 uv0, Vec2 uvSize) { return UiBuildMultiLayerQuad({side, side}, 1, &uv0, &uvSize); }

// ---- Slot ---------------------------------------------------------------------------

class Slot : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        // MakeSlot passes the set number itself as the create parameter, not a pointer to it.
        m_set = create ? (uint32_t)create->createParam : 0;
        if (!ALWAYS_TEXT(m_set < GM_WEAPON_SETS, "slotIndex < ITEM_PLAYER_EQUIP_SETS"))
            m_set = 0;
        const FrameId id = frameId;
        FrameSetMouseFlags(id, FRAME_MOUSE_DROP, 0);
        FrameSetTipPlacement(id, TIP_ANCHOR, TIP_ALIGN, Vec2{0, 0});
        // The items must be read before Tip, which chooses the kind of tip from them.
        L().itemGetSet(m_set, m_items);
        Tip();
        UiMsgSubscribe<UI_MSG_ITEM_ICON_CHANGED>(id);
        // The message for a change of the current set is not subscribed to here: the bar sends it
        // to each slot directly, which lets it mark a slot before the change is confirmed.
        UiMsgSubscribe<UI_MSG_EQUIP_SET_CHANGED>(id);
        FrameMsgSubscribe(id, FRAME_MSG_KEY_REMAP);
        ShowKey();
    }
    void OnDestroy() override { Discard(); }
    void OnLayout(const FrameMsgLayout* l) override {
        // The shorter side counts, as in OnPaint: a slot of 104 by 78 gets a scale of 1.5.
        // OnHitTest relies on this value.
        if (l)
            m_scale = (l->width < l->height ? l->width : l->height) / SLOT_BASE;
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        if (!paint || !(paint->layerFlags & (1u << SLOT_LAYER)))
            return;
        // Stays false on every early return below, so the state reply tells whether the last paint
        // of this layer really added models.
        m_drawn = false;
        const float w = paint->width, h = paint->height;
        // A slot of no size draws nothing: its model would have no size.
        if (!(w > 0) || !(h > 0))
            return;
        // The cached models are dropped when the size differs from that of the last paint, and
        // Build makes them anew.
        if (w != m_width || h != m_height)
            Discard();
        m_width = w, m_height = h;
        if (!m_model && !Build())
            return;
        // The models are built 52 units wide and scaled here. A 104 by 104 slot at fade 0.75 gets
        // k = 1.5, a picture 78 wide, and an offset of 13 on each side that keeps it centred.
        const float k = (w < h ? w : h) * m_fade / SLOT_BASE;
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformScaleOffset(GR_TRANSFORM_WORLD, GrVec3{k, k, 1},
                               GrVec3{(1 - m_fade) * w / 2, (1 - m_fade) * h / 2, 0});
        GrModelSetTransform(m_model, 0);
        GrModelSetColor(m_model, (GmWeaponBarFadeAlpha(m_fade) << 24) | 0xFFFFFFu);
        HGrModel models[2] = {m_model, m_glyph};
        if (m_glyph) {
            GrModelSetTransform(m_glyph, 0);
            GrModelSetColor(m_glyph, (GmWeaponBarFadeAlpha(m_fade) << 24) | 0xFFFFFFu);
        }
        // The world matrix is shared state, so the slot's scale is taken out again before it
        // returns.
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        FrameAddModels(frameId, m_glyph ? 2 : 1, models, SLOT_LAYER);
        m_drawn = true;
    }
    void OnHitTest(const FrameMsgHitTest* test) override {
        if (!test || !test->result)
            return;
        // The same shrunken square as painted: at scale 1 and fade 0.75 it is 39 wide and starts
        // at 6.5, so points between 6.5 and 45.5 hit and the edges do not. The margin must miss,
        // because neighbouring slots' rectangles overlap.
        const float side = SLOT_BASE * m_scale * m_fade, start = (1 - m_fade) * SLOT_BASE * m_scale / 2;
        const Vec2  p = test->point;
        *test->result = p.x > start && p.x < start + side && p.y > start && p.y < start + side ? 1 : 0;
        Answer(0);
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (mouse && mouse->button == 0)
            FrameNotify(frameId, GM_WEAPON_SLOT_NOTIFY_SELECT, m_set, 0);
    }
    void OnDragOver(const FrameMsgDragTarget* drag) override {
        // Drags of another kind are left unanswered; an item that does not fit gets an explicit 0.
        if (!drag || !drag->accept || drag->kind != DRAG_ITEM || !drag->data)
            return;
        *drag->accept = Equippable(*(const uint32_t*)drag->data) ? DROP_EQUIP : 0;
        Answer(0);
    }
    void OnDrop(const FrameMsgDragTarget* drag) override {
        if (!drag || drag->kind != DRAG_ITEM || !drag->data)
            return;
        // Tested again rather than relying on the answer given in OnDragOver.
        const uint32_t item = *(const uint32_t*)drag->data;
        if (!Equippable(item))
            return;
        const FrameId id = frameId;
        // The slot's set must be the selected one before the item is given. The notification runs
        // the bar's Select, which sets m_active through TellSlots before it returns; if Select
        // refuses, because a change is pending for instance, the drop is given up.
        if (!m_active) {
            FrameNotify(id, GM_WEAPON_SLOT_NOTIFY_SELECT, m_set, 0);
            // The notification may have destroyed this slot, so the frame is checked through the
            // local id before any member is read.
            if (!FrameIsValid(id) || !m_active)
                return;
        }
        UiMsgBroadcast<UI_MSG_GIVE_ITEM_TO_AGENT>({item, L().charGetControlled()});
    }
    void OnTiming(const void* payload) override {
        float dt = payload ? *(const float*)payload : 0;
        // A negative, infinite or NaN step counts as no time, so the fade cannot leave its range
        // or become NaN.
        if (!(dt >= 0) || !isfinite(dt))
            dt = 0;
        const float target = m_active ? FADE_ACTIVE : FADE_INACTIVE;
        m_fade += (m_active ? FADE_RATE : -FADE_RATE) * dt;
        // Clamps and stops the timing messages on arrival. With steps of 0.05 seconds an activated
        // slot goes 0.75, 0.85, 0.95 and then to 1, not 1.05.
        if (m_active ? m_fade >= target : m_fade <= target) {
            m_fade = target;
            FrameMsgUnsubscribe(frameId, FRAME_MSG_TIMING);
        }
        FrameClearContentLayers(frameId, 1u << SLOT_LAYER);
    }
    void OnKeyRemap() override { ShowKey(); }
    int32_t OnControlMsg(uint32_t msgId, const void*, void* reply, bool* answered) override {
        if (msgId != GM_WEAPON_SLOT_MSG_GET_STATE)
            return 0;
        if (reply)
            *(GmWeaponSlotState*)reply = {m_set, m_active, m_fade, GmWeaponBarFadeAlpha(m_fade), m_glyphIndex, m_drawn};
        *answered = true;
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        switch (msgId) {
        case UI_MSG_EQUIP_SET_CURRENT_CHANGED:
            // The same message goes to all existing slots, so the match turns one on and the rest
            // off.
            if (const UiMsgEquipSet* m = UiMsgPayload<UI_MSG_EQUIP_SET_CURRENT_CHANGED>(msgId, payload))
                SetActive(m->set == m_set);
            break;
        case UI_MSG_EQUIP_SET_CHANGED:
            if (const UiMsgEquipSet* m = UiMsgPayload<UI_MSG_EQUIP_SET_CHANGED>(msgId, payload))
                if (m->set == m_set) {
                    // The items are fetched before the models and the tip are renewed, since both
                    // are made from m_items.
                    L().itemGetSet(m_set, m_items);
                    Discard();
                    FrameClearContentLayers(frameId, 1u << SLOT_LAYER);
                    Tip();
                }
            break;
        case UI_MSG_ITEM_ICON_CHANGED:
            if (const UiMsgItem* m = UiMsgPayload<UI_MSG_ITEM_ICON_CHANGED>(msgId, payload))
                if (m->itemId && (m->itemId == m_items[0] || m->itemId == m_items[1])) {
                    Discard();
                    FrameClearContentLayers(frameId, 1u << SLOT_LAYER);
                }
            break;
        }
        return 0;
    }

private:
    // Item 0 is turned away before any lookup; otherwise one of the two hand slots in the mask is
    // enough.
    static bool Equippable(uint32_t item) {
        return item && L().itemIsEquippable(item) && (L().itemGetEquipSlotMask(item) & (EQUIP_WEAPON | EQUIP_OFF_HAND));
    }
    void SetActive(bool active) {
        const FrameId id = frameId;
        m_active = active;
        // Neighbouring slots overlap once one of them grows to full size, so the active one is
        // lifted above the others.
        FrameSetDepthLayer(id, active ? 1 : 0);
        // Needed even if the fade is already at its target: the first step then clamps it and
        // unsubscribes again.
        FrameMsgSubscribe(id, FRAME_MSG_TIMING);
    }
    // Drops the cached models; the next paint builds them again from the current items and key.
    // The handles are nulled because OnPaint takes a null m_model as the sign to build.
    void Discard() {
        HandleCloseSafe(m_model);
        HandleCloseSafe(m_glyph);
        m_model = m_glyph = nullptr;
    }
    // The background's two halves, then the off-hand and the weapon; the
    // glyph as a model of its own in the corner.
    bool Build() {
        // Two background halves and at most two icons: four entries are the most that can be
        // filled.
        HGrGeometry geometries[4] = {};
        HGrMaterial materials[4] = {};
        uint32_t    count = 0;
        const Vec2  half = {0.5f, 1};
        if (s_bgTex) {
            // Both halves of the background texture are laid over the whole quad as separate
            // layers, one on top of the other, not side by side.
            geometries[count] = Quad(SLOT_BASE, {0, 0}, half);
            materials[count++] = Material(s_bgTex);
            geometries[count] = Quad(SLOT_BASE, {0.5f, 0}, half);
            materials[count++] = Material(s_bgTex);
        }
        for (int i = 1; i >= 0; --i) {
            if (!m_items[i])
                continue;
            HGrTexture icon = UiIconGetItem(m_items[i]);
            if (!icon)
                continue;
            // Only a weapon with an off-hand item beside it is moved; alone it stays centred. The
            // test is on the item, so it is moved even if the off-hand's icon could not be had.
            const bool shifted = i == 0 && m_items[1];
            geometries[count] = Quad(SLOT_BASE, {shifted ? WEAPON_SHIFT : 0, 0}, {1, 1});
            materials[count++] = Material(icon);
            HandleClose(icon);
        }
        bool built = false;
        // With no background and no icon there is nothing to make a model from; Build returns
        // false and OnPaint tries again next time.
        if (count) {
            m_model = GrModelCreate(count, geometries, materials, nullptr, nullptr);
            built = m_model != nullptr;
            if (m_model)
                IGrModelSetSortGroup(m_model, SORT_GROUP);
        }
        // The local handles are closed whether or not the model could be created.
        for (uint32_t i = 0; i < count; ++i) {
            HandleCloseSafe(geometries[i]);
            HandleCloseSafe(materials[i]);
        }
        if (s_glyphTex) {
            const Vec2  at = GmWeaponBarGlyphOffset(m_glyphIndex);
            // The cell position times the glyph scale gives the texture origin, and one scale step
            // is the width of a cell.
            HGrGeometry glyph = Quad(GLYPH_SIDE, {at.x * GM_WEAPON_GLYPH_SCALE, at.y * GM_WEAPON_GLYPH_SCALE},
                                     {GM_WEAPON_GLYPH_SCALE, GM_WEAPON_GLYPH_SCALE});
            HGrMaterial material = Material(s_glyphTex);
            if (glyph && material) {
                m_glyph = GrModelCreate(1, &glyph, &material, nullptr, nullptr);
                if (m_glyph)
                    IGrModelSetSortGroup(m_glyph, SORT_GROUP);
            }
            HandleCloseSafe(glyph);
            HandleCloseSafe(material);
        }
        // The glyph does not count towards the result, so a slot without one is still painted.
        return built;
    }
    void Tip() {
        const FrameId id = frameId;
        if (m_items[0] && m_items[1])
            GmTipItemPairAttach(id, 0, GmTipItemPairCreate{m_items[0], m_items[1], TIP_NAME_FLAGS});
        else if (m_items[0] || m_items[1])
            GmTipItemAttach(id, 0, GmTipItemCreate{GM_TIP_ITEM_MODE_ITEM, m_items[0] ? m_items[0] : m_items[1],
                                                   TIP_NAME_FLAGS});
        else
            FrameClearTip(id);
    }
    // Searches the remap table, indexed by OS key, for this set's value; if several keys are
    // bound, the lowest key code wins. An unchanged key returns early and keeps the cached models.
    void ShowKey() {
        uint32_t remap[KEYS];
        FrameGetKeyRemap(KEYS, remap);
        int32_t key = NONE;
        for (uint32_t os = 0; os < KEYS && key == NONE; ++os)
            if (remap[os] == KEY_FIRST_SET + m_set)
                key = (int32_t)os;
        if (key == m_key)
            return;
        m_key = key;
        m_glyphIndex = GmWeaponBarGlyph(key);
        Discard();
        FrameClearContentLayers(frameId, 1u << SLOT_LAYER);
    }

    // The size at the last paint, kept to notice a change.
    float    m_width = 0, m_height = 0;
    uint32_t m_set = 0;
    bool     m_active = false;
    bool     m_drawn = false;
    float    m_scale = 1;
    float    m_fade = FADE_INACTIVE;
    HGrModel m_model = nullptr;
    HGrModel m_glyph = nullptr;
    // The weapon comes first and the off-hand second; 0 is an empty place.
    uint32_t m_items[2] = {0, 0};
    int32_t  m_key = NONE;
    uint32_t m_glyphIndex = GM_WEAPON_GLYPH_NONE;
};

// ---- Bar ----------------------------------------------------------------------------

class Bar : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        m_active = CurrentSet();
        // Loaded before the slots are made: a slot's Build uses whatever textures exist at that
        // moment and keeps the resulting model.
        if (ALWAYS_TEXT(!s_bgTex, "!s_bgTex")) {
            s_bgTex = GrTextureCreateFromFile(UiArtName(GM_WEAPON_BAR_ART_BACKGROUND).c_str(), BG_TEXTURE_FLAGS);
            s_glyphTex = GrTextureCreateFromFile(UiArtName(GM_WEAPON_BAR_ART_GLYPHS).c_str(), BG_TEXTURE_FLAGS);
        }
        FrameMsgSubscribe(id, PREF_MSG_FLAG);
        UiMsgSubscribe<UI_MSG_EQUIP_SET_CURRENT_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_EQUIP_SET_NOTICE>(id);
        FrameSetMouseFlags(id, 0, ~0u);
        for (uint32_t set = 0; set < GM_WEAPON_SETS; ++set)
            if (SetShown(set))
                MakeSlot(set);
        // Slots start inactive, so the current one is marked only after all of them exist.
        TellSlots(m_active);
    }
    void OnDestroy() override {
        HandleCloseSafe(s_bgTex);
        HandleCloseSafe(s_glyphTex);
        // Nulled so that the next bar passes the check in OnCreate and loads the textures again.
        s_bgTex = s_glyphTex = nullptr;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (n && n->notifyId == GM_WEAPON_SLOT_NOTIFY_SELECT && n->controlId >= GM_WEAPON_BAR_SLOT_CODE &&
            n->controlId < GM_WEAPON_BAR_SLOT_CODE + (int32_t)GM_WEAPON_SETS)
            Select((uint32_t)(n->controlId - GM_WEAPON_BAR_SLOT_CODE));
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        const GmWeaponBarGrid grid = GmWeaponBarGridFor(l->width, l->height);
        // A slot's place depends on its set number and not on how many slots are shown, so a
        // hidden set leaves its place empty.
        for (uint32_t set = 0; set < GM_WEAPON_SETS; ++set)
            if (const FrameId slot = FrameGetChild(frameId, GM_WEAPON_BAR_SLOT_CODE + (int32_t)set))
                FrameSetRect(slot, GmWeaponBarSlotPos(grid, l->height, set), {grid.side, grid.side});
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        // Zero, negative, NaN, infinite or very large sizes are left unanswered, because the grid
        // is worked out from the ratio of the two sides.
        if (!m || !m->result || !(m->width > 0) || !(m->height > 0) || !isfinite(m->width) || !isfinite(m->height) ||
            m->width >= 1e6f || m->height >= 1e6f)
            return;
        const GmWeaponBarGrid g = GmWeaponBarGridFor(m->width, m->height);
        *m->result = {g.columns * g.side - (g.columns - 1) * g.side / 4, g.rows * g.side - (g.rows - 1) * g.side / 4};
        Answer(0);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId == GM_WEAPON_BAR_MSG_SELECT) {
            // A missing payload becomes GM_WEAPON_SETS, which the next check refuses; for the
            // cycle message a missing payload means backwards.
            const uint32_t set = payload ? *(const uint32_t*)payload : GM_WEAPON_SETS;
            if (ALWAYS_TEXT(set < GM_WEAPON_SETS, "slotIndex < ITEM_PLAYER_EQUIP_SETS"))
                Select(set);
        } else if (msgId == GM_WEAPON_BAR_MSG_CYCLE) {
            Cycle(payload && *(const uint32_t*)payload != 0);
        } else {
            return 0;
        }
        *answered = true;
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        switch (msgId) {
        case UI_MSG_EQUIP_SET_CURRENT_CHANGED:
            // The item client's set is the truth, whoever asked for it.
            if (UiMsgPayload<UI_MSG_EQUIP_SET_CURRENT_CHANGED>(msgId, payload)) {
                m_pending = NONE;
                m_active = CurrentSet();
                TellSlots(m_active);
            }
            break;
        case UI_MSG_EQUIP_SET_NOTICE:
            if (UiMsgPayload<UI_MSG_EQUIP_SET_NOTICE>(msgId, payload)) {
                // As with a change, the wait ends here. A slot that Select marked ahead of time
                // loses its mark if the item client's set did not follow.
                m_pending = NONE;
                m_active = CurrentSet();
                TellSlots(m_active);
            }
            break;
        case PREF_MSG_FLAG:
            if (const PrefMsg* m = (const PrefMsg*)payload) {
                if (m->pref < GM_WEAPON_BAR_PREF_FIRST || m->pref >= GM_WEAPON_BAR_PREF_FIRST + GM_WEAPON_SETS)
                    break;
                const uint32_t set = m->pref - GM_WEAPON_BAR_PREF_FIRST;
                const FrameId  slot = FrameGetChild(frameId, GM_WEAPON_BAR_SLOT_CODE + (int32_t)set);
                if (m->value && !slot) {
                    MakeSlot(set);
                    // The new slot starts inactive and has to be told. The pending set takes
                    // precedence, or the slot chosen a moment ago would lose its mark.
                    TellSlots(m_pending != NONE ? (uint32_t)m_pending : m_active);
                } else if (!m->value && slot) {
                    FrameDestroy(slot);
                }
                FrameInvalidateLayout(frameId);
                FrameInvalidateSize(frameId);
            }
            break;
        }
        return 0;
    }

private:
    void MakeSlot(uint32_t set) {
        // Named from 1: set 0 becomes Slot1. The number is a single character.
        wchar_t name[8] = {L'S', L'l', L'o', L't', (wchar_t)(L'1' + set), 0};
        FrameCreate(frameId, 0, GM_WEAPON_BAR_SLOT_CODE + (int32_t)set, GmWeaponBarSlotProc, set, name);
    }
    // Sends directly to the slots that exist and leaves m_active alone, so Select can show a set
    // that is not confirmed yet.
    void TellSlots(uint32_t set) {
        const UiMsgEquipSet msg = {0, set};
        for (uint32_t i = 0; i < GM_WEAPON_SETS; ++i)
            if (const FrameId slot = FrameGetChild(frameId, GM_WEAPON_BAR_SLOT_CODE + (int32_t)i))
                FrameSendMsg(slot, UI_MSG_EQUIP_SET_CURRENT_CHANGED, &msg, nullptr);
    }
    void Select(uint32_t set) {
        if (!ALWAYS_TEXT(set < GM_WEAPON_SETS, "slotIndex < ITEM_PLAYER_EQUIP_SETS"))
            return;
        // One change at a time: further choices are dropped, not queued, until an equip-set
        // message clears m_pending. Sets without a shown slot cannot be chosen.
        if (m_pending != NONE || !SetShown(set))
            return;
        // Read again: the server may have switched sets on its own.
        m_active = CurrentSet();
        const GmHudLinks& links = L();
        if (set != m_active) {
            TellSlots(set);
            // Set before the request goes out, so that an answer arriving during the call clears
            // it and is not overwritten afterwards.
            m_pending = (int32_t)set;
            links.charWeaponSetUse(set);
        } else if (links.charGetBundle(links.charGetControlled())) {
            links.charBundleDrop();
        }
        // The announcement follows both a switch and a repeated choice, and uses the chosen set's
        // items, not those of the set being left.
        if (links.announceKeyIsDown()) {
            uint32_t pair[2] = {0, 0};
            links.itemGetSet(set, pair);
            if (pair[0] || pair[1])
                links.charAnnounceWeaponSet(links.charGetControlled(), pair[0], pair[1]);
        }
    }
    void Cycle(bool forward) {
        // Counts on from a pending set if there is one, though Select will ignore the result until
        // that change is answered.
        const uint32_t start = m_pending != NONE ? (uint32_t)m_pending : CurrentSet();
        if (!ALWAYS_TEXT(start < GM_WEAPON_SETS, "currSlot < ITEM_PLAYER_EQUIP_SETS"))
            return;
        uint32_t set = start;
        // Going back adds one less than the number of sets: with four sets, 0 leads to 3. Hidden
        // sets are passed over, and coming round to the start means there is no other to choose.
        do
            set = (set + (forward ? 1 : GM_WEAPON_SETS - 1)) % GM_WEAPON_SETS;
        while (set != start && !SetShown(set));
        if (set != start)
            Select(set);
    }

    // The item client's set as last read; a set still being asked for is held in m_pending.
    uint32_t m_active = 0;
    int32_t  m_pending = NONE;
};

}  // namespace

GmWeaponBarGrid GmWeaponBarGridFor(float width, float height) {
    // Without a usable size the grid is a single row of four with side 0, so there is no division
    // by zero.
    if (!(height > 0) || !(width > 0))
        return {4, 1, 0};
    const float ratio = width / height;
    uint32_t    best = 1;
    // A grid of c columns and 4 / c rows has the ratio c * c / 4, so the candidates are 0.25, 1
    // and 4. The nearest wins, and on a tie the smaller number of columns stays.
    float       bestDistance = fabsf(0.25f - ratio);
    for (uint32_t c : {2u, 4u}) {
        const float d = fabsf((float)(c * c) / 4 - ratio);
        if (d < bestDistance)
            best = c, bestDistance = d;
    }
    const uint32_t rows = 4 / best;
    // Neighbours share a quarter of a side, so n slots take n - (n - 1) / 4 sides. For 200 by 60
    // the ratio 3.33 picks four columns: 200 / 3.25 = 61.5 across and 60 / 1 = 60 down, so the
    // side is 60.
    const float    a = width / (best - (best - 1) / 4.0f), b = height / (rows - (rows - 1) / 4.0f);
    return {best, rows, a < b ? a : b};
}

Vec2 GmWeaponBarSlotPos(const GmWeaponBarGrid& grid, float height, uint32_t set) {
    const uint32_t c = grid.columns ? grid.columns : 1;
    // Slots step by three quarters of a side, just the width of an inactive slot. Rows count back
    // from the full height: with two columns, side 40 and height 70, set 0 lies at (0, 30) and set
    // 3 at (30, 0).
    return {0.75f * grid.side * (float)(set % c), height - 0.75f * grid.side * (float)(set / c) - grid.side};
}

// Maps key codes to cells of the glyph texture. Two runs share the first nine cells, so 49 and 96
// both give 0; 48 and 95 give 9; 32 to 43 give 10 to 21. Other codes have no glyph.
uint32_t GmWeaponBarGlyph(int32_t osKey) {
    if (osKey >= 49 && osKey <= 57)
        return (uint32_t)(osKey - 49);
    if (osKey >= 96 && osKey <= 104)
        return (uint32_t)(osKey - 96);
    if (osKey == 48 || osKey == 95)
        return 9;
    if (osKey >= 32 && osKey <= 43)
        return (uint32_t)(osKey - 32 + 10);
    return GM_WEAPON_GLYPH_NONE;
}

Vec2 GmWeaponBarGlyphOffset(uint32_t glyph) {
    // The texture has five cells in a row, so glyph 7 lies in column 2 of row 1, each moved in by
    // the inset.
    return {(float)(glyph % 5) + GLYPH_INSET, (float)(glyph / 5) + GLYPH_INSET};
}

uint32_t GmWeaponBarFadeAlpha(float fade) {
    // Spreads the range from 0.75 to 1 over 0 to 255: a fade of 0.875 gives 127.5, rounded to 128.
    // Values outside are clamped.
    const float a = (fade - FADE_INACTIVE) * 4 * 255;
    return a <= 0 ? 0 : a >= 255 ? 255 : (uint32_t)lroundf(a);
}

int32_t GmWeaponBarProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Bar>(hdr, payload, reply);
}

int32_t GmWeaponBarSlotProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Slot>(hdr, payload, reply);
}
