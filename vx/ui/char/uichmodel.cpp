// The pre-game screens' character figure.
#include "vx/ui/char/uichmodel.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/composite/cpsapi.h"
#include "vx/composite/cpsplayer.h"
#include "vx/const/const.h"
#include "vx/const/constitem.h"
#include "vx/ui/uicharmodel.h"

#include <math.h>

namespace {

// Keeps one character figure behind a handle: a player composite, the model it yields, a linked
// prop, the sequence lists and a fade. Setting the appearance either alters the composite in place
// or replaces it, and a replacement carries the prop, position and a fresh sequence over to the
// new model. An update then links a prop that has become ready, steps the opacity and animates,
// leaving the drawn models in a list that the getters and the height range read. A static pointer
// remembers whose composite is current, so that a rebuild or the figure's end can renew or clear
// it.
constexpr uint32_t KEY = HandleKey("uchm");
constexpr uint32_t CREATE_FLAGS = CPS_CREATE_SKELETON_2 | CPS_CREATE_FULL_DETAIL;
constexpr unsigned APPEARANCE_PROFESSION = 3;
constexpr unsigned APPEARANCE_HEIGHT = 5;
// The two height values tried for the range, the span of a signed four-bit number. The cast at the
// call turns -8 into 0xFFFFFFF8 before it is encoded.
constexpr int32_t  HEIGHT_LOW = -8, HEIGHT_HIGH = 7;
constexpr uint32_t HIGHLIGHT_EFFECT = 4;
constexpr uint32_t PLAY_KEEP_POSE = 2;
// Used as a modulus, so the draw is 0 to 49 and a restart stays short of the middle of the
// sequence.
constexpr unsigned RESTART_PERCENT = 50;
// A reference to the array itself and not a pointer, so sizeof still counts its eight entries in
// the random pick.
const auto&        STARTER_DYES = UI_CH_STARTER_DYES;
// A zero leaves that list empty. Lists 0 and 2 therefore start out playing what list 1 holds.
const uint32_t     DEFAULT_SEQUENCES[UI_CH_MODEL_SEQUENCE_LISTS] = {0,          UI_CH_MODEL_IDLE, 0,
                                                                   0x7F6FAA22, 0xC2420D5A,       0xD0EB63A4,
                                                                   0x372E7A83};

// Holds one reference on the composite, the model and the prop. After an appearance is set,
// composite and model are either both present or both null; the prop lives on through model
// changes.
class Figure : public CHandleObject {
public:
    Figure() {
        for (unsigned i = 0; i < UI_CH_MODEL_SEQUENCE_LISTS; ++i)
            if (DEFAULT_SEQUENCES[i])
                m_sequence[i].Add(DEFAULT_SEQUENCES[i]);
    }
    ~Figure() override;

    // Releases the holds the last update took. It has to run before the list is filled again, or
    // those handles would be lost without being closed.
    void CloseList() {
        for (HGrModel m : m_list)
            HandleClose(m);
        m_list.Clear();
    }
    void LinkPending();

    // Stored before the build is tried, so it stands even when no composite could be made.
    uint32_t         m_appearance = 0;
    HComposite       m_composite = nullptr;
    // One-shot: the next update that gets as far as animating uses it up.
    bool             m_restart = false;
    float            m_forward[3] = {0, 1, 0};
    TArray<HGrModel> m_list;
    bool             m_highlight = false;
    uint32_t         m_items[UI_CH_MODEL_SLOTS] = {};
    HModel           m_linked = nullptr;
    // True while the prop is held but not attached to the present model. Unlinking is done only
    // when this is false.
    bool             m_linkPending = false;
    HModel           m_model = nullptr;
    // Opacity moves towards the target during updates; equal values mean no fade is running.
    float            m_targetOpacity = 1, m_opacity = 1;
    float            m_position[3] = {0, 0, 0};
    TArray<uint32_t> m_sequence[UI_CH_MODEL_SEQUENCE_LISTS];
    float            m_time = 0, m_duration = 0;
    uint32_t         m_index = 0;

