// The character sheet: the window, its experience pane and its account page.
#include "vx/ui/game/attributes/attribframe.h"

#include "base/rtl/err.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/agentview/avapi.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/const.h"
#include "vx/const/programmer/constchar.h"
#include "vx/mission/mscli.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/controls/uictlprogress.h"
#include "vx/ui/controls/uictltab.h"
#include "vx/ui/game/gmcharstat.h"
#include "vx/ui/game/hud/gmaccountpoints.h"
#include "vx/ui/game/hud/gmposse.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uitip.h"

#include <algorithm>

namespace {

// Builds the character sheet from child frames and keeps their texts current. The window stacks a
// doll, two text lines, an experience pane and a tabbed page control, and the account tab holds a
// page which in turn holds a group of point rows. Children are found again by id rather than
// stored, so the handlers tolerate one that was not created. Game messages subscribed to in
// OnCreate drive the updates, and the texts and bar numbers come from free functions at the end.
// The chosen tab is the one piece of state that outlives a window.
constexpr uint32_t STATS_STYLE = 0x100, DOLL_STYLE = 0x2100, PAGES_STYLE = 0x100, LINE_STYLE = 0x80100;
constexpr int32_t  TEXT_STYLE_PROFESSIONS = 7, TEXT_STYLE_NAME = 8;
constexpr TextId   TEXT_PAGE_FACTIONS = 27539, TEXT_PAGE_TITLES = 27540, TEXT_PAGE_ACCOUNT = 61659;
constexpr uint32_t ACCOUNT_VIEW_STYLE = 0x20000;
constexpr TextId   TEXT_TWO_PROFESSIONS = 767;
constexpr float    DOLL_SIDE = 52, NAME_INSET_LEFT = 10, NAME_INSET_TOP = 8, LINE_GAP = 6, DOLL_GAP = 2, PANE_GAP = 4;
constexpr uint32_t FLAGS_DOLL = 0x94, FLAGS_LINE = 0x114, FLAGS_ACROSS_TOP = 0x130, FLAGS_FILL = 0x60;

constexpr uint32_t BAR_STYLE = 0x300, BAR_MOUSE = 17, BAR_SKIN = 4;
constexpr uint32_t STAT_DISPLAY_STYLE = 0x300;
constexpr uint32_t STAT_OTHER = 13;
constexpr TextId   TEXT_EXPERIENCE = 776, TEXT_TO_LEVEL = 774, TEXT_TO_LEVEL_HIGH = 775;
constexpr uint32_t LEVEL_HIGH = 19;
constexpr uint32_t FLAGS_BAR = 0x121, FLAGS_BOTTOM_LEFT = 0x85, FLAGS_BOTTOM_RIGHT = 0x89;

constexpr uint32_t MARKUP_STYLE = 0x300;
constexpr TextId   TEXT_ACCOUNT_INFO = 59946, TEXT_ACCOUNT_NAME = 59947;
constexpr uint32_t ACCOUNT_BIT_INFO = 549;
constexpr float    GROUP_MIN_WIDTH = 120;
constexpr uint32_t GROUP_STYLE = 0x300, HEADING_STYLE = 0x4300, GROUP_LIST_STYLE = 0x4300;
constexpr TextId   TEXT_GROUP[2] = {68597, 68600};
constexpr uint32_t FLAGS_GROUP_MEASURE = 0x112;

// Kept at file scope so that a sheet opened later starts on the tab last shown. It changes through
// Remember and the reset function below.
int32_t s_attribPage = ATTRIB_PAGE_FACTIONS;

FrameRectF Client(const FrameMsgLayout* l) { return FrameRectF{0, 0, l->width, l->height}; }

// Placement parameters with a fixed size. The mask has to name both fields, since it tells the
// margin code which inputs were filled in; the rest stays zero.
FrameMarginsParams Given(float width, float height) {
    FrameMarginsParams p = {};
    p.inputMask = FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT;
    p.width = width;
    p.height = height;
    return p;
}

// ---- The window ----------------------------------------------------------------

class Attributes : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        FrameCreate(id, STATS_STYLE, ATTRIB_CHILD_STATS, AttribStatsProc, 0, nullptr);
        if (const FrameId doll = FrameCreate(id, DOLL_STYLE, ATTRIB_CHILD_DOLL, GmAgentDollProc, 0, nullptr)) {
            const AgentId agent = CharCliAgentGetControlled();
            FrameSendMsg(doll, AGENT_DOLL_MSG_SET_AGENT, &agent, nullptr);
            const GmAgentDollZoom zoom = {0, 1};
            FrameSendMsg(doll, AGENT_DOLL_MSG_SET_ZOOM, &zoom, nullptr);
            const GmDollInteraction interaction = {0, 0, 14};
            FrameSendMsg(doll, AGENT_DOLL_MSG_SET_INTERACTION, &interaction, nullptr);
        }
        if (const FrameId pages = FrameCreate(id, PAGES_STYLE, ATTRIB_CHILD_PAGES, UiCtlTabProc, 0, nullptr)) {
            CtlPageAddPage(pages, (uintptr_t)TextEncode(TEXT_PAGE_FACTIONS), 0, ATTRIB_PAGE_FACTIONS,
                           AttribFactionPageProc, 0);
            CtlPageAddPage(pages, (uintptr_t)TextEncode(TEXT_PAGE_TITLES), 0, ATTRIB_PAGE_TITLES, AttribTitlesProc, 0);
            // The page gets this record by address, so it is static: the pointer stays good after
            // OnCreate has returned.
            static const CtlViewPageRecord account = {0, AttribAccountPageProc, 0};
            CtlPageAddPage(pages, (uintptr_t)TextEncode(TEXT_PAGE_ACCOUNT), ACCOUNT_VIEW_STYLE, ATTRIB_PAGE_ACCOUNT,
                           UiCtlViewProc, (uintptr_t)&account);
            // Comes after the pages are added, because the remembered page has to exist before it
            // can be shown.
            CtlPageShowPage(pages, s_attribPage);
        }
        if (const FrameId line = FrameCreate(id, LINE_STYLE, ATTRIB_CHILD_PROFESSIONS, CtlTextProc, 0, nullptr))
            FrameSetTextStyle(line, TEXT_STYLE_PROFESSIONS);
        if (const FrameId name = FrameCreate(id, LINE_STYLE, ATTRIB_CHILD_NAME, CtlTextProc, 0, nullptr)) {
            FrameSetTextStyle(name, TEXT_STYLE_NAME);
            // The player's coded name; none before the server named the player.
            if (const wchar_t* coded = CharCliPlayerGetName(MissionCliGetPlayerId()))
                CtlTextSetCodedText(name, coded);
        }
        // Fills the line by looking it up by id, so it has to follow the creation of that child.
        // The subscription after it covers later changes.
        SetProfessions();
        UiMsgSubscribe<UI_MSG_AGENT_INFO_CHANGED>(id);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != ATTRIB_CHILD_PAGES)
            return;
        // The page control goes with the window: the page it shows is kept.
        if (n->notifyId == FRAME_NOTIFY_CHILD_DESTROYED) {
            // The notice may arrive when the page control can no longer be asked, so its frame is
            // checked before the current page is read.
            if (FrameIsValid(n->frameId))
                Remember(CtlPageGetCurrent(n->frameId));
        } else if (n->notifyId == CTL_PAGE_NOTIFY_CHOSEN) {
            // Here the notice itself carries the chosen page, so the control need not be queried.
            Remember((int32_t)n->notifyData);
        }
    }
    // Second chance to keep the page: if the page control still exists when the window goes, its
    // current page is stored; if it is already gone, the notice handled above has had its turn.
    void OnDestroy() override {
        if (const FrameId pages = FrameGetChild(frameId, ATTRIB_CHILD_PAGES))
            Remember(CtlPageGetCurrent(pages));
    }
    // Places from the top down with a rectangle that shrinks as parts are taken from it; y1 is its
    // top edge, so the height minus y1 is what has been used. The order of the calls is therefore
    // the order on screen, and moving one shifts what follows.
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        const FrameId id = frameId;
        FrameRectF m = Client(l);
        float dollHeight = 0;
        if (const FrameId doll = FrameGetChild(id, ATTRIB_CHILD_DOLL)) {
            FrameMarginsParams p = Given(DOLL_SIDE, DOLL_SIDE);
            FrameMarginsPlace(doll, FLAGS_DOLL, &m, &p);
            // The placement writes the height it really used into the parameters. Without a doll
            // this stays 0 and the text lines alone decide.
            dollHeight = p.outHeight;
        }
        FrameMarginsInset(NAME_INSET_LEFT, FRAME_MARGINS_LEFT, &m);
        FrameMarginsInset(NAME_INSET_TOP, FRAME_MARGINS_TOP, &m);
        if (const FrameId name = FrameGetChild(id, ATTRIB_CHILD_NAME))
            FrameMarginsPlace(name, FLAGS_LINE, &m, nullptr);
        FrameMarginsInset(LINE_GAP, FRAME_MARGINS_TOP, &m);
        if (const FrameId line = FrameGetChild(id, ATTRIB_CHILD_PROFESSIONS))
            FrameMarginsPlace(line, FLAGS_LINE, &m, nullptr);
        // The header is as tall as its taller side. If the lines leave y1 at 340 of 400, they used
        // 60; against a doll of 52 the result is 60, and the experience pane starts 62 below the
        // top.
        const float used = std::max(l->height - m.y1, dollHeight);
        // Starting again from the full client area drops the left inset meant for the name, so the
        // panes below span the whole width.
        m = Client(l);
        FrameMarginsInset(used + DOLL_GAP, FRAME_MARGINS_TOP, &m);
        if (const FrameId stats = FrameGetChild(id, ATTRIB_CHILD_STATS))
            FrameMarginsPlace(stats, FLAGS_ACROSS_TOP, &m, nullptr);
        FrameMarginsInset(PANE_GAP, FRAME_MARGINS_TOP, &m);
        if (const FrameId pages = FrameGetChild(id, ATTRIB_CHILD_PAGES))
            FrameMarginsPlace(pages, FLAGS_FILL, &m, nullptr);
    }
    // The message can concern other agents too; the line is rebuilt only for the controlled one.
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgAgentProfessions* p = UiMsgPayload<UI_MSG_AGENT_INFO_CHANGED>(msgId, payload))
            if (p->agent == CharCliAgentGetControlled())
                SetProfessions();
        return 0;
    }

