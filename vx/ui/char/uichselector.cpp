// Character select's selector of portrait cards.
#include "vx/ui/char/uichselector.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/frame/frdraw.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "net/login/gccharlist.h"
#include "vx/const/const.h"
#include "vx/const/constmission.h"
#include "vx/ui/char/uichmodel.h"
#include "vx/ui/char/uichselect.h"
#include "vx/ui/char/uichsummary.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uicardselect.h"
#include "vx/ui/uictlbase.h"

#include <math.h>
#include <string.h>

namespace {

// Keeps one m_cards entry per slot beside a child card-select control, the two matched by index:
// adding appends to both, clearing empties both, and removing a character leaves a null entry so
// later indexes stay put. The screen addresses cards by name, and the control's selection goes
// back to it through OnNotify. Before drawing, OnPreRender asks the control which cards need a
// picture; Portrait renders each into one of eight shared render targets, whose material is then
// handed to the control. The targets are built again when the device's reset count changes.
// OnPaint separately draws the strip along the top.
constexpr uint32_t BACKDROPS[UI_CH_SELECTOR_REGIONS] = {
    164400, 164406, 164414, 164418, 164410, 164402, 164422, 164404, 164420, 164408, 164416, 164412, 256676, 256674,
    256670, 256672, 256678, 283980, 283986, 283982, 283984, 293931, 256674, 283984, 164412, 164400, 164400};

// The control gets this struct's address as its create parameter; static storage keeps that
// pointer valid however long it is used.
constexpr UiCardSelectParams CARD_PARAMS = {0.4f, 0.4f, 0, 1.0f, 1.0f, 8};
constexpr int32_t  CHILD_CARDS = 0;
constexpr uint32_t CARDS_STYLE = 0x80;
constexpr uint32_t CAPS_RENDER_TARGETS = 0x80000;
constexpr uint32_t TARGET_SIDE = 128;
constexpr uint32_t ATTACH_TARGET = 0x9A20;
constexpr float    EYE_OFFSET_Y = 77.07708f, EYE_OFFSET_Z = 27.727728f;
constexpr float    PORTRAIT_FOV = 0.21055f, PORTRAIT_DISTANCE = 1000;
constexpr float    STRIP_HEIGHT = 256, STRIP_END = 502;
constexpr float    STRIP_U0 = 1.0f / 1024, STRIP_U1 = 0.98046875f;
constexpr float    STRIP_V0 = 1.0f / 512, STRIP_V1 = 511.0f / 512;
constexpr unsigned STRIP_LAYER = 1;

// A card owns its backdrop and its duplicated model handle, both closed in ReleaseCard. The attach
// and render arrays are working space that Portrait clears and refills on each run.
struct Card {
    HGrModel             backdrop = nullptr;
    HUiChModel           model = nullptr;
    GcCharacterRecord132 record = {};
    TArray<GrVec3>       attach;
    TArray<HGrModel>     render;
};

// Null is accepted because empty slots are null entries in m_cards.
void ReleaseCard(Card* card) {
    if (!card)
        return;
    HandleCloseSafe(card->backdrop);
    HandleCloseSafe(card->model);
    delete card;
}

struct Stats {
    uint32_t rendered = 0, targetBuilds = 0;
};

class Selector : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override;
    void OnDestroy() override;
    void OnPaint(const void* payload) override;
    void OnPreRender(const void* payload) override;
    void OnNotify(const FrameMsgNotify* notify) override;
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

    // The target reported is the one drawn last, since OnPreRender advances m_nextTarget before
    // using it.
    void GetStats(UiChSelectorStats* out) const {
        *out = {m_portraits, m_stats.rendered, m_nextTarget, m_stats.targetBuilds};
    }

private:
    FrameId Cards() const { return FrameGetChild(frameId, CHILD_CARDS); }
    // Returns the index of the card with this name, skipping empty slots. A null name or an
    // unknown one gives (uint32_t)-1, so callers that treat the two differently must test the name
    // themselves.
    uint32_t Find(const wchar_t* name) const {
        for (uint32_t i = 0; name && i < m_cards.Count(); ++i)
            if (m_cards[i] && !StrCmp(m_cards[i]->record.name, name))
                return i;
        return (uint32_t)-1;
    }
    void Add(const UiChSelectorAdd* add);
    void Clear();
    void MakeTargets();
    void ReleaseTargets();
    void Portrait(Card* card, uint32_t target);

