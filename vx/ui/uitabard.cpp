/*
 * Draws guild tabards in a control and shares the pictures through a table of reference-counted
 * entries, one for each distinct key. A control turns what it should show into a key, acquires an
 * entry's id for it and releases the id it held before. The picture is drawn only when
 * UiTabardGetMaterial is first asked for it, normally while painting, and stays with the entry
 * until the last release. UiTabardShutdown frees every entry and raises the table's generation,
 * which tells controls that their ids are no longer valid.
 */
#include "vx/ui/uitabard.h"

#include "vx/ui/uictlbase.h"
#include "vx/ui/uimsg.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "base/rtl/idmgr.h"
#include "base/rtl/log.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grtex.h"
#include "engine/gr/img/imgsample.h"
#include "vx/composite/cpsapi.h"
#include "vx/composite/cpstex.h"
#include "vx/guild/cli/gucliapi.h"

#include <stddef.h>
#include <string.h>

static_assert(UI_TABARD_WORDS == GUILD_TABARD_VALUES, "the guild client's tabard record");
// Draw copies the key's words straight over a CpsTabard, so the two sizes must agree.
static_assert(sizeof(CpsTabard) == UI_TABARD_WORDS * sizeof(uint32_t), "the composite's tabard record");
// The words the key checks (vx/ui/uitabardkey.cpp).
static_assert(offsetof(CpsTabard, pattern) == 12 && offsetof(CpsTabard, shape) == 16 &&
                  offsetof(CpsTabard, emblem) == 20,
              "pattern, shape and emblem are words 3, 4 and 5");

namespace {

constexpr uint32_t TABARD_ART_OVERLAY = 107270;
constexpr uint32_t TABARD_OVERLAY_FLAGS = 16;
constexpr uint32_t TABARD_TEX_OP = 7;
constexpr uint32_t TABARD_MATERIAL_FLAGS = 992;
constexpr unsigned TABARD_LAYER = 5;
// With the 1 : 2 aspect this also limits the measured height to 128.
constexpr float    TABARD_MAX_WIDTH = 64;

// One shared picture. The entry owns one handle to its material, which is null until the first
// draw; tabardId is kept so that Free can take the entry out of the id manager.
struct Entry {
    CHashLink   hashLink;
    UiTabardKey key;
    uint32_t    m_refCount = 0;
    HGrMaterial material = nullptr;
    uint32_t    tabardId = 0;
};

// byKey finds an entry by content and m_idMgr by id. Both point at the same objects, so an entry
// must enter and leave them together.
struct Table {
    THashTable<Entry> byKey;
    TIdMgr<Entry>     m_idMgr;
    uint32_t          count = 0;
    // Starts at 1 while a control's own copy starts at 0, so a control that has shown nothing
    // never matches.
    uint32_t          generation = 1;  // a shutdown starts a new one
};
Table s_table;

// For callers that must hold a valid id: an unknown one raises the assertion and comes back as
// null.
Entry* EntryOf(uint32_t tabardId) {
    Entry* entry = s_table.m_idMgr.Lookup(tabardId);
    ALWAYS_TEXT(entry, "m_idMgr.Validate(tabardId)");
    return entry;
}

// The entry leaves both indexes before it is deleted, since each would otherwise keep a dangling
// pointer. Only the entry's own material handle is closed here; duplicates belong to whoever asked
// for them.
void Free(Entry* entry) {
    s_table.m_idMgr.Remove(entry->tabardId);
    entry->hashLink.Unlink();
    if (entry->material)
        HandleClose(entry->material);
    delete entry;
    --s_table.count;
}

HGrMaterial OneLayer(HGrTexture texture) {
    const uint32_t op = TABARD_TEX_OP, flags = 0;
    return GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, TABARD_MATERIAL_FLAGS, 0);
}