private:
    // A negative page means that none is current. Ignoring it keeps the last real choice instead
    // of overwriting it during teardown.
    static void Remember(int32_t page) {
        if (page >= 0)
            s_attribPage = page;
    }
    void SetProfessions() {
        if (const FrameId line = FrameGetChild(frameId, ATTRIB_CHILD_PROFESSIONS))
            CtlTextSetCodedText(line, AttribProfessionsText());
    }
};

// ---- The experience pane -------------------------------------------------------

class ExperienceTip : public UiTipContent {
public:
    const wchar_t* Text() override { return AttribExperienceTipText(); }
    // True for a change of the experience stat, the value the tip's text is computed from. The
    // message can only be seen here because Subscriptions names the same id.
    bool OnMessage(FrameId, uint32_t msgId, const void* payload) override {
        const UiMsgStat* stat = UiMsgPayload<UI_MSG_CHAR_STAT_CHANGED>(msgId, payload);
        return stat && stat->stat == CHAR_STAT_EXPERIENCE;
    }
    void Subscriptions(TArray<uint32_t>* ids) override { ids->Add(UI_MSG_CHAR_STAT_CHANGED); }
    // Each call makes a new object, which the caller receives as its own pointer; nothing here
    // keeps or frees it.
    static UiTipContent* Create(const UiTipFactory*) { return new ExperienceTip; }
};

