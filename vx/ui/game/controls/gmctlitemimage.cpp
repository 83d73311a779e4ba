// The item slot and its waiting child.
#include "vx/ui/game/controls/gmctlitemimage.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "vx/composite/cpsapi.h"
#include "vx/const/constitem.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/pref/pref.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uiicon.h"
#include "vx/ui/uitip.h"

namespace {

// ---- Art ------------------------------------------------------------------------

enum : uint32_t {
    MAT_BACKGROUND,
    MAT_OVERLAY,
    MAT_HOTKEY,
    MAT_MARK_A,
    MAT_MARK_B,
    MAT_DIGITS,
    MAT_REPLACEMENT,
    MATERIALS,
};
// The art's texture-stage words (the slot's art blends as the frame art
// does; 0x800 keeps glyphs and backgrounds unfiltered).
struct ArtRow {
    uint32_t fileId;
    uint32_t stageFlags;
};
// Rows stand in MAT_ order, since OnClassInit stores the material of ART[i] in s_materials[i]. The
// two stage words, 2458 (0x99A) and 410 (0x19A), differ in the 0x800 bit alone. Art 107278 has two
// rows because mark A and the digits draw from the same texture with different words.
constexpr ArtRow ART[MATERIALS] = {
    {108152, 2458}, {108154, 2458}, {143031, 2458}, {107278, 410}, {337391, 410}, {107278, 2458}, {197730, 410},
};
constexpr uint32_t ICON_STAGE_FLAGS = 410;
// Drawn as the frame art is: modulated by the texture, blended by its alpha.
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t TEXTURE_FLAGS = GR_TEXTURE_SINGLE_LEVEL;

// The ten quads, in units of the slot (y up, v0 at the top edge).
enum : uint32_t {
    MODEL_BACKGROUND,
    MODEL_HOTKEY,
    MODEL_ICON,
    MODEL_OVERLAY,
    MODEL_MARK_A,
    MODEL_MARK_B,
    MODEL_DIGIT0,
    // Four digit quads follow MODEL_DIGIT0, as many as GmCtlItemImageDigits can fill, which makes
    // 6 + 4 = 10.
    MODELS = MODEL_DIGIT0 + 4,
};
struct QuadRow {
    float    x0, y0, x1, y1;
    unsigned layer;
};
// Rows stand in MODEL_ order, and the last column is a paint layer, used as a bit number in
// layerFlags. The digit quads start 0.1875 apart but are 0.3125 wide, so neighbouring cells
// overlap by 0.125.
constexpr QuadRow QUADS[MODELS] = {
    {0, 0, 0.734375f, 1, 1},                    // background
    {0.34375f, -0.03125f, 0.84375f, 0.46875f, 5},  // hot key
    {0, 0, 0.8125f, 1, 2},                      // icon
    {0, 0, 0.734375f, 1, 4},                    // overlay
    {0.4375f, 0.0625f, 0.75f, 0.375f, 5},       // mark A
    {0.3125f, 0, 0.8125f, 0.5f, 5},             // mark B
    {0, 0.625f, 0.3125f, 0.9375f, 6},           // digits
    {0.1875f, 0.625f, 0.5f, 0.9375f, 6},
    {0.375f, 0.625f, 0.6875f, 0.9375f, 6},
    {0.5625f, 0.625f, 0.875f, 0.9375f, 6},
};
// Slot state images: 2 x 2 of 52 x 64 in 128 x 128, inset half a texel.
constexpr float STATE_W = 52, STATE_H = 64, STATE_TEX = 128;
// Hot-key glyphs: 24 x 24 cells of 128 x 128; marks and digits: 20 x 20 of 128 x 64.
constexpr float GLYPH_CELL = 24, GLYPH_TEX = 128;
// Five cells of 24 take 120 of the 128 texels. The highest cell GmCtlItemImageHotkeyCell returns
// is 21, in row 4, which ends at 120 texels and so still lies inside the texture.
constexpr uint32_t GLYPH_COLUMNS = 5;
constexpr float DIGIT_CELL = 20, DIGIT_TEX_W = 128, DIGIT_TEX_H = 64;
constexpr uint32_t DIGIT_COLUMNS = 6;
// The digits use cells 0 to 9 of the same grid. Cell 11 is column 5 of row 1, so it starts at
// texel (100, 20).
constexpr uint32_t MARK_A_CELL = 11;
constexpr GmCtlItemImageUv ICON_UV = {0, 0, 0.8125f, 1};  // a 52 x 64 icon in a 64 x 64 texture
constexpr GmCtlItemImageUv WHOLE_UV = {0, 0, 1, 1};
// One unit of the quads is 10/9 of the frame's height: a frame 45 high gives a scale of 50, so the
// background comes out 50 high and 0.734375 x 50 = 36.7 wide.
constexpr float SCALE_PER_HEIGHT = 10.0f / 9.0f;
constexpr uint32_t GHOST_ALPHA = 192;
constexpr uint32_t WHITE = 0xFFFFFFFF;

// Tool tips: narrow, beside the slot.
constexpr uint32_t TIP_STYLES = UI_TIP_STYLE_NARROW;
constexpr uint32_t TIP_ANCHOR = 12, TIP_ALIGN = 3, TIP_ANCHOR_LEFT = 10, TIP_ALIGN_LEFT = 5;

// Waiting child: a 56 x 56 image of 64 x 64 art, the archive polled every
// tenth of a second, a fade of three quarters of a second once it is there.
constexpr uint32_t WAIT_ART = 257172;
constexpr uint32_t WAIT_TIMER_POLL = 1, WAIT_TIMER_GONE = 2;
constexpr float    WAIT_POLL_SECONDS = 0.1f, WAIT_FADE_SECONDS = 0.75f;
constexpr uint32_t WAIT_STYLE = FRAME_STYLE_FILL;
constexpr int32_t  WAIT_DEPTH_LAYER = 1;
constexpr uint32_t IMAGE_LIST_TEX_OP = UI_ART_TEX_OP, IMAGE_LIST_FLAGS = 18;

// Shared by all slots, from OnClassInit to OnClassTerm. An entry is null when its art did not
// load; QuadModel then makes no model and just that part of the slot stays undrawn.
HGrMaterial s_materials[MATERIALS] = {};
HFrameImageList s_waitList = nullptr;

// The texture handle stays with the caller; both callers close theirs as soon as the material is
// made.
HGrMaterial MaterialOf(HGrTexture texture, uint32_t stageFlags) {
    if (!texture)
        return nullptr;
    const uint32_t texOp = UI_ART_TEX_OP;
    return GrMaterialCreate(1, &texture, &texOp, &stageFlags, nullptr, nullptr, MATERIAL_FLAGS, GR_SORT_DEFAULT);
}

HGrMaterial ArtMaterial(const ArtRow& row) {
    HGrTexture texture = GrTextureCreateFromFile(UiArtName(row.fileId).c_str(), TEXTURE_FLAGS);
    if (!texture) {
        LogMsg(LOG_WARNING, "Item slot: art %u is missing", row.fileId);
        return nullptr;
    }
    HGrMaterial material = MaterialOf(texture, row.stageFlags);
    HandleClose(texture);
    return material;
}

struct QuadVertex {
    float x, y, z, u, v;
};

// Gives null for a null material or a failed geoset, and Build stores that null as a part that is
// not drawn. The material handle stays the caller's, which lets Build pass the shared ones again
// for each slot.
HGrModel QuadModel(const QuadRow& q, const GmCtlItemImageUv& uv, HGrMaterial material) {
    if (!material)
        return nullptr;
    const QuadVertex v[4] = {{q.x0, q.y1, 0, uv.u0, uv.v0},
                             {q.x1, q.y1, 0, uv.u1, uv.v0},
                             {q.x0, q.y0, 0, uv.u0, uv.v1},
                             {q.x1, q.y0, 0, uv.u1, uv.v1}};
    // Vertices run top left, top right, bottom left, bottom right. Both triangles share the 1-2
    // diagonal and turn the same way; swapping two indices in one of them would flip its facing.
    static const uint16_t INDICES[6] = {0, 1, 2, 1, 3, 2};
    HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORD0, v, 6, INDICES, 0);
    if (!geoset)
        return nullptr;
    HGrGeometry geometry = geoset;
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    HandleClose(geoset);
    return model;
}