// Returns a new material the caller owns, or null when the texture cannot be made. An overlay that
// fails to load is no error: the material stays null and the single layer is used.
HGrMaterial Draw(const UiTabardKey& key) {
    // The same number goes to the texture's creation and to the blit, which have to agree on the
    // size.
    const unsigned resolution = (key.flags & UI_TABARD_KEY_FULL_SIZE) ? 0 : 1;
    HGrTexture texture = CpsBlitTextureCreate(CPS_BLIT_EMBLEM, resolution);
    if (!texture)
        return nullptr;
    // The default tabard is the all-zero record.
    CpsTabard tabard;
    memcpy(&tabard, key.tabard, sizeof(tabard));
    CpsBlitTeamTexture(texture, resolution, &tabard, key.owner);
    GrTextureUnpack(texture, IMG_UNPACK_UPPER);
    HGrMaterial material = nullptr;
    if (key.flags & UI_TABARD_KEY_OVERLAY) {
        wchar_t path[3];
        FileIdToPath(TABARD_ART_OVERLAY, path);
        HGrTexture overlay = GrTextureCreateFromFile(path, TABARD_OVERLAY_FLAGS);
        if (overlay) {
            const HGrTexture textures[2] = {texture, overlay};
            const uint32_t ops[2] = {TABARD_TEX_OP, TABARD_TEX_OP}, flags[2] = {0, 0};
            material = GrMaterialCreate(2, textures, ops, flags, nullptr, nullptr, TABARD_MATERIAL_FLAGS, 0);
            HandleClose(overlay);
        }
        // A device that cannot draw both layers still shows the tabard.
        if (material && !GrDeviceValidateMaterial(nullptr, material)) {
            // Reset to null after closing, so that the test below falls back to the single layer.
            HandleClose(material);
            material = nullptr;
        }
    }
    if (!material)
        material = OneLayer(texture);
    HandleClose(texture);
    return material;
}

//============================================================================
// The control
//============================================================================

class TabardCtl : public UiCtlBase {
public:
    // With the own-guild style the create parameter is ignored and the control follows the guild
    // client. Otherwise it shows the parameter, or stays empty until UI_TABARD_MSG_SHOW arrives.
    void OnCreate(const FrameMsgCreate* create) override {
        FrameSetMouseFlags(frameId, 0, ~0u);
        if (FrameTestStyles(frameId, UI_TABARD_STYLE_OWN_GUILD)) {
            UiMsgSubscribe<UI_MSG_GUILD_VALUE_CHANGED>(frameId);
            ShowOwnGuild();
        } else if (create && create->createParam) {
            Show(*(const UiTabardShow*)create->createParam);
        }
    }
    void OnDestroy() override { Let(); }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != UI_TABARD_MSG_SHOW)
            return 0;
        *answered = true;
        if (ALWAYS(payload))
            Show(*(const UiTabardShow*)payload);
        return 1;
    }
    int32_t OnUiMsg(uint32_t msgId, const void*, void*, bool*) override {
        if (msgId == UI_MSG_GUILD_VALUE_CHANGED)
            ShowOwnGuild();
        return 0;
    }
    // Takes the offered width up to the limit and doubles it for the height, then shrinks both if
    // that is too tall. An offer of 100 by 100 gives 64 by 128 at first, which exceeds 100, so the
    // result is 50 by 100.
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        float width = measure->width < TABARD_MAX_WIDTH ? measure->width : TABARD_MAX_WIDTH;
        float height = 2 * width;
        if (measure->height < height) {
            height = measure->height;
            width = height / 2;
        }
        *measure->result = Vec2{width, height};
    }
    // The generation is compared before the id is used, because after a shutdown the id no longer
    // names this control's entry.
    void OnPaint(const void* payload) override {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        if (!p || !(p->layerFlags & (1u << TABARD_LAYER)) || !m_tabardId || m_generation != s_table.generation ||
            p->width <= 0 || p->height <= 0)
            return;
        HGrMaterial material = UiTabardGetMaterial(m_tabardId);
        if (!material)
            return;
        // The picture keeps its 1 : 2 aspect, centred in the frame.
        const float r = p->width / p->height;
        // A 100 by 100 frame has r = 1, giving w = 50, h = 100 and x = 25. A 50 by 200 frame has r
        // = 0.25, giving w = 50, h = 100 and y = 50.
        const float w = r > 0.5f ? p->width * (0.5f / r) : p->width;
        const float h = r > 0.5f ? p->height : p->height * 2 * r;
        const float x = (p->width - w) / 2, y = (p->height - h) / 2;
        // The texture's rows run top down, the interface's y up.
        FrameAddTexture(frameId, FrameRectF{x, y, x + w, y + h}, material, Vec2{1, -1}, Vec2{0, 1}, TABARD_LAYER,
                        nullptr);
        // UiTabardGetMaterial handed out a duplicate, which has to be closed on each paint.
        HandleClose(material);
    }

