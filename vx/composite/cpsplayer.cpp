// The player composite: creation from the appearance word with the search
// for a body the data can build, the appearance picks, worn parts, show
// masks, and the poll that composes textures and geometry.
#include "vx/composite/cpsplayer.h"

#include "vx/composite/cpsdata.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/map/cubemap/mapcubemap.h"
#include "vx/char/chardata.h"
#include "vx/const/programmer/constguild.h"

namespace {

// Builds a player body from an appearance word and keeps it up to date. Creation finds a race, sex
// and profession whose parts the data holds, makes the model, fills the base components and queues
// the composite. Later changes edit components or show masks and mark component bits in m_rebuild
// for geometry and m_retexture for textures; Poll turns those bits into one geometry list and the
// texture passes. Components that start as placeholders keep a bit in m_pending until their parts
// are ready. The handle functions at the end take a null handle as the current composite.
constexpr uint32_t MODEL_FLAGS = 256;
constexpr uint32_t MODEL_FLAGS_FULL_DETAIL = 272;
constexpr uint32_t SLOT_FLAG_COMPOSITE = 0x4;
constexpr uint32_t ITEM_FLAG_MATERIAL = 0x20000000;
constexpr uint32_t COSTUME_BODY_HIDING_HEAD = 2801;
// Compared with the file id recorded for slot 8, not with its item id.
const uint32_t s_headgearHidingFace[] = {2784, 2795, 2804, 3548, 3668};
constexpr uint16_t HEAD_BITS = 0x7;  // face, component 1 and hair

// Part types of the body.
enum : unsigned {
    TYPE_SKELETON = 1,
    TYPE_SKELETON_2 = 2,
};
// Body components 3 to 6 take the first part of these types.
const unsigned s_bodyType[4] = {3, 5, 6, 4};

const float s_scaleBase[CPS_PROFESSIONS] = {1.0f, 1.05f, 1.0f, 0.95f, 1.03f, 1.05f, 1.05f, 1.0f, 1.03f, 1.0f, 1.0f};

bool HeadgearHidesFace(uint32_t id) {
    for (uint32_t h : s_headgearHidingFace)
        if (h == id)
            return true;
    return false;
}

}  // namespace

// Makes a texture for each blit slot the body uses and hands them to the new model.
// CPS_MODEL_ARMOUR_ONLY leaves the emblem and skin slots empty.
HModel CpsPlayerModelCreate(uint32_t skeletonFile, unsigned resolution, const float position[3], uint32_t flags) {
    wchar_t path[CPS_FILE_ID_PATH_CHARS];
    if (!CpsFileIdToPath(skeletonFile, path, CPS_FILE_ID_PATH_CHARS))
        return nullptr;
    HGrTexture blits[MODEL_BLIT_SLOTS] = {};
    blits[CPS_BLIT_ARMOUR] = CpsBlitTextureCreate(CPS_BLIT_ARMOUR, resolution);
    if (!(flags & CPS_MODEL_ARMOUR_ONLY)) {
        blits[CPS_BLIT_EMBLEM] = CpsBlitTextureCreate(CPS_BLIT_EMBLEM, resolution);
        blits[CPS_BLIT_SKIN] = CpsBlitTextureCreate(CPS_BLIT_SKIN, resolution);
    }
    blits[CPS_BLIT_ENVIRONMENT] = (HGrTexture)(HandleRecord*)CpsEnvironmentCube();
    HModel model = ModelCreateComposite(path, position, flags, blits);
    ASSERT_TEXT(model, "model");
    // These are the references taken above; the loop drops them whether or not the model was made,
    // and passes over slots left empty.
    for (HGrTexture t : blits)
        if (t)
            HandleClose(t);
    return model;
}

HGrTextureCube CpsEnvironmentCube() {
    // The loaded map's own reflections; the stock cube without a map or
    // when the map has none.
    if (HGrTextureCube cube = MapGetCubeMapFirst(1))
        return cube;
    wchar_t path[CPS_FILE_ID_PATH_CHARS];
    CpsFileIdToPath(CPS_ENVIRONMENT_CUBE_FILE_ID, path, CPS_FILE_ID_PATH_CHARS);
    return GrTextureCubeCreateFromFile(path, 0);
}

