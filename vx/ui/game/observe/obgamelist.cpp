/*
 * Shows the matches open to observers as a list of collapsible groups, with a card that details
 * the selected match. List owns the groups and the card, Group owns a header and its entries, and
 * Entry draws one match. Commands travel down as control messages, and clicks come back up as
 * notifications wrapped by the frame lists. Child codes carry the identity: a group's code is its
 * list category and an entry's code is its game key. The card and the game sorting look a match up
 * again by that key, so both must cope with a match that is gone.
 */
#include "vx/ui/game/observe/obgamelist.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/const/const.h"
#include "vx/const/constmission.h"
#include "vx/const/consttime.h"
#include "vx/const/programmer/constguild.h"
#include "vx/mission/mscli.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlgroupheader.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/controls/gmctlselection.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uimappreview.h"
#include "vx/ui/uitabard.h"

#include <math.h>


namespace obgamelist {

enum : TextId {
    TEXT_NO_TITLE = 3,
    TEXT_LITERAL = 8,
    TEXT_TIME = 829,
    TEXT_VERSUS = 833,
    TEXT_NO_TEAM = 834,
    TEXT_TITLE = 835,
    TEXT_EVENTS = 2663,
    TEXT_UNKNOWN = 2670,
};
constexpr uint32_t CATEGORY_NAMES = 10;
constexpr uint32_t EVENT_FIRST = 1, EVENT_LAST = 24;
constexpr uint32_t COLOR_TEXT = 0xFFF0F0F0, COLOR_SELECTED = 0xFFFFEAB8;
constexpr uint32_t STYLE_VIEW = 0x20000, STYLE_CARD = 0x300, STYLE_HEADER = 0x300, STYLE_ENTRIES = 0x300;
constexpr uint32_t STYLE_TEXT = 0xA0000, STYLE_TITLE = 0x20000, STYLE_VERSUS = 0xA4000;
constexpr int32_t  TEXT_STYLE_EVENT = 7, TEXT_STYLE_TEAM = 8, TEXT_STYLE_MISSION = 7;
constexpr uint32_t TEXT_FORMAT_TITLE = 64;
constexpr uint32_t TIMER_MINUTE = 0;
constexpr uint32_t MINUTE_MS = 60000;
constexpr uint32_t NO_COLOR_TABARD = 7;
constexpr uint32_t TEAM_COLORS = 8;  // colour ids 1 to 7 have rows

// Group messages.
constexpr uint32_t GROUP_MSG_DESELECT = CTL_FRAMELIST_ITEM_MSG_DESELECTED;  // 70
constexpr uint32_t GROUP_MSG_ADD = 72, GROUP_MSG_COLLECT = 73, GROUP_MSG_IS_EMPTY = 74, GROUP_MSG_GET_NAME = 75,
                   GROUP_MSG_GET_SELECTED = 76, GROUP_MSG_REMOVE = 77, GROUP_MSG_SELECT_FIRST = 78;
constexpr uint32_t GROUP_NOTIFY_SELECTED = 7, GROUP_NOTIFY_DOUBLE_CLICK = 8, GROUP_NOTIFY_OPEN = 9,
                   GROUP_NOTIFY_RENAMED = 10, GROUP_NOTIFY_KEY = 11;
// Entry and group double clicks share the value 8 but travel on different levels: the entry tells
// its group, and the group then tells the list with GROUP_NOTIFY_DOUBLE_CLICK.
constexpr uint32_t ENTRY_NOTIFY_CLICK = CTL_FRAMELIST_ITEM_NOTIFY_SELECT, ENTRY_NOTIFY_DOUBLE_CLICK = 8;

// The create parameter of a group. List::Add builds it on the stack, so Group reads it during
// OnCreate and keeps just the category.
struct GroupCreate {
    uint32_t       listCategory;
    const wchar_t* name;
};

// ---- sorting ---------------------------------------------------------------------

// The group's decoded name in *name ("" before it is decoded).
const wchar_t* GroupName(FrameId group, TArray<wchar_t>* name) {
    // The group passes the array on to its header, which fills it. The returned pointer refers to
    // the caller's array and lasts no longer than that.
    FrameSendMsg(group, GROUP_MSG_GET_NAME, nullptr, name);
    return name->Count() ? name->Ptr() : L"";
}
// Nonzero means that a belongs after b. The lower list category comes first: code 7 against 3
// gives 1, and 3 against 7 gives 0. The names are compared when the codes are equal.
int CompareGroups(FrameId a, FrameId b) {
    const int32_t ca = FrameGetChildCode(a), cb = FrameGetChildCode(b);
    if (ca != cb)
        return ca > cb;
    TArray<wchar_t> na, nb;
    return StrCmp(GroupName(a, &na), GroupName(b, &nb)) > 0;
}
// The newest game first; a game no longer published sorts last.
int CompareGames(FrameId a, FrameId b) {
    const MissionObserveMatch* ga = MissionCliObserveFind((uint32_t)FrameGetChildCode(a));
    const MissionObserveMatch* gb = MissionCliObserveFind((uint32_t)FrameGetChildCode(b));
    // Only a missing a with a present b gives 1, which moves a behind b. If both are missing the
    // result is 0, so neither is ordered before the other.
    if (!ga || !gb)
        return !ga && gb;
    // minutes is the age of the match, so the larger value goes later: 12 minutes against 3 gives
    // 1.
    return ga->minutes > gb->minutes;
}

// Gives 0 for an invalid parent, a missing child and a child already being destroyed, so callers
// treat these three cases alike.
FrameId Child(FrameId parent, int32_t code) {
    if (!FrameIsValid(parent))
        return 0;
    const FrameId child = FrameGetChild(parent, code);
    return child && !FrameIsDestroying(child) ? child : 0;
}

FrameId Text(FrameId parent, int32_t code, uint32_t style, const wchar_t* name) {
    return FrameCreate(parent, style, code, CtlTextProc, 0, name);
}
// Wraps plain text as a coded string, so that it can stand where a coded parameter is expected.
// Null becomes an empty string.
const wchar_t* Literal(const wchar_t* text) { return TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, text ? text : L"", 0); }

