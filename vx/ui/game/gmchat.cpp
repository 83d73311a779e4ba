// The chat window, its edit-line class and its filter bar.
#include "vx/ui/game/gmchat.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctleditac.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "net/gamelib/gmname.h"
#include "vx/agentview/avapi.h"
#include "vx/chat/ctchatedit.h"
#include "vx/chat/ctchatlog.h"
#include "vx/comm/commcli.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/mission/mscli.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/controls/uictllist.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/gmchatlog.h"
#include "vx/ui/game/gmchatstrip.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uilinks.h"
#include "vx/uimsg/uimsg.h"

namespace gmchat {

// Line lengths: what the message edit takes, the line buffer, the whisper name.
constexpr unsigned MESSAGE_CHARS = 121;
// Length of a whisper name without its terminator; the name edit and the cut buffer in Whisper
// both add one to it.
constexpr unsigned NAME_CHARS = 20;
constexpr unsigned LINK_CHARS = 121;  // a link insert's whole text with its terminator
constexpr unsigned URL_CHARS = 256;
// Bounds the command word in RunCommand. It is one more than MESSAGE_CHARS, the same figure
// SetMaxLength hands the edit outside the whisper tab.
constexpr unsigned COMMAND_CHARS = 122;

// Preferences: the window's state and tab, the first-chat hint.
constexpr unsigned PREF_VALUE_STATE = 1, PREF_VALUE_TAB = 2;
constexpr unsigned PREF_FLAG_FIRST_CHAT = 47;

// Texts.
constexpr uint32_t TEXT_HINT_FIRST = 728, TEXT_HINT_WHISPER = 729, TEXT_HINT_NAME = 730;
constexpr uint32_t TEXT_TIP_CONTROL = 715, TEXT_TIP_CUT = 713, TEXT_TIP_TERRITORY = 714;
constexpr uint32_t TEXT_LINK_TOO_LONG = 63457;
constexpr uint32_t COMM_TYPE_ERROR = 7;
constexpr int      URL_ID_WIKI = 20;

// Keys (frame key codes) and key actions.
constexpr uint32_t KEY_ESCAPE = 9, KEY_ENTER = 20, KEY_TAB = 22, KEY_DOWN = 28, KEY_UP = 31, KEY_PAD_ENTER = 105;
constexpr uint32_t KEY_ACTION_COMMAND = 192, KEY_ACTION_ANNOUNCE = 148;
constexpr uint32_t KEY_MOD_SHIFT = 4;

// Both notifications carry the same number, so OnNotify tells them apart by the control that sent
// them and must switch on controlId first.
constexpr uint32_t NOTIFY_CLICKED = 6, NOTIFY_CHANGED = 6;
constexpr uint32_t LOG_STATE_OPEN = 1;
constexpr uint32_t EDIT_MSG_COMPLETION = CTL_EDITAC_MSG_SET_CANDIDATES;
constexpr float    TIP_MAX_WIDTH = 400;
constexpr uint32_t TIP_STYLE = 288;

// The tabs in the order the tab bar adds them.
struct TabRow {
    // The page code, which is also the value of m_tab, the stored preference and the index into
    // EDIT_COLORS. It is not the row's position: the second row holds tab 2.
    uint32_t tab;
    // Decides in Validate whether the map's script limits apply to what is typed in this tab.
    uint32_t commType;
    // Put in front of a typed line by GmChatBuildLineInto, unless the text already starts with a
    // character of LINE_STARTS.
    wchar_t  designator;
    // Registered on the window together with Shift, and looked up again when an edit line passes
    // its keys up.
    uint32_t hotKey;
    uint32_t label, observerLabel;
    uint32_t pageFlags;  // PAGE_*
};
// Reasons for BuildTabs to disable a page: the first applies while observing, the second while
// m_guildTabs is zero. A disabled page is still added, so its code stays known to the tab bar.
constexpr uint32_t PAGE_NOT_OBSERVING = 1, PAGE_GUILD = 2;
// Row order is display order only, as tab 1 stands fifth. Code that has a tab number must go
// through RowOfTab and not index this table.
const TabRow TABS[GMCHAT_TABS] = {
    {0, 3, L'!', 49, 722, 722, PAGE_NOT_OBSERVING},
    {2, 9, L'@', 50, 723, 723, PAGE_GUILD},
    {3, 11, L'#', 51, 725, 724, 0},
    {4, 12, L'$', 52, 726, 726, PAGE_NOT_OBSERVING},
    {1, 0, L'%', 53, 16194, 16194, PAGE_GUILD},
    {GMCHAT_TAB_WHISPER, 14, L'"', 3, 727, 727, 0},
};
// The characters that make a typed text a line of its own.
constexpr const wchar_t* LINE_STARTS = L"!#$%/@\"";

// Null for a number no row holds, GMCHAT_TABS included, so callers test the result before using
// it.
const TabRow* RowOfTab(uint32_t tab) {
    for (const TabRow& row : TABS)
        if (row.tab == tab)
            return &row;
    return nullptr;
}

// Null for an ordinary key, which is how the key handlers tell a tab change from typing.
const TabRow* RowOfHotKey(uint32_t key) {
    for (const TabRow& row : TABS)
        if (row.hotKey == key)
            return &row;
    return nullptr;
}

// The edit-line text colour of a tab.
const uint32_t EDIT_COLORS[GMCHAT_TABS] = {0xFFFFFFFF, 0xFFFFC060, 0xFF00FF60, 0xFF80C0FF, 0xFFFFC0C4, 0xFFE0E0E0};

// The channel colours by comm type: text, then the second colour.
const uint32_t TEXT_COLORS[COMM_TYPES] = {
    0xFFE0E0E0, 0xFFE0E0E0, 0xFFC0D0FF, 0xFFFFFFFF, 0xFFB0B0B0, 0xFF50FFDF, 0xFFFFFFFF, 0xFFCCCCCC,
    0xFF50FFDF, 0xFFE0E0E0, 0xFF80FF80, 0xFFE0E0E0, 0xFFFFC4C0, 0xFFFF9020, 0xFFE0E0E0,
};
const uint32_t SECOND_COLORS[COMM_TYPES] = {
    0xFFFFC060, 0xFF60A0FF, 0xFFC0D0FF, 0xFFFFFF80, 0xFFCCCCCC, 0xFF50FFDF, 0xFFFFFFFF, 0xFFCCCCCC,
    0xFFCCCCCC, 0xFF00FF60, 0xFF80FF80, 0xFF80C0FF, 0xFFFFC0C4, 0xFFFF9020, 0xFF80C0FF,
};
// Stands in for comm types at or past COMM_TYPES, which would otherwise index past the two colour
// tables.
constexpr uint32_t OTHER_COLOR = 0xFFCCCCCC;

// The filter bar's buttons: the channel and its labels.
struct FilterRow {
    // Leads to the hide preference through ChatLogGetTypeHidePref; the bar keeps no copy of the
    // filter state itself.
    uint32_t commType;
    uint32_t label, observerLabel;
};
// A row's index is also the child code of its button, so creation, layout and notification in
// Filters all depend on this order and on the count of six.
const FilterRow FILTERS[6] = {
    {3, 718, 718}, {9, 717, 717}, {11, 720, 719}, {12, 721, 721}, {0, 27504, 27504}, {6, 716, 716},
};

// The help command's words in the client's languages.
const wchar_t* const HELP_WORDS[] = {
    L"help",
    L"\uB3C4\uC6C0",
    L"\uB3C4\uC6C0\uC918",
    L"aide",
    L"hilfe",
    L"aiuto",
    L"ayuda",
    L"\u5E6B\u52A9",
    L"\u5E2E\u52A9",
    L"\u30D8\u30EB\u30D7",
    L"pomoc",
};

// The range 9 to 13 covers tab, line feed, vertical tab, form feed and carriage return.
bool IsBlank(wchar_t c) { return c == L' ' || (c >= 9 && c <= 13); }

// Equal but for the case of A to Z.
bool WordIs(const wchar_t* word, const wchar_t* name) {
    // Words of different length part at the shorter one's terminator, so neither is read past its
    // end. Letters outside A to Z must match exactly, as the Korean and Chinese help words do.
    for (;; ++word, ++name) {
        wchar_t a = *word, b = *name;
        if (a >= L'A' && a <= L'Z')
            a = (wchar_t)(a - L'A' + L'a');
        if (b >= L'A' && b <= L'Z')
            b = (wchar_t)(b - L'A' + L'a');
        if (a != b)
            return false;
        if (!a)
            return true;
    }
}

// Leaves a terminated text in every case, also for edit 0, so callers may read its first character
// without checking the count.
void EditText(FrameId edit, TArray<wchar_t>* text) {
    text->Clear();
    const uint32_t length = edit ? CtlEditGetLength(edit) : 0;
    // One place more than the length holds the terminator, and it gives the next line an element
    // to write when the edit is missing or empty.
    text->SetCount(length + 1);
    (*text)[0] = 0;
    if (edit)
        CtlEditGetText(edit, length + 1, text->Ptr());
}

// Transparent: no background, invisible to the mouse.
int32_t TransparentProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // Paint ends here without reaching FrameDefProc, and a hit test answers 0, so the mouse goes
    // to what lies behind the window. Other messages pass on unchanged.
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: return 0;
    case FRAME_MSG_HIT_TEST:
    case FRAME_MSG_HIT_TEST_CLIENT:
        if (const FrameMsgHitTest* test = (const FrameMsgHitTest*)payload; test && test->result)
            *test->result = 0;
        return 0;
    }
    return FrameDefProc(hdr, payload, reply);
}

