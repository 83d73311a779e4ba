// The composite base object: equipment slots with dyes and costumes, linked
// item models at the action points, and the module's lists.
#include "vx/composite/cpsbase.h"

#include "vx/composite/cpsdata.h"
#include "vx/composite/cpstex.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/model/mdlfile.h"
#include "vx/const/constitem.h"
#include "vx/const/tool/constcomposite.h"

namespace {

// Left hand, right hand, back and hip.
const uint32_t s_actionPoint[CPS_ACTION_POINTS] = {0x6C68616E, 0x7268616E, 0x6261636B, 0x68697020};

// The slots that costumes treat specially: the body costume covers slots 2, 3, 5 and 6, the
// headgear costume covers slot 4.
enum : unsigned {
    SLOT_HEAD = 4,
    SLOT_COSTUME_BODY = 7,
    SLOT_COSTUME_HEAD = 8,
};
// The costume body's part for slots 2 to 6 (slot 4 takes the hat).
const unsigned s_costumePart[CPS_EQUIP_SLOTS] = {0, 0, 3, 1, 0, 0, 2, 0, 0};
// The slots a costume body change shows again, in order.
const unsigned s_costumeBodySlots[] = {5, 3, 6, 2};

// A composite is in the first list from constructor to destructor, and in the second from Queue
// until a Poll that returns true. The links are members of the composite, so neither list owns it.
struct CpsLists {
    TList<CComposite> all{LinkOffsetOf(&CComposite::m_listLink)};
    TList<CComposite> pending{LinkOffsetOf(&CComposite::m_pendingLink)};
};
// Built on first use, so the lists exist before the first composite links itself in.
CpsLists& Lists() {
    static CpsLists s_lists;
    return s_lists;
}

bool SlotItemData(uint32_t itemId, CpsSlotData* data) {
    *data = {};
    // Item 0 never reaches the item client; the record stays zeroed.
    return itemId && LinksGet<CpsLinks>().itemGetData(itemId, data);
}

bool ModelFileExists(uint32_t fileId) {
    // Either stream form is enough for the model to count as present.
    return ArchiveFileExists(nullptr, fileId, MDL_STREAM_EXPANDED) || ArchiveFileExists(nullptr, fileId, MDL_STREAM_STORED);
}

// The costume's colour and material over the slot's own.
void TakeCostumeColor(CpsSlotData* data, const CpsSlotData& costume) {
    // The rest of the slot's record, its type and flags included, stays as it was.
    data->color = costume.color;
    data->material = costume.material;
}

}  // namespace

uint32_t CpsActionPointKey(unsigned point) {
    ASSERT_TEXT(point < CPS_ACTION_POINTS, "link < (sizeof(s_actionPoint) / sizeof((s_actionPoint)[0]))");
    return point < CPS_ACTION_POINTS ? s_actionPoint[point] : 0;
}


CComposite::CComposite(HModel model) : m_model(model) {
    // The array has no initialiser in the class, and 0 would mean slot 0, so each point has to be
    // marked as free here.
    for (uint8_t& slot : m_linkSlot)
        slot = CPS_LINK_NONE;
    Lists().all.LinkTail(this);
}

CComposite::~CComposite() {
    for (unsigned point = 0; point < CPS_ACTION_POINTS; ++point) {
        if (!m_linkModels[point])
            continue;
        // Unlinking needs both models, so it comes before either handle is closed.
        if (m_model)
            ModelUnlink(m_model, s_actionPoint[point], m_linkModels[point]);
        HandleClose(m_linkModels[point]);
    }
    if (m_model)
        HandleClose(m_model);
    m_listLink.Unlink();
    m_pendingLink.Unlink();
    // Tested after this object has left the list: an empty list means it was the last composite,
    // and the shared textures go with it.
    if (!Lists().all.Head()) {
        CpsCacheClear();
        CpsTextureCacheClear();
    }
}

// Bit n stands for entry n of s_actionPoint: bit 0 left hand, 1 right hand, 2 back, 3 hip. Type 32
// gives 3, so one item is linked in both hands. Types outside the table give 0 and have no linked
// model.
uint32_t CComposite::ActionPoints(uint32_t itemType) {
    switch (itemType) {
        case 1: case 2: case 6: case 22: case 26: case 27: case 28: case 36: case 42:
            return 1u << 1;
        case 5: case 12: case 15: case 35:
            return 1u << 0;
        case 16:
            return 1u << 2;
        case 24:
            return 1u << 3;
        case 32:
            return 1u << 0 | 1u << 1;
        default:
            return 0;
    }
}