// The range is 0.16 wide around the profession's base, moved down by 0.06 for sex 1, and the
// height picks one of 16 even steps in it.
float CpsPlayerGetScale(uint32_t appearance, unsigned sex, unsigned profession) {
    ASSERT_TEXT(profession < CPS_PROFESSIONS, "profession < arrsize(s_scaleBase)");
    const float b = s_scaleBase[profession < CPS_PROFESSIONS ? profession : 0];
    float low = b - 0.08f, high = b + 0.08f;
    if (sex == 1)
        low -= 0.06f, high -= 0.06f;
    // The height slot is a signed 4-bit number, -8 to 7.
    const uint32_t raw = CharDataAppearanceDecode(5, appearance) & 15;
    // Adding 8 makes the lowest height 0 and the highest 15: raw 8 gives 0, raw 15 gives 7, raw 0
    // gives 8 and raw 7 gives 15. With base 1.0 and sex 0, raw 0 yields 0.92 + 8 * 0.16 / 15,
    // about 1.005.
    const int h = (raw & 8 ? (int)raw - 16 : (int)raw) + 8;
    return low + (float)h * (high - low) / 15.0f;
}

CICompositePlayer::CICompositePlayer(HModel model, uint32_t appearance, uint32_t createFlags, unsigned resolution,
                                     unsigned race, unsigned sex, unsigned profession)
    : CComposite(model),
      m_appearance(appearance),
      m_createFlags(createFlags),
      m_profession(profession),
      m_resolution(resolution),
      m_race(race),
      m_sex(sex) {}

CICompositePlayer::~CICompositePlayer() {
    for (unsigned i = 0; i < COMPOSITE_COMPONENTS; ++i) {
        CpsComponentReset(&m_componentBase[i]);
        CpsComponentReset(&m_componentItem[i]);
    }
}

// This and the three picks below use the member race, sex and profession, which creation may have
// substituted, and not those in the appearance word.
uint32_t CICompositePlayer::FaceId() const {
    return CpsPickFace(CharDataAppearanceDecode(0, m_appearance), m_race, m_sex, m_profession);
}
uint32_t CICompositePlayer::HairId() const {
    return CpsPickHair(CharDataAppearanceDecode(2, m_appearance), m_race, m_sex, m_profession);
}
bool CICompositePlayer::HairColor(DyeColor* color) const {
    return CpsPickColor(true, CharDataAppearanceDecode(1, m_appearance), m_race, m_sex, m_profession, color);
}
bool CICompositePlayer::SkinColor(DyeColor* color) const {
    return CpsPickColor(false, CharDataAppearanceDecode(7, m_appearance), m_race, m_sex, m_profession, color);
}

// Fills a base component, or empties it for id 0. It marks no rebuild or retexture bit itself:
// SetAppearance and SetEmblem do so after the call, and a placeholder gets its bits from Poll once
// the real part is ready.
void CICompositePlayer::SetBase(unsigned number, uint32_t id) {
    if (!id) {
        CpsComponentReset(&m_componentBase[number]);
        return;
    }
    bool placeholder = false;
    CpsComponentSet(&m_componentBase[number], id, m_sex, m_resolution, &placeholder);
    if (placeholder)
        m_pending |= 1u << number;
}

void CICompositePlayer::BuildBase() {
    DyeColor skin = {}, hair = {};
    const bool hasSkin = SkinColor(&skin), hasHair = HairColor(&hair);
    SetBase(0, FaceId());
    SetBase(2, HairId());
    for (unsigned i = 0; i < 4; ++i)
        SetBase(3 + i, CpsPlayerFirstId(s_bodyType[i], m_race, m_profession));
    // Colours follow the parts because they are set only on components that have an id. The face,
    // component 0, takes both the skin and the hair colour.
    for (unsigned number : {0u, 3u, 4u, 5u, 6u}) {
        if (hasSkin && m_componentBase[number].m_id)
            CpsComponentSetSkinColor(&m_componentBase[number], skin);
    }
    for (unsigned number : {0u, 2u}) {
        if (hasHair && m_componentBase[number].m_id)
            CpsComponentSetHairColor(&m_componentBase[number], hair);
    }
}

// Clearing comes before setting, so a bit given in both ends up shown. Only bits that really
// change are marked: a base mask of 0x7 with clearBase 0x1 becomes 0x6 and marks 0x1.
void CICompositePlayer::SetMasks(uint16_t setBase, uint16_t clearBase, uint16_t setItem, uint16_t clearItem) {
    const uint16_t base = (uint16_t)((m_baseShow & ~clearBase) | setBase);
    const uint16_t item = (uint16_t)((m_itemShow & ~clearItem) | setItem);
    const uint16_t changed = (uint16_t)((base ^ m_baseShow) | (item ^ m_itemShow));
    m_baseShow = base;
    m_itemShow = item;
    m_rebuild |= changed;
    m_retexture |= changed;
    Queue();
}