// ---- an entry ----------------------------------------------------------------------

HFrameImageList s_icons;

class Entry : public UiCtlBase {
public:
    static void OnClassInit() {
        // One image list is shared by the entries of the class. It is made once here and released
        // in OnClassTerm, which also resets the pointer so that a later class start passes this
        // check again.
        if (ALWAYS_TEXT(!s_icons, "!s_imageList"))
            s_icons = FrameImageListCreateFromArt(GR_FORMAT_ARGB4444, UI_ART_TEX_OP, 0, Coord2u{24, 24},
                                                  Coord2u{256, 128}, UiArtName(OB_ICON_ART).c_str(), OB_ICON_COUNT);
    }
    static void OnClassTerm() {
        if (s_icons)
            HandleClose(s_icons);
        s_icons = nullptr;
    }
    void OnCreate(const FrameMsgCreate* create) override {
        const MissionObserveMatch* game = create ? (const MissionObserveMatch*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(game, "msg.createParam"))
            return;
        const FrameId id = frameId;
        // Event ids 1 to 24 get the extra event line and the special form. An id of 0 or 25 gives
        // a plain entry.
        const bool event = game->values[1] >= EVENT_FIRST && game->values[1] <= EVENT_LAST;
        if (event)
            if (const FrameId text = Text(id, OB_ENTRY_CHILD_EVENT, STYLE_TEXT, L"TxtEvent")) {
                CtlTextSetCodedText(text, TextEncode(ConstObserveGetTypeName(game->values[1])));
                FrameSetTextStyle(text, TEXT_STYLE_EVENT);
            }
        if (const FrameId title = Text(id, OB_ENTRY_CHILD_TITLE, event ? STYLE_TEXT : STYLE_TITLE, L"TxtTitle")) {
            FrameSendMsg(title, CTL_TEXT_MSG_SET_FORMAT, (const void*)(uintptr_t)TEXT_FORMAT_TITLE, nullptr);
            CtlTextSetCodedText(title, Title(*game));
            CtlTextSetColor(title, COLOR_TEXT);
        }
        const uint32_t icon = ObGameEntryGetIcon(*game);
        // The image list can be null if its creation failed; the entry then goes without an icon,
        // as it does for OB_ICON_NONE.
        if (icon != OB_ICON_NONE && s_icons) {
            const CtlImageListRecord image = {s_icons, (int32_t)icon};
            FrameCreate(id, 0, OB_ENTRY_CHILD_ICON, CtlImageListProc, (uintptr_t)&image, L"Icon");
        }
        if (const FrameId select = FrameCreate(id, 0, OB_ENTRY_CHILD_SELECT, GmCtlSelectionProc, 0, L"Select"))
            FrameSetDepthLayer(select, -2);
        // The form must follow the same event test that decided whether the event text was
        // created. The frame is checked again because creating the children ran other code.
        if (FrameIsValid(id))
            FrameApplyForm(id, event ? L"ObGameEntry-SpecialEvent" : L"ObGameEntry");
    }
    // The enclosing frame list sends these when the selection moves. Both change the title colour
    // and the selection child together, so the two marks stay in step.
    int32_t OnControlMsg(uint32_t msgId, const void*, void*, bool* answered) override {
        if (msgId != CTL_FRAMELIST_ITEM_MSG_DESELECTED && msgId != CTL_FRAMELIST_ITEM_MSG_SELECTED)
            return 0;
        *answered = true;
        const bool on = msgId == CTL_FRAMELIST_ITEM_MSG_SELECTED;
        if (const FrameId title = Child(frameId, OB_ENTRY_CHILD_TITLE))
            CtlTextSetColor(title, on ? COLOR_SELECTED : COLOR_TEXT);
        FrameSendMsg(Child(frameId, OB_ENTRY_CHILD_SELECT), GM_SELECTION_MSG_SET_SELECTED, (const void*)(uintptr_t)on,
                     nullptr);
        return 0;
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (!mouse || mouse->button != 0)
            return;
        // A double click sends its own code in place of the select code. The single click code is
        // the frame list's select notification, which is how a click becomes a selection.
        FrameNotify(frameId, mouse->doubleClick ? ENTRY_NOTIFY_DOUBLE_CLICK : ENTRY_NOTIFY_CLICK, 0, 0);
    }
    void OnHover(const void* payload) override {
        FrameSendMsg(Child(frameId, OB_ENTRY_CHILD_SELECT), GM_SELECTION_MSG_SET_HOVERED, payload, nullptr);
    }

private:
    // The sides' names as plain text: they come from the server.
    static const wchar_t* Title(const MissionObserveMatch& game) {
        // One team is titled against the "no team" text, and two teams against each other. Any
        // other count, 0 included, falls through to the fixed text without names.
        if (game.teamCount == 1)
            return TextEncodeParams(TEXT_TITLE, TEXT_PARAM_CODED1, Literal(game.teams[0].name), TEXT_PARAM_CODED1 + 1,
                                    TextEncode(TEXT_NO_TEAM), 0);
        if (game.teamCount == 2)
            return TextEncodeParams(TEXT_TITLE, TEXT_PARAM_CODED1, Literal(game.teams[0].name), TEXT_PARAM_CODED1 + 1,
                                    Literal(game.teams[1].name), 0);
        return TextEncode(TEXT_NO_TITLE);
    }
};

