// The agreement dialog: the home territory's agreement in the display
// language, wrapped into lines, with accept and decline.
#include "vx/ui/account/actfrlogin.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/const/consteula.h"
#include "vx/ui/account/actmotddata.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/uictlbase.h"

namespace {

// Shows an agreement and reports whether it was accepted. The dialog reads the document for the
// display language and owns the text; the list in it borrows that text by pointer, wraps it at its
// own width and makes one item for every line. Because of the borrowing, the dialog takes the text
// away from the list before it changes the buffer. A font change loads and wraps everything again.
// Accept is enabled only while a text was read, and its notification carries the agreement's
// version.
enum : TextId {
    TEXT_TITLE   = 82,
    TEXT_ACCEPT  = 83,
    TEXT_DECLINE = 84,
};
constexpr uint32_t STYLE_VIEW        = 0x20000;
constexpr uint32_t STYLE_ACCEPT      = 0x24000;
constexpr uint32_t STYLE_DECLINE     = 0x22000;
constexpr int32_t  TEXT_STYLE_TITLE  = 8;
constexpr float    WRAP_MARGIN       = 20;
// A height meant to be beyond any agreement, so the measuring is limited by width alone.
constexpr float    UNBOUNDED         = 100000;
constexpr float    LINE_EXTRA        = 2;

// One wrapped line: its own copy of the line's text.
class EulaLine : public UiCtlBase {
public:
    // createParam points into an array that is local to EulaText::Wrap, so whatever the line needs
    // later has to be copied here.
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameTextLine* line = create ? (const FrameTextLine*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(line, "msg.createParam"))
            return;
        m_text.AddRange(line->start, line->drawn);
        m_text.Add(0);
        // The height is the distance between the two y values whichever is larger, plus 2: from
        // -30 to -16 gives 16.
        m_size = Vec2{line->x1 - line->x0, (line->y1 > line->y0 ? line->y1 - line->y0 : line->y0 - line->y1) + LINE_EXTRA};
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        // Draws in the text layer pass alone. A count below 2 means there is nothing but the
        // terminator, as on a blank line, which still keeps its height.
        if (!paint || !(paint->layerFlags & (1u << FRAME_LAYER_TEXT)) || m_text.Count() < 2)
            return;
        // The terminator is left out of the length.
        FrameTextBlock block = {m_text.Ptr(), m_text.Count() - 1, paint->client, 0, FRAME_TEXT_SINGLE_LINE, 0,
                                nullptr, nullptr};
        FrameAddTextBlock(frameId, &block);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result) {
            Answer(1);
            *measure->result = m_size;
        }
    }

private:
    TArray<wchar_t> m_text;
    Vec2            m_size = {0, 0};
};
int32_t EulaLineProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<EulaLine>(hdr, payload, reply);
}

// The line list: the text wrapped at its own width less a margin, one line
// item a line, wrapped again when its width or the text changes.
class EulaText : public UiCtlBase {
public:
    static constexpr uint32_t MSG_SET_TEXT = 0x7FFFFF80;  // payload const wchar_t*, null for none
    static constexpr uint32_t MSG_LINES    = 0x7FFFFF81;  // reply uint32_t*

    void OnLayout(const FrameMsgLayout* layout) override {
        // Compares the wrapping width, so a layout that changes just the height keeps the lines. A
        // list 420 wide wraps at 400.
        if (layout && layout->width - WRAP_MARGIN != m_width) {
            m_width = layout->width - WRAP_MARGIN;
            Wrap();
        }
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        // Wraps even if the pointer is unchanged, which is how a new font takes effect at the same
        // width. The text is not copied and must stay in place until another one, or null, is set.
        if (msgId == MSG_SET_TEXT) {
            *answered = true;
            m_text = (const wchar_t*)payload;
            Wrap();
            return 1;
        }
        if (msgId == MSG_LINES) {
            *answered = true;
            if (reply)
                *(uint32_t*)reply = m_lines;
            return 1;
        }
        return 0;
    }

private:
    // Rebuilds all the lines. With no text, or before the first layout while m_width is still -1,
    // it just leaves the list empty; whichever of text and width comes second triggers the real
    // wrap.
    void Wrap() {
        CtlFrameListClear(frameId);
        m_lines = 0;
        if (!m_text || m_width <= 0)
            return;
        TArray<FrameTextLine> lines;
        FrameTextParams       params = {FRAME_TEXT_PARAM_LINES, nullptr, nullptr, &lines, nullptr};
        FrameMeasureText(frameId, m_text, FRAME_TEXT_TO_END, FrameRectF{0, -UNBOUNDED, m_width, 0}, 0,
                         FRAME_TEXT_STYLE_DEFAULT, 0, &params);
        // Adding an item may end in the list being destroyed, so the frame is tested on every
        // round. Codes start at 1.
        for (unsigned i = 0; i < lines.Count() && FrameIsValid(frameId); ++i)
            CtlFrameListAddItem(frameId, 0, (int32_t)i + 1, EulaLineProc, (uintptr_t)&lines[i]);
        m_lines = lines.Count();
    }

    const wchar_t* m_text = nullptr;  // the dialog's
    float          m_width = -1;
    uint32_t       m_lines = 0;
};
// Runs on top of CtlFrameListProc, so the frame is itself a frame list and Wrap can add items to
// its own frameId.
int32_t EulaTextProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<EulaText, CtlFrameListProc>(hdr, payload, reply);
}

