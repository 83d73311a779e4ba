// The card-select control.
#include "vx/ui/uicardselect.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grstage.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/text/text.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uitables.h"

#include <math.h>
#include <string.h>

#include <string>

namespace {

constexpr float    PI = 3.14159265358979f;
// The picture and border fill seven eighths of the card: a card 1 wide has an inner rectangle from
// -0.4375 to 0.4375.
constexpr float    INNER_SCALE = 0.875f;
constexpr float    WIDE_FOV = 1.308997f;       // 75 degrees
// Half the tangent of half of WIDE_FOV. It makes the two field-of-view cases in UiCardSelectTrack
// meet: at aspect * b = 2 the formula gives 1.309 radians again. Change it together with WIDE_FOV.
constexpr float    FOV_SLOPE = 0.3836635f;
constexpr float    PROJECTION_DISTANCE = 100;
constexpr float    PICTURE_DEPTH = -0.005f, BORDER_DEPTH = -0.015f, BORDER_WIDTH = 0.0234375f;
constexpr float    CORNER_INSET = 0.18036f;
constexpr float    FADE_SMOOTH = 0.2f, SCALE_SMOOTH = 0.1f, SCROLL_SMOOTH = 0.5f;
constexpr float    FLY_IN_GAP = 0.5f;          // seconds between the first and the last card's start
constexpr float    SCALE_SELECTED = 1.2f, SCALE_HIGHLIGHTED = 1.1f;
constexpr float    SHINE_PER_SECOND = 0.5f;
constexpr float    EDGE = 0.75f, SETTLED = 0.001f;
constexpr float    PICK_TOLERANCE = 0.01f;
constexpr float    CAPTION_DROP = 0.46875f;
constexpr uint32_t CAPTION_GREY = 0xFFA0A0A0, CAPTION_WHITE = 0xFFFFFFFF;
constexpr uint32_t KEY_DOWN = 28, KEY_LEFT = 29, KEY_RIGHT = 30, KEY_UP = 31;
constexpr uint32_t KEY_EXCLUSIVE = 4;
constexpr uint32_t CLIP_TO_PARENT = 0x40;
constexpr uint32_t FRAME_TEXTURE = 164307, BORDER_TEXTURE = 164397;
// The border's sort value 0x300 names sort group 3 in its second byte.
constexpr uint32_t BORDER_TEX_OP = 3, BORDER_SORT = 0x300 >> 8, BORDER_SECOND_FLAGS = 0x800;
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t SHADE_SIDE = 32;
constexpr uint32_t NONE = (uint32_t)-1;

// ---- The shared card frame: one mesh and material for every card of every control ----

uint32_t    s_cardCount;
// The master model, never drawn itself: each card draws a clone. It stays null if any of its parts
// failed to build, and cards then go without a frame.
HGrModel    s_frameModel;
HGrMaterial s_borderMaterials[2];

// Fills an opaque grey texture from UiCardSelectShade, row by row. The pixel block is freed as
// soon as the texture has been created, and null is returned when it cannot be allocated.
HGrTexture ShadeTexture() {
    uint8_t** bits = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u{SHADE_SIDE, SHADE_SIDE}, 1, nullptr);
    if (!bits)
        return nullptr;
    uint32_t* texel = (uint32_t*)bits[0];
    for (uint32_t j = 0; j < SHADE_SIDE; ++j)
        for (uint32_t i = 0; i < SHADE_SIDE; ++i) {
            // The same value goes into red, green and blue under full alpha: 200 becomes
            // 0xFFC8C8C8.
            const uint32_t v = UiCardSelectShade(i, j);
            *texel++ = 0xFF000000u | v << 16 | v << 8 | v;
        }
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, Coord2u{SHADE_SIDE, SHADE_SIDE}, 1, 0);
    GrImageFree(bits);
    return texture;
}

// Null when the file gives no texture. That null travels on harmlessly: MeshModel makes no model
// from it and the drawing code skips null borders.
HGrMaterial FileMaterial(uint32_t fileId, uint32_t texOp, uint32_t flags, uint32_t sort) {
    HGrTexture texture = GrTextureCreateFromFile(UiArtName(fileId).c_str(), 0);
    if (!texture)
        return nullptr;
    const uint32_t stageFlags = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &texOp, &stageFlags, nullptr, nullptr, flags, sort);
    HandleClose(texture);
    return material;
}

// Counted per card, not per control: the first card anywhere builds the shared objects. A failed
// build is not tried again until the count has dropped to zero and a new card arrives.
void SharedAddRef() {
    if (s_cardCount++)
        return;
    // Each of the four groups has one transform of its own, slots 0 to 3, so a single mesh can
    // have its corner pieces placed separately. OnCacheDraw fills the slots in the same order.
    static const uint32_t counts[UI_CARD_GROUPS] = {1, 1, 1, 1}, transforms[UI_CARD_GROUPS] = {0, 1, 2, 3};
    HGrGeoset geoset = GrGeosetCreateEx(UI_CARD_VERTICES, UI_CARD_FVF, UiCardMeshGetVertices(), UI_CARD_INDICES,
                                        UiCardMeshGetIndices(), UI_CARD_GROUPS, counts, UI_CARD_GROUPS, transforms, 0);
    HGrTexture textures[2] = {GrTextureCreateFromFile(UiArtName(FRAME_TEXTURE).c_str(), 0), ShadeTexture()};
    // The shading lights the card face from its middle: added, so the face art
    // still shows at the rim round the picture.
    const uint32_t ops[2] = {UI_ART_TEX_OP, GR_TEXOP_ADD}, flags[2] = {0, 0};
    // Both textures are needed. If either is missing, the material stays null, no model is made
    // and the warning below is logged.
    HGrMaterial material = textures[0] && textures[1]
                               ? GrMaterialCreate(2, textures, ops, flags, nullptr, nullptr, MATERIAL_FLAGS, 0)
                               : nullptr;
    if (geoset && material) {
        HGrGeometry geometry = geoset;
        s_frameModel = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    }
    if (!s_frameModel)
        LogMsg(LOG_WARNING, "Card select: the card frame could not be made");
    // The local handles are closed on success and failure alike; only the model is kept.
    HandleCloseSafe(geoset);
    HandleCloseSafe(material);
    for (HGrTexture t : textures)
        HandleCloseSafe(t);
    // The two border materials share texture and operation; the second differs only by its extra
    // flag.
    for (uint32_t i = 0; i < 2; ++i)
        s_borderMaterials[i] = FileMaterial(BORDER_TEXTURE, BORDER_TEX_OP, MATERIAL_FLAGS | (i ? BORDER_SECOND_FLAGS : 0),
                                            BORDER_SORT);
}

void SharedRelease() {
    // The count is tested before it is decremented, so an unmatched release cannot wrap it round
    // to a huge number.
    if (!ALWAYS(s_cardCount) || --s_cardCount)
        return;
    HandleCloseSafe(s_frameModel);
    // Add tests this pointer and SharedAddRef relies on it being null before a rebuild, so a
    // closed handle must not stay here.
    s_frameModel = nullptr;
    for (HGrMaterial& m : s_borderMaterials) {
        HandleCloseSafe(m);
        m = nullptr;
    }
}

struct TexVertex {
    float x, y, z, u, v;
};

