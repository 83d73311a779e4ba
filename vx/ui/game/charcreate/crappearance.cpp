// The look pages of character creation: four pickers of small 3D previews
// (face, hair style, hair colour, skin colour), the body-scale slider beside
// the figure and the colours of the five starting items.  The pickers build
// their previews one per 1/32 s and only while open, so entering the state
// does not build dozens of figures in one frame; a change of another
// property rebuilds them, a change of sex or profession only re-dresses them.
#include "vx/ui/game/charcreate/crpages.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/random.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/char/chardata.h"
#include "vx/const/programmer/constchar.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/ui/char/uichmodel.h"
#include "vx/ui/char/uipregame.h"
#include "vx/ui/controls/uictlanimselection.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/charcreate/crcontext.h"
#include "vx/ui/game/controls/gmctlcolorpick.h"
#include "vx/ui/game/controls/gmctlitemimage.h"
#include "vx/ui/game/gmdoll.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

namespace {

constexpr uint32_t CR_LOOK_LABEL_COLOR = 0xFFFFEAB8;
constexpr int32_t  CR_LOOK_TEXT_STYLE = 8;
constexpr uint32_t CR_LOOK_SELECT_SOUND = 175330, CR_LOOK_SLIDER_SOUND = 175332;
constexpr uint32_t CR_ART_LABEL = 164439, CR_ART_PICKER = 164437, CR_ART_CELL = 164435;
constexpr uint32_t CR_ART_MARKER = 164463, CR_ART_MARKER_SHINE = 164461, CR_ART_TRACK = 164459;
constexpr float    CR_TRACK_CAP = 16;
constexpr unsigned CR_PROP_SCALE = 5;
// The two timers live on different frames: the load timer on a picker, the fade timer on a cell.
// OnTimer in each class still tests the code before it acts.
constexpr uint32_t CR_CELL_STYLE = 0x18200, CR_PICKER_STYLE = 0x100;
constexpr float    CR_FADE = 0.5f, CR_LOAD_TICK = 1.0f / 32, CR_CELL_TICK = 1.0f / 60;
// A grown cell keeps its centre: 68 plus a lift of 5.1 on each side is 78.2. Changing the size,
// the grown size or the lift alone would make cells drift sideways as they grow.
constexpr float    CR_CELL_SIZE = 68, CR_CELL_GROWN = 78.2f, CR_CELL_LIFT = 5.1f, CR_CELL_SMOOTH = 0.075f;
// Opacity of a closed picker's background. Expand fades between this value and 1, and OnCreate
// starts the background here, so the first fade begins without a jump.
constexpr float    CR_BACKGROUND_REST = 0.1f;
constexpr uint32_t CR_TIMER_LOAD = 1, CR_TIMER_FADE = 0;
// Every bit set except the lowest four.
constexpr uint32_t CR_HIDE_MASK = (uint32_t)-16;

void CrLookSound(uint32_t fileId) {
    wchar_t sound[3];
    FileIdToPath(fileId, sound);
    UiPlaySound(sound, 0);
}

}  // namespace

// The pages lie over the pre-game scene: where none of their controls is,
// the mouse reaches the scene (its camera turns and zooms the figure).
void CrLetMouseThrough(FrameId page) { FrameSetMouseFlags(page, 0, ~0u); }

namespace {

Vec2 CrSizeOf(FrameId f) {
    // A zero frame gives a zero size, so callers may pass the result of a failed lookup and still
    // compute with defined numbers.
    Vec2 size = {0, 0};
    if (f)
        FrameGetLayoutInfo(f, nullptr, &size, nullptr, nullptr);
    return size;
}

// The label art behind a label, reaching 5 units left and 8 up.
class CrLabelDecoration : public UiCtlBase {
public:
    // The y axis grows upward, so the extra 8 on the rectangle's top edge is what lets the art
    // rise above the label. The layer bit is tested because the art belongs to layer 0 and must be
    // added only when that layer is repainted.
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        if (paint && (paint->layerFlags & 1))
            UiArtAdd(frameId, FrameRectF{-5, 0, paint->width, paint->height + 8}, CR_ART_LABEL, Coord2u{256, 64},
                     UI_ART_TEX_OP, 0, 0, nullptr);
    }
};
int32_t CrLabelDecorationProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CrLabelDecoration>(hdr, payload, reply);
}

// A static label in the look pages' style.
FrameId CrLabel(FrameId parent, uint32_t style, int32_t code, TextId text, const wchar_t* name) {
    // The encoded text travels as the create parameter. Colour and text style are set afterwards
    // on the new frame, and a failed creation returns 0, which callers test before they add a
    // class or change mouse flags.
    const FrameId label = FrameCreate(parent, style, code, CtlTextProc, (uintptr_t)TextEncode(text), name);
    if (!label)
        return 0;
    FrameSetTextStyle(label, CR_LOOK_TEXT_STYLE);
    CtlTextSetColor(label, CR_LOOK_LABEL_COLOR);
    return label;
}

// The nine-grid behind a picker.
class CrPickerBackground : public UiCtlBase {
public:
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        if (paint && (paint->layerFlags & 1))
            UiArtAddNineGridEven(frameId, paint->client, CR_ART_PICKER, Coord2u{128, 128}, UI_ART_TEX_OP, 0, nullptr);
    }
    void OnGetInsets(void* reply) override { AnswerInsets(reply, FrameInsets{13, 10, 11, 13}); }
};
int32_t CrPickerBackgroundProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CrPickerBackground>(hdr, payload, reply);
}

// ---- a cell ----

struct CrSpring {
    // One smoothed value. The velocity is kept between steps, so when the target changes in
    // mid-motion the value bends towards the new target instead of starting again from rest.
    float smooth, value, target, velocity;
    void  Step(float dt) { value = MathSmoothDamp(value, target, &velocity, smooth, dt); }
};

