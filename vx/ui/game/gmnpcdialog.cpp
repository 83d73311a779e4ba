#include "vx/ui/game/gmnpcdialog.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/agentview/avapi.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/const.h"
#include "vx/gadget/cli/gdcliapi.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/game/controls/gmctlskimage.h"
#include "vx/ui/game/gmtipskill.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

#include <string>

namespace {

constexpr uint32_t TEXT_LITERAL = 8;
constexpr uint32_t TEXT_COLOR = 0xFFF0F0F0;
constexpr uint32_t PAGE_TEXT_STYLE = 0x4300, LABEL_STYLE = 0x300, NAME_STYLE = 0x300;
constexpr uint32_t ANSWER_STYLE = 0x300, PLAIN_BUTTON_STYLE = 0x20300, VIEW_STYLE = 0x20300;
constexpr int32_t  LABEL_TEXT_STYLE = 3, NAME_TEXT_STYLE = 8;
constexpr float    INSET = 4, GAP = 4, SKILL_SIDE = 32;
constexpr float    ANSWER_MAX_WIDTH = 250, BUTTON_GAP = 4;
constexpr float    DIALOG_MIN_WIDTH = 272, VIEW_MAX_HEIGHT = 350, PLAIN_MIN_WIDTH = 100;
constexpr uint32_t SKILL_TIP_ANCHOR = 10, SKILL_TIP_ALIGN = 3;
constexpr uint32_t ART_TEX_OP = 7, ART_LIST_FLAGS = 18;
constexpr uint32_t STATE_OVER = 0x1, STATE_PRESSED = 0x2;
constexpr uint32_t PAINT_SKIN = 1u << FRAME_LAYER_BACKGROUND;

// Icon kind to picture: {list, image}; list 1 the large sheet, 2 the small.
constexpr NpcIconImage ICONS[] = {
    {1, 20}, {1, 12}, {1, 14}, {1, 2},  {1, 16}, {1, 8},  {1, 10}, {1, 6},  {1, 22}, {1, 18},  // 0-9
    {1, 24}, {2, 0},  {0, 0},  {2, 10}, {2, 12}, {2, 2},  {1, 0},  {1, 2},  {2, 4},  {2, 20},  // 10-19
    {2, 18}, {2, 6},  {2, 8},  {1, 4},  {2, 10}, {2, 12}, {2, 14}, {0, 0},  {2, 16},           // 20-28
};

HFrameImageList s_large, s_small;

// A copy of an answer record whose label outlives the broadcast.
struct AnswerRecord {
    uint32_t     icon = 0;
    std::wstring label;
    uint32_t     id = 0;
    uint32_t     value = 0;
    UiMsgNpcDialogButton Record() const { return {icon, label.c_str(), id, value}; }
};

// ---- the answer button ----

class AnswerButton : public UiCtlBase {
public:
    static void OnClassInit() {
        if (ALWAYS_TEXT(!s_large && !s_small, "!s_imageList"))
            s_large = FrameImageListCreateFromArt(GR_FORMAT_ARGB4444, ART_TEX_OP, ART_LIST_FLAGS, Coord2u{32, 32},
                                                  Coord2u{256, 128}, UiArtName(NPC_ICON_ART_LARGE).c_str(),
                                                  NPC_ICON_LARGE_IMAGES),
            s_small = FrameImageListCreateFromArt(GR_FORMAT_ARGB4444, ART_TEX_OP, ART_LIST_FLAGS, Coord2u{16, 16},
                                                  Coord2u{128, 64}, UiArtName(NPC_ICON_ART_SMALL).c_str(),
                                                  NPC_ICON_SMALL_IMAGES);
    }
    static void OnClassTerm() {
        for (HFrameImageList* list : {&s_large, &s_small}) {
            if (*list)
                HandleClose(*list);
            *list = nullptr;
        }
    }
    void OnCreate(const FrameMsgCreate* create) override {
        const UiMsgNpcDialogButton* record = create ? (const UiMsgNpcDialogButton*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(record, "msg.createParam"))
            return;
        m_answer = {record->icon, record->label ? record->label : L"", record->buttonId, record->value};
        const FrameId id = frameId;
        if (const FrameId label = FrameCreate(id, LABEL_STYLE, NPC_ANSWER_CHILD_LABEL, CtlTextMlProc, 0, nullptr)) {
            FrameSetTextStyle(label, LABEL_TEXT_STYLE);
            FrameSetMouseFlags(label, 0, ~0u);
            if (!m_answer.label.empty())
                CtlTextMlSetCodedText(label, m_answer.label.c_str());
        }
        if (m_answer.icon == NPC_ICON_SKILL) {
            // A skill past the table gets no picture and no tip.
            if (m_answer.value >= CONST_SKILLS) {
                LogMsg(LOG_WARNING, "NPC dialogue: answer %u names skill %u, past the skills", m_answer.id,
                       m_answer.value);
                return;
            }
            if (const FrameId skill = FrameCreate(id, 0, NPC_ANSWER_CHILD_SKILL, GmCtlSkillImageProc, 0, nullptr)) {
                FrameSendMsg(skill, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (const void*)(uintptr_t)m_answer.value, nullptr);
                GmTipSkillSet(skill, 0, TipSkillMsgCreate{m_answer.value, 0, TipSkillMsgCreate::POWER_NONE, 0, 0});
                FrameSetTipPlacement(skill, SKILL_TIP_ANCHOR, SKILL_TIP_ALIGN, {0, 0});
            }
            return;
        }
        const NpcIconImage icon = NpcDialogIconImage(m_answer.icon);
        const HFrameImageList list = icon.list == 1 ? s_large : icon.list == 2 ? s_small : nullptr;
        if (!list)
            return;
        if (const FrameId picture = FrameCreate(id, 0, NPC_ANSWER_CHILD_PICTURE, CtlImageListProc, 0, nullptr)) {
            CtlImageListSet(picture, list, (int32_t)icon.image);
            FrameSetMouseFlags(picture, 0, ~0u);
        }
        FrameMsgSubscribe(id, FRAME_MSG_HOVER_CHANGED);
    }
    void OnGetInsets(void* reply) override {
        AnswerInsets(reply, (m_state & STATE_PRESSED) ? FrameInsets{5, 3, 3, 5} : FrameInsets{INSET, INSET, INSET, INSET});
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        if (paint && (paint->layerFlags & PAINT_SKIN) && (m_state & STATE_OVER))
            UiArtAddNineGridEven(frameId, paint->frame, UI_CHECK_ART_HOVER, Coord2u{32, 32}, ART_TEX_OP,
                                 FRAME_LAYER_BACKGROUND, nullptr);
    }
    void OnHoverChanged(const FrameId* ids) override {
        const FrameId under = ids ? ids[0] : 0;
        SetState(STATE_OVER, under && FrameIsAncestor(frameId, under));
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (mouse && mouse->button == 0)
            SetState(STATE_PRESSED, true);
    }
    void OnButtonUp(const FrameMsgMouse* mouse) override {
        if (!mouse || mouse->button != 0 || !(m_state & STATE_PRESSED))
            return;
        SetState(STATE_PRESSED, false);
        if (mouse->underMouse) {
            const UiMsgNpcDialogButton record = m_answer.Record();
            FrameNotify(frameId, NPC_NOTIFY_CLICKED, (uintptr_t)&record, 0);
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout)
            Arrange(layout->width, true);
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        *measure->result = Arrange(measure->width > 0 ? measure->width : 0, false);
        Answer(0);
    }

private:
    void SetState(uint32_t bit, bool on) {
        const uint32_t state = on ? (m_state | bit) : (m_state & ~bit);
        if (state == m_state)
            return;
        m_state = state;
        FrameClearContentLayers(frameId, PAINT_SKIN);
        if (bit == STATE_PRESSED)
            FrameInvalidateLayout(frameId);
    }
    // The picture at the left, the label in the rest; the size used.
    Vec2 Arrange(float width, bool place) {
        const FrameId id = frameId;
        Vec2          picture = {0, 0};
        FrameId       image = FrameGetChild(id, NPC_ANSWER_CHILD_PICTURE);
        if (image)
            picture = FrameMeasureUnbounded(image);
        else if ((image = FrameGetChild(id, NPC_ANSWER_CHILD_SKILL)))
            picture = {SKILL_SIDE, SKILL_SIDE};
        const float   left = image ? picture.x + GAP : 0;
        const FrameId label = FrameGetChild(id, NPC_ANSWER_CHILD_LABEL);
        const Vec2    text = label ? (width > left ? FrameMeasure(label, {width - left, 0}) : FrameMeasureUnbounded(label))
                                   : Vec2{0, 0};
        const float height = fmaxf(picture.y, text.y);
        if (place) {
            if (image)
                FrameSetRect(image, {0, (height - picture.y) / 2}, picture);
            if (label)
                FrameSetRect(label, {left, (height - text.y) / 2}, {fmaxf(width - left, 0), text.y});
        }
        return {left + text.x, height};
    }

