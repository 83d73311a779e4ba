/*
 * Dresses the engine's edit box and input-method windows in the interface's art, and builds a
 * labelled field from a text and such an edit box. Creating a UI edit field adds the box class to
 * the same frame; that class draws the background and the indicator, and answers the engine's
 * queries with the text colour and the procedures for the tip, candidate, reading and scroll
 * parts. The candidate skin in turn names the procedures for its own buttons, entries and count
 * line. The labelled field keeps no state: it passes messages down to its edit child and that
 * child's notifications up to its parent.
 */
#include "vx/ui/controls/uictledit.h"

#include "base/os/win32/osime.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimewnd.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictllist.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/uictlbase.h"

namespace {

// Edit box background: 32 x 16 art, the second while disabled or read-only.
constexpr uint32_t EDIT_ART = 134729;
constexpr uint32_t EDIT_ART_DISABLED = 134730;
constexpr FrameInsets EDIT_INSETS = {6, 3, 6, 3};
// The indicator icons: 17 x 17, seven a row, in a 128 x 128 art.
constexpr uint32_t IME_ICON_ART = 134719;
constexpr float    IME_ICON_SIDE = 17;
constexpr uint32_t IME_ICONS_PER_ROW = 7;

constexpr uint32_t ELEMENT_IME_INDICATOR = 12;
constexpr uint32_t IME_LANG_NO_INDICATOR = 5;
constexpr uint32_t IME_MODE_SUBMODE = 0x10000;
constexpr uint32_t IME_FIRST_CHT_ICON = 4;
constexpr uint32_t IME_FIRST_CHS_ICON = 15;

constexpr uint32_t CLASS_FLAGS_IME_SKIN = 4;
constexpr TextId   TEXT_CAPS_LOCK = 42;  // the caps-lock warning

bool DrawBackground(FrameId f, const FrameElementParam* e) {
    // Read when the element is drawn, so a change of either state shows only once the background
    // is drawn again.
    const bool plain = !FrameIsEnabledInTree(f) || CtlEditIsReadOnly(f);
    return UiSkinArtAdd(f, UiSkinArt{plain ? EDIT_ART_DISABLED : EDIT_ART, Coord2u{32, 16}, Vec2{0, 0},
                                     Vec2{32, 16}, true},
                        e->rect, e->layer, e->model);
}

bool DrawImeIndicator(FrameId f, const FrameElementParam* e) {
    // The language and mode are asked for without naming a frame, so focus decides which box may
    // show them.
    if (!FrameHasFocus(f))
        return false;
    const int32_t index = UiCtlEditImeIndex(ImeGetInputLanguage(), ImeGetConversionMode());
    if (index < 0)
        return false;
    // Turns the index into a cell of the art: 16 is column 2, row 2, at (34, 34). The last icon,
    // 23, is column 2, row 3, at (34, 51), still inside the 128 x 128 art.
    const Vec2 src = {(float)((uint32_t)index % IME_ICONS_PER_ROW) * IME_ICON_SIDE,
                      (float)((uint32_t)index / IME_ICONS_PER_ROW) * IME_ICON_SIDE};
    return UiSkinArtAdd(f, UiSkinArt{IME_ICON_ART, Coord2u{128, 128}, src, Vec2{IME_ICON_SIDE, IME_ICON_SIDE}, false},
                        e->rect, e->layer, e->model);
}

// Forwards a message to a child and returns its answer (0 without the child).
int32_t ToChild(FrameId parent, int32_t code, uint32_t msgId, const void* payload, void* reply) {
    const FrameId child = FrameGetChild(parent, code);
    return child ? FrameSendMsg(child, msgId, payload, reply) : 0;
}

class LabelledEdit : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const UiCtlLabelledEditParam* p = (const UiCtlLabelledEditParam*)create->createParam;
        const FrameId self = frameId;
        // A null create parameter is allowed: the edit field then gets only the fixed style bits
        // and the label no text.
        FrameCreate(self, (p ? p->editStyle : 0) | 0x300, UI_LABELLED_EDIT_CHILD_EDIT, UiCtlEditProc, 0, nullptr);
        const FrameId label = FrameCreate(self, 0x300, UI_LABELLED_EDIT_CHILD_LABEL, CtlTextMlProc,
                                          (uintptr_t)(p ? p->codedLabel : nullptr), nullptr);
        if (label) {
            FrameSendMsg(label, CTL_TEXTML_MSG_SET_FORMAT, (const void*)(uintptr_t)16, nullptr);
            // Clears these flags on the label, so the text takes neither the first button nor
            // hovering.
            FrameSetMouseFlags(label, 0, FRAME_MOUSE_BUTTON0 | FRAME_MOUSE_HOVER);
        }
    }
    void OnEnable(uintptr_t enable) override {
        if (const FrameId edit = FrameGetChild(frameId, UI_LABELLED_EDIT_CHILD_EDIT))
            FrameEnable(edit, (int)enable);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        // Passes on only the edit child's notifications in this range, with data and parameter
        // unchanged; those of the label stop here.
        if (n->controlId == UI_LABELLED_EDIT_CHILD_EDIT && n->notifyId >= CTL_EDIT_NOTIFY_CHANGED &&
            n->notifyId <= CTL_EDIT_NOTIFY_TAB)
            FrameNotify(frameId, n->notifyId, n->notifyData, n->notifyParam);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        const FrameId self = frameId;
        const FrameId edit = FrameGetChild(self, UI_LABELLED_EDIT_CHILD_EDIT);
        const FrameId label = FrameGetChild(self, UI_LABELLED_EDIT_CHILD_LABEL);
        if (!edit || !label)
            return;
        const float width = layout->width, height = layout->height;
        const Vec2 labelSize = FrameMeasure(label, Vec2{width, height});
        const Vec2 editSize = FrameMeasure(edit, Vec2{width, height});
        // The label keeps half the height difference between itself and the y = height edge. With
        // an edit of 24 and a label of 16 that is 4: in a field 24 high the label starts at 4 and
        // is centred, in one 40 high it starts at 20.
        const float lowered = (editSize.y - labelSize.y) * 0.5f;
        FrameSetRect(label, Vec2{0, height - lowered - labelSize.y}, labelSize);
        // The edit field begins half a line after the label and takes the remaining width. A label
        // of 60 and a line of 20 put it at 70, so a field 200 wide leaves 130; one of 65 leaves 0
        // instead of a negative width.
        const float left = labelSize.x + FrameGetLineHeight(self) * 0.5f;
        FrameSetRect(edit, Vec2{left, 0}, Vec2{width > left ? width - left : 0, height});
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        const FrameId self = frameId;
        // The field takes the whole width it is offered and the height of its taller child.
        const Vec2 avail = {measure->width, measure->height};
        const Vec2 a = FrameMeasure(FrameGetChild(self, UI_LABELLED_EDIT_CHILD_EDIT), avail);
        const Vec2 b = FrameMeasure(FrameGetChild(self, UI_LABELLED_EDIT_CHILD_LABEL), avail);
        *measure->result = Vec2{measure->width, a.y > b.y ? a.y : b.y};
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        const FrameId self = frameId;
        // These numbers belong to the edit child, so a message of the field's own must lie outside
        // 70 to 81, as 82 and 83 do.
        if (msgId >= 70 && msgId <= 81) {
            *answered = true;
            return ToChild(self, UI_LABELLED_EDIT_CHILD_EDIT, msgId, payload, reply);
        }
        if (msgId == UI_LABELLED_EDIT_MSG_LABEL_SIZE) {
            *answered = true;
            if (reply)
                *(Vec2*)reply = FrameMeasure(FrameGetChild(self, UI_LABELLED_EDIT_CHILD_LABEL), Vec2{0, 0});
            return 1;
        }
        if (msgId == UI_LABELLED_EDIT_MSG_SET_LABEL) {
            *answered = true;
            // The label is an engine text with its own message number, so the request is
            // translated instead of forwarded as it came.
            return ToChild(self, UI_LABELLED_EDIT_CHILD_LABEL, CTL_TEXTML_MSG_SET_CODED_TEXT, payload, nullptr);
        }
        return 0;
    }
};

}  // namespace