// Builds a one-geometry model from plain vertices and closes its own geoset handle. The caller
// owns the result, and a missing material or geoset gives null.
HGrModel MeshModel(const TexVertex* vertices, uint32_t count, const uint16_t* indices, uint32_t indexCount,
                   HGrMaterial material) {
    if (!material)
        return nullptr;
    HGrGeoset geoset =
        GrGeosetCreateEx(count, GR_FVF_POSITION | GR_FVF_TEXCOORD0, vertices, indexCount, indices, 0, nullptr, 0, nullptr, 0);
    if (!geoset)
        return nullptr;
    HGrGeometry geometry = geoset;
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    HandleClose(geoset);
    return model;
}

// The picture: (u0, v0) at the top-left corner (x0, y1), (u1, v1) at the
// bottom-right (x1, y0).
HGrModel PictureModel(const float inner[4], const float uv[4], HGrMaterial material) {
    // The corners are top left, top right, bottom left, bottom right. inner holds x0, y0, x1, y1
    // with y up, so v0 goes with inner[3], the top edge.
    const TexVertex v[4] = {{inner[0], inner[3], PICTURE_DEPTH, uv[0], uv[1]},
                            {inner[2], inner[3], PICTURE_DEPTH, uv[2], uv[1]},
                            {inner[0], inner[1], PICTURE_DEPTH, uv[0], uv[3]},
                            {inner[2], inner[1], PICTURE_DEPTH, uv[2], uv[3]}};
    static const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    return MeshModel(v, 4, indices, 6, material);
}

// A band between the inner rectangle and the rectangle inset by the border
// width: five points round each edge (u 0, 0.25, 0.5, 0.75, 1), v from the
// outer edge (vOuter) to the inner (vInner).
HGrModel BorderStrip(const float inner[4], float vOuter, float vInner, HGrMaterial material) {
    const float out[4] = {inner[0], inner[1], inner[2], inner[3]};
    const float in[4] = {inner[0] + BORDER_WIDTH, inner[1] + BORDER_WIDTH, inner[2] - BORDER_WIDTH,
                         inner[3] - BORDER_WIDTH};
    TexVertex v[10];
    // The fifth point repeats the first position so the last edge can end at u = 1. Reusing vertex
    // 0 there would run u from 0.75 back to 0.
    const float corners[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};  // round the rectangle
    for (uint32_t k = 0; k < 5; ++k) {
        const float cx = corners[k][0], cy = corners[k][1], u = 0.25f * (float)k;
        // Outer points take the even indices and inner points the odd ones, which the index loop
        // below depends on.
        v[2 * k] = {cx ? out[2] : out[0], cy ? out[3] : out[1], BORDER_DEPTH, u, vOuter};
        v[2 * k + 1] = {cx ? in[2] : in[0], cy ? in[3] : in[1], BORDER_DEPTH, u, vInner};
    }
    uint16_t indices[24];
    for (uint16_t k = 0; k < 4; ++k) {
        const uint16_t a = (uint16_t)(2 * k);
        // Edge k joins its two points to the next two: k = 1 gives the triangles 2, 3, 4 and 4, 3,
        // 5. Four edges of six indices fill the array exactly.
        const uint16_t quad[6] = {a, (uint16_t)(a + 1), (uint16_t)(a + 2), (uint16_t)(a + 2), (uint16_t)(a + 1),
                                  (uint16_t)(a + 3)};
        memcpy(indices + 6 * k, quad, sizeof(quad));
    }
    return MeshModel(v, 10, indices, 24, material);
}

// ---- The control ----------------------------------------------------------------------

struct Spring {
    // The value is eased towards the target by MathSmoothDamp, which needs the velocity kept from
    // frame to frame. To jump without easing, set value and target together, as the scroll clamp
    // does.
    float value, target, velocity;
};

// Add is the one place that makes a card and ReleaseCard the one that deletes it. The card owns
// its handles, including its duplicate of the material and its clone of the shared frame.
struct Card {
    HGrModel         frame = nullptr, picture = nullptr, border[2] = {nullptr, nullptr};
    HGrMaterial      material = nullptr;
    uint32_t         flags = 0;
    // Stored as x0, y0, x1, y1 about the card's centre. The picture, the border, the corner pieces
    // and the hit test all use this rectangle.
    float            inner[4] = {};
    float            uv[4] = {};
    Spring           scale = {1, 1, 0};
    // How far the border's texture has slid, kept in 0 to 1 by PlaceCards.
    float            shine = 0;
    // The coded text is kept after decoding because OnFontSet asks for it to be decoded again.
    std::wstring     coded, decoded;
    bool             hasCaption = false;
    TArray<HGrModel> captions;
    // Measured in the caption box's units, not the card's; OnCacheDraw applies m_captionScale
    // outside this offset.
    Vec2             captionOrigin = {0, 0};
    GrVec3           axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vec3             position = {0, 0, 0};
    float            angle = 0;  // about the card's x axis, by the fly-in
};

// The array holds bare handles, so each one is closed before the list is cleared.
void ReleaseCaptions(Card* card) {
    for (uint32_t i = 0; i < card->captions.Count(); ++i)
        HandleCloseSafe(card->captions[i]);
    card->captions.Clear();
}

// Gives back the share that Add took, so the last card of the last control also frees the frame
// model and border materials.
void ReleaseCard(Card* card) {
    ReleaseCaptions(card);
    for (HGrModel m : {card->frame, card->picture, card->border[0], card->border[1]})
        HandleCloseSafe(m);
    HandleCloseSafe(card->material);
    delete card;
    SharedRelease();
}

class CardSelect : public UiCtlBase {
public:
    static void OnQueryBase(const FrameMsgQueryBase* q) { *q->style |= CLIP_TO_PARENT; }

    void OnCreate(const FrameMsgCreate* create) override;
    void OnDestroy() override;
    void OnKeyDown(const FrameMsgKey* key) override;
    void OnFontSet(const FrameMsgFontSet*) override;
    void OnButtonDown(const FrameMsgMouse* mouse) override;
    void OnMouseMove(const FrameMsgMouse* mouse) override { m_mouse = Vec2{mouse->x, mouse->y}; }
    void OnPreRender(const void* payload) override;
    void OnCacheDraw(const FrameMsgCacheDraw* draw) override;
    void OnLayout(const FrameMsgLayout* layout) override;
    void OnDecodedText(const FrameMsgTextDecoded* text) override;
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

    void GetState(UiCardSelectState* state) const;
    bool GetCard(uint32_t index, UiCardSelectCardState* out) const;
    const Card* CardAt(uint32_t index) const { return index < m_cards.Count() ? m_cards[index] : nullptr; }

private:
    // Falls back to 1 until a layout has brought a real size, which keeps the camera from dividing
    // by zero.
    float Aspect() const { return m_size.x > 0 && m_size.y > 0 ? m_size.x / m_size.y : 1.0f; }
    float Position(uint32_t i) const {
        return UiCardSelectTrackPosition(m_cards.Count(), m_params.visibleCards, i, m_scroll.value);
    }
    // Both ends count as on the track. Picking, the needs-picture answer and scrolling into view
    // all use this test.
    bool  OnTrack(uint32_t i) const {
        const float t = Position(i);
        return t >= 0 && t <= 1;
    }
    void  Add(const UiCardSelectAdd* add);
    void  Clear();
    void  SetSelectable(uint32_t index, bool selectable);
    void  Select(uint32_t index, uint32_t activate);
    void  ScrollIntoView();
    void  SetCamera() const;
    void  PlaceCards(float dt);
    void  Highlight();
    bool  Hit(uint32_t index, const GrVec3& start, const GrVec3& direction) const;
    bool  MouseRay(GrVec3* start, GrVec3* direction) const;
    void  LoadCardTransform(const Card& card, bool withScale) const;
    void  LayoutCaption(uint32_t index);
    // Ask this after any call that runs outside code, such as a notification or a sound, before
    // touching members again.
    bool  Gone() const { return !FrameIsValid(frameId) || FrameIsDestroying(frameId); }
    void  Notify(uint32_t code, uint32_t flag, uint32_t index) {
        // The record lives on the stack, so it is good only while FrameNotify runs.
        const UiCardSelectNotify n = {flag, index};
        FrameNotify(frameId, code, (uintptr_t)&n, 0);
    }