// One choice of one property, drawn as a figure: the class sits on top of GmDollProc, and messages
// it does not answer, such as the picker's DOLL_MSG ones, are meant for that procedure. The cell
// adds three things of its own: growing under the mouse or when selected, fading with its picker,
// and writing its choice to the context on a click.
class CrPreviewCell : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const CrCellParam* param = create ? (const CrCellParam*)create->createParam : nullptr;
        BaseAnswer();
        // With no context the cell stays inert: m_context remains null, which OnButtonDown tests,
        // and no timing messages are subscribed. The frame is tested again because the base
        // handler has already run by now.
        if (!ALWAYS_TEXT(param && param->context, "!obj") || !FrameIsValid(frameId))
            return;
        m_context = param->context;
        m_property = param->property;
        m_choice = param->choice;
        FrameMsgSubscribe(frameId, FRAME_MSG_TIMING);
        // Remembered so that OnDestroy undoes the subscription only if OnCreate got this far.
        m_subscribed = true;
    }
    void OnDestroy() override {
        if (m_subscribed)
            FrameMsgUnsubscribe(frameId, FRAME_MSG_TIMING);
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        (void)mouse;
        if (!m_context)
            return;
        // The cell does not mark itself as selected. The picker does that with CR_CELL_MSG_SELECT
        // when it hears that its property changed, so clicks and arrow keys share one path and the
        // old cell is released at the same time.
        CrContextSetProperty(m_context, m_property, m_choice);
        CrLookSound(CR_LOOK_SELECT_SOUND);
    }
    void OnHover(const void* payload) override {
        // A selected cell is already grown and must stay so when the mouse leaves it. For the
        // others a null payload means the mouse has gone.
        if (m_selected)
            return;
        Grow(payload != nullptr);
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        // The cell art belongs to layer 1, hence bit 2 of the flags. It overhangs the cell by 2.5
        // units on each side.
        if (paint && (paint->layerFlags & 2))
            UiArtAdd(frameId, FrameRectF{-2.5f, -2.5f, paint->width + 2.5f, paint->height + 2.5f}, CR_ART_CELL,
                     Coord2u{64, 64}, UI_ART_TEX_OP, 0, 1, nullptr);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)reply;
        if (msgId == CR_CELL_MSG_SELECT) {
            *answered = true;
            // The payload is a plain yes or no: null releases the cell, anything else selects it.
            // Repeating the present state changes nothing, so the springs and the depth layer are
            // left alone.
            const bool selected = payload != nullptr;
            if (selected != m_selected) {
                m_selected = selected;
                Grow(selected);
            }
            return 1;
        }
        if (msgId == CR_CELL_MSG_FADE && payload) {
            *answered = true;
            const CrCellFade* fade = (const CrCellFade*)payload;
            // Equal ends would divide by zero in the elapsed time below. Writing the test as a
            // negated comparison also turns away a duration that is not a number. In both cases a
            // fade already running goes on undisturbed.
            if (!(fade->seconds > 0) || fade->to == fade->from)
                return 1;
            const float current = FrameGetOpacity(frameId);
            m_fade = *fade;
            // A new fade starts from the opacity the cell has now, by working out how far along it
            // would already be. Opening from 0 to 1 in 0.5 s at opacity 0.4 gives 0.5 * 0.4 = 0.2
            // s elapsed, 0.3 s to go. Closing from 1 to 0 at 0.4 gives 0.5 * (-0.6 / -1) = 0.3 s
            // elapsed, 0.2 s to go. Reversing a picker halfway therefore shows no jump.
            m_elapsed = fade->seconds * (current - fade->from) / (fade->to - fade->from);
            // Catches an opacity that lies before the start of the fade, and a result that is not
            // a number. A value past the end is cut by OnTimer at the next tick.
            if (!(m_elapsed >= 0))
                m_elapsed = 0;
            // An earlier fade may still have its timer pending, and the new one must start with a
            // full tick of its own.
            FrameKillTimer(frameId, CR_TIMER_FADE);
            FrameSetTimer(frameId, CR_TIMER_FADE, CR_CELL_TICK);
            return 1;
        }
        return 0;
    }
    void OnTimer(const FrameMsgTimer* timer) override {
        // The duration is zero until the first fade message, and the opacity below divides by it.
        if (!timer || timer->code != CR_TIMER_FADE || !(m_fade.seconds > 0))
            return;
        m_elapsed += timer->elapsed;
        // The cut makes the last tick land exactly on the target opacity, however late the timer
        // comes.
        if (m_elapsed > m_fade.seconds)
            m_elapsed = m_fade.seconds;
        const float opacity = m_fade.from + (m_elapsed / m_fade.seconds) * (m_fade.to - m_fade.from);
        // The figure and the cell's frame each have their own opacity and are given the same
        // value, so that the figure and the art around it fade together.
        FrameSendMsg(frameId, DOLL_MSG_SET_ALPHA, &opacity, nullptr);
        FrameSetOpacity(frameId, opacity);
        // The timer is armed again for each tick until the fade has run its time. The frame is
        // tested because the message to the doll has run other code since the timer arrived.
        if (m_elapsed < m_fade.seconds && FrameIsValid(frameId))
            FrameSetTimer(frameId, CR_TIMER_FADE, CR_CELL_TICK);
    }
    // Moves the cell on each timing message; the first float of the payload is the time passed.
    // While the cell is hidden its springs stand still, so a change of target made then is
    // animated after it is shown.
    void OnTiming(const void* payload) override {
        const float dt = payload ? ((const float*)payload)[0] : 0;
        if (!(dt > 0) || !FrameIsShown(frameId))
            return;
        // Both springs use the same smoothing time, so the offset keeps pace with half the growth
        // and the cell swells about its centre: at the end the corner has moved by 5.1 and the
        // side has gained 10.2.
        m_offset.Step(dt);
        m_size.Step(dt);
        const FrameId picker = FrameGetParent(frameId);
        // The place is derived anew each time, because cells hang from the picker's top edge and
        // the picker's height changes with its number of choices. The picker's OnLayout relies on
        // this and does not place the cells.
        const Vec2    origin = CrPickerCellOrigin(m_choice, CrSizeOf(picker).y);
        FrameSetRect(frameId, Vec2{origin.x - m_offset.value, origin.y - m_offset.value},
                     Vec2{m_size.value, m_size.value});
    }

private:
    void Grow(bool grown) {
        // Sets targets alone; OnTiming does the moving. The depth layer changes at once, so that
        // the enlarged cell lies over its neighbours, which are on layer 1.
        m_offset.target = grown ? CR_CELL_LIFT : 0;
        m_size.target = grown ? CR_CELL_GROWN : CR_CELL_SIZE;
        FrameSetDepthLayer(frameId, grown ? 2 : 1);
    }

    CrContext* m_context = nullptr;
    uint32_t   m_property = 0, m_choice = 0;
    CrSpring   m_offset = {CR_CELL_SMOOTH, 0, 0, 0};
    // Value and target start equal, so a new cell appears at its resting size without an
    // animation.
    CrSpring   m_size = {CR_CELL_SMOOTH, CR_CELL_SIZE, CR_CELL_SIZE, 0};
    bool       m_selected = false, m_subscribed = false;
    CrCellFade m_fade = {0, 0, 0};
    float      m_elapsed = 0;
};

// ---- a picker ----

