/*
 * Builds a settings column of drop lists, check boxes and sliders from static tables and writes
 * what the player picks to the preferences. OnCreate makes the children, asks for the language
 * names, fills the lists and builds the layout last, since that measures the labels. Decoded names
 * collect in m_native until they are complete or a timer ends the wait; NamesDone then enables the
 * language lists. OnNotify looks a control up in the check table first and handles the others by
 * child code. Font and size changes lead back to BuildLayout.
 */
#include "vx/ui/options/uioptgeneral.h"

#include "base/rtl/err.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/text/text.h"
#include "vx/lang/lang.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uilanguage.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uiscreen.h"

#include <string>

namespace {

// The two _FIRST ids start runs of consecutive texts: item i shows FIRST + i, so the third clock
// item is 78874 + 2 = 78876. A run must stay as long as FILTER_CHOICES or CLOCK_CHOICES says.
enum : TextId {
    TEXT_LANGUAGES = 1377,
    TEXT_FILTER = 1378,
    TEXT_FILTER_FIRST = 1379,  // to 1381
    TEXT_REFUSED = 1382,
    TEXT_REGIONAL_NAME = 2573,
    TEXT_FLOATER = 31686,
    TEXT_HEADER = 38702,
    TEXT_REFUSED_STORE = 40930,
    TEXT_AUDIO = 56290,
    TEXT_AUDIO_FOLLOW = 56291,
    TEXT_NAME_WITH_NATIVE = 71289,
    TEXT_CLOCK = 78873,
    TEXT_CLOCK_FIRST = 78874,  // to 78876
    TEXT_FOV = 100272,
    TEXT_ROTATE = 100273,
};

constexpr uint32_t CHECK_STYLE = CTL_BTN_STYLE_CHECKBOX;
constexpr int32_t  HEADER_TEXT_STYLE = 8;
constexpr uint32_t FILTER_CHOICES = 3, CLOCK_CHOICES = 3;
constexpr uint32_t FILTER_TERRITORY_A = 5, FILTER_TERRITORY_B = 6;
constexpr int      RATINGS_TERRITORY = 1;
constexpr float    SPACER = 3, LABEL_GAP = 10;
// A native name counts once it has this many characters.
constexpr size_t   NATIVE_NAME_MIN = 2;
// Both timers run on the page's own frame; OnTimer tells them apart by these codes.
constexpr uint32_t TIMER_RELAYOUT = 1, TIMER_NAMES = 2;
// Notification of a child whose wanted size changed.
constexpr uint32_t NOTIFY_RESIZED = 4;

// One entry serves the whole life of a check box: CheckBox creates and ticks it from here, and
// OnNotify finds the entry again by code to know which preference flag to write.
struct Check {
    int32_t        code;
    const wchar_t* name;
    TextId         text;
    uint32_t       flag;
    bool           inverse;  // ticked while the flag is clear
};
// In creation order; the ratings box only for its territory.
const Check s_checks[] = {
    {UI_OPT_GENERAL_CHILD_RATINGS, L"CheckShowKoreanRatings", 73953, 18, false},
    {7, L"CheckMouseDisableWalk", 1393, 23, true},
    {8, L"CheckMouseInvertVertical", 1394, 22, false},
    {23, L"CheckWalkDoubleTap", 1415, 66, false},
    {UI_OPT_GENERAL_CHILD_COMPASS_LOCK, L"CheckCompassLock", 78871, 92, false},
    {6, L"CheckMouseDisableAction", 1392, 21, true},
    {19, L"CheckTargetEnableAutoForCombat", 73529, 57, false},
    {20, L"CheckTargetEnableAutoForNonCombat", 73530, 58, false},
    {21, L"CheckTargetHighlight", 1405, 59, false},
    {24, L"CheckWindowDisableClose", 55111, 69, false},
    {14, L"CheckSkillHotkeyDisableTip", 55110, 52, false},
    {10, L"CheckSkillDescriptionUseConciseText", 76863, 50, false},
    {11, L"CheckIgnoreNonFriendWhispers", 100269, 85, false},
    {12, L"CheckChatTimestamps", 100271, 86, false},
    {15, L"CheckInventoryCollapseBags", 100286, 87, false},
    {16, L"CheckInventoryShowRarity", 100287, 88, false},
    {17, L"CheckNameplatesShowOther", 1476, 89, false},
    {18, L"CheckNameplatesShowTargets", 1478, 90, false},
    {22, L"CheckTargetTagDistanceFadeEnable", 78225, 60, true},
    {13, L"CheckSkillEffectDisableTip", 55297, 51, false},
    {25, L"CheckFloaterSkillShowText", 56289, 17, false},
};
// The check boxes as the layout stacks them.
const int32_t s_checkOrder[] = {5, 7, 8, 23, 6, 21, 24, 14, 13, 25, 19, 20, 22, 10, 11, 12, 15, 16, 17, 18, 9};

struct Text {
    int32_t        code;
    const wchar_t* name;
    TextId         text;
};
// OnCreate takes these by position: 0 to 3 go with the drop lists, and 4 onwards pair with
// s_sliders in the same order. A new label in between would shift the slider captions.
const Text s_labels[] = {
    {UI_OPT_GENERAL_CHILD_LANGUAGES_TEXT, L"LanguagesText", TEXT_LANGUAGES},
    {UI_OPT_GENERAL_CHILD_AUDIO_TEXT, L"LanguagesAudioText", TEXT_AUDIO},
    {UI_OPT_GENERAL_CHILD_FILTER_TEXT, L"FilterText", TEXT_FILTER},
    {UI_OPT_GENERAL_CHILD_CLOCK_TEXT, L"ClockText", TEXT_CLOCK},
    {UI_OPT_GENERAL_CHILD_FLOATER_LABEL, L"FloaterScaleLabel", TEXT_FLOATER},
    {UI_OPT_GENERAL_CHILD_FOV_LABEL, L"CameraFovLabel", TEXT_FOV},
    {UI_OPT_GENERAL_CHILD_ROTATE_LABEL, L"CameraRotateLabel", TEXT_ROTATE},
};

struct Slider {
    int32_t        label, code;
    const wchar_t* name;
    CtlSliderRange range;
    uint32_t       value;  // its preference
};
// Entry i gets its caption from s_labels[4 + i], so both tables must keep the same order. The
// ranges are in the unit of the stored preference, as the slider's value is saved unscaled.
const Slider s_sliders[] = {
    {UI_OPT_GENERAL_CHILD_FLOATER_LABEL, UI_OPT_GENERAL_CHILD_FLOATER, L"FloaterScaleSlider", {0, 100},
     PREF_VALUE_FLOATER_SCALE},
    {UI_OPT_GENERAL_CHILD_FOV_LABEL, UI_OPT_GENERAL_CHILD_FOV, L"CameraFovSlider", {50, 100}, PREF_VALUE_CAMERA_FOV},
    {UI_OPT_GENERAL_CHILD_ROTATE_LABEL, UI_OPT_GENERAL_CHILD_ROTATE, L"CameraRotateSlider", {25, 175},
     PREF_VALUE_CAMERA_ROTATION_SPEED},
};

// The rows of the column: a label and its control.
const int32_t s_rows[][2] = {
    {UI_OPT_GENERAL_CHILD_LANGUAGES_TEXT, UI_OPT_GENERAL_CHILD_LANGUAGES},
    {UI_OPT_GENERAL_CHILD_AUDIO_TEXT, UI_OPT_GENERAL_CHILD_AUDIO},
    {UI_OPT_GENERAL_CHILD_FILTER_TEXT, UI_OPT_GENERAL_CHILD_FILTER},
    {UI_OPT_GENERAL_CHILD_CLOCK_TEXT, UI_OPT_GENERAL_CHILD_CLOCK},
    {UI_OPT_GENERAL_CHILD_FLOATER_LABEL, UI_OPT_GENERAL_CHILD_FLOATER},
    {UI_OPT_GENERAL_CHILD_FOV_LABEL, UI_OPT_GENERAL_CHILD_FOV},
    {UI_OPT_GENERAL_CHILD_ROTATE_LABEL, UI_OPT_GENERAL_CHILD_ROTATE},
};

// Returns null for a code that is no check box; OnNotify relies on that to go on to the drop lists
// and sliders.
const Check* FindCheck(int32_t code) {
    for (const Check& c : s_checks)
        if (c.code == code)
            return &c;
    return nullptr;
}

const UiLinks& Links() { return LinksGet<UiLinks>(); }

class GeneralPage : public UiCtlBase {
    Ui::CLayout  m_layout;
    // Indexed by text language, which is also the key its decode request carries. An entry stays
    // empty until its name arrives.
    std::wstring m_native[UI_OPT_GENERAL_LANGUAGES];
    // Set once by NamesDone and not cleared again. It separates names that are still waited for
    // from late ones, and keeps the timer from ending the wait a second time.
    bool         m_namesDone = false;

    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId id = frameId;
        const bool preWorld = create && create->createParam;
        const int home = Links().gcGetHomeTerritory();