// The half texel taken off each side keeps filtering from picking up the neighbouring state. State
// 3 is column 1, row 1: x runs from 52.5 to 103.5 and y from 64.5 to 127.5, each divided by 128.
GmCtlItemImageUv StateUv(uint32_t state) {
    const float x = (float)(state % 2) * STATE_W + 0.5f, y = (float)(state / 2) * STATE_H + 0.5f;
    return {x / STATE_TEX, y / STATE_TEX, (x + STATE_W - 1) / STATE_TEX, (y + STATE_H - 1) / STATE_TEX};
}

// The file the item's icon is made from: 0 when there is none to look for.
uint32_t ItemFile(uint32_t itemId, uint32_t type) {
    // Each kind of record marks a composite item with its own flag, so a branch picks that flag
    // along with the record's flags, and one test at the end serves all kinds.
    uint32_t fileId = 0, flags = 0, compositeFlag = 0;
    if (type == GM_CTL_ITEM_TYPE_ITEM) {
        const ItemData* data = ItemCliGetData(itemId);
        if (!data)
            return 0;
        fileId = data->fileId, flags = data->flags, compositeFlag = ITEM_FLAG_COMPOSITE;
    } else if (type == GM_CTL_ITEM_TYPE_PVP_ITEM) {
        // Indexes come from server records: outside the table there is no file.
        const ItemPvpItem* row = itemId < ITEM_PVP_ITEM_COUNT ? ConstItemPvpGetItem(itemId) : nullptr;
        if (!row)
            return 0;
        fileId = row->modelKey, flags = row->flags, compositeFlag = ITEM_PVP_FLAG_COMPOSITE_KEY;
    } else {
        // Whatever is not kind 0 or 1 is taken for an unlock. GmCtlItemImageFileExists has turned
        // away kinds from 3 up before it calls this.
        const ItemPvpUnlock* row = itemId < ITEM_PVP_UNLOCK_COUNT ? ConstItemPvpGetUnlock(itemId) : nullptr;
        if (!row)
            return 0;
        fileId = row->modelKey, flags = row->flags, compositeFlag = ITEM_PVP_FLAG_COMPOSITE_KEY;
    }
    // For a composite item the record's number is not itself the file to look for; it is the key
    // from which the geometry's file is found.
    return (flags & compositeFlag) ? CpsGetCompositeGeometry(fileId) : fileId;
}

