// Player composite parts: the component record, the cache of composite
// texture files with their half-size placeholders, and the blits that draw
// components, team colours and tabards into a model's blit textures.
#pragma once

#include "vx/composite/cpsapi.h"

#include "engine/gr/grtex.h"
#include "vx/const/constitem.h"

#include <stdint.h>

// Blit textures of a composite model.
enum : unsigned {
    CPS_BLIT_SKIN = 0,
    CPS_BLIT_ARMOUR = 1,
    CPS_BLIT_EMBLEM = 2,
    CPS_BLIT_ENVIRONMENT = 4,  // the cube the model's shine reflects
};
constexpr unsigned CPS_RESOLUTIONS = 2;  // 0 full, 1 half
unsigned CpsResolutionDivisor(unsigned resolution);

// Texture cache requests.
enum : unsigned {
    CPS_REQUEST_FULL = 0,          // the file itself
    CPS_REQUEST_HALF_TWIN = 1,     // its half-size twin (file id + 1)
    CPS_REQUEST_FULL_OR_TWIN = 2,  // the file, or the twin scaled up while the file is absent
    CPS_REQUEST_HALF_FULL = 3,     // the file without its largest level
};

// ---- cpscomponent.cpp --------------------------------------------------------------

enum : uint32_t {
    CPS_COMPONENT_ARMOUR_MASK = 1u << 0,
    CPS_COMPONENT_SKIN_MASK = 1u << 1,
    CPS_COMPONENT_HALF = 1u << 3,
    CPS_COMPONENT_OVERLAY = 1u << 4,
    CPS_COMPONENT_PLACEHOLDER_SHIFT = 5,  // bits 5 to 8: texture 0 to 3 is a scaled-up twin
    CPS_COMPONENT_PLACEHOLDERS = 15u << 5,
};
enum : unsigned {
    CPS_TEX_ARMOUR = 0,
    CPS_TEX_ARMOUR_MASK = 1,
    CPS_TEX_SKIN = 2,
    CPS_TEX_SKIN_MASK = 3,
};

// One part of a player composite (a body part or a worn item).  Owns its
// texture handles and tints; an empty component has m_id 0.
struct CpsComponent {
    uint32_t        flags = 0;
    uint32_t        sexGroup = 0;  // first file slot of the sex
    uint32_t        m_id = 0;
    uint32_t        geometry = 0;
    HGrTexture      m_texture[4] = {};
    ItemColorShift* adjustA = nullptr;  // armour layer: hair colour or dye
    ItemColorShift* adjustB = nullptr;  // skin layer: skin colour or dye
};

// An id the data file does not have empties the component (false).
bool     CpsComponentSet(CpsComponent* component, uint32_t id, unsigned sex, unsigned resolution, bool* placeholder);
void     CpsComponentReset(CpsComponent* component);
uint32_t CpsComponentGetGeometry(const CpsComponent* component, bool* overlay);
void     CpsComponentSetHairColor(CpsComponent* component, const DyeColor& color);
void     CpsComponentSetSkinColor(CpsComponent* component, const DyeColor& color);
void     CpsComponentSetDye(CpsComponent* component, const ItemColorShift& dye);
void     CpsComponentApply(const CpsComponent* component, HModel model, unsigned profession, unsigned sex,
                           unsigned number, unsigned resolution);
// Swaps in the real textures whose files arrived; true while any texture is
// still a placeholder.
bool     CpsComponentPoll(CpsComponent* component);

// ---- cpscache.cpp --------------------------------------------------------------------

// A new handle to the file's texture for the request; *upscaled (may be
// null) tells a scaled-up placeholder.  Requests 0 and 2 share an entry;
// requests 1 and 3 each keep their own (a twin file and a full file's
// second level are different images).
HGrTexture CpsTextureCacheGet(uint32_t fileId, unsigned request, bool* upscaled);
void       CpsTextureCacheClear();
unsigned   CpsTextureCacheGetCount();

// ---- cpsblit.cpp ---------------------------------------------------------------------

// Draws the component's texture into the model's blit texture at the
// rectangles of its recipe.  A model without that blit texture is skipped.
void CpsTextureBlit(HModel model, HGrTexture texture, unsigned profession, unsigned sex, unsigned blitId,
                    unsigned number, unsigned resolution, uint32_t mode);
// The same with the texture tinted by the adjustment, only where the mask's
// alpha lets it (mask may be null: tinted everywhere).
void CpsTextureBlitTinted(HModel model, HGrTexture texture, unsigned profession, unsigned sex, unsigned blitId,
                          unsigned number, unsigned resolution, uint32_t mode, const ItemColorShift& adjust,
                          HGrTexture mask);
// A blank modifiable texture of a blit's size and format at the resolution.
HGrTexture CpsBlitTextureCreate(unsigned blitId, unsigned resolution);

// The emblem texture (blit 2) drawn from a team colour, a tabard or both.
void CpsBlitTeamTexture(HGrTexture texture, unsigned resolution, const CpsTabard* tabard, uint32_t teamColorId);