    // A plain pointer that holds no reference, which is why the destructor has to clear it.
    static inline Figure* s_current;
};

Figure::~Figure() {
    if (s_current == this) {
        s_current = nullptr;
        CpsSetCurrent(nullptr);
    }
    CloseList();
    // The link key is read from the prop, so unlinking comes before any of the three handles is
    // closed.
    if (m_linked && m_model && !m_linkPending)
        ModelUnlink(m_model, ModelGetLinkKey(m_linked), m_linked);
    for (HandleRecord* h : {(HandleRecord*)m_composite, (HandleRecord*)m_model, (HandleRecord*)m_linked})
        if (h)
            HandleClose(h);
}

// A prop made before it was ready goes on once it is.
void Figure::LinkPending() {
    if (!m_linkPending || !m_model || !m_linked || !ModelIsReady(m_linked))
        return;
    // Cleared so that later updates do not link the same prop a second time.
    m_linkPending = false;
    ModelLink(m_model, ModelGetLinkKey(m_linked), m_linked, 0);
}

Figure* Get(HUiChModel figure) { return HandleGet<Figure>(figure, KEY); }

}  // namespace

HUiChModel UiChModelCreate() { return (HUiChModel)HandleCreate(new Figure, "UiChModel", KEY); }

// Tries the existing composite first and builds a new one only if it refuses the word. A failed
// build leaves the figure empty but usable: prop, position and appearance stay for a later call.
void UiChModelSetAppearance(HUiChModel figure, uint32_t appearance) {
    Figure* f = Get(figure);
    if (!f)
        return;
    f->m_appearance = appearance;
    float scale = 1;
    // Taken in place, the model stays the same, so its sequence, prop link and drawn list need no
    // work.
    if (f->m_composite && CpsPlayerSetAppearance(f->m_composite, appearance, &scale))
        return;
    if (f->m_composite)
        HandleClose(f->m_composite);
    HModel model = nullptr;
    f->m_composite = CpsPlayerCreate(CREATE_FLAGS, 0, appearance, f->m_position, &model, &scale);
    // Either half may be missing, so whichever one was made is released and both end up null.
    if (!f->m_composite || !model) {
        // An archive without any character's models (the demo archive) makes
        // no figure: the slot stays empty rather than ending the program.
        LogMsg(LOG_WARNING, "Character figure: no figure for appearance %#x (no composite assets)", appearance);
        if (f->m_composite)
            HandleClose(f->m_composite);
        if (model)
            HandleClose(model);
        f->m_composite = nullptr;
        // The prop is detached from the old model but kept, and marked pending so that a later
        // model gets it.
        if (f->m_model) {
            if (f->m_linked && !f->m_linkPending)
                ModelUnlink(f->m_model, ModelGetLinkKey(f->m_linked), f->m_linked);
            HandleClose(f->m_model);
            f->m_model       = nullptr;
            f->m_linkPending = f->m_linked != nullptr;
        }
        // s_current still names this figure, so a later successful build makes its new composite
        // current again.
        if (Figure::s_current == f)
            CpsSetCurrent(nullptr);
        f->CloseList();
        return;
    }
    if (Figure::s_current == f)
        CpsSetCurrent(f->m_composite);
    if (f->m_model) {
        if (f->m_linked && !f->m_linkPending)
            ModelUnlink(f->m_model, ModelGetLinkKey(f->m_linked), f->m_linked);
        HandleClose(f->m_model);
        f->m_model = model;
        // The prop was unlinked with the old model; the next update in which it is ready links it
        // to this one.
        f->m_linkPending = f->m_linked != nullptr;
        UiChModelPlaySequence(figure, 1, PLAY_KEEP_POSE);
        if (model)
            ModelAnimate(model, f->m_time, nullptr, 0);
    } else {
        f->m_model = model;
        UiChModelPlaySequence(figure, 1, 0);
    }
    // A new model knows nothing of an earlier facing, so the stored position and direction are
    // given to it here.
    if (f->m_model)
        ModelSetPositionForward(f->m_model, f->m_position, f->m_forward);
    f->CloseList();
}

uint32_t UiChModelGetAppearance(HUiChModel figure) {
    const Figure* f = Get(figure);
    return f ? f->m_appearance : 0;
}

// A figure without a composite can be made current too; its next successful build then supplies
// the composite.
void UiChModelMakeCurrent(HUiChModel figure) {
    if (Figure* f = Get(figure)) {
        CpsSetCurrent(f->m_composite);
        Figure::s_current = f;
    }
}