class CrLookPicker : public UiCtlBase {
public:
    // All the cells are made here, hidden and without an appearance, whatever the number of
    // choices is. Expand shows those that are in use, and LoadNext sends each its look one at a
    // time, which is the expensive part.
    void OnCreate(const FrameMsgCreate* create) override {
        const CrPickerParam* param = create ? (const CrPickerParam*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(param && param->context, "!obj"))
            return;
        m_context = param->context;
        m_property = param->property;
        m_framing = param->framing;
        const FrameId id = frameId;
        if (const FrameId label = CrLabel(id, 0, CR_PICKER_CHILD_LABEL, LabelText(), L"Label"))
            FrameAddClass(label, CrLabelDecorationProc, 0);
        for (uint32_t k = 0; k < CR_CHOICES_MAX; ++k) {
            wchar_t name[12];
            StrPrintf(name, 12, L"Face%u", k + 1);
            // This record lives on the stack for one turn of the loop. That is enough because the
            // cell copies its three fields while it is being created.
            const CrCellParam cell = {m_context, m_property, k};
            // The child code is the first cell code plus the choice index, which is how Cell finds
            // the frame again. A cell that could not be created is skipped here and is simply
            // absent from later loops.
            const FrameId f = FrameCreate(id, CR_CELL_STYLE, CR_PICKER_CHILD_CELL + (int32_t)k, CrCellProc,
                                          (uintptr_t)&cell, name);
            if (!f)
                continue;
            // Depth order within a picker: background 0, resting cells 1, a grown cell 2, the
            // selection frame 4.
            FrameSetDepthLayer(f, 1);
            const GmDollZoomTarget zoom = {m_framing, 1};
            FrameSendMsg(f, DOLL_MSG_SET_ZOOM_TARGET, &zoom, nullptr);
            const uint32_t hide = CR_HIDE_MASK;
            FrameSendMsg(f, DOLL_MSG_SET_HIDE_MASK, &hide, nullptr);
            const GmDollInteraction interaction = {0, 0, m_framing};
            FrameSendMsg(f, DOLL_MSG_SET_INTERACTION, &interaction, nullptr);
            FrameShow(f, 0);
            FrameInvalidateLayout(f);
        }
        if (const FrameId background =
                FrameCreate(id, 0, CR_PICKER_CHILD_BACKGROUND, CrPickerBackgroundProc, 0, L"Background")) {
            FrameSetDepthLayer(background, 0);
            // Background and selection start with the look of a closed picker, matching the values
            // Expand fades from when it opens one.
            FrameSetOpacity(background, CR_BACKGROUND_REST);
        }
        if (const FrameId selection =
                FrameCreate(id, 0, CR_PICKER_CHILD_SELECTION, UiCtlAnimSelectionProc, 0, L"Selection")) {
            FrameSetDepthLayer(selection, 4);
            FrameSetOpacity(selection, 0);
        }
        if (!FrameIsValid(id))
            return;
        UiMsgSubscribe<UI_MSG_CR_APPEARANCE_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_CR_SEX_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_CR_PROFESSION_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_CR_STATE_CHANGED>(id);
        FrameApplyForm(id, L"CharCreate-AppearancePick");
        // Cell 0 and m_selectedCell must agree from the start, because MoveSelection sends
        // messages only when the choice differs from m_selectedCell. If the character's choice is
        // another one, the first MoveSelection releases cell 0 and selects the right one.
        m_selectedCell = 0;
        FrameSendMsg(Cell(0), CR_CELL_MSG_SELECT, (const void*)1, nullptr);
        // The four arrow keys have consecutive codes, from down through left and right to up.
        // OnKeyDown and CrPickerNextChoice rely on the same order.
        for (uint32_t key = CTL_KEY_DOWN; key <= CTL_KEY_UP; ++key)
            FrameRegisterKey(id, key, FRAME_KEY_ANY_MODS);
        m_state = CrContextGetState(m_context);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)reply;
        if (msgId != CR_PICKER_MSG_EXPAND)
            return 0;
        *answered = true;
        // The wish is stored in every state but acted on only in the appearance state. A picker
        // told to open earlier does so when UI_MSG_CR_STATE_CHANGED brings that state and calls
        // Expand.
        m_expanded = payload != nullptr;
        if (m_state == CR_STATE_APPEARANCE)
            Expand();
        return 1;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)reply, (void)answered;
        if (!m_context)
            return 0;
        switch (msgId) {
        case UI_MSG_CR_APPEARANCE_CHANGED: {
            const UiMsgCrValue* v = UiMsgPayload<UI_MSG_CR_APPEARANCE_CHANGED>(msgId, payload);
            if (!v)
                break;
            // The value names the property that changed. A change of the picker's own property
            // leaves its previews valid, since each replaces that property with its own choice,
            // and only the selection moves. The body scale is overwritten in each preview too, and
            // a new profession has its own message. Any other property makes all the words out of
            // date.
            if (v->value == m_property) {
                MoveSelection();
            } else if (v->value != CR_PROP_SCALE && v->value != CHAR_APPEARANCE_PROFESSION) {
                m_wordsDirty = true;
                if (m_expanded && m_state == CR_STATE_APPEARANCE)
                    RestartLoading();
            }
            break;
        }
        case UI_MSG_CR_SEX_CHANGED:
        case UI_MSG_CR_PROFESSION_CHANGED:
            // The flag is kept for a closed picker, whose previews wait until Expand. An open one
            // is brought up to date at once. The size is invalidated in both cases because the
            // number of choices, and so the height, may have changed.
            m_outfitDirty = true;
            FrameInvalidateSize(frameId);
            if (m_expanded && m_state == CR_STATE_APPEARANCE)
                UpdateLoaded();
            break;
        case UI_MSG_CR_STATE_CHANGED:
            m_state = CrContextGetState(m_context);
            if (m_state == CR_STATE_APPEARANCE) {
                // Carries out the last open or close request, which may have come while another
                // state was active. Choices may have changed meanwhile as well, so the selection
                // is placed again.
                Expand();
                MoveSelection();
                for (uint32_t k = 0; k < CR_CHOICES_MAX; ++k)
                    if (const FrameId cell = Cell(k))
                        FrameInvalidateLayout(cell);
            }
            break;
        default: break;
        }
        return 0;
    }
    void OnTimer(const FrameMsgTimer* timer) override {
        if (timer && timer->code == CR_TIMER_LOAD)
            LoadNext();
    }
    void OnKeyDown(const FrameMsgKey* key) override {
        // Arrow keys count only for the open picker. The choice is written to the context and the
        // selection follows from the resulting message, as with a click.
        if (!key || !m_expanded || !m_context || key->key < CTL_KEY_DOWN || key->key > CTL_KEY_UP)
            return;
        const uint32_t count = Count();
        if (!count)
            return;
        const uint32_t next = CrPickerNextChoice(key->key, Current(), count);
        if (!ALWAYS_TEXT(next < count, "newValue >= 0 && newValue < (signed)valueCount"))
            return;
        CrContextSetProperty(m_context, m_property, next);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result)
            *measure->result = Vec2{CR_PICKER_WIDTH, CrPickerHeight(Count())};
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        // The background fills the picker, and the selection is placed from the new height given
        // here, since the cells hang from the top edge.
        if (const FrameId background = FrameGetChild(frameId, CR_PICKER_CHILD_BACKGROUND))
            FrameSetRect(background, Vec2{0, 0}, Vec2{layout->width, layout->height});
        PlaceSelection(layout->height);
    }

