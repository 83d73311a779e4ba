// The tournament list pane: every tournament of the mission client, sorted
// by start, with the player's entered mark, and the selected tournament's
// detail pane (also shown at the top of the party viewer).
#include "vx/ui/game/autotourn/atn.h"
#include "vx/ui/game/autotourn/atnint.h"

#include "base/os/win32/ostime.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/const/consttime.h"
#include "vx/const/programmer/constguild.h"
#include "vx/mission/msclicomp.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/controls/gmctlselection.h"
#include "vx/ui/uictlbase.h"

#include <math.h>
#include <algorithm>

namespace atnlist {

using namespace atnint;

enum : TextId {
    TEXT_CLOSE = 40,
    TEXT_CAPTION = 59773,
    TEXT_VIEW = 59774,
    TEXT_TITLE = 61756,
    TEXT_ENTERED = 65453,
    TEXT_EXTRA = 63452,
    TEXT_COST = 69946,
    TEXT_FORMAT_TYPE0 = 59856,
    TEXT_FORMAT_TYPE1 = 61748,
    TEXT_SCHEDULE = 62465,
    TEXT_SCHEDULE_WINDOW = 59861,
    TEXT_SCHEDULE_AT = 59862,
    TEXT_SCHEDULE_ROUNDS = 73510,
    TEXT_SCHEDULE_FINAL = 73511,
    TEXT_SCHEDULE_OVER = 59879,
    TEXT_MONTH_INNER = 88057,
    TEXT_NONE = 100298,
};
// Passed in this order as the three coded parameters of a kind 0 description; the other kinds fill
// the same three places from the month table.
constexpr TextId TEXT_TYPE0_PARAMS[3] = {76871, 76873, 76875};

constexpr uint32_t COLOR_TEXT = 0xFFF0F0F0, COLOR_SELECTED = 0xFFFFEAB8;
constexpr uint32_t STYLE_CAPTION = 0x100, STYLE_VIEW = 0x20000, STYLE_DETAIL = 0x300;
constexpr uint32_t STYLE_TITLE = 0x20300, STYLE_LINE = 0x300;
// The first tournament added is selected; a removed selection is cleared
// (the details empty) rather than moved on.
constexpr uint32_t PAGE_STYLE = CTL_FRAMELIST_STYLE_SELECT_FIRST;
constexpr uint32_t TEXT_FORMAT_TITLE = 64;
constexpr int32_t  TEXT_STYLE_ENTERED = 2, TEXT_STYLE_DETAIL_TITLE = 8;
// An entry's 32 units become 28 for the selection highlight and 24 for its texts, because
// Entry::OnLayout takes off 4 and 8.
constexpr float    BUTTON_MIN_WIDTH = 120, ENTRY_HEIGHT = 32, LINE_INSET = 2;
// A file time counts 100-nanosecond steps from 1601, so 10,000,000 make a second, and
// 11,644,473,600 seconds lie between 1601 and the Unix epoch of 1970.
constexpr uint64_t FILETIME_PER_SECOND = 10000000ull, UNIX_EPOCH_SECONDS = 11644473600ull;

// Entry messages and notifications.
constexpr uint32_t ENTRY_MSG_RECORD = 89;   // payload: const MissionTourn*
// The flag travels in the pointer itself and must not be dereferenced.
constexpr uint32_t ENTRY_MSG_ENTERED = 90;  // payload: 0 or 1
// A click uses the frame list's own select notification, so the list handles the selection. A
// double click has a number of its own, and TournList::OnNotify receives it wrapped in an item
// notification.
constexpr uint32_t ENTRY_NOTIFY_CLICK = CTL_FRAMELIST_ITEM_NOTIFY_SELECT, ENTRY_NOTIFY_DOUBLE_CLICK = 9;
// The tournament list's notifications to the pane.
constexpr uint32_t TLIST_NOTIFY_DOUBLE_CLICK = 6, TLIST_NOTIFY_SELECTION = 7;
// The pane's notifications to the dialog.
constexpr uint32_t PANE_NOTIFY_CLOSE = 6, PANE_NOTIFY_VIEW = 7;

// The sum and product are taken in 64 bits. Unix time 0 gives 116444736000000000, and even the
// largest 32-bit time stays far below the 64-bit limit.
uint64_t FileTime(uint32_t unixSeconds) { return ((uint64_t)unixSeconds + UNIX_EPOCH_SECONDS) * FILETIME_PER_SECOND; }
const wchar_t* Clock(uint32_t unixSeconds) { return ConstTimeFormatClock(FileTime(unixSeconds), CONST_TIME_AMPM); }
const wchar_t* Date(uint32_t unixSeconds, bool layout) { return ConstTimeFormatDateShort(FileTime(unixSeconds), layout); }

// Name and start date go in as two coded parameters, and the closing 0 ends the parameter list.
// Entries and the detail pane share this text, so both show the same title.
const wchar_t* Title(const MissionTourn& t) {
    return TextEncodeParams(TEXT_TITLE, TEXT_PARAM_CODED1, TextEncode(t.nameTextId), TEXT_PARAM_CODED1 + 1,
                            Date(MissionTournGetStart(t), false), 0);
}

const wchar_t* StateText(const MissionTourn& t) {
    return ConstTournamentGetStateText(MissionTournGetStateKind(t), MissionTournGetProgress(t),
                                       MissionTournGetProgressTotal(t));
}

// Kind 0 uses three fixed texts. Any other kind picks them by the month in which the tournament
// ends, and the middle one is itself built from three texts. An end in March takes row 3: 10660
// first, then 10666, 41564 and 39732 joined through TEXT_MONTH_INNER, then 10690.
const wchar_t* Description(const MissionTourn& t) {
    const TextId description = MissionTournGetDescription(t);
    if (t.kind == 0)
        return TextEncodeParams(description, TEXT_PARAM_CODED1, TextEncode(TEXT_TYPE0_PARAMS[0]),
                                TEXT_PARAM_CODED1 + 1, TextEncode(TEXT_TYPE0_PARAMS[1]), TEXT_PARAM_CODED1 + 2,
                                TextEncode(TEXT_TYPE0_PARAMS[2]), 0);
    // Zeroed first, so a month that is not filled in stays 0 and selects the fallback row.
    OsTimeDesc desc = {};
    OsTimeToDesc(FileTime(MissionTournGetEnd(t)), &desc);
    const AtnMonthTexts m = AtnTournMonthTexts(desc.month);
    const wchar_t* inner = TextEncodeParams(TEXT_MONTH_INNER, TEXT_PARAM_CODED1, TextEncode(m.inner[0]),
                                            TEXT_PARAM_CODED1 + 1, TextEncode(m.inner[1]), TEXT_PARAM_CODED1 + 2,
                                            TextEncode(m.inner[2]), 0);
    return TextEncodeParams(description, TEXT_PARAM_CODED1, TextEncode(m.first), TEXT_PARAM_CODED1 + 1, inner,
                            TEXT_PARAM_CODED1 + 2, TextEncode(m.last), 0);
}

// Null for a schedule kind without a line.
const wchar_t* Schedule(const MissionTourn& t) {
    const wchar_t* inner = nullptr;
    // Kind 0 shows the start clock, start date and end clock, while kind 1 shows a single moment
    // taken from the period time. Kinds 2 to 4 show progress instead of a time, and kind 5 is a
    // fixed text.
    switch (MissionTournGetPeriod(t)) {
    case 0:
        inner = TextEncodeParams(TEXT_SCHEDULE_WINDOW, TEXT_PARAM_CODED1, Clock(MissionTournGetStart(t)),
                                 TEXT_PARAM_CODED1 + 1, Date(MissionTournGetStart(t), true), TEXT_PARAM_CODED1 + 2,
                                 Clock(MissionTournGetEnd(t)), 0);
        break;
    case 1:
        inner = TextEncodeParams(TEXT_SCHEDULE_AT, TEXT_PARAM_CODED1, Clock(MissionTournGetPeriodTime(t)),
                                 TEXT_PARAM_CODED1 + 1, Date(MissionTournGetPeriodTime(t), true), 0);
        break;
    case 2:
    case 3: inner = TextEncodeParams(TEXT_SCHEDULE_ROUNDS, TEXT_PARAM_CODED1, StateText(t), 0); break;
    case 4: inner = TextEncodeParams(TEXT_SCHEDULE_FINAL, TEXT_PARAM_CODED1, StateText(t), 0); break;
    case 5: inner = TextEncode(TEXT_SCHEDULE_OVER); break;
    // Detail::Refresh passes the null on to Line, which hides the schedule line.
    default: return nullptr;
    }
    // Whatever the kind, the inner text ends up as the parameter of one common schedule text.
    return TextEncodeParams(TEXT_SCHEDULE, TEXT_PARAM_CODED1, inner, 0);
}

// ---- the detail pane -----------------------------------------------------------------

// A line of the pane: a text control with 2 units above and below.
class DetailLine : public UiCtlBase {
public:
    void OnGetInsets(void* reply) override { AnswerInsets(reply, FrameInsets{0, LINE_INSET, 0, LINE_INSET}); }
};
// Two procs are needed because the title is a plain text control and the other lines are markup
// controls; both get the same insets from DetailLine.
int32_t DetailMarkupProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<DetailLine, CtlTextMlProc>(hdr, payload, reply);
}
int32_t DetailTextProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<DetailLine, CtlTextProc>(hdr, payload, reply);
}

