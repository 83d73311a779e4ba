// The attribute list, its rows, the two buttons with their skin and the
// rank display.
#include "vx/ui/game/attributes/attriblist.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/const/constattrib.h"
#include "vx/mission/mscli.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/gmtipcharattrib.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"

namespace {

// Shows one agent's attributes as scrolling rows and keeps them in step with the character client.
// The list creates a row for each attribute the client enumerates; the row hands its agent and
// attribute pair to two button frames and a rank frame, and these read the client's record
// themselves. A click goes out as a raise or lower request, and it is the client's broadcast that
// makes the frames read the record again. The list starts with agent 0 and stays empty until a
// message sets an agent. The button images are one list shared by the buttons, tied to the
// lifetime of the skin class.
constexpr uint32_t VIEW_STYLE = 0x20280;
constexpr uint32_t BTN_STYLE = 0x20080;
constexpr uint32_t NAME_STYLE = 0xA0000;
constexpr uint32_t LEVEL_TEXT_STYLE = 0xA4000;
constexpr int32_t  TEXT_STYLE_SMALL = 64;
constexpr uint32_t NAME_MOUSE = 0x10;
constexpr uint32_t NAME_COLOR = 0xFFFFEAB8;
constexpr TextId   TEXT_NUMBER = 4;
constexpr uint32_t MAP_FLAG_NO_RAISE = 0x40000;
constexpr uint32_t TIP_DEC = GM_TIP_ATTRIB_STYLE_LOWER, TIP_INC = GM_TIP_ATTRIB_STYLE_RAISE;
constexpr uint32_t TIP_LEVEL = GM_TIP_ATTRIB_STYLE_LEVELS;
constexpr float    IMAGE_SIDE = 32;
constexpr uint32_t IMAGES = 8;
constexpr uint32_t IMAGE_LIST_FLAGS = 18;
constexpr uint32_t LABEL_FLAGS_ADD = 5, LABEL_MEASURE_ADD = 0x40;
constexpr unsigned LABEL_LAYER = 6;
constexpr uint32_t LABEL_DISABLED = 0xFFA0A0A0, LABEL_HOVER = 0xFFFFF5DF, LABEL_NORMAL = 0xFFF0F0F0;
constexpr wchar_t  FORM_ROW[] = L"Attributes-ListItem";

// Filled by OnClassInit and closed by OnClassTerm; while it is null OnDrawSkin draws no image.
HFrameImageList s_btnImages = nullptr;

// The rows live two levels down: the child view holds a page, and that page is the frame list.
// Returns 0 when there is no view, so callers test the result before using it.
FrameId ListOf(FrameId list) {
    const FrameId view = FrameGetChild(list, ATTRIB_LIST_CHILD_VIEW);
    return view ? CtlViewGetPage(view) : 0;
}

// ---- The list ------------------------------------------------------------------

class AttribList : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        // Static because its address goes out as the view's create parameter; it stays valid
        // however late the view reads it.
        static const CtlViewPageRecord page = {0, CtlFrameListProc, 0};
        const FrameId view = FrameCreate(frameId, VIEW_STYLE, ATTRIB_LIST_CHILD_VIEW, UiCtlViewProc, (uintptr_t)&page,
                                         nullptr);
        if (view && !(Styles() & ATTRIB_LIST_STYLE_NO_PANEL))
            FrameAddClass(view, UiCtlPanelSkinProc, 0);
        // m_agent is still 0 here, so this only clears the list. Rows come with
        // ATTRIB_LIST_MSG_SET_AGENT.
        Fill();
        UiMsgSubscribe<UI_MSG_ATTRIBUTE_REMOVED>(frameId);
        UiMsgSubscribe<UI_MSG_ATTRIBUTE_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_AGENT_PROFESSIONS_CHANGED>(frameId);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (const FrameId view = l ? FrameGetChild(frameId, ATTRIB_LIST_CHILD_VIEW) : 0)
            FrameSetRect(view, {0, 0}, {l->width, l->height});
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        // The list asks for whatever size its view wants in the offered space; without a view the
        // result is left untouched.
        const FrameId view = FrameGetChild(frameId, ATTRIB_LIST_CHILD_VIEW);
        if (m && m->result && view)
            *m->result = FrameMeasure(view, {m->width, m->height});
        Answer(0);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != ATTRIB_LIST_MSG_SET_AGENT)
            return 0;
        *answered = true;
        // The agent id is the payload pointer's own value, not something it points at, so it must
        // not be dereferenced and 0 is a legal value.
        const uint32_t agent = (uint32_t)(uintptr_t)payload;
        // Setting the same agent again keeps the rows; another agent, 0 included, rebuilds the
        // list.
        if (agent != m_agent) {
            m_agent = agent;
            Fill();
        }
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        const FrameId list = ListOf(frameId);
        // Broadcasts can concern other agents, so each branch compares with m_agent. Rows are
        // found by attribute id, and a removal for an attribute without a row does nothing.
        if (const UiMsgAttributeRemoved* r = UiMsgPayload<UI_MSG_ATTRIBUTE_REMOVED>(msgId, payload)) {
            if (r->agent == m_agent && list && CtlFrameListGetItemFrameId(list, (int32_t)r->attribute))
                CtlFrameListRemoveItem(list, (int32_t)r->attribute);
        } else if (const UiMsgAttribute* a = UiMsgPayload<UI_MSG_ATTRIBUTE_CHANGED>(msgId, payload)) {
            // A new attribute goes to the end; rows that exist update themselves.
            if (a->agent == m_agent && a->attrib && list && !CtlFrameListGetItemFrameId(list, (int32_t)a->attrib->id))
                AddRow(list, a->attrib->id);
        } else if (const UiMsgAgentProfessions* p = UiMsgPayload<UI_MSG_AGENT_PROFESSIONS_CHANGED>(msgId, payload)) {
            // New professions rebuild the whole list from the client's enumeration instead of
            // patching single rows.
            if (p->agent == m_agent)
                Fill();
        }
        return 0;
    }