    float              m_cardRect[4] = {}, m_inner[4] = {};
    // Runs parallel to m_fadeIn: entry i of both belongs to card i, so add and clear them
    // together.
    TArray<Card*>      m_cards;
    Vec2               m_size = {0, 0};
    TArray<Spring>     m_fadeIn;
    float              m_fov = WIDE_FOV;
    Vec2               m_mouse = {0, 0};
    UiCardSelectParams m_params = {};
    // Borrowed handles, rebuilt at each draw. The cards own the models, so this list is cleared
    // without closing anything.
    TArray<HGrModel>   m_draw;
    TArray<uint32_t>   m_drawEnds;  // where each render call of m_draw ends
    TArray<uint32_t>   m_order;     // the drawn cards, farthest first
    uint32_t           m_selected = NONE;
    Spring             m_scroll = {0, 0, 0};
    TArray<Vec3>       m_track;
    // Counts 1, 2 over the first two pre-render calls after creation or a fly-in request; the
    // clock runs only from the third. Stage 1 also mutes the highlight sound.
    uint32_t           m_fadeStage = 0;
    float              m_fadeClock = 0;
    // The projected inner rectangle at the centre depth, in screen units over the caption divisor.
    // Captions are laid out in this size and brought back to card size by m_captionScale.
    Vec2               m_captionBox = {0, 0};
    Vec2               m_captionScale = {1, 1};
    bool               m_refused = false;  // created without a usable track: holds no cards
};

// The live controls, for the tests' look-ups.
TArray<CardSelect*> s_live;

void CardSelect::OnCreate(const FrameMsgCreate* create) {
    // Registered before the parameters are checked, so the look-ups also find a refused control,
    // which then reports no cards.
    s_live.Add(this);
    const UiCardSelectParams* params = (const UiCardSelectParams*)create->createParam;
    // The track formula divides by visibleCards - 2, so two cards would divide by zero. The
    // negated size tests refuse NaN as well.
    if (!params || params->visibleCards < 3 || !(params->cardWidth > 0) || !(params->cardHeight > 0)) {
        LogMsg(LOG_FAILURE, "Card select: refused parameters (%u visible cards; 3 or more are needed)",
               params ? params->visibleCards : 0u);
        m_refused = true;
        return;
    }
    m_params = *params;
    m_cardRect[0] = -m_params.cardWidth / 2, m_cardRect[1] = -m_params.cardHeight / 2;
    m_cardRect[2] = m_params.cardWidth / 2, m_cardRect[3] = m_params.cardHeight / 2;
    for (int k = 0; k < 4; ++k)
        m_inner[k] = m_cardRect[k] * INNER_SCALE;
    // No size is known yet, so the track is built for a square view; OnLayout replaces it.
    UiCardSelectTrack(m_params, 1, &m_track, &m_fov);
    // A refused control has returned before this point, so OnPreRender never gets to divide by its
    // zero visibleCards.
    FrameMsgSubscribe(frameId, FRAME_MSG_FONT_SET);
    FrameMsgSubscribe(frameId, FRAME_MSG_PRE_RENDER);
    for (uint32_t key : {KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_UP})
        FrameRegisterKey(frameId, key, KEY_EXCLUSIVE);
}

void CardSelect::OnDestroy() {
    for (uint32_t i = 0; i < s_live.Count(); ++i)
        if (s_live[i] == this) {
            s_live.RemoveAt(i);
            break;
        }
    // Releases the cards and their share of the common frame. The draw list may still hold those
    // models and is emptied right after.
    Clear();
    m_draw.Clear();
    m_drawEnds.Clear();
    m_order.Clear();
    m_track.Clear();
}

int32_t CardSelect::OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) {
    // Read for every message, but meaningful only where the payload is a plain index. Without a
    // payload it becomes NONE, which fails the range checks below.
    const uint32_t index = payload ? *(const uint32_t*)payload : NONE;
    switch (msgId) {
        case UI_CARDSEL_MSG_ADD:
            if (ALWAYS(payload))
                Add((const UiCardSelectAdd*)payload);
            break;
        case UI_CARDSEL_MSG_CLEAR:
            Clear();
            break;
        case UI_CARDSEL_MSG_DISABLE:
        case UI_CARDSEL_MSG_ENABLE:
            if (ALWAYS_TEXT(index < m_cards.Count(), "index < m_cards.Count()"))
                SetSelectable(index, msgId == UI_CARDSEL_MSG_ENABLE);
            break;
        case UI_CARDSEL_MSG_GET_SELECTED:
            if (reply)
                *(uint32_t*)reply = m_selected;
            break;
        case UI_CARDSEL_MSG_NEEDS_PICTURE:
            if (reply)
                *(uint32_t*)reply = index < m_cards.Count() && OnTrack(index) ? 1 : 0;
            break;
        case UI_CARDSEL_MSG_FLY_IN:
            // Restarts the whole entrance: the fades go back to 0 at rest, the clock waits through
            // its two stages again, and each card may play its sound once more.
            m_fadeStage = 0;
            m_fadeClock = 0;
            for (uint32_t i = 0; i < m_cards.Count(); ++i) {
                m_fadeIn[i] = Spring{0, 1, 0};
                m_cards[i]->flags &= ~UI_CARDSEL_CARD_SOUND_PLAYED;
            }
            break;
        case UI_CARDSEL_MSG_SELECT:
            // NONE is let through without an assert and means no selection.
            if (index != NONE && !ALWAYS_TEXT(index < m_cards.Count(), "index < m_cards.Count()"))
                break;
            m_selected = index;
            // Selecting by message clears the selected flag everywhere and sets it on no card. The
            // card is still lit through m_selected, but it grows only to 1.1 and gets no border;
            // the full look comes from Select. No sound or notification goes out.
            for (uint32_t i = 0; i < m_cards.Count(); ++i)
                m_cards[i]->flags &= ~UI_CARDSEL_CARD_SELECTED;
            ScrollIntoView();
            break;
        case UI_CARDSEL_MSG_SET_MATERIAL: {
            const UiCardSelectMaterial* m = (const UiCardSelectMaterial*)payload;
            if (!m || !ALWAYS_TEXT(m->index < m_cards.Count(), "msg.index < m_cards.Count()"))
                break;
            Card* card = m_cards[m->index];
            HandleCloseSafe(card->material);
            // The control keeps a duplicate of its own, closed by the next change or by
            // ReleaseCard, so the sender keeps its handle.
            card->material = m->material ? (HGrMaterial)HandleDuplicate(m->material) : nullptr;
            // A card added without a material has no picture yet, so its first material builds
            // one; later ones are only swapped in.
            if (card->picture)
                GrModelSetMaterial(card->picture, 0, card->material);
            else
                card->picture = PictureModel(card->inner, card->uv, card->material);
            break;
        }
        case UI_CARDSEL_MSG_SET_CAPTION: {
            const UiCardSelectCaption* c = (const UiCardSelectCaption*)payload;
            if (!c || !ALWAYS_TEXT(c->index < m_cards.Count(), "msg.index < m_cards.Count()"))
                break;
            Card* card = m_cards[c->index];
            card->flags = (card->flags & ~UI_CARDSEL_CARD_VERTICAL) |
                          (c->flags & UI_CARDSEL_CAPTION_VERTICAL ? UI_CARDSEL_CARD_VERTICAL : 0u);
            card->coded = c->coded ? c->coded : L"";
            card->decoded.clear();
            card->hasCaption = true;
            ReleaseCaptions(card);
            // Asked for last, after the old text and models are gone, so an answer that arrives
            // during this very call is not wiped. The card's index is the key that OnDecodedText
            // gets back.
            if (c->coded)
                FrameDecodeText(frameId, c->coded, c->index);
            break;
        }
        default:
            return UiCtlBase::OnControlMsg(msgId, payload, reply, answered);
    }
    *answered = true;
    return 0;
}

