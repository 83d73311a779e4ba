// A player composite's component: one part's geometry, its four textures
// from the cache, and the tints of its armour and skin layers.
#include "vx/composite/cpstex.h"

#include "vx/composite/cpsdata.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"

namespace {

// A tint is allocated on its first use and overwritten after that. The component owns it until
// CpsComponentReset deletes it, and null means the layer is drawn untinted.
void SetAdjust(ItemColorShift** slot, const ItemColorShift& value) {
    if (!*slot)
        *slot = new ItemColorShift;
    **slot = value;
}

// A half-size component reads the twin files directly. A full-size one accepts an upscaled twin
// when first set. When polling it asks for the real file, so that no new placeholder is made while
// waiting.
unsigned Request(const CpsComponent* component, bool poll) {
    if (component->flags & CPS_COMPONENT_HALF)
        return CPS_REQUEST_HALF_TWIN;
    return poll ? CPS_REQUEST_FULL : CPS_REQUEST_FULL_OR_TWIN;
}

}  // namespace

// Fills the component from its record and loads its textures. The tints are left as they are, so
// they carry over from one part to the next. Success means that the record exists: a texture that
// fails to load just stays null, and CpsComponentApply then skips its layer.
bool CpsComponentSet(CpsComponent* component, uint32_t id, unsigned sex, unsigned resolution, bool* placeholder) {
    ASSERT(id);
    if (placeholder)
        *placeholder = false;
    // CpsDataGetItem asserts on id 0 and on unknown ids, so the type lookup, which answers
    // CPS_TYPES for those, filters them out first.
    const CpsItem* record = id && CpsDataGetType(id) < CPS_TYPES ? CpsDataGetItem(id) : nullptr;
    if (!record) {
        LogMsg(LOG_WARNING, "Composite %u: no such part", id);
        CpsComponentReset(component);
        return false;
    }
    const unsigned group = sex == 1 ? CPS_FILE_GEOMETRY_SEX1 : CPS_FILE_GEOMETRY_SEX0;
    uint32_t flags = 0;
    if (record->header & CPS_HEADER_OVERLAY)
        flags |= CPS_COMPONENT_OVERLAY;
    if (resolution == 1)
        flags |= CPS_COMPONENT_HALF;
    // Body parts, whose types lie below CPS_TYPE_FIRST_ITEM, count as masked on both layers. An
    // item needs a mask file, or for skin the header bit.
    if (!CpsDataIsItem(id)) {
        flags |= CPS_COMPONENT_ARMOUR_MASK | CPS_COMPONENT_SKIN_MASK;
    } else {
        if (record->file[group + 1 + CPS_TEX_ARMOUR_MASK])
            flags |= CPS_COMPONENT_ARMOUR_MASK;
        if (record->file[group + 1 + CPS_TEX_SKIN_MASK] || (record->header & CPS_HEADER_SKIN_MASK))
            flags |= CPS_COMPONENT_SKIN_MASK;
    }
    // The flags must be stored before the texture loop, because Request reads the half-size bit
    // from them. This also clears the placeholder bits of the previous part.
    component->flags = flags;
    component->sexGroup = group;
    component->m_id = id;
    component->geometry = record->file[group];
    for (unsigned i = 0; i < 4; ++i) {
        if (component->m_texture[i]) {
            HandleClose(component->m_texture[i]);
            component->m_texture[i] = nullptr;
        }
        // The textures follow the geometry slot of their sex: for sex 1 the group is 5, so texture
        // 2 is in slot 5 + 1 + 2 = 8.
        const uint32_t file = record->file[group + 1 + i];
        if (!file)
            continue;
        bool scaled = false;
        component->m_texture[i] = CpsTextureCacheGet(file, Request(component, false), &scaled);
        if (scaled)
            component->flags |= 1u << (CPS_COMPONENT_PLACEHOLDER_SHIFT + i);
    }
    if (placeholder)
        *placeholder = (component->flags & CPS_COMPONENT_PLACEHOLDERS) != 0;
    return true;
}

