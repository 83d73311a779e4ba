// Character equipment and appearance: the items in both hands, the weapon
// kind that picks animation variants and the weapon's sound class, the
// bundle and holster models that take a hand's place, morphs.
#include "vx/agentview/avcharint.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"

using namespace IAgentView;

namespace {

// Keeps the items a character holds apart from what its hands show, and turns both into slots,
// linked models and a weapon kind. SetItems stores the held items and derives the weapon kind and
// sound class; SetSlot stores and applies what a slot shows. Equip and Unequip update the held
// items first, then RefreshBundle, RefreshHolster or a plain SetSlot decides the hand, a bundle
// taking precedence over a holster. Morph and Unmorph change the model in use and run both
// refreshes again, because the linked hand models were dropped. Tint and glow share one model
// effect, tracked in m_viewFlags.
constexpr uint8_t KIND_BOW = 5, KIND_STAFF = 6, KIND_SHIELD = 24;
constexpr uint32_t PREVIEW_SEQUENCE = 0x8985FC38;
constexpr uint32_t STATUS_HOLSTER = 0x8000;

// Link kinds of the bundle and holster models: which file each uses is data
// the link module keeps; the view names them by (kind, key).
struct HandModel {
    uint8_t linkKind;
    uint8_t file;  // 1..9: H1..H9, 11..17: B1..B7
};

// Kind 15, for example, gives link kind 8 with file 3. For a kind without a holster model *out
// stays unwritten, so test the result before reading it.
bool HolsterOf(uint8_t mainKind, HandModel* out) {
    switch (mainKind) {
    case 2: *out = {9, 1}; return true;
    case 5: *out = {8, 2}; return true;
    case 15: *out = {8, 3}; return true;
    case 22: *out = {9, 4}; return true;
    case 26: *out = {9, 5}; return true;
    case 27: *out = {9, 6}; return true;
    case 32: *out = {7, 7}; return true;
    case 35: *out = {8, 8}; return true;
    case 36: *out = {9, 9}; return true;
    default: return false;
    }
}

// Takes bits 16 to 30 of the status; zero means no bundle. RefreshBundle reads the low 8 bits as
// the bundle kind and the 7 above them as the variant: status 0x01020000 gives 0x0102, kind 2 with
// variant 1.
uint32_t Bundle(uint32_t status) { return (status >> 16) & 0x7FFF; }

}  // namespace

void AvCharWeaponOf(uint8_t mainKind, uint8_t offKind, uint32_t attr598, uint8_t hitType587, uint8_t* weaponKind,
                    uint8_t* soundClass) {
    uint8_t kind = 0, sound = 0;
    switch (mainKind) {
    case 2: kind = 2; sound = 2; break;
    case 5: kind = 4; sound = 1; break;
    case 6: kind = attr598 ? 3 : 6; break;
    case 15: kind = 3; sound = 3; break;
    case 22: kind = 7; sound = hitType587; break;
    case 26: kind = 8; sound = hitType587; break;
    case 27: kind = 2; sound = 7; break;
    case 28:
    case 42: kind = 5; break;
    case 32: kind = 9; sound = 4; break;
    case 35: kind = 10; sound = 5; break;
    case 36: kind = 11; sound = 6; break;
    default: break;
    }
    // The shield replaces the weapon kind but not the sound class: main kind 2 with a shield gives
    // weapon kind 1 and sound 2.
    if (offKind == KIND_SHIELD && mainKind != 22 && mainKind != 36)
        kind = 1;
    *weaponKind = kind;
    *soundClass = sound;
}