    AnswerRecord m_answer;
    uint32_t m_state = 0;
};

// ---- the page ----

class DialoguePage : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const UiMsgNpcDialogText* interact = create ? (const UiMsgNpcDialogText*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(interact && interact->codedText && interact->codedText[0],
                         "interactMsg.codedText && interactMsg.codedText[0]"))
            return;
        m_kind = interact->one;
        const FrameId id = frameId;
        if (const FrameId text = FrameCreate(id, PAGE_TEXT_STYLE, NPC_PAGE_CHILD_TEXT, CtlTextMlProc,
                                             (uintptr_t)interact->codedText, nullptr))
            FrameSendMsg(text, CTL_TEXTML_MSG_SET_TEXT_COLOR, &TEXT_COLOR, nullptr);
        if (!FrameIsValid(id))
            return;
        for (uint32_t msgId : {UI_MSG_NPC_DIALOG_BUTTON, UI_MSG_URL_OPENED, UI_MSG_URL_DECLINED})
            FrameMsgSubscribe(id, msgId);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != NPC_PAGE_MSG_SEND)
            return 0;
        *answered = true;
        Send((uint32_t)(uintptr_t)payload);
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgNpcDialogButton* record = UiMsgPayload<UI_MSG_NPC_DIALOG_BUTTON>(msgId, payload))
            AddAnswer(*record);
        else if (const char* opened = UiMsgPayload<UI_MSG_URL_OPENED>(msgId, payload))
            PageOpened(opened, true);
        else if (const char* declined = UiMsgPayload<UI_MSG_URL_DECLINED>(msgId, payload))
            PageOpened(declined, false);
        return 0;
    }
    void OnNotify(const FrameMsgNotify* notify) override {
        if (!notify)
            return;
        if (notify->controlId == NPC_PAGE_CHILD_TEXT && notify->notifyId == CTL_TEXTML_NOTIFY_ANCHOR_TEXTS) {
            Links((const CtlTextMlAnchorList*)notify->notifyData);
            return;
        }
        if ((notify->controlId == NPC_PAGE_CHILD_ANSWER || notify->controlId == NPC_PAGE_CHILD_LINK) &&
            notify->notifyId == NPC_NOTIFY_CLICKED && notify->notifyData)
            Clicked(*(const UiMsgNpcDialogButton*)notify->notifyData);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout)
            Arrange(layout->width, true);
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        const float width = measure->width > 0 ? measure->width : ANSWER_MAX_WIDTH;
        *measure->result = {width, Arrange(width, false)};
        Answer(0);
    }