// Changes nothing. It fills the class slot that SetState later switches between this procedure and
// TransparentProc.
int32_t PassProc(const FrameMsgHdr* hdr, const void* payload, void* reply) { return FrameDefProc(hdr, payload, reply); }

// The window is a small state machine over m_state and m_tab, and SetState is where both change.
// Keys typed in an edit line come back as notifications from ChatEdit and go to MessageKey or
// NameKey; Enter leads through Send, which either carries out a command or hands the built line to
// CommCliSendChat. Text, name and focus outlive the window through the ChatEdit fragment calls,
// since a new window reads in OnCreate what the old one stored while its edits were destroyed.
class Chat : public UiCtlBase {
public:
    void    OnCreate(const FrameMsgCreate* create) override;
    // Receives the character that follows a tab's hot key. HotKey registered all keys to catch it,
    // and that registration has to end here or later typing would not reach the edits.
    void    OnKeyInput(const FrameMsgChar*) override {
        FrameUnregisterAllKeys(frameId);
        Answer(0);
    }
    void    OnKeyDown(const FrameMsgKey* key) override;
    void    OnNotify(const FrameMsgNotify* notify) override;
    // Takes the whole size offered, so the space given by the parent decides how large the chat
    // is.
    void    OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result)
            *measure->result = Vec2{measure->width, measure->height};
        Answer(0);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    FrameId Message() const { return Child(GMCHAT_CHILD_MESSAGE); }
    FrameId Name() const { return Child(GMCHAT_CHILD_NAME); }
    FrameId Tabs() const { return Child(GMCHAT_CHILD_TABS); }
    bool    PageUsable(uint32_t tab) const;
    bool    Outpost() const { return MissionCliGetMap() == MISSION_MAP_OUTPOST; }

    void     SetState(uint32_t state, uint32_t tab);
    void     BuildTabs();
    uint32_t ChooseTab(uint32_t tab) const;
    void     Send();
    bool     RunCommand(const wchar_t* text);
    void     Validate(uint32_t tab);
    void     SetMaxLength();
    uint32_t MaxLength() const;
    void     EditColor(uint32_t* color) const;
    void     MessageKey(const FrameMsgKey* key);
    void     NameKey(const FrameMsgKey* key);
    bool     HotKey(FrameId edit, const FrameMsgKey* key);
    void     CloseInput();
    void     SwitchTab(uint32_t tab);
    void     Whisper(const wchar_t* name);
    void     InsertLink(const wchar_t* text);
    void     Focus(FrameId edit, bool caretToEnd = false);
    // The state for actions that need an edit line: the log state becomes the input state, while a
    // window that is already open keeps its filters and does not shrink.
    uint32_t Opened() const { return m_state == GMCHAT_STATE_LOG ? GMCHAT_STATE_INPUT : m_state; }

    // Set by the first line handed to CommCliSendChat, so that Send stores the tab preference once
    // per window and not with each line.
    uint32_t m_sentOnce = 0;
    // Stays at this value until OnCreate calls SetState; BuildTabs reads it to know that there is
    // no state to restore yet.
    uint32_t m_state = GMCHAT_STATE_NONE;
    // GMCHAT_TABS stands for no tab yet. SetState relies on it to tell the first tab from a later
    // change.
    uint32_t m_tab = GMCHAT_TABS;
    // Handle of the class slot added in OnCreate, through which SetState swaps the window's
    // procedure.
    unsigned m_stateClass = 0;
    // Result of the last Validate. While it is not zero, Enter does nothing in the message line
    // and the text is drawn white.
    uint32_t m_failureFlags = 0;
    // Nonzero while the player has a guild; BuildTabs must run after each change for the pages to
    // follow.
    uint32_t m_guildTabs = 1;
    // The form last chosen by SetState. Its first character is tested before the form is applied,
    // because the log state names none.
    const wchar_t* m_form = L"GmChat";
};