private:
    // The default text serves the skin colour picker, the one property of the four without a case
    // of its own.
    TextId LabelText() const {
        switch (m_property) {
        case CHAR_APPEARANCE_HAIR_STYLE: return 415;
        case CHAR_APPEARANCE_HAIR_COLOR: return 416;
        case CHAR_APPEARANCE_FACE_TYPE: return 419;
        default: return 417;
        }
    }
    // A child that is being destroyed counts as missing, so loops over the cells do not send
    // messages to a frame on its way out.
    FrameId Cell(uint32_t k) const {
        const FrameId f = FrameGetChild(frameId, CR_PICKER_CHILD_CELL + (int32_t)k);
        return f && !FrameIsDestroying(f) ? f : 0;
    }
    // Past the sixteen cells the staged loading would address the picker's
    // own children: the downloaded count is cut, with one log line a count.
    uint32_t Count() {
        if (!m_context)
            return 0;
        uint32_t listed = 0;
        // The returned count is the one to use; listed receives the length before the cut and
        // serves only the log line.
        const uint32_t count = CrContextGetChoiceCount(m_context, m_property, &listed);
        if (listed > CR_CHOICES_MAX && listed != m_cutLogged)
            LogMsg(LOG_WARNING, "CharCreate: %u choices of property %u cut to %u", listed, m_property, count);
        // Remembers which length was reported. With 20 choices the first call logs and later calls
        // are silent; a change to 18 logs again; a list that fits resets this to 0, so a later 20
        // is reported anew.
        m_cutLogged = listed > CR_CHOICES_MAX ? listed : 0;
        return count;
    }
    uint32_t Current() const { return CrContextGetChoice(m_context, m_property); }
    // The word of a preview: the current look with this choice, at every scale bit.
    uint32_t CellWord(uint32_t k) const {
        // Built from the current word each time, so a preview follows the other properties. The
        // scale is made the same in all previews and independent of the slider, which is why a
        // scale change needs no reloading.
        uint32_t word = CrContextGetWord(m_context);
        word = CharDataAppearanceReplace(word, m_property, CrContextGetChoiceValue(m_context, m_property, k));
        return CharDataAppearanceReplace(word, CR_PROP_SCALE, (uint32_t)-1);
    }
    void Fade(FrameId f, float from, float to) {
        if (f)
            FrameFadeOpacity(f, from, to, CR_FADE, 0);
    }
    // Opens or closes according to m_expanded. Cells past the count are hidden at once. On
    // closing, the cells in use fade to 0 but remain shown; the loading stops by itself because
    // LoadNext tests m_expanded.
    void Expand() {
        const uint32_t count = Count();
        for (uint32_t k = 0; k < CR_CHOICES_MAX; ++k) {
            const FrameId cell = Cell(k);
            if (!cell)
                continue;
            if (k >= count) {
                FrameShow(cell, 0);
                continue;
            }
            const CrCellFade fade = m_expanded ? CrCellFade{0, 1, CR_FADE} : CrCellFade{1, 0, CR_FADE};
            FrameSendMsg(cell, CR_CELL_MSG_FADE, &fade, nullptr);
            if (m_expanded) {
                FrameShow(cell, 1);
                // Gives each figure a random value from 0 up to just under 2, so that they do not
                // all receive the same one: a draw of 250 gives 0.5. The remainder turns a draw of
                // 1000 into 0.
                const float phase = 2.0f * (float)(RandomRange(0, 1000) % 1000) / 1000.0f;
                FrameSendMsg(cell, DOLL_MSG_PAUSE, &phase, nullptr);
            }
        }
        if (!FrameIsValid(frameId))
            return;
        const FrameId background = FrameGetChild(frameId, CR_PICKER_CHILD_BACKGROUND);
        const FrameId selection = FrameGetChild(frameId, CR_PICKER_CHILD_SELECTION);
        if (!m_expanded) {
            Fade(background, 1, CR_BACKGROUND_REST);
            Fade(selection, 1, 0);
            return;
        }
        // The order matters. UpdateLoaded goes by m_loaded, and RestartLoading sets that back to
        // the start, so the other way round only the first cell would be refreshed here.
        // UpdateLoaded also hides the cells a shorter list no longer needs.
        if (m_outfitDirty)
            UpdateLoaded();
        if (m_wordsDirty)
            RestartLoading();
        Fade(background, CR_BACKGROUND_REST, 1);
        Fade(selection, 0, 1);
        // Gives the open picker the keyboard, so that the arrow keys act on the row the reader is
        // looking at.
        FrameSetFocus(frameId);
    }
    void RestartLoading() {
        // Without this a pending tick of the previous run would go on beside the new one, and two
        // previews would be built per tick.
        FrameKillTimer(frameId, CR_TIMER_LOAD);
        m_loaded = 0;
        m_wordsDirty = false;
        LoadNext();
    }
    // One preview a tick, only while open.
    void LoadNext() {
        // Closing the picker or leaving the state ends the loading here, as the timer is not armed
        // again.
        if (!m_expanded || m_state != CR_STATE_APPEARANCE)
            return;
        const uint32_t count = Count();
        if (m_loaded >= count)
            return;
        // Armed before the preview is sent, and once more after the last one; that extra tick
        // finds m_loaded at the count and stops. With 16 choices the first is sent at once and the
        // rest take 15 ticks, about 0.47 s.
        FrameSetTimer(frameId, CR_TIMER_LOAD, CR_LOAD_TICK);
        const uint32_t word = CellWord(m_loaded);
        if (const FrameId cell = Cell(m_loaded))
            FrameSendMsg(cell, DOLL_MSG_SET_APPEARANCE, &word, nullptr);
        // Counts a cell as done even if its frame is missing, so that one failed creation does not
        // hold up those after it.
        ++m_loaded;
    }
    void UpdateLoaded() {
        m_outfitDirty = false;
        const uint32_t count = Count();
        // Sends all loaded cells their new word in one go, without the staging. Cells at or past
        // m_loaded have not had their turn and are left to LoadNext, which computes the word when
        // it gets there.
        for (uint32_t k = 0; k < count && k < m_loaded; ++k) {
            const uint32_t word = CellWord(k);
            if (const FrameId cell = Cell(k))
                FrameSendMsg(cell, DOLL_MSG_SET_APPEARANCE, &word, nullptr);
        }
        for (uint32_t k = count; k < CR_CHOICES_MAX; ++k)
            if (const FrameId cell = Cell(k))
                FrameShow(cell, 0);
        // Sex and profession can change the list, so the current choice may now have another
        // index, and the picker another height.
        MoveSelection();
    }
    void MoveSelection() {
        const uint32_t current = Current();
        // The old cell is released before the new one is selected, and only on a real change. The
        // frame is placed in any case, because the height may differ even when the index does not.
        if (current != m_selectedCell) {
            FrameSendMsg(Cell(m_selectedCell), CR_CELL_MSG_SELECT, nullptr, nullptr);
            m_selectedCell = current;
            FrameSendMsg(Cell(current), CR_CELL_MSG_SELECT, (const void*)1, nullptr);
        }
        PlaceSelection(CrSizeOf(frameId).y);
    }
    void PlaceSelection(float height) {
        const FrameId selection = FrameGetChild(frameId, CR_PICKER_CHILD_SELECTION);
        if (!selection || !m_context)
            return;
        // Measured from the resting cell, and sized to surround the grown one. The grown cell
        // spans -5.1 to 73.1 on both axes; this frame spans -8.1 to 77 across and -7.1 to 78
        // upward, leaving a margin on every side.
        const Vec2 origin = CrPickerCellOrigin(Current(), height);
        FrameSetRect(selection, Vec2{origin.x - 8.099999f, origin.y - 7.0999994f}, Vec2{85.1f, 85.1f});
    }

    CrContext* m_context = nullptr;
    uint32_t   m_property = 0, m_framing = 0;
    // The words start out dirty, so the first time the picker opens in the appearance state its
    // previews are loaded. Until then a picker that is never opened builds none.
    bool       m_expanded = false, m_wordsDirty = true, m_outfitDirty = false;
    // Cells below m_loaded have been sent their look since the last restart.
    uint32_t   m_loaded = 0, m_state = CR_STATES, m_selectedCell = 0, m_cutLogged = 0;
};

// ---- the group of four ----

struct CrPickerRow {
    const wchar_t* name;
    uint32_t       property, framing;
};
// The index is also the picker's child code, and OnLayout uses it through the CR_APPEARANCE names.
// The rows must therefore keep this order: hair style, hair colour, face, skin colour.
constexpr CrPickerRow CR_PICKER_ROWS[CR_APPEARANCE_PICKERS] = {
    {L"HairStyle", CHAR_APPEARANCE_HAIR_STYLE, 5},
    {L"HairColor", CHAR_APPEARANCE_HAIR_COLOR, 5},
    {L"FaceType", CHAR_APPEARANCE_FACE_TYPE, 4},
    {L"SkinColor", CHAR_APPEARANCE_SKIN_COLOR, 3},
};

// Holds the four pickers and keeps one of them open, the one the mouse was last over. The pickers
// read and write the character's look themselves through the shared context; this class decides
// which is open and where each lies.
class CrAppearanceGroup : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        m_context = create ? (CrContext*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(m_context, "m_context"))
            return;
        for (int32_t code = 0; code < CR_APPEARANCE_PICKERS; ++code) {
            // On the stack for one turn of the loop, which is enough because the picker copies its
            // fields during creation.
            const CrPickerParam param = {m_context, CR_PICKER_ROWS[code].property, CR_PICKER_ROWS[code].framing};
            FrameCreate(frameId, CR_PICKER_STYLE, code, CrPickerProc, (uintptr_t)&param, CR_PICKER_ROWS[code].name);
        }
        if (!FrameIsValid(frameId))
            return;
        FrameApplyForm(frameId, L"CharCreate-AppearanceGroup");
        CrLetMouseThrough(frameId);
        UiMsgSubscribe<UI_MSG_CR_SEX_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_CR_PROFESSION_CHANGED>(frameId);
        FrameMsgSubscribe(frameId, FRAME_MSG_HOVER_CHANGED);
        m_subscribed = true;
        // Comes after the pickers exist, since it reaches them as children. The hair style picker
        // is thus marked open before the mouse has touched any.
        ExpandOnly(CR_APPEARANCE_HAIR_STYLE);
    }
    void OnDestroy() override {
        if (m_subscribed)
            FrameMsgUnsubscribe(frameId, FRAME_MSG_HOVER_CHANGED);
    }
    void OnHoverChanged(const FrameId* ids) override {
        // When the mouse is over none of the pickers nothing is sent, so the last one stays open
        // while the mouse crosses the scene.
        if (!ids || !ids[0])
            return;
        for (int32_t code = 0; code < CR_APPEARANCE_PICKERS; ++code)
            if (const FrameId picker = FrameGetChild(frameId, code); picker && FrameIsAncestor(picker, ids[0])) {
                ExpandOnly(code);
                return;
            }
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)payload, (void)reply, (void)answered;
        // The pickers' heights depend on the number of choices, and OnLayout stacks one under
        // another from those heights.
        if (msgId == UI_MSG_CR_SEX_CHANGED || msgId == UI_MSG_CR_PROFESSION_CHANGED)
            FrameInvalidateLayout(frameId);
        return 0;
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        const float W = layout->width, H = layout->height;
        Vec2        size[CR_APPEARANCE_PICKERS] = {};
        // Each picker is asked for its own size first, because the lower one of each pair is
        // placed from the heights of both. A missing picker counts as size zero.
        for (int32_t code = 0; code < CR_APPEARANCE_PICKERS; ++code)
            if (const FrameId picker = FrameGetChild(frameId, code))
                size[code] = FrameMeasureUnbounded(picker);
        // With y growing upward this puts the upper pickers 36 below the top edge and the lower
        // ones 40 beneath them. In a frame 800 high, a hair style picker of 200 gets y = 800 - 200
        // - 36 = 564, and a hair colour picker of 150 gets y = 564 - 40 - 150 = 374.
        const float styleY = H - size[CR_APPEARANCE_HAIR_STYLE].y - 36;
        const float faceX = W - size[CR_APPEARANCE_FACE].x - 20, faceY = H - size[CR_APPEARANCE_FACE].y - 36;
        const Vec2  pos[CR_APPEARANCE_PICKERS] = {
            {20, styleY},
            {20, styleY - 40 - size[CR_APPEARANCE_HAIR_COLOR].y},
            {faceX, faceY},
            {faceX, faceY - 40 - size[CR_APPEARANCE_SKIN_COLOR].y},
        };
        for (int32_t code = 0; code < CR_APPEARANCE_PICKERS; ++code)
            if (const FrameId picker = FrameGetChild(frameId, code))
                FrameSetRect(picker, pos[code], size[code]);
    }