// An unlock, or an item without a record, gives 0, which GmCtlItemImageTint turns into plain
// white.
uint32_t DataFlags(uint32_t itemId, uint32_t type) {
    if (type == GM_CTL_ITEM_TYPE_ITEM) {
        const ItemData* data = ItemCliGetData(itemId);
        return data ? data->flags : 0;
    }
    if (type == GM_CTL_ITEM_TYPE_PVP_ITEM) {
        const ItemPvpItem* row = itemId < ITEM_PVP_ITEM_COUNT ? ConstItemPvpGetItem(itemId) : nullptr;
        return row ? row->flags : 0;
    }
    return 0;
}

// ---- Tool tip ---------------------------------------------------------------------

struct TipParam {
    uint32_t itemId;
    uint32_t type;
    uint32_t count;  // GM_CTL_ITEM_STACK_NONE: the item's own
};

class ItemTip : public UiTipContent {
public:
    explicit ItemTip(const TipParam& p) : m_p(p) {}
    const wchar_t* Text() override {
        const wchar_t* name = nullptr;
        const wchar_t* description = nullptr;
        switch (m_p.type) {
        case GM_CTL_ITEM_TYPE_ITEM:
            // Without an override the quantity is read when the text is asked for, not when the
            // tip is set, so a stack that has changed since UpdateTip ran gives its new number.
            return ItemCliGetName(m_p.itemId, 0,
                                  m_p.count == GM_CTL_ITEM_STACK_NONE ? ItemCliGetQuantity(m_p.itemId) : m_p.count);
        case GM_CTL_ITEM_TYPE_PVP_ITEM: ItemCliPvpItemGetName(m_p.itemId, 0, &name, &description); return name;
        default: ItemCliPvpUnlockGetText(m_p.itemId, 0, 0, nullptr, &name, &description); return name;
        }
    }

private:
    TipParam m_p;
};

// The tip's record carries the item in its one word (it must fit 32 bits):
// the id in bits 0 to 19, the kind in 20 and 21, the override + 1 above
// (0: none).
constexpr uint32_t TIP_ID_BITS = 20, TIP_TYPE_SHIFT = 20, TIP_COUNT_SHIFT = 22;

// The id must be below 2^20 or it would spill into the kind bits; UpdateTip checks that first.
// Item 5 of kind 0 with an override of 250 packs as 5 | 251 << 22 = 0x3EC00005, and without an
// override as 5. The added 1 keeps an override of 0 apart from no override.
uintptr_t TipWord(const TipParam& p) {
    const uint32_t count = p.count == GM_CTL_ITEM_STACK_NONE ? 0 : p.count + 1;
    return (uintptr_t)(p.itemId | p.type << TIP_TYPE_SHIFT | count << TIP_COUNT_SHIFT);
}

UiTipContent* MakeItemTip(const UiTipFactory* record) {
    const uint32_t word = (uint32_t)record->param;
    // The count is the topmost field, so the shift alone isolates it, while the id and the kind
    // need masks.
    const uint32_t count = word >> TIP_COUNT_SHIFT;
    const TipParam p = {word & ((1u << TIP_ID_BITS) - 1), word >> TIP_TYPE_SHIFT & 3,
                        count ? count - 1 : GM_CTL_ITEM_STACK_NONE};
    return new ItemTip(p);
}

