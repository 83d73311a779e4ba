/*
 * Builds two developer dialogs out of ordinary frame controls. The sound dialog makes a label, a
 * slider and a value text for each setting and sound category; a slider's notification stores the
 * new value, rewrites the texts and, for a setting, hands all four settings to the sound engine.
 * The settings and the count of open sound dialogs are shared at file level, so values outlast the
 * dialog and a second one can be turned away. The text dialog does its work at creation, filling a
 * scrolling list with style samples, their descriptions and colour names, and afterwards just
 * answers measuring.
 */
#include "vx/ui/dialog/dlgdev.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkup.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/sound/sndapi.h"
#include "engine/text/text.h"
#include "vx/const/constfont.h"
#include "vx/const/constsound.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/uictlbase.h"

#include <stdarg.h>
#include <stdio.h>
#include <wchar.h>

namespace {

constexpr uint32_t TEXT_LITERAL = 8;  // shows its literal parameter as it is
constexpr uint32_t FIRST_LABEL_STYLE = 0xA0000, LABEL_STYLE = 0x20000;
constexpr float    INCHES_PER_FOOT = 12;

// ---- Sound ----------------------------------------------------------------------

constexpr DlgDevSoundSettings DEFAULT_SETTINGS = {100, 30, 1200, 90};
// Outlives the dialog, so opening it again starts the sliders from the last values chosen.
DlgDevSoundSettings s_settings = DEFAULT_SETTINGS;
unsigned s_soundDialogs;

// One slider row. The member pointer lets creation and notification reach the right field without
// a switch, so a new setting needs a table entry and free child codes, besides its text in
// ShowSettings.
struct Setting {
    int32_t        slider;
    const wchar_t* label;
    int32_t        min, max;
    uint32_t DlgDevSoundSettings::*value;
};
// Child codes come in threes around the slider: slider 4 has its label at 3 and its value text at
// 5. The limits are in stored units, so a fall-off of 1000 means 10.00.
const Setting s_soundRows[] = {
    {DLG_DEV_SOUND_FALLOFF, L"FallOff", 0, 1000, &DlgDevSoundSettings::falloff},
    {DLG_DEV_SOUND_MIN, L"MinDist", 0, 100, &DlgDevSoundSettings::minPercent},
    {DLG_DEV_SOUND_MAX, L"MaxDist", 1, 10000, &DlgDevSoundSettings::maxPercent},
    {DLG_DEV_SOUND_DISTANCE, L"DefDist", 1, 500, &DlgDevSoundSettings::distanceFeet},
};
constexpr unsigned SETTINGS = sizeof(s_soundRows) / sizeof(s_soundRows[0]);

// The form: rows 24 apart, labels 192 wide, then the slider and its value.
constexpr int32_t ROW = 24, MARGIN = 4, LABEL_WIDTH = 192, SLIDER_WIDTH = 144, VALUE_WIDTH = 56;
// The three columns end at 4 + 192 + 144 + 56 = 396, inside the width of 404.
constexpr int32_t WIDTH = 404, SUM_WIDTH = 256;
constexpr unsigned ROWS = SETTINGS + 2 + CONST_SOUND_CATEGORIES;
constexpr unsigned FORM_CONTROLS = 3 * SETTINGS + 2 + 3 * CONST_SOUND_CATEGORIES;
// 3 * 4 + 2 + 3 * 23 = 83, so this holds only with 23 sound categories; adding a category or a
// setting stops the build here until the number is changed. ROWS is then 4 + 2 + 23 = 29.
static_assert(FORM_CONTROLS == 83, "the sound dialog's form entries");

// Does nothing when the child is missing, so callers need not check that its creation worked.
void SetPlain(FrameId parent, int32_t code, const wchar_t* text) {
    if (const FrameId child = FrameGetChild(parent, code))
        CtlTextSetCodedText(child, TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, text, 0));
}

FrameId Label(FrameId parent, int32_t code, uint32_t style, const wchar_t* text) {
    return FrameCreate(parent, style, code, CtlTextProc, (uintptr_t)TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, text, 0),
                       nullptr);
}

