// The roster's member entries: henchman, hero, team agent and player (with
// its heroes and the assist button).
#include "vx/ui/game/party/ptroster.h"

#include "base/rtl/err.h"
#include "vx/ui/uiart.h"
#include "engine/frame/frdraw.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlbtn.h"
#include "base/rtl/log.h"
#include "engine/frame/frplace.h"
#include "vx/agentview/avapi.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/mission/mscli.h"
#include "vx/party/cli/pycliapi.h"
#include "engine/controls/ctldroplist.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/programmer/constkey.h"
#include "engine/frame/frinput.h"
#include "base/rtl/str.h"
#include "vx/ui/controls/uictldropmenu.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/game/gmagentdoll.h"
#include "vx/ui/game/party/ptbuttonart.h"
#include "vx/ui/uitip.h"
#include "vx/ui/game/hud/gmagentstatus.h"
#include "vx/ui/uictlarranged.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

namespace {

constexpr uint32_t BAR_EXTRA_STYLE = 0x300, HERO_EXTRA_STYLE = 0x300, ASSIST_STYLE = 0x20;
// Shared by Assist::OnMeasure and Player::Arrange. The player's row sets aside this width for the
// button, so the size the button reports and the space it gets have to come from the same numbers.
constexpr float    ASSIST_WIDTH = 32, ASSIST_HEIGHT = 16;
constexpr uint32_t MOUSE_ENABLED = 17;
constexpr uint32_t MENU_STYLE = 0x300, ADD_HERO_STYLE = 0x300, ADD_HERO_LIST_STYLE = 0x2300;
constexpr uint32_t MAP_FLAG_NO_ADD_HERO = 0x4000000;
// These two ids serve both the tip on the status face and the two entries of its menu, so the
// wording matches in both places.
constexpr uint32_t TEXT_STATUS_SET = 65933, TEXT_STATUS_CLEAR = 68603;
constexpr uint32_t TEXT_NO_HERO = 50539, TEXT_HERO_ENTRY = 1222, TEXT_LITERAL = 8;
// AddHero::Fill makes one pass over the hero pool for each value in this closed range; a hero
// whose primary profession lies outside it would not be listed.
constexpr uint32_t PROFESSION_FIRST = 1, PROFESSION_LAST = 10;
constexpr float    ADD_HERO_INSET = 20, ADD_HERO_LIST_HEIGHT = 150;

// The agent status bar, a little taller where a screen pixel is larger than
// a unit, so its texts keep their room, and on the pixel grid.
class MemberBar : public UiCtlBase {
public:
    // The status bar's own procedure measures first through BaseAnswer, and this then corrects the
    // stored result. A bar measured at 20 becomes 24 when the pixel size is above 1. The extra is
    // added before the rounding, so the final height still lies on the pixel grid.
    void OnMeasure(const FrameMsgMeasure* measure) override {
        BaseAnswer();
        if (!measure || !measure->result)
            return;
        if (FrameGetPixelSize() > 1)
            measure->result->y += BAR_PIXEL_EXTRA;
        measure->result->y = FrameRoundToPixel(measure->result->y);
    }

private:
    static constexpr float BAR_PIXEL_EXTRA = 4;
};

// Makes the bar under the child code that the helpers below look up. Player reads the same child
// as PT_PLAYER_CHILD_BAR, so the two codes have to stay equal. Returns 0 when the frame can't be
// made.
FrameId CreateBar(FrameId entry, uint32_t style, uint32_t agent) {
    const FrameId bar = FrameCreate(entry, style, PT_ENTRY_CHILD_BAR, PtMemberBarProc, agent, nullptr);
    // OnEnable passes on later changes; a bar made inside an entry that is already disabled has to
    // be given that state here.
    if (bar && !FrameIsEnabled(entry))
        FrameEnable(bar, 0);
    return bar;
}

// Called from the OnEnable handlers. The entry's mouse flags and the bar's enabled state change
// together, so a disabled entry neither takes the mouse nor shows an enabled bar.
void EnableWith(FrameId entry, uintptr_t enable) {
    FrameSetMouseFlags(entry, enable ? MOUSE_ENABLED : 0, ~0u);
    if (const FrameId bar = FrameGetChild(entry, PT_ENTRY_CHILD_BAR))
        FrameEnable(bar, enable ? 1 : 0);
}

// The bar fills the entry, after an inset.
void FillWithBar(FrameId entry, const FrameMsgLayout* layout, float inset) {
    // The position is followed by a size, not by a second corner. With a width of 100 and an inset
    // of 22 the bar starts at 22 and is 78 wide; an entry narrower than its inset gives a width of
    // 0 rather than a negative one.
    if (const FrameId bar = FrameGetChild(entry, PT_ENTRY_CHILD_BAR); bar && layout)
        FrameSetRect(bar, {inset, 0}, {fmaxf(layout->width - inset, 0), layout->height});
}
// Measures the bar at the width FillWithBar will give it, so both need the same inset; otherwise
// the height could belong to a different width. The entry reports the full width it was offered.
void MeasureBar(FrameId entry, const FrameMsgMeasure* measure, float inset) {
    if (!measure || !measure->result)
        return;
    const FrameId bar = FrameGetChild(entry, PT_ENTRY_CHILD_BAR);
    // An entry whose OnCreate stopped early has no bar and so takes up no height.
    const float   h = bar ? FrameMeasure(bar, {fmaxf(measure->width - inset, 0), 0}).y : 0;
    *measure->result = {measure->width, h};
}

// ---- the commander button ----

class CommanderButton : public UiCtlBase {
public:
    // Adds its bits to the style the creator passed, which is why callers can create the button
    // with style 0 and still get a checkbox that draws no check image of its own.
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        if (q->style)
            *q->style |= CTL_BTN_STYLE_CHECKBOX | CTL_BTN_STYLE_NO_CHECK_IMAGE;
    }
    // The image lists belong to the class and are shared by its buttons. Each has to be null on
    // entry, which OnClassTerm ensures by clearing them after closing.
    static void OnClassInit() {
        if (ALWAYS_TEXT(!s_imageList, "!s_imageList"))
            s_imageList = FrameImageListCreateFromArt(GR_FORMAT_ARGB4444, UI_ART_TEX_OP, 18, Coord2u{20, 20},
                                                      Coord2u{64, 32}, UiArtName(PT_COMMANDER_BTN_ART).c_str(), 2);
        if (ALWAYS_TEXT(!s_highlightImageList, "!s_highlightImageList"))
            s_highlightImageList = FrameImageListCreateFromArt(GR_FORMAT_DXTL, 14, 0x100000, Coord2u{32, 32},
                                                               Coord2u{32, 32},
                                                               UiArtName(PT_COMMANDER_BTN_HIGHLIGHT_ART).c_str(), 1);
    }
    // Either list may be null if its creation failed, so each is tested before it is closed.
    static void OnClassTerm() {
        for (HFrameImageList* list : {&s_imageList, &s_highlightImageList}) {
            if (*list)
                HandleClose(*list);
            *list = nullptr;
        }
    }

    // The base button paints first and the images are added after it. Painting is split by layer:
    // bit 0 of layerFlags asks for the box, image 1 when checked and 0 when not, and bit 2 for the
    // highlight. The highlight covers the frame rectangle instead of the client one.
    void OnPaint(const void* payload) override {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        BaseAnswer();
        if (!p)
            return;
        const FrameId id = frameId;
        if ((p->layerFlags & 1u) && s_imageList)
            FrameAddImage(id, p->client, s_imageList, CtlBtnIsChecked(id) ? 1 : 0, 0, nullptr);
        if ((p->layerFlags & (1u << HIGHLIGHT_LAYER)) && FrameIsMouseOver(id) && s_highlightImageList)
            FrameAddImage(id, p->frame, s_highlightImageList, 0, HIGHLIGHT_LAYER, nullptr);
    }
    // Both the highlight and the label colour are read from the pointer state while drawing, so
    // entering or leaving has to discard the drawn content.
    void OnHover(const void*) override { FrameClearContent(frameId); }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result)
            *measure->result = {PT_COMMANDER_BTN_SIDE, PT_COMMANDER_BTN_SIDE};
        Answer(0);
    }
    // The number sits one unit below the box, in the state's colour.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        // Other messages leave answered untouched. The label message is marked as answered before
        // its payload is checked, so the base button does not draw its own label even when nothing
        // is drawn here.
        if (msgId != CTL_BTN_MSG_DRAW_LABEL)
            return 0;
        *answered = true;
        const CtlBtnLabel* label = (const CtlBtnLabel*)payload;
        const FrameId      id = frameId;
        if (!label || !label->text || (label->flags & 1) || !FrameIsValid(id))
            return 0;
        // Both y edges move by the same amount, so the label keeps its size and alignment.
        const FrameRectF rect = {label->rect.x0, label->rect.y0 - 1, label->rect.x1, label->rect.y1 - 1};
        FrameAddText(id, label->text, label->count, rect, label->alignment, FRAME_TEXT_STYLE_DEFAULT, label->format,
                     LabelColor(id), label->params, label->models, FRAME_LAYER_TEXT);
        return 0;
    }

