/*
 * Builds one row of the drop menu's list from an optional icon and an optional text. Creation
 * makes the children from the create record; afterwards layout, measuring and recolouring look
 * them up by child code each time, so a row without one of them simply skips it. Hover and enable
 * changes go through UpdateLook, which recolours the children and clears the row's content, and
 * painting adds the highlight under the mouse. A button release on an enabled row sends the chosen
 * notification; the row closes nothing itself.
 */
#include "base/rtl/err.h"
#include "engine/controls/ctltext.h"
#include "vx/ui/controls/uictldropmenu.h"
#include "vx/ui/controls/uictllist.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"

namespace {

constexpr uint32_t ICON_STYLE = 0x1300;
constexpr uint32_t TEXT_STYLE = CTL_TEXT_STYLE_CHAR_BREAK | CTL_TEXT_STYLE_VCENTER | FRAME_STYLE_PARENT_MEASURE;
static_assert(TEXT_STYLE == 0xA0200, "the entry text's style");
constexpr uint32_t TEXT_FORMAT = 64;
constexpr unsigned LAYER_HIGHLIGHT = 1;
constexpr FrameInsets INSETS = {0, 2, 0, 2};

// A margin, the icon, a gap, then the text.
constexpr float    MARGIN = 2, GAP = 4;
constexpr uint32_t ICON_FLAGS = FRAME_MARGINS_CONSUME_H | FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER;
constexpr uint32_t TEXT_LAYOUT_FLAGS = FRAME_MARGINS_FILL_H | FRAME_MARGINS_FILL_V;
// Measuring gives the text the icon's placement instead of the fill flags, as the row has to
// report what the text needs, not the space it is offered.
constexpr uint32_t TEXT_MEASURE_FLAGS = ICON_FLAGS;
static_assert(ICON_FLAGS == 134 && TEXT_LAYOUT_FLAGS == 96, "the entry's placements");

class DropMenuEntry : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const UiDropMenuEntryCreate* record = create ? (const UiDropMenuEntryCreate*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(record, "msg.createParam"))
            return;
        // The checks below use this local copy, since creating a child runs its procedure and the
        // frame may no longer be valid afterwards.
        const FrameId id = frameId;
        if (record->iconProc)
            FrameCreate(id, ICON_STYLE, UI_DROPMENU_ENTRY_CHILD_ICON, record->iconProc, record->iconParam, nullptr);
        if (record->codedText && FrameIsValid(id)) {
            const FrameId text = FrameCreate(id, TEXT_STYLE, UI_DROPMENU_ENTRY_CHILD_TEXT, CtlTextProc, 0, nullptr);
            if (text && FrameIsValid(text)) {
                CtlTextSetFormat(text, TEXT_FORMAT);
                CtlTextSetCodedText(text, record->codedText);
            }
        }
        // Comes last because UpdateLook colours only the children it finds.
        if (FrameIsValid(id))
            UpdateLook();
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        // Layer 1 is bit value 2 in layerFlags; a repaint without that bit leaves the highlight
        // alone.
        if (p && (p->layerFlags & (1u << LAYER_HIGHLIGHT)) && FrameIsMouseOver(frameId))
            UiArtSetHighlight(frameId, p->client, LAYER_HIGHLIGHT, true, false, nullptr);
    }
    void OnEnable(uintptr_t enable) override {
        (void)enable;
        UpdateLook();
    }
    void OnHover(const void* payload) override {
        (void)payload;
        UpdateLook();
    }
    void OnGetInsets(void* reply) override { AnswerInsets(reply, INSETS); }
    void OnButtonUp(const FrameMsgMouse* mouse) override {
        (void)mouse;
        if (FrameIsEnabledInTree(frameId))
            FrameNotify(frameId, UI_DROPMENU_ENTRY_NOTIFY_CHOSEN, 0, 0);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        // m is the space still free, eaten from the left. In a row 100 wide with an icon taking
        // 16, the icon stands at 2, the gap ends at 22 and the text gets the remaining 78.
        FrameRectF m = {0, 0, l->width, l->height};
        FrameMarginsInset(MARGIN, FRAME_MARGINS_LEFT, &m);
        if (const FrameId icon = FrameGetChild(frameId, UI_DROPMENU_ENTRY_CHILD_ICON)) {
            FrameMarginsPlace(icon, ICON_FLAGS, &m, nullptr);
            FrameMarginsInset(GAP, FRAME_MARGINS_LEFT, &m);
        }
        if (const FrameId text = FrameGetChild(frameId, UI_DROPMENU_ENTRY_CHILD_TEXT))
            FrameMarginsPlace(text, TEXT_LAYOUT_FLAGS, &m, nullptr);
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        // Must take the same steps in the same order as OnLayout, or the row asks for a size its
        // contents don't fit. An icon of 16 and a text of 50 give 2 + 16 + 4 + 50 = 72.
        FrameRectF m = {0, 0, measure->width, measure->height};
        Vec2 occupied = {0, 0};
        FrameMarginsInsetAccum(MARGIN, FRAME_MARGINS_LEFT, &m, &occupied);
        if (const FrameId icon = FrameGetChild(frameId, UI_DROPMENU_ENTRY_CHILD_ICON)) {
            FrameMarginsMeasure(icon, ICON_FLAGS, &m, &occupied, nullptr);
            // The gap belongs to the icon: a row with text alone starts right after the margin.
            FrameMarginsInsetAccum(GAP, FRAME_MARGINS_LEFT, &m, &occupied);
        }
        if (const FrameId text = FrameGetChild(frameId, UI_DROPMENU_ENTRY_CHILD_TEXT))
            FrameMarginsMeasure(text, TEXT_MEASURE_FLAGS, &m, &occupied, nullptr);
        *measure->result = occupied;
        Answer(0);
    }

private:
    // Grey while disabled, highlighted under the mouse; the icon lights with it.
    void UpdateLook() {
        const FrameId id = frameId;
        const bool enabled = FrameIsEnabledInTree(id) != 0, hovered = FrameIsMouseOver(id) != 0;
        if (const FrameId text = FrameGetChild(id, UI_DROPMENU_ENTRY_CHILD_TEXT))
            CtlTextSetColor(text, UiCtlListEntryColor(enabled, hovered));
        if (const FrameId icon = FrameGetChild(id, UI_DROPMENU_ENTRY_CHILD_ICON))
            FrameSendMsg(icon, UI_DROPMENU_ENTRY_MSG_ICON_LIT, (const void*)(uintptr_t)(hovered && enabled), nullptr);
        // Checked again because the message above runs the icon's procedure.
        if (FrameIsValid(id))
            FrameClearContent(id);
    }
};

}  // namespace

int32_t UiCtlDropMenuEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<DropMenuEntry>(hdr, payload, reply);
}
