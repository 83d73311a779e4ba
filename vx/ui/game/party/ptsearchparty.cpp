// The party search's parties page: one collapsible category per search
// mode (in the order 1, 2, 0, 4, 3) of the advertisements in the district,
// each ordered by request state and order key and filtered by language;
// an entry shows the leader, size, location and description, and its tip
// the request state.  Other parties' texts go in as literal parameters.
#include "vx/ui/game/party/ptsearch.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/text/text.h"
#include "net/const/constfilterchat.h"
#include "vx/const/const.h"
#include "vx/lang/lang.h"
#include "vx/mission/mscli.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlgroupheader.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/controls/gmctlselection.h"
#include "vx/ui/game/gmagentdoll.h"
#include "vx/ui/game/party/ptutil.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

namespace ptsearchparty {

constexpr uint32_t STYLE_VIEW = 0x20000, STYLE_PAGE = 0x4000, STYLE_HEADER = 0x300, STYLE_ENTRIES = 0x4200;
constexpr uint32_t STYLE_LEADER = 0x80300, STYLE_MARKUP_ROW = 0x2300, STYLE_MARKUP_TIP = 0x300;
constexpr uint32_t STYLE_TITLE_WIDE = 0x82000, STYLE_TITLE_NARROW = 0x84000, STYLE_DIVIDER = 0x2300;
constexpr uint32_t TIP_STYLE = 0x1000;
constexpr int32_t  TEXT_STYLE_HEADER = 3, TEXT_STYLE_TIP_TITLE = 8;
constexpr int      SPECIAL_TERRITORY = 2;
// One past the last mode index, so any test of the form mode < PT_SEARCH_MODES also turns away "no
// category".
constexpr uint32_t CATEGORY_NONE = PT_SEARCH_MODES;
constexpr uint32_t MODE_FLAG_MISSION = 1;
// Bits of m_requests. An advertisement with requests in both directions holds 1 | 2 = 3, which
// also serves as the mask that clears both.
constexpr uint32_t REQUEST_IN = 1, REQUEST_OUT = 2, REQUEST_ALL = 3;
// Upper bound of value3. Add turns away an advertisement at or past it, and LocationLine tests it
// again before looking up a name.
constexpr uint32_t SEARCH_LANGUAGES = 18;
constexpr float    ROW_HEIGHT = 24, ROW_INSET = 2, CONTENT_INSET = 4, GAP = 2;
// HEADER_LEFT is the x of a row's leader column: CONTENT_INSET 4 + ICON_WIDTH 32 + GAP 2 = 38. It
// must change with them, or the titles no longer stand above their columns.
constexpr float    ICON_WIDTH = 32, LEADER_WIDTH = 200, SIZE_WIDTH = 50, LOCATION_WIDTH = 60, HEADER_LEFT = 38;
constexpr float    TIP_MAX_WIDTH = 400;

// Messages of the category and the entry.
constexpr uint32_t CAT_MSG_ADD = 70, CAT_MSG_ADD_INITIAL = 71, CAT_MSG_RESET = 72, CAT_MSG_OWN_SIZE = 73,
                   CAT_MSG_SORT = 74, CAT_MSG_REMOVE = 76, CAT_MSG_SELECT_FIRST = 77, CAT_MSG_REQUEST = 78,
                   CAT_MSG_SELECT = 79, CAT_MSG_REBUILD = 80, CAT_MSG_FILTER = 81, CAT_MSG_CHANGED = 82;
// The first two share the frame list's own codes, so its select and deselect messages arrive in
// Entry::OnControlMsg along with the private ones.
constexpr uint32_t ENTRY_MSG_DESELECT = CTL_FRAMELIST_ITEM_MSG_DESELECTED, ENTRY_MSG_SELECT = CTL_FRAMELIST_ITEM_MSG_SELECTED,
                   ENTRY_MSG_SIZE = 72, ENTRY_MSG_REFRESH = 74, ENTRY_MSG_REQUEST = 75, ENTRY_MSG_CHANGED = 76;
// A click uses the code by which a list item asks to be selected, so a row needs no selection
// message of its own. The double click has a separate code that Category::OnNotify looks for.
constexpr uint32_t NOTIFY_CLICK = CTL_FRAMELIST_ITEM_NOTIFY_SELECT, NOTIFY_DOUBLE_CLICK = 8;
constexpr uint32_t CAT_NOTIFY_ACTIVATED = 6, CAT_NOTIFY_SELECTION = 7;
// Bits of a change message. A value of 0 is meaningful too: it tells the entry to rebuild all its
// texts.
constexpr uint32_t CHANGED_SIZE = 1, CHANGED_MODE_FLAGS = 2, CHANGED_MODE = 4;

enum : TextId {
    TEXT_LITERAL = 8,
    TEXT_ENTRY = 1222,
    TEXT_LOCATION_HERE = 52270,
    TEXT_LOCATION_ELSEWHERE = 52269,
    TEXT_LOCATION_HERE_SPECIAL = 57762,
    TEXT_LOCATION_ELSEWHERE_SPECIAL = 57761,
    TEXT_TIP_LOCATION = 57776,
    TEXT_TIP_SIZE = 57778,
    TEXT_DESCRIPTION_TIP = 57775,
    TEXT_DESCRIPTION_ROW = 57736,
    TEXT_OWN_MISSION = 64898,
    TEXT_OTHER_MISSION = 64056,
    TEXT_OTHER_MISSION_BOTH = 64057,
    TEXT_REQUEST_BOTH = 57772,
    TEXT_REQUEST_IN = 57770,
    TEXT_REQUEST_OUT = 57771,
    TEXT_HEADER_FILTERED = 57885,
    TEXT_HEADER = 57884,
};
// Three groups of three, for a joint size below, equal to and above the limit. Within a group the
// order is value5 zero, value5 set in a tip, value5 set in a row. PtSearchSizeText computes the
// index, so the order must stay.
constexpr TextId s_sizeTexts[9] = {52271, 57787, 57788, 52272, 57789, 57790, 52273, 57791, 57792};
constexpr TextId s_columnTitles[4] = {47766, 47767, 47768, 47769};

int32_t PtSearchPartyHeaderProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// Creation parameter shared by the row and its tip. Each keeps the id and looks the advertisement
// up again when it needs it.
struct EntryCreate {
    uint32_t searchId;
};

// A child that is being destroyed counts as absent, so callers test for 0 alone and do not touch a
// frame on its way out.
FrameId Child(FrameId parent, int32_t code) {
    if (!FrameIsValid(parent))
        return 0;
    const FrameId child = FrameGetChild(parent, code);
    return child && !FrameIsDestroying(child) ? child : 0;
}
bool Shown(FrameId f) { return f && FrameIsShown(f); }

// A copy of a server text cut to its array, as a literal parameter.
template <unsigned N>
const wchar_t* Literal(const wchar_t (&text)[N]) {
    // One element longer than the source array, which leaves room for a terminator after N
    // characters. The buffer ends with this call, so the encoded text must not point into it.
    wchar_t copy[N + 1] = {};
    StrCopy(copy, text, N + 1);
    return TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, copy, 0);
}

// The description as the player's word filter leaves it.
const wchar_t* FilteredDescription(const PartySearchEntry& entry) {
    // The filter rewrites the text in place, so it works on a copy and the client's entry keeps
    // the original wording. The level is read on each call, which is why rebuilding the line is
    // enough after a preference change.
    wchar_t copy[sizeof(entry.description) / sizeof(entry.description[0]) + 1] = {};
    StrCopy(copy, entry.description, sizeof(copy) / sizeof(copy[0]));
    ChatFilterText(copy, (int)PrefGetChatFilterLevel());
    return TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, copy, 0);
}