private:
    void AddRow(FrameId list, uint32_t attribute) {
        // The id doubles as the item code, which lets OnUiMsg find the row again. An id from
        // CHAR_ATTRIBS up is dropped here, since RowParam would refuse it and leave a row without
        // children.
        if (attribute >= CHAR_ATTRIBS) {
            LogMsg(LOG_WARNING, "Attribute list: attribute %u of agent %u refused", attribute, m_agent);
            return;
        }
        // A local: rows and their children copy what they need in OnCreate and must not keep the
        // pointer.
        const AttribRowParam param = {m_agent, attribute};
        CtlFrameListAddItem(list, 0, (int32_t)attribute, AttribListItemProc, (uintptr_t)&param);
    }
    void Fill() {
        const FrameId list = ListOf(frameId);
        if (!list)
            return;
        // Cleared before the agent is tested, so that switching to agent 0 leaves an empty list
        // and not the old agent's rows.
        CtlFrameListClear(list);
        if (!m_agent)
            return;
        // The enumeration keeps its place in cursor, which has to start at 0, and ends with null.
        unsigned cursor = 0;
        while (const CharAttrib* a = CharCliAttribEnum(m_agent, &cursor))
            AddRow(list, a->id);
    }

    uint32_t m_agent = 0;
};

// ---- A row ---------------------------------------------------------------------

const AttribRowParam* RowParam(const FrameMsgCreate* create) {
    // Gives null for a missing parameter as well as for an attribute out of range; the row then
    // creates no children.
    const AttribRowParam* p = create ? (const AttribRowParam*)create->createParam : nullptr;
    if (!ALWAYS_TEXT(p, "msg.createParam"))
        return nullptr;
    if (!ALWAYS_TEXT(p->attribute < (unsigned)CHAR_ATTRIBS, "createParam.attrib < (unsigned)CHAR_ATTRIBS"))
        return nullptr;
    return p;
}

// A row only builds its children. It keeps no state and subscribes to nothing, because the buttons
// and the rank watch the broadcasts themselves and the name does not change.
class AttribRow : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const AttribRowParam* p = RowParam(create);
        if (!p)
            return;
        const FrameId id = frameId;
        // The children get the row's own parameter pointer. That works because they are created
        // within this call, while AddRow's local is still alive.
        const uintptr_t param = (uintptr_t)p;
        FrameCreate(id, 0, ATTRIB_ROW_CHILD_DEC, AttribBtnDecProc, param, L"BtnDec");
        FrameCreate(id, 0, ATTRIB_ROW_CHILD_INC, AttribBtnIncProc, param, L"BtnInc");
        FrameCreate(id, 0, ATTRIB_ROW_CHILD_LEVEL, AttribLevelProc, param, L"Level");
        if (const FrameId name = FrameCreate(id, NAME_STYLE, ATTRIB_ROW_CHILD_NAME, CtlTextProc, 0, L"Name")) {
            CtlTextSetCodedText(name, TextEncode(ConstAttribGetName(p->attribute)));
            FrameSetMouseFlags(name, NAME_MOUSE, 0);
            CtlTextSetColor(name, NAME_COLOR);
            FrameSetTextStyle(name, TEXT_STYLE_SMALL);
            GmTipCharAttribSet(name, 0, GmTipCharAttribCreate{p->agent, p->attribute});
            FrameSetTipPlacement(name, 10, 3, Vec2{0, 0});
        }
        // Applied last, because the form places children that must already exist.
        FrameApplyForm(id, FORM_ROW);
    }
};

