// The quest log's detail pages (a quest's details, the mission's
// objectives) and their task lines.
#include "vx/ui/game/quest/questlog.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/const.h"
#include "vx/const/constmission.h"
#include "vx/ui/controls/uictlbullet.h"
#include "vx/ui/game/quest/questtext.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

#include <string>
#include <vector>

namespace questdetail {

// Builds the pages for a quest's details and a mission's objectives, and the task lines both of
// them hold. The details page reads its texts from the quest client, requests them when they are
// missing and fills itself once a UI message reports them; the objectives text is decoded first
// and cut into task lines when the decoded text arrives. The objectives page makes its lines from
// the client's current objectives and then follows added, done and changed messages. Both pages
// stack their children with one routine used for measuring and for placing, so the two results
// agree. The pages change existing task lines through control messages.
constexpr TextId   TEXT_LITERAL = 8;  // shows its literal parameter as it is
constexpr TextId   TEXT_LOCATION_AND_MAP = 1127, TEXT_LOCATION = 1126;
constexpr uint32_t LOCATION_COLOR = 0xFFFFEAB8;
constexpr uint32_t CHILD_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_MEASURE;
constexpr uint32_t STACK_FLAGS = FRAME_MARGINS_CONSUME_V | FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_H;
constexpr uint32_t DECODE_OBJECTIVES = 1;
constexpr uint32_t OBJECTIVE_BULLET = 0x1;
constexpr float    GAP = 6, BULLET_GAP = 4;

// Carries a small number in the pointer itself. Zero arrives as null, which the task line relies
// on when it reads a null payload as not done.
const void* Payload(uint32_t value) { return (const void*)(uintptr_t)value; }

// Stacks the shown children of the codes from the top at full width.
void Stack(FrameId id, const int32_t* codes, unsigned count, FrameRectF* m, Vec2* size, bool place) {
    // The gap goes before each shown child except the first. Hidden children are skipped before
    // that, so they leave no double gap.
    bool first = true;
    for (unsigned i = 0; i < count; ++i) {
        const int32_t code = codes[i];
        const FrameId child = FrameGetChild(id, code);
        if (!child || !FrameIsShown(child))
            continue;
        if (!first)
            FrameMarginsInset(GAP, FRAME_MARGINS_TOP, m);
        first = false;
        // Both passes use the same flags and shrink the same margins, so the next child starts
        // below this one. Two children of 30 and 20 take 30 + 6 + 20 = 56 from the top.
        place ? FrameMarginsPlace(child, STACK_FLAGS, m, nullptr) : FrameMarginsMeasure(child, STACK_FLAGS, m, size, nullptr);
    }
}

// Pages answer their measure by stacking the same way as their layout.
class StackPage : public UiCtlBase {
public:
    void OnLayout(const FrameMsgLayout* l) override {
        if (l) {
            FrameRectF m = {0, 0, l->width, l->height};
            unsigned count = 0;
            const int32_t* codes = Order(&count);
            Stack(frameId, codes, count, &m, nullptr, true);
        }
        Answer(0);
    }
    // Only the height comes from the children; the width is handed back as offered.
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result) {
            FrameRectF m = {0, 0, measure->width, measure->height};
            Vec2 size = {0, 0};
            unsigned count = 0;
            const int32_t* codes = Order(&count);
            Stack(frameId, codes, count, &m, &size, false);
            *measure->result = Vec2{measure->width, size.y};
        }
        Answer(0);
    }

protected:
    // The children stacked, top first.
    virtual const int32_t* Order(unsigned* count) const = 0;
};

// ---- A quest's details ------------------------------------------------------------