// ---- The slot -----------------------------------------------------------------------

class ItemImage : public UiCtlBase {
public:
    static void OnClassInit() {
        for (uint32_t i = 0; i < MATERIALS; ++i) {
            // An entry that is already filled is left as it is, so a second load cannot overwrite
            // a handle that is still open.
            if (ALWAYS_TEXT(!s_materials[i], "!sm_iconGeosets[modelIndex]"))
                s_materials[i] = ArtMaterial(ART[i]);
        }
    }
    static void OnClassTerm() {
        for (HGrMaterial& m : s_materials) {
            HandleCloseSafe(m);
            // Clearing the entry lets a later OnClassInit load the art again.
            m = nullptr;
        }
    }

    void OnCreate(const FrameMsgCreate* create) override {
        // Without a record the member defaults stand: id 0 and kind GM_CTL_ITEM_TYPES, an empty
        // slot. m_dirty starts out true, so the models are built by a paint and not here.
        if (const GmCtlItemImageCreate* c = create ? (const GmCtlItemImageCreate*)create->createParam : nullptr) {
            m_flags = c->flags;
            m_extra = c->extra;
            m_itemId = c->itemId;
            m_type = c->type < GM_CTL_ITEM_TYPES ? c->type : GM_CTL_ITEM_TYPES;
            if (c->type >= GM_CTL_ITEM_TYPES) {
                LogMsg(LOG_WARNING, "Item slot: item kind %u is unknown; the slot is empty", c->type);
                m_itemId = 0;
            }
        }
        // Comes last because it reads the flags, the id and the kind set above.
        UpdateTip();
    }
    void OnDestroy() override { CloseModels(); }
    void OnPaint(const void* payload) override;
    void OnNotify(const FrameMsgNotify* notify) override {
        // The child sends this as its fade begins. The slot then builds the real icon underneath,
        // and the placeholder fades out over it.
        if (notify && notify->notifyId == GM_CTL_ITEM_NOTIFY_FILE_ARRIVED && notify->controlId == GM_CTL_ITEM_CHILD_WAIT)
            Redraw();
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result)
            *measure->result = m_size;
        Answer(0);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

    // An override wins even over an empty slot. PvP items and unlocks have no quantity of their
    // own and count as 0, which shows no digits.
    uint32_t StackShown() const {
        if (m_stackOverride != GM_CTL_ITEM_STACK_NONE)
            return m_stackOverride;
        return m_itemId && m_type == GM_CTL_ITEM_TYPE_ITEM ? ItemCliGetQuantity(m_itemId) : 0;
    }

private:
    void Redraw() {
        // Clearing the content alone would bring the old models back, since OnPaint keeps them
        // unless this flag, the height or the shown stack tells it to build again.
        m_dirty = true;
        FrameClearContent(frameId);
    }
    void CloseModels() {
        for (HGrModel& m : m_models) {
            HandleCloseSafe(m);
            // OnPaint and Build both take null for a part that is not there, so a closed handle
            // must not stay in the array.
            m = nullptr;
        }
    }
    HGrMaterial IconMaterial() const;
    void Build(float height);
    void SetItem(const GmCtlItemImageItem& item);
    void UpdateTip();

    uint32_t m_flags = 0;
    uint32_t m_hotkey = 0;
    uint32_t m_itemId = 0;
    uint32_t m_extra = 0;
    uint32_t m_type = GM_CTL_ITEM_TYPES;
    uint32_t m_stackOverride = GM_CTL_ITEM_STACK_NONE;
    // The size answered to a measure request until message 76 sets another one.
    Vec2     m_size = {1, 1};
    HGrModel m_models[MODELS] = {};
    bool     m_dirty = true;
    // The height and stack count the present models were built for; OnPaint compares them with the
    // current ones.
    float    m_builtHeight = 0;
    uint32_t m_builtStack = 0;
};

// The caller owns the returned handle and closes it. The replacement material is shared by all
// slots, so it is duplicated first; closing it directly would take it away from the others.
HGrMaterial ItemImage::IconMaterial() const {
    if (m_flags & GM_CTL_ITEM_FLAG_REPLACEMENT_ICON)
        return s_materials[MAT_REPLACEMENT] ? (HGrMaterial)HandleDuplicate(s_materials[MAT_REPLACEMENT]) : nullptr;
    HGrTexture texture = nullptr;
    switch (m_type) {
    case GM_CTL_ITEM_TYPE_ITEM: texture = UiIconGetItem(m_itemId); break;
    case GM_CTL_ITEM_TYPE_PVP_ITEM: texture = UiIconGetPvpItem(m_itemId, m_extra); break;
    case GM_CTL_ITEM_TYPE_PVP_UNLOCK: texture = UiIconGetPvpUnlock(m_itemId); break;
    default: break;
    }
    // No picture yet (no record, or the file still on its way): no icon.
    if (!texture)
        return nullptr;
    HGrMaterial material = MaterialOf(texture, ICON_STAGE_FLAGS);
    HandleClose(texture);
    return material;
}