void CardSelect::Add(const UiCardSelectAdd* add) {
    if (m_refused)
        return;
    // Must come before s_frameModel and s_borderMaterials are used, because the first card is what
    // builds them.
    SharedAddRef();
    Card* card = new Card;
    card->flags = add->selectable ? UI_CARDSEL_CARD_SELECTABLE : 0u;
    memcpy(card->inner, m_inner, sizeof(card->inner));
    const float uv[4] = {add->u0, add->v0, add->u1, add->v1};
    memcpy(card->uv, uv, sizeof(uv));
    if (add->material) {
        card->material = (HGrMaterial)HandleDuplicate(add->material);
        card->picture = PictureModel(card->inner, card->uv, card->material);
    }
    // A clone, because OnCacheDraw stores a different set of corner transforms in each card's
    // frame.
    if (s_frameModel)
        card->frame = GrModelClone(s_frameModel);
    // The two strips lie on the same band and differ in which half of the texture they show: v 0.5
    // to 1 here, 0 to 0.5 in the second.
    card->border[0] = BorderStrip(card->inner, 0.5f, 1.0f, s_borderMaterials[0]);
    card->border[1] = BorderStrip(card->inner, 0.0f, 0.5f, s_borderMaterials[1]);
    m_cards.Add(card);
    // Starts at 0 heading for 1. A card added once the fly-in clock has passed its start time
    // begins to turn in on the next frame.
    m_fadeIn.Add(Spring{0, 1, 0});
    ASSERT_TEXT(m_fadeIn.Count() == m_cards.Count(), "m_fadeIn.Count() == m_cards.Count()");
}

// The scroll is left as it is; the next OnPreRender pulls it into the range for the new number of
// cards.
void CardSelect::Clear() {
    for (uint32_t i = 0; i < m_cards.Count(); ++i)
        ReleaseCard(m_cards[i]);
    m_cards.Clear();
    m_fadeIn.Clear();
    m_selected = NONE;
}

void CardSelect::SetSelectable(uint32_t index, bool selectable) {
    Card* card = m_cards[index];
    if (selectable)
        card->flags |= UI_CARDSEL_CARD_SELECTABLE;
    else
        card->flags &= ~UI_CARDSEL_CARD_SELECTABLE;
    // The caption's colour shows whether the card can be chosen, so its models are built again.
    LayoutCaption(index);
    if (selectable || m_selected != index)
        return;
    const uint32_t n = m_cards.Count();
    // A disabled selection passes to the next selectable card to the right, wrapping round: with
    // five cards and index 3 the order is 4, 0, 1, 2. If none is selectable, the selection stays.
    for (uint32_t step = 1; step < n; ++step) {
        const uint32_t next = (index + step) % n;
        if (m_cards[next]->flags & UI_CARDSEL_CARD_SELECTABLE) {
            Select(next, 0);
            return;
        }
    }
}

void CardSelect::Select(uint32_t index, uint32_t activate) {
    UiPlaySound(UiArtName(UI_CARDSEL_SOUND_SELECT).c_str(), 0);
    // Set before the notification, so a listener that asks for the selection gets the new card.
    m_selected = index;
    Notify(UI_CARDSEL_NOTIFY_SELECT, activate, index);
    // The notification may have emptied or destroyed the control.
    if (Gone() || activate || index >= m_cards.Count())
        return;
    // Leaves the selected flag on exactly one card. After an activating call this step is skipped
    // and the flags stay as they were.
    for (uint32_t i = 0; i < m_cards.Count(); ++i)
        m_cards[i]->flags = (m_cards[i]->flags & ~UI_CARDSEL_CARD_SELECTED) | (i == index ? UI_CARDSEL_CARD_SELECTED : 0u);
    ScrollIntoView();
}

void CardSelect::ScrollIntoView() {
    if (m_selected >= m_cards.Count())
        return;
    uint32_t first = NONE;
    // Finds the leftmost card on the track; the anchors below are counted from it.
    for (uint32_t i = 0; i < m_cards.Count() && first == NONE; ++i)
        if (OnTrack(i))
            first = i;
    if (first == NONE)
        return;
    const float t = Position(m_selected);
    uint32_t anchor;
    // With 10 cards, 7 visible and no scroll, the first on the track is card 2 and card 7 sits at
    // 0.917. The anchor is 7 + 2 - 3 = 6, at 0.75, so the target becomes -0.167 and everything
    // moves one card to the left.
    if (t > 0.9f)
        anchor = m_params.visibleCards + first - 3;
    else if (t < 0.1f)
        anchor = first + 1;
    else
        return;
    const float ta = UiCardSelectTrackPosition(m_cards.Count(), m_params.visibleCards, anchor, m_scroll.value);
    // Only the target moves; OnPreRender glides the value there. A card between 0.1 and 0.9 has
    // returned above and causes no scrolling.
    m_scroll.target = m_scroll.value - (t - ta);
}

void CardSelect::OnKeyDown(const FrameMsgKey* key) {
    const uint32_t n = m_cards.Count();
    // The range test relies on the four key codes being consecutive.
    if (!key || !n || key->key < KEY_DOWN || key->key > KEY_UP)
        return;
    const bool forward = key->key == KEY_RIGHT || key->key == KEY_UP;
    // Without a selection the start is chosen so that the first step lands on an end: forward from
    // n - 1 reaches card 0, backward from 0 reaches card n - 1.
    uint32_t at = m_selected < n ? m_selected : forward ? n - 1 : 0;
    if (m_selected >= n && !forward)
        at = 0;
    // Running up to n brings the search back to its start, so a lone selectable card is selected
    // again. Backward, step % n keeps the unsigned sum from going below zero: from 0 of 5, step 1
    // gives 4 and step 5 gives 0.
    for (uint32_t step = 1; step <= n; ++step) {
        const uint32_t next = forward ? (at + step) % n : (at + n - step % n) % n;
        if (m_cards[next]->flags & UI_CARDSEL_CARD_SELECTABLE) {
            Select(next, 0);
            return;
        }
    }
}