// The head rules of the costume slots: costume body 2801 hides face,
// component 1 and hair; five costume hats hide the face.
void CICompositePlayer::CostumeMasks(bool show, unsigned slot) {
    // An empty slot counts as file id 0, which matches neither the body nor the hats with a rule.
    const uint32_t body = m_slotItemId[7] ? m_slotItemData[7].fileId : 0;
    const uint32_t head = m_slotItemId[8] ? m_slotItemData[8].fileId : 0;
    if (show && slot == 8) {
        // A costume hat takes the place of the worn parts on components 1 and 2, whose bits
        // together are 0x6.
        CpsComponentReset(&m_componentItem[1]);
        CpsComponentReset(&m_componentItem[2]);
        m_rebuild |= 0x6;
        m_retexture |= 0x6;
    }
    if (show) {
        // The body rule comes first: with 2801 worn, the hat makes no difference. Otherwise the
        // whole head is shown and then the face alone hidden again for a listed hat, so masks of
        // 0x7 end as 0x6.
        if (body == COSTUME_BODY_HIDING_HEAD) {
            SetMasks(0, HEAD_BITS, 0, HEAD_BITS);
        } else {
            SetMasks(HEAD_BITS, 0, HEAD_BITS, 0);
            if (HeadgearHidesFace(head))
                SetMasks(0, 1, 0, 1);
        }
        return;
    }
    // Hiding: the slot's item is still recorded.
    if (slot == 7) {
        // Taking off the body brings the head back; the hat in slot 8 stays on, so its rule is
        // applied again afterwards.
        if (body == COSTUME_BODY_HIDING_HEAD)
            SetMasks(HEAD_BITS, 0, HEAD_BITS, 0);
        if (HeadgearHidesFace(head))
            SetMasks(0, 1, 0, 1);
    } else {
        // The order matters here: the face returns first, then a body 2801 still worn hides the
        // whole head again. The other way round would leave the face showing.
        if (HeadgearHidesFace(head))
            SetMasks(1, 0, 1, 0);
        if (body == COSTUME_BODY_HIDING_HEAD)
            SetMasks(0, HEAD_BITS, 0, HEAD_BITS);
    }
}

// Puts an item's part into its component. The id, the profession, the DEV flag and the component
// number are checked in turn, and a refusal returns before anything changes, so the part worn
// until then stays.
void CICompositePlayer::SetItem(uint32_t compositeId, uint32_t color, uint32_t flags, unsigned material) {
    // Ids come with items from the server: one the data lacks is left out.
    if (!compositeId || CpsDataGetType(compositeId) >= CPS_TYPES || !CpsDataIsItem(compositeId)) {
        LogMsg(LOG_WARNING, "CICompositePlayer::SetItem(): Composite id %u is not an item.", compositeId);
        return;
    }
    const CpsItem* record = CpsDataGetItem(compositeId);
    if (CpsItemGetProfession(*record) != m_profession) {
        LogMsg(LOG_WARNING, "Composite item %u is not compatible with character profession %u", compositeId,
               m_profession);
        return;
    }
    if (record->header & CPS_HEADER_DEV) {
        LogMsg(LOG_WARNING, "Composite::ValidateComposite(): Composite item %u marked with DEV flag used in LIVE build",
               compositeId);
        return;
    }
    const unsigned number = ConstCompositeGetComponent(CpsItemGetType(*record));
    if (number >= COMPOSITE_COMPONENTS) {
        LogMsg(LOG_WARNING, "CICompositePlayer::SetItem(): Undefined component for composite item %u.", compositeId);
        return;
    }
    CpsComponent& item = m_componentItem[number];
    // Setting the same id again keeps the component and its geometry; only the texture bit below
    // is marked, which is enough for a new dye to appear.
    if (item.m_id != compositeId) {
        bool placeholder = false;
        CpsComponentSet(&item, compositeId, m_sex, m_resolution, &placeholder);
        if (placeholder)
            m_pending |= 1u << number;
        m_rebuild |= (uint16_t)(1u << number);
    }
    if (!ConstItemColorIsPlain(color, flags)) {
        ItemColorShift dye;
        ConstItemColorToShift(color, flags, material, &dye);
        CpsComponentSetDye(&item, dye);
    }
    // The costume tables count professions from 0 and the characters from 1, so profession 0 must
    // be kept out before the subtraction.
    if (m_profession >= 1 && m_profession <= COSTUME_PROFESSIONS) {
        if (ConstCostumeFindBody(compositeId, m_profession - 1) == 15)
            SetMasks(0, HEAD_BITS, 0, HEAD_BITS);
        const unsigned hat = ConstCostumeFindHat(compositeId, m_profession - 1);
        if (hat == 10 || hat == 12 || hat == 13 || hat == 16 || hat == 17)
            SetMasks(0, 1, 0, 1);
    }
    m_retexture |= (uint16_t)(1u << number);
    Queue();
}