void Chat::OnCreate(const FrameMsgCreate*) {
    // The guild's pages follow the guild client from the start: a window made
    // after the last guild message (each map makes a new one) would
    // otherwise offer a guild-less player the guild's channels.
    m_guildTabs = GuildCliGetPlayerGuildId() != 0;
    FrameCreate(frameId, 0x10000, GMCHAT_CHILD_STATE_BUTTON, GmChatBtnProc, 0, L"BtnStateSwitch");
    const FrameId message = FrameCreate(frameId, 0x2020000, GMCHAT_CHILD_MESSAGE, UiCtlEditProc, 0, L"EditMessage");
    const FrameId name = FrameCreate(frameId, 0x492E000, GMCHAT_CHILD_NAME, UiCtlEditAutoCompleteProc, 0, L"EditName");
    FrameCreate(frameId, 0, GMCHAT_CHILD_FILTERS, GmChatFiltersProc, 0, L"Filters");
    // The log sits a layer below the other children and stays hidden until SetState shows it,
    // after the state and tab are known.
    if (const FrameId log = FrameCreate(frameId, 0, GMCHAT_CHILD_LOG, GmChatLogProc, 0, L"Log")) {
        FrameSetDepthLayer(log, -1);
        FrameShow(log, 0);
    }
    // Creating the children may have ended the window, and nothing below may touch it then.
    if (!FrameIsValid(frameId))
        return;
    // Both lines get the same extra class, which reports their keys, draws the text in the tab's
    // colour and owns the tip.
    for (FrameId edit : {message, name})
        if (edit)
            FrameAddClass(edit, GmChatEditClass, 0);
    if (name) {
        CtlEditSetMaxChars(name, NAME_CHARS + 1);
        CtlEditSetHint(name, TextEncode(TEXT_HINT_NAME));
    }
    FrameApplyForm(frameId, m_form);

    // What was being typed when the last window went.
    TArray<wchar_t> fragment;
    // Filled in by both fragment calls. The name is restored second, so it takes the focus if both
    // fragments claim it.
    uint32_t        hadFocus = 0;
    ChatEditGetMessageFragment(&fragment, &hadFocus);
    if (message && !fragment.IsEmpty() && fragment[0]) {
        CtlEditSetText(message, fragment.Ptr());
        if (hadFocus)
            Focus(message, true);
    }
    ChatEditGetWhisperNameFragment(&fragment, &hadFocus);
    // A fragment holding only its terminator counts as none, and the name line then falls back to
    // the last whispered name.
    if (name && !fragment.IsEmpty() && fragment[0]) {
        CtlEditSetText(name, fragment.Ptr());
        if (hadFocus)
            Focus(name, true);
    } else if (const wchar_t* last = ChatEditGetLastWhisperName(); name && last && last[0]) {
        CtlEditSetText(name, last);
    }

    // Must come before the tab is chosen, since ChooseTab asks the pages whether they are enabled.
    // As m_state is still GMCHAT_STATE_NONE, no state is set from inside.
    BuildTabs();
    FrameAddClass(frameId, UiCtlPanelProc, 4);
    m_stateClass = FrameAddClass(frameId, PassProc, 0);

    // A stored value at or past GMCHAT_STATE_NONE cannot be restored and becomes the log state.
    uint32_t state = PrefGetValue(PREF_VALUE_STATE);
    if (state >= GMCHAT_STATE_NONE)
        state = GMCHAT_STATE_LOG;
    uint32_t tab = PrefGetValue(PREF_VALUE_TAB);
    // The whisper tab is not reopened without a name to whisper to; tab 0 is tried in its place.
    if (tab == GMCHAT_TAB_WHISPER && (!name || !CtlEditGetLength(name)))
        tab = 0;
    tab = ChooseTab(tab);
    // While the first-chat flag is set, an outpost opens the window with the line visible, so that
    // the hint SetState puts there can be seen.
    if (state == GMCHAT_STATE_LOG && Outpost() && PrefGetFlag(PREF_FLAG_FIRST_CHAT))
        state = GMCHAT_STATE_INPUT;
    // m_state and m_tab still hold their no-value marks here, so this call cannot take SetState's
    // early return and does the full set-up.
    SetState(state, tab);

    TArray<wchar_t> names;
    ChatEditGetNameSet(&names);
    if (name) {
        const CtlEditAcCandidates candidates = {names.IsEmpty() ? nullptr : names.Ptr(), 0, names.Count()};
        FrameSendMsg(name, EDIT_MSG_COMPLETION, &candidates, nullptr);
    }

    // These reach OnKeyDown when no edit line takes the key first; a key pressed inside an edit
    // arrives through HotKey.
    for (const TabRow& row : TABS)
        FrameRegisterKey(frameId, row.hotKey, FRAME_KEY_MOD_SHIFT);
    FrameRegisterKey(frameId, KEY_ACTION_COMMAND, FRAME_KEY_ANY_MODS);
    UiMsgSubscribe<UI_MSG_CHAT_NAME_SET>(frameId);
    UiMsgSubscribe<UI_MSG_GUILD_INFO>(frameId);
    UiMsgSubscribe<UI_MSG_GUILD_RESET>(frameId);
    FrameMsgSubscribe(frameId, PREF_MSG_FLAG);
    UiMsgSubscribe<UI_MSG_CHAT_INSERT_LINK>(frameId);
    UiMsgSubscribe<UI_MSG_WHISPER_TO>(frameId);
}

// Does nothing for a missing edit, so callers pass child lookups straight in. An empty selection
// at the text's length puts the caret after the last character.
void Chat::Focus(FrameId edit, bool caretToEnd) {
    if (!edit)
        return;
    FrameSetFocus(edit);
    if (caretToEnd) {
        const uint32_t end = CtlEditGetLength(edit);
        CtlEditSetSelection(edit, end, end);
    }
}

// The range is tested before the page is looked up, so the mark GMCHAT_TABS simply counts as
// unusable.
bool Chat::PageUsable(uint32_t tab) const {
    const FrameId tabs = Tabs();
    return tabs && tab < GMCHAT_TABS && CtlPageGetPage(tabs, (int32_t)tab) && CtlPageIsPageEnabled(tabs, (int32_t)tab);
}

// The tab itself when usable, else the lowest usable page code.
uint32_t Chat::ChooseTab(uint32_t tab) const {
    if (PageUsable(tab))
        return tab;
    // For an observer without a guild who asks for tab 2, tabs 0, 1 and 2 are all disabled and the
    // search ends at 3.
    for (uint32_t t = 0; t < GMCHAT_TABS; ++t)
        if (PageUsable(t))
            return t;
    // Tab 3 and the whisper tab carry no page flags and are not disabled by BuildTabs, so getting
    // here means that the tab bar or its pages are missing.
    ALWAYS_TEXT(false, "chosenTab != CHAT_TABS");
    return 0;
}

// Replaces the whole tab bar, because labels and enabled pages depend on observing and on the
// guild. The old bar's page and visibility are read before it is destroyed and put back on the new
// one.
void Chat::BuildTabs() {
    // Without an old bar this value fails PageUsable below, and no page is shown from here.
    int32_t selected = (int32_t)GMCHAT_TABS;
    bool    shown = true;
    if (const FrameId old = Tabs()) {
        selected = CtlPageGetCurrent(old);
        shown = FrameIsShown(old) != 0;
        FrameDestroy(old);
    }
    const FrameId tabs = FrameCreate(frameId, 0, GMCHAT_CHILD_TABS, GmChatPageProc, 0, L"Tabs");
    if (!tabs)
        return;
    FrameSetDepthLayer(tabs, -1);
    // The new child needs its place from a form, and the plain form serves while the current state
    // names none.
    FrameApplyForm(frameId, m_form[0] ? m_form : L"GmChat");
    const bool observer = MissionCliIsObserver();
    for (const TabRow& row : TABS) {
        CtlPageAddPage(tabs, (uintptr_t)TextEncode(observer ? row.observerLabel : row.label), 0, (int32_t)row.tab,
                       nullptr, 0);
        if (((row.pageFlags & PAGE_NOT_OBSERVING) && observer) || ((row.pageFlags & PAGE_GUILD) && !m_guildTabs))
            CtlPageEnablePage(tabs, (int32_t)row.tab, false);
    }
    // The old page may have just been disabled, and the current page may be negative, which must
    // not reach the unsigned cast.
    if (selected >= 0 && PageUsable((uint32_t)selected))
        CtlPageShowPage(tabs, selected);
    FrameShow(tabs, shown);
    FrameSendMsg(tabs, GMCHAT_TABS_MSG_SET_STATE, (const void*)(uintptr_t)m_state, nullptr);
    // If the current tab was disabled, this moves the window to a usable one: a player on tab 2
    // who leaves the guild lands on tab 0. If the tab is still usable, SetState returns at once,
    // which is why visibility and state are restored by hand above.
    if (m_state != GMCHAT_STATE_NONE)
        SetState(m_state, ChooseTab(m_tab));
}