class Detail : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        // The loop relies on the detail child codes running without a gap from DESCRIPTION to
        // SCHEDULE. A code added outside that range would be neither created here nor hidden by
        // Refresh.
        for (int32_t code = ATN_DETAIL_CHILD_DESCRIPTION; code <= ATN_DETAIL_CHILD_SCHEDULE; ++code) {
            const bool title = code == ATN_DETAIL_CHILD_TITLE;
            const FrameId line = FrameCreate(frameId, STYLE_LINE, code, title ? DetailTextProc : DetailMarkupProc, 0, nullptr);
            if (line && title)
                FrameSetTextStyle(line, TEXT_STYLE_DETAIL_TITLE);
        }
        // No tournament is set yet, so this first call hides every line.
        Refresh();
    }
    // SET only stores the id and changes nothing on screen. A sender must follow it with REFRESH,
    // in that order, or the pane goes on showing the previous tournament.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId == ATN_DETAIL_MSG_REFRESH)
            Refresh();
        else if (msgId == ATN_DETAIL_MSG_SET)
            m_tournId = (uint32_t)(uintptr_t)payload;
        else
            return 0;
        *answered = true;
        return 0;
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout)
            Arrange(layout->width, layout->height, true);
    }
    // Runs the same walk as OnLayout with placing switched off, so the height reported here
    // matches the height the lines take up later.
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result) {
            Answer(1);
            *measure->result = Vec2{measure->width, Arrange(measure->width, 0, false)};
        }
    }