void CardSelect::OnButtonDown(const FrameMsgMouse* mouse) {
    GrVec3 start, direction;
    m_mouse = Vec2{mouse->x, mouse->y};
    if (!MouseRay(&start, &direction))
        return;
    // Cards are tried by index, not by depth, and the first one hit takes the press. The loop ends
    // there because Select and Notify may have changed the card list.
    for (uint32_t i = 0; i < m_cards.Count(); ++i) {
        if (!OnTrack(i) || !Hit(i, start, direction))
            continue;
        if (m_cards[i]->flags & UI_CARDSEL_CARD_SELECTABLE)
            Select(i, mouse->doubleClick ? 1 : 0);
        else
            Notify(UI_CARDSEL_NOTIFY_UNSELECTABLE, 0, i);
        return;
    }
}

void CardSelect::SetCamera() const {
    // d is half the view's width at the projection distance, so m_fov is the horizontal angle: 75
    // degrees gives about 76.7. The height follows from the aspect.
    const float aspect = Aspect(), d = PROJECTION_DISTANCE * tanf(m_fov / 2);
    // Overwrites the top of the projection and view stacks, so callers push both first and pop
    // them afterwards.
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, -d, -d / aspect, d, d / aspect, PROJECTION_DISTANCE);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, UI_CARDSEL_EYE_Z}, {0, 0, 0}, {0, 1, 0});
}

bool CardSelect::MouseRay(GrVec3* start, GrVec3* direction) const {
    // A coordinate that is not finite would spread into the ray and every hit test after it.
    if (!isfinite(m_mouse.x) || !isfinite(m_mouse.y))
        return false;
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    SetCamera();
    // The mouse point is taken back into the world at two depths under the drawing camera; the ray
    // runs from the first through the second.
    GrTransformUnproject(start, m_mouse.x, m_mouse.y, false);
    GrVec3 far;
    GrTransformUnproject(&far, m_mouse.x, m_mouse.y, true);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    *direction = GrVecNormalise(GrVecSub(far, *start));
    return true;
}

// The card's transform on the world stack: placed on the spline, turned by
// the fly-in about its x axis, and grown by its scale.
void CardSelect::LoadCardTransform(const Card& card, bool withScale) const {
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    const GrVec3* a = card.axes;
    // The rows of a 3 by 4 matrix: the card's axes are its columns and the position is the last
    // column.
    const float r0[4] = {a[0].x, a[1].x, a[2].x, card.position.x}, r1[4] = {a[0].y, a[1].y, a[2].y, card.position.y};
    const float r2[4] = {a[0].z, a[1].z, a[2].z, card.position.z};
    GrTransformMultiplyAxes(GR_TRANSFORM_WORLD, r0, r1, r2);
    // Applied after the placement, so the turn is about the card's own x axis wherever it stands
    // on the track.
    if (card.angle != 0)
        GrTransformRotate(GR_TRANSFORM_WORLD, card.angle, {1, 0, 0});
    if (withScale)
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, card.scale.value);
}

// A ray against the card's inner rectangle as placed this frame, widened by
// the tolerance.
bool CardSelect::Hit(uint32_t index, const GrVec3& start, const GrVec3& direction) const {
    const Card& card = *m_cards[index];
    // A card that is not drawn and has not started to turn in cannot be hit.
    if (!(card.flags & UI_CARDSEL_CARD_DRAWN) && m_fadeIn[index].value <= 0)
        return false;
    GrTransformPush(GR_TRANSFORM_WORLD);
    LoadCardTransform(card, true);
    // Two points on the ray are carried into the card's own space by the inverse transform. The
    // test is then one against a flat rectangle, whatever the card's turn or scale.
    GrVec3 points[2] = {start, {start.x + direction.x, start.y + direction.y, start.z + direction.z}};
    GrTransformPoints(GR_TRANSFORM_WORLD, true, 2, points);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    const GrVec3 d = GrVecSub(points[1], points[0]);
    // A ray that runs along the card's plane never meets it, and dividing by its z step would blow
    // up.
    if (fabsf(d.z) < 1e-12f)
        return false;
    // How many steps along the ray the picture's plane lies: from z = 1.995 with a z step of -0.5,
    // s is 4. A negative s puts the plane behind the ray's start.
    const float s = (PICTURE_DEPTH - points[0].z) / d.z;
    if (s < 0)
        return false;
    const float x = points[0].x + s * d.x, y = points[0].y + s * d.y;
    return x >= card.inner[0] - PICK_TOLERANCE && x <= card.inner[2] + PICK_TOLERANCE &&
           y >= card.inner[1] - PICK_TOLERANCE && y <= card.inner[3] + PICK_TOLERANCE;
}

void CardSelect::OnPreRender(const void* payload) {
    float dt = payload ? *(const float*)payload : 0;
    // A negative, NaN or infinite frame time counts as zero; otherwise it would stay in the clock
    // and the springs for good.
    if (!(dt >= 0) || !isfinite(dt))
        dt = 0;
    if (m_fadeStage < 2)
        ++m_fadeStage;
    else
        m_fadeClock += dt;
    const uint32_t n = m_cards.Count();
    for (uint32_t i = 0; i < n; ++i) {
        // The starts are spread evenly over the gap: five cards begin at 0, 0.125, 0.25, 0.375 and
        // 0.5 seconds.
        const float start = n > 1 ? FLY_IN_GAP * (float)i / (float)(n - 1) : 0;
        // The strict comparison holds back even the first card while the clock is still at 0. A
        // single card does not wait at all.
        if (n > 1 && !(m_fadeClock > start))
            continue;
        Spring& fade = m_fadeIn[i];
        fade.value = MathSmoothDamp(fade.value, fade.target, &fade.velocity, FADE_SMOOTH, dt);
        // The flag makes the sound play once per fly-in, on the frame the card starts to move.
        if (!(m_cards[i]->flags & UI_CARDSEL_CARD_SOUND_PLAYED)) {
            m_cards[i]->flags |= UI_CARDSEL_CARD_SOUND_PLAYED;
            UiPlaySound(UiArtName(UI_CARDSEL_SOUND_FLY_IN).c_str(), 0);
            if (Gone())
                return;
        }
    }

    m_scroll.value = MathSmoothDamp(m_scroll.value, m_scroll.target, &m_scroll.velocity, SCROLL_SMOOTH, dt);
    const float perSecond = 8.0f / (float)m_params.visibleCards;
    // The mouse scrolls only once the glide has settled, so the two do not pull against each
    // other.
    if (FrameIsMouseOver(frameId) && fabsf(m_scroll.value - m_scroll.target) < SETTLED) {
        float g = 0, sign = 0;
        // The speed grows with the square of the distance past the edge zone: at x = -1, g is 1
        // and the cards run right at full speed; at -0.875, g is 0.5 and they run at a quarter of
        // it.
        if (m_mouse.x < -EDGE)
            g = (-EDGE - m_mouse.x) * 4, sign = 1;
        else if (m_mouse.x > EDGE)
            g = (m_mouse.x - EDGE) * 4, sign = -1;
        m_scroll.value += sign * g * g * perSecond * dt;
        // The target follows, or the spring would pull the cards back on the next frame.
        m_scroll.target = m_scroll.value;
    }
    const float m = UiCardSelectScrollLimit(n, m_params.visibleCards);
    // Few cards stay centred and do not scroll: with 7 visible, 5 cards are pinned at 0, while 6
    // may move by 0.167 either way. Value and target are set together, so nothing bounces at the
    // limit.
    if (m >= 0 && n > m_params.visibleCards - 2) {
        if (m_scroll.value > m)
            m_scroll.value = m_scroll.target = m;
        else if (m_scroll.value < -m)
            m_scroll.value = m_scroll.target = -m;
    } else {
        m_scroll.value = m_scroll.target = 0;
    }
    // Placing comes after the scroll and fades and before Highlight, so the hit test sees the
    // cards where this frame draws them.
    PlaceCards(dt);
    Highlight();
}

