/*
 * Implements two controls, an entry that shows one skill as an icon or a row, and a group that
 * stacks an optional header over a sorted, selectable list of entries. Agent and view mode come
 * down by message from the group's owner through the group to its entries. Presses, drag questions
 * and selections go up as notifications, which the group translates into its own codes. An entry
 * makes its children when it is first placed in sight, and its decoded name triggers a new sort.
 * Calls out to other frames may destroy the caller, so frame ids are kept in locals and tested
 * before members are used again.
 */
#include "vx/ui/game/controls/gmctlsklistgroup.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/const/const.h"
#include "vx/const/constskill.h"
#include "vx/ui/controls/uictlgroupheader.h"
#include "vx/ui/game/controls/gmctlselection.h"
#include "vx/ui/game/controls/gmctlskcard.h"
#include "vx/ui/game/controls/gmctlskimage.h"
#include "vx/ui/game/controls/gmctlsklistsort.h"
#include "vx/ui/game/controls/gmctlskstat.h"
#include "vx/ui/game/gmskhelpers.h"
#include "vx/ui/game/gmtipskill.h"
#include "vx/ui/uictlbase.h"

#include <math.h>

namespace {

// The group passes this style bit on to the entries it makes, and there it stops a selected entry
// from taking the focus mark.
constexpr uint32_t COMPACT = 0x1000;
constexpr uint32_t HEADER_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_MEASURE;
constexpr uint32_t ENTRIES_STYLE = HEADER_STYLE | CTL_FRAMELIST_STYLE_SELECT_NEXT;
static_assert(ENTRIES_STYLE == 0x8300, "the group's entry list");
constexpr uint32_t STACK_FLAGS = FRAME_MARGINS_CONSUME_V | FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_H;
constexpr uint32_t FILL_FLAGS = FRAME_MARGINS_FILL_H | FRAME_MARGINS_FILL_V;
constexpr uint32_t GRID_FLAGS = FRAME_MARGINS_CONSUME_H | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;
static_assert(STACK_FLAGS == 0x130 && FILL_FLAGS == 96 && GRID_FLAGS == 148, "the group's placements");
constexpr uint32_t SIZE_INPUT = FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT;
constexpr uint32_t SKILL_FLAG_SPECIAL = 0x2000000;
constexpr uint32_t TEXT_LABEL_A = 903, TEXT_LABEL_B = 904;
constexpr uint32_t NAME_STYLE = 0x80100, LABEL_STYLE = 0x88100;
constexpr int32_t  LABEL_TEXT_STYLE = 2;
constexpr int32_t  SELECTION_DEPTH = -1;
constexpr float    ROW_IMAGE_GAP = 2, LABEL_DROP = 8;
constexpr float    NAME_LEFT = 3, NAME_RIGHT = 5, NAME_TOP = 8;
constexpr uint32_t ROW_IMAGE_FLAGS = FRAME_MARGINS_CONSUME_H | FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER;
constexpr uint32_t ROW_RIGHT_FLAGS = FRAME_MARGINS_CONSUME_H | FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT;
constexpr uint32_t ROW_STAT_FLAGS = FRAME_MARGINS_CONSUME_H | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER;
static_assert(ROW_IMAGE_FLAGS == 134 && ROW_RIGHT_FLAGS == 152 && ROW_STAT_FLAGS == 138, "the row's placements");
constexpr uint32_t ICON_INSET_EDGES = FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_TOP;

uint32_t Word(const void* payload) { return (uint32_t)(uintptr_t)payload; }
const void* Payload(uint32_t value) { return (const void*)(uintptr_t)value; }
// The copy number sits above the skill id, so several copies of a skill can be children of one
// list. With a shift of 16, copy 2 of skill 5 has the code 0x20005.
int32_t ItemCode(uint32_t copy, uint32_t skill) { return (int32_t)(copy << GM_CTL_SKILL_COPY_SHIFT | skill); }

// The pointer leads into the entry's own buffer and is good only until that entry decodes its name
// again.
const wchar_t* NameOf(FrameId entry) {
    const wchar_t* name = nullptr;
    FrameSendMsg(entry, GM_CTL_SKILL_ENTRY_MSG_GET_NAME, nullptr, &name);
    return name ? name : L"";
}

// Entries by their decoded names; equal names keep their order.  Both names
// are the entries' own (the handler runs no message that could change them).
int EntryAfter(FrameId a, FrameId b) { return GmCtlSkillListCompareNames(NameOf(a), NameOf(b)) > 0; }

// ---- Entry --------------------------------------------------------------------------

class SkillEntry : public UiCtlBase {
public:
    // The record is copied because later messages still need it. A refused record leaves m_entry
    // at zeros, and skill 0 then keeps the name from being decoded and presses from doing
    // anything.
    void OnCreate(const FrameMsgCreate* create) override {
        const GmCtlSkillListEntry* e = create ? (const GmCtlSkillListEntry*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(e, "msg.createParam") || !ALWAYS_TEXT(GmCtlSkillListIsSkill(e->skill), "m_skillId"))
            return;
        m_entry = *e;
        FrameMsgSubscribe(frameId, FRAME_MSG_FONT_SET);
        DecodeName();
        SetTip();
    }
    void OnFontSet(const FrameMsgFontSet*) override { DecodeName(); }
    void OnDecodedText(const FrameMsgTextDecoded* text) override {
        // DecodeName asks with key 0, so a text with another key is not the name.
        if (!text || text->key)
            return;
        m_name.Clear();
        for (const wchar_t* c = text->text ? text->text : L""; *c; ++c)
            m_name.Add(*c);
        // The terminator is stored too, so after a decode the count is nonzero even for an empty
        // name.
        m_name.Add(0);
        ShowName();
        // Comes last because the group answers by sorting this entry again, and the comparison
        // reads m_name.
        FrameNotify(frameId, GM_CTL_SKILL_ENTRY_NOTIFY_NAMED, 0, 0);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        *answered = true;
        switch (msgId) {
        // Deselecting clears the mark in the compact style as well, though selecting does not set
        // it there.
        case CTL_FRAMELIST_ITEM_MSG_DESELECTED: Focus(false); break;
        case CTL_FRAMELIST_ITEM_MSG_SELECTED:
            if (!(Styles() & COMPACT))
                Focus(true);
            break;
        case GM_CTL_SKILL_ENTRY_MSG_GET_NAME:
            // Until its name is decoded an entry sorts as an empty string.
            if (ALWAYS_TEXT(reply, "reply"))
                *(const wchar_t**)reply = m_name.Count() ? m_name.Ptr() : L"";
            break;
        case GM_CTL_SKILL_ENTRY_MSG_GET:
            if (ALWAYS_TEXT(reply, "reply"))
                *(GmCtlSkillListEntry*)reply = m_entry;
            break;
        case GM_CTL_SKILL_ENTRY_MSG_SET_AGENT:
            // The tip record carries the agent, so a new agent needs a new tip; the same agent
            // again costs nothing.
            if (Word(payload) != m_agent) {
                m_agent = Word(payload);
                SetTip();
            }
            break;
        case GM_CTL_SKILL_ENTRY_MSG_SET_VIEW_MODE: SetViewMode(Word(payload)); break;
        default: *answered = false;
        }
        return 0;
    }
    // A non-null payload means the mouse is over the entry. Icons show it as a glow on the image
    // and rows on the selection child; an undressed entry has neither child and shows nothing.
    void OnHover(const void* payload) override {
        const bool over = payload != nullptr;
        if (over && m_viewMode == 2)
            PlaceTip();
        if (m_viewMode < 2) {
            if (const FrameId image = Child(GM_CTL_SKILL_ENTRY_CHILD_IMAGE))
                FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SHOW_GLOW, Payload(over), nullptr);
        } else if (const FrameId selection = Child(GM_CTL_SKILL_ENTRY_CHILD_SELECTION)) {
            FrameSendMsg(selection, GM_SELECTION_MSG_SET_HOVERED, Payload(over), nullptr);
        }
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (mouse && mouse->button == 0 && m_entry.skill)
            Press();
    }
    // Entries out of sight have no children: a list of thousands of skills
    // makes only the few dozen a player can see, and the rest as they
    // scroll in.
    void OnMoved(const FrameMsgResized*) override {
        // Once the entry is dressed a move costs no more than this test. New children have no
        // place yet, hence the layout request.
        if (NeedsDress()) {
            Dress();
            if (FrameIsValid(frameId))
                FrameInvalidateLayout(frameId);
        }
    }
    void OnLayout(const FrameMsgLayout* l) override {
        // Dressing comes first so that the children it makes are placed in this same pass.
        if (NeedsDress())
            Dress();
        if (!FrameIsValid(frameId))
            return;
        if (l && m_viewMode < 2)
            LayoutIcon(l);
        else if (l && m_viewMode == 2)
            LayoutRow(l);
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        // Icons have a fixed square size, while a row takes the width it is offered, with a
        // negative width read as 0. Without a view mode the entry measures nothing, which the grid
        // functions below have to cope with.
        if (m && m->result)
            *m->result = m_viewMode == 0   ? Vec2{GM_CTL_SKILL_ENTRY_LARGE, GM_CTL_SKILL_ENTRY_LARGE}
                         : m_viewMode == 1 ? Vec2{GM_CTL_SKILL_ENTRY_SMALL, GM_CTL_SKILL_ENTRY_SMALL}
                         : m_viewMode == 2 ? Vec2{fmaxf(m->width, 0), GM_CTL_SKILL_ENTRY_ROW}
                                           : Vec2{0, 0};
        Answer(0);
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }

    void DecodeName() {
        if (m_entry.skill)
            FrameDecodeText(frameId, TextEncode(ConstSkillGet(m_entry.skill)->nameText), 0);
    }
    // With an agent set the tip is asked for with that agent's power, otherwise with none. Rows
    // are left out of the placement here because theirs is worked out on hover.
    void SetTip() {
        const TipSkillMsgCreate tip = {m_entry.skill, 0,
                                       m_agent ? TipSkillMsgCreate::POWER_AGENT : TipSkillMsgCreate::POWER_NONE, m_agent, 0};
        GmTipSkillSet(frameId, 0, tip);
        if (m_viewMode != 2)
            PlaceTip();
    }
    // Rows open their tip towards the screen's wider side, judged when the
    // mouse arrives (where the row is then; asking at creation would lay
    // out the whole list once an entry).
    void PlaceTip() {
        if (m_viewMode != 2) {
            FrameSetTipPlacement(frameId, 12, 3, Vec2{0, 0});
            return;
        }
        // On a screen 1000 wide a row centred at 400 counts as left, and one centred at exactly
        // 500 counts as right.
        const bool left = Centre().x < FrameGetScreenSize().x / 2;
        FrameSetTipPlacement(frameId, left ? 3 : 5, left ? 12 : 10, Vec2{0, 0});
    }
    // The middle of the frame's own size, mapped out of its local space so that it can be compared
    // with the screen width.
    Vec2 Centre() const {
        Vec2 size = {0, 0};
        FrameGetLayoutInfo(frameId, nullptr, &size, nullptr, nullptr);
        return FrameMapPoint(frameId, Vec2{size.x / 2, size.y / 2}, 0);
    }
    // True when the label gets a frame of its own in place of the stat icons. An entry that has a
    // label flag but is not desaturated shows the label inside its name instead, see ShowName.
    bool HasLabel() const {
        return (m_entry.flags & GM_CTL_SKILL_ENTRY_FLAG_DESATURATED) &&
               (m_entry.flags & (GM_CTL_SKILL_ENTRY_FLAG_LABEL_A | GM_CTL_SKILL_ENTRY_FLAG_LABEL_B));
    }
    // Label A wins when both flags are set; 0 means no label.
    uint32_t LabelText() const {
        return (m_entry.flags & GM_CTL_SKILL_ENTRY_FLAG_LABEL_A)   ? TEXT_LABEL_A
               : (m_entry.flags & GM_CTL_SKILL_ENTRY_FLAG_LABEL_B) ? TEXT_LABEL_B
                                                                   : 0;
    }
    void Focus(bool on) {
        // Remembered even when there is no child to show it, so that Dress can apply it once the
        // children exist.
        m_focused = on;
        if (m_viewMode < 2) {
            if (const FrameId image = Child(GM_CTL_SKILL_ENTRY_CHILD_IMAGE))
                FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SHOW_BORDER2, Payload(on), nullptr);
        } else if (const FrameId selection = Child(GM_CTL_SKILL_ENTRY_CHILD_SELECTION)) {
            FrameSendMsg(selection, GM_SELECTION_MSG_SET_SELECTED, Payload(on), nullptr);
        }
    }
    // Serves both the entry's own image and the one carried in a drag, so the two look alike.
    // Whether the map allows the skill is asked at this moment and not followed afterwards.
    void DressImage(FrameId image) const {
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SHOW_WASH, Payload(!GmSkillIsAllowedOnMap(m_entry.skill)), nullptr);
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED,
                     Payload(m_entry.flags & GM_CTL_SKILL_ENTRY_FLAG_DESATURATED), nullptr);
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, Payload(m_entry.skill), nullptr);
    }
    // A mode past the last is asserted and then ignored, and the current mode again does nothing.
    // Otherwise the old mode's children go and the entry counts as undressed until it is next
    // placed in sight.
    void SetViewMode(uint32_t mode) {
        ASSERT_TEXT(mode <= GM_CTL_SKILL_VIEW_NONE, "viewMode <= SKILL_LIST_VIEW_MODES");
        if (mode > GM_CTL_SKILL_VIEW_NONE || mode == m_viewMode)
            return;
        m_viewMode = mode;
        m_dressed = false;
        const FrameId id = frameId;
        // Walks every code from the selection to the label, so a new child of the entry must have
        // its code inside this range to be removed on a mode change.
        for (int32_t code = GM_CTL_SKILL_ENTRY_CHILD_SELECTION; code <= GM_CTL_SKILL_ENTRY_CHILD_LABEL; ++code)
            if (const FrameId child = Child(code))
                FrameDestroy(child);
        if (mode == GM_CTL_SKILL_VIEW_NONE || !FrameIsValid(id))
            return;
        // Icons have one fixed tip placement, so it can be set now; rows wait for the mouse.
        if (mode != 2)
            PlaceTip();
        // Dressed at the next placement, if it is in sight.
        if (FrameIsValid(id))
            FrameInvalidateLayout(id);
    }
    // Asked while being placed, when the clip test is current.
    bool NeedsDress() const {
        return !m_dressed && m_viewMode != GM_CTL_SKILL_VIEW_NONE && !FrameIsClippedOut(frameId);
    }
    // The children of the view mode: the selection (rows), the image, and
    // the row's name with its label or cost icons.
    void Dress() {
        const FrameId id = frameId;
        const uint32_t mode = m_viewMode;
        // Set before any child is made, so a layout or move that arrives meanwhile does not dress
        // the entry a second time.
        m_dressed = true;
        if (mode == 2)
            if (const FrameId selection = FrameCreate(id, 0, GM_CTL_SKILL_ENTRY_CHILD_SELECTION, GmCtlSelectionProc, 0, nullptr))
                FrameSetDepthLayer(selection, SELECTION_DEPTH);
        if (FrameIsValid(id))
            if (const FrameId image = FrameCreate(id, 0, GM_CTL_SKILL_ENTRY_CHILD_IMAGE, GmCtlSkillImageProc, 0, nullptr)) {
                FrameSetMouseFlags(image, 0, ~0u);
                DressImage(image);
            }
        if (mode == 2 && FrameIsValid(id))
            CreateRow();
        // An entry may have been selected while out of sight or before a mode change, when it had
        // no child to carry the mark.
        if (m_focused && FrameIsValid(id))
            Focus(true);
    }
    // Builds the row's text and either its label or its stat icons, never both. The skill's
    // constants decide the name's colour and which icons exist.
    void CreateRow() {
        const FrameId id = frameId;
        const SkillData& row = *ConstSkillGet(m_entry.skill);
        if (const FrameId name = FrameCreate(id, NAME_STYLE, GM_CTL_SKILL_ENTRY_CHILD_NAME, CtlTextProc, 0, nullptr)) {
            FrameSetTextStyle(name, 0);
            // A skill with both flags takes the special colour, as this test comes first.
            if (row.flags & SKILL_FLAG_SPECIAL)
                CtlTextSetColor(name, GM_CTL_SKILL_ENTRY_NAME_COLOR_SPECIAL);
            else if (row.flags & SKILLFLAG_ELITE)
                CtlTextSetColor(name, GM_CTL_SKILL_ENTRY_NAME_COLOR_ELITE);
        }
        if (HasLabel()) {
            if (FrameIsValid(id))
                if (const FrameId label = FrameCreate(id, LABEL_STYLE, GM_CTL_SKILL_ENTRY_CHILD_LABEL, CtlTextProc,
                                                      (uintptr_t)TextEncode(LabelText()), nullptr))
                    FrameSetTextStyle(label, LABEL_TEXT_STYLE);
        } else {
            const GmCtlSkillStats stats = GmCtlSkillStatsOf(row);
            const struct {
                int32_t  code;
                uint32_t type;
            } icons[] = {{GM_CTL_SKILL_ENTRY_CHILD_COST, stats.cost},
                         {GM_CTL_SKILL_ENTRY_CHILD_ACTIVATION, stats.activation},
                         {GM_CTL_SKILL_ENTRY_CHILD_RECHARGE, stats.recharge},
                         {GM_CTL_SKILL_ENTRY_CHILD_UPKEEP, stats.upkeep}};
            for (const auto& icon : icons) {
                // The record lives for one pass of the loop, so a stat control must take what it
                // needs from it while being created.
                const GmCtlSkillStatCreate record = {m_entry.skill, icon.type};
                // A type at or past the limit stands for a stat the skill lacks; no frame is made,
                // and LayoutRow deals with the gap.
                if (icon.type < GM_CTL_SKILL_STAT_TYPES && FrameIsValid(id))
                    FrameCreate(id, 0, icon.code, GmCtlSkillStatProc, (uintptr_t)&record, nullptr);
            }
        }
        // The name may have been decoded long before this frame existed, so it is filled in here
        // as well as in OnDecodedText.
        ShowName();
    }
    void ShowName() {
        const FrameId name = Child(GM_CTL_SKILL_ENTRY_CHILD_NAME);
        // Icons and undressed entries have no name frame; the text stays in m_name until a row is
        // made.
        if (!name)
            return;
        const wchar_t* text = m_name.Count() ? m_name.Ptr() : L"";
        const uint32_t label = LabelText();
        // A desaturated entry shows its label in a separate frame, so joining it to the name here
        // would show it twice.
        if (label && !(m_entry.flags & GM_CTL_SKILL_ENTRY_FLAG_DESATURATED))
            CtlTextSetCodedText(name, TextEncodeParams(GM_CTL_SKILL_ENTRY_TEXT_LABELLED, TEXT_PARAM_STR1, text,
                                                       TEXT_PARAM_CODED1 + 1, TextEncode(label), 0));
        else
            CtlTextSetText(name, text);
    }
    void LayoutIcon(const FrameMsgLayout* l) {
        // Two units come off each edge, so an entry of 50 by 50 gives its image 46 by 46.
        FrameRectF m = {0, 0, l->width, l->height};
        FrameMarginsInset(2, ICON_INSET_EDGES, &m);
        if (const FrameId image = Child(GM_CTL_SKILL_ENTRY_CHILD_IMAGE))
            FrameMarginsPlace(image, FILL_FLAGS, &m, nullptr);
    }
    // Works inwards on one rectangle: the selection covers it first, the image takes the left end,
    // the label or stats take the right end, and the name gets what remains. The order of the
    // calls is therefore the order of the row.
    void LayoutRow(const FrameMsgLayout* l) {
        FrameRectF m = {0, 0, l->width, l->height};
        FrameMarginsInset(1, FRAME_MARGINS_BOTTOM, &m);
        if (const FrameId selection = Child(GM_CTL_SKILL_ENTRY_CHILD_SELECTION))
            FrameMarginsPlace(selection, FILL_FLAGS, &m, nullptr);
        FrameMarginsInset(1, FRAME_MARGINS_LEFT, &m);
        if (const FrameId image = Child(GM_CTL_SKILL_ENTRY_CHILD_IMAGE)) {
            // In a row 30 high the bottom inset leaves 29 and the gap leaves an image side of 27.
            // The lower bound keeps a very flat row from asking for a negative size.
            const float side = fmaxf(m.y1 - m.y0 - ROW_IMAGE_GAP, 0);
            FrameMarginsParams p = {};
            p.inputMask = SIZE_INPUT, p.width = side, p.height = side;
            FrameMarginsPlace(image, ROW_IMAGE_FLAGS, &m, &p);
        }
        FrameMarginsInset(ROW_IMAGE_GAP, FRAME_MARGINS_RIGHT, &m);
        if (const FrameId label = Child(GM_CTL_SKILL_ENTRY_CHILD_LABEL)) {
            // The drop applies to a copy, so it moves the label down without lowering the name.
            // Only the copy's right edge is taken back, which keeps the name clear of the label.
            FrameRectF lm = m;
            FrameMarginsInset(LABEL_DROP, FRAME_MARGINS_TOP, &lm);
            FrameMarginsPlace(label, ROW_RIGHT_FLAGS, &lm, nullptr);
            m.x1 = lm.x1;
        } else {
            // An absent cost or time still takes its place, so rows line up.
            for (int32_t code : {GM_CTL_SKILL_ENTRY_CHILD_RECHARGE, GM_CTL_SKILL_ENTRY_CHILD_ACTIVATION,
                                 GM_CTL_SKILL_ENTRY_CHILD_COST, GM_CTL_SKILL_ENTRY_CHILD_UPKEEP}) {
                const FrameId stat = Child(code);
                if (!stat) {
                    // Upkeep is placed last and so stands leftmost. Without it the name gains room
                    // and no other column shifts.
                    if (code != GM_CTL_SKILL_ENTRY_CHILD_UPKEEP)
                        FrameMarginsInset(GM_CTL_SKILL_ENTRY_STAT_WIDTH, FRAME_MARGINS_RIGHT, &m);
                    continue;
                }
                FrameMarginsParams p = {};
                // The width is a lower bound here, so a stat that needs more may take more.
                p.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN, p.width = GM_CTL_SKILL_ENTRY_STAT_WIDTH;
                FrameMarginsPlace(stat, ROW_STAT_FLAGS, &m, &p);
            }
        }
        FrameMarginsInset(NAME_LEFT, FRAME_MARGINS_LEFT, &m);
        FrameMarginsInset(NAME_RIGHT, FRAME_MARGINS_RIGHT, &m);
        FrameMarginsInset(NAME_TOP, FRAME_MARGINS_TOP, &m);
        if (const FrameId name = Child(GM_CTL_SKILL_ENTRY_CHILD_NAME))
            FrameMarginsPlace(name, GRID_FLAGS, &m, nullptr);
    }
    // The owner decides whether the skill may leave the list, and how large
    // it is carried; any answer may destroy the entry.
    void Press() {
        const FrameId id = frameId;
        // The press is announced before the drag is considered. Each answer below is written by
        // the owner through the pointer into a local of this call, and after each one the frame is
        // tested before a member is read.
        FrameNotify(id, GM_CTL_SKILL_ENTRY_NOTIFY_PRESSED, 0, 0);
        if (!FrameIsValid(id))
            return;
        GmCtlSkillMayDrag may;
        FrameNotify(id, GM_CTL_SKILL_ENTRY_NOTIFY_MAY_DRAG, (uintptr_t)&may, 0);
        if (!FrameIsValid(id) || !may.allowed)
            return;
        GmCtlSkillDragSize size;
        FrameNotify(id, GM_CTL_SKILL_ENTRY_NOTIFY_DRAG_SIZE, (uintptr_t)&size, 0);
        if (!FrameIsValid(id))
            return;
        const Vec2 dims = {size.width, size.height};
        // The carried image is held at its middle: a size of 64 by 64 gives the point 32, 32.
        if (const FrameId image = FrameCreateDragFrame(0, GmCtlSkillImageProc, 0, dims, {dims.x / 2, dims.y / 2}))
            DressImage(image);
        const GmCtlSkillDragData data = {m_entry.skill, m_agent, GM_CTL_SKILL_DRAG_KIND};
        FrameDragStart(id, 0, 0, GM_CTL_SKILL_DRAG_KIND, &data, sizeof(data));
    }

    // Stays at zeros if creation was refused.
    GmCtlSkillListEntry m_entry = {0, 0};
    uint32_t            m_agent = 0;
    // Holds the terminator as well; a count of 0 means that no name has arrived yet.
    TArray<wchar_t>     m_name;
    uint32_t            m_viewMode = GM_CTL_SKILL_VIEW_NONE;
    // Whether the children of the current view mode have been made; a mode change resets it.
    bool                m_dressed = false;
    bool                m_focused = false;
};