// ---- The buttons ---------------------------------------------------------------

class AttribBtn : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const AttribRowParam* p = create ? (const AttribRowParam*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(p, "msg.createParam"))
            return;
        // Copied, since the parameter does not outlive the creation of the row.
        m_agent = p->agent;
        m_attribute = p->attribute;
        if (const FrameId button = FrameCreate(frameId, BTN_STYLE, ATTRIB_BTN_CHILD_BUTTON, CtlBtnProc, 0, nullptr)) {
            // The skin runs on the inner button and cannot call Kind(), so the kind travels in
            // that frame's user data, where the image and label code read it.
            FrameSetUserData(button, Kind());
            FrameAddClass(button, AttribBtnSkinProc, 0);
        }
        // The first state has to be read by hand; later ones follow the two broadcasts subscribed
        // below.
        Update();
        const bool inc = Kind() == ATTRIB_BTN_KIND_INC;
        GmTipCharAttribSet(frameId, inc ? TIP_INC : TIP_DEC, GmTipCharAttribCreate{m_agent, m_attribute});
        FrameSetTipPlacement(frameId, 10, 5, Vec2{inc ? -46.0f : -13.0f, 0});
        UiMsgSubscribe<UI_MSG_ATTRIBUTE_POINTS_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_ATTRIBUTE_CHANGED>(frameId);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (const FrameId button = l ? FrameGetChild(frameId, ATTRIB_BTN_CHILD_BUTTON) : 0)
            FrameSetRect(button, {0, 0}, {l->width, l->height});
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        // The wish is fixed at the size of one image, whatever space is offered.
        if (m && m->result)
            *m->result = {IMAGE_SIDE, IMAGE_SIDE};
        Answer(0);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != ATTRIB_BTN_CHILD_BUTTON || n->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        // Only the request is made here. Label and enable state wait for the broadcast that runs
        // Update, so a refused request leaves the button as it was.
        if (Kind() == ATTRIB_BTN_KIND_INC)
            CharCliAttribRaise(m_agent, m_attribute);
        else
            CharCliAttribLower(m_agent, m_attribute);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgAttributePoints* p = UiMsgPayload<UI_MSG_ATTRIBUTE_POINTS_CHANGED>(msgId, payload)) {
            // Free points belong to the agent, so spending them on one attribute can disable the
            // raise buttons of the others. Hence no attribute test here, unlike in the branch
            // below.
            if (p->agent == m_agent)
                Update();
        } else if (const UiMsgAttribute* a = UiMsgPayload<UI_MSG_ATTRIBUTE_CHANGED>(msgId, payload)) {
            if (a->agent == m_agent && a->attrib && a->attrib->id == m_attribute)
                Update();
        }
        return 0;
    }

protected:
    // Pure virtual, so it may be called from OnCreate on but not from the constructor, where the
    // derived class is not yet in place.
    virtual uint32_t Kind() const = 0;

private:
    // Hidden, the enable state and label stay as they were.
    void Update() {
        const FrameId button = FrameGetChild(frameId, ATTRIB_BTN_CHILD_BUTTON);
        const CharAttrib* a = CharCliAttribGet(m_agent, m_attribute);
        if (!button || !a)
            return;
        const bool inc = Kind() == ATTRIB_BTN_KIND_INC;
        // A cost of -1 means the attribute cannot be raised further and hides the raise button.
        // With a bought rank of 0 there is nothing to lower, which hides the other one.
        const bool shown = inc ? a->cost != -1 : a->baseValue != 0;
        FrameShow(button, shown);
        if (!shown)
            return;
        const bool outpost = MissionCliGetMap() == MISSION_MAP_OUTPOST;
        bool enabled;
        if (inc) {
            // The cost of -1 has returned above; as unsigned it would read 4294967295. With 12
            // points free a cost of 13 disables the button, with 13 free it is enabled. The map
            // flag bars raising everywhere but in an outpost.
            const uint32_t free = (uint32_t)CharCliAttribGetPointsFree(m_agent);
            const bool barred = (MissionCliGetMapFlags() & MAP_FLAG_NO_RAISE) && !outpost;
            enabled = free >= (uint32_t)a->cost && !barred;
        } else {
            // Outside outposts and PvP games the lower button stays visible with its refund but
            // cannot be pressed.
            enabled = outpost || MissionCliIsPvpGame();
        }
        FrameEnable(button, enabled);
        CtlBtnSetCodedText(button, TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM1, inc ? a->cost : a->refund, 0));
    }

    uint32_t m_agent = 0;
    uint32_t m_attribute = 0;
};

