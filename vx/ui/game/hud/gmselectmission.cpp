// The select-mission dialog, its foe panel and its list items.
#include "vx/ui/game/hud/gmselectmission.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/const/const.h"
#include "vx/const/constmission.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/game/controls/gmctlselection.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uimappreview.h"

#include <algorithm>
#include <cmath>

namespace {

// Lets the player pick a mission and a foe option, either of which may be left to chance, and
// reports both in one notification. SelectMission filters the offered missions and builds a
// scrolling list of MissionItem frames, a FoePanel and two buttons. A selection in the list is
// passed on to the panel, which shows the mission's name. On acceptance the dialog reads the
// list's selection, asks the panel for its foe value, notifies its parent and closes. The parts
// talk through frame messages alone and hold no pointers to each other.
constexpr uint32_t TEXT_ACCEPT = 31436, TEXT_CANCEL = 24, TEXT_FOE_LABEL = 837, TEXT_FOE_RANDOM = 838,
                   TEXT_FOE_RANDOM_DESCRIPTION = 839, TEXT_RANDOM_DESCRIPTION = 840, TEXT_NO_MISSION = 841;
constexpr uint32_t BUTTON_STYLE = 0x20100, FOE_STYLE = 0x100, NAME_STYLE = 0x80100;
constexpr int32_t  NAME_TEXT_STYLE = 8;
constexpr float    BUTTON_MIN_WIDTH = 100, ITEM_HEIGHT = 100, FOE_HEIGHT = 160;

// The constant row of a mission the dialog kept (below CONST_MAPS).
const MissionClientData* Row(uint32_t mission) {
    ASSERT_TEXT(mission < CONST_MAPS, "mission < MISSIONS");
    return mission && mission < CONST_MAPS ? ConstMissionGetClientData(mission) : nullptr;
}
// Mission 0 and rows without a name both fall back to TEXT_NO_MISSION, so callers always get a
// text to encode.
uint32_t NameText(uint32_t mission) {
    const MissionClientData* row = Row(mission);
    return row && row->nameText ? row->nameText : TEXT_NO_MISSION;
}

// Clears every mouse flag, so that the mouse reaches the frame behind. List items need this to
// receive clicks that land on their own children.
void Transparent(FrameId frame) { FrameSetMouseFlags(frame, 0, ~0u); }

// The view wraps the list as its page, so the list has to be asked for. The result stays 0 if
// nothing answers, and callers must test for that.
FrameId ListOf(FrameId dialog) {
    FrameId page = 0;
    FrameSendMsg(FrameGetChild(dialog, GM_SELECT_MISSION_CHILD_LIST), CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
    return page;
}

// ---- a list item -----------------------------------------------------------------

class MissionItem : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        // The creation parameter is the mission number itself, not a pointer to it. 0 makes the
        // random entry, with its own description and TEXT_NO_MISSION as its name.
        const uint32_t mission = create ? (uint32_t)create->createParam : 0;
        const FrameId  id = frameId;
        if (const FrameId highlight = FrameCreate(id, 0, GM_SELECT_MISSION_ITEM_CHILD_HIGHLIGHT, GmCtlSelectionProc, 0, nullptr)) {
            // Layer -1 puts the highlight behind the texts and the picture.
            FrameSetDepthLayer(highlight, -1);
            Transparent(highlight);
        }
        const MissionClientData* row = Row(mission);
        const uint32_t description = mission ? (row ? row->descriptionText : TEXT_NO_MISSION) : TEXT_RANDOM_DESCRIPTION;
        if (const FrameId text = FrameCreate(id, 0, GM_SELECT_MISSION_ITEM_CHILD_DESCRIPTION, CtlTextMlProc, 0, nullptr)) {
            CtlTextMlSetCodedText(text, TextEncode(description));
            Transparent(text);
        }
        if (const FrameId name = FrameCreate(id, NAME_STYLE, GM_SELECT_MISSION_ITEM_CHILD_NAME, CtlTextProc, 0, nullptr)) {
            FrameSetTextStyle(name, NAME_TEXT_STYLE);
            CtlTextSetCodedText(name, TextEncode(mission ? NameText(mission) : TEXT_NO_MISSION));
            Transparent(name);
        }
        if (const FrameId image = UiMapPreviewCreate(id, FOE_STYLE, GM_SELECT_MISSION_ITEM_CHILD_IMAGE, mission))
            Transparent(image);
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (!mouse || mouse->button != 0)
            return;
        // The id is copied because a handler of the first notification may destroy this item,
        // after which frameId must not be read.
        const FrameId id = frameId;
        // Selecting has to come before accepting: the dialog's Accept reads the mission from the
        // list's selection, not from the notification.
        FrameNotify(id, CTL_FRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
        if (mouse->doubleClick && FrameIsValid(id))
            FrameNotify(id, GM_SELECT_MISSION_ITEM_NOTIFY_ACCEPT, 0, 0);
    }
    // A null payload means that the pointer has left.
    void OnHover(const void* payload) override { Highlight(GM_SELECTION_MSG_SET_HOVERED, payload != nullptr); }
    int32_t OnControlMsg(uint32_t msgId, const void*, void*, bool*) override {
        if (msgId == CTL_FRAMELIST_ITEM_MSG_DESELECTED || msgId == CTL_FRAMELIST_ITEM_MSG_SELECTED)
            Highlight(GM_SELECTION_MSG_SET_SELECTED, msgId == CTL_FRAMELIST_ITEM_MSG_SELECTED);
        return 0;
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        // Half a line is the margin, rounded up to whole units. With a height of 100 and a line of
        // 20, the picture is 80 square at (10, 10), the name is at y 70, and the description runs
        // from 20 to 50, one line below the name. The max calls keep sizes from going negative in
        // a small frame.
        const float line = FrameGetLineHeight(frameId), half = std::ceil(line / 2);
        const float w = layout->width, h = layout->height;
        FrameSetRect(Child(GM_SELECT_MISSION_ITEM_CHILD_HIGHLIGHT), {0, 0}, {w, h});
        const float side = std::max(0.0f, h - 2 * half);
        FrameSetRect(Child(GM_SELECT_MISSION_ITEM_CHILD_IMAGE), {half, half}, {side, side});
        const float x = 2 * half + side, width = std::max(0.0f, w - x - half);
        FrameSetRect(Child(GM_SELECT_MISSION_ITEM_CHILD_NAME), {x, h - half - line}, {width, line});
        FrameSetRect(Child(GM_SELECT_MISSION_ITEM_CHILD_DESCRIPTION), {x, line},
                     {width, std::max(0.0f, h - half - 3 * line)});
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        // The height is fixed while the width is whatever the list offers.
        if (measure && measure->result)
            *measure->result = {measure->width, ITEM_HEIGHT};
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    void Highlight(uint32_t msg, bool on) {
        if (const FrameId highlight = Child(GM_SELECT_MISSION_ITEM_CHILD_HIGHLIGHT))
            FrameSendMsg(highlight, msg, (const void*)(uintptr_t)on, nullptr);
    }
};

// ---- the foe panel -----------------------------------------------------------------

class FoePanel : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const GmSelectMissionCreate* param = create ? (const GmSelectMissionCreate*)create->createParam : nullptr;
        // Without options the panel stays empty: no children are made, and GET_VALUE leaves the
        // caller's variable as it was.
        if (!ALWAYS_TEXT(param && param->foes && param->foeCount, "createParam.Count()"))
            return;
        for (uint32_t i = 0; i < param->foeCount; ++i)
            m_foes.Add(param->foes[i]);
        const FrameId id = frameId;
        if (const FrameId list = FrameCreate(id, FOE_STYLE, GM_SELECT_MISSION_FOE_CHILD_LIST, UiCtlDropListProc, 0, nullptr)) {
            // Each item's value is its entry number. Three options give values 0 to 3, where 0 is
            // random and 3 is m_foes[2].
            CtlDropListAddItem(list, TextEncode(TEXT_FOE_RANDOM), 0);
            for (unsigned i = 0; i < m_foes.Count(); ++i)
                CtlDropListAddItem(list, TextEncode(m_foes[i].nameText), i + 1);
            CtlDropListSetSelection(list, 0);
        }
        FrameCreate(id, 0, GM_SELECT_MISSION_FOE_CHILD_DESCRIPTION, CtlTextMlProc, 0, nullptr);
        if (const FrameId label = FrameCreate(id, 0, GM_SELECT_MISSION_FOE_CHILD_LABEL, CtlTextProc, 0, nullptr))
            CtlTextSetCodedText(label, TextEncode(TEXT_FOE_LABEL));
        if (const FrameId mission = FrameCreate(id, NAME_STYLE, GM_SELECT_MISSION_FOE_CHILD_MISSION, CtlTextProc, 0, nullptr)) {
            FrameSetTextStyle(mission, NAME_TEXT_STYLE);
            CtlTextSetCodedText(mission, TextEncode(TEXT_NO_MISSION));
        }
        // Has to follow the creation of the description child, because Describe returns without
        // effect when that child is missing.
        Describe(0);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (n && n->controlId == GM_SELECT_MISSION_FOE_CHILD_LIST && n->notifyId == CTL_DROPLIST_NOTIFY_SELECTED)
            Describe((uint32_t)n->notifyData);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (msgId == GM_SELECT_MISSION_FOE_MSG_GET_VALUE) {
            ASSERT_TEXT(reply, "selectedOptionValue");
            *answered = true;
            // Chosen divides by the number of options, so it must not be called on an empty list.
            // While entry 0 is selected each request draws again, so asking twice can give two
            // different foes.
            if (reply && m_foes.Count())
                *(uint32_t*)reply = Chosen();
        } else if (msgId == GM_SELECT_MISSION_FOE_MSG_SHOW_MISSION) {
            // The number travels in the payload pointer itself. It is the code of the selected
            // list item, so it may be no mission at all; checking the range here keeps NameText
            // from tripping the assert in Row.
            const uint32_t mission = (uint32_t)(uintptr_t)payload;
            if (const FrameId text = FrameGetChild(frameId, GM_SELECT_MISSION_FOE_CHILD_MISSION))
                CtlTextSetCodedText(text, TextEncode(mission < CONST_MAPS ? NameText(mission) : TEXT_NO_MISSION));
        }
        return 0;
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        // Rows are placed from the top down, half a line apart, and the drop list is half a line
        // taller than the others. With a height of 160 and a line of 20, the label is at y 130,
        // the list at 90 and the mission name at 60. The description takes what is left, from 10
        // to 50.
        const float line = FrameGetLineHeight(frameId), half = line / 2, w = std::max(0.0f, layout->width - line);
        float y = layout->height - half;
        for (int32_t code : {GM_SELECT_MISSION_FOE_CHILD_LABEL, GM_SELECT_MISSION_FOE_CHILD_LIST,
                             GM_SELECT_MISSION_FOE_CHILD_MISSION}) {
            y -= line + (code == GM_SELECT_MISSION_FOE_CHILD_LIST ? half : 0);
            FrameSetRect(FrameGetChild(frameId, code), {half, y}, {w, line + (code == GM_SELECT_MISSION_FOE_CHILD_LIST ? half : 0)});
            y -= half;
        }
        FrameSetRect(FrameGetChild(frameId, GM_SELECT_MISSION_FOE_CHILD_DESCRIPTION), {half, half},
                     {w, std::max(0.0f, y - half)});
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result)
            *measure->result = {measure->width, FOE_HEIGHT};
    }

