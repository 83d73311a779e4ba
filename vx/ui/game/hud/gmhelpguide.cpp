// The help guide's context of recent missions and skills, its search and
// its dialog; its page of topics is gmhelpguidepage.cpp.
#include "vx/ui/game/hud/gmhelpguide.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/const/const.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

#include <algorithm>
#include <string.h>

namespace {

// Keeps two newest-first lists of missions and skills in one static record, and runs the search
// dialog. HelpGuideContextCreate must come before the two Find functions, which move an entry to
// the front and then broadcast, so that listeners can read the new order back through the Recent
// functions. The dialog does not use that record: a click on its button, or Enter in the text,
// leads to Search, which turns the typed text into an address with HelpGuideSearchUrl and opens
// it.
constexpr int URL_ID_ENCYCLOPEDIA = 20;
constexpr uint32_t TEXT_SEARCH = 70138;
constexpr uint32_t BUTTON_STYLE = 0x20100, EDIT_STYLE = 0x100, DIVIDER_STYLE = 0x2100, VIEW_STYLE = 0x20100;
constexpr float    EDIT_GAP = 3;
constexpr unsigned SEARCH_CHARS = 256;

// Newest first; a fixed list of the table's length each.
struct Context {
    HelpGuideMission missions[HELP_GUIDE_RECENT_MISSIONS];
    // Only the first missionCount entries are meaningful, and MoveToFront keeps the count within
    // the array's length; skillCount does the same for skills.
    unsigned         missionCount;
    uint32_t         skills[HELP_GUIDE_RECENT_SKILLS];
    unsigned         skillCount;
};
Context  s_record;
// Points at s_record while the context is open and is null otherwise, so it doubles as the open
// flag and there is nothing to free.
Context* s_context = nullptr;

// Moves entry `at` (or, at `count`, a new one, the oldest dropped when the
// list is full) to the front; false when it already was there.
template <class T> bool MoveToFront(T* list, unsigned* count, unsigned max, const T& value, unsigned at) {
    // The count is tested too because in an empty list a new entry also has `at` 0, and that one
    // must still be stored.
    if (at == 0 && *count)
        return false;
    // With 2 of 5 used, a new entry raises the count to 3 and shifts from index 2; with 5 of 5 the
    // count stays and the shift from index 4 overwrites the oldest.
    if (at == *count) {
        if (*count < max)
            ++*count;
        at = *count - 1;
    }
    // Runs from the back so that an entry is copied before it is overwritten: {7, 8, 9} with `at`
    // 2 becomes {7, 7, 8}, then {9, 7, 8}. `value` must not refer into the list, since the shift
    // would change it.
    for (unsigned i = at; i > 0; --i)
        list[i] = list[i - 1];
    list[0] = value;
    return true;
}

}  // namespace

void HelpGuideContextCreate() {
    if (!ALWAYS_TEXT(!s_context, "!HelpGuide::s_context"))
        return;
    s_context = &s_record;
    memset(s_context, 0, sizeof(*s_context));
}

void HelpGuideContextDestroy() {
    // The entries stay in s_record; the next HelpGuideContextCreate clears them.
    ASSERT_TEXT(s_context, "HelpGuide::s_context");
    s_context = nullptr;
}

bool HelpGuideContextIsOpen() { return s_context != nullptr; }

void HelpGuideContextReset() {
    if (ALWAYS_TEXT(s_context, "HelpGuide::s_context"))
        memset(s_context, 0, sizeof(*s_context));
}

void HelpGuideFindMission(uint32_t missionId, uint32_t mapKind) {
    if (!ALWAYS_TEXT(s_context, "HelpGuide::s_context"))
        return;
    if (missionId >= CONST_MAPS) {
        LogMsg(LOG_WARNING, "Help guide: mission %u is past the table; not recorded", missionId);
        return;
    }
    Context*       c = s_context;
    unsigned       at = 0;
    // Both fields must match, so one mission met as an outpost and as a game map takes two
    // entries.
    while (at < c->missionCount && (c->missions[at].missionId != missionId || c->missions[at].mapKind != mapKind))
        ++at;
    // The broadcast comes after the list has changed, because the page's group refills from it on
    // this message. Meeting the newest mission again sends nothing.
    if (MoveToFront(c->missions, &c->missionCount, HELP_GUIDE_RECENT_MISSIONS, HelpGuideMission{missionId, mapKind}, at))
        UiMsgBroadcast<UI_MSG_HELP_RECENT_MISSIONS>();
}

void HelpGuideFindSkill(uint32_t skillId) {
    if (!ALWAYS_TEXT(s_context, "HelpGuide::s_context"))
        return;
    // Group::FillSkills looks recorded ids up in the skill table without a check of its own, so
    // this bound has to hold for whatever gets into the list.
    if (skillId >= CONST_SKILLS) {
        LogMsg(LOG_WARNING, "Help guide: skill %u is past the table; not recorded", skillId);
        return;
    }
    Context* c = s_context;
    unsigned at = 0;
    while (at < c->skillCount && c->skills[at] != skillId)
        ++at;
    if (MoveToFront(c->skills, &c->skillCount, HELP_GUIDE_RECENT_SKILLS, skillId, at))
        UiMsgBroadcast<UI_MSG_HELP_RECENT_SKILLS>();
}