class Details : public StackPage {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        // The parameter is the quest's number itself, not a pointer to a structure.
        m_quest = create ? (uint32_t)create->createParam : 0;
        const FrameId id = frameId;
        FrameCreate(id, CHILD_STYLE, QUEST_DETAIL_CHILD_TASKS, CtlFrameListProc, 0, nullptr);
        if (const FrameId line = FrameCreate(id, CHILD_STYLE, QUEST_DETAIL_CHILD_LOCATION, CtlTextProc, 0, nullptr))
            CtlTextSetColor(line, LOCATION_COLOR);
        FrameCreate(id, CHILD_STYLE, QUEST_DETAIL_CHILD_DESCRIPTION, CtlTextMlProc, 0, nullptr);
        if (!FrameIsValid(id))
            return;
        FrameMsgSubscribe(id, FRAME_MSG_FONT_SET);
        // Subscribed before Fill, which may send the request, so that the reply cannot come before
        // the page listens for it.
        UiMsgSubscribe<UI_MSG_QUEST_DESCRIPTION>(id);
        Fill(true);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        // The message may concern any quest. Fill is told not to ask, so details that are still
        // missing after a reply do not set off another request.
        if (const UiMsgQuest* m = UiMsgPayload<UI_MSG_QUEST_DESCRIPTION>(msgId, payload))
            if (m->questId == m_quest)
                Fill(false);
        return 0;
    }
    // Another font changes the height of the texts, so the page has to be measured again.
    void OnFontSet(const FrameMsgFontSet*) override { FrameInvalidateSize(frameId); }
    void OnDecodedText(const FrameMsgTextDecoded* d) override {
        if (!d || d->key != DECODE_OBJECTIVES)
            return;
        const FrameId list = FrameGetChild(frameId, QUEST_DETAIL_CHILD_TASKS);
        if (!list)
            return;
        // The old lines stay until the new text has been decoded, so the page does not stand empty
        // in between.
        CtlFrameListClear(list);
        // The split lines are just start and length within this string, so the copy must last
        // until the loop is done.
        const std::wstring text = d->text ? d->text : L"";
        std::vector<QuestTaskLine> lines;
        QuestTaskLinesSplit(text.c_str(), &lines);
        int32_t code = 0;
        for (const QuestTaskLine& line : lines) {
            const std::wstring piece = text.substr(line.start, line.length);
            // The piece is already plain text, but a task line takes coded text, so it is wrapped
            // as a literal parameter.
            const std::wstring coded = TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, piece.c_str(), 0);
            const FrameId task = CtlFrameListAddItem(list, 0, code++, QuestTaskLineProc, (uintptr_t)coded.c_str());
            // Stops if a line could not be made or the list went away meanwhile; lines already
            // added stay as they are.
            if (!task || !FrameIsValid(list))
                return;
            // The create parameter has room for the text alone, so the done state follows as a
            // message.
            FrameSendMsg(task, QUEST_TASK_MSG_SET_DONE, Payload(line.done), nullptr);
        }
    }

protected:
    const int32_t* Order(unsigned* count) const override {
        static constexpr int32_t order[] = {QUEST_DETAIL_CHILD_TASKS, QUEST_DETAIL_CHILD_LOCATION,
                                            QUEST_DETAIL_CHILD_DESCRIPTION};
        *count = 3;
        return order;
    }

private:
    // Called with true at creation and with false from the reply message. Until details exist the
    // page stays as it is.
    void Fill(bool ask) {
        const FrameId id = frameId;
        CharQuestDetails details = {};
        if (!CharCliQuestGetDetails(m_quest, &details)) {
            // Asked once; the reply's UI message fills the page.
            if (ask)
                CharCliQuestRequestDetails(m_quest);
            return;
        }
        if (const FrameId line = FrameGetChild(id, QUEST_DETAIL_CHILD_LOCATION)) {
            const std::wstring location = details.thirdText ? details.thirdText : L"";
            // Stays empty for the value that means no map, for a number out of range and for a map
            // without a data row; the location line then makes do with the location text.
            std::wstring       map;
            // CONST_MAPS is the server's "no map"; past it no row exists.
            if (details.detailValue > CONST_MAPS)
                LogMsg(LOG_WARNING, "Quest log: quest %u names map %u, none shown", m_quest, details.detailValue);
            else if (details.detailValue < CONST_MAPS)
                if (const MissionClientData* row = ConstMissionGetClientData(details.detailValue))
                    map = TextEncode(row->nameText);
            // With both texts the line uses the form with two parameters. With just one of them,
            // whichever it is goes into the single-parameter form.
            if (!location.empty() && !map.empty())
                CtlTextSetCodedText(line, TextEncodeParams(TEXT_LOCATION_AND_MAP, TEXT_PARAM_CODED1, location.c_str(),
                                                           TEXT_PARAM_CODED1 + 1, map.c_str(), 0));
            else if (!location.empty() || !map.empty())
                CtlTextSetCodedText(line, TextEncodeParams(TEXT_LOCATION, TEXT_PARAM_CODED1,
                                                           map.empty() ? location.c_str() : map.c_str(), 0));
            // Hiding the empty line makes Stack pass over it, so no gap remains between the tasks
            // and the description.
            FrameShow(line, !location.empty() || !map.empty());
        }
        if (!FrameIsValid(id))
            return;
        if (details.objectivesText && details.objectivesText[0]) {
            FrameDecodeText(id, details.objectivesText, DECODE_OBJECTIVES);
        } else {
            // A decode still under way would bring back lines of an earlier text after the list
            // has been cleared.
            FrameCancelTextDecode(id, DECODE_OBJECTIVES);
            if (const FrameId list = FrameGetChild(id, QUEST_DETAIL_CHILD_TASKS))
                CtlFrameListClear(list);
        }
        if (!FrameIsValid(id))
            return;
        if (const FrameId description = FrameGetChild(id, QUEST_DETAIL_CHILD_DESCRIPTION)) {
            if (details.description && details.description[0]) {
                CtlTextMlSetCodedText(description, details.description);
            } else {
                LogMsg(LOG_WARNING, "No description text found for challenge %u", m_quest);
                // Setting an empty text removes a description left from an earlier fill.
                CtlTextMlSetCodedText(description, L"");
            }
        }
    }

    uint32_t m_quest = 0;
};