// Sort group by request state: 0 for both directions, 1 for outgoing, 2 for incoming, 3 for none.
// It asks the party client and not the entry's m_requests.
uint32_t RequestGroup(uint32_t searchId) {
    const bool out = PartyCliSearchHasRequestTo(searchId), in = PartyCliSearchHasRequestFrom(searchId);
    return out && in ? 0 : out ? 1 : in ? 2 : 3;
}

// Sort handler of the entries list. The child code of an item is its search id, which leads back
// to the advertisement; if either one is gone the pair counts as not out of order.
int CompareItems(FrameId a, FrameId b) {
    const PartySearchEntry* ea = PartyCliSearchGet((uint32_t)FrameGetChildCode(a));
    const PartySearchEntry* eb = PartyCliSearchGet((uint32_t)FrameGetChildCode(b));
    if (!ALWAYS_TEXT(ea, "leftParty") || !ALWAYS_TEXT(eb, "rightParty"))
        return 0;
    return PtSearchCompare(*ea, *eb);
}

// ---- an entry (the row, or its tip) ------------------------------------------------------

HFrameImageList s_icons;

// One class serves the row and its tip because both show the same texts. The Tip flag selects
// children, wording and layout at compile time.
template <bool Tip>
class Entry : public UiCtlBase {
public:
    // Only the row class creates and closes the image list. Without the Tip test, the second class
    // would find the shared handle already set here, or close it while rows still use it.
    static void OnClassInit() {
        if (Tip)
            return;
        // Three images cover the indices 0 to 2 that Icon picks.
        if (ALWAYS_TEXT(!s_icons, "!s_imageList"))
            s_icons = FrameImageListCreateFromArt(GR_FORMAT_ARGB4444, UI_ART_TEX_OP, 0, Coord2u{32, 16},
                                                  Coord2u{128, 16}, UiArtName(PT_SEARCH_ICON_ART).c_str(), 3);
    }
    static void OnClassTerm() {
        if (Tip)
            return;
        if (s_icons)
            HandleClose(s_icons);
        // Cleared so that a later OnClassInit finds no handle and can create the list again.
        s_icons = nullptr;
    }
    void OnCreate(const FrameMsgCreate* create) override {
        const EntryCreate* c = create ? (const EntryCreate*)create->createParam : nullptr;
        // Without a parameter m_searchId stays 0, Get returns null and the frame remains without
        // children.
        if (!ALWAYS_TEXT(c, "msg.createParam"))
            return;
        m_searchId = c->searchId;
        // Starting state taken from the client. After this the flags change through
        // ENTRY_MSG_REQUEST alone; Refresh does not read them again.
        m_requests = (PartyCliSearchHasRequestFrom(m_searchId) ? REQUEST_IN : 0) |
                     (PartyCliSearchHasRequestTo(m_searchId) ? REQUEST_OUT : 0);
        const FrameId id = frameId;
        if (!Tip) {
            // Index -1 means no image yet, and the frame starts hidden. Icon shows it once there
            // is a request to indicate.
            const CtlImageListRecord icon = {s_icons, -1};
            if (const FrameId image = FrameCreate(id, 0, PT_PARTY_CHILD_ICON, CtlImageListProc, (uintptr_t)&icon, nullptr))
                FrameShow(image, 0);
            // The selection frame goes one layer down so that its highlight lies behind the texts.
            if (const FrameId select = FrameCreate(id, 0, PT_PARTY_CHILD_SELECT, GmCtlSelectionProc, 0, nullptr))
                FrameSetDepthLayer(select, -1);
        }
        if (const FrameId leader = FrameCreate(id, STYLE_LEADER, PT_PARTY_CHILD_LEADER, CtlTextProc, 0, nullptr))
            if (Tip)
                FrameSetTextStyle(leader, TEXT_STYLE_TIP_TITLE);
        // A row has no request line. RequestLine relies on this and returns when the child is
        // missing.
        if (Tip)
            FrameCreate(id, STYLE_MARKUP_TIP, PT_PARTY_CHILD_REQUEST, CtlTextProc, 0, nullptr);
        FrameCreate(id, STYLE_MARKUP_ROW, PT_PARTY_CHILD_SIZE, CtlTextProc, 0, nullptr);
        FrameCreate(id, STYLE_MARKUP_ROW, PT_PARTY_CHILD_LOCATION, CtlTextProc, 0, nullptr);
        FrameCreate(id, Tip ? STYLE_MARKUP_TIP : STYLE_MARKUP_ROW, PT_PARTY_CHILD_DESCRIPTION, CtlTextProc, 0, nullptr);
        // With their mouse flags cleared the children leave clicks and hovering to the row, where
        // OnButtonDown and OnHover handle them. A tip lacks the icon and the selection frame, so
        // missing codes are skipped.
        for (int32_t code = PT_PARTY_CHILD_ICON; code <= PT_PARTY_CHILD_SELECT; ++code)
            if (const FrameId child = Child(id, code))
                FrameSetMouseFlags(child, 0, ~0u);
        // Has to follow the creation of the children, since Set silently drops a text whose frame
        // does not exist.
        Refresh(true);
        UiMsgSubscribe<UI_MSG_CHAT_FILTER_CHANGED>(id);
    }
    int32_t OnUiMsg(uint32_t msgId, const void*, void*, bool*) override {
        // The description is the one text that passes through the word filter, so no other line is
        // rebuilt.
        if (msgId == UI_MSG_CHAT_FILTER_CHANGED)
            if (const PartySearchEntry* e = Get())
                DescriptionLine(*e);
        return 0;
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        // Null when the client no longer has the advertisement. Selection and request flags are
        // still kept up then; the text lines are left as they are.
        const PartySearchEntry* e = Get();
        switch (msgId) {
        case ENTRY_MSG_DESELECT:
            m_selected = false;
            Recolor();
            break;
        case ENTRY_MSG_SELECT:
            m_selected = true;
            Recolor();
            break;
        case ENTRY_MSG_SIZE:
            if (e)
                SizeLine(*e);
            break;
        case ENTRY_MSG_REFRESH: Refresh(true); break;
        case ENTRY_MSG_REQUEST:
            if (payload) {
                const uint32_t* w = (const uint32_t*)payload;  // {search id, 1, value, mask}
                // The mask is cleared before the value is set. With an incoming request held (1),
                // value 2 and mask 0 give 3; value 0 and mask 3 give 0.
                const uint32_t flags = (m_requests & ~w[3]) | w[2];
                // A repeated message changes nothing and so leaves an attached tip alone.
                if (flags != m_requests) {
                    m_requests = flags;
                    Icon();
                    if (e)
                        RequestLine(*e);
                    // A tip reads the request state when it is created, so a new one is attached
                    // after the flags change.
                    AttachTip();
                }
            }
            break;
        case ENTRY_MSG_CHANGED: {
            // The bits travel in the pointer value itself; there is nothing to dereference.
            const uint32_t bits = (uint32_t)(uintptr_t)payload;
            if (!e)
                break;
            if (bits & CHANGED_SIZE)
                SizeLine(*e);
            if (bits & CHANGED_MODE_FLAGS)
                DescriptionLine(*e);
            // Passes false because the tip is attached just below for every kind of change, and
            // once is enough.
            if (!bits)
                Refresh(false);
            // CHANGED_MODE alone gets this far without touching a text of the row.
            // PartyList::Changed deals with the move between categories.
            AttachTip();
            break;
        }
        default: return 0;
        }
        *answered = true;
        return 0;
    }
    // Only button 0 counts. The notification goes to the entries list: a click selects there,
    // while a double click is passed on wrapped in an item notification.
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (!Tip && mouse && mouse->button == 0)
            FrameNotify(frameId, mouse->doubleClick ? NOTIFY_DOUBLE_CLICK : NOTIFY_CLICK, 0, 0);
    }
    void OnHover(const void* payload) override {
        if (!Tip)
            FrameSendMsg(Child(frameId, PT_PARTY_CHILD_SELECT), GM_SELECTION_MSG_SET_HOVERED, payload, nullptr);
    }
    void OnMoved(const FrameMsgResized*) override {
        // A tip has no tip of its own, and a row without one has nothing to place.
        if (Tip || !FrameHasTip(frameId))
            return;
        const Vec2 centre = FrameMapPoint(frameId, Vec2{0, 0}, 0);
        // The row's point (0, 0) is compared with the middle of the screen. On a screen 1000 wide,
        // x = 600 takes the right-hand placement and x = 500 the other.
        const bool right = centre.x > FrameGetScreenSize().x / 2;
        FrameSetTipPlacement(frameId, right ? 3 : 5, right ? 12 : 10, Vec2{0, 0});
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (l)
            Arrange(l->width, l->height, true);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        // A tip asks for its full width and the height its visible lines need there, found by a
        // dry run of Arrange. A row takes the offered width and a fixed height.
        Answer(1);
        *m->result = Tip ? Vec2{TIP_MAX_WIDTH, Arrange(TIP_MAX_WIDTH, 0, false)} : Vec2{m->width, ROW_HEIGHT};
    }