private:
    // Null text hides the line, and Arrange then skips it so that the lines below close up. Text
    // shows it again, which lets one pane serve tournaments with different sets of lines.
    void Line(int32_t code, const wchar_t* coded) {
        const FrameId line = Child(frameId, code);
        if (!line)
            return;
        FrameShow(line, coded ? 1 : 0);
        if (!coded)
            return;
        // The setter must match the control made in OnCreate: plain text for the title, markup for
        // the rest.
        if (code == ATN_DETAIL_CHILD_TITLE)
            CtlTextSetCodedText(line, coded);
        else
            CtlTextMlSetCodedText(line, coded);
    }
    // Without a tournament (none chosen, or it left the table) the pane is empty.
    void Refresh() {
        // The record is looked up afresh on each refresh and used only within this call; the pane
        // itself keeps nothing but the id.
        const MissionTourn* t = m_tournId ? MissionCliTournGet(m_tournId) : nullptr;
        if (!t) {
            for (int32_t code = ATN_DETAIL_CHILD_DESCRIPTION; code <= ATN_DETAIL_CHILD_SCHEDULE; ++code)
                Line(code, nullptr);
        } else {
            // An extra value of 0 means no extra line. The ticket kind is tested before the name
            // lookup, so kind 31 is the last one looked up and kind 32 hides the cost line.
            const uint32_t extra = MissionTournGetExtraValue(*t), kind = MissionTournGetTicketKind(*t);
            Line(ATN_DETAIL_CHILD_EXTRA, extra ? TextEncodeParams(TEXT_EXTRA, TEXT_PARAM_NUM1, extra, 0) : nullptr);
            Line(ATN_DETAIL_CHILD_COST, kind < ATN_TICKET_KINDS
                                            ? TextEncodeParams(TEXT_COST, TEXT_PARAM_NUM1, MissionTournGetTicketCount(*t),
                                                               TEXT_PARAM_CODED1,
                                                               TextEncode(ConstTournamentGetTicketName(kind)), 0)
                                            : nullptr);
            // TEXT_NONE marks a tournament without a description, so the line is hidden instead of
            // being built.
            Line(ATN_DETAIL_CHILD_DESCRIPTION, MissionTournGetDescription(*t) != TEXT_NONE ? Description(*t) : nullptr);
            Line(ATN_DETAIL_CHILD_TITLE, Title(*t));
            Line(ATN_DETAIL_CHILD_FORMAT,
                 TextEncodeParams(t->kind == 0 ? TEXT_FORMAT_TYPE0 : TEXT_FORMAT_TYPE1, TEXT_PARAM_NUM1,
                                  MissionTournGetFormat1(*t), TEXT_PARAM_NUM1 + 1, MissionTournGetFormat2(*t), 0));
            Line(ATN_DETAIL_CHILD_SCHEDULE, Schedule(*t));
        }
        // Lines may have appeared, vanished or changed height, so both the pane's own arrangement
        // and the size its parent reads are out of date. The frame is checked first because it may
        // have gone while the lines were updated.
        if (FrameIsValid(frameId)) {
            FrameInvalidateLayout(frameId);
            FrameInvalidateSize(frameId);
        }
    }
    // Stacks the shown lines from the top in reading order, which differs from the order of the
    // child codes, and returns the height used. Rectangles start at their lower edge, hence the
    // subtraction from the height. With height 100, a line height of 10, a title of 20 and a
    // description of 30, the title sits at 80, the description at 50, and the next line's upper
    // edge is at 40.
    float Arrange(float width, float height, bool place) {
        float top = 0;
        const float gap = FrameGetLineHeight(frameId);
        for (int32_t code : {ATN_DETAIL_CHILD_TITLE, ATN_DETAIL_CHILD_DESCRIPTION, ATN_DETAIL_CHILD_SCHEDULE,
                             ATN_DETAIL_CHILD_FORMAT, ATN_DETAIL_CHILD_EXTRA, ATN_DETAIL_CHILD_COST}) {
            const FrameId line = Child(frameId, code);
            // Hidden lines take no height, so a pane without a tournament measures 0.
            if (!line || !FrameIsShown(line))
                continue;
            const float h = FrameMeasure(line, Vec2{width, 0}).y;
            if (place)
                FrameSetRect(line, Vec2{0, height - top - h}, Vec2{width, h});
            top += h;
            // The blank line belongs to the description: when that is hidden, the loop has already
            // moved on and no gap is left.
            if (code == ATN_DETAIL_CHILD_DESCRIPTION)
                top += gap;
        }
        return top;
    }

    uint32_t m_tournId = 0;
};