private:
    void ExpandOnly(int32_t open) {
        // The picker to open gets 1 and the others null, in one pass. The frame is tested on each
        // turn because every message runs picker code.
        for (int32_t code = 0; code < CR_APPEARANCE_PICKERS && FrameIsValid(frameId); ++code)
            if (const FrameId picker = FrameGetChild(frameId, code))
                FrameSendMsg(picker, CR_PICKER_MSG_EXPAND, (const void*)(uintptr_t)(code == open), nullptr);
    }

    CrContext* m_context = nullptr;
    bool       m_subscribed = false;
};

// ---- the body scale ----

// The marker beside the slider; its shine runs along the art.
class CrSliderMarker : public UiCtlBase {
public:
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        if (!paint || !(paint->layerFlags & 2))
            return;
        UiArtAddNineGrid(frameId, paint->client, FrameInsets{1, 3, 1, 3}, CR_ART_MARKER, Coord2u{32, 32},
                         UI_ART_TEX_OP, 1, nullptr);
        // The shine is a strip 4 texels wide from the art, its left edge moved by m_shine times
        // the art's width of 32. The swing of 0.011 set in CrBodyScale comes to about a third of a
        // texel each way.
        UiArtAddRegion(frameId, FrameRectF{0, 0, 4, paint->height}, CR_ART_MARKER_SHINE, Coord2u{32, 32},
                       Vec2{m_shine * 32, 0}, Vec2{4, 32}, UI_ART_TEX_OP, 0, 1, nullptr);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)reply;
        // The same bare number is used by CrBodyScale::OnPreRender, which sends this message each
        // frame; the two must be changed together.
        if (msgId != 71 || !payload)
            return 0;
        *answered = true;
        m_shine = *(const float*)payload;
        // The shine is read only while painting, so the old content must be dropped for the new
        // value to show.
        FrameClearContent(frameId);
        return 1;
    }

private:
    float m_shine = 0;
};
int32_t CrSliderMarkerProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CrSliderMarker>(hdr, payload, reply);
}

// The slider's track: the track art (64 x 32, its length along u) with fixed
// ends and the middle stretched along the track (caps of 16 units).
class CrScaleSlider : public UiCtlBase {
public:
    void OnDrawSkin(const void* payload) override {
        const FrameElementParam* e = (const FrameElementParam*)payload;
        // Takes over the track alone. Other elements return without an answer, so that
        // CtlSliderProc beneath this class still draws them.
        if (!e || e->kind != CTL_SLIDER_ELEMENT_TRACK)
            return;
        // A track 200 high gets two caps of 16 and a middle of 168 showing texels 16 to 48. One
        // only 20 high gets two caps of 10, each squeezing 16 texels, and the middle shrinks to
        // nothing and is skipped by the test in the loop.
        const float y0 = e->rect.y0, y1 = e->rect.y1, cap = y1 - y0 < 2 * CR_TRACK_CAP ? (y1 - y0) / 2 : CR_TRACK_CAP;
        const float edges[4] = {y0, y0 + cap, y1 - cap, y1};
        const float texels[4] = {0, CR_TRACK_CAP, 64 - CR_TRACK_CAP, 64};
        for (int part = 0; part < 3; ++part)
            if (edges[part + 1] > edges[part])
                UiArtAddRegion(frameId, FrameRectF{e->rect.x0, edges[part], e->rect.x1, edges[part + 1]}, CR_ART_TRACK,
                               Coord2u{64, 32}, Vec2{texels[part], 0}, Vec2{texels[part + 1] - texels[part], 32},
                               UI_ART_TEX_OP, 0, e->layer, nullptr);
        Answer(0);
    }
};
int32_t CrScaleSliderProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CrScaleSlider, CtlSliderProc>(hdr, payload, reply);
}

// The slider for the body scale, kept level with the figure. Before each rendered frame it asks
// the scene how far the figure reaches up and down the screen and moves slider, marker and label
// to match. The scale itself lives in the context: the slider writes it there when moved and reads
// it back on the look, sex and profession messages.
class CrBodyScale : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        m_context = create ? (CrContext*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(m_context, "m_context"))
            return;
        // Label and marker lie near the slider, and with all mouse flags cleared they do not catch
        // the mouse in its place.
        if (const FrameId label = CrLabel(frameId, 0x24000, CR_BODY_CHILD_LABEL, 418, L"Label"))
            FrameSetMouseFlags(label, 0, ~0u);
        const CtlSliderRange range = {CR_BODY_SCALE_MIN, CR_BODY_SCALE_MAX};
        // The slider runs up the figure, between the heights the scene gives.
        FrameCreate(frameId, CTL_SLIDER_STYLE_VERTICAL, CR_BODY_CHILD_SLIDER, CrScaleSliderProc, (uintptr_t)&range,
                    L"ScaleSlider");
        if (const FrameId marker = FrameCreate(frameId, 0, CR_BODY_CHILD_MARKER, CrSliderMarkerProc, 0, L"SliderMarker"))
            FrameSetMouseFlags(marker, 0, ~0u);
        if (!FrameIsValid(frameId))
            return;
        // Sets the slider to the character's present scale; from here on the three messages
        // subscribed below keep it in step.
        SliderFromContext();
        FrameApplyForm(frameId, L"CharCreate-AppearanceBodyScale");
        CrLetMouseThrough(frameId);
        TakeRightHalf();
        FrameMsgSubscribe(frameId, FRAME_MSG_PRE_RENDER);
        m_subscribed = true;
        UiMsgSubscribe<UI_MSG_CR_APPEARANCE_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_CR_SEX_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_CR_PROFESSION_CHANGED>(frameId);
    }
    void OnDestroy() override {
        if (m_subscribed)
            FrameMsgUnsubscribe(frameId, FRAME_MSG_PRE_RENDER);
    }
    void OnShow(uintptr_t show) override {
        if (show)
            FrameFadeOpacity(frameId, 0, 1, 1, FRAME_FADE_FROM_SOURCE);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != CR_BODY_CHILD_SLIDER || !m_context ||
            (n->notifyId != CTL_SLIDER_NOTIFY_CHANGED && n->notifyId != CTL_SLIDER_NOTIFY_RELEASED))
            return;
        // The slider's value is signed and is stored as a bit pattern: -1 becomes all ones, whose
        // low four bits are 15, and SliderFromContext turns 15 back into -1.
        CrContextSetProperty(m_context, CR_PROP_SCALE, (uint32_t)(int32_t)n->notifyData);
        CrLookSound(CR_LOOK_SLIDER_SOUND);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)payload, (void)reply, (void)answered;
        // The changed property is not looked at; setting the slider from the context is cheap and
        // right whichever it was.
        if (msgId == UI_MSG_CR_APPEARANCE_CHANGED || msgId == UI_MSG_CR_SEX_CHANGED ||
            msgId == UI_MSG_CR_PROFESSION_CHANGED)
            SliderFromContext();
        return 0;
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        (void)layout;
        // Forgets the last placement, so the next extent is compared with 1 and the parts are
        // placed again if its upper end differs from that by more than 0.1.
        m_placed = Vec2{1, 1};
    }
    void OnScreenSize() override { TakeRightHalf(); }
    void OnPreRender(const void* payload) override {
        const float elapsed = payload ? *(const float*)payload : 0;
        if (!m_context || !FrameIsShown(frameId))
            return;
        TakeRightHalf();
        float extent[2] = {0, 0};
        // If there is no scene frame the extent stays at two zeros, which counts as invalid below,
        // and the slider fades out.
        if (const FrameId scene = CrContextGetSceneFrame(m_context))
            FrameSendMsg(scene, UI_PREGAME_MSG_QUERY_CREATION_EXTENT, nullptr, extent);
        const float a = extent[0], b = extent[1];
        // The extent is in screen coordinates from -1 at the bottom to 1 at the top, the lower end
        // first. Two zeros, an end outside the screen or a number that is not finite all mean
        // there is no usable figure to stand beside.
        const bool  invalid = (a == 0 && b == 0) || b > 1 || a < -1 || !isfinite(a) || !isfinite(b);
        const FrameId slider = FrameGetChild(frameId, CR_BODY_CHILD_SLIDER);
        if (invalid) {
            SliderFromContext();
            // Small movements of the figure are ignored so that the slider does not tremble:
            // placed at 0.5, it moves only when the upper end has shifted by more than 0.05. Only
            // the upper end is compared. A slider that is still almost transparent is placed
            // regardless, since a jump would not be seen.
            Place(true, a, b);
        } else if (fabsf(b - m_placed.y) > 0.1f * fabsf(m_placed.y) || (slider && FrameGetOpacity(slider) < 0.2f)) {
            m_placed = Vec2{a, b};
            Place(false, a, b);
        }
        if (elapsed > 0 && isfinite(elapsed))
            m_shineClock += elapsed;
        // A slow swing with a period of about 1.1 s (2 pi / 5.737). The clock above takes only
        // positive, finite times, because one bad value added to it would spoil every later frame.
        const float shine = 0.011021f * sinf(5.737337f * m_shineClock);
        if (const FrameId marker = FrameGetChild(frameId, CR_BODY_CHILD_MARKER))
            FrameSendMsg(marker, 71, &shine, nullptr);
    }