void CardSelect::PlaceCards(float dt) {
    for (uint32_t i = 0; i < m_cards.Count(); ++i) {
        Card& card = *m_cards[i];
        card.flags &= ~UI_CARDSEL_CARD_DRAWN;
        Vec3 position, tangent;
        // A card off the track has already lost its drawn flag and keeps its last place, scale and
        // shine until it returns.
        if (!UiCardSelectSpline(m_track.Ptr(), m_track.Count(), Position(i), &position, &tangent))
            continue;
        if (m_fadeIn[i].value > 0)
            card.flags |= UI_CARDSEL_CARD_DRAWN;
        // Selected outranks highlighted, so a selected card under the mouse stays at 1.2.
        card.scale.target = card.flags & UI_CARDSEL_CARD_SELECTED      ? SCALE_SELECTED
                            : card.flags & UI_CARDSEL_CARD_HIGHLIGHTED ? SCALE_HIGHLIGHTED
                                                                       : 1.0f;
        card.scale.value = MathSmoothDamp(card.scale.value, card.scale.target, &card.scale.velocity, SCALE_SMOOTH, dt);
        // Wraps at 1, so the border's shine goes round once in two seconds.
        card.shine = fmodf(card.shine + SHINE_PER_SECOND * dt, 1.0f);
        GrVec3 x = {tangent.x, tangent.y, tangent.z};
        // At the very start of the track the spline's neighbouring points coincide and the tangent
        // is zero, which cannot be normalised; the card then faces straight on.
        x = GrVecDot(x, x) < 1e-8f ? GrVec3{1, 0, 0} : GrVecNormalise(x);
        // Perpendicular to the track and level: a tangent of (1, 0, 0) gives z = (0, 0, 1), and
        // the cross product below gives y = (0, 1, 0). The track has no height, so the axes stay
        // at right angles.
        const GrVec3 z = GrVecNormalise({-tangent.z, 0, tangent.x});
        card.axes[0] = x;
        card.axes[1] = GrVecCross(z, x);
        card.axes[2] = z;
        card.position = position;
        // A fade of 0 turns the card a quarter turn, edge on; 1 leaves it flat.
        card.angle = (m_fadeIn[i].value - 1) * PI / 2;
    }
}

// A card is lit while the mouse ray hits it, and the selected card always.
void CardSelect::Highlight() {
    GrVec3 start = {0, 0, 0}, direction = {0, 0, 1};
    const bool over = FrameIsMouseOver(frameId) && MouseRay(&start, &direction);
    for (uint32_t i = 0; i < m_cards.Count(); ++i) {
        Card& card = *m_cards[i];
        const bool hit = over && OnTrack(i) && Hit(i, start, direction);
        const bool lit = hit || i == m_selected;
        // Only a change goes further, so the sound and the notification come once per entry or
        // exit and not on each frame.
        if (lit == !!(card.flags & UI_CARDSEL_CARD_HIGHLIGHTED))
            continue;
        card.flags ^= UI_CARDSEL_CARD_HIGHLIGHTED;
        // The flag tells a mouse hit from a card lit by selection: one chosen by key away from the
        // mouse reports 0. The card reference must not be used after this call, since a listener
        // may clear the list.
        Notify(UI_CARDSEL_NOTIFY_HIGHLIGHT, hit ? 1 : 0, i);
        if (Gone() || i >= m_cards.Count())
            return;
        // Stage 1 is the first frame after creation or a fly-in request, when a selected card
        // lights up without the user having done anything.
        if (m_fadeStage != 1)
            UiPlaySound(UiArtName(UI_CARDSEL_SOUND_HIGHLIGHT).c_str(), 0);
    }
}

