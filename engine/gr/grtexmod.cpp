// Modifications of modifiable 2D textures: applied at once when the textures
// involved are ready and idle and the frame's budget allows, else queued and
// replayed in order.  A record that involves two textures (a blit, a copy)
// runs only when it is the oldest pending record of both.
#include "engine/gr/grtexint.h"

#include "base/rtl/log.h"
#include "engine/gr/img/imgadjust.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgbltrect.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"
#include "engine/gr/img/imgsample.h"

#include <stddef.h>

// The kind of a queued change, stored in m_modType. Execute picks the Process method by it, and a
// value outside this set, such as the initial 0, ends in its assertion.
enum : uint32_t {
    GR_TEXMOD_ADJUST       = 1,
    GR_TEXMOD_BLT          = 3,
    GR_TEXMOD_COPY         = 4,
    GR_TEXMOD_REMOVE_LEVEL = 7,
    GR_TEXMOD_UNPACK       = 8,
};

// One queued change, with its parameters held by value until it runs. It can sit in two queues at
// once, its target's and its source's, through one link for each. Only the source is held by a
// reference (taken in Queue, dropped in Destroy), so a target must discard its records before it
// goes away.
class CIGrTextureMod {
public:
    GrTextureModLink m_linkSource;
    GrTextureModLink m_linkTarget;
    uint32_t         m_modType = 0;
    float            m_adjust[5] = {};
    Coord2u          m_pos = {0, 0};
    ImgBltRect       m_rect = {0, 0, 0, 0};
    // The source level that is read into the target's level 0.
    uint32_t         m_levelOffset = 0;
    uint32_t         m_value = 0;  // blit flags, notify or unpack flag

    // Data that is not the target gets the source link, so callers must pass one of the record's
    // two textures. Were both the same texture, one link would have to serve two queue places, so
    // GrTextureBlt refuses to queue that case.
    GrTextureModLink* LinkOf(const CIGrTexture2dData* data) {
        return m_linkTarget.data == data ? &m_linkTarget : &m_linkSource;
    }
};