private:
    static uint32_t LabelColor(FrameId id) {
        // Disabled is tested first, so a disabled button keeps its grey number even under the
        // pointer.
        return !FrameIsEnabled(id) ? 0xFFA0A0A0 : FrameIsMouseOver(id) ? 0xFFFFFF00 : 0xFFFFFFFF;
    }
    static constexpr unsigned HIGHLIGHT_LAYER = 2;
    static inline HFrameImageList s_imageList = nullptr, s_highlightImageList = nullptr;
};

// The number is the one shown to the player, counted from 1. Entries without the button, such as
// another player's heroes, are passed over silently, so callers need not check first.
void LabelCommander(FrameId entry, uint32_t number) {
    if (const FrameId button = FrameGetChild(entry, PT_ENTRY_CHILD_COMMANDER))
        CtlBtnSetCodedText(button, TextEncodeParams(PT_COMMANDER_BTN_TEXT, TEXT_PARAM_NUM1, number, 0));
}

// Sets the button to match what the commander messages report. A click takes the other way,
// through the entry's OnNotify, which broadcasts a request to open or close.
void CheckCommander(FrameId entry, bool checked) {
    if (const FrameId button = FrameGetChild(entry, PT_ENTRY_CHILD_COMMANDER))
        CtlBtnSetChecked(button, checked);
}

// The commander button at the entry's left, 20 x 20, in the middle of its height.
void PlaceCommander(FrameId entry, const FrameMsgLayout* layout) {
    // In an entry 30 high the button starts at 5 and is 20 high. In one 12 high the offset would
    // be -4, so it is held at 0 and the height is cut to 12.
    const FrameId button = FrameGetChild(entry, PT_ENTRY_CHILD_COMMANDER);
    if (button && layout)
        FrameSetRect(button, {0, fmaxf((layout->height - PT_COMMANDER_BTN_SIDE) / 2, 0)},
                     {PT_COMMANDER_BTN_SIDE, fminf(PT_COMMANDER_BTN_SIDE, layout->height)});
}

// An entry of one agent whose bar asks for the selection as a member of its type.
class MemberEntry : public UiCtlBase {
public:
    // Henchman, Hero and TeamAgent share these handlers. A subclass fills m_agent and m_type in
    // OnCreate and adapts the rest through SelectionId, Inset and Control.
    void OnEnable(uintptr_t enable) override { EnableWith(frameId, enable); }
    void OnLayout(const FrameMsgLayout* layout) override {
        FillWithBar(frameId, layout, Inset());
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        MeasureBar(frameId, measure, Inset());
        Answer(0);
    }
    // A click on the bar does not select anything here. It goes up as a request, and the entry
    // changes its look when PT_ENTRY_MSG_SELECTION comes back. An entry whose type is still
    // MEMBER_TYPE_NONE sends nothing.
    void OnNotify(const FrameMsgNotify* notify) override {
        if (notify && notify->controlId == PT_ENTRY_CHILD_BAR && notify->notifyId == GM_AGENT_STATUS_NOTIFY_TARGETED &&
            m_type != MEMBER_TYPE_NONE) {
            // The notification carries the address of this member, so a receiver that needs the
            // values later has to copy them, as Player::OnNotify does.
            m_request = {m_type, (uint32_t)notify->notifyData, SelectionId()};
            FrameNotify(frameId, PT_ENTRY_NOTIFY_SELECT, (uintptr_t)&m_request, 0);
        }
    }
    // The selection message is handled here for the subclasses; everything else goes to Control.
    // It counts as answered even when it names another member, since being for someone else is a
    // normal case.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (msgId != PT_ENTRY_MSG_SELECTION)
            return Control(msgId, payload, reply, answered);
        const PtRosterSelection* s = (const PtRosterSelection*)payload;
        // Type and id must both match, because a hero's id is a packed value and could not be
        // compared with a henchman's plain agent id.
        if (s && m_type != MEMBER_TYPE_NONE && s->memberType == m_type && s->id == SelectionId())
            if (const FrameId bar = FrameGetChild(frameId, PT_ENTRY_CHILD_BAR))
                FrameSendMsg(bar, GM_AGENT_STATUS_MSG_SET_SELECTED, (const void*)(uintptr_t)s->selected, nullptr);
        *answered = true;
        return 0;
    }

protected:
    // The same value is sent in requests and compared in replies. A subclass that changes it
    // changes both directions at once.
    virtual uint32_t SelectionId() const { return m_agent; }
    // Used for layout and for measuring alike. If the value can change while the entry lives, the
    // layout has to be invalidated, as TeamAgent::Refresh does.
    virtual float    Inset() const { return 0; }
    // Receives the messages MemberEntry doesn't handle. An override sets answered itself for those
    // it takes.
    virtual int32_t  Control(uint32_t, const void*, void*, bool*) { return 0; }

    uint32_t          m_agent = 0;
    uint32_t          m_type = MEMBER_TYPE_NONE;
    PtRosterSelection m_request = {};
};

class Henchman : public MemberEntry {
public:
    // The create parameter points to the party message. The agent id is copied out of it, and no
    // pointer to the message or to the henchman record is kept.
    void OnCreate(const FrameMsgCreate* create) override {
        const UiMsgPartyHenchman* m = create ? (const UiMsgPartyHenchman*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(m, "msg.createParam") || !ALWAYS_TEXT(m->henchman, "uiMsg.henchman"))
            return;
        m_agent = m->henchman->agent;
        m_type = MEMBER_TYPE_HENCHMAN;
        CreateBar(frameId, PtUtilGetBarStyle(frameId) | BAR_EXTRA_STYLE, m_agent);
    }
};

// A hero beneath its owner's player entry; its display index comes from the
// player entry.
class Hero : public MemberEntry {
public:
    // The ids are stored before the bar is made, because SelectionId, used when the bar notifies,
    // is built from them. No pointer to the hero record is kept.
    void OnCreate(const FrameMsgCreate* create) override {
        const UiMsgPartyHero* m = create ? (const UiMsgPartyHero*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(m, "msg.createParam") || !ALWAYS_TEXT(m->hero, "uiMsg.hero"))
            return;
        m_agent = m->hero->agent;
        m_owner = m->hero->owner;
        // Two ids are in use: requests to open or close the commander carry this value, while the
        // opened and closed messages and the open query identify the hero by its agent.
        m_hero = m->hero->value;
        m_type = MEMBER_TYPE_HERO;
        uint32_t style = PtUtilGetBarStyle(frameId) | BAR_EXTRA_STYLE;
        // The style is changed before the bar is created, so the decision holds for the life of
        // the entry.
        if (MissionCliGetMap() == MISSION_MAP_OUTPOST)
            style &= ~PT_HERO_BAR_OUTPOST_DROP;
        CreateBar(frameId, style, m_agent);
        // Only the player's own heroes can be commanded.
        if (!m_owner || m_owner != MissionCliGetPlayerId())
            return;
        // Another player's hero stops before this point and gets no button or subscription. Its
        // bar keeps the same inset, so the bars of owned and foreign heroes line up.
        const FrameId id = frameId;
        FrameCreate(id, 0, PT_ENTRY_CHILD_COMMANDER, PtAgentCommanderBtnProc, 0, nullptr);
        // The commander may already be open when this entry is made. The query's reply starts at
        // 0, so the button is left unchecked if nobody answers.
        uint32_t         open = 0;
        const UiMsgAgent asked = {m_agent};
        UiMsgBroadcast<UI_MSG_HERO_COMMANDER_QUERY_OPEN>(&asked, &open);
        CheckCommander(id, open != 0);
        UiMsgSubscribe<UI_MSG_HERO_COMMANDER_OPENED>(id);
        UiMsgSubscribe<UI_MSG_HERO_COMMANDER_CLOSED>(id);
    }
    void OnNotify(const FrameMsgNotify* notify) override {
        // Notifications from the button end here whatever their id; those from the bar go on to
        // the base for selection.
        if (notify && notify->controlId == PT_ENTRY_CHILD_COMMANDER) {
            if (notify->notifyId == CTL_BTN_NOTIFY_CHECKED)
                UiMsgBroadcast<UI_MSG_HERO_COMMANDER_OPEN_REQUEST>({m_hero});
            else if (notify->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                UiMsgBroadcast<UI_MSG_HERO_COMMANDER_CLOSE_REQUEST>({m_hero});
            return;
        }
        MemberEntry::OnNotify(notify);
    }
    // These messages reach the entries of all the player's own heroes, so the agent decides which
    // one reacts. The message id alone gives the new check state.
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (payload && ((const UiMsgAgent*)payload)->agent == m_agent &&
            (msgId == UI_MSG_HERO_COMMANDER_OPENED || msgId == UI_MSG_HERO_COMMANDER_CLOSED))
            CheckCommander(frameId, msgId == UI_MSG_HERO_COMMANDER_OPENED);
        return 0;
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        // The base gives the bar everything to the right of the inset and answers the message; the
        // button then takes the strip that was left free.
        MemberEntry::OnLayout(layout);
        PlaceCommander(frameId, layout);
    }

protected:
    // The owner is packed in with the agent so that Player::Select can split the id again and find
    // whose hero is meant.
    uint32_t SelectionId() const override { return PtUtilMakeHeroId(m_owner, m_agent); }
    // The button's side plus a gap of 2, so 22 units for a side of 20.
    float    Inset() const override { return HERO_INSET; }
    // The index is the hero's slot in Player::m_heroes, counted from 0, while the label counts
    // from 1: slot 0 shows 1. Player sends it after creating the entry and again when a removal
    // moves the hero down.
    int32_t  Control(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (msgId == PT_HERO_MSG_SET_INDEX) {
            m_index = (int32_t)(uintptr_t)payload;
            LabelCommander(frameId, (uint32_t)m_index + 1);
            *answered = true;
        } else if (msgId == PT_HERO_MSG_GET_INDEX && reply) {
            *(uint32_t*)reply = (uint32_t)m_index;
            *answered = true;
        }
        return 0;
    }

private:
    static constexpr float HERO_INSET = PT_COMMANDER_BTN_SIDE + 2;
    uint32_t m_owner = 0;
    uint32_t m_hero = 0;
    // Stays -1 until the player entry sends the slot. A query before that gets the value converted
    // to unsigned, 0xFFFFFFFF.
    int32_t  m_index = -1;
};