// Leaves the slots alone, so showing the items is up to the caller. It also overwrites a weapon
// kind set by a bundle, which is why RefreshBundle has to run afterwards while one is carried.
void CCharAgent::SetItems(uint16_t mainItem, uint16_t offItem) {
    uint8_t mainKind = AV_ITEM_KIND_NONE, offKind = AV_ITEM_KIND_NONE;
    uint32_t attr598 = 0, attr587 = 0, unused = 0;
    if (mainItem && Ops().itemGet && !Ops().itemGet(mainItem, &mainKind, &attr598, &attr587))
        mainKind = AV_ITEM_KIND_NONE;
    if (offItem && Ops().itemGet && !Ops().itemGet(offItem, &offKind, &unused, &unused))
        offKind = AV_ITEM_KIND_NONE;
    m_mainHandItem = mainItem;
    m_offHandItem = offItem;
    m_mainHandKind = mainKind;
    m_offHandKind = offKind;
    const uint8_t oldKind = m_weaponKind;
    // The damage type's hit sound: the sound module's table, one class per type.
    AvCharWeaponOf(mainKind, offKind, attr598, (uint8_t)(attr587 < 256 ? attr587 : 0), &m_weaponKind,
                   &m_weaponSoundClass);
    if (m_weaponKind != oldKind && (m_animation == 2 || m_animation == 3))
        MoveOrIdle();
}

// Sets what a slot shows, which can differ from what is held: with a bundle or holster model in
// the hand, m_slots[0] is 0 while m_mainHandItem keeps the item.
void CCharAgent::SetSlot(uint32_t slot, uint16_t item) {
    if (slot >= AV_CHAR_EQUIP_SLOTS)
        return;
    m_slots[slot] = item;
    if (Ops().compositeSetSlot)
        Ops().compositeSetSlot(m_agent, false, slot, item);
    // Only the two hand slots are passed to a morph model. The character's own model is updated
    // above as well, so its slots are current when Unmorph returns to it.
    if (slot < 2 && m_morphModel) {
        m_morphSlots[slot] = item;
        if (Ops().compositeSetSlot)
            Ops().compositeSetSlot(m_agent, true, slot, item);
    }
}

void CCharAgent::RefreshAppearance() {
    uint16_t slots[AV_CHAR_EQUIP_SLOTS];
    memcpy(slots, m_slots, sizeof(slots));
    BuildModel();
    for (uint32_t slot = 0; slot < AV_CHAR_EQUIP_SLOTS; ++slot)
        SetSlot(slot, slots[slot]);
    ApplyTint();
    Play(6);
}

// m_ownClassWord holds the real class while an override is active and 0 otherwise. With class 3,
// override 7 saves 3 and shows 7; a further override 9 still saves 3, not 7; passing 0 shows 3
// again and clears the saved word.
void CCharAgent::SetClassOverride(uint32_t classWord) {
    const uint32_t own = m_ownClassWord ? m_ownClassWord : m_classWord;
    const uint32_t shown = classWord ? classWord : own;
    m_ownClassWord = classWord ? own : 0;
    if (shown == m_classWord)
        return;
    m_classWord = shown;
    RefreshAppearance();
}

void CCharAgent::Equip(uint32_t hand, uint16_t item) {
    uint8_t kind = 0;
    uint32_t a = 0, b = 0;
    if (!item || (Ops().itemGet && !Ops().itemGet(item, &kind, &a, &b))) {
        LogMsg(LOG_WARNING, "(AgentId=%d) equipped unreported item #%d", (int)m_agent, (int)item);
        return;
    }
    // SetItems has to come first, since both refreshes read the held items and kinds from the
    // members and decide from them what the hand shows.
    if (hand < 2) {
        if (hand == 0)
            SetItems(item, m_offHandItem);
        else
            SetItems(m_mainHandItem, item);
        if (Bundle(m_dataVisible.status)) {
            RefreshBundle();
            return;
        }
        if (hand == 0 && (m_dataVisible.status & STATUS_HOLSTER)) {
            RefreshHolster();
            return;
        }
    }
    SetSlot(hand, item);
}

void CCharAgent::Unequip(uint32_t hand) {
    if (hand == 0 && m_mainHandKind != AV_ITEM_KIND_NONE)
        SetItems(0, m_offHandItem);
    else if (hand == 1 && m_offHandKind != AV_ITEM_KIND_NONE)
        SetItems(m_mainHandItem, 0);
    if (Bundle(m_dataVisible.status)) {
        RefreshBundle();
        // With both hands empty RefreshBundle returns early unless the bundle kind is 5, and
        // leaves the slots as they were, so the emptied hand is cleared here.
        if (hand < 2 && !(hand == 0 ? m_mainHandItem : m_offHandItem))
            SetSlot(hand, 0);
        return;
    }
    if (hand == 0 && (m_dataVisible.status & STATUS_HOLSTER)) {
        RefreshHolster();
        if (!m_mainHandItem)
            SetSlot(0, 0);
        return;
    }
    SetSlot(hand, 0);
}