private:
    // The right half of the screen, beside the figure.
    void TakeRightHalf() {
        Vec2 screen = {0, 0}, pos = {0, 0}, size = {0, 0};
        FrameGetLayoutInfo(0, nullptr, &screen, nullptr, nullptr);
        FrameGetLayoutInfo(frameId, &pos, &size, nullptr, nullptr);
        // Runs before every rendered frame, so the rectangle is set only if it differs; setting it
        // each time could cause a layout each time, and OnLayout resets m_placed. A screen of 1920
        // x 1080 gives position 960, 0 and size 960 x 1080. A width of zero is skipped.
        if (screen.x > 0 && (pos.x != screen.x / 2 || pos.y != 0 || size.x != screen.x / 2 || size.y != screen.y))
            FrameSetRect(frameId, Vec2{screen.x / 2, 0}, Vec2{screen.x / 2, screen.y});
    }
    void SliderFromContext() {
        const FrameId slider = FrameGetChild(frameId, CR_BODY_CHILD_SLIDER);
        if (!slider || !m_context)
            return;
        // Four bits, signed.
        const uint32_t bits = CrContextGetProperty(m_context, CR_PROP_SCALE) & 15;
        // The upper half of the 16 values is negative: 7 stays 7, 8 becomes -8 and 15 becomes -1.
        const int32_t  value = bits >= 8 ? (int32_t)bits - 16 : (int32_t)bits;
        CtlSliderSetValue(slider, value);
    }
    void Place(bool invalid, float a, float b) {
        const FrameId slider = FrameGetChild(frameId, CR_BODY_CHILD_SLIDER);
        if (!slider)
            return;
        if (invalid) {
            // Called for every frame without a usable extent, so the flag lets the fade start once
            // and not begin again each time. Only the slider fades; the marker and label keep
            // their places.
            if (!m_hidden)
                FrameFadeOpacity(slider, 1, 0, 1, 0);
            m_hidden = true;
            return;
        }
        // Fades in from the opacity reached so far, so a figure that returns during the fade-out
        // does not make the slider flash.
        if (m_hidden || FrameGetOpacity(slider) < 1)
            FrameFadeOpacity(slider, FrameGetOpacity(slider), 1, 1, 0);
        m_hidden = false;
        const Vec2  size = CrSizeOf(frameId);
        // Maps -1..1 to 0..height. With a height of 1000, a = -0.8 and b = 0.6 give ya = 100 and
        // yb = 800: the slider then starts at 52 and is 732 high, the marker starts at 68 and is
        // 700 high, and the label sits at 182.
        const float ya = (a + 1) / 2 * size.y, yb = (b + 1) / 2 * size.y;
        FrameSetRect(slider, Vec2{0, ya - 48}, Vec2{size.x, yb - ya + 32});
        if (const FrameId marker = FrameGetChild(frameId, CR_BODY_CHILD_MARKER))
            FrameSetRect(marker, Vec2{size.x - 32, ya - 32}, Vec2{32, yb - ya});
        if (const FrameId label = FrameGetChild(frameId, CR_BODY_CHILD_LABEL))
            FrameSetRect(label, Vec2{size.x - 144, ya + 82}, FrameMeasureUnbounded(label));
    }

    CrContext* m_context = nullptr;
    // The extent used for the last placement, lower end in x and upper end in y.
    Vec2       m_placed = {1, 1};
    float      m_shineClock = 0;
    bool       m_subscribed = false, m_hidden = false;
};

// ---- the item colours ----

constexpr const wchar_t* CR_COLOR_NAMES[CR_COLOR_SLOTS] = {L"Head", L"Torso", L"Legs", L"Hands", L"Feet"};
constexpr const wchar_t* CR_COLOR_LABEL_NAMES[CR_COLOR_SLOTS] = {L"HeadLabel", L"TorsoLabel", L"LegsLabel",
                                                                 L"HandsLabel", L"FeetLabel"};
// The five labels have consecutive text ids, 385 to 389, in slot order; CrItemColor adds the slot
// to the first.
constexpr TextId   CR_COLOR_LABEL_TEXT = 385, CR_SHOW_HEAD_TEXT = 409;
constexpr uint32_t CR_PROFESSION_NO_HELM_A = 6, CR_PROFESSION_NO_HELM_B = 9;
constexpr float    CR_COLOR_DIM = 0.1f, CR_COLOR_FADE = 0.25f;

bool CrNoHelmColor(uint32_t profession) {
    return profession == CR_PROFESSION_NO_HELM_A || profession == CR_PROFESSION_NO_HELM_B;
}

// Turns a dye into its position among the eight starter dyes, the form the colour list works with.
// A dye outside them gives the value for no selection, so the list then marks nothing.
uint32_t CrStarterIndex(uint32_t color) {
    for (uint32_t i = 0; i < 8; ++i)
        if (UI_CH_STARTER_DYES[i] == color)
            return i;
    return GM_CTL_COLOR_PICK_NONE;
}