    // Index i here is card i of the control, so entries are not removed singly; a null entry
    // stands for an empty slot.
    TArray<Card*> m_cards;
    HGrMaterial   m_cardMaterial = nullptr;
    uint32_t      m_nextTarget = 0;
    // Entry i draws with texture i of m_targets; the two arrays are made and released together.
    HGrMaterial   m_targetMaterials[UI_CH_SELECTOR_TARGETS] = {};
    HGrTexture    m_targets[UI_CH_SELECTOR_TARGETS] = {};
    // True only while the whole set of targets exists; OnPreRender makes no portraits otherwise.
    bool          m_portraits = false;
    // The device's reset count when the targets were last attempted; a different count means they
    // must be made again.
    uint32_t      m_resets = 0;
    HGrModel      m_strip = nullptr;
    // The frame size m_strip was built for.
    Vec2          m_stripSize = {0, 0};
    Stats         m_stats;
};

// Live selectors, so that UiChSelectorGetStats can find one by its frame. The pointers are not
// owned, hence OnDestroy must take its own out.
TArray<Selector*> s_live;

void Selector::OnCreate(const FrameMsgCreate*) {
    s_live.Add(this);
    FrameCreate(frameId, CARDS_STYLE, CHILD_CARDS, UiCardSelectProc, (uintptr_t)&CARD_PARAMS, nullptr);
    FrameMsgSubscribe(frameId, FRAME_MSG_PRE_RENDER);
    // Loaded before any card can be added, because Add gives this material to the control for each
    // new card.
    m_cardMaterial = UiArtFileMaterial(UI_CH_SELECTOR_CARD_ART);
    MakeTargets();
}

void Selector::OnDestroy() {
    for (uint32_t i = 0; i < s_live.Count(); ++i)
        if (s_live[i] == this) {
            s_live.RemoveAt(i);
            // The scan ends here, as the removal has shifted the entries after i.
            break;
        }
    Clear();
    HandleCloseSafe(m_cardMaterial);
    HandleCloseSafe(m_strip);
    ReleaseTargets();
}

// Portraits need render targets: all eight, or none at all.
void Selector::MakeTargets() {
    ReleaseTargets();
    // Stored before the capability test and the creation attempts, so a failure is not retried in
    // each frame but only after another reset.
    m_resets = GrDeviceGetResetCount(nullptr);
    if (!(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & CAPS_RENDER_TARGETS))
        return;
    bool made = true;
    // The loop stops at the first target that fails; ReleaseTargets then clears the part of the
    // set already made.
    for (uint32_t i = 0; i < UI_CH_SELECTOR_TARGETS && made; ++i) {
        m_targets[i] = GrTextureCreateRenderTarget(Coord2u{TARGET_SIDE, TARGET_SIDE}, true);
        m_targetMaterials[i] = UiArtMaterial(m_targets[i]);
        made = m_targets[i] && m_targetMaterials[i];
    }
    if (!made) {
        LogMsg(LOG_WARNING, "Character select: portrait targets could not be made; cards stay plain");
        ReleaseTargets();
        return;
    }
    // A null target puts the device back on its default one after the textures have been created.
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    m_portraits = true;
    ++m_stats.targetBuilds;
}

void Selector::ReleaseTargets() {
    for (uint32_t i = 0; i < UI_CH_SELECTOR_TARGETS; ++i) {
        HandleCloseSafe(m_targetMaterials[i]);
        HandleCloseSafe(m_targets[i]);
        // Cleared so that a second release, such as the one MakeTargets starts with, finds no
        // stale handles.
        m_targetMaterials[i] = nullptr;
        m_targets[i] = nullptr;
    }
    m_portraits = false;
}

