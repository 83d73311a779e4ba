// The party search window and its description row: three pages (parties,
// heroes, henchmen), the buttons each page's selection allows, the status
// line, and the own advertisement, sent only when its description or mode
// changed.
#include "vx/ui/game/party/ptsearch.h"

#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/const.h"
#include "vx/const/constmission.h"
#include "vx/mission/mscli.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/controls/uictltab.h"
#include "vx/ui/game/gmcontext.h"
#include "vx/ui/game/party/ptutil.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

namespace ptsearch {

constexpr uint32_t STYLE_BUTTON = 0x20100, STYLE_CHECK = 0x8100, STYLE_STATUS = 0x100, STYLE_DESCRIPTION = 0x100;
constexpr uint32_t STYLE_EDIT = 0x20000, STYLE_DROP = 0x2300;
constexpr uint32_t MAP_TYPE_NO_SEARCH = 4;
// When MissionCliGetMapFlags has this bit set, HeroesAllowed keeps the heroes page disabled
// however many heroes the player owns.
constexpr uint32_t MAP_FLAG_NO_HEROES = 1u << 26;
// Either notice makes the window read its own advertisement again: the check box follows the own
// search id and the description row is reloaded.
constexpr uint32_t PARTY_NOTICE_SEARCH_OWN = 62, PARTY_NOTICE_SEARCH_GONE = 72;
constexpr uint32_t DEFAULT_MODE = 1;
constexpr float    BUTTON_MIN_WIDTH = 100, DESCRIPTION_WIDTH = 400, GAP = 2;
constexpr uint32_t PREF_COLLAPSE_FIRST = 38;  // mode 4; modes 0 to 3 from 39

enum : TextId {
    TEXT_STATUS_LEADER = 52135,
    TEXT_STATUS_FOLLOWER = 57318,
    TEXT_STATUS_AD = 57317,
    TEXT_STATUS_AD_EMPTY = 57764,
    TEXT_HEROES = 57769,
    TEXT_HENCHMEN = 57766,
    TEXT_HENCHMEN_FOLLOWER = 57767,
    TEXT_HINT = 57316,
    TEXT_LITERAL = 8,
};

// The index is a bit of the shown and enabled masks, the value the child code of the button. Bit
// order is not child order: bit 0 stands for child 1, bit 2 for child 0 and bit 7 for child 8.
// UpdateButtons builds its masks by these positions, so reordering the table means changing the
// shifts there too.
constexpr int32_t s_buttonOfBit[PT_SEARCH_BUTTON_BITS] = {1, 2, 0, 3, 5, 6, 7, 8, 9};

struct ChildRow {
    int32_t   code;
    FrameProc proc;
    uint32_t  style;
    TextId    text;
};
// OnCreate makes one child per row. A text of 0 leaves the child unlabelled; otherwise rows with
// UiCtlBtnProc are labelled through the button call and the rest through the text call, so a
// labelled row of another control type needs its own branch there.
const ChildRow s_children[] = {
    {PT_SEARCH_CHILD_STATUS, CtlTextProc, STYLE_STATUS, TEXT_STATUS_LEADER},
    {PT_SEARCH_CHILD_ALL_LANGUAGES, UiCtlBtnProc, STYLE_CHECK, 57829},
    {PT_SEARCH_CHILD_ADVERTISE, UiCtlBtnProc, STYLE_CHECK, 53637},
    {PT_SEARCH_CHILD_DESCRIPTION, PtSearchDescriptionProc, STYLE_DESCRIPTION, 0},
    {PT_SEARCH_CHILD_ACCEPT, UiCtlBtnProc, STYLE_BUTTON, 1219},
    {PT_SEARCH_CHILD_HENCHMAN_ADD, UiCtlBtnProc, STYLE_BUTTON, 57765},
    {PT_SEARCH_CHILD_HERO_ADD, UiCtlBtnProc, STYLE_BUTTON, 57768},
    {PT_SEARCH_CHILD_DECLINE, UiCtlBtnProc, STYLE_BUTTON, 1220},
    {PT_SEARCH_CHILD_CLOSE, UiCtlBtnProc, STYLE_BUTTON, 40},
    {PT_SEARCH_CHILD_REQUEST, UiCtlBtnProc, STYLE_BUTTON, 1210},
    {PT_SEARCH_CHILD_DISMISS, UiCtlBtnProc, STYLE_BUTTON, 1209},
    {PT_SEARCH_CHILD_WITHDRAW, UiCtlBtnProc, STYLE_BUTTON, 1211},
    {PT_SEARCH_CHILD_WHISPER, UiCtlBtnProc, STYLE_BUTTON, 39926},
    {PT_SEARCH_CHILD_REPORT, UiCtlBtnProc, STYLE_BUTTON, 77606},
    {PT_SEARCH_CHILD_PAGES, UiCtlTabProc, 0, 0},
};

struct PageRow {
    TextId    text;
    FrameProc proc;
};
// Indexed by list number, which also serves as the page code in the tab control and as the index
// into m_selection. The row order must therefore match the PT_LIST_ constants.
const PageRow s_pages[PT_LISTS] = {
    {52140, PtSearchPartyListProc},
    {52139, PtSearchHeroListProc},
    {52138, PtSearchHenchmanListProc},
};

// A page without its list (a map without party search).
int32_t EmptyPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return FrameDefProc(hdr, payload, reply);
}

// Gives 0 for an invalid parent, a missing child and a child already being destroyed, so callers
// need just one test before they use the frame.
FrameId Child(FrameId parent, int32_t code) {
    if (!FrameIsValid(parent))
        return 0;
    const FrameId child = FrameGetChild(parent, code);
    return child && !FrameIsDestroying(child) ? child : 0;
}
bool Shown(FrameId f) { return f && FrameIsShown(f); }
// Calls FrameShow only on a real change and tolerates frame 0, so the update methods can run on
// each message without toggling anything needlessly.
void Show(FrameId f, bool show) {
    if (f && Shown(f) != show)
        FrameShow(f, show ? 1 : 0);
}