class AttribBtnDec : public AttribBtn {
    uint32_t Kind() const override { return ATTRIB_BTN_KIND_DEC; }
};
class AttribBtnInc : public AttribBtn {
    uint32_t Kind() const override { return ATTRIB_BTN_KIND_INC; }
};

// ---- The skin ------------------------------------------------------------------

class AttribBtnSkin : public UiCtlBase {
public:
    static void OnClassInit() {
        // A second initialisation would overwrite the handle and lose the first list.
        if (!ALWAYS_TEXT(!s_btnImages, "!s_btnImages"))
            return;
        // 128 / 32 = 4 by 64 / 32 = 2 gives the eight images, one for each kind and state pair
        // that AttribBtnImage returns.
        s_btnImages = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, UI_ART_TEX_OP, IMAGE_LIST_FLAGS,
                                                  Coord2u{32, 32}, Coord2u{128, 64},
                                                  UiArtName(ATTRIB_BTN_ART).c_str(), IMAGES);
    }
    static void OnClassTerm() {
        if (s_btnImages)
            HandleClose(s_btnImages);
        // Reset so that a later OnClassInit passes its test.
        s_btnImages = nullptr;
    }
    void OnDrawSkin(const void* payload) override {
        const FrameElementParam* e = (const FrameElementParam*)payload;
        if (!e || e->kind != FRAME_ELEMENT_BACKGROUND)
            return;
        const FrameId id = frameId;
        if (s_btnImages && FrameIsValid(id)) {
            // The image keeps its size and is centred: in a rectangle from 0, 0 to 40, 36 the
            // centre is 20, 18 and the square runs from 4, 2 to 36, 34.
            const float cx = (e->rect.x0 + e->rect.x1) / 2, cy = (e->rect.y0 + e->rect.y1) / 2;
            const FrameRectF square = {cx - IMAGE_SIDE / 2, cy - IMAGE_SIDE / 2, cx + IMAGE_SIDE / 2,
                                       cy + IMAGE_SIDE / 2};
            FrameAddImage(id, square, s_btnImages, AttribBtnImage(FrameGetUserData(id), AttribBtnState(id)), e->layer,
                          nullptr);
        }
        Answer(0);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != CTL_BTN_MSG_DRAW_LABEL)
            return 0;
        *answered = true;
        const CtlBtnLabel* label = (const CtlBtnLabel*)payload;
        const FrameId id = frameId;
        if (!label || !label->text || !FrameIsValid(id))
            return 0;
        const bool enabled = FrameIsEnabled(id) != 0;
        const bool hovered = Hovered(id);
        const Vec2 shift = AttribBtnLabelOffset(FrameGetUserData(id), enabled, hovered, CtlBtnIsPushed(id) != 0);
        const float cx = (label->rect.x0 + label->rect.x1) / 2, cy = (label->rect.y0 + label->rect.y1) / 2;
        // The label uses the same centred square as the image, moved by shift. For a raise button
        // both hovered and pushed, 0, 0 to 32, 32 becomes -1, -3 to 31, 29.
        const FrameRectF rect = {cx - IMAGE_SIDE / 2 + shift.x, cy - IMAGE_SIDE / 2 + shift.y,
                                 cx + IMAGE_SIDE / 2 + shift.x, cy + IMAGE_SIDE / 2 + shift.y};
        FrameAddText(id, label->text, label->count, rect, label->alignment | LABEL_FLAGS_ADD, FRAME_TEXT_STYLE_DEFAULT,
                     label->format | LABEL_MEASURE_ADD, AttribBtnLabelColor(enabled, hovered), label->params,
                     label->models, LABEL_LAYER);
        return 0;
    }

private:
    // Focus counts as hovering, as it does in AttribBtnState, so label and image agree.
    static bool Hovered(FrameId id) { return FrameIsMouseOver(id) || FrameGetFocus() == id; }
};

// ---- The rank ------------------------------------------------------------------