// One equipment slot: the item's icon, its colours and, for the head, a box to show the head
// piece. It knows nothing of the context. CrItemColor sends it the item and colour, and it reports
// picks and the box upward as notifications, leaving the change of the character to its parent.
class CrColorPick : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        // The create parameter is the slot number itself, not a pointer. Without one the slot is
        // set out of range, so the check below fails and no children are made.
        m_slot = create ? (uint32_t)create->createParam : CR_COLOR_SLOTS;
        if (!ALWAYS_TEXT(m_slot < CR_COLOR_SLOTS, "m_slot < EQUIPMENT_SLOTS"))
            return;
        const GmCtlItemImageCreate icon = {GM_CTL_ITEM_FLAG_NO_TIP, 0, 0, GM_CTL_ITEM_TYPE_ITEM};
        if (const FrameId f = FrameCreate(frameId, 0, CR_COLOR_CHILD_ICON, GmCtlItemImageProc, (uintptr_t)&icon, L"ItemIcon"))
            FrameSetMouseFlags(f, 0, ~0u);
        const GmCtlColorPickCreate colors = {UI_CH_STARTER_DYES, 0, 0, 8, 1, GM_CTL_COLOR_PICK_NONE};
        FrameCreate(frameId, 0, CR_COLOR_CHILD_COLORS, GmCtlColorPickProc, (uintptr_t)&colors, L"Colors");
        // Only the head slot has the box. In the other slots Child finds none, so a picked colour
        // there skips the part of OnNotify that ticks it.
        if (m_slot == 0)
            if (const FrameId box = FrameCreate(frameId, CTL_BTN_STYLE_CHECKBOX, CR_COLOR_CHILD_SHOW_HEAD, UiCtlBtnProc,
                                                0, L"ShowHead"))
                CtlBtnSetCodedText(box, TextEncode(CR_SHOW_HEAD_TEXT));
        if (!FrameIsValid(frameId))
            return;
        FrameApplyForm(frameId, m_slot == 0 ? L"CharCreate-ItemColorPickHead" : L"CharCreate-ItemColorPick");
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        if (n->controlId == CR_COLOR_CHILD_COLORS && n->notifyId == GM_CTL_COLOR_PICK_NOTIFY_PICKED) {
            // The slot goes in the notification's data and the colour's index in its parameter;
            // CrItemColor::OnNotify reads them in the same places.
            FrameNotify(frameId, CR_COLOR_NOTIFY_PICKED, m_slot, n->notifyData);
            // A picked head colour shows the head gear it colours.
            if (const FrameId box = Child(CR_COLOR_CHILD_SHOW_HEAD); box && !CtlBtnIsChecked(box)) {
                CtlBtnSetChecked(box, true);
                FrameNotify(frameId, CR_COLOR_NOTIFY_SHOW_HEAD, 1, 0);
            }
        } else if (n->controlId == CR_COLOR_CHILD_SHOW_HEAD &&
                   (n->notifyId == CTL_BTN_NOTIFY_CHECKED || n->notifyId == CTL_BTN_NOTIFY_UNCHECKED)) {
            CrLookSound(CR_LOOK_SELECT_SOUND);
            FrameNotify(frameId, CR_COLOR_NOTIFY_SHOW_HEAD, n->notifyId == CTL_BTN_NOTIFY_CHECKED ? 1 : 0, 0);
        }
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)reply;
        switch (msgId) {
        case CR_COLOR_MSG_SET_COLOR: {
            *answered = true;
            // The payload is the dye value itself, not a pointer to it. It is translated to an
            // index before the list sees it.
            const GmCtlColorPickColors colors = {UI_CH_STARTER_DYES, CrStarterIndex((uint32_t)(uintptr_t)payload)};
            if (const FrameId list = Child(CR_COLOR_CHILD_COLORS))
                FrameSendMsg(list, GM_CTL_COLOR_PICK_MSG_SET_COLORS, &colors, nullptr);
            return 1;
        }
        case CR_COLOR_MSG_SET_ITEM: {
            *answered = true;
            SetItem((uint32_t)(uintptr_t)payload);
            return 1;
        }
        case CR_COLOR_MSG_NO_HEAD_COLOR:
            *answered = true;
            m_noHeadColor = payload != nullptr;
            // The flag takes effect through SetItem, which decides on the colour list and the
            // form, so the present item is simply set again.
            SetItem(m_item);
            return 1;
        case CR_COLOR_MSG_REFRESH:
            *answered = true;
            if (const FrameId icon = Child(CR_COLOR_CHILD_ICON))
                FrameClearContent(icon);
            return 1;
        default: return 0;
        }
    }

private:
    FrameId Child(int32_t code) const {
        const FrameId f = FrameGetChild(frameId, code);
        return f && !FrameIsDestroying(f) ? f : 0;
    }
    void SetItem(uint32_t item) {
        m_item = item;
        const GmCtlItemImageItem record = {0, item, GM_CTL_ITEM_TYPE_ITEM};
        if (const FrameId icon = Child(CR_COLOR_CHILD_ICON))
            FrameSendMsg(icon, GM_CTL_ITEM_MSG_SET_ITEM, &record, nullptr);
        // The head has no colours if the parent says so or if the item itself belongs to one of
        // the two professions. The item is tested for 0 first, so an empty slot is never looked
        // up.
        const bool noColor = m_slot == 0 && (m_noHeadColor || (item && CrNoHelmColor(ItemCliGetProfession(item))));
        if (const FrameId list = Child(CR_COLOR_CHILD_COLORS))
            FrameShow(list, !noColor);
        FrameApplyForm(frameId, noColor       ? L"CharCreate-ItemColorNoHelmColor"
                                : m_slot == 0 ? L"CharCreate-ItemColorPickHead"
                                              : L"CharCreate-ItemColorPick");
        // The form and the shown children differ with and without the colour list, so the size has
        // to be measured again.
        FrameInvalidateSize(frameId);
    }

    uint32_t m_slot = CR_COLOR_SLOTS, m_item = 0;
    bool     m_noHeadColor = false;
};