int32_t Selector::OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) {
    switch (msgId) {
        case UI_CH_SELECTOR_MSG_ADD:
            if (ALWAYS(payload))
                Add((const UiChSelectorAdd*)payload);
            break;
        case UI_CH_SELECTOR_MSG_CLEAR:
            // The control and m_cards must be emptied together, or their indexes would no longer
            // match.
            FrameSendMsg(Cards(), UI_CARDSEL_MSG_CLEAR, nullptr, nullptr);
            Clear();
            break;
        case UI_CH_SELECTOR_MSG_SELECT: {
            const wchar_t* name = (const wchar_t*)payload;
            const uint32_t index = Find(name);
            // A null name sends index -1 to the control, which clears the selection; a name that
            // no card has sends nothing and leaves the selection alone.
            if (!name || index != (uint32_t)-1)
                FrameSendMsg(Cards(), UI_CARDSEL_MSG_SELECT, &index, nullptr);
            break;
        }
        case UI_CH_SELECTOR_MSG_SELECTED: {
            // Preset to -1 so that the reply reads "none" if the control writes nothing.
            uint32_t selected = (uint32_t)-1;
            FrameSendMsg(Cards(), UI_CARDSEL_MSG_GET_SELECTED, nullptr, &selected);
            if (reply)
                *(int32_t*)reply = (int32_t)selected;
            break;
        }
        case UI_CH_SELECTOR_MSG_REMOVE: {
            const uint32_t index = Find((const wchar_t*)payload);
            if (index == (uint32_t)-1)
                break;
            ReleaseCard(m_cards[index]);
            // The slot stays as an empty one instead of closing the gap. The control is then given
            // the plain material, since its card may still show the removed character's portrait.
            m_cards[index] = nullptr;
            const UiCardSelectMaterial plain = {index, m_cardMaterial};
            FrameSendMsg(Cards(), UI_CARDSEL_MSG_SET_MATERIAL, &plain, nullptr);
            break;
        }
        case UI_CH_SELECTOR_MSG_RENAME: {
            const UiChRenamePair* pair = (const UiChRenamePair*)payload;
            if (!pair)
                break;
            // The pair's arrays need not be terminated when a name fills all 20 characters, so the
            // old name is compared from a zeroed buffer one character longer.
            wchar_t oldName[UI_CH_NAME_CHARS + 1] = {};
            memcpy(oldName, pair->oldName, sizeof(pair->oldName));
            const uint32_t index = Find(oldName);
            if (index != (uint32_t)-1) {
                wchar_t* name = m_cards[index]->record.name;
                const size_t chars = sizeof(m_cards[index]->record.name) / sizeof(wchar_t);
                // Zeroing the whole field first removes the tail of a longer old name, and the
                // copy below stops one short of the end, so a terminator remains. Later messages
                // must use the new name, as Find compares this field.
                memset(name, 0, chars * sizeof(wchar_t));
                for (size_t k = 0; k + 1 < chars && k < UI_CH_NAME_CHARS && pair->newName[k]; ++k)
                    name[k] = pair->newName[k];
            }
            break;
        }
        default:
            return UiCtlBase::OnControlMsg(msgId, payload, reply, answered);
    }
    *answered = true;
    return 0;
}

void Selector::Add(const UiChSelectorAdd* add) {
    Card* card = nullptr;
    if (add->record) {
        card = new Card;
        // The record is copied, so the caller's need not outlive the message; forcing the last
        // character to zero bounds the string compare in Find.
        card->record = *add->record;
        card->record.name[sizeof(card->record.name) / sizeof(wchar_t) - 1] = 0;
        // The card holds a handle of its own, which ReleaseCard closes independently of the
        // sender's.
        if (add->model)
            card->model = (HUiChModel)HandleDuplicate(add->model);
        // A length larger than the array is passed on as 0, so the decoder is not told to read
        // past the record's data.
        const uint32_t bytes = card->record.appearanceBytes <= sizeof(card->record.appearance)
                                   ? card->record.appearanceBytes
                                   : 0;
        const uint32_t art = UiChSelectorBackdropArt(UiChSelectorRegion(bytes, card->record.appearance));
        HGrMaterial material = UiArtFileMaterial(art);
        // The quad spans -1 to 1 on both axes, which fills the view under the identity transforms
        // Portrait sets for it. Without a material the card has no backdrop and the figure is
        // drawn on the cleared target.
        if (material) {
            // The quad over the card, under the camera the portrait uses.
            card->backdrop = GrBuildQuadModel(-1, -1, 1, 1, 0, GR_BUILD_TEXCOORD_UNIT, material);
            HandleClose(material);
        }
    }
    // An empty slot is appended as null too, keeping the index in step with the card added to the
    // control next.
    m_cards.Add(card);
    const UiCardSelectAdd cardAdd = {1, m_cardMaterial, 0, 0, 1, 1};
    FrameSendMsg(Cards(), UI_CARDSEL_MSG_ADD, &cardAdd, nullptr);
}

void Selector::Clear() {
    for (uint32_t i = 0; i < m_cards.Count(); ++i)
        ReleaseCard(m_cards[i]);
    m_cards.Clear();
}

