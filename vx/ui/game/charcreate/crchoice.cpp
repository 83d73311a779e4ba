// Character creation's choice pages: the play style (before the creation
// frame exists), the campaign, the profession and the sex.  Each is a card
// select of pictures with captions; a card picked stores the choice, a
// double click on it also confirms the page.
#include "vx/ui/game/charcreate/crframe.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/text/text.h"
#include "vx/const/constmission.h"
#include "vx/const/programmer/constchar.h"
#include "vx/ui/char/uichmodel.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/charcreate/crbutton.h"
#include "vx/ui/game/charcreate/crcontext.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uicardselect.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

namespace {

// Four pages offer picture cards in a child card select, and CardPage holds what they share. A
// pick reaches OnNotify, where CardChoice filters it. The campaign, profession and sex pages then
// pass it to the CrContext given at creation, and a flagged pick also notifies the parent through
// Confirm. The play style page has no context and only notifies. The profession and sex pages also
// subscribe to context messages and bring their cards, texts or figures up to date. The sex page
// draws its figures into textures before each frame and lists itself for the statistics lookup.
constexpr uint32_t CLICK_SOUND = 175328;
constexpr int32_t  PAGE_CARDS = 0;

constexpr UiCardSelectParams PLAY_STYLE_CARDS = {0.6f, 0.6f, -0.2f, 0, 1.0f, 4};
constexpr uint32_t PLAY_STYLE_ART[2] = {164471, 164473};
constexpr TextId   PLAY_STYLE_TEXTS[2] = {380, 382};
constexpr TextId   PLAY_STYLE_TITLE = 379;
constexpr int32_t  PLAY_STYLE_CARDS_FONT = 9;
constexpr float    PLAY_STYLE_BAR = 64;

constexpr UiCardSelectParams CHAPTER_CARDS = {0.5f, 0.5f, 0, 0.5f, 1.0f, 5};
constexpr uint32_t CHAPTER_ART[CR_CAMPAIGNS] = {164429, 164431, 205456};
// Campaigns count from 1 and cards from 0, so campaign 3 is card 2 and uses CHAPTER_ART[2].
constexpr uint32_t CHAPTER_DEFAULT = 3;

constexpr float    PROFESSION_CARD_WIDTH = 0.3329622f, PROFESSION_CARD_HEIGHT = 1.3f, PROFESSION_BOW = 0.988989f;
// Professions count from 1, so entry 0 here and in PROFESSION_TEXTS is a filler that keeps the
// arrays indexable by profession number.
constexpr uint32_t PROFESSION_ART[CR_PROFESSIONS] = {0,      164455, 164451, 164447, 164449, 164445,
                                                     164443, 164441, 164453, 205464, 205462};
constexpr TextId   PROFESSION_TEXTS[CR_PROFESSIONS] = {0, 425, 428, 429, 430, 431, 432, 426, 427, 31546, 31547};
// Only part of each picture is shown, from its origin to about 90% of one axis and 88% of the
// other.
constexpr float    PROFESSION_UV[4] = {0, 0, 0.8984375f, 0.8769531f};
constexpr int32_t  PROFESSION_NAME_FONT = 8;
constexpr float    PROFESSION_TEXT_Y = 68;
// Text languages whose descriptions do not name the profession themselves.
constexpr uint32_t PROFESSION_NAMED_LANGUAGES[] = {1, 6, 7, 8};

constexpr UiCardSelectParams SEX_CARDS = {0.4f, 0.8f, -0.2f, 0, 1.0f, 4};
constexpr uint32_t SEX_ART[CR_SEXES] = {164467, 164465};
constexpr TextId   SEX_TEXTS[CR_SEXES] = {421, 420};
constexpr uint32_t CAPS_RENDER_TARGETS = 0x80000;
// The target is twice as tall as wide, the same 1:2 shape as the projection in Render. Changing
// one without the other would stretch the figures.
constexpr uint32_t SEX_TARGET_WIDTH = 256, SEX_TARGET_HEIGHT = 512;
constexpr uint32_t SEX_ATTACH_HEAD = 36543;
constexpr float    SEX_EYE_Y = 67.06707f, SEX_EYE_Z = 1.401402f, SEX_TARGET_Z = 0.700701f;
constexpr float    SEX_DISTANCE = 1000, SEX_HALF_ANGLE = 0.1563035f;

void PlayUiSound(uint32_t fileId) {
    wchar_t sound[3];
    FileIdToPath(fileId, sound);
    UiPlaySound(sound, 0);
}

// The page's card select as its child `code`, filling the page.
FrameId MakeCards(FrameId page, int32_t code, const UiCardSelectParams& params) {
    // Removing the old control first lets a page rebuild its cards under the same child code.
    if (const FrameId old = FrameGetChild(page, code))
        FrameDestroy(old);
    // The control receives the address of the caller's parameters. ProfessionPage::Build passes a
    // local, so that address is good only while the call lasts.
    return FrameCreate(page, 0, code, UiCardSelectProc, (uintptr_t)&params, L"Cards");
}

// Card `index` showing the material (the control keeps its own reference)
// with a caption.
void AddCard(FrameId cards, uint32_t index, HGrMaterial material, const float uv[4], const wchar_t* caption,
             bool vertical) {
    // The add message carries no index, but the caption message does. Callers therefore add cards
    // in index order starting at 0, or captions would land on the wrong cards.
    const UiCardSelectAdd add = {1, material, uv[0], uv[1], uv[2], uv[3]};
    FrameSendMsg(cards, UI_CARDSEL_MSG_ADD, &add, nullptr);
    const UiCardSelectCaption c = {index, vertical ? UI_CARDSEL_CAPTION_VERTICAL : 0u, 0, caption};
    FrameSendMsg(cards, UI_CARDSEL_MSG_SET_CAPTION, &c, nullptr);
}

void AddPictureCard(FrameId cards, uint32_t index, uint32_t fileId, const float uv[4], const wchar_t* caption,
                    bool vertical) {
    HGrMaterial material = UiArtFileMaterial(fileId);
    AddCard(cards, index, material, uv, caption, vertical);
    // The handle opened above belongs to this function and is closed once the card has been added.
    HandleCloseSafe(material);
}

constexpr float WHOLE_UV[4] = {0, 0, 1, 1};

void SelectCard(FrameId cards, uint32_t index) { FrameSendMsg(cards, UI_CARDSEL_MSG_SELECT, &index, nullptr); }

uint32_t SelectedCard(FrameId cards) {
    // If the message leaves the reply alone, the result is 0xFFFFFFFF, which fails the range test
    // in PlayStylePage::Chosen.
    uint32_t selected = (uint32_t)-1;
    FrameSendMsg(cards, UI_CARDSEL_MSG_GET_SELECTED, nullptr, &selected);
    return selected;
}

// The card select's choice when the notification is one.
const UiCardSelectNotify* CardChoice(const FrameMsgNotify* n, int32_t code) {
    // Both the child code and the notification kind must match, since a page may also hear from
    // other children, such as the Back and Next buttons.
    if (!n || n->controlId != code || n->notifyId != UI_CARDSEL_NOTIFY_SELECT)
        return nullptr;
    return (const UiCardSelectNotify*)n->notifyData;
}

// The pages share their showing and their size with the card select.
class CardPage : public UiCtlBase {
public:
    // Shown again, the cards fly in again.
    void OnShow(uintptr_t show) override {
        if (show == 1)
            if (const FrameId cards = Cards())
                FrameSendMsg(cards, UI_CARDSEL_MSG_FLY_IN, nullptr, nullptr);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout)
            if (const FrameId cards = Cards())
                FrameSetRect(cards, Vec2{0, 0}, Vec2{layout->width, layout->height});
    }

protected:
    explicit CardPage(int32_t code) : m_cardsCode(code) {}
    // A control being destroyed can still be found under its code, so it is reported as 0, the
    // same as no control at all.
    FrameId Cards() const {
        const FrameId cards = FrameGetChild(frameId, m_cardsCode);
        return cards && !FrameIsDestroying(cards) ? cards : 0;
    }
    // Fresh cards, placed over the page by its next layout.
    FrameId NewCards(const UiCardSelectParams& params) {
        const FrameId cards = MakeCards(frameId, m_cardsCode, params);
        FrameInvalidateLayout(frameId);
        return cards;
    }
    // The value sent depends on the page: the campaign from 1, the profession number, or the sex
    // from 0.
    void Confirm(uint32_t choice) { FrameNotify(frameId, CR_PAGE_NOTIFY_CHOSEN, choice, 0); }