// ---- Group --------------------------------------------------------------------------

class SkillGroup : public UiCtlBase {
public:
    // A null or empty title makes a group without a header, whose entries are then not indented.
    // The title is copied before the header is made because HeaderText reads it from m_title.
    void OnCreate(const FrameMsgCreate* create) override {
        const GmCtlSkillListGroupCreate* g = create ? (const GmCtlSkillListGroupCreate*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(g, "msg.createParam"))
            return;
        m_sortCode = g->sortCode;
        const bool titled = g->title && *g->title;
        for (const wchar_t* c = titled ? g->title : L""; *c; ++c)
            m_title.Add(*c);
        // Added for an untitled group too, so the buffer is a valid string in either case.
        m_title.Add(0);
        const FrameId id = frameId;
        if (titled) {
            const UiGroupHeaderCreate header = {HeaderText()};
            FrameCreate(id, HEADER_STYLE, GM_CTL_SKILL_GROUP_CHILD_HEADER, UiCtlGroupHeaderProc, (uintptr_t)&header, nullptr);
        }
        if (!FrameIsValid(id))
            return;
        if (const FrameId list = FrameCreate(id, ENTRIES_STYLE, GM_CTL_SKILL_GROUP_CHILD_ENTRIES, CtlFrameListSelectProc, 0, nullptr)) {
            CtlFrameListSetSortHandler(list, EntryAfter);
            // Matches m_expanded, which starts false; the entries appear with the first message
            // that expands the group.
            FrameShow(list, 0);
        }
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        *answered = true;
        const FrameId list = Child(GM_CTL_SKILL_GROUP_CHILD_ENTRIES);
        // Some messages carry a number in the payload and others a pointer. The number is read up
        // front for all of them and used only where the message defines it so.
        const uint32_t word = Word(payload);
        switch (msgId) {
        case GM_CTL_SKILL_GROUP_MSG_DESELECTED:
            if (list)
                CtlFrameListClearSelection(list);
            break;
        case GM_CTL_SKILL_GROUP_MSG_SELECTED: SelectFirst(); break;
        case GM_CTL_SKILL_GROUP_MSG_ADD:
            if (ALWAYS_TEXT(payload, "entry"))
                Add(*(const GmCtlSkillListEntry*)payload);
            break;
        case GM_CTL_SKILL_GROUP_MSG_TAKE: {
            // The payload is the frame id of an entry that belongs to another list. The reply is
            // optional, and a false one means the entry was not taken over.
            const bool taken = Take((FrameId)word);
            if (reply)
                *(uint32_t*)reply = taken;
            break;
        }
        case GM_CTL_SKILL_GROUP_MSG_REMOVE: Remove(word); break;
        case GM_CTL_SKILL_GROUP_MSG_IS_EMPTY:
            // A group whose list could not be made counts as empty.
            if (ALWAYS_TEXT(reply, "reply"))
                *(uint32_t*)reply = !list || CtlFrameListIsEmpty(list);
            break;
        case GM_CTL_SKILL_GROUP_MSG_GET_TITLE:
            if (ALWAYS_TEXT(reply, "reply")) {
                TArray<wchar_t>* out = (TArray<wchar_t>*)reply;
                // The old contents are dropped and the terminator is copied along, so the result
                // can be used as a string directly.
                out->Clear();
                for (unsigned i = 0; i < m_title.Count(); ++i)
                    out->Add(m_title[i]);
            }
            break;
        case GM_CTL_SKILL_GROUP_MSG_GET_SELECTION:
            if (ALWAYS_TEXT(reply, "reply")) {
                GmCtlSkillListEntry* out = (GmCtlSkillListEntry*)reply;
                *out = {0, 0};
                int32_t code = 0;
                if (list && CtlFrameListGetSelection(list, &code))
                    FrameSendMsg(FrameGetChild(list, code), GM_CTL_SKILL_ENTRY_MSG_GET, nullptr, out);
            }
            break;
        case GM_CTL_SKILL_GROUP_MSG_COUNT_COPIES:
            if (ALWAYS_TEXT(reply, "reply"))
                *(uint32_t*)reply = Copies(word);
            break;
        case GM_CTL_SKILL_GROUP_MSG_GET_ENTRIES:
            if (ALWAYS_TEXT(reply, "reply") && list) {
                // Entries are appended in list order and the array is not cleared, so a caller can
                // gather several groups into one.
                TArray<GmCtlSkillListEntry>* out = (TArray<GmCtlSkillListEntry>*)reply;
                for (FrameId item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, nullptr); item;) {
                    GmCtlSkillListEntry e = {0, 0};
                    FrameSendMsg(item, GM_CTL_SKILL_ENTRY_MSG_GET, nullptr, &e);
                    out->Add(e);
                    item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, FrameGetChildCode(item), nullptr);
                }
            }
            break;
        case GM_CTL_SKILL_GROUP_MSG_GET_SORT_CODE:
            if (ALWAYS_TEXT(reply, "reply"))
                *(uint32_t*)reply = m_sortCode;
            break;
        case GM_CTL_SKILL_GROUP_MSG_SELECT_SKILL:
            // Copy 0 exists whenever any copy does, since removal takes the highest one. The bound
            // keeps a large value from being read as the code of some other copy.
            if (list && word < (1u << GM_CTL_SKILL_COPY_SHIFT) && FrameGetChild(list, ItemCode(0, word))) {
                CtlFrameListSelectItem(list, ItemCode(0, word));
                if (FrameIsValid(frameId))
                    FrameNotify(frameId, GM_CTL_SKILL_GROUP_NOTIFY_CHOSEN_FIRST, 0, 0);
            }
            break;
        case GM_CTL_SKILL_GROUP_MSG_SET_AGENT:
            // Kept in the group as well, so entries that join later receive it in Joined.
            if (word != m_agent) {
                m_agent = word;
                ForEntries(GM_CTL_SKILL_ENTRY_MSG_SET_AGENT, word);
            }
            break;
        case GM_CTL_SKILL_GROUP_MSG_SET_VIEW_MODE: SetViewMode(word); break;
        case GM_CTL_SKILL_GROUP_MSG_SET_EXPANDED: SetExpanded(word != 0); break;
        default: *answered = false;
        }
        return 0;
    }
    // Translates notifications from the header and the list into the group's own. Those from any
    // other child are ignored.
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const FrameId id = frameId;
        if (n->controlId == GM_CTL_SKILL_GROUP_CHILD_HEADER) {
            if (n->notifyId == UI_GROUP_HEADER_NOTIFY_OPEN)
                FrameNotify(id, GM_CTL_SKILL_GROUP_NOTIFY_HEADER, 0, 0);
            else if (n->notifyId == UI_GROUP_HEADER_NOTIFY_DECODED && !n->notifyData)
                FrameNotify(id, GM_CTL_SKILL_GROUP_NOTIFY_TITLE, 0, 0);
            return;
        }
        if (n->controlId != GM_CTL_SKILL_GROUP_CHILD_ENTRIES)
            return;
        const FrameId list = n->frameId;
        if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n->notifyData) {
            // The list wraps an entry's notification in its own. Drag questions are passed up with
            // their data pointer unchanged, so the owner's answer lands directly in the variables
            // of Press.
            const FrameMsgNotify& item = *(const FrameMsgNotify*)n->notifyData;
            if (item.notifyId == GM_CTL_SKILL_ENTRY_NOTIFY_DRAG_SIZE)
                FrameNotify(id, GM_CTL_SKILL_GROUP_NOTIFY_DRAG_SIZE, item.notifyData, item.notifyParam);
            else if (item.notifyId == GM_CTL_SKILL_ENTRY_NOTIFY_MAY_DRAG)
                FrameNotify(id, GM_CTL_SKILL_GROUP_NOTIFY_MAY_DRAG, item.notifyData, item.notifyParam);
            else if (item.notifyId == GM_CTL_SKILL_ENTRY_NOTIFY_NAMED)
                CtlFrameListResortItem(list, item.controlId);
        } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            FrameNotify(id, GM_CTL_SKILL_GROUP_NOTIFY_CLEARED, 0, 0);
        } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            const int32_t code = (int32_t)n->notifyData;
            // Sent before the entry is looked up, because the owner may change the group in
            // response. If the entry has gone by then, e keeps skill 0 and the second notification
            // is not sent.
            FrameNotify(id, GM_CTL_SKILL_GROUP_NOTIFY_CHOSEN_FIRST, 0, 0);
            if (!FrameIsValid(id))
                return;
            // A local copy, so the pointer handed to the owner does not depend on the entry's
            // frame staying alive.
            GmCtlSkillListEntry e = {0, 0};
            if (const FrameId entry = FrameGetChild(list, code))
                FrameSendMsg(entry, GM_CTL_SKILL_ENTRY_MSG_GET, nullptr, &e);
            if (e.skill)
                FrameNotify(id, GM_CTL_SKILL_GROUP_NOTIFY_CHOSEN, (uintptr_t)&e, 0);
        }
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (m_headerDirty) {
            // Cleared before the update, so a count that changes during it marks the header again.
            m_headerDirty = false;
            UpdateHeader();
            if (!FrameIsValid(frameId))
                return;
        }
        if (l) {
            FrameRectF m = {0, 0, l->width, l->height};
            const FrameId header = Child(GM_CTL_SKILL_GROUP_CHILD_HEADER);
            if (header)
                FrameMarginsPlace(header, STACK_FLAGS, &m, nullptr);
            const FrameId list = Child(GM_CTL_SKILL_GROUP_CHILD_ENTRIES);
            // A collapsed group's list is hidden and gets no place; the header alone remains.
            if (list && FrameIsShown(list)) {
                if (header)
                    FrameMarginsInset(GM_CTL_SKILL_GROUP_INDENT, FRAME_MARGINS_LEFT, &m);
                FrameMarginsPlace(list, FILL_FLAGS, &m, nullptr);
            }
        }
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result) {
            // Goes through the same steps as OnLayout, with the same indent and the same test for
            // a hidden list. The two must change together, or the height asked for will not fit
            // what is placed. The width is passed back as offered.
            FrameRectF m = {0, 0, measure->width, measure->height};
            Vec2 size = {0, 0};
            const FrameId header = Child(GM_CTL_SKILL_GROUP_CHILD_HEADER);
            if (header)
                FrameMarginsMeasure(header, STACK_FLAGS, &m, &size, nullptr);
            const FrameId list = Child(GM_CTL_SKILL_GROUP_CHILD_ENTRIES);
            if (list && FrameIsShown(list)) {
                if (header)
                    FrameMarginsInset(GM_CTL_SKILL_GROUP_INDENT, FRAME_MARGINS_LEFT, &m);
                FrameMarginsMeasure(list, STACK_FLAGS, &m, &size, nullptr);
            }
            *measure->result = Vec2{measure->width, size.y};
        }
        Answer(0);
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }

    const wchar_t* HeaderText() const {
        return TextEncodeParams(GM_CTL_SKILL_GROUP_TEXT_HEADER, TEXT_PARAM_CODED1, m_title.Ptr(), TEXT_PARAM_NUM1, m_entryCount, 0);
    }
    // The count in the header is written once a layout, not once an entry:
    // a regroup adds thousands.
    void HeaderChanged() {
        // Only the first change after a layout asks for a new one; later changes find the flag
        // set. A group without a header never sets it.
        if (!m_headerDirty && Child(GM_CTL_SKILL_GROUP_CHILD_HEADER)) {
            m_headerDirty = true;
            FrameInvalidateLayout(frameId);
        }
    }
    void UpdateHeader() {
        if (const FrameId header = Child(GM_CTL_SKILL_GROUP_CHILD_HEADER))
            FrameSendMsg(header, UI_GROUP_HEADER_MSG_SET_NAME, HeaderText(), nullptr);
    }
    // Counts upwards from copy 0 until a code has no child, so copy numbers must have no gaps. Add
    // and Take append the next number and Remove takes the highest, which keeps that true. With
    // copies 0, 1 and 2 present the result is 3.
    uint32_t Copies(uint32_t skill) const {
        const FrameId list = Child(GM_CTL_SKILL_GROUP_CHILD_ENTRIES);
        if (!list || skill >= (1u << GM_CTL_SKILL_COPY_SHIFT))
            return 0;
        uint32_t copy = 0;
        while (copy < (1u << GM_CTL_SKILL_COPY_SHIFT) && FrameGetChild(list, ItemCode(copy, skill)))
            ++copy;
        return copy;
    }
    // The item code of the next copy of a skill, or -1 (asserted) past them.
    int32_t NextCode(uint32_t skill) const {
        // A skill id too large for its part of the code counts 0 copies here and is refused by the
        // first check below.
        const uint32_t copy = Copies(skill);
        if (!ALWAYS_TEXT(skill < (1u << GM_CTL_SKILL_COPY_SHIFT), "skillId < (1 << 16)") ||
            !ALWAYS_TEXT(copy < (1u << GM_CTL_SKILL_COPY_SHIFT), "copyIndex < (1 << 16)"))
            return -1;
        return ItemCode(copy, skill);
    }
    void Add(const GmCtlSkillListEntry& e) {
        const FrameId list = Child(GM_CTL_SKILL_GROUP_CHILD_ENTRIES);
        const int32_t code = list ? NextCode(e.skill) : -1;
        if (code < 0)
            return;
        // The address of the caller's record is enough because the entry copies it in its
        // OnCreate.
        const FrameId entry = CtlFrameListAddItem(list, Styles() & COMPACT, code, GmCtlSkillListEntryProc, (uintptr_t)&e);
        if (entry && FrameIsValid(frameId))
            Joined(entry);
    }
    // An entry of a group being regrouped keeps its frame, name and children.
    bool Take(FrameId entry) {
        const FrameId list = Child(GM_CTL_SKILL_GROUP_CHILD_ENTRIES);
        GmCtlSkillListEntry e = {0, 0};
        // The class is tested first so that the message below goes only to a frame that answers it
        // as an entry does.
        if (!list || !FrameIsValid(entry) || !FrameHasClass(entry, GmCtlSkillListEntryProc))
            return false;
        FrameSendMsg(entry, GM_CTL_SKILL_ENTRY_MSG_GET, nullptr, &e);
        // The copy number is worked out afresh, since it counts within one group: an entry that
        // was copy 0 in its old group becomes copy 1 if this one already holds the skill.
        const int32_t code = GmCtlSkillListIsSkill(e.skill) && FrameIsValid(list) ? NextCode(e.skill) : -1;
        if (code < 0 || !CtlFrameListTakeItem(list, entry, code))
            return false;
        if (FrameIsValid(frameId) && FrameIsValid(entry))
            Joined(entry);
        return true;
    }
    void Joined(FrameId entry) {
        const FrameId id = frameId;
        // A new entry has no agent or view mode, and one taken over may have another group's. The
        // entry ignores values it already has, so a moved entry in the same mode keeps its
        // children.
        FrameSendMsg(entry, GM_CTL_SKILL_ENTRY_MSG_SET_AGENT, Payload(m_agent), nullptr);
        if (FrameIsValid(entry))
            FrameSendMsg(entry, GM_CTL_SKILL_ENTRY_MSG_SET_VIEW_MODE, Payload(m_viewMode), nullptr);
        if (!FrameIsValid(id))
            return;
        // New entries and those taken over both pass through here, which keeps the header's count
        // in step with the list.
        ++m_entryCount;
        HeaderChanged();
    }
    void Remove(uint32_t skill) {
        // The count also gives the code to remove: of three copies, number 2 goes and 0 and 1 stay
        // without a gap.
        const uint32_t copies = Copies(skill);
        const FrameId list = Child(GM_CTL_SKILL_GROUP_CHILD_ENTRIES);
        // A skill the group does not hold is asserted and leaves the count alone, so it cannot
        // fall below 0.
        if (!ALWAYS_TEXT(copies && m_entryCount, "m_entryCount") || !list)
            return;
        CtlFrameListRemoveItem(list, ItemCode(copies - 1, skill));
        if (!FrameIsValid(frameId))
            return;
        --m_entryCount;
        HeaderChanged();
    }
    void SelectFirst() {
        const FrameId list = Child(GM_CTL_SKILL_GROUP_CHILD_ENTRIES);
        int32_t code = 0;
        // An existing selection is kept; code serves here only as the place for the answer.
        if (!list || CtlFrameListGetSelection(list, &code))
            return;
        if (CtlFrameListGetRelatedShownItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code))
            CtlFrameListSelectItem(list, code);
    }
    // The ids are gathered before anything is sent, because a message may destroy or move entries
    // and the walk from one item to the next would lose its place. Each id is tested again just
    // before its turn.
    void ForEntries(uint32_t msgId, uint32_t value) {
        const FrameId list = Child(GM_CTL_SKILL_GROUP_CHILD_ENTRIES);
        if (!list)
            return;
        TArray<FrameId> entries;
        for (FrameId item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, nullptr); item;
             item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, FrameGetChildCode(item), nullptr))
            entries.Add(item);
        for (FrameId entry : entries)
            if (FrameIsValid(entry))
                FrameSendMsg(entry, msgId, Payload(value), nullptr);
    }
    void SetViewMode(uint32_t mode) {
        if (mode == m_viewMode)
            return;
        // Stored before the entries are told, so an entry that joins meanwhile gets the new mode.
        m_viewMode = mode;
        ForEntries(GM_CTL_SKILL_ENTRY_MSG_SET_VIEW_MODE, mode);
        if (const FrameId list = Child(GM_CTL_SKILL_GROUP_CHILD_ENTRIES)) {
            // Modes 0 and 1 lay icons out in a grid. A null handler for the other modes hands the
            // placing back to the list itself.
            const bool grid = mode < 2;
            CtlFrameListSetLayoutHandler(list, grid ? GmCtlSkillListGridLayout : nullptr);
            CtlFrameListSetMeasureHandler(list, grid ? GmCtlSkillListGridMeasure : nullptr);
            FrameInvalidateLayout(list);
        }
    }
    // Changes only what is shown. The owner calls it after deciding; a click on the header is
    // merely passed up and does not open or close anything by itself.
    void SetExpanded(bool expanded) {
        if (expanded == m_expanded)
            return;
        m_expanded = expanded;
        if (const FrameId header = Child(GM_CTL_SKILL_GROUP_CHILD_HEADER))
            FrameSendMsg(header, UI_GROUP_HEADER_MSG_SET_OPEN, Payload(expanded), nullptr);
        if (const FrameId list = Child(GM_CTL_SKILL_GROUP_CHILD_ENTRIES))
            FrameShow(list, expanded);
        if (FrameIsValid(frameId))
            FrameInvalidateLayout(frameId);
    }

    TArray<wchar_t> m_title;
    uint32_t        m_agent = 0;
    // Kept beside the list for the header's text, so it must change with every entry that joins or
    // leaves.
    uint32_t        m_entryCount = 0;
    bool            m_headerDirty = false;
    bool            m_expanded = false;
    // Holds this value until creation brings the owner's code.
    uint32_t        m_sortCode = 0xFFFFFFFF;
    uint32_t        m_viewMode = GM_CTL_SKILL_VIEW_NONE;
};

}  // namespace