// In the whisper tab the name uses up part of the line: a name of 20 characters leaves 121 - 1 -
// 20 = 100 for the message. Name, the comma of the built line and message then come to 121.
uint32_t Chat::MaxLength() const {
    if (m_tab != GMCHAT_TAB_WHISPER)
        return MESSAGE_CHARS;
    const uint32_t name = Name() ? CtlEditGetLength(Name()) : 0;
    // Compared before subtracting, since the unsigned difference would wrap to a huge limit for an
    // overlong name.
    return name < MESSAGE_CHARS - 1 ? MESSAGE_CHARS - 1 - name : 0;
}

// The limit depends on m_tab and on the name's length, so this has to follow a change of either.
void Chat::SetMaxLength() {
    if (Message())
        CtlEditSetMaxChars(Message(), MaxLength() + 1);
}

// Shows and hides the children, swaps form and class, then stores the new pair and checks the text
// against the new tab. The same state and tab again cost nothing, so callers need not compare
// first.
void Chat::SetState(uint32_t state, uint32_t tab) {
    if (state == m_state && tab == m_tab)
        return;
    // Out-of-range values are logged and replaced, because the tab goes on to index tables and the
    // state is written to the preferences.
    if (state > GMCHAT_STATE_INPUT) {
        LogMsg(LOG_WARNING, "Chat window: state %u set, taken as the input state", state);
        state = GMCHAT_STATE_INPUT;
    }
    if (tab >= GMCHAT_TABS) {
        LogMsg(LOG_WARNING, "Chat window: tab %u set, taken as tab 0", tab);
        tab = 0;
    }
    // Three layouts follow from the state: the log alone, the log with edit line and tabs, or
    // these with the filter bar as well. The name line also needs the whisper tab.
    const bool edits = state != GMCHAT_STATE_LOG;
    const bool filters = state == GMCHAT_STATE_OPEN;
    // Outside the open state the window's own area neither paints nor catches the mouse, while its
    // children stay usable.
    const FrameProc cls = state == GMCHAT_STATE_OPEN ? PassProc : TransparentProc;
    const bool whisper = tab == GMCHAT_TAB_WHISPER;
    const wchar_t* hint = nullptr;
    // Remains so in the log state, where the test further down then skips applying a form.
    m_form = L"";
    if (edits) {
        m_form = whisper ? L"GmChat-NameAndMessage" : L"GmChat-MessageOnly";
        if (whisper)
            hint = TextEncode(TEXT_HINT_WHISPER);
        else if (Outpost() && PrefGetFlag(PREF_FLAG_FIRST_CHAT))
            hint = TextEncode(TEXT_HINT_FIRST);
    }
    FrameShow(Child(GMCHAT_CHILD_FILTERS), filters);
    FrameShow(Message(), edits);
    FrameShow(Name(), edits && whisper);
    FrameShow(Tabs(), edits);
    FrameShow(Child(GMCHAT_CHILD_LOG), 1);
    FrameSendMsg(Child(GMCHAT_CHILD_LOG), GMCHAT_LOG_MSG_ACTIVATE,
                 (const void*)(uintptr_t)(state == GMCHAT_STATE_OPEN ? LOG_STATE_OPEN : 0), nullptr);
    if (m_form[0])
        FrameApplyForm(frameId, m_form);
    // Replaces the procedure in the existing slot, so repeated state changes do not pile up
    // classes.
    if (m_stateClass)
        FrameSetClass(frameId, m_stateClass, cls, 0);
    FrameClearContent(frameId);
    FrameInvalidateLayout(frameId);

    FrameSendMsg(Child(GMCHAT_CHILD_STATE_BUTTON), GMCHAT_STATE_BUTTON_MSG_SET_STATE, (const void*)(uintptr_t)state,
                 nullptr);
    FrameSendMsg(Tabs(), GMCHAT_TABS_MSG_SET_STATE, (const void*)(uintptr_t)state, nullptr);
    if (const FrameId message = Message()) {
        CtlEditSetHint(message, hint);
        FrameSendMsg(message, GMCHAT_EDIT_MSG_CLEAR, nullptr, nullptr);
    }
    // Kept because the comparisons at the end need the former values after the members have
    // changed.
    const uint32_t oldState = m_state, oldTab = m_tab;
    m_state = state;
    m_tab = tab;
    // Both this and Validate must come after m_tab is set: the length limit reads the member, and
    // the script limits differ between tabs.
    SetMaxLength();
    Validate(tab);
    // m_tab already holds the new tab here, so a nested SetState with the same pair would return
    // at once.
    if (tab != oldTab && Tabs())
        CtlPageShowPage(Tabs(), (int32_t)tab);
    if (state != oldState)
        PrefSetValue(PREF_VALUE_STATE, state);
    // The tab set while the window is created is not a choice by the player. If stored tab 2 fell
    // back to 0 for want of a guild, the preference keeps its 2.
    if (oldTab != GMCHAT_TABS && tab != oldTab)
        PrefSetValue(PREF_VALUE_TAB, tab);
}

// Turns typed text into the form the chat is sent in. In tab 0 "hi" becomes "!hi", and in the
// whisper tab with the name Ann it becomes "\"Ann,hi". Text that starts with a character of
// LINE_STARTS is taken as it is, so "#hi" goes to that channel from whichever tab is open.
void GmChatBuildLineInto(uint32_t tab, const wchar_t* text, const wchar_t* name, TArray<wchar_t>* line) {
    line->Clear();
    if (text[0] && StrChr(LINE_STARTS, text[0])) {
        line->AddRange(text, StrLen(text));
        line->Add(0);
        return;
    }
    const TabRow* row = RowOfTab(tab);
    // A tab without a row trips the assertion and puts a 0 first, so the line reads as empty.
    line->Add(ALWAYS_TEXT(row, "commDesignator") ? row->designator : 0);
    if (tab == GMCHAT_TAB_WHISPER) {
        line->AddRange(name, StrLen(name));
        line->Add(L',');
    }
    line->AddRange(text, StrLen(text));
    line->Add(0);
}