// ---- The mission's objectives ------------------------------------------------------

class Objectives : public StackPage {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        const FrameId list = FrameCreate(id, CHILD_STYLE, QUEST_OBJECTIVES_CHILD_LIST, CtlFrameListProc, 0, nullptr);
        if (!list || !FrameIsValid(id))
            return;
        unsigned it = 0;
        // The cursor it belongs to the enumeration, which ends with 0xFFFFFFFF; that value can
        // therefore not be an objective id here.
        for (uint32_t o = CharCliObjectiveEnum(&it); o != 0xFFFFFFFF; o = CharCliObjectiveEnum(&it)) {
            CharObjectiveInfo info = {L"", 0};
            CharCliObjectiveGet(o, &info);
            // A false result means that a line could not be made or the list is gone, so creation
            // stops before the subscriptions.
            if (!Add(o, info.text, info.state))
                return;
        }
        UiMsgSubscribe<UI_MSG_OBJECTIVE_ADDED>(id);
        UiMsgSubscribe<UI_MSG_OBJECTIVE_DONE>(id);
        UiMsgSubscribe<UI_MSG_OBJECTIVE_TEXT_CHANGED>(id);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        const FrameId list = FrameGetChild(frameId, QUEST_OBJECTIVES_CHILD_LIST);
        if (!list)
            return 0;
        if (const UiMsgObjective* m = UiMsgPayload<UI_MSG_OBJECTIVE_ADDED>(msgId, payload)) {
            // An objective that already has a line is left unchanged by Add, so a repeated message
            // makes no duplicate.
            Add(m->objectiveId, m->codedText, m->state);
        } else if (const UiMsgObjectiveId* d = UiMsgPayload<UI_MSG_OBJECTIVE_DONE>(msgId, payload)) {
            // An objective without a line is passed over; a later added message brings its own
            // state.
            if (const FrameId line = Line(list, d->objectiveId))
                FrameSendMsg(line, QUEST_TASK_MSG_SET_DONE, Payload(1), nullptr);
        } else if (const UiMsgObjectiveId* t = UiMsgPayload<UI_MSG_OBJECTIVE_TEXT_CHANGED>(msgId, payload)) {
            if (const FrameId line = Line(list, t->objectiveId)) {
                CharObjectiveInfo info = {L"", 0};
                // The message names the objective alone, so its text is read from the client. An
                // empty one is not sent on, because the task line insists on a text that is not
                // empty.
                CharCliObjectiveGet(t->objectiveId, &info);
                if (info.text && info.text[0])
                    FrameSendMsg(line, QUEST_TASK_MSG_SET_TEXT, info.text, nullptr);
            }
        }
        return 0;
    }

protected:
    const int32_t* Order(unsigned* count) const override {
        static constexpr int32_t order[] = {QUEST_OBJECTIVES_CHILD_LIST};
        *count = 1;
        return order;
    }

private:
    // Objective ids are the lines' codes: the ids are the server's, so
    // they are looked up, never used as a position.
    static FrameId Line(FrameId list, uint32_t objective) {
        return CtlFrameListGetItemFrameId(list, (int32_t)objective);
    }
    // Returns whether the caller can go on, not whether a line was added: a duplicate gives true,
    // a missing list or a failed line false.
    bool Add(uint32_t objective, const wchar_t* codedText, uint32_t state) {
        const FrameId list = FrameGetChild(frameId, QUEST_OBJECTIVES_CHILD_LIST);
        if (!list || Line(list, objective))
            return list != 0;
        // The bullet is decided by the state at creation. Later messages change the done mark or
        // the text but do not add or remove it.
        const uint32_t style = (state & OBJECTIVE_BULLET) ? 0 : QUEST_TASK_STYLE_NO_BULLET;
        const FrameId  line = CtlFrameListAddItem(list, style, (int32_t)objective, QuestTaskLineProc,
                                                  (uintptr_t)(codedText ? codedText : L""));
        if (!line || !FrameIsValid(list))
            return false;
        // The state holds several bits, so the done bit is reduced to 0 or 1 before it is sent.
        FrameSendMsg(line, QUEST_TASK_MSG_SET_DONE, Payload((state & CHAR_OBJECTIVE_DONE) != 0), nullptr);
        return FrameIsValid(list);
    }
};

// ---- A task line ---------------------------------------------------------------------