// ---- an entry --------------------------------------------------------------------------

class Entry : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        if (const FrameId title = FrameCreate(frameId, STYLE_TITLE, ATN_TENTRY_CHILD_TITLE, CtlTextProc, 0, nullptr)) {
            FrameSendMsg(title, CTL_TEXT_MSG_SET_FORMAT, (const void*)(uintptr_t)TEXT_FORMAT_TITLE, nullptr);
            CtlTextSetColor(title, COLOR_TEXT);
        }
        // The highlight is created after the title but has to lie behind it, which the lower depth
        // layer ensures.
        if (const FrameId select = FrameCreate(frameId, 0, ATN_TENTRY_CHILD_SELECT, GmCtlSelectionProc, 0, nullptr))
            FrameSetDepthLayer(select, -1);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        switch (msgId) {
        case CTL_FRAMELIST_ITEM_MSG_DESELECTED:
        case CTL_FRAMELIST_ITEM_MSG_SELECTED: {
            // Both messages share one branch, so the title colour and the highlight change
            // together.
            const bool on = msgId == CTL_FRAMELIST_ITEM_MSG_SELECTED;
            if (const FrameId title = Child(frameId, ATN_TENTRY_CHILD_TITLE))
                CtlTextSetColor(title, on ? COLOR_SELECTED : COLOR_TEXT);
            SendTo(Child(frameId, ATN_TENTRY_CHILD_SELECT), GM_SELECTION_MSG_SET_SELECTED,
                         (const void*)(uintptr_t)on, nullptr);
            break;
        }
        // The record is read while the message is handled and the pointer is not kept. A null
        // record is answered but leaves the title as it was.
        case ENTRY_MSG_RECORD:
            if (const MissionTourn* t = (const MissionTourn*)payload)
                if (const FrameId title = Child(frameId, ATN_TENTRY_CHILD_TITLE))
                    CtlTextSetCodedText(title, Title(*t));
            break;
        case ENTRY_MSG_ENTERED: {
            // The mark exists only while the player is entered, so the child itself is the state.
            // Sending the same value again changes nothing and asks for no new layout.
            const FrameId mark = Child(frameId, ATN_TENTRY_CHILD_ENTERED);
            if (payload && !mark) {
                if (const FrameId m = FrameCreate(frameId, STYLE_TITLE, ATN_TENTRY_CHILD_ENTERED, CtlTextProc, 0, nullptr)) {
                    CtlTextSetCodedText(m, TextEncode(TEXT_ENTERED));
                    FrameSetTextStyle(m, TEXT_STYLE_ENTERED);
                }
                // The title has to give up or regain the width of the mark.
                FrameInvalidateLayout(frameId);
            } else if (!payload && mark) {
                FrameDestroy(mark);
                FrameInvalidateLayout(frameId);
            }
            break;
        }
        default: return 0;
        }
        *answered = true;
        return 0;
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        // A press is reported either as a click or as a double click, so the double click
        // notification on its own does not ask the list to select.
        if (mouse && mouse->button == 0)
            FrameNotify(frameId, mouse->doubleClick ? ENTRY_NOTIFY_DOUBLE_CLICK : ENTRY_NOTIFY_CLICK, 0, 0);
    }
    void OnHover(const void* payload) override {
        SendTo(Child(frameId, ATN_TENTRY_CHILD_SELECT), GM_SELECTION_MSG_SET_HOVERED, payload, nullptr);
    }
    // The mark gets its full width and the title takes what is left, down to 0. In a 200 by 32
    // entry with a mark 50 wide, the mark starts at 146 and the title runs from 4 to 144, both 24
    // high.
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        const float w = layout->width, h = layout->height;
        if (const FrameId select = Child(frameId, ATN_TENTRY_CHILD_SELECT))
            FrameSetRect(select, Vec2{0, 2}, Vec2{w, fmaxf(h - 4, 0)});
        float right = w - 4;
        const float inner = fmaxf(h - 8, 0);
        if (const FrameId mark = Child(frameId, ATN_TENTRY_CHILD_ENTERED)) {
            const float mw = FrameMeasureUnbounded(mark).x;
            right -= mw;
            FrameSetRect(mark, Vec2{right, 4}, Vec2{mw, inner});
            right -= 2;
        }
        if (const FrameId title = Child(frameId, ATN_TENTRY_CHILD_TITLE))
            FrameSetRect(title, Vec2{4, 4}, Vec2{fmaxf(right - 4, 0), inner});
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result) {
            Answer(1);
            *measure->result = Vec2{measure->width, ENTRY_HEIGHT};
        }
    }
};