// Pictures come in the interface's materials, which neither test nor write
// depth, and one render call orders its models by material, not by the
// list: so each card is drawn back to front in calls of its own (the frame,
// which lies behind the picture, then the picture, the chosen card's border
// and the captions), the cards farthest from the eye first, so a grown card
// covers its neighbours only where it stands in front of them.
void CardSelect::OnCacheDraw(const FrameMsgCacheDraw*) {
    m_draw.Clear();
    m_drawEnds.Clear();
    m_order.Clear();
    for (uint32_t i = 0; i < m_cards.Count(); ++i)
        if (m_cards[i]->flags & UI_CARDSEL_CARD_DRAWN)
            m_order.Add(i);
    // Squared distances are enough here because they are only compared with each other.
    auto distance = [this](uint32_t i) {
        const Vec3& p = m_cards[i]->position;
        const float dz = p.z - UI_CARDSEL_EYE_Z;
        return p.x * p.x + p.y * p.y + dz * dz;
    };
    // The strict comparison leaves cards at equal distance in index order, so they do not swap
    // places from frame to frame.
    for (uint32_t k = 1; k < m_order.Count(); ++k)  // a dozen cards at most in view
        for (uint32_t j = k; j > 0 && distance(m_order[j - 1]) < distance(m_order[j]); --j) {
            const uint32_t t = m_order[j - 1];
            m_order[j - 1] = m_order[j];
            m_order[j] = t;
        }
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformPush(GR_TRANSFORM_TEXTURE0);
    SetCamera();
    for (uint32_t o = 0; o < m_order.Count(); ++o) {
        const uint32_t i = m_order[o];
        const Card& card = *m_cards[i];
        LoadCardTransform(card, true);
        if (card.frame) {
            // Top left, top right, bottom left, bottom right, each moved in from the inner
            // rectangle's corner. Position k goes into transform slot k of the frame mesh.
            const float corners[4][2] = {{card.inner[0] + CORNER_INSET, card.inner[3] - CORNER_INSET},
                                         {card.inner[2] - CORNER_INSET, card.inner[3] - CORNER_INSET},
                                         {card.inner[0] + CORNER_INSET, card.inner[1] + CORNER_INSET},
                                         {card.inner[2] - CORNER_INSET, card.inner[1] + CORNER_INSET}};
            for (uint32_t k = 0; k < 4; ++k) {
                GrTransformPush(GR_TRANSFORM_WORLD);
                GrTransformTranslate(GR_TRANSFORM_WORLD, corners[k][0], corners[k][1], 0);
                GrModelSetTransform(card.frame, k);
                GrTransformPop(GR_TRANSFORM_WORLD, 1);
            }
            // The mesh's texture coordinates run -1..1: onto 0..1, v flipped.
            GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
            // Maps u from -1 to 0 and from 1 to 1, and v from 1 to 0 and from -1 to 1.
            GrTransformScaleOffset(GR_TRANSFORM_TEXTURE0, {0.5f, -0.5f, 1}, {0.5f, 0.5f, 0});
            GrModelSetTextureTransform(card.frame, 0);
            m_draw.Add(card.frame);
            m_drawEnds.Add(m_draw.Count());
        }
        if (card.picture) {
            GrModelSetTransform(card.picture, 0);
            m_draw.Add(card.picture);
            m_drawEnds.Add(m_draw.Count());
        }
        // Both conditions are needed: a card selected by message has m_selected but not the flag,
        // and so draws no border.
        if (i == m_selected && (card.flags & UI_CARDSEL_CARD_SELECTED)) {
            GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
            GrTransformTranslate(GR_TRANSFORM_TEXTURE0, -card.shine, 0, 0);
            // Both strips go into one render call, since the end is recorded only after the loop.
            for (HGrModel border : card.border)
                if (border) {
                    GrModelSetTransform(border, 0);
                    GrModelSetTextureTransform(border, 0);
                    m_draw.Add(border);
                }
            m_drawEnds.Add(m_draw.Count());
        }
        for (uint32_t k = 0; k < card.captions.Count(); ++k) {
            GrTransformPush(GR_TRANSFORM_WORLD);
            // The scale is applied first, so the offset that follows is read in caption units.
            GrTransformScale(GR_TRANSFORM_WORLD, m_captionScale.x, m_captionScale.y, 1);
            GrTransformTranslate(GR_TRANSFORM_WORLD, card.captionOrigin.x, card.captionOrigin.y, 0);
            if (card.flags & UI_CARDSEL_CARD_VERTICAL)
                GrTransformRotate(GR_TRANSFORM_WORLD, -PI / 2, {0, 0, 1});
            GrModelSetTransform(card.captions[k], 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
            m_draw.Add(card.captions[k]);
        }
        // Without captions this repeats the previous end; the render loop skips such empty ranges.
        m_drawEnds.Add(m_draw.Count());
    }
    if (m_draw.Count()) {
        // Done while the camera is still on the stacks; the pops below restore the earlier
        // transforms.
        GrModelCaptureTransforms(m_draw.Count(), m_draw.Ptr());
        GrDeviceClear(nullptr, 2, nullptr);
        // Each call draws from the previous end to its own: ends of 1, 2, 2, 3 give models 0, 1
        // and 2 in separate calls and skip the repeated 2.
        for (uint32_t k = 0, begin = 0; k < m_drawEnds.Count(); begin = m_drawEnds[k++])
            if (m_drawEnds[k] > begin)
                GrDeviceRenderModels(nullptr, m_drawEnds[k] - begin, m_draw.Ptr() + begin, 0);
    }
    GrTransformPop(GR_TRANSFORM_TEXTURE0, 1);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

void CardSelect::OnLayout(const FrameMsgLayout* layout) {
    if (m_refused || !layout || !(layout->width > 0) || !(layout->height > 0))
        return;
    m_size = Vec2{layout->width, layout->height};
    // Needs m_size first, for the aspect. The camera set below then uses the new field of view, so
    // this order matters.
    UiCardSelectTrack(m_params, Aspect(), &m_track, &m_fov);
    // The inner rectangle's corners at the centre depth, on the screen.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    SetCamera();
    GrVec3 corners[2] = {{m_inner[0], m_inner[1], m_params.centreDepth}, {m_inner[2], m_inner[3], m_params.centreDepth}};
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 2, corners);
    float points[2][4];
    for (int k = 0; k < 2; ++k) {
        points[k][0] = corners[k].x, points[k][1] = corners[k].y, points[k][2] = corners[k].z, points[k][3] = 1;
    }
    GrTransformProjectPoints(2, points);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    const float divisor = m_params.captionDivisor > 0 ? m_params.captionDivisor : 1.0f;
    // Divides by the projected w; a w of zero gives 0 instead of an infinite box.
    const float x0 = points[0][3] ? points[0][0] / points[0][3] : 0, x1 = points[1][3] ? points[1][0] / points[1][3] : 0;
    const float y0 = points[0][3] ? points[0][1] / points[0][3] : 0, y1 = points[1][3] ? points[1][1] / points[1][3] : 0;
    // The projected range of -1 to 1 covers the whole frame, hence the half: a width of 0.5 on an
    // 800-wide frame is 200 units, or 100 with a divisor of 2.
    m_captionBox = Vec2{(x1 - x0) * 0.5f * m_size.x / divisor, (y1 - y0) * 0.5f * m_size.y / divisor};
    // Undoes that size: an inner width of 0.875 over a box of 100 scales by 0.00875. An empty box
    // gives 1, and LayoutCaption then builds nothing.
    m_captionScale = Vec2{m_captionBox.x > 0 ? (m_inner[2] - m_inner[0]) / m_captionBox.x : 1,
                          m_captionBox.y > 0 ? (m_inner[3] - m_inner[1]) / m_captionBox.y : 1};
    for (uint32_t i = 0; i < m_cards.Count(); ++i)
        LayoutCaption(i);
}

void CardSelect::LayoutCaption(uint32_t index) {
    if (!ALWAYS_TEXT(index < m_cards.Count(), "cardIndex < m_cards.Count()"))
        return;
    Card& card = *m_cards[index];
    // The old models go first, so each early return below leaves the card without a caption. A
    // later layout or decoded text fills it in.
    ReleaseCaptions(&card);
    if (!(m_size.x > 0) || !(m_captionBox.x > 0) || !(m_captionBox.y > 0) || card.decoded.empty())
        return;
    const uint32_t colour = card.flags & UI_CARDSEL_CARD_SELECTABLE ? CAPTION_WHITE : CAPTION_GREY;
    const bool vertical = card.flags & UI_CARDSEL_CARD_VERTICAL;
    // A vertical caption is laid out along the card's height and turned a quarter turn when drawn,
    // so its box has the sides swapped.
    const Vec2 box = vertical ? Vec2{m_captionBox.y, m_captionBox.x} : m_captionBox;
    const FrameRectF rect = {0, 0, box.x, box.y};
    FrameBuildText(frameId, card.decoded.c_str(), (uint32_t)card.decoded.size(), rect, 0, FRAME_TEXT_STYLE_DEFAULT, 0,
                   colour, nullptr, &card.captions);
    // The box's top edge is its y1: the text hangs from it.
    if (vertical)
        card.captionOrigin = Vec2{-CAPTION_DROP * m_captionBox.y, -box.y - CAPTION_DROP * m_captionBox.x};
    else
        card.captionOrigin = Vec2{-box.x / 2, -box.y - CAPTION_DROP * m_captionBox.y};
}

void CardSelect::OnDecodedText(const FrameMsgTextDecoded* text) {
    // The answer may come after the cards were cleared, so its key is checked against the present
    // count.
    if (!text || text->key >= m_cards.Count())
        return;
    m_cards[text->key]->decoded = text->text ? text->text : L"";
    LayoutCaption(text->key);
}

// The text is decoded afresh instead of only being laid out again; OnDecodedText rebuilds the
// models when each answer comes.
void CardSelect::OnFontSet(const FrameMsgFontSet*) {
    for (uint32_t i = 0; i < m_cards.Count(); ++i) {
        Card& card = *m_cards[i];
        if (!card.hasCaption || card.coded.empty())
            continue;
        card.decoded.clear();
        ReleaseCaptions(&card);
        FrameDecodeText(frameId, card.coded.c_str(), i);
    }
}

void CardSelect::GetState(UiCardSelectState* state) const {
    *state = {m_cards.Count(), m_selected, m_scroll.value, m_scroll.target, m_fov, Aspect(), m_track.Count()};
}

bool CardSelect::GetCard(uint32_t index, UiCardSelectCardState* out) const {
    if (index >= m_cards.Count())
        return false;
    const Card& card = *m_cards[index];
    *out = {card.flags, m_fadeIn[index].value, card.scale.value, card.scale.target, card.shine, card.position};
    return true;
}

// Searches the live controls, so a valid frame of another kind gives null instead of a wrong cast.
CardSelect* Find(FrameId frameId) {
    if (!FrameIsValid(frameId))
        return nullptr;
    for (uint32_t i = 0; i < s_live.Count(); ++i)
        if (s_live[i]->frameId == frameId)
            return s_live[i];
    return nullptr;
}

}  // namespace