void CCharAgent::RefreshBundle() {
    // Link kinds 7 to 10 are shared with RefreshHolster, so this takes off a holster model too.
    // The bits of m_linkedKinds limit it to models that were linked.
    for (uint32_t kind = 7; kind <= 10; ++kind)
        if (m_linkedKinds & (1u << kind)) {
            m_linkedKinds &= ~(1u << kind);
            Present(m_agent, AV_PRESENT_UNLINK, kind, 1);
        }
    const uint32_t bundle = Bundle(m_dataVisible.status);
    const uint32_t bundleKind = bundle & 0xFF, variant = (bundle >> 8) & 0x7F;
    if (!m_mainHandItem && !m_offHandItem && bundleKind != 5)
        return;
    // A staff stays in the hand despite a bundle. SetItems gets the items already held, only to
    // derive the weapon kind again after an earlier bundle may have replaced it.
    if (!bundle || m_mainHandKind == KIND_STAFF) {
        SetSlot(0, m_mainHandItem);
        SetSlot(1, m_offHandItem);
        SetItems(m_mainHandItem, m_offHandItem);
        return;
    }
    // A weapon of -1 keeps the current weapon kind. A file of 0 means no model for that hand,
    // which then shows its held item.
    int32_t weapon = -1;
    uint32_t mainFile = 0, offFile = 0, offLink = 0;
    switch (bundleKind) {
    case 1: weapon = 11; mainFile = 11; break;
    case 2: weapon = 1; mainFile = 12; offFile = 13; offLink = 10; break;
    case 3:
        if (m_mainHandKind == 2 || m_mainHandKind == 27) {
            weapon = 1;
            mainFile = 14;
        }
        break;
    case 4: weapon = 9; mainFile = 14; offFile = 15; offLink = 8; break;
    case 5: weapon = 2; mainFile = 14; break;
    default: break;
    }
    if (bundleKind == 3 && weapon < 0)
        return;  // no bundle model: the slots stay as they are
    // The variant changes what the kind chose above. Kind 2 with variant 1 keeps weapon kind 1 and
    // main file 12, but its off-hand model goes from file 13 on link 10 to file 16 on link 8.
    if (variant == 1) {
        offFile = 16;
        offLink = 8;
    } else if (variant == 2 && m_mainHandKind == 2) {
        weapon = 9;
        offFile = 17;
        offLink = 8;
    }
    // The slot is emptied so that the item does not show together with the model. Without the link
    // bit the next refresh would not unlink it.
    if (mainFile) {
        SetSlot(0, 0);
        m_linkedKinds |= 1u << 9;
        Present(m_agent, AV_PRESENT_LINK, 9, mainFile);
    } else {
        SetSlot(0, m_mainHandItem);
    }
    if (offFile) {
        SetSlot(1, 0);
        m_linkedKinds |= 1u << offLink;
        Present(m_agent, AV_PRESENT_LINK, offLink, offFile);
    } else {
        SetSlot(1, m_offHandItem);
    }
    if (weapon >= 0) {
        m_weaponKind = (uint8_t)weapon;
        if (m_animation == 2 || m_animation == 3)
            MoveOrIdle();
    }
}

void CCharAgent::RefreshHolster() {
    if (Bundle(m_dataVisible.status))
        return;
    for (uint32_t kind = 7; kind <= 10; ++kind)
        if (m_linkedKinds & (1u << kind)) {
            m_linkedKinds &= ~(1u << kind);
            Present(m_agent, AV_PRESENT_UNLINK, kind, 1);
        }
    if (!m_mainHandItem)
        return;
    HandModel holster;
    if (m_mainHandKind == KIND_STAFF || !(m_dataVisible.status & STATUS_HOLSTER)) {
        SetSlot(0, m_mainHandItem);
    } else if (HolsterOf(m_mainHandKind, &holster)) {
        SetSlot(0, 0);
        m_linkedKinds |= 1u << holster.linkKind;
        Present(m_agent, AV_PRESENT_LINK, holster.linkKind, holster.file);
    }
}