// Starts from nothing: all models are closed, then the parts that the flags, item, hot key and
// stack call for are made, scaled to the frame's height, and a waiting child is added if the
// item's file is absent. Parts not made stay null.
void ItemImage::Build(float height) {
    CloseModels();
    const bool item = m_itemId != 0;
    const bool background = !(m_flags & (GM_CTL_ITEM_FLAG_NO_BACKGROUND | GM_CTL_ITEM_FLAG_NO_BACKGROUND_2));

    if (background) {
        // Selected wins over disabled here, while the overlay below knows no selected state. A
        // slot with both flags gets background 2 under overlay 3. The rarity tint applies to state
        // 0 alone, so the other two looks keep their own colours.
        const uint32_t state = (m_flags & GM_CTL_ITEM_FLAG_SELECTED) ? 2 : (m_flags & GM_CTL_ITEM_FLAG_DISABLED) ? 3 : 0;
        m_models[MODEL_BACKGROUND] = QuadModel(QUADS[MODEL_BACKGROUND], StateUv(state), s_materials[MAT_BACKGROUND]);
        uint32_t color = WHITE;
        if (item && state == 0 && PrefGetFlag(PREF_FLAG_ITEM_RARITY_TINT))
            color = GmCtlItemImageTint(DataFlags(m_itemId, m_type));
        if (m_models[MODEL_BACKGROUND])
            GrModelSetColor(m_models[MODEL_BACKGROUND], color);
    }
    const uint32_t overlay = (m_flags & GM_CTL_ITEM_FLAG_DISABLED) ? 3
                             : (m_flags & GM_CTL_ITEM_FLAG_GHOST)  ? 2
                             : (m_flags & GM_CTL_ITEM_FLAG_HIGHLIGHT) ? 1
                                                                      : 0;
    m_models[MODEL_OVERLAY] = QuadModel(QUADS[MODEL_OVERLAY], StateUv(overlay), s_materials[MAT_OVERLAY]);

    // An empty slot shows its background and overlay and nothing else, even if a hot key or a
    // stack override is set.
    if (item) {
        if (HGrMaterial icon = IconMaterial()) {
            m_models[MODEL_ICON] = QuadModel(QUADS[MODEL_ICON], ICON_UV, icon);
            HandleClose(icon);
            if (m_models[MODEL_ICON] && (m_flags & GM_CTL_ITEM_FLAG_GHOST))
                GrModelSetAlpha(m_models[MODEL_ICON], GHOST_ALPHA);
        }
        if (m_flags & GM_CTL_ITEM_FLAG_MARK_B)
            m_models[MODEL_MARK_B] = QuadModel(QUADS[MODEL_MARK_B], WHOLE_UV, s_materials[MAT_MARK_B]);
        else if (m_flags & GM_CTL_ITEM_FLAG_MARK_A)
            m_models[MODEL_MARK_A] =
                QuadModel(QUADS[MODEL_MARK_A],
                          GmCtlItemImageCellUv(MARK_A_CELL, DIGIT_COLUMNS, DIGIT_CELL, DIGIT_CELL, DIGIT_TEX_W, DIGIT_TEX_H),
                          s_materials[MAT_MARK_A]);
        const uint32_t glyph = GmCtlItemImageHotkeyCell(m_hotkey);
        if (glyph != GM_CTL_ITEM_NO_GLYPH)
            m_models[MODEL_HOTKEY] =
                QuadModel(QUADS[MODEL_HOTKEY],
                          GmCtlItemImageCellUv(glyph, GLYPH_COLUMNS, GLYPH_CELL, GLYPH_CELL, GLYPH_TEX, GLYPH_TEX),
                          s_materials[MAT_HOTKEY]);
        if (m_flags & GM_CTL_ITEM_FLAG_STACK) {
            uint32_t digits[4];
            // Just the first n entries of digits are filled. A count of 250 fills the quads DIGIT0
            // to DIGIT0 + 2 from the left and leaves the fourth null; a count of 1 fills none.
            const uint32_t n = GmCtlItemImageDigits(StackShown(), digits);
            for (uint32_t i = 0; i < n; ++i)
                m_models[MODEL_DIGIT0 + i] = QuadModel(
                    QUADS[MODEL_DIGIT0 + i],
                    GmCtlItemImageCellUv(digits[i], DIGIT_COLUMNS, DIGIT_CELL, DIGIT_CELL, DIGIT_TEX_W, DIGIT_TEX_H),
                    s_materials[MAT_DIGITS]);
        }
    }

    const float s = height * SCALE_PER_HEIGHT;
    // The background, icon and other quads share one origin and one scale, so their places
    // relative to each other stay the same at any slot size. z keeps a scale of 1.
    for (HGrModel m : m_models) {
        if (!m)
            continue;
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformScaleOffset(GR_TRANSFORM_WORLD, GrVec3{s, s, 1}, GrVec3{0, 0, 0});
        GrModelSetTransform(m, 0);
    }

    // The id and kind are tested first because GmCtlItemImageFileExists demands valid ones. The
    // child test keeps a rebuild, say after a flag change, from adding a second placeholder while
    // one is still polling or fading.
    if (item && m_type < GM_CTL_ITEM_TYPES && !FrameGetChild(frameId, GM_CTL_ITEM_CHILD_WAIT) &&
        !GmCtlItemImageFileExists(m_itemId, m_type)) {
        // This record lives on the stack; the child's OnCreate copies the id and kind out of it
        // and keeps no pointer.
        const GmCtlItemImageItem wait = {m_extra, m_itemId, m_type};
        const FrameId child =
            FrameCreate(frameId, WAIT_STYLE, GM_CTL_ITEM_CHILD_WAIT, GmCtlItemImageWaitProc, (uintptr_t)&wait, nullptr);
        if (child) {
            FrameSetDepthLayer(child, WAIT_DEPTH_LAYER);
            FrameSetMouseFlags(child, 0, ~0u);
        }
    }
}