// The experience pane: a progress bar on top, with two stat displays sharing the row below it. The
// pane itself refreshes only the bar; the two displays are separate controls that get just their
// stat id.
class AttribStats : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        // Static because the displays are handed the addresses of these records, which must not
        // end with this call.
        static const GmCharStatCreate level = {CHAR_STAT_LEVEL}, other = {STAT_OTHER};
        FrameCreate(id, STAT_DISPLAY_STYLE, ATTRIB_STATS_CHILD_LEVEL, GmCharStatProc, (uintptr_t)&level, nullptr);
        FrameCreate(id, STAT_DISPLAY_STYLE, ATTRIB_STATS_CHILD_OTHER, GmCharStatProc, (uintptr_t)&other, nullptr);
        if (const FrameId bar = FrameCreate(id, BAR_STYLE, ATTRIB_STATS_CHILD_BAR, UiCtlProgressStatProc, 0, nullptr)) {
            FrameSetMouseFlags(bar, BAR_MOUSE, 0);
            // The skin number travels in the pointer argument itself; it is not an address and
            // must not be read through.
            FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SKIN, (const void*)(uintptr_t)BAR_SKIN, nullptr);
            UiTipSetFactory(bar, 0, UiTipFactory{ExperienceTip::Create, 0});
            FrameSetTipPlacement(bar, 8, 1, Vec2{0, 0});
        }
        // Sets the first values at once, since the subscription below reports only later changes.
        Update();
        UiMsgSubscribe<UI_MSG_CHAR_STAT_CHANGED>(id);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        FrameRectF m = Client(l);
        if (const FrameId bar = FrameGetChild(frameId, ATTRIB_STATS_CHILD_BAR))
            FrameMarginsPlace(bar, FLAGS_BAR, &m, nullptr);
        // Both displays start from the same area left under the bar. Were they to share one
        // rectangle, placing the first could take space from the second, and they would no longer
        // sit in opposite corners of one row.
        FrameRectF rest = m;
        if (const FrameId level = FrameGetChild(frameId, ATTRIB_STATS_CHILD_LEVEL))
            FrameMarginsPlace(level, FLAGS_BOTTOM_LEFT, &m, nullptr);
        if (const FrameId other = FrameGetChild(frameId, ATTRIB_STATS_CHILD_OTHER))
            FrameMarginsPlace(other, FLAGS_BOTTOM_RIGHT, &rest, nullptr);
    }
    // The width is the bar's alone, while the height adds the taller of the two displays. A bar of
    // 200 by 16 over displays 14 and 18 high gives 200 by 34. A child that does not exist counts
    // as zero.
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        auto size = [this](int32_t code) {
            const FrameId child = FrameGetChild(frameId, code);
            return child ? FrameMeasureUnbounded(child) : Vec2{0, 0};
        };
        const Vec2 bar = size(ATTRIB_STATS_CHILD_BAR);
        const Vec2 level = size(ATTRIB_STATS_CHILD_LEVEL), other = size(ATTRIB_STATS_CHILD_OTHER);
        *m->result = {bar.x, bar.y + std::max(level.y, other.y)};
        Answer(0);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgStat* stat = UiMsgPayload<UI_MSG_CHAR_STAT_CHANGED>(msgId, payload))
            if (stat->stat == CHAR_STAT_EXPERIENCE)
                Update();
        return 0;
    }

