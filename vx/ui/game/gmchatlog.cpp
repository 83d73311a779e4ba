// The chat log and its line items.
#include "vx/ui/game/gmchatlog.h"
#include "vx/ui/game/gmchat.h"
#include "vx/ui/game/gmchatlogtext.h"

#include "base/os/win32/ostime.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/account/accttemplate.h"
#include "vx/agentview/avapi.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/chat/ctchatedit.h"
#include "vx/chat/ctchatlog.h"
#include "vx/chat/ctfilter.h"
#include "vx/const/consttime.h"
#include "vx/mission/mscli.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

namespace gmchatlog {

constexpr uint32_t VIEW_STYLE = 0x92080;
constexpr uint32_t TEXT_STYLE = 0x8200;
constexpr float    PAGE_INSET_LEFT = 12;
// CHANNEL_ERROR lines never enter this log: the message handlers, AddCoded and Add each turn them
// away. The other three only choose texts: CHANNEL_ALL and CHANNEL_OBSERVED the line's format in
// OnUiMsg, CHANNEL_NOTED an extra head in LogItem::Set.
constexpr uint32_t CHANNEL_ERROR = 7, CHANNEL_ALL = 1, CHANNEL_OBSERVED = 11, CHANNEL_NOTED = 13;

// Texts.
constexpr uint32_t TEXT_LINE = 1643;           // {sender (coded), message}
constexpr uint32_t TEXT_LINE_OBSERVER = 1644;
constexpr uint32_t TEXT_LINE_ALL = 36304;
constexpr uint32_t TEXT_SENDER_TAGGED = 2067;  // {name, tag}
constexpr uint32_t TEXT_CHANNEL13_HEAD = 57736;
constexpr uint32_t TEXT_STAMP = 100270;        // {colour digits, clock}
constexpr uint32_t TEXT_EMPTY = 1;
constexpr uint32_t TEXT_LITERAL = 8;           // {literal}
constexpr uint32_t TEXT_DISCLAIMER[GMCHAT_TEMPLATE_TYPES] = {75648, 75647};
// Travels as decimal digits in a text parameter: 0xC8FFFFFF becomes "3372220415", ten characters,
// which fit the 16 of the buffer in LogItem::Set.
constexpr uint32_t STAMP_COLOR = 0xC8FFFFFF;

// Preference flags: the channel filters and the time stamp.
constexpr unsigned PREF_CHANNEL_FIRST = 4, PREF_CHANNEL_LAST = 10;
constexpr unsigned PREF_TIME_STAMPS = 86;

// The line item's control messages and the text child's settings.
constexpr uint32_t LINE_MSG_RENDER = 70, LINE_MSG_GET_EXPIRED = 71, LINE_MSG_SET_EXPIRED = 72, LINE_MSG_SET = 73,
                   LINE_MSG_GET_SHOWN = 74;
constexpr uint32_t TEXT_FORMAT = 24, TEXT_ANCHOR_FORMAT = 24, TEXT_HOVER_COLOR = 0xFFFF0000;
constexpr uint32_t LINK_SENDER = 1;
constexpr unsigned LINK_TEXT_CHARS = 256;  // 255 and the terminator
constexpr unsigned NAME_CHARS = 20;

// The log's own control messages from its lines.
constexpr uint32_t LOG_MSG_DISCLAIMER = 71;  // payload: the type; reply: const wchar_t** (null pending)
constexpr uint32_t LOG_MSG_NAME = 72;        // payload: the name link's text
constexpr uint32_t LOG_MSG_EMPTY = 73;       // payload: the item code

// Carries one line from Add to LogItem::Set. The text is borrowed and the struct lives on Add's
// stack, so the item has to copy what it keeps.
struct Line {
    const wchar_t* codedText;
    uint32_t       channel;
    uint64_t       time;
};

// The code's template type: 0 skill, 1 equipment, 2 not a template.
uint32_t TemplateType(const wchar_t* code, unsigned chars) {
    TArray<wchar_t> text;
    text.AddRange(code, chars);
    text.Add(0);
    TArray<uint8_t> bytes;
    AcctTemplateTextToBytes(text.Ptr(), &bytes);
    if (bytes.IsEmpty())
        return GMCHAT_TEMPLATE_TYPES;
    return AcctTemplateRead(bytes.Ptr(), bytes.Count(), ACCOUNT_TEMPLATE_TYPES, nullptr, nullptr);
}

bool ChannelHidden(uint32_t channel) { return ChatLogIsTypeHidden(channel); }

// Worn as an extra class on the view's frame list, so the list keeps its own behaviour and only
// gains the left inset around its items.
class LogPage : public UiCtlBase {
public:
    void OnGetInsets(void* reply) override { AnswerInsets(reply, {PAGE_INSET_LEFT, 0, 0, 0}); }
};

int32_t PageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<LogPage>(hdr, payload, reply);
}