void ItemImage::OnPaint(const void* payload) {
    const FramePaintParam* paint = (const FramePaintParam*)payload;
    if (!paint)
        return;
    // The quads are built again only when something they show changed: a
    // repaint the frame system asks for (a scroll, a parent's redraw) adds
    // the same models again.
    if (paint->layerFlags & (1u << 5)) {
        // The quantity can change without a message to the slot, so it is read again at each such
        // paint. When no count is shown it is taken as 0, so that a changing quantity does not
        // cause needless builds.
        const uint32_t stack = m_itemId && (m_flags & GM_CTL_ITEM_FLAG_STACK) ? StackShown() : 0;
        if (m_dirty || paint->height != m_builtHeight || stack != m_builtStack) {
            Build(paint->height);
            m_dirty = false, m_builtHeight = paint->height, m_builtStack = stack;
        }
    }
    // A pass adds just the models whose layer bit it asks for; a slot painted in several passes
    // adds each part in the pass of its own layer.
    for (uint32_t i = 0; i < MODELS; ++i)
        if (m_models[i] && (paint->layerFlags & (1u << QUADS[i].layer)))
            FrameAddModels(frameId, 1, &m_models[i], QUADS[i].layer);
}

// The fields are set and checked before anything uses them. An unknown kind and a PvP item whose
// file is absent both end as an empty slot, so the redraw and the tip that follow see id 0.
void ItemImage::SetItem(const GmCtlItemImageItem& item) {
    m_extra = item.extra;
    m_itemId = item.itemId;
    m_type = item.type;
    if (item.type >= GM_CTL_ITEM_TYPES) {
        LogMsg(LOG_WARNING, "Item slot: item kind %u is unknown; the slot is empty", item.type);
        m_itemId = 0, m_type = GM_CTL_ITEM_TYPES;
    } else if (m_itemId && m_type == GM_CTL_ITEM_TYPE_PVP_ITEM && !GmCtlItemImageFileExists(m_itemId, m_type)) {
        // A PvP item is only offered once its file is here.
        m_itemId = 0;
    }
    Redraw();
    // The old child polls for the old item, and while it exists Build would not create another.
    // With it gone, the next build makes one for the new item if that is needed.
    if (FrameId wait = FrameGetChild(frameId, GM_CTL_ITEM_CHILD_WAIT))
        FrameDestroy(wait);
    UpdateTip();
}

