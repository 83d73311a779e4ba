/*
 * Holds a text button as its only child and keeps a link target (type, value, mission map, guild
 * name) from which the page address is rebuilt whenever it is needed. Control messages store a new
 * target through Set, which works out whether an address can be built, notifies when that changes
 * and renews the tip. A click on the label comes back through OnNotify and opens the address. The
 * label's text is independent of the target.
 */
#include "vx/ui/controls/uictlweblink.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/text/text.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uitip.h"

namespace {

constexpr uint32_t LABEL_STYLE = 0x300;
constexpr TextId   LABEL_TEXT = 3;
constexpr TextId   TIP_TEXT = 8;
constexpr int      URL_ID_SITE = 4;
constexpr uint32_t LABEL_PLACEMENT = FRAME_MARGINS_CONSUME_H | FRAME_MARGINS_FILL_V | FRAME_MARGINS_LEFT;
constexpr float    TALL_EXTRA = 8;

class WebLink : public UiCtlBase {
public:
    // The label must exist before Set, because UpdateTip hangs the tip on it and returns early
    // without one. The font subscription brings OnFontSet, which builds the tip again.
    void OnCreate(const FrameMsgCreate*) override {
        FrameCreate(frameId, LABEL_STYLE, UI_WEBLINK_CHILD_LABEL, CtlTextBtnProc, (uintptr_t)TextEncode(LABEL_TEXT),
                    nullptr);
        Set(UiWebLinkTarget{UI_WEBLINK_URL, (uint32_t)URL_ID_SITE, 0, nullptr});
        FrameMsgSubscribe(frameId, FRAME_MSG_FONT_SET);
    }
    // Only the label's notifications count here. Its decode notification is passed on under the
    // link's own id with the same data.
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != UI_WEBLINK_CHILD_LABEL)
            return;
        if (n->notifyId == CTL_TEXTBTN_NOTIFY_CLICKED)
            Open();
        else if (n->notifyId == CTL_TEXTBTN_NOTIFY_DECODED)
            FrameNotify(frameId, UI_WEBLINK_NOTIFY_DECODED, n->notifyData, 0);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        FrameRectF margins = {0, 0, l->width, l->height};
        if (const FrameId label = Label())
            FrameMarginsPlace(label, LABEL_PLACEMENT, &margins, nullptr);
        Answer(0);
    }
    // The size is the label's, plus the extra height for the tall style: a label 100 x 16 gives
    // 100 x 24. Without a label the size starts from 0 x 0.
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        const FrameId label = Label();
        Vec2 size = label ? FrameMeasure(label, Vec2{m->width, m->height}) : Vec2{0, 0};
        if (Styles() & UI_WEBLINK_STYLE_TALL)
            size.y += TALL_EXTRA;
        *m->result = size;
        Answer(0);
    }
    void OnFontSet(const FrameMsgFontSet*) override { UpdateTip(); }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override;