    int32_t m_cardsCode;
};

// ---- the play style ----

class PlayStylePage : public CardPage {
public:
    PlayStylePage() : CardPage(CR_PLAY_STYLE_CHILD_CARDS) {}
    // This page reads nothing from its create message, so unlike the other three it works without
    // a creation context.
    void OnCreate(const FrameMsgCreate*) override {
        FrameCreate(frameId, 0x22000, CR_PLAY_STYLE_CHILD_BACK, CrBtnPrevProc, 0, L"Back");
        FrameCreate(frameId, 0x24000, CR_PLAY_STYLE_CHILD_NEXT, CrBtnNextProc, 0, L"Next");
        if (const FrameId title = FrameCreate(frameId, 0x24000, CR_PLAY_STYLE_CHILD_TITLE, UiCtlTitleTextProc, 0,
                                              L"Title")) {
            CtlTextSetCodedText(title, TextEncode(PLAY_STYLE_TITLE));
            FrameSetDepthLayer(title, 1);
        }
        if (const FrameId cards = MakeCards(frameId, CR_PLAY_STYLE_CHILD_CARDS, PLAY_STYLE_CARDS)) {
            FrameSetDepthLayer(cards, -1);
            FrameSetTextStyle(cards, PLAY_STYLE_CARDS_FONT);
            for (uint32_t card = 0; card < 2; ++card)
                AddPictureCard(cards, card, PLAY_STYLE_ART[card], WHOLE_UV, TextEncode(PLAY_STYLE_TEXTS[card]), false);
            // Selecting the first card at once gives Next something to report even if the user
            // never touches the cards.
            SelectCard(cards, 0);
        }
        // The form comes last because the children it places must already exist.
        FrameApplyForm(frameId, L"CharCreate-PvpPvm");
    }
    // The form places the buttons and the title; the cards take the rest.
    void OnLayout(const FrameMsgLayout*) override {}
    void OnShow(uintptr_t show) override {
        // Back disables the page before leaving it, so showing it again has to enable it or it
        // would stay dead.
        if (show == 1)
            FrameEnable(frameId, 1);
        CardPage::OnShow(show);
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        if (p && (p->layerFlags & 1))
            UiArtAdd(frameId, FrameRectF{0, 0, p->width, PLAY_STYLE_BAR}, UI_ART_PAGE_BANNER, Coord2u{256, 64},
                     UI_ART_TEX_OP, 0, 0, nullptr);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        // A card notification ends here, so it is never tested as a button click. An unflagged
        // pick is not stored by the page; the card select holds it until Next asks through
        // SelectedCard.
        if (const UiCardSelectNotify* choice = CardChoice(n, CR_PLAY_STYLE_CHILD_CARDS)) {
            if (choice->flag)
                Chosen(choice->index);
            return;
        }
        if (!n || n->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        if (n->controlId == CR_PLAY_STYLE_CHILD_NEXT) {
            PlayUiSound(CLICK_SOUND);
            Chosen(SelectedCard(Cards()));
        } else if (n->controlId == CR_PLAY_STYLE_CHILD_BACK) {
            // The page is disabled before the parent hears of Back, so it takes no more input
            // while the parent acts. Nothing after the notification touches the page.
            FrameEnable(frameId, 0);
            FrameNotify(frameId, CR_PLAY_STYLE_NOTIFY_BACK, 0, 0);
            PlayUiSound(CLICK_SOUND);
        }
    }

private:
    void Chosen(uint32_t card) {
        // The range test drops the 0xFFFFFFFF that SelectedCard returns when no card answers.
        if (card < 2)
            FrameNotify(frameId, CR_PLAY_STYLE_NOTIFY_CHOSEN, card, 0);
    }
};

// ---- the campaign ----

class ChapterPage : public CardPage {
public:
    ChapterPage() : CardPage(PAGE_CARDS) {}
    void OnCreate(const FrameMsgCreate* create) override {
        // Without a context the page stays empty, and OnNotify ignores whatever arrives.
        m_context = create ? (CrContext*)create->createParam : nullptr;
        if (!m_context)
            return;
        const FrameId cards = NewCards(CHAPTER_CARDS);
        for (uint32_t chapter = 1; chapter <= CR_CAMPAIGNS; ++chapter)
            AddPictureCard(cards, chapter - 1, CHAPTER_ART[chapter - 1], WHOLE_UV, TextEncode(ConstChapterGetLabel(chapter)), false);
        SelectCard(cards, CHAPTER_DEFAULT - 1);
        // The default is written to the context directly instead of relying on SelectCard to
        // report it. Creating the page thus replaces the campaign the context held before.
        CrContextSetChapter(m_context, CHAPTER_DEFAULT);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        const UiCardSelectNotify* choice = CardChoice(n, PAGE_CARDS);
        // The order of the tests matters: the index may be read only once choice is known not to
        // be null.
        if (!choice || !m_context || !ALWAYS_TEXT(choice->index < CR_CAMPAIGNS, "chapter"))
            return;
        // Cards count from 0 and campaigns from 1, so card 0 stores campaign 1 and card 2 stores
        // campaign 3.
        CrContextSetChapter(m_context, choice->index + 1);
        if (choice->flag)
            Confirm(choice->index + 1);
    }

private:
    CrContext* m_context = nullptr;
};

// ---- the profession ----

class ProfessionPage : public CardPage {
public:
    ProfessionPage() : CardPage(PAGE_CARDS) {}
    void OnCreate(const FrameMsgCreate* create) override {
        m_context = create ? (CrContext*)create->createParam : nullptr;
        if (!m_context)
            return;
        if (const FrameId text = FrameCreate(frameId, 0x24100, CR_PROFESSION_CHILD_DESCRIPTION, CtlTextProc, 0,
                                             L"Description"))
            FrameAddClass(text, UiCtlTipProc, 0);
        if (const FrameId name = FrameCreate(frameId, 0x24000, CR_PROFESSION_CHILD_NAME, CtlTextProc, 0, L"Name")) {
            FrameSetTextStyle(name, PROFESSION_NAME_FONT);
            FrameAddClass(name, UiCtlTipProc, 0);
        }
        // Build and the two calls after it come once the text children exist, because ShowTexts
        // and ShowName find those children by code.
        Build();
        ShowTexts();
        ShowName(TextGetLanguage());
        // Subscribing comes last and is skipped without a context, so these messages reach OnUiMsg
        // only when m_context is set and the cards are built.
        UiMsgSubscribe<UI_MSG_CR_CHAPTER_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_CR_PROFESSION_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_CR_SEX_CHANGED>(frameId);
        FrameMsgSubscribe(frameId, FRAME_MSG_FONT_SET);
    }
    // A campaign change rebuilds the cards, a profession change renews the texts, and a sex change
    // does both. After a profession change the matching card is selected only if it is not
    // selected already, so a pick the context accepted is left alone.
    int32_t OnUiMsg(uint32_t msgId, const void*, void*, bool*) override {
        if (msgId == UI_MSG_CR_CHAPTER_CHANGED || msgId == UI_MSG_CR_SEX_CHANGED)
            Build();
        if (msgId == UI_MSG_CR_SEX_CHANGED || msgId == UI_MSG_CR_PROFESSION_CHANGED)
            ShowTexts();
        // The server's profession may differ from the card picked (a
        // profession of another campaign gives way to the first).
        if (msgId == UI_MSG_CR_PROFESSION_CHANGED)
            for (uint32_t i = 0; i < m_offered.Count(); ++i)
                if (m_offered[i] == CrContextGetProfession(m_context) && i != SelectedCard(Cards()))
                    SelectCard(Cards(), i);
        return 0;
    }
    void OnFontSet(const FrameMsgFontSet* fontSet) override {
        if (fontSet)
            ShowName(fontSet->fontSet);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        // The base sizes the cards and accepts a null layout, so the null test can follow it.
        CardPage::OnLayout(layout);
        if (!layout)
            return;
        // This is the height left for the description. A visible name takes its own height off; a
        // hidden one takes nothing.
        float top = layout->height;
        if (const FrameId name = FrameGetChild(frameId, CR_PROFESSION_CHILD_NAME); name && FrameIsShown(name)) {
            // The name is measured within half the page's width, centred and set against the edge
            // at y = height. On an 800 by 600 page, a name measuring 200 by 30 goes to (300, 570)
            // and leaves 570 for the description.
            const Vec2 size = FrameMeasure(name, Vec2{layout->width / 2, layout->height});
            FrameSetRect(name, Vec2{(layout->width - size.x) / 2, layout->height - size.y}, size);
            top -= size.y;
        }
        if (const FrameId text = FrameGetChild(frameId, CR_PROFESSION_CHILD_DESCRIPTION)) {
            const Vec2 size = FrameMeasure(text, Vec2{layout->width / 2, top});
            FrameSetRect(text, Vec2{(layout->width - size.x) / 2, PROFESSION_TEXT_Y}, size);
        }
    }
    void OnNotify(const FrameMsgNotify* n) override {
        const UiCardSelectNotify* choice = CardChoice(n, PAGE_CARDS);
        if (!choice || !m_context || !ALWAYS_TEXT(choice->index < m_offered.Count(), "index < m_count"))
            return;
        // The card index counts offered professions only and is not a profession number. With 1, 2
        // and 5 offered, card 2 means profession 5.
        const uint32_t profession = m_offered[choice->index];
        // This is a request, so the context may settle on another profession, and OnUiMsg then
        // moves the selection. A flagged pick still confirms the profession that was picked,
        // without waiting for that message.
        CrContextRequestProfession(m_context, profession);
        if (choice->flag)
            Confirm(profession);
    }

private:
    // The offered professions in order; the context's own is chosen (the
    // first offered card when it is not among them).
    void Build() {
        const uint32_t chapter = CrContextGetChapter(m_context);
        const UiCardSelectParams params = {PROFESSION_CARD_WIDTH, PROFESSION_CARD_HEIGHT, 0, PROFESSION_BOW, 1.0f,
                                           chapter == 1 ? 8u : 10u};
        const FrameId cards = NewCards(params);
        // The list is emptied together with the old cards, because its positions must match the
        // new ones.
        m_offered.Clear();
        uint32_t selected = 0;
        for (uint32_t p = 1; p < CR_PROFESSIONS; ++p) {
            if (!CrContextIsProfessionOffered(m_context, p))
                continue;
            // The count is read before this profession is added, so it equals the index its card
            // will get. With 1, 2, 7 and 8 offered and 7 current, selected becomes 2.
            if (p == CrContextGetProfession(m_context))
                selected = m_offered.Count();
            AddPictureCard(cards, m_offered.Count(), PROFESSION_ART[p], PROFESSION_UV, TextEncode(ConstCharGetProfessionName(p)), true);
            m_offered.Add(p);
        }
        // With no profession offered there is no card to select.
        if (m_offered.Count())
            SelectCard(cards, selected);
    }
    void ShowTexts() {
        uint32_t p = CrContextGetProfession(m_context);
        // Anything outside 1 to CR_PROFESSIONS - 1 shows the texts of profession 1. Only the
        // display falls back; the context is not changed.
        if (p < 1 || p >= CR_PROFESSIONS)
            p = 1;
        const TextId name = ConstCharGetProfessionName(p);
        if (const FrameId child = FrameGetChild(frameId, CR_PROFESSION_CHILD_NAME))
            CtlTextSetCodedText(child, TextEncode(name));
        if (const FrameId child = FrameGetChild(frameId, CR_PROFESSION_CHILD_DESCRIPTION))
            CtlTextSetCodedText(child,
                                TextEncodeParams(PROFESSION_TEXTS[p], TEXT_PARAM_CODED1, TextEncode(name), 0));
        // New texts can measure differently, and OnLayout sizes both children from their
        // measurements.
        FrameInvalidateLayout(frameId);
    }
    // The name is shown only for the listed languages. Hiding it changes the room OnLayout gives
    // the description, so a new layout is requested.
    void ShowName(uint32_t language) {
        bool shown = false;
        for (uint32_t l : PROFESSION_NAMED_LANGUAGES)
            shown = shown || l == language;
        FrameShow(FrameGetChild(frameId, CR_PROFESSION_CHILD_NAME), shown ? 1 : 0);
        FrameInvalidateLayout(frameId);
    }