// The upper 16 bits of the mode word hold the submode. A Traditional Chinese mode of 0x20000 gives
// 2 + 4 = 6, a Simplified one 2 + 15 = 17.
int32_t UiCtlEditImeIndex(uint32_t language, uint32_t mode) {
    if (language == IME_LANG_NONE || language == IME_LANG_NO_INDICATOR)
        return -1;
    uint32_t index;
    if (mode < IME_MODE_SUBMODE) {
        // Without a submode, mode 0 gives icon 0 whatever the language; for other modes the
        // language word itself is the icon's index.
        index = mode ? language : 0;
    } else if (language == IME_LANG_CHT) {
        index = (mode >> 16) + IME_FIRST_CHT_ICON;
    } else if (language == IME_LANG_CHS) {
        index = (mode >> 16) + IME_FIRST_CHS_ICON;
    } else {
        return -1;  // a submode only the Chinese input methods report
    }
    // Catches both large language words and large submodes: Simplified Chinese submode 8 gives 23,
    // the last icon, while 9 gives 24 and so -1.
    return index < UI_EDIT_IME_ICONS ? (int32_t)index : -1;
}

namespace {

// Adds the edit box class once the engine's edit box stands.
class EditSkin : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override { FrameAddClass(frameId, UiCtlEditBoxProc, 0); }
};