class DlgDevSound : public UiCtlBase {
public:
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        if (q->baseFlags)
            *q->baseFlags = DLG_DEV_CLASS_FLAGS;
    }

private:
    // Set once this dialog has taken the single slot. It keeps a dialog that stayed empty from
    // giving back a count it never took, and from acting on notifications.
    bool m_counted = false;

    void OnCreate(const FrameMsgCreate*) override {
        // Two dialogs would tune the same settings against each other.
        if (s_soundDialogs) {
            LogMsg(LOG_FAILURE, "Developer sound dialog: one is open already; the second stays empty");
            return;
        }
        ++s_soundDialogs;
        m_counted = true;
        const FrameId id = frameId;
        FrameSetTitle(id, TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, L"DlgDevSound", 0));
        TArray<FrameFormControl> form;
        int32_t y = MARGIN;
        // The settings sit at y = 4, 28, 52 and 76, the two sums at 100 and 124, and category k at
        // 148 + 24k.
        for (unsigned i = 0; i < SETTINGS; ++i, y += ROW) {
            const Setting& s = s_soundRows[i];
            Label(id, s.slider - 1, i ? LABEL_STYLE : FIRST_LABEL_STYLE, s.label);
            Slider(id, s.slider, s.min, s.max, (int32_t)(s_settings.*s.value));
            Label(id, s.slider + 1, 0, L"");
            AddRow(&form, s.slider, y);
        }
        // These two lines have no slider; ShowSettings computes their text from the settings
        // above.
        for (int32_t code : {DLG_DEV_SOUND_MIN_TEXT, DLG_DEV_SOUND_MAX_TEXT}) {
            Label(id, code, 0, L"");
            form.Add(FrameFormControl{code, MARGIN, y, SUM_WIDTH, ROW, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0});
            y += ROW;
        }
        for (unsigned k = 0; k < CONST_SOUND_CATEGORIES; ++k, y += ROW) {
            const int32_t slider = DLG_DEV_SOUND_CATEGORY_FIRST + 1 + 3 * (int32_t)k;
            Label(id, slider - 1, LABEL_STYLE, ConstSoundCategoryGetName(k));
            // The levels stay as they are: opening the dialog changes nothing.
            Slider(id, slider, CONST_SOUND_LEVEL_MIN, CONST_SOUND_LEVEL_MAX, ConstSoundCategoryGetLevel(k));
            Label(id, slider + 1, 0, L"");
            AddRow(&form, slider, y);
            // Must follow the creation of the value label, which is looked up by its code.
            ShowLevel(k);
        }
        // Runs after all the labels exist, because SetPlain skips a child it cannot find.
        ShowSettings();
        // The height is 24 * 29 + 48 = 744. The form and the frame size below repeat the same
        // expression and must change together.
        FrameDefineForm(id, L"GmView-DlgDevSound", WIDTH, ROW * (int32_t)ROWS + 2 * ROW, form.Count(), form.Ptr());
        FrameSetSize(id, Vec2{(float)WIDTH, (float)(ROW * (int32_t)ROWS + 2 * ROW)});
    }

    void OnDestroy() override {
        // The check keeps the unsigned count from wrapping below zero.
        if (m_counted && ALWAYS_TEXT(s_soundDialogs, "!--s_instance"))
            --s_soundDialogs;
    }

    static void Slider(FrameId parent, int32_t code, int32_t min, int32_t max, int32_t value) {
        const FrameId slider = FrameCreate(parent, 0, code, UiCtlSliderSkinProc, 0, nullptr);
        if (!slider)
            return;
        // The range goes in first, so that the value is set against the right limits. Clamping
        // affects just what the slider is given: a level above max puts the slider at max while
        // the stored level is left alone.
        CtlSliderSetRange(slider, min, max);
        CtlSliderSetValue(slider, value < min ? min : value > max ? max : value);
    }

    // Places the label at x = 4, the slider at 196 and the value at 340. The codes must be the
    // same slider - 1, slider and slider + 1 that the controls were created with.
    static void AddRow(TArray<FrameFormControl>* form, int32_t slider, int32_t y) {
        const uint32_t flags = FRAME_FORM_LEFT | FRAME_FORM_TOP;
        form->Add(FrameFormControl{slider - 1, MARGIN, y, LABEL_WIDTH, ROW, flags, 0, 0});
        form->Add(FrameFormControl{slider, MARGIN + LABEL_WIDTH, y, SLIDER_WIDTH, ROW, flags, 0, 0});
        form->Add(FrameFormControl{slider + 1, MARGIN + LABEL_WIDTH + SLIDER_WIDTH, y, VALUE_WIDTH, ROW, flags, 0, 0});
    }

    void ShowSettings() {
        const FrameId id = frameId;
        wchar_t text[64];
        swprintf(text, 64, L"%.2f", s_settings.falloff / 100.0);
        SetPlain(id, DLG_DEV_SOUND_FALLOFF + 1, text);
        swprintf(text, 64, L"%u%%", s_settings.minPercent);
        SetPlain(id, DLG_DEV_SOUND_MIN + 1, text);
        swprintf(text, 64, L"%u%%", s_settings.maxPercent);
        SetPlain(id, DLG_DEV_SOUND_MAX + 1, text);
        swprintf(text, 64, L"%u'", s_settings.distanceFeet);
        SetPlain(id, DLG_DEV_SOUND_DISTANCE + 1, text);
        // The distances are percentages of the default distance: with the defaults, 90 * 30 / 100
        // gives 27.00 feet here and 90 * 1200 / 100 gives 1080.00 below. The largest product the
        // sliders allow, 500 * 10000, fits the 32-bit multiplication.
        swprintf(text, 64, L"DefMinDist: %.2f'", s_settings.distanceFeet * s_settings.minPercent / 100.0);
        SetPlain(id, DLG_DEV_SOUND_MIN_TEXT, text);
        swprintf(text, 64, L"DefMaxDist: %.2f'", s_settings.distanceFeet * s_settings.maxPercent / 100.0);
        SetPlain(id, DLG_DEV_SOUND_MAX_TEXT, text);
    }

    // Reads the level back instead of taking the slider's value, so the text shows what the
    // category really holds.
    void ShowLevel(unsigned category) {
        wchar_t text[16];
        swprintf(text, 16, L"%d", ConstSoundCategoryGetLevel(category));
        SetPlain(frameId, DLG_DEV_SOUND_CATEGORY_FIRST + 2 + 3 * (int32_t)category, text);
    }

    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || !m_counted || n->notifyId != CTL_SLIDER_NOTIFY_CHANGED)
            return;
        const int32_t value = (int32_t)n->notifyData;
        const int32_t first = DLG_DEV_SOUND_CATEGORY_FIRST + 1;
        // Undoes the numbering used at creation: category sliders are 15, 18, 21 and so on, so
        // code 21 gives (21 - 15) / 3 = category 2. Other codes fall through to the settings.
        if (n->controlId >= first && (n->controlId - first) % 3 == 0) {
            const unsigned category = (unsigned)(n->controlId - first) / 3;
            // Codes beyond the last category are ignored.
            if (category < CONST_SOUND_CATEGORIES) {
                ConstSoundCategorySetLevel(category, value);
                ShowLevel(category);
            }
            return;
        }
        for (const Setting& s : s_soundRows) {
            if (s.slider != n->controlId)
                continue;
            // Clamped while still signed: the minimums are 0 or 1, so a negative value cannot turn
            // into a huge unsigned one.
            s_settings.*s.value = (uint32_t)(value < s.min ? s.min : value > s.max ? s.max : value);
            ShowSettings();
            // All four values go together whichever slider moved. Hundredths and percentages
            // become factors and feet become inches: the defaults would be sent as 1.0, 0.3, 12.0
            // and 1080.
            SndSetRolloff(s_settings.falloff / 100.0f, s_settings.minPercent / 100.0f, s_settings.maxPercent / 100.0f,
                          (float)s_settings.distanceFeet * INCHES_PER_FOOT);
        }
    }
};