// Handles and tints are released first, since the final assignment overwrites the pointers that
// own them.
void CpsComponentReset(CpsComponent* component) {
    for (HGrTexture& texture : component->m_texture) {
        if (texture)
            HandleClose(texture);
        texture = nullptr;
    }
    delete component->adjustA;
    delete component->adjustB;
    *component = CpsComponent();
}

uint32_t CpsComponentGetGeometry(const CpsComponent* component, bool* overlay) {
    ASSERT(component->m_id);
    if (ALWAYS(overlay))
        *overlay = (component->flags & CPS_COMPONENT_OVERLAY) != 0;
    return component->geometry;
}

// Hair colour shares adjustA with the armour layer's dye, so whichever is set last wins.
void CpsComponentSetHairColor(CpsComponent* component, const DyeColor& color) {
    ItemColorShift shift;
    ConstDyeToShift(color, &shift);
    SetAdjust(&component->adjustA, shift);
}

void CpsComponentSetSkinColor(CpsComponent* component, const DyeColor& color) {
    ItemColorShift shift;
    ConstDyeToShift(color, &shift);
    SetAdjust(&component->adjustB, shift);
}

void CpsComponentSetDye(CpsComponent* component, const ItemColorShift& dye) {
    SetAdjust(&component->adjustA, dye);
    SetAdjust(&component->adjustB, dye);
}

// Skin is blended in first and armour is drawn after it. A layer is tinted only when it has both
// its mask flag and a tint, otherwise it is copied plain.
void CpsComponentApply(const CpsComponent* component, HModel model, unsigned profession, unsigned sex, unsigned number,
                       unsigned resolution) {
    const HGrTexture* t = component->m_texture;
    if (t[CPS_TEX_SKIN]) {
        if ((component->flags & CPS_COMPONENT_SKIN_MASK) && component->adjustB)
            CpsTextureBlitTinted(model, t[CPS_TEX_SKIN], profession, sex, CPS_BLIT_SKIN, number, resolution,
                                 GR_BLT_BLEND, *component->adjustB, t[CPS_TEX_SKIN_MASK]);
        else
            CpsTextureBlit(model, t[CPS_TEX_SKIN], profession, sex, CPS_BLIT_SKIN, number, resolution, GR_BLT_BLEND);
    }
    if (t[CPS_TEX_ARMOUR]) {
        if ((component->flags & CPS_COMPONENT_ARMOUR_MASK) && component->adjustA)
            CpsTextureBlitTinted(model, t[CPS_TEX_ARMOUR], profession, sex, CPS_BLIT_ARMOUR, number, resolution, 0,
                                 *component->adjustA, t[CPS_TEX_ARMOUR_MASK]);
        else
            CpsTextureBlit(model, t[CPS_TEX_ARMOUR], profession, sex, CPS_BLIT_ARMOUR, number, resolution, 0);
    }
}

// Swaps placeholders for the real textures as their files arrive. The result tells whether any are
// still waiting, not whether one was swapped, so the call that replaces the last one returns
// false.
bool CpsComponentPoll(CpsComponent* component) {
    if (!(component->flags & CPS_COMPONENT_PLACEHOLDERS))
        return false;
    // The tables may have been replaced since the part was set. An id that is now unknown gives no
    // record, and its placeholders stay.
    const CpsItem* record = CpsDataGetType(component->m_id) < CPS_TYPES ? CpsDataGetItem(component->m_id) : nullptr;
    for (unsigned i = 0; i < 4; ++i) {
        const uint32_t bit = 1u << (CPS_COMPONENT_PLACEHOLDER_SHIFT + i);
        if (!(component->flags & bit))
            continue;
        const uint32_t file = record ? record->file[component->sexGroup + 1 + i] : 0;
        bool scaled = false;
        HGrTexture texture = file ? CpsTextureCacheGet(file, Request(component, true), &scaled) : nullptr;
        if (!texture)
            continue;
        // The cache still answers with the scaled twin, so this extra handle is closed and the bit
        // stays set for the next poll.
        if (scaled) {
            HandleClose(texture);
            continue;
        }
        if (ALWAYS(component->m_texture[i]))
            HandleClose(component->m_texture[i]);
        component->m_texture[i] = texture;
        component->flags &= ~bit;
    }
    return (component->flags & CPS_COMPONENT_PLACEHOLDERS) != 0;
}
