// The stylist: choices of the current character's looks on picker strips
// and a live preview, their cost in makeovers, and the one request (83)
// that asks the server for the new appearance word.
#include "vx/ui/game/gmhairstyle.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/account/acctcliapi.h"
#include "vx/char/chardata.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chclilinks.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/programmer/constchar.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/mission/mscli.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/game/gmdoll.h"
#include "vx/ui/game/gmmercenaryroster.h"
#include "vx/ui/game/gmsocialdlg.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uiscreen.h"
#include "vx/uimsg/uimsg.h"

#include <algorithm>

namespace gmhairstyle {

constexpr uint32_t CHILD_STYLE = 0x300, BUTTON_STYLE = 0x20000, CHECK_STYLE = 0x8100, PREVIEW_STYLE = 0x1040;
constexpr uint32_t ASK_STYLE = 0x254000, NOTICE_STYLE = 0x88000;
constexpr TextId   TEXT_GENDER = 84439, TEXT_HELM = 84440, TEXT_APPLY = 87740, TEXT_CANCEL = 24, TEXT_RANDOM = 34;
constexpr TextId   TEXT_FACE = 84436, TEXT_STYLE = 84434, TEXT_COLOR = 84435, TEXT_SCALE = 84438, TEXT_SKIN = 84437;
constexpr TextId   TEXT_INFO = 87540, TEXT_INFO_NONE = 87739, TEXT_COST = 87541, TEXT_COST_SEX = 87542;
constexpr TextId   TEXT_ASK = 87543, TEXT_ASK_SEX = 87544, TEXT_NONE_LEFT = 87741, TEXT_YES = 25, TEXT_NO = 26,
                   TEXT_OK = 23;
constexpr uint32_t PREVIEW_COLOR = 0xFF808080;
constexpr uint32_t PREVIEW_VIEW = 3, PREVIEW_FOCUS = 3;
constexpr float    FADE_SECONDS = 0.5f;
constexpr uint32_t DISPLAY_COSTUME_A = 0x20, DISPLAY_COSTUME_B = 0x80;
constexpr uint32_t SLOT_COSTUME_A = 7, SLOT_COSTUME_B = 8;
constexpr uint32_t HEADGEAR_TYPES[] = {45, 16};  // shown empty unless the helm is asked for
constexpr unsigned CHAPTERS = 3;
constexpr uint32_t ICON_STYLE = 0x300;
constexpr uint32_t ICON_SIZE = 84;

// The four indexed choices, their appearance kinds and the room the word
// gives each.
enum Choice : unsigned { FACE, STYLE, COLOR, SKIN, CHOICES };
// KIND, ROOM and PICKER here and previewMsg in Window::Set are indexed by Choice, so a new or
// moved choice has to change in the same place in each table.
constexpr unsigned KIND[CHOICES] = {CHAR_APPEARANCE_FACE_TYPE, CHAR_APPEARANCE_HAIR_STYLE, CHAR_APPEARANCE_HAIR_COLOR,
                                    CHAR_APPEARANCE_SKIN_COLOR};
// A choice must be below its room to go into the word: a hair style up to 63, the other three up
// to 31.
constexpr uint32_t ROOM[CHOICES] = {32, 64, 32, 32};
constexpr int32_t  PICKER[CHOICES] = {GM_HAIR_CHILD_FACE_PICKER, GM_HAIR_CHILD_STYLE_PICKER,
                                      GM_HAIR_CHILD_COLOR_PICKER, GM_HAIR_CHILD_SKIN_PICKER};
constexpr unsigned SLOT_SIZE = 5;

// The looks chosen, as the window and the preview keep them.
struct Look {
    uint32_t choice[CHOICES];
    // A position on the slider, not the value in the word: GmHairSizePosition turns the stored
    // value into it and GmHairSizeStored turns it back.
    uint32_t size;  // the slider's position
    bool     sexChange;
};

// Works on a copy, so the caller must take the returned word.
uint32_t Replace(uint32_t word, unsigned slot, uint32_t value) { return CharDataAppearanceReplace(word, slot, value); }

// The new appearance word: the current one with the choices that fit the
// word, the stored size and, with a change of sex, the other sex.
uint32_t LookWord(uint32_t current, const Look& look) {
    uint32_t word = current;
    // An index that does not fit is left out, so the word keeps the character's present value for
    // that kind.
    for (unsigned c = 0; c < CHOICES; ++c)
        if (look.choice[c] < ROOM[c])
            word = Replace(word, KIND[c], look.choice[c]);
    word = Replace(word, SLOT_SIZE, GmHairSizeStored(look.size));
    // Exclusive or with the encoded value 1 flips the sex whichever it was: 0 becomes 1 and 1
    // becomes 0.
    if (look.sexChange)
        word ^= CharDataAppearanceEncode(CHAR_APPEARANCE_SEX, 1);
    return word;
}

// The current composite's appearance word, through the character client's
// links (as the requests that carry it read it).
uint32_t CurrentWord() { return LinksGet<CharCliLinks>().cpsGetSummary(); }

// ---- The preview ----

enum : uint32_t {
    // The ids must stay one unbroken range from FACE to HELM, because Preview::OnControlMsg tests
    // the two ends and treats what its other cases leave over as HELM.
    PREVIEW_MSG_FACE = 85,
    PREVIEW_MSG_SEX = 86,
    PREVIEW_MSG_COLOR = 87,
    PREVIEW_MSG_STYLE = 88,
    PREVIEW_MSG_SIZE = 89,
    PREVIEW_MSG_SKIN = 90,
    PREVIEW_MSG_HELM = 91,
};

// A doll that keeps its own copy of the word and the looks. The window sends single changes; after
// each one Dress builds the whole word again from the copy, so the messages may come in any order.
class Preview : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        m_current = CurrentWord();
        // Starting from the decoded word makes the first Dress show the character as it is, before
        // the window has sent anything.
        m_look = {{CharCliAppearanceDecode(KIND[FACE], m_current), CharCliAppearanceDecode(KIND[STYLE], m_current),
                   CharCliAppearanceDecode(KIND[COLOR], m_current), CharCliAppearanceDecode(KIND[SKIN], m_current)},
                  GmHairSizePosition(CharCliAppearanceDecode(SLOT_SIZE, m_current)),
                  false};
        FrameSendMsg(id, DOLL_MSG_SET_APPEARANCE, &m_current, nullptr);
        GmDollSetBackgroundArgb(id, PREVIEW_COLOR, true);
        const GmDollInteraction view = {1, 1, PREVIEW_VIEW};
        FrameSendMsg(id, DOLL_MSG_SET_INTERACTION, &view, nullptr);
        GmDollSetZoomTarget(id, PREVIEW_FOCUS, true);
        FrameSetMouseFlags(id, FRAME_MOUSE_BUTTON0 | FRAME_MOUSE_DROP, 0);
        // The doll is dressed from the items worn, so a change of equipment while the window is
        // open has to reach it.
        UiMsgSubscribe<UI_MSG_EQUIPPED_ITEM_ADDED>(id);
        UiMsgSubscribe<UI_MSG_EQUIPPED_ITEM_REMOVED>(id);
        Dress(true);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        // Ids outside the range, and messages without data, stay unanswered. The data is read as a
        // full uint32_t, so a sender has to pass the sex and helm flags as 32-bit values and not
        // as a bool.
        if (msgId < PREVIEW_MSG_FACE || msgId > PREVIEW_MSG_HELM || !payload)
            return 0;
        *answered = true;
        const uint32_t value = *(const uint32_t*)payload;
        switch (msgId) {
        case PREVIEW_MSG_FACE: m_look.choice[FACE] = value; break;
        case PREVIEW_MSG_SEX: m_look.sexChange = value != 0; break;
        case PREVIEW_MSG_COLOR: m_look.choice[COLOR] = value; break;
        case PREVIEW_MSG_STYLE: m_look.choice[STYLE] = value; break;
        case PREVIEW_MSG_SIZE: m_look.size = value; break;
        case PREVIEW_MSG_SKIN: m_look.choice[SKIN] = value; break;
        default: m_helm = value != 0; break;
        }
        // The slider can report many positions in one drag. A full dressing for each would set the
        // doll back to clear again and again, so the size changes without the fade.
        Dress(msgId != PREVIEW_MSG_SIZE);
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void*, void*, bool*) override {
        // The looks stay the same here, so the doll is dressed again without a fade.
        if (msgId == UI_MSG_EQUIPPED_ITEM_ADDED || msgId == UI_MSG_EQUIPPED_ITEM_REMOVED)
            Dress(false);
        return 0;
    }
    void OnTimer(const FrameMsgTimer* timer) override {
        if (timer && timer->code == GM_STYLIST_TWEEN_TIMER)
            GmStylistTweenStep(frameId, &m_fade, timer->elapsed);
    }