private:
    // Looks the advertisement up on each use. A stored pointer could outlive the client's entry,
    // while an id at worst finds nothing.
    const PartySearchEntry* Get() const { return m_searchId ? PartyCliSearchGet(m_searchId) : nullptr; }
    // Compared afresh each time because the player's own advertisement can change while the entry
    // exists; CAT_MSG_RESET then refreshes the rows.
    bool IsOwn() const { return m_searchId == PartyCliSearchGetOwnId(); }
    void Set(int32_t code, const wchar_t* coded) {
        if (const FrameId text = Child(frameId, code))
            CtlTextSetCodedText(text, coded);
    }
    // Rebuilds the texts from the client's entry and the icon from the held flags. Callers that
    // attach the tip themselves pass false for withTip.
    void Refresh(bool withTip) {
        const PartySearchEntry* e = Get();
        if (!ALWAYS_TEXT(m_searchId, "m_searchId") || !ALWAYS_TEXT(e, "party"))
            return;
        // Colour depends on whether the advertisement is the player's own, which may have changed
        // since the last refresh.
        Recolor();
        SizeLine(*e);
        DescriptionLine(*e);
        LocationLine(*e);
        Icon();
        // The leader line nests two encoded texts: the profession text built from value6, value7
        // and value8, then the name as a literal.
        Set(PT_PARTY_CHILD_LEADER,
            TextEncodeParams(TEXT_ENTRY, TEXT_PARAM_CODED1,
                             GmAgentProfessionText(e->value6, e->value7, (int32_t)e->value8), TEXT_PARAM_CODED1 + 1,
                             Literal(e->name), 0));
        if (Tip)
            RequestLine(*e);
        else if (withTip)
            AttachTip();
    }
    // The tip is another Entry built from the same search id, so it fetches its own texts and the
    // row hands over none. Setting it again replaces what an earlier state had attached.
    void AttachTip() {
        if (Tip)
            return;
        const EntryCreate tip = {m_searchId};
        FrameSetTip(frameId, TIP_STYLE, PtSearchPartyTipProc, (uintptr_t)&tip, (uint32_t)sizeof(tip));
    }
    // A row gives the language by its native name and a tip by LangGetName. The tip also wraps the
    // finished line in a text of its own.
    void LocationLine(const PartySearchEntry& e) {
        // The player's own advertisement is never marked as "here", even though its district may
        // match. Both district numbers are widened to 64 bits, so a difference in signedness
        // cannot make unequal values compare equal.
        const bool here = !IsOwn() && (int64_t)e.value2 == (int64_t)MissionCliGetDistrictNumber() &&
                          e.value3 == MissionCliGetDistrictLanguage();
        const bool special = GcGetTerritory() == SPECIAL_TERRITORY;
        const TextId id = special ? (here ? TEXT_LOCATION_HERE_SPECIAL : TEXT_LOCATION_ELSEWHERE_SPECIAL)
                                  : (here ? TEXT_LOCATION_HERE : TEXT_LOCATION_ELSEWHERE);
        // A language past the table is named by none.
        const uint32_t name = e.value3 < SEARCH_LANGUAGES
                                  ? (Tip ? LangGetName(e.value3) : LangGetNativeName(e.value3))
                                  : CONST_TEXT_NONE;
        const wchar_t* line = TextEncodeParams(id, TEXT_PARAM_CODED1, TextEncode(name), TEXT_PARAM_NUM1, e.value2, 0);
        Set(PT_PARTY_CHILD_LOCATION, Tip ? TextEncodeParams(TEXT_TIP_LOCATION, TEXT_PARAM_CODED1, line, 0) : line);
    }
    void SizeLine(const PartySearchEntry& e) {
        uint32_t own = 0;
        // Category stores the size of the player's party in the user data of the entries list, the
        // parent of a row. Without a parent the size counts as 0.
        if (const FrameId list = FrameGetParent(frameId))
            own = FrameGetUserData(list);
        const uint32_t limit = PtUtilGetMapPartySize();
        // The player's own party is not added to itself, so it takes one of the first three texts
        // without a comparison against the limit. For another party PtSearchSizeText compares the
        // joint size.
        const TextId id = IsOwn() ? s_sizeTexts[e.value5 ? (Tip ? 1 : 2) : 0] : PtSearchSizeText(own, e, limit, Tip);
        const wchar_t* line =
            TextEncodeParams(id, TEXT_PARAM_NUM1, e.value4, TEXT_PARAM_NUM1 + 1, limit, TEXT_PARAM_NUM1 + 2, e.value5, 0);
        Set(PT_PARTY_CHILD_SIZE, Tip ? TextEncodeParams(TEXT_TIP_SIZE, TEXT_PARAM_CODED1, line, 0) : line);
    }
    // Shows the line when there is a description, a mission flag or both. With neither it is
    // hidden, and its old text stays in the hidden frame.
    void DescriptionLine(const PartySearchEntry& e) {
        const FrameId line = Child(frameId, PT_PARTY_CHILD_DESCRIPTION);
        if (!line)
            return;
        const bool mission = e.value1 & MODE_FLAG_MISSION;
        const bool shown = e.description[0] || mission;
        FrameShow(line, shown ? 1 : 0);
        if (!shown)
            return;
        // Null for an empty description, which with the mission flag set leaves the mission text
        // to stand alone.
        const wchar_t* part = e.description[0] ? TextEncodeParams(Tip ? TEXT_DESCRIPTION_TIP : TEXT_DESCRIPTION_ROW,
                                                                  TEXT_PARAM_CODED1, FilteredDescription(e), 0)
                                               : nullptr;
        TextId id = TEXT_LITERAL;
        // For other parties the wording also depends on PartyCliGetMissionMode, a state outside
        // this advertisement. That is why a change of the player's own mode flags makes PartyList
        // rebuild every description.
        if (mission)
            id = IsOwn() ? TEXT_OWN_MISSION : PartyCliGetMissionMode() ? TEXT_OTHER_MISSION_BOTH : TEXT_OTHER_MISSION;
        // TEXT_LITERAL stands here for "no mission text around it". In that case part cannot be
        // null, since a line with neither mission nor description has already returned.
        if (id == TEXT_LITERAL)
            CtlTextSetCodedText(line, part);
        else
            CtlTextSetCodedText(line, part ? TextEncodeParams(id, TEXT_PARAM_CODED1, part, 0) : TextEncode(id));
    }
    void RequestLine(const PartySearchEntry& e) {
        const FrameId line = Child(frameId, PT_PARTY_CHILD_REQUEST);
        if (!line)
            return;
        // 3, 1 and 2 select the texts for both, incoming and outgoing; no request gives 0, which
        // hides the line.
        const TextId id = m_requests == REQUEST_ALL  ? (TextId)TEXT_REQUEST_BOTH
                          : m_requests == REQUEST_IN ? TEXT_REQUEST_IN
                          : m_requests == REQUEST_OUT ? TEXT_REQUEST_OUT
                                                      : (TextId)0;
        FrameShow(line, id ? 1 : 0);
        if (id)
            CtlTextSetCodedText(line, TextEncodeParams(id, TEXT_PARAM_CODED1, Literal(e.name), 0));
    }
    void Icon() {
        const FrameId icon = Child(frameId, PT_PARTY_CHILD_ICON);
        if (!icon)
            return;
        // Both directions give image 2, outgoing 1 and incoming 0. Without a request the index is
        // -1 and the frame is hidden.
        const int32_t index = m_requests == REQUEST_ALL ? 2 : m_requests == REQUEST_OUT ? 1 : m_requests ? 0 : -1;
        FrameSendMsg(icon, CTL_IMGLIST_MSG_SET_INDEX, (const void*)(intptr_t)index, nullptr);
        FrameShow(icon, index >= 0 ? 1 : 0);
    }
    // Passes the selection to the highlight frame and colours the texts by two conditions,
    // selected and own, which make four colours. A tip cannot be selected and returns at once.
    void Recolor() {
        if (Tip)
            return;
        FrameSendMsg(Child(frameId, PT_PARTY_CHILD_SELECT), GM_SELECTION_MSG_SET_SELECTED,
                     (const void*)(uintptr_t)m_selected, nullptr);
        const bool own = IsOwn();
        const uint32_t color = m_selected && own ? PT_COLOR_DIM_SELECTED
                               : m_selected      ? PT_COLOR_SELECTED
                               : own             ? PT_COLOR_DIM
                                                 : PT_COLOR_TEXT;
        for (int32_t code : {PT_PARTY_CHILD_LEADER, PT_PARTY_CHILD_SIZE, PT_PARTY_CHILD_LOCATION,
                             PT_PARTY_CHILD_DESCRIPTION})
            if (const FrameId text = Child(frameId, code))
                CtlTextSetColor(text, color);
    }
    // Serves both measuring and layout: with place false it moves nothing and returns the height.
    // Measuring and placing share the same steps, so a tip's size and its contents agree.
    float Arrange(float width, float height, bool place) {
        const FrameId id = frameId;
        if (Tip) {
            // y grows upwards, so stacking starts at the full height and goes down. While
            // measuring, height is 0 and top turns negative, but only used matters then.
            float top = height, used = 0;
            auto stack = [&](int32_t code) {
                const FrameId c = Child(id, code);
                // Hidden lines take up no room, so the tip is lower when there is no request or
                // description.
                if (!Shown(c))
                    return;
                // Each line gets ROW_INSET above and below. A text 16 high takes a slot of 20 and
                // is placed from top - 18 to top - 2.
                const float h = FrameMeasure(c, Vec2{width, 0}).y + 2 * ROW_INSET;
                if (place)
                    FrameSetRect(c, Vec2{0, top - h + ROW_INSET}, Vec2{width, h - 2 * ROW_INSET});
                top -= h;
                used += h;
            };
            stack(PT_PARTY_CHILD_LEADER);
            stack(PT_PARTY_CHILD_REQUEST);
            // An empty line separates leader and request from the details, whether or not the
            // request line is shown.
            const float line = FrameGetLineHeight(id);
            top -= line;
            used += line;
            for (int32_t code : {PT_PARTY_CHILD_SIZE, PT_PARTY_CHILD_LOCATION, PT_PARTY_CHILD_DESCRIPTION})
                stack(code);
            return used;
        }
        if (!place)
            return ROW_HEIGHT;
        // The highlight spans the whole width but keeps 2 free at top and bottom, so a row of 24
        // has one of 20.
        if (const FrameId select = Child(id, PT_PARTY_CHILD_SELECT))
            FrameSetRect(select, Vec2{0, ROW_INSET}, Vec2{width, fmaxf(height - 2 * ROW_INSET, 0)});
        // The contents lie inside the highlight: in a row of 24 they start at y = 4 and are 16
        // high.
        const float y = 2 * ROW_INSET, h = fmaxf(height - 4 * ROW_INSET, 0);
        float x = CONTENT_INSET;
        const float right = width - CONTENT_INSET;
        auto column = [&](int32_t code, float w) {
            // Keeps a column within the right edge and its width at 0 or more. In a row 250 wide
            // the edge is 246: size at x = 240 shrinks to 6, and location at x = 248 gets 0.
            w = fmaxf(fminf(w, right - x), 0);
            if (const FrameId c = Child(id, code))
                FrameSetRect(c, Vec2{x, y}, Vec2{w, h});
            // Advances even when the child is missing or hidden, so a row without a request icon
            // keeps its texts in line with the others.
            x += w + GAP;
        };
        column(PT_PARTY_CHILD_ICON, ICON_WIDTH);
        column(PT_PARTY_CHILD_LEADER, LEADER_WIDTH);
        column(PT_PARTY_CHILD_SIZE, SIZE_WIDTH);
        column(PT_PARTY_CHILD_LOCATION, LOCATION_WIDTH);
        // The description takes what is left. In a row 400 wide it starts at x = 354 and is 42
        // wide.
        column(PT_PARTY_CHILD_DESCRIPTION, right - x);
        return ROW_HEIGHT;
    }

    // 0 means no advertisement; Get then returns null without asking the client.
    uint32_t m_searchId = 0;
    uint32_t m_requests = 0;
    bool     m_selected = false;
};