// The five slot pickers and their labels. Child codes 0 to 4 are the pickers, equal to their
// slots, and 5 to 9 the labels. Item and colour flow down from the context to the pickers by
// message; picks come back as notifications and are written to the context here. One picker is
// lit, the last the mouse was over, and the others are dimmed.
class CrItemColor : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        m_context = create ? (CrContext*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(m_context, "m_context"))
            return;
        for (uint32_t slot = 0; slot < CR_COLOR_SLOTS; ++slot) {
            if (const FrameId pick = FrameCreate(frameId, 0, (int32_t)slot, CrColorPickProc, slot, CR_COLOR_NAMES[slot])) {
                FrameAddClass(pick, UiCtlTipProc, 0);
                SendItemAndColor(pick, slot);
            }
            if (const FrameId label = CrLabel(frameId, 0, (int32_t)(slot + CR_COLOR_SLOTS),
                                              CR_COLOR_LABEL_TEXT + slot, CR_COLOR_LABEL_NAMES[slot]))
                FrameAddClass(label, CrLabelDecorationProc, 0);
        }
        if (!FrameIsValid(frameId))
            return;
        Dim();
        OfferHeadColor();
        CrLetMouseThrough(frameId);
        UiMsgSubscribe<UI_MSG_CR_SEX_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_CR_SLOT_ITEM_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_CR_PROFESSION_CHANGED>(frameId);
        FrameMsgSubscribe(frameId, FRAME_MSG_HOVER_CHANGED);
        m_subscribed = true;
        ApplyGroupForm();
    }
    void OnDestroy() override {
        if (m_subscribed)
            FrameMsgUnsubscribe(frameId, FRAME_MSG_HOVER_CHANGED);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        // The control id doubles as the slot, so the range test also drops anything coming from
        // the labels.
        if (!n || !m_context || n->controlId < 0 || n->controlId >= (int32_t)CR_COLOR_SLOTS)
            return;
        if (n->notifyId != CR_COLOR_NOTIFY_SHOW_HEAD && n->notifyId != CR_COLOR_NOTIFY_PICKED)
            return;
        if (CrContextGetState(m_context) == CR_STATE_BODY)
            CrLookSound(CR_LOOK_SELECT_SOUND);
        if (n->notifyId == CR_COLOR_NOTIFY_SHOW_HEAD) {
            if (n->notifyData)
                CrContextSetFlags(m_context, CR_FLAG_SHOW_HEAD);
            else
                CrContextClearFlags(m_context, CR_FLAG_SHOW_HEAD);
        } else if (n->notifyParam < 8 && n->notifyData < CR_COLOR_SLOTS) {
            // The index was checked against the eight dyes just above, which also discards the
            // list's value for no selection before it could be used here.
            CrContextSetSlotColor(m_context, (unsigned)n->notifyData, UI_CH_STARTER_DYES[n->notifyParam]);
        }
    }
    void OnHoverChanged(const FrameId* ids) override {
        if (!ids || !ids[0])
            return;
        int32_t under = -1;
        for (int32_t slot = 0; slot < (int32_t)CR_COLOR_SLOTS; ++slot)
            if (const FrameId pick = FrameGetChild(frameId, slot); pick && FrameIsAncestor(pick, ids[0]))
                under = slot;
        // With the mouse over no picker, or still over the lit one, nothing changes; the last one
        // stays lit and its fade is not started again.
        if (under < 0 || under == m_lit)
            return;
        for (int32_t slot = 0; slot < (int32_t)CR_COLOR_SLOTS; ++slot)
            if (const FrameId pick = FrameGetChild(frameId, slot)) {
                if (slot == under)
                    FrameFadeOpacity(pick, CR_COLOR_DIM, 1, CR_COLOR_FADE, 0);
                else if (slot == m_lit)
                    FrameFadeOpacity(pick, 1, CR_COLOR_DIM, CR_COLOR_FADE, 0);
            }
        m_lit = under;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)reply, (void)answered;
        if (!m_context)
            return 0;
        switch (msgId) {
        // Another sex leaves items and colours as they are, but the icons have to be drawn anew.
        case UI_MSG_CR_SEX_CHANGED:
            for (uint32_t slot = 0; slot < CR_COLOR_SLOTS; ++slot)
                if (const FrameId pick = FrameGetChild(frameId, (int32_t)slot))
                    FrameSendMsg(pick, CR_COLOR_MSG_REFRESH, nullptr, nullptr);
            break;
        case UI_MSG_CR_SLOT_ITEM_CHANGED:
            // The payload's value is the slot, checked before it is used as a child code.
            if (const UiMsgCrValue* v = UiMsgPayload<UI_MSG_CR_SLOT_ITEM_CHANGED>(msgId, payload); v && v->value < CR_COLOR_SLOTS)
                if (const FrameId pick = FrameGetChild(frameId, (int32_t)v->value)) {
                    SendItemAndColor(pick, v->value);
                    FrameSendMsg(pick, CR_COLOR_MSG_REFRESH, nullptr, nullptr);
                }
            break;
        case UI_MSG_CR_PROFESSION_CHANGED:
            for (uint32_t slot = 0; slot < CR_COLOR_SLOTS && FrameIsValid(frameId); ++slot)
                if (const FrameId pick = FrameGetChild(frameId, (int32_t)slot)) {
                    // A slot without an item is not sent an empty one; its picker keeps the item
                    // and colour it had.
                    if (CrContextGetSlotItem(m_context, slot))
                        SendItemAndColor(pick, slot);
                    FrameApplyForm(pick, slot ? L"CharCreate-ItemColorPick"
                                         : CrNoHelmColor(CrContextGetProfession(m_context))
                                             ? L"CharCreate-ItemColorNoHelmColor"
                                             : L"CharCreate-ItemColorPickHead");
                    FrameSendMsg(pick, CR_COLOR_MSG_REFRESH, nullptr, nullptr);
                }
            // Must follow the loop: while the loop runs, the head picker still holds the flag of
            // the previous profession. The new flag makes it set its item again and settle on the
            // right form and colour list.
            OfferHeadColor();
            Dim();
            ApplyGroupForm();
            break;
        default: break;
        }
        return 0;
    }

private:
    // Professions 6 and 9 wear no coloured head piece.
    void OfferHeadColor() {
        if (const FrameId head = FrameGetChild(frameId, 0))
            FrameSendMsg(head, CR_COLOR_MSG_NO_HEAD_COLOR,
                         (const void*)(uintptr_t)CrNoHelmColor(CrContextGetProfession(m_context)), nullptr);
    }
    void SendItemAndColor(FrameId pick, uint32_t slot) {
        // Both values travel in the payload pointer itself, so there is no record to keep alive
        // and the picker must not follow it.
        FrameSendMsg(pick, CR_COLOR_MSG_SET_COLOR, (const void*)(uintptr_t)CrContextGetSlotColor(m_context, slot),
                     nullptr);
        FrameSendMsg(pick, CR_COLOR_MSG_SET_ITEM, (const void*)(uintptr_t)CrContextGetSlotItem(m_context, slot),
                     nullptr);
    }
    // The first picker lit, the others dimmed: the torso where there is no head colour.
    void Dim() {
        m_lit = CrContextGetProfession(m_context) == CR_PROFESSION_NO_HELM_A ? 1 : 0;
        for (int32_t slot = 0; slot < (int32_t)CR_COLOR_SLOTS; ++slot)
            if (const FrameId pick = FrameGetChild(frameId, slot))
                FrameSetOpacity(pick, slot == m_lit ? 1 : CR_COLOR_DIM);
    }
    void ApplyGroupForm() {
        FrameApplyForm(frameId, CrNoHelmColor(CrContextGetProfession(m_context)) ? L"CharCreate-ItemColorGroupNoHelmColor"
                                                                                : L"CharCreate-ItemColorGroup");
    }

    CrContext* m_context = nullptr;
    int32_t    m_lit = 0;
    bool       m_subscribed = false;
};

}  // namespace

Vec2 CrPickerCellOrigin(uint32_t k, float height) {
    // Four columns, filled from the top row down; the row is subtracted since y grows upward.
    // Choice 5 is in column 1 of the second row: x is one step plus 8, y is the height less two
    // steps and 23. In a picker of just two rows that leaves y = 4.
    return Vec2{(float)(k % 4) * CR_PICKER_CELL_STEP + 8, height - (float)(k / 4 + 1) * CR_PICKER_CELL_STEP - 23};
}

// Rounds the number of rows up: 8 choices take 2 rows and 9 take 3. The 27 is the 23 left above
// the cells by CrPickerCellOrigin plus 4 below the last row. No choices give 27 alone.
float CrPickerHeight(uint32_t choices) { return CR_PICKER_CELL_STEP * (float)((choices + 3) / 4) + 27; }

uint32_t CrPickerNextChoice(uint32_t key, uint32_t current, uint32_t count) {
    // Callers get an index below the count for any count above zero; with none there is nothing to
    // move to. A current choice already past the end, possible after the list became shorter, goes
    // to 0 when no valid step is found.
    if (!count)
        return current;
    const int32_t d = (int32_t)count, l = (int32_t)current;
    int32_t       next = l;
    switch (key) {
    case CTL_KEY_DOWN:
        // Past the last row the move wraps to the first row of the same column: with 10 choices,
        // down from 7 reaches 11, which does not exist, and goes to 3.
        next = l + 4;
        if (next >= d)
            next = l % 4;
        break;
    case CTL_KEY_DOWN + 1:  // left
        next = l - 1 < 0 ? d - 1 : l - 1;
        break;
    case CTL_KEY_DOWN + 2:  // right
        next = l + 1 >= d ? 0 : l + 1;
        break;
    case CTL_KEY_UP:
        next = l - 4;
        if (next < 0) {
            // Wraps to the last row of the same column, or to the row above if the last one is not
            // full there. With 10 choices there are 3 rows, so 12 is added: up from 1 gives -3 +
            // 12 = 9, while up from 3 gives 11, past the end, and steps back to 7.
            next += 4 * ((d + 3) / 4);
            if (next >= d)
                next -= 4;
        }
        break;
    default: break;
    }
    // A column with no cell in the first row (fewer choices than columns) stays put.
    return next >= 0 && next < d ? (uint32_t)next : current < count ? current : 0;
}

int32_t CrAppearanceProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CrAppearanceGroup>(hdr, payload, reply);
}

int32_t CrPickerProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CrLookPicker>(hdr, payload, reply);
}

int32_t CrCellProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // GmDollProc is the base procedure here: it draws the figure and is where the cell's
    // BaseAnswer leads.
    return UiCtlInstanceProc<CrPreviewCell, GmDollProc>(hdr, payload, reply);
}

int32_t CrBodyScaleProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CrBodyScale>(hdr, payload, reply);
}

int32_t CrItemColorProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CrItemColor>(hdr, payload, reply);
}

int32_t CrColorPickProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CrColorPick>(hdr, payload, reply);
}