private:
    // What the character wears, then the new looks; a full dressing shows
    // the doll again from clear.
    void Dress(bool full) {
        const FrameId  id = frameId;
        const uint32_t shown = CharCliGetEquipDisplayFlags();
        // Without a player inventory the id is 0, each item below is then 0 as well, and the slots
        // visited are emptied.
        const uint32_t inventory = ItemCliHasPlayerInventory() ? ItemCliGetPlayerInventoryId() : 0;
        for (uint32_t slot = 0; slot < GM_DOLL_SLOTS; ++slot) {
            // A costume slot whose display flag is off is passed over: this dressing sends nothing
            // for it.
            if ((slot == SLOT_COSTUME_A && !(shown & DISPLAY_COSTUME_A)) ||
                (slot == SLOT_COSTUME_B && !(shown & DISPLAY_COSTUME_B)))
                continue;
            uint32_t active = 0;
            uint32_t item = inventory ? ItemCliGetEquipped(inventory, slot, &active) : 0;
            // The comparison is by slot, not by the item's own type: whatever is worn in a slot
            // that one of these types uses is taken off the doll while the helm is off.
            for (uint32_t type : HEADGEAR_TYPES)
                if (!m_helm && slot == ItemCliTypeGetEquipSlot(type))
                    item = 0;
            // An item that is equipped but not active counts as an empty slot.
            GmDollSetSlot(id, slot, item && active ? item : 0, 0, false);
        }
        const uint32_t word = LookWord(m_current, m_look);
        FrameSendMsg(id, DOLL_MSG_SET_APPEARANCE, &word, nullptr);
        // The messages above may have ended the frame, so it is tested again before a fade is
        // started on it.
        if (!full || !FrameIsValid(id))
            return;
        // Starting the tween afresh also replaces a fade still running, so quick clicks do not add
        // up. The alpha goes to 0 before the timer starts; otherwise the new look would show in
        // full until the first step.
        m_fade = {FADE_SECONDS, 0, 0, 1};
        const float clear = 0;
        FrameSendMsg(id, DOLL_MSG_SET_ALPHA, &clear, nullptr);
        FrameSetTimer(id, GM_STYLIST_TWEEN_TIMER, GM_STYLIST_TWEEN_STEP);
    }

    uint32_t       m_current = 0;
    Look           m_look = {};
    // Starts off, so headgear stays off the doll until PREVIEW_MSG_HELM asks for it.
    bool           m_helm = false;
    GmStylistTween m_fade = {};
};
int32_t PreviewProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // Preview sits on top of GmDollProc, which is why the class can send doll messages to its own
    // frame.
    return UiCtlInstanceProc<Preview, GmDollProc>(hdr, payload, reply);
}