// ---- the tournament list ----------------------------------------------------------------

class TournList : public UiCtlBase {
public:
    // The list starts out empty; entries appear only once ATN_LIST_MSG_REBUILD arrives.
    void OnCreate(const FrameMsgCreate*) override {
        FrameCreate(frameId, STYLE_DETAIL, ATN_TLIST_CHILD_DETAIL, AtnTournDetailProc, 0, nullptr);
        // The page record lives on the stack and is handed over by address, so it is valid only
        // while the view is being created.
        const CtlViewPageRecord page = {PAGE_STYLE, CtlFrameListSelectProc, 0};
        if (const FrameId view = FrameCreate(frameId, STYLE_VIEW, ATN_TLIST_CHILD_VIEW, UiCtlViewProc, (uintptr_t)&page, nullptr)) {
            FrameAddClass(view, UiCtlPanelProc, 0);
            // The sort handler belongs to the frame list inside the view, not to the view frame
            // itself.
            if (const FrameId list = CtlViewGetPage(view))
                CtlFrameListSetSortHandler(list, AtnTournListCompare);
        }
    }
    int32_t OnControlMsg(uint32_t msgId, const void*, void* reply, bool* answered) override {
        switch (msgId) {
        case ATN_LIST_MSG_REBUILD: Rebuild(); break;
        case ATN_LIST_MSG_MARKS: Marks(); break;
        case ATN_LIST_MSG_GET_SELECTED:
            if (reply)
                *(uint32_t*)reply = m_selected;
            break;
        default: return 0;
        }
        *answered = true;
        return 0;
    }
    // Rebuild adds items with the tournament id as their code, so the data of a selected
    // notification is that id. Notifications from an entry arrive nested, with the entry's own
    // record in notifyData.
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != ATN_TLIST_CHILD_VIEW)
            return;
        if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED)
            Select((uint32_t)n->notifyData);
        else if (n->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED)
            Clear();
        else if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n->notifyData &&
                 ((const FrameMsgNotify*)n->notifyData)->notifyId == ENTRY_NOTIFY_DOUBLE_CLICK)
            FrameNotify(frameId, TLIST_NOTIFY_DOUBLE_CLICK, 0, 0);
    }
    // The details sit at the bottom, with a line of space between them and the list. At height
    // 400, details of 150 fit within the half of 200, and with a line height of 16 the list runs
    // from 166 to 400. Details of 220 are hidden and the list takes all 400.
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        float bottom = 0;
        if (const FrameId detail = Child(frameId, ATN_TLIST_CHILD_DETAIL)) {
            const float h = FrameMeasure(detail, Vec2{layout->width, 0}).y;
            // A list too short for the details keeps its height for the tournaments.
            const bool fits = layout->height / 2 >= h;
            // Decided anew at each layout, so hidden details come back when the window grows.
            FrameShow(detail, fits ? 1 : 0);
            if (fits) {
                FrameSetRect(detail, Vec2{0, 0}, Vec2{layout->width, h});
                bottom = h + FrameGetLineHeight(frameId);
            }
        }
        if (const FrameId view = Child(frameId, ATN_TLIST_CHILD_VIEW))
            FrameSetRect(view, Vec2{0, bottom}, Vec2{layout->width, fmaxf(layout->height - bottom, 0)});
    }