private:
    // Sets maximum, current value and text together from one reading of the stat. The bar shows
    // progress inside the level, but its text gives the total experience.
    void Update() {
        const FrameId bar = FrameGetChild(frameId, ATTRIB_STATS_CHILD_BAR);
        if (!bar)
            return;
        const uint32_t experience = CharCliStatGet(CHAR_STAT_EXPERIENCE);
        uint32_t maximum = 1, value = 1;
        AttribExperienceBar(experience, &maximum, &value);
        CtlProgressSetMaximum(bar, maximum);
        CtlProgressSetCurrent(bar, value);
        CtlProgressSetText(bar, TextEncodeParams(TEXT_EXPERIENCE, TEXT_PARAM_NUM1, experience, 0));
    }
};

// ---- The account page and its group --------------------------------------------

class AccountPage : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        if (const FrameId text = FrameCreate(id, MARKUP_STYLE, ATTRIB_ACCOUNT_CHILD_TEXT, CtlTextMlProc, 0, nullptr))
            CtlTextMlSetCodedText(text, TextEncode(TEXT_ACCOUNT_INFO));
        // Starts hidden and stays so until SetName gets a name that is not empty; Stack then
        // leaves no gap for it.
        if (const FrameId name = FrameCreate(id, MARKUP_STYLE, ATTRIB_ACCOUNT_CHILD_NAME, CtlTextMlProc, 0, nullptr))
            FrameShow(name, 0);
        // The parameter 1 is not a pointer to anything: the group tests it for null or not, and so
        // picks its second kind.
        FrameCreate(id, GROUP_STYLE, ATTRIB_ACCOUNT_CHILD_GROUP, AttribAccountGroupProc, 1, nullptr);
        // The account may already be known when the page opens. If not, the two name messages
        // subscribed to below deliver it later.
        if (const CharAccountName* account = CharCliGetAccountInfo())
            SetName(account);
        UiMsgSubscribe<UI_MSG_ACCOUNT_NAME_SET>(id);
        UiMsgSubscribe<UI_MSG_ACCOUNT_NAME_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_HERO_ADDED>(id);
        UiMsgSubscribe<UI_MSG_COMPLETION_MARKED>(id);
        UiMsgSubscribe<UI_MSG_COMPLETION_CHANGED>(id);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        FrameRectF m = Client(l);
        // A null second argument makes Stack place the children; OnMeasure passes a size and gets
        // the extents instead.
        Stack(&m, nullptr);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        FrameRectF m = {0, 0, measure->width, measure->height};
        Vec2 occupied = {0, 0};
        Stack(&m, &occupied);
        *measure->result = occupied;
        Answer(0);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const CharAccountName* a = UiMsgPayload<UI_MSG_ACCOUNT_NAME_SET>(msgId, payload)) {
            SetName(a);
        } else if (const CharAccountName* c = UiMsgPayload<UI_MSG_ACCOUNT_NAME_CHANGED>(msgId, payload)) {
            // Both name messages carry the same record and end in SetName. The others do not touch
            // the name and lead to Refresh, a marked completion bit only if it is the one for the
            // account text.
            SetName(c);
        } else if (msgId == UI_MSG_HERO_ADDED || msgId == UI_MSG_COMPLETION_CHANGED) {
            Refresh();
        } else if (const UiMsgCompletionMarked* bit = UiMsgPayload<UI_MSG_COMPLETION_MARKED>(msgId, payload)) {
            if (bit->mapId == ACCOUNT_BIT_INFO)
                Refresh();
        }
        return 0;
    }