// ---- a category ------------------------------------------------------------------------

class Category : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        // The parameter is the mode number itself. When it is out of range the category stays
        // without children and m_mode remains CATEGORY_NONE.
        if (!ALWAYS_TEXT(create && create->createParam < PT_SEARCH_MODES, "msg.createParam"))
            return;
        m_mode = (uint32_t)create->createParam;
        const FrameId id = frameId;
        const UiGroupHeaderCreate header = {TextEncode(PtUtilSearchModeText(m_mode))};
        FrameCreate(id, STYLE_HEADER, PT_CATEGORY_CHILD_HEADER, UiCtlGroupHeaderProc, (uintptr_t)&header, nullptr);
        // This list manages the selection among its rows. Its own mouse flags are cleared, as the
        // rows take the clicks.
        if (const FrameId list = FrameCreate(id, STYLE_ENTRIES, PT_CATEGORY_CHILD_ENTRIES, CtlFrameListSelectProc, 0, nullptr))
            FrameSetMouseFlags(list, 0, ~0u);
        FrameSetMouseFlags(id, 0, ~0u);
        m_own = PartyCliSearchGetOwnId();
        // The preference stores "collapsed", hence the negation. It must come after both children
        // exist, since SetOpen sends to the header and shows or hides the list.
        SetOpen(!PrefGetFlag(PtSearchModeCollapseFlag(m_mode)));
        HeaderText();
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        const FrameId list = Entries();
        const uint32_t* words = (const uint32_t*)payload;
        switch (msgId) {
        // The initial form leaves the header text alone. PartyList::Fill adds everything that way
        // and then sends CAT_MSG_SORT, which writes the header once per category.
        case CAT_MSG_ADD:
        case CAT_MSG_ADD_INITIAL:
            if (words)
                Add(words[0], msgId == CAT_MSG_ADD);
            break;
        case CAT_MSG_RESET:
            m_own = (uint32_t)(uintptr_t)payload;
            ForEach([](FrameId item) {
                // Value 0 with a full mask drops both request flags of the row. The refresh
                // afterwards shows the flags as held, so they have to be cleared first.
                const uint32_t clear[4] = {(uint32_t)FrameGetChildCode(item), 1, 0, REQUEST_ALL};
                FrameSendMsg(item, ENTRY_MSG_REQUEST, clear, nullptr);
                FrameSendMsg(item, ENTRY_MSG_REFRESH, nullptr, nullptr);
            });
            break;
        // The size is stored on the list before the rows are told, because SizeLine reads it from
        // there.
        case CAT_MSG_OWN_SIZE:
            if (list)
                FrameSetUserData(list, (uint32_t)(uintptr_t)payload);
            ForEach([](FrameId item) { FrameSendMsg(item, ENTRY_MSG_SIZE, nullptr, nullptr); });
            break;
        case CAT_MSG_SORT:
            if (list) {
                // The handler is installed with the first sort, so this class sets no order while
                // the initial entries are being added.
                CtlFrameListSetSortHandler(list, CompareItems);
                CtlFrameListSortItems(list);
            }
            HeaderText();
            break;
        // PartyList asks for this number to decide whether the category is shown at all.
        case PT_CATEGORY_MSG_COUNT_SHOWN:
            if (ALWAYS_TEXT(reply, "countUnfiltered"))
                *(uint32_t*)reply = m_countUnfiltered;
            break;
        case PT_CATEGORY_MSG_COUNTS:
            if (reply) {
                ((uint32_t*)reply)[0] = m_countUnfiltered;
                ((uint32_t*)reply)[1] = m_countTotal;
            }
            break;
        // Replies 1 if the advertisement was listed here. PartyList::Remove tries one category
        // after another until it gets that answer.
        case CAT_MSG_REMOVE: {
            const uint32_t removed = words && Remove(words[0]) ? 1 : 0;
            if (reply)
                *(uint32_t*)reply = removed;
            break;
        }
        case CAT_MSG_SELECT_FIRST: {
            int32_t code = 0;
            // Only shown items are considered, so an advertisement hidden by the language filter
            // is not selected. The reply is its search id, or 0 if nothing is shown.
            const FrameId first = list ? CtlFrameListGetRelatedShownItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code) : 0;
            if (first)
                CtlFrameListSelectItem(list, code);
            if (reply)
                *(uint32_t*)reply = first ? (uint32_t)code : 0;
            break;
        }
        case CAT_MSG_REQUEST:
            if (words)
                Request(words);
            break;
        case CAT_MSG_SELECT:
            if (list) {
                // An id of 0 or one that is not in this list clears the selection, so the same
                // message serves to select and to deselect.
                const uint32_t s = (uint32_t)(uintptr_t)payload;
                if (s && CtlFrameListGetItemFrameId(list, (int32_t)s))
                    CtlFrameListSelectItem(list, (int32_t)s);
                else
                    CtlFrameListClearSelection(list);
            }
            break;
        case CAT_MSG_REBUILD: {
            const uintptr_t bits = (uintptr_t)payload;
            ForEach([bits](FrameId item) { FrameSendMsg(item, ENTRY_MSG_CHANGED, (const void*)bits, nullptr); });
            break;
        }
        case CAT_MSG_FILTER: Filter(); break;
        // The reply tells PartyList::Changed whether the advertisement is listed under this mode;
        // 0 makes it remove and add the entry again.
        case CAT_MSG_CHANGED: {
            const FrameId item = words && list ? CtlFrameListGetItemFrameId(list, (int32_t)words[0]) : 0;
            if (item)
                FrameSendMsg(item, ENTRY_MSG_CHANGED, (const void*)(uintptr_t)words[1], nullptr);
            if (reply)
                *(uint32_t*)reply = item ? 1 : 0;
            break;
        }
        default: return 0;
        }
        *answered = true;
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const FrameId id = frameId;
        if (n->controlId == PT_CATEGORY_CHILD_HEADER) {
            if (n->notifyId == UI_GROUP_HEADER_NOTIFY_OPEN) {
                const bool open = n->notifyData != 0;
                // The flag means "collapsed", the opposite of what the header reports, and is
                // saved so the next OnCreate starts in the same state.
                PrefSetFlag(PtSearchModeCollapseFlag(m_mode), open ? 0 : 1);
                SetOpen(open);
            }
            return;
        }
        if (n->controlId != PT_CATEGORY_CHILD_ENTRIES)
            return;
        // Reports the selection as a search id, which is the item code, and a deselection as 0. A
        // double click arrives inside an item notification, where notifyData points to the row's
        // own message.
        if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED)
            FrameNotify(id, CAT_NOTIFY_SELECTION, n->notifyData, 0);
        else if (n->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED)
            FrameNotify(id, CAT_NOTIFY_SELECTION, 0, 0);
        else if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n->notifyData &&
                 ((const FrameMsgNotify*)n->notifyData)->notifyId == NOTIFY_DOUBLE_CLICK)
            FrameNotify(id, CAT_NOTIFY_ACTIVATED, 0, 0);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (l)
            Arrange(l->width, l->height, true);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result) {
            Answer(1);
            *m->result = Vec2{m->width, Arrange(m->width, 0, false)};
        }
    }