void Selector::OnNotify(const FrameMsgNotify* notify) {
    if (notify->controlId != CHILD_CARDS || notify->notifyId != UI_CARDSEL_NOTIFY_SELECT)
        return;
    const UiCardSelectNotify* n = (const UiCardSelectNotify*)notify->notifyData;
    // The index comes from the control and is checked before it reaches m_cards.
    if (!n || !ALWAYS_TEXT(n->index < m_cards.Count(), "index < m_cards.Count()"))
        return;
    const Card* card = m_cards[n->index];
    // This struct is on the stack and its name points into the card's record, so a receiver that
    // needs either later must copy it.
    const UiChSelectorNotify out = {card ? card->record.name : nullptr, n->flag, (int32_t)n->index};
    FrameNotify(frameId, UI_CH_SELECTOR_NOTIFY_CARD, (uintptr_t)&out, 0);
}

void Selector::OnPreRender(const void*) {
    // Checked before anything is drawn, since targets from before a reset must not be rendered
    // into.
    if (GrDeviceGetResetCount(nullptr) != m_resets)
        MakeTargets();
    if (!m_portraits || !FrameIsVisible(frameId))
        return;
    for (uint32_t i = 0; i < m_cards.Count(); ++i) {
        if (!m_cards[i])
            continue;
        uint32_t needs = 0;
        // The control decides per card index whether a picture is wanted, so portraits are not
        // redrawn for cards that do not ask.
        FrameSendMsg(Cards(), UI_CARDSEL_MSG_NEEDS_PICTURE, &i, &needs);
        if (!needs)
            continue;
        // Targets are used in a ring. Starting from 0, the first portrait goes into target 1, the
        // eighth into target 0, and the ninth into target 1 again, replacing the first.
        m_nextTarget = (m_nextTarget + 1) % UI_CH_SELECTOR_TARGETS;
        Portrait(m_cards[i], m_nextTarget);
        const UiCardSelectMaterial picture = {i, m_targetMaterials[m_nextTarget]};
        FrameSendMsg(Cards(), UI_CARDSEL_MSG_SET_MATERIAL, &picture, nullptr);
    }
}

// The figure from in front and above its target point, orthographic, in
// front of its backdrop, into one target.
void Selector::Portrait(Card* card, uint32_t target) {
    // Used when the card has no model or the model reports no such attach point; otherwise the
    // first point found is taken.
    GrVec3 at = {0, 0, -60};
    card->attach.Clear();
    if (card->model)
        UiChModelGetAttachPoints(card->model, ATTACH_TARGET, &card->attach, nullptr);
    if (card->attach.Count())
        at = card->attach[0];
    const GrVec3 eye = {at.x, at.y + EYE_OFFSET_Y, at.z + EYE_OFFSET_Z};
    // Half the side of the orthographic view: 1000 * tan(0.105275) is about 105.7, so the picture
    // covers roughly 211 units each way. The projection being orthographic, the eye's distance
    // does not change the figure's size.
    const float w = PORTRAIT_DISTANCE * tanf(PORTRAIT_FOV / 2);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, -w, -w, w, w, PORTRAIT_DISTANCE);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, at, {0, 0, -1});
    card->render.Clear();
    if (card->model)
        UiChModelGetModels(card->model, &card->render);
    // The figure's models take the current matrices here, before the backdrop overwrites view and
    // projection; the render call further down comes too late for that.
    if (card->render.Count())
        GrModelCaptureTransforms(card->render.Count(), card->render.Ptr());
    if (card->backdrop) {
        // The backdrop fills the view behind the figure.
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        // With identity view and projection this depth lies just before the far end of the range,
        // behind the figure.
        GrTransformTranslate(GR_TRANSFORM_WORLD, 0, 0, 0.999f);
        GrModelSetTransform(card->backdrop, 0);
        GrModelCaptureTransform(card->backdrop);
    }
    const uint32_t black = 0;
    // Drawing still queued has to reach the current target before the device is switched to the
    // portrait's.
    GrDeviceFlush(nullptr);
    GrDeviceSetRenderTarget(nullptr, m_targets[target], true);
    GrDeviceClear(nullptr, 3, &black);
    // The backdrop's art material tests no depth and one render call orders
    // its models by material: so the backdrop goes first, in a call of its
    // own, or it covers the figure.
    if (card->backdrop)
        GrDeviceRenderModels(nullptr, 1, &card->backdrop, 0);
    if (card->render.Count())
        GrDeviceRenderModels(nullptr, card->render.Count(), card->render.Ptr(), 0);
    // The portrait must be finished before the default target is restored, or its queued drawing
    // could end up there.
    GrDeviceFlush(nullptr);
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    GrDeviceFlush(nullptr);
    // Popped in the reverse order of the pushes, leaving the caller's three matrices as they were.
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    ++m_stats.rendered;
}

