// The animation monitor and its rows.
#include "vx/ui/game/hud/gmanim.h"

#include "base/rtl/err.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/uictlbase.h"

#include <math.h>

namespace {

constexpr uint32_t HEADER_STYLE = 0x80300, DIVIDER_STYLE = 0x300, VIEW_STYLE = 0x20300, ROW_STYLE = 0x300;
constexpr uint32_t CELL_STYLE = 0x300;
constexpr uint32_t HEADER_COLOR = 0xFF80FFFF, CELL_COLOR = 0xFFFFFFFF;
constexpr int32_t  CELL_FONT = 8;
constexpr uint32_t DIALOG_FLAGS = UI_DLG_STYLE_CLOSE | UI_DLG_STYLE_TITLE_A | UI_DLG_STYLE_TITLE_B;
constexpr uint32_t DIVIDER_PLACE = FRAME_MARGINS_CONSUME_V | FRAME_MARGINS_FILL_H | FRAME_MARGINS_TOP;
constexpr uint32_t VIEW_PLACE = FRAME_MARGINS_FILL_H | FRAME_MARGINS_FILL_V;
constexpr TextId   TEXT_LITERAL = 8, TEXT_NUMBER = 4;
const wchar_t* const HEADERS[GM_ANIM_COLUMNS] = {L"Agent", L"Name", L"Sequence", L"Animation"};
// Each column's left edge and width, in parts of the row's width.
constexpr float COLUMN_X[GM_ANIM_COLUMNS] = {0, 0.1f, 0.45f, 0.625f};
constexpr float COLUMN_W[GM_ANIM_COLUMNS] = {0.085f, 0.335f, 0.16f, 0.39f};

FrameId Cell(FrameId parent, uint32_t style, int32_t code, uint32_t color) {
    const FrameId cell = FrameCreate(parent, style, code, CtlTextProc, 0, nullptr);
    if (cell) {
        FrameSetTextStyle(cell, CELL_FONT);
        CtlTextSetColor(cell, color);
        FrameSetMouseFlags(cell, 0, ~0u);
    }
    return cell;
}

// ---- A row -----------------------------------------------------------------------

class Row : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        FrameSetMouseFlags(frameId, 0, ~0u);
        for (unsigned c = 0; c < GM_ANIM_COLUMNS; ++c)
            Cell(frameId, CELL_STYLE, (int32_t)c, CELL_COLOR);
        if (create && create->createParam)
            Set(*(const UiMsgAnimReport*)create->createParam);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        for (unsigned c = 0; c < GM_ANIM_COLUMNS; ++c)
            if (const FrameId cell = FrameGetChild(frameId, (int32_t)c)) {
                const float width = fmaxf(0, COLUMN_W[c] * layout->width);
                const Vec2 size = FrameMeasure(cell, {width, 0});
                FrameSetRect(cell, {COLUMN_X[c] * layout->width, layout->height - size.y}, {width, size.y});
            }
    }
    // As high as its tallest cell, and never lower than it ever was, so rows
    // do not jump while animations change.
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        float tallest = 0;
        for (unsigned c = 0; c < GM_ANIM_COLUMNS; ++c)
            if (const FrameId cell = FrameGetChild(frameId, (int32_t)c))
                tallest = fmaxf(tallest, FrameMeasure(cell, {fmaxf(0, COLUMN_W[c] * m->width), 0}).y);
        m_tallest = fmaxf(m_tallest, tallest);
        *m->result = {m->width, m_tallest};
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgAnimReport* report = UiMsgPayload<UI_MSG_ANIM_MONITOR_UPDATE>(msgId, payload))
            Set(*report);
        return 0;
    }

private:
    void Set(const UiMsgAnimReport& r) {
        const wchar_t* texts[GM_ANIM_COLUMNS] = {TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM1, r.agent, 0), r.name,
                                                 r.sequence, r.animation};
        for (unsigned c = 0; c < GM_ANIM_COLUMNS; ++c)
            if (const FrameId cell = FrameGetChild(frameId, (int32_t)c))
                CtlTextSetCodedText(cell, texts[c] ? texts[c] : L"");
        FrameInvalidateSize(frameId);
    }

    float m_tallest = 0;
};

// ---- The monitor -------------------------------------------------------------------