private:
    // Without a tabard from the guild client the control keeps what it showed before.
    void ShowOwnGuild() {
        if (const uint32_t* tabard = GuildCliGetTabard(0))
            Show(UiTabardShow{0, tabard});
    }
    // Replaces the shown tabard; when no key can be made the id becomes 0 and nothing is painted.
    void Show(const UiTabardShow& show) {
        UiTabardKey key;
        // Acquired before the old one is let go: the same tabard again
        // keeps its entry and its picture.
        const uint32_t next = UiTabardKeyMake(show, FrameTestStyles(frameId, ~0u), &key) ? UiTabardAcquire(key) : 0;
        // Must run before m_generation is updated: it compares the old value to decide whether the
        // old id may still be released.
        Let();
        m_tabardId = next;
        m_generation = s_table.generation;
        FrameClearContentLayers(frameId, 1u << TABARD_LAYER);
    }
    void Let() {
        // Entries of an earlier table went with its shutdown.
        if (m_tabardId && m_generation == s_table.generation)
            UiTabardRelease(m_tabardId);
        m_tabardId = 0;
    }

    uint32_t m_tabardId = 0;
    uint32_t m_generation = 0;
};

}  // namespace

int32_t UiTabardProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<TabardCtl>(hdr, payload, reply);
}

//============================================================================
// The table
//============================================================================

uint32_t UiTabardAcquire(const UiTabardKey& key) {
    // Set up on first use, so no separate start call is needed.
    if (!s_table.byKey.IsInit())
        s_table.byKey.Init(LinkOffsetOf(&Entry::hashLink));
    const uint32_t hash = UiTabardKeyHash(key);
    // The hash only narrows the search; the full key comparison keeps two tabards with the same
    // hash apart.
    Entry* entry = s_table.byKey.Find(hash, [&key](const Entry* e) { return UiTabardKeyEqual(e->key, key); });
    if (!entry) {
        entry = new Entry;
        entry->key = key;
        entry->tabardId = s_table.m_idMgr.Add(entry);
        s_table.byKey.Add(entry, hash);
        ++s_table.count;
    }
    // A new entry starts at 0 and becomes 1 here, a found one goes up by one. Each acquire
    // therefore needs its own release.
    ++entry->m_refCount;
    return entry->tabardId;
}

void UiTabardRelease(uint32_t tabardId) {
    Entry* entry = EntryOf(tabardId);
    if (!entry || !ALWAYS_TEXT(entry->m_refCount, "m_refCount"))
        return;
    if (!--entry->m_refCount)
        Free(entry);
}

// Draws on first request and keeps the result. A failed draw is not remembered, so the next call
// tries again.
HGrMaterial UiTabardGetMaterial(uint32_t tabardId) {
    Entry* entry = EntryOf(tabardId);
    if (!entry)
        return nullptr;
    if (!entry->material) {
        HGrMaterial material = Draw(entry->key);
        if (!ALWAYS_TEXT(material, "material"))
            return nullptr;
        entry->material = material;
    }
    return (HGrMaterial)HandleDuplicate(entry->material);
}

// Frees entries whatever their reference counts. A control still holding an id from generation 1
// then finds 2 and skips both painting and release.
void UiTabardShutdown() {
    // Free unlinks the entry, so the head moves on each time and the loop ends with an empty
    // table.
    if (s_table.byKey.IsInit())
        while (Entry* entry = s_table.byKey.Head())
            Free(entry);
    ++s_table.generation;
}

uint32_t UiTabardGetCount() { return s_table.count; }

// Asks the id manager directly instead of through EntryOf, so an unknown id simply counts as 0
// without an assertion.
uint32_t UiTabardGetRefCount(uint32_t tabardId) {
    const Entry* entry = s_table.m_idMgr.Lookup(tabardId);
    return entry ? entry->m_refCount : 0;
}

// Only looks: it never causes the picture to be drawn.
bool UiTabardHasMaterial(uint32_t tabardId) {
    const Entry* entry = s_table.m_idMgr.Lookup(tabardId);
    return entry && entry->material;
}