// Costume slots only change masks, items without the composite flag go to the base class, and the
// rest empty their item component. The slot's recorded data must still be in place on entry,
// because the component is worked out from it.
void CICompositePlayer::RemoveItem(unsigned slot) {
    if (slot == 7 || slot == 8) {
        CostumeMasks(false, slot);
        return;
    }
    const CpsSlotData& data = m_slotItemData[slot];
    if (!(data.flags & SLOT_FLAG_COMPOSITE)) {
        CComposite::HideSlot(slot);
        return;
    }
    const unsigned type = CpsDataGetType(data.fileId);
    const unsigned number = type < CPS_TYPES ? ConstCompositeGetComponent(type) : COMPOSITE_COMPONENTS;
    if (number >= COMPOSITE_COMPONENTS) {
        LogMsg(LOG_WARNING, "CICompositePlayer::RemoveItem(): Undefined component for composite item %u.", data.fileId);
        return;
    }
    uint16_t bits = (uint16_t)(1u << number);
    CpsComponentReset(&m_componentItem[number]);
    // Hair and component 1 go together.
    if (number == 1 || number == 2) {
        // 3 - number swaps 1 and 2, so removing either one ends with bits 0x6.
        CpsComponentReset(&m_componentItem[3 - number]);
        bits |= (uint16_t)(1u << (3 - number));
    }
    m_rebuild |= bits;
    m_retexture |= bits;
    Queue();
}

// Tells whether the slot was dealt with here; false sends ShowSlot and RefreshSlot on to the base
// class. An item that SetItem refuses still gives true, so the base class is not asked to show it.
bool CICompositePlayer::ShowPart(unsigned slot) {
    if (slot == 7 || slot == 8) {
        CostumeMasks(true, slot);
        return true;
    }
    const CpsSlotData& data = m_slotItemData[slot];
    if (!(data.flags & SLOT_FLAG_COMPOSITE))
        return false;
    // The item's data comes from the server: SetItem logs an id of 0.
    SetItem(data.fileId, data.color, data.flags, data.material);
    return true;
}

void CICompositePlayer::ShowSlot(unsigned slot) {
    if (!ShowPart(slot))
        CComposite::ShowSlot(slot);
}

void CICompositePlayer::RefreshSlot(unsigned slot) {
    if (!ShowPart(slot))
        CComposite::RefreshSlot(slot);
}

void CICompositePlayer::HideSlot(unsigned slot) { RemoveItem(slot); }

// Without CPS_CREATE_LINK_READY a linked model is accepted at once; with it, only when the model
// is ready.
bool CICompositePlayer::AcceptLinkedModel(HModel model) {
    return !(m_createFlags & CPS_CREATE_LINK_READY) || ModelIsReady(model);
}

// Goes from the slot's item to its part type and component, then through the position Poll
// recorded to the flags of that geometry. The answer is 0 for an empty slot, an unknown component,
// or an item that put no geometry in the list.
uint32_t CICompositePlayer::SlotClassFlags(unsigned slot) {
    if (slot >= CPS_EQUIP_SLOTS || !m_slotItemData[slot].fileId)
        return 0;
    const CpsSlotData& data = m_slotItemData[slot];
    if (!(data.flags & SLOT_FLAG_COMPOSITE))
        return CComposite::SlotClassFlags(slot);
    const unsigned type = CpsDataGetType(data.fileId);
    const unsigned number = type < CPS_TYPES ? ConstCompositeGetComponent(type) : COMPOSITE_COMPONENTS;
    if (number >= COMPOSITE_COMPONENTS) {
        LogMsg(LOG_WARNING, "CICompositePlayer::GetItemClassFlags(): Undefined component for composite item %u.",
               data.fileId);
        return 0;
    }
    const uint8_t index = m_componentClassIndex[number];
    return index == CPS_CLASS_INDEX_NONE || index >= CPS_MAX_GEOMETRY ? 0 : m_classFlags[index];
}