    CrContext*       m_context = nullptr;
    // Entry i is the profession on card i. Build refills the list and the cards together, and
    // OnNotify and OnUiMsg depend on that match.
    TArray<uint32_t> m_offered;
};

// ---- the sex ----

// The two figures are drawn into render targets of their own when the
// device has them; else the cards show the sexes' pictures.
class SexPage : public CardPage {
public:
    SexPage() : CardPage(PAGE_CARDS) {}
    void OnCreate(const FrameMsgCreate* create) override;
    void OnDestroy() override;
    // Refresh reads the campaign, colour and look from the context again, so the message's own
    // payload is not needed.
    int32_t OnUiMsg(uint32_t msgId, const void*, void*, bool*) override {
        if (msgId == UI_MSG_CR_PROFESSION_CHANGED)
            Refresh();
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        const UiCardSelectNotify* choice = CardChoice(n, PAGE_CARDS);
        if (!choice || !m_context || !ALWAYS_TEXT(choice->index < CR_SEXES, "index < SEXES"))
            return;
        // The card index is the sex itself, so no conversion is needed here.
        CrContextSetSex(m_context, choice->index);
        if (choice->flag)
            Confirm(choice->index);
    }
    void OnPreRender(const void* payload) override;
    void GetStats(CrSexPageStats* out) const { *out = m_stats; }

private:
    void MakeTargets();
    void ReleaseTargets();
    void Refresh();
    void Render(uint32_t sex, float elapsed);