void CCharAgent::Morph(uint32_t modelId) {
    // The new model is made before anything is torn down, so a failure leaves the present look as
    // it is.
    HModel model = Ops().compositeCreate ? Ops().compositeCreate(m_agent, m_classWord, m_playerId, modelId) : nullptr;
    if (!model) {
        LogMsg(LOG_WARNING, "(AgentId=%d) no model for morph %u", (int)m_agent, modelId);
        return;
    }
    m_morphModelId = modelId;
    Present(m_agent, AV_PRESENT_UNLINK, 0xFFFFFFFE, 0);  // all but kind 11
    m_linkedKinds &= 1u << 11;
    if (m_animSetMorph)
        CharAnimSetRelease(m_animSetMorph);
    HModel old = m_morphModel;
    m_viewFlags &= ~AV_CHAR_FLAG_FLASH;
    ModelEffect(8, 0);
    m_morphModel = model;
    UseModel(model);
    // The old model is closed only after UseModel has moved to the new one, and not when both
    // handles are the same.
    if (old && old != model)
        HandleClose(old);
    m_animSetMorph = CharAnimSetGet(model, false);
    const float scale = ModelGetScale(model);
    if (AV_FAULT(scale > 0.05f && scale < 20.0f, "scale > 0.05f && scale < 20.0f"))
        SetScale(scale, true);
    SetSlot(0, m_slots[0]);
    SetSlot(1, m_slots[1]);
    uint32_t id = 0, index = 0;
    if (CharAnimSetLookup(m_animSetMorph, m_weaponKind, 15, &id, &index))
        PlayAnimation(15, id, index, INFINITY);
    else
        Play(IdleAnim());
    // The order matters: without a bundle RefreshBundle unlinks kinds 7 to 10 and puts held items
    // back in the hands, so if it ran second it would undo the holster.
    RefreshBundle();
    RefreshHolster();
}

void CCharAgent::Unmorph() {
    Present(m_agent, AV_PRESENT_UNLINK, 0xFFFFFFFE, 0);
    m_linkedKinds &= 1u << 11;
    if (m_animSetMorph)
        CharAnimSetRelease(m_animSetMorph);
    m_animSetMorph = nullptr;
    if (!AV_FAULT(m_baseModel != nullptr, "m_composite"))
        return;
    HModel morph = m_morphModel;
    // Cleared before the refreshes below, so that their SetSlot calls go to the character's own
    // model only.
    m_morphModel = nullptr;
    UseModel(m_baseModel);
    if (morph)
        HandleClose(morph);
    m_morphSlots[0] = m_morphSlots[1] = 0;
    SetScale(ModelGetScale(m_baseModel), true);
    m_morphModelId = 0;
    Play(IdleAnim());
    RefreshBundle();
    RefreshHolster();
}

// ---- tint, glow, guild ----

void CCharAgent::ModelEffect(uint32_t effect, bool on) {
    if (!m_model)
        return;
    if (on)
        ModelAddEffect(m_model, effect);
    else
        ModelRemoveEffect(m_model, effect);
}

// Unpacks alpha, red, green and blue from the top byte down and passes them as red, green, blue,
// alpha in 0 to 1. With opaque set, the alpha byte is ignored and 1 is sent.
static void ShaderColor(HModel model, uint32_t argb, bool opaque) {
    const float v[4] = {(float)((argb >> 16) & 0xFF) / 255.0f, (float)((argb >> 8) & 0xFF) / 255.0f,
                        (float)(argb & 0xFF) / 255.0f, opaque ? 1.0f : (float)(argb >> 24) / 255.0f};
    if (model)
        ModelSetShaderParam(model, 0, v);
}

constexpr uint32_t MODEL_EFFECT_TINT = 10;