class AttribLevel : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const AttribRowParam* p = create ? (const AttribRowParam*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(p, "msg.createParam"))
            return;
        m_agent = p->agent;
        m_attribute = p->attribute;
        if (const FrameId text = FrameCreate(frameId, LEVEL_TEXT_STYLE, ATTRIB_LEVEL_CHILD_TEXT, CtlTextProc, 0, nullptr))
            FrameSetTextStyle(text, TEXT_STYLE_SMALL);
        Update();
        GmTipCharAttribSet(frameId, TIP_LEVEL, GmTipCharAttribCreate{m_agent, m_attribute});
        FrameSetTipPlacement(frameId, 10, 5, Vec2{-79, 0});
        UiMsgSubscribe<UI_MSG_ATTRIBUTE_CHANGED>(frameId);
    }
    void OnGetInsets(void* reply) override { AnswerInsets(reply, FrameInsets{0, 1, 0, 1}); }
    void OnLayout(const FrameMsgLayout* l) override {
        // Starts one unit below the frame's own origin, as y grows upwards.
        if (const FrameId text = l ? FrameGetChild(frameId, ATTRIB_LEVEL_CHILD_TEXT) : 0)
            FrameSetRect(text, {0, -1}, {l->width, l->height});
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgAttribute* a = UiMsgPayload<UI_MSG_ATTRIBUTE_CHANGED>(msgId, payload))
            if (a->agent == m_agent && a->attrib && a->attrib->id == m_attribute)
                Update();
        return 0;
    }

private:
    void Update() {
        const FrameId text = FrameGetChild(frameId, ATTRIB_LEVEL_CHILD_TEXT);
        const CharAttrib* a = CharCliAttribGet(m_agent, m_attribute);
        if (!text || !a)
            return;
        // The colour compares the clamped number: an effective -1 over a bought 0 shows 0 in
        // ATTRIB_COLOR_EQUAL, not in ATTRIB_COLOR_BELOW.
        const int32_t value = a->value < 0 ? 0 : a->value;
        CtlTextSetCodedText(text, TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM1, value, 0));
        CtlTextSetColor(text, value < a->baseValue   ? ATTRIB_COLOR_BELOW
                              : value > a->baseValue ? ATTRIB_COLOR_ABOVE
                                                     : ATTRIB_COLOR_EQUAL);
    }

    uint32_t m_agent = 0;
    uint32_t m_attribute = 0;
};

}  // namespace

// Both inputs are clamped, so the result stays within 0 to 7: kind 1 in state 2 gives 6, and kind
// 9 in state 7 gives 4 + 3 = 7.
uint32_t AttribBtnImage(uint32_t kind, uint32_t state) { return (kind > 1 ? 1 : kind) * 4 + (state > 3 ? 3 : state); }

uint32_t AttribBtnState(FrameId button) {
    // The order of the tests is the priority: disabled wins over pushed, and pushed over hovered
    // or focused.
    if (!FrameIsEnabled(button))
        return 3;
    if (CtlBtnIsPushed(button))
        return 2;
    return FrameIsMouseOver(button) || FrameGetFocus() == button ? 1 : 0;
}

uint32_t AttribBtnLabelColor(bool enabled, bool hovered) {
    return !enabled ? LABEL_DISABLED : hovered ? LABEL_HOVER : LABEL_NORMAL;
}

// y grows upwards: the Part's "down" is a smaller y.
Vec2 AttribBtnLabelOffset(uint32_t kind, bool enabled, bool hovered, bool pushed) {
    // A raise button at rest gives 0, -2; disabled and not hovered it gives -1, -3. A lower button
    // ignores pushed and keeps y at -1, so only its x moves.
    const bool inc = kind == ATTRIB_BTN_KIND_INC;
    float x = hovered ? -1.0f : 0.0f;
    float y = inc ? (pushed ? -3.0f : -2.0f) : -1.0f;
    if (!enabled) {
        x -= 1;
        if (inc)
            y -= 1;
    }
    return {x, y};
}

int32_t AttribListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<AttribList>(hdr, payload, reply);
}
int32_t AttribListItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<AttribRow>(hdr, payload, reply);
}
int32_t AttribBtnDecProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<AttribBtnDec>(hdr, payload, reply);
}
int32_t AttribBtnIncProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<AttribBtnInc>(hdr, payload, reply);
}
int32_t AttribLevelProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<AttribLevel, UiCtlPanelSkinProc>(hdr, payload, reply);
}
int32_t AttribBtnSkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<AttribBtnSkin>(hdr, payload, reply);
}