private:
    // Handles a null record and an empty name alike, by hiding the line. The layout is invalidated
    // in either case, because Stack skips hidden lines and everything below moves up or down.
    void SetName(const CharAccountName* account) {
        const FrameId name = FrameGetChild(frameId, ATTRIB_ACCOUNT_CHILD_NAME);
        if (!name)
            return;
        const bool shown = account && account->name[0];
        if (shown)
            CtlTextMlSetCodedText(name, TextEncodeParams(TEXT_ACCOUNT_NAME, TEXT_PARAM_STR1, account->name, 0));
        FrameShow(name, shown);
        FrameInvalidateLayout(frameId);
    }
    // Sets the same coded text again so that it is evaluated anew; its length may differ
    // afterwards, hence the new layout.
    void Refresh() {
        if (const FrameId text = FrameGetChild(frameId, ATTRIB_ACCOUNT_CHILD_TEXT))
            CtlTextMlSetCodedText(text, TextEncode(TEXT_ACCOUNT_INFO));
        FrameInvalidateLayout(frameId);
    }
    // The shown lines from the top, each followed by a line's height, then
    // the group at the top left.  Measuring adds the extents to *occupied.
    void Stack(FrameRectF* m, Vec2* occupied) {
        const FrameId id = frameId;
        const float line = FrameGetLineHeight(id);
        // The list order is the order on screen, name before text. A hidden or absent line is
        // skipped together with the gap after it.
        for (int32_t code : {ATTRIB_ACCOUNT_CHILD_NAME, ATTRIB_ACCOUNT_CHILD_TEXT}) {
            const FrameId child = FrameGetChild(id, code);
            if (!child || !FrameIsShown(child))
                continue;
            // Both branches use the same flags and the same gap. They must stay in step, or the
            // measured size would no longer fit what is placed.
            if (occupied) {
                FrameMarginsMeasure(child, FLAGS_ACROSS_TOP, m, occupied, nullptr);
                FrameMarginsInsetAccum(line, FRAME_MARGINS_TOP, m, occupied);
            } else {
                FrameMarginsPlace(child, FLAGS_ACROSS_TOP, m, nullptr);
                FrameMarginsInset(line, FRAME_MARGINS_TOP, m);
            }
        }
        const FrameId group = FrameGetChild(id, ATTRIB_ACCOUNT_CHILD_GROUP);
        if (!group)
            return;
        FrameMarginsParams p = {};
        // Only a minimum width is given: the group is at least 120 wide, and may grow with its
        // content.
        p.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
        p.width = GROUP_MIN_WIDTH;
        if (occupied) {
            // Measured into a size of its own and then joined by hand, widest width and summed
            // height: lines of 200 by 60 and a group of 120 by 80 give 200 by 140.
            Vec2 groupSize = {0, 0};
            FrameMarginsMeasure(group, FLAGS_DOLL, m, &groupSize, &p);
            occupied->x = std::max(occupied->x, groupSize.x);
            occupied->y += groupSize.y;
        } else {
            FrameMarginsPlace(group, FLAGS_DOLL, m, &p);
        }
    }
};

