/*
 * Answers the frame messages of a name-and-value row and of a few dressed frames: a value text, a
 * titled panel, a plus button and a small text. Each public procedure hands its message to a
 * handler class, in some cases with a base procedure whose answer the handler takes first and then
 * adjusts. The row makes its two children on creation and finds them again by child id when a name
 * or value arrives, so it stores no frame ids of its own. The value child is a static text with
 * two more classes stacked on it, and their order matters.
 */
#include "vx/ui/controls/uictlstat.h"

#include "base/rtl/err.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/text/codedstr.h"
#include "engine/text/text.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"

#include <wchar.h>

namespace {

// ---- Stat control ----------------------------------------------------------------

constexpr uint32_t NAME_STYLE = CTL_TEXT_STYLE_CHAR_BREAK | FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_MEASURE;
constexpr uint32_t VALUE_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_MEASURE;
constexpr uint32_t VALUE_TEXT_STYLE = CTL_TEXT_STYLE_CHAR_BREAK | CTL_TEXT_STYLE_VCENTER | CTL_TEXT_STYLE_CENTER;
constexpr uint32_t VALUE_TEXT_FORMAT = 64;
// Pins the combined bits, so a change to one of the named style flags stops the build here instead
// of silently altering the texts.
static_assert(NAME_STYLE == 0x80300 && VALUE_TEXT_STYLE == 0xA4000, "the texts' styles");
// Insets run left, bottom, right, top: 2 units are kept free below and above the row.
constexpr FrameInsets STAT_INSETS = {0, 2, 0, 2};

class Stat : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        // The value at the right, the gap, the name at the left.
        using L = Ui::CLayout;
        // The layout refers to the children by id before either frame exists, so the ids given
        // here must match those passed to FrameCreate below.
        layout.SetFrame(id);
        layout.BeginRow(L::H_FILL, L::V_FILL, false);
        layout.AddControl(UI_STAT_CHILD_VALUE, L::H_RIGHT, L::V_CENTER, true);
        layout.AddSpacer(UI_STAT_GAP, L::H_RIGHT, L::V_CENTER);
        layout.AddControl(UI_STAT_CHILD_NAME, L::H_LEFT, L::V_CENTER, true);
        layout.End();
        const FrameId name = FrameCreate(id, NAME_STYLE, UI_STAT_CHILD_NAME, CtlTextProc, 0, nullptr);
        if (name && FrameIsValid(name)) {
            CtlTextSetColor(name, UI_STAT_NAME_COLOR);
            // A value of 0 under a full mask clears every mouse flag, so the mouse passes through
            // the text to what lies under it.
            FrameSetMouseFlags(name, 0, ~0u);
        }
        // Making the first child can run other handlers, so the row is tested again before a
        // second child is attached to it.
        if (!FrameIsValid(id))
            return;
        const FrameId value = FrameCreate(id, VALUE_STYLE, UI_STAT_CHILD_VALUE, UiCtlStatValueProc, 0, nullptr);
        if (value && FrameIsValid(value))
            FrameSetMouseFlags(value, 0, ~0u);
    }
    void OnGetInsets(void* reply) override {
        ASSERT_TEXT(reply, "clientBorder");
        AnswerInsets(reply, STAT_INSETS);
    }
    void OnLayout(const FrameMsgLayout* l) override { AnswerLayout(l); }
    void OnMeasure(const FrameMsgMeasure* m) override { AnswerMeasure(m); }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        switch (msgId) {
        case UI_STAT_MSG_SET_NAME:
            *answered = true;
            // A null payload leaves the old text in place, yet the message still counts as
            // answered.
            if (ALWAYS_TEXT(payload, "codedName"))
                CtlTextSetCodedText(FrameGetChild(frameId, UI_STAT_CHILD_NAME), (const wchar_t*)payload);
            return 0;
        case UI_STAT_MSG_SET_VALUE:
            *answered = true;
            if (ALWAYS_TEXT(payload, "codedText"))
                CtlTextSetCodedText(FrameGetChild(frameId, UI_STAT_CHILD_VALUE), (const wchar_t*)payload);
            return 0;
        case UI_STAT_MSG_SET_VALUE_INT: {
            *answered = true;
            // Widened before negating, so the smallest number shows too.
            const int64_t n = (int32_t)(intptr_t)payload;
            // Zero takes the first text. For -5 the second text gets 5, and for -2147483648 it
            // gets 2147483648, which fits uint32_t though not int32_t.
            const wchar_t* coded = n >= 0 ? TextEncodeParams(UI_TEXT_NUMBER, TEXT_PARAM_NUM1, (uint32_t)n, 0)
                                          : TextEncodeParams(UI_TEXT_NUMBER_NEGATIVE, TEXT_PARAM_NUM1, (uint32_t)-n, 0);
            // Coded text and number go to the same child, so the later of the two messages decides
            // what shows.
            CtlTextSetCodedText(FrameGetChild(frameId, UI_STAT_CHILD_VALUE), coded);
            return 0;
        }
        default:
            return 0;
        }
    }
};