private:
    FrameId Entries() const { return Child(frameId, PT_CATEGORY_CHILD_ENTRIES); }
    // Visits hidden items too, which Filter needs to bring them back. The next item is found from
    // the current code, so f may message or hide an item but must not remove it.
    template <class F>
    void ForEach(F f) {
        const FrameId list = Entries();
        int32_t code = 0;
        for (FrameId item = list ? CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code) : 0; item;
             item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, code, &code))
            f(item);
    }
    void Add(uint32_t searchId, bool header) {
        const FrameId list = Entries();
        const PartySearchEntry* e = PartyCliSearchGet(searchId);
        // An advertisement already listed is ignored, which keeps the two counts right when it is
        // announced twice.
        if (!list || !e || CtlFrameListGetItemFrameId(list, (int32_t)searchId))
            return;
        const EntryCreate create = {searchId};
        // The search id becomes the item code. Every lookup here, and CompareItems, depends on
        // that.
        const FrameId item = CtlFrameListAddItem(list, 0, (int32_t)searchId, PtSearchPartyProc, (uintptr_t)&create);
        if (!item)
            return;
        ++m_countTotal;
        // A filtered advertisement is added but hidden, so a later filter change can show it
        // without creating it again.
        if (PtSearchIsFiltered(*e))
            CtlFrameListShowItem(list, (int32_t)searchId, false);
        else
            ++m_countUnfiltered;
        if (header)
            HeaderText();
    }
    bool Remove(uint32_t searchId) {
        const FrameId list = Entries();
        if (!list || !CtlFrameListGetItemFrameId(list, (int32_t)searchId))
            return false;
        // Has to be read before the removal, since it decides whether the visible count drops too.
        const bool shown = CtlFrameListIsItemShown(list, (int32_t)searchId);
        CtlFrameListRemoveItem(list, (int32_t)searchId);
        // The counts are unsigned, so a decrement at 0 would wrap to a huge number.
        if (ALWAYS_TEXT(m_countTotal, "m_countTotal"))
            --m_countTotal;
        if (shown && ALWAYS_TEXT(m_countUnfiltered, "m_countUnfiltered"))
            --m_countUnfiltered;
        HeaderText();
        return true;
    }
    // Words are {search id, 1, value, mask}. The row takes its flags from them, but the new
    // position and visibility come from the party client, which must already know of the request.
    void Request(const uint32_t* words) {
        const FrameId list = Entries();
        const FrameId item = list ? CtlFrameListGetItemFrameId(list, (int32_t)words[0]) : 0;
        if (!ALWAYS_TEXT(item, "partyFrame"))
            return;
        FrameSendMsg(item, ENTRY_MSG_REQUEST, words, nullptr);
        // A request changes the sort group, for instance from 3 to 1 when one is sent, so the row
        // has to move.
        CtlFrameListResortItem(list, (int32_t)words[0]);
        const PartySearchEntry* e = PartyCliSearchGet(words[0]);
        // A request in either direction exempts an advertisement from the language filter, so it
        // can appear or vanish here. One the client no longer has counts as hidden.
        const bool show = e && !PtSearchIsFiltered(*e);
        // The count changes only along with the visibility; a second request for a row already
        // shown must not count it twice.
        if (show != CtlFrameListIsItemShown(list, (int32_t)words[0])) {
            CtlFrameListShowItem(list, (int32_t)words[0], show);
            if (show)
                ++m_countUnfiltered;
            else if (ALWAYS_TEXT(m_countUnfiltered, "m_countUnfiltered"))
                --m_countUnfiltered;
        }
        HeaderText();
    }
    // Decides the visibility of each row anew and counts from zero, so the result does not depend
    // on the earlier count.
    void Filter() {
        const FrameId list = Entries();
        uint32_t shown = 0;
        ForEach([&](FrameId item) {
            const int32_t code = FrameGetChildCode(item);
            const PartySearchEntry* e = PartyCliSearchGet((uint32_t)code);
            const bool show = e && !PtSearchIsFiltered(*e);
            CtlFrameListShowItem(list, code, show);
            shown += show;
        });
        m_countUnfiltered = shown;
        HeaderText();
    }
    // When rows are hidden the header gives both numbers, such as 5 and 8; otherwise the total
    // alone. It must run after each change of the counts.
    void HeaderText() {
        const FrameId header = Child(frameId, PT_CATEGORY_CHILD_HEADER);
        if (!header)
            return;
        const wchar_t* name = TextEncode(PtUtilSearchModeText(m_mode));
        const wchar_t* text =
            m_countUnfiltered < m_countTotal
                ? TextEncodeParams(TEXT_HEADER_FILTERED, TEXT_PARAM_CODED1, name, TEXT_PARAM_NUM1, m_countUnfiltered,
                                   TEXT_PARAM_NUM1 + 1, m_countTotal, 0)
                : TextEncodeParams(TEXT_HEADER, TEXT_PARAM_CODED1, name, TEXT_PARAM_NUM1, m_countTotal, 0);
        FrameSendMsg(header, UI_GROUP_HEADER_MSG_SET_NAME, text, nullptr);
    }
    void SetOpen(bool open) {
        FrameSendMsg(Child(frameId, PT_CATEGORY_CHILD_HEADER), UI_GROUP_HEADER_MSG_SET_OPEN,
                     (const void*)(uintptr_t)open, nullptr);
        if (const FrameId list = Entries())
            FrameShow(list, open ? 1 : 0);
        // Opening or closing changes the height of the category, so its own layout and the size it
        // reports both have to be worked out again.
        FrameInvalidateLayout(frameId);
        FrameInvalidateSize(frameId);
    }
    // Stacks the header above the list and returns the height used; with place false nothing
    // moves. A collapsed list is hidden and adds nothing. With a header of 20 and a list of 48,
    // the header lies at y = 48 and the list at 0.
    float Arrange(float width, float height, bool place) {
        float top = 0;
        for (int32_t code : {PT_CATEGORY_CHILD_HEADER, PT_CATEGORY_CHILD_ENTRIES}) {
            const FrameId child = Child(frameId, code);
            if (!Shown(child))
                continue;
            const float h = FrameMeasure(child, Vec2{width, 0}).y;
            if (place)
                FrameSetRect(child, Vec2{0, height - top - h}, Vec2{width, h});
            top += h;
        }
        return top;
    }

    uint32_t m_mode = CATEGORY_NONE;
    uint32_t m_own = 0;
    // Rows listed, and those among them the filter leaves visible. The second never exceeds the
    // first.
    uint32_t m_countTotal = 0, m_countUnfiltered = 0;
};