private:
    // Entry 0 picks one of the options at random, entry k option k - 1.
    uint32_t Chosen() const {
        const FrameId list = FrameGetChild(frameId, GM_SELECT_MISSION_FOE_CHILD_LIST);
        const int32_t entry = list ? CtlDropListGetSelection(list) : 0;
        const uint32_t index = entry <= 0 ? RandomGet() % m_foes.Count() : (uint32_t)entry - 1;
        ASSERT_TEXT(index < m_foes.Count(), "foeOptionIndex < m_foeOptions.Count()");
        return m_foes[std::min(index, m_foes.Count() - 1)].value;
    }
    // Entry 0 and entries past the end show the random description; entry 2 shows that of
    // m_foes[1].
    void Describe(uint32_t entry) {
        const FrameId text = FrameGetChild(frameId, GM_SELECT_MISSION_FOE_CHILD_DESCRIPTION);
        if (!text)
            return;
        const uint32_t id = entry && entry <= m_foes.Count() ? m_foes[entry - 1].descriptionText : TEXT_FOE_RANDOM_DESCRIPTION;
        CtlTextMlSetCodedText(text, TextEncode(id));
    }

    TArray<GmSelectMissionFoe> m_foes{21};
};

// ---- the dialog -------------------------------------------------------------------

class SelectMission : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const GmSelectMissionCreate* param = create ? (const GmSelectMissionCreate*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(param, "msg.createParam") || !ALWAYS_TEXT(param->missions, "createParam.list"))
            return;
        for (uint32_t i = 0; i < param->missionCount; ++i) {
            // Filtering here lets Row's assert hold for the items and keeps 0 free for the random
            // entry. A mission listed twice stays twice, and so is drawn twice as often.
            if (param->missions[i] && param->missions[i] < CONST_MAPS)
                m_missions.Add(param->missions[i]);
            else
                LogMsg(LOG_FAILURE, "Select mission: mission %u is not a mission; left out", param->missions[i]);
        }
        // Returning before any child exists leaves no accept button to press, so Accept can't
        // reach its division by an empty list.
        if (!ALWAYS_TEXT(m_missions.Count(), "m_missionList.Count()") || !ALWAYS_TEXT(param->foeCount, "createParam.Count()"))
            return;
        const FrameId id = frameId;
        if (const FrameId accept = FrameCreate(id, BUTTON_STYLE, GM_SELECT_MISSION_CHILD_ACCEPT, UiCtlBtnProc, 0, nullptr))
            CtlBtnSetCodedText(accept, TextEncode(TEXT_ACCEPT));
        if (const FrameId cancel = FrameCreate(id, BUTTON_STYLE, GM_SELECT_MISSION_CHILD_CANCEL, UiCtlBtnProc, 0, nullptr))
            CtlBtnSetCodedText(cancel, TextEncode(TEXT_CANCEL));
        // The view receives the address of this local, which therefore has to outlive the
        // FrameCreate call below.
        const CtlViewPageRecord page = {CTL_FRAMELIST_STYLE_SELECT_FIRST, CtlFrameListSelectProc, 0};
        if (const FrameId view = FrameCreate(id, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, GM_SELECT_MISSION_CHILD_LIST, UiCtlViewProc,
                                             (uintptr_t)&page, nullptr))
            FrameAddClass(view, UiPanelProc, 0);
        // The panel gets the same creation record and reads just the foe options from it. It is
        // created before the list is filled, so that a selection made while items are added
        // already finds it.
        FrameCreate(id, FOE_STYLE, GM_SELECT_MISSION_CHILD_FOE, GmSelectMissionFoeProc, (uintptr_t)param, nullptr);
        if (const FrameId list = ListOf(id)) {
            // The random entry goes in first, which puts it at the top of the list. The other
            // items use the mission number both as their code and as their creation parameter, so
            // a selected code can be used directly as a mission.
            CtlFrameListAddItem(list, 0, GM_SELECT_MISSION_RANDOM, GmSelectMissionItemProc, 0);
            for (unsigned i = 0; i < m_missions.Count(); ++i)
                CtlFrameListAddItem(list, 0, (int32_t)m_missions[i], GmSelectMissionItemProc, m_missions[i]);
        }
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        switch (n->controlId) {
        case GM_SELECT_MISSION_CHILD_ACCEPT:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Accept();
            break;
        case GM_SELECT_MISSION_CHILD_CANCEL:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameDestroy(frameId);
            break;
        case GM_SELECT_MISSION_CHILD_LIST:
            // The selected item's code is handed on by value as the payload, and the panel casts
            // it back.
            if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED)
                FrameSendMsg(FrameGetChild(frameId, GM_SELECT_MISSION_CHILD_FOE), GM_SELECT_MISSION_FOE_MSG_SHOW_MISSION,
                             (const void*)n->notifyData, nullptr);
            else if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n->notifyData &&
                     ((const FrameMsgNotify*)n->notifyData)->notifyId == GM_SELECT_MISSION_ITEM_NOTIFY_ACCEPT)
                FrameSendMsg(FrameGetChild(frameId, GM_SELECT_MISSION_CHILD_ACCEPT), CTL_BTN_MSG_CLICK, nullptr, nullptr);
            break;
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        // Both buttons are missing when OnCreate gave up early, and then there is nothing to
        // place.
        const FrameId accept = FrameGetChild(frameId, GM_SELECT_MISSION_CHILD_ACCEPT);
        const FrameId cancel = FrameGetChild(frameId, GM_SELECT_MISSION_CHILD_CANCEL);
        if (!accept || !cancel)
            return;
        const Vec2 a = FrameMeasure(accept, {0, 0}), c = FrameMeasure(cancel, {0, 0});
        // Both buttons take the larger size and meet at the middle of the bottom edge. In a 600 by
        // 500 dialog with buttons measuring 80 and 120 wide and 24 high, accept starts at x 180
        // and cancel at 300. The foe panel then covers y 24 to 184, and the list gets the
        // remaining 316.
        const float bw = std::max({BUTTON_MIN_WIDTH, a.x, c.x}), bh = std::max(a.y, c.y);
        const float mid = layout->width / 2;
        FrameSetRect(accept, {mid - bw, 0}, {bw, bh});
        FrameSetRect(cancel, {mid, 0}, {bw, bh});
        const FrameId foe = FrameGetChild(frameId, GM_SELECT_MISSION_CHILD_FOE);
        const float foeHeight = foe ? FrameMeasure(foe, {layout->width, 0}).y : 0;
        FrameSetRect(foe, {0, bh}, {layout->width, foeHeight});
        FrameSetRect(FrameGetChild(frameId, GM_SELECT_MISSION_CHILD_LIST), {0, bh + foeHeight},
                     {layout->width, std::max(0.0f, layout->height - bh - foeHeight)});
    }