// Reads both edits, builds the line, and tries the text as a command before sending it. It leaves
// the edit's text alone; MessageKey resets that afterwards.
void Chat::Send() {
    TArray<wchar_t> text, name, line;
    EditText(Message(), &text);
    EditText(Name(), &name);
    if (!text[0])
        return;
    GmChatBuildLineInto(m_tab, text.Ptr(), name.Ptr(), &line);
    // Steps over the leading character and then the blanks, so a lone "#" or "!" with nothing but
    // spaces after it is neither sent nor remembered.
    const wchar_t* rest = line.Ptr() + 1;
    while (*rest && IsBlank(*rest))
        ++rest;
    if (!*rest)
        return;
    // The text is remembered as typed, without the added designator, and before the command check,
    // so commands can be recalled with the arrow keys too.
    ChatEditHistoryAdd(text.Ptr());
    if (!RunCommand(text.Ptr())) {
        // Only a slash line names a target, and only if the player selected one by hand; other
        // lines go out with target 0.
        const AgentId target = text[0] == L'/' && AvSelectGetManual() ? AvSelectGetTarget() : 0;
        // Covers a tab that SetState did not store, such as the one the window started with.
        if (!m_sentOnce) {
            PrefSetValue(PREF_VALUE_TAB, m_tab);
            m_sentOnce = 1;
        }
        CommCliSendChat(line.Ptr(), target);
    }
    // The first text that gets this far, command or chat, ends the first-chat hint for good, as
    // the flag is a preference and outlives the window.
    if (Outpost() && PrefGetFlag(PREF_FLAG_FIRST_CHAT)) {
        PrefSetFlag(PREF_FLAG_FIRST_CHAT, 0);
        if (FrameIsValid(frameId) && Message())
            CtlEditSetHint(Message(), nullptr);
    }
}

// True when the text was a command this window carried out.
bool Chat::RunCommand(const wchar_t* text) {
    // False means that the text is not handled here, and Send then passes it on as a chat line.
    // Slash words unknown to this window therefore still go out through CommCliSendChat.
    if (text[0] != L'/')
        return false;
    const wchar_t* cursor = text + 1;
    wchar_t        word[COMMAND_CHARS];
    // The word ends at a space or a double quote. "/wiki  iron sword" gives the word "wiki" and,
    // once the spaces are skipped, the argument "iron sword".
    if (!StrToken(&cursor, word, COMMAND_CHARS, L" \""))
        return false;
    while (*cursor == L' ')
        ++cursor;
    const wchar_t* argument = cursor;
    const bool     gm = MissionCliIsGameMaster();
    // For players who are not game masters the dotted words match nothing below and go out as
    // ordinary lines.
    if (gm && WordIs(word, L".chatDump")) {
        ChatLogDump();
        return true;
    }
    if (gm && WordIs(word, L".examine")) {
        if (!AvSelectGetManual() || argument[0])
            return false;
        UiMsgBroadcast<UI_MSG_EXAMINE_TARGET>();
        return true;
    }
    if (gm && WordIs(word, L".toggleexamine")) {
        UiMsgBroadcast<UI_MSG_EXAMINE_TOGGLE>();
        return true;
    }
    if (WordIs(word, L"wiki")) {
        wchar_t url[URL_CHARS];
        // With an argument the address is a search for it, otherwise the fixed wiki page. An empty
        // result is not opened, yet the command still counts as done.
        if (argument[0])
            UrlAppendSearch(argument, URL_CHARS, url);
        else
            UrlBuild(URL_ID_WIKI, URL_CHARS, url);
        if (url[0])
            UiOpenUrlW(url);
        return true;
    }
    if (WordIs(word, L"report")) {
        TArray<wchar_t> name;
        EditText(Name(), &name);
        // A report needs the whisper tab, a name in the name line and no argument; in other cases
        // the text is passed on as a chat line.
        if (argument[0] || m_tab != GMCHAT_TAB_WHISPER || !name[0])
            return false;
        // Points into the local name array, which is gone once this returns, so the pointer is
        // good only during the broadcast.
        const UiMsgVote report = {0, name.Ptr()};
        UiMsgBroadcast<UI_MSG_VOTE>(&report);
        return true;
    }
    for (const wchar_t* help : HELP_WORDS) {
        if (WordIs(word, help)) {
            UiMsgBroadcast<UI_MSG_HELP_GUIDE_OPEN>();
            return true;
        }
    }
    return false;
}

// Runs after each change of text or tab. It marks the refused characters in the edit and keeps the
// reasons in m_failureFlags, where MessageKey and EditColor read them.
void Chat::Validate(uint32_t tab) {
    const FrameId message = Message();
    if (tab >= GMCHAT_TABS || !message)
        return;
    TArray<wchar_t> text;
    EditText(message, &text);
    const TabRow* row = RowOfTab(tab);
    const uint32_t commType = row ? row->commType : 0;
    // These are the comm types of tabs 0, 3 and 4. The guild tabs and whispers are not held to the
    // map's script limits, and neither is an observer.
    const bool     scripted = commType == 3 || commType == 11 || commType == 12;
    const unsigned unrestricted = !scripted || MissionCliIsObserver() ? 1 : MissionCliMapAllowsAnyScript();
    // Left unfilled past the count GmChatMarkRefused returns, so only that many entries may be
    // passed on.
    uint32_t       marks[GMCHAT_LINE_CHARS];
    unsigned       flags = 0;
    const unsigned marked = GmChatMarkRefused(text.Ptr(), GcGetTerritory(), unrestricted, marks, &flags);
    CtlEditSetHighlights(message, marked, marks);

    const uint32_t old = m_failureFlags;
    m_failureFlags = flags;
    // The highlights above move with each typed character, but the tip depends on the reasons
    // alone and is left standing while these stay the same.
    if (flags == old)
        return;
    // One tip is shown even if several reasons apply: control comes before cut, and cut before
    // territory. No reason gives GMCHAT_TEXT_NONE, which removes the tip.
    const uint32_t tip = (flags & GM_CHAT_FAIL_CONTROL) ? TEXT_TIP_CONTROL
                         : (flags & GM_CHAT_FAIL_CUT)   ? TEXT_TIP_CUT
                         : (flags & GM_CHAT_FAIL_TERRITORY) ? TEXT_TIP_TERRITORY
                                                            : GMCHAT_TEXT_NONE;
    FrameSendMsg(message, GMCHAT_EDIT_MSG_TIP, (const void*)(uintptr_t)tip, nullptr);
}

// White marks a refused text and a slash command alike; the tab test also keeps the index inside
// EDIT_COLORS before the first tab is set.
void Chat::EditColor(uint32_t* color) const {
    if (!color)
        return;
    TArray<wchar_t> text;
    EditText(Message(), &text);
    *color = m_failureFlags || text[0] == L'/' || m_tab >= GMCHAT_TABS ? 0xFFFFFFFF : EDIT_COLORS[m_tab];
}

// Only the input state falls back to the log. A window the player opened fully stays open and
// merely loses the focus.
void Chat::CloseInput() {
    FrameSetFocus(0);
    if (m_state == GMCHAT_STATE_INPUT)
        SetState(GMCHAT_STATE_LOG, m_tab);
}