// A heading over a list of account point rows. The kind, chosen once at creation, decides both the
// heading's text and which rows are added; it is not stored, as layout and measuring work from the
// children alone.
class AccountGroup : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        // Any parameter other than null counts as kind 1, so the index into TEXT_GROUP stays at 0
        // or 1.
        const uint32_t kind = create && create->createParam ? 1 : 0;
        const FrameId id = frameId;
        if (const FrameId heading = FrameCreate(id, HEADING_STYLE, ATTRIB_GROUP_CHILD_HEADING, CtlTextProc, 0, nullptr)) {
            FrameSetTextStyle(heading, TEXT_STYLE_NAME);
            CtlTextSetCodedText(heading, TextEncode(TEXT_GROUP[kind]));
        }
        if (const FrameId list = FrameCreate(id, GROUP_LIST_STYLE, ATTRIB_GROUP_CHILD_LIST, CtlFrameListProc, 0, nullptr)) {
            // The rows' kinds, which their create parameters point at.
            static const uint32_t s_kinds[GM_ACCOUNT_POINT_KINDS] = {0, 1, 2, 3, 4, 5};
            // The rows of kind 0 in the order they are added. Each number serves as the item's id
            // and as the index into s_kinds, so it must stay below GM_ACCOUNT_POINT_KINDS.
            static const uint32_t kind0[] = {3, 4, 5, 1};
            if (kind == 0)
                for (uint32_t row : kind0)
                    CtlFrameListAddItem(list, 0, (int32_t)row, GmAccountPointsProc, (uintptr_t)&s_kinds[row]);
            else
                CtlFrameListAddItem(list, 0, 2, GmAccountPointsProc, (uintptr_t)&s_kinds[2]);
        }
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        FrameRectF m = Client(l);
        // Heading first, so that the list gets the area left beneath it. OnMeasure walks the
        // children in the same order.
        for (int32_t code : {ATTRIB_GROUP_CHILD_HEADING, ATTRIB_GROUP_CHILD_LIST})
            if (const FrameId child = FrameGetChild(frameId, code))
                FrameMarginsPlace(child, FLAGS_ACROSS_TOP, &m, nullptr);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        FrameRectF m = {0, 0, measure->width, measure->height};
        Vec2 occupied = {0, 0};
        for (int32_t code : {ATTRIB_GROUP_CHILD_HEADING, ATTRIB_GROUP_CHILD_LIST})
            if (const FrameId child = FrameGetChild(frameId, code))
                FrameMarginsMeasure(child, FLAGS_GROUP_MEASURE, &m, &occupied, nullptr);
        *measure->result = occupied;
        Answer(0);
    }
};

}  // namespace