// ---- A picker ----

class Picker : public UiCtlBase {
public:
    // The strip's icons have their index as item code, and that index is also the value of the
    // picker's kind. The window drives the strip by messages: the kind first, then the largest
    // index, the selection and the word to draw.
    void OnCreate(const FrameMsgCreate*) override { GmPortraitStripCreate(frameId); }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        // The scroll message comes without data, so a null payload reads as 0 instead of being
        // refused.
        const uint32_t value = payload ? *(const uint32_t*)payload : 0;
        switch (msgId) {
        // The kind is just stored and nothing is drawn again, so it has to arrive before the
        // messages that build or draw the icons.
        case GM_HAIR_PICKER_MSG_KIND: m_kind = value; break;
        case GM_HAIR_PICKER_MSG_LARGEST: Rebuild(value); break;
        case GM_HAIR_PICKER_MSG_WORD:
            m_word = value;
            Show();
            break;
        case GM_HAIR_PICKER_MSG_SELECT: Select(value); break;
        case GM_HAIR_PICKER_MSG_SCROLL: Scroll(); break;
        default: return 0;
        }
        *answered = true;
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        uint32_t index = 0;
        // A press does not move the mark by itself. The window gets the index, runs it through
        // Window::Set and sends it back as GM_HAIR_PICKER_MSG_SELECT, so mark and look stay in
        // step.
        if (GmPortraitStripPressed(n, &index) && index < m_icons)
            FrameNotify(frameId, GM_HAIR_PICKER_NOTIFY_CHOSEN, index, 0);
    }