// A tab's hot key on an empty line: the tab, and the designator character
// the key goes on to make is swallowed by the catch-all registration.
bool Chat::HotKey(FrameId edit, const FrameMsgKey* key) {
    const TabRow* row = RowOfHotKey(key->key);
    // On a line that already holds text the key is ordinary typing, so a "#" in mid-sentence does
    // not change the tab.
    if (!row || !(key->word2 & KEY_MOD_SHIFT) || CtlEditGetLength(edit))
        return false;
    SwitchTab(row->tab);
    // Done after the switch, and also when the page was disabled and SwitchTab did nothing, so the
    // designator does not land in the line either way. OnKeyInput ends the registration.
    if (FrameIsValid(frameId))
        FrameRegisterAllKeys(frameId, FRAME_KEY_PRIORITY | FRAME_KEY_ANY_MODS);
    return true;
}

void Chat::MessageKey(const FrameMsgKey* key) {
    const FrameId message = Message();
    switch (key->key) {
    case KEY_ENTER:
    case KEY_PAD_ENTER:
        // A refused text stays in the line for the player to correct.
        if (m_failureFlags)
            return;
        Send();
        // Commands and sending run code outside this class, after which the window and the message
        // id may no longer exist.
        if (!FrameIsValid(frameId))
            return;
        // After a send the line, the history position and the focus are handled just as for
        // Escape.
        [[fallthrough]];
    case KEY_ESCAPE:
        CtlEditSetText(message, L"");
        ChatEditHistoryReset();
        CloseInput();
        return;
    case KEY_TAB:
        // The name line shows only in the whisper tab; elsewhere Tab does nothing.
        if (FrameIsShown(Name()))
            Focus(Name());
        return;
    case KEY_UP:
    case KEY_DOWN:
        // A null entry means there is nothing further in that direction, and the line keeps its
        // text.
        if (const wchar_t* entry = key->key == KEY_UP ? ChatEditHistoryPrev() : ChatEditHistoryNext()) {
            CtlEditSetText(message, entry);
            const uint32_t end = CtlEditGetLength(message);
            CtlEditSetSelection(message, end, end);
            // A recalled entry may have been typed in another tab, so its marks and tip are worked
            // out anew for this one.
            Validate(m_tab);
        }
        return;
    }
    HotKey(message, key);
}

void Chat::NameKey(const FrameMsgKey* key) {
    TArray<wchar_t> name;
    EditText(Name(), &name);
    switch (key->key) {
    case KEY_ENTER:
    case KEY_PAD_ENTER:
        // With a name entered, Enter moves on to the message; on an empty name it closes the input
        // as Escape does.
        if (name[0]) {
            Focus(Message());
            return;
        }
        [[fallthrough]];
    case KEY_ESCAPE: CloseInput(); return;
    case KEY_TAB: Focus(Message()); return;
    }
    HotKey(Name(), key);
}

// Picks a tab from the keyboard and puts the focus in the line. A disabled or missing page leaves
// everything as it was.
void Chat::SwitchTab(uint32_t tab) {
    if (!PageUsable(tab))
        return;
    if (tab == GMCHAT_TAB_WHISPER) {
        // Whispering needs a name first, so that tab has its own path to decide which line gets
        // the focus.
        Whisper(nullptr);
        return;
    }
    SetState(Opened(), tab);
    CtlEditSetText(Message(), L"");
    Focus(Message());
}

// Opens the whisper tab and settles the name in this order: the one given, the one already in the
// line, the last one whispered to. If none exists, the focus goes to the name line, otherwise to
// the message.
void Chat::Whisper(const wchar_t* name) {
    if (!PageUsable(GMCHAT_TAB_WHISPER))
        return;
    SetState(Opened(), GMCHAT_TAB_WHISPER);
    CtlEditSetText(Message(), L"");
    const FrameId edit = Name();
    if (name && name[0]) {
        // Room for 20 characters and the terminator, matching what the name edit accepts.
        wchar_t cut[NAME_CHARS + 1];
        ChatNameCopy(cut, name, NAME_CHARS + 1);
        CtlEditSetText(edit, cut);
        // SetState worked out the message limit from the name that stood there before, so it is
        // set again for the new one.
        SetMaxLength();
        Focus(Message());
        return;
    }
    if (edit && !CtlEditGetLength(edit)) {
        const wchar_t* last = ChatEditGetLastWhisperName();
        if (last && last[0]) {
            CtlEditSetText(edit, last);
            SetMaxLength();
            Focus(Message());
        } else {
            Focus(edit);
        }
        return;
    }
    Focus(Message());
}

// A link joins the typed text when the whole still fits the line (in the
// whisper tab the name's share is taken off); else the player is told.
void Chat::InsertLink(const wchar_t* text) {
    if (!text || !text[0])
        return;
    // Brings the edit line into view before the link is added, and opens the window fully instead
    // of just the input line.
    if (m_state == GMCHAT_STATE_LOG)
        SetState(GMCHAT_STATE_OPEN, m_tab);
    const FrameId message = Message();
    if (!message)
        return;
    const uint32_t length = CtlEditGetLength(message), added = StrLen(text);
    const uint32_t total = length + added;
    // The first test keeps the joined text inside its buffer, the second inside the edit's limit.
    // With a 20-character name, 90 typed and a link of 15 make 105, which exceeds 100 and is
    // refused; in tab 0 the same 105 would fit.
    if (total >= LINK_CHARS || total > MaxLength()) {
        LinksGet<UiLinks>().commPrintCoded(COMM_TYPE_ERROR, TextEncode(TEXT_LINK_TOO_LONG));
        return;
    }
    wchar_t joined[LINK_CHARS];
    CtlEditGetText(message, LINK_CHARS, joined);
    // Starts on the terminator of the typed text and passes only the room that is left, which the
    // test above has shown to suffice.
    StrCopy(joined + length, text, LINK_CHARS - length);
    CtlEditSetText(message, joined);
    SetMaxLength();
    Validate(m_tab);
}

// Handles keys that reach the window itself. Here a tab key switches whatever the line holds,
// unlike HotKey, which wants an empty line.
void Chat::OnKeyDown(const FrameMsgKey* key) {
    if (!key)
        return;
    if (const TabRow* row = RowOfHotKey(key->key)) {
        SwitchTab(row->tab);
        return;
    }
    if (key->key == KEY_ACTION_COMMAND) {
        SetState(Opened(), m_tab);
        // Starts a command for the player, replacing what was typed, with the caret placed behind
        // the slash.
        CtlEditSetText(Message(), L"/");
        Focus(Message(), true);
    }
}