private:
    // One page sends one answer, and only once a send really left.
    void Send(uint32_t answer) {
        if (m_answered)
            return;
        const bool sent = m_kind == NPC_DIALOG_KIND_GADGET ? CharCliNpcRequest81(answer) : CharCliDialogSend(answer);
        if (sent)
            m_answered = true;
        else
            LogMsg(LOG_NOTE, "NPC dialogue: answer %u not sent; the dialogue stays answerable", answer);
    }
    void AddAnswer(const UiMsgNpcDialogButton& record) {
        const FrameId id = frameId;
        if (record.icon == NPC_ICON_PLAIN) {
            FrameNotify(id, NPC_NOTIFY_PLAIN_BUTTON, (uintptr_t)&record, 0);
            return;
        }
        const FrameId button = FrameCreate(id, ANSWER_STYLE, NPC_PAGE_CHILD_ANSWER, NPCAnswerButtonProc,
                                           (uintptr_t)&record, nullptr);
        if (!button)
            return;
        FrameSetUserData(button, record.buttonId);
        FrameMoveSibling(button, 1, 0);
        if (!m_first)
            m_first = button;
        FrameInvalidateLayout(id);
    }
    void Clicked(const UiMsgNpcDialogButton& record) {
        if (record.buttonId == NPC_ANSWER_CLOSE) {
            FrameNotify(frameId, NPC_NOTIFY_CLOSE, 0, 0);
            return;
        }
        if (record.icon != NPC_ICON_WEB) {
            Send(record.buttonId);
            return;
        }
        // A web answer waits for its own page; a URL id past the table sends nothing.
        const int urlId = (int)record.value;
        if (record.value == 0 || record.value >= (uint32_t)URL_IDS) {
            LogMsg(LOG_WARNING, "NPC dialogue: answer %u names web page %u, past the pages", record.buttonId,
                   record.value);
            return;
        }
        if (m_answered)
            return;
        wchar_t wide[256];
        UrlBuild(urlId, L"", 256, wide);
        char narrow[UI_URL_MAX_BYTES + 1];
        StrWideToUtf8(narrow, wide, sizeof(narrow));
        m_keptUrl = narrow;
        m_kept = record.buttonId;
        UiOpenUrlById(urlId);
    }
    void PageOpened(const char* url, bool opened) {
        if (!m_kept || !url || m_keptUrl != url)
            return;
        const uint32_t answer = m_kept;
        m_kept = 0;
        m_keptUrl.clear();
        if (opened)
            Send(answer);
    }
    void Links(const CtlTextMlAnchorList* links) {
        const FrameId id = frameId;
        for (FrameId old = FrameGetChild(id, NPC_PAGE_CHILD_LINK); old; old = FrameGetChild(id, NPC_PAGE_CHILD_LINK))
            FrameDestroy(old);
        if (!FrameIsValid(id) || !links || !links->entries)
            return;
        FrameId after = m_first && FrameIsValid(m_first) ? m_first : 0;
        for (uint32_t i = 0; i < links->count; ++i) {
            const CtlTextMlAnchorText& link = links->entries[i];
            const wchar_t* label = TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, link.text ? link.text : L"", 0);
            const UiMsgNpcDialogButton record = {NpcDialogLinkIcon(link.anchorValue), label, link.anchorValue, 0};
            const FrameId button =
                FrameCreate(id, ANSWER_STYLE, NPC_PAGE_CHILD_LINK, NPCAnswerButtonProc, (uintptr_t)&record, nullptr);
            if (!button)
                continue;
            FrameSetUserData(button, link.anchorValue);
            FrameMoveSibling(button, after ? 0 : 1, after);
            after = button;
        }
        FrameInvalidateLayout(id);
    }
    // The text across the width, a line, then each answer button centred.
    float Arrange(float width, bool place) {
        const FrameId id = frameId;
        float         y = 0;
        if (const FrameId text = FrameGetChild(id, NPC_PAGE_CHILD_TEXT)) {
            const float h = FrameMeasure(text, {width, 0}).y;
            if (place)
                FrameSetRect(text, {0, 0}, {width, h});
            y = h + FrameGetStyleLineHeight(0);
        }
        bool first = true;
        for (FrameId child = FrameGetRelation(id, FRAME_RELATION_CHILD_FIRST, 0); child;
             child = FrameGetRelation(id, FRAME_RELATION_CHILD_NEXT, child)) {
            const int32_t code = FrameGetChildCode(child);
            if (code != NPC_PAGE_CHILD_ANSWER && code != NPC_PAGE_CHILD_LINK)
                continue;
            const float w = fminf(width, ANSWER_MAX_WIDTH);
            const float h = FrameMeasure(child, {w, 0}).y;
            if (!first)
                y += BUTTON_GAP;
            first = false;
            if (place)
                FrameSetRect(child, {(width - w) / 2, y}, {w, h});
            y += h;
        }
        return y;
    }

    uint32_t    m_kind = NPC_DIALOG_KIND_CHARACTER;
    bool        m_answered = false;
    FrameId     m_first = 0;
    uint32_t    m_kept = 0;
    std::string m_keptUrl;
};