        Label(id, UI_OPT_GENERAL_CHILD_HEADER, L"HeaderText", TEXT_HEADER);
        if (const FrameId header = FrameGetChild(id, UI_OPT_GENERAL_CHILD_HEADER))
            FrameSetTextStyle(header, HEADER_TEXT_STYLE);
        // The ratings box must be entry 0 of s_checks. It is made here, ahead of the lists, and
        // the loop over the table below leaves it out so that it isn't created twice.
        if (home == RATINGS_TERRITORY)
            CheckBox(id, s_checks[0]);
        Label(id, s_labels[0].code, s_labels[0].name, s_labels[0].text);
        List(id, UI_OPT_GENERAL_CHILD_LANGUAGES, L"LanguagesDropList");
        Label(id, s_labels[1].code, s_labels[1].name, s_labels[1].text);
        List(id, UI_OPT_GENERAL_CHILD_AUDIO, L"LanguagesAudioDropList");
        Label(id, s_labels[2].code, s_labels[2].name, s_labels[2].text);
        List(id, UI_OPT_GENERAL_CHILD_FILTER, L"FilterDropList");
        Label(id, s_labels[3].code, s_labels[3].name, s_labels[3].text);
        List(id, UI_OPT_GENERAL_CHILD_CLOCK, L"ClockDropList");
        for (const Check& c : s_checks)
            if (c.code != UI_OPT_GENERAL_CHILD_RATINGS)
                CheckBox(id, c);
        for (unsigned i = 0; i < sizeof(s_sliders) / sizeof(s_sliders[0]); ++i) {
            const Slider& s = s_sliders[i];
            const Text& label = s_labels[4 + i];
            Label(id, label.code, label.name, label.text);
            if (const FrameId slider = FrameCreate(id, 0, s.code, UiCtlSliderSkinProc, 0, s.name)) {
                FrameSendMsg(slider, CTL_SLIDER_MSG_SET_RANGE, &s.range, nullptr);
                int32_t value = (int32_t)PrefGetValue(s.value);
                // A stored value outside the slider's range is shown at the nearer end: for the
                // field of view, 0 becomes 50 and 120 becomes 100.
                value = value < s.range.min ? s.range.min : value > s.range.max ? s.range.max : value;
                FrameSendMsg(slider, CTL_SLIDER_MSG_SET_VALUE, (const void*)(intptr_t)value, nullptr);
            }
        }
        // The filter list is still filled further down, so a disabled list shows the level in
        // force.
        if (preWorld || home == (int)FILTER_TERRITORY_A || home == (int)FILTER_TERRITORY_B)
            Enable(UI_OPT_GENERAL_CHILD_FILTER, false);
        // This has to come before RequestNativeNames: if the last name arrived during the
        // requests, NamesDone would enable the lists and a later disable would lock them again.
        Enable(UI_OPT_GENERAL_CHILD_LANGUAGES, false);
        Enable(UI_OPT_GENERAL_CHILD_AUDIO, false);