// The value text's own class, above the panel skin: it adjusts the skin's
// insets and the text's measure.
class StatValueFit : public UiCtlBase {
public:
    void OnGetInsets(void* reply) override {
        BaseAnswer();
        // The subtraction works on what the classes below have just written, so BaseAnswer has to
        // come first.
        if (reply)
            ((FrameInsets*)reply)->bottom -= 2;
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        BaseAnswer();
        // Only the width is raised, and only when too small: 10 becomes 23, 40 stays 40.
        if (m && m->result && m->result->x < UI_STAT_VALUE_MIN_WIDTH)
            m->result->x = UI_STAT_VALUE_MIN_WIDTH;
    }
};

int32_t StatValueFitProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<StatValueFit>(hdr, payload, reply);
}

class StatValue : public UiCtlBase {
public:
    // Adds the wrapping and centring bits to the style that the base text is made with, keeping
    // the bits the creator passed.
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        if (q->style)
            *q->style |= VALUE_TEXT_STYLE;
    }
    void OnCreate(const FrameMsgCreate*) override {
        BaseAnswer();
        const FrameId id = frameId;
        if (!FrameIsValid(id))
            return;
        CtlTextSetColor(id, UI_STAT_VALUE_COLOR);
        CtlTextSetFormat(id, VALUE_TEXT_FORMAT);
        // The panel skin goes on before the fitting class, because the fitting class corrects the
        // insets answered beneath it. Each step is guarded by a fresh validity test on the copied
        // id.
        FrameAddClass(id, UiCtlPanelProc, 0);
        if (FrameIsValid(id))
            FrameAddClass(id, StatValueFitProc, 0);
    }
};

// ---- Titled panel ------------------------------------------------------------------

constexpr Coord2u  TITLED_ART_DIMS = {128, 32};
constexpr float    TITLED_BAND_SIDE = 5, TITLED_BAND_ABOVE = 12, TITLED_TEXT_SIDE = 32;
constexpr int32_t  TITLED_TEXT_STYLE = 1;
constexpr uint32_t TITLED_ALIGNMENT = 20, TITLED_FLAGS = 64;
constexpr unsigned TITLED_LAYER_BAND = 0, TITLED_LAYER_TITLE = 3;