int32_t GmCtlSkillListEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<SkillEntry>(hdr, payload, reply);
}

int32_t GmCtlSkillListGroupProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<SkillGroup>(hdr, payload, reply);
}

void GmCtlSkillListGridLayout(const TArray<FrameId>* items, const FrameMsgLayout* layout) {
    if (!items || !layout || !items->Count())
        return;
    // The first item's size stands for all of them, so a list must not mix view modes.
    const Vec2 item = FrameMeasure((*items)[0], Vec2{0, 0});
    // An item of no width (no view mode yet, an empty font) takes one column.
    const unsigned columns = item.x > 0 ? (unsigned)fmaxf(floorf(layout->width / item.x), 1) : 1;
    // Centres the full columns. With a width of 200 and items 48 wide, 4 columns fit (200 / 48 =
    // 4.17) and take 192, leaving 4 on the left. Items wider than the list start at 0.
    const float left = item.x > 0 ? fmaxf((layout->width - (float)columns * item.x) / 2, 0) : 0;
    FrameRectF m = {left, 0, layout->width, layout->height};
    for (unsigned i = 0; i < items->Count(); ++i) {
        // Placing an item uses up the rectangle from the left, so each new row restores the left
        // edge and moves the top down by one item. With 4 columns that happens at items 4, 8 and
        // so on.
        if (i && i % columns == 0) {
            m.x0 = left;
            FrameMarginsInset(item.y, FRAME_MARGINS_TOP, &m);
        }
        FrameMarginsParams p = {};
        p.inputMask = SIZE_INPUT, p.width = fmaxf(item.x, 0), p.height = fmaxf(item.y, 0);
        FrameMarginsPlace((*items)[i], GRID_FLAGS, &m, &p);
    }
}

void GmCtlSkillListGridMeasure(const TArray<FrameId>* items, const FrameMsgMeasure* measure) {
    if (!measure || !measure->result)
        return;
    *measure->result = Vec2{0, 0};
    if (!items || !items->Count())
        return;
    const Vec2 item = FrameMeasure((*items)[0], Vec2{0, 0});
    // The result stays at zero for items without a size, which also avoids dividing by a zero
    // width below.
    if (item.x <= 0)
        return;
    // Must find the same number of columns as the layout does for the same width. A width of 0 or
    // less counts as unlimited and puts the items in one row.
    const unsigned columns = measure->width > 0 ? (unsigned)fmaxf(floorf(measure->width / item.x), 1) : items->Count();
    // Rounds up, so a part-filled last row counts in full: 10 items in 4 columns give (10 + 3) / 4
    // = 3 rows, and items of 48 by 48 then measure 192 by 144.
    const unsigned rows = (items->Count() + columns - 1) / columns;
    *measure->result = Vec2{item.x * (float)columns, item.y * (float)rows};
}