        RequestNativeNames();
        // The page can be gone after the decode requests, and its members with it. The check
        // therefore uses the local id and not the member.
        if (!FrameIsValid(id))
            return;
        // Each item's data equals its index, so the stored mode serves directly as the selection.
        // A mode beyond the choices selects the last one: 7 gives index 2.
        if (const FrameId clock = FrameGetChild(id, UI_OPT_GENERAL_CHILD_CLOCK)) {
            for (uint32_t i = 0; i < CLOCK_CHOICES; ++i)
                CtlDropListAddItem(clock, TextEncode(TEXT_CLOCK_FIRST + i), i);
            const uint32_t mode = PrefGetValue(PREF_VALUE_CLOCK_MODE);
            CtlDropListSetSelection(clock, mode < CLOCK_CHOICES ? mode : CLOCK_CHOICES - 1);
        }
        if (const FrameId filter = FrameGetChild(id, UI_OPT_GENERAL_CHILD_FILTER)) {
            for (uint32_t i = 0; i < FILTER_CHOICES; ++i)
                CtlDropListAddItem(filter, TextEncode(TEXT_FILTER_FIRST + i), i);
            const uint32_t level = PrefGetChatFilterLevel();
            CtlDropListSetSelection(filter, level < FILTER_CHOICES ? level : FILTER_CHOICES - 1);
        }
        // A first fill with the names known so far, so the disabled lists already show the current
        // selection. NamesDone fills them again.
        FillLanguages();
        // Without this subscription OnFontSet would not hear of a new font, and the label column
        // would keep the width measured with the old one.
        FrameMsgSubscribe(id, FRAME_MSG_FONT_SET);
        // Names may already be complete here; the timer then still starts, and OnTimer ignores it
        // because m_namesDone is set.
        FrameSetTimer(id, TIMER_NAMES, UI_OPT_GENERAL_NAMES_SECONDS);
        BuildLayout();
    }