// One line of the log. Set builds the coded text and gives it to the text child; the child decodes
// it and passes the result back through its filter notification, where Rewrite edits it in place
// before it is displayed. Rendering again repeats only the decoding and Rewrite, while a change of
// the stamp has to go through Set, because the stamp is part of the coded text.
class LogItem : public UiCtlBase {
public:
    void    OnCreate(const FrameMsgCreate* create) override;
    void    OnGetInsets(void* reply) override;
    void    OnLayout(const FrameMsgLayout* layout) override;
    void    OnMeasure(const FrameMsgMeasure* measure) override;
    void    OnFontSet(const FrameMsgFontSet*) override;
    void    OnNotify(const FrameMsgNotify* notify) override;
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

private:
    void    Set(const Line* line);
    void    Rewrite(TArray<wchar_t>* text);
    void    Clicked(uint32_t link, uintptr_t param);
    FrameId Text() const { return FrameGetChild(frameId, 0); }

    // The log's frame, from the create parameter. The item sits inside the view's list, so the log
    // is not its direct parent and has to be remembered.
    FrameId                    m_log = 0;
    uint32_t                   m_channel = 0;
    // True once the line's timer has run out, and from the start for replayed history. It hides
    // the line only while the log is inactive.
    bool                       m_expired = false;
    // True until a text is set, and again when Rewrite leaves nothing to show. The log asks for
    // its opposite, LINE_MSG_GET_SHOWN, before showing an item again.
    bool                       m_empty = true;
    TArray<wchar_t>            m_coded;  // as added, for a new prefix
    uint64_t                   m_time = 0;
    // The template links of the text as last rewritten. Clicked looks up the ids that the anchors
    // report here.
    TArray<GmChatTemplateLink> m_links;
};

// Owns a scrolling view whose page is a list of at most GMCHAT_LOG_SIZE items. Lines come from the
// stored chat log at creation and from UI messages afterwards, and all pass through Add. An item
// is visible when its channel is not hidden, its text is not empty and, while the log is inactive,
// its time has not run out. The items call back with control messages for disclaimers, name clicks
// and empty lines.
class Log : public UiCtlBase {
public:
    void    OnCreate(const FrameMsgCreate* create) override;
    void    OnDecodedText(const FrameMsgTextDecoded* text) override;
    void    OnTimer(const FrameMsgTimer* timer) override;
    void    OnFontSet(const FrameMsgFontSet*) override { RequestDisclaimers(); }
    void    OnLayout(const FrameMsgLayout* layout) override {
        if (layout && View())
            FrameSetRect(View(), {0, 0}, {layout->width, layout->height});
    }
    void    OnNotify(const FrameMsgNotify* notify) override;
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

private:
    void    Add(uint32_t channel, const wchar_t* coded, uint64_t time, bool history);
    void    AddCoded(uint32_t channel, const wchar_t* coded);
    void    Activate(bool active);
    void    RequestDisclaimers();
    // Steps on from the code of the item just visited, so fn must leave that item in the list and
    // in its place.
    void    ForEachItem(void (Log::*fn)(FrameId item, int32_t code));
    void    Render(FrameId item, int32_t code);
    void    Refilter(FrameId item, int32_t code);
    void    Reset(FrameId item, int32_t code);
    FrameId View() const { return FrameGetChild(frameId, GMCHAT_LOG_CHILD_VIEW); }
    FrameId List() const { return View() ? CtlViewGetPage(View()) : 0; }
    bool    AtEnd() const;

    // Grows to GMCHAT_LOG_SIZE and stays there. Until then it is also the code of the next item,
    // so the codes run from 0 to GMCHAT_LOG_SIZE - 1 without gaps.
    unsigned        m_itemCount = 0;
    // Set by Activate alone. While false, expired lines fade or are hidden and each new line
    // scrolls the view to its end.
    bool            m_active = false;
    // One decoded text for each template type. An array without elements means still pending; a
    // text decoded as empty still holds its terminator, so the two cases stay apart.
    TArray<wchar_t> m_disclaimers[GMCHAT_TEMPLATE_TYPES];
};