namespace {

// A blit charged to the budget costs this much when a side of its source exceeds BLT_LARGE_SIDE,
// and 1 otherwise.
constexpr uint32_t BLT_COST_LARGE = 10;
constexpr uint32_t BLT_LARGE_SIDE = 64;

// Counts up from 0 as work is done; it is the amount spent since the last reset, not what remains.
uint32_t s_budget;
uint32_t s_budgetLimit = GR_TEXTURE_THROTTLE;
// The data objects with at least one pending record, as target or as source. Append puts them on,
// and Remove takes them off with their last record.
GrTextureDataList s_modified(offsetof(GrTextureListNode, link));

// The record's link must already name the data, because LinkOf finds the link by it. The data also
// moves to the tail of s_modified, even when it was listed before.
void Append(CIGrTexture2dData* data, CIGrTextureMod* mod) {
    GrTextureModLink* link = mod->LinkOf(data);
    link->prev = data->m_modTail;
    link->next = nullptr;
    if (data->m_modTail)
        data->m_modTail->LinkOf(data)->next = mod;
    else
        data->m_modHead = mod;
    data->m_modTail = mod;
    s_modified.LinkTail(&data->m_modifiedNode);
}

// Works at any place in the queue, since records are also discarded from the tail. The record's
// own link keeps its old values, so the record must not be walked through afterwards.
void Remove(CIGrTexture2dData* data, CIGrTextureMod* mod) {
    GrTextureModLink* link = mod->LinkOf(data);
    if (link->prev)
        link->prev->LinkOf(data)->next = link->next;
    else
        data->m_modHead = link->next;
    if (link->next)
        link->next->LinkOf(data)->prev = link->prev;
    else
        data->m_modTail = link->prev;
    if (!data->m_modHead)
        data->m_modifiedNode.link.Unlink();
}

// Out of both lists, the source reference dropped, freed.
void Destroy(CIGrTextureMod* mod) {
    Remove(mod->m_linkTarget.data, mod);
    CIGrTexture2dData* source = mod->m_linkSource.data;
    if (source)
        Remove(source, mod);
    // The record is unlinked and freed before the source is released, because that release may
    // destroy the source and must find no trace of the record in its queue.
    delete mod;
    if (source)
        source->Release();
}

// Adds the record at the tail of both queues and returns it, so that the caller can fill in the
// parameters of its kind.
CIGrTextureMod* Queue(uint32_t type, CIGrTexture2dData* target, CIGrTexture2dData* source) {
    auto* mod = new CIGrTextureMod;
    mod->m_modType = type;
    mod->m_linkTarget.data = target;
    Append(target, mod);
    if (source) {
        // Keeps the source alive until the record has run, even if its handles are closed in the
        // meantime.
        source->AddRef();
        mod->m_linkSource.data = source;
        Append(source, mod);
    }
    target->MarkChanged();
    return mod;
}

// Runs the record but leaves it queued; the caller must pass it to Destroy afterwards. It has to
// be the oldest record of both textures, or changes would run out of order.
void Execute(CIGrTextureMod* mod) {
    CIGrTexture2dData* target = mod->m_linkTarget.data;
    CIGrTexture2dData* source = mod->m_linkSource.data;
    ASSERT_TEXT(target->m_modHead == mod, "m_linkTarget.data->m_modHead == this");
    ASSERT_TEXT(!source || source->m_modHead == mod, "!m_linkSource.data || (m_linkSource.data->m_modHead == this)");
    switch (mod->m_modType) {
    case GR_TEXMOD_ADJUST: target->ProcessAdjust(mod->m_adjust); break;
    case GR_TEXMOD_BLT: target->ProcessBlt(*source, mod->m_pos, mod->m_rect, mod->m_levelOffset, mod->m_value); break;
    case GR_TEXMOD_COPY: target->ProcessCopy(*source); break;
    case GR_TEXMOD_REMOVE_LEVEL: target->ProcessRemoveLevel(mod->m_value); break;
    case GR_TEXMOD_UNPACK: target->ProcessUnpack(mod->m_value); break;
    default: ASSERT_TEXT(0, "No valid case for switch variable 'm_modType'"); break;
    }
}

// The modifiable 2D data behind a handle, made unique first; null after the
// assertion.
CIGrTexture2dData* TargetOf(HGrTexture texture, const char* nullText) {
    CIGrTexture* owner = IGrTextureFromHandle(texture, nullText);
    if (!owner)
        return nullptr;
    bool flat = IGrTextureGetType(owner) == DDI_TEXTURE_2D;
    if (!ALWAYS_TEXT(flat, "IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D"))
        return nullptr;
    IGrTextureMakeUnique(owner);
    // Read only now, because IGrTextureMakeUnique may have replaced the owner's data with a copy.
    // The cast relies on the type check above.
    auto* data = static_cast<CIGrTexture2dData*>(owner->m_data);
    bool modifiable = data->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION;
    ASSERT_TEXT(modifiable, "data.GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION");
    return modifiable ? data : nullptr;
}

// Records that merely read the data count too: changing it at once would let a blit queued earlier
// read the later contents.
bool CanApply(const CIGrTexture2dData* data) { return !data->m_modHead && data->m_ready; }

// Each side is halved per level but never drops below 1: 16 x 4 at level 3 gives 2 x 1.
Coord2u LevelDims(Coord2u dims, uint32_t level) {
    return {dims.x >> level ? dims.x >> level : 1, dims.y >> level ? dims.y >> level : 1};
}

}  // namespace

// The cost is charged after the work, so the last change of a frame may take the sum past the
// limit.
bool IGrTextureBudgetExhausted() { return s_budget >= s_budgetLimit; }
void IGrTextureBudgetSpend(uint32_t cost) { s_budget += cost; }
void IGrTextureResetBudget() { s_budget = 0; }
// Switched off, the limit is the largest 32-bit value, which the frame's costs do not reach in
// practice.
void GrTextureSetThrottle(bool on) { s_budgetLimit = on ? GR_TEXTURE_THROTTLE : 0xFFFFFFFFu; }

void IGrTextureQueueCopy(CIGrTexture2dData* target, CIGrTexture2dData* source) {
    Queue(GR_TEXMOD_COPY, target, source);
}

// Goes from the newest record back, so a change to the data is dropped only once no later record
// that reads it is left.
void IGrTextureDiscardMods(CIGrTexture2dData* data, bool all) {
    while (CIGrTextureMod* mod = data->m_modTail) {
        CIGrTexture2dData* target = mod->m_linkTarget.data;
        // Without `all`, stops at a record that writes to another texture which still has an
        // owner, or which has later records that may pass the result on.
        if (!all && target != data && (target->m_ownerCount || target->m_modTail != mod))
            break;
        Destroy(mod);
    }
}