private:
    FrameId Label() const { return FrameGetChild(frameId, UI_WEBLINK_CHILD_LABEL); }
    // Builds from the stored fields, so Set must fill them before calling this. An empty name
    // array is passed as a null name.
    bool Address(wchar_t (&address)[UI_WEBLINK_URL_CHARS]) const {
        const UiWebLinkTarget target = {m_type, m_value, m_missionMap, m_guildName.Count() ? m_guildName.Ptr() : nullptr};
        return UiWebLinkBuildAddress(target, address, UI_WEBLINK_URL_CHARS);
    }

    // The new target, and whether its page can be opened.
    void Set(const UiWebLinkTarget& target) {
        // A name left from an earlier guild link is dropped when the type changes; a new guild
        // name replaces the old one below.
        if (target.type != m_type)
            m_guildName.Clear();
        m_type = target.type;
        m_value = target.value;
        m_missionMap = target.missionMap;
        if (target.type == UI_WEBLINK_GUILD) {
            const unsigned length = target.guildName ? StrLen(target.guildName) : 0;
            // The count includes the terminator, as the array is later read as a string. A null
            // name is stored as an empty one, which the title builder refuses.
            m_guildName.Assign(target.guildName ? target.guildName : L"", length + 1);
        }
        wchar_t address[UI_WEBLINK_URL_CHARS];
        const bool available = Address(address);
        // Only a change is notified. Two good targets in a row send nothing; a refused guild name
        // then sends 0, and the next good target sends 1.
        if (available != m_pageIsAvailable) {
            m_pageIsAvailable = available;
            FrameNotify(frameId, UI_WEBLINK_NOTIFY_AVAILABLE, available, 0);
            // The receiver of the notification may have destroyed this frame, so no member may be
            // touched once it is no longer valid.
            if (!FrameIsValid(frameId))
                return;
        }
        UpdateTip();
    }

    void UpdateTip() {
        const FrameId label = Label();
        if (!label)
            return;
        wchar_t address[UI_WEBLINK_URL_CHARS];
        // The flag is tested first, so a target already refused is not built again and does not
        // log its refusal on every font change or click.
        if (!m_pageIsAvailable || !Address(address)) {
            FrameClearTip(label);
            return;
        }
        wchar_t shown[UI_WEBLINK_URL_CHARS];
        UiWebLinkTipText(address, shown, UI_WEBLINK_URL_CHARS);
        UiTipSetText(label, UI_TIP_STYLE_WIDE, TextEncodeParams(TIP_TEXT, TEXT_PARAM_STR1, shown, 0));
    }

    void Open() {
        wchar_t address[UI_WEBLINK_URL_CHARS];
        if (!m_pageIsAvailable || !Address(address)) {
            LogMsg(LOG_WARNING, "Web link: no page to open");
            return;
        }
        UiOpenUrlW(address);
    }

    // No real type, so the first Set always sees a change of type.
    uint32_t        m_type = UI_WEBLINK_TYPES;
    uint32_t        m_value = 0;
    uint32_t        m_missionMap = 0;
    TArray<wchar_t> m_guildName{128};
    // Starts true so that creating the link with a page that opens sends no notification.
    bool            m_pageIsAvailable = true;
};

int32_t WebLink::OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) {
    // The payload is either a number or a pointer, depending on the message; this form is
    // meaningful only for the setters that take a number.
    const uint32_t word = (uint32_t)(uintptr_t)payload;
    switch (msgId) {
    // The subtraction gives the type: UI_WEBLINK_MSG_SET_SKILL is 74, and 74 - 70 = 4 is
    // UI_WEBLINK_SKILL. Renumbering either list breaks this. Guild and map have their own cases
    // because their payloads are pointers.
    case UI_WEBLINK_MSG_SET_URL:
    case UI_WEBLINK_MSG_SET_QUEST:
    case UI_WEBLINK_MSG_SET_SKILL:
    case UI_WEBLINK_MSG_SET_PROFESSION:
        // The setters follow the link types in order.
        Set(UiWebLinkTarget{msgId - UI_WEBLINK_MSG_SET_URL, word, 0, nullptr});
        break;
    case UI_WEBLINK_MSG_SET_GUILD:
        Set(UiWebLinkTarget{UI_WEBLINK_GUILD, 0, 0, (const wchar_t*)payload});
        break;
    case UI_WEBLINK_MSG_SET_MAP: {
        const UiWebLinkMap* map = (const UiWebLinkMap*)payload;
        // A null payload leaves the target as it was, yet the message still counts as answered.
        if (ALWAYS_TEXT(map, "mapLink"))
            Set(UiWebLinkTarget{UI_WEBLINK_MAP, map->mapId, map->missionMap, nullptr});
        break;
    }
    case UI_WEBLINK_MSG_GET_LABEL: {
        // The getters write their result through the payload, not the reply, hence the cast that
        // removes const.
        TArray<wchar_t>* out = (TArray<wchar_t>*)const_cast<void*>(payload);
        if (ALWAYS_TEXT(out, "decodedText"))
            CtlTextBtnGetTextArray(Label(), out);
        break;
    }
    case UI_WEBLINK_MSG_GET_AVAILABLE:
        if (ALWAYS_TEXT(payload, "pageIsAvailable"))
            *(uint32_t*)const_cast<void*>(payload) = m_pageIsAvailable;
        break;
    case UI_WEBLINK_MSG_SET_LABEL:
        // Only the text changes; the target and the tip stay.
        if (const FrameId label = Label())
            CtlTextBtnSetCodedText(label, (const wchar_t*)payload);
        break;
    default:
        // Unknown messages leave *answered untouched.
        return 0;
    }
    *answered = true;
    return 0;
}

}  // namespace

int32_t UiCtlWebLinkProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<WebLink>(hdr, payload, reply);
}