// ---- Text -------------------------------------------------------------------------

constexpr uint32_t TEXT_SAMPLE = 41;
constexpr uint32_t VIEW_STYLE = 0x20380;
constexpr uint32_t DIALOG_FLAGS = 89;
constexpr uint32_t DESCRIPTION_COLOR = 0xFFC7F0FE;
constexpr int32_t  COLOR_TEXT_STYLE = 9;

// Indexed by style number, so the order matters; a number past the end is shown as a question
// mark.
const wchar_t* const s_styleNames[] = {L"BODY",      L"BODY_EMPHASIS", L"BODY_DEEMPHASIS", L"CONTROL",
                                       L"CONTROL_DISABLED", L"CONTROL_HIGHLIGHT", L"TITLEBAR", L"HEADER_1",
                                       L"HEADER_2",  L"BANNER_SUB",    L"BANNER",          L"CINECAPTION"};
const wchar_t* const s_fontNames[] = {L"BODY",     L"BODY_EMPHASIS", L"TITLEBAR", L"HEADER_1",
                                      L"HEADER_2", L"CINECAPTION",   L"BANNER_SUB", L"BANNER"};
// Indexed by bit position: bit 0 is Bold and bit 8 is Underline.
const wchar_t* const s_effectNames[] = {L"Bold",   L"Hotkey",         L"Inverse",     L"Outline",   L"Shadow",
                                        L"Shadow Inverse", L"Shadow Soft", L"Strikeout", L"Underline"};