// The edit box's looks: background, input-method indicator, text colour,
// the caps-lock tip and the input-method windows' skins.
class EditBoxSkin : public UiCtlBase {
public:
    void OnDrawSkin(const void* payload) override {
        const FrameElementParam* e = (const FrameElementParam*)payload;
        // The caret and the selection are the edit box's solid colours.
        if (e && e->kind == FRAME_ELEMENT_BACKGROUND)
            Answer(DrawBackground(frameId, e) ? 1 : 0);
        else if (e && e->kind == ELEMENT_IME_INDICATOR)
            Answer(DrawImeIndicator(frameId, e) ? 1 : 0);
    }
    void OnGetInsets(void* reply) override { AnswerInsets(reply, EDIT_INSETS); }
    // The enabled state picks both the background art and the text colour, so the content has to
    // be drawn anew.
    void OnEnable(uintptr_t) override { FrameClearContent(frameId); }
    // The box repaints only when the language or the open state changes; the
    // icon also follows the mode word's submode.
    void OnImeChanged(const void*) override { FrameClearContent(frameId); }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        switch (msgId) {
        case CTL_EDIT_MSG_DRAW_TEXT: {
            const FrameTextBlock* t = (const FrameTextBlock*)payload;
            if (!t)
                return 0;
            // Only the enabled state matters here: a read-only box wears the disabled background
            // but keeps the normal text colour. The text's place, flags and models are the
            // engine's, passed on unchanged.
            const uint32_t color = FrameIsEnabledInTree(frameId) ? UI_TEXT_COLOR_NORMAL : UI_TEXT_COLOR_DISABLED;
            FrameAddText(frameId, t->text, t->count, t->rect, t->alignment, FRAME_TEXT_STYLE_DEFAULT, t->flags, color,
                         t->params, t->models, FRAME_LAYER_TEXT);
            break;
        }
        case CTL_EDIT_MSG_WARNING_QUERY: {
            // The box creates the tip at once, copying the temporary text.
            CtlEditWarning* warning = (CtlEditWarning*)reply;
            if (ALWAYS_TEXT(warning, "param")) {
                warning->createParam = (uintptr_t)TextEncode(TEXT_CAPS_LOCK);
                warning->classProc = UiCtlTipProc;
            }
            break;
        }
        case CTL_EDIT_MSG_PROCS_QUERY: {
            CtlEditProcs* procs = (CtlEditProcs*)reply;
            if (ALWAYS_TEXT(procs, "param")) {
                // Names the skinned procedures defined at the end of this file, which is how the
                // box's input-method windows come to wear them.
                procs->candidateProc = UiCtlImeCandProc;
                procs->readingProc = UiCtlImeReadingProc;
                procs->scrollProc = UiCtlSpinProc;
            }
            break;
        }
        default: return 0;
        }
        *answered = true;
        // Handled and unhandled messages both return 0; the answered flag is what tells them
        // apart. A query with a null reply still counts as answered.
        return 0;
    }
};