private:
    FrameId List() const { return GmPortraitStripList(frameId); }
    FrameId Icon(uint32_t index) const {
        const FrameId list = List();
        // An index past the icons gives 0. GM_HAIR_PICKER_ICONS_MAX is past them whatever their
        // number, so m_selected uses it for no selection.
        return list && index < m_icons ? CtlFrameListGetItemFrameId(list, (int32_t)index) : 0;
    }
    void Rebuild(uint32_t largest) {
        const FrameId list = List();
        if (!list)
            return;
        // A largest index of 7 makes 8 icons. The comparison comes before the addition, so even
        // 0xFFFFFFFF cannot wrap to a count of 0.
        const uint32_t count = largest < GM_HAIR_PICKER_ICONS_MAX ? largest + 1 : GM_HAIR_PICKER_ICONS_MAX;
        CtlFrameListClear(list);
        // Set to 0 together with the clearing, so that Icon does not look for items that are gone;
        // it grows again as items are added.
        m_icons = 0;
        for (uint32_t i = 0; i < count && FrameIsValid(list); ++i)
            if (CtlFrameListAddItem(list, ICON_STYLE, (int32_t)i, GmMercPortraitProc, i))
                m_icons = i + 1;
        // The new icons carry no mark yet, so the selection is first set to none and Select has
        // just the new one to mark. A selection past the new end is kept but marks nothing until
        // the window sends one that fits.
        const uint32_t selected = m_selected;
        m_selected = GM_HAIR_PICKER_ICONS_MAX;
        Select(selected);
        Show();
    }
    // Each icon: the character with its own index in the picker's kind;
    // the hair colours on a style that shows them.
    void Show() {
        for (uint32_t i = 0; i < m_icons; ++i) {
            // Until a word has come the icons get 0. After that icon 3 of the hair colour picker,
            // for example, shows the window's word with hair colour 3.
            uint32_t word = m_word ? Replace(m_word, m_kind, i) : 0;
            // The adjustment is made on the icon's local copy, so it does not reach the word that
            // the window asks the server for.
            if (word && m_kind == CHAR_APPEARANCE_HAIR_COLOR)
                GmStylistFixAppearance(&word);
            if (const FrameId icon = Icon(i))
                FrameSendMsg(icon, DOLL_MSG_SET_APPEARANCE, &word, nullptr);
        }
    }
    void Select(uint32_t index) {
        const uint32_t off = 0, on = 1;
        // The old mark goes off before the new one goes on. When both are the same icon, the other
        // order would leave it unmarked.
        if (const FrameId old = Icon(m_selected))
            FrameSendMsg(old, GM_MERC_PORTRAIT_MSG_SELECT, &off, nullptr);
        m_selected = index;
        if (const FrameId icon = Icon(index))
            FrameSendMsg(icon, GM_MERC_PORTRAIT_MSG_SELECT, &on, nullptr);
    }
    // The view's position counts down from the first icon's top.
    void Scroll() {
        const FrameId view = FrameGetChild(frameId, GM_MERC_PICKER_CHILD_ICONS);
        if (!view || !Icon(m_selected))
            return;
        FrameRectF first = {}, item = {};
        CtlFrameListGetItemRect(List(), 0, &first);
        CtlFrameListGetItemRect(List(), (int32_t)m_selected, &item);
        // Both rectangles are measured at the same edge, so the icon's height drops out: with the
        // first icon at 500 and the selected one at 332 the view goes to 168.
        CtlViewSetVertScrollPos(view, (int32_t)(first.y1 - item.y1));
    }

    uint32_t m_kind = CHAR_APPEARANCE_FACE_TYPE;
    uint32_t m_word = 0;
    uint32_t m_icons = 0;
    uint32_t m_selected = GM_HAIR_PICKER_ICONS_MAX;
};

// ---- The window ----