private:
    FrameId List() const {
        const FrameId view = Child(frameId, ATN_TLIST_CHILD_VIEW);
        return view ? CtlViewGetPage(view) : 0;
    }
    // Brings the list in line with the table without emptying it, so a selection that still exists
    // survives. With tournaments 3, 5 and 9 in the table and 3 and 7 in the list, 7 is removed, 3
    // gets its title again, and 5 and 9 are added.
    void Rebuild() {
        const FrameId list = List();
        if (!list)
            return;
        const uint32_t n = MissionCliTournGetCount();
        if (!n) {
            CtlFrameListClear(list);
            Clear();
            return;
        }
        // Must be read before entries are added, since it decides whether the first entry is
        // selected at the end.
        const bool wasEmpty = CtlFrameListIsEmpty(list);
        TArray<const MissionTourn*> tourns;
        uint32_t cursor = 0;
        // Id 0 stands for no tournament throughout these windows, so a record carrying it is left
        // out.
        while (const MissionTourn* t = MissionCliTournGetNext(&cursor))
            if (t->id)
                tourns.Add(t);
        // This order serves the binary search below; the order on screen comes from
        // AtnTournListCompare.
        std::sort(tourns.begin(), tourns.end(), [](const MissionTourn* a, const MissionTourn* b) { return a->id < b->id; });
        // Codes are collected first and removed afterwards, because the walk finds each next item
        // from the code of the current one.
        TArray<int32_t> gone;
        int32_t code = 0;
        for (FrameId item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code); item;
             item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, code, &code))
            if (!std::binary_search(tourns.begin(), tourns.end(), (uint32_t)code,
                                    [](const auto& a, const auto& b) { return IdOf(a) < IdOf(b); }))
                gone.Add(code);
        for (int32_t c : gone)
            CtlFrameListRemoveItem(list, c);
        // Removing an item can set off notifications, and a handler of those may close this
        // window.
        if (!FrameIsValid(frameId))
            return;
        // A removed selection clears it (the list tells us); make sure.
        if (m_selected && !CtlFrameListGetItemFrameId(list, (int32_t)m_selected))
            Clear();
        // Entries already in the list get the record too, so a changed name or start date reaches
        // their titles.
        for (const MissionTourn* t : tourns) {
            FrameId item = CtlFrameListGetItemFrameId(list, (int32_t)t->id);
            if (!item)
                item = CtlFrameListAddItem(list, 0, (int32_t)t->id, AtnTournEntryProc, 0);
            if (item)
                FrameSendMsg(item, ENTRY_MSG_RECORD, t, nullptr);
        }
        // The page style selects the first entry added, which is the lowest id. This moves the
        // selection to the first entry in list order: if tournament 3 starts after tournament 5,
        // then 3 is added first but 5 ends up selected.
        if (wasEmpty) {
            int32_t first = 0;
            if (CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &first))
                CtlFrameListSelectItem(list, first);
        }
        // A selected tournament that stays selected sends no notification, so its details are
        // reread here.
        SendTo(Child(frameId, ATN_TLIST_CHILD_DETAIL), ATN_DETAIL_MSG_REFRESH, nullptr, nullptr);
    }
    // The binary search compares a record with an id in both argument orders; these overloads let
    // one comparison handle either.
    static uint32_t IdOf(uint32_t id) { return id; }
    static uint32_t IdOf(const MissionTourn* t) { return t->id; }
    // Rebuild does not set the marks, so an entry it adds shows none until this has run.
    void Marks() {
        const FrameId list = List();
        if (!list)
            return;
        int32_t code = 0;
        for (FrameId item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code); item;
             item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, code, &code))
            FrameSendMsg(item, ENTRY_MSG_ENTERED,
                         (const void*)(uintptr_t)(MissionCliTournGetOwnInstance((uint32_t)code) ? 1 : 0), nullptr);
    }
    // A tournament no longer in the table counts as no selection.
    void Select(uint32_t id) {
        if (id && !MissionCliTournGet(id))
            id = 0;
        // Stored before anyone is notified, so a handler that asks for the selection already gets
        // the new one.
        m_selected = id;
        if (id) {
            const FrameId detail = Child(frameId, ATN_TLIST_CHILD_DETAIL);
            SendTo(detail, ATN_DETAIL_MSG_SET, (const void*)(uintptr_t)id, nullptr);
            SendTo(detail, ATN_DETAIL_MSG_REFRESH, nullptr, nullptr);
        }
        FrameNotify(frameId, TLIST_NOTIFY_SELECTION, id, 0);
    }
    // The selection cleared (its tournament removed): the details empty.
    void Clear() {
        // Rebuild also calls this directly when the table is empty, so it may run twice for one
        // change; the second run sends the same empty state again.
        m_selected = 0;
        const FrameId detail = Child(frameId, ATN_TLIST_CHILD_DETAIL);
        SendTo(detail, ATN_DETAIL_MSG_SET, nullptr, nullptr);
        SendTo(detail, ATN_DETAIL_MSG_REFRESH, nullptr, nullptr);
        FrameNotify(frameId, TLIST_NOTIFY_SELECTION, 0, 0);
    }

    uint32_t m_selected = 0;
};