// ---- the log ----

void Log::OnCreate(const FrameMsgCreate*) {
    FrameSetMouseFlags(frameId, 0, ~0u);
    // The view has to exist before the first Add, which finds the list through it and drops the
    // line when there is none.
    const CtlViewPageRecord page = {0, CtlFrameListProc, 0};
    const FrameId view = FrameCreate(frameId, VIEW_STYLE, GMCHAT_LOG_CHILD_VIEW, UiCtlViewProc, (uintptr_t)&page, nullptr);
    if (view) {
        if (const FrameId list = CtlViewGetPage(view))
            FrameAddClass(list, PageProc, 0);
        FrameSetMouseFlags(view, 0, ~0u);
    }
    uint32_t index = 0, type = 0;
    uint64_t time = 0;
    // Replayed as history, so these lines start expired and fully transparent, and show up once
    // the log is activated.
    while (const wchar_t* line = ChatLogGetLine(&index, &type, &time))
        Add(type, line, time, true);
    // The answers reach OnDecodedText, which renders all items again. Lines rewritten before a
    // disclaimer was ready pick it up then.
    RequestDisclaimers();
    FrameMsgSubscribe(frameId, FRAME_MSG_FONT_SET);
    UiMsgSubscribe<UI_MSG_CHAT_LINE>(frameId);
    UiMsgSubscribe<UI_MSG_CHAT_LINE_AGENT>(frameId);
    UiMsgSubscribe<UI_MSG_CHAT_LINE_NAMED>(frameId);
    UiMsgSubscribe<UI_MSG_CHAT_LINE_PLAYER>(frameId);
    UiMsgSubscribe<UI_MSG_CHAT_FILTER_CHANGED>(frameId);
    FrameMsgSubscribe(frameId, PREF_MSG_FLAG);
}

void Log::RequestDisclaimers() {
    // The type is passed as the key of the request, and OnDecodedText uses that key as its index
    // into m_disclaimers.
    for (uint32_t type = 0; type < GMCHAT_TEMPLATE_TYPES; ++type)
        FrameDecodeText(frameId, TextEncode(TEXT_DISCLAIMER[type]), type);
}

void Log::OnDecodedText(const FrameMsgTextDecoded* text) {
    if (!text)
        return;
    if (text->key >= GMCHAT_TEMPLATE_TYPES) {
        LogMsg(LOG_WARNING, "Chat log: a decoded disclaimer of type %u, ignored", text->key);
        return;
    }
    TArray<wchar_t>& d = m_disclaimers[text->key];
    d.Clear();
    d.AddRange(text->text ? text->text : L"", text->text ? StrLen(text->text) : 0);
    d.Add(0);
    ForEachItem(&Log::Render);
}

// The last scroll position is rangeMax - pageSize + 1: with a range ending at 499 and a page of
// 200 it is 300. A page size of 0 counts as being at the end. The cast keeps the sum signed when
// the range is shorter than the page.
bool Log::AtEnd() const {
    CtlViewScrollData s = {};
    CtlViewGetVertScroll(View(), &s);
    return !s.pageSize || s.pos >= s.rangeMax - (int32_t)s.pageSize + 1;
}