class Window : public UiCtlBase {
public:
    // The window holds the looks in m_look and passes each change on to the preview and the
    // picker. Clicks run through OnNotify to one of the setters and then to Cost, which decides
    // whether Apply can be pressed.
    void OnCreate(const FrameMsgCreate*) override;
    void OnNotify(const FrameMsgNotify* n) override;

private:
    FrameId  Child(int32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t Profession() const { return CharCliAppearanceDecode(CHAR_APPEARANCE_PROFESSION, m_current); }
    // A sex of 1 with the change ticked gives 0, without it 1. The table counts and the icons go
    // by this value, not by the sex the character has now.
    uint32_t ShownSex() const { return CharCliAppearanceDecode(CHAR_APPEARANCE_SEX, m_current) ^ (m_look.sexChange ? 1 : 0); }
    uint32_t ShownWord() const {
        // Takes over the sex but not the other choices made, so the icons of one picker do not
        // follow a choice in another.
        return Replace(m_current, CHAR_APPEARANCE_SEX, ShownSex());
    }
    void Largest();
    void Set(unsigned choice, uint32_t value);
    void SetSize(uint32_t position);
    void SexChanged(bool on);
    void Random();
    void Cost();
    void Apply();

    // Read once when the window opens. Cost compares against it and the final request is built on
    // it.
    uint32_t m_current = 0;
    Look     m_look = {};
    // Largest fills this and Set limits against it, so Largest has to run before a choice is set;
    // SexChanged keeps that order.
    uint32_t m_largest[CHOICES] = {};
};

void Window::OnCreate(const FrameMsgCreate*) {
    const FrameId id = frameId;
    m_current = CurrentWord();
    struct Row {
        int32_t        code;
        const wchar_t* name;
        FrameProc      proc;
        uint32_t       style;
        TextId         text;
    };
    const Row rows[] = {
        {GM_HAIR_CHILD_GENDER, L"CheckboxGender", UiCtlCheckBoxProc, CHECK_STYLE, TEXT_GENDER},
        {GM_HAIR_CHILD_HELM, L"CheckboxHelm", UiCtlCheckBoxProc, CHECK_STYLE, TEXT_HELM},
        {GM_HAIR_CHILD_APPLY, L"Apply", UiCtlBtnProc, BUTTON_STYLE, TEXT_APPLY},
        {GM_HAIR_CHILD_CANCEL, L"Cancel", UiCtlBtnProc, BUTTON_STYLE, TEXT_CANCEL},
        {GM_HAIR_CHILD_RANDOM, L"Random", UiCtlBtnProc, BUTTON_STYLE, TEXT_RANDOM},
        {GM_HAIR_CHILD_PREVIEW, L"Preview", PreviewProc, PREVIEW_STYLE, 0},
        {GM_HAIR_CHILD_FACE_LABEL, L"FaceLabel", CtlTextProc, CHILD_STYLE, TEXT_FACE},
        {GM_HAIR_CHILD_STYLE_LABEL, L"StyleLabel", CtlTextProc, CHILD_STYLE, TEXT_STYLE},
        {GM_HAIR_CHILD_COLOR_LABEL, L"ColorLabel", CtlTextProc, CHILD_STYLE, TEXT_COLOR},
        {GM_HAIR_CHILD_SCALE_LABEL, L"ScaleLabel", CtlTextProc, CHILD_STYLE, TEXT_SCALE},
        {GM_HAIR_CHILD_SKIN_LABEL, L"SkinColorLabel", CtlTextProc, CHILD_STYLE, TEXT_SKIN},
        {GM_HAIR_CHILD_INFO, L"InfoText", CtlTextMlProc, CHILD_STYLE, 0},
        {GM_HAIR_CHILD_COST, L"CostText", CtlTextMlProc, CHILD_STYLE | FRAME_STYLE_HIDDEN, 0},
        {GM_HAIR_CHILD_STYLE_PICKER, L"HairStylePicker", GmHairPickerProc, CHILD_STYLE, 0},
        {GM_HAIR_CHILD_COLOR_PICKER, L"HairColorPicker", GmHairPickerProc, CHILD_STYLE, 0},
        {GM_HAIR_CHILD_FACE_PICKER, L"FacePicker", GmHairPickerProc, CHILD_STYLE, 0},
        {GM_HAIR_CHILD_SKIN_PICKER, L"SkinColorPicker", GmHairPickerProc, CHILD_STYLE, 0},
        {GM_HAIR_CHILD_SIZE, L"SizeSlider", UiCtlSliderSkinProc, CHILD_STYLE, 0},
    };
    for (const Row& r : rows) {
        const bool button = r.proc == UiCtlBtnProc || r.proc == UiCtlCheckBoxProc;
        // The buttons and check boxes take their text as the creation parameter, the plain labels
        // get theirs by a call afterwards, and the remaining rows start with 0.
        const FrameId child = FrameCreate(id, r.style, r.code, r.proc, button ? (uintptr_t)TextEncode(r.text) : 0, r.name);
        if (child && r.proc == CtlTextProc)
            CtlTextSetCodedText(child, TextEncode(r.text));
        // Creating a child may end the window, so it is tested after each one, before the next is
        // attached.
        if (!FrameIsValid(id))
            return;
    }
    // Has to come before SexChanged below, whose messages make the pickers build and draw their
    // icons; until then every picker stands at the face kind.
    for (unsigned c = 0; c < CHOICES; ++c)
        if (const FrameId picker = Child(PICKER[c]))
            FrameSendMsg(picker, GM_HAIR_PICKER_MSG_KIND, &KIND[c], nullptr);
    if (const FrameId slider = Child(GM_HAIR_CHILD_SIZE))
        CtlSliderSetRange(slider, 0, (int32_t)GM_HAIR_SIZE_LARGEST);
    const uint32_t plain = AccountCliFeatureGetRemaining(GM_HAIR_FEATURE_MAKEOVER);
    const uint32_t sex = AccountCliFeatureGetRemaining(GM_HAIR_FEATURE_MAKEOVER_SEX);
    if (const FrameId info = Child(GM_HAIR_CHILD_INFO))
        CtlTextMlSetCodedText(info, plain || sex ? TextEncodeParams(TEXT_INFO, TEXT_PARAM_NUM1, plain,
                                                                    TEXT_PARAM_NUM1 + 1, sex, 0)
                                                 : TextEncode(TEXT_INFO_NONE));
    FrameApplyForm(id, L"GmView-Hair");
    // The looks are still zero here. This call is made for its side effects: it fills m_largest,
    // builds the strips and hands them their word, so that the character's own values can then
    // pass through Set.
    SexChanged(false);
    for (unsigned c = 0; c < CHOICES; ++c)
        Set(c, CharCliAppearanceDecode(KIND[c], m_current));
    SetSize(GmHairSizePosition(CharCliAppearanceDecode(SLOT_SIZE, m_current)));
    Cost();
    // Scrolling comes last because it needs the icons built, the selection made and the form
    // applied. It is done just at opening, so a later click does not move the strip under the
    // mouse.
    for (int32_t picker : PICKER)
        if (const FrameId p = Child(picker))
            FrameSendMsg(p, GM_HAIR_PICKER_MSG_SCROLL, nullptr, nullptr);
}

// The largest index of each choice for the profession and the sex shown;
// never beyond what the word holds.
void Window::Largest() {
    const uint32_t profession = Profession(), sex = ShownSex();
    uint32_t       counts[CHOICES] = {};
    // The tables know professions 1 to 10 only; a word without one offers
    // nothing but what the character has.
    if (profession && profession < CHAR_PROFESSIONS) {
        // Faces are counted chapter by chapter and have to be added up; the hair and skin counts
        // below come as one number.
        for (unsigned chapter = 0; chapter < CHAPTERS; ++chapter)
            counts[FACE] += ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE_TYPE, chapter, profession, sex);
        counts[STYLE] = ConstCharGetHairStyleCount(profession, sex);
        counts[COLOR] = ConstCharGetHairColorCount(profession);
        counts[SKIN] = ConstCharGetSkinColorCount(profession);
    } else {
        LogMsg(LOG_WARNING, "Stylist: the character's profession %u has no looks", profession);
    }
    for (unsigned c = 0; c < CHOICES; ++c) {
        // Turns a count into a last index: 8 gives 7, and 40 faces would be cut to the room of 32
        // and give 31. A count of 0 gives 0, as subtracting 1 would wrap to a huge index.
        m_largest[c] = counts[c] ? std::min(counts[c], ROOM[c]) - 1 : 0;
        if (const FrameId picker = Child(PICKER[c]))
            FrameSendMsg(picker, GM_HAIR_PICKER_MSG_LARGEST, &m_largest[c], nullptr);
    }
}