// ---- the dialog ----

class Interact : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const UiMsgNpcDialogText* interact = create ? (const UiMsgNpcDialogText*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(interact && interact->codedText && interact->codedText[0],
                         "interactMsg.codedText && interactMsg.codedText[0]"))
            return;
        const FrameId id = frameId;
        if (AvValidate(interact->agent)) {
            const wchar_t* name = interact->one == NPC_DIALOG_KIND_GADGET ? GadgetCliGetName(interact->agent)
                                                                          : CharCliAgentGetName(interact->agent);
            if (const FrameId label = FrameCreate(id, NAME_STYLE, NPC_DIALOG_CHILD_NAME, CtlTextProc, 0, nullptr)) {
                FrameSetTextStyle(label, NAME_TEXT_STYLE);
                CtlTextSetText(label, name ? name : L"");
            }
        }
        const CtlViewPageRecord page = {0, NPCDialoguePageProc, (uintptr_t)interact};
        FrameCreate(id, VIEW_STYLE, NPC_DIALOG_CHILD_VIEW, UiCtlViewProc, (uintptr_t)&page, nullptr);
    }
    void OnNotify(const FrameMsgNotify* notify) override {
        if (!notify)
            return;
        const FrameId id = frameId;
        if (notify->controlId == NPC_DIALOG_CHILD_VIEW) {
            if (notify->notifyId == NPC_NOTIFY_CLOSE)
                FrameClose(id);
            else if (notify->notifyId == NPC_NOTIFY_PLAIN_BUTTON && notify->notifyData)
                PlainButton(*(const UiMsgNpcDialogButton*)notify->notifyData);
            return;
        }
        if (notify->controlId == NPC_DIALOG_CHILD_PLAIN_BUTTON && notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            if (const FrameId view = FrameGetChild(id, NPC_DIALOG_CHILD_VIEW))
                FrameSendMsg(view, NPC_PAGE_MSG_SEND, (const void*)(uintptr_t)FrameGetUserData(notify->frameId),
                             nullptr);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout)
            Arrange(layout->width, layout->height, true);
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        const float w = fmaxf(DIALOG_MIN_WIDTH, measure->width > 0 ? measure->width : 0);
        *measure->result = {fmaxf(w, ButtonsWidth()), Arrange(w, 0, false)};
        Answer(0);
    }