// ---- the header row and the list ---------------------------------------------------------

class Header : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        FrameSetTextStyle(id, TEXT_STYLE_HEADER);
        FrameCreate(id, STYLE_DIVIDER, 0, UiCtlDividerProc, 0, nullptr);
        // Child 0 is the divider, so the titles use codes 1 to 4; OnLayout counts the same way.
        for (int32_t i = 0; i < 4; ++i)
            if (const FrameId t = FrameCreate(id, i == 0 || i == 3 ? STYLE_TITLE_WIDE : STYLE_TITLE_NARROW, i + 1,
                                              CtlTextProc, 0, nullptr))
                CtlTextSetCodedText(t, TextEncode(s_columnTitles[i]));
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        if (const FrameId divider = Child(frameId, 0))
            FrameSetRect(divider, Vec2{0, 0}, Vec2{l->width, l->height});
        // The widths of a row's columns after the icon, in the same order. Together with
        // HEADER_LEFT and GAP they put the titles at x = 38, 240, 292 and 354, as in
        // Entry::Arrange.
        static const float s_widths[3] = {LEADER_WIDTH, SIZE_WIDTH, LOCATION_WIDTH};
        float x = HEADER_LEFT;
        for (int32_t i = 0; i < 4; ++i) {
            // The last title takes the remaining width. A narrow page cuts the others down to 0 at
            // the least, so no width becomes negative.
            const float w = fmaxf(i < 3 ? fminf(s_widths[i], l->width - x) : l->width - x, 0);
            if (const FrameId t = Child(frameId, i + 1))
                FrameSetRect(t, Vec2{x, 0}, Vec2{w, l->height});
            x += w + GAP;
        }
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result) {
            Answer(1);
            *m->result = Vec2{m->width, FrameGetLineHeight(frameId) + 6};
        }
    }
};