// Takes a fresh item while there is room, else the oldest one, and fills it. The coded text is
// needed only during the call. A missing list, a null text, a channel out of range and
// CHANNEL_ERROR are ignored.
void Log::Add(uint32_t channel, const wchar_t* coded, uint64_t time, bool history) {
    const FrameId list = List();
    if (!list || !coded || channel >= GMCHAT_COMM_TYPES || channel == CHANNEL_ERROR)
        return;
    ALWAYS_TEXT(m_itemCount <= GMCHAT_LOG_SIZE, "m_itemCount <= CHAT_LOG_SIZE");
    int32_t code = 0;
    FrameId item = 0;
    if (m_itemCount < GMCHAT_LOG_SIZE) {
        code = (int32_t)m_itemCount;
        item = CtlFrameListAddItem(list, 0, code, GmChatLogItemProc, (uintptr_t)frameId);
        if (!item)
            return;
        FrameSetMouseFlags(item, 0, ~0u);
        ++m_itemCount;
    } else {
        // The recycled item keeps its code and its frame; only its place and content change. Its
        // timer, set below under the same code, then stands for the new line.
        item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code);
        if (!ALWAYS_TEXT(item, "itemFrameId"))
            return;
        // Recycling the oldest line: while the player reads back, what he
        // reads stays where it is.
        if (m_active && CtlFrameListIsItemShown(list, code) && !AtEnd()) {
            FrameRectF rect = {};
            CtlFrameListGetItemRect(list, code, &rect);
            CtlViewScrollData s = {};
            CtlViewGetVertScroll(View(), &s);
            CtlViewSetVertScrollPos(View(), s.pos - (int32_t)(rect.y1 - rect.y0 + 0.5f));
        }
        CtlFrameListMoveItem(list, code, CTL_FRAMELIST_RELATION_LAST, 0);
    }
    // Must come before LINE_MSG_SET: when Rewrite finds the new text empty, the item is hidden
    // through LOG_MSG_EMPTY, and showing it afterwards would undo that.
    CtlFrameListShowItem(list, code, !ChannelHidden(channel));
    const Line line = {coded, channel, time};
    FrameSendMsg(item, LINE_MSG_SET, &line, nullptr);
    FrameSendMsg(item, LINE_MSG_SET_EXPIRED, (const void*)(uintptr_t)history, nullptr);
    const float opacity = history ? 0.0f : 1.0f;
    // Sets the opacity at once, with no fade time. A recycled item may still be transparent from
    // its last fade, so a new line has to be put back to 1.
    FrameFadeOpacity(item, opacity, opacity, 0, FRAME_FADE_FROM_SOURCE);
    // An active log is left alone here; OnNotify moves it along when it was already at its end.
    if (!m_active)
        CtlViewSetVertScrollPos(View(), INT32_MAX);
    // Refilter and Activate read the channel back from the user data to test the filter without
    // asking the item.
    FrameSetUserData(item, channel);
    // The timer's id is the item code, by which OnTimer finds the item again.
    FrameSetTimer(frameId, (uint32_t)code, GMCHAT_LINE_SECONDS);
}

void Log::AddCoded(uint32_t channel, const wchar_t* coded) {
    if (channel != CHANNEL_ERROR)
        Add(channel, coded, TimeGetFileTime(), false);
}

void Log::OnTimer(const FrameMsgTimer* timer) {
    const FrameId item = timer ? CtlFrameListGetItemFrameId(List(), (int32_t)timer->code) : 0;
    if (!item)
        return;
    // Marked even while the log is active, though the line then stays visible. Activate(false)
    // reads the mark and hides the lines that ran out in the meantime.
    FrameSendMsg(item, LINE_MSG_SET_EXPIRED, (const void*)1, nullptr);
    if (!m_active)
        FrameFadeOpacity(item, 1, 0, GMCHAT_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
}

void Log::ForEachItem(void (Log::*fn)(FrameId item, int32_t code)) {
    const FrameId list = List();
    int32_t       code = 0;
    for (FrameId item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code); item;
         item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, code, &code))
        (this->*fn)(item, code);
}

void Log::Render(FrameId item, int32_t) { FrameSendMsg(item, LINE_MSG_RENDER, nullptr, nullptr); }

void Log::Refilter(FrameId item, int32_t code) {
    FrameFadeOpacity(item, 1, 1, 0, FRAME_FADE_FROM_SOURCE);
    uint32_t shown = 0;
    FrameSendMsg(item, LINE_MSG_GET_SHOWN, nullptr, &shown);
    // Both tests are needed: a line whose rewritten text is empty must stay hidden even when its
    // channel is switched on.
    CtlFrameListShowItem(List(), code, shown && !ChannelHidden((uint32_t)FrameGetUserData(item)));
}

// A new prefix: each line is set again from what it keeps.
void Log::Reset(FrameId item, int32_t) { FrameSendMsg(item, LINE_MSG_SET, nullptr, nullptr); }