private:
    void PlainButton(const UiMsgNpcDialogButton& record) {
        const FrameId button =
            FrameCreate(frameId, PLAIN_BUTTON_STYLE, NPC_DIALOG_CHILD_PLAIN_BUTTON, UiCtlBtnProc, 0, nullptr);
        if (!button)
            return;
        FrameSetClassFlags(button, UiCtlBtnProc, UI_BTN_CLASS_MIN_100, 0);
        if (record.label && *record.label)
            CtlBtnSetCodedText(button, record.label);
        FrameSetUserData(button, record.buttonId);
        FrameMoveSibling(button, 1, 0);
        FrameInvalidateLayout(frameId);
    }
    struct ButtonList {
        FrameId  ids[16];
        unsigned count = 0;
        const FrameId* begin() const { return ids; }
        const FrameId* end() const { return ids + count; }
    };
    ButtonList Buttons() const {
        ButtonList list;
        for (FrameId child = FrameGetRelation(frameId, FRAME_RELATION_CHILD_FIRST, 0); child && list.count < 16;
             child = FrameGetRelation(frameId, FRAME_RELATION_CHILD_NEXT, child))
            if (FrameGetChildCode(child) == NPC_DIALOG_CHILD_PLAIN_BUTTON)
                list.ids[list.count++] = child;
        return list;
    }
    float ButtonsWidth() const {
        float width = 0;
        for (FrameId b : Buttons())
            width += fmaxf(FrameMeasureUnbounded(b).x, PLAIN_MIN_WIDTH) + BUTTON_GAP;
        return width > 0 ? width - BUTTON_GAP : 0;
    }
    // The name on top, the plain buttons along the bottom, the view between
    // (at most VIEW_MAX_HEIGHT); height 0 measures: the height used.
    float Arrange(float width, float height, bool place) {
        const FrameId id = frameId;
        float         top = 0, row = 0;
        if (const FrameId name = FrameGetChild(id, NPC_DIALOG_CHILD_NAME)) {
            const float h = FrameMeasure(name, {width, 0}).y;
            if (place)
                FrameSetRect(name, {0, 0}, {width, h});
            top = h + GAP;
        }
        const ButtonList buttons = Buttons();
        for (FrameId b : buttons)
            row = fmaxf(row, FrameMeasureUnbounded(b).y);
        const FrameId view = FrameGetChild(id, NPC_DIALOG_CHILD_VIEW);
        float         viewHeight = view ? fminf(FrameMeasure(view, {width, 0}).y, VIEW_MAX_HEIGHT) : 0;
        if (place && height > 0)
            viewHeight = fmaxf(height - top - (row > 0 ? row + GAP : 0), 0);
        if (place && view)
            FrameSetRect(view, {0, top}, {width, viewHeight});
        const float bottom = top + viewHeight + (row > 0 ? GAP : 0);
        if (place) {
            float x = 0;
            for (FrameId b : buttons) {
                const Vec2 size = FrameMeasureUnbounded(b);
                const float w = fmaxf(size.x, PLAIN_MIN_WIDTH);
                FrameSetRect(b, {x, bottom}, {w, size.y});
                x += w + BUTTON_GAP;
            }
        }
        return bottom + row;
    }
};

}  // namespace

uint32_t NpcDialogLinkIcon(uint32_t linkId) {
    switch (linkId) {
    case 127: return NPC_LINK_ICON_127;
    case 128: return NPC_LINK_ICON_128;
    case 130: return NPC_LINK_ICON_130;
    default: return NPC_LINK_ICON_OTHER;
    }
}

NpcIconImage NpcDialogIconImage(uint32_t iconKind) {
    return iconKind < sizeof(ICONS) / sizeof(ICONS[0]) ? ICONS[iconKind] : NpcIconImage{0, 0};
}

int32_t NPCInteractFrameProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Interact>(hdr, payload, reply);
}

int32_t NPCDialoguePageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<DialoguePage>(hdr, payload, reply);
}

int32_t NPCAnswerButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<AnswerButton>(hdr, payload, reply);
}