// Flags come from the linked model, so a slot answers 0 until Poll has built its link.
uint32_t CComposite::SlotClassFlags(unsigned slot) {
    if (slot >= CPS_EQUIP_SLOTS)
        return 0;
    for (unsigned point = 0; point < CPS_ACTION_POINTS; ++point) {
        if (m_linkSlot[point] == slot && m_linkModels[point])
            return ModelGetFileFlags(m_linkModels[point]);
    }
    return 0;
}

// Claims the points of the slot's item, also from another slot that held them, and only marks
// them; the models are made later in Poll. For type 32 in slot 0, points 0 and 1 both get slot 0
// and m_linkInvalid gains 3. The slot's item data must be stored before this call.
void CComposite::ShowSlot(unsigned slot) {
    uint32_t points = ActionPoints(m_slotItemData[slot].type);
    for (unsigned point = 0; point < CPS_ACTION_POINTS; ++point) {
        if (points & 1u << point) {
            m_linkSlot[point] = (uint8_t)slot;
            m_linkInvalid |= 1u << point;
        }
    }
    if (points)
        Queue();
}

// Rebuilds the links the slot already holds without claiming new ones, which is enough when the
// item's type is the same and only its look differs.
void CComposite::RefreshSlot(unsigned slot) {
    bool linked = false;
    for (unsigned point = 0; point < CPS_ACTION_POINTS; ++point) {
        if (m_linkSlot[point] == slot) {
            m_linkInvalid |= 1u << point;
            linked = true;
        }
    }
    if (linked)
        Queue();
}

void CComposite::HideSlot(unsigned slot) {
    bool linked = false;
    for (unsigned point = 0; point < CPS_ACTION_POINTS; ++point) {
        if (m_linkSlot[point] == slot) {
            // With the point free but marked invalid, RebuildLink takes the old model down and
            // puts nothing in its place.
            m_linkSlot[point] = CPS_LINK_NONE;
            m_linkInvalid |= 1u << point;
            linked = true;
        }
    }
    if (linked)
        Queue();
}

bool CComposite::AcceptLinkedModel(HModel) { return true; }

unsigned CComposite::Profession() { return CPS_PROFESSION_NONE; }

void CComposite::Queue() {
    // Unlinked first, so that a composite queued several times before a poll is in the list once,
    // at the tail.
    m_pendingLink.Unlink();
    Lists().pending.LinkTail(this);
}

bool CComposite::Poll() {
    for (unsigned point = 0; point < CPS_ACTION_POINTS; ++point) {
        if (m_linkInvalid & 1u << point)
            RebuildLink(point);
    }
    // RebuildLink clears its bit before anything can fail, so this holds even when no model could
    // be made. A failed link is not tried again until something marks the point anew.
    ASSERT(!m_linkInvalid);
    return true;
}

void CComposite::RebuildLink(unsigned point) {
    m_linkInvalid &= ~(1u << point);
    // The old model goes first in every case, so each early return below leaves the point empty
    // rather than showing the previous item.
    if (m_linkModels[point]) {
        ModelUnlink(m_model, s_actionPoint[point], m_linkModels[point]);
        HandleClose(m_linkModels[point]);
        m_linkModels[point] = nullptr;
    }
    unsigned slot = m_linkSlot[point];
    if (slot == CPS_LINK_NONE)
        return;
    const CpsSlotData& data = m_slotItemData[slot];
    wchar_t path[CPS_FILE_ID_PATH_CHARS];
    // An item without a model file in the archive is simply not shown.
    if (!data.fileId || !ModelFileExists(data.fileId) || !CpsFileIdToPath(data.fileId, path, CPS_FILE_ID_PATH_CHARS))
        return;
    static const float s_origin[3] = {0, 0, 0};
    HModel linked = ModelCreate(path, s_origin, MODEL_CREATE_NO_IMPOSTOR, nullptr);
    if (NEVER(!linked))
        return;
    // A derived composite can refuse the model; nothing has linked it yet, so closing the handle
    // is all the cleanup needed.
    if (!AcceptLinkedModel(linked)) {
        HandleClose(linked);
        return;
    }

    // Items are made for a character of standard height: the parent's file
    // says how to scale them, else its height does, within 0.8 to 1.2.
    float scale = ModelGetAttachScale(m_model);
    // Exactly 1.0 counts as the file giving no scale. Heights from 48 to 96 keep 1.0. Beyond that
    // the quotient already lies outside the clamp: height 40 gives 0.56 and ends at 0.8, height
    // 100 gives 1.39 and ends at 1.2.
    if (scale == 1.0f) {
        float radius = 0, top = 0, bottom = 0;
        ModelGetCylinder(m_model, 0, &radius, &top, &bottom);
        float height = (top - bottom) * ModelGetScale(m_model);
        if (height < 48 || height > 96) {
            scale = height / 72;
            scale = scale < 0.8f ? 0.8f : scale > 1.2f ? 1.2f : scale;
        }
    }
    // A zero, negative or huge scale from the parent's file is ignored, and the linked model keeps
    // the scale it was made with.
    if (scale > 0 && scale < 10000)
        ModelSetScale(linked, scale);
    ModelLink(m_model, s_actionPoint[point], linked, 0);
    // Kept before the colour step: if that step returns early, the model stays linked undyed and
    // its handle is still closed later.
    m_linkModels[point] = linked;

    if (!ConstItemColorIsPlain(data.color, data.flags)) {
        HGrTexture texture = nullptr;
        ModelGetTexture(linked, 1, &texture, nullptr);
        if (!texture) {
            LogMsg(LOG_WARNING,
                   "Linked item specifies a custom color but uses a model file %xthat does not define an armor texture.",
                   data.fileId);
            return;
        }
        ItemColorShift s;
        ConstItemColorToShift(data.color, data.flags, data.material, &s);
        GrTextureAdjust(texture, s.brightness, s.contrast, s.hue, s.saturation, s.lightness);
        HandleClose(texture);
    }
}