// Counts up to the first record of another kind or one that only reads the data: removal, removal,
// blit gives 2.
uint32_t IGrTextureLeadingLevelRemovals(CIGrTexture2dData* data) {
    uint32_t count = 0;
    for (CIGrTextureMod* mod = data->m_modHead;
         mod && mod->m_modType == GR_TEXMOD_REMOVE_LEVEL && mod->m_linkTarget.data == data && !mod->m_linkSource.data;
         mod = mod->m_linkTarget.next)
        ++count;
    return count;
}

// Only unlinks and frees the records. The data's dimensions and level count stay as they are, so
// the caller has to account for the skipped levels itself.
void IGrTextureDropLevelRemovals(CIGrTexture2dData* data, uint32_t count) {
    while (count-- && data->m_modHead && data->m_modHead->m_modType == GR_TEXMOD_REMOVE_LEVEL)
        Destroy(data->m_modHead);
}

namespace {

// The data's oldest record may run as far as the data goes: the data is
// ready, or the record is a copy into it.
bool HeadMayRun(const CIGrTexture2dData* data, const CIGrTextureMod* head) {
    // A copy needs no finished image in its target, because ProcessCopy replaces the image and
    // sets m_ready itself.
    return head && (data->m_ready || (head->m_modType == GR_TEXMOD_COPY && head->m_linkTarget.data == data));
}

// The record's texture other than data (null for a record of one texture).
CIGrTexture2dData* OtherOf(const CIGrTextureMod* mod, const CIGrTexture2dData* data) {
    return mod->m_linkTarget.data != data ? mod->m_linkTarget.data : mod->m_linkSource.data;
}

// The other texture lets the record run: it is that texture's oldest record
// too, and the texture is ready or the record's target.
bool OtherLetsRun(const CIGrTextureMod* mod, const CIGrTexture2dData* other) {
    return other->m_modHead == mod && (other->m_ready || other == mod->m_linkTarget.data);
}

// What an unforced replay of the data would find: its oldest record cannot
// run yet, so it would run nothing.
bool Blocked(const CIGrTexture2dData* data) {
    const CIGrTextureMod* head = data->m_modHead;
    if (!HeadMayRun(data, head))
        return true;
    const CIGrTexture2dData* other = OtherOf(head, data);
    return other && !OtherLetsRun(head, other);
}

}  // namespace

// Runs the oldest record again and again until the queue is empty, the budget is spent (unless
// forced) or a record has to wait for its other texture. After a record of two textures it also
// replays the other one, whose next record may have been waiting behind this one.
void IGrTextureReplay(CIGrTexture2dData* data, bool forced) {
    if (!HeadMayRun(data, data->m_modHead))
        return;
    if (!forced && IGrTextureBudgetExhausted())
        return;
    // Destroying a record can drop the last reference to its source, which may be this data, while
    // the loop still reads its queue.
    data->AddRef();
    while (CIGrTextureMod* mod = data->m_modHead) {
        if (!forced && IGrTextureBudgetExhausted())
            break;
        CIGrTexture2dData* other = OtherOf(mod, data);
        if (other) {
            // Held while its own changes run: the last of them may drop the
            // last reference to it (a target whose handles went holds none
            // of its own) while this record still names it.
            other->AddRef();
            auto runnable = [&] { return OtherLetsRun(mod, other); };
            // Forced: the other side's file and older changes first (they may
            // wait on files of their own); when that ran this record too,
            // the rest of the queue follows.
            if (!runnable() && forced)
                other->FinishLoad();
            // The head is compared first because FinishLoad may already have run and freed this
            // record; runnable() reads the record and must not be called then.
            if (data->m_modHead != mod || !runnable()) {
                const bool ranAlready = data->m_modHead != mod;
                other->Release();
                if (ranAlready)
                    continue;
                break;
            }
        }
        Execute(mod);
        Destroy(mod);
        if (other) {
            // The record has left the other texture's queue too, so that texture's next one may
            // now be able to run.
            IGrTextureReplay(other, forced);
            other->Release();
        }
    }
    data->Release();
}