class TitledPanel : public UiCtlBase {
public:
    // The top inset equals the title height, so the client area begins where the band's lower edge
    // lies.
    void OnGetInsets(void* reply) override { AnswerInsets(reply, FrameInsets{0, 0, 0, UI_TITLED_PANEL_TITLE_HEIGHT}); }
    void OnPaint(const void* payload) override {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        if (!p)
            return;
        const FrameRectF& f = p->frame;
        // The layer flags say which layers are wanted in this pass, so band and title can be
        // rebuilt independently.
        if (p->layerFlags & (1u << TITLED_LAYER_BAND)) {
            // y grows upward, so y1 is the top. A frame from (0, 0) to (200, 100) gets a band from
            // (5, 80) to (195, 112): 20 inside plus 12 above the frame make 32, the height of the
            // art.
            const FrameRectF band = {f.x0 + TITLED_BAND_SIDE, f.y1 - UI_TITLED_PANEL_TITLE_HEIGHT, f.x1 - TITLED_BAND_SIDE,
                                     f.y1 + TITLED_BAND_ABOVE};
            UiArtAddNineGridEven(frameId, band, UI_TITLED_PANEL_ART, TITLED_ART_DIMS, UI_ART_TEX_OP, TITLED_LAYER_BAND,
                                 nullptr);
        }
        if (p->layerFlags & (1u << TITLED_LAYER_TITLE)) {
            const wchar_t* title = FrameGetTitleText(frameId);
            const FrameRectF rect = {f.x0 + TITLED_TEXT_SIDE, f.y1 - UI_TITLED_PANEL_TITLE_HEIGHT, f.x1 - TITLED_TEXT_SIDE, f.y1};
            // With 32 units kept free at each side, a frame 64 wide or less has no room left and
            // shows no title.
            if (title && *title && rect.x1 > rect.x0)
                FrameAddText(frameId, title, (uint32_t)wcslen(title), rect, TITLED_ALIGNMENT, TITLED_TEXT_STYLE,
                             TITLED_FLAGS, UI_TITLED_PANEL_TEXT_COLOR, nullptr, nullptr, TITLED_LAYER_TITLE);
        }
    }
};

// ---- "+" button and small static text -------------------------------------------------

class PlusButton : public UiCtlBase {
public:
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        // Either pointer may be null, so style and class flags are extended separately; both must
        // be set before the base button is made.
        if (q->style)
            *q->style |= UI_BTN_STYLE_ART;
        if (q->baseFlags)
            *q->baseFlags |= UI_BTN_CLASS_LARGE;
    }
    void OnCreate(const FrameMsgCreate*) override {
        BaseAnswer();
        // The label is sent after BaseAnswer, when the base button has handled its own creation
        // and can take a text.
        if (FrameIsValid(frameId))
            FrameSendMsg(frameId, CTL_BTN_MSG_SET_TEXT, L"+", nullptr);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        BaseAnswer();
        // Added to the width the base button measured for its label, so the margin follows the
        // label and the font.
        if (m && m->result)
            m->result->x += UI_PLUS_BUTTON_EXTRA_WIDTH;
    }
};

class SmallText : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        BaseAnswer();
        // Set after the base text's own creation, so that creation cannot put another text style
        // over it.
        if (FrameIsValid(frameId))
            FrameSetTextStyle(frameId, UI_SMALL_TEXT_STYLE);
    }
};

}  // namespace

int32_t UiCtlStatProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Stat>(hdr, payload, reply);
}

void UiCtlStatSetValue(FrameId frameId, int32_t value) {
    // The number travels in the pointer itself, not behind it. Going through intptr_t keeps the
    // sign, and the receiver narrows it back to int32_t.
    FrameSendMsg(frameId, UI_STAT_MSG_SET_VALUE_INT, (const void*)(intptr_t)value, nullptr);
}

int32_t UiCtlStatValueProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // With the engine's text as base, the row can use the ordinary text calls on this child.
    return UiCtlInstanceProc<StatValue, CtlTextProc>(hdr, payload, reply);
}

int32_t UiCtlTitledPanelProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<TitledPanel>(hdr, payload, reply);
}

int32_t UiCtlPlusButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<PlusButton, UiCtlBtnProc>(hdr, payload, reply);
}

int32_t UiCtlSmallTextProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<SmallText, CtlTextProc>(hdr, payload, reply);
}