// Gives the model file that replaces the slot's own, or 0 for none. Only professions 1 to 10 have
// costumes, so the base class, whose profession is 11, gets 0 for every slot.
uint32_t CComposite::CostumeOverride(unsigned slot, uint32_t itemId) {
    unsigned profession = Profession();
    if (profession < 1 || profession > 10)
        return 0;
    unsigned p = profession - 1;
    switch (slot) {
        case 2: case 3: case 5: case 6: {
            if (!m_slotItemId[SLOT_COSTUME_BODY])
                return 0;
            // Read from the stored costume item, so the costume slot has to be updated before the
            // slots it covers. For example slot 2 asks for part 3 of the set and slot 5 for part
            // 0.
            unsigned set = ConstCostumeFindBody(m_slotItemData[SLOT_COSTUME_BODY].fileId, 0);
            return set ? ConstCostumeGetBodyPart(set, s_costumePart[slot], p) : 0;
        }
        case SLOT_HEAD: {
            if (!m_slotItemId[SLOT_COSTUME_HEAD])
                return 0;
            unsigned set = ConstCostumeFindHat(m_slotItemData[SLOT_COSTUME_HEAD].fileId, 0);
            return set ? ConstCostumeGetHatModel(set, p) : 0;
        }
        case SLOT_COSTUME_BODY: case SLOT_COSTUME_HEAD: {
            // A costume slot answers with its own item's file. The new item is looked up by id
            // because it is not stored yet.
            CpsSlotData own;
            SlotItemData(itemId, &own);
            return own.fileId;
        }
        default:
            return 0;
    }
}

// Builds the new record (item, then dye, then costume), compares it with the stored one and
// updates the links. False means nothing had to change.
bool CComposite::SetSlotItem(unsigned slot, uint32_t itemId, uint16_t dye) {
    if (NEVER(slot >= CPS_EQUIP_SLOTS))
        return false;

    uint32_t override = CostumeOverride(slot, itemId);
    // True when the old or the new override is non-zero, even if both are the same. A covered slot
    // therefore never takes the unchanged exits below, which matters because its colours come from
    // the costume and the file id does not show them.
    bool costumeChanged = override != 0 || override != m_costume[slot];
    m_costume[slot] = override;

    CpsSlotData data;
    SlotItemData(itemId, &data);
    if (dye) {
        data.color = dye;
        data.flags |= CPS_SLOT_FLAG_DYED;
    }
    // Applied after the dye, so on slots 2 to 6 the costume's colour replaces it. The costume flag
    // 0x20000006 includes the dyed bit 0x20000000, so a covered slot also compares as dyed.
    if (override) {
        data.fileId = override;
        data.flags |= CPS_SLOT_FLAG_COSTUME;
        if (slot == SLOT_HEAD)
            TakeCostumeColor(&data, m_slotItemData[SLOT_COSTUME_HEAD]);
        else if (slot < SLOT_COSTUME_BODY)
            TakeCostumeColor(&data, m_slotItemData[SLOT_COSTUME_BODY]);
    }
    // A reference to the stored record, so the comparison must be made before the branches below
    // overwrite it.
    const CpsSlotData& stored = m_slotItemData[slot];
    bool lookChanged = (data.flags & CPS_SLOT_FLAG_DYED) != (stored.flags & CPS_SLOT_FLAG_DYED) ||
                       data.color != stored.color;

    if (!itemId) {
        if (!m_slotItemId[slot] && !costumeChanged)
            return false;
        HideSlot(slot);
        m_slotItemData[slot] = {};
        m_slotItemId[slot] = 0;
    } else if (itemId == m_slotItemId[slot] && !costumeChanged) {
        if (!lookChanged)
            return false;
        // Same item with another colour: its points are unchanged, so a refresh is enough. No
        // costume is involved here, so no other slot needs a visit.
        m_slotItemData[slot] = data;
        RefreshSlot(slot);
        return true;
    } else {
        // The old item may hold points the new one does not use: going from type 32 to type 1 has
        // to free point 0.
        if (m_slotItemId[slot])
            HideSlot(slot);
        m_slotItemId[slot] = itemId;
        m_slotItemData[slot] = data;
        ShowSlot(slot);
    }

    // The covered slots work out their override again from the costume stored just above. None of
    // them is a costume slot, so the recursion goes one level deep.
    if (costumeChanged && slot == SLOT_COSTUME_BODY) {
        for (unsigned other : s_costumeBodySlots)
            SetSlotItem(other, m_slotItemId[other], 0);
        if (LinksGet<CpsLinks>().missionConfigGetValue("CostumeRefreshFix", 1))
            SetSlotItem(SLOT_HEAD, m_slotItemId[SLOT_HEAD], 0);
    } else if (costumeChanged && slot == SLOT_COSTUME_HEAD) {
        SetSlotItem(SLOT_HEAD, m_slotItemId[SLOT_HEAD], 0);
    }
    return true;
}