// Returns true once no component is waiting for its parts. The geometry and texture work below
// runs even while some still wait, so the body can show placeholders meanwhile.
bool CICompositePlayer::Poll() {
    // The three head textures are redone together: a change to hair alone, 0x4, becomes 0x7.
    if (m_retexture & HEAD_BITS)
        m_retexture |= HEAD_BITS;
    const bool rv = CComposite::Poll();
    ASSERT_TEXT(rv, "rv");
    for (unsigned i = 0; i < COMPOSITE_COMPONENTS; ++i) {
        const uint32_t bit = 1u << i;
        if (!(m_pending & bit))
            continue;
        // Both layers are polled into variables before the test; calling them inside the condition
        // would skip the item whenever the base still waits.
        const bool baseWaits = CpsComponentPoll(&m_componentBase[i]);
        const bool itemWaits = CpsComponentPoll(&m_componentItem[i]);
        if (!baseWaits && !itemWaits) {
            // With both layers ready, the bit moves from pending to rebuild and retexture, so this
            // same poll replaces the placeholder.
            m_pending &= ~bit;
            m_rebuild |= (uint16_t)bit;
            m_retexture |= (uint16_t)bit;
        }
    }
    if (!m_rebuild && !m_retexture)
        return m_pending == 0;

    uint32_t files[CPS_MAX_GEOMETRY];
    unsigned count = 0;
    // The list is built from every component even if one changed, since the model is given a
    // complete list and the class indices are positions in it.
    for (unsigned i = 0; i < COMPOSITE_COMPONENTS; ++i) {
        m_componentClassIndex[i] = CPS_CLASS_INDEX_NONE;
        const uint16_t bit = (uint16_t)(1u << i);
        const CpsComponent& base = m_componentBase[i];
        const CpsComponent& item = m_componentItem[i];
        const bool showBase = (m_baseShow & bit) && base.m_id;
        const bool showItem = (m_itemShow & bit) && item.m_id;
        bool itemOverlay = false;
        // Worked out before the base, because it decides whether the base geometry is used at all.
        const uint32_t itemGeometry = showItem ? CpsComponentGetGeometry(&item, &itemOverlay) : 0;
        if (showBase) {
            bool overlay = false;
            const uint32_t geometry = CpsComponentGetGeometry(&base, &overlay);
            // Item geometry replaces the base's unless it is an overlay, in which case both go in.
            // If the first component has base file 10 and item file 20, an overlay gives {10, 20}
            // with class index 1; otherwise the list is {20} with index 0.
            if (geometry && !(itemGeometry && !itemOverlay) && count < CPS_MAX_GEOMETRY)
                files[count++] = geometry;
            // Base textures are applied even where item geometry replaced the base's, and before
            // the item's own.
            if (m_retexture & bit)
                CpsComponentApply(&base, m_model, m_profession, m_sex, i, m_resolution);
        }
        if (showItem) {
            if (itemGeometry && count < CPS_MAX_GEOMETRY) {
                // Taken before count moves on, so it is the item's own position in files and in
                // m_classFlags.
                m_componentClassIndex[i] = (uint8_t)count;
                files[count++] = itemGeometry;
            }
            if (m_retexture & bit)
                CpsComponentApply(&item, m_model, m_profession, m_sex, i, m_resolution);
        }
    }
    // A change of textures alone skips this, and an empty list leaves the model's geometry as it
    // was. The flags are zeroed first so that none remain from an earlier, longer list.
    if (count && m_rebuild) {
        for (uint32_t& f : m_classFlags)
            f = 0;
        for (unsigned i = 0; i < count; ++i)
            m_geometry[i] = files[i];
        m_geometryCount = count;
        ModelSetGeometryIds(m_model, count, files, m_classFlags);
    }
    m_rebuild = 0;
    m_retexture = 0;
    return m_pending == 0;
}