// ---- a group -------------------------------------------------------------------------

class Group : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const GroupCreate* c = create ? (const GroupCreate*)create->createParam : nullptr;
        // Without a create parameter the group stays without children, and m_category keeps its
        // initial OB_LIST_CATEGORIES. The handlers below therefore check the entry list before
        // using it.
        if (!ALWAYS_TEXT(c, "msg.createParam"))
            return;
        m_category = c->listCategory;
        const FrameId id = frameId;
        const UiGroupHeaderCreate header = {c->name};
        FrameCreate(id, STYLE_HEADER, OB_GROUP_CHILD_HEADER, UiCtlGroupHeaderProc, (uintptr_t)&header, nullptr);
        if (const FrameId list = FrameCreate(id, STYLE_ENTRIES, OB_GROUP_CHILD_ENTRIES, CtlFrameListSelectProc, 0, nullptr)) {
            // Set before any entry is added, so that entries are placed by age from the first one
            // on.
            CtlFrameListSetSortHandler(list, CompareGames);
            FrameSetMouseFlags(list, 0, ~0u);
        }
        FrameSetMouseFlags(id, 0, ~0u);
        const unsigned pref = ObGameCategoryGetPref(m_category);
        // The stored flag means collapsed. A category without a flag (pref 0) starts open, and so
        // does one whose flag is clear.
        SetOpen(!pref || !PrefGetFlag(pref));
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        const FrameId list = Child(frameId, OB_GROUP_CHILD_ENTRIES);
        switch (msgId) {
        case GROUP_MSG_DESELECT:
            // The list of groups sends this to the group that lost the selection. Clearing the
            // inner selection here keeps an entry of the old group from staying marked beside the
            // new one.
            if (list)
                CtlFrameListClearSelection(list);
            break;
        case GROUP_MSG_ADD:
            if (payload && list) {
                // The game key becomes the child code of the entry. Removal, selection, collecting
                // and CompareGames all rely on that.
                const MissionObserveMatch* game = (const MissionObserveMatch*)payload;
                CtlFrameListAddItem(list, 0, (int32_t)game->gameKey, ObGameEntryProc, (uintptr_t)game);
            }
            break;
        case GROUP_MSG_COLLECT: Collect((const ObKeyCollect*)payload); break;
        case GROUP_MSG_IS_EMPTY:
            // A group without an entry list counts as empty, so List::Remove drops it as well.
            if (ALWAYS_TEXT(reply, "isEmpty"))
                *(uint32_t*)reply = !list || CtlFrameListIsEmpty(list);
            break;
        case GROUP_MSG_GET_NAME:
            if (ALWAYS_TEXT(reply, "name"))
                FrameSendMsg(Child(frameId, OB_GROUP_CHILD_HEADER), UI_GROUP_HEADER_MSG_GET_NAME, reply, nullptr);
            break;
        case GROUP_MSG_GET_SELECTED:
            if (ALWAYS_TEXT(reply, "selectedGameKey")) {
                // 0 stands for no selection, here and in the reply to GROUP_MSG_SELECT_FIRST.
                int32_t code = 0;
                *(uint32_t*)reply = list && CtlFrameListGetSelection(list, &code) ? (uint32_t)code : 0;
            }
            break;
        case GROUP_MSG_REMOVE:
            // List::Remove sends the key to each group in turn, so most groups do not hold it. The
            // lookup keeps them from removing an entry they never had.
            if (payload && list && CtlFrameListGetItemFrameId(list, (int32_t)*(const uint32_t*)payload))
                CtlFrameListRemoveItem(list, (int32_t)*(const uint32_t*)payload);
            break;
        case GROUP_MSG_SELECT_FIRST: {
            int32_t code = 0;
            // With no entries nothing is selected and the reply is 0, which List::SetSelection
            // takes as a request to clear the selection.
            const FrameId first = list ? CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code) : 0;
            if (first)
                CtlFrameListSelectItem(list, code);
            if (reply)
                *(uint32_t*)reply = first ? (uint32_t)code : 0;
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
        if (n->controlId == OB_GROUP_CHILD_HEADER) {
            if (n->notifyId == UI_GROUP_HEADER_NOTIFY_OPEN) {
                // The header reports the new state as open, while the preference stores collapsed,
                // hence the inversion: open 1 writes flag 0. Categories without a flag still fold
                // but are not remembered.
                const bool open = n->notifyData != 0;
                // A set flag means collapsed.
                if (const unsigned pref = ObGameCategoryGetPref(m_category))
                    PrefSetFlag(pref, open ? 0 : 1);
                SetOpen(open);
                FrameNotify(id, GROUP_NOTIFY_OPEN, open, 0);
            } else if (n->notifyId == UI_GROUP_HEADER_NOTIFY_DECODED) {
                // The header decodes its text later than the group is created. Until then
                // GroupName gives an empty string, so the list has to sort this group again.
                FrameNotify(id, GROUP_NOTIFY_RENAMED, 0, 0);
            }
            return;
        }
        if (n->controlId != OB_GROUP_CHILD_ENTRIES)
            return;
        if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            // Two notifications go up in a fixed order: the first moves the group selection, which
            // clears the group that had it, and the second delivers the key. The key is read
            // beforehand, and the group is checked in between because the first handler may
            // destroy it.
            const uintptr_t key = n->notifyData;
            FrameNotify(id, GROUP_NOTIFY_SELECTED, 0, 0);
            if (FrameIsValid(id) && !FrameIsDestroying(id))
                FrameNotify(id, GROUP_NOTIFY_KEY, key, 0);
        } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n->notifyData &&
                   ((const FrameMsgNotify*)n->notifyData)->notifyId == ENTRY_NOTIFY_DOUBLE_CLICK) {
            // The frame list wraps an entry's notification: notifyData points to the entry's own
            // message, and its notifyId is the one tested here.
            FrameNotify(id, GROUP_NOTIFY_DOUBLE_CLICK, 0, 0);
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout)
            Arrange(layout->width, layout->height, true);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result) {
            // A dry run of Arrange with place false. The height argument of 0 does not matter
            // there, as it is used just for placing.
            Answer(1);
            *measure->result = Vec2{measure->width, Arrange(measure->width, 0, false)};
        }
    }