// Reads the item's record again for each slot wearing it. The id must not be 0, which would match
// the empty slots; CpsRefreshItem sees to that.
void CComposite::RefreshItem(uint32_t itemId) {
    for (unsigned slot = 0; slot < CPS_EQUIP_SLOTS; ++slot) {
        if (m_slotItemId[slot] != itemId)
            continue;
        CpsSlotData& data = m_slotItemData[slot];
        SlotItemData(itemId, &data);
        // The fresh record has lost the costume's file and flags, so they are put back from the
        // stored override.
        if (m_costume[slot]) {
            data.fileId = m_costume[slot];
            data.flags |= CPS_SLOT_FLAG_COSTUME;
        }
        if (slot == SLOT_COSTUME_HEAD) {
            TakeCostumeColor(&m_slotItemData[SLOT_HEAD], data);
            if (m_costume[SLOT_HEAD])
                RefreshSlot(SLOT_HEAD);
        } else if (slot == SLOT_COSTUME_BODY) {
            // Covered slots carry a copy of the costume's colour, so a new costume colour has to
            // be passed on to them.
            for (unsigned other : s_costumeBodySlots) {
                if (!m_costume[other])
                    continue;
                TakeCostumeColor(&m_slotItemData[other], data);
                RefreshSlot(other);
            }
        } else if (m_costume[slot]) {
            // A covered slot shows the costume's colour, which the fresh record has just
            // overwritten.
            TakeCostumeColor(&data, m_slotItemData[slot == SLOT_HEAD ? SLOT_COSTUME_HEAD : SLOT_COSTUME_BODY]);
        }
        RefreshSlot(slot);
    }
}

// ---- Handles and lists ----------------------------------------------------------

CComposite* CpsFromHandle(HComposite composite) {
    if (NEVER(!composite))
        return nullptr;
    // No reference is added here; a caller that keeps the pointer, as CpsSetCurrent does, takes
    // its own.
    CComposite* object = static_cast<CComposite*>(HandleGetObject(composite, CPS_ACCESS_KEY));
    ASSERT_TEXT(object, "ptr");
    return object;
}

HComposite CpsCreateHandle(CComposite* composite, const char* typeName) {
    return (HComposite)HandleCreate(composite, typeName, CPS_ACCESS_KEY);
}

void CpsRefreshItem(uint32_t itemId) {
    if (NEVER(!itemId))
        return;
    for (CComposite* c = Lists().all.Head(); c; c = Lists().all.Next(c))
        c->RefreshItem(itemId);
}

void CpsPollPending() {
    CComposite* c = Lists().pending.Head();
    while (c) {
        // Fetched before the poll, because unlinking the composite would lose the way to the next
        // one. A composite whose Poll returns false stays queued for the next frame.
        CComposite* next = Lists().pending.Next(c);
        if (c->Poll())
            c->m_pendingLink.Unlink();
        c = next;
    }
}

unsigned CpsGetCount() {
    unsigned n = 0;
    for (CComposite* c = Lists().all.Head(); c; c = Lists().all.Next(c))
        ++n;
    return n;
}

unsigned CpsGetPendingCount() {
    unsigned n = 0;
    for (CComposite* c = Lists().pending.Head(); c; c = Lists().pending.Next(c))
        ++n;
    return n;
}