    void OnDestroy() override { m_layout.Clear(); }

    // Each name is asked for in its own language; the decode keeps the
    // language it was asked in, so the player's language comes back at once.
    void RequestNativeNames() {
        // Local copies of the frame id and the language let the loop stop and the language be
        // restored without touching a member, even when the page has gone during a decode.
        const FrameId id = frameId;
        const TextLanguage current = TextGetLanguage();
        for (int32_t language = UI_OPT_GENERAL_LANGUAGES - 1; language >= 0; --language) {
            TextSetLanguage((TextLanguage)language);
            FrameDecodeText(id, TextEncode(LangGetName((TextLanguage)language)), (uint32_t)language);
            // Leaves the loop but not the function, because the player's language must be set back
            // in this case too.
            if (!FrameIsValid(id))
                break;
        }
        TextSetLanguage(current);
    }

    void OnDecodedText(const FrameMsgTextDecoded* text) override {
        // The key indexes m_native, so anything from UI_OPT_GENERAL_LANGUAGES (11) up is turned
        // away before the array is touched.
        if (!text || !ALWAYS_TEXT(text->key < UI_OPT_GENERAL_LANGUAGES, "language < arrsize(m_decodedNativeLanguageNames)"))
            return;
        m_native[text->key] = text->text ? text->text : L"";
        if (m_namesDone) {  // late, after the wait: shown all the same
            FillLanguages();
            return;
        }
        // A single name that is missing or shorter than two characters keeps the wait going. One
        // that decodes to an empty text therefore leaves it to the timer to call NamesDone.
        for (const std::wstring& name : m_native)
            if (name.size() < NATIVE_NAME_MIN)
                return;
        NamesDone();
    }