// A pet or another follower; it is never selected.  When its pet state
// changes it tells the roster, which moves it to the pet list.
class TeamAgent : public MemberEntry {
public:
    // m_type is left at MEMBER_TYPE_NONE on purpose: this is what keeps MemberEntry from asking
    // for a selection or reacting to one.
    void OnCreate(const FrameMsgCreate* create) override {
        const UiMsgPartyMinion* m = create ? (const UiMsgPartyMinion*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(m, "msg.createParam") || !ALWAYS_TEXT(m->agent, "uiMsg.teamAgent"))
            return;
        m_agent = *m->agent;
        const FrameId id = frameId;
        CreateBar(id, PtUtilGetBarStyle(id) | BAR_EXTRA_STYLE, m_agent);
        // The button is made for every follower but starts hidden, since the agent may turn out to
        // be a pet later; Refresh decides whether it shows.
        if (const FrameId button = FrameCreate(id, 0, PT_ENTRY_CHILD_COMMANDER, PtAgentCommanderBtnProc, 0, nullptr))
            FrameShow(button, 0);
        UiMsgSubscribe<UI_MSG_PET_ADDED>(id);
        UiMsgSubscribe<UI_MSG_PET_COMMANDER_OPENED>(id);
        UiMsgSubscribe<UI_MSG_PET_COMMANDER_CLOSED>(id);
        UiMsgSubscribe<UI_MSG_PET_QUERY_NUMBER>(id);
        // Covers an agent that is already a pet; later changes arrive as UI_MSG_PET_ADDED.
        Refresh();
    }
    // Works as in Hero, except that pet requests carry the agent id.
    void OnNotify(const FrameMsgNotify* notify) override {
        if (notify && notify->controlId == PT_ENTRY_CHILD_COMMANDER) {
            if (notify->notifyId == CTL_BTN_NOTIFY_CHECKED)
                UiMsgBroadcast<UI_MSG_PET_COMMANDER_OPEN_REQUEST>({m_agent});
            else if (notify->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                UiMsgBroadcast<UI_MSG_PET_COMMANDER_CLOSE_REQUEST>({m_agent});
            return;
        }
        MemberEntry::OnNotify(notify);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool*) override {
        // The payloads of the four subscribed messages are read as starting with an agent id, so
        // one test filters them. A further subscription has to keep to that form.
        if (!payload || ((const UiMsgAgent*)payload)->agent != m_agent)
            return 0;
        switch (msgId) {
        case UI_MSG_PET_ADDED:
            // The number and button are brought up to date before the roster is told, so a number
            // query made in response gets the new value. Nothing in this object is used after the
            // notification.
            Refresh();
            FrameNotify(frameId, PT_ENTRY_NOTIFY_PET, m_agent, 0);
            break;
        case UI_MSG_PET_COMMANDER_OPENED:
        case UI_MSG_PET_COMMANDER_CLOSED: CheckCommander(frameId, msgId == UI_MSG_PET_COMMANDER_OPENED); break;
        case UI_MSG_PET_QUERY_NUMBER:
            // When this agent has no number the reply is left as the asker set it.
            if (reply && m_number)
                *(uint32_t*)reply = m_number;
            break;
        }
        return 0;
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        MemberEntry::OnLayout(layout);
        PlaceCommander(frameId, layout);
    }

protected:
    // Follows m_number: without a button the bar starts at the left edge.
    float Inset() const override { return m_number ? PT_COMMANDER_BTN_SIDE : 0; }

private:
    // A pet shows its commander button, numbered after the player's heroes
    // by its place among the player's pets.
    void Refresh() {
        // Works out the number afresh each time. With 3 heroes, the second pet in the enumeration
        // gets 3 + 2 = 5. An agent with pet data that the enumeration does not return keeps 0 and
        // is treated as having no button.
        const FrameId id = frameId;
        CharPetInfo   info = {};
        m_number = 0;
        if (CharCliPetGetInfo(m_agent, &info)) {
            unsigned cursor = 0, count = 0;
            while (const AgentId pet = CharCliPetEnum(&cursor)) {
                ++count;
                if (pet == m_agent) {
                    m_number = CharCliHeroGetCount() + count;
                    break;
                }
            }
        }
        if (const FrameId button = FrameGetChild(id, PT_ENTRY_CHILD_COMMANDER))
            FrameShow(button, m_number ? 1 : 0);
        if (m_number) {
            LabelCommander(id, m_number);
            // As with heroes, the reply starts at 0, so no answer means that the commander is
            // closed.
            uint32_t         open = 0;
            const UiMsgAgent asked = {m_agent};
            UiMsgBroadcast<UI_MSG_PET_COMMANDER_QUERY_OPEN>(&asked, &open);
            CheckCommander(id, open != 0);
        }
        // The inset depends on m_number, so the bar has to be placed again when the button appears
        // or goes.
        FrameInvalidateLayout(id);
    }

    uint32_t m_number = 0;
};

// ---- the status marker ----

// The status menu's face and its entries' icons share three image lists,
// made with the first marker and freed with the last.
class Marker : public UiCtlBase {
public:
    // Create parameter: 0 the menu's face (the own status), 1 or 2 an entry's icon.
    void OnCreate(const FrameMsgCreate* create) override {
        // A missing create record means the menu's face, and so does an index above 2 after the
        // check has reported it.
        const uintptr_t index = create ? create->createParam : 0;
        m_index = ALWAYS_TEXT(index <= 2, "offset != (unsigned)-1") ? (uint32_t)index : 0;
        // Counts live markers of both kinds, faces and entry icons. The lists are made on the step
        // from 0 to 1 and released on the step back to 0, so opening the menu adds users without
        // loading the art again.
        if (s_users++ == 0)
            CreateLists();
        // The icons stand for fixed choices, so the tip and the subscription belong to the face
        // alone.
        if (m_index == 0) {
            UpdateTip();
            UiMsgSubscribe<UI_MSG_PARTY_PLAYER_BIT1_CHANGED>(frameId);
        }
    }
    void OnDestroy() override {
        // Testing the count before lowering it keeps an unsigned 0 from wrapping around.
        if (s_users && --s_users == 0)
            ReleaseLists();
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        const UiMsgPartyPlayer* m = (const UiMsgPartyPlayer*)payload;
        // The message may be about another player in the party; the face follows the own status
        // and ignores those.
        if (msgId == UI_MSG_PARTY_PLAYER_BIT1_CHANGED && m_index == 0 && m && m->player &&
            m->player->playerId == MissionCliGetPlayerId()) {
            // The flag is not cached here. The tip text has to be set again, while the picture
            // reads the flag when it is next painted.
            UpdateTip();
            FrameClearContent(frameId);
        }
        return 0;
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        // Seen on the way to the toggle below the face: open or closed picks the background.
        if (msgId == UI_DROPMENU_TOGGLE_MSG_SET_ON)
            m_on = payload != nullptr;
        else if (msgId == UI_DROPMENU_ENTRY_MSG_ICON_LIT)
            m_lit = payload != nullptr;
        else
            return 0;
        // Neither message is marked as answered, so the toggle beneath the face still handles its
        // own state.
        FrameClearContent(frameId);
        return 0;
    }
    // The face flips its background at the press itself; a later UI_DROPMENU_TOGGLE_MSG_SET_ON
    // overwrites m_on with the menu's state. Entry icons do not react.
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (m_index == 0 && mouse && mouse->button == 0) {
            m_on = !m_on;
            FrameClearContent(frameId);
        }
    }
    void OnHover(const void*) override { FrameClearContent(frameId); }
    void OnEnable(uintptr_t) override { FrameClearContent(frameId); }
    void OnPaint(const void* payload) override {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        if (!p)
            return;
        const FrameId id = frameId;
        // The background belongs to the face: image 0 when disabled, 1 when closed, 2 when open.
        // Disabled is tested first and takes the parent frames into account.
        if ((p->layerFlags & (1u << LAYER_BACKGROUND)) && m_index == 0 && s_background)
            FrameAddImage(id, p->client, s_background, !FrameIsEnabledInTree(id) ? 0 : m_on ? 2 : 1, LAYER_BACKGROUND, nullptr);
        if ((p->layerFlags & (1u << LAYER_BUTTON)) && s_lists.buttons)
            FrameAddImage(id, p->client, s_lists.buttons, ButtonImage(), LAYER_BUTTON, nullptr);
        // An entry's icon lights up with its whole entry, through m_lit, as well as when the
        // pointer is on the icon itself.
        if ((p->layerFlags & (1u << LAYER_HIGHLIGHT)) && s_lists.highlight &&
            (m_lit || FrameIsMouseOver(id)))
            FrameAddImage(id, p->frame, s_lists.highlight, 0, LAYER_HIGHLIGHT, nullptr);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result)
            *measure->result = {MARKER_SIDE, MARKER_SIDE};
        Answer(0);
    }

