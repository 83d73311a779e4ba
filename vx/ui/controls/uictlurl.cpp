/*
 * A text button whose label and page come from one row of a fixed table pairing a URL id with a
 * text id. The row index arrives as the create parameter: OnQueryBase turns it into the label for
 * the base button, and OnCreate keeps it for clicks. UI_URL_MSG_SET_ROW later swaps both.
 */
#include "vx/ui/controls/uictlurl.h"

#include "base/rtl/err.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/text/text.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uictlbase.h"

namespace {

// Callers address rows by position, so reordering changes existing buttons: row 11 is {4, 12}.
// Texts repeat, so a label does not identify a row.
const UiUrlRow s_urlInfo[] = {
    {26, 40153}, {27, 13},    {28, 14},    {29, 16},    {30, 15},    {31, 40153}, {32, 13},
    {33, 89069}, {34, 16},    {35, 15},    {36, 15},    {4, 12},     {8, 31412},  {17, 59044},
    {40, 87515}, {41, 87516}, {42, 87517}, {43, 87518}, {44, 87519}, {45, 87520}, {46, 87521},
    {47, 87522}, {48, 87523}, {49, 87524}, {50, 87524}, {51, 87523},
};
static_assert(sizeof(s_urlInfo) / sizeof(s_urlInfo[0]) == UI_URL_ROWS, "the URL button's rows");

class UrlButton : public UiCtlBase {
public:
    // Static, so it cannot read m_row and takes the row from the create parameter itself.
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        if (const UiUrlRow* row = UiCtlUrlGetRow((uint32_t)q->createParam))
            *q->baseCreateParam = (uintptr_t)TextEncode(row->textId);
        else
            *q->baseCreateParam = 0;
    }
    void OnCreate(const FrameMsgCreate* create) override {
        if (create)
            m_row = (uint32_t)create->createParam;
    }
    void OnNotifySelf(const FrameMsgNotify* n, uint32_t*) override {
        if (n && n->notifyId == CTL_TEXTBTN_NOTIFY_CLICKED)
            if (const UiUrlRow* row = UiCtlUrlGetRow(m_row))
                UiOpenUrlById(row->urlId);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != UI_URL_MSG_SET_ROW)
            return 0;
        *answered = true;
        // A row past the table is still answered, but keeps the old row and label together.
        const uint32_t index = (uint32_t)(uintptr_t)payload;
        if (const UiUrlRow* row = UiCtlUrlGetRow(index)) {
            m_row = index;
            CtlTextBtnSetCodedText(frameId, TextEncode(row->textId));
        }
        return 0;
    }

private:
    uint32_t m_row = 0;
};

}  // namespace

// Row 25 passes; 26, or a negative number cast to unsigned, gives null.
const UiUrlRow* UiCtlUrlGetRow(uint32_t row) {
    return ALWAYS_TEXT(row < UI_URL_ROWS, "url < arrsize(s_urlInfo)") ? &s_urlInfo[row] : nullptr;
}

int32_t UiCtlUrlProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<UrlButton, CtlTextBtnProc>(hdr, payload, reply);
}