class TaskLine : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId id = frameId;
        // Without the bullet child, Place starts the text at the left edge and Done has no bullet
        // to update.
        if (!(Styles() & QUEST_TASK_STYLE_NO_BULLET))
            FrameCreate(id, 0, QUEST_TASK_CHILD_BULLET, UiCtlBulletProc, 0, nullptr);
        const wchar_t* coded = create ? (const wchar_t*)create->createParam : nullptr;
        FrameCreate(id, 0, QUEST_TASK_CHILD_TEXT, CtlTextMlProc, (uintptr_t)(coded ? coded : L""), nullptr);
        // Gives a new line its open colour and bullet state, so it looks right even if no done
        // message follows.
        if (FrameIsValid(id))
            Done(false);
    }
    // Success is reported through answered; the return value is 0 for handled messages as well.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (msgId == QUEST_TASK_MSG_SET_DONE) {
            Done(payload != nullptr);
        } else if (msgId == QUEST_TASK_MSG_IS_DONE) {
            if (ALWAYS_TEXT(reply, "isDone"))
                *(uint32_t*)reply = m_done;
        } else if (msgId == QUEST_TASK_MSG_SET_TEXT) {
            const wchar_t* coded = (const wchar_t*)payload;
            // An empty text is refused and the line keeps the one it has.
            if (ALWAYS_TEXT(coded && coded[0], "codedText && codedText[0]"))
                if (const FrameId text = FrameGetChild(frameId, QUEST_TASK_CHILD_TEXT))
                    CtlTextMlSetCodedText(text, coded);
        } else {
            return 0;
        }
        *answered = true;
        return 0;
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        FrameRectF m = {0, 0, l->width, l->height};
        Place(&m, nullptr, true);
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        FrameRectF m = {0, 0, measure->width, measure->height};
        Vec2 size = {0, 0};
        Place(&m, &size, false);
        *measure->result = Vec2{measure->width, size.y};
        Answer(0);
    }

private:
    // Serves both passes with the same steps, so the measured height belongs to the same text
    // width that layout uses. Measuring hands one size to bullet and text in turn.
    void Place(FrameRectF* m, Vec2* size, bool place) {
        constexpr uint32_t BULLET_FLAGS = FRAME_MARGINS_CONSUME_H | FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP;
        if (const FrameId bullet = FrameGetChild(frameId, QUEST_TASK_CHILD_BULLET)) {
            // The bullet works on a copy of the margins, and just the left edge is taken over from
            // it. Text and bullet thus start at the same height. If the bullet leaves the copy's
            // left edge at 12, the text begins at 16.
            FrameRectF b = *m;
            place ? FrameMarginsPlace(bullet, BULLET_FLAGS, &b, nullptr)
                  : FrameMarginsMeasure(bullet, BULLET_FLAGS, &b, size, nullptr);
            m->x0 = b.x0 + BULLET_GAP;
        }
        if (const FrameId text = FrameGetChild(frameId, QUEST_TASK_CHILD_TEXT))
            place ? FrameMarginsPlace(text, STACK_FLAGS, m, nullptr)
                  : FrameMarginsMeasure(text, STACK_FLAGS, m, size, nullptr);
    }
    // Sets all parts again whatever the former state was, so it also serves for the first setup.
    void Done(bool done) {
        m_done = done;
        const uint32_t flags = done ? QUEST_TASK_FORMAT_DONE : 0;
        if (const FrameId text = FrameGetChild(frameId, QUEST_TASK_CHILD_TEXT)) {
            const uint32_t color = done ? QUEST_TASK_COLOR_DONE : QUEST_TASK_COLOR_OPEN;
            // The colour goes by address while the format below goes as a number in the pointer;
            // swapping the two forms would make the text control misread its payload.
            FrameSendMsg(text, CTL_TEXTML_MSG_SET_TEXT_COLOR, &color, nullptr);
            FrameSendMsg(text, CTL_TEXTML_MSG_SET_FORMAT, Payload(flags), nullptr);
        }
        // The bullet's state is the opposite of done: 1 while the task is open, 0 once it is
        // finished.
        if (const FrameId bullet = FrameGetChild(frameId, QUEST_TASK_CHILD_BULLET))
            FrameSendMsg(bullet, UI_BULLET_MSG_SET_STATE, Payload(!done), nullptr);
    }

    bool m_done = false;
};

}  // namespace questdetail

int32_t QuestDetailProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<questdetail::Details>(hdr, payload, reply);
}
int32_t QuestObjectivesProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<questdetail::Objectives>(hdr, payload, reply);
}
// Both pages pass this procedure when they add a line, with the coded text as the create
// parameter.
int32_t QuestTaskLineProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<questdetail::TaskLine>(hdr, payload, reply);
}