// One past the largest wraps to 0, anything further (a step below 0) to
// the largest.
void Window::Set(unsigned choice, uint32_t value) {
    // With a largest index of 7, 8 becomes 0, while 12 and 0xFFFFFFFF become 7. The same rule
    // brings a choice back into range when a change of sex shortens its list.
    if (value > m_largest[choice])
        value = value == m_largest[choice] + 1 ? 0 : m_largest[choice];
    m_look.choice[choice] = value;
    // In the order of Choice, which differs from the order of the message ids.
    static const uint32_t previewMsg[CHOICES] = {PREVIEW_MSG_FACE, PREVIEW_MSG_STYLE, PREVIEW_MSG_COLOR,
                                                 PREVIEW_MSG_SKIN};
    if (const FrameId preview = Child(GM_HAIR_CHILD_PREVIEW))
        FrameSendMsg(preview, previewMsg[choice], &value, nullptr);
    if (const FrameId picker = Child(PICKER[choice]))
        FrameSendMsg(picker, GM_HAIR_PICKER_MSG_SELECT, &value, nullptr);
}

void Window::SetSize(uint32_t position) {
    // Wraps in the way Set does; a negative slider value turns into a huge number through the
    // caller's cast and ends at the largest position.
    if (position > GM_HAIR_SIZE_LARGEST)
        position = position == GM_HAIR_SIZE_LARGEST + 1 ? 0 : GM_HAIR_SIZE_LARGEST;
    // Both the stored size and the slider must already agree. If setting the slider below brings
    // another notification, that call finds them equal and stops here instead of going round.
    if (position == m_look.size && CtlSliderGetValue(Child(GM_HAIR_CHILD_SIZE)) == (int32_t)position)
        return;
    m_look.size = position;
    if (const FrameId preview = Child(GM_HAIR_CHILD_PREVIEW))
        FrameSendMsg(preview, PREVIEW_MSG_SIZE, &position, nullptr);
    if (const FrameId slider = Child(GM_HAIR_CHILD_SIZE))
        CtlSliderSetValue(slider, (int32_t)position);
}