private:
    static constexpr uint32_t LAYER_BACKGROUND = 0, LAYER_BUTTON = 1, LAYER_HIGHLIGHT = 2;
    static constexpr uint32_t IMAGE_SET = 19, IMAGE_CLEAR = 20;
    static constexpr uint32_t BACKGROUND_ART = 293022;
    static constexpr PtButtonArt BUTTON_ART = {301079, {256, 64}, 21};
    static constexpr float    MARKER_SIDE = 23;

    static bool OwnStatus() { return PartyCliGetPlayerFlag1(PartyCliGetPartyId(), MissionCliGetPlayerId()); }
    // The face shows the current flag, read at each paint. Icon 1 shows the picture for setting it
    // and icon 2 the one for clearing it, matching the entry numbers in Player::StatusMenu.
    uint32_t ButtonImage() const {
        if (m_index == 0)
            return OwnStatus() ? IMAGE_SET : IMAGE_CLEAR;
        return m_index == 1 ? IMAGE_SET : IMAGE_CLEAR;
    }
    void UpdateTip() { UiTipSetText(frameId, 0, TextEncode(OwnStatus() ? TEXT_STATUS_SET : TEXT_STATUS_CLEAR)); }

    // The background must be null here, which holds because ReleaseLists clears it before another
    // first marker can come.
    static void CreateLists() {
        if (ALWAYS_TEXT(!s_background, "!sm_backgroundImageList"))
            s_background = FrameImageListCreateFromArt(GR_FORMAT_ARGB4444, UI_ART_TEX_OP, 18, Coord2u{24, 24},
                                                       Coord2u{64, 64}, UiArtName(BACKGROUND_ART).c_str(), 3);
        s_lists.Create(BUTTON_ART);
    }
    static void ReleaseLists() {
        if (ALWAYS_TEXT(s_background, "sm_backgroundImageList"))
            HandleClose(s_background);
        s_background = nullptr;
        s_lists.Release();
    }

    static inline HFrameImageList    s_background = nullptr;
    static inline PtButtonArt::Lists s_lists;
    // Shared by both procedures that use this class, since the count is static in Marker.
    static inline unsigned           s_users = 0;
    uint32_t m_index = 0;
    bool     m_on = false;   // the face: the menu is open
    bool     m_lit = false;  // an entry's icon: its entry is under the pointer
};

// Runs the same class as PtMarkerProc but without the toggle beneath it: an entry's icon only
// draws and leaves clicks to the menu.
int32_t MarkerIconProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Marker>(hdr, payload, reply);
}

// ---- the player entry ----