// ---- the list pane ---------------------------------------------------------------------

class ListPane : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        Button(frameId, ATN_LISTPANE_CHILD_VIEW, TEXT_VIEW);
        Button(frameId, ATN_LISTPANE_CHILD_CLOSE, TEXT_CLOSE);
        if (const FrameId caption = FrameCreate(frameId, STYLE_CAPTION, ATN_LISTPANE_CHILD_CAPTION, CtlTextProc, 0, nullptr))
            CtlTextSetCodedText(caption, TextEncode(TEXT_CAPTION));
        FrameCreate(frameId, 0, ATN_LISTPANE_CHILD_LIST, AtnTournListProc, 0, nullptr);
        // View has nothing to open yet; the list's selection notification enables it.
        FrameEnable(Child(frameId, ATN_LISTPANE_CHILD_VIEW), 0);
    }
    // The pane passes these three messages to the list unchanged. If the list is gone the message
    // still counts as answered but the reply is not written, so a caller asking for the selection
    // should preset its value to 0.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (msgId != ATN_LIST_MSG_REBUILD && msgId != ATN_LIST_MSG_MARKS && msgId != ATN_LIST_MSG_GET_SELECTED)
            return 0;
        *answered = true;
        SendTo(Child(frameId, ATN_LISTPANE_CHILD_LIST), msgId, payload, reply);
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        switch (n->controlId) {
        case ATN_LISTPANE_CHILD_CLOSE:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotify(frameId, PANE_NOTIFY_CLOSE, 0, 0);
            break;
        case ATN_LISTPANE_CHILD_VIEW:
            // The selection is tested here as well as through the enabled state, so the dialog is
            // not sent a tournament id of 0.
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED && m_selected)
                FrameNotify(frameId, PANE_NOTIFY_VIEW, m_selected, 0);
            break;
        case ATN_LISTPANE_CHILD_LIST:
            if (n->notifyId == TLIST_NOTIFY_DOUBLE_CLICK) {
                // A double click presses the View button instead of notifying the dialog itself,
                // so both ways of opening a tournament pass through the same check.
                SendTo(Child(frameId, ATN_LISTPANE_CHILD_VIEW), CTL_BTN_MSG_CLICK, nullptr, nullptr);
            } else if (n->notifyId == TLIST_NOTIFY_SELECTION) {
                // The pane's own copy of the selection, kept in step by the notification that both
                // Select and Clear send.
                m_selected = (uint32_t)n->notifyData;
                FrameEnable(Child(frameId, ATN_LISTPANE_CHILD_VIEW), m_selected != 0);
            }
            break;
        default: break;
        }
    }
    // The caption is at the top, the buttons at the bottom right, and the list fills the space
    // between with a line free on either side. For 400 by 300 with a caption of 20, a line height
    // of 16 and buttons 24 high, the caption sits at 280 and the list runs from 40 to 264.
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        const float width = layout->width, line = FrameGetLineHeight(frameId);
        float top = layout->height;
        if (const FrameId caption = Child(frameId, ATN_LISTPANE_CHILD_CAPTION)) {
            const float h = FrameMeasure(caption, Vec2{width, 0}).y;
            top -= h;
            FrameSetRect(caption, Vec2{0, top}, Vec2{width, h});
        }
        top -= line;
        float right = width, bottom = 0;
        // Placed from the right edge inwards, so Close is rightmost with View directly to its
        // left. Two buttons narrower than 120 in a width of 400 start at 280 and 160.
        for (int32_t code : {ATN_LISTPANE_CHILD_CLOSE, ATN_LISTPANE_CHILD_VIEW}) {
            if (const FrameId button = Child(frameId, code)) {
                const Vec2  size = FrameMeasureUnbounded(button);
                const float w = fmaxf(size.x, BUTTON_MIN_WIDTH);
                right -= w;
                FrameSetRect(button, Vec2{right, 0}, Vec2{w, size.y});
                bottom = fmaxf(bottom, size.y);
            }
        }
        bottom += line;
        if (const FrameId list = Child(frameId, ATN_LISTPANE_CHILD_LIST))
            FrameSetRect(list, Vec2{0, bottom}, Vec2{width, fmaxf(top - bottom, 0)});
    }