void Window::SexChanged(bool on) {
    // Stored first, because Largest and ShownWord below read it through ShownSex.
    m_look.sexChange = on;
    if (const FrameId box = Child(GM_HAIR_CHILD_GENDER))
        CtlBtnSetChecked(box, on);
    const uint32_t flag = on ? 1 : 0;
    if (const FrameId preview = Child(GM_HAIR_CHILD_PREVIEW))
        FrameSendMsg(preview, PREVIEW_MSG_SEX, &flag, nullptr);
    // The other sex can have fewer faces or styles, so the limits are renewed first and the
    // choices then set again to fit them.
    Largest();
    for (unsigned c = 0; c < CHOICES; ++c)
        Set(c, m_look.choice[c]);
    // Largest has rebuilt the icons with the word the pickers held before, so the word with the
    // new sex follows to draw them again.
    const uint32_t word = ShownWord();
    for (int32_t picker : PICKER)
        if (const FrameId p = Child(picker))
            FrameSendMsg(p, GM_HAIR_PICKER_MSG_WORD, &word, nullptr);
}

void Window::Random() {
    // The size and the sex stay as they are; just the four indexed choices are drawn.
    for (unsigned c = 0; c < CHOICES; ++c)
        Set(c, GmHairRandomChoice(m_largest[c]));
}

void Window::Cost() {
    // Compares with the character's present looks and not with the last click, so going back to
    // the old values by hand hides the cost and disables Apply again.
    bool changed = m_look.sexChange ||
                   m_look.size != GmHairSizePosition(CharCliAppearanceDecode(SLOT_SIZE, m_current));
    for (unsigned c = 0; c < CHOICES; ++c)
        changed |= m_look.choice[c] != CharCliAppearanceDecode(KIND[c], m_current);
    // With no plain makeover left but one of the other kind, even a change that keeps the sex is
    // paid with the other kind, and the text has to say so.
    const bool sexKindOnly = AccountCliFeatureGetRemaining(GM_HAIR_FEATURE_MAKEOVER) == 0 &&
                             AccountCliFeatureGetRemaining(GM_HAIR_FEATURE_MAKEOVER_SEX) != 0;
    if (const FrameId cost = Child(GM_HAIR_CHILD_COST)) {
        CtlTextMlSetCodedText(cost, TextEncode(m_look.sexChange || sexKindOnly ? TEXT_COST_SEX : TEXT_COST));
        FrameShow(cost, changed);
    }
    if (const FrameId apply = Child(GM_HAIR_CHILD_APPLY))
        FrameEnable(apply, changed);
}