class Player : public UiCtlArranged {
public:
    // Builds the entry from the current party state and subscribes at the end for later changes.
    // The ids are copied from the message, as the heroes, bar and assist button below depend on
    // them.
    void OnCreate(const FrameMsgCreate* create) override {
        const UiMsgPartyPlayer* m = create ? (const UiMsgPartyPlayer*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(m, "msg.createParam") || !ALWAYS_TEXT(m->player, "uiMsg.member"))
            return;
        const FrameId id = frameId;
        m_party = m->party;
        m_player = m->player->playerId;
        const bool outpost = MissionCliGetMap() == MISSION_MAP_OUTPOST;
        // The status flag can be set for the own player only, so the menu is made just for the
        // entry of the controlled agent, in an outpost, and not while observing.
        if (CharCliPlayerGetAgentId(m_player) == CharCliAgentGetControlled() && outpost && !MissionCliIsObserver()) {
            // This record lives on the stack, so the menu has to read its create parameter during
            // FrameCreate.
            const UiDropMenuCreate menu = {PtMarkerProc, 0};
            FrameCreate(id, MENU_STYLE, PT_PLAYER_CHILD_STATUS, UiCtlDropMenuProc, (uintptr_t)&menu, nullptr);
        }
        // Made for every player and kept hidden; Assist shows it once the player has called a
        // target.
        if (const FrameId assist = FrameCreate(id, ASSIST_STYLE, PT_PLAYER_CHILD_ASSIST, PtAssistButtonProc, 0, nullptr))
            FrameShow(assist, 0);
        // A player's bar is created with agent 0 and then told which player to follow. Henchmen
        // and heroes give their agent directly.
        if (const FrameId bar = CreateBar(id, PtUtilGetBarStyle(id) | BAR_EXTRA_STYLE, 0)) {
            FrameSendMsg(bar, GM_AGENT_STATUS_MSG_SET_PLAYER, (const void*)(uintptr_t)m_player, nullptr);
            // Must come after SET_PLAYER: a player whose bit 0 is clear is named on the bar but
            // shown disabled.
            if (!(m->player->flags & PARTY_PLAYER_FLAG_0))
                FrameSendMsg(bar, GM_AGENT_STATUS_MSG_ENABLE, (const void*)(uintptr_t)0, nullptr);
        }
        // Restores a target called before this entry existed. The button is shown for a stored
        // target, but lit only when this player is the caller that PartyCliGetCalledTarget
        // returns.
        if (m->player->calledTarget) {
            m_called = m->player->calledTarget;
            const PartyPlayer* caller = PartyCliGetCalledTarget(0);
            Assist(true, caller && caller->playerId == m_player);
        }
        // Heroes already in the party send no new message to this entry, so they are collected
        // here. The party's list mixes the heroes of its players; the owner picks out those that
        // belong here.
        for (unsigned i = 0, n = PartyCliGetHeroCount(m_party); i < n; ++i) {
            const UiMsgPartyHero add = {m_party, PartyCliGetHero(m_party, i)};
            if (ALWAYS_TEXT(add.hero, "addMsg.hero") && add.hero->owner == m_player)
                AddHero(add);
        }
        UpdateAddHero();
        UiMsgSubscribe<UI_MSG_HERO_ADDED>(id);
        UiMsgSubscribe<UI_MSG_PARTY_HERO_ADD>(id);
        UiMsgSubscribe<UI_MSG_PARTY_HERO_REMOVE>(id);
        UiMsgSubscribe<UI_MSG_PARTY_CALLED_TARGET>(id);
        UiMsgSubscribe<UI_MSG_PARTY_PLAYER_BIT2_CLEARED>(id);
        UiMsgSubscribe<UI_MSG_PARTY_PLAYER_BIT2_SET>(id);
        UiMsgSubscribe<UI_MSG_PARTY_PLAYER_BIT0_SET>(id);
        UiMsgSubscribe<UI_MSG_PARTY_PLAYER_BIT0_CLEARED>(id);
    }

    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (msgId == PT_ENTRY_MSG_SELECTION && payload) {
            Select(*(const PtRosterSelection*)payload);
            *answered = true;
        } else if (msgId == PT_PLAYER_MSG_GET_HEROES && reply) {
            for (unsigned i = 0; i < PT_PLAYER_HEROES; ++i)
                ((uint32_t*)reply)[i] = m_heroes[i];
            *answered = true;
        }
        return 0;
    }

    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (!payload)
            return 0;
        switch (msgId) {
        case UI_MSG_HERO_ADDED: UpdateAddHero(); break;
        case UI_MSG_PARTY_MEMBERSHIP_LOCKED:
            // Subscribed only while the selector exists; UpdateAddHero keeps the two in step.
            // Hiding it changes the height of the entry, hence both the size and the layout are
            // invalidated.
            if (const FrameId add = FrameGetChild(frameId, PT_PLAYER_CHILD_ADD_HERO)) {
                FrameShow(add, ((const UiMsgPartyLock*)payload)->locked ? 0 : 1);
                FrameInvalidateSize(frameId);
                FrameInvalidateLayout(frameId);
            }
            break;
        case UI_MSG_PARTY_HERO_ADD: {
            const UiMsgPartyHero& m = *(const UiMsgPartyHero*)payload;
            if (m.party == m_party && m.hero && m.hero->owner == m_player)
                AddHero(m);
            break;
        }
        case UI_MSG_PARTY_HERO_REMOVE: {
            // The hero arrives as plain ids, not as a record. The agent alone is enough, since it
            // gives both the slot and the child code.
            const UiMsgPartyHeroRemoved& m = *(const UiMsgPartyHeroRemoved*)payload;
            if (m.party == m_party && m.owner == m_player)
                RemoveHero(m.agent);
            break;
        }
        case UI_MSG_PARTY_CALLED_TARGET: {
            const UiMsgPartyCalledTarget& m = *(const UiMsgPartyCalledTarget*)payload;
            // Three outcomes for this entry. If its call was cleared, the button goes. If it is
            // the new caller, the button shows lit. If someone else called, it is only dimmed:
            // when A has called and then B calls, A's button stays usable for A's target while B's
            // is the lit one.
            if (m.clearedCaller == m_player) {
                m_called = 0;
                Assist(false, false);
            } else if (m.caller == m_player) {
                m_called = m.target;
                // A call with target 0 hides the button, since there is nothing to assist.
                Assist(m_called != 0, true);
            } else if (m.caller) {
                Lit(false);
            }
            break;
        }
        // The four presence ids: bit 0 of the record decides, whatever the id.
        case UI_MSG_PARTY_PLAYER_BIT2_CLEARED:
        case UI_MSG_PARTY_PLAYER_BIT2_SET:
        case UI_MSG_PARTY_PLAYER_BIT0_SET:
        case UI_MSG_PARTY_PLAYER_BIT0_CLEARED: {
            const UiMsgPartyPlayer& m = *(const UiMsgPartyPlayer*)payload;
            // Messages about other players or parties are dropped, as this entry's bar follows one
            // player.
            if (m.party == m_party && m.player && m.player->playerId == m_player)
                Presence((m.player->flags & PARTY_PLAYER_FLAG_0) != 0);
            break;
        }
        default: break;
        }
        return 0;
    }

    void OnNotify(const FrameMsgNotify* notify) override {
        if (!notify)
            return;
        if (notify->controlId == PT_PLAYER_CHILD_BAR) {
            if (notify->notifyId == GM_AGENT_STATUS_NOTIFY_TARGETED) {
                // Same scheme as in MemberEntry, but the id is the player's and not an agent's.
                m_request = {MEMBER_TYPE_PLAYER, (uint32_t)notify->notifyData, m_player};
                FrameNotify(frameId, PT_ENTRY_NOTIFY_SELECT, (uintptr_t)&m_request, 0);
            }
        } else if (notify->controlId == PT_PLAYER_CHILD_STATUS) {
            StatusMenu(notify->frameId, notify->notifyId, (uint32_t)notify->notifyData);
        } else if (notify->controlId == PT_PLAYER_CHILD_ASSIST) {
            // The called agent may be gone by the time of the click, so it is validated right
            // before it is selected.
            if (notify->notifyId == PT_ASSIST_NOTIFY_CLICK && m_called && AvValidate(m_called))
                AvSelectSetManual(m_called);
        } else if (notify->controlId >= PT_PLAYER_CHILD_HERO_FIRST && notify->notifyId == PT_ENTRY_NOTIFY_SELECT &&
                   notify->notifyData) {
            // Copied because the pointer leads into the hero entry; the request sent on refers to
            // this object's own storage.
            m_request = *(const PtRosterSelection*)notify->notifyData;
            FrameNotify(frameId, PT_ENTRY_NOTIFY_SELECT, (uintptr_t)&m_request, 0);
        }
    }

    void OnEnable(uintptr_t enable) override { EnableWith(frameId, enable); }

    // The assist button goes to the side away from the screen's edge.
    void OnMoved(const FrameMsgResized*) override {
        const FrameId assist = FrameGetChild(frameId, PT_PLAYER_CHILD_ASSIST);
        if (!assist)
            return;
        Vec2 size = {0, 0};
        FrameGetLayoutInfo(frameId, nullptr, &size, nullptr, nullptr);
        // The entry's centre decides, not its edge. On a screen 1000 wide, a centre at 300 puts
        // the button on the right and one at 700 on the left; exactly 500 counts as left half and
        // gives right.
        const Vec2     centre = FrameMapPoint(frameId, {size.x / 2, size.y / 2}, 0);
        const uint32_t right = centre.x <= FrameGetScreenSize().x / 2 ? 1 : 0;
        uint32_t       current = 0;
        FrameSendMsg(assist, PT_ASSIST_MSG_IS_RIGHT, nullptr, &current);
        // The side is asked from the button, which keeps it as a flag. Comparing first means that
        // moving the entry within one half does not trigger a new layout each time.
        if (current != right) {
            FrameSendMsg(assist, PT_ASSIST_MSG_SET_RIGHT, (const void*)(uintptr_t)right, nullptr);
            FrameInvalidateLayout(frameId);
        }
    }