// One enumeration step from a fresh cursor is enough: a null first result means the pool is empty.
bool AnyHero() {
    unsigned cursor = 0;
    return CharCliHeroPoolEnum(&cursor) != nullptr;
}
bool AnyHenchman() {
    unsigned cursor = 0;
    return CharCliHenchmanEnum(&cursor) != 0;
}

// ---- the description row ----------------------------------------------------------

class Description : public UiCtlBase {
public:
    // Each drop list item carries its mode as item data. Mode reads that data back, so a mode
    // value need not equal its position in the list. Reload runs last because it fills both
    // children.
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        if (const FrameId edit = FrameCreate(id, STYLE_EDIT, PT_DESCRIPTION_CHILD_EDIT, UiCtlEditProc, 0, nullptr)) {
            // The limit equals the size of the buffer in which Search::Advertise fetches the text;
            // change the two together.
            CtlEditSetMaxChars(edit, PT_SEARCH_DESCRIPTION_CHARS + 1);
            FrameSendMsg(edit, CTL_EDIT_MSG_SET_HINT, TextEncode(TEXT_HINT), nullptr);
        }
        if (const FrameId modes = FrameCreate(id, STYLE_DROP, PT_DESCRIPTION_CHILD_MODE, UiCtlDropListProc, 0, nullptr))
            for (uint32_t p = 0; PtUtilSearchModeAt(p) != PT_SEARCH_MODE_END; ++p)
                CtlDropListAddItem(modes, TextEncode(PtUtilSearchModeText(PtUtilSearchModeAt(p))), PtUtilSearchModeAt(p));
        Reload(false);
    }
    // Answers the window's questions about the row, so that the window never touches the edit or
    // the drop list itself. An unknown message returns with answered left as it was.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        const FrameId edit = Child(frameId, PT_DESCRIPTION_CHILD_EDIT);
        switch (msgId) {
        case PT_DESCRIPTION_MSG_GET:
            if (ALWAYS_TEXT(reply, "description")) {
                // The payload is the size of the reply buffer in characters, cast to a pointer,
                // not an address. With size 0 nothing is written; otherwise the buffer is
                // terminated first, so a missing edit yields an empty string.
                const uint32_t size = (uint32_t)(uintptr_t)payload;
                if (size) {
                    ((wchar_t*)reply)[0] = 0;
                    if (edit)
                        CtlEditGetText(edit, size, (wchar_t*)reply);
                }
            }
            break;
        case PT_DESCRIPTION_MSG_LENGTH:
            if (ALWAYS_TEXT(reply, "length"))
                *(uint32_t*)reply = edit ? CtlEditGetLength(edit) : 0;
            break;
        case PT_DESCRIPTION_MSG_MODE:
            if (ALWAYS_TEXT(reply, "mode"))
                *(uint32_t*)reply = Mode();
            break;
        // A non-null payload asks for a blank row; its value beyond that does not matter.
        case PT_DESCRIPTION_MSG_RELOAD: Reload(payload != nullptr); break;
        default: return 0;
        }
        *answered = true;
        return 0;
    }
    // Translates the children's notifications into the row's own two. The mode travels as the
    // notification's data, while for the enter key the window fetches the text itself.
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        if (n->controlId == PT_DESCRIPTION_CHILD_EDIT && n->notifyId == CTL_EDIT_NOTIFY_ENTER)
            FrameNotify(frameId, PT_DESCRIPTION_NOTIFY_ENTER, 0, 0);
        else if (n->controlId == PT_DESCRIPTION_CHILD_MODE && n->notifyId == CTL_DROPLIST_NOTIFY_SELECTED)
            FrameNotify(frameId, PT_DESCRIPTION_NOTIFY_MODE, Mode(), 0);
    }
    // The drop list sits at the right and the edit takes what is left. At width 400 with a drop
    // list measuring 120, the list starts at 280 and the edit is 400 - 120 - 2 = 278 wide.
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        float right = l->width;
        if (const FrameId modes = Child(frameId, PT_DESCRIPTION_CHILD_MODE)) {
            const Vec2 m = FrameMeasure(modes, Vec2{0, 0});
            // At least BUTTON_MIN_WIDTH, but never more than half the row, so that a narrow row
            // keeps room for the edit: at width 150 the list gets 75, not 120.
            const float w = fminf(fmaxf(m.x, BUTTON_MIN_WIDTH), l->width / 2);
            FrameSetRect(modes, Vec2{l->width - w, 0}, Vec2{w, l->height});
            right -= w + GAP;
        }
        if (const FrameId edit = Child(frameId, PT_DESCRIPTION_CHILD_EDIT))
            FrameSetRect(edit, Vec2{0, 0}, Vec2{fmaxf(right, 0), l->height});
    }
    // The row takes the full offered width and the height of its taller child.
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        float h = 0;
        for (int32_t code : {PT_DESCRIPTION_CHILD_EDIT, PT_DESCRIPTION_CHILD_MODE})
            if (const FrameId c = Child(frameId, code))
                h = fmaxf(h, FrameMeasure(c, Vec2{0, 0}).y);
        Answer(1);
        *m->result = Vec2{m->width, h};
    }

