/*
 * Puts items and dyes on a character's composite, plays a pose that suits the weapon held, and
 * keeps one light rig shared by the lit models. Setting a hand slot also picks a pose: weapon kind
 * gives a list of letters, each letter a sequence id, and the first id the model has is played.
 * The rig is independent of this and lives in file-level state under a reference count: the first
 * AddRef builds it, the last release closes it, and models can be put in its zone only in between.
 */
#include "vx/ui/uicharmodel.h"

#include "vx/ui/uilinks.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "vx/item/cli/itcliapi.h"

namespace {

// ---- Poses ------------------------------------------------------------------

constexpr unsigned POSE_PLACES = 12;
constexpr uint32_t POSE_FIRST = 0x8985FC25;
constexpr uint32_t POSE_PLAY_FLAGS = MODEL_PLAY_KEEP;
constexpr uint32_t POSE_PLAY_FLAGS_ALTERNATIVE = MODEL_PLAY_KEEP | MODEL_PLAY_NO_CROSSFADE;
constexpr uint32_t WEAPON_KIND_EMPTY_HAND = ITEM_TYPES;

// Letters in order of preference; the places after them are empty.
struct PoseList {
    uint8_t kinds[4];  // weapon kinds, 0 ends
    char    letters[POSE_PLACES + 1];
};
// A kind should stand in one row: the search runs from the top and stops at the first match.
const PoseList s_poseLists[] = {
    {{1, 2, 12, 27}, "wstuhcr"},
    {{5}, "bswuhcr"},
    {{6}, "phbuscr"},
    {{15}, "hbwsucr"},
    {{22}, "rswcubh"},
    {{24}, "stuhbcr"},
    {{26}, "crswuhb"},
    {{28}, "tsrcubh"},
    {{32}, "dswtuhc"},
    {{35}, "yhcwsur"},
    {{36}, "atrswch"},
};
const char s_poseOther[POSE_PLACES + 1] = "usthbcr";

const char* PoseLetters(uint32_t weaponKind) {
    // Unused places in kinds are 0, so the test for a nonzero kind keeps weapon kind 0 from
    // matching that padding; it falls through to the general list.
    for (const PoseList& list : s_poseLists)
        for (uint8_t kind : list.kinds)
            if (kind && kind == weaponKind)
                return list.letters;
    return s_poseOther;
}

// The kind of the item in hand; an empty hand, and an item whose record
// is not held, take the general list.
uint32_t WeaponKind(uint32_t itemId) {
    const ItemData* data = itemId ? ItemCliGetData(itemId) : nullptr;
    return data ? data->type : WEAPON_KIND_EMPTY_HAND;
}

// An id that is 0 or fails validation becomes 0, which the slot code treats as an empty slot.
uint32_t ValidItem(uint32_t itemId) { return itemId && ItemCliValidate(itemId) ? itemId : 0; }

// An item without a held record counts as one-handed, so the off hand keeps its item.
bool IsTwoHanded(uint32_t itemId) {
    const ItemData* data = itemId ? ItemCliGetData(itemId) : nullptr;
    return data && (data->flags & ITEM_FLAG_TWO_HANDED);
}

bool IsHidden(unsigned slot, uint32_t hideFlags) {
    switch (slot) {
    case 4: return hideFlags & UI_CHAR_MODEL_HIDE_SLOT_4;
    case 7: return hideFlags & UI_CHAR_MODEL_HIDE_SLOT_7;
    case 8: return hideFlags & UI_CHAR_MODEL_HIDE_SLOT_8;
    default: return false;
    }
}

// ---- The light rig ----------------------------------------------------------

struct RigLight {
    uint8_t color[3];
    float   intensity;
    GrVec3  direction;
    uint8_t color2[3];
};
constexpr unsigned RIG_LIGHTS = 2;
const RigLight s_rigLights[RIG_LIGHTS] = {
    {{134, 164, 209}, 0.347f, {0.219465f, -0.845841f, 0.484308f}, {112, 98, 98}},
    {{255, 205, 125}, 0.323232f, {0, -1, 0}, {0, 0, 0}},
};
constexpr float RIG_SCALE_LIGHTING = 0.5f;

// While the count is 0 the zone and both lights are null. A light may also be null while the rig
// is held, if its creation failed.
uint32_t     s_charLightRefCount = 0;
HGrLightZone s_charLightZone = nullptr;
HGrLight     s_charLights[RIG_LIGHTS] = {};

void RigClose() {
    for (HGrLight& light : s_charLights) {
        if (light)
            HandleClose(light);
        light = nullptr;
    }
    if (s_charLightZone)
        HandleClose(s_charLightZone);
    s_charLightZone = nullptr;
    s_charLightRefCount = 0;
}

}  // namespace

uint32_t UiCharModelPoseSequenceId(char letter) {
    if (letter < 'a' || letter > 'z')
        return UI_CHAR_MODEL_POSE_EMPTY;
    // The ids skip over letters the pose set has no sequence for.
    const uint32_t skipped =
        (letter >= 'k') + (letter >= 'v') + 4 * (letter == 'v') + (letter >= 'z') + (letter == 'z');
    // For example 'w' is 22 places after 'a' and skips 2, giving POSE_FIRST + 20. 'k', 'v' and 'z'
    // land on the ids of 'j', 'q' and 'x'; no pose list uses these letters.
    return POSE_FIRST + (uint32_t)(letter - 'a') - skipped;
}