void ItemImage::UpdateTip() {
    if (m_flags & (GM_CTL_ITEM_FLAG_GHOST | GM_CTL_ITEM_FLAG_NO_TIP))
        return;
    if (!m_itemId) {
        FrameClearTip(frameId);
        return;
    }
    // An id of 2^20 = 1048576 or more does not fit the tip's word, so such an item has no tip
    // rather than the tip of another one.
    if (m_itemId >= (1u << TIP_ID_BITS)) {
        FrameClearTip(frameId);
        return;
    }
    const TipParam p = {m_itemId, m_type, m_type == GM_CTL_ITEM_TYPE_ITEM ? m_stackOverride : GM_CTL_ITEM_STACK_NONE};
    // The word carries the item by value, so the tip does not refer back to the slot's members.
    // This is also why a new item, override or flag word has to set the tip again.
    const UiTipFactory factory = {MakeItemTip, TipWord(p)};
    UiTipSetFactory(frameId, TIP_STYLES, factory);
    if (m_flags & GM_CTL_ITEM_FLAG_TIP_LEFT)
        FrameSetTipPlacement(frameId, TIP_ANCHOR_LEFT, TIP_ALIGN_LEFT, Vec2{0, 0});
    else
        FrameSetTipPlacement(frameId, TIP_ANCHOR, TIP_ALIGN, Vec2{0, 0});
}

int32_t ItemImage::OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) {
    // Messages 72 to 74 carry their number in the pointer itself; 75 and 76 use the payload as an
    // address.
    const uint32_t value = (uint32_t)(uintptr_t)payload;
    switch (msgId) {
    case GM_CTL_ITEM_MSG_GET_ITEM:
        if (reply)
            *(uint32_t*)reply = m_itemId;
        break;
    case GM_CTL_ITEM_MSG_GET_STACK:
        if (reply)
            *(uint32_t*)reply = StackShown();
        break;
    case GM_CTL_ITEM_MSG_SET_STACK:
        // A value outside the range leaves the old override in place, but the message still counts
        // as answered.
        if (!ALWAYS_TEXT(value <= GM_CTL_ITEM_STACK_OVERRIDE_MAX || value == GM_CTL_ITEM_STACK_NONE,
                         "m_stackCountOverride <= ITEM_STACK_SIZE_MAX || m_stackCountOverride == (unsigned)-1"))
            break;
        m_stackOverride = value;
        Redraw();
        UpdateTip();
        break;
    case GM_CTL_ITEM_MSG_SET_FLAGS:
        m_flags = value;
        Redraw();
        UpdateTip();
        break;
    case GM_CTL_ITEM_MSG_SET_HOTKEY:
        // The tip does not show the key, so unlike the messages above this one leaves it alone.
        m_hotkey = value;
        Redraw();
        break;
    case GM_CTL_ITEM_MSG_SET_ITEM:
        if (ALWAYS_TEXT(payload, "data"))
            SetItem(*(const GmCtlItemImageItem*)payload);
        break;
    case GM_CTL_ITEM_MSG_SET_SIZE:
        if (ALWAYS_TEXT(payload, "data")) {
            m_size = *(const Vec2*)payload;
            // No redraw is needed here: if the new size leads to another frame height, OnPaint
            // notices that and builds again.
            FrameInvalidateSize(frameId);
        }
        break;
    // Returning here leaves answered untouched, which tells an unknown message from one that was
    // handled.
    default: return 0;
    }
    *answered = true;
    return 0;
}

// ---- The waiting child ------------------------------------------------------------

class ItemWait : public UiCtlBase {
public:
    static void OnClassInit() {
        // One image list serves all waiting children, so it belongs to the class and not to a
        // single child.
        if (ALWAYS_TEXT(!s_waitList, "!sm_imageList"))
            s_waitList = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, IMAGE_LIST_TEX_OP, IMAGE_LIST_FLAGS,
                                                     Coord2u{56, 56}, Coord2u{64, 64}, UiArtName(WAIT_ART).c_str(), 1);
    }
    static void OnClassTerm() {
        if (s_waitList)
            HandleClose(s_waitList);
        s_waitList = nullptr;
    }
    // Without a record the id stays 0, and the child keeps its placeholder and goes on polling
    // until something destroys it.
    void OnCreate(const FrameMsgCreate* create) override {
        const GmCtlItemImageItem* item = create ? (const GmCtlItemImageItem*)create->createParam : nullptr;
        if (item)
            m_itemId = item->itemId, m_type = item->type;
        FrameSetTimer(frameId, WAIT_TIMER_POLL, WAIT_POLL_SECONDS);
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        if (paint && (paint->layerFlags & 1u) && ALWAYS_TEXT(s_waitList, "sm_imageList"))
            FrameAddImage(frameId, paint->client, s_waitList, 0, 0, nullptr);
    }
    // The child's life runs through two timers: poll until the file is there, then fade and wait
    // as long as the fade lasts, then destroy the frame. A file that arrives just after a poll is
    // seen about 0.1 s later, and the child is gone 0.75 s after that.
    void OnTimer(const FrameMsgTimer* timer) override {
        if (!timer)
            return;
        if (timer->code == WAIT_TIMER_GONE) {
            FrameDestroy(frameId);
            // Nothing of this object may be touched once its frame has been destroyed.
            return;
        }
        if (timer->code != WAIT_TIMER_POLL)
            return;
        // The id and kind are tested before the archive is asked, as GmCtlItemImageFileExists
        // demands. Each poll that finds nothing sets the timer for the next one.
        if (!m_itemId || m_type >= GM_CTL_ITEM_TYPES || !GmCtlItemImageFileExists(m_itemId, m_type)) {
            FrameSetTimer(frameId, WAIT_TIMER_POLL, WAIT_POLL_SECONDS);
            return;
        }
        FrameFadeOpacity(frameId, 1, 0, WAIT_FADE_SECONDS, 0);
        FrameSetTimer(frameId, WAIT_TIMER_GONE, WAIT_FADE_SECONDS);
        // Sent after the fade and the last timer are set; from here on no further poll is set, so
        // the slot is told once.
        FrameNotify(frameId, GM_CTL_ITEM_NOTIFY_FILE_ARRIVED, 0, 0);
    }