int32_t UiCardSelectProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CardSelect>(hdr, payload, reply);
}

void UiCardSelectTrack(const UiCardSelectParams& params, float aspect, TArray<Vec3>* points, float* fov) {
    const float b = 1.2f * params.cardHeight;
    float span;
    // For a card height of 1, b is 1.2. At aspect 1 the view keeps its span of 2 and 75 degrees;
    // at aspect 2 the span becomes 2.4 and the angle about 85 degrees, so span / aspect stays at
    // 1.2 card heights.
    if (2 / aspect > b) {
        span = 2;
        *fov = WIDE_FOV;
    } else {
        span = aspect * b;
        *fov = 2 * atanf(aspect * b * FOV_SLOPE);
    }
    points->Clear();
    // The points are left empty, which UiCardSelectSpline answers with false; the field of view
    // has been set all the same.
    if (params.visibleCards < 3)
        return;
    const uint32_t count = params.visibleCards - 1;
    // e is half the span plus half a card, so a card at either end of the track has its centre
    // half a card beyond the span.
    const float e = (params.cardWidth + span) / 2, f = e * (params.centreDepth - params.endDepth);
    for (uint32_t k = 0; k < count; ++k) {
        // Runs from 0 to pi over the points: 7 visible cards give 6 points at steps of 36 degrees.
        // x goes from -e to e, and both ends lie at endDepth.
        const float g = PI * (float)k / (float)(params.visibleCards - 2);
        points->Add(Vec3{-e * cosf(g), 0, f * sinf(g) + params.endDepth});
    }
}

// Cards stand 1 / (visibleCards - 1) apart and are centred on 0.5 when s is 0: 3 cards with 5
// visible lie at 0.25, 0.5 and 0.75. visibleCards must be above 1.
float UiCardSelectTrackPosition(uint32_t n, uint32_t visibleCards, uint32_t i, float s) {
    const float v = (float)visibleCards - 1;
    return 0.5f - 0.5f * ((float)n - 1) / v + (float)i / v + s;
}

// At this scroll the first card stands one and a half card steps in from the track's start,
// however many there are: 10 cards with 7 visible give 0.5, which puts card 0 at 0.25. The result
// is negative when n is below visibleCards - 3.
float UiCardSelectScrollLimit(uint32_t n, uint32_t visibleCards) {
    return ((float)n + 3 - (float)visibleCards) / (2 * ((float)visibleCards - 1));
}

// A Catmull-Rom curve that passes through the points, with t spread evenly over the segments.
// False, with the outputs untouched, when t is outside 0 to 1 or NaN, or when there are no points.
bool UiCardSelectSpline(const Vec3* points, uint32_t count, float t, Vec3* position, Vec3* tangent) {
    if (!(t >= 0.0f && t <= 1.0f) || !count)
        return false;
    const float b = t * (float)(count - 1);
    // Six points and t = 0.5 give b = 2.5, so the segment runs from point 2 to 3 with u = 0.5. On
    // a whole b both indices are the same and the result is that point itself; this keeps t = 1
    // inside the array.
    const uint32_t i0 = (uint32_t)floorf(b), i1 = (uint32_t)ceilf(b);
    if (!ALWAYS_TEXT(i0 < count, "i0 < count") || !ALWAYS_TEXT(i1 < count, "i1 < count"))
        return false;
    // The ends have no outer neighbour, so the end point stands in for it, here and for p3.
    const Vec3& p0 = points[i0 ? i0 - 1 : 0];
    const Vec3& p1 = points[i0];
    const Vec3& p2 = points[i1];
    const Vec3& p3 = points[i1 + 1 < count ? i1 + 1 : i1];
    const float u = b - (float)i0, u2 = u * u, u3 = u2 * u;
    auto at = [&](float a0, float a1, float a2, float a3) {
        return 0.5f * (2 * a1 + (a2 - a0) * u + (2 * a0 - 5 * a1 + 4 * a2 - a3) * u2 + (3 * a1 - a0 - 3 * a2 + a3) * u3);
    };
    // The derivative of the curve above with respect to u; it is not normalised and can be zero.
    auto slope = [&](float a0, float a1, float a2, float a3) {
        return 0.5f * ((a2 - a0) + 2 * (2 * a0 - 5 * a1 + 4 * a2 - a3) * u + 3 * (3 * a1 - a0 - 3 * a2 + a3) * u2);
    };
    *position = Vec3{at(p0.x, p1.x, p2.x, p3.x), at(p0.y, p1.y, p2.y, p3.y), at(p0.z, p1.z, p2.z, p3.z)};
    *tangent = Vec3{slope(p0.x, p1.x, p2.x, p3.x), slope(p0.y, p1.y, p2.y, p3.y), slope(p0.z, p1.z, p2.z, p3.z)};
    return true;
}

uint8_t UiCardSelectShade(uint32_t i, uint32_t j) {
    // Maps the texel to -1..1 about the middle of the texture. Texel (16, 16) is the centre and
    // gives 200; (24, 16) lies halfway out and gives 200 * 0.25 = 50; beyond the unit circle the
    // shade is 0. The peak of 200 fits the byte.
    const double x = 2 * ((double)i / SHADE_SIDE - 0.5), y = 2 * ((double)j / SHADE_SIDE - 0.5);
    const double r = 1 - sqrt(x * x + y * y), v = r > 0 ? r : 0;
    return (uint8_t)floor(200 * v * v);
}

bool UiCardSelectGetState(FrameId frameId, UiCardSelectState* state) {
    // The state is written only when the control is found, so check the result before reading it.
    const CardSelect* control = Find(frameId);
    if (control)
        control->GetState(state);
    return control;
}

bool UiCardSelectGetCard(FrameId frameId, uint32_t index, UiCardSelectCardState* card) {
    const CardSelect* control = Find(frameId);
    return control && control->GetCard(index, card);
}

const wchar_t* UiCardSelectGetCaption(FrameId frameId, uint32_t index) {
    const CardSelect* control = Find(frameId);
    const Card* card = control ? control->CardAt(index) : nullptr;
    // The pointer leads into the card's own string, so it holds only until the caption changes or
    // the card is removed. Null covers a missing control, a missing card and text that is not
    // decoded yet.
    return card && !card->decoded.empty() ? card->decoded.c_str() : nullptr;
}

HGrMaterial UiCardSelectGetMaterial(FrameId frameId, uint32_t index) {
    const CardSelect* control = Find(frameId);
    const Card* card = control ? control->CardAt(index) : nullptr;
    // The card's own handle, not a duplicate: the caller must not close it, and it ends with the
    // card or its next material.
    return card ? card->material : nullptr;
}