// Owns the page and the one selection across all categories. It turns party client messages into
// category messages, and passes clicks from the rows on to its parent.
class PartyList : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        FrameCreate(id, 0, PT_PARTY_LIST_CHILD_HEADER, PtSearchPartyHeaderProc, 0, nullptr);
        const CtlViewPageRecord page = {STYLE_PAGE, CtlFrameListProc, 0};
        if (const FrameId view = FrameCreate(id, STYLE_VIEW, PT_PARTY_LIST_CHILD_VIEW, UiCtlViewProc, (uintptr_t)&page, nullptr)) {
            FrameAddClass(view, UiCtlPanelProc, 0);
            // Categories are added in page order with the mode as item code. They start hidden,
            // and ShowCategory reveals one once it has a visible row.
            if (const FrameId categories = CtlViewGetPage(view))
                for (uint32_t p = 0; PtUtilSearchModeAt(p) != PT_SEARCH_MODE_END; ++p) {
                    const uint32_t mode = PtUtilSearchModeAt(p);
                    if (CtlFrameListAddItem(categories, 0, (int32_t)mode, PtSearchPartyCategoryProc, mode))
                        CtlFrameListShowItem(categories, (int32_t)mode, false);
                }
        }
        // Takes in what the client already holds; the subscriptions below then report changes. The
        // categories must exist by now, as Add looks them up.
        Fill();
        UiMsgSubscribe<UI_MSG_PARTY_SEARCH_ADDED>(id);
        UiMsgSubscribe<UI_MSG_PARTY_SEARCH_OWN>(id);
        UiMsgSubscribe<UI_MSG_PARTY_SEARCH_REMOVED>(id);
        UiMsgSubscribe<UI_MSG_PARTY_SEARCH_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_PARTY_SEARCH_REQUEST_IN>(id);
        UiMsgSubscribe<UI_MSG_PARTY_SEARCH_REQUEST_CLEARED>(id);
        UiMsgSubscribe<UI_MSG_PARTY_SEARCH_REQUEST_OUT>(id);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        switch (msgId) {
        case PT_LIST_MSG_SELECTION:
            if (ALWAYS_TEXT(reply, "selection"))
                *(uint32_t*)reply = m_selected;
            break;
        case PT_LIST_MSG_OWN_SIZE: SendAll(CAT_MSG_OWN_SIZE, payload); break;
        case PT_LIST_MSG_FILTER:
            // The categories filter first, since ShowCategories goes by their new counts.
            SendAll(CAT_MSG_FILTER, nullptr);
            ShowCategories();
            break;
        default: return 0;
        }
        *answered = true;
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        switch (msgId) {
        case UI_MSG_PARTY_SEARCH_ADDED:
            if (const PartySearchEntry* e = UiMsgPayload<UI_MSG_PARTY_SEARCH_ADDED>(msgId, payload))
                Add(*e, false);
            break;
        case UI_MSG_PARTY_SEARCH_OWN:
            if (payload) {
                // A change of the player's own advertisement clears the request flags in all rows.
                // The filter follows because requests exempt a row from it, and the categories
                // last because their counts may have reached 0.
                SendAll(CAT_MSG_RESET, (const void*)(uintptr_t)((const UiMsgSearch*)payload)->searchId);
                SendAll(CAT_MSG_FILTER, nullptr);
                ShowCategories();
            }
            break;
        case UI_MSG_PARTY_SEARCH_REMOVED:
            if (payload)
                Remove(((const UiMsgSearch*)payload)->searchId);
            break;
        case UI_MSG_PARTY_SEARCH_CHANGED:
            if (const UiMsgPartySearchChanged* m = UiMsgPayload<UI_MSG_PARTY_SEARCH_CHANGED>(msgId, payload))
                if (m->entry)
                    Changed(*m->entry, m->changed);
            break;
        case UI_MSG_PARTY_SEARCH_REQUEST_IN:
            if (payload)
                SetRequest(((const UiMsgSearch*)payload)->searchId, REQUEST_IN, 0);
            break;
        case UI_MSG_PARTY_SEARCH_REQUEST_CLEARED:
            if (payload)
                SetRequest(((const UiMsgSearch*)payload)->searchId, 0, REQUEST_ALL);
            break;
        case UI_MSG_PARTY_SEARCH_REQUEST_OUT:
            if (payload)
                SetRequest(((const UiMsgSearch*)payload)->searchId, REQUEST_OUT, 0);
            break;
        default: break;
        }
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != PT_PARTY_LIST_CHILD_VIEW || n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n->notifyData)
            return;
        // The category's message is wrapped in the list's item notification. Its controlId is the
        // category's item code and thus the mode, and for a selection its notifyData is the search
        // id.
        const FrameMsgNotify* c = (const FrameMsgNotify*)n->notifyData;
        if (c->notifyId == CAT_NOTIFY_ACTIVATED)
            FrameNotify(frameId, PT_LIST_NOTIFY_ACTIVATED, 0, 0);
        else if (c->notifyId == CAT_NOTIFY_SELECTION && c->controlId >= 0 && (uint32_t)c->controlId < PT_SEARCH_MODES)
            Select((uint32_t)c->controlId, (uint32_t)c->notifyData, true);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        // The header takes its measured height at the top and the view gets the rest, at least 0.
        float top = l->height;
        if (const FrameId header = Child(frameId, PT_PARTY_LIST_CHILD_HEADER)) {
            const float h = FrameMeasure(header, Vec2{l->width, 0}).y;
            FrameSetRect(header, Vec2{0, top - h}, Vec2{l->width, h});
            top -= h;
        }
        if (const FrameId view = Child(frameId, PT_PARTY_LIST_CHILD_VIEW))
            FrameSetRect(view, Vec2{0, 0}, Vec2{l->width, fmaxf(top, 0)});
    }