private:
    // Changes what is shown but neither writes the preference nor notifies, so OnCreate can use it
    // to apply the stored state. Both size and layout are invalidated because folding changes the
    // height that Arrange returns.
    void SetOpen(bool open) {
        FrameSendMsg(Child(frameId, OB_GROUP_CHILD_HEADER), UI_GROUP_HEADER_MSG_SET_OPEN, (const void*)(uintptr_t)open,
                     nullptr);
        if (const FrameId list = Child(frameId, OB_GROUP_CHILD_ENTRIES))
            FrameShow(list, open ? 1 : 0);
        FrameInvalidateLayout(frameId);
        FrameInvalidateSize(frameId);
    }
    void Collect(const ObKeyCollect* c) {
        const FrameId list = Child(frameId, OB_GROUP_CHILD_ENTRIES);
        if (!ALWAYS_TEXT(c && c->keys, "gameKeys") || !list)
            return;
        const bool shown = FrameIsShown(list);
        // Whether the entry list is shown tells if the group is expanded. A value of which other
        // than these two takes the keys in either state.
        if ((c->which == OB_KEYS_EXPANDED && !shown) || (c->which == OB_KEYS_COLLAPSED && shown))
            return;
        int32_t code = 0;
        // Keys are appended and the array is not cleared, so List can pass the same one through
        // its groups and gather a single result.
        for (FrameId item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code); item;
             item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, code, &code))
            c->keys->Add((uint32_t)code);
    }
    // Header, then the entries when shown; the height used.
    float Arrange(float width, float height, bool place) {
        // Stacks downward from the top edge, with y counted from the bottom. At height 300, a
        // header of 20 goes to y 280 and entries of 100 to y 180, and the result is 120.
        float top = 0;
        for (int32_t code : {OB_GROUP_CHILD_HEADER, OB_GROUP_CHILD_ENTRIES}) {
            const FrameId child = Child(frameId, code);
            // Leaving out the hidden entry list is what shrinks a collapsed group to its header.
            if (!child || !FrameIsShown(child))
                continue;
            const float h = FrameMeasure(child, Vec2{width, 0}).y;
            if (place)
                FrameSetRect(child, Vec2{0, height - top - h}, Vec2{width, h});
            top += h;
        }
        return top;
    }

    uint32_t m_category = OB_LIST_CATEGORIES;
};

// ---- the card ------------------------------------------------------------------------