private:
    uint32_t m_itemId = 0;
    uint32_t m_type = GM_CTL_ITEM_TYPES;
};

}  // namespace

bool GmCtlItemImageFileExists(uint32_t itemId, uint32_t type) {
    if (!ALWAYS_TEXT(itemId && type < GM_CTL_ITEM_TYPES, "itemId && type < GM_CTL_ITEM_TYPES"))
        return false;
    const uint32_t fileId = ItemFile(itemId, type);
    // A file number of 0 stands for no record or no file and is never looked up.
    return fileId && ArchiveFileExists(nullptr, fileId, 0);
}

// The tests build on each other, so zeros inside a number are kept: 1205 gives 1, 2, 0, 5 and 100
// gives 1, 0, 0. 12000 is clamped and gives four nines, while 1 and 0 pass no test and give no
// digit.
uint32_t GmCtlItemImageDigits(uint32_t count, uint32_t digits[4]) {
    const uint32_t n = count > GM_CTL_ITEM_STACK_SHOWN_MAX ? GM_CTL_ITEM_STACK_SHOWN_MAX : count;
    uint32_t k = 0;
    if (n >= 1000)
        digits[k++] = n / 1000 % 10;
    if (n >= 100)
        digits[k++] = n / 100 % 10;
    if (n > 9)
        digits[k++] = n / 10 % 10;
    if (n > 1)
        digits[k++] = n % 10;
    return k;
}

// '1' to '9' give cells 0 to 8 and '0' gives 9. Codes 32 to 43 give 10 to 21, so 35 gives 13.
// Codes 96 to 104 share cells 0 to 8 with the digits, as '_' (95) shares cell 9 with '0'. Code 0,
// the slot's default, shows no glyph.
uint32_t GmCtlItemImageHotkeyCell(uint32_t code) {
    if (code >= '1' && code <= '9')
        return code - '1';
    if (code == '0' || code == '_')
        return 9;
    if (code >= 32 && code <= 43)
        return code - 32 + 10;
    if (code >= 96 && code <= 104)
        return code - 96;
    return GM_CTL_ITEM_NO_GLYPH;
}

// The first match wins: 0x400010 gives 0xFF00FF00, as 0x10 is tested before 0x400000. Bit
// 0x10000000 counts only together with 0x10.
uint32_t GmCtlItemImageTint(uint32_t dataFlags) {
    if (dataFlags & 0x10)
        return (dataFlags & 0x10000000) ? 0xFFED1C24 : 0xFF00FF00;
    if (dataFlags & 0x400000)
        return 0xFFAF78FF;
    if (dataFlags & 0x20000)
        return 0xFFFFD232;
    return WHITE;
}

GmCtlItemImageUv GmCtlItemImageCellUv(uint32_t index, uint32_t columns, float cellW, float cellH, float texW,
                                      float texH) {
    // Zero columns would divide by zero below, so bad sizes give the whole texture instead.
    if (!ALWAYS_TEXT(columns && texW > 0 && texH > 0, "columns"))
        return WHOLE_UV;
    // Cells are counted along the rows. Index 11 with 6 columns of 20 x 20 in 128 x 64 is column
    // 5, row 1, so u runs from 100/128 to 120/128 and v from 20/64 to 40/64. Unlike StateUv this
    // takes nothing off the edges.
    const float x = (float)(index % columns) * cellW, y = (float)(index / columns) * cellH;
    return {x / texW, y / texH, (x + cellW) / texW, (y + cellH) / texH};
}

int32_t GmCtlItemImageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ItemImage>(hdr, payload, reply);
}

int32_t GmCtlItemImageWaitProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ItemWait>(hdr, payload, reply);
}