void UiChModelSetItem(HUiChModel figure, uint32_t itemId, uint32_t dye, uint32_t flags) {
    Figure* f = Get(figure);
    if (f && f->m_composite)
        CpsPlayerSetItem(f->m_composite, itemId, dye, flags);
}

void UiChModelClearItems(HUiChModel figure) {
    Figure* f = Get(figure);
    if (f && f->m_composite)
        CpsPlayerReload(f->m_composite);
}

void UiChModelSetSlot(HUiChModel figure, uint32_t itemId, unsigned slot) {
    Figure* f = Get(figure);
    if (!f || !f->m_composite || !f->m_model)
        return;
    // The choice is remembered because the call below takes the whole slot table and not just the
    // changed entry.
    if (slot < UI_CH_MODEL_SLOTS)
        f->m_items[slot] = itemId;
    UiCharModelSetSlot(f->m_composite, slot, f->m_items, nullptr, f->m_model, 0);
}

void UiChModelDressStarter(HUiChModel figure, unsigned chapter, uint32_t dye) {
    Figure* f = Get(figure);
    if (!f)
        return;
    // The worn items go first, so a chapter or profession without an outfit still leaves the
    // figure undressed.
    UiChModelClearItems(figure);
    const unsigned profession = CharCliAppearanceDecode(APPEARANCE_PROFESSION, f->m_appearance);
    // Summaries are outside data: a chapter or profession past the tables
    // has no outfit rather than a row read out of range.
    if (chapter < 1 || chapter > MISSION_CHAPTER_COUNT || profession >= CHAR_PROFESSIONS) {
        LogMsg(LOG_WARNING, "Character figure: no starter outfit for chapter %u, profession %u", chapter, profession);
        return;
    }
    bool starter = false;
    // Dye 9 is in the table and is kept; dye 1 is not, so one random table entry replaces it for
    // the whole outfit.
    for (uint32_t d : STARTER_DYES)
        starter |= d == dye;
    if (!starter)
        dye = STARTER_DYES[RandomGet() % (sizeof(STARTER_DYES) / sizeof(STARTER_DYES[0]))];
    for (unsigned type = 0; type < UI_CH_STARTER_TYPES; ++type) {
        uint32_t second = 0;
        // Item 0 means this type has no piece. The second value found with an item is passed on as
        // its flags.
        if (const uint32_t item = ConstItemGetStarter(chapter, profession, type, &second))
            UiChModelSetItem(figure, item, dye, second);
    }
}

void UiChModelSetPosition(HUiChModel figure, const float position[3], const float forward[3]) {
    Figure* f = Get(figure);
    if (!f || !position || !forward)
        return;
    // Kept even without a model, because the next build places the new model from these values.
    for (unsigned i = 0; i < 3; ++i)
        f->m_position[i] = position[i], f->m_forward[i] = forward[i];
    if (f->m_model)
        ModelSetPositionForward(f->m_model, position, forward);
}

void UiChModelSetSequenceList(HUiChModel figure, unsigned list, unsigned count, const uint32_t* ids) {
    Figure* f = Get(figure);
    if (!f || !ALWAYS_TEXT(list < UI_CH_MODEL_SEQUENCE_LISTS, "sequence < arrsize(m_sequence)"))
        return;
    // A null array or a count of zero leaves the list empty, which hands it over to list 1. The
    // sequence now playing is not touched.
    f->m_sequence[list].Clear();
    for (unsigned i = 0; ids && i < count; ++i)
        f->m_sequence[list].Add(ids[i]);
}