private:
    // Entry 1 sets the own status flag, entry 2 clears it; each only when it changes it.
    void StatusMenu(FrameId menu, uint32_t notifyId, uint32_t data) {
        // The entries are added when the menu is about to open, not when it is created. The entry
        // number doubles as the icon's create parameter and as the value that comes back when it
        // is chosen.
        if (notifyId == UI_DROPMENU_NOTIFY_OPENING) {
            for (uint32_t entry : {1u, 2u}) {
                const UiDropMenuEntryCreate create = {MarkerIconProc, entry,
                                                      TextEncode(entry == 1 ? TEXT_STATUS_SET : TEXT_STATUS_CLEAR)};
                const UiDropMenuEntry add = {entry, nullptr, (uintptr_t)&create};
                FrameSendMsg(menu, UI_DROPMENU_MSG_ADD_ENTRY, &add, nullptr);
            }
        } else if (notifyId == UI_DROPMENU_NOTIFY_CHOSEN) {
            // The flag is read at the moment of the choice, since it may have changed while the
            // menu was open. The face is not touched here; the marker repaints when the change
            // message arrives.
            const bool set = PartyCliGetPlayerFlag1(m_party, m_player);
            switch (data) {
            case 1:
                if (!set)
                    PartyCliSetPlayerFlag1(true);
                break;
            case 2:
                if (set)
                    PartyCliSetPlayerFlag1(false);
                break;
            default: ALWAYS_TEXT(false, "No valid case for switch variable 'entry'"); break;
            }
        }
    }
    // Only the controlled player's entry in an outpost that allows heroes,
    // and only while the player has a hero.
    void UpdateAddHero() {
        // Can be called repeatedly: it compares what is wanted with the child that exists and acts
        // only on a difference.
        const FrameId id = frameId;
        bool want = m_player == MissionCliGetPlayerId() && MissionCliGetMap() == MISSION_MAP_OUTPOST &&
                    !(MissionCliGetMapFlags() & MAP_FLAG_NO_ADD_HERO);
        unsigned cursor = 0;
        // The first step of the enumeration is enough to tell whether the pool holds a hero at
        // all.
        want = want && CharCliHeroPoolEnum(&cursor) != nullptr;
        const FrameId current = FrameGetChild(id, PT_PLAYER_CHILD_ADD_HERO);
        if (want && !current) {
            FrameCreate(id, ADD_HERO_STYLE, PT_PLAYER_CHILD_ADD_HERO, PtAddHeroProc, 0, nullptr);
            // Paired with the unsubscribe below. Because it runs only when the child is created, a
            // repeated call does not subscribe twice.
            UiMsgSubscribe<UI_MSG_PARTY_MEMBERSHIP_LOCKED>(id);
        } else if (!want && current) {
            FrameDestroy(current);
            FrameMsgUnsubscribe(id, UI_MSG_PARTY_MEMBERSHIP_LOCKED);
        }
        FrameInvalidateSize(id);
        FrameInvalidateLayout(id);
    }
    // Changes the picture only, neither visibility nor layout, so another player's call can dim
    // the button without moving the row.
    void Lit(bool lit) {
        if (const FrameId assist = FrameGetChild(frameId, PT_PLAYER_CHILD_ASSIST))
            FrameSendMsg(assist, PT_ASSIST_MSG_SET_LIT, (const void*)(uintptr_t)(lit ? 1 : 0), nullptr);
    }
    // The lit state is left alone when hiding, as nothing draws it. The layout is invalidated
    // because showing or hiding the button changes the width of the bar.
    void Assist(bool shown, bool lit) {
        if (const FrameId assist = FrameGetChild(frameId, PT_PLAYER_CHILD_ASSIST)) {
            FrameShow(assist, shown ? 1 : 0);
            if (shown)
                Lit(lit);
            FrameInvalidateLayout(frameId);
        }
    }
    void Presence(bool present) {
        const FrameId bar = FrameGetChild(frameId, PT_PLAYER_CHILD_BAR);
        // Sending the player again gives the bar its subject back after it was disabled. Without
        // presence the bar is disabled and the assist button hidden, since there is no call to
        // follow.
        if (present) {
            if (bar)
                FrameSendMsg(bar, GM_AGENT_STATUS_MSG_SET_PLAYER, (const void*)(uintptr_t)m_player, nullptr);
            return;
        }
        if (bar)
            FrameSendMsg(bar, GM_AGENT_STATUS_MSG_ENABLE, (const void*)(uintptr_t)0, nullptr);
        if (const FrameId assist = FrameGetChild(frameId, PT_PLAYER_CHILD_ASSIST))
            FrameShow(assist, 0);
    }

    // Handles messages for the player itself and for heroes of this player; other member types
    // need nothing here. Hero selections go on unchanged to the hero's entry, which compares the
    // id once more.
    void Select(const PtRosterSelection& s) {
        if (s.memberType == MEMBER_TYPE_PLAYER && s.id == m_player) {
            if (const FrameId bar = FrameGetChild(frameId, PT_PLAYER_CHILD_BAR))
                FrameSendMsg(bar, GM_AGENT_STATUS_MSG_SET_SELECTED, (const void*)(uintptr_t)s.selected, nullptr);
        } else if (s.memberType == MEMBER_TYPE_HERO) {
            uint32_t owner = 0, hero = 0;
            PtUtilSplitHeroId(s.id, &owner, &hero);
            if (owner != m_player)
                return;
            // Remembered by agent so that RemoveHero can tell whether the hero that leaves is the
            // selected one.
            m_selectedHero = s.selected ? hero : 0;
            if (const FrameId entry = FrameGetChild(frameId, PT_PLAYER_CHILD_HERO_FIRST + (int32_t)hero))
                FrameSendMsg(entry, PT_ENTRY_MSG_SELECTION, &s, nullptr);
        }
    }

    // Seven slots: an eighth hero of one player is refused with a log line
    // (the server's data, not a fault of this client).
    void AddHero(const UiMsgPartyHero& m) {
        const uint32_t agent = m.hero->agent;
        // Building the child code from the agent id makes an entry findable from the agent alone,
        // without a table. It also makes a second add of the same hero visible as an existing
        // child.
        const int32_t  code = PT_PLAYER_CHILD_HERO_FIRST + (int32_t)agent;
        if (!ALWAYS_TEXT(!FrameGetChild(frameId, code), "!FrameGetChild(ThisFrame(), childCode)"))
            return;
        unsigned slot = 0;
        // The slots in use have no gaps, so the first zero is also the number of heroes shown.
        while (slot < PT_PLAYER_HEROES && m_heroes[slot])
            ++slot;
        if (slot == PT_PLAYER_HEROES) {
            LogMsg(LOG_WARNING, "Party: hero %u of player %u refused: %u heroes shown already", agent, m_player,
                   PT_PLAYER_HEROES);
            return;
        }
        // The hero entry takes over the roster item bits of this entry's style, so its bar style
        // can be worked out from its own frame.
        const uint32_t style = (FrameTestStyles(frameId, ~0u) & ROSTER_ITEM_STYLE_MASK) | HERO_EXTRA_STYLE;
        // Hero::OnCreate reads the message through this pointer during creation. The slot is
        // written only after the frame exists, so m_heroes does not name a hero without an entry.
        const FrameId  entry = FrameCreate(frameId, style, code, PtHeroProc, (uintptr_t)&m, nullptr);
        if (!entry)
            return;
        m_heroes[slot] = agent;
        // Sent after creation, because the commander button that carries the number is made in the
        // hero's OnCreate.
        FrameSendMsg(entry, PT_HERO_MSG_SET_INDEX, (const void*)(uintptr_t)slot, nullptr);
        FrameInvalidateSize(frameId);
        FrameInvalidateLayout(frameId);
    }

    void RemoveHero(uint32_t agent) {
        unsigned slot = 0;
        while (slot < PT_PLAYER_HEROES && m_heroes[slot] != agent)
            ++slot;
        if (slot == PT_PLAYER_HEROES)
            return;  // one refused as the eighth
        // The roster is told to drop the selection before the entry is destroyed; the 0 in the
        // middle marks it as not selected.
        if (agent == m_selectedHero) {
            m_request = {MEMBER_TYPE_HERO, 0, PtUtilMakeHeroId(m_player, agent)};
            FrameNotify(frameId, PT_ENTRY_NOTIFY_SELECT, (uintptr_t)&m_request, 0);
            m_selectedHero = 0;
        }
        const FrameId entry = FrameGetChild(frameId, PT_PLAYER_CHILD_HERO_FIRST + (int32_t)agent);
        if (ALWAYS_TEXT(entry, "heroFrame"))
            FrameDestroy(entry);
        // Closes the gap so that slots stay packed and numbers stay consecutive. With agents 11,
        // 12, 13 and 12 leaving, 13 moves from slot 2 to slot 1 and its button changes from 3 to
        // 2.
        for (unsigned i = slot; i + 1 < PT_PLAYER_HEROES; ++i) {
            m_heroes[i] = m_heroes[i + 1];
            if (m_heroes[i])
                if (const FrameId moved = FrameGetChild(frameId, PT_PLAYER_CHILD_HERO_FIRST + (int32_t)m_heroes[i]))
                    FrameSendMsg(moved, PT_HERO_MSG_SET_INDEX, (const void*)(uintptr_t)i, nullptr);
        }
        // The loop stops one short of the end, so the last slot still holds its old value and has
        // to be cleared. This matters when all slots were in use.
        m_heroes[PT_PLAYER_HEROES - 1] = 0;
        FrameInvalidateSize(frameId);
        FrameInvalidateLayout(frameId);
    }

    // One routine for measuring and placing: the arithmetic is the same and place decides whether
    // rectangles are set, so the reported height can't drift from the layout. Returns the total
    // height of the row, the heroes and the selector.
    float Arrange(float width, bool place) override {
        const FrameId bar = FrameGetChild(frameId, PT_PLAYER_CHILD_BAR);
        const FrameId assist = FrameGetChild(frameId, PT_PLAYER_CHILD_ASSIST);
        const FrameId menu = FrameGetChild(frameId, PT_PLAYER_CHILD_STATUS);
        const bool    withAssist = assist && FrameIsShown(assist);
        const Vec2    m = menu && FrameIsShown(menu) ? FrameMeasureUnbounded(menu) : Vec2{0, 0};
        uint32_t      right = 0;
        if (withAssist)
            FrameSendMsg(assist, PT_ASSIST_MSG_IS_RIGHT, nullptr, &right);
        // With a width of 200, a menu 23 wide and the assist button shown, the bar gets 200 - 23 -
        // 32 = 145. Hidden parts take no room.
        const float barWidth = fmaxf(width - m.x - (withAssist ? ASSIST_WIDTH : 0), 0);
        const float row =
            fmaxf(fmaxf(bar ? FrameMeasure(bar, {barWidth, 0}).y : 0, withAssist ? ASSIST_HEIGHT : 0), m.y);
        if (place) {
            if (m.x > 0)
                FrameSetRect(menu, {0, (row - m.y) / 2}, m);
            // In the same example the bar starts at 23 with the button on the right at 168. With
            // the button on the left, the button takes 23 and the bar starts at 55. The menu stays
            // leftmost in both cases.
            const float barX = m.x + (withAssist && !right ? ASSIST_WIDTH : 0);
            if (bar)
                FrameSetRect(bar, {barX, 0}, {barWidth, row});
            if (withAssist)
                FrameSetRect(assist, {right ? width - ASSIST_WIDTH : m.x, (row - ASSIST_HEIGHT) / 2},
                             {ASSIST_WIDTH, ASSIST_HEIGHT});
        }
        float y = row;
        // Stops at the first zero, which is right only because AddHero and RemoveHero keep the
        // slots packed.
        for (unsigned i = 0; i < PT_PLAYER_HEROES && m_heroes[i]; ++i) {
            const FrameId hero = FrameGetChild(frameId, PT_PLAYER_CHILD_HERO_FIRST + (int32_t)m_heroes[i]);
            if (!ALWAYS_TEXT(hero, "heroFrame"))
                continue;
            const float h = FrameMeasure(hero, {width, 0}).y;
            if (place)
                FrameSetRect(hero, {0, y}, {width, h});
            y += h;
        }
        // The selector comes last and adds height only while shown. AddHero::UpdateShown and the
        // lock message change that, and each asks for a new layout.
        if (const FrameId add = FrameGetChild(frameId, PT_PLAYER_CHILD_ADD_HERO); add && FrameIsShown(add)) {
            const float h = FrameMeasure(add, {width, 0}).y;
            if (place)
                FrameSetRect(add, {0, y}, {width, h});
            y += h;
        }
        return y;
    }

    uint32_t          m_party = 0;
    uint32_t          m_player = 0;
    // Hero agents in display order, packed from the front with 0 for free. A hero's position here
    // is the index its entry shows.
    uint32_t          m_heroes[PT_PLAYER_HEROES] = {};
    uint32_t          m_selectedHero = 0;
    // The agent this player called, or 0. Kept when another player calls, so that the dimmed
    // button still works.
    uint32_t          m_called = 0;
    PtRosterSelection m_request = {};
};