class Card : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        static const struct {
            int32_t        code;
            const wchar_t* name;
        } s_texts[] = {{OB_CARD_CHILD_TEAM1, L"TxtTeam1"}, {OB_CARD_CHILD_TEAM2, L"TxtTeam2"},
                       {OB_CARD_CHILD_MISSION, L"TxtMission"}, {OB_CARD_CHILD_TIME, L"TxtTime"}};
        for (const auto& t : s_texts)
            if (const FrameId text = Text(id, t.code, STYLE_TEXT, t.name)) {
                if (t.code == OB_CARD_CHILD_TEAM1 || t.code == OB_CARD_CHILD_TEAM2)
                    FrameSetTextStyle(text, TEXT_STYLE_TEAM);
                else if (t.code == OB_CARD_CHILD_MISSION)
                    FrameSetTextStyle(text, TEXT_STYLE_MISSION);
            }
        if (const FrameId versus = Text(id, OB_CARD_CHILD_VERSUS, STYLE_VERSUS, L"TxtVersus")) {
            FrameSendMsg(versus, CTL_TEXT_MSG_SET_FORMAT, (const void*)(uintptr_t)TEXT_FORMAT_TITLE, nullptr);
            CtlTextSetCodedText(versus, TextEncode(TEXT_VERSUS));
        }
        if (const FrameId t = FrameCreate(id, 0, OB_CARD_CHILD_TABARD1, UiTabardProc, 0, L"TabardTeam1"))
            FrameSetDepthLayer(t, -2);
        if (const FrameId t = FrameCreate(id, 0, OB_CARD_CHILD_TABARD2, UiTabardProc, 0, L"TabardTeam2"))
            FrameSetDepthLayer(t, -1);
        FrameCreate(id, UI_MAP_PREVIEW_STYLE_NO_PANEL | UI_MAP_PREVIEW_STYLE_NO_CAPTION, OB_CARD_CHILD_MISSION_PICTURE,
                    UiMapPreviewProc, CONST_MAPS, L"ImgMission");
        // The card starts with its children hidden, and stays so until OB_CARD_MSG_SHOW brings a
        // key that is still listed.
        ShowAll(false);
        if (FrameIsValid(id))
            FrameApplyForm(id, L"ObGameCard");
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != OB_CARD_MSG_SHOW)
            return 0;
        *answered = true;
        // A missing payload counts as key 0, which hides the card's contents.
        Show(payload ? *(const uint32_t*)payload : 0);
        return 0;
    }
    void OnTimer(const FrameMsgTimer* timer) override {
        if (!timer || timer->code != TIMER_MINUTE)
            return;
        const uint32_t now = TimeGetMs();
        // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFFF0
        // to 0x10 it gives 32.
        const uint32_t elapsed = now - m_lastMinuteMs;
        if (elapsed >= MINUTE_MS) {
            m_lastMinuteMs = now;
            // A late tick adds the whole minutes that went by: 130000 ms adds 2, not 1.
            m_shownMinutes += elapsed / MINUTE_MS;
            ShowTime();
        }
        // Armed anew on each tick, also when no full minute has passed. Without this the shown
        // time would stop after the first tick.
        FrameSetTimer(frameId, TIMER_MINUTE, OB_CARD_TICK_SECONDS);
    }