// Each entry is both the text shown and the key for the colour lookup, so the spelling must match
// the markup's names.
const wchar_t* const s_colorNames[DLG_DEV_TEXT_COLORS] = {
    L"@CinName",   L"@ItemCommon", L"@ItemEnhance", L"@ItemUncommon", L"@ItemRare",
    L"@ItemUnique", L"@ItemDull",  L"@ItemBasic",   L"@ItemBonus",    L"@ItemAssign",
    L"@ItemCustom", L"@ItemRestrict", L"@Label",    L"@Quest",        L"@Warning",
};

// The array is taken by reference so that its length is deduced and follows the table.
template <size_t N> const wchar_t* NameOf(const wchar_t* const (&names)[N], unsigned i) {
    return i < N ? names[i] : L"?";
}

// Appends at most what fits; the buffer always ends in its terminator.
void Append(wchar_t* out, unsigned outChars, unsigned* used, const wchar_t* format, ...) {
    // With room for nothing but the terminator, later pieces are dropped.
    if (*used + 1 >= outChars)
        return;
    va_list args;
    va_start(args, format);
    const int n = vswprintf(out + *used, outChars - *used, format, args);
    va_end(args);
    // Covers both ways of reporting text that is too long. A negative result adds nothing, and the
    // terminator below cuts off any partial output. A full length is limited to the space: with 10
    // of 16 characters used and a result of 9, used becomes 15, the last index.
    if (n > 0)
        *used += (unsigned)n < outChars - *used ? (unsigned)n : outChars - *used - 1;
    out[*used] = 0;
}

class DlgDevText : public UiCtlBase {
public:
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        if (q->baseFlags)
            *q->baseFlags = DLG_DEV_CLASS_FLAGS;
    }

private:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        // A local record, so its address is good only until OnCreate returns.
        const CtlViewPageRecord page = {0, CtlFrameListProc, 0};
        const FrameId view = FrameCreate(id, VIEW_STYLE, DLG_DEV_TEXT_VIEW, UiCtlViewProc, (uintptr_t)&page, nullptr);
        // Stays 0 if the view could not be made or returns no page; both loops then do nothing,
        // but the dialog still gets its class and title.
        FrameId list = 0;
        if (view)
            FrameSendMsg(view, CTL_VIEW_MSG_GET_PAGE, nullptr, &list);
        // Runs on through both loops: style n has its sample at 2n and its description at 2n + 1,
        // and the colours follow. It advances even when an item cannot be made, so later codes do
        // not shift.
        int32_t code = 0;
        for (unsigned style = 0; list && style < CONST_TEXT_STYLES; ++style) {
            const ConstTextStyle* s = ConstTextStyleGet(style);
            if (const FrameId sample = CtlFrameListAddItem(list, 0, code++, CtlTextProc, (uintptr_t)TextEncode(TEXT_SAMPLE)))
                FrameSetTextStyle(sample, (int32_t)style);
            wchar_t text[512];
            // A style without a record is still described, with zeros for its font, effects and
            // colour.
            DlgDevTextDescribe(style, s ? s->font : 0, s ? s->flags : 0, s ? s->red : 0, s ? s->green : 0,
                               s ? s->blue : 0, FrameGetStyleLineHeight((int32_t)style), text, 512);
            if (const FrameId description = CtlFrameListAddItem(
                    list, 0, code++, CtlTextProc, (uintptr_t)TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, text, 0)))
                CtlTextSetColor(description, DESCRIPTION_COLOR);
        }
        // Each name in its own colour, read from the markup's colour table
        // (literal text never becomes markup).
        for (unsigned i = 0; list && i < DLG_DEV_TEXT_COLORS; ++i) {
            const FrameId item = CtlFrameListAddItem(list, 0, code++, CtlTextProc,
                                                     (uintptr_t)TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1,
                                                                                 s_colorNames[i], 0));
            if (!item)
                continue;
            FrameSetTextStyle(item, COLOR_TEXT_STYLE);
            uint32_t color = 0;
            // A name the lookup does not know still gets its item, but no colour is set on it.
            if (CtlTextMl::ConvertParamUnsigned(s_colorNames[i], &color, false))
                CtlTextSetColor(item, color);
        }
        FrameAddClass(id, UiCtlDlgProc, DIALOG_FLAGS);
        FrameSetTitle(id, TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, L"DlgDevText", 0));
    }

    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        // The dialog asks for the size of its view. Without a view the result is left untouched,
        // though the message is still answered.
        if (const FrameId view = FrameGetChild(frameId, DLG_DEV_TEXT_VIEW))
            *m->result = FrameMeasure(view, Vec2{m->width, m->height});
        Answer(0);
    }
};

}  // namespace

// Each piece is appended at the shared position used, so a small buffer yields a shortened but
// terminated description. Effects of 0x11 come out as "0x11 (Bold, Shadow)".
void DlgDevTextDescribe(unsigned style, uint32_t font, uint32_t effects, uint32_t red, uint32_t green, uint32_t blue,
                        float lineHeight, wchar_t* out, unsigned outChars) {
    if (!ALWAYS(out && outChars))
        return;
    unsigned used = 0;
    out[0] = 0;
    Append(out, outChars, &used, L"    * Style: %ls (%u)\n    * Font: %ls (%u)\n", NameOf(s_styleNames, style), style,
           NameOf(s_fontNames, font), font);
    Append(out, outChars, &used, L"    * Effects: %#x", effects);
    if (effects) {
        Append(out, outChars, &used, L" (");
        // Named bits are cleared as they are printed, so what remains has no name and becomes one
        // question mark: 0x201 gives "(Bold, ?)" and 0x200 gives "(?)".
        uint32_t left = effects;
        bool first = true;
        for (unsigned bit = 0; bit < sizeof(s_effectNames) / sizeof(s_effectNames[0]); ++bit) {
            if (!(left & (1u << bit)))
                continue;
            Append(out, outChars, &used, first ? L"%ls" : L", %ls", s_effectNames[bit]);
            left &= ~(1u << bit);
            first = false;
        }
        if (left)
            Append(out, outChars, &used, first ? L"?" : L", ?");
        Append(out, outChars, &used, L")");
    }
    // The hex form masks each component to a byte to keep two digits, while the decimals show the
    // value as passed: 300 prints as 2C and as 300.
    Append(out, outChars, &used, L"\n    * Color (RGB): 0x%02X%02X%02X (%u, %u, %u)\n", red & 0xFF, green & 0xFF,
           blue & 0xFF, red, green, blue);
    Append(out, outChars, &used, L"    * Height: %.1f\n\n", lineHeight);
}

int32_t DlgDevSoundProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<DlgDevSound, UiCtlTipProc>(hdr, payload, reply);
}

DlgDevSoundSettings DlgDevSoundGetSettings() { return s_settings; }

// Restores the stored values alone; the controls of an open dialog and the sound engine are not
// told.
void DlgDevSoundResetForTest() { s_settings = DEFAULT_SETTINGS; }

int32_t DlgDevTextProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<DlgDevText>(hdr, payload, reply);
}