private:
    // Everything that needs the children, the selection and the foe value, is read before the
    // parent is notified, because the dialog may not survive that call.
    void Accept() {
        int32_t code = 0;
        const FrameId list = ListOf(frameId);
        const bool haveSelection = list && CtlFrameListGetSelection(list, &code);
        if (!ALWAYS_TEXT(haveSelection, "haveSelection"))
            return;
        uint32_t mission = (uint32_t)code;
        // The draw is made from the filtered list, so the parent receives a real mission number
        // and not the random code.
        if (code == GM_SELECT_MISSION_RANDOM)
            mission = m_missions[RandomGet() % m_missions.Count()];
        // Stays 0 if the panel is missing or has no options to answer with.
        uint32_t foe = 0;
        FrameSendMsg(FrameGetChild(frameId, GM_SELECT_MISSION_CHILD_FOE), GM_SELECT_MISSION_FOE_MSG_GET_VALUE, nullptr, &foe);
        // A local copy of the id, since the notification may destroy this object and its members
        // with it.
        const FrameId id = frameId;
        FrameNotify(id, GM_SELECT_MISSION_NOTIFY_CHOSEN, mission, foe);
        // The game view may have closed the dialog already.
        if (FrameIsValid(id))
            FrameDestroy(id);
    }

    // Holds only numbers from 1 to CONST_MAPS - 1, in the order offered.
    TArray<uint32_t> m_missions;
};

}  // namespace

int32_t SelectMissionProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<SelectMission>(hdr, payload, reply);
}

// This and the item's procedure stand outside the unnamed namespace because the dialog above
// already uses them through their declarations, ahead of these definitions.
int32_t GmSelectMissionFoeProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<FoePanel>(hdr, payload, reply);
}

int32_t GmSelectMissionItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<MissionItem>(hdr, payload, reply);
}