private:
    uint32_t m_selected = 0;
};

}  // namespace atnlist

using namespace atnlist;

AtnMonthTexts AtnTournMonthTexts(uint32_t month) {
    // The row number is the month, so rows must stay in calendar order behind the fallback row 0.
    // Month 12 reads the last row, while 0 and 13 both read row 0.
    static const AtnMonthTexts s_months[13] = {
        {10666, {10666, 10666, 10666}, 10666},  // any other month
        {41160, {39732, 10696, 10690}, 10666}, {39738, {22084, 22072, 22078}, 10696},
        {10660, {10666, 41564, 39732}, 10690}, {10702, {41564, 22078, 22084}, 39738},
        {39738, {22078, 22072, 10690}, 10666}, {22066, {22084, 10690, 22078}, 39732},
        {10660, {22078, 39732, 41564}, 39738}, {10702, {10690, 22072, 10666}, 41160},
        {41564, {10696, 41160, 22066}, 39732}, {22072, {39732, 22084, 10702}, 41564},
        {41160, {22078, 10678, 22072}, 22084}, {10660, {10696, 10690, 10666}, 39732},
    };
    return s_months[month >= 1 && month <= 12 ? month : 0];
}

// Gives 1 when a belongs after b and 0 otherwise, with no negative result. Starts 100 and 200 give
// 0; equal starts with ids 7 and 3 give 1.
int AtnTournListCompare(FrameId a, FrameId b) {
    // The child code of an entry is its tournament id, as set by Rebuild, so no message to the
    // entry is needed.
    const uint32_t ida = (uint32_t)FrameGetChildCode(a), idb = (uint32_t)FrameGetChildCode(b);
    const MissionTourn* ta = MissionCliTournGet(ida);
    const MissionTourn* tb = MissionCliTournGet(idb);
    if (!ta || !tb) {
        LogMsg(LOG_WARNING, "Tournament list: tournament %u or %u no longer known, ordered by id", ida, idb);
        return ida > idb;
    }
    if (MissionTournGetStart(*ta) != MissionTournGetStart(*tb))
        return MissionTournGetStart(*ta) > MissionTournGetStart(*tb);
    return ida > idb;
}

int32_t AtnListPaneProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ListPane>(hdr, payload, reply);
}
int32_t AtnTournListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<TournList>(hdr, payload, reply);
}
int32_t AtnTournEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Entry>(hdr, payload, reply);
}
int32_t AtnTournDetailProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Detail>(hdr, payload, reply);
}