// Switches between the interactive log and the passive one that lets the mouse through. Going
// active brings back expired lines at full opacity; going inactive hides them at once, without a
// fade, and leaves the younger ones to their timers.
void Log::Activate(bool active) {
    m_active = active;
    const FrameId view = View(), list = List();
    for (FrameId f : {view, list}) {
        if (!f)
            continue;
        if (active)
            FrameSetMouseFlags(f, 0x11, 0x28);
        else
            FrameSetMouseFlags(f, 0, ~0u);
    }
    if (view)
        CtlViewSetOption(view, active);
    int32_t code = 0;
    for (FrameId item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code); item;
         item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, code, &code)) {
        bool visible = true;
        if (active) {
            FrameFadeOpacity(item, 1, 1, 0, FRAME_FADE_FROM_SOURCE);
        } else {
            uint32_t expired = 0;
            FrameSendMsg(item, LINE_MSG_GET_EXPIRED, nullptr, &expired);
            visible = !expired;
        }
        uint32_t shown = 0;
        FrameSendMsg(item, LINE_MSG_GET_SHOWN, nullptr, &shown);
        // An empty line or a hidden channel wins over the state. Example: a line that has expired
        // in a shown channel appears when active and not when inactive, but with its channel
        // hidden it appears in neither.
        visible = visible && shown && !ChannelHidden((uint32_t)FrameGetUserData(item));
        CtlFrameListShowItem(list, code, visible);
    }
}

void Log::OnNotify(const FrameMsgNotify* notify) {
    if (!notify || notify->notifyId != CTL_VIEW_NOTIFY_PAGE_CHANGED || !notify->notifyData)
        return;
    // Following the end: a view that was at its end stays there.
    const CtlViewPageChange* change = (const CtlViewPageChange*)notify->notifyData;
    const CtlViewScrollData& old = change->oldVert;
    // Judged by the scroll data from before the change, since the new range has already grown.
    // Example: position 300 with a range to 499 and a page of 200 was the end, so a new range to
    // 519 moves the view to 320. A reader at 299 is left where he is.
    if (old.pageSize && old.pos < old.rangeMax - (int32_t)old.pageSize + 1)
        return;
    CtlViewSetVertScrollPos(View(), change->newVert.rangeMax - (int32_t)change->newVert.pageSize + 1);
}

// Messages not listed return without setting answered. A listed one counts as answered even when
// its reply pointer is null and nothing was written.
int32_t Log::OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) {
    switch (msgId) {
    case GMCHAT_LOG_MSG_ACTIVATE: Activate(payload != nullptr); break;
    case LOG_MSG_DISCLAIMER: {
        // The payload is the number itself, not a pointer to it. The reply points into
        // m_disclaimers and holds only until that text is decoded again, so Rewrite fetches it
        // anew each time.
        const uint32_t type = (uint32_t)(uintptr_t)payload;
        if (!reply)
            break;
        if (type >= GMCHAT_TEMPLATE_TYPES) {
            LogMsg(LOG_WARNING, "Chat log: a disclaimer of type %u asked for", type);
            *(const wchar_t**)reply = nullptr;
            break;
        }
        *(const wchar_t**)reply = m_disclaimers[type].IsEmpty() ? nullptr : m_disclaimers[type].Ptr();
        break;
    }
    case LOG_MSG_NAME: FrameNotify(frameId, GMCHAT_LOG_NOTIFY_NAME, (uintptr_t)payload, 0); break;
    case LOG_MSG_EMPTY: CtlFrameListShowItem(List(), (int32_t)(uintptr_t)payload, false); break;
    default: return 0;
    }
    *answered = true;
    return 0;
}