private:
    // Falls back to DEFAULT_MODE when the drop list is gone or has no selection, so callers get a
    // usable mode in both cases.
    uint32_t Mode() const {
        const FrameId modes = Child(frameId, PT_DESCRIPTION_CHILD_MODE);
        const int32_t index = modes ? CtlDropListGetSelection(modes) : -1;
        return index >= 0 ? CtlDropListGetItemData(modes, (uint32_t)index) : DEFAULT_MODE;
    }
    // Converts the mode to its list position; a mode that is not in the list selects the default
    // one instead of passing a negative position on.
    void SelectMode(uint32_t mode) {
        const int32_t position = PtUtilSearchModePosition(mode);
        if (const FrameId modes = Child(frameId, PT_DESCRIPTION_CHILD_MODE))
            FrameSendMsg(modes, CTL_DROPLIST_MSG_SET_SELECTION,
                         (const void*)(intptr_t)(position >= 0 ? position : PtUtilSearchModePosition(DEFAULT_MODE)),
                         nullptr);
    }
    // With an own advertisement and empty false, text and mode are taken from it. Without one,
    // typed text stays and the mode is set only if none is selected yet. With empty true the text
    // is cleared and the default mode selected in both cases.
    void Reload(bool empty) {
        const FrameId edit = Child(frameId, PT_DESCRIPTION_CHILD_EDIT);
        const FrameId modes = Child(frameId, PT_DESCRIPTION_CHILD_MODE);
        const PartySearchEntry* own = PartyCliSearchGet(PartyCliSearchGetOwnId());
        // Both tests are needed: id 0 means there is no own advertisement, and an id can still
        // lack an entry.
        if (PartyCliSearchGetOwnId() && own) {
            if (edit)
                CtlEditSetText(edit, empty ? L"" : own->description);
            SelectMode(own->category);
            if (!empty)
                return;
        } else if (empty && edit) {
            CtlEditSetText(edit, L"");
        }
        // Reached with an own advertisement only when empty is set, so the default mode then
        // replaces the category selected just above.
        if (empty || !modes || CtlDropListGetSelection(modes) < 0)
            SelectMode(DEFAULT_MODE);
    }
};

// ---- the window ------------------------------------------------------------------

class Search : public UiCtlBase {
public:
    // The order matters: children first, then the pages with their lists, then the start page,
    // since SelectList asks the chosen page's list frame for its selection. The subscriptions and
    // the opened broadcast come last, when the window has its full state.
    void OnCreate(const FrameMsgCreate*) override {
        // The page is remembered in the game-UI context (there whenever a game view is).
        GmContext* context = GmContextFind();
        const uint32_t remembered = context ? context->partySearchTab : 0;
        ASSERT_TEXT(remembered < PT_LISTS, "context->partySearchTab < LISTS");
        const FrameId id = frameId;
        for (const ChildRow& row : s_children) {
            const FrameId child = FrameCreate(id, row.style, row.code, row.proc, 0, nullptr);
            // Covers a child that could not be created as well as a row without a label.
            if (!child || !row.text)
                continue;
            if (row.proc == UiCtlBtnProc)
                CtlBtnSetCodedText(child, TextEncode(row.text));
            else
                CtlTextSetCodedText(child, TextEncode(row.text));
        }
        const bool allows = PtSearchMapAllows();
        if (const FrameId pages = Pages()) {
            for (uint32_t list = 0; list < PT_LISTS; ++list) {
                // The parties page is added even where the map forbids searching, with an empty
                // procedure and disabled below, so that page codes stay equal to list numbers.
                const FrameProc proc = list == PT_LIST_PARTIES && !allows ? EmptyPageProc : s_pages[list].proc;
                CtlPageAddPage(pages, (uintptr_t)TextEncode(s_pages[list].text), 0, (int32_t)list, proc, 0);
            }
            CtlPageEnablePage(pages, PT_LIST_PARTIES, allows);
            CtlPageEnablePage(pages, PT_LIST_HEROES, HeroesAllowed());
            CtlPageEnablePage(pages, PT_LIST_HENCHMEN, AnyHenchman());
        }
        // An out-of-range remembered page falls back to 0. The search for an enabled page then
        // starts at that page itself: with page 0 disabled and page 1 enabled, the window opens on
        // 1. If no page is enabled, the remembered one stays.
        uint32_t start = remembered < PT_LISTS ? remembered : 0;
        const uint32_t next = NextEnabled(start, true);
        start = next < PT_LISTS ? next : start;
        if (const FrameId pages = Pages())
            CtlPageShowPage(pages, (int32_t)start);
        SelectList(start);
        SendOwnSize();
        RefreshAllLanguages();
        PtUtilSubscribePartyMsgs(id);
        UiMsgSubscribe<UI_MSG_HENCHMAN_ADDED>(id);
        UiMsgSubscribe<UI_MSG_HENCHMAN_REMOVED>(id);
        UiMsgSubscribe<UI_MSG_HERO_ADDED>(id);
        UiMsgSubscribe<UI_MSG_PARTY_CLIENT_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_PARTY_NOTICE>(id);
        UiMsgSubscribe<UI_MSG_PARTY_FLAGS_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_PARTY_SEARCH_OWN>(id);
        UiMsgSubscribe<UI_MSG_PARTY_SEARCH_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_PARTY_SEARCH_REQUEST_IN>(id);
        UiMsgSubscribe<UI_MSG_PARTY_SEARCH_REQUEST_CLEARED>(id);
        UiMsgSubscribe<UI_MSG_PARTY_SEARCH_REQUEST_OUT>(id);
        UiMsgSubscribe<UI_MSG_PARTY_SEARCH_QUERY_OPEN>(id);
        FrameMsgSubscribe(id, PREF_MSG_FLAG);
        UiMsgBroadcast<UI_MSG_PARTY_SEARCH_OPENED>();
    }
    // The counterpart of the opened broadcast at the end of OnCreate.
    void OnDestroy() override { UiMsgBroadcast<UI_MSG_PARTY_SEARCH_CLOSED>(); }