// ---- the assist button ----

class Assist : public UiCtlBase {
public:
    static void OnClassInit() {
        // Cells of 32 by 16 in a 64 by 32 texture give the four pictures that OnDrawSkin chooses
        // from.
        if (ALWAYS_TEXT(!s_iconImageList, "!s_iconImageList"))
            s_iconImageList = FrameImageListCreateFromArt(GR_FORMAT_ARGB4444, UI_ART_TEX_OP, 18, Coord2u{32, 16}, Coord2u{64, 32},
                                                          UiArtName(PT_ASSIST_ART).c_str(), 4);
    }
    static void OnClassTerm() {
        if (s_iconImageList)
            HandleClose(s_iconImageList);
        s_iconImageList = nullptr;
    }
    void OnCreate(const FrameMsgCreate*) override {
        // The base button has to be created first, as the flash time and the text are set on it.
        BaseAnswer();
        if (!FrameIsValid(frameId))
            return;
        const float flash = ASSIST_FLASH_SECONDS;
        CtlBtnSetFlash(frameId, &flash);
        // Called once directly for the first label; from then on the subscription brings it back
        // whenever keys are bound anew.
        OnKeyRemap();
        FrameMsgSubscribe(frameId, FRAME_MSG_KEY_REMAP);
    }
    // The key of the assist action, or a stand-in when none is bound.
    void OnKeyRemap() override {
        // Starting from index 0 takes the first key bound to the action. Both a missing binding
        // and a key without a name lead to the fallback text.
        unsigned index = 0;
        uint32_t osKey = 0;
        const wchar_t* name = FrameEnumOsKeys(ASSIST_KEY_ACTION, &index, &osKey) ? ConstKeyGetKeyName(osKey) : nullptr;
        CtlBtnSetCodedText(frameId, name ? name : TextEncode(ASSIST_TEXT_NO_KEY));
    }
    // Lit and side pick the picture; under the pointer it grows by a tenth
    // of its size on each side.
    void OnDrawSkin(const void* payload) override {
        const FrameElementParam* e = (const FrameElementParam*)payload;
        // Other skin elements are not answered here and stay with the base button.
        if (!e || e->kind != FRAME_ELEMENT_BACKGROUND)
            return;
        Answer(0);  // the picture stands in for the button's face
        if (!s_iconImageList)
            return;
        FrameRectF r = e->rect;
        if (FrameIsMouseOver(frameId)) {
            // At 32 by 16 this adds 3.2 and 1.6 on each side, giving 38.4 by 19.2. Only the
            // drawing grows; the measured size and the layout stay the same.
            const float dx = (r.x1 - r.x0) * 0.1f, dy = (r.y1 - r.y0) * 0.1f;
            r = {r.x0 - dx, r.y0 - dy, r.x1 + dx, r.y1 + dy};
        }
        // Lit counts 2 and right counts 1: unlit left is 0, unlit right 1, lit left 2 and lit
        // right 3.
        if (ALWAYS_TEXT(r.x0 <= r.x1 && r.y0 <= r.y1, "MathRectIsValid(rect)"))
            FrameAddImage(frameId, r, s_iconImageList, 2 * (m_flags & FLAG_LIT) + ((m_flags & FLAG_RIGHT) ? 1 : 0),
                          e->layer, e->model);
    }
    // The picture and the key's box take the whole button.
    void OnGetInsets(void* reply) override { AnswerInsets(reply, {0, 0, 0, 0}); }
    // The button is a popup of its own: entering brings it to the front.
    void OnHover(const void*) override {
        // Entering and leaving both arrive here, so only entering activates the frame. The content
        // is discarded either way, because the picture's size depends on the pointer.
        if (FrameIsMouseOver(frameId))
            FrameActivate(frameId);
        FrameClearContent(frameId);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        // Chosen up front for the two SET messages, which share one case; the other cases do not
        // use it.
        const uint32_t bit = msgId == PT_ASSIST_MSG_SET_RIGHT ? FLAG_RIGHT : FLAG_LIT;
        switch (msgId) {
        case CTL_BTN_MSG_DRAW_LABEL: DrawKey((const CtlBtnLabel*)payload); break;
        case PT_ASSIST_MSG_IS_RIGHT:
            if (ALWAYS_TEXT(reply, "isRight"))
                *(uint32_t*)reply = (m_flags & FLAG_RIGHT) ? 1 : 0;
            break;
        case PT_ASSIST_MSG_GET_FLAGS:
            if (reply)
                *(uint32_t*)reply = m_flags;
            break;
        case PT_ASSIST_MSG_SET_RIGHT:
        case PT_ASSIST_MSG_SET_LIT: {
            const uint32_t flags = payload ? (m_flags | bit) : (m_flags & ~bit);
            // A flag that already has the requested value causes no repaint. Player::Lit sends
            // without asking, so this is a common case.
            if (flags != m_flags) {
                m_flags = flags;
                FrameClearContent(frameId);
            }
            break;
        }
        default: return 0;
        }
        *answered = true;
        return 0;
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result)
            *measure->result = {ASSIST_WIDTH, ASSIST_HEIGHT};
        Answer(0);
    }