struct StripVertex {
    float x, y, z, u, v;
};

// The band along the top: the left end, the last column stretched over the
// middle, the right end mirrored; below 1004 units two mirrored halves.
void Selector::OnPaint(const void* payload) {
    const FramePaintParam* p = (const FramePaintParam*)payload;
    if (!p || !(p->layerFlags & (1u << STRIP_LAYER)) || !(p->width > 0))
        return;
    // The strip is rebuilt when the frame's size changes, and tried again on a later paint if an
    // earlier build failed.
    if (!m_strip || m_stripSize.x != p->width || m_stripSize.y != p->height) {
        HandleCloseSafe(m_strip);
        m_strip = nullptr;
        m_stripSize = Vec2{p->width, p->height};
        const float width = p->width, top = p->height, bottom = top - STRIP_HEIGHT;
        // At width 1600 the columns are at 0, 502, 1098 and 1600. At width 800 they are at 0, 400,
        // 400 and 800: the middle quad has no width, and uEnd is 400 / 502, about 0.8, so the art
        // is cut rather than squeezed.
        const float end = width < 2 * STRIP_END ? width / 2 : STRIP_END;
        const float uEnd = width < 2 * STRIP_END ? width / 2 / STRIP_END : STRIP_U1;
        const float xs[4] = {0, end, width - end, width}, us[4] = {STRIP_U0, uEnd, uEnd, 0};
        StripVertex v[8];
        for (uint32_t k = 0; k < 4; ++k) {
            v[2 * k] = {xs[k], top, 0, us[k], STRIP_V0};
            v[2 * k + 1] = {xs[k], bottom, 0, us[k], STRIP_V1};
        }
        uint16_t indices[18];
        // Each column has its top vertex at 2k and its bottom one at 2k + 1, and neighbouring
        // quads share a column. For k = 1 the indices are 2, 3, 4 and 4, 3, 5.
        for (uint16_t k = 0; k < 3; ++k) {
            const uint16_t a = (uint16_t)(2 * k);
            const uint16_t quad[6] = {a, (uint16_t)(a + 1), (uint16_t)(a + 2), (uint16_t)(a + 2), (uint16_t)(a + 1),
                                      (uint16_t)(a + 3)};
            memcpy(indices + 6 * k, quad, sizeof(quad));
        }
        HGrMaterial material = UiArtFileMaterial(UI_CH_SELECTOR_STRIP_ART);
        HGrGeoset geoset = GrGeosetCreateEx(8, GR_FVF_POSITION | GR_FVF_TEXCOORD0, v, 18, indices, 0, nullptr, 0,
                                            nullptr, 0);
        if (geoset && material) {
            HGrGeometry geometry = geoset;
            m_strip = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        }
        // These local handles are closed whether or not the model was made; m_strip is the one
        // kept.
        HandleCloseSafe(geoset);
        HandleCloseSafe(material);
    }
    if (m_strip)
        FrameAddModels(frameId, 1, &m_strip, STRIP_LAYER);
}

}  // namespace

int32_t UiChSelectorProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Selector>(hdr, payload, reply);
}

// The table is indexed by region, so its order must follow the region numbers of the mission data;
// 27 and above take entry 7.
uint32_t UiChSelectorBackdropArt(uint32_t region) {
    return BACKDROPS[region < UI_CH_SELECTOR_REGIONS ? region : UI_CH_SELECTOR_FALLBACK_REGION];
}

uint32_t UiChSelectorRegion(uint32_t bytes, const void* data) {
    UiChSummary summary;
    UiChSummaryInit(&summary);
    // The map id is tested only after a successful decode and before it indexes the mission table.
    // The short summary forms decode with map id 0 and so take map 0's region.
    if (!data || !UiChSummaryDecode(&summary, bytes, data, nullptr) || summary.mapId >= CONST_MAPS)
        return UI_CH_SELECTOR_FALLBACK_REGION;
    const uint32_t region = ConstMissionGetClientData(summary.mapId)->region;
    return region < UI_CH_SELECTOR_REGIONS ? region : UI_CH_SELECTOR_FALLBACK_REGION;
}

// Returns false and leaves stats untouched when no live selector has this frame.
bool UiChSelectorGetStats(FrameId frameId, UiChSelectorStats* stats) {
    for (uint32_t i = 0; i < s_live.Count(); ++i)
        if (s_live[i]->frameId == frameId) {
            s_live[i]->GetStats(stats);
            return true;
        }
    return false;
}