    // Copies the window's state into the caller's PtSearchState. The masks are those of the latest
    // UpdateButtons and use the bit positions of s_buttonOfBit.
    int32_t OnControlMsg(uint32_t msgId, const void*, void* reply, bool* answered) override {
        if (msgId != PT_SEARCH_MSG_GET_STATE || !reply)
            return 0;
        PtSearchState* s = (PtSearchState*)reply;
        s->activeList = m_activeList;
        for (uint32_t i = 0; i < PT_LISTS; ++i)
            s->selection[i] = m_selection[i];
        s->shown = m_shown;
        s->enabled = m_enabled;
        s->ownSize = m_ownSize;
        *answered = true;
        return 0;
    }

    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        // The payload of a party message starts with the party index. Only index 0 matters here,
        // the party whose size SendOwnSize measures; the buttons follow because that size decides
        // whether another party still fits.
        if (PtUtilIsPartyMsg(msgId)) {
            if (payload && *(const uint32_t*)payload == 0) {
                SendOwnSize();
                UpdateButtons();
            }
            return 0;
        }
        switch (msgId) {
        case UI_MSG_HENCHMAN_ADDED:
        case UI_MSG_HENCHMAN_REMOVED: PageAllowed(PT_LIST_HENCHMEN, AnyHenchman()); break;
        case UI_MSG_HERO_ADDED: PageAllowed(PT_LIST_HEROES, HeroesAllowed()); break;
        case UI_MSG_PARTY_CLIENT_CHANGED: UpdateButtons(); break;
        case UI_MSG_PARTY_NOTICE:
            if (const UiMsgPartyCode* m = UiMsgPayload<UI_MSG_PARTY_NOTICE>(msgId, payload))
                if (m->code == PARTY_NOTICE_SEARCH_OWN || m->code == PARTY_NOTICE_SEARCH_GONE) {
                    if (const FrameId box = Child(frameId, PT_SEARCH_CHILD_ADVERTISE))
                        CtlBtnSetChecked(box, PartyCliSearchGetOwnId() != 0);
                    FrameSendMsg(Child(frameId, PT_SEARCH_CHILD_DESCRIPTION), PT_DESCRIPTION_MSG_RELOAD, nullptr,
                                 nullptr);
                }
            break;
        // The leader flag and the own advertisement feed both the button masks and the status row,
        // so both are rebuilt.
        case UI_MSG_PARTY_FLAGS_CHANGED:
        case UI_MSG_PARTY_SEARCH_OWN:
            UpdateButtons();
            UpdateStatus();
            break;
        case UI_MSG_PARTY_SEARCH_CHANGED:
            if (const UiMsgPartySearchChanged* m = UiMsgPayload<UI_MSG_PARTY_SEARCH_CHANGED>(msgId, payload)) {
                // The message may come without an entry; id 0 then matches neither test. The
                // buttons depend only on the selected entry and the status line only on the own
                // one, so other entries cause no work.
                const uint32_t searchId = m->entry ? m->entry->searchId : 0;
                if (m_activeList == PT_LIST_PARTIES && searchId && searchId == m_selection[PT_LIST_PARTIES])
                    UpdateButtons();
                if (searchId && searchId == PartyCliSearchGetOwnId())
                    UpdateStatus();
            }
            break;
        // All three carry a UiMsgSearch. Only a request that concerns the selected party can
        // change which buttons are offered.
        case UI_MSG_PARTY_SEARCH_REQUEST_IN:
        case UI_MSG_PARTY_SEARCH_REQUEST_CLEARED:
        case UI_MSG_PARTY_SEARCH_REQUEST_OUT:
            if (payload && m_activeList == PT_LIST_PARTIES &&
                ((const UiMsgSearch*)payload)->searchId == m_selection[PT_LIST_PARTIES])
                UpdateButtons();
            break;
        // Answering at all is the point: the window replies 1 for as long as it exists.
        case UI_MSG_PARTY_SEARCH_QUERY_OPEN:
            if (reply)
                *(uint32_t*)reply = 1;
            *answered = true;
            break;
        // The check box only writes the preference in OnNotify; the box and the party filter are
        // brought up to date here, which also covers a change made elsewhere.
        case PREF_MSG_FLAG:
            if (payload && ((const PrefMsg*)payload)->pref == PT_SEARCH_PREF_ALL_LANGUAGES)
                RefreshAllLanguages();
            break;
        default: break;
        }
        return 0;
    }

    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        switch (n->controlId) {
        case PT_SEARCH_CHILD_DESCRIPTION:
            if (n->notifyId == PT_DESCRIPTION_NOTIFY_ENTER) {
                // Pressing enter in the description counts as turning the advertisement on, so the
                // box is checked along with it.
                if (const FrameId box = Child(frameId, PT_SEARCH_CHILD_ADVERTISE))
                    CtlBtnSetChecked(box, true);
                Advertise(0);
            } else if (n->notifyId == PT_DESCRIPTION_NOTIFY_MODE) {
                uint32_t length = 0;
                FrameSendMsg(Child(frameId, PT_SEARCH_CHILD_DESCRIPTION), PT_DESCRIPTION_MSG_LENGTH, nullptr, &length);
                // Choosing a mode publishes only if an advertisement is already running or some
                // text has been typed. Otherwise, merely browsing the modes would advertise the
                // party with an empty description.
                if (PartyCliSearchGetOwnId() || length)
                    Advertise(0);
            }
            return;
        case PT_SEARCH_CHILD_PAGES:
            if (n->notifyId == CTL_PAGE_NOTIFY_CHOSEN) {
                // For a chosen page the data is the page code itself, whereas for a page's own
                // notification it is a pointer to a CtlPageNotify, hence the different casts.
                if (n->notifyData < PT_LISTS)
                    SelectList((uint32_t)n->notifyData);
            } else if (n->notifyId == CTL_PAGE_NOTIFY_PAGE && n->notifyData) {
                PageNotify(*(const CtlPageNotify*)n->notifyData);
            }
            return;
        case PT_SEARCH_CHILD_ALL_LANGUAGES:
            if (n->notifyId == CTL_BTN_NOTIFY_CHECKED || n->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                PrefSetFlag(PT_SEARCH_PREF_ALL_LANGUAGES, n->notifyId == CTL_BTN_NOTIFY_CHECKED ? 1 : 0);
            return;
        case PT_SEARCH_CHILD_ADVERTISE:
            if (n->notifyId == CTL_BTN_NOTIFY_CHECKED)
                Advertise(0);
            else if (n->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                PartyCliSearchWithdraw();
            return;
        default: break;
        }
        // Only codes from 0 to PT_SEARCH_CHILD_REPORT get through to Press; a button with a higher
        // code would need this bound raised.
        if (n->notifyId == CTL_BTN_NOTIFY_CLICKED && n->controlId >= 0 && n->controlId <= PT_SEARCH_CHILD_REPORT)
            Press(n->controlId);
    }

    void OnLayout(const FrameMsgLayout* l) override {
        if (l)
            Arrange(l->width, l->height);
    }

private:
    FrameId Pages() const { return Child(frameId, PT_SEARCH_CHILD_PAGES); }
    FrameId ListFrame(uint32_t list) const {
        const FrameId pages = Pages();
        return pages ? CtlPageGetPage(pages, (int32_t)list) : 0;
    }
    // Two conditions: the map must not forbid heroes, and the player must own at least one.
    static bool HeroesAllowed() { return !(MissionCliGetMapFlags() & MAP_FLAG_NO_HEROES) && AnyHero(); }
    bool PageEnabled(uint32_t list) const {
        const FrameId pages = Pages();
        return pages && CtlPageIsPageEnabled(pages, (int32_t)list);
    }
    // The first enabled page from `from` on, in the cycle 0, 1, 2, 0; PT_LISTS when none.
    uint32_t NextEnabled(uint32_t from, bool includeFrom) const {
        // Without includeFrom the start page is tried last, not skipped: from 1 the order is 2, 0,
        // 1. PageAllowed disables its page before asking, so it does not get the same page back.
        for (uint32_t step = includeFrom ? 0 : 1; step <= PT_LISTS; ++step) {
            const uint32_t list = (from + step) % PT_LISTS;
            if (PageEnabled(list))
                return list;
        }
        return PT_LISTS;
    }
    // Switches a page on or off and does nothing if it already is in that state. If the page being
    // shown is switched off, the window moves to the next enabled page; with none left it stays
    // where it is.
    void PageAllowed(uint32_t list, bool enable) {
        const FrameId pages = Pages();
        if (!pages || PageEnabled(list) == enable)
            return;
        CtlPageEnablePage(pages, (int32_t)list, enable);
        if (enable || m_activeList != list)
            return;
        const uint32_t next = NextEnabled(list, false);
        if (next >= PT_LISTS)
            return;
        // Both calls are needed: the first turns the page in the tab control, the second updates
        // the window's selection, buttons and status.
        CtlPageShowPage(pages, (int32_t)next);
        SelectList(next);
    }

    // Makes a list the active one. Its selection is asked from the list frame, with 0 if the list
    // gives none. The caller must pass a list below PT_LISTS, since it indexes m_selection
    // unchecked.
    void SelectList(uint32_t list) {
        uint32_t selection = 0;
        const FrameId listFrame = ListFrame(list);
        if (ALWAYS_TEXT(listFrame, "listFrame"))
            FrameSendMsg(listFrame, PT_LIST_MSG_SELECTION, nullptr, &selection);
        m_selection[list] = selection;
        // Kept outside the window so that OnCreate can reopen on the same page.
        if (GmContext* context = GmContextFind())
            context->partySearchTab = list;
        // Must be set before the two updates below, which both choose their case by it.
        m_activeList = list;
        UpdateButtons();
        UpdateStatus();
    }

    // The size leaves out henchmen. It is kept for the fit test in UpdateButtons and passed to
    // each list that exists.
    void SendOwnSize() {
        m_ownSize = PtUtilGetPartySizeNoHenchmen(0);
        for (uint32_t list = 0; list < PT_LISTS; ++list)
            if (const FrameId f = ListFrame(list))
                FrameSendMsg(f, PT_LIST_MSG_OWN_SIZE, (const void*)(uintptr_t)m_ownSize, nullptr);
    }

    void RefreshAllLanguages() {
        if (const FrameId box = Child(frameId, PT_SEARCH_CHILD_ALL_LANGUAGES)) {
            // The box is offered only in a special territory. Arrange skips hidden rows, so the
            // layout must be invalidated at the end.
            Show(box, PtUtilIsSpecialTerritory());
            CtlBtnSetChecked(box, PrefGetFlag(PT_SEARCH_PREF_ALL_LANGUAGES) != 0);
        }
        if (const FrameId parties = ListFrame(PT_LIST_PARTIES))
            FrameSendMsg(parties, PT_LIST_MSG_FILTER, nullptr, nullptr);
        FrameInvalidateLayout(frameId);
    }

    // The buttons the page's selection allows.
    void UpdateButtons() {
        // Builds two masks over the bits of s_buttonOfBit from the active page, its selection, the
        // leader flag and pending requests. Without a selection both stay 0 and all the table's
        // buttons are hidden.
        uint32_t shown = 0, disabled = 0;
        const bool leader = PartyCliGetFlag7();
        const uint32_t s = m_activeList < PT_LISTS ? m_selection[m_activeList] : 0;
        switch (m_activeList) {
        case PT_LIST_PARTIES: {
            if (!s)
                break;
            const uint32_t own = PartyCliSearchGetOwnId();
            const PartySearchEntry* entry = PartyCliSearchGet(s);
            if (!ALWAYS_TEXT(entry, "party"))
                break;
            // Any selected party offers bit 7, also to players who are not the leader; bit 8 needs
            // a party other than the own. From the leader test below on, only a leader gets more.
            shown = 1u << 7;
            if (s != own) {
                shown |= 1u << 8;
                // Bit 8 stays visible but disabled unless the entry's value2 equals the current
                // district number.
                if ((int64_t)entry->value2 != (int64_t)MissionCliGetDistrictNumber())
                    disabled |= 1u << 8;
            }
            if (!leader)
                break;
            if (s == own) {
                disabled |= 1u << 7;
                break;
            }
            const bool out = PartyCliSearchHasRequestTo(s), in = PartyCliSearchHasRequestFrom(s);
            // Tests whether both parties together fit the map's limit, in 64 bits so that the sum
            // cannot wrap. With a limit of 8 and an own size of 5, an entry with value4 of 3 fits
            // (8 >= 8) and one with 4 does not.
            const bool fits = (uint64_t)PtUtilGetMapPartySize() >= (uint64_t)m_ownSize + entry->value4;
            // With requests in both directions no request button is offered, just bits 7 and 8.
            // Otherwise an outgoing request adds bit 6, an incoming one bits 2 and 3, and no
            // request at all bit 4. Bits 2 and 4 are disabled when the parties do not fit.
            if (out && in)
                break;
            if (out) {
                shown |= 1u << 6;
            } else if (in) {
                shown |= 1u << 2 | 1u << 3;
                if (!fits)
                    disabled |= 1u << 2;
            } else {
                shown |= 1u << 4;
                if (!fits)
                    disabled |= 1u << 4;
            }
            break;
        }
        case PT_LIST_HEROES: {
            if (!s)
                break;
            const CharHeroData* hero = CharCliHeroGetData(s);
            if (!ALWAYS_TEXT(hero, "heroData"))
                break;
            // Both buttons are shown and exactly one is enabled: bit 5 if the hero has an agent,
            // bit 0 if not.
            shown = 1u << 0 | 1u << 5;
            disabled = hero->agentId ? 1u << 0 : 1u << 5;
            break;
        }
        case PT_LIST_HENCHMEN:
            if (!leader || !s)
                break;
            shown = 1u << 1 | 1u << 5;
            // The same pairing as for heroes, decided by whether the henchman is found in party 0,
            // and only for a leader.
            disabled = PartyCliFindHenchman(0, s) ? 1u << 1 : 1u << 5;
            break;
        default: ASSERT_TEXT(false, "No valid case for switch variable 'm_activeList'"); break;
        }
        m_shown = shown;
        // A disabled bit that is not shown drops out here, so the enabled mask is always a subset
        // of the shown one.
        m_enabled = shown & ~disabled;
        for (uint32_t bit = 0; bit < PT_SEARCH_BUTTON_BITS; ++bit)
            if (const FrameId button = Child(frameId, s_buttonOfBit[bit])) {
                Show(button, (m_shown >> bit & 1) != 0);
                FrameEnable(button, (m_enabled >> bit & 1) ? 1 : 0);
            }
        // Arrange places only shown buttons, so the remaining ones have to close up.
        FrameInvalidateLayout(frameId);
    }

    // Refreshes the advertisement row, which only a leader on a map with party search sees, and
    // then the status line for the active page.
    void UpdateStatus() {
        const bool leader = PartyCliGetFlag7();
        const bool allowed = PtSearchMapAllows() && leader;
        const uint32_t ownId = PartyCliSearchGetOwnId();
        const PartySearchEntry* own = ownId ? PartyCliSearchGet(ownId) : nullptr;
        if (const FrameId box = Child(frameId, PT_SEARCH_CHILD_ADVERTISE)) {
            CtlBtnSetChecked(box, ownId != 0);
            Show(box, allowed);
        }
        if (const FrameId description = Child(frameId, PT_SEARCH_CHILD_DESCRIPTION)) {
            // Read before Show changes it: a row that is about to appear starts blank, while one
            // already visible is reloaded without being cleared.
            const bool appearing = allowed && !Shown(description);
            FrameSendMsg(description, PT_DESCRIPTION_MSG_RELOAD, (const void*)(uintptr_t)(appearing ? 1 : 0), nullptr);
            Show(description, allowed);
        }
        // The leader's name is a coded text of the character client.
        const wchar_t* leaderName = PartyCliGetPlayerCount(0) ? PtUtilGetLeaderName(0) : nullptr;
        // The name goes into the texts below as a coded parameter, so it must validate as coded
        // text; an absent or invalid one is replaced by the "none" text.
        const wchar_t* name = leaderName && TextValidateCoded(leaderName) ? leaderName : TextEncode(CONST_TEXT_NONE);
        const wchar_t* text = nullptr;
        switch (m_activeList) {
        case PT_LIST_HEROES: text = TextEncode(TEXT_HEROES); break;
        case PT_LIST_HENCHMEN:
            text = leader ? TextEncode(TEXT_HENCHMEN)
                          : TextEncodeParams(TEXT_HENCHMEN_FOLLOWER, TEXT_PARAM_CODED1, name, 0);
            break;
        // A leader gets a fixed text. Others see their leader's name, with the advertisement's
        // description if there is one; an empty description has a text of its own.
        case PT_LIST_PARTIES:
            if (leader)
                text = TextEncode(TEXT_STATUS_LEADER);
            else if (own)
                text = TextEncodeParams(own->description[0] ? TEXT_STATUS_AD : TEXT_STATUS_AD_EMPTY, TEXT_PARAM_CODED1,
                                        name, TEXT_PARAM_STR1, own->description, 0);
            else
                text = TextEncodeParams(TEXT_STATUS_FOLLOWER, TEXT_PARAM_CODED1, name, 0);
            break;
        default: ASSERT_TEXT(false, "No valid case for switch variable 'm_activeList'"); break;
        }
        if (const FrameId status = Child(frameId, PT_SEARCH_CHILD_STATUS))
            if (text)
                CtlTextSetCodedText(status, text);
        FrameInvalidateLayout(frameId);
    }

    // Advertise the own party: nothing when neither description nor mode changed.
    void Advertise(uint32_t target) {
        const FrameId description = Child(frameId, PT_SEARCH_CHILD_DESCRIPTION);
        // The zeroed buffer and the default mode are what gets sent if the description row does
        // not answer.
        wchar_t text[PT_SEARCH_DESCRIPTION_CHARS + 1] = {};
        uint32_t mode = DEFAULT_MODE;
        FrameSendMsg(description, PT_DESCRIPTION_MSG_GET, (const void*)(uintptr_t)(PT_SEARCH_DESCRIPTION_CHARS + 1), text);
        FrameSendMsg(description, PT_DESCRIPTION_MSG_MODE, nullptr, &mode);
        text[PT_SEARCH_DESCRIPTION_CHARS] = 0;
        // With the text unchanged, a different mode is sent through the lighter
        // PartyCliSearchSetValue and the target is not used. That suits Press, which passes a
        // target only when there is no own advertisement. A changed text or a first advertisement
        // goes out in full.
        if (const uint32_t ownId = PartyCliSearchGetOwnId()) {
            const PartySearchEntry* own = PartyCliSearchGet(ownId);
            if (ALWAYS_TEXT(own, "party") && StrCmp(own->description, text, PT_SEARCH_DESCRIPTION_CHARS + 1) == 0) {
                if (own->category != mode)
                    PartyCliSearchSetValue(mode);
                return;
            }
        }
        PartyCliSearchAdvertise(mode, text, target);
    }

    void PageNotify(const CtlPageNotify& p) {
        // The code indexes m_selection and s_default below, so codes outside the lists are dropped
        // here.
        if (p.pageCode < 0 || (uint32_t)p.pageCode >= PT_LISTS)
            return;
        const uint32_t list = (uint32_t)p.pageCode;
        if (p.notifyId == PT_LIST_NOTIFY_ACTIVATED) {
            // The buttons that activating a list entry stands for: the first if it is shown and
            // enabled, else the second. On the heroes page, activating a hero whose add button is
            // disabled therefore presses dismiss.
            static const int32_t s_default[PT_LISTS][2] = {
                {PT_SEARCH_CHILD_REQUEST, PT_SEARCH_CHILD_ACCEPT},
                {PT_SEARCH_CHILD_HERO_ADD, PT_SEARCH_CHILD_DISMISS},
                {PT_SEARCH_CHILD_HENCHMAN_ADD, PT_SEARCH_CHILD_DISMISS},
            };
            const FrameId first = Child(frameId, s_default[list][0]);
            const int32_t code = first && Shown(first) && FrameIsEnabled(first) ? s_default[list][0] : s_default[list][1];
            if (const FrameId button = Child(frameId, code))
                if (Shown(button) && FrameIsEnabled(button))
                    Press(code);
        } else if (p.notifyId == PT_LIST_NOTIFY_SELECTION) {
            const uint32_t id = (uint32_t)p.notifyData;
            if (id != m_selection[list]) {
                // Stored for inactive lists as well, but the buttons describe only the active page
                // and are left alone then. An unchanged selection is ignored.
                m_selection[list] = id;
                if (list == m_activeList)
                    UpdateButtons();
            }
        }
    }

    // A button press; buttons act only while shown and enabled for the page shown.
    void Press(int32_t code) {
        // Handled before the shown and enabled test and without needing a selection, so the window
        // can be closed from any page.
        if (code == PT_SEARCH_CHILD_CLOSE) {
            FrameClose(frameId);
            return;
        }
        const FrameId button = Child(frameId, code);
        if (!button || !Shown(button) || !FrameIsEnabled(button))
            return;
        const uint32_t s = m_activeList < PT_LISTS ? m_selection[m_activeList] : 0;
        switch (code) {
        case PT_SEARCH_CHILD_ACCEPT:
        case PT_SEARCH_CHILD_DECLINE:
        case PT_SEARCH_CHILD_REQUEST:
        case PT_SEARCH_CHILD_WITHDRAW:
        case PT_SEARCH_CHILD_WHISPER:
        case PT_SEARCH_CHILD_REPORT: {
            // These six act on a search id, which only the parties page's selection holds; on
            // another page the same number would be a hero or an agent.
            if (!ALWAYS_TEXT(m_activeList == PT_LIST_PARTIES, "m_activeList == LIST_PARTIES") ||
                !ALWAYS_TEXT(s, "searchId"))
                return;
            // A request needs an own advertisement. If there is one, it takes the same call as
            // accepting; if not, Advertise creates it with the selected party as target.
            if (code == PT_SEARCH_CHILD_ACCEPT || (code == PT_SEARCH_CHILD_REQUEST && PartyCliSearchGetOwnId()))
                PartyCliSearchAction1(s);
            else if (code == PT_SEARCH_CHILD_REQUEST)
                Advertise(s);
            else if (code == PT_SEARCH_CHILD_DECLINE || code == PT_SEARCH_CHILD_WITHDRAW)
                PartyCliSearchAction2(s);
            else if (const PartySearchEntry* entry = PartyCliSearchGet(s)) {
                // One character longer than the entry's field, so that a name filling the field
                // still gets its terminator. The messages below point at this local copy, so a
                // receiver must not keep the pointer after the broadcast.
                wchar_t name[sizeof(entry->name) / sizeof(entry->name[0]) + 1] = {};
                StrCopy(name, entry->name, sizeof(name) / sizeof(name[0]));
                if (code == PT_SEARCH_CHILD_WHISPER) {
                    UiMsgBroadcast<UI_MSG_WHISPER_TO>(name);
                } else {
                    UiMsgVote report = {0, name};
                    UiMsgBroadcast<UI_MSG_VOTE>(&report);
                }
            }
            return;
        }
        case PT_SEARCH_CHILD_HERO_ADD:
            if (ALWAYS_TEXT(m_activeList == PT_LIST_HEROES, "m_activeList == LIST_HEROES") && ALWAYS_TEXT(s, "hero"))
                CharCliHeroAdd(s);
            return;
        case PT_SEARCH_CHILD_HENCHMAN_ADD:
            if (ALWAYS_TEXT(m_activeList == PT_LIST_HENCHMEN, "m_activeList == LIST_HENCHMEN") &&
                ALWAYS_TEXT(s, "agentId"))
                PartyCliInviteAgent(s);
            return;
        // Shared by two pages; the active one decides whether the selection is a hero or a
        // henchman's agent id. On the parties page nothing happens.
        case PT_SEARCH_CHILD_DISMISS:
            if (!ALWAYS_TEXT(s, "selectionId"))
                return;
            if (m_activeList == PT_LIST_HEROES)
                CharCliHeroKick(s);
            else if (m_activeList == PT_LIST_HENCHMEN)
                PartyCliRemoveAgent(s);
            return;
        default: return;
        }
    }

    // Y grows upwards: rows are stacked from the height down, buttons stand at 0, and the pages
    // fill the space between. Hidden children take no room.
    void Arrange(float width, float height) {
        const FrameId id = frameId;
        float top = height;
        // Measures a frame at the given width and hangs it under the current top without moving
        // it. With top 500 and a height of 20 the frame goes to y 480, and the caller then lowers
        // top to 478.
        auto row = [&](FrameId f, float x, float w) -> float {
            const float h = FrameMeasure(f, Vec2{w, 0}).y;
            FrameSetRect(f, Vec2{x, top - h}, Vec2{w, h});
            return h;
        };
        if (const FrameId status = Child(id, PT_SEARCH_CHILD_STATUS))
            top -= row(status, 0, width) + GAP;
        const FrameId advertise = Child(id, PT_SEARCH_CHILD_ADVERTISE);
        if (Shown(advertise)) {
            // The box and the description share one row, so top moves only after both are placed,
            // by the taller one. At width 600 the box gets 198 and the description starts at 200;
            // at width 300 the box shrinks to 0 and the description takes all 300.
            float h = row(advertise, 0, fmaxf(width - DESCRIPTION_WIDTH - GAP, 0));
            if (const FrameId description = Child(id, PT_SEARCH_CHILD_DESCRIPTION))
                if (Shown(description))
                    h = fmaxf(h, row(description, fmaxf(width - DESCRIPTION_WIDTH, 0), fminf(DESCRIPTION_WIDTH, width)));
            top -= h + GAP;
        }
        const FrameId languages = Child(id, PT_SEARCH_CHILD_ALL_LANGUAGES);
        if (Shown(languages))
            top -= row(languages, 0, width / 2) + GAP;
        // Leaves one empty line between the rows above and the pages.
        top -= FrameGetLineHeight(id);
        // Buttons along the bottom: 8 and 9 from the left, the rest from the right.
        float left = 0, right = width, buttonHeight = 0;
        for (int32_t code : {PT_SEARCH_CHILD_WHISPER, PT_SEARCH_CHILD_REPORT}) {
            const FrameId b = Child(id, code);
            if (!Shown(b))
                continue;
            const Vec2 m = FrameMeasure(b, Vec2{0, 0});
            const float w = fmaxf(m.x, BUTTON_MIN_WIDTH);
            FrameSetRect(b, Vec2{left, 0}, Vec2{w, m.y});
            left += w + GAP;
            buttonHeight = fmaxf(buttonHeight, m.y);
        }
        // Placed from the right edge inwards in this order. At width 600 a close button measuring
        // 80 is widened to 100 and put at 500, and the next one ends at 498.
        for (int32_t code : {PT_SEARCH_CHILD_CLOSE, PT_SEARCH_CHILD_DISMISS, PT_SEARCH_CHILD_HENCHMAN_ADD,
                             PT_SEARCH_CHILD_HERO_ADD, PT_SEARCH_CHILD_REQUEST, PT_SEARCH_CHILD_WITHDRAW,
                             PT_SEARCH_CHILD_DECLINE, PT_SEARCH_CHILD_ACCEPT}) {
            const FrameId b = Child(id, code);
            if (!Shown(b))
                continue;
            const Vec2 m = FrameMeasure(b, Vec2{0, 0});
            const float w = fmaxf(m.x, BUTTON_MIN_WIDTH);
            right -= w;
            FrameSetRect(b, Vec2{right, 0}, Vec2{w, m.y});
            right -= GAP;
            buttonHeight = fmaxf(buttonHeight, m.y);
        }
        const float bottom = buttonHeight + GAP;
        // Clamped so that a window too low for its rows and buttons gives the pages height 0
        // rather than a negative one.
        if (const FrameId pages = Pages())
            FrameSetRect(pages, Vec2{0, bottom}, Vec2{width, fmaxf(top - bottom, 0)});
    }

    // The selected id per list, 0 for none: a search id, a hero or an agent id depending on the
    // list.
    uint32_t m_selection[PT_LISTS] = {};
    uint32_t m_activeList = PT_LIST_PARTIES;
    uint32_t m_ownSize = 0;
    // The result of the latest UpdateButtons, kept so that PT_SEARCH_MSG_GET_STATE can report it.
    uint32_t m_shown = 0, m_enabled = 0;
};

}  // namespace ptsearch