private:
    // The key shows only on the lit picture, and only a short one fits its
    // box beside the arrow.
    void DrawKey(const CtlBtnLabel* label) {
        // An unlit button shows its arrow alone, so a key appears only beside the most recent
        // call.
        if (!label || !label->text || (label->flags & 1) || !(m_flags & FLAG_LIT))
            return;
        // One or two characters are drawn, such as F1; longer names are left out rather than cut
        // off.
        const size_t chars = StrLen(label->text);
        if (chars < 1 || chars > 2)
            return;
        const bool  right = (m_flags & FLAG_RIGHT) != 0;
        // Centres the box: (16 - 13) / 2 = 1.5, so it runs from 1.5 to 14.5. The fixed x values
        // count from the button's edge, which works because OnGetInsets answers with zeros.
        const float y0 = (ASSIST_HEIGHT - KEY_BOX_HEIGHT) / 2;
        const FrameRectF box = {right ? KEY_RIGHT_X0 : KEY_LEFT_X0, y0, right ? KEY_RIGHT_X1 : KEY_LEFT_X1,
                                y0 + KEY_BOX_HEIGHT};
        FrameAddText(frameId, label->text, label->count, box, label->alignment, FRAME_TEXT_STYLE_DEFAULT, label->format,
                     KEY_COLOR, label->params, label->models, FRAME_LAYER_TEXT);
    }

    // The picture index multiplies the masked lit bit directly, so FLAG_LIT has to remain 1.
    // PT_ASSIST_MSG_GET_FLAGS also hands these bits out as they are.
    static constexpr uint32_t FLAG_LIT = 1, FLAG_RIGHT = 2;
    static constexpr uint32_t ASSIST_KEY_ACTION = 159, ASSIST_TEXT_NO_KEY = 1, KEY_COLOR = 0xFFFFFFFF;
    static constexpr float    ASSIST_FLASH_SECONDS = 0.5f, KEY_BOX_HEIGHT = 13;
    static constexpr float    KEY_RIGHT_X0 = 12, KEY_RIGHT_X1 = 32, KEY_LEFT_X0 = 0, KEY_LEFT_X1 = 18;
    static inline HFrameImageList s_iconImageList = nullptr;
    uint32_t m_flags = 0;
};


// ---- the add-hero selector ----

// The player's heroes not in the party, by profession; choosing one adds it.
class AddHero : public UiCtlBase {
public:
    // The list is child 0, the code that the other methods look up. It is filled before the first
    // UpdateShown, so it has its items by the time it can appear.
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        if (const FrameId list = FrameCreate(id, ADD_HERO_LIST_STYLE, 0, UiCtlDropListProc, 0, nullptr)) {
            const float height = ADD_HERO_LIST_HEIGHT;
            FrameSendMsg(list, CTL_DROPLIST_MSG_SET_MAX_HEIGHT, &height, nullptr);
        }
        Fill();
        UpdateShown();
        UiMsgSubscribe<UI_MSG_HERO_ACTIVATED>(id);
        UiMsgSubscribe<UI_MSG_HERO_ADDED>(id);
        UiMsgSubscribe<UI_MSG_HERO_DATA_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_HERO_DISABLED>(id);
        UiMsgSubscribe<UI_MSG_HERO_ENABLED>(id);
        PtUtilSubscribePartyMsgs(id);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        switch (msgId) {
        case UI_MSG_HERO_ACTIVATED:
        case UI_MSG_HERO_ADDED:
        case UI_MSG_HERO_DATA_CHANGED:
            Fill();
            UpdateShown();
            break;
        case UI_MSG_HERO_DISABLED:
        // Enabling or disabling a hero changes how its item is added, but not the counts that
        // UpdateShown compares.
        case UI_MSG_HERO_ENABLED: Fill(); break;
        default:
            // Party messages change the size and not the pool, so a refill is not needed. Party 0
            // is the one whose size UpdateShown asks for.
            if (PtUtilIsPartyMsg(msgId) && payload && ((const UiMsgParty*)payload)->party == 0)
                UpdateShown();
            break;
        }
        return 0;
    }
    void OnNotify(const FrameMsgNotify* notify) override {
        if (!notify || notify->controlId != 0 || notify->notifyId != CTL_DROPLIST_NOTIFY_SELECTED)
            return;
        // The item's data is the hero id. The first item carries 0, so choosing it, or resetting
        // the selection to it, adds nothing.
        const uint32_t hero = CtlDropListGetItemData(notify->frameId, (uint32_t)notify->notifyData);
        if (hero && hero < CHAR_HEROES)
            CharCliHeroAdd(hero);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        // The list begins 20 units in, and OnMeasure subtracts the same inset so that its height
        // fits the width it gets.
        if (const FrameId list = FrameGetChild(frameId, 0); list && layout)
            FrameSetRect(list, {ADD_HERO_INSET, 0}, {fmaxf(layout->width - ADD_HERO_INSET, 0), layout->height});
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        const FrameId list = FrameGetChild(frameId, 0);
        if (measure && measure->result)
            *measure->result = {measure->width,
                                list ? FrameMeasure(list, {fmaxf(measure->width - ADD_HERO_INSET, 0), 0}).y : 0};
        Answer(0);
    }

private:
    // Rebuilds the list from nothing on each change instead of editing items. This also puts the
    // selection back on the first item after a hero has been picked.
    void Fill() {
        const FrameId list = FrameGetChild(frameId, 0);
        if (!list)
            return;
        FrameSendMsg(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
        CtlDropListAddItem(list, TextEncode(TEXT_NO_HERO), 0);
        CtlDropListSetSelection(list, 0);
        for (uint32_t prof = PROFESSION_FIRST; prof <= PROFESSION_LAST; ++prof) {
            // The cursor starts anew for each profession. Walking the whole pool once per
            // profession groups the heroes without sorting, and within a group they keep the
            // pool's order.
            unsigned cursor = 0;
            while (const CharHeroData* h = CharCliHeroPoolEnum(&cursor)) {
                // A hero that has an agent is already out with the party. The id test matches the
                // one in OnNotify, so what is listed can also be added.
                if (h->agentId || h->primaryProf != prof || !h->hero || h->hero >= CHAR_HEROES)
                    continue;
                const HeroClientData* data = ConstHeroGetClientData(h->hero);
                // The name is encoded into its own buffer and then embedded in the entry's text as
                // a coded parameter, so it has to stay alive until the second call is done.
                TArray<wchar_t> name, text;
                TextEncodeParamsToBuffer(&name, data ? data->nameText : TEXT_LITERAL, TEXT_PARAM_STR1, L"", 0);
                TextEncodeParamsToBuffer(&text, TEXT_HERO_ENTRY, TEXT_PARAM_CODED1,
                                         GmAgentProfessionText(h->primaryProf, h->secondaryProf, (int32_t)h->level),
                                         TEXT_PARAM_CODED1 + 1, name.Ptr(), 0);
                if (CharCliHeroIsDisabled(h->hero))
                    CtlDropListAddItemData(list, text.Ptr(), h->hero);
                else
                    CtlDropListAddItem(list, text.Ptr(), h->hero);
            }
        }
    }
    // Shown while the party has room and fewer than seven heroes are taken.
    void UpdateShown() {
        // Both limits must leave room. In a party of 8 on a map for 8 it is hidden even with two
        // heroes taken; with 7 heroes it is hidden however large the map's party is.
        const bool shown = PtUtilGetPartySize(0) < PtUtilGetMapPartySize() && CharCliHeroGetCount() < PT_PLAYER_HEROES;
        // The parent gives the selector room only while it is shown, so a change needs a new
        // layout there; an unchanged state costs nothing.
        if (!!FrameIsShown(frameId) != shown) {
            FrameShow(frameId, shown ? 1 : 0);
            if (const FrameId parent = FrameGetParent(frameId))
                FrameInvalidateLayout(parent);
        }
    }
};

}  // namespace

int32_t PtMemberBarProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // The second template argument is the control underneath, the one BaseAnswer reaches. Here it
    // is the agent status bar, which does the real work while MemberBar adjusts its height.
    return UiCtlInstanceProc<MemberBar, GmAgentStatusProc>(hdr, payload, reply);
}
int32_t PtHenchmanProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Henchman>(hdr, payload, reply);
}
int32_t PtHeroProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Hero>(hdr, payload, reply);
}
int32_t PtAgentCommanderBtnProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // Built on the ordinary button, which keeps the checked state and sends the notifications that
    // Hero and TeamAgent act on.
    return UiCtlInstanceProc<CommanderButton, CtlBtnProc>(hdr, payload, reply);
}
int32_t PtTeamAgentProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<TeamAgent>(hdr, payload, reply);
}
int32_t PtPlayerProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // Player has no base procedure; its measuring and layout come from UiCtlArranged through
    // Arrange.
    return UiCtlInstanceProc<Player>(hdr, payload, reply);
}
int32_t PtMarkerProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // The face sits on the drop menu's toggle, unlike MarkerIconProc, which runs the same class
    // alone.
    return UiCtlInstanceProc<Marker, UiCtlDropMenuToggleProc>(hdr, payload, reply);
}

int32_t PtAssistButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Assist, CtlBtnProc>(hdr, payload, reply);
}
int32_t PtAddHeroProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<AddHero>(hdr, payload, reply);
}