void UiCharModelPlayWeaponPose(HModel model, uint32_t itemId, bool alternative) {
    if (!ALWAYS(model))
        return;
    const char* letters = PoseLetters(WeaponKind(itemId));
    uint32_t index = 0;
    // The lists hold 7 letters, so the last 5 places are '\0' and ask for
    // UI_CHAR_MODEL_POSE_EMPTY. If nothing is found, index stays 0 and sequence 0 is played.
    for (unsigned place = 0; place < POSE_PLACES; ++place) {
        uint32_t count = 0, start = 0;
        ModelFindSequences(model, UiCharModelPoseSequenceId(letters[place]), &count, &start);
        if (count) {
            index = start;
            break;
        }
    }
    LinksGet<UiLinks>().modelPlaySequenceIndex(model, index,
                                               alternative ? POSE_PLAY_FLAGS_ALTERNATIVE : POSE_PLAY_FLAGS);
}

// Returns false only for a null itemIds or a slot out of range. Slots 0 and 1 each rewrite both
// hands, so itemIds must hold the whole outfit, not just the changed slot; dyes may be null.
bool UiCharModelSetSlot(HComposite composite, unsigned slot, const uint32_t itemIds[UI_CHAR_MODEL_SLOTS],
                        const uint16_t dyes[UI_CHAR_MODEL_SLOTS], HModel model, uint32_t hideFlags) {
    if (!ALWAYS(itemIds))
        return false;
    if (slot >= UI_CHAR_MODEL_SLOTS) {
        LogMsg(LOG_FAILURE, "Character model: slot %u refused", slot);
        return false;
    }
    const UiLinks& links = LinksGet<UiLinks>();
    if (IsHidden(slot, hideFlags)) {
        links.cpsSetSlotItem(composite, slot, 0, 0);
        return true;
    }
    if (slot >= 2) {
        // An empty slot takes no dye.
        const uint32_t item = ValidItem(itemIds[slot]);
        links.cpsSetSlotItem(composite, slot, item, item && dyes ? dyes[slot] : 0);
        return true;
    }
    // The hands go together: a two-handed weapon leaves nothing for the off
    // hand, whatever the caller's array holds there.
    const uint32_t main = ValidItem(itemIds[0]);
    const bool twoHanded = IsTwoHanded(main);
    const uint32_t off = twoHanded ? 0 : ValidItem(itemIds[1]);
    links.cpsSetSlotItem(composite, 1, off, off && dyes ? dyes[1] : 0);
    links.cpsSetSlotItem(composite, 0, main, main && dyes ? dyes[0] : 0);
    const bool alternative = hideFlags & UI_CHAR_MODEL_POSE_ALTERNATIVE;
    // With main 0 and slot 0 this plays the empty-hand pose, even if the off hand holds something.
    if (twoHanded || slot == 0) {
        UiCharModelPlayWeaponPose(model, main, alternative);
        return true;
    }
    // The main hand's pose is played last, over the off hand's; with an empty main hand the off
    // hand's pose stands.
    UiCharModelPlayWeaponPose(model, off, alternative);
    if (main)
        UiCharModelPlayWeaponPose(model, main, alternative);
    return true;
}

void UiCharModelLightAddRef() {
    const float scale = ModelsGetLightingFlag() ? RIG_SCALE_LIGHTING : 1.0f;
    // Later holders share the rig as built, so a change of the lighting flag takes effect only
    // once the rig has been closed and built again.
    if (s_charLightRefCount++)
        return;
    s_charLightZone = GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE);
    for (unsigned i = 0; i < RIG_LIGHTS; ++i) {
        const RigLight& row = s_rigLights[i];
        HGrLight light = GrLightCreateInZone(s_charLightZone, GR_LIGHT_DIRECTIONAL, row.color[0], row.color[1],
                                             row.color[2], row.intensity * scale);
        if (!light) {
            LogMsg(LOG_FAILURE, "Character models: light %u of the rig could not be made", i);
            continue;
        }
        // The second colour takes the bare scale, not the row's intensity: with the flag set, the
        // first light gets 0.347 * 0.5 = 0.1735 above but 0.5 here.
        GrLightSetColor2(light, row.color2[0], row.color2[1], row.color2[2], scale);
        GrLightSetDirection(light, row.direction, false);
        s_charLights[i] = light;
    }
}

// Refusing at 0 keeps the unsigned count from wrapping. This also covers a holder that releases
// after UiCharModelLightShutdown has already reset the count.
void UiCharModelLightRelease() {
    if (!s_charLightRefCount) {
        LogMsg(LOG_FAILURE, "Character models: light rig released without a reference; refused");
        return;
    }
    if (--s_charLightRefCount == 0)
        RigClose();
}

void UiCharModelLightModels(uint32_t count, const HGrModel* models) {
    if (!s_charLightRefCount) {
        LogMsg(LOG_FAILURE, "Character models: models lit by a light rig nobody holds; refused");
        return;
    }
    if (!ALWAYS_TEXT(count && models, "count && models"))
        return;
    GrModelsSetLightZone(count, models, s_charLightZone);
}

void UiCharModelLightShutdown() {
    if (!s_charLightRefCount)
        return;
    LogMsg(LOG_FAILURE, "Character models: the light rig was still held (%u references) at the interface's end; "
                        "closed", s_charLightRefCount);
    RigClose();
}

uint32_t UiCharModelLightGetRefCount() { return s_charLightRefCount; }

// Null while nobody holds the rig. The caller gets no reference of its own, so the handle is good
// only as long as the rig is held.
HGrLightZone UiCharModelLightGetZone() { return s_charLightZone; }