void Chat::OnNotify(const FrameMsgNotify* notify) {
    if (!notify)
        return;
    switch (notify->controlId) {
    case GMCHAT_CHILD_STATE_BUTTON:
        if (notify->notifyId != NOTIFY_CLICKED)
            break;
        // The button toggles: the log opens fully, and both the open and the input state go back
        // to the log.
        if (m_state == GMCHAT_STATE_LOG)
            SetState(GMCHAT_STATE_OPEN, m_tab);
        else if (m_state == GMCHAT_STATE_OPEN || m_state == GMCHAT_STATE_INPUT)
            SetState(GMCHAT_STATE_LOG, m_tab);
        else
            SetState(GMCHAT_STATE_OPEN, m_tab);
        break;
    case GMCHAT_CHILD_MESSAGE:
    case GMCHAT_CHILD_NAME: {
        const bool message = notify->controlId == GMCHAT_CHILD_MESSAGE;
        const FrameId edit = message ? Message() : Name();
        switch (notify->notifyId) {
        case FRAME_NOTIFY_CHILD_DESTROYED: {
            // The window is going: what is typed waits for the next one.
            TArray<wchar_t> text;
            // Read through the id in the notification, which names the very frame that is being
            // destroyed.
            EditText(notify->frameId, &text);
            const uint32_t focus = FrameHasFocus(notify->frameId) ? 1 : 0;
            if (message)
                ChatEditSetMessageFragment(text.Ptr(), focus);
            else
                ChatEditSetWhisperNameFragment(text.Ptr(), focus);
            break;
        }
        case NOTIFY_CHANGED:
            // In the whisper tab each character added to the name takes one from the message, so
            // the limit moves with it.
            if (!message)
                SetMaxLength();
            Validate(m_tab);
            break;
        case GMCHAT_EDIT_NOTIFY_COLOR:
            // The parameter points at a local variable of ChatEdit::OnControlMsg, which waits for
            // the colour and draws with it.
            if (message)
                EditColor((uint32_t*)notify->notifyParam);
            break;
        case GMCHAT_EDIT_NOTIFY_KEY:
            // The data is the key message itself, lent for the length of this call.
            if (const FrameMsgKey* key = (const FrameMsgKey*)notify->notifyData; key && edit) {
                if (message)
                    MessageKey(key);
                else
                    NameKey(key);
            }
            break;
        }
        break;
    }
    case GMCHAT_CHILD_LOG:
        // A name picked in the log starts a whisper to that player.
        if (notify->notifyId == GMCHAT_LOG_NOTIFY_NAME)
            Whisper((const wchar_t*)notify->notifyData);
        break;
    case GMCHAT_CHILD_TABS: {
        if (notify->notifyId != CTL_PAGE_NOTIFY_CHOSEN)
            break;
        const uint32_t page = (uint32_t)notify->notifyData;
        if (page >= GMCHAT_TABS) {
            LogMsg(LOG_WARNING, "Chat window: page %u chosen, ignored", page);
            break;
        }
        // A click on a tab changes only the tab; the state and the typed text stay, unlike in
        // SwitchTab.
        SetState(m_state, page);
        if (page == GMCHAT_TAB_WHISPER && Name() && !CtlEditGetLength(Name()))
            Focus(Name());
        else
            Focus(Message());
        break;
    }
    }
}

// Requests from other parts of the interface. For an unknown message the answered flag is left
// alone, so the caller can see that it was not handled.
int32_t Chat::OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) {
    switch (msgId) {
    case GMCHAT_MSG_CLOSE_INPUT: SetState(GMCHAT_STATE_LOG, m_tab); break;
    case GMCHAT_MSG_FOCUS:
        // An empty name line gets the focus before the message, as a whisper has nowhere to go
        // without it.
        if (FrameIsShown(Name()) && !CtlEditGetLength(Name()))
            Focus(Name());
        else if (FrameIsShown(Message()))
            Focus(Message());
        break;
    case GMCHAT_MSG_IS_LOG_ONLY:
        if (reply)
            *(uint32_t*)reply = m_state == GMCHAT_STATE_LOG;
        break;
    case GMCHAT_MSG_OPEN:
    case GMCHAT_MSG_OPEN_INPUT:
        // Both requests only raise the window from the log state; one that is already showing its
        // line is left as it is.
        if (m_state == GMCHAT_STATE_LOG)
            SetState(msgId == GMCHAT_MSG_OPEN ? GMCHAT_STATE_OPEN : GMCHAT_STATE_INPUT, m_tab);
        break;
    case GMCHAT_MSG_WHISPER: Whisper((const wchar_t*)payload); break;
    default: return 0;
    }
    *answered = true;
    return 0;
}

int32_t Chat::OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) {
    switch (msgId) {
    case UI_MSG_CHAT_NAME_SET:
        if (const UiMsgChatNameSet* m = UiMsgPayload<UI_MSG_CHAT_NAME_SET>(msgId, payload); m && Name()) {
            // Without names the count is forced to 0, so the edit is not given a length for a null
            // pointer.
            const CtlEditAcCandidates candidates = {m->names, 0, m->names ? m->units : 0};
            FrameSendMsg(Name(), EDIT_MSG_COMPLETION, &candidates, nullptr);
        }
        break;
    case UI_MSG_GUILD_INFO:
    case UI_MSG_GUILD_RESET:
        // Guild information means there is a guild, a reset means there is none. The rebuild below
        // then enables or disables the guild pages and moves the player off a page that was lost.
        m_guildTabs = msgId == UI_MSG_GUILD_INFO;
        BuildTabs();
        break;
    case PREF_MSG_FLAG:
        // Other flags are ignored, among them the first-chat flag, 47, which Send clears itself.
        if (const PrefMsg* m = (const PrefMsg*)payload; m && (m->pref == 4 || (m->pref >= 7 && m->pref <= 10)))
            BuildTabs();
        break;
    case UI_MSG_CHAT_INSERT_LINK:
        if (const UiMsgChatText* m = UiMsgPayload<UI_MSG_CHAT_INSERT_LINK>(msgId, payload))
            InsertLink(m->text);
        break;
    case UI_MSG_WHISPER_TO:
        if (const wchar_t* name = UiMsgPayload<UI_MSG_WHISPER_TO>(msgId, payload))
            Whisper(name);
        break;
    }
    return 0;
}

// ---- the edit lines' class ----

class ChatEdit : public UiCtlBase {
public:
    // The edit decides nothing about keys; it passes each one up to Chat, which knows both lines,
    // the tab and the state.
    void OnKeyDown(const FrameMsgKey* key) override {
        if (key)
            FrameNotify(frameId, GMCHAT_EDIT_NOTIFY_KEY, (uintptr_t)key, 0);
    }
    void OnLayout(const FrameMsgLayout* layout) override;
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

private:
    FrameId Tip() const { return FrameGetChild(frameId, GMCHAT_EDIT_CHILD_TIP); }
};

// The tip stands beside the line towards the middle of the screen (y up).
void ChatEdit::OnLayout(const FrameMsgLayout* layout) {
    const FrameId tip = Tip();
    if (!tip || !layout)
        return;
    // Measured with the width limited to 400, so longer texts wrap and grow in height.
    const Vec2 size = FrameMeasure(tip, Vec2{TIP_MAX_WIDTH, 0});
    const Vec2 centre = FrameMapPoint(frameId, Vec2{layout->width / 2, layout->height / 2}, 0);
    const Vec2 screen = FrameGetScreenSize();
    const float x = centre.x < screen.x / 2 ? layout->width : -size.x;
    const float y = centre.y < screen.y / 2 ? layout->height : -size.y;
    FrameSetRect(tip, Vec2{x, y}, size);
}