private:
    void ShowAll(bool show) {
        // Relies on the order of the child codes: only children with codes from
        // OB_CARD_CHILD_TEAM1 to OB_CARD_CHILD_MISSION_PICTURE are switched. Codes without a child
        // are skipped.
        for (int32_t code = OB_CARD_CHILD_TEAM1; code <= OB_CARD_CHILD_MISSION_PICTURE; ++code)
            if (const FrameId child = Child(frameId, code))
                FrameShow(child, show ? 1 : 0);
    }
    void ShowTime() {
        if (const FrameId time = Child(frameId, OB_CARD_CHILD_TIME))
            CtlTextSetCodedText(time, TextEncodeParams(TEXT_TIME, TEXT_PARAM_CODED1,
                                                       ConstTimeFormatElapsedSecs(m_shownMinutes * 60), 0));
    }
    void Show(uint32_t key) {
        const FrameId id = frameId;
        // Stopped first, so that the early return for an empty card leaves no timer running for
        // the previous match.
        FrameKillTimer(id, TIMER_MINUTE);
        const MissionObserveMatch* game = key ? MissionCliObserveFind(key) : nullptr;
        // Key 0 is an ordinary request to empty the card and is not logged. A nonzero key without
        // a match empties the card too, with a warning.
        if (key && !game)
            LogMsg(LOG_WARNING, "Observe card: match %08x is no longer listed", key);
        ShowAll(game != nullptr);
        if (!game)
            return;
        // The age is copied once and then advanced by OnTimer, so the clock goes on without
        // another lookup of the match.
        m_shownMinutes = game->minutes;
        m_lastMinuteMs = TimeGetMs();
        ShowTime();
        FrameSetTimer(id, TIMER_MINUTE, OB_CARD_TICK_SECONDS);
        if (game->teamCount == 2 || game->teamCount == 1) {
            TeamName(OB_CARD_CHILD_TEAM1, &game->teams[0]);
            Tabard(OB_CARD_CHILD_TABARD1, &game->teams[0]);
            // With one team the second is null: TeamName then writes the "no team" text, and
            // Tabard sends the neutral record.
            const MissionObserveTeam* second = game->teamCount == 2 ? &game->teams[1] : nullptr;
            TeamName(OB_CARD_CHILD_TEAM2, second);
            Tabard(OB_CARD_CHILD_TABARD2, second);
        }
        // The mission module keeps only maps of the table (MISSIONS otherwise).
        const MissionClientData* map = game->mission < MISSIONS ? ConstMissionGetClientData(game->mission) : nullptr;
        if (const FrameId mission = Child(id, OB_CARD_CHILD_MISSION))
            CtlTextSetCodedText(mission, TextEncode(map ? map->nameText : CONST_TEXT_NONE));
        // The map id itself travels in the pointer argument. CONST_MAPS, one of the values the
        // preview is also created with, is sent when the mission has no entry in the table.
        FrameSendMsg(Child(id, OB_CARD_CHILD_MISSION_PICTURE), UI_MAP_PREVIEW_MSG_SHOW,
                     (const void*)(uintptr_t)(map ? game->mission : CONST_MAPS), nullptr);
    }
    void TeamName(int32_t code, const MissionObserveTeam* team) {
        const FrameId text = Child(frameId, code);
        if (!text)
            return;
        if (!team) {
            CtlTextSetCodedText(text, TextEncode(TEXT_NO_TEAM));
            CtlTextSetColor(text, COLOR_TEXT);
            return;
        }
        CtlTextSetCodedText(text, Literal(team->name));
        // Values 1 to 7 take a team colour. 0 and anything from 8 up keep the normal text colour,
        // so the colour lookup is not asked for an id outside its rows.
        CtlTextSetColor(text, team->value && team->value < TEAM_COLORS ? ConstColorGetArgb2(team->value) : COLOR_TEXT);
    }
    void Tabard(int32_t code, const MissionObserveTeam* team) {
        // Starts out neutral and is always sent, so the tabard of an earlier match is replaced
        // even when this team has no usable colour.
        UiTabardShow show = {NO_COLOR_TABARD, nullptr};
        if (team && team->value && team->value < TEAM_COLORS) {
            show.owner = team->value;
            // The team's own tabard is passed only when flag2 is set; otherwise the colour goes
            // alone with a null tabard.
            show.tabard = team->flag2 ? team->tabard : nullptr;
        }
        FrameSendMsg(Child(frameId, code), UI_TABARD_MSG_SHOW, &show, nullptr);
    }

    uint32_t m_shownMinutes = 0;
    uint32_t m_lastMinuteMs = 0;
};

// ---- the list --------------------------------------------------------------------------

class List : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        // The page of the view is itself a selecting frame list, whose items are the groups.
        // Selection thus exists on two levels: a group here and an entry inside the group.
        const CtlViewPageRecord page = {0, CtlFrameListSelectProc, 0};
        if (const FrameId view = FrameCreate(id, STYLE_VIEW, OB_LIST_CHILD_VIEW, UiCtlViewProc, (uintptr_t)&page, nullptr)) {
            FrameAddClass(view, UiCtlPanelProc, 0);
            if (const FrameId groups = CtlViewGetPage(view))
                CtlFrameListSetSortHandler(groups, CompareGroups);
        }
        FrameCreate(id, STYLE_CARD, OB_LIST_CHILD_CARD, ObGameCardProc, 0, nullptr);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        const FrameId groups = Groups();
        switch (msgId) {
        case OB_LIST_MSG_ADD: Add((const MissionObserveMatch*)payload); break;
        case OB_LIST_MSG_CLEAR:
            if (groups)
                CtlFrameListClear(groups);
            break;
        case OB_LIST_MSG_COLLECT: {
            const ObKeyCollect* c = (const ObKeyCollect*)payload;
            if (!ALWAYS_TEXT(c && c->keys, "gameKeys") || !groups)
                break;
            int32_t code = 0;
            // Every group gets the same request and applies the expanded or collapsed filter
            // itself, so the keys come out in the displayed order of groups and entries.
            for (FrameId g = CtlFrameListGetRelatedItem(groups, CTL_FRAMELIST_RELATION_FIRST, 0, &code); g;
                 g = CtlFrameListGetRelatedItem(groups, CTL_FRAMELIST_RELATION_NEXT, code, &code))
                FrameSendMsg(g, GROUP_MSG_COLLECT, c, nullptr);
            break;
        }
        case OB_LIST_MSG_REMOVE:
            if (payload)
                Remove(*(const uint32_t*)payload);
            break;
        case OB_LIST_MSG_SELECT_FIRST: {
            int32_t code = 0;
            // Picks the first entry of the first shown group. SetSelection is told not to notify,
            // as the caller gets the key through reply. With no shown group the reply is the key
            // selected before.
            const FrameId first = groups ? CtlFrameListGetRelatedShownItem(groups, CTL_FRAMELIST_RELATION_FIRST, 0, &code) : 0;
            if (first) {
                uint32_t key = 0;
                FrameSendMsg(first, GROUP_MSG_SELECT_FIRST, nullptr, &key);
                SetSelection((uint32_t)code, key, false);
            }
            if (reply)
                *(uint32_t*)reply = m_selectedKey;
            break;
        }
        case OB_LIST_MSG_GET_GROUP:
            if (payload && reply)
                *(FrameId*)reply = groups ? CtlFrameListGetItemFrameId(groups, (int32_t)*(const uint32_t*)payload) : 0;
            break;
        default: return 0;
        }
        *answered = true;
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != OB_LIST_CHILD_VIEW || n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n->notifyData)
            return;
        // The group's message arrives wrapped in the frame list's one. Its controlId is the
        // group's child code, which is the list category.
        const FrameMsgNotify* g = (const FrameMsgNotify*)n->notifyData;
        const uint32_t category = (uint32_t)g->controlId;
        switch (g->notifyId) {
        case GROUP_NOTIFY_SELECTED:
            // One selection across the groups: the group list moves it and
            // tells the group that lost it.
            if (const FrameId groups = Groups())
                CtlFrameListSelectItem(groups, g->controlId);
            break;
        case GROUP_NOTIFY_DOUBLE_CLICK: FrameNotify(frameId, OB_LIST_NOTIFY_DOUBLE_CLICK, 0, 0); break;
        // Despite the name of the notification, the data is the open state: 1 after a group was
        // opened, 0 after it was collapsed.
        case GROUP_NOTIFY_OPEN: FrameNotify(frameId, OB_LIST_NOTIFY_COLLAPSE, g->notifyData, 0); break;
        case GROUP_NOTIFY_RENAMED:
            if (const FrameId groups = Groups())
                CtlFrameListResortItem(groups, g->controlId);
            break;
        case GROUP_NOTIFY_KEY: SetSelection(category, (uint32_t)g->notifyData, true); break;
        default: break;
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        float bottom = 0;
        if (const FrameId card = Child(frameId, OB_LIST_CHILD_CARD)) {
            const float h = FrameMeasure(card, Vec2{layout->width, 0}).y;
            // A list too short for the card keeps all its height for the games.
            const bool fits = layout->height / 2 >= h;
            FrameShow(card, fits ? 1 : 0);
            if (fits) {
                FrameSetRect(card, Vec2{0, 0}, Vec2{layout->width, h});
                bottom = h;
            }
        }
        if (const FrameId view = Child(frameId, OB_LIST_CHILD_VIEW))
            FrameSetRect(view, Vec2{0, bottom}, Vec2{layout->width, fmaxf(layout->height - bottom, 0)});
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result) {
            Answer(1);
            *measure->result = Vec2{measure->width, measure->height};
        }
    }