// Takes the head of s_modified until the list is empty or the budget is spent. Data that cannot go
// on moves to `aside`, so it is looked at once a frame and the loop ends.
void IGrTextureReplayFrame() {
    GrTextureDataList aside(offsetof(GrTextureListNode, link));
    while (!IGrTextureBudgetExhausted()) {
        GrTextureListNode* node = s_modified.Head();
        if (!node)
            break;
        // Most waiting records wait on a file for many frames: seen to be
        // blocked without touching references or running anything.
        if (Blocked(node->data)) {
            aside.LinkTail(node);
            continue;
        }
        // Replaying may drop the last reference to the data, and the node compared below is part
        // of it.
        node->data->AddRef();
        IGrTextureReplay(node->data, false);
        if (s_modified.Head() == node)
            aside.LinkTail(node);  // blocked or over budget: the rest of the frame
        node->data->Release();
    }
    // Each goes in at the front, so they come back in reverse: A, B set aside return as B, A,
    // ahead of the data not reached this frame.
    while (GrTextureListNode* node = aside.Head())
        s_modified.LinkHead(node);
}

// Public modifications.

void GrTextureAdjust(HGrTexture texture, float brightness, float contrast, float hue, float saturation, float value) {
    // Runs at once when nothing is pending, the image is ready and budget is left; otherwise the
    // five values are stored in a record in the order ProcessAdjust reads them.
    CIGrTexture2dData* data = TargetOf(texture, "texturePtr");
    if (!data)
        return;
    const float params[5] = {brightness, contrast, hue, saturation, value};
    if (CanApply(data) && !IGrTextureBudgetExhausted()) {
        data->ProcessAdjust(params);
        return;
    }
    CIGrTextureMod* mod = Queue(GR_TEXMOD_ADJUST, data, nullptr);
    for (int i = 0; i < 5; ++i)
        mod->m_adjust[i] = params[i];
}

void GrTextureBlt(HGrTexture dest, Coord2u destPos, HGrTexture source, const ImgBltRect& sourceRect,
                  uint32_t levelOffset, uint32_t bltFlags) {
    CIGrTexture* sourcePtr = IGrTextureFromHandle(source, "sourcePtr");
    if (!sourcePtr)
        return;
    bool flat = IGrTextureGetType(sourcePtr) == DDI_TEXTURE_2D;
    if (!ALWAYS_TEXT(flat, "IGrTextureGetType(sourcePtr) == DDI_TEXTURE_2D"))
        return;
    CIGrTexture2dData* target = TargetOf(dest, "destPtr");
    if (!target)
        return;
    // Fetched after TargetOf, since both handles may name one owner, whose data TargetOf may just
    // have replaced.
    auto* from = static_cast<CIGrTexture2dData*>(sourcePtr->m_data);
    if (CanApply(target) && CanApply(from) && !IGrTextureBudgetExhausted()) {
        target->ProcessBlt(*from, destPos, sourceRect, levelOffset, bltFlags);
        return;
    }
    // These conditions hold only for queued blits. A texture queued onto itself would need two
    // places in one queue, which LinkOf cannot tell apart.
    if (!ALWAYS_TEXT(target != from, "target != source") ||
        !ALWAYS_TEXT(!target->IsRenderTarget(), "!target->IsRenderTarget()") ||
        !ALWAYS_TEXT(!from->IsRenderTarget(), "!source || !source->IsRenderTarget()"))
        return;
    CIGrTextureMod* mod = Queue(GR_TEXMOD_BLT, target, from);
    mod->m_pos = destPos;
    mod->m_rect = sourceRect;
    mod->m_levelOffset = levelOffset;
    mod->m_value = bltFlags;
}

void GrTextureCopy(HGrTexture dest, Coord2u destPos, HGrTexture source, uint32_t bltFlags) {
    // The right and bottom edges lie beyond any image, and ProcessBlt cuts them to the source's
    // real size when it runs, which may be before that size is known here.
    GrTextureBlt(dest, destPos, source, {0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}, 0, bltFlags);
}

void GrTextureRemoveLevel(HGrTexture texture, uint32_t notify) {
    CIGrTexture2dData* data = TargetOf(texture, "texturePtr");
    if (!data)
        return;
    // The budget is not asked, as removing a level charges nothing to it.
    if (CanApply(data))
        data->ProcessRemoveLevel(notify);
    else
        Queue(GR_TEXMOD_REMOVE_LEVEL, data, nullptr)->m_value = notify;
}