// The input-method windows: the engine's, told by their class flags that
// they wear the interface's skin.
class ImeSkin : public UiCtlBase {
public:
    // Needs no instance, and ImeCandSkin inherits it, so the candidate and reading windows report
    // the same flag.
    static void OnQueryBase(const FrameMsgQueryBase* q) { *q->baseFlags = CLASS_FLAGS_IME_SKIN; }
};

// The candidate window's page buttons: the check box's background and its
// fixed insets (shifted while pushed) on a plain button with its arrow.
constexpr wchar_t IME_PAGE_NEXT[] = L">";
constexpr wchar_t IME_PAGE_PREV[] = L"<";
// The label is a template argument, which has to be a named array and not a string literal. Each
// arrow thus has its own class and procedure, and the button needs no create parameter to know its
// text.
template <const wchar_t* Label> class ImePageButton : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        // The base creates its button first, as the text can be set only on a finished one; the
        // frame is then checked because the base's code has run in between.
        BaseAnswer();
        if (FrameIsValid(frameId))
            CtlBtnSetText(frameId, Label);
    }
};

// The candidate window's count line: static text, one centred line.
constexpr uint32_t IME_CAND_TEXT_FORMAT = FRAME_TEXT_SINGLE_LINE | FRAME_TEXT_CENTER;
class ImeCandText : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        // Same order as in the page buttons: the text control must exist before it can take a
        // format.
        BaseAnswer();
        if (FrameIsValid(frameId))
            FrameSendMsg(frameId, CTL_TEXT_MSG_SET_FORMAT, (const void*)(uintptr_t)IME_CAND_TEXT_FORMAT, nullptr);
    }
};

int32_t ImePageNextProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ImePageButton<IME_PAGE_NEXT>, UiCtlCheckBoxProc>(hdr, payload, reply);
}
int32_t ImePagePrevProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ImePageButton<IME_PAGE_PREV>, UiCtlCheckBoxProc>(hdr, payload, reply);
}
int32_t ImeCandTextProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ImeCandText, CtlTextProc>(hdr, payload, reply);
}

class ImeCandSkin : public ImeSkin {
public:
    int32_t OnControlMsg(uint32_t msgId, const void*, void* reply, bool* answered) override {
        CtlImeCandMetrics* m = (CtlImeCandMetrics*)reply;
        // Another message or a null reply is left unanswered, and the metrics stay untouched.
        if (msgId != CTL_IMECAND_MSG_METRICS || !m)
            return 0;
        // Entries are list entries, whose numbers carry text flag 1 already.
        m->nextProc = ImePageNextProc;
        m->prevProc = ImePagePrevProc;
        m->candidateProc = UiCtlListEntryProc;
        m->scrollProc = UiCtlSpinProc;
        m->labelProc = ImeCandTextProc;
        m->gapPrev = 2;
        m->gapScroll = 3;
        m->gapLabel = 6;
        m->numberWidthRow = 16;
        m->minWidthColumn = 60;
        m->numberWidthColumn = 24;
        *answered = true;
        return 0;
    }
};

}  // namespace

int32_t UiCtlEditProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<EditSkin, CtlEditProc>(hdr, payload, reply);
}

int32_t UiCtlEditBoxProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // No base procedure is named: this class is added to a frame that already has the engine's
    // edit box under it, and works only there.
    return UiCtlInstanceProc<EditBoxSkin>(hdr, payload, reply);
}

int32_t UiCtlImeCandProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ImeCandSkin, CtlImeCandProc>(hdr, payload, reply);
}

int32_t UiCtlImeReadingProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ImeSkin, CtlImeReadingProc>(hdr, payload, reply);
}

int32_t UiCtlLabelledEditProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<LabelledEdit>(hdr, payload, reply);
}