private:
    // Looked up on each use instead of being stored, and 0 once the view is missing or being
    // destroyed.
    FrameId Groups() const {
        const FrameId view = Child(frameId, OB_LIST_CHILD_VIEW);
        return view ? CtlViewGetPage(view) : 0;
    }
    void Add(const MissionObserveMatch* game) {
        const FrameId groups = Groups();
        if (!ALWAYS_TEXT(game, "game") || !groups)
            return;
        const uint32_t category = ObGameListGetCategory(*game);
        // Groups are made on demand: the first match of a category creates the group and also
        // supplies its name. Later matches find it by the category code.
        FrameId group = CtlFrameListGetItemFrameId(groups, (int32_t)category);
        if (!group) {
            const GroupCreate create = {category, ObGameCategoryGetName(category, *game)};
            group = CtlFrameListAddItem(groups, 0, (int32_t)category, ObGameCategoryProc, (uintptr_t)&create);
        }
        if (group)
            FrameSendMsg(group, GROUP_MSG_ADD, game, nullptr);
    }
    void Remove(uint32_t key) {
        const FrameId groups = Groups();
        if (!groups)
            return;
        // Emptied groups are noted first and removed after the loop, because the walk finds the
        // next group from the code of the current one.
        TArray<int32_t> empty;
        int32_t code = 0;
        for (FrameId g = CtlFrameListGetRelatedItem(groups, CTL_FRAMELIST_RELATION_FIRST, 0, &code); g;
             g = CtlFrameListGetRelatedItem(groups, CTL_FRAMELIST_RELATION_NEXT, code, &code)) {
            FrameSendMsg(g, GROUP_MSG_REMOVE, &key, nullptr);
            // Starts at 0, so a group that gives no answer is kept.
            uint32_t isEmpty = 0;
            FrameSendMsg(g, GROUP_MSG_IS_EMPTY, nullptr, &isEmpty);
            if (isEmpty)
                empty.Add(code);
        }
        for (int32_t c : empty)
            CtlFrameListRemoveItem(groups, c);
        // When the removed match was the selected one, the selection, the card and the parent are
        // all brought back to key 0. Removing another match leaves the three alone.
        if (key && key == m_selectedKey) {
            m_selectedKey = 0;
            if (const FrameId g = Groups())
                CtlFrameListClearSelection(g);
            const uint32_t none = 0;
            FrameSendMsg(Child(frameId, OB_LIST_CHILD_CARD), OB_CARD_MSG_SHOW, &none, nullptr);
            FrameNotify(frameId, OB_LIST_NOTIFY_SELECTION, 0, 0);
        }
    }
    void SetSelection(uint32_t category, uint32_t key, bool notify) {
        m_selectedKey = key;
        if (const FrameId groups = Groups()) {
            // A nonzero key selects the group that holds it; key 0 clears the group selection and,
            // through the message below, empties the card.
            if (key)
                CtlFrameListSelectItem(groups, (int32_t)category);
            else
                CtlFrameListClearSelection(groups);
        }
        FrameSendMsg(Child(frameId, OB_LIST_CHILD_CARD), OB_CARD_MSG_SHOW, &key, nullptr);
        if (notify)
            FrameNotify(frameId, OB_LIST_NOTIFY_SELECTION, key, 0);
    }

    uint32_t m_selectedKey = 0;
};

}  // namespace obgamelist