void GrTextureUnpack(HGrTexture texture, uint32_t flag) {
    CIGrTexture2dData* data = TargetOf(texture, "texturePtr");
    if (!data)
        return;
    flag = flag ? 1 : 0;
    if (CanApply(data) && !IGrTextureBudgetExhausted())
        data->ProcessUnpack(flag);
    else
        Queue(GR_TEXMOD_UNPACK, data, nullptr)->m_value = flag;
}

// Executors.

namespace {

// Tests the conditions again after asserting them, so that the executors also return where a
// failed assertion lets the program go on.
bool CheckTarget(const CIGrTexture2dData& data) {
    ASSERT_TEXT(data.m_flags & GR_TEXTURE_ENABLE_MODIFICATION, "m_flags & GR_TEXTURE_ENABLE_MODIFICATION");
    ASSERT_TEXT(!data.IsRenderTarget(), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    return (data.m_flags & GR_TEXTURE_ENABLE_MODIFICATION) && !data.IsRenderTarget();
}

}  // namespace

void CIGrTexture2dData::ProcessAdjust(const float params[5]) {
    if (!CheckTarget(*this) || !m_valid)
        return;
    float matrix[IMG_ADJUST_MATRIX_FLOATS];
    ImgAdjustMatrixInit(matrix);
    // Brightness 0 and contrast 1 change nothing, nor do hue 0, saturation 1 and value 1 below, so
    // neutral groups are left out. Both groups go into one matrix and the pixels are passed over
    // once.
    if (params[0] != 0 || params[1] != 1)
        ImgAdjustBrightnessContrast(params[0], params[1], matrix);
    if (params[2] != 0 || params[3] != 1 || params[4] != 1)
        ImgAdjustHueSaturation(params[2], params[3], params[4], matrix);
    if (m_bits)
        ImgAdjust(m_bits, m_format, m_dims, m_levels, matrix);
    AddDirtyAll();
    IGrTextureBudgetSpend(1);
}

void CIGrTexture2dData::ProcessUnpack(uint32_t flag) {
    if (!CheckTarget(*this) || !m_valid)
        return;
    if (m_bits)
        ImgUnpack(m_bits, m_format, m_dims, m_levels, flag);
    AddDirtyAll();
    IGrTextureBudgetSpend(1);
}

void CIGrTexture2dData::ProcessRemoveLevel(uint32_t notify) {
    if (!CheckTarget(*this) || !m_valid)
        return;
    Coord2u block = ImgFmtGetBlockDims(m_format < GR_FORMATS ? m_format : GR_FORMAT_ARGB8888);
    // The top level cannot be halved once a side is a single block: with 4 x 4 blocks, a 64 x 4
    // image stays as it is. Without a valid format, the block size of ARGB8888 is used.
    if (m_levels <= 1 || m_dims.x == block.x || m_dims.y == block.y) {
        LogMsg(LOG_WARNING, "ProcessRemoveLevel(): Attempted to remove last level");
        return;
    }
    // The old level 1 becomes the top: 64 x 32 with 7 levels turns into 32 x 16 with 6.
    Coord2u dims = LevelDims(m_dims, 1);
    if (m_bits) {
        uint8_t** bits = ImgMemResize(m_bits, m_format, dims, m_levels - 1);
        if (!bits)
            return;  // refused: the image stays as it was
        m_bits = bits;
    }
    m_dims = dims;
    --m_levels;
    if (notify)
        MarkChanged();
}

void CIGrTexture2dData::ProcessCopy(CIGrTexture2dData& source) {
    MemFree(m_bits);
    // Cleared at once, as the source may have no bits or AllocBits may fail, and the freed block
    // must not stay referenced.
    m_bits = nullptr;
    m_format = source.m_format;
    m_dims = source.m_dims;
    // The target's own flags decide, so its count can differ from the source's. An 8 x 8 source
    // with one level, copied into a full chain of 4, has level 0 copied and levels 1 to 3
    // generated.
    m_levels = IGrTextureCalcLevels(m_flags, m_dims, source.m_levels);
    m_valid = source.m_valid;
    if (source.m_bits && AllocBits(false)) {
        uint32_t given = source.m_levels < m_levels ? source.m_levels : m_levels;
        ImgBltLevels(m_bits, nullptr, m_format, nullptr, source.m_bits, nullptr, m_format, nullptr, m_dims, given, 0,
                     nullptr);
        if (given < m_levels)
            ImgMipGenerate(m_bits, m_format, m_dims, nullptr, given, m_levels);
    }
    // Set even when the source had no bits, so that the target's later records can run.
    m_ready = true;
    MarkChanged();
}

void CIGrTexture2dData::ProcessBlt(CIGrTexture2dData& source, Coord2u destPos, const ImgBltRect& sourceRect,
                                   uint32_t levelOffset, uint32_t bltFlags) {
    if (!CheckTarget(*this))
        return;
    if (!ALWAYS_TEXT(m_ready, "m_ready") || !m_valid)
        return;
    bool created = false;
    if (!m_bits) {
        bool whole = sourceRect.x1 - sourceRect.x0 == m_dims.x && sourceRect.y1 - sourceRect.y0 == m_dims.y;
        // Cleared unless the rectangle has the target's full size. The open-ended rectangle of
        // GrTextureCopy never matches, so its image is cleared.
        if (!AllocBits(!whole))
            return;
        created = true;
    }
    if (!ALWAYS_TEXT(source.m_bits, "source.m_bits") || !ALWAYS_TEXT(source.m_ready, "source.m_ready") ||
        !source.m_valid)
        return;
    uint32_t k = levelOffset;
    if (!m_levels || k >= source.m_levels) {
        if (k >= source.m_levels)
            LogMsg(LOG_WARNING, "ProcessBlt(): Level offset beyond available level data");
        return;
    }
    Coord2u d = m_dims;
    Coord2u s = LevelDims(source.m_dims, k);
    // A position beyond the target is pulled back to its edge, which leaves no room below and ends
    // in the warning.
    uint32_t x = destPos.x < d.x ? destPos.x : d.x;
    uint32_t y = destPos.y < d.y ? destPos.y : d.y;
    uint64_t right = sourceRect.x1 < s.x ? sourceRect.x1 : s.x;
    uint64_t bottom = sourceRect.y1 < s.y ? sourceRect.y1 : s.y;
    // How far the source rectangle may reach before it leaves the target: target width 64,
    // position 48 and x0 0 give 16, so a 32 wide source is cut to 16. The 64-bit sums keep large
    // coordinates from wrapping.
    uint64_t roomX = (uint64_t)d.x + sourceRect.x0 - x, roomY = (uint64_t)d.y + sourceRect.y0 - y;
    right = right < roomX ? right : roomX;
    bottom = bottom < roomY ? bottom : roomY;
    if (sourceRect.x0 >= right || sourceRect.y0 >= bottom) {
        LogMsg(LOG_WARNING, "ProcessBlt(): Rectangle entirely outside bounds");
        return;
    }
    ImgBltRect rect = {sourceRect.x0, sourceRect.y0, (uint32_t)right, (uint32_t)bottom};
    // Levels that both sides have: a source of 7 from level 2 offers 5, so a target of 4 takes 4,
    // while a target of 7 takes 5 and has its last 2 generated below.
    uint32_t n = source.m_levels - k;
    if (n > m_levels)
        n = m_levels;
    const uint8_t* const* from = source.m_bits + k;
    // Equal sizes and an uncut rectangle mean whole levels can be copied, without positions. The
    // target position is then 0, 0, since any other would have cut the rectangle.
    if (d.x == s.x && d.y == s.y && !rect.x0 && !rect.y0 && rect.x1 == s.x && rect.y1 == s.y) {
        ImgBltLevels(m_bits, nullptr, m_format, nullptr, from, nullptr, source.m_format, nullptr, s, n, bltFlags,
                     nullptr);
    } else {
        ImgBlt(m_bits, nullptr, m_format, {x, y}, d, nullptr, from, nullptr, source.m_format, rect, s, nullptr, n,
               bltFlags, nullptr);
    }
    if (n < m_levels)
        ImgMipGenerate(m_bits, m_format, m_dims, nullptr, n, m_levels);
    // A new image makes the devices drop their copies; an existing one only sends what changed,
    // the whole of it when a level offset was used.
    if (created)
        MarkChanged();
    else if (k)
        AddDirtyAll();
    else
        AddDirtyRect(x, y, x + rect.x1 - rect.x0, y + rect.y1 - rect.y0);
    // Only blits with this flag bit are charged, and by the whole source's size rather than the
    // rectangle's: 128 x 16 costs 10, 64 x 64 costs 1.
    if (bltFlags & 1)
        IGrTextureBudgetSpend(source.m_dims.x > BLT_LARGE_SIDE || source.m_dims.y > BLT_LARGE_SIDE ? BLT_COST_LARGE : 1);
}