class EulaDialog : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        // The record is kept by pointer and read again on a font change, so it must outlive the
        // dialog.
        m_eula = create ? (const EulaData*)create->createParam : nullptr;
        // A missing or out-of-range record does not stop the dialog: with m_eula null, Load finds
        // no text and Accept stays disabled.
        if (!ALWAYS_TEXT(m_eula && m_eula->territory < EULA_TERRITORIES, "m_territory < TERRITORIES"))
            m_eula = nullptr;
        const FrameId id = frameId;
        if (const FrameId title = FrameCreate(id, 0, ACT_EULA_CHILD_TITLE, CtlTextProc, 0, L"TxtTitle")) {
            FrameSetTextStyle(title, TEXT_STYLE_TITLE);
            CtlTextSetCodedText(title, TextEncode(TEXT_TITLE));
        }
        FrameCreate(id, STYLE_VIEW, ACT_EULA_CHILD_TEXT, EulaTextProc, 0, L"TxtEula");
        if (const FrameId accept = FrameCreate(id, STYLE_ACCEPT, ACT_EULA_CHILD_ACCEPT, UiCtlBtnProc, 0, L"BtnAccept"))
            CtlBtnSetCodedText(accept, TextEncode(TEXT_ACCEPT));
        if (const FrameId decline =
                FrameCreate(id, STYLE_DECLINE, ACT_EULA_CHILD_DECLINE, UiCtlBtnProc, 0, L"BtnDecline"))
            CtlBtnSetCodedText(decline, TextEncode(TEXT_DECLINE));
        if (!FrameIsValid(id))
            return;
        FrameApplyForm(id, L"ActDlgEula");
        FrameMsgSubscribe(id, FRAME_MSG_FONT_SET);
        // Comes last because it needs both the list and the Accept button to exist.
        Load();
    }
    void OnFontSet(const FrameMsgFontSet* fontSet) override {
        (void)fontSet;
        Load();
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->notifyId != CTL_BTN_NOTIFY_CLICKED ||
            (n->controlId != ACT_EULA_CHILD_ACCEPT && n->controlId != ACT_EULA_CHILD_DECLINE))
            return;
        // Both buttons are disabled before the parent is told, so the answer goes out with neither
        // open to another click.
        FrameEnable(Child(ACT_EULA_CHILD_ACCEPT), 0);
        FrameEnable(Child(ACT_EULA_CHILD_DECLINE), 0);
        if (n->controlId == ACT_EULA_CHILD_ACCEPT)
            FrameNotify(frameId, 6, m_version, 0);
        else
            FrameNotify(frameId, 7, 0, 0);
    }
private:
    FrameId Child(int32_t code) const { return FrameIsValid(frameId) ? FrameGetChild(frameId, code) : 0; }

    // A text that cannot be read leaves only Decline.
    void Load() {
        const FrameId list = Child(ACT_EULA_CHILD_TEXT);
        // The list still points into m_text, so it must let go of it before Clear.
        if (list)
            FrameSendMsg(list, EulaText::MSG_SET_TEXT, nullptr, nullptr);
        m_text.Clear();
        bool read = false;
        if (m_eula) {
            const wchar_t* path = ConstEulaGetDocument(m_eula, TextGetLanguage());
            unsigned       error = 0;
            if (HFile file = path ? FileOpenPath(path, FILE_OPEN_READ, &error) : nullptr) {
                uint32_t    bytes = 0;
                const void* data = FileLock(file, &bytes);
                if (data) {
                    // The conversion writes into m_text, so the file can be unlocked and closed
                    // straight after.
                    ActEulaTextFromBytes(data, bytes, &m_text);
                    FileUnlock(file, data);
                    // A single element is no more than a terminator, so an empty document counts
                    // as unread.
                    read = m_text.Count() > 1;
                }
                HandleClose(file);
            }
            m_version = m_eula->version;
        }
        if (!read) {
            LogMsg(LOG_WARNING, "Agreement: the text of territory %u could not be read",
                   m_eula ? m_eula->territory : 0u);
            m_text.Clear();
        }
        // Sent after the buffer has its final content, since growing it later could move it away
        // from the list's pointer.
        if (list && read)
            FrameSendMsg(list, EulaText::MSG_SET_TEXT, m_text.Ptr(), nullptr);
        if (const FrameId accept = Child(ACT_EULA_CHILD_ACCEPT))
            FrameEnable(accept, read);
    }

    const EulaData* m_eula = nullptr;
    TArray<wchar_t> m_text;
    uint32_t        m_version = 0;
};

}  // namespace

int32_t ActDlgEulaProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<EulaDialog>(hdr, payload, reply);
}

// Gives the number of wrapped lines, or 0 if the dialog is invalid, has no list, or has not yet
// been laid out with a text.
uint32_t ActDlgEulaLineCount(FrameId dialog) {
    uint32_t      lines = 0;
    const FrameId list = FrameIsValid(dialog) ? FrameGetChild(dialog, ACT_EULA_CHILD_TEXT) : 0;
    if (list)
        FrameSendMsg(list, EulaText::MSG_LINES, nullptr, &lines);
    return lines;
}