class Monitor : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        for (unsigned c = 0; c < GM_ANIM_COLUMNS; ++c)
            if (const FrameId header = Cell(frameId, HEADER_STYLE, (int32_t)c, HEADER_COLOR))
                CtlTextSetCodedText(header, TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, HEADERS[c], 0));
        FrameCreate(frameId, DIVIDER_STYLE, GM_ANIM_CHILD_DIVIDER, UiCtlDividerProc, 0, nullptr);
        if (const FrameId view = FrameCreate(frameId, VIEW_STYLE, GM_ANIM_CHILD_VIEW, UiCtlViewProc, 0, nullptr))
            CtlViewSetPage(view, 0, CtlFrameListProc, 0);
        FrameSetTitle(frameId, TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, L"Animation Monitor", 0));
        FrameAddClass(frameId, UiCtlDlgProc, DIALOG_FLAGS);
        UiMsgSubscribe<UI_MSG_ANIM_MONITOR_UPDATE>(frameId);
        UiMsgSubscribe<UI_MSG_AGENT_VIEW_GONE>(frameId);
        FrameShow(frameId, 0);
    }
    // Closing hides: the monitor keeps its rows for the next report.
    void OnQueryClose(uint32_t* refusal) override {
        FrameShow(frameId, 0);
        if (refusal)
            *refusal = 1;
        Answer(1);
    }
    void OnLayout(const FrameMsgLayout* layout) override;
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override;
};

void Monitor::OnLayout(const FrameMsgLayout* layout) {
    if (!layout)
        return;
    const float w = layout->width;
    float line = 0;
    for (unsigned c = 0; c < GM_ANIM_COLUMNS; ++c)
        if (const FrameId header = FrameGetChild(frameId, (int32_t)c))
            line = fmaxf(line, FrameGetLineHeight(header));
    for (unsigned c = 0; c < GM_ANIM_COLUMNS; ++c)
        if (const FrameId header = FrameGetChild(frameId, (int32_t)c)) {
            const Vec2 size = FrameMeasureUnbounded(header);
            FrameSetRect(header, {COLUMN_X[c] * w, layout->height - line}, {size.x, line});
        }
    FrameRectF margins = {0, 0, w, layout->height - line};
    FrameMarginsParams params = {};
    if (const FrameId divider = FrameGetChild(frameId, GM_ANIM_CHILD_DIVIDER))
        FrameMarginsPlace(divider, DIVIDER_PLACE, &margins, &params);
    if (const FrameId view = FrameGetChild(frameId, GM_ANIM_CHILD_VIEW)) {
        params = {};
        FrameMarginsPlace(view, VIEW_PLACE, &margins, &params);
    }
}

int32_t Monitor::OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) {
    const FrameId list = GmAnimMonitorGetList(frameId);
    if (!list)
        return 0;
    if (const UiMsgAnimReport* report = UiMsgPayload<UI_MSG_ANIM_MONITOR_UPDATE>(msgId, payload)) {
        const int32_t code = (int32_t)report->agent;
        if (FrameId row = CtlFrameListGetItemFrameId(list, code)) {
            FrameSendMsg(row, UI_MSG_ANIM_MONITOR_UPDATE, report, nullptr);
        } else {
            CtlFrameListAddItem(list, ROW_STYLE, code, GmAnimMonitorRowProc, (uintptr_t)report);
        }
        FrameShow(frameId, 1);
    } else if (const UiMsgAgent* gone = UiMsgPayload<UI_MSG_AGENT_VIEW_GONE>(msgId, payload)) {
        if (!CtlFrameListGetItemFrameId(list, (int32_t)gone->agent))
            return 0;
        CtlFrameListRemoveItem(list, (int32_t)gone->agent);
        if (CtlFrameListIsEmpty(list))
            FrameShow(frameId, 0);
    }
    return 0;
}

}  // namespace

FrameId GmAnimMonitorGetList(FrameId monitor) {
    const FrameId view = FrameGetChild(monitor, GM_ANIM_CHILD_VIEW);
    return view ? CtlViewGetPage(view) : 0;
}

int32_t GmAnimMonitorProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Monitor>(hdr, payload, reply);
}
int32_t GmAnimMonitorRowProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Row>(hdr, payload, reply);
}