void Window::Apply() {
    // With 0 plain and 2 of the sex kind a new face uses the sex kind and 2 are left. With 3 plain
    // and a change of sex the plain ones do not count.
    const bool     sexKind = m_look.sexChange || AccountCliFeatureGetRemaining(GM_HAIR_FEATURE_MAKEOVER) == 0;
    const uint32_t left =
        AccountCliFeatureGetRemaining(sexKind ? GM_HAIR_FEATURE_MAKEOVER_SEX : GM_HAIR_FEATURE_MAKEOVER);
    // The new box takes the same child code, so one still open from an earlier click is removed
    // first.
    if (const FrameId old = Child(GM_HAIR_CHILD_BOX))
        FrameDestroy(old);
    // A game master is asked even with no makeover left; anyone else then gets the notice, which
    // has an OK button in place of Yes and No.
    const bool    ask = MissionCliIsGameMaster() || left > 0;
    const FrameId box = UiDlgMsgCreate(frameId, ask ? ASK_STYLE : NOTICE_STYLE, GM_HAIR_CHILD_BOX);
    if (!box)
        return;
    if (ask) {
        FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT, TextEncode(sexKind ? TEXT_ASK_SEX : TEXT_ASK), nullptr);
        DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_YES, TextEncode(TEXT_YES));
        DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_NO, TextEncode(TEXT_NO));
    } else {
        FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT, TextEncode(TEXT_NONE_LEFT), nullptr);
        DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_OK, TextEncode(TEXT_OK));
    }
}

void Window::OnNotify(const FrameMsgNotify* n) {
    if (!n)
        return;
    const int32_t code = n->controlId;
    // The pickers are matched by their table, which also gives the index of the choice; the
    // controls that stand alone follow in the switch.
    for (unsigned c = 0; c < CHOICES; ++c)
        if (code == PICKER[c] && n->notifyId == GM_HAIR_PICKER_NOTIFY_CHOSEN) {
            Set(c, (uint32_t)n->notifyData);
            Cost();
            return;
        }
    switch (code) {
    case GM_HAIR_CHILD_SIZE:
        if (n->notifyId == CTL_SLIDER_NOTIFY_CHANGED || n->notifyId == CTL_SLIDER_NOTIFY_RELEASED) {
            SetSize((uint32_t)n->notifyData);
            Cost();
        }
        break;
    case GM_HAIR_CHILD_GENDER:
        if (n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            // The state is read from the box after the click, so SexChanged sets it to the value
            // it already has.
            SexChanged(CtlBtnIsChecked(n->frameId) != 0);
            Cost();
        }
        break;
    case GM_HAIR_CHILD_HELM:
        if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
            if (const FrameId preview = Child(GM_HAIR_CHILD_PREVIEW)) {
                // The helm concerns the preview alone and is no part of the word, so Cost is not
                // run.
                const uint32_t on = CtlBtnIsChecked(n->frameId) ? 1 : 0;
                FrameSendMsg(preview, PREVIEW_MSG_HELM, &on, nullptr);
            }
        break;
    case GM_HAIR_CHILD_RANDOM:
        if (n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            Random();
            Cost();
        }
        break;
    case GM_HAIR_CHILD_APPLY:
        // Sends nothing yet: it opens the box whose answer arrives below under GM_HAIR_CHILD_BOX.
        if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
            Apply();
        break;
    case GM_HAIR_CHILD_CANCEL:
        if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameClose(frameId);
        break;
    case GM_HAIR_CHILD_BOX:
        if (n->notifyId == DLG_MSG_NOTIFY_BTN_YES) {
            // Built by the same LookWord as the preview's word, so what is asked for matches what
            // was shown. Other answers from the box leave the window open with the looks still
            // chosen.
            CharCliRequest83(LookWord(m_current, m_look));
            UiPlaySound(UiArtName(GM_HAIR_SOUND_APPLY).c_str(), 0);
            FrameClose(frameId);
        }
        break;
    default: break;
    }
}

}  // namespace gmhairstyle

uint32_t GmHairRandomChoice(uint32_t largest) {
    // RandomRange gets largest + 1 as its end so that the largest index can come up too. For
    // 0xFFFFFFFF that sum would wrap to 0, so the full range is drawn directly.
    return largest == 0xFFFFFFFFu ? RandomGet() : RandomRange(0, largest + 1);
}

int32_t GmHairPickerProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<gmhairstyle::Picker>(hdr, payload, reply);
}

int32_t GmHairStyleProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<gmhairstyle::Window>(hdr, payload, reply);
}