// ---- Shared with the tests -------------------------------------------------------

int32_t AttribFrameGetPage() { return s_attribPage; }
// Puts back the same page the variable starts with, so a test does not inherit the tab of an
// earlier one.
void    AttribFrameResetPage() { s_attribPage = ATTRIB_PAGE_FACTIONS; }

// Gives a coded text, not a readable one. Both outputs start at 0, which counts as no profession,
// so a lookup that writes nothing ends in the empty text.
const wchar_t* AttribProfessionsText() {
    uint8_t primary = 0, secondary = 0;
    AvCharGetProfessions(CharCliAgentGetControlled(), &primary, &secondary);
    // Valid ids run from 1 to CHAR_PROFESSIONS - 1; the check keeps anything else away from the
    // name lookup.
    auto known = [](uint8_t p) { return p && p < CHAR_PROFESSIONS; };
    // Two known professions go through a text with two slots, the second numbered directly after
    // the first.
    if (known(primary) && known(secondary))
        return TextEncodeParams(TEXT_TWO_PROFESSIONS, TEXT_PARAM_CODED1, TextEncode(ConstCharGetProfessionName(primary)),
                                TEXT_PARAM_CODED1 + 1, TextEncode(ConstCharGetProfessionName(secondary)), 0);
    if (known(primary))
        return TextEncode(ConstCharGetProfessionName(primary));
    // Reached whenever the primary is unknown, even if a secondary is known.
    return L"";
}

// Past the last level (no next level) the bar is full; experience below
// the level's start fills nothing rather than wrapping.
void AttribExperienceBar(uint32_t experience, uint32_t* maximum, uint32_t* value) {
    uint32_t start = 0, next = 0;
    CharCliExperienceGetLevelRange(experience, &start, &next);
    // Also catches an empty or reversed range, so the subtraction below cannot wrap and the
    // maximum is never 0. For a level from 1000 to 3000, experience 1500 gives maximum 2000 and
    // value 500; 3500 is capped at 2000.
    if (next == UINT32_MAX || next <= start) {
        *maximum = *value = 1;
        return;
    }
    *maximum = next - start;
    *value = experience > start ? std::min(experience - start, *maximum) : 0;
}

const wchar_t* AttribExperienceTipText() {
    const uint32_t experience = CharCliStatGet(CHAR_STAT_EXPERIENCE);
    uint32_t start = 0, next = 0;
    CharCliExperienceGetLevelRange(experience, &start, &next);
    // Never wraps: with the next level at 3000, experience 1800 leaves 1200, while 3000 or more
    // leaves 0, as does a missing next level.
    const uint32_t left = next != UINT32_MAX && next > experience ? next - experience : 0;
    // Level 19 still gets the ordinary text; the other one begins at level 20.
    const TextId text = CharCliStatGet(CHAR_STAT_LEVEL) > LEVEL_HIGH ? TEXT_TO_LEVEL_HIGH : TEXT_TO_LEVEL;
    return TextEncodeParams(text, TEXT_PARAM_NUM1, left, 0);
}

// The frame procedures from here on do no work of their own: each ties one class above to the
// shared instance handler, which gives the frame code a plain function to call.
int32_t AttributesProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Attributes>(hdr, payload, reply);
}
int32_t AttribStatsProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<AttribStats>(hdr, payload, reply);
}
int32_t AttribAccountPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<AccountPage>(hdr, payload, reply);
}
int32_t AttribAccountGroupProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<AccountGroup>(hdr, payload, reply);
}