// Picks a random id from the list, else the first id of list 1, else the built-in idle id. The id
// is then resolved to an index in the model and started from time zero.
void UiChModelPlaySequence(HUiChModel figure, unsigned list, uint32_t playFlags) {
    Figure* f = Get(figure);
    if (!f || !f->m_model || !ALWAYS_TEXT(list < UI_CH_MODEL_SEQUENCE_LISTS, "sequence < arrsize(m_sequence)"))
        return;
    const TArray<uint32_t>& ids = f->m_sequence[list];
    const TArray<uint32_t>& idle = f->m_sequence[1];
    uint32_t id = UI_CH_MODEL_IDLE;
    if (ids.Count())
        id = ids[RandomGet() % ids.Count()];
    else if (idle.Count())
        id = idle[0];
    uint32_t count = 0, first = 0;
    ModelFindSequences(f->m_model, id, &count, &first);
    // Several sequences can share an id: with first 10 and count 3 the pick is 10, 11 or 12.
    // Without a match the index is first itself.
    const uint32_t index = count ? first + RandomGet() % count : first;
    // Without the id, the sequence after where it would stand plays; a model
    // with none there (or none at all) stands still instead of asserting.
    if (!count) {
        TArray<uint32_t> all;
        ModelGetSequenceIds(f->m_model, &all);
        if (index >= all.Count()) {
            LogMsg(LOG_WARNING, "Character figure: the model has no sequence %#x nor one after it", id);
            return;
        }
    }
    ModelSequenceInfo info = {};
    ModelQuerySequence(f->m_model, index, &info);
    f->m_index = index;
    // A random restart scales by this duration, so it has to belong to the sequence just chosen.
    f->m_duration = info.duration;
    f->m_time = 0;
    ModelPlaySequenceIndex(f->m_model, index, playFlags);
}

void UiChModelRequestRandomRestart(HUiChModel figure) {
    if (Figure* f = Get(figure))
        f->m_restart = true;
}

void UiChModelSetOpacity(HUiChModel figure, float target) {
    // Clamped to 0 to 1, so 1.5 becomes 1. Only the target changes here; the updates do the
    // fading.
    if (Figure* f = Get(figure))
        f->m_targetOpacity = target < 0 ? 0 : target > 1 ? 1 : target;
}

// Drops the last drawn list, links a waiting prop, fades, then animates. The list stays empty
// while the figure has no model or is fully transparent.
void UiChModelUpdate(HUiChModel figure, float elapsed, TArray<HGrModel>* models) {
    Figure* f = Get(figure);
    if (!f)
        return;
    f->CloseList();
    if (!f->m_model)
        return;
    // Written as a negated comparison so that NaN is caught along with negative times; isfinite
    // catches infinity.
    if (!(elapsed >= 0) || !isfinite(elapsed))
        elapsed = 0;
    f->LinkPending();
    if (f->m_opacity != f->m_targetOpacity) {
        // At 4 per second a full fade takes a quarter of a second: 0.1 seconds moves the opacity
        // by 0.4. The min and max below stop it exactly on the target, which ends the fade.
        const float step = elapsed * UI_CH_MODEL_FADE_PER_SECOND;
        if (f->m_opacity < f->m_targetOpacity)
            f->m_opacity = fminf(f->m_opacity + step, f->m_targetOpacity);
        else
            f->m_opacity = fmaxf(f->m_opacity - step, f->m_targetOpacity);
        ModelSetAlpha(f->m_model, (uint32_t)lroundf(f->m_opacity * 255));
    }
    // The clock runs on while the figure is transparent, but the model is not animated and a
    // requested restart waits.
    f->m_time += elapsed;
    if (f->m_opacity == 0)
        return;
    float advance = elapsed;
    if (f->m_restart) {
        f->m_restart = false;
        // The elapsed time gives way to the random offset: a draw of 30 on a 2 second sequence
        // advances by 0.6 seconds.
        advance = (float)(RandomGet() % RESTART_PERCENT) * 0.01f * f->m_duration;
        f->m_time = advance;
    }
    ModelAnimate(f->m_model, advance, &f->m_list, 0);
    for (HGrModel& m : f->m_list) {
        // The figure takes its own hold on each drawn model. The caller's array gets the same
        // handles without a further hold, so they last only as long as the figure's list does.
        m = (HGrModel)HandleDuplicate(m);
        if (models)
            models->Add(m);
    }
}

// Appends without clearing the array first, and the handles added are borrowed from the figure's
// list.
void UiChModelGetModels(HUiChModel figure, TArray<HGrModel>* models) {
    const Figure* f = Get(figure);
    if (f && ALWAYS_TEXT(models, "models"))
        for (HGrModel m : f->m_list)
            models->Add(m);
}

void UiChModelGetAttachPoints(HUiChModel figure, uint32_t key, TArray<GrVec3>* positions, TArray<GrVec3>* vectors) {
    const Figure* f = Get(figure);
    if (f && f->m_model && ModelIsReady(f->m_model))
        ModelGetAttachPoints(f->m_model, key, positions, vectors);
}

