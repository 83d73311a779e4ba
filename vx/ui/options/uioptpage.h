// What the Options window's pages share: a layout that arranges the
// children, rebuilt once on a zero-delay timer when a child's text changes
// size, and the small builders of their children.
#pragma once

#include "engine/controls/ctllayout.h"
#include "engine/frame/frtree.h"
#include "vx/ui/uictlbase.h"

#include <stdint.h>

class UiOptLayoutPage : public UiCtlBase {
protected:
    Ui::CLayout m_layout;

    // Describes the layout into m_layout (cleared before).
    virtual void BuildLayout() = 0;
    // Children whose size notifications ask for a relayout: codes below this.
    virtual int32_t RelayoutCodes() const = 0;

    void Rebuild() {
        m_layout.Clear();
        m_layout.SetFrame(frameId);
        BuildLayout();
        FrameInvalidateLayout(frameId);
        FrameInvalidateSize(frameId);
    }
    // True when the notification was a size change taken care of here.
    bool NotifyRelayout(const FrameMsgNotify* n) {
        if (n->notifyId != FRAME_NOTIFY_SIZE || n->controlId >= RelayoutCodes())
            return false;
        if (!m_relayoutPending) {
            m_relayoutPending = true;
            FrameSetTimer(frameId, 0, 0);
        }
        return true;
    }

    void OnTimer(const FrameMsgTimer*) override {
        FrameKillTimer(frameId, 0);
        Rebuild();
        m_relayoutPending = false;
    }
    void OnFontSet(const FrameMsgFontSet*) override { Rebuild(); }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        FrameRectF rect = {0, 0, l->width, l->height};
        m_layout.Arrange(&rect);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result)
            m_layout.Measure(m->result, Vec2{m->width, m->height});
    }

private:
    bool m_relayoutPending = false;
};

// Children of a page's table.
FrameId UiOptText(FrameId parent, int32_t code, uint32_t style, uint32_t textId, const wchar_t* name = nullptr);
FrameId UiOptSlider(FrameId parent, int32_t code, int32_t min, int32_t max, const wchar_t* name = nullptr);
FrameId UiOptCheck(FrameId parent, int32_t code, uint32_t style, uint32_t textId, const wchar_t* name = nullptr);
FrameId UiOptDropList(FrameId parent, int32_t code, const wchar_t* name = nullptr);

// Child state by code (nothing happens for a missing child).
void     UiOptEnable(FrameId parent, int32_t code, bool enable);
void     UiOptSetChecked(FrameId parent, int32_t code, bool checked);
bool     UiOptIsChecked(FrameId parent, int32_t code);
void     UiOptSetSlider(FrameId parent, int32_t code, int32_t value);
// Selects the first item whose data is value; the selection stays when no
// item has it (the drop list cannot show none).
void     UiOptSelectData(FrameId parent, int32_t code, uint32_t value);
// The data of the selected item, or fallback with nothing selected.
uint32_t UiOptSelectedData(FrameId parent, int32_t code, uint32_t fallback);