int32_t ChatEdit::OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) {
    switch (msgId) {
    case CTL_EDIT_MSG_DRAW_TEXT: {
        const FrameTextBlock* t = (const FrameTextBlock*)payload;
        uint32_t              color = 0;
        FrameNotify(frameId, GMCHAT_EDIT_NOTIFY_COLOR, 0, (uintptr_t)&color);
        // A colour still at 0 means that nobody answered. The message then stays unhandled, so the
        // drawing is not claimed by this class.
        if (!t || !color || !FrameIsValid(frameId))
            return 0;
        FrameAddText(frameId, t->text, t->count, t->rect, t->alignment, FRAME_TEXT_STYLE_DEFAULT, t->flags, color,
                     t->params, t->models, FRAME_LAYER_TEXT);
        break;
    }
    case GMCHAT_EDIT_MSG_CLEAR: FrameClearContent(frameId); break;
    case GMCHAT_EDIT_MSG_TIP: {
        // The text number travels as the pointer's value and must not be dereferenced.
        const uint32_t text = (uint32_t)(uintptr_t)payload;
        FrameId        tip = Tip();
        if (text == GMCHAT_TEXT_NONE) {
            if (tip)
                FrameDestroy(tip);
            break;
        }
        // An existing tip is kept and only gets the new text, so a change of reason does not
        // create a second child.
        if (!tip) {
            tip = FrameCreate(frameId, TIP_STYLE, GMCHAT_EDIT_CHILD_TIP, CtlTextMlProc, 0, nullptr);
            if (!tip)
                break;
            FrameSetMouseFlags(tip, 0, ~0u);
            FrameAddClass(tip, UiCtlTipProc, 0);
            FrameSetMaxSize(tip, (int32_t)TIP_MAX_WIDTH, 0);
        }
        CtlTextMlSetCodedText(tip, TextEncode(text));
        // The new text may have another size, and OnLayout is where the tip is measured and
        // placed.
        FrameInvalidateLayout(frameId);
        break;
    }
    default: return 0;
    }
    *answered = true;
    return 0;
}

// ---- the filter bar ----

class Filters : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const bool observer = MissionCliIsObserver();
        for (int32_t i = 0; i < 6; ++i) {
            const FilterRow& row = FILTERS[i];
            const FrameId button = FrameCreate(frameId, CTL_BTN_STYLE_CHECKBOX, i, UiCtlCheckBoxProc,
                                               (uintptr_t)TextEncode(observer ? row.observerLabel : row.label), nullptr);
            // The preference says hidden and the box says shown, hence the negation here and the
            // reversed value in OnNotify.
            if (button)
                CtlBtnSetChecked(button, !ChatLogIsTypeHidden(row.commType));
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        // Six equal shares without gaps: a bar 600 wide gives buttons of 100, the third starting
        // at 200.
        const float width = layout->width / 6;
        for (int32_t i = 0; i < 6; ++i)
            if (const FrameId button = FrameGetChild(frameId, i))
                FrameSetRect(button, Vec2{width * (float)i, 0}, Vec2{width, layout->height});
    }
    void OnNotify(const FrameMsgNotify* notify) override {
        // The control id becomes an index into FILTERS, so anything outside 0 to 5 is dropped
        // first.
        if (!notify || notify->controlId < 0 || notify->controlId >= 6)
            return;
        if (notify->notifyId != CTL_BTN_NOTIFY_CHECKED && notify->notifyId != CTL_BTN_NOTIFY_UNCHECKED)
            return;
        const unsigned pref = ChatLogGetTypeHidePref(FILTERS[notify->controlId].commType);
        // A channel without a hide preference would otherwise write to a flag number that does not
        // exist.
        if (!ALWAYS_TEXT(pref != CHAT_LOG_NO_HIDE_PREF, "PREF_FLAGS != prefFilterFlag"))
            return;
        // Only the preference is written here; unchecking a box sets its hide flag to 1, checking
        // it sets 0.
        PrefSetFlag(pref, notify->notifyId == CTL_BTN_NOTIFY_UNCHECKED ? 1 : 0);
    }
};

}  // namespace gmchat

int32_t GmChatFrameProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<gmchat::Chat>(hdr, payload, reply);
}

int32_t GmChatEditClass(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<gmchat::ChatEdit>(hdr, payload, reply);
}

int32_t GmChatFiltersProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<gmchat::Filters>(hdr, payload, reply);
}

// An observer gets false even while the key is held.
bool GmChatIsAnnounceKeyDown() {
    return !MissionCliIsObserver() && FrameIsKeyActionHeld(gmchat::KEY_ACTION_ANNOUNCE);
}

// Returns a colour and not an id: the first of the two colours a comm type has, while
// GmChatChannelGetColor gives the second.
uint32_t GmChatChannelGetColorId(uint32_t commType) {
    return commType < COMM_TYPES ? gmchat::TEXT_COLORS[commType] : gmchat::OTHER_COLOR;
}

uint32_t GmChatChannelGetColor(uint32_t commType) {
    return commType < COMM_TYPES ? gmchat::SECOND_COLORS[commType] : gmchat::OTHER_COLOR;
}

float GmChatLogGetTopInset(TextLanguage language) {
    return language == 1 || language == 6 || language == 7 || language == 8 ? 6.0f : 2.0f;
}

// The checked entry for outside callers. Send uses the inner function directly, as its arrays
// cannot be null.
void GmChatBuildLine(uint32_t tab, const wchar_t* text, const wchar_t* name, TArray<wchar_t>* line) {
    if (ALWAYS(text) && ALWAYS(name) && ALWAYS(line))
        gmchat::GmChatBuildLineInto(tab, text, name, line);
}

// Compares the text with its cleaned copy position by position and writes 1 for each character
// that differs. The return value is the number of marks to use, or 0 if nothing was refused. The
// reasons come back through failureFlags, which stays untouched if an argument is null.
unsigned GmChatMarkRefused(const wchar_t* text, int territory, unsigned unrestricted,
                           uint32_t marks[GMCHAT_LINE_CHARS], unsigned* failureFlags) {
    if (!ALWAYS(text) || !ALWAYS(marks) || !ALWAYS(failureFlags))
        return 0;
    wchar_t clean[GMCHAT_LINE_CHARS];
    GmChatTextValidate(clean, text, GMCHAT_LINE_CHARS, territory, unrestricted, failureFlags);
    // Past the cleaned text's end (a cut) every typed character counts as refused.
    bool     marked = false, ended = false;
    unsigned n = 0;
    // Both arrays hold GMCHAT_LINE_CHARS entries, so a longer text is compared only that far.
    for (; n < GMCHAT_LINE_CHARS && text[n]; ++n) {
        // Once set, this stays set, and the copy is not read beyond its terminator. For "abcdef"
        // cleaned to "abxd" the marks are 0, 0, 1, 0, 1, 1 and the result is 6.
        ended = ended || !clean[n];
        marks[n] = ended || clean[n] != text[n] ? 1 : 0;
        marked = marked || marks[n];
    }
    // The count covers all compared characters and not just the refused ones, as the edit needs a
    // mark for each position.
    return marked ? n : 0;
}