// Brings each kind of chat message into the same coded form, sender and message, and adds it as a
// new line; filter and preference changes update the lines already there.
int32_t Log::OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) {
    (void)reply, (void)answered;
    switch (msgId) {
    case UI_MSG_CHAT_LINE:
        if (const UiMsgChatLine* m = UiMsgPayload<UI_MSG_CHAT_LINE>(msgId, payload))
            AddCoded(m->channel, m->codedText);
        break;
    case UI_MSG_CHAT_LINE_AGENT:
        if (const UiMsgChatLineAgent* m = UiMsgPayload<UI_MSG_CHAT_LINE_AGENT>(msgId, payload))
            if (m->codedText && m->senderText && m->channel != CHANNEL_ERROR)
                AddCoded(m->channel, TextEncodeParams(TEXT_LINE, TEXT_PARAM_CODED1, m->senderText,
                                                      TEXT_PARAM_CODED1 + 1, m->codedText, 0));
        break;
    case UI_MSG_CHAT_LINE_NAMED:
        if (const UiMsgChatLineNamed* m = UiMsgPayload<UI_MSG_CHAT_LINE_NAMED>(msgId, payload)) {
            if (!m->codedText || !m->name || m->channel == CHANNEL_ERROR)
                break;
            if (!m->extraText || !*m->extraText) {
                AddCoded(m->channel, TextEncodeParams(TEXT_LINE, TEXT_PARAM_STR1, m->name, TEXT_PARAM_CODED1 + 1,
                                                      m->codedText, 0));
                break;
            }
            // Name and tag are first joined into a coded text of their own. It is held in a local
            // buffer so that it stays valid while the outer line is encoded with it as the sender.
            TArray<wchar_t> sender;
            TextEncodeParamsToBuffer(&sender, TEXT_SENDER_TAGGED, TEXT_PARAM_STR1, m->name, TEXT_PARAM_STR1 + 1,
                                     m->extraText, 0);
            AddCoded(m->channel, TextEncodeParams(TEXT_LINE, TEXT_PARAM_CODED1, sender.Ptr(), TEXT_PARAM_CODED1 + 1,
                                                  m->codedText, 0));
        }
        break;
    case UI_MSG_CHAT_LINE_PLAYER:
        if (const UiMsgChatLinePlayer* m = UiMsgPayload<UI_MSG_CHAT_LINE_PLAYER>(msgId, payload)) {
            if (!m->codedText || m->channel == CHANNEL_ERROR)
                break;
            const wchar_t* sender = CharCliPlayerGetName(m->playerId);
            // The name is passed on as a coded parameter, which is why the fallback for a player
            // without a name is an encoded text id and not plain characters.
            TArray<wchar_t> name;
            TextEncodeToBuffer(&name, 3);  // an unknown player
            if (sender) {
                name.Clear();
                name.AddRange(sender, StrLen(sender));
                name.Add(0);
            }
            // The observer format needs both the channel and the player observing; otherwise
            // CHANNEL_OBSERVED gets the ordinary TEXT_LINE.
            const uint32_t text = m->channel == CHANNEL_OBSERVED && MissionCliIsObserver() ? TEXT_LINE_OBSERVER
                                  : m->channel == CHANNEL_ALL                          ? TEXT_LINE_ALL
                                                                                       : TEXT_LINE;
            AddCoded(m->channel, TextEncodeParams(text, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_CODED1 + 1,
                                                  m->codedText, 0));
        }
        break;
    // Decoding the kept coded text again is enough, since Rewrite applies the filter to each
    // decoded text afresh.
    case UI_MSG_CHAT_FILTER_CHANGED: ForEachItem(&Log::Render); break;
    case PREF_MSG_FLAG:
        if (const PrefMsg* m = (const PrefMsg*)payload) {
            if (m->pref >= PREF_CHANNEL_FIRST && m->pref <= PREF_CHANNEL_LAST)
                ForEachItem(&Log::Refilter);
            else if (m->pref == PREF_TIME_STAMPS)
                ForEachItem(&Log::Reset);
        }
        break;
    }
    return 0;
}

// ---- a line ----

void LogItem::OnCreate(const FrameMsgCreate* create) {
    m_log = create ? (FrameId)create->createParam : 0;
    const FrameId text = FrameCreate(frameId, TEXT_STYLE, 0, CtlTextMlProc, 0, nullptr);
    if (!text)
        return;
    FrameSetMouseFlags(text, 0, ~0u);
    // Switches on the filter notification that leads to Rewrite. It has to be on before the first
    // text is set, or that text would be shown as decoded, without links, disclaimers or the chat
    // filter.
    FrameSendMsg(text, CTL_TEXTML_MSG_SET_FILTER, (const void*)1, nullptr);
    FrameSendMsg(text, CTL_TEXTML_MSG_SET_FORMAT, (const void*)(uintptr_t)TEXT_FORMAT, nullptr);
    FrameSendMsg(text, CTL_TEXTML_MSG_SET_ANCHOR_FORMAT, (const void*)(uintptr_t)TEXT_ANCHOR_FORMAT, nullptr);
    const uint32_t hover = TEXT_HOVER_COLOR;
    FrameSendMsg(text, CTL_TEXTML_MSG_SET_HOVER_COLOR, &hover, nullptr);
}

void LogItem::OnGetInsets(void* reply) {
    AnswerInsets(reply, {0, GmChatLogGetTopInset(TextGetLanguage()), 0, 0});
}