    // Every name arrived, or the wait ran out: the lists show what there is.
    void NamesDone() {
        m_namesDone = true;
        FrameKillTimer(frameId, TIMER_NAMES);
        Enable(UI_OPT_GENERAL_CHILD_LANGUAGES, true);
        Enable(UI_OPT_GENERAL_CHILD_AUDIO, true);
        FillLanguages();
    }

    void OnTimer(const FrameMsgTimer* timer) override {
        if (!timer)
            return;
        if (timer->code == TIMER_NAMES) {
            if (!m_namesDone)
                NamesDone();
        } else if (timer->code == TIMER_RELAYOUT) {
            BuildLayout();
        }
        Answer(0);
    }

    // The labels' measured widths depend on the font, so the column is built anew with the lists
    // refilled before it.
    void OnFontSet(const FrameMsgFontSet*) override {
        FillLanguages();
        BuildLayout();
    }

    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const FrameId id = frameId;
        // Codes up to 28 cover the labels of the rows, the clock list and the check boxes; the
        // header and the controls from 29 up don't trigger this. The rebuild is left to a timer of
        // zero seconds, so the layout isn't cleared in the middle of the child's notification.
        if (n->notifyId == NOTIFY_RESIZED && n->controlId <= UI_OPT_GENERAL_CHILD_ROTATE_LABEL) {
            FrameSetTimer(id, TIMER_RELAYOUT, 0);
            return;
        }
        if (const Check* c = FindCheck(n->controlId)) {
            if (n->notifyId == CTL_BTN_NOTIFY_CHECKED || n->notifyId == CTL_BTN_NOTIFY_UNCHECKED) {
                const bool ticked = n->notifyId == CTL_BTN_NOTIFY_CHECKED;
                // For an inverse entry the tick and the flag are opposites: ticking box 7 gives
                // true != true, so flag 23 is stored as 0, and unticking stores 1. CheckBox
                // applies the same comparison the other way round, and the two must stay in step.
                PrefSetFlag(c->flag, ticked != c->inverse ? 1 : 0);
            }
            return;
        }
        switch (n->controlId) {
        case UI_OPT_GENERAL_CHILD_CLOCK:
            if (n->notifyId == CTL_DROPLIST_NOTIFY_SELECTED)
                PrefSetValue(PREF_VALUE_CLOCK_MODE, (uint32_t)n->notifyData);
            break;
        case UI_OPT_GENERAL_CHILD_FILTER:
            // The item's index is the filter level itself, as OnCreate adds the items in level
            // order. The bound keeps anything else out of the preference. The level is stored
            // before the broadcast, so a receiver that reads the preference finds the new one.
            if (n->notifyId == CTL_DROPLIST_NOTIFY_SELECTED && n->notifyData < FILTER_CHOICES) {
                const UiMsgChatFilter filter = {(uint32_t)n->notifyData};
                PrefSetChatFilterLevel(filter.level);
                UiMsgBroadcast<UI_MSG_CHAT_FILTER_CHANGED>(&filter);
            }
            break;
        case UI_OPT_GENERAL_CHILD_LANGUAGES:
            if (n->notifyId == CTL_DROPLIST_NOTIFY_SELECTED)
                TextLanguageChosen((uint32_t)n->notifyData);
            break;
        case UI_OPT_GENERAL_CHILD_AUDIO:
            if (n->notifyId == CTL_DROPLIST_NOTIFY_SELECTED)
                AudioLanguageChosen((uint32_t)n->notifyData);
            break;
        case UI_OPT_GENERAL_CHILD_FLOATER:
            // Sliders are stored on release only, so the positions passed while dragging are not
            // written.
            if (n->notifyId == CTL_SLIDER_NOTIFY_RELEASED)
                PrefSetValue(PREF_VALUE_FLOATER_SCALE, (uint32_t)n->notifyData);
            break;
        case UI_OPT_GENERAL_CHILD_FOV:
            if (n->notifyId == CTL_SLIDER_NOTIFY_RELEASED) {
                PrefSetValue(PREF_VALUE_CAMERA_FOV, (uint32_t)n->notifyData);
                // Besides being stored, the angle goes straight to the camera in whole degrees, so
                // the view changes while the page is open.
                Links().camSetFovDegrees((float)(int32_t)n->notifyData);
            }
            break;
        case UI_OPT_GENERAL_CHILD_ROTATE:
            if (n->notifyId == CTL_SLIDER_NOTIFY_RELEASED) {
                PrefSetValue(PREF_VALUE_CAMERA_ROTATION_SPEED, (uint32_t)n->notifyData);
                // The preference holds a percentage and the camera takes a factor: 25 becomes
                // 0.25, 100 becomes 1.0 and 175 becomes 1.75.
                Links().camSetPrefFactor((float)(int32_t)n->notifyData / 100.0f);
            }
            break;
        }
    }

    // Takes a list index, not a language. Languages that aren't offered are left out of the list,
    // so the two can differ and the language has to be read from the item's data.
    void TextLanguageChosen(uint32_t index) {
        const FrameId list = FrameGetChild(frameId, UI_OPT_GENERAL_CHILD_LANGUAGES);
        if (!list || index >= CtlDropListGetCount(list))
            return;
        const uint32_t language = CtlDropListGetItemData(list, index);
        const int32_t old = UiLanguageGetPrimary(UI_LANGUAGE_TEXT);
        if ((int32_t)language == old)
            return;
        uint32_t reason = 0;
        if (UiLanguageTrySet(language, UI_LANGUAGE_TEXT, &reason)) {
            // With the follow flag set, the audio is moved to the same language, but only after
            // the text change has succeeded.
            if (PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT))
                UiLanguageTrySet(language, UI_LANGUAGE_AUDIO, &reason);
            return;
        }
        // The list already shows the refused pick, so the selection returns to the language still
        // in use before the message appears.
        SelectData(list, (uint32_t)old);
        Refuse(language, reason);
    }

    void AudioLanguageChosen(uint32_t index) {
        const FrameId list = FrameGetChild(frameId, UI_OPT_GENERAL_CHILD_AUDIO);
        if (!list || index >= CtlDropListGetCount(list))
            return;
        const uint32_t data = CtlDropListGetItemData(list, index);
        const bool follow = data == UI_OPT_GENERAL_AUDIO_FOLLOW;
        const bool wasFollowing = PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT) != 0;
        // Choosing the follow item again changes nothing. A real language chosen while following
        // goes on, even if it is the one being heard, because the flag has to be cleared.
        if (wasFollowing && follow)
            return;
        PrefSetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, follow ? 1 : 0);
        const int32_t target = follow ? UiLanguageGetPrimary(UI_LANGUAGE_TEXT) : (int32_t)data;
        const int32_t old = UiLanguageGetPrimary(UI_LANGUAGE_AUDIO);
        // A negative target means there is no language to set. When the target already is the
        // audio language, the flag written above was the whole change.
        if (target < 0 || target == old)
            return;
        uint32_t reason = 0;
        if (UiLanguageTrySet((uint32_t)target, UI_LANGUAGE_AUDIO, &reason))
            return;
        // A refused move away from following turns the flag back on and selects index 0, where
        // FillLanguages puts the follow item.
        if (wasFollowing) {
            PrefSetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, 1);
            CtlDropListSetSelection(list, 0);
        } else {
            SelectData(list, (uint32_t)old);
        }
        Refuse((uint32_t)target, reason);
    }

    // Selects the first item carrying this data. If there is none, for instance because the
    // language isn't offered, the selection is left alone.
    static void SelectData(FrameId list, uint32_t data) {
        const uint32_t count = CtlDropListGetCount(list);
        for (uint32_t i = 0; i < count; ++i)
            if (CtlDropListGetItemData(list, i) == data) {
                CtlDropListSetSelection(list, i);
                return;
            }
    }

    // Tells the player why the language cannot be used.
    static void Refuse(uint32_t language, uint32_t reason) {
        // Only the store refusal has a text of its own; every other reason shares the general one.
        const TextId why = reason == UI_LANGUAGE_REFUSED_STORE ? TEXT_REFUSED_STORE : TEXT_REFUSED;
        // The box hangs under the root with a fixed code, so an earlier one is removed first and
        // repeated refusals don't pile up.
        if (const FrameId old = FrameGetChild(0, UI_OPT_GENERAL_CHILD_REFUSAL_BOX))
            FrameDestroy(old);
        UiMessageBoxCreate(0, UI_OPT_GENERAL_CHILD_REFUSAL_BOX,
                           TextEncodeParams(why, TEXT_PARAM_CODED1, TextEncode(LangGetName(language)), 0), false,
                           false);
    }

    // A language's item: its name, and its own name beside it once known.
    const wchar_t* ItemText(uint32_t language, TArray<wchar_t>* buffer) const {
        const wchar_t* name = TextEncode(LangGetName(language));
        if (language == UI_LANGUAGE_REGIONAL)
            return TextEncodeParamsToBuffer(buffer, TEXT_REGIONAL_NAME, TEXT_PARAM_CODED1, name, 0);
        // The language in use gets no second name, since its name already reads in that language.
        // The bound must be tested before m_native is read: the audio list admits languages by
        // LangIsValid alone, without the limit of 11.
        if ((int32_t)language != UiLanguageGetPrimary(UI_LANGUAGE_TEXT) && language < UI_OPT_GENERAL_LANGUAGES &&
            m_native[language].size() >= NATIVE_NAME_MIN)
            return TextEncodeParamsToBuffer(buffer, TEXT_NAME_WITH_NATIVE, TEXT_PARAM_CODED1, name,
                                            TEXT_PARAM_STR1 + 1, m_native[language].c_str(), 0);
        return TextEncodeToBuffer(buffer, LangGetName(language));
    }

    // Rebuilds both lists from nothing, so it can be called whenever names or the font change. One
    // buffer serves all items, so each text is handed to the list before the next is made.
    void FillLanguages() {
        const FrameId id = frameId;
        TArray<wchar_t> buffer;
        uint32_t reason = 0;
        if (const FrameId list = FrameGetChild(id, UI_OPT_GENERAL_CHILD_LANGUAGES)) {
            FrameSendMsg(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
            for (unsigned i = 0; i < LANG_ENUM_COUNT; ++i) {
                const TextLanguage language = LangEnumGet(i);
                if (language < UI_OPT_GENERAL_LANGUAGES && UiLanguageIsOffered(language, UI_LANGUAGE_TEXT, &reason))
                    CtlDropListAddItem(list, ItemText(language, &buffer), language);
            }
            // Selected by data and not by index, as skipped languages shift the positions.
            SelectData(list, (uint32_t)UiLanguageGetPrimary(UI_LANGUAGE_TEXT));
        }
        if (const FrameId list = FrameGetChild(id, UI_OPT_GENERAL_CHILD_AUDIO)) {
            FrameSendMsg(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
            // This item must be added first: AudioLanguageChosen and the selection below both
            // address it as index 0.
            CtlDropListAddItem(list, TextEncode(TEXT_AUDIO_FOLLOW), UI_OPT_GENERAL_AUDIO_FOLLOW);
            for (unsigned i = 0; i < LANG_ENUM_COUNT; ++i) {
                const TextLanguage language = LangEnumGet(i);
                if (LangIsValid(language) && UiLanguageIsOffered(language, UI_LANGUAGE_AUDIO, &reason))
                    CtlDropListAddItem(list, ItemText(language, &buffer), language);
            }
            if (PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT))
                CtlDropListSetSelection(list, 0);
            else
                SelectData(list, (uint32_t)UiLanguageGetPrimary(UI_LANGUAGE_AUDIO));
        }
    }

    // One column: the header, the label rows (labels as wide as the widest
    // and a gap), then the check boxes.
    void BuildLayout() {
        using L = Ui::CLayout;
        const FrameId id = frameId;
        float labelWidth = 0;
        for (const Text& t : s_labels)
            if (const FrameId label = FrameGetChild(id, t.code)) {
                const Vec2 size = FrameMeasureUnbounded(label);
                labelWidth = size.x > labelWidth ? size.x : labelWidth;
            }
        // With the widest label at 120 the column becomes 130 wide, so the controls of all rows
        // start at the same x.
        labelWidth += LABEL_GAP;
        // The layout is emptied first, since this runs again on font and size changes and would
        // otherwise stack the column twice.
        m_layout.Clear();
        m_layout.SetFrame(id);
        m_layout.BeginColumn(L::H_FILL, L::V_TOP, true);
        m_layout.AddControl(UI_OPT_GENERAL_CHILD_HEADER, L::H_LEFT, L::V_TOP, true);
        m_layout.AddSpacer(SPACER, L::H_LEFT, L::V_TOP);
        for (const auto& row : s_rows) {
            m_layout.BeginRow(L::H_FILL, L::V_TOP, true);
            m_layout.AddControl(row[0], L::H_LEFT, L::V_CENTER, true)->SetDims(Vec2{labelWidth, 0}, L::DIMS_FIXED);
            m_layout.AddControl(row[1], L::H_FILL, L::V_CENTER, true);
            m_layout.End();
        }
        for (int32_t code : s_checkOrder) {
            // The ratings box exists only in its territory. Skipping it before the spacer is added
            // avoids an empty gap in its place.
            if (!FrameGetChild(id, code))
                continue;
            m_layout.AddSpacer(SPACER, L::H_LEFT, L::V_TOP);
            m_layout.AddControl(code, L::H_LEFT, L::V_TOP, true);
        }
        m_layout.End();
        // The rebuilt column may want another size as well as another arrangement, so both are
        // invalidated; OnMeasure and OnLayout then work from the new m_layout.
        FrameInvalidateSize(id);
        FrameInvalidateLayout(id);
    }

    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        FrameRectF rect = {0, 0, l->width, l->height};
        m_layout.Arrange(&rect);
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        m_layout.Measure(m->result, Vec2{m->width, m->height});
        Answer(0);
    }

    void Enable(int32_t code, bool enable) {
        if (const FrameId child = FrameGetChild(frameId, code))
            FrameEnable(child, enable ? 1 : 0);
    }
    static void Label(FrameId id, int32_t code, const wchar_t* name, TextId text) {
        FrameCreate(id, 0, code, CtlTextProc, (uintptr_t)TextEncode(text), name);
    }
    static void List(FrameId id, int32_t code, const wchar_t* name) {
        FrameCreate(id, 0, code, UiCtlDropListProc, 0, name);
    }
    static void CheckBox(FrameId id, const Check& c) {
        const FrameId box = FrameCreate(id, CHECK_STYLE, c.code, UiCtlBtnProc, (uintptr_t)TextEncode(c.text), c.name);
        // Ticked is the flag compared with inverse: a clear flag on an inverse entry gives false
        // != true, so the box starts ticked.
        if (box)
            CtlBtnSetChecked(box, (PrefGetFlag(c.flag) != 0) != c.inverse);
    }
};

}  // namespace

// Hands the frame's messages to a GeneralPage, which lets the class and its tables stay private to
// the unnamed namespace.
int32_t UiOptGeneralProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<GeneralPage>(hdr, payload, reply);
}