using namespace obgamelist;

uint32_t ObGameListGetCategory(const MissionObserveMatch& game) {
    // Game categories 0 to 9 in their list order; 0 is split by its event.
    static const uint32_t s_listOf[CATEGORY_NAMES] = {0, 7, 3, 4, 5, 8, 9, 6, 2, 1};
    const uint32_t category = game.values[0], event = game.values[1];
    // Tested before the table is read: category 10 or higher has no slot in s_listOf and goes to
    // the unknown group.
    if (category >= CATEGORY_NAMES)
        return OB_CATEGORY_UNKNOWN;
    // For example, game category 1 goes to list category 7 and 9 goes to 1. s_categoryOf in
    // ObGameCategoryGetName is the exact inverse, so the two tables must change together.
    if (category != 0)
        return s_listOf[category];
    // Reached for game category 0 alone. Event 5 goes to the events group, 0 to the group without
    // an event, and 30 to the one for other events.
    if (event >= EVENT_FIRST && event <= EVENT_LAST)
        return OB_CATEGORY_EVENTS;
    return event == 0 ? OB_CATEGORY_NO_EVENT : OB_CATEGORY_OTHER_EVENT;
}

unsigned ObGameCategoryGetPref(uint32_t listCategory) {
    // List categories 0 to 8 use consecutive flags, so category 3 reads
    // PREF_FLAG_OBSERVE_COLLAPSED + 3. From 9 up the result is 0, which Group takes as "no stored
    // state".
    return listCategory <= 8 ? PREF_FLAG_OBSERVE_COLLAPSED + listCategory : 0;
}

const wchar_t* ObGameCategoryGetName(uint32_t listCategory, const MissionObserveMatch& game) {
    static const uint32_t s_categoryOf[10] = {0, 9, 8, 2, 3, 4, 7, 1, 5, 6};  // list category -> game category
    if (listCategory == OB_CATEGORY_EVENTS)
        return TextEncode(TEXT_EVENTS);
    if (listCategory < 10)
        return TextEncode(ConstObserveGetCategoryName(s_categoryOf[listCategory]));
    // What remains besides the unknown group is named after the event of the given match. An event
    // without a name shows its number instead: event 30 becomes TEXT_UNKNOWN with 30.
    if (listCategory != OB_CATEGORY_UNKNOWN) {
        const uint32_t name = ConstObserveGetTypeName(game.values[1]);
        if (name != CONST_TEXT_NONE)
            return TextEncode(name);
        return TextEncodeParams(TEXT_UNKNOWN, TEXT_PARAM_NUM1, game.values[1], 0);
    }
    // Categories past the named ones: one generic group.
    return TextEncodeParams(TEXT_UNKNOWN, TEXT_PARAM_NUM1, game.values[0], 0);
}

uint32_t ObGameEntryGetIcon(const MissionObserveMatch& game) {
    const uint32_t event = game.values[1];
    // The event decides before the map does. Events 1 to 3 give icons 22 to 24, 4 to 12 give their
    // own number, 13 gives 29 and 14 gives 28. Other events fall through to the mission tests.
    if (event >= 1 && event <= 3)
        return 21 + event;
    if (event >= 4 && event <= 12)
        return event;
    if (event == 13)
        return 29;
    if (event == 14)
        return 28;
    // The bound must hold before the table lookup below, whose result is used without a null
    // check.
    if (game.mission >= MISSIONS)
        return OB_ICON_NONE;
    const MissionClientData* map = ConstMissionGetClientData(game.mission);
    if (map->mapType == 3)
        return 0;
    if (map->mapType == 16)
        return 30;
    // The order matters: both map types win over this mission, and this mission wins over the
    // carried4 steps below.
    if (game.mission == 75)
        return 3;
    // 7 or more gives icon 2, 1 to 6 gives icon 1, and 0 gives no icon.
    if (map->carried4 >= 7)
        return 2;
    return map->carried4 >= 1 ? 1 : OB_ICON_NONE;
}

// These procs bind the classes above to frames. List and Group create their own children through
// them too, so entries, groups and the card are reached by the same procs that outside callers
// use.
int32_t ObGameListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<List>(hdr, payload, reply);
}
int32_t ObGameCategoryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Group>(hdr, payload, reply);
}
int32_t ObGameEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Entry>(hdr, payload, reply);
}
int32_t ObGameCardProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Card>(hdr, payload, reply);
}