// Returns 1 when the new word is applied or equals the old, and 0 when slot 3, 4 or 6 differs,
// which this body does not change in place. On 0 the stored word stays as it was and scale holds
// the model's present scale.
int CICompositePlayer::SetAppearance(uint32_t appearance, float* scale) {
    ASSERT_TEXT(m_model, "m_model");
    if (scale)
        *scale = m_model ? ModelGetScale(m_model) : 1.0f;
    uint32_t changed = 0;
    // Compared slot by slot into a bit mask: words that differ in slots 1 and 5 give 0x22.
    for (unsigned slot = 0; slot < CHAR_APPEARANCES; ++slot) {
        if (CharDataAppearanceDecode(slot, appearance) != CharDataAppearanceDecode(slot, m_appearance))
            changed |= 1u << slot;
    }
    if (!changed)
        return 1;
    if (changed & (1u << 3 | 1u << 4 | 1u << 6))
        return 0;
    // Stored before the picks below, because FaceId, HairId and both colour methods decode
    // m_appearance.
    m_appearance = appearance;
    if (changed & 1u << 5) {
        const float s = CpsPlayerGetScale(appearance, m_sex, m_profession);
        if (m_model)
            ModelSetScale(m_model, s);
        if (scale)
            *scale = s;
    }
    DyeColor skin = {}, hair = {};
    const bool hasSkin = SkinColor(&skin), hasHair = HairColor(&hair);
    if ((changed & 1u << 7) && hasSkin) {
        for (unsigned number : {0u, 3u, 4u, 5u, 6u})
            if (m_componentBase[number].m_id)
                CpsComponentSetSkinColor(&m_componentBase[number], skin);
        m_retexture = 0xFFFF;
    }
    // The face carries both colours, so a new face, hair colour or skin colour all lead here. A
    // replaced face part needs its colours set again, after SetBase.
    if (changed & (1u << 0 | 1u << 1 | 1u << 7)) {
        if (changed & 1u << 0) {
            SetBase(0, FaceId());
            m_rebuild |= 1;
            if (hasSkin && m_componentBase[0].m_id)
                CpsComponentSetSkinColor(&m_componentBase[0], skin);
        }
        if (hasHair && m_componentBase[0].m_id)
            CpsComponentSetHairColor(&m_componentBase[0], hair);
        m_retexture |= 1;
    }
    // Slot 2 replaces the hair and slot 1 only recolours it; the colour is set last so that it
    // reaches a new part too.
    if (changed & (1u << 1 | 1u << 2)) {
        if (changed & 1u << 2) {
            SetBase(2, HairId());
            m_rebuild |= 1u << 2;
        }
        if (hasHair && m_componentBase[2].m_id)
            CpsComponentSetHairColor(&m_componentBase[2], hair);
        m_retexture |= 1u << 2;
    }
    // A change of height alone needs no poll, as the model was scaled directly above.
    if (m_retexture)
        Queue();
    return 1;
}

// Empties the item layer and marks all components for the next poll. Base parts, show masks and
// the recorded slot data are left alone.
void CICompositePlayer::Reload() {
    for (CpsComponent& item : m_componentItem)
        CpsComponentReset(&item);
    m_rebuild = 0xFFFF;
    m_retexture = 0xFFFF;
    Queue();
}