void LogItem::OnLayout(const FrameMsgLayout* layout) {
    if (layout && Text())
        FrameSetRect(Text(), {0, 0}, {layout->width, layout->height});
}

// The line is as large as its text child at the offered width and height, so the list's rows
// follow the wrapping of the text.
void LogItem::OnMeasure(const FrameMsgMeasure* measure) {
    if (!measure || !measure->result)
        return;
    if (Text())
        *measure->result = FrameMeasure(Text(), Vec2{measure->width, measure->height});
    Answer(0);
}

void LogItem::OnFontSet(const FrameMsgFontSet*) {
    // A line's height depends on its text and on the top inset, which goes by the text language,
    // so both the layout and the size are asked for again.
    FrameInvalidateLayout(frameId);
    FrameInvalidateSize(frameId);
}

// A line's coded text: the optional clock stamp, the channel's head, the line.
void LogItem::Set(const Line* line) {
    // With a line, its text, channel and time are copied. With null, as Log::Reset sends it, the
    // kept copies are used to build the text again; an item that never had a line has nothing to
    // build and stops below.
    if (line) {
        m_coded.Clear();
        m_coded.AddRange(line->codedText, StrLen(line->codedText));
        m_coded.Add(0);
        m_channel = line->channel < GMCHAT_COMM_TYPES ? line->channel : 0;
        m_time = line->time;
    }
    if (m_coded.IsEmpty())
        return;
    // Reset before the text is set, because Rewrite may set it again for the new text. A recycled
    // item could otherwise keep the answer of its former line.
    m_empty = false;
    TArray<wchar_t> coded;
    if (PrefGetFlag(PREF_TIME_STAMPS)) {
        wchar_t digits[16];
        StrPrintf(digits, 16, L"%u", STAMP_COLOR);
        // The clock shows the line's own time, so turning the stamps on later gives old lines the
        // time they were added with and not the current one.
        TextEncodeParamsToBuffer(&coded, TEXT_STAMP, TEXT_PARAM_STR1, digits, TEXT_PARAM_CODED1 + 1,
                                 ConstTimeFormatClock(m_time, OsTimeGetLocaleFormat()), 0);
        const wchar_t* space = TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, L" ", 0);
        const wchar_t* joined = TextConcatCoded(coded.Ptr(), space);
        coded.Clear();
        coded.AddRange(joined, StrLen(joined));
        coded.Add(0);
    } else {
        // Starts from a valid coded text even without a stamp, so that the joins below work the
        // same in both cases.
        TextEncodeToBuffer(&coded, TEXT_EMPTY);
    }
    const wchar_t* text = coded.Ptr();
    if (m_channel == CHANNEL_NOTED)
        text = TextConcatCoded(text, TextEncode(TEXT_CHANNEL13_HEAD));
    text = TextConcatCoded(text, m_coded.Ptr());
    if (const FrameId child = Text()) {
        // GmChatChannelGetColorId gives the line's text colour and GmChatChannelGetColor the
        // second one, used here for anchors. Setting both each time matters because a recycled
        // item may change its channel.
        const uint32_t color = GmChatChannelGetColorId(m_channel), second = GmChatChannelGetColor(m_channel);
        FrameSendMsg(child, CTL_TEXTML_MSG_SET_TEXT_COLOR, &color, nullptr);
        FrameSendMsg(child, CTL_TEXTML_MSG_SET_ANCHOR_COLOR, &second, nullptr);
        CtlTextMlSetCodedText(child, text);
    }
}

// Runs on each decoding, with the decoded text to edit in place. Filter level, colour and
// disclaimers are gathered afresh, and m_links and m_empty are brought in line with the result.
void LogItem::Rewrite(TArray<wchar_t>* text) {
    GmChatRewriteEnv env = {};
    env.filterLevel = PrefGetChatFilterLevel();
    env.nameColor = GmChatChannelGetColorId(m_channel);
    for (uint32_t type = 0; type < GMCHAT_TEMPLATE_TYPES; ++type) {
        // Stays null while the log still waits for the disclaimer; the line is rendered again when
        // it arrives.
        const wchar_t* d = nullptr;
        FrameSendMsg(m_log, LOG_MSG_DISCLAIMER, (const void*)(uintptr_t)type, &d);
        env.disclaimers[type] = d;
    }
    env.templateType = TemplateType;
    env.filter = ChatFilterApply;
    GmChatLogRewrite(m_channel, text, env, &m_links);
    m_empty = text->IsEmpty() || !(*text)[0];
    // The item cannot take itself out of the list's layout, so it has the log hide it, naming
    // itself by its code.
    if (m_empty)
        FrameSendMsg(m_log, LOG_MSG_EMPTY, (const void*)(uintptr_t)FrameGetChildCode(frameId), nullptr);
}