unsigned HelpGuideRecentMissions(HelpGuideMission* out, unsigned max) {
    // A closed context counts as an empty list, so callers need not ask HelpGuideContextIsOpen
    // first.
    const unsigned n = s_context ? std::min(max, s_context->missionCount) : 0;
    for (unsigned i = 0; i < n; ++i)
        out[i] = s_context->missions[i];
    return n;
}

unsigned HelpGuideRecentSkills(uint32_t* out, unsigned max) {
    const unsigned n = s_context ? std::min(max, s_context->skillCount) : 0;
    for (unsigned i = 0; i < n; ++i)
        out[i] = s_context->skills[i];
    return n;
}

void HelpGuideSearchUrl(const wchar_t* searchText, wchar_t* buffer) {
    if (!searchText || !searchText[0]) {
        UrlBuild(URL_ID_ENCYCLOPEDIA, HELP_GUIDE_URL_CHARS, buffer);
        return;
    }
    UrlAppendSearch(searchText, HELP_GUIDE_URL_CHARS, buffer);
    // The address is cut to the buffer: an escape cut short would make a
    // different (or an invalid) search, so it goes whole.
    const unsigned length = StrLen(buffer);
    // Looks at the last two characters only: an address ending in "%" or "%2" loses that piece,
    // while a whole "%20" has its percent sign third from the end and stays.
    for (unsigned back = 1; back <= 2 && back <= length; ++back)
        if (buffer[length - back] == L'%') {
            buffer[length - back] = 0;
            break;
        }
}

namespace {

class HelpGuide : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        if (const FrameId button = FrameCreate(id, BUTTON_STYLE, HELP_GUIDE_CHILD_SEARCH, UiCtlBtnProc, 0, nullptr))
            CtlBtnSetCodedText(button, TextEncode(TEXT_SEARCH));
        FrameCreate(id, EDIT_STYLE, HELP_GUIDE_CHILD_TEXT, UiCtlEditProc, 0, nullptr);
        FrameCreate(id, DIVIDER_STYLE, HELP_GUIDE_CHILD_DIVIDER, UiCtlDividerProc, 0, nullptr);
        // Static because the view is given its address as the create parameter, which stays valid
        // after OnCreate returns.
        static const CtlViewPageRecord page = {0, HelpGuidePageProc, 0};
        FrameCreate(id, VIEW_STYLE, HELP_GUIDE_CHILD_VIEW, UiCtlViewProc, (uintptr_t)&page, nullptr);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        // Search is called from this branch alone; Enter in the text sends the button a click
        // instead of searching by itself.
        if (n->controlId == HELP_GUIDE_CHILD_SEARCH && n->notifyId == CTL_BTN_NOTIFY_CLICKED)
            Search();
        else if (n->controlId == HELP_GUIDE_CHILD_TEXT && n->notifyId == CTL_EDIT_NOTIFY_ENTER)
            if (const FrameId button = FrameGetChild(frameId, HELP_GUIDE_CHILD_SEARCH))
                FrameSendMsg(button, CTL_BTN_MSG_CLICK, nullptr, nullptr);
    }
    // The button at the top right, the search text left of it, the divider
    // and the view below.
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        const FrameId button = FrameGetChild(frameId, HELP_GUIDE_CHILD_SEARCH);
        const FrameId edit = FrameGetChild(frameId, HELP_GUIDE_CHILD_TEXT);
        const FrameId divider = FrameGetChild(frameId, HELP_GUIDE_CHILD_DIVIDER);
        const FrameId view = FrameGetChild(frameId, HELP_GUIDE_CHILD_VIEW);
        Vec2 size = button ? FrameMeasureUnbounded(button) : Vec2{0, 0};
        size.x = std::max(size.x, HELP_GUIDE_BUTTON_MIN_WIDTH);
        // Heights count from the bottom. In a dialog 500 by 400 with a button 100 by 24, top is
        // 376 and the text gets 500 - 100 - 3 = 397 across; a divider 2 high lowers top to 374,
        // which is then the view's height.
        float top = l->height - size.y;
        if (button)
            FrameSetRect(button, {l->width - size.x, top}, size);
        if (edit) {
            const Vec2 e = FrameMeasureUnbounded(edit);
            // A text control that measures no height takes the button's, and a taller one is cut
            // to it; a lower one is centred, so 20 beside 24 sits 2 above top.
            const float h = std::min(e.y > 0 ? e.y : size.y, size.y);
            FrameSetRect(edit, {0, top + (size.y - h) / 2}, {std::max(0.0f, l->width - size.x - EDIT_GAP), h});
        }
        if (divider) {
            const float h = FrameMeasureUnbounded(divider).y;
            top -= h;
            FrameSetRect(divider, {0, top}, {l->width, h});
        }
        if (view)
            FrameSetRect(view, {0, 0}, {l->width, std::max(0.0f, top)});
    }

private:
    void Search() {
        // Zeroed so that a missing text control gives an empty search, which opens the start page.
        wchar_t text[SEARCH_CHARS] = {};
        if (const FrameId edit = FrameGetChild(frameId, HELP_GUIDE_CHILD_TEXT))
            CtlEditGetText(edit, SEARCH_CHARS, text);
        wchar_t url[HELP_GUIDE_URL_CHARS];
        HelpGuideSearchUrl(text, url);
        UiOpenUrlW(url);
    }
};

}  // namespace

int32_t HelpGuideProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<HelpGuide>(hdr, payload, reply);
}