private:
    FrameId Categories() const {
        const FrameId view = Child(frameId, PT_PARTY_LIST_CHILD_VIEW);
        return view ? CtlViewGetPage(view) : 0;
    }
    // The range test makes CATEGORY_NONE, or a mode the client does not bound, come back as 0
    // without a lookup.
    FrameId Category(uint32_t mode) const {
        const FrameId categories = Categories();
        return categories && mode < PT_SEARCH_MODES ? CtlFrameListGetItemFrameId(categories, (int32_t)mode) : 0;
    }
    void SendAll(uint32_t msgId, const void* payload) {
        for (uint32_t mode = 0; mode < PT_SEARCH_MODES; ++mode)
            if (const FrameId c = Category(mode))
                FrameSendMsg(c, msgId, payload, nullptr);
    }
    // A category without visible rows is hidden, including one whose advertisements are all
    // filtered out.
    void ShowCategory(uint32_t mode) {
        const FrameId c = Category(mode);
        if (!c)
            return;
        uint32_t shown = 0;
        FrameSendMsg(c, PT_CATEGORY_MSG_COUNT_SHOWN, nullptr, &shown);
        CtlFrameListShowItem(Categories(), (int32_t)mode, shown != 0);
    }
    void ShowCategories() {
        for (uint32_t mode = 0; mode < PT_SEARCH_MODES; ++mode)
            ShowCategory(mode);
    }
    // An advertisement of a mode past the five is not listed.
    bool Add(const PartySearchEntry& e, bool initial) {
        if (e.category >= PT_SEARCH_MODES || e.value3 >= SEARCH_LANGUAGES) {
            LOG_AT(LOG_WARNING, "Party search: advertisement %u of mode %u, language %u not listed", e.searchId,
                   e.category, e.value3);
            return false;
        }
        const FrameId c = Category(e.category);
        if (!ALWAYS_TEXT(c, "categoryFrame"))
            return false;
        const uint32_t id = e.searchId;
        // The category reads the id as the first word of the payload. It finds the entry through
        // the client, so the entry must already be registered there.
        FrameSendMsg(c, initial ? CAT_MSG_ADD_INITIAL : CAT_MSG_ADD, &id, nullptr);
        ShowCategory(e.category);
        return true;
    }
    void Fill() {
        uint32_t cursor = 0;
        while (const PartySearchEntry* e = PartyCliSearchGetNext(&cursor))
            Add(*e, true);
        // Sorted once after all entries are in, which also writes the header texts the initial
        // adds left out.
        SendAll(CAT_MSG_SORT, nullptr);
        for (uint32_t mode = 0; mode < PT_SEARCH_MODES; ++mode) {
            const FrameId c = Category(mode);
            if (!c || !CtlFrameListIsItemShown(Categories(), (int32_t)mode))
                continue;
            uint32_t first = 0;
            FrameSendMsg(c, CAT_MSG_SELECT_FIRST, nullptr, &first);
            if (first) {
                // Does not notify the parent while the page is still being created; it can ask
                // with PT_LIST_MSG_SELECTION.
                Select(mode, first, false);
                break;
            }
        }
    }
    // Tries each category because the client's entry may be gone or already carry another mode, so
    // where it is listed cannot be derived from it. An id listed nowhere has no effect.
    void Remove(uint32_t searchId) {
        for (uint32_t p = 0; PtUtilSearchModeAt(p) != PT_SEARCH_MODE_END; ++p) {
            const uint32_t mode = PtUtilSearchModeAt(p);
            const FrameId c = Category(mode);
            if (!ALWAYS_TEXT(c, "categoryFrame"))
                continue;
            uint32_t removed = 0;
            FrameSendMsg(c, CAT_MSG_REMOVE, &searchId, &removed);
            if (removed) {
                ShowCategory(mode);
                // The selection must not name a removed advertisement, so it is cleared and the
                // parent told.
                if (searchId == m_selected)
                    Select(CATEGORY_NONE, 0, true);
                return;
            }
        }
    }
    void SetRequest(uint32_t searchId, uint32_t value, uint32_t mask) {
        // An advertisement the client does not know is ignored, as its category comes from the
        // client's entry.
        const PartySearchEntry* e = PartyCliSearchGet(searchId);
        if (!e || e->category >= PT_SEARCH_MODES)
            return;
        const FrameId c = Category(e->category);
        if (!ALWAYS_TEXT(c, "categoryFrame"))
            return;
        const uint32_t words[4] = {searchId, 1, value, mask};
        FrameSendMsg(c, CAT_MSG_REQUEST, words, nullptr);
        // The request may have shown or hidden the category's only row, so its visibility is
        // decided again.
        ShowCategory(e->category);
    }
    void Changed(const PartySearchEntry& e, uint32_t bits) {
        // A mode outside the range has no category, so the entry is taken off the page.
        if (e.category >= PT_SEARCH_MODES) {
            Remove(e.searchId);
            return;
        }
        const uint32_t words[2] = {e.searchId, bits};
        uint32_t held = 0;
        // Sent to the category of the current mode. An advertisement that moved from mode 1 to 2
        // is still listed under 1, so category 2 leaves held at 0.
        FrameSendMsg(Category(e.category), CAT_MSG_CHANGED, words, &held);
        const bool own = e.searchId == PartyCliSearchGetOwnId();
        if ((own && (bits & CHANGED_MODE)) || !held) {
            // Read before Remove, which clears the selection when it hits the selected
            // advertisement. After a successful Add it is selected again in its new place.
            const bool selected = e.searchId == m_selected;
            Remove(e.searchId);
            if (Add(e, false) && selected)
                Select(e.category, e.searchId, true);
        }
        // The mission wording of other parties depends on the player's own mission mode, so every
        // row rebuilds its description.
        if (own && (bits & CHANGED_MODE_FLAGS))
            SendAll(CAT_MSG_REBUILD, (const void*)(uintptr_t)CHANGED_MODE_FLAGS);
    }
    // Moves the selection to one advertisement, or to none with searchId 0. With notify false the
    // parent is not told.
    void Select(uint32_t category, uint32_t searchId, bool notify) {
        if (category < PT_SEARCH_MODES)
            FrameSendMsg(Category(category), CAT_MSG_SELECT, (const void*)(uintptr_t)searchId, nullptr);
        // Each category's list keeps its own selection, so the previous one has to be cleared or
        // two rows would stay highlighted.
        if (m_category < PT_SEARCH_MODES && m_category != category)
            FrameSendMsg(Category(m_category), CAT_MSG_SELECT, nullptr, nullptr);
        // Set after the messages, so a deselection reported back while they run cannot overwrite
        // the new state. The parent is notified last and finds the new value if it asks.
        m_selected = searchId;
        m_category = searchId ? category : CATEGORY_NONE;
        if (notify)
            FrameNotify(frameId, PT_LIST_NOTIFY_SELECTION, searchId, 0);
    }

    uint32_t m_selected = 0;
    // Category of the selected row; CATEGORY_NONE exactly when m_selected is 0.
    uint32_t m_category = CATEGORY_NONE;
};

int32_t PtSearchPartyHeaderProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Header>(hdr, payload, reply);
}

}  // namespace ptsearchparty


// Returns 1 when a belongs after b and otherwise 0, never a negative number, so equal and earlier
// look the same to a caller. The request group decides first and value9 within a group.
int PtSearchCompare(const PartySearchEntry& a, const PartySearchEntry& b) {
    const uint32_t ga = ptsearchparty::RequestGroup(a.searchId), gb = ptsearchparty::RequestGroup(b.searchId);
    if (ga != gb)
        return ga > gb;
    return a.value9 > b.value9;
}

// Hides an advertisement only in the special territory, and only if it has no request in either
// direction, the preference for all languages is off and its language differs from the district's.
bool PtSearchIsFiltered(const PartySearchEntry& e) {
    return GcGetTerritory() == ptsearchparty::SPECIAL_TERRITORY && !PartyCliSearchHasRequestTo(e.searchId) &&
           !PartyCliSearchHasRequestFrom(e.searchId) && !PrefGetFlag(PT_SEARCH_PREF_ALL_LANGUAGES) &&
           e.value3 != MissionCliGetDistrictLanguage();
}

uint32_t PtSearchSizeText(uint32_t ownSize, const PartySearchEntry& entry, uint32_t limit, bool tip) {
    // Added in 64 bits so that two large sizes cannot wrap around and seem to fit.
    const uint64_t sum = (uint64_t)ownSize + entry.value4;
    const uint32_t column = sum < limit ? 0 : sum == limit ? 3 : 6;
    // With own size 3, value4 4 and limit 8 the sum is 7, so column is 0; value5 set in a row
    // gives index 2. At a sum of 8 the same row uses index 5, and at 9 index 8.
    return ptsearchparty::s_sizeTexts[column + (entry.value5 ? (tip ? 1 : 2) : 0)];
}

int32_t PtSearchPartyListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ptsearchparty::PartyList>(hdr, payload, reply);
}
int32_t PtSearchPartyCategoryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ptsearchparty::Category>(hdr, payload, reply);
}
int32_t PtSearchPartyProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ptsearchparty::Entry<false>>(hdr, payload, reply);
}
// Unlike the other controls, the tip also names UiCtlTipProc, since it is an Entry built on the
// tip control.
int32_t PtSearchPartyTipProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ptsearchparty::Entry<true>, UiCtlTipProc>(hdr, payload, reply);
}