// Works the colour out anew from the map flags, colour index and view flags, so it can be rerun
// after a change. Players carry it on the tabard, other characters as an effect on the model.
void CCharAgent::ApplyTint() {
    if (!(m_flags & AV_AGENT_FLAG_DRAWN))
        return;
    const bool enabled = (MapFlags() & MISSION_FLAG_TEAM_COLORS) != 0;
    const uint8_t index = m_data ? m_data->colorIndex : 0;
    const bool shown = (enabled && index) || !(m_viewFlags & AV_CHAR_FLAG_TINT_SUPPRESSED);
    const uint32_t color = shown && index && Ops().colorArgb ? Ops().colorArgb(index, false) : 0;
    if (IsPlayer()) {
        if (shown)
            Present(m_agent, AV_PRESENT_TABARD, m_data ? m_data->guildId : 0, enabled ? color : 0);
        else
            Present(m_agent, AV_PRESENT_TABARD, 0, 0);
    } else if (color && enabled) {
        if (!(m_viewFlags & AV_CHAR_FLAG_TINT)) {
            m_viewFlags |= AV_CHAR_FLAG_TINT;
            ModelEffect(MODEL_EFFECT_TINT, true);
        }
        ShaderColor(m_model, color, false);
    } else if ((m_viewFlags & AV_CHAR_FLAG_TINT) && !(m_viewFlags & AV_CHAR_FLAG_GLOW)) {
        // Glow uses the same model effect, so the tint leaves it on while the glow flag is set.
        ModelEffect(MODEL_EFFECT_TINT, false);
        m_viewFlags &= ~AV_CHAR_FLAG_TINT;
    }
    if (IsNamePlateShown())
        RefreshNamePlate(m_flags, m_flags, true);
}

void CCharAgent::SetGlow(uint32_t argb) {
    m_viewFlags |= AV_CHAR_FLAG_TINT | AV_CHAR_FLAG_GLOW;
    ModelEffect(MODEL_EFFECT_TINT, true);
    ShaderColor(m_model, argb, true);
}

void CCharAgent::SetTintSuppressed(bool flag) {
    const uint32_t before = m_viewFlags;
    if (flag)
        m_viewFlags &= ~AV_CHAR_FLAG_TINT_SUPPRESSED;
    else
        m_viewFlags |= AV_CHAR_FLAG_TINT_SUPPRESSED;
    if (before != m_viewFlags)
        ApplyTint();
}

void CCharAgent::SetGuild(uint16_t guildId) {
    if (!m_data || m_data->guildId == guildId)
        return;
    m_data->guildId = m_dataVisible.guildId = guildId;
    ApplyTint();
}

void CCharAgent::SetColorIndex(uint8_t colorIndex) {
    if (!m_data || m_data->colorIndex == colorIndex)
        return;
    m_data->colorIndex = m_dataVisible.colorIndex = colorIndex;
    ApplyTint();
}

void CCharAgent::SetPose(uint8_t pose) {
    // Pose bytes come from the server: only the five poses there are.
    if (pose > 5) {
        LogMsg(LOG_WARNING, "(AgentId=%d) pose %u out of range", (int)m_agent, (unsigned)pose);
        return;
    }
    if (m_data)
        m_data->pose = pose;
    m_dataVisible.pose = pose;
}

uint8_t CCharAgent::GetProfession(uint32_t which) const {
    if (which >= 2)
        return 0;
    const uint8_t p = m_dataVisible.profession[which];
    if (which == 0 && !p) {
        // Only the first profession falls back on the class, and only if the class has flag
        // 0x2000, CLASS_FLAG_HERO (0x20) or CLASS_FLAG_HENCHMAN (0x10), which together make
        // 0x2030.
        const AvCharClass cls = ClassOf(m_agent, m_classWord);
        return (cls.flags & 0x2030) ? cls.profession : 0;
    }
    return p;
}

// The interface's copy of the look plays the preview pose.
void CCharAgent::PreviewModel(HModel* model, void** composite) {
    *model = nullptr;
    *composite = nullptr;
    // Without the hook the caller gets null in both outputs. While a class override is active, the
    // hook below receives player id 0.
    if (!Ops().previewCreate)
        return;
    *model = Ops().previewCreate(m_agent, m_classWord, m_ownClassWord ? 0 : m_playerId, m_morphModelId, m_slots,
                                 composite);
    if (*model)
        ModelPlaySequence(*model, PREVIEW_SEQUENCE, 0);
}