float UiChModelGetScale(HUiChModel figure) {
    const Figure* f = Get(figure);
    return f && f->m_model ? ModelGetScale(f->m_model) : 1.0f;
}

bool UiChModelLinkModel(HUiChModel figure, uint32_t fileId) {
    Figure* f = Get(figure);
    if (!f)
        return false;
    if (f->m_linked) {
        LogMsg(LOG_WARNING, "Character figure: a second prop (file %u) while one is linked", fileId);
        return false;
    }
    wchar_t path[3];
    FileIdToPath(fileId, path);
    static const float s_origin[3] = {0, 0, 0};
    f->m_linked = ModelCreate(path, s_origin, 0, nullptr);
    f->m_linkPending = f->m_linked != nullptr;
    f->LinkPending();
    // True means the prop was created, even if it is still waiting to be linked. It then stays
    // with the figure until the figure ends.
    return f->m_linked != nullptr;
}

void UiChModelSetHighlight(HUiChModel figure, bool highlight) {
    if (Figure* f = Get(figure))
        f->m_highlight = highlight;
}

// SetHighlight just stores the flag; this call puts it on the model, so it has to be repeated
// after the model was replaced.
void UiChModelUpdateHighlight(HUiChModel figure) {
    const Figure* f = Get(figure);
    if (!f || !f->m_model)
        return;
    if (f->m_highlight)
        ModelAddEffect(f->m_model, HIGHLIGHT_EFFECT);
    else
        ModelRemoveEffect(f->m_model, HIGHLIGHT_EFFECT);
}

// Needs a drawn list, so an update must have run since the last rebuild; otherwise the results
// stay zero. The range array must not be null.
void UiChModelHeightRange(HUiChModel figure, float range[2], float* height) {
    range[0] = range[1] = 0;
    if (height)
        *height = 0;
    Figure* f = Get(figure);
    GrVec3 lo, hi;
    if (!f || !f->m_composite || !f->m_model || !ModelIsReady(f->m_model) || !f->m_list.Count() ||
        !GrModelsGetBox(f->m_list.Count(), f->m_list.Ptr(), &lo, &hi))
        return;
    // The build's extremes by the height field, then the figure's own word back.
    const uint32_t word = f->m_appearance & ~CharCliAppearanceEncode(APPEARANCE_HEIGHT, ~0u);
    float low = 1, high = 1, scale = 1;
    CpsPlayerSetAppearance(f->m_composite, word | CharCliAppearanceEncode(APPEARANCE_HEIGHT, (uint32_t)HEIGHT_LOW), &low);
    CpsPlayerSetAppearance(f->m_composite, word | CharCliAppearanceEncode(APPEARANCE_HEIGHT, HEIGHT_HIGH), &high);
    CpsPlayerSetAppearance(f->m_composite, f->m_appearance, &scale);
    const float h = hi.z - lo.z;
    if (height)
        *height = h;
    const float own = ModelGetScale(f->m_model);
    // Dividing by the figure's own scale gives the height at scale 1. With h 80, own 0.8, low 0.9
    // and high 1.1 the range is 90 to 110.
    if (own > 0)
        range[0] = low * h / own, range[1] = high * h / own;
}

HModel UiChModelGetModel(HUiChModel figure) {
    const Figure* f = Get(figure);
    return f ? f->m_model : nullptr;
}

// The three result pointers are written without a test, so they must be valid even for a figure
// that does not resolve.
void UiChModelGetSequence(HUiChModel figure, uint32_t* index, float* duration, float* time) {
    const Figure* f = Get(figure);
    *index = f ? f->m_index : 0;
    *duration = f ? f->m_duration : 0;
    *time = f ? f->m_time : 0;
}

float UiChModelGetOpacity(HUiChModel figure) {
    const Figure* f = Get(figure);
    return f ? f->m_opacity : 0;
}

unsigned UiChModelGetWorn(HUiChModel figure, uint32_t* ids, unsigned max) {
    const Figure*            f = Get(figure);
    const CICompositePlayer* p = f && f->m_composite ? CpsPlayerFromHandle(f->m_composite) : nullptr;
    unsigned                 n = 0;
    if (p)
        for (const CpsComponent& c : p->m_componentItem)
            if (c.m_id && n < max)
                ids[n++] = c.m_id;
    return n;
}