// Draws the team colour and tabard into the model's own emblem texture, then sees that component 7
// holds the emblem part. Without an emblem part or texture it returns with nothing changed.
void CICompositePlayer::SetEmblem(uint32_t teamColorId, const CpsTabard* tabard) {
    const uint32_t emblem = CpsPlayerFirstId(9, m_race, m_profession);
    if (!emblem) {
        LogMsg(LOG_WARNING, "Composite: no emblems found for profession %u", m_profession);
        return;
    }
    HGrTexture texture = nullptr;
    ModelGetTexture(m_model, CPS_BLIT_EMBLEM, &texture, nullptr);
    if (!texture) {
        LogMsg(LOG_WARNING, "Composite: emblem texture not found in model for profession %u", m_profession);
        return;
    }
    CpsBlitTeamTexture(texture, m_resolution, tabard, teamColorId);
    HandleClose(texture);
    if (teamColorId) {
        // The parameter takes red, green and blue from 0 to 1: 0xFF336699 gives 0.2, 0.4, 0.6 and
        // a last value of 0. Team colour 0 leaves the parameter as it was.
        const uint32_t argb = ConstColorGetArgb(teamColorId);
        const float param[4] = {(argb >> 16 & 0xFF) / 255.0f, (argb >> 8 & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f, 0};
        ModelSetShaderParam(m_model, 3, param);
    }
    // With the emblem already in place, only its texture is redone.
    if (m_componentBase[7].m_id != emblem) {
        SetBase(7, emblem);
        m_rebuild |= 1u << 7;
    }
    m_retexture |= 1u << 7;
    Queue();
}

void CICompositePlayer::ClearEmblem() {
    CpsComponentReset(&m_componentBase[7]);
    m_rebuild |= 1u << 7;
    m_retexture |= 1u << 7;
    Queue();
}

// ---- Handle operations --------------------------------------------------------------

CICompositePlayer* CpsPlayerFromHandle(HComposite composite) {
    // The cast gives null for a composite that is not a player, so callers test the result.
    CComposite* c = composite ? CpsFromHandle(composite) : CpsGetCurrent();
    ASSERT_TEXT(composite || c, "composite || s_controlledPlayer");
    return dynamic_cast<CICompositePlayer*>(c);
}

// Creates the body and returns its handle; the caller also gets a duplicate model handle, separate
// from the one the composite receives. Every failure returns null with model null and scale 1.
HComposite CpsPlayerCreate(uint32_t createFlags, unsigned resolution, uint32_t appearance, const float position[3],
                           HModel* model, float* scale) {
    if (model)
        *model = nullptr;
    if (scale)
        *scale = 1.0f;
    ASSERT_TEXT(resolution < CPS_RESOLUTIONS, "resolution < arrsize(s_scaleR)");
    resolution = resolution == 1 ? 1 : 0;
    unsigned race = CharDataAppearanceDecode(CHAR_APPEARANCE_RACE, appearance);
    unsigned sex = CharDataAppearanceDecode(CHAR_APPEARANCE_SEX, appearance);
    unsigned profession = CharDataAppearanceDecode(CHAR_APPEARANCE_PROFESSION, appearance);
    // A race or profession beyond the tables would never come round again
    // in the search below: it starts from the first instead.
    if (race >= CPS_RACES)
        race = 0;
    if (profession >= CPS_PROFESSIONS)
        profession = 0;

    const unsigned race0 = race, sex0 = sex;
    // Only the wanted combination logs what it lacks; the search below stays quiet.
    bool found = CpsPlayerValidateAssets(createFlags, race, sex, profession, true);
    for (unsigned tries = 1; !found && tries < CPS_RACES * CPS_SEXES * CPS_PROFESSIONS; ++tries) {
        // Race turns fastest, sex flips after a full turn of races, and profession moves on after
        // both sexes. With three races, starting at race 1 and sex 0, it tries 2/0, 0/0, 1/1, 2/1,
        // 0/1, then 1/0 in the next profession. The limit on tries lets each combination be
        // checked once.
        race = (race + 1) % CPS_RACES;
        if (race == race0) {
            sex ^= 1;
            if (sex == sex0)
                profession = (profession + 1) % CPS_PROFESSIONS;
        }
        found = CpsPlayerValidateAssets(createFlags, race, sex, profession, false);
    }
    if (!found) {
        LogMsg(LOG_WARNING, "Failed to find any composite assets");
        return nullptr;
    }
    // Compared with the appearance word and not with race0, so a race or profession reset to 0
    // above is reported too.
    if (race != CharDataAppearanceDecode(CHAR_APPEARANCE_RACE, appearance) || sex != sex0 ||
        profession != CharDataAppearanceDecode(CHAR_APPEARANCE_PROFESSION, appearance))
        CpsPlayerLogAssets("Substituting", race, sex, profession);

    const uint32_t skeleton =
        CpsPlayerFirstId(createFlags & CPS_CREATE_SKELETON_2 ? TYPE_SKELETON_2 : TYPE_SKELETON, race, profession);
    HModel created = CpsPlayerModelCreate(CpsDataGetGeometryFile(skeleton, sex), resolution, position,
                                          createFlags & CPS_CREATE_FULL_DETAIL ? MODEL_FLAGS_FULL_DETAIL : MODEL_FLAGS);
    if (!created)
        return nullptr;
    // The height comes from the appearance word, but sex and profession are those actually built.
    const float s = CpsPlayerGetScale(appearance, sex, profession);
    ModelSetScale(created, s);
    if (scale)
        *scale = s;
    if (model)
        *model = (HModel)HandleDuplicate(created);

    CICompositePlayer* player =
        new CICompositePlayer(created, appearance, createFlags, resolution, race, sex, profession);
    // The base parts are filled in before queuing, so the first poll has a body to compose.
    player->BuildBase();
    player->Queue();
    return CpsCreateHandle(player, "HCompositePlayer");
}

void CpsPlayerSetItem(HComposite composite, uint32_t compositeId, uint32_t color, unsigned material) {
    ASSERT_TEXT(compositeId, "id");
    CICompositePlayer* p = CpsPlayerFromHandle(composite);
    // An id of 0 is ignored after the assert. A nonzero material is what turns on the material
    // flag.
    if (p && compositeId)
        p->SetItem(compositeId, color, material ? ITEM_FLAG_MATERIAL : 0, material);
}

int CpsPlayerSetAppearance(HComposite composite, uint32_t appearance, float* scale) {
    CICompositePlayer* p = CpsPlayerFromHandle(composite);
    if (!p) {
        if (scale)
            *scale = 1.0f;
        return 0;
    }
    return p->SetAppearance(appearance, scale);
}

void CpsPlayerSetShowMasks(HComposite composite, uint16_t setBase, uint16_t clearBase, uint16_t setItem,
                           uint16_t clearItem) {
    if (CICompositePlayer* p = CpsPlayerFromHandle(composite))
        p->SetMasks(setBase, clearBase, setItem, clearItem);
}

void CpsPlayerSetTeamColor(HComposite composite, uint32_t teamColorId) {
    ASSERT_TEXT(teamColorId, "teamColorId");
    CICompositePlayer* p = CpsPlayerFromHandle(composite);
    if (p && teamColorId)
        p->SetEmblem(teamColorId, nullptr);
}

void CpsPlayerSetTabard(HComposite composite, const CpsTabard* tabard, uint32_t teamColorId) {
    CICompositePlayer* p = CpsPlayerFromHandle(composite);
    // A tabard without a team colour is accepted, and so is the reverse; with neither, nothing
    // happens.
    if (p && (tabard || teamColorId))
        p->SetEmblem(teamColorId, tabard);
}

void CpsPlayerClearEmblem(HComposite composite) {
    if (CICompositePlayer* p = CpsPlayerFromHandle(composite))
        p->ClearEmblem();
}

void CpsPlayerReload(HComposite composite) {
    if (CICompositePlayer* p = CpsPlayerFromHandle(composite))
        p->Reload();
}

bool CpsGetSummary(HComposite composite, CpsSummary* summary) {
    if (NEVER(!summary))
        return false;
    *summary = {};
    // Tested first because CpsPlayerFromHandle asserts when there is neither a handle nor a
    // current composite; here that case simply returns false.
    CICompositePlayer* p = composite || CpsGetCurrent() ? CpsPlayerFromHandle(composite) : nullptr;
    if (!p)
        return false;
    summary->appearance = p->m_appearance;
    // Entries are packed in this order and skip empty or non-composite slots, so an index is not a
    // slot number: with only slots 2 and 3 worn, they become entries 0 and 1.
    for (unsigned slot : {4u, 2u, 6u, 3u, 5u}) {
        const CpsSlotData& data = p->m_slotItemData[slot];
        if (!p->m_slotItemId[slot] || !(data.flags & SLOT_FLAG_COMPOSITE))
            continue;
        const unsigned k = summary->count++;
        summary->compositeId[k] = data.fileId;
        summary->color[k] = data.color;
        // An item with the material flag but material 0 is reported as 43, so a 0 in the summary
        // means the flag was not set.
        if (data.flags & ITEM_FLAG_MATERIAL)
            summary->material[k] = data.material ? data.material : 43;
    }
    return true;
}

uint32_t CpsGetCompositeGeometry(uint32_t compositeId) {
    if (!compositeId || CpsDataGetType(compositeId) >= CPS_TYPES || !CpsDataIsItem(compositeId)) {
        LogMsg(LOG_NOTE, "CICompositePlayer::GetCompositeGeometry(): Composite id %u is not an item.", compositeId);
        return 0;
    }
    const CpsItem* record = CpsDataGetItem(compositeId);
    uint32_t file = record->file[CPS_FILE_GEOMETRY_SHARED];
    // The shared file wins. Otherwise the current player's sex chooses, and without a current
    // player the sex 0 file is used.
    if (!file) {
        CICompositePlayer* current = dynamic_cast<CICompositePlayer*>(CpsGetCurrent());
        file = record->file[current && current->m_sex == 1 ? CPS_FILE_GEOMETRY_SEX1 : CPS_FILE_GEOMETRY_SEX0];
    }
    if (!file)
        LogMsg(LOG_WARNING, "CICompositePlayer::GetCompositeGeometry(): Composite id %u does not have a geometry file.",
               compositeId);
    return file;
}