// LINK_SENDER is the sender's name: with param 0 the name goes up to the log, which notifies its
// owner, else the player is selected. Other ids are looked up among the line's template links and
// broadcast as a request.
void LogItem::Clicked(uint32_t link, uintptr_t param) {
    if (link == LINK_SENDER) {
        wchar_t                    text[LINK_TEXT_CHARS] = {};
        const CtlTextMlAnchorQuery query = {LINK_SENDER, LINK_TEXT_CHARS};
        FrameSendMsg(Text(), CTL_TEXTML_MSG_ANCHOR_DISPLAY_TEXT, &query, text);
        text[LINK_TEXT_CHARS - 1] = 0;
        if (!param) {
            // The name lies in this call's stack buffer, so whoever handles the log's notification
            // must copy what it wants to keep.
            FrameSendMsg(m_log, LOG_MSG_NAME, text, nullptr);
            return;
        }
        wchar_t name[NAME_CHARS + 1] = {};
        ChatNameCopy(name, text, NAME_CHARS + 1);
        // The focus is given up only when a player was really selected; a name that leads to no
        // valid agent changes nothing.
        if (LinksGet<GmChatLogLinks>().selectPlayerByName(name))
            FrameSetFocus(0);
        return;
    }
    for (const GmChatTemplateLink& l : m_links) {
        if (l.id != link)
            continue;
        if (!ALWAYS_TEXT(l.type < GMCHAT_TEMPLATE_TYPES, "ptr->templateType < ACCOUNT_TEMPLATE_TYPES"))
            continue;
        // The code and name pointers belong to m_links and are replaced when the line is
        // rewritten, so a receiver has to copy them to use them later.
        const UiMsgTemplateRequest request = {0, l.type, l.code.Ptr(), l.name.Ptr()};
        UiMsgBroadcast<UI_MSG_TEMPLATE_REQUEST>(&request);
    }
}

void LogItem::OnNotify(const FrameMsgNotify* notify) {
    if (!notify || notify->frameId != Text())
        return;
    if (notify->notifyId == CTL_TEXTML_NOTIFY_FILTER && notify->notifyParam)
        Rewrite((TArray<wchar_t>*)notify->notifyParam);
    else if (notify->notifyId == CTL_TEXTML_NOTIFY_ANCHOR)
        Clicked((uint32_t)notify->notifyData, notify->notifyParam);
}

int32_t LogItem::OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) {
    switch (msgId) {
    case LINE_MSG_RENDER:
        if (Text())
            FrameSendMsg(Text(), CTL_TEXTML_MSG_REDECODE, (const void*)1, nullptr);
        break;
    case LINE_MSG_GET_EXPIRED:
        if (reply)
            *(uint32_t*)reply = m_expired;
        break;
    case LINE_MSG_SET_EXPIRED: m_expired = payload != nullptr; break;
    case LINE_MSG_SET: Set((const Line*)payload); break;
    case LINE_MSG_GET_SHOWN:
        if (reply)
            *(uint32_t*)reply = m_empty ? 0 : 1;
        break;
    default: return 0;
    }
    *answered = true;
    return 0;
}

// The name leads to a player, the player to an agent. Selection fails, leaving the current one as
// it is, when the player is unknown, has no agent or the agent does not validate.
bool SelectPlayerByName(const wchar_t* name) {
    const uint32_t player = CharCliPlayerFindByName(name);
    const AgentId  agent = player ? CharCliPlayerGetAgentId(player) : 0;
    if (!agent || !AvValidate(agent))
        return false;
    AvSelectSetManual(agent);
    return true;
}

}  // namespace gmchatlog

// Clicked calls the selection through this table and not directly, so the table's entry decides
// what a click on a sender does.
template <> const GmChatLogLinks TLinks<GmChatLogLinks>::program = {
    .selectPlayerByName = gmchatlog::SelectPlayerByName,
};

int32_t GmChatLogProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<gmchatlog::Log>(hdr, payload, reply);
}

int32_t GmChatLogItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<gmchatlog::LogItem>(hdr, payload, reply);
}