// Makes the table available outside this namespace; -1 marks a bit beyond it.
int32_t PtSearchButtonOfBit(uint32_t bit) {
    return bit < PT_SEARCH_BUTTON_BITS ? ptsearch::s_buttonOfBit[bit] : -1;
}

// Mode 4 has the first flag and the others follow it: mode 4 gives 38, mode 0 gives 39 and mode 3
// gives 42. A mode out of range returns PREF_FLAGS, which callers must not use as a flag.
unsigned PtSearchModeCollapseFlag(uint32_t mode) {
    if (!ALWAYS_TEXT(mode < PT_SEARCH_MODES, "prefFlag != PREF_FLAGS"))
        return PREF_FLAGS;
    return mode == 4 ? ptsearch::PREF_COLLAPSE_FIRST : ptsearch::PREF_COLLAPSE_FIRST + 1 + mode;
}

// Needs a known map whose type permits searching and whose two party size limits both differ from
// 1. A map id out of range or without client data counts as not allowed.
bool PtSearchMapAllows() {
    const uint32_t map = MissionCliGetMapId();
    const MissionClientData* data = map < CONST_MAPS ? ConstMissionGetClientData(map) : nullptr;
    return data && data->mapType != ptsearch::MAP_TYPE_NO_SEARCH && data->partySizeMax != 1 && data->partySizeMax2 != 1;
}

int32_t PtSearchProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ptsearch::Search>(hdr, payload, reply);
}
int32_t PtSearchDescriptionProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ptsearch::Description>(hdr, payload, reply);
}