    CrContext*       m_context = nullptr;
    // The targets and their materials are owned by the page and are either all set or all null
    // once MakeTargets returns.
    HGrTexture       m_targets[CR_SEXES] = {};
    HGrMaterial      m_targetMaterials[CR_SEXES] = {};
    HGrModel         m_backdrops[CR_SEXES] = {};
    HUiChModel       m_figures[CR_SEXES] = {};
    // This list and m_attach are working space that Render clears and refills for each figure, so
    // their contents mean nothing between calls.
    TArray<HGrModel> m_models;
    TArray<GrVec3>   m_attach;
    // The device's reset count when the targets were last tried. A different count tells
    // OnPreRender that they must be made again.
    uint32_t         m_resets = 0;
    // Not only statistics: its previews flag decides which material the cards get and whether
    // OnPreRender draws.
    CrSexPageStats   m_stats = {};
};

// These pointers are not owned. A page adds itself in OnCreate and must take itself out in
// OnDestroy, or CrSexPageGetStats would read a dead page.
TArray<SexPage*> s_sexPages;

void SexPage::OnCreate(const FrameMsgCreate* create) {
    m_context = create ? (CrContext*)create->createParam : nullptr;
    if (!m_context)
        return;
    s_sexPages.Add(this);
    // The targets come before the cards because previews and the target materials decide what each
    // card shows.
    MakeTargets();
    HGrMaterial pictures[CR_SEXES] = {};
    for (uint32_t s = 0; s < CR_SEXES; ++s) {
        // The pictures are loaded even when targets exist, since they also serve as the backdrops
        // behind the figures.
        pictures[s] = UiArtFileMaterial(SEX_ART[s]);
        // The quad runs from -1 to 1 on both axes, so it fills the target when Render draws it
        // with identity view and projection.
        if (pictures[s])
            m_backdrops[s] = GrBuildQuadModel(-1, -1, 1, 1, 0, GR_BUILD_TEXCOORD_UNIT, pictures[s]);
        m_figures[s] = UiChModelCreate();
    }
    const FrameId cards = NewCards(SEX_CARDS);
    for (uint32_t s = 0; s < CR_SEXES; ++s)
        AddCard(cards, s, m_stats.previews ? m_targetMaterials[s] : pictures[s], WHOLE_UV, TextEncode(SEX_TEXTS[s]), false);
    for (HGrMaterial& m : pictures)
        HandleCloseSafe(m);
    SelectCard(cards, CrContextGetSex(m_context) < CR_SEXES ? CrContextGetSex(m_context) : 0);
    // Refresh needs both the figures and the cards, so it follows their creation.
    Refresh();
    FrameMsgSubscribe(frameId, FRAME_MSG_PRE_RENDER);
    UiMsgSubscribe<UI_MSG_CR_PROFESSION_CHANGED>(frameId);
}

void SexPage::OnDestroy() {
    for (uint32_t i = 0; i < s_sexPages.Count(); ++i)
        if (s_sexPages[i] == this) {
            s_sexPages.RemoveAt(i);
            break;
        }
    ReleaseTargets();
    for (uint32_t s = 0; s < CR_SEXES; ++s) {
        HandleCloseSafe(m_backdrops[s]);
        HandleCloseSafe(m_figures[s]);
        m_backdrops[s] = nullptr;
        m_figures[s] = nullptr;
    }
}

// Both targets or none: a card without its target would show nothing.
void SexPage::MakeTargets() {
    // Releasing first lets this run again after a device reset without leaking the old handles,
    // and it clears previews for the early returns below.
    ReleaseTargets();
    // The count is recorded before anything can fail. A failed attempt is therefore not repeated
    // every frame, only after another reset.
    m_resets = GrDeviceGetResetCount(nullptr);
    if (!(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & CAPS_RENDER_TARGETS))
        return;
    bool made = true;
    for (uint32_t s = 0; s < CR_SEXES && made; ++s) {
        m_targets[s] = GrTextureCreateRenderTarget(Coord2u{SEX_TARGET_WIDTH, SEX_TARGET_HEIGHT}, true);
        m_targetMaterials[s] = UiArtMaterial(m_targets[s]);
        made = m_targets[s] && m_targetMaterials[s];
    }
    if (!made) {
        LogMsg(LOG_WARNING, "CharCreate: sex preview targets could not be made; the cards show pictures");
        // The loop stops at the first failure, so one target may already exist; releasing clears
        // it too.
        ReleaseTargets();
        return;
    }
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    m_stats.previews = true;
    ++m_stats.targetBuilds;
}

void SexPage::ReleaseTargets() {
    for (uint32_t s = 0; s < CR_SEXES; ++s) {
        HandleCloseSafe(m_targetMaterials[s]);
        HandleCloseSafe(m_targets[s]);
        // Clearing the handles lets this run repeatedly, as it does from both MakeTargets and
        // OnDestroy.
        m_targetMaterials[s] = nullptr;
        m_targets[s] = nullptr;
    }
    m_stats.previews = false;
}

// Each figure wears its sex's look of the current campaign and profession
// and the campaign's starter outfit in the head slot's colour.
void SexPage::Refresh() {
    uint32_t chapter = CrContextGetChapter(m_context);
    // A context with no campaign yet dresses the figures as campaign 1; the context keeps its 0.
    if (!chapter)
        chapter = 1;
    const uint32_t dye = CrContextGetSlotColor(m_context, 0);
    for (uint32_t s = 0; s < CR_SEXES; ++s) {
        if (m_figures[s]) {
            // The look is asked for each sex, not just the chosen one, since both cards are on
            // view together.
            UiChModelSetAppearance(m_figures[s], CrContextGetWordFor(m_context, s));
            UiChModelDressStarter(m_figures[s], chapter, dye);
        }
        // Each card is enabled even when its figure could not be made, because a card showing a
        // picture can still be picked.
        FrameSendMsg(Cards(), UI_CARDSEL_MSG_ENABLE, &s, nullptr);
    }
    ++m_stats.refreshes;
}

void SexPage::OnPreRender(const void* payload) {
    // With no targets there is nothing to draw into, but a reset since the last attempt lets the
    // code go on and try again.
    if (!m_stats.previews && GrDeviceGetResetCount(nullptr) == m_resets)
        return;
    // A hidden page leaves m_resets as it is, so a reset that happens meanwhile is still noticed
    // once the page is visible.
    if (!FrameIsVisible(frameId))
        return;
    if (GrDeviceGetResetCount(nullptr) != m_resets) {
        MakeTargets();
        if (!m_stats.previews)
            return;
        for (uint32_t s = 0; s < CR_SEXES; ++s) {
            // The cards were given materials of the old targets, so each must be handed its
            // replacement.
            const UiCardSelectMaterial m = {s, m_targetMaterials[s]};
            FrameSendMsg(Cards(), UI_CARDSEL_MSG_SET_MATERIAL, &m, nullptr);
        }
    }
    float elapsed = payload ? *(const float*)payload : 0;
    // The negated comparison catches NaN as well as negative times, and isfinite catches infinity.
    // All of them become 0, so the figure is not moved by a bad step.
    if (!(elapsed >= 0) || !isfinite(elapsed))
        elapsed = 0;
    for (uint32_t s = 0; s < CR_SEXES; ++s)
        Render(s, elapsed);
}

// The figure from in front of its head, twice as tall as wide, before its
// picture.
void SexPage::Render(uint32_t s, float elapsed) {
    HUiChModel figure = m_figures[s];
    // This return comes before the pushes below, so each push is matched by a pop at the end.
    if (!figure || !m_targets[s])
        return;
    m_attach.Clear();
    UiChModelGetAttachPoints(figure, SEX_ATTACH_HEAD, &m_attach, nullptr);
    // Up is -z here, as the look-at vector shows, so a figure without the attach point is viewed
    // as if its head were 60 units up.
    const GrVec3 at = m_attach.Count() ? m_attach[0] : GrVec3{0, 0, -60};
    // With the head at (0, 0, -60), the eye is near (0, 67.07, -58.60) and the target near (0, 0,
    // -59.30). The camera thus sits slightly below its target and looks slightly upward.
    const GrVec3 eye = {at.x, at.y + SEX_EYE_Y, at.z + SEX_EYE_Z};
    const GrVec3 target = {at.x, at.y, at.z + SEX_TARGET_Z};
    // This is half the width: 1000 * tan(0.1563) is about 157.6. The projection is then about 315
    // wide and 630 tall, the same shape as the target.
    const float  h = SEX_DISTANCE * tanf(SEX_HALF_ANGLE);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, -h, -h * 2, h, h * 2, SEX_DISTANCE);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, {0, 0, -1});
    m_models.Clear();
    UiChModelUpdate(figure, elapsed, &m_models);
    // The transforms must be captured while the figure's camera is still set, because the backdrop
    // step below overwrites the view and projection before anything is drawn.
    if (m_models.Count())
        GrModelCaptureTransforms(m_models.Count(), m_models.Ptr());
    if (m_backdrops[s]) {
        // The backdrop ignores the figure's camera. Under identity transforms its quad covers the
        // whole target, and the translation puts it at depth 0.999.
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, 0, 0, 0.999f);
        GrModelSetTransform(m_backdrops[s], 0);
        GrModelCaptureTransform(m_backdrops[s]);
    }
    const uint32_t black = 0;
    // Flushing before the switch finishes earlier drawing on the target it was meant for. The
    // flush after the models does the same for this texture before the null target is set again.
    GrDeviceFlush(nullptr);
    GrDeviceSetRenderTarget(nullptr, m_targets[s], true);
    GrDeviceClear(nullptr, 3, &black);
    // The picture's material tests no depth: it goes first, in a call of its own.
    if (m_backdrops[s])
        GrDeviceRenderModels(nullptr, 1, &m_backdrops[s], 0);
    if (m_models.Count())
        GrDeviceRenderModels(nullptr, m_models.Count(), m_models.Ptr(), 0);
    GrDeviceFlush(nullptr);
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    GrDeviceFlush(nullptr);
    // The pops run in the reverse order of the pushes and give the caller back its own transforms.
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    ++m_stats.rendered;
}

}  // namespace

// This procedure needs no create parameter, while the three after it expect a CrContext pointer
// there.
int32_t CrPlayStyleProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<PlayStylePage>(hdr, payload, reply);
}

int32_t CrChapterPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ChapterPage>(hdr, payload, reply);
}

int32_t CrProfessionPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ProfessionPage>(hdr, payload, reply);
}

int32_t CrSexPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<SexPage>(hdr, payload, reply);
}

// The lookup goes by frame id. It returns false and leaves stats untouched when no listed page has
// that frame, which includes a sex page created without a context.
bool CrSexPageGetStats(FrameId frameId, CrSexPageStats* stats) {
    for (SexPage* page : s_sexPages)
        if (page->frameId == frameId) {
            page->GetStats(stats);
            return true;
        }
    return false;
}
